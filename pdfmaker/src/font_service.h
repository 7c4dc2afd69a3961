// The writer's side of the font service: the fonts it opened, the answers it keeps per face, and
// the PDF base font names of faces.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <unicode/unistr.h>

#include "font_codes.h"
#include "glyphsvc/font_info.h"
#include "pdf_context.h"

struct C_Pdf::ServiceFont {
  QXFontService_NS::FS_FontInfo info;
};

using icu::UnicodeString;

// Font file types beyond those of font_flags.h.
enum : int32_t { kFontFilePfa = 1, kFontFilePfb = 2 };

// Face, weight and style (2 italic, 0 upright).
using FaceKey = std::tuple<UnicodeString, int32_t, int32_t>;

struct FontServiceTables {
  std::map<FaceKey, std::unique_ptr<C_Pdf::ServiceFont>> fonts;
  // (language, face, weight, style bits) to the escaped base font name.
  std::map<std::tuple<int32_t, UnicodeString, int32_t, int32_t>, std::string> baseNames;
  // (face, style bits, weight) to the face's real (style, weight), and to its vertical glyphs.
  std::map<std::tuple<UnicodeString, int32_t, int32_t>, std::pair<int32_t, int32_t>> realStyles;
  std::map<std::tuple<UnicodeString, int32_t, int32_t>, bool> verticalGlyphs;
  QXFontService_NS::FS_ExtraFontManager* extraFonts = nullptr;  // the caller's, not owned
  MissingGlyphState missing;
  // The fonts asked for last, most recent first: text asks for the same few fonts per character.
  struct RecentFont {
    UnicodeString face;
    int32_t weight = 0, style = 0;
    C_Pdf::ServiceFont* font = nullptr;
  };
  std::array<RecentFont, 4> recent;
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
