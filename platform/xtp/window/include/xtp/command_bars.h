// The main window's command bars over Qt: the menu bar and tool bars built
// from tables of ids and captions, one QAction per command id. Commands go
// to one handler; before a menu shows, every item asks the update handler,
// whose answer lands in the action and in the state registry. A key that is
// an item's shortcut asks it too, before the key is matched, so a shortcut
// runs exactly when its item would be enabled in the menu.
#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "mfc/cmd_ui.h"

class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

namespace xtp {

// One row of a menu table. level 0 rows are the bar's menus, deeper rows
// belong to the last row one level up. A row with a caption and id 0 is a
// popup; a row without caption a separator. A "\t" in a caption starts the
// item's shortcut ("Ctrl+S", "F5").
struct MenuEntry {
  int level;
  uint32_t id;
  const char* caption;
};

// One button of a tool bar table; id 0 is a separator.
struct ToolbarEntry {
  uint32_t id;
  const char* caption;
};

class CommandBars {
public:
  using CommandHandler = std::function<void(uint32_t id)>;
  using UpdateHandler = std::function<void(CCmdUI& ui)>;
  // A bar menu has been built (its caption as in the table): the owner trims
  // it and answers false to leave it out.
  using PopupHook = std::function<bool(QMenu* menu, const QString& caption)>;

  // A tool bar control is being made: the owner answers its own widget for
  // the id (an edit, a list), or null for a plain button.
  using ControlHook = std::function<QWidget*(uint32_t id, QToolBar* bar)>;

  explicit CommandBars(QMainWindow* frame);
  ~CommandBars();
  CommandBars(const CommandBars&) = delete;
  CommandBars& operator=(const CommandBars&) = delete;

  void SetCommandHandler(CommandHandler handler) { m_onCommand = std::move(handler); }
  void SetUpdateHandler(UpdateHandler handler) { m_onUpdate = std::move(handler); }

  // Builds the frame's menu bar from the table, replacing what was there.
  void SetMenu(std::span<const MenuEntry> entries, const PopupHook& hook);
  QMenuBar* GetMenuBar() const { return m_menuBar; }
  // The bar's menus, in order.
  const std::vector<QMenu*>& GetMenus() const { return m_menus; }
  // A popup menu from a table's first menu (its items and submenus), for a
  // context menu; its actions run and update like the bar's.
  QMenu* BuildPopup(std::span<const MenuEntry> entries, QWidget* parent);
  // Shows exactly the bar menus for which keep answers true.
  void FilterMenus(const std::function<bool(QMenu* menu)>& keep);
  std::vector<QMenu*> GetVisibleMenus() const;

  void SetControlHook(ControlHook hook) { m_onControl = std::move(hook); }
  // A tool bar of the frame (its object name is the id, its title the text).
  QToolBar* AddToolBar(uint32_t id, const QString& title, std::span<const ToolbarEntry> entries);
  QToolBar* GetToolBar(uint32_t id) const;
  // The tool bars in the order they were added.
  const std::vector<QToolBar*>& GetToolBars() const { return m_toolBarOrder; }
  // The bar's control (button or widget action) of the id; null when none.
  static QAction* FindControl(QToolBar* bar, uint32_t id);

  // The first action built for a command id (menus and tool bars each have
  // their own); null when no bar has the id.
  QAction* FindAction(uint32_t id) const;
  // Runs the update handler of every action (menus before they show do it
  // on their own); the registry follows.
  void UpdateAll();
  void UpdateMenu(QMenu* menu);
  // Runs the update handler of every action of one command id.
  void UpdateCommand(uint32_t id);
  // Runs the update handler of every action whose shortcut is the key.
  void UpdateShortcut(const QKeySequence& key);
  // Runs the update handler of every tool bar control (buttons and widget
  // controls); tool bars have no moment of their own to ask, so the owner
  // calls this when the program is idle or the active document changes.
  void UpdateToolBars();

  // The id of an action made here; 0 for others.
  static uint32_t ActionId(const QAction* action);
  // A table caption as Qt shows it: "&&" kept, "\t" part dropped.
  static QString Caption(const char* caption);
  // An action of the command, routed to the command handler and updated as
  // the others are (popups add items of their own through it).
  QAction* MakeAction(uint32_t id, const char* caption, QObject* parent);

private:
  class ShortcutWatch;
  void UpdateAction(QAction* action);

  QMainWindow* m_frame;
  // The context of the connections to the actions: they end with the bars.
  QObject m_guard;
  QMenuBar* m_menuBar = nullptr;
  std::vector<QMenu*> m_menus;
  std::multimap<uint32_t, QAction*> m_actions;
  std::map<uint32_t, QToolBar*> m_toolBars;
  std::vector<QToolBar*> m_toolBarOrder;
  ControlHook m_onControl;
  CommandHandler m_onCommand;
  UpdateHandler m_onUpdate;
  std::unique_ptr<ShortcutWatch> m_shortcutWatch;
};

}  // namespace xtp
