// The page view in the main frame under Qt's offscreen platform: the paper
// against poppler's own pdftoppm, the objects over it, paging and zoom
// commands and their states, and the position indicator.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../commands/document/tests/format_test_util.h"
#include "../../window/tests/window_test_util.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/dialog_models.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "fptest/assemble_pdf.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_object.h"
#include "pagectl/pdfctrl_document.h"
#include "uicommon/qm_status_bar.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/frame_dialogs.h"
#include "window/print_dlg.h"
#include "window/main_frame.h"

using namespace wintest;

namespace {

const icu::UnicodeString kViewExample = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");
const std::string kViewPaper = FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf";

int Sh(const std::string& command) { return std::system(command.c_str()); }

struct ViewFixture {
  ViewFixture() {
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
  }
  CPenwickView* Open(const icu::UnicodeString& path) {
    doc = frame->OpenDocumentFile(path);
    if (!doc) return nullptr;
    CChildFrame* child = frame->GetActiveChild();
    view = child ? child->GetPenwickView() : nullptr;
    QCoreApplication::processEvents();
    return view;
  }
  bool Enabled(uint32_t id) {
    CCmdUI ui(id);
    frame->OnUpdateCommand(ui);
    return ui.m_bEnabled;
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
};

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
         0xFFFFFF;
}

// A picture's pixels row by row (RGB).
std::vector<uint32_t> Pixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x) out.push_back(row[x] & 0xFFFFFF);
  }
  return out;
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return d;
}

