// Path construction is recorded in the graphics state and written when painted or clipped.
#include <cmath>
#include <cstring>

#include "pdf_context.h"

void C_Pdf::addPathSegment(const PathSegment& s) {
  if (GraphicsState* gs = currentState()) gs->path.push_back(s);
}

int32_t C_Pdf::writePathSegments(const std::vector<PathSegment>& path) {
  // Each segment's operands and operator are formed in one buffer, with the separators that the
  // token writers would put, and emitted at once.
  char buf[512];
  for (const PathSegment& s : path) {
    if (s.op < PL_OP_c || s.op > PL_OP_y) continue;
    const char* text;
    if (int32_t e = beginOperator(s.op, &text)) return e;
    float v[6];
    int n = 0;
    switch (s.op) {
      case PL_OP_c: n = 6; v[0] = s.x1; v[1] = s.y1; v[2] = s.x2; v[3] = s.y2; v[4] = s.x3; v[5] = s.y3; break;
      case PL_OP_l:
      case PL_OP_m: n = 2; v[0] = s.x1; v[1] = s.y1; break;
      case PL_OP_re:
      case PL_OP_v:
      case PL_OP_y: n = 4; v[0] = s.x1; v[1] = s.y1; v[2] = s.x2; v[3] = s.y2; break;
      default: break;
    }
    size_t k = 0;
    auto separate = [&]() {
      if (current.column >= 80) {
        buf[k++] = '\n';
        current.column = 0;
      } else if (current.column > 0) {
        buf[k++] = ' ';
        current.column += 1;
      }
    };
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(v[i])) {
        if (int32_t e = emit(buf, k)) return e;
        return fail(kErrRange, 24);
      }
      separate();
      size_t len = pdfw_formatNumberTo(buf + k, v[i], decimalPlaces);
      k += len;
      current.column += static_cast<int32_t>(len);
    }
    separate();
    size_t len = std::strlen(text);
    std::memcpy(buf + k, text, len);
    k += len;
    current.column += static_cast<int32_t>(len);
    if (int32_t e = emit(buf, k)) return e;
  }
  return 0;
}

namespace {

int32_t writeOp(C_Pdf& pdf, int code) {
  const char* text;
  if (int32_t e = pdf.beginOperator(code, &text)) return e;
  return pdf.writeOperatorToken(text);
}

}  // namespace

int32_t C_Pdf::paintPath(int p) {
  GraphicsState* gs = currentState();
  if (!gs) return 0;
  std::vector<PathSegment> path;
  path.swap(gs->path);
  bool restoreDash = false;
  DashPattern saved;
  if (!path.empty()) {
    if (p >= PL_OP_f && p <= PL_OP_fStar) {
      // Fills are written with a solid line style; a dashed one is set again afterwards.
      saved = gs->dash;
      restoreDash = true;
      if (int32_t e = writeDashPattern(DashPattern{})) return e;
    }
    if (int32_t e = writePathSegments(path)) return e;
  }
  if (p < PL_OP_f || p > PL_OP_BStar) return fail(kErrPaintOperator, 43);
  int32_t e = 0;
  switch (p) {
    case PL_OP_F: e = writeOp(*this, PL_OP_f); break;
    case PL_OP_b:
      // Closed, filled, then the same path again closed and stroked.
      e = writeOp(*this, PL_OP_h);
      if (!e) e = writeOp(*this, PL_OP_f);
      if (!e) e = writePathSegments(path);
      if (!e) e = writeOp(*this, PL_OP_h);
      if (!e) e = writeOp(*this, PL_OP_S);
      break;
    default: e = writeOp(*this, p); break;
  }
  if (e) return e;
  // The emptied list keeps its storage for the next path.
  if (GraphicsState* g = currentState(); g && g->path.empty()) {
    path.clear();
    g->path.swap(path);
  }
  if (restoreDash) return writeDashPattern(saved);
  return 0;
}

int32_t C_Pdf::clipPath(const PL_PointTD* points, int count, int rule) {
  if (count >= 1 && points) {
    PathSegment m{PL_OP_m};
    m.x1 = points[0].x;
    m.y1 = points[0].y;
    addPathSegment(m);
    for (int i = 1; i < count; ++i) {
      PathSegment l{PL_OP_l};
      l.x1 = points[i].x;
      l.y1 = points[i].y;
      addPathSegment(l);
    }
    addPathSegment(PathSegment{PL_OP_h});
  }
  GraphicsState* gs = currentState();
  if (!gs) return 0;
  std::vector<PathSegment> path;
  path.swap(gs->path);
  if (path.empty()) return 0;
  if (int32_t e = writePathSegments(path)) return e;
  if (int32_t e = writeOp(*this, rule == PL_OP_WStar ? PL_OP_WStar : PL_OP_W)) return e;
  return writeOp(*this, PL_OP_n);
}
