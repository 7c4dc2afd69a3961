// MQ arithmetic decoder with the integer and symbol identifier procedures of JBIG2.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "input.h"

// One byte per context: (state index << 1) | MPS.
class JBIG2ArithContexts {
public:
  void reset(size_t n) {
    if (v_.size() == n)
      std::memset(v_.data(), 0, n);
    else
      v_.assign(n, 0);
  }
  size_t size() const { return v_.size(); }
  uint8_t* data() { return v_.data(); }
  std::vector<uint8_t>& bytes() { return v_; }

private:
  std::vector<uint8_t> v_;
};

struct JBIG2MqState {
  uint16_t qe;
  uint8_t onMps;  // context byte after an MPS
  uint8_t onLps;  // context byte after an LPS (MPS switched where the state says so)
};
extern const std::array<JBIG2MqState, 94> kJBIG2MqStates;

class JBIG2ArithDecoder {
public:
  // Filler bytes handed out past the data (or at a marker) before the decoder counts as
  // exhausted. The registers look at most four bytes ahead of the code that a flushed stream
  // holds, and an encoder may drop a trailing 0xFF; each filler byte can still carry some
  // 2^18 decisions of a well-adapted context, so the allowance stays small.
  static constexpr uint32_t kExhaustedAfter = 8;

  void setInput(JBIG2Input* in) { in_ = in; }
  void start();

  int decodeBit(uint8_t* cx) {
    ++decisions_;
    const JBIG2MqState& s = kJBIG2MqStates[*cx];
    const uint32_t qe = s.qe;
    const int mps = *cx & 1;
    a_ -= qe;
    if ((c_ >> 16) < qe) {
      int d;
      if (a_ < qe) {
        d = mps;
        *cx = s.onMps;
      } else {
        d = mps ^ 1;
        *cx = s.onLps;
      }
      a_ = qe;
      renormalise();
      return d;
    }
    c_ -= qe << 16;
    if (a_ & 0x8000) return mps;
    int d;
    if (a_ < qe) {
      d = mps ^ 1;
      *cx = s.onLps;
    } else {
      d = mps;
      *cx = s.onMps;
    }
    renormalise();
    return d;
  }

  // The IAx procedure: false for OOB.
  bool decodeInt(uint8_t* cx, int32_t& value);
  // The IAID procedure over 2^codeLen contexts (the array holds 2^(codeLen + 1)).
  uint32_t decodeId(uint8_t* cx, int codeLen);

  // The data ran out long ago, or the decisions taken are far more than the input can justify:
  // loops driven by decoded sizes and counts stop.
  bool exhausted() const { return filler_ > kExhaustedAfter || decisions_ > maxDecisions_; }
  // Decisions still allowed.
  uint64_t decisionsLeft() const { return decisions_ < maxDecisions_ ? maxDecisions_ - decisions_ : 0; }
  // Decisions allowed for all the decoding of one call.
  void setDecisionLimit(uint64_t n) {
    maxDecisions_ = n;
    decisions_ = 0;
  }

private:
  uint32_t next() {
    const int c = in_->get();
    if (c < 0) {
      ++filler_;
      return 0xFF;
    }
    return static_cast<uint32_t>(c);
  }
  void byteIn() {
    if (b_ == 0xFF) {
      if (b1_ > 0x8F) {
        // A marker: nothing more is consumed, one bits are fed.
        ++filler_;
        c_ += 0xFF00;
        ct_ = 8;
      } else {
        b_ = b1_;
        b1_ = next();
        c_ += b_ << 9;
        ct_ = 7;
      }
    } else {
      b_ = b1_;
      b1_ = next();
      c_ += b_ << 8;
      ct_ = 8;
    }
  }
  void renormalise() {
    do {
      if (ct_ == 0) byteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x8000));
  }

  JBIG2Input* in_ = nullptr;
  uint32_t a_ = 0, c_ = 0, b_ = 0, b1_ = 0;
  int ct_ = 0;
  uint32_t filler_ = 0;
  uint64_t decisions_ = 0, maxDecisions_ = UINT64_MAX;
};