// The visible page of the view at a zoom against pdftoppm of the paper at
// the same resolution: outside the objects (their frames widened by 8 pixels)
// almost no pixel may differ; inside them the objects must show.
void ComparePaper(ViewFixture& f, double percent, const std::string& dir) {
  f.view->SetZoomPercent(percent);
  QCoreApplication::processEvents();
  const int dpi = static_cast<int>(96 * percent / 100);
  const std::string base = dir + "/paper" + std::to_string(dpi);
  ASSERT_EQ(Sh("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + kViewPaper + "' '" + base + "'"), 0);
  cairo_surface_t* ref = cairo_image_surface_create_from_png((base + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(ref), CAIRO_STATUS_SUCCESS);
  cairo_surface_t* shown = f.view->RenderView();
  const int rw = cairo_image_surface_get_width(ref), rh = cairo_image_surface_get_height(ref);
  const int sw = cairo_image_surface_get_width(shown), sh = cairo_image_surface_get_height(shown);
  const POINT o = f.view->GetPageOrigin();
  // Where the objects are, in client pixels.
  std::vector<RECT> masks;
  for (CPWObject* obj : f.doc->GetPage(f.doc->m_currentPage)) {
    RECT r{0, 0, 0, 0};
    obj->GetRect(r, 1);
    PageArea a;
    a.rect = r;
    a.margin = 8;
    masks.push_back(f.view->PageAreaToDevice(a));
  }
  ASSERT_FALSE(masks.empty());
  int compared = 0, apart = 0, objectPixels = 0, insideObjects = 0;
  for (int y = std::max<int>(0, o.y); y < std::min<int>(sh, o.y + rh); ++y)
    for (int x = std::max<int>(0, o.x); x < std::min<int>(sw, o.x + rw); ++x) {
      bool masked = false;
      for (const RECT& m : masks) masked = masked || (x >= m.left && x < m.right && y >= m.top && y < m.bottom);
      const uint32_t p = Pixel(shown, x, y);
      const int rx = x - o.x, ry = y - o.y;
      if (masked) {
        ++insideObjects;
        objectPixels += Distance(p, Pixel(ref, rx, ry)) > 64;
        continue;
      }
      // The two renderers smooth glyph edges their own way: a pixel is apart
      // when nothing within a pixel of it in the reference comes close.
      ++compared;
      int best = 255;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (rx + dx >= 0 && ry + dy >= 0 && rx + dx < rw && ry + dy < rh)
            best = std::min(best, Distance(p, Pixel(ref, rx + dx, ry + dy)));
      apart += best > 48;
    }
  cairo_surface_destroy(ref);
  EXPECT_GT(compared, 100000);
  // Measured: under 0.1 % at 100 %, about 0.24 % (glyph edges) at 150 %.
  EXPECT_LE(apart, compared / 250) << apart << " of " << compared << " at " << percent << "%";
  // The objects are drawn over the paper.
  EXPECT_GT(objectPixels, insideObjects / 100) << percent << "%";
}

}  // namespace

TEST(PageView, PaperMatchesPdftoppmAt100And150Percent) {
  if (Sh("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  ASSERT_EQ(f.view->GetCurrentPageNumber(), 1);
  // It opens at the page's top-left corner.
  EXPECT_EQ(f.view->GetPageOrigin().y, CPenwickView::kPageMargin);
  ComparePaper(f, 100, Environment().root);
  EXPECT_DOUBLE_EQ(f.view->zoom, 1.0);
  // What the window shows is that picture, pixel for pixel.
  const QImage shot = f.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  cairo_surface_t* picture = f.view->RenderView();
  ASSERT_EQ(shot.width(), cairo_image_surface_get_width(picture));
  ASSERT_EQ(shot.height(), cairo_image_surface_get_height(picture));
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) differing += (shot.pixel(x, y) & 0xFFFFFF) != Pixel(picture, x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_FLOAT_EQ(f.doc->m_viewScale, 1.0f);
  ComparePaper(f, 150, Environment().root);
  EXPECT_DOUBLE_EQ(f.view->zoom, 1.5);
}

// A view's picture is, pixel for pixel, that of a new view of its document
// in a window of the same size at its zoom and scroll position.
void SameAsNewView(ViewFixture& f, CPenwickView& a, const char* step) {
  // What the view shows now, before a new view's page change deselects the objects (they are
  // selected again for it).
  cairo_surface_t* shown = a.RenderView();
  const int w = cairo_image_surface_get_width(shown), h = cairo_image_surface_get_height(shown);
  const std::vector<uint32_t> kept = Pixels(shown);
  std::vector<CPWObject*> selected;
  for (CPWObject* o : f.doc->GetPage(f.doc->m_currentPage))
    if (o && o->IsSelected()) selected.push_back(o);
  CPenwickView b(f.doc);
  for (CPWObject* o : selected) o->SetSelect(true, true);
  b.setHorizontalScrollBarPolicy(a.horizontalScrollBarPolicy());
  b.setVerticalScrollBarPolicy(a.verticalScrollBarPolicy());
  b.resize(a.size());
  b.show();
  QCoreApplication::processEvents();
  b.SetZoomPercent(a.GetZoomRatio() * 100);
  b.horizontalScrollBar()->setValue(a.horizontalScrollBar()->value());
  b.verticalScrollBar()->setValue(a.verticalScrollBar()->value());
  ASSERT_EQ(b.viewport()->size(), a.viewport()->size()) << step;
  ASSERT_EQ(b.GetPageOrigin().x, a.GetPageOrigin().x) << step;
  ASSERT_EQ(b.GetPageOrigin().y, a.GetPageOrigin().y) << step;
  cairo_surface_t* made = b.RenderView();
  ASSERT_EQ(cairo_image_surface_get_width(made), w) << step;
  ASSERT_EQ(cairo_image_surface_get_height(made), h) << step;
  const std::vector<uint32_t> fresh = Pixels(made);
  int differing = 0;
  for (size_t i = 0; i < fresh.size(); ++i) differing += kept[i] != fresh[i];
  EXPECT_EQ(differing, 0) << step;
}

// What the view keeps between paints (the paper, the grey around the page)
// and builds again in parts gives, pixel for pixel, the picture that a new
// view of the document paints at the same zoom and scroll position.
TEST(PageView, KeptPictureEqualsANewViewsPicture) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  CPenwickView& a = *f.view;
  // Both with the same window: scroll bars always shown.
  a.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  a.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto sameAsNew = [&](const char* step) { SameAsNewView(f, a, step); };
  a.SetZoomPercent(150);
  QCoreApplication::processEvents();
  a.InvalidateMiddleground();
  sameAsNew("150 %, objects drawn again");
  a.verticalScrollBar()->setValue(a.verticalScrollBar()->value() + 300);
  a.horizontalScrollBar()->setValue(a.horizontalScrollBar()->value() + 100);
  QCoreApplication::processEvents();
  sameAsNew("scrolled");
  a.SetZoomPercent(50);
  QCoreApplication::processEvents();
  sameAsNew("50 %, the page centred");
  // Drawn (or finished by the turns) while another view of the document
  // shows it at another zoom: what depends on the zoom (the labels' font)
  // is this view's own.
  {
    CPenwickView other(f.doc);
    other.resize(a.size());
    other.show();
    QCoreApplication::processEvents();
    other.SetZoomPercent(75);
    a.InvalidateMiddleground();
    a.RenderView();
  }
  sameAsNew("drawn while another view showed another zoom");
  // Feedback drawn across the page and the grey beside it goes when the
  // objects are drawn again.
  const POINT o = a.GetPageOrigin();
  HDC dc = gdi::createContextForSurface(a.RenderViewForDrawing(), 96);
  ASSERT_TRUE(dc);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, o.x - 20, o.y - 5, o.x + 40, o.y + 40);
  DeleteDC(dc);
  ASSERT_EQ(Pixel(a.RenderView(), o.x - 5, o.y + 5), 0u);
  a.InvalidateMiddleground();
  sameAsNew("after feedback beside the page");
  EXPECT_EQ(Pixel(a.RenderView(), o.x - 5, o.y + 5), 0xABABABu);
}

namespace {

// A paper of blank pages of the sizes given (points), in the test folder.
icu::UnicodeString BlankPaper(const std::string& name, const std::vector<std::pair<double, double>>& sizes) {
  const std::string pdf = Environment().root + "/" + name;
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), sizes.front().first, sizes.front().second);
  cairo_t* cr = cairo_create(surface);
  for (const auto& [w, h] : sizes) {
    cairo_pdf_surface_set_size(surface, w, h);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return icu::UnicodeString::fromUTF8(pdf);
}

// A hash of a picture's pixels.
uint64_t PictureHash(cairo_surface_t* s) {
  uint64_t h = 14695981039346656037ull;
  for (uint32_t pixel : Pixels(s)) h = (h ^ pixel) * 1099511628211ull;
  return h;
}

// A view drawn whole twice from one state keeps that drawing and shows it
// again on a full redraw: each change below (of the objects, their marks and
// labels, the merge data, the zoom or the page's turn) shows on the next full
// redraw as a new view draws it.
struct RedrawStep {
  const char* what;
  std::function<void()> change;
};

void ExpectRedrawsShowEachChange(ViewFixture& f, const std::vector<RedrawStep>& steps) {
  CPenwickView& a = *f.view;
  a.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  a.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto redraw = [&a] {
    a.ResetView(false, false);
    return PictureHash(a.RenderView());
  };
  for (const RedrawStep& step : steps) {
    redraw();
    const uint64_t before = redraw();
    step.change();
    PaintsDone(a);
    EXPECT_NE(redraw(), before) << step.what << ": the step changes nothing shown";
    SameAsNewView(f, a, step.what);
  }
}

}  // namespace

TEST(PageView, FullRedrawAfterEachChangeShowsWhatANewViewShows) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  f.view->SetZoomPercent(100);
  // A box beside the example's field and text boxes.
  CPWObject* box = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{400, 400, 2400, 1900}, {}, 0, 0);
  f.doc->AddPWObject(1, box, true, false, true, false);
  f.frame->OnCommand(cmdid::kSelectMode);
  auto command = [&f](uint32_t id) { return [&f, id] { f.frame->OnCommand(id); }; };
  ExpectRedrawsShowEachChange(
      f, {
             {"a click: the box selected and focused",
              [&] {
                RECT r;
                box->GetRect(r, 1);
                // On its frame: the hollow box is hit there.
                const POINT p = f.view->LogicalToDevice(POINT{r.left, (r.top + r.bottom) / 2});
                QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
                ASSERT_TRUE(box->IsSelected());
              }},
             {"the box moved", command(cmdid::kNudgeRight)},
             {"undone", command(cmdid::kUndo)},
             {"redone", command(cmdid::kRedo)},
             {"names shown", command(cmdid::kShowObjectNames)},
             {"merge order shown", command(cmdid::kShowMergeOrder)},
             {"another merge record",
              [&] {
                ASSERT_TRUE(SetDataSourceText(*f.doc, "Zeta Holdings,45001,77,99999\n"));
                ApplyDataSourceRow(*f.doc, true);
              }},
             {"zoomed in", [&] { f.view->SetZoomPercent(150); }},
             {"zoomed back", [&] { f.view->SetZoomPercent(100); }},
             {"the page turned right", command(cmdid::kRotateRight)},
             // Half a turn keeps the page's size and place in the window.
             {"the page upside down", command(cmdid::kRotate180)},
             {"turned back", command(cmdid::kRotateLeft)},
         });
}

