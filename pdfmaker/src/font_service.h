// The writer's side of the font service: the fonts it opened, the answers it keeps per face, and
// the PDF base font names of faces.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/unistr.h>

#include "font_codes.h"
#include "font_flags.h"
#include "glyphsvc/font_info.h"
#include "pdf_context.h"

struct EmbeddingEntry;
struct EmbeddingSets;

struct C_Pdf::ServiceFont {
  QXFontService_NS::FS_FontInfo info;

  // The glyph id of a character (0xFFFF: none), asked of the service once per character and
  // direction: a face's character map does not change while it is open.
  uint16_t glyphId(uint16_t ch, bool vertical) const {
    int32_t g = 0;
    KeyMemo& ids = glyphIds[vertical ? 1 : 0];
    if (!ids.find(ch, &g)) {
      g = info.getGlyphID(ch, vertical);
      ids.keep(ch, g);
    }
    return static_cast<uint16_t>(g);
  }

  // A glyph's advance and vertical origin in thousandths of the size, rounded.
  int32_t advance(uint16_t glyph) const {
    int32_t v = 0;
    if (!advances.find(glyph, &v)) {
      v = pdfw_roundWidth(info.getGlyphWidth(glyph, -1000, false));
      advances.keep(glyph, v);
    }
    return v;
  }
  int32_t verticalOrigin(uint16_t glyph) const {
    int32_t v = 0;
    if (!verticalOrigins.find(glyph, &v)) {
      v = pdfw_roundWidth(info.getGlyphVertOriginY(glyph, -1000));
      if (v == 0) v = kDefaultVerticalOrigin;
      verticalOrigins.keep(glyph, v);
    }
    return v;
  }

  // Answers about the face that stay the same while it is open, kept on first use.
  struct Memo {
    bool hasFileType = false, hasStyle = false, hasFacts = false, hasVertical = false;
    int32_t fileType = 0;
    int32_t style = 0, weight = 0;  // style 2 italic
    FontFacts facts;
    bool vertical = false;
    // Embedding facts, by the standard-fonts option they were decided with (-1 not asked).
    int32_t embeddingFlags[2] = {-1, -1};
    bool hasIdentityName = false;
    UnicodeString identityName;  // the name of the face in the embed sets
    // Base font names by (language, style bits).
    std::vector<std::tuple<int32_t, int32_t, std::string>> baseNames;
    // The face's entry in the embed sets by usage: an entry, once made, stays in its set.
    struct EmbedEntry {
      const EmbeddingSets* sets = nullptr;
      bool embedSet = false;
      EmbeddingEntry* entry = nullptr;
    };
    std::array<EmbedEntry, 3> embedEntries;
    int8_t backslashYen = -1;  // whether the face draws U+005C as the yen sign (-1 not asked)
  };
  mutable Memo memo;

  // Japanese faces that follow JIS Roman draw U+005C as the yen sign.
  bool drawsBackslashAsYen() const;

private:
  mutable KeyMemo glyphIds[2], advances, verticalOrigins;
};

using icu::UnicodeString;

// Font file types beyond those of font_flags.h.
enum : int32_t { kFontFilePfa = 1, kFontFilePfb = 2 };

// Face, weight and style (2 italic, 0 upright).
using FaceKey = std::tuple<UnicodeString, int32_t, int32_t>;

struct FontServiceTables {
  std::map<FaceKey, std::unique_ptr<C_Pdf::ServiceFont>> fonts;
  QXFontService_NS::FS_ExtraFontManager* extraFonts = nullptr;  // the caller's, not owned
  MissingGlyphState missing;
  // The fonts asked for last (the oldest is replaced): text asks for the same few fonts per
  // character.
  struct RecentFont {
    UnicodeString face;
    int32_t weight = 0, style = 0;
    C_Pdf::ServiceFont* font = nullptr;
  };
  std::array<RecentFont, 4> recent;
  size_t nextRecent = 0;
};


// The text metrics of a face by name; 1009 (code only) when the service has none.
int32_t pdfw_getNewTextMetric(C_Pdf& pdf, const UnicodeString& face, int32_t weight, bool italic,
                              QXFontService_NS::FS_NewTextMetricEx* out);

// Every face of a family through the callback, run-time fonts of the context's manager first;
// the font service's answer.
int32_t pdfw_enumFontFamilies(C_Pdf& pdf, const UnicodeString& family,
                              QXFontService_NS::FS_EnumFontFamProc callback, void* userData);

// One of the 15 standard Type 1 font names (exact, case-sensitive).
bool pdfw_isBase14Name(const std::string& name);
// A name's bytes as a PDF name writes them, without the slash.
std::string pdfw_escapeName(const std::string& name);
// The code page of a font language's names ("cp932" for any value outside 0..4).
const char* pdfw_languageCodePage(int32_t language);
