// Every command the window carries out has a way to it (a menu item, a tool
// bar button, an item of the page view's context menus, or a way of its own
// named here), and the Format menu's items for margins, grids, sizes, scales,
// tables and the line width unit show their rules and work from the menu.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../document/tests/doc_test_util.h"
#include "commands/command_ids.h"
#include "commands/data_tray_insert.h"
#include "commands/doc_commands.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "document/undo_object.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/command_dlgs.h"
#include "window/font_dlg.h"
#include "window/main_frame.h"
#include "window/menu_tables.h"
#include "window/print_dlg.h"
#include "window/proplist_pane.h"
#include "view/qt_text.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

namespace menu_reach_test {

namespace {

const icu::UnicodeString kPaper =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The main window on a blank two-page paper, page 1 shown.
struct Window {
  Window() {
    EXPECT_TRUE(frame.Create());
    frame.resize(1280, 960);
    frame.show();
    doc = frame.OpenDocumentFile(kPaper);
    EXPECT_TRUE(doc);
    if (doc) view = frame.GetActiveChild()->GetPenwickView();
    Settle();
  }
  // An object on page 1 at a rectangle in twips, without an undo step.
  CPWObject* Put(int32_t type, RECT r) {
    CPWObject* o = doc->NewPWObject2(-1, type, r, {}, 0, -1);
    doc->AddPWObject(1, o, true, false, true, true);
    return o;
  }
  void Select(const std::vector<CPWObject*>& objects) {
    doc->DeselectAllExcept(-1);
    for (CPWObject* o : objects) o->SetSelect(true, true);
    doc->m_pFocusedObject = objects.empty() ? nullptr : objects.front();
    doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  }
  // Every page emptied, nothing selected.
  void Clear() {
    doc->DeselectAllExcept(-1);
    doc->m_pFocusedObject = nullptr;
    for (int32_t page = 1; page <= doc->GetPageCount(); ++page) {
      for (CPWObject* o : doc->GetPage(page)) delete o;
      doc->GetPage(page).clear();
    }
    doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  }
  CPWTableObject* Table(int rows, int columns) {
    auto* t = static_cast<CPWTableObject*>(Put(PWOBJ_TABLE, {1500, 1500, 6000, 4500}));
    t->SetRowCount(rows);
    t->SetColumnCount(columns);
    return t;
  }
  CMainFrame frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
};

// A menu item and the menus that lead to it, from the bar down.
struct Item {
  QAction* action = nullptr;
  std::vector<QMenu*> menus;
  QStringList path() const {
    QStringList titles;
    for (QMenu* m : menus) titles << m->title();
    return titles;
  }
};

void Walk(QMenu* menu, std::vector<QMenu*> above, std::multimap<uint32_t, Item>& out) {
  above.push_back(menu);
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      Walk(a->menu(), above, out);
      continue;
    }
    if (const uint32_t id = xtp::CommandBars::ActionId(a)) out.emplace(id, Item{a, above});
  }
}

// The items of the menu bar as shown now.
std::multimap<uint32_t, Item> MenuBarItems(CMainFrame& frame) {
  std::multimap<uint32_t, Item> items;
  for (QMenu* m : frame.GetCommandBars().GetVisibleMenus()) Walk(m, {}, items);
  return items;
}

// The item as a person sees it: every menu on its way opened.
QAction* Opened(const Item& item) {
  for (QMenu* m : item.menus) emit m->aboutToShow();
  return item.action;
}

// The one item of the command in the menu bar; the test fails without it.
Item MenuItem(CMainFrame& frame, uint32_t id) {
  const auto items = MenuBarItems(frame);
  EXPECT_EQ(items.count(id), 1u) << id;
  auto it = items.find(id);
  return it == items.end() ? Item{} : it->second;
}

// Answers the next number dialog: keeps its title and label, types the
// value and presses OK.
struct NumberAnswer {
  explicit NumberAnswer(QString typed) {
    timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this, typed] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* dialog = dynamic_cast<CPWNumberEditDlg*>(modal);
      if (!dialog) {
        // A refusal of the typed value: noted, and the dialog given up.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          ADD_FAILURE() << box->text().toStdString();
          box->done(0);
          if (auto* under = dynamic_cast<CPWNumberEditDlg*>(QApplication::activeModalWidget())) under->reject();
        }
        return;
      }
      title = dialog->windowTitle();
      label = dialog->label()->text();
      shown = dialog->field()->edit()->text();
      unit = dialog->unitLabel()->text();
      dialog->field()->edit()->setText(typed);
      // Pressed once this tick is over, so that a refusal it shows is seen
      // by the next one.
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "OK") QTimer::singleShot(0, b, &QPushButton::click);
      timer->stop();
      QTimer::singleShot(20, timer, [this] { timer->start(); });
    });
    timer->start();
  }
  ~NumberAnswer() { delete timer; }
  QTimer* timer = nullptr;
  QString title, label, shown, unit;
};

