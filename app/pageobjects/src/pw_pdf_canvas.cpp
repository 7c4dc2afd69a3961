/*
 * Turns canvas drawing calls into calls on the PDF writer whose handle the creator holds.
 * Coordinates come in as twips and leave as points, except in DrawText, which passes its rectangle
 * unconverted. The path calls just build up a path; FillStrokePath then paints it or
 * SelectClipRegion makes it a clip. The base class keeps its own record of pen, brush and saved
 * states, so overrides that touch these call it as well. Results of writer calls go to the
 * creator's SetupError, and without a writer handle nothing is sent. Pictures are placed from
 * files, with a part of one either clipped in place or cut out to a temporary file.
 */
#include "pageobjects/pw_pdf_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "pdfwriter/pw_pdf_creator.h"

#ifdef TEXTPANE_HAVE_PDF
#include "textpane/eb_pdf.h"
#endif

namespace {

// A twip is a twentieth of a point, so 1440 twips, one inch, give 72 points.
inline float Pt(long twips) { return static_cast<float>(twips) / 20.0f; }
// The points from one coordinate to another: in doubles, as they may lie the whole range apart.
inline float Span(LONG from, LONG to) { return static_cast<float>((static_cast<double>(to) - from) / 20.0); }

// Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue. The callers test for
// -1, no colour, first, since here it would unpack as 255, 255, 255, which is white.
int Red(int32_t c) { return c & 0xFF; }
int Green(int32_t c) { return (c >> 8) & 0xFF; }
int Blue(int32_t c) { return (c >> 16) & 0xFF; }

// Whether a pixel of the source part (in the holder's units) is not wholly opaque.
bool PartHasClearPixels(CPWImageHolder& holder, const RECT& source) {
  const Viewkit::ImageDocumentExt& image = holder.GetImage();
  cairo_surface_t* s = image.surface();
  const SIZE units = holder.GetImageSize(), pixels = image.getPixelSize();
  // Of the surface formats met here just ARGB32 is searched for alpha; another format counts as
  // opaque. The size test also keeps the divisions below from dividing by zero.
  if (!s || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || units.cx <= 0 || units.cy <= 0) return false;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // Scales holder units to pixels: with 1000 units across 200 pixels, 500 becomes column 100. The
  // clamp keeps a source that reaches past the picture within the surface.
  auto column = [&](LONG v) {
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(v) * pixels.cx / units.cx)), 0, w);
  };
  auto row = [&](LONG v) {
    return std::clamp(static_cast<int>(std::floor(static_cast<double>(v) * pixels.cy / units.cy)), 0, h);
  };
  // The source may be given right to left or bottom to top, so the lower bound is picked for each
  // axis.
  const int x0 = column(std::min(source.left, source.right)), x1 = column(std::max(source.left, source.right));
  const int y0 = row(std::min(source.top, source.bottom)), y1 = row(std::max(source.top, source.bottom));
  // cairo asks for a flush before its pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  if (!data) return false;
  // A part thinner than one pixel gives y0 equal to y1; the max still reads that one row, and the
  // columns work the same way. The test against h stops a part that begins at the very edge.
  for (int y = y0; y < std::max(y1, y0 + 1) && y < h; ++y) {
    // The stride is in bytes and may be more than four times the width. An ARGB32 pixel is one
    // native 32-bit word with alpha in the top byte, so the shift below holds for either byte
    // order.
    const auto* line = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = x0; x < std::max(x1, x0 + 1) && x < w; ++x)
      if ((line[x] >> 24) != 0xFF) return true;
  }
  return false;
}

}  // namespace

CPWPdfCanvas::CPWPdfCanvas(CPWPdfCreator& creator) : m_creator(creator) {}

CPWPdfCanvas::~CPWPdfCanvas() = default;

