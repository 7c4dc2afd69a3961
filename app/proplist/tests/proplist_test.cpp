// The property pane without a window: which items a selection shows, their
// values and marks, edits as one undo step, and the spin steps.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../commands/document/tests/doc_command_harness.h"
#include "commands/command_dialogs.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "proplist/proplist_view.h"
#include "uicommon/qxm_resource.h"

namespace {

using fpprop::CPWProplistView;
using fpprop::ItemKind;
using fpprop::PropertyItem;

// The property id behind each leaf item (both unit variants).
const std::map<int, int> kItemProperty = {
    {40003, 0},   {40104, 1},   {40001, 100}, {40070, 103}, {40071, 104}, {40004, 101}, {40010, 105},
    {40011, 106}, {40007, 107}, {40005, 102}, {40121, 900}, {40122, 901}, {40116, 200}, {40016, 200},
    {40109, 200}, {40017, 201}, {40019, 203}, {40111, 204}, {40112, 204}, {40018, 202}, {40108, 205},
    {40025, 300}, {40026, 301}, {40030, 302}, {40031, 302}, {40034, 305}, {40035, 305},
    {40036, 304}, {40037, 304}, {40028, 303}, {40039, 306}, {40040, 308}, {40102, 400},
    {40099, 402}, {40101, 404}, {40098, 401}, {40043, 500}, {40044, 500}, {40045, 600}, {40048, 600},
    {40050, 600}, {40051, 600}, {40047, 601}, {40049, 602}, {40052, 603}, {40072, 700}, {40061, 700},
    {40062, 700}, {40063, 701}, {40064, 701}, {40066, 702}, {40067, 702}, {40068, 702}, {40088, 703},
    {40089, 703}, {40090, 703}, {40091, 703}, {40095, 703}, {40096, 703}, {40077, 704}, {40078, 704},
    {40081, 704}, {40082, 704}, {40118, 803}, {40119, 803}};
// Items shown only for a single list entry (with their category's own rule).
const std::set<int> kSingleOnly = {40003, 40104, 40001, 40047};
// Categories that exist only with one entry.
const std::set<int> kSingleCategory = {40053, 40105};
// Keyed by the first property id of each hundred, save 0 and 1, which are looked up by their own
// ids. The lookup uses at(), which throws for a missing key, so an item added to kItemProperty in
// a new hundred needs an entry here too.
const std::map<int, int> kCategoryOf = {{0, 40002},   {1, 40002},   {100, 40000}, {900, 40120}, {200, 40015},
                                        {300, 40023}, {400, 40097}, {500, 40042}, {600, 40046}, {700, 40053},
                                        {800, 40105}};

// The support table of placed objects, written out here from the documented
// table rather than taken from the objects.
std::set<int> PropRange(std::initializer_list<std::pair<int, int>> spans) {
  // Both ends of a span are included, so {108, 108} stands for the single id 108 and {300, 306}
  // for seven ids.
  std::set<int> s;
  for (auto [a, b] : spans)
    for (int i = a; i <= b; ++i) s.insert(i);
  return s;
}
const std::map<int, std::set<int>> kPlacedSupport = {
    {PWOBJ_TEXT, PropRange({{100, 106}, {108, 108}, {200, 202}, {300, 306}, {308, 308}, {700, 701}})},
    {PWOBJ_RECT, PropRange({{101, 106}, {108, 108}, {200, 202}, {205, 205}, {700, 701}})},
    {PWOBJ_ELLIPSE, PropRange({{101, 106}, {108, 108}, {200, 202}, {205, 205}, {700, 701}})},
    {PWOBJ_TAPE, PropRange({{101, 102}, {105, 106}, {108, 108}, {700, 701}})},
    {PWOBJ_LINE, PropRange({{101, 102}, {105, 106}, {108, 108}, {200, 204}, {704, 704}})},
    {PWOBJ_CURVE, PropRange({{101, 102}, {105, 106}, {108, 108}, {200, 202}, {204, 204}, {700, 701}})},
    {PWOBJ_CHECK, PropRange({{101, 106}, {108, 108}, {200, 202}, {700, 701}, {900, 901}})},
    {PWOBJ_FIELDBOX, PropRange({{100, 102}, {105, 106}, {108, 108}, {300, 300}, {302, 306}, {308, 308}, {600, 603},
                            {700, 701}})},
    {PWOBJ_TABLE, PropRange({{100, 102}, {500, 500}, {600, 602}, {700, 701}})},
    {PWOBJ_POLYLINE, PropRange({{101, 108}, {200, 202}, {204, 205}, {700, 701}})},
};

// LineAloneInMillimetres counts on the line starting at 500: it expects the converted value of
// that edge in the pane.
RECT PropFrameOf(int32_t type) {
  if (type == PWOBJ_LINE) return RECT{500, 500, 2500, 1500};
  return RECT{1000, 1000, 3000, 2200};
}

// Holds a document, scripted dialogs and a pane, and swaps two program-wide settings for the
// length of a test: the command dialogs and the resource module. Both are registered by address
// and point into the fixture, so they must be put back before its members go.
struct PaneFixture : ::testing::Test {
  cmdtest::DocFixture f;
  CPWScriptedDialogs dialogs;
  CPWProplistView pane;
  CPWCommandDialogs* previous = nullptr;
  // The type names come from the program's texts, as the application sets them.
  const QXMFCCommon::ResourceFunctions strings{FormpenHasString, FormpenLoadString};
  const QXMFCCommon::ResourceModule* previousStrings = nullptr;

  // The old resource module and dialogs are kept as they are replaced, so that the destructor can
  // restore them. The unit starts at 0, millimetres; the tests in inches set 1 themselves before
  // they fill the pane.
  PaneFixture() {
    previousStrings = QXMFCCommon::qxm_SetResourceModule(&strings);
    previous = &GetCommandDialogs();
    SetCommandDialogs(&dialogs);
    f.app.settings->m_unitType = 0;
  }
  ~PaneFixture() override {
    SetCommandDialogs(previous);
    QXMFCCommon::qxm_SetResourceModule(previousStrings);
  }

