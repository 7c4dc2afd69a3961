// PDF text strings into the caller's code set: byte-order marks, language escapes,
// dates and PDFDocEncoding, through the code-set converter.
#include <cctype>
#include <cstring>

#include "charconv/charconv.h"
#include "engine.h"

namespace {

// PDFDocEncoding 0x18-0x1F and 0x80-0xA0; elsewhere codes are their Latin-1 values,
// and the codes the encoding leaves undefined give 0.
const char16_t kDocAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
const char16_t kDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                               0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                               0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                               0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

char16_t docEncodingUnit(unsigned char b) {
  if (b >= 0x18 && b <= 0x1F) return kDocAccents[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return kDocHigh[b - 0x80];
  if (b == 0x7F || b == 0xAD) return 0;
  if (b < 0x20 && b != 9 && b != 10 && b != 13 && b != 8 && b != 12) return 0;
  return b;
}

// Field text in a simple font: PDFDocEncoding as the appearance fonts draw it, in two
// variants (English documents and all others). Ligature codes give both letters.
constexpr char32_t kPair = 0x10000;
char32_t fieldDocValue(unsigned char b, bool english) {
  static const char16_t kAccentsEnglish[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x2022, 0x02DA, 0x02DC};
  static const char16_t kAccentsOther[8] = {0x02D8, 0x02C7, 0x005E, 0x02D9, 0x02DD, 0x02DB, 0x00B0, 0x007E};
  if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b != 0xAD)) return b;
  if (b >= 0x18 && b <= 0x1F) return (english ? kAccentsEnglish : kAccentsOther)[b - 0x18];
  if (b < 0x80 || b >= 0x9F) return 0;
  switch (b) {
    case 0x85: return english ? kDocHigh[5] : 0x002D;
    case 0x87: return english ? 0x20AC : 0x2044;
    case 0x90: return 0x0027;
    case 0x93: return kPair | 'f' << 8 | 'i';
    case 0x94: return english ? 0x017D : kPair | 'f' << 8 | 'l';
    case 0x97: return 0x2212;
    default: return kDocHigh[b - 0x80];
  }
}

void putUnit(std::string& out, char16_t u) {
  out.push_back(static_cast<char>(u >> 8));
  out.push_back(static_cast<char>(u & 0xFF));
}

// Standard fonts: Windows code page 1252 above 0x7F.
const char16_t kWinHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

const char* workingCodeSet(const PdfDocTD* doc) {
  return doc->codeSetName.empty() ? "UTF-16" : doc->codeSetName.c_str();
}

// Source bytes of one code set into the target; false when no converter takes them.
bool convertBytes(const PdfDocTD* doc, const char* target, const char* source, int32_t sourceOrder,
                  const std::string& in, std::string& out) {
  charconv::Params p;
  p.byteOrder = doc->options.byteOrder;
  p.replacement = u' ';
  charconv::Converter* c = charconv::Charconv_Open(target, p);
  if (!c) return false;
  const bool ok = charconv::Charconv_Prepare(c, source, sourceOrder) && charconv::Charconv_Convert(c, in, out);
  charconv::Charconv_Close(c);
  return ok;
}

}  // namespace

int Pdf_ReencodeThroughFont(const std::string& in, std::string& out, bool english) {
  out.clear();
  out.reserve(2 * in.size());
  int through = 0;
  for (char ch : in) {
    const unsigned char b = static_cast<unsigned char>(ch);
    char letter = 0;
    switch (b) {
      case 0x84: letter = '-'; break;
      case 0x8A: case 0x92: case 0x95: letter = '.'; break;
      case 0xAA: case 0xE2: letter = 'a'; break;
      case 0xDF: letter = 's'; break;
      case 0xFE: letter = 't'; break;
      default: break;
    }
    if (letter) {
      putUnit(out, static_cast<char16_t>(letter));
      continue;
    }
    through = 1;
    const char32_t v = fieldDocValue(b, english);
    // A zero unit would end the text for every reader after us: codes without a
    // character are left out.
    if (v & kPair) {
      putUnit(out, static_cast<char16_t>(v >> 8 & 0xFF));
      putUnit(out, static_cast<char16_t>(v & 0xFF));
    } else if (v) {
      putUnit(out, static_cast<char16_t>(v));
    }
  }
  return through;
}

int Pdf_ReencodeThroughTable(const std::string& in, std::string& out) {
  out.clear();
  out.reserve(2 * in.size());
  for (char ch : in) {
    const unsigned char b = static_cast<unsigned char>(ch);
    const char16_t u = b >= 0xA0 ? b : b >= 0x80 ? kWinHigh[b - 0x80] : 0;
    if (u) putUnit(out, u);
    else if (b >= 32 && b <= 126) putUnit(out, b);
  }
  return out.empty() ? 0 : 1;
}

