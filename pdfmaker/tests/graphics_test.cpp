// Content operators: each written only when it changes the state, in the order the reader needs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "pdf_context.h"
#include "test_support.h"

namespace graphics_test {

namespace {

// The content of a one-page document drawn by `draw`, with the resulting error code.
struct Drawn {
  std::string content;
  std::string file;
  // The context's error code as the drawing left it, before the page is closed.
  PL_ERROR lastError = 0;
};

// Runs the drawing on a single page and takes the first stream of the finished file as that page's
// content. The error code has to be copied inside the callback, as the context is not available
// once WriteToString has returned.
Drawn Draw(const std::function<void(C_Pdf*)>& draw, PL_CoordTypeE coord = PL_COORD_PDF) {
  Drawn d;
  DocOptions o;
  o.coord = coord;
  d.file = WriteToString(1, [&](C_Pdf* p, int) {
    draw(p);
    d.lastError = p->errorCode;
  }, o);
  d.content = NthStreamData(d.file, 0);
  return d;
}

// The content is compared as a whole string, so spacing, number format and operator order are all
// part of what a case fixes.
struct OpCase {
  const char* name;
  std::function<void(C_Pdf*)> draw;
  const char* content;
};

// The pattern struct holds a pointer to non-const, hence the casts where this is used. They depend
// on the calls reading the array and not writing to it.
const float kDash32[] = {3, 2};

// Each case starts on a fresh page with black, line width 1 and a solid line already in force, so
// setting one of these values again must write nothing.
const OpCase kCases[] = {
    {"gray 0 on a fresh page", [](C_Pdf* p) { pl_SetColor(p, PL_OP_g, 0, 0, 0, 0); }, ""},
    {"gray within the step", [](C_Pdf* p) { pl_SetColor(p, PL_OP_g, 0.00001f, 0, 0, 0); }, ""},
    {"gray 0.5", [](C_Pdf* p) { pl_SetColor(p, PL_OP_g, 0.5f, 0, 0, 0); }, "0.5 g"},
    {"same RGB twice",
     [](C_Pdf* p) {
       pl_SetColor(p, PL_OP_RG, 1, 0, 0, 0);
       pl_SetColor(p, PL_OP_RG, 1, 0, 0, 0);
     },
     "1 0 0 RG"},
    {"RGB, gray, RGB",
     [](C_Pdf* p) {
       // Gray and RGB set the same fill colour in PDF. The red remembered from the first call is
       // therefore out of date after the gray, and the third call has to be written again.
       pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
       pl_SetColor(p, PL_OP_g, 0, 0, 0, 0);
       pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
     },
     "1 0 0 rg 0 g 1 0 0 rg"},
    {"cmyk stroke", [](C_Pdf* p) { pl_SetColor(p, PL_OP_K, 0, 0.25f, 0.5f, 1); }, "0 0.25 0.5 1 K"},
    {"dash set twice",
     [](C_Pdf* p) {
       PL_LinePatternTD d{2, const_cast<float*>(kDash32), 0};
       pl_SetLineType(p, &d);
       pl_SetLineType(p, &d);
       // Changing the phase alone is a change of the dash, so the whole operator is written again
       // with the same array.
       d.phase = 1;
       pl_SetLineType(p, &d);
     },
     "[ 3 2 ] 0 d [ 3 2 ] 1 d"},
    {"empty dash after empty dash",
     [](C_Pdf* p) {
       // With no dash lengths the phase has no effect, so this equals the solid line of a fresh
       // page despite its phase of 5.
       PL_LinePatternTD d{0, nullptr, 5};
       pl_SetLineType(p, &d);
     },
     ""},
    {"solid after dashed",
     [](C_Pdf* p) {
       PL_LinePatternTD d{2, const_cast<float*>(kDash32), 0};
       pl_SetLineType(p, &d);
       PL_LinePatternTD solid{0, nullptr, 0};
       pl_SetLineType(p, &solid);
     },
     "[ 3 2 ] 0 d [ ] 0 d"},
    {"negative width", [](C_Pdf* p) { pl_SetLineWidth(p, -2); }, "0 w"},
    {"width 1 is the default", [](C_Pdf* p) { pl_SetLineWidth(p, 1); }, ""},
    {"cap, join, miter, intent",
     [](C_Pdf* p) {
       pl_SetLineCap(p, PL_CAP_ROUND);
       pl_SetLineJoin(p, PL_JOIN_BEVEL);
       pl_SetMiterLimit(p, 4);
       pl_SetIntent(p, PL_INTENT_PERCEPTUAL);
     },
     "1 J 2 j 4 M /Perceptual ri"},
    {"colour inside q and Q is forgotten",
     [](C_Pdf* p) {
       pl_PushState(p);
       pl_SetColor(p, PL_OP_g, 0.5f, 0, 0, 0);
       pl_PopState(p);
       // Q has brought back the black that was in force before q, so black is already set and
       // nothing is written. If the gray 0.5 were still remembered, a needless "0 g" would follow.
       pl_SetColor(p, PL_OP_g, 0, 0, 0, 0);
       pl_PopState(p);  // nothing left to restore
     },
     "q 0.5 g Q"},
    {"rectangle filled", [](C_Pdf* p) { pl_Rect(p, 10, 10, 100, 50); pl_Paint(p, PL_OP_f, 0); },
     "10 10 100 50 re f"},
    {"fill with a dashed line style",
     [](C_Pdf* p) {
       // The dash is switched off for the fill and put back after it. Since the path is recorded
       // and written out when it is painted, the reset can go in front of it; PDF allows no d
       // operator between building a path and painting it.
       PL_LinePatternTD d{2, const_cast<float*>(kDash32), 0};
       pl_SetLineType(p, &d);
       pl_Rect(p, 10, 10, 100, 50);
       pl_Paint(p, PL_OP_f, 0);
     },
     "[ 3 2 ] 0 d [ ] 0 d 10 10 100 50 re f [ 3 2 ] 0 d"},
    {"F is written as f", [](C_Pdf* p) { pl_Rect(p, 1, 2, 3, 4); pl_Paint(p, PL_OP_F, 0); },
     "1 2 3 4 re f"},
    {"b as fill and stroke",
     [](C_Pdf* p) {
       // The operator is split into a fill and a stroke. Painting uses up a path in PDF, so the
       // same closed path is written a second time for the stroke.
       pl_GraphicTo(p, 0, 0);
       pl_LineTo(p, 10, 0);
       pl_LineTo(p, 5, 8);
       pl_Paint(p, PL_OP_b, 0);
     },
     "0 0 m 10 0 l 5 8 l h f 0 0 m 10 0 l 5 8 l h S"},
    {"circle ended with n",
     [](C_Pdf* p) {
       // The circle is four Bézier curves starting at its rightmost point. The control points lie
       // about 0.5523 of the radius away: with radius 10 that is 5.523, giving 105.523 and 94.477
       // around the centre 100.
       pl_Circle(p, 100, 100, 10);
       pl_Paint(p, PL_OP_n, 0);
     },
     "110 100 m 110 105.523 105.523 110 100 110 c 94.477 110 90 105.523 90 100 c 90 94.477\n"
     "94.477 90 100 90 c 105.523 90 110 94.477 110 100 c n"},
    {"curves v and y",
     [](C_Pdf* p) {
       pl_GraphicTo(p, 1, 1);
       pl_CurveTo_v(p, 2, 2, 3, 3);
       pl_CurveTo_y(p, 4, 4, 5, 5);
       pl_CurveTo(p, 6, 6, 7, 7, 8, 8);
       pl_ClosePath(p);
       pl_Paint(p, PL_OP_BStar, 0);
     },
     "1 1 m 2 2 3 3 v 4 4 5 5 y 6 6 7 7 8 8 c h B*"},
    {"clip by a recorded rectangle, even-odd",
     [](C_Pdf* p) {
       pl_Rect(p, 0, 0, 50, 50);
       // A null pointer with count 0 means that the recorded path is the clip. The n after W* ends
       // the path without painting it.
       pl_PathClip(p, nullptr, 0, PL_OP_WStar);
     },
     "0 0 50 50 re W* n"},
    {"clip by a polygon",
     [](C_Pdf* p) {
       // Points given here are joined by lines and closed with h, so the first point need not be
       // repeated at the end.
       PL_PointTD pts[3] = {{0, 0}, {10, 0}, {5, 5}};
       pl_PathClip(p, pts, 3, PL_OP_W);
     },
     "0 0 m 10 0 l 5 5 l h W n"},
    {"clip with nothing recorded", [](C_Pdf* p) { pl_PathClip(p, nullptr, 0, PL_OP_W); }, ""},
    {"path recorded before q is pending in both levels",
     [](C_Pdf* p) {
       // The pending path is copied into the new level by q. Painting uses up the copy, and the
       // outer level still has its own to paint after Q.
       pl_Rect(p, 1, 1, 2, 2);
       pl_PushState(p);
       pl_Paint(p, PL_OP_S, 0);
       pl_PopState(p);
       pl_Paint(p, PL_OP_S, 0);
     },
     "q 1 1 2 2 re S Q 1 1 2 2 re S"},
    {"path recorded after q is dropped by Q",
     [](C_Pdf* p) {
       // This path belongs to the inner level and goes away with it. The paint operator is still
       // written, with no path in front of it.
       pl_PushState(p);
       pl_Rect(p, 1, 1, 2, 2);
       pl_PopState(p);
       pl_Paint(p, PL_OP_S, 0);
     },
     "q Q S"},
    {"marked content",
     [](C_Pdf* p) {
       pl_MKCBgn(p, "Artifact");
       pl_Rect(p, 1, 1, 2, 2);
       pl_Paint(p, PL_OP_S, 0);
       pl_MKCEnd(p);
     },
     "/Artifact BMC\n1 1 2 2 re S EMC\n"},
    {"queued matrices are written before the next operator",
     [](C_Pdf* p) {
       pl_SetCm(p, 2, 0, 0, 2, 10, 20);
       // All four scale and rotation values are zero, which counts as no matrix given: it is
       // skipped without an error, and its offset of 5 is not used.
       pl_SetCm(p, 0, 0, 0, 0, 0, 5);  // no matrix
       pl_Rect(p, 0, 0, 1, 1);
       pl_Paint(p, PL_OP_f, 0);
     },
     "2 0 0 2 10 20 cm 0 0 1 1 re f"},
};

TEST(Operators, GoldenSequences) {
  for (const OpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Drawn d = Draw(c.draw);
    EXPECT_EQ(d.content, c.content);
    // Skipped and repeated calls must not count as errors either, such as the unmatched pop or the
    // clip without a path.
    EXPECT_EQ(d.lastError, 0);
  }
}

TEST(Operators, ErrorsLeaveNothingBehind) {
  Drawn d = Draw([](C_Pdf* p) { EXPECT_EQ(pl_SetMiterLimit(p, 0.5f), kErrMiterLimit); });
  EXPECT_EQ(d.content, "");
  d = Draw([](C_Pdf* p) { EXPECT_EQ(pl_SetColor(p, static_cast<PL_OperatorE>(7), 1, 0, 0, 0), kErrColorMode); });
  EXPECT_EQ(d.content, "");
  d = Draw([](C_Pdf* p) { EXPECT_EQ(pl_SetColor(p, PL_OP_sc, 1, 0, 0, 0), kErrEmptyColorSpace); });
  d = Draw([](C_Pdf* p) {
    // The rectangle stays recorded through the three refused calls. Nothing paints it, so it
    // appears without a paint operator when the page is finished.
    pl_Rect(p, 1, 1, 2, 2);
    EXPECT_EQ(pl_Paint(p, static_cast<PL_OperatorE>(399), 0), kErrPaintOperator);
    // The null pointer is refused because the count says 2; with count 0 it would stand for the
    // recorded path.
    EXPECT_EQ(pl_PathClip(p, nullptr, 2, PL_OP_W), kErrEmptyPointer);
    EXPECT_EQ(pl_SetLineType(p, nullptr), kErrEmptyPointer);
  });
  EXPECT_EQ(d.content, "1 1 2 2 re");
}

TEST(Operators, NonPathOperatorInsideAPathIsRefused) {
  Draw([](C_Pdf* p) {
    // State 4 opens a path. Only path building and painting may follow it, so asking for the text
    // state 2 is refused until painting has closed the path.
    p->enterOperatorState(4);
    EXPECT_EQ(p->enterOperatorState(2), kErrPathState);
    std::string msg;
    p->errorMessage.toUTF8String(msg);
    EXPECT_EQ(msg, "Path Operator State Error\nParameter type is : InsState");
    EXPECT_EQ(p->enterOperatorState(5), 0);  // painting returns to the page level
    EXPECT_EQ(p->enterOperatorState(2), 0);  // a text object begins
    EXPECT_EQ(p->currentTarget->textState, 1);
    // Removes the error recorded by the refused change before the page is closed.
    pl_ClearErrCode(p);
  });
  Drawn d = Draw([](C_Pdf* p) {
    // Starting a path has to end the open text object first, since PDF allows no path building
    // between BT and ET. The expected content therefore has ET before the rectangle and again at
    // the end of the page.
    p->enterOperatorState(2);
    pl_Rect(p, 1, 1, 2, 2);
    pl_Paint(p, PL_OP_S, 0);
    p->enterOperatorState(2);  // the page ends inside a text object
  });
  EXPECT_EQ(d.content, "\nBT ET\n1 1 2 2 re S\nBT ET\n");
}

TEST(Operators, TopLeftCoordinates) {
  // The page is 842 high, so before any matrix y becomes 842 - y: 0 gives 842 and 20 gives 822.
  Drawn d = Draw([](C_Pdf* p) {
    pl_GraphicTo(p, 0, 0);
    pl_LineTo(p, 10, 20);
    pl_Paint(p, PL_OP_S, 0);
    // The matrix offset takes the page height with it, 842 - 20 = 822, which puts the origin in
    // place. Points after it need no page height, just the change of sign, so 20 becomes -20.
    pl_SetCm(p, 1, 0, 0, 1, 10, 20);
    pl_LineTo(p, 10, 20);  // after a matrix, y is negated
    pl_Paint(p, PL_OP_S, 0);
  }, PL_COORD_TOPLEFT);
  EXPECT_EQ(d.content, "0 842 m 10 822 l S 1 0 0 1 10 822 cm 10 -20 l S");
  d = Draw([](C_Pdf* p) {
    // Turning the y axis over reverses the sense of a rotation, so the second and third values
    // change sign: 0 1 -1 0 is written as 0 -1 1 0. The zero offset becomes 842.
    pl_SetCm(p, 0, 1, -1, 0, 0, 0);
    pl_Rect(p, 0, 0, 1, 1);
    pl_Paint(p, PL_OP_S, 0);
  }, PL_COORD_TOPLEFT);
  EXPECT_EQ(d.content, "0 -1 1 0 0 842 cm 0 0 1 1 re S");
  // The caller's clipping points are left as given.
  PL_PointTD pts[2] = {{1, 2}, {3, 4}};
  // The points have to be turned over on a copy: converting in place would shift them again if the
  // caller used the array twice.
  Draw([&](C_Pdf* p) { pl_PathClip(p, pts, 2, PL_OP_W); }, PL_COORD_TOPLEFT);
  EXPECT_EQ(pts[0].y, 2);
  EXPECT_EQ(pts[1].y, 4);
}

TEST(Operators, EveryPageStartsFromTheDefaultState) {
  // Both pages make the same calls and must give the same content. If the remembered state were
  // carried over from page 0, page 1 would leave out the width, dash and colour, although every
  // PDF page starts from the defaults.
  std::string pdf = WriteToString(2, [](C_Pdf* p, int) {
    pl_SetLineWidth(p, 2);
    PL_LinePatternTD d{2, const_cast<float*>(kDash32), 0};
    pl_SetLineType(p, &d);
    pl_SetColor(p, PL_OP_RG, 1, 0, 0, 0);
    pl_Rect(p, 1, 1, 2, 2);
    pl_Paint(p, PL_OP_S, 0);
  });
  const char* expected = "2 w [ 3 2 ] 0 d 1 0 0 RG 1 1 2 2 re S";
  EXPECT_EQ(NthStreamData(pdf, 0), expected);
  EXPECT_EQ(NthStreamData(pdf, 1), expected);
}

TEST(Operators, SingularMatricesAndNumbersThatAreNotFiniteAreRefused) {
  Drawn d = Draw([](C_Pdf* p) {
    // The determinant is 1 * 4 - 2 * 2 = 0, so this matrix has no inverse although none of its
    // four values is zero.
    EXPECT_EQ(pl_SetCm(p, 1, 2, 2, 4, 0, 0), kErrRange);
    EXPECT_EQ(pl_SetCm(p, 1, 0, 0, NAN, 0, 0), kErrRange);
    pl_LineTo(p, NAN, 1);
    // Building the path just records the point, so the number is refused when the path is painted
    // and would have to be written out.
    EXPECT_EQ(pl_Paint(p, PL_OP_S, 0), kErrRange);
    pl_LineTo(p, 1, INFINITY);
    EXPECT_EQ(pl_Paint(p, PL_OP_S, 0), kErrRange);
  });
  EXPECT_EQ(d.content.find("nan"), std::string::npos);
  EXPECT_EQ(d.content.find("inf"), std::string::npos);
  EXPECT_EQ(d.content.find("cm"), std::string::npos);
}

TEST(Resources, ProcSetFollowsTheOperatorClasses) {
  Drawn d = Draw([](C_Pdf* p) {
    pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
    pl_Rect(p, 1, 1, 2, 2);
    pl_Paint(p, PL_OP_f, 0);
  });
  EXPECT_NE(d.file.find("/Resources <</ProcSet [/PDF/Text]\n>>"), std::string::npos);
  // The procedure sets follow from the operators a page used: colour and path painting give PDF
  // and Text, while a bare q and Q give ImageC.
  d = Draw([](C_Pdf* p) { pl_PushState(p); pl_PopState(p); });
  EXPECT_NE(d.file.find("/Resources <</ProcSet [/ImageC]\n>>"), std::string::npos);
}

// Reads a binary PPM (P6) written by pdftoppm.
struct Image {
  int width = 0, height = 0;
  std::string pixels;
  // Pixels are three bytes each, stored row by row from the top, so y counts downwards as in the
  // top-left coordinates of the drawing.
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(pixels.data()) + 3 * (y * width + x);
  }
};

// A file that cannot be opened leaves the width and height at 0, which the size checks in the
// tests catch before any pixel is read.
Image ReadPpm(const std::string& path) {
  Image img;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval;
  in >> magic >> img.width >> img.height >> maxval;
  // One whitespace byte separates the header from the pixels, and the extraction above leaves it
  // in the stream. Without this the data would begin one byte early and every colour would be
  // shifted.
  in.get();
  img.pixels.assign(std::istreambuf_iterator<char>(in), {});
  return img;
}

TEST(Render, TopLeftShapesLandOnTheExpectedPixels) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm not installed";
  TempDir dir;
  std::string path = dir.path("r.pdf");
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_TOPLEFT, 100, 100), 0);
  pl_CreatePage(pdf);
  // A red block from (10, 10) to (40, 30) measured from the top left.
  pl_SetColor(pdf, PL_OP_rg, 1, 0, 0, 0);
  // In these coordinates y names the lower edge and the height goes upwards, so y = 30 with height
  // 20 covers 10 to 30.
  pl_Rect(pdf, 10, 30, 30, 20);
  pl_Paint(pdf, PL_OP_f, 0);
  // A thick blue line along y = 80 from x = 20 to x = 80.
  pl_SetColor(pdf, PL_OP_RG, 0, 0, 1, 0);
  pl_SetLineWidth(pdf, 6);
  pl_GraphicTo(pdf, 20, 80);
  pl_LineTo(pdf, 80, 80);
  pl_Paint(pdf, PL_OP_S, 0);
  pl_ClosePage(pdf, false, false);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  // At 72 dots per inch one PDF unit is one pixel, so the drawing's coordinates can be used
  // directly as pixel positions. With -singlefile the output name gets no page number.
  ToolResult r = RunTool({"pdftoppm", "-r", "72", "-singlefile", path, dir.path("r")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Image img = ReadPpm(dir.path("r.ppm"));
  ASSERT_EQ(img.width, 100);
  ASSERT_EQ(img.height, 100);
  // The tolerance of 40 in each channel leaves room for antialiasing and still tells the pure
  // colours apart.
  auto is = [&](int x, int y, int rr, int gg, int bb) {
    const unsigned char* p = img.at(x, y);
    return std::abs(p[0] - rr) < 40 && std::abs(p[1] - gg) < 40 && std::abs(p[2] - bb) < 40;
  };
  EXPECT_TRUE(is(11, 11, 255, 0, 0));
  EXPECT_TRUE(is(38, 28, 255, 0, 0));
  EXPECT_TRUE(is(25, 20, 255, 0, 0));
  EXPECT_TRUE(is(8, 8, 255, 255, 255));
  EXPECT_TRUE(is(42, 20, 255, 255, 255));
  EXPECT_TRUE(is(25, 32, 255, 255, 255));
  // The line is 6 wide around y = 80 and so covers 77 to 83: rows 80 and 78 are blue, and row 86
  // is white.
  EXPECT_TRUE(is(50, 80, 0, 0, 255));
  EXPECT_TRUE(is(50, 78, 0, 0, 255));
  EXPECT_TRUE(is(50, 86, 255, 255, 255));
  EXPECT_TRUE(is(10, 80, 255, 255, 255));
}

}  // namespace