// Hands the next modal dialog of the class to `answer` (which closes it).
template <class Dialog>
struct ModalAnswer {
  explicit ModalAnswer(std::function<void(Dialog&)> answer) {
    QObject::connect(&timer, &QTimer::timeout, [this, answer] {
      auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer.stop();
      answer(*dialog);
    });
    timer.start(10);
  }
  QTimer timer;
};

std::string MakePng(const std::string& path) {
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  EXPECT_TRUE(picture.save(QString::fromStdString(path)));
  return path;
}

}  // namespace

// The commands that no menu, bar or context menu holds, each with the way a
// person reaches it.
struct OwnWay {
  uint32_t first, last;
  const char* way;
};
const OwnWay kOwnWays[] = {
    {32908, 32911, "the arrow keys move the selected objects"},
    {cmdid::kQuickInsertFirst, cmdid::kQuickInsertLast, "the data tray's entries, added to the context menu's データトレー"},
    {33000, 33010, "the scanners, added to the File menu when one is known"},
    {32906, 32906, "the scanner item the scanner list replaces"},
    {kRecentFileFirst, kRecentFileEnd - 1, "the recent files, listed in the File menu"},
    {kFocusNext, kFocusPrevious, "F6 and Shift+F6 move the focus between the panes"},
    {32789, 32789, "the font colour button's palette: its button for more colours"},
    {32892, 32892, "the font colour button's palette"},
    {32912, 32912, "Tab selects the next object"},
    {32936, 32936, "Shift+Tab selects the one before"},
    {33544, 33546, "the layer pane and its buttons: not offered, the View menu drops its item"},
    // The modes of 挿入 > 差込フィールド / フィールドテーブル > クリックして自動作成
    // and of the bar's field buttons, under numbers of their own that no
    // menu carries.
    {32871, 32871, "the field box mode of 32948 and 21006"},
    {32876, 32876, "the field table mode of 32949 and 21007"},
    {57608, 57608, "printing without the print dialog: the framework's direct print"},
};

bool HasOwnWay(uint32_t id) {
  for (const OwnWay& w : kOwnWays)
    if (id >= w.first && id <= w.last) return true;
  return false;
}

// The ids of every menu item, tool bar button and context menu item (the
// menus carry the keys), with objects of every kind the object pop-up looks
// at all selected, so that it keeps every item it has.
std::set<uint32_t> EveryItemId(Window& w, doctest::TempDir& dir) {
  CPWObject* text = w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200});
  CPWObject* field = w.Put(PWOBJ_FIELDBOX, {500, 1500, 3000, 2200});
  CPWObject* curve = w.doc->NewPWObject2(-1, PWOBJ_POLYLINE, {500, 2500, 3000, 3500},
                                         {{500, 2500}, {3000, 3000}, {500, 3500}}, 0, -1);
  w.doc->AddPWObject(1, curve, true, false, true, true);
  EXPECT_TRUE(w.doc->AddObjImage(icu::UnicodeString::fromUTF8(MakePng(dir.file("p.png"))), nullptr));
  CPWObject* image = w.doc->GetPage(1).back();
  w.Select({text, field, curve, image});

  std::set<uint32_t> reached;
  auto add = [&](QMenu* menu) {
    std::multimap<uint32_t, Item> items;
    Walk(menu, {}, items);
    for (const auto& [id, item] : items) reached.insert(id);
  };
  for (QMenu* m : w.frame.GetCommandBars().GetMenus()) add(m);
  for (QToolBar* bar : w.frame.GetCommandBars().GetToolBars())
    for (QAction* a : bar->actions())
      if (const uint32_t id = xtp::CommandBars::ActionId(a)) reached.insert(id);
  for (int popup = 0; popup < 4; ++popup) {
    std::unique_ptr<QMenu> menu(w.frame.BuildViewContextMenu(popup));
    EXPECT_TRUE(menu) << popup;
    if (menu) add(menu.get());
  }
  return reached;
}

