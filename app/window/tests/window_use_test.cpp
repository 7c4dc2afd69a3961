// The window as a person uses it in the first hour: scenarios through the
// menus, the format bar, keys, the mouse and the dialogs, read back from the
// document (its undo list, its objects, its paper) afterwards.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QCursor>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "../../commands/document/tests/format_test_util.h"
#include "../../view/tests/view_edit_fixture.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/layout_analysis.h"
#include "pdfoutput/pw_layoutscan.h"
#include "commands/data_tray_insert.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "pdfoutput/document_pdf_output.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "document/undo_object.h"
#include "fptest/run_command.h"
#include "ink/ink_draw_tool.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_text_object.h"
#include "foundation/batch_process.h"
#include "shell/penwick_app.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/data_tray_dlg.h"
#include "window/option_sheet.h"
#include "textformat/text_formatter.h"
#include "window/text_format_dlg.h"
#include "datatray/tool_data_tray.h"
#include "window/data_source_dlg.h"
#include "window/frame_dialogs.h"
#include "window/insert_page_dlg.h"
#include "window/main_frame.h"
#include "window/save_as_dlg.h"
#include "window/set_paper_dlg.h"
#include "xtp/command_bars.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

namespace window_use_test {

namespace {

using wintest::utf8;

const icu::UnicodeString kSample = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");

// What a text box shows: its text, its size in twips and colour (0xRRGGBB).
struct TextLook {
  std::string text;
  int32_t size = 0;
  uint32_t colour = 0;
  bool operator==(const TextLook&) const = default;
};

TextLook LookOf(CPWTextObject* t) {
  QxEditbox::EbFormatter f(t->GetFormatter());
  TextLook look;
  look.text = utf8(f.getText());
  f.selectAll();
  look.size = f.getAttr().getFontSize();
  look.colour = f.getAttr().m_textColor.getRGB() & 0xFFFFFF;
  return look;
}

CPWTextObject* FindText(CPenwickDoc* doc, int32_t id) {
  for (CPWObject* o : doc->GetPage(1))
    if (o->GetId() == id) return dynamic_cast<CPWTextObject*>(o);
  return nullptr;
}

// The main window shown with the sample open.
struct SampleWindow {
  SampleWindow() {
    EXPECT_TRUE(frame.Create());
    frame.show();
    doc = frame.OpenDocumentFile(kSample);
    EXPECT_TRUE(doc);
  }
  CMainFrame frame;
  CPenwickDoc* doc = nullptr;
};

}  // namespace

// A new box, "abc" typed in it, 20 pt from the format bar, then red: four
// steps, taken back and put again one at a time; a new edit ends the redo.
TEST(WindowUse, EachEditIsOneUndoStep) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  const size_t objects = f.Count();
  const size_t steps = f.doc->m_undoList.size();
  f.doc->SetInsertMode(4);
  f.Drag(f.At(96, 500), f.At(296, 560));
  ASSERT_EQ(f.Count(), objects + 1);
  const int32_t id = f.Last()->GetId();
  CPWViewEditBox* edit = f.view->GetEditBox();
  ASSERT_TRUE(edit->IsVisible());
  QWidget* box = edit->Box().GetSafeHwnd();
  QTest::keyClicks(box, "abc");
  QTest::keyClick(box, Qt::Key_Escape);
  ASSERT_FALSE(edit->IsVisible());
  CPWTextObject* text = FindText(f.doc, id);
  ASSERT_TRUE(text);
  const TextLook typed = LookOf(text);
  EXPECT_EQ(typed.text, "abc");
  f.doc->DeselectAllExcept(-1);
  text->SetSelect(true, true);
  QComboBox* sizes = f.frame->GetSizeList();
  ASSERT_GE(sizes->findText("20"), 0);
  sizes->setCurrentIndex(sizes->findText("20"));
  f.frame->OnFormatBox(32803);
  const TextLook sized = LookOf(text);
  EXPECT_EQ(sized.size, 400);
  f.frame->OnTextColorChosen(RGB(255, 0, 0));
  const TextLook red = LookOf(text);
  EXPECT_EQ(red.colour, 0xFF0000u);
  ASSERT_EQ(f.doc->m_undoList.size(), steps + 4);

  // Back one step at a time; the first by Ctrl+Z in the property pane.
  f.frame->activateWindow();
  QWidget* grid = f.frame->GetPropertyGrid();
  ASSERT_TRUE(grid);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(FindText(f.doc, id));
  EXPECT_EQ(LookOf(FindText(f.doc, id)), sized);
  f.frame->OnCommand(cmdid::kUndo);
  ASSERT_TRUE(FindText(f.doc, id));
  EXPECT_EQ(LookOf(FindText(f.doc, id)), typed);
  f.frame->OnCommand(cmdid::kUndo);
  ASSERT_TRUE(FindText(f.doc, id));
  EXPECT_EQ(LookOf(FindText(f.doc, id)).text, "");
  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_FALSE(FindText(f.doc, id));
  EXPECT_EQ(f.doc->m_undoList.size(), steps);
  EXPECT_EQ(f.doc->m_redoList.size(), 4u);

  // And again, the first by Ctrl+Y in the pane.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
  ASSERT_TRUE(FindText(f.doc, id));
  EXPECT_EQ(LookOf(FindText(f.doc, id)).text, "");
  f.frame->OnCommand(cmdid::kRedo);
  EXPECT_EQ(LookOf(FindText(f.doc, id)), typed);
  f.frame->OnCommand(cmdid::kRedo);
  EXPECT_EQ(LookOf(FindText(f.doc, id)), sized);
  // A new edit after an undo leaves nothing to redo.
  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(f.doc->m_redoList.size(), 2u);
  FindText(f.doc, id)->SetSelect(true, true);
  f.frame->OnTextColorChosen(RGB(0, 0, 255));
  EXPECT_TRUE(f.doc->m_redoList.empty());
  EXPECT_FALSE(doccmd::GetDocCommands().Update(*f.doc, cmdid::kRedo).m_bEnabled);
  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(LookOf(FindText(f.doc, id)), typed);
}

namespace {

// Our ink kit, loaded afresh (its strokes are process-wide).
struct InkKit {
  InkKit() {
    CInkDrawTool::Term();
    EXPECT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_KIT_DIR));
    EXPECT_TRUE(CInkDrawTool::Init());
  }
  ~InkKit() {
    CInkDrawTool::Term();
    CInkDrawTool::SetKitFolder("");
  }
};

}  // namespace

