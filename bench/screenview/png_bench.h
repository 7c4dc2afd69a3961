// The PNG benches' two sides: ours through the PNG device, the peer pdftoppm -png.
#pragma once
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/bench_run.h"
#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "screenview/rasterizer.h"

namespace screenview_bench {

// Ours: the fixture XML at xmlPath through the PNG device at dpi into folder's
// ours-N.png files. False when the formatter reported errors.
inline bool renderPngFiles(const char* xmlPath, const std::string& folder, int dpi) {
  std::ifstream in(xmlPath);
  std::stringstream s;
  s << in.rdbuf();
  auto f = drawout_test::loadFixtureText(s.str(), folder);
  QelGdiCtl::RenderPNG device(f.get());
  device.setRenderDPI(dpi);
  device.setOutputFile(icu::UnicodeString::fromUTF8(folder + "/ours-.png"), icu::UnicodeString(), true);
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) {
    p->setPageNumbers(n, n);
    QelRender::renderPage(&device, p);
  }
  device.finish();
  return f->getErrors().empty();
}

// This program again with --render XML FOLDER (which calls renderPngFiles),
// against pdftoppm -png at dpi on the PDF, alternately; reports the medians
// under `what` and removes folder. The process's exit code.
inline int timePngAgainstPdftoppm(const char* what, int rounds, int dpi, const std::string& folder,
                                  const std::string& xml, const std::string& pdf) {
  fpbench::Rounds r;
  const bool ok = r.Run(
      rounds, [&](bool& k) { return fpbench::Seconds({fpbench::Self(), "--render", xml, folder}, k); },
      [&](bool& k) { return fpbench::Seconds({"pdftoppm", "-png", "-r", std::to_string(dpi), pdf, folder + "/peer"}, k); });
  if (ok) {
    fpbench::Report(what, "pdftoppm -png", r, fpbench::Footing::kProcesses, 0,
                    "ours draws the pages' area tree, the peer reads the PDF the PDF device wrote of the same pages");
    // How far the two pictures of the first page lie apart (ImageMagick's PSNR).
    std::string first;
    for (const char* name : {"/peer-01.png", "/peer-1.png", "/peer-001.png"})
      if (std::ifstream(folder + name)) first = folder + name;
    std::string ours;
    for (const char* name : {"/ours-1.png", "/ours-01.png", "/ours-001.png"})
      if (std::ifstream(folder + name)) ours = folder + name;
    if (!first.empty() && !ours.empty()) {
      const std::string command = "compare -metric PSNR '" + ours + "' '" + first + "' null: 2>&1";
      if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, p)) std::printf("  first page ours against the peer: %s dB PSNR\n", line);
        ::pclose(p);
      }
    }
  } else {
    std::fprintf(stderr, "rendering failed\n");
  }
  fpbench::RemoveTempFolder(folder);
  return ok ? 0 : 1;
}

}  // namespace screenview_bench
