// Subsetting 200 glyphs: IPAex Gothic (TrueType) and Noto Sans CJK (CID-keyed
// CFF, collection member 0). After the timed loop pyftsubset runs once on the
// same file and glyphs (glyph ids kept, no layout closure); the counters give
// its time, both output sizes and the speed ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/qxobject.h"
#include "opentype_font.h"
#include "truetype_font.h"

namespace {

using namespace QXFontService_NS;

const char* kIPAex = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
const char* kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

template <class Font>
QXCommonNS::QXPtr<Font> open(const std::string& path, int member) {
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXCommonNS::QXPtr<Font> f(new Font(uri, nullptr));
  std::ifstream in(path, std::ios::binary);
  if (member >= 0) {
    unsigned char w[4];
    in.seekg(12 + 4 * member);
    in.read(reinterpret_cast<char*>(w), 4);
    in.seekg((uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
  }
  QXError error;
  if (!f->readFont(error, &in) || !f->loadFont(error, 0, nullptr)) return nullptr;
  return f;
}

// Kana, then kanji spread over the unified block: 200 glyphs the font maps.
std::vector<uint16_t> glyphs(FS_BaseFont& f) {
  std::vector<int> codes;
  for (int c = 0x3041; c <= 0x3096; ++c) codes.push_back(c);
  for (int c = 0x4E00; c < 0x9FA0; c += 47) codes.push_back(c);
  std::vector<uint16_t> out;
  for (int c : codes) {
    const uint16_t g = f.getGlyphID(c, false, 0);
    if (g != 0 && g != 0xFFFF && out.size() < 200) out.push_back(g);
  }
  return out;
}

// pyftsubset once: seconds and the output's size (and its 'CFF ' table's).
bool pyftsubset(const std::string& path, int member, const std::vector<uint16_t>& gids, double& seconds,
                size_t& bytes, size_t& cffBytes) {
  std::string list;
  for (uint16_t g : gids) list += (list.empty() ? "" : ",") + std::to_string(g);
  const std::string out = (std::filesystem::temp_directory_path() / "bench_pyftsubset.out").string();
  const std::string cmd = std::string(SUBSET_BENCH_PYTHON) + " -m fontTools.subset '" + path + "' --gids=" + list +
                          " --retain-gids --no-layout-closure --notdef-outline" +
                          (member >= 0 ? " --font-number=" + std::to_string(member) : std::string()) +
                          " --output-file='" + out + "' >/dev/null 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (rc != 0) return false;
  bytes = std::filesystem::file_size(out);
  cffBytes = 0;
  const std::string py = std::string(SUBSET_BENCH_PYTHON) + " -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                         "print(len(f.reader['CFF ']) if 'CFF ' in f else 0)\" '" + out + "'";
  if (FILE* p = popen(py.c_str(), "r")) {
    char line[64] = {0};
    if (fgets(line, sizeof line, p)) cffBytes = std::strtoull(line, nullptr, 10);
    pclose(p);
  }
  std::remove(out.c_str());
  return true;
}

template <class Font>
void run(benchmark::State& state, const char* path, int member) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("font not installed");
    return;
  }
  QXCommonNS::QXPtr<Font> font = open<Font>(path, member);
  if (!font) {
    state.SkipWithError("font does not open");
    return;
  }
  const std::vector<uint16_t> gids = glyphs(*font);
  size_t size = 0;
  const auto t0 = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    QXMemStream out;
    if (!font->getEmbedFont(gids, out, 0, nullptr)) {
      state.SkipWithError("subset failed");
      return;
    }
    size = out.length();
    benchmark::DoNotOptimize(size);
    ++runs;
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(runs ? runs : 1);
  state.counters["glyphs"] = static_cast<double>(gids.size());
  state.counters["bytes"] = static_cast<double>(size);
  double seconds = 0;
  size_t bytes = 0, cffBytes = 0;
  if (pyftsubset(path, member, gids, seconds, bytes, cffBytes)) {
    state.counters["pyft_ms"] = seconds * 1000;
    state.counters["pyft_bytes"] = static_cast<double>(bytes);
    if (cffBytes) state.counters["pyft_cff_bytes"] = static_cast<double>(cffBytes);
    state.counters["speedup"] = seconds / ours;
  }
}

void BM_SubsetTrueTypeIPAex(benchmark::State& state) { run<FS_TrueType>(state, kIPAex, -1); }
void BM_SubsetCFFNotoCJK(benchmark::State& state) { run<FS_OpenType>(state, kNoto, 0); }

}  // namespace

BENCHMARK(BM_SubsetTrueTypeIPAex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsetCFFNotoCJK)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
