/*
 * Reads BMP streams, decodes them into rows with the top one first, and writes them out as JPEG,
 * PNG, TIFF or a rotated BMP. The constructor parses the headers, settling colour space, depth,
 * palette size and row order, and scans plain 32-bit pixels for alpha. gl_LoadImageData then
 * decodes into m_data, which the writers share, so each writer that produces output loads first
 * and works from the decoded layout, which can differ from the file's. Loading and converting run
 * inside guarded, because the helpers report some errors through fail instead of a return value.
 */
#include "bmp_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fpbase/checked.h"
#include "fpbase/scope_guard.h"
#include "imagesvc/gs_bmp_builder.h"
#include "codec_registry.h"
#include "image_fail.h"

namespace QXGraphicService_NS {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
// An RLE delta moves at most 255 rows in four bytes.
constexpr int64_t kMaxRleRowsPerByte = 64;
// A run of two bytes sets at most 255 pixels; a delta moves at most 255 columns.
constexpr int64_t kMaxRlePixelsPerByte = 128;

// One colour channel of a bit-field pixel: the mask itself, the position of its lowest set bit and
// the length of the run of set bits that starts there.
struct Mask {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;
};

// For 0xF800 the first loop stops at shift 11 and the second at width 5. The bounds of 32 keep the
// shifts defined. An empty mask would end with shift 32 and width 0, which decode prevents by
// refusing it beforehand.
Mask makeMask(uint32_t m) {
  Mask r;
  r.mask = m;
  while (r.shift < 32 && !((m >> r.shift) & 1)) ++r.shift;
  while (r.shift + r.width < 32 && ((m >> (r.shift + r.width)) & 1)) ++r.width;
  return r;
}

// Maps 0..max onto 0..255 with rounding: in a 5-bit mask, 16 gives (16 * 510 + 31) / 62 = 132, and
// 31 gives 255. The mask needs at least one bit, or the division would be by zero. Width 32 is a
// case of its own because shifting a 32-bit 1 by 32 is undefined.
unsigned scaled(uint32_t v, const Mask& m) {
  const uint32_t max = m.width >= 32 ? 0xFFFFFFFFu : (1u << m.width) - 1;
  const uint32_t value = (v & m.mask) >> m.shift;
  return static_cast<unsigned>((uint64_t(value) * 255 * 2 + max) / (uint64_t(max) * 2));
}

// Runs during static initialisation and ties this factory to GS_BMP_TYPE. The factory returns null
// when there is no memory for the object.
GS_ImageRegistrar registerBmp(GS_BMP_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
  return new (std::nothrow) GS_BMPImage(s, dpi);
});

}  // namespace

GS_BMPImage::GS_BMPImage(std::istream& stream, float dpi) : GS_CodecImage(stream, dpi) {
  m_gtype = GS_BMP_TYPE;
  // The base class may already have recorded an error for the stream; the header is then left
  // unread.
  if (errCode() != 0) return;
  guarded([this] {
    readHeader();
    return 0;
  });
  m_tiffCompression = m_compression;
}

