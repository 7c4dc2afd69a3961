// Twenty pages of text and images rendered at 150 dpi into PNG files: ours
// through the PNG device (this program again with --render XML FOLDER), the
// peer pdftoppm -png on the PDF device's file of the same pages. The pages
// hold a photograph of 1200 x 800 pixels made here, drawn reduced, and the
// image service's test images. Whole processes, alternately; prints the
// medians and the ratio ours / pdftoppm.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "../common/bench_run.h"
#include "fixture_pages.h"
#include "png_bench.h"

namespace {

constexpr int kPages = 20, kDpi = 150, kRounds = 7;

// Smooth colour fields with fine detail, as a photograph has.
bool writePhoto(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 800);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1200; ++x) {
      const double u = x / 1200.0, v = y / 800.0;
      auto c = [](double t) { return static_cast<uint32_t>(std::lround(127.5 + 127.5 * std::sin(t))); };
      const uint32_t r = c(6 * u + 2 * v + ((x * 7 + y * 13) % 17) / 40.0), g = c(4 * v - 3 * u + 1),
                     b = c(9 * u * v + ((x ^ y) & 7) / 10.0);
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = r << 16 | g << 8 | b;
    }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0)
    return screenview_bench::renderPngFiles(argv[2], argv[3], kDpi) ? 0 : 1;
  const std::string& folder = fpbench::TempFolder("screenview_images_bench");
  const std::string xml = folder + "/pages.xml", pdf = folder + "/pages.pdf", photo = folder + "/photo.png";
  if (!writePhoto(photo)) {
    std::fprintf(stderr, "cannot write the photograph\n");
    fpbench::RemoveTempFolder(folder);
    return 1;
  }
  screenview_bench::writeDocumentFiles(screenview_bench::textAndImageDocument(kPages, photo), folder, xml, pdf);
  return screenview_bench::timePngAgainstPdftoppm("20 pages of text and images at 150 dpi to PNG files", kRounds, kDpi,
                                                  folder, xml, pdf);
}