TEST(MenuReach, EveryCommandTheWindowCarriesOutHasAWayToIt) {
  Window w;
  ASSERT_TRUE(w.doc);
  doctest::TempDir dir;
  const std::set<uint32_t> reached = EveryItemId(w, dir);
  ASSERT_TRUE(reached.count(33130));  // the vertex item stayed for the poly-line

  // Whatever the window answers for: its own commands, the active view's
  // and the document's table.
  std::vector<uint32_t> built, unreachable;
  for (uint32_t id = 1; id < 0x10000; ++id)
    if (w.frame.HasHandler(id)) built.push_back(id);
  for (uint32_t id : built)
    if (!reached.count(id) && !HasOwnWay(id)) unreachable.push_back(id);
  ASSERT_GT(built.size(), 250u);
  EXPECT_EQ(unreachable, std::vector<uint32_t>{});
}

// Every item of the menus and bars reaches one command: the window's own, the
// active view's, or the one registration of its id in the document's table.
TEST(MenuReach, EveryItemHasOneCommand) {
  Window w;
  ASSERT_TRUE(w.doc);
  doctest::TempDir dir;
  const doccmd::CommandTable& table = doccmd::GetDocCommands();
  // Items that no command carries out yet: they stay disabled.
  const std::set<uint32_t> noCommandYet{32905, 33088};  // "製品のホームページ", "スキャナから"
  std::vector<uint32_t> none, twice;
  for (uint32_t id : EveryItemId(w, dir)) {
    if (!w.frame.HasHandler(id) && !noCommandYet.count(id)) none.push_back(id);
    if (table.RegisteredTwice().count(id)) twice.push_back(id);
  }
  EXPECT_EQ(none, std::vector<uint32_t>{});
  EXPECT_EQ(twice, std::vector<uint32_t>{});
  EXPECT_EQ(table.RegisteredTwice(), std::set<uint32_t>{});
}

