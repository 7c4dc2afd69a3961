// The line: drawing sequences on a recording canvas (arrow cuts, double
// lines, heads), geometry, hit tests, its element and archive record.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_line_object.h"
#include "foundation/cux_archive.h"

namespace line_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;
using Calls = std::vector<std::string>;

namespace {

// The element is a raw pointer taken from the document, so the two are returned together and the
// document stays held for as long as the element is read.
struct ParsedElement {
  QXPtr<QXDocument> doc;
  QXElement* element = nullptr;
};

// The attributes are pasted in as XML text, so callers quote and escape them themselves. The type
// is already set here, and a second one would be a duplicate attribute, which XML forbids.
ParsedElement Parse(const std::string& attributes) {
  ParsedElement p;
  p.doc = QXPtr<QXDocument>(new QXDocument());
  p.doc->loadXml(icu::UnicodeString::fromUTF8("<object type=\"line\" " + attributes + "/>"));
  p.element = p.doc->getDocumentElement();
  return p;
}

// Each call gets a fresh canvas, so the list holds one drawing only. A state depth of 0 at the end
// means each SaveState found its RestoreState.
Calls Draw(CPWObject& o) {
  RecordingCanvas c;
  o.Draw(c);
  EXPECT_EQ(c.StateDepth(), 0u);
  return c.calls;
}

// Compares whole calls, so "LineTo(3000,3000)" matches only with exactly these arguments.
bool Has(const Calls& calls, const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); }

}  // namespace

TEST(LineObject, ClosedArrowShortensTheLineUnderItsTip) {
  FakeApp app;
  CPWLineObject l(false, 1, 0, 0, 3000, 3000);
  l.SetEndArrowType(2);
  // 3 pixels are 45 twips; the cut is 45 * sqrt(3) / 2 along the line.
  const double cut = 45.0 * std::sqrt(3.0) / 2.0;
  // The line is 4242.6 twips long and the cut 38.97, so each end coordinate loses 3000 * 38.97 /
  // 4242.6 = 27.6 and 2972.4 truncates to 2972.
  const double len = std::hypot(3000.0, 3000.0);
  const int end = static_cast<int>(3000.0 * (len - cut) / len);
  EXPECT_EQ(end, 2972);
  // The line comes first and the head after it, each in its own saved state, because they use
  // different brushes and pen flags. The rectangle passed with the line's path keeps the uncut end
  // of 3000, and only LineTo is shortened.
  const Calls expected = {"SaveState", "SetBrush(-1)", "SetPen(0,15,0,0x200)", "BeginPath", "MoveTo(0,0)",
                          "LineTo(2972,2972)", "EndPath", "FillStrokePath(1,(0,0,3000,3000),fill=0,stroke=1)",
                          "RestoreState", "SaveState", "SetBrush(0)", "SetPen(0,15,0,0x2000)", "BeginPath",
                          "Polygon(3)", "EndPath", "FillStrokePath(1,null,fill=1,stroke=1)", "RestoreState"};
  EXPECT_EQ(Draw(l), expected);
  // An open arrow cuts only a double line of count 1.
  l.SetEndArrowType(1);
  EXPECT_TRUE(Has(Draw(l), "LineTo(3000,3000)"));
  EXPECT_TRUE(Has(Draw(l), "Polyline(3)"));
  l.SetLineCount(1);
  // Only the absence of the full end point is checked here, not how far the line was cut.
  EXPECT_FALSE(Has(Draw(l), "LineTo(3000,3000)"));
  // A line close to horizontal is not cut.
  CPWLineObject flat(false, 2, 0, 0, 3000, 20);
  flat.SetStartArrowType(2);
  // A start arrow would shift the point of MoveTo, so that is the call to look at. The line rises
  // only 20 twips over 3000.
  EXPECT_TRUE(Has(Draw(flat), "MoveTo(0,0)"));
}

