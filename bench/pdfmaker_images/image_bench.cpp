// Distinct 12-megapixel photos (made here once, one JPEG each), one a page, written by pdfmaker and by
// cairo's PDF surface in two ways:
//   pass-through: pdfmaker places the JPEG's own bytes; cairo is handed the decoded pixels (libjpeg)
//                 with the JPEG bytes attached as CAIRO_MIME_TYPE_JPEG, so it writes them as they are;
//   Flate:        both write the decoded pixels compressed with Flate.
// Each run is a child process, so its peak memory is its own; the sides alternate, and the medians
// of time, file size and peak memory are printed with the ratios ours / cairo. Our Flate writes at
// level 9; a further run of ours at zlib's default level (cairo's) shows what that level costs.
// FORMPEN_BENCH_PHOTOS (default 200) and FORMPEN_BENCH_ROUNDS (default 3) scale the run.
#include <cairo-pdf.h>
#include <cairo.h>
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <zlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"

namespace fs = std::filesystem;

namespace {

// Level forced on every deflateInit of this process (-2: none), so that our Flate can also be
// timed at cairo's level (zlib's default, 6) beside the level 9 it writes with.
int gForceLevel = -2;

}  // namespace

extern "C" int deflateInit_(z_streamp strm, int level, const char* version, int size) {
  using Fn = int (*)(z_streamp, int, const char*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "deflateInit_"));
  return real(strm, gForceLevel != -2 ? gForceLevel : level, version, size);
}

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr float kPageW = 595, kPageH = 842;

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A smooth photo-like picture: gradients and soft waves, different for each seed, with a little
// grain so that the compressors have real work.
void makePhoto(const std::string& path, int seed) {
  std::vector<unsigned char> row(kWidth * 3);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit(2);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  unsigned state = 2463534242u + static_cast<unsigned>(seed) * 7919u;
  const double fx = 0.002 + 0.0003 * (seed % 7), fy = 0.003 + 0.0002 * (seed % 5);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < kWidth; ++x) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      const int grain = static_cast<int>(state & 7) - 3;
      const double w = std::sin(x * fx + seed) * std::cos(y * fy - seed);
      row[x * 3] = static_cast<unsigned char>(std::clamp(int(128 + 90 * w) + grain, 0, 255));
      row[x * 3 + 1] = static_cast<unsigned char>(std::clamp(int(255.0 * y / kHeight) + grain, 0, 255));
      row[x * 3 + 2] = static_cast<unsigned char>(std::clamp(int(255.0 * x / kWidth) + grain, 0, 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Decodes a JPEG into a cairo RGB24 image surface.
cairo_surface_t* decode(const std::vector<unsigned char>& bytes) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 layout on little-endian machines
  jpeg_start_decompress(&d);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.output_width, d.output_height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = data + static_cast<size_t>(d.output_scanline) * stride;
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  cairo_surface_mark_dirty(s);
  return s;
}

// The photo fills the page's width, keeping its proportions.
constexpr float kPlacedW = kPageW, kPlacedH = kPageW * kHeight / kWidth;

bool runOurs(const std::vector<std::string>& photos, bool passThrough, const std::string& out) {
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 2) != 0) return false;
  pl_SetPdfVersion(pdf, 4);
  PL_CompressOptionTD o{};
  o.imageMode = 2;  // Flate for decoded data
  pl_PutCompressOpt(pdf, &o);
  if (!passThrough) pl_SetNoPassOpt(pdf, 0x08);
  if (pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, kPageW, kPageH) != 0) return false;
  pl_CreatePages(pdf);
  bool ok = true;
  for (const std::string& photo : photos) {
    pl_CreatePage(pdf);
    C_Image* img = nullptr;
    pl_InitImage(pdf, &img, false);
    ok = ok && pl_OpenImage(pdf, photo.c_str(), img) == 0 &&
         pl_PutImage(pdf, img, 0, kPageH - kPlacedH, kPlacedW, kPlacedH) == 0 &&
         pl_CloseImage(pdf, img) == 0;
    pl_FinishImage(pdf, &img);
    pl_ClosePage(pdf, false, false);
  }
  pl_ClosePages(pdf);
  ok = pl_ClosePdf(pdf) == 0 && ok;
  pl_Finish(&pdf);
  return ok;
}

