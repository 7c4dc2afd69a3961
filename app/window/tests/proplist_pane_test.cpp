// The property pane's window over a document with objects: the rows it
// shows, edits through its editors and the colour popup as one undo step,
// the mixed check box as drawn, and the options sheet.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "../../document/tests/doc_test_util.h"
#include "commands/command_dialogs.h"
#include "document/doc_window.h"
#include "commands/format_commands.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "document/undo_object.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "textformat/text_formatter.h"
#include "shell/option_settings.h"
#include "window/command_icons.h"
#include "window/data_source_dlg.h"
#include "window/main_frame.h"
#include "window/option_sheet.h"
#include "window/proplist_pane.h"
#include "view/qt_text.h"
#include "window/toolkit_controls.h"
#include "proplist_test_util.h"
#include "window_test_util.h"
#include "xtp/color_popup.h"
#include "xtp/docking_panes.h"
#include <QDockWidget>

namespace {

using fpprop::ItemKind;
using fpprop::PropertyItem;

using wintest::TypeIntoItem;

// The message boxes' texts as well as their ids.
struct MessageTexts : CPWScriptedDialogs {
  MessageTexts() { SetCommandDialogs(this); }
  ~MessageTexts() override { SetCommandDialogs(nullptr); }
  std::vector<std::string> texts;
  void Message(uint32_t id, const icu::UnicodeString& text) override {
    texts.push_back(wintest::utf8(text));
    CPWScriptedDialogs::Message(id, text);
  }
};

struct PaneWindow : ::testing::Test {
  doctest::FakeApp app;
  CPenwickDoc& doc;
  CPWProplistPane pane;

  PaneWindow() : doc(*app.doc) {
    wintest::Environment();
    app.context.hasMainWindow = true;
    app.settings->m_unitType = 0;
    const std::string paper = std::string(FORMPEN_SOURCE_DIR) + "/kits/pagectl/tests/data/boxes.pdf";
    doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(paper), false);
    doc.m_currentPage = 1;
    pane.resize(320, 600);
    pane.show();
  }
  CPWObject* Put(int32_t type, RECT frame) {
    CPWObject* o = doc.NewPWObject2(-1, type, frame, {}, 0, -1);
    doc.AddPWObject(1, o, true, false, false, false);
    o->SetSelectedFlag(true);
    return o;
  }
  void Show() { pane.View().UpdateProperties(&doc, 2); }
  QTreeWidgetItem* Row(int id) { return pane.RowOf(id); }
  void ClickValue(int id) {
    QTreeWidget* tree = pane.GetTree();
    tree->scrollToItem(Row(id));
    const QRect r = pane.ValueRect(id);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  }
};

TEST_F(PaneWindow, RowsFollowTheGridAndAColourIsOneStep) {
  CPWObject* a = Put(PWOBJ_RECT, RECT{500, 500, 1500, 1500});
  CPWObject* b = Put(PWOBJ_RECT, RECT{2000, 500, 3000, 1500});
  CPWObject* c = Put(PWOBJ_RECT, RECT{3500, 500, 4500, 1500});
  a->SetFillColor(0x0000FF);
  QString title;
  pane.m_setTitle = [&](const QString& t) { title = t; };
  Show();
  EXPECT_EQ(title, "共通");
  // Every item of the grid has a row, in the grid's nesting.
  for (const auto& item : pane.View().GetGrid().Items()) {
    QTreeWidgetItem* row = Row(item->id);
    ASSERT_NE(row, nullptr) << item->id;
    if (item->parent) { EXPECT_EQ(row->parent(), Row(item->parent)) << item->id; }
    EXPECT_EQ(row->text(0), wintest::utf8(item->caption).c_str());
  }
  // The mixed colour shows no value.
  EXPECT_TRUE(Row(40070)->text(1).trimmed().isEmpty());

  doc.ClearUndoList();
  ClickValue(40070);
  CUXPropertyGridItemColor* colour = pane.GetColorItem();
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(colour->GetPopup(), nullptr);
  colour->GetPopup()->onSelected(RGB(0, 0xFF, 0));
  ASSERT_EQ(doc.m_undoList.size(), 1u);
  EXPECT_EQ(doc.m_undoList.back()->m_objects.size(), 3u);
  for (CPWObject* o : {a, b, c}) EXPECT_EQ(o->GetFillColor(), RGB(0, 0xFF, 0));
  EXPECT_EQ(Row(40070)->text(1).trimmed(), "00FF00");
  ASSERT_TRUE(doc.OnEditUndo());
  EXPECT_EQ(a->GetFillColor(), 0x0000FF);
  EXPECT_EQ(b->GetFillColor(), c->GetFillColor());
}