TEST(LineObject, DoubleLineOfWidthIndexOne) {
  FakeApp app;
  CPWLineObject l(false, 1, 0, 0, 3000, 0);
  l.SetLineCount(2);
  const Calls calls = Draw(l);
  // w = 1 px; the two 5-twip lines lie 2 * (0.4 + 1) px = 42 twips apart.
  EXPECT_TRUE(Has(calls, "SetPen(0,5,0,0x200)"));
  // The lines lie 21 twips either side of the axis. Either sign is accepted, so the test does not
  // depend on which of the two is drawn first.
  EXPECT_TRUE(Has(calls, "MoveTo(0,21)") || Has(calls, "MoveTo(0,-21)")) << testing::PrintToString(calls);
  EXPECT_TRUE(Has(calls, "LineTo(3000,21)") || Has(calls, "LineTo(3000,-21)"));
  int moves = 0;
  // A find from the back limited to position 0 is a prefix test. Two MoveTo calls mean two
  // separate strokes and not one joined path.
  for (const auto& c : calls) moves += c.rfind("MoveTo", 0) == 0;
  EXPECT_EQ(moves, 2);
}

TEST(LineObject, HeadsByType) {
  FakeApp app;
  struct Case {
    int type;
    std::string brush, pen, path;
  };
  // Width index 4: the heads with a 15-twip outline keep it.
  const Case cases[] = {
      {1, "SetBrush(-1)", "SetPen(0,75,255,0x0)", "Polyline(3)"},
      {3, "SetBrush(-1)", "SetPen(0,75,255,0x0)", "Polyline(3)"},
      {2, "SetBrush(255)", "SetPen(0,75,255,0x2000)", "Polygon(3)"},
      {4, "SetBrush(255)", "SetPen(0,75,255,0x2000)", "Polygon(3)"},
      {5, "SetBrush(-1)", "SetPen(0,75,255,0x0)", "MoveTo"},
      {9, "SetBrush(-1)", "SetPen(0,75,255,0x0)", "MoveTo"},
      {6, "SetBrush(255)", "SetPen(0,15,255,0x0)", "Polygon(4)"},
      {7, "SetBrush(255)", "SetPen(0,15,255,0x0)", "Ellipse"},
      {8, "SetBrush(255)", "SetPen(0,15,255,0x0)", "Rectangle"},
  };
  // The head is drawn directly through the static method, without the line itself, so the recorded
  // calls belong to the head alone.
  CPWLineObject owner(false, 1, 0, 0, 1000, 0);
  owner.SetLineWidth(4);
  for (const Case& k : cases) {
    RecordingCanvas c;
    CPWLineObject::DrawArrowHead(POINT{1000, 0}, &c, owner, POINT{0, 0}, 255, k.type, 4, 1.0f, nullptr);
    // The fixed indexes below rely on the order SaveState, SetBrush, SetPen, BeginPath, shape. The
    // assertion stops the test before a shorter list could be indexed past its end.
    ASSERT_GE(c.calls.size(), 7u) << k.type;
    EXPECT_EQ(c.calls[1], k.brush) << k.type;
    EXPECT_EQ(c.calls[2], k.pen) << k.type;
    // The shape is compared by its prefix, since its coordinates differ from head to head.
    EXPECT_EQ(c.calls[4].rfind(k.path, 0), 0u) << k.type << " " << c.calls[4];
  }
  // The square head of width index 0: r = 0.7 * (1.5 / 3 * w + 1.5) px, not turned with the line.
  RecordingCanvas c;
  CPWLineObject thin(false, 1, 0, 0, 1000, 1000);
  thin.SetLineWidth(0);
  CPWLineObject::DrawArrowHead(POINT{1000, 1000}, &c, thin, POINT{0, 0}, 0, 8, 0, 1.0f, nullptr);
  // With w = 5 twips = 1/3 pixel, b is (0.5 * 1/3 + 1.5) * 15 = 25 twips. The left edge is then
  // 1000 - 0.7 * 25 + 0.5 = 983.
  const double b = (1.5 / 3.0 * (5.0 * 96 / 1440) + 1.5) * 15.0;
  const int r = static_cast<int>(std::trunc(1000 - 0.7 * b + 0.5));
  // The 10 characters of "Rectangle(" plus the digits of r are compared, so only the left edge is
  // checked. The line runs diagonally, and a square turned with it would have another left edge.
  EXPECT_EQ(c.calls[4].substr(0, 10 + std::to_string(r).size()), "Rectangle(" + std::to_string(r));
  // Types out of range and no target draw nothing.
  RecordingCanvas none;
  CPWLineObject::DrawArrowHead(POINT{0, 0}, &none, thin, POINT{1, 1}, 0, 10, 0, 1.0f, nullptr);
  EXPECT_TRUE(none.calls.empty());
}

