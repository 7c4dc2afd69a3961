// Paths, paint state, clipping, strokes and fills, and the direct shapes.
#include <algorithm>
#include <memory>
#include <cmath>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "screenview/render_win.h"
#include "screenview/gdiplus.h"

namespace QelGdiCtl {

namespace {

// Selects a GDI object for the scope and deletes it afterwards.
class Selected {
public:
  // A null obj makes the whole object inert: nothing is selected, and the destructor neither
  // restores nor deletes. Callers can therefore pass the result of a failed pen or brush creation,
  // or a null pen for "no stroke", without testing it first.
  Selected(HDC hdc, HGDIOBJ obj) : m_hdc(hdc), m_obj(obj), m_old(obj ? SelectObject(hdc, obj) : nullptr) {}
  ~Selected() {
    if (m_obj) {
      // The old object goes back first, because GDI does not properly delete a pen or brush that
      // is still selected into a context.
      SelectObject(m_hdc, m_old);
      DeleteObject(m_obj);
    }
  }
  // A copy would delete the same handle twice, so the object stays tied to one scope.
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

private:
  HDC m_hdc;
  HGDIOBJ m_obj;
  HGDIOBJ m_old;
};

}  // namespace

// Repeated calls inside an open path change nothing, so moveTo and rectangle can call this freely.
// The recorder is emptied only when a new path starts, which keeps its points in step with the
// context's path. The result is false when the context refuses to open a path.
bool RenderWIN::beginPath() {
  if (!m_inPath) {
    m_inPath = BeginPath(m_hdc) != 0;
    if (m_mirrorDC) BeginPath(m_mirrorDC);
    m_pathRecorder.clear();
  }
  return m_inPath;
}

// Ends the path in both contexts but keeps the recorder's points, since the fills, strokes and
// clips that run after this still read them.
void RenderWIN::endPath() {
  if (m_inPath) {
    m_inPath = false;
    EndPath(m_hdc);
    if (m_mirrorDC) EndPath(m_mirrorDC);
  }
}

void RenderWIN::closeFigure() {
  if (m_inPath) CloseFigure(m_hdc);
}

// Starts a path on demand. Even in recorder-only mode the path is opened on m_hdc, and only the
// points are held back, so leaveRecorderOnly can later replay them into that open path. The
// contexts get rounded units, the recorder gets the float values with kind 0 for a move.
void RenderWIN::moveTo(QXLength x, QXLength y) {
  beginPath();
  if (!m_recorderOnly) MoveToEx(m_hdc, getLogLength(x), getLogLength(y), nullptr);
  if (m_mirrorDC) MoveToEx(m_mirrorDC, getLogLength(x), getLogLength(y), nullptr);
  m_pathRecorder.add(getLogLengthF(x), getLogLengthF(y), 0);
}

void RenderWIN::lineTo(QXLength x, QXLength y) {
  // A segment that does not follow an open figure starts one as the context decides.
  if (m_recorderOnly && (m_pathRecorder.count() == 0 || (m_pathRecorder.kinds().back() & 0x80))) leaveRecorderOnly();
  if (!m_recorderOnly) LineTo(m_hdc, getLogLength(x), getLogLength(y));
  if (m_mirrorDC) LineTo(m_mirrorDC, getLogLength(x), getLogLength(y));
  // Kind 1 marks the end of a line, and bit 0x80 on a kind marks the last point of a closed
  // figure. That bit is what the test at the top looks for.
  m_pathRecorder.add(getLogLengthF(x), getLogLengthF(y), 1);
}

// The three points are recorded one by one with kind 3, and leaveRecorderOnly relies on finding
// them in groups of three. The integer points are built only if at least one context is going to
// receive them.
void RenderWIN::bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) {
  if (m_recorderOnly && (m_pathRecorder.count() == 0 || (m_pathRecorder.kinds().back() & 0x80))) leaveRecorderOnly();
  if (!m_recorderOnly || m_mirrorDC) {
    const POINT p[3] = {getLP(x1, y1), getLP(x2, y2), getLP(x3, y3)};
    if (!m_recorderOnly) PolyBezierTo(m_hdc, p, 3);
    if (m_mirrorDC) PolyBezierTo(m_mirrorDC, p, 3);
  }
  m_pathRecorder.add(getLogLengthF(x1), getLogLengthF(y1), 3);
  m_pathRecorder.add(getLogLengthF(x2), getLogLengthF(y2), 3);
  m_pathRecorder.add(getLogLengthF(x3), getLogLengthF(y3), 3);
}

// In recorder-only mode the main context has no figure to close, so only the mirror and the
// recorder are told. The replay closes the figure later from the recorder's 0x80 bit.
void RenderWIN::closePath() {
  if (m_inPath && m_mirrorDC) CloseFigure(m_mirrorDC);
  if (!m_recorderOnly) closeFigure();
  m_pathRecorder.close();
}

// glyphFillOnly and fillTextPath both ask this, so points are held back only when the later fill
// can work from the recorder alone. fillTextPath asks again because the fill state may have
// changed in between.
bool RenderWIN::textFillThroughGdiPlus() const {
  return m_gpGraphics && m_gdiPlusText && m_fillPatternName.isEmpty() && !isTransparent(m_fillColor);
}

void RenderWIN::glyphFillOnly(bool on) {
  // Only a bitmap's context: a metafile records the path as it is built.
  m_recorderOnly = on && !m_inPath && isMemDC() && textFillThroughGdiPlus();
}

// The mode can only be entered before a path is open, since points already sent to the context
// could not be taken back. Passing false just drops the mode; the replay of held-back points
// happens in leaveRecorderOnly.
void RenderWIN::pathFillOnly(bool on) { m_recorderOnly = on && !m_inPath && isMemDC() && pathFillThroughGdiPlus(); }

bool RenderWIN::pathFillThroughGdiPlus() const {
  return m_gpGraphics && m_gdiPlusGraphics && m_fillPatternName.isEmpty() && !isTransparent(m_fillColor);
}

