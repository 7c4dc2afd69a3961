// Opening a face and mapping 10,000 code points: the face reader against
// FreeType's FT_New_Face and FT_Get_Char_Index on the same font. Prints the ratio.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sfnt_face.h"

namespace {

using namespace QXFontService_NS;

class FileOwner : public FS_SfntOwner {
public:
  int getSfntFileType() const override { return kSfntFileTrueType; }
  void makeSfntError(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const override {
    error = QXCommonNS::QXError(static_cast<uint16_t>(code), detail);
  }
  std::istream* openSfntFile() const override { return nullptr; }
  UnicodeString getSfntFileName() const override { return UnicodeString(); }
  bool getSfntUseZeroGlyph() const override { return false; }
};

std::string fontPath() {
  for (const char* p : {"/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
    if (std::filesystem::exists(p)) return p;
  return {};
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// 10,000 code points the font maps, repeated when it maps fewer.
const std::vector<FT_ULong>& codes() {
  static std::vector<FT_ULong> all = [] {
    std::vector<FT_ULong> c;
    FT_Face face;
    if (FT_New_Face(library(), fontPath().c_str(), 0, &face) != 0) return c;
    FT_UInt gi;
    for (FT_ULong code = FT_Get_First_Char(face, &gi); gi != 0; code = FT_Get_Next_Char(face, code, &gi))
      c.push_back(code);
    FT_Done_Face(face);
    std::vector<FT_ULong> out;
    for (size_t i = 0; !c.empty() && out.size() < 10000; ++i) out.push_back(c[(i * 7919) % c.size()]);
    return out;
  }();
  return all;
}

void BM_FaceReader(benchmark::State& state) {
  const std::string path = fontPath();
  const auto& cs = codes();
  FileOwner owner;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    FS_SfntFace face;
    QXCommonNS::QXError error;
    if (!face.readFace(error, in, &owner) || !face.readTables(error, &in)) {
      state.SkipWithError("face not read");
      break;
    }
    unsigned sum = 0;
    for (FT_ULong c : cs) sum += face.lookupGlyph(static_cast<int>(c));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FaceReader)->Unit(benchmark::kMillisecond);

void BM_FreeType(benchmark::State& state) {
  const std::string path = fontPath();
  const auto& cs = codes();
  for (auto _ : state) {
    FT_Face face;
    if (FT_New_Face(library(), path.c_str(), 0, &face) != 0) {
      state.SkipWithError("FreeType cannot open the font");
      break;
    }
    unsigned sum = 0;
    for (FT_ULong c : cs) sum += FT_Get_Char_Index(face, c);
    benchmark::DoNotOptimize(sum);
    FT_Done_Face(face);
  }
}
BENCHMARK(BM_FreeType)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (fontPath().empty()) {
    std::printf("no font to measure\n");
    return 0;
  }
  std::printf("font: %s, %zu code points\n", fontPath().c_str(), codes().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("BM_FaceReader"), peer = reporter.times.find("BM_FreeType");
  if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
    std::printf("face reader / FreeType: %.2f (goal: at most 1)\n", ours->second / peer->second);
  benchmark::Shutdown();
  return 0;
}
