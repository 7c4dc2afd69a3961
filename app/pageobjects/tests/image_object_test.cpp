// Image, seal and ink tool objects: ratios against the natural or trimmed
// size, the trimming rectangle's cases, drawing through the canvas, the
// legacy record, and the XML of each class written, checked by xmllint and
// read back equal.
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_seal_object.h"
#include "foundation/cux_archive.h"

namespace image_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;

namespace {

std::string Picture(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/app/pageobjects/tests/data/" + name; }

// A document holding one picture of an explicit size under id 1.
struct ImageApp : FakeApp {
  int32_t id = -1;
  explicit ImageApp(SIZE size) {
    id = doc->m_imageList.AddImage(doc.get(), icu::UnicodeString::fromUTF8(Picture("quadrants.png")), &size);
  }
};

RECT Frame(const CPWObject& o) {
  RECT r;
  o.GetRect(r, 0);
  return r;
}

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

std::string WriteObjects(const std::vector<CPWObject*>& objects) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
  s->startTag(QXName(), QXName("pw"), QXName("root"));
  for (CPWObject* o : objects) {
    s->startTag(QXName(), QXName("pw"), QXName("object"));
    EXPECT_TRUE(o->SaveToXml(s.get()));
    s->endTag(QXName(), QXName("object"));
  }
  s->endTag(QXName(), QXName("root"));
  s->endDocument();
  return out.str();
}

std::string Store(CPWObject& o) {
  std::ostringstream out;
  CUXArchive ar(out);
  o.Serialize(ar);
  ar.Close();
  return out.str();
}

// A canvas that keeps what DrawImage got.
class ImageCanvas : public RecordingCanvas {
public:
  RECT dest{};
  bool hadSource = false;
  RECT source{};
  bool file = false;
  void DrawImage(CPWImageHolder& h, const RECT& d, const RECT* s) override {
    dest = d;
    hadSource = s != nullptr;
    if (s) source = *s;
    RecordingCanvas::DrawImage(h, d, s);
  }
  void DrawImageFile(CPWImageHolder& h, const RECT& d) override {
    file = true;
    RecordingCanvas::DrawImageFile(h, d);
  }
};

}  // namespace

TEST(ImageObject, RatiosFollowTheFrame) {
  ImageApp app(SIZE{2000, 1000});
  CPWImageObject o(1, RECT{0, 0, 1000, 1000});
  o.SetImageId(app.id);
  EXPECT_FALSE(o.UpdateRatios());
  EXPECT_FLOAT_EQ(o.GetWidthRatio(), 50);
  EXPECT_FLOAT_EQ(o.GetHeightRatio(), 100);
  // A resize that makes them equal sets the flag again.
  o.SetRect(RECT{0, 0, 1000, 500}, false);
  EXPECT_TRUE(o.IsFixRatio());
  EXPECT_FLOAT_EQ(o.GetHeightRatio(), 50);
  // A move keeps the ratios and the flag.
  o.SetWidthRatio(70, false);
  o.SetRect(RECT{300, 300, 1300, 800}, false);
  EXPECT_FLOAT_EQ(o.GetWidthRatio(), 70);
  EXPECT_TRUE(o.IsFixRatio());
  // 150 % on the width from the picture's 2000: right at left + 3000.
  o.SetRect(RECT{0, 0, 1000, 500}, false);
  o.SetWidthRatio(150, true);
  ExpectRect(Frame(o), 0, 0, 3000, 500);
  o.SetHeightRatio(20, true);
  ExpectRect(Frame(o), 0, 0, 3000, 200);
  // A locked object keeps its frame.
  o.SetLock(true);
  o.SetRect(RECT{0, 0, 10, 10}, false);
  ExpectRect(Frame(o), 0, 0, 3000, 200);
}

TEST(ImageObject, ZeroBaseKeepsThePreviousRatios) {
  FakeApp app;  // no picture under the id: size (0, 0)
  CPWImageObject o(1, RECT{0, 0, 1000, 1000});
  o.SetImageId(42);
  o.SetRect(RECT{0, 0, 500, 700}, false);
  EXPECT_FLOAT_EQ(o.GetWidthRatio(), 100);
  EXPECT_FLOAT_EQ(o.GetHeightRatio(), 100);
  EXPECT_TRUE(o.IsFixRatio());
  o.SetWidthRatio(200, true);
  ExpectRect(Frame(o), 0, 0, 500, 700);
  EXPECT_FLOAT_EQ(o.GetWidthRatio(), 200);
  EXPECT_EQ(o.GetImageSize().cx, 0);
  RECT t = o.GetTrimRect();
  ExpectRect(t, 0, 0, 0, 0);
}

