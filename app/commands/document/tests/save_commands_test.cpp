// Project kinds, default output names, the backup copy and the save flow
// under scripted dialog answers.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "commands/merge_data.h"
#include "commands/save_commands.h"
#include "document/pw_settings.h"
#include "format_test_util.h"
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
  ASSERT_TRUE(Update(32913).m_bEnabled);
  ASSERT_TRUE(Run(32913));
  EXPECT_EQ(dialogs.lastSave.path, U(dir.file("form(1).pdf")));
  EXPECT_FALSE(dialogs.lastSave.showPassword);
  EXPECT_EQ(written, (std::vector<std::string>{dir.file("out.pdf") + " plain"}));
  EXPECT_EQ(doc().m_outputPath, U(dir.file("out.pdf")));
  EXPECT_EQ(doc().m_outputPageCount, 0);
}

}  // namespace

}  // namespace save_commands_test
