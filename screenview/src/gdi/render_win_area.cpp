// Text areas of the layout engine: the formatter's line piece, justified to the
// area's width by per-character advances and drawn word by word.
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <functional>
#include <utility>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "gdi/gdi_uniscribe.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_outline.h"
#include "corelib/qxchar.h"
#include "layengine/area.h"
#include "layengine/ql_font.h"
#include "layengine/ql_settings.h"
#include "layengine/ql_text.h"
#include "screenview/render_win.h"
#include "screenview/gdiplus.h"
#include "text_area_layout.h"

namespace QelGdiCtl {

namespace {

// The bound lies below the largest 32-bit int, so a coordinate that passes can be rounded or cut
// to int. NaN and infinity are refused by isfinite.
bool finiteCoord(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; }

}  // namespace

namespace {

struct Decorations {
  bool outline = false, shadow = false, emboss = false, engrave = false;
};

// The effects named in the area's text-decoration trait.
Decorations decorationsOf(const Area* area) {
  Decorations d;
  const QXValue decoration = area->getTrait(QXName("text-decoration"));
  UnicodeString words = decoration.isNull() ? UnicodeString() : decoration.getStringValue();
  // The added space ends the last word, so the loop needs no extra step after it: "shadow outline"
  // is cut at 6 and 14. Double spaces give empty words, which match no name.
  words.append(u' ');
  int32_t from = 0;
  for (int32_t at = words.indexOf(u' '); at >= 0; from = at + 1, at = words.indexOf(u' ', from)) {
    const UnicodeString word(words, from, at - from);
    d.outline = d.outline || word == u"outline";
    d.shadow = d.shadow || word == u"shadow";
    d.emboss = d.emboss || word == u"emboss";
    d.engrave = d.engrave || word == u"engrave";
  }
  return d;
}

// The selected code points [first, end) of c; empty when nothing is selected.
std::pair<size_t, size_t> selectedRange(const Area* area, size_t c) {
  const int64_t start = area->getSelectionStart(), length = area->getSelectionLength();
  if (length == 0) return {0, 0};
  // A negative length selects backwards from the start: start 5 and length -2 give [3, 5).
  int64_t a = length > 0 ? start : start + length, b = length > 0 ? start + length : start;
  // Both ends are held to the text. A selection wholly past the end becomes (c, c), not (0, 0), so
  // callers have to compare the ends instead of testing for zero.
  a = std::clamp<int64_t>(a, 0, static_cast<int64_t>(c));
  b = std::clamp<int64_t>(b, 0, static_cast<int64_t>(c));
  return {static_cast<size_t>(a), static_cast<size_t>(b)};
}

}  // namespace

// Draws a string that was shaped before, at its own offsets and advances. Flat horizontal lines go
// to GDI as glyph ids; others, and those for an enhanced metafile, are filled as outlines. Along
// the way dx holds the step after each glyph along the line, and dy the step across it.
void RenderWIN::drawGlyphString(QLFont* font, const QelFont::QLStringWithGlyphInfo& glyphs, QXLength size, float xF,
                                float yF, bool vertical, COLORREF colorref, const Area* area, const RECT& across) {
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  const int32_t upem = font->getUnitsPerEm();
  if (!face || upem <= 0) return;
  // Design units to logical units.
  const float scale = font->getScalingUnit() * size.getPoints() / static_cast<float>(upem);
  auto logical = [&](int v) { return getLogLengthF(QXLength(static_cast<float>(v) * scale)); };
  auto round = [](double v) { return static_cast<int>(std::lround(v)); };
  std::vector<UChar> ids;
  std::vector<int> dx, dy;
  std::vector<size_t> entries;  // the glyph entry of each kept glyph
  // The pen is kept unrounded and each advance is the difference of two rounded pens, so errors do
  // not add up: three advances of 10.4 give 10, 11 and 10, together 31.
  double pen = 0;
  const float startX = xF;
  for (size_t e = 0; e < glyphs.glyphs.size(); ++e) {
    const QelFont::QLGlyphInfo& g = glyphs.glyphs[e];
    // Entries without a glyph are left out, so positions in ids and in the glyph string drift
    // apart; entries keeps the way back for the selection.
    if (g.glyphId == 0xFFFF) continue;
    entries.push_back(e);
    const double x = logical(g.xOffset), a = logical(g.advance);
    const int y = round(logical(g.yOffset));
    // One bad number gives up the whole string before anything is drawn.
    if (!std::isfinite(x) || !std::isfinite(a)) return;
    // The glyph before takes the offset into its advance. The first glyph has none before it, so
    // the start point moves instead, except when the alignment is right, centred or right to left;
    // the bits of TA_CENTER include that of TA_RIGHT.
    if (x != 0) {
      // An offset shifts this glyph and those after it.
      if (!ids.empty()) dx.back() += round(pen + x) - round(pen);
      else if (!(GetTextAlign(m_hdc) & (TA_RTLREADING | TA_CENTER))) xF += static_cast<float>(x);
      pen += x;
    }
    dx.push_back(round(pen + a) - round(pen));
    pen += a;
    // A vertical offset moves this glyph alone.
    if (!ids.empty()) dy.back() -= y;
    else yF += static_cast<float>(y);
    // The step before this glyph goes over by y and the step after it comes back. Offsets of 0, 5
    // and 0 give dy of -5, 5 and 0, and the third glyph is on the line again.
    dy.push_back(y);
    ids.push_back(static_cast<UChar>(g.glyphId));
  }
  if (ids.empty()) return;
  // The selection over the kept glyphs of the selected entries.
  auto invertSelection = [&]() {
    if (!area || isPrinting()) return;
    // The range counts entries of the glyph string, not kept glyphs, which is why the loop
    // compares entries[i] with its ends.
    const auto [first, last] = selectedRange(area, glyphs.glyphs.size());
    if (last <= first) return;
    int before = 0, inside = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] < first) before += dx[i];
      else if (entries[i] < last) inside += dx[i];
    }
    const int from = static_cast<int>(vertical ? yF : startX) + before;
    RECT box = vertical ? RECT{across.left, from, across.right, from + inside}
                        : RECT{from, across.top, from + inside, across.bottom};
    InvertRect(m_hdc, &box);
  };
  bool level = true;
  for (int v : dy) level = level && v == 0;
  // ExtTextOutW gets only advances along the line here, so it can serve only when no glyph leaves
  // the line.
  if (level && !vertical && !isEmfDC()) {
    ExtTextOutW(m_hdc, static_cast<int>(xF), static_cast<int>(yF), ETO_GLYPH_INDEX, nullptr,
                reinterpret_cast<LPCWSTR>(ids.data()), static_cast<UINT>(ids.size()), dx.data());
    invertSelection();
    return;
  }
  // Raised or lowered glyphs, and vertical lines: the font service's outlines.
  const float k = getLogLengthF(size) / static_cast<float>(upem);
  setFillColor(QXColor(static_cast<int>(GetRValue(colorref)), static_cast<int>(GetGValue(colorref)),
                       static_cast<int>(GetBValue(colorref))));
  setFillMode(FILL_NONZERO);
  clearPath();
  float px = xF + (dx[0] < 0 ? static_cast<float>(-dx[0]) : 0.0f), py = yF;
  // The outlines are placed from left to right, so a right-aligned line first goes back by the sum
  // of its advances: steps of 50 and 60 start it 110 units to the left.
  if (GetTextAlign(m_hdc) & TA_RIGHT) {
    // Right-aligned: the line ends at the start point.
    for (int v : dx) px -= static_cast<float>(v);
  }
  bool first = true;
  for (size_t i = 0; i < ids.size(); ++i) {
    QXFontService_NS::FS_GlyphDrawInfo info;
    if (face->getGlyphDrawInfo(ids[i], info, false)) {
      // Font outlines have y running up and logical units have it running down, hence the minus
      // sign.
      QXTransMatrix m(k, 0, 0, -k, px, py);
      // In a vertical line the axes change places: the glyph's x runs down the page and its top
      // points to the right.
      if (vertical) m = QXTransMatrix(0, k, k, 0, px, py);
      // All glyphs share one path and thus one fill rule, so the first glyph that has an outline
      // decides for the line.
      if (first && info.evenOddFill) setFillMode(FILL_EVENODD);
      first = false;
      drawGlyph(info, m);
    }
    // The pen moves on even when a glyph gave no outline, so spaces keep their room.
    if (vertical) {
      py += static_cast<float>(dx[i]);
    } else {
      px += static_cast<float>(dx[i]);
      py -= static_cast<float>(dy[i]);
    }
  }
  // If no glyph opened a path there is nothing to fill, but the selection below is still shown.
  if (m_inPath) fillTextPath();
  invertSelection();
}

