// The new document's paper dialog: the table's sizes in both units and both
// orientations, the custom size, the checks on OK and what it remembers.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "../../document/tests/doc_test_util.h"
#include "document/pw_settings.h"
#include "mfc/spin_button.h"
#include "window/set_paper_dlg.h"
#include "window_test_util.h"

namespace {

// The remembered choice outlives a dialog, so it is reset on both sides of each test. Otherwise
// the custom size accepted in one test would replace the A4 that another expects at the start.
struct PaperDialog : ::testing::Test {
  void SetUp() override { RememberedPaperChoice() = CPWPaperChoice{}; }
  void TearDown() override { RememberedPaperChoice() = CPWPaperChoice{}; }
  doctest::FakeApp app{false};
};

// Selecting first makes the typed keys replace the old text instead of adding to it. The keys go
// in as a user's would, so the field must be editable: choose the custom size before calling this.
void FillPaperField(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

}  // namespace

TEST_F(PaperDialog, TableSizesInBothUnitsAndOrientations) {
  app.settings->m_unitType = 0;
  {
    // This dialog goes out of scope without accept(), so its landscape and tabloid choices must
    // not reach the next one.
    CSetPaperDlg dlg;
    EXPECT_EQ(dlg.sizeBox()->count(), 10);
    EXPECT_EQ(dlg.sizeBox()->currentText(), QString::fromUtf8("A4"));
    EXPECT_TRUE(dlg.portraitButton()->isChecked());
    EXPECT_EQ(dlg.widthEdit()->text(), "210.0");
    EXPECT_EQ(dlg.heightEdit()->text(), "297.0");
    EXPECT_TRUE(dlg.widthEdit()->isReadOnly());
    EXPECT_FALSE(dlg.widthSpin()->isEnabled());
    EXPECT_EQ(dlg.unitLabel(0)->text(), "mm");
    int low = 0, high = 0;
    dlg.widthSpin()->GetRange32(low, high);
    EXPECT_EQ(low, 25);
    // 200 inches x 25.4 = 5080 mm, the same upper limit as in inches below.
    EXPECT_EQ(high, 5080);
    QTest::mouseClick(dlg.landscapeButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.widthEdit()->text(), "297.0");
    EXPECT_EQ(dlg.heightEdit()->text(), "210.0");
    dlg.sizeBox()->setCurrentIndex(5);  // タブロイド, 279.4 x 431.8
    // Landscape stays in force when another size is picked, so the longer side, 431.8, lands in
    // the width.
    EXPECT_EQ(dlg.widthEdit()->text(), "431.8");
    EXPECT_EQ(dlg.heightEdit()->text(), "279.4");
  }
  app.settings->m_unitType = 1;
  CSetPaperDlg dlg;
  // Cancelled: the portrait A4 of the start is still the choice.
  EXPECT_TRUE(dlg.portraitButton()->isChecked());
  // 210 / 25.4 = 8.27 and 297 / 25.4 = 11.69, shown to one decimal.
  EXPECT_EQ(dlg.widthEdit()->text(), "8.3");
  EXPECT_EQ(dlg.heightEdit()->text(), "11.7");
  EXPECT_EQ(dlg.unitLabel(1)->text(), "in");
  // Starts at -1 so that the expected 0 can only come from the call.
  int low = -1, high = 0;
  dlg.widthSpin()->GetRange32(low, high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 200);
  EXPECT_NEAR(MillimetresToInches(25.4), 1.0, 1e-6);
}

TEST_F(PaperDialog, CustomSizeSurvivesOtherChoices) {
  app.settings->m_unitType = 0;
  CSetPaperDlg dlg;
  dlg.sizeBox()->setCurrentIndex(CSetPaperDlg::kCustomIndex);
  EXPECT_EQ(dlg.widthEdit()->text(), "100.0");
  EXPECT_EQ(dlg.heightEdit()->text(), "100.0");
  EXPECT_FALSE(dlg.widthEdit()->isReadOnly());
  EXPECT_TRUE(dlg.heightSpin()->isEnabled());
  FillPaperField(dlg.widthEdit(), "150");
  FillPaperField(dlg.heightEdit(), "200");
  // A table size overwrites both fields, so 150.0 and 200.0 coming back shows that the custom
  // sides are kept apart from them.
  dlg.sizeBox()->setCurrentIndex(0);
  EXPECT_EQ(dlg.widthEdit()->text(), "297.0");
  dlg.sizeBox()->setCurrentIndex(CSetPaperDlg::kCustomIndex);
  EXPECT_EQ(dlg.widthEdit()->text(), "150.0");
  EXPECT_EQ(dlg.heightEdit()->text(), "200.0");
  EXPECT_EQ(dlg.widthSpin()->GetPos32(), 150);
  // Landscape shows it turned; typing there sets the other side.
  QTest::mouseClick(dlg.landscapeButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.widthEdit()->text(), "200.0");
  // The custom size is 150 x 200 upright, so the landscape width is its height: typing 220 here
  // gives 150 x 220 in portrait.
  FillPaperField(dlg.widthEdit(), "220");
  QTest::mouseClick(dlg.portraitButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.heightEdit()->text(), "220.0");
  EXPECT_EQ(dlg.widthEdit()->text(), "150.0");
}

TEST_F(PaperDialog, ChecksOnOkAndRemembers) {
  app.settings->m_unitType = 1;
  std::vector<QString> messages;
  {
    CSetPaperDlg dlg;
    // Collects the refusals for the checks below; the list is declared outside the block because
    // the lambda holds a reference to it.
    dlg.showMessage = [&](const QString& m) { messages.push_back(m); };
    dlg.sizeBox()->setCurrentIndex(CSetPaperDlg::kCustomIndex);
    struct Case {
      const char* pages;
      const char* width;
      const char* message;  // the start of the refusal, empty for OK
    };
    // Each refused row has one bad field, as the height stays at its valid start. The accepted row
    // must stay last: the checks after the loop read the values it leaves.
    const Case cases[] = {
        {"0", "5", "入力された値は範囲外です。\r\n1 ～ 32767 "},
        {"40000", "5", "入力された値は範囲外です。\r\n1 ～ 32767 "},
        {"x", "5", "指定された入力値は不正です。"},
        {"3", "0.97", "入力された値は範囲外です。\r\n0.98 ～ 200.00 "},
        {"3", "200.01", "入力された値は範囲外です。\r\n0.98 ～ 200.00 "},
        {"3", "abc", "指定された入力値は不正です。"},
        {"3", "0.98", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pages + std::string(" ") + c.width);
      messages.clear();
      dlg.pageCountEdit()->setText(c.pages);
      FillPaperField(dlg.widthEdit(), c.width);
      // Set beforehand so that Accepted can only come from this accept().
      dlg.setResult(QDialog::Rejected);
      dlg.accept();
      if (*c.message) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
      } else {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
      }
    }
    EXPECT_DOUBLE_EQ(dlg.Width(), 0.98);
    EXPECT_EQ(dlg.PageCount(), 3);
  }
  // The next opening starts from the choice of the OK, the custom size
  // again from 100 mm.
  CSetPaperDlg dlg;
  EXPECT_EQ(dlg.sizeBox()->currentIndex(), CSetPaperDlg::kCustomIndex);
  EXPECT_EQ(dlg.pageCountEdit()->text(), "3");
  // 100 / 25.4 = 3.94, shown as 3.9; a remembered 0.98 would show as 1.0.
  EXPECT_EQ(dlg.widthEdit()->text(), "3.9");
}

// Shown in the program's fonts, every text fits and the spinners keep their arrows.
TEST_F(PaperDialog, TextsAndArrowsFit) {
  CSetPaperDlg dlg;
  dlg.show();
  // Lets the pending show and layout events run before the texts are measured.
  QApplication::processEvents();
  EXPECT_EQ(wintest::Cramped(dlg), std::vector<std::string>{});
  wintest::Screenshot(dlg, "paper_dialog");
}
