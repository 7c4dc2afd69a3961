// A batch written by font segments: which font shows each character (the requested font, its
// WinAnsi variant, a fallback font), vertical and rotated glyphs in vertical writing, the
// centring shift of vertical glyphs, missing glyphs and the fallback check.

#include <filesystem>

#include "font_table.h"
#include "fptest/regex.h"
#include "glyphsvc/added_fonts.h"
#include "text_test_support.h"

namespace text_segments_test {

namespace {

using namespace text_test;
using QXFontService_NS::FS_ExtraFontManager;

class TextSegments : public TextTest {
protected:
  static void SetUpTestSuite() {
    TextTest::SetUpTestSuite();
    extras = new FS_ExtraFontManager;
    ASSERT_TRUE(AddEmbedFixtures(extras, {"fstype_restricted.ttf", "fstype_bitmap.ttf"}));
  }
  static void TearDownTestSuite() {
    delete extras;
    extras = nullptr;
  }
  static FS_ExtraFontManager* extras;
};

FS_ExtraFontManager* TextSegments::extras = nullptr;

void SetFont(C_Pdf* p, const char16_t* face, float size = 12) {
  PL_FontTD td = FontTD(face, 0, size);
  ASSERT_EQ(pl_SetFont(p, &td), 0);
}

// Each string with the font and the positioning written before it: (font, move, string).
struct Shown {
  std::string font, move, string;
};
std::vector<Shown> ShownStrings(const std::string& content) {
  std::vector<Shown> out;
  const fptest::Regex item(R"((/F\d+) 12 Tf|((?:-?[0-9.]+ )+(?:Td|Tm))|((?:\([^)]*\)|<[0-9A-F]*>) Tj|\[[^\]]*\] TJ))");
  std::string font, move;
  for (const fptest::Match& it : item.all(content)) {
    if (it[1].matched) font = it[1].str();
    if (it[2].matched) move = it[2].str();
    if (it[3].matched) {
      std::string s = it[3].str();
      out.push_back(Shown{font, move, s.substr(0, s.size() - 3)});
      move.clear();
    }
  }
  return out;
}

TEST_F(TextSegments, BackslashAndWhatFollowsGoToTheFallbackFont) {
  for (bool option : {true, false}) {
    SCOPED_TRACE(option);
    Drawn d = DrawPage([&](C_Pdf* p) {
      pl_PutEncodeOpt(p, option);
      SetFont(p, u"IPAexGothic");
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"日本\\語");
    });
    EXPECT_EQ(d.error, 0);
    const std::vector<Shown> s = ShownStrings(d.content);
    if (!option) {
      ASSERT_EQ(s.size(), 1u) << d.content;
      EXPECT_EQ(s[0].string, "<65E5672C005C8A9E>");
      continue;
    }
    // The predefined CMap codes are the characters; the fallback font's are its glyph ids.
    ASSERT_EQ(s.size(), 2u) << d.content;
    EXPECT_EQ(s[0].string, "<65E5672C>");
    EXPECT_NE(s[1].font, s[0].font);
    EXPECT_EQ(s[1].string.size(), 10u) << s[1].string;
    TempDir dir;
    EXPECT_NE(PdfToText(Save(dir, d.file, "b.pdf")).find("日本\\語"), std::string::npos);
  }
}

// A face that draws U+005C as the yen sign (JIS Roman: IPAGothic's half-width and IPAPGothic's
// proportional glyph) gives its text layer a yen sign; one that draws a backslash keeps the
// backslash. The oracle is poppler's text layer.
TEST_F(TextSegments, TheTextLayerSaysYenWhereTheFaceDrawsTheBackslashAsYen) {
  struct Case {
    const char16_t* face;
    const char* file;  // the face's file, to know it is the one installed
    const char* text;
  };
  const Case cases[] = {{u"IPAPGothic", "ipagp.ttf", "\u00a51,234"},
                        {u"IPAGothic", "ipag.ttf", "\u00a51,234"},
                        {u"IPAexGothic", "ipaexg.ttf", "\\1,234"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    {
      C_Pdf* p = nullptr;
      ASSERT_EQ(pl_Initial(&p, 5), 0);
      int index = 0;
      std::error_code ec;
      const std::string path = std::filesystem::canonical(FontPath(p, c.face, 400, &index), ec).string();
      pl_Finish(&p);
      if (path.find(c.file) == std::string::npos) {
        ADD_FAILURE() << "no " << c.file << " (fonts-ipafont, fonts-ipaexfont): " << path;
        continue;
      }
    }
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, c.face);
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"\\1,234");
    });
    ASSERT_EQ(d.error, 0);
    TempDir dir;
    const std::string text = PdfToText(Save(dir, d.file, "amount.pdf"));
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

