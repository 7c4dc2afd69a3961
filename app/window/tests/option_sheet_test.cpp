// The options sheet's OK as the window shows it: what the page draws from
// the options (guide frames, their colours, the overflow mark) is on the
// screen after the OK alone, read back from the top-level window's pixels.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <functional>
#include <string>

#include "../../view/tests/view_edit_fixture.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_text_object.h"
#include "shell/option_settings.h"
#include "window/option_sheet.h"
#include "window/toolkit_controls.h"
#include "window_test_util.h"

namespace option_sheet_test {

namespace {

// Colours no page of the example draws (0x00BBGGRR).
constexpr int32_t kTextA = 0x03C801, kTextB = 0xC903FA, kFieldA = 0xFAB403, kFieldB = 0x07F0A0;

// The view's pixels of that colour as the window shows them now.
int Shown(QWidget& window, CPenwickView& view, int32_t colorref) {
  QWidget* vp = view.viewport();
  const QPoint at = vp->mapTo(&window, QPoint(0, 0));
  const QImage shown = window.screen()->grabWindow(window.winId(), at.x(), at.y(), vp->width(), vp->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QRgb want = qRgb(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
  int n = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) n += (shown.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
  return n;
}

void Check(COptionSheet& sheet, const char* id, bool on) { sheet.findChild<QCheckBox*>(id)->setChecked(on); }

struct Case {
  const char* name;
  int32_t flags;  // the options before the sheet opens
  std::function<void(COptionSheet&)> change;
  int32_t gone;  // a colour shown before and not after (0: none)
  int32_t come;  // a colour shown after and not before (0: none)
};

const Case kCases[] = {
    {"text guides off", pwshell::kOptionTextGuide, [](COptionSheet& s) { Check(s, "1177", false); }, kTextA, 0},
    {"text guides on", 0, [](COptionSheet& s) { Check(s, "1177", true); }, 0, kTextA},
    {"text guide colour", pwshell::kOptionTextGuide,
     [](COptionSheet& s) { s.findChild<CPWColorPicker*>("1178")->SetColor(kTextB); }, kTextA, kTextB},
    {"field guides off", pwshell::kOptionFieldGuide, [](COptionSheet& s) { Check(s, "1179", false); }, kFieldA, 0},
    {"field guides on", 0, [](COptionSheet& s) { Check(s, "1179", true); }, 0, kFieldA},
    {"field guide colour", pwshell::kOptionFieldGuide,
     [](COptionSheet& s) { s.findChild<CPWColorPicker*>("1180")->SetColor(kFieldB); }, kFieldA, kFieldB},
    // The mark is filled in the text guides' colour, shown without them.
    {"overflow mark on", 0, [](COptionSheet& s) { Check(s, "1221", true); }, 0, kTextA},
    {"overflow mark off", pwshell::kOptionOverflowMark, [](COptionSheet& s) { Check(s, "1221", false); }, kTextA, 0},
};

}  // namespace

TEST(OptionSheet, OkRepaintsWhatTheOptionsShow) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CPWSettings settings;
    CPWSettings* previous = GetAppContext().settings;
    GetAppContext().settings = &settings;
    // As in the program: the views hear of the documents' changes.
    const bool mainWindow = GetAppContext().hasMainWindow;
    GetAppContext().hasMainWindow = true;
    settings.m_optionFlags = c.flags;
    settings.m_textBoxColor = kTextA;
    settings.m_fieldBoxColor = kFieldA;
    {
      viewtest::EditFixture f;
      ASSERT_TRUE(f.doc);
      f.doc->DeselectAllExcept(-1);
      // A box of ours, one of fixed size whose text does not fit, and a field box.
      f.Put(PWOBJ_TEXT, 100, 100, 300, 160);
      auto* over = static_cast<CPWTextObject*>(f.Put(PWOBJ_TEXT, 400, 100, 440, 115));
      over->SetText(u"あいうえおかきくけこさしすせそたちつてと", false);
      f.Put(PWOBJ_FIELDBOX, 100, 200, 300, 240);
      f.doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
      wintest::PaintsDone(*f.view);
      if (c.gone) {
        ASSERT_GT(Shown(*f.frame, *f.view, c.gone), 0);
      }
      if (c.come) {
        ASSERT_EQ(Shown(*f.frame, *f.view, c.come), 0);
      }
      f.frame->m_runOptionSheet = [&](COptionSheet& sheet) {
        c.change(sheet);
        sheet.accept();
        return true;
      };
      f.frame->OnCommand(32863);
      wintest::PaintsDone(*f.view);
      if (c.gone) {
        EXPECT_EQ(Shown(*f.frame, *f.view, c.gone), 0);
      }
      if (c.come) {
        EXPECT_GT(Shown(*f.frame, *f.view, c.come), 0);
      }
      // And what shows is what the view draws now.
      EXPECT_EQ(wintest::StalePixels(*f.frame, *f.view), 0);
    }
    GetAppContext().settings = previous;
    GetAppContext().hasMainWindow = mainWindow;
  }
}

}  // namespace option_sheet_test
