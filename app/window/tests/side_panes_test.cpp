// The object list and thumbnail panes in the main frame (offscreen Qt):
// controls per document, clicks and drops, pictures against pdftoppm, and
// the object list's check cells and row selection read back from the document.
#include <QMdiArea>
#include <QMimeData>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <cairo.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "commands/command_dialogs.h"
#include "commands/page_insert.h"
#include "commands/scan_paper.h"
#include "commands/text_align_rotation.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "foundation/cux_error.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"
#include "pageobjects/pw_table_object.h"
#include "pagectl/pdfctrl_document.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/object_list_pane.h"
#include "window/thumbnail_view.h"
#include "window_test_util.h"
#include "xtp/docking_panes.h"
#include "xtp/report_view.h"
#include "fptest/cpu_time.h"
#include "fptest/run_command.h"

namespace side_panes_test {

const std::string kBoxes = FORMPEN_SOURCE_DIR "/kits/pagectl/tests/data/boxes.pdf";
const std::string kPlain = FORMPEN_SOURCE_DIR "/kits/pagectl/tests/data/plain.pdf";
const std::string kRotated = FORMPEN_SOURCE_DIR "/kits/pagectl/tests/data/rotated.pdf";

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/side_panesXXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    if (getenv("KEEP_TEST_DIR")) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

struct FrameFixture {
  FrameFixture() {
    wintest::Environment();
    GetAppContext().hasMainWindow = true;
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->show();
  }
  ~FrameFixture() {
    frame.reset();
    GetAppContext().hasMainWindow = false;
  }
  CPWThumbnailView& Thumbnails() { return *frame->GetThumbnailView(); }
  std::unique_ptr<CMainFrame> frame;
};

TEST(ThumbnailPane, OneControlPerDocumentAndAnEmptyOneWithout) {
  FrameFixture f;
  CPWThumbnailView& view = f.Thumbnails();
  ASSERT_EQ(view.GetCtrlCount(), 1u);
  PWThumbnailCtrl* empty = view.GetCurrentCtrl();
  ASSERT_EQ(view.FindCtrl(nullptr), empty);
  EXPECT_EQ(empty->GetDlgCtrlID(), 21600);
  EXPECT_EQ(empty->GetCtrlStyle(), 0x3000010u);

  // The first document takes the empty control.
  CPenwickDoc* first = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(view.GetCurrentCtrl(), empty);
  EXPECT_EQ(view.FindCtrl(first), empty);
  EXPECT_EQ(view.FindCtrl(nullptr), nullptr);
  EXPECT_EQ(empty->GetPDFDocument(), first->m_pPdfDocument.get());
  EXPECT_EQ(empty->GetCurrentPage(), 1);

  // A second one gets a new control with the next identifier; the first hides.
  CPenwickDoc* second = f.frame->OpenDocumentFile(U(kPlain));
  ASSERT_NE(second, nullptr);
  PWThumbnailCtrl* next = view.GetCurrentCtrl();
  EXPECT_EQ(next->GetDlgCtrlID(), 21601);
  EXPECT_TRUE(empty->isHidden());
  EXPECT_FALSE(next->isHidden());
  EXPECT_EQ(next->geometry(), view.rect());

  // Activating the first document's window shows its control again.
  f.frame->GetMdiClient()->setActiveSubWindow(f.frame->GetFramesOf(first).front());
  EXPECT_EQ(view.GetCurrentCtrl(), empty);
  EXPECT_TRUE(next->isHidden());

  // The view's page change turns the thumbnails (hint 8).
  f.frame->GetActiveChild()->GetPenwickView()->GotoPage(3);
  EXPECT_EQ(empty->GetCurrentPage(), 3);

  // Closing both: an empty control under the empty key is current.
  f.frame->CloseAllDocuments();
  ASSERT_EQ(view.GetCtrlCount(), 1u);
  ASSERT_NE(view.GetCurrentCtrl(), nullptr);
  EXPECT_EQ(view.FindCtrl(nullptr), view.GetCurrentCtrl());
  EXPECT_EQ(view.GetCurrentCtrl()->GetDlgCtrlID(), 21602);
  EXPECT_EQ(view.GetCurrentCtrl()->GetPDFDocument(), nullptr);
}

TEST(ThumbnailPane, ClickTurnsTheViewAndDropsOpenInOrder) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  CPWThumbnailView& view = f.Thumbnails();
  view.resize(180, 600);
  PWThumbnailCtrl* ctrl = view.GetCurrentCtrl();
  const QRect third = ctrl->GetThumbnailRect(2);
  ASSERT_TRUE(third.isValid());
  QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(doc->m_currentPage, 2);
  EXPECT_EQ(ctrl->GetCurrentPage(), 2);

  // Three files dropped on the thumbnails open one after another.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(kPlain)), QUrl::fromLocalFile(QString::fromStdString(kRotated)),
                QUrl::fromLocalFile(QString::fromStdString(kBoxes))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ctrl->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ctrl->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The files open once the drop is over; the one already open comes to the front.
  QCoreApplication::processEvents();
  ASSERT_EQ(f.frame->GetDocumentCount(), 3u);
  const std::vector<CChildFrame*> frames = f.frame->GetChildFrames();
  std::vector<icu::UnicodeString> paths;
  for (CChildFrame* c : frames) paths.push_back(c->GetDocument()->GetPathName());
  EXPECT_EQ(paths, (std::vector<icu::UnicodeString>{U(kBoxes), U(kPlain), U(kRotated)}));
  EXPECT_EQ(f.frame->GetActiveDoc(), doc);
  EXPECT_EQ(view.GetCtrlCount(), 3u);
}

// A multi-page PDF shows its first thumbnail from the top, however small
// the pane was when the page was chosen (a window not laid out yet).
TEST(ThumbnailPane, OpensAtTheTopOfPageOne) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  ASSERT_GT(doc->GetPageCount(), 1);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  CPWThumbnailView& view = f.Thumbnails();
  PWThumbnailCtrl* ctrl = view.GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  view.resize(180, 600);
  QApplication::processEvents();
  ctrl->resize(ctrl->width(), 40);
  ASSERT_LT(ctrl->viewport()->height(), 100);
  ctrl->GotoPage(1);
  // Laid out at its full height.
  view.resize(180, 601);
  QApplication::processEvents();
  ASSERT_GT(ctrl->viewport()->height(), 400);
  EXPECT_EQ(ctrl->verticalScrollBar()->value(), 0);
  // A later page chosen in the small pane shows its top too.
  ctrl->resize(ctrl->width(), 40);
  ctrl->GotoPage(2);
  EXPECT_GE(ctrl->GetThumbnailRect(2).top(), 0);
  EXPECT_LE(ctrl->GetThumbnailRect(2).top(), 40);
}

