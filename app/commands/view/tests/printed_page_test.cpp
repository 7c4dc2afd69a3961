// A page holding one object of each kind (a seal, ink, a picture, a check
// mark, correction tape, a field table, shapes, text) printed as a PDF, as
// PostScript and through the cups-pdf queue (tools/cups/start-cups-pdf.sh),
// from the page view's print command and from the batch program: pdffonts
// and pdfimages find text and no picture of the page, and the seal's ring,
// rendered by pdftoppm at 600 dpi, is as wide as in the PDF output. On every
// road to a queue (the window's print and the batch print, on a queue that
// reads PDF and on one that takes only PostScript, read back as the cups-pdf
// queue's ghostscript reads it) pictures keep at least the PDF output's
// resolution and text stays text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../document/tests/format_test_util.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pagectl/pdf_printing.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "win32/winspool.h"

namespace printed_page_test {

namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

namespace {

const char kFixture[] = FORMPEN_SOURCE_DIR "/app/commands/view/tests/data/every_object.fpjx";
const char kQueueFolder[] = "/var/spool/cups-pdf/formpen";

// The widest run of the seal's red in each of a few rows across the ring's
// left side, at 600 dpi. The seal's frame is (5298, 7658)-(6602, 8962) twips.
std::vector<int> RingWidths(const std::string& pdf) {
  const int x = 5298 * 600 / 1440 - 20, y = 7658 * 600 / 1440, w = 140, h = 543;
  const std::string ppm = RunCommand("pdftoppm -r 600 -f 1 -l 1 -x " + std::to_string(x) + " -y " + std::to_string(y) +
                                     " -W " + std::to_string(w) + " -H " + std::to_string(h) + " " +
                                     ShellQuote(pdf) + " 2>/dev/null")
                              .text;
  int pw = 0, ph = 0, maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &pw, &ph, &maxval, &used) != 3) return {};
  const auto* px = reinterpret_cast<const unsigned char*>(ppm.data()) + used + 1;
  if (ppm.size() < static_cast<size_t>(used + 1) + size_t(pw) * ph * 3) return {};
  std::vector<int> widths;
  // Rows between the date's separators, where only the ring crosses.
  for (int row = h / 2 - 60; row <= h / 2 + 60; row += 20) {
    int run = 0, best = 0;
    for (int c = 0; c < pw; ++c) {
      const unsigned char* p = px + (size_t(row) * pw + c) * 3;
      run = p[0] > 150 && p[1] < 150 ? run + 1 : 0;
      best = std::max(best, run);
    }
    widths.push_back(best);
  }
  return widths;
}

// The pictures pdfimages lists: their size in pixels and resolutions.
struct Picture {
  int width = 0, height = 0;
  double xppi = 0, yppi = 0;
};
std::vector<Picture> Pictures(const std::string& pdf) {
  const std::string images = RunCommand("pdfimages -list " + ShellQuote(pdf) + " 2>&1").text;
  std::vector<Picture> out;
  size_t at = images.find("----\n");
  EXPECT_NE(at, std::string::npos) << images;
  if (at == std::string::npos) return out;
  for (at = images.find('\n', at) + 1; at < images.size(); at = images.find('\n', at) + 1) {
    const std::string line = images.substr(at, images.find('\n', at) - at);
    std::vector<std::string> words;
    for (size_t i = line.find_first_not_of(' '); i != std::string::npos; i = line.find_first_not_of(' ', i)) {
      const size_t e = line.find(' ', i);
      words.push_back(line.substr(i, e == std::string::npos ? std::string::npos : e - i));
      i = e == std::string::npos ? line.size() : e;
    }
    if (words.size() < 14) {
      ADD_FAILURE() << line;
      break;
    }
    // page, number, type, width, height, ..., object, generation, x-ppi, y-ppi
    out.push_back(Picture{std::atoi(words[3].c_str()), std::atoi(words[4].c_str()), std::atof(words[12].c_str()),
                          std::atof(words[13].c_str())});
  }
  return out;
}

// Text and no picture of the page: pdffonts names a font, and no picture
// pdfimages lists is a tenth of the A4 page's area at its resolution.
void ExpectTextAndVectors(const std::string& pdf) {
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf) + " 2>&1").text;
  int fontLines = 0;
  for (size_t at = fonts.find('\n'); at != std::string::npos; at = fonts.find('\n', at + 1)) ++fontLines;
  EXPECT_GT(fontLines, 2) << fonts;
  for (const Picture& p : Pictures(pdf))
    EXPECT_LT(double(p.width) * p.height, (8.27 * p.xppi) * (11.69 * p.yppi) / 10) << pdf;
}

