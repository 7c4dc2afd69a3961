// Text areas of the layout engine: the formatter's line piece, justified to the
// area's width by per-character advances and drawn word by word.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_outline.h"
#include "layengine/area.h"
#include "layengine/ql_font.h"
#include "screenview/render_win.h"
#include "text_area_layout.h"

namespace QelGdiCtl {

namespace {

bool finiteCoord(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; }

}  // namespace

void RenderWIN::drawGlyphString(QLFont* font, const QelFont::QLStringWithGlyphInfo& glyphs, QXLength size, float xF,
                                float yF, bool vertical, COLORREF colorref) {
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  const int32_t upem = font->getUnitsPerEm();
  if (!face || upem <= 0) return;
  // Design units to logical units.
  const float scale = font->getScalingUnit() * size.getPoints() / static_cast<float>(upem);
  auto logical = [&](int v) { return getLogLengthF(QXLength(static_cast<float>(v) * scale)); };
  auto round = [](double v) { return static_cast<int>(std::lround(v)); };
  std::vector<UChar> ids;
  std::vector<int> dx, dy;
  double pen = 0;
  for (const QelFont::QLGlyphInfo& g : glyphs.glyphs) {
    if (g.glyphId == 0xFFFF) continue;
    const double x = logical(g.xOffset), a = logical(g.advance);
    const int y = round(logical(g.yOffset));
    if (!std::isfinite(x) || !std::isfinite(a)) return;
    if (x != 0) {
      // An offset shifts this glyph and those after it.
      if (!ids.empty()) dx.back() += round(pen + x) - round(pen);
      else xF += static_cast<float>(x);
      pen += x;
    }
    dx.push_back(round(pen + a) - round(pen));
    pen += a;
    // A vertical offset moves this glyph alone.
    if (!ids.empty()) dy.back() -= y;
    else yF += static_cast<float>(y);
    dy.push_back(y);
    ids.push_back(static_cast<UChar>(g.glyphId));
  }
  if (ids.empty()) return;
  bool level = true;
  for (int v : dy) level = level && v == 0;
  if (level && !vertical && !isEmfDC()) {
    ExtTextOutW(m_hdc, static_cast<int>(xF), static_cast<int>(yF), ETO_GLYPH_INDEX, nullptr,
                reinterpret_cast<LPCWSTR>(ids.data()), static_cast<UINT>(ids.size()), dx.data());
    return;
  }
  // Raised or lowered glyphs, and vertical lines: the font service's outlines.
  const float k = getLogLengthF(size) / static_cast<float>(upem);
  setFillColor(QXColor(static_cast<int>(GetRValue(colorref)), static_cast<int>(GetGValue(colorref)),
                       static_cast<int>(GetBValue(colorref))));
  setFillMode(FILL_NONZERO);
  clearPath();
  float px = xF + (dx[0] < 0 ? static_cast<float>(-dx[0]) : 0.0f), py = yF;
  bool first = true;
  for (size_t i = 0; i < ids.size(); ++i) {
    QXFontService_NS::FS_GlyphDrawInfo info;
    if (face->getGlyphDrawInfo(ids[i], info, false)) {
      QXTransMatrix m(k, 0, 0, -k, px, py);
      if (vertical) m = QXTransMatrix(0, k, k, 0, px, py);
      if (first && info.evenOddFill) setFillMode(FILL_EVENODD);
      first = false;
      drawGlyph(info, m);
    }
    if (vertical) {
      py += static_cast<float>(dx[i]);
    } else {
      px += static_cast<float>(dx[i]);
      py -= static_cast<float>(dy[i]);
    }
  }
  if (m_inPath) fillTextPath();
}

void RenderWIN::drawTextArea(const Area* area) {
  if (!area || !m_hdc) return;
  QLFont* font = area->getFont(true);
  if (!font || !font->getFontInfo()) return;

  // Culling on a window: the content box grown by half its height above and below.
  const QelEngine::LRect content = area->getContentRect();
  if (isDisplay() && !isPrinting()) {
    const QXLength half(std::fabs((content.bottom - content.top).getPoints()) / 2);
    const RECT r = getLP(QXRectT(content.left, content.top - half, content.right, content.bottom + half));
    if (!RectVisible(m_hdc, &r)) return;
  }
  const QXColor color = area->getColor();
  if (color.isTransparent()) return;
  const COLORREF colorref = getColorref(color);
  if (isTransparent(colorref)) return;

  const QelFont::QLStringWithGlyphInfo& glyphs = area->getGlyphString();
  const UnicodeString text =
      glyphs.hasGlyphIDInfo() && !glyphs.getString().isEmpty()
          ? glyphs.getString()
          : QLFont::getAvailableString(area->getText(), true,
                                       area->getTrait(QXName("soft-hyphen-treatment")).toQXName() == QXName("preserve"));
  if (text.isEmpty()) return;

  const QXLength areaSize = area->getFontSize();
  const QXLength size(areaSize.getPoints() * font->getScaleFactor());
  const int s = getLogLength(size);
  if (s <= 0) return;
  const float h = font->getStretch() > 0 ? font->getStretch() : 1.0f;

  const UnicodeString& modeName = area->getWritingMode().toString();
  const bool rl = modeName == u"rl-tb" || modeName == u"rl-bt";
  const bool down = modeName == u"tb-lr" || modeName == u"tb-rl";
  const bool up = modeName == u"bt-lr" || modeName == u"bt-rl";
  const bool vertical = down || up;

  // Advances per code point, at the area's size, along the unscaled line.
  std::vector<int32_t> starts;
  std::vector<int> advances;
  std::vector<float> advancesF;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const int32_t n = U16_LENGTH(text.char32At(i));
    const float w = getLogLengthF(font->getTextWidth1(areaSize, text, i, n)) / h;
    starts.push_back(i);
    advancesF.push_back(std::isfinite(w) ? w : 0.0f);
    advances.push_back(static_cast<int>(std::lround(advancesF.back())));
  }
  const size_t c = advances.size();

