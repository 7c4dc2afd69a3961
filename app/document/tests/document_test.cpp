// The document model: defaults, resets, the modified state that follows the
// undo list, undo records, image usage, view updates and layers.
#include <gtest/gtest.h>

#include "corelib/qxxml.h"
#include "doc_test_util.h"
#include "pdfwriter/page_bounds.h"
#include "document/undo_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_object.h"
#include "foundation/resource_strings.h"

using doctest::FakeApp;

namespace {

// Stand-ins for classes still to come: an image holder, a group and a table.
class ImageLike : public CPWRectObject {
public:
  // The type is passed in apart from the image id, so a test can give an image to a type that must
  // not count, as the PWOBJ_TEXT object with image 8 does.
  ImageLike(int32_t id, int32_t type, int32_t imageId) : CPWRectObject(false, id, RECT{0, 0, 10, 10}, type), m_image(imageId) {}
  int32_t GetImageId() const override { return m_image; }
  int32_t m_image;
};

// Stands for a group or a table, depending on the type given. It owns its members and deletes
// them, so an object pushed into m_members must not also be put on a page or into another holder.
class Holder : public CPWRectObject {
public:
  Holder(int32_t id, int32_t type) : CPWRectObject(false, id, RECT{0, 0, 10, 10}, type) {}
  ~Holder() override {
    for (CPWObject* o : m_members) delete o;
  }
  // Only the group type answers true. A table still hands out its cells through GetMemberObjects,
  // so code that walks members must not rely on IsGroup alone.
  bool IsGroup() const override { return m_type == PWOBJ_GROUP; }
  const std::vector<CPWObject*>* GetMemberObjects() const override { return &m_members; }
  std::vector<CPWObject*> m_members;
};

// Appends a 100 x 100 rectangle to the end of the page, taking the document's next id. In a fresh
// document the ids are therefore 1, 2, 3 in call order, which the undo tests count on. No undo
// record is made; a test that needs one adds it itself.
CPWObject* AddRect(CPenwickDoc& doc, int32_t page, int32_t layer = 1) {
  CPWObject* o = new CPWRectObject(false, doc.m_nextObjectId++, RECT{0, 0, 100, 100});
  o->SetLayerNo(layer);
  doc.GetPage(page).push_back(o);
  return o;
}

// Gives the ids in page order, so one comparison checks both which objects are on the page and how
// they are stacked.
std::vector<int32_t> Ids(const CPWObjectArray& page) {
  std::vector<int32_t> ids;
  for (CPWObject* o : page) ids.push_back(o->GetId());
  return ids;
}

}  // namespace

// The objects read the context the program installed (its settings, view, prefix and
// document), and the headless one again once it is gone.
TEST(Document, ObjectsReadTheInstalledContext) {
  // Taken before the fixture exists, so the end of the test can show that the very same context is
  // back and not just an equal one.
  ObjectContext* before = &GetObjectContext();
  EXPECT_EQ(before, static_cast<ObjectContext*>(&GetAppContext()));
  {
    FakeApp app;
    EXPECT_EQ(&GetObjectContext(), static_cast<ObjectContext*>(&app.context));
    EXPECT_EQ(ActiveObjectDocument(), static_cast<CPWObjectDocument*>(app.doc.get()));
    EXPECT_EQ(GetObjectContext().ObjectSettings()->m_userName, icu::UnicodeString(u"tester"));
    // Declared after app and therefore destroyed before it, while app.context still exists.
    ScopedXmlPrefix prefix(icu::UnicodeString(u"pw"));
    EXPECT_EQ(app.context.GetXmlPrefix(), icu::UnicodeString(u"pw"));
  }
  EXPECT_EQ(&GetObjectContext(), before);
  EXPECT_EQ(ActiveObjectDocument(), nullptr);
}

