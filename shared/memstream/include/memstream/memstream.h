// Memory stream of the PDF libraries: a standard byte stream whose storage is a
// list of equal-sized blocks. Growth never moves stored bytes.
//
// The classes live in namespace memstream so that they never meet the common
// library's own memory stream class of the same name in one program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iostream>
#include <streambuf>

namespace memstream {

class QXMemStreamBuf : public std::streambuf {
public:
  // source: optional stream from which appended blocks are filled.
  QXMemStreamBuf(std::istream* source, unsigned blockSize, bool ownsSource);
  ~QXMemStreamBuf() override;
  QXMemStreamBuf(const QXMemStreamBuf&) = delete;
  QXMemStreamBuf& operator=(const QXMemStreamBuf&) = delete;

  unsigned blockSize() const { return blockSize_; }
  size_t blockCount() const { return blocks_.size(); }
  // Bytes held: full blocks plus the valid part of the last one.
  uint64_t size();

protected:
  int_type overflow(int_type c) override;
  int_type pbackfail(int_type c) override;
  int_type underflow() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  void updateLength();
  void appendBlock();
  int findBlock(const char* p);
  size_t validLength(size_t index) const;
  uint64_t sizeNow() const;

  std::deque<char*> blocks_;
  size_t current_ = 0;
  size_t lastLength_ = 0;
  unsigned blockSize_;
  std::istream* source_;
  bool ownsSource_;
};

class QXMemStream : public std::iostream {
public:
  QXMemStream(std::istream* source, unsigned blockSize, bool ownsSource);
  ~QXMemStream() override;

  QXMemStreamBuf* buffer() { return &buf_; }

private:
  QXMemStreamBuf buf_;
};

// Block size for an expected stream size: one small block for small streams,
// blocks of about 8 KB in even shares for large ones.
unsigned BlockSizeForHint(unsigned hint);

}  // namespace memstream

extern "C" {
// A new stream with no source whose block size follows the hint; null when the
// stream cannot be allocated.
memstream::QXMemStream* QXMemStream_Create(unsigned sizeHint);
// A new stream with no source and 8192-byte blocks.
memstream::QXMemStream* QXMemStream_CreateDefault();
}
