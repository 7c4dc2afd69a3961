#include "window/main_frame.h"
#include "window/object_list_pane.h"
#include "xtp/report_view.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QApplication>
#include <QCursor>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "ink/ink_draw_tool.h"
#include "view/penwick_view.h"
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QTabBar>
#include <QDockWidget>
#include <QLayout>
#include <QTimer>
#include <QTreeView>
#include <QWidgetAction>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <set>
#include <chrono>
#include <thread>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "commands/text_marks.h"
#include "document/merge_data.h"
#include "commands/format_commands.h"
#include "commands/data_tray_insert.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "textformat/text_formatter.h"
#include "mfc/win_app.h"
#include "pdfoutput/document_pdf_output.h"
#include "shell/formula_document.h"
#include "pageobjects/pw_object.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/font_info.h"
#include "mfc/recent_file_list.h"
#include "window/font_dlg.h"
#include "xtp/color_popup.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_object_factory.h"
#include "shell/penwick_app.h"
#include "uicommon/qm_status_bar.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "view/view_text_edit.h"
#include "win32/instance.h"
#include "window/about_dlg.h"
#include "window/child_frame.h"
#include "window/command_icons.h"
#include "window/frame_dialogs.h"
#include "window/progress_windows.h"
#include "window/thumbnail_view.h"
#include "scanning/twain_app_manager.h"
#include "window/menu_tables.h"
#include "window/message_box.h"
#include "view/qt_text.h"
#include "window/data_file_progress.h"
#include "window/data_source_dlg.h"
#include "window/formula_dlg.h"
#include "window/set_paper_dlg.h"
#include "window/insert_page_dlg.h"
#include "commands/page_insert.h"
#include "commands/text_align_rotation.h"
#include "view/view_text_edit.h"
#include "commands/blank_document.h"
#include "window/toolkit_controls.h"
#include "xtp/command_bars.h"
#include "xtp/docking_panes.h"
#include "window/option_sheet.h"
#include "window/proplist_pane.h"
#include "window/text_search_dlg.h"

namespace {

// Which state a bar menu belongs to.
enum MenuState { kWithoutDocument = 0, kWithDocument = 1, kEither = 2 };
const char* const kMenuStateProperty = "formpenMenuState";

void deleteCommand(QMenu* menu, uint32_t id) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) deleteCommand(a->menu(), id);
    if (xtp::CommandBars::ActionId(a) == id) {
      menu->removeAction(a);
      delete a;
    }
  }
}

// The pictures of the tool bar commands beside their menu items.
void SetMenuIcons(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) SetMenuIcons(a->menu());
    const QIcon icon = pwwindow::CommandIcon(xtp::CommandBars::ActionId(a));
    if (!icon.isNull()) a->setIcon(icon);
  }
}

// The bar menus lose the items this program does not offer.
void trimMenu(QMenu* menu, const QString& title) {
  auto is = [&](unsigned id) { return title == pwwindow::ToQString(FormpenLoadString(id)); };
  if (is(pwwindow::kMenuEdit)) {
    deleteCommand(menu, 33660);
    deleteCommand(menu, 33662);
  } else if (is(pwwindow::kMenuView)) {
    deleteCommand(menu, 33648);
    deleteCommand(menu, 33544);
  } else if (is(pwwindow::kMenuInsert)) {
    for (uint32_t id : {32852u, 33511u, 33641u}) deleteCommand(menu, id);
  } else if (is(pwwindow::kMenuFormat)) {
    std::vector<QMenu*> popups;
    for (QAction* a : menu->actions())
      if (a->menu()) popups.push_back(a->menu());
    if (popups.size() >= 9) {
      const QList<QAction*> items = popups[8]->actions();
      if (items.size() >= 7) {
        popups[8]->removeAction(items[6]);
        delete items[6];
      }
    }
    deleteCommand(menu, 32971);
    deleteCommand(menu, 32972);
  } else if (is(pwwindow::kMenuWindow)) {
    deleteCommand(menu, 57648);
    deleteCommand(menu, 33659);
  }
}

// The frame's own commands (the rest belong to the document's table).
const uint32_t kFrameCommands[] = {57601, 57602, 57665, 33089, 57667, 59393, 57664, 33060, 33061, 32863, 33062};

struct PaneToggle {
  uint32_t command;
  uint32_t pane;
};
const PaneToggle kPaneToggles[] = {
    {32843, kPaneThumbnails}, {32844, kPaneProperties}, {33544, kPaneLayers}, {33539, kPaneObjectList}};

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The faces the font service offers, once each, in order.
// The application's events go to the splash first while one shows.
class SplashFilter : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!CSplashWnd::Current()) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // The key is the splash's: no shortcut runs, the press follows.
      event->accept();
      return true;
    }
    return CSplashWnd::FilterAppMessage(event);
  }
};

// Mouse presses on the document area's tab bar go to the frame first.
class TabBarFilter : public QObject {
public:
  explicit TabBarFilter(CMainFrame& frame) : m_frame(frame) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    return m_frame.OnTabBarClick(mouse->button(), mouse->position().toPoint());
  }

private:
  CMainFrame& m_frame;
};

}  // namespace