TEST(Document, NewDocumentDefaults) {
  // No document is made active here; the one under test is created directly and set up by
  // OnNewDocument.
  FakeApp app(false);
  CPenwickDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetPageCount(), 0);
  EXPECT_EQ(doc.m_nextObjectId, 1);
  EXPECT_EQ(doc.m_nextImageId, 1);
  EXPECT_TRUE(doc.m_showSequenceNumbers);
  EXPECT_FLOAT_EQ(doc.m_viewScale, 1.0f);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetTitle(), icu::UnicodeString::fromUTF8("無題"));
  EXPECT_EQ(doc.m_contextPoint.x, -1);
  EXPECT_EQ(doc.m_lineWidthUnit, 9);
  EXPECT_EQ(doc.m_outputInfo[5], 1);
  ASSERT_TRUE(doc.m_pVariableMap);
  EXPECT_EQ(doc.m_pVariableMap->GetDocument(), &doc);
  EXPECT_EQ(doc.m_defaultSpcObjects.Get(1)->GetType(), PWOBJ_RECT);
  EXPECT_EQ(doc.m_defaultSpcObjects.Get(1)->GetFillColor(), 0xFFFF);
  EXPECT_EQ(doc.m_defaultSpcObjects.Get(3)->GetLineColor(), 255);
}

TEST(Document, FullResetTakesTheApplicationDefaults) {
  FakeApp app;
  // The fixture's document was built before these settings were changed, so finding 7 in it later
  // shows that the reset fetched the application's current value.
  app.settings->m_pPrintSettings->m_printFlags = 7;
  app.settings->GetDefaultObjects()->Get(PWOBJ_RECT)->SetLineColor(0x123);
  // The pointer is kept to show that the reset updates the default object in place: the address
  // stays the same while the line colour becomes 0x123.
  CPWObject* kept = app.doc->m_defaultObjects.Get(PWOBJ_RECT);
  // Unlike the default objects, this one goes back to the value a new document has, 0xFFFF.
  app.doc->m_defaultSpcObjects.Get(1)->SetFillColor(5);
  app.doc->AddPage();
  AddRect(*app.doc, 1);
  app.doc->m_projectPassword = icu::UnicodeString(u"secret");
  app.doc->SetModifiedFlag(true);
  app.doc->DeleteContents();
  EXPECT_EQ(app.doc->GetPageCount(), 0);
  EXPECT_EQ(app.doc->m_printSettings.m_printFlags, 7);
  EXPECT_EQ(app.doc->m_defaultObjects.Get(PWOBJ_RECT), kept);
  EXPECT_EQ(kept->GetLineColor(), 0x123);
  EXPECT_EQ(app.doc->m_defaultSpcObjects.Get(1)->GetFillColor(), 0xFFFF);
  EXPECT_TRUE(app.doc->m_projectPassword.isEmpty());
  EXPECT_FALSE(app.doc->IsModified());
}

TEST(Document, ModifiedFlagMarksTheTitle) {
  FakeApp app;
  app.doc->SetPathName(icu::UnicodeString(u"/tmp/a/plan.fpjx"));
  EXPECT_EQ(app.doc->GetTitle(), icu::UnicodeString(u"plan.fpjx"));
  app.doc->SetModifiedFlag(true);
  // Set twice on purpose: the title must get one " *", however often the flag is raised.
  app.doc->SetModifiedFlag(true);
  EXPECT_EQ(app.doc->GetTitle(), icu::UnicodeString(u"plan.fpjx *"));
  app.doc->SetModifiedFlag(false);
  EXPECT_EQ(app.doc->GetTitle(), icu::UnicodeString(u"plan.fpjx"));
}

TEST(Document, FortyOneRecordsKeepFortyAndTheDroppedSavePointStaysModified) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.m_currentPage = 1;
  // The list holds at most 40 records, so the 41st pushes out the oldest. The saved state lay
  // before that record and can no longer be reached by undoing, which m_savedUndoCount shows as
  // -1.
  for (int i = 0; i < 41; ++i) doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  EXPECT_EQ(doc.m_undoList.size(), 40u);
  EXPECT_EQ(doc.m_savedUndoCount, -1);
  while (doc.OnEditUndo()) EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.m_undoList.empty());
  EXPECT_EQ(doc.m_redoList.size(), 40u);
  // The undo list is empty here, as it was when the document was fresh, yet one change can't be
  // taken back. A saved count of 0 would match the empty list and wrongly report no changes; -1
  // matches no length.
  EXPECT_TRUE(doc.IsModified());
  doc.OnSaved();
  EXPECT_FALSE(doc.IsModified());
}