TEST(ImageObject, TrimmingCases) {
  ImageApp app(SIZE{2000, 1000});
  CPWImageObject o(1, RECT{0, 0, 2000, 1000});
  o.SetImageId(app.id);
  // A swapped rectangle is normalised; all zeros change nothing.
  o.SetTrimRect(RECT{1500, 1000, 500, 0});
  ExpectRect(o.GetTrimRect(), 500, 0, 1500, 1000);
  ExpectRect(Frame(o), 0, 0, 1000, 1000);  // the part keeps its 100 % scale
  o.SetTrimRect(RECT{0, 0, 0, 0});
  ExpectRect(o.GetTrimRect(), 500, 0, 1500, 1000);
  // The base width is the trimmed 1000: 50 % makes the frame 500 wide.
  o.SetWidthRatio(50, true);
  ExpectRect(Frame(o), 0, 0, 500, 1000);
  int32_t m[4];
  o.GetTrimMargins(m);
  EXPECT_EQ(m[0], 500);
  EXPECT_EQ(m[2], 500);
  // A locked object takes the trimming rectangle only.
  o.SetLock(true);
  o.SetTrimRect(RECT{0, 0, 400, 400});
  ExpectRect(o.GetTrimRect(), 0, 0, 400, 400);
  ExpectRect(Frame(o), 0, 0, 500, 1000);
}

TEST(ImageObject, TrimmingModeUncoversThePicture) {
  ImageApp app(SIZE{1000, 1000});
  app.doc->m_insertMode = 40;
  struct Case {
    RECT drag, trim;
  };
  const Case cases[] = {{{0, 0, 1300, 1000}, {0, 0, 1300, 1000}}, {{200, 0, 1000, 1000}, {200, 0, 1000, 1000}}};
  for (const Case& c : cases) {
    CPWImageObject o(1, RECT{0, 0, 1000, 1000});
    o.SetImageId(app.id);
    o.SetRect(c.drag, false);
    ExpectRect(o.GetTrimRect(), c.trim.left, c.trim.top, c.trim.right, c.trim.bottom);
    ExpectRect(Frame(o), c.drag.left, c.drag.top, c.drag.right, c.drag.bottom);
    EXPECT_FLOAT_EQ(o.GetWidthRatio(), 100);
  }
  // Trimmed already: the picture stays where it was on the page.
  CPWImageObject o(1, RECT{200, 0, 1000, 1000});
  o.SetImageId(app.id);
  o.SetTrimRect(RECT{200, 0, 1000, 1000});
  o.SetRect(RECT{100, 0, 1000, 1000}, false);
  ExpectRect(o.GetTrimRect(), 100, 0, 1000, 1000);
}

