// A chain of filters decoded as one stream: each stage hands what it decodes to the next as it
// comes, so that no stage's output is ever held whole.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <streambuf>
#include <vector>

#include "corelib/qxutil.h"
#include "pdfcore/qxpdffilters.h"

namespace QXPDFNS {
// Named, not anonymous: the unity build puts this file beside the other filters.
namespace chain_stages {

// One decoder of the chain. Its output goes on in pieces, to the next stage or the sink; a
// stage gives at most `limit` bytes.
class Stage {
public:
  Stage(size_t limit, Stage* next, std::streambuf* sink) : limit_(limit), next_(next), sink_(sink) {}
  virtual ~Stage() = default;
  // Takes more input; false once the chain cannot go on.
  virtual bool put(const unsigned char* p, size_t n) = 0;
  // The input has ended; false when the data did not end as they should.
  virtual bool finish() = 0;
  bool pastLimit() const { return pastLimit_ || (next_ && next_->pastLimit()); }
  bool flush() {
    if (out_.empty()) return true;
    const bool ok = next_ ? next_->put(out_.data(), out_.size())
                          : sink_->sputn(reinterpret_cast<const char*>(out_.data()), std::streamsize(out_.size())) ==
                                std::streamsize(out_.size());
    out_.clear();
    return ok;
  }
  // The stage's input has ended: what it holds goes on, then the next stage ends.
  bool end(bool ok) {
    ok = flush() && ok;
    return next_ ? next_->finish() && ok : ok;
  }

protected:
  bool emit(unsigned char byte) {
    if (given_ >= limit_) {
      pastLimit_ = true;
      return false;
    }
    ++given_;
    out_.push_back(byte);
    return out_.size() < kPiece || flush();
  }
  // `n` copies of one byte.
  bool emitRun(unsigned char byte, size_t n) {
    return emitPieces(n, [&](size_t take) { out_.insert(out_.end(), take, byte); });
  }
  bool emit(const unsigned char* p, size_t n) {
    return emitPieces(n, [&](size_t take) {
      out_.insert(out_.end(), p, p + take);
      p += take;
    });
  }

private:
  // `n` bytes in pieces within the limit: `append(take)` adds the next `take` of them.
  template <typename Append>
  bool emitPieces(size_t n, Append append) {
    while (n > 0) {
      if (given_ >= limit_) {
        pastLimit_ = true;
        return false;
      }
      const size_t take = std::min({n, limit_ - given_, kPiece - std::min(kPiece, out_.size())});
      if (take == 0) {
        if (!flush()) return false;
        continue;
      }
      append(take);
      given_ += take;
      n -= take;
      if (out_.size() >= kPiece && !flush()) return false;
    }
    return true;
  }
  static constexpr size_t kPiece = 64 * 1024;
  size_t limit_, given_ = 0;
  bool pastLimit_ = false;
  Stage* next_;
  std::streambuf* sink_;
  std::vector<unsigned char> out_;
};

bool isWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// A decoder of text: white space passed over, each other byte taken up to the end mark.
class TextStage : public Stage {
public:
  using Stage::Stage;
  bool put(const unsigned char* p, size_t n) override {
    for (size_t i = 0; i < n && !ended_; ++i)
      if (!isWhite(p[i]) && !take(p[i])) return false;
    return true;
  }

protected:
  // One byte; false to stop (ok_ false for data that are not of the filter).
  virtual bool take(unsigned char c) = 0;
  bool ended_ = false, ok_ = true;
};

class HexStage : public TextStage {
public:
  using TextStage::TextStage;
  bool finish() override {
    // An odd digit at the end stands for its high half.
    bool ok = ok_;
    if (high_ >= 0) ok = emit(static_cast<unsigned char>(high_ << 4)) && ok;
    return end(ok && ended_);
  }

private:
  bool take(unsigned char c) override {
    if (c == '>') return ended_ = true;
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) return ok_ = false;
    if (high_ < 0) {
      high_ = v;
      return true;
    }
    const bool given = emit(static_cast<unsigned char>(high_ << 4 | v));
    high_ = -1;
    return given;
  }
  int high_ = -1;
};

class Ascii85Stage : public TextStage {
public:
  using TextStage::TextStage;
  bool finish() override {
    bool ok = ok_ && ended_;
    if (count_ == 1) ok = false;
    if (count_ > 1) {
      const int bytes = count_ - 1;
      while (count_ < 5) group_ = group_ * 85 + 84, ++count_;
      ok = group_ <= 0xFFFFFFFFull && emitGroup(bytes) && ok;
    }
    return end(ok);
  }

private:
  bool take(unsigned char c) override {
    if (tilde_) {
      if (c != '>') return ok_ = false;
      return ended_ = true;
    }
    if (c == '~') return tilde_ = true;
    if (c == 'z' && count_ == 0) {
      const unsigned char zero[4] = {0, 0, 0, 0};
      return emit(zero, 4);
    }
    if (c < '!' || c > 'u') return ok_ = false;
    group_ = group_ * 85 + (c - '!');
    if (++count_ < 5) return true;
    if (group_ > 0xFFFFFFFFull) return ok_ = false;
    return emitGroup(4);
  }
  bool emitGroup(int bytes) {
    const unsigned char b[4] = {static_cast<unsigned char>(group_ >> 24), static_cast<unsigned char>(group_ >> 16),
                                static_cast<unsigned char>(group_ >> 8), static_cast<unsigned char>(group_)};
    group_ = 0;
    count_ = 0;
    return emit(b, size_t(bytes));
  }
  uint64_t group_ = 0;
  int count_ = 0;
  bool tilde_ = false;
};

class RunLengthStage : public Stage {
public:
  using Stage::Stage;
  bool put(const unsigned char* p, size_t n) override {
    for (size_t i = 0; i < n && !ended_; ++i) {
      const unsigned char c = p[i];
      if (literal_ > 0) {
        // As many of the literal bytes as this piece of input holds, at once.
        const size_t take = std::min(n - i, size_t(literal_));
        literal_ -= int(take);
        if (!emit(p + i, take)) return false;
        i += take - 1;
      } else if (repeat_ > 0) {
        const size_t count = size_t(repeat_);
        repeat_ = 0;
        if (!emitRun(c, count)) return false;
      } else if (c == 128) {
        ended_ = true;
      } else if (c < 128) {
        literal_ = c + 1;
      } else {
        repeat_ = 257 - c;
      }
    }
    return true;
  }
  // A run cut short, or data without their end mark, are damaged.
  bool finish() override { return end(ended_ && literal_ == 0 && repeat_ == 0); }

private:
  int literal_ = 0, repeat_ = 0;
  bool ended_ = false;
};

// PDF's LZW: codes of 9 to 12 bits, most significant bit first, one code early.
class LzwStage : public Stage {
public:
  LzwStage(size_t limit, Stage* next, std::streambuf* sink) : Stage(limit, next, sink), table_(kMaxCodes) {
    for (int i = 0; i < 256; ++i) {
      const auto byte = static_cast<unsigned char>(i);
      table_[size_t(i)] = {0, 1, byte, byte};
    }
    reset();
  }
  bool put(const unsigned char* p, size_t n) override {
    for (size_t i = 0; i < n && !ended_; ++i) {
      bits_ = (bits_ << 8) | p[i];
      count_ += 8;
      while (count_ >= width_ && !ended_) {
        const int code = int((bits_ >> (count_ - width_)) & ((1u << width_) - 1));
        count_ -= width_;
        if (!take(code)) return false;
      }
    }
    return true;
  }
  bool finish() override { return end(ended_ && ok_); }

private:
  static constexpr int kMaxCodes = 4096;
  struct Entry {
    uint16_t prefix, length;
    unsigned char suffix, first;
  };
  void reset() {
    width_ = 9;
    nextCode_ = 258;
    prev_ = -1;
  }
  bool out(int code) {
    const Entry& e = table_[size_t(code)];
    word_.resize(e.length);
    for (int c = code, i = e.length - 1; i >= 0; --i) {
      word_[size_t(i)] = table_[size_t(c)].suffix;
      c = table_[size_t(c)].prefix;
    }
    return emit(word_.data(), word_.size());
  }
  bool take(int code) {
    if (code == 257) {
      ended_ = true;
      return true;
    }
    if (code == 256) {
      reset();
      return true;
    }
    if (prev_ < 0) {
      if (code > 255) return ok_ = false;
      prev_ = code;
      return out(code);
    }
    // A full table takes only Clear and End.
    if (code > nextCode_ || nextCode_ >= kMaxCodes) return ok_ = false;
    const unsigned char first = code < nextCode_ ? table_[size_t(code)].first : table_[size_t(prev_)].first;
    const Entry& p = table_[size_t(prev_)];
    table_[size_t(nextCode_)] = {static_cast<uint16_t>(prev_), static_cast<uint16_t>(p.length + 1), first, p.first};
    ++nextCode_;
    if (nextCode_ == (1 << width_) - 1 && width_ < 12) ++width_;
    prev_ = code;
    return out(code);
  }
  std::vector<Entry> table_;
  std::vector<unsigned char> word_;
  uint32_t bits_ = 0;
  int count_ = 0, width_ = 9, nextCode_ = 258, prev_ = -1;
  bool ended_ = false, ok_ = true;
};

class FlateStage : public Stage {
public:
  FlateStage(size_t limit, Stage* next, std::streambuf* sink) : Stage(limit, next, sink) {
    std::memset(&z_, 0, sizeof z_);
    ready_ = inflateInit(&z_) == Z_OK;
  }
  ~FlateStage() override {
    if (ready_) inflateEnd(&z_);
  }
  bool put(const unsigned char* p, size_t n) override {
    if (!ready_) return false;
    unsigned char buffer[16384];
    while (n > 0 && !ended_) {
      const uInt chunk = n > (1u << 30) ? (1u << 30) : uInt(n);
      z_.next_in = const_cast<Bytef*>(p);
      z_.avail_in = chunk;
      do {
        z_.next_out = buffer;
        z_.avail_out = sizeof buffer;
        const int rc = inflate(&z_, Z_NO_FLUSH);
        if (!emit(buffer, sizeof buffer - z_.avail_out)) return false;
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR) return ok_ = false;
      } while (!ended_ && (z_.avail_in > 0 || z_.avail_out == 0));
      p += chunk - z_.avail_in;
      n -= chunk - z_.avail_in;
      if (z_.avail_in > 0) break;
    }
    return true;
  }
  bool finish() override { return end(ready_ && ok_ && ended_); }

private:
  z_stream z_;
  bool ready_ = false, ended_ = false, ok_ = true;
};

}  // namespace chain_stages