TEST(Document, SaveChangeUndoIsUnmodified) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.m_currentPage = 1;
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  // Saving with one record on the list makes a length of 1 the unmodified state. The next change
  // makes it 2, undo returns it to 1, and redo brings it to 2 again, which is modified.
  doc.OnSaved();
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  EXPECT_TRUE(doc.IsModified());
  ASSERT_TRUE(doc.OnEditUndo());
  EXPECT_FALSE(doc.IsModified());
  ASSERT_TRUE(doc.OnEditRedo());
  EXPECT_TRUE(doc.IsModified());
  // A new change empties the redo list.
  doc.OnEditUndo();
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  EXPECT_TRUE(doc.m_redoList.empty());
}

TEST(Document, UndoOfAddRemoveChangeAndOrder) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.m_currentPage = 1;
  for (int i = 0; i < 5; ++i) AddRect(doc, 1);  // ids 1..5
  CPWObjectArray& page = doc.GetPage(1);

  // Objects 6 and 7 were added.
  AddRect(doc, 1);
  AddRect(doc, 1);
  auto* added = new CUndoObject(CUndoObject::kAdded);
  // For kAdded, m_positions holds object ids, not indexes. The kToFront and kRemoved records below
  // store indexes in the same field, so its meaning depends on the kind.
  added->m_positions = {6, 7};
  doc.AddUndo(added);
  doc.OnEditUndo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  doc.OnEditRedo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  doc.OnEditUndo();

  // Objects 2 and 4 were brought to the front from indexes 1 and 3.
  std::rotate(page.begin() + 1, page.begin() + 2, page.end());  // 1 3 4 5 2
  // The first rotation moved object 4 from index 3 to index 2, so the second one starts there.
  std::rotate(page.begin() + 2, page.begin() + 3, page.end());  // 1 3 5 2 4
  auto* front = new CUndoObject(CUndoObject::kToFront);
  // These are the indexes before either move, in ascending order. Put back that way they fit: 1 3
  // 5 with 2 at index 1 gives 1 2 3 5, and 4 at index 3 then gives 1 2 3 4 5.
  front->m_positions = {1, 3};
  doc.AddUndo(front);
  doc.OnEditUndo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  doc.OnEditRedo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 3, 5, 2, 4}));
  doc.OnEditUndo();

  // Object 3 was removed from index 2 while object 5 changed its colour.
  CPWObject* three = page[2];
  // Erasing takes only the pointer off the page. The object itself lives on and passes to the undo
  // record, which deletes what it holds.
  page.erase(page.begin() + 2);
  auto* removed = new CUndoObject(CUndoObject::kRemoved);
  removed->m_objects.push_back(three);
  // Runs parallel to m_objects: the object at some place in that list goes back to the index at
  // the same place here.
  removed->m_positions.push_back(2);
  // The copy has to be made before the colour changes and has to keep id 5, since the id is what
  // ties it to the object on the page.
  CPWObject* earlier5 = doc.NewPWObject(*doc.FindObjectById(5), 5);
  // m_objects2 carries the earlier states of objects that changed in the same step, so a single
  // undo brings back object 3 and also the old colour of object 5.
  removed->m_objects2.push_back(earlier5);
  doc.FindObjectById(5)->SetLineColor(0x00FF00);
  doc.AddUndo(removed);
  doc.OnEditUndo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // Looked up by id again instead of through a kept pointer, so the check holds whether undo swaps
  // the object or only its contents.
  EXPECT_EQ(doc.FindObjectById(5)->GetLineColor(), 0);
  doc.OnEditRedo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(doc.FindObjectById(5)->GetLineColor(), 0x00FF00);

  // A change: undo restores the earlier state and redo the later one.
  auto* changed = new CUndoObject(CUndoObject::kChanged);
  // A kChanged record holds the state from before the change, so this copy is taken while the fill
  // colour is still -1.
  changed->m_objects.push_back(doc.NewPWObject(*doc.FindObjectById(1), 1));
  doc.FindObjectById(1)->SetFillColor(0x0000FF);
  doc.AddUndo(changed);
  doc.OnEditUndo();
  EXPECT_EQ(doc.FindObjectById(1)->GetFillColor(), -1);
  doc.OnEditRedo();
  EXPECT_EQ(doc.FindObjectById(1)->GetFillColor(), 0x0000FF);
}

