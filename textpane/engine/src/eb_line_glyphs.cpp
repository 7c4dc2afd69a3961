/*
 * Turns one laid-out line into parallel per-character arrays, and keeps a screen device context
 * with a font selected for measuring. lineGlyphs takes cell starts and placement from the
 * formatter, then stops short of the characters that get no glyph. EbMeasure::select swaps the
 * font only when the log font or the writing mode differs, and drop restores the context's earlier
 * font before letting the shared one go.
 */
#include "eb_line_glyphs.h"

#include <algorithm>

namespace QxEditbox {

bool sameFont(const EbAttr& a, const EbAttr& b) {
  return a.m_faceName == b.m_faceName && a.m_fontWeight == b.m_fontWeight && a.m_fontItalic == b.m_fontItalic &&
         a.m_fontSize == b.m_fontSize;
}

EbMeasure::EbMeasure() : hdc_(GetDC(nullptr)) {}

EbMeasure::~EbMeasure() {
  drop();
  if (hdc_) ReleaseDC(nullptr, hdc_);
}

void EbMeasure::select(const EbAttr& attr, QXWritingMode mode, bool pitched, int lineSpacing) {
  const bool same = font_ && mode == mode_ && selected_.isSameLogFont(attr);
  // The metrics stand while the font and the spacing rules do, unless the
  // attribute has its character set still to learn from them.
  if (same && pitched == pitched_ && lineSpacing == spacing_ && attr.m_charSet != DEFAULT_CHARSET) return;
  if (!same) {
    drop();
    ++selection_;
    font_ = attr.sharedLogFont(mode);
    // The font found in the context is kept for drop, because GDI does not delete a font that is
    // still selected.
    if (font_) old_ = SelectObject(hdc_, font_->font());
    selected_ = attr;
    mode_ = mode;
  }
  pitched_ = pitched;
  spacing_ = lineSpacing;
  attr.getTextMetrics(hdc_, tm_, pitched, lineSpacing);
}

void EbMeasure::drop() {
  if (font_) {
    SelectObject(hdc_, HFONT(old_));
    font_.reset();
  }
}

EbLineGlyphs lineGlyphs(const EbFormatter& f, const EbLine& line) {
  EbLineGlyphs g;
  g.positions = f.getGlyphPositions(line);
  const EbInlinePlacement pl = f.getInlinePlacement(line);
  int32_t n = line.m_charCount;
  if (line.isLinebreak()) --n;
  if (!line.isEof() && line.m_length > 0 && !line.m_widths.empty()) {
    const int32_t last = f.getCharStart(line.nextLineStart() - 1);
    // A closing space of zero grid width still counts, matching the s != 0 test in
    // getInlinePlacement.
    if (f.getChar(last) == u' ' && f.getGridWidth(line.m_widths.back()) != 0) --n;
  }
  // The lower bound keeps the size_t casts below from wrapping; the upper one keeps k inside both
  // arrays.
  n = std::clamp<int32_t>(n, 0, int32_t(std::min(g.positions.size(), line.m_widths.size())));
  g.attrs.reserve(size_t(n));
  g.chars.reserve(size_t(n));
  g.advances.reserve(size_t(n));
  g.cells.reserve(size_t(n));
  g.ends.reserve(size_t(n));
  int32_t p = line.m_start;
  for (int32_t k = 0; k < n; ++k, p = f.getCharLimit(p)) {
    const int32_t a = line.m_widths[size_t(k)];
    const int32_t grid = f.getGridWidth(a);
    g.attrs.push_back(&f.getAttr(p));
    g.chars.push_back(f.getChar(p));
    g.advances.push_back(a);
    g.cells.push_back(g.positions[size_t(k)]);
    int32_t end = g.positions[size_t(k)] + grid;
    if (pl.align == ALIGN_BOTH && f.isJustifyPoint(f.getChar(p))) end += pl.q;
    g.ends.push_back(end);
  }
  return g;
}

}  // namespace QxEditbox
