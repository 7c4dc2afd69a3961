// The document commands' dialogs as the main window shows them: the file
// to open and the message boxes. Requests whose dialogs the window does not
// have go to the set that was installed before (the headless one cancels).
#pragma once
#include <QString>
#include <QUrl>

#include <functional>

#include "commands/command_dialogs.h"

class QDialog;
class QWidget;
class CPWPdfOutSaveAsFileDlg;

namespace pwwindow {

// Qt's form of a "Name (*.a;*.b)|*.a;*.b|" filter text.
QString QtFileFilter(const icu::UnicodeString& filter);
// What the desktop's handler is given for a target: a web or mail address
// as it is, anything else as a file of this machine (made absolute).
QUrl DesktopUrl(const QString& target);
// Where a file dialog starts: `folder` when it is a folder the user can
// write to (for opening: any folder), else the folder last chosen in a file
// dialog, else the user's documents folder (the home folder without one).
QString DialogStartFolder(const QString& folder, bool writing);
// A proposed file for a save dialog: as it is in a folder the user can
// write to, else its name in the folder DialogStartFolder gives.
QString WritableProposal(const QString& proposed);

}  // namespace pwwindow

class CPWFrameDialogs : public CPWCommandDialogs {
public:
  CPWFrameDialogs(QWidget* parent, CPWCommandDialogs& fallback) : m_parent(parent), m_fallback(fallback) {}

  // The program's dialogs ("位置と大きさ", "トリミングの範囲", ...).
  bool EditNumber(const CPWNumberRequest& request, double& value) override;
  bool OutputPages(CPWOutPagesRequest& request) override;
  bool Placement(CPWPlacementRequest& request) override;
  bool Position(CPWPositionRequest& request) override;
  bool TrimmingRange(CPWTrimmingRequest& request) override;
  bool TextFormat(CPenwickDoc& doc, CPWObject& object, icu::UnicodeString& format) override;
  bool SelectPdfPage(CPWPdfPageRequest& request) override;
  // The seal designer (CSealSheet).
  bool DesignSeal(CPWSealDesignRequest& request) override;
  // The save dialog with the output options; in save-as mode (the request
  // shows the password) with the file type.
  bool SaveAs(CPWSaveDialogRequest& request) override;
  bool OpenFile(const icu::UnicodeString& filter, const icu::UnicodeString& title,
                const icu::UnicodeString& initialFolder, icu::UnicodeString& path) override;
  void Message(uint32_t id, const icu::UnicodeString& text) override;
  // The program's print dialog.
  bool Print(CPWPrintRequest& request) override;

  // The main window's command handler (the print dialog's header and footer
  // button sends its command there).
  std::function<void(uint32_t id)> m_command;
  // Tests answer in place of the file dialog (an empty path: cancelled)
  // and of the message box.
  std::function<QString(const QString& title, const QString& folder, const QString& filter)> m_chooseFile;
  std::function<void(const QString& text)> m_showMessage;
  // Tests drive each dialog in place of the user: it is not run modally,
  // and it answers OK only when the hook accepted it.
  std::function<void(QDialog& dialog)> m_opened;
  // The PDF settings sheet for the active document (the save dialog's
  // button; noLinearize in save-as mode).
  std::function<void(bool noLinearize)> m_showPdfSettings;
  // Whether the suite tool's link is active (the PDF is then never shown
  // after output).
  std::function<bool()> m_suiteLinkActive;
  // Tests answer in place of the save dialog: it is given the dialog made
  // for the request and returns its result (instead of exec).
  std::function<int(CPWPdfOutSaveAsFileDlg& dialog)> m_runSaveDialog;

private:
  template <class Dialog>
  bool Run(Dialog& dialog);

  QWidget* m_parent;
  CPWCommandDialogs& m_fallback;
};
