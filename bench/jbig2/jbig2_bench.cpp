// Generic-region decoding: our decoder against jbig2dec on the same A4 page at 600 dpi, coded
// arithmetically (template 0, typical prediction) and with MMR. jbig2dec runs as a process; its
// start-up, measured on a tiny page, is taken off. The two sides run alternately; prints the
// medians and the time ratio ours / jbig2dec.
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
  std::string file;
};
Stream gArith, gMmr;
std::string gTiny;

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
  save(path, fileOf({}, segs));
  return s;
}

Segment seg(uint32_t n, uint32_t type, Bytes data) {
  Segment s;
  s.number = n;
  s.type = type;
  s.data = std::move(data);
  return s;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void jbig2dec(const std::string& file) {
  const std::string cmd = "jbig2dec -q -t pbm -o /dev/null '" + file + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "jbig2dec failed on %s\n", file.c_str());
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
  gTiny = make({seg(0, 48, pageInfo(16, 16, 0)), seg(1, 38, genericRegion({16, 16, 0, 0, 0}, Image(16, 16), 0, true, at))},
               (dir / "tiny.jb2").string())
              .file;

  benchmark::Initialize(&argc, argv);
  // The benchmark library's own table only on request (any option given).
  if (argc > 1) benchmark::RunSpecifiedBenchmarks();

  constexpr int kRounds = 9;
  for (const auto& [name, s] : {std::pair<const char*, const Stream*>{"arithmetic", &gArith}, {"MMR", &gMmr}}) {
    fpbench::Rounds rounds;
    // The peer's start-up, its run on the tiny page, is measured in the same round and taken off.
    rounds.Run(
        kRounds, [&](bool&) { return seconds([&] { ours(s->page); }); },
        [&](bool&) {
          const double up = seconds([] { jbig2dec(gTiny); });
          return seconds([&] { jbig2dec(s->file); }) - up;
        });
    char what[96];
    std::snprintf(what, sizeof what, "generic region, %s, %dx%d:", name, kWidth, kHeight);
    fpbench::Report(what, "jbig2dec", rounds, fpbench::Footing::kNoStartUp, 1.0);
  }
  fs::remove_all(dir);
  return 0;
}