void GS_BMPImage::readHeader() {
  // The pixel offset is at byte 10 and the size of the information header at 14, so the signature,
  // the file size and the reserved bytes are skipped unchecked.
  m_reader->seek(10, 0);
  m_offBits = m_reader->readU32LE();
  m_infoSize = m_reader->readU32LE();
  uint16_t bits;
  uint32_t xppm = 0, yppm = 0, used = 0;
  // This header stores width and height as unsigned 16-bit numbers, so it has no negative height
  // to mark top-down rows, and it carries no resolution or palette count.
  if (isOs2()) {
    m_columns = m_reader->readU16LE();
    m_rows = m_reader->readU16LE();
    if (m_rows == 0) fail(GS_ERR_BMP_INVALID);
    m_reader->readU16LE();
    bits = m_reader->readU16LE();
    m_bmpCompression = kBiRgb;
  } else {
    // 16 bytes are the least that reach the bit count: the size field itself, width and height
    // take 4 each, planes and bits 2 each.
    if (m_infoSize < 16) fail(GS_ERR_BMP_INVALID, "information header too short");
    const int32_t width = static_cast<int32_t>(m_reader->readU32LE());
    const int32_t height = static_cast<int32_t>(m_reader->readU32LE());
    m_reader->readU16LE();
    bits = m_reader->readU16LE();
    // Short OS/2 2.x headers stop after any field; the rest count as zero.
    if (m_infoSize >= 20) m_bmpCompression = m_reader->readU32LE();
    if (m_infoSize >= 24) m_reader->readU32LE();
    if (m_infoSize >= 28) xppm = m_reader->readU32LE();
    if (m_infoSize >= 32) yppm = m_reader->readU32LE();
    if (m_infoSize >= 36) used = m_reader->readU32LE();
    // A negative height is legal and means that the top row is stored first. INT32_MIN is refused
    // because its negation does not fit in an int32_t.
    if (width <= 0 || height == 0 || height == INT32_MIN) fail(GS_ERR_BMP_INVALID, "bad image size");
    m_columns = width;
    m_topDown = height < 0;
    m_rows = height < 0 ? -height : height;
    // Pixels per metre become dots per inch by the factor 0.0254: 3,780 gives about 96. If either
    // value is zero, both resolutions keep what they had.
    if (xppm && yppm) {
      m_hdpi = static_cast<float>(xppm * 254.0 / 10000.0);
      m_wdpi = static_cast<float>(yppm * 254.0 / 10000.0);
    }
  }
  if (m_columns <= 0) fail(GS_ERR_BMP_INVALID, "bad image size");
  // A count of zero means a full palette, which is 16 entries at 4 bits. A larger claim is cut to
  // what the bit count can address, which also bounds the allocation in loadPalette for indexed
  // images.
  m_paletteCount = used ? used : (bits <= 8 ? 1u << bits : 0);
  if (bits <= 8 && m_paletteCount > (1u << bits)) m_paletteCount = 1u << bits;
  m_bitsPerPixel = bits;
  m_rgbOrder = GS_ORDER_BGR;
  m_scanLineAlign = GS_SLALIGN_DWORD;
  updateContentSize();

  if (m_bmpCompression > kBiBitfields) fail(GS_ERR_BMP_UNSUPPORTED, "unknown compression type");
  m_compression = m_bmpCompression == kBiRle8 ? GS_COMP_RLE8 : m_bmpCompression == kBiRle4 ? GS_COMP_RLE4
                                                                                         : GS_COMP_NONE;
  const bool rle = m_bmpCompression == kBiRle8 || m_bmpCompression == kBiRle4;
  switch (bits) {
    case 1: {
      // The two palette entries, read where this header's palette starts.
      const int entry = m_infoSize == 12 ? 3 : 4;
      // The buffer starts as zeros, so palette bytes that readAt does not deliver count as 0.
      unsigned char p[8] = {};
      m_reader->readAt(p, size_t(entry) * 2, int64_t(m_infoSize) + 14);
      const unsigned char* e0 = p;
      const unsigned char* e1 = p + entry;
      // Both entries must have equal blue, green and red. The image then counts as grey and needs
      // no palette; m_zeroIsWhite keeps which entry is lighter, so entries of 255 and 0 set it.
      const bool grey = e0[0] == e0[1] && e0[1] == e0[2] && e1[0] == e1[1] && e1[1] == e1[2];
      if (grey) {
        m_colorSpace = GS_CS_GRAY;
        m_zeroIsWhite = e0[0] > e1[0];
      } else {
        m_colorSpace = GS_CS_INDEXED;
      }
      m_bitsPerComponent = 1;
      break;
    }
    case 4:
      m_colorSpace = GS_CS_INDEXED;
      // decodeRle writes one index per byte, so RLE4 data have 8 bits per component once decoded.
      m_bitsPerComponent = m_bmpCompression == kBiRle4 ? 8 : 4;
      break;
    case 8: m_colorSpace = GS_CS_INDEXED; m_bitsPerComponent = 8; break;
    // -1 makes decode refuse run-length data at this depth. The 5 describes the file's channels;
    // the decoded ones have 8 bits.
    case 16: m_colorSpace = GS_CS_RGB; m_bitsPerComponent = rle ? -1 : 5; break;
    case 24: m_colorSpace = GS_CS_RGB; m_bitsPerComponent = 8; break;
    case 32: m_colorSpace = GS_CS_RGB; m_bitsPerComponent = rle ? -1 : 8; break;
    default: m_colorSpace = GS_CS_UNKNOWN; m_bitsPerComponent = 0; break;
  }
  // With bit fields the fourth byte is not taken as alpha, so only uncompressed 32-bit pixels are
  // scanned.
  if (bits == 32 && m_bmpCompression == kBiRgb && findAlpha()) {
    m_hasTransparencySrc = true;
    m_transTypeSrc = GS_TRANS_ALPHA;
  }
}

