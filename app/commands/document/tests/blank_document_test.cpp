// New documents of blank pages, measured by pdfinfo, and their untitled names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../../document/tests/doc_test_util.h"
#include "commands/blank_document.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "fptest/run_command.h"

namespace blank_document_test {

namespace {

// Makes a blank document and checks its page count and size with the external pdfinfo tool, then
// checks how untitled names are numbered and which folder they are given. The shell helper returns
// the text a command printed.
std::string BlankShell(const std::string& command) { return fptest::RunCommand(command).text; }

std::string BlankU8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

TEST(BlankDocument, PagesOfTheGivenSizeAndCountingUntitledNames) {
  // Without the tool the whole test is skipped, the naming part included.
  if (BlankShell("command -v pdfinfo").empty()) GTEST_SKIP() << "pdfinfo not installed";
  doctest::FakeApp app;
  CPenwickDoc& doc = *app.doc;
  ASSERT_TRUE(NewBlankDocument(doc, 3, 841.89f, 595.28f));
  EXPECT_EQ(doc.GetPageCount(), 3);
  EXPECT_EQ(doc.m_currentPage, 1);
  EXPECT_EQ(doc.m_openKind, 1);
  EXPECT_EQ(doc.m_internalFileType, 4);
  const std::string info = BlankShell("pdfinfo '" + BlankU8(doc.GetTempFileName()) + "'");
  // The run of spaces is part of pdfinfo's column layout and must match exactly.
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("841.89 x 595.28 pts"), std::string::npos) << info;

  // The names count up within the run.
  const std::string first = BlankU8(doc.GetTitle());
  ASSERT_EQ(first.rfind("名称未設定 ", 0), 0u) << first;
  // The starting number is read from the title instead of being assumed to be 1, since documents
  // made earlier in the same process may have advanced it. The prefix check before it must be
  // fatal, because stoi throws on text without a number.
  const int n = std::stoi(first.substr(std::string("名称未設定 ").size()));
  doctest::TempDir folder;
  SetUntitledPathName(doc, icu::UnicodeString::fromUTF8(folder.path.string()));
  EXPECT_EQ(BlankU8(doc.GetTitle()), "名称未設定 " + std::to_string(n + 1));
  EXPECT_EQ(BlankU8(doc.GetPathName()), folder.path.string() + "/名称未設定 " + std::to_string(n + 1));
  // A folder that is gone: its parent.
  SetUntitledPathName(doc, icu::UnicodeString::fromUTF8((folder.path / "gone").string()));
  EXPECT_EQ(BlankU8(doc.GetPathName()), folder.path.string() + "/名称未設定 " + std::to_string(n + 2));
}

}  // namespace

}  // namespace blank_document_test
