// The page view's print commands on the example: the preview's pages against
// pdftoppm of the PDF output of the same records, the panes it closes and
// brings back, and a print job on the cups-pdf queue read by pdfinfo and
// pdftotext.
#include <QLabel>
#include <QPushButton>
#include <cairo-pdf.h>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../window/tests/window_test_util.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "view/penwick_view.h"
#include "view/preview_view.h"
#include "win32/winspool.h"
#include "window/child_frame.h"
#include "window/data_source_dlg.h"
#include "window/formula_dlg.h"
#include "window/main_frame.h"
#include "fptest/run_command.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

const icu::UnicodeString kPrintExample =
    icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx");
const icu::UnicodeString kPrintData = icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.csv");

std::string RunTool(const std::string& command) { return fptest::RunCommand(command).text; }

struct PrintScratch {
  PrintScratch() {
    std::string pattern = (fs::temp_directory_path() / "view print XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~PrintScratch() { fs::remove_all(path); }
  std::string path;
};

// The records of the example's data, one line each, as the output shows them.
std::vector<std::string> ExpectedRecords() {
  std::istringstream lines(RunTool("python3 '" FORMPEN_SOURCE_DIR "/tools/examples/expected_texts.py' '" FORMPEN_SOURCE_DIR
                                   "/examples/order_form.csv'"));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

bool ShowsRecord(const std::string& text, const std::string& record) {
  std::istringstream cells(record);
  for (std::string v; std::getline(cells, v, '\t');)
    if (text.find(v) == std::string::npos) return false;
  return true;
}

struct PrintFixture {
  PrintFixture() {
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1200, 900);
    frame->m_messageBox = [this](const QString& text, bool) {
      messages << text;
      return true;
    };
    frame->show();
    doc = frame->OpenDocumentFile(kPrintExample);
    if (!doc) return;
    view = frame->GetActiveChild() ? frame->GetActiveChild()->GetPenwickView() : nullptr;
    EXPECT_TRUE(SetDataSourcePath(*doc, kPrintData));
    // Rows 1 to 3.
    doc->m_dataSource.GetSheet(0)->m_rowStart = 1;
    doc->m_dataSource.GetSheet(0)->m_rowEnd = 3;
    ApplyDataSourceRow(*doc, false);
    QCoreApplication::processEvents();
  }
  bool Enabled(uint32_t id) {
    CCmdUI ui(id);
    frame->OnUpdateCommand(ui);
    return ui.m_bEnabled;
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
  QStringList messages;
};

// Share of pixels whose channels differ by more than 96 between a preview
// picture and a PNG of the same size.
double DifferingShare(cairo_surface_t* picture, const std::string& png) {
  cairo_surface_t* ref = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(ref) != CAIRO_STATUS_SUCCESS) return 1.0;
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  double share = 1.0;
  if (std::abs(cairo_image_surface_get_width(ref) - w) <= 1 && std::abs(cairo_image_surface_get_height(ref) - h) <= 1) {
    const int cw = std::min(w, cairo_image_surface_get_width(ref)), ch = std::min(h, cairo_image_surface_get_height(ref));
    long differing = 0;
    for (int y = 0; y < ch; ++y) {
      const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture) +
                                                        y * cairo_image_surface_get_stride(picture));
      const auto* b =
          reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ref) + y * cairo_image_surface_get_stride(ref));
      for (int x = 0; x < cw; ++x) {
        int d = 0;
        for (int s = 0; s < 24; s += 8)
          d = std::max(d, std::abs(int((a[x] >> s) & 0xFF) - int((b[x] >> s) & 0xFF)));
        if (d > 96) ++differing;
      }
    }
    share = static_cast<double>(differing) / (static_cast<double>(cw) * ch);
  }
  cairo_surface_destroy(ref);
  return share;
}

