// The edit box window: life cycle, properties, painting, the caret and
// growth with the text.
#include <algorithm>
#include <cmath>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gpwrap/gp_graphics.h"
#include "textpane/edit_box_wnd.h"

namespace QxEditbox {

namespace {

// Creates the window, forwards property changes to the formatter, paints, and keeps the caret and
// the window's size in step with the text. The formatter works in 1440ths of an inch along inline
// and block axes, and each writing mode maps these to client pixels from a different corner.
// Setters change the formatter first, then grow and repaint. Repainting after an edit is spread
// out: InvalidateCaret remembers the earliest stale line and OnPaint asks for the next one until
// the text area ends.
bool ebwVertical(QXWritingMode m) { return m.isVertical(); }

}  // namespace

// The same name appears in both constants and has to stay equal. On Windows, Qt maps a MIME type
// of this form to the native clipboard format with the quoted name.
const char16_t EditBoxWnd::kClipboardFormatName[] = u"CorvaneTextBoxAttribute";
const char EditBoxWnd::kClipboardMimeType[] = "application/x-qt-windows-mime;value=\"CorvaneTextBoxAttribute\"";

EditBoxWnd::EditBoxWnd() : m_formatter(1024) {}

EditBoxWnd::~EditBoxWnd() {
  DropCaretBitmap();
  // Destroyed here, while the members and this class's overrides still exist; in a base destructor
  // virtual calls would no longer reach them.
  DestroyWindow();
}

BOOL EditBoxWnd::Create(DWORD exStyle, DWORD style, const RECT& rect, QWidget* parent, UINT id) {
  if (!CreateEx(exStyle, style | WS_CHILD, rect, parent, id)) return FALSE;
  // A read-only box takes no composed text, so its input method stays off. OnSetFocus checks
  // again, for a box that became read-only later.
  EnableInputMethod((GetStyle() & ES_READONLY) == 0);
  return TRUE;
}

BOOL EditBoxWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  // Set after the base class has run, so that these values are the ones kept.
  cs.lpszClass = u"CorvaneEditBox";
  cs.cursor = IDC_IBEAM;
  return TRUE;
}

// Conversions ---------------------------------------------------------------

int EditBoxWnd::X(int32_t v) const { return int(float(ebMulDiv(v, LogPixels(), 1440)) * m_scaling); }
int EditBoxWnd::Y(int32_t v) const { return int(float(ebMulDiv(v, LogPixels(), 1440)) * m_scaling); }
// The way back divides by the scale: 15 pixels at 96 dpi are 225 units, or 150 at scale 1.5.
// Fractions lost in either direction mean that a round trip need not give the starting value.
int32_t EditBoxWnd::FromX(int px) const { return int32_t(float(ebMulDiv(px, 1440, LogPixels())) / m_scaling); }
int32_t EditBoxWnd::FromY(int px) const { return int32_t(float(ebMulDiv(px, 1440, LogPixels())) / m_scaling); }

// i runs along the line and b across the lines. In TB_RL lines advance leftwards from the right
// edge: with that edge at 400, i = 150 and b = 300 at 96 dpi and scale 1 give (380, 10).
POINT EditBoxWnd::ToClient(int32_t i, int32_t b) const {
  RECT c;
  GetClientRect(&c);
  switch (GetWritingMode().getIndex()) {
    case QXWritingMode::LR_TB: return POINT{X(i), Y(b)};
    case QXWritingMode::TB_RL: return POINT{c.right - X(b), Y(i)};
    case QXWritingMode::RL_BT: return POINT{c.right - X(i), c.bottom - Y(b)};
    case QXWritingMode::BT_LR: return POINT{c.left + X(b), c.bottom - Y(i)};
    default: return POINT{0, 0};
  }
}

// Properties ----------------------------------------------------------------

void EditBoxWnd::SetWritingMode(QXWritingMode mode) {
  m_formatter.setWritingMode(mode);
  Grow();
  Redraw();
  // The composition font's @ prefix and angle depend on the writing mode.
  SetImeFont();
  // The cached caret is compared by style and size only, not by mode. A change from LR_TB to RL_BT
  // may keep both and yet move the underline to the other edge, so the bitmap is dropped.
  DropCaretBitmap();
}

