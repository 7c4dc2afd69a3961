// The standard security handler of PDF, revisions 2 to 6: the /O, /U, /OE,
// /UE and /Perms entries of a document being written, and the password tests
// and file key of a document being read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace fpbase {
class Random;
}

// The kind of password given, as the page tool and the writer's page import
// pass it on. The library returns 2 to 7; callers use 1 and 8 for their own cases.
enum PassWordTypeOU : int32_t {
  PWOU_CANNOT_HANDLE = 1,       // the source cannot be opened by this handler
  PWOU_OWNER_NO_USER = 2,       // no user password is set; the password is the owner password
  PWOU_OWNER = 3,               // owner password, not the user password
  PWOU_USER = 4,                // user password, not the owner password
  PWOU_WRONG = 5,               // neither
  PWOU_NO_USER_NOT_OWNER = 6,   // no user password is set; the password is not the owner password
  PWOU_USER_AND_OWNER = 7,      // accepted as user and as owner password
  PWOU_NOT_ENCRYPTED = 8,       // not encrypted, or no test made
};

namespace pcrypt {

// Crypt methods.
constexpr int32_t kCryptNone = 0;
constexpr int32_t kCryptRC4 = 1;
constexpr int32_t kCryptAES128 = 2;  // AESV2
constexpr int32_t kCryptAES256 = 3;  // AESV3

// The 32-byte padding string of the standard security handler.
extern const uint8_t kPasswordPadding[32];

// The handler state of one encrypted document. Byte strings are raw bytes.
struct HandlerState {
  bool encrypted = false;  // not read by the library
  bool encryptMetadata = true;
  std::string O;   // 32 bytes; 48 for revisions 5 and 6
  std::string OE;  // 32 bytes (revisions 5 and 6)
  std::string U;   // 32 bytes; 48 for revisions 5 and 6
  std::string UE;  // 32 bytes (revisions 5 and 6)
  std::string fileKey;  // keyLength / 8 bytes; empty until known
  int32_t P = -4;
  std::string Perms;   // 16 bytes (revisions 5 and 6)
  std::string fileId;  // first string of the trailer's /ID
  int32_t R = 0;
  int32_t V = 1;
  int32_t keyLength = 0;  // bits
  int32_t handlerKind = 0;  // 0: the standard security handler
  int32_t cryptMethod = 0;  // kCrypt...
  bool objectKeyIsFileKey = false;  // every object uses the file key (embedded-files crypt)