TEST_F(PaneWindow, TypedNumbersAreClampedOrRefused) {
  CPWObject* rect = Put(PWOBJ_RECT, RECT{500, 500, 1500, 1500});
  rect->SetFillColor(0xFFFFFF);
  Show();
  QTreeWidget* tree = pane.GetTree();
  auto flush = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
  auto type = [&](int id, const QString& text) { TypeIntoItem(pane, id, text); };
  for (const char* text : {"abc", "", "--", "1e999"}) {
    const int32_t before = rect->GetFillTransparency();
    type(40071, text);
    EXPECT_EQ(rect->GetFillTransparency(), before) << text;
  }
  type(40071, "250");
  EXPECT_EQ(rect->GetFillTransparency(), 100);
  type(40071, "-7");
  EXPECT_EQ(rect->GetFillTransparency(), 0);
  // The width in millimetres through its spin buttons: 0.1 mm a click.
  flush();
  tree->scrollToItem(Row(40059));
  tree->editItem(Row(40059), 1);
  auto* up = tree->viewport()->findChild<QToolButton*>("spinUp");
  ASSERT_NE(up, nullptr);
  RECT r{};
  rect->GetRect(r, 0);
  const double width = (r.right - r.left) * 25.4 / 1440.0;
  QTest::mouseClick(up, Qt::LeftButton);
  rect->GetRect(r, 0);
  const double expected = std::floor(width * 10 + 0.5) / 10 + 0.1;
  EXPECT_EQ(r.right - r.left, static_cast<LONG>(expected * 1440.0 / 25.4));
}

// A display format's backslash is the program's yen sign: its row and the
// row's editor show "¥" as the format dialog does, and a typed "¥" is stored
// as the backslash again.
TEST_F(PaneWindow, DisplayFormatShowsTheYenSignAsTheDialogDoes) {
  auto* text = dynamic_cast<CPWTextObject*>(Put(PWOBJ_TEXT, RECT{500, 500, 3500, 1500}));
  ASSERT_NE(text, nullptr);
  text->SetDisplayFormat(u"\\#,##0");
  Show();
  ASSERT_NE(Row(40025), nullptr);
  EXPECT_EQ(Row(40025)->text(1), QString::fromUtf8("¥#,##0"));
  TypeIntoItem(pane, 40025, QString::fromUtf8("¥#,##0.0"));
  EXPECT_EQ(wintest::utf8(text->GetDisplayFormat()), "\\#,##0.0");
  EXPECT_EQ(Row(40025)->text(1), QString::fromUtf8("¥#,##0.0"));
  // The editor opened on it shows what the row shows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ClickValue(40025);
  auto* edit = pane.GetTree()->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QString::fromUtf8("¥#,##0.0"));
}

