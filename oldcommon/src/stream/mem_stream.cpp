/*
 * Keeps content in equally sized memory blocks, filled by writes and from a queue of source
 * streams that are read only as far as needed. A position p counted from the first kept block lies
 * in block p / m_grow at offset p % m_grow, so blocks before the last must be full, and m_lastFill
 * tells how far the last one is filled. The get and put areas point straight into the blocks, and
 * their index is found again by comparing start addresses. Plain writes move only the put pointer,
 * so flushBuffer must run before the fill is relied on.
 */
#include <algorithm>
#include <cstring>

#include "oldcommon/qlmemstream.h"

namespace QelCommon {

QLMemStreamBuf::QLMemStreamBuf(std::istream* source, uint32_t growBytes, bool owns)
    : m_grow(growBytes ? growBytes : 8192) {
  if (source) {
    m_sources.push_back(source);
    m_owns.push_back(owns);
  }
}

// Copies the settings alone. Blocks and sources stay with the original; the copy constructor of
// QLMemStream writes the content over afterwards.
QLMemStreamBuf::QLMemStreamBuf(const QLMemStreamBuf& other)
    : std::streambuf(), m_grow(other.m_grow), m_keep(other.m_keep) {}

QLMemStreamBuf::~QLMemStreamBuf() {
  for (char* b : m_blocks) delete[] b;
  for (size_t i = 0; i < m_sources.size(); ++i)
    if (m_owns[i]) delete m_sources[i];
}

// The size is fixed once a block exists, because the position arithmetic divides by it.
void QLMemStreamBuf::setGrowBytes(uint32_t growBytes) {
  if (m_blocks.empty() && growBytes) m_grow = growBytes;
}

uint32_t QLMemStreamBuf::limit(uint32_t index) const {
  return index + 1 == m_blocks.size() ? m_lastFill : m_grow;
}

// With three blocks of 8192 bytes and 100 bytes in the last, this gives 2 * 8192 + 100 = 16484.
uint64_t QLMemStreamBuf::contentLength() const {
  return m_blocks.empty() ? 0 : static_cast<uint64_t>(m_blocks.size() - 1) * m_grow + m_lastFill;
}

// An owned source is deleted as soon as it is used up, so its pointer must not be used after this
// call.
void QLMemStreamBuf::retireFirstSource() {
  if (m_owns.front()) delete m_sources.front();
  m_sources.pop_front();
  m_owns.pop_front();
}

// Adds a last block and fills it from the queue, moving on to the next source when one ends, so
// the block stays short only if the queue runs empty. The former last block must be full by now.
// With keep false and at least two blocks, the oldest memory is reused, which lowers the index of
// the remaining blocks and shifts what position 0 means.
void QLMemStreamBuf::appendBuffer(bool keep) {
  char* block = nullptr;
  if (!keep && m_blocks.size() >= 2) {
    // Only the previous block and the new one stay: the oldest block's memory is reused.
    while (m_blocks.size() > 2) {
      // The put area has to let go of a block before it is freed or reused, or later writes would
      // land in foreign data.
      if (pbase() == m_blocks.front()) setp(nullptr, nullptr);
      delete[] m_blocks.front();
      m_blocks.erase(m_blocks.begin());
    }
    if (pbase() == m_blocks.front()) setp(nullptr, nullptr);
    block = m_blocks.front();
    m_blocks.erase(m_blocks.begin());
  } else {
    block = new char[m_grow];
  }
  m_blocks.push_back(block);
  m_current = static_cast<uint32_t>(m_blocks.size() - 1);
  m_lastFill = 0;
  while (!m_sources.empty() && m_lastFill < m_grow) {
    std::istream* source = m_sources.front();
    const std::streamsize want = m_grow - m_lastFill;
    source->read(block + m_lastFill, want);
    const std::streamsize got = std::max<std::streamsize>(source->gcount(), 0);
    m_lastFill += static_cast<uint32_t>(got);
    if (source->eof() || source->fail() || got < want) retireFirstSource();
  }
}

// Takes the larger value because the put pointer may have been moved back to overwrite: with a
// fill of 100 and the pointer at 20, the fill stays 100.
void QLMemStreamBuf::flushBuffer() {
  if (!m_blocks.empty() && pbase() && pbase() == m_blocks.back())
    m_lastFill = std::max(m_lastFill, static_cast<uint32_t>(pptr() - pbase()));
}

// Searches forwards from m_current and then backwards, since the areas mostly move to neighbouring
// blocks. A hit also becomes the new m_current; null or an address no longer in the list gives
// kNone.
uint32_t QLMemStreamBuf::getIndex(const char* blockStart) {
  if (!blockStart) return kNone;
  const uint32_t n = static_cast<uint32_t>(m_blocks.size());
  for (uint32_t i = m_current; i < n; ++i)
    if (m_blocks[i] == blockStart) return m_current = i;
  // The min guards against an m_current left beyond the end after blocks were dropped, and the
  // signed index lets the loop run down past 0.
  for (int64_t i = static_cast<int64_t>(std::min(m_current, n)) - 1; i >= 0; --i)
    if (m_blocks[static_cast<size_t>(i)] == blockStart) return m_current = static_cast<uint32_t>(i);
  return kNone;
}

QLMemStreamBuf::int_type QLMemStreamBuf::underflow() {
  flushBuffer();
  if (!eback()) {
    if (!m_blocks.empty()) {
      m_current = 0;
      setg(m_blocks[0], m_blocks[0], m_blocks[0] + limit(0));
    } else {
      appendBuffer(m_keep);
      char* b = m_blocks.back();
      setg(b, b, b + m_lastFill);
    }
  }
  if (gptr() >= egptr()) {
    uint32_t index = getIndex(eback());
    uint32_t offset = 0;
    if (index != kNone) {
      // The block may have grown since the get area was set: with its end at 40 and a fill of 100
      // now, reading goes on at offset 40 of the same block. Only when the old end has reached the
      // fill does it move to the next block.
      const uint32_t end = static_cast<uint32_t>(egptr() - eback());
      if (end >= limit(index)) ++index;
      else offset = end;
    }
    if (index == kNone || index >= m_blocks.size()) {
      if (m_sources.empty()) return traits_type::eof();
      appendBuffer(m_keep);
      char* b = m_blocks.back();
      setg(b, b, b + m_lastFill);
    } else {
      m_current = index;
      char* b = m_blocks[index];
      setg(b, b + offset, b + limit(index));
    }
  }
  // A freshly added block is empty if the sources had nothing more to give, which is the end of
  // the content.
  return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

QLMemStreamBuf::int_type QLMemStreamBuf::pbackfail(int_type c) {
  if (!eback() || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
  const uint32_t index = getIndex(eback());
  if (index == kNone) return traits_type::eof();
  if (gptr() > eback()) {
    gbump(-1);
    return c;
  }
  if (index == 0) return traits_type::eof();
  char* prev = m_blocks[index - 1];
  // The previous block is never the last one, so it is full and its final byte is at m_grow - 1.
  setg(prev, prev + m_grow - 1, prev + m_grow);
  m_current = index - 1;
  return c;
}

QLMemStreamBuf::int_type QLMemStreamBuf::overflow(int_type c) {
  const bool store = !traits_type::eq_int_type(c, traits_type::eof());
  if (pbase()) {
    if (store) {
      *pptr() = traits_type::to_char_type(c);  // the block's reserved last byte when full
      // The put area normally ends one byte before the block does, so that c still fits here: in a
      // block of 8192 bytes, the 8192nd arrives through overflow. As setp returns the pointer to
      // the start, pbump moves it behind the new byte, and flushBuffer then sees a full block.
      setp(pbase(), pptr() + 1);
      pbump(static_cast<int>(epptr() - pbase()));
    }
    flushBuffer();
    const uint32_t index = getIndex(pbase());
    // After a seek back, or when sources were read ahead, the next block already exists and is
    // overwritten in place.
    if (index != kNone && index + 1 < m_blocks.size()) m_current = index + 1;
    else appendBuffer(true);
    char* b = m_blocks[m_current];
    setp(b, b + m_grow - 1);
  } else {
    // Without a put area, writing begins at byte 0, over anything the sources have put there.
    if (m_blocks.empty()) appendBuffer(true);
    m_current = 0;
    char* b = m_blocks[0];
    setp(b, b + m_grow - 1);
    if (store) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
  }
  return traits_type::not_eof(c);
}

// Loads the rest of the queue into memory, which whatever depends on the total length has to do
// first.
void QLMemStreamBuf::readAllSources() {
  flushBuffer();
  if (m_sources.empty()) return;
  if (m_blocks.empty()) appendBuffer(true);
  // The last block is full whenever sources remain; further data goes in new blocks.
  while (!m_sources.empty()) {
    if (m_lastFill < m_grow) {
      std::istream* source = m_sources.front();
      const std::streamsize want = m_grow - m_lastFill;
      source->read(m_blocks.back() + m_lastFill, want);
      const std::streamsize got = std::max<std::streamsize>(source->gcount(), 0);
      m_lastFill += static_cast<uint32_t>(got);
      if (source->eof() || source->fail() || got < want) retireFirstSource();
      continue;
    }
    appendBuffer(true);
  }
}

QLMemStreamBuf::pos_type QLMemStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  flushBuffer();
  int64_t position;
  if (dir == std::ios_base::beg) {
    position = off;
  } else if (dir == std::ios_base::cur) {
    int64_t base = 0;
    // A relative seek counts from the read position only if which is exactly in. For out, or for
    // both together, it counts from the write position, and with both the two areas end up at the
    // same place. An area not yet set counts as position 0.
    if (which == std::ios_base::in) {
      const uint32_t index = getIndex(eback());
      if (index != kNone) base = static_cast<int64_t>(index) * m_grow + (gptr() - eback());
    } else {
      const uint32_t index = getIndex(pbase());
      if (index != kNone) base = static_cast<int64_t>(index) * m_grow + (pptr() - pbase());
    }
    position = base + off;
  } else if (dir == std::ios_base::end) {
    readAllSources();
    position = static_cast<int64_t>(contentLength()) + off;
  } else {
    return pos_type(off_type(-1));
  }
  if (position < 0) return pos_type(off_type(-1));
  return seekpos(pos_type(position), which);
}

QLMemStreamBuf::pos_type QLMemStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  flushBuffer();
  const int64_t position = static_cast<int64_t>(pos);
  if (position < 0) return pos_type(off_type(-1));
  uint64_t total = contentLength();
  if (m_blocks.empty()) {
    appendBuffer(true);
    total = m_lastFill;
  }
  // A position equal to the total also loads the sources, since the byte to be read there may
  // still be in them.
  while (static_cast<uint64_t>(position) >= total && !m_sources.empty()) {
    readAllSources();
    total = contentLength();
  }
  // Standing right at the end is allowed; going beyond it is refused and leaves both areas as they
  // were.
  if (static_cast<uint64_t>(position) > total) return pos_type(off_type(-1));
  const uint32_t index = static_cast<uint32_t>(static_cast<uint64_t>(position) / m_grow);
  const uint32_t offset = static_cast<uint32_t>(static_cast<uint64_t>(position) % m_grow);
  // Happens when the position is the end and the last block is full: at 8192 in blocks of 8192 the
  // index is 1 and the offset 0, so an empty block is added for the areas to point at.
  if (index >= m_blocks.size()) appendBuffer(true);
  m_current = index;
  char* b = m_blocks[index];
  if (which & std::ios_base::in) {
    const uint32_t lim = limit(index);
    setg(b, b + std::min(offset, lim), b + lim);
  }
  if (which & std::ios_base::out) {
    // The block's last byte stays reserved for overflow. An offset of m_grow - 1 puts the pointer
    // at the area's end, so the next write goes there.
    setp(b, b + m_grow - 1);
    pbump(static_cast<int>(offset));
  }
  return pos;
}

uint64_t QLMemStreamBuf::readPosition() {
  const uint32_t index = getIndex(eback());
  return index == kNone ? 0 : static_cast<uint64_t>(index) * m_grow + static_cast<uint64_t>(gptr() - eback());
}

// Reads ahead only until the position is covered and leaves the get area alone. Returns -1 past
// the end, which no byte can be mistaken for, as bytes come back as 0 to 255.
int QLMemStreamBuf::byteAt(uint64_t position) {
  while (position >= contentLength() && !m_sources.empty()) {
    if (m_blocks.empty() || m_lastFill == m_grow) {
      appendBuffer(true);
    } else {
      readAllSources();
    }
  }
  if (position >= contentLength()) return -1;
  return static_cast<unsigned char>(m_blocks[static_cast<size_t>(position / m_grow)][position % m_grow]);
}

// On a match the read position moves to the pattern's first byte; otherwise it stays where it was.
// Length 0 means a terminated string, so a pattern that contains a NUL needs its length given.
bool QLMemStreamBuf::searchSeek(const char* pattern, uint32_t length) {
  if (!pattern) return false;
  if (length == 0) length = static_cast<uint32_t>(std::strlen(pattern));
  if (length == 0) return false;
  // Seeking by zero keeps the position but brings the fill up to date, and it creates a get area
  // at position 0 if there is none.
  seekoff(0, std::ios_base::cur, std::ios_base::in);
  if (getIndex(eback()) == kNone) return false;
  const uint64_t start = readPosition();
  for (uint64_t p = start;; ++p) {
    const int first = byteAt(p);
    if (first < 0) return false;
    if (first != static_cast<unsigned char>(pattern[0])) continue;
    uint32_t i = 1;
    for (; i < length; ++i) {
      const int b = byteAt(p + i);
      // The content ended inside a candidate, so a later start, with even fewer bytes left, can't
      // match either.
      if (b < 0) return false;
      if (b != static_cast<unsigned char>(pattern[i])) break;
    }
    if (i == length) {
      seekpos(pos_type(static_cast<off_type>(p)), std::ios_base::in);
      return true;
    }
  }
}

// Moves behind the pattern only if it stands right at the read position. The -1 for the end
// differs from any pattern byte, so content that is too short counts as a mismatch.
bool QLMemStreamBuf::skipSeek(const char* pattern, uint32_t length) {
  if (!pattern) return false;
  if (length == 0) length = static_cast<uint32_t>(std::strlen(pattern));
  if (length == 0) return false;
  seekoff(0, std::ios_base::cur, std::ios_base::in);
  if (getIndex(eback()) == kNone) return false;
  const uint64_t start = readPosition();
  for (uint32_t i = 0; i < length; ++i)
    if (byteAt(start + i) != static_cast<unsigned char>(pattern[i])) return false;
  seekpos(pos_type(static_cast<off_type>(start + length)), std::ios_base::in);
  return true;
}

// Skips the rest of the line and then the whole run of CR and LF bytes, blank lines included: from
// the start of "ab", CR, LF, LF, "cd", reading goes on at "c".
void QLMemStreamBuf::seekEOL() {
  seekoff(0, std::ios_base::cur, std::ios_base::in);
  if (getIndex(eback()) == kNone) return;
  uint64_t p = readPosition();
  int b;
  while ((b = byteAt(p)) >= 0 && b != 13 && b != 10) ++p;
  while ((b = byteAt(p)) == 13 || b == 10) ++p;
  seekpos(pos_type(static_cast<off_type>(p)), std::ios_base::in);
}

void QLMemStreamBuf::setSource(std::istream* source, bool owns) {
  if (!source) return;
  flushBuffer();
  m_sources.push_back(source);
  m_owns.push_back(owns);
  // A short last block is topped up at once, because blocks behind it require it to be full. The
  // queue was empty if the block was short, so the front source is the one just added.
  if (!m_blocks.empty() && m_lastFill < m_grow) {
    std::istream* first = m_sources.front();
    const std::streamsize want = m_grow - m_lastFill;
    first->read(m_blocks.back() + m_lastFill, want);
    const std::streamsize got = std::max<std::streamsize>(first->gcount(), 0);
    m_lastFill += static_cast<uint32_t>(got);
    if (first->eof() || first->fail() || got < want) retireFirstSource();
    // The get area still ends at the old fill; setting it anew takes in the added bytes.
    seekoff(0, std::ios_base::cur, std::ios_base::in);
  }
}

uint32_t QLMemStreamBuf::length() {
  readAllSources();
  return static_cast<uint32_t>(contentLength());
}

// One block is kept for reuse, with both areas rewound to its start.
void QLMemStreamBuf::remove() {
  while (m_blocks.size() > 1) {
    delete[] m_blocks.back();
    m_blocks.pop_back();
  }
  while (!m_sources.empty()) retireFirstSource();
  m_current = 0;
  m_lastFill = 0;
  // Both areas must be cleared before seekpos, whose flushBuffer would otherwise raise the fill to
  // the old write position again.
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  if (!m_blocks.empty()) seekpos(0, std::ios_base::in | std::ios_base::out);
}

void QLMemStreamBuf::appendToString(std::string& out) {
  readAllSources();
  for (uint32_t i = 0; i < m_blocks.size(); ++i) out.append(m_blocks[i], limit(i));
}

// Reads straight into the blocks, at most the rest of one block in each pass. In blocks of 8 bytes
// with 5 used, a count of 10 is read as 3 and then 7. The seek by zero at the top moves on to the
// next block after a full one.
uint32_t QLMemStreamBuf::copyStream(std::istream& in, uint32_t count) {
  uint32_t copied = 0;
  while (in.good() && copied < count) {
    seekoff(0, std::ios_base::cur, std::ios_base::out);
    const uint32_t used = static_cast<uint32_t>(pptr() - pbase());
    const uint32_t room = std::min(m_grow - used, count - copied);
    in.read(pptr(), room);
    const std::streamsize got = std::max<std::streamsize>(in.gcount(), 0);
    // The put area may take the block's reserved byte too.
    setp(pbase(), pbase() + std::max<uint32_t>(used + static_cast<uint32_t>(got), m_grow - 1));
    pbump(static_cast<int>(used + got));
    copied += static_cast<uint32_t>(got);
    flushBuffer();
  }
  // A full block has no reserved byte left, so the put area moves on before ordinary writes
  // resume.
  if (pbase() && static_cast<uint32_t>(pptr() - pbase()) == m_grow) seekoff(0, std::ios_base::cur, std::ios_base::out);
  return copied;
}

// Frees the blocks before the one being read, so positions saved earlier no longer hold: with
// blocks of 8192, a reader at 20000 is at 3616 afterwards.
void QLMemStreamBuf::abandonBuffer() {
  const uint32_t index = getIndex(eback());
  if (index == kNone || index == 0) return;
  for (uint32_t i = 0; i < index; ++i) {
    if (pbase() == m_blocks[i]) setp(nullptr, nullptr);
    delete[] m_blocks[i];
  }
  m_blocks.erase(m_blocks.begin(), m_blocks.begin() + index);
  m_current = 0;
}

// Hands out the unread rest of a block without copying and moves behind it; 0 means the end. The
// pointer leads into the block itself and holds only until that block is freed or reused.
uint32_t QLMemStreamBuf::getBuffer(const char*& p) {
  seekoff(0, std::ios_base::cur, std::ios_base::in);
  p = gptr();
  const uint32_t n = static_cast<uint32_t>(egptr() - gptr());
  seekoff(n, std::ios_base::cur, std::ios_base::in);
  return n;
}

void QLMemStreamBuf::trim(uint32_t newLength) {
  if (newLength >= length()) return;
  const bool hadPut = pbase() != nullptr;
  const uint64_t readAt = std::min<uint64_t>(readPosition(), newLength);
  uint64_t writeAt = 0;
  if (hadPut) {
    const uint32_t index = getIndex(pbase());
    if (index != kNone) writeAt = std::min<uint64_t>(static_cast<uint64_t>(index) * m_grow + (pptr() - pbase()), newLength);
  }
  // Cleared first, as the areas may point into blocks about to be freed, and a stale put pointer
  // could raise the new fill.
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  // Rounds up: 10000 bytes in blocks of 8192 keep two blocks with 1808 bytes in the last. For
  // exactly 8192 one block stays, and its remainder of 0 is turned into a full fill below.
  const size_t keep = (static_cast<size_t>(newLength) + m_grow - 1) / m_grow;
  while (m_blocks.size() > keep) {
    delete[] m_blocks.back();
    m_blocks.pop_back();
  }
  m_current = 0;
  m_lastFill = newLength % m_grow;
  if (m_lastFill == 0 && newLength != 0) m_lastFill = m_grow;
  if (newLength == 0) return;
  seekpos(pos_type(static_cast<off_type>(readAt)), std::ios_base::in);
  if (hadPut) seekpos(pos_type(static_cast<off_type>(writeAt)), std::ios_base::out);
}

// Adds the content up as big-endian 32-bit words, wrapping on overflow. The word is carried across
// block borders, since m_grow need not be a multiple of 4.
uint32_t QLMemStreamBuf::calcOTFTableChecksum() {
  readAllSources();
  uint32_t sum = 0, word = 0;
  uint64_t n = 0;
  for (uint32_t i = 0; i < m_blocks.size(); ++i) {
    const uint32_t lim = limit(i);
    for (uint32_t j = 0; j < lim; ++j, ++n) {
      word = word << 8 | static_cast<unsigned char>(m_blocks[i][j]);
      if (n % 4 == 3) {
        sum += word;
        word = 0;
      }
    }
  }
  // A last partial word is padded with zero bytes on the right: 01 02 counts as 0x01020000.
  if (n % 4) sum += word << (8 * (4 - n % 4));
  return sum;
}

QLMemStream::QLMemStream(std::istream* source, uint32_t growBytes, bool owns)
    : std::iostream(nullptr), m_buf(source, growBytes, owns) {
  // The base is built before m_buf exists, so it gets its buffer here, which also clears the
  // badbit set by the null one.
  std::iostream::rdbuf(&m_buf);
}

QLMemStream::QLMemStream(const QLMemStream& other)
    : std::ios(nullptr), std::iostream(nullptr), m_buf(other.m_buf) {
  std::iostream::rdbuf(&m_buf);
  QLMemStreamBuf& source = other.m_buf;
  // Asking for the length loads all of the original's sources, which can't be read a second time
  // for the copy.
  if (source.length() == 0) return;
  const bool good = !other.fail();
  const auto readAt = good ? source.pubseekoff(0, std::ios_base::cur, std::ios_base::in) : std::streampos(-1);
  const auto writeAt = good ? source.pubseekoff(0, std::ios_base::cur, std::ios_base::out) : std::streampos(-1);
  source.pubseekpos(0, std::ios_base::in);
  std::string all;
  source.appendToString(all);
  write(all.data(), static_cast<std::streamsize>(all.size()));
  if (this->good() && readAt != std::streampos(-1)) seekg(readAt);
  if (this->good() && writeAt != std::streampos(-1)) seekp(writeAt);
  if (good && readAt != std::streampos(-1)) source.pubseekpos(readAt, std::ios_base::in);
}

void QLMemStream::remove() {
  m_buf.remove();
  if (fail()) clear();
}

QLMemStream& QLMemStream::append(const std::string& s) {
  write(s.data(), static_cast<std::streamsize>(s.size()));
  return *this;
}

QLMemStream& QLMemStream::writeStr(const char* s) {
  if (s) write(s, static_cast<std::streamsize>(std::strlen(s)));
  return *this;
}

QLMemStream& QLMemStream::begin() {
  // seekg does nothing useful while failbit is set, so the state is cleared first.
  if (fail()) clear();
  seekg(0);
  return *this;
}

}  // namespace QelCommon