bool runCairo(const std::vector<std::string>& photos, bool passThrough, const std::string& out) {
  cairo_surface_t* surface = cairo_pdf_surface_create(out.c_str(), kPageW, kPageH);
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  cairo_t* cr = cairo_create(surface);
  for (const std::string& photo : photos) {
    auto* bytes = new std::vector<unsigned char>(readFile(photo));
    cairo_surface_t* img = decode(*bytes);
    if (passThrough)
      cairo_surface_set_mime_data(img, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
                                  [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); }, bytes);
    else
      delete bytes;
    cairo_save(cr);
    cairo_scale(cr, kPlacedW / kWidth, kPlacedH / kHeight);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

struct Run {
  double seconds = 0;
  uintmax_t bytes = 0;
  long peakKiB = 0;
};

// One side in a child process: its time, its file's size and its peak resident memory.
Run measure(bool ours, bool passThrough, const std::vector<std::string>& photos, const std::string& out,
            int forceLevel = -2) {
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    gForceLevel = forceLevel;
    const bool ok = ours ? runOurs(photos, passThrough, out) : runCairo(photos, passThrough, out);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s side failed\n", ours ? "pdfmaker" : "cairo");
    std::exit(1);
  }
  r.bytes = fs::file_size(out);
  r.peakKiB = usage.ru_maxrss;
  fs::remove(out);
  return r;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const int count = envInt("FORMPEN_BENCH_PHOTOS", 200);
  const int rounds = envInt("FORMPEN_BENCH_ROUNDS", 3);
  const fs::path dir = fs::temp_directory_path() / ("pdfmaker_images_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> photos;
  for (int i = 0; i < count; ++i) {
    photos.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
    makePhoto(photos.back(), i);
  }
  std::printf("%d photos of %dx%d, %d rounds\n", count, kWidth, kHeight, rounds);
  const std::string out = (dir / "out.pdf").string();
  // FORMPEN_BENCH_SIDE=ours or cairo: one Flate run of that side in this process, for a profiler.
  if (const char* side = std::getenv("FORMPEN_BENCH_SIDE")) {
    const bool ours = std::string(side) == "ours";
    const bool ok = ours ? runOurs(photos, false, out) : runCairo(photos, false, out);
    fs::remove_all(dir);
    return ok ? 0 : 1;
  }
  for (bool passThrough : {true, false}) {
    std::vector<double> ourT, peerT, our6T;
    std::vector<uintmax_t> ourB, peerB, our6B;
    std::vector<long> ourM, peerM;
    for (int r = 0; r < rounds; ++r) {
      for (int side = 0; side < 2; ++side) {
        const bool ours = (r + side) % 2 == 0;
        const Run run = measure(ours, passThrough, photos, out);
        (ours ? ourT : peerT).push_back(run.seconds);
        (ours ? ourB : peerB).push_back(run.bytes);
        (ours ? ourM : peerM).push_back(run.peakKiB);
      }
      if (!passThrough) {
        const Run run = measure(true, false, photos, out, Z_DEFAULT_COMPRESSION);
        our6T.push_back(run.seconds);
        our6B.push_back(run.bytes);
      }
    }
    const double t = median(ourT), pt = median(peerT);
    const double b = static_cast<double>(median(ourB)), pb = static_cast<double>(median(peerB));
    const double m = static_cast<double>(median(ourM)), pm = static_cast<double>(median(peerM));
    // Both sides run in forked children of this program: the same footing, no start-up on either.
    const std::string what = std::to_string(count) + " photos, " +
                             (passThrough ? "JPEG passed through" : "pixels Flate-compressed") + " (pdfmaker against cairo)";
    fpbench::Report(what.c_str(), "cairo", t, pt, static_cast<int>(std::min(ourT.size(), peerT.size())),
                    fpbench::Footing::kCalls, 0,
                    passThrough ? nullptr : "our Flate writes at level 9, cairo's at zlib's default (6): see the run below");
    std::printf("%-12s %.0f B, %.0f KiB peak; cairo %.0f B, %.0f KiB peak\n", passThrough ? "pass-through" : "Flate", b,
                m, pb, pm);
    std::printf("%-12s size ratio %.4f, peak memory ratio %.3f\n", "", b / pb, m / pm);
    if (!passThrough)
      std::printf("%-12s at cairo's Flate level (6): pdfmaker %.3f s, time ratio %.3f, size ratio %.4f\n", "",
                  median(our6T), median(our6T) / pt, static_cast<double>(median(our6B)) / pb);
  }
  fs::remove_all(dir);
  return 0;
}
