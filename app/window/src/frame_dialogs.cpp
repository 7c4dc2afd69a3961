/*
 * Puts up the frame's dialogs and turns each outcome into a bool plus updated request data. Most
 * methods let the dialog edit a copy of the request and assign it back only when the dialog is
 * accepted, so cancelling leaves the caller's data alone. Callbacks such as m_chooseFile,
 * m_runSaveDialog and m_opened, when set, take the place of the interactive step. The helpers at
 * the top convert file filters and choose the folder where a file dialog starts.
 */
#include "window/frame_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

#include <unistd.h>

#include "document/app_context.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "textformat/text_formatter.h"
#include "window/command_dlgs.h"
#include "window/print_dlg.h"
#include "window/text_format_dlg.h"
#include "view/qt_text.h"
#include "window/save_as_dlg.h"
#include "window/seal_sheet.h"

namespace pwwindow {

// The input alternates names and patterns, split by "|". "Forms (*.abc)|*.abc;*.def" becomes
// "Forms (*.abc *.def)", and a last part without a partner is ignored.
QString QtFileFilter(const icu::UnicodeString& text) {
  const QStringList parts = ToQString(text).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const int open = name.lastIndexOf('(');
    // The patterns are added again below, so a list already in the name would show twice. A name
    // that begins with the parenthesis is kept whole, as cutting it would leave nothing.
    if (open > 0) name = name.left(open).trimmed();
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    filters << name + " (" + patterns + ")";
  }
  return filters.join(";;");
}

// A file name's "#" or "?" stays part of the name.
QUrl DesktopUrl(const QString& target) {
  for (const char* scheme : {"http://", "https://", "mailto:"})
    if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return QUrl(target, QUrl::StrictMode);
  return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

// Tries in turn the folder given, the folder of a file given, the last dialog folder and the
// documents folder. The home folder is the last resort and is returned untested. With writing set,
// a folder counts only if the process may write to it.
QString DialogStartFolder(const QString& folder, bool writing) {
  auto usable = [writing](const QString& f) {
    return !f.isEmpty() && QFileInfo(f).isDir() && (!writing || ::access(QFile::encodeName(f).constData(), W_OK) == 0);
  };
  if (usable(folder)) return folder;
  // A file given starts the dialog in its folder.
  const QFileInfo file(folder);
  // A file in the temporary folder does not count, so the dialog does not start there on its
  // account.
  if (!folder.isEmpty() && file.isFile() && !PWIsInTempFolder(FromQString(file.absolutePath())) &&
      usable(file.absolutePath()))
    return file.absolutePath();
  const QString last = ToQString(PWLastDialogFolder());
  if (usable(last)) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (usable(documents)) return documents;
  return QDir::homePath();
}

// Keeps the file name and changes the folder only if needed: "/data/a.pdf" stays as it is while
// /data is writable, otherwise a.pdf moves to the folder DialogStartFolder finds. A bare name has
// no folder and gets one the same way.
QString WritableProposal(const QString& proposed) {
  if (proposed.isEmpty()) return proposed;
  const QFileInfo file(proposed);
  const QString folder = file.isAbsolute() ? file.absolutePath() : QString();
  const QString start = DialogStartFolder(folder, true);
  return start == folder ? proposed : QDir(start).filePath(file.fileName());
}

}  // namespace pwwindow

// On cancel path keeps its value and the remembered folder does not change.
bool CPWFrameDialogs::OpenFile(const icu::UnicodeString& filter, const icu::UnicodeString& title,
                               const icu::UnicodeString& initialFolder, icu::UnicodeString& path) {
  const QString qtitle = pwwindow::ToQString(title);
  const QString folder = pwwindow::DialogStartFolder(pwwindow::ToQString(initialFolder), false);
  const QString qfilter = pwwindow::QtFileFilter(filter);
  const QString chosen = m_chooseFile ? m_chooseFile(qtitle, folder, qfilter)
                                      : QFileDialog::getOpenFileName(m_parent, qtitle, folder, qfilter);
  if (chosen.isEmpty()) return false;
  path = pwwindow::FromQString(chosen);
  PWRememberDialogFolder(path);
  return true;
}

// The message id is not used; only the text is shown.
void CPWFrameDialogs::Message(uint32_t, const icu::UnicodeString& text) {
  const QString t = pwwindow::ToQString(text);
  if (m_showMessage)
    m_showMessage(t);
  else
    QMessageBox::warning(m_parent, "Formpen", t);
}

