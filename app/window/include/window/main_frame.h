// The program's main window: the menu bar and tool bars, the tabbed
// document area with one child frame per window of a document, the status
// bar with its progress bar, and the hand-over from a second instance.
#pragma once
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "commands/header_footer_dialog.h"
#include "commands/save_commands.h"
#include "mfc/cmd_ui.h"

class CCancelDialog;
class CPWDataFileProgress;
class CPWDataSourceViewer;
class CPWProplistPane;
class CPWObjectListPane;
class CPWThumbnailView;
class CTwainAppManager;
class CPWTextSearchDlg;
class CSetPaperDlg;
class CPWDataSourceDlg;
class CTextFormulaDlg;
class COptionSheet;
class CChildFrame;
class CPWCommandDialogs;
class CPWFrameDialogs;
class PWPreviewView;
class CPDFSetSheet;
class CRecentFileList;
class CPWPdfOutputUI;
class CWaitDlg;
class CWaitEvent;
class CPenwickApp;
class CPenwickDoc;
class CPWFormulaDocument;
class CPWObject;
class CToolDataTrayDlg;
struct CPWDataTrayHooks;
class QComboBox;
class QDialog;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPoint;
class QMdiArea;
class QToolBar;
class QMdiSubWindow;
class QSocketNotifier;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
namespace QXMFCCommon {
class QMStatusBar;
}
namespace xtp {
class CommandBars;
class DockingPaneManager;
}
namespace fpwin32 {
class InstanceListener;
}
namespace pwshell {
class SheetConversionProgress;
}

class CMainFrame : public QMainWindow {
public:
  // app: the running application (profile values, help); may be null in tests.
  explicit CMainFrame(CPenwickApp* app = nullptr);
  ~CMainFrame() override;

  // The window's parts: status bar, command bars, document area. False
  // when one of them could not be made.
  bool Create();

  // Opens the file as a new document with one child frame; null when the
  // open failed (it has then told the user).
  CPenwickDoc* OpenDocumentFile(const icu::UnicodeString& path);
  // Command 33062: the paper dialog, then a new untitled document of that
  // many blank pages; null when cancelled or the paper could not be made.
  CPenwickDoc* OnFileNewBlank();
  // A new untitled document of blank pages (points) in a window of its own;
  // null when the paper could not be made.
  CPenwickDoc* NewBlankDocumentWindow(int32_t pages, float width, float height);
  // Runs the paper dialog in place of its modal loop (tests): true for OK.
  std::function<bool(CSetPaperDlg& dialog)> m_runPaperDialog;
  // Run the insert-page dialogs and the paper's save dialog in place of their
  // own loops (tests): true for OK; the chosen path, empty to cancel.
  std::function<bool(QDialog& dialog)> m_runInsertPageDialog;
  std::function<QString(const QString& proposed)> m_chooseSaveFile;
  // Runs the data tray dialog in place of its modal loop (tests).
  std::function<void(CToolDataTrayDlg& dialog)> m_runDataTrayDialog;
  // One more window on a document of this frame.
  CChildFrame* CreateNewFrame(CPenwickDoc* doc);
  CPenwickDoc* GetActiveDoc() const;
  CChildFrame* GetActiveChild() const;
  std::vector<CChildFrame*> GetChildFrames() const;
  std::vector<CChildFrame*> GetFramesOf(const CPenwickDoc* doc) const;
  size_t GetDocumentCount() const { return m_documents.size(); }
  // Asks about every modified document (false: the user cancelled).
  bool SaveAllModified();
  void CloseAllDocuments();

  // Commands of the menus and tool bars, and their update handlers.
  void OnCommand(uint32_t id);
  void OnUpdateCommand(CCmdUI& ui);
  // The open dialog, then every chosen file opened.
  void OnFileOpen();
  // A second instance's file, from the profile value "Temp".
  void OnOpenTempFile();
  // The menus of the current state: with a document, or without one.
  void UpdateMenus();

  // The status bar's progress: mode 0 shows the bar over 1..value at 1,
  // mode 1 moves it to value, mode 2 runs it from value to the end, hides
  // it and clears the text. A text given becomes the message pane's.
  void UpdateStautsProgressBar(int value, int mode, const icu::UnicodeString& text);
  // The pause between the steps of mode 2 (tests count instead of waiting).
  std::function<void(int milliseconds)> m_pause;

