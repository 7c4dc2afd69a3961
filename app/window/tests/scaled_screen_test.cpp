// The window on a scaled screen. These tests run at the process's scale; CTest
// runs them again with QT_SCALE_FACTOR 1.5 and 2 on a screen of 1600 x 1000
// device pixels. The first frame stays within the screen's room; the page
// view, the thumbnails and the print preview are drawn at the screen's device
// pixels (the paper compared with pdftocairo at that resolution), and what is
// drawn over the paper lands where it does in logical pixels.
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/thumbnail_view.h"
#include "xtp/command_bars.h"
#include "window_test_util.h"
#include "../../view/tests/view_edit_fixture.h"
#include "fptest/run_command.h"

namespace scaled_screen_test {

const std::string kTwoPages = FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf";

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/scaled_screenXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    if (std::getenv("KEEP_TEST_DIR")) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

struct FrameFixture {
  FrameFixture() {
    wintest::Environment();
    GetAppContext().hasMainWindow = true;
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }
  ~FrameFixture() {
    frame.reset();
    GetAppContext().hasMainWindow = false;
  }
  CPenwickView* View() const {
    CChildFrame* child = frame->GetActiveChild();
    return child ? child->GetPenwickView() : nullptr;
  }
  // Until the page view has painted all it has queued (the thumbnails wait for it).
  void PaintsDone() const {
    if (CPenwickView* view = View()) wintest::PaintsDone(*view);
  }
  std::unique_ptr<CMainFrame> frame;
};

double ScaleOf(cairo_surface_t* s) {
  double sx = 0, sy = 0;
  cairo_surface_get_device_scale(s, &sx, &sy);
  return sx;
}

// The part of a picture from (x, y) of w x h pixels as a PNG.
void WritePart(cairo_surface_t* s, int x, int y, int w, int h, const std::string& path) {
  cairo_surface_flush(s);
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(part);
  cairo_set_source_surface(cr, s, 0, 0);
  // The picture's own pixels, whatever its device scale.
  cairo_pattern_t* p = cairo_get_source(cr);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, x / ScaleOf(s), y / ScaleOf(s));
  cairo_matrix_scale(&m, 1 / ScaleOf(s), 1 / ScaleOf(s));
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(part, path.c_str());
  cairo_surface_destroy(part);
}

double Psnr(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1");
  if (out.rfind("inf", 0) == 0) return 1000;
  return std::atof(out.c_str());
}

TEST(ScaledScreen, TheFirstFrameFitsTheScreensRoom) {
  FrameFixture f;
  QScreen* screen = f.frame->screen();
  ASSERT_TRUE(screen);
  const QRect room = screen->availableGeometry();
  EXPECT_TRUE(room.contains(f.frame->frameGeometry()))
      << "room " << room.width() << "x" << room.height() << " frame " << f.frame->frameGeometry().width() << "x"
      << f.frame->frameGeometry().height() << " at ratio " << f.frame->devicePixelRatioF();
  // And within its device pixels, when the test names them.
  int screenW = 0, screenH = 0;
  if (const char* named = std::getenv("FORMPEN_TEST_SCREEN");
      named && std::sscanf(named, "%dx%d", &screenW, &screenH) == 2) {
    const double ratio = screen->devicePixelRatio();
    const QRect g = f.frame->frameGeometry();
    EXPECT_LE(std::ceil((g.x() + g.width()) * ratio - 1e-9), screenW) << "at ratio " << ratio;
    EXPECT_LE(std::ceil((g.y() + g.height()) * ratio - 1e-9), screenH) << "at ratio " << ratio;
  }
  // Where the screen has room for it, the frame keeps its own first size.
  if (room.width() >= 1024 && room.height() >= 720) {
    EXPECT_FALSE(f.frame->isMaximized());
    EXPECT_EQ(f.frame->size(), QSize(1024, 720));
  } else {
    EXPECT_TRUE(f.frame->isMaximized());
  }
  // Every bar shows all its controls: none behind an extension button.
  QApplication::processEvents();
  for (QToolBar* bar : f.frame->GetCommandBars().GetToolBars()) {
    auto* extension = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_FALSE(bar->isVisible() && extension && extension->isVisible())
        << bar->windowTitle().toStdString() << " at ratio " << f.frame->devicePixelRatioF();
  }
  // A placement from a larger screen is brought back within it.
  f.frame->showNormal();
  f.frame->setGeometry(room.x() + 40, room.y() + 40, room.width() + 500, room.height() + 300);
  f.frame->FitIntoScreen();
  QApplication::processEvents();
  EXPECT_TRUE(room.contains(f.frame->geometry()));
}