void EditBoxWnd::SetWritingModeKeepAlign(QXWritingMode mode) {
  m_formatter.setWritingModeKeepAlign(mode);
  Grow();
  Redraw();
  SetImeFont();
  DropCaretBitmap();
}

// The caret is hidden while the layout still matches its position. Grow runs after the change
// because it needs the new layout.
#define EBW_LAYOUT_SETTER(Name, call) \
  void EditBoxWnd::Name {             \
    HideCaret();                      \
    call;                             \
    Grow();                           \
    Redraw();                         \
  }
EBW_LAYOUT_SETTER(SetTextAlign(ALIGN a), m_formatter.setTextAlign(a))
EBW_LAYOUT_SETTER(SetLineAlign(ALIGN a), m_formatter.setLineAlign(a))
EBW_LAYOUT_SETTER(SetHorizontalAlign(ALIGN a), m_formatter.setHorizontalAlign(a))
EBW_LAYOUT_SETTER(SetVerticalAlign(ALIGN a), m_formatter.setVerticalAlign(a))
EBW_LAYOUT_SETTER(SetTextPitch(int p), m_formatter.setTextPitch(p))
EBW_LAYOUT_SETTER(SetLinePitch(int p), m_formatter.setLinePitch(p))
EBW_LAYOUT_SETTER(SetCharCount(int n), m_formatter.setInlineCharCount(n))
EBW_LAYOUT_SETTER(SetLineCount(int n), m_formatter.setBlockLineCount(n))
#undef EBW_LAYOUT_SETTER

RECT EditBoxWnd::GetMargin() const {
  const QXRectT<int32_t> m = m_formatter.getMargin();
  return RECT{m.left, m.top, m.right, m.bottom};
}

void EditBoxWnd::SetMargin(const RECT& margin) {
  m_formatter.setMargin(QXRectT<int32_t>(margin.left, margin.top, margin.right, margin.bottom));
  Grow();
  Redraw();
}

SIZE EditBoxWnd::GetFormatSize() const {
  const QXSizeT<int32_t> s = m_formatter.getSize();
  return SIZE{s.width, s.height};
}

void EditBoxWnd::SetFormatSize(SIZE size) {
  // An expandable box takes its size from its text, so a size set from outside is ignored.
  if (m_formatter.isExpandable()) return;
  m_formatter.setSize(QXSizeT<int32_t>(size.cx, size.cy));
  Grow();
  Redraw();
}

void EditBoxWnd::SetAreaExpandable(bool expandable) {
  m_formatter.setAreaExpandable(expandable);
  // Forced, so the box fits its text at once, even if it has to shrink. When expanding has just
  // been turned off, this returns without doing anything.
  Expand(true);
  Redraw();
}

void EditBoxWnd::SetScaling(float scaling) {
  // Zero, negative and NaN all become 1, since FromX and FromY divide by the scale.
  m_scaling = scaling > 0 ? scaling : 1.0f;
  Grow();
  Redraw();
}

void EditBoxWnd::SetSmoothing(bool smoothing) {
  // Without GDI+ the setting stays as it was, whichever value was asked for.
  if (!QxGdiPlus::QLGpGraphics::isGdiplusAvailable()) return;
  m_smoothing = smoothing;
  Redraw();
}

EditBoxWnd& EditBoxWnd::operator=(const EbFormatter& formatter) {
  HideCaret();
  m_formatter = formatter;
  Grow();
  Redraw();
  // The recorded steps hold positions in the old text and would be meaningless in the new one.
  m_undo.clear();
  m_redo.clear();
  return *this;
}

void EditBoxWnd::ClearSelect() {
  if (!m_formatter.isSelected()) return;
  HideCaret();
  m_formatter.clearSelect();
  Redraw();
}

void EditBoxWnd::SelectAll() {
  HideCaret();
  m_formatter.selectAll();
  Redraw();
}

// The window system composes a transparent window over its parent's
// picture, so there is no captured background to keep; a release redraws.
void EditBoxWnd::ReleaseBackgroundBitmap() { Redraw(); }

void EditBoxWnd::SendNotify(NOTIFYCODE code) {
  NMHDR h{GetSafeHwnd(), GetDlgCtrlID(), code};
  SendNotifyToParent(h);
}

// Painting ------------------------------------------------------------------

