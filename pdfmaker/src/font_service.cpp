// Fonts of the font service as the writer opens them, the answers kept per face, and the PDF
// base font names of faces.
#include "font_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/qxmemstream.h"
#include "corelib/qxstring.h"
#include "font_table.h"

using QXCommonNS::QXCStr;
using QXCommonNS::QXMemStream;
using QXFontService_NS::FS_FontInfo;

namespace {

// Message numbers of the font service failures.
enum : int {
  kMsgFontNotFound = 86,
  kMsgType1Program = 108,
  kMsgTrueTypeProgram = 109,
  kMsgCidSystemInfo = 114,
};

// Without a manager for extra fonts the list is null, which is passed on to the font service as it
// is.
QXFontService_NS::FS_ExtraFonts* extraList(C_Pdf& pdf) {
  auto* m = pdf.fonts().service.extraFonts;
  return m ? m->getExtraFonts() : nullptr;
}

// Rounds halves away from zero: 12.5 becomes 13 and -12.5 becomes -13.
int32_t roundBox(float v) { return static_cast<int32_t>(std::lround(v)); }

// appendToString adds to what is there, so an old program in the caller's string has to be cleared
// first.
void takeProgram(const QXMemStream& s, std::string* out) {
  out->clear();
  s.appendToString(*out);
}

// A plain function for the pointer's deleter, so that the delete is compiled here, where
// FontContext is fully defined.
void deleteFontContext(FontContext* c) { delete c; }

// These types keep their PostScript name even if it is empty. In resolveBaseFontName only the sfnt
// types below turn to the family name in that case.
bool isType1Named(int32_t t) {
  return t == kFontFileAfm || t == kFontFilePfm || t == kFontFileOpenType ||
         t == kFontFileOpenTypeCid;
}
bool isSfntNamed(int32_t t) {
  return t == kFontFileTrueType || t == kFontFileCollection || t == kFontFileDfont;
}

}  // namespace

