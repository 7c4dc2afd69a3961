// A read-only window over a file's stream buffer: positions are kept here, so the
// many position queries and short seeks of a parser cost no system call (a file
// buffer asks the system for its position every time). Reading starts where the
// file's buffer stood.
#pragma once
#include <algorithm>
#include <cstring>
#include <streambuf>
#include <vector>

namespace fpbase {

class ReadWindow : public std::streambuf {
public:
  explicit ReadWindow(std::streambuf* source, size_t size = 64 * 1024) : source_(source), window_(size) {
    const pos_type at = source->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    base_ = at < 0 ? pos_type(0) : at;
    setg(window_.data(), window_.data(), window_.data());
  }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    return fill(position()) ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

  // A step back over the start of the window moves the window back.
  int_type pbackfail(int_type c) override {
    const pos_type at = position();
    if (at <= 0) return traits_type::eof();
    const std::streamoff back = std::min<std::streamoff>(at, static_cast<std::streamoff>(window_.size() / 2));
    if (!fill(at - back)) return traits_type::eof();
    setg(eback(), eback() + back - 1, egptr());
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
      if (n - done >= static_cast<std::streamsize>(window_.size())) {
        // Long reads (stream data) go straight to the caller.
        if (source_->pubseekpos(at, std::ios_base::in) != at) break;
        const std::streamsize got = source_->sgetn(out + done, n - done);
        if (got <= 0) break;
        done += got;
        base_ = at + static_cast<std::streamoff>(got);
        setg(window_.data(), window_.data(), window_.data());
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
      if (size_ < 0) size_ = source_->pubseekoff(0, std::ios_base::end, std::ios_base::in);
      if (size_ < 0) return pos_type(off_type(-1));
      target = static_cast<off_type>(size_) + off;
    }
    return seekpos(pos_type(target), which);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in) || pos < 0) return pos_type(off_type(-1));
    const off_type inWindow = static_cast<off_type>(pos - base_);
    if (inWindow >= 0 && inWindow <= egptr() - eback()) {
      setg(eback(), eback() + inWindow, egptr());
    } else {
      base_ = pos;
      setg(window_.data(), window_.data(), window_.data());
    }
    return pos;
  }

private:
  pos_type position() const { return base_ + static_cast<std::streamoff>(gptr() - eback()); }

  // The window from `at` on; false at the end of the file or on a read error.
  bool fill(pos_type at) {
    base_ = at;
    setg(window_.data(), window_.data(), window_.data());
    if (source_->pubseekpos(at, std::ios_base::in) != at) return false;
    const std::streamsize got = source_->sgetn(window_.data(), static_cast<std::streamsize>(window_.size()));
    if (got <= 0) return false;
    setg(window_.data(), window_.data(), window_.data() + got);
    return true;
  }

  std::streambuf* source_;
  std::vector<char> window_;
  pos_type base_ = 0;
  pos_type size_ = pos_type(off_type(-1));
};

}  // namespace fpbase
