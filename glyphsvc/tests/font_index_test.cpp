#include "font_index.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "afm_file.h"
#include "collection_font.h"
#include "font_manager.h"
#include "fpbase/cache_file.h"
#include "fpbase/reader.h"
#include "truetype_font.h"

namespace QXFontService_NS {
namespace font_index_test {
namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

QXUri fileUri(const std::string& path) { return QXUri(UnicodeString::fromUTF8(path), QXUri::FILE_PATH); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A font folder, a configuration naming it and a cache folder of their own.
class Place {
public:
  Place() {
    char tmpl[] = "/tmp/fontidxXXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ + "/fonts/sub");
    config_ = dir_ + "/font-config.xml";
    std::ofstream(config_) << "<font-config windows-registry=\"disable\">\n"
                              "  <font-folder path=\""
                           << dir_ << "/fonts\" recursive=\"true\"/>\n</font-config>\n";
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void link(const std::string& installed, const std::string& as) {
    fs::create_symlink(kDejaVu + installed, dir_ + "/fonts/" + as);
  }
  void unlink(const std::string& as) { fs::remove(dir_ + "/fonts/" + as); }
  std::string index() const { return dir_ + "/cache/Formpen/font-index"; }
  std::string fontFolder() const { return dir_ + "/fonts/"; }
  const std::string& config() const { return config_; }

private:
  std::string dir_, config_;
};

// One start of the font service: a manager built from the configuration, with the index.
struct Start {
  Start(const Place& place, const std::string& index) {
    manager.setFontIndexPath(index);
    manager.readConfiguration(fileUri(place.config()));
    manager.buildFonts();
  }
  std::string find(const char16_t* family, int weight = 400) {
    FS_FontRef ref = manager.findFont(family, FS_FontStyle(weight, false));
    return ref.isEmpty() ? std::string() : utf8(ref.font->getUri().getFileName());
  }
  FS_FontManager manager;
};

// Puts answers into the index for the file of the stamp.
bool putAnswers(const std::string& indexPath, const std::string& path, const FS_FileStamp& stamp,
                const std::string& answers) {
  FS_FontIndex index(indexPath);
  if (!index.load()) return false;
  auto kept = std::make_shared<FS_FileBytes>();
  kept->size = stamp.size;
  kept->answers = answers;
  index.putFile(path, stamp, kept);
  return index.save();
}

// The answers the index keeps for the file of the stamp ("-" when it keeps none).
std::string answersKept(const std::string& indexPath, const std::string& path, const FS_FileStamp& stamp) {
  FS_FontIndex index(indexPath);
  auto kept = index.load() ? index.findFile(path, stamp) : nullptr;
  return kept ? kept->answers : std::string("-");
}

// Whether the index file is as it was after the start (not written again).
template <class Start>
bool leavesTheIndex(const std::string& index, Start start) {
  struct stat before {}, after {};
  if (::stat(index.c_str(), &before) != 0) return false;
  start();
  return ::stat(index.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
         after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

bool haveDejaVu() { return fs::exists(kDejaVu + "DejaVuSans.ttf") && fs::exists(kDejaVu + "DejaVuSerif.ttf"); }

// A font put into a folder (or a sub-folder) is found at the next start, one taken
// out is forgotten, and the fonts that stayed are answered by the index.
TEST(FontIndex, FollowsTheFolders) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "DejaVuSans.ttf");
  {
    Start first(place, place.index());
    EXPECT_EQ(first.find(u"DejaVu Sans"), "DejaVuSans.ttf");
    EXPECT_EQ(first.find(u"DejaVu Serif"), "");
  }
  ASSERT_TRUE(fs::exists(place.index()));
  place.link("DejaVuSerif.ttf", "sub/DejaVuSerif.ttf");
  {
    Start second(place, place.index());
    EXPECT_EQ(second.find(u"DejaVu Sans"), "DejaVuSans.ttf");
    EXPECT_EQ(second.find(u"DejaVu Serif"), "DejaVuSerif.ttf");
    EXPECT_GE(second.manager.getIndexHits(), 1u);  // the font that stayed was answered by the index
  }
  place.unlink("DejaVuSans.ttf");
  {
    Start third(place, place.index());
    EXPECT_EQ(third.find(u"DejaVu Sans"), "");
    EXPECT_EQ(third.find(u"DejaVu Serif"), "DejaVuSerif.ttf");
  }
  // The same name now leads to another font: its own names, not the kept ones.
  place.link("DejaVuSerif-Bold.ttf", "DejaVuSans.ttf");
  {
    Start fourth(place, place.index());
    EXPECT_EQ(fourth.find(u"DejaVu Serif", 700), "DejaVuSans.ttf");
  }
}

// A folder listing kept once the folder has settled is dropped when a font is put
// into the folder or taken out.
TEST(FontIndex, KeptListingFollowsItsFolder) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "DejaVuSans.ttf");
  sleep(3);  // a folder changed a moment ago is listed every time, never kept
  {
    Start first(place, place.index());
    EXPECT_EQ(first.find(u"DejaVu Sans"), "DejaVuSans.ttf");
  }
  FS_FontIndex kept(place.index());
  ASSERT_TRUE(kept.load());
  EXPECT_EQ(kept.folderCount(), 2u);
  place.link("DejaVuSerif.ttf", "DejaVuSerif.ttf");
  {
    Start second(place, place.index());
    EXPECT_EQ(second.find(u"DejaVu Serif"), "DejaVuSerif.ttf");
  }
  place.unlink("DejaVuSans.ttf");
  {
    Start third(place, place.index());
    EXPECT_EQ(third.find(u"DejaVu Sans"), "");
  }
}

// Every answer of an index that is damaged, cut short, of another program or
// version, or whose counts run past its end is dropped, the folders read again and
// the index written anew.
TEST(FontIndex, DamagedOrForeignIndexIsRebuilt) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "DejaVuSans.ttf");
  place.link("DejaVuSerif.ttf", "DejaVuSerif.ttf");
  { Start first(place, place.index()); }
  const std::string good = readAll(place.index());
  ASSERT_GT(good.size(), 28u);
  std::string payload;
  ASSERT_TRUE(fpbase::ReadCacheFile(place.index(), FS_FontIndex::kMagic, FS_FontIndex::kVersion, payload, 1u << 30));

