// The bytes being decoded, pulled one at a time from a memory stream. Reads stop at the end of
// the current window (the segment's data); what lies beyond is not handed out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <streambuf>

class JBIG2Input {
public:
  void open(std::streambuf* buf, uint64_t size) {
    buf_ = buf;
    size_ = size;
    end_ = size;
    pos_ = 0;
    overrun_ = false;
    buf_->pubseekpos(0, std::ios_base::in);
  }

  uint64_t pos() const { return pos_; }
  uint64_t size() const { return size_; }
  uint64_t end() const { return end_; }
  uint64_t remaining() const { return end_ - pos_; }
  void setEnd(uint64_t e) { end_ = e < size_ ? e : size_; }

  // The next byte of the window, or -1 at its end.
  int get() {
    if (pos_ >= end_) return -1;
    ++pos_;
    return buf_->sbumpc();
  }
  bool seek(uint64_t p) {
    if (p > size_) return false;
    if (p != pos_) {
      if (buf_->pubseekpos(static_cast<std::streamoff>(p), std::ios_base::in) == std::streampos(-1)) return false;
      pos_ = p;
    }
    return true;
  }
  // Up to n bytes of the window; the number copied.
  size_t read(uint8_t* dst, size_t n) {
    if (n > remaining()) n = static_cast<size_t>(remaining());
    const std::streamsize got = buf_->sgetn(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
    pos_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
  }

  // Fixed fields of a segment; a field cut off by the window's end marks the segment overrun.
  bool u8(uint32_t& v) {
    const int c = get();
    if (c < 0) return fail();
    v = static_cast<uint32_t>(c);
    return true;
  }
  bool u16(uint32_t& v) {
    uint32_t a, b;
    if (!u8(a) || !u8(b)) return false;
    v = a << 8 | b;
    return true;
  }
  bool u32(uint32_t& v) {
    uint32_t a, b;
    if (!u16(a) || !u16(b)) return false;
    v = a << 16 | b;
    return true;
  }
  bool s8(int32_t& v) {
    uint32_t u;
    if (!u8(u)) return false;
    v = static_cast<int8_t>(u);
    return true;
  }
  bool s32(int32_t& v) {
    uint32_t u;
    if (!u32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }

  bool overrun() const { return overrun_; }
  void markOverrun() { overrun_ = true; }
  void clearOverrun() { overrun_ = false; }

private:
  bool fail() {
    overrun_ = true;
    return false;
  }
  std::streambuf* buf_ = nullptr;
  uint64_t size_ = 0, end_ = 0, pos_ = 0;
  bool overrun_ = false;
};
