#include "layengine/ql_graphic_image.h"

#include <atomic>
#include <cstring>
#include <sstream>

namespace QelGraphic {

namespace {

std::atomic<uint32_t> g_nextId{1};

bool startsWith(const uint8_t* data, size_t size, const char* sig, size_t n) {
  return size >= n && std::memcmp(data, sig, n) == 0;
}

// Whether the text start (after a byte order mark and blanks) opens an SVG document.
bool looksLikeSvg(const uint8_t* data, size_t size) {
  std::string head(reinterpret_cast<const char*>(data), size < 1024 ? size : 1024);
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  const size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || head[start] != '<') return false;
  return head.find("<svg", start) != std::string::npos;
}

// A read-only stream over bytes the graphic keeps.
class ByteBuffer : public std::streambuf {
public:
  ByteBuffer(const uint8_t* data, size_t size) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(p, p, p + size);
  }

protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type size = egptr() - eback();
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
    const off_type to = base + off;
    if (to < 0 || to > size) return pos_type(off_type(-1));
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
};

class ByteStream : public std::istream {
public:
  ByteStream(const uint8_t* data, size_t size) : std::istream(nullptr), buffer_(data, size) { rdbuf(&buffer_); }

private:
  ByteBuffer buffer_;
};

}  // namespace

QLGraphicType sniffGraphicType(const uint8_t* data, size_t size) {
  if (!data) return GRAPHIC_UNKNOWN;
  if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return GRAPHIC_PNG;
  if (startsWith(data, size, "\xFF\xD8\xFF", 3)) return GRAPHIC_JPEG;
  if (startsWith(data, size, "BM", 2) && size >= 26) return GRAPHIC_BMP;
  if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6)) return GRAPHIC_GIF;
  if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4)) return GRAPHIC_TIFF;
  if (startsWith(data, size, "%PDF-", 5)) return GRAPHIC_PDF;
  if (startsWith(data, size, "%!PS", 4) || startsWith(data, size, "\xC5\xD0\xD3\xC6", 4)) return GRAPHIC_EPS;
  if (startsWith(data, size, "\xD7\xCD\xC6\x9A", 4)) return GRAPHIC_WMF;
  if (size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
      std::memcmp(data + 40, " EMF", 4) == 0)
    return GRAPHIC_EMF;
  if (looksLikeSvg(data, size)) return GRAPHIC_SVG;
  return GRAPHIC_UNKNOWN;
}

QLGraphicImage::QLGraphicImage(std::vector<uint8_t> bytes, const icu::UnicodeString& orgFileName, int32_t type)
    : m_bytes(std::move(bytes)), m_orgFileName(orgFileName), m_type(type), m_id(g_nextId.fetch_add(1)) {
  if (m_type == GRAPHIC_UNKNOWN) m_type = sniffGraphicType(m_bytes.data(), m_bytes.size());
}

QLGraphicImage::~QLGraphicImage() = default;

std::istream* QLGraphicImage::getLocalStream() {
  QXCommonNS::QXMutex guard(m_streamLock);
  ++m_openStreams;
  if (m_bytes.empty()) return nullptr;
  if (!m_stream) m_stream = std::make_unique<ByteStream>(m_bytes.data(), m_bytes.size());
  m_stream->clear();
  m_stream->seekg(0);
  return m_stream.get();
}

void QLGraphicImage::releaseLocalStream() {
  QXCommonNS::QXMutex guard(m_streamLock);
  if (m_openStreams > 0 && --m_openStreams == 0) m_stream.reset();
}

bool QLGraphicImage::isRaster() const {
  switch (m_type) {
    case GRAPHIC_BMP: case GRAPHIC_PNG: case GRAPHIC_GIF: case GRAPHIC_TIFF: case GRAPHIC_JPEG:
      return true;
    default:
      return false;
  }
}

void QLGraphicImage::setPixelSize(int32_t width, int32_t height) {
  m_pixelWidth = width > 0 ? width : 0;
  m_pixelHeight = height > 0 ? height : 0;
}

QXRCObject* QLGraphicImage::getRenderObject(unsigned int typeId) const {
  auto it = m_renderObjects.find(typeId);
  return it == m_renderObjects.end() ? nullptr : it->second.get();
}

void QLGraphicImage::setRenderObject(QXRCObject* object) {
  if (!object) return;
  m_renderObjects[object->getTypeID()] = object;
}

void QLGraphicImage::clearRenderObject(unsigned int typeId) { m_renderObjects.erase(typeId); }

}  // namespace QelGraphic
