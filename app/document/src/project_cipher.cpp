/*
 * Encrypts zip packages with a password and decrypts them again, streaming block by block from an
 * input stream to a byte sink. Two layouts exist, told apart by a 4-byte marker: RC4 with an MD5
 * key, and AES-256-GCM with a PBKDF2 key. The file-level functions at the end write the AES layout
 * and read both. The stream and file functions share their result codes: 0 copied as is because
 * the password is empty, 1 done, 2 wrong password or content that is not a zip, 3 a failed
 * operation, 4 a damaged AES package.
 */
#include "document/project_cipher.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "fpbase/atomic_file.h"
#include "fpbase/environment.h"
#include "fpbase/lazy_library.h"
#include "fpbase/rc4.h"

namespace {

constexpr uint8_t kZipSignature[4] = {0x50, 0x4B, 0x03, 0x04};
constexpr size_t kSaltSize = 16;
constexpr size_t kNonceSize = 12;
constexpr size_t kAuthTagSize = 16;
// The header is 37 bytes: marker at 0, a byte that must be 1 at 4, the round count at 5, the salt
// at 9 and the nonce at 25. The offsets 9 and 9 + kSaltSize used below follow from this.
constexpr size_t kAesHeaderSize = 4 + 1 + 4 + kSaltSize + kNonceSize;
// The round count is read from the file, so this bound keeps a damaged header from demanding
// billions of rounds.
constexpr uint32_t kMaxKdfRounds = 4 * kProjectKdfRounds;

// Gives the UTF-16 code units low byte first on any machine, without a terminator: "A" becomes 41
// 00. Both key derivations use these bytes, so a change here would make existing packages
// unreadable.
std::string PasswordBytes(const icu::UnicodeString& password) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(password.length()) * 2);
  for (int32_t i = 0; i < password.length(); ++i) {
    char16_t u = password.charAt(i);
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// Reads up to n bytes; last is set when the input ended during the read.
size_t ReadBlock(std::istream& in, uint8_t* buf, size_t n, bool& last) {
  in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
  size_t got = static_cast<size_t>(in.gcount());
  // When the input ends exactly at a block boundary, the end may show only on the next read, which
  // then returns 0 bytes with last set. Callers must therefore accept an empty final block.
  last = in.eof() || got < n;
  return got;
}

int32_t CopyAll(CPWByteSink& out, std::istream& in) {
  std::vector<uint8_t> buf(kProjectCipherBlock);
  bool last = false;
  while (!last) {
    size_t n = ReadBlock(in, buf.data(), buf.size(), last);
    if (n > 0 && !out.Write(buf.data(), n)) return 3;
  }
  return 0;
}

// Frees the context on every early return of the functions that use it.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { FPBASE_CRYPTO(EVP_CIPHER_CTX_free)(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The salt and round count come from the header, so decryption can rebuild the same 32-byte key
// from the password.
bool DeriveAesKey(const icu::UnicodeString& password, const uint8_t* salt, uint32_t rounds, uint8_t key[32]) {
  std::string pw = PasswordBytes(password);
  return FPBASE_CRYPTO(PKCS5_PBKDF2_HMAC)(pw.data(), static_cast<int>(pw.size()), salt, static_cast<int>(kSaltSize),
                                          static_cast<int>(rounds), FPBASE_CRYPTO(EVP_sha256)(), 32, key) == 1;
}

// Stored high byte first whatever the machine: 200000 is written as 00 03 0D 40. GetU32 is the
// inverse.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// One pass over the AES body: with out null only the tag is checked.
int32_t AesDecryptPass(const uint8_t key[32], const uint8_t* header, std::istream& in, uint64_t bodyLength,
                       const uint8_t tag[kAuthTagSize], CPWByteSink* out) {
  // The cipher is chosen first without a key, because the nonce length has to be set before the
  // key and nonce are given.
  CipherCtx ctx(FPBASE_CRYPTO(EVP_CIPHER_CTX_new)());
  if (!ctx ||
      FPBASE_CRYPTO(EVP_DecryptInit_ex)(ctx.get(), FPBASE_CRYPTO(EVP_aes_256_gcm)(), nullptr, nullptr, nullptr) != 1 ||
      FPBASE_CRYPTO(EVP_CIPHER_CTX_ctrl)(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                                         nullptr) != 1 ||
      FPBASE_CRYPTO(EVP_DecryptInit_ex)(ctx.get(), nullptr, nullptr, key, header + 9 + kSaltSize) != 1)
    return 3;
  // The header is bound to the body as associated data.
  int outLen = 0;
  // A null output pointer marks the data as associated. It must be passed before the body and be
  // the same bytes as on encryption, or the tag will not match.
  if (FPBASE_CRYPTO(EVP_DecryptUpdate)(ctx.get(), nullptr, &outLen, header, static_cast<int>(kAesHeaderSize)) != 1)
    return 3;
  // The stream may carry an end or fail state from earlier reads, and seekg does nothing while the
  // fail state is set. Clearing it lets each pass start again at the body.
  in.clear();
  in.seekg(static_cast<std::streamoff>(kAesHeaderSize));
  if (!in) return 3;
  std::vector<uint8_t> buf(kProjectCipherBlock), plain(kProjectCipherBlock + 32);
  uint64_t left = bodyLength;
  bool first = true;
  while (left > 0) {
    // Reads are bounded by the body length so that the tag stored behind the body is never fed to
    // the cipher.
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(want));
    if (static_cast<size_t>(in.gcount()) != want) return 4;
    left -= want;
    if (FPBASE_CRYPTO(EVP_DecryptUpdate)(ctx.get(), plain.data(), &outLen, buf.data(), static_cast<int>(want)) != 1)
      return 3;
    if (out) {
      // Tested only when writing, after an earlier pass has accepted the tag, so a mismatch here
      // means the encrypted content is not a zip. Nothing has been written at that point.
      if (first && (outLen < 4 || std::memcmp(plain.data(), kZipSignature, 4) != 0)) return 2;
      if (!out->Write(plain.data(), static_cast<size_t>(outLen))) return 3;
    }
    first = false;
  }
  if (FPBASE_CRYPTO(EVP_CIPHER_CTX_ctrl)(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAuthTagSize),
                                         const_cast<uint8_t*>(tag)) != 1)
    return 3;
  // The final call compares the tag. A wrong password and altered data fail alike, so both give 2.
  // GCM adds no bytes here, so there is nothing more to write.
  if (FPBASE_CRYPTO(EVP_DecryptFinal_ex)(ctx.get(), plain.data(), &outLen) != 1) return 2;
  return 1;
}