// The fourth byte of 32-bit pixels is alpha unless it is zero everywhere (then it is padding).
bool GS_BMPImage::findAlpha() {
  const int64_t length = m_reader->length();
  if (int64_t(m_offBits) >= length) return false;
  // Only the pixels the file holds: the header may claim far more than fits in 64 bits.
  int64_t end = length, bytes;
  // If the product overflows, end stays at the file length. A smaller claim stops the scan before
  // any bytes that follow the pixels. Rows of 4-byte pixels have no padding, so columns * 4 is the
  // exact stride.
  if (fpbase::checkedMul<int64_t>(int64_t(m_columns) * 4, m_rows, bytes) && bytes < length - int64_t(m_offBits))
    end = int64_t(m_offBits) + bytes;
  std::vector<unsigned char> buffer(size_t(1) << 16);
  for (int64_t at = m_offBits; at < end;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(int64_t(buffer.size()), end - at));
    const size_t got = m_reader->readAt(buffer.data(), want, at);
    // Pixels start at the offset, so a chunk of whole words keeps the alpha at index 3.
    for (size_t i = 3; i < got; i += 4)
      if (buffer[i]) return true;
    // A short read is treated as the end of the data, which also keeps the loop from repeating the
    // same offset.
    if (got < want) break;
    at += static_cast<int64_t>(got);
  }
  return false;
}

// The palette follows the 14-byte file header and the information header. It has 3-byte entries
// after a 12-byte header and 4-byte entries otherwise. Bytes that cannot be read stay zero, so
// missing entries are black.
void GS_BMPImage::loadPalette() {
  if (m_paletteCount == 0) return;
  const int entry = m_infoSize == 12 ? 3 : 4;
  std::vector<unsigned char> raw(size_t(m_paletteCount) * entry, 0);
  m_reader->readAt(raw.data(), raw.size(), int64_t(m_infoSize) + 14);
  m_data.colorMap.assign(size_t(m_paletteCount) * 3, 0);
  for (uint32_t i = 0; i < m_paletteCount; ++i) {
    // Entries are stored blue, green, red and kept as red, green, blue, which is the order
    // GS_BuildRotatedBmp expects in its colour map.
    m_data.colorMap[3 * i] = raw[i * entry + 2];
    m_data.colorMap[3 * i + 1] = raw[i * entry + 1];
    m_data.colorMap[3 * i + 2] = raw[i * entry];
  }
  m_data.paletteEntryCount = m_paletteCount;
}

