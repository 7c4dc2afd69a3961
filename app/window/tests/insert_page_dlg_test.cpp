// The page insertion dialogs: the blank pages' size fields and count, the
// place of the new pages, and the copy dialog's page list check.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "../../document/tests/doc_test_util.h"
#include "document/pw_settings.h"
#include "mfc/spin_button.h"
#include "window/insert_page_dlg.h"
#include "window/set_paper_dlg.h"
#include "window_test_util.h"

namespace {

// The remembered paper choice outlives a single dialog, so it is reset before and after each test.
// A size or orientation left by one test would otherwise change what the next dialog opens with.
struct InsertDialogs : ::testing::Test {
  void SetUp() override { RememberedPaperChoice() = CPWPaperChoice{}; }
  void TearDown() override { RememberedPaperChoice() = CPWPaperChoice{}; }
  doctest::FakeApp app{false};
  std::vector<QString> messages;
  std::function<void(const QString&)> Record() {
    // The callback captures the fixture, so it may be used only while the test runs. Each message
    // is added to the list, which lets a test check that exactly one was shown.
    return [this](const QString& m) { messages.push_back(m); };
  }
};

// Replaces the text through key events, as a person would. Unlike setText, this makes the line
// edit emit textEdited.
void FillInsertField(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

}  // namespace

TEST_F(InsertDialogs, BlankPagesSizeCountAndPlace) {
  // Unit 1 shows sizes in inches and unit 0 in millimetres, as the expected texts show. The inch
  // dialog has its own scope, so it is gone before the unit changes.
  app.settings->m_unitType = 1;
  {
    CInsertPageBlankDlg dlg(2, 5);
    dlg.fields().sizeBox->setCurrentIndex(7);  // レター
    EXPECT_EQ(dlg.fields().widthEdit->text(), "8.5");
    EXPECT_EQ(dlg.fields().heightEdit->text(), "11.0");
  }
  app.settings->m_unitType = 0;
  CInsertPageBlankDlg dlg(2, 5);
  dlg.showMessage = Record();
  const auto& place = dlg.place();
  EXPECT_EQ(dlg.countEdit()->text(), "1");
  EXPECT_EQ(place.page->text(), "2");
  EXPECT_FALSE(place.page->isEnabled());
  EXPECT_EQ(place.side->currentIndex(), 1);
  // Turning the page swaps the sides of the default 210 x 297 mm size. The fields stay read-only
  // because a listed size is still chosen.
  QTest::mouseClick(dlg.fields().landscape, Qt::LeftButton);
  EXPECT_EQ(dlg.fields().widthEdit->text(), "297.0");
  EXPECT_EQ(dlg.fields().heightEdit->text(), "210.0");
  EXPECT_TRUE(dlg.fields().widthEdit->isReadOnly());

  // The count and the page, each refused with its whole-number range.
  struct Case {
    const char* count;
    const char* page;
    const char* message;
  };
  // The count is limited to 1 to 32767 and the page to the 5 pages given to the constructor. Text
  // that is no number gets a message of its own. The accepted row must stay last, as the checks
  // after the loop read its values.
  const Case cases[] = {
      {"0", "2", "入力された値は範囲外です。\r\n1 ～ 32767 の範囲で指定してください。"},
      {"40000", "2", "入力された値は範囲外です。\r\n1 ～ 32767 の範囲で指定してください。"},
      {"a", "2", "指定された入力値は不正です。半角数字で入力してください。"},
      {"3", "6", "入力された値は範囲外です。\r\n1 ～ 5 の範囲で指定してください。"},
      {"3", "0", "入力された値は範囲外です。\r\n1 ～ 5 の範囲で指定してください。"},
      {"3", "5", ""},
  };
  QTest::mouseClick(place.given, Qt::LeftButton);
  EXPECT_TRUE(place.page->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " " + c.page);
    messages.clear();
    dlg.countEdit()->setText(c.count);
    place.page->setText(c.page);
    // The result is set back before each try, so an acceptance left from an earlier row cannot
    // pass for this one. A refused accept() must leave it at Rejected.
    dlg.setResult(QDialog::Rejected);
    dlg.accept();
    if (*c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], QString::fromUtf8(c.message));
    } else {
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(dlg.result(), *c.message ? QDialog::Rejected : QDialog::Accepted);
  }
  EXPECT_EQ(dlg.Count(), 3);
  EXPECT_EQ(dlg.Page(), 5);
  // The side was never touched, so this is the index 1 that the dialog opened with.
  EXPECT_EQ(dlg.Position(), 1);
  EXPECT_DOUBLE_EQ(dlg.Width(), 297.0);
  EXPECT_DOUBLE_EQ(dlg.Height(), 210.0);
  // Accepting also stores the orientation in the remembered choice; 1 is landscape.
  EXPECT_EQ(RememberedPaperChoice().orientation, 1);
  // The current page again resets the page text.
  QTest::mouseClick(place.current, Qt::LeftButton);
  EXPECT_EQ(place.page->text(), "2");
  EXPECT_FALSE(place.page->isEnabled());
}