// What the document's commands ask of the window, answered by the frame.
class CMainFrame::DocWindow : public CPWDocWindow {
public:
  explicit DocWindow(CMainFrame& frame) : m_frame(frame) {}
  void SetStatusPaneText(int pane, const icu::UnicodeString& text) override {
    if (m_frame.m_statusBar) m_frame.m_statusBar->SetPaneText(pane, text);
  }
  // The page-view calls go to the active frame's view.
  void SetSelectMode(int mode, int kinds) override {
    if (CPenwickView* v = View()) v->SetSelectMode(mode, kinds);
  }
  void EnsureObjectVisible(CPWObject* object) override {
    if (CPenwickView* v = View(); v && object) v->EnsureObjectVisible(*object);
  }
  void EnsureVisible(int32_t page, const RECT&) override {
    if (CPenwickView* v = View(); v && page >= 1 && v->GetCurrentPageNumber() != page) v->GotoPage(page);
  }
  RECT GetVisiblePageRect() override {
    CPenwickView* v = View();
    return v ? v->GetVisiblePageRect() : RECT{0, 0, 0, 0};
  }
  bool IsCtrlKeyDown() override { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
  void SnapConnectorEnds(CPWObject* object) override {
    if (CPenwickView* v = View(); v && object) v->SnapConnectorEnds(object);
  }
  void UpdateProperties(int hint) override {
    if (m_frame.m_proplist) m_frame.m_proplist->View().UpdateProperties(nullptr, hint);
  }
  void RefreshPropertyValues() override {
    if (m_frame.m_proplist) m_frame.m_proplist->View().RefreshValues(nullptr);
  }
  void ShowPropertyPane() override { m_frame.ShowPropertyPane(); }
  // The ink tool of the active view.
  bool StartInkDrawing() override {
    CPenwickView* v = View();
    return v && v->StartInkDrawing();
  }
  bool IsInkDrawing() override {
    CPenwickView* v = View();
    return v && v->IsInkDrawing();
  }
  bool IsInkKitLoaded() override { return CInkDrawTool::IsLoaded(); }
  void InkUndo() override {
    if (CPenwickView* v = View(); v && v->GetInkTool()) v->GetInkTool()->Undo();
  }
  void InkRedo() override {
    if (CPenwickView* v = View(); v && v->GetInkTool()) v->GetInkTool()->Redo();
  }
  void CommitInkStrokes() override {
    if (CPenwickView* v = View()) v->CommitInkStrokes(false);
  }

private:
  CPenwickView* View() const {
    CChildFrame* c = m_frame.GetActiveChild();
    return c ? c->GetPenwickView() : nullptr;
  }
  CMainFrame& m_frame;
};

CPenwickApp* CMainFrame::App() const { return m_app ? m_app : CPenwickApp::Get(); }

std::string CMainFrame::GetLayoutPath() const {
  std::string folder = GetAppContext().settingsFolder;
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + "curlayout.xml";
}

void CMainFrame::CreatePanes() {
  m_panes = std::make_unique<xtp::DockingPaneManager>(this);
  const std::string layout = GetLayoutPath();
  if (!layout.empty()) m_panes->LoadState(layout, "Current");
  using xtp::DockSide;
  m_panes->CreatePane(kPaneThumbnails, QString(), DockSide::kLeft, 180, 400);
  const bool defaultProperties = !m_panes->FindPane(kPaneProperties);
  m_panes->CreatePane(kPaneProperties, QString(), DockSide::kRight, 200, 400);
  m_panes->CreatePane(kPaneLayers, QString(), DockSide::kRight, 180, 400, m_panes->FindPane(kPaneProperties));
  if (!m_panes->FindPane(kPaneObjectList)) {
    m_panes->CreatePane(kPaneObjectList, QString(), DockSide::kBottom, 200, 120);
    m_panes->ClosePane(kPaneObjectList);
    m_objectListUnsized = true;
  }
  // The panes' windows; the layer pane has none.
  const std::pair<uint32_t, const char*> views[] = {
      {kPaneThumbnails, "21030"}, {kPaneProperties, "21031"}, {kPaneObjectList, "21032"}};
  for (const auto& [pane, name] : views) {
    QWidget* view = nullptr;
    if (pane == kPaneProperties) {
      m_proplist = new CPWProplistPane;
      // The type name of what the grid shows, a blank and "プロパティ".
      m_proplist->m_setTitle = [this](const QString& title) {
        const QString base = pwwindow::ToQString(FormpenLoadString(kPaneProperties));
        m_panes->SetTitle(kPaneProperties, title.isEmpty() ? base : title + " " + base);
      };
      // The ellipsis buttons' commands go to the frame as menu commands do.
      m_proplist->View().sendCommand = [this](uint32_t command) { OnCommand(command); };
      view = m_proplist;
    } else if (pane == kPaneObjectList) {
      view = CreateObjectListPane();
    } else {
      view = CreateThumbnailView();
    }
    view->setObjectName(name);
    m_panes->AttachView(pane, view);
  }
  for (uint32_t pane : {kPaneThumbnails, kPaneProperties, kPaneObjectList, kPaneLayers})
    m_panes->SetTitle(pane, pwwindow::ToQString(FormpenLoadString(pane)));
  m_panes->ClosePane(kPaneLayers);
  // The closed layer pane leaves its neighbour the width it was made with.
  if (defaultProperties) m_panes->ResizePane(kPaneProperties, 200);
}

void CMainFrame::SizeObjectListPane() {
  m_objectListUnsized = false;
  QDockWidget* dock = m_panes->FindPane(kPaneObjectList);
  if (!dock || !m_objectList || dock->isFloating()) return;
  // The pane's title, tool bar and column header come on top of the rows.
  if (QLayout* layout = dock->layout()) layout->activate();
  if (QLayout* layout = m_objectList->layout()) layout->activate();
  const QTreeView* report = m_objectList->GetReport();
  const int rows = report ? report->viewport()->height() : 0;
  const int chrome = std::max(0, dock->height() - rows);
  m_panes->ResizePane(kPaneObjectList, 120 + chrome);
}

void CMainFrame::LoadCommandBarsState() {
  CPenwickApp* app = App();
  if (!app) return;
  const icu::UnicodeString section = FormpenLoadString(39603);
  for (QToolBar* bar : m_commandBars->GetToolBars()) {
    const icu::UnicodeString state =
        app->GetProfileString(section, u"Bar" + pwwindow::FromQString(bar->objectName()));
    if (state == u"visible")
      bar->show();
    else if (state == u"hidden")
      bar->hide();
  }
}

void CMainFrame::SaveFrameState() {
  if (CPenwickApp* app = App()) {
    const icu::UnicodeString section = FormpenLoadString(39603);
    for (QToolBar* bar : m_commandBars->GetToolBars())
      app->WriteProfileString(section, u"Bar" + pwwindow::FromQString(bar->objectName()),
                              bar->isHidden() ? u"hidden" : u"visible");
  }
  const std::string layout = GetLayoutPath();
  if (!layout.empty()) m_panes->SaveState(layout, "Current");
  if (CPenwickApp* app = App())
    app->WriteProfileString(FormpenLoadString(39600), FormpenLoadString(39602),
                            pwwindow::FromQString(QString::fromLatin1(saveGeometry().toBase64())));
}

void CMainFrame::RestorePlacement() {
  CPenwickApp* app = App();
  if (!app) return;
  const std::string saved = utf8(app->GetProfileString(FormpenLoadString(39600), FormpenLoadString(39602)));
  if (!saved.empty()) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
  // A placement saved on a larger screen, or at a smaller scale.
  FitIntoScreen();
}

void CMainFrame::FitIntoScreen() {
  if (isMaximized() || isFullScreen()) return;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Logical pixels: a scaled screen has fewer of them than device pixels.
  QRect room = screen->availableGeometry();
  // At a scale such as 1.5 the room's logical size is rounded: its last
  // logical row and column may end past the screen's last device pixel.
  const double ratio = screen->devicePixelRatio();
  if (ratio != std::floor(ratio)) room.adjust(0, 0, -1, -1);
  const QRect now = geometry();
  if (room.contains(now)) return;
  const QSize size = now.size().boundedTo(room.size());
  if (size != now.size()) {
    // Too large for the screen: the frame fills the screen's room.
    setGeometry(QRect(room.topLeft(), size));
    setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  // Only out of place: back into the room.
  const int x = std::clamp(now.x(), room.left(), room.right() + 1 - size.width());
  const int y = std::clamp(now.y(), room.top(), room.bottom() + 1 - size.height());
  move(x, y);
}

// The PDF output's window side: its progress window with Cancel and its
// message boxes.
class CMainFrame::PdfOutputUI : public CPWPdfOutputUI {
public:
  explicit PdfOutputUI(CMainFrame& frame) : m_frame(frame) {}
  ~PdfOutputUI() override { DestroyProgress(); }
  void BeginModalState() override { SetFrameInput(false); }
  void EndModalState() override { SetFrameInput(true); }
  void CreateProgress(const icu::UnicodeString& text, int32_t first, int32_t last) override {
    DestroyProgress();
    m_dialog = new CCancelDialog(&m_frame);
    m_dialog->Configure(text, true, true);
    m_dialog->Create();
    m_dialog->GetProgress().SetRange32(first, last);
    m_dialog->GetProgress().SetPos(first);
  }
  void SetProgressText(const icu::UnicodeString& text) override {
    if (m_dialog) m_dialog->SetCounterText(text);
  }
  bool PumpAndCheckCancel() override {
    mfcwin::PumpWaitingMessages();
    return m_dialog && m_dialog->IsCancelled();
  }
  void SetProgressPos(int32_t pos) override {
    if (m_dialog) m_dialog->GetProgress().SetPos(pos);
  }
  void DestroyProgress() override {
    if (m_dialog) m_dialog->DestroyWindow();
    m_dialog = nullptr;
  }
  bool ConfirmWarning(const icu::UnicodeString& text) override {
    const QString t = pwwindow::ToQString(text);
    if (m_frame.m_messageBox) return m_frame.m_messageBox(t, true);
    return QMessageBox::warning(&m_frame, "Formpen", t, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  void ShowMessage(const icu::UnicodeString& text) override {
    const QString t = pwwindow::ToQString(text);
    if (m_frame.m_messageBox)
      m_frame.m_messageBox(t, false);
    else
      pwwindow::ShowMessageBox(&m_frame, "Formpen", t);
  }
  CCancelDialog* Dialog() const { return m_dialog; }

private:
  // The frame takes no commands while the output runs; its progress window does.
  void SetFrameInput(bool on) {
    if (m_frame.menuBar()) m_frame.menuBar()->setEnabled(on);
    if (m_frame.m_mdiArea) m_frame.m_mdiArea->setEnabled(on);
    for (QToolBar* bar : m_frame.m_commandBars->GetToolBars()) bar->setEnabled(on);
  }
  CMainFrame& m_frame;
  CCancelDialog* m_dialog = nullptr;
};

CCancelDialog* CMainFrame::GetOutputProgress() const { return m_pdfOutputUI ? m_pdfOutputUI->Dialog() : nullptr; }

QString CMainFrame::ZoomText(double zoom) {
  const double percent = zoom * 100.0;
  const double whole = std::round(percent);
  if (std::fabs(percent - whole) < 1e-9) return QString("%1%").arg(static_cast<long long>(whole));
  return QString::asprintf("%.1f%%", percent);
}

namespace {

// The leading whole number of a box's text ("3 / 5" and "150%" read as 3 and
// 150); -1 when the text does not start with one.
long long frameLeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  qsizetype n = 0;
  while (n < t.size() && t[n].isDigit() && n < 9) ++n;
  if (n == 0) return -1;
  bool ok = false;
  const long long value = t.left(n).toLongLong(&ok);
  return ok ? value : -1;
}

}  // namespace

void CMainFrame::OnPageBox() {
  CChildFrame* child = GetActiveChild();
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  if (!view || !m_pPageEdit) return;
  const long long page = frameLeadingNumber(m_pPageEdit->text());
  if (page > 0) view->GotoPageNumber(static_cast<int32_t>(page));
  m_pPageEdit->setText(QString("%1 / %2").arg(view->GetCurrentPageNumber()).arg(view->GetPageCount()));
  FocusActiveView();
}

void CMainFrame::OnZoomBox(const QString& text) {
  CChildFrame* child = GetActiveChild();
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  if (!view || !m_pZoomList) return;
  // The view keeps the zoom within its range.
  const long long percent = frameLeadingNumber(text);
  if (percent > 0 && view->IsOpen()) view->SetZoomPercent(static_cast<double>(percent));
  m_pZoomList->setEditText(ZoomText(view->GetZoomRatio()));
  FocusActiveView();
}

void CMainFrame::UpdateToolBars() {
  const CPenwickDoc::SelectionAnswers answers(GetActiveDoc());
  if (m_commandBars) m_commandBars->UpdateToolBars();
}

QWidget* CMainFrame::CreateControl(uint32_t id, QToolBar* bar) {
  switch (id) {
    case 32775: {
      m_pPageEdit = new CUXVistaControlEdit(bar);
      m_pPageEdit->setFixedWidth(100);
      m_pPageEdit->setObjectName("32775");
      connect(m_pPageEdit, &QLineEdit::returnPressed, this, [this] { OnPageBox(); });
      return m_pPageEdit;
    }
    case 32780: {
      m_pZoomList = new CUXVistaControlComboBox(bar);
      m_pZoomList->setEditable(true);
      m_pZoomList->setFixedWidth(80);
      m_pZoomList->setObjectName("32780");
      for (const char* z : pwwindow::ZoomEntries()) m_pZoomList->addItem(QString::fromUtf8(z));
      m_pZoomList->setCurrentIndex(-1);
      // What is typed goes to the view, not into the list, and is not completed into an entry
      // ("10" is not "100%").
      m_pZoomList->setInsertPolicy(QComboBox::NoInsert);
      m_pZoomList->setCompleter(nullptr);
      connect(m_pZoomList->lineEdit(), &QLineEdit::returnPressed, this,
              [this] { OnZoomBox(m_pZoomList->lineEdit()->text()); });
      connect(m_pZoomList, QOverload<int>::of(&QComboBox::activated), this,
              [this](int index) { OnZoomBox(m_pZoomList->itemText(index)); });
      return m_pZoomList;
    }
    case 32802: {
      m_pFontList = new CUXVistaControlFontComboBox(bar);
      m_pFontList->setObjectName("32802");
      for (const icu::UnicodeString& f : pwwindow::FontFaceNames()) m_pFontList->addItem(pwwindow::ToQString(f));
      m_pFontList->setCurrentIndex(-1);
      connect(m_pFontList, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnFormatBox(32802); });
      return m_pFontList;
    }
    case 32803: {
      m_pSizeList = new CUXVistaControlSizeComboBox(bar);
      m_pSizeList->setObjectName("32803");
      for (const char* size : pwwindow::FontSizeEntries()) m_pSizeList->addItem(QString::fromUtf8(size));
      m_pSizeList->setCurrentIndex(-1);
      connect(m_pSizeList, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnFormatBox(32803); });
      return m_pSizeList;
    }
    case 32891: {
      // The colour button and, beside it, the arrow of its palette (32892).
      auto* holder = new QWidget(bar);
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(0);
      auto* button = new QToolButton(holder);
      button->setObjectName("32891");
      button->setText("A");
      button->setAutoRaise(true);
      connect(button, &QToolButton::clicked, this, [this] { OnCommand(32891); });
      auto* arrow = new QToolButton(holder);
      arrow->setObjectName("32892");
      arrow->setArrowType(Qt::DownArrow);
      arrow->setAutoRaise(true);
      arrow->setFixedWidth(12);
      connect(arrow, &QToolButton::clicked, this, [this, arrow] {
        CChildFrame* c = GetActiveChild();
        CPWViewEditBox* box = c && c->GetPenwickView() ? c->GetPenwickView()->GetEditBox() : nullptr;
        auto* popup = new xtp::ColorPopup(arrow, 0, box ? box->m_textColor : 0x0000FF, 0x0000FF);
        popup->setObjectName("fontColorPalette");
        popup->onSelected = [this](COLORREF color) { OnTextColorChosen(color); };
        popup->ShowAt(QRect(arrow->mapToGlobal(QPoint(0, 0)), arrow->size()));
      });
      row->addWidget(button);
      row->addWidget(arrow);
      return holder;
    }
    default:
      return nullptr;
  }
}

namespace {

// All start where the standard bar is; then 132 goes right of 129, 136
// right of 131 and 130 right of 136: two rows. 135, hidden, below them.
constexpr uint32_t kToolBarRows[3][3] = {{129, 132, 0}, {131, 136, 130}, {135, 0, 0}};

}  // namespace

void CMainFrame::ArrangeToolBars() {
  xtp::CommandBars& bars = *m_commandBars;
  for (const auto& row : kToolBarRows)
    for (uint32_t id : row)
      if (QToolBar* bar = id ? bars.GetToolBar(id) : nullptr) bar->setVisible(id != 135);
  for (QToolBar* bar : bars.GetToolBars())
    connect(bar, &QToolBar::visibilityChanged, this, [this] {
      if (!m_wrappingToolBars) QTimer::singleShot(0, this, [this] { WrapToolBars(); });
    });
  WrapToolBars();
}

void CMainFrame::WrapToolBars() {
  if (m_wrappingToolBars || !m_commandBars) return;
  const int room = width();
  std::vector<std::vector<QToolBar*>> lines;
  for (const auto& row : kToolBarRows) {
    std::vector<QToolBar*> line;
    int used = 0;
    for (uint32_t id : row) {
      QToolBar* bar = id ? m_commandBars->GetToolBar(id) : nullptr;
      // A bar the person put elsewhere stays there.
      if (!bar || (!m_toolBarLines.empty() && (toolBarArea(bar) != Qt::TopToolBarArea || bar->isFloating())))
        continue;
      const int need = bar->isHidden() ? 0 : bar->sizeHint().width();
      if (!line.empty() && need > 0 && used + need > room) {
        lines.push_back(line);
        line.clear();
        used = 0;
      }
      line.push_back(bar);
      used += need;
    }
    if (!line.empty()) lines.push_back(line);
  }
  if (lines == m_toolBarLines) return;
  m_wrappingToolBars = true;
  // Taken out, a bar is hidden: each shows again as it was.
  std::vector<std::pair<QToolBar*, bool>> shown;
  for (const auto& line : lines)
    for (QToolBar* bar : line) {
      shown.emplace_back(bar, !bar->isHidden());
      removeToolBar(bar);
    }
  for (const auto& line : lines) {
    for (QToolBar* bar : line) addToolBar(Qt::TopToolBarArea, bar);
    addToolBarBreak(Qt::TopToolBarArea);
  }
  for (auto [bar, visible] : shown) bar->setVisible(visible);
  m_toolBarLines = std::move(lines);
  m_wrappingToolBars = false;
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  WrapToolBars();
}

CMainFrame::CMainFrame(CPenwickApp* app) : m_app(app) {
  setObjectName("Formpen4MainFrame");
  setWindowTitle("Formpen");
  resize(1024, 720);
  FitIntoScreen();
}

CMainFrame::~CMainFrame() {
  CSplashWnd::HideSplash();
  if (m_splashFilter) qApp->removeEventFilter(m_splashFilter.get());
  RemoveSeams();
  RemoveDataTrayHooks();
  if (m_formulaDlg) {
    GetFormatCommandHooks().showFormulaDialog = m_previousShowFormula;
    GetAppContext().hideSecondToolWindow = m_previousHideFormula;
    GetMergeHooks().viewer = m_previousViewer;
    GetDataTrayHooks().screenToPage = nullptr;
    GetPageInsertHooks() = CPWPageInsertHooks();
    GetTextAlignHooks() = CPWTextAlignHooks();
  }
  if (m_docWindow) {
    CPWMergeHooks& merge = GetMergeHooks();
    merge.recalcFormulas = m_previousRecalc;
    merge.updateFormulaText = m_previousUpdateFormula;
    GetAppContext().postRecalculate = nullptr;
    GetPdfOutputHooks().ui = m_previousPdfOutputUI;
    pwshell::SetSheetConversionProgress(m_previousDataFileProgress);
    GetAppContext().waitEventSignalled = nullptr;
    SetDocWindow(nullptr);
    GetPageTextHooks() = CPWPageTextHooks();
  }
  AppContext& c = GetAppContext();
  if (m_proplist) std::erase(c.panes, static_cast<DocumentObserver*>(&m_proplist->View()));
  RemoveSidePanes();
  RemoveScanner();
  c.activeDoc = nullptr;
  c.activeView = nullptr;
  // The child frames first: they point at the documents; then each
  // document's formula view.
  if (m_mdiArea) {
    for (QMdiSubWindow* w : m_mdiArea->subWindowList()) delete w;
  }
  for (auto& d : m_documents)
    if (d->m_pVariableMap) d->m_pVariableMap->SetFormulaDocument(nullptr);
  m_formulas.clear();
  m_documents.clear();
}

bool CMainFrame::Create() {
  // The page objects a document reads.
  RegisterShapeClasses();
  // Status bar: five panes, the progress bar over the second.
  m_statusBar = new QXMFCCommon::QMStatusBar(this);
  setStatusBar(m_statusBar);
  if (!m_statusBar->SetIndicators(kStatusIndicators, static_cast<int>(std::size(kStatusIndicators))) ||
      !m_statusBar->OnCreate())
    return false;
  m_statusBar->SetProgressBarIndex(1);

  // Command bars.
  m_commandBars = std::make_unique<xtp::CommandBars>(this);
  m_commandBars->SetCommandHandler([this](uint32_t id) { OnCommand(id); });
  m_commandBars->SetUpdateHandler([this](CCmdUI& ui) { OnUpdateCommand(ui); });
  const QString help = pwwindow::ToQString(FormpenLoadString(pwwindow::kMenuHelp));
  m_commandBars->SetMenu(pwwindow::MainMenuTable(), [&](QMenu* menu, const QString& caption) {
    QString title = caption;
    MenuState state = kWithDocument;
    if (title.startsWith('*')) {
      title.remove(0, 1);
      state = kWithoutDocument;
    } else if (title == help) {
      state = kEither;
    }
    menu->setTitle(title);
    menu->setProperty(kMenuStateProperty, static_cast<int>(state));
    trimMenu(menu, title);
    return true;
  });
  m_commandBars->GetMenuBar()->setObjectName(pwwindow::ToQString(FormpenLoadString(22900)));
  SetUpRecentFileMenus();

  // Tool bars, in their order, with the special controls.
  m_commandBars->SetControlHook([this](uint32_t id, QToolBar* bar) { return CreateControl(id, bar); });
  for (const pwwindow::ToolbarTable& t : pwwindow::ToolbarTables())
    m_commandBars->AddToolBar(t.id, pwwindow::ToQString(FormpenLoadString(t.title)), t.entries);
  for (auto [bar, id] : {std::pair{129u, 33092u}, {129u, 33112u}, {132u, 21011u}})
    if (QAction* a = xtp::CommandBars::FindControl(m_commandBars->GetToolBar(bar), id)) a->setVisible(false);
  // The buttons show the program's pictures, the menus beside their items too.
  for (QToolBar* bar : m_commandBars->GetToolBars()) {
    bar->setIconSize(QSize(16, 16));
    for (QAction* a : bar->actions())
      if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
        const QIcon icon = pwwindow::CommandIcon(xtp::CommandBars::ActionId(a));
        if (!icon.isNull()) a->setIcon(icon);
      }
  }
  for (QMenu* menu : m_commandBars->GetMenus()) SetMenuIcons(menu);
  ArrangeToolBars();
  UpdateToolBars();
  // While the program is idle the tool bars follow the commands' state and
  // the format bar the text being edited.
  auto* idle = new QTimer(this);
  idle->setInterval(250);
  connect(idle, &QTimer::timeout, this, [this, idle] {
    // The captions follow the documents' titles (the modified marker).
    bool retitled = false;
    for (CChildFrame* c : GetChildFrames())
      if (!c->m_bClosing && c->windowTitle() != c->GetCaption()) {
        c->UpdateCaption();
        retitled = true;
      }
    if (retitled) UpdateTitle();
    if (isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
      // A pass over a selection of thousands of objects takes long: the next
      // waits four times as long, so that the passes take at most a fifth of
      // the time and the input the rest.
      const auto start = std::chrono::steady_clock::now();
      UpdateToolBars();
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      idle->setInterval(static_cast<int>(std::clamp<int64_t>(4 * spent, 250, 2000)));
    }
  });
  idle->start();