// The file a print job left in the queue's folder, its name holding stem, and
// what pdfinfo says of it once it reads it; "" when nothing arrives.
std::string WaitForQueueFile(const std::string& folder, const std::string& stem, std::string& info) {
  std::string printed;
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().find(stem) != std::string::npos) printed = e.path();
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  info.clear();
  for (int i = 0; !printed.empty() && i < 25 && info.find("Pages:") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    info = RunTool("pdfinfo '" + printed + "' 2>&1");
  }
  return printed;
}

// Inked pixels (grey below 200) of either PNG with no inked pixel within one
// pixel at the same place in the other; -1 when they cannot be compared.
long InkApart(const std::string& pngA, const std::string& pngB) {
  cairo_surface_t* a = cairo_image_surface_create_from_png(pngA.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(pngB.c_str());
  long apart = -1;
  if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
      cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b)) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    auto inked = [&](cairo_surface_t* s) {
      std::vector<uint8_t> ink(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < w; ++x) {
          const uint32_t p = row[x];
          const int grey = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
          ink[static_cast<size_t>(y) * w + x] = grey < 200;
        }
      }
      return ink;
    };
    const std::vector<uint8_t> inkA = inked(a), inkB = inked(b);
    auto lonely = [&](const std::vector<uint8_t>& from, const std::vector<uint8_t>& in) {
      long n = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (!from[static_cast<size_t>(y) * w + x]) continue;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) {
              const int yy = y + dy, xx = x + dx;
              near = yy >= 0 && yy < h && xx >= 0 && xx < w && in[static_cast<size_t>(yy) * w + xx];
            }
          if (!near) ++n;
        }
      return n;
    };
    apart = lonely(inkA, inkB) + lonely(inkB, inkA);
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return apart;
}

TEST(ViewPrint, ThePreviewShowsTheOutputsPagesAndGivesThePanesBack) {
  PrintFixture f;
  ASSERT_NE(f.view, nullptr);
  PrintScratch dir;
  // The PDF output of the same records.
  const std::string out = dir.path + "/output.pdf";
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  f.doc->m_outputPageCount = CountOutputPages(*f.doc, starts, mergePage);
  if (!GetMergeHooks().outputPDF) InstallDocumentPdfOutput();
  ASSERT_TRUE(GetMergeHooks().outputPDF);
  ASSERT_TRUE(GetMergeHooks().outputPDF(*f.doc, icu::UnicodeString::fromUTF8(out), mergePage, starts, 0));
  ASSERT_NE(RunTool("pdfinfo '" + out + "'").find("Pages:           3\n"), std::string::npos);

  EXPECT_TRUE(f.Enabled(57609));
  const bool thumbnailsOpen = !f.frame->IsPaneClosed(kPaneThumbnails);
  // The data viewer is shown, the formula dialog is not: only the shown one comes back.
  ASSERT_NE(f.frame->GetDataSourceDialog(), nullptr);
  ASSERT_NE(f.frame->GetFormulaDialog(), nullptr);
  f.frame->GetDataSourceDialog()->show();
  f.frame->GetFormulaDialog()->hide();
  f.frame->OnCommand(57609);
  EXPECT_FALSE(f.frame->GetDataSourceDialog()->isVisible());
  PWPreviewView* preview = f.view->GetPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(f.Enabled(57607));
  EXPECT_TRUE(f.frame->IsPaneClosed(kPaneThumbnails));
  EXPECT_EQ(preview->GetSheetCount(), 3);
  for (int sheet = 1; sheet <= 3; ++sheet) {
    SCOPED_TRACE(sheet);
    preview->ShowSheet(sheet);
    cairo_surface_t* picture = preview->GetSheetPicture(0);
    ASSERT_NE(picture, nullptr);
    const std::string stem = dir.path + "/ref" + std::to_string(sheet);
    const std::string dpi = std::to_string(static_cast<int>(preview->GetDpi()));
    // Rendered as the preview renders the paper, through poppler's cairo
    // output: the paper's hairlines come out of poppler's own rasteriser a
    // pixel apart.
    RunTool("pdftocairo -png -singlefile -r " + dpi + " -f " + std::to_string(sheet) + " -l " + std::to_string(sheet) +
            " '" + out + "' '" + stem + "'");
    EXPECT_LT(DifferingShare(picture, stem + ".png"), 0.01);
  }
  EXPECT_FALSE(preview->nextButton()->isEnabled());
  EXPECT_EQ(preview->pageNumberLabel()->text(), QString::fromUtf8("ページ 3 / 3"));
  QTest::mouseClick(preview->previousButton(), Qt::LeftButton);
  EXPECT_EQ(preview->GetCurrentSheet(), 2);
  EXPECT_EQ(preview->pageNumberLabel()->text(), QString::fromUtf8("ページ 2 / 3"));
  EXPECT_TRUE(preview->pageNumberLabel()->isVisible());
  if (const char* shots = std::getenv("FORMPEN_SCREENSHOTS")) preview->grab().save(QString(shots) + "/print_preview.png");
  QTest::mouseClick(preview->closeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.view->GetPreview(), nullptr);
  EXPECT_EQ(!f.frame->IsPaneClosed(kPaneThumbnails), thumbnailsOpen);
  EXPECT_TRUE(f.frame->GetDataSourceDialog()->isVisible());
  EXPECT_FALSE(f.frame->GetFormulaDialog()->isVisible());
  f.frame->GetDataSourceDialog()->hide();
  EXPECT_FALSE(f.doc->m_bOutputting);
  EXPECT_TRUE(f.Enabled(57607));
}

