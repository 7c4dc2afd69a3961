// The rectangle family: drawing on a recording canvas, geometry, handles and
// hit tests against a page view of 15 twips a pixel.
#include <gtest/gtest.h>

#include "fake_document.h"
#include "pageobjects/pw_rect_object.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

namespace rect_object_test {

using doctest::FakeApp;
using doctest::RecordingCanvas;
using Calls = std::vector<std::string>;

namespace {

const Calls kOutline = {
    "SaveState", "SetBrush(-1)", "SetPen(0,15,0,0x2000)", "BeginPath", "Rectangle(0,0,1500,750)", "EndPath",
    "FillStrokePath(1,(0,0,1500,750),fill=0,stroke=1)", "RestoreState"};

Calls Draw(CPWObject& o) {
  RecordingCanvas c;
  o.Draw(c);
  EXPECT_EQ(c.StateDepth(), 0u);
  return c.calls;
}

Calls Concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(RectObjects, RectangleDrawsOutlineThenDiagonals) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{0, 0, 1500, 750});
  EXPECT_EQ(Draw(r), kOutline);

  r.SetDiagonalLineType(3);
  const Calls kCross = {"SaveState",    "BeginPath",       "SetPen(0,15,0,0x2000)", "MoveTo(0,0)",
                        "LineTo(1500,750)", "MoveTo(1500,0)", "LineTo(0,750)",         "EndPath",
                        "FillStrokePath(1,null,fill=0,stroke=1)", "RestoreState"};
  EXPECT_EQ(Draw(r), Concat(kOutline, kCross));

  r.SetDiagonalLineType(2);
  Calls two = Draw(r);
  ASSERT_EQ(two.size(), kOutline.size() + 8);
  EXPECT_EQ(two[kOutline.size() + 3], "MoveTo(1500,0)");
}

TEST(RectObjects, FillTransparencyAndCustomWidth) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{0, 0, 1500, 750});
  r.SetFillColor(0x00FF00);
  r.SetFillTransparency(40);
  r.SetLineColor(-1);
  r.SetLineWidth(5);
  r.SetCustomLineWidth(CUXValue(2.0f, QXCommonNS::QXUnitPt));
  Calls c = Draw(r);
  EXPECT_EQ(c[1], "SetBrush(65280)");
  EXPECT_EQ(c[2], "SetPen(0,40,-1,0x2000)");
  EXPECT_EQ(c[6], "FillStrokePath(0.6,(0,0,1500,750),fill=1,stroke=0)");
}

TEST(RectObjects, TapeDrawsNoDiagonalsAndEllipseEndsThemOnItsOutline) {
  FakeApp app;
  CPWTapeObject tape(false, 1, RECT{0, 0, 1500, 750});
  tape.SetDiagonalLineType(3);
  EXPECT_EQ(Draw(tape), kOutline);

  CPWEllipseObject e(false, 2, RECT{0, 0, 2000, 1000});
  e.SetDiagonalLineType(1);
  Calls c = Draw(e);
  ASSERT_EQ(c.size(), 8u + 8u);
  EXPECT_EQ(c[4], "Ellipse(0,0,2000,1000)");
  EXPECT_EQ(c[11], "MoveTo(293,147)");
  EXPECT_EQ(c[12], "LineTo(1707,853)");
}

TEST(RectObjects, NothingIsDrawnWithoutDocumentViewOrDrawFlag) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{0, 0, 1500, 750});
  r.SetDraw(false);
  EXPECT_TRUE(Draw(r).empty());
  r.SetDraw(true);
  app.context.activeView = nullptr;
  EXPECT_TRUE(Draw(r).empty());
}

TEST(RectObjects, AnchorCodes) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{100, 200, 300, 400});
  struct Case {
    int code;
    POINT expected;
  };
  const Case kCases[] = {{7, {100, 200}}, {3, {300, 400}}, {5, {200, 300}}, {2, {200, 400}},
                         {0, {-1, -1}},   {10, {-1, -1}}};
  for (const Case& c : kCases) {
    r.SetPosRectArrange(c.code);
    POINT p{-1, -1};
    r.GetAnchorPoint(p);
    EXPECT_EQ(p.x, c.expected.x) << c.code;
    EXPECT_EQ(p.y, c.expected.y) << c.code;
  }
}

