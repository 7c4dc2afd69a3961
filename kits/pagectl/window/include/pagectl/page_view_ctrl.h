// The page-view control: one page of a PDFCtrlDocument in a scrolling
// window, at a zoom of 10 to 6400 percent. The paper is drawn into a cairo
// surface the size of the window at its device pixels (its device scale the
// screen's pixel ratio, so that everything drawn on it takes the window's
// logical pixels); a subclass draws its own layer over it in
// OnDrawMiddleground through a GDI context on that surface, and the window
// shows the surface as it is (ARGB32, premultiplied). A paint draws for a
// turn's time at most: what is left (bands of the page, each drawn on a copy
// and shown once whole) goes on in the next turns, input first between them.
//
// Units: the control's logical coordinates are twips of the current page
// before its rotation (as the document measures it); the page mapping that
// SetupPageMapMode sets up takes twips of the page as turned for display.
#pragma once
#include <QAbstractScrollArea>
#include <QRegion>
#include <QRubberBand>

#include <cairo.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "pagectl/page_text.h"

namespace Viewkit {

class PDFCtrlDocument;

class PDFPageViewCtrl : public QAbstractScrollArea {
public:
  static constexpr double kMinZoomPercent = 10.0;
  static constexpr double kMaxZoomPercent = 6400.0;
  // View modes: the zoom as set, the whole page in the window, the page's
  // width in the window.
  static constexpr int kViewZoom = 0;
  static constexpr int kViewWholePage = 1;
  static constexpr int kViewFitWidth = 2;
  // Control style bit: PDF annotations hidden.
  static constexpr uint32_t kStyleHideAnnotations = 0x80;
  // Grey around the page, in pixels.
  static constexpr int kPageMargin = 8;

  explicit PDFPageViewCtrl(QWidget* parent = nullptr);
  ~PDFPageViewCtrl() override;

  // Binds the document (not owned; null unbinds) and shows its first page.
  void SetPDFDocument(PDFCtrlDocument* document);
  // The bound document, null once it has been destroyed.
  PDFCtrlDocument* GetPDFDocument() const { return m_alive.expired() ? nullptr : m_document; }
  bool IsOpen() const;
  // Lays the page out again after the document changed; resetScroll goes back
  // to the page's top-left corner.
  void ResetView(bool redraw, bool resetScroll);

  void SetViewMode(int mode, bool redraw);
  int GetViewMode() const { return m_viewMode; }
  // Single pages only (layout 0).
  void SetPageLayout(int layout) { m_pageLayout = layout; }
  int GetPageLayout() const { return m_pageLayout; }
  void SetSelectMode(int mode, int kinds);
  int GetSelectMode() const { return m_selectMode; }
  void SetCtrlStyle(uint32_t style);
  uint32_t GetCtrlStyle() const { return m_style; }

  // 1-based; 0 without a page.
  int32_t GetCurrentPageNumber() const;
  int32_t GetPageCount() const;
  // The page as turned for display, in twips.
  SIZE GetRotationPageSize(int32_t page) const;
  // Objects of the control's own (annotations): none are ever selected.
  int32_t GetSelectedObjectCount(int32_t, int32_t) const { return 0; }
  bool IsPopupAnnotationDragging() const { return false; }

  // False when the page does not exist (nothing changes then).
  bool GotoPage(int32_t page);
  bool GotoFirstPage();
  bool GotoPreviousPage();
  bool GotoNextPage();
  bool GotoLastPage();

  // The zoom as a fraction (1.0 for 100 percent).
  double GetZoomRatio() const { return m_zoom; }
  // Clamped into 10-6400 percent; switches to the zoom view mode. Keeps the
  // point at the window's centre where it was. False without a document.
  bool SetZoomRatio(double percent, bool redraw);
  // The next zoom step above or below the current zoom, in percent (the
  // current one at either end).
  double GetNextZoomRatio(bool up) const;

  // Scrolls so that a rectangle of the page (control coordinates) is in view.
  void EnsureVisible(int32_t page, const RECT& rect);
  // Scrolls a step towards a client point near or beyond the window's edge;
  // true when it scrolled.
  bool DragScroll(HDC dc, POINT client);
  // A client point in control coordinates of the current page.
  POINT ClientToLogical(POINT client) const;
  // Marquee zoom: the client rectangle fills the window (a rectangle of a
  // few pixels is a click: one zoom step in, or out with zoomOut, about the
  // point). False without a document.
  bool ZoomToClientRect(QRect rect, bool zoomOut);

