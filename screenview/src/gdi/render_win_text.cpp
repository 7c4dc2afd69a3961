// Text runs: device text through the context's fonts, or the font service's
// glyph outlines as paths for filling, stroking and clipping.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device_mapping.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_outline.h"
#include "screenview/render_win.h"
#include "screenview/gdiplus.h"

namespace QelGdiCtl {

namespace {

// Written as negated comparisons so that a NaN fails the first test and becomes -1000000000
// instead of reaching lround, whose result would then be unspecified. Larger values are clamped to
// a billion either way, which fits a 32-bit LONG. Halves round away from zero: 2.5 gives 3 and
// -2.5 gives -3.
LONG roundCoord(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<LONG>(std::lround(v));
}

}  // namespace

// Adds the glyph's contours to the current path and paints nothing; showText calls it glyph by
// glyph and paints or clips after its loop. The same segments go to both device contexts as
// rounded integers and to m_pathRecorder as unrounded floats, so the three must be fed in step.
// Recorder kinds are 0 for a move, 1 for a line and 3 for a Bézier point.
void RenderWIN::drawGlyph(const QXFontService_NS::FS_GlyphDrawInfo& info, const QXTransMatrix& m) {
  auto map = [&](const QXFontService_NS::FS_GlyphPoint& p) {
    return QXPointF(m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f);
  };
  auto lp = [](const QXPointF& p) { return POINT{roundCoord(p.x), roundCoord(p.y)}; };
  beginPath();
  for (const QXFontService_NS::FS_GlyphContour& contour : info.contours) {
    if (contour.points.empty()) continue;
    const QXPointF start = map(contour.points[0]);
    for (HDC dc : {m_hdc, m_mirrorDC})
      if (dc) MoveToEx(dc, lp(start).x, lp(start).y, nullptr);
    m_pathRecorder.add(start.x, start.y, 0);
    QXPointF current = start;
    // Index of the next unread point. Point 0 was used as the start, and a segment takes only its
    // further points: one for a line, two for a conic, three for a cubic.
    size_t at = 1;
    for (int32_t kind : contour.kinds) {
      if (kind == QXFontService_NS::FS_SEGMENT_LINE && at < contour.points.size()) {
        current = map(contour.points[at++]);
        for (HDC dc : {m_hdc, m_mirrorDC})
          if (dc) LineTo(dc, lp(current).x, lp(current).y);
        m_pathRecorder.add(current.x, current.y, 1);
      } else if ((kind == QXFontService_NS::FS_SEGMENT_CONIC && at + 1 < contour.points.size()) ||
                 (kind == QXFontService_NS::FS_SEGMENT_CUBIC && at + 2 < contour.points.size())) {
        QXPointF c1, c2, end;
        if (kind == QXFontService_NS::FS_SEGMENT_CONIC) {
          // The quadratic as the cubic that draws the same curve.
          const QXPointF q = map(contour.points[at]);
          end = map(contour.points[at + 1]);
          // Each cubic control point lies two thirds of the way from an end of the curve to the
          // quadratic's single control point. With x values of 0 for current, 3 for q and 6 for
          // end, c1.x is 2 and c2.x is 6 + 2/3 * (3 - 6) = 4.
          c1 = QXPointF(current.x + 2.0f / 3 * (q.x - current.x), current.y + 2.0f / 3 * (q.y - current.y));
          c2 = QXPointF(end.x + 2.0f / 3 * (q.x - end.x), end.y + 2.0f / 3 * (q.y - end.y));
          at += 2;
        } else {
          c1 = map(contour.points[at]);
          c2 = map(contour.points[at + 1]);
          end = map(contour.points[at + 2]);
          at += 3;
        }
        const POINT p[3] = {lp(c1), lp(c2), lp(end)};
        for (HDC dc : {m_hdc, m_mirrorDC})
          if (dc) PolyBezierTo(dc, p, 3);
        for (const QXPointF& q : {c1, c2, end}) m_pathRecorder.add(q.x, q.y, 3);
        // PolyBezierTo leaves the device's position at the last point; current follows it in
        // unrounded form, because the next conic is computed from it.
        current = end;
      } else {
        ++at;
      }
    }
    closePath();
  }
}

// Tries to fill one glyph from its kept outline and returns false, with nothing filled, when the
// state rules that out: no contours or a zero id, a path being open, a mirror context, a target
// that is not a memory DC, or a fill opacity below 1. The caller then has to draw the glyph some
// other way.
bool RenderWIN::fillKeptGlyph(const QelRender::KeptGlyphOutline& glyph, const QXTransMatrix& m) {
  // Where fillTextPath would fill the outline smoothed in an opaque colour through the library.
  if (!glyph.contours || glyph.id == 0 || m_inPath || m_mirrorDC || !isMemDC() || !textFillThroughGdiPlus() ||
      m_fillOpacity < 1 || !m_gpOwnGraphics)
    return false;
  setGdiPlusCoordinates();
  float w[6];
  if (!m_gpOwnGraphics->plainSmoothedPixels(w)) return false;
  // Font units to the device's space (m), to logical units, to device pixels.
  const double s = getLogLengthF(QXLength(1.0f));
  const double a = m.a * s, b = m.b * s, c = m.c * s, d = m.d * s, e = m.e * s, f = m.f * s;
  gdi::KeptGlyph g;
  g.outline = glyph.id, g.check = glyph.check, g.evenOdd = glyph.evenOdd;
  // Composes the two maps by hand, with the glyph matrix applied first and w second. With w = {2,
  // 0, 0, 2, 5, 0} and e = 10, f = 0, the x translation becomes 2 * 10 + 0 + 5 = 25.
  g.toDevice = cairo_matrix_t{w[0] * a + w[2] * b, w[1] * a + w[3] * b, w[0] * c + w[2] * d,
                              w[1] * c + w[3] * d, w[0] * e + w[2] * f + w[4], w[1] * e + w[3] * f + w[5]};
  const auto& contours = *glyph.contours;
  // The callback describes the outline in plain font units, since g.toDevice already carries size
  // and position. Applying m to the points here would scale them twice.
  return gdi::fillKeptGlyph(m_hdc, g, m_fillColor, [&contours](gdi::GlyphPath& path) {
    for (const QXFontService_NS::FS_GlyphContour& contour : contours) {
      if (contour.points.empty()) continue;
      const auto& pt = contour.points;
      size_t p = 1;
      path.moveTo(pt[0].x, pt[0].y);
      for (int32_t kind : contour.kinds) {
        if (kind == QXFontService_NS::FS_SEGMENT_LINE && p < pt.size()) {
          path.lineTo(pt[p].x, pt[p].y);
          p += 1;
        } else if (kind == QXFontService_NS::FS_SEGMENT_CONIC && p + 1 < pt.size()) {
          path.quadTo(pt[p].x, pt[p].y, pt[p + 1].x, pt[p + 1].y);
          p += 2;
        } else if (kind == QXFontService_NS::FS_SEGMENT_CUBIC && p + 2 < pt.size()) {
          path.cubicTo(pt[p].x, pt[p].y, pt[p + 1].x, pt[p + 1].y, pt[p + 2].x, pt[p + 2].y);
          p += 3;
        } else {
          // A segment of another kind, or one with too few points left, ends this contour only;
          // the outer loop goes on with the next contour.
          break;
        }
      }
    }
  });
}

// Fetches the outline for character c, from the font's own face or, failing that, from the
// end-user-defined font. The unitsPerEm returned belongs to whichever font supplied the glyph, so
// callers must scale by it and not by the face's own value. It returns false if no glyph is found
// or the units are zero.
bool RenderWIN::getGlyphDrawInfo(QLFont* font, int c, bool noVertical, QXFontService_NS::FS_GlyphDrawInfo& info,
                                 float& unitsPerEm, float& verticalOriginY) {
  unitsPerEm = verticalOriginY = 0;
  QXFontService_NS::FS_FontInfo* face = font ? font->getFontInfo() : nullptr;
  if (!face) return false;
  const bool vertical = !noVertical && (font->getFlags() & QLFont::FLAG_VERTICAL);
  uint16_t id = face->getGlyphID(c, vertical);
  // Both 0xFFFF and 0 mean that the face has no glyph; folding them into 0 lets the tests below
  // check one value.
  if (id == 0xFFFF) id = 0;
  QXFontService_NS::FS_FontInfo* from = face;
  std::unique_ptr<QXFontService_NS::FS_FontInfo> eudcFont;
  if (id == 0 && QXFontService_NS::FS_FontInfo::isEUDC(c)) {
    // The character's glyph in the end-user-defined font.
    id = face->getEudcGlyphID(c);
    UnicodeString name;
    int weight = 400;
    bool italic = false;
    if (id != 0 && id != 0xFFFF && face->getEudcFontName(c, name, weight, italic)) {
      eudcFont = std::make_unique<QXFontService_NS::FS_FontInfo>();
      if (eudcFont->createFont(name, 400, false)) from = eudcFont.get();
      else id = 0;
    } else {
      id = 0;
    }
  }
  if (id == 0 || !from->getGlyphDrawInfo(id, info, false)) return false;
  unitsPerEm = static_cast<float>(from->getUnitsPerEm());
  if (vertical) {
    // The sum of the two bearings is the height of the vertical origin above the baseline, for
    // example 700 + 180 = 880. A sum of 0 is treated as no data and replaced by 0.88 of the em,
    // which is 880 for a 1000-unit font.
    verticalOriginY = static_cast<float>(info.horiBearingY + info.vertBearingY);
    if (verticalOriginY == 0) verticalOriginY = 0.88f * unitsPerEm;
  }
  return unitsPerEm != 0;
}

// The caller owns the returned font and must delete it after selecting it out of every context.
// Escapement is in tenths of a degree: -900 makes the line run downwards and 900 upwards.
HFONT RenderWIN::createDeviceFont(QLFont* font, int size, int escapement, bool vertical) const {
  LOGFONTW lf{};
  // A negative height asks GDI for that em height; a positive one would be matched against the
  // cell height, which includes internal leading, and give smaller text.
  lf.lfHeight = -size;
  lf.lfEscapement = lf.lfOrientation = escapement;
  lf.lfWeight = font->getWeight() > 0 ? font->getWeight() : FW_NORMAL;
  lf.lfItalic = font->getStyle() != QLFont::STYLE_NORMAL;
  UnicodeString name = font->getFaceName();
  if (vertical && !name.startsWith(u"@")) name.insert(0, u'@');
  // Copies at most LF_FACESIZE - 1 units, so the zeroed structure still supplies the terminator
  // when a long name is cut.
  for (int32_t i = 0; i < name.length() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = name.charAt(i);
  return CreateFontIndirectW(&lf);
}

bool RenderWIN::getTextExtentPoint(HDC hdc, LPCWSTR text, int count, SIZE* size) const {
  if (!text || count < 0 || !size) return false;
  if (isWin95()) {
    bool replace = false;
    // On Windows 95 a no-break space, euro sign or middle dot is measured as a space, 'E' or 'o'.
    // The replacement is one unit for one unit on a copy, so count stays valid and the caller's
    // text is untouched.
    for (int i = 0; i < count && !replace; ++i) replace = text[i] == 0x00A0 || text[i] == 0x20AC || text[i] == 0x00B7;
    if (replace) {
      std::u16string copy(text, static_cast<size_t>(count));
      for (char16_t& u : copy) u = u == 0x00A0 ? u' ' : u == 0x20AC ? u'E' : u == 0x00B7 ? u'o' : u;
      return GetTextExtentPoint32W(hdc, copy.data(), count, size) != 0;
    }
  }
  return GetTextExtentExPointW(hdc, text, count, -1, nullptr, nullptr, size) != 0;
}

// Writes one index per code point, not per UTF-16 unit, and returns how many were written. A
// letter followed by a surrogate pair has count 3 but yields 2. The out array needs room for count
// entries, the case without pairs.
int RenderWIN::getGlyphIndices(QLFont* font, LPCWSTR text, int count, unsigned short* out) const {
  QXFontService_NS::FS_FontInfo* face = font ? font->getFontInfo() : nullptr;
  if (!face || !text || !out || count <= 0) return 0;
  LOGFONTW lf{};
  // Whether vertical forms are wanted is read from the font currently selected into m_hdc, by its
  // "@" prefix, and not from the font argument.
  const bool vertical = GetObjectW(GetCurrentObject(m_hdc, OBJ_FONT), sizeof lf, &lf) > 0 && lf.lfFaceName[0] == u'@';
  int n = 0;
  for (int i = 0; i < count;) {
    UChar32 c = text[i];
    int units = 1;
    if (U16_IS_LEAD(c) && i + 1 < count && U16_IS_TRAIL(text[i + 1])) c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]), units = 2;
    const uint16_t g = face->getGlyphID(c, vertical);
    out[n++] = g == 0 ? 0xFFFF : g;
    i += units;
  }
  return n;
}

