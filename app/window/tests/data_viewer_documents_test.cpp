// The data viewer with two projects open: after each step a person takes
// (showing it, switching tabs, loading, undoing, a failed load, recalculating,
// closing) it shows the active document's own data file and rows, and never
// the sheets a document has replaced.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_text_object.h"
#include "shell/sheet_converter.h"
#include "window/child_frame.h"
#include "window/data_source_dlg.h"
#include "window/main_frame.h"
#include "window_test_util.h"

namespace data_viewer_documents_test {

using namespace wintest;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a comma separated text without quotes, as written here.
Rows RowsOf(const std::string& text) {
  Rows rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// What a grid shows, its empty cells past a row's end left out.
Rows GridRows(QTableView* grid) {
  Rows rows;
  QAbstractItemModel* m = grid->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < m->columnCount(); ++c) cells.push_back(m->index(r, c).data().toString().toStdString());
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    rows.push_back(cells);
  }
  return rows;
}

QPushButton* ButtonOf(QWidget* dialog, const char* text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8(text)) return b;
  return nullptr;
}

const char kA[] = "Aoki,1,A-St\nAbe,2\nArai,3,A-Ave\n";
const char kB[] = "Baba,10\nBan,20,B-Rd\nBessho,30\nBito,40\n";
const char kB2[] = "Chiba,5\nChino,6,C-Way\n";
const char kA2[] = "Aoki,1,A-St\nAbe,2\nArai,3,A-Ave\nAndo,4\nAsai,5,A-Sq\n";

struct TwoProjects {
  std::string dir;
  CPWScriptedDialogs dialogs;
  AppContext context;
  std::unique_ptr<ScopedAppContext> scope;
  std::vector<std::string> boxes;
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* a = nullptr;
  CPenwickDoc* b = nullptr;

  std::string Write(const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A copy of the sample carrying the data of a file.
  std::string Project(const char* name, const std::string& data) {
    const std::string path = dir + "/" + name;
    fs::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", path);
    CPenwickDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(icu::UnicodeString::fromUTF8(path)));
    EXPECT_TRUE(SetDataSourcePath(doc, icu::UnicodeString::fromUTF8(data)));
    ApplyDataSourceRow(doc, false);
    EXPECT_TRUE(doc.SaveToXml(icu::UnicodeString::fromUTF8(path)));
    return path;
  }

  TwoProjects() {
    char tmpl[] = "/tmp/viewer docsXXXXXX";
    dir = ::mkdtemp(tmpl);
    // As the application's start does: workbooks through the converter, its
    // messages in boxes.
    pwshell::InstallSheetConverter();
    context = GetAppContext();
    context.showMessage = [this](const icu::UnicodeString& text) { boxes.push_back(utf8(text)); };
    context.hasMainWindow = true;
    scope = std::make_unique<ScopedAppContext>(context);
    Write("a.csv", kA);
    Write("b.csv", kB);
    Write("b2.csv", kB2);
    // Not a workbook at all.
    Write("bad.xls", std::string(4096, 'x'));
    Project("A.fpjx", dir + "/a.csv");
    Project("B.fpjx", dir + "/b.csv");
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    SetCommandDialogs(&dialogs);
    frame->show();
  }
  ~TwoProjects() {
    SetCommandDialogs(nullptr);
    frame.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  CPWDataSourceDlg* Viewer() const { return frame->GetDataSourceDialog(); }
  CPenwickDoc* Open(const char* name) {
    return frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(dir + "/" + name));
  }
  // A left click on the document's tab.
  void ClickTab(CPenwickDoc* doc) {
    QTabBar* tabs = frame->GetMdiClient()->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    const QList<QMdiSubWindow*> windows = frame->GetMdiClient()->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < windows.size(); ++i)
      if (auto* child = dynamic_cast<CChildFrame*>(windows[i]); child && child->GetDocument() == doc) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        ASSERT_EQ(frame->GetActiveDoc(), doc);
        return;
      }
    FAIL() << "no tab";
  }
  // ツール > 差込データ詳細設定
  void ShowViewer() {
    frame->OnCommand(33087);
    QTest::qWait(0);
  }
  // ツール > 差込データ読み込み with the file chosen.
  void Load(const char* name) {
    dialogs.answers.push_back(CPWScriptedDialogs::Text(icu::UnicodeString::fromUTF8(dir + "/" + name)));
    frame->OnCommand(32990);
    QTest::qWait(0);
  }
  void Press(const char* button) {
    QPushButton* b = ButtonOf(Viewer(), button);
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

}  // namespace

