/*
 * Paints the image and seal previews and writes a seal to an enhanced metafile. PaintDocument
 * draws an open picture in twips, and the seal preview reuses it when a picture is open; otherwise
 * it draws the seal through CSealDrawing in hundredths of a millimetre. m_pDC redirects a paint to
 * another device context and is cleared once that paint is done. SaveAsEmf relies on this: it
 * points m_pDC at the metafile, sets m_metafile to leave out zoom, ruler and guide, and calls
 * OnPaint.
 */
#include "seals/seal_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/object_context.h"
#include "pageobjects/object_settings.h"
#include "seals/seal_data_holder.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "pagectl/viewer_api.h"
#include "seals/seal_data.h"
#include "seals/seal_drawing.h"

namespace {

// The system colours the previews paint with (the desktop's defaults).
constexpr COLORREF kDarkShadow = RGB(105, 105, 105);  // 3-D dark shadow
constexpr COLORREF kButtonShadow = RGB(160, 160, 160);

// Windows' MulDiv: a * b / c rounded half away from zero.
int sealMulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long half = std::llabs(c) / 2;
  // The half is added with the sign of the product, so -5 / 2 gives -3 just as 5 / 2 gives 3.
  const long long q = ((p >= 0) == (c > 0) ? p + (c > 0 ? half : -half) : p - (c > 0 ? half : -half)) / c;
  return static_cast<int>(q);
}

int truncated(double v) {
  if (!std::isfinite(v)) return 0;
  // The clamp comes before the cast because converting an out-of-range double to int is undefined.
  return static_cast<int>(std::trunc(std::clamp(v, -2147483647.0, 2147483647.0)));
}

int settingsUnit() {
  const CPWObjectSettings* s = GetObjectContext().ObjectSettings();
  // Without settings this falls back to inches, whereas sealform::LengthUnit falls back to
  // millimetres.
  return s ? s->m_unitType : 1;
}

void selectNew(HDC dc, HGDIOBJ obj, HGDIOBJ& previous) { previous = SelectObject(dc, obj); }

}  // namespace

CImagePreviewWnd::CImagePreviewWnd() : m_pViewer(std::make_unique<Viewkit::GCViewerApi>()) {}

CImagePreviewWnd::~CImagePreviewWnd() {
  m_rcTrim = RECT{0, 0, 0, 0};
  m_pViewer->closeDocument();
}

bool CImagePreviewWnd::OpenDocument(const icu::UnicodeString& path) {
  if (m_pViewer->isOpen()) m_pViewer->closeDocument();
  if (!m_pViewer->openDocument(path)) return false;
  // Read only after a successful open; a failed one leaves the count as it was.
  m_nPageCount = m_pViewer->getPageCount();
  return true;
}

bool CImagePreviewWnd::SaveAsEmf(const icu::UnicodeString& path) {
  if (!m_pViewer->isOpen()) return false;
  return m_pViewer->makeEmfPage(0, path);
}

void CImagePreviewWnd::CloseDocument(bool repaint) {
  // An empty rectangle means no trimming, so the next picture starts untrimmed.
  m_rcTrim = RECT{0, 0, 0, 0};
  if (m_pViewer->isOpen()) {
    m_pViewer->closeDocument();
    m_pDC = nullptr;
  }
  if (repaint && m_invalidate) m_invalidate(true);
}

bool CImagePreviewWnd::HasDocument() const { return m_pViewer->isOpen(); }

icu::UnicodeString CImagePreviewWnd::DocumentTypeName(int type) {
  switch (type) {
    case 1: return u"BMP";
    case 2: return u"PNG";
    case 3: return u"GIF";
    case 4: return u"TIFF";
    case 5: return u"JPEG";
    case 6: return u"WMF";
    case 7: return u"EMF";
    case 100: return u"PDF";
    default: return u"Unknown";
  }
}

icu::UnicodeString CImagePreviewWnd::GetDocumentTypeName() const { return DocumentTypeName(m_pViewer->getType()); }

