// Project kinds, default output names, the backup copy and the save flow
// under scripted dialog answers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <sstream>

#include "fptest/run_command.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "commands/save_commands.h"
#include "document/doc_window.h"
#include "document/project_package.h"
#include "foundation/resource_strings.h"
#include "document/pw_settings.h"
#include "format_test_util.h"
#include "fptest/full_disk.h"
#include "pdfoutput/document_pdf_output.h"

namespace save_commands_test {

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

TEST(ProjectFileKind, FirstBytesTellTheKind) {
  struct Case {
    std::string bytes;
    int32_t kind;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04rest", 8), 4},
      {std::string("\x02\x01\x00\xff", 4), 3},
      {std::string("\x50\x34\x02\xfa", 4), 100},
      {"", 0},
      {"%PDF-1.4", 0},
      {"PK", 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    EXPECT_EQ(GetProjectFileKind(in), c.kind) << c.bytes.size();
    EXPECT_EQ(in.tellg(), 0);
  }
}

class SaveCommands : public fmttest::FormatFixture {
protected:
  void TearDown() override {
    SetSaveHooks(CPWSaveHooks());
    FormatFixture::TearDown();
  }
};

TEST_F(SaveCommands, PdfOutputProposesTheFirstFreeNumberedName) {
  doc().SetPathName(U(dir.file("form.fpjx")));
  EXPECT_EQ(GetDefaultPdfOutputPath(doc()), U(dir.file("form(1).pdf")));
  std::ofstream(dir.file("form(1).pdf")) << "x";
  EXPECT_EQ(GetDefaultPdfOutputPath(doc()), U(dir.file("form(2).pdf")));
  // A last output path in an existing folder wins.
  doc().m_outputPath = U(dir.file("last.pdf"));
  EXPECT_EQ(GetDefaultPdfOutputPath(doc()), U(dir.file("last.pdf")));
  doc().m_outputPath = U(dir.file("gone/last.pdf"));
  EXPECT_EQ(GetDefaultPdfOutputPath(doc()), U(dir.file("form(2).pdf")));
}

TEST_F(SaveCommands, TheBackupOptionCopiesTheTargetFirst) {
  const std::string target = dir.file("a.fpjx");
  std::ofstream(target, std::ios::binary) << "old project";
  app.settings->m_optionFlags &= ~0x4000;
  ASSERT_TRUE(BackupBeforeSave(U(target)));
  EXPECT_FALSE(fs::exists(target + ".$"));
  app.settings->m_optionFlags |= 0x4000;
  ASSERT_TRUE(BackupBeforeSave(U(target)));
  EXPECT_EQ(ReadAll(target + ".$"), "old project");
  // The backup is as open as the file it copies, never more.
  const mode_t mask = ::umask(022);
  for (mode_t mode : {0600, 0640, 04755}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(BackupBeforeSave(U(target)));
    struct stat st {};
    ASSERT_EQ(::stat((target + ".$").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777);
  }
  // A 0600 file whose access-control list lets one other user in keeps that
  // list in its backup, and opens it to its group no more than it was.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  if (fptest::RunCommand("setfacl -m u:nobody:rw,g::- " + fptest::ShellQuote(target) + " 2>&1").ok()) {
    ASSERT_TRUE(BackupBeforeSave(U(target)));
    const std::string list = fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(target) + " 2>/dev/null").text;
    EXPECT_NE(list.find("group::---"), std::string::npos) << list;
    EXPECT_EQ(fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(target + ".$") + " 2>/dev/null").text, list);
  }
  ::umask(mask);
  // No target: nothing to copy.
  ASSERT_TRUE(BackupBeforeSave(U(dir.file("new.fpjx"))));
  EXPECT_FALSE(fs::exists(dir.file("new.fpjx.$")));
}

