// Text boxes: defaults, the shown text (apostrophe, display format, errors),
// overflow and automatic font size with the IPA faces, the overflow mark per
// writing mode, hit codes, and both save forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_text_object.h"
#include "foundation/cux_archive.h"
#include "textformat/text_formatter.h"

#include "gdi/gdi_kept.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"

#ifdef TEXTPANE_HAVE_PDF
#include "pdfwriter/page_bounds.h"
#include "fptest/regex.h"
#include "pageobjects/pw_pdf_canvas.h"
#include "pdfmaker/pl_api.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#endif

namespace text_object_test {

using namespace QXCommonNS;
using namespace QxEditbox;
using doctest::FakeApp;
using doctest::RecordingCanvas;

namespace {

// Set while statics are initialised, so every test in this program finds the font configuration in
// place. A path already in the environment is kept.
const bool kFonts = [] {
  setenv("QXFS10_FONT_CONFIGFILE", FORMPEN_SOURCE_DIR "/textpane/engine/tests/data/font-config.xml", 0);
  return true;
}();

// Turns UTF-16 text into UTF-8, so expectations can be compared with plain string literals.
std::string S(const icu::UnicodeString& u) {
  std::string o;
  return u.toUTF8String(o);
}

// Keeps the polygon and the formatter the object hands over.
class TextCanvas : public RecordingCanvas {
public:
  std::vector<POINT> polygon;
  // Stays null until a text is drawn, so tests check it before they look inside.
  std::unique_ptr<EbFormatter> drawn;
  void Polygon(const POINT* p, int n) override {
    polygon.assign(p, p + n);
    RecordingCanvas::Polygon(p, n);
  }
  void DrawText(EbFormatter& f, const RECT& r) override {
    // A copy is needed because the formatter arrives by reference and the tests inspect it after
    // Draw has returned.
    drawn = std::make_unique<EbFormatter>(f);
    RecordingCanvas::DrawText(f, r);
  }
};

// The base is built before this constructor body and destroyed after this destructor body, so both
// locale calls run while the fake application exists.
struct TextApp : FakeApp {
  TextApp() { CTextFormatter::TermLocaleInfo(); }
  ~TextApp() { CTextFormatter::TermLocaleInfo(); }
};

// The block extent of one line of text in the object's formatter.
int32_t OneLineAdvance(const CPWTextObject& t) {
  // Measures on a copy, which leaves the frame size of the object itself unchanged.
  EbFormatter f(t.GetFormatter());
  // The frame is far wider than the short test strings, so nothing wraps and the extent is that of
  // a single line.
  f.setSize(QXSizeT<int32_t>(100000, 100000));
  return f.getBlockProgressHeight();
}

// Saves the object inside a complete document with one root element, the shape ReadXml expects.
// The scoped prefix stays in force until the function returns, so it covers the whole save.
std::string WriteXml(CPWObject& t) {
  const ScopedXmlPrefix prefix(u"pw");
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
  s->startTag(QXName(), QXName("pw"), QXName("object"));
  EXPECT_TRUE(t.SaveToXml(s.get()));
  s->endTag(QXName(), QXName("object"));
  s->endDocument();
  return out.str();
}

// Parses the text, creates an empty object through the factory of T and loads the root element
// into it. The cast is unchecked, so T has to be the type its CreateObject really makes. A failed
// load marks the test as failed but still returns the object.
template <class T = CPWTextObject>
std::unique_ptr<T> ReadXml(const std::string& xml) {
  QXPtr<QXDocument> doc(new QXDocument());
  doc->loadXml(icu::UnicodeString::fromUTF8(xml));
  std::unique_ptr<T> out(static_cast<T*>(T::CreateObject()));
  EXPECT_TRUE(out->LoadFromXml(1, doc->getDocumentElement(), nullptr));
  return out;
}

// Save followed by load, so a setting survives only if both directions handle it.
std::unique_ptr<CPWTextObject> Reload(CPWTextObject& t) { return ReadXml(WriteXml(t)); }

std::unique_ptr<CPWTextObject> FromXml(const char* xml) { return ReadXml(xml); }

}  // namespace

TEST(TextObject, NewBoxDefaults) {
  TextApp app;
  CPWTextObject t(false, 3, RECT{0, 0, 3000, 1000});
  EXPECT_EQ(t.GetLineColor(), -1);
  EXPECT_EQ(t.GetFillColor(), -1);
  const EbFormatter& f = t.GetFormatter();
  EXPECT_EQ(S(f.getDefault().getFaceName()), "ＭＳ 明朝");
  // Font sizes are in twips: 220 is 11 points.
  EXPECT_EQ(f.getDefault().getFontSize(), 220);
  EXPECT_EQ(t.GetVerticalAlign(), 1);
  // The margin of 56 twips is just under one millimetre and applies to all four sides. The
  // overflow tests below add it twice to the line extent.
  EXPECT_EQ(f.getMargin(), QXRectT<int32_t>(56, 56, 56, 56));
  EXPECT_EQ(f.getSize(), QXSizeT<int32_t>(3000, 1000));
  EXPECT_EQ(S(t.GetDefaultName()), "T3");
  EXPECT_FALSE(t.IsAutoFontSize());
}

// Frames whose extent passes the coordinate range give the largest size, not a wrapped one.
TEST(TextObject, FrameAtTheCoordinateRangeSizesTheText) {
  TextApp app;
  // The width would be 2147745788 and the height 2147483657, both above the 32-bit maximum of
  // 2147483647, so each is held at that maximum.
  CPWTextObject t(false, 3, RECT{-2147483644, -10, 262144, 2147483647});
  EXPECT_EQ(t.GetFormatter().getSize(), QXSizeT<int32_t>(2147483647, 2147483647));
}

TEST(TextObject, ShownText) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 3000, 1000});
  // Own text with a size per character: 200, 210, ... 240.
  t.SetText(u"abcde", false);
  std::vector<EbAttr> own(t.GetFormatter().getAttribute());
  for (size_t i = 0; i < own.size(); ++i) own[i].setFontSize(int(200 + 10 * i));
  t.GetFormatter().replaceAttr(0, own);

  // The result has five characters like the own text, and each takes the attribute at its
  // position. The apostrophe is then dropped along with the first size, 200, which leaves 210 to
  // 240 for the digits.
  t.SetResultText(u"'0123");
  EbFormatter a = t.MakeShownText();
  EXPECT_EQ(S(a.getText()), "0123");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.getAttr(i).getFontSize(), 210 + 10 * i) << i;

  // A single apostrophe goes through the display format: shown as it is.
  t.SetResultText(u"'");
  EXPECT_EQ(S(t.MakeShownText().getText()), "'");

  // Without a result, the own text loses its apostrophe.
  CPWTextObject u(false, 2, RECT{0, 0, 3000, 1000});
  // The second box has no result, so MakeShownText falls back to its own text and strips the
  // apostrophe there.
  u.SetText(u"'abc", false);
  EXPECT_EQ(S(u.MakeShownText().getText()), "abc");

  // A failed evaluation is red whatever the format.
  t.SetDisplayFormat(u"#,##0");
  t.SetResultText(CPWTextObject::kErrorText);
  EbFormatter e = t.MakeShownText();
  // The number format set above does not alter the error text.
  EXPECT_EQ(S(e.getText()), "#ERROR!");
  for (int i = 0; i < e.getCharCount(); ++i) EXPECT_EQ(e.getAttr(i).m_textColor, QXColor(0xFF0000)) << i;

  // The format applied to the own text: every character in the default attribute.
  CPWTextObject n(false, 4, RECT{0, 0, 3000, 1000});
  n.SetText(u"1234567", false);
  n.SetDisplayFormat(u"#,##0");
  EbFormatter shown = n.MakeShownText();
  // Seven digits become nine characters, so own attributes no longer match by position and the
  // default is used instead.
  EXPECT_EQ(S(shown.getText()), "1,234,567");
  EXPECT_EQ(shown.getAttr(0), n.GetFormatter().getDefault());
}

