// Scenes drawn through the wrapper against the same scene as SVG, rendered by rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "gpwrap/gp_graphics.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;
using gptest::Canvas;
using gptest::sceneDifference;

namespace {

constexpr long kTolerance = 30;  // pixels beyond the fuzz: sub-pixel differences of curve flattening

class Scene : public ::testing::Test {
protected:
  gptest::TempDir dir;
};

void antialias(QLGpGraphics& g) { g.setSmoothingMode(QLGpGraphics::SmoothingModeAntiAlias); }

TEST_F(Scene, LineCaps) {
  Canvas c(200, 120);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    const int caps[3] = {0, 256, 512};
    for (int i = 0; i < 3; ++i) {
      QLGpPen pen(RGB(0, 0, 0), 12);
      pen.setLineCap(caps[i]);
      g.drawLineI(pen, 30, 20 + 40 * i, 170, 20 + 40 * i);
    }
  }
  const std::string svg =
      "<g stroke='black' stroke-width='12'>"
      "<line x1='30' y1='20' x2='170' y2='20' stroke-linecap='round'/>"
      "<line x1='30' y1='60' x2='170' y2='60' stroke-linecap='square'/>"
      "<line x1='30' y1='100' x2='170' y2='100' stroke-linecap='butt'/></g>";
  EXPECT_LE(sceneDifference(c, svg, dir, "caps"), kTolerance);
  // Half the width of 12 lies past the end at x 30, so a square cap covers x 24 to 30 and takes in
  // column 26.
  EXPECT_NE(c.pixel(26, 60), 0xFFFFFFFFu);   // the square cap reaches past the end...
  EXPECT_EQ(c.pixel(26, 100), 0xFFFFFFFFu);  // ...the flat one does not
}

TEST_F(Scene, LineJoins) {
  Canvas c(600, 140);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    // Join styles 0, 4096 and 8192 must draw round, bevel and miter, so this list and names below
    // share one order.
    const int joins[3] = {0, 4096, 8192};
    for (int i = 0; i < 3; ++i) {
      QLGpPen pen(RGB(0, 0, 0x80), 14);
      pen.setLineJoin(joins[i]);
      QLGpPath path;
      const POINT pts[3] = {{30 + 200 * i, 110}, {100 + 200 * i, 30}, {170 + 200 * i, 110}};
      path.addPolyline(pts, 3);
      g.drawPath(pen, path);
    }
  }
  std::ostringstream svg;
  const char* names[3] = {"round", "bevel", "miter"};
  // The limit of 10 leaves the miter whole: half the angle at the tip has a sine of 70 / sqrt(70 *
  // 70 + 80 * 80) = 0.66, so the miter is about 1.5 widths long.
  for (int i = 0; i < 3; ++i)
    svg << "<polyline fill='none' stroke='#000080' stroke-width='14' stroke-miterlimit='10' stroke-linejoin='"
        << names[i] << "' points='" << 30 + 200 * i << ",110 " << 100 + 200 * i << ",30 " << 170 + 200 * i
        << ",110'/>";
  EXPECT_LE(sceneDifference(c, svg.str(), dir, "joins"), kTolerance);
}

TEST_F(Scene, UserDashStyles) {
  Canvas c(200, 60);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    QLGpPen wide(RGB(0, 0, 0), 2);
    const uint32_t dash[2] = {6, 2};
    wide.setUserStyle(0, dash, 2, 2);
    g.drawLineI(wide, 10, 20, 190, 20);
    QLGpPen dots(RGB(0, 0, 0), 1);
    dots.setLineCap(0);
    const uint32_t dot[2] = {0, 4};
    dots.setUserStyle(0, dot, 2, 1);
    g.drawLineI(dots, 10, 40, 190, 40);
  }
  const std::string svg =
      "<line x1='10' y1='20' x2='190' y2='20' stroke='black' stroke-width='2' stroke-dasharray='6 2'/>"
      "<line x1='10' y1='40' x2='190' y2='40' stroke='black' stroke-width='1' stroke-linecap='round' "
      "stroke-dasharray='0.001 3'/>";
  EXPECT_LE(sceneDifference(c, svg, dir, "dashes"), 0);
}