TEST(PageView, FullRedrawAfterAPageSwitchShowsThatPage) {
  ViewFixture f;
  // Two pages of one size, a box on each in another place.
  ASSERT_TRUE(f.Open(BlankPaper("two pages.pdf", {{200, 200}, {200, 200}})));
  ASSERT_EQ(f.view->GetPageCount(), 2);
  f.view->SetZoomPercent(100);
  for (int32_t page : {1, 2}) {
    const LONG at = page * 600;
    CPWObject* box = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{at, at, at + 900, at + 900}, {}, 0, 0);
    f.doc->AddPWObject(page, box, true, false, false, false);
    box->SetFillColor(0);
  }
  // A field box without line or fill, shown only by the field guides (off), and no text box.
  CPWObject* field = f.doc->NewPWObject2(-1, PWOBJ_FIELDBOX, RECT{1500, 300, 2600, 700}, {}, 0, 0);
  f.doc->AddPWObject(1, field, true, false, false, false);
  field->SetLineColor(-1);
  field->SetFillColor(-1);
  // As the window program runs: the settings' options, the document's updates reaching its views.
  AppContext& app = GetAppContext();
  CPWSettings settings;
  settings.m_optionFlags &= ~0x40;
  struct Restore {
    AppContext& app;
    CPWSettings* settings;
    bool window;
    ~Restore() {
      app.settings = settings;
      app.hasMainWindow = window;
    }
  } restore{app, app.settings, app.hasMainWindow};
  app.settings = &settings;
  app.hasMainWindow = true;
  // Page 1's only text box grouped with a box: the text guides frame it, the group holds it.
  settings.m_optionFlags &= ~0x20;
  CPWObject* text = f.doc->NewPWObject2(-1, PWOBJ_TEXT, RECT{300, 2000, 1800, 2600}, {}, 0, 0);
  f.doc->AddPWObject(1, text, true, false, false, false);
  CPWObject* beside = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{2000, 2000, 2400, 2600}, {}, 0, 0);
  f.doc->AddPWObject(1, beside, true, false, false, false);
  f.frame->OnCommand(cmdid::kSelectMode);
  f.doc->DeselectAllExcept(-1);
  text->SetSelect(true, true);
  beside->SetSelect(true, true);
  f.frame->OnCommand(cmdid::kGroup);
  ASSERT_EQ(f.doc->CountPWObjects(PWOBJ_GROUP, PWOBJ_GROUP), 1);
  f.doc->DeselectAllExcept(-1);
  f.doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
  // The guides that a run of field boxes turns on and its end turns off show as painted too.
  auto guides = [&](bool on) {
    if (on) {
      f.doc->m_bContinuous = true;
      f.doc->CheckInsertTextAndFieldBox(22);
    } else {
      f.doc->SetInsertMode(0);
    }
    ASSERT_EQ((settings.m_optionFlags & 0x40) != 0, on);
    PaintsDone(*f.view);
    SameAsNewView(f, *f.view, on ? "field guides on, as painted" : "field guides off, as painted");
  };
  ExpectRedrawsShowEachChange(f, {
                                     {"the next page", [&] { f.frame->OnCommand(32773); }},
                                     {"the first page again", [&] { f.frame->OnCommand(32771); }},
                                     {"field guides on for a run of field boxes", [&] { guides(true); }},
                                     {"field guides off at its end", [&] { guides(false); }},
                                     {"text guides on for a run of text boxes",
                                      [&] {
                                        f.doc->CheckInsertTextAndFieldBox(4);
                                        ASSERT_NE(settings.m_optionFlags & 0x20, 0);
                                        PaintsDone(*f.view);
                                        SameAsNewView(f, *f.view, "text guides on, as painted");
                                      }},
                                 });
}