TEST(ScaledScreen, ThePageViewDrawsThePaperAtDevicePixels) {
  FrameFixture f;
  f.frame->resize(900, 700);
  ASSERT_TRUE(f.frame->OpenDocumentFile(U(kTwoPages)));
  CPenwickView* view = f.View();
  ASSERT_TRUE(view);
  // The whole page in sight.
  view->SetViewMode(Viewkit::PDFPageViewCtrl::kViewWholePage, true);
  QApplication::processEvents();
  const double zoom = view->GetZoomRatio();
  const double ratio = view->viewport()->devicePixelRatioF();
  cairo_surface_t* s = view->RenderView();
  ASSERT_TRUE(s);
  EXPECT_EQ(ScaleOf(s), ratio);
  EXPECT_EQ(cairo_image_surface_get_width(s), static_cast<int>(std::ceil(view->viewport()->width() * ratio - 1e-9)));

  // The paper's pixels in sight against pdftocairo at the device resolution.
  TempDir dir;
  const double dpi = 96 * zoom * ratio;
  Shell("pdftocairo -png -singlefile -f 1 -l 1 -r " + std::to_string(dpi) + " '" + kTwoPages + "' '" +
        dir.file("paper") + "'");
  const POINT origin = view->GetPageOrigin();
  // The page's corner on the picture; a page wider than the window begins left of it.
  const int x = static_cast<int>(std::lround(origin.x * ratio)), y = static_cast<int>(std::lround(origin.y * ratio));
  const int fromX = std::max(0, -x), fromY = std::max(0, -y);
  const int paperW = std::atoi(Shell("identify -format '%w' '" + dir.file("paper.png") + "'").c_str());
  const int paperH = std::atoi(Shell("identify -format '%h' '" + dir.file("paper.png") + "'").c_str());
  const int w = std::min(paperW - fromX, cairo_image_surface_get_width(s) - std::max(x, 0)) - 2;
  const int h = std::min(paperH - fromY, cairo_image_surface_get_height(s) - std::max(y, 0)) - 2;
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  WritePart(s, std::max(x, 0), std::max(y, 0), w, h, dir.file("ours.png"));
  const std::string crop = " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(fromX) +
                           "+" + std::to_string(fromY) + " +repage -alpha off ";
  Shell("convert '" + dir.file("paper.png") + "'" + crop + "'" + dir.file("ref.png") + "'");
  const double direct = Psnr(dir.file("ours.png"), dir.file("ref.png"));
  EXPECT_GE(direct, 35.0) << "at ratio " << ratio;
  if (ratio > 1.2) {
    // Not the logical picture stretched: that is much further from the paper.
    Shell("pdftocairo -png -singlefile -f 1 -l 1 -r " + std::to_string(96 * zoom) + " '" + kTwoPages + "' '" +
          dir.file("logical") + "'");
    Shell("convert '" + dir.file("logical.png") + "' -resize " + std::to_string(paperW) + "x" +
          std::to_string(paperH) + "! " + crop + "'" + dir.file("stretched.png") + "'");
    EXPECT_GT(direct, Psnr(dir.file("stretched.png"), dir.file("ref.png")) + 3) << "at ratio " << ratio;
  }

  // Drawing over the paper through the page's context lands where the
  // rectangle is in logical pixels, each covering ratio x ratio device pixels.
  HDC dc = view->GetPageDC();
  ASSERT_TRUE(dc);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  const RECT box{1440, 1440, 4320, 2880};
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  cairo_surface_t* drawn = view->GetViewSurface();
  DeleteDC(dc);
  cairo_surface_flush(drawn);
  const RECT client = view->LogicalToClient(box);
  // Along the row through the box's middle, near its left side: one run of
  // red device pixels, a logical pixel wide, where the side is in logical pixels.
  const int row = static_cast<int>(std::floor((client.top + client.bottom) / 2.0 * ratio));
  const auto* pixels =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(drawn) + row * cairo_image_surface_get_stride(drawn));
  int first = -1, last = -1, runs = 0;
  for (int px = static_cast<int>((client.left - 4) * ratio); px <= static_cast<int>((client.left + 4) * ratio); ++px) {
    const bool red = (pixels[px] & 0xFFFFFF) == 0xFF0000;
    if (red && last != px - 1) ++runs, first = px;
    if (red) last = px;
  }
  EXPECT_EQ(runs, 1);
  EXPECT_GE(last - first + 1, static_cast<int>(std::floor(ratio)));
  EXPECT_LE(last - first + 1, static_cast<int>(std::ceil(ratio)));
  EXPECT_NEAR(first / ratio, client.left, 1.0);
  // The hit test reads the same point back.
  const POINT logical = view->ClientToLogical(POINT{client.left, client.top});
  EXPECT_NEAR(logical.x, box.left, 15);
  EXPECT_NEAR(logical.y, box.top, 15);
}