// mode is the number of bits per index in the file, 8 or 4; the output has one byte per index in
// both cases. decode passes the same dimensions through checkedPlaneBytes before calling this, so
// the allocation below relies on that check.
void GS_BMPImage::decodeRle(int mode) {
  const size_t width = size_t(m_columns), height = size_t(m_rows);
  // Decoded in place: the file's first row is the bottom of the image.
  m_data.imageData.assign(width * height, 0);
  unsigned char* const pixels = m_data.imageData.data();
  size_t x = 0, y = 0;
  // Pixels outside the image are dropped, but x still advances, so a literal run that is too long
  // reads all its bytes and the stream stays in step. There is no wrap to the next row; only an
  // end-of-line or a delta changes y.
  auto put = [&](unsigned char v) {
    if (x < width && y < height) pixels[(m_topDown ? y : height - 1 - y) * width + x] = v;
    ++x;
  };
  while (y < height) {
    // The end of the data is accepted only here, between two records. The other reads pass false
    // and their results are used unchecked.
    const int first = m_reader->getByte(true);
    if (first < 0) break;
    const int second = m_reader->getByte(false);
    if (first > 0) {
      // A run repeats one byte, and in 4-bit mode its two halves in turn: 05 A1 gives A 1 A 1 A.
      // It stops at the right edge, since the bytes of the run are already consumed.
      for (int i = 0; i < first && x < width; ++i)
        put(mode == 8 ? static_cast<unsigned char>(second)
                      : static_cast<unsigned char>((i & 1) ? second & 0x0F : second >> 4));
    } else if (second == 0) {
      x = 0;
      ++y;
    } else if (second == 1) {
      // This is the end-of-bitmap mark; pixels not reached keep index 0.
      break;
    } else if (second == 2) {
      // A delta moves right and onwards by whole rows from the current position. The pixels it
      // jumps over keep index 0, and a y past the last row ends the loop.
      x += static_cast<size_t>(m_reader->getByte(false));
      y += static_cast<size_t>(m_reader->getByte(false));
    } else {
      // A second byte of 3 or more is a count of literal pixels that follow.
      const int k = second;
      int bytes;
      if (mode == 8) {
        for (int i = 0; i < k; ++i) put(static_cast<unsigned char>(m_reader->getByte(false)));
        bytes = k;
      } else {
        int b = 0;
        for (int i = 0; i < k; ++i) {
          // One byte serves two pixels, high half first, so it is read only for even i.
          if (!(i & 1)) b = m_reader->getByte(false);
          put(static_cast<unsigned char>((i & 1) ? b & 0x0F : b >> 4));
        }
        bytes = (k + 1) / 2;
      }
      // Literal runs are padded to an even number of bytes: 5 pixels in 4-bit mode take 3 bytes,
      // so one more is skipped. Without this the next record would start one byte early.
      if (bytes & 1) m_reader->getByte(false);
    }
  }
}