  // The recalculation request of field objects (message 32770): requests
  // waiting together are handled once, for the active document when it has
  // one pending and automatic recalculation is on.
  void PostRecalculate();
  void OnRecalculate();
  int GetRecalculationCount() const { return m_nRecalculations; }

  // The wait window of a long step: steps of 500 ms, the text (empty: the
  // window's own), Cancel unless the step cannot stop. The step polls
  // GetWaitEvent() for a cancel; HideWaitDlg closes the window at its next
  // tick (also when it has not ticked yet).
  void ShowWaitDlg(int steps, const icu::UnicodeString& text, bool cancellable = true);
  void HideWaitDlg();
  std::shared_ptr<CWaitEvent> GetWaitEvent() const { return m_waitEvent; }
  CWaitDlg* GetWaitDlg() const;
  // The start-up picture at creation (the command line's choice).
  bool m_bShowSplash = false;

  // Listens for a second instance's messages at the socket.
  bool ListenForInstances(const std::string& socketPath);

  xtp::CommandBars& GetCommandBars() { return *m_commandBars; }
  xtp::DockingPaneManager& GetPaneManager() { return *m_panes; }
  // The pane layout file ("curlayout.xml" in the settings folder).
  std::string GetLayoutPath() const;
  // What the close keeps for the next start: the command bars, the pane
  // layout and the window's placement.
  void SaveFrameState();
  // The placement of the last run, when there is one.
  void RestorePlacement();
  // Brings the frame within the screen's available area: a frame larger than
  // it is maximized (its normal size clamped to it), one out of place moved.
  void FitIntoScreen();
  // The tool bar fields: page number, zoom, font face and size.
  QLineEdit* GetPageEdit() const { return m_pPageEdit; }
  QComboBox* GetZoomList() const { return m_pZoomList; }
  QComboBox* GetFontList() const { return m_pFontList; }
  QComboBox* GetSizeList() const { return m_pSizeList; }
  // The format bar's face and size boxes: a choice goes to the active view
  // as a character format (face, or size in twips); they show the face and
  // size of the view's text.
  void OnFormatBox(uint32_t id);
  void UpdateFormatBoxes();
  // A colour of the font colour button's palette (0x00BBGGRR): the view's
  // text colour, applied as command 32892.
  void OnTextColorChosen(uint32_t color);
  // The zoom field's text of a zoom factor: "125%", "33.3%".
  static QString ZoomText(double zoom);
  // Enter in the page box goes to the page typed, in the zoom box (or a zoom
  // chosen from its list) sets that zoom; either box then shows the view's
  // page or zoom again, so text that names no page or zoom is dropped, and
  // the keys go back to the view.
  void OnPageBox();
  void OnZoomBox(const QString& text);
  // The keyboard focus back on the active view, or in its open edit box, once
  // a tool bar box has done its work: arrows, Delete and Ctrl+Z then act on
  // the page, not in the box.
  void FocusActiveView();
  // Every tool bar control asks the update handler the menus ask, so the
  // buttons' enabled and checked states, the format bar's boxes and effects,
  // the page box (enabled while the active document has several pages) and
  // the zoom box (while a document is open) follow the active view. Run when
  // the program is idle, when a view is activated or the page changes, and
  // when no document is active.
  void UpdateToolBars();
  // The print preview closes the open panes (begin) and brings back the ones
  // it closed. While it lies over the window the rest of the window takes no
  // input and runs no command, and floating tool bars are out of sight.
  void OnPreviewPanes(bool begin);
  // The print preview shown over the window; null when none is.
  PWPreviewView* GetPrintPreview() const;
  // Ends the print preview as its close button does; false when none was shown.
  bool EndPrintPreview();
  bool IsPaneClosed(uint32_t pane) const;
  QXMFCCommon::QMStatusBar* GetStatusBar() const { return m_statusBar; }
  QMdiArea* GetMdiClient() const { return m_mdiArea; }

  // The frame's message boxes (OK, or OK and Cancel: true for OK); tests
  // answer in their place.
  std::function<bool(const QString& text, bool withCancel)> m_messageBox;
  // Tests answer in place of the password dialog.
  std::function<bool(const icu::UnicodeString& prompt, icu::UnicodeString& password)> m_passwordBox;