  // A frame whose right and bottom are both 0 counts as not given and is replaced by the type's
  // default frame. Curves and polylines also get three points, whatever frame is passed. The
  // object goes to page 1.
  CPWObject* Add(int32_t type, RECT frame = RECT{0, 0, 0, 0}) {
    if (frame.right == 0 && frame.bottom == 0) frame = PropFrameOf(type);
    std::vector<POINT> points;
    if (type == PWOBJ_CURVE || type == PWOBJ_POLYLINE) points = {{600, 600}, {1400, 1300}, {2000, 700}};
    return f.Put(1, type, frame, points);
  }
  // The old selection is dropped first, so the given objects are the whole selection when the pane
  // is filled. Hint 2 is the one the tests use to have the pane read the selection again.
  void Show(std::initializer_list<CPWObject*> objects) {
    f.DeselectAll();
    f.Select(objects);
    pane.UpdateProperties(&f.doc, 2);
  }
  // Gives null for an item the grid does not hold, which is how the tests check that a row is
  // absent. The item belongs to the grid, so look it up again after an update rather than keep the
  // pointer.
  PropertyItem* Item(int id) { return pane.GetGrid().Find(id); }
  std::set<int> Ids() const {
    std::set<int> ids;
    for (const auto& i : pane.GetGrid().Items()) ids.insert(i->id);
    return ids;
  }
  std::set<int> Categories() const {
    std::set<int> ids;
    for (const auto& i : pane.GetGrid().Items())
      if (i->kind == ItemKind::kCategory) ids.insert(i->id);
    return ids;
  }
  // Sets an item as the grid's editor would and notifies the pane.
  void Edit(int id, const std::function<void(PropertyItem&)>& set) {
    // The value is written straight into the item, with no clamping and no look at readOnly, so
    // what is out of range reaches the pane as it stands. A missing item ends this helper but not
    // the calling test, since a fatal assertion returns just from the function it is in.
    PropertyItem* i = Item(id);
    ASSERT_NE(i, nullptr) << id;
    set(*i);
    pane.OnGridNotify(fpprop::kNotifyValueChanged, id);
  }
  size_t Steps() const { return f.doc.m_undoList.size(); }
};

// Every placed type and every pair: an item shows exactly when all objects
// support its property (inch unit: the inch identifiers are the ones shown).
TEST_F(PaneFixture, CatalogueFollowsTheSupportTableForTypesAndPairs) {
  f.app.settings->m_unitType = 1;
  std::vector<int32_t> types;
  for (const auto& [t, s] : kPlacedSupport) types.push_back(t);
  std::vector<std::vector<int32_t>> cases;
  for (int32_t a : types) {
    // One case for each type alone, then each unordered pair once, as b > a leaves out the
    // mirrored pair. Ten types give 10 + 45 = 55 cases.
    cases.push_back({a});
    for (int32_t b : types)
      if (b > a) cases.push_back({a, b});
  }
  for (const auto& c : cases) {
    f.DeselectAll();
    std::vector<CPWObject*> objects;
    for (int32_t t : c) objects.push_back(Add(t));
    for (CPWObject* o : objects) o->SetSelectedFlag(true);
    pane.UpdateProperties(&f.doc, 2);
    const std::set<int> ids = Ids();
    // True when each type of the case lists the property, so for a pair the expected rows are the
    // intersection of two sets.
    auto all = [&](int property) {
      for (int32_t t : c)
        if (!kPlacedSupport.at(t).count(property)) return false;
      return true;
    };
    const bool single = c.size() == 1;
    for (const auto& [item, property] : kItemProperty) {
      // No placed type lists 0, 1, 400 to 404 or 803, so the rows of those properties are expected
      // to be absent in all the cases here.
      bool expected = all(property);
      if (kSingleOnly.count(item) && !single) expected = false;
      // Rounds down to the hundred: 306 gives 300 and so category 40023. For 0 and 1 the rounding
      // gives 0, and the property itself is the key, so 1 finds 40002.
      const int category = kCategoryOf.at(property / 100 * 100 == 0 ? property : property / 100 * 100);
      if (kSingleCategory.count(category) && !single) expected = false;
      if (category == 40002 && !single) expected = false;
      EXPECT_EQ(ids.count(item) == 1, expected) << "types " << c[0] << (single ? 0 : c[1]) << " item " << item;
    }
    EXPECT_EQ(pane.GetTitle(), single ? objects[0]->GetTypeDisplayName() : icu::UnicodeString(u"共通"));
    // The objects of a case are removed again, so the page does not fill up with fields and boxes
    // from earlier cases while the later ones run.
    for (CPWObject* o : objects) f.doc.DeletePageObjectById(1, o->GetId());
  }
}

// Lists of many objects of a few classes, tables in and out of cell mode and
// a group among them: asked once per class, the answers are the ones every
// object gives, for every property and category in both modes.
TEST_F(PaneFixture, SupportAskedPerClassAnswersAsEveryObject) {
  cmdtest::BuildSampleDocument(f);
  const CPWObjectArray& page = f.doc.GetPage(1);
  auto* table = static_cast<CPWTableObject*>(
      *std::find_if(page.begin(), page.end(), [](CPWObject* o) { return o->GetType() == PWOBJ_TABLE; }));
  // A fixed seed draws the same lists on each run of a build, so a failing round can be repeated
  // from the number in its message.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    // Odd rounds select one cell and even rounds none, so the same table object is asked in and
    // out of cell mode. An answer kept per class must not carry over from one round to the next.
    table->SelectCells(round % 2 ? CPWObjectArray{table->GetCell(0, 0)} : CPWObjectArray{});
    std::vector<CPWObject*> list;
    const int n = std::uniform_int_distribution<int>(1, 40)(rng);
    // Objects are drawn with replacement, so a list may name the same object more than once, and
    // the table may come up several times or not at all.
    for (int i = 0; i < n; ++i) list.push_back(page[std::uniform_int_distribution<size_t>(0, page.size() - 1)(rng)]);
    for (bool toolMode : {false, true}) {
      const PWPropertySupport support(toolMode, list);
      for (int id = 0; id < 1000; ++id)
        ASSERT_EQ(support.Supported(id), PWObjectsSupportProperty(toolMode, list, id)) << round << " " << id;
      // The growing step samples the limits instead of trying each one: 1, 3, 7, 8, 10, 14, 15 and
      // so on, on and off the hundreds.
      for (int limit = 1; limit < 1000; limit += 1 + limit % 7)
        ASSERT_EQ(support.Category(limit), PWObjectsSupportCategory(toolMode, list, limit)) << round << " " << limit;
    }
  }
  // Neither an empty list nor one with a null entry supports anything asked here. Property 101 is
  // a telling choice, because each type in kPlacedSupport has it.
  EXPECT_FALSE(PWPropertySupport(false, {}).Supported(101));
  EXPECT_FALSE(PWPropertySupport(false, {page[0], nullptr}).Supported(101));
}

