// Images: decoded by the graphic service into cairo surfaces, encoded by its
// writers (a PNG of the pixels, converted by the service for the other types).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "fpbase/atomic_file.h"
#include "gdi/gdi_cairo.h"
#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"
#include "gpwrap/gp_image.h"
#include "imagesvc/gs_argb.h"
#include "imagesvc/gs_graphic.h"
#include "imagesvc/gs_png.h"

namespace gs = QXGraphicService_NS;

namespace QxGdiPlus {
namespace detail {

GpImage::~GpImage() {
  if (surface) cairo_surface_destroy(surface);
}

cairo_surface_t* makeImageSurface(int width, int height) {
  // cairo's side limit, and at most 1 GiB of pixels
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  if (static_cast<int64_t>(width) * height > (int64_t(1) << 28)) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

namespace {

enum EncoderKind { kBmp, kJpeg, kTiff, kPng };

// The pixels of a decoded image as a surface; null for a layout the service does not draw.
GpImage* toSurface(gs::GS_RasterImage& img) {
  const gs::GS_GrafData& d = img.grafData();
  cairo_surface_t* s = makeImageSurface(img.Columns(), img.Rows());
  if (!s) return nullptr;
  cairo_surface_flush(s);
  std::vector<uint8_t> indices;
  if (!gs::gl_toPremultipliedArgb(img, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                  static_cast<size_t>(cairo_image_surface_get_stride(s)) / 4, &indices)) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_mark_dirty(s);
  auto* image = new GpImage;
  image->surface = s;
  image->dpiX = img.Hdpi() > 0 ? img.Hdpi() : 96;
  image->dpiY = img.Wdpi() > 0 ? img.Wdpi() : 96;
  if (d.colorSpace == gs::GS_CS_INDEXED) {
    for (size_t i = 0; i + 2 < d.colorMap.size(); i += 3)
      image->palette.push_back(0xFF000000u | (d.colorMap[i] << 16) | (d.colorMap[i + 1] << 8) | d.colorMap[i + 2]);
    image->indices = std::move(indices);
  }
  return image;
}

}  // namespace

GpImage* decodeImage(const unsigned char* data, size_t size) {
  if (!data || size == 0) return nullptr;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  gs::GS_Graphic graphic(in, 96);
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) return nullptr;
  gs::GS_RasterImage& img = *graphic.image;
  gs::gl_setDrawingOptions(img);
  if (img.gl_LoadImageData(true) != 0) return nullptr;
  return toSurface(img);
}

const std::vector<Encoder>& encoders() {
  static const std::vector<Encoder> list = {
      {"image/bmp", kBmp}, {"image/jpeg", kJpeg}, {"image/tiff", kTiff}, {"image/png", kPng}};
  return list;
}

const Encoder* findEncoder(const std::u16string& mime) {
  for (const Encoder& e : encoders()) {
    const std::string m = e.mime;
    if (std::equal(m.begin(), m.end(), mime.begin(), mime.end(),
                   [](char a, char16_t b) { return static_cast<char16_t>(a) == b; }))
      return &e;
  }
  return nullptr;
}

namespace {
bool writePng(const GpImage& image, std::string& out) {
  const int w = image.width(), h = image.height();
  cairo_surface_flush(image.surface);
  const unsigned char* data = cairo_image_surface_get_data(image.surface);
  const int stride = cairo_image_surface_get_stride(image.surface);
  bool alpha = false;
  for (int y = 0; y < h && !alpha; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * y);
    for (int x = 0; x < w && !alpha; ++x) alpha = (row[x] >> 24) != 0xFF;
  }
  std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
  gs::GS_PNG png(true);
  if (!png.isSuccess()) return false;
  png.init(&buffer);
  const auto perMetre = [](float dpi) { return static_cast<uint32_t>(dpi * 10000.0f / 254.0f + 0.5f); };
  if (!png.setHeader(w, h, 8, alpha ? 6 : 2) || !png.setPhys(perMetre(image.dpiX), perMetre(image.dpiY), 1) ||
      !png.writeBegin())
    return false;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * y);
    unsigned char* o = row.data();
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const unsigned a = p >> 24;
      auto un = [a](unsigned c) { return a ? static_cast<unsigned char>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
      *o++ = un((p >> 16) & 0xFF);
      *o++ = un((p >> 8) & 0xFF);
      *o++ = un(p & 0xFF);
      if (alpha) *o++ = static_cast<unsigned char>(a);
    }
    if (!png.writeRow(row.data())) return false;
  }
  if (!png.writeEnd() || !buffer) return false;
  out = buffer.str();
  return true;
}
}  // namespace

