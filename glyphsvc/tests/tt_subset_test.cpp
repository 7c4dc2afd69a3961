// The TrueType subset writer: glyph closure, emptied glyphs, table layout, the
// glyph-directory form, damaged sources and the embedding bits, checked against
// fontTools, FreeType, ots-sanitize and pdffonts.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "corelib/qxobject.h"
#include "fptest/assemble_pdf.h"
#include "opentype_font.h"
#include "sfnt_test_util.h"
#include "truetype_font.h"
#include "tt_subset.h"

namespace tt_subset_test {

using namespace QXFontService_NS;
using QXCommonNS::QXPtr;
using glyphsvc_test::onPath;
using glyphsvc_test::runCommand;

namespace {

constexpr uint32_t tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

std::string subsetFixture(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/subset/" + name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string tempFile(const std::string& name, const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tt_subset_" + std::to_string(::getpid()) + "_" + name))
                               .string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

QXPtr<FS_TrueType> openFont(const std::string& path) {
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXPtr<FS_TrueType> f(new FS_TrueType(uri, nullptr));
  QXError error;
  std::ifstream in(path, std::ios::binary);
  if (!f->readFont(error, &in) || !f->loadFont(error, 0, nullptr)) return nullptr;
  return f;
}

std::string bytesOf(QXMemStream& m) {
  std::string s;
  m.appendToString(s);
  return s;
}

uint32_t be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t be16(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

struct Dir {
  uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<uint32_t> order;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> tables;  // offset, length
  std::string table(const std::string& font, uint32_t t) const {
    auto it = tables.find(t);
    return it == tables.end() ? std::string() : font.substr(it->second.first, it->second.second);
  }
};

Dir directory(const std::string& font) {
  Dir d;
  d.numTables = be16(font, 4);
  d.searchRange = be16(font, 6);
  d.entrySelector = be16(font, 8);
  d.rangeShift = be16(font, 10);
  for (uint16_t i = 0; i < d.numTables; ++i) {
    const uint32_t t = be32(font, 12 + 16 * i);
    d.order.push_back(t);
    d.tables[t] = {be32(font, 12 + 16 * i + 8), be32(font, 12 + 16 * i + 12)};
  }
  return d;
}

// Glyph ranges of a font's loca.
std::vector<std::pair<uint32_t, uint32_t>> glyphRanges(const std::string& font) {
  const Dir d = directory(font);
  const bool longLoca = be16(d.table(font, tag("head")), 50) == 1;
  const std::string loca = d.table(font, tag("loca"));
  std::vector<uint32_t> offs;
  for (size_t i = 0; i + (longLoca ? 4 : 2) <= loca.size(); i += longLoca ? 4 : 2)
    offs.push_back(longLoca ? be32(loca, i) : 2u * be16(loca, i));
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (size_t i = 0; i + 1 < offs.size(); ++i) out.push_back({offs[i], offs[i + 1]});
  return out;
}

std::set<uint16_t> keptGlyphs(const std::string& font) {
  std::set<uint16_t> kept;
  const auto r = glyphRanges(font);
  for (size_t g = 0; g < r.size(); ++g)
    if (r[g].second > r[g].first) kept.insert(static_cast<uint16_t>(g));
  return kept;
}

std::string glyphBytes(const std::string& font, uint16_t g) {
  const auto r = glyphRanges(font);
  const Dir d = directory(font);
  return d.table(font, tag("glyf")).substr(r[g].first, r[g].second - r[g].first);
}

std::set<uint16_t> fontToolsClosure(const std::string& path, const std::vector<uint16_t>& ids) {
  std::string list;
  for (uint16_t g : ids) list += std::to_string(g) + ",";
  std::string out;
  EXPECT_TRUE(runCommand(std::string(GLYPHSVC_PYTHON) + " '" + FORMPEN_SOURCE_DIR +
                             "/glyphsvc/tests/tt_subset_oracle.py' '" + path + "' '" + list + "'",
                         out));
  std::set<uint16_t> s;
  std::stringstream ss(out);
  std::string item;
  while (std::getline(ss, item, ',')) s.insert(static_cast<uint16_t>(std::stoi(item)));
  return s;
}

class FreeType {
public:
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { FT_Done_FreeType(lib); }
  FT_Face open(const std::string& bytes) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &face))
      return nullptr;
    return face;
  }
  // Contours, points and tags in font units, or "error".
  static std::string outline(FT_Face face, unsigned glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return "error";
    const FT_Outline& o = face->glyph->outline;
    std::ostringstream s;
    s << o.n_contours << ":";
    for (int i = 0; i < o.n_contours; ++i) s << o.contours[i] << ",";
    for (int i = 0; i < o.n_points; ++i)
      s << " " << o.points[i].x << "," << o.points[i].y << "/" << (o.tags[i] & 3);
    s << " adv " << face->glyph->metrics.horiAdvance;
    return s.str();
  }
  FT_Library lib = nullptr;
};

