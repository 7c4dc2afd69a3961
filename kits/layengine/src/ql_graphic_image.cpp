#include "layengine/ql_graphic_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <locale>
#include <sstream>
#include <string_view>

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
  // A WMF without the placeable header: memory or disk type, a 9-word header, version 1 or 3.
  if (size >= 18 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 && data[3] == 0 && data[4] == 0 &&
      (data[5] == 1 || data[5] == 3))
    return GRAPHIC_WMF;
  if (size >= 44 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0 &&
      std::memcmp(data + 40, " EMF", 4) == 0)
    return GRAPHIC_EMF;
  if (looksLikeSvg(data, size)) return GRAPHIC_SVG;
  // CGM: BEGIN METAFILE, as clear text or as the binary element of class 0, id 1.
  if (startsWith(data, size, "BEGMF", 5) || (size >= 2 && data[0] == 0x00 && (data[1] & 0xE0) == 0x20))
    return GRAPHIC_CGM;
  return GRAPHIC_UNKNOWN;
}

bool epsPostScriptSection(const uint8_t* data, size_t size, size_t& offset, size_t& length) {
  offset = 0;
  length = size;
  if (!data || !startsWith(data, size, "\xC5\xD0\xD3\xC6", 4)) return data != nullptr;
  if (size < 12) return false;
  auto word = [&](size_t at) {
    return static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8 |
           static_cast<size_t>(data[at + 2]) << 16 | static_cast<size_t>(data[at + 3]) << 24;
  };
  offset = word(4);
  length = word(8);
  return offset <= size && length <= size - offset;
}

QLGraphicImage::QLGraphicImage(std::vector<uint8_t> bytes, const icu::UnicodeString& orgFileName, int32_t type)
    : m_bytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))),
      m_orgFileName(orgFileName),
      m_type(type),
      m_id(g_nextId.fetch_add(1)) {
  if (m_type == GRAPHIC_UNKNOWN) m_type = sniffGraphicType(m_bytes->data(), m_bytes->size());
}

QLGraphicImage::~QLGraphicImage() = default;

std::istream* QLGraphicImage::getLocalStream() {
  QXCommonNS::QXMutex guard(m_streamLock);
  ++m_openStreams;
  if (m_bytes->empty()) return nullptr;
  if (!m_stream) m_stream = std::make_unique<ByteStream>(m_bytes->data(), m_bytes->size());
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

bool QLGraphicImage::getEpsBoundingBox(float& left, float& bottom, float& right, float& top) const {
  if (m_type != GRAPHIC_EPS) return false;
  size_t offset = 0, length = 0;
  if (!epsPostScriptSection(m_bytes->data(), m_bytes->size(), offset, length)) return false;
  const std::string_view ps(reinterpret_cast<const char*>(m_bytes->data()) + offset, length);
  static constexpr std::string_view kKey = "%%BoundingBox:";
  // The first comment at a line's start that gives four numbers: "(atend)"
  // leaves it to the one in the trailer.
  for (size_t at = 0; (at = ps.find(kKey, at)) != std::string_view::npos; at += kKey.size()) {
    if (at > 0 && ps[at - 1] != '\n' && ps[at - 1] != '\r') continue;
    const size_t from = at + kKey.size(), end = std::min(ps.find_first_of("\r\n", from), ps.size());
    std::istringstream in{std::string(ps.substr(from, end - from))};
    in.imbue(std::locale::classic());
    double l, b, r, t;
    if (in >> l >> b >> r >> t) {
      left = static_cast<float>(l), bottom = static_cast<float>(b);
      right = static_cast<float>(r), top = static_cast<float>(t);
      return true;
    }
  }
  return false;
}

}  // namespace QelGraphic
