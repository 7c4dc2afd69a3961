// The page painter's choice of objects for the screen (the page's own, all
// of them) against the output's (shared objects, output switches, header and
// footer), and the selection handles it adds on a screen canvas. The output's
// page lists and marked objects are tested through the PDF output.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "doc_test_util.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_text_object.h"

namespace page_painter_test {

namespace {

std::vector<std::string>* g_log = nullptr;

class NotingObject : public CPWObject {
public:
  NotingObject(int32_t id, const char* name) : CPWObject(false, id, PWOBJ_RECT, 0), m_name(name) {}
  void Draw(CPWCanvas&) override {
    if (g_log) g_log->push_back(m_name);
  }
  void DrawTracker(HDC) override {
    if (g_log) g_log->push_back("handles " + m_name);
  }
  bool GetTrackerKey(TrackerKey& key) const override {
    key = m_key;
    return m_key.kind != 0;
  }
  std::string m_name;
  TrackerKey m_key;
};

// A small surface whose context maps page twips at 96 dpi, as a view sets it up.
struct Surface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
  HDC dc = nullptr;
  Surface() {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 15, 15, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
  }
  ~Surface() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

class PagePainter : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &log;
    for (int i = 0; i < 2; ++i) app.doc->AddPage();
  }
  void TearDown() override { g_log = nullptr; }
  NotingObject* Add(int32_t page, const char* name) {
    auto* o = new NotingObject(next++, name);
    app.doc->GetPage(page).push_back(o);
    return o;
  }
  // A header (band 0) or footer (band 1) object of the page.
  void AddBand(int band, int32_t page, const char* name) {
    auto& line = app.doc->m_hfObjects[band];
    while (line.size() < static_cast<size_t>(app.doc->GetPageCount())) line.push_back(new CPWObjectArray());
    line[page - 1]->push_back(new NotingObject(next++, name));
  }
  std::vector<std::string> Paint(int32_t page, uint32_t flags, CPWCanvas& canvas) {
    log.clear();
    PWPagePaint paint;
    paint.flags = flags;
    EXPECT_TRUE(DrawPageObjects(*app.doc, page, canvas, paint));
    return log;
  }

  doctest::FakeApp app;
  std::vector<std::string> log;
  int32_t next = 1;
};

using Names = std::vector<std::string>;

TEST_F(PagePainter, TheScreenShowsThePagesOwnObjectsTheOutputWhatItPrints) {
  Add(1, "shared")->SetOutputPageType(1);
  Add(1, "own1");
  Add(2, "plain");
  Add(2, "notOutput")->SetOutput(false);
  AddBand(0, 2, "header");
  AddBand(1, 2, "footer");
  doctest::RecordingCanvas canvas;
  EXPECT_EQ(Paint(2, 0, canvas), (Names{"plain", "notOutput"}));
  EXPECT_EQ(Paint(2, PWPagePaint::kOutput, canvas), (Names{"shared", "plain", "header", "footer"}));
  EXPECT_EQ(Paint(1, PWPagePaint::kOutput, canvas), (Names{"shared", "own1"}));
  // A page beyond the document draws only what other pages share.
  EXPECT_EQ(Paint(3, PWPagePaint::kOutput, canvas), (Names{"shared"}));
}

// The output of a page follows each change of what other pages share, though
// the shared objects are found once for many pages.
TEST_F(PagePainter, TheOutputFollowsEachChangeOfWhatOtherPagesShare) {
  NotingObject* shared = Add(1, "shared");
  Add(2, "plain");
  doctest::RecordingCanvas canvas;
  auto page2 = [&] { return Paint(2, PWPagePaint::kOutput, canvas); };
  EXPECT_EQ(page2(), (Names{"plain"}));
  shared->SetOutputPageType(1);
  EXPECT_EQ(page2(), (Names{"shared", "plain"}));
  shared->SetOutputPageType(0);
  EXPECT_EQ(page2(), (Names{"plain"}));
  shared->SetOutputPageType(2);
  shared->SetOutputPageArea(u"3");
  EXPECT_EQ(page2(), (Names{"plain"}));
  shared->SetOutputPageArea(u"2-3");
  EXPECT_EQ(page2(), (Names{"shared", "plain"}));
  shared->SetOutputPageType(1);
  shared->SetOutput(false);
  EXPECT_EQ(page2(), (Names{"plain"}));
  shared->SetOutput(true);
  EXPECT_EQ(page2(), (Names{"shared", "plain"}));
  // Moved to page 2 it is drawn there once, in its place, and page 1 shows it.
  app.doc->GetPage(1).clear();
  app.doc->GetPage(2).push_back(shared);
  EXPECT_EQ(page2(), (Names{"plain", "shared"}));
  EXPECT_EQ(Paint(1, PWPagePaint::kOutput, canvas), (Names{"shared"}));
  // Another object in its place, the list's size unchanged.
  auto* other = new NotingObject(next++, "other");
  other->SetOutputPageType(1);
  app.doc->GetPage(2).back() = other;
  app.doc->GetPage(1).push_back(shared);
  EXPECT_EQ(Paint(1, PWPagePaint::kOutput, canvas), (Names{"other", "shared"}));
  EXPECT_EQ(page2(), (Names{"shared", "plain", "other"}));
}

