// Gzip streams: compressing output to a file or a stream, decompressing input from either.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include <unicode/unistr.h>
#include <zlib.h>

namespace fpbase {
class AtomicFileStream;
}

namespace QelCommon {

class QLGzipOStreamBuf : public std::streambuf {
 public:
  explicit QLGzipOStreamBuf(const icu::UnicodeString& path);
  explicit QLGzipOStreamBuf(std::ostream& out);
  QLGzipOStreamBuf(const QLGzipOStreamBuf&) = delete;
  QLGzipOStreamBuf& operator=(const QLGzipOStreamBuf&) = delete;
  ~QLGzipOStreamBuf() override;

  // False when the file could not be made.
  bool hasTarget() const { return m_out != nullptr; }

 protected:
  int_type overflow(int_type c) override;
  // Completes the gzip data; what is written afterwards is refused. The file form then
  // replaces its path, or, when any of it was lost, leaves the older file (-1).
  int sync() override;

 private:
  void initZStream();
  gz_header m_header{};
  int encodeBuffer(int flush);

  static constexpr int kBlock = 4096;
  char m_inBuf[kBlock];
  char m_outBuf[kBlock];
  std::ostream* m_out = nullptr;
  // The file form: written beside the path, put in place when the data is complete.
  std::unique_ptr<fpbase::AtomicFileStream> m_file;
  z_stream m_zs{};
  bool m_open = false;
};

class QLGzipOStream : public std::ostream {
 public:
  explicit QLGzipOStream(const icu::UnicodeString& path);
  explicit QLGzipOStream(std::ostream& out);
  QLGzipOStream(const QLGzipOStream&) = delete;
  QLGzipOStream& operator=(const QLGzipOStream&) = delete;

 private:
  QLGzipOStreamBuf m_buf;
};

class QLGzipStreamBuf : public std::streambuf {
 public:
  explicit QLGzipStreamBuf(const icu::UnicodeString& path);
  explicit QLGzipStreamBuf(const char16_t* path);
  explicit QLGzipStreamBuf(const char* path);
  // Gzip data is inflated; anything else is read unchanged. The stream is read from its start.
  explicit QLGzipStreamBuf(std::istream& source);
  QLGzipStreamBuf(const QLGzipStreamBuf&) = delete;
  QLGzipStreamBuf& operator=(const QLGzipStreamBuf&) = delete;
  ~QLGzipStreamBuf() override;

  bool is_open() const { return m_buffer != nullptr; }
  // The stream whose state turns bad on damaged data; without one, the read throws instead.
  void setOwner(std::ios* owner) { m_owner = owner; }

 protected:
  int_type underflow() override;
  bool checkHeader(std::istream& in);

 private:
  void openFile(const std::string& path);
  void startSource();
  std::streamsize inflateInto(char* out, std::streamsize room);
  bool checkTrailer();
  bool nextMember();
  int_type reportDamage();

  static constexpr int kBlock = 4096;
  static constexpr int kPutBack = 10;
  std::unique_ptr<char[]> m_buffer;
  // The file forms read their file through the same code as a caller's stream, and go on to
  // further gzip members as gzip itself does.
  std::unique_ptr<std::istream> m_file;
  bool m_multiMember = false;
  std::istream* m_source = nullptr;
  z_stream m_zs{};
  std::unique_ptr<unsigned char[]> m_inBuf;
  bool m_inflating = false;
  uint32_t m_crc = 0;
  bool m_ended = false;
  bool m_damaged = false;
  std::ios* m_owner = nullptr;
};

class QLGzipStream : public std::istream {
 public:
  explicit QLGzipStream(const icu::UnicodeString& path);
  explicit QLGzipStream(const char* path);
  explicit QLGzipStream(std::istream& source);
  QLGzipStream(const QLGzipStream&) = delete;
  QLGzipStream& operator=(const QLGzipStream&) = delete;

  bool is_open() const { return m_buf.is_open(); }

 private:
  QLGzipStreamBuf m_buf;
};

}  // namespace QelCommon