TEST(Document, RecordTakesTheActiveDocumentsPageAndDeletesWhatItHolds) {
  FakeApp app;
  // The document has no pages, yet the record takes 4: the constructor reads the current page
  // number without needing that page to exist. With no active document the page is 0.
  app.doc->m_currentPage = 4;
  CUndoObject r(CUndoObject::kRemoved);
  EXPECT_EQ(r.m_page, 4);
  // These objects are on no page, so the record is their only owner and frees them when it goes
  // out of scope.
  r.m_objects.push_back(new CPWRectObject(false, 1, RECT{0, 0, 1, 1}));
  r.m_objects2.push_back(new CPWRectObject(false, 2, RECT{0, 0, 1, 1}));
  app.context.activeDoc = nullptr;
  CUndoObject none(CUndoObject::kAdded);
  EXPECT_EQ(none.m_page, 0);
  app.context.activeDoc = app.doc.get();
}

TEST(Document, PartialResetKeepsObjectsAndDropsHistoryFocusAndSelection) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.AddPage();
  doc.m_currentPage = 1;
  CPWObject* a = AddRect(doc, 1);
  AddRect(doc, 2);
  a->SetSelect(true, false);
  doc.m_pFocusedObject = a;
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  // One undo out of two leaves a record in each list, so the checks below show that both lists are
  // emptied.
  doc.OnEditUndo();
  doc.m_sourcePath = icu::UnicodeString(u"/x/paper.pdf");
  doc.m_pageToRotMap[1] = 90;
  // With true, pages and objects stay, which is why a can still be used below. What refers to them
  // or to their source goes: history, focus, selection, source path and page rotations.
  doc.DeleteContents(true);
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPage(1).size(), 1u);
  EXPECT_EQ(doc.GetPage(2).size(), 1u);
  EXPECT_TRUE(doc.m_undoList.empty());
  EXPECT_TRUE(doc.m_redoList.empty());
  EXPECT_EQ(doc.m_pFocusedObject, nullptr);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(doc.m_savedUndoCount, 0);
  EXPECT_TRUE(doc.m_sourcePath.isEmpty());
  EXPECT_TRUE(doc.m_pageToRotMap.empty());
}

TEST(Document, UpdateAllViewsReachesPanesOnlyInWindowMode) {
  FakeApp app;
  doctest::RecordingObserver view, objectList, thumbnails, properties;
  // The view is registered with the document while the panes hang on the context, so the two are
  // reached by separate routes and can be switched separately.
  app.doc->AddView(&view);
  app.context.panes = {&objectList, &thumbnails, &properties};
  struct Case {
    bool mainWindow;
    uint32_t flags;
    size_t viewHints, paneHints;
  };
  // Without a main window nobody is told, not even the document's own view. Flag 0x4 alone
  // silences the panes but not the view, and 0x2000 together with 0x4 lets the panes hear again.
  const Case kCases[] = {{false, 0, 0, 0}, {true, 0x4, 1, 0}, {true, 0, 1, 1}, {true, 0x2000 | 0x4, 1, 1}};
  for (const Case& c : kCases) {
    view.hints.clear();
    objectList.hints.clear();
    properties.hints.clear();
    app.context.hasMainWindow = c.mainWindow;
    app.context.batchFlags = c.flags;
    app.doc->UpdateAllViews(UpdateHint::kSelectionChanged, app.doc.get());
    EXPECT_EQ(view.hints.size(), c.viewHints) << c.flags;
    EXPECT_EQ(objectList.hints.size(), c.paneHints) << c.flags;
    EXPECT_EQ(properties.hints.size(), c.paneHints) << c.flags;
  }
}