// A picture turned a quarter with its page (clockwise: its top along the frame's right side)
// keeps its own scale: its width lies along the frame's height, for the ratios, for sizes set
// through them, for the trimming rectangle and for a trimming drag of the frame's sides.
TEST(ImageObject, ATurnedPictureKeepsItsOwnScaleAndTrimming) {
  ImageApp app(SIZE{2000, 1000});
  const SIZE page{10000, 10000};
  auto turned = [&] {
    auto o = std::make_unique<CPWImageObject>(1, RECT{0, 0, 2000, 1000});
    o->SetImageId(app.id);
    o->SetRotation(270, page);  // the page's clockwise quarter turn
    return o;
  };
  std::unique_ptr<CPWImageObject> o = turned();
  EXPECT_EQ(o->GetPictureTurn(), 90);
  ExpectRect(Frame(*o), 9000, 0, 10000, 2000);
  ImageCanvas canvas;
  o->Draw(canvas);
  ExpectRect(canvas.dest, 0, 0, 2000, 1000);  // drawn upright, then turned onto the frame
  // Half as wide and half as high on the page: 50 % each way.
  o->SetRect(RECT{9000, 0, 9500, 1000}, false);
  EXPECT_FLOAT_EQ(o->GetWidthRatio(), 50);
  EXPECT_FLOAT_EQ(o->GetHeightRatio(), 50);
  o->SetWidthRatio(100, true);
  ExpectRect(Frame(*o), 9000, 0, 9500, 2000);
  // The frame's width set, the picture's height follows, and its width at the same scale.
  o->SetRect(RECT{9000, 0, 10000, 2000}, false);
  o->SetRect(RECT{9000, 0, 9250, 2000}, false);
  o->KeepScaleAfterFrameSide(true);
  ExpectRect(Frame(*o), 9000, 0, 9250, 500);
  // The picture's left half, at 100 %: 1000 along the frame's height.
  o->SetRect(RECT{9000, 0, 10000, 2000}, false);
  o->SetTrimRect(RECT{0, 0, 1000, 1000});
  ExpectRect(Frame(*o), 9000, 0, 10000, 1000);

  // Trimming drags: the frame's bottom side is the picture's right, its top the picture's left.
  app.doc->m_insertMode = 40;
  struct Case {
    RECT drag, trim;
  };
  const Case cases[] = {{{9000, 0, 10000, 1500}, {0, 0, 1500, 1000}}, {{9000, 500, 10000, 2000}, {500, 0, 2000, 1000}}};
  for (const Case& c : cases) {
    std::unique_ptr<CPWImageObject> t = turned();
    t->SetRect(c.drag, false);
    ExpectRect(t->GetTrimRect(), c.trim.left, c.trim.top, c.trim.right, c.trim.bottom);
    ExpectRect(Frame(*t), c.drag.left, c.drag.top, c.drag.right, c.drag.bottom);
  }
  app.doc->m_insertMode = 0;

  // Copies and the project keep the turn; a picture never turned writes nothing of it.
  CPWImageObject copy;
  copy.Copy(*o);
  EXPECT_EQ(copy.GetPictureTurn(), 90);
  CPWImageObject upright(2, RECT{0, 0, 10, 10});
  const std::string xml = WriteObjects({o.get(), &upright});
  EXPECT_EQ(xml.find("image-turn"), xml.rfind("image-turn"));
  EXPECT_NE(xml.find("image-turn=\"90\""), std::string::npos) << xml;
}

TEST(ImageObject, DrawsThePictureOrItsTrimmedPart) {
  ImageApp app(SIZE{800, 600});
  CPWImageObject o(1, RECT{10, 20, 410, 320});
  o.SetImageId(app.id);
  ImageCanvas c;
  o.Draw(c);
  EXPECT_FALSE(c.hadSource);
  ExpectRect(c.dest, 10, 20, 410, 320);
  EXPECT_EQ(c.StateDepth(), 0u);
  // A trimming rectangle over the whole picture is emptied by drawing.
  o.SetTrimRect(RECT{0, 0, 800, 600});
  o.Draw(c);
  EXPECT_FALSE(c.hadSource);
  ExpectRect(o.GetTrimRect(), 0, 0, 800, 600);  // filled again by GetTrimRect
  o.SetTrimRect(RECT{100, 50, 300, 150});
  o.Draw(c);
  ASSERT_TRUE(c.hadSource);
  ExpectRect(c.source, 100, 50, 300, 150);
  // Nothing for an id the list does not hold, or with the draw flag off.
  ImageCanvas none;
  CPWImageObject missing(2, RECT{0, 0, 10, 10});
  missing.SetImageId(99);
  missing.Draw(none);
  o.SetDraw(false);
  o.Draw(none);
  EXPECT_TRUE(none.calls.empty());
}

TEST(ImageObject, LegacyRecordKeepsOnlyTheId) {
  ImageApp app(SIZE{2000, 1000});
  CPWImageObject o(3, RECT{1, 2, 3, 4});
  o.SetImageId(7);
  o.SetWidthRatio(30, false);
  o.SetFixRatio(false);
  o.SetTrimRect(RECT{1, 1, 5, 5});
  const std::string bytes = Store(o);
  CPWImageObject back;
  CUXArchive ar(bytes.data(), bytes.size());
  back.Serialize(ar);
  EXPECT_EQ(back.GetImageId(), 7);
  const RECT f = Frame(o);
  ExpectRect(Frame(back), f.left, f.top, f.right, f.bottom);
  EXPECT_FLOAT_EQ(back.GetWidthRatio(), 100);
  EXPECT_TRUE(back.IsFixRatio());
  // The ink tool object writes nothing at all.
  CPWInkToolObject ink(4, RECT{0, 0, 10, 10});
  EXPECT_TRUE(Store(ink).empty());
}