SIZE CImagePreviewWnd::GetPageSize() const {
  // PDF sizes are passed on as the viewer reports them; only the other types are converted from
  // twips. For those 1440 twips, one inch, become 2540.
  if (m_pViewer->getType() == Viewkit::GCViewerApi::kPdf) return m_pViewer->getPageSize(m_nPage);
  const SIZE tw = m_pViewer->getPageSize(0);
  // twips -> millimetres x 100, truncated
  return SIZE{truncated(tw.cx / 1440.0 * 25.4 * 100.0), truncated(tw.cy / 1440.0 * 25.4 * 100.0)};
}

SIZE CImagePreviewWnd::GetFitSize(HDC dc) const {
  if (!dc) return SIZE{0, 0};
  const bool pdf = m_pViewer->getType() == Viewkit::GCViewerApi::kPdf;
  const int old = SetMapMode(dc, pdf ? MM_TWIPS : MM_HIMETRIC);
  // Leaves ten pixels free on each side. The conversion has to happen while the temporary map mode
  // is set, and the caller's mode is put back straight after.
  POINT corners[2] = {{m_rcClient.left + 10, m_rcClient.top + 10}, {m_rcClient.right - 10, m_rcClient.bottom - 10}};
  DPtoLP(dc, corners, 2);
  SetMapMode(dc, old);
  const int width = corners[1].x - corners[0].x, height = corners[0].y - corners[1].y;  // height upwards
  const int L = std::min(width, height);
  const SIZE page = GetPageSize();
  if (page.cx <= 0 || page.cy <= 0) return SIZE{0, 0};
  if (page.cx < page.cy) {
    // The longer page side is fitted to the shorter side of the window, so the page fits in either
    // orientation. A page of 2000 x 4000 with L = 3000 gives 1500 x 3000.
    const float f = static_cast<float>(L) / page.cy;
    return SIZE{truncated(page.cx * f), L};
  }
  const float f = static_cast<float>(L) / page.cx;
  return SIZE{L, truncated(page.cy * f)};
}

void CImagePreviewWnd::FillRectWithBrush(HBRUSH brush, HDC dc, const RECT& rect) { FillRect(dc, &rect, brush); }

void CImagePreviewWnd::OnEraseBackground(HDC dc) {
  HBRUSH b = CreateSolidBrush(kButtonShadow);
  FillRectWithBrush(b, dc, m_rcClient);
  DeleteObject(reinterpret_cast<HGDIOBJ>(b));
}

void CImagePreviewWnd::PaintDocument(HDC dc) {
  m_nOldMapMode = SetMapMode(dc, MM_TWIPS);
  if (m_pViewer->getType() == Viewkit::GCViewerApi::kPdf) {
    const int s = std::max(truncated(m_nWidth * m_fZoom), truncated(m_nHeight * m_fZoom));
    const SIZE page = GetPageSize();
    // One scale for both directions, taken from the larger sides, keeps the page's proportions. An
    // empty page is skipped, which also avoids dividing by zero.
    const int larger = std::max(page.cx, page.cy);
    if (larger > 0) m_pViewer->drawPage(dc, m_nPage, m_ptOrigin, static_cast<double>(s) / larger);
  } else {
    // Twips throughout: the margin is 1.5 mm, the size hundredths of a millimetre.
    const int m = truncated(1.5 / 25.4 * 1440.0 * m_fZoom);
    // A stored width of 2540, one inch, gives 1440 twips at zoom 1. The margin grows with the zoom
    // too, and at zoom 1 matches the 150 units of CSealDrawing::SealRect.
    const int w = truncated(m_nWidth / 2540.0 * 1440.0 * m_fZoom);
    const int h = truncated(m_nHeight / 2540.0 * 1440.0 * m_fZoom);
    const RECT image{m, -m, m + w, -m - h};
    const int saved = SaveDC(dc);
    const bool trimmed = m_rcTrim.right != m_rcTrim.left && m_rcTrim.bottom != m_rcTrim.top;
    if (trimmed) {
      HBRUSH dark = CreateSolidBrush(kDarkShadow);
      // The whole image area is darkened before the clip is set. The picture then covers only the
      // trimmed part, and the cut-off rest stays dark.
      FillRect(dc, &image, dark);
      DeleteObject(reinterpret_cast<HGDIOBJ>(dark));
      const SIZE page = m_pViewer->getPageSize(0);
      if (page.cx > 0 && page.cy > 0) {
        const double sx = double(image.right - image.left) / page.cx;
        // Trim offsets count downwards from the top of the page while y points up, so the negative
        // scale turns them into lower positions. Trim and page size must be in the same unit.
        const double sy = double(image.bottom - image.top) / page.cy;  // negative
        const int left = image.left + truncated(m_rcTrim.left * sx), top = image.top + truncated(m_rcTrim.top * sy);
        IntersectClipRect(dc, left, top, left + truncated((m_rcTrim.right - m_rcTrim.left) * sx),
                          top + truncated((m_rcTrim.bottom - m_rcTrim.top) * sy));
      }
    }
    m_pViewer->drawImage(dc, image);
    // Removes the trim clip, which would otherwise stay on the caller's device context.
    RestoreDC(dc, saved);
  }
  SetMapMode(dc, m_nOldMapMode);
}

