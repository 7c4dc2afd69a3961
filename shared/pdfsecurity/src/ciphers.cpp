#include "pdfsecurity/ciphers.h"

#include <openssl/evp.h>

#include "fpbase/lazy_library.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace pcrypt {

// ---- RC4 ------------------------------------------------------------------

void PDFEncryptionRC4::prepareKey(const uint8_t* key, size_t keyLength,
                                  RC4Schedule& schedule) const {
  schedule.setKey(key, key ? keyLength : 0);
}

void PDFEncryptionRC4::crypt(uint8_t* buffer, size_t length, RC4Schedule& schedule) const {
  if (buffer && length) schedule.process(buffer, buffer, length);
}

void PDFEncryptionRC4::cryptBuffer(uint8_t* buffer, size_t length, const uint8_t* key,
                                   size_t keyLength) const {
  RC4Schedule schedule(nullptr, 0);
  prepareKey(key, keyLength, schedule);
  crypt(buffer, length, schedule);
}

bool PDFEncryptionRC4::cryptString(std::string& data, size_t n, const std::string& key) const {
  const bool whole = n <= data.size();
  data.resize(std::min(n, data.size()));
  cryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size(),
              reinterpret_cast<const uint8_t*>(key.data()), key.size());
  return whole;
}

bool rc4Crypt(PDFEncryptionRC4& rc4, std::string& data, size_t length, const std::string& key) {
  return rc4.cryptString(data, length, key);
}

// ---- AES ------------------------------------------------------------------

namespace {

const EVP_CIPHER* aesCipher(size_t keyBytes, int mode) {
  switch (keyBytes) {
    case 16:
      return mode == AESCipher::kCBC ? FPBASE_CRYPTO(EVP_aes_128_cbc)() : FPBASE_CRYPTO(EVP_aes_128_ecb)();
    case 24:
      return mode == AESCipher::kCBC ? FPBASE_CRYPTO(EVP_aes_192_cbc)() : FPBASE_CRYPTO(EVP_aes_192_ecb)();
    case 32:
      return mode == AESCipher::kCBC ? FPBASE_CRYPTO(EVP_aes_256_cbc)() : FPBASE_CRYPTO(EVP_aes_256_ecb)();
  }
  return nullptr;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { FPBASE_CRYPTO(EVP_CIPHER_CTX_free)(c); }
};

}  // namespace

void AESCipher::reset() {
  valid_ = false;
  mode_ = kECB;
  direction_ = kEncrypt;
  std::memset(iv_, 0, sizeof iv_);
  std::memset(key_, 0, sizeof key_);
  rounds_ = 0;
  keyBytes_ = 0;
  thirdMode_ = false;
}

int AESCipher::init(int mode, int direction, const uint8_t* key, int keyLengthCode,
                    const uint8_t* iv) {
  reset();
  if (mode != kECB && mode != kCBC) return -1;
  if (direction != kEncrypt && direction != kDecrypt) return -2;
  if (keyLengthCode < 0 || keyLengthCode > 2) return -3;
  if (!key) return -4;
  mode_ = mode;
  direction_ = direction;
  keyBytes_ = 16 + 8 * static_cast<size_t>(keyLengthCode);
  rounds_ = 10 + 2 * keyLengthCode;
  std::memcpy(key_, key, keyBytes_);
  if (iv) std::memcpy(iv_, iv, 16);
  valid_ = true;
  return 0;
}

bool AESCipher::run(bool encrypt, const uint8_t* in, size_t n, uint8_t* out) const {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(FPBASE_CRYPTO(EVP_CIPHER_CTX_new)());
  if (!ctx) return false;
  const EVP_CIPHER* cipher = aesCipher(keyBytes_, mode_);
  if (!cipher || FPBASE_CRYPTO(EVP_CipherInit_ex)(ctx.get(), cipher, nullptr, key_, mode_ == kCBC ? iv_ : nullptr,
                                                  encrypt ? 1 : 0) != 1)
    return false;
  FPBASE_CRYPTO(EVP_CIPHER_CTX_set_padding)(ctx.get(), 0);
  // EVP takes int lengths; feed large buffers in parts (a multiple of 16).
  constexpr size_t kChunk = size_t(1) << 30;
  while (n > 0) {
    size_t take = std::min(n, kChunk);
    int got = 0;
    if (FPBASE_CRYPTO(EVP_CipherUpdate)(ctx.get(), out, &got, in, static_cast<int>(take)) != 1 ||
        static_cast<size_t>(got) != take)
      return false;
    in += take;
    out += take;
    n -= take;
  }
  return true;
}

int64_t AESCipher::encryptBlocks(const uint8_t* in, int64_t lengthBits, uint8_t* out) {
  if (!valid_) return -5;
  if (direction_ != kEncrypt) return -6;
  if (!in || !out || lengthBits <= 0) return 0;
  size_t blocks = static_cast<size_t>(lengthBits / 128);
  if (blocks && !run(true, in, blocks * 16, out)) return -5;
  return static_cast<int64_t>(blocks) * 128;
}

int64_t AESCipher::decryptBlocks(const uint8_t* in, int64_t lengthBits, uint8_t* out) {
  if (!valid_) return -5;
  if (direction_ != kDecrypt) return -6;
  if (!in || !out || lengthBits <= 0) return 0;
  size_t blocks = static_cast<size_t>(lengthBits / 128);
  if (blocks && !run(false, in, blocks * 16, out)) return -5;
  return static_cast<int64_t>(blocks) * 128;
}