// A selection of hundreds of boxes: a row is mixed exactly where some box
// disagrees with the first, at the second, in the middle or at the last, and
// the rows where all agree show the first box's value.
TEST_F(PaneFixture, ALargeSelectionIsMixedExactlyWhereItsBoxesDisagree) {
  std::vector<CPWTextObject*> boxes;
  for (int i = 0; i < 300; ++i) {
    auto* box = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, RECT{100 + i, 100, 1100 + i, 600}));
    box->SetFillColor(0x00FF00);
    box->SetHorizontalAlign(2);
    box->SetLineColor(0x123456);
    box->SetSelectedFlag(true);
    boxes.push_back(box);
  }
  pane.UpdateProperties(&f.doc, 2);
  for (int id : {40070, 40030, 40016, 40018, 40031, 40004, 40025}) {
    ASSERT_NE(Item(id), nullptr) << id;
    EXPECT_FALSE(Item(id)->mixed) << id;
  }
  EXPECT_EQ(Item(40070)->color, 0x00FF00);
  EXPECT_EQ(Item(40018)->color, 0x123456);
  EXPECT_EQ(Item(40030)->data, 2);

  // Each change breaks a different row at a different place: fill at index 299, alignment at 150,
  // line width at 1. A comparison that stopped early, or looked just at neighbours of the first
  // box, would miss one of them.
  boxes.back()->SetFillColor(0x0000FF);
  boxes[150]->SetHorizontalAlign(0);
  boxes[1]->SetLineWidth(3);
  pane.UpdateProperties(&f.doc, 2);
  for (int id : {40070, 40030, 40016}) EXPECT_TRUE(Item(id)->mixed) << id;
  // A mixed colour row holds -1 in place of a colour; it does not keep the first box's 0x00FF00.
  EXPECT_EQ(Item(40070)->color, -1);
  for (int id : {40018, 40031, 40004, 40025}) EXPECT_FALSE(Item(id)->mixed) << id;
  EXPECT_EQ(Item(40018)->color, 0x123456);
  // A row of texts differs by its text alone.
  boxes[200]->SetDisplayFormat(icu::UnicodeString(u"#,##0"));
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_TRUE(Item(40025)->mixed);
  for (int id : {40018, 40031, 40004}) EXPECT_FALSE(Item(id)->mixed) << id;
}

TEST_F(PaneFixture, LineAloneInMillimetres) {
  CPWObject* line = Add(PWOBJ_LINE);
  Show({line});
  // The three categories match the hundreds in the line's support set: 100, 200 and 700. There is
  // no text category, as a line lists nothing in the 300s.
  EXPECT_EQ(Categories(), (std::set<int>{40000, 40015, 40053}));
  const SIZE page = f.doc.m_pPdfDocument->getPageSize(1);
  // The limit is twice the page width, in tenths of a millimetre, cut to a whole number after each
  // step. A page 11906 twips wide gives 238120, then 4200, which at scale 10 is 420.0 mm. All four
  // coordinates share this limit, the vertical ones too.
  const int32_t w2 = static_cast<int32_t>(std::trunc(std::trunc(2.0 * page.cx * 10) * 25.4 / 1440.0));
  for (int id : {40075, 40076, 40079, 40080}) {
    PropertyItem* i = Item(id);
    ASSERT_NE(i, nullptr) << id;
    EXPECT_EQ(i->spin.minimum, -w2);
    EXPECT_EQ(i->spin.maximum, w2);
    EXPECT_EQ(i->spin.scale, 10.0);
  }
  // A line has property 704 instead of 700, so the row 40057 is absent and its ends stand in two
  // groups, 40073 and 40074, under 40055.
  EXPECT_EQ(Item(40057), nullptr);
  EXPECT_EQ(Item(40073)->parent, 40055);
  EXPECT_EQ(Item(40075)->parent, 40073);
  EXPECT_EQ(Item(40079)->parent, 40074);
  // The item keeps the converted value unrounded: 500 twips are 8.8194... mm, whatever number of
  // decimals the row prints.
  EXPECT_NEAR(Item(40075)->real, 500 * 25.4 / 1440, 1e-9);
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"直線"));
}

TEST_F(PaneFixture, FieldTableTemplateShowsOperationAndTable) {
  // Nothing is selected here, so the tool in m_insertMode decides what the pane shows: the tool's
  // template object, with IsTemplate() true.
  f.doc.m_insertMode = 28;
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_TRUE(pane.IsTemplate());
  EXPECT_EQ(Ids(), (std::set<int>{40002, 40003, 40042, 40043, 40044}));
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"差込フィールド(表)"));
  // A text box tool shows the template text box.
  f.doc.m_insertMode = 4;
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"テキストボックス"));
  EXPECT_NE(Item(40025), nullptr);
  // A placed text box supports property 100, but its template does not show the row 40001 that
  // stands for it.
  EXPECT_EQ(Item(40001), nullptr);
}