// Two flags choose how the line is drawn. With windowsLayout and glyph ids it goes to
// drawShapedLine; with glyph ids alone to drawGlyphString; with windowsLayout alone GDI lays out
// the text and justifies it at its spaces; with neither, perChar is set and the advances worked
// out here are used by the branches at the end.
void RenderWIN::drawTextArea(const Area* area) {
  if (!area || !m_hdc) return;
  QLFont* font = area->getFont(true);
  if (!font || !font->getFontInfo()) return;

  // Culling on a window: the content box grown by half its height above and below.
  const QelEngine::LRect content = area->getContentRect();
  if (isDisplay() && !isPrinting()) {
    const QXLength half(std::fabs((content.bottom - content.top).getPoints()) / 2);
    const RECT r = getLP(QXRectT(content.left, content.top - half, content.right, content.bottom + half));
    // RectVisible tests against the clip, so text wholly outside the part being painted ends here,
    // before any font is made.
    if (!RectVisible(m_hdc, &r)) return;
  }
  const QXColor color = area->getColor();
  if (color.isTransparent()) return;
  const COLORREF colorref = getColorref(color);
  if (isTransparent(colorref)) return;

  QelEngine::QLSettings* settings = getSettings();
  const bool ownLayoutOff = settings && settings->isOwnTextLayoutDisabled();
  const QelFont::QLStringWithGlyphInfo& glyphs = area->getGlyphString();
  const bool glyphIds = glyphs.hasGlyphIDInfo();
  UnicodeString text =
      glyphIds && !glyphs.getString().isEmpty()
          ? glyphs.getString()
          : QLFont::getAvailableString(area->getText(), true,
                                       area->getTrait(QXName("soft-hyphen-treatment")).toQXName() == QXName("preserve"));

  const QXLength areaSize = area->getFontSize();
  const QXLength size(areaSize.getPoints() * font->getScaleFactor());
  const int s = getLogLength(size);
  // A size that rounds to zero or less in logical units has nothing to draw.
  if (s <= 0) return;
  // h is the stretch along the line. A stretch of zero or less counts as 1, so the divisions by h
  // below hold.
  const float h = font->getStretch() > 0 ? font->getStretch() : 1.0f;

  // The device lays out scripts the settings give it, from the glyph string's text.
  QXCommonNS::QXScript script = area->getScript();
  const bool windowsLayout = settings && !ownLayoutOff && settings->isWindowsFontAPI(script);
  if (windowsLayout && !glyphs.getString().isEmpty()) text = glyphs.getString();
  if (text.isEmpty()) return;
  // Both conditions matter later: this flag picks drawShapedLine and also keeps the area's own
  // script from being replaced by that of the first character.
  const bool shapedHere = windowsLayout && glyphIds;
  if (QelText::QLText::isIndependentScript(script) && !shapedHere) script = QXCommonNS::QXScript::getScript(text.char32At(0));

  const UnicodeString& modeName = area->getWritingMode().toString();
  const bool rl = modeName == u"rl-tb" || modeName == u"rl-bt";
  const bool down = modeName == u"tb-lr" || modeName == u"tb-rl";
  const bool up = modeName == u"bt-lr" || modeName == u"bt-rl";
  const bool vertical = down || up;
  // Upright characters in vertical lines: the font's "@" face.
  const bool atFace =
      vertical && (font->getFaceName().startsWith(u"@") || (font->getFlags() & QLFont::FLAG_VERTICAL) != 0);
  // Per-character advances: the formatter placed the text, and nobody shaped it.
  const bool perChar = !windowsLayout && !glyphIds;

  // Advances per code point, at the area's size, along the unscaled line, with the pairs'
  // kerning when the area asks for it.
  std::vector<int32_t> starts;
  std::vector<int> advances;
  std::vector<float> advancesF;
  std::vector<QXLength> kerning;
  if (perChar && area->isPairKerning() && !ownLayoutOff) kerning = font->getPairKerningValues(areaSize, text);
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    // The starts are collected on each road, because c, the number of code points, is needed even
    // when no advances are worked out.
    starts.push_back(i);
    if (!perChar) continue;
    const int32_t n = U16_LENGTH(text.char32At(i));
    // Divided by the stretch because the line is later drawn under a scale of h: a width of 120 at
    // 1.2 is kept as 100 and drawn as 120.
    float w = getLogLengthF(font->getTextWidth1(areaSize, text, i, n)) / h;
    // A pair's value is stored at the index of its second character and is added to the advance of
    // the first.
    if (static_cast<size_t>(i + n) < kerning.size()) w += getLogLengthF(kerning[static_cast<size_t>(i + n)]) / h;
    advancesF.push_back(std::isfinite(w) ? w : 0.0f);
    advances.push_back(static_cast<int>(std::lround(advancesF.back())));
  }
  const size_t c = starts.size();

  // The room left to the area's width, and the places that take it.
  const float widthF = getLogLengthF(area->getIPDim()) / h;
  if (!finiteCoord(widthF)) return;
  const int width = static_cast<int>(std::lround(widthF));
  int sum = 0;
  float sumF = 0;
  if (perChar) {
    // Two sums run side by side, one of rounded and one of exact advances, since the GDI branches
    // use whole units and gdiPlusLine uses floats.
    for (size_t k = 0; k < c; ++k) sum += advances[k], sumF += advancesF[k];
  } else {
    const QXLength natural = windowsLayout ? font->getTextWidth1(areaSize, text, 0, text.length()) : area->getTextWidth();
    sumF = getLogLengthF(natural) / h;
    if (!finiteCoord(sumF)) return;
    sum = static_cast<int>(std::lround(sumF));
  }
  // Positive when the text is shorter than the area, negative when it is too long: a width of 1000
  // and a sum of 970 leave 30 to give out.
  const int extra = width - sum;
  const float extraF = widthF - sumF;
  int spaces = 0, zeroWidth = 0;
  for (int32_t i = 0; i < text.length(); ++i) {
    spaces += text.charAt(i) == u' ';
    zeroWidth += text.charAt(i) == 0x200B;
  }
  // Zero-width spaces count as places for extra room only when there is room to add; they have no
  // width to give up.
  const int points = spaces + (extra > 0 ? zeroWidth : 0);
  // The advances before justification are kept for gdiPlusLine, which centres a character on its
  // natural width.
  const std::vector<float> naturalF = advancesF;
  if (perChar && extra != 0 && c > 1) {
    // The room is shared over the gaps, one fewer than the characters: 30 units over 11 characters
    // give 3 for each gap. Two characters have a single gap, which takes it all.
    const double g = c > 2 ? static_cast<double>(extra) / static_cast<double>(c - 1) : extra;
    // A capital followed by a small letter, with a positive share below one and a half pixels,
    // asks spreadAdvances to treat the first gap differently.
    const bool capitalised = std::iswupper(static_cast<wint_t>(text.char32At(starts[0]))) &&
                             std::iswlower(static_cast<wint_t>(text.char32At(starts[1])));
    const bool skipFirst = capitalised && g > 0 && g < 1.5 * m_pixelSize;
    advances = spreadAdvances(advances, g, skipFirst, [this](double p) { return adjustLengthByPixel(p); });
    // The exact advances take equal shares without fitting to pixels. The last character gets one
    // too, but no character follows it to be moved.
    for (float& a : advancesF) a += extraF / static_cast<float>(c - 1);
  }

  // Output units: zero-width spaces leave the text, their room going to the character before
  // (or, at the start, to the start point).
  UnicodeString out;
  std::vector<int> dx;
  std::vector<float> dxF, naturalDxF;
  float lead = 0;
  bool pairs = false;
  for (size_t k = 0; k < c; ++k) {
    const UChar32 ch = text.char32At(starts[k]);
    if (ch == 0x200B) {
      if (!perChar) continue;
      if (dx.empty()) {
        lead += advancesF[k];
      } else {
        // With advances of 50 for a letter, 3 for the zero-width space and 60 for the next letter,
        // the output has two characters with 53 and 60.
        dx.back() += advances[k];
        dxF.back() += advancesF[k];
        naturalDxF.back() += naturalF[k];
      }
      continue;
    }
    out.append(ch);
    if (!perChar) continue;
    // A pair's advance sits on its second unit.
    if (U16_LENGTH(ch) == 2) {
      // GDI wants one advance per UTF-16 unit, so the first half of a pair gets 0 and the code
      // below adds the real one. The flag keeps pairs away from gdiPlusLine, which works unit by
      // unit.
      pairs = true;
      dx.push_back(0);
      dxF.push_back(0);
      naturalDxF.push_back(0);
    }
    // From here on dx, dxF and naturalDxF have one entry per unit of out, which lets them be
    // indexed by unit.
    dx.push_back(advances[k]);
    dxF.push_back(advancesF[k]);
    naturalDxF.push_back(naturalF[k]);
  }
  if (out.isEmpty()) return;

  // The start: the alignment point, moved by a leading zero-width space along the line.
  const QelEngine::LPoint at = area->getAlignmentPoint();
  float xF = getLogLengthF(at.x), yF = getLogLengthF(at.y);
  if (!finiteCoord(xF) || !finiteCoord(yF)) return;
  // The selection adds up advances, which still includes the zero-width spaces, so it has to start
  // from the point before the leading one was applied.
  float originX = xF, originY = yF;  // before the zero-width space's move
  if (down) yF += lead;
  else if (up) yF -= lead;
  else if (rl) xF -= lead;
  else xF += lead;
  // Text alignment: right to left reads from the start on NT, from the far end elsewhere.
  const bool nt = isNT() && !isWmfDC();
  UINT align = TA_BASELINE;
  if (rl) {
    align = TA_RTLREADING | TA_BASELINE;
    if (nt) {
      // With TA_RIGHT the start point is the right end of the line. In the other case the start is
      // moved to the left end by the area's width.
      align |= TA_RIGHT;
    } else {
      xF -= widthF;
      originX -= widthF;
    }
  }
  // One character wider than its area is centred on it.
  if (c == 1 && extra < 0 && area->isInterCharacterSpread()) {
    // A character 40 units too wide starts 20 units earlier, so it overhangs the area equally at
    // both ends.
    const float half = static_cast<float>(-extra) / 2;
    if (down) yF -= half, originY -= half;
    else if (up) yF += half, originY += half;
    else xF -= half, originX -= half;
  }

  QXCommonNS::QXMutex fontLock(&font->getDeviceFontLock());
  HFONT hf = createDeviceFont(font, s, vertical ? -900 : 0, atFace);
  // The font is selected before SaveDC, so the saved state already holds it. RestoreDC therefore
  // leaves it selected, and finish has to put the old one back itself.
  HGDIOBJ oldFont = SelectObject(m_hdc, reinterpret_cast<HGDIOBJ>(hf));
  const int saved = SaveDC(m_hdc);
  // SaveDC knows nothing of this member, and modifyWorldTransform below may change it, so finish
  // sets it back by hand.
  const float logScale = m_logScale;
  SetTextColor(m_hdc, colorref);
  SetBkMode(m_hdc, TRANSPARENT);
  SetTextAlign(m_hdc, align);

  // A condensed or expanded font: the line is drawn unscaled under a scale along it.
  const float startX = xF, startY = yF;
  if (h != 1) {
    // The matrix carries the start of the line to the origin as well as scaling along it, which is
    // why xF and yF are zeroed afterwards.
    XFORM m = vertical ? XFORM{1, 0, 0, h, xF, yF} : XFORM{h, 0, 0, 1, xF, yF};
    modifyWorldTransform(m);
    // The selection's origin moves into the same frame: the part along the line is divided by h,
    // the part across it only shifted.
    originX = vertical ? originX - xF : (originX - xF) / h;
    originY = vertical ? (originY - yF) / h : originY - yF;
    xF = yF = 0;
  }
  // The content box across the line in the frame drawn in.
  RECT across = getLP(content);
  if (h != 1) {
    // Only the two sides across the line are shifted, because only those are read from this box;
    // the ends along the line come from the pen.
    const LONG shift = static_cast<LONG>(vertical ? startX : startY);
    if (vertical) across.left -= shift, across.right -= shift;
    else across.top -= shift, across.bottom -= shift;
  }
  // Each return after this point has to run finish first, or the font leaks and the context keeps
  // the line's state.
  auto finish = [&]() {
    RestoreDC(m_hdc, saved);
    if (h != 1) {
      m_logScale = logScale;
      syncMirror();
    }
    // GDI does not delete a font that is still selected into a context, so the old one goes back
    // in before DeleteObject.
    SelectObject(m_hdc, oldFont);
    DeleteObject(reinterpret_cast<HGDIOBJ>(hf));
  };
  const LPCWSTR units = reinterpret_cast<LPCWSTR>(static_cast<const UnicodeString&>(out).getBuffer());
  const int count = out.length();

  if (shapedHere) {
    drawShapedLine(font, out, width, xF, yF, area, across);
    finish();
    return;
  }

  // A shaped glyph string keeps its own positions.
  if (glyphIds && !windowsLayout) {
    drawGlyphString(font, glyphs, size, xF, yF, vertical, colorref, area, across);
    finish();
    return;
  }

  if (!perChar) {
    // Laid out here from the text: justified by its spaces, or as it comes.
    const int ix = static_cast<int>(xF), iy = static_cast<int>(yF);
    if (script.getUScriptCode() == USCRIPT_ARABIC && isNT() && extra > 0 && points == 0) {
      // Arabic without spaces grows by kashidas at its joins.
      std::vector<WCHAR> ids(static_cast<size_t>(count) * 4 + 16);
      // Kashidas add glyphs, so there are four places per unit and 16 more: a word of 5 units has
      // 36.
      std::vector<int> placed(ids.size());
      GCP_RESULTSW r;
      r.lpGlyphs = ids.data();
      r.lpDx = placed.data();
      r.nGlyphs = static_cast<UINT>(ids.size());
      // The area's width is handed over as the extent to justify to, and GDI returns the glyphs in
      // drawing order with their advances, ready for ETO_GLYPH_INDEX.
      if (GetCharacterPlacementW(m_hdc, units, count, width,  &r,
                                 GCP_REORDER | GCP_USEKERNING | GCP_GLYPHSHAPE | GCP_LIGATE | GCP_KASHIDA |
                                     GCP_JUSTIFY | GCP_MAXEXTENT))
        ExtTextOutW(m_hdc, ix, iy, ETO_GLYPH_INDEX, nullptr, ids.data(), r.nGlyphs, placed.data());
    } else if (extra == 0 || points == 0 || spaces == 0) {
      // With no room to share or no space to take it, GDI's own advances are used.
      ExtTextOutW(m_hdc, ix, iy, 0, nullptr, units, static_cast<UINT>(count), nullptr);
    } else if (nt) {
      // GDI itself spreads the extra over the spaces in the TextOutW that follows, so the count
      // has to be that of the real spaces, without the zero-width ones.
      SetTextJustification(m_hdc, extra, spaces);
      TextOutW(m_hdc, ix, iy, units, count);
    } else {
      // Word by word, each word and its space followed by its share of the extra.
      const bool alongY = down;
      double pen = alongY ? yF : xF;
      // Kept as a double and rounded only for each word's position: an extra of 10 over 3 spaces
      // is 3.33 each, and the sum still comes to 10.
      const double share = static_cast<double>(extra) / spaces;
      for (int begin = 0; begin < count;) {
        int end = begin;
        while (end < count && units[end] != u' ') ++end;
        // A piece takes one space at most, so a second space in a row becomes a piece of its own.
        // Each space thus brings its share, and the shares add up to the whole extra.
        if (end < count) ++end;
        SIZE extent{0, 0};
        getTextExtentPoint(m_hdc, units + begin, end - begin, &extent);
        const int p = static_cast<int>(std::lround(pen));
        TextOutW(m_hdc, alongY ? ix : p, alongY ? p : iy, units + begin, end - begin);
        pen += extent.cx + (units[end - 1] == u' ' ? share : 0.0);
        begin = end;
      }
    }
    finish();
    return;
  }

  // One character at a time at whole-unit positions along the direction.
  auto characterByCharacter = [&](const std::function<void(int32_t, size_t)>& before) {
    int x = static_cast<int>(xF), y = static_cast<int>(yF);
    // TA_RIGHT would set each character to the left of its position, so the alignment is changed
    // and the pen starts at the left end of the line.
    if (align & TA_RIGHT) {
      SetTextAlign(m_hdc, TA_BASELINE);
      x = static_cast<int>(xF - widthF);
    }
    size_t unit = 0, point = 0;
    for (int32_t i = 0; i < count; i = out.moveIndex32(i, 1), ++point) {
      const int32_t n = U16_LENGTH(out.char32At(i));
      if (before) before(i, point);
      TextOutW(m_hdc, x, y, units + i, n);
      int advance = 0;
      // Both halves of a pair are added up, the first being 0, so unit stays in step with i.
      for (int32_t k = 0; k < n; ++k) advance += dx[unit++];
      if (down) y += advance;
      else if (up) y -= advance;
      else x += advance;
    }
  };
  // The start of the line as drawn, from its left (or top) end.
  float lineX = xF, lineY = yF;
  if (align & TA_RIGHT) lineX -= widthF, originX -= widthF;

  const QelEngine::QLColoredRange* range = area->getColoredRange(0);
  // Pairs take this road even when m_displayGlyph is off, provided the font can give glyph ids.
  const bool glyphIndices = (m_displayGlyph || pairs) && font->isEnableGetGlyphID();
  if (range) {
    // Coloured ranges: each range's background under it, its characters in its colour.
    size_t next = 0;
    // No index equals -1, so this stands for "inside no range".
    int32_t rangeEnd = -1;
    int pen = 0;
    // The function passed in runs before each character is drawn, which is what puts a range's
    // background under its text and lets its colour take effect in time.
    characterByCharacter([&](int32_t i, size_t) {
      // The end is tested before the next start so that touching ranges work: with [0, 3) and [3,
      // 5), at 3 the colour goes back, the second range is fetched, and it begins at the same
      // character.
      if (i == rangeEnd) {
        SetTextColor(m_hdc, colorref);
        range = area->getColoredRange(++next);
        rangeEnd = -1;
      }
      if (range && i == range->start) {
        int along = 0;
        // A range that reaches past the text is cut at count, so no advance beyond the last one is
        // read.
        for (int32_t k = range->start; k < range->start + range->count && k < count; ++k) along += dx[size_t(k)];
        const int from = static_cast<int>(vertical ? lineY : lineX) + pen;
        RECT box = vertical ? RECT{across.left, from, across.right, from + along}
                            : RECT{from, across.top, from + along, across.bottom};
        if (!range->backgroundColor.isTransparent()) {
          HBRUSH brush = CreateSolidBrush(getColorref(range->backgroundColor));
          FillRect(m_hdc, &box, brush);
          DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
        }
        SetTextColor(m_hdc, getColorref(range->textColor));
        rangeEnd = range->start + range->count;
      }
      // This pen only follows where the backgrounds go. It adds the second half of a pair here
      // because that half gets no call of its own.
      pen += dx[size_t(i)] + (U16_IS_LEAD(units[i]) && i + 1 < count ? dx[size_t(i) + 1] : 0);
    });
  } else if (isPrinting() && (!isNT() || isWmfDC())) {
    characterByCharacter({});
  } else if (gdiPlusLine(font, area, out, dxF, naturalDxF, lineX, lineY, getLogLengthF(size), getLogLengthF(areaSize),
                         pairs || (vertical && !atFace), down, up, colorref)) {
    // Drawn smoothed, each character centred on its place.
  } else if (glyphIndices) {
    // Glyph ids, one advance per code point.
    std::vector<unsigned short> ids(static_cast<size_t>(count));
    const int n = getGlyphIndices(font, units, count, ids.data());
    std::vector<int> compact;
    for (int32_t i = 0; i < count; ++i) {
      // Glyph ids need one advance per glyph, so the two entries of a pair are joined: 0 and 60
      // become a single 60.
      if (U16_IS_TRAIL(units[i]) && i > 0 && U16_IS_LEAD(units[i - 1])) compact.back() += dx[size_t(i)];
      else compact.push_back(dx[size_t(i)]);
    }
    if (align & TA_RIGHT) SetTextAlign(m_hdc, TA_BASELINE);
    ExtTextOutW(m_hdc, static_cast<int>(lineX), static_cast<int>(lineY), ETO_GLYPH_INDEX, nullptr,
                reinterpret_cast<LPCWSTR>(ids.data()), static_cast<UINT>(n), compact.data());
  } else {
    drawDecoratedLine(font, area, out, dx, dxF, lineX, lineY, s, size, down, up, atFace, color, colorref);
  }

  // The selection, inverted over its characters' advances.
  const auto [first, last] = selectedRange(area, c);
  if (!isPrinting() && last > first) {
    int before = 0, inside = 0;
    // The sum runs over code points of the original text, including zero-width spaces, so it uses
    // advances and not dx, which is indexed by output units.
    for (size_t k = 0; k < last; ++k) (k < first ? before : inside) += advances[k];
    const int from = static_cast<int>(vertical ? originY : (rl && nt ? originX - widthF : originX)) + before;
    RECT box = vertical ? RECT{across.left, from, across.right, from + inside}
                        : RECT{from, across.top, from + inside, across.bottom};
    InvertRect(m_hdc, &box);
  }
  finish();
}

