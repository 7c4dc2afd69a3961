// The search box over the page view: its buttons and options, the page-text
// search through the view's control (round the page, every hit marked), the
// repeat commands and the history of found texts.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "commands/object_search.h"
#include "view_edit_fixture.h"
#include "view/qt_text.h"
#include "window/text_search_dlg.h"

using viewtest::EditFixture;

namespace {

void TypeSearchText(CPWTextSearchDlg& dlg, const QString& text) {
  dlg.textBox()->lineEdit()->clear();
  QTest::keyClicks(dlg.textBox()->lineEdit(), text);
}

// The top-left corner of the selected text's first line (page twips).
std::pair<LONG, LONG> SelectionCorner(CPenwickView& view) {
  std::vector<RECT> rects;
  if (!view.GetTextSelection(rects)) return {-1, -1};
  return {rects.front().left, rects.front().top};
}

}  // namespace

TEST(TextSearchDlg, ButtonsFollowTheTextAndTheTarget) {
  CPWTextSearchDlg dlg;
  bool asked = false;
  dlg.activeView = [&asked]() -> CPenwickView* {
    asked = true;
    return nullptr;
  };
  EXPECT_FALSE(dlg.nextButton()->isEnabled());
  EXPECT_FALSE(dlg.previousButton()->isEnabled());
  EXPECT_TRUE(dlg.pageTextButton()->isChecked());
  EXPECT_TRUE(dlg.highlightBox()->isEnabled());
  TypeSearchText(dlg, "a");
  EXPECT_TRUE(dlg.nextButton()->isEnabled());
  EXPECT_TRUE(dlg.previousButton()->isEnabled());

  // Text boxes as the target: the highlight box is disabled, its mark kept.
  dlg.highlightBox()->setChecked(true);
  QTest::mouseClick(dlg.textBoxesButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.textBoxesButton()->isChecked());
  EXPECT_FALSE(dlg.highlightBox()->isEnabled());
  EXPECT_TRUE(dlg.highlightBox()->isChecked());
  dlg.SetSearchState(false, true, false);
  EXPECT_TRUE(dlg.highlightBox()->isEnabled());
  EXPECT_FALSE(dlg.highlightBox()->isChecked());
  EXPECT_TRUE(dlg.matchCaseBox()->isChecked());

  // No document: nothing happens, no entry.
  QTest::mouseClick(dlg.nextButton(), Qt::LeftButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(dlg.textBox()->count(), 0);

  // An emptied text disables both again; a history entry chosen enables them.
  dlg.textBox()->addItem("Total");
  dlg.SetSearchText(icu::UnicodeString());
  EXPECT_FALSE(dlg.nextButton()->isEnabled());
  dlg.textBox()->setCurrentIndex(0);
  EXPECT_EQ(dlg.textBox()->currentText(), "Total");
  EXPECT_TRUE(dlg.nextButton()->isEnabled());
}

TEST(TextSearchDlg, SearchesThePageTextRoundThePage) {
  EditFixture f;
  CPWTextSearchDlg* dlg = f.frame->GetSearchDialog();
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(dlg->isVisible());
  // The view's search command shows the box with the view's last text.
  f.view->GetSearchState().text = icu::UnicodeString(u"Total");
  f.frame->OnCommand(33656);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->textBox()->currentText(), "Total");

  // The paper says "ORDER FORM", "Order date" and "your order.": three hits
  // without case, each marked.
  dlg->SetSearchState(true, false, false);
  TypeSearchText(*dlg, "ORDER");
  QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
  EXPECT_EQ(pwwindow::ToQString(f.view->GetSelectedText()).toUpper(), "ORDER");
  EXPECT_EQ(f.view->GetHighlightedHits().size(), 3u);
  EXPECT_EQ(f.view->GetSearchState().flags, CPWSearchState::kHighlightAll);
  EXPECT_EQ(f.view->GetSearchState().text, icu::UnicodeString(u"ORDER"));
  ASSERT_EQ(dlg->textBox()->count(), 1);
  EXPECT_EQ(dlg->textBox()->itemText(0), "ORDER");

  // Forward through the three and round to the first; backward from there
  // to the last.
  std::vector<std::pair<LONG, LONG>> seen{SelectionCorner(*f.view)};
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
    seen.push_back(SelectionCorner(*f.view));
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
  EXPECT_EQ(seen[3], seen[0]);
  QTest::mouseClick(dlg->previousButton(), Qt::LeftButton);
  EXPECT_EQ(SelectionCorner(*f.view), seen[2]);
  EXPECT_EQ(f.view->GetSearchState().flags, CPWSearchState::kBackward | CPWSearchState::kHighlightAll);
  // The view's repeat command goes on the same way (forward here).
  f.frame->OnCommand(33657);
  EXPECT_EQ(SelectionCorner(*f.view), seen[0]);

  // With case only the lower-case one; a prefix of an entry adds none.
  dlg->SetSearchState(false, true, false);
  TypeSearchText(*dlg, "orde");
  QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
  EXPECT_EQ(f.view->GetSelectedText(), icu::UnicodeString(u"orde"));
  EXPECT_TRUE(f.view->GetHighlightedHits().empty());
  EXPECT_EQ(f.view->GetSearchState().flags, CPWSearchState::kMatchCase);
  EXPECT_EQ(dlg->textBox()->count(), 1);
  // A new text found is appended.
  TypeSearchText(*dlg, "Total");
  EXPECT_TRUE(dlg->Search(false));
  ASSERT_EQ(dlg->textBox()->count(), 2);
  EXPECT_EQ(dlg->textBox()->itemText(1), "Total");

  // Nothing found: the selection, the view's search and the history stay.
  const auto before = SelectionCorner(*f.view);
  TypeSearchText(*dlg, "xyzzy");
  EXPECT_FALSE(dlg->Search(false));
  EXPECT_EQ(SelectionCorner(*f.view), before);
  EXPECT_EQ(f.view->GetSearchState().text, icu::UnicodeString(u"Total"));
  EXPECT_EQ(dlg->textBox()->count(), 2);

  // Cancel hides the box; it is there again for the next command.
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  f.frame->OnCommand(33656);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->textBox()->currentText(), "Total");
}