TEST_F(PagePainter, EachSelectedObjectDrawsItsHandlesOnTheScreenOnly) {
  Add(1, "a")->SetSelectedFlag(true);
  Add(1, "b");
  Add(1, "c")->SetSelectedFlag(true);
  Surface s;
  CPWGdiCanvas screen(s.dc, nullptr);
  EXPECT_EQ(Paint(1, PWPagePaint::kTrackers, screen), (Names{"a", "handles a", "b", "c", "handles c"}));
  EXPECT_EQ(Paint(1, 0, screen), (Names{"a", "b", "c"}));
  screen.m_bPrinting = true;
  EXPECT_EQ(Paint(1, PWPagePaint::kTrackers, screen), (Names{"a", "b", "c"}));
  doctest::RecordingCanvas pdfLike;
  EXPECT_EQ(Paint(1, PWPagePaint::kTrackers, pdfLike), (Names{"a", "b", "c"}));
}

TEST_F(PagePainter, HandlesThatALaterSelectedObjectDrawsAgainAreLeftOut) {
  const CPWObject::TrackerKey k{1, RECT{0, 0, 300, 300}, false};
  CPWObject::TrackerKey locked = k, other = k;
  locked.locked = true;
  other.frame.right = 301;
  auto add = [&](const char* name, const CPWObject::TrackerKey& key, bool selected) {
    NotingObject* o = Add(1, name);
    o->m_key = key;
    o->SetSelectedFlag(selected);
  };
  add("under", k, true);
  add("keyless", CPWObject::TrackerKey{}, true);
  add("lockedUnder", locked, true);
  add("top", k, true);
  add("otherFrame", other, true);
  add("unselectedOver", other, false);
  add("keylessOver", CPWObject::TrackerKey{}, true);
  Surface s;
  CPWGdiCanvas screen(s.dc, nullptr);
  EXPECT_EQ(Paint(1, PWPagePaint::kTrackers, screen),
            (Names{"under", "keyless", "handles keyless", "lockedUnder", "handles lockedUnder", "top", "handles top",
                   "otherFrame", "handles otherFrame", "unselectedOver", "keylessOver", "handles keylessOver"}));
}