void RenderWIN::drawShapedLine(QLFont* font, const UnicodeString& out, int width, float xF, float yF, const Area* area,
                               const RECT& across) {
  // The cache lives in the font, so lines in the same font share what Uniscribe has already worked
  // out. The release function goes with it, since it must be freed through ScriptFreeCache.
  SCRIPT_CACHE* cache = reinterpret_cast<SCRIPT_CACHE*>(font->getScriptCache());
  font->setScriptCacheRelease([](void** c) { ScriptFreeCache(c); });
  SCRIPT_FONTPROPERTIES properties;
  if (ScriptGetFontProperties(m_hdc, cache, &properties) != S_OK) return;
  const LPCWSTR units = reinterpret_cast<LPCWSTR>(out.getBuffer());
  const int count = out.length();
  const UINT align = GetTextAlign(m_hdc);
  // In this case the start point is the right end of the line, and the pen moves left by each
  // item's width.
  const bool backward = (align & TA_RTLREADING) && (align & TA_RIGHT);
  std::vector<SCRIPT_ITEM> items(static_cast<size_t>(count) + 1);
  SCRIPT_STATE state;
  // An odd level makes right to left the base direction of the line, and 0 makes it left to right.
  state.uBidiLevel = (align & TA_RTLREADING) ? 1 : 0;
  int itemCount = 0;
  if (ScriptItemize(units, count, count + 1, nullptr, &state, items.data(), &itemCount) != S_OK) return;
  // The selection in text units, and its edges as the items pass.
  const auto [selFirst, selLast] = selectedRange(area, static_cast<size_t>(count));
  const bool selecting = !isPrinting() && selLast > selFirst;
  int edgeA = 0, edgeB = 0;
  int x = static_cast<int>(xF);
  const int y = static_cast<int>(yF);
  // Each item shaped and placed; the extra room is what the area's width leaves to them all.
  struct Item {
    std::vector<WORD> glyphs, clusters;
    std::vector<SCRIPT_VISATTR> attributes;
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;
    int width = 0;
  };
  std::vector<Item> shaped;
  int natural = 0;
  for (int i = 0; i < itemCount; ++i) {
    // ScriptItemize closes the list with an entry at the end of the text, so the last item's
    // length is found by the same subtraction as the others.
    const int from = items[size_t(i)].iCharPos, length = items[size_t(i) + 1].iCharPos - from;
    // Shaping may yield more glyphs than units, so the buffers are larger: an item of 10 units
    // gets 31 places.
    const int room = length * 3 / 2 + 16;
    Item it;
    it.glyphs.resize(static_cast<size_t>(room));
    it.clusters.resize(static_cast<size_t>(length));
    it.attributes.resize(static_cast<size_t>(room));
    int n = 0;
    if (ScriptShape(m_hdc, cache, units + from, length, room, &items[size_t(i)].a, it.glyphs.data(), it.clusters.data(),
                    it.attributes.data(), &n) != S_OK)
      break;
    // Cut down to the glyphs really produced, because the sizes of these vectors are used as
    // counts further on.
    it.glyphs.resize(static_cast<size_t>(n));
    it.attributes.resize(static_cast<size_t>(n));
    it.advances.resize(static_cast<size_t>(n));
    it.offsets.resize(static_cast<size_t>(n));
    ABC abc;
    if (ScriptPlace(m_hdc, cache, it.glyphs.data(), n, it.attributes.data(), &items[size_t(i)].a, it.advances.data(),
                    it.offsets.data(), &abc) != S_OK)
      break;
    // The three parts together are the item's advance. abcB is unsigned and is cast first, so that
    // a negative A or C is added as a signed number.
    it.width = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    natural += it.width;
    shaped.push_back(std::move(it));
  }
  // All items are measured before the first is drawn, because the room to share depends on their
  // total width.
  int remaining = width - natural;
  for (size_t i = 0; i < shaped.size(); ++i) {
    Item& it = shaped[i];
    // The index fits both lists: shaping stops at the first item that fails, so shaped holds the
    // leading items without gaps.
    const int from = items[i].iCharPos, length = items[i + 1].iCharPos - from;
    const int n = static_cast<int>(it.glyphs.size());
    std::vector<int> justified;
    if (remaining != 0) {
      justified.resize(static_cast<size_t>(n));
      // Each item is offered all the room that is left, and only what it took is subtracted. If 40
      // are left and it takes 25, the next one is offered 15.
      if (ScriptJustify(it.attributes.data(), it.advances.data(), n, remaining, properties.iKashidaWidth,
                        justified.data()) != S_OK)
        break;
      int took = 0;
      for (int g = 0; g < n; ++g) took += justified[size_t(g)] - it.advances[size_t(g)];
      remaining -= took;
    }
    const HRESULT drawn = ScriptTextOut(m_hdc, cache, x, y, 0, nullptr, &items[i].a, nullptr, 0, it.glyphs.data(), n,
                                        it.advances.data(), justified.empty() ? nullptr : justified.data(),
                                        it.offsets.data());
    // The widths as drawn, so that the pen and the selection edges follow the justified text.
    const std::vector<int>& cells = justified.empty() ? it.advances : justified;
    int itemWidth = it.width;
    if (!justified.empty()) {
      itemWidth = 0;
      for (int v : cells) itemWidth += v;
    }
    // Selection edges: the advances of the clusters before the edge, from the item's start.
    auto edgeAt = [&](size_t unit) {
      int along = 0;
      for (size_t u = static_cast<size_t>(from); u < unit; ++u) {
        const size_t k = u - static_cast<size_t>(from);
        // Units of one cluster share a glyph index and are counted once. With clusters 0, 0, 1 and
        // cells 30 and 20, an edge after the second unit lies 30 along.
        if ((k == 0 || it.clusters[k] != it.clusters[k - 1]) && it.clusters[k] < cells.size())
          along += cells[it.clusters[k]];
      }
      return backward ? x - along : x + along;
    };
    if (selecting) {
      // An edge on the border of two items would fit both. The start is taken from the item that
      // begins there and the end from the one that ends there, which covers a selection ending
      // with the text.
      if (selFirst >= static_cast<size_t>(from) && selFirst < static_cast<size_t>(from + length)) edgeA = edgeAt(selFirst);
      if (selLast > static_cast<size_t>(from) && selLast <= static_cast<size_t>(from + length)) edgeB = edgeAt(selLast);
    }
    x += backward ? -itemWidth : itemWidth;
    if (drawn != S_OK) break;
  }
  if (selecting) {
    // In a line drawn backwards the first edge lies to the right of the second, so they are put in
    // order before the box is made.
    RECT box{std::min(edgeA, edgeB), across.top, std::max(edgeA, edgeB), across.bottom};
    InvertRect(m_hdc, &box);
  }
}