  // A well-formed file whose payload says a font was read from bytes past its end.
  FS_FontIndex lying("");
  ASSERT_TRUE(lying.parse(payload));
  std::string hostile = payload;
  hostile[0] = '\xff', hostile[1] = '\xff', hostile[2] = '\xff';  // the folder count
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  std::string foreign = good;
  foreign[0] = 'X';
  std::string newer = good;
  newer[8] = static_cast<char>(FS_FontIndex::kVersion + 1);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bit flipped", flipped},
      {"cut short", good.substr(0, good.size() - 7)},
      {"header only", good.substr(0, 28)},
      {"foreign magic", foreign},
      {"other version", newer},
      {"garbage", std::string(4096, '\x5a')},
      {"count past the end", fpbase::CacheFileHeader(FS_FontIndex::kMagic, FS_FontIndex::kVersion, hostile) + hostile},
      {"empty", std::string()},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::ofstream(place.index(), std::ios::binary | std::ios::trunc) << bytes;
    Start again(place, place.index());
    EXPECT_EQ(again.find(u"DejaVu Sans"), "DejaVuSans.ttf");
    EXPECT_EQ(again.find(u"DejaVu Serif"), "DejaVuSerif.ttf");
    EXPECT_EQ(again.manager.getIndexHits(), 0u);
    FS_FontIndex reread(place.index());
    EXPECT_TRUE(reread.load());
    EXPECT_EQ(reread.fileCount(), 2u);
  }
  EXPECT_FALSE(FS_FontIndex("").parse(hostile));
  // Files in another order than the index writes them (or twice) are refused too:
  // no kept answers that a save would not give back.
  auto filesPayload = [](std::initializer_list<std::string> paths) {
    auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string s;
    u32(s, 0);
    u32(s, static_cast<uint32_t>(paths.size()));
    for (const std::string& path : paths) {
      u32(s, static_cast<uint32_t>(path.size()));
      s += path;
      s.append(40, '\0');  // the stamp
      u32(s, 0);           // no ranges
      u32(s, 0);           // no answers
    }
    return s;
  };
  const std::string ordered = filesPayload({"/a", "/b"});
  FS_FontIndex kept("");
  ASSERT_TRUE(kept.parse(ordered));
  EXPECT_EQ(kept.serialize(), ordered);
  EXPECT_FALSE(FS_FontIndex("").parse(filesPayload({"/b", "/a"})));
  EXPECT_FALSE(FS_FontIndex("").parse(filesPayload({"/a", "/a"})));
}