  // Docking panes: the last layout, then the default place of each one missing.
  CreatePanes();
  // Window mode only: the command bars as the last run left them.
  LoadCommandBarsState();

  // The document's commands reach the window through this.
  m_docWindow = std::make_unique<DocWindow>(*this);
  SetDocWindow(m_docWindow.get());
  // The property pane hears the documents' updates with the other panes.
  if (m_proplist) GetAppContext().panes.push_back(&m_proplist->View());
  SetUpSidePanes();
  // The scanner manager and the File menu's scanner entries.
  CreateScanner();
  // The marks over page text read the active view's selection and pixels.
  CPWPageTextHooks& text = GetPageTextHooks();
  text.selection = [this](std::vector<RECT>& rects) {
    CChildFrame* c = GetActiveChild();
    return c && c->GetPenwickView() && c->GetPenwickView()->GetTextSelection(rects);
  };
  text.clear = [this] {
    if (CChildFrame* c = GetActiveChild(); c && c->GetPenwickView()) c->GetPenwickView()->ClearTextSelection();
  };
  text.pixelColor = [this](POINT page, int32_t fallback) {
    CChildFrame* c = GetActiveChild();
    CPenwickView* v = c ? c->GetPenwickView() : nullptr;
    if (!v) return fallback;
    const POINT d = v->LogicalToDevice(page);
    return v->GetPixelColor(POINT{d.x - 1, d.y - 1}, fallback);
  };
  GetAppContext().waitEventSignalled = [this] { return m_waitEvent && m_waitEvent->IsSet(); };
  GetAppContext().postRecalculate = [this] { PostRecalculate(); };
  m_pdfOutputUI = std::make_unique<PdfOutputUI>(*this);
  m_previousPdfOutputUI = GetPdfOutputHooks().ui;
  GetPdfOutputHooks().ui = m_pdfOutputUI.get();
  m_dataFileProgress = std::make_unique<CPWDataFileProgress>(*this);
  m_previousDataFileProgress = pwshell::GetSheetConversionProgress();
  pwshell::SetSheetConversionProgress(m_dataFileProgress.get());
  // Merge values and forced recalculation reach the formulas of the
  // document they belong to.
  CPWMergeHooks& merge = GetMergeHooks();
  m_previousUpdateFormula = merge.updateFormulaText;
  m_previousRecalc = merge.recalcFormulas;
  merge.updateFormulaText = [this](CPenwickDoc& doc, CPWObject* object) {
    auto it = m_formulas.find(&doc);
    CFormulaObject* f = object ? object->AsFormulaObject() : nullptr;
    if (it != m_formulas.end() && f) CFormulaVariableMap::UpdateFormulaText(it->second->GetVariableMap(), f, false);
  };
  merge.recalcFormulas = [this](CPenwickDoc& doc) {
    auto it = m_formulas.find(&doc);
    if (it != m_formulas.end()) it->second->RecalculateAll();
  };
  InstallSeams();