TEST_F(TextSegments, LatinInVerticalWritingIsRotatedBetweenVerticalGlyphs) {
  float shift = 0;
  Drawn d = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"IPAexGothic");
    pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
    pl_TextTo(p, 300, 700);
    pl_ShowTextU(p, u"日ABC本");
  });
  {
    // The shift that centres vertical glyphs: half the typographic ascender plus descender.
    C_Pdf* p = nullptr;
    ASSERT_EQ(pl_Initial(&p, 5), 0);
    int index = 0;
    FreeTypeFace ft(FontPath(p, u"IPAexGothic", 400, &index), index);
    pl_Finish(&p);
    ASSERT_TRUE(ft.ok());
    shift = static_cast<float>(12 * ft.typoAscenderPlusDescender() / 2000);
  }
  EXPECT_EQ(d.error, 0);
  const std::vector<Shown> s = ShownStrings(d.content);
  ASSERT_EQ(s.size(), 3u) << d.content;
  EXPECT_EQ(s[0].string, "<65E5>");
  EXPECT_EQ(s[1].string, "<004100420043>");
  EXPECT_EQ(s[2].string, "<672C>");
  // Vertical glyphs in the vertical font, moved across by the shift; the capitals turned in the
  // horizontal font, one em further down.
  EXPECT_EQ(s[0].font, s[2].font);
  EXPECT_NE(s[0].font, s[1].font);
  float x = 0, y = 0;
  ASSERT_EQ(std::sscanf(s[0].move.c_str(), "%f %f Td", &x, &y), 2) << s[0].move;
  EXPECT_NEAR(x, 300 + shift, 0.01);
  EXPECT_EQ(y, 700);
  EXPECT_EQ(s[1].move, "0 -1 1 0 300 688 Tm");
  float a, b, c, dd;
  ASSERT_EQ(std::sscanf(s[2].move.c_str(), "%f %f %f %f %f %f Tm", &a, &b, &c, &dd, &x, &y), 6);
  EXPECT_NEAR(x, 300 + shift, 0.01);

  // With the override every character takes a vertical glyph.
  Drawn upright = DrawPage([&](C_Pdf* p) {
    SetFont(p, u"IPAexGothic");
    pl_SetNoVertGly(p, true, true);
    pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
    pl_TextTo(p, 300, 700);
    pl_ShowTextU(p, u"日ABC本");
  });
  const std::vector<Shown> one = ShownStrings(upright.content);
  ASSERT_EQ(one.size(), 1u) << upright.content;
  EXPECT_EQ(one[0].string, "<65E5004100420043672C>");
}

TEST_F(TextSegments, VerticalGlyphsAfterRotatedRunsStartWhereTheirRunStarts) {
  // A rotated run, then a gap, then vertical glyphs: the advance of the rotated run is its
  // extent down the line.
  Drawn d = DrawPage([](C_Pdf* p) {
    SetFont(p, u"IPAexGothic");
    pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
    pl_TextTo(p, 300, 700);
    pl_ShowTextU(p, u"ABC");
    pl_TextTo(p, 300, 660);
    pl_ShowTextU(p, u"日本");
  });
  EXPECT_EQ(d.error, 0);
  const std::vector<Shown> s = ShownStrings(d.content);
  ASSERT_EQ(s.size(), 2u) << d.content;
  EXPECT_EQ(s[0].move, "0 -1 1 0 300 700 Tm");
  // The gap goes with the rotated run, as an empty string of its array.
  EXPECT_EQ(s[0].string.substr(0, 15), "[<004100420043>");
  float a, b, c, dd, x, y;
  ASSERT_EQ(std::sscanf(s[1].move.c_str(), "%f %f %f %f %f %f Tm", &a, &b, &c, &dd, &x, &y), 6)
      << d.content;
  EXPECT_NEAR(y, 660, 0.01);
}

TEST_F(TextSegments, AMissingGlyphEndsItsStringBelowPdf15) {
  for (int version : {4, 5}) {
    SCOPED_TRACE(version);
    Drawn d = DrawPage(
        [](C_Pdf* p) {
          SetFont(p, u"DejaVu Sans");
          pl_TextTo(p, 72, 700);
          pl_ShowTextU(p, u"a\u4E01b");
        },
        [&](C_Pdf* p) {
          ASSERT_EQ(pl_SetPdfVersion(p, version), 0);
          EmbedAll(p);
        });
    EXPECT_EQ(d.error, 0);
    std::vector<std::string> strings;
    for (const Shown& s : ShownStrings(d.content)) strings.push_back(s.string);
    // Codes are CIDs in the order the glyphs were first written; the missing character is
    // glyph 0, CID 0.
    if (version < 5)
      EXPECT_EQ(strings, (std::vector<std::string>{"<00010000>", "<0002>"}));
    else
      EXPECT_EQ(strings, std::vector<std::string>{"<000100000002>"});
  }
}

