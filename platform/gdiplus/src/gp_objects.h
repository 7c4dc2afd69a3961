// The objects behind the flat interface's handles.
#pragma once
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdiplus/gdiplus_flat.h"

namespace gdiplus {

// Path point types: start, line, cubic Bezier point; the close flag.
inline constexpr BYTE kStart = 0, kLine = 1, kBezier = 3, kTypeMask = 7, kClose = 0x80;

// Longest path accepted, in points (a larger one answers OutOfMemory).
inline constexpr size_t kMaxPathPoints = size_t(1) << 24;

}  // namespace gdiplus

struct gdiplus::GpMatrix {
  cairo_matrix_t m{1, 0, 0, 1, 0, 0};
};

struct gdiplus::GpPath {
  int fillMode = 0;  // 0 alternate, 1 winding
  std::vector<GpPointF> points;
  std::vector<BYTE> types;
  bool figureOpen = false;
  void start(GpPointF p);
  void add(GpPointF p, BYTE type);
  void closeFigure();
  // Appends the path to cairo's current path, in its current user space.
  void append(cairo_t* cr) const;
  // The same figures through sink's moveTo, lineTo, curveTo and closePath.
  template <class Sink>
  void walk(Sink& sink) const;
};

template <class Sink>
void gdiplus::GpPath::walk(Sink& sink) const {
  const size_t n = points.size();
  bool open = false;
  for (size_t i = 0; i < n; ++i) {
    const BYTE t = types[i] & kTypeMask;
    const GpPointF& p = points[i];
    if (t == kStart || !open) {
      sink.moveTo(p.X, p.Y);
      open = true;
    } else if (t == kBezier && i + 2 < n) {
      sink.curveTo(p.X, p.Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X, points[i + 2].Y);
      i += 2;
    } else {
      sink.lineTo(p.X, p.Y);
    }
    if (types[i] & kClose) {
      sink.closePath();
      open = false;
    }
  }
}

struct gdiplus::GpBrush {
  enum class Kind { Solid, Linear } kind = Kind::Solid;
  ARGB color = 0xFF000000u;
  GpPointF p1{0, 0}, p2{0, 0};
  ARGB color1 = 0, color2 = 0;
  int wrap = 0;
  // The brush as cairo's source in the current user space.
  void setSource(cairo_t* cr) const;
};

struct gdiplus::GpPen {
  GpBrush brush;
  REAL width = 1;
  int unit = 0;
  int startCap = 0, endCap = 0, dashCap = 0;
  int join = 0;
  REAL miterLimit = 10;
  int dashStyle = 0;
  std::vector<REAL> dashes;  // in pen widths
  REAL dashOffset = 0;
};

struct gdiplus::GpFontFamily {
  std::u16string name;
  BYTE charSet = 1;
};

struct gdiplus::GpFont {
  GpFontFamily family;
  REAL size = 12;
  int style = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
  int unit = 3;
  // The face at the reference height, through the font service.
  HFONT hfont = nullptr;
  ~GpFont();
};
namespace gdiplus {
// Em height of the GDI font behind each GpFont, in its logical units.
inline constexpr int kReferenceHeight = 1024;
}  // namespace gdiplus

struct gdiplus::GpStringFormat {
  int flags = 0;
  LANGID language = 0;
  int align = 0, lineAlign = 0;
};

namespace gdiplus {
struct MultiFrameSave;  // a multi-frame TIFF being written (encode.cpp)
}

struct gdiplus::GpImage {
  enum class Kind { Bitmap, Metafile } kind = Kind::Bitmap;
  cairo_surface_t* surface = nullptr;  // ARGB32 premultiplied (bitmaps)
  PixelFormat format = PixelFormat32bppARGB;
  std::vector<ARGB> palette;
  REAL dpiX = 96, dpiY = 96;
  HENHMETAFILE emf = nullptr;  // own copy (metafiles)
  int width = 0, height = 0;   // pixels; a metafile's in its frame at 96 dpi
  std::shared_ptr<MultiFrameSave> multiFrame;  // from a save with the multi-frame flag to the flush
  ~GpImage();
};

struct gdiplus::GpImageAttributes {
  bool hasMatrix = false;
  ColorMatrix matrix{};
};

// A clip: operations on the region of everything, in device space.
struct gdiplus::GpRegion {
  struct Op {
    int mode;  // 0 replace, 1 intersect, 2 union, 3 xor, 4 exclude, 5 complement
    std::shared_ptr<cairo_path_t> path;  // device space
    bool evenOdd;
  };
  std::vector<Op> ops;  // none: infinite
  // The coverage of a region that is not a plain intersection, kept while ops stay the same.
  mutable std::shared_ptr<cairo_surface_t> mask;
  mutable int maskX = 0, maskY = 0;  // the device point of its corner
};

namespace gdiplus {
// A surface of that size, ARGB32; null for sizes cairo or memory refuse.
cairo_surface_t* makeSurface(int width, int height);
// ARGB (straight alpha) as cairo's source.
void setArgb(cairo_t* cr, ARGB c);
// The answer for a cairo status: Ok, OutOfMemory, or GenericError for any other failure.
GpStatus statusOf(cairo_status_t status);
// Clip masks made and not yet freed, in the whole process.
long liveClipMasks();
}  // namespace gdiplus

struct gdiplus::GpGraphics {
  HDC hdc = nullptr;
  cairo_matrix_t world{1, 0, 0, 1, 0, 0};
  int pageUnit = 1;  // display
  REAL pageScale = 1;
  int smoothing = 1, pixelOffset = 0, textHint = 0, interpolation = 3, compositing = 0;
  int originX = 0, originY = 0;
  GpRegion clip;
  struct Saved {
    GraphicsState id;
    cairo_matrix_t world;
    int pageUnit;
    REAL pageScale;
    int smoothing, pixelOffset, textHint, interpolation, compositing;
    GpRegion clip;
  };
  std::vector<Saved> saved;
  GraphicsState nextState = 1;

  // World to device pixels: the world transform, the page unit and scale, the pixel offset.
  cairo_matrix_t toDevice() const;
  double dpiX() const;
  double dpiY() const;
  bool smooth() const { return smoothing == 2 || smoothing == 4 || smoothing == 5; }
  // A context on the target surface inside the DC's clip and this clip, in world
  // units; null when the graphics has no surface (status Ok) or cairo fails (the
  // status says why). Destroy with finish(), which answers how the drawing went.
  cairo_t* begin(GpStatus* status = nullptr) const;
  GpStatus finish(cairo_t* cr) const;
};

namespace gdiplus {
// Fills a small path in an opaque solid brush on g's bitmap from the coverage kept when the
// same figures were filled before at the same fraction of a pixel (kept_coverage.cpp); false,
// nothing drawn, when it must be filled as usual. toDevice is g.toDevice().
bool fillKeptCoverage(const GpGraphics& g, const GpPath& path, const GpBrush& brush, const cairo_matrix_t& toDevice);
// The renderer fails on one stroke of some millions of segments, and its time grows with the
// square of the segments that overlap in one stroke: a path of more points than `most` (where
// pieces start to be the faster) is stroked in pieces of `piece` segments.
inline constexpr size_t kMostStrokeSegments = size_t(1) << 16, kPieceSegments = 4096;
// Strokes the path with the pen set on cr (dashes as set, at that offset), in pieces when it is
// too long for one stroke; false when it asks too much to be drawn.
bool strokeSet(cairo_t* cr, const GpBrush& brush, const GpPath& path, const std::vector<double>& dashes,
               double dashOffset, size_t most = kMostStrokeSegments, size_t piece = kPieceSegments);
}  // namespace gdiplus
