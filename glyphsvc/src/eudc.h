// End-user-defined characters: which code points are EUDC code points, the
// system-wide EUDC font and the per-family EUDC fonts, and the rule by which
// a face finds the EUDC glyph of a code point.
#pragma once
#include <array>
#include <cstdint>
#include <map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "corelib/qxuri.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

using icu::UnicodeString;
using QXCommonNS::QXUri;

class FS_FontFolder;
class FS_FontFolderList;

struct FS_EudcData {
  // Bit n (byte n / 8, least significant bit first) marks code point n.
  std::array<uint8_t, 8192> eudcBitmap{};
  // Some source has marked ranges; later sources are not read.
  bool eudcRangesGiven = false;
  QXUri eudcFontUri;
  // Family name (exact) -> EUDC font file; an insertion never replaces.
  std::map<UnicodeString, QXUri> eudcFontsByFamily;
  FS_FontRef eudcFont;
  FS_FontRef eudcFontVertical;

  bool isEudcCode(int32_t code) const {
    return code >= 0 && code < 0x10000 && (eudcBitmap[code >> 3] >> (code & 7) & 1) != 0;
  }
  // Marks first..last (inclusive); what lies above 0xFFFF is left out.
  void markRange(int32_t first, int32_t last);
  FS_FontRef getSystemEudcFont(bool vertical) const { return vertical ? eudcFontVertical : eudcFont; }
};

// The system Fonts folder (directory form), the base of relative EUDC paths;
// empty when there is none.
UnicodeString findSystemFontsFolder();

// HKEY_LOCAL_MACHINE ...\NLS\CodePage\EUDCCodeRange, value "Unicode": ranges
// such as "E000-E0FF,F000-F0FF". Each range with "-" is marked and makes
// eudcRangesGiven true.
void readRegistryEudcRanges(FS_EudcData& eudc);
// Marks the ranges of such a text; answers whether one was marked.
bool markEudcRangeText(FS_EudcData& eudc, const UnicodeString& text);
// The code page of the default locale's EUDC keys: "950" zh_TW, "949" ko,
// "936" zh_CN, else "932".
UnicodeString eudcCodePage();
UnicodeString eudcCodePage(const icu::Locale& locale);
// HKEY_CURRENT_USER "EUDC\<code page>", value SystemDefaultEUDCFont: sets
// eudcFontUri when it names an existing file (relative to fontsFolder).
void readRegistryEudcFont(FS_EudcData& eudc, const UnicodeString& fontsFolder);
// The family values of "EUDC\932", "936", "949", "950" in this order.
void readRegistryEudcFamilies(FS_EudcData& eudc, const UnicodeString& fontsFolder);

// The EUDC steps that come before any font is loaded: with the registry the
// registry font, ranges and families (each only when not configured), then
// the private-use area U+E000..U+F8FF when no source gave ranges.
void FS_ReadEudcSettings(FS_EudcData& eudc, bool useWindowsRegistry);

// The folder of an EUDC font file, found in the list or registered at its
// end, when the file is TrueType or OpenType (by its extension, an unknown
// one counting as TrueType) and not excluded there; else none.
FS_FontFolder* FS_PrepareEudcFontFolder(FS_FontFolderList& folders, const QXUri& file);

// The EUDC glyph of a code point for a face: the face's own EUDC font, then
// the system-wide one (vertical for a vertical face). glyph is 0xFFFF and
// the answer empty when neither has it or the code is no EUDC code.
FS_FontRef FS_FindEudcGlyph(const FS_EudcData& eudc, const FS_FontRef& face, int32_t code,
                            uint16_t& glyph);

}  // namespace QXFontService_NS
