#include "gif_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec_registry.h"
#include "imagesvc/gs_decode.h"
#include "image_fail.h"

namespace QXGraphicService_NS {

namespace {

// Each LZW code of at least two bits yields at most 4096 bytes.
constexpr int64_t kMaxGifPixelsPerByte = 16384;
constexpr int kClear = 256, kEnd = 257;

GS_ImageRegistrar registerGif(GS_GIF_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
  return new (std::nothrow) GS_GIFFImage(s, dpi);
});

}  // namespace

GS_GIFFImage::GS_GIFFImage(std::istream& stream, float dpi) : GS_CodecImage(stream, dpi) {
  m_gtype = GS_GIF_TYPE;
  if (errCode() != 0) return;
  guarded([this] {
    readHeader();
    return 0;
  });
}

void GS_GIFFImage::readColorTable(std::vector<unsigned char>& table, int32_t& count, int packed) {
  count = 2 << (packed & 7);
  table.assign(size_t(count) * 3, 0);
  m_reader->readExact(table.data(), table.size());
}

void GS_GIFFImage::readHeader() {
  unsigned char signature[6] = {};
  m_reader->read(signature, 1, 6);
  if (std::memcmp(signature, "GIF", 3) != 0) fail(GS_ERR_GIF_UNSUPPORTED, "GIF marker not found");
  if (std::memcmp(signature + 3, "87a", 3) != 0 && std::memcmp(signature + 3, "89a", 3) != 0)
    fail(GS_ERR_GIF_UNSUPPORTED, "87a or 89a marker not found");
  unsigned char screen[7];
  m_reader->readExact(screen, 7);
  if (screen[4] & 0x80) readColorTable(m_globalTable, m_globalCount, screen[4]);

  for (;;) {
    const int c = m_reader->getByte(false);
    if (c == ';') fail(GS_ERR_EOF, "no image");
    if (c == '!') {
      const int label = m_reader->getByte(false);
      if (label == 0xF9) {
        const int size = m_reader->getByte(false);
        unsigned char block[255] = {};
        m_reader->readExact(block, static_cast<size_t>(size));
        if (size >= 4 && (block[0] & 1)) {
          m_hasTransparencySrc = true;
          m_transTypeSrc = GS_TRANS_COLOR;
          m_transColor.low = m_transColor.high = block[3];
        }
      }
      for (;;) {
        const int n = m_reader->getByte(true);
        if (n < 0) fail(GS_ERR_EOF);
        if (n == 0) break;
        m_reader->seek(n, 1);
      }
    } else if (c == ',') {
      ++m_imageCount;
      unsigned char d[9];
      m_reader->readExact(d, 9);
      m_columns = d[4] | (d[5] << 8);
      m_rows = d[6] | (d[7] << 8);
      const int packed = d[8];
      m_useGlobal = !(packed & 0x80);
      m_interlace = (packed & 0x40) != 0;
      m_colorSpace = GS_CS_INDEXED;
      m_compression = GS_COMP_LZW;
      updateContentSize();
      if (packed & 0x80) readColorTable(m_localTable, m_localCount, packed);
      m_imageDataPosition = static_cast<int32_t>(m_reader->tell());
      const int minCode = m_reader->getByte(false);
      int bits = minCode;
      if (minCode == 2 && m_globalCount == 2) bits = 1;
      m_bitsPerComponent = static_cast<int16_t>(bits);
      m_bitsPerPixel = static_cast<uint16_t>(bits);
      return;
    }
  }
}

void GS_GIFFImage::loadPalette() {
  const auto& table = m_useGlobal ? m_globalTable : m_localTable;
  m_data.colorMap = table;
  m_data.paletteEntryCount = static_cast<uint32_t>(table.size() / 3);
}

