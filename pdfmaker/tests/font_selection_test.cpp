// Font selection: when a request is resolved again, which records it makes or reuses, the
// superscript and decoration values it applies, vertical fonts, languages and character widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "font_service.h"
#include "font_table.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_text.h"
#include "test_support.h"
#include "text_test_support.h"

namespace font_selection_test {

namespace {

// A font record in red, so that the colour operators it writes can be counted.
PL_FontTD Td(const char16_t* face, int32_t style = 0, float size = 12) {
  PL_FontTD td = text_test::FontTD(face, style, size);
  td.color = PL_ColorTD{-100, {1, 0, 0, 0}};
  return td;
}

using text_test::Count;

// Advance in thousandths of the em of the face FreeType opens for a character.
int32_t FreeTypeWidth(C_Pdf* pdf, const char16_t* faceName, uint16_t ch) {
  int index = 0;
  const std::string path = text_test::FontPath(pdf, faceName, 400, &index);
  text_test::FreeTypeFace face(path, index);
  EXPECT_TRUE(face.ok()) << path;
  return face.ok() ? static_cast<int32_t>(std::lround(face.advance(ch))) : -1;
}

class FontSelection : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0); }
  FixedEnvironment env;
};

TEST_F(FontSelection, TheSameRequestTwiceSelectsNothingNew) {
  size_t tables = 0;
  const std::string pdf = WriteToString(1, [&](C_Pdf* p, int) {
    PL_FontTD td = Td(u"DejaVu Sans");
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    // Another colour between the two selections: the second one writes the colour again.
    ASSERT_EQ(pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0), 0);
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    tables = p->fonts().table.size();
    // Keeping the current colours: nothing is written for the third selection.
    PL_FontTD keep = Td(u"DejaVu Sans", PL_FONT_KEEP_COLOR);
    ASSERT_EQ(pl_SetFont(p, &keep), 0);
    ASSERT_EQ(pl_SetColor(p, PL_OP_rg, 0, 1, 0, 0), 0);
    ASSERT_EQ(pl_SetFont(p, &keep), 0);
  });
  EXPECT_EQ(tables, 1u);
  TempDir dir;
  const std::string path = dir.path("colours.pdf");
  { std::ofstream(path, std::ios::binary) << pdf; }
  const std::string content = PageContent(path, 1);
  EXPECT_EQ(Count(content, "1 0 0 rg"), 2u) << content;
  EXPECT_EQ(Count(content, "1 0 0 RG"), 1u) << content;  // the stroke colour did not change
  EXPECT_EQ(Count(content, "0 1 0 rg"), 1u) << content;
}

TEST_F(FontSelection, RecordsByUsageAndContent) {
  WriteToString(2, [&](C_Pdf* p, int page) {
    const FontRequest r = pdfw_fontRequestFromTD(Td(u"DejaVu Sans"), 5);
    ASSERT_EQ(p->selectFont(r, kUsageCharacters, false, true), 0);
    const int32_t characters = p->textTracking()->selection.horizontalIndex;
    ASSERT_EQ(p->selectFont(r, kUsageGlyphIds, false, true), 0);
    const int32_t glyphs = p->textTracking()->selection.horizontalIndex;
    auto& table = p->fonts().table;
    if (page == 0) {
      // Text by characters and text by glyph ids: two records of one base font.
      ASSERT_EQ(table.size(), 2u);
      EXPECT_NE(characters, glyphs);
      EXPECT_EQ(table[0].baseFont, "DejaVuSans");
      EXPECT_EQ(table[1].baseFont, table[0].baseFont);
      EXPECT_EQ(table[1].usage, kUsageGlyphIds);
      EXPECT_EQ(table[1].descriptor.flags, table[0].descriptor.flags);
    } else {
      // The second page reuses both and only lists them.
      EXPECT_EQ(table.size(), 2u);
      EXPECT_EQ(p->currentTarget->resources.fontList.size(), 2u);
    }
  });
}

