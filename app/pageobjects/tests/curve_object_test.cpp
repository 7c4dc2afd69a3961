// The curve: Bézier points of 3 and 4 vertices, axis-aligned chains, arrow
// cuts, frame moves, vertex editing, the "points" reader and the record.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_curve_object.h"
#include "foundation/cux_archive.h"

namespace curve_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;

namespace {

// Keeps the document next to the raw element pointer taken from it, so a test holds both for as
// long as it reads the element.
struct ParsedElement {
  QXPtr<QXDocument> doc;
  QXElement* element = nullptr;
};

// Pastes the attributes unescaped into a single empty object element, so the caller must pass
// well-formed name="value" pairs.
ParsedElement Parse(const std::string& attributes) {
  ParsedElement p;
  p.doc = QXPtr<QXDocument>(new QXDocument());
  p.doc->loadXml(icu::UnicodeString::fromUTF8("<object type=\"bezier-curve\" " + attributes + "/>"));
  p.element = p.doc->getDocumentElement();
  return p;
}

// Compares whole recorded calls, arguments included: "MoveTo(0,0)" does not match "MoveTo(0,100)".
bool Has(const std::vector<std::string>& calls, const std::string& s) {
  return std::find(calls.begin(), calls.end(), s) != calls.end();
}

}  // namespace

TEST(CurveObject, BezierPointsOfThreeAndFourVertices) {
  // The vector is reused by all three calls; the sizes 4, 7 and 0 hold only if each call replaces
  // what the last one left.
  std::vector<POINT> out;
  // Three vertices: one segment with both controls L/12 from the middle vertex.
  CPWCurveObject::MakeBezierPoints({{0, 0}, {1200, 0}, {1200, 1200}}, out, false);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].x, 0);
  // The edges are 1200 long, so L/12 is 100: the first control stops at x = 1200 - 100 and the
  // second at y = 0 + 100.
  EXPECT_EQ(out[1].x, 1100);
  EXPECT_EQ(out[1].y, 0);
  EXPECT_EQ(out[2].x, 1200);
  EXPECT_EQ(out[2].y, 100);
  EXPECT_EQ(out[3].y, 1200);
  // Four: two segments meeting at the middle edge's midpoint.
  CPWCurveObject::MakeBezierPoints({{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}}, out, false);
  // Two segments sharing an end make 1 + 2 * 3 = 7 points. The controls at the middle edge stand
  // L/6 = 200 from its vertices, so y is 200 and 1200 - 200 = 1000, while the outermost controls
  // keep L/12 = 100. Point 3 is the shared midpoint, y = 600.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[2].x, 1200);
  EXPECT_EQ(out[2].y, 200);  // L/6
  EXPECT_EQ(out[3].x, 1200);
  EXPECT_EQ(out[3].y, 600);
  EXPECT_EQ(out[4].y, 1000);
  EXPECT_EQ(out[5].x, 1100);
  EXPECT_EQ(out[6].x, 0);
  // Two vertices give no Bézier at all: the seven points from before are cleared and nothing is
  // put in their place.
  CPWCurveObject::MakeBezierPoints({{0, 0}, {1, 1}}, out, false);
  EXPECT_TRUE(out.empty());
}

TEST(CurveObject, DrawingPathsAndArrowCuts) {
  FakeApp app;
  CPWCurveObject c(false, 1, PWOBJ_CURVE, {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}});
  RecordingCanvas rc;
  c.Draw(rc);
  EXPECT_TRUE(Has(rc.calls, "PolyBezier(7)"));
  // The arguments are style, width, colour and flags; a width of 15 twips is one pixel at the
  // fixture's scale.
  EXPECT_TRUE(Has(rc.calls, "SetPen(0,15,0,0x200)"));
  // All on one x: a straight segment over their extent, whatever the order.
  CPWCurveObject v(false, 2, PWOBJ_CURVE, {{50, 300}, {50, 100}, {50, 900}});
  RecordingCanvas rv;
  v.Draw(rv);
  // The vertices come as y = 300, 100, 900, yet the line runs from the smallest to the largest,
  // 100 to 900.
  EXPECT_TRUE(Has(rv.calls, "MoveTo(50,100)"));
  EXPECT_TRUE(Has(rv.calls, "LineTo(50,900)"));
  // A closed start arrow moves the first vertex 45 * sqrt(3) / 2... here the whole 45-twip cut.
  CPWCurveObject two(false, 3, PWOBJ_CURVE, {{0, 0}, {3000, 3000}});
  two.SetStartArrowType(2);
  RecordingCanvas r2;
  two.Draw(r2);
  // The line must start short of the vertex to leave room for the arrowhead, which is the
  // three-point polygon checked next.
  EXPECT_FALSE(Has(r2.calls, "MoveTo(0,0)"));
  EXPECT_TRUE(Has(r2.calls, "Polygon(3)"));
  CPWCurveObject one(false, 4, PWOBJ_CURVE, {{0, 0}});
  RecordingCanvas r1;
  one.Draw(r1);
  // A single vertex leaves the canvas untouched; not even a pen is set.
  EXPECT_TRUE(r1.calls.empty());
}

