// The area tree: navigation, inherited traits, kinds, and a deep tree taken
// apart without a deep stack.
#include <gtest/gtest.h>

#include "layengine/formatter.h"

namespace area_test {

using namespace QelEngine;

TEST(Area, TreeTraitsAndKinds) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(AreaKind::page()));
  Area* second = root->appendChild(std::make_unique<Area>(AreaKind::page()));
  f->getAreaTree()->setAreaRoot(std::move(root));
  EXPECT_EQ(f->getPage(1), page);
  EXPECT_EQ(f->getPage(2), second);
  EXPECT_EQ(f->getPage(3), nullptr);
  EXPECT_EQ(f->getPage(0), nullptr);
  page->setTrait(QXName("font-size"), QXCommonNS::QXParser::parse(u"14pt"));
  page->setTrait(QXName("overflow"), QXValue(QXName("hidden")));
  Area* block = page->appendChild(std::make_unique<Area>(AreaKind::block()));
  Area* text = block->appendChild(std::make_unique<Area>(AreaKind::text()));
  // Font size inherits; overflow does not.
  EXPECT_EQ(text->getFontSize().getPoints(), 14.0f);
  EXPECT_EQ(block->getOverflow(), QXName("visible"));
  EXPECT_EQ(text->getAreaTree(), f->getAreaTree());
  EXPECT_EQ(text->getContainingReferenceArea(), page);
  EXPECT_TRUE(text->isTextArea());
  EXPECT_FALSE(block->isReferenceArea());
  EXPECT_TRUE(Area(AreaKind::viewport()).isReferenceArea());
  block->setTrait(QXName("reference-orientation"), QXValue(-90));
  EXPECT_EQ(block->getReferenceOrientation(), 270);
  block->setTrait(QXName("reference-orientation"), QXValue(45));
  EXPECT_EQ(block->getReferenceOrientation(), 0);
  // Shadows end at the first one not present.
  QLBorder* b = block->makeBorder();
  b->addBoxShadow(QLBorder::BoxShadow());
  EXPECT_TRUE(b->getBoxShadow(0).present);
  EXPECT_FALSE(b->getBoxShadow(1).present);
  EXPECT_FALSE(b->getBoxShadow(-1).present);
}

TEST(Area, DeepTreeIsTakenApartWithoutRecursion) {
  auto root = std::make_unique<Area>(QXName("root"));
  Area* a = root.get();
  for (int i = 0; i < 300000; ++i) a = a->appendChild(std::make_unique<Area>(AreaKind::block()));
  a->setTrait(QXName("language"), QXValue(icu::UnicodeString(u"ja")));
  EXPECT_EQ(a->getLang().getLanguage(), icu::UnicodeString(u"ja"));
  root.reset();  // would overflow the stack if children were destroyed recursively
}

}  // namespace area_test