TEST(TextObject, ExactFitOverflowsAndShrinks) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 6000, 1000});
  t.SetText(u"あいう", false);
  // The extent depends on the font in use, so the frame heights below are built from the measured
  // value rather than from a fixed number.
  const int32_t p = OneLineAdvance(t);
  ASSERT_GT(p, 0);
  EbFormatter f(t.GetFormatter());
  // Two margins and one line fill this height exactly. An exact fit already counts as overflowing;
  // one twip more is enough to clear it.
  f.setSize(QXSizeT<int32_t>(6000, 56 + p + 56));
  EXPECT_TRUE(CPWTextObject::IsTextOverflowing(f));
  f.setSize(QXSizeT<int32_t>(6000, 56 + p + 56 + 1));
  EXPECT_FALSE(CPWTextObject::IsTextOverflowing(f));

  // Fitting an exact fit shrinks by a multiple of 10, at least 10.
  f.setSize(QXSizeT<int32_t>(6000, 56 + p + 56));
  // The starting size of 220 overflows, so at least one step down to 210 is needed. The exact
  // result depends on the font, hence the bound and the check on steps of ten.
  CPWTextObject::FitFontSize(f);
  const int size = f.getAttr(0).getFontSize();
  EXPECT_LE(size, 210);
  EXPECT_EQ((220 - size) % 10, 0);
  EXPECT_FALSE(CPWTextObject::IsTextOverflowing(f));
  for (int i = 0; i < f.getCharCount(); ++i) EXPECT_EQ(f.getAttr(i).getFontSize(), size);
}