TEST_F(PaneFixture, InchMarginsAndCustomWidthRanges) {
  f.app.settings->m_unitType = 1;
  CPWObject* text = Add(PWOBJ_TEXT);
  // 2.54 mm is exactly 0.1 inch, so the margin row must print 0.10 further down.
  static_cast<CPWTextObject*>(text)->SetHorizontalMargin(QXCommonNS::QXValue(2.54, QXCommonNS::QXUnitMm));
  // The unit of the line width is separate from the unit of the pane: here the margins are in
  // inches while the widths are in millimetres, and then in points.
  f.doc.m_lineWidthUnit = 7;
  Show({text});
  ASSERT_NE(Item(40036), nullptr);
  EXPECT_EQ(Item(40032), nullptr);
  EXPECT_EQ(Item(40036)->caption, icu::UnicodeString(u"左右(in）"));
  EXPECT_EQ(Item(40036)->format, "%.2f");
  // The two margin rows carry different format strings that print alike, as a 0 flag without a
  // width pads nothing. The test holds each row to its own string.
  EXPECT_EQ(Item(40037)->format, "%0.2f");
  // Spin limits are whole numbers in steps of 1/scale, so 394 at scale 100 means at most 3.94
  // inches.
  for (int id : {40036, 40037}) {
    EXPECT_EQ(Item(id)->spin.maximum, 394);
    EXPECT_EQ(Item(id)->spin.scale, 100.0);
  }
  EXPECT_EQ(Item(40036)->ValueText(), icu::UnicodeString(u"0.10"));
  // Custom width in millimetres: 0.0 to 3.5 by 0.1.
  EXPECT_EQ(Item(40109)->spin.minimum, 0);
  EXPECT_EQ(Item(40109)->spin.maximum, 35);
  EXPECT_EQ(Item(40109)->spin.scale, 10.0);
  // In points: 0.25 to 10.00 by 0.01, and the first width entry with its width.
  f.doc.m_lineWidthUnit = 9;
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_EQ(Item(40109)->spin.minimum, 25);
  EXPECT_EQ(Item(40109)->spin.maximum, 1000);
  EXPECT_EQ(Item(40109)->spin.scale, 100.0);
  ASSERT_EQ(Item(40016)->entries.size(), 6u);
  EXPECT_EQ(Item(40016)->entries[0].text, icu::UnicodeString(u"極細(0.25)"));
  EXPECT_EQ(Item(40016)->entries[5].text, icu::UnicodeString(u"カスタム"));
  EXPECT_EQ(Item(40016)->caption, icu::UnicodeString(u"太さ(pt)"));
}

TEST_F(PaneFixture, TextBoxWithFieldBoxHasNoFormulaNorBackground) {
  CPWObject* text = Add(PWOBJ_TEXT);
  CPWObject* field = Add(PWOBJ_FIELDBOX);
  Show({text, field});
  // A field box lists 300 but neither 301 nor 103, so the common rows lose the formula and the
  // fill colour and keep the format row 40025.
  EXPECT_EQ(Item(40026), nullptr);
  EXPECT_EQ(Item(40069), nullptr);
  EXPECT_EQ(Item(40070), nullptr);
  EXPECT_NE(Item(40025), nullptr);
}

TEST_F(PaneFixture, MixedFillColourAndStretch) {
  CPWObject* red = Add(PWOBJ_RECT);
  CPWObject* blue = Add(PWOBJ_RECT);
  red->SetFillColor(0x0000FF);
  blue->SetFillColor(0xFF0000);
  Show({red, blue});
  PropertyItem* colour = Item(40070);
  ASSERT_NE(colour, nullptr);
  EXPECT_TRUE(colour->mixed);
  // Mixed shows in four ways at once: the flag, -1 as the colour, a tinted caption and an empty
  // value text. The line colour, left alike on both rectangles, stays unmixed.
  EXPECT_EQ(colour->color, -1);
  EXPECT_EQ(colour->captionColor, 0xFFCCCC);
  EXPECT_TRUE(colour->ValueText().isEmpty());
  EXPECT_FALSE(Item(40018)->mixed);

  auto* a = static_cast<CPWCheckObject*>(Add(PWOBJ_CHECK));
  auto* b = static_cast<CPWCheckObject*>(Add(PWOBJ_CHECK));
  a->SetStretch(true);
  b->SetStretch(false);
  Show({a, b});
  EXPECT_TRUE(Item(40122)->mixed);
  b->SetStretch(true);
  f.DeselectAll();
  f.Select({a, b});
  // Grouping puts the two check boxes behind one object. The pane has to read the stretch through
  // the group, and since both members now agree it shows their value instead of a mixed row.
  f.doc.GroupObjects(CPWObjectArray{a, b}, true, false);
  pane.UpdateProperties(&f.doc, 2);
  ASSERT_NE(Item(40122), nullptr);
  EXPECT_FALSE(Item(40122)->mixed);
  EXPECT_EQ(Item(40122)->ValueText(), icu::UnicodeString(u"する"));
}

TEST_F(PaneFixture, ReadOnlyRules) {
  CPWObject* rect = Add(PWOBJ_RECT);
  // Output type 2 is the page-list method; the pane can show it as editable here because the
  // document has more than one page.
  rect->SetOutputPageType(2);
  Show({rect});
  EXPECT_FALSE(Item(40010)->readOnly);
  EXPECT_EQ(Item(40010)->data, 2);
  // One page: the method is read-only and shows 指定なし.
  f.doc.DeletePageObjects(3);
  f.doc.DeletePageObjects(2);
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_TRUE(Item(40010)->readOnly);
  EXPECT_EQ(Item(40010)->ValueText(), icu::UnicodeString(u"指定なし"));

  // A locked field box anywhere: only keep tool, name, lock stay editable.
  CPWObject* field = Add(PWOBJ_FIELDBOX);
  field->SetLock(true);
  CPWObject* text = Add(PWOBJ_TEXT);
  // The locked field box is not part of this selection, and the selected text box was not locked
  // itself. The lock still makes the pane's rows read-only, with 40005, the lock row, as the
  // exception.
  Show({text});
  for (const auto& i : pane.GetGrid().Items()) {
    if (i->kind == ItemKind::kCategory || i->kind == ItemKind::kGroup || i->kind == ItemKind::kPlain) continue;
    EXPECT_EQ(i->readOnly, i->id != 40005) << i->id;
  }
  field->SetLock(false);
  // No merge data path: sheet and rows read-only, at 1.
  Show({field});
  for (int id : {40048, 40050, 40051}) {
    ASSERT_NE(Item(id), nullptr);
    EXPECT_TRUE(Item(id)->readOnly) << id;
    EXPECT_EQ(Item(id)->number, 1) << id;
  }
  EXPECT_FALSE(Item(40045)->readOnly);
}

