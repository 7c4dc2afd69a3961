// Text selection and hit tests over the page's text operators: rectangles, regions and text
// of runs of text positions, the position nearest a point, the text inside a rectangle, the
// range that limits painting, and the inverted and coloured selections.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_region.h"
#include "pdf_operators.h"
#include "pdf_text.h"
#include "pdf_util.h"

namespace QelRender_PDF {

// Flattens the page's operator list into text entries, each with its operator, its matrix to the
// page and its index in the list. The queries and selections below walk those entries in list
// order and treat a position as an offset in UTF-16 code units across their joined texts,
// subtracting each length until the wanted operator is reached. Boxes come from the operator's own
// character rectangles, carried to the page by the entry's matrix. Fonts are settled before
// characters are measured or ranges set. Painting ranges and coloured selections are stored on the
// text operators, while inverted selections stay in the renderer as start and count.
std::vector<PdfTextEntry> selectableTexts(const PdfOperatorList& ops, const QXTransMatrix& initial) {
  std::vector<PdfTextEntry> out;
  QXTransMatrix current = initial;
  std::vector<QXTransMatrix> stack;
  for (size_t i = 0; i < ops.size(); ++i) {
    PdfRenderOperator* op = ops[i].get();
    if (op->isA(PdfRenderStartForm::getStaticTypeID())) {
      const auto* f = static_cast<const PdfRenderStartForm*>(op);
      if (!f->viewVisible) {
        // A form hidden on screen shows no text.
        for (++i; i < ops.size(); ++i)
          if (ops[i]->isA(PdfRenderEndForm::getStaticTypeID()) &&
              static_cast<const PdfRenderEndForm*>(ops[i].get())->number == f->number)
            break;
        // The loop stopped on the matching end operator, so the outer step moves past it; nothing
        // was pushed for the hidden form, and the matrix stays as it was.
        continue;
      }
      // A form saves the matrix just as a save operator does. The form's end operator pops nothing
      // here; a restore operator has to bring the matrix back.
      stack.push_back(current);
      current = QXTransMatrix::multiply(f->matrix, current);
    } else if (op->isA(PdfRenderRestore::getStaticTypeID())) {
      // A restore without a matching save leaves the matrix unchanged.
      if (!stack.empty()) {
        current = stack.back();
        stack.pop_back();
      }
    } else if (op->isA(PdfRenderSave::getStaticTypeID())) {
      stack.push_back(current);
    } else if (op->isA(PdfRenderMatrix::getStaticTypeID())) {
      current = QXTransMatrix::multiply(static_cast<PdfRenderMatrix*>(op)->getMatrix(), current);
    } else if (op->isA(PdfRenderText::getStaticTypeID())) {
      auto* t = static_cast<PdfRenderText*>(op);
      // Ignored text gets no entry, so its characters take up no positions and the offsets of
      // later text don't count them.
      if (!t->ignoredForText) out.push_back({t, QXTransMatrix::multiply(t->textMatrix, current), i});
    }
  }
  return out;
}

namespace {

using QelRender::QXPointT;
using QelRender::QXRectT;

// Measures in the operator's own space, then transforms to the page. A count of 0 gives the caret
// before start.
PdfBox charBox(const PdfTextEntry& e, int start, int count) { return e.text->getCharRect(start, count).transformed(e.matrix); }

QXRectT rectOf(const PdfBox& b) { return QXRectT(b.x1, b.y1, b.x2, b.y2); }

// Orders the corners, so a rectangle dragged up or to the left works too: (50, 40) to (10, 20)
// becomes 10, 20, 50, 40.
PdfBox boxOf(QXRectT r) {
  return PdfBox{std::min(float(r.left), float(r.right)), std::min(float(r.top), float(r.bottom)),
                std::max(float(r.left), float(r.right)), std::max(float(r.top), float(r.bottom))};
}

bool positive(const PdfBox& b) { return b.x2 - b.x1 > 0 && b.y2 - b.y1 > 0; }

// The union, where an empty rectangle gives way to the other.
PdfBox unite(const PdfBox& a, const PdfBox& b) {
  if (!positive(a)) return positive(b) ? b : PdfBox();
  if (!positive(b)) return a;
  return a.unite(b);
}

// A caret (zero width) keeps its place when united with nothing.
PdfBox uniteKeeping(const PdfBox& a, const PdfBox& b) {
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  return a.unite(b);
}

// Boxes that only share an edge don't intersect: 0 to 10 and 10 to 20 overlap by 0, which is not
// above 0. A box without width or height intersects nothing.
bool intersects(const PdfBox& a, const PdfBox& b) {
  return std::min(a.x2, b.x2) - std::max(a.x1, b.x1) > 0 && std::min(a.y2, b.y2) - std::max(a.y1, b.y1) > 0;
}

bool inside(const PdfBox& r, const PdfBox& within) {
  if (!intersects(r, within)) return false;
  return r.intersect(within) == r;
}

// Uses the writing mode for rendering, while kindOn goes by writingMode.
float lineOf(const PdfRenderText* t) { return t->getLineCoordinate(t->renderWritingMode); }

// The tolerance is that of t, the operator being tested, not of the one that supplied line.
bool sameLine(float line, const PdfRenderText* t) { return std::fabs(line - lineOf(t)) < t->getLineTolerance(); }

bool kindOn(const PdfRenderText* t, bool horizontal, bool vertical) {
  return t->writingMode.isVertical() ? vertical : horizontal;
}

// Grows a region that starts out null: the first rectangle's handle becomes the region itself,
// later ones are merged in and deleted. If a rectangle can't be created, the region stays as it
// was.
void addToRegion(HRGN& region, const PdfBox& b, int unit) {
  // A unit without a factor keeps points; values stay inside the region's range.
  auto v = [unit](float x) {
    double r = QXLength(x).getRealValue(unit);
    if (!std::isfinite(r)) r = std::isfinite(x) ? x : 0;
    // Clamped before the cast, since converting a double beyond the range of int is undefined.
    return int(std::clamp(r, -1e9, 1e9));
  };
  HRGN r = CreateRectRgn(v(b.x1), v(b.y1), v(b.x2), v(b.y2));
  if (!r) return;
  if (!region) {
    region = r;
    return;
  }
  CombineRgn(region, region, r, RGN_OR);
  DeleteObject(reinterpret_cast<HGDIOBJ>(r));
}

// The first run of characters of the operator that lie inside the rectangle: its start and
// length in code units; length 0 for none.
std::pair<int, int> runInside(const PdfTextEntry& e, const PdfBox& rect) {
  const UnicodeString& text = e.text->text;
  int start = -1, end = -1;
  // Steps by code point, so a surrogate pair is tested as one character and never split.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const int n = U16_LENGTH(text.char32At(i));
    const bool in = inside(charBox(e, i, n), rect);
    if (start < 0) {
      if (in) start = i, end = i + n;
    } else if (in) {
      end = i + n;
    } else {
      // Only the first run counts. With characters out, in, in, out, in, the result is start 1 and
      // length 2.
      break;
    }
  }
  return start < 0 ? std::make_pair(0, 0) : std::make_pair(start, end - start);
}

}  // namespace

