// Text boxes drawn again from the layouts the drawing store keeps: every pixel
// as a drawing made with an empty store, for each kind of box, at two zooms,
// and never an old layout after an edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_text_object.h"
#include "textformat/text_formatter.h"
#include "textpane/eb_formatter.h"

namespace kept_layout_test {

using namespace QxEditbox;
using doctest::FakeApp;
using doctest::WhiteScreen;

namespace {

const bool kFonts = [] {
  setenv("QXFS10_FONT_CONFIGFILE", FORMPEN_SOURCE_DIR "/textpane/engine/tests/data/font-config.xml", 0);
  return true;
}();

struct TextApp : FakeApp {
  TextApp() { CTextFormatter::TermLocaleInfo(); }
  ~TextApp() {
    gdi::dropKeptDrawings();
    CTextFormatter::TermLocaleInfo();
  }
};

// The screen canvas, counting the texts it drew from kept layouts.
class CountingCanvas : public CPWGdiCanvas {
public:
  using CPWGdiCanvas::CPWGdiCanvas;
  int replays = 0;
  bool ReplayText(const EbDrawPlan& plan, const RECT& rect) override {
    const bool done = CPWGdiCanvas::ReplayText(plan, rect);
    replays += done;
    return done;
  }
};

struct Picture {
  std::vector<uint32_t> pixels;
  int replays = 0;
  int ink = 0;  // pixels that are not white
};

// The box drawn on white at twipsPerPixel (15: 100 %), from an empty store when fresh.
Picture Draw(CPWTextObject& t, int twipsPerPixel, bool fresh) {
  if (fresh) gdi::dropKeptDrawings();
  constexpr int W = 360, H = 300;
  WhiteScreen screen(W, H, twipsPerPixel);
  Picture p;
  {
    CountingCanvas canvas(screen.dc, nullptr);
    t.Draw(canvas);
    p.replays = canvas.replays;
  }
  screen.finish();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      p.pixels.push_back(screen.pixel(x, y));
      p.ink += p.pixels.back() != 0xFFFFFF;
    }
  return p;
}

// Two lines in two sizes, the second part red.
void MixedText(CPWTextObject& t) {
  t.SetText(u"請求書 No.12\n合計 ¥3,600 です", false);
  EbFormatter& f = t.GetFormatter();
  f.setSelectRange(0, 3);
  EbAttr big;
  big.setFontSize(360);
  f.setAttr(big, ATTR_SIZE);
  f.setSelectRange(8, f.getLength());
  EbAttr red;
  red.m_textColor = QXCommonNS::QXColor(0xFF0000u);
  f.setAttr(red, ATTR_COLOR);
  f.clearSelect();
}

}  // namespace

TEST(KeptLayout, ADrawnAgainBoxEqualsAFreshDrawingOfEachKind) {
  TextApp app;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CPWTextObject>()> make;
  };
  const RECT frame{300, 300, 4500, 3900};
  const std::vector<Case> cases = {
      {"plain", [&] {
         auto t = std::make_unique<CPWTextObject>(false, 1, frame);
         MixedText(*t);
         return t;
       }},
      {"automatic font size", [&] {
         auto t = std::make_unique<CPWTextObject>(false, 2, frame);
         t->SetText(u"あいうえおかきくけこさしすせそ", false);
         t->SetAutoFontSize(true);
         return t;
       }},
      {"vertical", [&] {
         auto t = std::make_unique<CPWTextObject>(false, 3, frame);
         MixedText(*t);
         t->SetVerticalText(true);
         return t;
       }},
      {"display format", [&] {
         auto t = std::make_unique<CPWTextObject>(false, 4, frame);
         t->SetText(u"1234567.5", false);
         t->SetDisplayFormat(u"#,##0");
         return t;
       }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CPWTextObject> t = c.make();
    for (const int zoom : {15, 10}) {
      const Picture fresh = Draw(*t, zoom, true);
      ASSERT_GT(fresh.ink, 50) << c.name;
      const Picture again = Draw(*t, zoom, false);
      EXPECT_EQ(again.replays, 1) << c.name << " at " << zoom;
      EXPECT_TRUE(again.pixels == fresh.pixels) << c.name << " at " << zoom;
    }
    // Kept at one zoom, drawn at another.
    Draw(*t, 15, true);
    const Picture zoomed = Draw(*t, 10, false);
    EXPECT_EQ(zoomed.replays, 1) << c.name;
    EXPECT_TRUE(zoomed.pixels == Draw(*t, 10, true).pixels) << c.name;
  }
}