// A round-capped dash holds its caps: dashes of three widths and gaps of one, as SVG draws dashes
// two widths shorter with the caps past them, half a width later.
TEST_F(Scene, RoundCappedDashesHoldTheirCaps) {
  Canvas c(200, 40);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    QLGpPen pen(RGB(0, 0, 0), 4);
    pen.setLineCap(0);
    const uint32_t dash[2] = {12, 4};
    pen.setUserStyle(0, dash, 2, 4);
    g.drawLineI(pen, 20, 20, 180, 20);
  }
  // Each end gives half a width, 2, to a cap: the dash of 12 becomes 8 and the gap of 4 becomes 8,
  // still 16 in all. Offset 14 starts the pattern 2 before its end, so the first dash runs from x
  // 22 to 30 and its caps fill 20 to 32.
  const std::string svg =
      "<line x1='20' y1='20' x2='180' y2='20' stroke='black' stroke-width='4' stroke-linecap='round' "
      "stroke-dasharray='8 8' stroke-dashoffset='14'/>";
  EXPECT_LE(sceneDifference(c, svg, dir, "round_dashes"), kTolerance);
}

TEST_F(Scene, DashedLinesKeepSquareEndsAndFlatDashes) {
  for (int gdiCap : {256, 512}) {
    Canvas c(200, 60);
    {
      QLGpGraphics g(c.dc());
      QLGpPen pen(RGB(0, 0, 0), 8);
      pen.setLineCap(gdiCap);
      const uint32_t dash[2] = {24, 8};
      pen.setUserStyle(0, dash, 2, 8);
      g.drawLineI(pen, 20, 30, 170, 30);  // ends inside a dash: 150 = 4 * 32 + 22
    }
    const bool square = gdiCap == 256;
    // Half the width of 8 lies past the line's ends, so square caps cover x 16 to 20 and 170 to
    // 174, which takes in columns 17 and 172.
    EXPECT_EQ(c.pixel(17, 30) != 0xFFFFFFFFu, square) << gdiCap;
    EXPECT_EQ(c.pixel(172, 30) != 0xFFFFFFFFu, square) << gdiCap;
    // The first dash covers x 20 to 44 and the gap 44 to 52. A square end on the dash itself would
    // reach 48 and ink column 46.
    EXPECT_EQ(c.pixel(46, 30), 0xFFFFFFFFu) << gdiCap;  // a gap: the dash ends flat
    EXPECT_NE(c.pixel(30, 30), 0xFFFFFFFFu) << gdiCap;
  }
}

TEST_F(Scene, GradientMirrorsBeyondItsEnds) {
  Canvas c(200, 60);
  {
    QLGpGraphics g(c.dc());
    // The ramp spans 40 pixels, so the mirrored colours are blue at x 60, red again at 100 and
    // blue at 140; the last two arguments are the opacities of the two ends.
    QLGpLineBrush brush({20, 0}, {60, 0}, RGB(255, 0, 0), RGB(0, 0, 255), 1.0f, 0.5f);
    g.fillPath(brush, QLGpPath(RECT{0, 0, 200, 60}, 1));
  }
  const std::string svg =
      "<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x1='20' y1='0' x2='60' y2='0' "
      "spreadMethod='reflect'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue' stop-opacity='0.5'/></linearGradient></defs>"
      "<rect width='200' height='60' fill='url(#g)'/>";
  EXPECT_LE(sceneDifference(c, svg, dir, "gradient", 3), 0);
}

TEST_F(Scene, FillModes) {
  Canvas c(240, 120);
  std::ostringstream svg;
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    QLGpSolidBrush brush(RGB(0, 0x80, 0));
    for (int k = 0; k < 2; ++k) {
      POINT star[5];
      svg << "<polygon fill='#008000' fill-rule='" << (k ? "nonzero" : "evenodd") << "' points='";
      for (int i = 0; i < 5; ++i) {
        // Taking i * 2 % 5 visits the tips in the order 0, 2, 4, 1, 3, so the outline crosses
        // itself and winds twice round the centre. That is where the two fill rules differ.
        const double a = -M_PI / 2 + (i * 2 % 5) * 2 * M_PI / 5;
        star[i] = {static_cast<LONG>(std::lround(60 + 120 * k + 50 * std::cos(a))),
                   static_cast<LONG>(std::lround(60 + 50 * std::sin(a)))};
        svg << star[i].x << "," << star[i].y << " ";
      }
      svg << "'/>";
      // Mode 1 has to match evenodd and mode 2 nonzero, the order in which the SVG text above
      // picks them.
      QLGpPath path(k ? 2 : 1);
      path.addPolygon(star, 5);
      g.fillPath(brush, path);
    }
  }
  EXPECT_LE(sceneDifference(c, svg.str(), dir, "fill"), kTolerance);
  EXPECT_EQ(c.pixel(60, 62), 0xFFFFFFFFu);  // alternate leaves the centre open
  EXPECT_NE(c.pixel(180, 62), 0xFFFFFFFFu);
}

