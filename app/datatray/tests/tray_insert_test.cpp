// Tray entries put on a page through the document's insertion: the page gets
// the same object, and one undo step takes it back.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "../../commands/document/tests/format_test_util.h"
#include "datatray/tool_data_tray.h"
#include "datatray/tray_editor.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"
#include "document/project_package.h"
#include "pageobjects/pw_object.h"
#include "tray_test_util.h"

namespace {

// The attributes of the first project element of that object type, but
// those that say where and which (id, position, selection, time).
std::map<std::string, std::string> TrayObjectAttributes(const std::string& xml, const std::string& type) {
  std::map<std::string, std::string> out;
  const size_t at = xml.find("type=\"" + type + "\"");
  if (at == std::string::npos) return out;
  const size_t start = xml.rfind('<', at), end = xml.find('>', at);
  const std::string element = xml.substr(start, end - start);
  static const std::regex attr("([a-z-]+)=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(element.begin(), element.end(), attr); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2];
  for (const char* skip : {"id", "select", "create-time", "creator", "left", "top", "right", "bottom", "group-id",
                           "layerno", "seqno", "rect"})
    out.erase(skip);
  return out;
}

// The project document of a saved package.
std::string TrayReadAll(const std::string& path) {
  CPWPackageReader package;
  std::string xml;
  if (!package.Open(path)) return xml;
  for (const std::string& name : package.GetEntryNames())
    if (name.size() > 11 && name.substr(name.size() - 11) == "project.xml") package.ExtractToString(name, xml);
  return xml;
}

std::string TrayFileBytes(const icu::UnicodeString& path) {
  std::string p;
  path.toUTF8String(p);
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TrayEntryOnPage : public fmttest::FormatFixture {};

TEST_F(TrayEntryOnPage, AStoredObjectBecomesTheSameObjectAndUndoTakesItBack) {
  CPWObject* original = Add(PWOBJ_ELLIPSE, {500, 500, 2500, 1500}, false);
  original->SetLineColor(0x123456);
  original->SetFillColor(0x00ff00);
  doc().SaveToXml(icu::UnicodeString::fromUTF8(dir.file("before.xml")));
  const auto expected = TrayObjectAttributes(TrayReadAll(dir.file("before.xml")), "ellipse");
  ASSERT_FALSE(expected.empty());

  // Stored in the tray, the page emptied.
  CToolDataTrayItem entry(u"楕円", 4, doc().NewPWObject(*original, -1));
  doc().GetPage(1).clear();
  delete original;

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
  EXPECT_EQ(Steps(), 1u);
  ASSERT_TRUE(doc().OnEditUndo());
  EXPECT_TRUE(doc().GetPage(1).empty());
}

TEST_F(TrayEntryOnPage, AnImageEntryPlacesItsOwnPicture) {
  CToolDataTrayItem entry(u"赤", 2, nullptr);
  const SIZE size{0, 0};
  entry.ChangeImageFile(&entry, icu::UnicodeString::fromUTF8(traytest::TrayData("red.png")), &size);
  entry.ChangeContent(&entry, u"*");
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, &entry));
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(doc().GetPage(1)[0]->GetType(), PWOBJ_IMAGE);
  EXPECT_EQ(doc().m_imageList.GetCount(), 1u);
  EXPECT_EQ(entry.GetUseOrder() > 0, true);
}

TEST_F(TrayEntryOnPage, RegisteringPageObjects) {
  auto root = traytest::TrayStandardTray();
  CToolDataTrayEditor::ResetNameCounters();
  CToolDataTrayEditor editor(root.get());
  const icu::UnicodeString red = icu::UnicodeString::fromUTF8(traytest::TrayData("red.png"));
  auto* image = static_cast<CPWImageObject*>(Add(PWOBJ_IMAGE, {0, 0, 900, 600}, false));
  image->SetImageId(doc().m_imageList.AddImage(&doc(), red));
  CToolDataTrayItem* picture = editor.RegisterObject(2, *image, false);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(traytest::TrayUtf8(picture->GetPath()), "画像/画像#1");
  EXPECT_EQ(picture->GetContent(), icu::UnicodeString(u"*"));
  EXPECT_EQ(TrayFileBytes(picture->GetImageFile()), TrayFileBytes(red));
  const SIZE held = doc().m_imageList.GetImageHolder(image->GetImageId())->GetImageSize();
  EXPECT_EQ(picture->GetImageSize().cx, held.cx);
  ASSERT_NE(picture->GetObject(), nullptr);
  EXPECT_EQ(picture->GetObject()->GetType(), PWOBJ_IMAGE);
  EXPECT_NE(picture->GetObject(), image);
  EXPECT_FALSE(picture->GetThumbnailFile().isEmpty());

  auto* text = static_cast<CPWTextObject*>(Add(PWOBJ_TEXT, {0, 0, 900, 600}, false));
  text->SetText(u"登録する文", false);
  CToolDataTrayItem* words = editor.RegisterObject(1, *text, false);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->GetContent(), icu::UnicodeString(u"登録する文"));

  // An image whose picture is not in the document: the entry still comes, without a picture.
  auto* lost = static_cast<CPWImageObject*>(Add(PWOBJ_IMAGE, {0, 0, 900, 600}, false));
  lost->SetImageId(999);
  CToolDataTrayItem* empty = editor.RegisterObject(2, *lost, false);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->GetImageFile().isEmpty());
  EXPECT_EQ(traytest::TrayUtf8(empty->GetLabel()), "画像#2");
}

TEST_F(TrayEntryOnPage, ADateSealIsDrawnAnewBeforeInsertion) {
  auto root = traytest::TrayStandardTray();
  CToolDataTrayItem* seal = traytest::TrayAddItem(*root->FindFolderByKind(3), 3, u"日付印");
  CSealData record(CSealData::kDateSeal);
  root->ChangeSealData(seal, &record, icu::UnicodeString::fromUTF8(traytest::TrayData("red.png")));
  const std::string before = TrayFileBytes(seal->GetImageFile());
  if (!CToolDataTrayEditor::RenewDateSeal(*root, *seal)) GTEST_SKIP() << "no seal picture could be drawn here";
  EXPECT_NE(TrayFileBytes(seal->GetImageFile()), before);
  EXPECT_EQ(seal->GetContent(), icu::UnicodeString(u"*"));
  ASSERT_TRUE(doc().InsertDataTrayEntry(nullptr, POINT{0, 0}, seal));
  EXPECT_EQ(doc().GetPage(1).back()->GetType(), PWOBJ_SEAL);
  // Not a date seal: nothing is drawn.
  seal->GetSealData()->m_nSealType = CSealData::kImageSeal;
  EXPECT_FALSE(CToolDataTrayEditor::RenewDateSeal(*root, *seal));
}

}  // namespace