TEST(Document, ImageUsageLooksIntoGroupsAndTables) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  // All four images get a holder, so when image 8 is absent from the result, the type of its
  // object is the reason and not a missing holder.
  for (int32_t id : {5, 6, 7, 8}) doc.m_imageList.SetImageHolder(id, std::make_unique<CPWImageHolder>());
  // A group holding a nested group and, after it, the only user of image 5.
  auto* outer = new Holder(1, PWOBJ_GROUP);
  auto* inner = new Holder(2, PWOBJ_GROUP);
  // Image 99 has no holder and does not show up in the result. After coming back from the inner
  // group the walk must go on with the outer one's next member, or image 5 would be missed.
  inner->m_members.push_back(new ImageLike(3, PWOBJ_SEAL, 99));
  outer->m_members.push_back(inner);
  outer->m_members.push_back(new ImageLike(4, PWOBJ_IMAGE, 5));
  // A table whose cell is the only user of image 6.
  auto* table = new Holder(5, PWOBJ_TABLE);
  // The first cell has image id 0, meaning the search can't stop at the first cell, and 0 must not
  // become a key in the map.
  table->m_members.push_back(new ImageLike(6, PWOBJ_CELL, 0));
  table->m_members.push_back(new ImageLike(7, PWOBJ_CELL, 6));
  // An ink tool of image 7; a text box claiming image 8 does not count.
  doc.GetPage(1) = {outer, table, new ImageLike(8, PWOBJ_INKTOOL, 7), new ImageLike(9, PWOBJ_TEXT, 8)};
  std::map<int32_t, int32_t> used;
  doc.GetUsingImageIds(used);
  EXPECT_EQ(used, (std::map<int32_t, int32_t>{{5, 1}, {6, 1}, {7, 1}}));
  // Object 3 sits in a group inside a group, so this also shows that the lookup by id goes down
  // through nested members.
  EXPECT_EQ(doc.FindObjectById(3)->GetImageId(), 99);
}

TEST(Document, LayersAreNamedAndDeletedWithTheirObjects) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.AddPage();
  EXPECT_EQ(doc.AddLayer()->GetName(), icu::UnicodeString::fromUTF8("拡張"));
  doc.AddLayer();
  CPWLayer* third = doc.AddLayer();
  // The first added layer has no number in its name, so the suffix runs one behind: the third
  // layer is called 2 while its number is 3.
  EXPECT_EQ(third->GetName(), icu::UnicodeString::fromUTF8("拡張 2"));
  EXPECT_EQ(third->GetNumber(), 3);
  // -1 asks for the last layer. Other indexes start at 0, so with three layers 3 is past the end
  // and gives null.
  EXPECT_EQ(doc.GetLayer(-1), third);
  EXPECT_EQ(doc.GetLayer(3), nullptr);
  // A layer gets one attribute entry for each page that exists when it is made: two here, three
  // for the layer added after the third page. Older layers are not extended, so GetAttr can return
  // null for a later page.
  EXPECT_EQ(third->m_attrs.size(), 2u);
  doc.AddPage();
  EXPECT_EQ(doc.AddLayer()->m_attrs.size(), 3u);
  EXPECT_EQ(third->GetAttr(3), nullptr);

  AddRect(doc, 1, 1);
  AddRect(doc, 1, 3);
  AddRect(doc, 2, 3);
  AddRect(doc, 2, 2);
  doc.m_currentPage = 1;
  // Puts something in the history, so the empty undo list further down is the work of DeleteLayer.
  doc.AddUndo(new CUndoObject(CUndoObject::kChanged));
  doc.DeleteLayer(icu::UnicodeString::fromUTF8("拡張"));
  // All four layers are still there: asking to delete the first one has no effect.
  EXPECT_EQ(doc.m_layers.size(), 4u);
  doc.DeleteLayer(icu::UnicodeString::fromUTF8("拡張 2"));
  EXPECT_EQ(doc.m_layers.size(), 3u);
  EXPECT_EQ(doc.FindLayer(icu::UnicodeString::fromUTF8("拡張 2")), nullptr);
  // Page 1 had objects on layers 1 and 3, page 2 on layers 3 and 2. Deleting layer 3 takes its
  // object from both pages, not only from the current one.
  EXPECT_EQ(doc.GetPage(1).size(), 1u);
  EXPECT_EQ(doc.GetPage(2).size(), 1u);
  EXPECT_TRUE(doc.m_undoList.empty());
  EXPECT_EQ(doc.m_currentLayer, 1);
  // Numbers are never reused.
  EXPECT_EQ(doc.AddLayer()->GetNumber(), 5);
}

