// Drawing into a device context over cairo image surfaces: scenes of every
// writing mode, grids, justification, decorations, marks, selection and
// opacity compared with committed images (ImageMagick's compare, AE under a
// small fuzz), and pixel checks of what the drawing must and must not touch.
// TEXTPANE_UPDATE_GOLDENS=1 writes the images anew from this build.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "formatter_support.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gpwrap/gp_graphics.h"
#include "test_fonts.h"
#include "textpane/eb_formatter.h"
#include "fptest/run_command.h"

using namespace QxEditbox;
using namespace textpane_test;

namespace {

std::string Shell(const std::string& cmd, int* rc = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(cmd + " 2>&1");
  if (rc) *rc = r.status;
  return r.text;
}

// A white surface whose context maps twips onto pixels at dpi.
struct Canvas {
  Canvas(int dpi, int widthTwips, int heightTwips) : dpi(dpi) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthTwips * dpi / 1440, heightTwips * dpi / 1440);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(s, dpi);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, dpi, dpi, nullptr);
  }
  ~Canvas() {
    DeleteDC(dc);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  bool blank() {
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (at(x, y) != 0xFFFFFF) return false;
    return true;
  }
  int dpi;
  cairo_surface_t* s;
  HDC dc;
};

// The area drawn one to one into the rectangle at (360, 360) twips.
void Draw(EbFormatter& f, Canvas& c, QxGdiPlus::QLGpGraphics* g = nullptr, bool marks = false) {
  const QXSizeT<int32_t> s = f.getSize();
  f.draw(c.dc, QXRectT<float>(360, 360, 360.0f + s.width, 360.0f + s.height), g, marks);
}

EbAttr Styled(int size, QXColor text = QXColor(0x000000u)) {
  EbAttr a = Attr(u"IPAexGothic", size);
  a.m_textColor = text;
  return a;
}

// The scenes of the images.
struct Scene {
  const char* name;
  std::function<void(EbFormatter&)> setup;
  bool marks;
  bool opacity;  // drawn with a graphics object
};

void Decorated(EbFormatter& f, QXWritingMode mode) {
  f.setWritingMode(mode);
  f.setSize(mode.isVertical() ? QXSizeT<int32_t>(2400, 3000) : QXSizeT<int32_t>(3000, 2400));
  f.setMargin(QXRectT<int32_t>(100, 100, 100, 100));
  EbAttr plain = Styled(240), under = Styled(240, QXColor(0x0000C0u)), strike = Styled(300),
         back = Styled(240);
  under.m_underlineColor = QXColor(0x0000C0u);
  strike.m_strikeoutColor = QXColor(0xC00000u);
  back.m_backgroundColor = QXColor(0xFFE080u);
  f.appendText(u"縦横Ab", plain);
  f.appendText(u"下線", under);
  f.appendText(u"取消", strike);
  f.appendText(u"\n背景色", back);
  f.appendText(u"、。（括弧）ー\nend", plain);
  f.setSelectRange(3, 9);
}

const Scene kScenes[] = {
    {"lr-tb", [](EbFormatter& f) { Decorated(f, QXWritingMode(QXWritingMode::LR_TB)); }, true, false},
    {"tb-rl", [](EbFormatter& f) { Decorated(f, QXWritingMode(QXWritingMode::TB_RL)); }, true, false},
    {"rl-bt", [](EbFormatter& f) { Decorated(f, QXWritingMode(QXWritingMode::RL_BT)); }, true, false},
    {"bt-lr", [](EbFormatter& f) { Decorated(f, QXWritingMode(QXWritingMode::BT_LR)); }, true, false},
    {"grid-lr-tb",
     [](EbFormatter& f) {
       f.setSize(QXSizeT<int32_t>(3000, 2000));
       f.setTextPitch(360);
       f.setLinePitch(480);
       f.appendText(u"格子に並ぶ文字とAB12が続く", Styled(240));
     },
     false, false},
    {"grid-tb-rl",
     [](EbFormatter& f) {
       f.setWritingMode(QXWritingMode(QXWritingMode::TB_RL));
       f.setSize(QXSizeT<int32_t>(2000, 3000));
       f.setTextPitch(360);
       f.setLinePitch(480);
       f.appendText(u"格子に並ぶ文字とAB12が続く", Styled(240));
     },
     false, false},
    {"justify",
     [](EbFormatter& f) {
       f.setSize(QXSizeT<int32_t>(3000, 2000));
       f.appendText(u"両端揃えの行は余白を字間に配る。短い行\n", Styled(220));
       f.appendText(u"spread words over the line width here", Styled(220));
       f.setTextAlign(ALIGN_JUSTIFY);
     },
     false, false},
    {"both",
     [](EbFormatter& f) {
       f.setSize(QXSizeT<int32_t>(3000, 2000));
       f.appendText(u"spread words over the line width here and then", Styled(220));
       f.setTextAlign(ALIGN_BOTH);
       f.setLineAlign(ALIGN_CENTER);
     },
     false, false},
    {"opacity",
     [](EbFormatter& f) {
       f.setSize(QXSizeT<int32_t>(3000, 1400));
       EbAttr half = Styled(360, QXColor(0xD00000u));
       half.setOpacity(0.5f);
       EbAttr whole = Styled(360, QXColor(0x0000D0u));
       f.appendText(u"半透明Ab", half);
       f.appendText(u"不透明", whole);
       f.setSelectRange(2, 4);
     },
     false, true},
};