// Spreads one range over the operators. With texts of 5 and 4 units, start 3 and count 4, the
// first gets 3 and 2, the second 0 and 2. The count may end below zero; from then on only its sign
// matters.
void PdfRenderer::setTextRange(int start, int count) {
  settleTextFonts();
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) {
    const int n = e.text->text.length();
    if (count > 0 && start < n) {
      e.text->rangeStart = start;
      e.text->rangeCount = std::min(n - start, count);
      count -= n - start;
      start = 0;
    } else if (count > 0) {
      // An operator outside the range gets start 0 and count 0, which differs from the start of -1
      // that clearTextRange writes for no range.
      e.text->rangeStart = 0, e.text->rangeCount = 0;
      start -= n;
    } else {
      e.text->rangeStart = 0, e.text->rangeCount = 0;
    }
  }
}

void PdfRenderer::clearTextRange() {
  // Ranges are set on settled text only.
  if (!m_textFontsSettled) return;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix()))
    e.text->rangeStart = -1, e.text->rangeCount = 0;
}

// A positive count runs forward from start, a negative one backward, and 0 gives a caret. Unless
// acrossLines is set, the rectangle stops growing at the first operator on another line.
QelRender::QXRectT PdfRenderer::getTextRect(int start, int count, bool acrossLines) const {
  settleTextFonts();
  const std::vector<PdfTextEntry> texts = selectableTexts(m_operators, getInitialMatrix());
  size_t k = 0;
  int s = start;
  if (s < 0) return QXRectT();
  for (; k < texts.size(); ++k) {
    const int n = texts[k].text->text.length();
    // A position between two texts belongs to the later one, except when going backward. With
    // texts of 5 and 4 units, start 5 and count -2 takes units 3 and 4 of the first.
    if (s < n || (count < 0 && s == n)) break;
    s -= n;
  }
  if (k == texts.size()) return QXRectT();
  const PdfTextEntry& first = texts[k];
  const int n = first.text->text.length();
  const float line = lineOf(first.text);
  PdfBox result;
  int remaining = 0;
  if (count >= 1) {
    if (n < s + count) {
      result = charBox(first, s, n - s);
      remaining = s + count - n;
    } else {
      result = charBox(first, s, count);
    }
  } else {
    const int back = -count;
    if (s < back) {
      result = charBox(first, 0, s);
      // Negative here: the units still to take from earlier operators. With s 1 and count -4, one
      // unit is taken and -3 remains.
      remaining = s + count;
    } else {
      result = charBox(first, s - back, back);
    }
  }
  // The sign of remaining picks the direction, and the loop also ends where the entries run out.
  for (size_t j = k; remaining != 0;) {
    if (remaining > 0) {
      if (++j >= texts.size()) break;
    } else {
      if (j == 0) break;
      --j;
    }
    const PdfTextEntry& u = texts[j];
    // Compared with the line of the first operator, not of the neighbour, so small shifts can't
    // add up.
    if (!acrossLines && !sameLine(line, u.text)) break;
    const int m = u.text->text.length();
    PdfBox piece;
    if (remaining > 0) {
      if (m < remaining) {
        piece = charBox(u, 0, m);
        remaining -= m;
      } else {
        piece = charBox(u, 0, remaining);
        remaining = 0;
      }
    } else {
      const int back = -remaining;
      remaining += m;
      if (m < back) {
        piece = charBox(u, 0, m);
      } else {
        piece = charBox(u, m - back, back);
        // Needed because adding m may have turned the sign: with -3 remaining and 5 units, the
        // last 3 are taken and remaining stands at 2, which would send the loop forward.
        remaining = 0;
      }
    }
    result = uniteKeeping(result, piece);
  }
  return rectOf(result);
}