TEST_F(PaneFixture, CellSelectionShowsTheCommonPropertiesOfTheCells) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE));
  table->SetRowCount(3);
  table->SetColumnCount(2);
  Show({table});
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"差込フィールド(表)"));
  EXPECT_NE(Item(40043), nullptr);
  // With cells selected, the cells take the table's place as the objects shown: the title becomes
  // the common one, the table's row count 40043 disappears, and text rows such as 40030 appear.
  // The pane is updated by hand afterwards, as in the other tests that change a selection.
  table->SelectCells({table->GetCell(0, 0), table->GetCell(1, 0), table->GetCell(2, 1)});
  pane.UpdateProperties(&f.doc, 2);
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"共通"));
  EXPECT_EQ(Item(40043), nullptr);
  EXPECT_NE(Item(40030), nullptr);
  // Hint 4 empties the grid and keeps the title.
  pane.UpdateProperties(&f.doc, 4);
  EXPECT_TRUE(pane.GetGrid().Empty());
  EXPECT_EQ(pane.GetTitle(), icu::UnicodeString(u"共通"));
}

TEST_F(PaneFixture, ColourOnThreeRectanglesIsOneStepAndUndoIsByteIdentical) {
  CPWObject* a = Add(PWOBJ_RECT);
  CPWObject* b = Add(PWOBJ_RECT);
  CPWObject* c = Add(PWOBJ_RECT);
  a->SetFillColor(0x0000FF);
  // Empties the list so that the step count after the edit is exactly 1 and back() is the step of
  // this edit.
  f.doc.ClearUndoList();
  Show({a, b, c});
  ASSERT_TRUE(Item(40070)->mixed);
  const std::string before = cmdtest::Snapshot(f.doc);
  Edit(40070, [](PropertyItem& i) { i.color = 0x00FF00; });
  ASSERT_EQ(Steps(), 1u);
  // The one step holds the three objects, which is what lets a single undo bring back their
  // differing colours.
  EXPECT_EQ(f.doc.m_undoList.back()->m_objects.size(), 3u);
  for (CPWObject* o : {a, b, c}) EXPECT_EQ(o->GetFillColor(), 0x00FF00);
  EXPECT_FALSE(Item(40070)->mixed);
  // Shows that the snapshot does see a fill colour. Without this check, the equality after the
  // undo could hold even if nothing had been restored.
  EXPECT_NE(cmdtest::Snapshot(f.doc), before);
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(cmdtest::Snapshot(f.doc), before);
}

// An undo selects the objects it changes back and changes them: the pane, hearing of
// both, is built once, with the values after the step; so is a redo.
TEST_F(PaneFixture, AnUndoOrRedoBuildsThePaneOnceWithTheValuesAfterIt) {
  CPWObject* a = Add(PWOBJ_RECT);
  CPWObject* b = Add(PWOBJ_RECT);
  a->SetFillColor(0x0000FF);
  f.doc.ClearUndoList();
  Show({a, b});
  // The edit is made before the window, the pane list and the counter are connected, so the builds
  // counted below come from the undo and the redo alone.
  Edit(40070, [](PropertyItem& i) { i.color = 0x00FF00; });
  ASSERT_FALSE(Item(40070)->mixed);
  // The main window sends the pane an update of its own at the end of the step.
  struct Window : CPWDocWindow {
    CPWProplistView* pane = nullptr;
    void UpdateProperties(int hint) override { pane->UpdateProperties(nullptr, hint); }
  } window;
  window.pane = &pane;
  // From here the pane hears of a change by two routes, through the document window and through
  // the list of panes. Both are needed for the test, which is about not building twice.
  SetDocWindow(&window);
  f.app.context.panes.push_back(&pane);
  // Undoes the connections in a destructor because a failed ASSERT returns from the middle of the
  // test. It is declared after window and so is destroyed first, while that object still exists;
  // otherwise the document window and onRebuilt would be left pointing at dead locals. The pane
  // must still be the last entry of the list for pop_back() to take out the right one.
  struct Restore {
    PaneFixture& t;
    ~Restore() {
      t.pane.onRebuilt = nullptr;
      SetDocWindow(&t.f.window);
      t.f.app.context.panes.pop_back();
    }
  } restore{*this};
  int builds = 0;
  pane.onRebuilt = [&builds] { ++builds; };
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(builds, 1);
  ASSERT_TRUE(Item(40070));
  EXPECT_TRUE(Item(40070)->mixed);
  ASSERT_TRUE(f.doc.OnEditRedo());
  // The counter is not reset, so 2 means one build for the undo and one for the redo.
  EXPECT_EQ(builds, 2);
  ASSERT_TRUE(Item(40070));
  EXPECT_FALSE(Item(40070)->mixed);
  EXPECT_EQ(Item(40070)->color, 0x00FF00);
}

