/*
 * Copies a painted path into an object of its own and files its straight pieces as rules of the
 * page. The header in path points into the segments_ vector, so a step that resizes the vector has
 * to set pointer and count again, as truncate does. Clips and rules need a page and are dealt with
 * once, in the constructor from a record; the box and the stroke counts come from later calls.
 */
#include "graphic.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "page.h"
#include "rules.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

CPDFGraphic::CPDFGraphic() { objKind = 21; }

namespace {

RectTD boundsOf(const PdfPathSegmentTD* segs, int32_t n, int32_t* rects) {
  // The box starts inside out, and a path without points returns it that way, with x1 65535 and x2
  // 0. The far corner starts at 0 and so does not go below it.
  RectTD b{65535, 65535, 0, 0};
  auto grow = [&](float x, float y) {
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x);
    b.y2 = std::max(b.y2, y);
  };
  int32_t r = 0;
  for (int32_t i = 0; i < n; ++i) {
    const PdfPathSegmentTD& s = segs[i];
    switch (s.kind) {
      case 1: grow(s.x1, s.y1); break;
      // A move at the very end draws nothing, so it must not stretch the box.
      case 6: if (i != n - 1) grow(s.x1, s.y1); break;
      case 2: grow(s.x1, s.y1); grow(s.x2, s.y2); ++r; break;
      case 3: grow(s.x1, s.y1); grow(s.x2, s.y2); grow(s.x3, s.y3); break;
      case 4: case 5: grow(s.x1, s.y1); grow(s.x2, s.y2); break;
      default: break;
    }
  }
  if (rects) *rects = r;
  return b;
}

bool isFilled(int32_t op) { return op == 13 || op == 14; }

}  // namespace