int Pdf_ConvertTextString(PdfDocTD* doc, std::string& text, const char* target) {
  return Pdf_ConvertFieldString(doc, text, target, 0);
}

int Pdf_ConvertFieldString(PdfDocTD* doc, std::string& text, const char* target, int32_t textMethod) {
  if (text.empty()) return 0;
  const unsigned char b0 = static_cast<unsigned char>(text[0]);
  const unsigned char b1 = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  std::string prepared;
  const char* source = "ISO-10646-UCS-2";
  int32_t order = 1;
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) {
    // UTF-16: the units after the mark, without language escapes (ESC, a language and
    // country code, ESC).
    order = b0 == 0xFE ? 1 : 0;
    source = "UNIJIS-UCS2-H";
    bool inEscape = false;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const unsigned hi = static_cast<unsigned char>(text[order ? i : i + 1]);
      const unsigned lo = static_cast<unsigned char>(text[order ? i + 1 : i]);
      if (hi == 0 && lo == 0x1B) {
        inEscape = !inEscape;
        continue;
      }
      if (inEscape) continue;
      prepared.push_back(text[i]);
      prepared.push_back(text[i + 1]);
    }
  } else {
    std::string bytes;
    if (text.size() >= 2 && text[0] == 'D' && text[1] == ':') {
      // A date: 2007/01/15 12:30:45, the time zone dropped.
      for (size_t i = 2; i < text.size() && bytes.size() < 19; ++i) {
        bytes.push_back(text[i]);
        const size_t n = bytes.size();
        if (n == 4 || n == 7) bytes.push_back('/');
        else if (n == 10) bytes.push_back(' ');
        else if (n == 13 || n == 16) bytes.push_back(':');
      }
      if (bytes.size() > 19) bytes.resize(19);
    } else {
      for (char ch : text) {
        switch (ch) {
          case 8: bytes += "\\b"; break;
          case 9: bytes += "\\t"; break;
          case 10: bytes += "\\n"; break;
          case 12: bytes += "\\f"; break;
          case 13: bytes += "\\r"; break;
          default: bytes.push_back(ch);
        }
      }
    }
    // Simple fonts with a code table, and the standard fonts, take their own tables.
    if (textMethod == 3) Pdf_ReencodeThroughFont(bytes, prepared, doc->languageName == "English");
    else if (textMethod == 2) Pdf_ReencodeThroughTable(bytes, prepared);
    else
      for (char ch : bytes)
        if (const char16_t u = docEncodingUnit(static_cast<unsigned char>(ch))) putUnit(prepared, u);
  }
  std::string out;
  const char* to = target && *target ? target : workingCodeSet(doc);
  if (convertBytes(doc, to, source, order, prepared, out))
    text = out;
  else
    text = prepared;
  return 0;
}

bool Pdf_Win31JToUtf16(PdfDocTD* doc, const std::string& in, std::string& out) {
  out.clear();
  return convertBytes(doc, "UTF-16", "WINDOWS31J", 0, in, out);
}

int Pdf_DecodeStringValue(PdfDocTD* doc, const std::string& text, PdfBufferTD* buffer) {
  if (text.empty()) return 0;
  const unsigned char b0 = static_cast<unsigned char>(text[0]);
  const unsigned char b1 = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  std::string out;
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) {
    out = text.substr(2);
    out.resize(out.size() & ~size_t(1));
    const bool bigEndian = b0 == 0xFE;
    if (bigEndian != (doc->options.byteOrder > 0))
      for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  } else if (!Pdf_Win31JToUtf16(doc, text, out)) {
    return 0;
  }
  return Pdf_BufferAppend(buffer, out.data(), static_cast<int32_t>(out.size()));
}

void Pdf_NormalizeLanguage(char* name) {
  if (!name || std::strlen(name) < 3) return;
  for (const char* full : {"English", "Japanese", "Chinese", "Korean"})
    if (Pdf_StrNCaseDiffer(name, full, 3) == 0) {
      std::strcpy(name, full);
      return;
    }
}

std::string Pdf_UnescapeSimple(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 2 == 0 && text[i] == '\\' && i + 1 < text.size() &&
        std::strchr("\\rnf", text[i + 1]) && text[i + 1] != 0) {
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

void Pdf_CutText(std::string& text, size_t limit, bool utf16, bool bigEndian) {
  if (text.size() <= limit) return;
  if (!utf16) {
    text.resize(limit);
    return;
  }
  size_t n = limit & ~size_t(1);
  if (n >= 2) {
    // Not between the two units of a surrogate pair.
    const unsigned char hi = static_cast<unsigned char>(text[bigEndian ? n - 2 : n - 1]);
    if (hi >= 0xD8 && hi <= 0xDB) n -= 2;
  }
  text.resize(n);
}
