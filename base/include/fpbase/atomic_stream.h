// An output stream over an AtomicFile: what is written goes to the temporary file beside the
// path, and only commit() puts it in place. Dropped without commit, the path keeps what it had.
#pragma once
#include <ostream>
#include <streambuf>
#include <string>

#include "fpbase/atomic_file.h"

namespace fpbase {

class AtomicFileBuf : public std::streambuf {
public:
  explicit AtomicFileBuf(std::string path) : file_(std::move(path)) { setp(buffer_, buffer_ + sizeof buffer_); }
  bool open() { return file_.open(); }
  // Writes what is buffered and renames the file into place.
  bool commit() { return sync() == 0 && file_.commit(); }
  void abandon() { file_.abandon(); }
  const AtomicFile& file() const { return file_; }

protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    if (failed_ || (n && !file_.write(pbase(), n))) {
      failed_ = true;  // a write lost: nothing after it may be committed
      return -1;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

private:
  AtomicFile file_;
  bool failed_ = false;
  char buffer_[65536];
};

class AtomicFileStream : public std::ostream {
public:
  explicit AtomicFileStream(std::string path) : std::ostream(nullptr), buf_(std::move(path)) { rdbuf(&buf_); }
  bool open() { return buf_.open(); }
  // False, with badbit set, when anything written was lost or the file could not be put in place.
  bool commit() {
    if (!good() || !buf_.commit()) {
      setstate(std::ios_base::badbit);
      buf_.abandon();
      return false;
    }
    return true;
  }
  void abandon() { buf_.abandon(); }
  int error() const { return buf_.file().error(); }

private:
  AtomicFileBuf buf_;
};

}  // namespace fpbase