// The Format menu's items for margins, the character grid, matching sizes,
// scales, table rows and columns and the line width unit: where they are,
// their texts, and the state each shows for a selection that allows it and
// one that does not.
TEST(MenuReach, FormatItemsShowTheirRules) {
  Window w;
  ASSERT_TRUE(w.doc);
  doctest::TempDir dir;
  const std::string png = MakePng(dir.file("p.png"));
  using Scene = std::function<void(Window&)>;
  const Scene textBox = [](Window& w) { w.Select({w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200})}); };
  const Scene textAndRect = [](Window& w) {
    w.Select({w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200}), w.Put(PWOBJ_RECT, {500, 1500, 3000, 2200})});
  };
  const Scene table = [](Window& w) { w.Select({w.Table(2, 2)}); };
  const Scene rect = [](Window& w) { w.Select({w.Put(PWOBJ_RECT, {500, 1500, 3000, 2200})}); };
  const Scene lockedRect = [](Window& w) {
    CPWObject* r = w.Put(PWOBJ_RECT, {500, 1500, 3000, 2200});
    r->SetLock(true);
    w.Select({r});
  };
  const Scene twoRects = [](Window& w) {
    w.Select({w.Put(PWOBJ_RECT, {500, 500, 3000, 1200}), w.Put(PWOBJ_RECT, {500, 1500, 2000, 2200})});
  };
  const Scene picture = [png](Window& w) {
    ASSERT_TRUE(w.doc->AddObjImage(icu::UnicodeString::fromUTF8(png), nullptr));
    w.Select({w.doc->GetPage(1).back()});
  };
  auto cells = [](std::vector<std::pair<int, int>> at) {
    return Scene([at](Window& w) {
      CPWTableObject* t = w.Table(2, 2);
      w.Select({t});
      std::vector<CPWObject*> chosen;
      for (auto [r, c] : at) chosen.push_back(t->GetCell(r, c));
      t->SelectCells(chosen);
    });
  };
  const Scene rowCells = cells({{1, 0}, {1, 1}}), columnCells = cells({{0, 1}, {1, 1}});
  // The scene with a locked field box of the document, on page 2, not selected.
  auto lockedField = [](Scene scene) {
    return Scene([scene](Window& w) {
      scene(w);
      CPWObject* field = w.doc->NewPWObject2(-1, PWOBJ_FIELDBOX, {500, 500, 3000, 1200}, {}, 0, -1);
      w.doc->AddPWObject(2, field, true, false, true, true);
      field->SetLock(true);
    });
  };

  const QString format = "書式(&O)", text = "テキスト(&T)", object = "オブジェクト(&J)", line = "線(&L)";
  struct Case {
    uint32_t id;
    QStringList path;
    QString caption;
    Scene allows;
    std::vector<Scene> refuses;
  };
  const Case cases[] = {
      {32986, {format, text}, "左右余白(&L)...", textBox, {textAndRect}},
      {32987, {format, text}, "上下余白(&U)...", textBox, {textAndRect}},
      {32988, {format, text}, "桁割(&I)...", textBox, {textAndRect}},
      {32989, {format, text}, "行割(&B)...", textBox, {textAndRect}},
      {32995, {format, "表(&E)"}, "行数(&R)...", table, {rect, lockedField(table)}},
      {32996, {format, "表(&E)"}, "列数(&C)...", table, {rect, lockedField(table)}},
      {33056, {format, object}, "幅を合わせる(&W)", twoRects, {rect}},
      {33057, {format, object}, "高さを合わせる(&H)", twoRects, {rect}},
      {33058, {format, object}, "サイズを合わせる(&B)", twoRects, {rect}},
      {33075, {format, object, "拡大/縮小(&Z)"}, "幅(&W)...", picture, {textBox}},
      {33076, {format, object, "拡大/縮小(&Z)"}, "高さ(&H)...", picture, {textBox}},
      {33079, {format, "表(&E)"}, "行の分割(&W)", rowCells, {columnCells, lockedField(rowCells)}},
      {33080, {format, "表(&E)"}, "列の分割(&L)", columnCells, {rowCells, lockedField(columnCells)}},
      {33705, {format, line}, "ポイント(&P)", rect, {lockedRect}},
      {33706, {format, line}, "ミリ(&M)", rect, {lockedRect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Item item = MenuItem(w.frame, c.id);
    ASSERT_TRUE(item.action);
    EXPECT_EQ(item.path(), c.path);
    EXPECT_EQ(item.action->text(), c.caption);
    std::vector<std::pair<bool, Scene>> scenes{{true, c.allows}};
    for (const Scene& refuses : c.refuses) scenes.emplace_back(false, refuses);
    for (size_t i = 0; i < scenes.size(); ++i) {
      const auto& [allowed, scene] = scenes[i];
      SCOPED_TRACE(allowed ? "a selection that allows it" : "one that does not, " + std::to_string(i));
      w.Clear();
      scene(w);
      EXPECT_EQ(Opened(item)->isEnabled(), allowed);
      if (c.id == 33705 || c.id == 33706) {
        // Checked by the document's unit while enabled.
        for (const int32_t unit : {9, 7}) {
          w.doc->m_lineWidthUnit = unit;
          EXPECT_EQ(Opened(item)->isChecked(), allowed && unit == (c.id == 33705 ? 9 : 7)) << unit;
        }
      }
    }
  }
}

// For a person to look at: the Format menu open at its new items, with a
// text box, a picture and a table chosen.
TEST(MenuReach, FormatMenuPictures) {
  if (!std::getenv("FORMPEN_SCREENSHOTS")) GTEST_SKIP() << "pictures only";
  Window w;
  ASSERT_TRUE(w.doc);
  const struct {
    uint32_t id;
    const char* name;
    std::function<void(Window&)> scene;
  } shots[] = {
      {32986, "format_menu_text", [](Window& w) { w.Select({w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200})}); }},
      {33079, "format_menu_table",
       [](Window& w) {
         CPWTableObject* t = w.Table(2, 2);
         w.Select({t});
         t->SelectCells({t->GetCell(1, 0), t->GetCell(1, 1)});
       }},
      {33075, "format_menu_object",
       [](Window& w) {
         w.Select({w.Put(PWOBJ_RECT, {500, 500, 3000, 1200}), w.Put(PWOBJ_RECT, {500, 1500, 2000, 2200})});
       }},
  };
  for (const auto& shot : shots) {
    w.Clear();
    shot.scene(w);
    const Item item = MenuItem(w.frame, shot.id);
    ASSERT_FALSE(item.menus.empty());
    QMenuBar* bar = w.frame.menuBar();
    item.menus[0]->popup(bar->mapToGlobal(bar->actionGeometry(item.menus[0]->menuAction()).bottomLeft()));
    QTest::qWait(150);
    for (size_t i = 1; i < item.menus.size(); ++i) {
      QMenu* above = item.menus[i - 1];
      above->setActiveAction(item.menus[i]->menuAction());
      QTest::keyClick(above, Qt::Key_Right);
      QTest::qWait(150);
    }
    wintest::Screenshot(w.frame, shot.name);
    for (auto it = item.menus.rbegin(); it != item.menus.rend(); ++it) (*it)->close();
    QTest::qWait(50);
  }
}