  // The room left to the area's width.
  const float widthF = getLogLengthF(area->getIPDim()) / h;
  if (!finiteCoord(widthF)) return;
  const int width = static_cast<int>(std::lround(widthF));
  int sum = 0;
  float sumF = 0;
  for (size_t k = 0; k < c; ++k) sum += advances[k], sumF += advancesF[k];
  const int extra = width - sum;
  const float extraF = widthF - sumF;
  if (extra != 0 && c > 1) {
    const double g = c > 2 ? static_cast<double>(extra) / static_cast<double>(c - 1) : extra;
    const bool capitalised = std::iswupper(static_cast<wint_t>(text.char32At(starts[0]))) &&
                             std::iswlower(static_cast<wint_t>(text.char32At(starts[1])));
    const bool skipFirst = capitalised && g > 0 && g < 1.5 * m_pixelSize;
    advances = spreadAdvances(advances, g, skipFirst, [this](double p) { return adjustLengthByPixel(p); });
    for (float& a : advancesF) a += extraF / static_cast<float>(c - 1);
  }

  // Output units: zero-width spaces leave the text, their room going to the character before
  // (or, at the start, to the start point).
  UnicodeString out;
  std::vector<int> dx;
  std::vector<float> dxF;
  float lead = 0;
  for (size_t k = 0; k < c; ++k) {
    const UChar32 ch = text.char32At(starts[k]);
    if (ch == 0x200B) {
      if (dx.empty()) {
        lead += advancesF[k];
      } else {
        dx.back() += advances[k];
        dxF.back() += advancesF[k];
      }
      continue;
    }
    // A pair's advance sits on its second unit.
    if (U16_LENGTH(ch) == 2) {
      dx.push_back(0);
      dxF.push_back(0);
    }
    out.append(ch);
    dx.push_back(advances[k]);
    dxF.push_back(advancesF[k]);
  }
  if (out.isEmpty()) return;

  // The start: the alignment point, moved by a leading zero-width space along the line.
  const QelEngine::LPoint at = area->getAlignmentPoint();
  float xF = getLogLengthF(at.x), yF = getLogLengthF(at.y);
  if (!finiteCoord(xF) || !finiteCoord(yF)) return;
  if (down) yF += lead;
  else if (up) yF -= lead;
  else if (rl) xF -= lead;
  else xF += lead;
  // One character wider than its area is centred on it.
  if (c == 1 && extra < 0 && area->isInterCharacterSpread()) {
    const float half = static_cast<float>(-extra) / 2;
    if (down) yF -= half;
    else if (up) yF += half;
    else xF -= half;
  }

  LOGFONTW lf{};
  lf.lfHeight = -s;
  lf.lfEscapement = lf.lfOrientation = vertical ? -900 : 0;
  lf.lfWeight = font->getWeight() > 0 ? font->getWeight() : FW_NORMAL;
  lf.lfItalic = font->getStyle() != QLFont::STYLE_NORMAL;
  const UnicodeString& name = font->getFaceName();
  for (int32_t i = 0; i < name.length() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = name.charAt(i);
  HFONT hf = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(hf));
  const int saved = SaveDC(m_hdc);
  const float logScale = m_logScale;
  SetTextColor(m_hdc, colorref);
  SetBkMode(m_hdc, TRANSPARENT);
  // Right to left and bottom to top read backward from the start; this output draws the
  // line forward from its far end.
  SetTextAlign(m_hdc, TA_BASELINE);
  if (rl) xF -= widthF;

  // A condensed or expanded font: the line is drawn unscaled under a scale along it.
  if (h != 1) {
    XFORM m = vertical ? XFORM{1, 0, 0, h, xF, yF} : XFORM{h, 0, 0, 1, xF, yF};
    modifyWorldTransform(m);
    xF = yF = 0;
  }