// Brings the main context's path up to date with the recorder, for operations that need the real
// path. The flag is cleared first, so every later point goes to both. With no path open there is
// nothing to replay into, and only the flag changes.
void RenderWIN::leaveRecorderOnly() {
  if (!m_recorderOnly) return;
  m_recorderOnly = false;
  if (!m_inPath) return;
  // The points as moveTo, lineTo and bezierTo give them (rounded logical units).
  auto at = [](const QXPointF& p) { return POINT{logUnits(p.x), logUnits(p.y)}; };
  const std::vector<QXPointF>& points = m_pathRecorder.points();
  const std::vector<unsigned char>& kinds = m_pathRecorder.kinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    const POINT p = at(points[i]);
    switch (kinds[i] & 0x7F) {
      case 0:
        MoveToEx(m_hdc, p.x, p.y, nullptr);
        break;
      case 3:
        // A curve uses its own point and the next two, then skips them. With kinds 0, 3, 3, 0x83
        // the curve starts at i = 1 and leaves i at 3, so the close test below sees the flag on
        // the curve's last point. A group cut short is not drawn.
        if (i + 2 < kinds.size()) {
          const POINT b[3] = {p, at(points[i + 1]), at(points[i + 2])};
          PolyBezierTo(m_hdc, b, 3);
          i += 2;
        }
        break;
      default:
        LineTo(m_hdc, p.x, p.y);
        break;
    }
    if (kinds[i] & 0x80) CloseFigure(m_hdc);
  }
}

// In recorder-only mode the context never saw the moves, so its current position is stale. This
// must run after endPath, or the move would be added to the open path.
void RenderWIN::placeAfterRecorded() {
  // A fill closes the last figure, which puts the position back at its start.
  const std::vector<unsigned char>& kinds = m_pathRecorder.kinds();
  // The decrement inside the condition lets the unsigned index run down to 0 and stop without
  // wrapping around. If no move was recorded, the position stays as it is.
  for (size_t i = kinds.size(); i-- > 0;)
    if ((kinds[i] & 0x7F) == 0) {
      const QXPointF& p = m_pathRecorder.points()[i];
      MoveToEx(m_hdc, logUnits(p.x), logUnits(p.y), nullptr);
      return;
    }
}

void RenderWIN::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  // The recorder's rectangle is widened below, the context's is not.
  leaveRecorderOnly();
  // The unwidened corners are kept because the recorder's points are rebuilt from them at the end.
  const QXLength ux1 = x1, uy1 = y1, ux2 = x2, uy2 = y2;
  if (!isEmfDC() && !isWmfDC()) {
    // A rectangle thinner than a pixel is widened so that it still covers one.
    const float p = static_cast<float>(getPixelSizeX() / (m_logScale * 100.0) * 72.0 / 25.4);
    const float q = static_cast<float>(getPixelSizeY() / (m_logScale * 100.0) * 72.0 / 25.4);
    auto widen = [](QXLength& a, QXLength& b, float px) {
      const float d = b.getPoints() - a.getPoints();
      // An extent of exactly zero is left alone. Otherwise each end moves out by two thirds of a
      // pixel: with a pixel of 0.75 pt, a width of 0.3 pt becomes 0.3 + 2 * 0.5 = 1.3 pt. The sign
      // s keeps the growth outward when the corners are given in reverse order.
      if (d != 0 && std::fabs(d) < px) {
        const float s = d > 0 ? 1.0f : -1.0f;
        a = QXLength(a.getPoints() - s * px * 2 / 3);
        b = QXLength(b.getPoints() + s * px * 2 / 3);
      }
    };
    widen(x1, x2, p);
    widen(y1, y2, q);
  }
  // The path has to be open before the count is read, because opening it empties the recorder and
  // would make the index stale. From here, first is where this rectangle's points begin.
  beginPath();
  const int first = m_pathRecorder.count();
  RenderDevice::rectangle(x1, y1, x2, y2);
  if (m_gpGraphics && m_pathRecorder.count() >= first + 5) {
    // A rectangle the library would fill too thin to show grows until it covers a pixel.
    float a = getLogLengthF(ux1), b = getLogLengthF(uy1), c = getLogLengthF(ux2), d = getLogLengthF(uy2);
    // The visibility test below works in the library's coordinates, so these must be set before
    // the loop.
    setGdiPlusCoordinates();
    const float px = float(getPixelSizeX()), py = float(getPixelSizeY());
    // Each round adds an eighth of a pixel at both ends, a quarter in all, so six rounds add at
    // most one and a half pixels. The signs follow the corner order, so the sides move apart even
    // for a reversed rectangle.
    const float dx = (c > a ? 1 : -1) * px / 8, dy = (d > b ? 1 : -1) * py / 8;
    for (int i = 0; i < 6; ++i) {
      const float w = std::fabs(c - a), h = std::fabs(d - b);
      if (w >= px && h >= py &&
          m_gpOwnGraphics->isVisible(QXRectF(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d))))
        break;
      // The shorter side grows first. A rectangle 0.4 pixels wide and 10 high goes to 0.65, 0.9
      // and 1.15 pixels in width while its height stays, and the loop then stops as soon as the
      // library reports it visible.
      if (h > w) a -= dx, c += dx;
      else b -= dy, d += dy;
    }
    // Replaces the five points that the base class just recorded, with the first corner repeated
    // at the end. Figures recorded before this rectangle are untouched.
    m_pathRecorder.setPoints(first, {{a, b}, {c, b}, {c, d}, {a, d}, {a, b}});
  }
}

// Discards the path in both contexts and in the recorder. The open path is ended first, because
// GetPath reads only a finished one.
void RenderWIN::clearPath() {
  endPath();
  for (HDC dc : {m_hdc, m_mirrorDC}) {
    // A call with size 0 only returns the number of points. An empty begin and end pair then
    // replaces the old path with an empty one.
    if (dc && GetPath(dc, nullptr, nullptr, 0) > 0) {
      BeginPath(dc);
      EndPath(dc);
    }
  }
  m_pathRecorder.clear();
}