TEST(ImageObject, EveryClassWritesXmlThatReadsBackEqual) {
  FakeApp app;
  CPWImageObject image(5, RECT{10, 20, 3010, 1520}, false);
  image.SetImageId(3);
  image.SetWidthRatio(33.333332f, false);
  image.SetHeightRatio(150.5f, false);
  image.SetFixRatio(false);
  image.SetTrimRect(RECT{1, 2, 3, 4});
  CPWSealObject seal(6, RECT{0, 0, 1000, 800});
  seal.SetImageId(4);
  seal.GetSealData().m_crColor = -1;
  seal.GetSealData().m_LineTexts[0] = icu::UnicodeString::fromUTF8("営業部\r\n第一課 <&>");
  seal.GetSealData().m_fImageScale = 0.5f;
  CPWInkToolObject ink(7, RECT{100, 100, 500, 300});
  ink.SetImageId(8);
  ink.SetInkToolDataId(2);
  ink.SetPenColor(0x123456);
  ink.SetPenWidth(4);
  ink.SetUsePressure(false);
  ink.SetImageRect(RECT{5, 6, 7, 8});
  const std::string xml = WriteObjects({&image, &seal, &ink});
  doctest::TempDir dir;
  const std::string path = dir.file("objects.xml");
  std::ofstream(path, std::ios::binary) << xml;
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_NE(xml.find("triming-x1=\"1\""), std::string::npos);
  QXPtr<QXDocument> d(new QXDocument());
  d->load(icu::UnicodeString::fromUTF8(path));
  std::vector<QXElement*> elements;
  for (QXNode* n = d->getDocumentElement()->getFirstChild(); n; n = n->getNextSibling())
    if (n->isElementNode()) elements.push_back(static_cast<QXElement*>(n));
  ASSERT_EQ(elements.size(), 3u);

  CPWImageObject image2;
  ASSERT_TRUE(image2.LoadFromXml(1, elements[0], nullptr));
  EXPECT_EQ(image2.GetImageId(), 3);
  EXPECT_EQ(image2.GetWidthRatio(), image.GetWidthRatio());
  EXPECT_EQ(image2.GetHeightRatio(), image.GetHeightRatio());
  EXPECT_FALSE(image2.IsFixRatio());
  ExpectRect(image2.GetTrimRect(), 1, 2, 3, 4);
  const RECT f = Frame(image);
  ExpectRect(Frame(image2), f.left, f.top, f.right, f.bottom);

  CPWSealObject seal2;
  ASSERT_TRUE(seal2.LoadFromXml(1, elements[1], nullptr));
  const CSealData& a = seal.GetSealData();
  const CSealData& b = seal2.GetSealData();
  EXPECT_EQ(seal2.GetImageId(), 4);
  EXPECT_EQ(b.m_crColor, -1);
  EXPECT_EQ(b.m_fImageScale, 0.5f);
  EXPECT_EQ(b.m_LineWidth.GetValue(), a.m_LineWidth.GetValue());
  EXPECT_EQ(b.m_Size.width.GetValue(), a.m_Size.width.GetValue());
  ASSERT_EQ(b.GetLineCount(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b.m_LineTypes[i], a.m_LineTypes[i]);
    EXPECT_EQ(b.m_LineTexts[i], a.m_LineTexts[i]);
    EXPECT_EQ(b.m_LineFontNames[i], a.m_LineFontNames[i]);
    EXPECT_EQ(b.m_LineFontSizes[i], a.m_LineFontSizes[i]);
  }

  CPWInkToolObject ink2;
  ASSERT_TRUE(ink2.LoadFromXml(1, elements[2], nullptr));
  EXPECT_EQ(ink2.GetInkToolDataId(), 2);
  EXPECT_EQ(ink2.GetPenColor(), 0x123456);
  EXPECT_EQ(ink2.GetPenWidth(), 4);
  EXPECT_FALSE(ink2.IsUsePressure());
  EXPECT_EQ(ink2.GetImageDpi(), 200);
  ExpectRect(ink2.GetDrawRect(), 100, 100, 500, 300);
  ExpectRect(ink2.GetImageRect(), 5, 6, 7, 8);
}

TEST(ImageObject, MissingAttributesTakeTheirDefaults) {
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString(u"<object type=\"ink-tool\" pen-thickness=\"\"/>"));
  CPWInkToolObject ink;
  ink.SetPenWidth(5);
  ASSERT_TRUE(ink.LoadFromXml(1, d->getDocumentElement(), nullptr));
  EXPECT_FALSE(ink.IsUsePressure());  // no "pen-pressure": off
  EXPECT_EQ(ink.GetPenWidth(), 5);    // kept
  ExpectRect(ink.GetDrawRect(), 0, 0, 0, 0);
  d->loadXml(icu::UnicodeString(u"<object type=\"image\"/>"));
  CPWImageObject image;
  image.SetImageId(9);
  ASSERT_TRUE(image.LoadFromXml(1, d->getDocumentElement(), nullptr));
  EXPECT_EQ(image.GetImageId(), 9);  // kept
  EXPECT_FLOAT_EQ(image.GetWidthRatio(), 0);
  EXPECT_FLOAT_EQ(image.GetHeightRatio(), 0);
  EXPECT_FALSE(image.IsFixRatio());
}