TEST_F(PaneFixture, EditsHeldToTheirRanges) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE));
  Show({table});
  // The row count is held to 1..64: 0 becomes 1 and 500 becomes 64. The item is checked along with
  // the table, since the pane must show the number that was taken and not the one typed.
  Edit(40043, [](PropertyItem& i) { i.number = 0; });
  EXPECT_EQ(table->GetRowCount(), 1);
  EXPECT_EQ(Item(40043)->number, 1);
  Edit(40043, [](PropertyItem& i) { i.number = 500; });
  EXPECT_EQ(table->GetRowCount(), 64);
  EXPECT_EQ(Item(40043)->number, 64);

  // A page list that names no page of the document is refused with 22360.
  CPWObject* rect = Add(PWOBJ_RECT);
  rect->SetOutputPageType(2);
  rect->SetOutputPageArea(u"1");
  Show({rect});
  const size_t steps = Steps();
  Edit(40011, [](PropertyItem& i) { i.text = u"5-9"; });
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22360}));
  EXPECT_EQ(rect->GetOutputPageArea(), icu::UnicodeString(u"1"));
  EXPECT_EQ(Item(40011)->text, icu::UnicodeString(u"1"));
  // The step is recorded all the same.
  EXPECT_EQ(Steps(), steps + 1);

  // A merge order beyond the fields (the table and two boxes) is told and
  // refused: the number stays, and no step is recorded.
  CPWObject* first = Add(PWOBJ_FIELDBOX);
  Add(PWOBJ_FIELDBOX);
  Show({first});
  const int32_t own = first->GetSequenceNumber();
  // The new field must not already be first in the order, or setting 1 below would change nothing
  // and prove nothing.
  ASSERT_NE(own, 1);
  // The scripted dialogs collect messages over the whole test, so 22360 from the refused page list
  // would still be in the vector.
  dialogs.messages.clear();
  const size_t before = Steps();
  // There are three fields, so 7 lies outside the order. Unlike the row count it is not pulled
  // back to the nearest value, and unlike the refused page list it leaves no step.
  Edit(40047, [](PropertyItem& i) { i.number = 7; });
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22331}));
  EXPECT_EQ(first->GetSequenceNumber(), own);
  EXPECT_EQ(Item(40047)->number, own);
  EXPECT_EQ(Steps(), before);
  dialogs.messages.clear();
  Edit(40047, [](PropertyItem& i) { i.number = 1; });
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(first->GetSequenceNumber(), 1);
  EXPECT_EQ(Steps(), before + 1);

  // ページ指定 on twelve pages fills an empty page area with 1-12.
  while (f.doc.GetPageCount() < 12) f.doc.AddPage();
  // The method is set back and the list emptied first, so that choosing the page-list method is a
  // real change and finds nothing to keep.
  rect->SetOutputPageType(0);
  rect->SetOutputPageArea(u"");
  Show({rect});
  Edit(40010, [](PropertyItem& i) { i.data = 2; });
  // The filled-in list ends in a line break, which is part of the stored text and has to be in the
  // comparison.
  EXPECT_EQ(rect->GetOutputPageArea(), icu::UnicodeString(u"1-12\n"));
  EXPECT_FALSE(Item(40011)->readOnly);
}

TEST_F(PaneFixture, LockingATableLocksItsCellsAndRebuilds) {
  auto* table = static_cast<CPWTableObject*>(Add(PWOBJ_TABLE));
  table->SetRowCount(2);
  table->SetColumnCount(2);
  Show({table});
  // The generation tells a rebuilt grid from one whose values were changed in place. Locking
  // changes the read-only state of the other rows, so it has to grow.
  const uint64_t generation = pane.GetGrid().Generation();
  Edit(40005, [](PropertyItem& i) { i.check = true; });
  EXPECT_TRUE(table->IsLocked());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(table->GetCell(r, c)->IsLocked());
  EXPECT_GT(pane.GetGrid().Generation(), generation);
  for (const auto& i : pane.GetGrid().Items()) {
    if (i->kind != ItemKind::kCategory && i->kind != ItemKind::kGroup && i->kind != ItemKind::kPlain) {
      EXPECT_EQ(i->readOnly, i->id != 40005) << i->id;
    }
  }
  // A locked object takes nothing but the lock, though the step is recorded.
  const size_t steps = Steps();
  // Edit() does not ask whether the row is read-only, so the request does reach the locked table,
  // which keeps its two rows.
  Edit(40043, [](PropertyItem& i) { i.number = 5; });
  EXPECT_EQ(table->GetRowCount(), 2);
  EXPECT_EQ(Steps(), steps + 1);
}

TEST_F(PaneFixture, WidthAtCentreAnchorKeepsTheCentre) {
  CPWObject* rect = Add(PWOBJ_RECT, RECT{1000, 1000, 2000, 1600});
  // Arrangement 5 anchors the centre. The frame runs from 1000 to 2000, so its centre is 1500, and
  // a new width has to move both sides.
  rect->SetPosRectArrange(5);
  Show({rect});
  Edit(40059, [](PropertyItem& i) { i.real = 30.0; });
  RECT r{};
  rect->GetRect(r, 0);
  // 30 mm are 1700.78 twips, cut to 1700, so the frame should run from about 650 to 2350. The
  // tolerance of 1 on the centre leaves room for halving an odd difference; the width itself must
  // match exactly.
  const LONG t = static_cast<LONG>(30.0 * 1440 / 25.4);
  EXPECT_EQ(r.right - r.left, t);
  EXPECT_NEAR((r.left + r.right) / 2.0, 1500.0, 1.0);
  EXPECT_EQ(r.top, 1000);
  // Anchor 3 (bottom right) keeps the right edge.
  rect->SetPosRectArrange(3);
  pane.UpdateProperties(&f.doc, 2);
  // The right edge is taken from the frame after the first edit. With 10 mm, cut to 566 twips, the
  // left edge alone may move.
  const LONG right = r.right;
  Edit(40059, [](PropertyItem& i) { i.real = 10.0; });
  rect->GetRect(r, 0);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.right - r.left, static_cast<LONG>(10.0 * 1440 / 25.4));
}

