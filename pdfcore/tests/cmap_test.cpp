// CMap programs, lookups and the predefined CMaps (against resbank's tables).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fpbase/cache_file.h"
#include "fpbase/reader.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcmap.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace cmap_test {

using namespace QXPDFNS;

// The result of one parse. The pointer is null when the program made no CMap, so tests assert it
// before looking inside.
struct Parsed {
  QXPtr<QXPDFCMap> cmap;
  std::vector<int32_t> warnings;
};

// The program inside "12 dict begin ... end", as CMap files have it.
Parsed parse(const std::string& program, bool toUnicode = false, bool inDict = true) {
  pdfcore_test::RecordingContext log;
  const std::string text = inDict ? "12 dict begin " + program + " end" : program;
  QXPDFLexer lexer(text);
  QXPDFParser parser(&log, &lexer);
  QXPtr<QXPDFObjectCMap> o = parser.parseCMapProgram(0, toUnicode);
  Parsed out;
  // Takes a reference of its own to the CMap, which must outlive the parsed object and the parser
  // of this call.
  if (o) out.cmap = QXPtr<QXPDFCMap>(o->cmap);
  out.warnings = log.codes;
  return out;
}

// Builds codes from numbers, so that zero bytes and bytes above 0x7F need no escapes and a zero
// does not end the string.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

int count(const std::vector<int32_t>& v, int32_t code) {
  return static_cast<int>(std::count(v.begin(), v.end(), code));
}

const std::string kCodespace = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";

TEST(QXPDFCMapProgram, Sections) {
  Parsed p = parse("begincmap 2 begincodespacerange <00> <80> <8140> <FFFC> endcodespacerange\n"
                   "3 beginbfchar <01> <0041> <02> <0042> endbfchar endcmap");
  ASSERT_TRUE(p.cmap);
  ASSERT_EQ(p.cmap->codespaceRanges.size(), 2u);
  EXPECT_EQ(p.cmap->codespaceRanges[0].low.bytes(), bytes({0x00}));
  EXPECT_EQ(p.cmap->codespaceRanges[1].high.bytes(), bytes({0xFC}).insert(0, 1, char(0xFF)));
  // The section announces three pairs and brings two. The unfilled slot stays in the table with an
  // empty code, which sorts before the real ones.
  ASSERT_EQ(p.cmap->unicodeChars.size(), 3u);
  EXPECT_TRUE(p.cmap->unicodeChars[0].code.empty());  // the slot no pair filled
  EXPECT_EQ(p.cmap->unicodeChars[1].code.bytes(), bytes({0x01}));
  EXPECT_EQ(utf8(p.cmap->unicodeChars[2].text), "B");
  EXPECT_TRUE(p.warnings.empty());

  // Adjacent CID ranges that continue merge; a gap keeps two.
  Parsed merged = parse("begincmap 2 begincidrange <8140> <817E> 633 <817F> <81FC> 696 endcidrange endcmap");
  // 8140 to 817E is 63 codes, so the first range ends at CID 695 and 633 + 63 = 696 continues it
  // at 817F. Both the codes and the CIDs must follow on.
  ASSERT_EQ(merged.cmap->cidRanges.size(), 1u);
  EXPECT_EQ(merged.cmap->cidRanges[0].high.bytes(), bytes({0x81, 0xFC}));
  EXPECT_EQ(merged.cmap->cidRanges[0].cid, 633u);
  Parsed gap = parse("begincmap 2 begincidrange <8140> <817E> 633 <8180> <81FC> 696 endcidrange endcmap");
  // Here the CIDs continue but code 817F is left out, so merging would give it a CID it does not
  // have.
  EXPECT_EQ(gap.cmap->cidRanges.size(), 2u);

  // Unicode ranges are sorted after their section, notdef ranges are not.
  Parsed sorted = parse("begincmap 2 beginbfrange <20> <21> <0061> <10> <11> <0041> endbfrange\n"
                        "2 beginnotdefrange <20> <21> 1 <10> <11> 2 endnotdefrange endcmap");
  ASSERT_EQ(sorted.cmap->unicodeRanges.size(), 2u);
  EXPECT_EQ(sorted.cmap->unicodeRanges[0].low.bytes(), bytes({0x10}));
  ASSERT_EQ(sorted.cmap->notdefRanges.size(), 2u);
  EXPECT_EQ(sorted.cmap->notdefRanges[0].low.bytes(), bytes({0x20}));
}