TEST(ThumbnailPane, PicturesEqualPdftoppm) {
  FrameFixture f;
  ASSERT_NE(f.frame->OpenDocumentFile(U(kBoxes)), nullptr);
  PWThumbnailCtrl* ctrl = f.Thumbnails().GetCurrentCtrl();
  TempDir dir;
  Shell("pdftoppm -cropbox -scale-to 128 -png '" + kBoxes + "' '" + dir.file("ref") + "'");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    cairo_surface_t* s = ctrl->GetThumbnail(page);
    ASSERT_NE(s, nullptr);
    const std::string ours = dir.file("ours-" + std::to_string(page) + ".png");
    ASSERT_EQ(cairo_surface_write_to_png(s, ours.c_str()), CAIRO_STATUS_SUCCESS);
    const std::string ref = dir.file("ref-" + std::to_string(page) + ".png");
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + ours + "'"), Shell("identify -format '%wx%h' '" + ref + "'"));
    // Pixels that differ by more than a quarter: no more than the
    // anti-aliasing of two renderers (about 1.5 % here).
    const long pixels = cairo_image_surface_get_width(s) * cairo_image_surface_get_height(s);
    const auto differing = [&](const std::string& other) {
      return std::atol(Shell("compare -metric AE -fuzz 25% '" + ours + "' '" + other + "' null: 2>&1").c_str());
    };
    EXPECT_LT(differing(ref), pixels * 4 / 100);
    // Another page's picture, brought to the same size, differs far more.
    const std::string wrong = dir.file("wrong-" + std::to_string(page) + ".png");
    Shell("convert '" + dir.file("ref-" + std::to_string(page % 3 + 1) + ".png") + "' -resize " +
          std::to_string(cairo_image_surface_get_width(s)) + "x" + std::to_string(cairo_image_surface_get_height(s)) +
          "! '" + wrong + "'");
    EXPECT_GT(differing(wrong), pixels * 10 / 100);
  }
}

// The process's resident memory, in bytes.
size_t Resident() {
  std::ifstream in("/proc/self/statm");
  size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// The pane as the window shows it: a paint, the pictures it asked for (made
// after it, over as many turns of the event loop as they take: they wait
// while the page view beside them has a paint queued), and the paint that
// shows them.
cairo_surface_t* ShowPane(PWThumbnailCtrl& ctrl) {
  ctrl.RenderView();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitFor([&ctrl] { return !ctrl.HasPicturesQueued(); }, 600000));
  return ctrl.RenderView();
}

std::vector<unsigned char> PaneLook(PWThumbnailCtrl& ctrl) {
  cairo_surface_t* s = ShowPane(ctrl);
  const auto* data = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
}

// The window shows the pane's view pixel for pixel: it is handed over as opaque.
TEST(ThumbnailPane, TheWindowShowsItsViewPixelForPixel) {
  FrameFixture f;
  ASSERT_NE(f.frame->OpenDocumentFile(U(kBoxes)), nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  QApplication::processEvents();
  PWThumbnailCtrl* ctrl = f.Thumbnails().GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  cairo_surface_t* view = ShowPane(*ctrl);
  const QImage shown = ctrl->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = cairo_image_surface_get_width(view), h = cairo_image_surface_get_height(view);
  ASSERT_EQ(shown.size(), QSize(w, h));
  const unsigned char* data = cairo_image_surface_get_data(view);
  int rows = 0;
  for (int y = 0; y < h; ++y)
    rows += std::memcmp(shown.constScanLine(y), data + size_t(y) * cairo_image_surface_get_stride(view), size_t(w) * 4) != 0;
  EXPECT_EQ(rows, 0);
}

// The pane's scroll bar, its groove drawn once and then copied, is pixel for pixel the
// application style's bar, drawn first and again: at every scale, tall and short, the slider at
// rest, hovered and held, and placed where a logical pixel may fall inside a device pixel.
TEST(ThumbnailPane, ItsScrollBarIsTheStylesOwnPixelForPixel) {
  wintest::Environment();
  Viewkit::PDFThumbnailCtrl ctrl;
  QScrollBar* bar = ctrl.verticalScrollBar();
  ASSERT_NE(bar->style(), QApplication::style());
  bar->setRange(0, 50000);
  bar->setPageStep(700);
  bar->setValue(12000);
  struct Case {
    int height;
    QStyle::SubControl active;
    bool held;
  };
  const Case cases[] = {{40, QStyle::SC_None, false},          {95, QStyle::SC_None, false},
                        {96, QStyle::SC_None, false},          {719, QStyle::SC_None, false},
                        {719, QStyle::SC_ScrollBarSlider, false}, {719, QStyle::SC_ScrollBarSlider, true},
                        {1203, QStyle::SC_ScrollBarAddLine, true}};
  for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
    for (const QPoint origin : {QPoint(0, 0), QPoint(1, 3), QPoint(7, 1), QPoint(91, 5), QPoint(164, 2)})
      for (const Case& c : cases) {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.rect = QRect(0, 0, bar->sizeHint().width(), c.height);
        opt.orientation = Qt::Vertical;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = c.active;
        if (c.held) opt.state |= QStyle::State_Sunken;
        const auto draw = [&](QStyle* style) {
          QImage image(int(std::ceil((origin.x() + opt.rect.width()) * ratio)),
                       int(std::ceil((origin.y() + opt.rect.height()) * ratio)), QImage::Format_RGB32);
          image.setDevicePixelRatio(ratio);
          image.fill(Qt::magenta);
          QPainter painter(&image);
          // Where a bar lies in its window, and the clip of its paint.
          painter.translate(origin);
          painter.setClipRect(opt.rect);
          style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &painter, bar);
          painter.end();
          return image;
        };
        const QImage whole = draw(QApplication::style());
        for (const char* when : {"first", "again"}) {
          const QImage kept = draw(bar->style());
          int rows = 0;
          for (int y = 0; y < whole.height(); ++y)
            rows += std::memcmp(kept.constScanLine(y), whole.constScanLine(y), size_t(whole.width()) * 4) != 0;
          EXPECT_EQ(rows, 0) << when << ", ratio " << ratio << ", at " << origin.x() << "," << origin.y() << ", "
                             << c.height << " rows, active " << int(c.active);
        }
      }
}