int GS_BMPImage::decode(bool convert) {
  m_data.clear();
  if (m_colorSpace == GS_CS_UNKNOWN || m_bitsPerComponent <= 0)
    return MakeErrCode(GS_ERR_BMP_UNSUPPORTED, "unsupported bit count");
  const bool rle = m_bmpCompression == kBiRle8 || m_bmpCompression == kBiRle4;
  // RLE8 needs 8 bits a pixel, RLE4 needs 4, and bit fields need 16 or 32; the branches below
  // count on these pairs.
  if ((m_bmpCompression == kBiRle8 && m_bitsPerPixel != 8) || (m_bmpCompression == kBiRle4 && m_bitsPerPixel != 4) ||
      (m_bmpCompression == kBiBitfields && m_bitsPerPixel != 16 && m_bitsPerPixel != 32))
    return MakeErrCode(GS_ERR_BMP_UNSUPPORTED, "compression does not match the bit count");
  if (m_colorSpace == GS_CS_INDEXED) loadPalette();
  const bool rgb = m_colorSpace == GS_CS_RGB;
  const int64_t columns = m_columns, rows = m_rows;
  size_t size;
  // RGB is delivered as three 8-bit channels whatever the file's depth, while the other colour
  // spaces keep their samples as they are.
  if (rgb) {
    size = checkedPlaneBytes(columns, rows, 24, GS_ERR_BMP_INVALID);
    m_data.bitsPerComponent = 8;
    m_data.colorSpace = GS_CS_RGB;
  } else {
    size = checkedPlaneBytes(columns, rows, m_bitsPerComponent, GS_ERR_BMP_INVALID);
    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.colorSpace = m_colorSpace;
  }
  m_data.compression = GS_COMP_NONE;

  // The file must hold the rows its header claims (the last row's padding may be missing).
  const int64_t present = sourceLength() - int64_t(m_offBits);
  // File rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4
  // gives 32 bytes.
  const int64_t stride = ((columns * m_bitsPerPixel + 31) / 32) * 4;
  if (rle) {
    // Run-length rows have no fixed size, so the test is what the data could reach at best: 100
    // bytes allow 6,400 rows, 12,800 columns and 819,200 pixels. It comes before the pixel buffer
    // is allocated.
    if (present <= 0 || rows > present * kMaxRleRowsPerByte) return MakeErrCode(GS_ERR_BMP_INVALID, "pixel data truncated");
    // Nor more pixels than the data's runs and deltas can reach: a header may not
    // make a few bytes decode into a huge image.
    int64_t pixels;
    if (columns > present * kMaxRlePixelsPerByte || !fpbase::checkedMul(columns, rows, pixels) ||
        pixels > present * kMaxRlePixelsPerByte * kMaxRleRowsPerByte)
      return MakeErrCode(GS_ERR_BMP_INVALID, "pixel data truncated");
  } else {
    // For 5 rows of 10 pixels at 24 bits this asks for 32 * 4 + 30 = 158 bytes. The checked
    // arithmetic turns an overflow into the same error as missing data.
    int64_t needed;
    if (!fpbase::checkedMul(stride, rows - 1, needed) ||
        !fpbase::checkedAdd(needed, (columns * m_bitsPerPixel + 7) / 8, needed) || present < needed)
      return MakeErrCode(GS_ERR_BMP_INVALID, "pixel data truncated");
  }

  Mask masks[3];
  const bool bitfields = m_bmpCompression == kBiBitfields;
  if (bitfields) {
    unsigned char p[12] = {};
    // Offset 54 is 14 + 40, directly behind the first 40 bytes of the information header, where
    // the red, green and blue masks lie in that order.
    if (m_reader->readAt(p, 12, 54) != 12) return MakeErrCode(GS_ERR_READ, nullptr);
    for (int i = 0; i < 3; ++i) {
      const uint32_t m = uint32_t(p[4 * i]) | (uint32_t(p[4 * i + 1]) << 8) | (uint32_t(p[4 * i + 2]) << 16) |
                         (uint32_t(p[4 * i + 3]) << 24);
      // An empty mask would make scaled divide by zero and the 32-bit branch shift by 32.
      if (m == 0) return MakeErrCode(GS_ERR_BMP_UNSUPPORTED, "no mask pattern");
      masks[i] = makeMask(m);
    }
    // The 32-bit branch only masks and shifts, without scaling, so each channel has to be 8 bits
    // wide.
    if (m_bitsPerPixel == 32 && (masks[0].width != 8 || masks[1].width != 8 || masks[2].width != 8))
      return MakeErrCode(GS_ERR_BMP_UNSUPPORTED, nullptr);
  }

  if (rle) {
    m_reader->seek(m_offBits, 0);
    // Data cut short leaves no half-decoded pixels behind.
    auto drop = fpbase::onScopeExit([this] { std::vector<unsigned char>().swap(m_data.imageData); });
    decodeRle(m_bmpCompression == kBiRle8 ? 8 : 4);
    // From here on the pixels are complete, so an exit from finishLoad no longer discards them.
    drop.dismiss();
    return finishLoad(convert);
  }

  m_data.imageData.assign(size, 0);
  const bool alpha = m_bitsPerPixel == 32 && !bitfields;
  // size counts three bytes a pixel here, so a third of it gives one alpha byte per pixel.
  if (alpha) m_data.alphaData.assign(size / 3, 0);
  std::vector<unsigned char> row(static_cast<size_t>(stride));
  const size_t outRowBytes = size / size_t(rows);
  bool anyAlpha = false;
  for (int64_t y = 0; y < rows; ++y) {
    // Output row 0 is the top of the image, which a bottom-up file stores last: with 5 rows, y = 0
    // reads file row 4.
    const int64_t fileRow = m_topDown ? y : rows - 1 - y;
    m_reader->seek(int64_t(m_offBits) + fileRow * stride, 0);
    const size_t got = m_reader->read(row.data(), 1, row.size());
    // The last row in the file may lack its padding; zeroing the rest keeps bytes of the row read
    // before it from showing up.
    if (got < row.size()) std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), 0);
    unsigned char* out = m_data.imageData.data() + size_t(y) * outRowBytes;
    if (!rgb) {
      std::memcpy(out, row.data(), outRowBytes);
      if (got < outRowBytes) break;  // the data ends here
      continue;
    }
    const unsigned char* p = row.data();
    for (int64_t x = 0; x < columns; ++x, out += 3) {
      switch (m_bitsPerPixel) {
        case 32: {
          const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
          if (bitfields) {
            // The masks are 8 bits wide at this point, so the shifted value is already the channel
            // byte.
            out[0] = static_cast<unsigned char>((v & masks[0].mask) >> masks[0].shift);
            out[1] = static_cast<unsigned char>((v & masks[1].mask) >> masks[1].shift);
            out[2] = static_cast<unsigned char>((v & masks[2].mask) >> masks[2].shift);
          } else {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            const unsigned char a = p[3];
            m_data.alphaData[size_t(y) * size_t(columns) + size_t(x)] = a;
            // Remembers whether any pixel has a non-zero fourth byte, which decides after the loop
            // if the alpha plane is kept.
            anyAlpha |= a != 0;
          }
          p += 4;
          break;
        }
        case 16: {
          const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
          if (bitfields) {
            out[0] = static_cast<unsigned char>(scaled(v, masks[0]));
            out[1] = static_cast<unsigned char>(scaled(v, masks[1]));
            out[2] = static_cast<unsigned char>(scaled(v, masks[2]));
          } else {
            // Without masks a 16-bit pixel holds 5 bits per channel, with red in bits 10 to 14 and
            // the top bit ignored. The rounding equals that of scaled with max = 31, so 16 becomes
            // 132.
            out[0] = static_cast<unsigned char>((((v >> 10) & 31) * 255 * 2 + 31) / 62);
            out[1] = static_cast<unsigned char>((((v >> 5) & 31) * 255 * 2 + 31) / 62);
            out[2] = static_cast<unsigned char>(((v & 31) * 255 * 2 + 31) / 62);
          }
          p += 2;
          break;
        }
        default:
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          p += 3;
          break;
      }
    }
  }
  // A fourth byte that is zero everywhere is padding, not transparency.
  if (alpha && !anyAlpha) m_data.alphaData.clear();
  return finishLoad(convert);
}