namespace {

// A scene of fills, strokes, caps, dashes, a circle and a clip, drawn in top-left coordinates, is
// rendered by poppler and compared with the same scene drawn by ImageMagick.
TEST(Render, SceneMatchesAnIndependentRasteriser) {
  if (!HaveTool("pdftoppm") || !HaveTool("convert") || !HaveTool("compare"))
    GTEST_SKIP() << "pdftoppm or ImageMagick not installed";
  TempDir dir;
  std::string path = dir.path("scene.pdf");
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_TOPLEFT, 200, 200), 0);
  pl_CreatePage(pdf);
  pl_SetColor(pdf, PL_OP_rg, 1, 0, 0, 0);
  pl_Rect(pdf, 20, 60, 60, 40);
  pl_Paint(pdf, PL_OP_f, 0);
  pl_SetColor(pdf, PL_OP_RG, 0, 0, 1, 0);
  pl_SetLineWidth(pdf, 6);
  pl_SetLineCap(pdf, PL_CAP_ROUND);
  pl_GraphicTo(pdf, 100, 30);
  pl_LineTo(pdf, 180, 30);
  pl_Paint(pdf, PL_OP_S, 0);
  float dash[2] = {10, 5};
  PL_LinePatternTD d{2, dash, 0};
  pl_SetLineType(pdf, &d);
  pl_SetLineCap(pdf, PL_CAP_BUTT);
  pl_SetLineWidth(pdf, 4);
  pl_SetColor(pdf, PL_OP_RG, 0, 0.5f, 0, 0);
  pl_GraphicTo(pdf, 20, 100);
  pl_LineTo(pdf, 180, 100);
  pl_Paint(pdf, PL_OP_S, 0);
  // The dash stays in force until it is replaced, so the circle would be drawn broken without
  // this.
  PL_LinePatternTD solid{0, nullptr, 0};
  pl_SetLineType(pdf, &solid);
  pl_SetLineWidth(pdf, 2);
  pl_SetColor(pdf, PL_OP_RG, 0, 0, 0, 0);
  pl_Circle(pdf, 140, 150, 30);
  pl_Paint(pdf, PL_OP_S, 0);
  // A clip can be undone in PDF only by restoring the state, so the clip and the gray are kept
  // between q and Q.
  pl_PushState(pdf);
  PL_PointTD clip[4] = {{20, 130}, {60, 130}, {60, 170}, {20, 170}};
  pl_PathClip(pdf, clip, 4, PL_OP_W);
  pl_SetColor(pdf, PL_OP_g, 0.5f, 0, 0, 0);
  pl_Rect(pdf, 0, 200, 200, 200);  // the whole page, clipped to the square
  pl_Paint(pdf, PL_OP_f, 0);
  pl_PopState(pdf);
  pl_ClosePage(pdf, false, false);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);

  // Antialiasing is off here and in the reference drawing, so edges are either full colour or
  // background and differing pixels can be counted.
  ToolResult r = RunTool({"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-singlefile", path,
                          dir.path("ours")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // ImageMagick's pixel centres lie on whole numbers, hence the half-pixel offsets of the lines.
  r = RunTool({"convert", "-size", "200x200", "xc:white", "+antialias",
               "-fill", "red", "-stroke", "none", "-draw", "rectangle 20,20 79,59",
               "-fill", "none", "-stroke", "blue", "-strokewidth", "6",
               "-draw", "stroke-linecap round line 100,29.5 180,29.5",
               "-stroke", "rgb(0,128,0)", "-strokewidth", "4",
               "-draw", "stroke-dasharray 10 5 line 20,99.5 180,99.5",
               "-stroke", "black", "-strokewidth", "2", "-draw", "circle 139.5,149.5 169.5,149.5",
               "-stroke", "none", "-fill", "rgb(128,128,128)", "-draw", "rectangle 20,130 59,169",
               dir.path("ref.png")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The count of differing pixels comes back as text and is parsed below. The exit code is not
  // checked, as compare returns 1 for images that merely differ.
  r = RunTool({"compare", "-metric", "AE", "-fuzz", "25%", dir.path("ours.ppm"), dir.path("ref.png"),
               "null:"});
  long differing = std::strtol(r.output.c_str(), nullptr, 10);
  // Only the rasterisers' rounding at dash ends, caps and the circle differ (about 230 pixels).
  EXPECT_LT(differing, 400) << r.output;
  Image img = ReadPpm(dir.path("ours.ppm"));
  ASSERT_EQ(img.width, 200);
  auto is = [&](int x, int y, int rr, int gg, int bb) {
    const unsigned char* p = img.at(x, y);
    return std::abs(p[0] - rr) < 40 && std::abs(p[1] - gg) < 40 && std::abs(p[2] - bb) < 40;
  };
  // The dashes are 10 long with gaps of 5 and start at x = 20: drawn from 20 to 30, open to 35,
  // drawn again to 45. The probes at 25, 32 and 40 fall in these three parts.
  EXPECT_TRUE(is(25, 100, 0, 128, 0));     // in the first dash
  EXPECT_TRUE(is(32, 100, 255, 255, 255));  // in the first gap
  EXPECT_TRUE(is(40, 100, 0, 128, 0));     // in the second dash
  EXPECT_TRUE(is(40, 150, 128, 128, 128)); // inside the clip
  EXPECT_TRUE(is(10, 150, 255, 255, 255)); // outside it
  // The line ends at x = 180, and a round cap adds half the width of 6, so it reaches 183 and
  // covers pixel 182.
  EXPECT_TRUE(is(182, 30, 0, 0, 255));     // the round cap reaches past the end point
}

}  // namespace

}  // namespace graphics_test
