// Drives the flat interface from bytes: each op byte picks a call, the bytes
// after it give its numbers (raw floats, so NaN, infinities and huge values
// come in), drawing on a small bitmap context.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdiplus/gdiplus_flat.h"
#include "win32/com_stream.h"

namespace {

// A cursor over the fuzzer's bytes, which it does not own. Reads beyond the end give zeros, so a
// case can take its arguments without checking the length first.
struct Reader {
  const uint8_t* p;
  size_t n;
  bool more() const { return n > 0; }
  // At the end p stays where it is, so it never passes the last byte.
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  float real() {
    float f = 0;
    // A braced list is evaluated left to right, so the four bytes keep their order. If only two
    // are left, the last two are zero.
    uint8_t b[4] = {byte(), byte(), byte(), byte()};
    std::memcpy(&f, b, 4);
    return f;
  }
  uint32_t word() {
    uint32_t w = 0;
    // The lowest byte comes first on any machine: 01 02 00 00 gives 0x0201. The cast comes before
    // the shift so that a high byte moved up by 24 does not overflow a signed int.
    for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
    return w;
  }
  // Numbers in the order they come: a call's arguments are evaluated in no set order.
  template <size_t N>
  std::array<float, N> reals() {
    std::array<float, N> v;
    for (float& f : v) f = real();
    return v;
  }
};

}  // namespace

