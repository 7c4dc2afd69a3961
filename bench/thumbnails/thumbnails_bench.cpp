// A 100-page PDF (the example's order form, made by qpdf) shown in a
// 180 x 720 thumbnail control under Qt's offscreen platform: opening the
// document and drawing the first screen, against pdftoppm -scale-to 128 of
// the pages that screen shows (a process that opens the file, renders and
// writes them). Medians of 7 runs and their ratio.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pagectl/pdfctrl_document.h"
#include "pagectl/thumbnail_ctrl.h"
#include "../common/bench_run.h"

namespace {

using fpbench::Median;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  char folder[] = "/tmp/bench_thumbnailsXXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  const std::string source = std::string(FORMPEN_SOURCE_DIR) + "/examples/order_form_paper.pdf";
  const std::string pdf = dir + "/hundred.pdf";
  std::string command = "qpdf --empty --pages";
  for (int i = 0; i < 100; ++i) command += " '" + source + "'";
  command += " -- '" + pdf + "'";
  if (std::system(command.c_str()) != 0) return 1;

  std::vector<double> ours, peer;
  int shown = 0;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    Viewkit::PDFCtrlDocument doc;
    if (!doc.openDocument(icu::UnicodeString::fromUTF8(pdf), {}, 0, {}, {}, {})) return 1;
    Viewkit::PDFThumbnailCtrl ctrl;
    ctrl.resize(180, 720);
    ctrl.show();
    ctrl.SetPDFDocument(&doc);
    ctrl.RenderView();
    ours.push_back(Since(t0));
    shown = 0;
    for (int p = 1; p <= doc.getPageCount(); ++p)
      if (ctrl.GetThumbnailRect(p).intersects(ctrl.viewport()->rect())) shown = p;
  }
  for (int round = 0; round < 7; ++round) {
    const std::string run = "pdftoppm -scale-to 128 -png -f 1 -l " + std::to_string(shown) + " '" + pdf + "' '" +
                            dir + "/peer'";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(run.c_str()) != 0) return 1;
    peer.push_back(Since(t0));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  const double a = Median(ours), b = Median(peer);
  std::printf("first screen of thumbnails (%d of 100 pages): %.1f ms; pdftoppm -scale-to 128 of them: %.1f ms; "
              "ratio %.2f\n",
              shown, a, b, a / b);
  return 0;
}
