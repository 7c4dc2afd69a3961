// The formula dialog and the data source viewer in the main window: set up
// by their commands, driven with QTest, their results read from the document.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "commands/command_dialogs.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/data_source_dlg.h"
#include "window/formula_dlg.h"
#include "window/set_paper_dlg.h"
#include "window/main_frame.h"
#include "view/qt_text.h"
#include "window_test_util.h"
#include "fptest/run_command.h"


namespace formula_data_dlg_test {

using namespace wintest;

namespace {

// With FORMPEN_SHOT_DIR set, the widget's picture for a person to look at.
void MaybeShoot(QWidget* widget, const char* name) {
  // Without the variable getenv() gives null and nothing is saved. The result of save() does not
  // enter any test, so a folder that is not there only means no picture.
  if (const char* dir = std::getenv("FORMPEN_SHOT_DIR")) widget->grab().save(QString(dir) + "/" + name + ".png");
}

// The whole caption is compared, in the language the dialog shows it, and a mnemonic's & would
// count as part of it. The first match in the dialog's child tree wins. No match gives null, which
// the callers hand straight to QTest::mouseClick, so a changed caption shows up at the click.
QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A main frame with the example order form open, under settings of its own. The constructor
// changes the global application context and the destructor puts it back, so two of these must be
// nested, not interleaved. A constructor cannot use ASSERT, so the tests begin by checking doc
// themselves.
struct DialogWindow {
  CPWSettings settings;
  CPWSettings* previousSettings = nullptr;
  bool previousMainWindow = false;
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  std::string folder;