TEST(TextObject, FitNeverShrinksBelowTheSmallestSize) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 600, 200});
  t.SetText(u"あいうえおかきくけこさしすせそ", false);
  std::vector<EbAttr> attrs(t.GetFormatter().getAttribute());
  // One character is made much smaller than the rest, so the text has mixed sizes before the fit.
  attrs[3].setFontSize(110);
  t.GetFormatter().replaceAttr(0, attrs);
  EbFormatter f(t.GetFormatter());
  // Proves that the text really needs shrinking. Otherwise unchanged attributes could simply mean
  // that it fitted from the start.
  ASSERT_TRUE(CPWTextObject::IsTextOverflowing(f));
  CPWTextObject::FitFontSize(f);
  // Margins leave 488 by 88 twips for fifteen characters, and no permitted size fits. The fit then
  // leaves every attribute as it was, the mixed sizes included, instead of stopping at a reduced
  // size.
  EXPECT_EQ(f.getAttribute(), t.GetFormatter().getAttribute());
}

TEST(TextObject, FitGrowsInStepsOfTen) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 8000, 3000});
  t.SetText(u"あい", false);
  EbFormatter f(t.GetFormatter());
  // Growth is only tested if the text fits at the beginning; an overflowing text would take the
  // shrinking path.
  ASSERT_FALSE(CPWTextObject::IsTextOverflowing(f));
  CPWTextObject::FitFontSize(f);
  const int size = f.getAttr(0).getFontSize();
  EXPECT_GT(size, 220);
  EXPECT_EQ((size - 220) % 10, 0);
  EXPECT_FALSE(CPWTextObject::IsTextOverflowing(f));
  // Ten twips more would overflow.
  std::vector<EbAttr> bigger(f.getAttribute());
  // All characters are raised together, as the fit gives them one common size. The overflow that
  // follows shows that the fit stopped at the last step that still had room.
  for (EbAttr& a : bigger) a.setFontSize(size + 10);
  f.replaceAttr(0, bigger);
  EXPECT_TRUE(CPWTextObject::IsTextOverflowing(f));
}

TEST(TextObject, AutoFontSizeDrawReusesTheFit) {
  TextApp app;
  // The counts below are absolute, so drawings kept by earlier tests have to be dropped first. The
  // same call at the end leaves nothing for later tests.
  gdi::dropKeptDrawings();
  CPWTextObject t(false, 1, RECT{0, 0, 8000, 3000});
  t.SetText(u"あい", false);
  t.SetAutoFontSize(true);
  TextCanvas first;
  t.Draw(first);
  // Stops the test here if no text was drawn, because the next line dereferences the copy.
  ASSERT_TRUE(first.drawn);
  const int fitted = first.drawn->getAttr(0).getFontSize();
  EXPECT_GT(fitted, 220);
  // The fit is kept in the drawing store, not in the object.
  EXPECT_EQ(gdi::keptTotals().answers, 1u);
  // A second canvas gets the same size while the count stays at 1, so the kept answer was used and
  // no new one was added.
  TextCanvas again;
  t.Draw(again);
  ASSERT_TRUE(again.drawn);
  EXPECT_EQ(again.drawn->getAttr(0).getFontSize(), fitted);
  EXPECT_EQ(gdi::keptTotals().answers, 1u);
  // A changed text is fitted anew.
  t.SetText(u"あいうえおかきくけこ", false);
  TextCanvas second;
  t.Draw(second);
  ASSERT_TRUE(second.drawn);
  // Ten characters in the frame that held two need a smaller size, so a stale answer would show up
  // here as well as in the count.
  EXPECT_LT(second.drawn->getAttr(0).getFontSize(), fitted);
  EXPECT_EQ(gdi::keptTotals().answers, 2u);
  gdi::dropKeptDrawings();
}

