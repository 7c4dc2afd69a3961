// Playing the render operators: state brackets, path output, clips and paintings.
#include "pdf_operators.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>

#include "pdf_pattern.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfname.h"

namespace QelRender_PDF {

namespace {

// %g keeps six significant digits and drops trailing zeros: 1.0 gives "1", 0.25 gives "0.25", and
// 1234567 gives "1.23457e+06". The text is for reading, not for getting the exact float back.
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// The mask drops whatever lies above the low 24 bits, so 0xFF00FF00 prints as "#00ff00" and the
// text is at most seven characters plus the terminator.
std::string colour(const QXColor& c) {
  if (c.isTransparent()) return "none";
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", unsigned(c.getRGB() & 0xFFFFFFu));
  return buf;
}

}  // namespace

// The counter is atomic and shared by the whole process, so threads calling at once get different
// numbers. The first call returns 1.
int nextFormNumber() {
  static std::atomic<int> counter{0};
  return ++counter;
}

// Accepts corners in either order: {10, 20, 0, 5} becomes {0, 5, 10, 20}.
PdfBox PdfBox::normalised() const {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Both boxes must be normalised. Disjoint boxes make the lower corner pass the upper one, and a
// result that isEmpty() reports is swapped for the default box, so callers don't receive crossed
// corners.
PdfBox PdfBox::intersect(const PdfBox& o) const {
  PdfBox r{std::max(x1, o.x1), std::max(y1, o.y1), std::min(x2, o.x2), std::min(y2, o.y2)};
  if (r.isEmpty()) return PdfBox();
  return r;
}

// There is no special case for an empty box: {0, 0, 0, 0} counts as the point at the origin and
// stretches the result to reach it. A running union must therefore start from a real point, as
// transformed() does.
PdfBox PdfBox::unite(const PdfBox& o) const {
  return {std::min(x1, o.x1), std::min(y1, o.y1), std::max(x2, o.x2), std::max(y2, o.y2)};
}

// All four corners are mapped, because under rotation or skew two opposite ones don't bound the
// result. A quarter turn (x, y) to (-y, x) takes {0, 0, 10, 20} to {-20, 0, 0, 10}.
PdfBox PdfBox::transformed(const QXTransMatrix& m) const {
  const float xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y2, y2, y1};
  PdfBox r;
  for (int i = 0; i < 4; ++i) {
    float x, y;
    m.transform(xs[i], ys[i], x, y);
    if (i == 0) {
      r = {x, y, x, y};
    } else {
      r = r.unite({x, y, x, y});
    }
  }
  return r;
}

namespace {

// An operator of the shared kind, prepared before any thread sees it and never freed.
template <class T>
T* makeShared() {
  T* op = new T;
  op->addRef();
  op->prepare(nullptr, nullptr);
  return op;
}

}  // namespace

// The static is initialised once even if several threads arrive together. One instance can serve
// many places because render() works on the device alone.
PdfRenderSave* PdfRenderSave::shared() {
  static PdfRenderSave* const op = makeShared<PdfRenderSave>();
  return op;
}

PdfRenderRestore* PdfRenderRestore::shared() {
  static PdfRenderRestore* const op = makeShared<PdfRenderRestore>();
  return op;
}

namespace {

// The room a block beyond its inline room has for count items.
uint32_t roomFor(uint32_t count) { return std::bit_ceil(count); }

// A block of oldCount items (in place up to N, else on the heap with roomFor(oldCount)) made
// one for newCount, keeping the items both hold; a heap block is changed only where its room
// changes.
template <class T, size_t N>
void regrow(T (&inlineItems)[N], T*& heap, uint32_t oldCount, uint32_t newCount) {
  // The counts alone tell where the items live, so oldCount must be the count the storage was last
  // sized for. A wrong one would read or free the wrong place.
  const bool wasInline = oldCount <= N, nowInline = newCount <= N;
  if (wasInline && nowInline) return;
  // With both counts above N, going from 33 to 60 stays in a room of 64 and moves nothing, while
  // 64 to 65 needs a new block of 128.
  if (!wasInline && !nowInline && roomFor(newCount) == roomFor(oldCount)) return;
  const uint32_t keep = std::min(oldCount, newCount);
  if (nowInline) {
    // The pointer is kept in a local, so the copy and the delete still use the right block even if
    // writing inlineItems overwrites heap.
    T* old = heap;
    std::copy(old, old + keep, inlineItems);
    delete[] old;
    return;
  }
  // The new block is filled before heap is set, so the old items stay readable until then, and a
  // failed allocation leaves the path as it was.
  T* grown = new T[roomFor(newCount)];
  const T* from = wasInline ? inlineItems : heap;
  std::copy(from, from + keep, grown);
  if (!wasInline) delete[] heap;
  heap = grown;
}

}  // namespace

// add() builds on the counts already present, so they must be zero before this body runs.
PdfPath::PdfPath(const PdfPath& o) { add(o.kinds(), o.m_kindCount, o.coordinates(), o.m_ptCount); }

// Without the self test, clear() would empty the source before add() could read it.
PdfPath& PdfPath::operator=(const PdfPath& o) {
  if (this != &o) {
    clear();
    add(o.kinds(), o.m_kindCount, o.coordinates(), o.m_ptCount);
  }
  return *this;
}

PdfPath::~PdfPath() { clear(); }

// Shrinking to zero copies nothing and frees any heap block. The counts are reset last because
// regrow() needs the old ones to know whether there is a block.
void PdfPath::clear() {
  regrow(m_kinds.inline_, m_kinds.heap, m_kindCount, 0);
  regrow(m_pts.inline_, m_pts.heap, m_ptCount, 0);
  m_kindCount = m_ptCount = 0;
}

// kinds and pts must not point into this path, since regrow() may free that storage before the
// copies read it. ptCount must be the sum of what the kinds take, or later walks lose step.
void PdfPath::add(const char* kinds, uint32_t kindCount, const float* pts, uint32_t ptCount) {
  const uint32_t k = m_kindCount + kindCount, n = m_ptCount + ptCount;
  regrow(m_kinds.inline_, m_kinds.heap, m_kindCount, k);
  regrow(m_pts.inline_, m_pts.heap, m_ptCount, n);
  // The same test on the new count as in regrow(), so the items go where it has just put the
  // storage.
  char* kindsTo = k > kInlineKinds ? m_kinds.heap : m_kinds.inline_;
  float* ptsTo = n > kInlineCoordinates ? m_pts.heap : m_pts.inline_;
  std::copy(kinds, kinds + kindCount, kindsTo + m_kindCount);
  std::copy(pts, pts + ptCount, ptsTo + m_ptCount);
  m_kindCount = k;
  m_ptCount = n;
}

// Offsets aren't stored, so this walks from the start: for M, L, C, points(2) skips 2 + 2 floats.
// Calling it for every index in turn takes quadratic time.
const float* PdfPath::points(size_t i) const {
  const float* p = coordinates();
  const char* k = kinds();
  for (size_t n = 0; n < i; ++n) p += PdfPathElement::coordinates(Kind(k[n]));
  return p;
}

// The kind decides how many floats are read, so pts must hold at least that many.
void PdfPath::push(Kind k, const float* pts) {
  const char c = char(k);
  add(&c, 1, pts, uint32_t(PdfPathElement::coordinates(k)));
}

// The path must not be empty, as the unsigned count would wrap below zero. The last kind is read
// first, since it tells how many coordinates leave with it.
void PdfPath::popBack() {
  const uint32_t n = uint32_t(PdfPathElement::coordinates(backKind()));
  regrow(m_kinds.inline_, m_kinds.heap, m_kindCount, m_kindCount - 1);
  regrow(m_pts.inline_, m_pts.heap, m_ptCount, m_ptCount - n);
  --m_kindCount;
  m_ptCount -= n;
}

// The list's length isn't checked against the kind; it must hold as many values as the kind takes.
void PdfPath::assign(Kind k, std::initializer_list<float> pts) {
  clear();
  push(k, pts.begin());
}

void PdfPath::append(const PdfPath& o) {
  if (&o == this) {
    // Appending to itself goes through a copy, because add() could free the very block it is
    // reading.
    const PdfPath copy(o);
    append(copy);
    return;
  }
  add(o.kinds(), o.m_kindCount, o.coordinates(), o.m_ptCount);
}

void PdfRenderSave::render(RenderDevice* d, const Context&) { d->saveDevice(false); }
void PdfRenderRestore::render(RenderDevice* d, const Context&) { d->restoreDevice(false); }
void PdfRenderMatrix::render(RenderDevice* d, const Context&) { d->transform(m_matrix); }

std::string PdfRenderMatrix::describe() const {
  const QXTransMatrix& m = m_matrix;
  return "cm " + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

// Flags are mentioned only when off: number 3 with m_view false and m_print true gives the
// keyword, then " 3 hidden".
std::string PdfRenderStartMarkedContent::describe() const {
  return m_keyword + " " + std::to_string(m_number) + (m_view ? "" : " hidden") + (m_print ? "" : " noprint");
}

// Curve control points count as well, so the box may be larger than the curve but never cuts it
// off. first lets several paths build one box: the first pair seeds r, and later calls only widen
// it. RE holds two opposite corners, so it fits the walk by pairs.
void PdfPath::extendBounds(PdfBox& r, bool& first) const {
  const float* pts = coordinates();
  const size_t n = coordinateCount();
  size_t i = 0;
  if (first && n >= 2) {
    r = {pts[0], pts[1], pts[0], pts[1]};
    first = false;
    i = 2;
  }
  float x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  for (; i + 1 < n; i += 2) {
    x1 = std::min(x1, pts[i]), y1 = std::min(y1, pts[i + 1]);
    x2 = std::max(x2, pts[i]), y2 = std::max(y2, pts[i + 1]);
  }
  r = {x1, y1, x2, y2};
}

// Line width isn't included; a path without coordinates gives the default box, normalised.
PdfBox PdfRenderPath::getBoundingBox() const {
  bool first = true;
  PdfBox r;
  elements.extendBounds(r, first);
  return r.normalised();
}

// Each element brings its own leading space, so the text can follow the operator name directly, as
// in "f re 0 0 10 5".
std::string PdfRenderPath::describePath() const {
  std::string s;
  elements.forEach([&](PdfPathElement::Kind k, const float* p) {
    s += ' ';
    if (k == PdfPathElement::RE) s += "re";
    else s += char(k);
    for (size_t i = 0; i < PdfPathElement::coordinates(k); ++i) {
      s += ' ';
      s += num(p[i]);
    }
  });
  return s;
}

// Sends the path to the device and returns whether it ended closed. For "S" and "s" it also
// strokes finished batches on the way, leaving the last one to the caller, so line style, colour
// and opacity must be set before the call.
bool PdfRenderPath::output(RenderDevice* d) const {
  const bool rectAsOne = named("f") || named("f*");
  const bool stroking = named("S") || named("s");
  float cx = 0, cy = 0, mx = 0, my = 0;
  bool closed = false, prevClosed = false;
  int subpaths = 0;
  bool firstElement = true;
  elements.forEach([&](PdfPathElement::Kind kind, const float* p) {
    switch (kind) {
      case PdfPathElement::M:
        if (stroking) {
          // A move to the start point where the pen already stands, as after a close, is dropped
          // and so starts no new batch.
          if (!firstElement && cx == mx && cy == my && p[0] == mx && p[1] == my) return;
          // A batch ends after ten subpaths or right after a closed one. With eleven open lines,
          // the eleventh move strokes the first ten and the count restarts at 1.
          if (subpaths >= 10 || (subpaths >= 1 && prevClosed)) {
            d->strokePath(false);
            subpaths = 0;
          }
        }
        d->moveTo(p[0], p[1]);
        cx = mx = p[0], cy = my = p[1];
        ++subpaths;
        closed = prevClosed = false;
        break;
      case PdfPathElement::L:
        d->lineTo(p[0], p[1]);
        cx = p[0], cy = p[1];
        closed = false;
        break;
      case PdfPathElement::C:
        d->bezierTo(p[0], p[1], p[2], p[3], p[4], p[5]);
        cx = p[4], cy = p[5];
        closed = false;
        break;
      case PdfPathElement::V:
        // V has no first control point of its own and uses the current point, which is why each
        // case keeps cx and cy up to date.
        d->bezierTo(cx, cy, p[0], p[1], p[2], p[3]);
        cx = p[2], cy = p[3];
        closed = false;
        break;
      case PdfPathElement::Y:
        d->bezierTo(p[0], p[1], p[2], p[3], p[2], p[3]);
        cx = p[2], cy = p[3];
        closed = false;
        break;
      case PdfPathElement::H:
        d->closePath();
        // Closing takes the pen back to the subpath's start, where a following V or L begins.
        cx = mx, cy = my;
        closed = prevClosed = true;
        break;
      case PdfPathElement::RE:
        if (stroking && (subpaths >= 10 || (subpaths >= 1 && prevClosed))) {
          d->strokePath(false);
          subpaths = 0;
        }
        if (rectAsOne) {
          d->rectangle(p[0], p[1], p[2], p[3]);
        } else {
          d->moveTo(p[0], p[1]);
          d->lineTo(p[2], p[1]);
          d->lineTo(p[2], p[3]);
          d->lineTo(p[0], p[3]);
          d->lineTo(p[0], p[1]);
          d->closePath();
        }
        cx = mx = p[0], cy = my = p[1];
        ++subpaths;
        closed = prevClosed = true;
        break;
    }
    firstElement = false;
  });
  return closed;
}

void PdfRenderClip::renderClip(RenderDevice* d, const Context&) {
  // An empty clip leaves the device's clip alone instead of clipping everything away.
  if (empty()) return;
  d->setFillMode(named("W*") ? RenderDevice::FILL_EVENODD : RenderDevice::FILL_NONZERO);
  output(d);
  d->clipPathExt();
}

namespace {

// Equal in every value a device may read, not only in those the colour's own comparison weighs.
bool sameColour(const QXColor& a, const QXColor& b) {
  return a == b && a.getGray() == b.getGray() && a.getCyan() == b.getCyan() && a.getMagenta() == b.getMagenta() &&
         a.getYellow() == b.getYellow() && a.getBlack() == b.getBlack() && a.getTint() == b.getTint() &&
         a.getColorant() == b.getColorant() && a.getProfileName() == b.getProfileName();
}

}  // namespace

// Masks and patterns are compared by identity, not content. Equal ones built separately count as
// different, which costs only a missed chance to share.
bool PdfPaintStyle::operator==(const PdfPaintStyle& o) const {
  return lineCap == o.lineCap && lineJoin == o.lineJoin && miterLimit == o.miterLimit && lineWidth == o.lineWidth &&
         dash == o.dash && dashPhase == o.dashPhase && sameColour(fillColour, o.fillColour) &&
         sameColour(strokeColour, o.strokeColour) &&
         fillAlpha == o.fillAlpha && strokeAlpha == o.strokeAlpha && blendMode == o.blendMode &&
         transparencyCS == o.transparencyCS && hasSoftMask == o.hasSoftMask && softMask.get() == o.softMask.get() &&
         fillPattern.get() == o.fillPattern.get() && strokePattern.get() == o.strokePattern.get();
}

// Copy on write: a style held by other paintings is cloned before it is changed, so they keep
// theirs. Don't hold the reference across shareStyle(), which may make the style a shared one.
PdfPaintStyle& PdfRenderPainting::editStyle() {
  if (m_style.use_count() > 1) m_style = std::make_shared<PdfPaintStyle>(*m_style);
  return *m_style;
}

// recent is ordered by last use. A match at index 2 of [A, B, C] makes this painting adopt C and
// reorders the list to [C, A, B]; without a match the last entry gives way once the list is full.
void PdfRenderPainting::shareStyle(std::vector<std::shared_ptr<PdfPaintStyle>>& recent) {
  for (size_t i = 0; i < recent.size(); ++i)
    if (recent[i] == m_style || *recent[i] == *m_style) {
      m_style = recent[i];
      std::rotate(recent.begin(), recent.begin() + long(i), recent.begin() + long(i) + 1);
      return;
    }
  if (recent.size() >= kRecentStyles) recent.pop_back();
  recent.insert(recent.begin(), m_style);
}

std::string PdfRenderPainting::describe() const {
  const PdfPaintStyle& st = *m_style;
  std::string s = name + describePath();
  if (fills()) s += " fill " + colour(st.fillColour) + (st.fillAlpha != 1 ? " " + num(st.fillAlpha) : "");
  if (strokes()) {
    s += " stroke " + colour(st.strokeColour) + " w " + num(st.lineWidth);
    if (st.strokeAlpha != 1) s += " a " + num(st.strokeAlpha);
    if (st.lineCap) s += " J " + std::to_string(st.lineCap);
    if (st.lineJoin) s += " j " + std::to_string(st.lineJoin);
    if (!st.dash.empty()) {
      s += " d";
      for (float v : st.dash) {
        s += ' ';
        s += num(v);
      }
    }
  }
  if (std::string_view(st.blendMode) != "Normal") {
    s += " /";
    s += st.blendMode;
  }
  return s;
}

// The transparent colour means no override, so the group keeps its own colours, and alpha 1 keeps
// the masked object's opacity out of the mask.
void PdfSoftMask::play(RenderDevice* mask) const {
  mask->saveDevice(false);
  mask->transform(matrix);
  PdfRenderer::renderContents(mask, group, QXTransMatrix(), matrix, QXColor::getTransparent(), 1.0f, 0);
  mask->restoreDevice(false);
}

// Returns false if the device offers no group or endForm() reports failure, and the caller then
// draws directly. draw may thus run twice, so it must be repeatable. The order is fixed: content,
// then mask, then endForm(), which joins them.
bool PdfSoftMask::drawGrouped(RenderDevice* d, const PdfBox& box, const std::string& blend, float alpha,
                              const std::string& cs, const PdfSoftMask* mask,
                              const std::function<void(RenderDevice*)>& draw, const GroupKind* kind) {
  RenderDevice* group =
      kind ? d->beginTransparencyGroup(box.toRect(), QXPDFNS::QXPDFName(blend), alpha, kind->isolated, kind->knockout)
           : d->beginForm(box.toRect(), QXPDFNS::QXPDFName(blend), alpha);
  if (!group) return false;
  draw(group);
  if (mask) {
    if (RenderDevice* m = d->beginSoftMask(QXPDFNS::QXPDFName(mask->subtype), mask->backdrop, mask->isolated,
                                           mask->knockout))
      mask->play(m);
  }
  return d->endForm(QXPDFNS::QXPDFName(cs), mask ? static_cast<QXPDFNS::QXPDFFunction*>(mask->transfer.get()) : nullptr);
}

void PdfRenderPainting::render(RenderDevice* d, const Context& c) {
  if (empty() || !d->isVisible(box.toRect())) return;
  const PdfPaintStyle& st = *m_style;
  // The group carries c.alpha, so the content is drawn with 1; applying 0.5 in both places would
  // give 0.25. Without a group, draw() below takes the alpha itself.
  if (hasBlending() &&
      PdfSoftMask::drawGrouped(d, box, st.blendMode, c.alpha, st.transparencyCS, st.softMask.get(),
                               [&](RenderDevice* g) { draw(g, c, 1.0f); }))
    return;
  draw(d, c, c.alpha);
}

void PdfRenderPainting::draw(RenderDevice* d, const Context& c, float a) const {
  const PdfPaintStyle& st = *m_style;
  QXColor fill = st.fillColour, stroke = st.strokeColour;
  // A context colour that isn't transparent replaces both fill and stroke.
  if (!c.colour.isTransparent()) fill = stroke = c.colour;
  const float fa = st.fillAlpha * a, sa = st.strokeAlpha * a;
  UnicodeString fillName, strokeName;
  if (fills() && fa != 0 && st.fillPattern)
    fillName = st.fillPattern->registerPattern(d, fill, fa, c.base, c.content, false);
  if (strokes() && sa != 0 && st.strokePattern)
    strokeName = st.strokePattern->registerPattern(d, stroke, sa, c.base, c.content, true);
  // A stroke pattern the device refused strokes nothing.
  const bool doStroke = strokes() && sa != 0 && (st.strokePattern ? !strokeName.isEmpty() : !stroke.isTransparent());
  const bool doFill = fills() && fa != 0 && (st.fillPattern || !fill.isTransparent());
  // A fill pattern without a name paints itself inside the path.
  const bool selfPaint = doFill && st.fillPattern && fillName.isEmpty();
  if (doStroke) {
    d->setLineCap(RenderDevice::LINECAP(st.lineCap));
    d->setLineJoin(RenderDevice::LINEJOIN(st.lineJoin));
    d->setMiterLimit(st.miterLimit);
    std::vector<QXLength> dashes(st.dash.begin(), st.dash.end());
    const QXLength* dashArray = dashes.empty() ? nullptr : dashes.data();
    d->setStrokeLine(stroke, st.lineWidth, dashArray, int(dashes.size()), st.dashPhase);
    if (!strokeName.isEmpty()) d->setStrokeLine(strokeName, st.lineWidth, dashArray, int(dashes.size()), st.dashPhase);
  }
  if (doFill) {
    d->setFillColor(fill);
    if (!fillName.isEmpty()) d->setFillColor(fillName);
  }
  // Nothing visible to paint, so the path isn't built and the opacity isn't touched.
  if (!doStroke && !doFill) return;
  d->setFillMode(named("B*") || named("b*") || named("f*") ? RenderDevice::FILL_EVENODD
                                                               : RenderDevice::FILL_NONZERO);
  // Set before output(), which may already stroke batches of the path, and put back to 1 at the
  // end so it doesn't reach the next operator.
  d->setOpacity(doFill ? fa : 1.0f, doStroke ? sa : 1.0f);
  // A path only filled is built for its fill alone.
  const bool fillOnly = doFill && !doStroke && !selfPaint;
  if (selfPaint) {
    // The path becomes the clip for the pattern. fillNow() always follows, since selfPaint implies
    // doFill, and its restore ends the clip before any stroke, which would otherwise lose its
    // outer half.
    d->saveDevice(false);
    output(d);
    d->clipPathExt();
  } else {
    if (fillOnly) d->pathFillOnly(true);
    output(d);
  }
  auto fillNow = [&] {
    if (selfPaint) {
      st.fillPattern->paint(d, fa, c.base, c.content, box);
      d->restoreDevice(false);
    } else {
      d->fillPath();
      if (fillOnly) d->pathFillOnly(false);
    }
  };
  if (fills()) {
    if (doFill) {
      fillNow();
      if (strokes() && doStroke) {
        // The first copy of the path went to the fill or the clip, so the stroke needs its own.
        output(d);
        d->strokePath(false);
      }
    } else if (doStroke) {
      d->strokePath(false);
    }
  } else {
    // Only a visible stroke gets here, as the early return took the rest. It covers what output()
    // hasn't stroked yet.
    d->strokePath(false);
  }
  d->setOpacity(1, 1);
}

bool PdfRenderStartForm::hasBlending() const { return (group && !knockoutOnly) || softMask; }

// A group matters when its children can overlap: one painting at alpha 0.5 looks the same without
// it, two overlapping ones don't. With a normal blend and no isolatedBlending(), fewer than two
// counted children therefore drop the group. Only direct children count, a nested form as one.
void PdfRenderStartForm::prepare(PdfRenderer* player, QxPdfLib* lib) {
  PdfRenderOperator::prepare(player, lib);
  if (blendMode != "Normal" || isolatedBlending()) return;
  int count = 0;
  for (const auto& op : children) {
    if (op->isA(PdfRenderPainting::getStaticTypeID()) || op->isA(PdfRenderStartForm::getStaticTypeID()) ||
        op->isA(0xE7E99367u))
      count += 1;
    else if (op->isA(0x8A2782B6u))
      count += 2;
  }
  if (count < 2) group = false;
}

std::string PdfRenderStartForm::describe() const {
  std::string s = "Form " + std::to_string(number) + " bbox " + num(bbox.x1) + " " + num(bbox.y1) + " " +
                  num(bbox.x2) + " " + num(bbox.y2);
  if (!matrix.isIdentity())
    s += " matrix " + num(matrix.a) + " " + num(matrix.b) + " " + num(matrix.c) + " " + num(matrix.d) + " " +
         num(matrix.e) + " " + num(matrix.f);
  if (!children.empty()) s += " children " + std::to_string(children.size());
  if (group) s += " group";
  if (isolated) s += " isolated";
  if (knockout) s += " knockout";
  if (alpha != 1) s += " alpha " + num(alpha);
  if (blendMode != "Normal") s += " /" + blendMode;
  if (!viewVisible) s += " hidden";
  if (!printVisible) s += " noprint";
  return s;
}

// The state saved here stays open on every return path; PdfRenderEndForm restores it, so each
// start needs its end.
void PdfRenderStartForm::render(RenderDevice* d, const Context& c) {
  d->saveDevice(false);
  if (!matrix.isIdentity()) d->transform(matrix);
  // The box is in the form's own coordinates, so it is clipped after the matrix is applied. An
  // empty box clips nothing.
  if (!bbox.isEmpty()) {
    d->rectangle(bbox.x1, bbox.y1, bbox.x2, bbox.y2);
    d->clipPathExt();
  }
  if (children.empty()) return;
  const QXTransMatrix base = QXTransMatrix::multiply(matrix, c.base);
  const bool knocksOut = knockoutOnly && d->keepsKnockoutGroups();
  // A plain group at full opacity is drawn directly, but c.alpha 0.5 times alpha 1 is below 1 and
  // needs the group. A soft mask needs it in any case.
  if ((group && (blendMode != "Normal" || c.alpha * alpha < 1 || isolatedBlending() || knocksOut)) || softMask) {
    const PdfSoftMask::GroupKind kind{isolated, knockout};
    if (PdfSoftMask::drawGrouped(d, bbox, blendMode, c.alpha * alpha, transparencyCS, softMask.get(),
                                 [&](RenderDevice* canvas) {
                                   PdfRenderer::renderContents(canvas, children, QXTransMatrix(), QXTransMatrix(),
                                                               c.colour, 1.0f, 4);
                                 },
                                 transparencyGroup ? &kind : nullptr))
      return;
  }
  // Reached without a group or when the device refused one: the alpha then goes to each child
  // separately.
  PdfRenderer::renderContents(d, children, base, QXTransMatrix(), c.colour, c.alpha * alpha, 4);
}

void PdfRenderEndForm::render(RenderDevice* d, const Context&) { d->restoreDevice(false); }

}  // namespace QelRender_PDF
