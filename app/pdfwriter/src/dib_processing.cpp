/*
 * Builds, reads and transforms device-independent bitmaps in movable global memory, ending in a
 * 1-bit mask that is black where a picture has ink. Existing blocks are reached through DibView,
 * which locks and checks them and unlocks on destruction. Row numbers count from the top whatever
 * the stored order. Transforms return a new block that the caller releases with FreeDib and leave
 * their input alone, except ConvertDibTo24Bit, which takes its input over, and StretchContrast,
 * which works in place. MakeInkMask chains the steps from grey to dither.
 */
#include "pdfwriter/dib_processing.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "fpbase/environment.h"

namespace pwdib {
namespace {

constexpr size_t kDibHeaderBytes = sizeof(BITMAPINFOHEADER);
static_assert(kDibHeaderBytes == 40, "the DIB header is 40 bytes");

// A locked view of one DIB block, checked to hold the header, the table and
// every row.
struct DibView {
  HGLOBAL block = nullptr;
  BYTE* base = nullptr;
  BITMAPINFOHEADER* header = nullptr;
  RGBQUAD* colors = nullptr;
  uint32_t colorCount = 0;
  BYTE* bits = nullptr;
  int width = 0;
  int height = 0;
  int bitCount = 0;
  int64_t rowBytes = 0;

  // Each refusal after the lock unlocks the block itself and leaves base null, so ok() is false
  // and the destructor does not unlock twice.
  explicit DibView(HGLOBAL dib) : block(dib) {
    if (!dib) return;
    const size_t size = GlobalSize(dib);
    auto* p = static_cast<BYTE*>(GlobalLock(dib));
    if (!p) return;
    if (size < kDibHeaderBytes) {
      GlobalUnlock(dib);
      return;
    }
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
    const int depth = h->biBitCount;
    const bool known = depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
    if (h->biSize < kDibHeaderBytes || h->biSize > size || h->biCompression != BI_RGB || !known ||
        h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT32_MIN) {
      GlobalUnlock(dib);
      return;
    }
    uint32_t colours = 0;
    if (depth <= 8) {
      // A biClrUsed of 0 stands for a full table: 16 entries at 4 bits, 256 at 8 bits.
      colours = h->biClrUsed ? h->biClrUsed : (1u << depth);
      if (colours > (1u << depth)) colours = 1u << depth;
    }
    const int64_t rb = DibRowBytes(h->biWidth, depth);
    const int64_t rows = h->biHeight < 0 ? -int64_t(h->biHeight) : int64_t(h->biHeight);
    // Summed in 64 bits so that a large width and height cannot wrap to a small number and pass
    // the size test. Once it passes, row(i) with 0 <= i < height points at rowBytes bytes inside
    // the block, which the loops below rely on.
    const uint64_t need = uint64_t(h->biSize) + uint64_t(colours) * 4 + uint64_t(rb) * uint64_t(rows);
    if (rb <= 0 || need > size) {
      GlobalUnlock(dib);
      return;
    }
    base = p;
    header = h;
    colors = reinterpret_cast<RGBQUAD*>(p + h->biSize);
    colorCount = colours;
    bits = p + h->biSize + size_t(colours) * 4;
    width = h->biWidth;
    height = int(rows);
    bitCount = depth;
    rowBytes = rb;
  }
  ~DibView() {
    if (base) GlobalUnlock(block);
  }
  DibView(const DibView&) = delete;
  DibView& operator=(const DibView&) = delete;

