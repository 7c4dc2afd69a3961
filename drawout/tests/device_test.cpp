// The device interface on the recording device: defaults, shapes as path
// primitives, borders and shadows, the graphic state and the error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "drawout/device_state.h"
#include "drawout/graphic_renderer.h"
#include "drawout/render_error.h"
#include "drawout_test/recording_device.h"

namespace device_test {

using namespace QelRender;
using drawout_test::RecordingDevice;

std::vector<std::string> calls(const RecordingDevice& d) { return d.lines(); }

QXCommonNS::QXPtr<Formatter> newFormatter() { return new Formatter(); }

TEST(RenderDevice, DefaultsAndForwarding) {
  auto f = newFormatter();
  RecordingDevice d(f);
  Area area(QXName("block"));
  // Mode 2 forwards nothing and answers false; 0 and 1 forward.
  struct Case { int mode; std::vector<std::string> log; };
  // The log indents a call made from inside another by two spaces, so each expected list shows the
  // call itself and then what it was forwarded to.
  const Case cases[] = {
      {0, {"setAreaInfoEx block 0", "  setAreaInfo block"}},
      {1, {"setAreaInfoEx block 1", "  setAreaInfo block"}},
      {2, {"setAreaInfoEx block 2"}},
      {3, {"setAreaInfoEx block 3"}},
  };
  for (const Case& c : cases) {
    d.clear();
    EXPECT_FALSE(d.setAreaInfoEx(&area, c.mode));
    EXPECT_EQ(calls(d), c.log) << c.mode;
  }
  d.clear();
  // The four-number form gives one control point and the end; it is forwarded with the end (3, 4)
  // repeated as the second control point.
  d.bezierTo(QXLength(1.0f), QXLength(2.0f), QXLength(3.0f), QXLength(4.0f));
  EXPECT_EQ(calls(d), (std::vector<std::string>{"bezierTo 1 2 3 4", "  bezierTo 1 2 3 4 3 4"}));
  d.clear();
  d.circle(QXLength(5.0f), QXLength(5.0f), QXLength(0.0f));
  // A circle is passed on as the corners of its box: 5 - 0 and 5 + 0 on both axes. A zero radius
  // is still forwarded.
  EXPECT_EQ(d.lines()[1], "  ellipse 5 5 5 5");
  EXPECT_FALSE(d.isStopRendering());
  struct Stop : RenderDevice::RendererCallbackHandler {
    bool go = true;
    bool continueRendering() override { return go; }
  } stop;
  d.setRendererCallbackHandler(&stop);
  // With or without a handler the answer starts as false; it is the opposite of
  // continueRendering(), and turns true only once the handler declines.
  EXPECT_FALSE(d.isStopRendering());
  stop.go = false;
  EXPECT_TRUE(d.isStopRendering());
  d.clear();
  d.translate(QXLength(2.0f), QXLength(3.0f));
  d.fillTextPath();
  d.clipPathExt();
  EXPECT_EQ(calls(d), (std::vector<std::string>{"translate 2 3", "  offsetWorldOrg 2 3", "fillTextPath", "  fillPath",
                                                "clipPathExt", "  clipPath"}));
}

TEST(RenderDevice, CopiesShareTheFormatterReference) {
  auto f = newFormatter();
  const int base = f->getRefCount();
  {
    RecordingDevice a(f);
    EXPECT_EQ(f->getRefCount(), base + 1);
    {
      RecordingDevice b(a);
      EXPECT_EQ(f->getRefCount(), base + 2);
      // A device built on a null formatter takes no reference; the assignment below adds the
      // third, next to those of a and b.
      RecordingDevice c(nullptr);
      c = b;
      EXPECT_EQ(f->getRefCount(), base + 3);
    }
    EXPECT_EQ(f->getRefCount(), base + 1);
  }
  EXPECT_EQ(f->getRefCount(), base);
}

TEST(DeviceState, SaveRestoreResetAndTransforms) {
  DeviceState s;
  s.restore();  // nothing to restore: unchanged
  EXPECT_EQ(s.getLineWidth().getPoints(), 1.0f);
  EXPECT_EQ(s.getFillMode(), RenderDevice::FILL_EVENODD);
  EXPECT_EQ(s.getLineCap(), RenderDevice::CAP_NONE);
  s.setLineWidth(QXLength(3.0f));
  s.save();
  s.setLineWidth(QXLength(5.0f));
  s.restore();
  EXPECT_EQ(s.getLineWidth().getPoints(), 3.0f);
  s.setCoordsUnit(QXLength(0.5f));
  s.save();
  // clearState() resets the line width but keeps the coordinate unit and the saved level. init()
  // further down resets the unit and empties the stack too.
  s.clearState();
  EXPECT_EQ(s.getCoordsUnit().getPoints(), 0.5f);
  EXPECT_EQ(s.getLineWidth().getPoints(), 1.0f);
  EXPECT_EQ(s.getSaveDepth(), 1u);
  s.init();
  EXPECT_EQ(s.getCoordsUnit().getPoints(), 1.0f);
  EXPECT_EQ(s.getSaveDepth(), 0u);
  // Fill name and fill colour exclude each other: setting the name makes the colour transparent,
  // and setting a colour empties the name.
  s.setFillName(u"pattern1");
  EXPECT_TRUE(s.getFillColor().isTransparent());
  s.setFillColor(QXColor(255, 0, 0));
  EXPECT_TRUE(s.getFillName().isEmpty());
  RenderFont a, b;
  b.setWeight(700);
  EXPECT_NE(a, b);
  // Setting 400 makes the fonts equal again, which shows that 400 is the default weight and that
  // equality compares values.
  b.setWeight(400);
  EXPECT_EQ(a, b);
  // A 180-degree turn: the corners keep their order, so x1 > x2 and y1 > y2.
  s.concat(QXTransMatrix(-1, 0, 0, -1, 0, 0));
  // The corners are mapped one by one without being sorted: left 10 and right 30 become -10 and
  // -30, top 20 and bottom 40 become -20 and -40.
  const auto r = s.translate(QXCommonNS::QXRectT<float>(10, 20, 30, 40));
  EXPECT_GT(r.left, r.right);
  EXPECT_GT(r.top, r.bottom);
  // concat applies the argument first.
  DeviceState t;
  t.concat(QXTransMatrix(1, 0, 0, 1, 10, 0));
  t.concat(QXTransMatrix(2, 0, 0, 2, 0, 0));
  // The later scaling acts first: (1, 1) doubles to (2, 2) and then shifts by 10 to (12, 2). The
  // opposite order would give (22, 2).
  const auto p = t.translate(QXCommonNS::QXPointT<float>(1, 1));
  EXPECT_FLOAT_EQ(p.x, 12);
  EXPECT_FLOAT_EQ(p.y, 2);
}

// The path of a recorded shape, its cubic curves flattened.
struct Path {
  std::vector<std::pair<double, double>> points;
};

// Rebuilds the drawn points from log lines. Extraction skips the indentation, so nested calls are
// read as well, and operations other than moveTo, lineTo and bezierTo are ignored.
Path flatten(const std::vector<std::string>& lines) {
  Path path;
  double cx = 0, cy = 0;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string op;
    in >> op;
    if (op == "moveTo" || op == "lineTo") {
      in >> cx >> cy;
      path.points.emplace_back(cx, cy);
    } else if (op == "bezierTo") {
      double v[6];
      int n = 0;
      while (n < 6 && in >> v[n]) ++n;
      // The four-number bezierTo is only the outer call; the six-number line nested under it holds
      // the real curve, so counting both would draw it twice.
      if (n != 6) continue;
      // Starts at 1 because t = 0 is the current point, already added by the operation before.
      for (int i = 1; i <= 64; ++i) {
        const double t = i / 64.0, u = 1 - t;
        const double x = u * u * u * cx + 3 * u * u * t * v[0] + 3 * u * t * t * v[2] + t * t * t * v[4];
        const double y = u * u * u * cy + 3 * u * u * t * v[1] + 3 * u * t * t * v[3] + t * t * t * v[5];
        path.points.emplace_back(x, y);
      }
      cx = v[4], cy = v[5];
    }
  }
  return path;
}

