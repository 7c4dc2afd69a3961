#include "xtp/command_bars.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>

#include <cstring>
#include <string>

#include "xtp/command_states.h"

namespace xtp {
namespace {

const char* const kIdProperty = "formpenCommandId";

// What an update handler is given for one action: its answer goes straight
// into the action; an item that is checked once becomes checkable.
class ActionCmdUI : public CCmdUI {
public:
  explicit ActionCmdUI(uint32_t id) : CCmdUI(id) {}
  bool checkTouched = false;
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    checkTouched = true;
  }
};

}  // namespace

// Sees every key of the frame before Qt matches it against the shortcuts:
// the items whose shortcut it is ask their update handler first, so that a
// shortcut never goes by a state its menu left behind when it last showed.
class CommandBars::ShortcutWatch : public QObject {
public:
  explicit ShortcutWatch(CommandBars& bars) : m_bars(bars) { qApp->installEventFilter(this); }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !receiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    // The key goes to the focus widget, then up its parents: look once, at
    // the first of them (the window itself when nothing has the focus).
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus ? focus : widget->window())) return false;
    if (!BelongsToFrame(widget)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case 0:
      case Qt::Key_unknown:
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Alt:
      case Qt::Key_Meta:
      case Qt::Key_AltGr:
        return false;
      default:
        break;
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    m_bars.UpdateShortcut(QKeySequence(QKeyCombination(mods, Qt::Key(key->key()))));
    return false;
  }

private:
  // The frame or anything it holds, floating panes included.
  bool BelongsToFrame(QWidget* widget) const {
    for (QWidget* w = widget; w; w = w->parentWidget())
      if (w == m_bars.m_frame) return true;
    return false;
  }

  CommandBars& m_bars;
};

CommandBars::CommandBars(QMainWindow* frame) : m_frame(frame), m_shortcutWatch(std::make_unique<ShortcutWatch>(*this)) {}

CommandBars::~CommandBars() = default;

QString CommandBars::Caption(const char* caption) {
  if (!caption) return {};
  std::string text(caption);
  const size_t tab = text.find('\t');
  if (tab != std::string::npos) text.resize(tab);
  return QString::fromUtf8(text.c_str());
}

uint32_t CommandBars::ActionId(const QAction* action) {
  if (!action) return 0;
  const QVariant v = action->property(kIdProperty);
  return v.isValid() ? v.toUInt() : 0;
}

QAction* CommandBars::MakeAction(uint32_t id, const char* caption, QObject* parent) {
  auto* action = new QAction(Caption(caption), parent);
  action->setProperty(kIdProperty, id);
  const char* tab = caption ? std::strchr(caption, '\t') : nullptr;
  if (tab) action->setShortcut(QKeySequence::fromString(QString::fromUtf8(tab + 1)));
  QObject::connect(action, &QAction::triggered, &m_guard, [this, id] {
    if (m_onCommand) m_onCommand(id);
  });
  m_actions.emplace(id, action);
  QObject::connect(action, &QObject::destroyed, &m_guard, [this, id, action] {
    for (auto [it, end] = m_actions.equal_range(id); it != end; ++it)
      if (it->second == action) {
        m_actions.erase(it);
        break;
      }
  });
  return action;
}

void CommandBars::SetMenu(std::span<const MenuEntry> entries, const PopupHook& hook) {
  for (QMenu* m : m_menus) delete m;
  m_menus.clear();
  m_menuBar = m_frame->menuBar();
  m_menuBar->clear();
  // The open popups, one per level.
  std::vector<QMenu*> stack;
  std::vector<QMenu*> built;
  for (const MenuEntry& e : entries) {
    if (e.level < 0 || static_cast<size_t>(e.level) > stack.size()) continue;
    stack.resize(e.level);
    QWidget* owner = stack.empty() ? static_cast<QWidget*>(m_menuBar) : stack.back();
    if (e.id == 0 && e.caption) {
      auto* menu = new QMenu(QString::fromUtf8(e.caption), owner);
      if (stack.empty()) {
        built.push_back(menu);
      } else {
        stack.back()->addMenu(menu);
      }
      QObject::connect(menu, &QMenu::aboutToShow, &m_guard, [this, menu] { UpdateMenu(menu); });
      stack.push_back(menu);
    } else if (!stack.empty()) {
      if (e.id == 0) {
        stack.back()->addSeparator();
      } else {
        stack.back()->addAction(MakeAction(e.id, e.caption, stack.back()));
        // A menu item is a control of the bars as a button is: a toggle
        // chosen from the menu reads its old state from it.
        GetCommandStates().SetHasButton(e.id, true);
      }
    }
  }
  for (QMenu* menu : built) {
    if (hook && !hook(menu, menu->title())) {
      delete menu;
      continue;
    }
    m_menuBar->addMenu(menu);
    m_menus.push_back(menu);
  }
}

