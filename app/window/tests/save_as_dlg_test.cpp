// The save dialog with its output options under QTest: page range rules,
// the file types of save as, the suite link, and the request it returns.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "commands/command_dialogs.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "window/frame_dialogs.h"
#include "view/qt_text.h"
#include "window/save_as_dlg.h"
#include "window_test_util.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

class SaveAsDialog : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "save dialog XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder); }

  // The PDF output command's request for a document of pages pages.
  CPWSaveDialogRequest PdfOutput(int pages) {
    CPWSaveDialogRequest r;
    r.path = pwwindow::FromQString(QString::fromStdString(folder + "/form.pdf"));
    r.defaultExtension = u"*.pdf";
    r.filter = FormpenLoadString(33504);
    r.title = FormpenLoadString(23106);
    r.showPassword = false;
    r.options.rangeKind = 2;
    r.options.currentPage = 1;
    r.options.firstPage = 1;
    r.options.lastPage = pages;
    r.options.rangeLimit = pages;
    r.options.header = true;
    r.options.footer = true;
    return r;
  }
  CPWSaveDialogRequest SaveAs(int pages) {
    CPWSaveDialogRequest r = PdfOutput(pages);
    r.path = pwwindow::FromQString(QString::fromStdString(folder + "/form.fpjx"));
    r.filter = u"Formpen ファイル (*.fpjx)|*.fpjx|編集情報付きPDF ファイル (*.pdf)|*.pdf|";
    r.filterIndex = 1;
    r.defaultExtension = u"*.fpjx";
    r.title.remove();
    r.showPassword = true;
    r.password = u"old";
    return r;
  }
  static void Leave(QWidget* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
  }
  std::string folder;
};

std::vector<QWidget*> PdfOptions(CPWPdfOutSaveAsFileDlg& d) {
  return {d.rangeCurrent(), d.rangePages(), d.fromField(), d.toField(), d.pdfSettingsButton(), d.objectsOnly(),
          d.showAfter(),    d.layers(),     d.headerFooterButton(), d.header(), d.footer()};
}

TEST_F(SaveAsDialog, AOnePageDocumentOffersOnlyAllPages) {
  CPWSaveDialogRequest r = PdfOutput(1);
  CPWPdfOutSaveAsFileDlg d(r, false);
  EXPECT_TRUE(d.rangeAll()->isChecked());
  EXPECT_FALSE(d.rangeCurrent()->isChecked());
  EXPECT_FALSE(d.rangeCurrent()->isEnabled());
  EXPECT_FALSE(d.rangePages()->isEnabled());
  EXPECT_FALSE(d.fromField()->isEnabled());
  EXPECT_EQ(d.Options().rangeKind, 1);
  // Outside save as there is no password; the layer box is never shown.
  EXPECT_TRUE(d.password()->isHidden());
  EXPECT_TRUE(d.passwordLabel()->isHidden());
  EXPECT_TRUE(d.layers()->isHidden());
  EXPECT_TRUE(d.layers()->isChecked());
  EXPECT_TRUE(d.header()->isChecked());
}

TEST_F(SaveAsDialog, TheProjectTypeDisablesEveryPdfOptionAndTakesItsExtension) {
  CPWSaveDialogRequest r = SaveAs(3);
  r.filterIndex = 2;
  r.path = pwwindow::FromQString(QString::fromStdString(folder + "/form.pdf"));
  CPWPdfOutSaveAsFileDlg d(r, false);
  EXPECT_FALSE(d.password()->isHidden());
  EXPECT_EQ(d.password()->text(), QString("old"));
  for (QWidget* w : PdfOptions(d)) {
    if (w != d.fromField() && w != d.toField()) { EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className(); }
  }
  d.SetFileType(1);
  EXPECT_EQ(d.FileName(), QString("form.fpjx"));
  for (QWidget* w : PdfOptions(d)) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_TRUE(d.rangeAll()->isEnabled());
  d.SetFileType(2);
  EXPECT_EQ(d.FileName(), QString("form.pdf"));
  EXPECT_TRUE(d.objectsOnly()->isEnabled());
  EXPECT_TRUE(d.rangePages()->isEnabled());
  // The range edits follow their mode again.
  EXPECT_FALSE(d.fromField()->isEnabled());
  QTest::mouseClick(d.rangePages(), Qt::LeftButton);
  EXPECT_TRUE(d.fromField()->isEnabled());
  EXPECT_EQ(d.Options().rangeKind, 3);
}