bool CPWFrameDialogs::SaveAs(CPWSaveDialogRequest& request) {
  // The dialog works on this copy, so a cancelled run cannot leave a half-edited request behind.
  CPWSaveDialogRequest edited = request;
  CPWPdfOutSaveAsFileDlg dialog(edited, m_suiteLinkActive && m_suiteLinkActive(), m_parent);
  dialog.onHeaderFooter = [this] {
    if (m_command) m_command(33548);
  };
  // showPassword is captured by value when the dialog is set up, so later edits to the request do
  // not affect it.
  dialog.onPdfSettings = [this, saveAs = request.showPassword] {
    if (m_showPdfSettings) m_showPdfSettings(saveAs);
  };
  const int result = m_runSaveDialog ? m_runSaveDialog(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return false;
  request = edited;
  PWRememberDialogFolder(request.path);
  return true;
}

bool CPWFrameDialogs::Print(CPWPrintRequest& request) {
  CPWPrintRequest edited = request;
  CPWPrintDlg dialog(edited, m_parent);
  dialog.onHeaderFooter = [this] {
    if (m_command) m_command(33548);
  };
  // Handed over only when set; assigning an empty function would wipe out whatever handler the
  // dialog already has.
  if (m_showMessage) dialog.showMessage = m_showMessage;
  if (dialog.exec() != QDialog::Accepted) return false;
  request = edited;
  return true;
}

// With m_opened set, exec is not called and no nested event loop runs: the callback gets the
// dialog and its result is read afterwards. A QDialog's result starts as Rejected, so a dialog
// nobody accepts returns false.
template <class Dialog>
bool CPWFrameDialogs::Run(Dialog& dialog) {
  if (m_opened) {
    // The test drives the dialog; what it leaves open counts as cancelled.
    m_opened(dialog);
    return dialog.result() == QDialog::Accepted;
  }
  return dialog.exec() == QDialog::Accepted;
}

namespace {

// The lambda holds the frame by reference, so the dialog must not outlive it. The callers keep
// their dialogs as locals, which ensures that.
template <class Dialog>
void RouteMessages(Dialog& dialog, CPWFrameDialogs& frame) {
  dialog.showMessage = [&frame](uint32_t id, const icu::UnicodeString& text) { frame.Message(id, text); };
}

}  // namespace

// value is written only after OK; the starting number travels in the request.
bool CPWFrameDialogs::EditNumber(const CPWNumberRequest& request, double& value) {
  CPWNumberEditDlg dialog(request, m_parent);
  RouteMessages(dialog, *this);
  if (!Run(dialog)) return false;
  value = dialog.Value();
  return true;
}

bool CPWFrameDialogs::OutputPages(CPWOutPagesRequest& request) {
  CPWOutPagesRequest edited = request;
  COutPagesDlg dialog(edited, m_parent);
  RouteMessages(dialog, *this);
  if (!Run(dialog)) return false;
  request = edited;
  return true;
}

bool CPWFrameDialogs::Placement(CPWPlacementRequest& request) {
  CPWPlacementRequest edited = request;
  CPlacementDlg dialog(edited, m_parent);
  RouteMessages(dialog, *this);
  if (!Run(dialog)) return false;
  request = edited;
  return true;
}

bool CPWFrameDialogs::Position(CPWPositionRequest& request) {
  CPWPositionRequest edited = request;
  CPositionDlg dialog(edited, m_parent);
  RouteMessages(dialog, *this);
  if (!Run(dialog)) return false;
  request = edited;
  return true;
}

bool CPWFrameDialogs::TrimmingRange(CPWTrimmingRequest& request) {
  CPWTrimmingRequest edited = request;
  CTrimingRangeDlg dialog(edited, m_parent);
  RouteMessages(dialog, *this);
  if (!Run(dialog)) return false;
  request = edited;
  return true;
}

bool CPWFrameDialogs::TextFormat(CPenwickDoc& doc, CPWObject& object, icu::UnicodeString& format) {
  // The locale table is filled on first use and then kept.
  if (CTextFormatter::GetLocaleTable().empty()) CTextFormatter::InitLocaleInfo();
  icu::UnicodeString locale = GetTextFormatSettings().GetLocaleName();
  // The locale in the application settings wins over the one from the text format settings, but
  // only if it is not empty.
  if (const CPWSettings* s = GetAppContext().settings; s && !s->m_locale.isEmpty()) locale = s->m_locale;
  CTextFormatDlg dialog(fpdlg::TextFormatModel::SourceOf(doc, object), locale, m_parent);
  if (!Run(dialog)) return false;
  format = dialog.Format();
  return true;
}

bool CPWFrameDialogs::DesignSeal(CPWSealDesignRequest& request) {
  // A caption given as text takes precedence; otherwise it is loaded by its resource id.
  const icu::UnicodeString caption = request.caption.isEmpty() ? FormpenLoadString(request.captionId) : request.caption;
  CSealSheet sheet(pwwindow::ToQString(caption), request.initial, m_parent);
  sheet.m_strImagePath = request.imagePath;
  const bool ok = Run(sheet);
  // Copied back even after a cancel, unlike the result, so the image path chosen last is there the
  // next time.
  request.imagePath = sheet.m_strImagePath;
  // The result lives in the sheet's page: the caller gets a copy.
  if (ok && sheet.m_pResult) request.result = std::make_shared<CSealData>(*sheet.m_pResult);
  return ok;
}

bool CPWFrameDialogs::SelectPdfPage(CPWPdfPageRequest& request) {
  CPWPdfPageRequest edited = request;
  CSelectPdfPageDlg dialog(edited, m_parent);
  // Without an open document there are no pages to choose from, so the dialog is not shown and the
  // call counts as cancelled.
  if (!dialog.IsOpen()) return false;
  if (!Run(dialog)) return false;
  request = edited;
  return true;
}
