// Entry points for page settings, paths, painting, clipping and the graphics state.
#include <cmath>

#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// A box with an area of zero (but not the all-zero box that means "not set") makes the page
// unreadable, as does a number that is not finite.
bool badBox(const C_Pdf& p, float x1, float y1, float x2, float y2) {
  // This test runs before any comparison because a NaN compares false with every number, so the
  // checks below could not be relied on to catch it.
  for (float v : {x1, y1, x2, y2})
    if (!std::isfinite(v)) return true;
  BoxValue b{p.decimalPlaces, x1, y1, x2, y2};
  if (b.isEmpty()) return false;
  // One collapsed side is enough: edges x1 = 10 and x2 = 10 leave no width whatever the height is.
  return pdfw_nearlyEqual(x1, x2, p.decimalPlaces) || pdfw_nearlyEqual(y1, y2, p.decimalPlaces);
}

// The number in kind is fixed by the four callers further down: 0 for crop, 1 for bleed, 2 for art
// and 3 for trim. All four distances are tested before applyOffset runs, so a refused call applies
// none of them.
PL_ERROR offsetDoor(C_Pdf* pdf, int kind, float top, float right, float bottom, float left,
                    PL_BoxObjE selector) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    for (float v : {top, right, bottom, left})
      if (!std::isfinite(v)) return p.fail(kErrRange, 24);
    p.applyOffset(kind, top, right, bottom, left, selector);
    return 0;
  });
}

// Converts only y, in place; x is the same in both directions of the page. The callers pass a
// reference to their own copy, so the application's value does not change.
void point(C_Pdf& p, float& y) { p.flipY(&y); }

// points says how many leading coordinate pairs of the segment are positions on the page, from 0
// to 3. Only the y values of those pairs are converted; a pair that holds something else must not
// be counted.
PL_ERROR addSegment(C_Pdf* pdf, PathSegment s, int points) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // With no target to draw on, the call is ignored and reports success, not an error.
    if (!p.currentTarget) return 0;
    if (points >= 1) point(p, s.y1);
    if (points >= 2) point(p, s.y2);
    if (points >= 3) point(p, s.y3);
    p.addPathSegment(s);
    return 0;
  });
}

}  // namespace

extern "C" {

// --- Page settings ---

PL_ERROR pl_SetPagePaper(C_Pdf* pdf, float width, float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Through the exception in badBox a size of 0 by 0 passes, while 0 by 500 is refused.
    if (badBox(p, 0, 0, width, height)) return p.fail(kErrRange, 24);
    p.setBox(p.page.boxes, 0, 0, width, height, p.decimalPlaces, 0);
    return 0;
  });
}

PL_ERROR pl_SetBoundingBox(C_Pdf* pdf, float x, float y, float width, float height,
                           PL_PageBoxModeE mode) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // The far corner is worked out before the check so that a sum overflowing to infinity is
    // caught as well. A negative width is let through here: x = 100 and width = -40 give x2 = 60.
    float x2 = x + width, y2 = y + height;
    if (badBox(p, x, y, x2, y2)) return p.fail(kErrRange, 24);
    std::vector<int> types;
    // One mode fills several box types with the same rectangle, for example 5, 6 and 7 for crop.
    // Any mode not named here takes the default and sets types 2, 3 and 4; type 0 is left to
    // pl_SetPagePaper.
    switch (mode) {
      case PL_BOX_CROP: types = {5, 6, 7}; break;
      case PL_BOX_BLEED: types = {8, 9, 10, 11}; break;
      case PL_BOX_TRIM: types = {13}; break;
      case PL_BOX_ART: types = {12}; break;
      default: types = {2, 3, 4}; break;
    }
    for (int t : types) p.setBox(p.page.boxes, x, y, x2, y2, p.decimalPlaces, t);
    return 0;
  });
}

PL_ERROR pl_SetCropOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                          PL_BoxObjE selector) {
  return offsetDoor(pdf, 0, top, right, bottom, left, selector);
}

PL_ERROR pl_SetBleedOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                           PL_BoxObjE selector) {
  return offsetDoor(pdf, 1, top, right, bottom, left, selector);
}

PL_ERROR pl_SetArtOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                         PL_BoxObjE selector) {
  return offsetDoor(pdf, 2, top, right, bottom, left, selector);
}

PL_ERROR pl_SetTrimOffset(C_Pdf* pdf, float top, float right, float bottom, float left,
                          PL_BoxObjE selector) {
  return offsetDoor(pdf, 3, top, right, bottom, left, selector);
}