// Chosen from the menu as a person does, each item opens its dialog in the
// window, changes the selection in one step, and undo takes it back.
TEST(MenuReach, FormatItemsWorkFromTheMenu) {
  Window w;
  ASSERT_TRUE(w.doc);
  doctest::TempDir dir;
  const std::string png = MakePng(dir.file("p.png"));
  auto textOf = [](Window& w) { return static_cast<CPWTextObject*>(w.doc->GetPage(1).front()); };
  auto tableOf = [](Window& w) { return static_cast<CPWTableObject*>(w.doc->GetPage(1).front()); };
  auto imageOf = [](Window& w) { return static_cast<CPWImageObject*>(w.doc->GetPage(1).front()); };
  // Margins are typed in the settings' length unit.
  const CPWSettings* settings = GetAppContext().settings;
  const int32_t unit = settings && settings->m_unitType == 0 ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitIn;
  auto length = [unit](const QXCommonNS::QXValue& v) {
    return v.getUnitType() == QXCommonNS::QXUnitNone ? 0.0 : std::round(v.getRealValue(unit) * 100) / 100;
  };
  struct Case {
    uint32_t id;
    const char* typed;  // the dialog's answer (none: the item has no dialog)
    const char* title;
    std::function<void(Window&)> scene;
    std::function<double(Window&)> read;
    double after;
  };
  const auto textBox = [](Window& w) { w.Select({w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200})}); };
  const auto table = [](Window& w) { w.Select({w.Table(2, 2)}); };
  const auto picture = [png](Window& w) {
    ASSERT_TRUE(w.doc->AddObjImage(icu::UnicodeString::fromUTF8(png), nullptr));
    w.Select({w.doc->GetPage(1).back()});
  };
  const auto cell = [](Window& w) {
    CPWTableObject* t = w.Table(2, 2);
    w.Select({t});
    t->SelectCells({t->GetCell(1, 1)});
  };
  const Case cases[] = {
      {32986, "1.5", "左右の余白量入力", textBox, [&](Window& w) { return length(textOf(w)->GetHorizontalMargin()); }, 1.5},
      {32987, "2.5", "上下の余白量入力", textBox, [&](Window& w) { return length(textOf(w)->GetVerticalMargin()); }, 2.5},
      {32988, "7", "文字の桁割入力", textBox, [&](Window& w) { return textOf(w)->GetHorizontalPitch(); }, 7},
      {32989, "3", "行割の入力", textBox, [&](Window& w) { return textOf(w)->GetVerticalPitch(); }, 3},
      {32995, "4", "行数の入力", table, [&](Window& w) { return tableOf(w)->GetRowCount(); }, 4},
      {32996, "5", "列数の入力", table, [&](Window& w) { return tableOf(w)->GetColumnCount(); }, 5},
      {33075, "50", "拡大/縮小入力", picture, [&](Window& w) { return imageOf(w)->GetWidthRatio(); }, 50},
      {33076, "150", "拡大/縮小入力", picture, [&](Window& w) { return imageOf(w)->GetHeightRatio(); }, 150},
      {33079, nullptr, nullptr, cell, [&](Window& w) { return tableOf(w)->GetRowCount(); }, 3},
      {33080, nullptr, nullptr, cell, [&](Window& w) { return tableOf(w)->GetColumnCount(); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    w.Clear();
    c.scene(w);
    const double before = c.read(w);
    const size_t steps = w.doc->m_undoList.size();
    QAction* item = Opened(MenuItem(w.frame, c.id));
    ASSERT_TRUE(item && item->isEnabled());
    std::unique_ptr<NumberAnswer> answer(c.typed ? new NumberAnswer(c.typed) : nullptr);
    item->trigger();
    Settle();
    if (answer) { EXPECT_EQ(answer->title.toStdString(), c.title); }
    EXPECT_DOUBLE_EQ(c.read(w), c.after);
    EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
    EXPECT_TRUE(w.doc->IsModified());
    w.frame.OnCommand(57643);
    Settle();
    EXPECT_DOUBLE_EQ(c.read(w), before);
  }
}

// The sizes matched to the focus object, the one clicked last.
TEST(MenuReach, MatchingSizesFollowsTheObjectClickedLast) {
  struct Case {
    uint32_t id;
    SIZE after;
  };
  const Case cases[] = {{33056, {3000, 600}}, {33057, {1200, 1500}}, {33058, {3000, 1500}}};
  Window w;
  ASSERT_TRUE(w.doc);
  w.view->SetZoomPercent(100);
  w.view->verticalScrollBar()->setValue(0);
  w.view->horizontalScrollBar()->setValue(0);
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    w.Clear();
    CPWObject* reference = w.Put(PWOBJ_RECT, {1500, 1500, 4500, 3000});
    CPWObject* other = w.Put(PWOBJ_RECT, {1500, 4500, 2700, 5100});
    auto at = [&](CPWObject* o) {
      RECT r{};
      o->GetRect(r, 1);
      // On its left edge (an unfilled frame is hit on its line); at 100 %
      // a pixel of the page is 15 twips.
      const POINT origin = w.view->GetPageOrigin();
      return QPoint(origin.x + r.left / 15, origin.y + (r.top + r.bottom) / 30);
    };
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, at(other));
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(reference));
    Settle();
    ASSERT_EQ(w.doc->GetSelectedPWObjects(nullptr, false, true), 2);
    QAction* item = Opened(MenuItem(w.frame, c.id));
    ASSERT_TRUE(item->isEnabled());
    const size_t steps = w.doc->m_undoList.size();
    item->trigger();
    Settle();
    RECT r{};
    w.doc->FindObjectById(other->GetId())->GetRect(r, 1);
    EXPECT_EQ(r.right - r.left, c.after.cx);
    EXPECT_EQ(r.bottom - r.top, c.after.cy);
    EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
    w.frame.OnCommand(57643);
    Settle();
    w.doc->FindObjectById(other->GetId())->GetRect(r, 1);
    EXPECT_EQ(r.right - r.left, 1200);
    EXPECT_EQ(r.bottom - r.top, 600);
  }
}