TEST(ScaledScreen, ThumbnailsAndThePreviewAreDrawnAtDevicePixels) {
  FrameFixture f;
  ASSERT_TRUE(f.frame->OpenDocumentFile(U(kTwoPages)));
  if (f.frame->IsPaneClosed(kPaneThumbnails)) f.frame->OnCommand(32843);
  QApplication::processEvents();
  f.PaintsDone();
  PWThumbnailCtrl* ctrl = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  const double ratio = ctrl->viewport()->devicePixelRatioF();
  cairo_surface_t* picture = ctrl->GetThumbnail(1);
  ASSERT_TRUE(picture);
  EXPECT_EQ(ScaleOf(picture), ratio);
  const QRect shown = ctrl->GetThumbnailRect(1);
  EXPECT_NEAR(cairo_image_surface_get_height(picture), shown.height() * ratio, 1.0);
  EXPECT_NEAR(cairo_image_surface_get_width(picture), shown.width() * ratio, 1.0);
  TempDir dir;
  const int side = static_cast<int>(std::lround(128 * ratio));
  Shell("pdftocairo -singlefile -f 1 -l 1 -scale-to " + std::to_string(side) + " -png '" + kTwoPages + "' '" +
        dir.file("ref") + "'");
  // (The last row and column may be partly outside the page: left out.)
  const int w = cairo_image_surface_get_width(picture) - 1, h = cairo_image_surface_get_height(picture) - 1;
  WritePart(picture, 0, 0, w, h, dir.file("ours.png"));
  Shell("convert '" + dir.file("ref.png") + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
        "+0+0 +repage -alpha off '" + dir.file("ref.png") + "'");
  EXPECT_GE(Psnr(dir.file("ours.png"), dir.file("ref.png")), 35.0) << "at ratio " << ratio;
  // The pane shows each picture on its own device pixels (not shifted by
  // part of one, which would blur it), wherever its logical place falls.
  // (Its pictures are made after the paint that asks for them.)
  ctrl->RenderView();
  QApplication::processEvents();
  f.PaintsDone();
  cairo_surface_t* pane = ctrl->RenderView();
  for (int32_t page : {1, 2}) {
    cairo_surface_t* own = ctrl->GetThumbnail(page);
    ASSERT_TRUE(own);
    const QRect place = ctrl->GetThumbnailRect(page);
    ASSERT_TRUE(ctrl->viewport()->rect().contains(place)) << page;
    const int pw = cairo_image_surface_get_width(own) - 1, ph = cairo_image_surface_get_height(own) - 1;
    const std::string mine = dir.file("picture" + std::to_string(page) + ".png");
    const std::string there = dir.file("pane" + std::to_string(page) + ".png");
    WritePart(own, 0, 0, pw, ph, mine);
    WritePart(pane, static_cast<int>(std::lround(place.x() * ratio)), static_cast<int>(std::lround(place.y() * ratio)),
              pw, ph, there);
    EXPECT_GE(Psnr(mine, there), 60.0) << "page " << page << " at " << place.x() << "," << place.y() << " ratio "
                                       << ratio;
  }

  f.frame->OnCommand(57609);  // the print preview
  QApplication::processEvents();
  PWPreviewView* preview = f.frame->GetPrintPreview();
  ASSERT_TRUE(preview);
  cairo_surface_t* sheet = preview->GetSheetPicture(0);
  ASSERT_TRUE(sheet);
  // An A4 sheet at the preview's resolution, in device pixels.
  EXPECT_NEAR(cairo_image_surface_get_width(sheet), 595.0 / 72 * preview->GetDpi() * ratio, 2.0);
  const QLabel* label = preview->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  for (const QLabel* l : preview->findChildren<QLabel*>())
    if (!l->pixmap().isNull()) label = l;
  ASSERT_TRUE(label);
  EXPECT_EQ(label->pixmap().devicePixelRatio(), ratio);
  EXPECT_NEAR(label->width(), (cairo_image_surface_get_width(sheet) + 32 * ratio) / ratio, 2.0);
  wintest::Screenshot(*f.frame, ("scaled_preview_at_" + std::to_string(ratio)).c_str());
  preview->close();
  QApplication::processEvents();
}

