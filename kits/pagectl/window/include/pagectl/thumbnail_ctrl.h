// The page-view kit's thumbnail control: the pages of a PDFCtrlDocument as
// small pictures in one scrolling column, each with its number below, drawn
// through renderPage into a cairo surface the size of the window. A click
// chooses a page; files dropped on it are handed on. Pictures are made only
// for the pages in sight and kept while their pages are near the ones in
// sight (they are drawn again when they come back); a subclass draws its own
// layer over each page's paper (OnDrawThumbnail).
#pragma once
#include <QAbstractScrollArea>
#include <QRect>

#include <cairo.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

namespace Viewkit {

class PDFCtrlDocument;

// The heap of a process that shows the controls' pictures: blocks freed (poppler's page surfaces,
// the bands and layers) kept on it up to 64 MB at its top, and blocks up to 32 MB taken from it,
// so that each picture reuses the pages the last one faulted in instead of the heap being handed
// back and faulted in again. Called once, at the program's start.
void KeepHeapForPictures();

// Qt's font database, destroyed with the application, destroys fontconfig's current
// configuration, loading it first (every file it includes) where nothing in the process asked
// for it: a process whose text Qt never drew (the controls' labels are drawn by platform/gdi)
// would read the whole configuration at its end. Called once the application is made: as it
// ends, an empty configuration takes the place of the current one, which is dropped.
void EndFontConfigWithTheApplication();

class PDFThumbnailCtrl : public QAbstractScrollArea {
public:
  // The longer side of a page's picture, and the room around it, in pixels.
  static constexpr int kThumbnailSize = 128;
  static constexpr int kMargin = 8;
  static constexpr int kLabelHeight = 18;
  // The objects' layer is drawn with as many pixels as the page view has at
  // 100 %, but at most this many across one of the picture's.
  static constexpr int kLayerFinenessLimit = 8;
  // Pictures are kept for the pages in sight and for as many pages again,
  // at least this many, before and after them.
  static constexpr int kKeptPagesAround = 12;

  explicit PDFThumbnailCtrl(QWidget* parent = nullptr);
  ~PDFThumbnailCtrl() override;

  // The window class name and identifier of the kit's creation call; the
  // control shows itself (visible) as a child of parent.
  bool Create(const char* className, QWidget* parent, int32_t id);
  int32_t GetDlgCtrlID() const { return m_id; }
  void SetCtrlStyle(uint32_t style) { m_style = style; }
  uint32_t GetCtrlStyle() const { return m_style; }

  // Binds the document (not owned; null unbinds) and shows its pages from the first.
  void SetPDFDocument(PDFCtrlDocument* document);
  // The bound document, null once it has been destroyed.
  PDFCtrlDocument* GetPDFDocument() const { return m_alive.expired() ? nullptr : m_document; }
  // Scrolls the page into sight and marks it; false for no such page.
  bool GotoPage(int32_t page);
  // The marked page (0: none).
  int32_t GetCurrentPage() const { return m_current; }

