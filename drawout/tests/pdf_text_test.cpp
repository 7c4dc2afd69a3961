// The PDF page player's text: the text matrix and sizes of shown strings, the family lists
// device fonts are chosen from, Type 3 glyphs shared by a document, clipping text, hostile
// fonts, and text fixture pages through the PDF device against pdftoppm of the originals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <unicode/uchar.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "drawout/pdf_renderer.h"
#include "drawout/render_pdf.h"
#include "drawout_test/recording_device.h"
#include "fptest/cpu_time.h"
#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_region.h"
#include "pdf_player_support.h"
#include "pdf_text.h"
#include "glyphsvc/font_info.h"
#include "pdfcore/qxpdffont.h"

namespace pdf_text_test {

using namespace QelRender;
using QelRender_PDF::PdfRenderer;
using QelRender_PDF::PdfBox;
using QelRender_PDF::PdfRenderText;
using QXCommonNS::QXPtr;
namespace fs = std::filesystem;

// A one-page document 200 points square: the objects given follow the content (the first of
// them is font /F unless the resources say otherwise).
std::vector<uint8_t> document(const std::string& content, const std::vector<std::string>& extra,
                              const std::string& resources = "<< /Font << /F 5 0 R >> >>",
                              const std::string& catalog = "") {
  return pdf_player_support::makePdf(content, resources, "/MediaBox [0 0 200 200]", extra, catalog);
}

const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

using pdf_player_support::readFile;

// A loaded page with its text operators at hand, their device fonts chosen.
struct Played : pdf_player_support::Loaded {
  using Loaded::Loaded;
  std::vector<const PdfRenderText*> texts() const {
    player->settleTextFonts();
    std::vector<const PdfRenderText*> out;
    for (const auto& op : player->getOperators())
      if (op->isA(PdfRenderText::getStaticTypeID())) out.push_back(static_cast<const PdfRenderText*>(op.get()));
    return out;
  }
};

bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

TEST(PdfTextConstruction, MatrixSizeAndMetrics) {
  struct Case {
    const char* content;
    float size;
    QXTransMatrix matrix;
  } cases[] = {
      {"BT /F -12 Tf (A) Tj ET", 12, QXTransMatrix(1, 0, 0, 1, 0, 0)},
      {"BT /F 12 Tf (A) Tj ET", 12, QXTransMatrix(1, 0, 0, -1, 0, 0)},
      {"BT /F 1 Tf 20 0 0 20 100 200 Tm (A) Tj ET", 20, QXTransMatrix(1, 0, 0, -1, 100, 200)},
      {"BT /F 12 Tf -100 Tz (A) Tj ET", 12, QXTransMatrix(1, 0, 0, -1, 0, 0)},
      {"BT /F 12 Tf 50 Tz (A) Tj ET", 12, QXTransMatrix(0.5f, 0, 0, -1, 0, 0)},
      {"BT /F 12 Tf 3 Ts (A) Tj ET", 12, QXTransMatrix(1, 0, 0, -1, 0, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Played p(document(c.content, {kHelvetica}));
    auto t = p.texts();
    ASSERT_EQ(t.size(), 1u) << p.player->describeOperators();
    EXPECT_FLOAT_EQ(t[0]->fontSize, c.size);
    const QXTransMatrix& m = t[0]->textMatrix;
    EXPECT_TRUE(near(m.a, c.matrix.a) && near(m.b, c.matrix.b) && near(m.c, c.matrix.c) && near(m.d, c.matrix.d) &&
                near(m.e, c.matrix.e) && near(m.f, c.matrix.f))
        << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f;
    // Helvetica's A is 667 thousandths wide.
    ASSERT_EQ(t[0]->advances.size(), 1u);
    EXPECT_NEAR(t[0]->advances[0], c.size * 0.667f, 1e-3f);
    EXPECT_EQ(t[0]->text, UnicodeString(u"A"));
    EXPECT_TRUE(t[0]->allCharsAvailable);
    EXPECT_TRUE(t[0]->renderFont);
  }
  // Spacing: character spacing on every code, word spacing on the space only; an empty string
  // gives no operator; render mode 7 neither fills nor strokes.
  Played spaced(document("BT /F 10 Tf 1 Tc 2 Tw (a b) Tj () Tj 7 Tr (c) Tj ET", {kHelvetica}));
  auto t = spaced.texts();
  ASSERT_EQ(t.size(), 2u) << spaced.player->describeOperators();
  ASSERT_EQ(t[0]->spacings.size(), 3u);
  EXPECT_NEAR(t[0]->spacings[0], 1, 1e-4);
  EXPECT_NEAR(t[0]->spacings[1], 3, 1e-4);
  EXPECT_NEAR(t[0]->charSpacings[2], 1, 1e-4);
  EXPECT_EQ(t[1]->renderMode, 7);
  EXPECT_EQ(t[1]->fillAlpha, 0);
  EXPECT_EQ(t[1]->strokeAlpha, 0);
  // Symbol without an encoding: the codes as text, shown one by one.
  Played symbol(document("BT /F 10 Tf 20 100 Td (ab\343) Tj ET", {"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}));
  ASSERT_EQ(symbol.texts().size(), 1u);
  EXPECT_EQ(symbol.texts()[0]->symbolText, UnicodeString(u"ab\u00E3"));
  drawout_test::RecordingDevice rec(symbol.formatter.get());
  symbol.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  int shown = 0;
  for (const std::string& line : rec.lines()) shown += line.rfind("showText", 0) == 0;
  EXPECT_EQ(shown, 3);
}

TEST(PdfTextConstruction, DescriptorsLigaturesAndSymbolFamilies) {
  auto font = [](const char* base) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(base) +
           " /FirstChar 65 /LastChar 65 /Widths [900] /FontDescriptor 6 0 R /ToUnicode 7 0 R >>";
  };
  auto descriptor = [](int flags, int weight) {
    return "<< /Type /FontDescriptor /FontName /X /Flags " + std::to_string(flags) + " /FontWeight " +
           std::to_string(weight) + " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
           "/CapHeight 700 /StemV 80 >>";
  };
  // Code A maps to three characters.
  const std::string map =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <006600660069> endbfchar endcmap";
  const std::string toUnicode = "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream";
  struct Case {
    int flags, weight;
    const char* base;
    int expectedWeight;
    const char16_t* generic;
    bool symbolic;  // selected without a script
  } cases[] = {
      {0x40000 | 32, 400, "Plain", 700, u"sans-serif", false},
      {32 | 2, 300, "PlainBold", 300, u"serif", false},
      // The font service knows no Wingdings here, so the name itself leaves the list; its cut
      // stays.
      {4, 400, "Wingdings-Regular", 400, u"sans-serif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Played p(document("BT /F 10 Tf 2 Tc 20 100 Td (A) Tj ET", {font(c.base), descriptor(c.flags, c.weight), toUnicode}));
    auto t = p.texts();
    ASSERT_EQ(t.size(), 1u) << p.player->describeOperators();
    EXPECT_EQ(t[0]->text, UnicodeString(u"ffi"));
    ASSERT_EQ(t[0]->charAdvances.size(), 3u);
    EXPECT_NEAR(t[0]->charAdvances[0] + t[0]->charAdvances[1] + t[0]->charAdvances[2], t[0]->advances[0], 1e-3);
    EXPECT_EQ(t[0]->charSpacings[0], 0);
    EXPECT_EQ(t[0]->charSpacings[1], 0);
    EXPECT_NEAR(t[0]->charSpacings[2], 2, 1e-4);
    const auto* pdfFont = p.graphic.get() ? QelRender_PDF::QxPdfLib::forGraphic(p.graphic.get())->getGlyphHolder()->getFont(t[0]->fontId) : nullptr;
    ASSERT_NE(pdfFont, nullptr);
    const PdfRenderText::FamilyRequest r = PdfRenderText::makeFamilyList(pdfFont, t[0]->baseFont, u"DEF");
    EXPECT_EQ(r.weight, c.expectedWeight);
    EXPECT_NE(r.families.indexOf(UnicodeString(c.generic) + u",DEF"), -1) << r.families.length();
    // The device font is cached with the script it was selected for: none for symbol fonts,
    // else the text's (Latin).
    const QXCommonNS::QXScript script =
        QelRender_PDF::QxPdfLib::forGraphic(p.graphic.get())->getGlyphHolder()->getRenderScript(t[0]->fontId);
    EXPECT_EQ(script.getUScriptCode(), c.symbolic ? USCRIPT_COMMON : USCRIPT_LATIN);
  }
}

TEST(PdfTextConstruction, FamilyLists) {
  struct Case {
    const char* baseFont;
    const char16_t* families;
    int weight;
  } cases[] = {
      {"MS-PGothic", u"ＭＳ Ｐゴシック,IPA Pゴシック,MS,DEF", 400},
      {"Helvetica-Condensed", u"Arial Narrow,Helvetica,Arial,Helvetica,DEF", 400},
      {"ABCDEF+TimesNewRomanPS-BoldMT", u"Times,Times,TimesNewRoman,Times New Roman,DEF", 700},
      {"Arial,Bold", u"Helvetica,DEF", 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseFont);
    const PdfRenderText::FamilyRequest r =
        PdfRenderText::makeFamilyList(nullptr, QXName(UnicodeString::fromUTF8(c.baseFont)), u"DEF");
    if (r.known) {
      // A font service that knows the name keeps it first.
      EXPECT_TRUE(r.families.startsWith(u"MS-PGothic") || r.families.startsWith(u"Helvetica") ||
                  r.families.startsWith(u"TimesNewRoman") || r.families.startsWith(u"Arial"));
      continue;
    }
    EXPECT_EQ(r.families, UnicodeString(c.families));
    EXPECT_EQ(r.weight, c.weight);
  }
  // The Japanese lists reach the IPA fonts through the font service's aliases.
  Played p(document("BT /F 12 Tf 20 100 Td <3042> Tj ET",
                    {"<< /Type /Font /Subtype /Type0 /BaseFont /MS-PGothic /Encoding /UniJIS-UCS2-H /DescendantFonts "
                     "[6 0 R] >>",
                     "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-PGothic /CIDSystemInfo << /Registry (Adobe) "
                     "/Ordering (Japan1) /Supplement 2 >> /DW 1000 /FontDescriptor 7 0 R >>",
                     "<< /Type /FontDescriptor /FontName /MS-PGothic /Flags 4 /FontBBox [0 -120 1000 880] "
                     "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"}));
  auto t = p.texts();
  ASSERT_EQ(t.size(), 1u) << p.player->describeOperators();
  ASSERT_TRUE(t[0]->renderFont && t[0]->renderFont->getFontInfo());
  EXPECT_EQ(t[0]->text, UnicodeString(u"あ"));
  std::string family;
  t[0]->renderFont->getFontInfo()->getFamilyName(1033).toUTF8String(family);
  if (family.rfind("IPA", 0) != 0) GTEST_SKIP() << "no IPA font here: " << family;
  EXPECT_EQ(family, "IPAPGothic");
}

// A Type 3 font whose glyph A is a square and whose glyph B shows A through the font itself.
const std::string kType3 =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << /sq 6 0 R /self 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq /self] >> "
    "/FirstChar 65 /LastChar 66 /Widths [1000 1000] /Resources << /Font << /F 5 0 R >> >> >>";

TEST(PdfTextType3, GlyphsLoadedOnceAndNeverThemselves) {
  Played p(document("BT /F 20 Tf 10 10 Td (AA) Tj (A) Tj (B) Tj ET",
                    {kType3, "<< /Length 36 >>\nstream\n1000 0 0 0 1000 1000 d1 0 0 900 900 re f\nendstream",
                     "<< /Length 48 >>\nstream\n1000 0 0 0 1000 1000 d1 BT /F 1 Tf (BA) Tj ET\nendstream"}));
  auto t = p.texts();
  ASSERT_EQ(t.size(), 3u) << p.player->describeOperators();
  ASSERT_EQ(t[0]->type3Glyphs.size(), 2u);
  EXPECT_EQ(t[0]->type3Glyphs[0].get(), t[0]->type3Glyphs[1].get());
  EXPECT_EQ(t[0]->type3Glyphs[0].get(), t[1]->type3Glyphs[0].get());
  EXPECT_EQ(t[0]->type3Glyphs[0]->operators.size(), 1u);
  // B's procedure shows B (left out) and A (kept).
  const auto& inner = t[2]->type3Glyphs[0]->operators;
  ASSERT_EQ(inner.size(), 1u);
  const auto* nested = static_cast<const PdfRenderText*>(inner[0].get());
  ASSERT_EQ(nested->type3Glyphs.size(), 2u);
  EXPECT_FALSE(nested->type3Glyphs[0]);
  EXPECT_EQ(nested->type3Glyphs[1].get(), t[0]->type3Glyphs[0].get());
  drawout_test::RecordingDevice rec(p.formatter.get());
  p.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  int fills = 0;
  for (const std::string& line : rec.lines()) fills += line.rfind("fillPath", 0) == 0;
  EXPECT_EQ(fills, 4);
}

TEST(PdfTextHostile, BrokenProgramsShortWidthsManyRuns) {
  const double start = fptest::CpuSeconds();
  // A font file of junk, widths short of the codes, a lying ToUnicode and a missing font.
  const std::string junkFont =
      "<< /Type /Font /Subtype /TrueType /BaseFont /Junk /FirstChar 65 /LastChar 65 /Widths [500] "
      "/FontDescriptor 6 0 R /ToUnicode 8 0 R >>";
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /Junk /Flags 32 /FontBBox [0 0 0 0] /ItalicAngle 0 /FontFile2 7 0 R >>";
  const std::string junk = "<< /Length 16 >>\nstream\n\x00\x01\x00\x00junkjunkjunk\nendstream";
  const std::string lying =
      "<< /Length 60 >>\nstream\nbegincmap 1 beginbfchar <41> <D800DC00DC00> endbfchar endcmap\nendstream";
  std::string runs = "BT /F 10 Tf ";
  for (int i = 0; i < 100000; ++i) runs += "(AB) Tj ";
  runs += "ET BT /Missing 10 Tf (A) Tj ET";
  Played p(document(runs, {junkFont, descriptor, junk, lying}));
  EXPECT_GE(p.texts().size(), 100000u);
  drawout_test::RecordingDevice rec(p.formatter.get());
  p.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_LT(fptest::CpuSeconds() - start, 60.0);
}

// A Type 0 font without a program: codes 1 to 4 are 日, 本, 語 and │ through its ToUnicode, each
// one em wide, drawn by a Japanese device font.
const std::string kJapanese =
    "<< /Type /Font /Subtype /Type0 /BaseFont /IPAMincho /Encoding /Identity-H /DescendantFonts [6 0 R] "
    "/ToUnicode 7 0 R >>";
const std::string kJapaneseCID =
    "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /IPAMincho /CIDSystemInfo << /Registry (Adobe) "
    "/Ordering (Japan1) /Supplement 6 >> /DW 1000 /FontDescriptor 8 0 R >>";
const std::string kJapaneseMap = [] {
  const std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
      "endcodespacerange 4 beginbfchar <0001> <65E5> <0002> <672C> <0003> <8A9E> <0004> <2502> endbfchar "
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  return "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream";
}();
const std::string kJapaneseDescriptor =
    "<< /Type /FontDescriptor /FontName /IPAMincho /Flags 6 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
    "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>";

std::vector<uint8_t> japanese(const std::string& content) {
  return document(content, {kJapanese, kJapaneseCID, kJapaneseMap, kJapaneseDescriptor});
}

// One operator per character: BT at (x, y) with the code.
std::string single(int code, float x, float y) {
  char line[96];
  std::snprintf(line, sizeof line, "BT /F 12 Tf 1 0 0 1 %g %g Tm <%04X> Tj ET\n", x, y, code);
  return line;
}

TEST(PdfTextVertical, ColumnsOfSingleCharactersTurnVertical) {
  struct Case {
    std::string content;
    const char* modes;  // per text operator: v vertical, h horizontal
  } cases[] = {
      {single(1, 100, 124) + single(2, 100, 112) + single(3, 100, 100), "vvv"},
      {single(1, 100, 180) + single(2, 100, 140) + single(3, 100, 100), "hhh"},
      {single(1, 100, 100) + single(2, 112, 100), "hh"},
      {single(1, 100, 136) + single(2, 100, 124) + single(4, 100, 112) + single(3, 100, 100), "vvhv"},
      // Two characters in one operator break the run.
      {single(1, 100, 136) + single(2, 100, 124) + "BT /F 12 Tf 1 0 0 1 100 112 Tm <00010002> Tj ET\n" +
           single(3, 100, 100),
       "vvhh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Played p(japanese(c.content));
    auto t = p.texts();
    std::string modes;
    for (const PdfRenderText* r : t) modes += r->renderWritingMode.isVertical() ? 'v' : 'h';
    if (!t.empty() && !(t[0]->renderFont && t[0]->renderFont->getFontInfo() &&
                        t[0]->renderFont->getFontInfo()->hasVerticalGlyph()))
      GTEST_SKIP() << "no Japanese font with vertical glyphs";
    EXPECT_EQ(modes, c.modes) << p.player->describeOperators();
  }
}

TEST(PdfTextVertical, HiddenAndOverprintedTextLeftOutOfThePageText) {
  Played p(document("BT /F 12 Tf 20 100 Td (Bold) Tj ET BT /F 12 Tf 20 100 Td (Bold) Tj ET "
                    "BT /F 12 Tf 20.3 100 Td (Bold) Tj ET BT /F 12 Tf 20 100 Td (Bolt) Tj ET "
                    "BT /F 12 Tf 23 100 Td (Bold) Tj ET "
                    "/OC /Off BDC BT /F 12 Tf 20 50 Td (Hidden) Tj ET EMC BT /F 12 Tf 20 30 Td (After) Tj ET",
                    {kHelvetica, "<< /Type /OCG /Name (Off) >>"},
                    "<< /Font << /F 5 0 R >> /Properties << /Off 6 0 R >> >>",
                    "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>"));
  auto t = p.texts();
  ASSERT_EQ(t.size(), 7u) << p.player->describeOperators();
  const bool ignored[] = {false, true, true, false, false, true, false};
  for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i]->ignoredForText, ignored[i]) << i;
  EXPECT_EQ(p.player->getText(), UnicodeString(u"BoldBoltBoldAfter"));
}

TEST(PdfTextPage, PositionTextWithLineFeeds) {
  Played p(document("BT /F 10 Tf 20 100 Td (AB) Tj (CD) Tj 0 -20 Td (EF) Tj 0 -0.4 Td (GH) Tj ET", {kHelvetica}));
  struct Case {
    int start, count;
    const char16_t* text;
  } cases[] = {{0, 1, u"A"}, {1, 2, u"BC"}, {3, 2, u"D\nE"}, {5, 2, u"FG"}, {0, 8, u"ABCD\nEFGH"},
               {8, 1, u""},  {-1, 2, u""}, {2, 0, u""}};
  for (const Case& c : cases) EXPECT_EQ(p.player->getPositionText(c.start, c.count), UnicodeString(c.text)) << c.start;
  EXPECT_EQ(p.player->getText(), UnicodeString(u"ABCDEFGH"));
  // Character rectangles: a surrogate pair counts two positions.
  auto t = p.texts();
  ASSERT_EQ(t.size(), 4u);
  const PdfBox b = t[0]->getCharRect(1, 1);
  EXPECT_NEAR(b.x1, 6.67f, 0.01f);
  EXPECT_NEAR(b.x2, 6.67f + 6.67f, 0.01f);
}

// The page text against pdftotext -raw of the fixture (committed beside it), white space
// left out: runs carry no spaces between them where the page leaves gaps. The vertical CID
// page against mutool draw -F txt, which keeps the brackets' codes where pdftotext gives
// their vertical presentation forms.
TEST(PdfTextPage, PageTextMatchesPdftotext) {
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  auto squeeze = [](const UnicodeString& s) {
    UnicodeString out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (!u_isUWhiteSpace(s.char32At(i))) out.append(s.char32At(i));
    return out;
  };
  for (const std::string name : {"text_embedded.raw", "text_standard.raw", "text_japanese.raw", "text_vertical.raw",
                                 "text_cjk_standard.mutool", "text_cid_embedded.raw"}) {
    SCOPED_TRACE(name);
    Played p(readFile(data + name.substr(0, name.find('.')) + ".pdf"));
    const std::vector<uint8_t> raw = readFile(data + name + ".txt");
    ASSERT_FALSE(raw.empty());
    const UnicodeString expected =
        squeeze(UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(raw.data()), raw.size())));
    const UnicodeString ours = p.player->getText();
    const UnicodeString lines = p.player->getPositionText(0, ours.length());
    std::string a, b;
    squeeze(lines).toUTF8String(a);
    expected.toUTF8String(b);
    EXPECT_EQ(a, b);
  }
}

// Every word's rectangle against pdftotext -bbox of the fixture, found in order in the page
// text; both in points from the page's top left. Along the line the edges agree within 1 pt,
// less the character spacing after a word's last character, which our rectangles hold. Across
// the line ours is the em box and pdftotext's the font's ascent to descent: they overlap over
// most of pdftotext's height. Turned text is left out (pdftotext boxes it in pieces).
TEST(PdfTextPage, WordRectanglesMatchPdftotext) {
  if (!fptest::HaveCommand("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  for (const char* name : {"text_embedded", "text_standard"}) {
    SCOPED_TRACE(name);
    const std::string pdf = data + name + ".pdf";
    const fptest::CommandOutput out = fptest::RunCommand("pdftotext -bbox " + fptest::ShellQuote(pdf) + " -");
    ASSERT_TRUE(out.ok());
    Played p(readFile(pdf));
    const UnicodeString text = p.player->getText();
    // The operator holding a position, and the position within it.
    auto holder = [&](int32_t at, int32_t& within) -> const PdfRenderText* {
      for (const PdfRenderText* t : p.texts()) {
        if (at < t->text.length()) {
          within = at;
          return t;
        }
        at -= t->text.length();
      }
      return nullptr;
    };
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    int32_t from = 0, words = 0;
    double worst = 0, leastOverlap = 1;
    for (std::sregex_iterator it(out.text.begin(), out.text.end(), word), end; it != end; ++it) {
      const std::smatch& m = *it;
      const UnicodeString w = UnicodeString::fromUTF8(m[5].str());
      const int32_t at = text.indexOf(w, from);
      int32_t within = 0;
      const PdfRenderText* first = at >= 0 ? holder(at, within) : nullptr;
      if (first && std::fabs(first->textMatrix.b) + std::fabs(first->textMatrix.c) > 1e-3f) continue;
      ASSERT_GE(at, 0) << m[5].str();
      from = at + w.length();
      const PdfRenderText* last = holder(at + w.length() - 1, within);
      ASSERT_NE(last, nullptr);
      const QXTransMatrix toPage = QXTransMatrix::multiply(last->textMatrix, last->loadMatrix);
      const float trailing =
          (size_t(within) < last->charSpacings.size() ? last->charSpacings[within] : 0) * std::fabs(toPage.a);
      const QXRectT r = p.player->getTextRect(at, w.length(), false);
      const double x1 = std::stod(m[1]), y1 = std::stod(m[2]), x2 = std::stod(m[3]), y2 = std::stod(m[4]);
      const double deviation = std::max(std::fabs(float(r.left) - x1), std::fabs(float(r.right) - trailing - x2));
      const double overlap = (std::min<double>(float(r.bottom), y2) - std::max<double>(float(r.top), y1)) / (y2 - y1);
      EXPECT_LE(deviation, 1.0) << m[5].str() << ": " << float(r.left) << " " << float(r.right) << " against " << x1
                                << " " << x2;
      EXPECT_GE(overlap, 0.8) << m[5].str() << ": " << float(r.top) << " " << float(r.bottom) << " against " << y1
                              << " " << y2;
      worst = std::max(worst, deviation);
      leastOverlap = std::min(leastOverlap, overlap);
      ++words;
    }
    EXPECT_GT(words, 10);
    std::printf("%s: %d words, largest deviation %.3f pt, least overlap %.2f\n", name, words, worst, leastOverlap);
  }
}

// The text inside the whole page against mutool draw -F txt, white space left out, on the
// Latin, Japanese horizontal and vertical pages.
TEST(PdfTextPage, RectTextMatchesMutool) {
  if (!fptest::HaveCommand("mutool")) GTEST_SKIP() << "mutool missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  auto squeeze = [](const UnicodeString& s) {
    UnicodeString kept;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (!u_isUWhiteSpace(s.char32At(i))) kept.append(s.char32At(i));
    std::string out;
    kept.toUTF8String(out);
    return out;
  };
  for (const char* name : {"text_embedded", "text_standard", "text_japanese", "text_vertical", "text_cjk_standard",
                           "text_cid_embedded"}) {
    SCOPED_TRACE(name);
    const std::string pdf = data + name + ".pdf";
    const fptest::CommandOutput out = fptest::RunCommand("mutool draw -q -F txt -o - " + fptest::ShellQuote(pdf) + " 2>/dev/null");
    ASSERT_TRUE(out.ok());
    Played p(readFile(pdf));
    const float w = p.player->getPageWidth(), h = p.player->getPageHeight();
    const UnicodeString ours = p.player->getRectText(QXRectT(0, 0, w, h));
    const std::string expected = squeeze(UnicodeString::fromUTF8(out.text));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(squeeze(ours), expected);
  }
}

// A device that inverts rectangles, to see the selections drawn.
class XorDevice : public drawout_test::RecordingDevice {
public:
  using RecordingDevice::RecordingDevice;
  bool isSupportXorRect() const override { return true; }
};

std::vector<std::string> starting(const drawout_test::RecordingDevice& d, const std::string& head) {
  return pdf_player_support::linesStarting(d, head);
}

// Dashes and minus signs a device font lacks: the full-width hyphen-minus when it fits the
// advance, else the hyphen. The device font is one without U+2212 and U+2010 but with U+FF0D.
TEST(PdfTextDrawing, MissingDashesSubstituted) {
  const std::string map =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <2212> <42> <2010> endbfchar endcmap";
  const std::string toUnicode = pdf_player_support::stream("", map);
  struct Case {
    float size;        // the full-width hyphen-minus is an em wide
    const char* code;  // A is U+2212, B U+2010
    const char* drawn;
  } cases[] = {{9.5f, "A", "\xEF\xBC\x8D"}, {10.5f, "A", "\xE2\x80\x90"}, {9.5f, "B", "\xEF\xBC\x8D"},
               {10.5f, "B", "\xE2\x80\x90"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " at " + std::to_string(c.size));
    // Widths give an advance of 10 at the size.
    char widths[32];
    std::snprintf(widths, sizeof widths, "[%.4f %.4f]", 10000 / c.size, 10000 / c.size);
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 /Widths " +
                             std::string(widths) + " /ToUnicode 6 0 R >>";
    char content[80];
    std::snprintf(content, sizeof content, "BT /F %.1f Tf 20 100 Td (%s) Tj ET", c.size, c.code);
    Played p(document(content, {font, toUnicode}));
    auto t = p.texts();
    ASSERT_EQ(t.size(), 1u) << p.player->describeOperators();
    ASSERT_EQ(t[0]->charAdvances.size(), 1u);
    EXPECT_NEAR(t[0]->charAdvances[0], 10, 1e-3);
    QXPtr<QLFont> fallback;
    try {
      fallback = p.formatter->getFontManager()->selectFont(
          u"Droid Sans Fallback", 0, QXCommonNS::QXScript(int32_t(0)), QXCommonNS::QXLang(), 400, QXName(UnicodeString(u"normal")),
          QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"normal")), QXName(UnicodeString(u"none")));
    } catch (const QXCommonNS::QXError&) {
    }
    if (!fallback || !fallback->getFaceName().startsWith(u"Droid") || fallback->hasGlyph(0x2212) ||
        fallback->hasGlyph(0x2010) || !fallback->hasGlyph(0xFF0D))
      GTEST_SKIP() << "no device font with U+FF0D but without U+2212 and U+2010";
    EXPECT_NEAR(float(fallback->getTextWidth1(QXLength(c.size), UnicodeString(UChar32(0xFF0D)), 0, 1)), c.size, 1e-3);
    const_cast<PdfRenderText*>(t[0])->renderFont = fallback;
    const_cast<PdfRenderText*>(t[0])->initialRenderFont = fallback;
    drawout_test::RecordingDevice rec(p.formatter.get());
    p.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    const std::vector<std::string> shown = starting(rec, "showText");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(std::string("\"") + c.drawn + "\""), std::string::npos) << shown[0];
  }
}