PL_ERROR pl_SetPageRotate(C_Pdf* pdf, int32_t degrees) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Integer division cuts towards zero to a multiple of 90: 100 becomes 90, 359 becomes 270 and
    // -100 becomes -90. Turns beyond a full circle are kept, so 450 stays 450.
    p.page.rotation = degrees / 90 * 90;
    return 0;
  });
}

PL_ERROR pl_SetPageUserUnit(C_Pdf* pdf, float unit) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    float tol = pdfw_roundingStep(p.decimalPlaces);
    // A unit of zero, below zero, not finite or no larger than the rounding step is replaced by 1,
    // the PDF default, without an error.
    p.page.userUnit = (std::isfinite(unit) && unit > tol) ? unit : 1.0f;
    return 0;
  });
}

PL_ERROR pl_SetPagePresentation(C_Pdf* pdf, const PL_PresentationTD& presentation) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    pdfw_setPresentation(p.page.presentation, presentation, p.decimalPlaces);
    return 0;
  });
}

// --- Paths ---

PL_ERROR pl_GraphicTo(C_Pdf* pdf, float x, float y) {
  return addSegment(pdf, PathSegment{PL_OP_m, x, y}, 1);
}

PL_ERROR pl_LineTo(C_Pdf* pdf, float x, float y) {
  return addSegment(pdf, PathSegment{PL_OP_l, x, y}, 1);
}

PL_ERROR pl_CurveTo(C_Pdf* pdf, float x1, float y1, float x2, float y2, float x3, float y3) {
  return addSegment(pdf, PathSegment{PL_OP_c, x1, y1, x2, y2, x3, y3}, 3);
}

// The first control point of this curve is the current point, so the segment holds just the second
// control point and the end, two points to convert.
PL_ERROR pl_CurveTo_v(C_Pdf* pdf, float x2, float y2, float x3, float y3) {
  return addSegment(pdf, PathSegment{PL_OP_v, x2, y2, x3, y3}, 2);
}

// Here the end point doubles as the second control point, which again leaves two points.
PL_ERROR pl_CurveTo_y(C_Pdf* pdf, float x1, float y1, float x3, float y3) {
  return addSegment(pdf, PathSegment{PL_OP_y, x1, y1, x3, y3}, 2);
}

PL_ERROR pl_Rect(C_Pdf* pdf, float x, float y, float width, float height) {
  // Only the corner is a point; the width and height are lengths.
  return addSegment(pdf, PathSegment{PL_OP_re, x, y, width, height}, 1);
}

PL_ERROR pl_ClosePath(C_Pdf* pdf) { return addSegment(pdf, PathSegment{PL_OP_h}, 0); }

PL_ERROR pl_Circle(C_Pdf* pdf, float x, float y, float r) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!p.currentTarget) return 0;
    // The centre is converted once, before the arcs are built. The offsets below are added to the
    // converted y, and since a circle is symmetric it does not matter which way the axis runs.
    point(p, y);
    // Distance of the control points from the ends of a quarter arc, the usual approximation of a
    // circle by four Bézier curves. A radius of 100 gives 55.23.
    const float k = 0.5523f * r;
    p.addPathSegment(PathSegment{PL_OP_m, x + r, y});
    p.addPathSegment(PathSegment{PL_OP_c, x + r, y + k, x + k, y + r, x, y + r});
    p.addPathSegment(PathSegment{PL_OP_c, x - k, y + r, x - r, y + k, x - r, y});
    p.addPathSegment(PathSegment{PL_OP_c, x - r, y - k, x - k, y - r, x, y - r});
    // The last arc ends exactly on the point the first one started from, so the outline meets
    // itself without a separate closing segment.
    p.addPathSegment(PathSegment{PL_OP_c, x + k, y - r, x + r, y - k, x + r, y});
    return 0;
  });
}

PL_ERROR pl_Paint(C_Pdf* pdf, PL_OperatorE op, uint8_t) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Without a target, an operator outside the range f to B* is reported here. In the other cases
    // paintPath decides the result.
    if (op < PL_OP_f || op > PL_OP_BStar) {
      if (!p.currentTarget) return p.fail(kErrPaintOperator, 43);
    }
    return p.paintPath(op);
  });
}

