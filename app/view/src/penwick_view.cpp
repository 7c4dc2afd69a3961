#include "view/penwick_view.h"
#include "view/view_text_edit.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "commands/command_dialogs.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "ink/ink_draw_tool.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_object.h"
#include "pagectl/pdfctrl_document.h"
#include "view/ink_input.h"

namespace {

// Commands of the view (menu texts in the resources).
constexpr uint32_t kCmdFirstPage = 32771;
constexpr uint32_t kCmdPreviousPage = 32772;
constexpr uint32_t kCmdNextPage = 32773;
constexpr uint32_t kCmdLastPage = 32774;
constexpr uint32_t kCmdPageBox = 32775;
constexpr uint32_t kCmdWholePage = 32776;
constexpr uint32_t kCmdFitWidth = 32777;
constexpr uint32_t kCmdZoomIn = 32778;
constexpr uint32_t kCmdZoomOut = 32779;
constexpr uint32_t kCmdZoomBox = 32780;
constexpr uint32_t kCmdZoomDialog = 33051;
constexpr uint32_t kCmdAnnotations = 33667;

constexpr double kZoomEpsilon = 1e-6;

// The zoom asked for in the number dialog, from 10 to 6400 %.
void AskZoom(CPenwickView& view) {
  CPWNumberRequest r;
  r.captionId = 22514;
  r.labelId = 22521;
  r.unit = icu::UnicodeString(u"%");
  r.initial = static_cast<float>(view.GetZoomRatio() * 100.0);
  r.lower = 10;
  r.upper = 6400;
  double value = 0.0;
  if (GetCommandDialogs().EditNumber(r, value)) view.SetZoomPercent(value);
}

}  // namespace

CPenwickView::CPenwickView(CPenwickDoc* doc, QWidget* parent) : WBKPageViewCtrl(parent), m_doc(doc) {
  setObjectName("CPenwickView");
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  SetPageLayout(0);
  SetSelectMode(0, 104);
  SetViewMode(kViewFitWidth, true);
  const CPWSettings* settings = GetAppContext().settings;
  const bool annotations = settings && (settings->m_optionFlags & 0x200);
  SetCtrlStyle(annotations ? kStyleAnnotationsShown : kStyleAnnotationsHidden);
  if (m_doc) {
    m_doc->AddView(this);
    if (m_doc->m_pPdfDocument) {
      // The control starts on page 1 and says so; the document's page is
      // read before that.
      const int32_t page = m_doc->m_currentPage;
      SetPDFDocument(m_doc->m_pPdfDocument.get());
      if (page > 0) GotoPage(page);
    }
  }
  SyncMapping();
  m_editBox = std::make_unique<CPWViewEditBox>(*this);
  editBox = m_editBox.get();
  // The kit knows the window only as a handle; it draws on m_inkMemDC.
  m_inkTool = std::make_unique<CInkDrawTool>(reinterpret_cast<HWND>(viewport()));
  m_inkInput = std::make_unique<CInkQtInput>(*m_inkTool);
  m_inkPenInput = std::make_unique<CPWInkToolPenInput>(*m_inkTool);
}

CPenwickView::~CPenwickView() {
  // A preview still open (it lives on the main window) ends with its view,
  // while the document is still there.
  if (PWPreviewView* preview = m_preview.data()) {
    preview->onClosed = nullptr;
    delete preview;
  }
  editBox = nullptr;
  if (&GetActiveInkPenInput() == m_inkPenInput.get()) SetActiveInkPenInput(nullptr);
  if (m_inkDrawing) {
    // Closing the window throws the strokes away; the document asked first.
    m_inkTool->SetMemHDC(nullptr);
    m_inkTool->Close();
  }
  if (m_inkMemDC) DeleteDC(m_inkMemDC);
  if (m_doc) m_doc->RemoveView(this);
  AppContext& app = GetAppContext();
  if (app.activeView == this) app.activeView = nullptr;
}

// ---- mapping

void CPenwickView::SyncMapping() {
  zoom = GetZoomRatio();
  dpiX = dpiY = GetDpi();
  origin = GetPageOrigin();
  rotation = 0;  // objects live on the page as turned for display
  const int32_t page = GetCurrentPageNumber();
  const SIZE size = page ? GetRotationPageSize(page) : SIZE{0, 0};
  pageWidth = size.cx;
  pageHeight = size.cy;
  hasCurrentPage = page > 0;
  clientRect = GetClientRect();
}

void CPenwickView::OnLayoutChanged() {
  SyncMapping();
  // The open text box stays over its object as the page scrolls or is laid
  // out anew.
  if (m_editBox) m_editBox->FollowView();
}

