// Opening a face and mapping 10,000 code points: the face reader against
// FreeType's FT_New_Face and FT_Get_Char_Index on the same font, both as calls in
// this process, alternating in each round (each side opens the face ten times a
// round). Prints the medians and the ratio. Like for like only while our look-up
// answers each code point as FreeType's does (the cmap's glyph within the count)
// and touches no more of the font than FreeType's side (page faults an open: the
// outlines are not read); where either differs the line says how.
#include <sys/resource.h>

#include <chrono>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fpbase/mapped_file.h"
#include "sfnt_face.h"
#include "../common/bench_run.h"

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

constexpr int kOpens = 10;

long MinorFaults() {
  rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The page faults each side took and the opens they came from.
struct Faults {
  long faults = 0, opens = 0;
  double perOpen() const { return opens ? double(faults) / double(opens) : 0; }
};
Faults oursFaults, peerFaults;

// Seconds of one open with the mapping (or without it); ok cleared when the face is not read.
double FaceReader(bool& ok, bool map) {
  const std::string path = fontPath();
  const auto& cs = codes();
  FileOwner owner;
  const long f0 = MinorFaults();
  const auto t0 = std::chrono::steady_clock::now();
  unsigned sum = 0;
  for (int i = 0; i < kOpens && ok; ++i) {
    // As the font service opens a font file: mapped, read in place.
    std::shared_ptr<const fpbase::MappedFile> file = fpbase::MappedFile::open(path);
    if (!file) {
      ok = false;
      break;
    }
    fpbase::MappedStream in(std::move(file));
    FS_SfntFace face;
    QXCommonNS::QXError error;
    if (!face.readFace(error, in, &owner) || !face.readTables(error, &in)) ok = false;
    if (map)
      for (FT_ULong c : cs) sum += face.lookupGlyph(static_cast<int>(c));
    else
      sum += face.lookupGlyph('A');
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  oursFaults.faults += MinorFaults() - f0;
  oursFaults.opens += kOpens;
  if (sum == 0) ok = false;
  return s / kOpens;
}

double FreeType(bool& ok, bool map) {
  const std::string path = fontPath();
  const auto& cs = codes();
  const long f0 = MinorFaults();
  const auto t0 = std::chrono::steady_clock::now();
  unsigned sum = 0;
  for (int i = 0; i < kOpens && ok; ++i) {
    FT_Face face;
    if (FT_New_Face(library(), path.c_str(), 0, &face) != 0) {
      ok = false;
      break;
    }
    if (map)
      for (FT_ULong c : cs) sum += FT_Get_Char_Index(face, c);
    else
      sum += FT_Get_Char_Index(face, 'A');
    FT_Done_Face(face);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  peerFaults.faults += MinorFaults() - f0;
  peerFaults.opens += kOpens;
  if (sum == 0) ok = false;
  return s / kOpens;
}

// The code points whose glyph the face reader's look-up gives otherwise than FT_Get_Char_Index
// (its none is FreeType's 0).
size_t Disagreements() {
  const std::string path = fontPath();
  std::shared_ptr<const fpbase::MappedFile> file = fpbase::MappedFile::open(path);
  FT_Face ft;
  if (!file || FT_New_Face(library(), path.c_str(), 0, &ft) != 0) return codes().size();
  fpbase::MappedStream in(std::move(file));
  FileOwner owner;
  FS_SfntFace face;
  QXCommonNS::QXError error;
  size_t differ = codes().size();
  if (face.readFace(error, in, &owner) && face.readTables(error, &in)) {
    differ = 0;
    for (FT_ULong c : codes()) {
      const uint16_t ours = face.lookupGlyph(static_cast<int>(c));
      if ((ours == 0xFFFF ? 0u : ours) != FT_Get_Char_Index(ft, c)) ++differ;
    }
  }
  FT_Done_Face(ft);
  return differ;
}

}  // namespace

int main(int argc, char** argv) {
  if (fontPath().empty()) {
    std::printf("no font to measure\n");
    return 0;
  }
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  for (bool map : {true, false}) {
    oursFaults = peerFaults = Faults();
    fpbench::Rounds rounds;
    if (!rounds.Run(
            count, [map](bool& ok) { return FaceReader(ok, map); }, [map](bool& ok) { return FreeType(ok, map); })) {
      std::printf("a face was not read\n");
      return 1;
    }
    char what[200];
    if (map)
      std::snprintf(what, sizeof what, "face opening with %zu code points mapped (%s), per open:", codes().size(),
                    fontPath().c_str());
    else
      std::snprintf(what, sizeof what, "the open alone (one code point mapped), per open:");
    const size_t differ = Disagreements();
    char unlike[200];
    if (differ)
      std::snprintf(unlike, sizeof unlike, "%zu of the %zu code points map to another glyph than FreeType's", differ,
                    codes().size());
    // A fault or two an open either way is the allocator's, not the font's.
    const bool touchesMore = oursFaults.perOpen() > 1.25 * peerFaults.perOpen() + 2;
    if (!differ && touchesMore)
      std::snprintf(unlike, sizeof unlike, "ours touches more of the font: %.1f page faults an open, FreeType %.1f",
                    oursFaults.perOpen(), peerFaults.perOpen());
    fpbench::Report(what, "FreeType", rounds, fpbench::Footing::kCalls, 1.0, differ || touchesMore ? unlike : nullptr);
    std::printf("  page faults an open: ours %.1f, FreeType %.1f\n", oursFaults.perOpen(), peerFaults.perOpen());
  }
  return 0;
}