void CImagePreviewWnd::OnPaint(HDC dc) {
  if (!m_pViewer->isOpen()) return;
  // A redirected context takes precedence over the one passed in, and holds for this paint alone.
  HDC use = m_pDC ? m_pDC : dc;
  if (use) PaintDocument(use);
  m_pDC = nullptr;
}

RECT CSealPreviewWnd::SealRect() const { return m_pHolder ? CSealDrawing::SealRect(*m_pHolder) : RECT{0, 0, 0, 0}; }

RECT CSealPreviewWnd::GuideRect() const {
  if (!m_pHolder) return RECT{0, 0, 0, 0};
  const int w = m_pHolder->GetWidth(), h = m_pHolder->GetHeight();
  // Lies 50 units, half a millimetre, outside CSealDrawing::SealRect on each side; a change to the
  // margin there has to be followed here.
  return RECT{100, -100, w + 200, -(h + 200)};
}

void CSealPreviewWnd::OnEraseBackground(HDC dc) { FillRectWithBrush(reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), dc, m_rcClient); }

void CSealPreviewWnd::DrawRuler(HDC dc, const RECT& r) const {
  // Millimetres: a tick every 2 mm, every fifth long; inches: every 0.1 inch.
  int spacing = 200, longTick = 100, shortTick = 50;
  if (settingsUnit() == 1) {
    // Gives 254 units for a tenth of an inch, with ticks of 127 and 63.
    spacing = truncated(0.1 * 25.4 * 100);
    longTick = spacing / 2;
    shortTick = longTick / 2;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ previous = nullptr;
  selectNew(dc, reinterpret_cast<HGDIOBJ>(pen), previous);
  const int count = (r.right - r.left) / spacing;
  for (int i = 0; i <= count; ++i) {
    const int length = i % 5 == 0 ? longTick : shortTick;
    // Ticks start past the origin by both tick lengths. In millimetres that is 100 + 50 = 150, so
    // with r.left at 0 the first tick lines up with the seal's left edge.
    const int x = r.left + longTick + shortTick + i * spacing;
    MoveToEx(dc, x, r.top, nullptr);
    LineTo(dc, x, -length);
    const int y = -(r.top + longTick + shortTick) - i * spacing;
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, length, y);
  }
  SelectObject(dc, previous);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

void CSealPreviewWnd::DrawGuideFrame(HDC dc) const {
  if (!m_pHolder || !m_pHolder->m_bShowGuide) return;
  const RECT g = GuideRect();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HGDIOBJ oldPen = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  // With the null brush, Rectangle draws the frame alone and doesn't paint over what is inside. It
  // is a stock object and isn't deleted.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, g.left, g.top, g.right, g.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

void CSealPreviewWnd::OnPaint(HDC dc) {
  if (!m_pHolder || !m_pHolder->m_pSealData) return;
  HDC use = m_pDC ? m_pDC : dc;
  if (!use) return;
  // The window is first measured in hundredths of a millimetre; these extents then define the unit
  // of the zoomed mapping below.
  const int old = SetMapMode(use, MM_HIMETRIC);
  POINT c[2] = {{m_rcClient.left, m_rcClient.top}, {m_rcClient.right, m_rcClient.bottom}};
  DPtoLP(use, c, 2);
  RECT logical{c[0].x, c[0].y, c[1].x, c[1].y};
  if (!m_metafile) {
    // One unit a hundredth of a millimetre at zoom 1 and 96 pixels per inch,
    // magnified about the top-left corner.
    SetMapMode(use, MM_ANISOTROPIC);
    SetViewportOrgEx(use, 0, 0, nullptr);
    // The vertical extent is negative, since y points up in MM_HIMETRIC. Passing it on keeps that
    // direction for the seal drawing.
    SetWindowExtEx(use, logical.right - logical.left, logical.bottom - logical.top, nullptr);
    const int pw = m_rcClient.right - m_rcClient.left, ph = m_rcClient.bottom - m_rcClient.top;
    // 400 pixels at zoom 1.5 give 600 at 96 pixels per inch and 1200 at 192. The window extent
    // stays the same, so each unit covers more pixels.
    SetViewportExtEx(use, sealMulDiv(truncated(pw * m_fZoom), GetDeviceCaps(use, LOGPIXELSX), 96),
                     sealMulDiv(truncated(ph * m_fZoom), GetDeviceCaps(use, LOGPIXELSY), 96), nullptr);
    // The corners are converted again under the new mapping, because at zoom 2 the window shows
    // only half as many units each way; the ruler needs the visible range.
    POINT again[2] = {{m_rcClient.left, m_rcClient.top}, {m_rcClient.right, m_rcClient.bottom}};
    DPtoLP(use, again, 2);
    logical = RECT{again[0].x, again[0].y, again[1].x, again[1].y};
  }
  if (HasDocument()) {
    // An image seal with its picture open: the picture as the image preview paints it.
    if (!m_metafile) DrawRuler(use, logical), DrawGuideFrame(use);
    // The caller's map mode goes back first, since PaintDocument saves the mode it finds and
    // restores it at the end.
    SetMapMode(use, old);
    PaintDocument(use);
    m_pDC = nullptr;
    return;
  }
  if (!m_metafile) DrawRuler(use, logical), DrawGuideFrame(use);
  CSealDrawing::DrawSeal(use, *m_pHolder);
  SetMapMode(use, old);
  m_pDC = nullptr;
}

bool CSealPreviewWnd::SaveAsEmf(const icu::UnicodeString& path) {
  if (HasDocument() || !m_pHolder || !m_pHolder->m_pSealData) return false;
  // The frame is in hundredths of a millimetre, as CreateEnhMetaFileW expects. The extra 300 is
  // the 150 margin of SealRect on both sides: a seal of 3000 x 2000 gives 3300 x 2300.
  const RECT frame{0, 0, m_pHolder->GetWidth() + 300, m_pHolder->GetHeight() + 300};
  HDC screen = GetDC(nullptr);
  // A copy is needed because getTerminatedBuffer may change the string to add the terminator, and
  // path is const.
  icu::UnicodeString name(path);
  HDC emf = CreateEnhMetaFileW(screen, reinterpret_cast<LPCWSTR>(name.getTerminatedBuffer()), &frame, nullptr);
  if (!emf) {
    ReleaseDC(nullptr, screen);
    return false;
  }
  m_pDC = emf;
  // Must be set before OnPaint and cleared after it; left on, later window paints would lose zoom,
  // ruler and guide frame.
  m_metafile = true;
  OnPaint(emf);
  m_metafile = false;
  m_pDC = nullptr;
  HENHMETAFILE done = CloseEnhMetaFile(emf);
  const bool ok = done != nullptr;
  // Frees only the handle; the metafile on disk remains. The screen context, used as the reference
  // device, is released on both ways out.
  DeleteEnhMetaFile(done);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool WriteSealImageFile(CSealData& record, const icu::UnicodeString& path) {
  CSealDataHolder holder(&record);
  CSealPreviewWnd preview(&holder);
  // The seal's size in the file comes from the record. This rectangle only gives OnPaint something
  // to convert, and in metafile mode the result isn't drawn with.
  preview.m_rcClient = RECT{0, 0, 100, 100};
  return preview.SaveAsEmf(path);
}
