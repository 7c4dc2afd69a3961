#include "mfc/win_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QLibraryInfo>
#include <QLocale>
#include <QSignalBlocker>
#include <QTranslator>
#include <QTreeView>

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

// Qt's Japanese catalogue: it holds the file dialogs' type names ("Folder",
// "Drive", "Shortcut") under the file dialog, where Qt 5 asked for them; Qt 6
// asks under its icon provider, so that is answered from the file dialog's.
class QtCatalogue : public QTranslator {
public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    QString text = QTranslator::translate(context, source, disambiguation, n);
    if (text.isEmpty() && context && std::strcmp(context, "QAbstractFileIconProvider") == 0)
      text = QTranslator::translate("QFileDialog", source, disambiguation, n);
    return text;
  }
};

// Watches for Qt's file dialogs being shown: fits their detail columns, and
// keeps the name typed in their name box what Return or the button takes.
class FileDialogWatch : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
        Fit(*dialog);
        KeepTypedName(*dialog);
      }
    return false;
  }

private:
  static void Fit(QFileDialog& dialog) {
    static const char kFitted[] = "formpenColumnsFitted";
    if (dialog.property(kFitted).toBool()) return;
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!tree || !model) return;  // a native dialog has no columns of ours
    dialog.setProperty(kFitted, true);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The sizes, types and dates come in after the names: fitted again once
    // each folder is read. They stay draggable.
    auto fit = [tree] {
      for (int column = 1; column < tree->header()->count(); ++column) tree->resizeColumnToContents(column);
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, fit);
    fit();
  }

  // The dialog selects, as a name is typed, the entry each part of it names
  // ("/home/me/p" on the way to "/home/me/pic_a.png"), and a selection wins
  // over the name box: one left behind (while the completion list shows, the
  // box counts as unfocused and keeps it) made Return open the folder "p",
  // and the selected file's bare name could take the place of the typed
  // path. The typed name stays in the box, and a selection that is not just
  // the typed file goes, when the name changes and when Return is pressed;
  // names the selection wrote ("a" "b") stay its own.
  static void KeepTypedName(QFileDialog& dialog) {
    static const char kKept[] = "formpenTypedNameKept";
    if (dialog.property(kKept).toBool()) return;
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* list = dialog.findChild<QListView*>("listView");
    if (!edit || !list) return;
    dialog.setProperty(kKept, true);
    QFileDialog* d = &dialog;
    auto keep = [d, edit, list](const QString& text) {
      if (edit->text() != text) {
        // The dialog's own handling of this change wrote over it.
        const QSignalBlocker quiet(edit);
        edit->setText(text);
      }
      QItemSelectionModel* selection = list->selectionModel();
      if (!selection || text.isEmpty() || text.contains(u'"')) return;
      const QString typed = QDir::cleanPath(d->directory().absoluteFilePath(text));
      for (const QModelIndex& row : selection->selectedRows())
        if (QDir::cleanPath(row.data(QFileSystemModel::FilePathRole).toString()) != typed) {
          selection->clearSelection();
          return;
        }
    };
    // Connected after the dialog's own, so they run after its selecting.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, keep);
    QObject::connect(edit, &QLineEdit::returnPressed, &dialog, [edit, keep] { keep(edit->text()); });
  }
};

}  // namespace

void UseJapaneseFormatsInQt() {
  // Qt reads the session's locale once, at its first use, for what it
  // formats itself (the file dialogs' dates from LC_TIME, their sizes from
  // the language). It is shown the Japanese one for that read only: the C
  // library and the programs started later keep the session's locale.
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
  set("LC_MESSAGES", "ja_JP.UTF-8");
  set("LANGUAGE", nullptr);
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
  UseJapaneseFormatsInQt();
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(state.previous);
  g_start = nullptr;
  for (const StartState::Said& s : state.said) {
    QMessageLogContext context(nullptr, 0, nullptr, s.category.c_str());
    qt_message_output(s.type, context, s.text);
  }
  InstallQtTranslations(*app);
  WatchFileDialogs(*app);
  return app;
}

bool InstallQtTranslations(QCoreApplication& app) {
  // Qt's own texts and its sizes, dates and file types speak Japanese, as the
  // window does, whatever the session's locale.
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(japanese);
  auto* translator = new QtCatalogue(&app);
  if (!translator->load(japanese, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void WatchFileDialogs(QCoreApplication& app) {
  static const QString kName = QStringLiteral("formpenFileDialogWatch");
  if (app.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
  auto* watch = new FileDialogWatch(&app);
  watch->setObjectName(kName);
  app.installEventFilter(watch);
}

bool PumpWaitingMessages() {
  if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !QCoreApplication::closingDown();
}

}  // namespace mfcwin
