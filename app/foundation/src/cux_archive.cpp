/*
 * Turns numbers, texts and embedded files into tagged little-endian bytes and back, in the one
 * direction the constructor fixes. Storing gathers bytes in put, and drain hands them to the
 * stream when the buffer is full or on Flush. Loading runs through take and pass, which move m_pos
 * towards m_end and call fill for more when the source is a stream; memory is read in place. m_end
 * therefore means the filled part of the buffer when storing and the end of the readable bytes
 * when loading. Any failure leaves through fail as a CUXArchiveException, and Close or Flush must
 * be called to learn of a failed final write.
 */
#include "foundation/cux_archive.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

namespace {

constexpr uint8_t kTagByte = 1;
constexpr uint8_t kTagShort = 2;
constexpr uint8_t kTagInt = 4;
constexpr uint8_t kTagInt64 = 8;
constexpr uint8_t kTagFile = 254;
constexpr uint8_t kTagString = 255;
// From this tag on, a 32-bit count follows the tag; below it the tag itself is the payload's size.
// SkipValue relies on this split.
constexpr uint8_t kFirstCountedTag = 240;

// Message resources of a failed read and a failed write.
constexpr int32_t kReadErrorCode = 22003;
constexpr int32_t kWriteErrorCode = 22004;

// Code units converted per step when a string goes through the archive.
constexpr size_t kTextChunk = 2048;

// Lowest byte first whatever the machine's own order: 0x1234 with n = 2 gives 34 12. n may be at
// most 4, since a shift by 32 or more is undefined for a 32-bit value.
void storeLE(uint8_t* p, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Goes from the last byte down, so the first byte ends up lowest: 34 12 gives 0x1234. Fewer than 4
// bytes leave the upper bits zero.
uint32_t loadLE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// The cause picks the message, not the archive's direction: a loading archive whose output stream
// fails in copyOut reports the write code.
CUXArchiveException::CUXArchiveException(Cause cause, const icu::UnicodeString& fileName)
    : CUXError(cause == readOnly || cause == writeFailed ? kWriteErrorCode : kReadErrorCode, fileName),
      m_cause(cause) {}

CUXArchive::CUXArchive(std::istream& in, const icu::UnicodeString& fileName)
    : m_loading(true), m_fileName(fileName), m_in(&in), m_buffer(kBufferSize) {
  // From here on m_data must follow m_buffer; whoever reallocates the buffer has to set it again,
  // as PeekBytes does.
  m_data = m_buffer.data();
  // Learn how much follows, so that counts can be checked before they are used.
  std::ios::iostate state = in.rdstate();
  std::streampos cur = in.tellg();
  if (cur != std::streampos(-1)) {
    in.seekg(0, std::ios::end);
    std::streampos end = in.tellg();
    in.seekg(cur);
    // Without a usable end the size stays unknown, and a count that is too large shows only when
    // the stream runs dry.
    if (in && end != std::streampos(-1) && end >= cur) {
      m_streamSizeKnown = true;
      m_streamLeft = static_cast<uint64_t>(end - cur);
    }
  }
  // Probing a stream that cannot seek may set its fail bit, which would make the later reads fail;
  // the state from before the probe is put back.
  in.clear(state);
}

CUXArchive::CUXArchive(const void* data, size_t size, const icu::UnicodeString& fileName)
    : m_loading(true), m_fileName(fileName), m_data(static_cast<const uint8_t*>(data)), m_end(size) {
  // A null pointer counts as empty input whatever size says, so the first read ends in endOfFile
  // instead of touching it.
  if (!m_data) m_end = 0;
}

CUXArchive::CUXArchive(std::ostream& out, const icu::UnicodeString& fileName)
    : m_loading(false), m_fileName(fileName), m_out(&out), m_buffer(kBufferSize) {}

CUXArchive::~CUXArchive() {
  // m_out is set only when storing, so a loading archive has nothing to flush.
  if (!m_out) return;
  try {
    Flush();
  } catch (const CUXError&) {
    // A destructor cannot report; callers that must know call Close.
  }
}

void CUXArchive::Flush() {
  if (!m_out) return;
  drain();
  m_out->flush();
  if (!*m_out) fail(CUXArchiveException::writeFailed);
}

void CUXArchive::Close() { Flush(); }

void CUXArchive::fail(CUXArchiveException::Cause cause) const { throw CUXArchiveException(cause, m_fileName); }

void CUXArchive::checkLoading() const {
  if (!m_loading) fail(CUXArchiveException::writeOnly);
}

void CUXArchive::checkStoring() const {
  if (m_loading) fail(CUXArchiveException::readOnly);
}

// ---------------------------------------------------------------------------
// Storing

void CUXArchive::drain() {
  if (m_end == 0) return;
  m_out->write(reinterpret_cast<const char*>(m_buffer.data()), static_cast<std::streamsize>(m_end));
  // Emptied before the check, so that after a failed write the destructor's Flush does not send
  // the same bytes again.
  m_end = 0;
  if (!*m_out) fail(CUXArchiveException::writeFailed);
}

void CUXArchive::put(const void* src, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    // A full buffer is drained only when another byte arrives; exactly 4096 bytes stay buffered
    // until then or until Flush.
    if (m_end == kBufferSize) drain();
    size_t k = std::min(n, kBufferSize - m_end);
    std::memcpy(m_buffer.data() + m_end, p, k);
    m_end += k;
    p += k;
    n -= k;
  }
}

void CUXArchive::putByte(uint8_t b) { put(&b, 1); }

void CUXArchive::putU32(uint32_t v) {
  uint8_t b[4];
  storeLE(b, v, 4);
  put(b, 4);
}

CUXArchive& CUXArchive::WriteByte(uint8_t value) {
  checkStoring();
  uint8_t b[2] = {kTagByte, value};
  put(b, 2);
  return *this;
}

CUXArchive& CUXArchive::WriteShort(int16_t value) {
  checkStoring();
  uint8_t b[3] = {kTagShort};
  storeLE(b + 1, static_cast<uint16_t>(value), 2);
  put(b, 3);
  return *this;
}

CUXArchive& CUXArchive::WriteInt(int32_t value) {
  checkStoring();
  putByte(kTagInt);
  putU32(static_cast<uint32_t>(value));
  return *this;
}

CUXArchive& CUXArchive::WriteFloat(float value) {
  checkStoring();
  static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
  // The bit pattern is stored under the same tag as an int: 1.0f is 0x3F800000 and becomes 04 00
  // 00 80 3F. Nothing in the bytes tells the two apart, so the reader must know which to ask for.
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putByte(kTagInt);
  putU32(bits);
  return *this;
}

CUXArchive& CUXArchive::WriteInt64(uint32_t first, uint32_t second) {
  checkStoring();
  putByte(kTagInt64);
  putU32(first);
  putU32(second);
  return *this;
}

CUXArchive& CUXArchive::WriteString(const icu::UnicodeString& text) {
  checkStoring();
  const int32_t length = text.length();
  putByte(kTagString);
  putU32(static_cast<uint32_t>(length));
  const char16_t* units = text.getBuffer();
  uint8_t bytes[kTextChunk * 2];
  for (int32_t done = 0; done < length;) {
    size_t k = std::min<size_t>(kTextChunk, static_cast<size_t>(length - done));
    for (size_t i = 0; i < k; ++i) storeLE(bytes + 2 * i, units[done + i], 2);
    put(bytes, 2 * k);
    done += static_cast<int32_t>(k);
  }
  return *this;
}

CUXArchive& CUXArchive::WriteFileData(std::istream& file) {
  checkStoring();
  // The count goes before the bytes, so the length must be known and fit.
  std::streampos cur = file.tellg();
  if (cur == std::streampos(-1)) fail(CUXArchiveException::writeFailed);
  file.seekg(0, std::ios::end);
  std::streampos end = file.tellg();
  file.seekg(cur);
  // Every refusal up to the length check comes before the tag is put, so a source that cannot be
  // measured leaves no partial record in the archive.
  if (!file || end == std::streampos(-1) || end < cur) fail(CUXArchiveException::writeFailed);
  const uint64_t length = static_cast<uint64_t>(end - cur);
  if (length > std::numeric_limits<uint32_t>::max()) fail(CUXArchiveException::writeFailed);

  putByte(kTagFile);
  putU32(static_cast<uint32_t>(length));
  std::vector<char> block(kFileBlockSize);
  // Exactly the announced bytes: a source that shrinks meanwhile would leave a
  // record whose count lies.
  for (uint64_t left = length; left > 0;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kFileBlockSize));
    file.read(block.data(), static_cast<std::streamsize>(want));
    size_t got = static_cast<size_t>(file.gcount());
    put(block.data(), got);
    if (got < want) fail(CUXArchiveException::writeFailed);
    left -= got;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Loading

bool CUXArchive::sizeKnown() const { return m_in == nullptr || m_streamSizeKnown; }

// For a stream this adds what is buffered to what is still outside. With an unknown size it covers
// the buffer only, which is why callers ask sizeKnown first.
uint64_t CUXArchive::remaining() const { return (m_end - m_pos) + (m_in ? m_streamLeft : 0); }

uint64_t CUXArchive::GetBytesLeft() const { return sizeKnown() ? remaining() : UINT64_MAX; }

void CUXArchive::requireRemaining(uint64_t n) const {
  if (sizeKnown() && n > remaining()) fail(CUXArchiveException::endOfFile);
}

// Discards whatever the buffer held, so it is called only when m_pos has reached m_end. With 5000
// bytes known to follow, successive calls give 4096, 904 and 0.
size_t CUXArchive::fill() {
  if (!m_in) return 0;
  size_t want = kBufferSize;
  if (m_streamSizeKnown) want = static_cast<size_t>(std::min<uint64_t>(want, m_streamLeft));
  m_pos = 0;
  m_end = 0;
  if (want == 0) return 0;
  m_in->read(reinterpret_cast<char*>(m_buffer.data()), static_cast<std::streamsize>(want));
  m_end = static_cast<size_t>(m_in->gcount());
  if (m_streamSizeKnown) {
    // A stream that ends sooner than it said has nothing more to give.
    m_streamLeft = m_end < want ? 0 : m_streamLeft - m_end;
  }
  return m_end;
}

void CUXArchive::take(void* dst, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(dst);
  // Memory is checked as a whole before copying, so a short read takes nothing. A stream may
  // already have given up part of its bytes when the end shows.
  if (!m_in && n > m_end - m_pos) fail(CUXArchiveException::endOfFile);
  while (n > 0) {
    if (m_pos == m_end && fill() == 0) fail(CUXArchiveException::endOfFile);
    size_t k = std::min(n, m_end - m_pos);
    std::memcpy(p, m_data + m_pos, k);
    m_pos += k;
    p += k;
    n -= k;
  }
}

uint8_t CUXArchive::takeByte() {
  uint8_t b;
  take(&b, 1);
  return b;
}

uint32_t CUXArchive::takeU32() {
  uint8_t b[4];
  take(b, 4);
  return loadLE(b, 4);
}

void CUXArchive::pass(uint64_t n) {
  requireRemaining(n);
  while (n > 0) {
    if (m_pos == m_end && fill() == 0) fail(CUXArchiveException::endOfFile);
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, m_end - m_pos));
    m_pos += k;
    n -= k;
  }
}

