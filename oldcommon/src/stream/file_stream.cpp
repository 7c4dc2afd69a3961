/*
 * Puts C++ streams on top of a C FILE. The buffer class keeps no characters in get or put areas of
 * its own, so reads and writes pass through its virtual methods to the C library, which does the
 * buffering and holds the single file position. The one thing remembered here is m_last, the
 * character read last, which lets unget work. The two stream classes at the end add their
 * direction to the mode and turn a failed open or close into failbit.
 */
#include <sys/stat.h>

#include <string>

#include "oldcommon/qlfilestream.h"

namespace QelCommon {

namespace {

// UTF-16 paths reach the file system as UTF-8.
std::string utf8Path(const char16_t* path) {
  std::string out;
  if (path) icu::UnicodeString(path).toUTF8String(out);
  return out;
}

}  // namespace

// Translates the flags into fopen's text, and the order of the tests matters. Output with
// truncation is "w" even if append is also set; input with output but no truncation is "a+", which
// creates a missing file and writes at its end. Neither direction gives an empty text, which
// open() refuses.
const char* QLFileStreamBuf::modeText(int mode) {
  const bool in = mode & std::ios_base::in, out = mode & std::ios_base::out;
  const bool trunc = mode & std::ios_base::trunc, binary = mode & std::ios_base::binary;
  const bool append = mode & (std::ios_base::ate | std::ios_base::app);
  if (in && !out) return binary ? "rb" : "r";
  if (!in && out) {
    if (!trunc && append) return binary ? "ab" : "a";
    return binary ? "wb" : "w";
  }
  if (in && out) {
    if (trunc) return binary ? "w+b" : "w+";
    return binary ? "a+b" : "a+";
  }
  return "";
}

QLFileStreamBuf::~QLFileStreamBuf() {
  // A FILE is closed here only if this object opened it.
  if (m_owned && m_file) std::fclose(m_file);
}

QLFileStreamBuf* QLFileStreamBuf::open(const char16_t* path, int mode) {
  // A buffer that is already open refuses and keeps its current file.
  if (m_file) return nullptr;
  const char* text = modeText(mode);
  if (!*text || !path) return nullptr;
  FILE* f = std::fopen(utf8Path(path).c_str(), text);
  if (!f) return nullptr;
  // A folder opens for reading here, but holds no bytes: it is refused as the original platform does.
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  m_file = f;
  m_owned = true;
  // Empty areas force each access through the virtual methods. Characters held here would put this
  // object out of step with the position of the FILE.
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return this;
}

QLFileStreamBuf* QLFileStreamBuf::close() {
  if (!m_file) return nullptr;
  if (std::fclose(m_file) != 0) {
    m_file = nullptr;  // the C library has released the FILE either way
    m_owned = false;
    return nullptr;
  }
  m_file = nullptr;
  m_owned = false;
  return this;
}

QLFileStreamBuf::int_type QLFileStreamBuf::overflow(int_type c) {
  // Nothing to write is a success, so the answer must differ from end of file.
  if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
  if (!m_file) return traits_type::eof();
  return std::fputc(c, m_file) == EOF ? traits_type::eof() : c;
}

QLFileStreamBuf::int_type QLFileStreamBuf::pbackfail(int_type c) {
  if (!m_file) return traits_type::eof();
  // An end-of-file argument asks for the last character read to come back, as unget does.
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    if (traits_type::eq_int_type(m_last, traits_type::eof())) return traits_type::eof();
    c = m_last;
  }
  // Forgotten once given back, so a second unget without a read in between fails.
  m_last = traits_type::eof();
  return std::ungetc(c, m_file) == EOF ? traits_type::eof() : c;
}

QLFileStreamBuf::int_type QLFileStreamBuf::underflow() {
  const int_type before = m_last;
  const int_type c = uflow();
  // Looking ahead is a real read followed by a push back. The read overwrites m_last, which is why
  // it is saved: after reading "a" and peeking at "b", unget must still return "a".
  if (!traits_type::eq_int_type(c, traits_type::eof())) std::ungetc(c, m_file);
  m_last = before;  // a look ahead consumes nothing
  return c;
}

QLFileStreamBuf::int_type QLFileStreamBuf::uflow() {
  if (!m_file) return traits_type::eof();
  const int c = std::fgetc(m_file);
  // Going through char and to_int_type keeps the byte 0xFF as 255, distinct from end of file.
  m_last = c == EOF ? traits_type::eof() : traits_type::to_int_type(static_cast<char>(c));
  return m_last;
}

std::streamsize QLFileStreamBuf::xsgetn(char* s, std::streamsize n) {
  const std::streamsize got =
      m_file && n > 0 ? static_cast<std::streamsize>(std::fread(s, 1, static_cast<size_t>(n), m_file)) : 0;
  // A block read moves past many characters at once, and unget needs the last of them.
  if (got > 0) m_last = traits_type::to_int_type(s[got - 1]);
  return got;
}

// Reports how much can be read without waiting: a file of 100 bytes at position 40 gives 60. Pipes
// and devices have no useful size and give 0, meaning unknown.
std::streamsize QLFileStreamBuf::showmanyc() {
  struct stat st;
  if (!m_file || fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = ::ftello(m_file);
  return at < 0 || at >= st.st_size ? 0 : static_cast<std::streamsize>(st.st_size - at);
}

std::streamsize QLFileStreamBuf::xsputn(const char* s, std::streamsize n) {
  return m_file && n > 0 ? static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), m_file)) : 0;
}

QLFileStreamBuf::pos_type QLFileStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
  const int origin = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  if (!m_file || ::fseeko(m_file, off, origin) != 0) return pos_type(off_type(-1));
  // After a real move the character before the new position is unknown, so unget must not bring
  // the old one back. Asking for the position (offset 0 from the current one) keeps it.
  if (off != 0 || dir != std::ios_base::cur) m_last = traits_type::eof();  // telling moves nothing
  const off_t at = ::ftello(m_file);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(at);
}

QLFileStreamBuf::pos_type QLFileStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streambuf* QLFileStreamBuf::setbuf(char* s, std::streamsize n) {
  // The C library uses the caller's memory directly, so it must stay valid until the file is
  // closed.
  if (!m_file || std::setvbuf(m_file, s, _IOFBF, static_cast<size_t>(n)) != 0) return nullptr;
  return this;
}

int QLFileStreamBuf::sync() { return m_file && std::fflush(m_file) != 0 ? -1 : 0; }

void QLIFileStream::open(const char16_t* path, int mode) {
  // The input flag is always added, so a mode without it still opens for reading.
  if (!m_buf.open(path, mode | std::ios_base::in)) setstate(std::ios_base::failbit);
}

void QLIFileStream::close() {
  if (!m_buf.close()) setstate(std::ios_base::failbit);
}

void QELFileStream::open(const char16_t* path, int mode) {
  if (!m_buf.open(path, mode | std::ios_base::out)) setstate(std::ios_base::failbit);
}

void QELFileStream::close() {
  if (!m_buf.close()) setstate(std::ios_base::failbit);
}

}  // namespace QelCommon