TEST(TextObject, OverflowMarkCornerPerWritingMode) {
  TextApp app;
  app.settings->m_optionFlags = 0x100;
  // The points are compared by index, so their order matters: first the corner, then the end of
  // the vertical leg, then the end of the horizontal leg.
  struct Case {
    bool vertical, reversal;
    std::vector<std::pair<LONG, LONG>> points;
  };
  // A 6000 x 3000 frame: legs of 300 twips.
  const Case cases[] = {
      {false, false, {{6000, 3000}, {6000, 2700}, {5700, 3000}}},
      {true, false, {{0, 3000}, {0, 2700}, {300, 3000}}},
      {false, true, {{0, 0}, {0, 300}, {300, 0}}},
      {true, true, {{6000, 0}, {6000, 300}, {5700, 0}}},
  };
  // The mark sits where the text runs out: bottom right for horizontal text, bottom left for
  // vertical text, and the diagonally opposite corner when the text is reversed.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertical << c.reversal);
    CPWTextObject t(false, 1, RECT{0, 0, 6000, 3000});
    t.SetVerticalText(c.vertical);
    t.SetReversalText(c.reversal);
    // Four hundred full-width characters are far more than the frame can hold, so the text
    // overflows in all four modes.
    t.SetText(icu::UnicodeString(400, U'あ', 400), false);
    TextCanvas canvas;
    t.Draw(canvas);
    EXPECT_TRUE(t.IsOverflow());
    ASSERT_EQ(canvas.polygon.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(canvas.polygon[i].x, c.points[i].first) << i;
      EXPECT_EQ(canvas.polygon[i].y, c.points[i].second) << i;
    }
  }
  // A small frame: legs of 14 pixels (15 twips each at 96 dpi).
  CPWTextObject small(false, 1, RECT{0, 0, 600, 300});
  small.SetText(u"あいうえおかきくけこ", false);
  TextCanvas canvas;
  small.Draw(canvas);
  ASSERT_EQ(canvas.polygon.size(), 3u);
  // The legs come to 14 x 15 = 210 twips, which puts the points at y = 90 and x = 390.
  EXPECT_EQ(canvas.polygon[1].y, 300 - 210);
  EXPECT_EQ(canvas.polygon[2].x, 600 - 210);
}

TEST(TextObject, WritingModeSwitches) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 1000, 1000});
  t.SetReversalText(true);
  // The two switches combine into one writing mode index: 5 for reversed, 2 for vertical and 7 for
  // both. Clearing one has to keep the other, as the step from 7 to 2 shows.
  EXPECT_EQ(t.GetFormatter().getWritingMode().getIndex(), 5);
  t.SetVerticalText(true);
  EXPECT_EQ(t.GetFormatter().getWritingMode().getIndex(), 7);
  t.SetReversalText(false);
  EXPECT_EQ(t.GetFormatter().getWritingMode().getIndex(), 2);
  EXPECT_TRUE(t.IsVerticalText());
}

TEST(TextObject, HitCodes) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{1500, 1500, 4500, 3000});  // 100..300 x 100..200 px
  // Hit points are in pixels while the frame is in twips, at 15 twips to a pixel.
  EXPECT_EQ(t.HitTest(POINT{200, 150}), 9);
  EXPECT_EQ(t.HitTest(POINT{96, 150}), 8);  // the ring along the widened outline
  EXPECT_EQ(t.HitTest(POINT{50, 50}), -1);
  t.SetLock(true);
  // The point that gave 9 gives 15 once the object is locked.
  EXPECT_EQ(t.HitTest(POINT{200, 150}), 15);
}

TEST(TextObject, ReaderDefaults) {
  TextApp app;
  auto t = FromXml(
      "<object type='text-box' x1='0' y1='0' x2='2000' y2='1000' vertical-text='yes' horizontal-pitch='0'/>");
  // Attributes absent from the element do not take the values of a new box: the margins become 0
  // instead of 56, and the vertical alignment 0 instead of 1.
  EXPECT_EQ(t->GetFormatter().getMargin().left, 0);
  EXPECT_EQ(t->GetFormatter().getMargin().right, 0);
  EXPECT_TRUE(t->IsVerticalText());
  // A stored pitch of 0 is raised to 1, the smallest value the reader gives here.
  EXPECT_EQ(t->GetHorizontalPitch(), 1);
  EXPECT_EQ(t->GetVerticalAlign(), 0);
  EXPECT_EQ(t->GetFormatter().getSize(), QXSizeT<int32_t>(2000, 1000));
}

