// BMP files built in memory from decoded image data.
#include "imagesvc/gs_bmp_builder.h"

#include <cstdlib>
#include <cstring>

#include "fpbase/no_coverage.h"

namespace QXGraphicService_NS {

namespace {

// File sizes stay below this limit, so they fit the int32_t that the builders return.
constexpr int64_t kMaxFile = int64_t(1) << 31;

// BMP fields are little-endian whatever the host: 0x1234 is stored as 34 12. Writing byte by byte
// also copes with header fields at unaligned offsets, such as the ones at 2 and 10.
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Allocates the file and writes both headers. Null when memory runs out.
unsigned char* startFile(int64_t offset, int64_t pixelBytes, int32_t width, int32_t height, int bpp,
                         int32_t xppm, int32_t yppm, int64_t& fileSize) {
  fileSize = offset + pixelBytes;
  // A file too large for an int32_t size is answered with null as well, so callers report -2 for
  // both cases.
  if (fileSize >= kMaxFile) return nullptr;
  // The zero fill is relied on: row padding, the fourth byte of palette entries and the header
  // fields not written below keep it, among them the compression field at 30, where 0 means
  // uncompressed.
  unsigned char* f = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(fileSize), 1));
  if (!f) return nullptr;
  f[0] = 'B';
  f[1] = 'M';
  put32(f + 2, static_cast<uint32_t>(fileSize));
  put32(f + 10, static_cast<uint32_t>(offset));
  put32(f + 14, 40);
  put32(f + 18, static_cast<uint32_t>(width));
  // A positive height says that the first stored row is the bottom one, so the builders must fill
  // the rows in that order.
  put32(f + 22, static_cast<uint32_t>(height));
  put16(f + 26, 1);
  put16(f + 28, static_cast<uint32_t>(bpp));
  put32(f + 34, static_cast<uint32_t>(pixelBytes));
  put32(f + 38, static_cast<uint32_t>(xppm));
  put32(f + 42, static_cast<uint32_t>(yppm));
  return f;
}

// The pixel rows of GS_BuildBmp, bottom up, colours in BMP order (over white by the alpha).
FPBASE_NO_COVERAGE void fillRows(const unsigned char* data, int64_t srcRow, const unsigned char* alpha, bool copyRows,
                                 int32_t width, int32_t height, int components, unsigned char* pix, int64_t rowSize) {
  for (int32_t r = 0; r < height; ++r) {
    // The source starts with its top row and is read from the end: with height 5, r = 0 takes
    // source row 4.
    const unsigned char* s = data + (int64_t(height) - 1 - r) * srcRow;
    unsigned char* d = pix + r * rowSize;
    if (alpha && !copyRows) {
      const unsigned char* a = alpha + (int64_t(height) - 1 - r) * width;
      for (int32_t x = 0; x < width; ++x) {
        // The blend is against white: alpha 255 keeps the colour and alpha 0 gives 255.
        double k = a[x] / 255.0;
        for (int c = 0; c < components; ++c) {
          unsigned char v = s[x * components + (components - 1 - c)];
          d[x * components + c] = static_cast<unsigned char>(v * k + (1 - k) * 255);
        }
      }
    } else if (copyRows) {
      // Only bytes that both rows have are copied; the rest of a longer output row keeps its
      // zeros.
      std::memcpy(d, s, static_cast<size_t>(srcRow < rowSize ? srcRow : rowSize));
    } else {
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
          d[x * components + c] = s[x * components + (components - 1 - c)];
    }
  }
}

}  // namespace