bool otsAccepts(const std::string& bytes, std::string& report) {
  const std::string in = tempFile("ots_in.ttf", bytes), out = in + ".out";
  const bool ok = runCommand("ots-sanitize '" + in + "' '" + out + "' 2>&1", report);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return ok;
}

// A file system that refuses mmap, as some network and FUSE ones do: while set, every mapping
// of a file answers ENODEV (this program's mmap stands before the C library's).
std::atomic<bool> refuseFileMappings{false};
std::atomic<int> refusedFileMappings{0};

}  // namespace
}  // namespace tt_subset_test

extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) noexcept {
  using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
  static const Mmap real = reinterpret_cast<Mmap>(::dlsym(RTLD_NEXT, "mmap"));
  if (fd >= 0 && tt_subset_test::refuseFileMappings.load()) {
    ++tt_subset_test::refusedFileMappings;
    errno = ENODEV;
    return MAP_FAILED;
  }
  return real(addr, length, prot, flags, fd, offset);
}

namespace tt_subset_test {
namespace {

// The embedding list plus the two tables ots-sanitize insists on.
const uint32_t kListForOts[] = {tag("OS/2"), tag("cmap"), tag("cvt "), tag("fpgm"), tag("head"), tag("hhea"),
                                tag("hmtx"), tag("maxp"), tag("name"), tag("post"), tag("prep"), 0};

}  // namespace

TEST(TTSubset, KeepsTheCompositeClosureAndEmptiesTheRest) {
  FreeType ft;
  for (const char* name : {"composite.ttf", "composite_long.ttf"}) {
    SCOPED_TRACE(name);
    const std::string path = subsetFixture(name);
    QXPtr<FS_TrueType> f = openFont(path);
    ASSERT_TRUE(f);
    QXMemStream out;
    ASSERT_TRUE(f->getEmbedFont({5}, out, 0, nullptr));
    const std::string sub = bytesOf(out), src = readFile(path);
    EXPECT_EQ(keptGlyphs(sub), (std::set<uint16_t>{0, 5, 7, 9, 11}));
    EXPECT_EQ(keptGlyphs(sub), fontToolsClosure(path, {5}));

    // The loca keeps the source's format and number of entries.
    const Dir d = directory(sub), s = directory(src);
    EXPECT_EQ(d.tables.at(tag("loca")).second, s.tables.at(tag("loca")).second);
    EXPECT_EQ(be16(d.table(sub, tag("head")), 50), be16(s.table(src, tag("head")), 50));

    // No cvt, fpgm or prep: eight tables in tag order, aligned, copied unchanged.
    const std::vector<uint32_t> order = {tag("OS/2"), tag("glyf"), tag("head"), tag("hhea"),
                                         tag("hmtx"), tag("loca"), tag("maxp"), tag("post")};
    EXPECT_EQ(d.order, order);
    EXPECT_EQ(d.numTables, 8);
    EXPECT_EQ(d.searchRange, 128);
    EXPECT_EQ(d.entrySelector, 3);
    EXPECT_EQ(d.rangeShift, 0);
    for (const auto& [t, e] : d.tables) {
      EXPECT_EQ(e.first % 4, 0u);
      EXPECT_LE(uint64_t(e.first) + e.second, sub.size());
      if (t != tag("glyf") && t != tag("loca") && t != tag("post") && t != tag("hmtx")) {
        EXPECT_EQ(d.table(sub, t), s.table(src, t));
      }
    }
    // 'hmtx' keeps the metrics of the kept glyphs and zeroes the others.
    const std::string hm = d.table(sub, tag("hmtx")), shm = s.table(src, tag("hmtx"));
    ASSERT_EQ(hm.size(), shm.size());
    const size_t metrics = be16(s.table(src, tag("hhea")), 34);
    const std::set<uint16_t> kept = {0, 5, 7, 9, 11};
    for (size_t g = 0; g < be16(s.table(src, tag("maxp")), 4); ++g) {
      const size_t at = g < metrics ? g * 4 : metrics * 4 + (g - metrics) * 2;
      const size_t width = g < metrics ? 4 : 2;
      const std::string entry = hm.substr(at, width);
      EXPECT_EQ(entry, kept.count(uint16_t(g)) ? shm.substr(at, width) : std::string(width, '\0'))
          << "glyph " << g;
    }
    const auto& last = d.tables.at(d.order.back());
    EXPECT_EQ(sub.size(), last.first + last.second);

    // 'post' loses its glyph names: version 3 with the source's header values.
    EXPECT_EQ(d.table(sub, tag("post")), std::string("\0\3\0\0", 4) + s.table(src, tag("post")).substr(4, 28));
    for (uint16_t g : {0, 5, 7, 9, 11}) EXPECT_EQ(glyphBytes(sub, g), glyphBytes(src, g));
    FT_Face a = ft.open(src), b = ft.open(sub);
    ASSERT_TRUE(a && b);
    for (uint16_t g : {0, 5, 7, 9, 11}) EXPECT_EQ(FreeType::outline(b, g), FreeType::outline(a, g)) << g;
    FT_Done_Face(a);
    FT_Done_Face(b);

    std::string report;
    QXMemStream forOts;
    ASSERT_TRUE(f->getEmbedFont({5}, forOts, kListForOts, 0, nullptr));
    EXPECT_TRUE(otsAccepts(bytesOf(forOts), report)) << report;
  }
}

TEST(TTSubset, RequestOrderRepeatsAndGlyphZero) {
  QXPtr<FS_TrueType> f = openFont(subsetFixture("composite.ttf"));
  ASSERT_TRUE(f);
  QXMemStream a, b, zero;
  ASSERT_TRUE(f->getEmbedFont({9, 3, 9, 0xFFFF}, a, 0, nullptr));
  ASSERT_TRUE(f->getEmbedFont({3, 9}, b, 0, nullptr));
  EXPECT_EQ(bytesOf(a), bytesOf(b));
  EXPECT_EQ(keptGlyphs(bytesOf(a)), (std::set<uint16_t>{0, 3, 4, 9, 11}));
  ASSERT_TRUE(f->getEmbedFont({}, zero, 0, nullptr));
  EXPECT_EQ(keptGlyphs(bytesOf(zero)), (std::set<uint16_t>{0}));
}

TEST(TTSubset, CmapVariantAndCallerList) {
  QXPtr<FS_TrueType> f = openFont(subsetFixture("hinted.ttf"));
  ASSERT_TRUE(f);
  QXMemStream withCmap, all;
  ASSERT_TRUE(f->getEmbedFontWithCmap({2}, withCmap, 0, nullptr));
  const Dir d = directory(bytesOf(withCmap));
  EXPECT_EQ(d.order, (std::vector<uint32_t>{tag("OS/2"), tag("cmap"), tag("cvt "), tag("fpgm"), tag("glyf"),
                                            tag("head"), tag("hhea"), tag("hmtx"), tag("loca"), tag("maxp"),
                                            tag("post"), tag("prep")}));
  // A null list keeps every table of the source, name included.
  ASSERT_TRUE(f->getEmbedFont({2}, all, nullptr, 0, nullptr));
  const Dir s = directory(readFile(subsetFixture("hinted.ttf")));
  EXPECT_EQ(directory(bytesOf(all)).order, s.order);
  EXPECT_EQ(keptGlyphs(bytesOf(all)), (std::set<uint16_t>{0, 2}));
}

namespace {
class Collect : public FS_TTGlyphMap {
public:
  QXMemStream& getGlyphStream(uint16_t glyph) override {
    auto& p = streams[glyph];
    if (!p) p = std::make_unique<QXMemStream>();
    return *p;
  }
  std::map<uint16_t, std::unique_ptr<QXMemStream>> streams;
};
}  // namespace

TEST(TTSubset, GlyphDirectoryFontHandsOutlinesToTheMap) {
  const std::string path = subsetFixture("hinted.ttf");
  QXPtr<FS_TrueType> f = openFont(path);
  ASSERT_TRUE(f);
  QXMemStream out;
  Collect map;
  ASSERT_TRUE(f->getPSEmbedFont({5, 6}, out, map, 0, nullptr));
  const std::string font = bytesOf(out), src = readFile(path);
  const Dir d = directory(font);
  EXPECT_EQ(d.numTables, 8);
  EXPECT_EQ(d.order, (std::vector<uint32_t>{tag("cvt "), tag("fpgm"), tag("gdir"), tag("head"), tag("hhea"),
                                            tag("hmtx"), tag("maxp"), tag("prep")}));
  EXPECT_EQ(d.tables.at(tag("gdir")), std::make_pair(0u, 0u));
  for (uint32_t t : d.order) {
    if (t != tag("gdir")) {
      EXPECT_EQ(d.table(font, t), directory(src).table(src, t));
    }
  }
  // Glyph 6 is empty: only glyphs with data reach the map.
  std::set<uint16_t> handed;
  for (auto& [g, s] : map.streams) {
    handed.insert(g);
    EXPECT_EQ(bytesOf(*s), glyphBytes(src, g));
  }
  EXPECT_EQ(handed, (std::set<uint16_t>{0, 5, 7, 9, 11}));
}

TEST(TTSubset, DamagedSourcesAndEmbeddingBits) {
  struct Case {
    const char* file;
    std::vector<uint16_t> glyphs;
    bool ok;
  };
  const Case cases[] = {
      {"cycle.ttf", {5}, false},           {"component_range.ttf", {5}, false},
      {"loca_past_glyf.ttf", {7}, false},  {"truncated_glyf.ttf", {1}, false},
      {"deep.ttf", {13}, false},
      {"chain8.ttf", {13}, true},          {"fstype_0002.ttf", {1}, false},
      {"fstype_0200.ttf", {1}, false},     {"fstype_0204.ttf", {1}, true},
  };
  // A face whose hmtx cannot give the widths its counts promise is passed over when read.
  EXPECT_FALSE(openFont(subsetFixture("hmtx_short.ttf")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QXPtr<FS_TrueType> f = openFont(subsetFixture(c.file));
    ASSERT_TRUE(f);
    QXMemStream out, ps, whole;
    Collect map;
    EXPECT_EQ(f->getEmbedFont(c.glyphs, out, 0, nullptr), c.ok);
    EXPECT_EQ(f->getPSEmbedFont(c.glyphs, ps, map, 0, nullptr), c.ok);
    if (!c.ok) {
      EXPECT_EQ(out.length(), 0u);
      EXPECT_EQ(ps.length(), 0u);
      EXPECT_TRUE(map.streams.empty());
    }
    if (std::string(c.file).rfind("fstype", 0) == 0) {
      EXPECT_EQ(f->getEmbedFontStream(whole, 0, nullptr), c.ok);
    }
  }
  // Glyph 0, which every subset takes though no text asks for it, goes out empty when its outline
  // lies past glyf; the rest of the subset is whole.
  {
    std::string bytes = readFile(subsetFixture("composite.ttf"));
    const Dir d = directory(bytes);
    const bool longLoca = be16(d.table(bytes, tag("head")), 50) == 1;
    const uint32_t loca = d.tables.at(tag("loca")).first, past = d.tables.at(tag("glyf")).second + 64;
    if (longLoca) {
      for (int k = 0; k < 4; ++k) bytes[loca + 4 + k] = char(past >> (24 - 8 * k));
    } else {
      bytes[loca + 2] = char((past / 2) >> 8);
      bytes[loca + 3] = char(past / 2);
    }
    QXPtr<FS_TrueType> f = openFont(tempFile("glyph0_past_glyf.ttf", bytes));
    ASSERT_TRUE(f);
    QXMemStream out, ps;
    Collect map;
    ASSERT_TRUE(f->getEmbedFont({5}, out, 0, nullptr));
    ASSERT_TRUE(f->getPSEmbedFont({5}, ps, map, 0, nullptr));
    const std::string sub = bytesOf(out);
    EXPECT_EQ(keptGlyphs(sub), (std::set<uint16_t>{5, 7, 9, 11}));
    EXPECT_EQ(map.streams.count(0), 0u);
    FreeType ft;
    FT_Face face = ft.open(sub);
    ASSERT_TRUE(face);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) EXPECT_NE(FreeType::outline(face, unsigned(g)), "error") << g;
    FT_Done_Face(face);
  }
  // Within the nesting bound the closure is fontTools'.
  QXPtr<FS_TrueType> chain = openFont(subsetFixture("chain8.ttf"));
  QXMemStream out;
  ASSERT_TRUE(chain->getEmbedFont({13}, out, 0, nullptr));
  EXPECT_EQ(keptGlyphs(bytesOf(out)), fontToolsClosure(subsetFixture("chain8.ttf"), {13}));

  // No-subsetting (0x0100): every glyph goes out.
  QXPtr<FS_TrueType> whole = openFont(subsetFixture("fstype_0108.ttf"));
  QXMemStream all;
  ASSERT_TRUE(whole->getEmbedFont({1}, all, 0, nullptr));
  const std::string src = readFile(subsetFixture("fstype_0108.ttf"));
  EXPECT_EQ(directory(bytesOf(all)).table(bytesOf(all), tag("glyf")), directory(src).table(src, tag("glyf")));
}

// A glyph chosen for text is one that embeds: where a composite's parts cannot be had (a part
// past the count, naming itself, a ring, a record cut short, nesting deeper than the subset
// takes) its character is lacking, horizontally, vertically and with a variation selector, and
// a vertical form that cannot be had leaves the glyph as it is. The same over a mapped file and
// one whose mapping is refused (glyf then read through a stream of the file). What is chosen
// embeds and FreeType reads it from the subset; what is lacking would have failed the subset.
TEST(TTSubset, AGlyphChosenForTextIsOneThatEmbeds) {
  struct Road {
    int code;
    int selector;   // 0: none
    bool vertical;
    uint16_t cmapGlyph;  // what the cmap (or the vertical form) names
    bool lacking;
  };
  struct Case {
    const char* file;
    std::vector<Road> roads;
    bool subsetTakesLacking = false;  // a record cut short: the subset writes it, FreeType cannot read it
  };
  // F is 5 (7 and 9), J is 9 (11), B is 1, G is 6 (empty); Z is the head of a chain of composites (13), as is B
  // with VS1 and B's vertical form.
  const auto parts = [](bool lacking) {
    return std::vector<Road>{{'F', 0, false, 5, lacking}, {'J', 0, true, 9, lacking}, {'B', 0, false, 1, false}};
  };
  const auto chain = [](bool lacking) {
    return std::vector<Road>{{'Z', 0, false, 13, lacking}, {'Z', 0, true, 13, lacking},
                             {'B', 0xFE00, false, 13, lacking}, {'B', 0, true, 13, lacking}};
  };
  const Case cases[] = {
      {"composite.ttf", parts(false)},       {"cycle.ttf", parts(true)},          {"component_range.ttf", parts(true)},
      {"component_self.ttf", parts(true)},   {"component_cut.ttf", parts(true), true},  {"chain8.ttf", parts(false)},
      {"nest32.ttf", chain(false)},          {"nest33.ttf", chain(true)},         {"nest34.ttf", chain(true)},
      // glyf cut short by the end of the file: not even the empty G embeds.
      {"truncated_glyf.ttf", {{'B', 0, false, 1, true}, {'G', 0, false, 6, true}, {'J', 0, true, 9, true}}},
  };
  FreeType ft;
  for (const bool refused : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (refused ? ", mapping refused" : ", mapped"));
      refusedFileMappings = 0;
      refuseFileMappings = refused;
      QXPtr<FS_TrueType> f = openFont(subsetFixture(c.file));
      std::vector<uint16_t> chosen;
      if (f) {
        for (const Road& r : c.roads) {
          SCOPED_TRACE(std::string(1, char(r.code)) + (r.vertical ? " vertical" : "") + (r.selector ? " VS1" : ""));
          const uint16_t g = r.selector ? f->variationSequence(r.code, r.selector, 0) : f->getGlyphID(r.code, r.vertical, 0);
          // A vertical form that cannot be had leaves the horizontal glyph.
          const uint16_t lackingAnswer = r.vertical && r.code == 'B' ? 1 : 0xFFFF;
          EXPECT_EQ(g, r.lacking ? lackingAnswer : r.cmapGlyph);
          if (g != 0xFFFF) chosen.push_back(g);
          QXMemStream lackingOut;
          if (r.lacking) {
            EXPECT_EQ(f->getEmbedFont({r.cmapGlyph}, lackingOut, 0, nullptr), c.subsetTakesLacking);
          }
        }
      }
      refuseFileMappings = false;
      ASSERT_TRUE(f);
      EXPECT_EQ(refusedFileMappings > 0, refused);
      if (chosen.empty()) continue;
      QXMemStream out;
      ASSERT_TRUE(f->getEmbedFont(chosen, out, 0, nullptr));
      const std::string sub = bytesOf(out);
      FT_Face face = ft.open(sub);
      ASSERT_TRUE(face);
      for (uint16_t g : chosen) EXPECT_NE(FreeType::outline(face, g), "error") << g;
      FT_Done_Face(face);
    }
  }
}

