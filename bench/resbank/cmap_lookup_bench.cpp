// pr_FindCid throughput on one core, over codes drawn at random from what a CMap maps.
// Goal: at least 10 million lookups a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "resbank/pr_api.h"

namespace {

struct Workload {
  int32_t id = -1;
  std::vector<int32_t> codes;
};

// Mapped two-byte codes of the CMap, shuffled; a tenth unmapped codes as well, which
// walk the whole parent chain.
Workload Make(const char* name, int32_t level) {
  Workload w;
  PrCmapDescriptorTD d{};
  if (pr_FindCmap(name, level, &d, 1) != 0) return w;
  w.id = d.cmapId;
  std::vector<int32_t> unmapped;
  for (int32_t c = 0; c <= 0xFFFF; ++c) (pr_FindCid(w.id, c) ? w.codes : unmapped).push_back(c);
  std::mt19937 rng(12345);
  std::shuffle(unmapped.begin(), unmapped.end(), rng);
  unmapped.resize(std::min(unmapped.size(), w.codes.size() / 10));
  w.codes.insert(w.codes.end(), unmapped.begin(), unmapped.end());
  std::shuffle(w.codes.begin(), w.codes.end(), rng);
  return w;
}

void BM_FindCid(benchmark::State& state, const char* name, int32_t level) {
  const Workload w = Make(name, level);
  if (w.id < 0 || w.codes.empty()) {
    state.SkipWithError("CMap not found");
    return;
  }
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += pr_FindCid(w.id, w.codes[i]);
    if (++i == w.codes.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_FindCid, UniJIS_UCS2_H, "UniJIS-UCS2-H", 4);
BENCHMARK_CAPTURE(BM_FindCid, UniJIS_UTF16_V_via_parent, "UniJIS-UTF16-V", 16);
BENCHMARK_CAPTURE(BM_FindCid, UniCNS_UTF16_H, "UniCNS-UTF16-H", 16);
BENCHMARK_CAPTURE(BM_FindCid, S90ms_RKSJ_V_via_parent, "90ms-RKSJ-V", 1);
BENCHMARK_CAPTURE(BM_FindCid, Identity_H, "Identity-H", 1);

}  // namespace

BENCHMARK_MAIN();
