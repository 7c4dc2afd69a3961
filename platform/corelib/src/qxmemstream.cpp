#include "corelib/qxmemstream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace QXCommonNS {

QXMemStreamBuf::QXMemStreamBuf(std::istream* source, size_t blockSize, bool ownsSource,
                               bool keepMemory)
    : block_(blockSize ? blockSize : 8192), keep_(keepMemory) {
  setSource(source, ownsSource);
}

QXMemStreamBuf::~QXMemStreamBuf() {
  while (!sources_.empty()) retireFront();
}

void QXMemStreamBuf::setSource(std::istream* source, bool owns) {
  if (source) sources_.push_back(Source{source, owns});
}

void QXMemStreamBuf::retireFront() {
  Source s = sources_.front();
  sources_.pop_front();
  if (s.owned) delete s.stream;
}

// Bytes written through the put area become content.
void QXMemStreamBuf::record() {
  size_t w = writePos();
  if (w > len_) len_ = w;
}

void QXMemStreamBuf::setAreas(size_t r, size_t w) {
  char* base = data_.data();
  setg(base, base + r, base + len_);
  setp(base, base + data_.size());
  while (w > static_cast<size_t>(INT_MAX)) {
    pbump(INT_MAX);
    w -= static_cast<size_t>(INT_MAX);
  }
  pbump(static_cast<int>(w));
}

// Makes room for `room` bytes of content, in whole blocks.
void QXMemStreamBuf::reserve(size_t room) {
  if (room <= data_.size()) return;
  size_t r = readPos(), w = writePos();
  size_t cap = std::max(room, data_.size() + data_.size() / 2);
  cap = (cap + block_ - 1) / block_ * block_;
  // Moved in one copy: the vector's own growth moves the bytes one at a time.
  decltype(data_) grown(cap);
  if (!data_.empty()) std::memcpy(grown.data(), data_.data(), data_.size());
  data_.swap(grown);
  setAreas(r, w);
}

// Reads one block from the first source that still has bytes; returns the
// bytes added.
size_t QXMemStreamBuf::pullBlock() {
  record();
  while (!sources_.empty()) {
    std::istream& in = *sources_.front().stream;
    size_t n = 0;
    if (in.good()) {
      if (!keep_) {
        size_t r = readPos();
        if (r / block_ >= 2) dropFront((r / block_ - 1) * block_);
      }
      reserve(len_ + block_);
      size_t r = readPos(), w = writePos();
      in.read(data_.data() + len_, static_cast<std::streamsize>(block_));
      n = static_cast<size_t>(in.gcount());
      len_ += n;
      setAreas(r, w);
    }
    if (!in.good() || n < block_) retireFront();
    if (n > 0) return n;
  }
  return 0;
}

void QXMemStreamBuf::pullUntil(size_t end) {
  record();
  while (len_ < end && !sources_.empty()) pullBlock();
}

void QXMemStreamBuf::pullAll() {
  while (!sources_.empty()) pullBlock();
  record();
}

void QXMemStreamBuf::dropFront(size_t bytes) {
  record();
  bytes = std::min(bytes, len_);
  if (bytes == 0) return;
  size_t r = readPos(), w = writePos();
  std::memmove(data_.data(), data_.data() + bytes, len_ - bytes);
  len_ -= bytes;
  setAreas(r > bytes ? r - bytes : 0, w > bytes ? w - bytes : 0);
}

size_t QXMemStreamBuf::length() {
  pullAll();
  return len_;
}

void QXMemStreamBuf::remove() {
  while (!sources_.empty()) retireFront();
  decltype(data_)().swap(data_);
  len_ = 0;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
}

void QXMemStreamBuf::appendToString(std::string& out) {
  pullAll();
  out.append(data_.data(), len_);
}

QXMemStreamBuf::int_type QXMemStreamBuf::underflow() {
  record();
  size_t r = readPos();
  if (r >= len_) pullBlock();
  r = readPos();
  if (r >= len_) return traits_type::eof();
  setAreas(r, writePos());
  return traits_type::to_int_type(*gptr());
}

QXMemStreamBuf::int_type QXMemStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize QXMemStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  size_t count = static_cast<size_t>(n);
  size_t w = writePos();
  // Bytes still in a source come before anything written over them.
  pullUntil(w + count);
  reserve(w + count);
  size_t r = readPos();
  std::memcpy(data_.data() + w, s, count);
  if (w + count > len_) len_ = w + count;
  setAreas(r, w + count);
  return n;
}

QXMemStreamBuf::int_type QXMemStreamBuf::pbackfail(int_type c) {
  if (!eback() || gptr() == eback()) return traits_type::eof();
  gbump(-1);
  if (!traits_type::eq_int_type(c, traits_type::eof())) *gptr() = traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

std::streamsize QXMemStreamBuf::showmanyc() {
  record();
  size_t r = readPos();
  if (r < len_) return static_cast<std::streamsize>(len_ - r);
  return sources_.empty() ? -1 : 0;
}

QXMemStreamBuf::pos_type QXMemStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  record();
  off_type base;
  if (dir == std::ios_base::beg) {
    base = 0;
  } else if (dir == std::ios_base::cur) {
    base = static_cast<off_type>((which & std::ios_base::out) ? writePos() : readPos());
  } else if (dir == std::ios_base::end) {
    pullAll();
    base = static_cast<off_type>(len_);
  } else {
    return pos_type(off_type(-1));
  }
  return seekpos(pos_type(base + off), which);
}

