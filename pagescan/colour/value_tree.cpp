// The value-tree reader over the engine's token reader.
#include "value_tree.h"

#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Parses PDF syntax by recursive descent into value trees, from a document's stream or from plain
// text. vtToken cuts the bytes into tokens, and VtReader turns them into nodes, calling itself for
// array items and dictionary values. All steps share one stream position, so a lookahead that
// fails must seek back. Reading an indirect object moves that position and may change the current
// object whose key decrypts strings, so both are saved beforehand; resolving repeats such reads
// along a chain of references.
bool vtWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool vtDelimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// One token: names keep their slash ("/Name"), "<<" and ">>" are one token.
int vtToken(std::istream* s, std::string& t) {
  t.clear();
  unsigned char c = 0;
  for (;;) {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (vtWhite(c)) continue;
    if (c == '%') {
      do {
        if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
      } while (c != '\r' && c != '\n');
      continue;
    }
    break;
  }
  t.push_back(static_cast<char>(c));
  if (c == '<' || c == '>') {
    unsigned char d = 0;
    // One byte of lookahead tells "<<" from "<"; at the end of the stream the single character
    // still counts as a token.
    if (Pdf_ReadByte(s, d) == 0) {
      if (d == c) t.push_back(static_cast<char>(d));
      else Pdf_UngetByte(s);
    }
    return 0;
  }
  // A slash goes on to collect the name; other delimiters stand alone.
  if (c != '/' && vtDelimiter(c)) return 0;
  // A longer run is cut at 4096 bytes, and its remainder comes out as the next token.
  while (t.size() < 4096) {
    if (Pdf_ReadByte(s, c)) return 0;
    if (vtWhite(c)) return 0;
    if (vtDelimiter(c)) {
      // The delimiter starts the next token, so "/Type/Sig" gives "/Type" and then "/Sig". White
      // space needs no such return.
      Pdf_UngetByte(s);
      return 0;
    }
    t.push_back(static_cast<char>(c));
  }
  return 0;
}

bool vtIsInteger(const std::string& t) {
  if (t.empty()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

struct VtReader {
  PdfDocTD* doc;       // strings decrypted with its current object's key; none: as written
  std::istream* s;
  // Counts values over the whole tree, so wide input is bounded as well as deep input.
  size_t elements = 0;

  int number(const std::string& t, PdfValueTD& out) {
    // "n g R" is a reference: look ahead two tokens.
    const int64_t at = Pdf_TellStream(s);
    // For "12 0 R" all three tokens are used up. For "12 0 5" the third is not R, so the stream
    // returns to just after 12 and the 0 is read again as its own value.
    std::string g, r;
    if (vtIsInteger(t) && vtToken(s, g) == 0 && vtIsInteger(g) && vtToken(s, r) == 0 && r == "R") {
      out.kind = PdfValueTD::kRef;
      out.ref = {Pdf_TokenInteger(t), Pdf_TokenInteger(g)};
      return 0;
    }
    Pdf_SeekStream(s, at, 0);
    out.kind = PdfValueTD::kNumber;
    const double v = std::strtod(t.c_str(), nullptr);
    // Digits too large for a double give infinity, stored as 0.
    out.number = std::isfinite(v) ? v : 0;
    return 0;
  }

  // A string value kept as its token, delimiters included; other values are read whole.
  int vtStringToken(PdfValueTD& out, int depth) {
    const int64_t at = Pdf_TellStream(s);
    std::string t;
    if (int rc = vtToken(s, t)) return rc;
    if (t != "(" && t != "<") {
      Pdf_SeekStream(s, at, 0);
      return value(out, depth, nullptr);
    }
    std::string body;
    int32_t n = 0;
    if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '(' ? ')' : '>', body, n)) return rc;
    out = PdfValueTD{};
    out.kind = PdfValueTD::kString;
    out.text = t + body + (t == "(" ? ")" : ">");
    return 0;
  }

  // `first` is a token the caller has already taken from the stream; its text is moved out. Arrays
  // need this, since they must read a token to see whether it is the closing bracket.
  int value(PdfValueTD& out, int depth, std::string* first) {
    if (depth > kPdfMaxValueDepth || ++elements > kPdfMaxValueElements) return PDF_ERR_NOT_FOUND;
    std::string t;
    if (first) t = std::move(*first);
    else if (int rc = vtToken(s, t)) return rc;
    out = PdfValueTD{};
    if (t[0] == '/') {
      out.kind = PdfValueTD::kName;
      out.text = t.substr(1);
      return 0;
    }
    if (t == "(" || t == "<") {
      out.kind = PdfValueTD::kString;
      if (!doc) {
        std::string body;
        int32_t n = 0;
        if (int rc = Pdf_ReadUntilStringMax(s, t[0], t[0] == '(' ? ')' : '>', body, n)) return rc;
        out.text = t == "(" ? Pdf_UnescapeLiteral(body) : Pdf_HexToBytes(body);
        return 0;
      }
      // Back over the opening character for the string reader.
      Pdf_SeekStream(s, Pdf_TellStream(s) - 1, 0);
      return Pdf_ReadStringToText(doc, nullptr, out.text);
    }
    if (t == "[") {
      out.kind = PdfValueTD::kArray;
      for (;;) {
        std::string n;
        if (int rc = vtToken(s, n)) return rc;
        if (n == "]") return 0;
        // Either token means the array was never closed; stopping here keeps the reader from
        // running into what follows.
        if (n == "endobj" || n == ">>") return PDF_ERR_NOT_FOUND;
        out.items.emplace_back();
        if (int rc = value(out.items.back(), depth + 1, &n)) return rc;
      }
    }
    if (t == "<<") {
      out.kind = PdfValueTD::kDict;
      // A signature's /Contents is stored unencrypted: the string is kept as a token
      // until the dictionary's kind is known.
      size_t contents = SIZE_MAX;
      for (;;) {
        std::string n;
        if (int rc = vtToken(s, n)) return rc;
        if (n == ">>") break;
        if (n == "endobj" || n == "]") return PDF_ERR_NOT_FOUND;
        if (n[0] != '/') continue;  // not a key: passed over
        PdfValueTD v;
        // Only the first /Contents is held back; a repeated one is read like other values.
        if (doc && n == "/Contents" && contents == SIZE_MAX) {
          if (int rc = vtStringToken(v, depth + 1)) return rc;
          // An index, because later entries can reallocate the vector and would leave a pointer
          // dangling.
          if (v.kind == PdfValueTD::kString) contents = out.entries.size();
        } else if (int rc = value(v, depth + 1, nullptr)) {
          return rc;
        }
        out.entries.emplace_back(n.substr(1), std::move(v));
      }
      if (contents != SIZE_MAX) {
        const PdfValueTD* type = out.find("Type");
        std::string& text = out.entries[contents].second.text;
        // Decided after the closing ">>", as /Type or /ByteRange may follow /Contents. A
        // signature's string is only decoded; others go through decryption with the current
        // object.
        if (out.find("ByteRange") || (type && (type->isName("Sig") || type->isName("DocTimeStamp"))))
          text = text[0] == '(' ? Pdf_UnescapeLiteral(text.substr(1, text.size() - 2)) : Pdf_HexToBytes(text.substr(1));
        else
          Pdf_DecryptString(doc, doc->currentObject, text);  // a failure is counted there
      }
      return 0;
    }
    if (Pdf_IsNumberToken(t)) return number(t, out);
    if (t == "true" || t == "false") {
      out.kind = PdfValueTD::kBool;
      out.number = t == "true";
      return 0;
    }
    // Null keeps the default kind set by the reset above.
    if (t == "null") return 0;
    out.kind = PdfValueTD::kOperator;
    out.text = t;
    return 0;
  }
};

}  // namespace