// Returns the file size and leaves in *out a buffer that the caller releases with std::free. The
// result is 0 for refused arguments and -2 when startFile gives no buffer; *out is then null.
int32_t GS_BuildBmp(const unsigned char* data, int32_t dataSize, const unsigned char* alpha,
                    int bitsPerComponent, int32_t width, int32_t height, int32_t xppm, int32_t yppm,
                    int components, unsigned char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!data || width <= 0 || height <= 0 || dataSize <= 0 ||
      (components != 1 && components != 3 && components != 4))
    return 0;
  const bool packed1 = bitsPerComponent == 1 && components == 1;
  // Rows are rounded up to whole 4-byte words: 10 RGB pixels take 30 bytes and are stored in 32,
  // and 10 packed 1-bit pixels take 2 bytes and are stored in 4.
  const int64_t rowSize = packed1 ? ((int64_t(width) + 7) / 8 + 3) / 4 * 4
                                  : (int64_t(width) * components + 3) / 4 * 4;
  const int bpp = components == 1 ? (bitsPerComponent == 1 ? 1 : 8) : components == 4 ? 32 : 24;
  // The two headers take 14 + 40 = 54 bytes. Two palette entries of 4 bytes make 62, and 256 of
  // them make 1078.
  const int64_t offset = bpp == 1 ? 62 : bpp == 8 ? 1078 : 54;
  // The source stride is derived, not passed in, so dataSize must cover equal rows: 3,200 bytes
  // over 100 rows mean 32 bytes a row.
  const int64_t srcRow = dataSize / height;
  const int64_t pixelRow = int64_t(width) * components;
  const bool copyRows = srcRow < width;  // packed 1-bit rows go as they are
  if (!copyRows && srcRow < pixelRow) return 0;

  int64_t fileSize;
  unsigned char* f = startFile(offset, rowSize * height, width, height, bpp, xppm, yppm, fileSize);
  if (!f) return -2;
  unsigned char* pal = f + 54;
  if (bpp == 1) {
    put32(pal + 4, 0x00FFFFFF);  // black, then white
  } else if (bpp == 8) {
    // The palette is a grey ramp in which entry i has the level i, so 8-bit samples can be stored
    // unchanged as indices.
    for (int i = 0; i < 256; ++i) pal[i * 4] = pal[i * 4 + 1] = pal[i * 4 + 2] = static_cast<unsigned char>(i);
  }
  fillRows(data, srcRow, alpha, copyRows, width, height, components, f + offset, rowSize);
  *out = f;
  return static_cast<int32_t>(fileSize);
}

// Pixels are written as 4 bytes each, so rows need no padding. No data size is passed: data must
// hold width * height * components bytes, and alpha, when given, width * height.
int32_t GS_BuildBmpWithAlpha(const unsigned char* data, const unsigned char* alpha, int32_t width,
                             int32_t height, int32_t xppm, int32_t yppm, int components,
                             unsigned char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!data || width <= 0 || height <= 0 || (components != 1 && components != 3 && components != 4))
    return 0;
  int64_t fileSize;
  unsigned char* f = startFile(54, int64_t(width) * height * 4, width, height, 32, xppm, yppm, fileSize);
  if (!f) return -2;
  unsigned char* pix = f + 54;
  for (int32_t r = 0; r < height; ++r) {
    int64_t srcRow = int64_t(height) - 1 - r;
    const unsigned char* s = data + srcRow * width * components;
    unsigned char* d = pix + int64_t(r) * width * 4;
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* p = s + x * components;
      // A separate alpha plane takes precedence over the fourth component; with neither, the pixel
      // is opaque.
      unsigned char a = alpha ? alpha[srcRow * width + x] : components == 4 ? p[3] : 255;
      if (components == 1) {
        d[x * 4] = d[x * 4 + 1] = d[x * 4 + 2] = p[0];
      } else {
        d[x * 4] = p[2];
        d[x * 4 + 1] = p[1];
        d[x * 4 + 2] = p[0];
      }
      d[x * 4 + 3] = a;
    }
  }
  *out = f;
  return static_cast<int32_t>(fileSize);
}