PL_ERROR pl_PathClip(C_Pdf* pdf, const PL_PointTD* points, int32_t count, PL_OperatorE rule) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // A null array is accepted only together with a count of exactly 0; null with a negative count
    // is an error.
    if (count != 0 && !points) return p.fail(kErrEmptyPointer, 52, 26);
    // This has to come before the copy, since points + count with a negative count would hand the
    // vector a reversed range. A count of -3 with a valid array is treated as an empty list.
    if (count < 0) count = 0;
    // The caller's points are converted in a copy; the array stays as given.
    std::vector<PL_PointTD> pts(points, points + count);
    for (PL_PointTD& pt : pts) p.flipY(&pt.y);
    return p.clipPath(pts.data(), count, rule);
  });
}

// --- Graphics state ---

PL_ERROR pl_SetLineWidth(C_Pdf* pdf, float width) {
  // A negative width becomes 0, which PDF draws as the thinnest line the device can show.
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.writeLineWidth(width < 0 ? 0.0f : width); });
}

PL_ERROR pl_SetLineCap(C_Pdf* pdf, PL_LineCapE cap) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.writeLineCap(cap); });
}

PL_ERROR pl_SetLineJoin(C_Pdf* pdf, PL_LineJoinE join) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.writeLineJoin(join); });
}

PL_ERROR pl_SetMiterLimit(C_Pdf* pdf, float limit) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.writeMiterLimit(limit); });
}

PL_ERROR pl_SetLineType(C_Pdf* pdf, const PL_LinePatternTD* pattern) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!pattern || pattern->count < 0 || (pattern->count > 0 && !pattern->lengths))
      return p.fail(kErrEmptyPointer, 52, 25);
    DashPattern d;
    // The lengths are copied into the pattern. A count of 0 leaves the list empty, which means a
    // solid line.
    d.lengths.assign(pattern->lengths, pattern->lengths + pattern->count);
    d.phase = pattern->phase;
    return p.writeDashPattern(d);
  });
}

PL_ERROR pl_SetCm(C_Pdf* pdf, float a, float b, float c, float d, float e, float f) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // This precedes the range check, so without a target or a state even a NaN returns 0.
    if (!p.currentTarget || !p.currentState()) return 0;
    for (float v : {a, b, c, d, e, f})
      if (!std::isfinite(v)) return p.fail(kErrRange, 24);
    int dp = p.decimalPlaces;
    // A matrix whose a to e all round to zero is not refused as singular. It goes on to
    // queueMatrix, which queues nothing for it but still counts the call and resets the text
    // position.
    bool empty = pdfw_nearlyEqual(a, 0, dp) && pdfw_nearlyEqual(b, 0, dp) &&
                 pdfw_nearlyEqual(c, 0, dp) && pdfw_nearlyEqual(d, 0, dp) &&
                 pdfw_nearlyEqual(e, 0, dp);
    // A singular matrix cannot be undone by later positioning; it is refused.
    double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    if (!empty && det == 0.0) return p.fail(kErrRange, 24);
    // With a top-left origin the y axis points the other way, so the offset is converted and the
    // rotation reversed: b = 1, c = -1 becomes b = -1, c = 1. Changing both signs leaves the
    // determinant as tested above. Forms and patterns keep the numbers as given.
    if ((p.stateFlags & kFlagTopLeft) && !(p.stateFlags & (kFlagForm | kFlagPattern))) {
      p.flipY(&f);
      b = 0.0f - b;  // no negative zero
      c = 0.0f - c;
    }
    p.queueMatrix(a, b, c, d, e, f);
    return 0;
  });
}

PL_ERROR pl_PushState(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.saveGraphicsState(); });
}

PL_ERROR pl_PopState(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.restoreGraphicsState(); });
}

PL_ERROR pl_SetIntent(C_Pdf* pdf, PL_RenderingIntentE intent) {
  return pdfw_door(pdf, [&](C_Pdf& p) { return p.writeRenderingIntent(intent); });
}

PL_ERROR pl_SetColor(C_Pdf* pdf, PL_OperatorE op, float c1, float c2, float c3, float c4) {
  return pdfw_door(pdf, [&](C_Pdf& p) {
    // All four numbers are passed on whatever the operator; setColor reads as many as the operator
    // or colour space needs, so only the first counts for g.
    const float c[4] = {c1, c2, c3, c4};
    return p.setColor(op, c);
  });
}

PL_ERROR pl_MKCBgn(C_Pdf* pdf, const char* tag) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Null must be stopped here because writeMarkedContent takes a null tag as the request to end
    // a sequence, as pl_MKCEnd uses it.
    if (!tag) return p.fail(kErrEmptyPointer, 52);
    std::string t(tag);
    return p.writeMarkedContent(&t);
  });
}

PL_ERROR pl_MKCEnd(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.writeMarkedContent(nullptr); });
}

}  // extern "C"