// Scrolling a 400-page paper's thumbnails end to end keeps pictures only for
// the pages near the ones in sight, and those it dropped are drawn again as
// they were when they come back.
TEST(ThumbnailPane, ScrollingALongPaperKeepsItsPicturesBounded) {
  // A page of dense text (the renderer keeps the text of each page it drew)
  // and the three pages of boxes.pdf, as 400 pages.
  const std::string text = FORMPEN_SOURCE_DIR "/drawout/tests/data/pdfplayer/text_lines50.pdf";
  TempDir dir;
  const std::string paper = dir.file("long.pdf");
  std::string join = "qpdf --empty --pages";
  for (int i = 0; i < 100; ++i) join += " '" + kBoxes + "' '" + text + "'";
  Shell(join + " -- '" + paper + "'");
  ASSERT_EQ(Shell("qpdf --show-npages '" + paper + "'"), "400\n");
  FrameFixture f;
  ASSERT_NE(f.frame->OpenDocumentFile(U(paper)), nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  QApplication::processEvents();
  PWThumbnailCtrl* ctrl = f.Thumbnails().GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  ASSERT_GT(ctrl->viewport()->height(), 300);
  const std::vector<unsigned char> firstScreen = PaneLook(*ctrl);
  const std::vector<int32_t> firstPages = ctrl->GetKeptPages();
  ASSERT_FALSE(firstPages.empty());
  const size_t keptFirst = ctrl->GetKeptPictureBytes();
  [[maybe_unused]] const size_t residentFirst = Resident();
  const int cell = PWThumbnailCtrl::kThumbnailSize + PWThumbnailCtrl::kLabelHeight + 2 * PWThumbnailCtrl::kMargin;
  const size_t inSight = size_t(ctrl->viewport()->height() / cell + 2);
  QScrollBar* bar = ctrl->verticalScrollBar();
  size_t keptMost = 0, pagesMost = 0;
  for (int at = 0;; at = std::min(bar->maximum(), at + bar->pageStep() / 2)) {
    bar->setValue(at);
    ShowPane(*ctrl);
    keptMost = std::max(keptMost, ctrl->GetKeptPictureBytes());
    pagesMost = std::max(pagesMost, ctrl->GetKeptPages().size());
    if (at == bar->maximum()) break;
  }
  EXPECT_EQ(ctrl->GetKeptPages().back(), 400);
  constexpr size_t kMB = size_t{1} << 20;
  EXPECT_LE(keptMost, keptFirst + 64 * kMB);
  // (The address sanitizer keeps freed memory in quarantine: no measure there.)
  if (!fptest::kAddressSanitizer) {
    EXPECT_LE(Resident(), residentFirst + 64 * kMB);
  }
  EXPECT_LE(pagesMost, 3 * inSight + 2 * PWThumbnailCtrl::kKeptPagesAround);
  // Back at the top: every page in sight drawn again, as it was.
  bar->setValue(0);
  const std::vector<unsigned char> again = PaneLook(*ctrl);
  EXPECT_TRUE(again == firstScreen);
  const std::vector<int32_t> kept = ctrl->GetKeptPages();
  for (int32_t page = 1; page <= static_cast<int32_t>(inSight) - 1; ++page)
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), page) != kept.end()) << page;
}

// Inserting pages and replacing the paper swap the document's paper while the
// pane is shown: the page view turns to the current page before the pane hears
// of the new paper, so its control must take the new one then, and never
// touch the paper that went.
TEST(ThumbnailPane, FollowsTheNewPaperAfterInsertionAndReplacement) {
  struct Case {
    const char* name;
    std::function<bool(CPenwickDoc&)> change;
    int pages;
    int shown;  // the page the view and the pane are on then
  };
  CPWScriptedDialogs scripted;
  const Case cases[] = {
      {"two blank pages before page 1",
       [](CPenwickDoc& d) { return InsertPages(d, icu::UnicodeString(), 2, 1, 595.28f, 841.89f); }, 5, 1},
      {"two blank pages after page 3",
       [](CPenwickDoc& d) { return InsertPages(d, icu::UnicodeString(), 2, 4, 595.28f, 841.89f); }, 5, 4},
      {"paper replaced",
       [&](CPenwickDoc& d) {
         scripted.answers.push_back(CPWScriptedDialogs::Text(U(kPlain)));
         return ReplacePaper(d);
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameFixture f;
    // Over the frame's own dialogs; given back before the frame goes.
    SetCommandDialogs(&scripted);
    const std::shared_ptr<void> restore(nullptr, [](void*) { SetCommandDialogs(nullptr); });
    CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
    ASSERT_NE(doc, nullptr);
    f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
    CPWThumbnailView& view = f.Thumbnails();
    view.resize(180, 600);
    PWThumbnailCtrl* ctrl = view.FindCtrl(doc);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_NE(ctrl->GetThumbnail(1), nullptr);  // pictures of the old paper cached
    ASSERT_TRUE(c.change(*doc));
    QCoreApplication::processEvents();

    EXPECT_EQ(view.FindCtrl(doc), ctrl);
    ASSERT_EQ(ctrl->GetPDFDocument(), doc->m_pPdfDocument.get());
    EXPECT_EQ(doc->m_currentPage, c.shown);
    EXPECT_EQ(f.frame->GetActiveChild()->GetPenwickView()->GetCurrentPageNumber(), c.shown);
    EXPECT_EQ(ctrl->GetCurrentPage(), c.shown);
    EXPECT_EQ(ctrl->HitTest(ctrl->GetThumbnailRect(c.pages).center()), c.pages);
    EXPECT_FALSE(ctrl->GetThumbnailRect(c.pages + 1).isValid());
    ASSERT_NE(ctrl->RenderView(), nullptr);

    // Every picture is the new paper's page.
    std::string paper;
    doc->GetTempFileName().toUTF8String(paper);
    TempDir dir;
    Shell("pdftoppm -cropbox -scale-to 128 -png '" + paper + "' '" + dir.file("ref") + "'");
    const int digits = c.pages >= 10 ? 2 : 1;
    for (int page = 1; page <= c.pages; ++page) {
      SCOPED_TRACE(page);
      cairo_surface_t* s = ctrl->GetThumbnail(page);
      ASSERT_NE(s, nullptr);
      const std::string ours = dir.file("ours-" + std::to_string(page) + ".png");
      ASSERT_EQ(cairo_surface_write_to_png(s, ours.c_str()), CAIRO_STATUS_SUCCESS);
      std::string number = std::to_string(page);
      number.insert(0, digits - number.size(), '0');
      const std::string ref = dir.file("ref-" + number + ".png");
      ASSERT_TRUE(std::filesystem::exists(ref));
      EXPECT_EQ(Shell("identify -format '%wx%h' '" + ours + "'"), Shell("identify -format '%wx%h' '" + ref + "'"));
      const long pixels = cairo_image_surface_get_width(s) * cairo_image_surface_get_height(s);
      EXPECT_LT(std::atol(Shell("compare -metric AE -fuzz 25% '" + ours + "' '" + ref + "' null: 2>&1").c_str()),
                pixels * 4 / 100);
    }
  }
}

// A picture's pixels (RGB), row by row.
std::vector<uint32_t> PicturePixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.push_back(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      y * cairo_image_surface_get_stride(s))[x] &
                    0xFFFFFF);
  return out;
}