  // The start-up picture, taking the first key or mouse press.
  m_splashFilter = std::make_unique<SplashFilter>();
  qApp->installEventFilter(m_splashFilter.get());
  CSplashWnd::ShowSplash(this, m_bShowSplash);

  // The documents' area: one tab per child frame.
  m_mdiArea = new QMdiArea(this);
  m_mdiArea->setViewMode(QMdiArea::TabbedView);
  m_mdiArea->setTabsClosable(true);
  // Tabs stay in the order of their windows (a click finds its window by index).
  m_mdiArea->setTabsMovable(false);
  m_mdiArea->setDocumentMode(true);
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) { OnChildActivated(w); });
  UpdateMenus();
  // Files dragged from the desktop open as documents.
  setAcceptDrops(true);
  SetUpFocusCycle();
  m_searchDlg = new CPWTextSearchDlg(this);
  m_searchDlg->activeView = [this]() -> CPenwickView* {
    CChildFrame* child = GetActiveChild();
    return child ? child->GetPenwickView() : nullptr;
  };
  // The two tool windows of the documents, made once and hidden between uses.
  m_formulaDlg = new CTextFormulaDlg(this, App());
  m_dataSourceDlg = new CPWDataSourceDlg(this, App());
  m_dataSourceDlg->activeDocument = [this] { return GetActiveDoc(); };
  CPWMergeHooks& hooks = GetMergeHooks();
  m_previousViewer = hooks.viewer;
  hooks.viewer = m_dataSourceDlg;
  CPWFormatCommandHooks& format = GetFormatCommandHooks();
  m_previousShowFormula = format.showFormulaDialog;
  format.showFormulaDialog = [this](CPenwickDoc& doc) { ShowFormulaDialog(doc); };
  m_previousHideFormula = GetAppContext().hideSecondToolWindow;
  GetAppContext().hideSecondToolWindow = [this] {
    if (m_formulaDlg) m_formulaDlg->Finish(false);
  };
  // The page insertion commands' dialogs, confirmation and save dialog.
  CPWPageInsertHooks& pages = GetPageInsertHooks();
  pages.blankPagesDialog = [this](CPWInsertPagesRequest& r) {
    CInsertPageBlankDlg dialog(r.currentPage, r.pageCount, this);
    if (!(m_runInsertPageDialog ? m_runInsertPageDialog(dialog) : dialog.exec() == QDialog::Accepted)) return false;
    r.page = dialog.Page();
    r.after = dialog.Side() == 1;
    r.count = dialog.Count();
    r.width = dialog.Width();
    r.height = dialog.Height();
    return true;
  };
  pages.pageCopiesDialog = [this](CPWInsertPagesRequest& r) {
    CInsertPageCopyDlg dialog(r.currentPage, r.pageCount, this);
    if (!(m_runInsertPageDialog ? m_runInsertPageDialog(dialog) : dialog.exec() == QDialog::Accepted)) return false;
    r.page = dialog.Page();
    r.after = dialog.Side() == 1;
    r.pages = pwwindow::FromQString(dialog.Pages());
    return true;
  };
  pages.confirm = [this](const icu::UnicodeString& text) {
    const QString t = pwwindow::ToQString(text);
    if (m_messageBox) return m_messageBox(t, true);
    return QMessageBox::warning(this, "Formpen", t, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  };
  pages.saveFile = [this](const icu::UnicodeString& filter, const icu::UnicodeString&,
                          const icu::UnicodeString& proposed, icu::UnicodeString& path) {
    const QString start = pwwindow::WritableProposal(pwwindow::ToQString(proposed));
    const QString chosen = m_chooseSaveFile ? m_chooseSaveFile(start)
                                            : QFileDialog::getSaveFileName(this, QString(), start,
                                                                           pwwindow::QtFileFilter(filter));
    if (chosen.isEmpty()) return false;
    path = pwwindow::FromQString(chosen);
    return true;
  };
  // An alignment command reaches the visible in-place edit box too.
  GetTextAlignHooks().setEditBoxAlign = [this](bool horizontal, int32_t value) {
    CChildFrame* child = GetActiveChild();
    CPenwickView* view = child ? child->GetPenwickView() : nullptr;
    auto* box = view ? dynamic_cast<CPWViewEditBox*>(view->editBox) : nullptr;
    if (!box || !box->IsVisible()) return false;
    if (horizontal)
      box->Box().SetHorizontalAlign(static_cast<QxEditbox::ALIGN>(value));
    else
      box->Box().SetVerticalAlign(static_cast<QxEditbox::ALIGN>(value));
    return true;
  };
  InstallDataTrayHooks();
  // The context menu's point, kept in screen pixels, on the active view's page.
  GetDataTrayHooks().screenToPage = [this](POINT screen, POINT& page) {
    CChildFrame* child = GetActiveChild();
    CPenwickView* view = child ? child->GetPenwickView() : nullptr;
    if (!view || screen.x < 0 || screen.y < 0) return false;
    const QPoint client = view->viewport()->mapFromGlobal(QPoint(screen.x, screen.y));
    page = view->DeviceToLogical(POINT{client.x(), client.y()});
    return true;
  };
  if (m_proplist) {
    m_proplist->View().formulaDialogVisible = [this] { return m_formulaDlg && m_formulaDlg->isVisible(); };
    // The data viewer, open on the active document's data, follows the
    // sheet and the rows chosen in the pane.
    auto shownViewer = [this]() -> CPWDataSourceDlg* {
      CPenwickDoc* doc = GetActiveDoc();
      if (!m_dataSourceDlg || !m_dataSourceDlg->isVisible() || !doc) return nullptr;
      return m_dataSourceDlg->GetDataSource() == &doc->m_dataSource ? m_dataSourceDlg : nullptr;
    };
    m_proplist->View().showSheetPage = [shownViewer](int32_t sheet) {
      if (CPWDataSourceDlg* viewer = shownViewer()) viewer->SelectSheetPage(sheet);
    };
    m_proplist->View().showSheetRows = [shownViewer](int32_t sheet) {
      if (CPWDataSourceDlg* viewer = shownViewer()) viewer->ShowSheetRows(sheet);
    };
  }
  return true;
}