// Clicks, drags and handles at the scale: a click on a box's side selects it, a
// drag from there moves it and one from its corner handle resizes it, by the
// logical pixels the mouse went; the handles and the frame shown while
// dragging are drawn at the device pixels of where they are.
TEST(ScaledScreen, ClicksAndHandlesLandWhereTheyAre) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  // Within the screen, so that what the window shows can be read back.
  f.frame->setGeometry(f.frame->screen()->availableGeometry());
  QApplication::processEvents();
  f.view->verticalScrollBar()->setValue(0);
  f.view->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const double ratio = f.Port()->devicePixelRatioF();
  f.doc->DeselectAllExcept(-1);
  CPWObject* box = f.Put(PWOBJ_RECT, 60, 60, 140, 110);
  QApplication::processEvents();
  ASSERT_TRUE(f.Port()->rect().contains(f.At(180, 150))) << "at ratio " << ratio;
  // A click beside it selects nothing, one on its side selects it.
  f.Click(f.At(150, 85));
  EXPECT_FALSE(box->IsSelected());
  f.Click(f.At(100, 60));
  ASSERT_TRUE(box->IsSelected()) << "at ratio " << ratio;
  // The bottom-right handle's frame (dark blue) around the corner's device pixel.
  auto handleAt = [&](int x, int y) {
    cairo_surface_t* s = f.view->RenderView();
    cairo_surface_flush(s);
    const QPoint p = f.At(x, y);
    const int cx = static_cast<int>(std::lround(p.x() * ratio)), cy = static_cast<int>(std::lround(p.y() * ratio));
    const int reach = static_cast<int>(std::ceil(4 * ratio));
    int left = 1 << 20, right = -1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                            (cy + dy) * cairo_image_surface_get_stride(s));
        if ((row[cx + dx] & 0xFFFFFF) == 0x0000A0) left = std::min(left, dx), right = std::max(right, dx);
      }
    return std::pair(left, right);
  };
  const auto [left, right] = handleAt(140, 110);
  ASSERT_LE(left, right) << "no handle at ratio " << ratio;
  // Centred on the corner within a device pixel or two.
  EXPECT_LE(std::abs(left + right), 2) << left << ".." << right << " at ratio " << ratio;
  EXPECT_GE(right - left, static_cast<int>(4 * ratio)) << "at ratio " << ratio;
  // Moved from its side (away from the click, which would make a double
  // click), 20 x 10 pixels.
  f.Drag(f.At(70, 60), f.At(90, 70));
  RECT r = f.Rect(box);
  EXPECT_EQ(r.left, 80 * 15) << "at ratio " << ratio;
  EXPECT_EQ(r.top, 70 * 15) << "at ratio " << ratio;
  // Resized from its bottom-right handle, 30 x 20 pixels. While the mouse is
  // held, the frame shows at the new right side's device pixels.
  cairo_surface_t* before = f.view->RenderView();
  cairo_surface_flush(before);
  const int stride = cairo_image_surface_get_stride(before);
  const std::vector<unsigned char> shown(
      cairo_image_surface_get_data(before),
      cairo_image_surface_get_data(before) + stride * cairo_image_surface_get_height(before));
  QTest::mousePress(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(160, 120));
  f.Move(f.At(175, 130), Qt::NoModifier);
  f.Move(f.At(190, 140), Qt::NoModifier);
  cairo_surface_t* during = f.view->GetViewSurface();
  ASSERT_TRUE(during);
  cairo_surface_flush(during);
  ASSERT_EQ(cairo_image_surface_get_stride(during), stride);
  // Rows along the right side (between its handles) where a pixel within a
  // logical pixel of it changed, and rows where one changed further away.
  auto changedAt = [&](int px, int py) {
    const size_t at = size_t(py) * stride + size_t(px) * 4;
    return std::memcmp(cairo_image_surface_get_data(during) + at, shown.data() + at, 4) != 0;
  };
  const int sideX = static_cast<int>(std::lround(f.At(190, 0).x() * ratio));
  const int margin = static_cast<int>(std::ceil(ratio)) + 1;
  int near = 0, rows = 0, beside = 0;
  for (int py = static_cast<int>(f.At(0, 80).y() * ratio); py < static_cast<int>(f.At(0, 100).y() * ratio); ++py) {
    ++rows;
    bool found = false;
    for (int px = sideX - margin; px <= sideX + margin; ++px) found = found || changedAt(px, py);
    near += found;
    for (int px = sideX + margin + 1; px <= sideX + 6 * margin; ++px) beside += changedAt(px, py);
  }
  EXPECT_GE(near * 4, rows) << near << " of " << rows << " rows at ratio " << ratio;
  EXPECT_EQ(beside, 0) << "at ratio " << ratio;
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(190, 140));
  r = f.Rect(box);
  EXPECT_EQ(r.left, 80 * 15);
  EXPECT_EQ(r.right, 190 * 15) << "at ratio " << ratio;
  EXPECT_EQ(r.bottom, 140 * 15) << "at ratio " << ratio;
  // The window shows the view's picture as it is now, every device pixel
  // (the parts painted again after each step fit with the rest).
  QApplication::processEvents();
  EXPECT_EQ(wintest::StalePixels(*f.frame, *f.view), 0) << "at ratio " << ratio;
  const auto [movedLeft, movedRight] = handleAt(190, 140);
  EXPECT_LE(movedLeft, movedRight) << "no handle after the resize at ratio " << ratio;
  wintest::Screenshot(*f.frame, ("scaled_handles_at_" + std::to_string(ratio)).c_str());
}