BOOL EditBoxWnd::OnEraseBkgnd(HDC dc) {
  // The parent's picture has to stay visible, so nothing is filled. Returning 1 reports the
  // erasing as done.
  if (GetExStyle() & WS_EX_TRANSPARENT) return 1;
  RECT c;
  GetClientRect(&c);
  const int saved = SaveDC(dc);
  HBRUSH brush = CreateSolidBrush(m_background);
  FillRect(dc, &c, brush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  RestoreDC(dc, saved);
  return 1;
}

void EditBoxWnd::OnPaint() {
  HDC dc = PaintDC();
  if (!dc) return;
  HideCaret();
  const int dpi = LogPixels();
  std::unique_ptr<QxGdiPlus::QLGpGraphics> graphics;
  if (m_smoothing && QxGdiPlus::QLGpGraphics::isGdiplusAvailable()) {
    graphics = std::make_unique<QxGdiPlus::QLGpGraphics>(dc);
    graphics->setPageUnit(0.05f);
    graphics->setTextRenderingHint(QxGdiPlus::QLGpGraphics::TextRenderingHint(4));
    graphics->setSmoothingMode(QxGdiPlus::QLGpGraphics::SmoothingModeHighQuality);
  }
  const int saved = SaveDC(dc);
  SetGraphicsMode(dc, GM_ADVANCED);
  // The mapping mode comes before the extents, which GDI ignores in its fixed modes. Afterwards
  // one logical unit is 1/1440 inch, so the formatter's units can be drawn directly; at 96 dpi 15
  // units make a pixel.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, dpi, dpi, nullptr);
  const QXSizeT<int32_t> size = m_formatter.getSize();
  // The scale is not part of the mapping; it enters through the size of the target rectangle.
  m_formatter.draw(dc, QXRectT<float>(0, 0, float(size.width) * m_scaling, float(size.height) * m_scaling),
                   graphics.get(), true);
  RestoreDC(dc, saved);
  if (graphics) graphics->flush();
  graphics.reset();
  // With focus the caret is rebuilt from the current text position. Otherwise ShowCaret just
  // balances the HideCaret above.
  if (HasFocus()) SetCaret();
  else ShowCaret();
  // The lines after an edit are repainted one paint at a time.
  if (m_pendingRedraw) {
    // Each paint invalidates the following line, which brings on the next paint. The chain ends
    // when the line's top reaches the extent across the lines, which is the width in vertical
    // modes.
    m_pendingLine = m_formatter.getNextInvalidateLine(m_pendingLine);
    const int32_t extent = ebwVertical(GetWritingMode()) ? size.width : size.height;
    if (m_pendingLine.top < extent) InvalidateCaret(m_pendingLine, -1, 0);
    else m_pendingRedraw = false;
  }
}

void EditBoxWnd::InvalidateRectEx(RECT r, bool erase) {
  RECT c;
  GetClientRect(&c);
  // Clipped to the client area; a rectangle lying wholly outside it ends up empty and causes no
  // paint.
  r.left = std::max(r.left, c.left);
  r.top = std::max(r.top, c.top);
  r.right = std::min(r.right, c.right);
  r.bottom = std::min(r.bottom, c.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return;
  InvalidateRect(&r, erase);
}

void EditBoxWnd::InvalidateEx(bool erase) {
  if (!IsWindow()) return;
  RECT c;
  GetClientRect(&c);
  InvalidateRectEx(c, erase);
}

void EditBoxWnd::InvalidateCaret(QXRectT<int32_t> r, int32_t blockBefore, int32_t lineBefore) {
  if (!IsWindow()) return;
  // A blockBefore of -1 means nothing is compared and r is used as given. A lineBefore of 0 leaves
  // out the line height only.
  if (blockBefore >= 0) {
    const int32_t blockChange = blockBefore - m_formatter.getBlockProgressHeight();
    const int32_t lineChange = lineBefore != 0 ? lineBefore - m_formatter.getCursorLineHeight() : 0;
    // With centred or end-aligned lines, a change in total height moves every line, so a repaint
    // from the edit onwards would leave old lines behind.
    if (m_formatter.getLineAlign() != ALIGN_START && (blockChange != 0 || lineChange != 0)) {
      m_pendingRedraw = false;
      InvalidateEx(true);
      return;
    }
    const QXRectT<int32_t> p = m_formatter.getInvalidatePosition(0);
    // An edit can pull text back to an earlier line, and then the repaint starts there.
    if (p.top < r.top) r = p;
    // The part before the edit stays valid only if the text is start-aligned, no height changed
    // and the caret is on the same line. A letter added to a centred line shifts the letters
    // before it, so the line is repainted from 0.
    if (!(m_formatter.getTextAlign() == ALIGN_START && blockChange == 0 && lineChange == 0 && p.top == r.top))
      r.left = 0;
  }
  RECT c;
  GetClientRect(&c);
  // The margins follow the scale in whole steps: at 2.5 m is 2, giving 4 pixels before the text
  // and 10 towards the previous line.
  const int m = int(std::max(1.0f, m_scaling));
  RECT a{0, 0, 0, 0};
  // The extra margin towards the previous line is left out when r lies beyond the pending line.
  const bool reach = !m_pendingRedraw || !(r.top > m_pendingLine.top);
  switch (GetWritingMode().getIndex()) {
    case QXWritingMode::LR_TB:
      // The area runs from the edit to the end of the line. The other modes do the same from their
      // own edges, so the margin towards the previous line goes to the right, the bottom or the
      // left.
      a = RECT{X(r.left) - 2 * m, Y(r.top), c.right, Y(r.bottom)};
      if (reach) a.top -= 5 * m;
      break;
    case QXWritingMode::TB_RL:
      a = RECT{c.right - X(r.bottom), Y(r.left) - 2 * m, c.right - X(r.top), c.bottom};
      if (reach) a.right += 5 * m;
      break;
    case QXWritingMode::RL_BT:
      a = RECT{c.left, c.bottom - Y(r.bottom), c.right - X(r.left) + 2 * m, c.bottom - Y(r.top)};
      if (reach) a.bottom += 5 * m;
      break;
    case QXWritingMode::BT_LR:
      a = RECT{c.left + X(r.top), c.top, c.left + X(r.bottom), c.bottom - Y(r.left) + 2 * m};
      if (reach) a.left -= 5 * m;
      break;
    default: a = c; break;
  }
  InvalidateRectEx(a, true);
  // Only an earlier line replaces the pending one; a later line will be reached by the chain of
  // paints anyway.
  if (!m_pendingRedraw || r.top < m_pendingLine.top) {
    m_pendingLine = QXRectT<int32_t>(0, r.top, r.right, r.bottom);
    m_pendingRedraw = true;
  }
}

// The caret -----------------------------------------------------------------

void EditBoxWnd::DropCaretBitmap() {
  if (m_caretBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(m_caretBitmap));
  m_caretBitmap = nullptr;
  m_caretBitmapInfo = {};
}

void EditBoxWnd::SetCaret() {
  if (!IsWindow()) return;
  const QXRectT<int32_t> r = m_formatter.getCaret();
  const EbAttr a = m_formatter.getAttr();
  // Bits: 1 bold, 2 italic, 4 underline, 8 strikeout. They choose the caret's shape and serve as
  // part of the key for the cached bitmap.
  const uint16_t style = uint16_t((a.getFontBold() ? 1 : 0) | (a.getFontItalic() ? 2 : 0) |
                                  (a.getFontUnderline() ? 4 : 0) | (a.getFontStrikeout() ? 8 : 0));
  const QXWritingMode mode = GetWritingMode();
  const bool vertical = ebwVertical(mode);
  int w = vertical ? Y(r.right - r.left) : X(r.right - r.left);
  // The bar is 2 or 3 pixels thick, and bold adds one.
  w = std::clamp(w, 2, 3) + ((style & 1) ? 1 : 0);
  const int h = std::max(1, vertical ? X(r.bottom - r.top) : Y(r.bottom - r.top));
  if (style == 0) {
    // A plain caret must leave no bitmap behind, since GetCaretPosition takes m_caretBitmap as the
    // sign that the caret is a bitmap.
    DropCaretBitmap();
    // In vertical modes the caret lies flat, so its length becomes the width.
    if (vertical) CreateSolidCaret(h, w);
    else CreateSolidCaret(w, h);
  } else {
    // A third of the length across, but never narrower than the bar's pen.
    const int bw = vertical ? h : std::max({1, h / 3, w});
    // For a length of 24 and a bar of 2 the bitmap is 8 across; for a length of 4 a third is only
    // 1, and the bar's 2 is used.
    const int bh = vertical ? std::max({1, h / 3, w}) : h;
    // Rebuilt only when style or size differ, as SetCaret runs after nearly every action.
    if (!m_caretBitmap || m_caretBitmapInfo.style != style || m_caretBitmapInfo.width != bw ||
        m_caretBitmapInfo.height != bh) {
      DropCaretBitmap();
      HDC screen = GetDC();
      HDC mem = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, bw, bh);
      if (mem && bitmap) {
        HGDIOBJ oldBitmap = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bitmap));
        RECT all{0, 0, bw, bh};
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(mem, &all, black);
        DeleteObject(reinterpret_cast<HGDIOBJ>(black));
        HPEN pen = CreatePen(0, w, RGB(255, 255, 255));
        HGDIOBJ oldPen = SelectObject(mem, reinterpret_cast<HGDIOBJ>(pen));
        if (!vertical) {
          MoveToEx(mem, w / 2, h - 1, nullptr);
          // Italic leans the bar from the bottom left to the top right corner; otherwise it stands
          // straight near the left edge.
          if (style & 2) LineTo(mem, bw - 1, 0);
          else LineTo(mem, w / 2, 0);
        } else {
          MoveToEx(mem, 0, w / 2, nullptr);
          if (style & 2) LineTo(mem, h - 1, bh - 1);
          else LineTo(mem, h, w / 2);
        }
        SelectObject(mem, oldPen);
        DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
        HPEN thin = CreatePen(0, 1, RGB(255, 255, 255));
        oldPen = SelectObject(mem, reinterpret_cast<HGDIOBJ>(thin));
        if (!vertical) {
          if (style & 4) {
            // The underline goes on the last row, or the first in RL_BT. Vertical modes do the
            // same with columns, BT_LR using the first.
            const int row = mode.getIndex() == QXWritingMode::RL_BT ? 0 : bh - 1;
            MoveToEx(mem, 0, row, nullptr);
            LineTo(mem, bw, row);
          }
          if (style & 8) {
            MoveToEx(mem, 0, h / 2, nullptr);
            LineTo(mem, bw, h / 2);
          }
        } else {
          if (style & 4) {
            const int col = mode.getIndex() == QXWritingMode::BT_LR ? 0 : bw - 1;
            MoveToEx(mem, col, 0, nullptr);
            LineTo(mem, col, bh);
          }
          if (style & 8) {
            MoveToEx(mem, h / 2, 0, nullptr);
            LineTo(mem, h / 2, bh);
          }
        }
        SelectObject(mem, oldPen);
        DeleteObject(reinterpret_cast<HGDIOBJ>(thin));
        // The bitmap must leave the memory context before that is deleted, because it lives on in
        // m_caretBitmap until DropCaretBitmap frees it.
        SelectObject(mem, oldBitmap);
        m_caretBitmap = bitmap;
        m_caretBitmapInfo = {bw, bh, style};
      } else if (bitmap) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
      }
      if (mem) DeleteDC(mem);
      ReleaseDC(screen);
    }
    // If the bitmap could not be made, a plain bar takes its place.
    if (m_caretBitmap) CreateCaret(m_caretBitmap);
    else if (vertical) CreateSolidCaret(h, w);
    else CreateSolidCaret(w, h);
  }
  // Placed last, because the position depends on whether a bitmap caret was chosen and how large
  // it is.
  SetCaretPos(GetCaretPosition());
  ShowCaret();
}

