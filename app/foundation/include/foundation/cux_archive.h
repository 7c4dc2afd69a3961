// The typed archive: every value is a tag byte that tells its size, then the
// payload, little-endian. Objects store numbered sub-records (16-bit numbers
// written with WriteShort) ended by the number 0xFFFF.
//
//   tag 1, 2, 4, 8   that many bytes (byte, short, int or float, two 32-bit words)
//   tag 254          32-bit byte count N, N bytes of an embedded file
//   tag 255          32-bit count N of UTF-16 code units, 2*N bytes of text
//   tag 240..253     32-bit byte count N, N bytes (skipped only)
//   other tags < 240 exactly as many bytes as the tag's value (skipped only)
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include <unicode/unistr.h>

#include "foundation/cux_error.h"

// Thrown by the archive: misuse of its direction, data that ends before a read
// is satisfied (including a count larger than what remains), or a failing
// stream. It is a CUXError whose code states a read (22003) or write (22004)
// failure with the archive's file name as detail.
class CUXArchiveException : public CUXError {
public:
  enum Cause {
    readOnly = 2,     // storing into an archive open for loading
    endOfFile = 3,    // the data ends before what a read needs
    writeOnly = 4,    // loading from an archive open for storing
    writeFailed = 8,  // the target stream or an embedded file's source failed
  };
  CUXArchiveException(Cause cause, const icu::UnicodeString& fileName);
  Cause GetCause() const { return m_cause; }

private:
  Cause m_cause;
};

class CUXArchive {
public:
  static constexpr uint16_t kEndMarker = 0xFFFF;
  static constexpr size_t kBufferSize = 4096;
  static constexpr size_t kFileBlockSize = 10240;

  // Loading from a stream, from its current position. When the stream can seek,
  // counts are checked against the bytes that remain before anything is read.
  explicit CUXArchive(std::istream& in, const icu::UnicodeString& fileName = icu::UnicodeString());
  // Loading from memory that outlives the archive.
  CUXArchive(const void* data, size_t size, const icu::UnicodeString& fileName = icu::UnicodeString());
  // Storing to a stream through a buffer of kBufferSize bytes.
  explicit CUXArchive(std::ostream& out, const icu::UnicodeString& fileName = icu::UnicodeString());
  CUXArchive(const CUXArchive&) = delete;
  CUXArchive& operator=(const CUXArchive&) = delete;
  // Flushes what is still buffered; a failure there is not reported (call Close).
  virtual ~CUXArchive();

  bool IsLoading() const { return m_loading; }
  bool IsStoring() const { return !m_loading; }
  const icu::UnicodeString& GetFileName() const { return m_fileName; }

  // Storing: hands the buffered bytes to the stream and flushes it.
  void Flush();
  void Close();

  CUXArchive& WriteByte(uint8_t value);
  CUXArchive& WriteShort(int16_t value);
  CUXArchive& WriteInt(int32_t value);
  CUXArchive& WriteFloat(float value);
  CUXArchive& WriteInt64(uint32_t first, uint32_t second);
  CUXArchive& WriteString(const icu::UnicodeString& text);
  // The bytes from the stream's current position to its end, as one embedded
  // file. The stream must be able to tell its length; at most 4 GiB - 1 bytes.
  CUXArchive& WriteFileData(std::istream& file);

  // Each read passes over the tag byte without looking at it and takes the
  // payload in the type that the caller asks for.
  CUXArchive& ReadByte(uint8_t& value);
  CUXArchive& ReadShort(int16_t& value);
  CUXArchive& ReadShort(uint16_t& value);
  CUXArchive& ReadInt(int32_t& value);
  CUXArchive& ReadInt(uint32_t& value);
  CUXArchive& ReadFloat(float& value);
  CUXArchive& ReadInt64(uint32_t& first, uint32_t& second);
  // The target is left unchanged when the read fails.
  CUXArchive& ReadString(icu::UnicodeString& text);
  // One embedded file, written at the stream's current position.
  CUXArchive& ReadFileData(std::ostream& file);
  // The same, after moving the stream's write position to its start.
  CUXArchive& ReadStreamData(std::ostream& stream);
  CUXArchive& SkipValue();

  // Bytes without a tag, for records that embed another archive form (the
  // rich text of a text box is an MFC archive inside its record).
  CUXArchive& WriteBytes(const void* data, size_t size);
  // Loading: copies up to max unread bytes into out without taking them;
  // returns how many there were.
  size_t PeekBytes(std::vector<uint8_t>& out, size_t max);
  // Loading: takes n bytes without looking at them.
  CUXArchive& SkipBytes(size_t n);
  // Loading: the bytes not yet read when the source's size is known (memory,
  // a stream that can seek), else UINT64_MAX. Readers check counts with it.
  uint64_t GetBytesLeft() const;

private:
  void checkLoading() const;
  void checkStoring() const;
  [[noreturn]] void fail(CUXArchiveException::Cause cause) const;

  // Loading.
  void take(void* dst, size_t n);
  uint8_t takeByte();
  uint32_t takeU32();
  bool sizeKnown() const;
  uint64_t remaining() const;
  void requireRemaining(uint64_t n) const;
  size_t fill();  // streams only: refills the buffer, returns the bytes now held
  void pass(uint64_t n);
  void copyOut(uint32_t n, std::ostream& out);

  // Storing.
  void put(const void* src, size_t n);
  void putByte(uint8_t b);
  void putU32(uint32_t v);
  void drain();

  bool m_loading;
  icu::UnicodeString m_fileName;
  std::istream* m_in = nullptr;
  std::ostream* m_out = nullptr;
  // Loading from memory reads straight from the caller's bytes; streams go
  // through m_buffer, of which [m_pos, m_end) is still unread.
  const uint8_t* m_data = nullptr;
  size_t m_pos = 0;
  size_t m_end = 0;
  std::vector<uint8_t> m_buffer;
  // Streams that can seek: bytes not yet pulled into the buffer.
  bool m_streamSizeKnown = false;
  uint64_t m_streamLeft = 0;
};
