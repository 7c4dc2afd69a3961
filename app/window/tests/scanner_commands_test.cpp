// The main frame's scanner commands over SANE's test backend (its own
// dll.conf), with the source dialogs scripted: pages into a new document,
// checked against scanimage's batch of the same options; and under the
// window's own dialogs, with a slow device lookup among them.
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/scan_paper.h"
#include "document/penwick_doc.h"
#include "scanning/twain_app_manager.h"
#include "twain/qt_twain_host.h"
#include "twain/source_manager.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "window_test_util.h"
#include "fptest/run_command.h"
#include "fptest/sane_test_backend.h"

namespace scanner_commands_test {

namespace fs = std::filesystem;

std::string MakeFolder(const char* stem) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
  return ::mkdtemp(tmpl.data());
}

// SANE reads its folder once per process.
const std::string& SaneFolder() {
  static const std::string folder = [] {
    const std::string dir = MakeFolder("scanner_sane");
    std::ofstream(dir + "/dll.conf") << "test\n";
    ::setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
    fptest::KeepSaneTestBackendLoaded();
    return dir;
  }();
  return folder;
}

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

struct ScanFixture {
  ScanFixture() {
    wintest::Environment();
    SaneFolder();
    // The scan's temporary files go to a folder of this test.
    tmp = MakeFolder("scanner_tmp");
    previousTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    fptwain::SetTwainHost(&host);
    GetAppContext().hasMainWindow = true;
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    host.onMessage = [this](const TW_WINMSG& m) { frame->GetScannerManager()->ProcessEvent(m); };
    // "End the scan?" is answered Yes, "discard what was read?" No; other
    // messages are kept.
    frame->m_messageBox = [this](const QString& text, bool withCancel) {
      if (withCancel) {
        questions << text;
        return !text.contains("破棄して終了");
      }
      messages << text;
      return true;
    };
  }
  ~ScanFixture() {
    frame.reset();
    fptwain::SetTwainHost(nullptr);
    GetAppContext().hasMainWindow = false;
    if (previousTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", previousTmp.c_str(), 1);
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  bool Load() {
    CTwainAppManager* m = frame->GetScannerManager();
    return m && (m->IsLoaded() || m->Init()) && !m->m_DSNameList.empty();
  }
  // Scans through 32906 and the selection of test:0 until the scan ends.
  bool ScanFeeder(int dpi) {
    host.selections = {0};
    host.dialogs = {[dpi](fptwain::ScanSettings& s) {
      s.mode = "Color";
      s.resolution = dpi;
      s.source = "Automatic Document Feeder";
      return true;
    }};
    const size_t before = frame->GetDocumentCount();
    frame->OnCommand(32906);
    return host.RunUntil([&] { return frame->GetDocumentCount() > before || !messages.isEmpty(); });
  }
  // Temporary files of the scan still there (the documents' own papers aside).
  std::vector<std::string> FilesLeft() {
    std::vector<std::string> left;
    std::set<std::string> papers;
    for (CChildFrame* c : frame->GetChildFrames()) papers.insert(wintest::utf8(c->GetDocument()->GetTempFileName()));
    for (const auto& e : fs::directory_iterator(tmp))
      if (e.is_regular_file() && !papers.count(e.path().string())) left.push_back(e.path().filename().string());
    return left;
  }
  fptwain::ScriptedTwainHost host;
  std::unique_ptr<CMainFrame> frame;
  QStringList messages;
  QStringList questions;
  std::string tmp, previousTmp;
};

TEST(ScannerCommands, FeederPagesBecomeANewDocumentAsScanimageScansThem) {
  ScanFixture f;
  if (!f.Load()) GTEST_SKIP() << "SANE's test backend missing";
  ASSERT_TRUE(f.ScanFeeder(50));
  ASSERT_EQ(f.frame->GetDocumentCount(), 1u) << f.messages.join("\n").toStdString();
  CPenwickDoc* doc = f.frame->GetActiveDoc();
  ASSERT_NE(doc, nullptr);

  const std::string batch = f.tmp + "/batch";
  fs::create_directories(batch);
  const fptest::CommandOutput scanimage = fptest::RunScanimage(
      SaneFolder(), "-d test:0 --source 'Automatic Document Feeder' --mode Color --resolution 50 --batch='" + batch +
                        "/p%d.pnm' 2>/dev/null");
  ASSERT_EQ(scanimage.status, 0) << scanimage.text;
  int pages = 0;
  while (fs::exists(batch + "/p" + std::to_string(pages + 1) + ".pnm")) ++pages;
  ASSERT_GT(pages, 1);
  EXPECT_EQ(doc->GetPageCount(), pages);
  for (int p = 1; p <= pages; ++p) {
    const std::string size = Shell("identify -format '%w %h' '" + batch + "/p" + std::to_string(p) + ".pnm'");
    const int w = std::atoi(size.c_str()), h = std::atoi(size.substr(size.find(' ') + 1).c_str());
    const SIZE twips = doc->m_pPdfDocument->getPageSize(p);
    EXPECT_NEAR(twips.cx / 20.0, w * 72.0 / 50, 1.0) << p;
    EXPECT_NEAR(twips.cy / 20.0, h * 72.0 / 50, 1.0) << p;
  }
  EXPECT_EQ(doc->m_openKind, 6);
  EXPECT_TRUE(GetScannedFiles().empty());
  EXPECT_EQ(f.FilesLeft(), std::vector<std::string>{});
}

TEST(ScannerCommands, CancellingAfterTheFirstPageKeepsIt) {
  ScanFixture f;
  if (!f.Load()) GTEST_SKIP() << "SANE's test backend missing";
  f.frame->m_onScannedPage = [&](int pages) {
    if (pages == 1) f.frame->GetWaitEvent()->Set();
  };
  ASSERT_TRUE(f.ScanFeeder(50));
  ASSERT_EQ(f.frame->GetDocumentCount(), 1u) << f.messages.join("\n").toStdString();
  EXPECT_EQ(f.frame->GetActiveDoc()->GetPageCount(), 1);
  // The pages read were kept because the user chose so.
  EXPECT_TRUE(f.questions.join("|").contains("破棄して終了")) << f.questions.join("|").toStdString();
  EXPECT_EQ(f.FilesLeft(), std::vector<std::string>{});
}

TEST(ScannerCommands, NoPagesAVanishedScannerAndTheEstimate) {
  ScanFixture f;
  // A scan that ended with no page: 22362, no document.
  f.frame->OnScanComplete(1, nullptr);
  ASSERT_EQ(f.messages.size(), 1);
  EXPECT_EQ(f.messages.back(), "スキャナーからの読み込みがキャンセルされました。");
  EXPECT_EQ(f.frame->GetDocumentCount(), 0u);
  // A failed or cancelled state.
  f.frame->OnScanComplete(3, nullptr);
  EXPECT_EQ(f.messages.back(), "スキャナーからの読み込みがキャンセルされました。");
  f.frame->OnScanComplete(2, nullptr);
  EXPECT_EQ(f.messages.back(), "スキャナーから用紙を読み込めませんでした。");

  // An estimate of 2000 ms: four steps; none: 100.
  int steps = -1;
  f.frame->m_onScannedPage = [&](int) { steps = f.frame->GetWaitDlg() ? f.frame->GetWaitDlg()->m_nRangeEnd : -2; };
  const uint32_t estimate = 2000;
  const char junk[8] = {};
  f.frame->OnScanResponse(junk, sizeof junk, false, &estimate);
  EXPECT_EQ(steps, 4);
  f.frame->OnScanResponse(junk, sizeof junk, false, nullptr);
  EXPECT_EQ(steps, 100);
  // Neither was a picture: no file kept.
  EXPECT_TRUE(GetScannedFiles().empty());
  EXPECT_EQ(f.FilesLeft(), std::vector<std::string>{});

  if (!f.Load()) GTEST_SKIP() << "SANE's test backend missing";
  // A listed name no scanner answers to: 22363 and nothing scanned.
  CTwainAppManager* m = f.frame->GetScannerManager();
  m->m_DSNameList.push_back(u"gone:9");
  f.messages.clear();
  const uint32_t gone = 33000 + static_cast<uint32_t>(m->m_DSNameList.size() - 1);
  CCmdUI ui(gone);
  f.frame->OnUpdateCommand(ui);
  EXPECT_FALSE(ui.m_bEnabled);
  CCmdUI first(33000);
  f.frame->OnUpdateCommand(first);
  EXPECT_TRUE(first.m_bEnabled);
  f.frame->ExecuteScanner(gone);
  ASSERT_EQ(f.messages.size(), 1);
  EXPECT_EQ(f.messages.back(), "指定されたスキャナーが検出できませんでした。");
  // The scanner submenu lists the names and the reload entry.
  ASSERT_NE(f.frame->GetScannerMenu(), nullptr);
  f.frame->RebuildScannerMenu();
  QStringList texts;
  for (QAction* a : f.frame->GetScannerMenu()->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains("&1 test:0")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("&3 gone:9")) << texts.join("|").toStdString();
  // 33010 loads the manager anew: the list is what SANE answers now.
  f.frame->OnCommand(33010);
  texts.clear();
  for (QAction* a : f.frame->GetScannerMenu()->actions()) texts << a->text();
  EXPECT_TRUE(m->IsLoaded());
  EXPECT_FALSE(texts.join("|").contains("gone:9")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("&1 test:0"));
}

// A device lookup of 3 s that finds no scanner, under the window's own host:
// the window's loop runs meanwhile under the wait window, the lookup is asked
// for once, and the selection then says that no scanner was found.
TEST(ScannerCommands, ASlowLookupRunsOnceWhileTheWindowStaysLive) {
  wintest::Environment();
  SaneFolder();
  const auto lookups = reinterpret_cast<int (*)()>(
      ::dlsym(::dlopen(SLOW_SANE_LIBRARY, RTLD_NOW | RTLD_LOCAL), "slow_sane_lookups"));
  ASSERT_NE(lookups, nullptr);
  ::setenv("FORMPEN_SANE_LIBRARY", SLOW_SANE_LIBRARY, 1);
  ::setenv("SLOW_SANE_LOOKUP_MS", "3000", 1);
  ::setenv("SLOW_SANE_NO_DEVICES", "1", 1);
  fptwain::SetTwainHost(nullptr);
  GetAppContext().hasMainWindow = true;
  auto frame = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame->Create());
  frame->show();

  int ticks = 0, ticksAtSelection = -1;
  bool waitShown = false, cancelShown = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    if (CWaitDlg* w = frame->GetWaitDlg(); w && w->isVisible()) {
      waitShown = true;
      cancelShown = cancelShown || w->IsCancelShown();
    }
  });
  tick.start(100);
  // Answers the selection (cancelled) and any message box once they are up.
  QString note;
  QStringList boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* select = dynamic_cast<fptwain::CTwainSelectDlg*>(modal)) {
      ticksAtSelection = ticks;
      if (!select->note()->isHidden()) note = select->note()->text();
      select->reject();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      box->reject();
    }
  });
  answer.start(50);

  const int before = lookups();
  QElapsedTimer took;
  took.start();
  frame->OnCommand(32906);
  const qint64 ms = took.elapsed();
  EXPECT_EQ(lookups() - before, 1);
  EXPECT_GE(ms, 3000);
  EXPECT_GE(ticksAtSelection, 20) << ms << " ms";
  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(cancelShown);
  EXPECT_TRUE(note.startsWith("スキャナーが見つかりません。")) << note.toStdString();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();

  // The next command looks again.
  frame->OnCommand(32906);
  EXPECT_EQ(lookups() - before, 2);

  frame.reset();
  ::unsetenv("FORMPEN_SANE_LIBRARY");
  ::unsetenv("SLOW_SANE_LOOKUP_MS");
  ::unsetenv("SLOW_SANE_NO_DEVICES");
  GetAppContext().hasMainWindow = false;
}