// An object drawn on a page shows in that page's thumbnail (its outline,
// nothing outside its frame), the other pages' pictures are kept, and undoing
// it gives the paper's picture back.
TEST(ThumbnailPane, ShowsTheObjectsOfItsPagesAsTheyChange) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  cairo_surface_t* second = ctrl->GetThumbnail(2);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(ctrl->GetThumbnail(1), nullptr);
  const int w = cairo_image_surface_get_width(ctrl->GetThumbnail(1));
  const std::vector<uint32_t> paper = PicturePixels(ctrl->GetThumbnail(1));
  // The box in the picture's pixels, a pixel wider each side.
  const RECT box{2880, 5760, 7200, 8640};
  const double k = static_cast<double>(w) / doc->m_pPdfDocument->getRotationPageSize(1).cx;
  const QRect frame(QPoint(int(box.left * k) - 1, int(box.top * k) - 1), QPoint(int(box.right * k) + 1, int(box.bottom * k) + 1));

  ASSERT_EQ(doc->m_currentPage, 1);
  CPWObject* o = doc->NewPWObject2(-1, PWOBJ_RECT, box, {}, 0, -1);
  o->SetRect(box, false);
  doc->PushUndo(new CUndoObject(CUndoObject::kAdded), true);
  doc->m_undoList.back()->m_page = 1;
  doc->AddPWObject(1, o, true, true, true, true);
  doc->m_undoList.back()->m_positions.push_back(o->GetId());
  QCoreApplication::processEvents();
  const std::vector<uint32_t> drawn = PicturePixels(ctrl->GetThumbnail(1));
  ASSERT_EQ(drawn.size(), paper.size());
  int inside = 0, outside = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i] != paper[i]) ++(frame.contains(int(i % w), int(i / w)) ? inside : outside);
  EXPECT_GT(inside, frame.width() + frame.height());
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(ctrl->GetThumbnail(2), second);
  ASSERT_NE(ctrl->RenderView(), nullptr);

  ASSERT_TRUE(doc->OnEditUndo());
  QCoreApplication::processEvents();
  EXPECT_TRUE(doc->GetPage(1).empty());
  EXPECT_TRUE(PicturePixels(ctrl->GetThumbnail(1)) == paper);
}

// A picture's pixels as the eye takes them: its device pixels averaged into
// its logical ones (as they are at a ratio of 1).
std::vector<uint32_t> PixelsAsSeen(cairo_surface_t* s) {
  const double scale = gdi::surfacePixelScale(s);
  if (scale == 1) return PicturePixels(s);
  const int w = static_cast<int>(std::ceil(cairo_image_surface_get_width(s) / scale - 1e-9));
  const int h = static_cast<int>(std::ceil(cairo_image_surface_get_height(s) / scale - 1e-9));
  cairo_surface_t* seen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(seen);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint32_t> out = PicturePixels(seen);
  cairo_surface_destroy(seen);
  return out;
}

// A page of a thousand and more text boxes of 3 x 2 logical pixels of the
// picture, each line of text in it under two high: the picture against the
// page's objects drawn whole, text laid out, at 8 times its resolution and
// averaged down onto its paper. The grey of the boxes' text is where that
// drawing has it, as the eye takes it: at least 24 dB PSNR, and 4 dB nearer
// than the paper alone (the glyphs' strokes inside a pixel or two are not
// drawn). One of the scaled-screen tests: CTest runs it again at 1.5 and 2
// device pixels a logical one, where the boxes are as small to the eye.
TEST(ScaledScreen, ADensePagesThumbnailIsTheFullDrawingScaledDown) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  cairo_surface_t* bare = ctrl->GetThumbnail(1);
  ASSERT_NE(bare, nullptr);
  const int w = cairo_image_surface_get_width(bare), h = cairo_image_surface_get_height(bare);
  const std::vector<uint32_t> plain = PixelsAsSeen(bare);
  cairo_surface_t* paper = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The picture's pixels as they are, at its device scale.
  const double scale = gdi::surfacePixelScale(bare);
  cairo_surface_set_device_scale(paper, scale, scale);
  {
    cairo_t* cr = cairo_create(paper);
    cairo_set_source_surface(cr, bare, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // Texts of one to eight characters, Latin and full-width, one box a cell.
  const SIZE page = doc->m_pPdfDocument->getRotationPageSize(1);
  const char16_t* texts[] = {u"T1", u"T2401", u"Ab", u"\u6771\u4eac", u"12345678", u"x", u"\u6c0f\u540d\u6b04", u"Wq9"};
  int n = 0;
  for (LONG y = 600; y + 240 < page.cy - 600; y += 260)
    for (LONG x = 400; x + 360 < page.cx - 400; x += 380, ++n) {
      const RECT box{x, y, x + 360, y + 240};
      auto* o = dynamic_cast<CPWTextObject*>(doc->NewPWObject2(-1, PWOBJ_TEXT, box, {}, 0, -1));
      ASSERT_NE(o, nullptr);
      o->SetRect(box, false);
      o->SetHorizontalMargin(QXCommonNS::QXValue(0.0, QXCommonNS::QXUnitMm));
      o->SetVerticalMargin(QXCommonNS::QXValue(0.0, QXCommonNS::QXUnitMm));
      o->SetText(icu::UnicodeString(texts[n % std::size(texts)]), false);
      doc->AddPWObject(1, o, false, false, true, true);
    }
  ASSERT_GT(n, 1000);
  QCoreApplication::processEvents();
  cairo_surface_t* ours = ctrl->GetThumbnail(1);
  ASSERT_NE(ours, nullptr);
  ASSERT_EQ(cairo_image_surface_get_width(ours), w);

  // The full drawing: twips to 8 pixels a picture pixel, then each 8 x 8 block averaged.
  const int fine = 8;
  const double k = static_cast<double>(w) / page.cx;
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * fine, h * fine);
  HDC dc = gdi::createContextForSurface(layer, 96);
  ASSERT_NE(dc, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100000, 100000, nullptr);
  const int ext = static_cast<int>(std::lround(100000 * k * fine));
  SetViewportExtEx(dc, ext, ext, nullptr);
  IntersectClipRect(dc, 0, 0, page.cx, page.cy);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    PWPagePaint paint;
    paint.flags = 0;
    DrawPageObjects(*doc, 1, canvas, paint);
  }
  DeleteDC(dc);
  cairo_surface_flush(layer);
  cairo_surface_flush(paper);
  const unsigned char* src = cairo_image_surface_get_data(layer);
  unsigned char* dst = cairo_image_surface_get_data(paper);
  const int ls = cairo_image_surface_get_stride(layer), ps = cairo_image_surface_get_stride(paper);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum[4] = {0, 0, 0, 0};  // premultiplied
      for (int j = 0; j < fine; ++j)
        for (int i = 0; i < fine; ++i)
          for (int c = 0; c < 4; ++c) sum[c] += src[(y * fine + j) * ls + (x * fine + i) * 4 + c];
      unsigned char* p = dst + y * ps + x * 4;
      const double a = sum[3] / (fine * fine * 255.0);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::lround(sum[c] / (fine * fine) + p[c] * (1 - a)));
    }
  cairo_surface_mark_dirty(paper);
  cairo_surface_destroy(layer);
  const std::vector<uint32_t> full = PixelsAsSeen(paper), drawn = PixelsAsSeen(ours);
  ASSERT_EQ(full.size(), drawn.size());
  auto psnr = [&](const std::vector<uint32_t>& a) {
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int shift : {0, 8, 16}) {
        const double d = double((a[i] >> shift) & 0xFF) - double((full[i] >> shift) & 0xFF);
        e += d * d;
      }
    e /= 3.0 * a.size();
    return e > 0 ? 10 * std::log10(255.0 * 255.0 / e) : 99.0;
  };
  const double near = psnr(drawn), paperOnly = psnr(plain);
  RecordProperty("psnr", std::to_string(near));
  std::printf("thumbnail against the full drawing %.1f dB, the paper alone %.1f dB\n", near, paperOnly);
  if (getenv("KEEP_TEST_DIR")) {
    cairo_surface_write_to_png(paper, "/tmp/dense_full.png");
    cairo_surface_write_to_png(ours, "/tmp/dense_thumb.png");
  }
  cairo_surface_destroy(paper);
  EXPECT_GE(near, 24.0);
  EXPECT_LT(paperOnly, near - 4);
}