// In the docked pane's narrow cell the sheet number's editor keeps its spin
// and "..." buttons within the cell and in sight, and leaves the value most of
// the cell: a two-digit number shows whole (within the line's own margins).
TEST_F(PaneWindow, SpinAndEllipsisLeaveTheValueReadable) {
  doctest::TempDir dir;
  std::ofstream(dir.file("data.csv"), std::ios::binary) << "a1,x\na2,y\n";
  ASSERT_TRUE(SetDataSourcePath(doc, icu::UnicodeString::fromUTF8(dir.file("data.csv"))));
  Put(PWOBJ_FIELDBOX, RECT{500, 500, 3500, 1500});
  pane.resize(200, 600);
  Show();
  QTreeWidget* tree = pane.GetTree();
  QCoreApplication::processEvents();
  const PropertyItem* item = pane.View().GetGrid().Find(40048);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->spin.present);
  ASSERT_TRUE(item->IsEditable());
  for (QTreeWidgetItem* up = Row(40048)->parent(); up; up = up->parent()) up->setExpanded(true);
  tree->scrollToItem(Row(40048));
  const QRect cell = pane.ValueRect(40048).intersected(tree->viewport()->rect());
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  auto* edit = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  for (const char* name : {"spinUp", "spinDown", "ellipsis"}) {
    auto* button = tree->viewport()->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    const QRect shown(button->mapTo(tree->viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(cell.contains(shown)) << name << " outside its cell";
  }
  EXPECT_GE(2 * edit->width(), cell.width());
  EXPECT_GE(edit->width(), QFontMetrics(edit->font()).horizontalAdvance("12") + 4) << "cell " << cell.width();
}

// A merge order past the last field is refused with the range, as the merge
// order dialog refuses it: the fields keep their numbers and no undo step
// is added. One within the range moves the field and renumbers the others.
TEST_F(PaneWindow, MergeOrderPastTheFieldsIsRefused) {
  MessageTexts dialogs;
  std::vector<CPWObject*> fields;
  for (int i = 0; i < 4; ++i) {
    fields.push_back(Put(PWOBJ_FIELDBOX, RECT{500 + 1500 * i, 500, 1500 + 1500 * i, 1000}));
    fields.back()->SetSelectedFlag(false);
  }
  auto numbers = [&] {
    std::vector<int32_t> n;
    for (CPWObject* f : fields) n.push_back(f->GetSequenceNumber());
    return n;
  };
  const std::vector<int32_t> first = numbers();
  ASSERT_EQ(first, (std::vector<int32_t>{1, 2, 3, 4}));
  fields[0]->SetSelectedFlag(true);
  Show();
  doc.ClearUndoList();
  for (const char* typed : {"5", "9", "100000"}) {
    SCOPED_TRACE(typed);
    TypeIntoItem(pane, 40047, typed);
    EXPECT_EQ(dialogs.texts.back(), "入力された値は範囲外です。\r\n1 ～ 4 の範囲で指定してください。");
    EXPECT_EQ(numbers(), first);
    EXPECT_TRUE(doc.m_undoList.empty());
    EXPECT_EQ(Row(40047)->text(1), "1");
  }
  EXPECT_EQ(dialogs.texts.size(), 3u);
  TypeIntoItem(pane, 40047, "4");
  EXPECT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{4, 1, 2, 3}));
  EXPECT_EQ(Row(40047)->text(1), "4");
  ASSERT_EQ(doc.m_undoList.size(), 1u);
  ASSERT_TRUE(doc.OnEditUndo());
  EXPECT_EQ(numbers(), first);
}

// A line's lists show the pictures of their values, in the row and beside
// each entry; a choice moves the row's picture along.
TEST_F(PaneWindow, ListsShowTheirPictures) {
  CPWObject* line = Put(PWOBJ_LINE, RECT{500, 500, 3000, 1500});
  line->SetLineWidth(2);
  Show();
  QTreeWidget* tree = pane.GetTree();
  auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(37, 13)).toImage(); };
  for (int id : {40016, 40017, 40111, 40112}) {
    ASSERT_NE(Row(id), nullptr) << id;
    EXPECT_FALSE(Row(id)->icon(1).isNull()) << id;
  }
  EXPECT_EQ(picture(Row(40016)->icon(1)), picture(pwwindow::PropertyValueIcon(2)));
  // Not a list: no picture.
  if (Row(40018)) { EXPECT_TRUE(Row(40018)->icon(1).isNull()); }
  tree->scrollToItem(Row(40111));
  tree->editItem(Row(40111), 1);
  auto* box = tree->viewport()->findChild<QComboBox*>();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 10);
  for (int k = 0; k < box->count(); ++k)
    EXPECT_EQ(picture(box->itemIcon(k)), picture(pwwindow::PropertyValueIcon(11 + k))) << k;
  const int closed = box->findData(2);
  box->setCurrentIndex(closed);
  emit box->activated(closed);
  EXPECT_EQ(picture(Row(40111)->icon(1)), picture(pwwindow::PropertyValueIcon(13)));
}