bool encodeImage(const GpImage& image, const Encoder& encoder, int quality, std::string& out) {
  std::string png;
  if (!writePng(image, png)) return false;
  if (encoder.kind == kPng) {
    out.swap(png);
    return true;
  }
  std::istringstream in(png);
  gs::GS_Graphic graphic(in, image.dpiX);
  if (!graphic.Loaded() || !graphic.image) return false;
  std::stringstream converted(std::ios::in | std::ios::out | std::ios::binary);
  const gs::IMAGE_CONVERT_TYPE type = encoder.kind == kJpeg   ? gs::PNG2JPEG
                                      : encoder.kind == kTiff ? gs::PNG2TIFF
                                                              : gs::PNG2BMP;
  if (graphic.image->gl_ImageConvert(converted, type, std::clamp(quality, 0, 100)) != 0) return false;
  out = converted.str();
  return !out.empty();
}

}  // namespace detail

using detail::GpImage;

namespace {

// The quality an encoder parameter list asks for; 75 without one.
int qualityOf(const QLGpEncoderParameters* parameters) {
  if (!parameters) return 75;
  for (uint32_t i = 0; i < parameters->Count; ++i) {
    const QLGpEncoderParameter& p = parameters->Parameter[i];
    if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Type == EncoderParameterValueTypeLong && p.Value)
      return static_cast<int>(*static_cast<const uint32_t*>(p.Value));
  }
  return 75;
}

// Outside bytes beyond this size are not read (the service decodes no more).
constexpr std::streamoff kMaxStreamBytes = std::streamoff(1) << 30;

bool readAll(std::istream& in, std::string& bytes) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (!in || size < 0 || size > kMaxStreamBytes) return false;
  in.seekg(0, std::ios::beg);
  bytes.assign(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  return in.gcount() == size;
}

GpImage* imageFromStream(std::istream& in) {
  std::string bytes;
  if (!readAll(in, bytes)) return nullptr;
  return detail::decodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool encodeFor(const GpImage* image, const icu::UnicodeString& mime, int quality, std::string& out) {
  if (!image || !QLGpGraphics::isGdiplusAvailable()) return false;
  const detail::Encoder* e = detail::findEncoder(std::u16string(mime.getBuffer(), mime.length()));
  return e && detail::encodeImage(*image, *e, quality, out);
}

bool writeFile(const icu::UnicodeString& fileName, const std::string& bytes) {
  std::string path;
  fileName.toUTF8String(path);
  if (path.empty()) return false;
  fpbase::AtomicFile file(path);
  return file.open() && file.write(bytes) && file.commit();
}

bool writeStream(std::ostream& out, const std::string& bytes) {
  constexpr size_t kChunk = 8192;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    out.write(bytes.data() + at, static_cast<std::streamsize>(std::min(kChunk, bytes.size() - at)));
    if (!out) return false;
  }
  return static_cast<bool>(out);
}

}  // namespace

QLGpImage::QLGpImage(std::istream& in) { load(in); }

QLGpImage::~QLGpImage() { delete m_image; }

void QLGpImage::load(std::istream& in) {
  if (GpImage* image = imageFromStream(in)) setImage(image);
}

void QLGpImage::setImage(GpImage* image) {
  if (image == m_image) return;
  delete m_image;
  m_image = image;
}

unsigned QLGpImage::getWidth() const { return m_image ? static_cast<unsigned>(m_image->width()) : 0; }
unsigned QLGpImage::getHeight() const { return m_image ? static_cast<unsigned>(m_image->height()) : 0; }

int QLGpImage::getPaletteSize() const {
  if (!m_image) return 0;
  const size_t n = std::max<size_t>(m_image->palette.size(), 1);
  return static_cast<int>(offsetof(QLGpColorPalette, Entries) + n * sizeof(ARGB));
}

void QLGpImage::getPalette(QLGpColorPalette* palette, int size) const {
  if (!m_image || !palette || size < getPaletteSize()) return;
  palette->Flags = 0;
  palette->Count = static_cast<uint32_t>(m_image->palette.size());
  bool grey = !m_image->palette.empty();
  for (size_t i = 0; i < m_image->palette.size(); ++i) {
    const ARGB c = m_image->palette[i];
    palette->Entries[i] = c;
    if ((c >> 24) != 0xFF) palette->Flags |= PaletteFlagsHasAlpha;
    grey = grey && ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
  }
  if (grey) palette->Flags |= PaletteFlagsGrayScale;
}

