// The password layer of a project package. Two forms share the first three
// bytes of their marker, so the opening tells them from a plain archive:
//   50 34 02 FA  the whole archive under RC4 keyed by MD5 of the password
//                (read for old packages; written only on explicit request),
//   50 34 02 FB  version byte 1, PBKDF2-SHA256 rounds (4 bytes, big-endian),
//                16-byte salt, 12-byte nonce, the archive under AES-256-GCM,
//                16-byte tag. What new packages use.
// Results: 0 empty password (input copied unchanged), 1 done, 2 the input is
// not what it should be (no zip signature, a wrong password, a failed tag),
// 3 a failure (cipher, output write, short first block), 4 a damaged
// enciphered form (too short for its header and tag, an unknown version, a
// round count out of range) that no password could open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include <unicode/unistr.h>

namespace fpbase {
class Random;
}

// Where enciphered or deciphered bytes go; false when a write failed.
class CPWByteSink {
public:
  virtual ~CPWByteSink() = default;
  virtual bool Write(const void* data, size_t n) = 0;
};

class CPWStringSink : public CPWByteSink {
public:
  bool Write(const void* data, size_t n) override {
    m_bytes.append(static_cast<const char*>(data), n);
    return true;
  }
  std::string m_bytes;
};

constexpr size_t kProjectCipherBlock = 102400;
constexpr uint32_t kProjectKdfRounds = 600000;
constexpr uint8_t kProjectMarkerRc4[4] = {0x50, 0x34, 0x02, 0xFA};
constexpr uint8_t kProjectMarkerAes[4] = {0x50, 0x34, 0x02, 0xFB};

// The classifier's codes for the first bytes of a file: 4 a plain package,
// 100 an enciphered one (either form), 0 neither.
int32_t ClassifyProjectHeader(const uint8_t* head, size_t n);

// The old key: MD5 of the password's UTF-16 code units, low byte first.
bool DeriveProjectKey(const icu::UnicodeString& password, uint8_t key[16]);

// The old form; kept for reading and for tests against other implementations.
int32_t EncryptProjectFile(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in);
// The current form. random gives salt and nonce (a secure source when null);
// rounds below kProjectKdfRounds are raised to it.
int32_t EncryptProjectFileAes(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in,
                              fpbase::Random* random = nullptr, uint32_t rounds = kProjectKdfRounds);
// Deciphers either form (by the marker's fourth byte). The AES form is
// checked whole before a byte is written, so a refused input writes nothing;
// in must be seekable for it.
int32_t DecryptProjectFile(const icu::UnicodeString& password, CPWByteSink& out, std::istream& in);

// Enciphers the archive at zipPath into targetPath (the current form): the
// target is written beside itself and renamed into place only on success, so
// it never holds a plain or partial archive. Results as above.
int32_t EncipherPackageFile(const icu::UnicodeString& password, const std::string& zipPath,
                            const std::string& targetPath);
// Deciphers packagePath into zipPath (created or emptied). On a result other
// than 0 or 1 zipPath is left empty.
int32_t DecipherPackageFile(const icu::UnicodeString& password, const std::string& packagePath,
                            const std::string& zipPath);
