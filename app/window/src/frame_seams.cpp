// The main frame's side of the program's seams: what saving asks of the
// window, the clipboard, the desktop's handler for files and addresses, the
// commands' own dialogs; and the recent-file list, dropped files and the
// suite tool link check on activation.
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QDragEnterEvent>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QToolBar>

#include "document/doc_window.h"
#include <QUrl>

#include "commands/command_dialogs.h"
#include "document/penwick_doc.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "mfc/drop_files.h"
#include "mfc/recent_file_list.h"
#include "shell/penwick_app.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/data_source_dlg.h"
#include "window/formula_dlg.h"
#include "window/frame_dialogs.h"
#include "window/header_footer_dlg.h"
#include "window/main_frame.h"
#include "window/menu_tables.h"
#include "window/message_box.h"
#include "window/password_dlg.h"
#include "window/pdf_settings_sheet.h"
#include "view/qt_text.h"
#include "xtp/command_bars.h"
#include "xtp/docking_panes.h"

namespace {

const char* const kRecentEntryProperty = "formpenRecentEntry";

// The first word of a desktop entry's Exec line, without its quotes.
QString ExecProgram(const QString& desktopFile) {
  QFile file(desktopFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || !line.startsWith("Exec")) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed() != "Exec") continue;
    QString exec = line.mid(eq + 1).trimmed();
    if (exec.startsWith('"')) {
      const qsizetype end = exec.indexOf('"', 1);
      return end > 0 ? exec.mid(1, end - 1) : QString();
    }
    return exec.section(' ', 0, 0, QString::SectionSkipEmpty);
  }
  return {};
}

// Whether the desktop entry `id` is installed where the opener looks for it
// (the applications folders of the data folders, or below them) and names a
// program that is there.
bool DesktopEntryRuns(const QString& id) {
  QStringList found;
  if (QDir::isAbsolutePath(id)) {
    found << id;
  } else {
    QStringList roots;
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    roots << (home.isEmpty() ? QDir::homePath() + "/.local/share" : QString::fromLocal8Bit(home));
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    roots << (dirs.isEmpty() ? QString("/usr/local/share:/usr/share") : QString::fromLocal8Bit(dirs))
                 .split(':', Qt::SkipEmptyParts);
    for (const QString& root : roots) {
      const QString folder = root + "/applications";
      if (QFileInfo::exists(folder + "/" + id)) found << folder + "/" + id;
      QDirIterator it(folder, {id}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) found << it.next();
    }
  }
  for (const QString& file : found) {
    const QString program = ExecProgram(file);
    if (!program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty()) return true;
  }
  return false;
}

// Asks the desktop's MIME database for the program of `type`. False only
// when the database answers and names no program that can run; when it
// cannot be asked the opener is left to tell.
bool DesktopHasHandler(const QString& type) {
  QProcess query;
  query.setProgram("xdg-mime");
  query.setArguments({"query", "default", type});
  query.setStandardInputFile(QProcess::nullDevice());
  query.setStandardErrorFile(QProcess::nullDevice());
  query.start();
  if (!query.waitForStarted(3000)) return true;
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  if (query.exitStatus() != QProcess::NormalExit) return true;
  const QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).section('\n', 0, 0).trimmed();
  return !id.isEmpty() && DesktopEntryRuns(id);
}

// The desktop's opener, xdg-open, with the target as its one argument, never
// through a shell. A local file of a type the desktop has no program for is
// not handed to it (it would fall back to a web browser, perhaps one that
// needs a terminal): that, its exit status or a failed start is told
// through `tell`.
void OpenWithDesktop(const icu::UnicodeString& target, std::function<void(const QString&)> tell) {
  const QString t = pwwindow::ToQString(target);
  if (t.isEmpty()) return;
  const QUrl url = pwwindow::DesktopUrl(t);
  if (!url.isValid()) return;
  QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString();
  auto failed = [tell, t](const QString& why) {
    if (!tell) return;
    QString text = QString::fromUtf8("このファイルを開くアプリケーションが見つかりません。\n%1").arg(t);
    if (!why.isEmpty()) text += "\n\n" + why;
    tell(text);
  };
  if (url.isLocalFile()) {
    // Pages a web browser shows are its own to open.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(argument);
    if (!type.inherits("text/html") && !type.inherits("application/xhtml+xml") && !DesktopHasHandler(type.name())) {
      failed(QString::fromUtf8("%1 を開くアプリケーションがデスクトップに登録されていません。").arg(type.name()));
      return;
    }
  }
  // A name that looks like an option stays a name.
  if (argument.startsWith('-')) argument.prepend("./");
  auto* opener = new QProcess;
  opener->setProgram("xdg-open");
  opener->setArguments({argument});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setProcessChannelMode(QProcess::SeparateChannels);
  QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0)
      failed(QString::fromLocal8Bit(opener->readAllStandardError()).trimmed());
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    failed(QString::fromUtf8("xdg-open を起動できません。"));
    opener->deleteLater();
  });
  opener->start();
}

