#include "imagesvc/gs_graphic.h"

#include <cstring>
#include <new>

#include "codec_registry.h"

namespace QXGraphicService_NS {

namespace {

bool startsWith(const unsigned char* h, size_t at, const char* text, size_t n) {
  return std::memcmp(h + at, text, n) == 0;
}

// Code given for a recognised format whose image class is not part of this build.
int unsupportedCode(GS_GraphicType type) {
  switch (type) {
    case GS_PNG_TYPE: return GS_ERR_PNG_UNSUPPORTED;
    case GS_JPEG_TYPE: return GS_ERR_JPEG_UNSUPPORTED;
    case GS_GIF_TYPE: return GS_ERR_GIF_UNSUPPORTED;
    case GS_TIFF_TYPE: return GS_ERR_TIFF_UNSUPPORTED;
    case GS_BMP_TYPE: return GS_ERR_BMP_UNSUPPORTED;
    default: return GS_ERR_UNKNOWN_FORMAT;
  }
}

}  // namespace

GS_GraphicType GS_Graphic::ImageTypeChech(const unsigned char* head, size_t size) {
  unsigned char h[16] = {};
  if (head) std::memcpy(h, head, size < sizeof h ? size : sizeof h);

  if (startsWith(h, 0, "GIF", 3) && (startsWith(h, 3, "87a", 3) || startsWith(h, 3, "89a", 3)))
    return GS_GIF_TYPE;
  static const unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(h, kPng, 8) == 0) return GS_PNG_TYPE;
  if ((startsWith(h, 0, "II", 2) || startsWith(h, 0, "MM", 2)) && (h[2] == 0x2A || h[3] == 0x2A))
    return GS_TIFF_TYPE;
  static const char* const kBmp[] = {"BM", "BA", "CI", "CP", "IC", "PT"};
  for (const char* sig : kBmp)
    if (startsWith(h, 0, sig, 2)) return GS_BMP_TYPE;
  static const unsigned char kJp2[6] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50};
  if (std::memcmp(h, kJp2, 6) == 0 || (h[0] == 0xFF && h[1] == 0x4F)) return GS_JPEG2K_TYPE;
  if (h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) {
    switch (h[3]) {
      case 0xE0:
        if (startsWith(h, 6, "JFIF\0", 5) || startsWith(h, 8, "JFIF\0", 5) ||
            startsWith(h, 6, "JFXX\0", 5))
          return GS_JPEG_TYPE;
        break;
      case 0xE1:
        if (startsWith(h, 6, "Exif\0", 5)) return GS_JPEG_TYPE;
        break;
      case 0xE2: case 0xE8: case 0xED: case 0xEE: case 0xFE: case 0xC4: case 0xDB:
        return GS_JPEG_TYPE;
      default:
        break;
    }
  }
  return GS_UNKNOWN_TYPE;
}

GS_Graphic::GS_Graphic(std::istream& stream, float dpi) { init(stream, dpi); }

GS_Graphic::GS_Graphic(const char* path, float dpi) {
  try {
    m_file.reset(new std::ifstream);
    if (path) m_file->open(path, std::ios::in | std::ios::binary);
    init(*m_file, dpi);
  } catch (...) {
    m_loaded = false;
    m_error.setError(GS_ERR_MEMORY, nullptr);
  }
}

GS_Graphic::~GS_Graphic() {
  delete image;
  if (m_reader) m_reader->detach();
}

void GS_Graphic::init(std::istream& stream, float dpi) {
  m_error.setError(0, nullptr);
  m_loaded = true;
  image = nullptr;
  try {
    m_reader.reset(new GS_SourceReader);
    if (!m_reader->attach(&stream)) {
      m_loaded = false;
      m_error.setError(GS_ERR_NO_STREAM, nullptr);
      return;
    }
    unsigned char head[16] = {};
    size_t got = m_reader->read(head, 1, sizeof head);
    m_reader->seek(0, 0);
    GS_GraphicType type = ImageTypeChech(head, got);
    m_vector = false;
    m_raster = true;
    if (type == GS_UNKNOWN_TYPE) {
      m_loaded = false;
      m_raster = false;
      m_error.setError(GS_ERR_UNKNOWN_FORMAT, nullptr);
      return;
    }
    GS_ImageFactory factory = GS_FindImageFactory(type);
    if (!factory) {
      m_loaded = false;
      m_error.setError(unsupportedCode(type), nullptr);
      return;
    }
    image = factory(stream, dpi);
    if (!image) {
      m_loaded = false;
      m_error.setError(GS_ERR_MEMORY, nullptr);
      return;
    }
    if (image->errCode() != 0) {
      m_loaded = false;
      m_error.setError(image->errCode(), image->addMessage());
    }
  } catch (const GS_Error& e) {
    m_loaded = false;
    m_error = e;
  } catch (const std::bad_alloc&) {
    m_loaded = false;
    m_error.setError(GS_ERR_MEMORY, nullptr);
  } catch (...) {
    m_loaded = false;
    m_error.setError(GS_ERR_EXCEPTION, nullptr);
  }
}

}  // namespace QXGraphicService_NS
