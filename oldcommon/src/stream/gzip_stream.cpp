
/*
 * Writes and reads gzip data through standard streams. Output gathers in a block, passes through
 * deflate and goes to a caller's stream or to a file that is replaced only on commit; sync()
 * completes the gzip data, so a flush ends it for good. On reading, the header is parsed by hand:
 * data without a gzip header is passed through unchanged, the rest is inflated and checked against
 * its trailer. Damage is reported only after the good bytes before it have been delivered.
 */
#include <algorithm>
#include <cstring>
#include <ios>
#include <limits>
#include <string>

#include "fpbase/atomic_stream.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlgzipstream.h"
#include "utf8_text.h"

namespace QelCommon {

// Writing

QLGzipOStreamBuf::QLGzipOStreamBuf(const icu::UnicodeString& path) {
  // An existing file is replaced only by complete data: a full disk or an ending process
  // leaves it as it was.
  m_file = std::make_unique<fpbase::AtomicFileStream>(detail::toUtf8(path));
  // m_out is set only when the file could be opened, which lets the stream class report a missing
  // target.
  if (!path.isEmpty() && m_file->open()) m_out = m_file.get();
  initZStream();
}

QLGzipOStreamBuf::QLGzipOStreamBuf(std::ostream& out) : m_out(&out) { initZStream(); }

QLGzipOStreamBuf::~QLGzipOStreamBuf() {
  // Completes data that was never flushed. After an earlier flush this has nothing left to encode
  // or commit.
  sync();
  if (m_open) deflateEnd(&m_zs);
}

void QLGzipOStreamBuf::initZStream() {
  setp(m_inBuf, m_inBuf + kBlock);
  m_zs = z_stream{};
  // 31 is the largest window (15) plus 16, which asks zlib for a gzip header and trailer.
  m_open = deflateInit2(&m_zs, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) == Z_OK;
  // The header names the system the data always said it came from (11), with no time stamp.
  m_header.os = 11;
  // zlib keeps this pointer and reads the header during a later deflate call, so it has to be a
  // member and not a local.
  if (m_open) deflateSetHeader(&m_zs, &m_header);
  m_zs.next_out = reinterpret_cast<Bytef*>(m_outBuf);
  m_zs.avail_out = kBlock;
}

// Compresses everything in the put area, but does not empty it: the caller must reset it, or the
// same bytes would be encoded twice. Output is written in whole blocks, with a shorter one at the
// end. Any failure frees the deflate state and closes the encoder.
int QLGzipOStreamBuf::encodeBuffer(int flush) {
  if (!m_open) return -1;
  m_zs.next_in = reinterpret_cast<Bytef*>(pbase());
  m_zs.avail_in = static_cast<uInt>(pptr() - pbase());
  for (;;) {
    const int rc = deflate(&m_zs, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&m_zs);
      m_open = false;
      return -1;
    }
    if (m_zs.avail_out == 0) {
      if (m_out) m_out->write(m_outBuf, kBlock);
      m_zs.next_out = reinterpret_cast<Bytef*>(m_outBuf);
      m_zs.avail_out = kBlock;
      // A full block may hide pending output, so deflate is asked again. If the data ended exactly
      // at the block's edge, the next call reports the end again and a write of zero bytes
      // follows.
      continue;
    }
    if (rc == Z_STREAM_END) {
      if (m_out) m_out->write(m_outBuf, static_cast<std::streamsize>(kBlock - m_zs.avail_out));
      deflateEnd(&m_zs);
      m_open = false;
      return 0;
    }
    // Without a flush the job is done once the input is used up; with Z_FINISH the loop goes on to
    // the end of the stream.
    if (flush == Z_NO_FLUSH && m_zs.avail_in == 0) return 0;
  }
}

