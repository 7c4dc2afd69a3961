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
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "commands/command_dialogs.h"
#include "commands/save_commands.h"
#include "document/app_context.h"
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
#include "view/qt_text.h"
#include "window/save_as_dlg.h"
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

// A recent-file entry naming a FIFO that no one writes, or a link file whose
// line names one, fails at once with its message, and the entry leaves; so
// does one reached through another user's link in a shared folder (as root).
TEST(MainFrameSeams, ARecentFileThatIsAFifoOrAnotherUsersLinkFailsAtOnce) {
  SeamsCopies copies;
  const fs::path fifo = copies.root / "fifo.fpjx", link = copies.root / "x.ridura";
  const fs::path shared = copies.root / "shared", theirs = shared / "order.fpjx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(link) << fifo.string() << "\n";
  std::vector<fs::path> entries{fifo, link};
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(copies.paths[0], theirs);
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    entries.push_back(theirs);
  }
  CPenwickApp app;
  const CRecentFileList names(0, u"", u"File%d", 8, 30);
  for (int n = 1; n <= 8; ++n) app.WriteProfileString(u"Recent File List", names.EntryName(n), u"");
  for (size_t i = 0; i < entries.size(); ++i)
    app.WriteProfileString(u"Recent File List", names.EntryName(static_cast<int>(i) + 1),
                           pwwindow::FromQString(QString::fromStdString(entries[i])));
  CMainFrame frame(&app);
  ASSERT_TRUE(frame.Create());
  QStringList messages;
  AppContext& context = GetAppContext();
  const auto previous = context.showMessage;
  context.showMessage = [&](const icu::UnicodeString& text) { messages << pwwindow::ToQString(text); };
  ASSERT_EQ(frame.GetRecentFileList().GetCount(), static_cast<int>(entries.size()));
  for (size_t i = entries.size(); i-- > 0;) {
    SCOPED_TRACE(entries[i].string());
    // A blocking open of a FIFO without a writer never returns: any generous bound tells it
    // apart, where a tight one fails on a loaded machine.
    QDeadlineTimer bound(30000);
    frame.OnCommand(kRecentFileFirst + static_cast<int>(i));
    EXPECT_FALSE(bound.hasExpired());
  }
  EXPECT_EQ(frame.GetDocumentCount(), 0u);
  EXPECT_EQ(frame.GetRecentFileList().GetCount(), 0);
  const QString failed = QString::fromUtf8("ファイルオープンに失敗しました。\n");
  QStringList expected;
  if (root)
    expected << failed + QString::fromStdString(theirs) + QString::fromUtf8(" (他のユーザーが置いたシンボリックリンクです: ") +
                    QString::fromStdString(theirs) + ")";
  expected << failed + QString::fromStdString(fifo) << failed + QString::fromStdString(fifo);
  EXPECT_EQ(messages, expected);
  context.showMessage = previous;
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
    if (!c.localFile.isEmpty()) { EXPECT_EQ(url.toLocalFile(), c.localFile); }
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
    const QString data = QString::fromStdString(Environment().root + "/data");
    EXPECT_TRUE(GetCommandDialogs().OpenFile(u"CSV (*.csv;*.txt)|*.csv;*.txt|", u"差込データ",
                                             pwwindow::FromQString(data), path));
    EXPECT_EQ(pwwindow::ToQString(path), "/data/orders 1.csv");
    EXPECT_EQ(askedFilter, "CSV (*.csv *.txt)");
    EXPECT_EQ(askedFolder, data);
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

namespace {

// The processes below this one, by their parent ids.
std::vector<pid_t> Descendants() {
  std::map<pid_t, pid_t> parents;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid: the name may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state;
    pid_t ppid;
    if (rest >> state >> ppid) parents[std::stoi(name)] = ppid;
  }
  std::vector<pid_t> found;
  for (const auto& [pid, ppid] : parents) {
    pid_t p = ppid;
    for (int depth = 0; p > 1 && depth < 64; ++depth) {
      if (p == ::getpid()) {
        found.push_back(pid);
        break;
      }
      auto it = parents.find(p);
      p = it == parents.end() ? 0 : it->second;
    }
  }
  return found;
}

// Events run until `done` holds, for at most ten seconds.
bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}

