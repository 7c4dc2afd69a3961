// The page view: one page of a document's paper with its objects on top,
// edited with the mouse and the keys. It is the document's view (its
// DocumentObserver) and, while its frame is active, the program's active
// page view (its ViewMapping).
#pragma once
#include <QCursor>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/app_context.h"
#include "pagectl/page_view_ctrl.h"

class CPenwickDoc;
class CPWObject;
class CCmdUI;

class CPenwickView : public Viewkit::WBKPageViewCtrl, public ViewMapping, public DocumentObserver {
public:
  // Control styles: annotations shown (the setting's bit 0x200) or hidden.
  static constexpr uint32_t kStyleAnnotationsShown = 0x3004070;
  static constexpr uint32_t kStyleAnnotationsHidden = 0x30040F0;

  CPenwickView(CPenwickDoc* doc, QWidget* parent = nullptr);
  ~CPenwickView() override;

  CPenwickDoc* GetDocument() const { return m_doc; }

  // ViewMapping: a context on the window's picture with the current page's
  // mapping; drawing on it shows at once.
  HDC GetPageDC() override;
  void ReleasePageDC(HDC dc) override;
  // Sets the page mapping of the current page (or of the page being printed
  // on a printer context) and resets the world transform. False without a page.
  bool PreparePageDC(HDC dc);

  // DocumentObserver.
  void OnUpdate(CPenwickDoc* doc, UpdateHint hint, void* object) override;
  void OnInvalidatePage(CPenwickDoc* doc, const PageArea& area) override;

  // The commands this view handles (page, zoom, fit, annotations) and their
  // update handlers; false for a command it does not handle.
  bool OnCmdMsg(uint32_t id);
  bool OnUpdateCmdMsg(CCmdUI& ui);
  // Sets the zoom (percent) after storing the edit box.
  void SetZoomPercent(double percent);
  // Scrolls an object of the current page into view.
  void EnsureObjectVisible(const CPWObject& object);
  // The part of the current page in the window, in page units (empty
  // without a page).
  RECT GetVisiblePageRect() const;
  // The position indicator's text for a client point ("" outside the page).
  icu::UnicodeString GetPositionText(POINT client) const;
  // The same for a point in control coordinates of a page of that rotation
  // and displayed size, in millimetres or inches.
  static icu::UnicodeString PositionText(POINT logical, int32_t rotation, SIZE turned, bool millimetres);

  // The tool bar fields the view keeps up to date: the page box ("%d / %d")
  // and the zoom box; set by the frame.
  std::function<void(int32_t page, int32_t count)> onPageShown;
  std::function<void(double percent)> onZoomShown;
  // The status bar's prompt pane (pane 0).
  std::function<void(const icu::UnicodeString& text)> onPrompt;

  // The view's cursor as last set (none: the arrow).
  const QCursor* GetViewCursor() const { return m_cursor.get(); }
  int m_nCursorShape = -1;

protected:
  void OnPageChanged(int32_t page) override;
  void OnZoomChanged(double percent) override;
  void OnDrawMiddleground(HDC dc, int32_t page) override;
  void OnLayoutChanged() override;

private:
  void SyncMapping();
  void StoreEditBox();
  void InvalidateAll();

  CPenwickDoc* m_doc;
  std::unique_ptr<QCursor> m_cursor;
  // The page a printer context draws (0: the current page).
  int32_t m_printingPage = 0;
};
