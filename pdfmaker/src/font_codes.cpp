// Glyph ids, font codes and widths of characters, their registration in a font record, and the
// missing-glyph option.
#include "font_codes.h"

#include <cmath>
#include <cstdio>

#include "doors.h"
#include "font_flags.h"
#include "font_table.h"
#include "pdfmaker/pl_api.h"

#ifdef PDFMAKER_HAVE_RESBANK
#include "resbank/pr_api.h"
#endif

namespace {

enum : int {
  kMsgCharacterWidth = 96,
  kMsgGlyphIndex = 99,
  kMsgGlyphNotFound = 101,
};

// Code page 1252 codes 0x80 to 0x9F; 0 where the code page has none.
const uint16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// In these modes registerCharacterInRecord only measures Type0 and TrueType characters and
// registers no code for them.
bool pdfw_isGlyphEmbeddingMode(int32_t mode) {
  return mode == 2 || mode == 5 || mode == 6 || mode == 7 || mode == 8 || mode == 10;
}

// Returns 0 for a character without a code. U+0041 keeps its value, and U+20AC stands at index 0
// of the table and gives 0x80. Gaps in the table are skipped, or character 0 would match the one
// at index 1 and return 0x81.
uint8_t pdfw_winAnsiCode(uint16_t u) {
  if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
  for (int i = 0; i < 32; ++i)
    if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == u) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

// The reverse of pdfw_winAnsiCode. Control codes, 0x7F and the gaps of the table, such as 0x81,
// give 0.
uint16_t pdfw_winAnsiUnicode(uint8_t code) {
  if ((code >= 0x20 && code <= 0x7E) || code >= 0xA0) return code;
  if (code >= 0x80) return kWinAnsiHigh[code - 0x80];
  return 0;
}

int32_t pdfw_roundWidth(float v) {
  // The result of lround is unspecified for infinities and NaN, so these count as width 0. Halves
  // round away from zero: 2.5 becomes 3.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(v));
}

namespace {

// Callers note the character whether or not the option makes it an error, so the pl_Get functions
// below can report it either way.
void noteMissing(C_Pdf& pdf, uint16_t ch, const UnicodeString& face) {
  MissingGlyphState& m = pdf.fonts().service.missing;
  m.lastCharacter = ch;
  m.lastFace = face;
}

void registerByCode(FontRecord& r, uint16_t code, uint16_t ch, int32_t width, int32_t origin) {
  // The first character to claim a code keeps it. A later one with the same code is left out of
  // both maps, so unicodes holds no character whose code belongs to another.
  if (r.codes.count(code)) return;
  const CodeEntry e{ch, code, width, origin};
  r.codes.emplace(code, e);
  r.unicodes.emplace(ch, e);
}

}  // namespace

// A missing glyph does not stop the measuring: the outputs are filled from glyph 0, and the error,
// if the option asks for one, is returned at the end. Size -1000 uses the widths offered by
// ServiceFont itself; other sizes are measured through info and rounded.
int32_t C_Pdf::getGlyphAndWidth(const FontRecord& r, uint16_t ch, uint16_t* glyph, int32_t size,
                                int32_t* width, int32_t* verticalOrigin, bool vertical) {
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  int32_t result = 0;
  *verticalOrigin = 0;
  const auto missing = [&] {
    noteMissing(*this, ch, r.face.face);
    if (fonts().service.missing.option)
      result = fail(1002, kMsgCharacterWidth, 0, kLabelFontName, r.face.face);
  };
  if (f->info.isTrueTypeOrCID()) {
    uint16_t g = f->glyphId(ch, vertical);
    // 0xFFFF is the answer for a character the face lacks; glyph 0, the face's missing-glyph
    // shape, stands in for it.
    if (g == 0xFFFF) {
      missing();
      g = 0;
    }
    *glyph = g;
    *width = size == -1000 ? f->advance(g) : pdfw_roundWidth(f->info.getGlyphWidth(g, size, false));
    if (vertical) {
      // An origin of 0 is taken as no answer and replaced by the default, so vertical text does
      // not get a zero origin.
      const int32_t v = size == -1000 ? f->verticalOrigin(g)
                                      : pdfw_roundWidth(f->info.getGlyphVertOriginY(g, size));
      *verticalOrigin = v != 0 ? v : kDefaultVerticalOrigin;
    }
  } else {
    // For the remaining font types the glyph output carries a character code, with 0 for a missing
    // character.
    const uint16_t code = f->info.getType1CharCode(ch);
    if (code == 0) missing();
    *glyph = code;
    *width = pdfw_roundWidth(f->info.getTextWidth(ch, size, vertical, nullptr));
  }
  return result;
}

int32_t C_Pdf::getGlyphIdWidth(const FontRecord& r, uint16_t glyph, int32_t size,
                               int32_t* width) {
  ServiceFont* f = nullptr;
  if (int32_t e = openRecordFont(r, &f)) return e;
  *width = size == -1000 ? f->advance(glyph)
                         : pdfw_roundWidth(f->info.getGlyphWidth(glyph, size, false));
  return 0;
}

// A missing character is reported through found and glyph 0. It is an error, 1003, only while the
// missing-glyph option is on.
int32_t C_Pdf::getGlyphId(const ServiceFont& f, uint16_t ch, bool vertical, uint16_t* glyph,
                          const UnicodeString& face, bool* found) {
  const uint16_t g = f.glyphId(ch, vertical);
  if (g != 0xFFFF) {
    *glyph = g;
    *found = true;
    return 0;
  }
  noteMissing(*this, ch, face);
  *glyph = 0;
  *found = false;
  if (fonts().service.missing.option)
    return fail(1003, kMsgGlyphIndex, 0, kLabelFontName, face);
  return 0;
}

int32_t C_Pdf::getType1Code(const ServiceFont& f, uint16_t value, uint8_t* code, uint8_t* page,
                            bool* found, bool byGlyph) {
  // The 16-bit answer holds the page in its high byte and the code in its low byte: 0x0141 is code
  // 0x41 on page 1. A value of 0 means not found.
  const uint16_t v = byGlyph ? f.info.getType1GlyphIDCode(value) : f.info.getType1CharCode(value);
  *code = static_cast<uint8_t>(v & 0xFF);
  *page = static_cast<uint8_t>(v >> 8);
  *found = v != 0;
  return 0;
}

// Three results besides success: a character the face lacks but an EUDC font has returns 0 with
// present false and eudcFace filled; one that neither has returns 0 with an empty eudcFace, or
// error 1005 when the option is on.
int32_t C_Pdf::checkGlyphOrEudc(const ServiceFont& f, uint16_t ch,
                                const UnicodeString& messageFace, FaceIdentity* eudcFace,
                                bool* present) {
  *present = true;
  int32_t type = 0;
  getFontFileType(f, &type);
  // Fonts known by AFM or PFM files are asked for a character code, where 0 means absent; others
  // are asked for a glyph id, where 0xFFFF does.
  if (type == kFontFileAfm || type == kFontFilePfm) *present = f.info.getType1CharCode(ch) != 0;
  else *present = f.glyphId(ch, false) != 0xFFFF;
  if (*present) return 0;
  UnicodeString name;
  int weight = 0;
  bool italic = false;
  if (f.info.getEudcFontName(ch, name, weight, italic)) {
    *eudcFace = FaceIdentity{name, italic ? 2 : 0, weight};
    return 0;
  }
  *eudcFace = FaceIdentity{};
  if (!fonts().service.missing.option) return 0;
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  setErrorMessageWithName(kMsgGlyphNotFound, 0, UnicodeString::fromUTF8(code), kLabelFontName,
                          messageFace);
  errorCode = 1005;
  return 1005;
}

namespace {

bool isTrueTypeOutlineFile(int32_t type) {
  return type == kFontFileTrueType || type == kFontFileCollection || type == kFontFileDfont;
}

}  // namespace

// Returns the code to write for a glyph: the glyph id itself, or a CID given out in order of first
// use. The choice is made once for each record and then kept in numberingState.
int32_t C_Pdf::codeOfGlyph(FontRecord& r, uint16_t glyph, uint16_t* code) {
  *code = glyph;
  using N = FontRecord::Numbering;
  if (r.numberingState == N::kUndecided) {
    // Embedded (or to be embedded) two-byte fonts with TrueType outlines and an Identity CMap:
    // their descendant is a CIDFontType2, which may map CIDs to glyphs.
    const int32_t mode = r.embeddingMode;
    bool numbered = (mode == 2 || mode == 5 || mode == 10) && r.pageOrWinAnsi == 0 &&
                    (pdfw_hasSubtype(r, "Type0") || pdfw_hasSubtype(r, "TrueType")) &&
                    r.encoding.rfind("Identity-", 0) == 0;
    if (numbered) {
      ServiceFont* f = nullptr;
      // An error here leaves the state undecided, so the next call tries again.
      if (int32_t e = openRecordFont(r, &f)) return e;
      int32_t type = 0;
      if (int32_t e = getFontFileType(*f, &type)) return e;
      numbered = isTrueTypeOutlineFile(type);
    }
    if (numbered) {
      // Records whose base fonts give the same key share one numbering, so a glyph has the same
      // CID in each of them. The map owns it and the record keeps a plain pointer, so the entry
      // must outlive the record.
      std::unique_ptr<GlyphNumbering>& n = fonts().numberings[pdfw_withoutAt(r.baseFont)];
      if (!n) n = std::make_unique<GlyphNumbering>();
      r.numbering = n.get();
    }
    r.numberingState = numbered ? N::kNumbered : N::kGlyphIds;
  }
  // Glyph 0 keeps code 0 and is never given a CID of its own.
  if (r.numberingState != N::kNumbered || glyph == 0) return 0;
  GlyphNumbering& n = *r.numbering;
  if (n.cidOfGlyph.find(glyph, code)) return 0;
  // At most 65535 glyphs besides glyph 0, so a CID always fits.
  *code = static_cast<uint16_t>(n.glyphOfCid.size());
  n.glyphOfCid.push_back(glyph);
  n.cidOfGlyph.keep(glyph, *code);
  return 0;
}

// Tries the cheap answers first: known widths, earlier measurements, registered characters. After
// that it asks the font and registers the character if the record's subtype can hold it. The width
// is set even when nothing is registered.
int32_t C_Pdf::registerCharacterInRecord(int32_t index, uint16_t ch, int32_t* width,
                                         bool vertical) {
  std::vector<FontRecord>& table = fonts().table;
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return fail(kErrRange, 24);
  FontRecord& r = table[static_cast<size_t>(index)];
  *width = 0;
  if (r.knownWidths.find(ch, width)) return 0;
  // Measured before without registering, and unicodes has not grown since: still not there.
  const bool glyphMode = pdfw_isGlyphEmbeddingMode(r.embeddingMode);
  FontRecord::MeasuredWidth measured;
  KeyMemoOf<FontRecord::MeasuredWidth>& measuredWidths = r.measuredWidths[vertical ? 1 : 0];
  // A kept measurement counts only in the same mode, because a character that was merely measured
  // in a glyph mode may have to be registered in another.
  if (measuredWidths.find(ch, &measured) && measured.unicodesSize == r.unicodes.size() &&
      measured.glyphMode == glyphMode) {
    *width = measured.width;
    return 0;
  }
  if (auto it = r.unicodes.find(ch); it != r.unicodes.end()) {
    *width = it->second.width;
    r.knownWidths.keep(ch, *width);
    return 0;
  }
  // The answers below that register nothing, for a glyph the face has, are kept.
  const auto keepMeasured = [&](uint16_t glyph, int32_t w) {
    // Results for glyph 0 are not kept, so a missing character goes back to the font each time and
    // is noted or reported again.
    if (glyph != 0)
      measuredWidths.keep(ch, FontRecord::MeasuredWidth{
                                 w, static_cast<uint32_t>(r.unicodes.size()), glyphMode});
  };
  uint16_t glyph = 0;
  int32_t w = 0, origin = 0;
  // With this usage ch is already a glyph id, so only its width is looked up.
  if (glyphMode && r.usage == kUsageGlyphIds) {
    if (int32_t e = getGlyphIdWidth(r, ch, -1000, &w)) return e;
  } else {
    if (int32_t e = getGlyphAndWidth(r, ch, &glyph, -1000, &w, &origin, vertical)) return e;
  }
  *width = w;
  if (!vertical) origin = 0;
  if (pdfw_hasSubtype(r, "Type1")) {
    ServiceFont* f = nullptr;
    if (int32_t e = openRecordFont(r, &f)) return e;
    uint8_t code = 0, page = 0;
    bool found = false;
    getType1Code(*f, ch, &code, &page, &found, false);
    // The width has been set by now, but a code from another page must not enter this record,
    // whose codes are single bytes of one page.
    if (page != r.pageOrWinAnsi) return 0;  // another page's record takes it
    r.codeToUnicode.emplace(code, ch);
    registerByCode(r, code, ch, w, origin);
    return 0;
  }
  if (glyphMode) {
    // Glyph ids are recorded where the text is written.
    keepMeasured(r.usage == kUsageGlyphIds ? 1 : glyph, w);
    return 0;
  }
  if (pdfw_hasSubtype(r, "Type0")) {
    // A character of the default width needs no entry of its own in the record.
    if (w == r.defaultWidth) {
      keepMeasured(glyph, w);
      return 0;
    }
#ifdef PDFMAKER_HAVE_RESBANK
    const int32_t cid = pr_FindCid(r.cmap.cmapId, ch);
#else
    const int32_t cid = 0;
#endif
    // Without a CID in the 16-bit range the character is only measured. This is also the path
    // taken when PDFMAKER_HAVE_RESBANK is not defined.
    if (cid <= 0 || cid > 0xFFFF) return 0;
    const CodeEntry e{ch, static_cast<uint16_t>(cid), w, origin};
    r.codes.emplace(static_cast<uint16_t>(cid), e);
    r.unicodes.emplace(ch, e);
    return 0;
  }
  if (pdfw_hasSubtype(r, "TrueType")) {
    const uint8_t code = pdfw_winAnsiCode(ch);
    if (code != 0) registerByCode(r, code, ch, w, origin);
  }
  return 0;
}

extern "C" {

// Exactly 1 turns the option on; any other value turns it off.
void pl_PutMissGlyphOpt(C_Pdf* pdf, uint8_t value) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.fonts().service.missing.option = value == 1; });
}

void pl_GetMissGlyphChar(C_Pdf* pdf, char16_t* out) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    if (out) *out = static_cast<char16_t>(p.fonts().service.missing.lastCharacter);
  });
}

// Writes the face name and a closing zero, so out must have room for the name's length plus one
// units. Before any character was missing, the name is whatever the state began with.
void pl_GetCurAssignedFont(C_Pdf* pdf, char16_t* out) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    if (!out) return;
    const UnicodeString& face = p.fonts().service.missing.lastFace;
    for (int32_t i = 0; i < face.length(); ++i) out[i] = face.charAt(i);
    out[face.length()] = 0;
  });
}

void pl_SetExtraFontManager(C_Pdf* pdf, QXFontService_NS::FS_ExtraFontManager* manager) {
  // Only the pointer is stored, so the manager has to stay alive as long as the service may use
  // it.
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.fonts().service.extraFonts = manager; });
}

}  // extern "C"
