/*
 * Loads uncompressed BMP files into bitmaps and writes bitmaps back as 24-bit BMP files. The
 * loader reads the whole file, checks each header field against the file size before using it,
 * then hands a rebuilt header, the colour table and the pixels to GDI. The writer builds the
 * complete file in memory, lets GDI fill in the pixels, and touches the disk only when every row
 * has arrived. A failed load gives a null handle, a failed save just returns.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fpbase/atomic_file.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "regular_file.h"
#include "uicommon/qxm_bitmap.h"
#include "byte_text.h"

namespace QXMFCCommon {

namespace {

// Files larger than this are not read as bitmaps.
constexpr size_t kMaxFile = size_t(1) << 30;
// Keeps a row of 32-bit pixels within 131068 bytes, so row size times height stays far inside 64
// bits.
constexpr LONG kMaxSide = 32767;

using bytes::utf8;

using bytes::le32;
using bytes::le16;
void put16(std::vector<unsigned char>& v, size_t at, uint16_t x) {
  v[at] = static_cast<unsigned char>(x), v[at + 1] = static_cast<unsigned char>(x >> 8);
}
void put32(std::vector<unsigned char>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

}  // namespace

HBITMAP qxm_LoadBitmapFile(const UnicodeString& path) {
  std::vector<unsigned char> file;
  if (!readRegularFile(utf8(path), kMaxFile, kMaxFile, file)) return nullptr;
  const size_t size = file.size();
  // File header (14 bytes) and at least the 40-byte information header.
  if (size < 54 || file[0] != 'B' || file[1] != 'M') return nullptr;
  const uint32_t offset = le32(&file[10]);
  const uint32_t headerSize = le32(&file[14]);
  // The file has at least 54 bytes here, so size - 14 cannot wrap below zero, and 14 + headerSize
  // cannot overflow afterwards.
  if (headerSize < 40 || headerSize > size - 14) return nullptr;
  if (offset < 14 + headerSize || offset > size) return nullptr;

  BITMAPINFOHEADER h{};
  const unsigned char* p = &file[14];
  // A longer header version is cut down to its first 40 bytes, because the colour table is placed
  // right behind a 40-byte header below.
  h.biSize = 40;
  h.biWidth = static_cast<LONG>(le32(p + 4));
  h.biHeight = static_cast<LONG>(le32(p + 8));
  h.biPlanes = le16(p + 12);
  h.biBitCount = le16(p + 14);
  h.biCompression = le32(p + 16);
  h.biClrUsed = le32(p + 32);
  const WORD bits = h.biBitCount;
  if (h.biCompression != BI_RGB) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  // INT32_MIN is refused because it has no positive counterpart to negate to. Other negative
  // heights mark top-down rows and are passed on with their sign.
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (height > kMaxSide) return nullptr;

  // The colour table sits between the information header and the pixels.
  uint64_t colours = 0;
  if (bits <= 8) {
    if (h.biClrUsed > (1u << bits)) return nullptr;
    // A count of 0 means a full table, for example 256 entries at 8 bits.
    colours = h.biClrUsed ? h.biClrUsed : 1u << bits;
  }
  if (14 + uint64_t(headerSize) + 4 * colours > offset) return nullptr;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, so 16
  // bytes.
  const uint64_t stride = ((uint64_t(h.biWidth) * bits + 31) / 32) * 4;
  if (stride * uint64_t(height) > size - offset) return nullptr;

  // Room for one entry is kept even without a table, since BITMAPINFO itself declares one.
  std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + 4 * (colours ? colours : 1), 0);
  std::memcpy(info.data(), &h, sizeof h);
  if (colours) std::memcpy(info.data() + sizeof h, &file[14 + headerSize], 4 * colours);
  // The buffer is at least as aligned as a BITMAPINFO needs.
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(screen, &h, CBM_INIT, &file[offset], bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

void qxm_SaveBitmapFile(HDC dc, HBITMAP bitmap, const UnicodeString& path, double dpi) {
  BITMAP bm{};
  if (!GetBitmapInfo(bitmap, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  // The same padding in bytes: 5 pixels give 15 + 3 = 18, rounded down to 16.
  const size_t row = (static_cast<size_t>(bm.bmWidth) * 3 + 3) & ~size_t(3);
  const size_t total = row * static_cast<size_t>(bm.bmHeight) + 54;
  // The file header stores the total size in 32 bits.
  if (total > 0xFFFFFFFFu) return;
  std::vector<unsigned char> out(total, 0);
  out[0] = 'B', out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(total));
  put32(out, 10, 54);
  put32(out, 14, 40);
  put32(out, 18, static_cast<uint32_t>(bm.bmWidth));
  put32(out, 22, static_cast<uint32_t>(bm.bmHeight));
  put16(out, 26, 1);
  put16(out, 28, 24);
  // Dots per inch become pixels per metre, rounded: 96 / 0.0254 + 0.5 gives 3780. Zero leaves the
  // resolution unset.
  const int32_t ppm = dpi != 0 ? static_cast<int32_t>(dpi / 0.0254 + 0.5) : 0;
  put32(out, 38, static_cast<uint32_t>(ppm));
  put32(out, 42, static_cast<uint32_t>(ppm));

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  // The screen context is fetched, and later released, only when the caller brought none.
  HDC screen = dc ? nullptr : GetDC(nullptr);
  int lines = GetDIBits(dc ? dc : screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), out.data() + 54, &bi,
                        DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  if (lines != bm.bmHeight) return;
  fpbase::AtomicFile file(utf8(path));
  if (file.open() && file.write(out.data(), out.size())) file.commit();
}

}  // namespace QXMFCCommon