// A stroke lands on the page where it was drawn, as large as it was drawn,
// at every zoom and scroll position.
TEST(WindowUse, InkLandsWhereItWasDrawnAtEveryZoom) {
  wintest::Environment();
  InkKit kit;
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  struct Case {
    double zoom;
    int scroll;
  };
  const Case cases[] = {{100, 0}, {146.5, 0}, {200, 0}, {200, 240}};
  std::vector<RECT> frames;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom) + " % scrolled " + std::to_string(c.scroll));
    f.view->SetZoomPercent(c.zoom);
    f.view->verticalScrollBar()->setValue(c.scroll);
    f.view->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    f.frame->OnCommand(cmdid::kInkTool);
    ASSERT_TRUE(f.view->IsInkDrawing());
    // A horizontal stroke of 150 client pixels.
    const QPoint from(200, 300), to(350, 300);
    f.Drag(from, to);
    const POINT a = f.view->DeviceToLogical(POINT{from.x(), from.y()});
    const POINT b = f.view->DeviceToLogical(POINT{to.x(), to.y()});
    f.frame->OnCommand(cmdid::kSelectMode);
    auto* ink = dynamic_cast<CPWInkToolObject*>(f.Last());
    ASSERT_TRUE(ink);
    RECT frame{0, 0, 0, 0};
    ink->GetRect(frame, 1);
    // The pen's half width and a pixel beyond the stroke's ends, in twips.
    const LONG margin = LONG(std::lround(8 * 15 / (c.zoom / 100)));
    EXPECT_LE(frame.left, a.x);
    EXPECT_GE(frame.left, a.x - margin);
    EXPECT_GE(frame.right, b.x);
    EXPECT_LE(frame.right, b.x + margin);
    EXPECT_LE(frame.top, a.y);
    EXPECT_GE(frame.bottom, a.y);
    EXPECT_LE(frame.bottom - frame.top, 2 * margin);
    frames.push_back(frame);
  }

  // In the PDF each stroke's picture fills its frame (mutool's trace of the
  // page: the image's matrix maps the unit square onto it, in points).
  doctest::TempDir dir;
  const std::string out = dir.file("ink.pdf");
  PWOutputInfo info;
  info.m_nPageMode = 1;
  info.m_nMaxPage = f.doc->GetPageCount();
  PWPdfOutputRequest request;
  request.m_pszPath = icu::UnicodeString::fromUTF8(out);
  request.m_pOutputInfo = &info;
  // As the application's start does; the paper's warning is answered OK.
  InstallDocumentPdfOutput();
  QStringList told;
  f.frame->m_messageBox = [&](const QString& text, bool) {
    told << text;
    return true;
  };
  ASSERT_TRUE(f.doc->OutputPDF({}, request)) << told.join("\n").toStdString();
  const std::string trace = fptest::RunCommand("mutool draw -F trace -o - '" + out + "' 1 2>/dev/null").text;
  std::vector<std::array<double, 4>> images;
  for (size_t at = trace.find("<fill_image"); at != std::string::npos; at = trace.find("<fill_image", at + 1)) {
    const size_t t = trace.find("transform=\"", at);
    if (t == std::string::npos) break;
    double m[6] = {0, 0, 0, 0, 0, 0};
    if (std::sscanf(trace.c_str() + t + 11, "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6)
      continue;
    images.push_back({m[4], std::min(m[5], m[5] + m[3]), m[4] + m[0], std::max(m[5], m[5] + m[3])});
  }
  for (const RECT& r : frames) {
    SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
    int matches = 0;
    for (const auto& i : images)
      matches += std::abs(i[0] - r.left / 20.0) < 1.5 && std::abs(i[1] - r.top / 20.0) < 1.5 &&
                 std::abs(i[2] - r.right / 20.0) < 1.5 && std::abs(i[3] - r.bottom / 20.0) < 1.5;
    EXPECT_EQ(matches, 1) << trace.substr(0, 2000);
  }
}

// Closing one tab of two: the other document stays a tab filling the area,
// and a document opened later comes as a tab too.
TEST(WindowUse, ClosingATabKeepsTheOtherDocumentsTabbed) {
  wintest::Environment();
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.resize(1200, 900);
  frame.show();
  doctest::TempDir dir;
  const std::string pdf = dir.file("plain.pdf"), later = dir.file("later.pdf");
  std::ofstream(pdf, std::ios::binary) << fmttest::MakePdf({{300, 400}});
  std::ofstream(later, std::ios::binary) << fmttest::MakePdf({{400, 300}});
  ASSERT_TRUE(frame.OpenDocumentFile(kSample));
  ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(pdf)));
  QTest::qWait(0);
  QMdiArea* area = frame.GetMdiClient();
  ASSERT_EQ(frame.GetChildFrames().size(), 2u);
  frame.GetChildFrames()[1]->close();
  for (int i = 0; i < 3; ++i) QTest::qWait(0);
  ASSERT_EQ(frame.GetChildFrames().size(), 1u);
  // The tab shown fills the area.
  auto fills = [&](const char* what) {
    SCOPED_TRACE(what);
    QMdiSubWindow* shown = area->activeSubWindow();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isMaximized());
    EXPECT_EQ(shown->size(), area->viewport()->size());
    EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
  };
  fills("the one left");
  ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(later)));
  for (int i = 0; i < 3; ++i) QTest::qWait(0);
  fills("one opened later");
  area->setActiveSubWindow(frame.GetChildFrames()[0]);
  QTest::qWait(0);
  fills("the first again");
}

// Closing the main window while the print preview shows ends the preview,
// not the program.
TEST(WindowUse, ClosingTheWindowDuringPreviewClosesThePreview) {
  SampleWindow w;
  CMainFrame& frame = w.frame;
  ASSERT_TRUE(w.doc);
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  QPointer<PWPreviewView> preview = view->OnFilePrintPreview();
  ASSERT_TRUE(preview);
  frame.close();
  QTest::qWait(0);
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(frame.GetDocumentCount(), 1u);
  EXPECT_TRUE(preview.isNull() || !preview->isVisible());
  EXPECT_FALSE(view->GetPreview());
}

// Loading another data file and cancelling the viewer puts the data back as
// it was: path, records and the fields' values.
TEST(WindowUse, CancelInTheDataViewerRestoresTheSource) {
  SampleWindow w;
  CMainFrame& frame = w.frame;
  CPenwickDoc* doc = w.doc;
  ASSERT_TRUE(doc);
  doctest::TempDir dir;
  const std::string first = dir.file("first.csv"), other = dir.file("other.csv");
  std::filesystem::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.csv", first);
  {
    std::ofstream out(other);
    for (int i = 0; i < 3; ++i) out << "Other" << i << ",45400,9,99\n";
  }
  std::string chosen = first;
  frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(chosen);
  };
  const uint32_t kLoadData = 32990;
  frame.OnCommand(kLoadData);
  CPWDataSourceDlg* viewer = frame.GetDataSourceDialog();
  ASSERT_TRUE(viewer);
  viewer->accept();
  ASSERT_EQ(utf8(doc->m_dataSourcePath), first);
  auto rows = [&] {
    std::vector<std::string> out;
    const CPWDsSheet* sheet = doc->m_dataSource.GetSheet(doc->m_dataSource.GetCurrentSheet() - 1);
    for (int32_t r = 0; sheet && r < sheet->GetRowCount(); ++r) out.push_back(utf8((*sheet->GetRow(r))[0]));
    return out;
  };
  auto fields = [&] {
    std::vector<std::string> out;
    for (CPWObject* o : doc->GetPage(1))
      if (o->GetType() == PWOBJ_FIELDBOX)
        if (auto* t = dynamic_cast<CPWTextObject*>(o)) out.push_back(utf8(t->GetFormatter().getText()));
    return out;
  };
  const std::vector<std::string> rowsBefore = rows(), fieldsBefore = fields();
  ASSERT_FALSE(rowsBefore.empty());
  const size_t steps = doc->m_undoList.size();

  chosen = other;
  frame.OnCommand(kLoadData);
  ASSERT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->IsPending());
  EXPECT_EQ(utf8(doc->m_dataSourcePath), other);
  viewer->reject();
  EXPECT_EQ(utf8(doc->m_dataSourcePath), first);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_EQ(fields(), fieldsBefore);
  EXPECT_EQ(doc->m_undoList.size(), steps);
  EXPECT_TRUE(doc->m_redoList.empty());
  // The viewer shows the source it went back to.
  viewer->Show(true);
  EXPECT_EQ(viewer->GetPageCount(), doc->m_dataSource.GetSheetCount());
  viewer->hide();
}