TEST_F(PaneWindow, MixedCheckBoxIsDrawnIndeterminateAndAClickSetsTheOpposite) {
  CPWObject* a = Put(PWOBJ_RECT, RECT{500, 500, 1500, 1500});
  CPWObject* b = Put(PWOBJ_RECT, RECT{2000, 500, 3000, 1500});
  a->SetOutput(false);
  b->SetOutput(true);
  Show();
  PropertyItem* item = pane.View().GetGrid().Find(40004);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->mixed);
  const bool underlying = item->check;
  QTreeWidget* tree = pane.GetTree();
  tree->scrollToItem(Row(40004));
  QApplication::processEvents();
  const QImage grab = tree->viewport()->grab().toImage();
  const QRect r = pane.ValueRect(40004);
  const int x = r.left() + 4, m = (r.top() + r.bottom() + 1) / 2;
  // The inner square is dark; outside the box the row is not.
  const QColor inner = grab.pixelColor(x + 5, m);
  EXPECT_LT(inner.lightness(), 90);
  EXPECT_GT(grab.pixelColor(x + 30, m).lightness(), 150);
  grab.save(QString::fromStdString(wintest::Environment().root + "/mixed_check.png"));
  ClickValue(40004);
  // "Not output" takes the opposite of the underlying value on both.
  EXPECT_EQ(a->IsOutput(), underlying);
  EXPECT_EQ(b->IsOutput(), underlying);
}

TEST_F(PaneWindow, OptionSheetStoresTheBoxesAndKeepsTheOtherBits) {
  std::mt19937 rng(6125);
  for (int round = 0; round < 8; ++round) {
    CPWSettings s;
    s.m_optionFlags = static_cast<int32_t>(rng() & 0x7FFFFFFF);
    s.m_textBoxColor = 0x123456;
    s.m_fieldBoxColor = 0x654321;
    pwshell::OptionPages pages = pwshell::LoadOptionPages(s);
    COptionSheet sheet(pages, {u"日本語 (日本)", u"English (United States)"}, {u"", u"a.icc"});
    bool boxes[7];
    const char* ids[7] = {"1175", "1176", "1171", "1177", "1179", "1221", "1315"};
    for (int i = 0; i < 7; ++i) {
      boxes[i] = rng() & 1;
      auto* box = sheet.findChild<QCheckBox*>(ids[i]);
      ASSERT_NE(box, nullptr);
      box->setChecked(boxes[i]);
    }
    // An unchecked guide's picker is disabled.
    EXPECT_EQ(sheet.findChild<CPWColorPicker*>("1178")->isEnabled(), boxes[3]);
    sheet.findChild<CPWColorPicker*>("1178")->SetColor(0xABCDEF);
    sheet.accept();
    const int32_t old = s.m_optionFlags;
    pwshell::StoreOptionPages(s, pages);
    const int bits[7] = {4, 7, 2, 5, 6, 8, 9};
    for (int i = 0; i < 7; ++i) EXPECT_EQ((s.m_optionFlags >> bits[i]) & 1, boxes[i] ? 1 : 0) << ids[i];
    for (int bit : {3, 13, 14}) EXPECT_EQ((s.m_optionFlags >> bit) & 1, 0) << bit;
    const int32_t kept = ~(0x3FC | (1 << 13) | (1 << 14));
    EXPECT_EQ(s.m_optionFlags & kept, old & kept);
    EXPECT_EQ(s.m_textBoxColor, boxes[3] ? 0xABCDEF : 0x123456);
    EXPECT_EQ(s.m_fieldBoxColor, boxes[4] ? 0x654321 : 0x654321);
  }
}