// With colour -1 the writer keeps its old settings, but the base class is still told, as
// FillStrokePath decides from the base's state whether to stroke.
void CPWPdfCanvas::SetPen(int style, float width, int32_t color, uint32_t flags) {
  if (color != -1 && m_creator.m_pPdf) {
    C_Pdf* pdf = m_creator.m_pPdf;
    const float w = static_cast<float>(CPWCanvas::DrawnPenWidth(width)) / 20.0f;
    m_creator.SetupError(pl_SetLineWidth(pdf, w));
    m_creator.SetStrokeColor(Red(color), Green(color), Blue(color));
    PL_LineCapE cap;
    // These four bits choose the cap, and a value without a case, zero included, gives round. The
    // join below is chosen the same way from the next four bits.
    switch (flags & 0xF00) {
      case 0x100: cap = PL_CAP_SQUARE; break;
      case 0x200: cap = PL_CAP_BUTT; break;
      default: cap = PL_CAP_ROUND; break;
    }
    m_creator.SetupError(pl_SetLineCap(pdf, cap));
    PL_LineJoinE join;
    switch (flags & 0xF000) {
      case 0x2000: join = PL_JOIN_MITER; break;
      case 0x1000: join = PL_JOIN_BEVEL; break;
      default: join = PL_JOIN_ROUND; break;
    }
    m_creator.SetupError(pl_SetLineJoin(pdf, join));
    // The dash pattern is passed both the cap and the width in points, so it comes once those are
    // settled.
    m_creator.SetLinePattern(cap, style, w);
  }
  CPWCanvas::SetPen(style, width, color, flags);
}

void CPWPdfCanvas::SetBrush(int32_t color) {
  if (color != -1 && m_creator.m_pPdf) m_creator.SetFillColor(Red(color), Green(color), Blue(color));
  CPWCanvas::SetBrush(color);
}

// MoveTo and LineTo leave m_bClosedPath as it stands; Polyline, Polygon, PolyBezier and
// RestoreState change it.
void CPWPdfCanvas::MoveTo(int x, int y) {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_GraphicTo(m_creator.m_pPdf, Pt(x), Pt(y)));
}

void CPWPdfCanvas::LineTo(int x, int y) {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_LineTo(m_creator.m_pPdf, Pt(x), Pt(y)));
}

// Twips (200, 100, 600, 300) go out as x 10, y 15, width 20 and height 10. The sizes are signed,
// so a reversed frame gives negative ones.
void CPWPdfCanvas::Rectangle(const RECT& r) {
  if (!m_creator.m_pPdf) return;
  // In the writer's top-left coordinates a rectangle is given by its lower
  // corner: the same path as (left, top, width, height) downwards.
  m_creator.SetupError(
      pl_Rect(m_creator.m_pPdf, Pt(r.left), Pt(r.bottom), Span(r.left, r.right), Span(r.top, r.bottom)));
}

// Draws four Bezier curves, one for each quarter, from the middle of the left side over the top,
// right and bottom.
void CPWPdfCanvas::Ellipse(const RECT& r) {
  C_Pdf* pdf = m_creator.m_pPdf;
  if (!pdf) return;
  // In 64 bits: the frame may span the whole coordinate range.
  const long cx = (long{r.left} + r.right) / 2, cy = (long{r.top} + r.bottom) / 2;
  const long rx = (long{r.right} - r.left) / 2, ry = (long{r.bottom} - r.top) / 2;
  // About 0.5523, the usual share of the radius at which control points make a cubic curve follow
  // a quarter circle. A radius of 1000 puts them 552 from the quarter's ends.
  const double k = (std::sqrt(2.0) - 1.0) * 4.0 / 3.0;
  const long kx = static_cast<long>(std::trunc(k * rx)), ky = static_cast<long>(std::trunc(k * ry));
  // One start point, then two control points and an end point for each quarter. The last point
  // repeats the first, so the outline meets itself without a closing call.
  const long pts[13][2] = {
      {r.left, cy},
      {r.left, cy - ky},  {cx - kx, r.top},    {cx, r.top},
      {cx + kx, r.top},   {r.right, cy - ky},  {r.right, cy},
      {r.right, cy + ky}, {cx + kx, r.bottom}, {cx, r.bottom},
      {cx - kx, r.bottom}, {r.left, cy + ky},  {r.left, cy},
  };
  m_creator.SetupError(pl_GraphicTo(pdf, Pt(pts[0][0]), Pt(pts[0][1])));
  for (int i = 1; i < 13; i += 3)
    m_creator.SetupError(pl_CurveTo(pdf, Pt(pts[i][0]), Pt(pts[i][1]), Pt(pts[i + 1][0]), Pt(pts[i + 1][1]),
                                    Pt(pts[i + 2][0]), Pt(pts[i + 2][1])));
}

