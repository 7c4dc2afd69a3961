// The data file command in the window: a workbook loads the records its CSV
// holds, with the conversion's progress window; Cancel leaves the data as it
// was; a refused workbook's reason reaches the message box.
#include <QMdiArea>
#include <QTimer>

#include <dirent.h>

#include <filesystem>
#include <set>

#include "commands/command_dialogs.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "miscfuncs/pathutil.h"
#include "shell/sheet_converter.h"
#include "window/data_file_progress.h"
#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

// The data file command, which Load sends to the frame. It asks for a path through the command
// dialogs, so a scripted answer has to be waiting when it runs.
constexpr uint32_t kDataFileCommand = 32990;

// Copies the cells of sheet 0 as UTF-8, so that the rows of one load can still be compared after
// the document has taken in another file. A document with no sheets gives an empty result, the
// same as a sheet with no rows.
std::vector<std::vector<std::string>> RecordsOf(const CPenwickDoc& doc) {
  std::vector<std::vector<std::string>> rows;
  if (doc.m_dataSource.GetSheetCount() == 0) return rows;
  for (const auto& row : doc.m_dataSource.GetSheet(0)->m_rows) {
    std::vector<std::string> cells;
    for (const icu::UnicodeString& c : *row) cells.push_back(utf8(c));
    rows.push_back(cells);
  }
  return rows;
}

// The names in the temporary folder, leaving out those that start with a dot. The tests take them
// before and after a load: equal sets show that the conversion left nothing behind. A folder that
// cannot be opened gives an empty set.
std::set<std::string> ConverterFiles() {
  char folder[600];
  GetTemporaryPath(folder);
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder)) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// Copies of the data files: the converter opens a workbook exclusively, and
// other tests read the same examples at the same time.
struct DataCopies {
  std::string dir, csv, xls, password;
  DataCopies() {
    // mkdtemp writes the name it made over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/window_dataXXXXXX";
    dir = ::mkdtemp(tmpl);
    csv = dir + "/order form.csv";
    xls = dir + "/order form.xls";
    password = dir + "/lo_password.xls";
    std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.csv", csv);
    std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.xls", xls);
    std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/sheet2csv/tests/data/lo_password.xls", password);
  }
  ~DataCopies() {
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Members go in reverse order of declaration: the scope ends before the context it was made from,
// and the frame is gone before the copied files are removed.
struct DataFileWindow {
  DataCopies files;
  CMainFrame frame;
  CPWScriptedDialogs dialogs;
  AppContext context;
  std::unique_ptr<ScopedAppContext> scope;
  std::vector<std::string> boxes;
  CPenwickDoc* doc = nullptr;

  DataFileWindow() {
    // As the application's start does.
    pwshell::InstallSheetConverter();
    // Starts from the context in force and replaces the message callback alone, so that messages
    // are collected in boxes and no modal window stops the test.
    context = GetAppContext();
    context.showMessage = [this](const icu::UnicodeString& text) { boxes.push_back(utf8(text)); };
    scope = std::make_unique<ScopedAppContext>(context);
    EXPECT_TRUE(frame.Create());
    // In place of the frame's own dialogs.
    SetCommandDialogs(&dialogs);
    frame.show();
    doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  }
  // This body runs before the members are destroyed, so the pointer to dialogs is taken back while
  // dialogs still exists.
  ~DataFileWindow() { SetCommandDialogs(nullptr); }

  void Load(const std::string& path) {
    // Queued before the command, which asks for the path while OnCommand runs. The tests read the
    // document as soon as Load returns, so a conversion has to be finished by then.
    dialogs.answers.push_back(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(path)));
    frame.OnCommand(kDataFileCommand);
  }
};

TEST(DataFileWindow, AWorkbookLoadsTheRecordsOfItsCsvWithAProgressWindow) {
  DataFileWindow w;
  ASSERT_TRUE(w.doc);
  const std::set<std::string> before = ConverterFiles();
  w.Load(w.files.csv);
  const auto fromCsv = RecordsOf(*w.doc);
  // Without this count, two loads that both gave nothing would compare equal further down.
  ASSERT_EQ(fromCsv.size(), 5u);

  bool seen = false, frameLocked = false;
  // The test runs no event loop of its own: the timer fires when the load handles events during
  // the conversion, the time when the progress window is up. If it never fired, both flags would
  // stay false and the test would fail.
  QTimer::singleShot(0, &w.frame, [&] {
    CCancelDialog* dlg = w.frame.GetDataFileProgress()->GetDialog();
    seen = dlg && dlg->isVisible();
    frameLocked = !w.frame.GetMdiClient()->isEnabled();
  });
  w.Load(w.files.xls);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(frameLocked);
  EXPECT_EQ(RecordsOf(*w.doc), fromCsv);
  EXPECT_EQ(utf8(w.doc->m_dataSourcePath), w.files.xls);
  // The conversion has asked at least once whether to go on; after it the window is gone and the
  // frame can be used again.
  EXPECT_GT(w.frame.GetDataFileProgress()->GetCheckCount(), 0);
  EXPECT_EQ(w.frame.GetDataFileProgress()->GetDialog(), nullptr);
  EXPECT_TRUE(w.frame.GetMdiClient()->isEnabled());
  EXPECT_EQ(w.boxes, std::vector<std::string>());
  EXPECT_EQ(ConverterFiles(), before);
}

TEST(DataFileWindow, CancelLeavesTheDataAsItWas) {
  DataFileWindow w;
  ASSERT_TRUE(w.doc);
  const std::set<std::string> before = ConverterFiles();
  w.Load(w.files.csv);
  const auto fromCsv = RecordsOf(*w.doc);
  ASSERT_EQ(fromCsv.size(), 5u);
  // The first check finds the window up and presses its Cancel.
  QTimer::singleShot(0, &w.frame, [&] {
    if (CCancelDialog* dlg = w.frame.GetDataFileProgress()->GetDialog()) dlg->reject();
  });
  w.Load(w.files.xls);
  EXPECT_TRUE(w.frame.GetDataFileProgress()->Cancelled());
  EXPECT_EQ(RecordsOf(*w.doc), fromCsv);
  // The path is checked along with the records, since a cancelled load must change neither.
  EXPECT_EQ(utf8(w.doc->m_dataSourcePath), w.files.csv);
  // The user's own stop is no conversion failure to tell.
  for (const std::string& b : w.boxes) EXPECT_EQ(b.find("変換できません"), std::string::npos) << b;
  EXPECT_EQ(ConverterFiles(), before);
}

TEST(DataFileWindow, ARefusedWorkbooksReasonReachesTheMessageBox) {
  DataFileWindow w;
  ASSERT_TRUE(w.doc);
  w.Load(w.files.password);
  ASSERT_FALSE(w.boxes.empty());
  EXPECT_NE(w.boxes.front().find("暗号化"), std::string::npos) << w.boxes.front();
  EXPECT_NE(w.boxes.front().find("lo_password.xls"), std::string::npos) << w.boxes.front();
  // Nothing was loaded before in this window, so a refused workbook leaves the document with no
  // sheet at all.
  EXPECT_EQ(w.doc->m_dataSource.GetSheetCount(), 0);
}

}  // namespace
