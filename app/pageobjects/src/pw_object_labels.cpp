// The object-name and sequence-number labels: small boxes of white text at
// the frame's top-left corner, drawn on the screen's context only.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_text.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_object.h"

namespace {

// The labels' font at a zoom selected into a saved context for as long as it lives.
class LabelFont {
public:
  LabelFont(HDC dc, float drawnZoom) : m_dc(dc), m_saved(SaveDC(dc)) {
    const double zoom = drawnZoom > 0 ? drawnZoom : 1.0;
    const double s = std::clamp(std::floor(zoom * 180.0), 160.0, 300.0);
    m_font = CreateFontW(-static_cast<int>(s / zoom), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, u"Arial");
    if (m_font) SelectObject(dc, m_font);
  }
  ~LabelFont() {
    RestoreDC(m_dc, m_saved);
    if (m_font) DeleteObject(m_font);
  }
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  SIZE Extent(const icu::UnicodeString& text) const {
    SIZE size{0, 0};
    GetTextExtentPoint32W(m_dc, reinterpret_cast<LPCWSTR>(text.getBuffer()), text.length(), &size);
    return size;
  }

private:
  HDC m_dc;
  int m_saved;
  HFONT m_font = nullptr;
};

// The screen context of a canvas: none for PDF, for printing and for
// canvases without a context.
HDC ScreenContext(CPWCanvas& canvas) {
  if (canvas.IsPdf()) return nullptr;
  auto* gdi = dynamic_cast<CPWGdiCanvas*>(&canvas);
  if (!gdi || gdi->m_bPrinting) return nullptr;
  return gdi->m_hDC;
}

// A box of white text on the colour, centred on one line, in page units.
void PaintLabel(HDC dc, const ViewMapping* mapping, const RECT& deviceRect, COLORREF colour,
                const icu::UnicodeString& text) {
  RECT r = DeviceToLogicalRect(mapping, deviceRect);
  HPEN pen = CreatePen(PS_NULL, 0, 0);
  HBRUSH brush = CreateSolidBrush(colour);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SetTextColor(dc, 0xFFFFFF);
  SetBkColor(dc, colour);
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.getBuffer()), text.length(), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The caller's restore takes them out of the context first.
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

// The name label's device rectangle for the object's default name.
RECT NameLabelRect(const CPWObject& object, const LabelFont& font, const ViewMapping* mapping) {
  const SIZE ext = font.Extent(object.GetDefaultName());
  RECT frame{0, 0, 0, 0};
  object.GetRect(frame, 1);
  RECT r{frame.left, frame.top, frame.left + static_cast<LONG>(ext.cx * 1.1),
         frame.top + static_cast<LONG>(ext.cy * 1.2)};
  r = LogicalToDeviceRect(mapping, r, true);
  // A table's label sits above and left of its frame.
  if (object.GetType() == PWOBJ_TABLE) {
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    r = RECT{r.left - w, r.top - h, r.right - w, r.bottom - h};
  }
  return r;
}

}  // namespace

void CPWObject::GetNameLabelRect(HDC dc, RECT& rect) const {
  if (!ActiveObjectDocument() || !dc) return;
  LabelFont font(dc, ActiveViewScale());
  rect = NameLabelRect(*this, font, GetObjectContext().activeView);
}

void CPWObject::DrawNameLabel(CPWCanvas& canvas, bool draw) {
  if (m_bBelongToGroup) return;
  HDC dc = ScreenContext(canvas);
  if (!dc) return;
  if (!draw) {
    // Repainted where the active view shows it.
    CPWObjectDocument* doc = ActiveObjectDocument();
    if (!doc) return;
    LabelFont font(dc, ActiveViewScale());
    doc->InvalidateActiveViewRect(NameLabelRect(*this, font, GetObjectContext().activeView), 1);
    return;
  }
  // Drawn as the drawing asked for: its document's setting, its zoom and mapping.
  const PWDrawnAt& at = canvas.DrawnAt();
  if (!at.document || !at.document->ShowsObjectNames()) return;
  LabelFont font(dc, at.zoom);
  const ViewMapping* mapping = &DrawnMapping(at);
  PaintLabel(dc, mapping, NameLabelRect(*this, font, mapping), 0x9C, GetDefaultName());
}

void CPWObject::DrawSequenceLabel(CPWCanvas& canvas, int number, bool draw) {
  // Drawn as the drawing asked for; repainted where the active view shows it.
  const PWDrawnAt& at = canvas.DrawnAt();
  const ViewMapping* view = draw ? &DrawnMapping(at) : GetObjectContext().activeView;
  CPWObjectDocument* active = ActiveObjectDocument();
  const CPWObjectDocument* doc = draw ? at.document : active;
  if (!doc || !view) return;
  HDC dc = ScreenContext(canvas);
  if (!dc) return;
  LabelFont font(dc, draw ? at.zoom : ActiveViewScale());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", number);
  const icu::UnicodeString text(buf, -1, US_INV);
  const SIZE ext = font.Extent(text);
  RECT frame{0, 0, 0, 0};
  GetRect(frame, 1);
  RECT r{frame.left - static_cast<LONG>(ext.cx * 1.5), frame.top, frame.left,
         frame.top + static_cast<LONG>(ext.cy * 1.2)};
  if (!draw) {
    active->InvalidatePageRect(r, 0);
    return;
  }
  r = LogicalToDeviceRect(view, r, true);
  if (doc->ShowsSequenceNumbers()) PaintLabel(dc, view, r, static_cast<COLORREF>(view->seqNoColor), text);
}

void CPWObject::InvalidateLabelAreas(bool name, const int* sequenceNumber) {
  ObjectContext& app = GetObjectContext();
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !app.activeView) return;
  // Labels not shown have nothing to repaint (showing them repaints the view).
  name = name && doc->ShowsObjectNames();
  if (!doc->ShowsSequenceNumbers()) sequenceNumber = nullptr;
  if (!name && !sequenceNumber) return;
  // Measured on a memory context with the view's mapping: asking the view
  // for its own context would draw its picture first.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  if (!app.activeView->ApplyToDC(dc)) {
    DeleteDC(dc);
    return;
  }
  if (name) {
    RECT r{0, 0, 0, 0};
    GetNameLabelRect(dc, r);
    doc->InvalidateActiveViewRect(r, 1);
  }
  if (sequenceNumber) {
    CPWGdiCanvas canvas(dc, nullptr);
    DrawSequenceLabel(canvas, *sequenceNumber, false);
  }
  DeleteDC(dc);
}