// The largest relative deviation of the path's points from the ellipse.
double ellipseError(const Path& p, double cx, double cy, double rx, double ry) {
  double worst = 0;
  for (auto [x, y] : p.points) {
    // The value is 1 exactly on the ellipse. For centre (100, 50) and radii 100 and 50, the point
    // (201, 50) gives 1.01, a deviation of 0.01. An empty path gives 0, which is why the arc test
    // below checks the point count first.
    const double r = std::sqrt((x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry));
    worst = std::max(worst, std::fabs(r - 1));
  }
  return worst;
}

TEST(Geometry, CurvesStayOnTheExactEllipse) {
  RecordingDevice d(nullptr);
  d.ellipse(QXLength(0.0f), QXLength(0.0f), QXLength(200.0f), QXLength(100.0f));
  EXPECT_LT(ellipseError(flatten(d.lines()), 100, 50, 100, 50), 0.0005);
  // Arcs: a half circle (two quarters), a 60-degree arc, a rotated elliptical arc.
  struct Case { float rx, ry, dx, dy; bool large, sweep; };
  const Case arcs[] = {{50, 50, 100, 0, false, false}, {50, 50, 50, 0, false, true}, {80, 40, 60, 30, true, false},
                       {30, 60, -20, 50, false, true}};
  for (const Case& c : arcs) {
    d.clear();
    d.moveTo(QXLength(0.0f), QXLength(0.0f));
    d.arcTo(QXTransMatrix(), QXLength(c.rx), QXLength(c.ry), QXLength(c.dx), QXLength(c.dy), c.large, c.sweep);
    const Path p = flatten(d.lines());
    ASSERT_GT(p.points.size(), 2u);
    // The centre from two path points and the end: fit by the arc's own radii.
    double best = 1e9;
    // Two ellipses with these radii pass through both ends of the chord, and either is accepted.
    // In units of the radii, the centre lies h away from the chord's middle, at right angles to
    // it. For radii 50 and chord (50, 0), h is 0.866 and the centres are (25, 43.3) and (25,
    // -43.3).
    for (int sgn : {1, -1}) {
      // Centres as the device finds them: solve for the one the path lies on.
      const double X = c.dx / c.rx, Y = c.dy / c.ry;
      // On a half circle the chord is a full diameter and rounding can push the difference just
      // below zero; the maximum keeps the root from giving NaN.
      const double mx = X / 2, my = Y / 2, h = std::sqrt(std::max(0.0, 1 - (mx * mx + my * my)));
      const double len = std::sqrt(X * X + Y * Y);
      const double ux = -Y / len * h * sgn, uy = X / len * h * sgn;
      best = std::min(best, ellipseError(p, (mx + ux) * c.rx, (my + uy) * c.ry, c.rx, c.ry));
    }
    EXPECT_LT(best, 0.0005) << c.rx << " " << c.ry << " " << c.dx << " " << c.dy;
  }
  // A rounded rectangle's corners are quarter ellipses.
  d.clear();
  d.roundrect(QXLength(0.0f), QXLength(0.0f), QXLength(100.0f), QXLength(60.0f), QXLength(20.0f), QXLength(10.0f));
  // The first four lines are the roundrect call, its first polyBezier and the moveTo and bezierTo
  // nested in that: one corner, centred at (20, 10).
  std::vector<std::string> corner(d.lines().begin(), d.lines().begin() + 4);
  EXPECT_LT(ellipseError(flatten(corner), 20, 10, 20, 10), 0.0005);
}