// Kept bytes (what a font kind that keeps no answers has in the index) stand on the file's
// stamp: a warm start opens no font file to check them. Bytes rewritten behind a valid
// checksum that still read as a font (another font's, a table directory with 'cmap' renamed,
// hhea's metric count 65535) stay, what they give held to a reading's bounds, and the other
// fonts answer as without an index; bytes that read as no font (the directory cut short, the
// version tag spoiled) are dropped, the file read again and its answers kept in their place.
// Where stamps may not show a replaced file, the bytes are held against the file's, which
// tells the rewritten ones from the file's own.
TEST(FontIndex, KeptBytesStandOnTheStamp) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "a.ttf");
  place.link("DejaVuSerif.ttf", "b.ttf");
  auto answers = [&](const std::string& index) {
    Start start(place, index);
    std::ostringstream out;
    for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Serif"}) {
      FS_FontRef ref = start.manager.findFont(family, FS_FontStyle(400, false));
      if (ref.isEmpty()) {
        out << "none|";
        continue;
      }
      // What a line drawn with it needs: glyphs from the 'cmap' table, widths from 'hmtx'.
      out << utf8(ref.font->getUri().getFileName()) << ':' << utf8(ref.font->getFamilyName(0, ref.face));
      QXError error;
      out << (ref.font->loadFont(error, ref.face, nullptr) ? " loaded" : " not loaded");
      for (char16_t c : std::u16string(u"Wolf 12\u00e9")) {
        const uint16_t glyph = ref.font->getGlyphID(c, false, ref.face);
        out << ' ' << glyph << '/' << ref.font->getGlyphWidth(glyph, 1000, false, ref.face);
      }
      out << '|';
    }
    return out.str();
  };
  const std::string plain = answers("");
  ASSERT_EQ(plain.find("none"), std::string::npos) << plain;
  ASSERT_EQ(plain.find(" 0/"), std::string::npos) << plain;
  EXPECT_EQ(answers(place.index()), plain);
  const std::string a = place.fontFolder() + "a.ttf", b = place.fontFolder() + "b.ttf";
  FS_FileStamp stampA, stampB;
  ASSERT_TRUE(FS_StampOf(a, stampA) && FS_StampOf(b, stampB));
  // The bytes a reading of each file takes.
  auto bytesRead = [&](const std::string& path) {
    std::vector<std::pair<uint64_t, std::string>> out;
    FS_FontFolder folder(fileUri(place.fontFolder()), false);
    FS_TrueType font(fileUri(path), &folder);
    FS_RecordingFileBuf buf(::open(path.c_str(), O_RDONLY | O_CLOEXEC), fs::file_size(path));
    std::istream in(&buf);
    QXError error;
    EXPECT_TRUE(font.readFont(error, &in));
    const std::shared_ptr<const FS_FileBytes> bytes = buf.takeBytes();
    for (const auto& [at, data] : bytes->ranges) out.emplace_back(at, std::string(data));
    return out;
  };
  const std::vector<std::pair<uint64_t, std::string>> good = bytesRead(a), other = bytesRead(b);
  ASSERT_FALSE(good.empty());
  // The table directory is the first kept range: a tag's record and hhea's place.
  ASSERT_EQ(good[0].first, 0u);
  const std::string& dir = good[0].second;
  auto record = [&](const char* tag) -> size_t {
    for (size_t at = 12; at + 16 <= dir.size(); at += 16)
      if (dir.compare(at, 4, tag) == 0) return at;
    return 0;
  };
  ASSERT_NE(record("cmap"), 0u);
  ASSERT_NE(record("hhea"), 0u);
  const std::string& hh = dir.substr(record("hhea") + 8, 4);
  const uint64_t hhea = (uint64_t(uint8_t(hh[0])) << 24) | (uint8_t(hh[1]) << 16) | (uint8_t(hh[2]) << 8) | uint8_t(hh[3]);
  auto renamed = good;
  renamed[0].second[record("cmap") + 3] = 'q';
  auto counted = good;
  bool found = false;
  for (auto& [at, data] : counted)
    if (at <= hhea + 34 && hhea + 36 <= at + data.size()) data[hhea + 34 - at] = '\xff', data[hhea + 35 - at] = '\xff', found = true;
  ASSERT_TRUE(found);
  auto cut = good;
  cut[0].second.resize(12 + 16);  // the directory's first record of many
  auto spoiled = good;
  spoiled[0].second[0] = 'X';
  const struct {
    const char* what;
    std::vector<std::pair<uint64_t, std::string>> ranges;
    bool readAgain, theFiles;
  } cases[] = {{"another font's bytes", other, false, false},
               {"'cmap' renamed", renamed, false, false},
               // Widths past 'hmtx': bytes that read as no face are dropped.
               {"hhea's metric count 65535", counted, true, false},
               {"directory cut short", cut, true, true},
               {"version tag spoiled", spoiled, true, false}};
  auto afterFirst = [](const std::string& s) { return s.substr(s.find('|') + 1); };
  EXPECT_TRUE(FS_KeptBytesAreTheFiles(a, stampA, *FS_MakeFileBytes(stampA.size, good)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FS_KeptBytesAreTheFiles(a, stampA, *FS_MakeFileBytes(stampA.size, c.ranges)), c.theFiles);
    {
      FS_FontIndex index(place.index());
      ASSERT_TRUE(index.load());
      index.putFile(a, stampA, FS_MakeFileBytes(stampA.size, c.ranges));
      ASSERT_TRUE(index.save());
    }
    const std::string got = answers(place.index());
    if (c.readAgain) {
      EXPECT_EQ(got, plain);
    }
    EXPECT_EQ(afterFirst(got), afterFirst(plain));
    FS_FontIndex reread(place.index());
    ASSERT_TRUE(reread.load());
    auto kept = reread.findFile(a, stampA);
    ASSERT_TRUE(kept);
    std::vector<std::pair<uint64_t, std::string>> now;
    for (const auto& [at, data] : kept->ranges) now.emplace_back(at, std::string(data));
    if (c.readAgain) {
      EXPECT_TRUE(now.empty());
      EXPECT_FALSE(kept->answers.empty());
    } else {
      EXPECT_TRUE(now == c.ranges);
    }
  }
}