void ExpectRingAsIn(const std::string& pdf, const std::vector<int>& reference) {
  const std::vector<int> widths = RingWidths(pdf);
  ASSERT_EQ(widths.size(), reference.size()) << pdf;
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], reference[i], 1) << pdf << " row " << i;
}

// Each printed picture at no less than the coarsest one of pictures (a unit
// for rounding), no font of glyph pictures (Type 3), and the words of words.
void ExpectPicturesAndTextAsIn(const std::string& printed, const std::string& pictures, const std::string& words) {
  double coarsest = 1e9;
  for (const Picture& p : Pictures(pictures)) coarsest = std::min({coarsest, p.xppi, p.yppi});
  for (const Picture& p : Pictures(printed)) EXPECT_GE(std::min(p.xppi, p.yppi), coarsest - 1) << printed;
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(printed) + " 2>&1").text;
  EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << fonts;
  auto wordsOf = [](const std::string& pdf) {
    std::string out;
    for (char c : RunCommand("pdftotext " + ShellQuote(pdf) + " - 2>/dev/null").text)
      if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
  };
  EXPECT_EQ(wordsOf(printed), wordsOf(words)) << printed;
}

// A PostScript print file as the cups-pdf queue makes a PDF of it (its
// ghostscript call).
std::string AsQueuePdf(const std::string& ps) {
  const std::string pdf = ps + ".pdf";
  const auto made = RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + ShellQuote(pdf) +
                               " -dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false"
                               " -dColorImageFilter=/FlateEncode -dPDFSETTINGS=/prepress " +
                               ShellQuote(ps) + " 2>&1");
  EXPECT_TRUE(made.ok()) << made.text;
  return pdf;
}

// The queue's file for the job named stem, once pdfinfo reads it whole.
std::string WaitForQueueFile(const std::string& stem) {
  for (int i = 0; i < 600; ++i) {
    for (const auto& e : fs::directory_iterator(kQueueFolder))
      if (e.path().filename().string().find(stem) != std::string::npos &&
          RunCommand("pdfinfo " + ShellQuote(e.path().string()) + " >/dev/null 2>&1").ok())
        return e.path().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::string();
}

// The one queue, the default: one that reads PDF, or one that takes only
// PostScript.
struct OneQueue : fpwin32::PrinterSource {
  bool postScript = false;
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"Queue";
    d.isDefault = true;
    d.postScript = postScript;
    return {d};
  }
};

class PrintedPage : public ::testing::Test {
protected:
  void SetUp() override {
    InstallDocumentPdfOutput();
    project = dir.file(stem + ".fpjx");
    fs::copy_file(kFixture, project);
    fs::permissions(project, fs::perms::owner_read | fs::perms::owner_write);
    // The program's own PDF output of the page is the measure (of a copy:
    // the project opened here is not to be opened twice).
    const std::string copy = dir.file("reference.fpjx");
    fs::copy_file(project, copy);
    reference = dir.file("output.pdf");
    const auto made = RunCommand(Program() + " -d " +
                                 ShellQuote(copy) + " -o " + ShellQuote(reference) + " 2>&1; echo \"exit $?\"");
    ASSERT_NE(made.text.find("exit 0"), std::string::npos) << made.text;
    ASSERT_TRUE(app.doc->OnOpenDocument(icu::UnicodeString::fromUTF8(project)));
    ring = RingWidths(reference);
    ASSERT_EQ(ring.size(), 7u);
    // A ring a point wide: about 8 dots.
    for (int w : ring) ASSERT_GE(w, 6);
  }

  // The batch program, without a display, with folders of its own (another
  // run of the program elsewhere holds the shared ones).
  std::string Program() const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR=" + ShellQuote(dir.path.string()) +
           " XDG_CACHE_HOME=" + ShellQuote(dir.file("cache")) + " " + ShellQuote(FORMPEN_EXE);
  }

  std::string stem = "everyobject" + std::to_string(::getpid());
  doctest::FakeApp app;
  doctest::TempDir dir;
  std::string project, reference;
  std::vector<int> ring;
};

}  // namespace