// Rows typed into the open viewer and not applied are what PDF output takes:
// the output applies them first, as the Apply button would.
TEST(WindowUse, OutputTakesTheRowsTypedIntoTheOpenViewer) {
  SampleWindow w;
  CMainFrame& frame = w.frame;
  CPenwickDoc* doc = w.doc;
  ASSERT_TRUE(doc);
  doctest::TempDir dir;
  const std::string data = dir.file("records.csv");
  {
    std::ofstream out(data);
    out << "Name,Date,Count,Price\n";
    for (int i = 1; i <= 30; ++i) out << "Item" << i << ",45400," << i << ",99\n";
  }
  frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(data);
  };
  frame.OnCommand(32990);
  CPWDataSourceDlg* viewer = frame.GetDataSourceDialog();
  ASSERT_TRUE(viewer && viewer->isVisible());
  viewer->accept();
  viewer->Show(true);
  ASSERT_FALSE(viewer->applyButton()->isEnabled());
  // 2 to 4, typed.
  for (auto [box, text] : {std::pair{viewer->endRowBox(), "4"}, std::pair{viewer->startRowBox(), "2"}}) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
  }
  ASSERT_TRUE(viewer->applyButton()->isEnabled());
  wintest::Screenshot(*viewer, "data_viewer_rows_typed");
  const CPWDsSheet* sheet = doc->m_dataSource.GetSheet(doc->m_dataSource.GetCurrentSheet() - 1);
  ASSERT_TRUE(sheet);
  int start = 0, end = 0;
  frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    start = doc->m_dataSource.GetRowStart(-1);
    end = doc->m_dataSource.GetRowEnd(-1);
    d.reject();
    return d.result();
  };
  frame.OnCommand(cmdid::kPdfOutput);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  EXPECT_FALSE(viewer->applyButton()->isEnabled());
  viewer->hide();
}

// 白紙ページの挿入 with A4 chosen in inches gives a page of exact A4 size.
TEST(WindowUse, BlankA4PagesAreExactlyA4) {
  SampleWindow w;
  CMainFrame& frame = w.frame;
  CPenwickDoc* doc = w.doc;
  ASSERT_TRUE(doc);
  CPWSettings settings;
  settings.m_unitType = 1;
  CPWSettings* previous = GetAppContext().settings;
  GetAppContext().settings = &settings;
  frame.m_messageBox = [](const QString&, bool) { return true; };
  frame.m_runInsertPageDialog = [](QDialog& dialog) {
    auto& blank = static_cast<CInsertPageBlankDlg&>(dialog);
    blank.fields().sizeBox->setCurrentIndex(blank.fields().sizeBox->findText("A4"));
    EXPECT_EQ(blank.fields().widthEdit->text(), "8.3");
    blank.accept();
    return blank.result() == QDialog::Accepted;
  };
  const int32_t pages = doc->GetPageCount();
  frame.OnCommand(33642);
  GetAppContext().settings = previous;
  ASSERT_EQ(doc->GetPageCount(), pages + 1);
  const std::string info =
      fptest::RunCommand("pdfinfo -f 1 -l 9 '" + utf8(doc->GetTempFileName()) + "'").text;
  EXPECT_NE(info.find("595.276 x 841.89 pts"), std::string::npos) << info;
}

}  // namespace window_use_test

namespace window_use_test {

namespace {

// A right-click at a client point of the view, as the mouse gives it:
// the press, the release and the menu request.
QMenu* RightClick(viewtest::EditFixture& f, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The menu shown before is closed, as a click elsewhere does.
  if (QMenu* open = f.frame->m_lastViewPopup) open->hide();
  QTest::mousePress(f.Port(), Qt::RightButton, mods, at);
  QTest::mouseRelease(f.Port(), Qt::RightButton, mods, at);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.Port()->mapToGlobal(at), mods);
  QApplication::sendEvent(f.Port(), &menu);
  return f.frame->m_lastViewPopup;
}

bool Has(QMenu* menu, uint32_t id) { return menu && wintest::FindCommand(menu, id); }

}  // namespace

// The context menu's four pop-ups, and its items by the selection's kinds.
TEST(WindowUse, TheContextMenuFollowsTheSelection) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->DeselectAllExcept(-1);
  CPWObject* rect = f.Put(PWOBJ_RECT, 50, 560, 150, 600);
  CPWObject* text = f.Put(PWOBJ_TEXT, 200, 560, 350, 600);
  CPWObject* curve = f.Put(PWOBJ_POLYLINE, 400, 560, 500, 620, {{400, 560}, {450, 620}, {500, 560}});

  // Nothing under the pointer: the no-selection pop-up, with the tray's
  // recent entry as its quick insert.
  struct Entry : CPWTrayEntry {
    int32_t GetKind() const override { return kText; }
    icu::UnicodeString GetText() const override { return u"entry"; }
    int32_t GetUseOrder() const override { return 1; }
    void SetUseOrder(int32_t) override {}
  } entry;
  CPWDataTrayHooks& tray = GetDataTrayHooks();
  const auto previousEntry = tray.contextEntry;
  tray.contextEntry = [&](int32_t n) -> CPWTrayEntry* { return n == 0 ? &entry : nullptr; };
  QMenu* menu = RightClick(f, f.At(600, 700));
  tray.contextEntry = previousEntry;
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "FormpenViewPopup0");
  EXPECT_TRUE(Has(menu, 33054) && Has(menu, 57642) && Has(menu, 32901));
  EXPECT_TRUE(Has(menu, 33020));
  EXPECT_FALSE(Has(menu, 33021));
  EXPECT_FALSE(Has(menu, 32907));
  EXPECT_EQ(f.doc->m_contextPoint.x, f.Port()->mapToGlobal(f.At(600, 700)).x());
  wintest::Screenshot(*menu, "context_menu_none");

  // On the rectangle: it alone is selected, and no text, vertex, trimming
  // or merge data items are offered.
  menu = RightClick(f, f.At(51, 580));
  EXPECT_TRUE(rect->IsSelected());
  EXPECT_FALSE(text->IsSelected());
  EXPECT_EQ(menu->objectName(), "FormpenViewPopup1");
  for (uint32_t id : {57635u, 57634u, 32907u, 32925u, 32859u, 33052u, 33085u}) EXPECT_TRUE(Has(menu, id)) << id;
  for (uint32_t id : {33750u, 33751u, 33090u, 33130u, 33652u, 33653u, 32990u, 33087u})
    EXPECT_FALSE(Has(menu, id)) << id;
  // No separator first, last or twice.
  const QList<QAction*> items = menu->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_FALSE(items.front()->isSeparator());
  EXPECT_FALSE(items.back()->isSeparator());
  for (int i = 1; i < items.size(); ++i) EXPECT_FALSE(items[i]->isSeparator() && items[i - 1]->isSeparator());

  // Ctrl adds the text box; a right-click on a selected one keeps both.
  menu = RightClick(f, f.At(275, 580), Qt::ControlModifier);
  EXPECT_TRUE(rect->IsSelected() && text->IsSelected());
  EXPECT_TRUE(Has(menu, 33750) && Has(menu, 33751));
  EXPECT_FALSE(Has(menu, 33130));
  wintest::Screenshot(*menu, "context_menu_objects");
  menu = RightClick(f, f.At(51, 580));
  EXPECT_TRUE(rect->IsSelected() && text->IsSelected());
  // The polyline brings the vertex items.
  menu = RightClick(f, f.At(450, 620));
  EXPECT_TRUE(curve->IsSelected());
  EXPECT_FALSE(rect->IsSelected());
  EXPECT_TRUE(Has(menu, 33130) && Has(menu, 33652) && Has(menu, 33653));

  // The sample's field boxes bring the merge data items.
  CPWObject* field = nullptr;
  for (CPWObject* o : f.doc->GetPage(1))
    if (o->GetType() == PWOBJ_FIELDBOX) field = o;
  ASSERT_TRUE(field);
  f.doc->DeselectAllExcept(-1);
  field->SetSelect(true, true);
  f.frame->m_lastViewPopup->hide();
  f.frame->ShowViewContextMenu(1, f.Port()->mapToGlobal(f.At(10, 10)));
  EXPECT_TRUE(Has(f.frame->m_lastViewPopup, 32990) && Has(f.frame->m_lastViewPopup, 33087));

  // F2 opens the selected text box; the menu is then the edit box's.
  f.doc->DeselectAllExcept(-1);
  text->SetSelect(true, true);
  f.doc->m_pFocusedObject = text;
  f.frame->m_lastViewPopup->hide();
  f.view->setFocus();
  QTest::keyClick(f.view, Qt::Key_F2);
  ASSERT_TRUE(f.view->GetEditBox()->IsVisible());
  menu = RightClick(f, f.At(275, 580));
  EXPECT_TRUE(f.view->GetEditBox()->IsVisible());
  EXPECT_EQ(menu->objectName(), "FormpenViewPopup2");
  EXPECT_TRUE(Has(menu, 57643) && Has(menu, 57634));
  wintest::Screenshot(*menu, "context_menu_edit_box");
  f.view->GetEditBox()->SaveEditBoxWnd(true);

  // Page text selected: the page text pop-up.
  f.doc->DeselectAllExcept(-1);
  f.view->SelectText(POINT{0, 0}, POINT{20000, 20000});
  if (f.view->CanCopy()) {
    menu = RightClick(f, f.At(600, 700));
    EXPECT_EQ(menu->objectName(), "FormpenViewPopup3");
    EXPECT_TRUE(Has(menu, 57634) && Has(menu, 33124));
    wintest::Screenshot(*menu, "context_menu_page_text");
  } else {
    ADD_FAILURE() << "the sample's paper has no selectable text";
  }
}

}  // namespace window_use_test