// Needs a seekable stream, since it locates the tag from the file size and reads the body twice.
int32_t DecryptAes(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in) {
  uint8_t header[kAesHeaderSize];
  in.clear();
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (!in || size < 0) return 3;
  // A header that no password could make right is damage, not a wrong password.
  if (static_cast<uint64_t>(size) < kAesHeaderSize + kAuthTagSize) return 4;
  in.seekg(0);
  in.read(reinterpret_cast<char*>(header), kAesHeaderSize);
  if (in.gcount() != static_cast<std::streamsize>(kAesHeaderSize)) return 4;
  if (header[4] != 1) return 4;
  uint32_t rounds = GetU32(header + 5);
  // EncryptProjectFileAes clamps its rounds to this same range, so what it writes is accepted
  // here.
  if (rounds < kProjectKdfRounds || rounds > kMaxKdfRounds) return 4;
  // What lies between header and tag is the body: a file of 1053 bytes has 1053 - 37 - 16 = 1000
  // body bytes, with the tag at offset 1037.
  uint64_t bodyLength = static_cast<uint64_t>(size) - kAesHeaderSize - kAuthTagSize;
  if (bodyLength < 4) return 4;
  uint8_t tag[kAuthTagSize];
  in.seekg(static_cast<std::streamoff>(kAesHeaderSize + bodyLength));
  in.read(reinterpret_cast<char*>(tag), kAuthTagSize);
  if (in.gcount() != static_cast<std::streamsize>(kAuthTagSize)) return 4;
  uint8_t key[32];
  if (!DeriveAesKey(password, header + 9, rounds, key)) return 3;
  // The first pass only checks the tag, so no plain text reaches the sink before the whole body
  // has been verified.
  int32_t checked = AesDecryptPass(key, header, in, bodyLength, tag, nullptr);
  if (checked != 1) return checked;
  return AesDecryptPass(key, header, in, bodyLength, tag, &out);
}

}  // namespace

