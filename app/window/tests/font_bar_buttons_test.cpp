// Bold, italic, underline and strikeout on the font bar, used with the mouse
// as a person would: the buttons change the selected text boxes, or the text
// selected in the open edit box (the document and its saved project say so),
// and their checked state follows the selection.
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <regex>
#include <string>

#include "../../view/tests/view_edit_fixture.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_text_object.h"
#include "textpane/eb_attr.h"
#include "view/view_text_edit.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

namespace {

struct Effect {
  uint32_t id;
  const char* tip;
  bool (QxEditbox::EbAttr::*read)() const;
};
const Effect kBold{32804, "太字", &QxEditbox::EbAttr::getFontBold};
const Effect kItalic{32805, "斜体", &QxEditbox::EbAttr::getFontItalic};
const Effect kUnderline{32806, "下線", &QxEditbox::EbAttr::getFontUnderline};
const Effect kStrikeout{32929, "取り消し線", &QxEditbox::EbAttr::getFontStrikeout};
const Effect kEffects[] = {kBold, kItalic, kUnderline, kStrikeout};

// The sample at 100 %: its text box "Formpen sample" (id 6, page pixels
// 400,509 to 667,536) and its first field box (id 1, 245,168 to 672,197),
// given a text of its own.
struct FontBarWindow : viewtest::EditFixture {
  FontBarWindow() {
    if (!doc) return;
    for (CPWObject* o : doc->GetPage(1)) {
      if (o->GetId() == 6) text = dynamic_cast<CPWTextObject*>(o);
      if (o->GetId() == 1) field = dynamic_cast<CPWTextObject*>(o);
    }
    if (field) field->SetText(u"Field one", true);
    bar = frame->GetCommandBars().GetToolBar(131);
  }
  // A frame dragged around the object alone selects it (a click in its text
  // would open the edit box).
  void SelectText() { Drag(At(390, 500), At(680, 545)); }
  void SelectField() { Drag(At(235, 160), At(685, 205)); }
  void ClickEmpty() { Click(At(120, 700)); }
  QAction* Button(uint32_t id) const { return wintest::FindToolBarCommand(bar, id); }
  void Press(uint32_t id) { QTest::mouseClick(bar->widgetForAction(Button(id)), Qt::LeftButton); }
  // The four buttons after the idle update: '-' disabled, 'X' checked, '.' not.
  std::string Shown() {
    frame->UpdateToolBars();
    std::string s;
    for (const Effect& e : kEffects) s += !Button(e.id)->isEnabled() ? '-' : Button(e.id)->isChecked() ? 'X' : '.';
    return s;
  }
  CPWTextObject* text = nullptr;
  CPWTextObject* field = nullptr;
  QToolBar* bar = nullptr;
};

// The characters of the object's text that have the effect, as '1' and '0'.
std::string Marks(CPWTextObject* t, const Effect& e) {
  const auto& f = t->GetFormatter();
  std::string marks;
  for (int32_t i = 0; i < f.getText().length(); ++i) marks += (f.getAttr(i).*e.read)() ? '1' : '0';
  return marks;
}
std::string All(CPWTextObject* t, char mark) { return std::string(t->GetFormatter().getText().length(), mark); }

}  // namespace