void CUXArchive::copyOut(uint32_t n, std::ostream& out) {
  requireRemaining(n);
  std::vector<uint8_t> block(std::min<size_t>(n, kFileBlockSize));
  for (uint32_t left = n; left > 0;) {
    size_t k = std::min<size_t>(left, kFileBlockSize);
    // Only bytes that were read reach the target.
    take(block.data(), k);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(k));
    if (!out) fail(CUXArchiveException::writeFailed);
    left -= static_cast<uint32_t>(k);
  }
}

CUXArchive& CUXArchive::ReadByte(uint8_t& value) {
  checkLoading();
  uint8_t b[2];
  // Tag and payload are taken together and value is set afterwards, so a failed read leaves the
  // caller's variable as it was.
  take(b, 2);
  value = b[1];
  return *this;
}

CUXArchive& CUXArchive::ReadShort(int16_t& value) {
  uint16_t u;
  ReadShort(u);
  value = static_cast<int16_t>(u);
  return *this;
}

CUXArchive& CUXArchive::ReadShort(uint16_t& value) {
  checkLoading();
  uint8_t b[3];
  take(b, 3);
  value = static_cast<uint16_t>(loadLE(b + 1, 2));
  return *this;
}

CUXArchive& CUXArchive::ReadInt(int32_t& value) {
  uint32_t u;
  ReadInt(u);
  value = static_cast<int32_t>(u);
  return *this;
}