// A Type 1 metrics file is registered at a warm start from the answers its first reading
// kept, its sections read at its first use; kept answers that do not parse as a reading's
// are never used: the file is read again and its answers kept anew.
TEST(FontIndex, MetricsFileAnswersKept) {
  const std::string installed = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
  if (!fs::exists(installed)) GTEST_SKIP() << "no installed metrics file";
  Place place;
  fs::create_symlink(installed, place.fontFolder() + "NimbusSans-Regular.afm");
  auto answers = [&](const std::string& index) {
    Start start(place, index);
    FS_FontRef ref = start.manager.findFont(u"Nimbus Sans", FS_FontStyle(400, false));
    if (ref.isEmpty()) return std::string("none");
    FS_BaseFont* f = ref.font;
    int missing = -2;
    std::ostringstream out;
    out << utf8(f->getFamilyName(0, 0)) << '|' << utf8(f->getFullFontName(0, 0)) << '|'
        << utf8(f->getPostScriptName(0, 0)) << '|' << utf8(f->getCopyright(0, 0)) << '|' << f->getWeight(0) << '|'
        << f->isItalic(0) << '|' << f->isFixedWidthFont(0) << '|' << f->getXHeight(0) << '|' << f->getEncodingScheme(0)
        << '|' << f->hasPairKerningInfo(false, 0) << '|'
        << f->getTextWidth(u"AVATAR Wolf fi", -1000, false, &missing, 0) << ',' << missing << '|'
        << f->getTextWidth(u"To", 12, false, nullptr, 0) << '|' << f->getDefaultCharWidth(-1000, 0);
    FS_NewTextMetricEx metric;
    if (f->getOutlineTextMetrics(metric, -1000, 0)) out << '|' << metric.getAscent() << ',' << metric.getAveCharWidth();
    return out.str();
  };
  const std::string plain = answers("");
  ASSERT_NE(plain, "none");
  EXPECT_EQ(answers(place.index()), plain);

  // The kept entry holds the answers and none of the file's bytes.
  const std::string path = place.fontFolder() + "NimbusSans-Regular.afm";
  FS_FileStamp stamp;
  ASSERT_TRUE(FS_StampOf(path, stamp));
  std::string good;
  {
    FS_FontIndex index(place.index());
    ASSERT_TRUE(index.load());
    auto kept = index.findFile(path, stamp);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->ranges.empty());
    ASSERT_GT(kept->answers.size(), 8u);
    good = kept->answers;
  }
  // A warm start takes them as they are: the index is not written again.
  EXPECT_TRUE(leavesTheIndex(place.index(), [&] { EXPECT_EQ(answers(place.index()), plain); }));
  // Another metrics file's answers, as kept for it.
  std::string otherFile;
  {
    const std::string bold = "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.afm";
    Place other;
    if (fs::exists(bold)) fs::create_symlink(bold, other.fontFolder() + "NimbusSans-Regular.afm");
    { Start start(other, other.index()); }
    FS_FontIndex index(other.index());
    FS_FileStamp otherStamp;
    const std::string otherPath = other.fontFolder() + "NimbusSans-Regular.afm";
    if (index.load() && FS_StampOf(otherPath, otherStamp))
      if (auto kept = index.findFile(otherPath, otherStamp)) otherFile = kept->answers;
  }

  auto withCount = [&](uint32_t count) {
    // The character count follows the five names, the weight, angle, pitch, x-height,
    // encoding, box and metrics set.
    fpbase::Reader r(good.data() + 6, good.size() - 6);
    uint32_t n = 0;
    for (int i = 0; i < 5; ++i) r.u32le(n), r.skip(size_t(n) * 2);
    r.skip(4 + 4 + 1 + 4);
    r.u32le(n), r.skip(n);
    r.skip(16 + 4);
    std::string bad = good;
    for (int i = 0; i < 4; ++i) bad[6 + r.pos() + i] = static_cast<char>(count >> (8 * i));
    return bad;
  };
  std::string otherType = good;
  otherType[0] = static_cast<char>(FS_FILE_PFM);
  std::string badFlag = good;
  badFlag[good.size() - 25] = 2;
  std::vector<std::pair<const char*, std::string>> cases = {
      {"cut short", good.substr(0, good.size() - 1)},
      {"longer", good + "x"},
      {"other tag", good.substr(0, 2) + "XFM1" + good.substr(6)},
      {"other file type", otherType},
      {"read as EUDC", good.substr(0, 1) + "\x01" + good.substr(2)},
      {"count past the bound", withCount(2000000)},
      {"negative count", withCount(0xFFFFFFFFu)},
      {"flag not 0 or 1", badFlag},
      {"names only", good.substr(0, 40)},
  };
  // Another metrics file's answers under this one's path and stamp stand on the stamp; where
  // stamps may not show a file put in another's place, the file's text is summed first, which
  // tells them from its own (below).
  ASSERT_FALSE(otherFile.empty());
  cases.push_back({"another file's answers", otherFile});
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(putAnswers(place.index(), path, stamp, bytes));
    const bool stands = bytes == otherFile;
    if (stands) {
      EXPECT_NE(answers(place.index()), "none");
    } else {
      EXPECT_EQ(answers(place.index()), plain);
    }
    EXPECT_EQ(answersKept(place.index(), path, stamp), stands ? otherFile : good);
  }
  FS_FontFolder folder(fileUri(place.fontFolder()), false);
  const QXUri uri(folder, u"NimbusSans-Regular.afm", QXUri::FILE_PATH);
  EXPECT_TRUE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(good).substr(2), true));
  EXPECT_TRUE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(otherFile).substr(2), false));
  EXPECT_FALSE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(otherFile).substr(2), true));
}