bool RenderWIN::gdiPlusLine(QLFont* font, const Area* area, const UnicodeString& out, const std::vector<float>& dxF,
                            const std::vector<float>& naturalF, float x, float y, float sizeF, float areaSizeF,
                            bool excluded, bool down, bool up, COLORREF colorref) {
  // Each false is returned before anything is drawn, so the caller can go on to another way of
  // drawing the line. Pairs arrive as excluded, so below one unit is one character.
  if (!m_gpGraphics || !m_gdiPlusText || excluded || out.isEmpty()) return false;
  const Decorations d = decorationsOf(area);
  // Decorated text needs its outlines or offset copies, which drawDecoratedLine makes.
  if (d.outline || d.shadow || d.emboss || d.engrave) return false;
  if (!setupGpFont(sizeF)) return false;
  QXFontService_NS::FS_FontInfo* face = font->getFontInfo();
  if (!face) return false;
  const bool vertical = down || up;
  setGdiPlusCoordinates();
  setupGpSolidBrush(1.0f, colorref);
  QLGpStringFormat format(0, 0);
  format.setAlign(1);
  float px = x, py = y;
  if (vertical) {
    // Centred across the column on the cell of the area's size.
    const float unitsPerEm = static_cast<float>(font->getUnitsPerEm() > 0 ? font->getUnitsPerEm() : 1000);
    // Half the distance from descent to ascent, scaled to the area's size: with 880 and -120 on an
    // em of 1000, a size of 100 moves the centre by 50.
    px += areaSizeF * (font->getAscent() - font->getDescent()) / unitsPerEm / 2;
    format.setFormatFlags(2);
    format.setLineAlign(1);
  } else {
    QXFontService_NS::FS_NewTextMetricEx m;
    constexpr int kAscentHeight = 1024;
    if (!face->getOutlineTextMetrics(m, -kAscentHeight)) return false;
    // drawString places the top of the line, while y is the baseline, so the ascent is taken off.
    // It is measured at a height of 1024 and scaled: an ascent of 922 at size 100 moves the text
    // up by 90.
    py -= std::round(float(m.ascent)) / kAscentHeight * sizeF;
  }
  const float along = up ? -1.0f : 1.0f;
  const float hScale = font->getStretch() > 0 ? font->getStretch() : 1.0f;
  const LPCWSTR units = reinterpret_cast<LPCWSTR>(out.getBuffer());
  for (int32_t i = 0; i < out.length() && size_t(i) < dxF.size(); ++i) {
    // The pen moves by the justified advance, but the character is centred on its natural one, so
    // added room follows it: with 50 and 56 the centre is at 25 and the next character starts at
    // 56.
    const float a = dxF[size_t(i)];
    const float natural = size_t(i) < naturalF.size() ? naturalF[size_t(i)] : a;
    const UChar c = out.charAt(i);
    // Spaces draw nothing and only move the pen.
    if (c != u' ') {
      // Full-width quotes and Roman numerals keep the device font's vertical forms.
      const bool deviceForm = vertical &&
                              ((c >= 0x2018 && c <= 0x2021 && c != 0x201A && c != 0x201B && c != 0x201E &&
                                c != 0x201F) ||
                               (c >= 0x2160 && c <= 0x217F)) &&
                              float(font->getTextWidth1(QXLength(1000.0f), out, i, 1)) / hScale >= 1000;
      if (deviceForm) {
        ExtTextOutW(m_hdc, static_cast<int>(x), static_cast<int>(py), 0, nullptr, units + i, 1, nullptr);
      } else if (vertical) {
        // Where GDI's extent is shorter than the cell, the character keeps to the extent's middle.
        float middle = natural / 2;
        SIZE extent{0, 0};
        // The subtraction leaves half of GDI's extent: a natural length of 100 and an extent of 90
        // give 50 - 5 = 45. If the call fails, the middle stays at 50.
        if (GetTextExtentExPointW(m_hdc, units + i, 1, -1, nullptr, nullptr, &extent))
          middle -= (natural - static_cast<float>(extent.cx)) / 2;
        m_gpOwnGraphics->drawString(out, i, 1, m_gpFont, px, py + along * middle, &format, m_gpBrush);
      } else {
        m_gpOwnGraphics->drawString(out, i, 1, m_gpFont, px + natural / 2, py, &format, m_gpBrush);
      }
    }
    if (vertical) py += along * a;
    else px += a;
  }
  // GDI+ drew on the main context only, so the mirror gets the same line through GDI, in white and
  // with the rounded justified advances.
  if (m_mirrorDC) {
    std::vector<int> dx;
    for (float a : dxF) dx.push_back(static_cast<int>(std::lround(a)));
    HGDIOBJ f = SelectObject(m_mirrorDC, GetCurrentObject(m_hdc, OBJ_FONT));
    SetTextColor(m_mirrorDC, 0xFFFFFF);
    SetTextAlign(m_mirrorDC, TA_BASELINE);
    ExtTextOutW(m_mirrorDC, static_cast<int>(x), static_cast<int>(y), 0, nullptr, units,
                static_cast<UINT>(out.length()), dx.data());
    // The font belongs to the caller, which deletes it once the line is done, so it must not stay
    // selected in the mirror.
    SelectObject(m_mirrorDC, f);
  }
  return true;
}