std::string GoldenPath(const std::string& name) { return std::string(TEXTPANE_TEST_DATA) + "/draw/" + name + ".png"; }

void Render(const Scene& scene, int dpi, Canvas& canvas) {
  EbFormatter f;
  scene.setup(f);
  if (scene.opacity) {
    QxGdiPlus::QLGpGraphics g(canvas.dc);
    g.setPageUnit(0);
    g.setTextRenderingHint(QxGdiPlus::QLGpGraphics::TextRenderingHintAntiAlias);
    g.setSmoothingMode(QxGdiPlus::QLGpGraphics::SmoothingModeHighQuality);
    Draw(f, canvas, &g, scene.marks);
  } else {
    Draw(f, canvas, nullptr, scene.marks);
  }
  (void)dpi;
}

}  // namespace

TEST(EbDraw, ScenesMatchTheirImages) {
  const bool update = getenv("TEXTPANE_UPDATE_GOLDENS") != nullptr;
  char tmpl[] = "/tmp/textpane-draw-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  for (const Scene& scene : kScenes) {
    for (int dpi : {96, 150}) {
      const std::string name = std::string(scene.name) + "-" + std::to_string(dpi);
      SCOPED_TRACE(name);
      Canvas canvas(dpi, 3720, 3720);
      Render(scene, dpi, canvas);
      const std::string out = dir + "/" + name + ".png";
      ASSERT_EQ(cairo_surface_write_to_png(canvas.s, out.c_str()), CAIRO_STATUS_SUCCESS);
      if (update) {
        std::filesystem::create_directories(std::filesystem::path(GoldenPath(name)).parent_path());
        std::filesystem::copy_file(out, GoldenPath(name), std::filesystem::copy_options::overwrite_existing);
        continue;
      }
      ASSERT_TRUE(std::filesystem::exists(GoldenPath(name)));
      int rc = -1;
      const std::string ae = Shell("compare -metric AE -fuzz 12% '" + GoldenPath(name) + "' '" + out + "' null:", &rc);
      EXPECT_LE(std::atof(ae.c_str()), 12) << ae << " (render kept in " << out << ")";
      EXPECT_NE(rc, 2) << ae;
    }
  }
  if (!HasFailure() && !getenv("TEXTPANE_KEEP_TMP")) std::filesystem::remove_all(dir);
}

TEST(EbDraw, NothingOrOnlyTheMark) {
  EbFormatter empty;
  empty.setSize(QXSizeT<int32_t>(2000, 2000));
  Canvas a(96, 3000, 3000);
  Draw(empty, a, nullptr, true);
  EXPECT_TRUE(a.blank());

  EbFormatter lf;
  lf.setSize(QXSizeT<int32_t>(2000, 2000));
  lf.appendText(u"\n", Styled(300));
  Canvas b(96, 3000, 3000);
  Draw(lf, b);
  EXPECT_TRUE(b.blank());
  Canvas c(96, 3000, 3000);
  Draw(lf, c, nullptr, true);
  EXPECT_FALSE(c.blank());
  // Only the mark's grey: no black glyph.
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const uint32_t p = c.at(x, y);
      const int r = p >> 16, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      EXPECT_LE(std::abs(r - g) + std::abs(g - bl), 6) << x << "," << y;
    }
}

