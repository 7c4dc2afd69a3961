#include "font_index.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afm_file.h"
#include "font_manager.h"
#include "fpbase/cache_file.h"
#include "fpbase/reader.h"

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

// The kept bytes of the user's own index stand on the file's stamp: a warm start opens no
// font file to check them. Bytes rewritten behind a valid checksum that still read as a font
// (another font's, a table directory with 'cmap' renamed, hhea's metric count 65535) stay, what
// they give held to a reading's bounds, and the other fonts answer as without an index; bytes
// that read as no font (the directory cut short, the version tag spoiled) are dropped, the file
// read again and its own bytes kept. Where stamps may not show a replaced file, the bytes are
// held against the file's, which tells the rewritten ones from the file's own.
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
  std::vector<std::pair<uint64_t, std::string>> good, other;
  {
    FS_FontIndex index(place.index());
    ASSERT_TRUE(index.load());
    auto keptA = index.findFile(a, stampA), keptB = index.findFile(b, stampB);
    ASSERT_TRUE(keptA && keptB);
    ASSERT_FALSE(keptA->ranges.empty());
    for (const auto& [at, data] : keptA->ranges) good.emplace_back(at, std::string(data));
    for (const auto& [at, data] : keptB->ranges) other.emplace_back(at, std::string(data));
  }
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
               {"hhea's metric count 65535", counted, false, false},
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
    EXPECT_TRUE(now == (c.readAgain ? good : c.ranges));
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
  struct stat before {}, after {};
  ASSERT_EQ(::stat(place.index().c_str(), &before), 0);
  EXPECT_EQ(answers(place.index()), plain);
  ASSERT_EQ(::stat(place.index().c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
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
    {
      FS_FontIndex index(place.index());
      ASSERT_TRUE(index.load());
      auto kept = std::make_shared<FS_FileBytes>();
      kept->size = stamp.size;
      kept->answers = bytes;
      index.putFile(path, stamp, kept);
      ASSERT_TRUE(index.save());
    }
    const bool stands = bytes == otherFile;
    if (stands) {
      EXPECT_NE(answers(place.index()), "none");
    } else {
      EXPECT_EQ(answers(place.index()), plain);
    }
    FS_FontIndex reread(place.index());
    ASSERT_TRUE(reread.load());
    auto kept = reread.findFile(path, stamp);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->answers, stands ? otherFile : good);
  }
  FS_FontFolder folder(fileUri(place.fontFolder()), false);
  const QXUri uri(folder, u"NimbusSans-Regular.afm", QXUri::FILE_PATH);
  EXPECT_TRUE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(good).substr(2), true));
  EXPECT_TRUE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(otherFile).substr(2), false));
  EXPECT_FALSE(FS_Type1AFM(uri, &folder).readKeptAnswers(std::string_view(otherFile).substr(2), true));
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

// A face for every look-up: the installed fonts read through the index, cold and
// warm, answer as those read from their files.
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
    for (const UnicodeString& n : names)
      for (int weight : {400, 700})
        for (bool italic : {false, true}) {
          FS_FontRef ref = m.findFont(n, FS_FontStyle(weight, italic));
          out << utf8(n) << weight << italic << "->"
              << (ref.isEmpty() ? std::string("-") : utf8(ref.font->getUri().toString())) << ':' << ref.face << '\n';
        }
    if (families) *families = names;
    return out.str();
  };
  std::vector<UnicodeString> families;
  const std::string plain = describe("", &families);
  const std::string cold = describe(index, nullptr);
  const std::string warm = describe(index, nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (families.empty()) GTEST_SKIP() << "no installed fonts";
  EXPECT_EQ(cold, plain);
  EXPECT_EQ(warm, plain);
}

}  // namespace
}  // namespace font_index_test
}  // namespace QXFontService_NS