TEST(ViewPrint, ThreeRecordsPrintOneSheetEach) {
  PrintFixture f;
  ASSERT_NE(f.view, nullptr);
  PrintScratch dir;
  const std::vector<std::string> records = ExpectedRecords();
  ASSERT_GE(records.size(), 3u);
  // Into a file, as a queue that reads PDF gets it: the text of each sheet is its record's.
  struct PdfQueue : fpwin32::PrinterSource {
    std::vector<fpwin32::PrinterDestination> destinations() const override {
      fpwin32::PrinterDestination d;
      d.name = u"PDF Queue";
      d.isDefault = true;
      return {d};
    }
  } pdfQueue;
  const std::string file = dir.path + "/printed.pdf";
  fpwin32::SetPrinterSource(&pdfQueue);
  const CPWPrintCommandResult toFile = PrintDocument(*f.doc, 1, true, {}, icu::UnicodeString::fromUTF8(file));
  fpwin32::SetPrinterSource(nullptr);
  ASSERT_EQ(toFile, CPWPrintCommandResult::kPrinted) << f.messages.join("\n").toStdString();
  EXPECT_NE(RunTool("pdfinfo '" + file + "'").find("Pages:           3\n"), std::string::npos);
  for (int i = 1; i <= 3; ++i) {
    const std::string text =
        RunTool("pdftotext -layout -f " + std::to_string(i) + " -l " + std::to_string(i) + " '" + file + "' -");
    EXPECT_TRUE(ShowsRecord(text, records[i - 1])) << i << ":\n" << text;
  }

  // The queue: three sheets arrive.
  const char kFolder[] = "/var/spool/cups-pdf/formpen";
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  const std::string stem = "viewprint" + std::to_string(::getpid());
  f.doc->SetTitle(icu::UnicodeString::fromUTF8(stem));
  GetPrinterChoice().printer = u"FormpenPDF";
  EXPECT_EQ(f.view->OnFilePrint(true), CPWPrintCommandResult::kPrinted);
  GetPrinterChoice() = CPWPrinterChoice();
  EXPECT_TRUE(f.frame->isEnabled());
  std::string info;
  const std::string printed = WaitForQueueFile(kFolder, stem, info);
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kFolder;
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;

  // The same three records printed by the batch program on the same queue
  // render alike, sheet by sheet.
  const std::string data = dir.path + "/" + stem + "b.csv";
  {
    std::ifstream in(utf8(kPrintData));
    std::ofstream out(data);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i) out << line << '\n';
  }
  const std::string project = dir.path + "/" + stem + "b.fpjx";
  fs::copy_file(utf8(kPrintExample), project);
  const std::string batch = RunTool("env -u DISPLAY -u WAYLAND_DISPLAY '" FORMPEN_EXE "' -d '" + project + "' -f '" +
                                    data + "' -p FormpenPDF 2>&1; echo \"exit $?\"");
  ASSERT_NE(batch.find("exit 0"), std::string::npos) << batch;
  std::string batchInfo;
  const std::string batchPrinted = WaitForQueueFile(kFolder, stem + "b", batchInfo);
  ASSERT_FALSE(batchPrinted.empty()) << "the batch job did not arrive in " << kFolder;
  EXPECT_NE(batchInfo.find("Pages:           3\n"), std::string::npos) << batchInfo;
  // The print system draws line weights a little differently on the two
  // paths, so ink is compared with a pixel of give: every inked pixel has
  // ink within one pixel on the other sheet. A sheet of another record
  // does not pass the same test.
  auto render = [&](const std::string& pdf, int sheet, const std::string& stem) {
    const std::string n = std::to_string(sheet);
    RunTool("pdftoppm -png -singlefile -r 72 -f " + n + " -l " + n + " '" + pdf + "' '" + stem + "'");
    return stem + ".png";
  };
  std::vector<std::string> windowSheets, batchSheets;
  for (int sheet = 1; sheet <= 3; ++sheet) {
    windowSheets.push_back(render(printed, sheet, dir.path + "/window" + std::to_string(sheet)));
    batchSheets.push_back(render(batchPrinted, sheet, dir.path + "/batch" + std::to_string(sheet)));
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const long same = InkApart(windowSheets[i], batchSheets[i]);
    EXPECT_GE(same, 0);
    EXPECT_LT(same, 20);
    EXPECT_GT(InkApart(windowSheets[i], batchSheets[(i + 1) % 3]), 60);
  }
  // Both print text as text: each sheet reads as its record (the date's 年, 月
  // and 日 with it), from fonts of outlines, none of glyph pictures.
  for (const std::string& pdf : {printed, batchPrinted}) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(RunTool("pdffonts '" + pdf + "' 2>&1").find("Type 3"), std::string::npos)
        << RunTool("pdffonts '" + pdf + "' 2>&1");
    for (int i = 1; i <= 3; ++i) {
      const std::string text =
          RunTool("pdftotext -layout -f " + std::to_string(i) + " -l " + std::to_string(i) + " '" + pdf + "' -");
      EXPECT_TRUE(ShowsRecord(text, records[i - 1])) << i << ":\n" << text;
    }
  }
  fs::remove(printed);
  fs::remove(batchPrinted);
}

}  // namespace