TEST_F(SaveCommands, SavingADocumentFromAPdfAsksOnceThenSavesWithoutTheDialog) {
  doc().m_openKind = 4;
  doc().m_sourcePath = U(dir.file("paper.pdf"));
  const std::string target = dir.file("paper.fpjx");
  CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(U(target));
  a.filterIndex = 1;
  Answer(a);
  const icu::UnicodeString given = U(target);
  ASSERT_TRUE(DoSave(doc(), &given, true));
  ASSERT_EQ(dialogs.asked, (std::vector<std::string>{"save"}));
  EXPECT_EQ(dialogs.lastSave.filterIndex, 1);
  EXPECT_EQ(dialogs.lastSave.path, U(dir.file("paper.fpjx")));
  EXPECT_EQ(doc().m_openKind, 2);
  EXPECT_EQ(doc().GetPathName(), U(target));
  EXPECT_FALSE(doc().IsModified());
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(GetProjectFileKind(in), 4);
  // Again: no dialog.
  ASSERT_TRUE(DoSave(doc(), &given, true));
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(SaveCommands, CancelSavesNothingAndAFailedSaveKeepsThePreviousFile) {
  doc().m_openKind = 4;
  const std::string target = dir.file("keep.pdf");
  std::ofstream(target, std::ios::binary) << "previous bytes";
  Answer(CPWScriptedDialogs::Cancel());
  EXPECT_FALSE(DoSave(doc(), nullptr, true));
  EXPECT_EQ(doc().m_outputPageCount, 0);
  // The PDF writer fails: the old file stays as it was.
  CPWSaveHooks hooks;
  hooks.outputPDF = [](CPenwickDoc&, const std::vector<CPWDataSourceIterator>&, PWPdfOutputRequest r) {
    return r.m_bEmbedProject == 1 && false;
  };
  SetSaveHooks(hooks);
  CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(U(target));
  a.filterIndex = 2;
  Answer(a);
  EXPECT_FALSE(DoSave(doc(), nullptr, true));
  EXPECT_EQ(ReadAll(target), "previous bytes");
  EXPECT_TRUE(doc().GetPathName().isEmpty());
}

// A name the dialog could not show as it is (bytes that are no UTF-8, shown as
// U+FFFD) is refused and named: no file of the replaced name is written.
TEST_F(SaveCommands, ANameTheDialogCouldNotShowIsRefused) {
  for (int filter : {1, 2}) {
    SCOPED_TRACE(filter);
    doc().m_openKind = 4;
    dialogs.messages.clear();
    dialogs.messageTexts.clear();
    const icu::UnicodeString chosen =
        U(dir.file("x")) + static_cast<char16_t>(0xFFFD) + U(filter == 1 ? "y.fpjx" : "y.pdf");
    CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(chosen);
    a.filterIndex = filter;
    Answer(a);
    EXPECT_FALSE(DoSave(doc(), nullptr, true));
    EXPECT_FALSE(fs::exists(fmttest::Utf8(chosen)));
    ASSERT_EQ(dialogs.messages, (std::vector<uint32_t>{22004}));
    EXPECT_NE(dialogs.messageTexts[0].indexOf(chosen + u" (" + FormpenErrorReason(EILSEQ) + u")"), -1);
    EXPECT_TRUE(doc().GetPathName().isEmpty());
  }
}

TEST_F(SaveCommands, AFailedProjectSaveLeavesThePreviousFileByteForByte) {
  doc().m_openKind = 2;
  const std::string target = dir.file("kept.fpjx");
  std::ofstream(target, std::ios::binary) << "PK previous project";
  doc().SetPathName(U(target));
  // The paper the package must carry is gone.
  fs::remove(fmttest::Utf8(doc().GetTempFileName()));
  const icu::UnicodeString given = U(target);
  EXPECT_FALSE(DoSave(doc(), &given, true));
  EXPECT_EQ(ReadAll(target), "PK previous project");
  EXPECT_TRUE(dialogs.asked.empty());
}

// A save onto a disk that runs out of room says so, with the file and why, and
// leaves the previous file and the document's modified mark as they were.
TEST_F(SaveCommands, ASaveOntoAFullDiskSaysSoAndKeepsThePreviousFile) {
  fptest::FullDisk disk(dir.file("small"));
  if (!disk.mounted()) GTEST_SKIP() << "needs a tmpfs of its own (root)";
  const std::string target = disk.file("full.fpjx");
  std::ofstream(target, std::ios::binary) << "PK previous project";
  ASSERT_TRUE(disk.Fill());
  doc().m_openKind = 2;
  doc().SetPathName(U(target));
  doc().SetModifiedFlag(true);
  doccmd::CommandTable& commands = doccmd::GetDocCommands();
  commands.Execute(doc(), cmdid::kFileSave);
  ASSERT_EQ(dialogs.messages, (std::vector<uint32_t>{22004}));
  EXPECT_NE(dialogs.messageTexts[0].indexOf(U(target) + u" (" + FormpenErrorReason(ENOSPC) + u")"), -1)
      << fmttest::Utf8(dialogs.messageTexts[0]);
  EXPECT_EQ(ReadAll(target), "PK previous project");
  EXPECT_TRUE(doc().IsModified());
  // Nothing left beside it but the filler.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.folder()), fs::directory_iterator()), 2);
}

// The menu's Save and Save As reach the save flow through the command table.
TEST_F(SaveCommands, SaveAndSaveAsCommandsWriteTheProject) {
  doccmd::CommandTable& commands = doccmd::GetDocCommands();
  doc().m_openKind = 2;
  const std::string target = dir.file("form.fpjx");
  doc().SetPathName(U(target));
  doc().SetModifiedFlag(false);
  EXPECT_FALSE(commands.Update(doc(), cmdid::kFileSave).m_bEnabled);
  EXPECT_TRUE(commands.Update(doc(), cmdid::kFileSaveAs).m_bEnabled);
  doc().SetModifiedFlag(true);
  ASSERT_TRUE(commands.Update(doc(), cmdid::kFileSave).m_bEnabled);
  // Save: the document's own file, no dialog.
  ASSERT_TRUE(commands.Execute(doc(), cmdid::kFileSave));
  EXPECT_TRUE(dialogs.asked.empty());
  {
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(GetProjectFileKind(in), 4);
  }
  EXPECT_FALSE(doc().IsModified());
  EXPECT_FALSE(commands.Update(doc(), cmdid::kFileSave).m_bEnabled);
  // Save As: asks, writes the chosen file and takes its name.
  const std::string other = dir.file("copy.fpjx");
  CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(U(other));
  a.filterIndex = 1;
  Answer(a);
  ASSERT_TRUE(commands.Execute(doc(), cmdid::kFileSaveAs));
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"save"}));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(doc().GetPathName(), U(other));
}