// The line width unit from the menu: the custom width dialog then speaks it.
TEST(MenuReach, TheLineWidthUnitFromTheMenu) {
  Window w;
  ASSERT_TRUE(w.doc);
  w.Select({w.Put(PWOBJ_RECT, {500, 500, 3000, 1200})});
  for (const auto& [id, unit, label] : {std::tuple{33706u, 7, "mm"}, std::tuple{33705u, 9, "pt"}}) {
    SCOPED_TRACE(id);
    QAction* item = Opened(MenuItem(w.frame, id));
    ASSERT_TRUE(item->isEnabled());
    const size_t steps = w.doc->m_undoList.size();
    item->trigger();
    Settle();
    EXPECT_EQ(w.doc->m_lineWidthUnit, unit);
    EXPECT_EQ(w.doc->m_undoList.size(), steps);
    EXPECT_TRUE(Opened(MenuItem(w.frame, id))->isChecked());
    QString shownUnit;
    {
      ModalAnswer<CPWNumberEditDlg> answer([&shownUnit](CPWNumberEditDlg& dialog) {
        shownUnit = dialog.unitLabel()->text();
        dialog.reject();
      });
      Opened(MenuItem(w.frame, 33707))->trigger();
      Settle();
    }
    EXPECT_EQ(shownUnit, QString::fromUtf8(label));
  }
}

