// An input stream over one HTTP GET (internal to the library).
#pragma once

#include <istream>
#include <memory>
#include <streambuf>

#include <unicode/unistr.h>

namespace QelCommon {

// Reading works only after a successful request. After a failure getErrorMessage holds the reason
// and a read reports the end.
class QLHttpStreamBuf : public std::streambuf {
 public:
  explicit QLHttpStreamBuf(const icu::UnicodeString& uri);
  QLHttpStreamBuf(const QLHttpStreamBuf&) = delete;
  QLHttpStreamBuf& operator=(const QLHttpStreamBuf&) = delete;
  ~QLHttpStreamBuf() override;

  bool is_open() const { return m_buffer != nullptr; }
  const icu::UnicodeString& getContentType() const { return m_contentType; }
  const icu::UnicodeString& getErrorMessage() const { return m_errorMessage; }

 protected:
  int_type underflow() override;

 private:
  static constexpr uint32_t kPutBack = 16;
  std::unique_ptr<char[]> m_buffer;
  icu::UnicodeString m_contentType;
  icu::UnicodeString m_errorMessage;
  // Both handles are owned and closed in the destructor; null means that step was not reached or
  // failed.
  void* m_internet = nullptr;
  void* m_request = nullptr;
  uint32_t m_bufferSize = 0;
};

class QLHttpStream : public std::istream {
 public:
  // The base is constructed before m_buf, so it starts with a null buffer; setting the real one
  // also clears the bad state this causes. A failed request leaves the stream good until the first
  // read, so test is_open.
  explicit QLHttpStream(const icu::UnicodeString& uri) : std::istream(nullptr), m_buf(uri) {
    std::istream::rdbuf(&m_buf);
  }
  bool is_open() const { return m_buf.is_open(); }
  const icu::UnicodeString& getContentType() const { return m_buf.getContentType(); }
  const icu::UnicodeString& getErrorMessage() const { return m_buf.getErrorMessage(); }

 private:
  QLHttpStreamBuf m_buf;
};

}  // namespace QelCommon