// Shifts x, in the run's own units, so that the glyph starts on a quarter or whole device pixel.
// On a false return x is unchanged.
bool RenderWIN::snapGlyphOrigin(const QXTransMatrix& run, float& x, float boxHeight) const {
  PixelMapping to;
  if (!smoothedTextMapping(to)) return false;
  // The device movement for one unit along the run. Only runs that stay level on the device are
  // snapped, and dirX must not be zero because the shift is divided by it below.
  const double dirX = run.a * to.kx + run.b * to.lx, dirY = run.a * to.ky + run.b * to.ly;
  if (!std::isfinite(dirX) || !std::isfinite(dirY) || dirX == 0 || std::fabs(dirY) > 1e-6 * std::fabs(dirX))
    return false;
  const double px = (run.a * x + run.e) * to.kx + (run.b * x + run.f) * to.lx + to.ox;
  if (!std::isfinite(px) || std::fabs(px) > 1e7) return false;
  // The quarter pixel at or left of it on the page's exact scale; the whole pixel for a glyph
  // of a font whose box, with the rows raster renderers add around it, passes 50 pixels.
  const double high = std::fabs(boxHeight * (run.c * to.ky + run.d * to.ly));
  // A height of 47 gives 47 + 3 = 50 and keeps quarter pixels; 47.2 rounds up to 48, gives 51 and
  // switches to whole pixels.
  const double steps = std::isfinite(high) && std::ceil(high) + 3 > 50 ? 1 : 4;
  double ex = px, ey = 0;
  onExactScale(ex, ey);
  // With ex and px both 10.30 and four steps, floor(41.201) is 41, so the target is 10.25 and x
  // moves by -0.05 / dirX. The 1e-3 keeps a value such as 10.2499, a hair under a step, from
  // dropping a whole step back.
  x += static_cast<float>((std::floor(ex * steps + 1e-3) / steps - px) / dirX);
  return true;
}

