// Subsetting 200 glyphs of an open font: IPAex Gothic (TrueType) and Noto Sans CJK (CID-keyed
// CFF, collection member 0), against fontTools' subsetter called in-process on a loaded font
// (fonttools_subset.py, glyph ids kept, no layout closure). The two sides run alternately.
// Outputs: TrueType, on both sides an sfnt file of OS/2, cvt, fpgm, head, hhea, hmtx, maxp, post,
// prep, glyf and loca (no cmap); CFF, on both sides the CFF table alone (fontTools compiles its
// subset font's 'CFF ' table). Prints the medians and the time and size ratios ours / fontTools.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "corelib/qxobject.h"
#include "opentype_font.h"
#include "truetype_font.h"

extern char** environ;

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

// The fontTools side as a child process that answers one timed subset per "go".
class Peer {
public:
  Peer(const std::string& path, int member, bool cff, const std::vector<uint16_t>& gids) {
    std::string list;
    for (uint16_t g : gids) list += (list.empty() ? "" : ",") + std::to_string(g);
    const std::string m = std::to_string(member), kind = cff ? "cff" : "truetype";
    std::vector<std::string> args = {SUBSET_BENCH_PYTHON, SUBSET_BENCH_SCRIPT, path, m, kind, list};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, to[0], 0);
    posix_spawn_file_actions_adddup2(&fa, from[1], 1);
    posix_spawn_file_actions_addclose(&fa, to[1]);
    posix_spawn_file_actions_addclose(&fa, from[0]);
    const bool ok = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    close(to[0]);
    close(from[1]);
    in_ = fdopen(to[1], "w");
    out_ = fdopen(from[0], "r");
    if (!ok) pid_ = -1;
  }
  ~Peer() {
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // Seconds of one subset and its output's size; false when the child failed.
  bool once(double& seconds, size_t& bytes) {
    if (pid_ <= 0 || !in_ || !out_) return false;
    std::fputs("go\n", in_);
    std::fflush(in_);
    double ms = 0;
    unsigned long long n = 0;
    if (std::fscanf(out_, "%lf %llu", &ms, &n) != 2) return false;
    seconds = ms / 1000;
    bytes = static_cast<size_t>(n);
    return true;
  }

private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

template <class Font>
void run(const char* name, const char* path, int member, bool cff) {
  if (!std::filesystem::exists(path)) {
    std::printf("%s: font not installed\n", name);
    return;
  }
  QXCommonNS::QXPtr<Font> font = open<Font>(path, member);
  if (!font) {
    std::printf("%s: font does not open\n", name);
    return;
  }
  const std::vector<uint16_t> gids = glyphs(*font);
  Peer peer(path, member, cff, gids);
  constexpr int kRounds = 7;
  size_t size = 0, peerSize = 0;
  fpbench::Rounds r;
  const bool ok = r.Run(
      kRounds,
      [&](bool& k) {
        return fpbench::SecondsOf(
            [&] {
              QXMemStream out;
              if (!font->getEmbedFont(gids, out, 0, nullptr)) return false;
              size = out.length();
              return true;
            },
            k);
      },
      [&](bool& k) {
        double s = 0;
        k = peer.once(s, peerSize) && k;
        return s;
      });
  if (!ok) {
    std::printf("%s: subset or fontTools failed\n", name);
    return;
  }
  // The peer times its own subset inside its process, on a font it loaded before the rounds.
  const std::string what = std::string(name) + ", " + std::to_string(gids.size()) + " glyphs subset";
  fpbench::Report(what.c_str(), "fontTools", r, fpbench::Footing::kCalls, 0);
  std::printf("  outputs %zu and %zu bytes, size ratio %.3f\n", size, peerSize,
              static_cast<double>(size) / static_cast<double>(peerSize));
}

}  // namespace

int main() {
  run<FS_TrueType>("TrueType, IPAex Gothic", kIPAex, -1, false);
  run<FS_OpenType>("CFF, Noto Sans CJK", kNoto, 0, true);
  return 0;
}
