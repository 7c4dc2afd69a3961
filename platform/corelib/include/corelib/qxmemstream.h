// The common library's memory stream: a standard input-output stream over a
// growable block of bytes, optionally filled from source streams.
//
// Sources are read lazily, one block at a time, as reading, seeking or
// measuring needs their bytes; a source is read to its end before the next
// one. The read and write positions are independent; both start at 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iostream>
#include <memory>
#include <new>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace QXCommonNS {

class QXMemStreamBuf : public std::streambuf {
public:
  // blockSize 0 means 8192. An owned source is deleted once it is exhausted,
  // by remove(), or at destruction.
  explicit QXMemStreamBuf(std::istream* source = nullptr, size_t blockSize = 8192,
                          bool ownsSource = false, bool keepMemory = true);
  QXMemStreamBuf(const QXMemStreamBuf&) = delete;
  QXMemStreamBuf& operator=(const QXMemStreamBuf&) = delete;
  ~QXMemStreamBuf() override;

  // Queues a further source (null does nothing).
  void setSource(std::istream* source, bool owns);
  // With keep memory off, reading from sources keeps only the block before
  // the read position and later bytes; positions then count from the first
  // byte kept.
  void setKeepMemory(bool keep) { keep_ = keep; }
  size_t getBlockSize() const { return block_; }

  // Reads every source to its end and gives the content length.
  size_t length();
  // Drops the content and every source; both positions return to 0.
  void remove();
  // Appends the whole content (whatever the read position) to out.
  void appendToString(std::string& out);

  // Moves the read position to the first occurrence of the pattern at or
  // after it; false (position unchanged) when there is none. A length of 0
  // means the pattern's NUL-terminated length; an empty pattern gives false.
  bool searchSeek(const char* pattern, size_t length = 0);
  // When the bytes at the read position equal the pattern, moves past them.
  bool skipSeek(const char* pattern, size_t length = 0);
  // Skips to the start of the next line: past every byte other than CR and
  // LF, then past every CR and LF.
  void seekEOL();
  // Copies up to count bytes from in to the write position; returns the
  // number copied.
  size_t copyStream(std::istream& in, size_t count);
  // Frees the blocks before the block of the read position; positions then
  // count from the first byte kept.
  void abandonBuffer();
  // Lends the rest of the read position's block: p receives its address, the
  // result is its length (0 at the end), and the read position moves past it.
  size_t getBuffer(const char*& p);
  // The OpenType table checksum of the whole content: the sum modulo 2^32 of
  // its big-endian 32-bit words, the last one padded with zero bytes.
  uint32_t calcOTFTableChecksum();

protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  std::streamsize showmanyc() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  struct Source {
    std::istream* stream;
    bool owned;
  };

  size_t readPos() const { return eback() ? static_cast<size_t>(gptr() - eback()) : 0; }
  size_t writePos() const { return pbase() ? static_cast<size_t>(pptr() - pbase()) : 0; }
  void record();
  void setAreas(size_t readPos, size_t writePos);
  void reserve(size_t room);
  size_t pullBlock();
  void pullUntil(size_t end);
  void pullAll();
  void dropFront(size_t bytes);
  void retireFront();

  // Grown without zeroing: only bytes below len_ are content, and each is written before it
  // counts (a seek past the end writes its zeros).
  template <class T>
  struct GrowUninitialised : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
      using other = GrowUninitialised<U>;
    };
    GrowUninitialised() = default;
    template <class U>
    GrowUninitialised(const GrowUninitialised<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };
  std::vector<char, GrowUninitialised<char>> data_;
  size_t len_ = 0;
  size_t block_;
  bool keep_;
  std::deque<Source> sources_;
};

namespace detail {
struct QXMemStreamBufHolder {
  QXMemStreamBufHolder(std::istream* source, size_t blockSize, bool owns, bool keep)
      : buf_(source, blockSize, owns, keep) {}
  mutable QXMemStreamBuf buf_;
};
}  // namespace detail

class QXMemStream : private detail::QXMemStreamBufHolder, public std::iostream {
public:
  explicit QXMemStream(std::istream* source = nullptr, size_t blockSize = 8192,
                       bool ownsSource = false, bool keepMemory = true);
  QXMemStream(const QXMemStream&) = delete;
  QXMemStream& operator=(const QXMemStream&) = delete;
  ~QXMemStream() override;

  QXMemStreamBuf* rdbuf() const { return &buf_; }

  void setSource(std::istream* source, bool owns) { buf_.setSource(source, owns); }
  void setKeepMemory(bool keep) { buf_.setKeepMemory(keep); }
  size_t length() const { return buf_.length(); }
  bool isEmpty() const { return length() == 0; }
  // Drops the content and clears a failed state.
  void remove();
  void appendToString(std::string& out) const { buf_.appendToString(out); }
  bool searchSeek(const char* pattern, size_t length = 0) { return buf_.searchSeek(pattern, length); }
  bool skipSeek(const char* pattern, size_t length = 0) { return buf_.skipSeek(pattern, length); }
  void seekEOL() { buf_.seekEOL(); }
  size_t copyStream(std::istream& in, size_t count) { return buf_.copyStream(in, count); }
  void abandonBuffer() { buf_.abandonBuffer(); }
  size_t getBuffer(const char*& p) { return buf_.getBuffer(p); }
  uint32_t calcOTFTableChecksum() { return buf_.calcOTFTableChecksum(); }

  // Writes the bytes of a NUL-terminated text.
  QXMemStream& writeStr(const char* text);
  // Writes the bytes of the string, embedded NULs included.
  QXMemStream& operator+=(const std::string& bytes);
};

// A read-only stream buffer over bytes: its own copy of them, or the
// caller's bytes read in place (the caller keeps them alive and unchanged).
class QXStrStreamBuf : public std::streambuf {
public:
  QXStrStreamBuf(const char* data, size_t length, bool copy);
  QXStrStreamBuf(const QXStrStreamBuf&) = delete;
  QXStrStreamBuf& operator=(const QXStrStreamBuf&) = delete;

protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  std::string copy_;
};

namespace detail {
struct QXStrStreamBufHolder {
  QXStrStreamBufHolder(const char* data, size_t length, bool copy) : strbuf_(data, length, copy) {}
  QXStrStreamBuf strbuf_;
};
}  // namespace detail

// An input stream over a byte string.
class QXStrStream : private detail::QXStrStreamBufHolder, public std::istream {
public:
  explicit QXStrStream(const std::string& bytes, bool copy = true)
      : QXStrStream(bytes.data(), bytes.size(), copy) {}
  QXStrStream(const char* data, size_t length, bool copy = true)
      : detail::QXStrStreamBufHolder(data, length, copy), std::istream(&strbuf_) {}
  QXStrStream(const QXStrStream&) = delete;
  QXStrStream& operator=(const QXStrStream&) = delete;
};

}  // namespace QXCommonNS
