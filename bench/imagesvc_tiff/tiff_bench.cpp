// A scanned-looking A4 page at 300 dpi, Group 4 coded, decoded by the TIFF
// image (gl_ConvertImage) and by libtiff reading its strips into memory (decode only, nothing
// written). Prints the medians of alternating runs and the ratio ours / libtiff.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "../common/bench_run.h"

namespace {

// Draws a bilevel page, codes it with libtiff into a string and has both sides decode that string,
// so no disk access enters the timings. The client procedures let libtiff treat a Memory as a
// file, for writing the page and for the peer's reading. Page() codes on first use and keeps the
// result; OursOnce and PeerOnce each start from a fresh copy of it and report success as a bool.
// main runs the registered benchmarks first, then the alternating rounds that give the ratio.
constexpr uint32_t kWidth = 2480, kHeight = 3508;

// The caller owns this and must keep it alive until TIFFClose, as libtiff holds only a pointer to
// it.
struct Memory {
  std::string bytes;
  size_t pos = 0;
};
tmsize_t readProc(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  // Gives a short count at the end instead of reading past it: with 100 bytes and pos 90, a
  // request for 20 returns 10, and a pos at or beyond the end returns 0.
  const size_t k = std::min<size_t>(size_t(n), m->bytes.size() - std::min(m->pos, m->bytes.size()));
  std::memcpy(b, m->bytes.data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t writeProc(thandle_t h, void* b, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  // Grows only when the write passes the end, so going back to patch an earlier offset leaves the
  // length and the later bytes alone.
  if (m->bytes.size() < m->pos + size_t(n)) m->bytes.resize(m->pos + size_t(n));
  std::memcpy(&m->bytes[m->pos], b, size_t(n));
  m->pos += size_t(n);
  return n;
}
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  // toff_t is unsigned, so the offset is converted to a signed value for backward seeks: SEEK_END
  // with -4 lands four bytes before the end.
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->bytes.size());
  m->pos = size_t(base + int64_t(off));
  // A seek past the end extends the data with zero bytes, which keeps pos within the string for
  // the next read or write.
  if (m->pos > m->bytes.size()) m->bytes.resize(m->pos);
  return m->pos;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }
// Returning 0 declines memory mapping, so libtiff fetches its data through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}
TIFF* openMemory(Memory& m, const char* mode) {
  return TIFFClientOpen("", mode, &m, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
}

// Lines of "text": short black runs on white, with margins and gaps.
std::string MakePage() {
  std::mt19937 random(5);
  const size_t rowBytes = (kWidth + 7) / 8;
  // All zero is a white page, since the photometric tag below says that 0 is white; drawing sets
  // bits to 1 for black.
  std::vector<unsigned char> page(rowBytes * kHeight, 0);
  for (uint32_t y = 150; y + 150 < kHeight; ++y) {
    // Bands of 40 rows alternate: rows 160 to 199 are drawn (160 / 40 = 4), rows 200 to 239 stay
    // blank.
    if ((y / 40) % 2) continue;  // line gaps
    for (uint32_t x = 150; x + 150 < kWidth;) {
      const uint32_t run = 2 + random() % 12, gap = 2 + random() % 20;
      // The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1.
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
  // The whole page is one strip, so the peer's strip loop runs once, into 310 * 3508 = 1,087,480
  // bytes.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(t, &page[y * rowBytes], y, 0);
  // Closing writes the directory, so the bytes are complete only after this.
  TIFFClose(t);
  return m.bytes;
}

const std::string& Page() {
  static const std::string page = MakePage();
  return page;
}

bool OursOnce() {
  std::istringstream in(Page());
  QXGraphicService_NS::GS_Graphic g(in, 72);
  if (!g.Loaded() || g.image->gl_ConvertImage() != 0) return false;
  benchmark::DoNotOptimize(g.image->getImageData());
  return true;
}

// libtiff reading the same page from memory: each strip decoded into a buffer, nothing written.
bool PeerOnce() {
  Memory in{Page(), 0};
  TIFF* src = openMemory(in, "r");
  if (!src) return false;
  std::vector<unsigned char> strip(size_t(TIFFStripSize(src)));
  bool ok = true;
  // A failed strip is remembered but does not leave the loop, so the handle is always closed
  // below.
  for (uint32_t s = 0; s < TIFFNumberOfStrips(src); ++s)
    if (TIFFReadEncodedStrip(src, s, strip.data(), tmsize_t(strip.size())) < 0) ok = false;
  benchmark::DoNotOptimize(strip.data());
  TIFFClose(src);
  return ok;
}

void BM_TiffImageG4(benchmark::State& state) {
  for (auto _ : state)
    if (!OursOnce()) state.SkipWithError("decode failed");
}

void BM_LibtiffDecodeG4(benchmark::State& state) {
  for (auto _ : state)
    if (!PeerOnce()) state.SkipWithError("decode failed");
}

BENCHMARK(BM_TiffImageG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffDecodeG4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The two sides alternately, so that drift of a loaded machine favours neither.
  constexpr int kRounds = 21;
  fpbench::Rounds r;
  if (!r.Run(kRounds, [](bool& ok) { return fpbench::SecondsOf(OursOnce, ok); },
             [](bool& ok) { return fpbench::SecondsOf(PeerOnce, ok); })) {
    std::fprintf(stderr, "decode failed\n");
    return 1;
  }
  fpbench::Report("G4 page decode (TIFF image against libtiff)", "libtiff", r, fpbench::Footing::kCalls, 0);
  return 0;
}
