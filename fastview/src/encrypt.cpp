// The source's encryption dictionary, its glue to the security handler, and
// the interactive form scanner.
#include <algorithm>
#include <cstring>

#include "pdfsecurity/object_crypt.h"
#include "source_file.h"

namespace PDF_Linearizer {

namespace {

std::string Bytes(const uint8_t* a, size_t n) { return std::string(reinterpret_cast<const char*>(a), n); }

template <size_t N>
void Store(uint8_t (&a)[N], const std::string& s) {
  std::memset(a, 0, N);
  std::memcpy(a, s.data(), std::min(N, s.size()));
}

template <size_t N>
void StoreText(char (&a)[N], const std::string& s) {
  std::memset(a, 0, N);
  std::memcpy(a, s.data(), std::min(N - 1, s.size()));
}

}  // namespace

int32_t CEncrypt::CryptMethod() const {
  if (!useAes) return pcrypt::kCryptRC4;
  if (revision > 4 && keyLength == 256) return pcrypt::kCryptAES256;
  return pcrypt::kCryptAES128;
}

bool CEncrypt::ReadKeyString(std::istream& in, uint8_t* field, size_t width) {
  std::string t;
  ReadToken(in, t);
  CStringType s;  // object number 0: never decrypted
  s.source = source;
  if (t == "<") s.isHex = true;
  else if (t != "(") return false;
  s.ReadBody(in);
  std::memset(field, 0, width);
  std::memcpy(field, s.decodedBytes.data(), std::min(width, s.decodedBytes.size()));
  return true;
}

bool CEncrypt::ReadBody(std::istream& in) {
  GetSource();
  std::string a, b, t;
  ReadToken(in, a);
  ReadToken(in, b);
  ReadToken(in, t);
  int64_t after = Tell(in);
  if (t != "obj") {
    if (!OpenContainer(in)) return false;
  }
  SeekTo(in, after);
  int depth = 0;
  for (;;) {
    ReadToken(in, t);
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (depth <= 1) break;
      --depth;
    } else if (t == "endobj" || t == "endstream") {
      break;
    } else if (t == "/Filter") {
      ReadToken(in, t);
      if (t != "/Standard") return false;
    } else if (t == "/P") {
      // Some writers give the permission bits as an unsigned number.
      if (!ReadBits32(in, permissions)) return false;
    } else if (t == "/R" || t == "/Length" || t == "/V") {
      int32_t& f = t == "/R" ? revision : t == "/Length" ? keyLength : version;
      if (!ReadI32(in, f)) return false;
    } else if (t == "/O") {
      if (!ReadKeyString(in, ownerKey, sizeof ownerKey)) return false;
    } else if (t == "/U") {
      if (!ReadKeyString(in, userKey, sizeof userKey)) return false;
    } else if (t == "/OE") {
      if (!ReadKeyString(in, ownerKeyE, sizeof ownerKeyE)) return false;
    } else if (t == "/UE") {
      if (!ReadKeyString(in, userKeyE, sizeof userKeyE)) return false;
    } else if (t == "/Perms") {
      if (!ReadKeyString(in, perms, sizeof perms)) return false;
    } else if (t == "/CF") {
      // The crypt filter dictionary: the method of /StdCF or /DefaultCryptFilter.
      ReadToken(in, t);
      if (t != "<<") continue;
      int cf = 1;
      bool inFilter = false;
      int filterDepth = 0;
      while (cf > 0) {
        ReadToken(in, t);
        if (t == "<<") {
          ++cf;
        } else if (t == ">>") {
          --cf;
          if (inFilter && cf < filterDepth) inFilter = false;
        } else if (cf == 1 && (t == "/StdCF" || t == "/DefaultCryptFilter")) {
          inFilter = true;
          filterDepth = 2;
        } else if (inFilter && cf == 2 && t == "/CFM") {
          ReadToken(in, cryptFilterMethod);
        } else if (t == "endobj") {
          Fail(PDFLINEARIZE_ERR_STRUCTURE);
        }
      }
    } else if (t == "/EncryptMetadata") {
      ReadToken(in, t);
      if (t == "false") encryptMetadata = false;
    } else if (t == "/EFF") {
      embeddedFilesOnly = true;
    }
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  if (keyLength < 1) {
    if (version == 1) keyLength = 40;
    else if (version == 3) keyLength = 128;
    else if (version == 5) keyLength = 256;
    else if (revision == 2) keyLength = 40;
    else if (revision == 3 || revision == 4) keyLength = 128;
    else if (revision >= 5) keyLength = 256;
  }
  // Version 5 keys are 256 bits whatever /Length says (some writers give 32, the bytes).
  if (version == 5) keyLength = 256;
  useAes = (cryptFilterMethod == "/AESV2" && version == 4) || (cryptFilterMethod == "/AESV3" && version == 5);
  return true;
}

bool DecryptForSource(CSourFile& src, uint32_t num, uint32_t gen, std::string& data) {
  pcrypt::HandlerState state;
  pcrypt::copyHandlerStateOut(src.fileInfo.encrypt, state);
  return pcrypt::decryptObjectData(state, static_cast<int32_t>(num), static_cast<int32_t>(gen), data);
}

bool CAcroForm::ReadBody(std::istream& in) {
  std::string t;
  for (;;) {
    ObjRef r;
    if (TryReference(in, r)) continue;
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") break;
    if (t == "stream") {
      if (!SkipToToken(in, "endstream")) break;
    }
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

}  // namespace PDF_Linearizer

namespace pcrypt {

using PDF_Linearizer::CEncrypt;

void copyHandlerStateOut(const CEncrypt& rec, HandlerState& state) {
  const bool r5 = rec.revision >= 5;
  state.encrypted = true;
  state.encryptMetadata = rec.encryptMetadata;
  state.OE = r5 ? PDF_Linearizer::Bytes(rec.ownerKeyE, 32) : std::string();
  state.UE = r5 ? PDF_Linearizer::Bytes(rec.userKeyE, 32) : std::string();
  state.Perms = r5 ? PDF_Linearizer::Bytes(rec.perms, 16) : std::string();
  state.U = PDF_Linearizer::Bytes(rec.userKey, r5 ? 48 : 32);
  state.O = PDF_Linearizer::Bytes(rec.ownerKey, r5 ? 48 : 32);
  state.keyLength = rec.keyLength;
  size_t keyBytes = rec.keyLength > 0 ? std::min<size_t>(static_cast<size_t>(rec.keyLength) / 8, sizeof rec.fileKey) : 0;
  state.fileKey = PDF_Linearizer::Bytes(rec.fileKey, keyBytes);
  state.R = rec.revision;
  state.P = rec.permissions;
  state.V = rec.version;
  size_t idBytes = std::clamp<int32_t>(rec.fileIdLength, 0, static_cast<int32_t>(sizeof rec.fileId));
  state.fileId = PDF_Linearizer::Bytes(rec.fileId, idBytes);
  state.cryptMethod = rec.CryptMethod();
  state.objectKeyIsFileKey = rec.embeddedFilesOnly;
}

void copyHandlerStateIn(CEncrypt& rec, const HandlerState& state) {
  PDF_Linearizer::Store(rec.ownerKey, state.O);
  PDF_Linearizer::Store(rec.userKey, state.U);
  PDF_Linearizer::Store(rec.ownerKeyE, state.OE);
  PDF_Linearizer::Store(rec.userKeyE, state.UE);
  PDF_Linearizer::Store(rec.perms, state.Perms);
  rec.keyLength = state.keyLength;
  rec.revision = state.R;
  PDF_Linearizer::Store(rec.fileId, state.fileId);
  rec.fileIdLength = static_cast<int32_t>(std::min(sizeof rec.fileId, state.fileId.size()));
  PDF_Linearizer::Store(rec.fileKey, state.fileKey);
  rec.version = state.V;
  rec.encryptMetadata = state.encryptMetadata;
  rec.embeddedFilesOnly = state.objectKeyIsFileKey;
}

void copyOptionsOut(const CEncrypt& rec, PasswordOptions& options) {
  options.userPassword = std::string(rec.userPassword, strnlen(rec.userPassword, sizeof rec.userPassword));
  options.ownerPassword = std::string(rec.ownerPassword, strnlen(rec.ownerPassword, sizeof rec.ownerPassword));
  options.P = rec.permissions;
  options.keyLength = rec.keyLength;
  options.R = rec.revision;
  options.encryptMetadata = rec.encryptMetadata;
}

void copyOptionsIn(CEncrypt& rec, const PasswordOptions& options) {
  rec.userPasswordText = options.userPassword;
  rec.ownerPasswordText = options.ownerPassword;
  PDF_Linearizer::StoreText(rec.userPassword, options.userPassword);
  PDF_Linearizer::StoreText(rec.ownerPassword, options.ownerPassword);
  rec.permissions = options.P;
  rec.revision = options.R;
  rec.encryptMetadata = options.encryptMetadata;
  rec.keyLength = options.keyLength;
}

}  // namespace pcrypt