TEST_F(FontSelection, SuperscriptSubscriptAndDecorationDefaults) {
  struct Case {
    int32_t style;
    float size, rise;
  } cases[] = {{PL_FONT_SUPERSCRIPT, 6.56f, 7.4f}, {PL_FONT_SUBSCRIPT, 6.56f, 0.56f},
               {0, 10, 0}};
  for (const Case& c : cases) {
    WriteToString(1, [&](C_Pdf* p, int) {
      PL_FontTD td = Td(u"DejaVu Sans", c.style | PL_FONT_UNDERLINE, 10);
      td.underline.type = 5;
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      const auto* t = p->textTracking();
      EXPECT_NEAR(t->attrs.size, c.size, 1e-4) << c.style;
      EXPECT_NEAR(t->selection.rise, c.rise, 1e-4) << c.style;
      EXPECT_EQ(t->attrs.underline.dash, (std::vector<float>{3.75f, 1.5f}));
      EXPECT_NEAR(t->attrs.underline.width, 0.05f * c.size, 1e-4);
    });
  }
}

TEST_F(FontSelection, VerticalWritingAddsTheVerticalFont) {
  WriteToString(1, [&](C_Pdf* p, int) {
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
    PL_FontTD latin = Td(u"DejaVu Sans");
    ASSERT_EQ(pl_SetFont(p, &latin), 0);
    auto& table = p->fonts().table;
    // No vertical glyphs of its own: a vertical font all the same, for the characters that stand
    // upright in vertical lines.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].baseFont, "@DejaVuSans");
    EXPECT_TRUE(table[0].vertical);
    EXPECT_EQ(table[1].baseFont, "DejaVuSans");
    EXPECT_EQ(p->textTracking()->selection.directionFlags & 2, 2);

    PL_FontTD japanese = Td(u"IPAexGothic");
    ASSERT_EQ(pl_SetFont(p, &japanese), 0);
    ASSERT_EQ(table.size(), 4u);
    const auto& s = p->textTracking()->selection;
    EXPECT_EQ(s.directionFlags & 2, 2);
    EXPECT_EQ(s.faceFlags & 1, 1);
    const FontRecord& v = table[static_cast<size_t>(s.verticalIndex)];
    const FontRecord& h = table[static_cast<size_t>(s.horizontalIndex)];
    EXPECT_TRUE(v.vertical);
    EXPECT_FALSE(h.vertical);
    EXPECT_EQ(v.baseFont, "@" + h.baseFont);
    EXPECT_EQ(v.subtype, "Type0");
    EXPECT_NE(v.embeddingMode, 0);
    EXPECT_NE(h.embeddingMode, 0);

    // Back to horizontal writing: the vertical font is no longer in use.
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_HORIZONTAL, false), 0);
    EXPECT_EQ(p->textTracking()->selection.directionFlags & 2, 0);
    EXPECT_EQ(p->currentFontRecord(), &table[static_cast<size_t>(
                                          p->textTracking()->selection.horizontalIndex)]);
  });
}

// What a selection makes current, to compare a selection made again with the first.
std::string SelectionState(C_Pdf* p) {
  const auto* t = p->textTracking();
  const ::FontSelection& s = t->selection;
  const FontRequest& a = t->attrs;
  std::string out = s.baseFont;
  for (float v : {static_cast<float>(s.directionFlags), s.rise,
                  static_cast<float>(s.horizontalPosition), static_cast<float>(s.horizontalIndex),
                  static_cast<float>(s.verticalPosition), static_cast<float>(s.verticalIndex),
                  static_cast<float>(s.faceFlags), static_cast<float>(s.nameFlag), a.size,
                  a.underline.width, static_cast<float>(a.underline.dash.size()),
                  static_cast<float>(t->language), static_cast<float>(t->encodingCode),
                  static_cast<float>(t->simulateOblique)})
    out += " " + std::to_string(v);
  for (int32_t i : {s.horizontalIndex, s.verticalIndex}) {
    if (i < 0) continue;
    const FontRecord& r = p->fonts().table[static_cast<size_t>(i)];
    out += " " + std::to_string(r.embeddingMode) + "/" + std::to_string(r.embeddingFacts);
  }
  return out;
}

