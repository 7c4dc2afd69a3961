// A picture's size on the page: pasted from the clipboard it measures as the
// same file inserted does, and a corner drag that keeps its proportions
// keeps the fixed aspect ratio on.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <filesystem>
#include <string>

#include "../../document/tests/doc_test_util.h"
#include "../../window/tests/window_test_util.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "view/view_text_edit.h"
#include "view_edit_fixture.h"

namespace view_picture_size_test {

namespace {

// A PNG of w x h pixels drawn by PIL, with a resolution chunk only when dpi > 0.
std::string MakePng(const std::string& path, int w, int h, int dpi) {
  const std::string save = dpi > 0 ? ", dpi=(" + std::to_string(dpi) + "," + std::to_string(dpi) + ")" : "";
  const fptest::CommandOutput r =
      fptest::RunCommand("/usr/bin/python3 -c \"from PIL import Image\nImage.new('RGB',(" + std::to_string(w) + "," +
                         std::to_string(h) + "),(40,120,200)).save('" + path + "'" + save + ")\" 2>&1");
  EXPECT_EQ(r.status, 0) << r.text;
  return path;
}

CPWImageObject* Inserted(CPenwickDoc* doc, const std::string& path) {
  const size_t before = doc->GetPage(1).size();
  EXPECT_TRUE(doc->AddObjImage(icu::UnicodeString::fromUTF8(path), nullptr));
  EXPECT_EQ(doc->GetPage(1).size(), before + 1);
  return dynamic_cast<CPWImageObject*>(doc->GetPage(1).back());
}

SIZE FrameSize(CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 1);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

// The clipboard holds the picture as a decoded image (a program that copies
// pixels) or also as the PNG file's bytes; with or without a resolution in
// the file, the pasted picture's natural size and frame are those of the
// file inserted by picture selection, and 50 % halves it alike.
TEST(PastedPicture, MeasuresAsTheSameFileInserted) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  doctest::TempDir dir;
  struct Case {
    const char* name;
    int dpi;
    bool pngBytes;
  };
  const Case cases[] = {{"plain.png", 0, false}, {"plain.png", 0, true}, {"150dpi.png", 150, false},
                        {"150dpi.png", 150, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.pngBytes ? " as PNG bytes" : " as an image"));
    const std::string path = MakePng(dir.file(c.name), 300, 300, c.dpi);
    CPWImageObject* inserted = Inserted(f.doc, path);
    ASSERT_TRUE(inserted);
    const SIZE natural = inserted->GetImageSize();
    ASSERT_GT(natural.cx, 1000);

    auto* data = new QMimeData;
    data->setImageData(QImage(QString::fromStdString(path)));
    if (c.pngBytes) {
      QFile file(QString::fromStdString(path));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      data->setData(QStringLiteral("image/png"), file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(data);
    const size_t before = f.Count();
    f.frame->OnCommand(viewcmd::kPaste);
    ASSERT_EQ(f.Count(), before + 1);
    auto* pasted = dynamic_cast<CPWImageObject*>(f.Last());
    ASSERT_TRUE(pasted);
    ASSERT_NE(pasted, inserted);
    const SIZE got = pasted->GetImageSize();
    EXPECT_EQ(got.cx, natural.cx);
    EXPECT_EQ(got.cy, natural.cy);
    EXPECT_EQ(FrameSize(pasted).cx, FrameSize(inserted).cx);
    EXPECT_EQ(FrameSize(pasted).cy, FrameSize(inserted).cy);
    EXPECT_FLOAT_EQ(pasted->GetWidthRatio(), 100);
    pasted->SetWidthRatio(50, true);
    inserted->SetWidthRatio(50, true);
    EXPECT_EQ(FrameSize(pasted).cx, FrameSize(inserted).cx);
    EXPECT_NEAR(FrameSize(pasted).cx, natural.cx / 2, 1);
  }
}

// A 450 x 300 picture (6750 x 4500 twips) dragged by its bottom-right corner:
// the view keeps the frame's proportions to a twip, and the lock stays on.
// Odd pixel steps give a half twip to round on the width.
TEST(PictureRatioLock, ACornerDragThatKeepsTheProportionsKeepsTheLock) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  doctest::TempDir dir;
  CPWImageObject* picture = Inserted(f.doc, MakePng(dir.file("wide.png"), 450, 300, 0));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->GetImageSize().cx, 6750);
  ASSERT_TRUE(picture->IsFixRatio());
  picture->SetRect(RECT{1500, 1500, 1500 + 6750, 1500 + 4500}, false);
  f.doc->DeselectAllExcept(-1);
  picture->SetSelect(true, true);
  f.doc->m_pFocusedObject = picture;
  for (int step : {7, 13, -5, 21}) {
    SCOPED_TRACE(step);
    RECT r{0, 0, 0, 0};
    picture->GetRect(r, 1);
    const QPoint corner = f.At(r.right / 15, r.bottom / 15);
    f.Drag(corner, corner + QPoint(step / 2, step));
    RECT after{0, 0, 0, 0};
    picture->GetRect(after, 1);
    ASSERT_NE(after.bottom, r.bottom) << "the corner was not dragged";
    EXPECT_NEAR(after.right - after.left, 1.5 * (after.bottom - after.top), 2);
    EXPECT_TRUE(picture->IsFixRatio());
    EXPECT_NEAR(picture->GetWidthRatio(), picture->GetHeightRatio(), 0.05);
  }
  // A side drag changes the proportions: the lock goes off.
  RECT r{0, 0, 0, 0};
  picture->GetRect(r, 1);
  const QPoint side = f.At(r.right / 15, (r.top + r.bottom) / 30);
  f.Drag(side, side + QPoint(40, 0));
  RECT wider{0, 0, 0, 0};
  picture->GetRect(wider, 1);
  EXPECT_EQ(wider.right, r.right + 600);
  EXPECT_FALSE(picture->IsFixRatio());
}

}  // namespace view_picture_size_test
