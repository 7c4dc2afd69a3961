// A scanned-looking A4 page at 300 dpi, Group 4 coded, decoded by the TIFF
// image (gl_ConvertImage) and by libtiff copying it to an uncompressed TIFF as
// tiffcp does. Prints the ratio.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"

namespace {

constexpr uint32_t kWidth = 2480, kHeight = 3508;

struct Memory {
  std::string bytes;
  size_t pos = 0;
};
tmsize_t readProc(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  const size_t k = std::min<size_t>(size_t(n), m->bytes.size() - std::min(m->pos, m->bytes.size()));
  std::memcpy(b, m->bytes.data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t writeProc(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (m->bytes.size() < m->pos + size_t(n)) m->bytes.resize(m->pos + size_t(n));
  std::memcpy(&m->bytes[m->pos], b, size_t(n));
  m->pos += size_t(n);
  return n;
}
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes.size());
  m->pos = size_t(base + int64_t(off));
  if (m->pos > m->bytes.size()) m->bytes.resize(m->pos);
  return m->pos;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}
TIFF* openMemory(Memory& m, const char* mode) {
  return TIFFClientOpen("", mode, &m, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
}

// Lines of "text": short black runs on white, with margins and gaps.
std::string MakePage() {
  std::mt19937 random(5);
  const size_t rowBytes = (kWidth + 7) / 8;
  std::vector<unsigned char> page(rowBytes * kHeight, 0);
  for (uint32_t y = 150; y + 150 < kHeight; ++y) {
    if ((y / 40) % 2) continue;  // line gaps
    for (uint32_t x = 150; x + 150 < kWidth;) {
      const uint32_t run = 2 + random() % 12, gap = 2 + random() % 20;
      for (uint32_t i = x; i < x + run && i < kWidth; ++i) page[y * rowBytes + i / 8] |= 0x80 >> (i % 8);
      x += run + gap;
    }
  }
  Memory m;
  TIFF* t = openMemory(m, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(t, &page[y * rowBytes], y, 0);
  TIFFClose(t);
  return m.bytes;
}

const std::string& Page() {
  static const std::string page = MakePage();
  return page;
}

void BM_TiffImageG4(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(Page());
    QXGraphicService_NS::GS_Graphic g(in, 72);
    if (!g.Loaded() || g.image->gl_ConvertImage() != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(g.image->getImageData());
  }
}

// What tiffcp -c none does with the page: decode each strip and write it uncompressed.
void BM_LibtiffCopyG4(benchmark::State& state) {
  for (auto _ : state) {
    Memory in{Page(), 0}, out;
    TIFF* src = openMemory(in, "r");
    TIFF* dst = openMemory(out, "w");
    uint32_t w = 0, h = 0, rps = 0;
    TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(src, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(src, TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFSetField(dst, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(dst, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(dst, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(dst, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(dst, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(dst, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(dst, TIFFTAG_ROWSPERSTRIP, rps);
    std::vector<unsigned char> strip(size_t(TIFFStripSize(src)));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(src); ++s) {
      const tmsize_t n = TIFFReadEncodedStrip(src, s, strip.data(), tmsize_t(strip.size()));
      if (n < 0) state.SkipWithError("decode failed");
      TIFFWriteEncodedStrip(dst, s, strip.data(), n);
    }
    TIFFClose(src);
    TIFFClose(dst);
    benchmark::DoNotOptimize(out.bytes.data());
  }
}

BENCHMARK(BM_TiffImageG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffCopyG4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    double ours = 0, peer = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) {
        if (r.benchmark_name().find("TiffImage") != std::string::npos) ours = r.GetAdjustedRealTime();
        else peer = r.GetAdjustedRealTime();
      }
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.peer > 0) std::printf("TIFF image / libtiff copy: %.2fx (goal: at most 1.10x)\n", reporter.ours / reporter.peer);
  return 0;
}
