// The print dialog and the password dialog under QTest: fields filled,
// buttons pressed, the request and the password read back.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

#include "../../document/tests/doc_test_util.h"
#include "document/pw_settings.h"
#include "win32/winspool.h"
#include "window/password_dlg.h"
#include "window/print_dlg.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

// Runs the print and password dialogs without a real printer or user. The fixture installs a fixed
// list of two printers for the length of each test. A print dialog fills its widgets from a
// request, the test edits those widgets, and accepting writes the values back into the same
// request, which must therefore outlive the dialog. The password dialog is tried both directly and
// through its modal loop.
struct TwoQueues : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination a, b;
    a.name = u"Office";
    b.name = u"FormpenPDF";
    b.isDefault = true;
    return {a, b};
  }
};

class PrintDialog : public ::testing::Test {
protected:
  void SetUp() override { fpwin32::SetPrinterSource(&queues); }
  // The global source points at a member of this fixture, so it is taken away before the member is
  // destroyed.
  void TearDown() override { fpwin32::SetPrinterSource(nullptr); }
  void Type(CPWStepLengthField* field, const char* text) {
    field->edit()->selectAll();
    // setText is not held to a validator, so values outside the range, such as 60, can reach the
    // check made on accept.
    field->edit()->setText(QString::fromUtf8(text));
  }
  TwoQueues queues;
  doctest::FakeApp app{false};
};

TEST_F(PrintDialog, OptionsQueueAndRangeComeBackOnOk) {
  app.settings->m_unitType = 0;
  CPWPrintRequest r;
  r.objectsOnly = false;
  r.header = true;
  r.footer = false;
  r.minPage = 1;
  r.maxPage = 7;
  r.currentPage = 3;
  r.offsetLeft = 1.5;
  CPWPrintDlg dlg(r);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("印刷"));
  // The default printer is preselected although it is second in the list; index 0 below switches
  // to the other one.
  EXPECT_EQ(dlg.printer()->currentText(), QString("FormpenPDF"));  // the default queue
  EXPECT_EQ(dlg.offsetLeft()->edit()->text(), QString("1.5"));
  // Asks whether the box would show if the dialog did, because the dialog itself is never shown
  // here.
  EXPECT_FALSE(dlg.layers()->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.objectsOnly()->text(), QString::fromUtf8("オブジェクトのみを出力する(&B)"));
  dlg.printer()->setCurrentIndex(0);
  dlg.objectsOnly()->setChecked(true);
  dlg.annotations()->setChecked(true);
  dlg.footer()->setChecked(true);
  dlg.rangePages()->setChecked(true);
  dlg.fromPage()->setValue(2);
  dlg.toPage()->setValue(6);
  dlg.copies()->setValue(2);
  Type(dlg.offsetLeft(), "12.7");
  Type(dlg.offsetTop(), "-3");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(r.printer, u"Office");
  EXPECT_TRUE(r.objectsOnly);
  EXPECT_TRUE(r.annotations);
  EXPECT_TRUE(r.footer);
  EXPECT_EQ(r.rangeKind, 2);
  EXPECT_EQ(r.fromPage, 2);
  EXPECT_EQ(r.toPage, 6);
  EXPECT_EQ(r.copies, 2);
  EXPECT_DOUBLE_EQ(r.offsetLeft, 12.7);
  EXPECT_DOUBLE_EQ(r.offsetTop, -3);

  // The current page: from and to are the view's page.
  CPWPrintDlg again(r);
  // The request still holds range 2 to 6 from the first dialog. Choosing the current page replaces
  // both ends with currentPage, 3.
  again.rangeCurrent()->setChecked(true);
  again.accept();
  EXPECT_EQ(r.rangeKind, 1);
  EXPECT_EQ(r.fromPage, 3);
  EXPECT_EQ(r.toPage, 3);
}

TEST_F(PrintDialog, OffsetsAreCheckedUnlessFitToPaper) {
  app.settings->m_unitType = 0;
  CPWPrintRequest r;
  CPWPrintDlg dlg(r);
  QStringList shown;
  dlg.showMessage = [&shown](const QString& text) { shown << text; };
  Type(dlg.offsetLeft(), "60");
  // Accept checks the offsets first: 60 lies above the limit of 50, so one message appears and the
  // dialog does not end as accepted.
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], QString::fromUtf8("入力された値は範囲外です。\r\n-50 ～ 50 の範囲で指定してください。"));
  // Fit to paper disables the fields and takes the text as typed.
  QTest::mouseClick(dlg.fitToPaper(), Qt::LeftButton, {}, QPoint(4, dlg.fitToPaper()->height() / 2));
  EXPECT_TRUE(dlg.fitToPaper()->isChecked());
  EXPECT_FALSE(dlg.offsetLeft()->isEnabled());
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(r.fitToPaper);
  // The disabled field is still read but no longer checked, so 60 is stored and no second message
  // appears.
  EXPECT_DOUBLE_EQ(r.offsetLeft, 60);
}