void CPWPdfCanvas::Polyline(const POINT* points, int count) {
  C_Pdf* pdf = m_creator.m_pPdf;
  if (pdf && points && count > 0) {
    m_creator.SetupError(pl_GraphicTo(pdf, Pt(points[0].x), Pt(points[0].y)));
    for (int i = 1; i < count; ++i) m_creator.SetupError(pl_LineTo(pdf, Pt(points[i].x), Pt(points[i].y)));
  }
  m_bClosedPath = false;
}

// No closing line is sent here: the flag is handed to PaintPath later. It has to be set after
// Polyline, which clears it.
void CPWPdfCanvas::Polygon(const POINT* points, int count) {
  Polyline(points, count);
  m_bClosedPath = true;
}

void CPWPdfCanvas::PolyBezier(const POINT* points, int count) {
  C_Pdf* pdf = m_creator.m_pPdf;
  if (pdf && points && count > 0) {
    m_creator.SetupError(pl_GraphicTo(pdf, Pt(points[0].x), Pt(points[0].y)));
    // Each curve uses three more points after the first. One or two left over are ignored: a count
    // of 6 draws one curve from points 0 to 3.
    for (int i = 1; i + 2 < count; i += 3)
      m_creator.SetupError(pl_CurveTo(pdf, Pt(points[i].x), Pt(points[i].y), Pt(points[i + 1].x),
                                      Pt(points[i + 1].y), Pt(points[i + 2].x), Pt(points[i + 2].y)));
  }
  m_bClosedPath = false;
}

// The limit counts UTF-16 units: a text of 20 is quoted whole, one of 25 shows its first 20 and
// three dots.
std::u16string CPWPdfCanvas::TextErrorDetail(const std::u16string& text) {
  std::u16string out = u"\n\"";
  if (text.size() > 20)
    out += text.substr(0, 20) + u"...";
  else
    out += text;
  out += u"\"";
  return out;
}

void CPWPdfCanvas::DrawText(EbFormatter& formatter, const RECT& rect) {
  if (!m_creator.m_pPdf) return;
#ifdef TEXTPANE_HAVE_PDF
  const QXCommonNS::QXRectT<float> r(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                     static_cast<float>(rect.right), static_cast<float>(rect.bottom));
  const PL_ERROR e = QxEditbox::drawPDF(formatter, m_creator.m_pPdf, r);
  if (e) {
    // The buffer of an ICU string need not end in a null, so its length is passed along.
    const icu::UnicodeString& text = formatter.getText();
    const std::u16string detail = TextErrorDetail(std::u16string(text.getBuffer(), text.length()));
    m_creator.SetupError(e, icu::UnicodeString(detail.data(), static_cast<int32_t>(detail.size())));
  }
#else
  (void)formatter;
  (void)rect;
  m_creator.SetupError(-1, u"\ntext output is not part of this build");
#endif
}

void CPWPdfCanvas::PlaceFile(const char* path, const RECT& dest) {
  m_creator.PutImageFile(path, Pt(dest.left), Pt(dest.top), Span(dest.left, dest.right), Span(dest.top, dest.bottom));
}

// True tells the caller to draw nothing. An error already recorded is kept, so the first cause is
// the one reported.
bool CPWPdfCanvas::RefusePicture(const CPWImageHolder& holder) {
  if (holder.IsReadable()) return false;
  // The output stops at this object, with the text the window shows.
  if (!m_creator.HasError()) m_creator.m_strError = holder.GetRefusalText() + u"\n";
  return true;
}

void CPWPdfCanvas::DrawImage(CPWImageHolder& holder, const RECT& dest, const RECT* source) {
  if (!m_creator.m_pPdf) return;
  // A part is cut from the pixels: they are opened once, for both.
  if (source) holder.GetImage();
  if (RefusePicture(holder)) return;
  if (!source) {
    PlaceFile(holder.GetFileName().getStdString().c_str(), dest);
    return;
  }
  if (PartHasClearPixels(holder, *source)) {
    // A JPEG of the part would lose what shows through it: the whole picture
    // is placed so that the part falls on dest, clipped to dest, as on screen.
    SaveState();
    Rectangle(RECT{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom), std::max(dest.left, dest.right),
                   std::max(dest.top, dest.bottom)});
    // A PDF clip can be narrowed but not widened, and lasts until the saved state comes back.
    // Hence the SaveState above and the RestoreState below, without which later objects would be
    // cut to dest too.
    SelectClipRegion();
    // When the source is the left half of the picture, the whole picture needs a box twice as wide
    // as dest; the clip hides the other half.
    PlaceFile(holder.GetFileName().getStdString().c_str(),
              CPWGdiCanvas::WholeImageRect(dest, *source, holder.GetImageSize()));
    RestoreState();
    return;
  }
  // The part of the picture goes through a temporary bitmap file, removed
  // when it has been placed.
  QXCommonNS::QXTempFile part;
  try {
    part.setFileName(nullptr, u"wbk", u".bmp");
  } catch (...) {
    if (!m_creator.HasError()) m_creator.m_strError = u"A temporary file for a picture could not be made.\n";
    return;
  }
  const QXCommonNS::QXCStr& name = part.getFileName();
  if (!holder.GetImage().makeJpeg(200, u"100%", *source, name)) {
    if (!m_creator.HasError())
      m_creator.m_strError = holder.GetImage().getErrorMessage() + u" (" + name + u")\n";
    return;
  }
  PlaceFile(name.getStdString().c_str(), dest);
  part.remove();
}