// The thumbnail's draws of each text box, by id, and how many draws are
// still to take a millisecond each (so that the picture takes several turns
// of the event loop on any machine).
std::map<int32_t, int> g_thumbnailDraws;
int g_slowDraws = 0;

// A text box that counts the draws of the thumbnail (a canvas with a picture
// pixel) apart from the page view's.
class CountedBox : public CPWTextObject {
public:
  CountedBox(int32_t id, const RECT& r) : CPWTextObject(false, id, r) {}
  void Draw(CPWCanvas& canvas) override {
    auto* screen = dynamic_cast<CPWGdiCanvas*>(&canvas);
    if (screen && screen->m_picturePixel > 0) {
      ++g_thumbnailDraws[GetId()];
      if (g_slowDraws > 0 && g_slowDraws--) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CPWTextObject::Draw(canvas);
  }
};

// A page of 7,200 boxes in 2,400 cells (three stacked in each, as the
// bench's page holds them) is drawn between events, each box once, over
// several turns; a change meanwhile (a box moved, one taken off the page,
// one put on it) leaves a picture that is a whole new one's, pixel for pixel,
// and each box is drawn again only where the change calls for it. Once the
// picture is whole, a box moved draws again only the boxes of the rows it
// meets, each once.
TEST(ThumbnailPane, ADensePageDrawsEachBoxOnceBetweenEvents) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  ASSERT_NE(ctrl->GetThumbnail(1), nullptr);
  constexpr int kColumns = 40, kRows = 60, kLayers = 3;
  constexpr int32_t kFirstId = 500000;
  auto cell = [](int column, int row) {
    const LONG x = 400 + column * 280, y = 600 + row * 220;
    return RECT{x, y, x + 260, y + 200};
  };
  auto frameOf = [](CPWObject* o) {
    RECT r{0, 0, 0, 0};
    o->GetRect(r, 1);
    return r;
  };
  CPWObjectArray& page = doc->GetPage(1);
  for (int layer = 0; layer < kLayers; ++layer)
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column < kColumns; ++column) {
        const int32_t id = kFirstId + (layer * kRows + row) * kColumns + column;
        auto* box = new CountedBox(id, cell(column, row));
        box->SetText(icu::UnicodeString::fromUTF8("T" + std::to_string(id)), false);
        page.push_back(box);
      }
  const size_t count = page.size();
  // Until no turn of the event loop is left to make the pictures.
  auto settle = [&] { EXPECT_TRUE(QTest::qWaitFor([ctrl] { return !ctrl->HasPicturesQueued(); }, 600000)); };
  auto whole = [&] {
    g_slowDraws = 0;
    ctrl->InvalidatePage(1);
    return PicturePixels(ctrl->GetThumbnail(1));
  };
  // A row of the picture in twips.
  const SIZE size = doc->m_pPdfDocument->getRotationPageSize(1);
  const double row = std::max(size.cx, size.cy) / (PWThumbnailCtrl::kThumbnailSize * ctrl->viewport()->devicePixelRatioF());
  CountedBox* moved = nullptr;
  RECT from{0, 0, 0, 0}, to{0, 0, 0, 0};
  auto move = [&](CountedBox* box, const RECT& r) {
    moved = box;
    from = frameOf(box);
    to = r;
    box->Invalidate();
    box->SetRect(r, false);
    box->Invalidate();
  };
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
    bool once;  // every box drawn exactly once
  };
  const Case cases[] = {
      {"nothing changes", [] {}, true},
      {"a box moves",
       [&] { move(dynamic_cast<CountedBox*>(page[count - 1]), RECT{6000, 12000, 6260, 12200}); },
       false},
      {"a box not drawn yet is taken off the page",
       [&] { doc->DeletePageObject(1, static_cast<int32_t>(page.size()) - 2, true, true); }, false},
      {"a box is put on it",
       [&] {
         auto* box = new CountedBox(kFirstId - 1, RECT{3000, 3000, 3260, 3200});
         box->SetText(u"new", false);
         doc->AddPWObject(1, box, false, false, false, true);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    moved = nullptr;
    g_thumbnailDraws.clear();
    g_slowDraws = 40;
    ctrl->InvalidatePage(1);
    ctrl->viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_thumbnailDraws.empty(); }, 600000));
    ASSERT_TRUE(ctrl->HasPicturesQueued());
    EXPECT_LT(g_thumbnailDraws.size(), page.size()) << "the picture was made in one turn";
    c.meanwhile();
    settle();
    size_t again = 0;
    for (CPWObject* o : page) {
      const auto it = g_thumbnailDraws.find(o->GetId());
      ASSERT_NE(it, g_thumbnailDraws.end()) << "box " << o->GetId() << " not drawn";
      if (c.once) {
        EXPECT_EQ(it->second, 1) << "box " << o->GetId();
      }
      again += it->second > 1;
    }
    if (moved) {
      // Drawn again: the boxes of the rows the move meets (a little widened for
      // the lines' smoothing, and what the page's index hands out near them).
      const LONG reach = static_cast<LONG>(std::ceil(8 * row));
      for (CPWObject* o : page) {
        if (g_thumbnailDraws[o->GetId()] < 2) continue;
        const RECT r = frameOf(o);
        const bool meets = (r.top <= from.bottom + reach && from.top - reach <= r.bottom) ||
                           (r.top <= to.bottom + reach && to.top - reach <= r.bottom);
        EXPECT_TRUE(meets) << "box " << o->GetId() << " drawn again at " << r.left << "," << r.top;
      }
      EXPECT_GT(again, 0u);
      EXPECT_LT(again, count / 10);
    }
    const std::vector<uint32_t> made = PicturePixels(ctrl->GetThumbnail(1));
    EXPECT_TRUE(made == whole()) << "against a whole new picture";
  }

  // The picture whole: a box moved draws again the boxes of the rows it meets, each once.
  settle();
  g_thumbnailDraws.clear();
  move(dynamic_cast<CountedBox*>(page[count / 2]), RECT{9000, 15000, 9260, 15200});
  ctrl->viewport()->repaint();
  settle();
  EXPECT_FALSE(g_thumbnailDraws.empty());
  EXPECT_LT(g_thumbnailDraws.size(), page.size() / 10);
  const LONG reach = static_cast<LONG>(std::ceil(8 * row));
  for (const auto& [id, draws] : g_thumbnailDraws) {
    EXPECT_EQ(draws, 1) << "box " << id;
    CPWObject* o = doc->FindObjectById(id);
    ASSERT_NE(o, nullptr);
    const RECT r = frameOf(o);
    EXPECT_TRUE((r.top <= from.bottom + reach && from.top - reach <= r.bottom) ||
                (r.top <= to.bottom + reach && to.top - reach <= r.bottom))
        << "box " << id << " drawn at " << r.left << "," << r.top;
  }
  const std::vector<uint32_t> made = PicturePixels(ctrl->GetThumbnail(1));
  EXPECT_TRUE(made == whole()) << "against a whole new picture";
  doc->SetModifiedFlag(false);
}

