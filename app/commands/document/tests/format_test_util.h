// A document with an open paper, the page object classes, scripted dialogs and
// a clean command-state registry, for the Format menu's command tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../document/tests/doc_test_util.h"
#include "commands/command_dialogs.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "fptest/assemble_pdf.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pagectl/pdfctrl_document.h"
#include "xtp/command_states.h"

namespace fmttest {

// A PDF of blank pages (sizes in points, each with a /Rotate).
inline std::string MakePdf(const std::vector<std::pair<int, int>>& sizes, int rotate = 0) {
  // The order of this list matters: the references written below assume that the catalog is object
  // 1, the page tree object 2 and the pages follow.
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 3 + i, so two sizes give "3 0 R 4 0 R ".
  for (size_t i = 0; i < sizes.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
  for (auto [w, h] : sizes)
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
                      "] /Rotate " + std::to_string(rotate) + " >>");
  return fptest::AssemblePdf(objects);
}

inline std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

class FormatFixture : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeClasses();
    // The registry is shared by the whole process, so states left by another test are cleared
    // first.
    xtp::GetCommandStates().Clear();
    SetCommandDialogs(&dialogs);
    OpenPaper({{595, 842}});
  }
  void TearDown() override {
    // The registered dialogs are a member of this fixture and would dangle once it is destroyed.
    SetCommandDialogs(nullptr);
    xtp::GetCommandStates().Clear();
  }

  void OpenPaper(const std::vector<std::pair<int, int>>& sizes, int rotate = 0) {
    const std::string path = dir.file("paper.pdf");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the document opens it.
    std::ofstream(path, std::ios::binary) << MakePdf(sizes, rotate);
    doc().OpenInternalFile(true, icu::UnicodeString::fromUTF8(path), false);
    // A failure here returns from OpenPaper before the page and file type are set.
    ASSERT_EQ(doc().GetPageCount(), static_cast<int32_t>(sizes.size()));
    doc().m_currentPage = 1;
    doc().m_internalFileType = 4;
  }

  CPenwickDoc& doc() { return *app.doc; }

  // A new object of the type on the current page, selected.
  CPWObject* Add(int32_t type, RECT frame, bool selected = true) {
    // The object joins the page last, with its frame and selection already set.
    CPWObject* o = doc().NewPWObject2(-1, type, frame, {}, 0, -1);
    o->SetRect(frame, false);
    o->SetSelectedFlag(selected);
    doc().GetPage(doc().m_currentPage).push_back(o);
    return o;
  }

  CCmdUI Update(uint32_t id) { return doccmd::GetDocCommands().Update(doc(), id); }
  bool Run(uint32_t id) { return doccmd::GetDocCommands().Execute(doc(), id); }
  // The number of undo steps; comparing it shows whether a command stored anything.
  size_t Steps() { return doc().m_undoList.size(); }
  // Answers have to be queued before the command that asks for them is run.
  void Answer(CPWScriptedDialogs::Answer a) { dialogs.answers.push_back(std::move(a)); }

  doctest::FakeApp app;
  doctest::TempDir dir;
  CPWScriptedDialogs dialogs;
};

}  // namespace fmttest
