#include "imagesvc/gs_source_reader.h"

#include <cstring>
#include <new>

#include "imagesvc/gs_error.h"
#include "image_fail.h"

namespace QXGraphicService_NS {

std::istream* GS_SourceReader::attach(std::istream* stream) {
  m_stream = stream;
  if (m_stream) seek(0, 0);
  return m_stream;
}

size_t GS_SourceReader::read(void* buffer, size_t size, size_t count) {
  if (!m_stream || size == 0 || count == 0) return 0;
  size_t want;
  if (__builtin_mul_overflow(size, count, &want)) return 0;
  m_stream->read(static_cast<char*>(buffer), static_cast<std::streamsize>(want));
  size_t got = static_cast<size_t>(m_stream->gcount());
  if (m_stream->fail() || m_stream->bad()) {
    // Keep the end-of-file flag for atEnd, drop the failure so the stream stays usable.
    bool eof = m_stream->eof();
    m_stream->clear(eof ? std::ios::eofbit : std::ios::goodbit);
  }
  return got;
}

void GS_SourceReader::readExact(void* buffer, size_t n) {
  if (n == 0) return;
  if (read(buffer, 1, n) != n) fail(GS_ERR_EOF);
}

int GS_SourceReader::seek(int64_t offset, int origin) {
  if (!m_stream) return 0;
  m_stream->clear();
  std::ios::seekdir dir = origin == 1 ? std::ios::cur : origin == 2 ? std::ios::end : std::ios::beg;
  m_stream->seekg(static_cast<std::streamoff>(offset), dir);
  if (m_stream->fail() || m_stream->bad()) m_stream->clear();
  return 0;
}

bool GS_SourceReader::atEnd() const { return m_stream && m_stream->eof(); }

int GS_SourceReader::getByte(bool endAllowed) {
  if (m_stream) {
    int c = m_stream->get();
    if (c != std::char_traits<char>::eof() && !m_stream->fail()) return c & 0xFF;
  }
  if (endAllowed) return -1;
  fail(GS_ERR_READ);
}

uint16_t GS_SourceReader::readU16BE() {
  unsigned hi = static_cast<unsigned>(getByte(false));
  unsigned lo = static_cast<unsigned>(getByte(false));
  return static_cast<uint16_t>((hi << 8) | lo);
}

uint16_t GS_SourceReader::readU16LE() {
  unsigned lo = static_cast<unsigned>(getByte(false));
  unsigned hi = static_cast<unsigned>(getByte(false));
  return static_cast<uint16_t>((hi << 8) | lo);
}

uint32_t GS_SourceReader::readU32LE() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(getByte(false)) << (8 * i);
  return v;
}

uint32_t GS_SourceReader::readU32BE() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint32_t>(getByte(false));
  return v;
}

int64_t GS_SourceReader::tell() {
  if (!m_stream) fail(GS_ERR_POSITION);
  int64_t pos = static_cast<int64_t>(m_stream->tellg());
  if (pos < 0) fail(GS_ERR_POSITION);
  return pos;
}

int64_t GS_SourceReader::length() {
  int64_t saved = tell();
  seek(0, 2);
  int64_t end = static_cast<int64_t>(m_stream->tellg());
  seek(saved, 0);
  if (end < 0) fail(GS_ERR_POSITION);
  return end;
}

size_t GS_SourceReader::readAt(void* buffer, size_t count, int64_t position) {
  int64_t saved = tell();
  seek(position, 0);
  size_t got = read(buffer, 1, count);
  seek(saved, 0);
  return got;
}

unsigned char* GS_GrowArray(unsigned char* old, size_t used, size_t newSize) {
  unsigned char* grown = new (std::nothrow) unsigned char[newSize ? newSize : 1];
  if (grown) {
    std::memset(grown, 0, newSize);
    if (old && used) std::memcpy(grown, old, used < newSize ? used : newSize);
  }
  delete[] old;
  return grown;
}

}  // namespace QXGraphicService_NS