namespace window_use_test {

// すべて選択 selects every object of the page, and in the open box its text.
TEST(WindowUse, SelectAllSelectsThePage) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->DeselectAllExcept(-1);
  ASSERT_FALSE(f.doc->GetPage(1).empty());
  QMenu* edit = nullptr;
  for (QMenu* m : f.frame->GetCommandBars().GetVisibleMenus())
    if (m->title() == "編集(&E)") edit = m;
  ASSERT_TRUE(edit);
  f.frame->GetCommandBars().UpdateMenu(edit);
  QAction* all = wintest::FindCommand(edit, 57642);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->isEnabled());
  all->trigger();
  for (CPWObject* o : f.doc->GetPage(1)) EXPECT_TRUE(o->IsSelected()) << o->GetId();
  // In an open box: its text.
  CPWObject* text = f.Put(PWOBJ_TEXT, 300, 560, 450, 600);
  static_cast<CPWTextObject*>(text)->SetText(u"abc", false);
  f.doc->DeselectAllExcept(-1);
  text->SetSelect(true, true);
  f.doc->m_pFocusedObject = text;
  f.frame->OnCommand(33750);
  ASSERT_TRUE(f.view->GetEditBox()->IsVisible());
  f.frame->OnCommand(57642);
  EXPECT_TRUE(f.view->GetEditBox()->Box().IsSelected());
}

// ヘルプ without the help file tells so.
TEST(WindowUse, HelpWithoutItsFileSaysSo) {
  wintest::Environment();
  doctest::TempDir dir;
  CPenwickApp app;
  app.m_strInstallFolder = icu::UnicodeString::fromUTF8(dir.path.string());
  CMainFrame frame(&app);
  ASSERT_TRUE(frame.Create());
  std::vector<std::string> told;
  frame.m_messageBox = [&](const QString& text, bool) {
    told.push_back(text.toStdString());
    return true;
  };
  std::vector<std::string> opened;
  QXMFCCommon::qxm_SetShellOpenHandler([&](const icu::UnicodeString& target) { opened.push_back(utf8(target)); });
  frame.OnCommand(57667);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("ヘルプ ファイルがインストールされていません。: ", 0), 0u) << told[0];
  EXPECT_NE(told[0].find(dir.path.string()), std::string::npos) << told[0];
  EXPECT_TRUE(opened.empty());
  // Installed, it opens.
  std::ofstream(utf8(app.GetHelpFilePath())) << "help";
  frame.OnCommand(57667);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_EQ(opened, std::vector<std::string>{utf8(app.GetHelpFilePath())});
  QXMFCCommon::qxm_SetShellOpenHandler(nullptr);
}

// The merge data file dialog offers workbooks, CSV and text files, and any file.
TEST(WindowUse, TheMergeDataDialogOffersTextAndAllFiles) {
  SampleWindow w;
  CMainFrame& frame = w.frame;
  ASSERT_TRUE(w.doc);
  QString offered;
  frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString&, const QString& filter) {
    offered = filter;
    return QString();
  };
  frame.OnCommand(32990);
  EXPECT_EQ(offered, "データ ファイル (*.xls *.csv *.txt);;Excel ファイル (*.xls);;CSV ファイル (*.csv);;"
                     "テキスト ファイル (*.txt);;すべてのファイル (*)");
}

}  // namespace window_use_test

namespace window_use_test {

// The hand scrolls the page by dragging; the zoom tool zooms to a dragged
// rectangle, in at a click and out at a Shift-click.
TEST(WindowUse, HandScrollsAndMarqueeZooms) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.view->SetZoomPercent(200);
  QCoreApplication::processEvents();
  QScrollBar* h = f.view->horizontalScrollBar();
  QScrollBar* v = f.view->verticalScrollBar();
  h->setValue(200);
  v->setValue(300);
  f.frame->OnCommand(cmdid::kHandMode);
  ASSERT_EQ(f.doc->m_insertMode, 2);
  EXPECT_EQ(f.Port()->cursor().shape(), Qt::OpenHandCursor);
  const size_t objects = f.Count();
  f.Drag(QPoint(400, 400), QPoint(340, 300));
  EXPECT_EQ(h->value(), 260);
  EXPECT_EQ(v->value(), 400);
  EXPECT_EQ(f.Count(), objects);
  wintest::Screenshot(*f.frame, "hand_tool");

