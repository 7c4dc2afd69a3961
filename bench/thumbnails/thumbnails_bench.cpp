// A 100-page PDF (the example's order form, made by qpdf) shown in a
// 180 x 720 thumbnail control under Qt's offscreen platform. (1) The whole
// process, opening the document and drawing the first screen, against
// pdftoppm -scale-to 128 of the pages that screen shows (a process that opens
// the file, renders and writes them); both as whole processes (ours: this
// program again with --screen PDF, which prints the last page shown),
// alternating, medians of 7 rounds and their ratio; with the start-up of ours
// alone (this program with --start: the application and the control, no
// document), and ours less an empty Qt Widgets window's process (--empty), the
// line with the goal. (2) The work in one process: opening the document and drawing the
// first screen, against poppler drawing the same pages at the thumbnails' size
// through the page kit's renderPage (what the control asks of it for each
// picture), a new document each round, alternating; the same with the control
// shown once before the rounds. (3) The first screen drawn again after scrolling
// to the last page and back, against its first drawing.
#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pagectl/pdfctrl_document.h"
#include "pagectl/thumbnail_ctrl.h"
#include "../common/bench_run.h"

// A screen as the window shows it: the paint, then the pictures it asked for
// (made after the paint), then the paint that shows them.
cairo_surface_t* DrawScreen(Viewkit::PDFThumbnailCtrl& ctrl) {
  ctrl.RenderView();
  QCoreApplication::processEvents();
  return ctrl.RenderView();
}

// Opens the document and draws the first screen of thumbnails; prints the last page shown.
int FirstScreen(int argc, char** argv, const std::string& pdf) {
  QApplication app(argc, argv);
  Viewkit::EndFontConfigWithTheApplication();
  Viewkit::PDFCtrlDocument doc;
  if (!doc.openDocument(icu::UnicodeString::fromUTF8(pdf), {}, 0, {}, {}, {})) return 1;
  Viewkit::PDFThumbnailCtrl ctrl;
  ctrl.resize(180, 720);
  ctrl.show();
  ctrl.SetPDFDocument(&doc);
  DrawScreen(ctrl);
  int shown = 0;
  for (int p = 1; p <= doc.getPageCount(); ++p)
    if (ctrl.GetThumbnailRect(p).intersects(ctrl.viewport()->rect())) shown = p;
  std::printf("%d\n", shown);
  return shown > 0 ? 0 : 1;
}

// The application and the control shown, without a document: the start-up the
// first screen's process pays before its work.
int StartOnly(int argc, char** argv) {
  QApplication app(argc, argv);
  Viewkit::EndFontConfigWithTheApplication();
  Viewkit::PDFThumbnailCtrl ctrl;
  ctrl.resize(180, 720);
  ctrl.show();
  QCoreApplication::processEvents();
  return 0;
}

// An empty Qt Widgets window of the control's size, shown: what any program of Qt Widgets pays
// at its start before it draws anything of its own.
int EmptyWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(180, 720);
  window.show();
  QCoreApplication::processEvents();
  return 0;
}

// Poppler drawing the first pages at the thumbnails' size (kThumbnailSize logical pixels
// on the longer side, as the control asks for them), from a new document.
bool RenderPages(const icu::UnicodeString& path, int shown) {
  Viewkit::PDFCtrlDocument doc;
  if (!doc.openDocument(path, {}, 0, {}, {}, {})) return false;
  bool drawn = true;
  for (int p = 1; p <= shown; ++p) {
    const SIZE twips = doc.getRotationPageSize(p);
    const double longer = std::max(twips.cx, twips.cy) / 20.0;
    cairo_surface_t* s = doc.renderPage(p, Viewkit::PDFThumbnailCtrl::kThumbnailSize / longer, 72.0);
    drawn = drawn && s;
    if (s) cairo_surface_destroy(s);
  }
  return drawn;
}

