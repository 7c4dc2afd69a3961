#include "memstream/memstream.h"

#include <algorithm>
#include <memory>
#include <new>

namespace memstream {

namespace {
constexpr unsigned kDefaultBlockSize = 8192;
// The put area keeps one byte of each block back for overflow, so a block needs two.
constexpr unsigned kMinBlockSize = 2;
}  // namespace

unsigned BlockSizeForHint(unsigned hint) {
  if (hint == 0) return kDefaultBlockSize;
  uint64_t n = hint;
  uint64_t b = (n / 32 + 1) * 32;
  if (b > kDefaultBlockSize) {
    uint64_t k = (n + kDefaultBlockSize - 1) / kDefaultBlockSize;  // blocks the data need
    uint64_t p = (n + k - 1) / k;                                  // an even share of each
    b = (p / 32 + 1) * 32;
  }
  return static_cast<unsigned>(b);
}

QXMemStreamBuf::QXMemStreamBuf(std::istream* source, unsigned blockSize, bool ownsSource)
    : blockSize_(std::max(blockSize, kMinBlockSize)), source_(source), ownsSource_(ownsSource) {}

QXMemStreamBuf::~QXMemStreamBuf() {
  for (char* b : blocks_) delete[] b;
  blocks_.clear();
  if (source_ && ownsSource_) delete source_;
}

uint64_t QXMemStreamBuf::sizeNow() const {
  if (blocks_.empty()) return 0;
  return static_cast<uint64_t>(blocks_.size() - 1) * blockSize_ + lastLength_;
}

uint64_t QXMemStreamBuf::size() {
  updateLength();
  return sizeNow();
}

size_t QXMemStreamBuf::validLength(size_t index) const {
  return index + 1 == blocks_.size() ? lastLength_ : blockSize_;
}

void QXMemStreamBuf::updateLength() {
  if (!blocks_.empty() && pbase() == blocks_.back())
    lastLength_ = std::max(lastLength_, static_cast<size_t>(pptr() - pbase()));
}

// Blocks are zeroed so that a gap left by a write beyond the end never shows
// earlier heap contents.
void QXMemStreamBuf::appendBlock() {
  std::unique_ptr<char[]> block(new char[blockSize_]());
  blocks_.push_back(block.get());
  char* b = block.release();
  current_ = blocks_.size() - 1;
  lastLength_ = 0;
  if (source_) {
    source_->read(b, blockSize_);
    lastLength_ = static_cast<size_t>(source_->gcount());
    if (source_->eof() || source_->bad()) {
      if (ownsSource_) delete source_;
      source_ = nullptr;
    }
  }
}

// Index of the block holding p, searched from the current block outwards.
int QXMemStreamBuf::findBlock(const char* p) {
  if (!p || blocks_.empty()) return -1;
  auto holds = [&](size_t i) { return p >= blocks_[i] && p < blocks_[i] + blockSize_; };
  size_t from = std::min(current_, blocks_.size() - 1);
  for (size_t i = from; i < blocks_.size(); ++i)
    if (holds(i)) return static_cast<int>(current_ = i);
  for (size_t i = from; i-- > 0;)
    if (holds(i)) return static_cast<int>(current_ = i);
  return -1;
}

QXMemStreamBuf::int_type QXMemStreamBuf::underflow() {
  updateLength();
  if (!eback()) {
    if (blocks_.empty()) appendBlock();
    current_ = 0;
    char* b = blocks_[0];
    setg(b, b, b + validLength(0));
  }
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());