  // Results of openWithPassword / checkPassword.
  bool openedWithoutPassword = false;
  bool passwordRequired = false;
  // Writer: the user password computeFileKey(state, password) was given, for
  // computeUserValue. Reader: the password that opened the document.
  std::string userPassword;
  std::string acceptedPassword;
};

// The writer's input.
struct EncryptPasswords {
  std::string userPassword;
  std::string ownerPassword;
  int32_t P = -4;
  int32_t keyLength = 0;  // bits
  int32_t R = 0;
  bool encryptMetadata = true;
};
using PasswordOptions = EncryptPasswords;

// Passwords are UTF-8 text or raw bytes: revisions 2 to 4 hash them in
// PDFDocEncoding, padded or cut to 32 bytes; revisions 5 and 6 as SASLprep'd
// UTF-8 cut to 127 bytes (password_text.h). The writer operations store the
// converted form; classifyPassword, openWithPassword and checkPassword also
// try the bytes as given. The lower-level tests take the bytes as given.

// ---- Writer side ------------------------------------------------------------
// Each takes the state with R, V, keyLength, cryptMethod, fileId and
// encryptMetadata set. Randomness (revision 5/6 file key and salts) comes
// from random, or from the system's strong source when it is null. false when
// the state cannot be served (revision, key length) or randomness failed.
//
// Order, revisions 2-4: makeOwnerEntries, store P, makeFileKey, makeUserEntries.
// Revisions 5-6: makeFileKey, store P, makeUserEntries, makeOwnerEntries, makePerms.

bool makeFileKey(HandlerState& state, const std::string& userPassword,
                 fpbase::Random* random = nullptr);
bool makeUserEntries(const std::string& userPassword, HandlerState& state,
                     fpbase::Random* random = nullptr);
bool makeOwnerEntries(const EncryptPasswords& passwords, HandlerState& state,
                      fpbase::Random* random = nullptr);
// Revisions 5 and 6: /Perms from the state's P and encryptMetadata (its four
// filler bytes are random).
bool makePerms(const EncryptPasswords& passwords, HandlerState& state,
               fpbase::Random* random = nullptr);

// The same under the names the linearizer uses. computeFileKey with two
// arguments is the writer's: it makes the file key and keeps the user password
// in the state for computeUserValue.
bool computeFileKey(HandlerState& state, const std::string& userPassword,
                    fpbase::Random* random = nullptr);
bool computeUserValue(std::string& U, HandlerState& state, fpbase::Random* random = nullptr);
bool computeOwnerValue(const PasswordOptions& options, HandlerState& state,
                       fpbase::Random* random = nullptr);
bool computePerms(const PasswordOptions& options, HandlerState& state,
                  fpbase::Random* random = nullptr);

// Revision 6 hash (ISO 32000-2 Algorithm 2.B): password already cut to 127
// bytes, K the initial SHA-256, U the 48 bytes of /U for owner operations
// (empty for user operations). Returns 32 bytes.
std::string hashRevision6(const std::string& password, const std::string& K,
                          const std::string& U);

// ---- Reader side --------------------------------------------------------------

PassWordTypeOU classifyPassword(HandlerState& state, const std::string& password);

// true when the empty user password or the given password (as user or owner
// password) yields the file key, which is then in the state.
bool openWithPassword(HandlerState& state, const std::string& password,
                      bool& noUserPassword, bool& passwordNeeded);
// The same under the PDF engine's name.
bool checkPassword(HandlerState& state, const std::string& password, bool& noUserPassword,
                   bool& passwordNeeded);

// The linearizer's password check: classifyPassword, keeping the password that
// was accepted in state.acceptedPassword.
struct SecurityContext {};
SecurityContext returnThis();
PassWordTypeOU checkPassword(SecurityContext& context, HandlerState& state,
                             const std::string& password);

// true when the password is the user password; the key computed from it is
// left in the state either way.
bool checkUserPassword(HandlerState& state, const std::string& password);
bool isUserPassword(HandlerState& state, const std::string& password);
// true when the password is the owner password; the file key is then in the
// state, otherwise the state's key is left as it was.
bool checkOwnerPassword(HandlerState& state, const std::string& password);

// Algorithm 2, or the revision 5/6 path (ownerPath selects the owner key).
// On the Algorithm 2 path, ownerPath means the password is already the
// complete 32-byte padded input. With toOutput the key goes to *out instead
// of the state. false when no key can be computed from this state.
bool computeFileKey(HandlerState& state, const std::string& password, bool toOutput,
                    bool ownerPath, std::string* out);

bool fileKeyFromEncryptedKey(HandlerState& state, const std::string& password, bool owner,
                             std::string& key);
bool checkUserPasswordR5(HandlerState& state, const std::string& password);
bool checkUserPasswordR6(HandlerState& state, const std::string& password);
bool checkOwnerPasswordR5(HandlerState& state, const std::string& password);
bool checkOwnerPasswordR6(HandlerState& state, const std::string& password);
// Revisions 3 and 4: whether the state's key reproduces /U; with recompute the
// key is first computed from the padded password.
bool verifyUserEntry(HandlerState& state, const std::string& paddedPassword, bool recompute);

// Revisions 5 and 6: /Perms decrypted with the file key in the state holds /P (its
// low 32 bits), the /EncryptMetadata flag and the marker "adb". true when all three
// agree with the state; false when they do not, or when there is no key or /Perms.
bool permsMatch(const HandlerState& state);

// The password padded (or cut) to 32 bytes.
std::string padPassword(const std::string& password);

// Revisions 2 to 4: the 32 padded bytes of the user password behind a
// password that opens the document (the empty user password, the given user
// password, or the one the owner password's /O holds). A writer that gives the
// document a new first /ID derives the new file key and /U from them. false
// for other revisions and for a password that opens nothing.
bool paddedUserPassword(const HandlerState& state, const std::string& password, std::string& padded);

// ---- Copying to and from a caller's fixed-size record ---------------------------
// For records that hold the handler's values in byte arrays: encryptMetadata,
// ownerEntry, userEntry, ownerKeyEntry, userKeyEntry, permsEntry, fileId with
// fileIdLength, fileKey, permissions, keyLength, revision, version, cryptMethod.

template <class Record>
concept SecurityRecord = requires(Record r) {
  r.encryptMetadata;
  r.ownerEntry; r.userEntry; r.ownerKeyEntry; r.userKeyEntry; r.permsEntry;
  r.fileId; r.fileIdLength; r.fileKey;
  r.permissions; r.keyLength; r.revision; r.version; r.cryptMethod;
};

namespace detail {
template <class Array>
std::string bytesOf(const Array& a, int64_t n) {
  size_t take = std::min<size_t>(std::size(a), n > 0 ? static_cast<size_t>(n) : 0);
  return std::string(reinterpret_cast<const char*>(&a[0]), take);
}
template <class Array>
void storeBytes(Array& a, const std::string& s) {
  std::memset(&a[0], 0, sizeof a);
  std::memcpy(&a[0], s.data(), std::min(sizeof a, s.size()));
}
}  // namespace detail

template <SecurityRecord Record>
void copyHandlerStateOut(const Record& rec, HandlerState& state) {
  const bool r5 = rec.revision >= 5;
  state.encryptMetadata = rec.encryptMetadata;
  state.O = detail::bytesOf(rec.ownerEntry, r5 ? 48 : 32);
  state.U = detail::bytesOf(rec.userEntry, r5 ? 48 : 32);
  state.OE = r5 ? detail::bytesOf(rec.ownerKeyEntry, 32) : std::string();
  state.UE = r5 ? detail::bytesOf(rec.userKeyEntry, 32) : std::string();
  state.Perms = r5 ? detail::bytesOf(rec.permsEntry, 16) : std::string();
  state.keyLength = rec.keyLength;
  state.R = rec.revision;
  state.P = rec.permissions;
  state.fileId = detail::bytesOf(rec.fileId, rec.fileIdLength);
  state.fileKey = detail::bytesOf(rec.fileKey, rec.keyLength / 8);
  state.V = rec.version;
  state.cryptMethod = rec.cryptMethod;
}

template <SecurityRecord Record>
void copyHandlerStateIn(Record& rec, const HandlerState& state) {
  rec.encryptMetadata = state.encryptMetadata;
  detail::storeBytes(rec.ownerEntry, state.O);
  detail::storeBytes(rec.userEntry, state.U);
  detail::storeBytes(rec.ownerKeyEntry, state.OE);
  detail::storeBytes(rec.userKeyEntry, state.UE);
  detail::storeBytes(rec.permsEntry, state.Perms);
  rec.keyLength = state.keyLength;
  rec.revision = state.R;
  rec.permissions = state.P;
  detail::storeBytes(rec.fileId, state.fileId);
  rec.fileIdLength = static_cast<decltype(rec.fileIdLength)>(
      std::min(sizeof rec.fileId, state.fileId.size()));
  detail::storeBytes(rec.fileKey, state.fileKey);
  rec.version = state.V;
  rec.cryptMethod = state.cryptMethod;
}

}  // namespace pcrypt
