// Drawing on a metafile context: recorded in the library's own records with
// GDI records as their fallback, played back by the library's metafile image
// as it draws directly, by GDI from the fallback; hostile records read safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "fptest/run_command.h"
#include "gdiplus/gdiplus_flat.h"
#include "win32/com_stream.h"

namespace gdiplus_emfplus_test {

// 96 pixels at 96 pixels an inch: 2540 hundredths of a millimetre.
constexpr int kSize = 96;
// 960 pixels over 254 millimetres is 96 pixels an inch, so a frame of 2540 hundredths of a
// millimetre covers exactly the 96 pixels of a Bitmap, and recorded coordinates compare with drawn
// ones one to one.
constexpr SIZE kReferencePixels{960, 960}, kReferenceMillimetres{254, 254};

// A white bitmap on a memory context.
struct Bitmap {
  Bitmap() {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSize;
    // The negative height stores the rows top down, so y in at() counts from the top edge.
    info.bmiHeader.biHeight = -kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    // The bitmap selected before is kept for the destructor, which has to put it back.
    old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
    // A new section starts as zeros, which is black. The tests count on white as the untouched
    // colour, so it is painted here.
    const RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  }
  ~Bitmap() {
    // The order matters: GDI does not delete a bitmap while it is selected into a context, so the
    // old one goes back first.
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    DeleteDC(dc);
  }
  // A copy would free the same three handles a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  // Gives the pixel as 0xRRGGBB with the top byte masked off, which is the reverse byte order of a
  // GDI COLORREF. x and y are not checked and must lie within 0 to kSize - 1.
  uint32_t at(int x, int y) const {
    cairo_surface_t* s = gdi::bitmapSurface(bitmap);
    // Drawing cairo still holds back must reach memory before the pixels are read directly.
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             size_t(y) * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Likeness of two bitmaps in decibels, from the mean squared difference over the three colour
// channels. The 40 dB the tests compare with means a mean square of 65025 / 10^4, about 6.5, or
// some 2.5 levels of 255 per channel.
double psnr(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int shift : {0, 8, 16}) {
        const double d = double((a.at(x, y) >> shift) & 0xFF) - double((b.at(x, y) >> shift) & 0xFF);
        sum += d * d;
      }
  const double mse = sum / (kSize * kSize * 3);
  // Equal bitmaps would divide by zero, so they score a fixed 99.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The graphics every scene draws with: pixels, smoothed, pixel edges on whole numbers.
GpGraphics* graphicsOf(HDC dc) {
  GpGraphics* g = nullptr;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so needs a void function.
  // The caller deletes the graphics.
  EXPECT_EQ(GdipCreateFromHDC(dc, &g), Ok);
  GdipSetPageUnit(g, 2);
  GdipSetPixelOffsetMode(g, 2);
  GdipSetSmoothingMode(g, 4);
  return g;
}

using Scene = std::function<void(GpGraphics*, HDC)>;

// Runs the scene on a metafile context one inch square and returns the closed metafile, which the
// caller deletes. The settings come from graphicsOf, as for direct drawing, so a difference in the
// result comes from recording and playback.
HENHMETAFILE record(const Scene& scene) {
  const RECT frame{0, 0, 2540, 2540};
  HDC dc = gdi::createMetafileContext(nullptr, &frame, nullptr, kReferencePixels, kReferenceMillimetres);
  EXPECT_NE(dc, nullptr);
  GpGraphics* g = graphicsOf(dc);
  scene(g, dc);
  // The graphics draws on dc, and closing the metafile ends dc, so the graphics goes first.
  GdipDeleteGraphics(g);
  return CloseEnhMetaFile(dc);
}

// The metafile as the library's image, over the whole bitmap.
void playThroughTheLibrary(HENHMETAFILE emf, Bitmap& out) {
  GpMetafile* image = nullptr;
  // The 0 leaves the metafile with the caller, who still deletes it afterwards. A failed ASSERT
  // leaves this helper but not the test that called it.
  ASSERT_EQ(GdipCreateMetafileFromEmf(emf, 0, &image), Ok);
  GpGraphics* g = graphicsOf(out.dc);
  EXPECT_EQ(GdipDrawImageRectI(g, image, 0, 0, kSize, kSize), Ok);
  GdipDeleteGraphics(g);
  GdipDisposeImage(image);
}

bool holdsComments(HENHMETAFILE emf) {
  size_t size = 0;
  const BYTE* d = gdi::metafileBytes(emf, &size);
  // The string is built with its length, so zero bytes in the file do not cut the search short. A
  // hit shows that the signature is present and says nothing about the records after it.
  return std::string(reinterpret_cast<const char*>(d), size).find("EMF+") != std::string::npos;
}

// Fills by way of a path, so a recorded scene needs a path object as well as a fill. The colour is
// 0xAARRGGBB.
void fillRect(GpGraphics* g, float x, float y, float w, float h, ARGB colour) {
  GpPath* p = nullptr;
  GdipCreatePath(0, &p);
  GdipAddPathRectangle(p, x, y, w, h);
  GpBrush* b = nullptr;
  GdipCreateSolidFill(colour, &b);
  GdipFillPath(g, b, p);
  GdipDeleteBrush(b);
  GdipDeletePath(p);
}

// Two squares, 10.5 to 60.5 and 35.25 to 85.25 on both axes, overlap from 35.25 to 60.5. The first
// replaces the clip and the second is combined by mode. The fill over the whole area then makes
// the resulting clip visible, and the fractional edges bring partly covered pixels into the
// comparison.
void clipThenFill(GpGraphics* g, int mode) {
  GdipSetClipRect(g, 10.5f, 10.5f, 50, 50, 0);
  GdipSetClipRect(g, 35.25f, 35.25f, 50, 50, mode);
  fillRect(g, 0, 0, kSize, kSize, 0xFF2040C0u);
}

// A PNG of a ramp of alpha over a ramp of red, read by the library.
GpBitmap* rampBitmap() {
  cairo_surface_t* src = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(src);
  for (int x = 0; x < 16; ++x) {
    // cairo takes colours not multiplied by alpha here: red stays 1 and blue 0.2, while green and
    // alpha rise from 0 in column 0 to 1 in column 15.
    cairo_set_source_rgba(cr, 1, x / 15.0, 0.2, x / 15.0);
    cairo_rectangle(cr, x, 0, 1, 16);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  IStream* stream = nullptr;
  // The 1 ties the memory to the stream, so the Release below frees it.
  CreateStreamOnHGlobal(nullptr, 1, &stream);
  cairo_surface_write_to_png_stream(
      src,
      [](void* c, const unsigned char* d, unsigned n) {
        static_cast<IStream*>(c)->Write(d, n, nullptr);
        return CAIRO_STATUS_SUCCESS;
      },
      stream);
  cairo_surface_destroy(src);
  // Writing left the position at the end, and the decoder would find nothing to read from there.
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  GpBitmap* b = nullptr;
  EXPECT_EQ(GdipCreateBitmapFromStream(stream, &b), Ok);
  stream->Release();
  return b;
}

// Draws each scene directly and through a recorded metafile and compares the two bitmaps, then
// plays the same metafile through GDI. A scene has to draw the same way on both calls, since
// nothing but the context differs.
TEST(MetafileRecords, PlayBackAsDrawnDirectly) {
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {
      {"translucent fill at fractions", [](GpGraphics* g, HDC) { fillRect(g, 10.3f, 12.6f, 50.4f, 40.7f, 0x80C02020u); }},
      {"linear gradient, turned",
       [](GpGraphics* g, HDC) {
         // The ellipse reaches past the end of the gradient line: its rightmost point, 88.5 by
         // 38.5, projects to about 1.21 of the line's length. The repeat beyond the ends is
         // therefore compared as well.
         const GpPointF a{5, 5}, b{70, 40};
         GpBrush* brush = nullptr;
         GdipCreateLineBrush(&a, &b, 0xFFFF0000u, 0xFF0000FFu, 0, &brush);
         GpPath* p = nullptr;
         GdipCreatePath(0, &p);
         GdipAddPathEllipse(p, 8.5f, 8.5f, 80, 60);
         GdipFillPath(g, brush, p);
         GdipDeleteBrush(brush);
         GdipDeletePath(p);
       }},
      {"dashed round-capped stroke under a turned world",
       [](GpGraphics* g, HDC) {
         GpMatrix* turn = nullptr;
         // 0.94 and 0.34 have squares that sum to 0.9992, so this is a turn of about 20 degrees
         // with practically no change of scale, followed by a shift.
         GdipCreateMatrix2(0.94f, 0.34f, -0.34f, 0.94f, 20, 5, &turn);
         GdipMultiplyWorldTransform(g, turn, 0);
         GdipDeleteMatrix(turn);
         GpPen* pen = nullptr;
         GdipCreatePen1(0xFF008000u, 3.5f, 0, &pen);
         GdipSetPenLineCap197819(pen, 2, 2, 2);
         GdipSetPenDashStyle(pen, 1);
         GdipDrawLine(g, pen, 5, 10, 70, 60);
         // Dash lengths are in pen widths: at 3.5 wide they come to 7, 3.5, 1.75 and 3.5 units.
         const REAL dashes[] = {2, 1, 0.5f, 1};
         GdipSetPenDashArray(pen, dashes, 4);
         GdipDrawLine(g, pen, 5, 40, 70, 20);
         GdipDeletePen(pen);
       }},
      {"hairline thinner than a pixel",
       [](GpGraphics* g, HDC) {
         GpPen* pen = nullptr;
         GdipCreatePen1(0xFF000000u, 0.3f, 2, &pen);
         // The starts are 10.3 apart and the ends 9.1, so the eight lines have different slopes,
         // from 4 down over the width to 4.4 up, and cross the pixel rows at many fractions.
         for (int i = 0; i < 8; ++i) GdipDrawLine(g, pen, 3, 5 + i * 10.3f, 90, 9 + i * 9.1f);
         GdipDeletePen(pen);
       }},
      {"winding fills, wound once and twice",
       [](GpGraphics* g, HDC) {
         GpBrush* b = nullptr;
         GdipCreateSolidFill(0xFF8040FFu, &b);
         for (int twice = 0; twice < 2; ++twice) {
           // A square and a second one inside it, the same way round (wound twice inside) or the
           // other way (a hole either way).
           const float y = twice ? 50 : 4;
           const GpPointF same[8] = {{4, y},       {44, y},      {44, y + 40}, {4, y + 40},
                                     {14, y + 10}, {34, y + 10}, {34, y + 30}, {14, y + 30}};
           const GpPointF other[8] = {{4, y},       {44, y},      {44, y + 40}, {4, y + 40},
                                      {14, y + 10}, {14, y + 30}, {34, y + 30}, {34, y + 10}};
           // 0 starts a figure, 1 is a line to the point, and 0x81 is a line that also closes the
           // figure.
           const BYTE types[8] = {0, 1, 1, 0x81, 0, 1, 1, 0x81};
           GpPath* p = nullptr;
           // With winding fill, the inner square of the second path counts 1 + 1 = 2 and is
           // painted, while that of the first counts 1 - 1 = 0 and stays open. An even-odd fill
           // would open both, so losing the fill mode shows in the second path.
           GdipCreatePath2(twice ? same : other, types, 8, 1, &p);
           GdipFillPath(g, b, p);
           GdipDeletePath(p);
         }
         GdipDeleteBrush(b);
       }},
      {"clip of a winding path wound twice",
       [](GpGraphics* g, HDC) {
         // Both squares run the same way round and overlap from 20 to 60. A winding clip keeps the
         // overlap, and an even-odd one would cut it out.
         const GpPointF pts[8] = {{4, 4}, {60, 4}, {60, 60}, {4, 60}, {20, 20}, {80, 20}, {80, 80}, {20, 80}};
         const BYTE types[8] = {0, 1, 1, 0x81, 0, 1, 1, 0x81};
         GpPath* p = nullptr;
         GdipCreatePath2(pts, types, 8, 1, &p);
         GdipSetClipPath(g, p, 0);
         GdipDeletePath(p);
         fillRect(g, 0, 0, kSize, kSize, 0xFF406020u);
       }},
      {"clip union", [](GpGraphics* g, HDC) { clipThenFill(g, 2); }},
      {"clip xor", [](GpGraphics* g, HDC) { clipThenFill(g, 3); }},
      {"clip exclude", [](GpGraphics* g, HDC) { clipThenFill(g, 4); }},
      {"clip complement", [](GpGraphics* g, HDC) { clipThenFill(g, 5); }},
      {"clip changed between drawings, then saved and restored",
       [](GpGraphics* g, HDC) {
         GdipSetClipRect(g, 0, 0, 48, 96, 0);
         fillRect(g, 4.5f, 4.5f, 80, 30, 0xFFE00000u);
         GraphicsState s = 0;
         GdipSaveGraphics(g, &s);
         // Mode 4 takes 20 to 100 away from a clip of 0 to 48, which leaves 0 to 20. Under the
         // half scale the next fill lands at y 40 to 70 in that strip.
         GdipSetClipRect(g, 20, 0, 80, 96, 4);
         GdipScaleWorldTransform(g, 0.5f, 0.5f, 0);
         fillRect(g, 0, 80, 190, 60, 0xFF00A000u);
         GdipRestoreGraphics(g, s);
         // Shows that both parts of the state came back: the bar is at y 80 to 90 and runs from
         // 4.5 to the clip's edge at 48. With the scale kept it would be at 40 to 45, and with the
         // clip kept it would end at 20.
         fillRect(g, 4.5f, 80, 80, 10, 0xFF0000E0u);
       }},
      {"string in a rectangle",
       [](GpGraphics* g, HDC) {
         LOGFONTA lf{};
         // A negative height is the em itself, 14 units, with no conversion from cell height. The
         // zeroed weight and flags give the plain style.
         lf.lfHeight = -14;
         std::strcpy(lf.lfFaceName, "DejaVu Sans");
         GpFont* font = nullptr;
         ASSERT_EQ(GdipCreateFontFromLogfontA(GetDC(nullptr), &lf, &font), Ok);
         GpBrush* brush = nullptr;
         GdipCreateSolidFill(0xFF101010u, &brush);
         const GpRectF r{4.5f, 11.1f, 90, 80};
         // The length of -1 takes the text up to its terminating zero. The line feed makes two
         // lines, and without a format both start at the rectangle's left edge, the first at its
         // top.
         GdipDrawString(g, u"Ag fix\nWave", -1, font, &r, nullptr, brush);
         // Centred on both axes, and a vertical line.
         GpStringFormat* format = nullptr;
         GdipCreateStringFormat(0, 0, &format);
         GdipSetStringFormatAlign(format, 1);
         GdipSetStringFormatLineAlign(format, 1);
         const GpRectF box{40.3f, 50, 50, 40};
         GdipDrawString(g, u"mid", -1, font, &box, format, brush);
         // Flag 2 turns the layout frame a quarter turn about the top right corner, here (24, 45).
         // The 20 by 50 column becomes a line area 50 long and 20 high, and the centring set above
         // applies within it.
         GdipSetStringFormatFlags(format, 2);
         const GpRectF column{4, 45, 20, 50};
         GdipDrawString(g, u"up", -1, font, &column, format, brush);
         GdipDeleteStringFormat(format);
         GdipDeleteBrush(brush);
         GdipDeleteFont(font);
       }},
      {"bitmap with alpha, stretched",
       [](GpGraphics* g, HDC) {
         GpBitmap* b = rampBitmap();
         // Mode 5 takes the nearest pixel, so going from 16 to 64 makes blocks of 4 by 4 with hard
         // edges, where a shift of a single pixel would cost many decibels.
         GdipSetInterpolationMode(g, 5);
         GdipDrawImageRectI(g, b, 8, 8, 64, 64);
         GdipDisposeImage(b);
       }},
      {"bitmap through a colour matrix",
       [](GpGraphics* g, HDC) {
         GpBitmap* b = rampBitmap();
         GpImageAttributes* a = nullptr;
         GdipCreateImageAttributes(&a);
         ColorMatrix m{};
         // Starts from the matrix that changes nothing, so the two entries set below are the whole
         // effect.
         for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
         m.m[3][3] = 0.5f;  // half opaque
         // Rows are the input channels and columns the output ones. Blue becomes 0.2 + 1, which is
         // held at full.
         m.m[0][2] = 1;     // red into blue
         GdipSetImageAttributesColorMatrix(a, 0, 1, &m, nullptr, 0);
         GdipDrawImageRectRect(g, b, 10, 20, 70, 50, 0, 0, 16, 16, 2, a, nullptr, nullptr);
         GdipDisposeImageAttributes(a);
         GdipDisposeImage(b);
       }},
      {"GDI drawn on the context between the library's drawings",
       [](GpGraphics* g, HDC dc) {
         fillRect(g, 0, 0, 60, 60, 0xFFC00000u);
         // A COLORREF has blue in its high byte, so this is blue, unlike the ARGB values around
         // it.
         HBRUSH blue = CreateSolidBrush(0xFF0000);
         const RECT r{20, 20, 80, 80};
         FillRect(dc, &r, blue);
         DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
         // Half-transparent green over both the red and the blue square: the blend comes out right
         // only if the GDI fill is played between the library's two drawings and not before, after
         // or left out.
         fillRect(g, 50.5f, 50.5f, 40, 40, 0x8000C000u);
       }},
  };
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.name);
    Bitmap direct;
    {
      GpGraphics* g = graphicsOf(direct.dc);
      s.scene(g, direct.dc);
      GdipDeleteGraphics(g);
    }
    HENHMETAFILE emf = record(s.scene);
    ASSERT_NE(emf, nullptr);
    // Without the library's own records, playback could still match some scenes by way of the GDI
    // fallback alone.
    EXPECT_TRUE(holdsComments(emf));
    Bitmap played;
    playThroughTheLibrary(emf, played);
    const double db = psnr(played, direct);
    EXPECT_GE(db, 40.0);
    // GDI alone plays the fallback: something drawn, unsmoothed.
    Bitmap gdi;
    const RECT all{0, 0, kSize, kSize};
    EXPECT_TRUE(PlayEnhMetaFile(gdi.dc, emf, &all));
    // A blank page would score 99 against a fresh white bitmap. This proves that the fallback
    // draws something, not that it looks like the scene.
    EXPECT_LT(psnr(gdi, Bitmap()), 40.0);
    DeleteEnhMetaFile(emf);
  }
}

// The fallback's clips: intersections and exclusions reach GDI players.
TEST(MetafileRecords, FallbackKeepsExclusions) {
  // Mode 4 excludes the second square. The point (20, 20) lies in the first square alone, (45, 45)
  // in both, and (5, 5) in neither.
  HENHMETAFILE emf = record([](GpGraphics* g, HDC) { clipThenFill(g, 4); });
  Bitmap gdi;
  const RECT all{0, 0, kSize, kSize};
  ASSERT_TRUE(PlayEnhMetaFile(gdi.dc, emf, &all));
  EXPECT_EQ(gdi.at(20, 20), 0x2040C0u);
  EXPECT_EQ(gdi.at(45, 45), 0xFFFFFFu);  // cut out
  EXPECT_EQ(gdi.at(5, 5), 0xFFFFFFu);
  DeleteEnhMetaFile(emf);
}

// A metafile of records written by hand, after a header record of the second format.
class Records {
public:
  Records() { add(0x4001, 1, {0x02, 0x10, 0xC0, 0xDB, 1, 0, 0, 0, 96, 0, 0, 0, 96, 0, 0, 0}); }
  // Appends one record: type, flags, total size, data size and the data padded with zeros to a
  // multiple of four. With 5 data bytes n is 8 and the size 20, as the header takes 12. A nonzero
  // size or dataSize is written in place of the true one, which is how the cases below lie about
  // lengths. Zero means the true value, so a size of zero cannot be claimed.
  Records& add(uint16_t type, uint16_t flags, const std::vector<uint8_t>& data, uint32_t size = 0,
               uint32_t dataSize = 0) {
    const uint32_t n = uint32_t((data.size() + 3) / 4 * 4);
    put16(type), put16(flags), put32(size ? size : 12 + n), put32(dataSize ? dataSize : n);
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.resize(bytes.size() + (n - data.size()));
    return *this;
  }
  // Wraps the records in one GDI comment after the signature. The square goes into a second
  // comment, so a record that claims more bytes than its own comment holds does not take the
  // square's bytes with it.
  HENHMETAFILE metafile(bool fillAfter = true) const {
    const RECT frame{0, 0, 2540, 2540};
    HDC dc = gdi::createMetafileContext(nullptr, &frame, nullptr, kReferencePixels, kReferenceMillimetres);
    std::vector<uint8_t> c{'E', 'M', 'F', '+'};
    c.insert(c.end(), bytes.begin(), bytes.end());
    GdiComment(dc, UINT(c.size()), c.data());
    if (fillAfter) {
      // A sound drawing in a comment of its own: a red square.
      Records square;
      std::vector<uint8_t> path = le({0xDBC01002u, 4, 0}), pts = floats({10, 10, 30, 10, 30, 30, 10, 30});
      path.insert(path.end(), pts.begin(), pts.end());
      path.insert(path.end(), {0, 1, 1, 0x81});
      // The constructor put a header record in, and this comment continues a stream that already
      // has one.
      square.bytes.clear();
      // Defines the square as path 1, replacing a path 1 left by the records before, and fills it
      // with a colour given in the record itself, so no earlier brush is needed.
      square.add(0x4008, 0x0301, path).add(0x4014, 0x8001, le({0xFFFF0000u}));
      std::vector<uint8_t> c2{'E', 'M', 'F', '+'};
      c2.insert(c2.end(), square.bytes.begin(), square.bytes.end());
      GdiComment(dc, UINT(c2.size()), c2.data());
    }
    return CloseEnhMetaFile(dc);
  }
  // Least significant byte first whatever the machine: 0xDBC01002 becomes 02 10 C0 DB, the bytes
  // that open the header record's data.
  static std::vector<uint8_t> le(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
  }
  static std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float f : values) {
      uint32_t u;
      // Copies the bits unchanged, so NaN and infinity pass through as they are.
      std::memcpy(&u, &f, 4);
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
    }
    return out;
  }
  std::vector<uint8_t> bytes;

private:
  void put16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); }
  void put32(uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); }
};

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records from outside that lie about their sizes and counts, refer to what is not there or
// nest without end: nothing is read past the bytes, no crash, no hang, and the sound drawing
// after them still draws.
TEST(MetafileRecords, HostileRecordsAreReadSafely) {
  const uint32_t v = 0xDBC01002u;
  std::vector<uint8_t> deepRegion = Records::le({v, 100000});
  // A word of 1 is a node that combines two further nodes. No leaf ever follows, so a reader that
  // calls itself for each child goes one level deeper per word until the bytes run out.
  for (int i = 0; i < 100000; ++i) deepRegion.insert(deepRegion.end(), {1, 0, 0, 0});
  const struct {
    const char* name;
    Records records;
  } cases[] = {
      {"a record longer than its comment", Records().add(0x4014, 0x8001, Records::le({0xFF00FF00u}), 4096)},
      {"data longer than its record", Records().add(0x4014, 0x8001, Records::le({0xFF00FF00u}), 16, 400)},
      {"a record shorter than its header", Records().add(0x4014, 0x8001, {}, 4)},
      {"a path of 2^30 points in 12 bytes", Records().add(0x4008, 0x0301, Records::le({v, 1u << 30, 0}))},
      {"a path of compressed points with relative flags", Records().add(0x4008, 0x0301, Records::le({v, 2, 0x0800, 0, 0}))},
      {"drawing with objects never defined",
       Records().add(0x4014, 0x0005, Records::le({7})).add(0x4015, 0x003F, Records::le({9})).add(0x401A, 0x0005, {})},
      {"object ids past the table", Records().add(0x4008, 0x03FF, Records::le({v, 0, 0})).add(0x4014, 0x80FF, Records::le({0}))},
      {"a continued object claiming 4 GB",
       Records().add(0x4008, 0x8301, Records::le({0xFFFFFFFFu, v, 1})).add(0x4008, 0x0301, Records::le({0}))},
      {"continued pieces past their total",
       Records().add(0x4008, 0x8301, Records::le({8, v, 1, 2, 3})).add(0x4008, 0x8301, Records::le({8, 4, 5}))},
      {"a region nested 100000 deep", Records().add(0x4008, 0x0402, deepRegion).add(0x4034, 0x0102, {})},
      {"rectangles counted past their bytes", Records().add(0x400A, 0x8000, Records::le({0xFF0000FFu, 0x7FFFFFFF}))},
      {"strings counted past their bytes",
       Records().add(0x4036, 0x8001, Records::le({0xFF000000u, 1, 0, 0x40000000})).add(0x401C, 0x8001,
                                                                                   Records::le({0, 0, 0x7FFFFFFF}))},
      {"an image of pixels past its bytes",
       Records().add(0x4008, 0x0505, Records::le({v, 1, 30000, 30000, 120000, 0x0026200A, 0}))},
      {"an encoded image that is not one",
       Records().add(0x4008, 0x0505, Records::le({v, 1, 4, 4, 16, 0x0026200A, 1, 0x474E5089}))
           .add(0x401A, 0x0005, cat(Records::le({0, 2}), Records::floats({0, 0, 4, 4, 0, 0, 40, 40})))},
      {"a metafile image that is not one", Records().add(0x4008, 0x0505, Records::le({v, 2, 3, 1000, 1, 2, 3}))},
      {"transforms of NaN, infinity and nothing",
       Records()
           .add(0x402A, 0, Records::floats({NAN, 0, 0, 1, 0, 0}))
           .add(0x402C, 0, Records::floats({0, 0, 0, 0, 0, 0}))
           .add(0x402E, 0, Records::floats({INFINITY, 1e30f}))
           .add(0x4030, 0xFF, Records::floats({-1}))
           .add(0x402B, 0, {})},
      {"restores without saves, saves without end",
       [] {
         Records r;
         // A restore while nothing has been saved, then 3000 saves with no matching restores, then
         // a return to the first of them.
         r.add(0x4026, 0, Records::le({5}));
         for (uint32_t i = 0; i < 3000; ++i) r.add(0x4025, 0, Records::le({i}));
         r.add(0x4026, 0, Records::le({0}));
         return r;
       }()},
      {"strings of an em no device holds",
       [] {
         Records r;
         std::vector<uint8_t> font = Records::le({0xDBC01002u});
         font = cat(font, Records::floats({1e5f}));
         font = cat(font, Records::le({2, 0, 0, 4}));
         font.insert(font.end(), {'A', 0, 'r', 0, 'i', 0, 'a', 0});
         r.add(0x4008, 0x0601, font);
         // Dividing the em of 1e5 by a scale of 1e-30 gives about 1e35 world units, far past the
         // 1e6 that drawableEm accepts.
         r.add(0x402A, 0, Records::floats({1e-30f, 0, 0, 1e-30f, 0, 0}));
         r.add(0x401C, 0x8001, cat(Records::le({0xFF000000u, 0, 2}), cat(Records::floats({0, 0, 0, 0}), {'H', 0, 'i', 0})));
         r.add(0x4036, 0x8001, cat(Records::le({0xFF000000u, 1, 0, 1}), cat({'H', 0}, Records::floats({1, 1}))));
         // Flattened almost to a line.
         r.add(0x402A, 0, Records::floats({1, 0, 0.3f, 1.5e-5f, 0, 0}));
         r.add(0x401C, 0x8001, cat(Records::le({0xFF000000u, 0, 2}), cat(Records::floats({0, 0, 0, 0}), {'H', 0, 'i', 0})));
         r.add(0x4036, 0x8001, cat(Records::le({0xFF000000u, 1, 0, 1}), cat({'H', 0}, Records::floats({1, 1}))));
         // Puts the world transform back, as the red square is drawn after this and would
         // otherwise be flattened too and miss the pixel being tested.
         r.add(0x402B, 0, {});
         return r;
       }()},
      {"a dashed line of 10^10 dashes",
       [] {
         Records r;
         // A pen a ten-thousandth wide, dashed, its plain brush; a path across a million units.
         std::vector<uint8_t> pen = Records::le({0xDBC01002u, 0, 0x20, 0});
         pen = cat(cat(pen, Records::floats({1e-4f})), Records::le({1, 0xDBC01002u, 0, 0xFF000000u}));
         // The line is about 1.4 million units long, or 1.4e10 pen widths, so producing the dashes
         // one by one would take practically forever.
         std::vector<uint8_t> path = cat(Records::le({0xDBC01002u, 2, 0}), Records::floats({0, 0, 1e6f, 1e6f}));
         path.insert(path.end(), {0, 1, 0, 0});
         r.add(0x4008, 0x0203, pen).add(0x4008, 0x0302, path).add(0x4015, 0x0002, Records::le({3}));
         return r;
       }()},
      {"clip combine modes out of range",
       Records().add(0x4032, 0x0F00, Records::floats({0, 0, 10, 10})).add(0x4033, 0x0901, {}).add(0x4031, 0, {})},
      {"an end of file", Records().add(0x4002, 0, {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HENHMETAFILE emf = c.records.metafile();
    ASSERT_NE(emf, nullptr);
    Bitmap out;
    playThroughTheLibrary(emf, out);
    // The square covers 10 to 30 on both axes, so (20, 20) is well inside and exactly red if
    // playback got past the bad records.
    if (std::string(c.name) != "an end of file") EXPECT_EQ(out.at(20, 20), 0xFF0000u);
    else EXPECT_EQ(out.at(20, 20), 0xFFFFFFu);  // nothing after it is read
    DeleteEnhMetaFile(emf);
  }
}

// The centre of the ink (not white, not the red corner mark) in a box of an RGB24 or ARGB32 image.
std::pair<double, double> inkCentre(cairo_surface_t* s, int x0, int y0, int w, int h) {
  // Averages pixel positions weighted by darkness, so differences in smoothing hardly move the
  // result. The box must lie inside the image, as it is not clipped. A box without ink gives (-1,
  // -1).
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  double sx = 0, sy = 0, sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(d + size_t(y) * stride)[x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 200 && g < 80 && b < 80) continue;
      // Black weighs 255, white nothing, and a grey of 128 weighs 127.
      const double ink = 255 - (r + g + b) / 3.0;
      sx += x * ink, sy += y * ink, sum += ink;
    }
  return sum > 0 ? std::pair{sx / sum, sy / sum} : std::pair{-1.0, -1.0};
}

// LibreOffice reads the strings' records: each string's ink lies where the library draws it.
TEST(MetafileRecords, LibreOfficePlacesStringsAsDrawn) {
  if (!fptest::HaveCommand("soffice") || !fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "no LibreOffice";
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::path(::testing::TempDir()) / ("emfplus_strings_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Scene scene = [](GpGraphics* g, HDC) {
    fillRect(g, 0, 0, 8, 8, 0xFFFF0000u);  // the corner, found on LibreOffice's page
    LOGFONTA lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    GpFont* font = nullptr;
    ASSERT_EQ(GdipCreateFontFromLogfontA(GetDC(nullptr), &lf, &font), Ok);
    GpBrush* brush = nullptr;
    GdipCreateSolidFill(0xFF000000u, &brush);
    // With no width or height the rectangle does not clip, and the text simply starts from its
    // corner.
    const GpRectF at{6.5f, 14, 0, 0};
    GdipDrawString(g, u"Left", -1, font, &at, nullptr, brush);
    GpStringFormat* centred = nullptr;
    GdipCreateStringFormat(0, 0, &centred);
    GdipSetStringFormatAlign(centred, 1);
    const GpRectF box{20, 60, 70, 20};
    GdipDrawString(g, u"mid", -1, font, &box, centred, brush);
    GdipDeleteStringFormat(centred);
    GdipDeleteBrush(brush);
    GdipDeleteFont(font);
  };
  HENHMETAFILE emf = record(scene);
  const std::string file = (dir / "strings.emf").string();
  // The copy is what writes the file. Its handle is not needed, and deleting it leaves the file on
  // disk.
  DeleteEnhMetaFile(CopyEnhMetaFileW(emf, reinterpret_cast<LPCWSTR>(std::u16string(file.begin(), file.end()).c_str())));
  DeleteEnhMetaFile(emf);
  // A profile directory of its own keeps the user's settings, or a LibreOffice already running,
  // from affecting the conversion.
  ASSERT_TRUE(fptest::RunCommand("cd " + fptest::ShellQuote(dir.string()) + " && soffice -env:UserInstallation=file://" +
                                 (dir / "profile").string() + " --headless --convert-to pdf strings.emf >/dev/null 2>&1")
                  .ok());
  // At 96 pixels an inch the page has the scale of the bitmap drawn directly, so distances compare
  // without conversion.
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote((dir / "strings.pdf").string()) +
                                 " " + fptest::ShellQuote((dir / "office").string()))
                  .ok());
  cairo_surface_t* office = cairo_image_surface_create_from_png((dir / "office.png").string().c_str());
  ASSERT_EQ(cairo_surface_status(office), CAIRO_STATUS_SUCCESS);
  // The red corner on LibreOffice's page.
  cairo_surface_flush(office);
  const int w = cairo_image_surface_get_width(office), h = cairo_image_surface_get_height(office);
  int ox = -1, oy = -1;
  // Scans row by row and stops at the first red pixel, the top left corner of the mark. Its
  // position is the picture's origin on the page.
  for (int y = 0; y < h && ox < 0; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(office) +
                                                           size_t(y) * cairo_image_surface_get_stride(office))[x];
      if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60) {
        ox = x, oy = y;
        break;
      }
    }
  ASSERT_GE(ox, 0);
  // The boxes measured below lie within kSize of the origin, so these two checks keep inkCentre
  // inside the page image.
  ASSERT_LE(ox + kSize, w);
  ASSERT_LE(oy + kSize, h);
  Bitmap direct;
  GpGraphics* g = graphicsOf(direct.dc);
  scene(g, direct.dc);
  GdipDeleteGraphics(g);
  cairo_surface_t* ours = gdi::bitmapSurface(direct.bitmap);
  // One band of rows for each string. Both start below the red mark, which ends at row 8.
  for (const auto& [x, y, bw, bh] : {std::array<int, 4>{0, 10, 60, 30}, std::array<int, 4>{0, 55, kSize, 30}}) {
    const auto [ax, ay] = inkCentre(ours, x, y, bw, bh);
    const auto [bx, by] = inkCentre(office, ox + x, oy + y, bw, bh);
    // Page positions are brought back to the picture's origin first. The tolerance is one pixel on
    // each axis.
    EXPECT_NEAR(bx - ox, ax, 1.0) << y;
    EXPECT_NEAR(by - oy, ay, 1.0) << y;
  }
  cairo_surface_destroy(office);
  // After a failure the files stay for inspection.
  if (!HasFailure()) fs::remove_all(dir);
}

