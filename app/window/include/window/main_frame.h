// The program's main window: the menu bar and tool bars, the tabbed
// document area with one child frame per window of a document, the status
// bar with its progress bar, and the hand-over from a second instance.
#pragma once
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "mfc/cmd_ui.h"

class CChildFrame;
class CPenwickApp;
class CPenwickDoc;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QToolBar;
class QMdiSubWindow;
class QSocketNotifier;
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
  // The tool bar fields: page number, zoom, font face and size.
  QLineEdit* GetPageEdit() const { return m_pPageEdit; }
  QComboBox* GetZoomList() const { return m_pZoomList; }
  QComboBox* GetFontList() const { return m_pFontList; }
  QComboBox* GetSizeList() const { return m_pSizeList; }
  // The zoom field's text of a zoom factor: "125%", "33.3%".
  static QString ZoomText(double zoom);
  QXMFCCommon::QMStatusBar* GetStatusBar() const { return m_statusBar; }
  QMdiArea* GetMdiClient() const { return m_mdiArea; }

  // The file-open dialog's answer; tests put their own in its place.
  std::function<std::vector<icu::UnicodeString>(const QString& filter)> m_chooseFiles;

  // Called by a child frame that is about to close: false keeps it open.
  bool OnChildClosing(CChildFrame* child);
  void OnChildActivated(QMdiSubWindow* window);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  class DocWindow;
  QWidget* CreateControl(uint32_t id, QToolBar* bar);
  void ArrangeToolBars();
  void CreatePanes();
  void LoadCommandBarsState();
  CPenwickApp* App() const;
  bool SaveModified(CPenwickDoc* doc);
  void CloseDocument(CPenwickDoc* doc);
  void UpdateFrameCounts(const CPenwickDoc* doc);
  void UpdateTitle();
  bool HasHandler(uint32_t id) const;

  CPenwickApp* m_app;
  QMdiArea* m_mdiArea = nullptr;
  QXMFCCommon::QMStatusBar* m_statusBar = nullptr;
  std::unique_ptr<xtp::CommandBars> m_commandBars;
  std::unique_ptr<DocWindow> m_docWindow;
  std::unique_ptr<xtp::DockingPaneManager> m_panes;
  QLineEdit* m_pPageEdit = nullptr;
  QComboBox* m_pZoomList = nullptr;
  QComboBox* m_pFontList = nullptr;
  QComboBox* m_pSizeList = nullptr;
  std::vector<std::unique_ptr<CPenwickDoc>> m_documents;
  std::unique_ptr<fpwin32::InstanceListener> m_listener;
  QSocketNotifier* m_notifier = nullptr;
  // The message pane's text of the progress in course.
  icu::UnicodeString m_strStatusText;
  // While the frame closes its documents itself (no second question).
  bool m_closingAll = false;
};

// The docking panes and the commands that show and hide them.
inline constexpr uint32_t kPaneThumbnails = 21000;
inline constexpr uint32_t kPaneProperties = 21001;
inline constexpr uint32_t kPaneObjectList = 21002;
inline constexpr uint32_t kPaneLayers = 21003;

// The status bar's panes: the message pane, then 49150 (the progress bar),
// 49152, 49151 (the page size) and 49153.
inline constexpr uint32_t kStatusIndicators[] = {0, 49150, 49152, 49151, 49153};