namespace {

// A 200 x 200-point page whose only mark is a square annotation (black,
// 50 to 150 points, printable), written with its cross-reference table.
std::string WriteAnnotatedPaper(const std::string& path) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 4 /C [0 0 0] /AP << /N 5 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 20 >>\nstream\n0 g 0 0 100 100 re f\nendstream",
      "<< /Length 0 >>\nstream\n\nendstream",
  };
  const std::string pdf = fptest::AssemblePdf(objects);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

// The annotations command shows and hides the paper's annotations.
TEST(PageView, AnnotationsShowOnlyWhileTheStyleBitIsClear) {
  ViewFixture f;
  const std::string pdf = WriteAnnotatedPaper(Environment().root + "/annotated.pdf");
  ASSERT_FALSE(pdf.empty());
  ASSERT_TRUE(f.Open(icu::UnicodeString::fromUTF8(pdf)));
  f.view->SetZoomPercent(100);
  // The square's middle: 100 points in, 133 pixels at 100 %.
  auto middle = [&] {
    QCoreApplication::processEvents();
    const POINT o = f.view->GetPageOrigin();
    return Pixel(f.view->RenderView(), o.x + 133, o.y + 133);
  };
  const bool hidden = f.view->GetCtrlStyle() & CPenwickView::kStyleHideAnnotations;
  EXPECT_EQ(middle(), hidden ? 0xFFFFFFu : 0u);
  f.frame->OnCommand(33667);
  EXPECT_EQ(middle(), hidden ? 0u : 0xFFFFFFu);
  f.frame->OnCommand(33667);
  EXPECT_EQ(middle(), hidden ? 0xFFFFFFu : 0u);
}

