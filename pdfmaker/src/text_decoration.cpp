// Bold for faces without a bold of their own (the outlines stroked as well as filled), and the
// underline, overline and strike-out lines of a text batch, painted as paths beside the text.
#include <algorithm>
#include <cmath>

#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

using Tracking = ResourceRecord::TextTracking;

bool isDeviceSpace(int32_t space) { return space == -100 || space == -99 || space == -98; }

}  // namespace

int32_t C_Pdf::setStrokeColorInSpace(int32_t space, const float* c, bool fill) {
  if (int32_t e = selectColorSpace(space, fill ? PL_OP_cs : PL_OP_CS)) return e;
  return setColor(fill ? PL_OP_sc : PL_OP_SC, c);
}

int32_t C_Pdf::beginBoldSimulation(int32_t fillSpace, const float* fill, BoldSimulation* saved) {
  Tracking* t = textTracking();
  GraphicsState* gs = currentState();
  if (!t || !gs) return 0;
  saved->lineWidth = gs->lineWidth;
  saved->Tr = t->wantTr;
  saved->dash = gs->dash;
  saved->active = false;
  // A rendering mode of the caller's own stands.
  if (saved->Tr != 0) return 0;
  saved->active = true;
  if (isDeviceSpace(fillSpace)) {
    ColorValue v;
    v.model = fillSpace;
    for (int i = 0; i < 4; ++i) v.c[i] = fill[i];
    if (int32_t e = writeColorValue(false, v)) return e;
  } else if (int32_t e = setStrokeColorInSpace(fillSpace, fill, false)) {
    return e;
  }
  t = textTracking();
  const float m = std::max(0.0f, (static_cast<float>(t->attrs.weight) - 500.0f) / 200.0f);
  const MatrixRecord& tm = t->wanted;
  float h = tm.a;
  if (pdfw_nearlyEqual(h, 0, decimalPlaces)) h = tm.b;
  if (pdfw_nearlyEqual(h, 0, decimalPlaces)) h = 1;
  const float w = std::fabs((m + 1) * boldRatio * t->attrs.size * h);
  if (int32_t e = writeDashPattern(DashPattern{decimalPlaces, {}, 0})) return e;
  if (int32_t e = writeRenderingMode(2)) return e;
  return writeLineWidth(w);
}

int32_t C_Pdf::endBoldSimulation(const BoldSimulation& saved, int32_t strokeSpace,
                                 const float* stroke) {
  if (!saved.active) return 0;
  if (isDeviceSpace(strokeSpace)) {
    ColorValue v;
    v.model = strokeSpace;
    for (int i = 0; i < 4; ++i) v.c[i] = stroke[i];
    if (int32_t e = writeColorValue(false, v)) return e;
  } else if (int32_t e = setStrokeColorInSpace(strokeSpace, stroke, false)) {
    return e;
  }
  if (int32_t e = writeDashPattern(saved.dash)) return e;
  if (int32_t e = writeRenderingMode(0)) return e;
  return writeLineWidth(saved.lineWidth);
}

void C_Pdf::addLineSegment(float x1, float y1, float x2, float y2) {
  PathSegment m{PL_OP_m};
  m.x1 = x1;
  m.y1 = y1;
  addPathSegment(m);
  PathSegment l{PL_OP_l};
  l.x1 = x2;
  l.y1 = y2;
  addPathSegment(l);
}

int32_t C_Pdf::decorateTextBatch() {
  const TextRunBuffer& b = textBatch;
  if (b.runs.empty()) return 0;
  const TextRun& first = b.runs.front();
  const TextRun& last = b.runs.back();
  const bool vertical = b.snapshot.direction == 1 || b.snapshot.direction == 2;
  const float length = vertical ? last.endY - first.startY : last.endX - first.startX;
  return paintTextDecorations(length);
}

