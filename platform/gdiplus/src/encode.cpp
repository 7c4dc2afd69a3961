// Encoders: bitmaps written as BMP directly, colour PNG row by row from the
// pixels through the graphic service's PNG writer, and JPEG, TIFF (single or
// multi-frame) and grey or black-and-white PNG by the graphic service from a
// BMP rendition of the pixels.
// Files are replaced whole: a failed or cut write leaves the older file.
#include <bit>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "fpbase/atomic_file.h"
#include "gp_objects.h"
#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_multi_tiff.h"
#include "imagesvc/gs_png.h"
#include "win32/com_stream.h"

namespace gs = QXGraphicService_NS;

namespace gdiplus {

namespace {

enum class Format { Bmp, Jpeg, Tiff, Png };

constexpr GUID kQuality{0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr GUID kColorDepth{0x66087055, 0xad66, 0x4c7c, {0x9a, 0x18, 0x38, 0xa2, 0x31, 0x0b, 0x83, 0x37}};
constexpr GUID kCompression{0xe09d739d, 0xccd4, 0x44ee, {0x8e, 0xba, 0x3f, 0xbf, 0x8b, 0xe4, 0xfc, 0x58}};
constexpr GUID kSaveFlag{0x292266fc, 0xac40, 0x47bf, {0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde}};

// Values of the save flag and of the TIFF compression parameter.
constexpr uint32_t kMultiFrame = 18, kFlush = 20, kFramePage = 23;
constexpr uint32_t kLzw = 2, kCcitt3 = 3, kCcitt4 = 4, kRle = 5, kNoCompression = 6;

struct Codec {
  Format format;
  CLSID clsid;
  GUID formatId;
  const char16_t *name, *description, *extensions, *mime;
  uint8_t signature[8];
  uint32_t sigSize;
};

const Codec kCodecs[] = {
    {Format::Bmp, {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, u"BMP Codec", u"BMP",
     u"*.BMP;*.DIB;*.RLE", u"image/bmp", {'B', 'M'}, 2},
    {Format::Jpeg, {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, u"JPEG Codec", u"JPEG",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", {0xff, 0xd8}, 2},
    {Format::Tiff, {0x557cf405, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     {0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, u"TIFF Codec", u"TIFF",
     u"*.TIF;*.TIFF", u"image/tiff", {'I', 'I', 42, 0}, 4},
    {Format::Png, {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
     {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, u"PNG Codec", u"PNG",
     u"*.PNG", u"image/png", {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}, 8},
};
constexpr uint32_t kCodecCount = sizeof kCodecs / sizeof kCodecs[0];
const uint8_t kSigMask[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

bool same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const Codec* codecOf(const CLSID* clsid) {
  for (const Codec& c : kCodecs)
    if (same(c.clsid, *clsid)) return &c;
  return nullptr;
}

// What each encoder takes, with the values it accepts.
struct Supported {
  GUID guid;
  uint32_t type;  // 4 long values, 6 a long range
  std::vector<uint32_t> values;
};

std::vector<Supported> supportedBy(Format f) {
  switch (f) {
    case Format::Jpeg: return {{kQuality, 6, {0, 100}}};
    case Format::Tiff:
      return {{kCompression, 4, {kLzw, kCcitt3, kCcitt4, kRle, kNoCompression}},
              {kColorDepth, 4, {1, 4, 8, 24, 32}},
              {kSaveFlag, 4, {kMultiFrame}}};
    default: return {};
  }
}

size_t listBytes(const std::vector<Supported>& list) {
  size_t n = offsetof(EncoderParameters, Parameter) + list.size() * sizeof(EncoderParameter);
  for (const Supported& s : list) n += s.values.size() * sizeof(uint32_t);
  return n;
}

// The one value of a parameter a caller passed; false when absent or malformed.
bool valueOf(const EncoderParameters* list, const GUID& guid, uint32_t& out) {
  if (!list) return false;
  for (uint32_t i = 0; i < list->Count && i < 64; ++i) {
    const EncoderParameter& p = list->Parameter[i];
    if (same(p.Guid, guid) && p.NumberOfValues >= 1 && p.Value && (p.Type == 4 || p.Type == 6)) {
      std::memcpy(&out, p.Value, sizeof out);
      return true;
    }
  }
  return false;
}

struct Options {
  int quality = 75;
  uint32_t compression = kLzw;
  uint32_t depth = 0;  // 0: the image's own
  uint32_t saveFlag = 0;
};

GpStatus readOptions(const EncoderParameters* list, Options& o) {
  uint32_t v = 0;
  if (valueOf(list, kQuality, v)) {
    if (v > 100) return InvalidParameter;
    o.quality = static_cast<int>(v);
  }
  if (valueOf(list, kCompression, v)) {
    if (v < kLzw || v > kNoCompression) return InvalidParameter;
    o.compression = v;
  }
  if (valueOf(list, kColorDepth, v)) {
    if (v != 1 && v != 4 && v != 8 && v != 24 && v != 32) return InvalidParameter;
    o.depth = v;
  }
  if (valueOf(list, kSaveFlag, v)) o.saveFlag = v;
  return Ok;
}

uint8_t luminance(uint32_t argb) {
  // Premultiplied pixels over white.
  const uint32_t a = argb >> 24, inv = 255 - a;
  const uint32_t r = ((argb >> 16) & 0xff) + inv, g = ((argb >> 8) & 0xff) + inv, b = (argb & 0xff) + inv;
  return static_cast<uint8_t>((r * 77 + g * 151 + b * 28) >> 8);
}

void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// The BMP rendition's depth for a save at depth (0: the image's own).
uint32_t renditionDepth(const GpImage& image, uint32_t depth) {
  if (depth == 0) depth = image.format == PixelFormat1bppIndexed ? 1 : image.format == PixelFormat8bppIndexed ? 8 : 24;
  if (depth == 4) depth = 8;
  if (depth == 32) depth = 24;
  if (depth == 8)
    for (ARGB c : image.palette)
      if (((c >> 16) & 0xff) != (c & 0xff) || ((c >> 8) & 0xff) != (c & 0xff)) depth = 24;
  return depth;
}

// The pixels as a BMP file: 1 bit (black and white), 8 bits (grey, or the
// image's palette order of greys), or 24 bits, composed over white.
bool bmpOf(const GpImage& image, uint32_t depth, std::string& out) {
  if (image.kind != GpImage::Kind::Bitmap || !image.surface || image.width <= 0 || image.height <= 0) return false;
  // A palette image keeps its colours only when they are grey; others go out in colour.
  depth = renditionDepth(image, depth);
  const int w = image.width, h = image.height;
  const uint64_t stride = ((uint64_t(w) * depth + 31) / 32) * 4;
  const uint32_t colours = depth == 24 ? 0 : 1u << depth;
  const uint64_t offset = 54 + 4ull * colours, total = offset + stride * uint64_t(h);
  if (total > (uint64_t(1) << 31)) return false;
  out.clear();
  out.reserve(size_t(total));
  out += "BM";
  put32(out, uint32_t(total));
  put32(out, 0);
  put32(out, uint32_t(offset));
  put32(out, 40);
  put32(out, uint32_t(w));
  put32(out, uint32_t(h));
  put16(out, 1);
  put16(out, depth);
  put32(out, 0);
  put32(out, uint32_t(stride * uint64_t(h)));
  const uint32_t ppm = uint32_t(image.dpiX / 0.0254 + 0.5), ppmY = uint32_t(image.dpiY / 0.0254 + 0.5);
  put32(out, ppm);
  put32(out, ppmY);
  put32(out, colours);
  put32(out, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t g = static_cast<uint8_t>(colours == 2 ? i * 255 : i);
    out.push_back(char(g)), out.push_back(char(g)), out.push_back(char(g)), out.push_back(0);
  }
  cairo_surface_flush(image.surface);
  const auto* data = cairo_image_surface_get_data(image.surface);
  const int sstride = cairo_image_surface_get_stride(image.surface);
  std::string row(size_t(stride), '\0');
  for (int y = h - 1; y >= 0; --y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(sstride));
    std::fill(row.begin(), row.end(), '\0');
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[x];
      if (depth == 1) {
        if (luminance(p) >= 128) row[size_t(x) / 8] = char(uint8_t(row[size_t(x) / 8]) | (0x80 >> (x % 8)));
      } else if (depth == 8) {
        row[size_t(x)] = char(luminance(p));
      } else {
        const uint32_t inv = 255 - (p >> 24);
        row[size_t(x) * 3] = char((p & 0xff) + inv);
        row[size_t(x) * 3 + 1] = char(((p >> 8) & 0xff) + inv);
        row[size_t(x) * 3 + 2] = char(((p >> 16) & 0xff) + inv);
      }
    }
    out += row;
  }
  return true;
}

// How well a row will compress as it is and up-filtered: the sums of the samples' distances
// from zero, read as signed (the usual measure), over every seventh byte, which visits each
// channel and is enough to tell a photograph's row from a drawn one.
void rowCosts(const uint8_t* row, const uint8_t* above, size_t n, uint32_t& none, uint32_t& up) {
  constexpr size_t kStep = 7;
  const auto distance = [](uint8_t v) { return v < 128 ? uint32_t(v) : 256u - v; };
  none = up = 0;
  for (size_t i = 0; i < n; i += kStep) {
    none += distance(row[i]);
    up += distance(uint8_t(row[i] - above[i]));
  }
}

// Colour PNG straight from the pixels, composed over white as the BMP rendition is, with
// the header and resolution the graphic service writes for that rendition. Each row is
// filtered the cheap way that suits it: none for rows of drawn pages (flat runs and
// repeated glyphs, which deflate finds as they are), up for rows of photographs, whose
// samples follow the row above, and for a row that repeats the one above. The adaptive
// choice among all five filters costs more than the compression and makes drawn pages
// larger. Rows of one colour and repeated rows are deflated by run-length matching, the
// others at a low level: most of a page is the first kind.
GpStatus encodeColourPng(const GpImage& image, std::iostream& png) {
  constexpr int kPngLevel = 3;
  if (!image.surface || image.width <= 0 || image.height <= 0) return InvalidParameter;
  const int w = image.width, h = image.height;
  const size_t stride = size_t(w) * 3;
  // Each with the filter type byte first.
  std::vector<uint8_t> row, previous, up;
  try {
    row.resize(stride + 1);
    previous.resize(stride + 1);
    up.resize(stride + 1);
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  up[0] = PNG_FILTER_VALUE_UP;
  cairo_surface_flush(image.surface);
  const auto* data = cairo_image_surface_get_data(image.surface);
  const int sstride = cairo_image_surface_get_stride(image.surface);
  gs::GS_PNG writer(true);
  if (!writer.isSuccess()) return OutOfMemory;
  writer.init(&png);
  const int dpi = int(image.dpiX + 0.5f);
  const uint32_t ppm = uint32_t(int64_t(dpi) * 10000 / 254);
  bool ok = writer.setHeader(uint32_t(w), uint32_t(h), 8, 2) && (ppm == 0 || writer.setPhys(ppm, ppm, 1)) &&
            writer.writeBeginDeflated(kPngLevel);
  // A row of pixels the same as the one above is up-filtered to zeros without being
  // converted: most rows of a page with margins and space between lines.
  const size_t pixelBytes = size_t(w) * 4;
  const uint32_t* above = nullptr;
  bool upZero = false;  // the up row holds zeros only
  for (int y = 0; ok && y < h; ++y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * sstride);
    if (above && std::memcmp(px, above, pixelBytes) == 0) {
      if (!upZero) std::memset(up.data() + 1, 0, stride), upZero = true;
      ok = writer.writeDeflatedRow(up.data(), stride + 1, true);
      above = px;
      continue;
    }
    above = px;
    uint8_t* o = row.data() + 1;
    const uint32_t first = px[0];
    uint32_t differs = 0;
    int x = 0;
    // Four opaque pixels at a time (most of a page): their red, green and blue bytes as
    // three words.
    for (; std::endian::native == std::endian::little && x + 4 <= w; x += 4, o += 12) {
      const uint32_t p0 = px[x], p1 = px[x + 1], p2 = px[x + 2], p3 = px[x + 3];
      differs |= (p0 ^ first) | (p1 ^ first) | (p2 ^ first) | (p3 ^ first);
      if ((p0 & p1 & p2 & p3) < 0xFF000000u) break;
      const uint32_t q0 = __builtin_bswap32(p0) >> 8, q1 = __builtin_bswap32(p1) >> 8,
                     q2 = __builtin_bswap32(p2) >> 8, q3 = __builtin_bswap32(p3) >> 8;
      const uint32_t words[3] = {q0 | q1 << 24, q1 >> 8 | q2 << 16, q2 >> 16 | q3 << 8};
      std::memcpy(o, words, sizeof words);
    }
    // The rest, and pixels that are not opaque, composed over white.
    for (; x < w; ++x, o += 3) {
      const uint32_t p = px[x], inv = 255 - (p >> 24);
      differs |= p ^ first;
      o[0] = uint8_t(((p >> 16) & 0xff) + inv);
      o[1] = uint8_t(((p >> 8) & 0xff) + inv);
      o[2] = uint8_t((p & 0xff) + inv);
    }
    bool flat = differs == 0;
    const uint8_t* line = row.data();
    row[0] = PNG_FILTER_VALUE_NONE;
    if (!flat && y > 0) {
      if (std::memcmp(row.data() + 1, previous.data() + 1, stride) == 0) {
        // Pixels that differ only where they compose to the same colour.
        if (!upZero) std::memset(up.data() + 1, 0, stride), upZero = true;
        line = up.data();
        flat = true;
      } else {
        // Up only where it wins by far: photographs, not glyph edges.
        uint32_t none = 0, upCost = 0;
        rowCosts(row.data() + 1, previous.data() + 1, stride, none, upCost);
        if (uint64_t(upCost) * 8 < none) {
          for (size_t i = 1; i <= stride; ++i) up[i] = uint8_t(row[i] - previous[i]);
          upZero = false;
          line = up.data();
        }
      }
    }
    ok = writer.writeDeflatedRow(line, stride + 1, flat);
    row.swap(previous);
  }
  ok = ok && writer.writeEndDeflated();
  return ok && png.flush() ? Ok : GenericError;
}

GpStatus encodeColourPng(const GpImage& image, std::string& out) {
  std::stringstream png;
  if (GpStatus s = encodeColourPng(image, png); s != Ok) return s;
  out = std::move(png).str();  // the buffer itself, not a copy of it
  return out.empty() ? GenericError : Ok;
}

// The bytes of a file being replaced, handed on as they come a buffer at a time.
class FileSink : public std::streambuf {
public:
  explicit FileSink(fpbase::AtomicFile& file) : m_file(file) { setp(m_buffer, m_buffer + sizeof m_buffer); }

protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n >= std::streamsize(sizeof m_buffer)) return drain() && m_file.write(s, size_t(n)) ? n : 0;
    return std::streambuf::xsputn(s, n);
  }
  int sync() override { return drain() ? 0 : -1; }

private:
  bool drain() {
    const size_t n = size_t(pptr() - pbase());
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return n == 0 || m_file.write(m_buffer, n);
  }
  fpbase::AtomicFile& m_file;
  char m_buffer[64 << 10];
};

// A colour PNG straight into the file, row by row: the encoded file is never held whole.
GpStatus writeColourPng(const std::string& name, const GpImage& image) {
  fpbase::AtomicFile f(name);
  if (!f.open()) return Win32Error;
  auto sink = std::make_unique<FileSink>(f);
  std::iostream png(sink.get());
  if (GpStatus s = encodeColourPng(image, png); s != Ok) return s;
  return f.commit() ? Ok : Win32Error;
}

gs::GS_CompressionType tiffCompression(uint32_t c) {
  switch (c) {
    case kCcitt3: return gs::GS_COMP_CCITT3;
    case kCcitt4: return gs::GS_COMP_CCITT4;
    case kRle: return gs::GS_COMP_PACKBITS;  // the service's run-length code
    case kNoCompression: return gs::GS_COMP_NONE;
    default: return gs::GS_COMP_LZW;
  }
}

// The CCITT codes take one bit per pixel.
uint32_t depthFor(Format f, const Options& o) {
  if (f == Format::Tiff && (o.compression == kCcitt3 || o.compression == kCcitt4 || o.compression == kRle))
    return 1;
  return o.depth;
}

bool isColourPng(const GpImage& image, Format f, const Options& o) {
  return image.kind == GpImage::Kind::Bitmap && f == Format::Png && image.surface &&
         renditionDepth(image, depthFor(f, o)) == 24;
}

GpStatus encode(const GpImage& image, Format f, const Options& o, std::string& out) {
  if (image.kind != GpImage::Kind::Bitmap) return NotImplemented;
  if (isColourPng(image, f, o)) return encodeColourPng(image, out);
  std::string bmp;
  if (!bmpOf(image, depthFor(f, o), bmp)) return image.surface ? OutOfMemory : InvalidParameter;
  if (f == Format::Bmp) {
    out.swap(bmp);
    return Ok;
  }
  std::istringstream in(bmp);
  const int dpi = int(image.dpiX + 0.5f);
  gs::GS_Graphic graphic(in, float(dpi));
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) return GenericError;
  gs::GS_RasterImage& raster = *graphic.image;
  raster.gl_setResolution(dpi, dpi, gs::GS_RES_INCH);
  if (f == Format::Tiff) raster.setTiffCompressionType(tiffCompression(o.compression));
  const gs::IMAGE_CONVERT_TYPE kind = f == Format::Jpeg ? gs::BMP2JPEG : f == Format::Png ? gs::BMP2PNG : gs::BMP2TIFF;
  std::stringstream encoded;
  int status = -1;
  try {
    status = raster.gl_ImageConvert(encoded, kind, o.quality);
  } catch (...) {
    return GenericError;
  }
  if (status != 0) return GenericError;
  out = std::move(encoded).str();
  return out.empty() ? GenericError : Ok;
}

std::string utf8(const char16_t* name) {
  std::string s;
  icu::UnicodeString(name).toUTF8String(s);
  return s;
}

GpStatus writeFile(const std::string& name, const std::string& bytes) {
  fpbase::AtomicFile f(name);
  if (!f.open()) return Win32Error;
  if (!f.write(bytes) || !f.commit()) return Win32Error;
  return Ok;
}

GpStatus writeStream(IStream* stream, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, size_t(1) << 20));
    ULONG done = 0;
    if (stream->Write(bytes.data() + at, n, &done) != S_OK || done == 0) return Win32Error;
    at += done;
  }
  return Ok;
}

}  // namespace

// A multi-frame TIFF: the pages gather in memory and go out whole at the flush.
struct MultiFrameSave {
  std::string file;           // or
  IStream* stream = nullptr;  // referenced until the flush
  gs::GS_OutMultiTiffOpt options;
  gs::OutMulTifInfo info;
  std::stringstream buffer;
  ~MultiFrameSave() {
    if (info.out) gs::GS_RasterImage::gl_MultiImageConvertEnd(info);
    if (stream) stream->Release();
  }
  GpStatus add(const GpImage& page, const Options& o) {
    std::string bmp;
    if (!bmpOf(page, depthFor(Format::Tiff, o), bmp)) return InvalidParameter;
    std::istringstream in(bmp);
    try {
      return gs::GS_RasterImage::gl_MultiImageConvertAddImage(info, in) == 0 ? Ok : GenericError;
    } catch (...) {
      return GenericError;
    }
  }
};

namespace {

GpStatus save(GpImage* image, const std::string* file, IStream* stream, const CLSID* clsid,
              const EncoderParameters* parameters) {
  const Codec* codec = codecOf(clsid);
  if (!codec) return FileNotFound;
  Options o;
  if (GpStatus s = readOptions(parameters, o); s != Ok) return s;
  if (o.saveFlag == kMultiFrame && codec->format == Format::Tiff) {
    if (image->kind != GpImage::Kind::Bitmap || !image->surface) return NotImplemented;
    auto m = std::make_shared<MultiFrameSave>();
    if (file) m->file = *file;
    if (stream) (m->stream = stream)->AddRef();
    m->options.resolutionUnit = gs::GS_RES_INCH;
    m->options.xResolution = int(image->dpiX + 0.5f);
    m->options.yResolution = int(image->dpiY + 0.5f);
    m->options.compression = tiffCompression(o.compression);
    m->info.out = &m->buffer;
    m->info.quality = o.quality;
    m->info.options = &m->options;
    if (GpStatus s = m->add(*image, o); s != Ok) return s;
    image->multiFrame = std::move(m);
    return Ok;
  }
  if (file && isColourPng(*image, codec->format, o)) return writeColourPng(*file, *image);
  std::string bytes;
  if (GpStatus s = encode(*image, codec->format, o, bytes); s != Ok) return s;
  return file ? writeFile(*file, bytes) : writeStream(stream, bytes);
}

}  // namespace
}  // namespace gdiplus

using namespace gdiplus;

extern "C" {

GpStatus GdipGetImageEncodersSize(uint32_t* count, uint32_t* size) {
  if (!count || !size) return InvalidParameter;
  *count = kCodecCount;
  *size = kCodecCount * sizeof(ImageCodecInfo);
  return Ok;
}

GpStatus GdipGetImageEncoders(uint32_t count, uint32_t size, ImageCodecInfo* encoders) {
  if (!encoders) return InvalidParameter;
  if (count != kCodecCount || size < kCodecCount * sizeof(ImageCodecInfo)) return GenericError;
  for (uint32_t i = 0; i < kCodecCount; ++i) {
    const Codec& c = kCodecs[i];
    encoders[i] = ImageCodecInfo{c.clsid,  c.formatId, c.name,     u"",          c.description, c.extensions,
                                 c.mime,   0x10007,    1,          1,            c.sigSize,     c.signature,
                                 kSigMask};
  }
  return Ok;
}

GpStatus GdipGetEncoderParameterListSize(GpImage* image, const CLSID* encoder, uint32_t* size) {
  if (!image || !encoder || !size) return InvalidParameter;
  const Codec* codec = codecOf(encoder);
  if (!codec) return FileNotFound;
  const std::vector<Supported> list = supportedBy(codec->format);
  if (list.empty()) return NotImplemented;
  *size = static_cast<uint32_t>(listBytes(list));
  return Ok;
}

GpStatus GdipGetEncoderParameterList(GpImage* image, const CLSID* encoder, uint32_t size, EncoderParameters* out) {
  if (!image || !encoder || !out) return InvalidParameter;
  const Codec* codec = codecOf(encoder);
  if (!codec) return FileNotFound;
  const std::vector<Supported> list = supportedBy(codec->format);
  if (list.empty()) return NotImplemented;
  if (size < listBytes(list)) return InvalidParameter;
  // The parameters, then their values after them in the same block.
  out->Count = static_cast<uint32_t>(list.size());
  auto* values = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(out) + offsetof(EncoderParameters, Parameter) +
                                             list.size() * sizeof(EncoderParameter));
  for (size_t i = 0; i < list.size(); ++i) {
    const Supported& s = list[i];
    std::memcpy(values, s.values.data(), s.values.size() * sizeof(uint32_t));
    EncoderParameter p{s.guid, s.type == 6 ? 1u : uint32_t(s.values.size()), s.type, values};
    std::memcpy(reinterpret_cast<char*>(out) + offsetof(EncoderParameters, Parameter) + i * sizeof p, &p, sizeof p);
    values += s.values.size();
  }
  return Ok;
}

GpStatus GdipSaveImageToFile(GpImage* image, const char16_t* file, const CLSID* encoder,
                             const EncoderParameters* parameters) {
  if (!image || !file || !encoder || !*file) return InvalidParameter;
  const std::string name = utf8(file);
  return save(image, &name, nullptr, encoder, parameters);
}

GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                               const EncoderParameters* parameters) {
  if (!image || !stream || !encoder) return InvalidParameter;
  return save(image, nullptr, stream, encoder, parameters);
}

