// Drawing laid-out text into a device context: the formatting area mapped
// onto the caller's rectangle in each writing mode, lines laid out as they are
// reached, per line the character backgrounds, underlines, strike-outs, the
// glyphs each at the engine's position (a font and colour's together), the line-break mark and the
// selection inverted. A drawing may be recorded as it is made (EbDrawPlan) and drawn again from
// the record through the same calls.
#include <algorithm>
#include <memory>
#include <vector>

#include "eb_line_glyphs.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "gpwrap/gp_graphics.h"
#include "gpwrap/gp_objects.h"
#include "gpwrap/gp_path.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QxGdiPlus::QLGpFont;
using QxGdiPlus::QLGpGraphics;
using QxGdiPlus::QLGpMatrix;
using QxGdiPlus::QLGpPath;
using QxGdiPlus::QLGpSolidBrush;
using QxGdiPlus::QLGpStringFormat;

namespace {

// COLORREF has no alpha, so opacity is lost on the GDI path.
COLORREF colorRef(QXColor c) { return RGB(BYTE(c.getRed()), BYTE(c.getGreen()), BYTE(c.getBlue())); }

// The colour of line-break marks.
QXColor markColor() {
  QXColor c;
  if (!QXColor::fromString(u"gray", c)) c = QXColor(0x808080u);
  return c;
}

// A font selected into a context for the span of its holder.
class Selected {
public:
  // Takes over the font: the destructor selects the old one back and then deletes this one, in
  // that order because a selected font is not deleted. A null font makes the holder do nothing.
  Selected(HDC hdc, HFONT font) : hdc_(hdc), font_(font) {
    if (font_) old_ = SelectObject(hdc_, font_);
  }
  ~Selected() {
    if (font_) {
      SelectObject(hdc_, HFONT(old_));
      DeleteObject(font_);
    }
  }
  // A copy would delete the same font twice.
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

private:
  HDC hdc_;
  HFONT font_;
  HGDIOBJ old_ = nullptr;
};

enum class Decoration { Background, Underline, Strikeout };

QXColor decorationColor(const EbAttr& a, Decoration kind) {
  switch (kind) {
    case Decoration::Background: return a.m_backgroundColor;
    case Decoration::Underline: return a.m_underlineColor;
    default: return a.m_strikeoutColor;
  }
}

// Runs of one decoration over a line: equal colour and font, drawn when they end.
void drawRuns(EbFormatter& f, HDC hdc, HDC measure, int32_t B, const EbLine& line, const EbLineGlyphs& g,
              Decoration kind) {
  const QXWritingMode mode = f.getWritingMode();
  const bool vertical = mode.isVertical();
  // The attribute whose metrics tm holds. The font is made when a run is really drawn, so a line
  // without decorations creates none.
  const EbAttr* measured = nullptr;
  TEXTMETRICW tm{};
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  auto dropFont = [&] {
    if (font) {
      SelectObject(measure, HFONT(oldFont));
      DeleteObject(font);
      font = nullptr;
    }
  };
  size_t k = 0;
  while (k < g.attrs.size()) {
    const EbAttr& a = *g.attrs[k];
    const QXColor color = decorationColor(a, kind);
    size_t e = k + 1;
    while (e < g.attrs.size() && decorationColor(*g.attrs[e], kind) == color && sameFont(a, *g.attrs[e])) ++e;
    // A run reaches from the first glyph's cell to the last one's end, which closes the gaps
    // between its glyphs.
    const int32_t start = g.cells[k], end = g.ends[e - 1];
    if (!color.isTransparent() && end > start) {
      // Size is not compared: the metrics are those of the design height, and the ascent and
      // descent are asked of each run's own attribute.
      if (!measured || !a.isSameLogFont(*measured)) {
        dropFont();
        font = a.createLogFont(mode);
        if (font) oldFont = SelectObject(measure, font);
        a.getTextMetrics(measure, tm, f.getLinePitch() > 0, f.getLineSpacing());
        measured = &a;
      }
      const int32_t size = a.getFontSize();
      const int32_t ascent = a.getAscent(tm), descent = a.getDescent(tm);
      // Vertical text is centred across the line: height 300, descent 60 and ascent 180 give a
      // shift of 30. glyphPlace uses the same formula, so decorations and glyphs stay together.
      const int32_t centre = vertical ? (line.m_height - line.m_descent - ascent) / 2 : 0;
      if (kind == Decoration::Background) {
        HBRUSH brush = CreateSolidBrush(colorRef(color));
        // In vertical writing lines advance to the left of the origin, so the block position
        // becomes a negative x and the inline position y.
        const RECT r = vertical ? RECT{-(B - centre + descent), start, -(B - centre - ascent), end}
                                : RECT{start, B - ascent, end, B + descent};
        FillRect(hdc, &r, brush);
        DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
      } else {
        HPEN pen = CreatePen(PS_SOLID, size / 20, colorRef(color));
        HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(pen));
        const bool strike = kind == Decoration::Strikeout;
        if (vertical) {
          const int32_t x = strike ? -(B - ascent / 3 - centre) : -(B - centre - size / 40 - ascent);
          MoveToEx(hdc, x, start, nullptr);
          LineTo(hdc, x, end);
        } else {
          // The strike-out lies a third of the ascent above the baseline. The underline lies below
          // it: for size 180, 18 + 4 = 22 units, with a pen 9 wide.
          const int32_t y = strike ? B - ascent / 3 : B + size / 10 + size / 40;
          MoveToEx(hdc, start, y, nullptr);
          LineTo(hdc, end, y);
        }
        // The pen must leave the context before it can be deleted.
        SelectObject(hdc, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
      }
    }
    k = e;
  }
  dropFont();
}

// The trailing space's grid width of a line that ends in one (not the last line).
int32_t trailingSpace(const EbFormatter& f, const EbLine& line) {
  // An empty width list is turned away here because back() below needs an element.
  if (line.isEof() || line.m_length <= 0 || line.m_widths.empty()) return 0;
  const int32_t last = f.getCharStart(line.nextLineStart() - 1);
  return f.getChar(last) == u' ' ? f.getGridWidth(line.m_widths.back()) : 0;
}

// What the glyph, mark, selection and recording steps of one drawing share. draw fills it by
// position, so a change in the order of the fields must be made there too.
struct DrawContext {
  EbFormatter& f;
  HDC hdc;
  QLGpGraphics* graphics;
  bool marks;
  QXWritingMode mode;
  bool vertical;
  bool pitched;
  int lineSpacing;
  EbMeasure measure;
  std::unique_ptr<QLGpFont> gpFont;
  bool together;  // glyphs of one font and colour drawn in one call
};

// Where glyph k of a line goes (its font's metrics selected in the measuring context).
struct GlyphPlace {
  int32_t inlinePos, base, ascent, descent;
};
// Reads c.measure.tm(), so the caller must have selected this glyph's attribute for measuring
// first.
GlyphPlace glyphPlace(DrawContext& c, const EbLine& line, const EbLineGlyphs& g, size_t k, int32_t B) {
  const EbAttr& a = *g.attrs[k];
  const int32_t adv = g.advances[k];
  // The glyph is centred in its grid cell: an advance of 150 in a cell of 200 starts 25 further
  // in.
  const int32_t P = g.cells[k] + (c.f.getGridWidth(adv) - adv) / 2;
  const TEXTMETRICW& tm = c.measure.tm();
  const int32_t ascent = a.getAscent(tm), descent = a.getDescent(tm);
  int32_t base = B;
  if (c.vertical) base -= (line.m_height - ascent - line.m_descent) / 2;
  return GlyphPlace{P, base, ascent, descent};
}

// One glyph's units for the context.
int glyphUnits(UChar32 ch, char16_t* at) {
  int n = 0;
  if (ch > 0xFFFF) {
    at[n++] = char16_t(U16_LEAD(ch));
    at[n++] = char16_t(U16_TRAIL(ch));
  } else {
    at[n++] = char16_t(ch);
  }
  return n;
}

// Walks the glyphs with the font and colour last set, queues those that agree and sends the queue
// off when either changes. p follows k through the text to tell which glyphs are selected.
void drawGlyphs(DrawContext& c, const EbLine& line, const EbLineGlyphs& g, int32_t B, int32_t selStart,
                int32_t selEnd) {
  if (g.attrs.empty()) return;
  const EbAttr* cur = nullptr;
  // The thread's font for each size and face, as recordLine keeps it; a
  // metafile records fonts of its own, made and deleted as they are used.
  std::shared_ptr<EbSharedFont> devFont;
  HGDIOBJ oldFont = nullptr;
  // Glyphs of one font and colour go to the context together, each at its place.
  std::vector<char16_t> units(2 * g.attrs.size());
  std::vector<POLYTEXTW> texts;
  texts.reserve(g.attrs.size());
  // Queued glyphs are drawn in the font and colour the context has at that moment, so this must
  // run before either is changed.
  auto flush = [&] {
    if (!texts.empty()) PolyTextOutW(c.hdc, texts.data(), int(texts.size()));
    texts.clear();
  };
  COLORREF colour = CLR_INVALID;
  int32_t p = line.m_start;
  for (size_t k = 0; k < g.attrs.size(); ++k, p = c.f.getCharLimit(p)) {
    const EbAttr& a = *g.attrs[k];
    if (!cur || !sameFont(a, *cur)) {
      flush();
      c.measure.select(a, c.mode, c.pitched, c.lineSpacing);
      std::shared_ptr<EbSharedFont> next;
      if (c.together) {
        next = a.sharedDevFont(c.mode);
      } else if (HFONT made = a.createDevFont(c.mode)) {
        // The metafile's font gets the same holder, which deletes it as soon as the next one
        // replaces it.
        next = std::make_shared<EbSharedFont>(made);
      }
      if (next) {
        // The new font is selected before devFont lets go of the previous one, so the previous one
        // is out of the context if it is deleted then.
        HGDIOBJ prev = SelectObject(c.hdc, next->font());
        // Kept from the first change alone: this is the context's own font, to be put back at the
        // end.
        if (!devFont) oldFont = prev;
        devFont = std::move(next);
      }
      if (c.graphics) {
        // Built from the font selected in the context, so it must follow the selection above.
        if (!c.gpFont) c.gpFont = std::make_unique<QLGpFont>(c.hdc);
        else c.gpFont->createFont(c.hdc);
      }
    }
    cur = &a;
    if (colorRef(a.m_textColor) != colour) {
      flush();
      colour = colorRef(a.m_textColor);
    }
    SetTextColor(c.hdc, colour);
    const GlyphPlace place = glyphPlace(c, line, g, k, B);
    const int32_t P = place.inlinePos, base = place.base, ascent = place.ascent, descent = place.descent;
    const bool selected = p >= selStart && p < selEnd;
    const UChar32 ch = g.chars[k];
    char16_t* const at = units.data() + 2 * k;
    const int n = glyphUnits(ch, at);
    // Selected glyphs go through GDI even when a graphics object is given.
    if (c.graphics && c.gpFont && c.gpFont->isFontAvailable() && !selected) {
      // Sends off what is queued first, so that the glyphs are drawn in text order.
      flush();
      // The wrapper draws a string from its layout point without padding,
      // so the glyph lands where the engine put it.
      const float opacity = std::clamp(a.getOpacity(), 0.0f, 1.0f);
      QLGpSolidBrush brush(uint8_t(opacity * 255), uint8_t(a.m_textColor.getRed()),
                           uint8_t(a.m_textColor.getGreen()), uint8_t(a.m_textColor.getBlue()));
      QLGpStringFormat format(0, 0);
      if (c.vertical) {
        format.setFormatFlags(QxGdiPlus::StringFormatFlagsDirectionVertical);
        format.setLineAlign(QLGpStringFormat::StringAlignmentCenter);
        // The wrapper places text by its box, not its baseline, hence the descent here and the
        // ascent in the horizontal case below.
        c.graphics->drawString(at, n, c.gpFont.get(), float(-base - descent), float(P), &format, &brush);
      } else {
        c.graphics->drawString(at, n, c.gpFont.get(), float(P), float(base - ascent), &format, &brush);
      }
    } else {
      POLYTEXTW t;
      // x and y name the baseline point, as enterFrame sets TA_BASELINE; in vertical writing the
      // axes change places and x is negative.
      t.x = c.vertical ? -base : P;
      t.y = c.vertical ? P : base;
      t.n = UINT(n);
      t.lpstr = at;
      texts.push_back(t);
      // A metafile keeps each glyph's record where it was drawn.
      if (!c.together) flush();
    }
  }
  flush();
  if (devFont) {
    // The old font goes back before the share is dropped, because dropping the last one deletes
    // the font.
    SelectObject(c.hdc, HFONT(oldFont));
    devFont.reset();
  }
  // The graphics font follows a font handle, which a later font may reuse.
  c.gpFont.reset();
}

// The mark U+21B2 after a line's last glyph.
void drawMark(DrawContext& c, const EbLine& line, const EbLineGlyphs& g, int32_t B) {
  if (!c.marks || !line.isLinebreak() || trailingSpace(c.f, line) != 0) return;
  const int32_t lf = c.f.getCharStart(line.nextLineStart() - 1);
  const EbAttr& lfAttr = c.f.getAttr(lf);
  EbAttr mark;
  const int32_t smaller = std::min(lfAttr.getFontSize(), line.m_height);
  // Two thirds of the break's font size, or of the line's height if that is smaller: size 240 on a
  // line of 300 gives 160.
  mark.setFontSize(smaller >= 1 ? smaller * 2 / 3 : mark.getFontSize());
  const size_t k = g.attrs.size();
  // The mark stands where the next glyph would. Without such a position it follows the last
  // glyph's end, or the start margin on an empty line.
  const int32_t x = k < g.positions.size() ? g.positions[k] : (g.cells.empty() ? c.f.getStart() : g.ends.back());
  HFONT markFont = mark.createDevFont(c.mode);
  if (markFont) {
    // A face without the arrow gives way to one that has it.
    HGDIOBJ old = SelectObject(c.hdc, markFont);
    WORD glyph = 0;
    const bool missing = GetGlyphIndicesW(c.hdc, u"\u21B2", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF;
    SelectObject(c.hdc, HFONT(old));
    if (missing) {
      DeleteObject(markFont);
      mark.setFaceName(u"DejaVu Sans");
      markFont = mark.createDevFont(c.mode);
    }
  }
  // Takes over markFont and deletes it on return.
  Selected font(c.hdc, markFont);
  SetTextColor(c.hdc, colorRef(markColor()));
  const char16_t arrow[1] = {u'\u21B2'};
  if (c.vertical) TextOutW(c.hdc, -B, x, arrow, 1);
  else TextOutW(c.hdc, x, B, arrow, 1);
}

// A line reached by draw, written into the plan: where it lies and its glyphs
// in runs as drawGlyphs hands them to the context.
void recordLine(DrawContext& c, const EbLine& line, const EbLineGlyphs& g, int32_t B, int32_t top,
                const RECT& rect, EbDrawPlan& plan) {
  for (const EbAttr* a : g.attrs)
    if (!a->m_backgroundColor.isTransparent() || !a->m_underlineColor.isTransparent() ||
        !a->m_strikeoutColor.isTransparent()) {
      // A plan holds glyph runs and nothing else, so a line with a decoration makes the whole plan
      // unusable.
      plan.usable = false;
      return;
    }
  EbDrawPlan::Line L;
  L.top = top, L.advance = line.m_advance, L.rect = rect, L.firstRun = uint32_t(plan.runs.size());
  plan.texts.reserve(plan.texts.size() + g.attrs.size());
  const EbAttr* cur = nullptr;
  uint32_t font = 0;
  COLORREF colour = CLR_INVALID;
  for (size_t k = 0; k < g.attrs.size(); ++k) {
    const EbAttr& a = *g.attrs[k];
    bool next = false;
    // Uses the same test for a new run as drawGlyphs does for a flush, so a replay makes the same
    // groups.
    if (!cur || !sameFont(a, *cur)) {
      c.measure.select(a, c.mode, c.pitched, c.lineSpacing);
      std::shared_ptr<EbSharedFont> shared = a.sharedDevFont(c.mode);
      if (!shared) {
        plan.usable = false;
        return;
      }
      font = plan.fontNumber(std::move(shared));
      next = true;
    }
    cur = &a;
    if (colorRef(a.m_textColor) != colour) {
      colour = colorRef(a.m_textColor);
      next = true;
    }
    if (next) {
      // The run begins with no texts; its count grows below as they are added. Runs refer to texts
      // by index, which stays valid when the vector moves.
      plan.runs.push_back(EbDrawPlan::Run{font, colour, uint32_t(plan.texts.size()), 0});
      ++L.runs;
    }
    const GlyphPlace place = glyphPlace(c, line, g, k, B);
    EbDrawPlan::Text t;
    t.x = c.vertical ? -place.base : place.inlinePos;
    t.y = c.vertical ? place.inlinePos : place.base;
    glyphUnits(g.chars[k], t.units);
    plan.texts.push_back(t);
    ++plan.runs.back().texts;
  }
  // Added last, so a line given up halfway does not enter the plan.
  plan.lines.push_back(L);
}

// The set-up of a drawing: the formatting area mapped onto rectIn, the clip
// to the band between the block margins.
struct Frame {
  // The state to hand to RestoreDC when the drawing ends.
  int saved;
  RECT clip;
};
// Leaves the context and the graphics object saved and changed: the caller restores both. The size
// must be at least 1 by 1, as it divides below.
Frame enterFrame(HDC hdc, const QXRectT<float>& rectIn, QXSizeT<int32_t> size, QXWritingMode mode, int32_t before,
                 int32_t block, QLGpGraphics* graphics) {
  const int32_t W = size.width, H = size.height;
  const bool vertical = mode.isVertical();
  const bool reversed = mode == QXWritingMode(QXWritingMode::RL_BT) || mode == QXWritingMode(QXWritingMode::BT_LR);

  // The rectangle's corners as the context rounds them.
  POINT corners[2] = {{LONG(rectIn.left), LONG(rectIn.top)}, {LONG(rectIn.right), LONG(rectIn.bottom)}};
  // Going to device units and back moves the corners onto whole pixels.
  LPtoDP(hdc, corners, 2);
  DPtoLP(hdc, corners, 2);
  RECT R{corners[0].x, corners[0].y, corners[1].x, corners[1].y};

  const int saved = SaveDC(hdc);
  if (graphics) graphics->save();
  // World transforms are refused in the compatible graphics mode.
  SetGraphicsMode(hdc, GM_ADVANCED);
  auto transform = [&](float m11, float m22, float dx, float dy) {
    const XFORM x{m11, 0, 0, m22, dx, dy};
    // The left multiplication makes the newest transform act first: a point is scaled into the
    // rectangle and then turned by the one set before.
    ModifyWorldTransform(hdc, &x, MWT_LEFTMULTIPLY);
    if (graphics) graphics->multiplyWorldTransform(QLGpMatrix(x));
  };
  // These modes are the other two turned by 180 degrees. A point (x, y) becomes (right - x, bottom
  // - y), and the rectangle is then counted from 0.
  if (reversed) {
    transform(-1, -1, float(R.right), float(R.bottom));
    R = RECT{0, 0, R.right - R.left, R.bottom - R.top};
  }
  const float sx = float(R.right - R.left) / float(W), sy = float(R.bottom - R.top) / float(H);
  // Scales the formatting area to the rectangle: a width of 300 in 600 units doubles. The vertical
  // origin is the right edge, since x runs negative from there.
  transform(sx, sy, float(vertical ? R.right : R.left), float(R.top));

  // The band between the block margins over the whole inline extent, one
  // device pixel wider on each side.
  POINT band[2];
  band[0] = vertical ? POINT{-(before + block), 0} : POINT{0, before};
  band[1] = vertical ? POINT{-before, H} : POINT{W, before + block};
  LPtoDP(hdc, band, 2);
  // The turned modes swap the corners, so smaller and larger are sorted out before the band is
  // widened.
  POINT widened[2] = {{std::min(band[0].x, band[1].x) - 1, std::min(band[0].y, band[1].y) - 1},
                      {std::max(band[0].x, band[1].x) + 1, std::max(band[0].y, band[1].y) + 1}};
  DPtoLP(hdc, widened, 2);
  const RECT clip{std::min(widened[0].x, widened[1].x), std::min(widened[0].y, widened[1].y),
                  std::max(widened[0].x, widened[1].x), std::max(widened[0].y, widened[1].y)};
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  if (graphics) graphics->setClipPath(QLGpPath(clip, 1), 1);
  // Otherwise the text's own background would cover decorations drawn before it.
  SetBkMode(hdc, TRANSPARENT);
  SetTextAlign(hdc, TA_BASELINE);
  return Frame{saved, clip};
}

// Past the clip's far side in the block direction a line whose top is at t0
// and, while lines advance, all after it stay unseen.
bool pastClip(bool vertical, int32_t t0, const RECT& clip) { return vertical ? -t0 <= clip.left : t0 >= clip.bottom; }

// The selected part of a line, inverted over the text's height.
void invertSelection(DrawContext& c, const EbLine& line, const EbLineGlyphs& g, int32_t B, int32_t selStart,
                     int32_t selEnd) {
  if (selStart >= selEnd || g.attrs.empty()) return;
  const int32_t lineEnd = line.nextLineStart();
  if (selEnd <= line.m_start || selStart >= lineEnd) return;
  int32_t from = -1, to = -1;
  int32_t p = line.m_start;
  for (size_t k = 0; k < g.attrs.size(); ++k, p = c.f.getCharLimit(p)) {
    if (p < selStart || p >= selEnd) continue;
    // A selection that began on an earlier line starts at this line's first cell.
    if (from < 0) from = selStart < line.m_start ? g.cells[0] : g.cells[k];
    to = g.cells[k] + c.f.getGridWidth(g.advances[k]);
  }
  if (from < 0 || to <= from) return;
  // Uses the line's full height and not the single glyph's, so mixed sizes get an even bar.
  const int32_t bottom = B + line.m_descent, top = bottom - line.m_height;
  const RECT r = c.vertical ? RECT{-bottom, from, -top, to} : RECT{from, top, to, bottom};
  InvertRect(c.hdc, &r);
}

}  // namespace

void EbFormatter::drawBackground(HDC hdc, HDC measure, int32_t, int32_t baseline, const EbLine& line) {
  // Builds the line's glyphs anew for this one decoration; draw shares one set among its steps
  // instead.
  drawRuns(*this, hdc, measure, baseline, line, lineGlyphs(*this, line), Decoration::Background);
}

void EbFormatter::drawUnderline(HDC hdc, HDC measure, int32_t, int32_t baseline, const EbLine& line) {
  drawRuns(*this, hdc, measure, baseline, line, lineGlyphs(*this, line), Decoration::Underline);
}

void EbFormatter::drawStrikeout(HDC hdc, HDC measure, int32_t, int32_t baseline, const EbLine& line) {
  drawRuns(*this, hdc, measure, baseline, line, lineGlyphs(*this, line), Decoration::Strikeout);
}

// Lays out lines as it reaches them and stops once they lie past the clip. With a record it also
// notes what replay needs, as long as the drawing consists of plain glyph runs.
void EbFormatter::draw(HDC hdc, const QXRectT<float>& rectIn, QLGpGraphics* graphics, bool showLinebreaks,
                       EbDrawPlan* record) {
  const QXSizeT<int32_t> size = getSize();
  const int32_t W = size.width, H = size.height;
  if (record) {
    *record = EbDrawPlan{};
    // Replay compares this stamp with the one then current and refuses the plan if fonts may be
    // chosen differently.
    const gdi::FontChoiceStamp stamp = gdi::fontChoiceStamp();
    record->fontSet = stamp.fontSet, record->gui = stamp.gui;
    // Marks, selections, a graphics object and metafiles are not covered by plans.
    record->usable = hdc && !graphics && !showLinebreaks && !isSelected() && GetObjectType(hdc) != OBJ_ENHMETADC;
    record->size = size;
  }
  // Also keeps a zero width or height from reaching the division in enterFrame.
  if (!hdc || (getLength() == 0 && getImeCharCount() == 0) || W < 1 || H < 1) {
    if (record) record->empty = true;
    return;
  }
  const QXWritingMode mode = getWritingMode();
  const bool vertical = mode.isVertical();
  if (record) record->mode = mode, record->before = getBefore(), record->block = getBlockHeight();
  const Frame frame = enterFrame(hdc, rectIn, size, mode, getBefore(), getBlockHeight(), graphics);
  const RECT& clip = frame.clip;

  DrawContext c{*this, hdc, graphics, showLinebreaks, mode, vertical, getLinePitch() > 0, getLineSpacing(), {}, {},
                 GetObjectType(hdc) != OBJ_ENHMETADC};
  // Without a selection the range is 0 to 0, which contains no position.
  const int32_t selStart = isSelected() ? getSelectStartPosition() : 0;
  const int32_t selEnd = isSelected() ? getSelectEndPosition() : 0;
  int64_t advances = 0;
  bool downward = true;
  for (int32_t i = 0;; ++i) {
    while (int32_t(m_lines.size()) <= i && nextLine()) {
    }
    // No further line, or one without characters, means the whole text was reached, so the plan
    // holds for a larger clip as well.
    if (i >= int32_t(m_lines.size()) || m_lines[size_t(i)].m_charCount == 0) {
      if (record) record->complete = true;
      break;
    }
    const int32_t B = getBaseline(i);
    // A copy, which stays valid should m_lines grow.
    const EbLine line = m_lines[size_t(i)];
    const int64_t top = int64_t(getBefore()) + getBlockOffset(i) + advances;
    advances += line.m_advance;

    // Visibility of the line's rectangle.
    const EbInlinePlacement pl = getInlinePlacement(line);
    const int32_t s = trailingSpace(*this, line);
    const int32_t x0 = getStart() + pl.offset;
    const bool justified = pl.align == ALIGN_JUSTIFY || pl.align == ALIGN_BOTH;
    int32_t x1 = justified ? getStart() + getInlineWidth() + s : x0 + line.m_extent;
    if (showLinebreaks && line.isLinebreak()) x1 += line.m_height / 4;
    // Half the integer range leaves room for the negation and later sums without overflow.
    const int32_t t0 = int32_t(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t t1 = int32_t(std::clamp<int64_t>(top + line.m_advance, INT32_MIN / 2, INT32_MAX / 2));
    const RECT lineRect = vertical ? RECT{-t1, x0, -t0, x1} : RECT{x0, t0, x1, t1};
    const bool recording = record && record->usable;
    EbLineGlyphs g;
    // Recorded before the clip tests. The plan thus includes the first line past the clip, by
    // which replay sees that it has enough lines.
    if (recording) {
      g = lineGlyphs(*this, line);
      recordLine(c, line, g, B, t0, lineRect, *record);
    }
    // Layout stops past the clip.
    if (downward && pastClip(vertical, t0, clip)) break;
    // After a negative advance a later line may lie further up again, so the early stop no longer
    // holds.
    downward = downward && line.m_advance >= 0;
    if (!RectVisible(hdc, &lineRect)) continue;

    if (!recording) g = lineGlyphs(*this, line);
    // Decorations come first and the glyphs on top; the selection is inverted last so that it
    // takes in both.
    for (const Decoration kind : {Decoration::Background, Decoration::Underline, Decoration::Strikeout})
      drawRuns(*this, hdc, c.measure.hdc(), B, line, g, kind);
    drawGlyphs(c, line, g, B, selStart, selEnd);
    drawMark(c, line, g, B);
    invertSelection(c, line, g, B, selStart, selEnd);
  }
  // Released before RestoreDC brings back the context's earlier state.
  c.gpFont.reset();
  if (graphics) graphics->restore();
  RestoreDC(hdc, frame.saved);
  if (record) record->trim();
}

// Returns false when the plan does not fit, so the caller has to draw afresh. The refusals come
// before anything is drawn.
bool EbFormatter::replay(const EbDrawPlan& plan, HDC hdc, const QXRectT<float>& rectIn) {
  if (!plan.usable || !hdc || GetObjectType(hdc) == OBJ_ENHMETADC) return false;
  const gdi::FontChoiceStamp stamp = gdi::fontChoiceStamp();
  if (stamp.fontSet != plan.fontSet || stamp.gui != plan.gui) return false;
  // Nothing was drawn when recording, so nothing is left to do.
  if (plan.empty) return true;
  const bool vertical = plan.mode.isVertical();
  const Frame frame = enterFrame(hdc, rectIn, plan.size, plan.mode, plan.before, plan.block, nullptr);
  // The lines draw would reach under this clip: all of them must be in the plan.
  size_t stop = plan.lines.size();
  bool downward = true;
  for (size_t i = 0; i < plan.lines.size(); ++i) {
    if (downward && pastClip(vertical, plan.lines[i].top, frame.clip)) {
      stop = i;
      break;
    }
    downward = downward && plan.lines[i].advance >= 0;
  }
  // The plan ended before the clip did and the text went on: three lines recorded under a small
  // clip do not suffice if a larger one would show a fourth.
  if (stop == plan.lines.size() && !plan.complete) {
    RestoreDC(hdc, frame.saved);
    return false;
  }
  for (size_t i = 0; i < stop; ++i) {
    const EbDrawPlan::Line& line = plan.lines[i];
    if (!RectVisible(hdc, &line.rect) || line.runs == 0) continue;
    HGDIOBJ oldFont = nullptr;
    // No font selected yet, which is how the first selection is known to return the context's own
    // font.
    uint32_t selected = UINT32_MAX;
    thread_local std::vector<POLYTEXTW> texts;
    for (uint32_t r = line.firstRun; r < line.firstRun + line.runs; ++r) {
      const EbDrawPlan::Run& run = plan.runs[r];
      if (run.font != selected) {
        HGDIOBJ prev = SelectObject(hdc, plan.font(run.font)->font());
        if (selected == UINT32_MAX) oldFont = prev;
        selected = run.font;
      }
      SetTextColor(hdc, run.colour);
      texts.clear();
      for (uint32_t k = run.firstText; k < run.firstText + run.texts; ++k) {
        const EbDrawPlan::Text& t = plan.texts[k];
        POLYTEXTW p{};
        // Points into the plan itself, which must stay unchanged until the call below returns.
        p.x = t.x, p.y = t.y, p.n = t.count(), p.lpstr = t.units;
        texts.push_back(p);
      }
      PolyTextOutW(hdc, texts.data(), int(texts.size()));
    }
    SelectObject(hdc, HFONT(oldFont));
  }
  RestoreDC(hdc, frame.saved);
  return true;
}

// Number 0 is firstFont, and moreFonts[i] has number i + 1, so a plan with one font needs no
// vector. Fonts are compared by pointer, which works because equal attributes share one.
uint32_t EbDrawPlan::fontNumber(std::shared_ptr<EbSharedFont> f) {
  if (!firstFont || firstFont == f) {
    if (!firstFont) firstFont = std::move(f);
    return 0;
  }
  auto it = std::find(moreFonts.begin(), moreFonts.end(), f);
  if (it == moreFonts.end()) it = moreFonts.insert(moreFonts.end(), std::move(f));
  return uint32_t(it - moreFonts.begin()) + 1;
}

// Recording reserves ahead; this gives the spare room back once the plan is finished.
void EbDrawPlan::trim() {
  lines.shrink_to_fit();
  runs.shrink_to_fit();
  texts.shrink_to_fit();
  moreFonts.shrink_to_fit();
}

size_t EbDrawPlan::bytes() const {
  // Each block with the allocator's own 16 bytes.
  auto block = [](size_t n, size_t each) { return n ? n * each + 16 : 0; };
  // Counts capacities, not sizes, since that is what is allocated. The fonts are shared with
  // others and are not included.
  return sizeof(EbDrawPlan) + block(lines.capacity(), sizeof(Line)) + block(runs.capacity(), sizeof(Run)) +
         block(texts.capacity(), sizeof(Text)) + block(moreFonts.capacity(), sizeof(moreFonts[0]));
}

}  // namespace QxEditbox