// Coordinates far apart (a project may hold any 32-bit numbers): the anchor's centre lies
// between them, a move stops at the range's end.
TEST(RectObjects, FarCoordinatesStayInRange) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{-30000, -2147483647 - 1, 2147483647, 2147483647});
  r.SetPosRectArrange(5);
  POINT p{0, 0};
  r.GetAnchorPoint(p);
  EXPECT_EQ(p.x, 1073726823);
  EXPECT_EQ(p.y, -1);
  r.Move(100, -100, false);
  RECT moved;
  r.GetRect(moved, 1);
  EXPECT_EQ(moved.left, -29900);
  EXPECT_EQ(moved.right, 2147483647);
  EXPECT_EQ(moved.top, -2147483647 - 1);
  EXPECT_EQ(moved.bottom, 2147483547);
}

TEST(RectObjects, HandleNumbersAndLockedCode) {
  FakeApp app;
  CPWRectObject r(true, 1, RECT{0, 0, 1500, 750});  // device (0,0)-(100,50)
  const POINT kHandles[8] = {{0, 0}, {0, 50}, {100, 50}, {100, 0}, {50, 0}, {0, 25}, {50, 50}, {100, 25}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.HitTest(kHandles[i]), i) << i;
  EXPECT_EQ(r.HitTest(POINT{-3, -3}), 0);
  EXPECT_EQ(r.HitTest(POINT{3, 1}), 8);  // right and bottom of a square are outside it
  r.SetLock(true);
  EXPECT_EQ(r.HitTest(POINT{0, 0}), 15);
  EXPECT_EQ(r.HitTest(POINT{50, 1}), 15);
  r.SetSelect(false, false);
  r.SetLock(false);
  EXPECT_EQ(r.HitTest(POINT{0, 0}), 8);
}

TEST(RectObjects, UnfilledFramesHitNearTheOutlineOnly) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{0, 0, 1500, 750});
  CPWEllipseObject e(false, 2, RECT{0, 0, 1500, 750});
  struct Case {
    POINT p;
    int unfilled, filled;
  };
  const Case kRect[] = {{{50, 25}, -1, 8}, {{50, 1}, 8, 8}, {{50, -3}, 8, 8}, {{50, -4}, -1, -1},
                        {{102, 25}, 8, 8}, {{103, 25}, -1, -1}, {{50, 3}, -1, 8}};
  for (const Case& c : kRect) {
    r.SetFillColor(-1);
    EXPECT_EQ(r.HitTest(c.p), c.unfilled) << c.p.x << "," << c.p.y;
    r.SetFillColor(0);
    EXPECT_EQ(r.HitTest(c.p), c.filled) << c.p.x << "," << c.p.y;
  }
  const Case kEllipse[] = {{{50, 25}, -1, 8}, {{50, 1}, 8, 8}, {{1, 1}, -1, -1}, {{0, 25}, 8, 8}};
  for (const Case& c : kEllipse) {
    e.SetFillColor(-1);
    EXPECT_EQ(e.HitTest(c.p), c.unfilled) << c.p.x << "," << c.p.y;
    e.SetFillColor(0);
    EXPECT_EQ(e.HitTest(c.p), c.filled) << c.p.x << "," << c.p.y;
  }
  app.context.activeDoc = nullptr;
  EXPECT_EQ(r.HitTest(POINT{50, 1}), -1);
  EXPECT_EQ(e.HitTest(POINT{50, 1}), -1);
}

TEST(RectObjects, InvalidateEnlargesByAtLeastThreePixels) {
  FakeApp app;
  doctest::FakeObjectDocument& view = *app.doc;
  CPWRectObject r(false, 1, RECT{0, 0, 1500, 750});
  r.Invalidate();
  ASSERT_EQ(view.invalidated.size(), 9u);  // the frame, then its eight handles
  // The frame in twips, widened by pixels that each view applies itself.
  EXPECT_EQ(view.invalidated[0].rect.right, 1500);
  EXPECT_EQ(view.invalidated[0].rect.bottom, 750);
  EXPECT_EQ(view.invalidated[0].margin, 3);
  EXPECT_EQ(app.view.PageAreaToDevice(view.invalidated[0]).left, -3);
  EXPECT_EQ(app.view.PageAreaToDevice(view.invalidated[0]).bottom, 53);
  // A second view at 200 % with the page 10 pixels in maps the same area.
  ViewMapping wide;
  wide.zoom = 2.0;
  wide.origin = POINT{10, 10};
  const RECT twice = wide.PageAreaToDevice(view.invalidated[0]);
  EXPECT_EQ(twice.left, 7);
  EXPECT_EQ(twice.right, 213);
  EXPECT_EQ(twice.bottom, 113);
  // The handles: their squares in twips, two pixels wider.
  EXPECT_EQ(view.invalidated[1].margin, 2);
  view.invalidated.clear();
  r.SetLineWidth(4);  // 75 twips, 5 pixels
  app.view.zoom = 1.0;
  r.Invalidate();
  EXPECT_EQ(app.view.PageAreaToDevice(view.invalidated[0]).left, -5);
}