// The first screen's work in this process against poppler drawing the pages it
// shows at the thumbnails' size (kThumbnailSize logical pixels on the longer
// side, as the control asks for them), each round with a new document.
bool WorkInProcess(int argc, char** argv, const std::string& pdf, int shown) {
  QApplication app(argc, argv);
  Viewkit::EndFontConfigWithTheApplication();
  const icu::UnicodeString path = icu::UnicodeString::fromUTF8(pdf);
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      7,
      [&](bool& good) {
        return fpbench::SecondsOf(
            [&] {
              Viewkit::PDFCtrlDocument doc;
              if (!doc.openDocument(path, {}, 0, {}, {}, {})) return false;
              Viewkit::PDFThumbnailCtrl ctrl;
              ctrl.resize(180, 720);
              ctrl.show();
              ctrl.SetPDFDocument(&doc);
              return DrawScreen(ctrl) != nullptr;
            },
            good);
      },
      [&](bool& good) { return fpbench::SecondsOf([&] { return RenderPages(path, shown); }, good); });
  if (!ok) return false;
  char what[96];
  std::snprintf(what, sizeof what, "the first screen's work in one process (%d pages):", shown);
  fpbench::Report(what, "poppler drawing them", rounds, fpbench::Footing::kCalls, 1.0);
  return true;
}

// The same first screen in a control that is shown already (the pane of a window that
// opens one document after another), against the same poppler drawing: the window's
// own making, showing and closing, which the peer has no part of, left out. No goal:
// the figure says how much of the ratio above is the window's.
bool WorkInShownPane(int argc, char** argv, const std::string& pdf, int shown) {
  QApplication app(argc, argv);
  Viewkit::EndFontConfigWithTheApplication();
  const icu::UnicodeString path = icu::UnicodeString::fromUTF8(pdf);
  Viewkit::PDFThumbnailCtrl ctrl;
  ctrl.resize(180, 720);
  ctrl.show();
  QCoreApplication::processEvents();
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      7,
      [&](bool& good) {
        return fpbench::SecondsOf(
            [&] {
              Viewkit::PDFCtrlDocument doc;
              if (!doc.openDocument(path, {}, 0, {}, {}, {})) return false;
              ctrl.SetPDFDocument(&doc);
              const bool drawn = DrawScreen(ctrl) != nullptr;
              ctrl.SetPDFDocument(nullptr);
              return drawn;
            },
            good);
      },
      [&](bool& good) { return fpbench::SecondsOf([&] { return RenderPages(path, shown); }, good); });
  if (!ok) return false;
  char what[112];
  std::snprintf(what, sizeof what, "the first screen's work in one process, the control shown already (%d pages):", shown);
  fpbench::Report(what, "poppler drawing them", rounds, fpbench::Footing::kCalls, 0);
  return true;
}