// Each value is checked on its own, and one outside 0 to 1 keeps the current setting. A caller can
// thus change one opacity by passing a negative number for the other.
void RenderWIN::setOpacity(float fill, float stroke) {
  if (fill >= 0 && fill <= 1) m_fillOpacity = fill;
  if (stroke >= 0 && stroke <= 1) m_strokeOpacity = stroke;
}

// The mode lives in the contexts and not in a field; gdiPlusClip reads it back from m_hdc when it
// builds a path from the recorder.
void RenderWIN::setFillMode(FILLMODE mode) {
  SetPolyFillMode(m_hdc, static_cast<int>(mode) == 0 ? WINDING : ALTERNATE);
  if (m_mirrorDC) SetPolyFillMode(m_mirrorDC, static_cast<int>(mode) == 0 ? WINDING : ALTERNATE);
}

// A plain colour and a pattern exclude each other, so setting one removes the other. An open path
// is ended here, so the state must be set before a path is begun.
void RenderWIN::setFillColor(const QXColor& color) {
  endPath();
  m_fillColor = getColorref(color);
  m_fillPatternName.remove();
}

void RenderWIN::setFillColor(const UnicodeString& name) {
  // The order matters: the colour overload clears the pattern name, so the name has to be stored
  // after it. The transparent colour keeps the solid fill branches from running.
  setFillColor(QXColor::getTransparent());
  m_fillPatternName = name;
}

// Each length is stored twice: rounded for the GDI pens, and as a float for strokes through the
// library. A null dashes pointer gives a solid line whatever count says.
void RenderWIN::setStrokeLine(QXColor color, QXLength width, const QXLength* dashes, int count, QXLength phase) {
  endPath();
  m_strokeColor = getColorref(color);
  m_strokeWidth = getLogLength(width);
  m_strokeWidthF = getLogLengthF(width);
  m_dashPhase = getLogLength(phase);
  m_dashes.clear();
  m_dashesF.clear();
  for (int i = 0; dashes && i < count; ++i) {
    m_dashes.push_back(getLogLength(dashes[i]));
    m_dashesF.push_back(getLogLengthF(dashes[i]));
  }
  m_strokePatternName.remove();
}

void RenderWIN::setStrokeLine(const UnicodeString& name, QXLength width, const QXLength* dashes, int count,
                              QXLength phase) {
  // As with the fill, the colour overload clears the pattern name and so must run before the name
  // is stored.
  setStrokeLine(QXColor::getTransparent(), width, dashes, count, phase);
  m_strokePatternName = name;
}

// The result is a pen style flag that is combined into the style when a pen is created. An unknown
// value keeps the cap set before.
void RenderWIN::setLineCap(LINECAP cap) {
  switch (static_cast<int>(cap)) {
    case 0: m_penEndCap = static_cast<int>(PS_ENDCAP_FLAT); break;
    case 1: m_penEndCap = static_cast<int>(PS_ENDCAP_ROUND); break;
    case 2: m_penEndCap = static_cast<int>(PS_ENDCAP_SQUARE); break;
    default: break;
  }
}

void RenderWIN::setLineJoin(LINEJOIN join) {
  switch (static_cast<int>(join)) {
    case 0: m_penJoin = static_cast<int>(PS_JOIN_MITER); break;
    case 1: m_penJoin = static_cast<int>(PS_JOIN_ROUND); break;
    case 2: m_penJoin = static_cast<int>(PS_JOIN_BEVEL); break;
    default: break;
  }
}

void RenderWIN::setMiterLimit(float limit) {
  // A limit outside 1 to 20 is ignored and the context keeps its current one.
  if (limit >= 1 && limit <= 20) SetMiterLimit(m_hdc, limit, nullptr);
}