  // The zoom tool from the PDF view bar's button; the 挿入 menu has it too.
  bool inMenu = false;
  for (QMenu* m : f.frame->GetCommandBars().GetVisibleMenus())
    if (m->title() == QString::fromUtf8("挿入(&I)")) inMenu = wintest::FindCommand(m, cmdid::kMarqueeZoom) != nullptr;
  EXPECT_TRUE(inMenu);
  QToolBar* bar = f.frame->GetCommandBars().GetToolBar(130);
  ASSERT_TRUE(bar);
  QAction* zoomTool = wintest::FindToolBarCommand(bar, cmdid::kMarqueeZoom);
  ASSERT_TRUE(zoomTool);
  QWidget* button = bar->widgetForAction(zoomTool);
  ASSERT_TRUE(button && button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(f.doc->m_insertMode, 44);
  // A rectangle of a quarter of the window's width, about a page point.
  const QSize vp = f.Port()->size();
  const QRect marquee(QPoint(100, 100), QSize(vp.width() / 4, vp.height() / 4));
  const POINT aimed = f.view->DeviceToLogical(POINT{marquee.center().x(), marquee.center().y()});
  const double before = f.view->GetZoomRatio();
  QTest::mousePress(f.Port(), Qt::LeftButton, {}, marquee.topLeft());
  f.Move(marquee.center(), {});
  wintest::Screenshot(*f.frame, "marquee_zoom");
  f.Move(marquee.bottomRight(), {});
  QTest::mouseRelease(f.Port(), Qt::LeftButton, {}, marquee.bottomRight());
  EXPECT_NEAR(f.view->GetZoomRatio() / before, 4.0, 0.1);
  const POINT centre = f.view->DeviceToLogical(POINT{vp.width() / 2, vp.height() / 2});
  EXPECT_NEAR(centre.x, aimed.x, 30);
  EXPECT_NEAR(centre.y, aimed.y, 30);
  // A click zooms in one step, a Shift-click out one step.
  f.view->SetZoomPercent(100);
  const double next = f.view->GetNextZoomRatio(true);
  ASSERT_GT(next, 100.0);
  QTest::mouseClick(f.Port(), Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_NEAR(f.view->GetZoomRatio(), next / 100.0, 1e-9);
  QTest::mouseClick(f.Port(), Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 200));
  EXPECT_NEAR(f.view->GetZoomRatio(), 1.0, 1e-9);
  EXPECT_EQ(f.Count(), objects);
}

}  // namespace window_use_test

namespace window_use_test {

namespace {

// The labels a dialog shows with a literal "&": a key letter without a
// control to go to.
std::vector<std::string> LiteralMnemonics(QWidget& dialog) {
  std::vector<std::string> out;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    const QString text = label->text();
    const int amp = text.indexOf('&');
    if (amp >= 0 && amp + 1 < text.size() && text[amp + 1] != '&' && !label->buddy()) out.push_back(text.toStdString());
  }
  return out;
}

}  // namespace

// The data tray, options and display format dialogs: every key letter of a
// label goes to its control; the options' locales are named in Japanese
// and the current one is chosen.
TEST(WindowUse, DialogLabelsTakeTheirKeysAndTheLocalesAreJapanese) {
  wintest::Environment();
  {
    CToolDataTrayFolder root(u"$", 0);
    CToolDataTrayDlg tray(&root, 0);
    tray.Start();
    tray.show();
    EXPECT_EQ(LiteralMnemonics(tray), std::vector<std::string>{});
    wintest::Screenshot(tray, "data_tray_dialog");
  }
  {
    // Every category, stepped through with the arrow key: no key letter
    // shows literally, the dialog keeps its size and the result line shows
    // the box's value in the category's format.
    CTextFormatter::InitLocaleInfo();
    CTextFormatDlg format({u"", u"1234"}, u"ja-JP");
    format.show();
    QApplication::processEvents();
    const QSize size = format.size();
    QListWidget* categories = format.categories();
    categories->setFocus();
    const std::vector<std::string> results = {"1234", "1234", "", "123400%", "", "", "", ""};
    for (int row = 0; row < categories->count(); ++row) {
      SCOPED_TRACE(row);
      if (row > 0) QTest::keyClick(categories, Qt::Key_Down);
      QApplication::processEvents();
      ASSERT_EQ(categories->currentRow(), row);
      EXPECT_EQ(LiteralMnemonics(format), std::vector<std::string>{});
      EXPECT_EQ(format.size(), size);
      const QString result = format.resultLabel()->text();
      EXPECT_TRUE(result.startsWith(QString::fromUtf8("表示結果:")));
      if (!results[row].empty()) {
        EXPECT_TRUE(result.endsWith(QString::fromStdString(results[row]))) << result.toStdString();
      }
      EXPECT_EQ(wintest::Cramped(format), std::vector<std::string>{});
      wintest::Screenshot(format, ("display_format_dialog_" + std::to_string(row)).c_str());
    }
  }
  CPWSettings settings;
  CPWSettings* previous = GetAppContext().settings;
  GetAppContext().settings = &settings;
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  bool shown = false;
  frame.m_runOptionSheet = [&](COptionSheet& sheet) {
    shown = true;
    sheet.show();
    EXPECT_EQ(LiteralMnemonics(sheet), std::vector<std::string>{});
    auto* locales = sheet.findChild<QComboBox*>("1197");
    EXPECT_TRUE(locales);
    if (!locales) return false;
    EXPECT_GE(locales->findText("日本語 (日本)"), 0);
    EXPECT_GE(locales->findText("英語 (アメリカ合衆国)"), 0);
    EXPECT_LT(locales->findText("Japanese (Japan)"), 0);
    EXPECT_EQ(locales->currentText(), QString::fromUtf8("日本語 (日本)"));
    wintest::Screenshot(sheet, "options_sheet");
    return false;
  };
  frame.OnCommand(32863);
  GetAppContext().settings = previous;
  EXPECT_TRUE(shown);
}

}  // namespace window_use_test

namespace window_use_test {

// 用紙PDFを取り出す and 画像 > ファイルから start in the document's folder (or
// the last one chosen), never in the run's folder of working files; a saved
// project keeps no paper path into that folder.
TEST(WindowUse, FileDialogsStartOutsideTheRunFolder) {
  wintest::Environment();
  doctest::TempDir dir;
  const std::filesystem::path projects = dir.path / "projects";
  std::filesystem::create_directories(projects);
  const char* before = std::getenv("TMPDIR");
  const std::string previous = before ? before : "";
  // The run's folder, as the program makes it at start.
  ::setenv("TMPDIR", dir.path.c_str(), 1);
  pwprocess::RunFolderFailure failure;
  ASSERT_TRUE(pwprocess::MakeRunFolder(failure));
  const std::filesystem::path run = pwprocess::RunFolder();
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.m_runPaperDialog = [](CSetPaperDlg& dlg) {
      dlg.accept();
      return dlg.result() == QDialog::Accepted;
    };
    frame.OnCommand(33062);
    CPenwickDoc* blank = frame.GetActiveDoc();
    ASSERT_TRUE(blank);
    EXPECT_TRUE(PWIsInTempFolder(blank->GetTempFileName()));
    // Saved into a folder of projects: the paper's path is not the working copy.
    const std::string saved = (projects / "blank.fpjx").string();
    ASSERT_TRUE(blank->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
    const std::string xml = fptest::RunCommand("unzip -p '" + saved + "' project.xml").text;
    EXPECT_EQ(xml.find(run.string()), std::string::npos);
    EXPECT_EQ(xml.find("formpen-run"), std::string::npos);
    CPenwickDoc* reopened = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(saved));
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(PWIsInTempFolder(reopened->m_sourcePath));
    QString proposed;
    frame.m_chooseSaveFile = [&](const QString& p) {
      proposed = p;
      return QString();
    };
    frame.OnCommand(33120);
    EXPECT_TRUE(proposed.startsWith(QString::fromStdString(projects.string()))) << proposed.toStdString();

    QString folder;
    frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString& start, const QString&) {
      folder = start;
      return QString();
    };
    frame.OnCommand(33083);
    EXPECT_EQ(folder.toStdString(), projects.string());
  }
  pwprocess::RemoveRunFolder();
  if (before) ::setenv("TMPDIR", previous.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace window_use_test

namespace window_use_test {

// A selected text box that is not being edited moves when dragged from its
// inside; a click there opens it for editing.
TEST(WindowUse, ASelectedTextBoxMovesWhenDraggedFromItsInside) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->DeselectAllExcept(-1);
  CPWObject* text = f.Put(PWOBJ_TEXT, 200, 560, 400, 620);
  static_cast<CPWTextObject*>(text)->SetText(u"abc", false);
  text->SetSelect(true, true);
  const RECT before = f.Rect(text);
  const size_t steps = f.doc->m_undoList.size();
  f.Drag(f.At(300, 590), f.At(340, 610));
  const RECT after = f.Rect(text);
  EXPECT_EQ(after.left - before.left, 40 * 15);
  EXPECT_EQ(after.top - before.top, 20 * 15);
  EXPECT_FALSE(f.view->GetEditBox()->IsVisible());
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 1);
  f.Click(f.At(300, 610));
  EXPECT_TRUE(f.view->GetEditBox()->IsVisible());
  EXPECT_EQ(f.Rect(text).left, after.left);
  // Open, a drag inside selects text instead of moving the box.
  f.Drag(f.At(260, 610), f.At(320, 615));
  EXPECT_EQ(f.Rect(text).left, after.left);
  EXPECT_TRUE(f.view->GetEditBox()->IsVisible());
}