// Returns null if nothing matches; otherwise the caller owns the region. Text of an unwanted
// direction adds no rectangle but still uses up its share of count.
HRGN PdfRenderer::getTextRegion(int start, int count, bool horizontal, bool vertical, int unit) const {
  settleTextFonts();
  if (start < 0 || count < 1) return nullptr;
  const std::vector<PdfTextEntry> texts = selectableTexts(m_operators, getInitialMatrix());
  size_t k = 0;
  int s = start;
  for (; k < texts.size(); ++k) {
    const int n = texts[k].text->text.length();
    if (s < n) break;
    s -= n;
  }
  if (k == texts.size()) return nullptr;
  HRGN region = nullptr;
  PdfBox prev;
  float line = lineOf(texts[k].text);
  {
    const PdfTextEntry& t = texts[k];
    const int take = std::min(count, t.text->text.length() - s);
    if (kindOn(t.text, horizontal, vertical)) {
      prev = charBox(t, s, take);
      addToRegion(region, prev, unit);
    }
    count -= take;
  }
  for (size_t j = k + 1; j < texts.size() && count > 0; ++j) {
    const PdfTextEntry& u = texts[j];
    const int take = std::min(u.text->text.length(), count);
    count -= take;
    if (!kindOn(u.text, horizontal, vertical)) continue;
    PdfBox piece = charBox(u, 0, take);
    // Joining with the previous piece on the same line also covers the gap between the two
    // operators.
    if (positive(prev) && sameLine(line, u.text)) piece = unite(piece, prev);
    addToRegion(region, piece, unit);
    prev = piece;
    line = lineOf(u.text);
  }
  return region;
}