CPDFGraphic::CPDFGraphic(const PdfGraphicTD& record, CPDFPage* page) {
  objKind = 21;
  path = record;
  path.segments = nullptr;
  path.clipRefs = nullptr;
  path.clipCount = 0;
  const int32_t n = record.segments && record.segmentCount > 0 ? record.segmentCount : 0;
  try {
    if (n > kMaxPathSegments) throw std::bad_alloc();
    segments_.assign(record.segments, record.segments + n);
  } catch (const std::bad_alloc&) {
    throw LAYOUTSCAN_Error{5001, "lyscn_graph", 763};
  }
  // The stored path is the engine's, whatever clipping does to the rules below.
  for (PdfPathSegmentTD& s : segments_)
    for (float* v : {&s.x1, &s.y1, &s.x2, &s.y2, &s.x3, &s.y3}) *v = finiteOr0(*v);
  path.segmentCount = n;
  path.segments = segments_.empty() ? nullptr : segments_.data();
  if (!page) return;

  // All clips found go on the list, but only the last one trims the rules. The pointer reaches
  // into the owner's table, whose entries must stay in place until the loop below ends.
  const ClipEntryTD* clip = nullptr;
  if (page->owner && record.clipRefs) {
    for (int32_t i = 0; i < record.clipCount; ++i) {
      const int32_t idx = page->owner->clipIndex(page->pageNumber(), record.clipRefs[i]);
      if (idx < 0) continue;
      clipList.push_back(idx);
      clip = &page->owner->clips[static_cast<size_t>(idx)];
    }
  }
  path.clipCount = static_cast<int32_t>(clipList.size());
  path.clipRefs = clipList.empty() ? nullptr : clipList.data();

  const RectTD box = boundsOf(segments(), n, nullptr);
  // A path marked whole is not split into rules: its box covers a preset frame, its fill is nearly
  // white, or detectDottedRule accepts it. That last test runs only for paths not marked by the
  // first two.
  bool whole = false;
  for (const PresetFrameTD& f : page->presetFrames)
    if (RectContainsNear(&box, f.x0, f.y0, f.x1, f.y1)) whole = true;
  const PdfColorTD& fill = record.state.fill;
  if (!whole && isFilled(record.paintOp) && fill.red > 0.99f && fill.green > 0.99f && fill.blue > 0.99f)
    whole = true;
  if (!whole) {
    PdfGraphicTD view = record;
    view.segments = segments_.data();
    view.segmentCount = n;
    whole = detectDottedRule(view, page);
  }
  if (whole) {
    for (int32_t i = 0; i + 1 < n; ++i)
      if (segments_[static_cast<size_t>(i)].kind == 7) closeIndices.push_back(i);
    return;
  }

  const int32_t style = record.state.dashCount > 0 ? 2 : 1;
  const float width = finiteOr0(record.state.lineWidth);
  const PdfPathSegmentTD* clipSegs = clip && !clip->segments.empty() ? clip->segments.data() : nullptr;
  const int32_t clipCount = clipSegs ? static_cast<int32_t>(clip->segments.size()) : 0;
  const bool rectClip = clipCount == 1 && clipSegs[0].kind == 2;
  PointTD cur{0, 0}, start{0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const PdfPathSegmentTD& s = segments_[static_cast<size_t>(i)];
    switch (s.kind) {
      case 1: {
        // A step of at most 1 both ways files nothing and leaves cur in place, so short steps add
        // up: from (0, 0), a line to (0.8, 0) is passed over, and a next one to (1.6, 0) is filed
        // from 0.
        if (std::fabs(s.x1 - cur.x) <= 1 && std::fabs(s.y1 - cur.y) <= 1) break;
        PointTD p0 = cur, p1{s.x1, s.y1};
        if (clipSegs) {
          const bool straight = std::fabs(p0.x - p1.x) <= 0.2f || std::fabs(p0.y - p1.y) <= 0.2f;
          if (rectClip && straight) clipSegmentToRect(p0, p1, clipSegs[0]);
          else clipSegmentToPath(p0, p1, clipSegs, clipCount);
        }
        addRule(1, s.flags, p1.x, p1.y, 0, 0, page, width, style, i, &p0);
        cur = p1;
        break;
      }
      case 2: {
        PdfPathSegmentTD r = s;
        if (clipSegs) {
          if (rectClip) {
            PointTD c0{r.x1, r.y1}, c1{r.x2, r.y2};
            intersectRects(c0, c1, clipSegs[0]);
            r.x1 = c0.x; r.y1 = c0.y; r.x2 = c1.x; r.y2 = c1.y;
          } else {
            clipRectToPath(r, clipSegs, clipCount);
          }
        }
        const float x0 = std::min(r.x1, r.x2), x1 = std::max(r.x1, r.x2);
        const float y0 = std::min(r.y1, r.y2), y1 = std::max(r.y1, r.y2);
        const float w = x1 - x0, h = y1 - y0;
        if (w < 1 && h < 1) break;
        // A filled area more than 6 both ways is a surface, not a line.
        if (w > 6 && h > 6 && (isFilled(record.paintOp) || record.paintOp == 19)) break;
        // A thin rectangle counts as one line along its middle, as thick as its short side:
        // corners (10, 100) and (210, 102) give a rule from (10, 101) to (210, 101) of width 2.
        if ((w <= 3 && h <= 3) || w <= 6 || h <= 6) {
          if (w >= h) addRule(2, s.flags, x0, (y0 + y1) / 2, x1, (y0 + y1) / 2, page, h, style, i, nullptr);
          else addRule(2, s.flags, (x0 + x1) / 2, y0, (x0 + x1) / 2, y1, page, w, style, i, nullptr);
        } else {
          addRule(2, s.flags, x0, y0, x0, y1, page, width, style, i, nullptr);
          addRule(2, s.flags, x0, y0, x1, y0, page, width, style, i, nullptr);
          addRule(2, s.flags, x1, y0, x1, y1, page, width, style, i, nullptr);
          addRule(2, s.flags, x0, y1, x1, y1, page, width, style, i, nullptr);
        }
        break;
      }
      case 3: case 4: case 5: case 6:
        start = {s.x1, s.y1};
        if (s.kind == 6) cur = {s.x1, s.y1};
        else if (s.kind == 3) cur = {s.x3, s.y3};
        else cur = {s.x2, s.y2};
        break;
      case 7:
        if (i != n - 1) closeIndices.push_back(i);
        // Closing draws a side back to the start, which is filed as well if it spans more than 1
        // in x or y and the previous segment has flags.
        if (i > 0) {
          const PdfPathSegmentTD& prev = segments_[static_cast<size_t>(i - 1)];
          if ((std::fabs(prev.x1 - start.x) > 1 || std::fabs(prev.y1 - start.y) > 1) && prev.flags != 0)
            addRule(prev.kind, prev.flags, prev.x1, prev.y1, prev.x2, prev.y2, page, width, style, i - 1, &start);
        }
        break;
      default:
        break;
    }
  }
}

CPDFGraphic::CPDFGraphic(const CPDFGraphic& whole, std::vector<PdfPathSegmentTD> segments)
    : segments_(std::move(segments)) {
  objKind = 21;
  spare = whole.spare;
  // The copied header still points at the segments and clips of whole, so both pointers are
  // replaced below.
  path = whole.path;
  path.segmentCount = static_cast<int32_t>(segments_.size());
  path.segments = segments_.empty() ? nullptr : segments_.data();
  path.clipCount = 0;
  path.clipRefs = nullptr;
}