TEST(TextObject, XmlRoundTrip) {
  TextApp app;
  CPWTextObject t(false, 7, RECT{100, 200, 3100, 1200});
  // Most settings below differ from those of a new box, so one lost in saving or loading shows up
  // as a mismatch.
  t.SetText(u"日本語 text", false);
  t.SetTextColorRed();
  t.SetFormula(u"T1+1");
  t.SetDisplayFormat(u"#,##0");
  t.SetResultText(u"42");
  t.SetVerticalText(true);
  t.SetReversalText(true);
  t.SetHorizontalAlign(2);
  // About 142 twips. The check compares with the margin of the saved object, so the value must
  // come back unchanged after the trip through text.
  t.SetHorizontalMargin(QXValue(2.5, QXUnitMm));
  t.SetAutoFontSize(true);
  auto r = Reload(t);
  // The own text is saved apart from the result, so a result of 42 must not replace it.
  EXPECT_EQ(S(r->GetFormatter().getText()), "日本語 text");
  // Equal counts are required before the loop reads both attribute lists with the same index.
  ASSERT_EQ(r->GetFormatter().getCharCount(), t.GetFormatter().getCharCount());
  // The face keeps the name it was saved with.
  for (int i = 0; i < t.GetFormatter().getCharCount(); ++i) {
    const EbAttr &a = r->GetFormatter().getAttr(i), &b = t.GetFormatter().getAttr(i);
    EXPECT_EQ(a.getFontSize(), b.getFontSize()) << i;
    EXPECT_EQ(a.m_textColor, QXColor(0xFF0000)) << i;
    EXPECT_EQ(S(a.getFaceName()), "ＭＳ 明朝") << i;
  }
  EXPECT_EQ(S(r->GetFormula()), "T1+1");
  EXPECT_EQ(S(r->GetDisplayFormat()), "#,##0");
  EXPECT_EQ(S(r->GetSolution()), "42");
  EXPECT_EQ(r->GetFormatter().getWritingMode().getIndex(), 7);
  EXPECT_EQ(r->GetHorizontalAlign(), 2);
  EXPECT_EQ(r->GetFormatter().getMargin(), t.GetFormatter().getMargin());
  EXPECT_TRUE(r->IsAutoFontSize());
}

TEST(TextObject, LegacyFormDropsAutoFontSize) {
  TextApp app;
  CPWTextObject t(false, 7, RECT{100, 200, 3100, 1200});
  // Long enough that the rich text outgrows one read window of a stream.
  icu::UnicodeString text;
  // Cycles through forty neighbouring kana, so a block that was skipped or read twice would
  // usually break the comparison of the texts.
  for (int i = 0; i < 3000; ++i) text.append(char16_t(u'あ' + i % 40));
  t.SetText(text, false);
  t.SetVerticalText(true);
  t.SetReversalText(true);
  t.SetVerticalAlign(2);
  t.SetAutoFontSize(true);
  t.SetResultText(u"r");
  std::ostringstream out;
  {
    // The archive is closed and destroyed before the stream is read, so the bytes include anything
    // it still held back.
    CUXArchive ar(out);
    t.Serialize(ar);
    ar.Close();
  }
  const std::string bytes = out.str();
  // The same bytes are read once through a stream and once from memory, and both ways must give
  // the same object.
  for (int viaStream = 0; viaStream < 2; ++viaStream) {
    SCOPED_TRACE(viaStream);
    CPWTextObject r(true, 0, RECT{0, 0, 0, 0});
    // Switched on beforehand, so the false found after loading comes from Serialize and not from
    // the starting state.
    r.SetAutoFontSize(true);
    // Declared before the archive that reads from it, so it is destroyed after it.
    std::istringstream in(bytes);
    std::unique_ptr<CUXArchive> ar = viaStream ? std::make_unique<CUXArchive>(in)
                                               : std::make_unique<CUXArchive>(bytes.data(), bytes.size());
    r.Serialize(*ar);
    EXPECT_FALSE(r.IsAutoFontSize());
    EXPECT_EQ(r.GetFormatter().getText(), text);
    EXPECT_EQ(r.GetFormatter().getWritingMode().getIndex(), 7);
    EXPECT_EQ(r.GetVerticalAlign(), 2);
    EXPECT_EQ(S(r.GetSolution()), "r");
    // The object started with an empty frame, so this size comes from the record: 3100 - 100 and
    // 1200 - 200.
    EXPECT_EQ(r.GetFormatter().getSize(), QXSizeT<int32_t>(3000, 1000));
    EXPECT_EQ(r.GetFormatter().getMargin(), t.GetFormatter().getMargin());
  }
  // Damaged: the record ends inside the rich text.
  CPWTextObject r(true, 0, RECT{0, 0, 0, 0});
  // Only the length passed in is shortened; the bytes themselves are intact. Reading past that end
  // has to throw instead of leaving a half-read object that looks valid.
  CUXArchive cut(bytes.data(), bytes.size() - 40);
  EXPECT_THROW(r.Serialize(cut), CUXArchiveException);
}