void PutTextOnClipboard(const icu::UnicodeString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(pwwindow::ToQString(text));
}

// A menu text shows "&" as itself.
QString MenuText(const icu::UnicodeString& text) { return pwwindow::ToQString(text).replace('&', "&&"); }

}  // namespace

void CMainFrame::InstallSeams() {
  if (m_seamsInstalled) return;
  m_seamsInstalled = true;
  CPWSaveHooks& save = GetSaveHooks();
  m_previousSaveHooks = save;
  save.appendLog = [this](const icu::UnicodeString& path) {
    if (CPenwickApp* app = App()) app->AppendLineToLogFile(path);
  };
  save.addRecentFile = [this](const icu::UnicodeString& path) { AddToRecentFileList(path); };
  save.shellOpen = [](const icu::UnicodeString& path) { QXMFCCommon::qxm_FindAndShellExecute(path); };
  save.setFrameIcon = [this](CPenwickDoc& doc, int32_t iconId) {
    for (CChildFrame* f : GetFramesOf(&doc)) f->SetFrameIcon(iconId);
  };
  save.showPdfSettings = [this](CPenwickDoc& doc, const icu::UnicodeString& title) {
    ShowPdfSettings(doc, title, false);
  };
  QXMFCCommon::qxm_SetClipboardHandler(PutTextOnClipboard);
  QXMFCCommon::qxm_SetShellOpenHandler([frame = QPointer<CMainFrame>(this)](const icu::UnicodeString& target) {
    OpenWithDesktop(target, [frame](const QString& text) {
      if (!frame) return;
      if (frame->m_messageBox)
        frame->m_messageBox(text, false);
      else
        QMessageBox::warning(frame, "Formpen", text);
    });
  });
  m_previousDialogs = &GetCommandDialogs();
  m_dialogs = std::make_unique<CPWFrameDialogs>(this, *m_previousDialogs);
  m_dialogs->m_showMessage = [this](const QString& text) {
    if (m_messageBox)
      m_messageBox(text, false);
    else
      QMessageBox::warning(this, "Formpen", text);
  };
  m_dialogs->m_command = [this](uint32_t id) { OnCommand(id); };
  m_dialogs->m_showPdfSettings = [this](bool noLinearize) {
    if (CPenwickDoc* doc = GetAppContext().activeDoc) ShowPdfSettings(*doc, FormpenLoadString(23103), noLinearize);
  };
  m_dialogs->m_suiteLinkActive = [this] {
    CPenwickApp* app = App();
    return app && !app->m_strSuiteLinkFile.isEmpty();
  };
  SetCommandDialogs(m_dialogs.get());
  // The program's errors (a paper that fails to open, say) show in the
  // window's message box, not on the error stream.
  CUXError::SetMessageBoxPresenter([](const icu::UnicodeString& text) { GetCommandDialogs().Message(0, text); });
  m_headerFooterDialog = std::make_unique<CPWFrameHeaderFooterDialog>(this);
  SetHeaderFooterDialog(m_headerFooterDialog.get());
  // Passwords are asked in the password dialog.
  m_previousAskPassword = GetAppContext().askPassword;
  GetAppContext().askPassword = [this](const icu::UnicodeString& prompt, icu::UnicodeString& password) {
    if (m_passwordBox) return m_passwordBox(prompt, password);
    return AskPasswordWithDialog(this, prompt, password);
  };
  m_previousShowMessageLater = GetAppContext().showMessageLater;
  GetAppContext().showMessageLater = [frame = QPointer<CMainFrame>(this)](const icu::UnicodeString& text) {
    if (!frame) return;
    QMetaObject::invokeMethod(
        frame.data(),
        [frame, message = pwwindow::ToQString(text)] {
          if (frame && frame->m_dialogs) frame->m_dialogs->m_showMessage(message);
        },
        Qt::QueuedConnection);
  };
}