// Imitates opacity on white by thinning the inks: at opacity 0.5 a pure black with k = 1 becomes k
// = 0.5, a mid grey. What lies underneath is not taken into account.
COLORREF RenderWIN::tintColor(COLORREF color, float opacity) {
  if (isTransparent(color) || opacity >= 1) return color;
  // A COLORREF holds red in its low byte, while the conversion wants red on top, so red and blue
  // are swapped: 0x0000FF becomes 0xFF0000.
  const uint32_t rgb = (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
  float c = 0, m = 0, y = 0, k = 0;
  QXColor::rgb2cmyk(rgb, c, m, y, k);
  return colorrefOf(QXColor(c * opacity, m * opacity, y * opacity, k * opacity));
}

// Converts width and dashes from logical units to whole device pixels. The width never drops below
// one pixel, so thin lines stay visible. A pixel size that is zero, negative or not a number
// counts as 1.
void RenderWIN::devicePen(int width, const std::vector<int>& dashes, float pixelSize, int& penWidth,
                          std::vector<DWORD>& entries) {
  if (!(pixelSize > 0)) pixelSize = 1;
  auto px = [&](double v) { return static_cast<long>(std::lround(v / pixelSize)); };
  penWidth = std::max<long>(1, px(width));
  entries.clear();
  for (size_t i = 0; i < dashes.size(); ++i) {
    long e = px(static_cast<double>(static_cast<uint32_t>(dashes[i])));
    // Rounding must not make a dash or a real gap vanish. With a pixel size of 10, a dash of 4 and
    // a gap of 3 both round to 0 and are raised to 1, while a gap given as 0 stays 0.
    if (e == 0 && (i % 2 == 0 || dashes[i] != 0)) e = 1;
    entries.push_back(static_cast<DWORD>(e));
  }
}

// GDI user-style pens have no start offset, so the phase is worked into the pattern by rotating
// it. The entries still add up to the same period afterwards.
std::vector<DWORD> RenderWIN::phasedEntries(const std::vector<DWORD>& e, double phase, bool capped) {
  std::vector<DWORD> in = e;
  // With an odd count, dashes and gaps swap roles on each repeat. Doubling the list makes even
  // indexes always dashes and odd ones always gaps, which the code below depends on. The copy is
  // taken from e, since a vector must not insert a range of itself.
  if (in.size() % 2) in.insert(in.end(), e.begin(), e.end());
  uint64_t period = 0;
  for (DWORD v : in) period += v;
  if (period == 0 || !(phase > 0)) return in;
  // Rounding the remainder can give exactly the period, which means no shift at all and is caught
  // by the next test. Because p is below the period, the search that follows always stops inside
  // the list.
  uint64_t p = static_cast<uint64_t>(std::llround(std::fmod(phase, static_cast<double>(period))));
  if (p == 0 || p >= period) return in;
  size_t i = 0;
  while (p >= in[i]) p -= in[i++];
  // The pattern is entered r units into entry i. For {6, 4} and phase 2, i is 0 and r is 2, giving
  // {4, 4, 2, 0}. For phase 8, i is 1 and r is 2, giving {0, 2, 6, 2} with flat caps, or {6, 4}
  // with other caps.
  const DWORD r = static_cast<DWORD>(p);
  std::vector<DWORD> out;
  // GDI patterns start with a dash: a pattern entered inside a gap gets a dash of
  // length 0 first (invisible with flat caps; capped lines start at the next dash).
  if (i % 2 == 1) {
    if (capped) {
      const size_t next = (i + 1) % in.size();
      out.assign(in.begin() + static_cast<long>(next), in.end());
      out.insert(out.end(), in.begin(), in.begin() + static_cast<long>(next));
      return out;
    }
    out.push_back(0);
  }
  out.push_back(in[i] - r);
  out.insert(out.end(), in.begin() + static_cast<long>(i) + 1, in.end());
  out.insert(out.end(), in.begin(), in.begin() + static_cast<long>(i));
  out.push_back(r);
  if (i % 2 == 0) out.push_back(0);  // the dash cut at the start joins its rest
  // ExtCreatePen accepts at most 16 style entries, so a longer result is given up in favour of the
  // unshifted pattern.
  if (out.size() > 16) return in;
  return out;
}

// The stroke pen of plain GDI. Dashes count in device pixels except on
// metafiles; the context keeps paths in logical units, so pixel widths and
// dashes are handed over as multiples of the pixel size.
HPEN RenderWIN::createStrokePen(bool devicePixels, bool& converted) const {
  converted = false;
  // White stands in for a transparent colour because strokePath uses such a pen for the mask of a
  // pattern stroke. Opacity goes into the colour itself, as a GDI pen has none.
  const COLORREF colour = isTransparent(m_strokeColor) ? 0xFFFFFF : tintColor(m_strokeColor, m_strokeOpacity);
  const LOGBRUSH lb{BS_SOLID, colour, 0};
  // Only geometric pens honour the cap and join flags and take widths in logical units. The caller
  // owns the returned pen and has to delete it.
  const DWORD style = PS_GEOMETRIC | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin);
  HPEN pen = nullptr;
  if (!m_dashes.empty()) {
    std::vector<DWORD> entries;
    int width = m_strokeWidth;
    if (devicePixels && !isEmfDC() && !isWmfDC()) {
      int pxWidth = 1;
      devicePen(m_strokeWidth, m_dashes, m_pixelSize, pxWidth, entries);
      entries = phasedEntries(entries, m_dashPhase / m_pixelSize, m_penEndCap != static_cast<int>(PS_ENDCAP_FLAT));
      // Back from whole pixels to logical units: with a pixel size of 10, a width of 14 rounds to
      // 1 pixel and is handed over as 10.
      width = static_cast<int>(std::lround(pxWidth * m_pixelSize));
      for (DWORD& e : entries) e = static_cast<DWORD>(std::lround(e * m_pixelSize));
      converted = true;
    } else {
      for (int d : m_dashes) entries.push_back(static_cast<DWORD>(std::max(d, 0)));
      entries = phasedEntries(entries, m_dashPhase, m_penEndCap != static_cast<int>(PS_ENDCAP_FLAT));
    }
    pen = ExtCreatePen(style | PS_USERSTYLE, static_cast<DWORD>(std::max(width, 0)), &lb,
                       static_cast<DWORD>(entries.size()), entries.data());
  }
  // Covers both an undashed line and a dashed pen that could not be created, for instance one with
  // more than 16 entries. The line is then solid instead of missing.
  if (!pen) pen = ExtCreatePen(style | PS_SOLID, static_cast<DWORD>(std::max(m_strokeWidth, 0)), &lb, 0, nullptr);
  return pen;
}

void RenderWIN::strokePath(bool close) {
  if (close && m_inPath) {
    CloseFigure(m_hdc);
    if (m_mirrorDC) CloseFigure(m_mirrorDC);
  }
  endPath();
  // The mirror context gets the shape in white whatever the real colour or opacity is, and here
  // also without dashes. It has its own copy of the path, so stroking it does not use up the path
  // in m_hdc.
  if (m_mirrorDC) {
    const LOGBRUSH white{BS_SOLID, 0xFFFFFF, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin),
                            static_cast<DWORD>(std::max(m_strokeWidth, 0)), &white, 0, nullptr);
    Selected sel(m_mirrorDC, reinterpret_cast<HGDIOBJ>(pen));
    StrokePath(m_mirrorDC);
  }
  const bool dashed = !m_dashesF.empty();
  // Dashes and partial opacity go through the library even when it is switched off for ordinary
  // graphics. Pattern strokes never do.
  if (m_gpGraphics && (m_gdiPlusGraphics || dashed || m_strokeOpacity < 1) && m_strokePatternName.isEmpty()) {
    // An unusable path is neither drawn nor cleared.
    if (gdiPlusStroke(dashed)) clearPath();
    return;
  }
  // A transparent colour strokes only a pattern, through a mask stroked with a white pen.
  if (!isTransparent(m_strokeColor)) {
    bool converted = false;
    Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(createStrokePen(true, converted)));
    StrokePath(m_hdc);
  } else if (!m_strokePatternName.isEmpty()) {
    bool converted = false;
    HPEN pen = createStrokePen(true, converted);
    strokePatternPath(pen);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  }
  // StrokePath already used up the context's path; this also empties the recorder, so the next
  // path starts clean.
  clearPath();
}