int64_t AESCipher::encryptPadded(const uint8_t* in, int64_t length, uint8_t* out) {
  if (!valid_ || direction_ != kEncrypt) return -5;
  if (!in || !out || length < 0) return 0;
  const size_t n = static_cast<size_t>(length);
  const size_t whole = n / 16 * 16;
  const uint8_t pad = static_cast<uint8_t>(16 - (n - whole));
  // The last block is built apart so that in and out may be the same buffer.
  uint8_t last[16];
  std::memcpy(last, in + whole, n - whole);
  std::memset(last + (n - whole), pad, pad);
  if (whole && !run(true, in, whole, out)) return -5;
  if (mode_ == kCBC) {
    // Chain the last block from the preceding ciphertext.
    const uint8_t* prev = whole ? out + whole - 16 : iv_;
    for (int k = 0; k < 16; ++k) last[k] ^= prev[k];
    AESCipher ecb;
    ecb.init(kECB, kEncrypt, key_, static_cast<int>((keyBytes_ - 16) / 8));
    if (!ecb.run(true, last, 16, out + whole)) return -5;
  } else if (!run(true, last, 16, out + whole)) {
    return -5;
  }
  return static_cast<int64_t>(whole + 16);
}

int64_t AESCipher::decryptPadded(const uint8_t* in, int64_t length, uint8_t* out) {
  if (!valid_) return -5;
  if (direction_ != kDecrypt) return -6;
  if (!in || !out || length <= 0) return 0;
  const size_t n = static_cast<size_t>(length);
  if (n % 16 != 0) return -7;
  if (!run(false, in, n, out)) return -5;
  const uint8_t pad = out[n - 1];
  if (pad == 0 || pad > 16) return -7;
  for (size_t k = n - pad; k < n; ++k)
    if (out[k] != pad) return -7;
  return static_cast<int64_t>(n - pad);
}

void aesInit(AESCipher& context) { context.reset(); }

int aesSetup(AESCipher& context, int mode, int direction, const uint8_t* key, int keySizeCode,
             const uint8_t* iv) {
  if (mode == 2) {
    int rc = context.init(AESCipher::kCBC, direction, key, keySizeCode, iv);
    if (rc == 0) context.thirdMode_ = true;
    return rc;
  }
  return context.init(mode, direction, key, keySizeCode, iv);
}

int64_t aesEncrypt(AESCipher& context, const uint8_t* in, int64_t length, uint8_t* out) {
  if (!context.valid() || context.direction_ != AESCipher::kEncrypt) return -5;
  if (context.thirdMode_) return -1;
  return context.encryptPadded(in, length, out);
}

// ---- Digests --------------------------------------------------------------

namespace {

const EVP_MD* digestOf(Digest::Kind kind) {
  switch (kind) {
    case Digest::kMD5:
      return FPBASE_CRYPTO(EVP_md5)();
    case Digest::kSHA256:
      return FPBASE_CRYPTO(EVP_sha256)();
    case Digest::kSHA384:
      return FPBASE_CRYPTO(EVP_sha384)();
    case Digest::kSHA512:
      return FPBASE_CRYPTO(EVP_sha512)();
  }
  return FPBASE_CRYPTO(EVP_sha256)();
}

std::string digestString(Digest::Kind kind, const std::string& data) {
  Digest d(kind);
  d.update(data);
  return d.final();
}

}  // namespace

Digest::Digest(Kind kind) : kind_(kind), ctx_(FPBASE_CRYPTO(EVP_MD_CTX_new)()) { reset(); }

Digest::~Digest() { FPBASE_CRYPTO(EVP_MD_CTX_free)(static_cast<EVP_MD_CTX*>(ctx_)); }

void Digest::reset() {
  if (ctx_) FPBASE_CRYPTO(EVP_DigestInit_ex)(static_cast<EVP_MD_CTX*>(ctx_), digestOf(kind_), nullptr);
}

void Digest::update(const void* data, size_t n) {
  if (ctx_ && n) FPBASE_CRYPTO(EVP_DigestUpdate)(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

size_t Digest::size() const { return static_cast<size_t>(FPBASE_CRYPTO(EVP_MD_get_size)(digestOf(kind_))); }

void Digest::final(uint8_t* out) {
  unsigned int len = 0;
  if (!ctx_ || FPBASE_CRYPTO(EVP_DigestFinal_ex)(static_cast<EVP_MD_CTX*>(ctx_), out, &len) != 1)
    std::memset(out, 0, size());
  reset();
}

std::string Digest::final() {
  std::string out(size(), '\0');
  final(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::string md5(const std::string& data) { return digestString(Digest::kMD5, data); }
std::string sha256(const std::string& data) { return digestString(Digest::kSHA256, data); }
std::string sha384(const std::string& data) { return digestString(Digest::kSHA384, data); }
std::string sha512(const std::string& data) { return digestString(Digest::kSHA512, data); }

void md5Prefix(const std::string& in, std::string& out, size_t n) {
  out = md5(in);
  out.resize(std::min<size_t>(n, 16));
}

void md5PrefixRaw(const uint8_t* bytes, size_t count, uint8_t* out, size_t n) {
  MD5 d;
  if (bytes) d.update(bytes, count);
  uint8_t full[16];
  d.final(full);
  if (out) std::memcpy(out, full, std::min<size_t>(n, 16));
}

}  // namespace pcrypt