TEST(Document, FactoryMakesTheRectangleFamily) {
  FakeApp app;
  struct Case {
    int32_t type;
    int32_t made;
    const char* cls;
  };
  // The types 99 and 0 have no class of their own here and fall back to a plain rectangle of type
  // 2.
  const Case kCases[] = {{2, 2, "CPWRectObject"},  {3, 3, "CPWTapeObject"}, {4, 4, "CPWEllipseObject"},
                         {99, 2, "CPWRectObject"}, {0, 2, "CPWRectObject"}};
  for (const Case& c : kCases) {
    // The corners are given in reverse, from 5 to 1, and GetRect later reports left as 1, so the
    // factory's object has them in order. The caller owns the result.
    std::unique_ptr<CPWObject> o(CPenwickDoc::NewPWObject3(true, RECT{5, 5, 1, 1}, c.type, 3, 0, {}, 0));
    EXPECT_EQ(o->GetType(), c.made);
    EXPECT_STREQ(o->GetRuntimeClassName(), c.cls);
    RECT r;
    o->GetRect(r, 0);
    EXPECT_EQ(r.left, 1);
  }
  // The stored rotation is negative, but the new object reports it in the range of a full turn:
  // -90 + 360 = 270.
  app.doc->m_pageToRotMap[0] = -90;
  std::unique_ptr<CPWObject> next(app.doc->NewPWObject2(-1, 2, RECT{0, 0, 1, 1}, {}, 0, -1));
  EXPECT_EQ(next->GetId(), 1);
  EXPECT_EQ(next->GetRotation(), 270);
  EXPECT_EQ(app.doc->m_nextObjectId, 2);
  EXPECT_EQ(next->GetCreator(), icu::UnicodeString(u"tester"));
}