  DialogWindow() {
    previousSettings = GetAppContext().settings;
    // The context keeps a pointer into this struct. It is set before the frame is created, so the
    // frame finds these settings from its first step on.
    GetAppContext().settings = &settings;
    settings.m_unitType = 0;
    // As under the program's window: the focus object may be set.
    previousMainWindow = GetAppContext().hasMainWindow;
    GetAppContext().hasMainWindow = true;
    // mkdtemp writes the chosen name over the XXXXXX, so the template must be a writable array and
    // not a literal pointer. The space in the name means that shell commands with these paths work
    // only with the paths quoted.
    char tmpl[] = "/tmp/window dlg XXXXXX";
    folder = ::mkdtemp(tmpl);
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->show();
    doc = frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
    QTest::qWait(0);
  }
  ~DialogWindow() {
    // The frame must go first: until the next line the context still points at this struct's
    // settings, and the frame's own shutdown runs under the same context as its life did.
    frame.reset();
    GetAppContext().settings = previousSettings;
    GetAppContext().hasMainWindow = previousMainWindow;
    // With an error_code remove_all reports a failure there; the other overload would throw out of
    // a destructor and end the test program.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // Makes an object of the given type and appends it to the current page's array directly, so it
  // becomes the last one there. The caller casts the result to the class that belongs to the type.
  // Only the selection flag is set, which is what the commands under test start from.
  CPWObject* Put(int32_t type, RECT r, bool selected) {
    CPWObject* o = doc->NewPWObject2(-1, type, r, {}, 0, -1);
    o->SetRect(r, false);
    doc->GetPage(doc->m_currentPage).push_back(o);
    o->SetSelectedFlag(selected);
    return o;
  }
  void DeselectAll() {
    for (CPWObject* o : doc->GetPage(doc->m_currentPage)) o->SetSelectedFlag(false);
  }
  // Binary mode keeps the bytes as given, so CR LF and breaks inside a cell reach the reader
  // unchanged. The stream is a temporary and closes at the end of its statement, so the file is
  // complete when the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

// Python's csv module's reading of a file: cells split by 0x1f, rows by 0x1e.
std::vector<std::vector<std::string>> PythonCsv(const std::string& path) {
  // The script is written beside the data file. It opens the data with newline='' so that the csv
  // module sees the line breaks itself; otherwise a CR LF inside a quoted cell would already have
  // become a plain LF.
  std::string script = path + ".py";
  std::ofstream(script) << "import csv,sys\n"
                           "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                           "sys.stdout.write('\\x1e'.join('\\x1f'.join(r) for r in rows))\n";
  const std::string command = "python3 '" + script + "' '" + path + "'";
  std::vector<std::vector<std::string>> rows;
  const std::string out = fptest::RunCommand(command).text;
  std::vector<std::string> row;
  std::string cell;
  // Going byte by byte is enough for UTF-8, since the bytes of a multibyte character are all 0x80
  // or above and cannot match a separator. For example a 0x1f b 0x1e c gives the rows {a, b} and
  // {c}.
  for (char c : out) {
    if (c == '\x1f') {
      row.push_back(cell);
      cell.clear();
    } else if (c == '\x1e') {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
    } else {
      cell += c;
    }
  }
  // The separators stand between rows, so the last cell and row are still pending here. Empty
  // output, as when Python could not run, gives no rows instead of one empty row, and the caller's
  // row count check then fails.
  if (!out.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

// One dialog is taken through a refused formula, the function list, references from the page, an
// accepted formula and a cancelled one. The steps build on each other: the undo count from the
// start is the measure for the later ones.
TEST(FormulaDialog, CommandSetsUpTypingVerifyingAndOk) {
  DialogWindow w;
  ASSERT_TRUE(w.doc);
  // The example's own objects must not be selected, or the formula would go to them as well as to
  // the two text boxes made here.
  w.DeselectAll();
  auto* target = dynamic_cast<CPWTextObject*>(w.Put(PWOBJ_TEXT, {1000, 1000, 3000, 1400}, true));
  auto* second = dynamic_cast<CPWTextObject*>(w.Put(PWOBJ_TEXT, {1000, 2200, 3000, 2600}, true));
  auto* field = dynamic_cast<CPWTextObject*>(w.Put(PWOBJ_FIELDBOX, {1000, 1600, 3000, 2000}, false));
  auto* table = static_cast<CPWTableObject*>(w.Put(PWOBJ_TABLE, {4000, 1000, 7000, 2000}, false));
  table->SetRowCount(2);
  table->SetColumnCount(2);
  // Counted after the objects are in place, so that from here on only the dialog's work can change
  // the number.
  const size_t steps = w.doc->m_undoList.size();

  // The command puts the document into insert mode 36 while the dialog is open; both OK and Cancel
  // must bring it back to 0.
  w.frame->OnCommand(32974);
  CTextFormulaDlg* dlg = w.frame->GetFormulaDialog();
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(w.doc->m_insertMode, 36);
  // Two boxes are selected, and the title names the first of them.
  EXPECT_EQ(dlg->windowTitle().toStdString(), "式入力支援(" + utf8(target->GetDefaultName()) + ")");
  std::vector<std::string> boxes;
  // The messages are collected here, so the test can count and read them and no box waits for an
  // answer.
  dlg->Entry().showMessage = [&](const icu::UnicodeString& t) { boxes.push_back(utf8(t)); };

  // A syntax error keeps the dialog open with the message.
  QTest::keyClicks(dlg->formulaEdit(), "=1+");
  QTest::mouseClick(ButtonOf(dlg, "OK"), Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 can only match at the very start, so this tests the prefix and leaves
  // the details after it free.
  EXPECT_EQ(boxes[0].rfind("構文解析エラー", 0), 0u) << boxes[0];
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(w.doc->m_undoList.size(), steps);

  // Double-clicking TODAY puts TODAY( ) in with the space selected.
  dlg->formulaEdit()->clear();
  QListWidget* list = dlg->functionList();
  // An exact match keeps out other functions whose names merely contain TODAY. The count is
  // asserted before the first item is used.
  QList<QListWidgetItem*> today = list->findItems("TODAY", Qt::MatchExactly);
  ASSERT_EQ(today.size(), 1);
  list->setCurrentItem(today[0]);
  EXPECT_TRUE(dlg->descriptionEdit()->toPlainText().startsWith(QString::fromUtf8("【書式】\n TODAY( )")));
  // visualItemRect answers in viewport coordinates. Without the scrolling an item further down
  // would lie outside the viewport and the clicks below would miss it.
  list->scrollToItem(today[0]);
  const QRect r = list->visualItemRect(today[0]);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(dlg->formulaEdit()->toPlainText(), QString("TODAY( )"));
  // With the space selected, the next thing typed replaces it and lands between the parentheses.
  EXPECT_EQ(dlg->formulaEdit()->textCursor().selectedText(), QString(" "));

  // The view's reference clicks and the operator buttons insert at the caret.
  dlg->formulaEdit()->clear();
  CChildFrame* child = w.frame->GetActiveChild();
  // The view's hook is set while the dialog is in use. Calling it does what a click on an object
  // of the page would do, without needing the object's place on the screen.
  ASSERT_TRUE(child && child->GetPenwickView()->onObjectReference);
  child->GetPenwickView()->onObjectReference(table->GetCell(0, 1));
  QTest::mouseClick(dlg->operatorButton(0), Qt::LeftButton);
  child->GetPenwickView()->onObjectReference(field);
  MaybeShoot(dlg, "formula_dialog");
  // Cell (0, 1) is written with its column as a letter and its row counted from 1: column 1 gives
  // b and row 0 gives 1, so ".b1". Operator button 0 adds the plus, and an object that is no cell
  // goes in by its name alone.
  const QString expected = pwwindow::ToQString(table->GetDefaultName()) + ".b1+" +
                           pwwindow::ToQString(field->GetDefaultName());
  EXPECT_EQ(dlg->formulaEdit()->toPlainText(), expected);

  // =1/0 verifies to #ERROR! and is stored.
  dlg->formulaEdit()->setPlainText("=1/0");
  QTest::mouseClick(dlg->verifyButton(), Qt::LeftButton);
  EXPECT_EQ(dlg->resultLabel()->text(), QString("#ERROR!"));
  // An error value is a result, not a syntax error, so OK accepts =1/0 where it refused =1+ above.
  QTest::mouseClick(ButtonOf(dlg, "OK"), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(utf8(target->GetFormula()), "=1/0");
  EXPECT_EQ(utf8(second->GetFormula()), "=1/0");
  EXPECT_TRUE(field->GetFormula().isEmpty());
  // Both selected boxes took the formula, yet together they are one undo step. The field box was
  // not selected and stays without a formula.
  EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(w.doc->m_insertMode, 0);
  EXPECT_TRUE(target->IsSelected() && second->IsSelected());

  // Shown again: the stored formula, verified; Cancel stores nothing.
  w.frame->OnCommand(32974);
  // The dialog object is the same as before, so the pointer is still good; its text is loaded
  // afresh from the document.
  EXPECT_EQ(dlg->formulaEdit()->toPlainText(), QString("=1/0"));
  EXPECT_EQ(dlg->resultLabel()->text(), QString("#ERROR!"));
  dlg->formulaEdit()->setPlainText("=2");
  QTest::mouseClick(ButtonOf(dlg, QString::fromUtf8("キャンセル")), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(utf8(target->GetFormula()), "=1/0");
  EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(w.doc->m_insertMode, 0);
}

TEST(DataSourceViewer, GridShowsTheCsvAsPythonReadsIt) {
  DialogWindow w;
  ASSERT_TRUE(w.doc);
  // Quotes, a doubled quote, a line break inside a cell, CR LF, rows of
  // different lengths and no final line end.
  const std::string path = w.Write("quoted data.csv",
                                   "name,note,amount\r\n\"Sato, Ken\",\"said \"\"hi\"\"\",100\r\n"
                                   "\"two\r\nlines\",x\r\n山田,,\"3,000\",extra");
  ASSERT_TRUE(SetDataSourcePath(*w.doc, icu::UnicodeString::fromUTF8(path)));
  ShowDataSourceViewer(*w.doc, true);
  CPWDataSourceDlg* dlg = w.frame->GetDataSourceDialog();
  ASSERT_TRUE(dlg && dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle().toStdString(), "データソース (quoted data.csv)");
  ASSERT_EQ(dlg->sheetControl()->count(), 1);
  QAbstractItemModel* model = dlg->Grid(0)->model();
  const auto expected = PythonCsv(path);
  // Header, two quoted records and the last line make four rows: the break inside "two CR LF
  // lines" must not start a fifth.
  ASSERT_EQ(expected.size(), 4u);
  ASSERT_EQ(model->rowCount(), 4);
  // The longest row sets the width. The header has three cells, the last row has four.
  ASSERT_EQ(model->columnCount(), 4);
  for (size_t r = 0; r < expected.size(); ++r)
    for (int c = 0; c < model->columnCount(); ++c) {
      // Shorter rows must read as empty cells to the right. Row 2 holds two cells, so columns 2
      // and 3 are expected empty there.
      const std::string want = c < static_cast<int>(expected[r].size()) ? expected[r][c] : "";
      EXPECT_EQ(model->index(static_cast<int>(r), c).data().toString().toStdString(), want) << r << "," << c;
    }
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QString("A"));
  MaybeShoot(dlg, "data_source_viewer");
  EXPECT_EQ(model->headerData(3, Qt::Vertical).toString(), QString("4"));

  // Start above end becomes the end; the end stays within the rows.
  dlg->endRowBox()->setValue(2);
  // A start of 3 against an end of 2 comes back as 2, and an end of 9 with four rows as 4. The end
  // is lowered first, otherwise a start of 3 would be within range.
  dlg->startRowBox()->setValue(3);
  EXPECT_EQ(dlg->startRowBox()->value(), 2);
  dlg->endRowBox()->setValue(9);
  EXPECT_EQ(dlg->endRowBox()->value(), 4);

  // Cancel right after the load takes the source away again.
  QTest::mouseClick(ButtonOf(dlg, QString::fromUtf8("キャンセル")), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(w.doc->m_dataSourcePath.isEmpty());
  EXPECT_EQ(w.doc->m_dataSource.GetSheetCount(), 0);

  // Loaded again and applied: rows stored, Cancel later keeps the source.
  ASSERT_TRUE(SetDataSourcePath(*w.doc, icu::UnicodeString::fromUTF8(path)));
  ShowDataSourceViewer(*w.doc, true);
  dlg->startRowBox()->setValue(2);
  dlg->endRowBox()->setValue(3);
  QTest::mouseClick(dlg->applyButton(), Qt::LeftButton);
  EXPECT_FALSE(dlg->applyButton()->isEnabled());
  // The one sheet is asked for as number 1 here, although its grid is Grid(0). The rows are stored
  // as the boxes show them, counted from 1.
  EXPECT_EQ(w.doc->m_dataSource.GetRowStart(1), 2);
  EXPECT_EQ(w.doc->m_dataSource.GetRowEnd(1), 3);
  QTest::mouseClick(ButtonOf(dlg, QString::fromUtf8("キャンセル")), Qt::LeftButton);
  EXPECT_EQ(utf8(w.doc->m_dataSourcePath), path);
  EXPECT_EQ(w.doc->m_dataSource.GetSheetCount(), 1);
}

TEST(DataSourceViewer, ColumnLettersAndAGridClickSelectsTheFieldItFed) {
  // The letters have no zero digit: Z (25) is followed by AA (26), and the two-letter names end at
  // 26 + 26 * 26 - 1 = 701, so 702 is AAA. The first element names the pair type, which the braces
  // after it take over.
  for (auto [column, label] : {std::pair{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"},
                               {702, "AAA"}})
    EXPECT_EQ(CPWDsSheetModel::ColumnLabel(column).toStdString(), label) << column;

  DialogWindow w;
  ASSERT_TRUE(w.doc);
  std::string wide;
  // Columns 0 to 701 reach exactly to ZZ, and each cell holds its own column number.
  for (int c = 0; c < 702; ++c) wide += (c ? "," : "") + std::to_string(c);
  const std::string path = w.Write("wide.csv", wide + "\n" + wide + "\n" + wide + "\n");
  ASSERT_TRUE(SetDataSourcePath(*w.doc, icu::UnicodeString::fromUTF8(path)));
  w.DeselectAll();
  auto* field = static_cast<CPWFieldBoxObject*>(w.Put(PWOBJ_FIELDBOX, {1000, 1000, 3000, 1400}, false));
  ShowDataSourceViewer(*w.doc, true);
  CPWDataSourceDlg* dlg = w.frame->GetDataSourceDialog();
  ASSERT_TRUE(dlg->isVisible());
  QTableView* grid = dlg->Grid(0);
  EXPECT_EQ(grid->model()->headerData(26, Qt::Horizontal).toString(), QString("AA"));
  EXPECT_EQ(grid->model()->headerData(52, Qt::Horizontal).toString(), QString("BA"));
  EXPECT_EQ(grid->model()->headerData(701, Qt::Horizontal).toString(), QString("ZZ"));

  // The field took sheet 0, row 2, column 1: grid cell (3, 2).
  field->SetDataCell(0, 2, 1);
  const QModelIndex cell = grid->model()->index(2, 1);
  // The cell's rectangle is only usable for a click once the cell is inside the viewport.
  grid->scrollTo(cell);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
  EXPECT_TRUE(field->IsSelected());
  EXPECT_EQ(w.doc->m_pFocusedObject, field);

  // And back: the selected field shows its cell in the grid.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  dlg->hide();
  dlg->show();
  EXPECT_EQ(grid->currentIndex().row(), 2);
  EXPECT_EQ(grid->currentIndex().column(), 1);
}

}  // namespace

namespace {

TEST(NewBlankDocument, ThePaperDialogGivesAnUntitledDocumentOfThatPaper) {
  DialogWindow w;
  ASSERT_TRUE(w.doc);
  bool shown = false;
  // Takes the place of running the dialog modally: the choices are made as a person would and the
  // return value tells the frame whether to go on.
  w.frame->m_runPaperDialog = [&](CSetPaperDlg& dlg) {
    shown = true;
    dlg.sizeBox()->setCurrentIndex(dlg.sizeBox()->findText("A4"));
    QTest::mouseClick(dlg.landscapeButton(), Qt::LeftButton);
    dlg.pageCountEdit()->setText("2");
    dlg.accept();
    // The answer is read from the dialog and not simply given as true, so a dialog that refused
    // accept() would count as cancelled.
    return dlg.result() == QDialog::Accepted;
  };
  const size_t before = w.frame->GetDocumentCount();
  w.frame->OnCommand(33062);
  ASSERT_TRUE(shown);
  ASSERT_EQ(w.frame->GetDocumentCount(), before + 1);
  CPenwickDoc* made = w.frame->GetActiveDoc();
  ASSERT_TRUE(made && made != w.doc);
  EXPECT_EQ(made->GetPageCount(), 2);
  // Only the beginning of the title is fixed; what follows the space is left open.
  EXPECT_EQ(utf8(made->GetTitle()).rfind("名称未設定 ", 0), 0u) << utf8(made->GetTitle());
  // Page sizes are printed in points, 72 to the inch: 297 / 25.4 * 72 = 841.89 and 210 / 25.4 * 72
  // = 595.276. The width coming first shows that landscape was taken.
  const std::string info = fptest::RunCommand("pdfinfo '" + utf8(made->GetTempFileName()) + "'").text;
  // A4 landscape, 297 x 210 mm.
  EXPECT_NE(info.find("841.89 x 595.276 pts"), std::string::npos) << info;

  // Cancelled: no document.
  w.frame->m_runPaperDialog = [](CSetPaperDlg&) { return false; };
  // The count stays at before + 1, the one document made above.
  w.frame->OnCommand(33062);
  EXPECT_EQ(w.frame->GetDocumentCount(), before + 1);
}

}  // namespace

namespace {

TEST(FormulaDialog, ClosingTheDocumentEndsItsUse) {
  DialogWindow w;
  ASSERT_TRUE(w.doc);
  w.DeselectAll();
  w.Put(PWOBJ_TEXT, {1000, 1000, 3000, 1400}, true);
  w.frame->OnCommand(32974);
  CTextFormulaDlg* dlg = w.frame->GetFormulaDialog();
  ASSERT_TRUE(dlg->isVisible());
  ASSERT_TRUE(dlg->Entry().InUse());
  // A question from the frame would be answered with no instead of waiting. The modified flag is
  // cleared next, so that closing has no unsaved changes to ask about.
  w.frame->m_messageBox = [](const QString&, bool) { return false; };
  w.doc->SetModifiedFlag(false);
  w.frame->OnCommand(57602);
  // The dialog belongs to the frame and outlives the document, so dlg can still be asked after the
  // close; it must be hidden and its entry no longer in use.
  EXPECT_EQ(w.frame->GetDocumentCount(), 0u);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(dlg->Entry().InUse());
}

}  // namespace

}  // namespace formula_data_dlg_test