// Asks the writer first whether it takes the file. If so, the file is tried as an image mask and
// then as an ordinary picture; if not, ImportImage gets it.
void CPWPdfCanvas::DrawImageFile(CPWImageHolder& holder, const RECT& dest) {
  if (!m_creator.m_pPdf || RefusePicture(holder)) return;
  const std::string path = holder.GetFileName().getStdString();
  const float x = Pt(dest.left), y = Pt(dest.top), w = Span(dest.left, dest.right), h = Span(dest.top, dest.bottom);
  // A refusal here is an answer that picks the branch below, not a failure of the output. The flag
  // is lowered again before anything is drawn.
  m_creator.m_bQuiet = true;
  const bool accepted = m_creator.SetupError(pl_CheckImage(m_creator.m_pPdf, path.c_str(), 0));
  m_creator.m_bQuiet = false;
  if (accepted) {
    if (!m_creator.PutImageMask(path.c_str(), x, y, w, h)) DrawImage(holder, dest, nullptr);
  } else {
    m_creator.ImportImage(path.c_str(), x, y, w, h);
  }
}

void CPWPdfCanvas::MultiplyTransform(const XFORM& m) {
  // Page units are twips here and points in the writer: the turn is the same, the offset a twentieth.
  if (m_creator.m_pPdf)
    m_creator.SetupError(pl_SetCm(m_creator.m_pPdf, m.eM11, m.eM12, m.eM21, m.eM22, m.eDx / 20.0f, m.eDy / 20.0f));
}

void CPWPdfCanvas::SelectClipRegion() {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_PathClip(m_creator.m_pPdf, nullptr, 0, PL_OP_W));
}

// Adds the outline to the path and marks it closed; nothing is clipped until SelectClipRegion
// runs.
void CPWPdfCanvas::AddClipPolygon(const POINT* points, int count) { Polygon(points, count); }

void CPWPdfCanvas::FillStrokePath(float opacity, const RECT*) {
  const bool fill = HasState() && (TopState() & kFill);
  const bool stroke = HasState() && (TopState() & kStroke);
  C_Pdf* pdf = m_creator.m_pPdf;
  const bool translucent = fill && opacity < 1.0f && pdf;
  // Fill opacity belongs to the graphics state, so the push and pop keep it from later fills. They
  // go straight to the writer and leave the base's saved states and m_bSavedClosedPath alone.
  if (translucent) {
    m_creator.SetupError(pl_PushState(pdf));
    m_creator.SetFillOpacity(opacity);
  }
  m_creator.PaintPath(fill, m_bClosedPath, stroke);
  if (translucent) m_creator.SetupError(pl_PopState(pdf));
}

// The closed flag is saved beside the writer's and the base's state, so a polygon added as a clip
// before RestoreState does not leave its mark on the path that follows. Each save needs its
// restore, or the writer's stack and the base's drift apart.
void CPWPdfCanvas::SaveState() {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_PushState(m_creator.m_pPdf));
  CPWCanvas::SaveState();
  m_bSavedClosedPath = m_bClosedPath;
}

void CPWPdfCanvas::RestoreState() {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_PopState(m_creator.m_pPdf));
  CPWCanvas::RestoreState();
  m_bClosedPath = m_bSavedClosedPath;
}

void CPWPdfCanvas::CloseFigure() {
  if (m_creator.m_pPdf) m_creator.SetupError(pl_ClosePath(m_creator.m_pPdf));
}