// Save As into a folder whose default access-control list closes others out:
// the new project is closed to them as any new file there is (getfacl).
TEST_F(SaveCommands, ANewProjectTakesItsFoldersDefaultList) {
  const std::string folder = dir.file("closed");
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  if (!fptest::RunCommand("setfacl -d -m u::rwx,g::rwx,o::--- " + fptest::ShellQuote(folder) + " 2>&1").ok())
    GTEST_SKIP() << "no access-control lists here";
  doccmd::CommandTable& commands = doccmd::GetDocCommands();
  doc().m_openKind = 2;
  doc().SetPathName(U(dir.file("form.fpjx")));
  const std::string target = folder + "/form.fpjx";
  CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(U(target));
  a.filterIndex = 1;
  Answer(a);
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(commands.Execute(doc(), cmdid::kFileSaveAs));
  ::umask(mask);
  const std::string list = fptest::RunCommand("getfacl -cp " + fptest::ShellQuote(target) + " 2>/dev/null").text;
  EXPECT_NE(list.find("other::---"), std::string::npos) << list;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

TEST_F(SaveCommands, OutputPagesCountTheFurtherRecords) {
  OpenPaper({{595, 842}, {595, 842}, {595, 842}});
  doc().m_currentPage = 2;
  Add(PWOBJ_FIELDBOX, {0, 0, 2000, 500})->SetRepeatData(true);
  ASSERT_TRUE(SetDataSourceText(doc(), "1\n2\n3\n4\n5\n"));
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  EXPECT_EQ(CountOutputPages(doc(), starts, mergePage), 7);
  EXPECT_EQ(mergePage, 2);
  EXPECT_EQ(starts.size(), 4u);
  doc().m_bAllPagesRepeat = true;
  EXPECT_EQ(CountOutputPages(doc(), starts, mergePage), 15);
}

TEST_F(SaveCommands, PdfOutputHandsTheChosenPathToTheWriter) {
  doc().SetPathName(U(dir.file("form.fpjx")));
  std::vector<std::string> written;
  CPWSaveHooks hooks;
  hooks.outputPDF = [&](CPenwickDoc&, const std::vector<CPWDataSourceIterator>&, PWPdfOutputRequest r) {
    std::string p;
    r.m_pszPath.toUTF8String(p);
    written.push_back(p + (r.m_bEmbedProject ? " edit" : " plain"));
    return true;
  };
  SetSaveHooks(hooks);
  Answer(CPWScriptedDialogs::Text(U(dir.file("out.pdf"))));
  ASSERT_TRUE(Update(cmdid::kPdfOutput).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kPdfOutput));
  EXPECT_EQ(dialogs.lastSave.path, U(dir.file("form(1).pdf")));
  EXPECT_FALSE(dialogs.lastSave.showPassword);
  EXPECT_EQ(written, (std::vector<std::string>{dir.file("out.pdf") + " plain"}));
  EXPECT_EQ(doc().m_outputPath, U(dir.file("out.pdf")));
  EXPECT_EQ(doc().m_outputPageCount, 0);
}