// Every pixel of the selection rectangle is the inverse of the same pixel
// drawn without the selection; pixels outside it are the same.
TEST(EbDraw, SelectionInvertsItsRectangle) {
  for (QXWritingMode::Mode mode : {QXWritingMode::LR_TB, QXWritingMode::TB_RL}) {
    SCOPED_TRACE(int(mode));
    EbFormatter plain;
    plain.setWritingMode(QXWritingMode(mode));
    plain.setSize(QXSizeT<int32_t>(3000, 3000));
    plain.appendText(u"選択された字", Styled(300));
    EbFormatter selected(plain);
    selected.setSelectRange(1, 3);
    Canvas a(96, 3720, 3720), b(96, 3720, 3720);
    Draw(plain, a);
    Draw(selected, b);
    int inverted = 0, same = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const uint32_t p = a.at(x, y), q = b.at(x, y);
        if (p == q) ++same;
        else if ((p ^ 0xFFFFFF) == q) ++inverted;
        else ADD_FAILURE() << x << "," << y << std::hex << " " << p << " " << q;
      }
    // Two characters of 15 pt at 96 dpi: 20 x 40 pixels at the least.
    EXPECT_GT(inverted, 600);
  }
}

// The after margin clips; a line beyond the visible part does not move the
// lines before it, and a line clipped away leaves those after it in place.
TEST(EbDraw, ClippingAndSkippedLines) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(3000, 1200));
  f.setMargin(QXRectT<int32_t>(0, 0, 0, 500));
  f.appendText(u"一行目\n二行目\n三行目", Styled(300));
  Canvas full(96, 3720, 3720);
  Draw(f, full);
  const int bandBottom = (360 + 1200 - 500) * 96 / 1440 + 1;
  for (int y = bandBottom + 1; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) ASSERT_EQ(full.at(x, y), 0xFFFFFFu) << x << "," << y;

  // The first line clipped away by the caller: the second is unchanged.
  EbFormatter g;
  g.setSize(QXSizeT<int32_t>(3000, 3000));
  g.appendText(u"一行目\n二行目", Styled(300));
  Canvas both(96, 3720, 3720), second(96, 3720, 3720);
  Draw(g, both);
  const int split = (360 + g.getBaseline(0) + g.getLines()[0].m_descent) * 96 / 1440 + 1;
  IntersectClipRect(second.dc, 0, split * 15, 3720, 3720);
  Draw(g, second);
  for (int y = 0; y < both.height(); ++y)
    for (int x = 0; x < both.width(); ++x)
      ASSERT_EQ(second.at(x, y), y < split ? 0xFFFFFFu : both.at(x, y)) << x << "," << y;
}

// A text far longer than its box, in every writing mode: the drawing is that
// of the lines that reach into the box alone, and layout stops just past it.
TEST(EbDraw, TextPastTheBoxIsNotLaidOut) {
  for (QXWritingMode::Mode m : {QXWritingMode::LR_TB, QXWritingMode::TB_RL, QXWritingMode::RL_BT, QXWritingMode::BT_LR}) {
    SCOPED_TRACE(int(m));
    const QXWritingMode mode(m);
    auto make = [&](int32_t lines) {
      EbFormatter f;
      f.setWritingMode(mode);
      f.setSize(QXSizeT<int32_t>(2400, 2400));
      f.setMargin(QXRectT<int32_t>(100, 100, 100, 100));
      UnicodeString text;
      for (int32_t i = 0; i < lines; ++i) text += u"長い行の折り返しAbc ";
      f.appendText(text, Styled(300));
      return f;
    };
    EbFormatter whole = make(3000);
    Canvas drawn(96, 3200, 3200);
    Draw(whole, drawn);
    const size_t laidOut = whole.getLines().size();
    EXPECT_LT(laidOut, 12u);
    // The same text cut after the lines laid out: the same pixels.
    EbFormatter cut = make(3000);
    int32_t end = 0;
    for (size_t i = 0; i < laidOut; ++i) {
      cut.nextLine();
      end = cut.getLines().back().nextLineStart();
    }
    EbFormatter shorter = make(0);
    shorter.appendText(UnicodeString(whole.getText(), 0, end), Styled(300));
    Canvas expected(96, 3200, 3200);
    Draw(shorter, expected);
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) ASSERT_EQ(drawn.at(x, y), expected.at(x, y)) << x << "," << y;
    EXPECT_FALSE(drawn.blank());
  }
}