// Device text of a vertical CJK font (unembedded, UniJIS-UCS2-V) goes to the device in the
// family's vertical font, its cell (descent left of the baseline, ascent right) centred on the
// column half an em right of the pen; horizontal text keeps the plain font at the pen.
TEST(PdfTextDrawing, VerticalDeviceTextTakesTheVerticalFontCentredOnItsColumn) {
  struct Shown {
    UnicodeString face;
    uint32_t flags;
    float size, x, units, ascent, descent;
    bool vertical;
  };
  class Columns : public drawout_test::RecordingDevice {
  public:
    using RecordingDevice::RecordingDevice;
    using RecordingDevice::showText;
    void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text, QXWritingMode mode,
                  unsigned flags) override {
      RecordingDevice::showText(font, size, x, y, text, mode, flags);
      if (font)
        shown.push_back({font->getFaceName(), font->getFlags(), float(size), float(x), float(font->getUnitsPerEm()),
                         font->getAscent(), font->getDescent(), mode.isVertical()});
    }
    std::vector<Shown> shown;
  };
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Played p(readFile(data + "text_cjk_standard.pdf"));
  Columns rec(p.formatter.get());
  p.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  int vertical = 0, horizontal = 0;
  for (const Shown& s : rec.shown) {
    SCOPED_TRACE(vertical + horizontal);
    if (s.vertical) {
      ++vertical;
      EXPECT_TRUE(s.face.startsWith(u"@"));
      EXPECT_NE(s.flags & QLFont::FLAG_VERTICAL, 0u);
      // The cell's middle, (ascent - descent) / 2 right of the baseline, half an em right of the pen.
      EXPECT_NEAR(s.x + (s.ascent - s.descent) / 2 * s.size / s.units, s.size / 2, 1e-3);
    } else {
      ++horizontal;
      EXPECT_FALSE(s.face.startsWith(u"@"));
    }
  }
  EXPECT_EQ(vertical, 10 + 7);
  EXPECT_EQ(horizontal, 7);
}