// The line, arrow, diagonal and check-mark items chosen from the menu: each
// sets its value on the selected object in one step, shows its check mark
// then, and undo takes the value back.
TEST(MenuReach, ValueItemsSetTheirValueFromTheMenu) {
  Window w;
  ASSERT_TRUE(w.doc);
  auto line = [](CPWObject* o) { return static_cast<CPWLineObject*>(o); };
  struct Case {
    uint32_t id;
    int32_t type;
    int32_t value;
    std::function<int32_t(CPWObject*)> read;
  };
  const Case cases[] = {
      {33103, PWOBJ_RECT, 3, [](CPWObject* o) { return o->GetLineWidth(); }},
      {32964, PWOBJ_ELLIPSE, 2, [](CPWObject* o) { return o->GetLineStyle(); }},
      {32966, PWOBJ_LINE, 1, [&](CPWObject* o) { return line(o)->GetLineCount(); }},
      {32970, PWOBJ_LINE, 3, [&](CPWObject* o) { return line(o)->GetArrowDir(); }},
      {33156, PWOBJ_LINE, 6, [&](CPWObject* o) { return line(o)->GetStartArrowType(); }},
      {33169, PWOBJ_LINE, 9, [&](CPWObject* o) { return line(o)->GetEndArrowType(); }},
      {33710, PWOBJ_RECT, 2, [](CPWObject* o) { return static_cast<CPWRectObject*>(o)->GetDiagonalLineType(); }},
      {33703, PWOBJ_CHECK, 3, [](CPWObject* o) { return static_cast<CPWCheckObject*>(o)->GetCheckMarkType(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    w.Clear();
    CPWObject* o = w.Put(c.type, {500, 500, 3000, 1500});
    const int32_t id = o->GetId(), before = c.read(o);
    ASSERT_NE(before, c.value);
    w.Select({o});
    const Item item = MenuItem(w.frame, c.id);
    ASSERT_TRUE(item.action);
    EXPECT_FALSE(Opened(item)->isChecked());
    ASSERT_TRUE(Opened(item)->isEnabled());
    const size_t steps = w.doc->m_undoList.size();
    item.action->trigger();
    Settle();
    EXPECT_EQ(c.read(w.doc->FindObjectById(id)), c.value);
    EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
    if (c.id < 32967 || c.id > 32970) { EXPECT_TRUE(Opened(item)->isChecked()); }
    w.frame.OnCommand(57643);
    Settle();
    EXPECT_EQ(c.read(w.doc->FindObjectById(id)), before);
  }
}

// Set as default from the object pop-up, the font dialog from the Format
// menu's text items and text selection from the Insert menu.
TEST(MenuReach, MoreItemsWorkWhereTheyAre) {
  Window w;
  ASSERT_TRUE(w.doc);
  CPWObject* rect = w.Put(PWOBJ_RECT, {500, 500, 3000, 1500});
  rect->SetLineWidth(4);
  w.Select({rect});
  ASSERT_NE(w.doc->m_defaultObjects.Get(PWOBJ_RECT)->GetLineWidth(), 4);
  std::unique_ptr<QMenu> popup(w.frame.BuildViewContextMenu(pwwindow::kPopupObjects));
  ASSERT_TRUE(popup);
  QAction* setDefault = wintest::FindCommand(popup.get(), 32834);
  ASSERT_TRUE(setDefault);
  EXPECT_EQ(setDefault->text(), "既定値として設定(&F)");
  emit popup->aboutToShow();
  ASSERT_TRUE(setDefault->isEnabled());
  setDefault->trigger();
  Settle();
  EXPECT_EQ(w.doc->m_defaultObjects.Get(PWOBJ_RECT)->GetLineWidth(), 4);

  w.Clear();
  w.Select({w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200})});
  QString opened;
  {
    ModalAnswer<CPWFontDlg> answer([&opened](CPWFontDlg& dialog) {
      opened = dialog.windowTitle();
      dialog.reject();
    });
    QAction* font = Opened(MenuItem(w.frame, 32858));
    ASSERT_TRUE(font->isEnabled());
    font->trigger();
    Settle();
  }
  EXPECT_FALSE(opened.isEmpty());

  QAction* textSelection = Opened(MenuItem(w.frame, 33119));
  EXPECT_EQ(textSelection->text(), "テキスト選択モード");
  textSelection->trigger();
  EXPECT_EQ(w.doc->m_insertMode, 46);
}

// The display format bar's number styles, pressed on a selected number.
TEST(MenuReach, NumberStyleButtonsFormatTheSelectedNumber) {
  Window w;
  ASSERT_TRUE(w.doc);
  QToolBar* bar = w.frame.GetCommandBars().GetToolBar(136);
  ASSERT_TRUE(bar);
  // The property pane follows the document only in the main window.
  struct MainWindow {
    const bool before = GetAppContext().hasMainWindow;
    MainWindow() { GetAppContext().hasMainWindow = true; }
    ~MainWindow() { GetAppContext().hasMainWindow = before; }
  } mainWindow;
  CPWProplistPane* pane = w.frame.GetPropertyPane();
  ASSERT_TRUE(pane);
  for (const uint32_t id : {33064u, 33065u, 33066u, 33067u, 33068u}) {
    SCOPED_TRACE(id);
    w.Clear();
    auto* text = static_cast<CPWTextObject*>(w.Put(PWOBJ_TEXT, {500, 500, 3000, 1200}));
    text->SetText(u"1234.5", false);
    w.Select({text});
    QAction* button = wintest::FindToolBarCommand(bar, id);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->icon().isNull());
    w.frame.GetCommandBars().UpdateToolBars();
    ASSERT_TRUE(button->isEnabled());
    const size_t steps = w.doc->m_undoList.size();
    button->trigger();
    Settle();
    EXPECT_FALSE(text->GetDisplayFormat().isEmpty());
    EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
    // The property pane shows the format the button gave (its yen sign as the dialog shows it).
    QTreeWidgetItem* shown = pane->RowOf(40025);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(1), pwwindow::ToYenShown(text->GetDisplayFormat()));
    w.frame.OnCommand(57643);
    Settle();
    EXPECT_TRUE(static_cast<CPWTextObject*>(w.doc->FindObjectById(text->GetId()))->GetDisplayFormat().isEmpty());
  }
}

