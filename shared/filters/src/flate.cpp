// Flate (zlib) decoding and encoding.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "filter_internal.h"
#include "filters/memblock.h"

namespace filters {
namespace {

constexpr size_t kChunk = 5120;

// Makes the block's free space at least `want` bytes (never beyond `cap`).
bool growBlock(FtCMemBlockTD* b, size_t want, size_t cap) {
  size_t used = static_cast<size_t>(b->length);
  size_t have = static_cast<size_t>(b->capacity);
  if (have - used >= want) return true;
  size_t target = std::max(have * 2, used + std::max(want, size_t(64) << 10));
  target = std::min(target, cap);
  if (target <= have) return have > used;  // nothing more may be added
  void* p = std::realloc(b->data, target);
  if (!p) return false;
  b->data = static_cast<unsigned char*>(p);
  b->capacity = static_cast<int32_t>(target);
  return true;
}

}  // namespace

// Inflates straight into the output block. Bytes after the end of the zlib
// stream are ignored; data that stop early yield what they decoded.
int DecodeFlate(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return FT_ERR_FLATE;
  if (n == 0) {
    inflateEnd(&zs);
    return FT_OK;
  }
  // One byte over the limit tells that the limit was passed.
  const size_t limit = DecodedLimit();
  const size_t cap = std::min<size_t>(static_cast<size_t>(INT32_MAX), limit + 1);
  const size_t start = static_cast<size_t>(out->position);
  out->length = out->position;

  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(n);
  int rc = FT_OK;
  for (;;) {
    // Room for four times the input first (most streams fit), then doubling.
    if (!growBlock(out, std::max(n * 4, kChunk), cap)) {
      rc = FT_ERR_MEMORY;
      break;
    }
    size_t used = static_cast<size_t>(out->length);
    zs.next_out = out->data + used;
    zs.avail_out = static_cast<uInt>(std::min<size_t>(static_cast<size_t>(out->capacity) - used, UINT32_MAX));
    int z = inflate(&zs, Z_NO_FLUSH);
    out->length = static_cast<int32_t>(static_cast<size_t>(out->capacity) - zs.avail_out);
    if (static_cast<size_t>(out->length) - start > limit) {
      rc = FT_ERR_MEMORY;
      break;
    }
    if (z == Z_STREAM_END) break;
    if (z == Z_OK || z == Z_BUF_ERROR) {
      if (zs.avail_in == 0 && zs.avail_out != 0) break;  // input used up
      if (z == Z_BUF_ERROR && zs.avail_out != 0) {
        rc = FT_ERR_FLATE;
        break;
      }
      continue;
    }
    rc = z == Z_MEM_ERROR ? FT_ERR_MEMORY : FT_ERR_FLATE;
    break;
  }
  inflateEnd(&zs);
  if (rc != FT_OK) {
    out->length = static_cast<int32_t>(start);
    out->position = static_cast<int32_t>(start);
    return rc;
  }
  out->position = out->length;
  return FT_OK;
}

int EncodeFlate(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  MemRewind(out, FT_REWIND_WRITE);
  z_stream zs{};
  if (deflateInit(&zs, 9) != Z_OK) return FT_ERR_FLATE;
  uLong bound = deflateBound(&zs, static_cast<uLong>(n));
  if (bound > static_cast<uLong>(INT32_MAX)) {
    deflateEnd(&zs);
    return FT_ERR_MEMORY;
  }
  if (static_cast<uLong>(out->capacity) < bound) {
    void* p = std::realloc(out->data, bound);
    if (!p) {
      deflateEnd(&zs);
      return FT_ERR_MEMORY;
    }
    out->data = static_cast<unsigned char*>(p);
    out->capacity = static_cast<int32_t>(bound);
  }
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out->data;
  zs.avail_out = static_cast<uInt>(out->capacity);
  int z = deflate(&zs, Z_FINISH);
  size_t written = static_cast<size_t>(out->capacity) - zs.avail_out;
  if (deflateEnd(&zs) != Z_OK || z != Z_STREAM_END) {
    out->length = out->position = 0;
    return FT_ERR_FLATE;
  }
  out->length = out->position = static_cast<int32_t>(written);
  return FT_OK;
}

}  // namespace filters
