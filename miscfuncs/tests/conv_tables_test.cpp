/*
 * Tests the conversion tables from the text reader up to the lookups. Tables are made by joining
 * two lists on plane and key: one side gives the source code, the other, a .TBL file or a built-in
 * list, the target. The engine lists, message box and status line are replaced by hooks, which the
 * fixture clears after each test; the plain tests clear the lists and callbacks they set
 * themselves.
 */
#include <unistd.h>

#include <cstring>

#include "../src/code_lists.h"
#include "miscfuncs/callbacks.h"
#include "miscfuncs/convtable.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

using miscfuncs::ConvRecord;

std::vector<ConvRecord> convRead(const std::string& text) {
  return miscfuncs::readTblRecords(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool operator==(const ConvRecord& a, const ConvRecord& b) { return a.plane == b.plane && a.key == b.key && a.code == b.code; }

TEST(TblReader, DirectivesNotationsBlanksAndEndsOfText) {
  // Records hold two-byte codes with the bytes swapped, so 0x82A0 reads 0xA082 below. Kuten 04-02
  // becomes JIS 0x2422 by adding 0x20 to both halves. A code of 0 yields no record, 0x81 0x40
  // counts as a blank, and 0x1A ends the text, so key 8 is absent.
  auto recs = convRead(
      "%code=e0,kuten\r\n21 0402\n41 0\n"  // kuten 04-02 is JIS 0x2422, Shift_JIS 0x82A0
      "; a comment\n"
      "%CODE=01,SJIS\f5\t88A0\n7\x81\x40" "41\n"
      "%CODE=,JIS\n"                      // the plane stays 01
      "3 2422\n4 0141\n"                  // 0x0141 has no JIS row: kept as written
      "%code=02\n2 7E7E\n"                // JIS still: the last row converts too
      "6 ABCDEF\n"                        // five digits at most; too big for a code: dropped
      "1 1\n1 2\n"                        // equal keys keep their order
      "\x1a" "8 41\n");
  // Sorted by plane, then key: the plane E0 record comes first in the text and last here.
  const std::vector<ConvRecord> want = {
      {0x01, 0x3, 0xA082}, {0x01, 0x4, 0x4101}, {0x01, 0x5, 0xA088}, {0x01, 0x7, 0x0041},
      {0x02, 0x1, 0x0001}, {0x02, 0x1, 0x0002}, {0x02, 0x2, 0xFCEF}, {0xE0, 0x21, 0xA082},
  };
  ASSERT_EQ(recs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(recs[i] == want[i]) << i << ": " << recs[i].plane << " " << recs[i].key << " " << recs[i].code;
  EXPECT_TRUE(convRead("").empty());
  // Directives without values and a key without a code give no record.
  EXPECT_TRUE(convRead("%code=\n%\nF").empty());
}

class ConvTables : public ::testing::Test {
protected:
  // The hooks hold references to locals of the test body, which are gone by now; a hook left in
  // place would be called on dead objects by a later test.
  void TearDown() override {
    miscfuncs::setEngineConvLists({});
    miscfuncs::setMessageBoxAnswer({});
    miscfuncs::setStatusLineHost({});
  }
  mftest::ScratchDir dir_;
};

TEST_F(ConvTables, EngineListJoinedWithATblFile) {
  mftest::WriteFile(dir_ / "conv.TBL", "%code=e0,kuten\n21 0402\n%code=00,sjis\n22 41\n30 0\n");
  miscfuncs::setEngineConvLists([](int engine, int mode) -> std::vector<uint16_t> {
    if (engine != 3 || mode != 1) return {};
    // Triples of plane, key and source code, ended by three zeros. Key 0x30 has target 0 and E0:22
    // has no line in the file, so three of the five sources remain.
    return {0, 0x22, 0x0A, 0, 0x30, 0x0B, 0xE0, 0x21, 0x8899, 0xE0, 0x21, 0x889A, 0xE0, 0x22, 0x7777, 0, 0, 0};
  });
  std::vector<std::string> status;
  miscfuncs::setStatusLineHost({[&](const char* t) { status.push_back(t ? t : "<null>"); return 1; }, [] { return std::string("idle"); }});
  // The extension is replaced: conv.dat leads to conv.TBL, and the table keeps the bare name.
  LwConvTable* t = LwMakeConvTable((dir_ / "conv.dat").c_str(), nullptr, nullptr, 3, -1);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->fileName, "conv");
  ASSERT_EQ(t->count, 3);
  EXPECT_EQ(t->sourceCodes[0], 0x0A);
  EXPECT_STREQ(LwCodeConv(t, 0x0A), "A");
  EXPECT_STREQ(LwCodeConv(t, 0x8899), "\x82\xA0");
  EXPECT_STREQ(LwCodeConv(t, 0x889A), "\x82\xA0");  // several sources to one target
  EXPECT_STREQ(LwCodeConv(t, 0x0041), "#");
  EXPECT_STREQ(LwCodeConv(t, 0x8898), "\x81\xAC");
  EXPECT_STREQ(LwCodeConv(t, 0x0B), "#");  // its target line had code 0
  // One text while the table is made, then the line's earlier text put back.
  EXPECT_EQ(status.size(), 2u);
  EXPECT_EQ(status.back(), "idle");
  LwDelConvTable(t);
  LwDelConvTable(nullptr);
}

TEST_F(ConvTables, MissingFileAsksWhetherToGoOn) {
  miscfuncs::setEngineConvLists([](int, int) { return std::vector<uint16_t>{0, 1, 0x41, 0, 0, 0}; });
  std::vector<std::pair<std::string, int>> asked;
  int answer = 6;
  miscfuncs::setMessageBoxAnswer([&](const std::string& text, int style) {
    asked.emplace_back(text, style);
    return answer;
  });
  const std::string name = dir_ / "absent";
  LwConvTable* t = LwMakeConvTable(name.c_str(), nullptr, nullptr, 0, -1);
  ASSERT_NE(t, nullptr);
  // Answer 6 goes on with an empty table, whereas 7 below gives no table at all.
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(t->noTable, 0);
  EXPECT_STREQ(LwCodeConv(t, 0x41), "#");
  LwDelConvTable(t);
  answer = 7;
  EXPECT_EQ(LwMakeConvTable(name.c_str(), nullptr, nullptr, 0, -1), nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].second, 0x34);
  EXPECT_NE(asked[0].first.find(name), std::string::npos);
  // rfind at position 0 tests for a prefix without searching the rest.
  EXPECT_EQ(asked[0].first.rfind("\x8A\x4F\x8E\x9A", 0), 0u);  // begins with 外字
}

TEST_F(ConvTables, MissingListsGiveAnEmptyTable) {
  LwConvTable* none = LwMakeConvTable(nullptr, nullptr, nullptr, -1, -1);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0);
  // Set only when neither side is named. The next table names one side, so it is just as empty but
  // keeps 0.
  EXPECT_EQ(none->noTable, 1);
  LwConvTable* half = LwMakeConvTable("", LwFrameworkModule(), nullptr, -1, -1);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->count, 0);
  EXPECT_EQ(half->noTable, 0);
  static const char otherModule = 0;  // a module whose lists we cannot read
  LwConvTable* other = LwMakeConvTable(nullptr, &otherModule, LwFrameworkModule(), -1, -1);
  EXPECT_EQ(other->count, 0);
  for (auto* t : {none, half, other}) LwDelConvTable(t);
}