QMenu* CommandBars::BuildPopup(std::span<const MenuEntry> entries, QWidget* parent) {
  auto* popup = new QMenu(parent);
  QObject::connect(popup, &QMenu::aboutToShow, &m_guard, [this, popup] { UpdateMenu(popup); });
  std::vector<QMenu*> stack{popup};
  bool inFirst = false;
  for (const MenuEntry& e : entries) {
    if (e.level == 0) {
      // Only the first menu of the table.
      if (inFirst) break;
      inFirst = true;
      continue;
    }
    if (!inFirst || static_cast<size_t>(e.level) > stack.size()) continue;
    stack.resize(e.level);
    QMenu* owner = stack.back();
    if (e.id == 0 && e.caption) {
      QMenu* sub = owner->addMenu(QString::fromUtf8(e.caption));
      QObject::connect(sub, &QMenu::aboutToShow, &m_guard, [this, sub] { UpdateMenu(sub); });
      stack.push_back(sub);
    } else if (e.id == 0) {
      owner->addSeparator();
    } else {
      owner->addAction(MakeAction(e.id, e.caption, owner));
    }
  }
  return popup;
}

void CommandBars::FilterMenus(const std::function<bool(QMenu*)>& keep) {
  // A hidden menu leaves the bar: the bar takes the key letter of every
  // menu it holds, and two menus of one letter (the file menus with and
  // without a document) would take turns at Alt and the letter.
  if (m_menuBar)
    for (QMenu* m : m_menus) m_menuBar->removeAction(m->menuAction());
  for (QMenu* m : m_menus) {
    const bool shown = keep(m);
    m->menuAction()->setVisible(shown);
    if (shown && m_menuBar) m_menuBar->addAction(m->menuAction());
  }
}

std::vector<QMenu*> CommandBars::GetVisibleMenus() const {
  std::vector<QMenu*> shown;
  for (QMenu* m : m_menus)
    if (m->menuAction()->isVisible()) shown.push_back(m);
  return shown;
}

QToolBar* CommandBars::AddToolBar(uint32_t id, const QString& title, std::span<const ToolbarEntry> entries) {
  auto* bar = new QToolBar(title, m_frame);
  bar->setObjectName(QString::number(id));
  for (const ToolbarEntry& e : entries) {
    if (e.id == 0) {
      bar->addSeparator();
      continue;
    }
    QWidget* control = m_onControl ? m_onControl(e.id, bar) : nullptr;
    if (control) {
      QAction* holder = bar->addWidget(control);
      holder->setProperty(kIdProperty, e.id);
      holder->setText(Caption(e.caption));
      m_actions.emplace(e.id, holder);
      QObject::connect(holder, &QObject::destroyed, &m_guard, [this, id = e.id, holder] {
        for (auto [it, end] = m_actions.equal_range(id); it != end; ++it)
          if (it->second == holder) {
            m_actions.erase(it);
            break;
          }
      });
    } else {
      QAction* action = MakeAction(e.id, e.caption, bar);
      // A button shows its caption without the menu's key letter and dots.
      QString text = Caption(e.caption);
      text.remove(QRegularExpression("\\(&.\\)")).remove("...");
      action->setIconText(text);
      action->setToolTip(text);
      bar->addAction(action);
    }
    GetCommandStates().SetHasButton(e.id, true);
  }
  m_frame->addToolBar(bar);
  m_toolBars[id] = bar;
  m_toolBarOrder.push_back(bar);
  return bar;
}

QAction* CommandBars::FindControl(QToolBar* bar, uint32_t id) {
  if (!bar) return nullptr;
  for (QAction* a : bar->actions())
    if (ActionId(a) == id) return a;
  return nullptr;
}

QToolBar* CommandBars::GetToolBar(uint32_t id) const {
  auto it = m_toolBars.find(id);
  return it == m_toolBars.end() ? nullptr : it->second;
}

QAction* CommandBars::FindAction(uint32_t id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void CommandBars::UpdateAction(QAction* action) {
  const uint32_t id = ActionId(action);
  if (id == 0) return;
  ActionCmdUI ui(id);
  if (m_onUpdate) m_onUpdate(ui);
  action->setEnabled(ui.m_bEnabled);
  if (ui.checkTouched) action->setCheckable(true);
  if (action->isCheckable()) action->setChecked(ui.m_nCheck == 1);
  CommandState state = GetCommandStates().Get(id);
  state.enabled = ui.m_bEnabled;
  state.checked = ui.m_nCheck == 1;
  GetCommandStates().Set(id, state);
}

void CommandBars::UpdateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) UpdateAction(a);
}

void CommandBars::UpdateCommand(uint32_t id) {
  for (auto [it, end] = m_actions.equal_range(id); it != end; ++it) UpdateAction(it->second);
}

void CommandBars::UpdateShortcut(const QKeySequence& key) {
  if (key.isEmpty()) return;
  std::vector<QAction*> matching;
  for (auto& [id, action] : m_actions)
    if (action->shortcut() == key) matching.push_back(action);
  for (QAction* action : matching) UpdateAction(action);
}

void CommandBars::UpdateToolBars() {
  for (QToolBar* bar : m_toolBarOrder)
    for (QAction* a : bar->actions()) UpdateAction(a);
}

void CommandBars::UpdateAll() {
  for (auto& [id, action] : m_actions) UpdateAction(action);
}

}  // namespace xtp
