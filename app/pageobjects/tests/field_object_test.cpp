// Field boxes: defaults and reader, hit codes, the picture's place in the
// frame, the image list through AddImage and ClearImage, the guide frame and
// the legacy form (where merge values may read pictures from: the document's
// tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fake_document.h"
#include "field_test_util.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_holder.h"
#include "foundation/cux_archive.h"

#include <cairo.h>
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_gdi_canvas.h"

namespace field_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;
using doctest::TempDir;
using fieldtest::AskingConsent;
using fieldtest::MakePng;

namespace {

// Runs during static initialisation, before any test starts. The last argument 0 keeps a value
// already set in the environment, so a caller can choose another font configuration.
const bool kFonts = [] {
  setenv("QXFS10_FONT_CONFIGFILE", FORMPEN_SOURCE_DIR "/textpane/engine/tests/data/font-config.xml", 0);
  return true;
}();

std::string S(const icu::UnicodeString& u) {
  std::string o;
  return u.toUTF8String(o);
}
icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Reads one field box from XML as version 1. The check is EXPECT because ASSERT returns without a
// value and cannot be used in a function that returns one; a failed load still hands back the
// object.
std::unique_ptr<CPWFieldBoxObject> FromXml(const char* xml) {
  QXPtr<QXDocument> doc(new QXDocument());
  doc->loadXml(icu::UnicodeString::fromUTF8(xml));
  std::unique_ptr<CPWFieldBoxObject> out(static_cast<CPWFieldBoxObject*>(CPWFieldBoxObject::CreateObject()));
  EXPECT_TRUE(out->LoadFromXml(1, doc->getDocumentElement(), nullptr));
  return out;
}

}  // namespace

TEST(FieldBoxObject, DefaultsAndReader) {
  FakeApp app;
  CPWFieldBoxObject f(4, RECT{0, 0, 2000, 800}, false, 7);
  EXPECT_EQ(f.GetHorizontalAlign(), 0);
  EXPECT_EQ(f.GetVerticalAlign(), 1);
  EXPECT_TRUE(f.IsRepeatData());
  EXPECT_EQ(f.GetImageId(), 0);
  EXPECT_FALSE(f.IsImageForm());
  EXPECT_EQ(f.GetSequenceNumber(), 7);
  // The name is built from the id, 4, and not from the sequence number, 7.
  EXPECT_EQ(S(f.GetDefaultName()), "C4");
  EXPECT_TRUE(f.IsFieldObject());
  EXPECT_EQ(dynamic_cast<CPWMergeField*>(&f), static_cast<CPWMergeField*>(&f));
  // The registered maker takes the id and then the sequence number: 1 and 3 here.
  std::unique_ptr<CPWObject> made(FindPWObjectClass(PWOBJ_FIELDBOX)(true, RECT{0, 0, 10, 10}, PWOBJ_FIELDBOX, 1, 3, {}, 0));
  EXPECT_EQ(made->GetSequenceNumber(), 3);
  EXPECT_NE(dynamic_cast<CPWFieldBoxObject*>(made.get()), nullptr);

  auto r = FromXml("<object type='field-box' x1='0' y1='0' x2='100' y2='100' sequence-number='5' image-form='yes'/>");
  // The element has no attribute for repeating, and the reader takes that as false, although a
  // newly constructed box repeats.
  EXPECT_FALSE(r->IsRepeatData());
  EXPECT_TRUE(r->IsImageForm());
  EXPECT_EQ(r->GetSequenceNumber(), 5);
}

TEST(FieldBoxObject, HitTestMovesEverywhereInside) {
  FakeApp app;
  CPWFieldBoxObject f(1, RECT{1500, 1500, 4500, 3000}, false, 1);
  // The points are device pixels. At 15 twips a pixel the frame spans (100,100) to (300,200), so
  // this is its centre.
  EXPECT_EQ(f.HitTest(POINT{200, 150}), 8);
  // One pixel inside the corner still gives the move code, not a code of its own for the corner.
  EXPECT_EQ(f.HitTest(POINT{101, 101}), 8);
  EXPECT_EQ(f.HitTest(POINT{20, 20}), -1);
  f.SetLock(true);
  // Locking changes the answer for the very same point from 8 to 15.
  EXPECT_EQ(f.HitTest(POINT{200, 150}), 15);
}