int GS_BMPImage::gl_LoadImageData(bool convert) {
  return guarded([&] { return decode(convert); });
}

// The file's rows are not offered undecoded: anything held in m_data is dropped and the caller is
// told to decode.
int GS_BMPImage::gl_LoadPassThroughData() {
  m_data.clear();
  return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
}

int GS_BMPImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  // The writers are called inside guarded, so errors raised below them, also while loading, are
  // handled in one place. For TIFF the quality value is passed on as the option.
  return guarded([&] {
    switch (type) {
      case BMP2JPEG: return gl_WriteJPEG(out, quality);
      case BMP2PNG: return gl_WritePNG(out);
      case BMP2JPEG2K: return gl_WriteJPEG2K(out, quality);
      case BMP2BMP_ROTATE90: return writeRotated(out, 90);
      case BMP2BMP_ROTATE180: return writeRotated(out, 180);
      case BMP2BMP_ROTATE270: return writeRotated(out, 270);
      case BMP2TIFF: return gl_WriteTIFF(out, quality);
      default: return unsupportedOutput("not a conversion of a BMP image");
    }
  });
}

int GS_BMPImage::gl_GetColorType() {
  // One bit per component is reported as bilevel even when the two palette colours are not grey.
  // This branch needs only the header fields, not the palette.
  if (m_colorSpace != GS_CS_INDEXED || m_bitsPerComponent == 1) {
    if (m_bitsPerComponent == 1) return GS_CT_BILEVEL;
    return m_colorSpace == GS_CS_GRAY || m_colorSpace == GS_CS_GRAYA ? GS_CT_GRAY : GS_CT_COLOR;
  }
  try {
    // loadPalette writes into m_data, which may already hold a loaded image, so a copy is taken
    // and put back after the test. The copy includes any pixels, which makes this call costly on a
    // large image.
    GS_GrafData saved = m_data;
    m_data.colorMap.clear();
    loadPalette();
    const bool grey = !m_data.colorMap.empty() &&
                      IsGrayScale(m_data.colorMap.data(), static_cast<int>(m_data.colorMap.size() / 3), 3);
    const bool loaded = !m_data.colorMap.empty();
    m_data = saved;
    if (!loaded) return GS_CT_UNKNOWN;
    return grey ? GS_CT_GRAY : GS_CT_INDEXED;
  } catch (...) {
    return GS_CT_UNKNOWN;
  }
}