// Paints the path's area with a translucent colour by making the path the clip and covering the
// clip's box. SelectClipPath consumes the path, but the saved state brings back both the old clip
// and the path, which fillAndStrokePath needs for its stroke.
void RenderWIN::fillOpacity() {
  SaveDC(m_hdc);
  const int alpha = static_cast<int>(m_fillOpacity * 255);
  if (!isEmfDC()) {
    SelectClipPath(m_hdc, RGN_AND);
    RECT box{};
    const int kind = GetClipBox(m_hdc, &box);
    if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
      if (getBlendCaps() & 1) {
        // From here on the context works in device pixels, so the clip box must be fetched again;
        // the one read above was in logical units. RestoreDC puts the mapping back.
        SetMapMode(m_hdc, MM_TEXT);
        SetViewportOrgEx(m_hdc, 0, 0, nullptr);
        SetWindowOrgEx(m_hdc, 0, 0, nullptr);
        const XFORM identity{1, 0, 0, 1, 0, 0};
        SetWorldTransform(m_hdc, &identity);
        GetClipBox(m_hdc, &box);
        HDC one = CreateCompatibleDC(nullptr);
        // A single pixel of the fill colour is stretched over the whole box. The bitmap has no
        // alpha channel, so the opacity is given as the constant alpha of the blend.
        BITMAPINFO info{{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
        HBITMAP bitmap = CreateDIBSection(one, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        HGDIOBJ old = SelectObject(one, reinterpret_cast<HGDIOBJ>(bitmap));
        HBRUSH brush = CreateSolidBrush(m_fillColor);
        const RECT px{0, 0, 1, 1};
        FillRect(one, &px, brush);
        DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
        AlphaBlend(m_hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, one, 0, 0, 1, 1,
                   BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
        SelectObject(one, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
        DeleteDC(one);
      } else {
        // Over white these two give the blend exactly.
        const float o = m_fillOpacity;
        // For a channel of 100 at opacity 0.5, the first pass ORs 50 and leaves white at 255. The
        // second ANDs (1 - 0.5) * 255 + 50, cut to 177, and 177 is what remains.
        auto part = [&](int shift, bool over) {
          const int c = static_cast<int>((m_fillColor >> shift) & 0xFF);
          return static_cast<DWORD>(over ? c * o : (1 - o) * 255 + c * o) & 0xFF;
        };
        for (bool over : {true, false}) {
          HBRUSH b = CreateSolidBrush(part(0, over) | part(8, over) << 8 | part(16, over) << 16);
          HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(b));
          PatBlt(m_hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, over ? PATOR : PATAND);
          SelectObject(m_hdc, old);
          DeleteObject(reinterpret_cast<HGDIOBJ>(b));
        }
      }
    }
  } else {
    // On a metafile the box comes from the path's own points. They must be read before
    // SelectClipPath, which consumes the path. Curve control points count too, so the box may be
    // larger than the shape, and the clip trims the excess. The mapping is left alone, so the box
    // stays in logical units.
    const int n = GetPath(m_hdc, nullptr, nullptr, 0);
    if (n > 0) {
      std::vector<POINT> pts(static_cast<size_t>(n));
      std::vector<BYTE> types(static_cast<size_t>(n));
      GetPath(m_hdc, pts.data(), types.data(), n);
      RECT box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
      for (const POINT& p : pts) {
        box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
      }
      SelectClipPath(m_hdc, RGN_AND);
      HDC one = CreateCompatibleDC(nullptr);
      BITMAPINFO info{{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
      HBITMAP bitmap = CreateDIBSection(one, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
      HGDIOBJ old = SelectObject(one, reinterpret_cast<HGDIOBJ>(bitmap));
      HBRUSH brush = CreateSolidBrush(m_fillColor);
      const RECT px{0, 0, 1, 1};
      FillRect(one, &px, brush);
      DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
      AlphaBlend(m_hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, one, 0, 0, 1, 1,
                 BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0});
      SelectObject(one, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
      DeleteDC(one);
    }
  }
  RestoreDC(m_hdc, -1);
}

void RenderWIN::fillPath() {
  // The recorder fills alone through the library, unless the path may be a rectangle, which
  // is told from the context's path.
  if (m_recorderOnly && (!pathFillThroughGdiPlus() || m_pathRecorder.count() == 4 || m_pathRecorder.count() == 5))
    leaveRecorderOnly();
  if (m_inPath) {
    CloseFigure(m_hdc);
    if (m_mirrorDC) {
      CloseFigure(m_mirrorDC);
      EndPath(m_mirrorDC);
    }
  }
  // The order matters: the path has to be finished before placeAfterRecorded moves the position
  // and before anything paints.
  endPath();
  if (m_recorderOnly) placeAfterRecorded();
  if (m_mirrorDC) {
    HGDIOBJ b = SelectObject(m_mirrorDC, GetStockObject(WHITE_BRUSH));
    HGDIOBJ p = SelectObject(m_mirrorDC, GetStockObject(WHITE_PEN));
    StrokeAndFillPath(m_mirrorDC);
    SelectObject(m_mirrorDC, b);
    SelectObject(m_mirrorDC, p);
  }
  // A pattern fill paints under a saved state, so the path comes back for a stroke that follows.
  if (!m_fillPatternName.isEmpty()) {
    fillPatternPath();
    return;
  }
  // A transparent or invisible fill leaves the path for a stroke that follows.
  if (isTransparent(m_fillColor)) return;
  if (m_gpGraphics && m_gdiPlusGraphics) {
    // The path is dropped only when the library reports that it was filled; otherwise it stays in
    // place.
    if (gdiPlusFill(false)) clearPath();
    return;
  }
  if (m_fillOpacity <= 0) return;
  if (m_fillOpacity < 1) {
    fillOpacity();
    return;
  }
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(m_fillColor)));
  FillPath(m_hdc);
  // FillPath consumed the context's path, so only the recorder is left to clear.
  m_pathRecorder.clear();
}

void RenderWIN::fillAndStrokePath() {
  // Patterns need the separate routines. The fill comes first so that the stroke lies on top of
  // it, and the path survives a pattern fill or a transparent one for the stroke that follows.
  if (!m_fillPatternName.isEmpty() || !m_strokePatternName.isEmpty()) {
    fillPath();
    strokePath(false);
    return;
  }
  closeFigure();
  if (m_mirrorDC) CloseFigure(m_mirrorDC);
  endPath();
  if (m_mirrorDC) {
    const LOGBRUSH white{BS_SOLID, 0xFFFFFF, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin),
                            static_cast<DWORD>(std::max(m_strokeWidth, 0)), &white, 0, nullptr);
    Selected p(m_mirrorDC, reinterpret_cast<HGDIOBJ>(pen));
    HGDIOBJ b = SelectObject(m_mirrorDC, GetStockObject(WHITE_BRUSH));
    StrokeAndFillPath(m_mirrorDC);
    SelectObject(m_mirrorDC, b);
  }
  const bool dashed = !m_dashesF.empty();
  if (m_gpGraphics && (m_gdiPlusGraphics || dashed || m_strokeOpacity < 1)) {
    m_pathRecorder.close();
    // The path object is built once and used for both fill and stroke, so the two share the same
    // outline. Without a native path nothing is drawn and nothing is cleared.
    const std::unique_ptr<QLGpPath> made = gdiPlusStrokePath(false);
    const QLGpPath& path = *made;
    if (path.getNative()) {
      setGdiPlusCoordinates();
      if (!isTransparent(m_fillColor)) {
        setupGpSolidBrush();
        m_gpOwnGraphics->fillPath(m_gpBrush, &path);
      }
      setupGpPen();
      gdiPlusDrawPath(path);
      clearPath();
    }
    return;
  }
  const bool stroke = !isTransparent(m_strokeColor);
  // Stays null for a transparent stroke, in which case the selection below does nothing.
  HPEN pen = nullptr;
  if (stroke) {
    const LOGBRUSH lb{BS_SOLID, m_strokeColor, 0};
    const DWORD style = PS_GEOMETRIC | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin);
    std::vector<DWORD> entries;
    for (int d : m_dashes) entries.push_back(static_cast<DWORD>(std::max(d, 0)));
    entries = phasedEntries(entries, m_dashPhase, m_penEndCap != static_cast<int>(PS_ENDCAP_FLAT));
    if (!entries.empty())
      pen = ExtCreatePen(style | PS_USERSTYLE, static_cast<DWORD>(std::max(m_strokeWidth, 0)), &lb,
                         static_cast<DWORD>(entries.size()), entries.data());
    if (!pen) pen = ExtCreatePen(style | PS_SOLID, static_cast<DWORD>(std::max(m_strokeWidth, 0)), &lb, 0, nullptr);
  }
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(pen));
  if (!isTransparent(m_fillColor) && m_fillOpacity >= 1) {
    Selected brush(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(m_fillColor)));
    // FillPath uses up the path, so the state is saved around it to get the path back for
    // StrokePath. The brush is released at the end of its block, while the pen stays selected.
    SaveDC(m_hdc);
    FillPath(m_hdc);
    RestoreDC(m_hdc, -1);
  } else if (!isTransparent(m_fillColor) && m_fillOpacity > 0) {
    fillOpacity();
  }
  if (stroke) StrokePath(m_hdc);
  clearPath();
}

