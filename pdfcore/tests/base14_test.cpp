// Standard-font metrics against pdfminer's core metrics, and the choice by /BaseFont.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "pdfcore/qxpdfbase14.h"

namespace base14_test {

using namespace QXPDFNS;

// The widths file holds two kinds of line: "bbox" followed by a font name and four numbers, or a
// font name followed by a glyph name and a width. The first word goes into font in both cases; on
// a box line it is then overwritten by the font name from the second word.
TEST(QXPDFBase14Metrics, WidthsEqualPdfminer) {
  std::ifstream in(std::filesystem::path(FORMPEN_TEST_DATA) / "oracle" / "core14_widths.txt");
  ASSERT_TRUE(in);
  std::string line;
  int compared = 0, missing = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string font, glyph;
    words >> font;
    if (font == "bbox") {
      int16_t box[4];
      words >> font >> box[0] >> box[1] >> box[2] >> box[3];
      const QXPDFBase14Metrics* m = QXPDFBase14Metrics::find(font);
      ASSERT_TRUE(m) << font;
      // pdfminer's boxes come from other editions of the metric files for some faces:
      // the Helvetica and Times uprights agree.
      if (font.find("Oblique") == std::string::npos && font.rfind("Courier", 0) != 0 && font.find("Italic") == std::string::npos &&
          font != "Symbol" && font != "ZapfDingbats") {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m->fontBBox[i], box[i]) << font << " " << i;
      }
      continue;
    }
    int width = 0;
    words >> glyph >> width;
    const QXPDFBase14Metrics* m = QXPDFBase14Metrics::find(font);
    ASSERT_TRUE(m) << font;
    if (font == "ZapfDingbats") continue;  // pdfminer keys it by codes, not characters
    // A negative width means the glyph name is not in the font's table. Such glyphs are counted
    // apart from wrong widths and the first eight are printed, so the check on missing at the end
    // fails with the names at hand.
    const int32_t ours = m->getWidth(glyph);
    if (ours < 0) {
      if (++missing <= 8) std::printf("not in the URW metrics: %s %s\n", font.c_str(), glyph.c_str());
      continue;
    }
    // The URW metric files (the library's source) and pdfminer's differ for these
    // glyphs; pdfminer keys ZapfDingbats by its codes, not by characters.
    static const std::set<std::string> kDiffer = {
        "Delta", "Lcaron", "dcaron", "fraction", "greaterequal", "lcaron", "lessequal", "lozenge",
        "notequal", "partialdiff", "radical", "summation", "tcaron"};
    if (font == "ZapfDingbats" || kDiffer.count(glyph)) continue;
    EXPECT_EQ(ours, width) << font << " " << glyph;
    ++compared;
  }
  // Guards against an empty pass: a file that opens but holds few lines would otherwise leave
  // nothing to disagree with.
  EXPECT_GT(compared, 3400);
  EXPECT_EQ(missing, 0);
  const QXPDFBase14Metrics* helvetica = QXPDFBase14Metrics::find("Helvetica");
  EXPECT_EQ(helvetica->getWidth("A"), 667);
  EXPECT_EQ(helvetica->getWidth("quoteright"), 222);
  EXPECT_EQ(helvetica->getCodeWidth('A'), 667);
  EXPECT_EQ(helvetica->getCodeWidth(0x27), 222);  // quoteright in the standard encoding
  EXPECT_EQ(helvetica->firstChar, 32);
  EXPECT_EQ(helvetica->lastChar, 251);
  // A code past lastChar has width 0, while a lookup by an unknown glyph name answers with a
  // negative number.
  EXPECT_EQ(helvetica->getCodeWidth(252), 0);
  EXPECT_EQ(QXPDFBase14Metrics::find("Times-Roman")->getCodeWidth('"'), 408);
  EXPECT_EQ(QXPDFBase14Metrics::find("Symbol")->lastChar, 254);
  const int16_t box[4] = {-166, -225, 1000, 931};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(helvetica->fontBBox[i], box[i]);
  EXPECT_EQ(QXPDFBase14Metrics::find("ZapfDingbats")->getCodeWidth(0x20), 278);
}

TEST(QXPDFBase14Metrics, Selection) {
  struct Case { const char* baseFont; bool descriptor; const char* font; };
  // The descriptor decides whether an alias is accepted: "Arial,Bold" gives null with one and
  // Helvetica-Bold without. Case counts, so "helvetica" finds nothing. A style the family has no
  // face for is dropped: "Symbol,Bold" is Symbol and "Helvetica,Black" is plain Helvetica.
  const Case kCases[] = {
      {"Helvetica", true, "Helvetica"},          {"Arial,Bold", false, "Helvetica-Bold"},
      {"Arial,Bold", true, nullptr},             {"TimesNewRoman,Italic", false, "Times-Italic"},
      {"CourierNew", false, "Courier"},          {"Times,BoldItalic", false, "Times-BoldItalic"},
      {"Helvetica,Black", false, "Helvetica"},   {"Courier,Italic", false, "Courier-Oblique"},
      {"Symbol,Bold", false, "Symbol"},          {"Verdana,Bold", false, nullptr},
      {"Arial", false, "Helvetica"},             {"helvetica", false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.baseFont);
    const QXPDFBase14Metrics* m = QXPDFBase14Metrics::select(c.baseFont, c.descriptor);
    if (!c.font) {
      EXPECT_EQ(m, nullptr);
    } else {
      ASSERT_TRUE(m);
      EXPECT_STREQ(QXPDFName::toString(m->fontName), c.font);
    }
  }
}

// A font that cannot be used is drawn as the standard font its name's words and flags suggest.
TEST(QXPDFBase14Metrics, SubstituteByNameAndFlags) {
  struct Case { const char* baseFont; uint32_t flags; const char* font; };
  // Words in the name and flag bits both count. "FooSansSerif" contains "Serif" yet gives
  // Helvetica, and "FooSerif-Black" gives Times-Bold, so Black is taken as bold. With bits 1 and 2
  // both set, 1 wins and the font is Courier. An empty name without flags still yields Helvetica,
  // where select may answer null.
  const Case kCases[] = {
      {"FooBar-Regular", 0, "Helvetica"},       {"FooBar-BoldItalic", 0, "Helvetica-BoldOblique"},
      {"FooMono-Oblique", 0, "Courier-Oblique"}, {"FooSerif-Black", 0, "Times-Bold"},
      {"FooSansSerif", 0, "Helvetica"},         {"Foo", 2 | 0x40, "Times-Italic"},
      {"Foo", 1 | 0x40000, "Courier-Bold"},     {"Foo", 2 | 1, "Courier"},
      {"", 0, "Helvetica"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.baseFont);
    const QXPDFBase14Metrics* m = QXPDFBase14Metrics::substitute(c.baseFont, c.flags);
    ASSERT_TRUE(m);
    EXPECT_STREQ(QXPDFName::toString(m->fontName), c.font);
  }
}

}  // namespace base14_test
