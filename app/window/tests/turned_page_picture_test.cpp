// Pictures and boxes on a page turned with 表示 > 右90度: the picture turns with its page and
// keeps its shape on screen and in the PDF (judged against the picture turned by ImageMagick),
// the property pane follows each turn, and a box dragged beside the turned page is not made.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../commands/document/tests/format_test_util.h"
#include "commands/command_ids.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_object.h"
#include "pagectl/pdfctrl_document.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/proplist_pane.h"
#include "window/save_as_dlg.h"
#include "window_test_util.h"

namespace turned_page_picture_test {

namespace {

using wintest::utf8;

// A picture whose turns all differ: red, green and blue thirds across, a black band along
// the top, 240 x 120 pixels.
void WritePicture(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 120);
  cairo_t* cr = cairo_create(s);
  const double colours[3][3] = {{1, 0, 0}, {0, 0.8, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
    cairo_rectangle(cr, 80 * i, 0, 80, 120);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, 240, 30);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

// ImageMagick's peak signal to noise of two pictures, in dB.
double Psnr(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1");
  if (out.rfind("inf", 0) == 0) return 99;
  return std::atof(out.c_str());
}

// The picture turned clockwise and fitted to w x h pixels, less a margin of m all round: what
// a turned frame should show.
std::string Reference(const std::string& picture, int degrees, int w, int h, int m, const std::string& out) {
  Shell("convert '" + picture + "' -rotate " + std::to_string(degrees) + " -resize " + std::to_string(w) + "x" +
        std::to_string(h) + "! -crop " + std::to_string(w - 2 * m) + "x" + std::to_string(h - 2 * m) + "+" +
        std::to_string(m) + "+" + std::to_string(m) + " +repage '" + out + "'");
  return out;
}

struct Window {
  explicit Window(const std::string& paper) {
    wintest::Environment();
    GetAppContext().hasMainWindow = true;
    InstallDocumentPdfOutput();
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    doc = frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(paper));
    EXPECT_TRUE(doc);
    if (doc) view = frame->GetActiveChild()->GetPenwickView();
    QCoreApplication::processEvents();
  }
  ~Window() {
    if (doc) doc->SetModifiedFlag(false);
    frame.reset();
    GetAppContext().hasMainWindow = false;
  }
  QWidget* Port() const { return view->viewport(); }
  // The whole page in sight, wherever the turn put the picture.
  void Top() {
    view->SetZoomPercent(50);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
  }
  QPoint At(int x, int y) const {
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + x, o.y + y);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    for (QPoint p : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), Port()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(Port(), &move);
    }
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
  }
  // The document written to PDF through 出力 > PDF出力, as a person saves it.
  void WritePdf(const std::string& folder, const std::string& name) {
    frame->GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
      d.chooser()->setDirectory(QString::fromStdString(folder));
      // A name of its own each time: the one proposed is the last output.
      d.chooser()->selectFile(QString::fromStdString(folder + "/" + name));
      d.SetFileName(QString::fromStdString(name));
      d.accept();
      return d.result();
    };
    frame->m_messageBox = [](const QString&, bool) { return true; };
    frame->OnCommand(cmdid::kPdfOutput);
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
};

RECT FrameOf(const CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 1);
  return r;
}

}  // namespace

