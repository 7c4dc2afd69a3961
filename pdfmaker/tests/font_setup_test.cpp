// New font set-up: CMap choice by language, direction, version and embedding; simple and Type0
// values; the CMap resources consulted for each edition.
#include <gtest/gtest.h>

#include "cmap_choice.h"
#include "font_setup.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"

namespace {

// Builds the input for one Type0 case. A leading "@" in the font name is what marks the vertical
// face; there is no separate direction field here. The code page range is the same for every
// language, so differences in the result come from the arguments.
FontSetupInput face(int32_t language, bool fixedPitch, bool vertical, int32_t versionIndex,
                    bool identity) {
  FontSetupInput in;
  in.language = language;
  in.variant = pdfw_unicodeCMapVariant(versionIndex, identity);
  in.baseFont = vertical ? "@Face" : "Face";
  in.versionIndex = versionIndex;
  in.facts.fileType = kFontFileTrueType;
  in.facts.codePageRange[0] = 0x20000;
  in.facts.fixedPitch = fixedPitch;
  return in;
}

// In the rows without identity, version indexes up to 4 expect a UCS2 CMap and those from 5 a
// UTF16 one. Fixed pitch changes the name in the Japanese UCS2 rows, to the HW form, but not in
// the Korean or Chinese ones.
struct ChoiceCase {
  int32_t language;
  bool fixedPitch, vertical;
  int32_t versionIndex;
  bool identity;
  const char* cmap;
  uint32_t orderingBits;
  int32_t supplement;  // of the CMap resources' edition for that version
};

// Supplements as the CMap resources' index lists them for each edition.
const ChoiceCase kChoices[] = {
    {kLangJapanese, false, false, 4, false, "UniJIS-UCS2-H", 1, 4},
    {kLangJapanese, false, false, 5, false, "UniJIS-UTF16-H", 1, 6},
    {kLangJapanese, false, false, 4, true, "Identity-H", 0, 0},
    {kLangJapanese, false, true, 5, true, "Identity-V", 0, 0},
    {kLangJapanese, true, false, 4, false, "UniJIS-UCS2-HW-H", 1, 4},
    {kLangJapanese, true, true, 3, false, "UniJIS-UCS2-HW-V", 1, 4},
    {kLangJapanese, false, true, 7, false, "UniJIS-UTF16-V", 1, 6},
    {kLangKorean, true, true, 4, false, "UniKS-UCS2-V", 8, 1},
    {kLangKorean, false, false, 6, false, "UniKS-UTF16-H", 8, 1},
    {kLangSimplifiedChinese, false, true, 5, false, "UniGB-UTF16-V", 2, 5},
    {kLangSimplifiedChinese, true, false, 2, false, "UniGB-UCS2-H", 2, 4},
    {kLangTraditionalChinese, false, false, 4, false, "UniCNS-UCS2-H", 4, 3},
    {kLangTraditionalChinese, true, true, 7, false, "UniCNS-UTF16-V", 4, 5},
};

TEST(FontSetup, CMapChoiceTable) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.cmap);
    FontSetup out;
    std::string name;
    ASSERT_EQ(pdfw_setupFont(face(c.language, c.fixedPitch, c.vertical, c.versionIndex, c.identity),
                             &out, &name),
              0);
    EXPECT_EQ(name, c.cmap);
    EXPECT_EQ(out.subtype, "Type0");
    EXPECT_EQ(out.encoding, c.cmap);
    EXPECT_EQ(out.descendant.subtype, "CIDFontType2");
    EXPECT_EQ(out.descendant.cidSystemInfo.registry, "Adobe");
    EXPECT_EQ(out.cidOrdering, c.orderingBits);
    // Rows with ordering bits 0 are the Identity ones. Their supplement column is not compared;
    // the ordering name is checked instead.
    if (c.orderingBits) EXPECT_EQ(out.descendant.cidSystemInfo.supplement, c.supplement);
    else EXPECT_EQ(out.descendant.cidSystemInfo.ordering, "Identity");
  }
}