int GS_GIFFImage::decode(bool convert) {
  m_data.clear();
  loadPalette();
  m_data.colorSpace = GS_CS_INDEXED;
  m_data.bitsPerComponent = 8;
  m_data.compression = GS_COMP_NONE;
  if (m_columns <= 0 || m_rows <= 0) return MakeErrCode(GS_ERR_GIF_INVALID, "image size is 0");
  checkedPlaneBytes(m_columns, m_rows, 8, GS_ERR_GIF_INVALID);

  // The minimum code size byte and the sub-blocks up to their terminator (or the
  // end of the file); the data that follow belong to other blocks.
  const int64_t length = sourceLength();
  m_reader->seek(m_imageDataPosition + 1, 0);
  int64_t end = m_imageDataPosition + 1;
  for (;;) {
    const int n = m_reader->getByte(true);
    if (n < 0) break;
    end += 1 + n;
    if (n == 0 || end >= length) break;
    m_reader->seek(n, 1);
  }
  end = std::min(end, length);
  const int64_t size = end - m_imageDataPosition;
  if (size < 2) return MakeErrCode(GS_ERR_LZW, nullptr);
  if (int64_t(m_columns) * m_rows > size * kMaxGifPixelsPerByte)
    return MakeErrCode(GS_ERR_GIF_INVALID, "image larger than its data");
  std::vector<char> bytes(static_cast<size_t>(size));
  m_reader->readAt(bytes.data(), bytes.size(), m_imageDataPosition);

  char* decoded = nullptr;
  int decodedLength = 0;
  const int rc = DecodeGifDataBuf(bytes.data(), static_cast<int>(bytes.size()), m_columns, m_rows,
                                  m_interlace ? 1 : 0, &decoded, &decodedLength);
  if (rc < 0 || !decoded) {
    freeMem(&decoded);
    return MakeErrCode(GS_ERR_LZW, nullptr);
  }
  try {
    m_data.imageData.assign(decoded, decoded + decodedLength);
  } catch (...) {
    freeMem(&decoded);
    throw;
  }
  freeMem(&decoded);

  if (m_hasTransparencySrc && m_transTypeSrc == GS_TRANS_COLOR) {
    // Transparency belongs to the index, not to its colour: other entries of
    // the same colour stay opaque.
    const unsigned low = std::min(m_transColor.low, m_transColor.high);
    const unsigned high = std::max(m_transColor.low, m_transColor.high);
    m_data.alphaData.assign(m_data.imageData.size(), 255);
    for (size_t i = 0; i < m_data.imageData.size(); ++i) {
      const unsigned v = m_data.imageData[i];
      if (v >= low && v <= high) m_data.alphaData[i] = 0;
    }
  }

  if (int rc2 = finishLoad(convert)) return rc2;
  const int bits = m_bitsPerComponent;
  if (convert && m_data.colorSpace == GS_CS_INDEXED && m_data.bitsPerComponent == 8 &&
      (bits == 1 || bits == 2 || bits == 4)) {
    const size_t rowBytes = (size_t(m_columns) * bits + 7) / 8;
    std::vector<unsigned char> packed(rowBytes * size_t(m_rows), 0);
    const unsigned mask = (1u << bits) - 1;
    for (int32_t y = 0; y < m_rows; ++y) {
      for (int32_t x = 0; x < m_columns; ++x) {
        const size_t bit = size_t(x) * bits;
        const unsigned v = m_data.imageData[size_t(y) * m_columns + x] & mask;
        packed[size_t(y) * rowBytes + bit / 8] |= static_cast<unsigned char>(v << (8 - bits - bit % 8));
      }
    }
    m_data.imageData.swap(packed);
    m_data.bitsPerComponent = static_cast<uint16_t>(bits);
  }
  return 0;
}

int GS_GIFFImage::gl_LoadImageData(bool convert) {
  return guarded([&] { return decode(convert); });
}

int GS_GIFFImage::repack() {
  // Each load starts afresh.
  m_codeWidth = 9;
  m_nextCode = 257;
  m_inBits = m_outBits = 0;
  m_inCount = m_outCount = 0;
  const int64_t length = sourceLength();
  auto& out = m_data.imageData;
  auto emit = [&](int code) {
    m_outBits = (m_outBits << m_codeWidth) | static_cast<uint32_t>(code);
    m_outCount += m_codeWidth;
    while (m_outCount >= 8) {
      m_outCount -= 8;
      out.push_back(static_cast<unsigned char>(m_outBits >> m_outCount));
    }
    m_outBits &= (1u << m_outCount) - 1;
  };
  bool full = false;  // the table holds 4096 entries: only Clear or End may follow
  bool ended = false;
  unsigned char block[255];
  m_reader->seek(m_imageDataPosition + 1, 0);
  for (;;) {
    const int n = m_reader->getByte(true);
    if (n < 0) return MakeErrCode(GS_ERR_GIF_PASSTHROUGH, nullptr);
    if (n == 0) break;
    if (n == 1) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    if (m_reader->tell() + n > length) return MakeErrCode(GS_ERR_GIF_PASSTHROUGH, nullptr);
    m_reader->readExact(block, static_cast<size_t>(n));
    if (ended) continue;
    for (int i = 0; i < n && !ended; ++i) {
      m_inBits |= static_cast<uint32_t>(block[i]) << m_inCount;
      m_inCount += 8;
      while (m_inCount >= m_codeWidth) {
        const int code = static_cast<int>(m_inBits & ((1u << m_codeWidth) - 1));
        m_inBits >>= m_codeWidth;
        m_inCount -= m_codeWidth;
        if (full && code != kClear && code != kEnd) return MakeErrCode(GS_ERR_GIF_PASSTHROUGH, nullptr);
        emit(code);
        if (code == kEnd) {
          ended = true;
          break;
        }
        ++m_nextCode;
        full = false;
        if (code == kClear) {
          m_codeWidth = 9;
          m_nextCode = 257;
        } else if (m_nextCode == (1 << m_codeWidth)) {
          if (m_codeWidth < 12) ++m_codeWidth;
          else full = true;
        }
      }
    }
  }
  // The last code's bits, padded to a whole byte.
  if (m_outCount > 0) {
    out.push_back(static_cast<unsigned char>(m_outBits << (8 - m_outCount)));
    m_outCount = 0;
    m_outBits = 0;
  }
  return 0;
}

