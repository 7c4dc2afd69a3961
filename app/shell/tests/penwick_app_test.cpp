#include "shell/penwick_app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "document/pw_settings.h"
#include "pdfwriter/pdf_settings.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "shell_test_util.h"
#include "uicommon/qxm_resource.h"
#include "win32/registry.h"
#include "win32/winspool.h"

namespace penwick_app_test {

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// The document side: a project opens when its file exists; "protected"
// projects want the password "secret". The job writes a small file.
class FakeDocuments : public CPWBatchDocuments {
public:
  void OpenProject(const icu::UnicodeString& path, const icu::UnicodeString& password,
                   const PasswordPrompt& prompt) override {
    std::string p = utf8(path);
    if (!fs::exists(p)) throw CUXError(22003, path);
    if (p.find("reported") != std::string::npos) throw CPWReportedFailure{22007};
    if (p.find("protected") != std::string::npos) {
      icu::UnicodeString given = password;
      if (given.isEmpty() && prompt && !prompt(given)) throw CUXError(22006);
      if (given != u"secret") throw CUXError(22002, path);
    }
    open = true;
  }
  bool HasActiveDocument() const override { return open; }
  void ExecuteBatchJob(const icu::UnicodeString& data, const icu::UnicodeString& output) override {
    if (!data.isEmpty() && !fs::exists(utf8(data))) throw CUXError(22001, data);
    WriteFile(utf8(output), failMidway ? "%PDF-half" : "%PDF-job");
    if (failMidway) throw std::runtime_error("disk full");
    if (onJob) onJob();
  }
  void CloseAll() override { open = false; }

  bool open = false;
  bool failMidway = false;
  std::function<void()> onJob;
};

class FakeSpooler : public CPWPrintSpooler {
public:
  icu::UnicodeString DefaultPrinter() override { return u"Dflt"; }
  bool PrintFile(const icu::UnicodeString& name, const std::string& path, const std::string& title) override {
    queue = utf8(name);
    bytes = ReadFile(path);
    this->title = title;
    return true;
  }
  std::string queue, bytes, title;
};

class Printers : public fpwin32::PrinterSource {
public:
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination q, d;
    q.name = u"Queue";
    d.name = u"Dflt";
    d.isDefault = true;
    return {q, d};
  }
};

class AppRun : public ::testing::Test {
protected:
  void SetUp() override {
    dir = home.root + "/work/";
    fs::create_directories(dir);
    WriteFile(dir + "p.fpjx", "project");
    WriteFile(dir + "protected.fpjx", "project");
    WriteFile(dir + "reported.fpjx", "project");
    WriteFile(dir + "data.csv", "a\r\n");
    fpwin32::SetPrinterSource(&printers);
  }
  void TearDown() override { fpwin32::SetPrinterSource(nullptr); }

  struct Result {
    int status;
    std::string out, err;
  };
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    for (auto& a : args)
      if (a.rfind("@/", 0) == 0) a = dir + a.substr(2);
    std::ostringstream out, err;
    std::istringstream in(input);
    CPenwickApp app;
    app.SetStreams({&out, &err, &in, false});
    app.SetBatchDocuments(&docs);
    app.SetPrintSpooler(&spooler);
    int status = app.Run(args);
    return {status, out.str(), err.str()};
  }

  TestHome home;
  std::string dir;
  FakeDocuments docs;
  FakeSpooler spooler;
  Printers printers;
};

std::string Text(unsigned id) { return utf8(FormpenLoadString(id)); }

