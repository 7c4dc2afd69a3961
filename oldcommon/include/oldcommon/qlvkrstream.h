// Code-converting streams: text in a named code set read as UTF-16 code units (two bytes each,
// low byte first), and UTF-16 code units written out in a named code set, optionally cut at a
// byte limit.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

#include <unicode/unistr.h>

namespace charconv {
struct OldcharconvRecord;
}

namespace QelCommon {

using icu::UnicodeString;

class QLVKRStreamBuf : public std::streambuf {
 public:
  // A null name: the code set is detected from the source.
  QLVKRStreamBuf(std::istream* source, const char* codeSet);
  QLVKRStreamBuf(const QLVKRStreamBuf&) = delete;
  QLVKRStreamBuf& operator=(const QLVKRStreamBuf&) = delete;
  ~QLVKRStreamBuf() override;
  bool is_open() const { return m_destination != nullptr; }
  // Byte sequences the code set cannot read (a lead byte without its trail byte, say) are each
  // delivered as U+FFFD; true, once for each of them converted so far.
  bool takeSubstitution() {
    if (m_unreported == 0) return false;
    --m_unreported;
    return true;
  }

 protected:
  int_type underflow() override;

 private:
  bool init(const char* codeSet, bool given);
  bool convert();
  void term();

  std::unique_ptr<charconv::OldcharconvRecord> m_record;
  std::unique_ptr<uint8_t[]> m_source;
  std::unique_ptr<uint8_t[]> m_destination;
  std::istream* m_in;
  uint64_t m_unreported = 0;
};

class QLVKRStream : public std::istream {
 public:
  QLVKRStream(std::istream* source, const char* codeSet);
  QLVKRStream(const QLVKRStream&) = delete;
  QLVKRStream& operator=(const QLVKRStream&) = delete;
  bool is_open() const { return m_buf.is_open(); }
  bool takeSubstitution() { return m_buf.takeSubstitution(); }

  // Looks at up to 2048 bytes from the stream's position and leaves the stream at its start.
  static bool detectEncoding(std::istream* in, UnicodeString& name, bool& flag);
  static bool detectEncoding(const char* location, UnicodeString& name, bool& flag);
  static void setVKRTablePath(const UnicodeString& folder);

 private:
  QLVKRStreamBuf m_buf;
};

class QLVKROStreamBuf : public std::streambuf {
 public:
  enum LF_CONVERT { LF_NONE = 0, LF_CRLF = 1, LF_CR = 2, LF_LF = 3 };

  QLVKROStreamBuf(std::ostream* out, const char* codeSet, bool firstFlag, LF_CONVERT lf, bool secondFlag);
  QLVKROStreamBuf(const QLVKROStreamBuf&) = delete;
  QLVKROStreamBuf& operator=(const QLVKROStreamBuf&) = delete;
  ~QLVKROStreamBuf() override;

  bool is_open() const { return m_destination != nullptr; }
  void setLimit(uint32_t limit) { m_limit = limit; }
  bool isLimitOver();
  std::ostream* getOutputStream();
  void writeRawBuffer(const char* bytes, uint32_t count);
  void writeRawStream(std::istream& in);
  uint32_t getOutputLength() const { return m_outputLength; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool init(const char* codeSet, bool firstFlag, LF_CONVERT lf, bool secondFlag);
  void term();
  // Converts up to n code units; the units consumed, the bytes made in the destination.
  uint32_t convertUnits(const char16_t* units, uint32_t n, uint32_t capacity, uint32_t& produced);
  void emit(uint32_t produced);

  std::unique_ptr<charconv::OldcharconvRecord> m_record;
  std::unique_ptr<char[]> m_source;
  std::unique_ptr<uint8_t[]> m_destination;
  std::ostream* m_out;
  uint32_t m_outputLength = 0;
  uint32_t m_limit = 0;
};

class QLVKROStream : public std::ostream {
 public:
  QLVKROStream(std::ostream* out, const char* codeSet, bool firstFlag, QLVKROStreamBuf::LF_CONVERT lf,
               bool secondFlag);
  QLVKROStream(const QLVKROStream&) = delete;
  QLVKROStream& operator=(const QLVKROStream&) = delete;

  bool is_open() const { return m_buf.is_open(); }
  QLVKROStream& writeString(const UnicodeString& text);
  void setLimit(uint32_t limit) { m_buf.setLimit(limit); }
  bool isLimitOver() { return m_buf.isLimitOver(); }
  std::ostream* getOutputStream() { return m_buf.getOutputStream(); }
  uint32_t getOutputLength() const { return m_buf.getOutputLength(); }
  QLVKROStream& writeRawBuffer(const char* bytes, uint32_t count) {
    m_buf.writeRawBuffer(bytes, count);
    return *this;
  }
  QLVKROStream& writeRawStream(std::istream& in) {
    m_buf.writeRawStream(in);
    return *this;
  }

 private:
  QLVKROStreamBuf m_buf;
};

}  // namespace QelCommon