TEST(FieldBoxObject, PictureRectInTheFrame) {
  FakeApp app;
  struct Case {
    int h, v;
    RECT expect;
  };
  // A 400 x 200 picture scaled to a width of 3000 is 1500 high, which leaves 1500 of height to
  // share out. Vertical 0 puts the picture at the top, 1 at 1500 / 2 = 750 and 2 at 1500, while 3
  // stretches it over the whole frame. No width is left over, so the horizontal value changes
  // nothing in these cases.
  const Case cases[] = {
      {1, 2, RECT{0, 1500, 3000, 3000}}, {1, 3, RECT{0, 0, 3000, 3000}}, {0, 0, RECT{0, 0, 3000, 1500}},
      {2, 1, RECT{0, 750, 3000, 2250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
    CPWFieldBoxObject f(1, RECT{0, 0, 3000, 3000}, false, 1);
    f.SetHorizontalAlign(c.h);
    f.SetVerticalAlign(c.v);
    const RECT r = f.CalcImageRect(400, 200);
    EXPECT_EQ(r.left, c.expect.left);
    EXPECT_EQ(r.top, c.expect.top);
    EXPECT_EQ(r.right, c.expect.right);
    EXPECT_EQ(r.bottom, c.expect.bottom);
  }
  // A tall picture fills the height; one without extent keeps the frame.
  CPWFieldBoxObject f(1, RECT{0, 0, 3000, 1000}, false, 1);
  f.SetHorizontalAlign(1);
  // Here the height decides: 1000 high gives a width of 500, and centring puts the left edge at
  // (3000 - 500) / 2 = 1250.
  RECT r = f.CalcImageRect(100, 200);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.left, 1250);
  // Zero width and height give no ratio to scale by.
  r = f.CalcImageRect(0, 0);
  EXPECT_EQ(r.right - r.left, 3000);
}

TEST(FieldBoxObject, ImagesThroughTheList) {
  FakeApp app;
  TempDir dir;
  const std::string red = MakePng(dir, "red.png", "red");
  if (red.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string same = dir.file("copy.png");
  std::filesystem::copy_file(red, same);
  const std::string blue = MakePng(dir, "blue.png", "blue");
  // The data file lies in the pictures' own directory and is named as the trusted one before the
  // first AddImage; this test installs no consent object.
  std::ofstream(dir.file("data.csv")) << "red.png\r\n";
  app.doc->trustedDataFile = U(dir.file("data.csv"));

  CPWFieldBoxObject f(1, RECT{0, 0, 3000, 3000}, false, 1);
  f.SetImageForm(true);
  f.AddImage(U(red));
  const int32_t id = f.GetImageId();
  ASSERT_GT(id, 0);
  ASSERT_NE(app.doc->m_imageList.GetImageHolder(id), nullptr);
  // Another path while one is held: nothing.
  f.AddImage(U(blue));
  EXPECT_EQ(f.GetImageId(), id);
  // The same bytes under another name keep the id.
  EXPECT_EQ(f.ClearImage(U(same)), id);
  // Another picture drops it, and the list forgets it when no one else shows it.
  EXPECT_EQ(f.ClearImage(U(blue)), 0);
  EXPECT_EQ(app.doc->m_imageList.GetImageHolder(id), nullptr);

  // A picture another object shows stays in the list.
  f.AddImage(U(red));
  const int32_t again = f.GetImageId();
  auto* other = new CPWFieldBoxObject(2, RECT{0, 0, 10, 10}, false, 2);
  other->SetImageId(again);
  app.doc->AddPage();
  // The page now owns this box and the document deletes it. It has to be on a page before
  // ClearImage runs, since that is where it counts as still showing the picture.
  app.doc->GetPage(1).push_back(other);
  EXPECT_EQ(f.ClearImage(U("no such picture")), 0);
  EXPECT_NE(app.doc->m_imageList.GetImageHolder(again), nullptr);

  // Drawn over the whole frame's width at the bottom; no text, no outline.
  f.AddImage(U(red));
  f.SetHorizontalAlign(1);
  f.SetVerticalAlign(2);
  RecordingCanvas canvas;
  f.Draw(canvas);
  // 3000 wide makes the 2:1 picture 1500 high, and bottom alignment places it from 1500 to 3000.
  EXPECT_NE(std::find(canvas.calls.begin(), canvas.calls.end(), "DrawImage(0,1500,3000,3000)"), canvas.calls.end())
      << testing::PrintToString(canvas.calls);
  EXPECT_EQ(std::count_if(canvas.calls.begin(), canvas.calls.end(),
                          [](const std::string& c) { return c.rfind("DrawText", 0) == 0; }),
            0);
}

TEST(FieldBoxObject, GuideFrameOnlyOnScreen) {
  FakeApp app;
  app.settings->m_optionFlags = 0x40 | 0x20;
  CPWFieldBoxObject f(1, RECT{0, 0, 3000, 1000}, false, 1);
  f.SetText(u"x", false);
  RecordingCanvas screen;
  f.Draw(screen);
  // Built from the settings' colour, so the test does not depend on which colour is the default.
  // The pen is style 1, 15 twips wide, with no flags.
  const std::string guide = "SetPen(1,15," + std::to_string(app.settings->m_fieldBoxColor) + ",0x0)";
  EXPECT_EQ(std::count(screen.calls.begin(), screen.calls.end(), guide), 1) << testing::PrintToString(screen.calls);
  // The text box's own guide (pen flags 0x2000) is never drawn for field boxes.
  EXPECT_EQ(std::count_if(screen.calls.begin(), screen.calls.end(),
                          [](const std::string& c) { return c.rfind("SetPen(1,15,", 0) == 0 && c.find("0x2000") != std::string::npos; }),
            0);
  // Differs from the first canvas in IsPdf alone; the box and the option flags stay the same, so
  // the missing guide is due to the canvas.
  struct PdfLike : RecordingCanvas {
    bool IsPdf() const override { return true; }
  } pdf;
  f.Draw(pdf);
  EXPECT_EQ(std::count(pdf.calls.begin(), pdf.calls.end(), guide), 0);
}

TEST(FieldBoxObject, LegacyFormKeepsOrderAndRepeatOnly) {
  FakeApp app;
  CPWFieldBoxObject f(1, RECT{0, 0, 3000, 1000}, false, 12);
  // Each of these values differs from what a new box holds, so after reading it shows which ones
  // the record carried.
  f.SetRepeatData(false);
  f.SetImageForm(true);
  f.SetImageId(5);
  f.SetText(u"値", false);
  std::ostringstream out;
  {
    CUXArchive ar(out);
    f.Serialize(ar);
    ar.Close();
  }
  // Kept in a named string because the reading archive is given a bare pointer and length; the
  // bytes must stay alive until Serialize is done.
  const std::string bytes = out.str();
  std::unique_ptr<CPWFieldBoxObject> r(static_cast<CPWFieldBoxObject*>(CPWFieldBoxObject::CreateObject()));
  CUXArchive in(bytes.data(), bytes.size());
  r->Serialize(in);
  EXPECT_EQ(r->GetSequenceNumber(), 12);
  EXPECT_FALSE(r->IsRepeatData());
  // Set to true before writing but false after reading: the record leaves out the image form, and
  // likewise the image id below.
  EXPECT_FALSE(r->IsImageForm());
  EXPECT_EQ(r->GetImageId(), 0);
  EXPECT_EQ(S(r->GetFormatter().getText()), "値");
}

TEST(FieldBoxObject, SequenceNumberAndCopies) {
  FakeApp app;
  CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
  f.SetSequenceNumber(4, true);
  EXPECT_EQ(f.GetSequenceNumber(), 4);
  app.context.activeView = nullptr;
  // With true as the second argument the number changes only while there is an active view, so 5
  // is ignored and 4 stays. With false, as in the next call, it is set regardless.
  f.SetSequenceNumber(5, true);
  EXPECT_EQ(f.GetSequenceNumber(), 4);
  f.SetSequenceNumber(6, false);
  EXPECT_EQ(f.GetSequenceNumber(), 6);
  // The view is put back before the copying checks.
  app.context.activeView = &app.view;

  f.SetRepeatData(false);
  f.SetImageForm(true);
  f.SetImageId(3);
  f.SetDataCell(1, 2, 3);
  CPWFieldBoxObject copy(2, RECT{0, 0, 0, 0}, false, 0);
  // Copy takes over the sequence number, the repeat flag and the picture, but the merge record
  // still reads 0 in the copy.
  copy.Copy(f);
  EXPECT_EQ(copy.GetSequenceNumber(), 6);
  EXPECT_FALSE(copy.IsRepeatData());
  EXPECT_EQ(copy.GetImageId(), 3);
  EXPECT_EQ(copy.GetMergeRecord(), 0);
  CPWFieldBoxObject styled(3, RECT{0, 0, 0, 0}, false, 9);
  // CopyStyle takes the image form from the source yet leaves the box its own sequence number, 9.
  styled.CopyStyle(f);
  EXPECT_EQ(styled.GetSequenceNumber(), 9);
  EXPECT_TRUE(styled.IsImageForm());
}

// Printed pages carry neither guide frames nor the overflow mark.
TEST(FieldBoxObject, PrintedPagesHaveNoMarks) {
  FakeApp app;
  app.settings->m_optionFlags = 0x20 | 0x40 | 0x100;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  HDC dc = gdi::createContextForSurface(surface, 96);
  // Counts style 1 pens and polygons, then passes each call on to the real canvas, so drawing
  // still runs through GDI onto the cairo surface.
  struct Recording : CPWGdiCanvas {
    using CPWGdiCanvas::CPWGdiCanvas;
    int dotted = 0, polygons = 0;
    void SetPen(int style, float width, int32_t color, uint32_t flags) override {
      if (style == 1) ++dotted;
      CPWGdiCanvas::SetPen(style, width, color, flags);
    }
    void Polygon(const POINT* p, int n) override {
      ++polygons;
      CPWGdiCanvas::Polygon(p, n);
    }
  };
  // The frame is only 40 x 20 pixels, far too small for fifteen characters, so this box overflows
  // and gets the mark.
  CPWTextObject text(false, 1, RECT{0, 0, 600, 300});
  text.SetText(u"あいうえおかきくけこさしすせそ", false);
  CPWFieldBoxObject field(2, RECT{0, 0, 600, 300}, false, 1);
  for (bool printing : {false, true}) {
    SCOPED_TRACE(printing);
    // A new canvas for each pass starts both counters at 0. The printing flag is the only thing
    // that differs between the passes.
    Recording canvas(dc, nullptr);
    canvas.m_bPrinting = printing;
    text.Draw(canvas);
    field.Draw(canvas);
    // On screen there are two dotted pens, one for each box's guide frame, and one polygon, the
    // text box's overflow mark; the empty field box has nothing to overflow.
    EXPECT_EQ(canvas.dotted, printing ? 0 : 2);
    EXPECT_EQ(canvas.polygons, printing ? 0 : 1);
  }
  // The context goes before the surface it draws on.
  DeleteDC(dc);
  cairo_surface_destroy(surface);
}

TEST(FieldBoxObject, ClearImageNeverAsks) {
  FakeApp app;
  TempDir dir;
  const std::string outside = MakePng(dir, "c.png", "blue");
  if (outside.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  // Answers yes and counts how often it was asked, so the picture does load and any further prompt
  // would show in the count.
  AskingConsent consent;
  SetImageFileConsent(&consent);
  app.context.hasMainWindow = true;
  CPWFieldBoxObject f(1, RECT{0, 0, 100, 100}, false, 1);
  f.AddImage(U(outside));
  ASSERT_EQ(consent.asked, 1);
  ASSERT_GT(f.GetImageId(), 0);
  // Comparing the next value asks no one: the one prompt comes from AddImage.
  f.ClearImage(U(outside));
  EXPECT_EQ(consent.asked, 1);
  // The consent object is a local, so the global pointer to it is cleared before it goes out of
  // scope.
  SetImageFileConsent(nullptr);
}

}  // namespace field_object_test