// A metafile image inside a metafile inside ... : played down to a depth, then no further.
TEST(MetafileRecords, NestedMetafilesStopAtADepth) {
  HENHMETAFILE inner = record([](GpGraphics* g, HDC) { fillRect(g, 0, 0, kSize, kSize, 0xFF00C000u); });
  // Each turn wraps the metafile of the turn before in a new one, up to eleven levels around the
  // green fill.
  for (int depth = 1; depth < 12; ++depth) {
    HENHMETAFILE outer = record([&](GpGraphics* g, HDC) {
      GpMetafile* image = nullptr;
      GdipCreateMetafileFromEmf(inner, 0, &image);
      GdipDrawImageRectI(g, image, 0, 0, kSize, kSize);
      GdipDisposeImage(image);
    });
    // The inner metafile is gone before the outer one is played, so the outer one must carry its
    // contents itself.
    DeleteEnhMetaFile(inner);
    inner = outer;
    Bitmap out;
    playThroughTheLibrary(inner, out);
    // The first levels play their records; deeper ones come out through GDI, which still draws.
    EXPECT_EQ(out.at(48, 48), 0x00C000u) << depth;
  }
  // By now inner is the outermost metafile, the one still left to free.
  DeleteEnhMetaFile(inner);
}

}  // namespace gdiplus_emfplus_test