TEST(TextObject, FormulaResultThroughTheRecalculation) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 1000, 1000});
  t.SetFormula(u"1+2");
  EXPECT_TRUE(t.Recalculate(nullptr));
  EXPECT_EQ(S(t.GetSolution()), "3");
  t.SetFormula(u"1+");
  // A formula that cannot be evaluated still returns true, so callers learn of the failure from
  // the solution text and not from the return value.
  EXPECT_TRUE(t.Recalculate(nullptr));
  EXPECT_EQ(S(t.GetSolution()), "#ERROR!");
}

#ifdef TEXTPANE_HAVE_PDF

// Text boxes drawn into a real PDF page: pdftotext finds every word inside
// the box's frame, horizontal and vertical.
TEST(TextObject, PdfWordsInsideTheFrame) {
  if (!doctest::HaveTool("pdftotext") || !doctest::HaveTool("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf missing";
  TextApp app;
  doctest::TempDir dir;
  CPWTextObject across(false, 1, RECT{2000, 3000, 8000, 4500});
  across.SetText(u"Formpen text boxes 日本語の文章", false);
  across.SetHorizontalAlign(1);
  CPWTextObject down(false, 2, RECT{2000, 6000, 3200, 12000});
  down.SetText(u"縦書きの文章です", false);
  down.SetVerticalText(true);
  CPWTextObject fitted(false, 3, RECT{2000, 13000, 5000, 13600});
  fitted.SetText(u"automatic size fits this text", false);
  fitted.SetAutoFontSize(true);
  const std::vector<CPWTextObject*> boxes{&across, &down, &fitted};

  CPWAllPageBounds bounds;
  CPWPdfSettings settings;
  // The page is 11900 by 16840 twips, so all three frames lie fully on it.
  bounds.AddPageBounds(0, PWFloatRect{0, 0, 595, 842}, PWFloatRect{0, 0, 595, 842}, {}, {}, {});
  const std::string pdf = dir.file("boxes.pdf");
  {
    // The block ends the life of the creator before the tools read the file. Inside it, the canvas
    // goes before the state is popped.
    CPWPdfCreator creator(&bounds, &settings);
    ASSERT_TRUE(creator.Initialize() && creator.SetupDocument() && creator.OpenPdf(icu::UnicodeString::fromUTF8(pdf)));
    ASSERT_TRUE(creator.AddPage(1));
    pl_PushState(creator.m_pPdf);
    creator.SetPageTransform(1, 0);
    {
      CPWPdfCanvas canvas(creator);
      for (CPWTextObject* b : boxes) b->Draw(canvas);
    }
    pl_PopState(creator.m_pPdf);
    EXPECT_FALSE(creator.HasError());
    ASSERT_TRUE(creator.ClosePdf());
    ASSERT_TRUE(creator.Finish());
  }
  EXPECT_EQ(doctest::RunTool("qpdf --check '" + pdf + "'").exitCode, 0);
  const std::string html = doctest::RunTool("pdftotext -bbox-layout '" + pdf + "' -").output;
  // Groups 1 to 4 hold the corners of a word in points and group 5 its text.
  const fptest::Regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  int found = 0;
  std::string all;
  for (const fptest::Match& m : word.all(html)) {
    ++found;
    all += m[5].str() + " ";
    // Twenty twips make a point, so a word at xMin 100 lies at 2000, the left edge of the first
    // frame.
    const double x0 = std::stod(m[1].str()) * 20, y0 = std::stod(m[2].str()) * 20, x1 = std::stod(m[3].str()) * 20,
                 y1 = std::stod(m[4].str()) * 20;
    // In one of the frames (twips, a point of slack for rounding).
    bool inside = false;
    for (CPWTextObject* b : boxes) {
      RECT r;
      b->GetRect(r, 0);
      // One frame has to hold the entire word. A word that starts in one box and ends in another
      // does not pass.
      inside = inside || (x0 >= r.left - 20 && x1 <= r.right + 20 && y0 >= r.top - 20 && y1 <= r.bottom + 20);
    }
    EXPECT_TRUE(inside) << m[5].str() << " at " << x0 << "," << y0 << "-" << x1 << "," << y1;
  }
  // With no words extracted, the loop above would check nothing and pass, so a minimum is needed.
  EXPECT_GE(found, 6) << html;
  for (const char* w : {"Formpen", "boxes", "automatic", "text"}) EXPECT_NE(all.find(w), std::string::npos) << w << ": " << all;
}
#endif

namespace {
// Stands in for the edit window and records the last size, the last position and the number of
// saves, which the test reads back. Hiding it also makes it report itself as invisible, as a real
// window would.
struct FakeEditor : InPlaceTextEditor {
  bool visible = true;
  SIZE size{0, 0};
  RECT moved{0, 0, 0, 0};
  int saved = 0;
  bool IsVisible() const override { return visible; }
  void SetFormatSize(SIZE s) override { size = s; }
  void MoveWindow(const RECT& r) override { moved = r; }
  void SaveEditBoxWnd(bool hide) override {
    ++saved;
    if (hide) visible = false;
  }
};
}  // namespace

TEST(TextObject, InPlaceEditingFrameAndSelection) {
  TextApp app;
  FakeEditor editor;
  app.view.editBox = &editor;
  app.context.hasMainWindow = true;
  CPWTextObject t(false, 5, RECT{0, 0, 1500, 1500});
  t.SetText(u"abc", false);
  // From here on the document treats this box as the one being edited, which is what links its
  // frame to the editor.
  app.doc->SetEditingObject(&t);
  // The edit box follows the frame; the screen leaves the text to it.
  t.SetRect(RECT{3000, 1500, 1500, 3000}, false);
  // The frame was given with left and right swapped. The size still comes out as 1500, and the
  // left edge in pixels is 1500 / 15 = 100, so the sides were put in order first.
  EXPECT_EQ(editor.size.cx, 1500);
  EXPECT_EQ(editor.moved.left, 100);
  EXPECT_EQ(editor.moved.bottom, 200);
  RecordingCanvas screen;
  t.Draw(screen);
  // Calls are recorded as text with their arguments, so a match at position 0 finds any DrawText
  // whatever its rectangle.
  EXPECT_EQ(std::count_if(screen.calls.begin(), screen.calls.end(),
                          [](const std::string& c) { return c.rfind("DrawText", 0) == 0; }),
            0);
  // Differs from the screen canvas only in what IsPdf answers, so the changed drawing below can be
  // traced to that alone.
  struct PdfCanvas : RecordingCanvas {
    bool IsPdf() const override { return true; }
  } pdf;
  t.Draw(pdf);
  // PDF output still contains the text during editing, since no edit window covers it there.
  EXPECT_EQ(std::count(pdf.calls.begin(), pdf.calls.end(), "DrawText(1500,1500,3000,3000)"), 1);
  // Deselecting stores the edit box back and ends the editing.
  t.SetSelect(false, false);
  EXPECT_EQ(editor.saved, 1);
  EXPECT_EQ(app.doc->m_pEditingObject, nullptr);
  // A locked frame stays.
  t.SetLock(true);
  t.SetRect(RECT{0, 0, 10, 10}, true);
  RECT r;
  t.GetRect(r, 0);
  // The left edge is still the one from the earlier move, so the call on the locked box changed
  // nothing.
  EXPECT_EQ(r.left, 1500);
  // The editor is declared after the application and is destroyed before it, so the pointer is
  // cleared while it is still valid.
  app.view.editBox = nullptr;
}

TEST(TextObject, SearchCopyAndStyle) {
  TextApp app;
  CPWTextObject t(false, 1, RECT{0, 0, 2000, 1000});
  t.SetText(u"Hello World", false);
  struct Case {
    const char16_t* what;
    bool matchCase, found;
  };
  // The same word is searched with and without regard to case, so only the flag can explain the
  // different answers.
  for (const Case& c : {Case{u"world", false, true}, Case{u"world", true, false}, Case{u"World", true, true}}) {
    EXPECT_EQ(t.ContainsText(c.what, c.matchCase), c.found) << S(c.what) << c.matchCase;
  }
  t.SetResultText(u"42");
  // Once there is a result, the search looks at that and no longer at the own text hidden behind
  // it.
  EXPECT_FALSE(t.ContainsText(u"Hello", false));
  EXPECT_TRUE(t.ContainsText(u"4", true));

  t.SetFormula(u"1+41");
  t.SetAutoFontSize(true);
  CPWTextObject copy(false, 9, RECT{0, 0, 0, 0});
  copy.Copy(t);
  // Copy takes over the content and the layout but not the identity: the target keeps its id 9.
  EXPECT_EQ(copy.GetId(), 9);
  EXPECT_EQ(S(copy.GetFormatter().getText()), "Hello World");
  EXPECT_EQ(S(copy.GetFormula()), "1+41");
  EXPECT_TRUE(copy.HasSameLayout(t));
  CPWTextObject styled(false, 10, RECT{0, 0, 2000, 1000});
  styled.SetText(u"mine", false);
  // Unlike Copy, this empties the target: its own text goes, and neither formula nor result is
  // brought over, though the source has both. Only settings such as the automatic font size are
  // taken.
  styled.CopyStyle(t);
  EXPECT_EQ(styled.GetFormatter().getCharCount(), 0);
  EXPECT_TRUE(styled.GetFormula().isEmpty());
  EXPECT_TRUE(styled.GetSolution().isEmpty());
  EXPECT_TRUE(styled.IsAutoFontSize());
}

// Settings out of range, as a damaged file may hold them, still lay out and draw.
TEST(TextObject, DamagedSettingsStillDraw) {
  TextApp app;
  app.settings->m_optionFlags = 0x100;
  // These cover alignments outside their range, pitches that are negative or huge, a margin of
  // about 5.7 billion twips that exceeds 32 bits, a length that cannot be parsed and a frame whose
  // right edge lies left of its left edge.
  const char* const cases[] = {
      "x2='3000' y2='1000' horizontal-align='99' vertical-align='-5' horizontal-pitch='-3' vertical-pitch='100000'",
      "x2='3000' y2='1000' horizontal-margin='100000000mm' vertical-margin='-5in' auto-font-size='true'",
      ("x2='3000' y2='1000' horizontal-margin='nonsense' vertical-text='true' reversal-text='true' "
       "horizontal-pitch='2147483647'"),
      "x2='-20000' y2='2147483647' auto-font-size='true' vertical-pitch='7'",
  };
  for (const char* attrs : cases) {
    SCOPED_TRACE(attrs);
    const std::string xml = std::string("<object type='text-box' x1='0' y1='0' ") + attrs +
                            "><text>文字の並び text</text></object>";
    auto t = FromXml(xml.c_str());
    t->SetText(u"文字の並び and some text", false);
    TextCanvas canvas;
    t->Draw(canvas);
    // Only the arrival of the text at the canvas is checked, not its position, as no particular
    // layout is expected from such settings.
    EXPECT_TRUE(canvas.drawn);
  }
}

// The tracker: a hatched band of 7 pixels around the frame, the frame itself
// left alone, the handles on the band's middle.
TEST(TextObject, TrackerBandAndHandles) {
  TextApp app;
  doctest::WhiteScreen screen(300, 300, 15);
  // Its sides lie on whole pixels, 1500 / 15 = 100 and 3000 / 15 = 200, so the band can be sampled
  // without rounding.
  CPWTextObject t(true, 1, RECT{1500, 1500, 3000, 3000});  // pixels 100..200
  t.DrawTracker(screen.dc);
  // Drawing has to be finished before the pixels are read.
  screen.finish();
  auto at = [&](int x, int y) { return screen.pixel(x, y); };
  int dark = 0, light = 0;
  // Samples 156 pixels of the band above the frame, between the corner and the middle handle. A
  // solid or an empty band would fail one of the two counts.
  for (int y = 94; y < 100; ++y)
    for (int x = 110; x < 136; ++x) (at(x, y) == 0 ? dark : light) += 1;
  EXPECT_GT(dark, 10);
  EXPECT_GT(light, 10);
  // The centre and a point just inside the left edge must stay white, as must two points well
  // outside the band.
  for (auto [x, y] : {std::pair{150, 150}, std::pair{101, 120}, std::pair{50, 50}, std::pair{250, 150}})
    EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
  // A handle's outline (0xA00000 as 0x00BBGGRR: blue 0xA0) at the top middle.
  bool handle = false;
  // Searches a small area around the middle of the top edge, x = 150, so the test does not depend
  // on the exact size of the handle.
  for (int y = 92; y < 101; ++y)
    for (int x = 145; x < 156; ++x) handle = handle || at(x, y) == 0x0000A0;
  EXPECT_TRUE(handle);
}

}  // namespace text_object_test