// Needs an exact match, including case: "helvetica" is not found. "Times" counts as well as
// "Times-Roman".
bool pdfw_isBase14Name(const std::string& name) {
  static const char* const kNames[] = {
      "Courier",     "Courier-Bold",  "Courier-BoldOblique",   "Courier-Oblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
      "Times-Roman", "Times-Bold",    "Times-Italic",          "Times-BoldItalic",
      "Times",       "Symbol",        "ZapfDingbats"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// Writes bytes that may not stand in a PDF name as # and two hex digits: "A B" becomes "A#20B".
// The # itself is escaped too, so a name must pass through here only once; a second pass would
// turn "#20" into "#2320".
std::string pdfw_escapeName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    // Made unsigned before the shift: a byte above 0x7F could be negative as a char and would
    // index outside the digits.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x21 && c <= 0x7E && !std::strchr("()<>[]{}/%#", c)) {
      out.push_back(ch);
    } else {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Japanese has no case of its own; it and unknown values take the default.
const char* pdfw_languageCodePage(int32_t language) {
  switch (language) {
    case kLangNone: return "cp1252";
    case kLangSimplifiedChinese: return "cp936";
    case kLangTraditionalChinese: return "cp950";
    case kLangKorean: return "cp949";
    default: return "cp932";
  }
}

// The context is made on first use. Code that must not create one tests fontContext instead, as
// finishFonts does.
FontContext& C_Pdf::fonts() {
  if (!fontContext)
    fontContext = std::unique_ptr<FontContext, void (*)(FontContext*)>(new FontContext,
                                                                       &deleteFontContext);
  return *fontContext;
}

// Finds a font that is already open, first among the recent ones and then in the map. It returns
// nullptr instead of opening one.
C_Pdf::ServiceFont* C_Pdf::openedFont(const UnicodeString& face, int32_t weight, bool italic) {
  const int32_t style = italic ? 2 : 0;
  FontServiceTables& service = fonts().service;
  for (const auto& r : service.recent)
    if (r.font && r.weight == weight && r.style == style && r.face == face) return r.font;
  auto it = service.fonts.find(FaceKey{face, weight, style});
  return it == service.fonts.end() ? nullptr : it->second.get();
}

// Opens a face once per face, weight and slant. The map owns the fonts through unique_ptr, so the
// pointers handed out stay good when the map grows. The identity is filled in even if opening
// fails.
int32_t C_Pdf::openFontInfo(const UnicodeString& face, int32_t weight, bool italic,
                            ServiceFont** out, FaceIdentity* identity) {
  const int32_t style = italic ? 2 : 0;
  if (identity) *identity = FaceIdentity{face, style, weight};
  FontServiceTables& service = fonts().service;
  auto& recent = service.recent;
  // The slots are filled from the front, so the first empty one ends the search.
  for (size_t i = 0; i < recent.size() && recent[i].font; ++i) {
    if (recent[i].weight != weight || recent[i].style != style || recent[i].face != face) continue;
    *out = recent[i].font;
    return 0;
  }
  auto& cache = service.fonts;
  const FaceKey key{face, weight, style};
  auto it = cache.find(key);
  if (it == cache.end()) {
    auto font = std::make_unique<ServiceFont>();
    // A font that cannot be created is not entered in the map, and the next request for it tries
    // again.
    if (!font->info.createFont(face, weight, italic, extraList(*this))) {
      *out = nullptr;
      return fail(1001, kMsgFontNotFound, 0, kLabelFontName, face);
    }
    it = cache.emplace(key, std::move(font)).first;
  }
  *out = it->second.get();
  // The oldest entry makes room.
  recent[service.nextRecent] = {face, weight, style, *out};
  // Steps round the array, from the last slot back to 0, so the next write replaces the entry that
  // was put in first.
  service.nextRecent = (service.nextRecent + 1) % recent.size();
  return 0;
}

// The record remembers its font after the first call, which saves the lookup by face for each
// later character.
int32_t C_Pdf::openRecordFont(const FontRecord& r, ServiceFont** out) {
  if (r.serviceFont) {
    *out = r.serviceFont;
    return 0;
  }
  if (int32_t e = openFontInfo(r.face.face, r.face.weight, r.face.style == 2, out)) return e;
  r.serviceFont = *out;
  return 0;
}

// The font service is asked once per font; the memo holds the answer and can be written through a
// const reference.
int32_t C_Pdf::getFontFileType(const ServiceFont& f, int32_t* type) {
  ServiceFont::Memo& m = f.memo;
  if (!m.hasFileType) {
    m.fileType = f.info.getFontFileType2();
    m.hasFileType = true;
  }
  *type = m.fileType;
  return 0;
}

// The slant is given as 2 or 0, in the form openFontInfo uses for its key. Both values are stored
// at once under one flag.
int32_t C_Pdf::getFontStyle(const ServiceFont& f, int32_t* style, int32_t* weight) {
  ServiceFont::Memo& m = f.memo;
  if (!m.hasStyle) {
    int w = 0;
    bool italic = false;
    f.info.getFontStyle(&w, &italic, nullptr);
    m.style = italic ? 2 : 0;
    m.weight = w;
    m.hasStyle = true;
  }
  *style = m.style;
  *weight = m.weight;
  return 0;
}

int32_t C_Pdf::getDefaultCharWidth(const ServiceFont& f, int32_t size, int32_t* out) {
  *out = static_cast<int32_t>(f.info.getDefaultCharWidth(size));
  return 0;
}

int32_t C_Pdf::getOutlineMetrics(const ServiceFont& f, int32_t size, FontOutlineMetrics* out) {
  QXFontService_NS::FS_NewTextMetricEx m;
  f.info.getOutlineTextMetrics(m, size);
  out->ascent = m.ascent;
  out->descent = m.descent;
  out->italicAngle = m.italicAngle;
  out->avgCharWidth = m.aveCharWidth;
  out->maxCharWidth = m.maxCharWidth;
  out->typoAscender = m.typoAscender;
  out->typoDescender = m.typoDescender;
  for (int i = 0; i < 4; ++i) out->bbox[i] = roundBox(m.bbox[i]);
  return 0;
}

// Sets only the error code and no message. The caller adds that through fail(), as
// detectFontLanguage does with the face name.
int32_t pdfw_getNewTextMetric(C_Pdf& pdf, const UnicodeString& face, int32_t weight, bool italic,
                              QXFontService_NS::FS_NewTextMetricEx* out) {
  if (FS_FontInfo::getNewTextMetricEx(face, weight, italic, *out, extraList(pdf))) return 0;
  pdf.errorCode = 1009;
  return 1009;
}

int32_t pdfw_enumFontFamilies(C_Pdf& pdf, const UnicodeString& family,
                              QXFontService_NS::FS_EnumFontFamProc callback, void* userData) {
  return QXFontService_NS::FS_EnumFontFamilies(family, callback, userData,
                                               pdf.fonts().service.extraFonts);
}

int32_t C_Pdf::getPostScriptName(const ServiceFont& f, std::string* out) {
  *out = QXCStr::toBytes(f.info.getPostScriptName(0), "UTF-7");
  return 0;
}

int32_t C_Pdf::getFamilyName(const ServiceFont& f, UnicodeString* out) {
  *out = f.info.getFamilyName(0);
  return 0;
}

// The second value is optional and is set to 0 when asked for.
int32_t C_Pdf::getEmbedStatus(const ServiceFont& f, int32_t* status, int32_t* second) {
  *status = f.info.getEmbedStatus();
  if (second) *second = 0;
  return 0;
}

int32_t C_Pdf::getCIDSystemInfo(const ServiceFont& f, const UnicodeString& face,
                                CidSystemInfo* out) {
  QXFontService_NS::FS_CIDSystemInfo info;
  if (!f.info.getCIDSystemInfo(info))
    return fail(1019, kMsgCidSystemInfo, 0, kLabelFontName, face);
  out->registry = info.registry;
  out->ordering = info.ordering;
  out->supplement = info.supplement;
  return 0;
}

// The codes are passed as bytes with their count, so a code 0 does not end them. On failure
// neither the program nor the lengths are changed.
int32_t C_Pdf::getType1EmbedFont(const ServiceFont& f, const UnicodeString& face,
                                 uint8_t selector, const std::string& codes,
                                 std::string* program, int32_t lengths[3]) {
  QXMemStream s;
  int l1 = 0, l2 = 0, l3 = 0;
  if (!f.info.getType1EmbedFont(selector, codes.data(), static_cast<int>(codes.size()), s, l1, l2,
                                l3))
    return fail(1010, kMsgType1Program, 0, kLabelFontName, face);
  takeProgram(s, program);
  lengths[0] = l1, lengths[1] = l2, lengths[2] = l3;
  return 0;
}

int32_t C_Pdf::getType1FontStream(const ServiceFont& f, const UnicodeString& face,
                                  std::string* program, int32_t lengths[3]) {
  QXMemStream s;
  int l1 = 0, l2 = 0, l3 = 0;
  if (!f.info.getType1FontStream(s, l1, l2, l3))
    return fail(1010, kMsgType1Program, 0, kLabelFontName, face);
  takeProgram(s, program);
  lengths[0] = l1, lengths[1] = l2, lengths[2] = l3;
  return 0;
}

int32_t C_Pdf::getEmbedFontStream(const ServiceFont& f, const UnicodeString& face,
                                  std::string* program) {
  QXMemStream s;
  if (!f.info.getEmbedFontStream(s))
    return fail(1011, kMsgTrueTypeProgram, 0, kLabelFontName, face);
  takeProgram(s, program);
  return 0;
}

// Without a cmap, or when the ids are glyphs already, they go to the service as they are.
// Otherwise they are WinAnsi codes and are turned into glyph ids first: code 0x80 is the euro
// sign, U+20AC, and that character's glyph is embedded.
int32_t C_Pdf::getEmbedFont(const ServiceFont& f, const UnicodeString& face,
                            const std::vector<uint16_t>& ids, bool withCmap, bool idsAreGlyphs,
                            std::string* program) {
  QXMemStream s;
  bool ok;
  if (!withCmap || idsAreGlyphs) {
    ok = f.info.getEmbedFont(ids, s);
  } else {
    std::vector<uint16_t> glyphs;
    glyphs.reserve(ids.size());
    for (uint16_t code : ids) {
      uint16_t glyph = 0;
      bool found = false;
      const uint16_t ch = pdfw_winAnsiUnicode(static_cast<uint8_t>(code));
      if (int32_t e = getGlyphId(f, ch, false, &glyph, face, &found)) return e;
      // Added whether or not a glyph was found, so there is one entry for each code.
      glyphs.push_back(glyph);
    }
    ok = f.info.getEmbedFontWithCmap(glyphs, s);
  }
  if (!ok) return fail(1011, kMsgTrueTypeProgram, 0, kLabelFontName, face);
  takeProgram(s, program);
  return 0;
}

// emplace leaves a code that is already in the map as it is. If the service has no table for the
// selector, the map is unchanged and the call still succeeds.
int32_t C_Pdf::getType1EncodingMap(const ServiceFont& f, uint8_t selector,
                                   std::map<uint8_t, std::string>* out) {
  if (const auto* pairs = f.info.getType1CMapArray(selector))
    for (const auto& p : *pairs) out->emplace(p.first, p.second);
  return 0;
}

// Codes without a glyph name are skipped, so the map can end up with fewer entries than there are
// codes. A name found replaces an older one.
int32_t C_Pdf::getType1GlyphNames(const ServiceFont& f, uint8_t selector,
                                  const std::string& codes, std::map<uint8_t, std::string>* out) {
  for (char c : codes) {
    std::string name;
    const uint8_t code = static_cast<uint8_t>(c);
    if (f.info.getType1GlyphName(selector, code, name)) (*out)[code] = name;
  }
  return 0;
}

// Gathers the answers in one go and keeps them with the font. The flag is set last, after all
// facts are stored.
int32_t C_Pdf::getFontFacts(const ServiceFont& f, FontFacts* out) {
  ServiceFont::Memo& memo = f.memo;
  if (memo.hasFacts) {
    *out = memo.facts;
    return 0;
  }
  QXFontService_NS::FS_NewTextMetricEx m;
  f.info.getOutlineTextMetrics(m, -1000);
  out->fileType = f.info.getFontFileType2();
  for (int i = 0; i < 4; ++i) out->unicodeRange[i] = m.unicodeSubsetBits[i];
  const QXFontService_NS::FS_CodePageRange cp = f.info.getCodePageRangeBitFields();
  out->codePageRange[0] = cp.range1;
  out->codePageRange[1] = cp.range2;
  out->encodingScheme = f.info.getEncodingScheme();
  out->fixedPitch = f.info.isFixedWidthFont();
  int32_t style = 0, weight = 0;
  getFontStyle(f, &style, &weight);
  out->italic = style == 2;
  out->serifLike = f.info.isSerifLikeFont();
  out->scriptLike = f.info.isScriptLikeFont();
  memo.facts = *out;
  memo.hasFacts = true;
  return 0;
}

// Makes the BaseFont name: the PostScript name if there is one, otherwise the family name with a
// style suffix. Spaces and a leading '@' are removed and the rest is escaped. Results are kept per
// font by language and style, because the code page and the suffix depend on them.
int32_t C_Pdf::resolveBaseFontName(const UnicodeString& face, int32_t style, int32_t weight,
                                   int32_t language, std::string* out) {
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(face, weight, (style & 0x2) != 0, &f)) return e;
  auto& cache = f->memo.baseNames;
  for (const auto& [l, s, name] : cache)
    if (l == language && s == style) {
      *out = name;
      return 0;
    }
  int32_t fileType = 0;
  getFontFileType(*f, &fileType);
  std::string name;
  bool named = false;
  if (isType1Named(fileType) || isSfntNamed(fileType)) {
    getPostScriptName(*f, &name);
    named = isType1Named(fileType) || !name.empty();
  }
  if (!named) {
    // No PostScript name: the family name in the language's code page, with the style.
    UnicodeString family;
    if (isSfntNamed(fileType)) getFamilyName(*f, &family);
    // A face without a family name of its own goes by the name it was asked for.
    if (isSfntNamed(fileType) && family.isEmpty()) family = face;
    int32_t realStyle = 0, realWeight = 0;
    getFontStyle(*f, &realStyle, &realWeight);
    name = QXCStr::toBytes(family, pdfw_languageCodePage(language));
    // Weight 500 is not yet bold, 501 is; getFontStyleFlags draws the same line. The weight is the
    // face's own, while italic may also come from the request.
    const bool bold = realWeight > 500;
    const bool italic = ((realStyle | style) & 0x302) != 0;
    if (bold) name += italic ? ",BoldItalic" : ",Bold";
    else if (italic) name += ",Italic";
  }
  // The order matters: spaces go first, so that they are not escaped to #20, and escaping comes
  // last. "My Font,Bold" becomes "MyFont,Bold".
  std::string packed;
  for (char c : name)
    if (c != ' ') packed.push_back(c);
  if (!packed.empty() && packed[0] == '@') packed.erase(0, 1);
  cache.emplace_back(language, style, pdfw_escapeName(packed));
  *out = std::get<2>(cache.back());
  return 0;
}

// Adds one weight bit and one slant bit and leaves other bits alone, so the caller must start with
// them clear. An upright face of weight 700 gives 2 + 16 = 18, an italic one of 400 gives 4 + 8 =
// 12.
int32_t C_Pdf::getFontStyleFlags(const UnicodeString& face, int32_t style, int32_t weight,
                                 int32_t* realStyle, int32_t* realWeight, int32_t* faceFlags) {
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(face, weight, (style & 0x2) != 0, &f)) return e;
  getFontStyle(*f, realStyle, realWeight);
  *faceFlags |= (*realWeight > 500 ? 2 : 4) | ((*realStyle & 0x2) ? 8 : 16);
  return 0;
}

int32_t C_Pdf::standsInVerticalFont(const UnicodeString& face, int32_t style, int32_t weight,
                                    bool* out) {
  // Glyphs of an sfnt face stand in an Identity-V font whether or not the face has vertical
  // forms of its own, as the screen stands the characters that are upright in vertical lines.
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(face, weight, (style & 0x2) != 0, &f)) return e;
  int32_t type = 0;
  if (int32_t e = getFontFileType(*f, &type)) return e;
  // A range test, so it depends on the sfnt file types being numbered together. Other types have
  // to show vertical glyphs of their own.
  if (type >= kFontFileTrueType && type <= kFontFileDfont) {
    *out = true;
    return 0;
  }
  return hasVerticalGlyphs(face, style, weight, out);
}

int32_t C_Pdf::hasVerticalGlyphs(const UnicodeString& face, int32_t style, int32_t weight,
                                 bool* out) {
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(face, weight, (style & 0x2) != 0, &f)) return e;
  ServiceFont::Memo& m = f->memo;
  // hasVertical says only that the question was asked; the answer itself is in vertical.
  if (!m.hasVertical) {
    m.vertical = f->info.hasVerticalGlyph();
    m.hasVertical = true;
  }
  *out = m.vertical;
  return 0;
}