TEST_F(PaneWindow, ProfileEntriesAndTheMessage) {
  const std::filesystem::path folder = std::filesystem::path(wintest::Environment().root) / "icc profiles";
  std::filesystem::create_directories(folder / "sub");
  EXPECT_EQ(pwshell::ListProfileEntries(icu::UnicodeString::fromUTF8(folder.string())),
            (std::vector<icu::UnicodeString>{u""}));
  std::ofstream(folder / "sRGB.icc") << "x";
  const auto entries = pwshell::ListProfileEntries(icu::UnicodeString::fromUTF8(folder.string()));
  EXPECT_EQ(entries, (std::vector<icu::UnicodeString>{u"", u"sRGB.icc"}));
  CPWSettings s;
  s.m_rgbProfile = u"sRGB.icc";
  pwshell::OptionPages pages = pwshell::LoadOptionPages(s);
  COptionSheet sheet(pages, {}, entries);
  std::vector<QString> shown;
  sheet.m_showMessage = [&](const QString& t) { shown.push_back(t); };
  auto* rgb = sheet.findChild<QComboBox*>("1306");
  ASSERT_EQ(rgb->count(), 2);
  EXPECT_EQ(rgb->currentText(), "sRGB.icc");
  // Choosing the same entry again still counts as a change.
  rgb->activated(1);
  sheet.accept();
  EXPECT_EQ(shown, (std::vector<QString>{"プロファイルの変更は次に開いたドキュメントから適用されます。"}));
  EXPECT_TRUE(pages.profilesChanged);
  // Keep-insert off returns an inserting document to mode 0.
  s.m_optionFlags |= pwshell::kOptionKeepInsert;
  doc.m_insertMode = 10;
  pages = pwshell::LoadOptionPages(s);
  pages.keepInsert = false;
  const pwshell::OptionChanges changes = pwshell::StoreOptionPages(s, pages);
  EXPECT_TRUE(changes.keepInsertTurnedOff);
  pwshell::ApplyOptionChanges(doc, s, changes);
  EXPECT_EQ(doc.m_insertMode, 0);
}

// A main frame's settings in millimetres, given back after the test.
struct MainFramePropertyPane : ::testing::Test {
  CPWSettings settings;
  CPWSettings* previous = GetAppContext().settings;
  MainFramePropertyPane() {
    wintest::Environment();
    settings.m_unitType = 0;
    GetAppContext().settings = &settings;
    GetAppContext().hasMainWindow = true;
  }
  ~MainFramePropertyPane() override {
    GetAppContext().settings = previous;
    GetAppContext().hasMainWindow = false;
  }
};

// The pane in the main frame: rebuilt on the document's updates with its
// title, brought forward by 33052, rebuilt in the new unit by the options.
TEST_F(MainFramePropertyPane, UpdatesTitleCommandAndUnit) {
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    ASSERT_TRUE(frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
    CPenwickDoc* doc = frame.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasCurrentPage());
    CPWObject* target = nullptr;
    for (CPWObject* o : doc->GetPage(doc->m_currentPage))
      if (o->IsPropertySupported(700, false) && !target) target = o;
    ASSERT_NE(target, nullptr);
    target->SetSelectedFlag(true);
    GetDocWindow().UpdateProperties(2);
    CPWProplistPane* pane = frame.GetPropertyPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->View().GetGrid().Empty());
    EXPECT_NE(pane->View().GetGrid().Find(40057), nullptr);
    EXPECT_EQ(frame.GetPaneManager().FindPane(kPaneProperties)->windowTitle(),
              pwwindow::ToQString(target->GetTypeDisplayName()) + " プロパティ");

    frame.GetPaneManager().ClosePane(kPaneProperties);
    frame.OnCommand(33052);
    EXPECT_FALSE(frame.GetPaneManager().IsClosed(kPaneProperties));

    frame.m_runOptionSheet = [](COptionSheet& sheet) {
      sheet.findChild<QRadioButton*>("1245")->setChecked(true);
      sheet.accept();
      return true;
    };
    frame.OnCommand(32863);
    EXPECT_EQ(GetAppContext().settings, &settings);
    EXPECT_EQ(settings.m_unitType, 1);
    EXPECT_EQ(pane->View().GetGrid().Find(40057), nullptr);
    EXPECT_NE(pane->View().GetGrid().Find(40061), nullptr);
    doc->SetModifiedFlag(false);
  }
}

