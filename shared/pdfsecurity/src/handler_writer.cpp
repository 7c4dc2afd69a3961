// Writer side of the standard security handler: file key, /O, /U, /OE, /UE, /Perms.
#include "fpbase/environment.h"
#include "handler_common.h"
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/handler.h"
#include "pdfsecurity/password_text.h"

namespace pcrypt {

using namespace internal;

namespace {

// Hash, salts and sealed key of one password (revisions 5 and 6).
bool makeSha2Entries(HandlerState& state, const std::string& password, const std::string& U,
                     fpbase::Random* random, std::string& entry, std::string& sealedKey) {
  if (state.fileKey.size() != 32) return false;
  std::string salts;
  if (!randomBytes(random, salts, 16)) return false;
  const std::string validationSalt = salts.substr(0, 8), keySalt = salts.substr(8, 8);
  std::string sealed;
  if (!aes256NoPad(true, AESCipher::kCBC, saltedHash(state, password, keySalt, U), state.fileKey,
                   sealed))
    return false;
  entry = saltedHash(state, password, validationSalt, U) + validationSalt + keySalt;
  sealedKey = std::move(sealed);
  return true;
}

}  // namespace

bool makeFileKey(HandlerState& state, const std::string& userPassword, fpbase::Random* random) {
  if (!servable(state)) return false;
  if (usesSha2Path(state)) {
    std::string key;
    if (!randomBytes(random, key, 32)) return false;
    state.fileKey = std::move(key);
    return true;
  }
  return computeFileKey(state, passwordForRevision(userPassword, state.R), false, false, nullptr);
}

bool makeUserEntries(const std::string& userPassword, HandlerState& state,
                     fpbase::Random* random) {
  if (!servable(state)) return false;
  if (state.R >= 5) {
    const std::string pw = passwordForRevision(userPassword, state.R);
    return makeSha2Entries(state, pw, std::string(), random, state.U, state.UE);
  }
  if (state.fileKey.empty()) return false;
  if (state.R == 2) {
    state.U = rc4(paddingString(), state.fileKey);
    return true;
  }
  state.U = rc4Forward20(pcrypt::md5(paddingString() + state.fileId), state.fileKey) +
            paddingString().substr(0, 16);
  return true;
}

bool makeOwnerEntries(const EncryptPasswords& passwords, HandlerState& state,
                      fpbase::Random* random) {
  if (!servable(state)) return false;
  const std::string& chosen =
      passwords.ownerPassword.empty() ? passwords.userPassword : passwords.ownerPassword;
  const std::string owner = passwordForRevision(chosen, state.R);
  if (state.R >= 5) {
    if (state.U.size() != 48) return false;
    return makeSha2Entries(state, owner, state.U, random, state.O, state.OE);
  }
  const std::string key = ownerRc4Key(state, owner);
  if (key.empty()) return false;
  const std::string user = padPassword(passwordForRevision(passwords.userPassword, state.R));
  state.O = state.R == 2 ? rc4(user, key) : rc4Forward20(user, key);
  return true;
}

bool makePerms(const EncryptPasswords&, HandlerState& state, fpbase::Random* random) {
  if (state.R < 5 || !servable(state) || state.fileKey.size() != 32) return false;
  const uint32_t p = static_cast<uint32_t>(state.P);
  std::string block;
  for (int k = 0; k < 4; ++k) block.push_back(static_cast<char>(p >> (8 * k)));
  block.append(4, '\xFF');
  block.push_back(state.encryptMetadata ? 'T' : 'F');
  block.append("adb");
  std::string filler;
  if (!randomBytes(random, filler, 4)) return false;
  block += filler;
  return aes256NoPad(true, AESCipher::kECB, state.fileKey, block, state.Perms);
}

bool computeFileKey(HandlerState& state, const std::string& userPassword, fpbase::Random* random) {
  state.userPassword = userPassword;
  return makeFileKey(state, userPassword, random);
}

bool computeUserValue(std::string& U, HandlerState& state, fpbase::Random* random) {
  if (!makeUserEntries(state.userPassword, state, random)) return false;
  U = state.U;
  return true;
}

bool computeOwnerValue(const PasswordOptions& options, HandlerState& state,
                       fpbase::Random* random) {
  return makeOwnerEntries(options, state, random);
}

bool computePerms(const PasswordOptions& options, HandlerState& state, fpbase::Random* random) {
  return state.R < 5 || makePerms(options, state, random);
}

}  // namespace pcrypt