TEST(CurveObject, FrameMovesAndVertexEditing) {
  FakeApp app;
  CPWCurveObject c(false, 1, PWOBJ_CURVE, {{0, 0}, {100, 200}, {300, 100}});
  RECT r;
  c.GetRect(r, 0);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200);
  // Another size only moves the centre.
  c.SetRect(RECT{1000, 1000, 2000, 3000}, false);
  // The new frame's centre is (1500, 2000) and the curve stays 300 x 200, so left is 1500 - 150 =
  // 1350 and top is 2000 - 100 = 1900.
  c.GetRect(r, 0);
  EXPECT_EQ(r.left, 1350);
  EXPECT_EQ(r.top, 1900);
  EXPECT_EQ(r.right - r.left, 300);
  c.SelectVertex(1, true);
  // With a vertex selected, Move shifts that vertex alone: vertex 1 goes from 1350 + 100 = 1450 to
  // 1460, and vertex 0 stays at 1350.
  c.Move(10, 10, false);
  EXPECT_EQ(c.GetPoints()[1].x, 1460);
  EXPECT_EQ(c.GetPoints()[0].x, 1350);
  c.InsertVertex(1, 5, 5);
  EXPECT_EQ(c.GetPointCount(), 4);
  EXPECT_TRUE(c.HasSelectedVertex());
  c.DeleteVertex(0);
  c.DeleteVertex(0);
  EXPECT_EQ(c.GetPointCount(), 2);
  c.DeleteVertex(0);  // two stay
  EXPECT_EQ(c.GetPointCount(), 2);
  // Deselecting the object also drops its vertex selection.
  c.SetSelect(false, false);
  EXPECT_FALSE(c.HasSelectedVertex());
}

TEST(CurveObject, ReaderCases) {
  CPWCurveObject c;
  // The list ends in a space, as SaveToXml writes it, and that must not add a third vertex.
  auto p = Parse("points=\"10,20 30,40 \"");
  ASSERT_TRUE(c.LoadFromXml(1, p.element, nullptr));
  ASSERT_EQ(c.GetPointCount(), 2);
  EXPECT_EQ(c.GetPoints()[1].y, 40);
  // Coordinates below -20000 are raised to that limit, so -30000 becomes -20000 while -19999
  // passes unchanged; text that is no number reads as 0.
  auto q = Parse("points=\"-30000,5 7,-19999 x,8 \"");
  c.LoadFromXml(1, q.element, nullptr);
  // The curve held two points from the previous load; three here shows that loading replaces the
  // list.
  ASSERT_EQ(c.GetPointCount(), 3);
  EXPECT_EQ(c.GetPoints()[0].x, -20000);
  EXPECT_EQ(c.GetPoints()[1].y, -19999);
  EXPECT_EQ(c.GetPoints()[2].x, 0);
  // Version 6 without "area-close" is closed; "false" opens it.
  auto v6 = Parse("points=\"1,1 2,2 \"");
  c.LoadFromXml(6, v6.element, nullptr);
  EXPECT_EQ(c.GetClosed(), 1);
  auto v6open = Parse("points=\"1,1 2,2 \" area-close=\"false\"");
  c.LoadFromXml(6, v6open.element, nullptr);
  EXPECT_EQ(c.GetClosed(), 0);
  // The older attributes set both ends and the closed state together. The curve was left open by
  // the load before, so the 1 read back comes from this element.
  auto old = Parse("points=\"1,1 2,2 \" arrow-type=\"1\" arrow-dir=\"3\" both-end-stat=\"1\"");
  c.LoadFromXml(1, old.element, nullptr);
  EXPECT_EQ(c.GetStartArrowType(), 2);
  EXPECT_EQ(c.GetEndArrowType(), 2);
  EXPECT_EQ(c.GetClosed(), 1);
}

TEST(CurveObject, ElementAndRecordReadBack) {
  FakeApp app;
  CPWCurveObject a(false, 3, PWOBJ_CURVE, {{10, 20}, {30, 40}, {-5, 60}});
  a.SetEndArrowType(7);
  a.SetClosed(1);
  std::ostringstream out;
  {
    QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
    s->setOutput(out);
    s->startDocument();
    // The prefix is bound before the start tag, whose name lies in that namespace.
    s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
    s->startTag(QXName(), QXName("pw"), QXName("object"));
    ASSERT_TRUE(a.SaveToXml(s.get()));
    s->endTag(QXName(), QXName("object"));
    s->endDocument();
  }
  EXPECT_NE(out.str().find("points=\"10,20 30,40 -5,60 \""), std::string::npos) << out.str();
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8(out.str()));
  CPWCurveObject back;
  ASSERT_TRUE(back.LoadFromXml(1, d->getDocumentElement(), nullptr));
  EXPECT_EQ(back.GetPoints().size(), 3u);
  EXPECT_EQ(back.GetPoints()[2].x, -5);
  EXPECT_EQ(back.GetEndArrowType(), 7);
  EXPECT_EQ(back.GetClosed(), 1);

  std::ostringstream bytes;
  {
    CUXArchive ar(bytes);
    a.Serialize(ar);
    ar.Close();
  }
  std::istringstream in(bytes.str());
  CUXArchive ar(in);
  CPWCurveObject loaded;
  // The same method writes and reads; the archive's direction follows from the stream it was built
  // on, output above and input here.
  loaded.Serialize(ar);
  EXPECT_EQ(loaded.GetPointCount(), 3);
  EXPECT_EQ(loaded.GetPoints()[1].y, 40);
  // A count that claims more vertices than the data holds ends in the archive's error.
  std::string cut = bytes.str();
  // Dropping the last 20 bytes leaves the stored count ahead of the data, so the reader must throw
  // and not return a shorter curve.
  cut.resize(cut.size() - 20);
  std::istringstream cutIn(cut);
  CUXArchive cutAr(cutIn);
  CPWCurveObject damaged;
  EXPECT_ANY_THROW(damaged.Serialize(cutAr));
}

}  // namespace curve_object_test