TEST(SealObject, NaturalSizeCornersAndDrawing) {
  ImageApp app(SIZE{2000, 1600});
  CPWSealObject seal(1, RECT{0, 0, 1000, 800});
  seal.SetImageId(app.id);
  seal.GetSealData().m_fImageScale = 0.5f;
  EXPECT_EQ(seal.GetNaturalSize().cx, 1000);
  EXPECT_TRUE(seal.UpdateRatios());
  EXPECT_FLOAT_EQ(seal.GetWidthRatio(), 100);
  EXPECT_FLOAT_EQ(seal.GetHeightRatio(), 100);
  seal.SetWidthRatio(50, true);
  ExpectRect(Frame(seal), 0, 0, 500, 800);
  // Four corners only; a side's middle is no handle.
  const RECT d{100, 100, 200, 180};
  EXPECT_EQ(seal.HitTestHandle(POINT{100, 100}, d), 0);
  EXPECT_EQ(seal.HitTestHandle(POINT{199, 101}, d), 3);
  EXPECT_EQ(seal.HitTestHandle(POINT{102, 180}, d), 1);
  EXPECT_EQ(seal.HitTestHandle(POINT{200, 180}, d), 2);
  EXPECT_EQ(seal.HitTestHandle(POINT{203, 180}, d), -1);  // right edge excluded
  EXPECT_EQ(seal.HitTestHandle(POINT{150, 100}, d), -1);
  seal.SetSelectedFlag(false);
  EXPECT_EQ(seal.HitTestHandle(POINT{100, 100}, d), -1);
  EXPECT_FALSE(seal.IsConnectable());
  EXPECT_FALSE(seal.IsPropertySupported(703, false));
  // The picture file itself, without outline.
  ImageCanvas c;
  seal.Draw(c);
  EXPECT_TRUE(c.file);
  ExpectRect(c.dest, 0, 0, 500, 800);
}

TEST(SealObject, LegacyRecordCarriesTheSealData) {
  FakeApp app;
  CPWSealObject seal(2, RECT{5, 6, 7, 8});
  seal.SetImageId(11);
  seal.SetSealText(icu::UnicodeString(u"memo"));
  seal.GetSealData().m_nOpacity = 40;
  seal.GetSealData().m_LineTexts[2] = icu::UnicodeString(u"佐藤");
  const std::string bytes = Store(seal);
  CPWSealObject back;
  CUXArchive ar(bytes.data(), bytes.size());
  back.Serialize(ar);
  EXPECT_EQ(back.GetImageId(), 11);
  EXPECT_EQ(back.GetSealText(), icu::UnicodeString(u"memo"));
  EXPECT_EQ(back.GetSealData().m_nOpacity, 40);
  EXPECT_EQ(back.GetSealData().m_LineTexts[2], icu::UnicodeString(u"佐藤"));
  ExpectRect(Frame(back), 5, 6, 7, 8);
  // Copy takes the seal data and the text.
  CPWSealObject copy;
  copy.Copy(seal);
  EXPECT_EQ(copy.GetSealText(), seal.GetSealText());
  EXPECT_EQ(copy.GetSealData().m_LineTexts[2], icu::UnicodeString(u"佐藤"));
}

namespace {
struct FakePen : CPWInkPenInput {
  bool active = true;
  std::vector<std::string> calls;
  bool IsActive() const override { return active; }
  void SetPenType(int v) override { calls.push_back("type " + std::to_string(v)); }
  void SetPenWidth(int v) override { calls.push_back("width " + std::to_string(v)); }
  void SetPenColor(int v) override { calls.push_back("color " + std::to_string(v)); }
  void SetUsePressure(int v) override { calls.push_back("pressure " + std::to_string(v)); }
  void SetImageDpi(int v) override { calls.push_back("dpi " + std::to_string(v)); }
};
}  // namespace