TEST(RectObjects, FrameGeometry) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{300, 400, 100, 200});
  RECT f;
  r.GetRect(f, 0);
  EXPECT_EQ(f.left, 100);
  EXPECT_EQ(f.bottom, 400);
  r.SetRect(RECT{50, 60, 10, 20}, false);
  r.GetRect(f, 0);
  EXPECT_EQ(f.left, 10);
  EXPECT_EQ(f.top, 20);
  r.SetLock(true);
  r.Move(5, 5, false);
  r.GetRect(f, 0);
  EXPECT_EQ(f.left, 10);
  r.SetLock(false);
  r.Move(5, -5, false);
  r.GetRect(f, 0);
  EXPECT_EQ(f.left, 15);
  EXPECT_EQ(f.top, 15);

  POINT a{7, 7}, b{8, 8};
  r.GetEdge(5, a, b);
  EXPECT_EQ(a.x, 7);
  EXPECT_EQ(b.x, 8);
  r.SetRect(RECT{0, 0, 100, 100}, false);
  r.GetEdge(3, a, b);
  EXPECT_EQ(a.x, 100);
  EXPECT_EQ(b.x, 0);

  POINT nearest{0, 0};
  int32_t id = 0, side = 0;
  EXPECT_TRUE(r.HitTestOutline(POINT{50, -10}, nearest, id, side));
  EXPECT_EQ(side, 1);
  EXPECT_EQ(nearest.y, 0);
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(r.HitTestOutline(POINT{120, 50}, nearest, id, side));
  EXPECT_EQ(side, 2);

  CPWRectObject turned(false, 2, RECT{100, 200, 300, 400});
  turned.SetRotation(90, SIZE{1000, 2000});
  turned.GetRect(f, 0);
  EXPECT_EQ(f.left, 200);
  EXPECT_EQ(f.top, 700);
  EXPECT_EQ(f.right, 400);
  EXPECT_EQ(f.bottom, 900);
  EXPECT_EQ(turned.GetRotation(), 90);
}

TEST(RectObjects, ScalePointToRect) {
  FakeApp app;
  CPWRectObject r(false, 1, RECT{0, 0, 100, 100});
  POINT out{0, 0};
  r.ScalePointToRect(out, RECT{0, 0, 200, 50}, POINT{50, 50});
  EXPECT_EQ(out.x, 100);
  EXPECT_EQ(out.y, 25);
  // Narrower and moved right: the right side stays.
  r.ScalePointToRect(out, RECT{60, 0, 110, 100}, POINT{50, 50});
  EXPECT_EQ(out.x, 75);
  CPWRectObject thin(false, 2, RECT{100, 0, 100, 100});
  thin.ScalePointToRect(out, RECT{0, 0, 200, 200}, POINT{100, 50});
  EXPECT_EQ(out.x, 100);
}