  // The page mapping on a context: MM_ANISOTROPIC, twips of the page as
  // turned for display to client pixels (or to the context's own resolution
  // on a context that is not this window's). False without the page.
  bool SetupPageMapMode(HDC dc, int32_t page) const;
  // The current page's display top-left corner in client pixels, and the
  // client rectangle.
  POINT GetPageOrigin() const { return m_pageOrigin; }
  RECT GetClientRect() const;
  // Client pixels per inch (the view draws at 96 whatever the screen).
  double GetDpi() const { return kDpi; }

  // The window's picture as last painted (paper and middle ground), or null;
  // owned by the control. Drawing on it shows at the next paint (which then
  // builds the whole picture again).
  cairo_surface_t* GetViewSurface() const;
  // Makes the next paint draw the middle ground again over the paper (the
  // paper is kept unless the page, zoom, scroll position or the paper's stamp
  // changed).
  void InvalidateMiddleground() {
    m_middleDirty = true;
    ++m_layerGeneration;
  }
  // The same for a client area alone: the next paint puts the kept paper
  // back there and draws the middle ground clipped to it, the rest of the
  // picture kept.
  void InvalidateMiddleground(const QRect& area);

  // Paints the window's surface now, whole (what paints left to draw too), and returns it.
  cairo_surface_t* RenderView();
  // Paints have left parts of the picture to draw in the next turns of the event loop.
  bool HasPaintQueued() const { return m_strip || m_part || !m_todo.isEmpty() || !m_urgent.isEmpty(); }
  // The same, for drawing on it (frames, feedback, ink) until the next paint
  // that draws the middle ground, which then builds the whole picture again.
  cairo_surface_t* RenderViewForDrawing();

  // Page text of the current page, in control coordinates: non-zero over a
  // character.
  int HitTestPageText(POINT logical) const;
  // The page text selected by dragging in select mode 1: one rectangle a
  // line, in control coordinates, top line first; false without a selection.
  bool GetTextSelection(std::vector<RECT>& rects) const;
  // The selected characters (lines end in a line break), empty without a selection.
  icu::UnicodeString GetSelectedText() const;
  bool CanCopy() const { return m_selFirst >= 0 && m_selLast >= m_selFirst; }
  // Puts the selected page text on the clipboard as plain text; false when
  // nothing of the current page is selected.
  bool OnEditCopy();
  void ClearTextSelection();
  // Selects the characters from the one nearest to `from` to the one nearest
  // to `to` (control coordinates).
  void SelectText(POINT from, POINT to);
  // A rectangle in control coordinates of the current page as client pixels.
  RECT LogicalToClient(const RECT& logical) const;
  // Finds text in the page text from the selection on (backward: before it;
  // without a selection from the current page's start or end), page by page
  // and round to where it began. A hit becomes the selection, on its page,
  // scrolled into view; highlightAll marks every other hit on that page too.
  // Case is compared by simple case folding; wholeWord wants no letter or
  // digit on either side. False when nothing is found (nothing changes).
  bool Search(const icu::UnicodeString& text, bool backward, bool highlightAll, bool matchCase, bool wholeWord);
  // The hits marked on the current page by the last search (characters
  // first to last), empty without them.
  std::vector<std::pair<int, int>> GetHighlightedHits() const;

protected:
  static constexpr double kDpi = 96.0;