// These codes are separate from the result codes of the other functions: 4 is a plain zip, 100
// either encrypted layout, and 0 anything else, including fewer than 4 bytes.
int32_t ClassifyProjectHeader(const uint8_t* head, size_t n) {
  if (n < 4) return 0;
  if (std::memcmp(head, kZipSignature, 4) == 0) return 4;
  if (std::memcmp(head, kProjectMarkerRc4, 4) == 0 || std::memcmp(head, kProjectMarkerAes, 4) == 0) return 100;
  return 0;
}

// The key depends on the password alone, so the RC4 layout needs no header beyond its marker.
bool DeriveProjectKey(const icu::UnicodeString& password, uint8_t key[16]) {
  std::string pw = PasswordBytes(password);
  unsigned int len = 0;
  return FPBASE_CRYPTO(EVP_Digest)(pw.data(), pw.size(), key, &len, FPBASE_CRYPTO(EVP_md5)(), nullptr) == 1 &&
         len == 16;
}

int32_t EncryptProjectFile(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in) {
  if (password.isEmpty()) return CopyAll(out, in);
  uint8_t key[16];
  if (!DeriveProjectKey(password, key)) return 3;
  fpbase::Rc4 rc4(key, sizeof key);
  std::vector<uint8_t> buf(kProjectCipherBlock);
  bool last = false, first = true;
  while (!last) {
    size_t n = ReadBlock(in, buf.data(), buf.size(), last);
    if (first) {
      // The checks come before the marker is written and before the buffer is encrypted in place,
      // so refused input leaves the sink untouched.
      if (n < 4) return 3;
      if (std::memcmp(buf.data(), kZipSignature, 4) != 0) return 2;
      if (!out.Write(kProjectMarkerRc4, 4)) return 3;
      first = false;
    }
    // One cipher object serves all blocks because the key stream continues from one to the next.
    // The output is as long as the input, plus the 4-byte marker.
    rc4.process(buf.data(), buf.data(), n);
    if (n > 0 && !out.Write(buf.data(), n)) return 3;
  }
  return 1;
}

int32_t EncryptProjectFileAes(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in,
                              fpbase::Random* random, uint32_t rounds) {
  if (password.isEmpty()) return CopyAll(out, in);
  // A round count outside the accepted range is moved to the nearest bound, not refused.
  if (rounds < kProjectKdfRounds) rounds = kProjectKdfRounds;
  if (rounds > kMaxKdfRounds) rounds = kMaxKdfRounds;
  // Declared outside the condition so that it outlives the pointer that may refer to it.
  fpbase::SecureRandom secure;
  if (!random) random = &secure;
  uint8_t header[kAesHeaderSize];
  std::memcpy(header, kProjectMarkerAes, 4);
  header[4] = 1;
  PutU32(header + 5, rounds);
  // Salt and nonce lie side by side, so one call fills all 28 bytes. They must be fresh for each
  // package, as GCM must not reuse a nonce with the same key.
  if (!random->fill(header + 9, kSaltSize + kNonceSize)) return 3;
  uint8_t key[32];
  if (!DeriveAesKey(password, header + 9, rounds, key)) return 3;
  CipherCtx ctx(FPBASE_CRYPTO(EVP_CIPHER_CTX_new)());
  if (!ctx ||
      FPBASE_CRYPTO(EVP_EncryptInit_ex)(ctx.get(), FPBASE_CRYPTO(EVP_aes_256_gcm)(), nullptr, nullptr, nullptr) != 1 ||
      FPBASE_CRYPTO(EVP_CIPHER_CTX_ctrl)(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                                         nullptr) != 1 ||
      FPBASE_CRYPTO(EVP_EncryptInit_ex)(ctx.get(), nullptr, nullptr, key, header + 9 + kSaltSize) != 1)
    return 3;
  int outLen = 0;
  if (FPBASE_CRYPTO(EVP_EncryptUpdate)(ctx.get(), nullptr, &outLen, header, static_cast<int>(kAesHeaderSize)) != 1)
    return 3;
  std::vector<uint8_t> buf(kProjectCipherBlock), enc(kProjectCipherBlock + 32);
  bool last = false, first = true;
  while (!last) {
    size_t n = ReadBlock(in, buf.data(), buf.size(), last);
    if (first) {
      if (n < 4) return 3;
      if (std::memcmp(buf.data(), kZipSignature, 4) != 0) return 2;
      if (!out.Write(header, sizeof header)) return 3;
      first = false;
    }
    if (n == 0) continue;
    if (FPBASE_CRYPTO(EVP_EncryptUpdate)(ctx.get(), enc.data(), &outLen, buf.data(), static_cast<int>(n)) != 1)
      return 3;
    if (!out.Write(enc.data(), static_cast<size_t>(outLen))) return 3;
  }
  if (FPBASE_CRYPTO(EVP_EncryptFinal_ex)(ctx.get(), enc.data(), &outLen) != 1) return 3;
  if (outLen > 0 && !out.Write(enc.data(), static_cast<size_t>(outLen))) return 3;
  uint8_t tag[kAuthTagSize];
  // The tag exists only after the final call. It goes last in the output, where DecryptAes looks
  // for it.
  if (FPBASE_CRYPTO(EVP_CIPHER_CTX_ctrl)(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAuthTagSize), tag) != 1)
    return 3;
  if (!out.Write(tag, sizeof tag)) return 3;
  return 1;
}

