// File streams over the C library's FILE, opened by UTF-16 path.
#pragma once

#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>

#include <unicode/unistr.h>

namespace QelCommon {

class QLFileStreamBuf : public std::streambuf {
 public:
  // Attaches a file without owning it; the buffer never closes it.
  explicit QLFileStreamBuf(FILE* file = nullptr) : m_file(file) {}
  QLFileStreamBuf(const QLFileStreamBuf&) = delete;
  QLFileStreamBuf& operator=(const QLFileStreamBuf&) = delete;
  ~QLFileStreamBuf() override;

  bool is_open() const { return m_file != nullptr; }
  // Null when a file is attached already or the file cannot be opened.
  QLFileStreamBuf* open(const char16_t* path, int mode);
  QLFileStreamBuf* open(const char16_t* path, short mode) { return open(path, static_cast<int>(mode)); }
  // Closes the attached file, owned or borrowed; null without a file or when the close fails.
  QLFileStreamBuf* close();

  // The C library's mode text of the open-mode bits ("" for neither in nor out).
  static const char* modeText(int mode);

 protected:
  int_type overflow(int_type c) override;
  int_type pbackfail(int_type c) override;
  int_type underflow() override;
  int_type uflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  // What is left to read of a regular file (0 for anything else or at its end).
  std::streamsize showmanyc() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override;
  std::streambuf* setbuf(char* s, std::streamsize n) override;
  int sync() override;

 private:
  FILE* m_file;
  bool m_owned = false;
  int_type m_last = traits_type::eof();  // the last character uflow read, for unget
};

class QLIFileStream : public std::istream {
 public:
  QLIFileStream() : std::istream(&m_buf) {}
  QLIFileStream(const char16_t* path, int mode = std::ios_base::in) : std::istream(&m_buf) { open(path, mode); }
  QLIFileStream(const QLIFileStream&) = delete;
  QLIFileStream& operator=(const QLIFileStream&) = delete;

  QLFileStreamBuf* rdbuf() const { return const_cast<QLFileStreamBuf*>(&m_buf); }
  bool is_open() const { return m_buf.is_open(); }
  void open(const char16_t* path, int mode = std::ios_base::in);
  void open(const char16_t* path, short mode) { open(path, static_cast<int>(mode)); }
  void close();

 private:
  QLFileStreamBuf m_buf;
};

class QELFileStream : public std::ostream {
 public:
  QELFileStream() : std::ostream(&m_buf) {}
  QELFileStream(const char16_t* path, int mode = std::ios_base::out) : std::ostream(&m_buf) { open(path, mode); }
  QELFileStream(const QELFileStream&) = delete;
  QELFileStream& operator=(const QELFileStream&) = delete;

  QLFileStreamBuf* rdbuf() const { return const_cast<QLFileStreamBuf*>(&m_buf); }
  bool is_open() const { return m_buf.is_open(); }
  void open(const char16_t* path, int mode = std::ios_base::out);
  void open(const char16_t* path, short mode) { open(path, static_cast<int>(mode)); }
  void close();

 private:
  QLFileStreamBuf m_buf;
};

}  // namespace QelCommon
