// Where merge values and field boxes may read pictures from in a document:
// the data file's folder when the data came from that file in this run, the
// project's folder, the user's consent in a window; the merge fill swapping
// each record's picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../pageobjects/tests/field_test_util.h"
#include "doc_test_util.h"
#include "document/merge_data.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_holder.h"

namespace field_box_pictures_test {

using doctest::FakeApp;
using doctest::TempDir;
using fieldtest::AskingConsent;
using fieldtest::MakePng;

namespace {

std::string S(const icu::UnicodeString& u) {
  std::string o;
  return u.toUTF8String(o);
}
icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

}  // namespace

TEST(FieldBoxObject, PicturesOnlyFromTheDataOrProjectFolder) {
  FakeApp app;
  TempDir dir;
  std::filesystem::create_directories(dir.path / "data");
  std::filesystem::create_directories(dir.path / "project");
  const std::string inData = MakePng(dir, "data/a.png", "red");
  if (inData.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string inProject = MakePng(dir, "project/b.png", "green");
  const std::string outside = MakePng(dir, "c.png", "blue");
  app.doc->SetPathName(U(dir.file("project/form.fpjx")), false);
  // A link inside the data folder that leads out of it.
  std::filesystem::create_symlink(outside, dir.path / "data/link.png");

  // A data path the project names alone (its data came with it) widens
  // nothing; a data file at the root would open every folder.
  const std::string list = dir.file("data/list.csv");
  std::ofstream(list) << "a.png\r\n";
  std::ofstream(dir.file("list.csv")) << "data/a.png\r\n";
  for (const std::string& named : {list, std::string("/x.csv"), dir.file("project/../../../../../../x.csv")}) {
    SCOPED_TRACE(named);
    app.doc->m_dataSourcePath = U(named);
    for (const std::string& value : {inData, std::string("a.png"), inData.substr(1)}) {
      CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
      f.AddImage(U(value));
      EXPECT_EQ(f.GetImageId(), 0) << value;
    }
  }
  // The same file loaded is trusted, until the path names another file.
  ASSERT_TRUE(SetDataSourcePath(*app.doc, U(list)));
  {
    CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
    f.AddImage(U(inData));
    EXPECT_GT(f.GetImageId(), 0);
  }
  const icu::UnicodeString loaded = app.doc->m_dataSourcePath;
  app.doc->m_dataSourcePath = U(dir.file("list.csv"));
  {
    CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
    f.AddImage(U(inData));
    EXPECT_EQ(f.GetImageId(), 0);
  }
  app.doc->m_dataSourcePath = loaded;

  struct Case {
    std::string value;
    bool added;
  };
  const Case cases[] = {{inData, true}, {"b.png", true}, {inProject, true}, {outside, false},
                        {"../c.png", false}, {"/etc/passwd", false}, {"word", false},
                        {dir.file("data/link.png"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
    f.AddImage(U(c.value));
    EXPECT_EQ(f.GetImageId() > 0, c.added);
  }

  // In a window the user is asked; batch runs never ask.
  AskingConsent consent;
  SetImageFileConsent(&consent);
  CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
  f.AddImage(U(outside));
  EXPECT_EQ(consent.asked, 0);
  EXPECT_EQ(f.GetImageId(), 0);
  app.context.hasMainWindow = true;
  f.AddImage(U(outside));
  EXPECT_EQ(consent.asked, 1);
  EXPECT_GT(f.GetImageId(), 0);
  SetImageFileConsent(nullptr);
}

// The merge fill with real field boxes: each record's picture named relative
// to the data file, an unchanged picture keeps its id, another replaces it.
TEST(FieldBoxObject, MergeRecordsSwapPictures) {
  FakeApp app;
  TempDir dir;
  std::filesystem::create_directories(dir.path / "d/img");
  const std::string red = MakePng(dir, "d/img/red.png", "red");
  if (red.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  MakePng(dir, "d/img/blue.png", "blue");
  const std::string csv = dir.file("d/data.csv");
  std::ofstream(csv) << "img/red.png,Name\r\nimg/red.png,Other\r\nimg/blue.png,Third\r\n";
  CPenwickDoc& doc = *app.doc;
  doc.AddPage();
  auto* picture = new CPWFieldBoxObject(1, RECT{0, 0, 3000, 3000}, false, 1);
  picture->SetImageForm(true);
  auto* name = new CPWFieldBoxObject(2, RECT{0, 3000, 3000, 4000}, false, 2);
  doc.GetPage(1).push_back(picture);
  doc.GetPage(1).push_back(name);
  ASSERT_TRUE(SetDataSourcePath(doc, U(csv)));
  std::vector<int32_t> ids;
  for (int32_t row = 1; row <= 3; ++row) {
    doc.m_dataSource.GetSheet(0)->m_rowStart = row;
    ApplyDataSourceRow(doc, false);
    ids.push_back(picture->GetImageId());
  }
  EXPECT_GT(ids[0], 0);
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_GT(ids[2], 0);
  EXPECT_NE(ids[2], ids[0]);
  EXPECT_EQ(doc.m_imageList.GetImageHolder(ids[0]), nullptr);
  EXPECT_EQ(doc.m_imageList.GetCount(), 1u);
  EXPECT_EQ(S(name->GetFormatter().getText()), "Third");
  EXPECT_EQ(name->GetMergeRecord(), 2);
}

}  // namespace field_box_pictures_test