void CMainFrame::RemoveSeams() {
  if (!m_seamsInstalled) return;
  m_seamsInstalled = false;
  GetAppContext().askPassword = m_previousAskPassword;
  GetAppContext().showMessageLater = m_previousShowMessageLater;
  if (GetHeaderFooterDialog() == m_headerFooterDialog.get()) SetHeaderFooterDialog(nullptr);
  m_headerFooterDialog.reset();
  m_previousAskPassword = nullptr;
  SetCommandDialogs(m_previousDialogs);
  CUXError::SetMessageBoxPresenter(nullptr);
  QXMFCCommon::qxm_SetShellOpenHandler(nullptr);
  QXMFCCommon::qxm_SetClipboardHandler(nullptr);
  // Only the members set here: others may have been installed since.
  CPWSaveHooks& save = GetSaveHooks();
  save.appendLog = m_previousSaveHooks.appendLog;
  save.addRecentFile = m_previousSaveHooks.addRecentFile;
  save.shellOpen = m_previousSaveHooks.shellOpen;
  save.setFrameIcon = m_previousSaveHooks.setFrameIcon;
  save.showPdfSettings = m_previousSaveHooks.showPdfSettings;
}

void CMainFrame::ShowPdfSettings(CPenwickDoc& doc, const icu::UnicodeString& title, bool noLinearize) {
  CPDFSetSheet sheet(pwwindow::ToQString(title), this);
  sheet.SetNoLinearize(noLinearize);
  sheet.SetPdfSettings(&doc);
  if (m_runPdfSettings)
    m_runPdfSettings(sheet);
  else
    sheet.exec();
}

void CMainFrame::SetUpRecentFileMenus() {
  m_recentFiles = std::make_unique<CRecentFileList>(kRecentFileFirst, FormpenLoadString(39604),
                                                    FormpenLoadString(39605), 8, 30);
  if (CPenwickApp* app = App())
    m_recentFiles->ReadList([app](const icu::UnicodeString& section, const icu::UnicodeString& entry) {
      return app->GetProfileString(section, entry);
    });
  // The menus holding the list's place keep it up to date each time they open.
  for (QMenu* menu : m_commandBars->GetMenus()) {
    bool holds = false;
    for (QAction* a : menu->actions()) holds = holds || xtp::CommandBars::ActionId(a) == kRecentFileFirst;
    if (!holds) continue;
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateRecentFileMenu(menu); });
    UpdateRecentFileMenu(menu);
  }
}

void CMainFrame::UpdateRecentFileMenu(QMenu* menu) {
  QAction* place = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->property(kRecentEntryProperty).isValid()) {
      menu->removeAction(a);
      delete a;
    } else if (xtp::CommandBars::ActionId(a) == kRecentFileFirst) {
      place = a;
    }
  }
  if (!place || !m_recentFiles) return;
  // An empty list shows its place, disabled; else one item per file.
  const int count = m_recentFiles->GetCount();
  place->setVisible(count == 0);
  place->setEnabled(false);
  for (int i = 0; i < count; ++i) {
    auto* entry = new QAction(QString("&%1 ").arg(i + 1) + MenuText(m_recentFiles->GetDisplayName(i)), menu);
    entry->setProperty(kRecentEntryProperty, i);
    entry->setToolTip(pwwindow::ToQString((*m_recentFiles)[i]));
    connect(entry, &QAction::triggered, this, [this, i] { OnOpenRecentFile(i); });
    menu->insertAction(place, entry);
  }
}

void CMainFrame::AddToRecentFileList(const icu::UnicodeString& path) {
  if (!m_recentFiles || path.isEmpty()) return;
  m_recentFiles->Add(pwwindow::FromQString(QFileInfo(pwwindow::ToQString(path)).absoluteFilePath()));
  if (CPenwickApp* app = App())
    m_recentFiles->WriteList(
        [app](const icu::UnicodeString& section, const icu::UnicodeString& entry, const icu::UnicodeString& value) {
          app->WriteProfileString(section, entry, value);
        });
}

