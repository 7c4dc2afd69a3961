// Tray entries put on a page through the document's insertion: the page gets
// the same object, and one undo step takes it back.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "../../commands/document/tests/format_test_util.h"
#include "datatray/tool_data_tray.h"
#include "datatray/tray_editor.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"
#include "document/project_package.h"
#include "pageobjects/pw_object.h"
#include "tray_test_util.h"
#include "fptest/regex.h"

namespace {

// The attributes of the first project element of that object type, but
// those that say where and which (id, position, selection, time).
std::map<std::string, std::string> TrayObjectAttributes(const std::string& xml, const std::string& type) {
  // An empty map tells the caller that no element of that type was found, so a caller has to check
  // for it before comparing two results.
  std::map<std::string, std::string> out;
  const size_t at = xml.find("type=\"" + type + "\"");
  if (at == std::string::npos) return out;
  // The match lies inside the start tag, so the nearest '<' before it and the next '>' after it
  // bound that tag. Attributes of child elements stay out of the map.
  const size_t start = xml.rfind('<', at), end = xml.find('>', at);
  const std::string element = xml.substr(start, end - start);
  // Names are matched as lowercase letters and hyphens, values as anything up to the closing
  // quote, so an empty value is kept as an empty string. The expression is static and is built
  // just once.
  static const fptest::Regex attr("([a-z-]+)=\"([^\"]*)\"");
  for (const fptest::Match& a : attr.all(element)) out[a[1].str()] = a[2].str();
  // These differ between two equal objects when one has been inserted elsewhere: the ellipse goes
  // from 500,500 to 3000,4000 and its frame attributes change with it. What is left, such as the
  // colours, has to match exactly.
  for (const char* skip : {"id", "select", "create-time", "creator", "left", "top", "right", "bottom", "group-id",
                           "layerno", "seqno", "rect"})
    out.erase(skip);
  return out;
}

// The project document of a saved package.
std::string TrayReadAll(const std::string& path) {
  // A package that does not open and one without a project document both give an empty string. The
  // attribute lookup then finds nothing and returns an empty map.
  CPWPackageReader package;
  std::string xml;
  if (!package.Open(path)) return xml;
  // The suffix "project.xml" is 11 characters long. The length test comes first so that the
  // subtraction cannot wrap below zero, and it also passes over an entry whose whole name is just
  // those 11 characters.
  for (const std::string& name : package.GetEntryNames())
    if (name.size() > 11 && name.substr(name.size() - 11) == "project.xml") package.ExtractToString(name, xml);
  return xml;
}

// Reads in binary mode, so the bytes come back unchanged and can be compared between files. A file
// that cannot be opened gives an empty string, not an error.
std::string TrayFileBytes(const icu::UnicodeString& path) {
  std::string p;
  path.toUTF8String(p);
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture's base supplies the document, the temporary folder, the recorded dialogs and the
// helpers that add objects and count undo steps.
class TrayEntryOnPage : public fmttest::FormatFixture {};

TEST_F(TrayEntryOnPage, AStoredObjectBecomesTheSameObjectAndUndoTakesItBack) {
  // The frame is 2000 wide and 1000 high. The insertion has to keep that size while it moves the
  // top left corner.
  CPWObject* original = Add(PWOBJ_ELLIPSE, {500, 500, 2500, 1500}, false);
  original->SetLineColor(0x123456);
  original->SetFillColor(0x00ff00);
  // The reference is saved while the original is still on the page, since the original is deleted
  // before the insertion.
  doc().SaveToXml(icu::UnicodeString::fromUTF8(dir.file("before.xml")));
  const auto expected = TrayObjectAttributes(TrayReadAll(dir.file("before.xml")), "ellipse");
  // Without this check two empty maps would compare equal at the end and the test would pass
  // without having looked at an ellipse.
  ASSERT_FALSE(expected.empty());

  // Stored in the tray, the page emptied.
  CToolDataTrayItem entry(u"楕円", 4, doc().NewPWObject(*original, -1));
  // The page holds plain pointers, so its list is emptied before the object is deleted. The entry
  // has an object of its own made from the original and does not depend on it afterwards.
  doc().GetPage(1).clear();
  delete original;

  // With no target object the point becomes the top left corner and the stored size is kept:
  // 3000,4000 with 2000 by 1000 gives a frame ending at 5000,5000.
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{3000, 4000}, &entry));
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  RECT r{};
  doc().GetPage(1)[0]->GetRect(r, 1);
  EXPECT_EQ(r.left, 3000);
  EXPECT_EQ(r.top, 4000);
  EXPECT_EQ(r.right - r.left, 2000);
  EXPECT_EQ(r.bottom - r.top, 1000);
  doc().SaveToXml(icu::UnicodeString::fromUTF8(dir.file("after.xml")));
  EXPECT_EQ(TrayObjectAttributes(TrayReadAll(dir.file("after.xml")), "ellipse"), expected);
  // Adding the ellipse and emptying the page directly recorded no step, so the one counted here is
  // the insertion.
  EXPECT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_TRUE(doc().GetPage(1).empty());
}