// A box just drawn is being edited; the user presses inside another box that
// is neither selected nor open and drags it: it moves in one undo step and no
// editor opens on it. The one edited stays where it was.
TEST(WindowUse, AnUnselectedTextBoxMovesWhenDraggedFromItsInside) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->DeselectAllExcept(-1);
  CPWObject* other = f.Put(PWOBJ_TEXT, 200, 660, 400, 720);
  f.doc->SetInsertMode(4);
  f.Drag(f.At(200, 560), f.At(400, 620));
  CPWObject* drawn = f.Last();
  ASSERT_NE(drawn, other);
  ASSERT_TRUE(f.view->GetEditBox()->IsVisible());
  QTest::keyClicks(f.view->GetEditBox()->Box().GetSafeHwnd(), "abc");
  const RECT drawnAt = f.Rect(drawn), before = f.Rect(other);
  const size_t steps = f.doc->m_undoList.size();
  f.Drag(f.At(300, 690), f.At(330, 700));
  EXPECT_EQ(f.Rect(other).left - before.left, 30 * 15);
  EXPECT_EQ(f.Rect(other).top - before.top, 10 * 15);
  EXPECT_EQ(f.Rect(drawn).left, drawnAt.left);
  // The typed text is stored as a step of its own, then the move.
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 2);
  EXPECT_FALSE(f.view->GetEditBox()->IsVisible());
  EXPECT_EQ(wintest::utf8(static_cast<CPWTextObject*>(drawn)->GetValueText()), "abc");
  EXPECT_TRUE(other->IsSelected());
  EXPECT_FALSE(drawn->IsSelected());
  wintest::Screenshot(*f.frame, "text_box_moved_from_inside");
  // Undone, it is back; a plain click inside opens it.
  f.frame->OnCommand(cmdid::kUndo);
  CPWObject* restored = FindText(f.doc, other->GetId());
  ASSERT_TRUE(restored);
  EXPECT_EQ(f.Rect(restored).left, before.left);
  f.Click(f.At(300, 690));
  EXPECT_TRUE(f.view->GetEditBox()->IsVisible());
  EXPECT_EQ(f.doc->m_pEditingObject, FindText(f.doc, other->GetId()));
}

}  // namespace window_use_test

namespace window_use_test {

// Ctrl over a vertex shows the Ctrl vertex cursor; letting it go sets the
// cursor for the mode and the part under the pointer again.
TEST(WindowUse, CtrlReleasedResetsTheCursor) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->DeselectAllExcept(-1);
  CPWObject* line = f.Put(PWOBJ_POLYLINE, 400, 560, 500, 620, {{400, 560}, {450, 620}, {500, 560}});
  line->SetSelect(true, true);
  f.doc->m_pFocusedObject = line;
  f.doc->SetInsertMode(54);
  f.view->setFocus();
  f.view->SetCursorA(54, 16);
  ASSERT_EQ(f.view->GetCursorRole(), CPenwickView::CursorRole::kVertex);
  QTest::keyPress(f.view, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(f.view->GetCursorRole(), CPenwickView::CursorRole::kVertexCtrl);
  // The pointer is away from the line: the mode's cursor for no part.
  QCursor::setPos(f.Port()->mapToGlobal(f.At(700, 700)));
  QTest::keyRelease(f.view, Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(f.view->GetCursorRole(), CPenwickView::CursorRole::kArrow);
}

}  // namespace window_use_test

namespace window_use_test {

// Scripted dialogs and the analysers as the application installs them at start,
// both taken back at the end of the test.
struct AnalysersInstalled {
  CPWScriptedDialogs dialogs;
  AnalysersInstalled() {
    SetCommandDialogs(&dialogs);
    InstallPaperSegmentAnalyzers();
  }
  ~AnalysersInstalled() {
    SetCommandDialogs(nullptr);
    SetSegmentAnalyzerFactory(nullptr);
  }
};

// ページ全体に自動作成 on the sample: one box for each of its five blank
// frames, none over the gaps between the rows (188-206 and 268-286 pt).
TEST(WindowUse, WholePageBoxesFollowTheFramesOnly) {
  SampleWindow w;
  ASSERT_TRUE(w.doc);
  AnalysersInstalled installed;
  CPWScriptedDialogs& dialogs = installed.dialogs;
  w.doc->DeselectAllExcept(-1);
  const size_t before = w.doc->GetPage(1).size();
  QMenu* edit = nullptr;
  for (QMenu* m : w.frame.GetCommandBars().GetVisibleMenus())
    if (wintest::FindCommand(m, 32868)) edit = m;
  ASSERT_TRUE(edit);
  w.frame.GetCommandBars().UpdateMenu(edit);
  QAction* whole = wintest::FindCommand(edit, 32868);
  ASSERT_TRUE(whole && whole->isEnabled());
  whole->trigger();
  QApplication::processEvents();
  CPWObjectArray& page = w.doc->GetPage(1);
  ASSERT_GE(page.size(), before);
  std::vector<RECT> made;
  for (size_t i = before; i < page.size(); ++i) {
    EXPECT_EQ(page[i]->GetType(), PWOBJ_TEXT);
    RECT r{0, 0, 0, 0};
    page[i]->GetRect(r, 1);
    made.push_back(r);
  }
  EXPECT_EQ(made.size(), 5u);
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{});
  for (const RECT& r : made) {
    const double top = r.top / 20.0, bottom = r.bottom / 20.0;
    SCOPED_TRACE(testing::Message() << top << "-" << bottom << " pt");
    for (auto [gapTop, gapBottom] : {std::pair{188.0, 206.0}, std::pair{268.0, 286.0}})
      EXPECT_FALSE(std::abs(top - gapTop) < 2 && std::abs(bottom - gapBottom) < 2);
  }
  wintest::Screenshot(w.frame, "whole_page_boxes");
}

}  // namespace window_use_test

namespace window_use_test {

// A form of labels over dotted rules, with no vertical lines (the print
// system's banner form): the analysers find closed frames only, so the whole
// page says that no frame was found and makes nothing, and a click in a blank
// makes the view's own box at the click.
TEST(WindowUse, ALabelledLineFormHasNoFramesToFind) {
  const char* form = "/usr/share/cups/data/form_english.pdf";
  if (!std::filesystem::exists(form)) GTEST_SKIP() << "no " << form;
  doctest::TempDir dir;
  const std::filesystem::path copy = dir.path / "form_english.pdf";
  std::filesystem::copy_file(form, copy);
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  AnalysersInstalled installed;
  CPWScriptedDialogs& dialogs = installed.dialogs;
  CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(copy.string()));
  ASSERT_TRUE(doc);
  frame.OnCommand(cmdid::kLayoutTextBoxes);
  EXPECT_TRUE(doc->GetPage(1).empty());
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{22357});
  // A click in the blank right of "Task #:" in click mode.
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  view->SetZoomPercent(100);
  QCoreApplication::processEvents();
  frame.OnCommand(32950);
  ASSERT_EQ(doc->m_insertMode, 6);
  const POINT at = view->LogicalToDevice(POINT{300 * 20, 137 * 20});
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(at.x, at.y));
  ASSERT_EQ(doc->GetPage(1).size(), 1u);
  RECT r{0, 0, 0, 0};
  doc->GetPage(1).front()->GetRect(r, 1);
  EXPECT_NEAR(r.left, 300 * 20, 30);
  wintest::Screenshot(frame, "labelled_line_form_click");
}

}  // namespace window_use_test