// The built-in lists agree with iconv's code page 932 on which code a character takes.
TEST_F(ConvTables, BuiltinListsJoinVendorCodesToTheirPreferredCode) {
  // With the framework on both sides each code is joined to the preferred code of the same
  // character; 0x8790 becomes 0x81E0.
  LwConvTable* t = LwMakeConvTable(nullptr, LwFrameworkModule(), LwFrameworkModule(), -1, -1);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->count, 1000);
  const unsigned codes[] = {0x8790, 0x8754, 0xED40, 0xEEEF, 0xEEF9, 0x81E0, 0x8740, 0xFA5B, 0x8199};
  std::string lines;
  for (unsigned c : codes) lines += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF), '\n'};
  mftest::WriteFile(dir_ / "codes.txt", lines);
  // The way to UTF-8 and back leaves iconv's preferred code. od prints three bytes per row, the
  // code and its newline, and cut keeps the four digits of the code.
  auto r = mftest::RunTool("iconv -f CP932 -t UTF-8 " + mftest::Quote(dir_ / "codes.txt") +
                           " | iconv -f UTF-8 -t CP932 | od -An -v -tx1 -w3 | tr -d ' ' | cut -c1-4");
  ASSERT_EQ(r.exitCode, 0);
  auto want = mftest::Lines(r.out);
  ASSERT_EQ(want.size(), std::size(codes));
  for (size_t i = 0; i < std::size(codes); ++i) {
    const char* got = LwCodeConv(t, static_cast<uint16_t>(codes[i]));
    char hex[8];
    snprintf(hex, sizeof hex, "%02x%02x", static_cast<uint8_t>(got[0]), static_cast<uint8_t>(got[1]));
    EXPECT_EQ(hex, want[i]) << std::hex << codes[i];
  }
  // The user-defined rows pass through the planes 0xE0 and 0xE1.
  EXPECT_STREQ(LwCodeConv(t, 0xF040), "\xF0\x40");
  EXPECT_STREQ(LwCodeConv(t, 0xF9FC), "\xF9\xFC");
  LwDelConvTable(t);
}