// The data viewer open over the active document follows the merge items
// typed in the pane: the sheet number turns it to that sheet's page with the
// sheet's rows, the first and last rows show in its row boxes. Each edit is
// one undo step of the document, and none of it counts as the viewer's own
// choice still to be applied.
TEST_F(MainFramePropertyPane, MergeItemsReachTheOpenDataViewer) {
  doctest::TempDir dir;
  // Two sheets: three rows, then five.
  std::ofstream(dir.file("data.csv"), std::ios::binary) << "a1,x\na2,y\na3,z\n\x0c\nS2\nb1\nb2\nb3\nb4\nb5\n";
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1280, 1000);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
    CPenwickDoc* doc = frame.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(SetDataSourcePath(*doc, icu::UnicodeString::fromUTF8(dir.file("data.csv"))));
    ASSERT_EQ(doc->m_dataSource.GetSheetCount(), 2);
    ASSERT_EQ(doc->m_dataSource.GetCurrentSheet(), 1);
    CPWObject* field = nullptr;
    for (CPWObject* o : doc->GetPage(doc->m_currentPage))
      if (o->IsPropertySupported(600, false) && !field) field = o;
    ASSERT_NE(field, nullptr);
    field->SetSelectedFlag(true);
    frame.OnCommand(33087);
    CPWDataSourceDlg* viewer = frame.GetDataSourceDialog();
    ASSERT_TRUE(viewer->isVisible());
    ASSERT_EQ(viewer->GetActivePageIndex(), 0);
    viewer->Apply();
    // The pane is clicked next: the frame is the active window again.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    GetDocWindow().UpdateProperties(2);
    CPWProplistPane* pane = frame.GetPropertyPane();
    ASSERT_NE(pane, nullptr);
    doc->ClearUndoList();

    struct Step {
      int item;
      const char* typed;
      int32_t sheet, first, last;  // the document's, then the viewer's
    };
    const Step steps[] = {
        {40048, "2", 2, 1, 5},
        {40050, "2", 2, 2, 5},
        {40051, "4", 2, 2, 4},
        {40048, "1", 1, 1, 3},
        {40051, "2", 1, 1, 2},
    };
    size_t undo = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(step.item) + " " + step.typed);
      TypeIntoItem(*pane, step.item, step.typed);
      EXPECT_EQ(doc->m_dataSource.GetCurrentSheet(), step.sheet);
      EXPECT_EQ(doc->m_dataSource.GetRowStart(-1), step.first);
      EXPECT_EQ(doc->m_dataSource.GetRowEnd(-1), step.last);
      ASSERT_EQ(doc->m_undoList.size(), ++undo);
      EXPECT_EQ(doc->m_undoList.back()->m_kind, CUndoObject::kDataSource);
      EXPECT_EQ(viewer->GetActivePageIndex(), step.sheet - 1);
      EXPECT_EQ(viewer->startRowBox()->value(), step.first);
      EXPECT_EQ(viewer->endRowBox()->value(), step.last);
      EXPECT_FALSE(viewer->HasUnappliedChoice());
    }
    // The user's own tab choice afterwards still counts as one.
    viewer->sheetControl()->setCurrentIndex(1);
    EXPECT_TRUE(viewer->HasUnappliedChoice());
    viewer->hide();
    doc->SetModifiedFlag(false);
  }
}