// The first screen drawn again after scrolling to the last page and back (its
// pictures dropped on the way) against the same screen drawn the first time,
// in this process, each round with a new document and control.
bool ScreenAgain(int argc, char** argv, const std::string& pdf) {
  QApplication app(argc, argv);
  Viewkit::EndFontConfigWithTheApplication();
  std::vector<double> again, first;
  bool ok = true;
  for (int round = 0; round < 7 && ok; ++round) {
    Viewkit::PDFCtrlDocument doc;
    if (!doc.openDocument(icu::UnicodeString::fromUTF8(pdf), {}, 0, {}, {}, {})) return false;
    Viewkit::PDFThumbnailCtrl ctrl;
    ctrl.resize(180, 720);
    ctrl.show();
    ctrl.SetPDFDocument(&doc);
    first.push_back(fpbench::SecondsOf([&] { return DrawScreen(ctrl) != nullptr; }, ok));
    QScrollBar* bar = ctrl.verticalScrollBar();
    for (int at = 0; at < bar->maximum(); at += bar->pageStep()) {
      bar->setValue(at);
      DrawScreen(ctrl);
    }
    bar->setValue(bar->maximum());
    DrawScreen(ctrl);
    // The first page's picture was dropped, or this is no measure of drawing it again.
    const std::vector<int32_t> kept = ctrl.GetKeptPages();
    if (std::find(kept.begin(), kept.end(), 1) != kept.end()) return false;
    bar->setValue(0);
    again.push_back(fpbench::SecondsOf([&] { return DrawScreen(ctrl) != nullptr; }, ok));
  }
  if (!ok) return false;
  // Each round draws the screen first and then again: the order is the measure, so the rounds do not alternate.
  const double ours = fpbench::Median(again), peer = fpbench::Median(first), ratio = ours / peer;
  std::printf("first screen of thumbnails drawn again after scrolling to the end and back:\n");
  std::printf("  ours %.4g s, the same screen drawn first %.4g s (medians of %zu rounds, each drawing it first)\n",
              ours, peer, again.size());
  std::printf("  ratio ours/peer %.2f, goal <= 1.10: %s\n", ratio, ratio <= 1.1 ? "met" : "missed");
  std::printf("  like for like: yes, %s\n", fpbench::FootingText(fpbench::Footing::kCalls));
  return true;
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Viewkit::KeepHeapForPictures();
  if (argc == 3 && std::string(argv[1]) == "--screen") return FirstScreen(argc, argv, argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--start") return StartOnly(argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--empty") return EmptyWindow(argc, argv);
  const std::string dir = fpbench::MakeTempFolder("bench_thumbnails");
  if (dir.empty()) return 1;
  const std::string source = std::string(FORMPEN_SOURCE_DIR) + "/examples/order_form_paper.pdf";
  const std::string pdf = dir + "/hundred.pdf";
  std::string command = "qpdf --empty --pages";
  for (int i = 0; i < 100; ++i) command += " '" + source + "'";
  command += " -- '" + pdf + "'";
  if (std::system(command.c_str()) != 0) return 1;
  const std::string self = fpbench::Self();
  int shown = 0;
  if (FILE* p = ::popen(("'" + self + "' --screen '" + pdf + "'").c_str(), "r")) {
    if (std::fscanf(p, "%d", &shown) != 1) shown = 0;
    ::pclose(p);
  }
  if (shown <= 0) return 1;
  const auto screen = [&](bool& good) { return fpbench::Seconds({self, "--screen", pdf}, good, fpbench::kNoOutput); };
  const auto peer = [&](bool& good) {
    return fpbench::Seconds(
        {"pdftoppm", "-scale-to", "128", "-png", "-f", "1", "-l", std::to_string(shown), pdf, dir + "/peer"}, good,
        fpbench::kNoOutput);
  };
  // The same, less what an empty Qt Widgets window's process takes (timed in the same round,
  // right after ours): the part of the whole process that is the thumbnails' own.
  const auto screenLessEmpty = [&](bool& good) {
    const double s = screen(good);
    return good ? s - fpbench::Seconds({self, "--empty"}, good, fpbench::kNoOutput) : 0.0;
  };
  fpbench::Rounds rounds, less;
  if (!rounds.Run(7, screen, peer) || !less.Run(7, screenLessEmpty, peer)) {
    std::filesystem::remove_all(dir);
    return 1;
  }
  char what[96];
  std::snprintf(what, sizeof what, "first screen of thumbnails (%d of 100 pages):", shown);
  fpbench::Report(what, "pdftoppm -scale-to 128", rounds, fpbench::Footing::kProcesses, 0);
  std::snprintf(what, sizeof what, "the same less an empty Qt Widgets window's process (%d of 100 pages):", shown);
  fpbench::Report(what, "pdftoppm -scale-to 128", less, fpbench::Footing::kProcesses, 1.25,
                  "ours less the start-up of an empty window of Qt Widgets, timed in the same round");
  std::vector<double> starts;
  bool started = true;
  for (int round = 0; round < 7 && started; ++round)
    starts.push_back(fpbench::Seconds({self, "--start"}, started, fpbench::kNoOutput));
  if (started) {
    const double start = fpbench::Median(starts);
    std::printf("  of which the start-up (the application and the control, no document): %.4g s, median of %zu; "
                "the rest %.4g s\n",
                start, starts.size(), rounds.Ours() - start);
  }
  const bool work = WorkInProcess(argc, argv, pdf, shown) && WorkInShownPane(argc, argv, pdf, shown);
  const bool again = work && ScreenAgain(argc, argv, pdf);
  std::filesystem::remove_all(dir);
  return again ? 0 : 1;
}