// The desktop of the test: its own data and configuration folders, a display
// name for the opener, a web browser that stays (as one in a terminal does)
// and, where a case installs it, a PDF viewer; each writes down what it got.
struct FakeDesktop {
  explicit FakeDesktop(const std::string& mimeapps, bool installViewer) {
    root = fs::path(Environment().root) / ("desktop" + std::to_string(++serial));
    fs::create_directories(root / "share/applications");
    fs::create_directories(root / "xdg");
    // The system's MIME types, so files are known by their type.
    fs::create_directory_symlink("/usr/share/mime", root / "share/mime");
    Script(root / "browser.sh", "echo \"$1\" > '" + (root / "browser.txt").string() + "'\nexec sleep 60\n");
    Script(root / "viewer.sh", "echo \"$1\" > '" + (root / "viewer.txt").string() + "'\n");
    if (installViewer)
      std::ofstream(root / "share/applications/fake-viewer.desktop")
          << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << (root / "viewer.sh").string()
          << " %f\nMimeType=application/pdf;\n";
    if (!mimeapps.empty()) std::ofstream(root / "share/applications/mimeapps.list") << mimeapps;
    Set("XDG_DATA_DIRS", (root / "share").string());
    Set("XDG_CONFIG_DIRS", (root / "xdg").string());
    Set("BROWSER", (root / "browser.sh").string());
    Set("DISPLAY", ":formpen-test");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      Set(name, std::nullopt);
  }
  ~FakeDesktop() {
    // A browser left running is stopped by the pid it wrote.
    for (pid_t pid : Descendants()) ::kill(pid, SIGKILL);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  static void Script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string Read(const char* name) const {
    std::ifstream in(root / name);
    std::string line;
    std::getline(in, line);
    return line;
  }
  static inline int serial = 0;
  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

// "出力後、PDFを表示する": the PDF goes to the program the desktop names for
// PDFs; with none (or one that is not installed) the window says so, and
// nothing is left running, no web browser started in its place.
TEST(MainFrameSeams, ShowingThePdfAfterOutputAsksTheDesktopFirst) {
  InstallDocumentPdfOutput();
  const std::string named = "[Default Applications]\napplication/pdf=fake-viewer.desktop\n";
  struct Case {
    const char* name;
    std::string mimeapps;
    bool installed;
    bool shown;  // the viewer got the file
  } cases[] = {
      {"no program for PDFs", "", false, false},
      {"a program named but not installed", named, false, false},
      {"a viewer", named, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop desktop(c.mimeapps, c.installed);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    QStringList told;
    frame.m_messageBox = [&](const QString& text, bool) {
      told << text;
      return true;
    };
    ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(kSeamsExample.string())));
    const fs::path out = desktop.root / "out put.pdf";
    frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
      if (!d.showAfter()->isChecked()) QTest::mouseClick(d.showAfter(), Qt::LeftButton);
      d.chooser()->setDirectory(QString::fromStdString(desktop.root.string()));
      d.SetFileName("out put.pdf");
      d.accept();
      return d.result();
    };
    frame.GetCommandBars().FindAction(32913)->trigger();
    ASSERT_TRUE(fs::exists(out)) << told.join("\n").toStdString();
    // The output's own notes aside (the example's paper has a newer PDF version).
    const QString notFound = QString::fromUtf8("このファイルを開くアプリケーションが見つかりません。");
    if (c.shown) {
      EXPECT_TRUE(WaitFor([&] { return !desktop.Read("viewer.txt").empty(); })) << told.join("\n").toStdString();
      EXPECT_EQ(desktop.Read("viewer.txt"), out.string());
      EXPECT_TRUE(told.filter(notFound).isEmpty()) << told.join("\n").toStdString();
    } else {
      const QStringList said = told.filter(notFound);
      ASSERT_EQ(said.size(), 1) << told.join("\n").toStdString();
      EXPECT_TRUE(said[0].startsWith(notFound)) << said[0].toStdString();
      EXPECT_TRUE(said[0].contains(QString::fromStdString(out.string()))) << said[0].toStdString();
      EXPECT_TRUE(said[0].contains("application/pdf")) << said[0].toStdString();
    }
    // The opener ends with the viewer; nothing of it is left behind.
    EXPECT_TRUE(WaitFor([] { return Descendants().empty(); }));
    EXPECT_EQ(desktop.Read("browser.txt"), "");
  }
}
