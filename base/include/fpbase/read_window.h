// A read-only window over a file's stream buffer: positions are kept here, so the
// many position queries and short seeks of a parser cost no system call (a file
// buffer asks the system for its position every time), and an open file's bytes
// are read at their offsets (pread), without a seek. Reading starts where the
// file's buffer stood.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <vector>

namespace fpbase {

namespace detail {

// The descriptor of an open file buffer; -1 for another buffer or library.
inline int DescriptorOf(std::streambuf* source) {
#if defined(__GLIBCXX__)
  struct Peek : std::filebuf {
    static int Of(std::filebuf* f) { return (f->*(&Peek::_M_file)).fd(); }
  };
  auto* file = dynamic_cast<std::filebuf*>(source);
  return file && file->is_open() ? Peek::Of(file) : -1;
#else
  (void)source;
  return -1;
#endif
}

}  // namespace detail

class ReadWindow : public std::streambuf {
public:
  explicit ReadWindow(std::streambuf* source, size_t size = 64 * 1024) : source_(source), window_(size) {
    const pos_type at = source->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    base_ = at < 0 ? pos_type(0) : at;
    setg(window_.data(), window_.data(), window_.data());
    // A regular file is read at its offsets; the buffer's own position is not moved then.
    struct stat st {};
    const int fd = at < 0 ? -1 : detail::DescriptorOf(source);
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fd_ = fd;
  }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const pos_type at = position();
    if (!(reuse(at) && gptr() < egptr()) && !fill(at)) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

  // A step back over the start of the window moves the window back.
  int_type pbackfail(int_type c) override {
    const pos_type at = position();
    if (at <= 0) return traits_type::eof();
    if (!reuse(at - std::streamoff(1)) || gptr() == egptr()) {
      const std::streamoff back = std::min<std::streamoff>(at, static_cast<std::streamoff>(window_.size() / 2));
      if (!fill(at - back)) return traits_type::eof();
      setg(eback(), eback() + back - 1, egptr());
    }
    if (!traits_type::eq_int_type(c, traits_type::eof()) && traits_type::to_char_type(c) != *gptr())
      return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize xsgetn(char* out, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      const std::streamsize have = egptr() - gptr();
      if (have > 0) {
        const std::streamsize k = std::min(have, n - done);
        std::memcpy(out + done, gptr(), static_cast<size_t>(k));
        gbump(static_cast<int>(k));
        done += k;
        continue;
      }
      const pos_type at = position();
      if (reuse(at) && gptr() < egptr()) continue;
      if (n - done >= static_cast<std::streamsize>(window_.size())) {
        // Long reads (stream data) go straight to the caller; the window stays as it was.
        const std::streamsize got = readAt(at, out + done, n - done);
        if (got <= 0) break;
        done += got;
        detach(at + static_cast<std::streamoff>(got));
        continue;
      }
      if (!fill(at)) break;
    }
    return done;
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type target = off;
    if (dir == std::ios_base::cur) {
      target = static_cast<off_type>(position()) + off;
    } else if (dir == std::ios_base::end) {
      if (size_ < 0) {
        struct stat st {};
        if (fd_ >= 0) size_ = ::fstat(fd_, &st) == 0 ? pos_type(st.st_size) : pos_type(off_type(-1));
        else size_ = source_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
      }
      if (size_ < 0) return pos_type(off_type(-1));
      target = static_cast<off_type>(size_) + off;
    }
    return seekpos(pos_type(target), which);
  }

  // A seek away from the window keeps its bytes: a parser that looks at the end of the file, or
  // at a long stream, and comes back reads them again without a read.
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in) || pos < 0) return pos_type(off_type(-1));
    if (!reuse(pos)) detach(pos);
    return pos;
  }

private:
  pos_type position() const { return base_ + static_cast<std::streamoff>(gptr() - eback()); }

  // Reads from `at` on out of the kept window when it holds `at` (its end included); false
  // otherwise, the position unchanged.
  bool reuse(pos_type at) {
    const off_type in = static_cast<off_type>(at - windowStart_);
    if (in < 0 || in > static_cast<off_type>(windowLength_)) return false;
    base_ = windowStart_;
    setg(window_.data(), window_.data() + in, window_.data() + windowLength_);
    return true;
  }

  // The read position at `at`, outside the kept window.
  void detach(pos_type at) {
    base_ = at;
    setg(window_.data(), window_.data(), window_.data());
  }

  // The window from `at` on; false at the end of the file or on a read error.
  bool fill(pos_type at) {
    windowLength_ = 0;
    detach(at);
    const std::streamsize got = readAt(at, window_.data(), static_cast<std::streamsize>(window_.size()));
    if (got <= 0) return false;
    windowStart_ = at;
    windowLength_ = static_cast<size_t>(got);
    setg(window_.data(), window_.data(), window_.data() + got);
    return true;
  }

  // Up to n bytes from `at` on: what the file holds there, short only at its end; -1 on an error.
  std::streamsize readAt(pos_type at, char* out, std::streamsize n) {
    if (fd_ < 0) {
      if (source_->pubseekpos(at, std::ios_base::in) != at) return -1;
      return source_->sgetn(out, n);
    }
    std::streamsize done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(n - done), static_cast<off_t>(at) + done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return done > 0 ? done : -1;
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  std::streambuf* source_;
  int fd_ = -1;  // the open file read at its offsets; -1: through source_
  std::vector<char> window_;
  pos_type windowStart_ = 0;  // the file's bytes the window holds: windowLength_ from here
  size_t windowLength_ = 0;
  pos_type base_ = 0;  // the position of eback()
  pos_type size_ = pos_type(off_type(-1));
};

}  // namespace fpbase
