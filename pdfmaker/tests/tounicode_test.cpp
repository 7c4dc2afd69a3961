// ToUnicode CMap text, checked line by line and read back by an outside text extractor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fptest/assemble_pdf.h"
#include "test_support.h"
#include "tounicode.h"

namespace {

// The last argument of the builders, here 7, shows up in the Registry, the Ordering and the
// CMapName.
const char kHeader7[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap \n"
    "/CIDSystemInfo <</Registry (F7+0) /Ordering (F7) /Supplement 0>> def\n"
    "/CMapName /F7+0 def\n"
    "/CMapType 2 def\n";
// The closing newline matters to PdfWithToUnicode, which puts endstream directly after the CMap
// text.
const char kTrailer[] = "endcmap CMapName currentdict /CMap defineresource pop end end\n";

TEST(ToUnicode, RangesAndCharactersByCode) {
  CodeToUnicodeMap codes{{0x41, 'A'}, {0x42, 'B'}, {0x43, 'C'}};
  EXPECT_EQ(pdfw_buildToUnicodeByCode(codes, false, 7),
            std::string(kHeader7) +
                "1 begincodespacerange <0041> <0043>  endcodespacerange\n"
                "1 beginbfrange\n<0041> <0043> <0041>\nendbfrange\n" + kTrailer);
  // Code 0x44 is missing, so 0x45 cannot join the range and becomes a single entry, written ahead
  // of the ranges. The codespace runs from the lowest to the highest code and now ends at 0045,
  // gap included.
  codes[0x45] = 'E';
  EXPECT_EQ(pdfw_buildToUnicodeByCode(codes, false, 7),
            std::string(kHeader7) +
                "1 begincodespacerange <0041> <0045>  endcodespacerange\n"
                "1 beginbfchar\n<0045> <0045>\nendbfchar\n"
                "1 beginbfrange\n<0041> <0043> <0041>\nendbfrange\n" + kTrailer);
}

TEST(ToUnicode, RunsStopAtRowsAndGapsInUnits) {
  // 0xFF and 0x100 are consecutive but in different rows; 0x200/0x201 skip a unit.
  CodeToUnicodeMap codes{{0xFF, 0x3000}, {0x100, 0x3001}, {0x200, 0x4E00}, {0x201, 0x4E02}};
  const std::string t = pdfw_buildToUnicodeByCode(codes, false, 3);
  // All four codes come out as single entries. 0x00FF and 0x0100 have consecutive values too, so
  // only the change of the high byte parts them. The trailer follows at once, with no range
  // section between.
  EXPECT_NE(t.find("1 begincodespacerange <00FF> <0201>  endcodespacerange\n"
                   "4 beginbfchar\n<00FF> <3000>\n<0100> <3001>\n<0200> <4E00>\n<0201> <4E02>\n"
                   "endbfchar\n" + std::string(kTrailer)),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find("bfrange"), std::string::npos);
  // A unit run that would wrap past 0xFFFF is no run either.
  CodeToUnicodeMap wrap{{0x10, 0xFFFF}, {0x11, 0x0000}};
  // In 16 bits 0xFFFF + 1 is 0x0000, so a plain comparison of units would join these two codes.
  EXPECT_EQ(pdfw_buildToUnicodeByCode(wrap, false, 3).find("bfrange"), std::string::npos);
}

// With the second argument true, codes are written with two hex digits, while the Unicode values
// keep four.
TEST(ToUnicode, OneByteCodesOfType1Fonts) {
  CodeToUnicodeMap codes{{0x20, 0x20}};
  EXPECT_EQ(pdfw_buildToUnicodeByCode(codes, true, 0),
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap \n"
            "/CIDSystemInfo <</Registry (F0+0) /Ordering (F0) /Supplement 0>> def\n"
            "/CMapName /F0+0 def\n/CMapType 2 def\n"
            "1 begincodespacerange <20> <20>  endcodespacerange\n"
            "1 beginbfchar\n<20> <0020>\nendbfchar\n" + std::string(kTrailer));
}

TEST(ToUnicode, BlocksOfAHundred) {
  CodeToUnicodeMap codes;
  // The codes are the odd numbers from 1 to 499 (0x01F3). No two are neighbours, so no range can
  // form and all 250 become single entries, in blocks of 100, 100 and 50.
  for (uint16_t i = 0; i < 250; ++i) codes[static_cast<uint16_t>(i * 2 + 1)] = 0x41;
  const std::string t = pdfw_buildToUnicodeByCode(codes, false, 1);
  size_t a = t.find("100 beginbfchar\n");
  ASSERT_NE(a, std::string::npos);
  size_t b = t.find("100 beginbfchar\n", a + 1);
  ASSERT_NE(b, std::string::npos);
  size_t c = t.find("50 beginbfchar\n", b + 1);
  ASSERT_NE(c, std::string::npos);
  // The offset of 15 is the length of "50 beginbfchar\n", so the search starts behind the third
  // block and would find a fourth.
  EXPECT_EQ(t.find("beginbfchar", c + 15), std::string::npos);
  size_t ends = 0;
  for (size_t p = t.find("endbfchar\n"); p != std::string::npos; p = t.find("endbfchar\n", p + 1))
    ++ends;
  EXPECT_EQ(ends, 3u);
  EXPECT_NE(t.find("<0001> <01F3>  endcodespacerange"), std::string::npos);
  // An empty map gives an empty string, not a header and trailer around nothing.
  EXPECT_TRUE(pdfw_buildToUnicodeByCode({}, false, 1).empty());
}

TEST(ToUnicode, StringsByGlyph) {
  // Here the value of a code is a glyph, and the glyph leads to its string in the second map.
  // Glyph 20 has a string but no code, so it leaves no trace in the output.
  CodeToUnicodeMap codes{{3, 3}, {10, 10}, {11, 11}, {12, 99}};  // 99 has no string
  GlyphStringMap strings{{3, u"ff"}, {10, u"1"}, {11, u"2"}, {20, u"\U0001F600"}};
  const std::string t = pdfw_buildToUnicodeByGlyph(codes, strings, false, 2);
  // The codespace ends at 000B because code 12 was dropped. Codes 10 and 11 form a range that
  // lists one string per code, and code 3 stands alone with its two units.
  EXPECT_EQ(t,
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap \n"
            "/CIDSystemInfo <</Registry (F2+0) /Ordering (F2) /Supplement 0>> def\n"
            "/CMapName /F2+0 def\n/CMapType 2 def\n"
            "1 begincodespacerange <0000> <000B>  endcodespacerange\n"
            "2 beginbfchar\n<0000> < 0000 >\n<0003> < 00660066 >\nendbfchar\n"
            "1 beginbfrange\n<000A> <000B> [ <0031> <0032> ]\nendbfrange\n" +
                std::string(kTrailer));
  // The code without a string is gone for good; code 0 came in.
  EXPECT_EQ(codes.count(12), 0u);
  // Both maps are changed by the call: code 0 leads to glyph 0, whose string is a single NUL unit.
  EXPECT_EQ(codes.at(0), 0);
  EXPECT_EQ(strings.at(0), std::u16string(1, u'\0'));
}

TEST(ToUnicode, SurrogatesAndMultiUnitRanges) {
  CodeToUnicodeMap codes{{5, 5}, {6, 6}, {7, 7}};
  GlyphStringMap strings{{5, u"\U0001F600"}, {6, u"fi"}, {7, u"x"}};
  const std::string t = pdfw_buildToUnicodeByGlyph(codes, strings, false, 9);
  // U+1F600 is written as its surrogate pair, d83d and de00. String digits are in lower case, code
  // digits in capitals.
  EXPECT_NE(t.find("<0005> <0006> [ <d83dde00> <00660069> ]\n"), std::string::npos) << t;
  // Code 7 follows 6 but stays out of the range: its string has one unit, those of 5 and 6 have
  // two.
  EXPECT_NE(t.find("<0007> < 0078 >\n"), std::string::npos) << t;
  // Nothing left to map: no CMap at all, and code 0 is not added.
  CodeToUnicodeMap none{{1, 50}};
  GlyphStringMap empty;
  EXPECT_TRUE(pdfw_buildToUnicodeByGlyph(none, empty, false, 9).empty());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(empty.empty());
}

// A one-page file whose Helvetica text takes its Unicode from the given CMap.
std::string PdfWithToUnicode(const std::string& cmap, const std::string& shown) {
  // The shown text goes into a PDF literal string without escaping, so it must not hold
  // backslashes or unbalanced parentheses.
  std::string content = "BT /F1 12 Tf 72 700 Td (" + shown + ") Tj ET";
  // The references name objects by number, counted from 1 in the order of this list. Moving an
  // entry means renumbering them.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
          "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
      "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "endstream",
  };
  return fptest::AssemblePdf(objects);
}

TEST(ToUnicode, ExtractorReadsTheMaps) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext not on PATH";
  TempDir dir;
  // Codes A..C read as X..Z through a range, D as a ligature string, E as a surrogate pair.
  CodeToUnicodeMap codes{{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}, {'E', 5}};
  GlyphStringMap strings{{1, u"X"}, {2, u"Y"}, {3, u"Z"}, {4, u"ff"}, {5, u"\U00020B9F"}};
  // One-byte codes, because the Type1 font of the test file reads its text one byte at a time.
  const std::string cmap = pdfw_buildToUnicodeByGlyph(codes, strings, true, 1);
  ASSERT_FALSE(cmap.empty());
  const std::string path = dir.path("t.pdf");
  // Binary mode keeps newlines as they are, so that the stream lengths in the file stay right.
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  const std::string pdf = PdfWithToUnicode(cmap, "ABCDE");
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  ToolResult r = RunTool({"pdftotext", "-enc", "UTF-8", path, "-"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The last four bytes are U+20B9F in UTF-8. Without the map the text would read ABCDE.
  EXPECT_NE(r.output.find("XYZff\xF0\xA0\xAE\x9F"), std::string::npos) << r.output << cmap;
  // pdftotext can exit with 0 and still print a Syntax Error or Syntax Warning about a damaged
  // CMap.
  EXPECT_EQ(r.output.find("Syntax"), std::string::npos) << r.output;

  // The same by code, with one-unit maps in a range and single entries.
  CodeToUnicodeMap byCode{{'A', 0x3042}, {'B', 0x3043}, {'C', 0x3044}, {'E', 0x65E5}};
  // A to C map to consecutive units and form a range. D is missing, so E becomes a single entry.
  const std::string cmap2 = pdfw_buildToUnicodeByCode(byCode, true, 2);
  const std::string pdf2 = PdfWithToUnicode(cmap2, "ABCE");
  f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(pdf2.data(), 1, pdf2.size(), f);
  std::fclose(f);
  r = RunTool({"pdftotext", "-enc", "UTF-8", path, "-"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("\xE3\x81\x82\xE3\x81\x83\xE3\x81\x84\xE6\x97\xA5"), std::string::npos)
      << r.output << cmap2;
}

}  // namespace
