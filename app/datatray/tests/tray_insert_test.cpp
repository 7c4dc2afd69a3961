// Tray entries put on a page through the document's insertion: the page gets
// the same object, and one undo step takes it back.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "../../commands/document/tests/format_test_util.h"
#include "datatray/tool_data_tray.h"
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

}  // namespace