void RenderWIN::clipPath() {
  closeFigure();
  if (m_mirrorDC) CloseFigure(m_mirrorDC);
  endPath();
  RECT box{};
  // An empty clip cannot shrink any further, so the intersection is skipped.
  if (GetClipBox(m_hdc, &box) == NULLREGION) return;
  // This has to come before SelectClipPath, because the library's path is read from m_hdc, and
  // SelectClipPath consumes it.
  if (m_gpGraphics) gdiPlusClip(false);
  SelectClipPath(m_hdc, RGN_AND);
  if (m_mirrorDC) SelectClipPath(m_mirrorDC, RGN_AND);
  clearPath();
}

// Applies the same clip to the library's graphics, which keeps its own. The path comes either from
// the recorder's float points or from the context's rounded path.
void RenderWIN::gdiPlusClip(bool fromRecorder) {
  if (fromRecorder) setGdiPlusCoordinates();
  std::unique_ptr<QLGpPath> path;
  if (fromRecorder) {
    path = std::make_unique<QLGpPath>(m_pathRecorder.points().data(), m_pathRecorder.kinds().data(),
                                      m_pathRecorder.count(), GetPolyFillMode(m_hdc) == WINDING ? 2 : 1);
    // The test uses the library's graphics, which is why the coordinates are set at the top for
    // this source.
    if (path->getNative() && isDisplay()) path->setVisible(m_gpOwnGraphics->isVisible(path->getBounds()));
  } else {
    path = std::make_unique<QLGpPath>(m_hdc, false);
  }
  if (!path->getNative()) return;
  if (!fromRecorder) setGdiPlusCoordinates();
  if (path->isVisible()) m_gpOwnGraphics->setClipPath(path.get(), RGN_AND);
  else m_gpOwnGraphics->setClipRect(0, 0, 0, 0, RGN_AND);
}

