// Encryption of the written document with the standard security handler.
#include <cstring>

#include "doors.h"
#include "encoders.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "pdfsecurity/object_crypt.h"

namespace {

constexpr int32_t kErrSamePasswords = 3318;
constexpr int32_t kErrUserPassword = 3319;
constexpr int32_t kErrMasterPassword = 3320;

// The text of a 33-byte field: up to its NUL, at most 32 bytes.
std::string fieldText(const char (&field)[33]) {
  size_t n = 0;
  while (n < 32 && field[n] != 0) ++n;
  return std::string(field, n);
}

bool printableAscii(const std::string& s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Key length in bits that goes with a revision (3: the caller's when usable).
int32_t keyLengthFor(int32_t revision, int32_t asked) {
  switch (revision) {
    case 2: return 40;
    case 3: return (asked >= 40 && asked <= 128 && asked % 8 == 0) ? asked : 128;
    case 4: return 128;
    default: return 256;
  }
}

}  // namespace

void C_Pdf::resetEncryptDefaults() {
  encryptOptions.keyLength = (version >= 4 && version <= 7) ? 128 : 40;
  encryptOptions.P = -4;
}

int32_t C_Pdf::putEncryptOptions(const PL_EncryptOptionTD& o) {
  const int32_t v = version;
  const bool useAES = o.useAES && v >= 6;
  encryptOptions.useAES = useAES;
  const std::string user = fieldText(o.userPassword);
  const std::string master = fieldText(o.masterPassword);
  if (!user.empty()) {
    if (user == master) return fail(kErrSamePasswords, 47);
    if (!printableAscii(user)) return fail(kErrUserPassword, 49);
  }
  if (!master.empty() && !printableAscii(master)) return fail(kErrMasterPassword, 50);
  if (!user.empty()) encryptOptions.userPassword = user;
  if (!master.empty()) encryptOptions.masterPassword = master;

  int32_t revision;
  const int32_t a = o.algorithm;
  if (v < 4 || v > 7)
    revision = 2;
  else if (v == 4)
    revision = (a == 2 || a == 3) ? a : 3;
  else
    revision = (a >= 2 && a <= 5) ? a : ((v == 7 && useAES) ? 5 : 4);
  encryptOptions.revision = revision;
  if (revision == 2) {
    encryptOptions.keyLength = 40;
    encryptOptions.P = o.permissions | ~0x3F;
  } else {
    encryptOptions.P = o.permissions | ~0xF3F;
    encryptOptions.keyLength = keyLengthFor(revision, o.keyLength);
  }
  if (v >= 5 && revision >= 4) encryptOptions.encryptMetadata = o.encryptMetadata;
  return 0;
}

int32_t C_Pdf::setUpEncryption() {
  security = pcrypt::HandlerState{};
  security.handlerKind = 0;
  const EncryptOptions& o = encryptOptions;
  if (o.userPassword.empty() && o.masterPassword.empty() && o.P == -4) return 0;
  int32_t revision = o.revision;
  if (revision < 2 || revision > 5) revision = (version >= 4 && version <= 7) ? 3 : 2;
  // AES-256 is written as revision 6: revision 5 is a withdrawn draft whose key check is weak.
  security.R = revision == 5 ? 6 : revision;
  security.encryptMetadata = revision >= 4 ? o.encryptMetadata : true;
  switch (revision) {
    case 2: security.V = 1; security.cryptMethod = pcrypt::kCryptRC4; break;
    case 3: security.V = 2; security.cryptMethod = pcrypt::kCryptRC4; break;
    case 4:
      security.V = 4;
      security.cryptMethod = o.useAES ? pcrypt::kCryptAES128 : pcrypt::kCryptRC4;
      break;
    default: security.V = 5; security.cryptMethod = pcrypt::kCryptAES256; break;
  }
  // A version change after the options may have reset the length: keep it consistent.
  security.keyLength = keyLengthFor(revision, o.keyLength);
  security.fileId = fileId;
  pcrypt::EncryptPasswords pw;
  pw.userPassword = o.userPassword;
  pw.ownerPassword = o.masterPassword;
  pw.P = o.P;
  pw.keyLength = security.keyLength;
  pw.R = security.R;
  pw.encryptMetadata = security.encryptMetadata;
  fpbase::Random* random = env.random ? env.random : fpbase::defaultEnvironment().random;
  bool ok;
  if (security.R >= 5) {
    ok = pcrypt::makeFileKey(security, o.userPassword, random);
    security.P = o.P;
    ok = ok && pcrypt::makeUserEntries(o.userPassword, security, random) &&
         pcrypt::makeOwnerEntries(pw, security, random) && pcrypt::makePerms(pw, security, random);
  } else {
    ok = pcrypt::makeOwnerEntries(pw, security, random);
    security.P = o.P;
    ok = ok && pcrypt::makeFileKey(security, o.userPassword, random) &&
         pcrypt::makeUserEntries(o.userPassword, security, random);
  }
  if (!ok) {
    security = pcrypt::HandlerState{};
    return fail(kErrFileWrite, 13, 4);
  }
  security.encrypted = true;
  return 0;
}

bool C_Pdf::encryptsHere() const {
  if (!security.encrypted) return false;
  if (stateFlags & (kFlagCapture | kFlagDeflate | kFlagEncryptCapture)) return false;
  if ((stateFlags & kFlagObjectStream) && current.group != 9) return false;
  if (current.number == encryptRef.number && encryptRef.number != 0) return false;
  // The page's content is encrypted as one stream when the page closes.
  if (pageOpen && !pending.empty() && pending.back().number == page.contentNumber &&
      current.number != page.contentNumber)
    return false;
  return true;
}

void C_Pdf::beginEncryptedBytes() {
  encryptBuffer.clear();
  stateFlags |= kFlagEncryptCapture;
}

int32_t C_Pdf::endEncryptedBytes(bool isString) {
  stateFlags &= ~kFlagEncryptCapture;
  std::string data;
  data.swap(encryptBuffer);
  if (int32_t e = encryptObjectData(current.number, current.generation, data)) return e;
  if (isString) pdfw_escapeLiteral(data, false);
  return emit(data);
}

int32_t C_Pdf::encryptObjectData(int32_t number, int32_t generation, std::string& data) {
  if (!security.encrypted) return 0;
  fpbase::Random* random = env.random ? env.random : fpbase::defaultEnvironment().random;
  if (pcrypt::encryptObjectString(security, number, generation, data, random) != 0)
    return fail(kErrFileWrite, 13, 4);
  return 0;
}

bool C_Pdf::outputEncryption(std::string* fileKey, int32_t* v, int32_t* revision) const {
  if (!security.encrypted) return false;
  if (fileKey) *fileKey = security.fileKey;
  if (v) *v = (security.V == 4 && security.cryptMethod == pcrypt::kCryptRC4) ? 3 : security.V;
  if (revision) *revision = security.R;
  return true;
}

int32_t C_Pdf::writeEncryptDict() {
  const pcrypt::HandlerState& s = security;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putName("Filter")) return e;
  if (int32_t e = putName("Standard")) return e;
  if (int32_t e = putName("R")) return e;
  if (int32_t e = putInt(s.R)) return e;
  if (int32_t e = putName("O")) return e;
  if (int32_t e = putLiteral(s.O)) return e;
  if (int32_t e = putName("U")) return e;
  if (int32_t e = putLiteral(s.U)) return e;
  if (int32_t e = putName("P")) return e;
  if (int32_t e = putInt(s.P)) return e;
  if (s.keyLength == 256) {
    if (int32_t e = putName("OE")) return e;
    if (int32_t e = putLiteral(s.OE)) return e;
    if (int32_t e = putName("UE")) return e;
    if (int32_t e = putLiteral(s.UE)) return e;
    if (int32_t e = putName("Perms")) return e;
    if (int32_t e = putLiteral(s.Perms)) return e;
  }
  if (int32_t e = putName("V")) return e;
  if (int32_t e = putInt(s.V)) return e;
  if (s.V > 1) {
    if (int32_t e = putName("Length")) return e;
    if (int32_t e = putInt(s.keyLength)) return e;
  }
  if (s.V < 4) return putToken(">>", 'r');
  static const char* const kMethods[] = {"None", "V2", "AESV2", "AESV3"};
  const int32_t m = (s.cryptMethod >= 0 && s.cryptMethod <= 3) ? s.cryptMethod : 0;
  if (int32_t e = putName("CF")) return e;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putName("StdCF")) return e;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putName("Type")) return e;
  if (int32_t e = putName("CryptFilter")) return e;
  if (int32_t e = putName("CFM")) return e;
  if (int32_t e = putName(kMethods[m])) return e;
  if (int32_t e = putName("Length")) return e;
  if (int32_t e = putInt(s.keyLength / 8)) return e;
  if (int32_t e = putName("AuthEvent")) return e;
  if (int32_t e = putName("DocOpen")) return e;
  if (int32_t e = putToken(">>")) return e;
  if (int32_t e = putToken(">>")) return e;
  if (!s.encryptMetadata) {
    if (int32_t e = putName("EncryptMetadata")) return e;
    if (int32_t e = putBool(false)) return e;
  }
  if (int32_t e = putName("StrF")) return e;
  if (int32_t e = putName("StdCF")) return e;
  if (int32_t e = putName("StmF")) return e;
  if (int32_t e = putName("StdCF")) return e;
  return putToken(">>", 'r');
}

extern "C" PL_ERROR pl_PutEncryptOpt(C_Pdf* pdf, const PL_EncryptOptionTD* option) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!option) return p.fail(kErrEmptyPointer, 52, 29);
    return p.putEncryptOptions(*option);
  });
}
