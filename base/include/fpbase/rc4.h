// RC4 stream cipher. OpenSSL 3 keeps it only in its legacy provider, and PDF
// encryption still needs it, so it lives here once.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fpbase {

class Rc4 {
public:
  Rc4(const uint8_t* key, size_t keyLength) { setKey(key, keyLength); }

  void setKey(const uint8_t* key, size_t keyLength) {
    for (int k = 0; k < 256; ++k) s_[k] = static_cast<uint8_t>(k);
    i_ = j_ = 0;
    if (keyLength == 0) return;
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
      j = static_cast<uint8_t>(j + s_[k] + key[k % keyLength]);
      uint8_t t = s_[k];
      s_[k] = s_[j];
      s_[j] = t;
    }
  }

  // in and out may be the same buffer.
  void process(const uint8_t* in, uint8_t* out, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      i_ = static_cast<uint8_t>(i_ + 1);
      j_ = static_cast<uint8_t>(j_ + s_[i_]);
      uint8_t t = s_[i_];
      s_[i_] = s_[j_];
      s_[j_] = t;
      out[k] = in[k] ^ s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    }
  }

private:
  uint8_t s_[256];
  uint8_t i_ = 0, j_ = 0;
};

}  // namespace fpbase