// Any marker other than the AES one takes the RC4 path, where the decrypted zip signature decides
// whether the key was right.
int32_t DecryptProjectFile(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in) {
  if (password.isEmpty()) return CopyAll(out, in);
  uint8_t marker[4];
  in.read(reinterpret_cast<char*>(marker), 4);
  if (in.gcount() < 4) return 2;
  if (std::memcmp(marker, kProjectMarkerAes, 4) == 0) return DecryptAes(password, out, in);
  uint8_t key[16];
  if (!DeriveProjectKey(password, key)) return 3;
  // The marker has already been read, so the key stream starts with the first byte behind it, as
  // it did on encryption.
  fpbase::Rc4 rc4(key, sizeof key);
  std::vector<uint8_t> buf(kProjectCipherBlock);
  bool last = false, first = true;
  while (!last) {
    size_t n = ReadBlock(in, buf.data(), buf.size(), last);
    rc4.process(buf.data(), buf.data(), n);
    if (first) {
      if (n < 4) return 3;
      if (std::memcmp(buf.data(), kZipSignature, 4) != 0) return 2;
      first = false;
    }
    if (n > 0 && !out.Write(buf.data(), n)) return 3;
  }
  return 1;
}

namespace {

class AtomicSink : public CPWByteSink {
public:
  explicit AtomicSink(fpbase::AtomicFile& file) : m_file(file) {}
  bool Write(const void* data, size_t n) override { return m_file.write(data, n); }
  fpbase::AtomicFile& m_file;
};

// Does not own the stream: DecipherPackageFile closes it itself and checks the result.
class FileSink : public CPWByteSink {
public:
  explicit FileSink(std::FILE* f) : m_f(f) {}
  bool Write(const void* data, size_t n) override { return std::fwrite(data, 1, n, m_f) == n; }
  std::FILE* m_f;
};

}  // namespace

int32_t EncipherPackageFile(const icu::UnicodeString& password, const std::string& zipPath,
                            const std::string& targetPath) {
  std::ifstream in(zipPath, std::ios::binary);
  if (!in) return 3;
  fpbase::AtomicFile file(targetPath);
  if (!file.open()) return 3;
  AtomicSink sink(file);
  int32_t result = EncryptProjectFileAes(password, sink, in);
  // Returning without a commit leaves the new content out of the target. A plain copy made with an
  // empty password, result 0, is committed like an encrypted one.
  if (result != 0 && result != 1) return result;
  return file.commit() ? result : 3;
}

int32_t DecipherPackageFile(const icu::UnicodeString& password, const std::string& packagePath,
                            const std::string& zipPath) {
  std::ifstream in(packagePath, std::ios::binary);
  if (!in) return 3;
  std::FILE* f = std::fopen(zipPath.c_str(), "wb");
  if (!f) return 3;
  FileSink sink(f);
  int32_t result = DecryptProjectFile(password, sink, in);
  // Buffered bytes may be written only on closing, so a failed close turns a success into 3.
  bool closed = std::fclose(f) == 0;
  if (result == 0 || result == 1) return closed ? result : 3;
  // The zip is written in place, so a failure midway can leave part of the plain content.
  // Reopening the file for writing cuts it to zero length.
  std::FILE* empty = std::fopen(zipPath.c_str(), "wb");
  if (empty) std::fclose(empty);
  return result;
}