  bool ok() const { return base != nullptr; }
  // Memory row of a top-down row index; rows of a top-down DIB are stored in order.
  BYTE* row(int i) const {
    // A positive biHeight means the bottom row is stored first: with height 10, row 0 lies at
    // stored row 9. The sign is read from the header on each call, and i is not range-checked.
    const int stored = header->biHeight > 0 ? height - 1 - i : i;
    return bits + int64_t(stored) * rowBytes;
  }
  bool bit(int x, int i) const { return (row(i)[x >> 3] & (0x80 >> (x & 7))) != 0; }
};

// The columns of [from, to] inside the image, and the buffer index of the first.
struct DibSpan {
  int first = 0, last = -1, offset = 0;
};
DibSpan clipDibSpan(int width, int from, int to) {
  DibSpan s;
  // With width 10, from -2 and to 4, the span is columns 0 to 4 with offset 2. A range wholly
  // outside gives last < first, to be tested before the span is used.
  s.first = std::max(from, 0);
  s.last = std::min(to, width - 1);
  s.offset = s.first - from;
  return s;
}

void fillDib(HGLOBAL dib, BYTE value) {
  DibView v(dib);
  if (!v.ok()) return;
  for (int y = 0; y < v.height; ++y) std::memset(v.row(y), value, size_t(v.rowBytes));
}

// Bytes per pixel of the row copy functions.
bool copyDibRow(HGLOBAL dib, int bitCount, int row, int from, int to, BYTE* out, const BYTE* in) {
  DibView v(dib);
  if (!v.ok() || v.bitCount != bitCount || row < 0 || row >= v.height) return false;
  const int bpp = bitCount / 8;
  const DibSpan s = clipDibSpan(v.width, from, to);
  // A range that misses the row counts as success with nothing copied. Buffer entries for columns
  // outside the image are left untouched.
  if (s.last < s.first) return true;
  BYTE* r = v.row(row) + int64_t(s.first) * bpp;
  const size_t n = size_t(s.last - s.first + 1) * bpp;
  if (out) std::memcpy(out + int64_t(s.offset) * bpp, r, n);
  if (in) std::memcpy(r, in + int64_t(s.offset) * bpp, n);
  return true;
}

const uint8_t kDitherPatterns[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x88, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0xaa, 0x00, 0x22, 0x00, 0xaa, 0x00, 0x22, 0x00},
    {0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00}, {0xaa, 0x44, 0xaa, 0x00, 0xaa, 0x44, 0xaa, 0x00},
    {0xaa, 0x44, 0xaa, 0x11, 0xaa, 0x44, 0xaa, 0x11}, {0xaa, 0x55, 0xaa, 0x11, 0xaa, 0x55, 0xaa, 0x11},
    {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}, {0xaa, 0x55, 0xaa, 0xdd, 0xaa, 0x55, 0xaa, 0xdd},
    {0xaa, 0x77, 0xaa, 0xdd, 0xaa, 0x77, 0xaa, 0xdd}, {0xaa, 0x77, 0xaa, 0xff, 0xaa, 0x77, 0xaa, 0xff},
    {0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xff}, {0xaa, 0xff, 0xbb, 0xff, 0xaa, 0xff, 0xbb, 0xff},
    {0xee, 0xff, 0xff, 0xff, 0xee, 0xff, 0xff, 0xff}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
};

}  // namespace

int64_t DibRowBytes(int width, int bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  // Rounds a row up to a multiple of 4 bytes. Five pixels of 24 bits are 120 bits: (120 + 31) / 32
  // = 4 words, so 16 bytes, one of them padding.
  return ((int64_t(width) * bitCount + 31) / 32) * 4;
}

HGLOBAL CreateDib(int width, int height, int bitCount) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  const uint64_t rows = uint64_t(DibRowBytes(width, bitCount)) * uint64_t(height);
  // Far past any picture this program makes; refuses sizes that would overflow.
  if (rows > (uint64_t(1) << 34)) return nullptr;
  // The zeroed memory is relied on: table entry 0 is black without being set, and ThresholdDib and
  // DitherDib only turn bits on.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(kDibHeaderBytes + colours * 4 + rows));
  if (!block) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  h->biSize = kDibHeaderBytes;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = WORD(bitCount);
  h->biCompression = BI_RGB;
  auto* table = reinterpret_cast<RGBQUAD*>(p + kDibHeaderBytes);
  if (bitCount == 1) {
    table[1] = RGBQUAD{255, 255, 255, 255};
  } else if (bitCount == 4) {
    for (int i = 0; i < 16; ++i) table[i] = RGBQUAD{BYTE(i * 17), BYTE(i * 17), BYTE(i * 17), 0};
  } else if (bitCount == 8) {
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  GlobalUnlock(block);
  return block;
}

void FreeDib(HGLOBAL dib) {
  // Accepting null lets MakeInkMask free the result of a failed step. No DibView of the block may
  // still be alive here, because its destructor would unlock a freed handle.
  if (!dib) return;
  GlobalUnlock(dib);
  GlobalFree(dib);
}

bool GetDibInfo(HGLOBAL dib, int& width, int& height, int& bitCount) {
  DibView v(dib);
  if (!v.ok()) return false;
  width = v.width;
  height = v.height;
  bitCount = v.bitCount;
  return true;
}