TEST_F(PrintedPage, APdfOrPostScriptPrintKeepsTextVectorsAndTheSealsLine) {
  // A queue that reads PDF gets the page as the context drew it.
  OneQueue pdfQueue;
  fpwin32::SetPrinterSource(&pdfQueue);
  const std::string pdf = dir.file("printed.pdf");
  EXPECT_EQ(PrintDocument(*app.doc, 1, true, {}, icu::UnicodeString::fromUTF8(pdf)), CPWPrintCommandResult::kPrinted);
  fpwin32::SetPrinterSource(nullptr);
  ExpectTextAndVectors(pdf);
  ExpectRingAsIn(pdf, ring);

  // A queue that takes only PostScript: read back by ghostscript.
  if (!fptest::HaveCommand("gs")) GTEST_SKIP() << "ghostscript missing";
  OneQueue psQueue;
  psQueue.postScript = true;
  fpwin32::SetPrinterSource(&psQueue);
  const std::string ps = dir.file("printed.ps");
  EXPECT_EQ(PrintDocument(*app.doc, 1, true, {}, icu::UnicodeString::fromUTF8(ps)), CPWPrintCommandResult::kPrinted);
  fpwin32::SetPrinterSource(nullptr);
  const std::string back = dir.file("printed-ps.pdf");
  ASSERT_TRUE(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + ShellQuote(back) + " " +
                         ShellQuote(ps) + " 2>&1")
                  .ok());
  ExpectTextAndVectors(back);
  ExpectRingAsIn(back, ring);
}

TEST_F(PrintedPage, TheQueueGetsTextVectorsAndTheSealsLineFromTheWindowAndTheBatch) {
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kQueueFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  // The page view's print command (Ctrl+P answered by the dialog).
  app.doc->SetTitle(icu::UnicodeString::fromUTF8(stem + "w"));
  GetPrinterChoice().printer = u"FormpenPDF";
  EXPECT_EQ(PrintDocument(*app.doc, 1, true, {}), CPWPrintCommandResult::kPrinted);
  GetPrinterChoice() = CPWPrinterChoice();
  // The batch program's print.
  const std::string batchProject = dir.file(stem + "b.fpjx");
  fs::copy_file(project, batchProject);
  fs::permissions(batchProject, fs::perms::owner_read | fs::perms::owner_write);
  const auto batch = RunCommand(Program() + " -d " +
                                ShellQuote(batchProject) + " -p FormpenPDF 2>&1; echo \"exit $?\"");
  ASSERT_NE(batch.text.find("exit 0"), std::string::npos) << batch.text;
  for (const std::string& job : {stem + "w", stem + "b"}) {
    SCOPED_TRACE(job);
    const std::string printed = WaitForQueueFile(job);
    ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kQueueFolder;
    ExpectTextAndVectors(printed);
    ExpectRingAsIn(printed, ring);
    ExpectPicturesAndTextAsIn(printed, reference, reference);
    fs::remove(printed);
  }
}

// A batch print asks the print server for the queue's driver description
// once: a local server links the job's copy to its own file (strace sees
// each link).
TEST_F(PrintedPage, TheBatchAsksForTheQueuesDriverOnce) {
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kQueueFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  if (!RunCommand("strace -f -e trace=symlink true 2>/dev/null").ok()) GTEST_SKIP() << "strace cannot trace here";
  const std::string trace = dir.file("trace.txt"), batchProject = dir.file(stem + "o.fpjx");
  fs::copy_file(project, batchProject);
  // The leak checker of a sanitizer build cannot run under a tracer.
  const auto batch = RunCommand("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -e trace=symlink -o " +
                                ShellQuote(trace) + " " + Program() + " -d " + ShellQuote(batchProject) +
                                " -p FormpenPDF 2>&1; echo \"exit $?\"");
  ASSERT_NE(batch.text.find("exit 0"), std::string::npos) << batch.text;
  const std::string calls = RunCommand("grep -c 'FormpenPDF.ppd\"' " + ShellQuote(trace)).text;
  EXPECT_EQ(std::atoi(calls.c_str()), 1) << RunCommand("cat " + ShellQuote(trace)).text;
  const std::string printed = WaitForQueueFile(stem + "o");
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kQueueFolder;
  fs::remove(printed);
}