TEST_F(InsertDialogs, BlankPagesCustomSizeKeptByTheCaller) {
  app.settings->m_unitType = 0;
  {
    CInsertPageBlankDlg dlg(1, 1);
    dlg.fields().sizeBox->setCurrentIndex(CPWPaperSizeFields::kCustomIndex);
    EXPECT_EQ(dlg.fields().widthEdit->text(), "100.0");
    FillInsertField(dlg.fields().widthEdit, "150.0");
    FillInsertField(dlg.fields().heightEdit, "200.0");
    // Choosing a listed size shows that size and locks the fields, but must not lose the custom
    // one: 150 x 200 has to return when the custom entry is chosen again.
    dlg.fields().sizeBox->setCurrentIndex(0);
    EXPECT_EQ(dlg.fields().widthEdit->text(), "297.0");
    EXPECT_EQ(dlg.fields().heightEdit->text(), "420.0");
    EXPECT_TRUE(dlg.fields().heightEdit->isReadOnly());
    dlg.fields().sizeBox->setCurrentIndex(CPWPaperSizeFields::kCustomIndex);
    EXPECT_EQ(dlg.fields().widthEdit->text(), "150.0");
    EXPECT_EQ(dlg.fields().heightEdit->text(), "200.0");
    // Spinner steps write whole numbers into the edits.
    dlg.fields().widthSpin->Click(true);
    EXPECT_EQ(dlg.fields().widthEdit->text(), "151");
    // The test does the caller's part here and copies the custom size into the remembered choice,
    // from which the next dialog starts. The size is kept in millimetres whatever unit is shown.
    RememberedPaperChoice().paperIndex = dlg.SizeIndex();
    RememberedPaperChoice().customWidthMm = dlg.CustomWidthMm();
    RememberedPaperChoice().customHeightMm = dlg.CustomHeightMm();
  }
  // In inches the next opening shows the kept size converted.
  app.settings->m_unitType = 1;
  CInsertPageBlankDlg dlg(1, 1);
  EXPECT_EQ(dlg.fields().sizeBox->currentIndex(), CPWPaperSizeFields::kCustomIndex);
  // 151 / 25.4 = 5.94 and 200 / 25.4 = 7.87, each shown with one decimal.
  EXPECT_EQ(dlg.fields().widthEdit->text(), "5.9");  // 151 mm
  EXPECT_EQ(dlg.fields().heightEdit->text(), "7.9");  // 200 mm
}

TEST_F(InsertDialogs, CopyPagesNeedAPageOfTheDocument) {
  CInsertPageCopyDlg dlg(3, 5);
  dlg.showMessage = Record();
  EXPECT_EQ(dlg.pagesEdit()->text(), "3");
  EXPECT_FALSE(dlg.pagesEdit()->isEnabled());
  EXPECT_EQ(dlg.place().page->text(), "3");
  QTest::mouseClick(dlg.listSourceButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.pagesEdit()->isEnabled());
  const QString wrong = QString::fromUtf8("ページ番号の指定に誤りがあります。");
  // In a document of 5 pages, 6-9 lies wholly past the end, 0 comes before the first page and the
  // empty text names none. All three get the same message.
  for (const char* list : {"6-9", "0", ""}) {
    SCOPED_TRACE(list);
    messages.clear();
    dlg.pagesEdit()->setText(list);
    dlg.setResult(QDialog::Rejected);
    dlg.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], wrong);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  messages.clear();
  // Pages 4 and 5 exist, so the list is accepted although it runs past the end. Pages() returns
  // the text as typed, not cut to 4-5.
  dlg.pagesEdit()->setText("4-9");
  dlg.place().side->setCurrentIndex(0);
  dlg.accept();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.Pages(), "4-9");
  EXPECT_EQ(dlg.Source(), 1);
  EXPECT_EQ(dlg.Side(), 0);
  // The place was left on the current page, so choosing other source pages does not change where
  // the copies go.
  EXPECT_EQ(dlg.Page(), 3);
  // Back to the current page: the list is that page again.
  QTest::mouseClick(dlg.currentSourceButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.pagesEdit()->text(), "3");
}

// Shown in the program's fonts, every text fits and the spinners keep their arrows.
TEST_F(InsertDialogs, TextsAndArrowsFit) {
  CInsertPageBlankDlg blank(2, 5);
  CInsertPageCopyDlg copy(2, 5);
  for (std::pair<QDialog*, const char*> d : {std::pair<QDialog*, const char*>{&blank, "insert_blank_dialog"},
                                             std::pair<QDialog*, const char*>{&copy, "insert_copy_dialog"}}) {
    d.first->show();
    // The dialog must be shown and its events handled before measuring, so that the layout has
    // given the widgets their real sizes.
    QApplication::processEvents();
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
    // entries found.
    EXPECT_EQ(wintest::Cramped(*d.first), std::vector<std::string>{}) << d.second;
    wintest::Screenshot(*d.first, d.second);
  }
}