  int i = findBlock(eback());
  if (i < 0) return traits_type::eof();
  size_t index = static_cast<size_t>(i);
  size_t reached = static_cast<size_t>(egptr() - blocks_[index]);
  size_t next = index, offset = reached;
  if (reached >= validLength(index)) {
    next = index + 1;
    offset = 0;
  }  // else the block has grown since the reader entered it
  if (next < blocks_.size()) {
    current_ = next;
    char* b = blocks_[next];
    setg(b, b + offset, b + validLength(next));
  } else if (source_) {
    appendBlock();
    char* b = blocks_.back();
    setg(b, b, b + lastLength_);
  }
  return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

QXMemStreamBuf::int_type QXMemStreamBuf::overflow(int_type c) {
  updateLength();
  const bool isEof = traits_type::eq_int_type(c, traits_type::eof());
  if (!pbase()) {
    if (blocks_.empty()) appendBlock();
    current_ = 0;
    char* b = blocks_[0];
    setp(b, b + blockSize_ - 1);
    if (!isEof) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int i = findBlock(pbase());
  if (i < 0) return traits_type::eof();
  if (!isEof) {
    *pptr() = traits_type::to_char_type(c);  // the byte kept back at the block's end
    pbump(1);
  }
  if (pptr() < pbase() + blockSize_) return traits_type::not_eof(c);  // room left
  size_t next = static_cast<size_t>(i) + 1;
  if (next == blocks_.size()) {
    appendBlock();
  }
  current_ = next;
  char* b = blocks_[next];
  setp(b, b + blockSize_ - 1);
  return traits_type::not_eof(c);
}

// Steps back one byte, across a block boundary when needed; the stored byte is
// not replaced. End-of-file as c (an unget) steps back the same way.
QXMemStreamBuf::int_type QXMemStreamBuf::pbackfail(int_type c) {
  if (!eback()) return traits_type::eof();
  c = traits_type::not_eof(c);
  int i = findBlock(eback());
  if (i < 0) return traits_type::eof();
  char* start = blocks_[static_cast<size_t>(i)];
  if (gptr() > start) {
    setg(start, gptr() - 1, egptr());
    return c;
  }
  if (i == 0) return traits_type::eof();
  current_ = static_cast<size_t>(i) - 1;
  char* prev = blocks_[current_];
  setg(prev, prev + blockSize_ - 1, prev + blockSize_);
  return c;
}

QXMemStreamBuf::pos_type QXMemStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  updateLength();
  const pos_type invalid = pos_type(off_type(-1));
  int64_t base = 0;
  if (dir == std::ios_base::beg) {
    base = 0;
  } else if (dir == std::ios_base::cur) {
    const bool readSide = which == std::ios_base::in;
    char* areaStart = readSide ? eback() : pbase();
    char* at = readSide ? gptr() : pptr();
    if (areaStart) {
      int i = findBlock(areaStart);
      if (i < 0) return invalid;
      base = static_cast<int64_t>(at - blocks_[static_cast<size_t>(i)]) +
             static_cast<int64_t>(i) * blockSize_;
    }
  } else if (dir == std::ios_base::end) {
    while (source_) appendBlock();
    base = static_cast<int64_t>(sizeNow());
  } else {
    return invalid;
  }
  int64_t pos;
  if (__builtin_add_overflow(base, static_cast<int64_t>(off), &pos)) return invalid;
  return seekpos(pos_type(off_type(pos)), which);
}

QXMemStreamBuf::pos_type QXMemStreamBuf::seekpos(pos_type sp, std::ios_base::openmode which) {
  updateLength();
  const pos_type invalid = pos_type(off_type(-1));
  const off_type wanted = off_type(sp);
  if (wanted < 0) return invalid;
  const uint64_t pos = static_cast<uint64_t>(wanted);
  if (blocks_.empty()) appendBlock();
  uint64_t size = sizeNow();
  while (size <= pos && source_) {
    appendBlock();
    size = sizeNow();
  }
  const bool in = (which & std::ios_base::in) != 0;
  const bool out = (which & std::ios_base::out) != 0;
  if (pos > size && !out) return invalid;

  const size_t index = static_cast<size_t>(pos / blockSize_);
  while (blocks_.size() <= index) appendBlock();
  const size_t offset = static_cast<size_t>(pos % blockSize_);
  current_ = index;
  char* b = blocks_[index];
  if (in) {
    size_t valid = validLength(index);
    setg(b, b + std::min(offset, valid), b + valid);
  }
  if (out) {
    setp(b, b + blockSize_ - 1);
    pbump(static_cast<int>(offset));
  }
  return sp;
}

QXMemStream::QXMemStream(std::istream* source, unsigned blockSize, bool ownsSource)
    : std::iostream(nullptr), buf_(source, blockSize, ownsSource) {
  rdbuf(&buf_);
}

QXMemStream::~QXMemStream() = default;

}  // namespace memstream

extern "C" memstream::QXMemStream* QXMemStream_Create(unsigned sizeHint) {
  return new (std::nothrow)
      memstream::QXMemStream(nullptr, memstream::BlockSizeForHint(sizeHint), false);
}

extern "C" memstream::QXMemStream* QXMemStream_CreateDefault() {
  return new (std::nothrow) memstream::QXMemStream(nullptr, 8192, false);
}