// Boxes stacked as a large page stacks them, beside each other close enough
// for their handles to meet, all selected: the picture without the handles
// drawn again is the one each object's handles drawn after it make.
TEST_F(PagePainter, LeavingOutHandlesDrawnAgainKeepsThePicture) {
  auto fill = [&](bool lockSome) {
    int32_t id = 1;
    for (int layer = 0; layer < 3; ++layer)
      for (int column = 0; column < 4; ++column) {
        const LONG x = 300 + column * 280, y = 300 + (column % 2) * 100;
        const RECT r{x, y, x + 260, y + 200};
        CPWObject* o = nullptr;
        if (column == 0) o = new CPWRectObject(false, id, r);
        else if (column == 3) o = new CPWFieldBoxObject(id, r, false, id);
        else {
          auto* t = new CPWTextObject(false, id, r);
          t->SetText(icu::UnicodeString::fromUTF8("T" + std::to_string(id)), false);
          o = t;
        }
        o->SetSelectedFlag(true);
        if (lockSome && layer == 1 && column == 1) o->SetLock(true);
        app.doc->GetPage(1).push_back(o);
        ++id;
      }
  };
  for (bool lockSome : {false, true}) {
    for (CPWObject* o : app.doc->GetPage(1)) delete o;
    app.doc->GetPage(1).clear();
    fill(lockSome);
    Surface painted, each;
    CPWGdiCanvas screen(painted.dc, nullptr);
    // Both drawn for the view, with its labels.
    const PWDrawnAt forView{app.view.Scale(), &app.view, app.doc.get()};
    screen.SetDrawnAt(forView);
    PWPagePaint paint;
    paint.flags = PWPagePaint::kTrackers;
    ASSERT_TRUE(DrawPageObjects(*app.doc, 1, screen, paint));
    CPWGdiCanvas plain(each.dc, nullptr);
    plain.SetDrawnAt(forView);
    for (CPWObject* o : app.doc->GetPage(1)) {
      o->Draw(plain);
      o->DrawTracker(each.dc);
    }
    cairo_surface_flush(painted.surface);
    cairo_surface_flush(each.surface);
    const int stride = cairo_image_surface_get_stride(each.surface);
    const unsigned char* a = cairo_image_surface_get_data(painted.surface);
    const unsigned char* b = cairo_image_surface_get_data(each.surface);
    size_t differ = 0, handlePixels = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        const uint32_t pa = reinterpret_cast<const uint32_t*>(a + y * stride)[x] & 0xFFFFFF;
        const uint32_t pb = reinterpret_cast<const uint32_t*>(b + y * stride)[x] & 0xFFFFFF;
        differ += pa != pb;
        handlePixels += pb == 0x0000A0 || pb == 0x999999;
      }
    EXPECT_EQ(differ, 0u) << "locked: " << lockSome;
    EXPECT_GT(handlePixels, 100u) << "locked: " << lockSome;
  }
}

TEST_F(PagePainter, StopEndsThePaintingAndFirstTakesItUp) {
  Add(1, "a");
  Add(1, "b");
  AddBand(0, 1, "header1");
  AddBand(0, 1, "header2");
  doctest::RecordingCanvas canvas;
  PWPagePaint paint;
  paint.flags = 0;
  paint.stop = [this] { return log.size() == 1; };
  EXPECT_FALSE(DrawPageObjects(*app.doc, 1, canvas, paint));
  EXPECT_EQ(log, (Names{"a"}));
  // Taken up again after the object it stopped at: the rest, once each.
  log.clear();
  paint.first = 1;
  paint.stop = nullptr;
  EXPECT_TRUE(DrawPageObjects(*app.doc, 1, canvas, paint));
  EXPECT_EQ(log, (Names{"b"}));
  paint.first = 0;
  log.clear();
  paint.flags = PWPagePaint::kOutput;
  paint.stop = [this] { return log.size() == 3; };
  EXPECT_FALSE(DrawPageObjects(*app.doc, 1, canvas, paint));
  EXPECT_EQ(log, (Names{"a", "b", "header1"}));
}


// A white surface whose context maps page twips as the mapping does.
struct MappedSurface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 360, 260);
  HDC dc = nullptr;
  explicit MappedSurface(const ViewMapping& mapping) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, 96);
    mapping.ApplyToDC(dc);
  }
  ~MappedSurface() {
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  MappedSurface(const MappedSurface&) = delete;
  MappedSurface& operator=(const MappedSurface&) = delete;
  std::vector<uint32_t> Pixels() {
    cairo_surface_flush(surface);
    std::vector<uint32_t> out;
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < 260; ++y)
      for (int x = 0; x < 360; ++x) out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    return out;
  }
};

ViewMapping MappingAt(double zoom, POINT origin) {
  ViewMapping m;
  m.zoom = zoom;
  m.origin = origin;
  m.pageWidth = 12240;
  m.pageHeight = 15840;
  return m;
}