// Lines are as wide in the picture as on the page at its scale: the ink
// across a frame's edge (in the picture's pixels, black on white) is the
// line's width there, down to an eighth of a pixel for the thinnest, not a
// whole pixel for every line.
TEST(ThumbnailPane, LinesScaleWithThePicture) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  ASSERT_NE(ctrl->GetThumbnail(1), nullptr);
  const int w = cairo_image_surface_get_width(ctrl->GetThumbnail(1));
  const std::vector<uint32_t> paper = PicturePixels(ctrl->GetThumbnail(1));
  const double k = static_cast<double>(w) / doc->m_pPdfDocument->getRotationPageSize(1).cx;  // pixels a twip
  struct Case {
    int index;     // preset width, or 5 for the custom one
    double twips;  // the width
  };
  const Case cases[] = {{1, 15}, {4, 75}, {5, 300}};
  const LONG top = 2000;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const LONG left = 1440 + static_cast<LONG>(i) * 2880;
    const RECT box{left, top, left + 2160, 4000};
    CPWObject* o = doc->NewPWObject2(-1, PWOBJ_RECT, box, {}, 0, -1);
    o->SetRect(box, false);
    o->SetLineColor(0);
    o->SetLineWidth(cases[i].index);
    if (cases[i].index == 5) o->SetCustomLineWidth(CUXValue(static_cast<float>(cases[i].twips), QXCommonNS::QXUnitTwip));
    doc->AddPWObject(1, o, false, false, true, true);
  }
  QCoreApplication::processEvents();
  const std::vector<uint32_t> drawn = PicturePixels(ctrl->GetThumbnail(1));
  ASSERT_EQ(drawn.size(), paper.size());
  auto level = [](uint32_t p) { return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 765.0; };
  const int edge = static_cast<int>(top * k);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].twips);
    const int x = static_cast<int>((1440 + i * 2880 + 1080) * k);
    double ink = 0;
    for (int y = edge - 4; y <= edge + 4; ++y) {
      const size_t at = static_cast<size_t>(y * w + x);
      ink += level(paper[at]) - level(drawn[at]);
    }
    const double wide = std::max(cases[i].twips * k, 1.0 / PWThumbnailCtrl::kLayerFinenessLimit);
    EXPECT_NEAR(ink, wide, 0.08 + 0.1 * wide);
  }
  f.Thumbnails().resize(180, 600);
  wintest::Screenshot(*f.frame, "thumbnail_lines");
}

// Turned pages are drawn turned, in pictures the size of their places.
TEST(ThumbnailPane, TurnedPagesAreDrawnTurned) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  cairo_surface_t* upright = ctrl->GetThumbnail(1);
  ASSERT_NE(upright, nullptr);
  const int w = cairo_image_surface_get_width(upright), h = cairo_image_surface_get_height(upright);
  ASSERT_LT(w, h);
  RotatePages(*doc, 90);
  QCoreApplication::processEvents();
  cairo_surface_t* turned = ctrl->GetThumbnail(1);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(turned), h);
  EXPECT_EQ(cairo_image_surface_get_height(turned), w);
  EXPECT_EQ(ctrl->GetThumbnailRect(1).size(), QSize(h, w));
}

std::function<void()> g_onOpenError;
void PresentOpenError(const icu::UnicodeString&) {
  if (g_onOpenError) g_onOpenError();
}