TEST(LineObject, GeometryKeepsItsDirection) {
  FakeApp app;
  CPWLineObject l(false, 1, 3000, 100, 0, 900);
  RECT r;
  // With 0 GetRect returns the points as stored, start in left/top and end in right/bottom, so
  // left may exceed right. With 1 the sides come back in ascending order, which loses the
  // direction.
  l.GetRect(r, 0);
  EXPECT_EQ(r.left, 3000);
  EXPECT_EQ(r.right, 0);
  l.GetRect(r, 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 3000);
  l.Move(10, 20, false);
  l.GetRect(r, 0);
  EXPECT_EQ(r.left, 3010);
  EXPECT_EQ(r.bottom, 920);
  l.SetLock(true);
  // A locked line ignores SetRect, so the left side stays at the 3010 reached by the move.
  l.SetRect(RECT{0, 0, 1, 1}, false);
  l.GetRect(r, 0);
  EXPECT_EQ(r.left, 3010);
  EXPECT_EQ(l.GetNamePrefix(), icu::UnicodeString(u"L"));
  EXPECT_EQ(l.GetPenFlags(), 0x200u);
}

TEST(LineObject, HitTestAlongTheLine) {
  FakeApp app;
  // 15 twips a pixel: from (0, 0) to (200, 0) pixels.
  CPWLineObject l(false, 1, 0, 0, 3000, 0);
  // Hit points are in pixels while the line is in twips. One pixel off the line still hits it, 30
  // pixels off does not.
  EXPECT_EQ(l.HitTest(POINT{100, 1}), PWHIT_BODY);
  EXPECT_EQ(l.HitTest(POINT{100, 30}), PWHIT_NONE);
  EXPECT_EQ(l.HitTest(POINT{0, 0}), 0);
  // The end point also lies on the line, but its handle takes precedence over the body.
  EXPECT_EQ(l.HitTest(POINT{200, 0}), 2);
  EXPECT_EQ(l.HitTest(POINT{260, 0}), PWHIT_NONE);
  // Vertical: the second step's box spans the whole height.
  CPWLineObject v(false, 2, 0, 3000, 0, 0);
  EXPECT_EQ(v.HitTest(POINT{0, 100}), PWHIT_BODY);
  EXPECT_EQ(v.HitTest(POINT{0, 200}), 1);  // the start is the bottom-left corner
  v.SetLock(true);
  // The lock changes the answer for the same point from body to locked.
  EXPECT_EQ(v.HitTest(POINT{0, 100}), PWHIT_LOCKED);
  // With no active document the point that hit the body above hits nothing, although the line is
  // unchanged.
  FakeApp noDoc(false);
  EXPECT_EQ(l.HitTest(POINT{100, 1}), PWHIT_NONE);
}

TEST(LineObject, ReaderCases) {
  struct Case {
    int version;
    std::string attributes;
    int start, end;
  };
  // With arrow-dir, 1 sets the end, 2 the start, 3 both and 0 clears both, while an unknown 9
  // changes nothing. The type is then translated, 0 to 1, and 1 and 5 to 2. Without arrow-dir the
  // values of arrow-type and arrow-type-e are taken as they are. Version 6 reads only the
  // bs-artype pair and ignores the older names.
  const Case cases[] = {
      {1, "arrow-type=\"1\" arrow-dir=\"3\"", 2, 2},
      {1, "arrow-type=\"0\" arrow-dir=\"1\"", 7, 1},
      {1, "arrow-type=\"5\" arrow-dir=\"2\"", 2, 8},
      {1, "arrow-type=\"5\" arrow-dir=\"0\"", 0, 0},
      {1, "arrow-type=\"5\" arrow-dir=\"9\"", 7, 8},
      {1, "arrow-type=\"4\" arrow-type-e=\"6\"", 4, 6},
      {1, "arrow-type-e=\"6\"", 7, 6},
      {6, "bs-artype-s=\"3\" bs-artype-e=\"9\" arrow-type=\"1\"", 3, 9},
      {6, "arrow-type=\"1\" arrow-type-e=\"2\"", 7, 8},
  };
  for (const Case& k : cases) {
    CPWLineObject l;
    // 7 and 8 are markers: where a case expects them, the reader must have left that end
    // untouched.
    l.SetStartArrowType(7);
    l.SetEndArrowType(8);
    auto p = Parse(k.attributes);
    ASSERT_TRUE(l.LoadFromXml(k.version, p.element, nullptr));
    EXPECT_EQ(l.GetStartArrowType(), k.start) << k.attributes;
    EXPECT_EQ(l.GetEndArrowType(), k.end) << k.attributes;
  }
  CPWLineObject l(false, 1, 5, 5, 5, 5);
  l.SetLineCount(2);
  // An empty coordinate reads as 0 instead of keeping the 5, and -30000 is kept, whereas a
  // rectangle would clamp it to -20000.
  auto p = Parse("x1=\"\" y2=\"-30000\"");
  l.LoadFromXml(1, p.element, nullptr);
  RECT r;
  l.GetRect(r, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, -30000);
  EXPECT_EQ(l.GetLineCount(), 2);  // absent keeps
}