// One path, pen, brush and graphics serve the whole run, so each op works on what earlier ones
// left. The path only grows, and the clip, transform and pen settings carry over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 64, 48);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
  GpGraphics* g = nullptr;
  GdipCreateFromHDC(dc, &g);
  GpPath* path = nullptr;
  GdipCreatePath(0, &path);
  GpPen* pen = nullptr;
  GdipCreatePen1(0xFF000000u, 1, 0, &pen);
  GpBrush* brush = nullptr;
  GdipCreateSolidFill(0x80FF0000u, &brush);
  std::vector<GraphicsState> states;
  Reader r{data, size};
  // The cap bounds the time spent on a long input. The end is tested between ops only, so the last
  // op may run on zeros.
  for (int steps = 0; r.more() && steps < 200; ++steps) {
    // Remainders 0 to 19 have their own case and 20 falls to the page scale: byte 41 sets the
    // scale, byte 21 adds a rectangle.
    switch (r.byte() % 21) {
      case 0: {
        const auto v = r.reals<4>();
        GdipAddPathRectangle(path, v[0], v[1], v[2], v[3]);
        break;
      }
      case 1: {
        const auto v = r.reals<4>();
        GdipAddPathEllipse(path, v[0], v[1], v[2], v[3]);
        break;
      }
      case 2: {
        GpPointF pts[4] = {{r.real(), r.real()}, {r.real(), r.real()}, {r.real(), r.real()}, {r.real(), r.real()}};
        // The first point always starts a figure and the second is kept to 0 to 3, while the last
        // two take any byte, flags and meaningless types included.
        BYTE types[4] = {0, BYTE(r.byte() % 4), BYTE(r.byte()), BYTE(r.byte())};
        GpPath* p2 = nullptr;
        if (GdipCreatePath2(pts, types, 4, r.byte() & 1, &p2) == Ok) {
          GdipFillPath(g, brush, p2);
          GdipDeletePath(p2);
        }
        break;
      }
      case 3: GdipFillPath(g, brush, path); break;
      case 4: GdipDrawPath(g, pen, path); break;
      case 5: {
        const auto v = r.reals<4>();
        const int mode = r.byte() % 7;
        GdipSetClipRect(g, v[0], v[1], v[2], v[3], mode);
        break;
      }
      case 6: GdipSetClipPath(g, path, r.byte() % 7); break;
      case 7: GdipResetClip(g); break;
      case 8: {
        GpMatrix* m = nullptr;
        const auto v = r.reals<6>();
        if (GdipCreateMatrix2(v[0], v[1], v[2], v[3], v[4], v[5], &m) == Ok) {
          // The matrix is deleted straight after, so the graphics must not depend on the pointer.
          GdipSetWorldTransform(g, m);
          GdipDeleteMatrix(m);
        }
        break;
      }
      // Gives -1 to 5, so a negative mode is tried too.
      case 9: GdipSetSmoothingMode(g, r.byte() % 7 - 1); break;
      case 10: GdipSetPixelOffsetMode(g, r.byte() % 6 - 1); break;
      case 11: GdipSetPenWidth(pen, r.real()); break;
      case 12: {
        // Three lengths are read even when fewer are used, so this op takes 17 bytes whatever the
        // count.
        REAL d[3] = {r.real(), r.real(), r.real()};
        GdipSetPenDashArray(pen, d, 1 + r.byte() % 3);
        GdipSetPenDashOffset(pen, r.real());
        break;
      }
      case 13: {
        const int start = r.byte() % 4, end = r.byte() % 4, dash = r.byte() % 4;
        GdipSetPenLineCap197819(pen, start, end, dash);
        break;
      }
      case 14: {
        GraphicsState s = 0;
        if (GdipSaveGraphics(g, &s) == Ok) states.push_back(s);
        break;
      }
      case 15:
        // The newest state is restored first, and with none saved the op does nothing.
        if (!states.empty()) {
          GdipRestoreGraphics(g, states.back());
          states.pop_back();
        }
        break;
      case 16: {
        const auto v = r.reals<4>();
        GdipDrawLine(g, pen, v[0], v[1], v[2], v[3]);
        break;
      }
      case 17: {
        GpPointF a{r.real(), r.real()}, b{r.real(), r.real()};
        GpBrush* lb = nullptr;
        const uint32_t from = r.word(), to = r.word();
        const int wrap = r.byte() % 4;
        if (GdipCreateLineBrush(&a, &b, from, to, wrap, &lb) == Ok) {
          GdipFillPath(g, lb, path);
          GdipDeleteBrush(lb);
        }
        break;
      }
      case 18: {
        BOOL v = 0;
        const auto box = r.reals<4>();
        GdipIsVisibleRect(g, box[0], box[1], box[2], box[3], &v);
        break;
      }
      case 19: {
        // The page through an encoder into memory, with parameters from the bytes.
        uint32_t count = 0, bytes = 0;
        GdipGetImageEncodersSize(&count, &bytes);
        std::vector<ImageCodecInfo> codecs(count);
        GpImage* image = nullptr;
        // The count is tested first because it is a divisor below. The break leaves the switch,
        // not just the if.
        if (!count || GdipGetImageEncoders(count, bytes, codecs.data()) != Ok ||
            GdipCreateBitmapFromHBITMAP(bm, nullptr, &image) != Ok)
          break;
        static const GUID kinds[] = {
            {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}},
            {0x66087055, 0xad66, 0x4c7c, {0x9a, 0x18, 0x38, 0xa2, 0x31, 0x0b, 0x83, 0x37}},
            {0xe09d739d, 0xccd4, 0x44ee, {0x8e, 0xba, 0x3f, 0xbf, 0x8b, 0xe4, 0xfc, 0x58}},
            {0x292266fc, 0xac40, 0x47bf, {0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde}}};
        // EncoderParameters declares room for one entry, so this repeats its layout with two. The
        // casts below need the fields to stay in the same order.
        struct {
          uint32_t count;
          EncoderParameter p[2];
        } params{2, {}};
        // The parameters point at these numbers, so they must outlive the save calls.
        uint32_t values[2] = {r.word() % 40, r.word() % 40};
        for (int i = 0; i < 2; ++i) params.p[i] = EncoderParameter{kinds[r.byte() % 4], 1, 4, &values[i]};
        IStream* out = nullptr;
        CreateStreamOnHGlobal(nullptr, 1, &out);
        const CLSID& clsid = codecs[r.byte() % count].Clsid;
        // Pages can be added only to a save that has begun, so both calls wait for success. The
        // image serves as its own second page.
        if (GdipSaveImageToStream(image, out, &clsid, reinterpret_cast<const EncoderParameters*>(&params)) == Ok) {
          GdipSaveAddImage(image, image, reinterpret_cast<const EncoderParameters*>(&params));
          GdipSaveAdd(image, reinterpret_cast<const EncoderParameters*>(&params));
        }
        // The image goes before the stream it may still be saving to.
        GdipDisposeImage(image);
        out->Release();
        break;
      }
      default: GdipSetPageScale(g, r.real()); break;
    }
  }
  GdipDeleteBrush(brush);
  GdipDeletePen(pen);
  GdipDeletePath(path);
  // The graphics goes while its context still holds the bitmap, and the bitmap is selected out
  // before it is deleted.
  GdipDeleteGraphics(g);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(dc);
  return 0;
}