// A scan through the window's own dialogs: the end-of-batch question offers
// Cancel as its text says, with the warning icon, and Yes makes the page a
// new document.
TEST(ScannerCommands, TheWindowsOwnDialogsScanAndAskWithCancel) {
  wintest::Environment();
  SaneFolder();
  fptwain::SetTwainHost(nullptr);
  GetAppContext().hasMainWindow = true;
  auto frame = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame->Create());
  frame->show();
  if (!frame->GetScannerManager()->Init() || frame->GetScannerManager()->m_DSNameList.empty())
    GTEST_SKIP() << "SANE's test backend missing";
  QList<QMessageBox::StandardButtons> asked;
  QList<QMessageBox::Icon> icons;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* select = dynamic_cast<fptwain::CTwainSelectDlg*>(modal)) {
      select->list()->setCurrentRow(0);
      select->accept();
    } else if (auto* source = dynamic_cast<fptwain::CTwainSourceDlg*>(modal)) {
      source->resolutionBox()->setValue(50);
      source->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      asked << box->standardButtons();
      icons << box->icon();
      box->button(QMessageBox::Yes)->click();
    }
  });
  answer.start(50);
  frame->OnCommand(32906);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetDocumentCount() > 0; }, 20000));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(icons[0], QMessageBox::Warning);
  EXPECT_EQ(frame->GetActiveDoc()->GetPageCount(), 1);
  frame.reset();
  GetAppContext().hasMainWindow = false;
}

}  // namespace scanner_commands_test
