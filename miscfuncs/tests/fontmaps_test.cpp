/*
 * Checks the reading and saving of font and style maps, the lookup of font and style records in
 * ini files, and the list of installed font families. Map files are built in memory with chosen
 * counts, so that a header can announce more records than follow it. The fixture points the host
 * program folder at its scratch folder, which is where the ini calls then find their files. The
 * family list is compared with what fc-scan reports for the same folders, so that test depends on
 * the fonts of the machine.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "glyphsvc/font_info.h"
#include "miscfuncs/fontmaps.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace fontmaps_test {

// Builds a map file whose header announces counts[i] records for list i while present[i] records
// really follow. Unequal arrays give a truncated file. The first 404 bytes carry a running
// pattern, so a header that is not kept as read shows up in a byte comparison.
std::string MapFile(const int32_t counts[4], const int32_t present[4]) {
  std::string f(LW_FONTMAP_HEADER, '\0');
  for (int i = 0; i < 404; ++i) f[static_cast<size_t>(i)] = static_cast<char>(i);
  // Four pairs of a 4-byte count and a 4-byte pointer word, 8 bytes apart.
  const size_t at[4] = {404, 412, 420, 428};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&f[at[i]], &counts[i], 4);
    uint32_t junk = 0xDEADBEEF;  // a pointer word of the writer's: ignored
    std::memcpy(&f[at[i] + 4], &junk, 4);
  }
  // Record r of list i is filled with the letter 'A' + i * 8 + r, which stays unique for up to 8
  // records in a list. Record 2 of list 1 is 'K', and record 0 of list 3 is 'Y'.
  for (int i = 0; i < 4; ++i)
    for (int r = 0; r < present[i]; ++r) f += std::string(LW_FONTMAP_RECORD, static_cast<char>('A' + i * 8 + r));
  return f;
}

// The host program folder is a setting outside the fixture, so TearDown sets it again and the
// scratch path does not outlast its test.
class FontMaps : public ::testing::Test {
protected:
  void SetUp() override { miscfuncs::setHostProgramFolder(dir_.path()); }
  void TearDown() override { miscfuncs::setHostProgramFolder(""); }
  mftest::ScratchDir dir_;
};

TEST_F(FontMaps, ListsAreReadAsTheHeaderCountsThem) {
  const int32_t counts[4] = {1, 3, 0, 2};
  // The short file lacks one record of list 1 and both records of list 3.
  const int32_t whole[4] = {1, 3, 0, 2}, cut[4] = {1, 2, 0, 0};
  std::string good = dir_ / "good.map", shortFile = dir_ / "short.map", huge = dir_ / "huge.map";
  mftest::WriteFile(good, MapFile(counts, whole));
  mftest::WriteFile(shortFile, MapFile(counts, cut));
  // A count close to the largest int32_t with no records behind it must end in the same error 24
  // as a short file.
  const int32_t hugeCounts[4] = {0x7FFFFFF0, 0, 0, 0}, none[4] = {0, 0, 0, 0};
  mftest::WriteFile(huge, MapFile(hugeCounts, none));
  LwFontMap map;
  EXPECT_EQ(Ci_InitFontMap(shortFile.c_str(), &map), 24);
  // List 0 was complete in the short file, yet no list may stay behind after a failed load.
  for (auto* l : map.lists) EXPECT_EQ(l, nullptr);
  EXPECT_EQ(Ci_InitFontMap(huge.c_str(), &map), 24);
  EXPECT_EQ(Ci_InitFontMap((dir_ / "missing.map").c_str(), &map), 21);
  mftest::WriteFile(dir_ / "tiny.map", std::string(100, 'x'));
  EXPECT_EQ(Ci_InitFontMap((dir_ / "tiny.map").c_str(), &map), 24);
  ASSERT_EQ(Ci_InitFontMap(good.c_str(), &map), 0);
  EXPECT_EQ(map.lists[1][LW_FONTMAP_RECORD * 2], 'A' + 8 + 2);
  EXPECT_EQ(map.lists[2], nullptr);
  EXPECT_EQ(map.lists[3][0], 'A' + 24);
  // Saved over another file it replaces it byte for byte.
  std::string copy = dir_ / "copy.map";
  mftest::WriteFile(copy, "old contents");
  EXPECT_EQ(Ci_SaveFontMap(copy.c_str(), &map), 0);
  // Equality covers the pointer words too: the saved header holds 0xDEADBEEF again and no address
  // from this process.
  EXPECT_EQ(mftest::ReadFile(copy), mftest::ReadFile(good));
  // A map that cannot be written whole leaves the old file.
  int32_t bad = 5;
  std::memcpy(map.header + 420, &bad, 4);  // list 3 announced but not loaded
  EXPECT_EQ(Ci_SaveFontMap(copy.c_str(), &map), 23);
  EXPECT_EQ(mftest::ReadFile(copy), mftest::ReadFile(good));
  std::filesystem::create_directory(dir_ / "folder.map");
  // The true count of 0 is put back first, so that the 21 comes from the target being a folder and
  // not from the mismatch that gave 23.
  std::memcpy(map.header + 420, &counts[2], 4);
  EXPECT_EQ(Ci_SaveFontMap((dir_ / "folder.map").c_str(), &map), 21);
  Ci_TermFontMap(&map);
  for (auto* l : map.lists) EXPECT_EQ(l, nullptr);
}

TEST_F(FontMaps, StyleMapsRoundTrip) {
  // The pointer words after the two counts at 524 and 532 keep the filler 'h', and the saved file
  // must give them back unchanged.
  std::string f(LW_STYLEMAP_HEADER, 'h');
  int32_t one = 1, two = 2;
  std::memcpy(&f[524], &one, 4);
  std::memcpy(&f[532], &two, 4);
  f += std::string(LW_STYLEMAP_RECORD, 'a') + std::string(LW_STYLEMAP_RECORD * 2, 'b');
  mftest::WriteFile(dir_ / "s.map", f);
  LwStyleMap map;
  ASSERT_EQ(Ci_InitStyleMap((dir_ / "s.map").c_str(), &map), 0);
  EXPECT_EQ(map.lists[1][LW_STYLEMAP_RECORD * 2 - 1], 'b');
  EXPECT_EQ(Ci_SaveStyleMap((dir_ / "t.map").c_str(), &map), 0);
  EXPECT_EQ(mftest::ReadFile(dir_ / "t.map"), f);
  Ci_TermStyleMap(&map);
  // One missing byte in the last record is enough to refuse the whole map.
  mftest::WriteFile(dir_ / "s.map", f.substr(0, f.size() - 1));
  EXPECT_EQ(Ci_InitStyleMap((dir_ / "s.map").c_str(), &map), 24);
}

TEST_F(FontMaps, FontRecordsFromTheIniFile) {
  // A leading x marks a hexadecimal number, so x10 reads as 16. The quotes keep the comma inside
  // the text from ending the field.
  mftest::WriteFile(dir_ / "fonts.ini", "[FontInf]\nMincho=1, x10, -3, 4, \"Serif, text\"\nPlain=7\n");
  LwFontRec r;
  ASSERT_EQ(Ci_GetFontRec("fonts.ini", "Mincho", &r), 0);
  EXPECT_EQ(r.values[0], 1);
  EXPECT_EQ(r.values[1], 16);
  EXPECT_EQ(r.values[2], -3);
  EXPECT_EQ(r.values[3], 4);
  EXPECT_STREQ(r.text, "Serif, text");
  // The folder part of a Windows path is dropped: the file is found by its name in the host
  // program folder. Values missing from the line are read as 0.
  ASSERT_EQ(Ci_GetFontRec("C:\\any\\fonts.ini", "Plain", &r), 0);
  EXPECT_EQ(r.values[0], 7);
  EXPECT_EQ(r.values[1], 0);
  // A missing key and a missing ini file give the same result, 1.
  EXPECT_EQ(Ci_GetFontRec("fonts.ini", "Gothic", &r), 1);
  EXPECT_EQ(Ci_GetFontRec("none.ini", "Mincho", &r), 1);
}

TEST_F(FontMaps, StylePropertiesFromTheirIniFile) {
  std::filesystem::create_directory(dir_ / "SPROP");
  // "ア" in Shift_JIS is 83 41.
  mftest::WriteFile(dir_ / "SPROP/fmt.ini",
                    "[EngineCode]\nEngineCode=WD\n"
                    "[SystemStyleP]\nPStyle_0001=Heading,3\nPStyle_0002=Body\n"
                    "[SystemStyleC]\nCStyle_0000=Strong,1\nCStyle_0002=Never\n"
                    "[ReserveP]\nPReserve_0000=\"Normal\"\nPReserve_0001=Title\n"
                    "[StyleProperty]\nMin_LengthP=2\nMax_LengthP=x20\nNonStyleP=yes\nNonStyleC=no\nPCNumConflict=1\n"
                    "InihibitCharactersP=a,\x83\x41,\",\"\nStyleNamePrefixP=\"Sty le\"\nUserDefStyleStartC=100\n");
  LwStyleProperty p;
  // Again just the file name counts, here looked up in the SPROP subfolder.
  ASSERT_EQ(Ci_InitStyleProperty("D:\\docs\\fmt.ini", &p), 0);
  // A numbered list may start at 0000 or at 0001: the paragraph styles have no 0000 and still give
  // two entries.
  ASSERT_EQ(p.paragraphCount, 2);
  EXPECT_STREQ(p.paragraphs[0].name, "Heading");
  EXPECT_EQ(p.paragraphs[0].number, 3);
  EXPECT_EQ(p.paragraphs[0].flags, 0x01u);
  // An entry without a number gets -1 and loses the flag bit 0x01 that "Heading,3" has.
  EXPECT_EQ(p.paragraphs[1].number, -1);
  EXPECT_EQ(p.paragraphs[1].flags, 0u);
  ASSERT_EQ(p.characterCount, 1);  // 0001 is missing: the list ends
  EXPECT_EQ(p.characters[0].flags, 0x03u);
  ASSERT_EQ(p.reservedParagraphCount, 2);
  EXPECT_STREQ(p.reservedParagraphs[0], "Normal");
  EXPECT_EQ(p.reservedCharacterCount, 0);
  EXPECT_EQ(p.minLengthP, 2);
  EXPECT_EQ(p.maxLengthP, 32);
  // The switches written as yes and 1 are on and the one written as no is off, which together
  // gives 0x05.
  EXPECT_EQ(p.flags, 0x05u);
  // The list is split at commas, a double-byte character becomes one value with its lead byte on
  // top (83 41 gives 0x8341), a quoted comma stands for itself, and 0 ends the list.
  EXPECT_EQ(p.inhibited[0], 'a');
  EXPECT_EQ(p.inhibited[1], 0x8341);
  EXPECT_EQ(p.inhibited[2], ',');
  EXPECT_EQ(p.inhibited[3], 0);
  EXPECT_EQ(p.userDefStyleStartC, 100);
  EXPECT_STREQ(p.styleNamePrefixP, "Sty le");
  Ci_TermStyleProperty(&p);
  EXPECT_EQ(p.paragraphs, nullptr);
  // Without the [EngineCode] section the file is refused, and its style entry is not loaded
  // either.
  mftest::WriteFile(dir_ / "SPROP/other.ini", "[SystemStyleP]\nPStyle_0000=A,1\n");
  EXPECT_EQ(Ci_InitStyleProperty("other.ini", &p), 1);
  EXPECT_EQ(p.paragraphCount, 0);
}

// The installed families are the font service's faces: the families fc-scan finds in its
// font folders, each once.
TEST(FontList, TheFamiliesOfTheFontServicesFiles) {
  std::vector<icu::UnicodeString> folders;
  QXFontService_NS::FS_GetFontFoldPathVector(folders);
  std::string args;
  for (const auto& f : folders) {
    std::string s;
    f.toUTF8String(s);
    args += " " + mftest::Quote(s);
  }
  // With no folder given, find would search the current one and the comparison would mean nothing.
  ASSERT_FALSE(args.empty());
  // The first family name of every face is printed. Faces of one family repeat it, and the set
  // below folds them into one. The zero-separated names keep paths with spaces whole.
  auto r = mftest::RunTool("find" + args +
                           " -type f \\( -iname '*.ttf' -o -iname '*.ttc' -o -iname '*.otf' -o -iname '*.otc' \\)"
                           " -print0 2>/dev/null | xargs -0 fc-scan --format '%{family[0]}\\n'");
  std::set<std::string> families;
  for (const auto& line : mftest::Lines(r.out))
    if (!line.empty()) families.insert(line);
  ASSERT_FALSE(families.empty()) << "no fonts installed; run scripts/setup";
  ASSERT_EQ(Ci_InitWindowsFontDB(), 1);
  // The enumeration is started here, and Ci_NextWindowsFontDB then steps through it until it
  // returns 0.
  ASSERT_EQ(Ci_EnumWindowsFontDB(), 1);
  size_t records = 0;
  LwFontMetrics m;
  std::set<int> charSets;
  while (Ci_NextWindowsFontDB(&m)) {
    ++records;
    EXPECT_GT(m.height, 0);
    charSets.insert(m.charSet);
  }
  // The set has no duplicates, so equal counts also mean that no family is listed twice.
  EXPECT_EQ(records, families.size());
  // 128 is the Windows character set number for Shift_JIS.
  EXPECT_TRUE(charSets.count(128)) << "no Japanese family";
  for (const auto& name : families) {
    LwFontRec rec;
    EXPECT_EQ(Ci_GetWindowsFontRec(name.c_str(), &rec), 0) << name;
    // A name with the "@" prefix that Windows uses for vertical writing is not found.
    EXPECT_EQ(Ci_GetWindowsFontRec(("@" + name).c_str(), &rec), 1);
  }
  LwFontRec rec;
  ASSERT_TRUE(families.count("IPAGothic"));
  ASSERT_EQ(Ci_GetWindowsFontRec("IPAGothic", &rec), 0);
  EXPECT_EQ(rec.values[1], 128);
  EXPECT_EQ(rec.values[2], 1);  // fixed pitch
  EXPECT_EQ(Ci_GetWindowsFontRec("No Such Family", &rec), 1);
  Ci_TermWindowsFontDB();
  EXPECT_EQ(Ci_EnumWindowsFontDB(), 0);
  EXPECT_EQ(Ci_NextWindowsFontDB(&m), 0);
}

}  // namespace fontmaps_test