bool ReadDibRow24(HGLOBAL dib, int row, int from, int to, BYTE* pixels) {
  return copyDibRow(dib, 24, row, from, to, pixels, nullptr);
}
bool WriteDibRow24(HGLOBAL dib, int row, int from, int to, const BYTE* pixels) {
  return copyDibRow(dib, 24, row, from, to, nullptr, pixels);
}
bool ReadDibRow8(HGLOBAL dib, int row, int from, int to, BYTE* values) {
  return copyDibRow(dib, 8, row, from, to, values, nullptr);
}
bool WriteDibRow8(HGLOBAL dib, int row, int from, int to, const BYTE* values) {
  return copyDibRow(dib, 8, row, from, to, nullptr, values);
}

int GetDibPixel8(HGLOBAL dib, int x, int row) {
  DibView v(dib);
  if (!v.ok() || v.bitCount != 8 || x < 0 || x >= v.width || row < 0 || row >= v.height) return -1;
  return v.row(row)[x];
}

bool SetDibPixel8(HGLOBAL dib, int x, int row, BYTE value) {
  DibView v(dib);
  if (!v.ok() || v.bitCount != 8 || x < 0 || x >= v.width || row < 0 || row >= v.height) return false;
  v.row(row)[x] = value;
  return true;
}

int GetDibBit(HGLOBAL dib, int x, int row) {
  DibView v(dib);
  if (!v.ok() || v.bitCount != 1 || x < 0 || x >= v.width || row < 0 || row >= v.height) return -1;
  return (v.row(row)[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0;
}

bool SetDibBit(HGLOBAL dib, int x, int row, int value) {
  DibView v(dib);
  if (!v.ok() || v.bitCount != 1 || x < 0 || x >= v.width || row < 0 || row >= v.height) return false;
  BYTE& b = v.row(row)[x >> 3];
  // The leftmost pixel of a byte is its top bit: x = 10 gives byte 1 and mask 0x80 >> 2 = 0x20.
  const BYTE mask = BYTE(0x80 >> (x & 7));
  b = value ? BYTE(b | mask) : BYTE(b & ~mask);
  return true;
}

// Takes over dib: a 24-bit block comes straight back, and any other is freed whether or not the
// conversion works, so the caller must go on with the returned handle alone.
HGLOBAL ConvertDibTo24Bit(HGLOBAL dib, const BYTE* pixels) {
  HGLOBAL out = nullptr;
  {
    DibView v(dib);
    if (!v.ok()) {
      // Not a DIB we can read: it is given up all the same.
    } else if (v.bitCount == 24) {
      return dib;
    } else if (v.bitCount == 1 || v.bitCount == 4 || v.bitCount == 8 || v.bitCount == 32) {
      // Pixels handed in must lie inside the block, where the view checked every row fits.
      const BYTE* src = v.bits;
      if (pixels) {
        const BYTE* lo = v.base + v.header->biSize;
        // The last start address at which all rows still fit in the block. A pointer outside lo to
        // hi is ignored and the view's own rows are used.
        const BYTE* hi = v.base + GlobalSize(dib) - size_t(v.rowBytes) * size_t(v.height);
        if (pixels >= lo && pixels <= hi) src = pixels;
      }
      out = CreateDib(v.width, v.height, 24);
      if (out) {
        DibView o(out);
        // Carries over the other header fields, such as the resolution, then resets those that
        // differ. biHeight must be positive again before o.row() is called, since row() reads its
        // sign and a top-down source brings a negative one.
        std::memcpy(o.header, v.header, kDibHeaderBytes);
        o.header->biSize = kDibHeaderBytes;
        o.header->biHeight = v.height;  // rows are written bottom-up below
        o.header->biBitCount = 24;
        o.header->biSizeImage = DWORD(o.rowBytes * o.height);
        o.header->biClrUsed = 0;
        o.header->biClrImportant = 0;
        const RGBQUAD black{0, 0, 0, 0};
        for (int y = 0; y < v.height; ++y) {
          const int stored = v.header->biHeight > 0 ? v.height - 1 - y : y;
          const BYTE* s = src + int64_t(stored) * v.rowBytes;
          BYTE* d = o.row(y);
          for (int x = 0; x < v.width; ++x) {
            if (v.bitCount == 32) {
              std::memcpy(d + 3 * x, s + 4 * x, 3);
              continue;
            }
            uint32_t index = 0;
            if (v.bitCount == 1) index = (s[x >> 3] >> (7 - (x & 7))) & 1;
            else if (v.bitCount == 4) index = (x & 1) ? (s[x >> 1] & 0x0f) : (s[x >> 1] >> 4);
            else index = s[x];
            // A table shortened by biClrUsed can be smaller than the index range: with 10 colours,
            // index 12 becomes black instead of reading past the table.
            const RGBQUAD& c = index < v.colorCount ? v.colors[index] : black;
            d[3 * x] = c.rgbBlue;
            d[3 * x + 1] = c.rgbGreen;
            d[3 * x + 2] = c.rgbRed;
          }
        }
      }
    }
  }
  FreeDib(dib);
  return out;
}

HGLOBAL DibToGrey(HGLOBAL dib24, int mode) {
  DibView v(dib24);
  if (!v.ok() || v.bitCount != 24) return nullptr;
  HGLOBAL out = CreateDib(v.width, v.height, 8);
  if (!out) return nullptr;
  DibView o(out);
  for (int y = 0; y < v.height; ++y) {
    const BYTE* s = v.row(y);
    BYTE* d = o.row(y);
    for (int x = 0; x < v.width; ++x) {
      const BYTE b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
      // Mode 1 takes the brightest channel, other modes the mean: 30, 60 and 100 give 100 or 190 /
      // 3 = 63.
      d[x] = mode == 1 ? std::max({b, g, r}) : BYTE((b + g + r) / 3);
    }
  }
  return out;
}

bool StretchContrast(HGLOBAL dib8) {
  DibView v(dib8);
  if (!v.ok() || v.bitCount != 8) return false;
  int64_t histogram[256] = {};
  for (int y = 0; y < v.height; ++y) {
    const BYTE* r = v.row(y);
    for (int x = 0; x < v.width; ++x) ++histogram[r[x]];
  }
  const int64_t n = int64_t(v.width) * v.height;
  int smallest = 0;
  while (smallest < 255 && histogram[smallest] == 0) ++smallest;
  // low becomes the first level whose running count exceeds 5% of the pixels, high the first to
  // reach 95%, so a few extreme pixels do not set the range.
  const int64_t lowCount = n * 5 / 100, highCount = n * 95 / 100;
  int low = -1, high = -1;
  int64_t running = 0;
  for (int level = 0; level < 256; ++level) {
    running += histogram[level];
    if (low < 0 && running > lowCount) low = level;
    if (high < 0 && running >= highCount) high = level;
  }
  if (low < 0) low = 255;
  if (high < 0) high = 255;
  if (low >= high) low = smallest;
  const int mid = (low + high) / 2;
  BYTE map[256];
  for (int level = 0; level < 256; ++level) {
    // Two straight pieces meet at mid. With low 50 and high 150, mid is 100: level 75 gives 25 *
    // 127 / 50 = 63, level 125 gives 25 * 128 / 50 + 127 = 191, and level 40 gives -25, clamped to
    // 0. The max with 1 avoids dividing by zero when mid equals low or high.
    int value = level < mid ? (level - low) * 127 / std::max(mid - low, 1)
                            : (level - mid) * 128 / std::max(high - mid, 1) + 127;
    map[level] = BYTE(std::clamp(value, 0, 255));
  }
  for (int y = 0; y < v.height; ++y) {
    BYTE* r = v.row(y);
    for (int x = 0; x < v.width; ++x) r[x] = map[r[x]];
  }
  return true;
}

HGLOBAL ThresholdDib(HGLOBAL dib8, int threshold) {
  DibView v(dib8);
  if (!v.ok() || v.bitCount != 8) return nullptr;
  HGLOBAL out = CreateDib(v.width, v.height, 1);
  if (!out) return nullptr;
  DibView o(out);
  for (int y = 0; y < v.height; ++y) {
    const BYTE* s = v.row(y);
    BYTE* d = o.row(y);
    for (int x = 0; x < v.width; ++x)
      if (s[x] >= threshold) d[x >> 3] |= BYTE(0x80 >> (x & 7));
  }
  return out;
}

HGLOBAL DitherDib(HGLOBAL dib8, bool random, fpbase::Random* source) {
  DibView v(dib8);
  if (!v.ok() || v.bitCount != 8) return nullptr;
  int rowPhase = 0, columnPhase = 0;
  // Random phases shift the pattern by 0 to 7 rows and columns. Otherwise both stay 0, source is
  // ignored and equal input gives equal output.
  if (random) {
    fpbase::SeededRandom ticks(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    fpbase::Random& r = source ? *source : ticks;
    rowPhase = int(r.nextU32() % 8);
    columnPhase = int(r.nextU32() % 8);
  }
  HGLOBAL out = CreateDib(v.width, v.height, 1);
  if (!out) return nullptr;
  DibView o(out);
  for (int y = 0; y < v.height; ++y) {
    const BYTE* s = v.row(y);
    BYTE* d = o.row(y);
    const int index = (y + rowPhase) % 8;
    for (int x = 0; x < v.width; ++x) {
      const uint8_t pattern = kDitherPatterns[s[x] / 16][index];
      if (pattern & (1u << ((x + columnPhase) % 8))) d[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
  }
  return out;
}

HGLOBAL ResampleDib8(HGLOBAL dib8, int width, int height) {
  DibView v(dib8);
  if (!v.ok() || v.bitCount != 8) return nullptr;
  HGLOBAL out = CreateDib(width, height, 8);
  if (!out) return nullptr;
  DibView o(out);
  std::vector<int> columns(size_t(width), 0);
  // Maps the end columns onto the source's end columns: 10 columns reduced to 4 pick x * 9 / 3,
  // that is 0, 3, 6 and 9. A single output column takes column 0, as width - 1 would divide by
  // zero.
  if (width > 1)
    for (int x = 0; x < width; ++x) columns[x] = int(int64_t(x) * (v.width - 1) / (width - 1));
  for (int y = 0; y < height; ++y) {
    const int sy = height > 1 ? int(int64_t(y) * (v.height - 1) / (height - 1)) : 0;
    const BYTE* s = v.row(sy);
    BYTE* d = o.row(y);
    for (int x = 0; x < width; ++x) d[x] = s[columns[x]];
  }
  return out;
}

HGLOBAL CropWithMargin(HGLOBAL dib1, int marginPercent, int& left, int& top, int& right, int& bottom) {
  DibView v(dib1);
  if (!v.ok() || v.bitCount != 1) return nullptr;
  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x)
      if (!v.bit(x, y)) {
        x1 = std::min(x1, x), x2 = std::max(x2, x);
        y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
  if (x1 > x2) {
    // No ink: the whole picture, white.
    HGLOBAL out = CreateDib(v.width, v.height, 1);
    if (!out) return nullptr;
    fillDib(out, 0xff);
    left = 0, top = 0, right = v.width - 1, bottom = v.height - 1;
    return out;
  }
  const int margin = std::max(marginPercent, 0);
  // The margin is a percentage of the ink box, added on each side. Ink in columns 10 to 29 with
  // 10% gives gx = 10 * 20 / 100 = 2, an output 24 wide and bounds 8 to 31. The bounds are source
  // coordinates and may lie outside the picture.
  const int gx = int(int64_t(margin) * (x2 - x1 + 1) / 100);
  const int gy = int(int64_t(margin) * (y2 - y1 + 1) / 100);
  HGLOBAL out = CreateDib(x2 - x1 + 1 + 2 * gx, y2 - y1 + 1 + 2 * gy, 1);
  if (!out) return nullptr;
  fillDib(out, 0xff);
  {
    DibView o(out);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (!v.bit(x, y)) {
          const int ox = x - x1 + gx;
          o.row(y - y1 + gy)[ox >> 3] &= BYTE(~(0x80 >> (ox & 7)));
        }
  }
  left = x1 - gx, top = y1 - gy, right = x2 + gx, bottom = y2 + gy;
  return out;
}

bool FindInkBounds(HGLOBAL dib24, int& left, int& top, int& right, int& bottom) {
  DibView v(dib24);
  if (!v.ok() || v.bitCount != 24) return false;
  const int w = v.width, h = v.height;
  // Classes by the bright channels (>= 128): dark, then B, G, R, then B+R, B+G, G+R.
  int64_t classes[7] = {};
  for (int y = 0; y < h; ++y) {
    const BYTE* r = v.row(y);
    for (int x = 0; x < w; ++x) {
      const bool b = r[3 * x] >= 128, g = r[3 * x + 1] >= 128, red = r[3 * x + 2] >= 128;
      const int k = b + g + red;
      if (k == 0) ++classes[0];
      else if (k == 1) ++classes[b ? 1 : g ? 2 : 3];
      else if (k == 2) ++classes[!g ? 4 : !red ? 5 : 6];
    }
  }
  // Counts the colour classes that outnumber the dark pixels. If there is one, the ink is taken as
  // coloured, and pixels with no channel at 200 or more become background.
  int colourCount = 0;
  for (int i = 1; i < 7; ++i)
    if (classes[i] > classes[0]) ++colourCount;

  std::vector<uint8_t> black(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    const BYTE* r = v.row(y);
    for (int x = 0; x < w; ++x) {
      const int k = (r[3 * x] >= 200) + (r[3 * x + 1] >= 200) + (r[3 * x + 2] >= 200);
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const bool white = k == 3 || (k == 0 && colourCount > 0) || border;
      black[size_t(y) * w + x] = white ? 0 : 1;
    }
  }
  // Neighbours are counted in black while removals go to kept, so the result does not depend on
  // scan order. A pixel with fewer than two set neighbours is dropped as a speck.
  std::vector<uint8_t> kept = black;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (!black[size_t(y) * w + x]) continue;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && black[size_t(y + dy) * w + (x + dx)]) ++neighbours;
      if (neighbours < 2) kept[size_t(y) * w + x] = 0;
    }
  // If nothing survives, the caller gets these inverted values with a true result and has to test
  // left > right.
  left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (kept[size_t(y) * w + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return true;
}

void FitSize(int w, int h, int boxWidth, int boxHeight, bool force, int& outWidth, int& outHeight) {
  if ((force || w >= boxWidth || h >= boxHeight) && boxWidth > 0 && boxHeight > 0) {
    // The larger ratio governs, so both sides fit: 400 x 100 in a 200 x 200 box gives f = 2 and
    // 200 x 50. Truncation can yield 0, as 1000 x 1 in 100 x 100 gives 100 x 0, which is why
    // MakeInkMask raises each side to at least 1.
    const double f = std::max(double(w) / boxWidth, double(h) / boxHeight);
    if (f > 0) {
      outWidth = int(w / f);
      outHeight = int(h / f);
      return;
    }
  }
  outWidth = w;
  outHeight = h;
}

HGLOBAL MakeInkMask(HGLOBAL dib24, int width, int height, int marginPercent) {
  int sw = 0, sh = 0, bits = 0;
  if (!GetDibInfo(dib24, sw, sh, bits) || bits != 24) return nullptr;
  HGLOBAL grey = DibToGrey(dib24, 0);
  if (!grey) return nullptr;
  StretchContrast(grey);
  HGLOBAL threshold = ThresholdDib(grey, 200);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  HGLOBAL crop1 = threshold ? CropWithMargin(threshold, marginPercent, x1, y1, x2, y2) : nullptr;
  FreeDib(threshold);
  if (!crop1) {
    FreeDib(grey);
    return nullptr;
  }
  FreeDib(crop1);
  // These bounds replace the ones the crop wrote. They fit grey as well, which has the same size
  // as dib24.
  FindInkBounds(dib24, x1, y1, x2, y2);

  int fw = 0, fh = 0;
  // Tested before the subtraction below, which inverted bounds would overflow.
  if (x1 > x2 || y1 > y2) {
    // Nothing to stamp: a clean mask of the picture's fitted size.
    FreeDib(grey);
    FitSize(sw, sh, width, height, true, fw, fh);
    HGLOBAL blank = CreateDib(std::max(fw, 1), std::max(fh, 1), 1);
    if (blank) fillDib(blank, 0xff);
    return blank;
  }
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  FitSize(w, h, width, height, true, fw, fh);
  fw = std::max(fw, 1), fh = std::max(fh, 1);

  HGLOBAL crop = CreateDib(w, h, 8);
  if (!crop) {
    FreeDib(grey);
    return nullptr;
  }
  std::vector<BYTE> line(size_t(w), 255);
  for (int y = y1; y <= y2; ++y) {
    ReadDibRow8(grey, y, x1, x2, line.data());
    WriteDibRow8(crop, y - y1, 0, w - 1, line.data());
  }
  FreeDib(grey);
  HGLOBAL resampled = ResampleDib8(crop, fw, fh);
  FreeDib(crop);
  if (!resampled) return nullptr;
  HGLOBAL white = ThresholdDib(resampled, 200);
  HGLOBAL mask = white ? DitherDib(resampled, false) : nullptr;
  FreeDib(resampled);
  if (!mask) {
    FreeDib(white);
    return nullptr;
  }
  {
    DibView m(mask), wv(white);
    for (int y = 0; y < m.height; ++y) {
      BYTE* d = m.row(y);
      const BYTE* s = wv.row(y);
      // A set bit is white, so the OR makes every pixel at 200 or above plain white and leaves
      // dither dots only in darker areas. Both blocks are made from resampled and share size,
      // depth and row order, so whole bytes can be combined.
      for (int64_t i = 0; i < m.rowBytes; ++i) d[i] |= s[i];
    }
  }
  FreeDib(white);
  return mask;
}

}  // namespace pwdib
