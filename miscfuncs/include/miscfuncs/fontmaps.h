// Font maps and style maps the engines keep in files, style properties of the per-format
// ini files, font lookups in an ini file and among the installed faces (the font
// service's), and the list of the installed font families. Texts are Shift_JIS.
#pragma once
#include <cstdint>

extern "C" {

enum { LW_FONTMAP_HEADER = 436, LW_FONTMAP_RECORD = 152, LW_STYLEMAP_HEADER = 540, LW_STYLEMAP_RECORD = 536 };

// The header as read (the engine's bytes, the counts at 404, 412, 420 and 428 and the
// file's pointer words) and the loaded lists.
struct LwFontMap {
  uint8_t header[LW_FONTMAP_HEADER];
  uint8_t* lists[4];
};
struct LwStyleMap {
  uint8_t header[LW_STYLEMAP_HEADER];
  uint8_t* lists[2];
};

// 0, 21 cannot open, 24 too short, 2 no memory (all lists freed on failure).
int32_t Ci_InitFontMap(const char* file, LwFontMap* map);
// 0, 21 cannot create, 23 write failed; a native file is replaced only whole, so a failed
// save leaves the old file.
int32_t Ci_SaveFontMap(const char* file, const LwFontMap* map);
void Ci_TermFontMap(LwFontMap* map);
int32_t Ci_InitStyleMap(const char* file, LwStyleMap* map);
int32_t Ci_SaveStyleMap(const char* file, const LwStyleMap* map);
void Ci_TermStyleMap(LwStyleMap* map);

// Four values and a text.
struct LwFontRec {
  int32_t values[4];
  char text[68];
};
// Section "FontInf" of the ini file of that name in the host program's folder: 0 when the
// key exists, 1 otherwise.
int32_t Ci_GetFontRec(const char* iniFile, const char* fontName, LwFontRec* record);
// An installed family of exactly that name (never a vertical "@" face): family, character
// set, pitch, 0. 0 when found, 1 otherwise.
int32_t Ci_GetWindowsFontRec(const char* faceName, LwFontRec* record);

struct LwStyleEntry {
  uint32_t flags;  // 0x01 a number was given, 0x02 read from the key numbered 0000
  char name[260];
  int32_t number;  // -1 when none was given
};
struct LwStyleProperty {
  int32_t paragraphCount;
  LwStyleEntry* paragraphs;
  int32_t characterCount;
  LwStyleEntry* characters;
  int32_t reservedParagraphCount;
  char (*reservedParagraphs)[257];
  int32_t reservedCharacterCount;
  char (*reservedCharacters)[257];
  int32_t minLengthP, maxLengthP, minLengthC, maxLengthC;
  uint32_t flags;  // 0x01 NonStyleP, 0x02 NonStyleC, 0x04 PCNumConflict
  uint16_t inhibited[512];  // 256 for paragraphs, then 256 for characters
  int32_t userDefStyleStartP, userDefStyleStartC;
  char styleNamePrefixP[260], styleNamePrefixC[260];
};
// "SPROP\<name.ext>" in the host program's folder: 0, 1 without the "EngineCode" key (the
// record stays empty), 2 without memory.
int32_t Ci_InitStyleProperty(const char* file, LwStyleProperty* record);
void Ci_TermStyleProperty(LwStyleProperty* record);

// The 72-byte text metrics of an installed family (the extended form).
struct LwFontMetrics {
  int32_t height, ascent, descent, internalLeading, externalLeading, aveCharWidth, maxCharWidth, weight,
      overhang, digitizedAspectX, digitizedAspectY;
  uint8_t firstChar, lastChar, defaultChar, breakChar, italic, underlined, struckOut, pitchAndFamily, charSet;
  uint8_t pad[3];
  uint32_t flags, sizeEM, cellHeight, avgWidth;
};
int32_t Ci_InitWindowsFontDB(void);
void Ci_TermWindowsFontDB(void);
int32_t Ci_EnumWindowsFontDB(void);
int32_t Ci_NextWindowsFontDB(LwFontMetrics* out);

}  // extern "C"
