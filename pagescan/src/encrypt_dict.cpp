// The /Encrypt dictionary and the trailer's /ID, copied raw into the security record.
#include <cstring>

#include "engine.h"

int Pdf_ReadRawString(PdfDocTD* doc, std::string& destination, int minimumLength) {
  std::istream* s = doc->stream;
  unsigned char c;
  do {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
  } while (c != '<' && c != '(' && c != 0);
  std::string out(1, static_cast<char>(c));
  if (c == 0) return 0;
  constexpr size_t kLimit = 254;
  if (c == '<') {
    for (int i = 0; i < minimumLength - 1 && out.size() <= kLimit; ++i) {
      if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
      out.push_back(static_cast<char>(c));
      if (c == '>') break;
    }
    while (out.back() != '>' && out.size() <= kLimit) {
      if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
      out.push_back(static_cast<char>(c));
    }
  } else {
    int depth = 0;
    while (out.size() <= kLimit) {
      if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
      out.push_back(static_cast<char>(c));
      if (c == '\\') {
        if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
        out.push_back(static_cast<char>(c));
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth-- == 0) break;
      }
    }
  }
  destination = out;
  return 0;
}

int Pdf_ReadEncryptDict(PdfDocTD* doc) {
  PdfSecurityTD& sec = doc->security;
  std::istream* s = doc->stream;
  sec.encryptMetadata = 1;
  sec.cryptMethod = 1;
  std::string t;
  int depth = 0;
  int rc = 0;
  for (;;) {
    if ((rc = Pdf_ReadToken(s, t))) return rc;
    if (t == "null" && depth == 0) return 0;
    if (t == "<<") {
      ++depth;
    } else if (t == ">>") {
      if (--depth <= 0) break;
    } else if (t == "obj" || t == "endobj") {
      break;
    } else if (t == "Filter") {
      if ((rc = Pdf_ReadToken(s, t))) return rc;
      sec.filterName = t;
      if (t != "Standard") break;
    } else if (t == "R" || t == "V" || t == "Length") {
      std::string v;
      if ((rc = Pdf_ReadToken(s, v))) return rc;
      if (!Pdf_IsNumberToken(v)) continue;
      (t == "R" ? sec.R : t == "V" ? sec.V : sec.keyLength) = Pdf_TokenInteger(v);
    } else if (t == "P") {
      std::string v;
      if ((rc = Pdf_ReadToken(s, v))) return rc;
      // Written signed or as the unsigned number with the same 32 bits.
      sec.P = Pdf_ParseInteger(v.c_str(), 10);
    } else if (t == "O" || t == "U" || t == "OE" || t == "UE") {
      std::string& field = t == "O" ? sec.O : t == "U" ? sec.U : t == "OE" ? sec.OE : sec.UE;
      if ((rc = Pdf_ReadRawString(doc, field, 32))) return rc;
    } else if (t == "Perms") {
      if ((rc = Pdf_ReadRawString(doc, sec.Perms, 16))) return rc;
    } else if (t == "EncryptMetadata") {
      if ((rc = Pdf_ReadToken(s, t))) return rc;
      if (t == "false") sec.encryptMetadata = 0;
    } else if (t == "StrF" || t == "StmF") {
      std::string v;
      if ((rc = Pdf_ReadToken(s, v))) return rc;
      (t == "StrF" ? sec.StrF : sec.StmF) = v.substr(0, 31);
    } else if (t == "CF") {
      int cfDepth = 0;
      for (;;) {
        if ((rc = Pdf_ReadToken(s, t))) return rc;
        if (t == "<<") {
          ++cfDepth;
        } else if (t == ">>") {
          if (--cfDepth <= 0) break;
        } else if (t == "obj" || t == "endobj") {
          break;
        } else if (t == "CFM") {
          if ((rc = Pdf_ReadToken(s, t))) return rc;
          if (t == "AESV2") sec.cryptMethod = 2;
          else if (t == "AESV3") sec.cryptMethod = 3;
        }
      }
    }
  }
  if (sec.R < 4 && sec.V < 4) {
    sec.encryptMetadata = 1;
    sec.cryptMethod = 1;
  }
  if (sec.keyLength <= 0) sec.keyLength = 40;
  doc->encrypted = 2;
  return 0;
}

int Pdf_ReadTrailerID(PdfDocTD* doc) {
  std::istream* s = doc->stream;
  PdfSecurityTD& sec = doc->security;
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t == "[")
    if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t != "<" && t != "(") return PDF_ERR_PAGE;
  // Identifiers are binary: their bytes are kept raw and decoded once, later.
  std::string body;
  int32_t n = 0;
  if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '<' ? '>' : ')', body, n)) return rc;
  const std::string first = t + body + (t == "<" ? ">" : ")");
  if (sec.ID2.empty()) sec.ID = first.substr(0, 254);
  const int64_t at = Pdf_TellStream(s);
  if (Pdf_ReadToken(s, t) == 0 && (t == "<" || t == "(")) {
    n = 0;
    if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '<' ? '>' : ')', body, n)) return rc;
    if (sec.ID2.empty()) sec.ID2 = t + body + (t == "<" ? ">" : ")");
  } else {
    Pdf_SeekStream(s, at, 0);
  }
  // The array's end, so that the trailer's next key is read as one.
  const int64_t end = Pdf_TellStream(s);
  if (Pdf_ReadToken(s, t) != 0 || t != "]") Pdf_SeekStream(s, end, 0);
  return 0;
}
