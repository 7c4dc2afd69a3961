// Drawings kept for drawing again: the covered pixels of shapes and the
// answers of callers (a text box's layout), in one store a thread with one
// byte bound, each entry under a kind and a 64-bit key of everything it
// depends on. Entries unused for long make room for new ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "gdi/gdi_types.h"

namespace gdi {

class KeptAnswer {
public:
  virtual ~KeptAnswer() = default;
  // The heap bytes the answer holds, itself included (what it counts against the bound).
  virtual size_t keptBytes() const = 0;

private:
  friend struct KeptUse;
  mutable uint64_t lastUse_ = 0;  // the store's clock at its last use
};

// Kinds of kept answers.
enum class KeptKind : uint32_t { TextLayout = 1, GlyphCoverage = 2, ShownFormat = 3 };

// The answer kept under kind and key, or null. Holding it keeps it alive
// after the store drops it.
std::shared_ptr<const KeptAnswer> findKeptAnswer(KeptKind kind, uint64_t key);
// Keeps answer under kind and key (in place of one kept there before); false
// when the store is full of answers still in use.
bool keepAnswer(KeptKind kind, uint64_t key, std::shared_ptr<const KeptAnswer> answer);
// True the second time (and after) key is asked about lately: for answers
// worth keeping only when they come again.
bool askedBefore(KeptKind kind, uint64_t key);
// Marks a use of answer, held since it was found or kept on this thread: the
// store keeps it as if it had been found again.
void markKeptUse(const KeptAnswer& answer);
// This thread's store, to tell answers held across threads apart.
const void* keptStoreOfThisThread();
// Drops everything this thread keeps (tests: a drawing made afresh).
void dropKeptDrawings();

// A glyph to fill from its kept coverage: what names its outline (the same two digests for the
// same contours and fill rule, wherever they come from) and the matrix from its units to the
// device pixels of the context it is drawn on.
struct KeptGlyph {
  uint64_t outline = 0, check = 0;
  bool evenOdd = false;
  cairo_matrix_t toDevice{1, 0, 0, 1, 0, 0};
};
// Where a glyph's origin falls within its pixel is counted in this many steps a pixel: glyphs
// whose origins fall on the same step share one coverage (moved by at most half a step).
inline constexpr int kGlyphSteps = 64;
// A glyph's outline as fillKeptGlyph takes it the first time: figures of lines, quadratic and
// cubic curves in glyph units, each closed by the next moveTo and at the end. The points go
// through the glyph's matrix to device pixels (1/64, y up) as they come.
class GlyphPath {
public:
  void moveTo(double x, double y) {
    endFigure();
    add(x, y, FT_CURVE_TAG_ON);
  }
  void lineTo(double x, double y) { add(x, y, FT_CURVE_TAG_ON); }
  void quadTo(double cx, double cy, double x, double y) {
    add(cx, cy, FT_CURVE_TAG_CONIC);
    add(x, y, FT_CURVE_TAG_ON);
  }
  // A point as FreeType's outlines hold them (tag FT_CURVE_TAG_ON, _CONIC or _CUBIC; two conic
  // points in a row imply the point on the curve between them), the first of its figure or not.
  void outlinePoint(double x, double y, char tag, bool first) {
    if (first) endFigure();
    add(x, y, tag);
  }
  void cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    add(x1, y1, FT_CURVE_TAG_CUBIC);
    add(x2, y2, FT_CURVE_TAG_CUBIC);
    add(x, y, FT_CURVE_TAG_ON);
  }

private:
  friend struct GlyphPathAccess;
  // Points further out than this (pixels) make no coverage.
  static constexpr double kFarthest = 1 << 20;
  void add(double x, double y, char tag) {
    const double dx = m_.xx * x + m_.xy * y + m_.x0, dy = m_.yx * x + m_.yy * y + m_.y0;
    if (!(dx > -kFarthest && dx < kFarthest && dy > -kFarthest && dy < kFarthest)) {
      far_ = true;
      return;
    }
    const double fx = dx * 64, fy = -dy * 64;
    const FT_Pos px = fx >= 0 ? FT_Pos(fx + 0.5) : -FT_Pos(0.5 - fx), py = fy >= 0 ? FT_Pos(fy + 0.5) : -FT_Pos(0.5 - fy);
    points_.push_back(FT_Vector{px, py});
    tags_.push_back(tag);
    if (px < x0_) x0_ = px;
    if (px > x1_) x1_ = px;
    if (py < y0_) y0_ = py;
    if (py > y1_) y1_ = py;
  }
  void endFigure() {
    if (points_.size() > figureStart_) ends_.push_back(short(points_.size() - 1));
    figureStart_ = points_.size();
  }
  cairo_matrix_t m_{1, 0, 0, 1, 0, 0};
  std::vector<FT_Vector> points_;
  std::vector<char> tags_;
  std::vector<short> ends_;
  size_t figureStart_ = 0;
  FT_Pos x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  bool far_ = false;
};
// Fills the glyph in an opaque colour on the image hdc draws on, from its coverage (smoothed as
// glyph outlines are) kept in the drawing store under the outline, the matrix's linear part
// and the origin's step; the first time, `outline` gives the glyph's figures and the coverage
// is made and kept. False, nothing drawn (and nothing kept), where the glyph is not drawn so:
// a target that is no window-sized ARGB32 image, a glyph larger than 256 pixels a side, or
// one not whole inside the clip and the surface.
bool fillKeptGlyph(HDC hdc, const KeptGlyph& glyph, COLORREF colour, const std::function<void(GlyphPath&)>& outline);
// Glyphs from their kept coverages as above, a run at a time: all drawn, or none where one cannot
// be, or where two would meet (the renderer mixes those through one mask). `outline` gives the
// figures of the n-th glyph; `held`, when given, must hold each glyph's box too. Mixed with the
// bias of blendCoverage.
bool fillKeptGlyphs(HDC hdc, const KeptGlyph* glyphs, size_t count, COLORREF colour, unsigned bias,
                    const std::function<void(size_t, GlyphPath&)>& outline,
                    const std::function<bool(int, int, int, int)>& held = {});
// The rounding biases of the renderer's products: its smoothed fills' and its glyphs'.
inline constexpr unsigned kFillBias = 0x7f, kGlyphBias = 0x80;
// An A8 coverage laid over an ARGB32 image at (x, y) in an opaque pixel (0xFFRRGGBB), mixed
// as the renderer mixes a partly covered pixel of a smoothed fill (kFillBias) or a glyph
// (kGlyphBias).
void blendCoverage(const unsigned char* mask, int maskStride, int width, int height, unsigned char* data,
                   int stride, int x, int y, uint32_t pixel, unsigned bias);

// What this thread's store holds, for tests and benches.
struct KeptTotals {
  size_t bytes = 0;
  size_t shapes = 0;
  size_t answers = 0;
  size_t glyphs = 0;  // among the answers
};
KeptTotals keptTotals();

}  // namespace gdi