// Layout stops at the first line past the frame (and a pixel). Drawn where
// a pixel reaches further, a line the kept layout never reached is needed:
// the formatter draws the box.
TEST(KeptLayout, ALineBeyondTheKeptOnesIsLaidOutAfresh) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 4500, 4500});
  t.SetText(u"一行目", false);
  t.SetVerticalAlign(ALIGN_START);
  EbFormatter one(t.GetFormatter());
  const int32_t line = one.getBlockProgressHeight(), before = one.getBefore(), after = one.getAfter();
  ASSERT_GT(line, 100);
  // The third line's top 30 twips past the text area, whose end lies on a whole pixel at 15 and 60 twips a pixel.
  const LONG h = before + after + 2 * line - 30;
  const LONG top = 600 + (60 - (600 + h - after) % 60) % 60;
  t.SetRect(RECT{600, top, 5100, top + h}, false);
  t.SetText(u"一行目\n二行目\n三行目\n四行目", false);
  Draw(t, 15, true);
  const Picture wider = Draw(t, 60, false);
  EXPECT_EQ(wider.replays, 0);
  EXPECT_TRUE(wider.pixels == Draw(t, 60, true).pixels);
  // Kept where it reached the fourth line, it serves both.
  const Picture narrower = Draw(t, 15, false);
  EXPECT_EQ(narrower.replays, 1);
  EXPECT_TRUE(narrower.pixels == Draw(t, 15, true).pixels);
}

// A field box showing each record's value: a new layout for a new value, the
// kept one again when a record comes back.
TEST(KeptLayout, AFieldBoxAcrossRecordsShowsEachRecordsText) {
  TextApp app;
  CPWFieldBoxObject box(5, RECT{300, 300, 4500, 1500}, false, 1);
  gdi::dropKeptDrawings();
  std::vector<Picture> records;
  for (const char16_t* value : {u"山田太郎", u"佐藤花子"}) {
    box.SetResultText(value);
    records.push_back(Draw(box, 15, false));
    EXPECT_EQ(records.back().replays, 0);
    EXPECT_TRUE(records.back().pixels == Draw(box, 15, true).pixels) << "fresh";
  }
  EXPECT_FALSE(records[0].pixels == records[1].pixels);
  box.SetResultText(u"山田太郎");
  Draw(box, 15, true);
  box.SetResultText(u"佐藤花子");
  Draw(box, 15, false);
  box.SetResultText(u"山田太郎");
  const Picture back = Draw(box, 15, false);
  EXPECT_EQ(back.replays, 1);
  EXPECT_TRUE(back.pixels == records[0].pixels);
}

// Each change to what a box shows draws the changed box, as a fresh drawing
// does; the change undone draws the first picture again from its kept layout.
TEST(KeptLayout, AnEditedBoxNeverShowsItsOldLayout) {
  TextApp app;
  // The box and its undo record's copy, both copies of one box.
  CPWTextObject source(false, 1, RECT{300, 300, 4500, 3900});
  MixedText(source);
  CPWTextObject t(false, 1, RECT{0, 0, 0, 0}), original(false, 1, RECT{0, 0, 0, 0});
  t.Copy(source);
  original.Copy(source);
  gdi::dropKeptDrawings();
  const Picture first = Draw(t, 15, false);
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  const std::vector<Edit> edits = {
      {"text", [&] { t.SetText(u"請求書 No.13\n合計 ¥3,600 です", false); }},
      {"font", [&] {
         EbFormatter& f = t.GetFormatter();
         f.selectAll();
         EbAttr a;
         a.setFaceName(u"ＭＳ ゴシック");
         f.setAttr(a, ATTR_FACE);
         f.clearSelect();
       }},
      {"size", [&] {
         EbFormatter& f = t.GetFormatter();
         f.setSelectRange(4, 6);
         EbAttr a;
         a.setFontSize(300);
         f.setAttr(a, ATTR_SIZE);
         f.clearSelect();
       }},
      {"frame", [&] { t.SetRect(RECT{300, 300, 3000, 3900}, false); }},
      {"alignment", [&] { t.SetHorizontalAlign(ALIGN_END); }},
      {"format", [&] {
         t.SetText(u"1234.5", false);
         t.SetDisplayFormat(u"0.00");
       }},
      {"formula result", [&] { t.SetResultText(u"99"); }},
  };
  Picture before = first;
  for (const Edit& e : edits) {
    e.apply();
    const Picture kept = Draw(t, 15, false);
    EXPECT_EQ(kept.replays, 0) << e.name;
    EXPECT_FALSE(kept.pixels == before.pixels) << e.name;
    // The changed box is kept in its turn and drawn again as it now is.
    const Picture again = Draw(t, 15, false);
    EXPECT_EQ(again.replays, 1) << e.name;
    EXPECT_TRUE(again.pixels == kept.pixels) << e.name;
    before = kept;
  }
  // Undone: the object's content as it was, its layout kept since the first drawing.
  t.Copy(original);
  const Picture undone = Draw(t, 15, false);
  EXPECT_EQ(undone.replays, 1);
  EXPECT_TRUE(undone.pixels == first.pixels);
  EXPECT_TRUE(Draw(t, 15, true).pixels == first.pixels);
}

}  // namespace kept_layout_test