TEST_F(TrayEntryOnPage, AnImageEntryPlacesItsOwnPicture) {
  // The entry has no stored page object, so the image object on the page has to be made from the
  // entry's picture file alone.
  CToolDataTrayItem entry(u"赤", 2, nullptr);
  const SIZE size{0, 0};
  entry.ChangeImageFile(&entry, icu::UnicodeString::fromUTF8(traytest::TrayData("red.png")), &size);
  entry.ChangeContent(&entry, u"*");
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, &entry));
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(doc().GetPage(1)[0]->GetType(), PWOBJ_IMAGE);
  // The picture is also entered in the document's image list, which was empty before, and the
  // entry counts as used from now on.
  EXPECT_EQ(doc().m_imageList.GetCount(), 1u);
  EXPECT_EQ(entry.GetUseOrder() > 0, true);
}

TEST_F(TrayEntryOnPage, RegisteringPageObjects) {
  auto root = traytest::TrayStandardTray();
  // The counters behind labels such as "画像#1" are static and outlive an editor. Without the reset
  // the number would depend on which tests ran earlier in the same process.
  CToolDataTrayEditor::ResetNameCounters();
  CToolDataTrayEditor editor(root.get());
  const icu::UnicodeString red = icu::UnicodeString::fromUTF8(traytest::TrayData("red.png"));
  auto* image = static_cast<CPWImageObject*>(Add(PWOBJ_IMAGE, {0, 0, 900, 600}, false));
  // An image object refers to its picture by an id in the document's image list. The picture is
  // added there first so that registration can find its file.
  image->SetImageId(doc().m_imageList.AddImage(&doc(), red));
  CToolDataTrayItem* picture = editor.RegisterObject(2, *image, false);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(traytest::TrayUtf8(picture->GetPath()), "画像/画像#1");
  EXPECT_EQ(picture->GetContent(), icu::UnicodeString(u"*"));
  EXPECT_EQ(TrayFileBytes(picture->GetImageFile()), TrayFileBytes(red));
  const SIZE held = doc().m_imageList.GetImageHolder(image->GetImageId())->GetImageSize();
  EXPECT_EQ(picture->GetImageSize().cx, held.cx);
  // The entry keeps an object of its own and not the page's pointer, so later changes to the page
  // object do not reach into the tray.
  ASSERT_NE(picture->GetObject(), nullptr);
  EXPECT_EQ(picture->GetObject()->GetType(), PWOBJ_IMAGE);
  EXPECT_NE(picture->GetObject(), image);
  EXPECT_FALSE(picture->GetThumbnailFile().isEmpty());

  auto* text = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 900, 600}, false));
  text->SetText(u"登録する文", false);
  CToolDataTrayItem* words = editor.RegisterObject(1, *text, false);
  ASSERT_NE(words, nullptr);
  // A text entry carries the text itself as its content, where the picture entry above carries
  // just "*".
  EXPECT_EQ(words->GetContent(), icu::UnicodeString(u"登録する文"));

  // An image whose picture is not in the document: the entry still comes, without a picture.
  auto* lost = static_cast<CPWImageObject*>(Add(PWOBJ_IMAGE, {0, 0, 900, 600}, false));
  // The document's image list holds one picture and none with this id, so the lookup during
  // registration finds nothing.
  lost->SetImageId(999);
  CToolDataTrayItem* empty = editor.RegisterObject(2, *lost, false);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->GetImageFile().isEmpty());
  // The label number goes on even for an entry without a picture, and the text registered in
  // between did not use up a number of this name: #1 is followed by #2.
  EXPECT_EQ(traytest::TrayUtf8(empty->GetLabel()), "画像#2");
}

