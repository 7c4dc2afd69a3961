// The group: member scaling with the frame, a frame of no size, forwarding of
// shared properties, hit tests, nested elements and the reader's cases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"

namespace group_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;

namespace {

// Returns the rectangle by value, so a check can read one side inline.
RECT Rect(const CPWObject& o) {
  RECT r;
  o.GetRect(r, 0);
  return r;
}

}  // namespace

// Scale factors come from the old frame against the new one: 2000 to 4000 gives 2 across, 2000 to
// 1000 gives 0.5 down. The first member's left 500 thus becomes 1000 and its top 500 becomes 250.
TEST(GroupObject, MembersScaleWithTheFrame) {
  FakeApp app;
  CPWGroupObject g(1, RECT{0, 0, 0, 0});
  g.AddMember(new CPWRectObject(false, 2, RECT{500, 500, 1000, 1000}));
  g.AddMember(new CPWRectObject(false, 3, RECT{0, 0, 2000, 2000}));
  // The group starts with an empty frame, so the bounds must be taken from the members before
  // SetRect has a size to scale from.
  g.CalcBounds();
  EXPECT_EQ(Rect(g).right, 2000);
  g.SetRect(RECT{0, 0, 4000, 1000}, false);  // twice as wide, half as high
  const RECT m = Rect(*(*g.GetMemberObjects())[0]);
  EXPECT_EQ(m.left, 1000);
  EXPECT_EQ(m.top, 250);
  EXPECT_EQ(m.right, 2000);
  EXPECT_EQ(m.bottom, 500);
  // A pure move keeps the sizes.
  g.SetRect(RECT{100, 100, 4100, 1100}, false);
  // Both sizes are unchanged, so the member only shifts by 100, from 1000 to 1100.
  EXPECT_EQ(Rect(*(*g.GetMemberObjects())[0]).left, 1100);
}

TEST(GroupObject, FrameOfNoSizeKeepsTheMembers) {
  FakeApp app;
  CPWGroupObject g(1, RECT{0, 0, 0, 0});
  g.AddMember(new CPWLineObject(false, 2, 0, 500, 3000, 500));  // a horizontal line: no height
  g.CalcBounds();
  EXPECT_EQ(Rect(g).bottom, 500);
  // The width alone could scale by 2, yet the whole request is dropped: the line keeps its right
  // of 3000 and top of 500, and the group's own frame stays at 3000 too.
  g.SetRect(RECT{0, 0, 6000, 1000}, false);  // no scale from a height of 0
  const RECT l = Rect(*(*g.GetMemberObjects())[0]);
  EXPECT_EQ(l.right, 3000);
  EXPECT_EQ(l.top, 500);
  EXPECT_EQ(Rect(g).right, 3000);
  // The size asked for equals the present 3000 by 0, so only the offset of 10 applies and no
  // factor is needed.
  g.SetRect(RECT{10, 500, 3010, 500}, false);  // moving still works
  EXPECT_EQ(Rect(*(*g.GetMemberObjects())[0]).left, 10);
}

TEST(GroupObject, ForwardedPropertiesAndMixedValues) {
  FakeApp app;
  CPWGroupObject g(1, RECT{0, 0, 0, 0});
  auto* a = new CPWRectObject(false, 2, RECT{0, 0, 10, 10});
  auto* b = new CPWLineObject(false, 3, 0, 0, 10, 10);
  g.AddMember(a);
  g.AddMember(b);
  a->SetLineColor(0xFF);
  // The answer -2 means the members disagree: the rectangle is 0xFF while the line still has its
  // initial colour.
  EXPECT_EQ(g.GetLineColor(), -2);
  g.SetLineColor(0x00FF00);
  EXPECT_EQ(g.GetLineColor(), 0x00FF00);
  // Read from the member itself, which shows that the group's setter passed the value on.
  EXPECT_EQ(b->GetLineColor(), 0x00FF00);
  EXPECT_EQ(g.GetLineCount(), 0);  // the one line
  g.SetArrowTypeEnd(4);
  EXPECT_EQ(b->GetEndArrowType(), 4);
  EXPECT_EQ(g.GetDiagonalLineType(), 0);  // the one rectangle
  EXPECT_EQ(g.GetBothEndState(), -1);     // no point lists
  EXPECT_TRUE(g.IsPropertySupported(101, false));
  EXPECT_FALSE(g.IsPropertySupported(704, false));
  CPWGroupObject empty(9, RECT{0, 0, 0, 0});
  // With no members, the property is unsupported and the width reads -1, distinct from the -2 of
  // mixed values.
  EXPECT_FALSE(empty.IsPropertySupported(103, false));
  EXPECT_EQ(empty.GetLineWidth(), -1);
}