  // Notifications: the current page, the zoom (percent) changed.
  virtual void OnPageChanged(int32_t /*page*/) {}
  virtual void OnZoomChanged(double /*percent*/) {}
  // What a call drawing the middle ground came to: the area is whole; the
  // time given (MiddlegroundDeadline) ran out first, to be taken up by the
  // next call; what was drawn no longer stands (the page's objects changed
  // since it was begun): it is cleared and begun again.
  enum class MiddleDrawn { kWhole, kMore, kAgain };
  // The layer over the paper of one page: dc maps nothing (pixels); the
  // subclass sets up its own mapping. With a deadline (MiddlegroundDeadline,
  // only when the middle ground keeps to the page) an area may take several
  // calls, each going on from where the last stopped: MiddlegroundState is
  // the subclass's own, empty at the first call and kept between the calls
  // of one area.
  virtual MiddleDrawn OnDrawMiddleground(HDC /*dc*/, int32_t /*page*/) { return MiddleDrawn::kWhole; }
  // When a call drawing the middle ground is to return (time_point::max(): not before it is whole).
  std::chrono::steady_clock::time_point MiddlegroundDeadline() const { return m_deadline; }
  std::any& MiddlegroundState() { return m_drawing ? m_drawing->state : m_wholeState; }
  // True when the middle ground draws on the page's pixels only: its context
  // is then clipped to the page, and the grey around it is kept; a paint then
  // draws the parts invalidated alone, and a scroll moves the picture and
  // draws what comes into view.
  virtual bool MiddlegroundKeepsToPage() const { return false; }
  // The client area OnDrawMiddleground draws (its context is clipped to
  // it): the window, or the part of it being drawn again.
  QRect MiddlegroundArea() const { return m_drawArea; }
  // After any change of the layout (zoom, scroll, size, page).
  virtual void OnLayoutChanged() {}
  // Moves on when what the middle ground is drawn from changes, as far as the
  // subclass can tell beyond its invalidations: a picture of the paper and
  // the middle ground kept from a whole drawing is shown again only while
  // this, the layout, the paper and the invalidations are as they were.
  virtual uint64_t MiddlegroundStamp() const { return 0; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // In select mode 1 a drag from page text selects text.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Layout();
  void UpdateOrigin();
  QSize PagePixels(double zoom) const;
  // The current page's pixels in the window (empty without a page).
  QRect PageRect() const;
  double FitZoom(int mode) const;
  // What drawPage draws the current paper from (0 without a document).
  uint64_t PaperStamp() const;
  // The paper kept for redrawing the middle ground alone is current.
  bool PaperKept() const;
  // What a whole drawing of paper and middle ground was made from.
  struct LayerKey {
    int32_t page = 0;
    double zoom = 0;
    POINT origin{0, 0};
    uint64_t paper = 0;
    uint32_t style = 0;
    uint64_t generation = 0;
    uint64_t middle = 0;
    bool operator==(const LayerKey& o) const {
      return page == o.page && zoom == o.zoom && origin.x == o.origin.x && origin.y == o.origin.y &&
             paper == o.paper && style == o.style && generation == o.generation && middle == o.middle;
    }
  };
  LayerKey CurrentLayerKey() const;
  // The kept whole drawing is the one the current state makes.
  bool KeptLayerCurrent() const;
  // The picture made from the kept whole drawing (the grey around it where
  // needed, the text selection over it).
  void ShowKeptLayer();
  // After a whole drawing of the middle ground on the picture: the second
  // whole drawing in a row from the same state is kept.
  void KeepLayer();
  // The picture shows the current page (none or the same), at its zoom and place.
  bool ShowsCurrentPage() const;
  void RenderPaper();
  // Draws the invalidated parts of a picture that is current otherwise;
  // false when the whole picture must be built.
  bool RenderParts();
  // The picture drawn until the deadline: at time_point::max() whole, as
  // RenderView; otherwise what is left goes into bands for later turns.
  cairo_surface_t* RenderUntil(std::chrono::steady_clock::time_point deadline);
  // The whole middle ground to draw again, in bands, over the picture shown
  // (`shown`: it shows the current page, zoom and place; else the paper
  // goes on it first).
  void BeginBands(bool shown);
  // The invalidated parts to the bands left to draw, before the rest.
  void TakeParts();
  // The strips begun that meet the area are begun again (their areas left to draw).
  void RestartStrips(const QRegion& area);
  // Draws bands until the deadline, each shown once whole.
  void DrawBands(std::chrono::steady_clock::time_point deadline);
  // The backdrop and the kept paper within a band of a back picture.
  void PrepareBand(cairo_surface_t* back, const QRect& area);
  // The next turn draws more of the bands, after a pause for the input waiting.
  void QueueTurn();
  static constexpr int kTurnBudgetMs = 20;
  static constexpr int kTurnPauseMs = 2;
  // Moves the picture and the kept paper with a scroll from the origin
  // `before`, the uncovered strips left to draw; false when the picture
  // cannot follow (the whole is built then).
  bool ShiftView(POINT before);
  // White and the current page within the page's pixels.
  void PaintPage(cairo_t* cr, const QRect& page) const;
  const std::vector<PageTextChar>& PageText() const;
  // The character nearest to a point, lines counting before columns; -1 without text.
  int NearestTextChar(POINT logical) const;
  // Clipped to the area when one is given.
  void DrawTextSelection(const QRegion* area = nullptr);

  PDFCtrlDocument* m_document = nullptr;
  std::weak_ptr<const void> m_alive;
  int32_t m_page = 0;
  double m_zoom = 1.0;
  int m_viewMode = kViewZoom;
  int m_pageLayout = 0;
  int m_selectMode = 0;
  uint32_t m_style = 0;
  POINT m_pageOrigin{0, 0};
  // The paper as last drawn (key: page, zoom, origin, size; only the page's
  // pixels) and the window's picture (paper plus middle ground).
  cairo_surface_t* m_paper = nullptr;
  cairo_surface_t* m_view = nullptr;
  int32_t m_paperPage = 0;
  double m_paperZoom = 0;
  POINT m_paperOrigin{0, 0};
  uint64_t m_paperStamp = 0;
  // The page's pixels of a whole drawing of paper and middle ground, shown
  // again in place of drawing them while its key holds (one a window, made
  // only when a state was drawn whole twice), and the key of the last whole
  // drawing; the invalidations counted.
  cairo_surface_t* m_kept = nullptr;
  LayerKey m_keptKey;
  bool m_keptValid = false;
  LayerKey m_lastWhole;
  uint64_t m_layerGeneration = 0;
  // The paper under the picture's middle ground (page -1: none yet).
  int32_t m_shownPage = -1;
  double m_shownZoom = 0;
  POINT m_shownOrigin{0, 0};
  uint64_t m_shownStamp = 0;
  bool m_middleDirty = true;
  // Client areas to draw again on a picture that is current otherwise, and
  // the area being drawn.
  QRegion m_dirtyArea;
  QRect m_drawArea;
  // The bands a paint left to draw (client areas on whole device pixels):
  // those of a whole sweep of the page and the parts changed since, which
  // go first; the strip of each being drawn on the back picture (what the
  // window shows keeps its pixels until the strip is whole), the one a call
  // draws now, and the areas of the picture a paint changed.
  struct Strip {
    QRect area;
    std::any state;
  };
  QRegion m_todo;
  QRegion m_urgent;
  std::unique_ptr<Strip> m_strip;
  std::unique_ptr<Strip> m_part;
  Strip* m_drawing = nullptr;
  int m_sweepStrips = 0;  // strips taken of the sweep since it began
  int m_partStrips = 0;   // strips taken of the parts since they last grew
  std::any m_wholeState;  // of a call drawing an area whole, outside the bands
  cairo_surface_t* m_back = nullptr;  // of the sweep's strip
  cairo_surface_t* m_backPart = nullptr;  // of the part's strip
  QRegion m_changed;
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
  bool m_turnQueued = false;
  // The page's place on m_view when the grey around it was last painted
  // (invalid: not kept), and whether anything else has drawn on it since.
  QRect m_viewBackdrop{0, 0, -1, -1};
  mutable bool m_viewDrawnOn = true;
  // The current page's text (cached) and its selection: characters first
  // to last of page m_selPage (-1: none).
  mutable std::vector<PageTextChar> m_text;
  mutable int32_t m_textPage = 0;
  mutable const PDFCtrlDocument* m_textDocument = nullptr;
  int m_selFirst = -1;
  int m_selLast = -1;
  int32_t m_selPage = 0;
  bool m_selecting = false;
  POINT m_selAnchor{0, 0};
  // The hand's drag (select mode 2) and the marquee (select mode 3): where
  // the press was and the scroll position then; the marquee's band.
  bool m_dragging = false;
  QPoint m_dragStart;
  QPoint m_dragScroll;
  QRubberBand* m_band = nullptr;
  // Every hit of the last search on page m_highlightPage.
  std::vector<std::pair<int, int>> m_highlights;
  int32_t m_highlightPage = 0;
};

// The kit's derived control the page view derives from.
class WBKPageViewCtrl : public PDFPageViewCtrl {
public:
  using PDFPageViewCtrl::PDFPageViewCtrl;
};

}  // namespace Viewkit