// Translucent glyphs through the graphics object; selected ones through GDI,
// whole and inverted.
TEST(EbDraw, OpacityThroughTheGraphicsObject) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(3000, 1400));
  EbAttr half = Styled(400);
  half.setOpacity(0.5f);
  f.appendText(u"■■", half);
  Canvas c(96, 3720, 3720);
  {
    QxGdiPlus::QLGpGraphics g(c.dc);
    g.setPageUnit(0);
    Draw(f, c, &g);
  }
  uint32_t darkest = 0xFF;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) darkest = std::min<uint32_t>(darkest, c.at(x, y) & 0xFF);
  EXPECT_NEAR(int(darkest), 128, 4);

  // The same glyphs through GDI fall on the same pixels, in both directions.
  for (QXWritingMode::Mode mode : {QXWritingMode::LR_TB, QXWritingMode::TB_RL}) {
    SCOPED_TRACE(int(mode));
    EbFormatter v;
    v.setWritingMode(QXWritingMode(mode));
    v.setSize(QXSizeT<int32_t>(3000, 3000));
    v.appendText(u"漢字Ab", half);
    Canvas gp(96, 3720, 3720), gdi(96, 3720, 3720);
    {
      QxGdiPlus::QLGpGraphics g(gp.dc);
      g.setPageUnit(0);
      Draw(v, gp, &g);
    }
    Draw(v, gdi);
    // The darkness-weighted centre of the ink: within a fifth of a pixel.
    double gx = 0, gy = 0, gw = 0, dx = 0, dy = 0, dw = 0;
    for (int y = 0; y < gp.height(); ++y)
      for (int x = 0; x < gp.width(); ++x) {
        const double a = 255 - double(gp.at(x, y) & 0xFF), b = 255 - double(gdi.at(x, y) & 0xFF);
        gx += a * x, gy += a * y, gw += a;
        dx += b * x, dy += b * y, dw += b;
      }
    ASSERT_GT(gw, 0);
    ASSERT_GT(dw, 0);
    EXPECT_NEAR(gx / gw, dx / dw, 0.2);
    EXPECT_NEAR(gy / gw, dy / dw, 0.2);
    EXPECT_NEAR(gw / dw, 0.5, 0.03);  // half the ink
  }

  f.setSelectRange(0, 1);
  Canvas e(96, 3720, 3720);
  {
    QxGdiPlus::QLGpGraphics g(e.dc);
    g.setPageUnit(0);
    Draw(f, e, &g);
  }
  // The selected square: drawn opaque black, then inverted to white inside a black rectangle.
  const std::vector<int32_t> cells = f.getGlyphPositions(f.getLines()[0]);
  const int x = (360 + cells[0] + 200) * 96 / 1440, y = (360 + f.getBaseline(0) - 150) * 96 / 1440;
  EXPECT_EQ(e.at(x, y), 0xFFFFFFu);
  const int x2 = (360 + cells[1] + 200) * 96 / 1440;
  EXPECT_NEAR(int(e.at(x2, y) & 0xFF), 128, 4);
}

// A full stop hanging into the end margin is drawn: the clip spans the whole
// inline extent, margins included.
TEST(EbDraw, HangingStopInTheEndMarginIsDrawn) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(6 * 300, 3000));
  f.setMargin(QXRectT<int32_t>(0, 0, 300, 0));
  f.appendText(u"あいうえお。かき", Styled(300));
  ASSERT_GE(f.getLineCount(), 2);
  ASSERT_EQ(f.getLines()[0].m_charCount, 6);
  const int32_t cell = f.getGlyphPositions(f.getLines()[0])[5];
  ASSERT_GE(cell, 5 * 300);  // in the margin
  Canvas c(150, 3720, 3720);
  Draw(f, c);
  const int x0 = (360 + cell) * 150 / 1440, x1 = (360 + cell + 300) * 150 / 1440;
  const int y1 = (360 + f.getBaseline(0) + 60) * 150 / 1440, y0 = y1 - 300 * 150 / 1440;
  int ink = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ink += (c.at(x, y) & 0xFF) < 128;
  EXPECT_GT(ink, 10);
}
