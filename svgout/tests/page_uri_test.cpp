/*
 * Checks how page files are named and how references between pages are turned into final links.
 * While pages are written, a link to a page is a mark; once the files of the pages are known, the
 * mark is replaced by a file name or a local id. The tests follow that path from single ids to a
 * whole document tree, and end with the counters for generated ids.
 */
#include <gtest/gtest.h>

#include "corelib/qxxml.h"
#include "svgout/svg_page_uri.h"

namespace page_uri_test {

using namespace SVGCreatorNS;
using namespace QXCommonNS;

TEST(SVGPageUri, NumbersThePageFiles) {
  SVGPageUri pages;
  pages.setInitialUrl(u"/tmp/out/out.svg");
  EXPECT_EQ(pages.getPageFile(3), u"out3.svg");
  EXPECT_EQ(pages.getPageUri(3).getLocalPath(), u"/tmp/out/out3.svg");
  // The format's length sets the minimum number of digits, so 3 becomes 003. An empty format falls
  // back to "1", which pads nothing.
  pages.setFormat(u"001");
  EXPECT_EQ(pages.getPageFile(3), u"out003.svg");
  pages.setFormat(u"");
  EXPECT_EQ(pages.getFormat(), u"1");
  pages.setInitialUrl(u"/tmp/out/plain");
  EXPECT_EQ(pages.getPageFile(12), u"plain12");
}

TEST(SVGReferenceId, MarksAndDestinations) {
  const UnicodeString mark = SVGReferenceId::getPageReferenceMark(7);
  EXPECT_EQ(mark, u"QX-SVG-page-7");
  EXPECT_TRUE(SVGReferenceId::isPageReferenceId(mark));
  // A mark is recognised only without its leading "#", so a link's reference must be stripped
  // before it is tested.
  EXPECT_FALSE(SVGReferenceId::isPageReferenceId(UnicodeString(u"#") + mark));
  SVGReferenceId r;
  EXPECT_EQ(r.getInternalPageRefernceId(mark), u"p7");
  EXPECT_EQ(r.getReferencePageNo(mark), 7);
  EXPECT_EQ(SVGReferenceId::getDestinationId(u"#fig1"), u"fig1");
  EXPECT_EQ(SVGReferenceId::getDestinationId(u"fig1"), u"fig1");
}

TEST(SVGReferenceId, ViewsOnOtherPagesBecomeTheirFiles) {
  SVGReferenceId r;
  const std::map<UnicodeString, int> viewPages{{u"fig2", 2}};
  // The arguments are the flag for a single document, the known views, the page of each view, and
  // the file of each page started so far.
  r.setRefernceIdInfo(false, {u"fig2"}, viewPages, {{1, u"out1.svg"}});
  // Page 2 has not started: its file is not known yet.
  EXPECT_FALSE(r.isSolvedId(u"#fig2"));
  EXPECT_FALSE(r.isSolvedId(u"#nowhere"));
  // An outside address needs no lookup, so it counts as solved.
  EXPECT_TRUE(r.isSolvedId(u"http://example.com/"));
  r.setRefernceIdInfo(false, {u"fig2"}, viewPages, {{1, u"out1.svg"}, {2, u"out2.svg"}});
  EXPECT_TRUE(r.isSolvedId(u"#fig2"));
  // Across files the link leads to the file alone; the view's own id is not appended.
  EXPECT_EQ(r.getDestination(u"#fig2"), u"out2.svg");
  // Page marks: the file across files.
  EXPECT_EQ(r.getDestination(u"#QX-SVG-page-2"), u"out2.svg");
  EXPECT_FALSE(r.isSolvedId(u"#QX-SVG-page-5"));
  // With the flag set, the same targets stay inside the document although the files are known.
  r.setRefernceIdInfo(true, {u"fig2"}, viewPages, {{1, u"out1.svg"}, {2, u"out2.svg"}});
  EXPECT_EQ(r.getDestination(u"#fig2"), u"#fig2");
  EXPECT_EQ(r.getDestination(u"#QX-SVG-page-2"), u"#p2");
}

TEST(SVGReferenceId, SolvingRewritesLinksAndViews) {
  QXPtr<QXDocument> doc(new QXDocument());
  doc->loadXml(
      u"<svg xmlns:xlink='http://www.w3.org/1999/xlink'><view id='QX-SVG-page-1'/>"
      u"<a xlink:href='#QX-SVG-page-1'/><a xlink:href='#fig2'/><g><a xlink:href='#QX-SVG-page-2'/></g></svg>");
  SVGReferenceId r;
  r.setRefernceIdInfo(false, {u"fig2"}, {{u"fig2", 2}}, {{1, u"o1.svg"}, {2, u"o2.svg"}});
  // Solving comes after this check, since it needs every target to be known. On page 1 the link to
  // its own mark becomes #p1, while view fig2 and the mark of page 2 both become o2.svg.
  ASSERT_TRUE(r.isSolvedReferenceId(1, doc->getDocumentElement()));
  r.solveReferenceId(1, doc->getDocumentElement());
  const UnicodeString xml = doc->saveXml(doc->getDocumentElement());
  std::string text;
  xml.toUTF8String(text);
  // The view's id is rewritten together with the links, otherwise #p1 would lead nowhere.
  EXPECT_NE(xml.indexOf(u"<view id=\"p1\"/>"), -1) << text;
  EXPECT_NE(xml.indexOf(u"xlink:href=\"#p1\""), -1) << text;
  EXPECT_NE(xml.indexOf(u"xlink:href=\"o2.svg\""), -1) << text;
  EXPECT_EQ(xml.indexOf(u"QX-SVG-page"), -1) << text;
}

// Each kind counts from 0 on its own. Kind 9 has no letter of its own and gets the prefix xxx.
TEST(SVGRefIDManager, CountsEachKind) {
  SVGRefIDManager ids;
  EXPECT_EQ(ids.nextId(2), u"g0");
  EXPECT_EQ(ids.nextId(2), u"g1");
  EXPECT_EQ(ids.nextId(3), u"m0");
  EXPECT_EQ(ids.nextId(4), u"c0");
  EXPECT_EQ(ids.nextId(9), u"xxx0");
}

}  // namespace page_uri_test
