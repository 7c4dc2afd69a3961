// The main frame's seams: dropped files, the recent-file list, what saving
// asks of the window, the clipboard, the desktop's handler and the commands'
// dialogs.
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include "commands/command_dialogs.h"
#include "commands/save_commands.h"
#include "document/penwick_doc.h"
#include "foundation/cux_error.h"
#include "pdfoutput/document_pdf_output.h"
#include "mfc/recent_file_list.h"
#include "shell/penwick_app.h"
#include "uicommon/qxm_resource.h"
#include "window/child_frame.h"
#include "window/command_icons.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/qt_text.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

using namespace wintest;

namespace {

namespace fs = std::filesystem;
const fs::path kSeamsExample = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";

// SeamsCopies of the example under names with a space, "#" and "?".
struct SeamsCopies {
  SeamsCopies() {
    root = fs::path(Environment().root) / ("seams " + std::to_string(++serial));
    fs::create_directories(root / "a folder");
    for (const char* name : {"first copy.fpjx", "second #2.fpjx", "third?.fpjx"}) {
      fs::copy_file(kSeamsExample, root / "a folder" / name);
      paths.push_back(root / "a folder" / name);
    }
  }
  ~SeamsCopies() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  QString q(size_t i) const { return QString::fromStdString(paths[i].string()); }
  static inline int serial = 0;
  fs::path root;
  std::vector<fs::path> paths;
};

void DropOnFrame(CMainFrame& frame, const QList<QUrl>& urls, bool* accepted = nullptr) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint at(frame.width() / 2, frame.height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &enter);
  if (accepted) *accepted = enter.isAccepted();
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &drop);
  QTest::qWait(0);
}

QStringList SeamsTabTitles(CMainFrame& frame) {
  QStringList titles;
  for (CChildFrame* c : frame.GetChildFrames()) titles << c->GetCaption();
  return titles;
}

}  // namespace

TEST(MainFrameSeams, DroppedFilesOpenInTheirOrderAndOtherAddressesAreRefused) {
  SeamsCopies copies;
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  bool accepted = true;
  DropOnFrame(frame, {QUrl("https://example.org/form.fpjx")}, &accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(frame.GetDocumentCount(), 0u);

  DropOnFrame(frame, {QUrl::fromLocalFile(copies.q(1)), QUrl("https://example.org/x.fpjx"), QUrl::fromLocalFile(copies.q(0))},
       &accepted);
  EXPECT_TRUE(accepted);
  ASSERT_EQ(frame.GetDocumentCount(), 2u);
  EXPECT_EQ(SeamsTabTitles(frame), (QStringList{"second #2.fpjx", "first copy.fpjx"}));
  EXPECT_EQ(pwwindow::ToQString(frame.GetActiveDoc()->GetPathName()), copies.q(0));
}

TEST(MainFrameSeams, RecentFilesNewestFirstKeptInTheProfileAndPrunedWhenGone) {
  SeamsCopies copies;
  CPenwickApp app;
  for (int n = 1; n <= 8; ++n) app.WriteProfileString(u"Recent File List", CRecentFileList(0, u"", u"File%d", 8, 30).EntryName(n), u"");
  {
    CMainFrame frame(&app);
    ASSERT_TRUE(frame.Create());
    EXPECT_EQ(frame.GetRecentFileList().GetCount(), 0);
    ASSERT_TRUE(frame.OpenDocumentFile(pwwindow::FromQString(copies.q(0))));
    ASSERT_TRUE(frame.OpenDocumentFile(pwwindow::FromQString(copies.q(1))));
    // Saving under a new name puts that name first.
    GetSaveHooks().addRecentFile(pwwindow::FromQString(copies.q(2)));
    CRecentFileList& list = frame.GetRecentFileList();
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(pwwindow::ToQString(list[0]), copies.q(2));
    EXPECT_EQ(pwwindow::ToQString(list[2]), copies.q(0));
    // The file menu lists them under their numbers, the place itself hidden.
    QMenu* file = nullptr;
    for (QMenu* m : frame.GetCommandBars().GetVisibleMenus())
      if (m->title() == "ファイル(&F)") file = m;
    ASSERT_TRUE(file);
    emit file->aboutToShow();
    QStringList shown;
    for (QAction* a : file->actions())
      if (a->isVisible() && a->text().startsWith('&') && a->text().at(1).isDigit()) shown << a->text();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].startsWith("&1 ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith("third?.fpjx")) << shown[0].toStdString();
    EXPECT_LE(shown[1].size(), 3 + 30);
    EXPECT_FALSE(FindCommand(file, kRecentFileFirst)->isVisible());
  }
  // The next start reads them back; an entry that no longer opens leaves.
  fs::remove(copies.paths[2]);
  CMainFrame frame(&app);
  ASSERT_TRUE(frame.Create());
  frame.m_messageBox = [](const QString&, bool) { return true; };
  ASSERT_EQ(frame.GetRecentFileList().GetCount(), 3);
  frame.OnCommand(kRecentFileFirst);
  EXPECT_EQ(frame.GetDocumentCount(), 0u);
  ASSERT_EQ(frame.GetRecentFileList().GetCount(), 2);
  EXPECT_EQ(pwwindow::ToQString(app.GetProfileString(u"Recent File List", u"File1")), copies.q(1));
  EXPECT_TRUE(app.GetProfileString(u"Recent File List", u"File3").isEmpty());
  frame.OnCommand(kRecentFileFirst + 1);
  EXPECT_EQ(frame.GetDocumentCount(), 1u);
  // Opening it again put it first.
  EXPECT_EQ(pwwindow::ToQString(frame.GetRecentFileList()[0]), copies.q(0));
}

TEST(MainFrameSeams, SavingsHooksReachTheFrameAndAreGivenBack) {
  const icu::UnicodeString example = icu::UnicodeString::fromUTF8(kSeamsExample.string());
  std::vector<icu::UnicodeString> opened;
  QXMFCCommon::qxm_SetShellOpenHandler(nullptr);
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    CPenwickDoc* doc = frame.OpenDocumentFile(example);
    ASSERT_TRUE(doc);
    CChildFrame* second = frame.CreateNewFrame(doc);
    EXPECT_EQ(second->GetFrameIconId(), pwwindow::kIconDocument);
    CPWSaveHooks& hooks = GetSaveHooks();
    ASSERT_TRUE(hooks.setFrameIcon && hooks.appendLog && hooks.shellOpen && hooks.addRecentFile);
    hooks.setFrameIcon(*doc, pwwindow::kIconProjectPdf);
    for (CChildFrame* c : frame.GetFramesOf(doc)) {
      EXPECT_EQ(c->GetFrameIconId(), pwwindow::kIconProjectPdf);
      EXPECT_FALSE(c->windowIcon().isNull());
    }
    // Without a suite tool link there is no log to write to.
    hooks.appendLog(u"/tmp/nowhere.pdf");
    // A hook the frame does not fill, installed while it lives, stays.
    hooks.outputPDF = [](CPenwickDoc&, const std::vector<CPWDataSourceIterator>&, PWPdfOutputRequest) {
      return false;
    };
  }
  EXPECT_TRUE(GetSaveHooks().outputPDF);
  GetSaveHooks().outputPDF = nullptr;
  EXPECT_FALSE(GetSaveHooks().showPdfSettings);
  EXPECT_FALSE(GetSaveHooks().setFrameIcon);
  EXPECT_FALSE(GetSaveHooks().addRecentFile);
  EXPECT_FALSE(GetSaveHooks().shellOpen);
}