// What the document does for the objects: a new table takes the default table's grid, and a
// change an object reports is one undo step holding its copy from before.
TEST(Document, NewTablesTakeTheDefaultGridAndObjectChangesUndoAsOneStep) {
  FakeApp app;
  // Only the row count of the default table is changed, so the new table must show 5 rows and keep
  // the default 3 columns.
  static_cast<CPWTableObject*>(app.doc->m_defaultObjects.Get(PWOBJ_TABLE))->SetRowCount(5);
  std::unique_ptr<CPWObject> fresh(app.doc->NewPWObject2(-1, PWOBJ_TABLE, RECT{0, 0, 500, 500}, {}, 0, -1));
  auto* f = dynamic_cast<CPWTableObject*>(fresh.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetRowCount(), 5);
  EXPECT_EQ(f->GetColumnCount(), 3);
  EXPECT_EQ(f->GetSequenceNumber(), 1);

  const size_t steps = app.doc->m_undoList.size();
  CPWObject* before = app.doc->NewPWObject(*f, f->GetId());
  app.doc->AddChangeUndo(before);
  ASSERT_EQ(app.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(app.doc->m_undoList.back()->m_kind, CUndoObject::kChanged);
  // The record holds the very pointer passed in, not another copy. AddChangeUndo thus takes
  // ownership, and the caller must not delete before.
  EXPECT_EQ(app.doc->m_undoList.back()->m_objects, std::vector<CPWObject*>{before});
  EXPECT_TRUE(app.doc->IsModified());
}

TEST(PageBounds, BoxesTurnWithThePage) {
  const PWFloatRect box0{0, 0, 600, 800};
  const PWFloatRect empty{0, 0, 0, 0};
  CPWPageBounds r0 = CPWAllPageBounds::MakePageBounds(box0, PWFloatRect{10, 20, 110, 220}, empty, empty, empty, 0);
  EXPECT_FLOAT_EQ(r0.boxes[0].right, 600);
  EXPECT_FLOAT_EQ(r0.boxes[1].left, 10);
  // Both boxes come with corners swapped and have to be put in order before they are turned. The
  // 600 x 800 page then becomes 800 x 600.
  CPWPageBounds r90 =
      CPWAllPageBounds::MakePageBounds(PWFloatRect{600, 800, 0, 0}, PWFloatRect{110, 20, 10, 220}, empty, empty, empty, 90);
  EXPECT_FLOAT_EQ(r90.boxes[0].right, 800);
  EXPECT_FLOAT_EQ(r90.boxes[0].bottom, 600);
  // Box 1 against box 0: dl 10, dt 20, db 580: (580, 10, 780, 110).
  EXPECT_FLOAT_EQ(r90.boxes[1].left, 580);
  EXPECT_FLOAT_EQ(r90.boxes[1].top, 10);
  // A quarter turn makes the old height the new width: 220 - 20 = 200, and 580 + 200 = 780.
  EXPECT_FLOAT_EQ(r90.boxes[1].right, 780);

  CPWAllPageBounds all;
  // Box 1 has a height of 500 but no width, which is enough to count as empty, so the page's
  // bounds come from box 0 and right is 600. Pages are counted from 1.
  all.AddPageBounds(0, box0, PWFloatRect{0, 0, 0, 500}, empty, empty, empty);
  PWFloatRect b = all.GetPageBounds(1);
  EXPECT_FLOAT_EQ(b.right, 600);
  EXPECT_THROW(all.GetPageBounds(2), std::out_of_range);
  float w = 0, h = 0;
  // The size comes from box 1 when it is not empty: 110 - 10 = 100 by 220 - 20 = 200, not the 600
  // x 800 of box 0.
  CPWAllPageBounds::GetPageSize(r0, w, h);
  EXPECT_FLOAT_EQ(w, 100);
  EXPECT_FLOAT_EQ(h, 200);
}

TEST(ConnectorLinks, ElementsReadWithTheirDefaults) {
  FakeApp app;
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> d(new QXCommonNS::QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8(
      "<links><connector-link-stat objid-connector=\"4\" objid-link-st=\"2\" link-same-point=\"yes\"/>"
      "<connector-link-stat objid-link-st=\"2\"/>"
      "<connector-link-stat objid-connector=\"5\" lineno-link-ed=\"3\"/>"
      "<connector-link-stat objid-connector=\"4\" objid-link-ed=\"9\"/></links>"));
  CPWConnectorLinkStatList list;
  list.LoadFromXml(d->getDocumentElement());
  // Four elements leave two entries: the one without objid-connector is dropped, and both elements
  // for connector 4 share one entry.
  EXPECT_EQ(list.GetCount(), 2u);
  CPWConnectorLinkStat* four = list.Lookup(4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->m_linkedIds[0], -1);  // the later element replaced the first
  EXPECT_EQ(four->m_linkedIds[1], 9);
  EXPECT_FALSE(four->m_bSamePoint);
  EXPECT_EQ(list.Lookup(5)->m_lineNos[1], 3);
  // The first argument is the end of the connector, 0 for start and 1 for end, and the second is
  // the linked object's id.
  EXPECT_EQ(list.FindLink(1, 9), four);
  // A connector that is not in the document cannot be linked.
  EXPECT_FALSE(list.AddLink(77, 1, 1));
}

TEST(ConnectorLinks, SavedOnlyForConnectorsThatStillExist) {
  FakeApp app;
  app.context.xmlPrefix = icu::UnicodeString(u"pw");
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  for (int i = 0; i < 6; ++i) AddRect(doc, 1);  // ids 1..6; 4 and 6 stand for connectors
  CPWConnectorLinkStatList& links = doc.m_connectorLinks;
  EXPECT_TRUE(links.AddLink(4, 1, 2));
  // A connector that already has an entry is refused, and its first links stay as they were: the
  // start still points to object 1.
  EXPECT_FALSE(links.AddLink(4, 3, 3));
  EXPECT_EQ(links.Lookup(4)->m_linkedIds[0], 1);
  EXPECT_TRUE(links.AddLink(6, 2, 2));
  EXPECT_TRUE(links.Lookup(6)->m_bSamePoint);
  // The arguments are the end, the object and the connector. Moving the end of connector 6 to
  // object 5 separates the two ends, which clears m_bSamePoint; moving it back to object 2 sets it
  // again, as the saved XML shows.
  links.SetLink(1, 5, 6);
  EXPECT_FALSE(links.Lookup(6)->m_bSamePoint);
  links.SetLink(1, 2, 6);
  doc.DeleteObjectById(4);
  std::ostringstream out;
  QXCommonNS::QXPtr<QXCommonNS::QXXmlSerializer> s(new QXCommonNS::QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXCommonNS::QXName("pw"), QXCommonNS::QXName("urn:x"));
  s->startTag(QXCommonNS::QXName(), QXCommonNS::QXName("pw"), QXCommonNS::QXName("connector-link-stats"));
  links.SaveToXml(s.get());
  s->endTag(QXCommonNS::QXName(), QXCommonNS::QXName("connector-link-stats"));
  s->endDocument();
  const std::string xml = out.str();
  EXPECT_EQ(xml.find("objid-connector=\"4\""), std::string::npos);
  EXPECT_NE(xml.find("<pw:connector-link-stat objid-connector=\"6\" objid-link-st=\"2\" lineno-link-st=\"0\" "
                     "objid-link-ed=\"2\" lineno-link-ed=\"0\" link-same-point=\"true\""),
            std::string::npos)
      << xml;
}

TEST(Document, UndoOfReplacementAndDataSource) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  doc.m_currentPage = 1;
  for (int i = 0; i < 3; ++i) AddRect(doc, 1);  // 1 2 3
  CPWObjectArray& page = doc.GetPage(1);
  // Object 2 was replaced by object 4.
  CPWObject* two = page[1];
  page.erase(page.begin() + 1);
  AddRect(doc, 1);  // 1 3 4
  auto* replaced = new CUndoObject(CUndoObject::kReplaced);
  // Here m_positions names the new object by id, while m_positions2 gives the index of the old one
  // in m_objects2. Undo takes 4 off the page and puts 2 back at index 1, turning 1 3 4 into 1 2 3.
  replaced->m_positions = {4};
  replaced->m_objects2 = {two};
  replaced->m_positions2 = {1};
  doc.AddUndo(replaced);
  doc.OnEditUndo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 2, 3}));
  doc.OnEditRedo();
  EXPECT_EQ(Ids(page), (std::vector<int32_t>{1, 3, 4}));

  doc.m_dataSourcePath = icu::UnicodeString(u"new.csv");
  auto* source = new CUndoObject(CUndoObject::kDataSource);
  // The document already has the new path and the record keeps the old one. Undo has to exchange
  // the two, or redo would have no new.csv to return to.
  source->m_text = icu::UnicodeString(u"old.csv");
  doc.AddUndo(source);
  doc.OnEditUndo();
  EXPECT_EQ(doc.m_dataSourcePath, icu::UnicodeString(u"old.csv"));
  EXPECT_TRUE(doc.m_bRecalculate);
  doc.OnEditRedo();
  EXPECT_EQ(doc.m_dataSourcePath, icu::UnicodeString(u"new.csv"));
}

TEST(Document, ResetToleratesAndUsesTheWindowLayer) {
  FakeApp app;
  int cleared = 0, hidden = 0, stopped = 0;
  app.context.hasMainWindow = true;
  app.context.dataSourceViewerHasData = [] { return true; };
  app.context.clearDataSourceViewer = [&] { ++cleared; };
  app.context.hideSecondToolWindow = [&] { ++hidden; };
  // A full reset clears the data source viewer and hides the second tool window. The partial reset
  // below only hides the window, so cleared stays at 1 while hidden reaches 2.
  app.doc->DeleteContents(false);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(hidden, 1);
  app.doc->DeleteContents(true);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(hidden, 2);
  app.context.startInkKit = [] { return false; };
  app.context.stopInkKit = [&] { ++stopped; };
  CPenwickDoc another;
  // The second document is still alive at this point, so the one stop call comes from creating it
  // while startInkKit returns false, not from destroying it.
  EXPECT_EQ(stopped, 1);
}
