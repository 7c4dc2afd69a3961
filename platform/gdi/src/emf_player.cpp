// The metafile player: EMF and WMF records replayed through the GDI calls on
// a context of its own over the target's surface. One walker serves both the
// check and the playing: it first runs without a context, reading every field
// through bounds-checked readers, and only when all records pass does it run
// again and draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "emf_internal.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"

namespace gdi {
namespace {

// Bounds-checked little-endian fields of one record.
class Fields {
public:
  Fields(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  size_t size() const { return n_; }
  const uint8_t* data() const { return d_; }
  bool has(uint64_t at, uint64_t count) const { return at <= n_ && count <= n_ - at; }
  bool u32(size_t at, uint32_t& v) const {
    if (!has(at, 4)) return false;
    v = uint32_t(d_[at]) | (uint32_t(d_[at + 1]) << 8) | (uint32_t(d_[at + 2]) << 16) | (uint32_t(d_[at + 3]) << 24);
    return true;
  }
  bool i32(size_t at, int32_t& v) const {
    uint32_t u;
    if (!u32(at, u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool u16(size_t at, uint16_t& v) const {
    if (!has(at, 2)) return false;
    v = static_cast<uint16_t>(d_[at] | (d_[at + 1] << 8));
    return true;
  }
  bool i16(size_t at, int16_t& v) const {
    uint16_t u;
    if (!u16(at, u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool f32(size_t at, float& v) const {
    uint32_t u;
    if (!u32(at, u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  bool rect(size_t at, RECT& r) const {
    return i32(at, r.left) && i32(at + 4, r.top) && i32(at + 8, r.right) && i32(at + 12, r.bottom);
  }

private:
  const uint8_t* d_;
  size_t n_;
};

bool failWith(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Font heights beyond this are taken as this (outside files only).
constexpr LONG kMaxFontHeight = 1 << 20;

// The state of one playing: its own context and the metafile's objects.
struct Player {
  DeviceContext* dc = nullptr;
  std::vector<HGDIOBJ> objects;
  std::vector<HGDIOBJ> pending;  // deleted by the file while selected
  Clip initialClip;
  int saves = 0;
  BYTE wmfCharSet = 0;  // character set of the WMF font selected last
  bool ownsDc = true;   // false: a caller's context plays one record

  ~Player() {
    if (dc && ownsDc) DeleteDC(dc);
    for (HGDIOBJ o : objects)
      if (o) DeleteObject(o);
    for (HGDIOBJ o : pending) DeleteObject(o);
  }
  void drop(HGDIOBJ o) {
    if (o && !DeleteObject(o)) pending.push_back(o);
  }
  // Puts an object in a slot (the one before it goes).
  void place(size_t index, HGDIOBJ o) {
    if (index >= objects.size()) {
      if (o) DeleteObject(o);
      return;
    }
    drop(objects[index]);
    objects[index] = o;
  }
  void select(HGDIOBJ o) {
    if (o) SelectObject(dc, o);
  }
  void selectStock(uint32_t index) {
    int stock = static_cast<int>(index & 0x7FFFFFFF);
    if (stock >= 10 && stock <= 17) stock = DEFAULT_GUI_FONT;  // the system fonts
    if (HGDIOBJ o = GetStockObject(stock)) SelectObject(dc, o);
  }
  void remove(size_t index) {
    if (index >= objects.size() || !objects[index]) return;
    HGDIOBJ o = objects[index];
    objects[index] = nullptr;
    // A selected object goes when the context lets it go.
    for (HGDIOBJ* slot : {&dc->pen, &dc->brush, &dc->font})
      if (*slot == o) {
        pending.push_back(o);
        return;
      }
    drop(o);
  }
  void resetClip() { dc->clip = initialClip; }
};

HFONT fontFrom(LOGFONTW lf) {
  lf.lfHeight = std::clamp<LONG>(lf.lfHeight, -kMaxFontHeight, kMaxFontHeight);
  lf.lfWidth = std::clamp<LONG>(lf.lfWidth, -kMaxFontHeight, kMaxFontHeight);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return CreateFontIndirectW(&lf);
}

HPEN penFrom(UINT style, int width, COLORREF colour) {
  HPEN pen = CreatePen(static_cast<int>(style & PS_STYLE_MASK), std::max(width, 0), colour & 0xFFFFFF);
  return pen ? pen : CreatePen(PS_SOLID, 1, colour & 0xFFFFFF);
}

HBRUSH brushFrom(UINT style, COLORREF colour) {
  // Hatches and patterns are drawn as their colour.
  if (style == BS_NULL) {
    const LOGBRUSH none{BS_NULL, 0, 0};
    return CreateBrushIndirect(&none);
  }
  return CreateSolidBrush(colour & 0xFFFFFF);
}

// A bitmap from a packed DIB (header, colours, bits) inside the record.
HBITMAP dibFrom(const Fields& f, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, std::string* why) {
  uint32_t headerSize;
  int32_t width, height;
  uint16_t planes, bits;
  uint32_t compression, used;
  if (!f.has(offBmi, cbBmi) || !f.has(offBits, cbBits) || cbBmi < 40 || !f.u32(offBmi, headerSize) ||
      headerSize < 40 || headerSize > cbBmi || !f.i32(offBmi + 4, width) || !f.i32(offBmi + 8, height) ||
      !f.u16(offBmi + 12, planes) || !f.u16(offBmi + 14, bits) || !f.u32(offBmi + 16, compression) ||
      !f.u32(offBmi + 32, used)) {
    if (why) *why = "a bitmap's header lies outside its record";
    return nullptr;
  }
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 30000 || std::abs(height) > 30000 ||
      compression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    if (why) *why = "a bitmap of a size or kind the player does not draw";
    return nullptr;
  }
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t need = stride * uint64_t(std::abs(height));
  const uint64_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
  if (need > cbBits || colours > 256 || headerSize + colours * 4 > cbBmi) {
    if (why) *why = "a bitmap's bits or colours lie outside its record";
    return nullptr;
  }
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  h.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(info.data(), &h, sizeof h);
  std::memcpy(info.data() + sizeof h, f.data() + offBmi + headerSize, size_t(colours) * 4);
  return CreateDIBitmap(nullptr, &h, CBM_INIT, f.data() + offBits, reinterpret_cast<const BITMAPINFO*>(info.data()),
                        DIB_RGB_COLORS);
}

// Paints the source part of a bitmap (DIB coordinates, rows from the top)
// over a logical rectangle, averaged when the context stretches in halftone.
void paintBitmap(DeviceContext* dc, HBITMAP bitmap, RECT dest, int sx, int sy, int sw, int sh) {
  cairo_surface_t* s = bitmapSurface(bitmap);
  if (!s) return;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  sx = std::clamp(sx, 0, w), sy = std::clamp(sy, 0, h);
  sw = std::clamp(sw, 0, w - sx), sh = std::clamp(sh, 0, h - sy);
  if (sw <= 0 || sh <= 0) return;
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
  cairo_t* cr = cairo_create(part);
  cairo_set_source_surface(cr, s, -sx, -sy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  paintImageSurface(dc, part, dest, dc->stretchMode == HALFTONE);
  cairo_surface_destroy(part);
}

// The bits of a one-bit DIB inside a record (a transfer's mask): set where
// the foreground operation applies.
struct MaskBits {
  int width = 0, height = 0;
  std::vector<uint8_t> set;  // rows from the top
  bool at(int x, int y) const {
    // Outside the mask the foreground applies, as without one.
    if (x < 0 || y < 0 || x >= width || y >= height) return true;
    return set[size_t(y) * size_t(width) + size_t(x)] != 0;
  }
};

bool maskFrom(const Fields& f, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, MaskBits* out,
              std::string* why) {
  uint32_t headerSize, compression;
  int32_t width, height;
  uint16_t bits;
  if (!f.has(offBmi, cbBmi) || !f.has(offBits, cbBits) || cbBmi < 40 || !f.u32(offBmi, headerSize) ||
      headerSize < 40 || headerSize > cbBmi || !f.i32(offBmi + 4, width) || !f.i32(offBmi + 8, height) ||
      !f.u16(offBmi + 14, bits) || !f.u32(offBmi + 16, compression)) {
    if (why) *why = "a mask's header lies outside its record";
    return false;
  }
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 30000 || std::abs(height) > 30000 || bits != 1 ||
      compression != BI_RGB) {
    if (why) *why = "a mask of a size or kind the player does not draw";
    return false;
  }
  const uint64_t stride = (uint64_t(width) + 31) / 32 * 4;
  const int rows = std::abs(height);
  if (stride * uint64_t(rows) > cbBits) {
    if (why) *why = "a mask's bits lie outside its record";
    return false;
  }
  if (!out) return true;
  out->width = width, out->height = rows;
  out->set.assign(size_t(width) * size_t(rows), 0);
  const uint8_t* base = f.data() + offBits;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = base + size_t(height > 0 ? rows - 1 - y : y) * stride;
    for (int x = 0; x < width; ++x) out->set[size_t(y) * size_t(width) + size_t(x)] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return true;
}

// Raster operations by their index (the third byte of the code).
constexpr uint8_t kRopBlack = 0x00, kRopNotSrc = 0x33, kRopXor = 0x66, kRopAnd = 0x88, kRopDest = 0xAA,
                  kRopSrc = 0xCC, kRopOr = 0xEE, kRopPattern = 0xF0, kRopWhite = 0xFF;

// One operation of a transfer over the pixels the mask gives it (all of them
// without a mask): the source part (sw x sh device pixels of the bitmap from
// (sx, sy), rows from the top) landing on the logical rectangle.
void transferPart(DeviceContext* dc, cairo_surface_t* src, int sx, int sy, int sw, int sh, const RECT& dest,
                  uint8_t rop, const MaskBits* mask, int mx, int my, bool foreground) {
  if (rop == kRopDest) return;
  COLORREF brush = 0;
  if (rop == kRopPattern) {
    LOGBRUSH lb{};
    GetBrushInfo(GetCurrentObject(dc, OBJ_BRUSH), &lb);
    if (lb.lbStyle == BS_NULL) return;
    brush = lb.lbColor;
  }
  const bool bitwise = rop == kRopAnd || rop == kRopOr || rop == kRopXor;
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
  if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(part);
    return;
  }
  cairo_surface_flush(src);
  const uint8_t* in = cairo_image_surface_get_data(src);
  const int is = cairo_image_surface_get_stride(src);
  uint8_t* out = cairo_image_surface_get_data(part);
  const int os = cairo_image_surface_get_stride(part);
  // The value that leaves the target unchanged under a bitwise operation.
  const uint32_t keep = rop == kRopAnd ? 0xFFFFFFFFu : 0xFF000000u;
  for (int y = 0; y < sh; ++y) {
    auto* o = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(os));
    const auto* s = reinterpret_cast<const uint32_t*>(in + size_t(sy + y) * size_t(is)) + sx;
    for (int x = 0; x < sw; ++x) {
      const bool mine = !mask || mask->at(mx + x, my + y) == foreground;
      if (!mine) {
        o[x] = bitwise ? keep : 0;
        continue;
      }
      const uint32_t c = s[x] & 0xFFFFFF;
      uint32_t v = c;
      if (rop == kRopBlack) v = 0;
      else if (rop == kRopWhite) v = 0xFFFFFF;
      else if (rop == kRopNotSrc) v = ~c & 0xFFFFFF;
      else if (rop == kRopPattern) v = (uint32_t(GetRValue(brush)) << 16) | (uint32_t(GetGValue(brush)) << 8) | GetBValue(brush);
      o[x] = 0xFF000000u | v;
    }
  }
  cairo_surface_mark_dirty(part);
  const bool smooth = dc->stretchMode == HALFTONE;
  if (bitwise)
    blitSurface(dc, dest, part, 0, 0, sw, sh, rop == kRopAnd ? SRCAND : rop == kRopOr ? SRCPAINT : SRCINVERT, smooth,
                nullptr);
  else
    paintImageSurface(dc, part, dest, smooth);
  cairo_surface_destroy(part);
}

// A block transfer of a record: the source bitmap's part through the
// foreground operation, and where a mask is given and clear, the background one.
void transfer(DeviceContext* dc, HBITMAP bitmap, double sx, double sy, double sw, double sh, const RECT& dest,
              uint8_t fore, uint8_t back, const MaskBits* mask, int mx, int my) {
  cairo_surface_t* s = bitmapSurface(bitmap);
  if (!s || dest.right == dest.left || dest.bottom == dest.top) return;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sw) || !std::isfinite(sh)) return;
  // The source rectangle on the bitmap, at least one pixel.
  const int x0 = int(std::clamp(std::floor(sx), 0.0, double(w - 1)));
  const int y0 = int(std::clamp(std::floor(sy), 0.0, double(h - 1)));
  const int cw = int(std::clamp(std::round(std::fabs(sw)), 1.0, double(w - x0)));
  const int ch = int(std::clamp(std::round(std::fabs(sh)), 1.0, double(h - y0)));
  transferPart(dc, s, x0, y0, cw, ch, dest, fore, mask, mx, my, true);
  if (mask) transferPart(dc, s, x0, y0, cw, ch, dest, back, mask, mx, my, false);
}

// ---------------------------------------------------------------- EMF

// A BITBLT with its source bitmap, or a MASKBLT: checked, and played when
// there is a player. The source position goes through the record's source
// transform to the bitmap's pixels (rows from the top).
bool transferRecord(Player* p, uint32_t type, const Fields& f, std::string* error) {
  int32_t xd = 0, yd = 0, cxd = 0, cyd = 0, xs = 0, ys = 0;
  uint32_t rop = 0, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
  float m[6] = {1, 0, 0, 1, 0, 0};
  bool ok = f.i32(24, xd) && f.i32(28, yd) && f.i32(32, cxd) && f.i32(36, cyd) && f.u32(40, rop) && f.i32(44, xs) &&
            f.i32(48, ys) && f.u32(80, usage) && f.u32(84, offBmi) && f.u32(88, cbBmi) && f.u32(92, offBits) &&
            f.u32(96, cbBits);
  for (int i = 0; ok && i < 6; ++i) ok = f.f32(52 + size_t(i) * 4, m[i]);
  int32_t xm = 0, ym = 0;
  uint32_t offBmiMask = 0, cbBmiMask = 0, offBitsMask = 0, cbBitsMask = 0;
  if (ok && type == EMR_MASKBLT)
    ok = f.i32(100, xm) && f.i32(104, ym) && f.u32(112, offBmiMask) && f.u32(116, cbBmiMask) &&
         f.u32(120, offBitsMask) && f.u32(124, cbBitsMask);
  if (!ok) return failWith(error, "a transfer record is shorter than its kind");
  const bool withMask = type == EMR_MASKBLT && cbBmiMask != 0;
  MaskBits mask;
  std::string why;
  if (withMask && !maskFrom(f, offBmiMask, cbBmiMask, offBitsMask, cbBitsMask, p ? &mask : nullptr, &why))
    return failWith(error, why);
  (void)usage;
  const uint8_t fore = uint8_t(rop >> 16), back = type == EMR_MASKBLT ? uint8_t(rop >> 24) : fore;
  // Sums of a damaged record's fields kept within int.
  auto sum = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const RECT dest{xd, yd, sum(int64_t(xd) + cxd), sum(int64_t(yd) + cyd)};
  if (cbBmi == 0) {
    // No source: the operations that need none fill the rectangle.
    if (!p) return true;
    for (uint8_t r : {fore, back}) {
      if (r == kRopDest || r == kRopSrc || r == kRopNotSrc || r == kRopAnd || r == kRopOr || r == kRopXor) continue;
      if (withMask && r != fore) continue;  // a mask without a source: the foreground only
      HGDIOBJ brush = r == kRopWhite ? GetStockObject(WHITE_BRUSH)
                      : r == kRopBlack ? GetStockObject(BLACK_BRUSH)
                                       : GetCurrentObject(p->dc, OBJ_BRUSH);
      FillRect(p->dc, &dest, reinterpret_cast<HBRUSH>(brush));
      break;
    }
    return true;
  }
  HBITMAP bmp = dibFrom(f, offBmi, cbBmi, offBits, cbBits, &why);
  if (!bmp) return failWith(error, why);
  if (p) {
    // A source transform that is no scale (or not finite) is taken as none.
    bool usable = std::isfinite(m[0]) && std::isfinite(m[3]) && std::isfinite(m[4]) && std::isfinite(m[5]) &&
                  std::isfinite(m[1]) && std::isfinite(m[2]) && m[0] != 0 && m[3] != 0;
    for (float v : m) usable = usable && std::fabs(v) < 1e6f;
    if (!usable) m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = 0, m[5] = 0;
    const double sx = double(m[0]) * xs + double(m[2]) * ys + m[4];
    const double sy = double(m[1]) * xs + double(m[3]) * ys + m[5];
    transfer(p->dc, bmp, sx, sy, double(cxd) * m[0], double(cyd) * m[3], dest, fore, back, withMask ? &mask : nullptr,
             xm, ym);
  }
  DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
  return true;
}

// One EMF record: checked, and played when there is a player.
bool emfRecord(Player* p, uint32_t type, const Fields& f, std::string* error) {
  auto bad = [error](const char* what) { return failWith(error, what); };
  const size_t size = f.size();
  auto points = [&](size_t at, uint32_t count, bool small, std::vector<POINT>& out) {
    const uint64_t each = small ? 4 : 8;
    if (!f.has(at, uint64_t(count) * each)) return false;
    if (!p) return true;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      if (small) {
        int16_t x = 0, y = 0;
        f.i16(at + i * 4, x), f.i16(at + i * 4 + 2, y);
        out[i] = POINT{x, y};
      } else {
        f.i32(at + i * 8, out[i].x), f.i32(at + i * 8 + 4, out[i].y);
      }
    }
    return true;
  };
  int32_t a = 0, b = 0, c = 0, d = 0;
  uint32_t u = 0;
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: {
      const bool small = type >= EMR_POLYBEZIER16;
      std::vector<POINT> pts;
      if (!f.u32(24, u) || !points(28, u, small, pts)) return bad("a poly record's points run past its size");
      if (!p || pts.empty()) return true;
      const DWORD n = static_cast<DWORD>(pts.size());
      switch (small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type) {
        case EMR_POLYBEZIER: PolyBezier(p->dc, pts.data(), n); break;
        case EMR_POLYGON: Polygon(p->dc, pts.data(), int(n)); break;
        case EMR_POLYLINE: Polyline(p->dc, pts.data(), int(n)); break;
        case EMR_POLYBEZIERTO: PolyBezierTo(p->dc, pts.data(), n - n % 3); break;
        default: PolylineTo(p->dc, pts.data(), n); break;
      }
      return true;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      const bool small = type >= EMR_POLYPOLYLINE16;
      uint32_t polys, total;
      if (!f.u32(24, polys) || !f.u32(28, total) || !f.has(32, uint64_t(polys) * 4))
        return bad("a poly-poly record's counts run past its size");
      uint64_t sum = 0;
      std::vector<uint32_t> counts(p ? polys : 0);
      for (uint32_t i = 0; i < polys; ++i) {
        uint32_t n = 0;
        f.u32(32 + size_t(i) * 4, n);
        sum += n;
        if (p) counts[i] = n;
      }
      std::vector<POINT> pts;
      if (sum != total || !points(32 + size_t(polys) * 4, total, small, pts))
        return bad("a poly-poly record's point counts disagree with its size");
      if (!p) return true;
      size_t at = 0;
      for (uint32_t n : counts) {
        if (n >= 2) {
          if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) Polygon(p->dc, pts.data() + at, int(n));
          else Polyline(p->dc, pts.data() + at, int(n));
        }
        at += n;
      }
      return true;
    }
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_MOVETOEX: case EMR_LINETO:
      if (!f.i32(8, a) || !f.i32(12, b)) return bad("a record is shorter than its kind");
      if (!p) return true;
      switch (type) {
        case EMR_SETWINDOWEXTEX: SetWindowExtEx(p->dc, a, b, nullptr); break;
        case EMR_SETWINDOWORGEX: SetWindowOrgEx(p->dc, a, b, nullptr); break;
        case EMR_SETVIEWPORTEXTEX: SetViewportExtEx(p->dc, a, b, nullptr); break;
        case EMR_SETVIEWPORTORGEX: SetViewportOrgEx(p->dc, a, b, nullptr); break;
        case EMR_MOVETOEX: MoveToEx(p->dc, a, b, nullptr); break;
        default: LineTo(p->dc, a, b); break;
      }
      return true;
    case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2: case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR: case EMR_RESTOREDC: case EMR_SELECTCLIPPATH:
    case EMR_SETSTRETCHBLTMODE:
      if (!f.i32(8, a)) return bad("a record is shorter than its kind");
      if (!p) return true;
      switch (type) {
        case EMR_SETMAPMODE: SetMapMode(p->dc, a); break;
        case EMR_SETBKMODE: SetBkMode(p->dc, a); break;
        case EMR_SETPOLYFILLMODE: SetPolyFillMode(p->dc, a); break;
        case EMR_SETROP2: SetROP2(p->dc, a); break;
        case EMR_SETTEXTALIGN: SetTextAlign(p->dc, static_cast<UINT>(a)); break;
        case EMR_SETTEXTCOLOR: SetTextColor(p->dc, static_cast<COLORREF>(a)); break;
        case EMR_SETBKCOLOR: SetBkColor(p->dc, static_cast<COLORREF>(a)); break;
        case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(p->dc, a); break;
        case EMR_RESTOREDC:
          if (a < 0 && -a <= p->saves && RestoreDC(p->dc, a)) p->saves += a;
          break;
        case EMR_SELECTCLIPPATH:
          if (a == RGN_COPY && p->dc->pathState == DeviceContext::PathState::Closed) p->resetClip(), a = RGN_AND;
          SelectClipPath(p->dc, a);
          break;
        default: break;
      }
      return true;
    case EMR_SAVEDC:
      if (p && p->saves < kMaxMetafileSavedStates && SaveDC(p->dc)) ++p->saves;
      return true;
    case EMR_BEGINPATH: case EMR_ENDPATH: case EMR_CLOSEFIGURE: case EMR_ABORTPATH:
      if (!p) return true;
      if (type == EMR_BEGINPATH) BeginPath(p->dc);
      else if (type == EMR_ENDPATH) EndPath(p->dc);
      else if (type == EMR_CLOSEFIGURE) CloseFigure(p->dc);
      else AbortPath(p->dc);
      return true;
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH:
      if (size < 24) return bad("a record is shorter than its kind");
      if (!p) return true;
      if (type == EMR_FILLPATH) FillPath(p->dc);
      else if (type == EMR_STROKEPATH) StrokePath(p->dc);
      else StrokeAndFillPath(p->dc);
      return true;
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_INTERSECTCLIPRECT: case EMR_ROUNDRECT: {
      RECT r;
      if (!f.rect(8, r) || (type == EMR_ROUNDRECT && (!f.i32(24, c) || !f.i32(28, d))))
        return bad("a record is shorter than its kind");
      if (!p) return true;
      if (type == EMR_ELLIPSE) Ellipse(p->dc, r.left, r.top, r.right, r.bottom);
      else if (type == EMR_RECTANGLE) Rectangle(p->dc, r.left, r.top, r.right, r.bottom);
      else if (type == EMR_INTERSECTCLIPRECT) IntersectClipRect(p->dc, r.left, r.top, r.right, r.bottom);
      else Rectangle(p->dc, r.left, r.top, r.right, r.bottom);  // corners drawn square
      return true;
    }
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: {
      float m[6];
      for (int i = 0; i < 6; ++i)
        if (!f.f32(8 + size_t(i) * 4, m[i])) return bad("a record is shorter than its kind");
      if (type == EMR_MODIFYWORLDTRANSFORM && !f.u32(32, u)) return bad("a record is shorter than its kind");
      if (!p) return true;
      for (float v : m)
        if (!std::isfinite(v) || std::fabs(v) > 1e9f) return true;  // not a usable transform
      const XFORM x{m[0], m[1], m[2], m[3], m[4], m[5]};
      if (std::fabs(double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21) < 1e-12 && type == EMR_SETWORLDTRANSFORM)
        return true;
      if (type == EMR_SETWORLDTRANSFORM) SetWorldTransform(p->dc, &x);
      else ModifyWorldTransform(p->dc, &x, u);
      return true;
    }
    case EMR_SELECTOBJECT: case EMR_DELETEOBJECT:
      if (!f.u32(8, u)) return bad("a record is shorter than its kind");
      if (!p) return true;
      if (type == EMR_DELETEOBJECT) p->remove(u);
      else if (u & 0x80000000u) p->selectStock(u);
      else if (u < p->objects.size()) p->select(p->objects[u]);
      return true;
    case EMR_CREATEPEN: {
      int32_t style, width, colour;
      if (!f.u32(8, u) || !f.i32(12, style) || !f.i32(16, width) || !f.i32(24, colour))
        return bad("a record is shorter than its kind");
      if (p) p->place(u, reinterpret_cast<HGDIOBJ>(penFrom(UINT(style), width, COLORREF(colour))));
      return true;
    }
    case EMR_EXTCREATEPEN: {
      uint32_t style, width, brushStyle, colour, styles;
      if (!f.u32(8, u) || !f.u32(28, style) || !f.u32(32, width) || !f.u32(36, brushStyle) || !f.u32(40, colour) ||
          !f.u32(48, styles) || !f.has(52, uint64_t(styles) * 4))
        return bad("a pen record is shorter than its style entries");
      if (!p) return true;
      const LOGBRUSH lb{brushStyle == BS_NULL ? BS_NULL : BS_SOLID, colour & 0xFFFFFF, 0};
      DWORD kind = style & ~DWORD(PS_STYLE_MASK);
      if ((style & PS_STYLE_MASK) > PS_NULL) kind |= PS_SOLID;  // user and alternate styles: solid
      else kind |= style & PS_STYLE_MASK;
      HPEN pen = ExtCreatePen(kind, std::min<uint32_t>(width, 0x7FFFFFF), &lb, 0, nullptr);
      if (!pen) pen = penFrom(style, int(std::min<uint32_t>(width, 0x7FFFFFF)), colour);
      p->place(u, reinterpret_cast<HGDIOBJ>(pen));
      return true;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      uint32_t style, colour;
      if (!f.u32(8, u) || !f.u32(12, style) || !f.u32(16, colour) || size < 24)
        return bad("a record is shorter than its kind");
      if (p) p->place(u, reinterpret_cast<HGDIOBJ>(brushFrom(style, colour)));
      return true;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      if (!f.u32(8, u) || !f.has(12, 92)) return bad("a font record is shorter than its font");
      if (!p) return true;
      LOGFONTW lf{};
      f.i32(12, lf.lfHeight), f.i32(16, lf.lfWidth), f.i32(20, lf.lfEscapement), f.i32(24, lf.lfOrientation);
      f.i32(28, lf.lfWeight);
      const uint8_t* bytes = f.data() + 32;
      lf.lfItalic = bytes[0], lf.lfUnderline = bytes[1], lf.lfStrikeOut = bytes[2], lf.lfCharSet = bytes[3];
      lf.lfOutPrecision = bytes[4], lf.lfClipPrecision = bytes[5], lf.lfQuality = bytes[6];
      lf.lfPitchAndFamily = bytes[7];
      for (int i = 0; i < LF_FACESIZE; ++i) {
        uint16_t ch = 0;
        f.u16(40 + size_t(i) * 2, ch);
        lf.lfFaceName[i] = static_cast<WCHAR>(ch);
      }
      p->place(u, reinterpret_cast<HGDIOBJ>(fontFrom(lf)));
      return true;
    }
    case EMR_EXTTEXTOUTW: {
      int32_t x, y;
      uint32_t count, offString, options, offDx;
      RECT r;
      if (!f.i32(36, x) || !f.i32(40, y) || !f.u32(44, count) || !f.u32(48, offString) || !f.u32(52, options) ||
          !f.rect(56, r) || !f.u32(72, offDx))
        return bad("a text record is shorter than its kind");
      if (!f.has(offString, uint64_t(count) * 2)) return bad("a text record's characters run past its size");
      const bool withDx = count > 0 && offDx != 0;
      if (withDx && !f.has(offDx, uint64_t(count) * 4)) return bad("a text record's advances run past its size");
      if (!p || count == 0) return true;
      std::u16string text(count, u'\0');
      std::vector<int> dx(withDx ? count : 0);
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t ch = 0;
        f.u16(offString + size_t(i) * 2, ch);
        text[i] = static_cast<char16_t>(ch);
        if (withDx) {
          int32_t v = 0;
          f.i32(offDx + size_t(i) * 4, v);
          dx[i] = std::clamp(v, -0x1000000, 0x1000000);
        }
      }
      const UINT keep = options & (ETO_OPAQUE | ETO_CLIPPED | ETO_GLYPH_INDEX);
      ExtTextOutW(p->dc, x, y, keep, (keep & (ETO_OPAQUE | ETO_CLIPPED)) ? &r : nullptr, text.data(), count,
                  withDx ? dx.data() : nullptr);
      return true;
    }
    case EMR_EXTSELECTCLIPRGN: {
      uint32_t cb, mode, count = 0;
      if (!f.u32(8, cb) || !f.u32(12, mode) || !f.has(16, cb)) return bad("a clip record's region runs past its size");
      if (cb != 0 && (cb < 32 || !f.u32(24, count) || uint64_t(count) * 16 > cb - 32))
        return bad("a clip record's rectangles run past its region");
      if (!p) return true;
      if (cb == 0) {
        if (mode == RGN_COPY) p->resetClip();
        return true;
      }
      // The rectangles are in the metafile's device units: placed by the base.
      HRGN rgn = CreateRectRgn(0, 0, 0, 0);
      for (uint32_t i = 0; i < count; ++i) {
        RECT r;
        f.rect(48 + size_t(i) * 16, r);
        double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
        cairo_matrix_transform_point(&p->dc->base, &x0, &y0);
        cairo_matrix_transform_point(&p->dc->base, &x1, &y1);
        auto clampInt = [](double v) { return static_cast<int>(std::clamp(std::lround(v), -0x3FFFFFFFL, 0x3FFFFFFFL)); };
        HRGN one = CreateRectRgn(clampInt(std::min(x0, x1)), clampInt(std::min(y0, y1)), clampInt(std::max(x0, x1)),
                                 clampInt(std::max(y0, y1)));
        CombineRgn(rgn, rgn, one, RGN_OR);
        DeleteObject(reinterpret_cast<HGDIOBJ>(one));
      }
      if (mode == RGN_COPY) p->resetClip(), mode = RGN_AND;
      if (mode >= RGN_AND && mode <= RGN_DIFF) ExtSelectClipRgn(p->dc, rgn, int(mode));
      DeleteObject(reinterpret_cast<HGDIOBJ>(rgn));
      return true;
    }
    case EMR_BITBLT: case EMR_MASKBLT: {
      int32_t x, y, w, h;
      uint32_t rop, cbBmi;
      if (!f.i32(24, x) || !f.i32(28, y) || !f.i32(32, w) || !f.i32(36, h) || !f.u32(40, rop) || !f.u32(88, cbBmi))
        return bad("a record is shorter than its kind");
      if (cbBmi != 0 || type == EMR_MASKBLT) return transferRecord(p, type, f, error);
      // A raster operation without a source: a brush copied is a fill,
      // which every kind of context takes.
      if (!p) return true;
      if (rop == PATCOPY || rop == WHITENESS || rop == BLACKNESS) {
        const RECT r{x, y, static_cast<LONG>(std::clamp<int64_t>(int64_t(x) + w, INT32_MIN, INT32_MAX)),
                     static_cast<LONG>(std::clamp<int64_t>(int64_t(y) + h, INT32_MIN, INT32_MAX))};
        HGDIOBJ brush = rop == WHITENESS ? GetStockObject(WHITE_BRUSH)
                        : rop == BLACKNESS ? GetStockObject(BLACK_BRUSH)
                                           : GetCurrentObject(p->dc, OBJ_BRUSH);
        FillRect(p->dc, &r, reinterpret_cast<HBRUSH>(brush));
      } else {
        PatBlt(p->dc, x, y, w, h, rop);
      }
      return true;
    }
    case EMR_STRETCHDIBITS: {
      int32_t xd, yd, xs, ys, cxs, cys, cxd, cyd;
      uint32_t offBmi, cbBmi, offBits, cbBits;
      if (size < 80 || !f.i32(24, xd) || !f.i32(28, yd) || !f.i32(32, xs) || !f.i32(36, ys) || !f.i32(40, cxs) ||
          !f.i32(44, cys) || !f.u32(48, offBmi) || !f.u32(52, cbBmi) || !f.u32(56, offBits) || !f.u32(60, cbBits) ||
          !f.i32(72, cxd) || !f.i32(76, cyd))
        return bad("an image record is shorter than its kind");
      if (cbBmi == 0) return true;  // a raster operation without a picture
      uint32_t compression = 0;
      if (cbBmi >= 40 && f.u32(offBmi + 16, compression) && (compression == BI_JPEG || compression == BI_PNG)) {
        // Compressed pictures are kept for the readers that take them; not drawn here.
        if (!f.has(offBmi, cbBmi) || !f.has(offBits, cbBits)) return bad("a bitmap's bits lie outside its record");
        return true;
      }
      std::string why;
      HBITMAP bmp = dibFrom(f, offBmi, cbBmi, offBits, cbBits, &why);
      if (!bmp) return failWith(error, why);
      if (p) {
        BITMAP info{};
        GetBitmapInfo(bmp, &info);
        int32_t h = 0;
        f.i32(offBmi + 8, h);
        // Sums of a damaged record's fields kept within int.
        auto sum = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // Bottom-up pictures count the source rows from the bottom.
        const int top = h > 0 ? sum(int64_t(info.bmHeight) - ys - cys) : ys;
        paintBitmap(p->dc, bmp, RECT{xd, yd, sum(int64_t(xd) + cxd), sum(int64_t(yd) + cyd)}, xs, top, cxs, cys);
      }
      DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
      return true;
    }
    case EMR_ALPHABLEND: {
      int32_t xd, yd, cxd, cyd, xs, ys, cxs, cys;
      uint32_t blend, offBmi, cbBmi, offBits, cbBits;
      if (size < 108 || !f.i32(24, xd) || !f.i32(28, yd) || !f.i32(32, cxd) || !f.i32(36, cyd) || !f.u32(40, blend) ||
          !f.i32(44, xs) || !f.i32(48, ys) || !f.u32(84, offBmi) || !f.u32(88, cbBmi) || !f.u32(92, offBits) ||
          !f.u32(96, cbBits) || !f.i32(100, cxs) || !f.i32(104, cys))
        return bad("an image record is shorter than its kind");
      if (cbBmi == 0) return true;
      std::string why;
      HBITMAP bmp = dibFrom(f, offBmi, cbBmi, offBits, cbBits, &why);
      if (!bmp) return failWith(error, why);
      if (p) {
        HDC source = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(source, reinterpret_cast<HGDIOBJ>(bmp));
        const BLENDFUNCTION b{BYTE(blend), BYTE(blend >> 8), BYTE(blend >> 16), BYTE(blend >> 24)};
        AlphaBlend(p->dc, xd, yd, cxd, cyd, source, xs, ys, cxs, cys, b);
        SelectObject(source, old);
        DeleteDC(source);
      }
      DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
      return true;
    }
    default: return true;  // kinds not drawn here are passed over
  }
}

struct EmfWalk {
  ENHMETAHEADER header{};
  uint32_t records = 0;
};

// A playing whose records go to a caller's procedure (EnumEnhMetaFile).
struct EnumHook {
  ENHMFENUMPROC proc = nullptr;
  LPARAM data = 0;
  bool stopped = false;
  // Hands one record out; false when the procedure stops the playing.
  bool hand(Player* p, const uint8_t* record) {
    const int n = static_cast<int>(p->objects.size());
    if (proc(p->dc, reinterpret_cast<HANDLETABLE*>(p->objects.data()), reinterpret_cast<const ENHMETARECORD*>(record),
             n, data))
      return true;
    stopped = true;
    return false;
  }
};

bool walkEmf(const uint8_t* data, size_t size, Player* p, EmfWalk* walk, std::string* error,
             EnumHook* hook = nullptr) {
  if (!readEmfHeader(data, size, &walk->header)) return failWith(error, "not an enhanced metafile");
  const ENHMETAHEADER& h = walk->header;
  if (h.nSize < 88 || h.nSize % 4 || h.nSize > size) return failWith(error, "the header's size is wrong");
  if (h.nBytes > size) return failWith(error, "the file is cut: the header counts more bytes than there are");
  if (h.szlDevice.cx <= 0 || h.szlDevice.cy <= 0 || h.szlMillimeters.cx <= 0 || h.szlMillimeters.cy <= 0)
    return failWith(error, "the header gives no reference device");
  if (h.rclFrame.right <= h.rclFrame.left || h.rclFrame.bottom <= h.rclFrame.top)
    return failWith(error, "the header's frame is empty");
  const size_t end = h.nBytes >= h.nSize ? h.nBytes : size;
  size_t at = h.nSize;
  walk->records = 1;
  if (p && hook && !hook->hand(p, data)) return true;
  while (true) {
    if (at + 8 > end) return failWith(error, "the file is cut: no end record");
    Fields head(data + at, end - at);
    uint32_t type = 0, n = 0;
    head.u32(0, type), head.u32(4, n);
    if (n < 8 || n % 4 || n > end - at) return failWith(error, "a record's size runs past the file or is not a multiple of four");
    ++walk->records;
    if (type == EMR_HEADER) return failWith(error, "a second header");
    if (p && hook) {
      if (!hook->hand(p, data + at) || type == EMR_EOF) return true;
    } else {
      if (type == EMR_EOF) return true;
      if (!emfRecord(p, type, Fields(data + at, n), error)) return false;
    }
    at += n;
  }
}

// ---------------------------------------------------------------- WMF

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

struct WmfWalk {
  size_t start = 0;  // the standard header
  bool placeable = false;
  RECT box{0, 0, 0, 0};
  int inch = 0;
  uint16_t objects = 0;
  bool windowOrg = false, windowExt = false;
  POINT org{0, 0};
  SIZE ext{0, 0};
  uint32_t records = 0;
};

std::u16string wmfText(const uint8_t* bytes, size_t n, BYTE charSet, const std::vector<int16_t>* dxIn,
                       std::vector<int>* dxOut) {
  const char* codepage = charSet == SHIFTJIS_CHARSET ? "windows-31j" : "windows-1252";
  std::u16string out;
  for (size_t i = 0; i < n;) {
    size_t len = 1;
    if (charSet == SHIFTJIS_CHARSET && i + 1 < n && ((bytes[i] >= 0x81 && bytes[i] <= 0x9F) || (bytes[i] >= 0xE0 && bytes[i] <= 0xFC)))
      len = 2;
    icu::UnicodeString u(reinterpret_cast<const char*>(bytes + i), int32_t(len), codepage);
    int advance = 0;
    if (dxIn)
      for (size_t k = i; k < i + len && k < dxIn->size(); ++k) advance += (*dxIn)[k];
    for (int32_t k = 0; k < u.length(); ++k) {
      out.push_back(static_cast<char16_t>(u.charAt(k)));
      if (dxOut) dxOut->push_back(k == 0 ? advance : 0);
    }
    i += len;
  }
  return out;
}

bool wmfRecord(Player* p, uint16_t fn, const Fields& f, WmfWalk* walk, std::string* error) {
  auto bad = [error]() { return failWith(error, "a record is shorter than its kind"); };
  // Parameters start after the size (4 bytes) and the function (2 bytes).
  auto w = [&f](size_t i, int16_t& v) { return f.i16(6 + i * 2, v); };
  auto uw = [&f](size_t i, uint16_t& v) { return f.u16(6 + i * 2, v); };
  auto colour = [&f](size_t i, COLORREF& c) {
    uint32_t u;
    if (!f.u32(6 + i * 2, u)) return false;
    c = u & 0xFFFFFF;
    return true;
  };
  auto newObject = [p](HGDIOBJ o) {
    if (!p) return;
    for (auto& slot : p->objects)
      if (!slot) {
        slot = o;
        return;
      }
    if (o) DeleteObject(o);
  };
  int16_t a = 0, b = 0, c = 0, d = 0, e = 0, g = 0;
  uint16_t u;
  COLORREF col;
  switch (fn) {
    case 0x020B: case 0x020C:  // SETWINDOWORG, SETWINDOWEXT (y, x)
      if (!w(0, a) || !w(1, b)) return bad();
      if (fn == 0x020B && !walk->windowOrg) walk->windowOrg = true, walk->org = POINT{b, a};
      if (fn == 0x020C && !walk->windowExt) walk->windowExt = true, walk->ext = SIZE{b, a};
      if (!p) return true;
      if (fn == 0x020B) SetWindowOrgEx(p->dc, b, a, nullptr);
      else if (a != 0 && b != 0) SetWindowExtEx(p->dc, b, a, nullptr);
      return true;
    case 0x020D: case 0x020E: case 0x0103:  // the viewport and the mode belong to the player
      return uw(0, u) ? true : bad();
    case 0x0201: case 0x0209:  // SETBKCOLOR, SETTEXTCOLOR
      if (!colour(0, col)) return bad();
      if (p) (fn == 0x0201 ? SetBkColor : SetTextColor)(p->dc, col);
      return true;
    case 0x0102: case 0x0104: case 0x0106: case 0x0107: case 0x012E:
      // SETBKMODE, SETROP2, SETPOLYFILLMODE, SETSTRETCHBLTMODE, SETTEXTALIGN
      if (!uw(0, u)) return bad();
      if (!p) return true;
      if (fn == 0x0102) SetBkMode(p->dc, u);
      else if (fn == 0x0104) SetROP2(p->dc, u);
      else if (fn == 0x0106) SetPolyFillMode(p->dc, u);
      else if (fn == 0x0107) SetStretchBltMode(p->dc, u);
      else SetTextAlign(p->dc, u);
      return true;
    case 0x0213: case 0x0214:  // LINETO, MOVETO (y, x)
      if (!w(0, a) || !w(1, b)) return bad();
      if (p) (fn == 0x0213 ? LineTo(p->dc, b, a) : MoveToEx(p->dc, b, a, nullptr));
      return true;
    case 0x041B: case 0x0418: case 0x0416:  // RECTANGLE, ELLIPSE, INTERSECTCLIPRECT (bottom, right, top, left)
      if (!w(0, a) || !w(1, b) || !w(2, c) || !w(3, d)) return bad();
      if (!p) return true;
      if (fn == 0x041B) Rectangle(p->dc, d, c, b, a);
      else if (fn == 0x0418) Ellipse(p->dc, d, c, b, a);
      else IntersectClipRect(p->dc, d, c, b, a);
      return true;
    case 0x061C:  // ROUNDRECT (height, width, bottom, right, top, left)
      if (!w(0, a) || !w(1, b) || !w(2, c) || !w(3, d) || !w(4, e) || !w(5, g)) return bad();
      if (p) Rectangle(p->dc, g, e, d, c);
      return true;
    case 0x001E:  // SAVEDC
      if (p && p->saves < kMaxMetafileSavedStates && SaveDC(p->dc)) ++p->saves;
      return true;
    case 0x0127:  // RESTOREDC
      if (!w(0, a)) return bad();
      if (p && a < 0 && -a <= p->saves && RestoreDC(p->dc, a)) p->saves += a;
      return true;
    case 0x0324: case 0x0325: {  // POLYGON, POLYLINE
      if (!uw(0, u) || !f.has(8, uint64_t(u) * 4)) return failWith(error, "a polygon's points run past its record");
      if (!p || u < 2) return true;
      std::vector<POINT> pts(u);
      for (uint16_t i = 0; i < u; ++i) w(1 + i * 2, a), w(2 + i * 2, b), pts[i] = POINT{a, b};
      if (fn == 0x0324) Polygon(p->dc, pts.data(), u);
      else Polyline(p->dc, pts.data(), u);
      return true;
    }
    case 0x0538: {  // POLYPOLYGON
      uint16_t polys;
      if (!uw(0, polys) || !f.has(8, uint64_t(polys) * 2)) return failWith(error, "a polypolygon's counts run past its record");
      uint64_t total = 0;
      std::vector<uint16_t> counts(polys);
      for (uint16_t i = 0; i < polys; ++i) uw(1 + i, counts[i]), total += counts[i];
      const size_t first = 1 + size_t(polys);
      if (!f.has(6 + first * 2, total * 4)) return failWith(error, "a polypolygon's points run past its record");
      if (!p) return true;
      size_t k = first;
      for (uint16_t n : counts) {
        std::vector<POINT> pts(n);
        for (uint16_t i = 0; i < n; ++i, k += 2) w(k, a), w(k + 1, b), pts[i] = POINT{a, b};
        if (n >= 2) Polygon(p->dc, pts.data(), n);
      }
      return true;
    }
    case 0x0521: {  // TEXTOUT: count, string, y, x
      if (!uw(0, u)) return bad();
      const size_t padded = (size_t(u) + 1) / 2;
      if (!f.has(8, padded * 2) || !w(1 + padded, a) || !w(2 + padded, b)) return failWith(error, "a text runs past its record");
      if (!p || u == 0) return true;
      const std::u16string text = wmfText(f.data() + 8, u, p->wmfCharSet, nullptr, nullptr);
      TextOutW(p->dc, b, a, text.data(), int(text.size()));
      return true;
    }
    case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string, [dx]
      uint16_t count, options;
      if (!w(0, a) || !w(1, b) || !uw(2, count) || !uw(3, options)) return bad();
      size_t at = 4;
      RECT r{0, 0, 0, 0};
      if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        int16_t l, t, rr, bb;
        if (!w(4, l) || !w(5, t) || !w(6, rr) || !w(7, bb)) return bad();
        r = RECT{l, t, rr, bb};
        at = 8;
      }
      const size_t padded = (size_t(count) + 1) / 2;
      if (!f.has(6 + at * 2, padded * 2)) return failWith(error, "a text runs past its record");
      const bool withDx = count > 0 && f.has(6 + (at + padded) * 2, uint64_t(count) * 2);
      if (!p || count == 0) return true;
      std::vector<int16_t> dxIn;
      if (withDx) {
        dxIn.resize(count);
        for (uint16_t i = 0; i < count; ++i) w(at + padded + i, dxIn[i]);
      }
      std::vector<int> dx;
      const std::u16string text = wmfText(f.data() + 6 + at * 2, count, p->wmfCharSet, withDx ? &dxIn : nullptr, &dx);
      const UINT keep = options & (ETO_OPAQUE | ETO_CLIPPED);
      ExtTextOutW(p->dc, b, a, keep, keep ? &r : nullptr, text.data(), UINT(text.size()), withDx ? dx.data() : nullptr);
      return true;
    }
    case 0x012D: case 0x01F0:  // SELECTOBJECT, DELETEOBJECT
      if (!uw(0, u)) return bad();
      if (!p || u >= p->objects.size()) return true;
      if (fn == 0x01F0) {
        p->remove(u);
        return true;
      }
      if (HGDIOBJ o = p->objects[u]) {
        if (o->type == OBJ_FONT) {
          LOGFONTW lf{};
          GetObjectW(o, sizeof lf, &lf);
          p->wmfCharSet = lf.lfCharSet;
        }
        p->select(o);
      }
      return true;
    case 0x02FA: {  // CREATEPENINDIRECT: style, width (x, y), colour
      if (!uw(0, u) || !w(1, a) || !colour(3, col)) return bad();
      newObject(p ? reinterpret_cast<HGDIOBJ>(penFrom(u, a, col)) : nullptr);
      return true;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT: style, colour, hatch
      if (!uw(0, u) || !colour(1, col)) return bad();
      newObject(p ? reinterpret_cast<HGDIOBJ>(brushFrom(u, col)) : nullptr);
      return true;
    }
    case 0x02FB: {  // CREATEFONTINDIRECT
      if (!f.has(6, 18)) return bad();
      if (!p) return true;
      LOGFONTW lf{};
      w(0, a), lf.lfHeight = a;
      w(1, a), lf.lfWidth = a;
      w(2, a), lf.lfEscapement = a;
      w(3, a), lf.lfOrientation = a;
      w(4, a), lf.lfWeight = a;
      const uint8_t* bytes = f.data() + 16;
      lf.lfItalic = bytes[0], lf.lfUnderline = bytes[1], lf.lfStrikeOut = bytes[2], lf.lfCharSet = bytes[3];
      lf.lfOutPrecision = bytes[4], lf.lfClipPrecision = bytes[5], lf.lfQuality = bytes[6];
      lf.lfPitchAndFamily = bytes[7];
      size_t n = 0;
      while (n < LF_FACESIZE - 1 && f.has(24 + n, 1) && f.data()[24 + n]) ++n;
      const icu::UnicodeString face(reinterpret_cast<const char*>(f.data() + 24), int32_t(n),
                                    lf.lfCharSet == SHIFTJIS_CHARSET ? "windows-31j" : "windows-1252");
      face.extract(0, std::min<int32_t>(face.length(), LF_FACESIZE - 1), lf.lfFaceName);
      newObject(reinterpret_cast<HGDIOBJ>(fontFrom(lf)));
      return true;
    }
    case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF: {  // palette, pattern brushes, region: hold a slot
      if (!p) return true;
      const LOGBRUSH none{BS_NULL, 0, 0};
      newObject(reinterpret_cast<HGDIOBJ>(CreateBrushIndirect(&none)));
      return true;
    }
    case 0x0F43: case 0x0B41: {  // STRETCHDIB, DIBSTRETCHBLT
      // rop (2 words), [usage], srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
      const size_t first = fn == 0x0F43 ? 3 : 2;
      int16_t v[8];
      for (size_t i = 0; i < 8; ++i)
        if (!w(first + i, v[i])) return bad();
      const size_t dib = 6 + (first + 8) * 2;
      if (f.size() <= dib) return true;  // a raster operation without a picture
      uint32_t headerSize;
      uint16_t bits;
      uint32_t used;
      if (!f.u32(dib, headerSize) || !f.u16(dib + 14, bits) || !f.u32(dib + 32, used) || headerSize < 40)
        return failWith(error, "a bitmap's header lies outside its record");
      const uint64_t colours = bits <= 8 ? (used ? used : (1u << std::min<uint16_t>(bits, 8))) : 0;
      const uint64_t bitsAt = dib + headerSize + colours * 4;
      if (bitsAt > f.size()) return failWith(error, "a bitmap's colours lie outside its record");
      std::string why;
      HBITMAP bmp = dibFrom(f, dib, size_t(bitsAt - dib), size_t(bitsAt), size_t(f.size() - bitsAt), &why);
      if (!bmp) return failWith(error, why);
      if (p) {
        BITMAP info{};
        GetBitmapInfo(bmp, &info);
        int32_t h = 0;
        f.i32(dib + 8, h);
        const int top = h > 0 ? info.bmHeight - v[2] - v[0] : v[2];
        paintBitmap(p->dc, bmp, RECT{v[7], v[6], v[7] + v[5], v[6] + v[4]}, v[3], top, v[1], v[0]);
      }
      DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
      return true;
    }
    default: return true;
  }
}

bool walkWmf(const uint8_t* data, size_t size, Player* p, WmfWalk* walk, std::string* error) {
  Fields all(data, size);
  uint32_t key = 0;
  all.u32(0, key);
  walk->placeable = key == kPlaceableKey;
  if (walk->placeable) {
    int16_t l, t, r, b;
    uint16_t inch;
    if (!all.i16(6, l) || !all.i16(8, t) || !all.i16(10, r) || !all.i16(12, b) || !all.u16(14, inch))
      return failWith(error, "the placeable header is cut");
    walk->box = RECT{l, t, r, b};
    walk->inch = inch;
    walk->start = 22;
  }
  uint16_t type, headerWords, version, objects;
  uint32_t words;
  const size_t s = walk->start;
  if (!all.u16(s, type) || !all.u16(s + 2, headerWords) || !all.u16(s + 4, version) || !all.u32(s + 6, words) ||
      !all.u16(s + 10, objects) || (type != 1 && type != 2) || headerWords != 9 ||
      (version != 0x0100 && version != 0x0300))
    return failWith(error, "not a Windows metafile");
  walk->objects = objects;
  if (p) p->objects.assign(objects, nullptr);
  size_t at = s + 18;
  walk->records = 0;
  while (true) {
    uint32_t n;
    uint16_t fn;
    if (!all.u32(at, n) || !all.u16(at + 4, fn)) return failWith(error, "the file is cut: no end record");
    if (n < 3 || uint64_t(n) * 2 > size - at) return failWith(error, "a record's size runs past the file");
    ++walk->records;
    if (fn == 0) return true;
    if (!wmfRecord(p, fn, Fields(data + at, size_t(n) * 2), walk, error)) return false;
    at += size_t(n) * 2;
  }
}

// A playing context over the target's surface, the target's clip kept.
DeviceContext* playbackContext(HDC target, const cairo_matrix_t& base, int dpiX, int dpiY) {
  auto* dc = new DeviceContext;
  cairo_surface_t* surface = target->cr ? cairo_get_target(target->cr) : nullptr;
  if (surface) {
    dc->target = cairo_surface_reference(surface);
    attachSurface(dc, surface);
  }
  dc->dpiX = std::clamp(dpiX, 1, 100000);
  dc->dpiY = std::clamp(dpiY, 1, 100000);
  dc->clip = target->clip;
  dc->hasBase = true;
  dc->base = base;
  dc->mapping.graphicsMode = GM_ADVANCED;
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  return dc;
}

// Played into a metafile context, the records go into its recording (as a metafile played on
// such a context is recorded), between a save and a restore of the target, so that the played
// mapping, clip and objects end with the playing; the played context starts with its stock
// objects selected in the recording too.
class PlacedRecording {
public:
  PlacedRecording(Player& player, HDC target) : player_(player), target_(target->emf ? target : nullptr) {
    if (!target_) return;
    SaveDC(target_);
    emfPlaceInto(player_.dc, target_);
    for (int stock : {BLACK_PEN, WHITE_BRUSH, DEFAULT_GUI_FONT}) emfSelect(player_.dc, GetStockObject(stock));
  }
  ~PlacedRecording() {
    if (!target_) return;
    if (player_.saves > 0) RestoreDC(player_.dc, -player_.saves);
    player_.saves = 0;
    emfUnplace(player_.dc);
    RestoreDC(target_, -1);
  }
  PlacedRecording(const PlacedRecording&) = delete;
  PlacedRecording& operator=(const PlacedRecording&) = delete;

private:
  Player& player_;
  HDC target_;
};

bool invertible(const cairo_matrix_t& m) {
  cairo_matrix_t copy = m;
  return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool inspectMetafile(const void* data, size_t size, MetafileInfo* info, std::string* error) {
  MetafileInfo local;
  MetafileInfo& out = info ? *info : local;
  out = MetafileInfo{};
  if (!data || size == 0) return failWith(error, "no metafile bytes");
  if (size > kMaxMetafileBytes) return failWith(error, "the metafile is too large");
  const auto* d = static_cast<const uint8_t*>(data);
  if (size >= 44 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0 && d[40] == 0x20 && d[41] == 'E' && d[42] == 'M' &&
      d[43] == 'F') {
    EmfWalk walk;
    if (!walkEmf(d, size, nullptr, &walk, error)) return false;
    out.kind = MetafileKind::kEmf;
    out.frame = walk.header.rclFrame;
    out.records = walk.records;
    return true;
  }
  WmfWalk walk;
  if (!walkWmf(d, size, nullptr, &walk, error)) return false;
  out.kind = walk.placeable ? MetafileKind::kPlaceableWmf : MetafileKind::kWmf;
  if (walk.placeable) {
    out.frame = walk.box;
    out.unitsPerInch = walk.inch;
  } else if (walk.windowExt) {
    out.frame = RECT{walk.org.x, walk.org.y, walk.org.x + walk.ext.cx, walk.org.y + walk.ext.cy};
  }
  out.records = walk.records;
  if (out.frame.right == out.frame.left || out.frame.bottom == out.frame.top)
    return failWith(error, "the metafile gives no extent");
  return true;
}

namespace {
// The players of EnumEnhMetaFile now running on this thread, so that
// PlayEnhMetaFileRecord finds the one a handle table belongs to.
thread_local std::vector<Player*> t_enumerations;
}  // namespace

bool playMetafile(HDC hdc, const void* data, size_t size, const RECT& dest, std::string* error) {
  return playMetafileThrough(hdc, data, size, dest, nullptr, 0, nullptr, error);
}

bool playMetafileThrough(HDC hdc, const void* data, size_t size, const RECT& dest, ENHMFENUMPROC proc, LPARAM param,
                         bool* stopped, std::string* error) {
  if (!hdc) return failWith(error, "no context");
  MetafileInfo info;
  if (!inspectMetafile(data, size, &info, error)) return false;
  if (dest.right == dest.left || dest.bottom == dest.top) return failWith(error, "an empty rectangle");
  const auto* d = static_cast<const uint8_t*>(data);
  const cairo_matrix_t target = logicalToDevice(hdc);
  if (!invertible(target)) return failWith(error, "the context's mapping cannot be drawn through");
  Player player;
  if (info.kind == MetafileKind::kEmf) {
    ENHMETAHEADER h{};
    readEmfHeader(d, size, &h);
    // Reference pixels -> hundredths of a millimetre -> the frame over the destination.
    const double hx = h.szlMillimeters.cx * 100.0 / h.szlDevice.cx, hy = h.szlMillimeters.cy * 100.0 / h.szlDevice.cy;
    const RECT& fr = h.rclFrame;
    const double sx = (double(dest.right) - dest.left) / (double(fr.right) - fr.left);
    const double sy = (double(dest.bottom) - dest.top) / (double(fr.bottom) - fr.top);
    cairo_matrix_t placed, base;
    cairo_matrix_init(&placed, hx * sx, 0, 0, hy * sy, dest.left - fr.left * sx, dest.top - fr.top * sy);
    cairo_matrix_multiply(&base, &placed, &target);
    if (!invertible(base)) return failWith(error, "the frame cannot be drawn at that size");
    const int dpiX = int(std::lround(h.szlDevice.cx * 25.4 / h.szlMillimeters.cx));
    const int dpiY = int(std::lround(h.szlDevice.cy * 25.4 / h.szlMillimeters.cy));
    player.dc = playbackContext(hdc, base, dpiX, dpiY);
    player.initialClip = player.dc->clip;
    const PlacedRecording intoRecording(player, hdc);
    player.objects.assign(std::min<uint32_t>(std::max<uint32_t>(h.nHandles, 1), kMaxMetafileObjects), nullptr);
    EmfWalk walk;
    if (!proc) return walkEmf(d, size, &player, &walk, error);
    EnumHook hook;
    hook.proc = proc;
    hook.data = param;
    t_enumerations.push_back(&player);
    const bool ok = walkEmf(d, size, &player, &walk, error, &hook);
    t_enumerations.erase(std::find(t_enumerations.begin(), t_enumerations.end(), &player));
    if (stopped) *stopped = hook.stopped;
    return ok;
  }
  if (proc) return failWith(error, "only enhanced metafiles are enumerated");
  // WMF: the picture's window stretched over the destination by the viewport.
  player.dc = playbackContext(hdc, target, hdc->dpiX, hdc->dpiY);
  player.initialClip = player.dc->clip;
  const PlacedRecording intoRecording(player, hdc);
  SetMapMode(player.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(player.dc, info.frame.left, info.frame.top, nullptr);
  SetWindowExtEx(player.dc, info.frame.right - info.frame.left, info.frame.bottom - info.frame.top, nullptr);
  SetViewportOrgEx(player.dc, dest.left, dest.top, nullptr);
  SetViewportExtEx(player.dc, dest.right - dest.left, dest.bottom - dest.top, nullptr);
  WmfWalk walk;
  return walkWmf(d, size, &player, &walk, error);
}

bool playMetafileRecord(HDC hdc, HANDLETABLE* table, const void* record, size_t size, std::string* error) {
  if (!hdc || !record || size < 8 || size % 4) return failWith(error, "no record");
  Fields f(static_cast<const uint8_t*>(record), size);
  uint32_t type = 0;
  f.u32(0, type);
  if (type == EMR_HEADER || type == EMR_EOF) return true;
  Player* owner = nullptr;
  for (Player* q : t_enumerations)
    if (table && reinterpret_cast<HANDLETABLE*>(q->objects.data()) == table) owner = q;
  if (owner && owner->dc == hdc) return emfRecord(owner, type, f, error);
  if (owner) {
    // Another context plays the record with the metafile's objects.
    DeviceContext* const dc = owner->dc;
    const Clip clip = owner->initialClip;
    const int saves = owner->saves;
    owner->dc = hdc, owner->initialClip = hdc->clip, owner->saves = 0;
    const bool ok = emfRecord(owner, type, f, error);
    owner->dc = dc, owner->initialClip = clip, owner->saves = saves;
    return ok;
  }
  // Outside a playing: the context's own state, no objects of a metafile.
  Player lone;
  lone.dc = hdc;
  lone.ownsDc = false;
  lone.initialClip = hdc->clip;
  return emfRecord(&lone, type, f, error);
}

}  // namespace gdi

BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPARAM data, const RECT* rect) {
  if (!hdc || !emf || !proc || !rect) return 0;
  bool stopped = false;
  if (!gdi::playMetafileThrough(hdc, emf->bytes.data(), emf->bytes.size(), *rect, proc, data, &stopped, nullptr))
    return 0;
  return stopped ? 0 : 1;
}

BOOL PlayEnhMetaFileRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, UINT) {
  if (!record) return 0;
  return gdi::playMetafileRecord(hdc, table, record, record->nSize, nullptr) ? 1 : 0;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!hdc || !info || !bits || usage != DIB_RGB_COLORS || wSrc <= 0 || hSrc <= 0) return 0;
  // Other raster operations only onto surfaces, not into metafiles.
  if (rop != SRCCOPY && (hdc->emf || (rop != SRCAND && rop != SRCPAINT && rop != SRCINVERT))) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
    return 0;
  const RECT dest{xDest, yDest, xDest + wDest, yDest + hDest};
  const RECT source{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc};
  const auto* infoBytes = reinterpret_cast<const BYTE*>(info);
  if (h.biCompression == BI_JPEG || h.biCompression == BI_PNG) {
    if (!hdc->emf || h.biSizeImage == 0) return 0;
    gdi::emfStretchDib(hdc, dest, source, infoBytes, h.biSize, static_cast<const BYTE*>(bits), h.biSizeImage,
                       usage, rop);
    return hSrc;
  }
  if (h.biCompression != BI_RGB) return 0;
  const int depth = h.biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return 0;
  const uint64_t colours = depth <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << depth)) : 0;
  if (colours > 256) return 0;
  const uint64_t stride = (uint64_t(h.biWidth) * depth + 31) / 32 * 4;
  const uint64_t rows = uint64_t(std::abs(int64_t(h.biHeight)));
  if (stride * rows > gdi::kMaxMetafileBytes) return 0;
  HBITMAP bmp = CreateDIBitmap(nullptr, &h, CBM_INIT, bits, info, DIB_RGB_COLORS);
  if (!bmp) return 0;
  if (hdc->emf) {
    gdi::emfStretchDib(hdc, dest, source, infoBytes, size_t(h.biSize + colours * 4), static_cast<const BYTE*>(bits),
                       size_t(stride * rows), usage, rop);
  } else {
    // Bottom-up pictures count the source rows from the bottom.
    const int top = h.biHeight > 0 ? static_cast<int>(rows) - ySrc - hSrc : ySrc;
    if (rop == SRCCOPY)
      gdi::paintBitmap(hdc, bmp, dest, xSrc, top, wSrc, hSrc);
    else
      gdi::blitSurface(hdc, dest, gdi::bitmapSurface(bmp), xSrc, top, wSrc, hSrc, rop, hdc->stretchMode == HALFTONE,
                       nullptr);
  }
  DeleteObject(reinterpret_cast<HGDIOBJ>(bmp));
  return hSrc;
}
