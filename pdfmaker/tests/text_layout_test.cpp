// Written text as outside tools read it back: pdftotext returns the text shown, and its word
// boxes lie where the requested points and FreeType's advances put the words.
#include "text_test_support.h"

namespace text_layout_test {

namespace {

using namespace text_test;

class TextLayout : public TextTest {};

// pdftotext's text without the page's trailing line breaks and form feed.
std::string Extracted(const std::string& file) {
  TempDir dir;
  std::string s = RunTool({"pdftotext", "-enc", "UTF-8", Save(dir, file, "t.pdf"), "-"}).output;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\f')) s.pop_back();
  return s;
}

void SetFont(C_Pdf* p, const char16_t* face, float size = 12) {
  PL_FontTD td = FontTD(face, 0, size);
  ASSERT_EQ(pl_SetFont(p, &td), 0);
}

TEST_F(TextLayout, PdftotextReadsBackTheTextShown) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  struct Case {
    const char* what;
    std::function<void(C_Pdf*)> draw;
    const char* text;
  } cases[] = {
      {"ASCII", [](C_Pdf* p) {
         SetFont(p, u"DejaVu Sans");
         pl_TextTo(p, 72, 700);
         pl_ShowTextU(p, u"Hello, world (1+2=3) \\ ~");
       }, "Hello, world (1+2=3) \\ ~"},
      {"Japanese", [](C_Pdf* p) {
         SetFont(p, u"IPAexGothic");
         pl_TextTo(p, 72, 700);
         pl_ShowTextU(p, u"日本語のテキスト、ABC。");
       }, "日本語のテキスト、ABC。"},
      {"Japanese vertical", [](C_Pdf* p) {
         SetFont(p, u"IPAexGothic");
         pl_SetWriteDirect(p, PL_TXT_VERTICAL, false);
         pl_TextTo(p, 300, 700);
         pl_ShowTextU(p, u"縦書きの日本語");
       }, "縦書きの日本語"},
      {"a surrogate pair and a ligature shown as glyph ids", [](C_Pdf* p) {
         int index = 0;
         FreeTypeFace ipa(FontPath(p, u"IPAexGothic", 400, &index), index);
         SetFont(p, u"IPAexGothic");
         pl_TextTo(p, 72, 700);
         const PL_GlyphTD g1[] = {{static_cast<uint16_t>(ipa.glyph(0x20B9F)), 1000},
                                  {static_cast<uint16_t>(ipa.glyph(u'る')), 1000}};
         const PL_StrMapEntryTD m1[] = {{0, 0}, {2, 1}};
         const PL_GStrTD s1{2, g1};
         const PL_StrMapTD map1{2, m1};
         ASSERT_EQ(pl_ShowTextGI(p, u"\U00020B9Fる", &s1, &map1), 0);
         FreeTypeFace dv(FontPath(p, u"DejaVu Sans", 400, &index), index);
         SetFont(p, u"DejaVu Sans");
         pl_TextTo(p, 72, 650);
         const auto glyph = [&](char32_t c) {
           return PL_GlyphTD{static_cast<uint16_t>(dv.glyph(c)),
                             static_cast<int32_t>(std::lround(dv.advance(c)))};
         };
         // "offy" with the ff ligature: the second cluster is two characters for one glyph.
         const PL_GlyphTD g2[] = {glyph(u'o'), glyph(0xFB00), glyph(u'y')};
         const PL_StrMapEntryTD m2[] = {{0, 0}, {1, 1}, {3, 2}};
         const PL_GStrTD s2{3, g2};
         const PL_StrMapTD map2{3, m2};
         ASSERT_EQ(pl_ShowTextGI(p, u"offy", &s2, &map2), 0);
       }, "\U00020B9Fる\n\noffy"},
      {"a ligature shown as a second string", [](C_Pdf* p) {
         SetFont(p, u"DejaVu Sans");
         pl_TextTo(p, 72, 700);
         const PL_StrMapEntryTD m[] = {{0, 0}, {1, 1}, {3, 2}};
         const PL_StrMapTD map{3, m};
         ASSERT_EQ(pl_ShowTextU2(p, u"offy", u"o\uFB00y", &map), 0);
       }, "offy"},
      {"characters the face lacks, one missing glyph for all", [](C_Pdf* p) {
         SetFont(p, u"IPAexGothic");
         pl_TextTo(p, 72, 700);
         pl_ShowTextU(p, u"a\u0E01\u0E02b\u0E01");
         // Shown as glyph ids too, one call a character.
         pl_TextTo(p, 72, 650);
         const PL_GlyphTD missing[] = {{0, 1000}};
         const PL_StrMapEntryTD m[] = {{0, 0}};
         const PL_GStrTD s{1, missing};
         const PL_StrMapTD map{1, m};
         for (const char16_t* c : {u"\U0010FFFD", u"\U0010FFFC", u"\U0010FFFD"})
           ASSERT_EQ(pl_ShowTextGI(p, c, &s, &map), 0);
       }, "a\u0E01\u0E02b\u0E01\n\n\U0010FFFD\U0010FFFC\U0010FFFD"},
  };
  for (bool embedded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (embedded ? ", embedded" : ""));
      Drawn d = DrawPage(c.draw, embedded ? std::function<void(C_Pdf*)>(EmbedAll) : nullptr);
      EXPECT_EQ(d.error, 0);
      EXPECT_EQ(Extracted(d.file), c.text);
      TempDir dir;
      EXPECT_EQ(RunTool({"qpdf", "--check", Save(dir, d.file, "c.pdf")}).exitCode, 0);
    }
  }
}