TEST(ViewPrint, APreviewThatCannotStartSaysSoAndChangesNothing) {
  // A paper 50,000 points wide is too wide for the preview's picture.
  PrintScratch dir;
  const std::string wide = dir.path + "/wide.pdf";
  {
    cairo_surface_t* s = cairo_pdf_surface_create(wide.c_str(), 50000, 200);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 10, 10, 72, 72);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  QStringList messages;
  frame.m_messageBox = [&messages](const QString& text, bool) {
    messages << text;
    return true;
  };
  frame.show();
  CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(wide));
  ASSERT_NE(doc, nullptr);
  CPenwickView* view = frame.GetActiveChild() ? frame.GetActiveChild()->GetPenwickView() : nullptr;
  ASSERT_NE(view, nullptr);
  const bool thumbnailsOpen = !frame.IsPaneClosed(kPaneThumbnails);
  const bool modified = doc->IsModified();
  frame.OnCommand(57609);
  EXPECT_EQ(view->GetPreview(), nullptr);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.back(), QString::fromUtf8("印刷プレビューを開始できませんでした。"));
  EXPECT_EQ(!frame.IsPaneClosed(kPaneThumbnails), thumbnailsOpen);
  EXPECT_FALSE(doc->m_bOutputting);
  EXPECT_EQ(doc->IsModified(), modified);
  CCmdUI ui(57609);
  frame.OnUpdateCommand(ui);
  EXPECT_TRUE(ui.m_bEnabled);
}