// Finds the character whose centre is nearest the point, then picks the position before or after
// it. On equal distances the earlier character wins; without text the result is 0.
int PdfRenderer::getTextPosition(const QelRender::QXPointT& point) const {
  settleTextFonts();
  double best = std::numeric_limits<double>::max();
  int result = 0, offset = 0;
  const double px = point.x, py = point.y;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) {
    const UnicodeString& text = e.text->text;
    for (int32_t b = 0; b < text.length();) {
      const int32_t end = text.moveIndex32(b, 1);
      const PdfBox r = e.text->getCharRect(b, end - b);
      float cx, cy;
      e.matrix.transform((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, cx, cy);
      const double d = (cx - px) * (cx - px) + (cy - py) * (cy - py);
      if (d < best) {
        best = d;
        result = offset + b;
        // Before or after the character, along the axis its text runs on the page.
        const PdfBox caret = e.text->getCharRect(end, 0);
        // In a horizontal run the caret after the character keeps the character's top; in a
        // vertical run it moves along y.
        const bool horizontalRun = std::fabs(caret.y1 - r.y1) < kEpsilon;
        float tlx, tly, brx, bry;
        e.matrix.transform(r.x1, r.y1, tlx, tly);
        e.matrix.transform(r.x2, r.y2, brx, bry);
        // The matrix may turn the run: rotated by a quarter, a is about 0 and horizontal text
        // advances along y on the page.
        const bool alongX = horizontalRun ? std::fabs(e.matrix.a) >= std::fabs(e.matrix.b)
                                          : std::fabs(e.matrix.c) >= std::fabs(e.matrix.d);
        const double p = alongX ? px : py, c = alongX ? cx : cy;
        const double w = alongX ? tlx : tly, v = alongX ? brx : bry;
        const double D = (p - c) * (p - c), W = (p - w) * (p - w), V = (p - v) * (p - v);
        // Compares the point's distances to the leading edge, centre and trailing edge. For a
        // character from 10 to 20 and a point at 17, D is 4, W 49 and V 9; 5 is less than 45, so
        // the position falls after it. At the exact centre it stays before.
        if (std::fabs(V - D) < std::fabs(W - D)) result = offset + end;
      }
      b = end;
    }
    offset += text.length();
  }
  return result;
}

UnicodeString PdfRenderer::getRectText(QelRender::QXRectT r) const {
  settleTextFonts();
  const PdfBox rect = boxOf(r);
  UnicodeString out;
  bool lineBreak = false;
  float line = 0;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) {
    if (!intersects(charBox(e, 0, e.text->text.length()), rect)) continue;
    if (!out.isEmpty() && !sameLine(line, e.text)) {
      out += u'\n';
      lineBreak = true;
    }
    line = lineOf(e.text);
    const auto [start, length] = runInside(e, rect);
    if (length > 0) out += UnicodeString(e.text->text, start, length);
  }
  // Only text with a line break ends in one: "ab" over "cd" gives two terminated lines, "ab" alone
  // stays bare.
  if (lineBreak) out += u'\n';
  return out;
}

HRGN PdfRenderer::getRectTextRegion(QelRender::QXRectT r, bool horizontal, bool vertical, int unit) const {
  settleTextFonts();
  const PdfBox rect = boxOf(r);
  HRGN region = nullptr;
  PdfBox prev;
  float line = 0;
  const std::vector<PdfTextEntry> texts = selectableTexts(m_operators, getInitialMatrix());
  size_t next = 0;
  // Walks the whole operator list, not just the entries, because a non-text operator between two
  // texts must keep their rectangles from being joined.
  for (size_t i = 0; i < m_operators.size(); ++i) {
    if (next >= texts.size() || texts[next].index != i) {
      if (!m_operators[i]->isA(PdfRenderText::getStaticTypeID())) prev = PdfBox();
      continue;
    }
    const PdfTextEntry& e = texts[next++];
    if (!kindOn(e.text, horizontal, vertical)) {
      prev = PdfBox();
      continue;
    }
    if (!intersects(charBox(e, 0, e.text->text.length()), rect)) continue;
    const auto [start, length] = runInside(e, rect);
    if (length == 0) {
      prev = PdfBox();
      continue;
    }
    PdfBox run = charBox(e, start, length);
    if (positive(prev) && sameLine(line, e.text)) run = unite(run, prev);
    addToRegion(region, run, unit);
    prev = run;
    line = lineOf(e.text);
  }
  return region;
}

void PdfRenderer::addSelection(int start, int count, bool makeCurrent) {
  m_selections.emplace_back(start, count);
  // Counts from 1, so that 0 can mean no current selection.
  if (makeCurrent) m_currentSelection = int(m_selections.size());
}