TEST(QXPDFCMapProgram, Warnings) {
  // Both ranges run from a last byte of FF into the next high byte. Read as a ToUnicode program
  // they draw one warning between them and are still kept; read as an ordinary CMap they draw
  // none.
  const std::string crossing = "begincmap 2 beginbfrange <20FF> <2100> <0041> <30FF> <3100> <0041> endbfrange endcmap";
  Parsed toUnicode = parse(crossing, true);
  EXPECT_EQ(count(toUnicode.warnings, 1194), 1);
  EXPECT_EQ(toUnicode.cmap->unicodeRanges.size(), 2u);
  EXPECT_TRUE(parse(crossing, false).warnings.empty());

  Parsed stray = parse("begincmap endcidrange endcmap");
  EXPECT_EQ(count(stray.warnings, 1194), 1);
  EXPECT_TRUE(stray.cmap->cidRanges.empty());

  // A usecmap with no begincmap is enough to make a CMap. The name of the other CMap is recorded,
  // but its codespace is not copied in.
  Parsed only = parse("/UniJIS-UCS2-H usecmap");
  ASSERT_TRUE(only.cmap);
  EXPECT_STREQ(only.cmap->useCMapName.toString(), "UniJIS-UCS2-H");
  EXPECT_TRUE(only.cmap->codespaceRanges.empty());

  Parsed bare = parse("begincmap endcmap", false, false);  // no dictionary to read
  EXPECT_EQ(count(bare.warnings, 1194), 1);

  Parsed named = parse("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CMapName /Foo def /WMode 1 def endcmap CMapName currentdict /CMap defineresource pop end end");
  ASSERT_TRUE(named.cmap);
  EXPECT_TRUE(named.cmap->cmapName == QXCommonNS::QXName("Foo"));
  EXPECT_TRUE(named.cmap->isVertical());
  EXPECT_TRUE(named.warnings.empty());

  Parsed font = parse("begincmap /F usefont endcmap");
  EXPECT_EQ(count(font.warnings, 2999), 1);
  // Numbers without any CMap operator give no CMap at all, not an empty one.
  EXPECT_FALSE(parse("1 2 3").cmap);
}