HDC CPenwickView::GetPageDC() {
  cairo_surface_t* surface = RenderViewForDrawing();
  if (!surface || !GetCurrentPageNumber()) return nullptr;
  HDC dc = gdi::createContextForSurface(surface, static_cast<int>(GetDpi()));
  if (dc && !PreparePageDC(dc)) {
    DeleteDC(dc);
    return nullptr;
  }
  return dc;
}

void CPenwickView::ReleasePageDC(HDC dc) {
  if (!dc) return;
  DeleteDC(dc);
  // What was drawn on the window's picture shows now.
  if (cairo_surface_t* s = GetViewSurface()) cairo_surface_mark_dirty(s);
  viewport()->update();
}

bool CPenwickView::PreparePageDC(HDC dc) {
  const int32_t page = GetCurrentPageNumber();
  if (!page || !SetupPageMapMode(dc, page)) return false;
  SetGraphicsMode(dc, GM_ADVANCED);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  return true;
}

// ---- drawing

void CPenwickView::GetObjectsNear(const RECT& area, std::vector<CPWObject*>& objects) {
  objects.clear();
  if (!m_doc) return;
  const int32_t page = m_doc->m_currentPage;
  if (page < 1 || page > m_doc->GetPageCount()) return;
  if (page != m_indexPage) {
    m_indexPage = page;
    m_index.MarkChanged();
  }
  m_index.Sync(m_doc->GetPage(page), PageObjectIndex::ShownReach(*m_doc, *this));
  const SIZE d = DeviceToLogicalSize(SIZE{kPenReach, kPenReach});
  m_index.Query(RECT{area.left - d.cx, area.top - d.cy, area.right + d.cx, area.bottom + d.cy}, objects);
}

void CPenwickView::ObjectsAtClient(POINT client, std::vector<CPWObject*>& objects) {
  // A hit test takes points a few pixels beside a frame or a line.
  const POINT at = DeviceToLogical(client);
  const SIZE d = DeviceToLogicalSize(SIZE{kHitReach, kHitReach});
  GetObjectsNear(RECT{at.x - d.cx, at.y - d.cy, at.x + d.cx, at.y + d.cy}, objects);
}

namespace {

// The objects of an area drawn over several calls: the page's list as it was
// when the area was begun (what was drawn stands while the list is the same;
// a changed object's area is drawn again on its own), the area (page twips),
// those that meet it, the next to draw, and which of them leave their handles
// to a later one.
struct MiddleJob {
  bool held = false;
  std::vector<CPWObject*> page;
  RECT area{0, 0, 0, 0};
  std::vector<CPWObject*> near;
  size_t next = 0;
  std::vector<char> handlesLeft;
};

}  // namespace