// A file that fails to open as the paper leaves the old one: while the error
// is shown the pane is painted from the old paper, and the document stays.
TEST(ThumbnailPane, KeepsTheOldPaperWhileAnOpenFailureIsShown) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(180, 600);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  const Viewkit::PDFCtrlDocument* paper = doc->m_pPdfDocument.get();
  ASSERT_NE(paper, nullptr);
  TempDir dir;
  const std::string broken = dir.file("broken.pdf");
  ASSERT_TRUE(std::ofstream(broken, std::ios::binary) << "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n");
  CPWScriptedDialogs dialogs;
  SetCommandDialogs(&dialogs);
  CUXError::SetMessageBoxPresenter(&PresentOpenError);
  const std::shared_ptr<void> restore(nullptr, [](void*) {
    SetCommandDialogs(nullptr);
    CUXError::SetMessageBoxPresenter(nullptr);
    g_onOpenError = nullptr;
  });
  dialogs.answers.push_back(CPWScriptedDialogs::Text(U(broken)));
  bool shown = false;
  g_onOpenError = [&] {
    shown = true;
    EXPECT_EQ(doc->m_pPdfDocument.get(), paper);
    EXPECT_EQ(ctrl->GetPDFDocument(), paper);
    ctrl->viewport()->repaint();
    EXPECT_EQ(ctrl->HitTest(ctrl->GetThumbnailRect(3).center()), 3);
    EXPECT_NE(ctrl->RenderView(), nullptr);
  };
  EXPECT_FALSE(ReplacePaper(*doc));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(dialogs.messages.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(f.frame->GetDocumentCount(), 1u);
  EXPECT_EQ(doc->m_pPdfDocument.get(), paper);
  EXPECT_EQ(doc->m_pPdfDocument->getPageCount(), 3);
  EXPECT_NE(ctrl->GetThumbnail(3), nullptr);
}

// Objects on pages 1 to 3 of boxes.pdf, listed in the pane.
struct ListFixture : FrameFixture {
  ListFixture() {
    doc = frame->OpenDocumentFile(U(kBoxes));
    EXPECT_NE(doc, nullptr);
    for (int page : {1, 2, 3, 3}) {
      CPWObject* o = doc->NewPWObject2(-1, PWOBJ_RECT, RECT{100, 100, 1000, 800}, {}, 0, -1);
      doc->AddPWObject(page, o, true, false, false, false);
      objects.push_back(o);
    }
    frame->GetPaneManager().ShowPane(kPaneObjectList);
    pane = frame->GetObjectListPane();
    pane->resize(800, 300);
    doc->UpdateAllViews(UpdateHint::kSelectionChanged, doc);
  }
  QTreeView& Tree() { return *pane->GetReport(); }
  QRect CellRect(CPWObject* o, int item) {
    const auto& rows = pane->View().GetReportCtrl().GetRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].IsGroupRow() && static_cast<CPWObjectListRecord*>(rows[i].record)->GetObjectId() == o->GetId())
        return Tree().visualRect(pane->GetReport()->IndexOf(static_cast<int>(i), item));
    return {};
  }
  CPenwickDoc* doc = nullptr;
  CPWObjectListPane* pane = nullptr;
  std::vector<CPWObject*> objects;
};

// The tint of selected table cells is a mark of the page view, as handles
// are: a page's picture in the thumbnails is the same with cells selected.
TEST(ThumbnailPane, SelectedTableCellsLeaveNoMarkOnThePicture) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kPlain));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  // Two by two cells.
  auto* table = dynamic_cast<CPWTableObject*>(doc->NewPWObject2(-1, PWOBJ_TABLE, RECT{720, 720, 7920, 6480}, {}, 0, -1));
  ASSERT_NE(table, nullptr);
  table->SetRowHeights({2880, 2880});
  table->SetColumnWidths({3600, 3600});
  doc->AddPWObject(1, table, true, false, false, true);
  auto pixels = [&] {
    ctrl->InvalidatePage(1);
    cairo_surface_t* s = ctrl->GetThumbnail(1);
    EXPECT_NE(s, nullptr);
    if (!s) return std::vector<uint32_t>{};
    cairo_surface_flush(s);
    std::vector<uint32_t> out;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x) out.push_back(row[x] & 0xFFFFFF);
    }
    return out;
  };
  CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
  auto shownAt = [&](POINT twips) {
    const POINT d = view->LogicalToDevice(twips);
    cairo_surface_t* s = view->RenderView();
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + d.y * cairo_image_surface_get_stride(s))[d.x] &
           0xFFFFFF;
  };
  // A point of a cell clear of what it shows.
  auto inCell = [&](int row, int column) {
    RECT r{};
    table->GetCell(row, column)->GetRect(r, 1);
    return POINT{r.left + (r.right - r.left) / 4, r.top + (r.bottom - r.top) / 4};
  };
  QCoreApplication::processEvents();
  const std::vector<uint32_t> plain = pixels();
  ASSERT_FALSE(plain.empty());
  const uint32_t shown[] = {shownAt(inCell(0, 0)), shownAt(inCell(0, 1)), shownAt(inCell(1, 1))};
  table->SelectCells({table->GetCell(0, 0), table->GetCell(1, 1)});
  ASSERT_EQ(table->GetSelectedCells(nullptr), 2);
  QCoreApplication::processEvents();
  const std::vector<uint32_t> selected = pixels();
  ASSERT_EQ(selected.size(), plain.size());
  size_t differing = 0;
  for (size_t k = 0; k < plain.size(); ++k) differing += plain[k] != selected[k];
  EXPECT_EQ(differing, 0u);
  // The view tints them (what shows AND light blue).
  EXPECT_NE(shown[0] & 0xB6CAEA, shown[0]);
  EXPECT_EQ(shownAt(inCell(0, 0)), shown[0] & 0xB6CAEA);
  EXPECT_EQ(shownAt(inCell(0, 1)), shown[1]);
  EXPECT_EQ(shownAt(inCell(1, 1)), shown[2] & 0xB6CAEA);
  doc->SetModifiedFlag(false);
}

TEST(ObjectListPane, CheckCellsAreOneStepAndDisplayLocksOutput) {
  ListFixture f;
  ASSERT_EQ(f.pane->View().GetReportCtrl().GetRows().size(), 7u);  // three groups, four objects
  CPWObject* o = f.objects[1];
  const size_t undo = f.doc->m_undoList.size();
  QTest::mouseClick(f.Tree().viewport(), Qt::LeftButton, {}, f.CellRect(o, 1).center());
  EXPECT_FALSE(o->IsDraw());
  EXPECT_EQ(f.doc->m_undoList.size(), undo + 1);
  EXPECT_TRUE(f.doc->IsModified());
  // 出力 is read-only now: a click leaves it.
  QTest::mouseClick(f.Tree().viewport(), Qt::LeftButton, {}, f.CellRect(o, 2).center());
  EXPECT_TRUE(o->IsOutput());
  EXPECT_EQ(f.doc->m_undoList.size(), undo + 1);
  ASSERT_TRUE(f.doc->OnEditUndo());
  EXPECT_TRUE(f.doc->FindObjectById(o->GetId())->IsDraw());
}

