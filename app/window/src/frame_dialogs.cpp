#include "window/frame_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "window/print_dlg.h"
#include "window/qt_text.h"
#include "window/save_as_dlg.h"

namespace pwwindow {

QString QtFileFilter(const icu::UnicodeString& text) {
  const QStringList parts = ToQString(text).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const int open = name.lastIndexOf('(');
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

}  // namespace pwwindow

bool CPWFrameDialogs::OpenFile(const icu::UnicodeString& filter, const icu::UnicodeString& title,
                               const icu::UnicodeString& initialFolder, icu::UnicodeString& path) {
  const QString qtitle = pwwindow::ToQString(title);
  const QString folder = pwwindow::ToQString(initialFolder);
  const QString qfilter = pwwindow::QtFileFilter(filter);
  const QString chosen = m_chooseFile ? m_chooseFile(qtitle, folder, qfilter)
                                      : QFileDialog::getOpenFileName(m_parent, qtitle, folder, qfilter);
  if (chosen.isEmpty()) return false;
  path = pwwindow::FromQString(chosen);
  return true;
}

void CPWFrameDialogs::Message(uint32_t, const icu::UnicodeString& text) {
  const QString t = pwwindow::ToQString(text);
  if (m_showMessage)
    m_showMessage(t);
  else
    QMessageBox::warning(m_parent, "Formpen", t);
}

bool CPWFrameDialogs::SaveAs(CPWSaveDialogRequest& request) {
  CPWSaveDialogRequest edited = request;
  CPWPdfOutSaveAsFileDlg dialog(edited, m_suiteLinkActive && m_suiteLinkActive(), m_parent);
  dialog.onHeaderFooter = [this] {
    if (m_command) m_command(33548);
  };
  dialog.onPdfSettings = [this, saveAs = request.showPassword] {
    if (m_showPdfSettings) m_showPdfSettings(saveAs);
  };
  const int result = m_runSaveDialog ? m_runSaveDialog(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return false;
  request = edited;
  return true;
}

bool CPWFrameDialogs::Print(CPWPrintRequest& request) {
  CPWPrintRequest edited = request;
  CPWPrintDlg dialog(edited, m_parent);
  dialog.onHeaderFooter = [this] {
    if (m_command) m_command(33548);
  };
  if (m_showMessage) dialog.showMessage = m_showMessage;
  if (dialog.exec() != QDialog::Accepted) return false;
  request = edited;
  return true;
}
