// The drawing layer's objects behind the wrapper classes, over cairo.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_types.h"
#include "gpwrap/gp_types.h"

namespace QxGdiPlus::detail {

enum class FillMode { Alternate, Winding };

// Path point types: start, line, cubic Bézier, and the close flag.
inline constexpr uint8_t kPathStart = 0;
inline constexpr uint8_t kPathLine = 1;
inline constexpr uint8_t kPathBezier = 3;
inline constexpr uint8_t kPathTypeMask = 0x07;
inline constexpr uint8_t kPathClose = 0x80;

struct GpPath {
  FillMode fillMode = FillMode::Alternate;
  std::vector<QLGpPointF> points;
  std::vector<uint8_t> types;
  bool newFigure = true;

  // Points that continue the current figure (a line joins them to it).
  void continueWith(const QLGpPointF* pts, size_t n, uint8_t type);
  // A closed figure of its own.
  void addClosed(const QLGpPointF* pts, size_t n, uint8_t type);
  void closeFigure();
  // The path in cairo's current transform.
  void append(cairo_t* cr) const;
};

struct GpBrush {
  enum class Kind { Solid, Linear } kind = Kind::Solid;
  ARGB color = 0xFF000000u;
  QLGpPointF p1{0, 0}, p2{0, 0};
  ARGB color1 = 0, color2 = 0;
  // Sets the brush as the source, in the current user space.
  void setSource(cairo_t* cr) const;
};

enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round, MiterClipped };

struct GpPen {
  GpBrush brush;
  float width = 1;
  LineCap startCap = LineCap::Flat, endCap = LineCap::Flat, dashCap = LineCap::Flat;
  LineJoin join = LineJoin::Miter;
  float miterLimit = 10;
  bool dashed = false;
  std::vector<float> dashes;  // in multiples of the width
  float dashOffset = 0;       // in multiples of the width
};

struct GpStringFormat {
  int flags = 0;
  uint16_t language = 0;
  int align = 0;
  int lineAlign = 0;
};

struct FaceHandle;  // FreeType face with its cairo face

struct GpFont {
  std::shared_ptr<FaceHandle> face;
  float emSize = 12;  // world units
  float ascent = 0;   // of one em
  float descent = 0;
  float lineHeight = 0;
  bool underline = false;
  bool strikeout = false;
  cairo_font_face_t* cairoFace() const;
  const FaceHandle& metrics() const { return *face; }
};

struct GpImage {
  cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
  float dpiX = 96, dpiY = 96;
  std::vector<ARGB> palette;           // indexed images
  std::vector<uint8_t> indices;        // one per pixel for indexed images
  ~GpImage();
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
};

// A cairo ARGB32 image from rows of non-premultiplied ARGB pixels; null when too large.
cairo_surface_t* makeImageSurface(int width, int height);

struct GpState {
  cairo_matrix_t world;
  int pageUnit = 1;  // display
  float pageScale = 1;
  cairo_surface_t* clip = nullptr;  // A8 in device pixels; null: no clip
  int smoothing = 0;
  int textHint = 0;
  int originX = 0, originY = 0;
  GpState() { cairo_matrix_init_identity(&world); }
  GpState(const GpState& o) : GpState() { *this = o; }
  GpState& operator=(const GpState& o);
  ~GpState();
  void setClip(cairo_surface_t* mask);  // takes the reference
};

struct GpGraphics {
  cairo_surface_t* target = nullptr;  // null: nothing is drawn
  // The target's pixels, and its pixels per device unit (its device scale).
  int width = 0, height = 0;
  double scale = 1;
  // A mask (A8) over the target's pixels, drawn on in device units.
  cairo_surface_t* makeMask() const;
  float dpiX = 96, dpiY = 96;
  GpState state;
  std::map<uint32_t, GpState> saved;
  uint32_t nextToken = 1;
  ~GpGraphics();

  cairo_matrix_t deviceMatrix() const;
  // Starts a drawing: a context in world units; finish() applies the clip.
  cairo_t* begin() const;
  void finish(cairo_t* cr) const;
  // Rasterises a path in world units into a device mask.
  cairo_surface_t* maskOf(const GpPath& path) const;
  void combineClip(cairo_surface_t* mask, int gdiMode);
};

// Encoders: the MIME types the graphic service writes.
struct Encoder {
  const char* mime;
  int kind;
};
const std::vector<Encoder>& encoders();
const Encoder* findEncoder(const std::u16string& mime);

// The decoded image of encoded bytes; null when they are no image.
GpImage* decodeImage(const unsigned char* data, size_t size);
// Encodes for an encoder; false when the service cannot write it.
bool encodeImage(const GpImage& image, const Encoder& encoder, int quality, std::string& out);

}  // namespace QxGdiPlus::detail

namespace QxGdiPlus {
// Resets a device context's own mapping (mode, origins, extents, world
// transform) for the span of a call and restores it afterwards.
class DcGuard {
public:
  explicit DcGuard(HDC dc);
  ~DcGuard();
  DcGuard(const DcGuard&) = delete;
  DcGuard& operator=(const DcGuard&) = delete;

private:
  HDC dc_;
};
}  // namespace QxGdiPlus

namespace QxGdiPlus::binding {
// What the one load of the drawing layer found; false makes every wrapper
// caller fall back to GDI.
bool load();
// Test seams: the load fails as if the library were missing, or as if it
// could not make its test path; reset lets the load run again.
enum class Fault { None, NoLibrary, NoTestPath };
void setFault(Fault fault);
void reset();
}  // namespace QxGdiPlus::binding
