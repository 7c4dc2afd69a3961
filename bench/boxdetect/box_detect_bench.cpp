// An A4 page at 300 dpi (2480 x 3508, RGB) with a ruled table of 20 rows by 10
// columns (2-pixel rules, cells of 180 x 120 pixels) and a few lines of
// "text" blocks in its cells. Ours: DetectBoxes over the whole page, and
// DetectPt2Boxes (preparation and one click) in a middle cell, in this
// process. The peer: OpenCV's adaptive threshold, morphology and findContours
// with the hierarchy (app/pdfoutput/tests/data/cv_cells.py --time), timed in
// its own process on the same image, decoded in colour before its clock starts and
// turned grey inside it, as ours turns the RGB page grey inside its own. Rounds
// alternate; prints the medians and the time ratios ours / OpenCV.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfoutput/box_detect.h"
#include "../common/bench_run.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kRows = 20, kCols = 10, kCellW = 180, kCellH = 120;
constexpr int kLeft = 340, kTop = 500, kRounds = 7;

std::vector<uint8_t> MakePage() {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3, 255);
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < 3; ++k) rgb[(size_t(y) * kWidth + x) * 3 + k] = v;
  };
  for (int r = 0; r <= kRows; ++r) fill(kLeft, kTop + r * kCellH, kLeft + kCols * kCellW + 2, kTop + r * kCellH + 2, 20);
  for (int c = 0; c <= kCols; ++c) fill(kLeft + c * kCellW, kTop, kLeft + c * kCellW + 2, kTop + kRows * kCellH + 2, 20);
  // Word-like blocks in every other cell.
  for (int r = 0; r < kRows; ++r)
    for (int c = r % 2; c < kCols; c += 2)
      for (int w = 0; w < 3; ++w) {
        const int x = kLeft + c * kCellW + 20 + w * 45, y = kTop + r * kCellH + 45;
        for (int s = 0; s < 35; s += 5) fill(x + s, y, x + s + 3, y + 30, 40);
      }
  return rgb;
}

using fpbench::Median;

template <typename F>
double Time(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

int main() {
  const std::string dir = fpbench::MakeTempFolder("boxdetect_bench");
  if (dir.empty()) return 1;
  const std::string page = dir + "/page.ppm";
  const std::vector<uint8_t> rgb = MakePage();
  {
    std::ofstream out(page, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  }
  boxdetect::BoxImageInfo info;
  info.width = kWidth;
  info.height = kHeight;
  const std::string peer = "/usr/bin/python3 " + Quoted(std::string(FORMPEN_SOURCE_DIR) + "/app/pdfoutput/tests/data/cv_cells.py") +
                           " --time 1 " + Quoted(page);
  std::vector<double> region, point, opencv;
  size_t boxes = 0;
  int peerCells = -1;
  bool ok = true;
  auto runPeer = [&] {
    FILE* p = popen(peer.c_str(), "r");
    double seconds = 0;
    ok &= p && std::fscanf(p, "%lf %d", &seconds, &peerCells) == 2;
    if (p) ok &= pclose(p) == 0;
    opencv.push_back(seconds);
  };
  for (int round = 0; round < kRounds && ok; ++round) {
    // The side that goes first alternates.
    if (round % 2 == 1) runPeer();
    region.push_back(Time([&] {
      boxdetect::DetectBoxes d;
      ok &= d.SelectParameters(0) == 0 && d.Detect(info, nullptr, rgb.data(), boxdetect::BoxProgress{}) == 0;
      boxes = d.Boxes().size();
    }));
    point.push_back(Time([&] {
      boxdetect::DetectPt2Boxes d;
      ok &= d.SelectParameters(0) == 0 && d.Prepare(info, nullptr, rgb.data(), boxdetect::BoxProgress{}) == 0;
      ok &= d.FindBox(kLeft + 5 * kCellW - 10, kTop + 10 * kCellH - 10, boxdetect::BoxProgress{}) != nullptr;
    }));
    if (round % 2 == 0) runPeer();
  }
  std::filesystem::remove_all(dir);
  if (!ok || boxes != size_t(kRows * kCols) || peerCells != kRows * kCols) {
    std::fprintf(stderr, "a detection failed: %zu boxes, OpenCV %d cells (python3-opencv installed?)\n", boxes, peerCells);
    return 1;
  }
  std::printf("A4 at 300 dpi, a %d x %d table; medians of %d alternating rounds:\n", kRows, kCols, kRounds);
  std::printf("  DetectBoxes %.1f ms (%zu boxes)\n", Median(region) * 1e3, boxes);
  std::printf("  DetectPt2Boxes, preparation and one click %.1f ms\n", Median(point) * 1e3);
  std::printf("  OpenCV threshold, morphology, findContours %.1f ms (%d cells)\n", Median(opencv) * 1e3, peerCells);
  const double ratio = Median(region) / Median(opencv), pointRatio = Median(point) / Median(opencv);
  std::printf("  time ratio DetectBoxes / OpenCV %.2f, goal <= 1.00: %s\n", ratio, ratio <= 1.0 ? "met" : "missed");
  std::printf("  time ratio DetectPt2Boxes / OpenCV %.2f, goal <= 1.00: %s\n", pointRatio,
              pointRatio <= 1.0 ? "met" : "missed");
  std::printf("  like for like: yes, library call against library call (OpenCV's own clock inside its process, "
              "after decoding the image, both turning the colour pixels grey inside the clock)\n");
  return 0;
}