// An sfnt font is registered at a warm start from the answers its first reading kept (none
// of the file's bytes), its tables read at its first use. Answers that do not parse as a
// reading's are never used: the file is read again and its answers kept anew. Another
// font's answers under this file's stamp stand on the stamp, but its first use finds the
// table directory changed and reads none of the tables; where stamps may not show a
// replaced file, the directory is held against the file's first, which tells them apart.
TEST(FontIndex, FaceAnswersKept) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "a.ttf");
  place.link("DejaVuSerif.ttf", "b.ttf");
  const std::string a = place.fontFolder() + "a.ttf", b = place.fontFolder() + "b.ttf";
  // What the face answers from its names and style tables, then from the tables its first use reads.
  auto describe = [](FS_BaseFont& f, int face) {
    std::ostringstream out;
    out << utf8(f.getFamilyName(0, face)) << '|' << utf8(f.getSubFamilyName(0, face)) << '|'
        << utf8(f.getFullFontName(0, face)) << '|' << utf8(f.getPostScriptName(0, face)) << '|'
        << utf8(f.getCopyright(1033, face)).size() << '|' << f.getWeight(face) << f.isItalic(face) << '|'
        << f.getWidthClass(face) << '|' << f.getEmbedStatus(face) << '|' << f.getCodePageRangeBitFields(face).range1
        << '|' << f.getXHeight(face) << '|' << int(f.getPanose(face)->bFamilyType) << '|' << f.getUnitsPerEm(face)
        << '|' << f.isFixedWidthFont(face) << f.isSerifLikeFont(face) << f.hasVerticalMetrics(face);
    FS_NewTextMetricEx metric;
    if (f.getNewTextMetricEx(metric, face)) out << '|' << metric.getAscent() << ',' << metric.getAveCharWidth();
    QXError error;
    out << (f.loadFont(error, face, nullptr) ? " loaded" : " not loaded") << ' ' << error.getErrorCode();
    int missing = -2;
    out << ' ' << f.getTextWidth(u"Wolf 12\u00e9", -1000, false, &missing, face) << ',' << missing;
    return out.str();
  };
  auto answers = [&](const std::string& index) {
    Start start(place, index);
    std::string out;
    for (const auto& font : start.manager.mainPool.getFonts())
      if (utf8(font->getUri().getFileName()) == "a.ttf") out += describe(*font, 0);
    return out.empty() ? std::string("none") : out;
  };
  const std::string plain = answers("");
  ASSERT_NE(plain.find(" loaded 0 "), std::string::npos) << plain;
  EXPECT_EQ(answers(place.index()), plain);

  FS_FileStamp stamp, stampB;
  ASSERT_TRUE(FS_StampOf(a, stamp) && FS_StampOf(b, stampB));
  std::string good, other;
  {
    FS_FontIndex index(place.index());
    ASSERT_TRUE(index.load());
    auto kept = index.findFile(a, stamp), keptB = index.findFile(b, stampB);
    ASSERT_TRUE(kept && keptB);
    EXPECT_TRUE(kept->ranges.empty());
    ASSERT_GT(kept->answers.size(), 200u);
    good = kept->answers;
    other = keptB->answers;
  }
  // A warm start takes them as they are: the index is not written again.
  EXPECT_TRUE(leavesTheIndex(place.index(), [&] { EXPECT_EQ(answers(place.index()), plain); }));

  // The answers: the file type and the EUDC mark, "SFN1", the face's offset and version
  // tag, its offset table and directory, then four flags, the weight ... and the names.
  const size_t tables = (uint8_t(good[26]) << 8) | uint8_t(good[27]);
  const size_t fields = 38 + tables * 16;
  ASSERT_GT(good.size(), fields + 124);
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::string bad = good;
    for (uint8_t v : bytes) bad[at++] = static_cast<char>(v);
    return bad;
  };
  auto renamed = [&](const char* tag, const char* as) {
    for (size_t at = 38; at < fields; at += 16)
      if (good.compare(at, 4, tag) == 0) return with(at, {uint8_t(as[0]), uint8_t(as[1]), uint8_t(as[2]), uint8_t(as[3])});
    ADD_FAILURE() << tag;
    return good;
  };
  std::vector<std::pair<const char*, std::string>> cases = {
      {"cut short", good.substr(0, good.size() - 1)},
      {"longer", good + "x"},
      {"other tag", with(2, {'S', 'F', 'N', '9'})},
      {"other file type", with(0, {uint8_t(FS_FILE_PFM)})},
      {"read as EUDC", with(1, {1})},
      {"no tables", with(26, {0, 0})},
      {"the version tag of CFF outlines", with(14, {'O', 'T', 'T', 'O'})},
      {"both version tags of CFF outlines", with(14, {'O', 'T', 'T', 'O', 12, 0, 0, 0, 'O', 'T', 'T', 'O'})},
      {"no 'name' table", renamed("name", "nane")},
      {"flag not 0 or 1", with(fields, {2})},
      {"weight past 16 bits", with(fields + 4, {0, 0, 1, 0})},
      {"no names", with(fields + 120, {0, 0, 0, 0})},
  };
  cases.push_back({"another font's answers", other});
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(putAnswers(place.index(), a, stamp, bytes));
    const bool stands = bytes == other;
    const std::string got = answers(place.index());
    if (stands) {
      EXPECT_EQ(got.substr(0, 13), "DejaVu Serif|") << got;
      EXPECT_NE(got.find(" not loaded 1928 "), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, plain);
    }
    EXPECT_EQ(answersKept(place.index(), a, stamp), stands ? other : good);
  }
  FS_FontFolder folder(fileUri(place.fontFolder()), false);
  const QXUri uri(folder, u"a.ttf", QXUri::FILE_PATH);
  EXPECT_TRUE(FS_TrueType(uri, &folder).readKeptAnswers(std::string_view(good).substr(2), true));
  EXPECT_TRUE(FS_TrueType(uri, &folder).readKeptAnswers(std::string_view(other).substr(2), false));
  EXPECT_FALSE(FS_TrueType(uri, &folder).readKeptAnswers(std::string_view(other).substr(2), true));
}

