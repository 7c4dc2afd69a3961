#include <atomic>
#include <cstring>

#include "filter_internal.h"
#include "filters/filters.h"

namespace {
std::atomic<int32_t> g_maxDecoded{kFtDefaultMaxDecodedLength};
}

int32_t Ft_SetMaxDecodedLength(int32_t bytes) {
  if (bytes < 0) bytes = 0;
  return g_maxDecoded.exchange(bytes);
}

int32_t Ft_MaxDecodedLength() { return g_maxDecoded.load(); }

namespace filters {

size_t DecodedLimit() { return static_cast<size_t>(Ft_MaxDecodedLength()); }

Output::Output() : limit_(DecodedLimit()) {}

uint8_t* Output::grow(size_t n) {
  size_t size = bytes_.size();
  if (n > limit_ || size > limit_ - n) {
    overflowed_ = true;
    return nullptr;
  }
  bytes_.resize(size + n);
  return bytes_.data() + size;
}

bool Output::append(const uint8_t* p, size_t n) {
  if (n == 0) return true;
  uint8_t* at = grow(n);
  if (!at) return false;
  std::memcpy(at, p, n);
  return true;
}

bool Output::fill(uint8_t b, size_t n) {
  if (n == 0) return true;
  uint8_t* at = grow(n);
  if (!at) return false;
  std::memset(at, b, n);
  return true;
}

int Output::writeTo(FtCMemBlockTD* block) {
  if (bytes_.empty()) return FT_OK;
  if (bytes_.size() > static_cast<size_t>(INT32_MAX)) return FT_ERR_MEMORY;
  return MemWriteData(block, bytes_.data(), static_cast<int32_t>(bytes_.size())) ? FT_ERR_MEMORY : FT_OK;
}

}  // namespace filters