// Installed CJK and Latin fonts against fontTools, FreeType and ots-sanitize.
TEST(TTSubset, InstalledFonts) {
  FreeType ft;
  const struct {
    const char* path;
    std::vector<int> codes;
  } fonts[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {0xC0, 0xC9, 0xE7, 0xF1, 0xC5, 0x1EA0, 0x1EC7, 0x41, 0x20}},
      {"/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", {}},
      {"/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", {}},
  };
  for (const auto& font : fonts) {
    if (!std::filesystem::exists(font.path)) continue;
    SCOPED_TRACE(font.path);
    QXPtr<FS_TrueType> f = openFont(font.path);
    ASSERT_TRUE(f);
    std::vector<uint16_t> glyphs;
    for (int c : font.codes) glyphs.push_back(f->getGlyphID(c, false, 0));
    // Kana, kanji and full-width forms, 200 of them.
    std::vector<int> codes;
    for (int c = 0x3041; c <= 0x3096; ++c) codes.push_back(c);
    for (int c = 0x4E00; c < 0x9FA0; c += 97) codes.push_back(c);
    for (int c : codes) {
      if (!font.codes.empty() || glyphs.size() >= 200) break;
      const uint16_t g = f->getGlyphID(c, false, 0);
      if (g != 0xFFFF && g != 0) glyphs.push_back(g);
    }
    QXMemStream out, forOts;
    ASSERT_TRUE(f->getEmbedFont(glyphs, out, 0, nullptr));
    const std::string sub = bytesOf(out), src = readFile(font.path);
    const std::set<uint16_t> kept = keptGlyphs(sub);
    std::set<uint16_t> expected = fontToolsClosure(font.path, glyphs);
    // fontTools keeps empty glyphs (spaces) in its set; the loca shows only data.
    for (auto it = expected.begin(); it != expected.end();)
      it = glyphBytes(src, *it).empty() ? expected.erase(it) : std::next(it);
    EXPECT_EQ(kept, expected);
    FT_Face a = ft.open(src), b = ft.open(sub);
    ASSERT_TRUE(a && b);
    for (uint16_t g : kept) ASSERT_EQ(FreeType::outline(b, g), FreeType::outline(a, g)) << g;
    FT_Done_Face(a);
    FT_Done_Face(b);
    ASSERT_TRUE(f->getEmbedFont(glyphs, forOts, kListForOts, 0, nullptr));
    std::string report;
    EXPECT_TRUE(otsAccepts(bytesOf(forOts), report)) << report;
  }
}

