/*
 * Presents raw deflate data held in memory as a readable stream. The buffer decodes through zlib
 * one bufferful at a time as reading drains it, and the stream hands it a pointer to itself so
 * that damage in the data can show as badbit.
 */
#include <algorithm>
#include <cstring>
#include <ios>

#include "oldcommon/qlinflaterstream.h"

namespace QelCommon {

// Without copy the caller's memory is read in place and must outlive the buffer. A null data
// pointer counts as size zero.
QLInflaterStreamBuf::QLInflaterStreamBuf(const char* data, uint32_t size, bool copy)
    : m_data(data), m_size(data ? size : 0) {
  if (copy && m_size) {
    m_copy.reset(new char[m_size]);
    std::memcpy(m_copy.get(), data, m_size);
    m_data = m_copy.get();
  }
  start();
}

QLInflaterStreamBuf::~QLInflaterStreamBuf() { inflateEnd(&m_zs); }

void QLInflaterStreamBuf::start() {
  m_zs = z_stream{};
  // Negative window bits make zlib expect raw deflate, with no header or checksum around it.
  inflateInit2(&m_zs, -15);
  m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data));
  m_zs.avail_in = m_size;
  m_ended = false;
  m_damaged = false;
  setg(m_buffer, m_buffer, m_buffer);
}

// Decoding can't be entered midway, so going back means starting over at the first input byte.
void QLInflaterStreamBuf::reset() {
  inflateEnd(&m_zs);
  start();
}

// Only once every byte decoded before the fault has been read: the stream turns bad.
QLInflaterStreamBuf::int_type QLInflaterStreamBuf::reportDamage() {
  if (!m_owner) throw std::ios_base::failure("damaged deflate data");
  m_owner->setstate(std::ios_base::badbit);
  return traits_type::eof();
}

QLInflaterStreamBuf::int_type QLInflaterStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (m_damaged) return reportDamage();
  if (m_ended || m_size == 0) return traits_type::eof();
  // Up to kPutBack bytes already read move to the front, so that unget still works after a refill.
  const std::ptrdiff_t keep = std::min<std::ptrdiff_t>(gptr() - eback(), kPutBack);
  std::memmove(m_buffer, gptr() - keep, static_cast<size_t>(keep));
  char* const start = m_buffer + keep;
  m_zs.next_out = reinterpret_cast<Bytef*>(start);
  m_zs.avail_out = static_cast<uInt>(kBufferSize - keep);
  while (m_zs.avail_out > 0) {
    const int flush = m_zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH;
    const int rc = inflate(&m_zs, flush);
    if (rc == Z_STREAM_END) {
      m_ended = true;
      break;
    }
    if (rc != Z_OK) {
      // Damaged, or the data ends before the deflate stream does: what was decoded before the
      // fault is still delivered, and the next read makes the stream bad.
      m_damaged = true;
      break;
    }
  }
  char* const end = reinterpret_cast<char*>(m_zs.next_out);
  setg(m_buffer, start, end);
  if (start == end) return m_damaged ? reportDamage() : traits_type::eof();
  return traits_type::to_int_type(*start);
}

QLInflaterStream::QLInflaterStream(const char* data, uint32_t size, bool copy)
    : std::istream(nullptr), m_buf(data, size, copy) {
  std::istream::rdbuf(&m_buf);
  m_buf.setOwner(this);
}

void QLInflaterStream::reset() {
  if (fail()) clear();
  m_buf.reset();
}

}  // namespace QelCommon