// A picture placed upright, then the page turned to 90, 180, 270 and back to 0: each time the
// picture fills its turned frame turned, not squeezed, in the view, on the printed sheet and in
// the PDF; the saved project keeps the turn.
TEST(TurnedPagePicture, APictureTurnsWithItsPageOnScreenAndInThePdf) {
  doctest::TempDir dir;
  const std::string picture = dir.file("picture.png");
  WritePicture(picture);
  Window w(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");
  ASSERT_TRUE(w.doc && w.view);
  auto* image = dynamic_cast<CPWImageObject*>(
      w.doc->NewPWObject2(-1, PWOBJ_IMAGE, RECT{1440, 2880, 1440 + 3600, 2880 + 1800}, {}, 0, -1));
  ASSERT_TRUE(image);
  image->SetImageId(w.doc->m_imageList.AddImage(w.doc, icu::UnicodeString::fromUTF8(picture)));
  w.doc->AddPWObject(0, image, true, true, true, true);
  image->SetRect(RECT{1440, 2880, 1440 + 3600, 2880 + 1800}, false);
  const float widthRatio = image->GetWidthRatio(), heightRatio = image->GetHeightRatio();
  w.doc->DeselectAllExcept(-1);

  int n = 0;
  for (int turned : {90, 180, 270, 0}) {
    SCOPED_TRACE(turned);
    w.frame->OnCommand(32786);
    ASSERT_EQ(w.doc->GetCurrentPageRotation(), turned);
    EXPECT_EQ(image->GetPictureTurn(), turned);
    const RECT f = FrameOf(image);
    EXPECT_EQ(f.right - f.left, turned % 180 ? 1800 : 3600);
    // The scale of the picture is its own, whichever way it lies.
    EXPECT_FLOAT_EQ(image->GetWidthRatio(), widthRatio);
    EXPECT_FLOAT_EQ(image->GetHeightRatio(), heightRatio);
    w.Top();

    // On screen: the frame's pixels against the picture turned.
    cairo_surface_t* shown = w.view->RenderView();
    cairo_surface_flush(shown);
    const POINT a = w.view->LogicalToDevice(POINT{f.left, f.top}), b = w.view->LogicalToDevice(POINT{f.right, f.bottom});
    const int px = std::min(a.x, b.x), py = std::min(a.y, b.y), pw = std::abs(b.x - a.x), ph = std::abs(b.y - a.y);
    ASSERT_GT(pw, 20);
    const int m = 3;
    cairo_surface_t* crop = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw - 2 * m, ph - 2 * m);
    cairo_t* cr = cairo_create(crop);
    cairo_set_source_surface(cr, shown, -(px + m), -(py + m));
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string screen = dir.file("screen" + std::to_string(++n) + ".png");
    cairo_surface_write_to_png(crop, screen.c_str());
    cairo_surface_destroy(crop);
    const std::string right = Reference(picture, turned, pw, ph, m, dir.file("right" + std::to_string(n) + ".png"));
    const std::string squeezed = Reference(picture, 0, pw, ph, m, dir.file("squeezed" + std::to_string(n) + ".png"));
    const double onScreen = Psnr(screen, right);
    EXPECT_GT(onScreen, 20.0) << "screen";
    if (turned != 0) EXPECT_LT(Psnr(screen, squeezed), onScreen - 10) << "screen";
    wintest::Screenshot(*w.frame, ("turned_picture_" + std::to_string(turned)).c_str());

    // Printed: the sheet the printer is given, at 144 dpi.
    CPWMergePrinting job(*w.doc);
    int32_t current = 1;
    job.CountSheets(current);
    job.Begin();
    cairo_surface_t* sheet = RenderPreviewSheet(*w.doc, job, 1, 144);
    job.End(false);
    ASSERT_TRUE(sheet);
    const int qx = f.left / 10, qy = f.top / 10, qw = (f.right - f.left) / 10, qh = (f.bottom - f.top) / 10;
    cairo_surface_t* paper = cairo_image_surface_create(CAIRO_FORMAT_RGB24, qw - 2 * m, qh - 2 * m);
    cairo_t* pc = cairo_create(paper);
    cairo_set_source_surface(pc, sheet, -(qx + m), -(qy + m));
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_surface_destroy(sheet);
    const std::string print = dir.file("print" + std::to_string(n) + ".png");
    cairo_surface_write_to_png(paper, print.c_str());
    cairo_surface_destroy(paper);
    const std::string rightPdf = Reference(picture, turned, qw, qh, m, dir.file("rightpdf" + std::to_string(n) + ".png"));
    const double inPrint = Psnr(print, rightPdf);
    EXPECT_GT(inPrint, 20.0) << "print";

    // In the PDF, drawn by poppler at 144 dpi: ten twips a pixel.
    const std::string name = "turned" + std::to_string(n) + ".pdf";
    w.WritePdf(dir.path.string(), name);
    const std::string pdf = dir.file(name);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << Shell("ls -la '" + dir.path.string() + "'");
    const std::string stem = dir.file("page" + std::to_string(n));
    Shell("pdftocairo -png -singlefile -r 144 -f 1 -l 1 '" + pdf + "' '" + stem + "'");
    const std::string printed = dir.file("printed" + std::to_string(n) + ".png");
    Shell("convert '" + stem + ".png' -crop " + std::to_string(qw - 2 * m) + "x" + std::to_string(qh - 2 * m) + "+" +
          std::to_string(qx + m) + "+" + std::to_string(qy + m) + " +repage -alpha off '" + printed + "'");
    const double inPdf = Psnr(printed, rightPdf);
    EXPECT_GT(inPdf, 20.0) << "pdf";
    std::printf("turned %d: PSNR %.1f dB on screen, %.1f dB printed, %.1f dB in the PDF\n", turned, onScreen, inPrint,
                inPdf);
  }

  // The turn is saved with the project and read back with it.
  const std::string saved = dir.file("turned.fpjx");
  w.frame->OnCommand(32786);
  ASSERT_TRUE(w.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
  const std::string xml = Shell("unzip -p '" + saved + "' '*project.xml'");
  EXPECT_NE(xml.find("image-turn=\"90\""), std::string::npos);
  w.doc->SetModifiedFlag(false);
  CPenwickDoc* again = w.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(saved));
  ASSERT_TRUE(again && again != w.doc);
  auto* reopened = dynamic_cast<CPWImageObject*>(again->GetPage(1).back());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->GetPictureTurn(), 90);
  EXPECT_EQ(FrameOf(reopened).bottom - FrameOf(reopened).top, 3600);
  again->SetModifiedFlag(false);
}


