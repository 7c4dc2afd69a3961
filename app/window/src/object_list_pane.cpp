/*
 * Puts a tool bar of filter and output commands above a report list and keeps the bar in step with
 * m_view. Edits in the boxes are copied into the view's fields, and the actions reach
 * m_view.OnCommand through the handler made in AddCommand. In the other direction the view calls
 * onToolBarChanged, and RefreshToolBar writes the view's state back into the widgets. m_refreshing
 * is set during that write so that the widgets' own signals do not feed it back to the view.
 * Enabled and checked states come from UpdateActions, which asks the view about each action in
 * m_actions.
 */
#include "window/object_list_pane.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/command_ids.h"
#include "mfc/cmd_ui.h"
#include "view/qt_text.h"
#include "xtp/date_picker.h"
#include "xtp/report_view.h"

using pwwindow::FromQString;
using pwwindow::ToQString;

namespace {

struct TypeEntry {
  uint32_t id;
  const char* text;
};
// The table order is the menu order. An id from kObjectListAllTypes to kObjectListTypesLast
// becomes checkable in AddCommand, so a new entry needs an id in that range to show a check mark.
const TypeEntry kTypeMenu[] = {
    {cmdid::kObjectListTextBoxes, "テキストボックス"},
    {cmdid::kObjectListRectangles, "四角形"},
    {cmdid::kObjectListCorrectionTapes, "修正テープ"},
    {cmdid::kObjectListEllipses, "楕円"},
    {cmdid::kObjectListLines, "直線"},
    {cmdid::kObjectListConnectors, "折れ線コネクタ"},
    {cmdid::kObjectListPolylines, "折れ線/多角形"},
    {cmdid::kObjectListFreeCurves, "自由曲線"},
    {cmdid::kObjectListInk, "インクツール"},
    {cmdid::kObjectListCheckMarks, "チェックマーク"},
    {cmdid::kObjectListImages, "画像"},
    {cmdid::kObjectListSeals, "印鑑"},
    {cmdid::kObjectListFields, "差込フィールド"},
    {cmdid::kObjectListFieldTables, "差込フィールド（表）"}};

// A click on the button triggers main, while its arrow opens menu. setMenu does not take
// ownership, so the menu needs a parent of its own; the callers give it the pane.
QToolButton* SplitButton(QToolBar* bar, QAction* main, QMenu* menu) {
  auto* button = new QToolButton(bar);
  button->setDefaultAction(main);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  bar->addWidget(button);
  return button;
}

}  // namespace