// The pane shows the active document only: another document's update (a
// save of it while closing, say) leaves it alone, and the pane's edits
// reach the objects it shows.
TEST_F(MainFramePropertyPane, AnotherDocumentsUpdateLeavesThePaneAlone) {
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    ASSERT_TRUE(frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
    CPenwickDoc* behind = frame.GetActiveDoc();
    ASSERT_TRUE(frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf")));
    CPenwickDoc* active = frame.GetActiveDoc();
    ASSERT_NE(active, behind);
    CPWProplistPane* pane = frame.GetPropertyPane();
    ASSERT_NE(pane, nullptr);
    GetDocWindow().UpdateProperties(2);
    const icu::UnicodeString shown = pane->View().GetTitle();
    CPWObject* field = nullptr;
    for (CPWObject* o : behind->GetPage(behind->m_currentPage))
      if (o->IsPropertySupported(600, false) && !field) field = o;
    ASSERT_NE(field, nullptr);
    field->SetSelectedFlag(true);
    behind->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    EXPECT_EQ(wintest::utf8(pane->View().GetTitle()), wintest::utf8(shown));
    EXPECT_EQ(pane->View().GetGrid().Find(40048), nullptr);  // no merge rows
    behind->SetModifiedFlag(false);
    active->SetModifiedFlag(false);
  }
}

// A row's "..." dialog applies its choice to the object and the pane; the row's
// editor, closed with Return or by the focus going elsewhere, never takes the old
// value back.
TEST_F(MainFramePropertyPane, TheEllipsisDialogsChoiceIsApplied) {
  CPWScriptedDialogs dialogs;
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1280, 1000);
    frame.show();
    ASSERT_TRUE(frame.OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
    // (the offscreen platform activates a window only when told)
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    CPenwickDoc* doc = frame.GetActiveDoc();
    ASSERT_NE(doc, nullptr);
    CPWTextObject* text = nullptr;
    for (CPWObject* o : doc->GetPage(doc->m_currentPage)) {
      o->SetSelectedFlag(false);
      if (!text && o->IsPropertySupported(300, false)) text = dynamic_cast<CPWTextObject*>(o);
    }
    ASSERT_NE(text, nullptr);
    text->SetSelectedFlag(true);
    GetDocWindow().UpdateProperties(2);
    CPWProplistPane* pane = frame.GetPropertyPane();
    ASSERT_NE(pane, nullptr);
    SetCommandDialogs(&dialogs);  // the frame gives back its own when it goes
    CTextFormatter tf;
    const icu::UnicodeString chosen[] = {tf.GetPattern(2, 0, 0, 1), tf.GetPattern(1, 0, 2, 1)};
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c == 0 ? "Return" : "focus elsewhere");
      ASSERT_NE(text->GetDisplayFormat(), chosen[c]);
      CPWScriptedDialogs::Answer a;
      a.text = chosen[c];
      dialogs.answers.push_back(a);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTreeWidget* tree = pane->GetTree();
      QTreeWidgetItem* row = pane->RowOf(40025);
      ASSERT_NE(row, nullptr);
      for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
      tree->scrollToItem(row);
      const QRect value = pane->ValueRect(40025).intersected(tree->viewport()->rect());
      ASSERT_FALSE(value.isEmpty());
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, value.center());
      auto* ellipsis = tree->viewport()->findChild<QToolButton*>("ellipsis");
      ASSERT_NE(ellipsis, nullptr);
      QTest::mouseClick(ellipsis, Qt::LeftButton);
      EXPECT_TRUE(dialogs.answers.empty());
      EXPECT_EQ(wintest::utf8(text->GetDisplayFormat()), wintest::utf8(chosen[c]));
      if (QPointer<QLineEdit> edit = tree->viewport()->findChild<QLineEdit*>(); edit && edit->isVisible()) {
        if (c == 0)
          QTest::keyClick(edit, Qt::Key_Return);
        else
          tree->setFocus();
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(wintest::utf8(text->GetDisplayFormat()), wintest::utf8(chosen[c]));
      EXPECT_EQ(pane->RowOf(40025)->text(1), pwwindow::ToYenShown(chosen[c]));
    }

    // The formula row's dialog (its OK stands in for the dialog), closed with Return.
    CPWTextObject* box = nullptr;
    for (CPWObject* o : doc->GetPage(doc->m_currentPage)) {
      o->SetSelectedFlag(false);
      if (!box && o->IsPropertySupported(301, false)) box = dynamic_cast<CPWTextObject*>(o);
    }
    ASSERT_NE(box, nullptr);
    box->SetSelectedFlag(true);
    GetDocWindow().UpdateProperties(2);
    auto& showFormula = GetFormatCommandHooks().showFormulaDialog;
    const auto realDialog = showFormula;
    showFormula = [box](CPenwickDoc&) { box->SetFormula(u"1+2"); };
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTreeWidget* tree = pane->GetTree();
    QTreeWidgetItem* row = pane->RowOf(40026);
    ASSERT_NE(row, nullptr);
    for (QTreeWidgetItem* up = row->parent(); up; up = up->parent()) up->setExpanded(true);
    tree->scrollToItem(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pane->ValueRect(40026).intersected(tree->viewport()->rect()).center());
    auto* ellipsis = tree->viewport()->findChild<QToolButton*>("ellipsis");
    ASSERT_NE(ellipsis, nullptr);
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    if (QPointer<QLineEdit> edit = tree->viewport()->findChild<QLineEdit*>(); edit && edit->isVisible())
      QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    showFormula = realDialog;
    EXPECT_EQ(wintest::utf8(box->GetFormula()), "1+2");
    EXPECT_EQ(pane->RowOf(40026)->text(1), "1+2");
    doc->SetModifiedFlag(false);
  }
}

}  // namespace