void CMainFrame::ShowFormulaDialog(CPenwickDoc& doc) {
  if (!m_formulaDlg) return;
  // A use still open on another document ends first, storing nothing.
  if (m_formulaDlg->Entry().InUse()) m_formulaDlg->Finish(false);
  auto it = m_formulas.find(&doc);
  m_formulaDlg->SetUp(doc, it != m_formulas.end() ? it->second.get() : nullptr);
  m_formulaDlg->show();
  m_formulaDlg->raise();
  m_formulaDlg->activateWindow();
}

void CMainFrame::InsertFormulaReference(CPWObject* object) {
  if (m_formulaDlg && m_formulaDlg->isVisible()) m_formulaDlg->InsertReference(object);
}

void CMainFrame::ShowSearchDialog(const icu::UnicodeString& text) {
  if (!m_searchDlg) return;
  m_searchDlg->SetSearchText(text);
  m_searchDlg->show();
  m_searchDlg->raise();
  m_searchDlg->activateWindow();
  m_searchDlg->textBox()->setFocus();
  m_searchDlg->textBox()->lineEdit()->selectAll();
}

void CMainFrame::UpdateMenus() {
  const bool withDocument = !m_documents.empty();
  m_commandBars->FilterMenus([withDocument](QMenu* menu) {
    const int state = menu->property(kMenuStateProperty).toInt();
    return state == kEither || (state == kWithDocument) == withDocument;
  });
}

void CMainFrame::UpdateTitle() {
  CChildFrame* child = GetActiveChild();
  setWindowTitle(child ? QString("Formpen - ") + child->GetCaption() : QString("Formpen"));
}

CPenwickDoc* CMainFrame::OnFileNewBlank() {
  CSetPaperDlg dialog(this);
  const bool ok = m_runPaperDialog ? m_runPaperDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return nullptr;
  // The dialog's sizes are in its unit (millimetres or inches); the paper in points.
  const double perUnit = dialog.UnitCode() == 7 ? 72.0 / 25.4 : 72.0;
  const auto width = static_cast<float>(dialog.Width() * perUnit);
  const auto height = static_cast<float>(dialog.Height() * perUnit);
  return NewBlankDocumentWindow(dialog.PageCount(), width, height);
}

CPenwickDoc* CMainFrame::NewBlankDocumentWindow(int32_t pages, float width, float height) {
  auto doc = std::make_unique<CPenwickDoc>();
  GetAppContext().exitCode = 0;
  if (!NewBlankDocument(*doc, pages, width, height)) return nullptr;
  CPenwickDoc* made = doc.get();
  m_formulas[made] = std::make_unique<CPWFormulaDocument>(*made);
  m_documents.push_back(std::move(doc));
  CreateNewFrame(made);
  UpdateMenus();
  made->UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
  return made;
}

CPenwickDoc* CMainFrame::FindOpenDocument(const icu::UnicodeString& path) const {
  std::string wanted;
  path.toUTF8String(wanted);
  for (const auto& d : m_documents) {
    // Each file opened (project, PDF or picture) is one document; a new
    // blank document or a scan has no file of its own.
    if (d->m_openKind < 2 || d->m_openKind > 5) continue;
    std::string own;
    d->GetPathName().toUTF8String(own);
    std::error_code ec;
    if (!own.empty() && std::filesystem::equivalent(own, wanted, ec) && !ec) return d.get();
  }
  return nullptr;
}

CPenwickDoc* CMainFrame::OpenDocumentFile(const icu::UnicodeString& path) {
  // A file already open is not read a second time (two documents of a
  // project would overwrite each other's saves): its window comes to the front.
  if (CPenwickDoc* open = FindOpenDocument(path)) {
    const std::vector<CChildFrame*> frames = GetFramesOf(open);
    if (!frames.empty()) {
      m_mdiArea->setActiveSubWindow(frames.front());
      OnChildActivated(frames.front());
    }
    return open;
  }
  // A file asked for while another is read (another instance, a drop) waits
  // for it: one reading at a time.
  if (m_openProgress) {
    m_waitingOpens.push_back(path);
    return nullptr;
  }
  auto doc = std::make_unique<CPenwickDoc>();
  AppContext& context = GetAppContext();
  context.exitCode = 0;
  {
    // A large project shows how far its reading has come, and the window
    // repaints meanwhile; it takes no commands until the document is open.
    CPWDataFileProgress progress(*this);
    progress.Begin(std::string());
    m_openProgress = &progress;
    const auto previous = context.loadProgress;
    context.loadProgress = [&progress](uint64_t done, uint64_t total) { return progress.OnLoadProgress(done, total); };
    const bool opened = doc->OnOpenDocument(path);
    context.loadProgress = previous;
    m_openProgress = nullptr;
    progress.End();
    if (m_closeAfterOpen) {
      // The frame was closed meanwhile: it closes now, with nothing opened.
      m_closeAfterOpen = false;
      m_waitingOpens.clear();
      QTimer::singleShot(0, this, [this] { close(); });
      return nullptr;
    }
    if (!m_waitingOpens.empty())
      QTimer::singleShot(0, this, [this] {
        const std::vector<icu::UnicodeString> paths = std::move(m_waitingOpens);
        m_waitingOpens.clear();
        for (const icu::UnicodeString& p : paths) OpenDocumentFile(p);
      });
    if (!opened) return nullptr;
  }
  // The opened file names the document, as the document template does.
  doc->SetPathName(path);
  CPenwickDoc* opened = doc.get();
  m_formulas[opened] = std::make_unique<CPWFormulaDocument>(*opened);
  m_documents.push_back(std::move(doc));
  CreateNewFrame(opened);
  AddToRecentFileList(path);
  UpdateMenus();
  opened->UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
  return opened;
}

