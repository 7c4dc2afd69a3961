// Symbolic class and descriptor flags from the font service's facts.
#include <gtest/gtest.h>

#include "font_flags.h"

namespace {

// Only the first Unicode word and two code-page words are set; a test that needs another word
// writes it into the result, as highUnicode does.
FontFacts sfnt(uint32_t unicode0, uint32_t codePage0, uint32_t codePage1 = 0) {
  FontFacts f;
  f.fileType = kFontFileTrueType;
  f.unicodeRange[0] = unicode0;
  f.codePageRange[0] = codePage0;
  f.codePageRange[1] = codePage1;
  return f;
}

struct ClassCase {
  const char* name;
  FontFacts facts;
  int32_t cls;
};

TEST(FontFlags, SymbolicClassByFileTypeAndRanges) {
  // The collection and dfont cases reuse the TrueType facts with another file type, to show that
  // the ranges decide there too.
  FontFacts latinCollection = sfnt(3, 1);
  latinCollection.fileType = kFontFileCollection;
  FontFacts cjkDfont = sfnt(0x2000003, 0x20000);
  cjkDfont.fileType = kFontFileDfont;
  FontFacts highUnicode = sfnt(3, 1);
  highUnicode.unicodeRange[2] = 1;
  FontFacts cid;
  cid.fileType = kFontFileOpenTypeCid;
  FontFacts afmSymbol, pfmLatin, cffSymbol, pfbSymbol;
  afmSymbol.fileType = kFontFileAfm;
  afmSymbol.encodingScheme = 5;
  pfmLatin.fileType = kFontFilePfm;
  pfmLatin.encodingScheme = 2;
  cffSymbol.fileType = kFontFileOpenType;
  cffSymbol.encodingScheme = 5;
  pfbSymbol.fileType = 2;  // a program without metrics file
  pfbSymbol.encodingScheme = 5;
  // Single bits tip the result. Unicode word 3 is non-symbolic, while 7 adds one bit and is
  // symbolic. Code pages 0x80020000 give kSymbolic, but one more bit, 0x80060000, gives
  // kSymbolFont. For the AFM, PFM and OpenType rows the encoding scheme decides, 5 being symbolic
  // and 2 not; the last row shows that scheme 5 has no effect for other file types.
  const ClassCase cases[] = {
      {"latin only", sfnt(3, 3), kNonSymbolic},
      {"latin collection", latinCollection, kNonSymbolic},
      {"unicode beyond latin-1", sfnt(7, 1), kSymbolic},
      {"third unicode word", highUnicode, kSymbolic},
      {"second code-page word", sfnt(3, 1, 1), kSymbolic},
      {"cjk code pages", cjkDfont, kSymbolic},
      {"symbol set", sfnt(0, 0x80000000u), kSymbolFont},
      {"symbol and japanese only", sfnt(0, 0x80020000u), kSymbolic},
      {"symbol, japanese and chinese", sfnt(0, 0x80060000u), kSymbolFont},
      {"symbol and korean", sfnt(0, 0x80080000u), kSymbolFont},
      {"cid-keyed cff", cid, kSymbolFont},
      {"afm with symbol scheme", afmSymbol, kSymbolic},
      {"pfm with winansi scheme", pfmLatin, kNonSymbolic},
      {"cff with symbol scheme", cffSymbol, kSymbolic},
      {"other file type", pfbSymbol, kNonSymbolic},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdfw_symbolicClass(c.facts), c.cls);
  }
}

TEST(FontFlags, DescriptorFlags) {
  FontFacts mono = sfnt(3, 1);
  mono.fixedPitch = true;
  // 33 is 32 for non-symbolic plus 1 for fixed pitch.
  EXPECT_EQ(pdfw_fontDescriptorFlags(mono), 33u);

  FontFacts italicSerif = sfnt(1, 1);
  italicSerif.italic = true;
  italicSerif.serifLike = true;
  // 98 is 64 for italic, 32 for non-symbolic and 2 for serif.
  EXPECT_EQ(pdfw_fontDescriptorFlags(italicSerif), 98u);

  // Class 1 and class 2 carry the same bit.
  EXPECT_EQ(pdfw_fontDescriptorFlags(sfnt(0, 0x20000)), kFlagSymbolic);
  EXPECT_EQ(pdfw_fontDescriptorFlags(sfnt(0, 0x80000000u)), kFlagSymbolic);

  FontFacts cid;
  cid.fileType = kFontFileOpenTypeCid;
  cid.scriptLike = true;
  EXPECT_EQ(pdfw_fontDescriptorFlags(cid), kFlagSymbolic | kFlagScript);

  // Every fact at once: no bit beyond the six is ever set.
  FontFacts all = sfnt(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  all.fixedPitch = all.italic = all.serifLike = all.scriptLike = true;
  // The sum is 79. The non-symbolic bit 32 is missing because full ranges make the face symbolic,
  // and the two bits exclude each other.
  EXPECT_EQ(pdfw_fontDescriptorFlags(all), 1u | 2u | 4u | 8u | 64u);
}

}  // namespace