TEST_F(FontSelection, ARequestSelectedAgainMakesWhatItsFirstSelectionMade) {
  for (PL_TxtWrtModeE direction : {PL_TXT_HORIZONTAL, PL_TXT_VERTICAL}) {
    SCOPED_TRACE(direction);
    WriteToString(2, [&](C_Pdf* p, int page) {
      ASSERT_EQ(pl_SetWriteDirect(p, direction, false), 0);
      PL_FontTD japanese = Td(u"IPAexGothic", PL_FONT_SUPERSCRIPT | PL_FONT_UNDERLINE, 10);
      japanese.underline.type = 5;
      PL_FontTD latin = Td(u"DejaVu Sans", PL_FONT_ITALIC);
      std::string first[2];
      for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(pl_SetFont(p, &japanese), 0);
        const std::string a = SelectionState(p);
        ASSERT_EQ(pl_SetFont(p, &latin), 0);
        const std::string b = SelectionState(p);
        if (round == 0) {
          first[0] = a, first[1] = b;
          continue;
        }
        EXPECT_EQ(a, first[0]) << "page " << page << " round " << round;
        EXPECT_EQ(b, first[1]) << "page " << page << " round " << round;
      }
      // The second selections were taken from the content's own.
      EXPECT_FALSE(p->currentTarget->resources.selectedFonts.empty());
    });
  }
}

TEST_F(FontSelection, LanguagesOfFaces) {
  WriteToString(1, [&](C_Pdf* p, int) {
    struct Case {
      const char16_t* face;
      int32_t language;
      const char* subtype;
    } cases[] = {{u"DejaVu Sans", kLangNone, "TrueType"},
                 {u"IPAexGothic", kLangJapanese, "Type0"},
                 {u"Noto Sans CJK JP", kLangJapanese, "Type0"}};
    for (const Case& c : cases) {
      PL_FontTD td = Td(c.face);
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      EXPECT_EQ(p->textTracking()->language, c.language);
      EXPECT_EQ(p->horizontalFontRecord()->subtype, c.subtype);
      EXPECT_EQ(p->faceLanguages.at(c.face), c.language);
    }
  });
}

TEST_F(FontSelection, Failures) {
  WriteToString(1, [&](C_Pdf* p, int) {
    EXPECT_EQ(pl_SetFont(p, nullptr), 3324);
    PL_FontTD empty = Td(u"");
    EXPECT_EQ(pl_SetFont(p, &empty), 3313);
    // A face the font service lacks fails every time it is asked for, and the records made
    // before it stay as they were.
    PL_FontTD good = Td(u"DejaVu Sans");
    ASSERT_EQ(pl_SetFont(p, &good), 0);
    PL_FontTD none = Td(u"No Such Face");
    EXPECT_EQ(pl_SetFont(p, &none), 1001);
    EXPECT_EQ(pl_SetFont(p, &none), 1001);
    EXPECT_EQ(p->fonts().table.size(), 1u);
    EXPECT_EQ(p->currentTarget->resources.fontList.size(), 1u);
  });
}

TEST_F(FontSelection, CharacterWidths) {
  WriteToString(1, [&](C_Pdf* p, int) {
    float w = -1;
    // No font yet: an error, and the width is left alone.
    EXPECT_EQ(pl_GetCharWidth(p, u'A', &w), 3313);
    EXPECT_EQ(w, -1);
    PL_FontTD td = Td(u"IPAexGothic");
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    ASSERT_EQ(pl_SetTextParas(p, PL_OP_Tz, 50), 0);
    const int32_t aw = FreeTypeWidth(p, u"IPAexGothic", u'A');
    ASSERT_EQ(pl_GetCharWidth(p, u'A', &w), 0);
    EXPECT_NEAR(w, aw * 12 / 1000.0f * 0.5f, 1e-3);
    // Full-width characters are one em, halved by the scaling.
    ASSERT_EQ(pl_GetCharWidth(p, u'\u3042', &w), 0);
    EXPECT_NEAR(w, 6.0f, 1e-3);
    // The vertical font takes no horizontal scaling.
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
    ASSERT_EQ(pl_GetCharWidth(p, u'\u3042', &w), 0);
    EXPECT_NEAR(w, 12.0f, 1e-3);
  });
}

TEST_F(FontSelection, FlippedTextSpaceAndBack) {
  const std::string pdf = WriteToString(1, [&](C_Pdf* p, int) {
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_HORIZONTAL, true), 0);
    EXPECT_EQ(p->liveText.textMatrix.d, -1);
    EXPECT_TRUE(p->liveText.flipped);
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_HORIZONTAL, false), 0);
    EXPECT_EQ(p->liveText.textMatrix.d, 1);
    EXPECT_FALSE(p->liveText.flipped);
  });
  EXPECT_FALSE(pdf.empty());
}

}  // namespace

}  // namespace font_selection_test
