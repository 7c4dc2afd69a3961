/*
 * Sends a window's help button and its help key to one help topic. An event filter catches the
 * button and a shortcut catches the key; both ask the id callback at that moment and pass the
 * number to the replaceable handler, or to the application while no handler is set.
 */
#include "window/context_help.h"

#include <QEvent>
#include <QShortcut>
#include <QWhatsThis>
#include <QWidget>

#include "shell/penwick_app.h"

namespace pwwindow {

namespace {

void OpenHelpTopic(int dialogId) {
  if (auto& handler = ContextHelpHandler()) {
    handler(dialogId);
  } else if (CPenwickApp* app = CPenwickApp::Get()) {
    app->ShowHelp(dialogId);
  }
}

// The caption's help button puts the window into "what's this" mode; the
// topic opens at once instead.
class ContextHelpFilter : public QObject {
public:
  ContextHelpFilter(QWidget* window, std::function<int()> id) : QObject(window), m_id(std::move(id)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnterWhatsThisMode) {
      // The mode is left first, otherwise the next click would be taken as a help query.
      if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
      OpenHelpTopic(m_id());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
  std::function<int()> m_id;
};

}  // namespace

// Returns a reference, so assigning to the result installs a handler for the whole process.
std::function<void(int)>& ContextHelpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

void InstallContextHelp(QWidget* window, std::function<int()> dialogId) {
  if (!window || !dialogId) return;
  window->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* filter = new ContextHelpFilter(window, dialogId);
  window->installEventFilter(filter);
  auto* key = new QShortcut(QKeySequence::WhatsThis, window);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, window, [dialogId] { OpenHelpTopic(dialogId()); });
}

}  // namespace pwwindow