TEST(GroupObject, HitTestAndDraw) {
  FakeApp app;  // 15 twips a pixel
  CPWGroupObject g(1, RECT{0, 0, 0, 0});
  g.AddMember(new CPWLineObject(false, 2, 0, 1500, 3000, 1500));
  g.AddMember(new CPWRectObject(false, 3, RECT{3000, 0, 4500, 1500}));
  g.CalcBounds();
  // The point is in pixels: 100 * 15 = 1500 twips both ways, which lies on the line at y 1500 and
  // left of the rectangle starting at 3000.
  EXPECT_EQ(g.HitTest(POINT{100, 100}), PWHIT_BODY);  // on the line
  doctest::RecordingCanvas c;
  g.Draw(c);
  EXPECT_EQ(c.StateDepth(), 0u);
  EXPECT_NE(std::find(c.calls.begin(), c.calls.end(), "LineTo(3000,1500)"), c.calls.end());
  g.SetLock(true);
  // The same point now answers differently, so the lock takes precedence over the body hit.
  EXPECT_EQ(g.HitTest(POINT{100, 100}), PWHIT_LOCKED);
}

TEST(GroupObject, NestedElementsReadBackAndUnknownChildren) {
  FakeApp app;
  app.context.xmlPrefix = icu::UnicodeString(u"pw");
  CPWGroupObject g(1, RECT{0, 0, 0, 0});
  g.AddMember(new CPWRectObject(false, 2, RECT{0, 0, 100, 200}));
  g.AddMember(new CPWPolyLineObject(false, 3, {{0, 0}, {300, 300}, {0, 300}}));
  g.CalcBounds();
  std::ostringstream out;
  {
    // The serializer lives in an inner block, so it is released before the stream's text is read.
    QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
    s->setOutput(out);
    s->startDocument();
    s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
    s->startTag(QXName(), QXName("pw"), QXName("object"));
    // SaveToXml writes into an element that the caller has already opened and must close
    // afterwards.
    ASSERT_TRUE(g.SaveToXml(s.get()));
    s->endTag(QXName(), QXName("object"));
    s->endDocument();
  }
  doctest::TempDir dir;
  const std::string path = dir.file("group.xml");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xmllint and the loader open it.
  std::ofstream(path, std::ios::binary) << out.str();
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  QXPtr<QXDocument> d(new QXDocument());
  d->load(icu::UnicodeString::fromUTF8(path));
  CPWGroupObject back;
  ASSERT_TRUE(back.LoadFromXml(1, d->getDocumentElement(), app.doc.get()));
  // Stops the test here on a wrong count, since the next check indexes the second member.
  ASSERT_EQ(back.GetMemberObjects()->size(), 2u);
  EXPECT_EQ((*back.GetMemberObjects())[1]->GetType(), PWOBJ_POLYLINE);
  // The polyline reaches 300 and the rectangle only 200, so the frame read back spans both
  // members.
  EXPECT_EQ(Rect(back).bottom, 300);

  // An "unknown" child and one without a type are passed over.
  QXPtr<QXDocument> u(new QXDocument());
  u->loadXml(icu::UnicodeString::fromUTF8(
      "<object type=\"group\"><object type=\"rectangle\" x2=\"5\"/><object type=\"unknown\"/><object/>"
      "<other type=\"line\"/><object type=\"line\" x2=\"9\"/></object>"));
  CPWGroupObject two;
  ASSERT_TRUE(two.LoadFromXml(1, u->getDocumentElement(), app.doc.get()));
  // The rectangle and the line count; the element named other is skipped although its type is
  // line.
  EXPECT_EQ(two.GetMemberObjects()->size(), 2u);
  // Without a document the group stays empty.
  FakeApp none(false);
  CPWGroupObject alone;
  // Loading still reports success, although the same element gave two members when a document was
  // passed.
  EXPECT_TRUE(alone.LoadFromXml(1, u->getDocumentElement(), nullptr));
  EXPECT_TRUE(alone.GetMemberObjects()->empty());
}

TEST(GroupObject, CopyKeepsIdsAndBelongs) {
  FakeApp app;
  CPWGroupObject g(7, RECT{0, 0, 0, 0});
  std::vector<CPWObject*> src = {new CPWRectObject(false, 21, RECT{0, 0, 10, 10})};
  g.SetMembers(src);
  // The source is deleted before the group is examined, so the checks below hold only if
  // SetMembers made its own copy.
  delete src[0];
  ASSERT_EQ(g.GetMemberObjects()->size(), 1u);
  CPWObject* m = (*g.GetMemberObjects())[0];
  EXPECT_EQ(m->GetId(), 21);
  EXPECT_TRUE(m->IsBelongToGroup());
  EXPECT_EQ(m->GetGroupId(), 7);
  CPWGroupObject copy(8, RECT{0, 0, 0, 0});
  copy.Copy(g);
  ASSERT_EQ(copy.GetMemberObjects()->size(), 1u);
  // The copy holds a separate object, and its group id is the new owner's 8, not the source's 7.
  EXPECT_NE((*copy.GetMemberObjects())[0], m);
  EXPECT_EQ((*copy.GetMemberObjects())[0]->GetGroupId(), 8);
}

}  // namespace group_object_test