TEST(QXPDFCMapProgram, HostileCounts) {
  // Counts and ranges far beyond the program: bounded tables.
  Parsed big = parse("begincmap 2000000000 begincidchar <01> 5 endcidchar endcmap");
  ASSERT_TRUE(big.cmap);
  // The table must grow with the entries present, not with the announced two billion.
  EXPECT_LT(big.cmap->cidChars.size(), 100u);
  Parsed wide = parse("begincmap 1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                      "1 beginbfrange <00000000> <FFFFFFFF> [<0041> <0042>] endbfrange endcmap");
  ASSERT_EQ(wide.cmap->unicodeRanges.size(), 1u);
  ASSERT_TRUE(wide.cmap->unicodeRanges[0].strings);
  // The range spans 2^32 codes but the list has two texts; the list is stored as it is, not
  // stretched to the range.
  EXPECT_EQ(wide.cmap->unicodeRanges[0].strings->size(), 2u);
  int32_t pos = 0;
  EXPECT_EQ(utf8(wide.cmap->lookupUnicode(bytes({0, 0, 0, 1}), pos, false)), "B");
  pos = 0;
  // The third code is inside the range but past the list, so it has no text. The position still
  // moves by the four bytes of the code, so a caller can go on with the next one.
  EXPECT_EQ(wide.cmap->lookupUnicode(bytes({0, 0, 0, 2}), pos, false).charAt(0), 0xFFFF);
  EXPECT_EQ(pos, 4);
  // A begin keyword without its count opens a section of nothing: its entries never land
  // in the slots of an earlier section (fuzz seeds begin_without_count*).
  for (const char* prefix : {"", "1 beginbfchar <02> <0042> endbfchar "}) {
    SCOPED_TRACE(prefix);
    // The section without a count follows one with a count of 3, so a leftover count would show as
    // an extra entry. With the prefix the earlier bfchar entry must survive alone; without it the
    // table stays empty.
    Parsed empty = parse(std::string(prefix) + "3 begincidchar <01> 5 endcidchar beginbfchar <01> <0041> endbfchar",
                         true, false);
    ASSERT_TRUE(empty.cmap);
    EXPECT_EQ(empty.cmap->unicodeChars.size(), *prefix ? 1u : 0u);
    EXPECT_EQ(count(empty.warnings, 1191), 1);
    EXPECT_EQ(count(empty.warnings, 1194), 2);  // no begincmap; the pair it cannot hold
  }
  // A program cut at every byte parses without fault.
  const std::string whole = "begincmap " + kCodespace +
                            "2 beginbfrange <0010> <0020> [<0041> <00420043>] <0030> <0031> <D83DDE00> endbfrange endcmap";
  // Nothing is checked but survival: the cuts run from the empty program to the whole one and fall
  // inside strings, arrays and keywords.
  for (size_t n = 0; n <= whole.size(); ++n) parse(whole.substr(0, n), true);
}

TEST(QXPDFCMapLookup, CIDAndUnicode) {
  Parsed p = parse("begincmap 2 begincodespacerange <00> <7F> <818181> <FFFFFF> endcodespacerange\n"
                   "1 begincidrange <20> <7E> 1 endcidrange 1 beginnotdefrange <00> <7F> 9 endnotdefrange\n"
                   "1 begincidchar <818181> 500 endcidchar endcmap");
  // The position is both input and output: a lookup starts there and moves it past the bytes it
  // took. It is therefore set back to 0 before each independent lookup.
  int32_t pos = 0;
  // "A" is 0x41, which is 33 places after 0x20, so its CID is 1 + 33 = 34.
  EXPECT_EQ(p.cmap->lookupCID("A", pos), 34);  // the CID range wins over the notdef range
  pos = 0;
  // A notdef range gives one CID to all its codes: code 05 yields 9, not 9 + 5.
  EXPECT_EQ(p.cmap->lookupCID(bytes({0x05}), pos), 9);
  pos = 0;
  EXPECT_EQ(p.cmap->lookupCID(bytes({0x81, 0x81, 0x81}), pos), 500);
  EXPECT_EQ(pos, 3);
  pos = 0;  // a three-byte code with two bytes left matches nothing and takes one byte
  EXPECT_EQ(p.cmap->lookupCID(bytes({0x81, 0x81}), pos), 0);
  EXPECT_EQ(pos, 1);

  Parsed u = parse("begincmap " + kCodespace +
                   "2 beginbfrange <0001> <0010> <0041> <0005> <0006> <0061> endbfrange\n"
                   "1 beginbfchar <0002> <> endbfchar\n"
                   "1 beginbfrange <0020> <0024> [<0031> <0032> <0033>] endbfrange endcmap", true);
  struct Case { std::string code; std::string text; };
  // Code 0005 lies in both ranges: the first would give U+0045, the second gives "a" and wins.
  // Code 0002 has an empty bfchar, so the range answers with 0041 + 1, "B". The list covers 0020
  // to 0022 of a range that ends at 0024, so 0024 gives U+FFFF, written here in UTF-8.
  const Case kCases[] = {
      {bytes({0, 5}), "a"},  // the later of two overlapping ranges
      {bytes({0, 2}), "B"},  // an empty bfchar hides nothing
      {bytes({0, 0x22}), "3"},
      {bytes({0, 0x24}), "\xEF\xBF\xBF"},  // past the list
  };
  for (const Case& c : kCases) {
    int32_t at = 0;
    EXPECT_EQ(utf8(u.cmap->lookupUnicode(c.code, at, false)), c.text);
    EXPECT_EQ(at, 2);
  }
}

TEST(QXPDFCMapPredefined, ChainAndVersions) {
  EXPECT_EQ(QXPDF::getPredefinedCMap(QXPDFName(QXPDFN_Identity_2DH)), nullptr);
  EXPECT_EQ(QXPDF::getPredefinedCMap(QXPDFName()), nullptr);
  const QXPDFCMap* v = QXPDF::getPredefinedCMap(QXPDFName(std::string("V")));
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->useCMap);
  // Compares pointers: the parent of V is the same cached object that a request for H returns.
  EXPECT_EQ(v->useCMap, QXPDF::getPredefinedCMap(QXPDFName(std::string("H"))));
  const std::string code = bytes({0x30, 0x21});  // not a vertical form: from H
  int32_t pos = 0;
  const uint16_t fromH = v->useCMap->lookupCID(code, pos);
  // Without this, two lookups that both fail with 0 would count as agreeing.
  EXPECT_NE(fromH, 0);
  pos = 0;
  EXPECT_EQ(QXPDF::getCID(v, code, pos, QXPDF::PDFVersionAny), fromH);

  const QXPDFCMap* jis = QXPDF::getPredefinedCMap(QXPDFName(std::string("UniJIS-UCS2-H")));
  ASSERT_TRUE(jis);
  int high = 0;
  // Steps of 7 sample the two-byte codes and keep the test short.
  for (uint32_t u = 0x20; u < 0x10000; u += 7) {
    const std::string c = bytes({int(u >> 8), int(u & 0xFF)});
    for (QXPDF::PDFVersion ver : {QXPDF::PDFVersion10, QXPDF::PDFVersion11}) {
      int32_t at = 0;
      QXPDFCodeBytes matched;
      EXPECT_EQ(QXPDF::getCID(jis, c, at, ver), 0);
      // A version that gives no CID still has to move on: by two bytes where the code is in the
      // codespace, otherwise by one.
      EXPECT_EQ(at, jis->matchCodespace(c, 0, matched) ? 2 : 1);
    }
    int32_t at = 0;
    const uint16_t cid = QXPDF::getCID(jis, c, at, QXPDF::PDFVersion14);
    EXPECT_LT(cid, 15444);
    at = 0;
    const uint16_t any = QXPDF::getCID(jis, c, at, QXPDF::PDFVersionAny);
    // For PDF 1.4 a CID of 15444 or more becomes 0; it is not clamped. 15443 is thus kept as it
    // is, and 15444 is answered with 0.
    EXPECT_EQ(cid, any < 15444 ? any : 0);
    if (cid) ++high;
  }
  EXPECT_GT(high, 1000);

  pos = 0;
  // Without a CMap the bytes are taken in pairs as the CID, high byte first. The position is
  // deliberately carried through the three calls: 30 42 gives 0x3042, the single byte left gives
  // 0x41, and at the end the answer is 0 and the position stays at 3.
  EXPECT_EQ(QXPDF::getCID(nullptr, bytes({0x30, 0x42, 0x41}), pos, QXPDF::PDFVersionAny), 0x3042);
  EXPECT_EQ(QXPDF::getCID(nullptr, bytes({0x30, 0x42, 0x41}), pos, QXPDF::PDFVersionAny), 0x41);
  EXPECT_EQ(QXPDF::getCID(nullptr, bytes({0x30, 0x42, 0x41}), pos, QXPDF::PDFVersionAny), 0);
  EXPECT_EQ(pos, 3);

  const QXPDFCMap* euc78 = QXPDF::getPredefinedCMap(QXPDFName(std::string("78-EUC-H")));
  const QXPDFCMap* gbk2k = QXPDF::getPredefinedCMap(QXPDFName(std::string("GBK2K-H")));
  ASSERT_TRUE(euc78 && gbk2k);
  for (int ver = 102; ver <= 107; ++ver) {
    EXPECT_STREQ(QXPDF::getCharacterCollection(euc78, QXPDF::PDFVersion(ver)).toString(), "");
    EXPECT_STREQ(QXPDF::getCharacterCollection(gbk2k, QXPDF::PDFVersion(ver)).toString(),
                 ver < 104 ? "" : "Adobe-GB1-4");
  }
}