TEST_F(PrintDialog, SpinnerStepsFollowTheUnit) {
  app.settings->m_unitType = 0;
  CPWPrintRequest r;
  CPWPrintDlg dlg(r);
  Type(dlg.offsetLeft(), "49.96");
  // A step stops at the limit: 49.96 goes to 50.0, and the next step leaves it there.
  dlg.offsetLeft()->stepUp();
  EXPECT_EQ(dlg.offsetLeft()->edit()->text(), QString("50.0"));
  dlg.offsetLeft()->stepUp();
  EXPECT_EQ(dlg.offsetLeft()->edit()->text(), QString("50.0"));
  app.settings->m_unitType = 1;
  // A new dialog is made after the unit changes. Its limits are not symmetric, -1.96 to 1.97: two
  // steps down from -1.95 end at -1.96, and 1.98 is refused.
  CPWPrintDlg inches(r);
  Type(inches.offsetTop(), "-1.95");
  QTest::keyClick(inches.offsetTop(), Qt::Key_Down);
  QTest::keyClick(inches.offsetTop(), Qt::Key_Down);
  EXPECT_EQ(inches.offsetTop()->edit()->text(), QString("-1.96"));
  QStringList shown;
  inches.showMessage = [&shown](const QString& text) { shown << text; };
  Type(inches.offsetTop(), "1.98");
  inches.accept();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_NE(shown[0].indexOf(QString::fromUtf8("-1.96 ～ 1.97")), -1);
}

TEST_F(PrintDialog, AnUnprintablePaperLocksObjectsOnly) {
  CPWPrintRequest r;
  r.pagePrintable = false;
  r.objectsOnly = false;
  r.annotations = true;
  CPWPrintDlg dlg(r);
  // An unprintable page overrides the request: objects only is forced on and annotations off, both
  // locked, and accepting writes these forced values back.
  EXPECT_TRUE(dlg.objectsOnly()->isChecked());
  EXPECT_FALSE(dlg.objectsOnly()->isEnabled());
  EXPECT_FALSE(dlg.annotations()->isChecked());
  EXPECT_FALSE(dlg.annotations()->isEnabled());
  dlg.accept();
  EXPECT_TRUE(r.objectsOnly);
  EXPECT_FALSE(r.annotations);
}

TEST_F(PrintDialog, TheSetupFormAndTheBandButtonKeepTheDialogOpen) {
  CPWPrintRequest r;
  r.setupOnly = true;
  CPWPrintDlg dlg(r);
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("印刷設定"));
  // The setup form has no range buttons, so this accessor returns null and must be checked before
  // use in that form.
  EXPECT_EQ(dlg.rangeAll(), nullptr);
  int asked = 0;
  dlg.onHeaderFooter = [&asked] { ++asked; };
  // Shown for real, because the test must see that the button's click calls back without closing
  // the dialog.
  dlg.show();
  QTest::mouseClick(dlg.headerFooterButton(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(dlg.isVisible());
  dlg.paperSize()->setCurrentIndex(dlg.paperSize()->findText("A3"));
  dlg.accept();
  EXPECT_EQ(r.paperSize, DMPAPER_A3);
  // The orientation was not touched, so accepting fills in portrait.
  EXPECT_EQ(r.orientation, DMORIENT_PORTRAIT);
}

TEST(PasswordDialog, MaskedEntryPromptAndCancel) {
  CPasswordDlg dlg;
  EXPECT_EQ(dlg.edit()->echoMode(), QLineEdit::Password);
  EXPECT_NE(dlg.prompt()->text().indexOf(QString::fromUtf8("このPDFファイルは保護されています。")), -1);
  dlg.SetPrompt(u"一行目\n二行目");
  EXPECT_EQ(dlg.prompt()->text(), QString::fromUtf8("一行目\n二行目"));
  dlg.accept();
  EXPECT_TRUE(dlg.GetPassword().isEmpty());  // an empty password is a password
  // Through the modal loop: typed and confirmed, then cancelled.
  for (bool confirm : {true, false}) {
    // A zero timer fires only once an event loop runs, which here is the modal loop inside
    // AskPasswordWithDialog. The first dialog of this test is also a top-level widget but was
    // never shown, so the visibility test skips it.
    QTimer::singleShot(0, [confirm] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CPasswordDlg*>(w); d && d->isVisible()) {
          QTest::keyClicks(d->edit(), "s3cret");
          confirm ? d->accept() : d->reject();
        }
    });
    // The starting text shows that cancelling leaves the caller's string alone, even though a
    // password had been typed.
    icu::UnicodeString typed(u"unchanged");
    EXPECT_EQ(AskPasswordWithDialog(nullptr, u"prompt", typed), confirm);
    EXPECT_EQ(typed, confirm ? icu::UnicodeString(u"s3cret") : icu::UnicodeString(u"unchanged"));
  }
}

}  // namespace