QXMemStreamBuf::pos_type QXMemStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  off_type p = off_type(pos);
  bool in = (which & std::ios_base::in) != 0, out = (which & std::ios_base::out) != 0;
  if (p < 0 || (!in && !out)) return pos_type(off_type(-1));
  size_t target = static_cast<size_t>(p);
  pullUntil(target);
  if (target > len_) {
    if (!out) return pos_type(off_type(-1));
    // A write position past the end extends the content with zero bytes.
    reserve(target);
    size_t r = readPos(), w = writePos();
    std::memset(data_.data() + len_, 0, target - len_);
    len_ = target;
    setAreas(r, w);
  }
  if (data_.empty()) reserve(block_);
  setAreas(in ? target : readPos(), out ? target : writePos());
  return pos;
}

bool QXMemStreamBuf::searchSeek(const char* pattern, size_t length) {
  if (!pattern) return false;
  if (length == 0) length = std::strlen(pattern);
  if (length == 0) return false;
  record();
  size_t start = readPos();
  size_t from = start;
  for (;;) {
    if (len_ >= from + length) {
      const char* b = data_.data();
      const char* hit = std::search(b + from, b + len_, pattern, pattern + length);
      if (hit != b + len_) {
        setAreas(static_cast<size_t>(hit - b), writePos());
        return true;
      }
      from = len_ - (length - 1);
    }
    size_t keptFrom = readPos();
    if (pullBlock() == 0) return false;
    // Keep memory off may have dropped bytes in front of the read position.
    size_t shift = keptFrom - readPos();
    from = from > shift ? from - shift : 0;
  }
}

bool QXMemStreamBuf::skipSeek(const char* pattern, size_t length) {
  if (!pattern) return false;
  if (length == 0) length = std::strlen(pattern);
  if (length == 0) return false;
  record();
  pullUntil(readPos() + length);
  size_t r = readPos();
  if (len_ < r + length || std::memcmp(data_.data() + r, pattern, length) != 0) return false;
  setAreas(r + length, writePos());
  return true;
}

void QXMemStreamBuf::seekEOL() {
  record();
  size_t r = readPos();
  bool inBreak = false;
  for (;;) {
    if (r >= len_) {
      setAreas(len_, writePos());
      if (pullBlock() == 0) break;
      r = readPos();
      continue;
    }
    char c = data_[r];
    bool isBreak = c == '\r' || c == '\n';
    if (inBreak && !isBreak) break;
    if (isBreak) inBreak = true;
    ++r;
  }
  setAreas(std::min(r, len_), writePos());
}

size_t QXMemStreamBuf::copyStream(std::istream& in, size_t count) {
  size_t copied = 0;
  while (copied < count && in.good()) {
    size_t chunk = std::min(block_, count - copied);
    size_t w = writePos();
    pullUntil(w + chunk);
    reserve(w + chunk);
    size_t r = readPos();
    in.read(data_.data() + w, static_cast<std::streamsize>(chunk));
    size_t n = static_cast<size_t>(in.gcount());
    if (w + n > len_) len_ = w + n;
    setAreas(r, w + n);
    copied += n;
    if (n == 0) break;
  }
  return copied;
}

void QXMemStreamBuf::abandonBuffer() {
  record();
  dropFront(readPos() / block_ * block_);
}

size_t QXMemStreamBuf::getBuffer(const char*& p) {
  record();
  size_t r = readPos();
  if (r >= len_) {
    pullBlock();
    r = readPos();
  }
  if (r >= len_) {
    p = nullptr;
    return 0;
  }
  size_t n = std::min(len_ - r, block_ - r % block_);
  p = data_.data() + r;
  setAreas(r + n, writePos());
  return n;
}

uint32_t QXMemStreamBuf::calcOTFTableChecksum() {
  pullAll();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(data_.data());
  uint32_t sum = 0;
  for (size_t i = 0; i < len_; i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      word <<= 8;
      if (i + k < len_) word |= b[i + k];
    }
    sum += word;
  }
  return sum;
}

QXMemStream::QXMemStream(std::istream* source, size_t blockSize, bool ownsSource, bool keepMemory)
    : detail::QXMemStreamBufHolder(source, blockSize, ownsSource, keepMemory),
      std::iostream(&buf_) {}

QXMemStream::~QXMemStream() = default;

void QXMemStream::remove() {
  buf_.remove();
  clear();
}

QXMemStream& QXMemStream::writeStr(const char* text) {
  if (text) write(text, static_cast<std::streamsize>(std::strlen(text)));
  return *this;
}

QXMemStream& QXMemStream::operator+=(const std::string& bytes) {
  write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return *this;
}

QXStrStreamBuf::QXStrStreamBuf(const char* data, size_t length, bool copy) {
  if (copy) {
    copy_.assign(data ? data : "", data ? length : 0);
    data = copy_.data();
    length = copy_.size();
  } else if (!data) {
    data = "";
    length = 0;
  }
  char* p = const_cast<char*>(data);  // the get area is never written
  setg(p, p, p + length);
}

QXStrStreamBuf::pos_type QXStrStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode which) {
  off_type base;
  if (dir == std::ios_base::beg) base = 0;
  else if (dir == std::ios_base::cur) base = gptr() - eback();
  else if (dir == std::ios_base::end) base = egptr() - eback();
  else return pos_type(off_type(-1));
  return seekpos(pos_type(base + off), which);
}

QXStrStreamBuf::pos_type QXStrStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  off_type p = off_type(pos);
  if (!(which & std::ios_base::in) || p < 0 || p > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + p, egptr());
  return pos;
}

}  // namespace QXCommonNS