// Folder files. The cache is process-wide: each case runs in a fresh run of this program
// (a death test of the re-executing style), where no other test has filled the cache and
// from which nothing it caches reaches the other tests.
class QXPDFCMapFolders : public ::testing::Test {
protected:
  void fresh(const std::function<void()>& body) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process reaches this point by running the test again from its start, SetUp
    // included, so it has a folder under its own process number. Failed expectations inside the
    // body are turned into exit code 1, which is how they reach the parent.
    EXPECT_EXIT(
        {
          body();
          std::filesystem::remove_all(root);  // the run ends here, before TearDown
          std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  void SetUp() override {
    // The process number and the test name keep parent, child and parallel runs out of each
    // other's folders.
    root = std::filesystem::temp_directory_path() /
           ("pdfcore_cmap_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    ::unsetenv("QXPDF10_CMAP");
  }
  void write(const std::string& folder, const std::string& name, const std::string& program) {
    std::ofstream(root / folder / name, std::ios::binary) << program;
  }
  // A minimal CMap giving code 0041 the CID passed in, so that the CID found tells which file was
  // read. A name in use puts a usecmap before it.
  std::string program(int cid, const std::string& use = "") {
    return (use.empty() ? "" : "/" + use + " usecmap ") + "begincmap " + kCodespace +
           "1 begincidchar <0041> " + std::to_string(cid) + " endcidchar endcmap";
  }
  // Looks up code 0041 for no particular version, so no CID is cut off. Asking for the name also
  // puts it in the process-wide cache, which matters for what a test may do afterwards.
  static uint16_t cidOf(const char* name) {
    int32_t pos = 0;
    return QXPDF::getCID(QXPDF::getPredefinedCMap(QXPDFName(std::string(name))), bytes({0, 0x41}), pos,
                         QXPDF::PDFVersionAny);
  }
  std::filesystem::path root;
};

TEST_F(QXPDFCMapFolders, FirstFolderWins) {
  fresh([&] {
    write("b", "UniJIS-UCS2-H", program(7));
    write("b", "UniGB-UCS2-H", program(8));
    write("a", "UniGB-UCS2-H", program(9));
    // Blanks around a folder and a trailing semicolon must not spoil the list. UniGB-UCS2-H exists
    // in both folders and the first one, a, answers with 9 rather than 8.
    const std::string value = "  " + (root / "a").string() + "  ;" + (root / "b").string() + ";";
    ::setenv("QXPDF10_CMAP", value.c_str(), 1);
    EXPECT_EQ(cidOf("UniJIS-UCS2-H"), 7);
    EXPECT_EQ(cidOf("UniGB-UCS2-H"), 9);
    // A folder file takes the collections of its name: CID 7 is in Adobe-Japan1-4, and
    // PDF 1.2 knows no UniJIS-UCS2-H.
    const QXPDFCMap* jis = QXPDF::getPredefinedCMap(QXPDFName(std::string("UniJIS-UCS2-H")));
    int32_t pos = 0;
    EXPECT_EQ(QXPDF::getCID(jis, bytes({0, 0x41}), pos, QXPDF::PDFVersion17), 7);
    pos = 0;
    EXPECT_EQ(QXPDF::getCID(jis, bytes({0, 0x41}), pos, QXPDF::PDFVersion12), 0);
    // Once cached, never searched again; a name found nowhere is cached too.
    write("a", "UniJIS-UCS2-H", program(11));
    // Folder a is searched first and now holds a file giving 11, yet the answer stays 7.
    EXPECT_EQ(cidOf("UniJIS-UCS2-H"), 7);
  });
}

TEST_F(QXPDFCMapFolders, ColonsLoopsAndFallback) {
  fresh([&] {
    // The two files name each other. H is requested first, so V is loaded as its parent, and the
    // link from V back to H is the one dropped. Asking for V first would turn the expectations
    // round.
    write("b", "UniKS-UCS2-H", program(5, "UniKS-UCS2-V"));
    write("b", "UniKS-UCS2-V", program(6, "UniKS-UCS2-H"));
    write("a", "UniCNS-UCS2-H", "not a CMap at all");
    ::setenv("QXPDF10_CMAP", (root / "a").string().append(":").append((root / "b").string()).c_str(), 1);
    const QXPDFCMap* h = QXPDF::getPredefinedCMap(QXPDFName(std::string("UniKS-UCS2-H")));
    const QXPDFCMap* v = QXPDF::getPredefinedCMap(QXPDFName(std::string("UniKS-UCS2-V")));
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h->useCMap, v);
    EXPECT_EQ(v->useCMap, nullptr);  // the link that closes the loop
    // A folder file without a CMap: the built-in one.
    const QXPDFCMap* cns = QXPDF::getPredefinedCMap(QXPDFName(std::string("UniCNS-UCS2-H")));
    ASSERT_TRUE(cns);
    EXPECT_NE(cns->collections, nullptr);
  });
}

TEST_F(QXPDFCMapFolders, LongValueIgnored) {
  fresh([&] {
    write("a", "UniJIS-UCS2-H", program(7));
    std::string value = (root / "a").string() + ";";
    // Folder a is a valid first entry, but the blanks take the value past 1024 characters, and
    // then the whole variable is ignored, not just its tail.
    value.append(1024, ' ');
    ::setenv("QXPDF10_CMAP", value.c_str(), 1);
    EXPECT_NE(cidOf("UniJIS-UCS2-H"), 7);
  });
}

// The names resbank lacks: sampled codes against a reading of the CMap files by resbank's
// generator (dump committed beside the other outside readings).
TEST(QXPDFCMapPredefined, AgreesWithTheFilesReading) {
  std::ifstream in(std::filesystem::path(FORMPEN_TEST_DATA) / "oracle" / "cmap_codes.txt");
  ASSERT_TRUE(in);
  std::string name, hexCode;
  int cid = 0, compared = 0, wrong = 0;
  while (in >> name >> hexCode >> cid) {
    std::string code;
    // Two hexadecimal digits make one byte: "8140" becomes 81 40.
    for (size_t i = 0; i + 1 < hexCode.size(); i += 2)
      code.push_back(static_cast<char>(std::stoi(hexCode.substr(i, 2), nullptr, 16)));
    const QXPDFCMap* cmap = QXPDF::getPredefinedCMap(QXPDFName(name));
    ASSERT_TRUE(cmap) << name;
    int32_t pos = 0;
    const uint16_t ours = QXPDF::getCID(cmap, code, pos, QXPDF::PDFVersionAny);
    // The lookup must also take the whole code; a right CID after too few bytes counts as wrong,
    // because the text after it would be read out of step.
    if ((ours != cid || pos != static_cast<int32_t>(code.size())) && ++wrong <= 10)
      ADD_FAILURE() << name << " " << hexCode << ": " << ours << " != " << cid << " (" << pos << " bytes)";
    ++compared;
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace cmap_test

namespace cmap_cache_test {

using namespace QXPDFNS;

// Flattens a CMap into text so that two can be compared whole and in table order. The collections
// are written as an address, so the texts are comparable only within one process.
std::string describe(const QXPDFCMap& c) {
  std::string out;
  c.cmapName.toString().toUTF8String(out);
  out += '|' + std::to_string(c.wmode) + '|' + c.useCMapName.toString() + '|' +
         std::to_string(reinterpret_cast<uintptr_t>(c.collections)) + '\n';
  for (const auto& e : c.codespaceRanges) out += "cs " + e.low.bytes() + '-' + e.high.bytes() + '\n';
  for (const auto* list : {&c.notdefRanges, &c.cidRanges})
    for (const auto& e : *list) out += "r " + e.low.bytes() + '-' + e.high.bytes() + ' ' + std::to_string(e.cid) + '\n';
  for (const auto* list : {&c.notdefChars, &c.cidChars})
    for (const auto& e : *list) out += "c " + e.code.bytes() + ' ' + std::to_string(e.cid) + '\n';
  for (const auto& e : c.unicodeRanges) {
    out += "u " + e.low.bytes() + '-' + e.high.bytes() + ' ' + std::to_string(e.firstCode);
    // A range has either a list of texts or a first code to count from; the list is added when
    // there is one.
    if (e.strings)
      for (const auto& s : *e.strings) s.toUTF8String(out += ' ');
    out += '\n';
  }
  for (const auto& e : c.unicodeChars) e.text.toUTF8String(out += "t " + e.code.bytes() + ' '), out += '\n';
  return out + std::to_string(c.notdefRanges.size()) + ' ' + std::to_string(c.cidRanges.size());
}

// A cache folder of its own for the test's time (XDG_CACHE_HOME).
struct CacheHome {
  CacheHome() {
    char tmpl[] = "/tmp/cmapcacheXXXXXX";
    dir = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_CACHE_HOME");
    hadOld = old != nullptr;
    // Copied, because the text returned by getenv need not survive the setenv that follows. hadOld
    // tells a variable that was unset from one set to an empty value, so the destructor restores
    // the right state.
    if (old) saved = old;
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  }
  ~CacheHome() {
    if (hadOld) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CACHE_HOME");
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, saved;
  bool hadOld = false;
};

// A built-in CMap kept in the cache folder reads back as its program parses, also
// when the kept file is damaged, of another CMap or cut short: such a file is parsed
// anew and written again.
TEST(QXPDFCMapCache, KeptCMapsReadAsTheirPrograms) {
  // Must come before the first load, so that the kept files are written to and read from this
  // test's own folder.
  CacheHome home;
  const std::string& dir = home.dir;
  const std::string folder = dir + "/Formpen/cmaps/";
  for (const char* name : {"UniJIS-UCS2-H", "90ms-RKSJ-V", "Adobe-Japan1-UCS2", "UniGB-UTF16-V", "H"}) {
    SCOPED_TRACE(name);
    const QXPDFName n{std::string(name)};
    std::string text;
    ASSERT_TRUE(QXPDFCMap::getBuiltInText(n, text));
    QXPtr<QXPDFCMap> parsed = QXPDFCMap::parseProgram(text);
    ASSERT_TRUE(parsed);
    QXPtr<QXPDFCMap> first = QXPDFCMap::loadBuiltIn(n);
    ASSERT_TRUE(first);
    // A parse alone does not set the collections, and describe prints them, so they are taken over
    // before the texts are compared.
    parsed->collections = first->collections;
    const std::string want = describe(*parsed);
    EXPECT_EQ(describe(*first), want);
    ASSERT_TRUE(std::filesystem::exists(folder + name));
    // The first load wrote the file checked above; this one finds it in place.
    QXPtr<QXPDFCMap> kept = QXPDFCMap::loadBuiltIn(n);
    ASSERT_TRUE(kept);
    EXPECT_EQ(describe(*kept), want);
    std::string good;
    {
      std::ifstream in(folder + name, std::ios::binary);
      good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string flipped = good;
    // Flips one bit in the middle and leaves the length as it was, so the length alone cannot give
    // the damage away.
    flipped[flipped.size() / 2] ^= 1;
    std::string other;
    {
      std::ifstream in(folder + (std::string(name) == "H" ? "UniJIS-UCS2-H" : "H"), std::ios::binary);
      other.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string& bad : {flipped, good.substr(0, good.size() / 3), other, std::string("junk")}) {
      // The stream is a temporary that closes at the end of the statement, so the bytes are on
      // file before the next load reads them.
      std::ofstream(folder + name, std::ios::binary | std::ios::trunc) << bad;
      QXPtr<QXPDFCMap> again = QXPDFCMap::loadBuiltIn(n);
      ASSERT_TRUE(again);
      EXPECT_EQ(describe(*again), want);
      // After the load that met the bad file, another one checks what was written in its place.
      QXPtr<QXPDFCMap> rewritten = QXPDFCMap::loadBuiltIn(n);
      ASSERT_TRUE(rewritten);
      EXPECT_EQ(describe(*rewritten), want);
    }
  }
}

// Every built-in CMap as parsed fits the bound of its program's length and reads back
// whole from its payload: each is kept, and none is refused by the reader's checks.
TEST(QXPDFCMapCache, EveryBuiltInCMapIsKeptWithinItsBound) {
  std::ifstream names(PDFCORE_SOURCE_DIR "/fonts/predefined_cmaps.txt");
  std::string name;
  int count = 0;
  while (std::getline(names, name)) {
    if (name.empty() || name[0] == '#') continue;
    SCOPED_TRACE(name);
    std::string text;
    ASSERT_TRUE(QXPDFCMap::getBuiltInText(QXPDFName{name}, text));
    QXPtr<QXPDFCMap> parsed = QXPDFCMap::parseProgram(text);
    ASSERT_TRUE(parsed);
    const std::string key = name + "|key";
    const std::string payload = parsed->keptPayload(key);
    // The bound is worked out from the length of the program. A payload above it would be refused
    // on reading, so the CMap would be parsed again at each start.
    EXPECT_LE(payload.size(), QXPDFCMap::keptBound(text.size()));
    QXPDFCMap back;
    ASSERT_TRUE(QXPDFCMap::readKept(payload, &key, back));
    EXPECT_EQ(describe(back), describe(*parsed));
    const std::string other = key + "x";
    // The same payload under a longer key is refused, which keeps a file of one CMap or program
    // from answering for another.
    EXPECT_FALSE(QXPDFCMap::readKept(payload, &other, back));
    ++count;
  }
  EXPECT_GT(count, 100);
}

// A kept CMap whose answers were rewritten behind a valid checksum (what no parse gives:
// CIDs past 16 bits, a writing mode of 2, a range of more codes than a parse keeps,
// Unicode tables out of order, more entries than the program could hold) is parsed anew
// from the program, as without a cache, and written again.
TEST(QXPDFCMapCache, HostileKeptAnswersAreParsedAnewAndRewritten) {
  CacheHome home;
  const std::string& dir = home.dir;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const char* name : {"H", "Adobe-Japan1-UCS2"}) {
    SCOPED_TRACE(name);
    const QXPDFName n{std::string(name)};
    const std::string file = dir + "/Formpen/cmaps/" + name;
    QXPtr<QXPDFCMap> first = QXPDFCMap::loadBuiltIn(n);
    ASSERT_TRUE(first);
    const std::string want = describe(*first);
    const std::string good = slurp(file);
    std::string goodPayload;
    ASSERT_TRUE(fpbase::ParseCacheFile(good, QXPDFCMap::kKeptMagic, QXPDFCMap::kKeptVersion, goodPayload));
    std::string text;
    ASSERT_TRUE(QXPDFCMap::getBuiltInText(n, text));
    fpbase::Reader keyReader(goodPayload.data(), goodPayload.size());
    std::string key;
    // The key is the first field of the payload. It is taken from the good file so that the edited
    // payloads still carry the right one and are not refused for their key.
    ASSERT_TRUE(keyReader.sized(key));

    std::vector<std::pair<const char*, std::function<void(QXPDFCMap&)>>> edits = {
        {"wmode 2", [](QXPDFCMap& c) { c.wmode = 2; }},
        {"more entries than the program holds",
         [&](QXPDFCMap& c) { c.cidRanges.resize(QXPDFCMap::keptBound(text.size()) / 12 + 1); }},
    };
    // The edits follow what each CMap holds: H has CID ranges, Adobe-Japan1-UCS2 has Unicode
    // tables. Using at makes a missing entry throw instead of reading past the table.
    if (std::string(name) == "H") {
      edits.push_back({"CID past 16 bits", [](QXPDFCMap& c) { c.cidRanges.at(0).cid = 70000; }});
      edits.push_back({"a range longer than a parse keeps", [](QXPDFCMap& c) {
                         // The length is given because the code starts with a zero byte, which
                         // would otherwise end the string at once.
                         c.cidRanges.at(0).low = QXPDFCodeBytes(std::string("\x00\x00\x00\x00", 4));
                         c.cidRanges.at(0).high = QXPDFCodeBytes(std::string("\xff\xff\xff\xff", 4));
                       }});
    } else {
      edits.push_back({"characters out of order",
                       [](QXPDFCMap& c) { std::swap(c.unicodeChars.at(0), c.unicodeChars.at(1)); }});
      edits.push_back({"ranges out of order",
                       [](QXPDFCMap& c) { std::swap(c.unicodeRanges.at(0), c.unicodeRanges.at(1)); }});
      edits.push_back({"an empty text list", [](QXPDFCMap& c) {
                         c.unicodeRanges.at(0).strings = std::make_shared<std::vector<UnicodeString>>();
                       }});
      edits.push_back({"past the last code point", [](QXPDFCMap& c) {
                         // The list is removed first so that the range counts from firstCode;
                         // 0x110000 is one past the last code point, U+10FFFF.
                         c.unicodeRanges.at(0).strings.reset();
                         c.unicodeRanges.at(0).firstCode = 0x110000;
                       }});
    }
    for (const auto& [what, edit] : edits) {
      SCOPED_TRACE(what);
      // Parsed afresh for each edit, so that the changes do not add up and each is tested alone.
      QXPtr<QXPDFCMap> hostile = QXPDFCMap::parseProgram(text);
      ASSERT_TRUE(hostile);
      edit(*hostile);
      const std::string payload = hostile->keptPayload(key);
      // The header is computed over the edited payload, so magic, version and checksum all fit and
      // just the checks on the content can turn the file down.
      std::ofstream(file, std::ios::binary | std::ios::trunc)
          << fpbase::CacheFileHeader(QXPDFCMap::kKeptMagic, QXPDFCMap::kKeptVersion, payload) << payload;
      QXPtr<QXPDFCMap> again = QXPDFCMap::loadBuiltIn(n);
      ASSERT_TRUE(again);
      EXPECT_EQ(describe(*again), want);
      // The rewritten file equals the first one byte for byte, which also requires that writing
      // the same CMap gives the same bytes.
      EXPECT_TRUE(slurp(file) == good);
    }
  }
}

}  // namespace cmap_cache_test