// A paper of one A4 page holding a 120 x 80 picture at 96 ppi.
std::string PaperWithPicture() {
  std::string pixels;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) pixels += {char(x * 2), char(y * 3), char((x + y) % 256)};
  const std::string content = "q 90 0 0 60 100 600 cm /Im1 Do Q";
  return fptest::AssemblePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width 120 /Height 80 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  });
}

// Every road to a queue, for the page of every kind, for the sample merged
// with its data (five records, a date field whose 年, 月 and 日 a face shares
// with its digits) and for a paper holding a picture: the window's print on a
// queue that reads PDF and on one that takes only PostScript, and the batch's
// print of its PDF output on the second (the first gets the output file
// itself; the paper stands for an output holding its picture).
TEST(PrintRoads, PicturesKeepTheOutputsResolutionAndTextStaysText) {
  if (!fptest::HaveCommand("gs")) GTEST_SKIP() << "ghostscript missing";
  InstallDocumentPdfOutput();
  struct Project {
    const char* path;  // null: a paper of PaperWithPicture opened alone
    const char* data;
  };
  const Project projects[] = {
      {kFixture, nullptr},
      {FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", FORMPEN_SOURCE_DIR "/examples/order_form.csv"},
      {nullptr, nullptr},
  };
  OneQueue queue;
  for (const Project& p : projects) {
    SCOPED_TRACE(p.path ? p.path : "a paper holding a picture");
    doctest::TempDir dir;
    doctest::FakeApp app;
    // The batch's PDF output, which its print hands on.
    const std::string output = dir.file("output.pdf");
    if (!p.path) {
      std::ofstream(output, std::ios::binary) << PaperWithPicture();
      app.doc->OpenInternalFile(true, icu::UnicodeString::fromUTF8(output), false);
      ASSERT_EQ(app.doc->GetPageCount(), 1);
      app.doc->m_currentPage = 1;
    } else {
      const std::string project = dir.file("project.fpjx"), copy = dir.file("reference.fpjx");
      fs::copy_file(p.path, project);
      fs::copy_file(p.path, copy);
      const auto made = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR=" +
                                   ShellQuote(dir.path.string()) + " XDG_CACHE_HOME=" + ShellQuote(dir.file("cache")) +
                                   " " + ShellQuote(FORMPEN_EXE) + " -d " + ShellQuote(copy) +
                                   (p.data ? " -f " + ShellQuote(p.data) : std::string()) + " -o " +
                                   ShellQuote(output) + " 2>&1; echo \"exit $?\"");
      ASSERT_NE(made.text.find("exit 0"), std::string::npos) << made.text;
      ASSERT_TRUE(app.doc->OnOpenDocument(icu::UnicodeString::fromUTF8(project)));
    }
    if (p.data) {
      ASSERT_TRUE(SetDataSourcePath(*app.doc, icu::UnicodeString::fromUTF8(p.data)));
      ApplyDataSourceRow(*app.doc, false);
    }
    // The window's print on a PDF queue is the measure of the window's words:
    // this process merges without the program's formulas and dates.
    const std::string window = dir.file("window.pdf");
    fpwin32::SetPrinterSource(&queue);
    EXPECT_EQ(PrintDocument(*app.doc, 1, true, {}, icu::UnicodeString::fromUTF8(window)),
              CPWPrintCommandResult::kPrinted);
    queue.postScript = true;
    const std::string windowPs = dir.file("window.ps"), batchPs = dir.file("batch.ps");
    EXPECT_EQ(PrintDocument(*app.doc, 1, true, {}, icu::UnicodeString::fromUTF8(windowPs)),
              CPWPrintCommandResult::kPrinted);
    std::string why;
    EXPECT_TRUE(Viewkit::PrintPdfFile(icu::UnicodeString::fromUTF8(output), u"Queue", "batch", &why,
                                      icu::UnicodeString::fromUTF8(batchPs)))
        << why;
    queue.postScript = false;
    fpwin32::SetPrinterSource(nullptr);
    struct Road {
      const char* name;
      std::string printed, words;
    };
    const Road roads[] = {
        {"window, PDF queue", window, window},
        {"window, PostScript queue", AsQueuePdf(windowPs), window},
        {"batch, PostScript queue", AsQueuePdf(batchPs), output},
    };
    for (const Road& r : roads) {
      SCOPED_TRACE(r.name);
      ExpectPicturesAndTextAsIn(r.printed, output, r.words);
    }
  }
}

}  // namespace printed_page_test
