// The second metafile record format, carried in EMF comment records: the
// numbers both the recording and the playing use, and the little-endian
// byte writer of its records.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/gdi_types.h"

namespace gdiplus::plus {

inline constexpr uint32_t kCommentId = 0x2B464D45;      // "EMF+" starting a comment's data
inline constexpr uint32_t kVersion = 0xDBC01002;        // signature and graphics version of objects
inline constexpr uint32_t kVersionSignatureMask = 0xFFFFF000;

enum Record : uint16_t {
  kHeader = 0x4001,
  kEndOfFile = 0x4002,
  kComment = 0x4003,
  kGetDC = 0x4004,
  kObject = 0x4008,
  kClear = 0x4009,
  kFillRects = 0x400A,
  kDrawRects = 0x400B,
  kFillPolygon = 0x400C,
  kDrawLines = 0x400D,
  kFillEllipse = 0x400E,
  kDrawEllipse = 0x400F,
  kFillPath = 0x4014,
  kDrawPath = 0x4015,
  kDrawBeziers = 0x4019,
  kDrawImage = 0x401A,
  kDrawImagePoints = 0x401B,
  kDrawString = 0x401C,
  kSetRenderingOrigin = 0x401D,
  kSetAntiAliasMode = 0x401E,
  kSetTextRenderingHint = 0x401F,
  kSetInterpolationMode = 0x4021,
  kSetPixelOffsetMode = 0x4022,
  kSetCompositingQuality = 0x4024,
  kSave = 0x4025,
  kRestore = 0x4026,
  kSetWorldTransform = 0x402A,
  kResetWorldTransform = 0x402B,
  kMultiplyWorldTransform = 0x402C,
  kTranslateWorldTransform = 0x402D,
  kScaleWorldTransform = 0x402E,
  kRotateWorldTransform = 0x402F,
  kSetPageTransform = 0x4030,
  kResetClip = 0x4031,
  kSetClipRect = 0x4032,
  kSetClipPath = 0x4033,
  kSetClipRegion = 0x4034,
  kOffsetClip = 0x4035,
  kDrawDriverString = 0x4036,
};

enum ObjectType : uint16_t { kBrush = 1, kPen = 2, kPath = 3, kRegion = 4, kImage = 5, kFont = 6, kFormat = 7 };

// Record flags: a solid colour in place of a brush id; 16-bit integer coordinates;
// an object continued in the next record; transforms applied after the current one.
inline constexpr uint16_t kSolidColour = 0x8000, kCompressed = 0x4000, kContinued = 0x8000, kAppend = 0x2000;
// Most object ids a metafile holds.
inline constexpr int kObjects = 64;
// Object bytes in one record; a larger object is continued.
inline constexpr size_t kObjectChunk = 32000;

// Pen data flags.
enum PenFlags : uint32_t {
  kPenTransform = 0x1,
  kPenStartCap = 0x2,
  kPenEndCap = 0x4,
  kPenJoin = 0x8,
  kPenMiterLimit = 0x10,
  kPenLineStyle = 0x20,
  kPenDashedLineCap = 0x40,
  kPenDashedLineOffset = 0x80,
  kPenDashedLine = 0x100,
  kPenNonCenter = 0x200,
  kPenCompoundLine = 0x400,
  kPenCustomStartCap = 0x800,
  kPenCustomEndCap = 0x1000,
};

// Linear-gradient brush data flags.
inline constexpr uint32_t kBrushPath = 0x1, kBrushTransform = 0x2, kBrushPresetColours = 0x4, kBrushBlendH = 0x8,
                          kBrushBlendV = 0x10;

// Region node types.
inline constexpr uint32_t kNodeRect = 0x10000000, kNodePath = 0x10000001, kNodeEmpty = 0x10000002,
                          kNodeInfinite = 0x10000003;

class Bytes {
public:
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& rect(double x, double y, double w, double h) { return f32(float(x)).f32(float(y)).f32(float(w)).f32(float(h)); }
  // The six numbers of an affine matrix in the format's order.
  Bytes& matrix(const cairo_matrix_t& m) {
    return f32(float(m.xx)).f32(float(m.yx)).f32(float(m.xy)).f32(float(m.yy)).f32(float(m.x0)).f32(float(m.y0));
  }
  Bytes& bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + n);
    return *this;
  }
  Bytes& pad() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
  // Appends one record: type, flags, sizes, then the data padded to four bytes.
  Bytes& record(uint16_t type, uint16_t flags, const Bytes& data) {
    const size_t n = (data.b.size() + 3) / 4 * 4;
    u16(type).u16(flags).u32(uint32_t(12 + n)).u32(uint32_t(n));
    b.insert(b.end(), data.b.begin(), data.b.end());
    b.insert(b.end(), n - data.b.size(), 0);
    return *this;
  }
  std::vector<uint8_t> b;
};

}  // namespace gdiplus::plus