// Every column is at least as wide as its title, also after the rows change.
TEST(ObjectListPane, ColumnTitlesAreShownWhole) {
  ListFixture f;
  QTreeView& tree = f.Tree();
  for (int round = 0; round < 2; ++round) {
    QHeaderView* header = tree.header();
    for (int c = 0; c < header->count(); ++c) {
      if (tree.isColumnHidden(c)) continue;
      const QString title = tree.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title)) << title.toStdString();
    }
    f.doc->UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
  }
}

TEST(ObjectListPane, RowsOnTwoPagesSelectOnlyTheLastRowsPage) {
  ListFixture f;
  QTreeView& tree = f.Tree();
  // Ctrl-clicks on the rows of pages 2 and 3 (the name column).
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, f.CellRect(f.objects[1], 7).center());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, f.CellRect(f.objects[2], 7).center());
  EXPECT_EQ(f.doc->m_currentPage, 3);
  EXPECT_FALSE(f.objects[1]->IsSelected());
  EXPECT_TRUE(f.objects[2]->IsSelected());
  EXPECT_FALSE(f.objects[3]->IsSelected());
  EXPECT_EQ(f.pane->View().GetReportCtrl().GetSelectedRows().size(), 2u);
  if (const char* shots = std::getenv("FORMPEN_SCREENSHOTS"))
    f.frame->grab().save(QString::fromUtf8(shots) + "/object_list_pane.png");
  // The outputs are enabled by more than one row; the keyword box by any.
  f.pane->UpdateActions();
  EXPECT_TRUE(f.pane->FindAction(278)->isEnabled());
  EXPECT_TRUE(f.pane->GetKeywordBox()->isEnabled());
  // Typing a keyword and the search button filter the rows.
  QTest::keyClicks(f.pane->GetKeywordBox()->lineEdit(), wintest::utf8(f.objects[3]->GetDefaultName()).c_str());
  f.pane->FindAction(33636)->trigger();
  EXPECT_EQ(f.pane->View().GetReportCtrl().GetRows().size(), 2u);
  // The date filter switches its boxes; 以前 leaves the end box off.
  EXPECT_FALSE(f.pane->GetStartDateBox()->isEnabled());
  f.pane->FindAction(33551)->trigger();
  EXPECT_TRUE(f.pane->GetStartDateBox()->isEnabled());
  EXPECT_TRUE(f.pane->GetEndDateBox()->isEnabled());
  f.pane->GetDateModeBox()->setCurrentIndex(1);
  EXPECT_FALSE(f.pane->GetEndDateBox()->isEnabled());
  // A calendar day goes into its box as year/month/day.
  f.pane->m_pickDate = [](QDate& date) {
    date = QDate(2010, 5, 1);
    return true;
  };
  f.pane->OnCalendar(33634);
  EXPECT_EQ(f.pane->GetStartDateBox()->text(), "2010/5/1");
  EXPECT_EQ(f.pane->View().m_startDate, icu::UnicodeString(u"2010/5/1"));
}

// Opened from its menu item, the object list shows a useful number of rows
// below its tool bar and header, not two and a half.
TEST(ObjectListPane, OpensWithRoomForRows) {
  FrameFixture f;
  f.frame->resize(1024, 768);
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_TRUE(doc);
  for (int i = 0; i < 12; ++i) {
    CPWObject* o = doc->NewPWObject2(-1, PWOBJ_RECT, RECT{100, 100 + 500 * i, 1000, 400 + 500 * i}, {}, 0, -1);
    doc->AddPWObject(1, o, true, false, false, false);
  }
  ASSERT_TRUE(f.frame->GetPaneManager().IsClosed(kPaneObjectList));
  f.frame->OnCommand(33539);
  doc->UpdateAllViews(UpdateHint::kSelectionChanged, doc);
  QApplication::processEvents();
  QTreeView& tree = *f.frame->GetObjectListPane()->GetReport();
  const int row = tree.sizeHintForRow(0);
  ASSERT_GT(row, 0);
  const double rows = double(tree.viewport()->height()) / row;
  EXPECT_GE(rows, 5.0) << tree.viewport()->height() << " / " << row;
  wintest::Screenshot(*f.frame, "object_list_opened");
}


// The labels and guide frames a thumbnail draws are those of a page at 100 %: a view of the
// document zooming leaves the picture as a fresh one draws it.
TEST(ThumbnailPane, ItsLabelsStayWhileAViewZooms) {
  FrameFixture f;
  CPenwickDoc* doc = f.frame->OpenDocumentFile(U(kBoxes));
  ASSERT_NE(doc, nullptr);
  f.frame->GetPaneManager().ShowPane(kPaneThumbnails);
  f.Thumbnails().resize(400, 800);
  PWThumbnailCtrl* ctrl = f.Thumbnails().FindCtrl(doc);
  ASSERT_NE(ctrl, nullptr);
  for (int i = 0; i < 3; ++i) {
    const LONG x = 1440 + i * 2400, y = 1440 + i * 1800;
    const RECT r{x, y, x + 2000, y + 1200};
    CPWObject* o = doc->NewPWObject2(-1, i == 1 ? PWOBJ_FIELDBOX : PWOBJ_TEXT, r, {}, 0, -1);
    o->SetRect(r, false);
    doc->AddPWObject(1, o, false, false, true, true);
  }
  CPenwickView* view = f.frame->GetActiveChild()->GetPenwickView();
  auto picture = [&] {
    ctrl->InvalidatePage(0);
    QCoreApplication::processEvents();
    return PicturePixels(ctrl->GetThumbnail(1));
  };
  const std::vector<uint32_t> unlabelled = picture();
  doc->m_showObjectNames = true;
  view->SetZoomPercent(100);
  QCoreApplication::processEvents();
  const std::vector<uint32_t> fresh = picture();
  ASSERT_FALSE(fresh.empty());
  EXPECT_NE(fresh, unlabelled);  // the labels show
  for (double percent : {300.0, 50.0}) {
    view->SetZoomPercent(percent);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picture() == fresh) << percent << " %";
  }
}

}  // namespace side_panes_test