TEST(FontSetup, LegacyCodePageNamesDifferByPitch) {
  // In the calls with a CJK language, an odd first argument gives a V name and an even one an H
  // name, while 2 and 3 select the other pitch. For example, 3 with Japanese gives the 90msp name
  // ending in V.
  EXPECT_STREQ(pdfw_cmapName(0, kLangJapanese, 0), "90ms-RKSJ-H");
  EXPECT_STREQ(pdfw_cmapName(3, kLangJapanese, 0), "90msp-RKSJ-V");
  EXPECT_STREQ(pdfw_cmapName(2, kLangTraditionalChinese, 0), "ETenms-B5-H");
  EXPECT_STREQ(pdfw_cmapName(3, kLangKorean, 0), "KSCms-UHC-HW-V");
  // Without a CJK language the encoding has no direction, so the odd first argument makes no
  // difference to the name.
  EXPECT_STREQ(pdfw_cmapName(1, kLangNone, 2), "WinAnsiEncoding");
  // Each of the three arguments is taken out of its range in turn, and the answer is null, not the
  // name of a neighbouring entry.
  EXPECT_EQ(pdfw_cmapName(4, kLangJapanese, 0), nullptr);
  EXPECT_EQ(pdfw_cmapName(0, 5, 0), nullptr);
  EXPECT_EQ(pdfw_cmapName(0, kLangJapanese, -1), nullptr);

  // The match ignores pitch and direction: the half-width vertical name still belongs to the
  // Japanese key of variant 1.
  EXPECT_TRUE(pdfw_isCMapOfKey("UniJIS-UCS2-HW-V", kLangJapanese, 1));
  EXPECT_FALSE(pdfw_isCMapOfKey("UniJIS-UCS2-H", kLangJapanese, 2));
  EXPECT_TRUE(pdfw_isCMapOfKey("Identity-V", kLangKorean, 3));
  EXPECT_FALSE(pdfw_isCMapOfKey(nullptr, kLangKorean, 3));
}

TEST(FontSetup, CMapMissingForVersionGives3325) {
  // UTF-16 CMaps came with PDF 1.2; a PDF 1.1 output cannot name them.
  FontSetupInput in = face(kLangJapanese, false, false, 1, false);
  // Overrides the variant that face() derived from the version index, which is how this
  // combination of version and encoding comes about.
  in.variant = kVariantUtf16;
  FontSetup out;
  std::string name;
  EXPECT_EQ(pdfw_setupType0Font(in, &out, &name), 3325);
  // The name is reported even though the set-up fails, so a caller can say which CMap was wanted,
  // and the output itself is left untouched.
  EXPECT_EQ(name, "UniJIS-UTF16-H");
  EXPECT_TRUE(out.subtype.empty());
  in.versionIndex = 2;
  EXPECT_EQ(pdfw_setupType0Font(in, &out, &name), 0);
  // Flag bits above the version never shift the level away.
  in.versionIndex = 0x104;
  EXPECT_EQ(pdfw_setupType0Font(in, &out, &name), 0);
}

TEST(FontSetup, CidKeyedCffTakesItsOwnSystemInfo) {
  FontSetupInput in = face(kLangJapanese, false, false, 4, true);
  in.facts.fileType = kFontFileOpenTypeCid;
  FontSetup out;
  // With this file type the system info has to come from the font. Without it the set-up fails and
  // does not fall back to the Identity values.
  EXPECT_EQ(pdfw_setupType0Font(in, &out, nullptr), 1019);
  in.hasCidSystemInfo = true;
  in.fontCidSystemInfo = {"Adobe", "Japan1", 6};
  // A new output object, so nothing the failed call may have left can satisfy the checks.
  FontSetup ok;
  ASSERT_EQ(pdfw_setupType0Font(in, &ok, nullptr), 0);
  EXPECT_EQ(ok.descendant.subtype, "CIDFontType0");
  // The supplement is the font's own 6, although the identity variant would give a TrueType font
  // no named ordering. The ordering bit likewise follows from "Japan1".
  EXPECT_EQ(ok.descendant.cidSystemInfo.supplement, 6);
  EXPECT_EQ(ok.cidOrdering, 1u);
  EXPECT_EQ(ok.descendant.descriptor.flags & kFlagSymbolic, kFlagSymbolic);
}

