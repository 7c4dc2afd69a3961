// The group managers and the graphic context below the facade.
#include <gtest/gtest.h>

#include "corelib/qxerror.h"
#include "graphic_context.h"
#include "managers.h"
#include "svgout/svg_config.h"

namespace group_manager_test {

using namespace SVGCreatorNS;

int popCode(SVGGManager& m, int kind) {
  try {
    m.popContext(kind);
  } catch (const QXError& e) {
    return e.getErrorCode();
  }
  return 0;
}

TEST(SVGGManager, PopsCheckTheStack) {
  SVGConfig config;
  SVGGManager m(&config);
  // The bottom entry is the initial copy (kind -2): a saved-state pop does not match it.
  EXPECT_EQ(popCode(m, GROUP_STATE), 16407);
  m.pushContext(GROUP_MASK);
  EXPECT_EQ(popCode(m, GROUP_GRADIENT), 16407);
  EXPECT_EQ(m.getDepth(), 2u);
  EXPECT_EQ(popCode(m, GROUP_MASK), 0);
  EXPECT_EQ(popCode(m, GROUP_NONE), 0);
  EXPECT_EQ(popCode(m, GROUP_NONE), 16406);
  EXPECT_EQ(popCode(m, GROUP_LINK), 0);  // links save no context
}

TEST(SVGGManager, AddingWithoutATreeFails) {
  SVGConfig config;
  SVGGManager m(&config);
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> doc(new QXCommonNS::QXDocument());
  QXCommonNS::QXPtr<QXElement> rect = doc->createElement(QXName("rect"));
  try {
    m.addElement(rect);
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 16408);
  }
  SVGPathManager path(&config);
  path.setSuppressed(true);
  path.addElement(rect);  // collects nothing while a path is open
  EXPECT_EQ(path.getGroupElement(), nullptr);
}

TEST(SVGGraphicContext, ScaleAndTransformsComeBackAfterPop) {
  SVGConfig config;
  SVGGManager m(&config);
  m.setScaleValue(2);
  m.getGraphicContext()->setTransform(SVGMatrix(1, 0, 0, 1, 4, 0));
  m.pushContext(GROUP_STATE);
  m.setScaleValue(5);
  m.getGraphicContext()->setTransform(SVGMatrix(3, 0, 0, 3, 0, 0));
  m.popContext(GROUP_STATE);
  EXPECT_EQ(m.getScaleValue(), 2);
  // The push closed the (empty) group, which moved the pending translation into the page
  // transform; the pop brings that state back, not the scaling set inside.
  EXPECT_TRUE(m.getGraphicContext()->requested().styleTransform.isUnitMatirx());
  EXPECT_EQ(m.getGraphicContext()->getPageTransform().getA(), 1);
  EXPECT_EQ(m.getGraphicContext()->getPageTransform().getE(), 4);
}

TEST(SVGGraphicContext, TinyLevelLimits) {
  SVGConfig config;
  SVGGraphicContext c(&config);
  c.setProfileLevel(2);
  c.setTransform(SVGMatrix(1, 0, 0, 1, 40000, 0));
  EXPECT_TRUE(c.requested().styleTransform.isUnitMatirx());
  c.setTransform(SVGMatrix(1, 0, 0, 1, 400, 0));
  EXPECT_EQ(c.requested().styleTransform.getE(), 400);
  c.gradientColours()[u"g0"] = u"#808080";
  c.setFillPaintId(u"g0");
  EXPECT_EQ(c.requested().fillPaint, u"#808080");
  c.setFillPaintId(u"g9");
  EXPECT_EQ(c.requested().fillPaint, u"none");
  c.setProfileLevel(0);
  c.setFillPaintId(u"g9");
  EXPECT_EQ(c.requested().fillPaint, u"url(#g9)");
}

}  // namespace group_manager_test