// Arcs on ellipses far wider than tall, with chords far shorter than their radii: finite
// points that end where the arc ends.
TEST(Geometry, ExtremeArcsGiveFinitePoints) {
  RecordingDevice d(nullptr);
  struct Case { float rx, ry, dx, dy; bool large, sweep; };
  const Case arcs[] = {
      {2998287, 2305355.25f, 3.14321369e-09f, -147.75f, true, false},  // a metafile's pie on a 31,000:1 box
      {1e7f, 1, 1e-3f, 1, true, true},     {1e7f, 1, 1e-3f, 1, false, false}, {1, 1e7f, 1, 1e-3f, true, false},
      {5, 5, 1e-30f, 10, false, true},     {3e38f, 1, 1, 1, true, true},      {1e-30f, 1e-30f, 1, 1, false, false},
      {1e30f, 1e-30f, 1e-20f, 1e-20f, true, false}};
  for (const Case& c : arcs) {
    SCOPED_TRACE(testing::Message() << c.rx << " " << c.ry << " " << c.dx << " " << c.dy << " " << c.large);
    d.clear();
    // The counter belongs to the class, not to this device, so the test compares it with its
    // earlier value and not with zero.
    const unsigned long before = RecordingDevice::nonFiniteNumbers();
    d.moveTo(QXLength(0.0f), QXLength(0.0f));
    d.arcTo(QXTransMatrix(), QXLength(c.rx), QXLength(c.ry), QXLength(c.dx), QXLength(c.dy), c.large, c.sweep);
    EXPECT_EQ(RecordingDevice::nonFiniteNumbers(), before);
    const Path p = flatten(d.lines());
    ASSERT_FALSE(p.points.empty());
    // The fixed 1e-3 allows for the three decimals of the logged numbers, and the relative part
    // for larger ends such as -147.75.
    EXPECT_NEAR(p.points.back().first, c.dx, 1e-3 + std::fabs(c.dx) * 1e-6);
    EXPECT_NEAR(p.points.back().second, c.dy, 1e-3 + std::fabs(c.dy) * 1e-6);
  }
  // The pie's large arc goes round its ellipse, wider than one radius.
  d.clear();
  d.moveTo(QXLength(0.0f), QXLength(0.0f));
  d.arcTo(QXTransMatrix(), QXLength(arcs[0].rx), QXLength(arcs[0].ry), QXLength(arcs[0].dx), QXLength(arcs[0].dy), true,
          false);
  // The chord is almost vertical and tiny beside the radii, so the small arc would stay near x = 0
  // yet end at the same point. Only the width shows that the large arc was taken.
  double wide = 0;
  for (auto [x, y] : flatten(d.lines()).points) wide = std::max(wide, std::fabs(x));
  EXPECT_GT(wide, arcs[0].rx);
}

