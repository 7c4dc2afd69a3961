#include "window/thumbnail_view.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <vector>

#include "document/page_index.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pagectl/pdfctrl_document.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"

bool PWThumbnailCtrl::OnPageChosen(int32_t page) {
  CChildFrame* child = m_frame ? m_frame->GetActiveChild() : nullptr;
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  return view && view->GotoPage(page);
}

bool PWThumbnailCtrl::PicturesWait() const {
  CChildFrame* child = m_frame ? m_frame->GetActiveChild() : nullptr;
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  return view && view->HasPaintQueued();
}

bool PWThumbnailCtrl::HasThumbnailLayer(int32_t page) const {
  if (!m_doc || page < 1 || page > m_doc->GetPageCount()) return false;
  for (const CPWObject* o : m_doc->GetPage(page))
    if (o) return true;
  return false;
}

namespace {

// A layer drawn over several calls: the page's list of objects as it was when
// the layer was begun (what was drawn stands while the list is the same; a
// changed object's rows are marked stale on their own), the objects of the
// part being drawn when it is not the whole page, and the next to draw.
struct LayerJob {
  std::vector<CPWObject*> page;
  std::vector<CPWObject*> near;
  bool part = false;
  size_t next = 0;
};

}  // namespace

PWThumbnailCtrl::LayerDrawn PWThumbnailCtrl::OnDrawThumbnail(HDC dc, int32_t page) {
  if (!m_doc || page < 1 || page > m_doc->GetPageCount() || !GetPDFDocument()) return LayerDrawn::kWhole;
  const CPWObjectArray& objects = m_doc->GetPage(page);
  const SIZE size = GetPDFDocument()->getRotationPageSize(page);
  std::any& state = ThumbnailLayerState();
  auto* job = std::any_cast<LayerJob>(&state);
  if (job && job->page != objects) return LayerDrawn::kAgain;
  if (!job) {
    LayerJob fresh;
    fresh.page = objects;
    // A part drawn again: only the objects that meet it (labels as the page view draws them).
    const RECT area = ThumbnailArea();
    fresh.part = area.left > 0 || area.top > 0 || area.right < size.cx || area.bottom < size.cy;
    // The page the view shows is looked up in its index; another page is read through.
    CChildFrame* child = m_frame ? m_frame->GetActiveChild() : nullptr;
    CPenwickView* shown = child ? child->GetPenwickView() : nullptr;
    if (fresh.part && shown && shown->GetDocument() == m_doc && page == m_doc->m_currentPage) {
      shown->GetObjectsNear(area, fresh.near);
    } else if (fresh.part) {
      const ViewMapping* view = GetAppContext().activeView;
      const PageObjectIndex::Reach reach =
          view ? PageObjectIndex::ShownReach(*m_doc, *view) : PageObjectIndex::Reach();
      for (CPWObject* o : objects) {
        if (!o) continue;
        const RECT f = PageObjectIndex::IndexedFrame(*o, reach);
        if (f.left <= area.right && area.left <= f.right && f.top <= area.bottom && area.top <= f.bottom)
          fresh.near.push_back(o);
      }
    }
    state = std::move(fresh);
    job = std::any_cast<LayerJob>(&state);
  }
  const std::vector<CPWObject*>& list = job->part ? job->near : job->page;
  bool whole = true;
  SaveDC(dc);
  SetGraphicsMode(dc, GM_ADVANCED);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  // As in the page view: the objects clipped to their page, no handles.
  IntersectClipRect(dc, 0, 0, size.cx, size.cy);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    canvas.m_picturePixel = ThumbnailPixel();
    // The labels and guide frames as a view at 100 % draws them, shrunk with the page, whatever
    // zoom a view shows; the merge order's colour is the active view's.
    ViewMapping upright;
    upright.pageWidth = size.cx;
    upright.pageHeight = size.cy;
    if (const ViewMapping* view = GetAppContext().activeView) upright.seqNoColor = view->seqNoColor;
    canvas.SetDrawnAt(PWDrawnAt{upright.Scale(), &upright, m_doc});
    PWPagePaint paint;
    paint.flags = 0;
    paint.objects = &list;
    paint.first = job->next;
    paint.next = &job->next;
    // Each object drawn once, in page order, until the time given is spent.
    const auto deadline = ThumbnailDeadline();
    if (deadline != std::chrono::steady_clock::time_point::max())
      paint.stop = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    whole = DrawPageObjects(*m_doc, page, canvas, paint) || job->next >= list.size();
  }
  RestoreDC(dc, -1);
  return whole ? LayerDrawn::kWhole : LayerDrawn::kMore;
}

void PWThumbnailCtrl::OnFilesDropped(const std::vector<icu::UnicodeString>& paths) {
  if (!m_frame) return;
  for (const icu::UnicodeString& path : paths) m_frame->OpenDocumentFile(path);
}

CPWThumbnailView::CPWThumbnailView(CMainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
  m_current = MakeCtrl();
  m_controls[nullptr] = m_current;
}

CPWThumbnailView::~CPWThumbnailView() {
  for (auto& [doc, ctrl] : m_controls) delete ctrl;
}