// The point of an ellipse in the direction of an angle (degrees, clockwise).
std::string onEllipse(double cx, double cy, double rx, double ry, double degrees) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  // The angle is the true direction from the centre, not the ellipse's parameter, so the radius
  // along it has to be worked out. For radii 80 and 40 at 30 degrees r is about 60.5, which puts
  // the point near (152.4, 90.2) from centre (100, 60).
  const double r = 1 / std::sqrt(c * c / (rx * rx) + s * s / (ry * ry));
  std::ostringstream o;
  o.precision(10);
  o << cx + r * c << " " << cy + r * s;
  return o.str();
}

TEST_F(Scene, ArcsEllipsesAndBeziers) {
  Canvas c(200, 240);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    QLGpPen pen(RGB(0, 0, 0), 3);
    QLGpPath arc;
    // The box of 160 by 80 at (20, 20) has its centre at (100, 60) and radii 80 and 40; the arc
    // runs from 30 to 30 + 200 = 230 degrees. The SVG sets its large-arc flag because that is more
    // than half a turn.
    arc.addArc(20, 20, 160, 80, 30, 200);
    g.drawPath(pen, arc);
    QLGpPath ellipse;
    // These four numbers are the edges of a rectangle, unlike addArc's width and height: the radii
    // are (160 - 40) / 2 = 60 and (80 - 40) / 2 = 20.
    ellipse.addEllipse({40, 40, 160, 80});
    g.fillPath(QLGpSolidBrush(RGB(200, 0, 0)), ellipse);
    QLGpPath bezier;
    bezier.addBezier({20, 190}, {60, 110}, {140, 270}, {180, 190});
    g.drawPath(pen, bezier);
  }
  const std::string svg = "<path fill='none' stroke='black' stroke-width='3' d='M " + onEllipse(100, 60, 80, 40, 30) +
                          " A 80 40 0 1 1 " + onEllipse(100, 60, 80, 40, 230) +
                          "'/><ellipse cx='100' cy='60' rx='60' ry='20' fill='#c80000'/>"
                          "<path fill='none' stroke='black' stroke-width='3' d='M20 190 C60 110 140 270 180 190'/>";
  EXPECT_LE(sceneDifference(c, svg, dir, "arcs"), kTolerance);
}

TEST_F(Scene, CurvePassesThroughItsPoints) {
  Canvas c(200, 120);
  const POINT pts[5] = {{10, 100}, {50, 20}, {100, 90}, {150, 30}, {190, 100}};
  {
    QLGpGraphics g(c.dc());
    QLGpPen pen(RGB(0, 0, 0), 3);
    QLGpPath curve;
    curve.addCurve(pts, 5);
    g.drawPath(pen, curve);
  }
  for (const POINT& p : pts) {
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) near |= c.pixel(p.x + dx, p.y + dy) != 0xFFFFFFFFu;
    EXPECT_TRUE(near) << p.x;
  }
  // A straight stroke from the first point to the last would ink only about 180 * 3 = 540 pixels,
  // so the curve must be longer than that.
  EXPECT_GT(c.inked(), 3 * 200);
}

TEST_F(Scene, RotateTurnsClockwiseAboutTheCentre) {
  Canvas c(200, 120);
  {
    QLGpGraphics g(c.dc());
    antialias(g);
    g.rotate(30, 100, 60);
    g.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), QLGpPath(RECT{60, 40, 140, 80}, 1));
  }
  EXPECT_LE(sceneDifference(c, "<rect x='60' y='40' width='80' height='40' transform='rotate(30 100 60)'/>", dir,
                            "rotate"),
            kTolerance);
  Canvas q(200, 200);
  {
    QLGpGraphics g(q.dc());
    g.rotate(90, 100, 100);
    // A clockwise quarter turn takes this bar to x 98 to 102, y 110 to 180; a turn the other way
    // would ink row 50 instead.
    g.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), QLGpPath(RECT{110, 98, 180, 102}, 1));
  }
  EXPECT_NE(q.pixel(100, 150), 0xFFFFFFFFu);  // right of the centre went below it
  EXPECT_EQ(q.pixel(100, 50), 0xFFFFFFFFu);
}

TEST_F(Scene, TwipsMapOneInchTo1440Units) {
  for (int dpi : {96, 192}) {
    Canvas c(200, 120, dpi);
    {
      QLGpGraphics g(c.dc());
      g.setMapMode(6);
      // At 96 dpi, 1440 units give 96 pixels and 720 give 48; at 192 dpi, 192 and 96. Positive y
      // runs down the canvas, as in the SVG.
      g.fillPath(QLGpSolidBrush(RGB(0, 0, 0)), QLGpPath(RECT{0, 0, 1440, 720}, 1));
    }
    std::ostringstream svg;
    svg << "<rect width='" << dpi << "' height='" << dpi / 2 << "'/>";
    EXPECT_EQ(sceneDifference(c, svg.str(), dir, "twips" + std::to_string(dpi), 1), 0) << dpi;
  }
}

}  // namespace
