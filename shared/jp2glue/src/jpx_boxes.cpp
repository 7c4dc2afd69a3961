// Recognition of JPEG 2000 data, the JP2 file-type and image header boxes, and small readers.
#include <cstdlib>
#include <cstring>
#include <istream>

#include "jp2glue/jpx.h"

namespace {

const uint8_t kSignatureStart[6] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50};

bool readExact(std::istream* in, void* target, size_t n) {
  in->read(static_cast<char*>(target), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in->gcount()) == n;
}

bool rewind(std::istream* in) {
  in->clear();
  in->seekg(0, std::ios::beg);
  return !in->fail();
}

// Reads the 12-byte signature box; true when it starts as a JP2 signature box does.
bool readSignatureBox(std::istream* in) {
  uint8_t head[12];
  return readExact(in, head, sizeof head) && std::memcmp(head, kSignatureStart, 6) == 0;
}

}  // namespace

extern "C" {

int32_t Pdf_ReadU8(std::istream* in) {
  if (!in) return -1;
  const int c = in->get();
  return c == std::char_traits<char>::eof() ? -1 : c;
}

int32_t Pdf_ReadU16BE(std::istream* in) {
  uint8_t b[2];
  if (!in || !readExact(in, b, 2)) return -1;
  return (b[0] << 8) | b[1];
}

int64_t Pdf_ReadU32BE(std::istream* in) {
  uint8_t b[4];
  if (!in || !readExact(in, b, 4)) return -1;
  return (int64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

int32_t Pdf_ReadU64BE(std::istream* in, uint32_t* low, uint32_t* high) {
  const int64_t h = Pdf_ReadU32BE(in);
  if (h < 0) return -1;
  const int64_t l = Pdf_ReadU32BE(in);
  if (l < 0) return -1;
  if (low) *low = static_cast<uint32_t>(l);
  if (high) *high = static_cast<uint32_t>(h);
  return 0;
}

int32_t Pdf_ReadBytes(std::istream* in, uint8_t* target, int32_t count) {
  if (!in || count < 0 || (count > 0 && !target)) return -1;
  return readExact(in, target, static_cast<size_t>(count)) ? count : -1;
}

int32_t Pdf_JpxSniff(std::istream* in, int32_t* kind) {
  if (!in) return 1;
  in->clear();
  const std::streampos saved = in->tellg();
  uint8_t head[6] = {};
  bool ok = rewind(in);
  const size_t got = ok ? (in->read(reinterpret_cast<char*>(head), 6), static_cast<size_t>(in->gcount())) : 0;
  in->clear();
  if (saved != std::streampos(-1)) in->seekg(saved);
  int32_t k = -1;
  if (got == 6 && std::memcmp(head, kSignatureStart, 6) == 0)
    k = 0;
  else if (got >= 2 && head[0] == 0xFF && head[1] == 0x4F)
    k = 1;
  if (k < 0) return 1;
  if (kind) *kind = k;
  return 0;
}

int32_t Pdf_JpxFileType(std::istream* in) {
  int32_t kind = 0;
  if (Pdf_JpxSniff(in, &kind) != 0) return 0;
  if (kind == 1) return 4;
  if (!rewind(in) || !readSignatureBox(in)) return 0;
  const int64_t len = Pdf_ReadU32BE(in);
  uint8_t type[4];
  if (len < 0 || !readExact(in, type, 4) || std::memcmp(type, "ftyp", 4) != 0) return 0;
  uint64_t payload;
  if (len == 1) {
    uint32_t lo = 0, hi = 0;
    if (Pdf_ReadU64BE(in, &lo, &hi) != 0) return 0;
    const uint64_t xl = (uint64_t(hi) << 32) | lo;
    if (xl < 16) return 0;
    payload = xl - 16;
  } else {
    if (len < 8) return 0;
    payload = static_cast<uint64_t>(len) - 8;
  }
  if (payload % 4 != 0) return 0;
  int32_t best = 5;
  for (uint64_t i = 0; i < payload / 4; ++i) {
    uint8_t brand[4];
    if (!readExact(in, brand, 4)) return 0;  // the box runs past the data
    if (std::memcmp(brand, "jpxb", 4) == 0) best = 1;
    else if (std::memcmp(brand, "jp2 ", 4) == 0 && best > 2) best = 2;
    else if (std::memcmp(brand, "jpx ", 4) == 0 && best > 3) best = 3;
  }
  return best;
}

int32_t Pdf_JpxFindImageHeader(std::istream* in) {
  if (!in || !rewind(in) || !readSignatureBox(in)) return 0;
  uint8_t w[4];
  if (!readExact(in, w, 4)) return 0;
  for (;;) {
    if (std::memcmp(w, "ihdr", 4) == 0) {
      in->seekg(-8, std::ios::cur);
      return in->fail() ? 0 : 1;
    }
    const int c = in->get();
    if (c == std::char_traits<char>::eof()) return 0;
    std::memmove(w, w + 1, 3);
    w[3] = static_cast<uint8_t>(c);
  }
}

int32_t Pdf_JpxReadImageHeader(std::istream* in, int32_t* components) {
  if (Pdf_JpxFindImageHeader(in) != 1) return -1;
  const int64_t len = Pdf_ReadU32BE(in);
  if (len < 0) return -1;
  uint32_t lo, hi;
  if (len == 1 && Pdf_ReadU64BE(in, &lo, &hi) != 0) return -1;
  uint8_t type[4];
  if (!readExact(in, type, 4)) return -1;
  const int64_t height = Pdf_ReadU32BE(in), width = Pdf_ReadU32BE(in);
  const int32_t count = Pdf_ReadU16BE(in);
  const int32_t bpc = Pdf_ReadU8(in);
  if (height < 0 || width < 0 || count < 0 || bpc < 0) return -1;
  if (components) *components = count;
  return bpc + 1;
}

double Pdf_JpxQualityToRate(int32_t quality) {
  if (quality < 0 || quality > 100) return -1;
  if (quality == 100) return 1.0;
  static const double kRates[] = {0.001, 0.0025, 0.0033, 0.005, 0.01, 0.025, 0.033, 0.05, 0.1};
  const int32_t band = quality < 15 ? 0 : quality >= 85 ? 8 : (quality - 5) / 10;
  return kRates[band];
}

int32_t Pdf_JpxPackedSample(const uint8_t* rows, int32_t width, int32_t height, int32_t bits, int32_t x,
                            int32_t y) {
  if (!rows || x < 0 || y < 0 || x >= width || y >= height) return 0;
  if (bits != 1 && bits != 4 && bits != 8) return 0;
  // Rows whose bits do not fill whole bytes hold a width rounded up to 8 pixels.
  const size_t padded = (int64_t(width) * bits) % 8 ? (static_cast<size_t>(width) + 7) / 8 * 8 : width;
  const size_t stride = padded * bits / 8;
  const uint8_t* row = rows + static_cast<size_t>(y) * stride;
  const size_t bit = static_cast<size_t>(x) * bits;
  const uint8_t byte = row[bit / 8];
  return (byte >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

int32_t Pdf_JpxPixelValue(const uint8_t* rows, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t x,
                          int32_t y, int32_t component) {
  if (!rows || x < 0 || y < 0 || x >= width || y >= height || component < 0) return 0;
  const size_t bytes = bitsPerPixel == 16 ? 2 : bitsPerPixel == 24 ? 3 : bitsPerPixel == 32 ? 4 : 0;
  if (!bytes) return 0;
  const uint8_t* p = rows + (static_cast<size_t>(y) * width + x) * bytes;
  if (bytes == 2) {
    const uint32_t v = p[0] | (p[1] << 8);
    switch (component) {
      case 0: return ((v >> 11) & 0x1F) << 3;
      case 1: return ((v >> 5) & 0x3F) << 2;
      case 2: return (v & 0x1F) << 3;
      default: return 0;
    }
  }
  return static_cast<size_t>(component) < bytes ? p[component] : 0;
}

void Pdf_FreeBlock(uint8_t** block) {
  if (!block) return;
  std::free(*block);
  *block = nullptr;
}

}  // extern "C"