// Turns clockwise by 90 or 270 degrees; another angle is handled as 180. Source rows come top
// first, and the file is written bottom first.
int32_t GS_BuildRotatedBmp(const GS_RotateBmpTD& in) {
  if (!in.out) return 0;
  *in.out = nullptr;
  const int32_t W = in.width, H = in.height;
  if (!in.data || W <= 0 || H <= 0) return 0;
  const int angle = in.angle;
  const bool swap = angle == 90 || angle == 270;
  const int32_t ow = swap ? H : W, oh = swap ? W : H;
  const int sbpp = in.bitsPerPixel;

  int obpp;
  int64_t rowSize;
  int paletteEntries = 0;
  switch (sbpp) {
    case 1: obpp = 1; rowSize = ((int64_t(ow) + 7) / 8 + 3) / 4 * 4; break;
    case 4: obpp = 4; rowSize = (((4 * int64_t(ow) + 4) / 8) + 3) / 4 * 4; break;
    case 8: obpp = 8; rowSize = (int64_t(ow) + 3) / 4 * 4; break;
    case 16: case 24: obpp = 24; rowSize = (3 * int64_t(ow) + 3) / 4 * 4; break;
    case 32: obpp = 32; rowSize = 4 * int64_t(ow); break;
    default: obpp = 32; rowSize = 0; break;
  }
  const int mapEntries = in.colorMap ? in.colorMapSize / 3 : 0;
  if (obpp <= 8) {
    int most = 1 << obpp;
    paletteEntries = obpp == 8 ? 256 : (mapEntries < most ? mapEntries : most);
  }
  const int64_t offset = obpp == 8 ? 1078 : 54 + 4 * int64_t(obpp < 8 ? paletteEntries : 0);

  // Bytes per source row and pixel in the decoded layout.
  const int64_t srcRow = sbpp <= 8 ? (int64_t(W) * sbpp + 7) / 8 : int64_t(W) * 3;

  int64_t fileSize;
  unsigned char* f = startFile(offset, rowSize * oh, ow, oh, obpp, in.xPelsPerMetre, in.yPelsPerMetre, fileSize);
  if (!f) return -2;
  unsigned char* pal = f + 54;
  // An 8-bit file has 256 entries even for a shorter colour map, hence the second bound; the
  // entries left over stay black. RGB is stored as blue, green, red.
  for (int i = 0; i < paletteEntries && i < mapEntries; ++i) {
    pal[i * 4] = in.colorMap[i * 3 + 2];
    pal[i * 4 + 1] = in.colorMap[i * 3 + 1];
    pal[i * 4 + 2] = in.colorMap[i * 3];
  }
  if (rowSize > 0) {
    unsigned char* pix = f + offset;
    for (int32_t i = 0; i < oh; ++i) {
      unsigned char* d = pix + i * rowSize;
      for (int32_t j = 0; j < ow; ++j) {
        int32_t sx, sy;
        // i counts output rows from the bottom. With W = 4 and H = 3, the top output row is i = 3,
        // which reads column sx = 0 from sy = 2 up to 0: the left column, read upwards, becomes
        // the top row.
        if (angle == 90) {
          sx = W - 1 - i;
          sy = H - 1 - j;
        } else if (angle == 270) {
          sx = i;
          sy = j;
        } else {  // 180
          sx = W - 1 - j;
          sy = i;
        }
        const unsigned char* s = in.data + int64_t(sy) * srcRow;
        if (sbpp <= 8) {
          // With 4 bits and sx = 3, bit is 12, so the value is the low half of byte 1.
          int64_t bit = int64_t(sx) * sbpp;
          unsigned mask = sbpp == 8 ? 0xFF : (1u << sbpp) - 1;
          unsigned v = (s[bit / 8] >> (8 - sbpp - bit % 8)) & mask;
          int64_t obit = int64_t(j) * obpp;
          // Neighbouring pixels share a byte, so each is ORed in; this needs the zeroed buffer
          // from startFile.
          d[obit / 8] |= static_cast<unsigned char>(v << (8 - obpp - obit % 8));
        } else {
          const unsigned char* p = s + int64_t(sx) * 3;
          int n = obpp / 8;
          d[j * n] = p[2];
          d[j * n + 1] = p[1];
          d[j * n + 2] = p[0];
          // Source pixels take 3 bytes even when bitsPerPixel is 32; the alpha comes from its own
          // plane.
          if (n == 4) d[j * n + 3] = in.alpha ? in.alpha[int64_t(sy) * W + sx] : 0;
        }
      }
    }
  }
  *in.out = f;
  return static_cast<int32_t>(fileSize);
}

}  // namespace QXGraphicService_NS