// Draws the run character by character through the library. It goes one UTF-16 unit at a time, so
// the caller must not pass surrogate pairs, and dxF must hold an entry for every unit of out. A
// false return comes before any drawing, so showText can still send the run out as device text.
bool RenderWIN::drawGdiPlusRun(QLFont* font, QXLength size, float xF, float yF, const UnicodeString& out,
                               const std::vector<int>& dx, const std::vector<float>& dxF, bool down, bool up) {
  const int s = getLogLength(size);
  const float sF = getLogLengthF(size);
  const bool vertical = down || up;
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  QXCommonNS::QXMutex fontLock(&font->getDeviceFontLock());
  HFONT hf = createDeviceFont(font, s, down ? -900 : up ? 900 : 0, false);
  HGDIOBJ old = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(hf));
  if (!setupGpFont(sF)) {
    // The old font goes back before the delete, because GDI does not delete a font that is still
    // selected into a context.
    SelectObject(m_hdc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
    return false;
  }
  setGdiPlusCoordinates();
  setupGpSolidBrush(1.0f, m_fillColor);
  QLGpStringFormat format(0, 0);
  // Centre alignment: drawString receives the middle of a character's advance, which is why the
  // loop below adds a / 2.
  format.setAlign(1);
  float px = xF, py = yF;
  const float hScale = font->getStretch() > 0 ? font->getStretch() : 1.0f;
  const float unitsPerEm = static_cast<float>(font->getUnitsPerEm() > 0 ? font->getUnitsPerEm() : 1000);
  // Logical units to device pixels, for glyphs placed on the page's exact scale.
  double toDevice[6] = {1, 0, 0, 1, 0, 0};
  // True only for a mapping without rotation or shear and with nonzero scales. The pixel
  // corrections below divide by toDevice[0] and toDevice[3], so they depend on this test.
  const bool upright = logicalToDevice(m_hdc, toDevice) && toDevice[1] == 0 && toDevice[2] == 0 &&
                       toDevice[0] != 0 && toDevice[3] != 0;
  // For size 20, 1000 units per em, ascent 880 and descent 120, the centre of the column lies 20 *
  // 760 / 1000 / 2 = 7.6 to the right of the baseline.
  if (vertical) {
    // The column's cell spans the descent left of the baseline to the ascent right of it; the
    // library centres the line on the point.
    px += sF * (font->getAscent() - font->getDescent()) / unitsPerEm / 2;
    format.setFormatFlags(2);
    format.setLineAlign(1);
  } else {
    QXFontService_NS::FS_NewTextMetricEx m;
    constexpr int kAscentHeight = 1024;
    // The library puts the baseline on the row it falls in on the mapped scale; the row it
    // belongs on is the one on the page's exact scale.
    const double y = toDevice[1] * xF + toDevice[3] * yF + toDevice[5];
    // The baseline moves only if the exact row differs from the one y already falls in. With y =
    // 99.98 and an exact row of 100, floor(99.99) is 99, so py gains 0.02 pixel converted to
    // logical units; at 99.995 the floor is already 100 and nothing changes.
    double row = 0;
    if (upright && exactBaselineRow(y, row) && row != std::floor(y + 0.01))
      py += static_cast<float>((row - y) / toDevice[3]);
    // The library places text by the top of its line, so the ascent is taken off the baseline. It
    // is measured at a height of 1024 and scaled down: an ascent of 900 at size 16 gives 14.0625.
    // Without those metrics the font's altitude is used.
    py -= face && face->getOutlineTextMetrics(m, -kAscentHeight) ? std::round(float(m.ascent)) / kAscentHeight * sF
                                                                 : getLogLengthF(font->getAltitude(size));
  }
  const float along = down ? 1.0f : up ? -1.0f : 0.0f;
  SetTextColor(m_hdc, m_fillColor);
  SetTextAlign(m_hdc, TA_BASELINE);
  SetBkMode(m_hdc, TRANSPARENT);
  for (int32_t i = 0; i < out.length(); ++i) {
    const float a = dxF[static_cast<size_t>(i)];
    const UChar c = out.charAt(i);
    // Full-width quotes and Roman numerals keep the device font's vertical forms.
    const bool deviceForm = vertical && (c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D ||
                                         (c >= 0x2160 && c <= 0x217F)) &&
                            float(font->getTextWidth1(QXLength(1000.0f), out, i, 1)) / hScale >= 1000;
    if (deviceForm) {
      // Device text is placed by its baseline, so this uses xF and not px, which was moved to the
      // middle of the column.
      ExtTextOutW(m_hdc, static_cast<int>(xF), static_cast<int>(py), 0, nullptr,
                  reinterpret_cast<LPCWSTR>(out.getBuffer()) + i, 1, nullptr);
      py += along * a;
    } else if (vertical) {
      // Half the advance before drawing and half after puts the character at the middle of its
      // cell, whichever way the line runs.
      py += along * a / 2;
      m_gpOwnGraphics->drawString(out, i, 1, m_gpFont, px, py, &format, m_gpBrush);
      py += along * a / 2;
    } else {
      // Each character's start on the quarter pixel the page's exact scale gives.
      float cx = px + a / 2;
      if (upright) {
        const double x = toDevice[0] * cx + toDevice[4];
        double ex = x, ey = 0;
        // The correction is found in pixels and divided by the scale to bring it back to logical
        // units. It changes this character's cx only; px keeps the unsnapped sum, so corrections
        // do not build up along the run.
        if (onExactScale(ex, ey)) cx += static_cast<float>((ex - x) / toDevice[0]);
      }
      m_gpOwnGraphics->drawString(out, i, 1, m_gpFont, cx, py, &format, m_gpBrush);
      px += a;
    }
  }
  SelectObject(m_hdc, old);
  // The mirror context gets the whole run as white device text with the integer advances, whatever
  // the fill colour.
  if (m_mirrorDC) {
    HGDIOBJ mo = SelectObject(m_mirrorDC, reinterpret_cast<HGDIOBJ>(hf));
    SetTextColor(m_mirrorDC, 0xFFFFFF);
    SetTextAlign(m_mirrorDC, TA_BASELINE);
    SetBkMode(m_mirrorDC, TRANSPARENT);
    ExtTextOutW(m_mirrorDC, static_cast<int>(xF), static_cast<int>(yF), 0, nullptr,
                reinterpret_cast<LPCWSTR>(out.getBuffer()), static_cast<UINT>(out.length()), dx.data());
    SelectObject(m_mirrorDC, mo);
  }
  DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
  return true;
}