// Type 3 glyphs of a horizontal run follow the device's grid as outline glyphs do: the run's
// baseline where the device snaps it, each glyph's origin where the device puts it along.
TEST(PdfTextDrawing, Type3GlyphsFollowTheDevicesGrid) {
  class Grid : public drawout_test::RecordingDevice {
  public:
    using RecordingDevice::RecordingDevice;
    bool snapping = false;
    std::vector<QXTransMatrix> transforms;
    bool snapTextBaseline(QXTransMatrix& m) const override {
      if (snapping) m.f += 0.5f;
      return snapping;
    }
    bool snapGlyphOrigin(const QXTransMatrix&, float& x, float) const override {
      if (snapping) x += 0.25f;
      return snapping;
    }
    void transform(float a, float b, float c, float d, QXLength e, QXLength f) override {
      RecordingDevice::transform(a, b, c, d, e, f);
      transforms.push_back(QXTransMatrix(a, b, c, d, float(e), float(f)));
    }
  };
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Played p(readFile(data + "text_type3.pdf"));
  Grid exact(p.formatter.get()), snapped(p.formatter.get());
  snapped.snapping = true;
  p.player->render(&exact, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  p.player->render(&snapped, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(exact.transforms.size(), snapped.transforms.size());
  ASSERT_FALSE(exact.transforms.empty());
  EXPECT_EQ(exact.transforms[0], snapped.transforms[0]);  // the page's own
  // Each run's matrix, then one per glyph: four glyphs at 20 points, then two and one at 40.
  int runs = 0, glyphs = 0;
  for (size_t i = 1; i < exact.transforms.size(); ++i) {
    SCOPED_TRACE(i);
    const QXTransMatrix &e = exact.transforms[i], &s = snapped.transforms[i];
    const bool run = std::fabs(e.a) == 1;  // text space: the glyphs' are scaled by their size
    (run ? runs : glyphs)++;
    EXPECT_NEAR(s.e - e.e, run ? 0 : 0.25f, 1e-4);
    EXPECT_NEAR(s.f - e.f, run ? 0.5f : 0, 1e-4);
  }
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(glyphs, 7);
}

TEST(PdfTextSelection, RectanglesPositionsAndRegions) {
  // AB and CD on one line with a gap, EF on the next; Helvetica's A to F are 6.67 (C, D 7.22) wide.
  Played p(document("BT /F 10 Tf 20 100 Td (AB) Tj 20 0 Td (CD) Tj ET BT /F 10 Tf 20 80 Td (EF) Tj ET", {kHelvetica}));
  PdfRenderer& r = *p.player;
  auto near = [](const QXRectT& a, float l, float t, float rr, float b) -> ::testing::AssertionResult {
    if (std::fabs(a.left - l) < 0.02f && std::fabs(a.top - t) < 0.02f && std::fabs(a.right - rr) < 0.02f &&
        std::fabs(a.bottom - b) < 0.02f)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << float(a.left) << " " << float(a.top) << " " << float(a.right) << " "
                                         << float(a.bottom);
  };
  EXPECT_TRUE(near(r.getTextRect(0, 1, false), 20, 91.2f, 26.67f, 101.2f));
  // A caret: no width, the line's height.
  EXPECT_TRUE(near(r.getTextRect(1, 0, false), 26.67f, 91.2f, 26.67f, 101.2f));
  // Onto the next line: cut at the line's end unless asked across lines.
  EXPECT_TRUE(near(r.getTextRect(3, 3, false), 47.22f, 91.2f, 54.44f, 101.2f));
  EXPECT_TRUE(near(r.getTextRect(3, 3, true), 20, 91.2f, 54.44f, 121.2f));
  // Three back from position 3 reaches into AB; from 4 (CD's end) back over CD.
  EXPECT_TRUE(near(r.getTextRect(3, -3, false), 20, 91.2f, 47.22f, 101.2f));
  EXPECT_TRUE(near(r.getTextRect(4, -2, false), 40, 91.2f, 54.44f, 101.2f));
  EXPECT_TRUE(near(r.getTextRect(6, 1, false), 0, 0, 0, 0));
  // Positions: right of a centre is after the character, on the centre before it.
  EXPECT_EQ(r.getTextPosition(QXPointT(23.0f, 96)), 0);
  EXPECT_EQ(r.getTextPosition(QXPointT(23.6f, 96)), 1);
  EXPECT_EQ(r.getTextPosition(QXPointT(52, 96)), 4);
  EXPECT_EQ(r.getTextPosition(QXPointT(21, 118)), 4);
  // Text inside rectangles.
  EXPECT_EQ(r.getRectText(QXRectT(19, 90, 60, 102)), UnicodeString(u"ABCD"));
  EXPECT_EQ(r.getRectText(QXRectT(60, 122, 19, 90)), UnicodeString(u"ABCD\nEF\n"));
  EXPECT_EQ(r.getRectText(QXRectT(25, 90, 60, 102)), UnicodeString(u"BCD"));
  // Regions: one rectangle over the gap on one line, another on the next.
  EXPECT_EQ(r.getTextRegion(0, 0, true, true, 9), nullptr);
  EXPECT_EQ(r.getTextRegion(-1, 2, true, true, 9), nullptr);
  HRGN region = r.getTextRegion(0, 6, true, true, 9);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PtInRegion(region, 33, 96));
  EXPECT_TRUE(PtInRegion(region, 22, 115));
  EXPECT_FALSE(PtInRegion(region, 40, 115));
  DeleteObject(reinterpret_cast<HGDIOBJ>(region));
  HRGN inRect = r.getRectTextRegion(QXRectT(19, 90, 60, 122), true, true, 9);
  ASSERT_NE(inRect, nullptr);
  EXPECT_TRUE(PtInRegion(inRect, 33, 96));
  DeleteObject(reinterpret_cast<HGDIOBJ>(inRect));
  EXPECT_EQ(r.getTextRegion(0, 6, false, true, 9), nullptr);

  Played empty(document("0 0 1 rg 10 10 50 50 re f", {kHelvetica}));
  EXPECT_TRUE(near(empty.player->getTextRect(0, 3, true), 0, 0, 0, 0));
  EXPECT_EQ(empty.player->getTextRegion(0, 3, true, true, 9), nullptr);
  EXPECT_EQ(empty.player->getRectTextRegion(QXRectT(0, 0, 200, 200), true, true, 9), nullptr);
  EXPECT_EQ(empty.player->getTextPosition(QXPointT(50, 50)), 0);
  EXPECT_EQ(empty.player->getRectText(QXRectT(0, 0, 200, 200)), UnicodeString());
}

TEST(PdfTextSelection, SurrogatePairsAreNeverSplit) {
  // One code mapped to a character outside the BMP.
  const std::string map =
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <D835DC00> endbfchar endcmap";
  Played p(document("BT /F 10 Tf 20 100 Td (AAA) Tj ET",
                    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
                     "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream"}));
  ASSERT_EQ(p.player->getText().length(), 6);
  for (float x = 19; x < 42; x += 0.5f) EXPECT_EQ(p.player->getTextPosition(QXPointT(x, 96)) % 2, 0) << x;
  // A rectangle starting inside a pair moves to the next character.
  auto t = p.texts();
  EXPECT_NEAR(t[0]->getCharRect(1, 2).x1, 6.67f, 0.01f);
}