TEST(PageView, ZoomCommandsStopAtTheLimitsAndTheBoxShowsTheZoom) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  QComboBox* box = f.frame->GetZoomList();
  ASSERT_TRUE(box);
  f.view->SetZoomPercent(150);
  EXPECT_EQ(box->currentText(), "150%");
  f.view->SetZoomPercent(12.5);
  EXPECT_EQ(box->currentText(), "12.5%");
  EXPECT_TRUE(f.Enabled(32778));
  EXPECT_TRUE(f.Enabled(32779));
  f.frame->OnCommand(32779);  // one step down from 12.5
  EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), 0.10);
  EXPECT_FALSE(f.Enabled(32779));
  EXPECT_TRUE(f.Enabled(32778));
  f.view->SetZoomPercent(99999);  // clamped
  EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), 64.0);
  EXPECT_FALSE(f.Enabled(32778));
  EXPECT_TRUE(f.Enabled(32779));
  f.frame->OnCommand(32779);
  EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), 32.0);
  // A 200 x 200-inch page region at 6400 %: the window's picture stays the
  // window's size.
  cairo_surface_t* s = f.view->RenderView();
  EXPECT_LE(cairo_image_surface_get_width(s), 1280);
  // Fit width and whole page toggle with the zoom view.
  f.frame->OnCommand(32777);
  EXPECT_EQ(f.view->GetViewMode(), CPenwickView::kViewFitWidth);
  f.frame->OnCommand(32777);
  EXPECT_EQ(f.view->GetViewMode(), CPenwickView::kViewZoom);
  f.frame->OnCommand(32776);
  EXPECT_EQ(f.view->GetViewMode(), CPenwickView::kViewWholePage);
  const SIZE page = f.view->GetRotationPageSize(1);
  const RECT client = f.view->GetClientRect();
  EXPECT_LE(page.cy * f.view->zoom * 96 / 1440, client.bottom);
}