// A picture turned with its page, registered and put on the page again, keeps its shape: the
// frame as registered, the same turn and one scale for both sides, also when the page's edge
// shortens it.
TEST_F(TrayEntryOnPage, ATurnedPictureComesBackInItsShape) {
  auto root = traytest::TrayStandardTray();
  CToolDataTrayEditor::ResetNameCounters();
  CToolDataTrayEditor editor(root.get());
  auto* image = static_cast<CPWImageObject*>(Add(PWOBJ_IMAGE, {0, 0, 900, 600}, false));
  image->SetImageId(doc().m_imageList.AddImage(&doc(), icu::UnicodeString::fromUTF8(traytest::TrayData("red.png"))));
  const SIZE picture = image->GetImageSize();
  // The sides must differ. With a square picture a frame whose sides were swapped by mistake would
  // look the same as a correct one.
  ASSERT_GT(picture.cx, picture.cy);
  // Both sides get a scale of 2. A picture of 90 by 60 would have a frame of 180 by 120.
  image->SetRect({1000, 1000, 1000 + 2 * picture.cx, 1000 + 2 * picture.cy}, false);
  const SIZE page = doc().m_pPdfDocument->getPageSize(1);
  image->SetRotation(90, page);
  // The remainder accepts a turn of 90 or 270, since both swap width and height.
  ASSERT_EQ(image->GetPictureTurn() % 180, 90);
  RECT turned{};
  image->GetRect(turned, 1);
  // After a quarter turn the frame's height comes from the picture's width: 180 by 120 becomes 120
  // wide and 180 high.
  ASSERT_EQ(turned.bottom - turned.top, 2 * picture.cx);
  CToolDataTrayItem* entry = editor.RegisterObject(2, *image, false);
  ASSERT_NE(entry, nullptr);
  // The first case has room for the full turned width of twice the picture's height. The second
  // starts one picture height from the right edge, so half the width fits and the height has to
  // halve with it: 120 by 180 becomes 60 by 90.
  struct Case {
    const char* name;
    POINT at;
    LONG width;  // of the frame put on the page
  } cases[] = {
      {"room enough", {3000, 3000}, 2 * picture.cy},
      {"cut at the page's right edge", {page.cx - picture.cy, 3000}, picture.cy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, c.at, entry));
    // A new object goes to the end of the page's list. Comparing it with the registered image
    // makes sure that the insertion really added one.
    auto* made = dynamic_cast<CPWImageObject*>(doc().GetPage(1).back());
    ASSERT_TRUE(made && made != image);
    EXPECT_EQ(made->GetPictureTurn(), image->GetPictureTurn());
    RECT r{};
    made->GetRect(r, 1);
    EXPECT_EQ(r.left, c.at.x);
    // Positions and sizes are whole numbers, so one unit is allowed for rounding here and two for
    // the height, which is computed from the rounded width.
    EXPECT_NEAR(r.right - r.left, c.width, 1);
    // Its height is the picture's width at the scale of its width.
    EXPECT_NEAR(r.bottom - r.top, double(r.right - r.left) * picture.cx / picture.cy, 2);
    EXPECT_NEAR(made->GetWidthRatio(), made->GetHeightRatio(), 0.5f);
    EXPECT_TRUE(made->IsFixRatio());
  }
}

