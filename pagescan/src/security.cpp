// The file key, passwords, and the decryption of strings and streams with the security
// library; string values read once: escapes resolved, then decrypted.
#include <cstring>

#include "engine.h"
#include "pdfsecurity/pdfsecurity.h"

std::string Pdf_UnescapeLiteral(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '\\' || i + 1 >= body.size()) {
      if (c != '\\') out.push_back(c);
      continue;
    }
    const char e = body[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case '\r':
        if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        break;
      case '\n':
        break;
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0';
          for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k)
            v = v * 8 + (body[++i] - '0');
          out.push_back(static_cast<char>(v & 0xFF));
        } else {
          out.push_back(e);
        }
    }
  }
  return out;
}

std::string Pdf_HexToBytes(const std::string& digits) {
  std::string out;
  int hi = -1;
  for (char ch : digits) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0 || c == '>') break;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  if (hi >= 0) out.push_back(static_cast<char>(hi * 16));
  return out;
}

namespace {

// The bytes of a raw string token "(...)" or "<...>".
std::string decodeToken(const std::string& text) {
  if (text.size() >= 2 && text[0] == '(') return Pdf_UnescapeLiteral(text.substr(1, text.size() - 2));
  if (!text.empty() && text[0] == '<') return Pdf_HexToBytes(text.substr(1));
  return text;
}

bool decrypts(const PdfDocTD* doc, bool stream) {
  if (!doc->encrypted) return false;
  if (Pdf_InObjectStream(doc)) return false;
  // The security dictionary's own strings are stored as they are.
  if (doc->security.encryptRef.objectNumber > 0 && Pdf_RefEquals(doc->currentObject, doc->security.encryptRef))
    return false;
  return (stream ? doc->security.StmF : doc->security.StrF) != "Identity";
}

pcrypt::HandlerState keyState(const PdfSecurityTD& sec) {
  pcrypt::HandlerState s;
  s.fileKey = sec.fileKey;
  s.keyLength = sec.keyLength;
  s.cryptMethod = sec.cryptMethod;
  s.V = sec.V;
  s.R = sec.R;
  return s;
}

// The stored texts decoded into the library's state; false for values of a wrong length.
bool handlerState(const PdfSecurityTD& sec, pcrypt::HandlerState& s) {
  s = pcrypt::HandlerState();
  const std::string id = decodeToken(sec.ID);
  if (id.size() > 255) return false;
  s.fileId = id;
  s.R = sec.R >= 2 && sec.R <= 6 ? sec.R : 0;
  s.V = sec.V >= 1 && sec.V <= 5 ? sec.V : 1;
  s.keyLength = sec.keyLength;
  s.P = sec.P;
  s.cryptMethod = sec.cryptMethod == 2 || sec.cryptMethod == 3 ? sec.cryptMethod : 1;
  s.encryptMetadata = sec.encryptMetadata != 0;
  s.encrypted = true;
  std::string O = decodeToken(sec.O), U = decodeToken(sec.U);
  if (sec.R <= 4) {
    if ((O.size() != 32 && !O.empty()) || (U.size() != 32 && !U.empty())) return false;
  } else {
    // Some writers pad the 48 bytes of revisions 5 and 6; a salt may itself end in zero.
    if ((O.size() < 48 && !O.empty()) || (U.size() < 48 && !U.empty())) return false;
    O.resize(std::min<size_t>(O.size(), 48));
    U.resize(std::min<size_t>(U.size(), 48));
    std::string OE = decodeToken(sec.OE), UE = decodeToken(sec.UE), Perms = decodeToken(sec.Perms);
    if ((OE.size() != 32 && !OE.empty()) || (UE.size() != 32 && !UE.empty()) ||
        (Perms.size() != 16 && !Perms.empty()))
      return false;
    s.OE = OE;
    s.UE = UE;
    s.Perms = Perms;
  }
  s.O = O;
  s.U = U;
  return true;
}

}  // namespace

void Pdf_ResetSecurity(PdfDocTD* doc) {
  doc->security = PdfSecurityTD();
  doc->encrypted = 0;
}

