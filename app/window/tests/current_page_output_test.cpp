// The page shown, with a merge page repeated before it: PDF output of the
// current page through the save dialog writes that page, and the print
// preview and the print job of the current page show it too.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "../../document/tests/doc_test_util.h"
#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_object.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "window/child_frame.h"
#include "window/data_source_dlg.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/print_dlg.h"
#include "window/save_as_dlg.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

namespace current_page_output_test {

namespace fs = std::filesystem;

namespace {

const icu::UnicodeString kTwoPages =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf");

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

int Pages(const std::string& pdf) {
  const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The grey levels of a picture, row by row.
std::vector<double> Greys(cairo_surface_t* s) {
  std::vector<double> out;
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return out;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = data + y * stride + 4 * x;
      out.push_back((p[0] + p[1] + p[2]) / 3.0);
    }
  return out;
}

// Peak signal to noise of two pictures of one size, in dB (0 when the sizes differ).
double Psnr(cairo_surface_t* a, cairo_surface_t* b) {
  const std::vector<double> x = Greys(a), y = Greys(b);
  if (x.empty() || x.size() != y.size() || cairo_image_surface_get_width(a) != cairo_image_surface_get_width(b))
    return 0;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
  const double mse = sum / x.size();
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// One page of a PDF drawn by poppler at a size in pixels.
cairo_surface_t* Render(const std::string& pdf, int page, int width, int height, const std::string& stem) {
  const std::string n = std::to_string(page);
  Shell("pdftocairo -png -singlefile -f " + n + " -l " + n + " -scale-to-x " + std::to_string(width) + " -scale-to-y " +
      std::to_string(height) + " '" + pdf + "' '" + stem + "'");
  cairo_surface_t* png = cairo_image_surface_create_from_png((stem + ".png").c_str());
  return png;
}

// A click on a radio button's own text, as a hand gives it.
void ClickLabel(QRadioButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
  EXPECT_TRUE(button->isChecked()) << button->text().toStdString();
}

// The command of the id clicked in the menu bar's file menu.
bool ChooseFromFileMenu(CMainFrame& frame, uint32_t id) {
  QMenu* file = wintest::OpenMenuBarMenu(frame.menuBar(), QString::fromUtf8("ファイル(&F)"));
  return file && wintest::ClickMenuItem(file, wintest::FindCommand(file, id));
}

}  // namespace

// A two-page paper, a repeating field box on page 1, twelve records, page 2
// shown: 現在のページ writes page 2 and nothing else, the preview starts at
// page 2's sheet (the last), and a print of the current page is one sheet.
TEST(CurrentPageOutput, ThePageShownIsWrittenPreviewedAndPrinted) {
  InstallDocumentPdfOutput();
  doctest::TempDir dir;
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.resize(1280, 900);
  frame.show();
  QStringList told;
  frame.m_messageBox = [&](const QString& text, bool) {
    told << text;
    return true;
  };
  CPenwickDoc* doc = frame.OpenDocumentFile(kTwoPages);
  ASSERT_TRUE(doc);
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  view->SetZoomPercent(100);
  view->verticalScrollBar()->setValue(0);
  QCoreApplication::processEvents();

  // The field box drawn with its tool on page 1, repeating.
  const POINT o = view->GetPageOrigin();
  frame.OnCommand(cmdid::kFieldBox);
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(o.x + 80, o.y + 80));
  QMouseEvent move(QEvent::MouseMove, QPointF(o.x + 280, o.y + 120), QPointF(), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(o.x + 280, o.y + 120));
  frame.OnCommand(cmdid::kSelectMode);
  ASSERT_FALSE(doc->GetPage(1).empty());
  CPWObject* field = doc->GetPage(1).back();
  ASSERT_EQ(field->GetType(), PWOBJ_FIELDBOX);
  field->SetSelect(true, true);
  // A new field box repeats already; 出力時繰り返し only if it does not.
  if (!field->IsRepeatData()) frame.OnCommand(32994);
  ASSERT_TRUE(field->IsRepeatData());