// A count that is negative or not below the present size drops nothing. closeIndices, the box and
// the stroke counts keep their old values.
void CPDFGraphic::truncate(int32_t count) {
  if (count >= 0 && static_cast<size_t>(count) < segments_.size()) segments_.resize(static_cast<size_t>(count));
  path.segmentCount = static_cast<int32_t>(segments_.size());
  path.segments = segments_.empty() ? nullptr : segments_.data();
}

RectTD PathBounds(const PdfGraphicTD& path) { return boundsOf(path.segments, path.segmentCount, nullptr); }

void CPDFGraphic::computeBounds() { rect = boundsOf(segments(), segmentCount(), &rectCount); }

// False means a doubled frame: paint operation 13, 15 or 16, no curves, an even number of boxes
// and the first two alike. Everything else gives true, an empty path included.
bool CPDFGraphic::hasSingleFrames() const {
  std::vector<RectTD> boxes;
  bool open = false;
  RectTD b;
  for (const PdfPathSegmentTD& s : segments_) {
    switch (s.kind) {
      case 3: case 4: case 5: return true;
      case 6:
        if (open) boxes.push_back(b);
        b = RectTD{s.x1, s.y1, s.x1, s.y1};
        open = true;
        break;
      case 1:
        if (open) {
          b.x1 = std::min(b.x1, s.x1); b.y1 = std::min(b.y1, s.y1);
          b.x2 = std::max(b.x2, s.x1); b.y2 = std::max(b.y2, s.y1);
        }
        break;
      case 2:
        boxes.push_back(RectTD{s.x1, s.y1, s.x2, s.y2});
        break;
      case 7:
        if (open) boxes.push_back(b);
        open = false;
        break;
      default: break;
    }
  }
  if (open) boxes.push_back(b);
  if (boxes.empty() || boxes.size() % 2 != 0) return true;
  // Corners may come in either order, so q is tried all four ways, with 3.1 allowed per edge: (10,
  // 10, 110, 60) and (112, 12, 8, 58) are the same.
  auto same = [](const RectTD& p, const RectTD& q) {
    auto near = [](float a, float c) { return std::fabs(a - c) <= 3.1f; };
    for (int sx = 0; sx < 2; ++sx)
      for (int sy = 0; sy < 2; ++sy) {
        const float qx1 = sx ? q.x2 : q.x1, qx2 = sx ? q.x1 : q.x2;
        const float qy1 = sy ? q.y2 : q.y1, qy2 = sy ? q.y1 : q.y2;
        if (near(p.x1, qx1) && near(p.x2, qx2) && near(p.y1, qy1) && near(p.y2, qy2)) return true;
      }
    return false;
  };
  const int32_t op = path.paintOp;
  const size_t pairs = op >= 13 ? 1 : boxes.size() / 2;
  for (size_t i = 0; i < pairs; ++i)
    if (same(boxes[2 * i], boxes[2 * i + 1]) && (op == 13 || op == 15 || op == 16)) return false;
  return true;
}

bool CPDFGraphic::measureStrokes(uint32_t options) {
  longStrokes = drawSegments = curves = 0;
  std::vector<size_t> listed;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const PdfPathSegmentTD& s = segments_[i];
    if (s.kind >= 1 && s.kind <= 5) ++drawSegments;
    if (s.kind >= 3 && s.kind <= 5) ++curves;
    if (s.kind == 1 && i > 0) {
      const PdfPathSegmentTD& p = segments_[i - 1];
      if (std::fabs(s.x1 - p.x1) > 3 || std::fabs(s.y1 - p.y1) > 3) ++longStrokes;
    } else if (s.kind == 2 || (i == 0 && s.kind >= 1 && s.kind <= 5)) {
      if (std::fabs(s.x1 - s.x2) > 3 || std::fabs(s.y1 - s.y2) > 3) ++longStrokes;
    }
    if ((options & 0x100) && s.flags > 255) listed.push_back(i);
  }
  // The extra one keeps the divisor below from being zero, so drawSegments ends one above the
  // number counted.
  ++drawSegments;
  // With 9 drawing segments the divisor is 10: 6 listed make 60, and their flags are cut to the
  // low byte; 5 make 50, and nothing changes. After a cut, a second call lists none and returns
  // false.
  if ((options & 0x100) && static_cast<int64_t>(listed.size()) * 100 / drawSegments > 50) {
    for (size_t i : listed) segments_[i].flags &= 0xFF;
    return true;
  }
  return false;
}

}  // namespace LAYOUTSCAN