TEST(LineObject, ElementAndRecordReadBackEqual) {
  FakeApp app;
  CPWLineObject a(true, 12, -100, 200, 3000, 4000);
  a.SetLineCount(1);
  a.SetStartArrowType(4);
  a.SetEndArrowType(9);
  a.SetLineColor(0x123456);
  std::ostringstream out;
  {
    QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
    s->setOutput(out);
    s->startDocument();
    s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
    s->startTag(QXName(), QXName("pw"), QXName("object"));
    // SaveToXml writes into the tag that is open at the moment, so the caller has to start and end
    // it around the call.
    ASSERT_TRUE(a.SaveToXml(s.get()));
    s->endTag(QXName(), QXName("object"));
    s->endDocument();
  }
  doctest::TempDir dir;
  const std::string path = dir.file("line.xml");
  std::ofstream(path, std::ios::binary) << out.str();
  // The outside check runs only where the tool is installed. The file is needed in any case, as it
  // is loaded again below.
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  QXPtr<QXDocument> d(new QXDocument());
  d->load(icu::UnicodeString::fromUTF8(path));
  CPWLineObject back;
  ASSERT_TRUE(back.LoadFromXml(1, d->getDocumentElement(), nullptr));
  RECT r1, r2;
  a.GetRect(r1, 0);
  back.GetRect(r2, 0);
  EXPECT_EQ(std::tie(r1.left, r1.top, r1.right, r1.bottom), std::tie(r2.left, r2.top, r2.right, r2.bottom));
  EXPECT_EQ(back.GetLineCount(), 1);
  EXPECT_EQ(back.GetStartArrowType(), 4);
  EXPECT_EQ(back.GetEndArrowType(), 9);
  EXPECT_EQ(back.GetLineColor(), 0x123456);
  EXPECT_EQ(back.GetId(), 12);

  // The archive keeps all but the end type.
  std::ostringstream bytes;
  {
    CUXArchive ar(bytes);
    a.Serialize(ar);
    // The archive is closed before the bytes are taken from the stream.
    ar.Close();
  }
  std::istringstream in(bytes.str());
  CUXArchive ar(in);
  CPWLineObject loaded;
  // The 3 differs from the 9 that was stored, so finding 3 after loading shows that the record
  // carries no end type.
  loaded.SetEndArrowType(3);
  // The same Serialize stores and loads. The stream given to the archive decides the direction.
  loaded.Serialize(ar);
  loaded.GetRect(r2, 0);
  EXPECT_EQ(r2.right, 3000);
  EXPECT_EQ(loaded.GetStartArrowType(), 4);
  EXPECT_EQ(loaded.GetEndArrowType(), 3);
  EXPECT_EQ(loaded.GetLineCount(), 1);
}

TEST(LineObject, FactoryMakesLines) {
  FakeApp app;
  // The factory hands back a plain object pointer, owned here by the unique_ptr, and the cast
  // proves that the line class was made.
  std::unique_ptr<CPWObject> o(FindPWObjectClass(PWOBJ_LINE)(false, RECT{1, 2, 3, 4}, PWOBJ_LINE, 5, 0, {}, 0));
  auto* l = dynamic_cast<CPWLineObject*>(o.get());
  ASSERT_NE(l, nullptr);
  RECT r;
  l->GetRect(r, 0);
  EXPECT_EQ(r.right, 3);
}

}  // namespace line_object_test