TEST_F(AppRun, BatchJobsAndTheirFailures) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // "@/" stands for the work folder
  };
  const std::string open = "エラー:" + Text(21901);
  const Case cases[] = {
      {{"-d", "@/p.fpjx", "-o", "@/out.pdf"}, 0, ""},
      {{"-d", "@/p.fpjx", "-f", "@/data.csv", "-o", "@/out.pdf"}, 0, ""},
      {{"-d", "@/p.fpjx"}, 3, "エラー:" + Text(21903) + "\n"},
      {{"-d", "@/p.fpjx", "-o"}, 4, "エラー:" + Text(21904) + "\n"},
      {{"-d", "@/p.fpjx", "-d", "@/p.fpjx", "-o", "@/out.pdf"}, 5, "エラー:" + Text(21905) + "\n"},
      {{"-d", "@/none.fpjx", "-o", "@/out.pdf"}, 103, open + Text(22003) + dir + "none.fpjx\n"},
      {{"-d", "@/p.fpjx", "-f", "@/none.csv", "-o", "@/out.pdf"}, 101, "エラー:" + Text(22001) + dir + "none.csv (" + Text(21930) + ")\n"},
      {{"-d", "@/protected.fpjx", "-o", "@/out.pdf"}, 102, open + Text(22002) + dir + "protected.fpjx\n"},
      {{"-d", "@/protected.fpjx", "-k", "wrong", "-o", "@/out.pdf"}, 102, open + Text(22002) + dir + "protected.fpjx\n"},
      {{"-d", "@/reported.fpjx", "-o", "@/out.pdf"}, 107, ""},
      {{"-d", "@/p.fpjx", "-p", "Nope"}, 109, "エラー:" + Text(22009) + "Nope\n"},
      {{"-p", "Queue"}, 3, "エラー:" + Text(21903) + "\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    WriteFile(dir + "out.pdf", "old output");
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir + "out.pdf"), c.status == 0 ? "%PDF-job" : "old output");
  }
  // Nothing but the project's files and the output is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data.csv", "out.pdf", "p.fpjx", "protected.fpjx", "reported.fpjx"}));
}

TEST_F(AppRun, AJobThatFailsHalfwayLeavesTheOldOutput) {
  WriteFile(dir + "out.pdf", "old output");
  docs.failMidway = true;
  Result r = Run({"-d", "@/p.fpjx", "-o", "@/out.pdf"});
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "エラー:" + Text(22000) + "\n");
  EXPECT_EQ(ReadFile(dir + "out.pdf"), "old output");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5);
  // With no output before, none after.
  fs::remove(dir + "out.pdf");
  EXPECT_EQ(Run({"-d", "@/p.fpjx", "-o", "@/out.pdf"}).status, 100);
  EXPECT_FALSE(fs::exists(dir + "out.pdf"));
}