TEST(RectObjects, NamesPropertiesAndCopy) {
  FakeApp app;
  static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
  const QXMFCCommon::ResourceModule* previous = QXMFCCommon::qxm_SetResourceModule(&program);
  CPWRectObject r(false, 12, RECT{0, 0, 1, 1});
  EXPECT_EQ(r.GetDefaultName(), icu::UnicodeString(u"R12"));
  CPWObject base(false, 12, 16, 0);
  EXPECT_EQ(base.GetDefaultName(), icu::UnicodeString(u"12"));
  EXPECT_EQ(base.GetTypeDisplayName(), icu::UnicodeString::fromUTF8("折れ線コネクタ"));
  base.SetType(0);
  EXPECT_TRUE(base.GetTypeDisplayName().isEmpty());
  base.SetType(17);
  EXPECT_TRUE(base.GetTypeDisplayName().isEmpty());
  QXMFCCommon::qxm_SetResourceModule(previous);

  CPWTapeObject tape(false, 3, RECT{0, 0, 1, 1});
  EXPECT_TRUE(r.IsPropertySupported(205, false));
  EXPECT_FALSE(tape.IsPropertySupported(205, false));
  EXPECT_TRUE(tape.IsPropertySupported(0, true));
  EXPECT_FALSE(tape.IsPropertySupported(103, true));
  EXPECT_TRUE(r.IsPropertyGroupSupported(109, false));
  EXPECT_FALSE(r.IsPropertyGroupSupported(200, false));
  EXPECT_TRUE(r.IsConnectable());
  EXPECT_FALSE(tape.IsConnectable());
  EXPECT_EQ(GetPresetLineWidth(5), 0.0);
  EXPECT_EQ(GetPresetLineWidth(4), 75.0);

  CPWEllipseObject src(true, 40, RECT{5, 6, 7, 8});
  src.SetCreator(icu::UnicodeString(u"someone"));
  src.SetCreateTime(77);
  src.SetDiagonalLineType(2);
  CPWEllipseObject dst(false, 41, RECT{0, 0, 0, 0});
  dst.Copy(src);
  EXPECT_EQ(dst.GetId(), 41);
  EXPECT_TRUE(dst.IsSelected());
  EXPECT_EQ(dst.GetCreateTime(), 77);
  EXPECT_EQ(dst.GetCreator(), icu::UnicodeString(u"someone"));
  EXPECT_EQ(dst.GetDiagonalLineType(), 2);
  CPWRectObject styled(false, 42, RECT{0, 0, 0, 0});
  styled.CopyStyle(src);
  EXPECT_EQ(styled.GetDiagonalLineType(), 2);
  EXPECT_EQ(styled.GetCreateTime() == 77, false);
}

TEST(ObjectHelpers, HandleSquaresLineEndsAndSegmentBands) {
  FakeApp app;  // 15 twips a pixel
  RECT r;
  GetTrackerHandleRect(POINT{1000, 2000}, r);
  EXPECT_EQ(r.left, 1000 - 52);
  EXPECT_EQ(r.right, 1000 - 52 + 105 - 15);
  EXPECT_EQ(r.bottom - r.top, 90);

  CPWObject line(false, 1, PWOBJ_LINE, 0);
  // Index 1 is 15 twips, one pixel: (1 * 6 + 2) pixels = 120 twips.
  EXPECT_FLOAT_EQ(GetLineEndSize(line, 1, 1.0f, 6.0f, 2.0f), 120.0f);
  // Index 0 (5 twips, a third of a pixel) takes a third of the factor:
  // (1/3 * 2 + 2) pixels = 40 twips.
  EXPECT_FLOAT_EQ(GetLineEndSize(line, 0, 1.0f, 6.0f, 2.0f), 40.0f);

  const POINT chain[3] = {{0, 0}, {1500, 0}, {1500, 1500}};  // device (0,0) (100,0) (100,100)
  POINT nearest{0, 0};
  EXPECT_EQ(HitTestSegments(line, POINT{50, 2}, chain, 2, 4, false, nearest), 8);
  EXPECT_EQ(nearest.x, 750);
  EXPECT_EQ(nearest.y, 0);
  EXPECT_EQ(HitTestSegments(line, POINT{99, 50}, chain, 2, 4, false, nearest), 8);
  EXPECT_EQ(HitTestSegments(line, POINT{50, 10}, chain, 2, 4, false, nearest), -1);
  // A segment of no length stops the search, even before one that holds the point.
  const POINT stuck[3] = {{0, 0}, {0, 0}, {1500, 0}};
  EXPECT_EQ(HitTestSegments(line, POINT{50, 0}, stuck, 2, 4, false, nearest), -1);
  line.SetLock(true);
  EXPECT_EQ(HitTestSegments(line, POINT{50, 2}, chain, 2, 4, false, nearest), 15);
}

TEST(ObjectHelpers, DeselectingTheFocusedObjectEndsEditing) {
  FakeApp app;
  CPWRectObject r(true, 1, RECT{0, 0, 10, 10});
  app.doc->m_pFocusedObject = &r;
  app.doc->SetEditingObject(&r);
  r.SetSelect(false, false);
  EXPECT_FALSE(r.IsSelected());
  EXPECT_EQ(app.doc->m_pEditingObject, nullptr);
  app.doc->m_pFocusedObject = nullptr;
  app.context.activeDoc = nullptr;
  r.SetSelect(true, false);  // without an active document nothing changes
  EXPECT_FALSE(r.IsSelected());
  app.context.activeDoc = app.doc.get();
}

}  // namespace rect_object_test