TEST_F(SaveAsDialog, RangeStepsStayInsideAndLeavingCorrectsTheEdits) {
  CPWSaveDialogRequest r = PdfOutput(5);
  r.options.rangeKind = 3;
  CPWPdfOutSaveAsFileDlg d(r, false);
  EXPECT_TRUE(d.fromField()->isEnabled());
  EXPECT_EQ(d.fromField()->edit()->text(), QString("1"));
  EXPECT_EQ(d.toField()->edit()->text(), QString("5"));
  d.fromField()->stepBy(-1);  // below the first page: not taken
  EXPECT_EQ(d.fromField()->edit()->text(), QString("1"));
  d.fromField()->stepBy(2);
  EXPECT_EQ(d.Options().firstPage, 3);
  d.toField()->stepBy(1);  // above the page count
  EXPECT_EQ(d.Options().lastPage, 5);
  d.toField()->stepBy(-3);  // below from
  EXPECT_EQ(d.Options().lastPage, 5);
  // Typed values are taken by their leading digits.
  d.toField()->edit()->setText("4pages");
  EXPECT_EQ(d.Options().lastPage, 4);
  d.fromField()->edit()->setText("9");
  EXPECT_EQ(d.Options().firstPage, 9);
  Leave(d.fromField());
  EXPECT_EQ(d.fromField()->edit()->text(), QString("1"));
  EXPECT_EQ(d.Options().firstPage, 1);
  d.toField()->edit()->setText("7");
  Leave(d.toField());
  EXPECT_EQ(d.toField()->edit()->text(), QString("5"));
  // A value within the limits is kept on leaving.
  d.fromField()->edit()->setText("2");
  Leave(d.fromField());
  EXPECT_EQ(d.fromField()->edit()->text(), QString("2"));
}

// The range fields show the largest page number they take whole: the text runs
// from the first cursor place to the last without being scrolled.
TEST_F(SaveAsDialog, TheRangeFieldsShowTheLargestPageNumberWhole) {
  for (int pages : {5, 100001, 2000000}) {
    SCOPED_TRACE(pages);
    CPWSaveDialogRequest r = PdfOutput(pages);
    r.options.rangeKind = 3;
    CPWPdfOutSaveAsFileDlg d(r, false);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (CPWPageStepField* field : {d.fromField(), d.toField()}) {
      QLineEdit* edit = field->edit();
      const QString shown = QString::number(pages);
      edit->setText(shown);
      auto cursor = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
      edit->home(false);
      const int start = cursor().center().x();
      edit->end(false);
      const int end = cursor().center().x();
      EXPECT_EQ(end - start, edit->fontMetrics().horizontalAdvance(shown)) << edit->width();
      EXPECT_LE(cursor().right(), edit->rect().right());
    }
    if (const char* shots = std::getenv("FORMPEN_SAVE_DIALOG_SCREENSHOTS"))
      d.grab().save(QString::fromUtf8(shots) + "/page_range_" + QString::number(pages) + ".png");
  }
}

TEST_F(SaveAsDialog, ASuiteLinkKeepsShowAfterOff) {
  CPWSaveDialogRequest r = PdfOutput(2);
  r.options.openAfterOutput = true;
  CPWPdfOutSaveAsFileDlg linked(r, true);
  EXPECT_FALSE(linked.showAfter()->isChecked());
  EXPECT_FALSE(linked.showAfter()->isEnabled());
  EXPECT_FALSE(linked.Options().openAfterOutput);
  CPWPdfOutSaveAsFileDlg free(r, false);
  EXPECT_TRUE(free.showAfter()->isChecked());
  EXPECT_TRUE(free.showAfter()->isEnabled());
}