POINT EditBoxWnd::GetCaretPosition() {
  const QXRectT<int32_t> r = m_formatter.getCaret();
  RECT c;
  GetClientRect(&c);
  const bool bitmapCaret = m_caretBitmap != nullptr;
  switch (GetWritingMode().getIndex()) {
    // Held one pixel inside the client area, so a caret at the end of a full line stays visible.
    case QXWritingMode::LR_TB: return POINT{std::min<LONG>(X(r.left), c.right - 1), Y(r.top)};
    case QXWritingMode::TB_RL: return POINT{c.right - X(r.bottom), std::min<LONG>(Y(r.left), c.bottom - 1)};
    case QXWritingMode::RL_BT:
      // Here text runs leftwards while a caret is placed by its left edge, so a bitmap is moved
      // back by its width: with the right edge at 200, X(r.right) = 50 and a width of 8 it lands
      // at 142, a plain bar at 150. BT_LR does the same upwards with the height.
      return POINT{std::max<LONG>(c.left, c.right - X(r.right) - (bitmapCaret ? m_caretBitmapInfo.width : 0)),
                   c.bottom - Y(r.bottom)};
    case QXWritingMode::BT_LR:
      return POINT{c.left + X(r.top),
                   std::max<LONG>(c.top, c.bottom - Y(r.right) - (bitmapCaret ? m_caretBitmapInfo.height : 0))};
    default: return POINT{0, 0};
  }
}