void CMainFrame::OnOpenRecentFile(int index) {
  if (!m_recentFiles || index < 0 || index >= m_recentFiles->GetCount()) return;
  const icu::UnicodeString path = (*m_recentFiles)[index];
  if (OpenDocumentFile(path)) return;
  // A file that no longer opens leaves the list.
  m_recentFiles->Remove(index);
  if (CPenwickApp* app = App())
    m_recentFiles->WriteList(
        [app](const icu::UnicodeString& section, const icu::UnicodeString& entry, const icu::UnicodeString& value) {
          app->WriteProfileString(section, entry, value);
        });
}

void CMainFrame::OnDropFiles(const std::vector<icu::UnicodeString>& paths) {
  if (paths.empty()) return;
  activateWindow();
  raise();
  for (const icu::UnicodeString& path : paths) OpenDocumentFile(path);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Files dropped on the print preview would open below it.
  if (!GetPrintPreview() && mfcwin::CarriesFiles(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
  if (!GetPrintPreview() && mfcwin::CarriesFiles(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const std::vector<icu::UnicodeString> paths = mfcwin::DroppedFiles(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Opened after the drag has ended, so that the source does not wait for
  // a message box of an open.
  QMetaObject::invokeMethod(this, [this, paths] { OnDropFiles(paths); }, Qt::QueuedConnection);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimised, maximised or restored: a running ink drawing ends first.
  if (event->type() == QEvent::WindowStateChange) GetDocWindow().CommitInkStrokes();
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // The suite tool's link file went away while the program was in the back.
  CPenwickApp* app = App();
  if (app && !app->m_strSuiteLinkFile.isEmpty() && !app->CheckSuiteToolLink()) {
    // Told once the activation is over, not inside it.
    QMetaObject::invokeMethod(this, [this] {
      const QString text = pwwindow::ToQString(FormpenLoadString(41601));
      if (m_messageBox)
        m_messageBox(text, false);
      else
        pwwindow::ShowMessageBox(this, "Formpen", text);
    }, Qt::QueuedConnection);
  }
}

void CMainFrame::OnPreviewPanes(bool begin) {
  if (!m_panes) return;
  if (begin) {
    // What lies below the preview takes no keys or clicks (no shortcut, no
    // focus moving into it); floating bars would show beside it.
    m_previewDisabled.clear();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isEnabled()) {
        w->setEnabled(false);
        m_previewDisabled.emplace_back(w);
      }
    m_previewHiddenBars.clear();
    for (QToolBar* bar : m_commandBars->GetToolBars())
      if (bar->isFloating() && bar->isVisible()) {
        bar->hide();
        m_previewHiddenBars.emplace_back(bar);
      }
    m_previewClosedPanes.clear();
    for (uint32_t pane : {kPaneThumbnails, kPaneProperties, kPaneObjectList})
      if (!m_panes->IsClosed(pane)) {
        m_panes->ClosePane(pane);
        m_previewClosedPanes.push_back(pane);
      }
    m_previewHiddenDialogs.clear();
    for (QWidget* dialog : {static_cast<QWidget*>(m_dataSourceDlg), static_cast<QWidget*>(m_formulaDlg)})
      if (dialog && dialog->isVisible()) {
        dialog->hide();
        m_previewHiddenDialogs.push_back(dialog);
      }
    return;
  }
  for (uint32_t pane : m_previewClosedPanes)
    if (m_panes->IsClosed(pane)) m_panes->ShowPane(pane);
  m_previewClosedPanes.clear();
  for (QWidget* dialog : m_previewHiddenDialogs) dialog->show();
  m_previewHiddenDialogs.clear();
  for (const QPointer<QToolBar>& bar : m_previewHiddenBars)
    if (bar) bar->show();
  m_previewHiddenBars.clear();
  for (const QPointer<QWidget>& w : m_previewDisabled)
    if (w) w->setEnabled(true);
  m_previewDisabled.clear();
  UpdateToolBars();
  FocusActiveView();
}

PWPreviewView* CMainFrame::GetPrintPreview() const {
  for (CChildFrame* child : GetChildFrames())
    if (CPenwickView* view = child->GetPenwickView(); view && view->GetPreview()) return view->GetPreview();
  return nullptr;
}

bool CMainFrame::EndPrintPreview() {
  PWPreviewView* preview = GetPrintPreview();
  if (!preview) return false;
  preview->close();
  return true;
}

bool CMainFrame::IsPaneClosed(uint32_t pane) const { return !m_panes || m_panes->IsClosed(pane); }
