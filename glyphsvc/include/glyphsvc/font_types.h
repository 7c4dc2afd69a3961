// Small value types shared by the font classes and their callers.
#pragma once
#include <cstdint>
#include <string>

namespace QXFontService_NS {

class FS_BaseFont;

// A Windows language id as used by sfnt name records (1033 US English,
// 1041 Japanese; Mac records keep their Mac language codes). 0 asks for the
// default language of the face.
using LanguageID = int32_t;

enum FS_FontFileType : int32_t {
  FS_FILE_NONE = 0,
  FS_FILE_PFA = 1,
  FS_FILE_PFB = 2,
  FS_FILE_AFM = 3,
  FS_FILE_PFM = 4,
  FS_FILE_TRUETYPE = 5,
  FS_FILE_TTC = 6,
  FS_FILE_OPENTYPE = 7,      // CFF outlines
  FS_FILE_OPENTYPE_CID = 8,  // CID-keyed CFF outlines
  FS_FILE_DFONT = 9,
};

enum FS_EMBEDSTATUS : int32_t {
  FS_EMBED_ALLOWED = 0,
  FS_EMBED_BITMAP_ONLY = 1,
  FS_EMBED_RESTRICTED = 2,
  FS_EMBED_NO_PROGRAM = 3,
};

enum FS_EncodingScheme : int32_t {
  FS_ENC_NONE = 0,
  FS_ENC_STANDARD = 1,
  FS_ENC_WINANSI = 2,
  FS_ENC_MACROMAN = 3,
  FS_ENC_MACEXPERT = 4,
  FS_ENC_FONTSPECIFIC = 5,
};

// A font and the index of one of its faces; holds no reference.
struct FS_FontRef {
  FS_FontRef() = default;
  FS_FontRef(FS_BaseFont* f, int32_t i) : font(f), face(i) {}
  bool isEmpty() const { return font == nullptr; }
  bool operator==(const FS_FontRef& o) const { return font == o.font && face == o.face; }
  bool operator!=(const FS_FontRef& o) const { return !(*this == o); }

  FS_BaseFont* font = nullptr;
  int32_t face = 0;
};

// The OS/2 code-page range bits 0 to 31 and 32 to 63.
struct FS_CodePageRange {
  uint32_t range1 = 0;
  uint32_t range2 = 0;
};

// The ten PANOSE bytes of the OS/2 table, in table order.
struct PANOSE {
  uint8_t bFamilyType = 0;
  uint8_t bSerifStyle = 0;
  uint8_t bWeight = 0;
  uint8_t bProportion = 0;
  uint8_t bContrast = 0;
  uint8_t bStrokeVariation = 0;
  uint8_t bArmStyle = 0;
  uint8_t bLetterform = 0;
  uint8_t bMidline = 0;
  uint8_t bXHeight = 0;
};
static_assert(sizeof(PANOSE) == 10, "PANOSE is ten bytes");

// The character collection of a CID-keyed font.
struct FS_CIDSystemInfo {
  std::string registry;
  std::string ordering;
  int supplement = 0;
};

}  // namespace QXFontService_NS
