// String widths in the current font and text state, against FreeType's advances: spacing and
// scaling, vertical writing, what measuring registers, and the doors.
#include "font_table.h"
#include "text_test_support.h"

namespace text_widths_test {

namespace {

using namespace text_test;

class TextWidths : public TextTest {};

// The -1 defaults mark a measurement that never ran. A failed ASSERT inside a drawing callback
// leaves only the callback, so the checks after it still run and must not find a passing value.
struct Measured {
  PL_ERROR result = -1;
  float width = -1;
};

TEST_F(TextWidths, SpacingAndScaling) {
  struct Case {
    const char* what;
    const char16_t* face;
    const char16_t* text;
    float tc, tw, tz;
  } cases[] = {
      {"character spacing", u"DejaVu Sans", u"AB", 1, 0, 100},
      {"half scaled", u"DejaVu Sans", u"AB", 1, 0, 50},
      {"word spacing counts the spaces", u"DejaVu Sans", u"a b c", 0, 2, 100},
      {"all three", u"DejaVu Sans", u"a b", 0.5f, 2, 80},
      {"word spacing in a Type0 font", u"IPAexGothic", u"a b c", 0, 2, 100},
      {"Japanese with spacing", u"IPAexGothic", u"日本語", 1.5f, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Measured m;
    double expected = 0;
    DrawPage([&](C_Pdf* p) {
      PL_FontTD td = FontTD(c.face, 0, 10);
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      pl_SetTextParas(p, PL_OP_Tc, c.tc);
      pl_SetTextParas(p, PL_OP_Tw, c.tw);
      pl_SetTextParas(p, PL_OP_Tz, c.tz);
      m.result = pl_GetStrWidthU(p, c.text, &m.width);
      int index = 0;
      FreeTypeFace ft(FontPath(p, c.face, 400, &index), index);
      ASSERT_TRUE(ft.ok());
      const std::u16string text(c.text);
      // Advances come in thousandths of the size, so at size 10 each is multiplied by 10 / 1000.
      // Every character adds tc, the last one included, and a space adds tw as well.
      for (char16_t ch : text)
        expected += ft.advance(ch) * 10 / 1000 + c.tc + (ch == u' ' ? c.tw : 0);
      // Scaling covers the spacing too. In "all three" the spacing is 3 * 0.5 + 2 = 3.5, which
      // counts as 2.8 at 80 percent.
      expected = expected * c.tz / 100;
    });
    EXPECT_EQ(m.result, 0);
    // The font's widths are whole thousandths of the size.
    EXPECT_NEAR(m.width, expected, 0.006 * std::u16string(c.text).size());
  }
}

TEST_F(TextWidths, VerticalWritingAdvancesByTheVerticalGlyphs) {
  Measured m, scaled;
  DrawPage([&](C_Pdf* p) {
    PL_FontTD td = FontTD(u"IPAexGothic", 0, 10);
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    ASSERT_EQ(pl_SetWriteDirect(p, PL_TXT_VERTICAL, false), 0);
    pl_SetTextParas(p, PL_OP_Tc, 1);
    // Two glyphs advance by the full size of 10 each, and each adds the character spacing of 1,
    // which makes 22.
    m.result = pl_GetStrWidthU(p, u"日本", &m.width);
    // Horizontal scaling does not apply to vertical text.
    pl_SetTextParas(p, PL_OP_Tz, 50);
    scaled.result = pl_GetStrWidthU(p, u"日本", &scaled.width);
  });
  EXPECT_EQ(m.result, 0);
  EXPECT_FLOAT_EQ(m.width, 2 * 10 + 2 * 1);
  EXPECT_FLOAT_EQ(scaled.width, m.width);
}

TEST_F(TextWidths, MeasuringRegistersTheCharacters) {
  bool registered = false;
  const std::string file = WriteToString(1, [&](C_Pdf* p, int) {
    PL_FontTD td = FontTD(u"DejaVu Sans");
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    float w = 0;
    ASSERT_EQ(pl_GetStrWidthU(p, u"Q", &w), 0);
    // Checked before anything is shown, so that only the width call can have put Q into the
    // record.
    registered = p->horizontalFontRecord()->unicodes.count(u'Q') == 1;
    pl_TextTo(p, 10, 10);
    ASSERT_EQ(pl_ShowTextU(p, u"R"), 0);
  });
  EXPECT_TRUE(registered);
  // Q is in the font's widths although only R is shown.
  EXPECT_NE(Squash(file).find("/FirstChar 81 /LastChar 82"), std::string::npos);
}

// Each null pointer gives result 3324, and the location in the message tells the two entry points
// apart: 22 for pl_GetStrWidthU, 23 for pl_GetStrWidthU2. Empty text is no error.
TEST_F(TextWidths, Doors) {
  struct Case {
    const char* what;
    std::function<PL_ERROR(C_Pdf*, float*)> call;
    PL_ERROR result;
    int location;
  } cases[] = {
      {"null text", [](C_Pdf* p, float* w) { return pl_GetStrWidthU(p, nullptr, w); }, 3324, 22},
      {"null text, second form",
       [](C_Pdf* p, float* w) { return pl_GetStrWidthU2(p, nullptr, w); }, 3324, 23},
      {"null width", [](C_Pdf* p, float*) { return pl_GetStrWidthU(p, u"a", nullptr); }, 3324,
       22},
      {"empty text", [](C_Pdf* p, float* w) { return pl_GetStrWidthU(p, u"", w); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 42 is a value no case may overwrite: a refused call and empty text both leave the caller's
    // width as it was.
    float w = 42;
    PL_ERROR r = -1;
    std::string message;
    DrawPage([&](C_Pdf* p) {
      PL_FontTD td = FontTD(u"DejaVu Sans");
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      r = c.call(p, &w);
      if (r) p->errorMessage.toUTF8String(message);
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(w, 42);
    // Location 0 stands for a case without an error, which has no message to compare.
    if (c.location) {
      EXPECT_EQ(message, "Empty Pointer Error (" + std::to_string(c.location) + ")");
    }
  }
  // Without a page the width is not touched.
  C_Pdf* p = nullptr;
  // pl_Initial alone starts no page. The call still returns 0, so a caller cannot tell from the
  // result that nothing was measured.
  ASSERT_EQ(pl_Initial(&p, 5), 0);
  float w = 42;
  EXPECT_EQ(pl_GetStrWidthU(p, u"a", &w), 0);
  EXPECT_EQ(w, 42);
  pl_Finish(&p);
}

}  // namespace

}  // namespace text_widths_test