bool GS_BMPImage::gl_IndicesAreGreys() {
  // Only 8 bits a pixel qualify, plain or RLE8, since both decode to one whole index per byte.
  if (m_colorSpace != GS_CS_INDEXED || m_bitsPerPixel != 8 || m_bmpCompression == kBiBitfields) return false;
  try {
    GS_GrafData saved = m_data;
    m_data.colorMap.clear();
    loadPalette();
    const bool ramp = IsGreyRamp(m_data.colorMap.data(), static_cast<int>(m_data.colorMap.size() / 3), 3);
    m_data = saved;
    return ramp;
  } catch (...) {
    return false;
  }
}

int GS_BMPImage::gl_WriteJPEG(std::iostream& out, int quality) {
  if (int rc = gl_LoadImageData(false)) return rc;
  // prepare8Bit comes after loading and before the colour space is read, so that the encoder is
  // given the colour space that m_data has at that point.
  const int components = prepare8Bit(false);
  const int jcs = m_data.colorSpace == GS_CS_GRAY ? 1 : 2;
  // Unit 1 goes with dots per inch. A requested resolution in centimetres is passed on as it is
  // with unit 2, which avoids converting it, but only if both values are positive.
  int x = getConvertResolutionDPIX(), y = getConvertResolutionDPIY(), unit = 1;
  if (m_outResUnit == GS_RES_CENTIMETRE && m_outResX > 0 && m_outResY > 0) {
    x = m_outResX;
    y = m_outResY;
    unit = 2;
  }
  return encodeJpegData(out, quality, components, jcs, x, y, unit);
}