void RenderWIN::clipPathExt() {
  closeFigure();
  endPath();
  // isRectPath judges the context's finished path, hence endPath comes first. The corners are then
  // taken from the recorder for their float precision.
  if (isRectPath(nullptr) && m_pathRecorder.count() > 3) {
    // The rectangle grows by two thirds of a pixel so that no edge pixel is lost.
    const std::vector<QXPointF>& p = m_pathRecorder.points();
    float l = p[0].x, r = p[0].x, t = p[0].y, b = p[0].y;
    for (int i = 1; i < 4; ++i) {
      l = std::min(l, p[i].x), r = std::max(r, p[i].x);
      t = std::min(t, p[i].y), b = std::max(b, p[i].y);
    }
    const double gx = getPixelSizeX() * 2 / 3, gy = getPixelSizeY() * 2 / 3;
    // With a pixel size of 3 the growth is 2: a left edge of 10.5 becomes 8.5 and is cut to 8,
    // while a right edge of 20.5 becomes 22.5 and is rounded to 23.
    const LONG left = static_cast<LONG>(l - gx), top = static_cast<LONG>(t - gy);
    const LONG right = static_cast<LONG>(std::lround(r + gx)), bottom = static_cast<LONG>(std::lround(b + gy));
    for (HDC dc : {m_hdc, m_mirrorDC}) {
      if (!dc) continue;
      // Beginning a new path replaces the old one in that context. The recorder keeps its original
      // points, so the library's clip below uses the rectangle without the growth.
      BeginPath(dc);
      const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
      MoveToEx(dc, left, top, nullptr);
      PolylineTo(dc, corners + 1, 3);
      CloseFigure(dc);
      EndPath(dc);
    }
  }
  RECT box{};
  if (GetClipBox(m_hdc, &box) == NULLREGION) return;
  if (m_gpGraphics) gdiPlusClip(true);
  SelectClipPath(m_hdc, RGN_AND);
  if (m_mirrorDC) SelectClipPath(m_mirrorDC, RGN_AND);
  clearPath();
}

// Accepts four points, or five when the last is a line that closes the figure. The box in out is
// written before the geometry is checked, so it means something only when the result is true.
bool RenderWIN::isRectPath(RECT* out) const {
  const int n = GetPath(m_hdc, nullptr, nullptr, 0);
  if (n != 4 && n != 5) return false;
  POINT pts[5];
  BYTE types[5];
  if (GetPath(m_hdc, pts, types, n) != n) return false;
  if (types[0] != PT_MOVETO || types[1] != PT_LINETO || types[2] != PT_LINETO) return false;
  if (n == 5 && types[4] != (PT_LINETO | PT_CLOSEFIGURE)) return false;
  if (out)
    *out = RECT{std::min(pts[0].x, pts[2].x), std::min(pts[0].y, pts[2].y), std::max(pts[0].x, pts[2].x),
                std::max(pts[0].y, pts[2].y)};
  POINT d[5];
  std::copy(pts, pts + n, d);
  // The comparison runs in device pixels, so the tolerance is one pixel at any scale; a rotated
  // rectangle fails because neither pattern of edges fits.
  LPtoDP(m_hdc, d, n);
  auto near = [](LONG a, LONG b) { return std::abs(a - b) < 2; };
  // The first edge may run either way, so both corner orders are tried. A fifth point must come
  // back to the first.
  const bool horizontal = near(d[0].y, d[1].y) && near(d[1].x, d[2].x) && near(d[2].y, d[3].y) && near(d[3].x, d[0].x);
  const bool vertical = near(d[0].y, d[3].y) && near(d[3].x, d[2].x) && near(d[2].y, d[1].y) && near(d[1].x, d[0].x);
  if (!horizontal && !vertical) return false;
  return n == 4 || (near(d[4].x, d[0].x) && near(d[4].y, d[0].y));
}

// True when each segment is exactly horizontal or vertical in device pixels. An empty path and one
// with curves give false.
bool RenderWIN::isStraightLinePath() const {
  const int n = GetPath(m_hdc, nullptr, nullptr, 0);
  if (n <= 0) return false;
  std::vector<POINT> pts(static_cast<size_t>(n));
  std::vector<BYTE> types(static_cast<size_t>(n));
  if (GetPath(m_hdc, pts.data(), types.data(), n) != n) return false;
  LPtoDP(m_hdc, pts.data(), n);
  auto straight = [](POINT a, POINT b) { return a.x == b.x || a.y == b.y; };
  POINT start = pts[0];
  for (int i = 0; i < n; ++i) {
    const BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_BEZIERTO) return false;
    if (t == PT_MOVETO) {
      start = pts[i];
      continue;
    }
    if (i > 0 && !straight(pts[i - 1], pts[i])) return false;
    // Closing a figure draws one more segment back to its start, which has no point of its own.
    // For (0,0), (10,0), (10,5) closed, that edge is slanted and the result is false.
    if ((types[i] & PT_CLOSEFIGURE) && !straight(pts[i], start)) return false;
  }
  return true;
}

// Cuts the path out of the clip in both contexts. SelectClipPath works only on a finished path and
// consumes it.
void RenderWIN::excludePath() {
  closeFigure();
  endPath();
  SelectClipPath(m_hdc, RGN_DIFF);
  if (m_mirrorDC) SelectClipPath(m_mirrorDC, RGN_DIFF);
}

