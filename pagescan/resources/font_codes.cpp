// The font table with its standard fonts, string operands and names, code lengths and
// glyph widths.
#include <algorithm>
#include <cstring>

#include "charconv/charconv.h"
#include "fonts.h"

namespace {

const char* const kFcStandardNames[kPdfStandardFontCount] = {
    "Courier",     "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",   "Helvetica",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman", "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};

const char* const kFcAliases[12] = {
    "CourierNew", "CourierNew,Bold", "CourierNew,BoldItalic", "CourierNew,Italic",
    "Arial", "Arial,Bold", "Arial,BoldItalic", "Arial,Italic",
    "TimesNewRoman", "TimesNewRoman,Bold", "TimesNewRoman,Italic", "TimesNewRoman,BoldItalic"};

bool fcOctal(unsigned char c) { return c >= '0' && c <= '7'; }

int fcHexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PdfFontEntryTD::PdfFontEntryTD() {
  pub.flags = -1;
}

PdfFontEntryTD::~PdfFontEntryTD() { Pdf_FreeBuffer(&cidToGid); }

PdfFontListTD::~PdfFontListTD() {
  if (converter) charconv::Charconv_Close(converter);
}

int Pdf_AddStandardFonts(PdfDocTD*, PdfFontListTD& list) {
  list.fonts.reserve(16);
  for (int i = 0; i < kPdfStandardFontCount; ++i) {
    auto e = std::make_unique<PdfFontEntryTD>();
    e->baseFont = kFcStandardNames[i];
    e->firstChar = 0;
    e->lastChar = 255;
    const uint16_t* w = Pdf_StandardFontWidths(i);
    e->widths.assign(w, w + 256);
    e->hasWidths = true;
    e->encodingType = i < 12 ? "WinAnsiEncoding" : "PDFDocEncoding";
    e->textMethod = 2;
    e->kind = 2;
    e->owner = -1;
    e->pub.flags = -1;
    std::strncpy(e->pub.fontName, e->baseFont.c_str(), sizeof e->pub.fontName - 1);
    std::strncpy(e->pub.subtype, "Type1", sizeof e->pub.subtype - 1);
    list.fonts.push_back(std::move(e));
  }
  return 0;
}

PdfFontListTD& Pdf_Fonts(PdfDocTD* doc) {
  if (!doc->fontList) {
    auto list = std::make_shared<PdfFontListTD>();
    Pdf_AddStandardFonts(doc, *list);
    doc->fontList = std::move(list);
  }
  return *doc->fontList;
}

PdfFontEntryTD* Pdf_FontAt(PdfDocTD* doc, int32_t index) {
  PdfFontListTD& list = Pdf_Fonts(doc);
  if (index < 0 || static_cast<size_t>(index) >= list.fonts.size()) return nullptr;
  return list.fonts[static_cast<size_t>(index)].get();
}

bool Pdf_FindStandardFont(PdfDocTD* doc, const std::string& name, int32_t& index) {
  if (name.empty()) return false;
  PdfFontListTD& list = Pdf_Fonts(doc);
  for (int32_t i = 0; i < kPdfStandardFontCount; ++i)
    if (list.fonts[static_cast<size_t>(i)]->baseFont == name) {
      index = i;
      return true;
    }
  return false;
}

int32_t Pdf_FindFontByObject(PdfDocTD* doc, int32_t number, int32_t generation) {
  PdfFontListTD& list = Pdf_Fonts(doc);
  for (size_t i = kPdfStandardFontCount; i < list.fonts.size(); ++i)
    if (list.fonts[i]->objectNumber == number && list.fonts[i]->generation == generation) return static_cast<int32_t>(i);
  return 0;
}

int32_t Pdf_ReadShowText(PdfDocTD* doc, int32_t fontIndex, const unsigned char* bytes, char open, char close,
                         std::string& out, int32_t& pos, int32_t end) {
  out.clear();
  if (fontIndex < 0) return 0;
  const PdfFontEntryTD* font = Pdf_FontAt(doc, fontIndex);
  const int32_t method = font ? font->textMethod : 3;
  const int32_t collection = font ? font->collection : 6;
  const bool shortOctal = method == 1 || method == 2 || method == 3 || (method != 0 && collection != 6);
  int depth = 0;
  while (pos < end) {
    const unsigned char c = bytes[pos++];
    if (c == '\\' && open == '(' && pos < end) {
      const unsigned char e = bytes[pos];
      if (fcOctal(e)) {
        int v = 0, n = 0;
        while (n < 3 && pos < end && fcOctal(bytes[pos])) v = v * 8 + (bytes[pos++] - '0'), ++n;
        if (n == 3 || shortOctal) out.push_back(static_cast<char>(v & 0xFF));
        continue;
      }
      static const char kFrom[] = "\\bfnrt()";
      static const char kTo[] = "\\\b\f\n\r\t()";
      if (const char* p = std::strchr(kFrom, e); p && e) {
        out.push_back(kTo[p - kFrom]);
        ++pos;
        continue;
      }
      if (e == '\r' || e == '\n') {
        ++pos;
        if (e == '\r' && pos < end && bytes[pos] == '\n') ++pos;
        continue;
      }
      out.push_back('\\');
      continue;
    }
    if (static_cast<char>(c) == open && open != close && open == '(') {
      ++depth;
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (static_cast<char>(c) == close) {
      if (depth > 0) {
        --depth;
        out.push_back(static_cast<char>(c));
        continue;
      }
      break;
    }
    out.push_back(static_cast<char>(c));
  }
  return static_cast<int32_t>(out.size());
}

void Pdf_UnescapeName(std::string& name) {
  std::string out;
  bool mark = false;
  size_t i = 0;
  for (; i < name.size() && out.size() < 256; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (mark) {
      if (fcHexDigit(c) >= 0 && i + 1 < name.size()) {
        const int lo = fcHexDigit(static_cast<unsigned char>(name[i + 1]));
        out.push_back(static_cast<char>(fcHexDigit(c) << 4 | (lo < 0 ? 0 : lo)));
        ++i;
        mark = false;
      } else {
        out.push_back(static_cast<char>(c));
      }
      continue;
    }
    if (c == '#') {
      mark = true;
      continue;
    }
    if (c == ',' || c == '_') break;
    out.push_back(static_cast<char>(c));
  }
  if (i < name.size()) out.append(name, i, std::string::npos);
  name = std::move(out);
}

int Pdf_IsLeadByte(const PdfFontEntryTD& font, int byte) {
  const std::string& e = font.encodingName;
  if (e == "Identity-H" || e == "Identity-V" || e == "H" || e == "V") return 1;
  if (byte < 128) return 0;
  if (font.twoByteFlags != 255 && (font.twoByteFlags & 1)) return (byte <= 159 || byte >= 224) ? 1 : 0;
  return font.twoByteFlags != 255 && (font.twoByteFlags & 2) ? 1 : 0;
}

namespace {

bool fcRunWidth(const std::vector<PdfWidthRunTD>& runs, uint32_t id, int32_t& width) {
  for (const PdfWidthRunTD& r : runs) {
    if (r.values.empty()) continue;
    const int64_t first = r.first;
    if (r.last == 0 || r.last < r.first) {
      if (id >= first && static_cast<uint64_t>(id - first) < r.values.size()) {
        width = r.values[static_cast<size_t>(id - first)];
        return true;
      }
    } else if (id >= first && id <= static_cast<uint32_t>(r.last)) {
      width = r.values[0];
      return true;
    }
  }
  return false;
}

}  // namespace

int Pdf_CodeWidth(const PdfFontEntryTD& font, uint32_t code, int32_t& width) {
  const PdfCIDFontTD* cid = font.cidFont.get();
  if (font.kind == 1) {
    uint32_t id = code;
    if (font.cmap && font.cmap->cmapId > 0 && font.encodingName.compare(0, 8, "Identity") != 0)
      id = static_cast<uint32_t>(pr_FindCid(font.cmap->cmapId, static_cast<int32_t>(code)));
    width = cid ? cid->dw : 1000;
    if (cid) fcRunWidth(cid->w, id, width);
    return 0;
  }
  if (static_cast<int64_t>(code) >= font.firstChar && static_cast<int64_t>(code) <= font.lastChar) {
    if (font.hasWidths && code - static_cast<uint32_t>(font.firstChar) < font.widths.size())
      width = font.widths[code - static_cast<uint32_t>(font.firstChar)];
    else if (font.kind == 3)
      width = 0;
    return 0;
  }
  if (cid) {
    width = cid->dw;
    fcRunWidth(cid->w, code, width);
  } else if (font.descriptor) {
    width = font.descriptor->missingWidth;
  } else if (font.kind == 3) {
    width = 0;
  }
  return 0;
}

void Pdf_MatchStandardFont(PdfDocTD* doc, int32_t fontIndex, int32_t& standardIndex) {
  standardIndex = 0;
  const PdfFontEntryTD* font = Pdf_FontAt(doc, fontIndex);
  if (!font || font->baseFont.empty()) return;
  const std::string& name = font->baseFont;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(kFcAliases[i], name.c_str(), name.size()) == 0 ||
        std::strncmp(kFcStandardNames[i], name.c_str(), name.size()) == 0) {
      standardIndex = i;
      return;
    }
  }
  size_t best = 0;
  for (int i = 0; i < kPdfStandardFontCount; ++i) {
    const std::string s = kFcStandardNames[i];
    if (s.empty() || s[0] != name[0]) continue;
    size_t count = 0;
    for (size_t k = 0; k < std::min(s.size(), name.size()); ++k) count += s[k] == name[k];
    if (count > best) best = count, standardIndex = i;
  }
}

void Pdf_AddGlyphWidth(PdfDocTD* doc, const PdfFontEntryTD& font, uint32_t code, float& accumulator) {
  float w = 0;
  if (font.hasWidths) {
    if (static_cast<int64_t>(code) < font.firstChar || static_cast<int64_t>(code) > font.lastChar) return;
    const uint32_t k = code - static_cast<uint32_t>(font.firstChar);
    w = k < font.widths.size() ? font.widths[k] : 0;
    if (font.kind == 3) {
      w = static_cast<float>(static_cast<int32_t>(font.fontMatrix[0] * w * 1000));
    } else if (code < 256 && (w <= 100 || w > 10000)) {
      int32_t s = -1;
      if (Pdf_FindStandardFont(doc, font.baseFont, s)) {
        const PdfFontEntryTD* std = Pdf_FontAt(doc, s);
        if (static_cast<int64_t>(code) < std->firstChar) return;
        w = std->widths[code];
      }
    }
  } else if (font.cidFont) {
    int32_t v = code < 256 ? Pdf_StandardFontWidths(0)[code] : font.cidFont->dw;
    fcRunWidth(font.cidFont->w, code, v);
    w = static_cast<float>(v);
  }
  accumulator += w;
}
