// The thumbnail pane's window: one thumbnail control per open document,
// the active document's shown; an empty control while none is open.
#pragma once
#include <QWidget>

#include <map>

#include "document/app_context.h"
#include "pagectl/thumbnail_ctrl.h"

class CMainFrame;
class CPenwickDoc;

// The control of one document: its pages show the paper with the page's
// objects, a chosen page goes to the active page view, dropped files are
// opened.
class PWThumbnailCtrl : public Viewkit::PDFThumbnailCtrl {
public:
  PWThumbnailCtrl(CMainFrame* frame, QWidget* parent) : PDFThumbnailCtrl(parent), m_frame(frame) {}
  // The document whose objects the pictures show (null: the paper only).
  void SetDocument(CPenwickDoc* doc) { m_doc = doc; }
  // What a click and a drop do (also for tests).
  bool OnPageChosen(int32_t page) override;
  void OnFilesDropped(const std::vector<icu::UnicodeString>& paths) override;

protected:
  void OnThumbnailNotify(int) override {}
  LayerDrawn OnDrawThumbnail(HDC dc, int32_t page) override;
  bool HasThumbnailLayer(int32_t page) const override;
  // The pictures wait while the page view still paints its page between events.
  bool PicturesWait() const override;

private:
  CMainFrame* m_frame;
  CPenwickDoc* m_doc = nullptr;
};

class CPWThumbnailView : public QWidget, public DocumentObserver {
public:
  static constexpr int32_t kFirstControlId = 21600;

  explicit CPWThumbnailView(CMainFrame* frame, QWidget* parent = nullptr);
  ~CPWThumbnailView() override;

  void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) override;
  // Objects drawn, changed or removed: the parts of the page's picture they
  // meet are drawn again (of every page for a whole repaint without parts).
  void OnInvalidatePage(CPenwickDoc* doc, const PageArea& area) override;
  // Hints 1 (opened), 2 (activated), 3 (repaint: the pictures are made
  // again), 4 (closing), 7 (pages turned: paper too), 8 (turn to the current
  // page).
  void OnDocumentUpdate(CPenwickDoc* doc, int hint);

  PWThumbnailCtrl* GetCurrentCtrl() const { return m_current; }
  // The control of a document (null: the empty control), or null.
  PWThumbnailCtrl* FindCtrl(const CPenwickDoc* doc) const;
  size_t GetCtrlCount() const { return m_controls.size(); }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  PWThumbnailCtrl* MakeCtrl();
  void FitCurrent();

  CMainFrame* m_frame;
  PWThumbnailCtrl* m_current = nullptr;
  std::map<const CPenwickDoc*, PWThumbnailCtrl*> m_controls;
  int32_t m_nextId = kFirstControlId;
};