// Draws a run whose baseline starts at x, y. Bit 1 of flags fills, bit 2 strokes and bit 4 clips.
// After culling and measuring, the run takes the first route that fits: drawGdiPlusRun, then
// device text, both for a plain opaque fill only, then glyph outlines, which also serve stroking
// and clipping.
void RenderWIN::showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text,
                         QXWritingMode mode, unsigned flags) {
  if (!font || text.isEmpty() || (flags & 7) == 0) return;
  const int s = getLogLength(size);
  if (s < 1) return;
  const float sF = getLogLengthF(size);
  const float xF = getLogLengthF(x), yF = getLogLengthF(y);
  if (!std::isfinite(xF) || !std::isfinite(yF)) return;
  const int index = mode.getIndex();
  // Indexes 2 and 6 run downwards, 3 and 7 upwards. Indexes 1 and 5 matter only to the culling
  // box, which then extends to the left of x.
  const bool down = index == 2 || index == 6, up = index == 3 || index == 7;
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  const float hScale = font->getStretch() > 0 ? font->getStretch() : 1.0f;

  // Culling on a window.
  if (isDisplay() && !isPrinting() && (flags & 3) && !(flags & 4)) {
    // Half the text size is added to the measured width as a margin, so glyphs reaching past their
    // advance are not culled. Runs with the clip bit skip this test, since they must change the
    // clip even when nothing would show.
    const QXLength width = font->getTextWidth1(size, text, 0, text.length()) + QXLength(size.getPoints() / 2);
    const QXLength a = font->getAltitude(size), d = font->getDepth(size);
    QXRectT box;
    if (down) box = QXRectT(x - d, y, x + a, y + width);
    else if (up) box = QXRectT(x - a, y - width, x + d, y);
    else if (index == 1 || index == 5) box = QXRectT(x - width, y - a, x, y + d);
    else box = QXRectT(x, y - a, x + width, y + d);
    const RECT r = getLP(box);
    if (!RectVisible(m_hdc, &r)) return;
  }

  // End-user-defined characters the face lacks come from the EUDC font's outlines.
  bool eudc = false;
  for (int32_t i = 0; face && i < text.length() && !eudc; i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    eudc = QXFontService_NS::FS_FontInfo::isEUDC(c) && !font->hasGlyph(c);
  }
  // Outlines are required without a face, for end-user-defined characters the font lacks, and on
  // an enhanced metafile for anything but a plain fill. Since this rules out direct, the device
  // text route can use face without a null check.
  const bool outline = !face || eudc || (isEmfDC() && flags != 1);
  const bool direct = !isTransparent(m_fillColor) && flags == 1 && m_fillOpacity == 1 && !outline;

  // Top to bottom with a surrogate pair: the vertical device font, upright characters a size
  // apart from the top of their cells, instead of the line turned by -900.
  bool pairs = false;
  for (int32_t i = 0; i < text.length() && !pairs; ++i) pairs = U16_IS_LEAD(text.charAt(i));
  const bool verticalFont = down && pairs;

  // Advances along the run, per UTF-16 unit (a pair's on its second unit).
  UnicodeString out;
  // Both lists keep one entry per UTF-16 unit of out, and the loops below index them by unit.
  // Replacing a control character with a space keeps that count, as both take one unit.
  std::vector<int> dx;
  std::vector<float> dxF;
  float p = 0;
  int32_t h = 0;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const int32_t n = U16_LENGTH(c);
    float advance;
    // A control character becomes a space a quarter of the size wide, 10 for size 40 with no
    // stretch. Measuring then restarts after it: h moves past it and p returns to 0, so its own
    // width never enters a later difference.
    if (c <= 31) {
      advance = sF / 4 / hScale;
      out.append(static_cast<UChar>(0x20));
      p = 0;
      h = i + n;
    } else {
      // The advance is the growth of the measured width of the text since h, not the character's
      // width alone, so anything the font does between neighbours is included. If "A" measures 11
      // and "AB" 21, then B advances by 10.
      const float w = verticalFont ? p + sF : getLogLengthF(font->getTextWidth1(size, text, h, i + n - h)) / hScale;
      advance = w - p;
      p = w;
      out.append(c);
    }
    // The first unit of a pair gets 0 and the second the full advance, so adding up a code point's
    // units gives its advance once.
    for (int32_t k = 0; k < n - 1; ++k) {
      dx.push_back(0);
      dxF.push_back(0);
    }
    dx.push_back(static_cast<int>(std::lround(advance)));
    dxF.push_back(advance);
    i += n;
  }

  // Through the anti-aliasing library: each code point centred on its float position; vertical
  // lines only in a vertical ("@") face, centred across the column on its cell.
  const bool vertical = down || up;
  if (direct && !pairs && (!vertical || font->getFaceName().startsWith(u"@")) && m_gpGraphics && m_gdiPlusText &&
      drawGdiPlusRun(font, size, xF, yF, out, dx, dxF, down, up))
    return;

  if (direct) {
    QXCommonNS::QXMutex fontLock(&font->getDeviceFontLock());
    float ox = xF, oy = yF;
    if (verticalFont) {
      // The upright cell spans the turned line's ascent and descent.
      ox -= getLogLengthF(font->getDepth(size));
      oy += getLogLengthF(font->getAltitude(size));
    }
    HFONT hf = createDeviceFont(font, s, verticalFont ? 0 : down ? -900 : (up ? 900 : 0), false);
    // Points into the buffer of out, so out must not be modified while units is in use.
    const LPCWSTR units = reinterpret_cast<LPCWSTR>(static_cast<const UnicodeString&>(out).getBuffer());
    const int count = out.length();
    // Each code point on its own where the run cannot go out whole: printers of old systems
    // and Windows metafiles, and the vertical device font (pairs by their vertical glyph ids).
    const bool oneByOne = verticalFont || (isPrinting() && (!isNT() || isWmfDC()));
    for (HDC dc : {m_hdc, m_mirrorDC}) {
      if (!dc) continue;
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(hf));
      SetTextColor(dc, dc == m_hdc ? m_fillColor : 0xFFFFFF);
      SetTextAlign(dc, TA_BASELINE);
      SetBkMode(dc, TRANSPARENT);
      if (!oneByOne) {
        ExtTextOutW(dc, static_cast<int>(ox), static_cast<int>(oy), 0, nullptr, units, static_cast<UINT>(count),
                    dx.data());
      } else {
        int x = static_cast<int>(ox), y = static_cast<int>(oy);
        for (int32_t i = 0; i < count; i = out.moveIndex32(i, 1)) {
          const UChar32 c = out.char32At(i);
          const int32_t n = U16_LENGTH(c);
          if (verticalFont) {
            const uint16_t id = face->getGlyphID(c, true);
            // ETO_GLYPH_INDEX takes one value per glyph, so a pair goes out as a single id with a
            // count of 1. A character without a glyph becomes id 0, the font's missing-glyph
            // shape.
            const UChar glyph = static_cast<UChar>(id == 0xFFFF ? 0 : id);
            ExtTextOutW(dc, x, y, ETO_GLYPH_INDEX, nullptr, &glyph, 1, nullptr);
          } else {
            TextOutW(dc, x, y, units + i, n);
          }
          int advance = 0;
          for (int32_t k = 0; k < n; ++k) advance += dx[static_cast<size_t>(i + k)];
          if (down) y += advance;
          else if (up) y -= advance;
          else x += advance;
        }
      }
      SelectObject(dc, old);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
    return;
  }

  // Outlines: each glyph of the font service as a path, advanced along the direction.
  if (!face) return;
  const float unitsPerEm = static_cast<float>(face->getUnitsPerEm());
  if (!(unitsPerEm > 0)) return;
  setFillMode(FILL_NONZERO);
  // A face lighter than the font asks for is emboldened, as device text is: its outlines
  // also stroked in the fill colour.
  if (flags == 1) {
    const float bold = getBoldWidth(font);
    if (bold > 0) {
      // A fill colour of 0xFFFFFFFF is passed on as a default QXColor and is not split into red,
      // green and blue.
      setStrokeLine(m_fillColor == 0xFFFFFFFFu ? QXColor() : QXColor(static_cast<int>(GetRValue(m_fillColor)),
                                                                      static_cast<int>(GetGValue(m_fillColor)),
                                                                      static_cast<int>(GetBValue(m_fillColor))),
                    QXLength(size.getPoints() * bold), nullptr, 0, QXLength(0.0f));
      m_strokeOpacity = m_fillOpacity;
      // Turns the plain fill into fill and stroke, so the path ends in fillAndStrokeTextPath
      // below.
      flags |= 2;
    }
  }
  // Drops any earlier path first, so that what is painted or clipped below comes from this run's
  // glyphs alone.
  clearPath();
  float px = xF, py = yF;
  size_t unit = 0;
  bool first = true;
  for (int32_t i = 0; i < out.length();) {
    const UChar32 c = out.char32At(i);
    const int32_t n = U16_LENGTH(c);
    float advance = 0;
    // The advance is added up before the glyph is looked up and applied even if none is drawn, so
    // spaces and missing glyphs still take their room.
    for (int32_t k = 0; k < n; ++k) advance += dxF[unit + static_cast<size_t>(k)];
    unit += static_cast<size_t>(n);
    QXFontService_NS::FS_GlyphDrawInfo info;
    float glyphUnits = 0, verticalOrigin = 0;
    if (c != 0x20 && getGlyphDrawInfo(font, c, !vertical, info, glyphUnits, verticalOrigin)) {
      const float k = sF / glyphUnits;
      // Font units point up and the page's y grows down, hence the minus on k. At size 20 with
      // 1000 units, k is 0.02 and a point 700 above the baseline lands at py - 14. In a downward
      // run the same point lands at px + 14.
      QXTransMatrix m(k, 0, 0, -k, px, py);
      // Vertical runs lay the glyphs on their side, a quarter turn along the direction.
      if (down) m = QXTransMatrix(0, k, k, 0, px, py);
      if (up) m = QXTransMatrix(0, -k, -k, 0, px, py);
      // The whole run is one path with one fill mode, so the first glyph found decides it for all.
      if (first && info.evenOddFill) setFillMode(FILL_EVENODD);
      first = false;
      drawGlyph(info, m);
    }
    if (down) py += advance;
    else if (up) py -= advance;
    else px += advance;
    i += n;
  }
  // No path is open if no glyph was drawn, as with a run of spaces; nothing is then painted or
  // clipped.
  if (!m_inPath) return;
  if (flags & 3) {
    // Painting uses the path up; a clip that follows needs it once more.
    std::vector<QXPointF> points = m_pathRecorder.points();
    std::vector<unsigned char> kinds = m_pathRecorder.kinds();
    if ((flags & 3) == 1) fillTextPath();
    else if ((flags & 3) == 2) strokeTextPath();
    else fillAndStrokeTextPath();
    if (flags & 4) {
      beginPath();
      for (size_t j = 0; j < points.size(); ++j) {
        const POINT q{roundCoord(points[j].x), roundCoord(points[j].y)};
        // The low bits hold the point's kind and the 0x80 bit marks the last point of a closed
        // figure, so the two must be separated before kinds are compared.
        const unsigned char kind = kinds[j] & 0x7F;
        for (HDC dc : {m_hdc, m_mirrorDC}) {
          if (!dc) continue;
          if (kind == 0) MoveToEx(dc, q.x, q.y, nullptr);
          else if (kind == 1) LineTo(dc, q.x, q.y);
        }
        // A Bézier takes three recorded points: q and the next two. The extra step of 2 plus the
        // loop's own increment moves past them, and the closing mark is read from the third, where
        // the curve ends.
        if (kind == 3 && j + 2 < points.size()) {
          const POINT b[3] = {q, {roundCoord(points[j + 1].x), roundCoord(points[j + 1].y)},
                              {roundCoord(points[j + 2].x), roundCoord(points[j + 2].y)}};
          for (HDC dc : {m_hdc, m_mirrorDC})
            if (dc) PolyBezierTo(dc, b, 3);
          const bool closes = (kinds[j + 2] & 0x80) != 0;
          j += 2;
          if (closes)
            for (HDC dc : {m_hdc, m_mirrorDC})
              if (dc) CloseFigure(dc);
          continue;
        }
        if (kinds[j] & 0x80)
          for (HDC dc : {m_hdc, m_mirrorDC})
            if (dc) CloseFigure(dc);
      }
      clipPath();
    }
  } else {
    // With only the clip bit set nothing has used up the path, so it becomes the clip directly,
    // without being rebuilt.
    clipPath();
  }
}

}  // namespace QelGdiCtl
