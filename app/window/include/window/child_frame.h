// A document window inside the main frame: one view of one document. Its
// tab shows the document's title, with ":n" while the document has more
// than one window.
#pragma once
#include <QMdiSubWindow>

#include "document/app_context.h"

class CMainFrame;
class CPenwickDoc;
class CPenwickView;

class CChildFrame : public QMdiSubWindow {
public:
  CChildFrame(CMainFrame* frame, CPenwickDoc* doc);

  CPenwickDoc* GetDocument() const { return m_doc; }
  // The frame's page view, and its mapping (zoom, page).
  CPenwickView* GetPenwickView() const { return m_pView; }
  ViewMapping& GetView();
  // The frame's number among the windows of its document: 0 when it is the
  // only one, else 1, 2, ...
  int m_nWindow = 0;
  // Closed, waiting to be deleted: no longer one of the document's windows.
  bool m_bClosing = false;
  // The tab's caption: the title, and ":n" for a numbered window.
  QString GetCaption() const;
  void UpdateCaption();
  // The window's (and its tab's) icon: 235 for a PDF carrying its project,
  // 237 for any other file.
  void SetFrameIcon(int32_t iconId);
  int32_t GetFrameIconId() const { return m_nIconId; }

protected:
  void closeEvent(QCloseEvent* event) override;
  // Minimised, maximised or restored: the view's ink drawing ends first.
  void changeEvent(QEvent* event) override;

private:
  CMainFrame* m_frame;
  CPenwickDoc* m_doc;
  CPenwickView* m_pView = nullptr;
  int32_t m_nIconId = 0;
};