// The flush of a multi-frame save writes the file or stream.
GpStatus GdipSaveAdd(GpImage* image, const EncoderParameters* parameters) {
  if (!image || !parameters) return InvalidParameter;
  uint32_t flag = 0;
  if (!valueOf(parameters, kSaveFlag, flag) || flag != kFlush) return InvalidParameter;
  if (!image->multiFrame) return WrongState;
  std::shared_ptr<MultiFrameSave> m = std::move(image->multiFrame);
  int status = -1;
  try {
    status = gs::GS_RasterImage::gl_MultiImageConvertEnd(m->info);
  } catch (...) {
  }
  m->info.out = nullptr;
  if (status != 0) return GenericError;
  const std::string bytes = m->buffer.str();
  return m->stream ? writeStream(m->stream, bytes) : writeFile(m->file, bytes);
}

GpStatus GdipSaveAddImage(GpImage* image, GpImage* page, const EncoderParameters* parameters) {
  if (!image || !page || !parameters) return InvalidParameter;
  if (!image->multiFrame) return WrongState;
  Options o;
  if (GpStatus s = readOptions(parameters, o); s != Ok) return s;
  if (o.saveFlag != kFramePage) return InvalidParameter;
  return image->multiFrame->add(*page, o);
}

}  // extern "C"
