/*
 * Checks the rows that BuildTrayPropertySummary makes for a tray entry: a group, a picture, a line
 * and a seal, plus a text entry that gets none. Each test wraps a page object in a
 * CToolDataTrayItem, builds the summary as a tree and looks rows up by numeric id at whatever
 * depth they sit. The second argument picks the unit, 0 for millimetres and 1 for inches. Picture
 * facts come from TrayPreviewFactsOf on the entry's image file, and objects without a picture pass
 * empty facts.
 */
#include "datatray/tray_properties.h"

#include <gtest/gtest.h>

#include "datatray/tool_data_tray.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "tray_test_util.h"

using namespace traytest;
using icu::UnicodeString;

namespace {

// Searches depth first through CPWTrayProperty::Find and returns the first hit, or null when no
// row has the id. The pointer refers into the tree, so it is valid only while that vector lives
// unchanged.
const CPWTrayProperty* TrayFindIn(const std::vector<CPWTrayProperty>& tree, unsigned id) {
  for (const CPWTrayProperty& p : tree)
    if (const CPWTrayProperty* f = p.Find(id)) return f;
  return nullptr;
}

std::string TrayValueOf(const std::vector<CPWTrayProperty>& tree, unsigned id) {
  const CPWTrayProperty* p = TrayFindIn(tree, id);
  return p ? TrayUtf8(p->value) : "<none>";
}

CPWObject* TrayNewObject(int32_t type, RECT frame) { return CPenwickDoc::NewPWObject3(false, frame, type, 0, 0, {}, 0); }

TEST(TrayProperties, SeveralObjectsShowTheirKindAndCountButNoPosition) {
  auto* group = static_cast<CPWGroupObject*>(TrayNewObject(PWOBJ_GROUP, RECT{0, 0, 1440, 720}));
  group->AddMember(TrayNewObject(PWOBJ_RECT, RECT{0, 0, 100, 100}));
  group->AddMember(TrayNewObject(PWOBJ_ELLIPSE, RECT{200, 0, 300, 100}));
  group->AddMember(TrayNewObject(PWOBJ_RECT, RECT{400, 0, 500, 100}));
  CToolDataTrayItem item(u"g", 4, group);
  item.SetMultiObject(true);
  const auto tree = BuildTrayPropertySummary(item, 0, {});
  EXPECT_EQ(TrayValueOf(tree, 40200), "複合");
  // The count is of the group's members, three here, although two of them share a type.
  EXPECT_EQ(TrayValueOf(tree, 40206), "3");
  EXPECT_EQ(TrayFindIn(tree, 40055), nullptr);
  EXPECT_EQ(TrayValueOf(tree, 40059), "25.4");  // 1440 twips wide
  EXPECT_EQ(TrayValueOf(tree, 40060), "12.7");
}

TEST(TrayProperties, UnitsFormatsAndTrimming) {
  // Inches: two decimals and "(in)" on every length.
  auto* image = static_cast<CPWImageObject*>(TrayNewObject(PWOBJ_IMAGE, RECT{720, 720, 2160, 1800}));
  CToolDataTrayItem item(u"i", 2, image);
  const SIZE size{0, 0};
  item.ChangeImageFile(&item, UnicodeString::fromUTF8(TrayData("red.png")), &size);
  const CPWTrayPreviewFacts facts = TrayPreviewFactsOf(item.GetImageFile());
  EXPECT_EQ(TrayUtf8(facts.format), "PNG");
  EXPECT_EQ(facts.pixels.cx, 6);
  EXPECT_EQ(facts.pixels.cy, 4);
  const auto inches = BuildTrayPropertySummary(item, 1, facts);
  EXPECT_EQ(TrayValueOf(inches, 40201), "PNG");
  // The frame runs from 720 to 2160 across and from 720 to 1800 down, so it is 1440 by 1080 twips;
  // at 1440 twips to the inch that gives 1.00 and 0.75.
  EXPECT_EQ(TrayValueOf(inches, 40063), "1.00");
  EXPECT_EQ(TrayValueOf(inches, 40064), "0.75");
  EXPECT_EQ(TrayValueOf(inches, 40203), "6");
  // A std::function rather than auto, because the lambda calls itself on the children and needs a
  // name with a complete type.
  std::function<void(const std::vector<CPWTrayProperty>&)> check = [&](const std::vector<CPWTrayProperty>& items) {
    for (const CPWTrayProperty& p : items) {
      if (TrayUtf8(p.caption).find("(mm)") != std::string::npos) ADD_FAILURE() << TrayUtf8(p.caption);
      check(p.children);
    }
  };
  check(inches);
  // An ASSERT, since the next line dereferences the row and must not run when it is absent.
  ASSERT_NE(TrayFindIn(inches, 40088), nullptr);
  EXPECT_EQ(TrayUtf8(TrayFindIn(inches, 40088)->caption), "左端(in)");
  // No trimming and no natural size of the object: the file's own size, margins 0.
  EXPECT_EQ(TrayValueOf(inches, 40089), "0.00");
  EXPECT_EQ(TrayValueOf(inches, 40091), "0.00");
  EXPECT_NE(TrayValueOf(inches, 40095), "0.00");
  EXPECT_EQ(TrayFindIn(inches, 40055), nullptr);  // a picture has no end points

  const auto millimetres = BuildTrayPropertySummary(item, 0, facts);
  EXPECT_EQ(TrayValueOf(millimetres, 40059), "25.4");
  EXPECT_EQ(TrayUtf8(TrayFindIn(millimetres, 40059)->caption), "幅(mm)");
}

TEST(TrayProperties, ALineShowsItsEndPointsFromTheOrigin) {
  CPWObject* line = TrayNewObject(PWOBJ_LINE, RECT{100, 200, 1540, 920});
  line->SetRect(RECT{100, 200, 1540, 920}, false);
  CToolDataTrayItem item(u"l", 4, line);
  const auto tree = BuildTrayPropertySummary(item, 0, {});
  EXPECT_EQ(TrayValueOf(tree, 40075), "0.0");
  EXPECT_EQ(TrayValueOf(tree, 40076), "0.0");
  // The end point is counted from the line's own start: 1540 - 100 = 1440 twips is 25.4 mm, and
  // 920 - 200 = 720 twips is 12.7 mm.
  EXPECT_EQ(TrayValueOf(tree, 40079), "25.4");
  EXPECT_EQ(TrayValueOf(tree, 40080), "12.7");
  RECT moved{};
  line->GetRect(moved, 0);
  // The object itself has been moved to the origin by now, its left edge going from 100 to 0; the
  // zeros above are not just a matter of display.
  EXPECT_EQ(moved.left, 0);
}

TEST(TrayProperties, APngSealIsAStencil) {
  CToolDataTrayItem seal(u"s", 3, TrayNewObject(PWOBJ_SEAL, RECT{0, 0, 567, 567}));
  CSealData data(CSealData::kDateSeal);
  seal.ChangeSealData(&seal, &data, UnicodeString::fromUTF8(TrayData("red.png")));
  const auto tree = BuildTrayPropertySummary(seal, 0, TrayPreviewFactsOf(seal.GetImageFile()));
  EXPECT_EQ(TrayValueOf(tree, 40205), "ステンシル");
  // A text entry has no summary.
  CToolDataTrayItem text(u"t", 1, nullptr);
  EXPECT_TRUE(BuildTrayPropertySummary(text, 0, {}).empty());
}

}  // namespace