TEST(FontSetup, SimpleFonts) {
  // The metrics are given as fractions to show how they become integers: they are cut towards
  // zero, not rounded. 905.7 gives 905, and -12.9 gives -12 where rounding down would give -13.
  FontSetupInput tt;
  tt.baseFont = "Arial,Italic";
  tt.italic = true;
  tt.weight = 700;
  tt.facts.fileType = kFontFileTrueType;
  tt.facts.codePageRange[0] = 1;
  tt.metrics.ascent = 905.7f;
  tt.metrics.descent = 212.4f;
  tt.metrics.italicAngle = -12.9f;
  tt.metrics.avgCharWidth = 441.9f;
  tt.metrics.maxCharWidth = 2000.2f;
  tt.metrics.bbox[0] = -665;
  tt.metrics.bbox[3] = 1065;
  tt.metricsUp.bbox[1] = -325;
  tt.defaultCharWidth = 750.8f;
  FontSetup out;
  ASSERT_EQ(pdfw_setupFont(tt, &out, nullptr), 0);
  EXPECT_EQ(out.type, "Font");
  EXPECT_EQ(out.subtype, "TrueType");
  EXPECT_EQ(out.encoding, "WinAnsiEncoding");
  EXPECT_EQ(out.defaultWidth, 750);
  const FontDescriptorValues& d = out.descriptor;
  EXPECT_EQ(d.type, "FontDescriptor");
  EXPECT_EQ(d.ascent, 905);
  EXPECT_EQ(d.capHeight, 905);
  // The descent goes in as a positive distance, 212.4, and comes out negative, as a PDF font
  // descriptor expects for a depth below the baseline.
  EXPECT_EQ(d.descent, -212);
  EXPECT_EQ(d.italicAngle, -12);
  EXPECT_EQ(d.avgWidth, 441);
  EXPECT_EQ(d.maxWidth, 2000);
  EXPECT_EQ(d.fontBBox[0], -665);
  EXPECT_EQ(d.fontBBox[3], 1065);
  // The second box is filled from metricsUp, the first from metrics; the two different corners set
  // above keep them from being confused.
  EXPECT_EQ(d.secondBox[1], -325);
  EXPECT_EQ(d.fontName, "Arial,Italic");
  EXPECT_EQ(d.flags, kFlagNonsymbolic);
  // No typographic ascender: the starting values stay.
  EXPECT_EQ(d.typoAscender, 880);
  EXPECT_EQ(d.typoDescender, -120);
  EXPECT_EQ(out.faceStyle, 2);
  EXPECT_EQ(out.faceWeight, 700);

  tt.variant = kVariantIdentity;
  // A typographic ascender that is present replaces both starting values, 880 and -120.
  tt.metrics.typoAscender = 728;
  tt.metrics.typoDescender = -210;
  FontSetup identity;
  ASSERT_EQ(pdfw_setupFont(tt, &identity, nullptr), 0);
  EXPECT_EQ(identity.encoding, "Identity-H");
  EXPECT_EQ(identity.descriptor.typoAscender, 728);
  EXPECT_EQ(identity.descriptor.typoDescender, -210);
  // The glyph-id font of a vertical face is written vertically.
  tt.baseFont = "@" + tt.baseFont;
  FontSetup vertical;
  ASSERT_EQ(pdfw_setupFont(tt, &vertical, nullptr), 0);
  EXPECT_EQ(vertical.encoding, "Identity-V");
  // The name still has its "@" here, so this shows that direction affects the identity encoding
  // while WinAnsiEncoding stays the same.
  tt.variant = kVariantUcs2;
  ASSERT_EQ(pdfw_setupFont(tt, &vertical, nullptr), 0);
  EXPECT_EQ(vertical.encoding, "WinAnsiEncoding");

  // Each row pairs a file type and encoding scheme with the expected result. The last two rows
  // return 0 as well but leave subtype and encoding empty, so success alone does not mean that a
  // subtype was chosen.
  struct Type1Case {
    int32_t fileType, scheme;
    const char* subtype;
    const char* encoding;
  };
  const Type1Case cases[] = {
      {kFontFileAfm, 3, "Type1", "MacRomanEncoding"},
      {kFontFilePfm, 2, "Type1", "WinAnsiEncoding"},
      {kFontFileOpenType, 4, "Type1", "MacExpertEncoding"},
      {kFontFileAfm, 1, "Type1", ""},  // standard encoding: the font's own
      {kFontFileAfm, 5, "Type1", ""},  // symbolic
      {kFontFilePfm, 0, "", ""},
      {2, 2, "", ""},
  };
  for (const Type1Case& c : cases) {
    // Packs both numbers into one trace value: file type 2 with scheme 2 shows as 22.
    SCOPED_TRACE(c.fileType * 10 + c.scheme);
    FontSetupInput in;
    in.baseFont = "Face";
    in.facts.fileType = c.fileType;
    in.facts.encodingScheme = c.scheme;
    FontSetup o;
    ASSERT_EQ(pdfw_setupFont(in, &o, nullptr), 0);
    EXPECT_EQ(o.subtype, c.subtype);
    EXPECT_EQ(o.encoding, c.encoding);
    EXPECT_EQ(o.defaultWidth, 0);
  }
}

}  // namespace

namespace {

TEST(FontSetup, ContextRecordsTheMissingCMap) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  FontSetupInput in;
  in.language = kLangKorean;
  in.variant = kVariantUtf16;
  in.versionIndex = 0;
  in.facts.fileType = kFontFileTrueType;
  FontSetup out;
  // This form takes the context and leaves the error code and a message with the CMap name there,
  // besides returning the code.
  EXPECT_EQ(pdfw_setupFont(*pdf, in, &out), 3325);
  EXPECT_EQ(pdf->errorCode, 3325);
  std::string text;
  pdf->errorMessage.toUTF8String(text);
  EXPECT_EQ(text, "FindCmap error, cmap name is : UniKS-UTF16-H");
  in.language = 7;
  // The version index and variant are still those that gave 3325, so getting 3312 shows that the
  // language is checked before any CMap is looked for.
  EXPECT_EQ(pdfw_setupFont(*pdf, in, &out), 3312);
  pl_Finish(&pdf);
}

}  // namespace