TEST(PageView, PositionIndicatorInMillimetresAlsoOnATurnedPage) {
  ViewFixture f;
  if (CPWSettings* s = GetAppContext().settings) s->m_unitType = 0;
  // A landscape paper of 16838 x 11906 twips, shown turned by 90 degrees.
  const std::string pdf = Environment().root + "/landscape.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 16838 / 20.0, 11906 / 20.0);
  cairo_t* cr = cairo_create(surface);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  ASSERT_TRUE(f.Open(kViewExample));
  f.view->SetZoomPercent(100);
  const POINT o = f.view->GetPageOrigin();
  // The control's logical point (1440, 2880) is 96 and 192 pixels in.
  EXPECT_EQ(f.view->GetPositionText(POINT{o.x + 96, o.y + 192}), u"X=25.4 Y=50.8 mm");
  EXPECT_EQ(f.view->GetPositionText(POINT{o.x - 4, o.y + 10}), u"");
  // The status bar's position pane follows the pointer.
  QTest::mouseMove(f.view->viewport(), QPoint(o.x + 96, o.y + 192));
  EXPECT_EQ(f.frame->GetStatusBar()->GetPaneText(2), u"X=25.4 Y=50.8 mm");
  ASSERT_TRUE(f.Open(icu::UnicodeString::fromUTF8(pdf)));
  f.doc->m_pPdfDocument->setPageRotation(1, 90);
  f.view->ResetView(true, true);
  f.view->SetZoomPercent(100);
  const SIZE turned = f.view->GetRotationPageSize(1);
  EXPECT_EQ(turned.cx, 11906);
  EXPECT_EQ(turned.cy, 16838);
  // The client point 96, 192 pixels in is the page's (1440, 2880) as
  // displayed, which is the control's (2880, 11906 - 1440).
  const POINT t = f.view->GetPageOrigin();
  const POINT logical = f.view->ClientToLogical(POINT{t.x + 96, t.y + 192});
  EXPECT_EQ(logical.x, 2880);
  EXPECT_EQ(logical.y, 11906 - 1440);
  EXPECT_EQ(f.view->GetPositionText(POINT{t.x + 96, t.y + 192}), u"X=25.4 Y=50.8 mm");
  // The control's point (1440, 2880) on that page.
  EXPECT_EQ(CPenwickView::PositionText(POINT{1440, 2880}, 90, turned, true), u"X=159.2 Y=25.4 mm");
  EXPECT_EQ(CPenwickView::PositionText(POINT{1440, 2880}, 0, turned, true), u"X=25.4 Y=50.8 mm");
  EXPECT_EQ(CPenwickView::PositionText(POINT{1440, 2880}, 0, turned, false), u"X=1.00 Y=2.00 in");
  EXPECT_EQ(CPenwickView::PositionText(POINT{-1, 2880}, 0, turned, true), u"");
}

TEST(PageView, InvalidationFromTheModelIsMappedByTheView) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  f.view->SetZoomPercent(200);
  const POINT o = f.view->GetPageOrigin();
  PageArea a;
  a.page = 1;
  a.rect = RECT{1440, 720, 2880, 1440};
  a.margin = 3;
  const RECT d = f.view->PageAreaToDevice(a);
  EXPECT_EQ(d.left, o.x + 192 - 3);
  EXPECT_EQ(d.top, o.y + 96 - 3);
  EXPECT_EQ(d.right, o.x + 384 + 3);
  EXPECT_EQ(d.bottom, o.y + 192 + 3);
}

TEST(PageView, PagesClipTheirObjectsAndShowOnlyTheirOwn) {
  ViewFixture f;
  // Two pages of 200 x 200 points, then one of 600 x 800 twips.
  ASSERT_TRUE(f.Open(BlankPaper("pages.pdf", {{200, 200}, {200, 200}, {30, 40}})));
  ASSERT_EQ(f.view->GetPageCount(), 3);
  f.view->SetZoomPercent(100);
  // A black box on page 3 reaching past its page, set to print on 1 and 3.
  CPWObject* box = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{150, 150, 1500, 1500}, {}, 0, 0);
  f.doc->AddPWObject(3, box, true, false, false, false);
  box->SetFillColor(0);
  box->SetOutputPageType(2);
  box->SetOutputPageArea(u"1,3");
  // A selected box on page 1.
  CPWObject* first = f.doc->NewPWObject2(-1, PWOBJ_RECT, RECT{150, 150, 300, 300}, {}, 0, 0);
  f.doc->AddPWObject(1, first, true, false, false, false);
  first->SetSelect(true, false);

  auto black = [&](int x, int y) {
    cairo_surface_t* s = f.view->RenderView();
    const POINT o = f.view->GetPageOrigin();
    return Pixel(s, o.x + x, o.y + y) == 0;
  };
  f.view->InvalidateMiddleground();
  EXPECT_FALSE(black(30, 30));  // page 3's box is not on page 1's screen
  f.frame->OnCommand(32774);  // last page
  EXPECT_EQ(f.doc->m_currentPage, 3);
  EXPECT_EQ(f.frame->GetPageEdit()->text(), "3 / 3");
  EXPECT_FALSE(first->IsSelected());  // a page change deselects
  EXPECT_FALSE(f.Enabled(32773));
  EXPECT_TRUE(f.Enabled(32771));
  // 600 x 800 twips is 40 x 53.3 pixels: the box shows up to there only.
  EXPECT_TRUE(black(20, 20));
  EXPECT_TRUE(black(39, 52));
  EXPECT_FALSE(black(42, 20));
  EXPECT_FALSE(black(20, 56));
  f.frame->OnCommand(32771);  // first page
  EXPECT_EQ(f.doc->m_currentPage, 1);
  EXPECT_FALSE(black(30, 30));
}