namespace window_use_test {

// One click with each frame-seeking tool on a paper shown whole. The object
// made fills the frame around the click, or, where no frame holds the click,
// is the tool's own object at the click: the ink straight above a click (a
// letter of a title, the outside of a table) is no frame around it, and
// neither is a "frame" smaller than 0.05 in either way (the loop traced
// inside a fill or on a stroke, a speck of a rule); text and field boxes take
// a frame a line of text fits in. The shrink of tape, ellipse and check mark
// is taken while the shrunk frame still holds the click at that size. On the
// page the file turns, the cell's dashed rules are seen by the layout
// analyser only; the raster one would take the solid frame around the whole
// table. The test page's ink is clicked upright and turned a quarter.
TEST(WindowUse, AClickWithAFrameToolMakesItsObjectAroundTheClick) {
  struct Tool {
    uint32_t command;
    int32_t type;
    LONG shrink;
  };
  const Tool tools[] = {{cmdid::kTextBoxByClick, PWOBJ_TEXT, 0},      {cmdid::kRectangle, PWOBJ_RECT, 0},
                        {cmdid::kCorrectionTape, PWOBJ_TAPE, 20},     {cmdid::kEllipse, PWOBJ_ELLIPSE, 60},
                        {cmdid::kCheckMark, PWOBJ_CHECK, 60},         {cmdid::kFieldBoxByClick, PWOBJ_FIELDBOX, 0},
                        {cmdid::kFieldTableByClick, PWOBJ_TABLE, 0}};
  doctest::TempDir dir;
  const std::string form = "/usr/share/cups/data/form_english.pdf";
  const std::string testPage = "/usr/share/cups/data/default-testpage.pdf";
  const std::string turnedForm = FORMPEN_SOURCE_DIR "/app/window/tests/data/turned_form.pdf";
  const std::string turnedTestPage = dir.file("turned_testpage.pdf");
  if (std::filesystem::exists(testPage) && fptest::HaveCommand("qpdf"))
    fptest::RunCommand("qpdf --rotate=+90 " + fptest::ShellQuote(testPage) + " " + fptest::ShellQuote(turnedTestPage));
  // The turned form is drawn upright with points from the bottom left; turned
  // clockwise, an upright (x, y) is shown at (y, x).
  auto upright = [](LONG x, LONG y) { return POINT{y * 20, x * 20}; };
  // Inches from the top left of the page as shown; on the turned test page,
  // of the upright page, shown turned clockwise.
  auto in = [](double x, double y) { return POINT{LONG(x * 1440), LONG(y * 1440)}; };
  auto turned = [](double x, double y) { return POINT{LONG((841.89 / 72 - y) * 1440), LONG(x * 1440)}; };
  struct Case {
    const std::string* paper;
    const char* where;
    POINT click;  // twips of the page as shown
    RECT frame;   // the frame around the click; empty: none
    // On the page's text, where the tape tool selects text to cover instead.
    bool onText = false;
  } cases[] = {
      {&form, "below the last row, right", POINT{9648, 15134}, {}},
      {&form, "in the bottom margin", POINT{3082, 16387}, {}},
      {&form, "on a rule", in(3.0, 2.25), {}},
      {&form, "between two rules", in(3.0, 2.5), {}},
      {&form, "on a letter of the title", in(1.45, 1.2), {}, true},
      {&form, "in the O of the title", in(4.72, 1.2), {}, true},
      {&turnedForm, "in a cell, under its label", upright(100, 640), RECT{620 * 20, 72 * 20, 680 * 20, 272 * 20}},
      {&turnedForm, "beside the title", upright(400, 768), {}},
      {&turnedForm, "beside the table", upright(520, 650), {}},
      {&testPage, "in the red fill", in(1.45, 5.45), {}},
      {&testPage, "in the magenta half", in(3.05, 3.92), {}},
      {&testPage, "in the black half", in(6.00, 3.95), {}},
      {&testPage, "on a dark segment of the wheel", in(6.62, 5.12), {}},
      {&testPage, "on the logo's stroke", in(6.07, 2.37), {}},
      {&testPage, "on the K", in(6.435, 3.965), {}},
      {&testPage, "in the top margin", in(0.5, 0.5), {}},
      {&testPage, "in the dotted half of a circle", in(2.2, 3.94), RECT{1704, 4766, 3571, 6633}},
      {&testPage, "in the a of the logo, 0.15 x 0.21 in", in(5.05, 2.85), RECT{7233, 3988, 7449, 4291}},
      {&testPage, "in a letter of the logo, 0.09 x 0.11 in", in(6.50, 2.45), RECT{9249, 3446, 9374, 3609}},
      {&testPage, "in the d of the logo, 0.07 in wide", in(4.53, 2.83), RECT{6460, 4022, 6566, 4248}},
      {&turnedTestPage, "in the red fill", turned(1.45, 5.45), {}},
      {&turnedTestPage, "in the magenta half", turned(3.05, 3.92), {}},
      {&turnedTestPage, "in the black half", turned(6.00, 3.95), {}},
      {&turnedTestPage, "on a dark segment of the wheel", turned(6.62, 5.12), {}},
      {&turnedTestPage, "on the logo's stroke", turned(6.07, 2.37), {}},
      {&turnedTestPage, "in the dotted half of a circle", turned(2.2, 3.94), RECT{10200, 1704, 12067, 3571}},
  };
  std::map<std::string, std::vector<const Case*>> byPaper;
  for (const Case& c : cases) byPaper[*c.paper].push_back(&c);
  for (auto& [paper, clicks] : byPaper) {
    if (!std::filesystem::exists(paper)) {
      std::fprintf(stderr, "no %s: its clicks are left out\n", paper.c_str());
      continue;
    }
    const std::filesystem::path copy = dir.path / "papers" / std::filesystem::path(paper).filename();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(paper, copy);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1000, 900);
    frame.show();
    // After the window, whose own dialogs it stands in for.
    AnalysersInstalled installed;
    CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(copy.string()));
    ASSERT_TRUE(doc);
    CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
    frame.OnCommand(32776);  // the whole page
    QCoreApplication::processEvents();
    for (const Case* c : clicks)
      for (const Tool& tool : tools) {
        if (c->onText && tool.type == PWOBJ_TAPE) continue;
        SCOPED_TRACE(testing::Message() << copy.filename() << ", " << c->where << ", tool " << tool.type);
        frame.OnCommand(tool.command);
        const POINT device = view->LogicalToDevice(c->click);
        ASSERT_TRUE(view->viewport()->rect().contains(device.x, device.y)) << device.x << "," << device.y;
        const size_t before = doc->GetPage(1).size();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(device.x, device.y));
        QCoreApplication::processEvents();
        ASSERT_EQ(doc->GetPage(1).size(), before + 1);
        CPWObject* made = doc->GetPage(1).back();
        EXPECT_EQ(made->GetType(), tool.type);
        RECT r{0, 0, 0, 0};
        made->GetRect(r, 1);
        // The click as the view took it: within a device pixel of the point.
        const POINT at = view->DeviceToLogical(device);
        auto holds = [&at](const RECT& f) { return f.left <= at.x && at.x <= f.right && f.top <= at.y && at.y <= f.bottom; };
        // Whatever was made holds the click and can be seen.
        EXPECT_TRUE(holds(r))
            << r.left << "," << r.top << "," << r.right << "," << r.bottom << " for " << at.x << "," << at.y;
        EXPECT_GE(r.right - r.left, 72);
        EXPECT_GE(r.bottom - r.top, 72);
        const LONG least = tool.type == PWOBJ_TEXT || tool.type == PWOBJ_FIELDBOX ? 120 : 72;
        const RECT& f = c->frame;
        if (f.right - f.left >= least && f.bottom - f.top >= least) {
          RECT want = f;
          const RECT shrunk{f.left + tool.shrink, f.top + tool.shrink, f.right - tool.shrink, f.bottom - tool.shrink};
          if (holds(shrunk) && shrunk.right - shrunk.left >= least && shrunk.bottom - shrunk.top >= least) want = shrunk;
          for (auto [got, wanted] : {std::pair{r.left, want.left}, std::pair{r.top, want.top},
                                     std::pair{r.right, want.right}, std::pair{r.bottom, want.bottom}})
            EXPECT_NEAR(got, wanted, 40);
        } else {
          // The tool's own object, from the click.
          EXPECT_EQ(r.left, at.x);
        }
      }
    wintest::Screenshot(frame, ("frame_tools_" + copy.stem().string()).c_str());
    doc->SetModifiedFlag(false);
    EXPECT_EQ(installed.dialogs.messages, std::vector<uint32_t>{});
  }
}

}  // namespace window_use_test