PWThumbnailCtrl* CPWThumbnailView::MakeCtrl() {
  auto* ctrl = new PWThumbnailCtrl(m_frame, this);
  ctrl->Create("PDFThumbnail_Control", this, m_nextId++);
  ctrl->SetCtrlStyle(0x3000010);
  ctrl->setGeometry(QRect());
  return ctrl;
}

PWThumbnailCtrl* CPWThumbnailView::FindCtrl(const CPenwickDoc* doc) const {
  const auto it = m_controls.find(doc);
  return it == m_controls.end() ? nullptr : it->second;
}

void CPWThumbnailView::FitCurrent() {
  if (m_current) m_current->setGeometry(rect());
}

void CPWThumbnailView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitCurrent();
}

void CPWThumbnailView::OnUpdate(CPenwickDoc* doc, UpdateHint hint, void*) {
  OnDocumentUpdate(doc, static_cast<int>(hint));
}

void CPWThumbnailView::OnInvalidatePage(CPenwickDoc* doc, const PageArea& area) {
  PWThumbnailCtrl* ctrl = doc ? FindCtrl(doc) : nullptr;
  if (!ctrl) return;
  if (area.wholeView && !area.parts) {
    ctrl->InvalidatePage(0);
    return;
  }
  // A part of a page: that part of its picture alone, the margin's pixels
  // those of the page view that asked. Many parts at once (a command on
  // thousands of objects) go to the control a page at a time.
  const ViewMapping* view = GetAppContext().activeView;
  auto widened = [view](const PageArea& part) {
    const RECT& r = part.rect;
    const SIZE d = view->DeviceToLogicalSize(SIZE{part.margin, part.margin});
    return RECT{std::min(r.left, r.right) - d.cx, std::min(r.top, r.bottom) - d.cy, std::max(r.left, r.right) + d.cx,
                std::max(r.top, r.bottom) + d.cy};
  };
  if (!area.parts) {
    if (view) ctrl->InvalidatePageArea(area.page, widened(area), 1);
    else ctrl->InvalidatePageArea(area.page, area.rect, area.margin + 1);
    return;
  }
  std::map<int32_t, std::vector<RECT>> pages;
  for (const PageArea& part : *area.parts) {
    if (part.handlesOnly) continue;
    // Without a view the margin is taken as the picture's pixels, at its largest.
    pages[part.page].push_back(view ? widened(part) : part.rect);
  }
  int margin = 0;
  if (!view)
    for (const PageArea& part : *area.parts) margin = std::max(margin, part.margin);
  for (const auto& [page, rects] : pages) ctrl->InvalidatePageAreas(page, rects, view ? 1 : margin + 1);
  if (pages.empty()) ctrl->viewport()->update();
}

void CPWThumbnailView::OnDocumentUpdate(CPenwickDoc* doc, int hint) {
  if (!m_frame) return;
  if (!doc) doc = m_frame->GetActiveDoc();
  if (!doc) return;
  switch (hint) {
    case 1: {
      PWThumbnailCtrl* ctrl = FindCtrl(doc);
      if (!ctrl) {
        if (auto empty = m_controls.find(nullptr); empty != m_controls.end()) {
          ctrl = empty->second;
          m_controls.erase(empty);
        } else {
          ctrl = MakeCtrl();
        }
      }
      PWThumbnailCtrl* previous = m_current;
      m_current = ctrl;
      m_controls[doc] = ctrl;
      ctrl->SetDocument(doc);
      ctrl->SetPDFDocument(doc->m_pPdfDocument.get());
      // The page the view went to: the start page of an opened document, the
      // page a new paper was shown on.
      ctrl->GotoPage(doc->HasCurrentPage() ? doc->m_currentPage : doc->m_initialPage);
      if (ctrl != previous) {
        if (previous) previous->hide();
        FitCurrent();
      }
      ctrl->show();
      break;
    }
    case 2: {
      PWThumbnailCtrl* ctrl = FindCtrl(doc);
      if (ctrl && ctrl != m_current) {
        if (m_current) m_current->hide();
        m_current = ctrl;
        FitCurrent();
        ctrl->show();
      }
      break;
    }
    case 4: {
      if (auto it = m_controls.find(doc); it != m_controls.end()) {
        delete it->second;
        m_controls.erase(it);
        m_current = nullptr;
      }
      if (m_controls.empty()) {
        m_current = MakeCtrl();
        m_controls[nullptr] = m_current;
        FitCurrent();
      }
      break;
    }
    case 3:
      // What makes the page view repaint all (objects removed, undo and redo)
      // makes the pictures again.
      if (PWThumbnailCtrl* ctrl = FindCtrl(doc)) ctrl->InvalidatePage(0);
      break;
    case 7:
      // Turned pages: their paper too is drawn anew.
      if (PWThumbnailCtrl* ctrl = FindCtrl(doc)) ctrl->ReloadPages();
      break;
    case 8:
      if (PWThumbnailCtrl* ctrl = FindCtrl(doc)) {
        // A new paper (pages inserted, the paper replaced) turns the page
        // view before the pane hears that it was loaded.
        if (ctrl->GetPDFDocument() != doc->m_pPdfDocument.get()) ctrl->SetPDFDocument(doc->m_pPdfDocument.get());
        ctrl->GotoPage(doc->m_currentPage);
      }
      break;
    default:
      break;
  }
}