QLGzipOStreamBuf::int_type QLGzipOStreamBuf::overflow(int_type c) {
  if (!m_open || encodeBuffer(Z_NO_FLUSH) != 0) return traits_type::eof();
  // The block is reset only after it has been encoded, and only then is there room for the new
  // character.
  setp(m_inBuf, m_inBuf + kBlock);
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// Finishes the gzip data and does not merely flush it, so a stream can be flushed once, after the
// last write. The file is committed only if the data is complete, otherwise it is abandoned. A
// repeated call sees the encoder closed and does not commit again.
int QLGzipOStreamBuf::sync() {
  const bool finishing = m_open;
  const bool complete = !m_open || encodeBuffer(Z_FINISH) == 0;
  // Completed: later output has nowhere to go and is refused rather than lost unseen.
  setp(nullptr, nullptr);
  if (m_out) m_out->flush();
  if (m_file && m_out && finishing) {
    if (complete && m_file->commit()) return 0;
    m_file->abandon();
    m_out = nullptr;
    return -1;
  }
  return 0;
}

// The base class is constructed before m_buf exists, so it starts without a buffer. Attaching one
// clears the error state, so failbit must be set afterwards.
QLGzipOStream::QLGzipOStream(const icu::UnicodeString& path) : std::ostream(nullptr), m_buf(path) {
  std::ostream::rdbuf(&m_buf);
  if (!m_buf.hasTarget()) setstate(std::ios_base::failbit);
}

QLGzipOStream::QLGzipOStream(std::ostream& out) : std::ostream(nullptr), m_buf(out) { std::ostream::rdbuf(&m_buf); }

// Reading

QLGzipStreamBuf::QLGzipStreamBuf(const icu::UnicodeString& path) { openFile(detail::toUtf8(path)); }

QLGzipStreamBuf::QLGzipStreamBuf(const char16_t* path) {
  if (path) openFile(detail::toUtf8(icu::UnicodeString(path)));
}

QLGzipStreamBuf::QLGzipStreamBuf(const char* path) {
  if (path) openFile(path);
}

void QLGzipStreamBuf::openFile(const std::string& path) {
  auto file = std::make_unique<QLIFileStream>(icu::UnicodeString::fromUTF8(path).getTerminatedBuffer(),
                                              std::ios_base::in | std::ios_base::binary);
  if (!file->is_open()) return;
  m_file = std::move(file);
  m_source = m_file.get();
  // Only files opened here may hold several members in a row. A caller's stream is read up to the
  // end of its first one.
  m_multiMember = true;
  startSource();
}

QLGzipStreamBuf::QLGzipStreamBuf(std::istream& source) : m_source(&source) {
  // Reading starts at the beginning of the source, wherever the caller had left it.
  if (!source.fail()) source.seekg(0);
  startSource();
}

void QLGzipStreamBuf::startSource() {
  m_buffer.reset(new char[kPutBack + kBlock]);
  setg(m_buffer.get(), m_buffer.get() + kPutBack, m_buffer.get() + kPutBack);
  if (checkHeader(*m_source)) {
    m_inBuf.reset(new unsigned char[kBlock]);
    m_zs = z_stream{};
    // checkHeader() has already consumed the gzip header, so inflate is set up for bare deflate
    // data.
    m_inflating = inflateInit2(&m_zs, -15) == Z_OK;
  }
}

QLGzipStreamBuf::~QLGzipStreamBuf() {
  if (m_inflating) inflateEnd(&m_zs);
}

// On true the source stands at the first deflate byte. On false after reading some bytes it is
// moved back, so that plain data is delivered from its first byte.
bool QLGzipStreamBuf::checkHeader(std::istream& in) {
  if (in.peek() == std::char_traits<char>::eof()) {
    // An empty source is no error: failbit is dropped, while the end of file stays set.
    in.clear(in.rdstate() & ~std::ios_base::failbit);
    return false;
  }
  unsigned char h[4] = {};
  in.read(reinterpret_cast<char*>(h), 2);
  if (in.gcount() < 2 || h[0] != 0x1F || h[1] != 0x8B) {
    const std::streamsize got = in.gcount();
    // A short read sets failbit, which would make the seek fail, so the state is cleared after the
    // count is taken.
    in.clear();
    in.seekg(-got, std::ios_base::cur);
    return false;
  }
  in.read(reinterpret_cast<char*>(h + 2), 2);
  // Method 8 is deflate, and the upper three flag bits are reserved. Anything else is treated as
  // plain data.
  if (in.gcount() < 2 || h[2] != 8 || (h[3] & 0xE0) != 0) {
    const std::streamsize got = 2 + in.gcount();
    in.clear();
    in.seekg(-got, std::ios_base::cur);
    return false;
  }
  // Skips the time stamp, the extra flags and the system byte, which complete the ten fixed bytes.
  in.ignore(6);
  const int flags = h[3];
  if (flags & 0x04) {
    const int lo = in.get(), hi = in.get();
    // The length of the extra field is stored low byte first: the bytes 2 and 1 mean 258.
    if (lo >= 0 && hi >= 0) in.ignore(lo | (hi << 8));
  }
  // The file name and the comment each end in a zero byte, which ignore() also consumes. They must
  // be skipped in this order, before the header checksum.
  for (int bit : {0x08, 0x10})
    if (flags & bit) in.ignore(std::numeric_limits<std::streamsize>::max(), '\0');
  if (flags & 0x02) in.ignore(2);
  return true;
}

// The trailer after the deflate data: its CRC-32 and length must match what was inflated.
bool QLGzipStreamBuf::checkTrailer() {
  unsigned char t[8];
  // The trailer may straddle the input block: with 3 bytes left there, the other 5 come from the
  // source.
  size_t have = std::min<size_t>(m_zs.avail_in, 8);
  std::memcpy(t, m_zs.next_in, have);
  m_zs.next_in += have;
  m_zs.avail_in -= static_cast<uInt>(have);
  if (have < 8) {
    m_source->read(reinterpret_cast<char*>(t + have), static_cast<std::streamsize>(8 - have));
    have += static_cast<size_t>(m_source->gcount());
  }
  if (have < 8) return false;
  const uint32_t crc = t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
  const uint32_t size = t[4] | t[5] << 8 | t[6] << 16 | static_cast<uint32_t>(t[7]) << 24;
  // The stored length is modulo 2^32, so the total is cut to 32 bits before comparing.
  return crc == m_crc && size == static_cast<uint32_t>(m_zs.total_out);
}

// After a member of a file: a further member continues the data; anything else ends it.
bool QLGzipStreamBuf::nextMember() {
  if (!m_multiMember) return false;
  m_source->clear();
  // Moves the source back over the bytes read ahead, so that checkHeader() sees the end of the
  // member. Clearing the state comes first, since reading the last block may have set failbit.
  m_source->seekg(-static_cast<std::streamoff>(m_zs.avail_in), std::ios_base::cur);
  if (m_source->fail() || !checkHeader(*m_source)) return false;
  inflateReset(&m_zs);
  // These bytes will be read again from the source; keeping them would decode them twice. The
  // checksum also starts afresh, as each member has its own.
  m_zs.avail_in = 0;
  m_crc = 0;
  m_ended = false;
  return true;
}

std::streamsize QLGzipStreamBuf::inflateInto(char* out, std::streamsize room) {
  m_zs.next_out = reinterpret_cast<Bytef*>(out);
  m_zs.avail_out = static_cast<uInt>(room);
  while (m_zs.avail_out > 0) {
    int flush = Z_NO_FLUSH;
    if (m_zs.avail_in == 0) {
      if (m_source->good()) {
        m_source->read(reinterpret_cast<char*>(m_inBuf.get()), kBlock);
        m_zs.next_in = m_inBuf.get();
        m_zs.avail_in = static_cast<uInt>(m_source->gcount());
      }
      // With no input left, Z_FINISH makes inflate report an error unless the data truly ends
      // here, so a cut file counts as damaged.
      if (m_zs.avail_in == 0) flush = Z_FINISH;
    }
    Bytef* const before = m_zs.next_out;
    const int rc = inflate(&m_zs, flush);
    // Must come before the trailer check, which compares against the bytes of this call too.
    m_crc = static_cast<uint32_t>(crc32(m_crc, before, static_cast<uInt>(m_zs.next_out - before)));
    if (rc == Z_STREAM_END) {
      m_ended = true;
      if (!checkTrailer()) {
        m_damaged = true;
        break;
      }
      if (!nextMember()) break;
      continue;
    }
    if (rc != Z_OK) {
      m_damaged = true;
      break;
    }
  }
  return reinterpret_cast<char*>(m_zs.next_out) - out;
}

QLGzipStreamBuf::int_type QLGzipStreamBuf::underflow() {
  if (!m_buffer) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (m_damaged) return reportDamage();
  if (m_ended || !m_source) return traits_type::eof();
  // Keeps the last characters read, at most kPutBack, in front of the new data so that unget works
  // across blocks. They are moved first because the refill overwrites their old place.
  const std::ptrdiff_t keep = std::min<std::ptrdiff_t>(gptr() - eback(), kPutBack);
  std::memmove(m_buffer.get(), gptr() - keep, static_cast<size_t>(keep));
  char* const start = m_buffer.get() + keep;
  std::streamsize n = 0;
  if (m_inflating) {
    n = inflateInto(start, kBlock);
  } else if (m_source->good()) {
    m_source->read(start, kBlock);
    n = m_source->gcount();
  }
  setg(m_buffer.get(), start, start + n);
  // Bytes decoded before the damage are handed out now. The next call, once they are read, reports
  // it.
  if (n > 0) return traits_type::to_int_type(*start);
  return m_damaged ? reportDamage() : traits_type::eof();
}

// Only once every byte decoded before the fault has been read: the stream turns bad.
QLGzipStreamBuf::int_type QLGzipStreamBuf::reportDamage() {
  // Without an owning stream there is no state to set, so the fault is thrown instead.
  if (!m_owner) throw std::ios_base::failure("damaged gzip data");
  m_owner->setstate(std::ios_base::badbit);
  return traits_type::eof();
}

QLGzipStream::QLGzipStream(const icu::UnicodeString& path) : std::istream(nullptr), m_buf(path) {
  std::istream::rdbuf(&m_buf);
  // The owner is the stream that reportDamage() marks as bad.
  m_buf.setOwner(this);
}

QLGzipStream::QLGzipStream(const char* path) : std::istream(nullptr), m_buf(path) {
  std::istream::rdbuf(&m_buf);
  m_buf.setOwner(this);
}

QLGzipStream::QLGzipStream(std::istream& source) : std::istream(nullptr), m_buf(source) {
  std::istream::rdbuf(&m_buf);
  m_buf.setOwner(this);
}

}  // namespace QelCommon