  // The file-open dialog's answer, given the dialog as set up (its folder and
  // filters); tests put their own in its place.
  std::function<std::vector<icu::UnicodeString>(QFileDialog& dialog)> m_chooseFiles;

  // A mouse press on the tab bar: right activates the tab's window, middle
  // also closes it; right beside the tabs opens the tab popup. True when
  // handled.
  bool OnTabBarClick(Qt::MouseButton button, const QPoint& pos);
  // The progress window of a running PDF output; null while none runs.
  CCancelDialog* GetOutputProgress() const;
  // The progress of data file conversions.
  CPWDataFileProgress* GetDataFileProgress() const { return m_dataFileProgress.get(); }

  // The tab popup of the last right press beside the tabs (tests).
  QMenu* m_lastTabPopup = nullptr;

  // Whether the window carries out the command now: its own, the active
  // view's or the active document's.
  bool HasHandler(uint32_t id) const;

  // The page view's context menu (frame_context_menu.cpp): the pop-up of
  // menu 170 for what is selected, without the items the selection's kinds
  // have no use for, with the data tray's entries; shown at a screen point.
  QMenu* BuildViewContextMenu(int popup);
  void ShowViewContextMenu(int popup, const QPoint& screen);
  // The context menu last shown (tests).
  QMenu* m_lastViewPopup = nullptr;

  // The recent-file list of the File menu ("Recent File List", 8 entries):
  // every opened or saved-as file goes first; choosing an entry opens it,
  // and an entry that no longer opens leaves the list.
  CRecentFileList& GetRecentFileList() { return *m_recentFiles; }
  void AddToRecentFileList(const icu::UnicodeString& path);
  void OnOpenRecentFile(int index);
  // Files dropped on the frame, opened one after another in their order.
  void OnDropFiles(const std::vector<icu::UnicodeString>& paths);
  // The dialogs of the document commands that the frame shows itself.
  CPWFrameDialogs& GetFrameDialogs() { return *m_dialogs; }
  // The PDF settings sheet of a document, modal (command 32916 and the save
  // dialog's button); tests run it in place of exec.
  void ShowPdfSettings(CPenwickDoc& doc, const icu::UnicodeString& title, bool noLinearize);
  std::function<void(CPDFSetSheet& sheet)> m_runPdfSettings;

  // The focus cycle (33060 forward, 33061 backward; F6 and Shift+F6):
  // thumbnails, page view, property grid. From the member the focus is in,
  // on to the next; no view clears the focus, no thumbnails or grid leaves
  // it. A pane view takes part through itself when it takes the focus, else
  // through its focus proxy (the control of the active document).
  void OnFocusCycle(bool forward);
  QWidget* GetThumbnailControl() const;
  QWidget* GetActiveViewWidget() const;
  QWidget* GetPropertyGrid() const;
  // The property pane's window (its grid and logic).
  CPWProplistPane* GetPropertyPane() const { return m_proplist; }
  // The object list and thumbnail panes' windows (frame_panes.cpp).
  CPWObjectListPane* GetObjectListPane() const { return m_objectList; }
  CPWThumbnailView* GetThumbnailView() const { return m_thumbnails; }

  // The scanner commands (frame_scanner.cpp): 32906 (number 0) picks a
  // scanner, 33000-33009 scan from a listed one; the pages go into target,
  // or into a new document without one.
  void ExecuteScanner(uint32_t number, CPenwickDoc* target = nullptr);
  // 33010: the scanner manager loaded anew with its list.
  void ReloadScanners();
  CTwainAppManager* GetScannerManager() const { return m_twain.get(); }
  // The File menu's scanner submenu from the manager's list.
  void RebuildScannerMenu();
  QMenu* GetScannerMenu() const { return m_scannerMenu; }
  // Called after each scanned page's conversion (tests cancel there).
  std::function<void(int pages)> m_onScannedPage;
  // What the scan's call-backs do for this frame.
  bool OnScanResponse(const void* dib, size_t size, bool keepBitmap, const uint32_t* estimateMs);
  void OnScanComplete(uint16_t state, CPenwickDoc* target);
  // The search box (made hidden with the window); the view's search command
  // shows it with the view's last text, the focus in the text.
  CPWTextSearchDlg* GetSearchDialog() const { return m_searchDlg; }
  void ShowSearchDialog(const icu::UnicodeString& text);
  // The formula dialog (made hidden with the window): command 32974 sets it
  // up for the document and shows it; clicks in the object reference mode
  // insert the object's name.
  CTextFormulaDlg* GetFormulaDialog() const { return m_formulaDlg; }
  void ShowFormulaDialog(CPenwickDoc& doc);
  void InsertFormulaReference(CPWObject* object);
  // The data source viewer of the merge commands.
  CPWDataSourceDlg* GetDataSourceDialog() const { return m_dataSourceDlg; }
  // Command 33052 of a selection: the property pane shown, or its grid focused.
  void ShowPropertyPane();
  // Command 32863: the options sheet, then the options applied to the documents.
  void OnOptions();
  // Runs the options sheet in place of its modal loop (tests): true for OK.
  std::function<bool(COptionSheet& sheet)> m_runOptionSheet;