CPWObjectListPane::CPWObjectListPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("260"));
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(m_toolBar);

  // kObjectListTypes: all types, with the type menu.
  auto* types = new QMenu(this);
  QAction* all = AddCommand(cmdid::kObjectListTypes, QStringLiteral("種類"));
  types->addAction(AddCommand(cmdid::kObjectListAllTypes, QStringLiteral("すべてを表示")));
  types->addSeparator();
  for (const TypeEntry& t : kTypeMenu) types->addAction(AddCommand(t.id, QString::fromUtf8(t.text)));
  // The check marks are renewed just before the menu opens, because the timer below refreshes them
  // only every 300 ms.
  connect(types, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  SplitButton(m_toolBar, all, types);

  m_keyword = new QComboBox(m_toolBar);
  m_keyword->setObjectName(QStringLiteral("33550"));
  m_keyword->setEditable(true);
  m_keyword->setFixedWidth(100);
  m_keyword->setInsertPolicy(QComboBox::NoInsert);
  m_toolBar->addWidget(m_keyword);
  connect(m_keyword->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    m_view.m_keyword = FromQString(m_keyword->currentText());
    m_view.OnCommand(cmdid::kObjectListKeyword);
  });
  connect(m_keyword, &QComboBox::textActivated, this, [this](const QString& text) {
    if (m_refreshing) return;
    m_view.m_keyword = FromQString(text);
    m_view.OnCommand(cmdid::kObjectListKeyword);
  });
  // Typing only stores the text; the filter command itself waits for Enter or a picked entry.
  connect(m_keyword, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (!m_refreshing) m_view.m_keyword = FromQString(text);
  });

  QAction* dates = AddCommand(cmdid::kObjectListDates, QStringLiteral("日付"));
  dates->setCheckable(true);
  m_toolBar->addAction(dates);
  // The inner handler refers to the m_view field itself, not to the parameter, so it stays valid
  // after dateBox has returned.
  auto dateBox = [this](uint32_t id, icu::UnicodeString& field) {
    auto* edit = new QLineEdit(m_toolBar);
    edit->setObjectName(QString::number(id));
    edit->setFixedWidth(80);
    edit->setAlignment(Qt::AlignCenter);
    m_toolBar->addWidget(edit);
    connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString& text) {
      if (!m_refreshing) field = FromQString(text);
    });
    return edit;
  };
  m_start = dateBox(cmdid::kObjectListStartDate, m_view.m_startDate);
  m_toolBar->addAction(AddCommand(cmdid::kObjectListStartDateMenu, QStringLiteral("▼")));
  m_end = dateBox(cmdid::kObjectListEndDate, m_view.m_endDate);
  m_toolBar->addAction(AddCommand(cmdid::kObjectListEndDateMenu, QStringLiteral("▼")));
  m_mode = new QComboBox(m_toolBar);
  m_mode->setObjectName(QStringLiteral("33632"));
  m_mode->addItems({QStringLiteral("期間"), QStringLiteral("以前"), QStringLiteral("以降")});
  m_mode->setFixedWidth(50);
  m_toolBar->addWidget(m_mode);
  // Connected after addItems, because adding the first entry makes it current and would already
  // call OnDateModeChanged(0). The index is the mode, so the order of the entries matters.
  connect(m_mode, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!m_refreshing) m_view.OnDateModeChanged(index);
  });
  m_toolBar->addAction(AddCommand(cmdid::kObjectListSearch, QStringLiteral("検索")));

  auto* pdf = new QMenu(this);
  pdf->addAction(AddCommand(cmdid::kObjectListPagesPdf, QStringLiteral("PDF出力")));
  pdf->addAction(AddCommand(cmdid::kObjectListReportPdf, QStringLiteral("オブジェクト一覧PDF出力")));
  connect(pdf, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  // FindAction finds this action because AddCommand registered it when the menu was filled above.
  SplitButton(m_toolBar, FindAction(cmdid::kObjectListPagesPdf), pdf);
  auto* print = new QMenu(this);
  print->addAction(AddCommand(cmdid::kObjectListPagesPrint, QStringLiteral("印刷")));
  print->addAction(AddCommand(cmdid::kObjectListReportPrint, QStringLiteral("オブジェクト一覧印刷")));
  connect(print, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  SplitButton(m_toolBar, FindAction(cmdid::kObjectListPagesPrint), print);
  m_toolBar->addAction(AddCommand(cmdid::kDelete, QStringLiteral("削除")));

  m_report = new xtp::ReportControlView(m_view.GetReportCtrl(), this);
  m_report->setObjectName(QStringLiteral("21040"));
  layout->addWidget(m_report, 1);
  m_view.OnCreate();
  // Only columns 1 to 3 of an existing row offer the check commands. m_chooseCheckCommand, when
  // set, stands in for the menu, and a command of 0 means that nothing was chosen.
  m_report->onRightClick = [this](int row, int item, const QPoint& screen) {
    if (row < 0 || item < 1 || item > 3) return;
    uint32_t command = 0;
    if (m_chooseCheckCommand) {
      command = m_chooseCheckCommand(item);
    } else {
      QMenu menu(this);
      menu.addAction(QStringLiteral("選択されたものにチェックを付ける"))->setData(cmdid::kObjectListCheckSelected);
      menu.addAction(QStringLiteral("選択されたもののチェックを外す"))->setData(cmdid::kObjectListUncheckSelected);
      if (QAction* chosen = menu.exec(screen)) command = chosen->data().toUInt();
    }
    if (command) m_view.OnCheckSelected(item, command);
  };
  // Set only now because RefreshToolBar uses the boxes created above. OnCreate ran before the
  // callback existed, so the direct call below fetches the state it left.
  m_view.onToolBarChanged = [this] { RefreshToolBar(); };
  // Closed, or behind another pane's tab: the rows wait until it is shown.
  m_view.isShown = [this] { return window() == this || isVisibleTo(window()); };
  RefreshToolBar();
  // The buttons follow the document while the pane is shown.
  auto* idle = new QTimer(this);
  idle->setInterval(300);
  connect(idle, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateActions();
  });
  idle->start();
}

// Counterpart of isShown: rows held back while the pane was hidden are brought up to date here.
void CPWObjectListPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_view.RebuildIfStale();
}