TEST_F(TextSegments, SingleByteCodesForWinAnsiCharacters) {
  unsigned omega = 0;
  Drawn d = DrawPage(
      [&](C_Pdf* p) {
        SetFont(p, u"DejaVu Sans");
        pl_TextTo(p, 72, 700);
        pl_ShowTextU(p, u"a\u20AC\u03A9b");
        int index = 0;
        FreeTypeFace ft(FontPath(p, u"DejaVu Sans", 400, &index), index);
        omega = ft.glyph(0x3A9);
      },
      [](C_Pdf* p) {
        PL_EmbedOptionTD o;
        std::memset(&o, 0, sizeof o);
        o.embedMode = 1;
        o.selectOption = 1;
        o.singleByteCodes = 1;
        ASSERT_EQ(pl_PutEmbOpt(p, &o), 0);
      });
  EXPECT_EQ(d.error, 0);
  const std::vector<Shown> s = ShownStrings(d.content);
  ASSERT_EQ(s.size(), 3u) << d.content;
  // a and the euro sign as WinAnsi bytes, the omega as the first glyph of the two-byte font.
  EXPECT_EQ(s[0].string, "(a\\200)");
  EXPECT_EQ(s[1].string, "<0001>");
  EXPECT_EQ(s[2].string, "(b)");
  EXPECT_EQ(s[0].font, s[2].font);
  EXPECT_NE(s[0].font, s[1].font);
  TempDir dir;
  const std::string path = Save(dir, d.file, "w.pdf");
  EXPECT_NE(PdfToText(path).find("a€Ωb"), std::string::npos);
  const std::vector<TracedGlyph> g = TracedGlyphs(path);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[2].unicode, "Ω");
  EXPECT_EQ(g[2].glyph, omega);
}

TEST_F(TextSegments, GlyphIdsWithoutTextAreRotatedInVerticalWriting) {
  unsigned ni = 0;
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped);
    Drawn d = DrawPage(
        [&](C_Pdf* p) {
          SetFont(p, u"IPAexGothic");
          int index = 0;
          FreeTypeFace ft(FontPath(p, u"IPAexGothic", 400, &index), index);
          ni = ft.glyph(0x65E5);
          pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
          pl_TextTo(p, 300, 700);
          const PL_GlyphTD glyphs[] = {{static_cast<uint16_t>(ni), 1000}};
          const PL_GStrTD g{1, glyphs};
          const PL_StrMapEntryTD entries[] = {{0, 0}};
          const PL_StrMapTD map{mapped ? 1 : 0, entries};
          ASSERT_EQ(pl_ShowTextGI(p, mapped ? u"日" : u"", &g, &map), 0);
        },
        EmbedAll);
    const std::vector<Shown> s = ShownStrings(d.content);
    ASSERT_EQ(s.size(), 1u) << d.content;
    // The glyph is the font's first: CID 1, mapped to its glyph id by the CIDToGIDMap.
    EXPECT_EQ(s[0].string, "<0001>");
    TempDir dir;
    const std::vector<TracedGlyph> g = TracedGlyphs(Save(dir, d.file, "g.pdf"));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].glyph, ni);
    if (mapped)
      EXPECT_EQ(s[0].move.find("0 -1 1 0"), std::string::npos) << s[0].move;
    else
      EXPECT_EQ(s[0].move, "0 -1 1 0 300 700 Tm");
  }
}

TEST_F(TextSegments, AFallbackThatMayNotBeEmbeddedFails) {
  struct Case {
    const char16_t* face;
    uint8_t errorIfNot;
    PL_ERROR result;
    const char* message;
  } cases[] = {
      {u"Embed Test Restricted", 1, 3322,
       "Font embedding fails because of license restriction (3)\n"
       "Font name is : Embed Test Restricted"},
      {u"Embed Test Bitmap", 1, 3323,
       "Unsupported Font Embedding Error (3)\nFont name is : Embed Test Bitmap"},
      {u"Embed Test Restricted", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PL_ERROR r = -1;
    std::string message;
    DrawPage(
        [&](C_Pdf* p) {
          SetFont(p, c.face);
          pl_TextTo(p, 72, 700);
          // The face has no omega: it can only come from a fallback font.
          ASSERT_EQ(pl_ShowTextU(p, u"A\u03A9"), 0);
          pl_GraphicTo(p, 0, 0);
          pl_LineTo(p, 10, 10);
          r = pl_Paint(p, PL_OP_S, 0);
          if (r) p->errorMessage.toUTF8String(message);
        },
        [&](C_Pdf* p) {
          pl_SetExtraFontManager(p, extras);
          PL_EmbedOptionTD o;
          std::memset(&o, 0, sizeof o);
          o.selectOption = 1;
          o.errorIfNotEmbeddable = c.errorIfNot;
          ASSERT_EQ(pl_PutEmbOpt(p, &o), 0);
        });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace

}  // namespace text_segments_test