  // A page's picture (made when missing; owned by the control, valid until
  // the next paint), or null.
  cairo_surface_t* GetThumbnail(int32_t page);
  // The bytes of the pictures kept (papers and pictures), and their pages.
  size_t GetKeptPictureBytes() const;
  std::vector<int32_t> GetKeptPages() const;
  // The picture of a page (0: of every page) is made again, over the kept
  // paper, when it is next shown.
  void InvalidatePage(int32_t page);
  // Only a part of a page's picture, given in twips of the page as turned
  // for display and widened by `margin` of the picture's pixels, is drawn
  // again over the kept paper: the rows of the picture it meets, across the
  // columns it meets.
  void InvalidatePageArea(int32_t page, const RECT& twips, int margin);
  // Many parts of a page at once, as one repaint.
  void InvalidatePageAreas(int32_t page, const std::vector<RECT>& twips, int margin);
  // Every page is drawn anew, its paper included (pages turned or resized).
  void ReloadPages();
  // Where a page's picture lies in the window (viewport pixels).
  QRect GetThumbnailRect(int32_t page) const;
  // The page under a viewport point, 0 for none.
  int32_t HitTest(const QPoint& point) const;
  // The window's picture as it is painted now.
  cairo_surface_t* RenderView();
  // A turn of the event loop is still to make (a part of) the pictures in sight.
  bool HasPicturesQueued() const { return m_picturesQueued; }

protected:
  // Callbacks: a notification of the kit (nothing by default), the page
  // chosen by a click (true when it was shown), files dropped in their order.
  virtual void OnThumbnailNotify(int /*code*/) {}
  virtual bool OnPageChosen(int32_t /*page*/) { return false; }
  virtual void OnFilesDropped(const std::vector<icu::UnicodeString>& /*paths*/) {}
  // What a call drawing a layer came to: the layer is whole; the time given
  // (ThumbnailDeadline) ran out first, to be taken up by the next call; what
  // the layer holds no longer stands (the page's objects changed since it was
  // begun): it is cleared and begun again.
  enum class LayerDrawn { kWhole, kMore, kAgain };
  // The layer over a page's paper: dc maps twips of the page as turned for
  // display (MM_ANISOTROPIC) to the layer's pixels. ThumbnailArea is the part
  // being drawn, in those twips (the whole page or a part drawn again). A
  // layer may take several calls, each going on from where the last stopped:
  // ThumbnailLayerState is the subclass's own, empty at the first call and
  // kept between the calls of one layer.
  virtual LayerDrawn OnDrawThumbnail(HDC /*dc*/, int32_t /*page*/) { return LayerDrawn::kWhole; }
  // Whether OnDrawThumbnail draws anything on the page: a page without a layer
  // is its paper, and no layer is made for it.
  virtual bool HasThumbnailLayer(int32_t /*page*/) const { return false; }
  // While true the pictures wait, asked again after a pause (the window's page view, say, still
  // paints: its turns go first).
  virtual bool PicturesWait() const { return false; }
  RECT ThumbnailArea() const { return m_drawnArea; }
  // Twips of the page in one of the window's logical pixels of the picture, while it is drawn.
  double ThumbnailPixel() const { return m_drawnPixel; }
  // When a call drawing a layer is to return (time_point::max(): not before it is whole).
  std::chrono::steady_clock::time_point ThumbnailDeadline() const { return m_deadline; }
  std::any& ThumbnailLayerState() { return m_work->state; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  int CellHeight() const { return kThumbnailSize + kLabelHeight + 2 * kMargin; }
  // A page's picture's device pixels per point at the ratio (0 without a size).
  double PictureZoom(int32_t page, double ratio) const;
  void Layout();
  void ClearPictures();
  // Drops the pictures of the pages outside first..last.
  void KeepPictures(int32_t first, int32_t last);
  void Choose(int32_t page);
  // Makes the pictures of the pages in sight once the present event is done
  // (or after a pause, which lets the window take its input first).
  void MakePicturesLater(int pauseMs = 0);
  // Makes a page's picture, or draws again its stale rows, until the time
  // given (ms) is spent: a new picture shows its paper, and a changed one
  // what it showed, until the layer over those rows is whole. True when the
  // picture is whole; `changed` tells whether its pixels changed.
  bool MakeSomeOf(int32_t page, int budgetMs, bool* changed = nullptr);
  // A turn of the event loop draws for at most kTurnBudgetMs, the next comes
  // kTurnPauseMs after it: input and paints waiting meanwhile go first.
  static constexpr int kTurnBudgetMs = 15;
  static constexpr int kTurnPauseMs = 2;
  static constexpr int kWaitPauseMs = 10;
  // A page's paper at the ratio, rendered when not kept; null when it cannot be.
  cairo_surface_t* PaperOf(int32_t page, double ratio);
  // Whether a page's picture still has rows to draw (stale, or under the layer being drawn).
  bool Pending(int32_t page) const { return m_stale.count(page) != 0 || (m_work && m_work->page == page); }
  // Draws the stale rows of a page's picture, a run of them at a time, each
  // under one layer drawn (over as many calls as it takes) and shrunk onto
  // the paper there, until the deadline; true when none is left.
  bool DrawStale(int32_t page, cairo_surface_t*& picture, cairo_surface_t* paper,
                 std::chrono::steady_clock::time_point deadline, bool* changed);
  // The layer being drawn is dropped; its rows stale again when `restale`.
  void DropWork(bool restale);

  // The one layer being drawn: the picture's device pixels it covers, fine
  // times finer, over as many turns as it takes, each object of the page
  // drawn on it once.
  struct LayerWork {
    int32_t page = 0;
    QRect area;
    double zoom = 0;
    int fine = 1;
    cairo_surface_t* layer = nullptr;
    std::any state;
    ~LayerWork();
  };
  std::unique_ptr<LayerWork> m_work;
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();

  PDFCtrlDocument* m_document = nullptr;
  std::weak_ptr<const void> m_alive;
  int32_t m_id = 0;
  uint32_t m_style = 0;
  int32_t m_current = 0;
  // Each page's paper as rendered, and its picture (the paper with the layer).
  std::map<int32_t, cairo_surface_t*> m_papers;
  std::map<int32_t, cairo_surface_t*> m_pictures;
  // The rows of a picture to draw again, each with the columns that changed
  // in it (device pixels): a part is marked in time of its height, however
  // many parts come at once, and the rows go as bands from the top.
  class StaleRows {
  public:
    void Add(const QRect& part);
    bool IsEmpty() const { return m_count == 0; }
    // The next stale rows in a run, at most `rows` from the first, as one band
    // (the columns of all of them), taken off; an empty band when none is stale.
    QRect TakeBand(int rows);

  private:
    std::vector<std::pair<int, int>> m_columns;  // per row: left and right, exclusive; none while left >= right
    int m_count = 0;
    int m_first = 0;  // no row above is stale
  };
  // The parts of pages' pictures to draw again.
  std::map<int32_t, StaleRows> m_stale;
  RECT m_drawnArea{0, 0, 0, 0};
  double m_drawnPixel = 0;
  cairo_surface_t* m_view = nullptr;
  bool m_picturesQueued = false;
};

}  // namespace Viewkit