// The status bar's texts.
class StatusWindow : public CPWDocWindow {
public:
  void SetStatusPaneText(int pane, const icu::UnicodeString& text) override {
    if (pane == 0) texts.push_back(text);
  }
  std::vector<icu::UnicodeString> texts;
};

// The data source's messages.
struct DataMessages {
  std::vector<std::string> texts;
  DataMessages() {
    CPWDataSource::SetMessagePresenter([this](const icu::UnicodeString& t) { texts.push_back(fmttest::Utf8(t)); });
  }
  ~DataMessages() { CPWDataSource::SetMessagePresenter(nullptr); }
};

std::string ProjectXmlOf(const std::string& package) {
  CPWPackageReader r;
  std::string xml;
  if (!r.Open(package) || !r.ExtractToString(ProjectEntryName("project.xml"), xml)) return "";
  return xml;
}

// A project received from someone names a file of the user's as its data: it
// is not read by a save, so what the project carries on is only its own data,
// and the status bar says the file was not read. Data the user loads or
// re-reads is re-read by each save as before.
TEST_F(SaveCommands, ASaveRereadsOnlyDataTheUserLoaded) {
  StatusWindow window;
  SetDocWindow(&window);
  const std::string marker = dir.file("marker.csv");
  std::ofstream(marker) << "MARKER\r\n";
  Add(PWOBJ_FIELDBOX, {0, 0, 2000, 500});
  ASSERT_TRUE(SetDataSourceText(doc(), "own\r\n"));
  doc().m_dataSourcePath = U(marker);
  doc().m_openKind = 2;
  const std::string received = dir.file("received.fpjx");
  const icu::UnicodeString given = U(received);
  doc().SetPathName(given);
  ASSERT_TRUE(DoSave(doc(), &given, true));
  ASSERT_NE(ProjectXmlOf(received).find(">own<"), std::string::npos) << ProjectXmlOf(received);

  app.doc = std::make_unique<CPenwickDoc>();
  app.context.activeDoc = app.doc.get();
  doc().LoadFromXml(given, 4);
  ASSERT_EQ(fmttest::Utf8(doc().m_dataSourcePath), marker);
  window.texts.clear();
  for (const char* name : {"first.fpjx", "second.fpjx"}) {
    SCOPED_TRACE(name);
    CPWScriptedDialogs::Answer a = CPWScriptedDialogs::Text(U(dir.file(name)));
    a.filterIndex = 1;
    Answer(a);
    ASSERT_TRUE(DoSave(doc(), nullptr, true));
    const std::string xml = ProjectXmlOf(dir.file(name));
    EXPECT_NE(xml.find(">own<"), std::string::npos);
    EXPECT_EQ(xml.find("MARKER"), std::string::npos);
    ASSERT_FALSE(window.texts.empty());
    EXPECT_EQ(window.texts.back(), FormpenLoadString(21943));
  }

  // Asked for, the file is read, and from then on each save re-reads it.
  OnRecalculate(doc());
  EXPECT_EQ(fmttest::Utf8(doc().m_dataSource.GetSheet(0)->GetRow(0)->at(0)), "MARKER");
  std::ofstream(marker) << "CHANGED\r\n";
  window.texts.clear();
  const icu::UnicodeString second = U(dir.file("second.fpjx"));
  ASSERT_TRUE(DoSave(doc(), &second, true));
  EXPECT_EQ(fmttest::Utf8(doc().m_dataSource.GetSheet(0)->GetRow(0)->at(0)), "CHANGED");
  EXPECT_TRUE(window.texts.empty());
  SetDocWindow(nullptr);
}