CChildFrame* CMainFrame::CreateNewFrame(CPenwickDoc* doc) {
  auto* child = new CChildFrame(this, doc);
  m_mdiArea->addSubWindow(child);
  if (!m_tabFilter)
    if (QTabBar* tabs = m_mdiArea->findChild<QTabBar*>()) {
      m_tabFilter = std::make_unique<TabBarFilter>(*this);
      tabs->installEventFilter(m_tabFilter.get());
      // Tabs as wide as their captions: the rest of the bar is free.
      tabs->setExpanding(false);
    }
  UpdateFrameCounts(doc);
  // Tabs: every document's window fills the area.
  child->showMaximized();
  m_mdiArea->setActiveSubWindow(child);
  // Also before the frame shows (no activation arrives then).
  OnChildActivated(child);
  return child;
}

void CMainFrame::UpdateFrameCounts(const CPenwickDoc* doc) {
  std::vector<CChildFrame*> frames = GetFramesOf(doc);
  int n = frames.size() > 1 ? 1 : 0;
  for (CChildFrame* f : frames) {
    f->m_nWindow = n ? n++ : 0;
    f->UpdateCaption();
  }
  UpdateTitle();
}

std::vector<CChildFrame*> CMainFrame::GetChildFrames() const {
  std::vector<CChildFrame*> frames;
  if (!m_mdiArea) return frames;
  for (QMdiSubWindow* w : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* c = dynamic_cast<CChildFrame*>(w)) frames.push_back(c);
  return frames;
}

std::vector<CChildFrame*> CMainFrame::GetFramesOf(const CPenwickDoc* doc) const {
  std::vector<CChildFrame*> frames;
  for (CChildFrame* c : GetChildFrames())
    if (c->GetDocument() == doc && !c->m_bClosing) frames.push_back(c);
  return frames;
}

CChildFrame* CMainFrame::GetActiveChild() const {
  // The last active one also while another application has the focus.
  if (!m_mdiArea) return nullptr;
  if (auto* current = dynamic_cast<CChildFrame*>(m_mdiArea->currentSubWindow())) return current;
  // A frame made before the window showed (the command line's file) is never
  // activated by the area: the view the frame last activated stands for it.
  if (ViewMapping* view = GetAppContext().activeView)
    for (CChildFrame* c : GetChildFrames())
      if (&c->GetView() == view && !c->m_bClosing) return c;
  return nullptr;
}

CPenwickDoc* CMainFrame::GetActiveDoc() const {
  CChildFrame* c = GetActiveChild();
  return c ? c->GetDocument() : nullptr;
}

void CMainFrame::OnChildActivated(QMdiSubWindow* window) {
  AppContext& context = GetAppContext();
  auto* child = dynamic_cast<CChildFrame*>(window);
  if (!child) {
    if (!GetActiveChild()) {
      context.activeDoc = nullptr;
      context.activeView = nullptr;
      ShowNoActiveDocument();
    }
    UpdateTitle();
    return;
  }
  CPenwickDoc* doc = child->GetDocument();
  // The view losing the activation commits its ink drawing and stores its
  // open edit box, which stays open.
  if (ViewMapping* before = context.activeView; before && before != &child->GetView()) {
    if (auto* view = dynamic_cast<CPenwickView*>(before))
      view->OnDeactivateView();
    else if (before->editBox && before->editBox->IsVisible())
      before->editBox->SaveEditBoxWnd(false);
  }
  context.activeDoc = doc;
  context.activeView = &child->GetView();
  if (CPenwickView* view = child->GetPenwickView()) view->OnActivateView();
  if (m_thumbnails) m_thumbnails->OnDocumentUpdate(doc, 2);
  // The data viewer holds this document's data; when open, it shows them (or
  // goes for a document without any).
  if (m_dataSourceDlg && m_dataSourceDlg->GetDataSource() != &doc->m_dataSource) {
    // A load it still waited on stays with its document, whose fields take it
    // (and its formulas now: the queued recalculation is the active one's).
    if (m_dataSourceDlg->IsPending())
      for (auto& d : m_documents)
        if (&d->m_dataSource == m_dataSourceDlg->GetDataSource()) {
          ApplyDataSourceRow(*d, true);
          if (GetMergeHooks().recalcFormulas) GetMergeHooks().recalcFormulas(*d);
        }
    if (m_dataSourceDlg->isVisible())
      ShowDataSourceViewer(*doc, false);
    else
      m_dataSourceDlg->SetDataSource(&doc->m_dataSource, false);
  }
  UpdateTitle();
  UpdateFormatBoxes();
  // The search box takes the view's last search.
  if (m_searchDlg && child->GetPenwickView()) {
    const CPWSearchState& search = child->GetPenwickView()->GetSearchState();
    m_searchDlg->SetSearchText(search.text);
    m_searchDlg->SetSearchState((search.flags & CPWSearchState::kHighlightAll) != 0,
                                (search.flags & CPWSearchState::kMatchCase) != 0,
                                (search.flags & CPWSearchState::kObjectSearch) != 0);
  }
  // The tool bar fields and the status bar follow the view.
  if (m_pPageEdit) m_pPageEdit->setText(QString("%1 / %2").arg(doc->m_currentPage).arg(doc->GetPageCount()));
  if (m_pZoomList) m_pZoomList->setEditText(ZoomText(child->GetView().zoom));
  UpdateToolBars();
  if (doc->m_pPdfDocument && doc->m_currentPage > 0) {
    const SIZE size = doc->m_pPdfDocument->getRotationPageSize(doc->m_currentPage);
    doc->SetStatusBarPageSize(size.cx, size.cy);
  }
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
}

void CMainFrame::ShowNoActiveDocument() {
  if (m_pPageEdit) m_pPageEdit->clear();
  if (m_pZoomList) m_pZoomList->setEditText(QString());
  UpdateToolBars();
  // The prompt, the pointer position and the page size were the view's.
  if (m_statusBar)
    for (uint32_t id : {0u, 49152u, 49151u})
      if (const int pane = m_statusBar->CommandToIndex(id); pane >= 0) m_statusBar->SetPaneText(pane, icu::UnicodeString());
  if (m_proplist) m_proplist->View().ShowNoDocument();
  UpdateFormatBoxes();
}

