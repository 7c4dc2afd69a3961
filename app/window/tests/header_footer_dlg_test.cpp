// The header and footer dialog under QTest: presets built in and from
// DefaultSettings.ini, the side switch, code buttons and the preview.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "../../document/tests/doc_test_util.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "window/header_footer_dlg.h"
#include "window/print_dlg.h"
#include "window_test_util.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

// Each test gets its own settings folder, and the fake app's context points to it before the test
// body runs. Tests that need DefaultSettings.ini call Ini before they construct
// CPWHeaderFooterSettings; the others run with an empty folder.
class HeaderFooterDialog : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "hf dialog XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    // Ini appends the file name directly, so the folder has to end in a slash.
    folder += "/";
    app.context.settingsFolder = folder;
  }
  void TearDown() override { fs::remove_all(folder); }
  void Ini(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a dialog is built.
    std::ofstream(folder + "DefaultSettings.ini", std::ios::binary) << text;
  }
  doctest::FakeApp app;
  std::string folder;
};

TEST_F(HeaderFooterDialog, BuiltInPresetsNoneSelected) {
  CPWHeaderFooterSettings settings;
  CHeaderFooterSettingDlg dlg(settings);
  EXPECT_EQ(dlg.Presets().lists[0].size(), 5u);
  EXPECT_EQ(dlg.Presets().lists[1].size(), 4u);
  EXPECT_EQ(dlg.presetBox()->count(), 5);
  EXPECT_EQ(dlg.presetBox()->currentIndex(), -1);
  EXPECT_TRUE(dlg.headerButton()->isChecked());
  // Changing sides refills the one preset box from the other list, so its count goes from 5 to 4.
  QTest::mouseClick(dlg.footerButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.Side(), 1);
  EXPECT_EQ(dlg.presetBox()->count(), 4);
  EXPECT_EQ(dlg.presetBox()->currentIndex(), -1);
}

TEST_F(HeaderFooterDialog, IniPresetsSelectListAndShortSubs) {
  // SelectSwitch=1 opens the dialog on the footer. SelectList counts from one, so the footer's 3
  // becomes index 2, while the header's 1 is expected to leave -1, nothing selected. The footer
  // announces four lists, but List4 has no name, so three remain.
  Ini("[HeaderFooter]\nSelectSwitch=1\n[Header]\nListCount=2\nList1=one\nSub1=a,b\nList2=two\nSub2=x,y,z\nSelectList=1\n"
      "[Footer]\nListCount=4\nList1=f1\nSub1=,,\nList2=f2\nSub2=l,c,r\nList3=f3\nSub3=&t,-,&p\nList4=\nSub4=q\n"
      "SelectList=3\n");
  CPWHeaderFooterSettings settings;
  ASSERT_TRUE(settings.HasIniFile());
  CHeaderFooterSettingDlg dlg(settings);
  // Two parts given: the second fills the third; an empty List ends the list.
  const CPWHeaderFooterPresets& p = dlg.Presets();
  ASSERT_EQ(p.lists[0].size(), 2u);
  EXPECT_EQ(p.lists[0][0].Joined(), icu::UnicodeString(u"a|b|b"));
  EXPECT_EQ(p.lists[1].size(), 3u);
  EXPECT_EQ(p.selected[0], -1);
  // The footer is shown first, its third preset selected and in the edits.
  EXPECT_EQ(dlg.Side(), 1);
  EXPECT_TRUE(dlg.footerButton()->isChecked());
  EXPECT_EQ(dlg.presetBox()->currentIndex(), 2);
  EXPECT_EQ(dlg.partEdit(0)->text(), QString("&t"));
  EXPECT_EQ(dlg.partEdit(1)->text(), QString("-"));
  EXPECT_EQ(dlg.partEdit(2)->text(), QString("&p"));
  // A code button after a preset goes into the right-aligned part.
  QTest::mouseClick(dlg.codeButton(6), Qt::LeftButton);
  // The code is appended to the "&p" already there instead of replacing it. Codes differ by case,
  // so "&p" and "&P" are two codes.
  EXPECT_EQ(dlg.partEdit(2)->text(), QString("&p&P"));
}