TEST_F(TrayEntryOnPage, ADateSealIsDrawnAnewBeforeInsertion) {
  auto root = traytest::TrayStandardTray();
  CToolDataTrayItem* seal = traytest::TrayAddItem(*root->FindFolderByKind(3), 3, u"日付印");
  CSealData record(CSealData::kDateSeal);
  // The seal starts with a plain picture file as its image, which makes it visible below whether
  // the renewal replaced that image.
  root->ChangeSealData(seal, &record, icu::UnicodeString::fromUTF8(traytest::TrayData("red.png")));
  const std::string before = TrayFileBytes(seal->GetImageFile());
  // Whether a seal can be drawn depends on the machine, so a refusal skips the test. The skip
  // leaves the function at once, and none of the checks after it run.
  if (!CToolDataTrayEditor::RenewDateSeal(*root, *seal)) GTEST_SKIP() << "no seal picture could be drawn here";
  EXPECT_NE(TrayFileBytes(seal->GetImageFile()), before);
  EXPECT_EQ(seal->GetContent(), icu::UnicodeString(u"*"));
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, seal));
  EXPECT_EQ(doc().GetPage(1).back()->GetType(), PWOBJ_SEAL);
  // Not a date seal: nothing is drawn.
  seal->GetSealData()->m_nSealType = CSealData::kImageSeal;
  EXPECT_FALSE(CToolDataTrayEditor::RenewDateSeal(*root, *seal));
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller's next statement reads it. Existing content is replaced.
void TrayWrite(const icu::UnicodeString& path, const std::string& bytes) {
  std::string p;
  path.toUTF8String(p);
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TrayPictureOf(CPenwickDoc& doc, const CPWObject& o) {
  CPWImageHolder* h = doc.m_imageList.GetImageHolder(o.GetImageId());
  return h ? TrayFileBytes(h->GetFileName()) : std::string("<none>");
}

std::string TrayInkOf(CPenwickDoc& doc, const CPWObject& o) {
  const auto* ink = dynamic_cast<const CPWInkToolObject*>(&o);
  CPWInkToolDataHolder* h = ink ? doc.m_inkDataList.GetInkToolDataHolder(ink->GetInkToolDataId()) : nullptr;
  return h ? TrayFileBytes(h->GetFileName()) : std::string("<none>");
}

TEST_F(TrayEntryOnPage, AnInkEntryBringsItsPictureAndInkData) {
  const std::string red = TrayFileBytes(icu::UnicodeString::fromUTF8(traytest::TrayData("red.png")));
  CToolDataTrayItem entry(u"インク", 4, CPenwickDoc::NewPWObject3(false, RECT{0, 0, 1000, 500}, PWOBJ_INKTOOL, 0, 0, {}, 0));
  // NewImageFile and NewInkFile give the paths that belong to the entry. The test fills them
  // directly, and the insertion picks the contents up from there.
  TrayWrite(entry.NewImageFile(), red);
  TrayWrite(entry.NewInkFile(), "ink strokes");

  // At a point: a new ink object of the stored size with both files.
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{2000, 3000}, &entry));
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  CPWObject* placed = doc().GetPage(1)[0];
  ASSERT_EQ(placed->GetType(), PWOBJ_INKTOOL);
  RECT r{};
  placed->GetRect(r, 1);
  EXPECT_EQ(r.left, 2000);
  EXPECT_EQ(r.top, 3000);
  EXPECT_EQ(r.right - r.left, 1000);
  EXPECT_EQ(TrayPictureOf(doc(), *placed), red);
  EXPECT_EQ(TrayInkOf(doc(), *placed), "ink strokes");
  EXPECT_EQ(Steps(), 1u);

  // On that ink object: the same object takes new files in one step.
  const int32_t oldInk = static_cast<CPWInkToolObject*>(placed)->GetInkToolDataId();
  // The entry's present ink file is overwritten, so the same entry now brings different strokes
  // than it did at the first insertion.
  TrayWrite(entry.GetInkFile(), "other strokes");
  ASSERT_TRUE(doc().InsertDataTrayEntry(placed, POINT{0, 0}, &entry));
  // The count stays at one because the target takes the new data and no second object is made.
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(TrayInkOf(doc(), *doc().GetPage(1)[0]), "other strokes");
  EXPECT_EQ(Steps(), 2u);
  ASSERT_TRUE(doc().OnEditUndo());
  // The object is fetched from the page again, so the check does not rely on the earlier pointer
  // being the one the undo put back.
  EXPECT_EQ(static_cast<CPWInkToolObject*>(doc().GetPage(1)[0])->GetInkToolDataId(), oldInk);

  // On a rectangle: an ink object in its frame takes its place; undo gives it back.
  CPWObject* rect = Add(PWOBJ_RECT, {100, 100, 700, 400}, false);
  // The rectangle is 600 wide and the stored ink object 1000. The width of 600 checked below shows
  // that the target's frame decides, and the count of two shows that the rectangle left the page.
  ASSERT_TRUE(doc().InsertDataTrayEntry(rect, POINT{0, 0}, &entry));
  ASSERT_EQ(doc().GetPage(1).size(), 2u);
  doc().GetPage(1).back()->GetRect(r, 1);
  EXPECT_EQ(doc().GetPage(1).back()->GetType(), PWOBJ_INKTOOL);
  EXPECT_EQ(r.right - r.left, 600);
  ASSERT_TRUE(doc().OnEditUndo());
  ASSERT_EQ(doc().GetPage(1).size(), 2u);
  EXPECT_EQ(doc().GetPage(1).back()->GetType(), PWOBJ_RECT);

  // Without a picture: 22008 and nothing changes.
  entry.RemoveImageFile();
  const size_t steps = Steps();
  EXPECT_FALSE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, &entry));
  // The list holds exactly this one message, so none of the earlier insertions of this test raised
  // a dialog either.
  EXPECT_EQ(dialogs.messages, std::vector<uint32_t>{22008});
  EXPECT_EQ(doc().GetPage(1).size(), 2u);
  EXPECT_EQ(Steps(), steps);
}