bool CMainFrame::SaveModified(CPenwickDoc* doc) {
  return doc->SaveModified([this](CPenwickDoc& d) {
    QString title = pwwindow::ToQString(d.GetTitle());
    if (title.endsWith(" *")) title.chop(2);
    const auto answer = QMessageBox::question(this, "Formpen", QString("%1 への変更を保存しますか?").arg(title),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    doccmd::GetDocCommands().Execute(d, 57603);
    return !d.IsModified();
  });
}

bool CMainFrame::SaveAllModified() {
  for (auto& d : m_documents)
    if (!SaveModified(d.get())) return false;
  return true;
}

void CMainFrame::CloseDocument(CPenwickDoc* doc) {
  m_closingAll = true;
  for (CChildFrame* f : GetFramesOf(doc)) {
    // A preview of the document ends first, giving the window back.
    if (CPenwickView* v = f->GetPenwickView(); v && v->GetPreview()) v->GetPreview()->close();
    f->m_bClosing = true;
    f->close();
    delete f;
  }
  m_closingAll = false;
  AppContext& context = GetAppContext();
  if (context.activeDoc == doc) {
    context.activeDoc = nullptr;
    context.activeView = nullptr;
  }
  auto it = std::find_if(m_documents.begin(), m_documents.end(), [doc](auto& d) { return d.get() == doc; });
  if (it != m_documents.end()) {
    // A formula dialog still working on the document ends, storing nothing.
    if (m_formulaDlg && m_formulaDlg->Entry().GetDocument() == doc) m_formulaDlg->Finish(false);
    (*it)->OnCloseDocument();
    // The viewer shows nothing of a document that is gone.
    if (m_dataSourceDlg && m_dataSourceDlg->GetDataSource() == &(*it)->m_dataSource) m_dataSourceDlg->SetDataSource(nullptr, false);
    if (m_dataSourceDlg && m_dataSourceDlg->StepDocument() == doc) m_dataSourceDlg->SetStepDocument(nullptr);
    if ((*it)->m_pVariableMap) (*it)->m_pVariableMap->SetFormulaDocument(nullptr);
    m_formulas.erase(doc);
    m_documents.erase(it);
  }
  UpdateMenus();
  KeepChildrenMaximised();
  OnChildActivated(m_mdiArea->currentSubWindow());
}

void CMainFrame::KeepChildrenMaximised() {
  // The area lets the others go back to their normal size when one closes:
  // they stay tabs.
  for (CChildFrame* other : GetChildFrames())
    if (!other->m_bClosing && !other->isMaximized()) other->showMaximized();
}

void CMainFrame::CloseAllDocuments() {
  while (!m_documents.empty()) CloseDocument(m_documents.back().get());
}

bool CMainFrame::OnChildClosing(CChildFrame* child) {
  if (m_closingAll) return true;
  CPenwickDoc* doc = child->GetDocument();
  // The last window of a modified document asks first.
  if (GetFramesOf(doc).size() == 1 && !SaveModified(doc)) return false;
  child->m_bClosing = true;
  child->deleteLater();
  QMetaObject::invokeMethod(this, [this, doc] {
    if (GetFramesOf(doc).empty())
      CloseDocument(doc);
    else
      UpdateFrameCounts(doc);
    KeepChildrenMaximised();
  }, Qt::QueuedConnection);
  return true;
}

bool CMainFrame::HasHandler(uint32_t id) const {
  if (id == 32906 || (id >= 33000 && id <= 33010)) return true;
  if (std::find(std::begin(kFrameCommands), std::end(kFrameCommands), id) != std::end(kFrameCommands)) return true;
  if (id >= kRecentFileFirst && id < kRecentFileEnd) return true;
  for (const pwwindow::ToolbarTable& t : pwwindow::ToolbarTables())
    if (t.toggle == id) return true;
  for (const PaneToggle& p : kPaneToggles)
    if (p.command == id) return true;
  if (CChildFrame* c = GetActiveChild(); c && c->GetPenwickView()) {
    CCmdUI probe(id);
    if (c->GetPenwickView()->OnUpdateCmdMsg(probe)) return true;
  }
  return GetActiveDoc() && doccmd::GetDocCommands().Find(id);
}

void CMainFrame::OnUpdateCommand(CCmdUI& ui) {
  // Without a handler an item is disabled, as the framework does; while the
  // print preview is shown every command is (the preview has its own bar).
  if (!HasHandler(ui.m_nID) || GetPrintPreview()) {
    ui.Enable(false);
    return;
  }
  if (OnUpdateScannerCommand(ui)) return;
  for (const PaneToggle& p : kPaneToggles)
    if (p.command == ui.m_nID) {
      ui.SetCheck(m_panes->IsClosed(p.pane) ? 0 : 1);
      return;
    }
  for (const pwwindow::ToolbarTable& t : pwwindow::ToolbarTables())
    if (t.toggle == ui.m_nID) {
      QToolBar* bar = m_commandBars->GetToolBar(t.id);
      ui.Enable(bar != nullptr);
      ui.SetCheck(bar && !bar->isHidden() ? 1 : 0);
      return;
    }
  if (ui.m_nID >= kRecentFileFirst && ui.m_nID < kRecentFileEnd) {
    ui.Enable(m_recentFiles && static_cast<int>(ui.m_nID - kRecentFileFirst) < m_recentFiles->GetCount());
    return;
  }
  switch (ui.m_nID) {
    case 59393:
      ui.SetCheck(m_statusBar && !m_statusBar->isHidden() ? 1 : 0);
      return;
    case 33089:
    case 57602:
      ui.Enable(!m_documents.empty());
      return;
    case 57601:
    case 33062:
    case 57665:
    case 57667:
    case 57664:
    case kFocusNext:
    case kFocusPrevious:
    case 32863:
      ui.Enable(true);
      return;
    default:
      break;
  }
  // The face and size boxes also show the text's face and size.
  if (ui.m_nID == 32802 || ui.m_nID == 32803) UpdateFormatBoxes();
  if (CChildFrame* c = GetActiveChild(); c && c->GetPenwickView() && c->GetPenwickView()->OnUpdateCmdMsg(ui)) return;
  if (CPenwickDoc* doc = GetActiveDoc()) {
    CCmdUI answer = doccmd::GetDocCommands().Update(*doc, ui.m_nID);
    ui.Enable(answer.m_bEnabled);
    if (answer.m_nCheck) ui.SetCheck(answer.m_nCheck);
  }
}

void CMainFrame::OnCommand(uint32_t id) {
  // The command's buttons and items ask their update first, so that a toggle
  // starts from the selection of now, not from the last idle update.
  if (m_commandBars) m_commandBars->UpdateCommand(id);
  CCmdUI ui(id);
  OnUpdateCommand(ui);
  if (!ui.m_bEnabled) return;
  for (const PaneToggle& p : kPaneToggles)
    if (p.command == id) {
      if (m_panes->IsClosed(p.pane)) {
        m_panes->ShowPane(p.pane);
        if (p.pane == kPaneObjectList && m_objectListUnsized) SizeObjectListPane();
      } else
        m_panes->ClosePane(p.pane);
      return;
    }
  for (const pwwindow::ToolbarTable& t : pwwindow::ToolbarTables())
    if (t.toggle == id) {
      if (QToolBar* bar = m_commandBars->GetToolBar(t.id)) bar->setVisible(bar->isHidden());
      return;
    }
  if (id >= kRecentFileFirst && id < kRecentFileEnd) {
    OnOpenRecentFile(static_cast<int>(id - kRecentFileFirst));
    return;
  }
  if (OnScannerCommand(id)) return;
  switch (id) {
    case 59393:
      m_statusBar->setVisible(m_statusBar->isHidden());
      return;
    case 57601:
      OnFileOpen();
      return;
    case 33062:
      OnFileNewBlank();
      return;
    case kFocusNext:
    case kFocusPrevious:
      OnFocusCycle(id == kFocusNext);
      return;
    case 57602:
      if (CPenwickDoc* doc = GetActiveDoc(); doc && SaveModified(doc)) CloseDocument(doc);
      return;
    case 33089:
      if (SaveAllModified()) CloseAllDocuments();
      return;
    case 57665:
      close();
      return;
    case 57664: {
      CAboutDlg about(this);
      about.exec();
      return;
    }
    case 57667: {
      CPenwickApp* app = App();
      if (!app) return;
      const icu::UnicodeString help = app->GetHelpFilePath();
      std::string path;
      help.toUTF8String(path);
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) {
        QXMFCCommon::qxm_FindAndShellExecute(help);
        return;
      }
      // Without the help file the desktop would show nothing at all.
      const QString text = pwwindow::ToQString(FormpenLoadString(21921) + help);
      if (m_messageBox)
        m_messageBox(text, false);
      else
        pwwindow::ShowMessageBox(this, "Formpen", text);
      return;
    }
    case 32863:
      OnOptions();
      return;
    default:
      break;
  }
  // Output and printing take the records the open viewer shows: rows chosen
  // there and not yet applied are applied first.
  if (id == cmdid::kPdfOutput || id == 57607 || id == 57608 || id == 57609)
    if (CPenwickDoc* doc = GetActiveDoc();
        doc && m_dataSourceDlg && m_dataSourceDlg->GetDataSource() == &doc->m_dataSource && m_dataSourceDlg->HasUnappliedChoice())
      m_dataSourceDlg->Apply();
  // The active view first, then its document.
  if (CChildFrame* c = GetActiveChild(); c && c->GetPenwickView() && c->GetPenwickView()->OnCmdMsg(id)) return;
  if (CPenwickDoc* doc = GetActiveDoc()) doccmd::GetDocCommands().Execute(*doc, id);
}