CPenwickView::MiddleDrawn CPenwickView::OnDrawMiddleground(HDC dc, int32_t page) {
  if (!m_doc) return MiddleDrawn::kWhole;
  const int32_t drawn = GetCurrentPageNumber();
  if (drawn < 1 || drawn > m_doc->GetPageCount()) return MiddleDrawn::kWhole;
  const CPWObjectArray& objects = m_doc->GetPage(drawn);
  std::any& state = MiddlegroundState();
  auto* job = std::any_cast<MiddleJob>(&state);
  if (job && (!job->held || job->page != objects)) return MiddleDrawn::kAgain;
  const auto deadline = MiddlegroundDeadline();
  const bool timed = deadline != std::chrono::steady_clock::time_point::max();
  if (!job) {
    MiddleJob fresh;
    // Only the objects that meet the area drawn.
    const QRect a = MiddlegroundArea();
    const POINT p0 = DeviceToLogical(POINT{a.left(), a.top()});
    const POINT p1 = DeviceToLogical(POINT{a.left() + a.width(), a.top() + a.height()});
    fresh.area = RECT{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
    GetObjectsNear(fresh.area, fresh.near);
    // The list to hold against is kept only where the drawing may stop.
    if (timed) {
      fresh.held = true;
      fresh.page = objects;
    }
    state = std::move(fresh);
    job = std::any_cast<MiddleJob>(&state);
  }
  SaveDC(dc);
  if (!PreparePageDC(dc)) {
    RestoreDC(dc, -1);
    return MiddleDrawn::kWhole;
  }
  // Objects are clipped to the page of the call-back.
  const SIZE size = GetRotationPageSize(page);
  IntersectClipRect(dc, 0, 0, size.cx, size.cy);
  bool whole = true;
  {
    CPWGdiCanvas canvas(dc, nullptr);
    // The objects' parts in pixels at this view's zoom, on its pixels.
    canvas.SetDrawnAt(PWDrawnAt{Scale(), this, m_doc});
    PWPagePaint paint;
    paint.flags = PWPagePaint::kTrackers;
    paint.objects = &job->near;
    paint.first = job->next;
    paint.next = &job->next;
    paint.handlesLeft = &job->handlesLeft;
    // A selected object that the area's list would leave out unselected is there for its
    // handles alone: an object meeting a band beside it is drawn in that band only.
    PageObjectIndex::Reach itself = PageObjectIndex::ShownReach(*m_doc, *this);
    itself.handles = 0;
    const SIZE d = DeviceToLogicalSize(SIZE{kPenReach, kPenReach});
    const RECT& a = job->area;
    const RECT near{a.left - d.cx, a.top - d.cy, a.right + d.cx, a.bottom + d.cy};
    paint.handlesOnly = [itself, near](const CPWObject& o) {
      const RECT f = PageObjectIndex::IndexedFrame(o, itself);
      return f.left > near.right || near.left > f.right || f.top > near.bottom || near.top > f.bottom;
    };
    if (timed) paint.stop = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    whole = DrawPageObjects(*m_doc, drawn, canvas, paint) || job->next >= job->near.size();
  }
  RestoreDC(dc, -1);
  if (!whole) return MiddleDrawn::kMore;
  DrawInkLayer(dc);
  return MiddleDrawn::kWhole;
}

uint64_t CPenwickView::MiddlegroundStamp() const {
  uint64_t h = CPWObject::StateStamp() * 0x9E3779B97F4A7C15ull ^ CPWObject::SelectionStamp();
  if (m_doc) {
    const int32_t page = m_doc->m_currentPage;
    h = h * 31 + static_cast<uint64_t>(page);
    h = h * 31 + reinterpret_cast<uintptr_t>(m_doc->m_pFocusedObject);
    h = h * 31 + reinterpret_cast<uintptr_t>(m_doc->m_pEditingObject);
    h = h * 4 + (m_doc->m_showObjectNames ? 2 : 0) + (m_doc->m_showSequenceNumbers ? 1 : 0);
    // The guides and their colours, and the labels' colour, drawn from the program's settings.
    const AppContext& app = GetAppContext();
    if (const CPWSettings* settings = app.settings) {
      h = h * 31 + static_cast<uint32_t>(settings->m_optionFlags);
      h = h * 31 + static_cast<uint32_t>(settings->m_textBoxColor);
      h = h * 31 + static_cast<uint32_t>(settings->m_fieldBoxColor);
    }
    if (app.activeView) h = h * 31 + static_cast<uint32_t>(app.activeView->seqNoColor);
    if (page >= 1 && page <= m_doc->GetPageCount()) {
      const CPWObjectArray& objects = m_doc->GetPage(page);
      h = h * 31 + objects.size();
      h = h * 31 + reinterpret_cast<uintptr_t>(objects.empty() ? nullptr : &objects[0]);
    }
  }
  return h;
}

void CPenwickView::InvalidateAll() {
  InvalidateMiddleground();
  viewport()->update();
}

void CPenwickView::OnInvalidatePage(CPenwickDoc* doc, const PageArea& area) {
  if (doc != m_doc) return;
  // What changes on a page repaints it: its objects may have moved.
  m_index.MarkChanged();
  if (!area.wholeView && area.page != GetCurrentPageNumber()) return;
  const RECT d = PageAreaToDevice(area);
  InvalidateMiddleground(QRect(QPoint(d.left, d.top), QPoint(d.right, d.bottom)));
}

void CPenwickView::StoreEditBox() {
  if (GetAppContext().activeView != this) return;
  if (InPlaceTextEditor* box = editBox; box && box->IsVisible()) box->SaveEditBoxWnd(true);
}

void CPenwickView::OnUpdate(CPenwickDoc* doc, UpdateHint hint, void*) {
  if (doc != m_doc || !m_doc) return;
  m_index.MarkChanged();
  switch (hint) {
    case UpdateHint::kDocumentLoaded: {
      const int32_t page = m_doc->m_currentPage;
      SetPDFDocument(m_doc->m_pPdfDocument.get());
      if (page > 0) GotoPage(page);
      m_viewRestored = false;
      if (m_doc->m_initialScale != 0.0f) SetZoomRatio(m_doc->m_initialScale * 100.0, true);
      if (m_doc->m_initialViewMode == kViewWholePage || m_doc->m_initialViewMode == kViewFitWidth)
        SetViewMode(m_doc->m_initialViewMode, true);
      m_viewRestored = true;
      // A document opens at its page's top-left corner.
      ResetView(false, true);
      if (m_doc->m_pFocusedObject) EnsureObjectVisible(*m_doc->m_pFocusedObject);
      InvalidateAll();
      break;
    }
    case UpdateHint::kClosing:
      if (editBox && editBox->IsVisible()) editBox->SaveEditBoxWnd(true);
      [[fallthrough]];
    case UpdateHint::kResetView:
    case UpdateHint::kPagesRotated:
    case UpdateHint::kStoreEditor:
      StoreEditBox();
      ResetView(true, false);
      InvalidateAll();
      break;
    case UpdateHint::kSelectionChanged:
    case UpdateHint::kPageChanged:
      break;
    default:
      InvalidateAll();
      break;
  }
}

// ---- page and zoom

void CPenwickView::OnPageChanged(int32_t page) {
  SyncMapping();
  if (!m_doc) return;
  // The text box being typed in is stored while its page is still the
  // document's current one: its undo step belongs to that page.
  StoreEditBox();
  m_doc->DeselectAllExcept(-1);
  m_doc->m_currentPage = page;
  m_doc->m_bRecalculate = true;
  m_doc->PostRecalculate();
  const SIZE size = GetRotationPageSize(page);
  m_doc->SetStatusBarPageSize(size.cx, size.cy);
  if (onPageShown) onPageShown(page, GetPageCount());
  m_doc->UpdateAllViews(UpdateHint::kPageChanged, nullptr);
}

void CPenwickView::OnZoomChanged(double percent) {
  SyncMapping();
  if (onZoomShown) onZoomShown(percent);
  if (!m_doc) return;
  m_doc->m_viewScale = Scale();
  // What is saved with the project is how the document is shown now, once
  // the stored way has been restored.
  if (m_viewRestored) m_doc->m_initialViewMode = GetViewMode();
  // A zoom asked for stores the text box; one that the window's size made
  // (fit width, whole page) leaves it open, scaled anew, for the typing to go on.
  if (!m_resizing) StoreEditBox();
}

void CPenwickView::SetZoomPercent(double percent) {
  StoreEditBox();
  CommitInkStrokes(false);
  SetZoomRatio(percent, true);
}

bool CPenwickView::GotoPageNumber(int32_t page) {
  if (!IsOpen() || page < 1 || page > GetPageCount()) return false;
  StoreEditBox();
  CommitInkStrokes(false);
  return GotoPage(page);
}

void CPenwickView::EnsureObjectVisible(const CPWObject& object) {
  const int32_t page = GetCurrentPageNumber();
  if (!page || !GetPDFDocument()) return;
  RECT r{0, 0, 0, 0};
  object.GetRect(r, 1);
  // From the page as displayed back to control coordinates.
  const SIZE turned = GetRotationPageSize(page);
  const int32_t rot = GetPDFDocument()->getPageRotation(page);
  auto back = [&](LONG x, LONG y) -> POINT {
    switch (rot) {
      case 90: return POINT{y, turned.cx - x};
      case 180: return POINT{turned.cx - x, turned.cy - y};
      case 270: return POINT{turned.cy - y, x};
      default: return POINT{x, y};
    }
  };
  const POINT a = back(r.left, r.top), b = back(r.right, r.bottom);
  EnsureVisible(page, RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

RECT CPenwickView::GetVisiblePageRect() const {
  if (!GetCurrentPageNumber()) return RECT{0, 0, 0, 0};
  const RECT c = GetClientRect();
  const POINT a = DeviceToLogical(POINT{c.left, c.top}), b = DeviceToLogical(POINT{c.right, c.bottom});
  RECT r{std::max<LONG>(a.x, 0), std::max<LONG>(a.y, 0), std::min(b.x, pageWidth), std::min(b.y, pageHeight)};
  if (r.right < r.left || r.bottom < r.top) return RECT{0, 0, 0, 0};
  return r;
}

icu::UnicodeString CPenwickView::GetPositionText(POINT client) const {
  const int32_t page = GetCurrentPageNumber();
  if (!page || !GetPDFDocument()) return icu::UnicodeString();
  const RECT c = GetClientRect();
  if (client.x < c.left || client.y < c.top || client.x >= c.right || client.y >= c.bottom) return {};
  const CPWSettings* settings = GetAppContext().settings;
  return PositionText(ClientToLogical(client), GetPDFDocument()->getPageRotation(page), GetRotationPageSize(page),
                      !settings || settings->m_unitType == 0);
}

icu::UnicodeString CPenwickView::PositionText(POINT p, int32_t rotation, SIZE s, bool millimetres) {
  // The control's point turned as the page is displayed.
  LONG x = p.x, y = p.y;
  switch (rotation) {
    case 90: x = s.cx - p.y, y = p.x; break;
    case 180: x = s.cx - p.x, y = s.cy - p.y; break;
    case 270: x = p.y, y = s.cy - p.x; break;
    default: break;
  }
  if (x < 0 || y < 0 || x > s.cx || y > s.cy) return icu::UnicodeString();
  char text[64];
  if (millimetres) {
    const float mm = 25.4f;
    std::snprintf(text, sizeof text, "X=%.1f Y=%.1f %s", x * mm / 1440, y * mm / 1440, "mm");
  } else {
    std::snprintf(text, sizeof text, "X=%.2f Y=%.2f %s", x / 1440.0, y / 1440.0, "in");
  }
  return icu::UnicodeString::fromUTF8(text);
}

// ---- commands

bool CPenwickView::OnCmdMsg(uint32_t id) {
  if (m_editBox && m_editBox->OnCmdMsg(id)) return true;
  if (OnVertexCmdMsg(id)) return true;
  switch (id) {
    case kCmdFirstPage: StoreEditBox(); CommitInkStrokes(false); GotoFirstPage(); return true;
    case kCmdPreviousPage: StoreEditBox(); CommitInkStrokes(false); GotoPreviousPage(); return true;
    case kCmdNextPage: StoreEditBox(); CommitInkStrokes(false); GotoNextPage(); return true;
    case kCmdLastPage: StoreEditBox(); CommitInkStrokes(false); GotoLastPage(); return true;
    case kCmdZoomIn: SetZoomPercent(GetNextZoomRatio(true)); return true;
    case kCmdZoomOut: SetZoomPercent(GetNextZoomRatio(false)); return true;
    case kCmdZoomDialog:
      if (m_doc && IsRecalculateEnabled(*m_doc)) AskZoom(*this);
      return true;
    case kCmdWholePage:
      CommitInkStrokes(false);
      SetViewMode(GetViewMode() == kViewWholePage ? kViewZoom : kViewWholePage, true);
      if (m_doc) m_doc->m_initialViewMode = GetViewMode();
      return true;
    case kCmdFitWidth:
      CommitInkStrokes(false);
      SetViewMode(GetViewMode() == kViewFitWidth ? kViewZoom : kViewFitWidth, true);
      if (m_doc) m_doc->m_initialViewMode = GetViewMode();
      return true;
    case kCmdAnnotations: SetCtrlStyle(GetCtrlStyle() ^ kStyleHideAnnotations); return true;
    default: return OnPrintCmdMsg(id) || OnSearchCmdMsg(id);
  }
}

bool CPenwickView::OnUpdateCmdMsg(CCmdUI& ui) {
  if (m_editBox && m_editBox->OnUpdateCmdMsg(ui)) return true;
  if (OnUpdateVertexCmdMsg(ui)) return true;
  const bool open = IsOpen();
  const int32_t page = GetCurrentPageNumber(), count = GetPageCount();
  const double percent = GetZoomRatio() * 100.0;
  switch (ui.m_nID) {
    case kCmdFirstPage:
    case kCmdPreviousPage: ui.Enable(open && page != 1); return true;
    case kCmdNextPage:
    case kCmdLastPage: ui.Enable(open && page != count); return true;
    case kCmdPageBox: ui.Enable(open && count > 1); return true;
    case kCmdZoomBox: ui.Enable(open); return true;
    case kCmdZoomIn: ui.Enable(open && percent < kMaxZoomPercent - kZoomEpsilon); return true;
    case kCmdZoomOut: ui.Enable(open && percent > kMinZoomPercent + kZoomEpsilon); return true;
    case kCmdZoomDialog: ui.Enable(m_doc && IsRecalculateEnabled(*m_doc)); return true;
    case kCmdWholePage:
      ui.Enable(open);
      ui.SetCheck(GetViewMode() == kViewWholePage ? 1 : 0);
      return true;
    case kCmdFitWidth:
      ui.Enable(open);
      ui.SetCheck(GetViewMode() == kViewFitWidth ? 1 : 0);
      return true;
    case kCmdAnnotations:
      ui.Enable(true);
      ui.SetCheck((GetCtrlStyle() & kStyleHideAnnotations) ? 0 : 1);
      return true;
    default: return OnUpdatePrintCmdMsg(ui) || OnUpdateSearchCmdMsg(ui);
  }
}