TEST(Geometry, ShapeEdgeCases) {
  RecordingDevice d(nullptr);
  // rx 0 takes ry: corners of (5, 5).
  d.roundrect(QXLength(0.0f), QXLength(0.0f), QXLength(40.0f), QXLength(40.0f), QXLength(0.0f), QXLength(5.0f));
  // The inner control points lie at 5 - 5 * 0.5523 = 2.239.
  EXPECT_EQ(d.lines()[1], "  polyBezier [(0 5) (0 2.239) (2.239 0) (5 0)]");
  d.clear();
  d.roundrect(QXLength(0.0f), QXLength(0.0f), QXLength(40.0f), QXLength(20.0f), QXLength(0.0f), QXLength(0.0f));
  EXPECT_EQ(d.lines()[1], "  rectangle 0 0 40 20");
  d.clear();
  // Radii over half the box are cut to it; x2 < x1 still curves inwards.
  d.roundrect(QXLength(40.0f), QXLength(0.0f), QXLength(0.0f), QXLength(20.0f), QXLength(50.0f), QXLength(50.0f));
  // The radii of 50 are cut to 20 and 10, half of the 40 by 20 box. That gives 10 - 5.523 = 4.477
  // and, measured from the corner's end at x = 20, 20 + 11.046 = 31.046.
  EXPECT_EQ(d.lines()[1], "  polyBezier [(40 10) (40 4.477) (31.046 0) (20 0)]");
  d.clear();
  const QXPointT pts[5] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}, {4.0f, 4.0f}};
  // One curve needs a start and three more points, so three points draw nothing. Of the five
  // below, the first four make a curve and the fifth is left over.
  d.polyBezier(pts, 3);
  EXPECT_EQ(d.lines().size(), 1u);
  d.clear();
  d.polyBezier(pts, 5);
  EXPECT_EQ(calls(d), (std::vector<std::string>{"polyBezier [(0 0) (1 1) (2 2) (3 3) (4 4)]", "  moveTo 0 0",
                                                "  bezierTo 1 1 2 2 3 3"}));
  d.clear();
  d.wave(QXPointT(0.0f, 0.0f), QXPointT(30.0f, 0.0f), QXLength(2.0f));
  // The 30 units are covered by five curves of 6 units each, whose control points alternate
  // between 2 above and 2 below the line.
  const std::vector<std::string> wave = {"moveTo 0 0", "waveTo (0 0) (30 0) 2 3",
                                         "  bezierTo 3 -2 6 0",   "    bezierTo 3 -2 6 0 6 0",
                                         "  bezierTo 9 2 12 0",   "    bezierTo 9 2 12 0 12 0",
                                         "  bezierTo 15 -2 18 0", "    bezierTo 15 -2 18 0 18 0",
                                         "  bezierTo 21 2 24 0",  "    bezierTo 21 2 24 0 24 0",
                                         "  bezierTo 27 -2 30 0", "    bezierTo 27 -2 30 0 30 0"};
  EXPECT_EQ(calls(d), wave);
  d.clear();
  // A wave between two equal points leaves only the call itself in the log.
  d.waveTo(QXPointT(0.0f, 0.0f), QXPointT(0.0f, 0.0f), QXLength(2.0f), 3);
  EXPECT_EQ(d.lines().size(), 1u);
  d.clear();
  const QXRectT r = d.arcTo(QXTransMatrix(), QXLength(5.0f), QXLength(5.0f), QXLength(0.0001f), QXLength(0.0f), false, false);
  EXPECT_EQ(r, QXRectT(0.0f, 0.0f, 0.0f, 0.0f));
  // Zero lines, not one: arcTo leaves no entry of its own, only the curves it draws. A chord this
  // short draws none and returns an empty rectangle.
  EXPECT_EQ(d.lines().size(), 0u);
  // A half circle: two quarter pieces with the factor kappa.
  d.clear();
  d.arcTo(QXTransMatrix(), QXLength(10.0f), QXLength(10.0f), QXLength(20.0f), QXLength(0.0f), false, false);
  ASSERT_EQ(d.lines().size(), 2u);
  // The control points follow from the radius: 10 * 0.5523 = 5.523 and 10 - 5.523 = 4.477.
  EXPECT_EQ(d.lines()[0], "bezierTo 0 5.523 4.477 10 10 10");
}