int GS_BMPImage::gl_WritePNG(std::iostream& out) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs != GS_CS_GRAY && cs != GS_CS_RGB && cs != GS_CS_INDEXED) return MakeErrCode(GS_ERR_UNKNOWN_CSPACE, nullptr);
  PngSpec layout;
  layout.width = m_columns;
  layout.height = m_rows;
  // The depth of the decoded data: RLE4 data hold one index per byte.
  layout.bitDepth = m_data.bitsPerComponent;
  const int channels = cs == GS_CS_RGB ? 3 : 1;
  layout.rowBytes = (size_t(m_columns) * channels * layout.bitDepth + 7) / 8;
  // The encoder gets a bare pointer, so the buffer is checked against the row size first: 10
  // pixels of 4 bits need 5 bytes a row.
  if (m_data.imageData.size() < layout.rowBytes * size_t(m_rows)) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
  // This points into m_data, as the palette does, so m_data must stay unchanged until writePngFile
  // returns.
  layout.data = m_data.imageData.data();
  if (cs == GS_CS_INDEXED) {
    // PNG colour type 3 is a palette image, 2 is RGB and 0 is grey.
    layout.colorType = 3;
    layout.palette = m_data.colorMap.data();
    layout.paletteCount = static_cast<int>(std::min<size_t>(m_data.colorMap.size() / 3, 256));
    if (layout.paletteCount == 0) return MakeErrCode(GS_ERR_BMP_INVALID, "no palette");
  } else {
    layout.colorType = cs == GS_CS_RGB ? 2 : 0;
    layout.memLevel = 9;
  }
  layout.interlace = m_interlace;
  layout.physX = getConvertResolutionDPMX();
  layout.physY = getConvertResolutionDPMY();
  return writePngFile(out, layout);
}

int GS_BMPImage::writeRotated(std::iostream& out, int angle) {
  if (int rc = gl_LoadImageData(false)) return rc;
  static const unsigned char kWhiteBlack[6] = {0xFF, 0xFF, 0xFF, 0, 0, 0};
  static const unsigned char kBlackWhite[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  GS_RotateBmpTD in;
  in.data = m_data.imageData.data();
  // An indexed image brings its own colours. A grey 1-bit image has no colour map, so a fixed pair
  // of entries carries the meaning of m_zeroIsWhite into the new file; its bits are copied
  // unchanged.
  if (m_data.colorSpace == GS_CS_INDEXED) {
    in.colorMap = m_data.colorMap.data();
    in.colorMapSize = static_cast<int32_t>(m_data.colorMap.size());
  } else if (m_data.bitsPerComponent == 1) {
    in.colorMap = m_zeroIsWhite ? kWhiteBlack : kBlackWhite;
    in.colorMapSize = 6;
  }
  in.width = m_columns;
  in.height = m_rows;
  in.xPelsPerMetre = getConvertResolutionDPMX();
  in.yPelsPerMetre = getConvertResolutionDPMY();
  // The layout of the decoded data, not of the file.
  in.bitsPerPixel = m_data.colorSpace == GS_CS_RGB ? (m_data.alphaData.empty() ? 24 : 32) : m_data.bitsPerComponent;
  in.alpha = m_data.alphaData.empty() ? nullptr : m_data.alphaData.data();
  in.angle = angle;
  unsigned char* file = nullptr;
  in.out = &file;
  const int32_t size = GS_BuildRotatedBmp(in);
  // -2 stands for a file that could not be allocated or would be too large; the other failures
  // leave a size of 0.
  if (size == -2) return MakeErrCode(GS_ERR_MEMORY, nullptr);
  if (size <= 0 || !file) {
    std::free(file);
    return MakeErrCode(GS_ERR_EXCEPTION, "no BMP could be built from the data");
  }
  out.write(reinterpret_cast<const char*>(file), size);
  // The builder allocates with calloc, so the buffer goes back through std::free, and it does so
  // before the stream is tested so that a failed write does not leak it.
  std::free(file);
  if (!out) return MakeErrCode(GS_ERR_EXCEPTION, "cannot write the output");
  return 0;
}

int GS_BMPImage::gl_WriteBMP(std::iostream&) {
  return unsupportedOutput("a BMP image is written only rotated");
}

int GS_BMPImage::gl_WriteTIFF(std::iostream& out, int option) {
  // The load result is returned at once when it is not 0, so gl_Bmp2Tiff runs only after a
  // successful decode.
  if (int rc = gl_LoadImageData(false)) return rc;
  return gl_Bmp2Tiff(out, option);
}

int GS_BMPImage::gl_WriteJPEG2K(std::iostream&, int) {
  return unsupportedOutput("JPEG 2000 output is not available");
}

}  // namespace QXGraphicService_NS
