#include "mfc/win_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mfcwin {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// While the application is being made: what to tell and how to end when
// Qt finds no platform it can open.
struct StartState {
  std::function<void(const std::string&)> noDisplay;
  std::string display;
  int exitStatus = 1;
  QtMessageHandler previous = nullptr;
  // What Qt said while starting, passed on only when the start succeeds
  // (a failed start has its own message).
  struct Said {
    QtMsgType type;
    std::string category;
    QString text;
  };
  std::vector<Said> said;
};
StartState* g_start = nullptr;

void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && g_start) {
    if (g_start->noDisplay) g_start->noDisplay(g_start->display);
    std::fflush(stderr);
    std::_Exit(g_start->exitStatus);
  }
  if (g_start) g_start->said.push_back({type, context.category ? context.category : "", message});
}

}  // namespace

void UseJapaneseDatesInQt() {
  // Qt reads the session's locale once, at its first use, for what it
  // formats itself (the file dialogs' dates). It is shown the Japanese one
  // for that read only: the C library and the programs started later keep
  // the session's locale.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  auto set = [&saved](const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  if (const char* all = std::getenv("LC_ALL"); all && *all) {
    // The other categories keep what LC_ALL gave them.
    const std::string kept = all;
    for (const char* name : {"LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT", "LC_COLLATE"})
      if (!std::getenv(name)) set(name, kept.c_str());
    set("LC_ALL", nullptr);
  }
  set("LC_TIME", "ja_JP.UTF-8");
  (void)QLocale::system().name();
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
}

std::string DisplayName() {
  if (std::string p = env("QT_QPA_PLATFORM"); !p.empty()) return p;
  if (std::string w = env("WAYLAND_DISPLAY"); !w.empty()) return w;
  return env("DISPLAY");
}

std::unique_ptr<QApplication> CreateApplication(const std::string& programName, int exitStatus,
                                                const std::function<void(const std::string&)>& noDisplay) {
  StartState state;
  state.display = DisplayName();
  state.noDisplay = noDisplay;
  state.exitStatus = exitStatus;
  if (state.display.empty()) {
    if (noDisplay) noDisplay(state.display);
    return nullptr;
  }
  // QApplication keeps argc and argv for its life.
  static std::string name;
  static char* argv[2];
  static int argc = 1;
  name = programName.empty() ? std::string("formpen") : programName;
  argv[0] = name.data();
  argv[1] = nullptr;
  argc = 1;
  g_start = &state;
  state.previous = qInstallMessageHandler(startMessages);
  UseJapaneseDatesInQt();
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(state.previous);
  g_start = nullptr;
  for (const StartState::Said& s : state.said) {
    QMessageLogContext context(nullptr, 0, nullptr, s.category.c_str());
    qt_message_output(s.type, context, s.text);
  }
  InstallQtTranslations(*app);
  return app;
}

bool InstallQtTranslations(QCoreApplication& app) {
  // Qt's own texts and its sizes, dates and file types speak Japanese, as the
  // window does, whatever the session's locale.
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(japanese);
  auto* translator = new QTranslator(&app);
  if (!translator->load(japanese, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

bool PumpWaitingMessages() {
  if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !QCoreApplication::closingDown();
}

}  // namespace mfcwin