// The text box's editor over the page paints at the device pixels too: at a
// ratio of two its text is not the logical picture doubled (where every two
// by two block of device pixels would be one colour).
TEST(ScaledScreen, TheTextEditorShowsItsTextAtDevicePixels) {
  viewtest::EditFixture f;
  ASSERT_TRUE(f.doc);
  f.frame->setGeometry(f.frame->screen()->availableGeometry());
  QApplication::processEvents();
  f.view->verticalScrollBar()->setValue(0);
  f.view->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  const double ratio = f.Port()->devicePixelRatioF();
  f.doc->DeselectAllExcept(-1);
  f.doc->SetInsertMode(4);
  f.Drag(f.At(40, 40), f.At(200, 80));
  ASSERT_TRUE(f.view->GetEditBox()->IsVisible());
  QWidget* box = f.view->GetEditBox()->Box().GetSafeHwnd();
  ASSERT_TRUE(box);
  QTest::keyClicks(box, "Wage 8/a");
  QApplication::processEvents();
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.devicePixelRatio(), ratio);
  EXPECT_EQ(shown.width(), static_cast<int>(std::ceil(box->width() * ratio - 1e-9)));
  // Blocks with ink in them, and those of more than one colour.
  int inked = 0, mixed = 0;
  for (int y = 0; y + 1 < shown.height(); y += 2)
    for (int x = 0; x + 1 < shown.width(); x += 2) {
      const QRgb a = shown.pixel(x, y), b = shown.pixel(x + 1, y), c = shown.pixel(x, y + 1),
                 d = shown.pixel(x + 1, y + 1);
      const bool ink = qGray(a) < 128 || qGray(b) < 128 || qGray(c) < 128 || qGray(d) < 128;
      inked += ink;
      mixed += ink && !(a == b && a == c && a == d);
    }
  ASSERT_GT(inked, 20) << "no text in the editor at ratio " << ratio;
  if (ratio == 2) { EXPECT_GT(mixed * 4, inked) << mixed << " of " << inked; }
  wintest::Screenshot(*f.frame, ("scaled_text_editor_at_" + std::to_string(ratio)).c_str());
}