namespace window_use_test {

// 出力後、PDFを表示する without a program for PDFs: the desktop's opener
// fails, and the window says so instead of nothing happening.
TEST(WindowUse, ShowingTheOutputWithoutAViewerSaysSo) {
  InstallDocumentPdfOutput();
  SampleWindow w;
  ASSERT_TRUE(w.doc);
  doctest::TempDir dir;
  // An opener that finds no program, as on a desktop without a PDF viewer.
  const std::string bin = dir.file("bin");
  std::filesystem::create_directories(bin);
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  }
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  // The desktop's database names a viewer, so the opener is asked.
  std::ofstream(bin + "/viewer.desktop") << "[Desktop Entry]\nType=Application\nExec=/bin/true %f\n";
  {
    std::ofstream script(bin + "/xdg-mime");
    script << "#!/bin/sh\necho '" << bin << "/viewer.desktop'\n";
  }
  std::filesystem::permissions(bin + "/xdg-mime", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  QStringList told;
  w.frame.m_messageBox = [&](const QString& text, bool) {
    told << text;
    return true;
  };
  const std::string out = dir.file("shown.pdf");
  w.frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    d.chooser()->setDirectory(QString::fromStdString(dir.path.string()));
    d.SetFileName("shown.pdf");
    if (!d.showAfter()->isChecked()) QTest::mouseClick(d.showAfter(), Qt::LeftButton);
    d.accept();
    return d.result();
  };
  w.frame.OnCommand(cmdid::kPdfOutput);
  EXPECT_TRUE(std::filesystem::exists(out));
  // (The output itself may tell about the paper first.)
  const QString file = QString::fromStdString(out);
  EXPECT_TRUE(QTest::qWaitFor([&] { return told.filter(file).size() == 1; }, 10000)) << told.join("\n").toStdString();
  ::setenv("PATH", path.c_str(), 1);
  const QStringList about = told.filter(file);
  ASSERT_EQ(about.size(), 1);
  EXPECT_TRUE(about[0].contains("no method available")) << about[0].toStdString();
}

}  // namespace window_use_test

namespace window_use_test {

// The open box's own menu, from a right-click on its selected text: copy,
// cut and delete are offered; with nothing selected only paste and undo.
TEST(WindowUse, TheEditBoxMenuOffersWhatTheSelectionAllows) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->SetInsertMode(4);
  f.Drag(f.At(200, 560), f.At(400, 620));
  CPWViewEditBox* edit = f.view->GetEditBox();
  ASSERT_TRUE(edit->IsVisible());
  QWidget* box = edit->Box().GetSafeHwnd();
  QTest::keyClicks(box, "abc def");
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  // The selection shows over the page: its text in white on black.
  QApplication::processEvents();
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 60;
  EXPECT_GT(dark, 100);
  wintest::Screenshot(*f.frame, "edit_box_selected");
  const QPoint inBox = box->rect().center();
  auto rightClick = [&] {
    if (QMenu* open = f.frame->m_lastViewPopup) open->hide();
    QTest::mousePress(box, Qt::RightButton, {}, inBox);
    QTest::mouseRelease(box, Qt::RightButton, {}, inBox);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inBox, box->mapToGlobal(inBox));
    QApplication::sendEvent(box, &event);
    // As shown: its items were updated as it opened.
    QMenu* menu = f.frame->m_lastViewPopup;
    EXPECT_TRUE(menu && menu->isVisible());
    return menu;
  };
  auto enabled = [](QMenu* menu, uint32_t id) {
    QAction* a = menu ? wintest::FindCommand(menu, id) : nullptr;
    return a && a->isEnabled();
  };
  QMenu* menu = rightClick();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->objectName(), "FormpenViewPopup2");
  for (uint32_t id : {57635u, 57634u, 32907u, 57643u}) EXPECT_TRUE(enabled(menu, id)) << id;
  wintest::Screenshot(*menu, "edit_box_menu_selected");
  // Copy from the menu puts the selected text on the clipboard.
  QApplication::clipboard()->clear();
  wintest::FindCommand(menu, 57634)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "abc def");
  // Nothing selected: no copy, cut or delete.
  QTest::keyClick(box, Qt::Key_End);
  menu = rightClick();
  for (uint32_t id : {57635u, 57634u, 32907u}) EXPECT_FALSE(enabled(menu, id)) << id;
  menu->hide();
}

}  // namespace window_use_test

namespace window_use_test {

// 20 pt chosen for the selected text of a box 0.28 in high: the text stays
// visible while it is edited (the selection shows it inverted), and the box
// keeps it at 20 pt.
TEST(WindowUse, LargeTextInASmallBoxStaysVisibleWhileEdited) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.doc->SetInsertMode(4);
  f.Drag(f.At(96, 500), f.At(296, 527));
  CPWViewEditBox* edit = f.view->GetEditBox();
  ASSERT_TRUE(edit->IsVisible());
  QWidget* box = edit->Box().GetSafeHwnd();
  QTest::keyClicks(box, "Abg");
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QComboBox* sizes = f.frame->GetSizeList();
  sizes->setCurrentIndex(sizes->findText("20"));
  f.frame->OnFormatBox(32803);
  QApplication::processEvents();
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int dark = 0, light = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) (qGray(shown.pixel(x, y)) < 60 ? dark : light) += 1;
  // The selected glyphs: light strokes on a dark band.
  EXPECT_GT(dark, 300);
  EXPECT_GT(light, 300);
  wintest::Screenshot(*f.frame, "large_text_small_box");
  QTest::keyClick(box, Qt::Key_Escape);
  CPWTextObject* text = dynamic_cast<CPWTextObject*>(f.Last());
  ASSERT_TRUE(text);
  const TextLook look = LookOf(text);
  EXPECT_EQ(look.text, "Abg");
  EXPECT_EQ(look.size, 400);
}

}  // namespace window_use_test