// Two views of the document at two zooms, each painting its objects in bands between the
// other's, and a thumbnail painting in bands while a third view zooms: each picture is the
// one a fresh drawing at its own zoom gives, whatever view or document is active or zoomed
// last. The labels' fonts and places and the text boxes' guide frames are the parts measured
// in pixels; the labels show as the drawn document's settings say.
TEST_F(PagePainter, EachDrawingKeepsItsOwnZoomWhileOthersDrawAndZoom) {
  app.doc->m_showObjectNames = true;
  app.doc->m_showSequenceNumbers = true;
  app.settings->m_optionFlags |= 0x20;  // text boxes' guide frames
  int32_t id = 1;
  for (int i = 0; i < 3; ++i) {
    const LONG x = 700 + i * 1100, y = 600 + i * 500;
    auto* t = new CPWTextObject(false, id++, RECT{x, y, x + 900, y + 500});
    t->SetText(icu::UnicodeString::fromUTF8("box " + std::to_string(i)), false);
    app.doc->GetPage(1).push_back(t);
    app.doc->GetPage(1).push_back(new CPWFieldBoxObject(id, RECT{x, y + 900, x + 900, y + 1300}, false, id));
    ++id;
  }
  ViewMapping near = MappingAt(1.0, POINT{5, 7}), far = MappingAt(2.0, POINT{-40, -30});
  // The thumbnail: a page at 100 % shrunk into its picture.
  ViewMapping upright = MappingAt(1.0, POINT{0, 0});
  const ViewMapping shrunk = MappingAt(0.25, POINT{2, 2});
  struct Drawing {
    const ViewMapping& drawn;
    const ViewMapping& device;
  };
  const Drawing drawings[] = {{near, near}, {far, far}, {upright, shrunk}};
  auto drawnAt = [&](const Drawing& d) { return PWDrawnAt{d.drawn.Scale(), &d.drawn, app.doc.get()}; };

  // Each alone, its view the active one and the document's zoom its own.
  std::vector<std::vector<uint32_t>> fresh;
  for (const Drawing& d : drawings) {
    app.context.activeView = const_cast<ViewMapping*>(&d.drawn);
    app.doc->m_viewScale = d.drawn.Scale();
    MappedSurface s(d.device);
    CPWGdiCanvas canvas(s.dc, nullptr);
    canvas.SetDrawnAt(drawnAt(d));
    PWPagePaint whole;
    whole.flags = 0;
    ASSERT_TRUE(DrawPageObjects(*app.doc, 1, canvas, whole));
    fresh.push_back(s.Pixels());
  }

  // Interleaved: one object a band, in turn; before each band another view is active and
  // has zoomed, its document one that shows no labels.
  ViewMapping zooming = MappingAt(0.5, POINT{11, 3});
  app.context.activeView = &zooming;
  CPenwickDoc other;
  other.m_showObjectNames = false;
  other.m_showSequenceNumbers = false;
  app.context.activeDoc = &other;
  std::vector<std::unique_ptr<MappedSurface>> surfaces;
  std::vector<std::unique_ptr<CPWGdiCanvas>> canvases;
  for (const Drawing& d : drawings) {
    surfaces.push_back(std::make_unique<MappedSurface>(d.device));
    canvases.push_back(std::make_unique<CPWGdiCanvas>(surfaces.back()->dc, nullptr));
    canvases.back()->SetDrawnAt(drawnAt(d));
  }
  std::vector<size_t> next(3, 0);
  const double zooms[] = {0.5, 3.0, 1.5, 0.25};
  const size_t count = app.doc->GetPage(1).size();
  for (size_t band = 0; band < count; ++band)
    for (size_t i = 0; i < 3; ++i) {
      zooming.zoom = zooms[(band * 3 + i) % 4];
      app.doc->m_viewScale = zooming.Scale();
      PWPagePaint paint;
      paint.flags = 0;
      paint.first = next[i];
      paint.next = &next[i];
      paint.stop = [] { return true; };
      DrawPageObjects(*app.doc, 1, *canvases[i], paint);
      ASSERT_EQ(next[i], band + 1);
    }
  app.context.activeDoc = app.doc.get();
  const char* names[] = {"the view at 100 %", "the view at 200 %", "the thumbnail"};
  for (size_t i = 0; i < 3; ++i) {
    canvases[i].reset();
    const std::vector<uint32_t> pixels = surfaces[i]->Pixels();
    size_t differ = 0, labelPixels = 0;
    for (size_t k = 0; k < pixels.size(); ++k) {
      differ += pixels[k] != fresh[i][k];
      labelPixels += fresh[i][k] == 0x9C0000;
    }
    EXPECT_EQ(differ, 0u) << names[i];
    EXPECT_GT(labelPixels, 10u) << names[i];
  }
  // The two zooms draw labels of two sizes: the check compares what differs.
  EXPECT_NE(fresh[0], fresh[1]);
}
}  // namespace

}  // namespace page_painter_test
