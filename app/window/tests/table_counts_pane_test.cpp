// A merged field table whose row or column count is typed into the property
// pane: the new cells take their values at once, in the view and on the first
// output page (pdftotext reads the page).
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../document/tests/doc_test_util.h"
#include "commands/command_ids.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pdfoutput/document_pdf_output.h"
#include "window/main_frame.h"
#include "window/frame_dialogs.h"
#include "window/save_as_dlg.h"
#include "window/proplist_pane.h"
#include "proplist_test_util.h"
#include "window_test_util.h"

namespace table_counts_pane_test {

namespace {

using wintest::utf8;

// As the program's start has it: edits notify the main window's document.
struct MainWindowShown {
  MainWindowShown() {
    wintest::Environment();
    GetAppContext().hasMainWindow = true;
  }
  ~MainWindowShown() { GetAppContext().hasMainWindow = false; }
};

using wintest::TypeIntoItem;

std::string CellText(CPWTableObject* t, int row, int column) {
  CPWTableCellObject* c = t->GetCell(row, column);
  return c ? utf8(c->GetFormatter().getText()) : "(no cell)";
}

}  // namespace

// Rows are records, columns their fields: a column or a row added in the
// pane shows its field at once and is on output page 1 as on the screen.
TEST(TableCountsPane, AddedCellsAreFilledOnScreenAndOnTheFirstPage) {
  MainWindowShown shown;
  InstallDocumentPdfOutput();
  doctest::TempDir dir;
  const std::string data = dir.file("records.csv");
  std::ofstream(data) << "Aoki,Tokyo,AX301,red\nBaba,Osaka,BX402,blue\nChiba,Nara,CX503,green\n";
  struct Case {
    int item;  // 40043 rows, 40044 columns
    const char* typed;
    int row, column;  // the new cell to look at
    const char* value;
  } cases[] = {
      {40044, "3", 0, 2, "AX301"},
      {40044, "3", 1, 2, "BX402"},
      {40043, "3", 2, 0, "Chiba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << ", cell " << c.row << "," << c.column);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1280, 1000);
    frame.show();
    CPenwickDoc* doc = frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    ASSERT_TRUE(doc);
    // The sample's page without its objects: its field boxes would take the first record.
    while (!doc->GetPage(1).empty()) doc->DeletePageObject(1, 0, true, true);
    ASSERT_TRUE(SetDataSourcePath(*doc, icu::UnicodeString::fromUTF8(data)));
    // A table of two records of two fields, selected.
    doc->DeselectAllExcept(-1);
    CPWObject* o = doc->NewPWObject2(-1, PWOBJ_TABLE, RECT{1440, 12000, 7200, 13000}, {}, 0, -1);
    doc->AddPWObject(doc->m_currentPage, o, true, false, true, true);
    auto* table = dynamic_cast<CPWTableObject*>(o);
    ASSERT_TRUE(table);
    const int32_t id = o->GetId();
    table->SetRowCount(2);
    table->SetColumnCount(2);
    ApplyDataSourceRow(*doc, true);
    ASSERT_EQ(CellText(table, 1, 1), "Osaka");
    table->SetSelect(true, true);
    GetDocWindow().UpdateProperties(2);
    const size_t steps = doc->m_undoList.size();

    TypeIntoItem(*frame.GetPropertyPane(), c.item, c.typed);
    ASSERT_EQ(c.item == 40043 ? table->GetRowCount() : table->GetColumnCount(), 3);
    EXPECT_EQ(doc->m_undoList.size(), steps + 1);
    EXPECT_EQ(CellText(table, c.row, c.column), c.value);
    wintest::Screenshot(frame, (std::string("table_counts_") + std::to_string(c.item) + "_" + c.value).c_str());

    const std::string out = dir.file("table.pdf");
    std::filesystem::remove(out);
    frame.m_messageBox = [](const QString&, bool) { return true; };
    frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
      d.chooser()->setDirectory(QString::fromStdString(dir.path.string()));
      d.SetFileName("table.pdf");
      d.accept();
      return d.result();
    };
    frame.OnCommand(cmdid::kPdfOutput);
    ASSERT_TRUE(std::filesystem::exists(out));
    const std::string page1 = fptest::RunCommand("pdftotext -f 1 -l 1 '" + out + "' -").text;
    EXPECT_NE(page1.find(c.value), std::string::npos) << page1;

    // Taken back, the table is as it was.
    frame.OnCommand(cmdid::kUndo);
    table = nullptr;
    for (CPWObject* p : doc->GetPage(doc->m_currentPage))
      if (p->GetType() == PWOBJ_TABLE && p->GetId() == id) table = dynamic_cast<CPWTableObject*>(p);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->GetRowCount(), 2);
    EXPECT_EQ(table->GetColumnCount(), 2);
    doc->SetModifiedFlag(false);
  }
}

}  // namespace table_counts_pane_test