// A data path that names a FIFO holds neither a save nor a re-read: the
// project's own FIFO is not read at all, and one the user's file became, or
// one re-read by command, is refused with the data error.
TEST_F(SaveCommands, AFifoDataPathNeverHoldsTheSave) {
  StatusWindow window;
  SetDocWindow(&window);
  DataMessages messages;
  const std::string fifo = dir.file("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string loaded = dir.file("loaded.csv");
  doc().m_openKind = 2;
  const icu::UnicodeString target = U(dir.file("saved.fpjx"));
  doc().SetPathName(target);
  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void()> run;
    bool dataError;
  };
  const Case cases[] = {
      {"named by the project", [&] { doc().m_dataSourcePath = U(fifo); },
       [&] { EXPECT_TRUE(DoSave(doc(), &target, true)); }, false},
      {"the user's file became one",
       [&] {
         std::ofstream(loaded) << "a\r\n";
         ASSERT_TRUE(SetDataSourcePath(doc(), U(loaded)));
         fs::remove(loaded);
         ASSERT_EQ(::mkfifo(loaded.c_str(), 0600), 0);
       },
       [&] { EXPECT_TRUE(DoSave(doc(), &target, true)); }, true},
      {"re-read by command", [&] { doc().m_dataSourcePath = U(fifo); }, [&] { OnRecalculate(doc()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(loaded);
    c.before();
    window.texts.clear();
    messages.texts.clear();
    // Should a read wait for a writer, one comes after five seconds.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
      for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const std::string& f : {fifo, loaded})
        if (!done)
          if (const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
    });
    const auto start = std::chrono::steady_clock::now();
    c.run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    unblock.join();
    EXPECT_LT(seconds, 1.0);
    if (c.dataError) {
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_EQ(messages.texts[0].rfind("データファイルを読み込めません", 0), 0u) << messages.texts[0];
    } else {
      EXPECT_TRUE(messages.texts.empty());
      ASSERT_FALSE(window.texts.empty());
      EXPECT_EQ(window.texts.back(), FormpenLoadString(21943));
    }
  }
  SetDocWindow(nullptr);
}

// A link another user (nobody) left at the project's name, or at its backup's,
// in a shared sticky folder: the save is refused with a message naming the
// link, and the file it leads to stays as it was; the backup reads nothing
// through such a link.
TEST_F(SaveCommands, ALinkOfAnotherUserAtTheTargetIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  const std::string shared = dir.file("shared");
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir.file("victim");
  doc().m_openKind = 2;
  struct Case {
    std::string target, link;
    bool backup;
  };
  const Case cases[] = {{shared + "/a.fpjx", shared + "/a.fpjx", false},
                        {shared + "/b.fpjx", shared + "/b.fpjx.$", true},
                        {shared + "/c.fpjx", shared + "/c.fpjx", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    std::ofstream(victim) << "precious";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    if (c.backup && c.link != c.target) std::ofstream(c.target) << "old project";
    fs::create_symlink(victim, c.link);
    ASSERT_EQ(::lchown(c.link.c_str(), 65534, 65534), 0);
    if (c.backup)
      app.settings->m_optionFlags |= 0x4000;
    else
      app.settings->m_optionFlags &= ~0x4000;
    dialogs.messages.clear();
    dialogs.messageTexts.clear();
    const icu::UnicodeString given = U(c.target);
    doc().SetPathName(given);
    EXPECT_FALSE(DoSave(doc(), &given, true));
    EXPECT_EQ(ReadAll(victim), "precious");
    ASSERT_EQ(dialogs.messages, (std::vector<uint32_t>{22004}));
    const std::string text = fmttest::Utf8(dialogs.messageTexts[0]);
    EXPECT_NE(text.find(fmttest::Utf8(FormpenLoadString(21942)) + c.link), std::string::npos) << text;
    if (c.link == c.target) { EXPECT_FALSE(fs::exists(c.target + ".$")); }
  }
  app.settings->m_optionFlags &= ~0x4000;
}

}  // namespace

}  // namespace save_commands_test