void RenderWIN::drawDecoratedLine(QLFont* font, const Area* area, const UnicodeString& out, const std::vector<int>& dx,
                                  const std::vector<float>& dxF, float xF, float yF, int s, QXLength size, bool down,
                                  bool up, bool atFace, const QXColor& color, COLORREF colorref) {
  // The start handed in is the left end of the line, so any right alignment set before has to be
  // dropped.
  SetTextAlign(m_hdc, TA_BASELINE);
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
        // Runs of spaces stay with the word before them, and leading ones with the first word: "ab
        // cd" is drawn as "ab  " and "cd".
        if (u == u' ' && word && end < out.length() && out.charAt(end) != u' ') break;
      }
      // dx has one entry per unit, so the piece's own advances begin at the same offset as its
      // text.
      ExtTextOutW(m_hdc, static_cast<int>(x), static_cast<int>(y), 0, nullptr, units + begin,
                  static_cast<UINT>(end - begin), dx.data() + begin);
      float along = 0;
      // Inside a word GDI uses the rounded advances, but the next word starts from the exact sum,
      // so rounding errors end with each word.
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
      // The advance is read for each character, drawn or not, to keep unit in step with the text.
      for (int32_t n = 0; n < U16_LENGTH(ch); ++n) advance += dxF[unit++];
      QXFontService_NS::FS_GlyphDrawInfo info;
      const bool upright = atFace && !QXCommonNS::QXChar::isNoVerticalChar(ch);
      const uint16_t glyph = face->getGlyphID(ch, upright);
      // Spaces and characters the font has no glyph for add nothing to the path; their room is
      // still passed over below.
      if (ch != u' ' && glyph != 0 && glyph != 0xFFFF && face->getGlyphDrawInfo(glyph, info, false)) {
        QXTransMatrix m(k, 0, 0, -k, x, y);
        if (upright) {
          // Standing in its cell as the "@" face's text does: centred across the line, the
          // em's top at the cell's start.
          const float width = face->getGlyphWidth(glyph, -static_cast<int>(unitsPerEm), false);
          const float centre = x + (font->getAscent() - font->getDescent()) / 2 * k;
          // When the line runs up, the pen stands at the lower end of the cell, so the em's top is
          // found one advance further up.
          m = QXTransMatrix(k, 0, 0, -k, centre - width / 2 * k, (up ? y - advance : y) + font->getAscent() * k);
        } else if (down) {
          m = QXTransMatrix(0, k, k, 0, x, y);
        } else if (up) {
          // The quarter turn opposite to that for a line running down: the glyph's x goes up the
          // page and its top points to the left.
          m = QXTransMatrix(0, -k, -k, 0, x, y);
        }
        drawGlyph(info, m);
      }
      if (down) y += advance;
      else if (up) y -= advance;
      else x += advance;
    }
  };

  const Decorations decorations = decorationsOf(area);
  if (decorations.shadow || decorations.emboss || decorations.engrave) {
    // The copies lie outside the glyphs: the clip loses the text's own shape.
    saveDevice(false);
    // saveDevice ends any open path, so this one has to begin after it.
    beginPath();
    outlineLine(xF, yF);
    closeFigure();
    if (m_mirrorDC) CloseFigure(m_mirrorDC);
    endPath();
    // RGN_DIFF takes the glyphs out of the clip, so the shifted copies show only around them. The
    // mirror gets the same cut to stay in step.
    SelectClipPath(m_hdc, RGN_DIFF);
    if (m_mirrorDC) SelectClipPath(m_mirrorDC, RGN_DIFF);
    clearPath();
    const float least = 2 * m_pixelSize;
    // The shift is a 32nd of the size but at least two pixels: a size of 1000 gives 31.25, and
    // with pixels of 26.459 units the 52.9 of two pixels is used.
    float d = std::max(static_cast<float>(s) / 32, least);
    if (decorations.shadow) {
      SetTextColor(m_hdc, 0xC0C0C0);
      drawLine(xF + std::round(d), yF + std::round(d));
    }
    if (decorations.emboss || decorations.engrave) {
      // Engraving alone turns the sign, which swaps the light and dark sides. When both are asked
      // for, embossing wins.
      d = std::round(std::max(d / 2, least)) * (decorations.engrave && !decorations.emboss ? -1.0f : 1.0f);
      SetTextColor(m_hdc, 0xFFFFFF);
      drawLine(xF - d, yF - d);
      SetTextColor(m_hdc, 0x808080);
      drawLine(xF + d, yF + d);
      drawLine(xF + d, yF);
    }
    // This brings back the clip without the cut, so the text itself can be drawn below in the
    // place left free.
    restoreDevice(false);
    SetTextColor(m_hdc, colorref);
  }
  // An outline replaces the filled text, so drawLine is not called for it, though the shadow or
  // relief copies made above stay.
  if (decorations.outline) {
    // Only the glyphs' edges, one pixel wide, in the text colour.
    setStrokeLine(color, QXLength(0.0f), nullptr, 0, QXLength(0.0f));
    beginPath();
    outlineLine(xF, yF);
    strokePath(true);
  } else {
    drawLine(xF, yF);
  }
}

}  // namespace QelGdiCtl