// Font files of a folder opened while the watch was on, by name.
class Opens {
public:
  explicit Opens(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~Opens() { ::close(fd_); }
  std::set<std::string> take() {
    std::set<std::string> names;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        const std::string name = e->len ? e->name : "";
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0) names.insert(name);
        p += sizeof(inotify_event) + e->len;
      }
    return names;
  }

private:
  int fd_;
};

// A warm start stands on the stamps of the folder and of its files: it opens none of the
// files. A folder whose listing changed is listed again and only the font put in is read; a
// file written over in place with other bytes of the same size is read again and answers
// with its new names; a font taken out is gone.
TEST(FontIndex, AChangedFolderOrFileIsReadAgain) {
  if (!haveDejaVu() || !fs::exists(kDejaVu + "DejaVuSans-Bold.ttf")) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  const std::string folder = place.fontFolder();
  fs::copy_file(kDejaVu + "DejaVuSans.ttf", folder + "a.ttf");
  fs::copy_file(kDejaVu + "DejaVuSerif.ttf", folder + "b.ttf");
  sleep(3);  // a file or folder changed a moment ago is read every time, never kept
  {
    Start cold(place, place.index());
    EXPECT_EQ(cold.find(u"DejaVu Sans"), "a.ttf");
  }
  Opens opens(folder);
  {
    Start warm(place, place.index());
    EXPECT_EQ(warm.find(u"DejaVu Sans"), "a.ttf");
    EXPECT_EQ(warm.find(u"DejaVu Serif"), "b.ttf");
    EXPECT_EQ(warm.manager.getIndexMisses(), 0u);
  }
  EXPECT_EQ(opens.take(), std::set<std::string>());

  fs::copy_file(kDejaVu + "DejaVuSans-Bold.ttf", folder + "c.ttf");
  {
    Start added(place, place.index());
    EXPECT_EQ(added.find(u"DejaVu Sans", 700), "c.ttf");
    EXPECT_EQ(added.find(u"DejaVu Serif"), "b.ttf");
  }
  EXPECT_EQ(opens.take(), std::set<std::string>{"c.ttf"});

  // The same font under other names: "Serif" becomes "Serum" in the name table's strings.
  std::string bytes = readAll(folder + "b.ttf");
  const size_t size = bytes.size();
  size_t changed = 0;
  for (const std::string& from : {std::string("Serif"), std::string("\0S\0e\0r\0i\0f", 10)}) {
    const std::string to = from.size() == 5 ? std::string("Serum") : std::string("\0S\0e\0r\0u\0m", 10);
    for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size(), ++changed)
      bytes.replace(at, from.size(), to);
  }
  ASSERT_GT(changed, 0u);
  ASSERT_EQ(bytes.size(), size);
  const ino_t inode = fs::status(folder + "b.ttf").type() == fs::file_type::regular ? [&] {
    struct stat st {};
    ::stat((folder + "b.ttf").c_str(), &st);
    return st.st_ino;
  }() : 0;
  {
    std::fstream out(folder + "b.ttf", std::ios::in | std::ios::out | std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  struct stat st {};
  ASSERT_EQ(::stat((folder + "b.ttf").c_str(), &st), 0);
  ASSERT_EQ(st.st_ino, inode);
  ASSERT_EQ(static_cast<size_t>(st.st_size), size);
  {
    Start rewritten(place, place.index());
    EXPECT_EQ(rewritten.find(u"DejaVu Serum"), "b.ttf");
    EXPECT_EQ(rewritten.find(u"DejaVu Serif"), "");
    EXPECT_EQ(rewritten.find(u"DejaVu Sans"), "a.ttf");
  }
  const std::set<std::string> read = opens.take();
  EXPECT_TRUE(read.count("b.ttf"));
  EXPECT_FALSE(read.count("a.ttf"));

  fs::remove(folder + "a.ttf");
  {
    Start removed(place, place.index());
    EXPECT_EQ(removed.find(u"DejaVu Sans"), "c.ttf");  // the bold face is all that is left of the family
    EXPECT_EQ(removed.find(u"DejaVu Serum"), "b.ttf");
  }
}

// Two processes starting at once on a new index: each finds the fonts, and the index
// left behind is whole and answers the next start.
TEST(FontIndex, TwoStartsAtOnce) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  Place place;
  place.link("DejaVuSans.ttf", "DejaVuSans.ttf");
  place.link("DejaVuSerif.ttf", "sub/DejaVuSerif.ttf");
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Start s(place, place.index());
      _exit(s.find(u"DejaVu Sans") == "DejaVuSans.ttf" && s.find(u"DejaVu Serif") == "DejaVuSerif.ttf" ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  FS_FontIndex kept(place.index());
  EXPECT_TRUE(kept.load());
  EXPECT_EQ(kept.fileCount(), 2u);
  Start next(place, place.index());
  EXPECT_EQ(next.find(u"DejaVu Serif"), "DejaVuSerif.ttf");
  EXPECT_EQ(next.manager.getIndexMisses(), 2u);  // the two folders, changed a moment ago, are listed again
}

// The kept bytes read as the file does: the same seeks, lengths and reads; a read
// outside them is noticed.
TEST(FontIndex, KeptBytesReadAsTheFile) {
  if (!haveDejaVu()) GTEST_SKIP() << "no DejaVu fonts";
  const std::string path = kDejaVu + "DejaVuSans.ttf";
  const std::string whole = readAll(path);
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  FS_RecordingFileBuf rec(::dup(fileno(f)), whole.size());
  std::fclose(f);
  std::istream in(&rec);
  char head[12], mid[100];
  in.read(head, 12);
  in.seekg(5000);
  in.read(mid, 100);
  in.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<size_t>(in.tellg()), whole.size());
  std::shared_ptr<const FS_FileBytes> kept = rec.takeBytes();
  ASSERT_EQ(kept->ranges.size(), 2u);

  FS_KeptFileBuf buf(kept);
  std::istream again(&buf);
  char head2[12], mid2[100];
  again.read(head2, 12);
  EXPECT_EQ(std::string(head2, 12), whole.substr(0, 12));
  again.seekg(5000);
  again.read(mid2, 100);
  EXPECT_EQ(std::string(mid2, 100), whole.substr(5000, 100));
  EXPECT_EQ(static_cast<size_t>(again.tellg()), 5100u);
  again.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<size_t>(again.tellg()), whole.size());
  EXPECT_FALSE(buf.missed());
  again.seekg(9000);
  again.read(mid2, 10);
  EXPECT_FALSE(again);
  EXPECT_TRUE(buf.missed());
}

