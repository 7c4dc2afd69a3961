// Digests and ciphers: MD5, SHA-256/384/512, RC4 and AES (ECB and CBC).
// The digests and AES run on OpenSSL; RC4 is fpbase's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fpbase/rc4.h"

struct evp_md_ctx_st;
struct evp_cipher_ctx_st;

namespace QXCommonNS {

// Common body of the digest contexts. Update adds bytes; Final writes the
// digest and starts the context over, so that it can be used again.
class QXDigestContext {
public:
  QXDigestContext(const QXDigestContext&) = delete;
  QXDigestContext& operator=(const QXDigestContext&) = delete;
  ~QXDigestContext();

  void Update(const void* data, size_t length);
  void Final(unsigned char* digest);
  int getDigestLength() const { return length_; }

protected:
  QXDigestContext(int algorithm, int length);

private:
  void restart();
  evp_md_ctx_st* ctx_;
  int algorithm_;
  int length_;
};

class MD5_CTX : public QXDigestContext {
public:
  enum { DIGEST_LENGTH = 16 };
  MD5_CTX() : QXDigestContext(0, DIGEST_LENGTH) {}
};

class SHA256_CTX : public QXDigestContext {
public:
  enum { DIGEST_LENGTH = 32 };
  SHA256_CTX() : QXDigestContext(1, DIGEST_LENGTH) {}
};

class SHA384_CTX : public QXDigestContext {
public:
  enum { DIGEST_LENGTH = 48 };
  SHA384_CTX() : QXDigestContext(2, DIGEST_LENGTH) {}
};

class SHA512_CTX : public QXDigestContext {
public:
  enum { DIGEST_LENGTH = 64 };
  SHA512_CTX() : QXDigestContext(3, DIGEST_LENGTH) {}
};

// RC4 with a key of keyLength bytes (a negative length counts as 0).
class RC4_KEY {
public:
  RC4_KEY(int keyLength, const unsigned char* key)
      : rc4_(key, keyLength > 0 ? static_cast<size_t>(keyLength) : 0) {}
  // Transforms length bytes; in and out may be the same buffer.
  void RC4(size_t length, const unsigned char* in, unsigned char* out) {
    rc4_.process(in, out, length);
  }

private:
  fpbase::Rc4 rc4_;
};

enum AES_Mode { AES_MODE_ECB = 0, AES_MODE_CBC = 1 };

// AES with a key of 16, 24 or 32 bytes. In CBC mode the chaining value runs on
// from one call to the next; a null IV is sixteen zero bytes. Input and output
// lengths of the block operations are in bits and only whole 128-bit blocks
// are processed. Every operation returns a negative value when the key, the
// mode or the arguments are not usable.
class AES_Encryption {
public:
  AES_Encryption(AES_Mode mode, const unsigned char* key, int keyLength,
                 const unsigned char* iv = nullptr);
  AES_Encryption(const AES_Encryption&) = delete;
  AES_Encryption& operator=(const AES_Encryption&) = delete;
  ~AES_Encryption();

  bool isValid() const { return ctx_ != nullptr; }
  // Encrypts the whole blocks of inputBits bits; returns the bits written.
  int blockEncrypt(const unsigned char* input, int inputBits, unsigned char* output);

private:
  evp_cipher_ctx_st* ctx_ = nullptr;
};

class AES_Decryption {
public:
  AES_Decryption(AES_Mode mode, const unsigned char* key, int keyLength,
                 const unsigned char* iv = nullptr);
  AES_Decryption(const AES_Decryption&) = delete;
  AES_Decryption& operator=(const AES_Decryption&) = delete;
  ~AES_Decryption();

  bool isValid() const { return ctx_ != nullptr; }
  // Decrypts the whole blocks of inputBits bits; returns the bits written.
  int blockDecrypt(const unsigned char* input, int inputBits, unsigned char* output);
  // Decrypts inputBytes bytes (a positive multiple of 16) into output (room
  // for inputBytes) and removes the PKCS#5 block pad; returns the bytes left,
  // or a negative value for a bad length or a bad pad.
  int padDecrypt(const unsigned char* input, int inputBytes, unsigned char* output);

private:
  evp_cipher_ctx_st* ctx_ = nullptr;
};

}  // namespace QXCommonNS