CUXArchive& CUXArchive::ReadInt(uint32_t& value) {
  checkLoading();
  uint8_t b[5];
  take(b, 5);
  value = loadLE(b + 1, 4);
  return *this;
}

CUXArchive& CUXArchive::ReadFloat(float& value) {
  uint32_t bits;
  ReadInt(bits);
  std::memcpy(&value, &bits, 4);
  return *this;
}

CUXArchive& CUXArchive::ReadInt64(uint32_t& first, uint32_t& second) {
  checkLoading();
  uint8_t b[9];
  take(b, 9);
  first = loadLE(b + 1, 4);
  second = loadLE(b + 5, 4);
  return *this;
}

CUXArchive& CUXArchive::ReadString(icu::UnicodeString& text) {
  checkLoading();
  takeByte();
  const uint32_t count = takeU32();
  // A UnicodeString's length is a signed 32-bit number, so a larger count could never be held.
  if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) fail(CUXArchiveException::endOfFile);
  // Doubled in 64 bits, since the byte count of a long text can exceed 32. If the size is unknown,
  // result still grows only as chunks really arrive.
  requireRemaining(2 * static_cast<uint64_t>(count));
  icu::UnicodeString result;
  uint8_t bytes[kTextChunk * 2];
  char16_t units[kTextChunk];
  for (uint32_t left = count; left > 0;) {
    size_t k = std::min<size_t>(left, kTextChunk);
    take(bytes, 2 * k);
    for (size_t i = 0; i < k; ++i) units[i] = static_cast<char16_t>(loadLE(bytes + 2 * i, 2));
    result.append(units, 0, static_cast<int32_t>(k));
    left -= static_cast<uint32_t>(k);
  }
  text = std::move(result);
  return *this;
}

