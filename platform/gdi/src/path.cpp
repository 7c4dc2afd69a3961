#include <cstddef>
#include <vector>

#include "emf_internal.h"
#include "gdi_object.h"

using gdi::DeviceContext;
using PathState = DeviceContext::PathState;

namespace {
void record(DeviceContext* dc, POINT p, BYTE type) {
  // A figure begins at the current position when nothing was moved to yet.
  if (type != PT_MOVETO && dc->pathPoints.empty()) {
    dc->pathPoints.push_back(dc->position);
    dc->pathTypes.push_back(PT_MOVETO);
  }
  dc->pathPoints.push_back(p);
  dc->pathTypes.push_back(type);
}
bool recording(const DeviceContext* dc) { return dc->pathState == PathState::Open; }
}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  if (!hdc) return 0;
  if (old) *old = hdc->position;
  hdc->position = {x, y};
  gdi::emfValues(hdc, EMR_MOVETOEX, {x, y});
  if (recording(hdc)) {
    // Moves in a row leave only the last one.
    if (!hdc->pathTypes.empty() && hdc->pathTypes.back() == PT_MOVETO) {
      hdc->pathPoints.back() = hdc->position;
    } else {
      record(hdc, hdc->position, PT_MOVETO);
    }
  }
  return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
  if (!hdc || !pos) return 0;
  *pos = hdc->position;
  return 1;
}

namespace {
void startFigureIfClosed(DeviceContext* dc) {
  // After a closed figure the next segment starts a new one at the current position.
  if (!dc->pathTypes.empty() && (dc->pathTypes.back() & PT_CLOSEFIGURE)) record(dc, dc->position, PT_MOVETO);
}
}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  if (!hdc) return 0;
  gdi::emfValues(hdc, EMR_LINETO, {x, y});
  {
    const POINT ends[2] = {hdc->position, {x, y}};
    gdi::emfBounds(hdc, ends, 2);
  }
  if (recording(hdc)) {
    startFigureIfClosed(hdc);
    record(hdc, {x, y}, PT_LINETO);
  } else {
    gdi::strokeLine(hdc, hdc->position, {x, y});
  }
  hdc->position = {x, y};
  return 1;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  if (!hdc || (count && !points)) return 0;
  if (gdi::emfActive(hdc)) {
    std::vector<POINT> all{hdc->position};
    all.insert(all.end(), points, points + count);
    gdi::emfPoly(hdc, EMR_POLYLINETO, points, count);
    gdi::emfBounds(hdc, all.data(), all.size());
  }
  gdi::EmfMute quiet(hdc);
  for (DWORD i = 0; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  return 1;
}

BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
  if (!hdc || count % 3 != 0 || (count && !points)) return 0;
  gdi::emfPoly(hdc, EMR_POLYBEZIERTO, points, count);
  if (recording(hdc)) {
    startFigureIfClosed(hdc);
    for (DWORD i = 0; i < count; ++i) record(hdc, points[i], PT_BEZIERTO);
  }
  if (count) hdc->position = points[count - 1];
  return 1;
}

BOOL BeginPath(HDC hdc) {
  if (!hdc) return 0;
  hdc->pathPoints.clear();
  hdc->pathTypes.clear();
  hdc->pathState = PathState::Open;
  gdi::emfValues(hdc, EMR_BEGINPATH, {});
  return 1;
}

BOOL EndPath(HDC hdc) {
  if (!hdc || !recording(hdc)) return 0;
  hdc->pathState = PathState::Closed;
  gdi::emfValues(hdc, EMR_ENDPATH, {});
  return 1;
}

BOOL AbortPath(HDC hdc) {
  if (!hdc) return 0;
  hdc->pathPoints.clear();
  hdc->pathTypes.clear();
  hdc->pathState = PathState::None;
  gdi::emfValues(hdc, EMR_ABORTPATH, {});
  return 1;
}

BOOL CloseFigure(HDC hdc) {
  if (!hdc || !recording(hdc)) return 0;
  gdi::emfValues(hdc, EMR_CLOSEFIGURE, {});
  if (hdc->pathTypes.empty() || hdc->pathTypes.back() == PT_MOVETO) return 1;
  hdc->pathTypes.back() |= PT_CLOSEFIGURE;
  // the current position returns to the figure's start
  for (size_t i = hdc->pathTypes.size(); i-- > 0;) {
    if (hdc->pathTypes[i] == PT_MOVETO) {
      hdc->position = hdc->pathPoints[i];
      break;
    }
  }
  return 1;
}

int GetPath(HDC hdc, POINT* points, BYTE* types, int size) {
  if (!hdc || hdc->pathState != PathState::Closed) return -1;
  const int n = static_cast<int>(hdc->pathPoints.size());
  if (size == 0) return n;
  if (size < n || !points || !types) return -1;
  for (int i = 0; i < n; ++i) {
    points[i] = hdc->pathPoints[i];
    types[i] = hdc->pathTypes[i];
  }
  return n;
}

int SetPolyFillMode(HDC hdc, int mode) {
  if (!hdc || (mode != ALTERNATE && mode != WINDING)) return 0;
  const int old = hdc->polyFillMode;
  hdc->polyFillMode = mode;
  gdi::emfValues(hdc, EMR_SETPOLYFILLMODE, {mode});
  return old;
}

int GetPolyFillMode(HDC hdc) { return hdc ? hdc->polyFillMode : 0; }