int GS_GIFFImage::gl_LoadPassThroughData() {
  return guarded([this] {
    m_data.clear();
    if (m_dsArmed || (m_noPassThrough & 1)) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    loadPalette();
    const GS_TransType kind = m_transTypeSrc;
    if (((kind == GS_TRANS_COLOR || kind == GS_TRANS_ALPHA) && m_forcedTransType == GS_TRANS_MASK) ||
        m_bitsPerComponent != 8 || m_interlace)
      return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    for (const auto& pair : m_csTable)
      if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.colorSpace = m_colorSpace;
    m_data.compression = GS_COMP_LZW;
    const int rc = repack();
    if (rc != 0) {
      m_data.imageData.clear();
      return rc;
    }
    return 0;
  });
}

int GS_GIFFImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  return guarded([&] {
    switch (type) {
      case GIF2JPEG: return gl_WriteJPEG(out, quality);
      case GIF2PNG: return gl_WritePNG(out);
      case GIF2JPEG2K: return gl_WriteJPEG2K(out, quality);
      case GIF2BMP_ALPHA: return writeBmpOutput(out, true);
      case GIF2TIFF: return gl_WriteTIFF(out, quality);
      case GIF2BMP: return gl_WriteBMP(out);
      default: return unsupportedOutput("not a conversion of a GIF image");
    }
  });
}

int GS_GIFFImage::gl_GetColorType() {
  if (m_colorSpace != GS_CS_INDEXED || m_bitsPerComponent == 1) {
    if (m_bitsPerComponent == 1) return GS_CT_BILEVEL;
    return m_colorSpace == GS_CS_GRAY ? GS_CT_GRAY : GS_CT_COLOR;
  }
  const auto& table = m_useGlobal ? m_globalTable : m_localTable;
  if (table.empty()) return GS_CT_UNKNOWN;
  return IsGrayScale(table.data(), static_cast<int>(table.size() / 3), 3) ? GS_CT_GRAY : GS_CT_INDEXED;
}

int GS_GIFFImage::gl_WriteJPEG(std::iostream& out, int quality) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(false);
  const int jcs = m_data.colorSpace == GS_CS_GRAY ? 1 : 2;
  int x, y, unit;
  jpegDensity(x, y, unit);
  return encodeJpegData(out, quality, components, jcs, x, y, unit);
}

int GS_GIFFImage::gl_WritePNG(std::iostream& out) {
  if (int rc = gl_LoadImageData(false)) return rc;
  if (m_data.colorSpace != GS_CS_INDEXED) return MakeErrCode(GS_ERR_UNKNOWN_CSPACE, nullptr);
  PngSpec layout;
  layout.width = m_columns;
  layout.height = m_rows;
  layout.bitDepth = 8;
  layout.colorType = 3;
  layout.rowBytes = size_t(m_columns);
  if (m_data.imageData.size() < layout.rowBytes * size_t(m_rows)) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
  layout.data = m_data.imageData.data();
  // A GIF without a colour table gets a grey ramp.
  std::vector<unsigned char> palette = m_data.colorMap;
  if (palette.empty()) {
    palette.resize(256 * 3);
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<unsigned char>(i);
  }
  layout.palette = palette.data();
  layout.paletteCount = static_cast<int>(std::min<size_t>(palette.size() / 3, 256));
  std::vector<unsigned char> trns;
  if (m_transTypeSrc == GS_TRANS_COLOR && m_transColor.low < 256) {
    trns.assign(m_transColor.low + 1, 255);
    trns[m_transColor.low] = 0;
    layout.trns = trns.data();
    layout.trnsCount = std::min(static_cast<int>(trns.size()), layout.paletteCount);
  }
  layout.interlace = m_interlace;
  layout.physX = pelsPerMetreX();
  layout.physY = pelsPerMetreY();
  return writePngFile(out, layout);
}

int GS_GIFFImage::writeBmpOutput(std::iostream& out, bool keepAlpha) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(true);
  return writeBmpFile(out, components, keepAlpha);
}

int GS_GIFFImage::gl_WriteBMP(std::iostream& out) { return writeBmpOutput(out, false); }

int GS_GIFFImage::gl_WriteTIFF(std::iostream& out, int option) {
  if (int rc = gl_LoadImageData(false)) return rc;
  prepare8Bit(true);
  return gl_Bmp2Tiff(out, option);
}

int GS_GIFFImage::gl_WriteJPEG2K(std::iostream&, int) {
  return unsupportedOutput("JPEG 2000 output is not available");
}

}  // namespace QXGraphicService_NS
