// Drawings kept for drawing again: the covered pixels of shapes and the
// answers of callers (a text box's layout), in one store a thread with one
// byte bound, each entry under a kind and a 64-bit key of everything it
// depends on. Entries unused for long make room for new ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <cairo.h>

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
// Fills the glyph in an opaque colour on the image hdc draws on, from its coverage (smoothed as
// glyph outlines are) kept in the drawing store under the outline, the matrix's linear part
// and the origin's step; the first time, `outline` appends the glyph's path to a context whose
// matrix is set (glyph units) and the coverage is made and kept. False, nothing drawn, where
// the glyph is not drawn so: a target that is no window-sized ARGB32 image, a glyph larger than
// 256 pixels a side, or one not whole inside the clip and the surface.
bool fillKeptGlyph(HDC hdc, const KeptGlyph& glyph, COLORREF colour, const std::function<void(cairo_t*)>& outline);
// An A8 coverage laid over an ARGB32 image at (x, y) in an opaque pixel (0xFFRRGGBB), mixed
// as the renderer's smoothed fill mixes a partly covered pixel.
void blendCoverage(const unsigned char* mask, int maskStride, int width, int height, unsigned char* data,
                   int stride, int x, int y, uint32_t pixel);

// What this thread's store holds, for tests and benches.
struct KeptTotals {
  size_t bytes = 0;
  size_t shapes = 0;
  size_t answers = 0;
  size_t glyphs = 0;  // among the answers
};
KeptTotals keptTotals();

}  // namespace gdi