int Pdf_SetupFileKey(PdfDocTD* doc) {
  PdfSecurityTD& sec = doc->security;
  if (sec.StrF == "Identity" && sec.StmF == "Identity") {
    sec.keyLength = 0;
    return 0;
  }
  if (sec.keyLength == 0 && sec.R == 0 && sec.V == 0) return 0;
  pcrypt::HandlerState s;
  if (!handlerState(sec, s)) return PDF_ERR_NO_PAGES;
  bool noUser = false, needed = false;
  if (doc->encrypted) {
    if (!pcrypt::checkPassword(s, sec.password, noUser, needed)) return PDF_ERR_PASSWORD;
    sec.fileKey = s.fileKey;
    return 0;
  }
  return pcrypt::checkUserPassword(s, std::string()) ? 0 : 3;
}

int Pdf_TryPassword(PdfDocTD* doc, const std::string& password) {
  PdfSecurityTD& sec = doc->security;
  pcrypt::HandlerState s;
  if (!handlerState(sec, s)) return 1;
  int verdict;
  if (doc->encrypted) {
    verdict = pcrypt::classifyPassword(s, password);
  } else {
    verdict = pcrypt::checkUserPassword(s, std::string()) ? 1 : 5;
  }
  switch (verdict) {
    case PWOU_OWNER_NO_USER: case PWOU_OWNER: case PWOU_USER: case PWOU_USER_AND_OWNER:
      sec.fileKey = s.fileKey;
      sec.password = password;
      return verdict;
    case PWOU_WRONG: case PWOU_NO_USER_NOT_OWNER: case PWOU_CANNOT_HANDLE:
      return verdict;
    default:
      return 1;
  }
}

int Pdf_DecryptString(PdfDocTD* doc, const PdfRefTD& object, std::string& text) {
  std::string bytes = decodeToken(text);
  if (decrypts(doc, false)) {
    if (bytes.empty()) {
      text.clear();
      return 0;
    }
    // Data that does not decrypt (AES not in whole blocks, bad padding) stays as stored.
    if (!pcrypt::decryptObjectData(keyState(doc->security), object.objectNumber, object.generation, bytes)) {
      ++doc->decryptFailures;
      text = bytes;
      return PDF_ERR_NO_PAGES;
    }
  }
  text = bytes;
  return 0;
}

int Pdf_DecryptStream(PdfDocTD* doc, const PdfRefTD& object, PdfBufferTD* data) {
  if (!decrypts(doc, true) || data->length <= 0) return 0;
  size_t n = static_cast<size_t>(data->length);
  // A stream that does not decrypt is handed to its filters as stored, as before; it is
  // counted for the readers that report it.
  if (!pcrypt::decryptObjectData(keyState(doc->security), object.objectNumber, object.generation, data->data, n))
    ++doc->decryptFailures;
  data->length = static_cast<int32_t>(n);
  return 0;
}

int Pdf_ReadStringToText(PdfDocTD* doc, const PdfRefTD* object, std::string& text) {
  std::istream* s = doc->stream;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "(" && t != "<") return 0;
  std::string body;
  int32_t n = 0;
  if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '(' ? ')' : '>', body, n)) return rc;
  std::string token = t + body + (t == "(" ? ")" : ">");
  if (body.empty()) {
    text.clear();
    return 0;
  }
  // A string that does not decrypt is given as stored and counted in decryptFailures;
  // the readers of names, information and values carry on with it.
  Pdf_DecryptString(doc, object ? *object : doc->currentObject, token);
  text = token;
  return 0;
}

int Pdf_ReadStringToBuffer(PdfDocTD* doc, const PdfRefTD* object, char* buffer, int32_t& length) {
  const int32_t capacity = length > 0 ? length : 255;
  length = 0;
  const int64_t at = Pdf_TellStream(doc->stream);
  std::string probe;
  if (int rc = Pdf_ReadToken(doc->stream, probe)) return rc;
  std::string text;
  int rc = 0;
  if (probe == "(" || probe == "<") {
    Pdf_SeekStream(doc->stream, at, 0);
    rc = Pdf_ReadStringToText(doc, object, text);
  } else {
    text = probe;
  }
  length = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity)));
  std::memcpy(buffer, text.data(), static_cast<size_t>(length));
  return rc;
}