TEST_F(SaveAsDialog, OkReturnsTheChoicesAndCancelNothing) {
  struct NoDialogs : CPWScriptedDialogs {
  } fallback;
  CPWFrameDialogs frame(nullptr, fallback);
  std::vector<uint32_t> sent;
  frame.m_command = [&sent](uint32_t id) { sent.push_back(id); };
  std::vector<bool> sheets;
  frame.m_showPdfSettings = [&sheets](bool noLinearize) { sheets.push_back(noLinearize); };
  frame.m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    // The buttons of the PDF options work once the PDF type is chosen.
    QTest::mouseClick(d.headerFooterButton(), Qt::LeftButton);
    d.SetFileType(2);
    QTest::mouseClick(d.headerFooterButton(), Qt::LeftButton);
    QTest::mouseClick(d.pdfSettingsButton(), Qt::LeftButton);
    d.SetFileName("report");
    QTest::mouseClick(d.objectsOnly(), Qt::LeftButton);
    QTest::mouseClick(d.footer(), Qt::LeftButton);
    QTest::mouseClick(d.rangeAll(), Qt::LeftButton);
    d.password()->setText("secret");
    d.accept();
    return d.result();
  };
  CPWSaveDialogRequest r = SaveAs(3);
  ASSERT_TRUE(frame.SaveAs(r));
  EXPECT_EQ(sent, (std::vector<uint32_t>{33548}));
  // Saving as, the sheet cannot choose linearization.
  EXPECT_EQ(sheets, (std::vector<bool>{true}));
  EXPECT_EQ(pwwindow::ToQString(r.path), QString::fromStdString(folder + "/report.pdf"));
  EXPECT_EQ(r.filterIndex, 2);
  EXPECT_EQ(r.password, icu::UnicodeString(u"secret"));
  EXPECT_EQ(r.options.rangeKind, 1);
  EXPECT_TRUE(r.options.objectsOnly);
  EXPECT_TRUE(r.options.header);
  EXPECT_FALSE(r.options.footer);

  frame.m_runSaveDialog = [](CPWPdfOutSaveAsFileDlg& d) {
    d.password()->setText("changed");
    QTest::mouseClick(d.objectsOnly(), Qt::LeftButton);
    d.reject();
    return d.result();
  };
  CPWSaveDialogRequest before = SaveAs(3);
  CPWSaveDialogRequest kept = before;
  EXPECT_FALSE(frame.SaveAs(kept));
  EXPECT_EQ(kept.password, before.password);
  EXPECT_EQ(kept.path, before.path);
  EXPECT_EQ(kept.options.objectsOnly, before.options.objectsOnly);
}

}  // namespace

namespace {

// A folder no one may write to, the super-user included.
const QString kReadOnly = "/proc/self";

}  // namespace

// A proposal in a folder the user cannot write to (a paper opened from a
// read-only place) starts in the last folder chosen instead, under its own
// name; a writable one stays. The open dialog of a folder that is not there
// starts in the last folder too.
TEST_F(SaveAsDialog, AReadOnlyFolderGivesWayToTheLastFolderUsed) {
  const QString last = QString::fromStdString(folder);
  PWRememberDialogFolder(pwwindow::FromQString(last + "/chosen.pdf"));
  struct Case {
    const char* name;
    QString path, initial;
    QString folder;  // where the chooser starts
  } cases[] = {
      {"read-only paper folder", kReadOnly + "/paper(1).pdf", kReadOnly + "/paper.pdf", last},
      {"read-only, initial folder only", "paper.fpjx", kReadOnly, last},
      {"writable", last + "/form.pdf", "", last},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPWSaveDialogRequest r = PdfOutput(1);
    r.path = pwwindow::FromQString(c.path);
    r.initialFolder = pwwindow::FromQString(c.initial);
    CPWPdfOutSaveAsFileDlg d(r, false);
    EXPECT_EQ(d.chooser()->directory().absolutePath(), c.folder);
    EXPECT_EQ(d.FileName(), QFileInfo(c.path).fileName());
  }
  EXPECT_EQ(pwwindow::WritableProposal(kReadOnly + "/paper.pdf"), last + "/paper.pdf");
  EXPECT_EQ(pwwindow::WritableProposal(last + "/paper.pdf"), last + "/paper.pdf");
  EXPECT_EQ(pwwindow::DialogStartFolder(kReadOnly, false), kReadOnly);
  EXPECT_EQ(pwwindow::DialogStartFolder(last + "/gone", false), last);
  // With the last folder gone: the documents folder, or home without one.
  fs::create_directory(folder + "/sub");
  PWRememberDialogFolder(pwwindow::FromQString(last + "/sub/x.pdf"));
  fs::remove(folder + "/sub");
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString fallback = QFileInfo(documents).isDir() ? documents : QDir::homePath();
  EXPECT_EQ(pwwindow::DialogStartFolder(kReadOnly, true), fallback);
}