// A text box's guide frame (a round-capped dotted pen a pixel wide) is a
// whole line on every side at the screen's device pixels while the pen is at
// most two of them wide, wherever its sides fall on the pixel grid: on pixels,
// between them, and at a page corner off the grid. Wider, it is dotted as the
// PDF output draws such a pen (round dots a width apart), with no side left
// out and no gap longer than the dots' spacing.
TEST(ScaledScreen, GuideFramesAreWholeOnEverySide) {
  CPWSettings settings;
  CPWSettings* previous = GetAppContext().settings;
  GetAppContext().settings = &settings;
  settings.m_optionFlags = 0x20;
  settings.m_textBoxColor = 0x04E803;  // a colour the page has nowhere else
  {
    viewtest::EditFixture f;
    ASSERT_TRUE(f.doc);
    f.doc->DeselectAllExcept(-1);
    const double ratio = f.Port()->devicePixelRatioF();
    // In twips: on whole pixels, then off them by odd amounts, all in empty
    // paper above the page's title, in sight in the smallest window.
    const RECT boxes[] = {{300, 300, 1500, 900}, {1807, 293, 3122, 881}, {3461, 403, 4799, 821}};
    for (const RECT& r : boxes) {
      CPWObject* o = f.doc->NewPWObject2(-1, PWOBJ_TEXT, r, {}, 0, -1);
      f.doc->AddPWObject(1, o, true, false, true, true);
    }
    // Unselected: no hatched band over the frames.
    f.doc->DeselectAllExcept(-1);
    // At 100 % and at zooms whose pixels are not whole twips.
    for (const int zoom : {100, 137, 175}) {
      SCOPED_TRACE(zoom);
      f.view->SetZoomPercent(zoom);
      f.view->verticalScrollBar()->setValue(0);
      f.view->horizontalScrollBar()->setValue(0);
      wintest::PaintsDone(*f.view);
      cairo_surface_t* s = f.view->RenderView();
      cairo_surface_flush(s);
      const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      const int stride = cairo_image_surface_get_stride(s);
      auto guide = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        return (row[x] & 0xFFFFFF) == 0x03E804u;
      };
      const POINT origin = f.view->GetPageOrigin();
      auto device = [&](LONG page, LONG twips) { return int((page + twips / 15.0 * zoom / 100.0) * ratio); };
      for (const RECT& r : boxes) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
        // The frame's pixels near the box: their extent, then each side
        // crossed at every pixel along it, a line a few pixels deep.
        const int ax = device(origin.x, r.left) - 6, ay = device(origin.y, r.top) - 6;
        const int bx = device(origin.x, r.right) + 6, by = device(origin.y, r.bottom) + 6;
        if (bx >= w || by >= h) continue;  // beyond a small window's sight
        int x0 = bx, y0 = by, x1 = ax, y1 = ay;
        for (int y = ay; y <= by; ++y)
          for (int x = ax; x <= bx; ++x)
            if (guide(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        // Each side between its corners: the pixels it misses, and its longest run of them.
        int gaps = 0, longest = 0;
        int run[4] = {0, 0, 0, 0};
        auto count = [&](int side, bool met) {
          gaps += !met;
          run[side] = met ? 0 : run[side] + 1;
          longest = std::max(longest, run[side]);
        };
        for (int x = x0 + 3; x <= x1 - 3; ++x) {
          count(0, guide(x, y0) || guide(x, y0 + 1) || guide(x, y0 + 2));
          count(1, guide(x, y1) || guide(x, y1 - 1) || guide(x, y1 - 2));
        }
        for (int y = y0 + 3; y <= y1 - 3; ++y) {
          count(2, guide(x0, y) || guide(x0 + 1, y) || guide(x0 + 2, y));
          count(3, guide(x1, y) || guide(x1 - 1, y) || guide(x1 - 2, y));
        }
        // The pen, 15 twips, in device pixels.
        const double pen = zoom / 100.0 * ratio;
        if (pen <= 2.0 + 1e-9) {
          EXPECT_EQ(gaps, 0) << "at ratio " << ratio;
        } else {
          EXPECT_LE(longest, int(std::ceil(pen)) + 1) << "at ratio " << ratio;
        }
      }
    }
    wintest::Screenshot(*f.frame, ("scaled_guide_frames_at_" + std::to_string(ratio)).c_str());
  }
  GetAppContext().settings = previous;
}

}  // namespace scaled_screen_test
