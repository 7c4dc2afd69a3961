// Reader side of the standard security handler: file keys and password tests.
#include <cstring>

#include "fpbase/environment.h"
#include "handler_common.h"
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/handler.h"
#include "pdfsecurity/password_text.h"

namespace pcrypt {

const uint8_t kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace internal {

std::string paddingString() {
  return std::string(reinterpret_cast<const char*>(kPasswordPadding), 32);
}

int algorithm2KeyBytes(const HandlerState& s) {
  if (s.keyLength <= 0 || s.keyLength > 128 || s.keyLength % 8 != 0) return 0;
  return s.keyLength / 8;
}

std::string rc4(const std::string& data, const std::string& key) {
  std::string out = data;
  PDFEncryptionRC4().cryptString(out, out.size(), key);
  return out;
}

namespace {
std::string xorKey(const std::string& key, int i) {
  std::string k = key;
  for (char& c : k) c = static_cast<char>(static_cast<uint8_t>(c) ^ i);
  return k;
}
}  // namespace

std::string rc4Forward20(const std::string& data, const std::string& key) {
  std::string out = rc4(data, key);
  for (int i = 1; i <= 19; ++i) out = rc4(out, xorKey(key, i));
  return out;
}

std::string rc4Backward20(const std::string& data, const std::string& key) {
  std::string out = data;
  for (int i = 19; i >= 0; --i) out = rc4(out, xorKey(key, i));
  return out;
}

std::string ownerRc4Key(const HandlerState& s, const std::string& ownerPassword) {
  std::string key;
  HandlerState probe = s;
  if (!computeFileKey(probe, padPassword(ownerPassword), true, true, &key)) return {};
  return key;
}

std::string saltedHash(const HandlerState& s, const std::string& password,
                       const std::string& salt, const std::string& U) {
  std::string h = sha256(password + salt + U);
  if (s.R == 6) h = hashRevision6(password, h, U);
  return h;
}

bool aes256NoPad(bool encrypt, int mode, const std::string& key, const std::string& in,
                 std::string& out) {
  if (key.size() != 32 || in.empty() || in.size() % 16 != 0) return false;
  AESCipher aes;
  if (aes.init(mode, encrypt ? AESCipher::kEncrypt : AESCipher::kDecrypt,
               reinterpret_cast<const uint8_t*>(key.data()), 2) != 0)
    return false;
  out.assign(in.size(), '\0');
  const auto* src = reinterpret_cast<const uint8_t*>(in.data());
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  const int64_t bits = static_cast<int64_t>(in.size()) * 8;
  return (encrypt ? aes.encryptBlocks(src, bits, dst) : aes.decryptBlocks(src, bits, dst)) == bits;
}

bool randomBytes(fpbase::Random* random, std::string& out, size_t n) {
  out.assign(n, '\0');
  fpbase::SecureRandom strong;
  fpbase::Random& source = random ? *random : strong;
  if (!source.fill(out.data(), n)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace internal

using namespace internal;

std::string padPassword(const std::string& password) {
  std::string out = password.substr(0, 32);
  out.append(reinterpret_cast<const char*>(kPasswordPadding), 32 - out.size());
  return out;
}

// ---- Revision 6 hash ----------------------------------------------------------

std::string hashRevision6(const std::string& password, const std::string& K0,
                          const std::string& U) {
  std::string K = K0.substr(0, 32);
  if (K.size() < 32) K.resize(32, '\0');
  std::string E;
  // The stop rule below ends the loop by round 287 at the latest.
  for (int round = 0;; ++round) {
    std::string unit = password + K + U;
    std::string K1;
    K1.reserve(unit.size() * 64);
    for (int k = 0; k < 64; ++k) K1 += unit;
    AESCipher aes;
    aes.init(AESCipher::kCBC, AESCipher::kEncrypt, reinterpret_cast<const uint8_t*>(K.data()), 0,
             reinterpret_cast<const uint8_t*>(K.data() + 16));
    E.assign(K1.size(), '\0');
    aes.encryptBlocks(reinterpret_cast<const uint8_t*>(K1.data()),
                      static_cast<int64_t>(K1.size()) * 8, reinterpret_cast<uint8_t*>(E.data()));
    unsigned sum = 0;
    for (int k = 0; k < 16; ++k) sum += static_cast<uint8_t>(E[k]) % 3;
    switch (sum % 3) {
      case 0: K = sha256(E); break;
      case 1: K = sha384(E); break;
      default: K = sha512(E); break;
    }
    // After the 64 rounds 0..63, stop once the last byte of E is at most
    // the count of rounds done less 32.
    const int done = round + 1;
    if (done >= 64 && static_cast<uint8_t>(E.back()) <= done - 32) break;
  }
  return K.substr(0, 32);
}

// ---- File keys ------------------------------------------------------------------

bool fileKeyFromEncryptedKey(HandlerState& state, const std::string& password, bool owner,
                             std::string& key) {
  const std::string pw = truncatePassword(password);
  const std::string& sealed = owner ? state.OE : state.UE;
  if (state.O.size() < 48 || state.U.size() < 48 || sealed.size() < 32) return false;
  const std::string U48 = state.U.substr(0, 48);
  const std::string h = owner ? saltedHash(state, pw, state.O.substr(40, 8), U48)
                              : saltedHash(state, pw, state.U.substr(40, 8), std::string());
  return aes256NoPad(false, AESCipher::kCBC, h, sealed.substr(0, 32), key);
}

bool computeFileKey(HandlerState& state, const std::string& password, bool toOutput,
                    bool ownerPath, std::string* out) {
  if (!supportedRevision(state.R)) return false;
  std::string key;
  if (usesSha2Path(state)) {
    if (!fileKeyFromEncryptedKey(state, password, ownerPath, key)) return false;
  } else {
    const int n = algorithm2KeyBytes(state);
    if (n == 0) return false;
    MD5 md5;
    if (ownerPath) {
      md5.update(password);
    } else {
      md5.update(padPassword(password));
      md5.update(state.O);
      const uint32_t p = static_cast<uint32_t>(state.P);
      const uint8_t pBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
      md5.update(pBytes, 4);
      md5.update(state.fileId);
      // Only revision 4 and later know unencrypted metadata.
      if (state.R >= 4 && !state.encryptMetadata) md5.update("\xFF\xFF\xFF\xFF", 4);
    }
    key = md5.final().substr(0, static_cast<size_t>(n));
    if (state.R >= 3)
      for (int k = 0; k < 50; ++k) key = pcrypt::md5(key).substr(0, static_cast<size_t>(n));
  }
  if (toOutput) {
    if (out) *out = std::move(key);
  } else {
    state.fileKey = std::move(key);
  }
  return true;
}

// ---- Password tests, revisions 5 and 6 ----------------------------------------------

namespace {

bool sameBytes(const std::string& a, size_t aOff, const std::string& b, size_t n) {
  return a.size() >= aOff + n && b.size() >= n && std::memcmp(a.data() + aOff, b.data(), n) == 0;
}

bool userHashMatches(HandlerState& state, const std::string& password) {
  if (state.U.size() < 48) return false;
  const std::string h =
      saltedHash(state, truncatePassword(password), state.U.substr(32, 8), std::string());
  return sameBytes(state.U, 0, h, 32);
}

bool ownerHashMatches(HandlerState& state, const std::string& password) {
  if (state.O.size() < 48 || state.U.size() < 48) return false;
  const std::string h =
      saltedHash(state, truncatePassword(password), state.O.substr(32, 8), state.U.substr(0, 48));
  return sameBytes(state.O, 0, h, 32);
}

bool ownerTestSha2(HandlerState& state, const std::string& password) {
  if (!ownerHashMatches(state, password)) return false;
  std::string key;
  if (!fileKeyFromEncryptedKey(state, password, true, key)) return false;
  state.fileKey = std::move(key);
  return true;
}

// Revision 2: the user entry is the padding string under the key.
bool userEntryMatchesR2(const HandlerState& state, const std::string& key) {
  if (state.U.size() < 32 || key.empty()) return false;
  return rc4(state.U.substr(0, 32), key) == paddingString();
}

}  // namespace

bool checkUserPasswordR5(HandlerState& state, const std::string& password) {
  return state.R == 5 && servable(state) && userHashMatches(state, password);
}

// Tests the given password only: a key already in the state (from an owner
// test, say) does not make another password the user password.
bool checkUserPasswordR6(HandlerState& state, const std::string& password) {
  return state.R == 6 && servable(state) && userHashMatches(state, password);
}

bool checkOwnerPasswordR5(HandlerState& state, const std::string& password) {
  return state.R == 5 && servable(state) && ownerTestSha2(state, password);
}

bool checkOwnerPasswordR6(HandlerState& state, const std::string& password) {
  return state.R == 6 && servable(state) && ownerTestSha2(state, password);
}

// ---- Password tests, revisions 2 to 4 -----------------------------------------------

bool verifyUserEntry(HandlerState& state, const std::string& paddedPassword, bool recompute) {
  if (state.R != 3 && state.R != 4) return false;
  if (recompute) checkUserPassword(state, paddedPassword);
  if (state.fileKey.empty() || state.U.size() < 16) return false;
  const std::string expect = rc4Forward20(pcrypt::md5(paddingString() + state.fileId),
                                          state.fileKey);
  // All 16 bytes, whatever the key length.
  return sameBytes(state.U, 0, expect, 16);
}

bool checkUserPassword(HandlerState& state, const std::string& password) {
  if (!servable(state) || !computeFileKey(state, password, false, false, nullptr)) {
    state.fileKey.clear();
    return false;
  }
  if (state.R == 5) return checkUserPasswordR5(state, password);
  if (state.R == 6) return checkUserPasswordR6(state, password);
  if (state.fileKey.empty() || state.keyLength <= 0) return false;
  if (state.R == 2) return userEntryMatchesR2(state, state.fileKey);
  if (state.U.size() < 16) return false;
  const std::string plain = rc4Backward20(state.U.substr(0, 16), state.fileKey);
  return plain == pcrypt::md5(paddingString() + state.fileId);
}

bool isUserPassword(HandlerState& state, const std::string& password) {
  switch (state.R) {
    case 5: return checkUserPasswordR5(state, password);
    case 6: return checkUserPasswordR6(state, password);
    case 3:
    case 4: return verifyUserEntry(state, padPassword(password), true);
    case 2: {
      std::string key;
      return computeFileKey(state, padPassword(password), true, false, &key) &&
             userEntryMatchesR2(state, key);
    }
  }
  return false;
}

bool checkOwnerPassword(HandlerState& state, const std::string& password) {
  if (state.R == 5) return checkOwnerPasswordR5(state, password);
  if (state.R == 6) return checkOwnerPasswordR6(state, password);
  if (!servable(state) || state.O.size() < 32) return false;
  const std::string rc4Key = ownerRc4Key(state, password);
  if (rc4Key.empty()) return false;
  const std::string O32 = state.O.substr(0, 32);
  // The decrypted entry is the user password already padded; it is used
  // whole, so a user password holding the first padding byte still works.
  const std::string userPadded = state.R == 2 ? rc4(O32, rc4Key) : rc4Backward20(O32, rc4Key);
  const std::string previous = state.fileKey;
  if (checkUserPassword(state, userPadded)) return true;
  state.fileKey = previous;
  return false;
}

bool permsMatch(const HandlerState& state) {
  if (state.R < 5 || state.fileKey.size() != 32 || state.Perms.size() < 16) return false;
  std::string plain;
  if (!aes256NoPad(false, AESCipher::kECB, state.fileKey, state.Perms.substr(0, 16), plain) ||
      plain.size() < 12) {
    return false;
  }
  const uint32_t p = static_cast<uint32_t>(state.P);
  for (int k = 0; k < 4; ++k) {
    if (static_cast<uint8_t>(plain[k]) != static_cast<uint8_t>(p >> (8 * k))) return false;
  }
  if (plain.compare(9, 3, "adb") != 0) return false;
  return plain[8] == (state.encryptMetadata ? 'T' : 'F');
}

// ---- Classification and opening -----------------------------------------------------

namespace {

std::string emptyUserPassword(const HandlerState& s) { return s.R >= 5 ? std::string() : paddingString(); }

PassWordTypeOU classifyOnce(HandlerState& state, const std::string& password) {
  if (checkUserPassword(state, emptyUserPassword(state))) {
    const std::string emptyKey = state.fileKey;
    if (checkOwnerPassword(state, password)) return PWOU_OWNER_NO_USER;
    state.fileKey = emptyKey;
    return PWOU_NO_USER_NOT_OWNER;
  }
  const bool user = checkUserPassword(state, password);
  const std::string userKey = state.fileKey;
  const bool owner = checkOwnerPassword(state, password);
  if (user && owner) return PWOU_USER_AND_OWNER;
  if (owner) return PWOU_OWNER;
  if (user) {
    state.fileKey = userKey;
    return PWOU_USER;
  }
  state.fileKey.clear();
  return PWOU_WRONG;
}

bool opensDocument(PassWordTypeOU t) {
  return t == PWOU_OWNER_NO_USER || t == PWOU_OWNER || t == PWOU_USER || t == PWOU_USER_AND_OWNER;
}

}  // namespace

PassWordTypeOU classifyPassword(HandlerState& state, const std::string& password) {
  if (!servable(state)) {
    state.fileKey.clear();
    return PWOU_WRONG;
  }
  const HandlerState start = state;
  HandlerState first;
  PassWordTypeOU firstResult = PWOU_WRONG;
  bool haveFirst = false;
  for (const std::string& candidate : passwordCandidates(password, state.R)) {
    HandlerState trial = start;
    PassWordTypeOU r = classifyOnce(trial, candidate);
    if (opensDocument(r)) {
      state = std::move(trial);
      state.acceptedPassword = candidate;
      return r;
    }
    if (!haveFirst) {
      first = std::move(trial);
      firstResult = r;
      haveFirst = true;
    }
  }
  state = std::move(first);
  state.acceptedPassword.clear();
  return firstResult;
}

bool openWithPassword(HandlerState& state, const std::string& password, bool& noUserPassword,
                      bool& passwordNeeded) {
  noUserPassword = false;
  passwordNeeded = false;
  state.openedWithoutPassword = false;
  state.passwordRequired = false;
  state.acceptedPassword.clear();
  if (!servable(state)) {
    state.fileKey.clear();
    return false;
  }
  if (checkUserPassword(state, emptyUserPassword(state))) {
    noUserPassword = state.openedWithoutPassword = true;
    return true;
  }
  passwordNeeded = state.passwordRequired = true;
  for (const std::string& candidate : passwordCandidates(password, state.R)) {
    if ((!candidate.empty() && checkUserPassword(state, candidate)) ||
        checkOwnerPassword(state, candidate)) {
      state.acceptedPassword = candidate;
      return true;
    }
  }
  state.fileKey.clear();
  return false;
}

bool checkPassword(HandlerState& state, const std::string& password, bool& noUserPassword,
                   bool& passwordNeeded) {
  return openWithPassword(state, password, noUserPassword, passwordNeeded);
}

bool paddedUserPassword(const HandlerState& state, const std::string& password, std::string& padded) {
  if (state.R < 2 || state.R > 4 || !servable(state)) return false;
  HandlerState probe = state;
  if (checkUserPassword(probe, paddingString())) {
    padded = paddingString();
    return true;
  }
  for (const std::string& candidate : passwordCandidates(password, state.R)) {
    probe = state;
    if (checkUserPassword(probe, candidate)) {
      padded = padPassword(candidate);
      return true;
    }
    if (state.O.size() < 32) continue;
    const std::string key = ownerRc4Key(state, candidate);
    if (key.empty()) continue;
    const std::string O32 = state.O.substr(0, 32);
    const std::string user = state.R == 2 ? rc4(O32, key) : rc4Backward20(O32, key);
    probe = state;
    if (checkUserPassword(probe, user)) {
      padded = user;
      return true;
    }
  }
  return false;
}

SecurityContext returnThis() { return SecurityContext{}; }

PassWordTypeOU checkPassword(SecurityContext&, HandlerState& state, const std::string& password) {
  PassWordTypeOU r = classifyPassword(state, password);
  if (r == PWOU_NO_USER_NOT_OWNER) state.acceptedPassword.clear();
  return r;
}

}  // namespace pcrypt
