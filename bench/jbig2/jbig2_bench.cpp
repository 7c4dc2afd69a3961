// Generic-region decoding: our decoder against jbig2dec on the same A4 page at 600 dpi, coded
// arithmetically (template 0, typical prediction) and with MMR. Both sides are whole processes
// that read the coded page from a file and write the bitmap as PBM to /dev/null (ours: this
// program again with --decode, reading the page's embedded stream). The two sides run
// alternately; prints the medians and the time ratio ours / jbig2dec.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../common/bench_run.h"
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

#include "jbig2/jbig2.h"
#include "jbig2_writer.h"

namespace {

using namespace jbig2w;
namespace fs = std::filesystem;

constexpr int32_t kWidth = 4960, kHeight = 7016;

struct Stream {
  Bytes page;
  std::string file;      // the JBIG2 file jbig2dec reads
  std::string embedded;  // the page's embedded stream, which ours reads
};
Stream gArith, gMmr;

// A text page: lines of glyph-sized blobs with some rules and a picture block.
Image textPage(int32_t w, int32_t h) {
  std::mt19937 rng(5);
  Image im(w, h);
  for (int32_t y = 200; y + 60 < h - 200; y += 70)
    for (int32_t x = 250; x + 40 < w - 250;) {
      const int32_t gw = 18 + static_cast<int32_t>(rng() % 20), gh = 30 + static_cast<int32_t>(rng() % 20);
      for (int32_t j = 0; j < gh; ++j)
        for (int32_t i = 0; i < gw; ++i)
          if (i < 4 || j < 4 || j >= gh - 4 || (i + j) % 9 < 3) im.set(x + i, y + 50 - gh + j);
      x += gw + 8 + (rng() % 6 == 0 ? 30 : 0);
    }
  for (int32_t y = 3000; y < 4200; ++y)
    for (int32_t x = 600; x < 2400; ++x)
      if (((x / 7) ^ (y / 5)) % 3 == 0) im.set(x, y);
  return im;
}

void save(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Stream make(const std::vector<Segment>& segs, const std::string& path) {
  Stream s;
  s.page = streamOf(segs);
  s.file = path;
  s.embedded = path + ".page";
  save(path, fileOf({}, segs));
  save(s.embedded, s.page);
  return s;
}

Segment seg(uint32_t n, uint32_t type, Bytes data) {
  Segment s;
  s.number = n;
  s.type = type;
  s.data = std::move(data);
  return s;
}

// The embedded stream in a file, decoded and written as PBM to /dev/null, as jbig2dec does.
int decodeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char* out = nullptr;
  int32_t n = 0;
  JBIG2_Decode(page.data(), static_cast<int32_t>(page.size()), nullptr, 0, &out, &n);
  const bool ok = out && n == kHeight * ((kWidth + 7) / 8);
  if (ok)
    if (FILE* f = std::fopen("/dev/null", "wb")) {
      std::fprintf(f, "P4\n%d %d\n", kWidth, kHeight);
      std::fwrite(out, 1, size_t(n), f);
      std::fclose(f);
    }
  std::free(out);
  return ok ? 0 : 1;
}

void ours(const Bytes& page) {
  unsigned char* out = nullptr;
  int32_t n = 0;
  JBIG2_Decode(page.data(), static_cast<int32_t>(page.size()), nullptr, 0, &out, &n);
  if (n != kHeight * ((kWidth + 7) / 8)) std::fprintf(stderr, "unexpected output size %d\n", n);
  std::free(out);
}

void BM_GenericArith(benchmark::State& st) {
  for (auto _ : st) ours(gArith.page);
}
void BM_GenericMmr(benchmark::State& st) {
  for (auto _ : st) ours(gMmr.page);
}
BENCHMARK(BM_GenericArith)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenericMmr)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") return decodeFile(argv[2]);
  const fs::path dir = fs::temp_directory_path() / ("jbig2_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Image page = textPage(kWidth, kHeight);
  const int32_t at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  gArith = make({seg(0, 48, pageInfo(kWidth, kHeight, 0)),
                 seg(1, 38, genericRegion({kWidth, kHeight, 0, 0, 0}, page, 0, true, at))},
                (dir / "arith.jb2").string());
  gMmr = make({seg(0, 48, pageInfo(kWidth, kHeight, 0)),
               seg(1, 38, genericRegionMmr({kWidth, kHeight, 0, 0, 0}, page, dir.string()))},
              (dir / "mmr.jb2").string());

  benchmark::Initialize(&argc, argv);
  // The benchmark library's own table only on request (any option given).
  if (argc > 1) benchmark::RunSpecifiedBenchmarks();

  constexpr int kRounds = 9;
  const std::string self = fpbench::Self();
  for (const auto& [name, stream] : {std::pair<const char*, const Stream*>{"arithmetic", &gArith}, {"MMR", &gMmr}}) {
    // A plain name for the lambdas: clang 14 takes no structured binding into a capture.
    const Stream* s = stream;
    fpbench::Rounds rounds;
    const bool ok = rounds.Run(
        kRounds, [&](bool& good) { return fpbench::Seconds({self, "--decode", s->embedded}, good, fpbench::kNoOutput); },
        [&](bool& good) {
          return fpbench::Seconds({"jbig2dec", "-q", "-t", "pbm", "-o", "/dev/null", s->file}, good, fpbench::kNoOutput);
        });
    if (!ok) {
      std::fprintf(stderr, "the decoder or jbig2dec failed\n");
      fs::remove_all(dir);
      return 1;
    }
    char what[96];
    std::snprintf(what, sizeof what, "generic region, %s, %dx%d:", name, kWidth, kHeight);
    fpbench::Report(what, "jbig2dec", rounds, fpbench::Footing::kProcesses, 1.0);
  }
  fs::remove_all(dir);
  return 0;
}
