// Ciphers and digests of the PDF security handler: RC4, AES (ECB and CBC with
// PDF block padding), MD5 and SHA-256/384/512.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fpbase/rc4.h"

namespace pcrypt {

// ---- RC4 ------------------------------------------------------------------

// The key schedule: 256 permutation bytes and the indices i and j.
using RC4Schedule = fpbase::Rc4;

class PDFEncryptionRC4 {
public:
  PDFEncryptionRC4() = default;
  virtual ~PDFEncryptionRC4() = default;

  void prepareKey(const uint8_t* key, size_t keyLength, RC4Schedule& schedule) const;
  // XORs the key stream into the buffer; i and j stay in the schedule.
  void crypt(uint8_t* buffer, size_t length, RC4Schedule& schedule) const;
  void cryptBuffer(uint8_t* buffer, size_t length, const uint8_t* key, size_t keyLength) const;
  // Processes the first n bytes and keeps exactly those. When the string is
  // shorter than n, only what it holds is processed and false is returned.
  bool cryptString(std::string& data, size_t n, const std::string& key) const;
};

// RC4 over the first length bytes of data, which then holds exactly them.
bool rc4Crypt(PDFEncryptionRC4& rc4, std::string& data, size_t length, const std::string& key);

// ---- AES ------------------------------------------------------------------

class AESCipher {
public:
  enum Mode { kECB = 0, kCBC = 1 };
  enum Direction { kEncrypt = 0, kDecrypt = 1 };

  // keyLengthCode: 0 for 16-byte keys, 1 for 24, 2 for 32. iv null means 16
  // zero bytes. 0 on success, -1 mode, -2 direction, -3 key length code, -4 no key.
  int init(int mode, int direction, const uint8_t* key, int keyLengthCode,
           const uint8_t* iv = nullptr);

  // Whole blocks without padding; lengths in bits. Returns the bits done,
  // 0 for no input, -5 not initialised, -6 the wrong direction.
  int64_t encryptBlocks(const uint8_t* in, int64_t lengthBits, uint8_t* out);
  int64_t decryptBlocks(const uint8_t* in, int64_t lengthBits, uint8_t* out);

  // Pads with 1 to 16 bytes of the padding length and encrypts; out needs
  // length + 16 bytes. Returns the output length, 0 for no input or a negative
  // length, -5 not initialised or set up for decryption.
  int64_t encryptPadded(const uint8_t* in, int64_t length, uint8_t* out);
  // Decrypts and removes the padding; out needs length bytes. Returns the
  // plaintext length, 0 for no input, -5 not initialised, -6 set up for
  // encryption, -7 a length that is not whole blocks or malformed padding.
  int64_t decryptPadded(const uint8_t* in, int64_t length, uint8_t* out);

  bool valid() const { return valid_; }
  int rounds() const { return rounds_; }

  // Back to the state of a new object.
  void reset();

private:
  bool run(bool encrypt, const uint8_t* in, size_t n, uint8_t* out) const;

  bool valid_ = false;
  int mode_ = kECB;
  int direction_ = kEncrypt;
  uint8_t iv_[16] = {};
  int rounds_ = 0;
  uint8_t key_[32] = {};
  size_t keyBytes_ = 0;
  bool thirdMode_ = false;  // set up through aesSetup with mode 2; cannot encrypt
  friend int aesSetup(AESCipher&, int, int, const uint8_t*, int, const uint8_t*);
  friend int64_t aesEncrypt(AESCipher&, const uint8_t*, int64_t, uint8_t*);
};

// The context-style entry points of the same cipher.
void aesInit(AESCipher& context);
// Mode 0 ECB, 1 CBC, 2 a chaining mode that is accepted here but cannot encrypt.
int aesSetup(AESCipher& context, int mode, int direction, const uint8_t* key, int keySizeCode,
             const uint8_t* iv);
// encryptPadded, with -1 for mode 2.
int64_t aesEncrypt(AESCipher& context, const uint8_t* in, int64_t length, uint8_t* out);

// ---- Digests --------------------------------------------------------------

// Reset, update and final steps over OpenSSL's digests. final() leaves the
// context reset for the next message.
class Digest {
public:
  enum Kind { kMD5, kSHA256, kSHA384, kSHA512 };
  explicit Digest(Kind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void reset();
  void update(const void* data, size_t n);
  void update(const std::string& s) { update(s.data(), s.size()); }
  // Writes size() bytes.
  void final(uint8_t* out);
  std::string final();
  size_t size() const;

private:
  Kind kind_;
  void* ctx_;
};

class MD5 : public Digest { public: MD5() : Digest(kMD5) {} };
class SHA256 : public Digest { public: SHA256() : Digest(kSHA256) {} };
class SHA384 : public Digest { public: SHA384() : Digest(kSHA384) {} };
class SHA512 : public Digest { public: SHA512() : Digest(kSHA512) {} };

std::string md5(const std::string& data);
std::string sha256(const std::string& data);
std::string sha384(const std::string& data);
std::string sha512(const std::string& data);

// out = the first min(n, 16) bytes of the MD5 digest of the whole string.
void md5Prefix(const std::string& in, std::string& out, size_t n);
// The same over count bytes into a buffer of at least min(n, 16) bytes.
void md5PrefixRaw(const uint8_t* bytes, size_t count, uint8_t* out, size_t n);

}  // namespace pcrypt
