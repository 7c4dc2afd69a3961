// LZW encoding in the PDF form (read back with EarlyChange 0).
#include <vector>

#include "filter_internal.h"
#include "filters/memblock.h"

namespace filters {
namespace {

constexpr int kSlots = 4099;
constexpr uint16_t kFree = 0xFFFF;
constexpr int kClear = 256, kEnd = 257, kFirst = 258;

struct Slot {
  uint16_t prefix;
  uint16_t code;
  uint8_t byte;
};

class CodeWriter {
public:
  explicit CodeWriter(FtCMemBlockTD* out) : out_(out) {}
  bool put(unsigned code, int width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      buf_[fill_++] = static_cast<uint8_t>(acc_ >> bits_);
      if (fill_ == sizeof buf_ && !flush()) return false;
    }
    acc_ &= (1u << bits_) - 1;
    return true;
  }
  bool finish() {
    if (bits_ > 0) {
      buf_[fill_++] = static_cast<uint8_t>(acc_ << (8 - bits_));
      bits_ = 0;
    }
    return flush();
  }

private:
  bool flush() {
    if (fill_ && MemWriteData(out_, buf_, static_cast<int32_t>(fill_))) return false;
    fill_ = 0;
    return true;
  }
  FtCMemBlockTD* out_;
  uint32_t acc_ = 0;
  int bits_ = 0;
  uint8_t buf_[1024];
  size_t fill_ = 0;
};

}  // namespace

int EncodeLzw(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  std::vector<Slot> table(kSlots);
  auto reset = [&] {
    for (Slot& s : table) s.code = kFree;
  };
  reset();
  CodeWriter w(out);
  int width = 9, next = kFirst;
  if (!w.put(kClear, width)) return FT_ERR_MEMORY;
  if (n > 0) {
    unsigned current = in[0];
    for (size_t i = 1; i < n; ++i) {
      const uint8_t c = in[i];
      int slot = static_cast<int>(((current << 8) | c) % kSlots);
      while (table[slot].code != kFree && !(table[slot].prefix == current && table[slot].byte == c))
        slot = (slot + 13) % kSlots;
      if (table[slot].code != kFree) {
        current = table[slot].code;
        continue;
      }
      table[slot] = {static_cast<uint16_t>(current), static_cast<uint16_t>(next), c};
      if (!w.put(current, width)) return FT_ERR_MEMORY;
      ++next;
      current = c;
      if (next == (1 << width) + 1 && width < 12) {
        ++width;
      } else if (width == 12 && next == 4097) {
        if (!w.put(kClear, 12)) return FT_ERR_MEMORY;
        reset();
        next = kFirst;
        width = 9;
      }
    }
    if (!w.put(current, width)) return FT_ERR_MEMORY;
  }
  // A decoder widens its codes after the last one when its table has reached the
  // width limit; the End code follows at that width.
  if (n > 0 && next == (1 << width) && width < 12) ++width;
  if (!w.put(kEnd, width) || !w.finish()) return FT_ERR_MEMORY;
  return FT_OK;
}

}  // namespace filters