// m_view is a member and is destroyed before QWidget deletes its children. The callback is
// therefore cleared and the report view, which was given the view's report control, is deleted
// while m_view still exists.
CPWObjectListPane::~CPWObjectListPane() {
  m_view.onToolBarChanged = nullptr;
  delete m_report;
  m_report = nullptr;
}

// Creates the action for a command and registers it under its id for UpdateActions and FindAction.
// A second call with the same id would replace the first action in the map.
QAction* CPWObjectListPane::AddCommand(uint32_t id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setProperty("formpenCommandId", id);
  if (id == cmdid::kObjectListTypes || (id >= cmdid::kObjectListAllTypes && id <= cmdid::kObjectListTypesLast))
    action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this, id] {
    CCmdUI ui(id);
    // The state is asked again because the button may not have been refreshed yet. A command the
    // view does not answer for is let through.
    if (m_view.OnUpdateCommand(ui) && !ui.m_bEnabled) return;
    if (id == cmdid::kObjectListStartDateMenu || id == cmdid::kObjectListEndDateMenu) {
      OnCalendar(id);
      return;
    }
    // These commands use the keyword, so the view first gets exactly what the box shows.
    if (id == cmdid::kObjectListKeyword || id == cmdid::kObjectListSearch || id == cmdid::kObjectListPagesPdf ||
        id == cmdid::kObjectListPagesPrint || id == cmdid::kObjectListReportPdf || id == cmdid::kObjectListReportPrint)
      m_view.m_keyword = FromQString(m_keyword->currentText());
    m_view.OnCommand(id);
    // A click toggles a checkable action by itself; this sets it back to what the view reports.
    UpdateActions();
  });
  m_actions[id] = action;
  return action;
}

QAction* CPWObjectListPane::FindAction(uint32_t id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void CPWObjectListPane::UpdateActions() {
  for (auto& [id, action] : m_actions) {
    CCmdUI ui(id);
    if (!m_view.OnUpdateCommand(ui)) continue;
    action->setEnabled(ui.m_bEnabled);
    // setChecked emits toggled but not triggered, so refreshing a check mark does not run its
    // command.
    if (action->isCheckable()) action->setChecked(ui.m_nCheck != 0);
  }
}

void CPWObjectListPane::OnCalendar(uint32_t id) {
  QLineEdit* box = id == cmdid::kObjectListStartDateMenu ? m_start : m_end;
  // ParseFilterDate gives days counted from 1970-01-01: 0 is that day itself and 31 is 1970-02-01.
  const int64_t day = CPWObjectListView::ParseFilterDate(FromQString(box->text()));
  QDate date = QDate(1970, 1, 1).addDays(day);
  bool chosen = false;
  if (m_pickDate) {
    chosen = m_pickDate(date);
  } else {
    xtp::DatePickerPopup popup(this, date);
    chosen = popup.Pick(box, date);
  }
  // setText emits textChanged, and that handler stores the date in the view. Months and days are
  // not padded, as in 2024/3/5.
  if (chosen) box->setText(QString::asprintf("%d/%d/%d", date.year(), date.month(), date.day()));
}

void CPWObjectListPane::RefreshToolBar() {
  m_refreshing = true;
  const QString text = ToQString(m_view.m_keyword);
  if (m_keyword->count() != static_cast<int>(m_view.m_keywordList.size())) {
    m_keyword->clear();
    for (const icu::UnicodeString& k : m_view.m_keywordList) m_keyword->addItem(ToQString(k));
  }
  // Comes after the refill, since clear() also empties the edit text.
  m_keyword->setEditText(text);
  m_keyword->setEnabled(m_view.m_bKeywordEnabled);
  // The text is set only when it differs, because setText would move the cursor to the end while
  // the user is typing.
  if (m_start->text() != ToQString(m_view.m_startDate)) m_start->setText(ToQString(m_view.m_startDate));
  if (m_end->text() != ToQString(m_view.m_endDate)) m_end->setText(ToQString(m_view.m_endDate));
  m_start->setEnabled(m_view.m_bStartEnabled);
  m_end->setEnabled(m_view.m_bEndEnabled);
  m_mode->setEnabled(m_view.m_bModeEnabled);
  m_mode->setCurrentIndex(m_view.m_dateMode);
  m_refreshing = false;
  UpdateActions();
}