// The standard bar's sheet button: enabled with merge data and a field
// object none of which is locked; it asks for the sheet number and chooses
// that sheet in one undo step.
TEST(MenuReach, TheSheetButtonChoosesTheMergeSheet) {
  Window w;
  ASSERT_TRUE(w.doc);
  QToolBar* bar = w.frame.GetCommandBars().GetToolBar(129);
  ASSERT_TRUE(bar);
  QAction* button = wintest::FindToolBarCommand(bar, 32992);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "シート番号");
  EXPECT_FALSE(button->icon().isNull());
  auto enabled = [&] {
    w.frame.GetCommandBars().UpdateToolBars();
    return button->isEnabled();
  };
  CPWObject* field = w.Put(PWOBJ_FIELDBOX, {500, 500, 3000, 1200});
  EXPECT_FALSE(enabled());  // no merge data yet
  for (const char* name : {"一", "二", "三"}) {
    w.doc->m_dataSource.AddSheet(icu::UnicodeString::fromUTF8(name));
    w.doc->m_dataSource.AddRow();
    w.doc->m_dataSource.AddCell(icu::UnicodeString::fromUTF8(name));
  }
  w.doc->m_dataSourcePath = u"<DATA>";
  EXPECT_TRUE(enabled());
  field->SetLock(true);
  EXPECT_FALSE(enabled());
  field->SetLock(false);
  ASSERT_TRUE(enabled());

  const size_t steps = w.doc->m_undoList.size();
  {
    NumberAnswer answer("3");
    button->trigger();
    Settle();
    EXPECT_EQ(answer.title, "シート番号入力");
    EXPECT_EQ(answer.shown, "1");
  }
  EXPECT_EQ(w.doc->m_dataSource.GetCurrentSheet(), 3);
  EXPECT_EQ(w.doc->m_undoList.size(), steps + 1);
  w.frame.OnCommand(57643);
  Settle();
  EXPECT_EQ(w.doc->m_dataSource.GetCurrentSheet(), 1);
}

// The toggles of the Format menu start from the check mark their item shows:
// chosen twice, each turns its property on and off again.
TEST(MenuReach, TogglesChosenFromTheMenuTurnTheirPropertyOnAndOff) {
  Window w;
  ASSERT_TRUE(w.doc);
  struct Case {
    uint32_t id;
    int32_t type;
    std::function<bool(CPWObject*)> on;
  };
  const Case cases[] = {
      {32975, PWOBJ_TEXT, [](CPWObject* o) { return static_cast<CPWTextObject*>(o)->IsVerticalText(); }},
      {33098, PWOBJ_POLYLINE, [](CPWObject* o) { return static_cast<CPWCurveObject*>(o)->GetClosed() != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    w.Clear();
    CPWObject* o = w.Put(c.type, {500, 500, 3000, 1500});
    const int32_t id = o->GetId();
    w.Select({o});
    for (const bool expected : {true, false}) {
      QAction* item = Opened(MenuItem(w.frame, c.id));
      ASSERT_TRUE(item->isEnabled());
      item->trigger();
      Settle();
      EXPECT_EQ(c.on(w.doc->FindObjectById(id)), expected);
    }
  }
}

}  // namespace menu_reach_test