  // Called by a child frame that is about to close: false keeps it open.
  bool OnChildClosing(CChildFrame* child);
  void OnChildActivated(QMdiSubWindow* window);
  // The tool bar fields, the status bar and the property pane once no
  // document is active.
  void ShowNoActiveDocument();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  class DocWindow;
  class PdfOutputUI;
  QWidget* CreateControl(uint32_t id, QToolBar* bar);
  void ArrangeToolBars();
  // The bars' rows in the frame's width: a row too wide goes on in a row of
  // its own below, so that no bar hides its controls behind its extension.
  void WrapToolBars();
  void CreatePanes();
  void SizeObjectListPane();
  void LoadCommandBarsState();
  CPenwickApp* App() const;
  bool SaveModified(CPenwickDoc* doc);
  void CloseDocument(CPenwickDoc* doc);
  void KeepChildrenMaximised();
  CPenwickDoc* FindOpenDocument(const icu::UnicodeString& path) const;
  void UpdateFrameCounts(const CPenwickDoc* doc);
  void UpdateTitle();
  // The seams of saving, the clipboard, the desktop's handler and the
  // commands' dialogs: filled at creation, given back at destruction.
  void InstallSeams();
  void RemoveSeams();
  // The data tray commands' window (CPWDataTrayHooks): filled at creation,
  // given back at destruction.
  void InstallDataTrayHooks();
  void RemoveDataTrayHooks();
  void SetUpRecentFileMenus();
  void SetUpFocusCycle();
  // The object list and thumbnail panes: made with the panes, heard by the
  // documents' updates and the outputs' hooks, taken out at destruction.
  QWidget* CreateObjectListPane();
  QWidget* CreateThumbnailView();
  void SetUpSidePanes();
  void RemoveSidePanes();
  void CreateScanner();
  void RemoveScanner();
  bool OnScannerCommand(uint32_t id);
  bool OnUpdateScannerCommand(CCmdUI& ui);
  void ScannerMessage(uint32_t id);
  void UpdateRecentFileMenu(QMenu* menu);

