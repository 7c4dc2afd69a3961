// 1,000 pages of 200 path operations each, written by pdfmaker and by libHaru to a file.
// Goal: pdfmaker at least twice as fast, and its file not larger. Both sides run alternately in
// one process under the same fixed allocator settings (no trimming, no mmap for the compressors'
// buffers), so that neither pays for memory given back to the system. The compressed case is also
// run with our Flate (libdeflate) at the level libHaru asks zlib for, which the zlib calls below
// record, forced on our compressors as they are made.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdfmaker/pl_api.h"
#include "../common/bench_run.h"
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

// The last zlib level libHaru asked for; the libdeflate levels our writer asked for, and the
// level forced on its compressors (-2: none).
int gAskedLevel = -2;
std::set<int> gOurLevels;
int gForceLevel = -2;

}  // namespace

// libHaru's zlib calls pass through here, its level recorded.
extern "C" int deflateInit_(z_streamp strm, int level, const char* version, int size) {
  using Fn = int (*)(z_streamp, int, const char*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "deflateInit_"));
  gAskedLevel = level;
  return real(strm, level, version, size);
}
extern "C" int deflateInit2_(z_streamp strm, int level, int method, int bits, int mem, int strategy,
                             const char* version, int size) {
  using Fn = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "deflateInit2_"));
  gAskedLevel = level;
  return real(strm, level, method, bits, mem, strategy, version, size);
}
// Our writer's compressors (libdeflate, one per length of stream) are made here: the level is
// recorded and, while gForceLevel is set, replaced.
struct libdeflate_compressor;
extern "C" libdeflate_compressor* libdeflate_alloc_compressor(int level) {
  using Fn = libdeflate_compressor* (*)(int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "libdeflate_alloc_compressor"));
  gOurLevels.insert(level);
  return real(gForceLevel != -2 ? gForceLevel : level);
}

namespace {

// The file is synced to disk before it is moved into place, which libHaru does not do.
bool WritePdfmaker(bool compress, const std::string& path) {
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
  return pl_ClosePdf(pdf) == 0 && pl_Finish(&pdf) == 0;
}

#ifdef HAVE_HPDF
bool WriteLibHaru(bool compress, const std::string& path) {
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
  const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
  HPDF_Free(pdf);
  return ok;
}
#endif

std::string LevelName(bool compress, int level) {
  if (!compress) return "none";
  return level == Z_DEFAULT_COMPRESSION ? "default (6)" : std::to_string(level);
}

// zlib's level as libdeflate's: the default is 6; 1 to 9 name the same effort in both.
int AsLibdeflateLevel(int zlibLevel) { return zlibLevel == Z_DEFAULT_COMPRESSION ? 6 : zlibLevel; }

std::string LevelsName(bool compress, const std::set<int>& levels) {
  if (!compress) return "none";
  std::string s;
  for (int l : levels) s += (s.empty() ? "" : " and ") + std::to_string(l);
  return s.empty() ? "none asked" : s;
}

}  // namespace

int main() {
#ifndef HAVE_HPDF
  std::fprintf(stderr, "libHaru is not installed\n");
  return 1;
#else
  // The same fixed settings for both sides.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const std::string ours = outPath("bench_pdfmaker_"), peer = outPath("bench_libharu_");
  constexpr int kRounds = 7;
  bool ok = true;
  // Once each to learn the levels asked for.
  WriteLibHaru(true, peer);
  const int peerLevel = gAskedLevel;
  gOurLevels.clear();
  WritePdfmaker(true, ours);
  const std::set<int> ourLevels = gOurLevels;
  struct Case {
    const char* name;
    bool compress;
    int force;
  };
  const Case cases[] = {{"uncompressed", false, -2},
                        {"compressed", true, -2},
                        {"compressed, our Flate at libHaru's level", true, AsLibdeflateLevel(peerLevel)}};
  for (const Case& c : cases) {
    fpbench::Rounds r;
    ok = r.Run(kRounds,
               [&](bool& k) {
                 gForceLevel = c.force;
                 return fpbench::SecondsOf([&] { return WritePdfmaker(c.compress, ours); }, k);
               },
               [&](bool& k) {
                 gForceLevel = -2;
                 return fpbench::SecondsOf([&] { return WriteLibHaru(c.compress, peer); }, k);
               }) && ok;
    const double so = static_cast<double>(std::filesystem::file_size(ours));
    const double sp = static_cast<double>(std::filesystem::file_size(peer));
    const std::string what = std::string(c.name) + " (ours libdeflate level " +
                             LevelsName(c.compress, c.force != -2 ? std::set<int>{c.force} : ourLevels) +
                             ", libHaru zlib level " + LevelName(c.compress, peerLevel) + ")";
    fpbench::Report(what.c_str(), "libHaru", r, fpbench::Footing::kCalls, 0.5);
    std::printf("  %.0f and %.0f bytes, size ratio %.3f (goal <= 1)\n", so, sp, so / sp);
  }
  std::filesystem::remove(ours);
  std::filesystem::remove(peer);
  if (!ok) std::fprintf(stderr, "writing failed\n");
  return ok ? 0 : 1;
#endif
}