void QLGpImage::setPalette(const QLGpColorPalette* palette) {
  // Only indexed images have a palette; their pixels take the new colours.
  if (!m_image || !palette || m_image->indices.empty() || palette->Count == 0 || palette->Count > 256) return;
  m_image->palette.assign(palette->Entries, palette->Entries + palette->Count);
  cairo_surface_flush(m_image->surface);
  unsigned char* data = cairo_image_surface_get_data(m_image->surface);
  const int stride = cairo_image_surface_get_stride(m_image->surface), w = m_image->width(), h = m_image->height();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
    for (int x = 0; x < w; ++x) {
      const uint8_t i = m_image->indices[static_cast<size_t>(y) * w + x];
      const ARGB c = i < m_image->palette.size() ? m_image->palette[i] : 0xFF000000u;
      const unsigned a = c >> 24;
      auto mul = [a](unsigned v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (mul((c >> 16) & 0xFF) << 16) | (mul((c >> 8) & 0xFF) << 8) | mul(c & 0xFF);
    }
  }
  cairo_surface_mark_dirty(m_image->surface);
}

bool QLGpImage::save(const icu::UnicodeString& fileName, const icu::UnicodeString& mimeType,
                     const QLGpEncoderParameters* parameters) const {
  std::string bytes;
  return encodeFor(m_image, mimeType, qualityOf(parameters), bytes) && writeFile(fileName, bytes);
}

bool QLGpImage::save(std::ostream& out, const icu::UnicodeString& mimeType,
                     const QLGpEncoderParameters* parameters) const {
  std::string bytes;
  return encodeFor(m_image, mimeType, qualityOf(parameters), bytes) && writeStream(out, bytes);
}

namespace {
QLGpEncoderParameters qualityParameter(const uint32_t& quality) {
  QLGpEncoderParameters p{};
  p.Count = 1;
  p.Parameter[0] = {EncoderQuality, 1, EncoderParameterValueTypeLong, const_cast<uint32_t*>(&quality)};
  return p;
}
}  // namespace

bool QLGpImage::saveJPEG(const icu::UnicodeString& fileName, int quality) const {
  const uint32_t q = static_cast<uint32_t>(std::clamp(quality, 0, 100));
  const QLGpEncoderParameters p = qualityParameter(q);
  return save(fileName, u"image/jpeg", &p);
}

bool QLGpImage::saveJPEG(std::ostream& out, int quality) const {
  const uint32_t q = static_cast<uint32_t>(std::clamp(quality, 0, 100));
  const QLGpEncoderParameters p = qualityParameter(q);
  return save(out, u"image/jpeg", &p);
}

bool QLGpImage::isDestinationType(const icu::UnicodeString& mimeType) {
  if (!QLGpGraphics::isGdiplusAvailable()) return false;
  return detail::findEncoder(std::u16string(mimeType.getBuffer(), mimeType.length())) != nullptr;
}

// Bitmaps

QLGpBitmap::QLGpBitmap(std::istream& in) { load(in); }

QLGpBitmap::QLGpBitmap(HBITMAP bitmap, HPALETTE) {
  cairo_surface_t* src = gdi::bitmapSurface(bitmap);
  if (!src) return;
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  cairo_surface_t* s = detail::makeImageSurface(w, h);
  if (!s) return;
  // A GDI bitmap's fourth byte is no alpha: the pixels are opaque.
  cairo_surface_flush(src);
  const unsigned char* sp = cairo_image_surface_get_data(src);
  unsigned char* dp = cairo_image_surface_get_data(s);
  const int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const auto* srow = reinterpret_cast<const uint32_t*>(sp + static_cast<ptrdiff_t>(ss) * y);
    auto* drow = reinterpret_cast<uint32_t*>(dp + static_cast<size_t>(ds) * y);
    for (int x = 0; x < w; ++x) drow[x] = srow[x] | 0xFF000000u;
  }
  cairo_surface_mark_dirty(s);
  auto* image = new GpImage;
  image->surface = s;
  setImage(image);
}

namespace {
std::mutex g_resourceLock;
std::map<std::pair<HINSTANCE, std::u16string>, std::pair<const unsigned char*, size_t>>& resources() {
  static std::map<std::pair<HINSTANCE, std::u16string>, std::pair<const unsigned char*, size_t>> table;
  return table;
}
}  // namespace

void addBitmapResource(HINSTANCE module, const char16_t* name, const unsigned char* data, size_t size) {
  if (!name || !data) return;
  std::lock_guard<std::mutex> lock(g_resourceLock);
  resources()[{module, std::u16string(name)}] = {data, size};
}

QLGpBitmap::QLGpBitmap(HINSTANCE module, const char16_t* resourceName) {
  if (!resourceName) return;
  std::pair<const unsigned char*, size_t> bytes{nullptr, 0};
  {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    auto it = resources().find({module, std::u16string(resourceName)});
    if (it == resources().end()) return;
    bytes = it->second;
  }
  if (GpImage* image = detail::decodeImage(bytes.first, bytes.second)) setImage(image);
}

void QLGpBitmap::setResolution(int dpi) {
  if (!handle() || dpi <= 0) return;
  handle()->dpiX = handle()->dpiY = static_cast<float>(dpi);
}

}  // namespace QxGdiPlus