using namespace chain_stages;

bool QXPDFStreamFilters::streams(QXPDFName filter) {
  return filter == QXPDFN_ASCIIHexDecode || filter == QXPDFN_ASCII85Decode || filter == QXPDFN_FlateDecode ||
         filter == QXPDFN_LZWDecode || filter == QXPDFN_RunLengthDecode;
}

QXPDFStreamFilters::ChainEnd QXPDFStreamFilters::decodeAsStream(const std::vector<QXPDFName>& filters,
                                                               const unsigned char* data, size_t size,
                                                               std::streambuf& out) {
  if (filters.empty()) return CHAIN_INVALID;
  std::vector<std::unique_ptr<Stage>> stages(filters.size());
  for (size_t i = filters.size(); i-- > 0;) {
    // The earlier stages give what one stream decodes at once; the last, into the caller's sink,
    // what inflating gives.
    const bool last = i + 1 == filters.size();
    const size_t limit = last ? QXCommonNS::QXUtil::INFLATE_LIMIT : getMaxDecodedBytes();
    Stage* next = last ? nullptr : stages[i + 1].get();
    std::streambuf* sink = last ? &out : nullptr;
    const QXPDFName f = filters[i];
    if (f == QXPDFN_ASCIIHexDecode) stages[i] = std::make_unique<HexStage>(limit, next, sink);
    else if (f == QXPDFN_ASCII85Decode) stages[i] = std::make_unique<Ascii85Stage>(limit, next, sink);
    else if (f == QXPDFN_RunLengthDecode) stages[i] = std::make_unique<RunLengthStage>(limit, next, sink);
    else if (f == QXPDFN_LZWDecode) stages[i] = std::make_unique<LzwStage>(limit, next, sink);
    else if (f == QXPDFN_FlateDecode) stages[i] = std::make_unique<FlateStage>(limit, next, sink);
    else return CHAIN_INVALID;
  }
  Stage& first = *stages.front();
  const bool taken = first.put(data, size);
  // A stage that gave up keeps what it passed on; the others end with what they hold.
  const bool ended = first.finish() && taken;
  if (first.pastLimit()) return CHAIN_PAST_LIMIT;
  return ended ? CHAIN_DONE : CHAIN_DAMAGED;
}

}  // namespace QXPDFNS