TEST(PdfTextSelection, InvertedColouredAndRangedDrawing) {
  Played p(document("BT /F 10 Tf 20 100 Td (ABCDE) Tj ( FG) Tj ET", {kHelvetica}));
  PdfRenderer& r = *p.player;
  r.addSelection(3, 4, false);
  r.addSelection(0, 1, true);
  XorDevice x(p.formatter.get());
  r.render(&x, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const auto xors = starting(x, "xorRect");
  ASSERT_EQ(xors.size(), 3u);
  // Selections are drawn whatever order they came in: D E, then A (the current one, white), then " F".
  for (size_t i : {0, 2}) EXPECT_NE(xors[i].find("#7fffff"), std::string::npos) << xors[i];
  EXPECT_NE(xors[1].find("#ffffff"), std::string::npos) << xors[1];
  EXPECT_EQ(starting(x, "excludePath").size(), 3u);
  // A device without inverting draws no selection.
  drawout_test::RecordingDevice plain(p.formatter.get());
  r.render(&plain, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_TRUE(starting(plain, "xorRect").empty());
  r.clearSelection();
  EXPECT_TRUE(r.getSelections().empty());
  // A highlight from -3 over 5 covers the first two code units.
  r.addSelection(-3, 5, true);
  XorDevice front(p.formatter.get());
  r.render(&front, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const auto first = starting(front, "xorRect");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("(0 -8.8 13.34 1.2)"), std::string::npos) << first[0];
  r.clearSelection();

  // A range of characters 2 to 4: C, D and E at their own places.
  r.setTextRange(2, 3);
  drawout_test::RecordingDevice ranged(p.formatter.get());
  r.render(&ranged, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  auto shown = starting(ranged, "showText");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("\"C\""), std::string::npos) << shown[0];
  EXPECT_NE(shown[2].find("\"E\""), std::string::npos) << shown[2];
  r.setTextRange(0, 0);
  drawout_test::RecordingDevice none(p.formatter.get());
  r.render(&none, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_TRUE(starting(none, "showText").empty());
  r.clearTextRange();

  // A coloured selection over B and C: the background behind them, then the two in the first colour.
  r.addSelection(1, 2, QXColor(255, 0, 0), QXColor(0, 0, 255));
  drawout_test::RecordingDevice coloured(p.formatter.get());
  r.render(&coloured, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const auto rects = starting(coloured, "rectangle");
  ASSERT_FALSE(rects.empty());
  // From B's pen (6.67) over B and C (6.67 + 7.22), from the altitude above to the depth below.
  EXPECT_NE(rects.back().find("6.67"), std::string::npos) << rects.back();
  shown = starting(coloured, "showText");
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[1].substr(shown[1].size() - 2), " 3");
  EXPECT_EQ(shown[2].substr(shown[2].size() - 2), " 3");
  EXPECT_EQ(shown[3].substr(shown[3].size() - 2), " 1");
  r.clearSelection();
}

TEST(PdfTextDrawing, ClippingModesTabsAndDegenerateMatrices) {
  struct Case {
    const char* content;
    int fills, clips;
  } cases[] = {
      // Mode 4 fills and then clips; two in a row clip each; 4 then 7 clip once, after the 7.
      {"BT /F 10 Tf 1 0 0 rg 4 Tr 20 100 Td (A) Tj ET", 1, 1},
      {"BT /F 10 Tf 4 Tr 20 100 Td (A) Tj (B) Tj ET", 2, 2},
      {"BT /F 10 Tf 4 Tr 20 100 Td (A) Tj 7 Tr (B) Tj ET", 1, 1},
      {"BT /F 10 Tf 7 Tr 20 100 Td (A) Tj (B) Tj ET", 0, 1},
      {"BT /F 10 Tf 3 Tr 20 100 Td (A) Tj ET", 0, 0},
      {"BT /F 10 Tf 0 0 0 0 20 100 Tm (A) Tj ET", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Played p(document(c.content, {kHelvetica}));
    drawout_test::RecordingDevice rec(p.formatter.get());
    p.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    int fills = 0;
    for (const std::string& line : starting(rec, "showText")) fills += line.substr(line.size() - 2) == " 1";
    EXPECT_EQ(fills, c.fills);
    EXPECT_EQ(int(starting(rec, "clipPath").size()), c.clips);
    // Clipping text reaches the device as the glyphs' outlines in the path.
    if (c.clips) { EXPECT_FALSE(starting(rec, "bezierTo").empty() && starting(rec, "lineTo").empty()); }
  }
  // A tab is shown as a space at its own place.
  Played tab(document("BT /F 10 Tf 20 100 Td (A\tB) Tj ET", {kHelvetica}));
  drawout_test::RecordingDevice rec(tab.formatter.get());
  tab.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const auto shown = starting(rec, "showText");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[1].find("\" \""), std::string::npos) << shown[1];
}

// A viewer thread asking text queries under the rendering lock while another thread renders
// under it gets the single-threaded answers.
TEST(PdfTextSelection, QueriesUnderTheRenderingLockWhileRendering) {
  Played p(document("BT /F 10 Tf 20 100 Td (AB) Tj 20 0 Td (CD) Tj ET BT /F 10 Tf 20 80 Td (EF) Tj ET", {kHelvetica}));
  PdfRenderer& r = *p.player;
  const UnicodeString text = r.getRectText(QXRectT(0, 0, 200, 200));
  const int position = r.getTextPosition(QXPointT(52, 96));
  std::atomic<int> wrong{0};
  std::thread renderer([&] {
    for (int i = 0; i < 50; ++i) {
      std::lock_guard<std::mutex> guard(r.getRenderingLock());
      drawout_test::RecordingDevice rec(p.formatter.get());
      r.addSelection(0, 3, false);
      r.render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
      r.clearSelection();
    }
  });
  for (int i = 0; i < 50; ++i) {
    std::lock_guard<std::mutex> guard(r.getRenderingLock());
    if (r.getRectText(QXRectT(0, 0, 200, 200)) != text || r.getTextPosition(QXPointT(52, 96)) != position) ++wrong;
  }
  renderer.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The installed font files this process has mapped: the font service maps a face's file
// whole as it opens it, and keeps it mapped while the face lives.
int installedFontFilesMapped() {
  static const std::regex fontFile(R"(\.(ttf|otf|ttc|otc|pfb|pfa|dfont)$)", std::regex::icase);
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (std::regex_search(path, fontFile) && std::find(files.begin(), files.end(), path) == files.end())
      files.push_back(path);
  }
  return int(files.size());
}

// A device that draws no characters, as the raster ones.
struct RasterRecording : drawout_test::RecordingDevice {
  using RecordingDevice::RecordingDevice;
  bool isCharacterDevice() const override { return false; }
};

std::string fixture(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/" + name; }

// Each step in a fresh process (the font service keeps what it opened): 0 when it holds.
int embeddedPagesDrawnOpenNoInstalledFont() {
  for (const char* name : {"text_embedded.pdf", "text_cid_embedded.pdf", "text_type3.pdf"}) {
    Played p(readFile(fixture(name)));
    RasterRecording rec(p.formatter.get());
    p.player->render(&rec, QXSizeT(612.0f, 792.0f), QelCommon::QLLang());
    if (starting(rec, "fill").empty() && starting(rec, "stroke").empty()) return 1;
    if (installedFontFilesMapped() != 0) return 2;
  }
  // Asked for its text, the page chooses its device fonts then, as pdftotext reads it.
  Played p(readFile(fixture("text_embedded.pdf")));
  const std::vector<uint8_t> raw = readFile(fixture("text_embedded.raw.txt"));
  std::string ours;
  p.player->getText().toUTF8String(ours);
  auto letters = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
            s.end());
    return s;
  };
  if (letters(ours) != letters(std::string(raw.begin(), raw.end()))) return 3;
  return installedFontFilesMapped() > 0 ? 0 : 4;
}

int standardFontsPageOpensItsFaces() {
  // Whether such a run draws at all depends on its face: chosen as the page loads.
  Played p(readFile(fixture("text_standard.pdf")));
  RasterRecording rec(p.formatter.get());
  p.player->render(&rec, QXSizeT(612.0f, 792.0f), QelCommon::QLLang());
  if (starting(rec, "showText").empty()) return 2;
  return installedFontFilesMapped() > 0 ? 0 : 3;
}

TEST(PdfTextDeviceFonts, EmbeddedPagesDrawnOpenNoInstalledFontUntilTheirTextIsAsked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(embeddedPagesDrawnOpenNoInstalledFont()), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(standardFontsPageOpensItsFaces()), ::testing::ExitedWithCode(0), "");
}

// Text fixture pages through the PDF device: qpdf --check, and pdftoppm at 96 dpi of ours
// against the original. Our glyphs reach the PDF as paths, which pdftoppm rasterises unlike
// its glyphs (the same outlines give 25 to 26 dB), so the floors stand below 30 dB.
TEST(PdfTextPixels, FixturesMatchTheOriginals) {
  for (const char* tool : {"pdftoppm", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  const fs::path dir = fs::path(::testing::TempDir()) / ("pdf_text_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bool keep = false;
  struct Case {
    const char* name;
    double floor;
  } cases[] = {{"text_embedded", 24.5}, {"text_type3", 23.5}, {"text_standard", 22.0},
               {"text_japanese", 23.5}, {"text_vertical", 28.0}, {"text_cjk_standard", 22.0},
               {"text_cid_embedded", 21.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Played p(readFile(data + c.name + ".pdf"));
    const double value = pdf_player_support::playedPsnr(p, data + c.name + ".pdf", (dir / c.name).string());
    ASSERT_GE(value, 0) << "qpdf --check or pdftoppm failed in " << dir;
    std::printf("%-17s through the PDF device %5.1f dB\n", c.name, value);
    EXPECT_GE(value, c.floor) << value << " dB in " << dir;
    keep = keep || value < c.floor;
  }
  if (!keep && !std::getenv("PDF_PLAYER_KEEP")) fs::remove_all(dir);
}

}  // namespace pdf_text_test
