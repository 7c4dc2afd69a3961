// Pen-tablet ink in the page view: an ink drawing over the client area,
// started with the default ink object's pen, fed by the tablet or the mouse,
// and committed as an ink object.
#include <QApplication>
#include <QResizeEvent>
#include <QTabletEvent>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "document/doc_window.h"
#include "corelib/qxtempfile.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "ink/ink_draw_tool.h"
#include "pageobjects/pw_inktool_object.h"
#include "uicommon/qxm_trace.h"
#include "view/ink_input.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"

namespace {

// Mouse input even when the tablet could be used (the settings' option word).
constexpr int32_t kInkByMouseOption = 0x1000;
// The ink drawing's frame: 2 pixels, dashed, red, along the client area's inside.
constexpr int kInkFrameWidth = 2;
constexpr COLORREF kInkFrameColour = RGB(255, 0, 0);
// The selection's bands a scroll draws again one by one; beyond, the area around them.
constexpr size_t kBandsOneByOne = 16;

bool isInkMode(int mode) { return mode == 56 || mode == 57; }

}  // namespace

bool CPenwickView::IsInkToolActive() const { return m_inkTool && CInkDrawTool::IsLoaded() && m_inkTool->IsOpen(); }

bool CPenwickView::StartInkDrawing() {
  if (!m_inkTool || m_inkDrawing || !m_doc || !GetCurrentPageNumber()) return false;
  QXMFCCommon::qxm_DebugTrace(0, "CPenwickView::StartInkDrawing ---sss---");
  m_inkInput->AnnounceTablets();
  // A drawing starts with the pen: the eraser only takes away what this
  // drawing wrote.
  auto* pen = dynamic_cast<CPWInkToolObject*>(m_doc->m_defaultObjects.Get(PWOBJ_INKTOOL));
  if (pen && pen->GetPenType() != 0) pen->SetPenType(0);
  const RECT client = GetClientRect();
  if (!m_inkTool->Open(client.left, client.top, client.right, client.bottom, float(GetZoomRatio()))) {
    QXMFCCommon::qxm_DebugTrace(0, "CPenwickView::StartInkDrawing ---eee---");
    return false;
  }
  // The tool prefers the tablet when it found one; the setting keeps the mouse.
  const CPWSettings* settings = GetAppContext().settings;
  const bool useMouse = !m_inkTool->IsTablet() || (settings && (settings->m_optionFlags & kInkByMouseOption));
  m_inkTool->SetUseMouse(useMouse);
  if (pen) {
    m_inkTool->SetPenType(pen->GetPenType());
    m_inkTool->SetPenColor(COLORREF(pen->GetPenColor()));
    m_inkTool->SetPenAlphaPercent(pen->GetPenOpacity());
    m_inkTool->SetUsePressure(!useMouse && pen->IsUsePressure());
    m_inkTool->SetPenWidth(pen->GetPenWidth());
    m_inkTool->SetImageDpi(pen->GetImageDpi());
  }
  if (!m_inkMemDC) m_inkMemDC = gdi::createContextForSurface(RenderViewForDrawing(), static_cast<int>(GetDpi()));
  m_inkTool->SetMemHDC(m_inkMemDC);
  m_inkDrawing = true;
  InvalidateAll();
  QXMFCCommon::qxm_DebugTrace(0, "CPenwickView::StartInkDrawing ---eee---");
  return true;
}

void CPenwickView::CommitInkStrokes(bool restart) {
  // Committing changes the mode, which asks for a commit again.
  if (!m_inkTool || !m_inkDrawing || m_inkCommitting || !m_doc) return;
  m_inkCommitting = true;
  QXMFCCommon::qxm_DebugTrace(0, "CPenwickView::CommitInkStrokes ---sss---");
  const bool active = IsInkToolActive();
  if (active) {
    if (m_inkTool->IsTablet()) m_inkTool->SetUseMouse(true);
    m_inkTool->TabletClose();
  }
  if (!restart) {
    m_doc->SetInsertMode(0);
    SetViewCursor(CursorRole::kArrow);
  }
  if (active && m_inkTool->GetStrokeCount() > 0 && GetCurrentPageNumber()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      // Both files are made anew in the temporary folder and removed once the
      // document holds their contents.
      QXCommonNS::QXTempFile image(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(u".png"));
      QXCommonNS::QXTempFile inkData(nullptr, icu::UnicodeString(u"ink"), icu::UnicodeString(u".bin"));
      std::string imagePath, inkPath;
      icu::UnicodeString(image.getFileName()).toUTF8String(imagePath);
      icu::UnicodeString(inkData.getFileName()).toUTF8String(inkPath);
      RECT bounds{0, 0, 0, 0}, pixels{0, 0, 0, 0};
      if (m_inkTool->SaveStrokes(imagePath, &inkPath, bounds, &pixels)) {
        const RECT client = GetClientRect();
        const POINT topLeft = DeviceToLogical(POINT{client.left, client.top});
        const POINT bottomRight = DeviceToLogical(POINT{client.right, client.bottom});
        // The strokes' client pixels go through the view's mapping, so the
        // object lands where it was drawn at any zoom and scroll position.
        const POINT a = DeviceToLogical(POINT{client.left + pixels.left, client.top + pixels.top});
        const POINT b = DeviceToLogical(POINT{client.left + pixels.right, client.top + pixels.bottom});
        const RECT frame{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        m_doc->AddInkToolObject(icu::UnicodeString(image.getFileName()), icu::UnicodeString(inkData.getFileName()),
                                frame, RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, bounds);
      }
    } catch (...) {
      // No temporary file could be made: the strokes stay unsaved.
    }
    QApplication::restoreOverrideCursor();
  }
  m_inkTool->SetMemHDC(nullptr);
  m_inkTool->Close();
  if (m_inkMemDC) {
    DeleteDC(m_inkMemDC);
    m_inkMemDC = nullptr;
  }
  m_inkDrawing = false;
  InvalidateAll();
  m_inkCommitting = false;
  if (restart) StartInkDrawing();
  else GetDocWindow().UpdateProperties(2);
  QXMFCCommon::qxm_DebugTrace(0, "CPenwickView::CommitInkStrokes ---eee---");
}