  const std::string data = dir.file("records.csv");
  {
    std::ofstream out(data);
    for (int r = 1; r <= 12; ++r) out << "Record" << r << "\n";
  }
  frame.GetFrameDialogs().m_chooseFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(data);
  };
  frame.OnCommand(32990);
  CPWDataSourceDlg* viewer = frame.GetDataSourceDialog();
  ASSERT_TRUE(viewer);
  viewer->accept();
  ASSERT_TRUE(view->GotoPageNumber(2));
  QCoreApplication::processEvents();
  ASSERT_EQ(doc->m_currentPage, 2);
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  const int32_t sheets = CountOutputPages(*doc, starts, mergePage);
  ASSERT_EQ(mergePage, 1);
  ASSERT_EQ(sheets, 2 + static_cast<int32_t>(starts.size()));
  ASSERT_GE(starts.size(), 11u);

  // ファイル > PDF出力, 現在のページ.
  const std::string written = dir.file("current page.pdf");
  frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    ClickLabel(d.rangeCurrent());
    // No viewer is started for the file.
    if (d.showAfter()->isChecked()) QTest::mouseClick(d.showAfter(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_FALSE(d.showAfter()->isChecked());
    d.chooser()->setDirectory(QString::fromStdString(dir.path));
    d.SetFileName("current page.pdf");
    wintest::Screenshot(d, "pdf_output_current_page");
    d.accept();
    return d.result();
  };
  ASSERT_TRUE(ChooseFromFileMenu(frame, cmdid::kPdfOutput));
  ASSERT_TRUE(fs::exists(written)) << told.join("\n").toStdString();
  EXPECT_EQ(Pages(written), 1);
  const std::string text = Shell("pdftotext '" + written + "' - 2>/dev/null");
  EXPECT_NE(text.find("Page two"), std::string::npos) << text;
  EXPECT_EQ(text.find("Record"), std::string::npos) << text;

  // The preview opens at the sheet of the page shown, and shows what was written.
  ASSERT_TRUE(ChooseFromFileMenu(frame, 57609));  // 印刷プレビュー
  QPointer<PWPreviewView> preview = frame.GetPrintPreview();
  ASSERT_TRUE(preview);
  QCoreApplication::processEvents();
  EXPECT_EQ(preview->GetCurrentSheet(), sheets);
  EXPECT_TRUE(preview->pageNumberLabel()->text().endsWith(QString(" %1 / %1").arg(sheets)))
      << preview->pageNumberLabel()->text().toStdString();
  wintest::Screenshot(frame, "preview_current_page");
  cairo_surface_t* shown = preview->GetSheetPicture(0);
  ASSERT_TRUE(shown);
  const int w = cairo_image_surface_get_width(shown), h = cairo_image_surface_get_height(shown);
  cairo_surface_t* page2 = Render(written, 1, w, h, dir.file("written"));
  cairo_surface_t* page1 = Render(FORMPEN_SOURCE_DIR "/app/window/tests/data/two_pages.pdf", 1, w, h, dir.file("one"));
  const double same = Psnr(shown, page2), other = Psnr(shown, page1);
  EXPECT_GT(same, 30) << same;
  EXPECT_GT(same, other + 5) << same << " against page 1: " << other;
  cairo_surface_destroy(page2);
  cairo_surface_destroy(page1);
  QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();

  // 印刷, 現在のページ, on the print system's PDF queue where there is one.
  const char kFolder[] = "/var/spool/cups-pdf/formpen";
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  const std::string stem = "currentpage" + std::to_string(::getpid());
  doc->SetTitle(icu::UnicodeString::fromUTF8(stem));
  GetPrinterChoice().printer = u"FormpenPDF";
  // The print dialog, once it is up: 現在のページ, OK.
  std::function<void()> answer = [&] {
    auto* print = dynamic_cast<CPWPrintDlg*>(QApplication::activeModalWidget());
    if (!print) {
      QTimer::singleShot(20, &frame, answer);
      return;
    }
    ClickLabel(print->rangeCurrent());
    wintest::Screenshot(*print, "print_current_page");
    print->accept();
  };
  QTimer::singleShot(0, &frame, answer);
  const bool chosen = ChooseFromFileMenu(frame, 57607);  // 印刷
  GetPrinterChoice() = CPWPrinterChoice();
  ASSERT_TRUE(chosen);
  std::string printed;
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(kFolder))
      if (e.path().filename().string().find(stem) != std::string::npos && Pages(e.path().string()) > 0)
        printed = e.path().string();
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kFolder;
  EXPECT_EQ(Pages(printed), 1);
  fs::remove(printed);
}

}  // namespace current_page_output_test
