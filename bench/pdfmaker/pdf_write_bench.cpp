// 1,000 pages of 200 path operations each, written by pdfmaker and by libHaru to a file.
// Goal: pdfmaker at least twice as fast, and its file not larger.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdfmaker/pl_api.h"
#ifdef HAVE_HPDF
#include <hpdf.h>
#endif

namespace {

constexpr int kPages = 1000;
constexpr int kOpsPerPage = 200;

// The drawing: strokes of three segments, a colour change every ten strokes.
struct Op {
  int kind;  // 0 move, 1 line, 2 stroke, 3 colour
  float x, y;
};

const std::vector<Op>& page(int p) {
  static std::map<int, std::vector<Op>> cache;
  std::vector<Op>& ops = cache[p % 16];
  if (!ops.empty()) return ops;
  unsigned seed = 12345u + static_cast<unsigned>(p % 16) * 977u;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 5000) / 10.0f;
  };
  for (int i = 0; static_cast<int>(ops.size()) < kOpsPerPage; ++i) {
    if (i % 10 == 0) ops.push_back({3, next() / 500.0f, next() / 500.0f});
    ops.push_back({0, next(), next()});
    ops.push_back({1, next(), next()});
    ops.push_back({1, next(), next()});
    ops.push_back({2, 0, 0});
  }
  ops.resize(kOpsPerPage);
  return ops;
}

std::string outPath(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".pdf")).string();
}

std::map<std::string, uintmax_t> sizes;

// Arg 0 / 1: uncompressed / Flate. The file is synced to disk before it is moved into place,
// which libHaru does not do.
void BM_Pdfmaker(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  std::string path = outPath("bench_pdfmaker_");
  for (auto _ : state) {
    C_Pdf* pdf = nullptr;
    pl_Initial(&pdf, 2);
    if (compress) {
      PL_CompressOptionTD c{0, 1, 80};
      pl_PutCompressOpt(pdf, &c);
    }
    pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 595, 842);
    pl_CreatePages(pdf);
    for (int p = 0; p < kPages; ++p) {
      pl_CreatePage(pdf);
      for (const Op& op : page(p)) {
        switch (op.kind) {
          case 0: pl_GraphicTo(pdf, op.x, op.y); break;
          case 1: pl_LineTo(pdf, op.x, op.y); break;
          case 2: pl_Paint(pdf, PL_OP_S, 0); break;
          default: pl_SetColor(pdf, PL_OP_RG, op.x, op.y, 0.5f, 0); break;
        }
      }
      pl_ClosePage(pdf, false, false);
    }
    pl_ClosePages(pdf);
    if (pl_ClosePdf(pdf) != 0 || pl_Finish(&pdf) != 0) state.SkipWithError("writing failed");
  }
  sizes[compress ? "pdfmaker/1" : "pdfmaker/0"] = std::filesystem::file_size(path);
  std::filesystem::remove(path);
}



#ifdef HAVE_HPDF
void BM_LibHaru(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  std::string path = outPath("bench_libharu_");
  for (auto _ : state) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, compress ? HPDF_COMP_ALL : HPDF_COMP_NONE);
    for (int p = 0; p < kPages; ++p) {
      HPDF_Page pg = HPDF_AddPage(pdf);
      HPDF_Page_SetWidth(pg, 595);
      HPDF_Page_SetHeight(pg, 842);
      for (const Op& op : page(p)) {
        switch (op.kind) {
          case 0: HPDF_Page_MoveTo(pg, op.x, op.y); break;
          case 1: HPDF_Page_LineTo(pg, op.x, op.y); break;
          case 2: HPDF_Page_Stroke(pg); break;
          default: HPDF_Page_SetRGBStroke(pg, op.x, op.y, 0.5f); break;
        }
      }
    }
    if (HPDF_SaveToFile(pdf, path.c_str()) != HPDF_OK) state.SkipWithError("libHaru failed");
    HPDF_Free(pdf);
  }
  sizes[compress ? "libharu/1" : "libharu/0"] = std::filesystem::file_size(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LibHaru)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Pdfmaker)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !medians.count(name))
        times[name] = r.GetAdjustedRealTime();
    }
    for (const auto& [name, t] : medians) times[name] = t;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, medians;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=3", aggregates = "--benchmark_report_aggregates_only=true";
  if (argc == 1) {
    args.push_back(reps.data());
    args.push_back(aggregates.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* form : {"BM_Pdfmaker"}) {
    for (const char* arg : {"/0", "/1"}) {
      auto ours = reporter.times.find(std::string(form) + arg);
      auto peer = reporter.times.find(std::string("BM_LibHaru") + arg);
      if (ours == reporter.times.end() || peer == reporter.times.end()) continue;
      std::string key = arg + 1;
      std::printf("%s, %s: time pdfmaker / libHaru = %.3f (goal <= 0.5), size = %.3f (goal <= 1)\n",
                  "file",
                  key == "0" ? "uncompressed" : "compressed", ours->second / peer->second,
                  static_cast<double>(sizes["pdfmaker/" + key]) / static_cast<double>(sizes["libharu/" + key]));
    }
  }
  benchmark::Shutdown();
  return 0;
}