// Where a word starts and ends along its line, and where the line lies across.
struct Expected {
  std::string text;
  double start, end;  // x of horizontal words, y (from the top of the page) of vertical ones
  double across;      // y of the baseline of horizontal words (from the top), x of vertical ones
};

struct Layout {
  const char* what;
  const char16_t* face;
  bool vertical;
  float tc, tw, tz;
  // Runs shown at a point each: (x, y, text); x or y below 0 goes on where the last one ended.
  std::vector<std::tuple<float, float, std::u16string>> runs;
};

// The words of the runs, from the requested points and FreeType's advances.
std::vector<Expected> ExpectedWords(const Layout& l, const FreeTypeFace& ft, float size,
                                    float pageHeight, float shift) {
  std::vector<Expected> out;
  double x = 0, y = 0;
  bool inWord = false;
  for (const auto& [rx, ry, text] : l.runs) {
    if (rx >= 0) x = rx;
    if (ry >= 0) y = ry;
    for (char16_t c : text) {
      double advance;
      if (l.vertical) {
        advance = ft.advance(c, true) * size / 1000 + l.tc + (c == u' ' ? l.tw : 0);
      } else {
        advance = (ft.advance(c) * size / 1000 + l.tc + (c == u' ' ? l.tw : 0)) * l.tz / 100;
      }
      if (c == u' ') {
        inWord = false;
      } else {
        if (!inWord) {
          // pdftotext puts vertical glyphs one em above their origin.
          out.push_back(l.vertical
                            ? Expected{"", pageHeight - y - size, 0, x + shift}
                            : Expected{"", x, 0, pageHeight - y});
          inWord = true;
        }
        out.back().text += c < 0x80 ? static_cast<char>(c) : '?';
        out.back().end = l.vertical ? pageHeight - (y - advance) - size : x + advance;
      }
      if (l.vertical) y -= advance;
      else x += advance;
    }
    inWord = false;
  }
  return out;
}

TEST_F(TextLayout, WordBoxesLieWhereTheAdvancesPutThem) {
  if (!HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext is missing";
  const Layout layouts[] = {
      {"horizontal", u"DejaVu Sans", false, 0, 0, 100, {{72, 700, u"Hello world"}}},
      {"spacing and scaling", u"DejaVu Sans", false, 0.5f, 4, 80,
       {{72, 700, u"Spaced out words"}}},
      {"several runs", u"DejaVu Sans", false, 0, 0, 100,
       {{72, 700, u"one "}, {-1, -1, u"two"}, {200, 700, u"three"}, {250.5f, 700, u"four"}}},
      {"vertical", u"IPAexGothic", true, 0, 0, 100,
       {{300, 700, u"\u65E5\u672C\u8A9E"}, {300, 600, u"\u6771\u4EAC"}}},
      {"vertical with spacing", u"IPAexGothic", true, 0.5f, 0, 100,
       {{300, 700, u"\u65E5\u672C\u8A9E"}}},
  };
  const float size = 12, height = 842;
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    std::vector<Expected> expected;
    float shift = 0;
    Drawn d = DrawPage([&](C_Pdf* p) {
      SetFont(p, l.face, size);
      if (l.vertical) {
        ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
      }
      pl_SetTextParas(p, PL_OP_Tc, l.tc);
      pl_SetTextParas(p, PL_OP_Tw, l.tw);
      pl_SetTextParas(p, PL_OP_Tz, l.tz);
      for (const auto& [x, y, text] : l.runs) {
        if (x >= 0) pl_TextTo(p, x, y);
        ASSERT_EQ(pl_ShowTextU(p, text.c_str()), 0);
      }
      int index = 0;
      FreeTypeFace ft(FontPath(p, l.face, 400, &index), index);
      ASSERT_TRUE(ft.ok());
      // Vertical glyphs stand centred on the line of the rotated ones: half of ascender plus
      // descender across.
      if (l.vertical) shift = static_cast<float>(size * ft.typoAscenderPlusDescender() / 2000);
      expected = ExpectedWords(l, ft, size, height, 0);
    });
    EXPECT_EQ(d.error, 0);
    TempDir dir;
    const std::vector<WordBox> words = WordBoxes(Save(dir, d.file, "w.pdf"));
    ASSERT_EQ(words.size(), expected.size()) << d.content;
    for (size_t i = 0; i < words.size(); ++i) {
      const WordBox& w = words[i];
      const Expected& e = expected[i];
      SCOPED_TRACE(e.text);
      if (l.vertical) {
        EXPECT_NEAR(w.yMin, e.start, 0.5);
        EXPECT_NEAR(w.yMax, e.end, 0.5);
        EXPECT_NEAR(w.xMin, e.across + shift, 0.5);
      } else {
        EXPECT_NEAR(w.xMin, e.start, 0.5);
        EXPECT_NEAR(w.xMax, e.end, 0.5);
      }
    }
  }
}

}  // namespace

}  // namespace text_layout_test
