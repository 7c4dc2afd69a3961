// A 100-page PDF (the example's order form, made by qpdf) shown in a
// 180 x 720 thumbnail control under Qt's offscreen platform: opening the
// document and drawing the first screen, against pdftoppm -scale-to 128 of
// the pages that screen shows (a process that opens the file, renders and
// writes them). Both as whole processes (ours: this program again with
// --screen PDF, which prints the last page shown), alternating; medians of 7
// rounds and their ratio.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pagectl/pdfctrl_document.h"
#include "pagectl/thumbnail_ctrl.h"
#include "../common/bench_run.h"

// Opens the document and draws the first screen of thumbnails; prints the last page shown.
int FirstScreen(int argc, char** argv, const std::string& pdf) {
  QApplication app(argc, argv);
  Viewkit::PDFCtrlDocument doc;
  if (!doc.openDocument(icu::UnicodeString::fromUTF8(pdf), {}, 0, {}, {}, {})) return 1;
  Viewkit::PDFThumbnailCtrl ctrl;
  ctrl.resize(180, 720);
  ctrl.show();
  ctrl.SetPDFDocument(&doc);
  ctrl.RenderView();
  int shown = 0;
  for (int p = 1; p <= doc.getPageCount(); ++p)
    if (ctrl.GetThumbnailRect(p).intersects(ctrl.viewport()->rect())) shown = p;
  std::printf("%d\n", shown);
  return shown > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 3 && std::string(argv[1]) == "--screen") return FirstScreen(argc, argv, argv[2]);
  char folder[] = "/tmp/bench_thumbnailsXXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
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
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      7, [&](bool& good) { return fpbench::Seconds({self, "--screen", pdf}, good, fpbench::kNoOutput); },
      [&](bool& good) {
        return fpbench::Seconds({"pdftoppm", "-scale-to", "128", "-png", "-f", "1", "-l", std::to_string(shown), pdf,
                                 dir + "/peer"},
                                good, fpbench::kNoOutput);
      });
  std::filesystem::remove_all(dir);
  if (!ok) return 1;
  char what[96];
  std::snprintf(what, sizeof what, "first screen of thumbnails (%d of 100 pages):", shown);
  fpbench::Report(what, "pdftoppm -scale-to 128", rounds, fpbench::Footing::kProcesses, 1.5);
  return 0;
}
