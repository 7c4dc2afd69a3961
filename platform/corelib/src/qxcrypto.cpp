#include "corelib/qxcrypto.h"

#include <openssl/evp.h>

#include "fpbase/lazy_library.h"

#include <climits>
#include <new>

namespace QXCommonNS {

namespace {

const EVP_MD* digestOf(int algorithm) {
  switch (algorithm) {
    case 0:
      return FPBASE_CRYPTO(EVP_md5)();
    case 1:
      return FPBASE_CRYPTO(EVP_sha256)();
    case 2:
      return FPBASE_CRYPTO(EVP_sha384)();
    default:
      return FPBASE_CRYPTO(EVP_sha512)();
  }
}

const EVP_CIPHER* cipherOf(AES_Mode mode, int keyLength) {
  bool cbc = mode == AES_MODE_CBC;
  if (mode != AES_MODE_ECB && !cbc) return nullptr;
  switch (keyLength) {
    case 16:
      return cbc ? FPBASE_CRYPTO(EVP_aes_128_cbc)() : FPBASE_CRYPTO(EVP_aes_128_ecb)();
    case 24:
      return cbc ? FPBASE_CRYPTO(EVP_aes_192_cbc)() : FPBASE_CRYPTO(EVP_aes_192_ecb)();
    case 32:
      return cbc ? FPBASE_CRYPTO(EVP_aes_256_cbc)() : FPBASE_CRYPTO(EVP_aes_256_ecb)();
    default: return nullptr;
  }
}

EVP_CIPHER_CTX* makeCipher(AES_Mode mode, const unsigned char* key, int keyLength,
                           const unsigned char* iv, bool encrypt) {
  const EVP_CIPHER* cipher = cipherOf(mode, keyLength);
  if (!cipher || !key) return nullptr;
  static const unsigned char kZeroIv[16] = {};
  EVP_CIPHER_CTX* ctx = FPBASE_CRYPTO(EVP_CIPHER_CTX_new)();
  if (!ctx) return nullptr;
  const unsigned char* useIv = mode == AES_MODE_CBC ? (iv ? iv : kZeroIv) : nullptr;
  if (FPBASE_CRYPTO(EVP_CipherInit_ex)(ctx, cipher, nullptr, key, useIv, encrypt ? 1 : 0) != 1 ||
      FPBASE_CRYPTO(EVP_CIPHER_CTX_set_padding)(ctx, 0) != 1) {
    FPBASE_CRYPTO(EVP_CIPHER_CTX_free)(ctx);
    return nullptr;
  }
  return ctx;
}

// Runs whole blocks through the context; returns the bytes written or -1.
int runBlocks(EVP_CIPHER_CTX* ctx, const unsigned char* input, int bytes, unsigned char* output) {
  if (!ctx || bytes < 0 || (bytes > 0 && (!input || !output))) return -1;
  bytes -= bytes % 16;
  if (bytes == 0) return 0;
  int written = 0;
  if (FPBASE_CRYPTO(EVP_CipherUpdate)(ctx, output, &written, input, bytes) != 1 || written != bytes) return -1;
  return written;
}

}  // namespace

QXDigestContext::QXDigestContext(int algorithm, int length)
    : ctx_(FPBASE_CRYPTO(EVP_MD_CTX_new)()), algorithm_(algorithm), length_(length) {
  if (!ctx_) throw std::bad_alloc();
  restart();
}

QXDigestContext::~QXDigestContext() { FPBASE_CRYPTO(EVP_MD_CTX_free)(ctx_); }

void QXDigestContext::restart() { FPBASE_CRYPTO(EVP_DigestInit_ex)(ctx_, digestOf(algorithm_), nullptr); }

void QXDigestContext::Update(const void* data, size_t length) {
  if (length > 0 && data) FPBASE_CRYPTO(EVP_DigestUpdate)(ctx_, data, length);
}

void QXDigestContext::Final(unsigned char* digest) {
  unsigned int n = 0;
  FPBASE_CRYPTO(EVP_DigestFinal_ex)(ctx_, digest, &n);
  restart();
}

AES_Encryption::AES_Encryption(AES_Mode mode, const unsigned char* key, int keyLength,
                               const unsigned char* iv)
    : ctx_(makeCipher(mode, key, keyLength, iv, true)) {}

AES_Encryption::~AES_Encryption() { FPBASE_CRYPTO(EVP_CIPHER_CTX_free)(ctx_); }

int AES_Encryption::blockEncrypt(const unsigned char* input, int inputBits, unsigned char* output) {
  if (inputBits < 0) return -1;
  int n = runBlocks(ctx_, input, inputBits / 8, output);
  return n < 0 ? -1 : n * 8;
}

AES_Decryption::AES_Decryption(AES_Mode mode, const unsigned char* key, int keyLength,
                               const unsigned char* iv)
    : ctx_(makeCipher(mode, key, keyLength, iv, false)) {}

AES_Decryption::~AES_Decryption() { FPBASE_CRYPTO(EVP_CIPHER_CTX_free)(ctx_); }

int AES_Decryption::blockDecrypt(const unsigned char* input, int inputBits, unsigned char* output) {
  if (inputBits < 0) return -1;
  int n = runBlocks(ctx_, input, inputBits / 8, output);
  return n < 0 ? -1 : n * 8;
}

int AES_Decryption::padDecrypt(const unsigned char* input, int inputBytes, unsigned char* output) {
  if (!ctx_ || inputBytes <= 0 || inputBytes % 16 != 0) return -1;
  int n = runBlocks(ctx_, input, inputBytes, output);
  if (n != inputBytes) return -1;
  unsigned pad = output[n - 1];
  if (pad < 1 || pad > 16) return -1;
  for (int i = n - static_cast<int>(pad); i < n; ++i) {
    if (output[i] != pad) return -1;
  }
  return n - static_cast<int>(pad);
}

}  // namespace QXCommonNS