TEST(DataViewerDocuments, ShowsTheActiveDocumentsOwnDataAfterEachStep) {
  TwoProjects w;
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* file;  // the active document's data file
    const char* rows;
    bool shown;
  };
  const std::vector<Step> steps = {
      {"open A", [&] { w.a = w.Open("A.fpjx"); }, "a.csv", kA, false},
      {"open B", [&] { w.b = w.Open("B.fpjx"); }, "b.csv", kB, false},
      {"show on B", [&] { w.ShowViewer(); }, "b.csv", kB, true},
      {"show on A",
       [&] {
         w.Press("キャンセル");
         w.ClickTab(w.a);
         w.ShowViewer();
       },
       "a.csv", kA, true},
      // The open viewer follows the tab; the new file waits for its OK.
      {"load into B",
       [&] {
         w.ClickTab(w.b);
         w.Load("b2.csv");
       },
       "b2.csv", kB2, true},
      {"undo on B", [&] { w.frame->OnCommand(cmdid::kUndo); }, "b.csv", kB, true},
      // Shown, confirmed, a workbook that cannot be read, shown again.
      {"a failed load on A",
       [&] {
         w.ClickTab(w.a);
         w.Press("OK");
         w.ShowViewer();
         w.Press("OK");
         w.Load("bad.xls");
         EXPECT_EQ(w.dialogs.messages, (std::vector<uint32_t>{21901}));
         w.ShowViewer();
       },
       "a.csv", kA, true},
      {"recalculate on A",
       [&] {
         w.Write("a.csv", kA2);
         w.frame->OnCommand(cmdid::kRecalculate);
         QTest::qWait(0);
       },
       "a.csv", kA2, true},
      {"close B",
       [&] {
         w.ClickTab(w.b);
         // Not saved.
         QTimer::singleShot(0, [] {
           if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
             box->button(QMessageBox::No)->click();
         });
         w.frame->OnCommand(57602);
         QTest::qWait(0);
         ASSERT_EQ(w.frame->GetDocumentCount(), 1u);
       },
       "a.csv", kA2, false},
      {"show on A", [&] { w.ShowViewer(); }, "a.csv", kA2, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    CPenwickDoc* doc = w.frame->GetActiveDoc();
    ASSERT_TRUE(doc);
    CPWDataSourceDlg* viewer = w.Viewer();
    EXPECT_EQ(viewer->isVisible(), step.shown);
    EXPECT_EQ(fs::path(utf8(doc->m_dataSourcePath)).filename().string(), step.file);
    EXPECT_EQ(viewer->GetDataSource(), &doc->m_dataSource);
    EXPECT_EQ(viewer->windowTitle().toStdString(), std::string("データソース (") + step.file + ")");
    ASSERT_EQ(viewer->sheetControl()->count(), 1);
    EXPECT_EQ(GridRows(viewer->Grid(0)), RowsOf(step.rows));
    // Painted as a person sees it: every cell on screen read.
    if (viewer->isVisible()) viewer->grab();
  }
  // The workbook's own reason came before the open error.
  ASSERT_FALSE(w.boxes.empty());
  EXPECT_NE(w.boxes.front().find("BIFF"), std::string::npos) << w.boxes.front();
  Screenshot(*w.Viewer(), "data_viewer_documents");
}

// After each data step the field boxes show the record the document's source
// holds, which is what printing and PDF output take for the first record, and
// the formula box its result:
// undoing and redoing, a load the viewer was still waiting on when it turned
// to another document or gave way to the next load (which keeps it), and rows
// chosen in a viewer that followed a tab.
TEST(DataViewerDocuments, TheFieldsShowTheRecordOfTheSourceAfterEachStep) {
  CPWSettings settings;
  TwoProjects w;
  // Recalculated as each change asks ("常に再計算をおこなう").
  settings.m_optionFlags |= 0x4;
  GetAppContext().settings = &settings;
  w.b = w.Open("B.fpjx");
  w.a = w.Open("A.fpjx");
  ASSERT_TRUE(w.a && w.b);
  auto customer = [&]() -> std::string {
    for (CPWObject* o : w.a->GetPage(1))
      if (o->GetType() == PWOBJ_FIELDBOX && o->GetSequenceNumber() == 1)
        return utf8(dynamic_cast<CPWTextObject*>(o)->GetValueText());
    return "no field";
  };
  // The formula box's result, as shown.
  auto total = [&]() -> std::string {
    for (CPWObject* o : w.a->GetPage(1))
      if (auto* t = dynamic_cast<CPWTextObject*>(o); t && o->GetType() == PWOBJ_TEXT && !t->GetFormula().isEmpty())
        return utf8(t->GetResultText());
    return "no formula";
  };
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* customer;
  };
  const std::vector<Step> steps = {
      {"opened", [] {}, "Aoki"},
      {"load",
       [&] {
         w.Load("b2.csv");
         w.Press("OK");
       },
       "Chiba"},
      {"rows 2 to 2",
       [&] {
         w.ShowViewer();
         w.Viewer()->startRowBox()->setValue(2);
         w.Press("OK");
       },
       "Chino"},
      {"undo rows", [&] { w.frame->OnCommand(cmdid::kUndo); }, "Chiba"},
      {"undo load", [&] { w.frame->OnCommand(cmdid::kUndo); }, "Aoki"},
      {"redo load", [&] { w.frame->OnCommand(cmdid::kRedo); }, "Chiba"},
      {"redo rows", [&] { w.frame->OnCommand(cmdid::kRedo); }, "Chino"},
      {"a load left for the other tab",
       [&] {
         w.Load("b2.csv");
         w.ClickTab(w.b);
         QTest::qWait(0);
         w.ClickTab(w.a);
       },
       "Chiba"},
      {"a load left for a failed one",
       [&] {
         w.Load("a.csv");
         w.Load("bad.xls");
         EXPECT_FALSE(w.Viewer()->isVisible());
       },
       "Aoki"},
      // Shown for B and turned to A by its tab: undo on A takes A's change back.
      {"rows on A in the viewer shown for B",
       [&] {
         w.ClickTab(w.b);
         w.ShowViewer();
         w.ClickTab(w.a);
         w.Viewer()->startRowBox()->setValue(2);
         w.Press("OK");
       },
       "Abe"},
      {"undo on A", [&] { w.frame->OnCommand(cmdid::kUndo); }, "Aoki"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    QTest::qWait(0);
    EXPECT_EQ(customer(), step.customer);
    const std::string shown = total();
    GetMergeHooks().recalcFormulas(*w.a);
    EXPECT_EQ(shown, total());
    EXPECT_EQ(fs::path(utf8(w.a->m_dataSourcePath)).filename().string(),
              std::string(step.customer).rfind("A", 0) == 0 ? "a.csv" : "b2.csv");
  }
}

}  // namespace data_viewer_documents_test