// Growth --------------------------------------------------------------------

void EditBoxWnd::Expand(bool force) {
  if (!m_formatter.isExpandable()) return;
  QXSizeT<int32_t> need = m_formatter.getExpandSize();
  const bool vertical = ebwVertical(GetWritingMode());
  // The formatter measures along and across the lines, so the two swap for vertical text.
  int32_t needW = vertical ? need.height : need.width;
  int32_t needH = vertical ? need.width : need.height;
  const int dpi = LogPixels();
  // Rounds up to whole pixels so the text never loses a fraction. At 96 dpi and scale 1, 100 units
  // do not fit in 6 pixels (90), so 7 are taken and 105 is returned.
  auto whole = [&](int32_t v) {
    int n = X(v);
    while (float(ebMulDiv(n, 1440, dpi)) / m_scaling < float(v)) ++n;
    return int32_t(float(ebMulDiv(n, 1440, dpi)) / m_scaling);
  };
  const int32_t newW = whole(needW), newH = whole(needH);
  const QXSizeT<int32_t> cur = m_formatter.getSize();
  if (newW == cur.width && newH == cur.height) return;
  // Unless forced, the box is left alone when it is large enough in both directions. If either is
  // too small, both take the new values.
  if (!force && cur.width >= newW && cur.height >= newH) return;
  m_formatter.setSize(QXSizeT<int32_t>(newW, newH));
  if (!IsWindow()) return;
  RECT wr, cr;
  GetWindowRectInParent(&wr);
  GetClientRect(&cr);
  // The window is larger than its client area by its frame, which is added back here.
  const int pxW = X(newW) + ((wr.right - wr.left) - (cr.right - cr.left));
  const int pxH = Y(newH) + ((wr.bottom - wr.top) - (cr.bottom - cr.top));
  const int oldW = wr.right - wr.left, oldH = wr.bottom - wr.top;
  int left = wr.left, top = wr.top;
  const int mode = GetWritingMode().getIndex();
  // The inline axis.
  switch (m_formatter.getTextAlign()) {
    case ALIGN_CENTER:
      if (vertical) top = wr.top - (pxH - oldH) / 2;
      else left = wr.left - (pxW - oldW) / 2;
      break;
    case ALIGN_END:
      if (mode == QXWritingMode::LR_TB) left = wr.right - pxW;
      else if (mode == QXWritingMode::TB_RL) top = wr.bottom - pxH;
      break;
    default:
      if (mode == QXWritingMode::RL_BT) left = wr.right - pxW;
      else if (mode == QXWritingMode::BT_LR) top = wr.bottom - pxH;
      break;
  }
  // The block axis.
  switch (m_formatter.getLineAlign()) {
    case ALIGN_CENTER:
      if (vertical) left = wr.left - (pxW - oldW) / 2;
      else top = wr.top - (pxH - oldH) / 2;
      break;
    case ALIGN_END:
      if (mode == QXWritingMode::BT_LR) left = wr.right - pxW;
      else if (mode == QXWritingMode::LR_TB) top = wr.bottom - pxH;
      break;
    default:
      if (mode == QXWritingMode::RL_BT) top = wr.bottom - pxH;
      else if (mode == QXWritingMode::TB_RL) left = wr.right - pxW;
      break;
  }
  // Expanding is off during the move, so that an OnSize caused by SetWindowPos finds nothing to do
  // in Expand and does not resize again.
  m_formatter.setAreaExpandable(false);
  SetWindowPos(left, top, pxW, pxH, SWP_NOZORDER);
  m_formatter.setAreaExpandable(true);
  SendNotify(EBN_EXPAND);
}

void EditBoxWnd::OnSize(UINT, int cx, int cy) {
  // A size with a zero side is ignored. Otherwise a box made too small for its text grows back.
  if (cx != 0 && cy != 0) {
    Expand(false);
    InvalidateEx(true);
  }
}

void EditBoxWnd::OnMove(int, int) {}

}  // namespace QxEditbox