namespace {

// A one-page PDF showing the codes in a Type 0 font whose descendant embeds
// the program under fileKey.
std::string minimalPdf(const std::string& name, const std::string& cidSubtype, const std::string& fileKey,
                       const std::string& streamKeys, const std::string& program, const std::string& hex) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "",  // content
      "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /" + cidSubtype + " /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R" +
          (cidSubtype == "CIDFontType2" ? " /CIDToGIDMap /Identity" : "") + " /DW 1000 >>",
      "<< /Type /FontDescriptor /FontName /" + name +
          " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
          "/StemV 80 /" + fileKey + " 8 0 R >>",
      ""};
  const std::string content = "BT /F1 40 Tf 10 30 Td <" + hex + "> Tj ET";
  objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  objects[7] = "<< /Length " + std::to_string(program.size()) + streamKeys + " >>\nstream\n" + program +
               "\nendstream";
  return fptest::AssemblePdf(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

std::string hex4(uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

// pdffonts lists the font as embedded and subset, and pdftoppm draws it quietly.
void expectEmbeddedSubset(const std::string& pdf, const std::string& name, const std::string& type) {
  const std::string file = tempFile("embedded_" + type.substr(0, 3) + ".pdf", pdf);
  std::string fonts, render;
  ASSERT_TRUE(runCommand("pdffonts '" + file + "' 2>&1", fonts));
  // name type encoding emb sub uni object
  EXPECT_NE(fonts.find(name), std::string::npos) << fonts;
  EXPECT_NE(fonts.find(type), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts;
  ASSERT_TRUE(runCommand("pdftoppm -r 30 -gray '" + file + "' 2>&1 >/dev/null", render));
  EXPECT_EQ(render, "");
  std::remove(file.c_str());
}

}  // namespace

// A TrueType subset as FontFile2 of a CIDFontType2 font.
TEST(TTSubset, EmbeddedInAMinimalPdf) {
  const std::string path = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
  if (!std::filesystem::exists(path) || !onPath("pdffonts") || !onPath("pdftoppm")) GTEST_SKIP();
  QXPtr<FS_TrueType> f = openFont(path);
  ASSERT_TRUE(f);
  std::vector<uint16_t> glyphs;
  std::string hex;
  for (int c : {0x65E5, 0x672C, 0x8A9E, 0x3042}) {
    glyphs.push_back(f->getGlyphID(c, false, 0));
    hex += hex4(glyphs.back());
  }
  QXMemStream out;
  ASSERT_TRUE(f->getEmbedFont(glyphs, out, 0, nullptr));
  const std::string program = bytesOf(out);
  expectEmbeddedSubset(minimalPdf("ABCDEF+IPAexGothic", "CIDFontType2", "FontFile2",
                                  " /Length1 " + std::to_string(program.size()), program, hex),
                       "ABCDEF+IPAexGothic", "CID TrueType");
}

// A CID-keyed CFF subset as FontFile3 (CIDFontType0C) of a CIDFontType0 font;
// the shown codes are CIDs.
TEST(TTSubset, CFFSubsetEmbeddedInAMinimalPdf) {
  const std::string path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!std::filesystem::exists(path) || !onPath("pdffonts") || !onPath("pdftoppm")) GTEST_SKIP();
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
  std::ifstream in(path, std::ios::binary);
  in.seekg(12);
  unsigned char w[4];
  in.read(reinterpret_cast<char*>(w), 4);
  in.seekg((uint32_t(w[0]) << 24) | (uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
  QXError error;
  ASSERT_TRUE(f->readFont(error, &in) && f->loadFont(error, 0, nullptr));
  std::vector<uint16_t> cids;
  std::string hex;
  for (int c : {0x65E5, 0x672C, 0x8A9E, 0x3042}) {
    cids.push_back(f->getStringID(f->getGlyphID(c, false, 0), 0));
    hex += hex4(cids.back());
  }
  QXMemStream out;
  ASSERT_TRUE(f->getEmbedFont(cids, out, 0, nullptr));
  expectEmbeddedSubset(minimalPdf("GHIJKL+NotoSansCJKjp-Regular", "CIDFontType0", "FontFile3",
                                  " /Subtype /CIDFontType0C", bytesOf(out), hex),
                       "GHIJKL+NotoSansCJKjp-Regular", "CID Type 0C");
}

// An OpenType font with a table list: the listed tables and the whole 'CFF '
// table, glyphs not used.
TEST(TTSubset, OpenTypeWithATableList) {
  const std::string path = std::string(FORMPEN_TEST_DATA) + "/cff_ops.otf";
  const QXUri uri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH);
  QXPtr<FS_OpenType> f(new FS_OpenType(uri, nullptr));
  std::ifstream in(path, std::ios::binary);
  QXError error;
  ASSERT_TRUE(f->readFont(error, &in) && f->loadFont(error, 0, nullptr));
  QXMemStream out;
  ASSERT_TRUE(f->getEmbedFont({1}, out, kListForOts, 0, nullptr));
  const std::string font = bytesOf(out), src = readFile(path);
  const Dir d = directory(font), s = directory(src);
  for (uint32_t t : d.order) {
    EXPECT_TRUE(t == tag("CFF ") || std::find(std::begin(kListForOts), std::end(kListForOts), t) !=
                                        std::end(kListForOts));
    EXPECT_EQ(d.table(font, t), s.table(src, t));
  }
  EXPECT_TRUE(d.tables.count(tag("CFF ")));
  std::string report;
  EXPECT_TRUE(otsAccepts(font, report)) << report;
  // No glyf to subset: the TrueType forms answer false.
  QXMemStream none;
  EXPECT_FALSE(f->getEmbedFontWithCmap({1}, none, 0, nullptr));
  EXPECT_EQ(none.length(), 0u);

  // A restricted-licence font (fsType 2) gives no program at all.
  const std::string restricted = std::string(FORMPEN_TEST_DATA) + "/font_classes/cff.otf";
  QXPtr<FS_OpenType> r(new FS_OpenType(QXUri(UnicodeString::fromUTF8(restricted), QXUri::FILE_PATH), nullptr));
  std::ifstream rin(restricted, std::ios::binary);
  ASSERT_TRUE(r->readFont(error, &rin) && r->loadFont(error, 0, nullptr));
  QXMemStream a, b, c;
  EXPECT_FALSE(r->getEmbedFont({1}, a, kListForOts, 0, nullptr));
  EXPECT_FALSE(r->getEmbedFont({1}, b, 0, nullptr));
  EXPECT_FALSE(r->getEmbedFontStream(c, 0, nullptr));
}

// A collection member written as a standalone font: every table of that face.
TEST(TTSubset, CollectionFaceAsStandaloneFont) {
  const std::string path = std::string(FORMPEN_TEST_DATA) + "/font_classes/pair.ttc";
  const std::vector<uint32_t> offsets = glyphsvc_test::faceOffsets(path);
  ASSERT_EQ(offsets.size(), 2u);
  const std::string src = readFile(path);
  FreeType ft;
  for (size_t member = 0; member < offsets.size(); ++member) {
    glyphsvc_test::LoadedFace lf =
        glyphsvc_test::loadFace(path, kSfntFileCollection, offsets[member], false);
    ASSERT_TRUE(lf.read);
    std::ifstream in(path, std::ios::binary);
    QXMemStream out;
    ASSERT_TRUE(lf.face->writeFace(out, &in));
    const std::string font = bytesOf(out);
    const Dir d = directory(font);
    EXPECT_EQ(d.numTables, lf.face->tables.size());
    for (const auto& [t, e] : lf.face->tables) EXPECT_EQ(d.table(font, t), src.substr(e.offset, e.length));
    std::string report;
    EXPECT_TRUE(otsAccepts(font, report)) << report;
    FT_Face face = ft.open(font);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->num_faces, 1);
    FT_Done_Face(face);
  }
}

}  // namespace tt_subset_test