namespace page_view_test {

constexpr uint32_t kZoomDialog = 33051;

// The frame's dialogs swapped for a script while it lives.
struct ScriptedZoom {
  explicit ScriptedZoom(ViewFixture& f) : fixture(f) { SetCommandDialogs(&dialogs); }
  ~ScriptedZoom() { SetCommandDialogs(&fixture.frame->GetFrameDialogs()); }
  ViewFixture& fixture;
  CPWScriptedDialogs dialogs;
};

}  // namespace page_view_test

// The zoom dialog offers the current zoom in 10..6400 %; what it accepts
// becomes the view's zoom, what it refuses or a cancel leaves the zoom.
TEST(PageView, ZoomDialogAppliesAcceptedPercentages) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  page_view_test::ScriptedZoom s(f);
  f.view->SetZoomPercent(125);
  ASSERT_TRUE(f.Enabled(page_view_test::kZoomDialog));
  s.dialogs.answers.push_back(CPWScriptedDialogs::Number(150));
  f.frame->OnCommand(page_view_test::kZoomDialog);
  ASSERT_EQ(s.dialogs.numberRequests.size(), 1u);
  const CPWNumberRequest& r = s.dialogs.numberRequests[0];
  EXPECT_FLOAT_EQ(r.initial, 125.0f);
  EXPECT_EQ(r.mode, CPWNumberRequest::kInteger);
  EXPECT_EQ(utf8(FormpenLoadString(r.captionId)), "倍率指定");
  EXPECT_EQ(utf8(FormpenLoadString(r.labelId)), "倍率(&N):");
  EXPECT_EQ(utf8(r.unit), "%");
  EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), 1.5);
  EXPECT_EQ(f.frame->GetZoomList()->currentText(), "150%");
  // The dialog's own range rule refuses the values beyond the bounds with
  // its range message.
  fpdlg::Refusal why;
  EXPECT_FALSE(fpdlg::NumberEditModel(r).CheckValue(9, why));
  EXPECT_EQ(why.id, 22330u);
  EXPECT_NE(utf8(why.text).find("10.00 ～ 6400.00"), std::string::npos) << utf8(why.text);

  struct Case {
    std::optional<double> answer;  // none: cancelled
    double ratio;                  // the zoom afterwards
  };
  const Case cases[] = {{10, 0.10}, {6400, 64.0}, {9, 64.0}, {6401, 64.0}, {200, 2.0}, {std::nullopt, 2.0}};
  for (const Case& c : cases) {
    s.dialogs.answers.push_back(c.answer ? CPWScriptedDialogs::Number(*c.answer) : CPWScriptedDialogs::Cancel());
    const double before = f.view->GetZoomRatio();
    f.frame->OnCommand(page_view_test::kZoomDialog);
    EXPECT_FLOAT_EQ(s.dialogs.numberRequests.back().initial, static_cast<float>(before * 100));
    EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), c.ratio) << (c.answer ? *c.answer : -1);
  }
  EXPECT_EQ(s.dialogs.numberRequests.size(), 7u);
}

TEST(PageView, ZoomDialogNeedsTheCurrentPage) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  page_view_test::ScriptedZoom s(f);
  EXPECT_TRUE(f.Enabled(page_view_test::kZoomDialog));
  f.doc->m_currentPage = 0;
  EXPECT_FALSE(f.Enabled(page_view_test::kZoomDialog));
  s.dialogs.answers.push_back(CPWScriptedDialogs::Number(300));
  f.frame->OnCommand(page_view_test::kZoomDialog);
  EXPECT_TRUE(s.dialogs.asked.empty());
}