TEST(MainFrameSeams, TheClipboardAndTheDesktopHandlerWhileTheFrameLives) {
  QGuiApplication::clipboard()->setText("before");
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    QXMFCCommon::qxm_SetTextToClipboard(u"注文書 2026");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "注文書 2026");
  }
  // Batch mode has no clipboard: nothing changes.
  QXMFCCommon::qxm_SetTextToClipboard(u"after");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "注文書 2026");

  struct Case {
    QString target;
    QString scheme;
    QString localFile;
  };
  const QString cwd = QDir::currentPath();
  const Case cases[] = {
      {"/tmp/a folder/out #1.pdf", "file", "/tmp/a folder/out #1.pdf"},
      {"/tmp/what?.pdf", "file", "/tmp/what?.pdf"},
      {"-rf.pdf", "file", cwd + "/-rf.pdf"},
      {"https://example.org/formpen?x=1", "https", ""},
      {"javascript:alert(1)", "file", cwd + "/javascript:alert(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    const QUrl url = pwwindow::DesktopUrl(c.target);
    EXPECT_EQ(url.scheme(), c.scheme);
    if (!c.localFile.isEmpty()) EXPECT_EQ(url.toLocalFile(), c.localFile);
  }
}

TEST(MainFrameSeams, TheFramesDialogsOpenFilesAndShowMessagesOthersFallBack) {
  CPWScriptedDialogs scripted;
  scripted.answers.push_back(CPWScriptedDialogs::Number(12));
  SetCommandDialogs(&scripted);
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    QStringList messages;
    frame.m_messageBox = [&](const QString& text, bool) {
      messages << text;
      return true;
    };
    QString askedFilter, askedFolder;
    frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString& folder, const QString& filter) {
      askedFilter = filter;
      askedFolder = folder;
      return QString("/data/orders 1.csv");
    };
    icu::UnicodeString path;
    EXPECT_TRUE(GetCommandDialogs().OpenFile(u"CSV (*.csv;*.txt)|*.csv;*.txt|", u"差込データ", u"/data", path));
    EXPECT_EQ(pwwindow::ToQString(path), "/data/orders 1.csv");
    EXPECT_EQ(askedFilter, "CSV (*.csv *.txt)");
    EXPECT_EQ(askedFolder, "/data");
    frame.GetFrameDialogs().m_chooseFile = [](const QString&, const QString&, const QString&) { return QString(); };
    EXPECT_FALSE(GetCommandDialogs().OpenFile(u"", u"", u"", path));
    ShowCommandMessage(41601);
    EXPECT_EQ(messages, QStringList{"スイート・ツールとの連携が解除されました。"});
    // The program's errors come to the same message box.
    CUXError(22003, u"/data/paper.pdf").ShowMessageBox(FormpenLoadString(21901));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("ファイルオープンに失敗しました。")) << messages[1].toStdString();
    EXPECT_TRUE(messages[1].contains("/data/paper.pdf")) << messages[1].toStdString();
    // The number dialog is the frame's own; the save dialog of a request the
    // test answers still comes from the set installed before.
    double value = 0;
    CPWNumberRequest number;
    number.upper = 100;
    frame.GetFrameDialogs().m_opened = [](QDialog& d) { d.reject(); };
    EXPECT_FALSE(GetCommandDialogs().EditNumber(number, value));
    EXPECT_TRUE(scripted.asked.empty());
  }
  EXPECT_EQ(&GetCommandDialogs(), &scripted);
  SetCommandDialogs(nullptr);
}
