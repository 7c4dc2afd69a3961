// Opening a 500-page PDF and rendering its first 20 pages at 150 dpi into
// image files, against "pdftoppm -r 150 -f 1 -l 20" on the same input. The
// input is made once by Ghostscript (text and paths on every page). Both
// sides run as whole processes (ours: this program again with --render IN
// OUTSTEM), alternately; prints the medians and the ratio ours / pdftoppm.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagectl/pdfctrl_document.h"
#include "../common/bench_run.h"

namespace {

constexpr int kPages = 500, kRendered = 20, kDpi = 150, kRounds = 7;

using fpbench::Run;

// Each page as a binary PPM, as pdftoppm writes them.
int Render(const char* in, const std::string& stem) {
  Viewkit::PDFCtrlDocument doc;
  const icu::UnicodeString none;
  if (!doc.openDocument(icu::UnicodeString::fromUTF8(in), none, 0, none, none, none)) return 1;
  for (int page = 1; page <= kRendered && page <= doc.getPageCount(); ++page) {
    cairo_surface_t* s = doc.renderPage(page, 1.0, kDpi);
    if (!s) return 2;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = data + y * stride + x * 4;
        unsigned char* q = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
        q[0] = p[2], q[1] = p[1], q[2] = p[0];
      }
    cairo_surface_destroy(s);
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.ppm", page);
    std::ofstream out(stem + name, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!out) return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0) return Render(argv[2], argv[3]);
  const std::string folder = fpbench::MakeTempFolder("open_render_bench");
  if (folder.empty()) return 1;
  const std::string ps = folder + "/in.ps", pdf = folder + "/in.pdf";
  {
    std::ofstream out(ps);
    out << "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    out << "1 1 " << kPages << " {\n  /n exch def\n"
        << "  0.2 0.3 0.8 setrgbcolor 40 40 moveto 550 760 lineto 3 setlinewidth stroke\n"
        << "  0.9 0.5 0.1 setrgbcolor 300 400 n 50 mod 20 add 0 360 arc fill\n"
        << "  0 setgray 50 -14 780 { 60 exch moveto (Line of text on a page of the paper, page ) show n 10 string cvs show } for\n"
        << "  showpage\n} for\n";
  }
  if (Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps}) != 0)
    return 1;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  fpbench::Rounds r;
  const bool ok = r.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--render", pdf, folder + "/ours"}, k); },
      [&](bool& k) {
        return fpbench::Seconds({"pdftoppm", "-r", std::to_string(kDpi), "-f", "1", "-l", std::to_string(kRendered), pdf,
                                 folder + "/peer"},
                                k);
      });
  if (!ok) {
    std::fprintf(stderr, "rendering failed\n");
    std::filesystem::remove_all(folder);
    return 1;
  }
  const std::string what = "open " + std::to_string(kPages) + " pages, render " + std::to_string(kRendered) + " at " +
                           std::to_string(kDpi) + " dpi to PPM files";
  fpbench::Report(what.c_str(), "pdftoppm", r, fpbench::Footing::kProcesses, 0);
  std::filesystem::remove_all(folder);
  return 0;
}