  // A shaped glyph string keeps its own positions.
  if (glyphs.hasGlyphIDInfo()) {
    drawGlyphString(font, glyphs, size, xF, yF, down || up, colorref);
    RestoreDC(m_hdc, saved);
    if (h != 1) {
      m_logScale = logScale;
      syncMirror();
    }
    SelectObject(m_hdc, oldFont);
    DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
    return;
  }

  // Word by word: a piece ends after its spaces, when a non-space follows.
  const LPCWSTR units = reinterpret_cast<LPCWSTR>(out.getBuffer());
  auto drawLine = [&](float x, float y) {
    int32_t begin = 0;
    while (begin < out.length()) {
      int32_t end = begin;
      bool word = false;
      while (end < out.length()) {
        const UChar u = out.charAt(end);
        if (u != u' ') word = true;
        ++end;
        if (u == u' ' && word && end < out.length() && out.charAt(end) != u' ') break;
      }
      ExtTextOutW(m_hdc, static_cast<int>(x), static_cast<int>(y), 0, nullptr, units + begin,
                  static_cast<UINT>(end - begin), dx.data() + begin);
      float along = 0;
      for (int32_t k = begin; k < end; ++k) along += dxF[static_cast<size_t>(k)];
      if (down) y += along;
      else if (up) y -= along;
      else x += along;
      begin = end;
    }
  };
  // The line's glyph outlines from the font service, appended to the current path.
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  const float unitsPerEm = static_cast<float>(face->getUnitsPerEm());
  auto outlineLine = [&](float x, float y) {
    if (!(unitsPerEm > 0)) return;
    const float k = getLogLengthF(size) / unitsPerEm;
    size_t unit = 0;
    for (int32_t i = 0; i < out.length(); i = out.moveIndex32(i, 1)) {
      const UChar32 ch = out.char32At(i);
      float advance = 0;
      for (int32_t n = 0; n < U16_LENGTH(ch); ++n) advance += dxF[unit++];
      QXFontService_NS::FS_GlyphDrawInfo info;
      const uint16_t glyph = face->getGlyphID(ch, false);
      if (ch != u' ' && glyph != 0 && face->getGlyphDrawInfo(glyph, info, false)) {
        QXTransMatrix m(k, 0, 0, -k, x, y);
        if (down) m = QXTransMatrix(0, k, k, 0, x, y);
        if (up) m = QXTransMatrix(0, -k, -k, 0, x, y);
        drawGlyph(info, m);
      }
      if (down) y += advance;
      else if (up) y -= advance;
      else x += advance;
    }
  };

  // Decorations named in the area's text-decoration trait.
  bool outline = false, shadow = false, emboss = false, engrave = false;
  {
    const QXValue decoration = area->getTrait(QXName("text-decoration"));
    UnicodeString words = decoration.isNull() ? UnicodeString() : decoration.getStringValue();
    words.append(u' ');
    int32_t from = 0;
    for (int32_t at = words.indexOf(u' '); at >= 0; from = at + 1, at = words.indexOf(u' ', from)) {
      const UnicodeString word(words, from, at - from);
      outline = outline || word == u"outline";
      shadow = shadow || word == u"shadow";
      emboss = emboss || word == u"emboss";
      engrave = engrave || word == u"engrave";
    }
  }
  if (shadow || emboss || engrave) {
    // The copies lie outside the glyphs: the clip loses the text's own shape.
    saveDevice(false);
    beginPath();
    outlineLine(xF, yF);
    closeFigure();
    if (m_mirrorDC) CloseFigure(m_mirrorDC);
    endPath();
    SelectClipPath(m_hdc, RGN_DIFF);
    if (m_mirrorDC) SelectClipPath(m_mirrorDC, RGN_DIFF);
    clearPath();
    const float least = 2 * m_pixelSize;
    float d = std::max(static_cast<float>(s) / 32, least);
    if (shadow) {
      SetTextColor(m_hdc, 0xC0C0C0);
      drawLine(xF + std::round(d), yF + std::round(d));
    }
    if (emboss || engrave) {
      d = std::round(std::max(d / 2, least)) * (engrave && !emboss ? -1.0f : 1.0f);
      SetTextColor(m_hdc, 0xFFFFFF);
      drawLine(xF - d, yF - d);
      SetTextColor(m_hdc, 0x808080);
      drawLine(xF + d, yF + d);
      drawLine(xF + d, yF);
    }
    restoreDevice(false);
    SetTextColor(m_hdc, colorref);
  }
  if (outline) {
    // Only the glyphs' edges, one pixel wide, in the text colour.
    setStrokeLine(color, QXLength(0.0f), nullptr, 0, QXLength(0.0f));
    beginPath();
    outlineLine(xF, yF);
    strokePath(true);
  } else {
    drawLine(xF, yF);
  }
  out.releaseBuffer(out.length());

  RestoreDC(m_hdc, saved);
  if (h != 1) {
    m_logScale = logScale;
    syncMirror();
  }
  SelectObject(m_hdc, oldFont);
  DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
}

}  // namespace QelGdiCtl