// The menu command opens the real dialog; 200 typed and OK gives 200 %.
TEST(PageView, ZoomDialogFromTheMenuTypedAndConfirmed) {
  ViewFixture f;
  ASSERT_TRUE(f.Open(kViewExample));
  f.view->SetZoomPercent(100);
  QString title, shown;
  f.frame->GetFrameDialogs().m_opened = [&](QDialog& d) {
    d.show();
    title = d.windowTitle();
    auto* field = d.findChild<CPWStepLengthField*>("1161");
    ASSERT_NE(field, nullptr);
    shown = field->edit()->text();
    field->edit()->selectAll();
    QTest::keyClicks(field->edit(), "200");
    auto* buttons = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  };
  f.frame->OnCommand(page_view_test::kZoomDialog);
  f.frame->GetFrameDialogs().m_opened = nullptr;
  EXPECT_EQ(title, "倍率指定");
  EXPECT_EQ(shown, "100");
  EXPECT_DOUBLE_EQ(f.view->GetZoomRatio(), 2.0);
  EXPECT_EQ(f.frame->GetZoomList()->currentText(), "200%");
}

namespace page_view_test {

// A view left bound to a document that was destroyed reads nothing of it:
// it shows no page and paints the grey around pages only.
TEST(PageView, ADestroyedDocumentIsNoLongerRead) {
  Environment();
  auto paper = std::make_unique<Viewkit::PDFCtrlDocument>();
  ASSERT_TRUE(paper->openDocument(icu::UnicodeString::fromUTF8(kViewPaper), {}, 0, {}, {}, {}));
  Viewkit::PDFPageViewCtrl view;
  view.resize(300, 200);
  view.SetPDFDocument(paper.get());
  ASSERT_EQ(view.GetPageCount(), 1);
  view.GotoPage(1);
  view.RenderView();
  paper.reset();
  EXPECT_EQ(view.GetPDFDocument(), nullptr);
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(view.GetPageCount(), 0);
  EXPECT_FALSE(view.GotoPage(1));
  view.ResetView(true, false);
  cairo_surface_t* s = view.RenderView();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Pixel(s, 150, 100), 0xABABABu);
  EXPECT_TRUE(view.GetSelectedText().isEmpty());
  EXPECT_FALSE(view.Search(u"ORDER", false, false, false, false));
}

}  // namespace page_view_test

namespace page_view_test {

// A wide page fitted to the width where a vertical scroll bar would just be
// needed or not: the zoom settles at once and stays, and the page keeps to
// the window's width. (A fit taken from the viewport as the bars left it
// swung between two zooms for as long as the window was shown.)
TEST(PageView, FitWidthSettlesWhereTheScrollBarWouldComeAndGo) {
  Environment();
  struct CountingView : Viewkit::PDFPageViewCtrl {
    int zoomChanges = 0;
    void OnZoomChanged(double) override { ++zoomChanges; }
  };
  Viewkit::PDFCtrlDocument paper;
  // 400 x 300 points, wider than high.
  ASSERT_TRUE(paper.openDocument(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/kits/pagectl/tests/data/plain.pdf"),
                                 {}, 0, {}, {}, {}));
  constexpr int kWidth = 600;
  const int bar = QScrollBar(Qt::Vertical).sizeHint().width();
  // The page's height at the full width, and with a bar's width taken away.
  const int tall = static_cast<int>((kWidth - 16) * 300.0 / 400.0) + 16;
  const int low = static_cast<int>((kWidth - 16 - bar) * 300.0 / 400.0) + 16;
  for (int height = low - 6; height <= tall + 6; height += 2) {
    SCOPED_TRACE(height);
    CountingView view;
    view.resize(kWidth, height);
    view.SetPDFDocument(&paper);
    view.SetViewMode(Viewkit::PDFPageViewCtrl::kViewFitWidth, true);
    view.show();
    QTest::qWait(30);
    const double zoom = view.GetZoomRatio();
    const int changes = view.zoomChanges;
    QTest::qWait(60);
    EXPECT_EQ(view.GetZoomRatio(), zoom);
    EXPECT_EQ(view.zoomChanges, changes);
    // The page within the width the bars leave, and a bar only for a page
    // higher than the window.
    const QSize vp = view.viewport()->size();
    const POINT o = view.GetPageOrigin();
    const int pageWidth = static_cast<int>(std::ceil(paper.getRotationPageSize(1).cx * zoom * 96 / 1440 - 1e-9));
    EXPECT_LE(o.x + pageWidth, vp.width());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
  }
}

}  // namespace page_view_test