CUXArchive& CUXArchive::ReadFileData(std::ostream& file) {
  checkLoading();
  takeByte();
  copyOut(takeU32(), file);
  return *this;
}

CUXArchive& CUXArchive::ReadStreamData(std::ostream& stream) {
  checkLoading();
  // Comes after checkLoading, so an archive open for storing does not move the caller's stream.
  stream.seekp(0);
  if (!stream) fail(CUXArchiveException::writeFailed);
  return ReadFileData(stream);
}

CUXArchive& CUXArchive::SkipValue() {
  checkLoading();
  const uint8_t tag = takeByte();
  // Tag 3 passes over 3 bytes; tag 255 with count 5 passes over 10, as its count is in code units;
  // tag 254 with count 5 passes over 5.
  uint64_t n = tag;
  if (tag >= kFirstCountedTag) {
    n = takeU32();
    if (tag == kTagString) n *= 2;
  }
  pass(n);
  return *this;
}

CUXArchive& CUXArchive::WriteBytes(const void* data, size_t size) {
  checkStoring();
  if (size > 0) put(data, size);
  return *this;
}

// Reaching the end is no error here: the result is just shorter than max. With 10 bytes held, max
// 100 and 50 left in the stream, it pulls 50 and returns 60. m_pos still points at the first of
// them, so later reads get the same bytes.
size_t CUXArchive::PeekBytes(std::vector<uint8_t>& out, size_t max) {
  checkLoading();
  if (m_in && m_end - m_pos < max) {
    // Keep the unread bytes at the front and pull more behind them.
    const size_t held = m_end - m_pos;
    if (m_pos > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_pos, held);
    m_pos = 0;
    m_end = held;
    size_t want = max - held;
    if (m_streamSizeKnown) want = static_cast<size_t>(std::min<uint64_t>(want, m_streamLeft));
    if (want > 0) {
      // The buffer may grow past kBufferSize and keeps that size; fill still asks for at most
      // kBufferSize at a time.
      if (m_buffer.size() < held + want) m_buffer.resize(held + want);
      m_data = m_buffer.data();
      m_in->read(reinterpret_cast<char*>(m_buffer.data() + held), static_cast<std::streamsize>(want));
      const size_t got = static_cast<size_t>(m_in->gcount());
      m_end = held + got;
      if (m_streamSizeKnown) m_streamLeft = got < want ? 0 : m_streamLeft - got;
    }
  }
  const size_t n = std::min(max, m_end - m_pos);
  out.assign(m_data + m_pos, m_data + m_pos + n);
  return n;
}

CUXArchive& CUXArchive::SkipBytes(size_t n) {
  checkLoading();
  pass(n);
  return *this;
}