TEST(Borders, RoundPositionsSidesAndShadows) {
  const QXPointT p = RenderDevice::getRoundPosition(QXSizeT(10.0f, 10.0f), QXLength(0.0f), QXName("top"), 0.5f);
  // Halfway round a corner of radius 10 is the point at 45 degrees, 10 - 7.071 = 2.929 from both
  // edges.
  EXPECT_NEAR(p.x, 10 - 10 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(p.y, 10 - 10 / std::sqrt(2.0), 1e-4);
  // Here the width of 10 exceeds the corner's radii of 2, and the result is the origin.
  EXPECT_EQ(RenderDevice::getRoundPosition(QXSizeT(2.0f, 2.0f), QXLength(10.0f), QXName("top"), 0.5f),
            QXPointT(0.0f, 0.0f));
  RecordingDevice d(nullptr);
  // A 0.2 pt solid top side strokes 0.5 pt wide; double draws nothing.
  RenderDevice::BorderPoints band({0.0f, 0.0f}, {100.0f, 0.0f}, {100.0f, 0.2f}, {0.0f, 0.2f});
  d.drawBorder(band, RenderDevice::BorderInfo(QXName("solid"), QXColor(0, 0, 0), QXName("top")));
  EXPECT_EQ(d.lines()[2], "  setStrokeLine #000000 0.5 [] 0");
  d.clear();
  d.drawBorder(band, RenderDevice::BorderInfo(QXName("double"), QXColor(0, 0, 0), QXName("top")));
  EXPECT_EQ(d.lines().size(), 1u);
  d.clear();
  d.drawShadow(QXRectT(0.0f, 0.0f, 10.0f, 10.0f), QXSizeT(0.0f, 0.0f), QXLength(0.0f), QXLength(0.0f),
               QXColor(0, 0, 0), nullptr);
  // With no offset and both lengths zero, the call is logged but forwards no drawing.
  EXPECT_EQ(d.lines().size(), 1u);
  EXPECT_FALSE(d.drawInsetBlur(QXRectT(0.0f, 0.0f, 10.0f, 10.0f), QXRectT(1.0f, 1.0f, 9.0f, 9.0f), QXLength(2.0f),
                               QXLength(0.0f), QXColor(0, 0, 0), nullptr));
  // Without a border the outline is one rectangle.
  d.clear();
  d.borderPath(QXRectT(0.0f, 0.0f, 10.0f, 10.0f), QXRectT(2.0f, 2.0f, 8.0f, 8.0f), nullptr, 0.5f, QXLength(0.0f));
  // The factor 0.5 puts the outline midway between the outer and inner boxes: 0 and 2 give 1, 10
  // and 8 give 9.
  EXPECT_EQ(d.lines()[0], "rectangle 1 1 9 9");
}

TEST(Borders, GaussianBlurKeepsFlatAreasAndSmoothsEdges) {
  std::vector<uint8_t> img(20 * 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) img[y * 20 + x] = 200;
  RenderDevice::gaussianBlur(img.data(), 20, 10, 2);
  // Columns 0 and 19 lie far from the step at column 10 and must keep their values. That 19 stays
  // at 200 also shows that the area beyond the image is not blended in as black.
  EXPECT_EQ(img[5 * 20 + 0], 0);
  EXPECT_EQ(img[5 * 20 + 19], 200);
  EXPECT_GT(img[5 * 20 + 10], 0);
  EXPECT_LT(img[5 * 20 + 9], 200);
  EXPECT_LT(img[5 * 20 + 9], img[5 * 20 + 10]);
}

TEST(RenderError, MessagesOfTheTable) {
  struct Case { int code; const char16_t* s; const char16_t* t; int detail; const char16_t* text; };
  // The code decides which parts appear: 16385 uses both the string and the detail, 16900 the
  // string but not the detail 7, and 16907 neither. 12345 gets the same general text as 0, with
  // its detail in brackets.
  const Case cases[] = {
      {16385, u"", u"", 0, u"Printing is canceled."},
      {16385, u"why", u"", 5, u"Printing is canceled (5).\nwhy"},
      {16386, u"lp0", u"", 0, u"Printer is not found: lp0"},
      {16900, u"a.png", u"", 7, u"Cannot embed the image: a.png"},
      {16907, u"x", u"", 3, u"Transparency is not allowed."},
      {16413, u"bad", u"", 0, u"QXPDF error: bad"},
      {16902, u"bad", u"", 0, u"QXPDF error: bad"},
      {17285, u"name", u"abc", 0, u"Too long default value of text field 'name: abc"},
      {16915, u"page", u"", 0, u"Blend Mode is not allowed on page."},
      {0, u"x", u"", 0, u"Error on Renderer."},
      {12345, u"", u"", 9, u"Error on Renderer (9)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeErrorMessage(c.code, c.s, c.t, c.detail), icu::UnicodeString(c.text)) << c.code;
  }
  try {
    issueError(RENDER_TEXT_ENCODE);
    // Reached only if issueError() returns; it has to leave by throwing.
    FAIL();
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 16395);
    EXPECT_EQ(e.getRawMessage(), icu::UnicodeString(u"Cannot encode TEXT file."));
  }
  auto f = newFormatter();
  // Unlike issueError(), this adds the message to the formatter's list and returns. The size is
  // asserted before the first entry is read.
  pushError(f, RENDER_PDF_WARNING, u"note");
  ASSERT_EQ(f->getErrors().size(), 1u);
  EXPECT_EQ(f->getErrors()[0].getRawMessage(), icu::UnicodeString(u"PDF output warning.\nnote"));
}

class Player : public GraphicRenderer {
public:
  using GraphicRenderer::GraphicRenderer;
  // The empty body lets the tests create a renderer and look at what the base class sets up.
  void render(RenderDevice*, const QXSizeT&, QelCommon::QLLang) override {}
};

TEST(GraphicRenderer, DefaultsFromTheSettingsAndIdentity) {
  auto f = newFormatter();
  f->getSettings()->setDefaultFontFamily(u"IPAGothic");
  f->getSettings()->setDefaultFontSize(QXLength(9.0f));
  // The empty family, zero size and zero weight ask for defaults: family and size come from the
  // settings, and the weight becomes 400. Values that are given, like 950 below, are kept.
  QXCommonNS::QXPtr<Player> p = new Player(nullptr, f, u"", QXLength(0.0f), 0, QXName());
  EXPECT_EQ(p->getFontFamily(), icu::UnicodeString(u"IPAGothic"));
  EXPECT_EQ(p->getFontSize().getPoints(), 9.0f);
  EXPECT_EQ(p->getFontWeight(), 400);
  QXCommonNS::QXPtr<Player> q = new Player(nullptr, f, u"Serif", QXLength(12.0f), 950, QXName());
  EXPECT_EQ(q->getFontWeight(), 950);
  // More than one id is accepted, so isA() is not a test for one exact type. The type name is the
  // base class's, as Player does not replace it.
  EXPECT_TRUE(p->isA(0xB10F240Du));
  EXPECT_TRUE(p->isA(0xD18D040Au));
  EXPECT_TRUE(p->isA(0xDF537371u));
  EXPECT_FALSE(p->isA(0x12345678u));
  EXPECT_EQ(p->getTypeName(), icu::UnicodeString(u"GraphicRenderer"));
}

}  // namespace device_test