void RenderWIN::fillTextPath() {
  if (m_recorderOnly && !textFillThroughGdiPlus()) leaveRecorderOnly();
  closeFigure();
  endPath();
  if (m_recorderOnly) placeAfterRecorded();
  if (textFillThroughGdiPlus()) {
    if (m_mirrorDC) {
      HGDIOBJ b = SelectObject(m_mirrorDC, GetStockObject(WHITE_BRUSH));
      HGDIOBJ p = SelectObject(m_mirrorDC, GetStockObject(WHITE_PEN));
      StrokeAndFillPath(m_mirrorDC);
      SelectObject(m_mirrorDC, b);
      SelectObject(m_mirrorDC, p);
    }
    if (gdiPlusFill(true)) clearPath();
    return;
  }
  // Glyphs are smoothed as text smoothing draws them, unless the selected font asks for
  // aliased glyphs; a rectangle thinner than a pixel (a rule, a stem) stays crisp.
  LOGFONTW lf{};
  // Comparing the returned size makes sure lf was filled in before its quality is read.
  const bool aliasedFont = GetObjectW(GetCurrentObject(m_hdc, OBJ_FONT), sizeof lf, &lf) == sizeof lf &&
                           lf.lfQuality == NONANTIALIASED_QUALITY;
  // Smoothing is decided in two steps: settings, font and device first, then the shape. With a
  // pixel size of 10, a rectangular stem 8 units wide loses smoothing even if it is very tall.
  bool smooth = m_gdiPlusText && !aliasedFont && !isPrinting() && m_fillPatternName.isEmpty();
  if (RECT box; smooth && isRectPath(&box))
    smooth = box.right - box.left >= std::lround(getPixelSizeX()) &&
             box.bottom - box.top >= std::lround(getPixelSizeY());
  if (smooth && !isTransparent(m_fillColor) && m_fillOpacity >= 1) {
    if (m_mirrorDC) {
      HGDIOBJ b = SelectObject(m_mirrorDC, GetStockObject(WHITE_BRUSH));
      HGDIOBJ p = SelectObject(m_mirrorDC, GetStockObject(WHITE_PEN));
      StrokeAndFillPath(m_mirrorDC);
      SelectObject(m_mirrorDC, b);
      SelectObject(m_mirrorDC, p);
    }
    Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(m_fillColor)));
    gdi::fillPathSmoothed(m_hdc);
    m_pathRecorder.clear();
    return;
  }
  // Smoothed text that is transparent or translucent also ends up here, because the branch above
  // takes only opaque fills.
  if (smooth || !isDisplay() || isPrinting() || !m_fillPatternName.isEmpty()) {
    fillPath();
    return;
  }
  // Unsmoothed thin glyph parts on a window are outlined with one-pixel lines of the fill colour.
  m_strokeColor = m_fillColor;
  // These assignments replace the current stroke settings and are not undone, so a later stroke
  // needs its own setStrokeLine call.
  m_strokeWidth = 0;
  m_strokeWidthF = 0;
  m_dashPhase = 0;
  m_dashes.clear();
  m_dashesF.clear();
  m_strokePatternName.remove();
  fillAndStrokePath();
}

void RenderWIN::drawTestBorder(const QXRectT& rect, const QXColor* color) {
  // A transparent border colour switches the border off even when the caller passes a colour of
  // its own.
  if (getBorderColor().isTransparent()) return;
  const RECT r = getLP(rect);
  // The null brush leaves the inside of the rectangle unpainted.
  HGDIOBJ brush = SelectObject(m_hdc, GetStockObject(NULL_BRUSH));
  Selected pen(m_hdc, reinterpret_cast<HGDIOBJ>(CreatePen(6, 0, getColorref(color ? *color : getBorderColor()))));
  Rectangle(m_hdc, r.left, r.top, r.right, r.bottom);
  SelectObject(m_hdc, brush);
}

// Inverting the same rectangle twice brings back the original pixels. Printers are skipped.
void RenderWIN::invertRect(const QXRectT& rect) {
  if (isPrinting()) return;
  const RECT r = getLP(rect);
  InvertRect(m_hdc, &r);
}

void RenderWIN::xorRect(const QXRectT& rect, QXColor color) {
  // The brush XORed over the rectangle (the context XORs only pens in its ROP2 mode).
  SaveDC(m_hdc);
  HBRUSH brush = CreateSolidBrush(getColorref(color));
  SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(brush));
  const RECT r = getLP(rect);
  PatBlt(m_hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
  // Restoring the state also deselects the brush, so it has to happen before the brush is deleted.
  RestoreDC(m_hdc, -1);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
}

void RenderWIN::drawFillRect(const QXRectT& rect, QXColor color) {
  const RECT r = getLP(rect);
  if (isDisplay() && !RectVisible(m_hdc, &r)) return;
  // The clip set here lasts only until restoreDevice, so every exit after this point has to reach
  // that call. The mirror is painted inside the same pair.
  saveDevice(false);
  setClipRect(rect, false);
  if (m_gpGraphics && m_gdiPlusGraphics) {
    const QXRectF f = getLPF(rect);
    QLGpPath path(f.left, f.top, f.right, f.bottom, 1);
    setGdiPlusCoordinates();
    // Opacity and colour are passed explicitly, so the current fill colour and opacity play no
    // part here.
    setupGpSolidBrush(1.0f, getColorref(color));
    m_gpOwnGraphics->fillPath(m_gpBrush, &path);
  } else {
    HBRUSH brush = CreateSolidBrush(getColorref(color));
    FillRect(m_hdc, &r, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  if (m_mirrorDC) FillRect(m_mirrorDC, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  restoreDevice(false);
}

void RenderWIN::drawPolyline(const QXPointT* points, int count, QXLength width, QXColor color) {
  if (!points || count < 2) return;
  std::vector<POINT> p;
  // The points are converted once and used for both contexts, which keeps the white mirror line
  // exactly under the visible one.
  for (int i = 0; i < count; ++i) p.push_back(getLP(points[i].x, points[i].y));
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(CreatePen(PS_SOLID, getLogLength(width), getColorref(color))));
  Polyline(m_hdc, p.data(), count);
  if (m_mirrorDC) {
    Selected white(m_mirrorDC, reinterpret_cast<HGDIOBJ>(CreatePen(PS_SOLID, getLogLength(width), 0xFFFFFF)));
    Polyline(m_mirrorDC, p.data(), count);
  }
}

void RenderWIN::drawPolygon(const QXPointT* points, int count, QXColor color) {
  if (!points || count < 3) return;
  std::vector<POINT> p;
  for (int i = 0; i < count; ++i) p.push_back(getLP(points[i].x, points[i].y));
  Selected b(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(getColorref(color))));
  // Without a pen only the inside is painted. Stock objects must not be deleted through Selected,
  // so the old pen is put back by hand.
  HGDIOBJ old = SelectObject(m_hdc, GetStockObject(NULL_PEN));
  Polygon(m_hdc, p.data(), count);
  SelectObject(m_hdc, old);
  if (m_mirrorDC) {
    HGDIOBJ b0 = SelectObject(m_mirrorDC, GetStockObject(WHITE_BRUSH));
    HGDIOBJ p0 = SelectObject(m_mirrorDC, GetStockObject(NULL_PEN));
    Polygon(m_mirrorDC, p.data(), count);
    SelectObject(m_mirrorDC, b0);
    SelectObject(m_mirrorDC, p0);
  }
}

}  // namespace QelGdiCtl