TEST_F(PaneFixture, PropertiesCommandBringsThePaneForward) {
  const doccmd::CommandTable& commands = doccmd::GetDocCommands();
  // With nothing selected the command is disabled. Adding an object that has no entry in
  // kPlacedSupport, such as the seal, to the selection does not disable it again.
  EXPECT_FALSE(commands.Update(f.doc, 33052).m_bEnabled);
  CPWObject* rect = Add(PWOBJ_RECT);
  CPWObject* seal = Add(PWOBJ_SEAL);
  for (auto selection : {std::vector<CPWObject*>{rect}, std::vector<CPWObject*>{rect, seal}}) {
    f.DeselectAll();
    for (CPWObject* o : selection) o->SetSelectedFlag(true);
    EXPECT_TRUE(commands.Update(f.doc, 33052).m_bEnabled);
    // The window counts calls over the whole test, so each round compares with the count before
    // its own call.
    const size_t before = f.window.Count("ShowPropertyPane");
    EXPECT_TRUE(commands.Execute(f.doc, 33052));
    EXPECT_EQ(f.window.Count("ShowPropertyPane"), before + 1);
  }
  EXPECT_EQ(Steps(), 0u);
}

TEST(PropertyGridSpin, StepsClampsAndTypedText) {
  PropertyItem real;
  real.kind = ItemKind::kReal;
  real.format = "%.1f";
  // The limits are in steps, not in values: -1000 to 1000 at scale 10 means -100.0 to 100.0.
  real.spin = {true, true, -1000, 1000, 10.0, "%.1f"};
  real.real = 2.54;
  real.format = "%.2f";
  // The value lands on a whole tenth rather than moving by 0.1 from where it was: 2.54 holds 25
  // tenths, so one click up gives 26 tenths, 2.6, and one click down gives 24 tenths, 2.4.
  ASSERT_TRUE(fpprop::PropertyGrid::SpinStep(real, 1));
  EXPECT_DOUBLE_EQ(real.real, 2.6);
  real.real = 2.54;
  ASSERT_TRUE(fpprop::PropertyGrid::SpinStep(real, -1));
  EXPECT_DOUBLE_EQ(real.real, 2.4);
  // The range 0..1000 tenths on 150: one click up clamps to 100.0.
  real.spin.minimum = 0;
  real.real = 150;
  real.format = "%.1f";
  ASSERT_TRUE(fpprop::PropertyGrid::SpinStep(real, 1));
  EXPECT_EQ(real.ValueText(), icu::UnicodeString(u"100.0"));
  // A mixed item starts from its underlying 0.
  real.real = 0;
  real.SetMixed(true);
  EXPECT_TRUE(real.ValueText().isEmpty());
  ASSERT_TRUE(fpprop::PropertyGrid::SpinStep(real, 1));
  // The underlying text is read because ValueText() is empty for as long as an item is mixed.
  EXPECT_EQ(real.UnderlyingText(), icu::UnicodeString(u"0.1"));
  // Typed text: numbers are clamped, anything else refused.
  struct Typed {
    const char16_t* text;
    bool taken;
    double value;
  };
  // The range is 0.0 to 100.0 at this point, so 5000 and -3 are pulled to its ends. 12.34 is taken
  // as typed, without being rounded to tenths. 1e400 is too large for a double and nan is no
  // number, so both are refused instead of clamped.
  const Typed cases[] = {{u"12.34", true, 12.34}, {u"5000", true, 100.0}, {u"-3", true, 0.0},
                         {u"abc", false, 0.0},   {u"", false, 0.0},      {u"1e400", false, 0.0},
                         {u"nan", false, 0.0}};
  for (const Typed& c : cases) {
    // 7 lies inside the range and is no expected result, so a refused text that still changed the
    // value would be noticed.
    real.real = 7;
    EXPECT_EQ(fpprop::PropertyGrid::SetValueFromText(real, c.text), c.taken) << icu::UnicodeString(c.text).length();
    EXPECT_DOUBLE_EQ(real.real, c.taken ? c.value : 7.0);
  }
  PropertyItem number;
  number.kind = ItemKind::kNumber;
  number.number = 4;
  EXPECT_FALSE(fpprop::PropertyGrid::SetValueFromText(number, u"x1"));
  EXPECT_EQ(number.number, 4);
  // This item has no spin range set, and the number does not fit 32 bits: it is taken as the
  // largest int32 value instead of wrapping round.
  EXPECT_TRUE(fpprop::PropertyGrid::SetValueFromText(number, u"99999999999"));
  EXPECT_EQ(number.number, 2147483647);
}

// An in-place editor that stays open through the edit (the view's own box
// is closed first) and records what it is told.
struct PropRecordingEditor : InPlaceTextEditor {
  // Reporting itself visible at all times makes the pane treat the editor as open for each edit of
  // the test.
  bool IsVisible() const override { return true; }
  void SetFormatSize(SIZE) override {}
  void MoveWindow(const RECT&) override {}
  // Saves are counted apart from the other calls, so that calls holds just what an edit told the
  // editor and can be compared as a whole.
  void SaveEditBoxWnd(bool) override { ++saves; }
  void SetMargins(bool leftRight, int32_t twips) override { calls.push_back((leftRight ? "lr " : "tb ") + std::to_string(twips)); }
  void SetCharCount(int n) override { calls.push_back("chars " + std::to_string(n)); }
  void SetLineCount(int n) override { calls.push_back("lines " + std::to_string(n)); }
  void SetWritingModeKeepAlign(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void SetScaling(double zoom) override { calls.push_back("zoom " + std::to_string(zoom)); }
  void ReleaseBackgroundBitmap() override { calls.push_back("background"); }
  int saves = 0;
  std::vector<std::string> calls;
};

TEST_F(PaneFixture, AnOpenEditorFollowsTheTextEdits) {
  PropRecordingEditor editor;
  f.app.view.editBox = &editor;
  f.app.view.zoom = 1.5;
  CPWObject* text = Add(PWOBJ_TEXT);
  Show({text});
  // The cases run in order on one text box and build on each other. Vertical gives mode 2, adding
  // reversed gives 7, taking vertical away leaves 5, and taking reversed away gives 0. The margins
  // arrive in whole twips: 2.5 mm are 141.7, cut to 141, and 1.0 mm is 56.7, cut to 56.
  struct Case {
    int id;
    std::function<void(PropertyItem&)> set;
    const char* call;
  } cases[] = {
      {40032, [](PropertyItem& i) { i.real = 2.5; }, "lr 141"},  // 2.5 mm, truncated twips
      {40033, [](PropertyItem& i) { i.real = 1.0; }, "tb 56"},
      {40028, [](PropertyItem& i) { i.check = true; }, "mode 2"},    // vertical
      {40039, [](PropertyItem& i) { i.check = true; }, "mode 7"},    // vertical, reversed
      {40028, [](PropertyItem& i) { i.check = false; }, "mode 5"},   // reversed horizontal
      {40039, [](PropertyItem& i) { i.check = false; }, "mode 0"},
      {40070, [](PropertyItem& i) { i.color = 0x00FF00; }, "background"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    editor.calls.clear();
    Edit(c.id, c.set);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{c.call}));
  }
  // The editor's text is saved once per edit, seven times in all. The counter is never reset, so
  // this check has to come before the further edits below.
  EXPECT_EQ(editor.saves, static_cast<int>(std::size(cases)));
  // The counts of the text's grid, held to 1..100 first.
  editor.calls.clear();
  Edit(40034, [](PropertyItem& i) { i.number = 0; });
  Edit(40035, [](PropertyItem& i) { i.number = 250; });
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"chars 1", "lines 100"}));
  // A line colour redraws the box at the view's zoom.
  CPWObject* rect = Add(PWOBJ_RECT);
  Show({rect});
  editor.calls.clear();
  // The rectangle, not the text box, is edited here, and the open editor is still told to redraw.
  Edit(40018, [](PropertyItem& i) { i.color = 0x0000FF; });
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"zoom " + std::to_string(1.5)}));
  // The view must let go of the editor, which is a local of this test, while the fixture and its
  // view live on until after it.
  f.app.view.editBox = nullptr;
}