TEST_F(HeaderFooterDialog, ATextOfTheSideWinsOverTheSelectedPreset) {
  // SelectList=3 alone would point to "c". The text 1|2|3 equals Sub2=1,2,3 once the commas are
  // read as part separators, so "b" at index 1 is chosen.
  Ini("[Header]\nListCount=3\nList1=a\nSub1=,,\nList2=b\nSub2=1,2,3\nList3=c\nSub3=&t,,\nSelectList=3\n");
  CPWHeaderFooterSettings settings;
  settings.m_text[0] = u"1|2|3";
  CHeaderFooterSettingDlg dlg(settings);
  EXPECT_EQ(dlg.presetBox()->currentIndex(), 1);
  EXPECT_EQ(dlg.partEdit(1)->text(), QString("2"));
}

TEST_F(HeaderFooterDialog, ThePreviewExpandsTheCodesAndOkStoresTheSide) {
  // The preview takes its page number from the document: with page 4 and the title "Report", "&t -
  // &p" becomes "Report - 4".
  app.doc->m_currentPage = 4;
  CPWHeaderFooterSettings settings;
  CHeaderFooterSettingDlg dlg(settings);
  QTest::keyClicks(dlg.titleEdit(), "Report");
  dlg.partEdit(1)->setText("&t - &p");
  EXPECT_EQ(dlg.preview(0, 1)->text(), QString("Report - 4"));
  dlg.sizeBox()->setEditText("10.5");
  EXPECT_EQ(dlg.sizeBox()->currentText(), QString("10.5"));
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Codes are stored unexpanded. Only the centre part was filled, so the outer parts stay empty
  // around the two bars.
  EXPECT_EQ(dlg.Settings().m_text[0], icu::UnicodeString(u"|&t - &p|"));
  EXPECT_EQ(dlg.Settings().m_title, icu::UnicodeString(u"Report"));
  EXPECT_EQ(dlg.Settings().m_fontSize[0], icu::UnicodeString(u"10.5"));
}

TEST_F(HeaderFooterDialog, APositionOutOfRangeKeepsTheSideAndTheDialog) {
  app.settings->m_unitType = 0;
  CPWHeaderFooterSettings settings;
  CHeaderFooterSettingDlg dlg(settings);
  QStringList shown;
  dlg.showMessage = [&shown](const QString& t) { shown << t; };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.unitLabel(i)->text(), QString("mm"));
  // 60 is beyond what the vertical position accepts in millimetres, which blocks both leaving the
  // side and accepting.
  dlg.positionField(3)->edit()->setText("60");
  QTest::mouseClick(dlg.footerButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.Side(), 0);
  EXPECT_TRUE(dlg.headerButton()->isChecked());
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // One message comes from the refused side switch and one from the refused accept.
  EXPECT_EQ(shown.size(), 2);
  app.settings->m_unitType = 1;
  CHeaderFooterSettingDlg inches(settings);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(inches.unitLabel(i)->text(), QString("in"));
}

}  // namespace

// Every position box is named by a label of its own, and the laid-out dialog
// cramps nothing.
TEST_F(HeaderFooterDialog, EachPositionBoxHasItsLabel) {
  CPWHeaderFooterSettings settings;
  CHeaderFooterSettingDlg dlg(settings);
  dlg.show();
  // Pending layout events must run first, as the checks below depend on the laid-out sizes.
  QApplication::processEvents();
  std::map<QWidget*, QString> named;
  for (QLabel* l : dlg.findChildren<QLabel*>())
    if (l->buddy() && !l->text().isEmpty()) named.emplace(l->buddy(), l->text());
  const char* expected[4] = {"左寄せ", "中央揃え", "右寄せ", "縦位置(&Y):"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Checked before the lookup because operator[] would insert an empty text for a box without a
    // label.
    ASSERT_TRUE(named.count(dlg.positionField(i)));
    EXPECT_EQ(named[dlg.positionField(i)], QString::fromUtf8(expected[i]));
  }
  EXPECT_EQ(Cramped(dlg), std::vector<std::string>{});
  // The y box is no narrower than an x box.
  EXPECT_GE(dlg.positionField(3)->width(), dlg.positionField(0)->width() * 9 / 10);
  Screenshot(dlg, "header_footer_positions");
}
