// Whether a font is symbolic, and the /Flags of its font descriptor, from what the font service
// reports about it.
#pragma once
#include <cstdint>

// File types as the font service numbers them.
enum : int32_t {
  kFontFileAfm = 3,
  kFontFilePfm = 4,
  kFontFileTrueType = 5,
  kFontFileCollection = 6,
  kFontFileOpenType = 7,
  kFontFileOpenTypeCid = 8,
  kFontFileDfont = 9,
};

// Symbolic classes.
enum : int32_t { kNonSymbolic = 0, kSymbolic = 1, kSymbolFont = 2 };

// Font descriptor flag bits.
enum : uint32_t {
  kFlagFixedPitch = 1,
  kFlagSerif = 2,
  kFlagSymbolic = 4,
  kFlagScript = 8,
  kFlagNonsymbolic = 32,
  kFlagItalic = 64,
};

// The facts about one face that the two decisions need; the font table fills them from the
// font service (file type, OS/2 ranges of the outline metrics, encoding scheme, pitch, style and
// the serif and script heuristics).
struct FontFacts {
  int32_t fileType = 0;
  uint32_t unicodeRange[4] = {0, 0, 0, 0};
  uint32_t codePageRange[2] = {0, 0};
  int32_t encodingScheme = 0;
  bool fixedPitch = false;
  bool italic = false;
  bool serifLike = false;
  bool scriptLike = false;
};

int32_t pdfw_symbolicClass(const FontFacts& f);
uint32_t pdfw_fontDescriptorFlags(const FontFacts& f);