// The template object of a tool takes the edit in a recorded step, but the
// step holds no copy of it: undo restores page objects only, by their ids.
TEST_F(PaneFixture, TemplateEditsAreAStepWithoutACopy) {
  // A placed rectangle of the same type as the template stands by, to show that neither the edit
  // nor the undo touches it.
  CPWObject* placed = Add(PWOBJ_RECT);
  placed->SetFillColor(0xFFFFFF);
  f.DeselectAll();
  f.doc.m_insertMode = 10;  // the rectangle tool
  pane.UpdateProperties(&f.doc, 2);
  ASSERT_TRUE(pane.IsTemplate());
  CPWObject* templ = f.doc.m_defaultObjects.Get(PWOBJ_RECT);
  ASSERT_NE(templ, nullptr);
  const size_t steps = Steps();
  Edit(40070, [](PropertyItem& i) { i.color = 0x00FF00; });
  EXPECT_EQ(templ->GetFillColor(), 0x00FF00);
  ASSERT_EQ(Steps(), steps + 1);
  EXPECT_TRUE(f.doc.m_undoList.back()->m_objects.empty());
  // The undo reports success and uses up the step, yet the template keeps the new colour, because
  // the step has nothing to put back.
  ASSERT_TRUE(f.doc.OnEditUndo());
  EXPECT_EQ(templ->GetFillColor(), 0x00FF00);
  EXPECT_EQ(placed->GetFillColor(), 0xFFFFFF);
  f.doc.m_insertMode = 0;
}

// Random edits of random items on random selections of the sample document;
// undoing every step gives the document back byte for byte.
TEST_F(PaneFixture, RandomEditsUndoToTheStart) {
  cmdtest::BuildSampleDocument(f);
  const std::string start = cmdtest::Snapshot(f.doc);
  std::mt19937 rng(57);
  size_t steps = 0;
  for (int round = 0; round < 35; ++round) {
    f.DeselectAll();
    CPWObjectArray& page = f.doc.GetPage(f.doc.m_currentPage);
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    // The same object may be drawn more than once, so a round selects from one to three objects.
    for (int k = 0; k < n; ++k) page[std::uniform_int_distribution<size_t>(0, page.size() - 1)(rng)]->SetSelectedFlag(true);
    pane.UpdateProperties(&f.doc, 2);
    std::vector<PropertyItem*> editable;
    for (const auto& i : pane.GetGrid().Items())
      if (i->IsEditable() && i->id != 40045 && i->id != 40003 && i->id != 40104 && i->id != 40116) editable.push_back(i.get());
    // A round may find nothing to edit, so the number of edits is counted and not taken from the
    // number of rounds.
    if (editable.empty()) continue;
    PropertyItem& i = *editable[std::uniform_int_distribution<size_t>(0, editable.size() - 1)(rng)];
    // Values are drawn without regard to the limits of the row: numbers from -5 to 80 fall on both
    // sides of a range such as 1..64, and a text may be a page list or a number format whichever
    // row receives it. Held or refused values must undo as well as accepted ones.
    switch (i.kind) {
      case ItemKind::kList:
        i.data = i.entries.empty() ? 0 : i.entries[rng() % i.entries.size()].data;
        break;
      case ItemKind::kCheck: i.check = !i.check; break;
      case ItemKind::kColor: i.color = static_cast<int32_t>(rng() % 0x1000000); break;
      case ItemKind::kNumber: i.number = std::uniform_int_distribution<int>(-5, 80)(rng); break;
      case ItemKind::kReal: i.real = std::uniform_real_distribution<double>(0, 60)(rng); break;
      case ItemKind::kText: i.text = rng() % 2 ? u"1-2" : u"#,##0"; break;
      default: break;
    }
    pane.OnGridNotify(fpprop::kNotifyValueChanged, i.id);
    ++steps;
  }
  // Expects one step for each edit made, up to the limit the document keeps.
  EXPECT_EQ(f.doc.m_undoList.size(), std::min<size_t>(steps, CPenwickDoc::kUndoLimit));
  while (f.doc.OnEditUndo()) {
  }
  // Had there been more edits than the undo list holds, undoing to the end would not lead back to
  // the start, and the comparison below would mean nothing.
  ASSERT_LE(steps, CPenwickDoc::kUndoLimit);
  EXPECT_EQ(cmdtest::Snapshot(f.doc), start);
}

}  // namespace