TEST_F(AppRun, HelpAndTheWindowMode) {
  Result help = Run({"-h", "-d"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, Text(23000) + "\n");
  EXPECT_EQ(help.err, "");
  // The window mode is not available: it stops before anything is opened.
  for (const auto& args : {std::vector<std::string>{}, {"@/p.fpjx"}, {"-w", "-d", "@/p.fpjx"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, kExitWindowMode);
    EXPECT_FALSE(docs.open);
  }
  // A relative file is named whole for the window, which may open it from another folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  std::ostringstream out, err;
  std::istringstream in;
  CPenwickApp app;
  app.SetStreams({&out, &err, &in, false});
  app.SetBatchDocuments(&docs);
  app.Run({"./sub/../p.fpjx"});
  fs::current_path(before);
  EXPECT_EQ(utf8(app.GetCommandLineInfo().m_strFileName), dir + "p.fpjx");
}

// A window side that records what it is asked.
class RecordingShell : public CPWWindowShell {
public:
  bool Start(CPenwickApp&, int& status) override {
    ++starts;
    status = kExitWindowMode;
    return startable;
  }
  int Run(CPenwickApp&) override {
    ++runs;
    return 0;
  }
  void ShowStartFailure(CPenwickApp&, const icu::UnicodeString& text) override { shown.push_back(utf8(text)); }
  bool startable = false;  // a display to start on
  int starts = 0, runs = 0;
  std::vector<std::string> shown;
};

// A start with the recording window side: its status and error stream.
std::pair<int, std::string> RunWithShell(FakeDocuments& docs, RecordingShell& shell, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  std::istringstream in;
  CPenwickApp app;
  app.SetStreams({&out, &err, &in, false});
  app.SetBatchDocuments(&docs);
  app.SetWindowShell(&shell);
  const int status = app.Run(args);
  return {status, err.str()};
}

// A runtime folder that cannot be used (XDG_RUNTIME_DIR a folder open to
// others) ends the start on the error stream, and the window mode says it in a
// message box too: started from a menu, no one reads the stream. A batch job
// has its stream only.
TEST_F(AppRun, AnUnusableRuntimeFolderIsShownWhereTheWindowWouldOpen) {
  const std::string open = home.root + "/open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  home.Set("XDG_RUNTIME_DIR", open);
  const std::string text = Text(21910) + open + " (" + Text(21934) + ")";
  for (const auto& args : {std::vector<std::string>{}, {"@/p.fpjx"}, {"-d", "@/p.fpjx", "-o", "@/out.pdf"}}) {
    std::vector<std::string> given = args;
    for (auto& a : given)
      if (a.rfind("@/", 0) == 0) a = dir + a.substr(2);
    const bool window = args.size() < 2;
    SCOPED_TRACE(window ? "window" : "batch");
    RecordingShell shell;
    const auto [status, err] = RunWithShell(docs, shell, given);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, Text(21900) + text + "\n");
    EXPECT_EQ(shell.shown, window ? std::vector<std::string>{text} : std::vector<std::string>{});
    EXPECT_EQ(shell.starts, 0);
    EXPECT_FALSE(docs.open);
  }
}

// Where no folder of the run's own can be had for its temporaries (TMPDIR open to all without
// the sticky bit, and the cache folder a file, or another user's), the window says why in a
// message box and ends as a job does, with 104, naming TMPDIR and the cache's folder: it never
// keeps its paper copies, print files or pasted pictures where others may replace them. With
// the cache usable, the window runs.
TEST_F(AppRun, AWindowWithoutARunFolderSaysSoAndEnds) {
  const std::string open = home.root + "/open", file = home.root + "/cache-file";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  WriteFile(file, "");
  home.Set("TMPDIR", open);
  struct Case {
    const char* what;
    std::string cache;
    std::string why;  // the cache folder's reason; empty: the window runs
  };
  // Caches of each kind the rule refuses, below the home: another user's, a link, open to all.
  const std::string theirs = home.root + "/theirs", linked = home.root + "/linked", shared = home.root + "/shared";
  fs::create_directories(theirs + "/Formpen");
  const bool root = ::geteuid() == 0 && ::chown((theirs + "/Formpen").c_str(), 65534, 65534) == 0;
  fs::create_directories(linked);
  fs::create_directory_symlink(home.root, linked + "/Formpen");
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  std::vector<Case> cases = {
      {"the cache a file", file, Text(21931)},
      {"the cache a link", linked, Text(21933)},
      {"the cache below a folder open to all", shared, Text(21934)},
      {"the cache usable", home.root + "/cache", ""},
  };
  if (root) cases.insert(cases.begin(), Case{"the cache another user's", theirs, Text(21934)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home.Set("XDG_CACHE_HOME", c.cache);
    const std::string text =
        Text(21914) + open + " (" + Text(21934) + ")、" + c.cache + "/Formpen/run (" + c.why + ")";
    for (const auto& args : {std::vector<std::string>{}, {"-d", "@/p.fpjx", "-o", "@/out.pdf"}}) {
      std::vector<std::string> given = args;
      for (auto& a : given)
        if (a.rfind("@/", 0) == 0) a = dir + a.substr(2);
      const bool window = args.empty();
      SCOPED_TRACE(window ? "window" : "batch");
      RecordingShell shell;
      shell.startable = true;
      const auto [status, err] = RunWithShell(docs, shell, given);
      if (c.why.empty()) {
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(shell.runs, window ? 1 : 0);
        continue;
      }
      EXPECT_EQ(status, 104);
      EXPECT_EQ(err, Text(21900) + text + "\n");
      EXPECT_EQ(shell.shown, window ? std::vector<std::string>{text} : std::vector<std::string>{});
      EXPECT_EQ(shell.runs, 0);
      EXPECT_TRUE(fs::is_empty(open));
    }
  }
}

TEST_F(AppRun, PasswordsFromTheEnvironmentAndTheInput) {
  home.Set("FORMPEN_PASSWORD", "secret");
  EXPECT_EQ(Run({"-d", "@/protected.fpjx", "-o", "@/out.pdf"}).status, 0);
  // "-k" wins over the environment.
  EXPECT_EQ(Run({"-d", "@/protected.fpjx", "-k", "wrong", "-o", "@/out.pdf"}).status, 102);
  home.Unset("FORMPEN_PASSWORD");
  EXPECT_EQ(Run({"-q", "-d", "@/protected.fpjx", "-o", "@/out.pdf"}, "secret\n").status, 0);
  EXPECT_EQ(Run({"-q", "-d", "@/protected.fpjx", "-o", "@/out.pdf"}, "nope\n").status, 102);
  Result abandoned = Run({"-q", "-d", "@/protected.fpjx", "-o", "@/out.pdf"}, "");
  EXPECT_EQ(abandoned.status, 106);
}

TEST_F(AppRun, PrintingHandsThePdfToTheQueue) {
  Result r = Run({"-d", "@/p.fpjx", "-p", "Queue"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(spooler.queue, "Queue");
  EXPECT_EQ(spooler.bytes, "%PDF-job");
  EXPECT_EQ(spooler.title, "p.fpjx");
  EXPECT_EQ(Run({"-d", "@/p.fpjx", "-p", "@stdprn"}).status, 0);
  EXPECT_EQ(spooler.queue, "Dflt");
  // "@PDF" with both paths is PDF output, not printing.
  spooler.queue.clear();
  EXPECT_EQ(Run({"-d", "@/p.fpjx", "-p", "@PDF", "-o", "@/out.pdf"}).status, 0);
  EXPECT_EQ(spooler.queue, "");
  EXPECT_EQ(ReadFile(dir + "out.pdf"), "%PDF-job");
}

TEST_F(AppRun, SettingsWrittenAtExitAreReadByTheNextRun) {
  docs.onJob = [] {
    CPenwickApp* app = CPenwickApp::Get();
    app->GetSettings()->m_unitType = 0;
    app->GetSettings()->m_textBoxColor = 0x123456;
    app->GetPdfSettings()->m_info.m_strAuthor = u"著者";
    app->GetPdfSettings()->m_bModified = 1;
  };
  ASSERT_EQ(Run({"-d", "@/p.fpjx", "-o", "@/out.pdf"}).status, 0);
  EXPECT_TRUE(fs::exists(home.SettingsFolder() + "PWSettings.xml"));
  EXPECT_EQ(std::system(("xmllint --noout '" + home.SettingsFolder() + "PWSettings.xml'").c_str()), 0);

  int unit = -1, color = -1;
  std::string author, unitText;
  docs.onJob = [&] {
    CPenwickApp* app = CPenwickApp::Get();
    unit = app->GetSettings()->m_unitType;
    color = app->GetSettings()->m_textBoxColor;
    author = utf8(app->GetPdfSettings()->m_info.m_strAuthor);
    unitText = utf8(app->GetUnitText());
  };
  ASSERT_EQ(Run({"-d", "@/p.fpjx", "-o", "@/out.pdf"}).status, 0);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(unitText, "mm");
  EXPECT_EQ(color, 0x123456);
  EXPECT_EQ(author, "著者");
}

TEST_F(AppRun, ASecondInstance) {
  fpwin32::InstanceLock running("FormpenApplication");
  ASSERT_EQ(running.Acquire(), fpwin32::InstanceLock::kOwned);
  fpwin32::InstanceListener listener;
  ASSERT_TRUE(listener.Listen(running.SocketPath()));

  Result batch = Run({"-d", "@/p.fpjx", "-o", "@/out.pdf"});
  EXPECT_EQ(batch.status, kExitAlreadyRunning);
  EXPECT_EQ(batch.err, "エラー:アプリケーションは既に起動中です。二重起動はできません。\n");
  EXPECT_FALSE(fs::exists(dir + "out.pdf"));

  std::atomic<int64_t> got{-1};
  auto serve = [&] { return std::thread([&] { listener.Serve(5000, [&](uint32_t m) { got = m; }); }); };
  std::thread t = serve();
  Result window = Run({"@/p.fpjx"});
  t.join();
  EXPECT_EQ(window.status, 0);
  EXPECT_EQ(window.err + window.out, "");
  EXPECT_EQ(got.load(), 32769);
  CPenwickApp reader;
  EXPECT_EQ(utf8(reader.GetProfileString(u"Settings", u"Temp")), dir + "p.fpjx");

  // A name relative to the second instance's folder reaches the first one whole.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  got = -1;
  t = serve();
  Result relative = Run({"./sub/../p.fpjx"});
  t.join();
  fs::current_path(before);
  EXPECT_EQ(relative.status, 0);
  EXPECT_EQ(got.load(), 32769);
  EXPECT_EQ(utf8(reader.GetProfileString(u"Settings", u"Temp")), dir + "p.fpjx");

  reader.WriteProfileString(u"Settings", u"Temp", u"");
  got = -1;
  t = serve();
  Result plain = Run({});
  t.join();
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err + plain.out, "");
  EXPECT_EQ(got.load(), 0);  // only brought to the front
  EXPECT_EQ(utf8(reader.GetProfileString(u"Settings", u"Temp")), "");
}

TEST_F(AppRun, HelpTopicsAndTheInstallFolder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Formpen\\5.0\\AppID\\", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            0);
  const char16_t value[] = u"/opt/formpen";
  ASSERT_EQ(RegSetValueExW(key, u"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value), 0);
  RegCloseKey(key);

  CPenwickApp app;
  std::ostringstream out, err;
  app.SetStreams({&out, &err, nullptr, false});
  app.Run({"-h"});
  EXPECT_EQ(utf8(app.m_strInstallFolder), "/opt/formpen/");
  struct Topic {
    int id;
    const char* page;
  };
  const Topic topics[] = {{192, "DataSource.htm"}, {196, "DataTray.htm"}, {24012, "TrimingRange.htm"},
                          {118, "ToolOptionIccprofile.htm"}, {1539, "PrnSetupDlgOrd.htm"}, {4242, "index.htm"}};
  for (const Topic& t : topics)
    EXPECT_EQ(utf8(app.GetHelpTopicPath(t.id)), std::string("/opt/formpen/FormpenHelp.chm::/html_ja/") + t.page);

  std::vector<std::string> opened;
  QXMFCCommon::qxm_SetShellOpenHandler([&](const icu::UnicodeString& t) { opened.push_back(utf8(t)); });
  app.m_strInstallFolder = u"/opt/other/";
  app.ShowHelp(211);
  QXMFCCommon::qxm_SetShellOpenHandler(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"/opt/other/FormpenHelp.chm::/html_ja/SetPaper.htm"});
}

TEST_F(AppRun, SuiteToolLink) {
  CPenwickApp app;
  const std::string link = dir + "job.RIDURA";
  WriteFile(link, "master.fpjx\r\nrest\n");
  EXPECT_FALSE(app.OpenSuiteToolLinkFile(U(dir + "p.fpjx")));
  EXPECT_FALSE(app.AppendLineToLogFile(u"x"));
  EXPECT_TRUE(app.OpenSuiteToolLinkFile(U(link)));
  EXPECT_EQ(utf8(app.m_strSuiteMasterFile), "master.fpjx");
  EXPECT_TRUE(app.OpenSuiteToolLinkFile(U(dir + "JOB.ridura")));  // the active link, by name
  EXPECT_TRUE(app.AppendLineToLogFile(U(dir + "out.pdf")));
  EXPECT_FALSE(app.AppendLineToLogFile(u""));
  EXPECT_EQ(ReadFile(link), "master.fpjx\r\nrest\n" + dir + "out.pdf\n");
  fs::remove(link);
  EXPECT_FALSE(app.CheckSuiteToolLink());
  EXPECT_TRUE(app.m_strSuiteLinkFile.isEmpty());
  // A link file with an empty first line is answered but not kept.
  WriteFile(dir + "empty.ridura", "\nx\n");
  EXPECT_TRUE(app.OpenSuiteToolLinkFile(U(dir + "empty.ridura")));
  EXPECT_FALSE(app.CheckSuiteToolLink());
  EXPECT_FALSE(app.OpenSuiteToolLinkFile(U(dir + "missing.ridura")));

  // A batch job opened through a link file reports its output there.
  WriteFile(link, "master.fpjx\n");
  EXPECT_EQ(Run({"-d", link, "-o", "@/out.pdf"}).status, 0);
  EXPECT_EQ(ReadFile(link), "master.fpjx\n" + dir + "out.pdf\n");
}

// The window's file that is no UTF-8 is refused as batch refuses it, its bytes
// shown: no window, no file of another name opened or handed on.
TEST_F(AppRun, TheWindowsFileThatIsNoUtf8IsRefusedWithItsBytes) {
  WriteFile(dir + "x\xef\xbf\xbdy.fpjx", "project");
  for (const auto& args : {std::vector<std::string>{dir + "x\xffy.fpjx"}, {"-w", "-d", dir + "x\xffy.fpjx"}}) {
    SCOPED_TRACE(args.size());
    RecordingShell shell;
    const auto [status, err] = RunWithShell(docs, shell, args);
    EXPECT_EQ(status, 1);
    const std::string text = Text(22006) + dir + "x\\xFFy.fpjx (" + Text(21947) + ")";
    EXPECT_EQ(err, Text(21900) + text + "\n");
    EXPECT_EQ(shell.shown, std::vector<std::string>{text});
    EXPECT_EQ(shell.starts, 0);
    EXPECT_FALSE(docs.open);
  }
}

// The line goes through the descriptor the link file was read by: a link put
// at its name afterwards leads nowhere, and only the user's own file is written.
TEST_F(AppRun, TheSuiteToolsLineGoesToTheFileThatWasRead) {
  const std::string link = dir + "job.ridura", moved = dir + "moved.ridura", victim = dir + "victim";
  WriteFile(victim, "precious");
  WriteFile(link, "master.fpjx\n");
  {
    CPenwickApp app;
    ASSERT_TRUE(app.OpenSuiteToolLinkFile(U(link)));
    fs::rename(link, moved);
    fs::create_symlink(victim, link);
    EXPECT_TRUE(app.AppendLineToLogFile(U(dir + "out.pdf")));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ReadFile(moved), "master.fpjx\n" + dir + "out.pdf\n");
    // Gone from every folder: the link ends, nothing is written.
    fs::remove(moved);
    EXPECT_FALSE(app.AppendLineToLogFile(U(dir + "again.pdf")));
    EXPECT_TRUE(app.m_strSuiteLinkFile.isEmpty());
    EXPECT_EQ(ReadFile(victim), "precious");
  }
  if (::geteuid() != 0) return;  // another user's file needs root to leave
  fs::remove(link);
  WriteFile(link, "master.fpjx\n");
  ASSERT_EQ(::chown(link.c_str(), 65534, 65534), 0);
  CPenwickApp app;
  EXPECT_TRUE(app.OpenSuiteToolLinkFile(U(link)));
  EXPECT_EQ(utf8(app.m_strSuiteMasterFile), "master.fpjx");
  EXPECT_FALSE(app.AppendLineToLogFile(U(dir + "out.pdf")));
  EXPECT_EQ(ReadFile(link), "master.fpjx\n");
}

}  // namespace

}  // namespace penwick_app_test