TEST_F(TrayEntryOnPage, AGroupEntryRemakesItsMembersWithTheirOwnFiles) {
  const std::string blue = TrayFileBytes(icu::UnicodeString::fromUTF8(traytest::TrayData("blue.png")));
  auto* g = static_cast<CPWGroupObject*>(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 3000, 1000}, PWOBJ_GROUP, 0, 0, {}, 0));
  // Three frames of 1000 by 1000 side by side fill the group's 3000 by 1000. The types below go
  // with them by index, so picture, rectangle and ink are members 0, 1 and 2.
  const RECT frames[] = {{0, 0, 1000, 1000}, {1000, 0, 2000, 1000}, {2000, 0, 3000, 1000}};
  const int32_t types[] = {PWOBJ_IMAGE, PWOBJ_RECT, PWOBJ_INKTOOL};
  for (int i = 0; i < 3; ++i) g->AddMember(CPenwickDoc::NewPWObject3(false, frames[i], types[i], 0, 0, {}, 0));
  // The layer is set once the members are in, and the members of each group made from this entry
  // are expected on layer 2 below.
  g->SetLayerNo(2);
  CToolDataTrayItem entry(u"図", 4, g);
  const auto& stored = *g->GetMemberObjects();
  // The copy buffers are keyed by the member's pointer. The pointers must come from the stored
  // group itself, and an empty slot has to be added before its file can be looked up and written.
  entry.GetImageBuffer()->AddEmptyImage(stored[0]);
  TrayWrite(entry.GetImageBuffer()->GetCopiedFile(stored[0])->file->getFileName(), blue);
  entry.GetInkBuffer()->AddEmptyInkToolData(stored[2]);
  TrayWrite(entry.GetInkBuffer()->GetCopiedFile(stored[2])->file->getFileName(), "member ink");
  // This object takes no part in the insertions. It is first on the page and must still be first
  // after all the cases and their undos.
  CPWObject* unrelated = Add(PWOBJ_ELLIPSE, {0, 5000, 100, 5100}, false);

  // As a group the entry adds one object, as separate objects it adds its three members, with or
  // without a target.
  const struct {
    bool multi, onTarget;
    size_t made;  // objects the page gains
  } cases[] = {{false, false, 1}, {true, false, 3}, {true, true, 3}, {false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "multi " << c.multi << " on target " << c.onTarget);
    entry.SetMultiObject(c.multi);
    CPWObject* target = c.onTarget ? Add(PWOBJ_RECT, {4000, 4000, 7000, 5000}, false) : nullptr;
    // The copy is taken after the target was added, so the target counts as an object that was
    // there before and never as one that was made.
    const std::vector<CPWObject*> before = doc().GetPage(1);
    const size_t steps = Steps();
    ASSERT_TRUE(doc().InsertDataTrayEntry(target, POINT{500, 600}, &entry));
    EXPECT_EQ(Steps(), steps + 1);
    std::vector<CPWObject*> made;
    for (CPWObject* o : doc().GetPage(1))
      if (std::find(before.begin(), before.end(), o) == before.end()) made.push_back(o);
    ASSERT_EQ(made.size(), c.made);
    // A target gives up its place. In the third case the page holds the ellipse and the target, so
    // it goes from 2 to 2 + 3 - 1 = 4 objects.
    EXPECT_EQ(doc().GetPage(1).size(), before.size() + c.made - (target ? 1 : 0));
    std::vector<CPWObject*> objects = made;
    if (!c.multi) {
      ASSERT_EQ(made[0]->GetType(), PWOBJ_GROUP);
      objects = *made[0]->GetMemberObjects();
      for (CPWObject* m : objects) EXPECT_EQ(m->GetLayerNo(), 2);
      RECT r{};
      made[0]->GetRect(r, 1);
      // With a target the group starts at the target's corner, 4000,4000, and the point passed in
      // has no effect. Without one it starts at the point.
      EXPECT_EQ(r.left, c.onTarget ? 4000 : 500);
      EXPECT_EQ(r.top, c.onTarget ? 4000 : 600);
    }
    ASSERT_EQ(objects.size(), 3u);
    // New ids, none of them one the page already had.
    std::set<int32_t> ids;
    for (CPWObject* o : before) ids.insert(o->GetId());
    // Inserting into the set fails for an id that is already there, so this finds a clash with the
    // page as well as one between two of the new members.
    for (CPWObject* m : objects) EXPECT_TRUE(ids.insert(m->GetId()).second) << m->GetId();
    EXPECT_EQ(TrayPictureOf(doc(), *objects[0]), blue);
    EXPECT_EQ(objects[1]->GetType(), PWOBJ_RECT);
    EXPECT_EQ(TrayInkOf(doc(), *objects[2]), "member ink");
    // One undo takes all of it back and brings the target back.
    ASSERT_TRUE(doc().OnEditUndo());
    EXPECT_EQ(doc().GetPage(1).size(), before.size());
    if (target) {
      // The undo has to return the very same object, found by its pointer, and not an equal copy.
      EXPECT_NE(std::find(doc().GetPage(1).begin(), doc().GetPage(1).end(), target), doc().GetPage(1).end());
    }
  }
  EXPECT_EQ(doc().GetPage(1)[0], unrelated);
}

}  // namespace