  CPenwickApp* m_app;
  QMdiArea* m_mdiArea = nullptr;
  QXMFCCommon::QMStatusBar* m_statusBar = nullptr;
  std::unique_ptr<xtp::CommandBars> m_commandBars;
  std::unique_ptr<DocWindow> m_docWindow;
  std::unique_ptr<xtp::DockingPaneManager> m_panes;
  CPWProplistPane* m_proplist = nullptr;
  CPWObjectListPane* m_objectList = nullptr;
  // The object list pane was made at its default size and has not been shown
  // yet: its 120 pixels go to the list's rows when it first opens.
  bool m_objectListUnsized = false;
  CPWThumbnailView* m_thumbnails = nullptr;
  std::unique_ptr<CTwainAppManager> m_twain;
  std::unique_ptr<QObject> m_twainHost;
  QMenu* m_scannerMenu = nullptr;
  bool m_bScanStopping = false;
  int m_reportStep = 0;
  std::vector<std::string> m_scannerCaptions;
  CPWTextSearchDlg* m_searchDlg = nullptr;
  CTextFormulaDlg* m_formulaDlg = nullptr;
  CPWDataSourceDlg* m_dataSourceDlg = nullptr;
  CPWDataSourceViewer* m_previousViewer = nullptr;
  std::function<void(CPenwickDoc&)> m_previousShowFormula;
  std::function<void()> m_previousHideFormula;
  std::unique_ptr<PdfOutputUI> m_pdfOutputUI;
  CPWPdfOutputUI* m_previousPdfOutputUI = nullptr;
  std::unique_ptr<CPWDataFileProgress> m_dataFileProgress;
  pwshell::SheetConversionProgress* m_previousDataFileProgress = nullptr;
  std::shared_ptr<CWaitEvent> m_waitEvent;
  // Each document as its formulas see it.
  std::map<const CPenwickDoc*, std::unique_ptr<CPWFormulaDocument>> m_formulas;
  // The merge hooks' formula members as they were before this frame.
  std::function<void(CPenwickDoc&, CPWObject*)> m_previousUpdateFormula;
  std::function<void(CPenwickDoc&)> m_previousRecalc;
  bool m_bRecalcQueued = false;
  int m_nRecalculations = 0;
  QPointer<QObject> m_waitDlg;  // empty once the dialog is gone
  // Offers every event of the application to the splash first.
  std::unique_ptr<QObject> m_splashFilter;
  std::unique_ptr<QObject> m_tabFilter;
  QLineEdit* m_pPageEdit = nullptr;
  QComboBox* m_pZoomList = nullptr;
  QComboBox* m_pFontList = nullptr;
  QComboBox* m_pSizeList = nullptr;
  std::vector<std::unique_ptr<CPenwickDoc>> m_documents;
  std::unique_ptr<fpwin32::InstanceListener> m_listener;
  QSocketNotifier* m_notifier = nullptr;
  // The message pane's text of the progress in course.
  icu::UnicodeString m_strStatusText;
  // The folder the file-open dialog last opened from.
  QString m_openFolder;
  // While the frame closes its documents itself (no second question).
  bool m_closingAll = false;
  // The top area's tool bars, row by row, as last placed.
  std::vector<std::vector<QToolBar*>> m_toolBarLines;
  bool m_wrappingToolBars = false;
  // While a project is read: its progress window, whether closing the frame
  // cancelled the reading (the frame closes once it stops), and the files
  // asked for meanwhile, opened after it.
  CPWDataFileProgress* m_openProgress = nullptr;
  bool m_closeAfterOpen = false;
  std::vector<icu::UnicodeString> m_waitingOpens;
  std::unique_ptr<CRecentFileList> m_recentFiles;
  std::unique_ptr<CPWFrameDialogs> m_dialogs;
  CPWCommandDialogs* m_previousDialogs = nullptr;
  std::function<bool(const icu::UnicodeString&, icu::UnicodeString&)> m_previousAskPassword;
  std::function<void(const icu::UnicodeString&)> m_previousShowMessageLater;
  std::vector<uint32_t> m_previewClosedPanes;
  // What the preview disabled and the floating tool bars it hid.
  std::vector<QPointer<QWidget>> m_previewDisabled;
  std::vector<QPointer<QToolBar>> m_previewHiddenBars;
  // The data source viewer and the formula dialog, hidden while a preview is shown.
  std::vector<QWidget*> m_previewHiddenDialogs;
  std::unique_ptr<CPWHeaderFooterDialog> m_headerFooterDialog;
  CPWSaveHooks m_previousSaveHooks;
  std::unique_ptr<CPWDataTrayHooks> m_previousTrayHooks;
  bool m_seamsInstalled = false;
};

inline constexpr uint32_t kFocusNext = 33060;
inline constexpr uint32_t kFocusPrevious = 33061;

// The commands of the recent-file entries: the first entry, and one after
// the last of the eight.
inline constexpr uint32_t kRecentFileFirst = 57616;
inline constexpr uint32_t kRecentFileEnd = kRecentFileFirst + 8;

// The docking panes and the commands that show and hide them.
inline constexpr uint32_t kPaneThumbnails = 21000;
inline constexpr uint32_t kPaneProperties = 21001;
inline constexpr uint32_t kPaneObjectList = 21002;
inline constexpr uint32_t kPaneLayers = 21003;

// The status bar's panes: the message pane, then 49150 (the progress bar),
// 49152, 49151 (the page size) and 49153.
inline constexpr uint32_t kStatusIndicators[] = {0, 49150, 49152, 49151, 49153};