const PdfValueTD* PdfValueTD::find(const char* key) const {
  // The first of duplicate keys wins.
  for (const auto& e : entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

int32_t PdfValueTD::toInt(int32_t otherwise) const {
  if (kind != kNumber) return otherwise;
  // Saturates first, since casting an out-of-range double is undefined; in range the fraction is
  // dropped, so -2.9 gives -2.
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(number);
}

int Pdf_ReadValueTree(PdfDocTD* doc, PdfValueTD& out) {
  VtReader r{doc, doc->stream};
  return r.value(out, 0, nullptr);
}

int Pdf_ReadValueText(const std::string& text, PdfValueTD& out) {
  std::istringstream in(text);
  VtReader r{nullptr, &in};
  return r.value(out, 0, nullptr);
}

int Pdf_ReadObjectTree(PdfDocTD* doc, const PdfRefTD& ref, PdfValueTD& out) {
  if (!doc->stream) return PDF_ERR_NOT_FOUND;  // content without a file behind it has no objects
  const int64_t back = Pdf_TellStream(doc->stream);
  const PdfRefTD saved = doc->currentObject;
  if (int rc = Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return rc;
  int rc = Pdf_ReadValueTree(doc, out);
  if (rc == 0 && out.kind == PdfValueTD::kDict) {
    std::string t;
    // Only the keyword after the dictionary is checked; the stream's data is not read here.
    if (vtToken(doc->stream, t) == 0 && t == "stream") out.isStream = true;
  }
  Pdf_EndObjectRead(doc, back > 0 ? back : 0);
  doc->currentObject = saved;
  return rc;
}

int Pdf_ResolveValue(PdfDocTD* doc, const PdfValueTD& in, PdfValueTD& out, PdfRefTD* ref) {
  if (ref) *ref = {0, 0};
  if (in.kind != PdfValueTD::kRef) {
    out = in;
    return 0;
  }
  PdfRefTD at = in.ref;
  // At most 16 objects are read, so a loop such as 5 to 6 and back to 5 ends in an error. On
  // success `ref` names the last object read, or stays 0, 0 for a direct value.
  for (int i = 0; i < 16; ++i) {
    PdfValueTD v;
    if (int rc = Pdf_ReadObjectTree(doc, at, v)) return rc;
    if (ref) *ref = at;
    if (v.kind != PdfValueTD::kRef) {
      out = std::move(v);
      return 0;
    }
    at = v.ref;
  }
  return PDF_ERR_NOT_FOUND;
}

std::vector<float> Pdf_ValueNumbers(const PdfValueTD& array) {
  std::vector<float> out;
  // Non-numbers are dropped and later ones move up: [1 /A 2] gives 1, 2. Callers can't rely on the
  // array's own indices or length.
  for (const auto& v : array.items)
    if (v.kind == PdfValueTD::kNumber) out.push_back(static_cast<float>(v.number));
  return out;
}