// The property pane follows each turn of the page: x, y, width and height are the selected
// box's frame as the project saves it, through a whole turn and back.
TEST(TurnedPagePicture, ThePaneShowsTheFrameAfterEachTurn) {
  Window w(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");
  ASSERT_TRUE(w.doc && w.view);
  CPWProplistPane* pane = w.frame->GetPropertyPane();
  ASSERT_TRUE(pane);
  w.Top();
  w.frame->OnCommand(cmdid::kTextBoxSplit);
  w.Drag(w.At(40, 60), w.At(200, 90));
  w.frame->OnCommand(cmdid::kSelectMode);
  CPWObject* box = w.doc->GetPage(1).back();
  ASSERT_EQ(box->GetType(), PWOBJ_TEXT);
  // Typed in, closed with Escape: the box stays selected and the pane shows it.
  QTest::keyClicks(QApplication::focusWidget(), "Box");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(box->IsSelected());
  // What the pane shows of a length item, in page twips.
  auto shown = [&](int metric, int inch) {
    QCoreApplication::processEvents();
    if (QTreeWidgetItem* row = pane->RowOf(metric)) return row->text(1).toDouble() * 1440 / 25.4;
    if (QTreeWidgetItem* row = pane->RowOf(inch)) return row->text(1).toDouble() * 1440;
    return -1.0;
  };
  ASSERT_GT(shown(40057, 40061), 0) << "the pane shows no position";
  for (uint32_t command : {32786u, 32786u, 32786u, 32786u, 32788u, 32787u}) {
    w.frame->OnCommand(command);
    SCOPED_TRACE(std::to_string(command) + " to " + std::to_string(w.doc->GetCurrentPageRotation()));
    const RECT f = FrameOf(box);
    // Within the pane's last decimal (0.1 mm or 0.01 in).
    EXPECT_NEAR(shown(40057, 40061), f.left, 15);
    EXPECT_NEAR(shown(40058, 40062), f.top, 15);
    EXPECT_NEAR(shown(40059, 40063), f.right - f.left, 15);
    EXPECT_NEAR(shown(40060, 40064), f.bottom - f.top, 15);
  }
}

// A box dragged in the grey beside a turned page is not made, as beside an upright one; one
// dragged on the page is.
TEST(TurnedPagePicture, ABoxDraggedBesideATurnedPageIsNotMade) {
  for (int turns : {0, 1, 2, 3}) {
    SCOPED_TRACE(turns * 90);
    Window w(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");
    ASSERT_TRUE(w.doc && w.view);
    for (int i = 0; i < turns; ++i) w.frame->OnCommand(32786);
    w.Top();
    const SIZE page = w.doc->m_pPdfDocument->getRotationPageSize(1);
    const POINT corner = w.view->LogicalToDevice(POINT{page.cx, page.cy});
    const size_t before = w.doc->GetPage(1).size();
    // Below the page and right of it, where the view shows grey.
    int tried = 0;
    for (QPoint from : {QPoint(60, corner.y + 20), QPoint(corner.x + 20, 60)}) {
      if (from.x() + 150 >= w.Port()->width() || from.y() + 40 >= w.Port()->height()) continue;
      ++tried;
      w.frame->OnCommand(cmdid::kTextBoxSplit);
      w.Drag(from, from + QPoint(150, 40));
      w.frame->OnCommand(cmdid::kSelectMode);
      EXPECT_EQ(w.doc->GetPage(1).size(), before) << "from " << from.x() << "," << from.y();
    }
    EXPECT_GT(tried, 0);
    w.frame->OnCommand(cmdid::kTextBoxSplit);
    w.Drag(w.At(40, 60), w.At(200, 90));
    w.frame->OnCommand(cmdid::kSelectMode);
    ASSERT_EQ(w.doc->GetPage(1).size(), before + 1);
    const RECT f = FrameOf(w.doc->GetPage(1).back());
    EXPECT_LE(f.bottom, page.cy);
    EXPECT_LE(f.right, page.cx);
  }
}

}  // namespace turned_page_picture_test