void CMainFrame::OnFileOpen() {
  icu::UnicodeString filter = FormpenLoadString(33500);
  const icu::UnicodeString fpjx = FormpenLoadString(41510), fpj = FormpenLoadString(41524);
  for (int i = 0; i < 8; ++i) {
    const int32_t at = filter.indexOf(u"%s");
    if (at < 0) break;
    filter.replace(at, 2, i % 2 == 0 ? fpjx : fpj);
  }
  // PDF and pictures open as new documents too.
  filter += FormpenLoadString(33505) + FormpenLoadString(33510);
  QString qfilter = pwwindow::QtFileFilter(filter);
  // The dialog starts on every kind it opens at once: projects, PDF and pictures.
  QStringList every;
  for (const QString& f : qfilter.split(";;")) {
    const int open = f.lastIndexOf('('), close = f.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    for (const QString& pattern : f.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts))
      if (pattern != "*" && !every.contains(pattern)) every << pattern;
  }
  if (!every.isEmpty()) qfilter.prepend(QString::fromUtf8("開けるすべてのファイル (%1);;").arg(every.join(' ')));
  // It starts in the folder last opened from.
  QString start = QFileInfo(m_openFolder).isDir() ? m_openFolder : QString();
  if (start.isEmpty()) start = pwwindow::ToQString(PWLastDialogFolder());
  QFileDialog dialog(this, QString(), start, qfilter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  std::vector<icu::UnicodeString> paths;
  if (m_chooseFiles) {
    paths = m_chooseFiles(dialog);
  } else if (dialog.exec() == QDialog::Accepted) {
    for (const QString& p : dialog.selectedFiles()) paths.push_back(pwwindow::FromQString(p));
  }
  if (!paths.empty()) {
    m_openFolder = QFileInfo(pwwindow::ToQString(paths.back())).absolutePath();
    PWRememberDialogFolder(paths.back());
  }
  for (const icu::UnicodeString& p : paths) OpenDocumentFile(p);
}

void CMainFrame::OnOpenTempFile() {
  CPenwickApp* app = m_app ? m_app : CPenwickApp::Get();
  if (!app) return;
  const icu::UnicodeString path = app->GetProfileString(FormpenLoadString(39600), u"Temp");
  if (path.isEmpty()) return;
  CPenwickDoc* doc = GetActiveDoc();
  const icu::UnicodeString current = doc ? doc->GetPathName() : icu::UnicodeString();
  if (path != current) OpenDocumentFile(path);
}

void CMainFrame::UpdateStautsProgressBar(int value, int mode, const icu::UnicodeString& text) {
  if (!m_statusBar) return;
  int32_t lower = 0, upper = 0;
  m_statusBar->GetRange(lower, upper);
  if (mode != 0 && upper <= 0) return;
  if (!text.isEmpty()) m_strStatusText = text;
  switch (mode) {
    case 0:
      m_statusBar->SetRange32(1, value);
      m_statusBar->ShowProgressBar(1);
      break;
    case 1:
      if (upper >= value) m_statusBar->SetPos(value);
      break;
    case 2:
      for (int pos = value; pos <= upper; ++pos) {
        m_statusBar->SetPos(pos);
        if (m_pause)
          m_pause(50);
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      m_statusBar->ShowProgressBar(0);
      m_strStatusText.remove();
      break;
    default:
      break;
  }
  m_statusBar->SetPaneText(0, m_strStatusText);
}

bool CMainFrame::OnTabBarClick(Qt::MouseButton button, const QPoint& pos) {
  QTabBar* tabs = m_mdiArea->findChild<QTabBar*>();
  if (!tabs || (button != Qt::RightButton && button != Qt::MiddleButton)) return false;
  const int index = tabs->tabAt(pos);
  const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  if (index >= 0 && index < windows.size()) {
    QMdiSubWindow* child = windows[index];
    m_mdiArea->setActiveSubWindow(child);
    if (child->widget()) child->widget()->setFocus();
    tabs->update();
    if (button == Qt::MiddleButton) QMetaObject::invokeMethod(child, [child] { child->close(); }, Qt::QueuedConnection);
    return true;
  }
  if (button != Qt::RightButton) return false;
  delete m_lastTabPopup;
  m_lastTabPopup = m_commandBars->BuildPopup(pwwindow::TabPopupMenuTable(), this);
  m_lastTabPopup->popup(tabs->mapToGlobal(pos));
  tabs->update();
  return true;
}

void CMainFrame::PostRecalculate() {
  if (m_bRecalcQueued) return;
  m_bRecalcQueued = true;
  QMetaObject::invokeMethod(this, [this] { OnRecalculate(); }, Qt::QueuedConnection);
}

void CMainFrame::OnRecalculate() {
  m_bRecalcQueued = false;
  CPenwickDoc* doc = GetActiveDoc();
  const CPWSettings* settings = GetAppContext().settings;
  if (!doc || !doc->m_bRecalculate || !settings || !(settings->m_optionFlags & 0x4)) return;
  auto it = m_formulas.find(doc);
  if (it == m_formulas.end()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool worked = it->second->RecalculateAll();
  doc->m_bRecalculate = false;
  QApplication::restoreOverrideCursor();
  ++m_nRecalculations;
  // Without formulas nothing changed: the views and thumbnails stay as they are.
  if (worked) doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
}

void CMainFrame::ShowWaitDlg(int steps, const icu::UnicodeString& text, bool cancellable) {
  HideWaitDlg();
  m_waitEvent = std::make_shared<CWaitEvent>();
  auto* dlg = new CWaitDlg(m_waitEvent, this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->m_bCancellable = cancellable;
  dlg->m_strMessage = text;
  dlg->m_nRangeStart = 1;
  dlg->m_nRangeEnd = steps;
  dlg->m_nPeriod = 500;
  dlg->Start();
  dlg->open();
  m_waitDlg = dlg;
}

void CMainFrame::HideWaitDlg() {
  // The window sees the event at its next tick, whether it ticked yet or not.
  if (m_waitEvent) m_waitEvent->Set();
  m_waitEvent.reset();
}

CWaitDlg* CMainFrame::GetWaitDlg() const { return static_cast<CWaitDlg*>(m_waitDlg.data()); }

bool CMainFrame::ListenForInstances(const std::string& socketPath) {
  if (socketPath.empty()) return false;
  m_listener = std::make_unique<fpwin32::InstanceListener>();
  if (!m_listener->Listen(socketPath)) {
    m_listener.reset();
    return false;
  }
  m_notifier = new QSocketNotifier(m_listener->Descriptor(), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    uint32_t got = 0;
    bool heard = false;
    m_listener->Serve(0, [&](uint32_t message) {
      got = message;
      heard = true;
    });
    if (!heard) return;
    // Handled after the sender has its answer, so that it never waits for
    // a dialog of this instance.
    QMetaObject::invokeMethod(this, [this, got] {
      if (isMinimized()) showNormal();
      show();
      raise();
      activateWindow();
      if (got == fpwin32::kInstanceOpenTempFile) {
        // The file opens in a tab of its own, not below the preview.
        EndPrintPreview();
        OnOpenTempFile();
      }
    }, Qt::QueuedConnection);
  });
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // While a project is read, closing stops the reading; the frame closes
  // when it has.
  if (m_openProgress) {
    m_openProgress->Cancel();
    m_closeAfterOpen = true;
    event->ignore();
    return;
  }
  // While the print preview is shown, closing ends the preview only.
  if (EndPrintPreview()) {
    event->ignore();
    return;
  }
  if (!SaveAllModified()) {
    event->ignore();
    return;
  }
  CloseAllDocuments();
  SaveFrameState();
  event->accept();
}

void CMainFrame::OnOptions() {
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) box->SaveEditBoxWnd(true);
  CPWSettings* settings = GetAppContext().settings;
  if (!settings) return;
  // The list is built once; an empty setting takes the default's name either way.
  if (CTextFormatter::GetLocaleTable().empty() || settings->m_locale.isEmpty()) {
    const icu::UnicodeString name = CTextFormatter::InitLocaleInfo();
    if (settings->m_locale.isEmpty()) settings->m_locale = name;
  }
  std::vector<icu::UnicodeString> locales;
  for (const LocaleInfo* l : CTextFormatter::GetLocaleTable()) locales.push_back(l->Name());
  pwshell::OptionPages pages = pwshell::LoadOptionPages(*settings);
  COptionSheet sheet(pages, locales, pwshell::ListProfileEntries(settings->m_profileFolder), this);
  sheet.m_showMessage = [this](const QString& text) {
    if (m_messageBox)
      m_messageBox(text, false);
    else
      pwwindow::ShowMessageBox(this, "Formpen", text);
  };
  const bool ok = m_runOptionSheet ? m_runOptionSheet(sheet) : sheet.exec() == QDialog::Accepted;
  if (!ok) return;
  const pwshell::OptionChanges changes = pwshell::StoreOptionPages(*settings, pages);
  if (changes.movablePanesChanged && m_panes) m_panes->SetPanesMovable(pages.movablePanes);
  for (auto& d : m_documents) {
    pwshell::ApplyOptionChanges(*d, *settings, changes);
    if (changes.unitChanged && d.get() == GetActiveDoc()) {
      if (d->m_pPdfDocument && d->HasCurrentPage()) {
        const SIZE size = d->m_pPdfDocument->getPageSize(d->m_currentPage);
        d->SetStatusBarPageSize(size.cx, size.cy);
      }
      if (m_proplist) m_proplist->View().UpdateProperties(d.get(), 2);
    }
  }
}
