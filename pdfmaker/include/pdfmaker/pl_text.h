// Text objects, text state and fonts.
#ifndef PDFMAKER_PL_TEXT_H
#define PDFMAKER_PL_TEXT_H

#include <unicode/unistr.h>

#include "pdfmaker/pl_colour.h"
#include "pdfmaker/pl_types.h"

#ifndef PL_API
#define PL_API
#endif

class C_Pdf;
namespace QXFontService_NS {
class FS_ExtraFontManager;
}

extern "C" {

// A line drawn with text: type (0 none, 1 solid, 3 to 8 dashed, 10 thick), width, colour.
typedef struct PL_DecorationTD {
  int32_t type;
  float width;
  PL_ColorTD color;
} PL_DecorationTD;

// Style bits of a font request.
enum {
  PL_FONT_ITALIC = 0x002,
  PL_FONT_UNDERLINE = 0x004,
  PL_FONT_OVERLINE = 0x008,
  PL_FONT_STRIKEOUT = 0x010,
  PL_FONT_SUPERSCRIPT = 0x020,
  PL_FONT_SUBSCRIPT = 0x040,
  PL_FONT_KEEP_COLOR = 0x080,
  PL_FONT_OBLIQUE = 0x100,
  PL_FONT_NEGATIVE_SKEW = 0x200,
};

typedef struct PL_FontTD {
  char16_t face[256];  // NUL-terminated
  int32_t style;       // PL_FONT_ bits
  int32_t weight;      // 100 to 900; above 500 is bold
  float size;          // points
  PL_ColorTD color;
  PL_DecorationTD strike, underline, overline;
} PL_FontTD;

// Sets one text-state parameter for the text that follows: PL_OP_Tc, PL_OP_Tw, PL_OP_Tz,
// PL_OP_TL, PL_OP_Ts, or PL_OP_Tr (taken as an integer). Any other operator gives 3310.
PL_API PL_ERROR pl_SetTextParas(C_Pdf* pdf, PL_OperatorE op, float value);
// The next line of text starts at (x, y).
PL_API PL_ERROR pl_TextTo(C_Pdf* pdf, float x, float y);
// The next line starts one leading further (down, or across in vertical writing).
PL_API PL_ERROR pl_NextLine(C_Pdf* pdf);
// Sets the text matrix; a matrix that cannot be inverted gives 3343.
PL_API PL_ERROR pl_SetTm(C_Pdf* pdf, float a, float b, float c, float d, float e, float f);
// Overrides the choice between vertical and rotated glyphs in vertical writing.
PL_API PL_ERROR pl_SetNoVertGly(C_Pdf* pdf, bool override, bool value);

// Writing direction of the text that follows.
typedef enum PL_TxtWrtModeE { PL_TXT_HORIZONTAL = 0, PL_TXT_VERTICAL = 1 } PL_TxtWrtModeE;

// Makes a font current for the text that follows (a null record gives 3324).
PL_API PL_ERROR pl_SetFont(C_Pdf* pdf, const PL_FontTD* font);
// Writing direction; flipped text space has its y axis pointing down (pl_TextTo negates y).
PL_API PL_ERROR pl_SetWriteDirect(C_Pdf* pdf, PL_TxtWrtModeE mode, bool flipped);
// Advance of a character in the current font, in text space units.
PL_API PL_ERROR pl_GetCharWidth(C_Pdf* pdf, char16_t ch, float* width);
// Drops the font records after pl_ClosePdf; always 0.
PL_API PL_ERROR pl_FinishFonts(C_Pdf* pdf);


// Missing glyphs are errors (1002, 1003, 1005) only when value is 1; otherwise glyph 0 is shown.
PL_API void pl_PutMissGlyphOpt(C_Pdf* pdf, uint8_t value);
// The last character that a font lacked, and the face it was asked of (NUL-terminated; the
// buffer must hold the face name and its NUL).
PL_API void pl_GetMissGlyphChar(C_Pdf* pdf, char16_t* character);
PL_API void pl_GetCurAssignedFont(C_Pdf* pdf, char16_t* face);
// Fonts added at run time, searched before the installed ones; kept, not owned.
PL_API void pl_SetExtraFontManager(C_Pdf* pdf, QXFontService_NS::FS_ExtraFontManager* manager);

// [embed] which fonts have their programs embedded
typedef struct PL_EmbedOptionTD {
  // 0: the families of fontNames are embedded where they may be (pl_InitFonts registers them);
  // 1: every font that may be embedded is, and fontNames is not read.
  int32_t embedMode;
  int32_t fontCount;
  const char16_t* fontNames;  // fontCount entries of 260 units, each NUL-terminated
  uint8_t errorIfNotEmbeddable;  // 1: a font that is to be embedded and may not be is an error
  uint8_t selectOption;
  uint8_t symbolicAsTrueType;  // 1: embeddable symbolic fonts are embedded like others
  uint8_t embedStandardFonts;  // 1: the standard Type 1 names are treated like other fonts
  uint8_t singleByteCodes;
  uint8_t thresholdGiven;    // 1: subsetThreshold is taken
  uint8_t subsetThreshold;   // percent of a font's characters used at which it is embedded whole
} PL_EmbedOptionTD;

enum { PL_EMBED_NAME_UNITS = 260 };

// Takes the options (a null record gives 3324); in mode 0 the names are added to the list.
PL_API PL_ERROR pl_PutEmbOpt(C_Pdf* pdf, const PL_EmbedOptionTD* option);
// Decides the embedding of every face of the listed families up front.
PL_API PL_ERROR pl_InitFonts(C_Pdf* pdf);
// [/embed]

// [text-batch] showing and measuring text
// Glyph ids with their advances in thousandths of the font size.
typedef struct PL_GlyphTD {
  uint16_t glyph;
  int32_t width;
} PL_GlyphTD;
typedef struct PL_GStrTD {
  int32_t count;  // 0 or less: no glyphs
  const PL_GlyphTD* glyphs;
} PL_GStrTD;

// Clusters of a text and the string shown for it: each entry gives the index of a cluster's
// first character in the text and of its first code in the string shown; a cluster ends where
// the next entry begins. Entries are in order.
typedef struct PL_StrMapEntryTD {
  int32_t charIndex;
  int32_t glyphIndex;
} PL_StrMapEntryTD;
typedef struct PL_StrMapTD {
  int32_t count;
  const PL_StrMapEntryTD* entries;
} PL_StrMapTD;

// Shows text in the current font at the current point; an empty text does nothing.
PL_API PL_ERROR pl_ShowTextU(C_Pdf* pdf, const char16_t* text);
// Shows count characters of text, each at its own point: as pl_TextTo to points[i] and
// pl_ShowTextU of text[i] would one after the other (a NUL moves the point and shows nothing).
PL_API PL_ERROR pl_ShowCharsAt(C_Pdf* pdf, const char16_t* text, int32_t count,
                               const PL_PointTD* points);
// Shows `shown` (characters) for `text`; a map entry outside the strings gives 3364.
PL_API PL_ERROR pl_ShowTextU2(C_Pdf* pdf, const char16_t* text, const char16_t* shown,
                              const PL_StrMapTD* map);
// Shows glyph ids for `text` (which may be empty); a map entry outside them gives 3364.
PL_API PL_ERROR pl_ShowTextGI(C_Pdf* pdf, const char16_t* text, const PL_GStrTD* glyphs,
                              const PL_StrMapTD* map);
// Advance of a text in the current font and text state, in text space units; an empty text
// leaves *width as it is. The second form measures as pl_ShowTextU2 shows.
PL_API PL_ERROR pl_GetStrWidthU(C_Pdf* pdf, const char16_t* text, float* width);
PL_API PL_ERROR pl_GetStrWidthU2(C_Pdf* pdf, const char16_t* text, float* width);
// Characters that vertical text keeps in the current font's list of rotated characters.
PL_API PL_ERROR pl_SetVertRotateText(C_Pdf* pdf, const char16_t* text);
// Faces without a bold of their own are stroked with this part of the font size (0.01).
PL_API PL_ERROR pl_SetBoldRatio(C_Pdf* pdf, float ratio);
// Faces without an italic of their own are slanted by this skew (the tangent of 18 degrees).
PL_API PL_ERROR pl_SetObliqueSkew(C_Pdf* pdf, float skew);
// With the option on (the default), a tilde or backslash in Japanese text (a backslash in Korean
// text), and the rest of its line, is written with the face's own glyphs, not through the
// predefined CMap.
PL_API void pl_PutEncodeOpt(C_Pdf* pdf, bool value);
// [/text-batch]

}  // extern "C"

// [text-batch]
// Shows a string of 16-bit glyph ids.
PL_API PL_ERROR pl_ShowTextGI(C_Pdf* pdf, const icu::UnicodeString& glyphs);
PL_API PL_ERROR pl_SetVertRotateText(C_Pdf* pdf, const icu::UnicodeString& text);
// [/text-batch]

#endif