namespace {

// Offsets across the line, in font sizes, of a single line and of the two lines of a double
// one, by line (underline, overline, strike-out) and writing direction.
struct LinePlace {
  float single, first, second;
};
const LinePlace kPlaces[3][3] = {
    // direction 0: below and above the baseline
    {{-0.125f, -0.075f, -0.175f}, {0.875f, 0.825f, 0.925f}, {0.25f, 0.2f, 0.3f}},
    // direction 1: beside the line of glyph centres
    {{-0.3f, -0.25f, -0.35f}, {0.9f, 0.85f, 0.95f}, {0.25f, 0.3f, 0.2f}},
    // direction 2: mirrored
    {{0.125f, 0.075f, 0.175f}, {-1.125f, -1.075f, -1.175f}, {-0.25f, -0.3f, -0.2f}},
};

}  // namespace

int32_t C_Pdf::paintTextDecorations(float length) {
  Tracking* t = textTracking();
  GraphicsState* gs = currentState();
  if (!t || !gs) return 0;
  const int32_t style = t->attrs.style;
  if (!(style & (PL_FONT_UNDERLINE | PL_FONT_OVERLINE | PL_FONT_STRIKEOUT))) return 0;
  currentTarget->resources.procSet |= 0x01;
  const DashPattern keptDash = gs->dash;
  // A path the caller has begun is not painted with the lines.
  std::vector<PathSegment> callerPath;
  callerPath.swap(gs->path);
  struct PutBack {
    C_Pdf& p;
    std::vector<PathSegment>& path;
    ~PutBack() {
      if (GraphicsState* g = p.currentState()) g->path.swap(path);
    }
  } putBack{*this, callerPath};

  const int32_t d = t->direction == 1 || t->direction == 2 ? t->direction : 0;
  const float s = t->attrs.size;
  // The lines start where the batch starts: its first run's start, which the text position has
  // just been moved to, taken through the text matrix into user space together with the lines.
  const MatrixRecord m = t->wanted;
  const auto toUser = [&](float dx, float dy, float* x, float* y) {
    *x = dx * m.a + dy * m.c + m.e;
    *y = dx * m.b + dy * m.d + m.f;
  };
  const auto line = [&](float across) {
    float x1, y1, x2, y2;
    if (d == 0) {
      toUser(0, across * s, &x1, &y1);
      toUser(length, across * s, &x2, &y2);
    } else {
      toUser(across * s, 0, &x1, &y1);
      toUser(across * s, d == 1 ? length : -length, &x2, &y2);
    }
    addLineSegment(x1, y1, x2, y2);
  };
  const struct {
    int32_t bit;
    const DecorationLine* record;
    int kind;
  } lines[] = {{PL_FONT_UNDERLINE, &t->attrs.underline, 0},
               {PL_FONT_OVERLINE, &t->attrs.overline, 1},
               {PL_FONT_STRIKEOUT, &t->attrs.strike, 2}};
  for (const auto& l : lines) {
    if (!(style & l.bit)) continue;
    const DecorationLine r = *l.record;
    if (!(style & PL_FONT_KEEP_COLOR))
      if (int32_t e = writeColorValue(false, r.color)) return e;
    if (int32_t e = writeDashPattern(DashPattern{r.places, r.dash, r.phase})) return e;
    if (int32_t e = writeLineWidth(r.width)) return e;
    const LinePlace& place = kPlaces[d][l.kind];
    if (r.type == 2) {
      line(place.first);
      line(place.second);
    } else {
      line(place.single);
    }
    if (int32_t e = paintPath(PL_OP_S)) return e;
  }
  return writeDashPattern(keptDash);
}

extern "C" {

PL_ERROR pl_SetBoldRatio(C_Pdf* pdf, float ratio) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.boldRatio = ratio;
    return 0;
  });
}

PL_ERROR pl_SetObliqueSkew(C_Pdf* pdf, float skew) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.obliqueSkew = skew;
    return 0;
  });
}

}  // extern "C"
