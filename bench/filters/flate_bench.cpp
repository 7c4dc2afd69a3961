// Flate decoding: InflateStream against zlib's uncompress into a buffer of the
// right size (zlib's best case), both calls in this process, alternating from round
// to round. Prints the medians and the ratio; the goal is 1.1 or less.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "filters/filters.h"
#include "../common/median_reporter.h"

namespace {

struct Sample {
  std::vector<uint8_t> plain, packed;
};

// Page-content-like text and image-like rows, about 8 MB each.
const Sample& sample(int which) {
  static std::map<int, Sample> samples;
  Sample& s = samples[which];
  if (!s.plain.empty()) return s;
  std::mt19937 rng(7);
  if (which == 0) {
    const char* ops[] = {"BT /F1 12 Tf ", "72 720 Td ", "(Filters decode streams) Tj ", "ET\n", "0.5 g ",
                         "100 200 m 300 400 l S\n", "q 1 0 0 1 10 10 cm Q\n"};
    while (s.plain.size() < (8u << 20)) {
      std::string op = ops[rng() % 7];
      op += std::to_string(rng() % 1000) + " ";
      s.plain.insert(s.plain.end(), op.begin(), op.end());
    }
  } else {
    for (size_t i = 0; s.plain.size() < (8u << 20); ++i)
      s.plain.push_back(static_cast<uint8_t>((i % 3000) / 12 + (rng() % 4)));
  }
  uLongf n = compressBound(static_cast<uLong>(s.plain.size()));
  s.packed.resize(n);
  compress2(s.packed.data(), &n, s.plain.data(), static_cast<uLong>(s.plain.size()), 6);
  s.packed.resize(n);
  return s;
}

void BM_FilterFlate(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  FtCMemBlockTD in{static_cast<int32_t>(s.packed.size()), 0, static_cast<int32_t>(s.packed.size()),
                   const_cast<unsigned char*>(s.packed.data())};
  for (auto _ : state) {
    FtCMemBlockTD out;
    MemInit(&out);
    FilterPropTD p{};
    p.kind = FT_FLATE;
    if (InflateStream(&in, &out, p) != 0 || static_cast<size_t>(out.length) != s.plain.size())
      state.SkipWithError("decoding failed");
    MemClear(&out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<uint8_t> out(s.plain.size());
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, s.packed.data(), static_cast<uLong>(s.packed.size())) != Z_OK)
      state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.plain.size()));
}

BENCHMARK(BM_FilterFlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Collects the times so that the ratio can be printed after the table.
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* names[] = {"text", "image rows"};
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    fpbench::Rounds rounds;
    if (!fpbench::AlternateBenchmarks(7, "BM_FilterFlate" + arg, "BM_ZlibInflate" + arg, rounds)) {
      ok = false;
      continue;
    }
    const std::string what = std::string("flate decode, ") + names[i] + ":";
    fpbench::Report(what.c_str(), "zlib uncompress", rounds, fpbench::Footing::kCalls, 1.1);
  }
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