TEST(FontBarButtons, TheFourButtonsChangeTheSelectedTextAndItIsSaved) {
  FontBarWindow w;
  ASSERT_TRUE(w.text && w.field && w.bar);
  // Beside the face and size boxes, each with its picture and tip.
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.tip);
    QAction* a = w.Button(e.id);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(a->icon().isNull());
    EXPECT_EQ(a->toolTip(), QString::fromUtf8(e.tip));
  }
  w.SelectText();
  ASSERT_TRUE(w.text->IsSelected());
  ASSERT_FALSE(w.field->IsSelected());
  ASSERT_FALSE(w.view->GetEditBox()->IsVisible());
  EXPECT_EQ(w.Shown(), "....");
  for (const Effect& e : kEffects) {
    SCOPED_TRACE(e.tip);
    w.Press(e.id);
    EXPECT_EQ(Marks(w.text, e), All(w.text, '1'));
    EXPECT_EQ(Marks(w.field, e), All(w.field, '0'));
  }
  EXPECT_EQ(w.Shown(), "XXXX");
  EXPECT_TRUE(w.doc->IsModified());

  // Saved: the text's run carries weight 700, italic, and black underline
  // and strikeout; the field box keeps the plain style.
  const std::string saved = wintest::Environment().root + "/font bar.fpjx";
  ASSERT_TRUE(w.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
  const std::string xml = fptest::RunCommand("unzip -p '" + saved + "' '*project.xml'").text;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(" id=\"6\"[^>]*>(.*?)</pw:object>")));
  const std::string object6 = m[1];
  ASSERT_TRUE(std::regex_search(object6, m, std::regex("<attribute [^>]*style=\"([^\"]*)\"")));
  const std::string style = m[1];
  EXPECT_NE(style.find(",220,700,true,'#000000',"), std::string::npos) << style;
  EXPECT_EQ(std::count(style.begin(), style.end(), '#'), 3) << style;  // text, underline, strikeout
  ASSERT_TRUE(std::regex_search(xml, m, std::regex(" id=\"1\"[^>]*>(.*?)</pw:object>")));
  EXPECT_EQ(std::string(m[1]).find(",700,"), std::string::npos);

  // Pressed again, bold goes; the rest stays.
  w.Press(kBold.id);
  EXPECT_EQ(Marks(w.text, kBold), All(w.text, '0'));
  for (const Effect& e : {kItalic, kUnderline, kStrikeout}) EXPECT_EQ(Marks(w.text, e), All(w.text, '1')) << e.tip;
}

// With the edit box open the buttons act on the characters selected in it,
// show the state at its caret, and the text keeps them when the box closes.
TEST(FontBarButtons, InTheEditBoxTheyActOnTheSelectedCharacters) {
  FontBarWindow w;
  ASSERT_TRUE(w.text && w.bar);
  w.Click(w.At(450, 522));
  CPWViewEditBox* box = w.view->GetEditBox();
  ASSERT_TRUE(box->IsVisible());
  QWidget* keys = box->Box().GetSafeHwnd();
  // "Formpen" of "Formpen sample".
  QTest::keyClick(keys, Qt::Key_Home);
  for (int i = 0; i < 7; ++i) QTest::keyClick(keys, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(w.Shown(), "....");
  w.Press(kUnderline.id);
  w.Press(kBold.id);
  EXPECT_EQ(w.Shown(), "X.X.");
  QTest::keyClick(keys, Qt::Key_End);
  EXPECT_EQ(w.Shown(), "....");
  w.ClickEmpty();
  ASSERT_FALSE(box->IsVisible());
  EXPECT_EQ(Marks(w.text, kBold), "11111110000000");
  EXPECT_EQ(Marks(w.text, kUnderline), "11111110000000");
  EXPECT_EQ(Marks(w.text, kItalic), "00000000000000");
}

// The buttons show the selected text's state, and a press acts from the text
// selected now, also before the idle update has shown it.
TEST(FontBarButtons, TheCheckedStateFollowsTheSelection) {
  FontBarWindow w;
  ASSERT_TRUE(w.text && w.field && w.bar);
  w.SelectText();
  EXPECT_EQ(w.Shown(), "....");
  w.Press(kBold.id);
  w.Press(kUnderline.id);
  EXPECT_EQ(w.Shown(), "X.X.");
  w.SelectField();
  EXPECT_EQ(w.Shown(), "....");
  w.SelectText();
  EXPECT_EQ(w.Shown(), "X.X.");
  // Nothing selected: no text to act on.
  w.ClickEmpty();
  EXPECT_EQ(w.Shown(), "----");

  // The bold text shown, then the plain field chosen and bold pressed at once.
  w.SelectText();
  EXPECT_EQ(w.Shown(), "X.X.");
  w.SelectField();
  w.Press(kBold.id);
  EXPECT_EQ(Marks(w.field, kBold), All(w.field, '1'));
  EXPECT_EQ(Marks(w.text, kBold), All(w.text, '1'));
  EXPECT_EQ(w.Shown(), "X...");
}