namespace {

// Every name and value a text box's rows show fits its column at the pane's
// font, at the pane's default width as at narrow ones; a long display format
// among the values. A narrow pane scrolls sideways to the end of the widest.
TEST_F(PaneWindow, NamesAndValuesAreShownWhole) {
  auto* text = static_cast<CPWTextObject*>(Put(PWOBJ_TEXT, RECT{500, 500, 3500, 1500}));
  text->SetDisplayFormat(u"yyyy\"年\"mm\"月\"dd\"日\"(aaa) hh\"時\"mm\"分\"ss\"秒\"");
  for (int width : {320, 200, 120}) {
    SCOPED_TRACE(width);
    pane.resize(width, 600);
    Show();
    QTreeWidget* tree = pane.GetTree();
    tree->expandAll();
    QCoreApplication::processEvents();
    int names = 0, values = 0, widest = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      if ((*it)->isFirstColumnSpanned()) continue;
      for (int column : {0, 1}) {
        // A value with a picture (a line, a colour) shows it beside its text.
        const QString shown = (*it)->text(column);
        if (shown.trimmed().isEmpty() || !(*it)->icon(column).isNull()) continue;
        ++(column == 0 ? names : values);
        const QRect cell = tree->visualRect(tree->indexFromItem(*it, column));
        EXPECT_GE(cell.width(), tree->fontMetrics().horizontalAdvance(shown)) << shown.toStdString();
        widest = std::max(widest, cell.right());
      }
    }
    EXPECT_GT(names, 5);
    EXPECT_GT(values, 5);
    EXPECT_GE(tree->horizontalScrollBar()->maximum() + tree->viewport()->width(), widest);
  }
}

}  // namespace

namespace {

// A pane narrower than its names and values: opening an editor, a refused
// merge order and its message leave the names where they were, whole, and
// the editor's spin buttons in sight.
TEST_F(PaneWindow, EditingKeepsTheNamesInView) {
  CPWScriptedDialogs dialogs;
  struct Installed {
    explicit Installed(CPWCommandDialogs* d) { SetCommandDialogs(d); }
    ~Installed() { SetCommandDialogs(nullptr); }
  } installed(&dialogs);
  Put(PWOBJ_FIELDBOX, RECT{500, 500, 3500, 1500});
  pane.resize(200, 600);
  Show();
  QTreeWidget* tree = pane.GetTree();
  QCoreApplication::processEvents();
  QScrollBar* sideways = tree->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0) << "the pane is to be too narrow for its rows";
  auto namesWhole = [&] {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      if ((*it)->isHidden() || (*it)->text(0).isEmpty()) continue;
      const QRect cell = tree->visualRect(tree->indexFromItem(*it, 0));
      if (cell.isValid() && cell.left() < 0) return (*it)->text(0).toStdString();
    }
    return std::string();
  };
  // A click on the value's part in sight opens its editor.
  tree->scrollToItem(Row(40047));
  const QRect value = pane.ValueRect(40047).intersected(tree->viewport()->rect());
  ASSERT_FALSE(value.isEmpty());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, value.center());
  // The grid brings a clicked cell into view once no double click came.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  EXPECT_EQ(sideways->value(), 0);
  EXPECT_EQ(namesWhole(), "");
  auto* edit = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  for (const char* name : {"spinUp", "spinDown"}) {
    auto* button = tree->viewport()->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr);
    const QRect shown(button->mapTo(tree->viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(tree->viewport()->rect().contains(shown)) << name;
  }
  edit->selectAll();
  QTest::keyClicks(edit, "9");
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22331}));
  EXPECT_EQ(Row(40047)->text(1), "1");
  EXPECT_EQ(sideways->value(), 0);
  EXPECT_EQ(namesWhole(), "");
}

}  // namespace
