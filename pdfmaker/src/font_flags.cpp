// Symbolic class and font descriptor flags.
#include "font_flags.h"

namespace {

// Only Basic Latin and Latin-1 Supplement in the Unicode range, only Latin 1 and Latin 2 in the
// code-page range.
bool latinOnly(const FontFacts& f) {
  return f.unicodeRange[0] <= 3 && f.unicodeRange[1] == 0 && f.unicodeRange[2] == 0 &&
         f.unicodeRange[3] == 0 && f.codePageRange[0] <= 3 && f.codePageRange[1] == 0;
}

int32_t sfntClass(const FontFacts& f) {
  if (latinOnly(f)) return kNonSymbolic;
  const uint32_t cp = f.codePageRange[0];
  if (!(cp & 0x80000000u)) return kSymbolic;
  // A Japanese face that also claims the symbol set is still treated as a text font.
  const bool japaneseOnly = (cp & (1u << 17)) && !(cp & (0xFu << 18));
  return japaneseOnly ? kSymbolic : kSymbolFont;
}

}  // namespace

int32_t pdfw_symbolicClass(const FontFacts& f) {
  switch (f.fileType) {
    case kFontFileTrueType:
    case kFontFileCollection:
    case kFontFileDfont:
      return sfntClass(f);
    case kFontFileOpenTypeCid:
      return kSymbolFont;
    case kFontFileAfm:
    case kFontFilePfm:
    case kFontFileOpenType:
      return f.encodingScheme == 5 ? kSymbolic : kNonSymbolic;
    default:
      return kNonSymbolic;
  }
}

uint32_t pdfw_fontDescriptorFlags(const FontFacts& f) {
  uint32_t flags = 0;
  if (f.fixedPitch) flags |= kFlagFixedPitch;
  flags |= pdfw_symbolicClass(f) == kNonSymbolic ? kFlagNonsymbolic : kFlagSymbolic;
  if (f.italic) flags |= kFlagItalic;
  if (f.serifLike) flags |= kFlagSerif;
  if (f.scriptLike) flags |= kFlagScript;
  return flags;
}