void CPenwickView::CommitInkForScroll() {
  if (m_inkDrawing && m_doc) CommitInkStrokes(m_doc->m_bContinuous);
}

void CPenwickView::OnActivateView() {
  if (m_inkPenInput) SetActiveInkPenInput(m_inkPenInput.get());
  // The page may have been laid out anew meanwhile (a fit to the window).
  if (m_editBox) m_editBox->Resume();
  if (m_inkDrawing && IsInkToolActive()) {
    m_inkTool->TabletOverlap();
    InvalidateAll();
  }
}

void CPenwickView::OnDeactivateView() {
  CommitInkStrokes(false);
  if (editBox && editBox->IsVisible()) editBox->SaveEditBoxWnd(false);
  if (m_inkPenInput && &GetActiveInkPenInput() == m_inkPenInput.get()) SetActiveInkPenInput(nullptr);
}

CPenwickView::CursorRole CPenwickView::InkCursorRole() const {
  const bool marker = m_inkTool->GetPenType() == 2;
  if (m_inkTool->GetUseMouse()) return marker ? CursorRole::kInkMouseMarker : CursorRole::kInkMouse;
  return marker ? CursorRole::kInkTabletMarker : CursorRole::kInkTablet;
}

void CPenwickView::ShowInkInput() {
  // The kit drew a pen's new piece on the window's picture; what the eraser
  // took away shows once the page is drawn again under the ink.
  if (m_inkTool->GetPenType() == 2) InvalidateMiddleground();
  viewport()->update();
}

bool CPenwickView::ForwardInkMouse(const QMouseEvent& event) {
  if (!IsInkToolActive()) return false;
  const bool taken = m_inkInput->HandleMouse(event);
  if (taken) ShowInkInput();
  return taken;
}

bool CPenwickView::InkLayerShown() const {
  return m_doc && isInkMode(m_doc->m_insertMode) && m_inkDrawing && IsInkToolActive();
}

bool CPenwickView::MiddlegroundKeepsToPage() const { return !m_inkMemDC && !InkLayerShown(); }

void CPenwickView::DrawInkLayer(HDC dc) {
  if (!InkLayerShown()) return;
  const RECT c = GetClientRect();
  const int saved = SaveDC(dc);
  HPEN pen = CreatePen(PS_DASH, kInkFrameWidth, kInkFrameColour);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The pen's middle one pixel in, so that both pixels lie inside.
  Rectangle(dc, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1);
  RestoreDC(dc, saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  m_inkTool->DrawInk(dc);
}

void CPenwickView::resizeEvent(QResizeEvent* event) {
  CommitInkStrokes(false);
  m_resizing = true;
  WBKPageViewCtrl::resizeEvent(event);
  m_resizing = false;
}

void CPenwickView::scrollContentsBy(int dx, int dy) {
  // Committed where the strokes were written, before the page moves.
  CommitInkForScroll();
  WBKPageViewCtrl::scrollContentsBy(dx, dy);
  // The hatched bands of the selection keep to the window's pixels, not the
  // page's: where the picture moved with the page they are drawn again.
  if (!m_doc || m_doc->m_currentPage < 1 || m_doc->m_currentPage > m_doc->GetPageCount()) return;
  std::vector<QRect> bands;
  for (CPWObject* o : m_doc->GetPage(m_doc->m_currentPage)) {
    if (!o || !o->IsSelected()) continue;
    PageArea area;
    o->GetRect(area.rect, 1);
    area.margin = PageObjectIndex::kHandlePixels;
    const RECT d = PageAreaToDevice(area);
    bands.emplace_back(QPoint(d.left, d.top), QPoint(d.right, d.bottom));
  }
  // Many bands are drawn again as the one area around them (as the parts' drawing would take
  // them): a region grown band by band costs more than the drawing.
  if (bands.size() > kBandsOneByOne) {
    QRect around;
    for (const QRect& r : bands) around |= r;
    InvalidateMiddleground(around);
    return;
  }
  for (const QRect& r : bands) InvalidateMiddleground(r);
}

void CPenwickView::wheelEvent(QWheelEvent* event) {
  CommitInkForScroll();
  if ((event->modifiers() & Qt::ControlModifier)) {
    // The control zooms.
    StoreEditBox();
    CommitInkStrokes(false);
  }
  WBKPageViewCtrl::wheelEvent(event);
}

bool CPenwickView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
      // The tablet's packets count as handled only while the tool is active.
      auto* tablet = static_cast<QTabletEvent*>(event);
      if (!IsInkToolActive() || !m_inkInput->HandleTablet(*tablet)) {
        tablet->ignore();
        return false;
      }
      tablet->accept();
      ShowInkInput();
      return true;
    }
    default:
      return WBKPageViewCtrl::viewportEvent(event);
  }
}