TEST_F(ConvTables, EngineTablesAreCachedAndLookedUpBothWays) {
  int asked = 0;
  miscfuncs::setEngineConvLists([&](int engine, int mode) -> std::vector<uint16_t> {
    ++asked;
    if (engine != 5) return {};
    // Mode 1 asks for the list used for decoding, the other mode for the one used for encoding.
    if (mode == 1) return {0, 0x2252, 0x1111, 0xE0, 1, 0x1112, 0, 0, 0};
    return {0, 0x2252, 0x2222, 0, 0, 0};
  });
  // 0x1111 has key 0x2252, under which the built-in list holds 0x81E0; 0x1112 has plane E0, key 1,
  // the first user-defined code 0xF040.
  EXPECT_STREQ(LwUIDecode(5, 0x1111), "\x81\xE0");
  EXPECT_STREQ(Cb_CodeconvWPtoWIN(5, 0x1112), "\xF0\x40");
  // These lookups answer null for an unknown code, where LwCodeConv gives a substitute.
  EXPECT_EQ(LwUIDecode(5, 0x1113), nullptr);
  EXPECT_STREQ(LwUIEncode(5, 0x8790), "\x22\x22");  // both codes of the character
  EXPECT_STREQ(Cb_CodeconvWINtoWP(5, 0x81E0), "\x22\x22");
  EXPECT_EQ(LwUIEncode(5, 0x8791), nullptr);
  EXPECT_EQ(asked, 2);  // each table made once
  EXPECT_EQ(LwMakeUIDecodeTable(5), LwMakeUIDecodeTable(5));
  EXPECT_EQ(LwUIDecode(-1, 0x1111), nullptr);
  EXPECT_EQ(LwUIDecode(6, 0x1111), nullptr);
  miscfuncs::dropEngineConvTables(5);
  EXPECT_STREQ(LwUIDecode(5, 0x1111), "\x81\xE0");
  // Two calls up to here, one for engine 6, whose list is empty, and one to remake the dropped
  // table. Engine -1 is refused without asking.
  EXPECT_EQ(asked, 4);
}

TEST(CodeCallbacks, PivotsToCodesAndBack) {
  EXPECT_EQ(Cb_CodeconvQXtoWIN(0x2252), 0x2262);  // ≒, JIS of 0x81E0
  EXPECT_EQ(Cb_CodeconvQXtoWIN(0x0001), 0x222E);  // not in the list
  // Lead byte 0xF0 gives (0xF0 - 0xC1) * 2 + 0x21 = 0x7F, and trail byte 0x40 gives 0x21.
  EXPECT_EQ(Cb_CodeconvQXtoWIN(0xE00001), 0x7F21);  // user-defined 0xF040, past JIS row 0x7E
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x8899), 0u);          // no write-side list
  const uint16_t list[] = {1, 2, 0x4142, 0xE0, 0x21, 0x8899, 0xE1, 0x22, 0x8899, 0, 0, 0};
  miscfuncs::setWriteSideList(list);
  // Two entries carry 0x8899 and the first one wins. The result holds the plane above bit 16 and
  // the key below.
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x8899), 0xE00021u);
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x4142), 0x10002u);
  EXPECT_EQ(Cb_CodeconvWPtoQX(0x1234), 0u);
  miscfuncs::setWriteSideList(nullptr);
  EXPECT_EQ(Cb_CodeConv(0x41), nullptr);
  LwCallbackTable table = {};
  // The plus turns the lambda into a plain function pointer, which the cast needs.
  table.slot[0] = reinterpret_cast<LwCallback>(+[](uint16_t code) -> const char* { return code == 0x41 ? "A" : "?"; });
  LwSetCallbacks(&table);
  EXPECT_STREQ(Cb_CodeConv(0x41), "A");
  LwCallbackTable empty = {};
  LwSetCallbacks(&empty);
}

TEST(ConvFileName, ProgramFolderCnvtblAndTheExtension) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminator, so the length it returns sets the end.
  std::string folder(exe, static_cast<size_t>(n));
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  for (char& c : folder)
    if (c == '/') c = '\\';
  char out[260];
  // .TBL is added only to a name without an extension; "user.dat" keeps its own.
  EXPECT_EQ(std::string(LwMakeConvFileName(out, "user")), folder + "CNVTBL\\user.TBL");
  EXPECT_EQ(std::string(LwMakeConvFileName(out, "user.dat")), folder + "CNVTBL\\user.dat");
  // A name ending in a backslash has no file part, and 300 characters do not fit the 260-byte
  // buffer; both give an empty text.
  EXPECT_STREQ(LwMakeConvFileName(out, "sub\\"), "");
  EXPECT_STREQ(LwMakeConvFileName(out, std::string(300, 'a').c_str()), "");
}

}  // namespace
