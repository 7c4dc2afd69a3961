// Playing metafiles that hold records of the second format: those records
// draw through this library (smoothed as they ask), the GDI records written
// as their fallback are passed over, GDI records meant to be played are. The
// bytes come from outside: every field is read through bounds checks, counts
// are checked against the bytes left before anything is made, objects are
// kept by their 64 ids, nesting of metafiles and saved states is limited.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emfplus.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gp_objects.h"
#include "gp_record.h"
#include "win32/com_stream.h"

namespace gdiplus {
namespace {

// Metafiles drawn inside metafiles, at most.
constexpr int kMaxNesting = 8;
// Saved states kept, at most.
constexpr size_t kMaxSaves = 1024;
// Region nodes read, at most, and their depth.
constexpr uint32_t kMaxRegionNodes = 4096;
// readNode calls itself for both sides of a combination, so this bounds the stack it can use. The
// root has depth 0, so depth 64 is still read and 65 makes the whole region fail.
constexpr int kMaxRegionDepth = 64;

// Raised by playPlusMetafile while it plays and lowered when it is done. Zero on entry marks the
// outermost playing, the one that refills the budget.
thread_local int t_nesting = 0;
// Records a playing and the metafiles nested in it may play; a metafile drawn costs a thousand.
// (Each level can draw the one inside it many times over.)
constexpr long kRecordBudget = 2000000;
// What is left of the budget on this thread. record() takes one per record and a metafile image
// takes 1000 more, so 2000000 pays for at most 1998 such draws at 1001 apiece. Once it is at zero
// or below, playGdi() also stops the GDI records.
thread_local long t_budget = 0;

// A bounded reader over bytes it does not own, so the buffer must outlive it. Failure sticks:
// after one read that does not fit, later reads give zero and left() gives 0. That lets callers
// read a run of fields and ask ok() once, before they use the values.
class In {
public:
  In(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  bool ok() const { return m_ok; }
  size_t left() const { return m_ok ? m_n - m_at : 0; }
  // Unchecked: call fits() or left() before reading through this pointer.
  const uint8_t* here() const { return m_p + m_at; }
  bool skip(size_t n) {
    // m_at never passes m_n, so the subtraction cannot wrap; m_at + n could, with a huge n taken
    // from the data.
    if (!m_ok || n > m_n - m_at) return m_ok = false;
    m_at += n;
    return true;
  }
  uint32_t u32() {
    uint32_t v = 0;
    // take() has already moved m_at past the field, hence the step back. memcpy is used because a
    // field may lie at an unaligned address.
    if (take(4)) std::memcpy(&v, m_p + m_at - 4, 4);
    return v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    if (take(2)) std::memcpy(&v, m_p + m_at - 2, 2);
    return v;
  }
  int16_t i16() { return int16_t(u16()); }
  uint8_t u8() { return take(1) ? m_p[m_at - 1] : 0; }
  float f32() {
    const uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // n items of size bytes each fit in what is left.
  bool fits(uint64_t n, size_t size) {
    // Dividing what is left avoids a product that could overflow: 0x40000000 items of 4 bytes
    // would come to 0 in 32 bits and seem to fit. Nothing is consumed here, but a count that does
    // not fit fails the reader for good.
    if (!m_ok || n > (m_n - m_at) / std::max<size_t>(size, 1)) return m_ok = false;
    return true;
  }
  cairo_matrix_t matrix() {
    cairo_matrix_t m;
    // The same order as Bytes::matrix writes, with yx before xy. Comma expressions run left to
    // right, so the fields are taken in that order.
    m.xx = f32(), m.yx = f32(), m.xy = f32(), m.yy = f32(), m.x0 = f32(), m.y0 = f32();
    return m;
  }
  GpRectF rect(bool compressed) {
    if (compressed) {
      // Named values keep the reads in order; as arguments of a function call they could be
      // evaluated in another order.
      const float x = i16(), y = i16(), w = i16(), h = i16();
      return {x, y, w, h};
    }
    const float x = f32(), y = f32(), w = f32(), h = f32();
    return {x, y, w, h};
  }
  GpPointF point(bool compressed) {
    if (compressed) {
      const float x = i16(), y = i16();
      return {x, y};
    }
    const float x = f32(), y = f32();
    return {x, y};
  }

private:
  bool take(size_t n) {
    if (!m_ok || n > m_n - m_at) return m_ok = false;
    m_at += n;
    return true;
  }
  const uint8_t* m_p;
  size_t m_n;
  size_t m_at = 0;
  bool m_ok = true;
};

// A transform the drawing can go through: finite, not nearly flat, within cairo's range.
bool finiteMatrix(const cairo_matrix_t& m) {
  // The bounds also catch infinities and NaN. They matter because a cairo context given a matrix
  // it cannot invert goes into an error state and draws nothing more.
  for (double v : {m.xx, m.yx, m.xy, m.yy})
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return false;
  if (!std::isfinite(m.x0) || !std::isfinite(m.y0) || std::fabs(m.x0) > 1e7 || std::fabs(m.y0) > 1e7) return false;
  // The determinant is the factor by which areas grow. A scale of 1e-5 both ways gives 1e-10 and
  // passes; 1e-7 both ways gives 1e-14 and is refused.
  return std::fabs(m.xx * m.yy - m.xy * m.yx) >= 1e-12;
}

// Only the upper 20 bits are compared, so the low 12, the graphics version, may differ from the
// one written here.
bool readVersion(In& in) { return (in.u32() & plus::kVersionSignatureMask) == (plus::kVersion & plus::kVersionSignatureMask) && in.ok(); }

// Reads count, flags, then the points, then one type byte per point. On failure the path may be
// partly filled, so callers must go by the result.
bool readPath(In& in, GpPath& path) {
  if (!readVersion(in)) return false;
  const uint32_t count = in.u32(), flags = in.u32();
  if (!in.ok() || (flags & 0x1800)) return false;  // relative points and run-length types are not read
  const bool compressed = flags & plus::kCompressed;
  // A point takes 4 bytes compressed or 8 as floats, plus its type byte. Ten points thus need 50
  // or 90 bytes, and this is checked before the vectors are sized from the count.
  if (!in.fits(count, compressed ? 5 : 9) || count > kMaxPathPoints) return false;
  std::vector<GpPointF> points(count);
  for (GpPointF& p : points) p = in.point(compressed);
  path.points = std::move(points);
  path.types.resize(count);
  for (BYTE& t : path.types) t = in.u8();
  path.fillMode = 0;
  return in.ok();
}

// Reads type 0 (solid) and type 4 (linear gradient). For another type it returns false, object()
// leaves the slot empty, and draws that name it are skipped.
bool readBrush(In& in, GpBrush& brush) {
  if (!readVersion(in)) return false;
  const uint32_t type = in.u32();
  if (type == 0) {
    brush.kind = GpBrush::Kind::Solid;
    brush.color = in.u32();
    return in.ok();
  }
  if (type != 4) return false;
  const uint32_t flags = in.u32();
  const int32_t wrap = int32_t(in.u32());
  const GpRectF r = in.rect(false);
  const ARGB c1 = in.u32(), c2 = in.u32();
  // Two words without use here; they must still be consumed so that the matrix is read from its
  // right place.
  in.u32(), in.u32();
  cairo_matrix_t m{1, 0, 0, 1, 0, 0};
  if (flags & plus::kBrushTransform) m = in.matrix();
  // Written as a negated "less than" so that NaN, which fails every comparison, is refused too.
  // Height is left out because the axis does not use it.
  if (!in.ok() || !finiteMatrix(m) || !(std::fabs(r.X) < 1e7f && std::fabs(r.Y) < 1e7f && std::fabs(r.Width) < 1e7f))
    return false;
  // The axis: across the rectangle's width, through its transform.
  double x1 = r.X, y1 = r.Y, x2 = double(r.X) + r.Width, y2 = r.Y;
  // For a rectangle at (10, 20) of width 100 the axis runs from (10, 20) to (110, 20); a brush
  // transform scaling by 2 makes it (20, 40) to (220, 40). The transform is thereby folded into
  // the two points and not kept.
  cairo_matrix_transform_point(&m, &x1, &y1);
  cairo_matrix_transform_point(&m, &x2, &y2);
  brush.kind = GpBrush::Kind::Linear;
  brush.p1 = {REAL(x1), REAL(y1)};
  brush.p2 = {REAL(x2), REAL(y2)};
  brush.color1 = c1, brush.color2 = c2;
  brush.wrap = std::clamp(wrap, 0, 4);
  return true;
}

// The optional fields follow one another in a fixed order with no lengths in between. A field
// whose flag is set must be consumed even when its value is dropped, or what follows, the brush
// last of all, would be read from the wrong bytes.
bool readPen(In& in, GpPen& pen) {
  if (!readVersion(in)) return false;
  in.u32();  // type
  const uint32_t flags = in.u32();
  const uint32_t unit = in.u32();
  pen.width = in.f32();
  // Units 0 and 2 to 6 are kept; 1 and numbers above 6 become 0.
  pen.unit = unit <= 6 && unit != 1 ? int(unit) : 0;
  if (flags & plus::kPenTransform) in.matrix();
  // The cast turns values with the top bit set negative, so they clamp to 0; other values above 2
  // become 2.
  if (flags & plus::kPenStartCap) pen.startCap = std::clamp(int(in.u32()), 0, 2);
  if (flags & plus::kPenEndCap) pen.endCap = std::clamp(int(in.u32()), 0, 2);
  // Clamping and then taking the remainder keeps 0, 1 and 2 and turns 3 and larger values into 0.
  if (flags & plus::kPenJoin) pen.join = std::clamp(int(in.u32()), 0, 3) % 3;
  if (flags & plus::kPenMiterLimit) pen.miterLimit = in.f32();
  if (flags & plus::kPenLineStyle) pen.dashStyle = std::clamp(int(in.u32()), 0, 5);
  if (flags & plus::kPenDashedLineCap) pen.dashCap = std::clamp(int(in.u32()), 0, 3);
  if (flags & plus::kPenDashedLineOffset) pen.dashOffset = in.f32();
  if (flags & plus::kPenDashedLine) {
    const uint32_t n = in.u32();
    // Checked before resize, so that a false count cannot ask for a huge allocation.
    if (!in.fits(n, 4)) return false;
    pen.dashes.resize(n);
    for (REAL& d : pen.dashes) d = in.f32();
  }
  if (flags & plus::kPenNonCenter) in.u32();
  if (flags & plus::kPenCompoundLine) {
    const uint32_t n = in.u32();
    if (!in.fits(n, 4)) return false;
    in.skip(size_t(n) * 4);
  }
  // Custom caps are not drawn: their bytes are passed over.
  for (uint32_t f : {plus::kPenCustomStartCap, plus::kPenCustomEndCap})
    if (flags & f) {
      const uint32_t n = in.u32();
      if (!in.skip(n)) return false;
    }
  if (!in.ok() || !std::isfinite(pen.width) || !std::isfinite(pen.miterLimit) || !std::isfinite(pen.dashOffset))
    return false;
  // One dash that is zero, negative or not finite turns the whole pen solid; the pen itself is
  // still accepted.
  for (REAL d : pen.dashes)
    if (!(d > 0) || !std::isfinite(d)) pen.dashStyle = 0;
  // Style 5 takes its pattern from the dashes read above, so without them it falls back to a solid
  // line.
  if (pen.dashStyle == 5 && pen.dashes.empty()) pen.dashStyle = 0;
  // The brush carries its own version word and closes the pen's data. A pen whose brush cannot be
  // read is refused as a whole.
  return readBrush(in, pen.brush);
}

// A region as combine operations on paths in world units; the first replaces.
struct RegionOps {
  // Applied in list order: the path is combined by mode with the result of the operations before
  // it.
  struct Op {
    int mode;
    std::shared_ptr<GpPath> path;  // null: everything
  };
  std::vector<Op> ops;
  // Once false the region is unusable, whatever ops holds; object() then empties the slot.
  bool ok = true;
};

// Flattens the tree into a list. The left side inherits the node's mode and the right side gets
// the node's type as its mode. A root of type 2 over a type 1 node (A, B) and a shape C gives A
// with 0, B with 1, C with 2. nodes is shared by the whole tree, so it limits wide trees as depth
// limits deep ones.
void readNode(In& in, RegionOps& out, int mode, int depth, uint32_t& nodes) {
  if (!in.ok() || depth > kMaxRegionDepth || ++nodes > kMaxRegionNodes) {
    out.ok = false;
    return;
  }
  const uint32_t type = in.u32();
  if (type >= 1 && type <= 5) {
    readNode(in, out, mode, depth + 1, nodes);
    // The right-hand side of a combination must be one shape to be applied in turn.
    const size_t before = out.ops.size();
    // Types 1 to 5 serve directly as combine modes here. A right side that is itself a combination
    // adds two operations or more and is refused, since a list applied in turn cannot express A
    // with (B with C).
    readNode(in, out, int(type), depth + 1, nodes);
    if (out.ops.size() != before + 1) out.ok = false;
    return;
  }
  auto path = std::make_shared<GpPath>();
  if (type == plus::kNodeRect) {
    const GpRectF r = in.rect(false);
    path->start({r.X, r.Y});
    path->add({r.X + r.Width, r.Y}, kLine);
    path->add({r.X + r.Width, r.Y + r.Height}, kLine);
    path->add({r.X, r.Y + r.Height}, kLine);
    path->closeFigure();
  } else if (type == plus::kNodePath) {
    const uint32_t length = in.u32();
    if (!in.fits(length, 1)) {
      out.ok = false;
      return;
    }
    // A reader of its own keeps the path inside its announced length. The outer reader then moves
    // on by that length, however much of it readPath used.
    In sub(in.here(), length);
    in.skip(length);
    if (!readPath(sub, *path)) out.ok = false;
  } else if (type == plus::kNodeInfinite) {
    // Null stands for everything. An empty node instead keeps its path with no points, which
    // stands for nothing, so the two must not be confused.
    path.reset();
  } else if (type != plus::kNodeEmpty) {
    out.ok = false;
    return;
  }
  out.ops.push_back({mode, path});
}

struct Font {
  std::unique_ptr<GpFont> font;
  REAL em = 0;
  int unit = 0;
};

// One slot of the object table. Type 0 means empty; otherwise only the member that goes with the
// type holds anything, so check the type before using a member. Assigning a fresh Object frees the
// image and font held before.
struct Object {
  uint16_t type = 0;
  GpPath path;
  GpBrush brush;
  GpPen pen;
  RegionOps region;
  std::unique_ptr<GpImage> image;
  Font font;
  GpStringFormat format;
};

// Returns a new image that the caller owns, or null when the data cannot be used; object() puts it
// into the slot.
GpImage* readImage(In& in) {
  if (!readVersion(in)) return nullptr;
  const uint32_t type = in.u32();
  if (type == 2) {
    in.u32();  // metafile type
    const uint32_t size = in.u32();
    if (!in.fits(size, 1)) return nullptr;
    HENHMETAFILE emf = SetEnhMetaFileBits(size, in.here());
    if (!emf) return nullptr;
    GpMetafile* m = nullptr;
    // The 1 is the deleteEmf argument: the metafile takes over the handle and deletes it later. If
    // creation fails, m stays null and is returned so.
    GdipCreateMetafileFromEmf(emf, 1, &m);
    return m;
  }
  if (type != 1) return nullptr;
  const int32_t w = int32_t(in.u32()), h = int32_t(in.u32()), stride = int32_t(in.u32());
  const uint32_t format = in.u32(), kind = in.u32();
  // 32767 is the largest side of a cairo image surface. The signed reads above make huge values
  // negative, which are refused here as well.
  if (!in.ok() || w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
  if (kind == 1) {
    // Encoded bytes (PNG, JPEG, ...), decoded by the graphic service.
    IStream* s = nullptr;
    // The 1 makes the stream free its memory at the last Release.
    if (CreateStreamOnHGlobal(nullptr, 1, &s) != S_OK || !s) return nullptr;
    ULONG done = 0;
    s->Write(in.here(), ULONG(std::min<size_t>(in.left(), 1u << 30)), &done);
    // Writing leaves the position at the end, so without this the loader would find no bytes.
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    GpImage* image = nullptr;
    GdipLoadImageFromStream(s, &image);
    s->Release();
    return image;
  }
  // Pixels, rows from the top: 32 bits with or without alpha, or 24 bits.
  const int bytesPerPixel = format == PixelFormat24bppRGB ? 3 : 4;
  if (kind != 0 || (format != PixelFormat32bppARGB && format != PixelFormat32bppRGB && format != PixelFormat32bppPARGB &&
                    format != PixelFormat24bppRGB))
    return nullptr;
  // A row must hold its pixels: ten at 24 bits need a stride of at least 30. This refuses negative
  // strides as well. The product is taken in 64 bits, as stride times height can exceed 32; once
  // it fits, the pixel reads below stay inside the data.
  if (stride < w * bytesPerPixel || !in.fits(uint64_t(stride) * uint64_t(h), 1)) return nullptr;
  cairo_surface_t* s = makeSurface(w, h);
  if (!s) return nullptr;
  // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
  // or it may go on using what it had cached.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int outStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = in.here() + size_t(y) * stride;
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * outStride);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + size_t(x) * bytesPerPixel;
      // Without an alpha channel the pixel is opaque; the fourth byte of the 32-bit layout is
      // ignored.
      const uint32_t a = format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB ? p[3] : 255;
      uint32_t r = p[2], g = p[1], b = p[0];
      // Cairo keeps colours multiplied by alpha: red 200 at alpha 128 becomes 200 * 128 / 255 =
      // 100.
      if (format == PixelFormat32bppARGB) r = r * a / 255, g = g * a / 255, b = b * a / 255;
      // Premultiplied input may hold a colour above its alpha, which cairo does not allow: red 150
      // at alpha 100 is cut to 100.
      r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
      out[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(s);
  auto* image = new GpImage;
  image->surface = s;
  image->width = w, image->height = h;
  // Pixels of the four accepted layouts were converted above, so the source format no longer
  // applies.
  image->format = PixelFormat32bppARGB;
  return image;
}

// Reads size, unit, style, one unused word, then the family name as a count of 16-bit units and
// the units themselves. Names beyond 256 units are refused.
bool readFont(In& in, Font& f) {
  if (!readVersion(in)) return false;
  const REAL em = in.f32();
  const uint32_t unit = in.u32();
  const uint32_t style = in.u32();
  in.u32();
  const uint32_t length = in.u32();
  if (!in.fits(length, 2) || length > 256) return false;
  GpFontFamily family;
  for (uint32_t i = 0; i < length; ++i) family.name.push_back(char16_t(in.u16()));
  if (!in.ok() || !(em > 0) || !(em < 1e6f)) return false;
  f.em = em;
  // Units 0 and 2 to 6 are kept, others become 2; readPen falls back to 0 instead.
  f.unit = unit == 0 || (unit >= 2 && unit <= 6) ? int(unit) : 2;
  GpFont* font = nullptr;
  if (GdipCreateFont(&family, em, int(style & 15), f.unit, &font) != Ok) return false;
  f.font.reset(font);
  return true;
}

// The state of one playing of one metafile. playRecord hands it the comments; comment() splits
// them into records, and record() changes the state or draws through m_g. The object table,
// transforms and saves last from one comment to the next, so one Player must see the whole
// metafile in order.
class Player {
public:
  Player(const GpGraphics& modes, HDC dc) : m_modes(modes), m_dc(dc) {}
  ~Player() {
    if (m_g) GdipDeleteGraphics(m_g);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The comment's records after "EMF+"; false once they break off.
  bool comment(const uint8_t* p, size_t n);
  // Whether the GDI record now met is to be played.
  bool playGdi() const { return t_budget > 0 && (!m_seen || m_gdiOpen); }
  bool seen() const { return m_seen; }
  // Only stores the matrix. It must be called before graphics() makes m_g, or the placing waits
  // until the next applyWorld().
  void setBase(const cairo_matrix_t& base) { m_base = base; }

private:
  bool record(uint16_t type, uint16_t flags, In& in);
  bool object(uint16_t flags, In& in);
  void applyWorld();
  GpGraphics* graphics();
  const GpBrush* brushOf(uint16_t flags, uint32_t value, GpBrush& solid) const;
  const GpPen* penOf(uint32_t id) const;
  void setClip(const RegionOps& region, int mode);

  // A reference: the caller's graphics must outlive the player.
  const GpGraphics& m_modes;
  HDC m_dc;
  // Owned, and made on first use by graphics(); null until then, or if making it failed.
  GpGraphics* m_g = nullptr;
  cairo_matrix_t m_base{1, 0, 0, 1, 0, 0};
  // The metafile's own world transform, kept apart from m_g->world, which holds the product with
  // page and base. Multiplying a record's matrix into that product would apply it on the wrong
  // side of the page scale.
  cairo_matrix_t m_world{1, 0, 0, 1, 0, 0};
  int m_pageUnit = 1;
  double m_pageScale = 1, m_dpiX = 96, m_dpiY = 96;
  // m_seen is set by a complete header, m_gdiOpen holds only while the last record was kGetDC, and
  // m_ended stops further reading in comment().
  bool m_seen = false, m_gdiOpen = false, m_ended = false;
  // Indexed by ids from the file, so a check against kObjects must come before each use.
  std::array<Object, plus::kObjects> m_objects;
  // A continued object being gathered: its id, type and bytes so far.
  int m_pendingId = -1;
  uint16_t m_pendingType = 0;
  // The size of the whole object as its first piece announced it; later pieces must repeat it.
  uint32_t m_pendingTotal = 0;
  std::vector<uint8_t> m_pending;
  struct Saved {
    // The number the metafile gave this save, by which a restore finds it; state is the token from
    // GdipSaveGraphics.
    uint32_t index;
    GraphicsState state;
    cairo_matrix_t world;
    int pageUnit;
    double pageScale;
  };
  std::vector<Saved> m_saves;
};

// Makes the graphics when a record first needs it, with the caller's modes and the transform
// gathered so far. It can return null, so callers must check.
GpGraphics* Player::graphics() {
  if (!m_g && GdipCreateFromHDC(m_dc, &m_g) == Ok) {
    m_g->smoothing = m_modes.smoothing;
    m_g->textHint = m_modes.textHint;
    m_g->interpolation = m_modes.interpolation;
    applyWorld();
  }
  return m_g;
}

// Must follow every change of m_world, m_pageUnit or m_pageScale. Before m_g exists it does
// nothing, as graphics() calls it after making one.
void Player::applyWorld() {
  if (!m_g) return;
  // World, then the page's unit and scale in the recording's resolution, then the placing.
  double fx = 1, fy = 1;
  // Factors from page units to pixels. At 96 dots an inch, unit 3 gives 96 / 72 = 1.333, unit 5
  // gives 0.32 and unit 6 about 3.78; units 1 and 2 stay at 1.
  switch (m_pageUnit) {
    case 3: fx = m_dpiX / 72, fy = m_dpiY / 72; break;
    case 4: fx = m_dpiX, fy = m_dpiY; break;
    case 5: fx = m_dpiX / 300, fy = m_dpiY / 300; break;
    case 6: fx = m_dpiX / 25.4, fy = m_dpiY / 25.4; break;
    default: break;
  }
  cairo_matrix_t page, m, out;
  cairo_matrix_init_scale(&page, fx * m_pageScale, fy * m_pageScale);
  // cairo_matrix_multiply applies its first matrix first. With a world shift of 10 and a page
  // scale of 2, the origin lands at 20.
  cairo_matrix_multiply(&m, &m_world, &page);
  cairo_matrix_multiply(&out, &m, &m_base);
  m_g->world = out;
  // Unit 2 is the pixel: the page's scaling is already in the matrix and must not be applied
  // again.
  m_g->pageUnit = 2;
  m_g->pageScale = 1;
}

// With kSolidColour the value is the colour itself and the result points at solid, which must live
// as long as the result is used. Otherwise the value is an object id; null means that slot holds
// no brush.
const GpBrush* Player::brushOf(uint16_t flags, uint32_t value, GpBrush& solid) const {
  if (flags & plus::kSolidColour) {
    solid.kind = GpBrush::Kind::Solid;
    solid.color = value;
    return &solid;
  }
  if (value >= uint32_t(plus::kObjects) || m_objects[value].type != plus::kBrush) return nullptr;
  return &m_objects[value].brush;
}

const GpPen* Player::penOf(uint32_t id) const {
  if (id >= uint32_t(plus::kObjects) || m_objects[id].type != plus::kPen) return nullptr;
  return &m_objects[id].pen;
}

// One comment can hold several records. playRecord ignores the result, so false gives up the rest
// of this comment only and the next one is still read.
bool Player::comment(const uint8_t* p, size_t n) {
  In in(p, n);
  while (in.left() >= 12 && !m_ended) {
    const uint16_t type = in.u16(), flags = in.u16();
    const uint32_t size = in.u32(), dataSize = in.u32();
    // size counts the 12 header bytes and the padding, dataSize the data alone. Testing size < 12
    // first keeps size - 12 from wrapping.
    if (size < 12 || size - 12 > in.left() || dataSize > size - 12) return false;
    // The record gets a reader over its own data only and cannot run into the next one. Moving on
    // by size keeps the records in step, however little record() reads.
    In data(in.here(), dataSize);
    in.skip(size - 12);
    if (!m_seen && type != plus::kHeader) continue;  // nothing is read before the header
    if (!record(type, flags, data)) return false;
  }
  return true;
}

// The flags hold the id in the low byte, the type in the next seven bits and the continued mark on
// top: 0x8305 is a piece of a path for slot 5. An object that cannot be read leaves its slot empty
// and still returns true, so that the records after it are played.
bool Player::object(uint16_t flags, In& in) {
  const int id = flags & 0xFF;
  const uint16_t type = (flags >> 8) & 0x7F;
  if (id >= plus::kObjects) return true;
  std::vector<uint8_t> whole;
  const uint8_t* bytes = in.here();
  size_t size = in.left();
  // The last piece does not carry the continued flag; it is known by having the id being gathered.
  // An object of 70000 bytes in chunks of 32000 comes as two flagged pieces and an unflagged one
  // of 6000.
  if ((flags & plus::kContinued) || m_pendingId == id) {
    if (flags & plus::kContinued) {
      const uint32_t total = in.u32();
      if (!in.ok()) return false;
      if (m_pendingId != id || m_pendingType != type) {
        m_pendingId = id, m_pendingType = type, m_pendingTotal = total;
        m_pending.clear();
      }
      // A changed total, one beyond the metafile limit or more bytes than announced drops what was
      // gathered, so m_pending never grows past the announced size.
      if (total != m_pendingTotal || total > gdi::kMaxMetafileBytes || m_pending.size() + in.left() > total) {
        m_pendingId = -1;
        m_pending.clear();
        return true;
      }
      m_pending.insert(m_pending.end(), in.here(), in.here() + in.left());
      return true;
    }
    // The last piece; an object of other bytes than the pieces announced stands alone.
    m_pendingId = -1;
    if (m_pendingType == type && m_pending.size() + in.left() == m_pendingTotal) {
      whole.swap(m_pending);
      whole.insert(whole.end(), in.here(), in.here() + in.left());
      // Taken only after the insert, which may move the vector's bytes.
      bytes = whole.data(), size = whole.size();
    }
    m_pending.clear();
  }
  Object& o = m_objects[size_t(id)];
  // Emptied before reading, so that a failed redefinition does not leave the old object in use.
  o = Object{};
  In d(bytes, size);
  bool ok = false;
  switch (type) {
    case plus::kBrush: ok = readBrush(d, o.brush); break;
    case plus::kPen: ok = readPen(d, o.pen); break;
    case plus::kPath: ok = readPath(d, o.path); break;
    case plus::kRegion: {
      if (!readVersion(d)) break;
      d.u32();  // node count: the tree says it
      uint32_t nodes = 0;
      readNode(d, o.region, 0, 0, nodes);
      ok = o.region.ok && d.ok();
      break;
    }
    case plus::kImage: o.image.reset(readImage(d)), ok = o.image != nullptr; break;
    case plus::kFont: ok = readFont(d, o.font); break;
    case plus::kFormat: {
      // Flags, language and the two alignments; tabs, margins and ranges are not used.
      if (!readVersion(d)) break;
      o.format.flags = int(d.u32() & 0x7FFF);
      o.format.language = LANGID(d.u32());
      const uint32_t align = d.u32(), lineAlign = d.u32();
      ok = d.ok() && align <= 2 && lineAlign <= 2;
      o.format.align = int(align), o.format.lineAlign = int(lineAlign);
      break;
    }
    default: break;  // string formats, image attributes, caps: not used
  }
  // The type is set last, and it is what makes the slot visible to brushOf, penOf and the drawing
  // records.
  if (ok) o.type = type;
  else o = Object{};
  return true;
}

// Combines a region with the clip of the graphics. A single path goes straight there; longer
// lists, or one that is everything, are first built as the clip of a temporary graphics.
void Player::setClip(const RegionOps& region, int mode) {
  GpGraphics* g = graphics();
  if (!g || !region.ok) return;
  if (region.ops.size() == 1 && region.ops[0].path) {
    GdipSetClipPath(g, region.ops[0].path.get(), mode);
    return;
  }
  // The region built on a graphics of its own, then combined with the clip as a whole.
  GpGraphics* r = nullptr;
  if (GdipCreateFromHDC(m_dc, &r) != Ok) return;
  // The region's paths are in world units, so the temporary graphics needs the same transform for
  // them to land in the same place.
  r->world = g->world, r->pageUnit = g->pageUnit, r->pageScale = g->pageScale;
  for (size_t i = 0; i < region.ops.size(); ++i) {
    const RegionOps::Op& op = region.ops[i];
    const int m = i == 0 ? 0 : op.mode;
    if (op.path) {
      GdipSetClipPath(r, op.path.get(), m);
    } else if (m == 0 || m == 2) {
      // Replacing by everything, or adding everything, gives everything: no clip at all.
      GdipResetClip(r);
    } else if (m == 3 || m == 5) {
      // Everything less the region so far.
      GpGraphics* all = nullptr;
      if (GdipCreateFromHDC(m_dc, &all) == Ok) {
        // Modes 3 and 5 with everything both give the complement. A fresh graphics starts
        // unclipped, mode 4 takes r out of it, and the result then replaces r's clip.
        GdipSetClipGraphics(all, r, 4);
        GdipResetClip(r);
        GdipSetClipGraphics(r, all, 0);
        GdipDeleteGraphics(all);
      }
    } else if (m == 4) {
      // Taking everything away leaves nothing, set as a rectangle without size. Mode 1 needs no
      // branch, as intersecting with everything changes nothing.
      GdipSetClipRect(r, -4e6f, -4e6f, 0, 0, 0);
    }
  }
  GdipSetClipGraphics(g, r, mode);
  GdipDeleteGraphics(r);
}

// Plays one record. True also covers records that were skipped, for example for a missing object;
// false makes comment() drop the records left in it, as the budget is spent or the data ran short.
bool Player::record(uint16_t type, uint16_t flags, In& in) {
  if (--t_budget < 0) return false;
  if (type == plus::kHeader) {
    if (m_seen) return true;
    if (!readVersion(in)) return false;
    in.u32();
    const uint32_t dx = in.u32(), dy = in.u32();
    if (!in.ok()) return false;
    m_seen = true;
    // Resolutions outside 1 to 100000 become 96; a zero would flatten the page matrix to nothing.
    m_dpiX = dx >= 1 && dx <= 100000 ? dx : 96;
    m_dpiY = dy >= 1 && dy <= 100000 ? dy : 96;
    return true;
  }
  // GDI records are played only straight after kGetDC. The next record of this format, even an
  // object, closes that again.
  m_gdiOpen = type == plus::kGetDC;
  if (type == plus::kEndOfFile) {
    m_ended = true;
    return true;
  }
  // Handled before graphics() is called, since storing an object needs no graphics.
  if (type == plus::kObject) return object(flags, in);
  GpGraphics* g = graphics();
  if (!g) return true;
  const bool compressed = flags & plus::kCompressed;
  GpBrush solid;
  switch (type) {
    case plus::kClear: {
      GpBrush b;
      b.color = in.u32();
      GpPath all;
      all.start({-4e6f, -4e6f});
      all.add({4e6f, -4e6f}, kLine), all.add({4e6f, 4e6f}, kLine), all.add({-4e6f, 4e6f}, kLine);
      const cairo_matrix_t world = g->world;
      // The rectangle is meant for the whole surface, so the world transform is taken away for the
      // fill and put back after it.
      cairo_matrix_init_identity(&g->world);
      if (in.ok()) GdipFillPath(g, &b, &all);
      g->world = world;
      break;
    }
    case plus::kFillPath:
    case plus::kDrawPath: {
      // The colour or brush id when filling, the pen id when drawing; the path's id is in the low
      // byte of the flags.
      const uint32_t value = in.u32();
      if (!in.ok() || (flags & 0xFF) >= plus::kObjects) break;
      const Object& o = m_objects[flags & 0xFF];
      if (o.type != plus::kPath) break;
      if (type == plus::kFillPath) {
        if (const GpBrush* b = brushOf(flags, value, solid)) GdipFillPath(g, const_cast<GpBrush*>(b), const_cast<GpPath*>(&o.path));
      } else if (const GpPen* p = penOf(value)) {
        GdipDrawPath(g, const_cast<GpPen*>(p), const_cast<GpPath*>(&o.path));
      }
      break;
    }
    case plus::kFillRects:
    case plus::kDrawRects:
    case plus::kFillPolygon:
    case plus::kDrawLines:
    case plus::kDrawBeziers:
    case plus::kFillEllipse:
    case plus::kDrawEllipse: {
      const bool fill = type == plus::kFillRects || type == plus::kFillPolygon || type == plus::kFillEllipse;
      // Fills carry their brush in the data, outlines their pen id in the flags. The word must
      // therefore be read for fills only, or the coordinates would be off by four bytes.
      const uint32_t value = fill ? in.u32() : flags & 0xFF;
      const GpBrush* brush = fill ? brushOf(flags, value, solid) : nullptr;
      const GpPen* pen = fill ? nullptr : penOf(value);
      if (!brush && !pen) break;
      GpPath path;
      if (type == plus::kFillEllipse || type == plus::kDrawEllipse) {
        const GpRectF r = in.rect(compressed);
        if (in.ok()) GdipAddPathEllipse(&path, r.X, r.Y, r.Width, r.Height);
      } else {
        const uint32_t count = in.u32();
        const bool rects = type == plus::kFillRects || type == plus::kDrawRects;
        // A point takes 4 bytes compressed or 8 as floats, a rectangle twice that: three
        // compressed rectangles need 24.
        if (!in.fits(count, (compressed ? 4 : 8) * (rects ? 2 : 1))) return false;
        for (uint32_t i = 0; i < count; ++i) {
          if (rects) {
            const GpRectF r = in.rect(compressed);
            GdipAddPathRectangle(&path, r.X, r.Y, r.Width, r.Height);
            continue;
          }
          const GpPointF p = in.point(compressed);
          if (i == 0) path.start(p);
          else path.add(p, type == plus::kDrawBeziers ? kBezier : kLine);
        }
        // On kDrawLines the bit 0x2000, elsewhere kAppend, asks for the figure to be closed.
        if ((type == plus::kFillPolygon || (type == plus::kDrawLines && (flags & 0x2000))) && count > 0)
          path.closeFigure();
      }
      if (!in.ok()) return false;
      if (brush) GdipFillPath(g, const_cast<GpBrush*>(brush), &path);
      else GdipDrawPath(g, const_cast<GpPen*>(pen), &path);
      break;
    }
    case plus::kDrawImage:
    case plus::kDrawImagePoints: {
      const int id = flags & 0xFF;
      in.u32();  // image attributes
      const int32_t unit = int32_t(in.u32());
      const GpRectF src = in.rect(false);
      if (!in.ok() || id >= plus::kObjects || m_objects[size_t(id)].type != plus::kImage || unit != 2) break;
      GpImage* image = m_objects[size_t(id)].image.get();
      // Charged on top of the one for the record, before the drawing starts, so that metafiles
      // drawing one another many times run out of budget.
      if (image->kind == GpImage::Kind::Metafile && (t_budget -= 1000) < 0) return false;
      if (type == plus::kDrawImage) {
        const GpRectF dst = in.rect(compressed);
        if (in.ok())
          GdipDrawImageRectRect(g, image, dst.X, dst.Y, dst.Width, dst.Height, src.X, src.Y, src.Width, src.Height, 2,
                                nullptr, nullptr, nullptr);
        break;
      }
      // Only the form with three corners is drawn; they fix the parallelogram.
      if (in.u32() != 3) break;
      const GpPointF p0 = in.point(compressed), p1 = in.point(compressed), p2 = in.point(compressed);
      if (!in.ok()) return false;
      // The unit square onto the parallelogram, under the world transform.
      const cairo_matrix_t unitToWorld{double(p1.X) - p0.X, double(p1.Y) - p0.Y, double(p2.X) - p0.X,
                                       double(p2.Y) - p0.Y, p0.X, p0.Y};
      if (!finiteMatrix(unitToWorld)) break;
      const cairo_matrix_t world = g->world;
      // The unit square goes through the parallelogram first and the world second. The old matrix
      // must be put back, since later records rely on it until the next applyWorld().
      cairo_matrix_multiply(&g->world, &unitToWorld, &world);
      GdipDrawImageRectRect(g, image, 0, 0, 1, 1, src.X, src.Y, src.Width, src.Height, 2, nullptr, nullptr, nullptr);
      g->world = world;
      break;
    }
    case plus::kDrawString: {
      const uint32_t value = in.u32();
      const uint32_t formatId = in.u32();
      const uint32_t length = in.u32();
      const GpRectF r = in.rect(false);
      if (!in.fits(length, 2)) return false;
      std::u16string s;
      for (uint32_t i = 0; i < length; ++i) s.push_back(char16_t(in.u16()));
      const int id = flags & 0xFF;
      const GpBrush* brush = brushOf(flags, value, solid);
      if (brush && id < plus::kObjects && m_objects[size_t(id)].type == plus::kFont)
        GdipDrawString(g, s.c_str(), int(s.size()), m_objects[size_t(id)].font.font.get(), &r,
                       formatId < uint32_t(plus::kObjects) && m_objects[formatId].type == plus::kFormat
                           ? &m_objects[formatId].format
                           : nullptr,
                       brush);
      break;
    }
    case plus::kDrawDriverString: {
      const uint32_t value = in.u32(), options = in.u32(), hasMatrix = in.u32(), count = in.u32();
      // Ten bytes a glyph: two for the character and eight for its origin. The characters all come
      // first, then the origins.
      if (!in.fits(count, 10)) return false;
      std::u16string s;
      for (uint32_t i = 0; i < count; ++i) s.push_back(char16_t(in.u16()));
      std::vector<GpPointF> origins(count);
      for (GpPointF& p : origins) p = in.point(false);
      cairo_matrix_t m{1, 0, 0, 1, 0, 0};
      if (hasMatrix) m = in.matrix();
      const int id = flags & 0xFF;
      const GpBrush* brush = brushOf(flags, value, solid);
      // Glyph indices are not drawn: only characters looked up in the font.
      if (!in.ok() || !brush || !(options & 1) || id >= plus::kObjects || m_objects[size_t(id)].type != plus::kFont ||
          !finiteMatrix(m))
        break;
      const cairo_matrix_t world = g->world;
      cairo_matrix_multiply(&g->world, &m, &world);
      drawGlyphRun(*g, *m_objects[size_t(id)].font.font, s.data(), origins.data(), int(count), *brush);
      g->world = world;
      break;
    }
    case plus::kSetAntiAliasMode: {
      // Bit 0 is the on switch and the bits above it the mode: 11 gives mode 5, while 1, on with
      // no mode named, is taken as mode 4.
      const int mode = (flags >> 1) & 0x7F;
      if (mode <= 5) GdipSetSmoothingMode(g, mode == 0 && (flags & 1) ? 4 : mode);
      break;
    }
    case plus::kSetTextRenderingHint: GdipSetTextRenderingHint(g, flags & 0xFF); break;
    case plus::kSetInterpolationMode: GdipSetInterpolationMode(g, flags & 0xFF); break;
    case plus::kSetPixelOffsetMode: GdipSetPixelOffsetMode(g, flags & 0xFF); break;
    case plus::kSetCompositingQuality: GdipSetCompositingQuality(g, flags & 0xFF); break;
    case plus::kSave:
    case plus::kRestore:
    case 0x4028:    // a container without parameters: a save
    case 0x4029: {  // its end: a restore
      const uint32_t index = in.u32();
      if (!in.ok()) return false;
      if (type == plus::kSave || type == 0x4028) {
        if (m_saves.size() >= kMaxSaves) break;
        GraphicsState state = 0;
        GdipSaveGraphics(g, &state);
        // The graphics state knows only the combined matrix, so the world and page values it was
        // made from are saved beside it.
        m_saves.push_back({index, state, m_world, m_pageUnit, m_pageScale});
        break;
      }
      auto it = std::find_if(m_saves.begin(), m_saves.end(), [&](const Saved& s) { return s.index == index; });
      if (it == m_saves.end()) break;
      GdipRestoreGraphics(g, it->state);
      m_world = it->world, m_pageUnit = it->pageUnit, m_pageScale = it->pageScale;
      // Restoring also drops the saves made later: with 1, 2 and 3 kept, restoring 2 leaves only
      // 1.
      m_saves.erase(it, m_saves.end());
      applyWorld();
      break;
    }
    case plus::kSetWorldTransform:
    case plus::kMultiplyWorldTransform: {
      const cairo_matrix_t m = in.matrix();
      if (!in.ok() || !finiteMatrix(m)) break;
      cairo_matrix_t out = m;
      if (type == plus::kMultiplyWorldTransform) {
        // Appending applies m after the present world, otherwise before it. With a world scale of
        // 2, a shift of 10 moves the origin to 10 when appended and to 20 when not.
        if (flags & plus::kAppend) cairo_matrix_multiply(&out, &m_world, &m);
        else cairo_matrix_multiply(&out, &m, &m_world);
      }
      // Two acceptable matrices can have an unacceptable product: scales of 10000 and 10000 make
      // 1e8, beyond the limit of 1e6. The old transform then stays.
      if (!finiteMatrix(out)) break;
      m_world = out;
      applyWorld();
      break;
    }
    case plus::kResetWorldTransform:
      cairo_matrix_init_identity(&m_world);
      applyWorld();
      break;
    case plus::kTranslateWorldTransform:
    case plus::kScaleWorldTransform:
    case plus::kRotateWorldTransform: {
      cairo_matrix_t m;
      if (type == plus::kRotateWorldTransform) {
        const float a = in.f32();
        if (!std::isfinite(a)) break;
        cairo_matrix_init_rotate(&m, double(a) * M_PI / 180);
      } else {
        const float a = in.f32(), b = in.f32();
        if (type == plus::kTranslateWorldTransform) cairo_matrix_init_translate(&m, a, b);
        else cairo_matrix_init_scale(&m, a, b);
      }
      cairo_matrix_t out;
      if (flags & plus::kAppend) cairo_matrix_multiply(&out, &m_world, &m);
      else cairo_matrix_multiply(&out, &m, &m_world);
      if (!in.ok() || !finiteMatrix(out)) break;
      m_world = out;
      applyWorld();
      break;
    }
    case plus::kSetPageTransform: {
      const float scale = in.f32();
      const int unit = flags & 0xFF;
      // The negated comparisons refuse NaN too; a refused record leaves the former unit and scale
      // in force.
      if (!in.ok() || !(scale > 0) || !(scale < 1e6f) || unit < 1 || unit > 6) break;
      m_pageUnit = unit, m_pageScale = scale;
      applyWorld();
      break;
    }
    case plus::kResetClip: GdipResetClip(g); break;
    case plus::kSetClipRect: {
      const GpRectF r = in.rect(false);
      if (in.ok()) GdipSetClipRect(g, r.X, r.Y, r.Width, r.Height, (flags >> 8) & 0xF);
      break;
    }
    case plus::kSetClipPath: {
      const int id = flags & 0xFF;
      if (id < plus::kObjects && m_objects[size_t(id)].type == plus::kPath)
        GdipSetClipPath(g, &m_objects[size_t(id)].path, (flags >> 8) & 0xF);
      break;
    }
    case plus::kSetClipRegion: {
      const int id = flags & 0xFF, mode = (flags >> 8) & 0xF;
      if (id < plus::kObjects && m_objects[size_t(id)].type == plus::kRegion && mode <= 5)
        setClip(m_objects[size_t(id)].region, mode);
      break;
    }
    default: break;  // records not drawn here are passed over
  }
  return true;
}

// What playRecord receives through the LPARAM of the enumeration.
struct Enumeration {
  Player* player;
};

// Called by EnumEnhMetaFile for each record. It returns 1 throughout, so the enumeration goes on
// even after a comment that broke off.
int playRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int objects, LPARAM data) {
  auto* e = reinterpret_cast<Enumeration*>(data);
  if (rec->iType == EMR_HEADER) {
    // Read at the header, before a record of the second format can make the graphics, so that its
    // first transform already includes the placing.
    e->player->setBase(gdi::logicalToDevice(hdc));
    return 1;
  }
  // Sixteen bytes cover the record's type and size, the comment's data size and the id at offset
  // 12.
  if (rec->iType == EMR_GDICOMMENT && rec->nSize >= 16) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(rec);
    uint32_t size = 0, id = 0;
    std::memcpy(&size, bytes + 8, 4);
    std::memcpy(&id, bytes + 12, 4);
    // size counts from the id on. Comparing it with nSize - 12 avoids a sum that could wrap; the 4
    // bytes of the id are then taken off for the player.
    if (id == plus::kCommentId && size >= 4 && size <= rec->nSize - 12) {
      e->player->comment(bytes + 16, size - 4);
      return 1;
    }
  }
  // The end record is passed on even while GDI records are being skipped. Comments with another id
  // also come here and follow playGdi().
  if (rec->iType == EMR_EOF || e->player->playGdi()) PlayEnhMetaFileRecord(hdc, table, rec, UINT(objects));
  return 1;
}

}  // namespace

// Walks the GDI records without playing them and stops at the first comment that carries the id,
// or at the end record.
bool hasPlusRecords(HENHMETAFILE emf) {
  size_t size = 0;
  const BYTE* d = gdi::metafileBytes(emf, &size);
  if (!d || size < 8) return false;
  // The bytes were checked when the metafile was made: each record's size stays inside them.
  for (size_t at = 0; at + 8 <= size;) {
    uint32_t type = 0, n = 0;
    std::memcpy(&type, d + at, 4);
    std::memcpy(&n, d + at + 4, 4);
    // A size below 8 is refused, as a zero would keep the loop at the same place for ever.
    if (n < 8 || n > size - at) return false;
    if (type == EMR_GDICOMMENT && n >= 24) {
      uint32_t id = 0;
      std::memcpy(&id, d + at + 12, 4);
      if (id == plus::kCommentId) return true;
    }
    if (type == EMR_EOF) break;
    at += n;
  }
  return false;
}

// Plays the metafile into rect on dc with the drawing modes of the given graphics. False means
// nothing was played: it holds no records of the second format, or the nesting limit is reached.
bool playPlusMetafile(const GpGraphics& modes, HDC dc, HENHMETAFILE emf, const RECT& rect) {
  if (!hasPlusRecords(emf) || t_nesting >= kMaxNesting) return false;
  // Only the outermost playing refills the budget; if nested ones did, the limit would not hold
  // for the whole.
  if (t_nesting == 0) t_budget = kRecordBudget;
  ++t_nesting;
  bool done = false;
  {
    // The inner block destroys the player, and with it its graphics on dc, before the nesting
    // count goes down.
    Player player(modes, dc);
    Enumeration e{&player};
    EnumEnhMetaFile(dc, emf, playRecord, reinterpret_cast<LPARAM>(&e), &rect);
    done = true;
  }
  --t_nesting;
  return done;
}

}  // namespace gdiplus