// A face for every look-up (family, full, PostScript and file names, aliases): the
// installed fonts read through the index, cold and warm, answer as those read from
// their files.
TEST(FontIndex, InstalledFacesAnswerAsWithoutIndex) {
  char tmpl[] = "/tmp/fontidxXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string index = dir + "/Formpen/font-index";
  auto describe = [](const std::string& indexPath, std::vector<UnicodeString>* families) {
    FS_FontManager m;
    m.setFontIndexPath(indexPath);
    m.readConfiguration(QXUri());
    m.buildFonts();
    std::ostringstream out;
    std::vector<UnicodeString> names;
    for (const auto& font : m.mainPool.getFonts()) {
      out << utf8(font->getUri().toString()) << ' ' << font->getFaceCount() << '\n';
      for (int face = 0; face < font->getFaceCount(); ++face) {
        out << "  " << utf8(font->getFamilyName(0, face)) << '|' << utf8(font->getFullFontName(0, face)) << '|'
            << utf8(font->getPostScriptName(0, face)) << '|' << font->getWeight(face) << '|'
            << font->isItalic(face) << '|' << font->getWidthClass(face) << '\n';
        // What the first use reads: a Type 1 metrics file's sections are read then.
        const FS_CodePageRange pages = font->getCodePageRangeBitFields(face);
        int missing = -2;
        out << "  " << utf8(font->getCopyright(0, face)) << '|' << pages.range1 << ',' << pages.range2 << '|'
            << font->isFixedWidthFont(face) << '|' << font->getXHeight(face) << '|' << font->getEncodingScheme(face)
            << '|' << font->hasPairKerningInfo(false, face) << '|'
            << font->getTextWidth(u"AVATAR Wolf fi", -1000, false, &missing, face) << ',' << missing << '\n';
        names.push_back(font->getFamilyName(0, face));
      }
    }
    if (families) *families = names;
    // Every other name a face is registered under, and the configured aliases; a file
    // name, with its extension or without, reaches a font of that file name.
    for (const auto& font : m.mainPool.getFonts()) {
      const UnicodeString file = font->getUri().getFileName();
      QXUri bareUri(font->getUri());
      bareUri.setExtension();
      const UnicodeString bare = bareUri.getFileName();
      for (const UnicodeString& n : {file, bare}) {
        UnicodeString upper(n);
        names.push_back(upper.toUpper());
        FS_FontRef ref = m.mainPool.findFont(n, FS_FontStyle(font->getWeight(0), font->isItalic(0)));
        EXPECT_FALSE(ref.isEmpty()) << utf8(n);
        if (ref.isEmpty()) continue;
        QXUri reached(ref.font->getUri());
        if (n == bare) reached.setExtension();
        EXPECT_EQ(utf8(reached.getFileName().toLower()), utf8(UnicodeString(n).toLower()));
      }
      for (int face = 0; face < font->getFaceCount(); ++face) {
        names.push_back(font->getFullFontName(0, face));
        names.push_back(font->getPostScriptName(0, face));
      }
    }
    for (const char16_t* alias : {u"MS Gothic", u"ＭＳ 明朝", u"Arial", u"Times New Roman", u"Courier New", u"Courier"})
      names.emplace_back(alias);
    for (const UnicodeString& n : names)
      for (int weight : {400, 700})
        for (bool italic : {false, true}) {
          bool fromAlias = false;
          FS_FontRef ref = m.findFont(n, FS_FontStyle(weight, italic), &fromAlias);
          out << utf8(n) << weight << italic << fromAlias << "->"
              << (ref.isEmpty() ? std::string("-") : utf8(ref.font->getUri().toString())) << ':' << ref.face << '\n';
        }
    return out.str();
  };
  std::vector<UnicodeString> families;
  const std::string plain = describe("", &families);
  const std::string cold = describe(index, nullptr);
  const std::string warm = describe(index, nullptr);
  // The kept answers are the same in any language; the names a face answers by default
  // follow the user's language (a Japanese font's Japanese names).
  const icu::Locale language = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getJapan(), status);
  const std::string plainJa = describe("", nullptr);
  const std::string warmJa = describe(index, nullptr);
  icu::Locale::setDefault(language, status);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (families.empty()) GTEST_SKIP() << "no installed fonts";
  EXPECT_EQ(cold, plain);
  EXPECT_EQ(warm, plain);
  EXPECT_EQ(warmJa, plainJa);
}

}  // namespace
}  // namespace font_index_test
}  // namespace QXFontService_NS