TEST(InkToolObject, DefaultsAndPenSettings) {
  CPWInkToolObject ink(1, RECT{10, 20, 30, 40});
  EXPECT_EQ(ink.GetPenWidth(), 1);
  EXPECT_EQ(ink.GetPenColor(), 0);
  EXPECT_EQ(ink.GetPenOpacity(), 0);
  EXPECT_TRUE(ink.IsUsePressure());
  EXPECT_EQ(ink.GetImageDpi(), 200);
  ExpectRect(ink.GetDrawRect(), 10, 20, 30, 40);
  ExpectRect(ink.GetImageRect(), 0, 0, 0, 0);
  EXPECT_TRUE(ink.IsFixRatio());
  EXPECT_TRUE(ink.HasInkToolData());
  // Without pen input the value is only stored.
  ASSERT_FALSE(GetActiveInkPenInput().IsActive());
  ink.SetPenWidth(4);
  EXPECT_EQ(ink.GetPenWidth(), 4);
  FakePen pen;
  SetActiveInkPenInput(&pen);
  ink.SetPenType(1);
  ink.SetPenColor(255);
  ink.SetUsePressure(false);
  ink.SetImageDpi(300);
  pen.active = false;
  ink.SetPenWidth(6);
  ink.SetImageDpi(150);
  SetActiveInkPenInput(nullptr);
  EXPECT_FALSE(GetActiveInkPenInput().IsActive());
  EXPECT_EQ(pen.calls, (std::vector<std::string>{"type 1", "color 255", "pressure 0", "dpi 300", "dpi 150"}));
  EXPECT_EQ(ink.GetPenWidth(), 6);
  // Corner handles without an active document.
  const RECT d{0, 0, 50, 50};
  EXPECT_EQ(ink.HitTestHandle(POINT{50, 50}, d), 2);
  EXPECT_EQ(ink.HitTestHandle(POINT{25, 0}, d), -1);
}

namespace {
// A white 300 x 300 surface whose context maps 15 twips to a pixel.
struct TwipsSurface : doctest::WhiteScreen {
  TwipsSurface() : WhiteScreen(300, 300, 15) {}
  uint32_t at(int x, int y) {
    cairo_surface_flush(surface);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  }
  bool any(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (at(x, y) == colour) return true;
    return false;
  }
};
}  // namespace

TEST(ImageObject, TrackerSquaresOrTrimmingTriangles) {
  FakeApp app;
  CPWImageObject o(1, RECT{1500, 1500, 3000, 3000});  // pixels 100..200
  o.SetLock(true);                                    // grey fill shows the handle's inside
  TwipsSurface plain;
  o.DrawTracker(plain.dc);
  // The top-left square is filled up to its bottom-right corner.
  EXPECT_NE(plain.at(101, 101), 0xFFFFFFu);
  app.doc->m_insertMode = 40;
  TwipsSurface trimming;
  o.DrawTracker(trimming.dc);
  // The triangle keeps its right angle at the top-left corner.
  EXPECT_NE(trimming.at(97, 97), 0xFFFFFFu);
  EXPECT_EQ(trimming.at(101, 101), 0xFFFFFFu);
  // The top middle handle's apex points down: its tip row is narrow.
  EXPECT_NE(trimming.at(150, 97), 0xFFFFFFu);
  EXPECT_EQ(trimming.at(147, 101), 0xFFFFFFu);
}

TEST(SealObject, TrackerHasFourCornerHandles) {
  FakeApp app;
  CPWSealObject seal(1, RECT{1500, 1500, 3000, 3000});
  TwipsSurface s;
  seal.DrawTracker(s.dc);
  EXPECT_TRUE(s.any(94, 94, 106, 106, 0x0000A0u));      // top-left, dark blue outline
  EXPECT_TRUE(s.any(194, 194, 206, 206, 0x0000A0u));    // bottom-right
  EXPECT_FALSE(s.any(144, 94, 156, 106, 0x0000A0u));    // no handle mid-side
  EXPECT_FALSE(s.any(194, 144, 206, 156, 0x0000A0u));
}

TEST(ImageObject, ThePictureCountsAsFilledForHits) {
  FakeApp app;  // 15 twips a pixel
  CPWImageObject image(1, RECT{0, 0, 1500, 1500});
  CPWRectObject rect(false, 2, RECT{0, 0, 1500, 1500});
  EXPECT_EQ(image.HitTest(POINT{50, 50}), PWHIT_BODY);
  EXPECT_EQ(rect.HitTest(POINT{50, 50}), PWHIT_NONE);
  image.SetLock(true);
  EXPECT_EQ(image.HitTest(POINT{50, 50}), PWHIT_LOCKED);
}

}  // namespace image_object_test