// Splits the selection into one piece per operator, each with a start relative to that operator's
// text.
void PdfRenderer::addSelection(int start, int count, QXColor first, QXColor second) {
  settleTextFonts();
  m_hasColouredSelections = true;
  int s = start;
  if (s < 0) return;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) {
    const int n = e.text->text.length();
    if (s < n) {
      e.text->colouredSelections.push_back({s, std::min(n - s, count), first, second});
      count -= n - s;
      if (count < 1) break;
      s = 0;
    } else {
      s -= n;
    }
  }
}

void PdfRenderer::addSelection(QelRender::QXRectT r, QXColor first, QXColor second) {
  settleTextFonts();
  const PdfBox rect = boxOf(r);
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) {
    if (!intersects(charBox(e, 0, e.text->text.length()), rect)) continue;
    const auto [start, length] = runInside(e, rect);
    if (length == 0) continue;
    e.text->colouredSelections.push_back({start, length, first, second});
    m_hasColouredSelections = true;
  }
}

void PdfRenderer::clearSelection() {
  m_selections.clear();
  m_currentSelection = 0;
  // Coloured selections live on the operators; the flag spares the walk when none were added.
  if (!m_hasColouredSelections) return;
  m_hasColouredSelections = false;
  for (const PdfTextEntry& e : selectableTexts(m_operators, getInitialMatrix())) e.text->colouredSelections.clear();
}

// Replays the list's saves, restores and matrices on the device, so each rectangle can be drawn in
// its text's own space.
void PdfRenderer::reverseText(RenderDevice* device) const {
  if (!device || !device->isSupportXorRect() || m_selections.empty()) return;
  settleTextFonts();
  const std::vector<PdfTextEntry> texts = selectableTexts(m_operators, getInitialMatrix());
  size_t next = 0;
  int offset = 0;
  auto draw = [&](const PdfRenderText* t, size_t k) {
    int start = m_selections[k].first - offset, count = m_selections[k].second;
    // The selection began in earlier text. For selection 3 with count 4 at offset 5, start is -2,
    // which leaves start 0 and count 2.
    if (start < 0) {
      count += start;
      start = 0;
    }
    const int n = t->text.length();
    if (start >= n || count < 1) return;
    count = std::min(count, n - start);
    const PdfBox r = t->getCharRect(start, count);
    device->saveDevice(false);
    device->transform(t->textMatrix);
    // XOR with white flips every colour bit; the other colour leaves the top bit of red alone,
    // which sets the current selection apart.
    device->xorRect(r.toRect(), int(k + 1) == m_currentSelection ? QXColor(255, 255, 255) : QXColor(127, 255, 255));
    device->restoreDevice(false);
    float x, y;
    // The text matrix is already off the device here, so the corners are transformed by hand.
    const float xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
    for (int i = 0; i < 4; ++i) {
      t->textMatrix.transform(xs[i], ys[i], x, y);
      if (i == 0) {
        device->moveTo(QXLength(x), QXLength(y));
      } else {
        device->lineTo(QXLength(x), QXLength(y));
      }
    }
    // Inverting the same pixels twice would bring back their old colours, which matters where
    // selections overlap.
    device->excludePath();
  };
  int depth = 0;
  for (size_t i = 0; i < m_operators.size(); ++i) {
    const PdfRenderOperator* op = m_operators[i].get();
    if (next < texts.size() && texts[next].index == i) {
      const PdfRenderText* t = texts[next++].text;
      // Every selection over the operator, in whatever order they were added.
      for (size_t k = 0; k < m_selections.size(); ++k) draw(t, k);
      offset += t->text.length();
    } else if (op->isA(PdfRenderStartForm::getStaticTypeID())) {
      const auto* f = static_cast<const PdfRenderStartForm*>(op);
      device->saveDevice(false);
      ++depth;
      if (!f->matrix.isIdentity()) device->transform(f->matrix);
    } else if (op->isA(PdfRenderRestore::getStaticTypeID())) {
      // An unmatched restore must not pop a state the caller saved.
      if (depth > 0) {
        device->restoreDevice(false);
        --depth;
      }
    } else if (op->isA(PdfRenderSave::getStaticTypeID())) {
      device->saveDevice(false);
      ++depth;
    } else if (op->isA(PdfRenderMatrix::getStaticTypeID())) {
      device->transform(static_cast<const PdfRenderMatrix*>(op)->getMatrix());
    }
  }
  // Closes the saves the list left open.
  for (; depth > 0; --depth) device->restoreDevice(false);
}

}  // namespace QelRender_PDF
