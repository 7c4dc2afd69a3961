/*
 * Checks the Shift_JIS and 16-bit string helpers, the path splitter and merger, and small numeric
 * helpers against fixed results. The tests share no state and can run in any order. Many inputs
 * hold a double-byte character whose second byte equals a backslash, a space or a letter, since a
 * function that walks bytes instead of characters goes wrong exactly there.
 */
#include <cstring>
#include <string>

#include "miscfuncs/jstring.h"
#include "miscfuncs/utils.h"
#include "test_support.h"

namespace {

TEST(SjisStrings, WalkWholeCharacters) {
  // The literal is split because a hex escape takes every hex digit after it: without the gap the
  // A would become part of \xA0.
  EXPECT_EQ(fjstrlen("\x82\xA0" "A"), 2);
  EXPECT_EQ(fjstrlen(nullptr), 0);
  EXPECT_EQ(fjstricmp("abc", "ABC"), 0);
  EXPECT_GT(fjstricmp("abd", "ABC"), 0);
  EXPECT_LT(fjstricmp(nullptr, "a"), 0);
  EXPECT_EQ(fjstricmp(nullptr, nullptr), 0);
  EXPECT_EQ(fjstricmp("\x82\xA0", "\x82\xA0"), 0);
  char out[8];
  std::memset(out, 'x', sizeof out);
  fjstrncpy(out, "\x82\xA0\x82\xA2", 3);
  // The limit counts bytes. The first character takes two of the three; the second needs two and
  // has one left, so it is dropped whole and the spare byte becomes zero.
  EXPECT_EQ(std::string(out, 3), std::string("\x82\xA0\0", 3));
  std::memset(out, 'x', sizeof out);
  fjstrncpy(out, "abcd", 3);  // exactly full: no terminator
  EXPECT_EQ(std::string(out, 4), "abcx");
  // Here the limit counts characters: two of them are three bytes, and a terminator follows.
  fjstrncpyj(out, "\x82\xA0" "bc", 2);
  EXPECT_STREQ(out, "\x82\xA0" "b");
  const char* path = "a\\b\\c";
  EXPECT_EQ(fjstrrchr(path, '\\'), path + 3);
  // The second byte of 0x815C is a backslash; it is never taken for one.
  const char* dbcs = "\x81\x5C" "x";
  EXPECT_EQ(fjstrchr(dbcs, '\\'), nullptr);
  // A search for a double-byte code answers with the address of its second byte, hence dbcs + 1
  // and not dbcs.
  EXPECT_EQ(fjstrrchr(dbcs, 0x815C), dbcs + 1);
  const char* mixed = "\x81\x5C" "a\\";
  EXPECT_EQ(fjstrpbrk(mixed, "\\"), mixed + 3);
  char sub[] = "a\x81\x5C\\";
  fjstrsub(sub, '\\', '/');
  EXPECT_STREQ(sub, "a\x81\x5C/");
  EXPECT_EQ(ffirstchar("\x82\xA0"), 0x82A0);
  EXPECT_EQ(flastchar("a\x82\xA0"), 0x82A0);
  EXPECT_EQ(flastchar("\x82\xA0" "a"), 'a');
  EXPECT_EQ(flastchar(""), 0);
  const char* s = "a\x82\xA0" "b";
  EXPECT_EQ(fjstrforward(s + 1), s + 3);
  // The start of the string is passed along because a second byte cannot be recognised by itself.
  // From b at s + 3 the step goes back two bytes to the lead byte; at the start it stays put.
  EXPECT_EQ(fjstrbackward(s, s + 3), s + 1);
  EXPECT_EQ(fjstrbackward(s, s + 1), s);
  EXPECT_EQ(fjstrbackward(s, s), s);
  // The second byte of 0x8261 is the code of a; changing case byte by byte would turn the
  // character into 0x8241.
  char up[] = "ab\x82\x61";
  EXPECT_STREQ(fjstrupr(up), "AB\x82\x61");
  EXPECT_STREQ(fjstrlwr(up), "ab\x82\x61");
}

TEST(SjisStrings, FieldsHexAndJisCopies) {
  char field[4];
  // The field is padded with spaces to its width and has no terminator; memstr turns it back into
  // a string and drops the padding.
  strmem(field, "AB", 4);
  EXPECT_EQ(std::string(field, 4), "AB  ");
  char out[8];
  EXPECT_STREQ(memstr(out, field, 4), "AB");
  EXPECT_EQ(xatoi("  1aF"), 0x1AF);
  // The result keeps the low 16 bits, so the leading 1 of 0x12345 falls away.
  EXPECT_EQ(xatoi("12345"), 0x2345);
  EXPECT_EQ(xatoi("xyz"), 0);
  EXPECT_STREQ(itoxa(0x1AF, out, 6), "0001af");
  // The control byte 0x01 and the character 0x8540 are left out of the copy.
  EXPECT_STREQ(jiscpy(out, "a\x01\x85\x40\x82\xA0"), "a\x82\xA0");
  EXPECT_STREQ(jisncpy(out, "\x82\xA0" "bc", 3), "\x82\xA0");
  // The size includes the terminator. Size 3 has room for the double-byte character; size 2 has
  // room for one byte, so that character is passed over and b is taken instead.
  EXPECT_STREQ(jisncpy(out, "\x82\xA0" "bc", 2), "b");
}

TEST(UcsStrings, FieldsCaseAndUnits) {
  const uint16_t two[] = {'a', 'b', 0};
  uint16_t out[8];
  tstrmem(out, two, 4);
  // Five units are compared, not four: the padded text is followed by a zero, so the target needs
  // one unit more than the width.
  const uint16_t want[] = {'a', 'b', ' ', ' ', 0};
  EXPECT_EQ(std::memcmp(out, want, sizeof want), 0);
  tmemstr(out, two, 1);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0);
  uint16_t word[] = {'a', 0x00E9, 0xFF41, 0};
  strucsupr(word);
  EXPECT_EQ(word[0], 'A');
  EXPECT_EQ(word[1], 0x00C9);
  EXPECT_EQ(word[2], 0xFF21);
  const uint16_t hex[] = {' ', '1', 'a', 0};
  EXPECT_EQ(txatoi(hex), 0x1A);
  titoxa(255, out, 16);
  EXPECT_EQ(out[0], 'f');
  EXPECT_EQ(out[1], 'f');
  EXPECT_EQ(out[2], 0);
  const uint16_t ja[] = {0x3042, 'a', 0};
  // The count is in bytes: two units of two bytes each.
  EXPECT_EQ(ucslen(ja), 4);
  const uint16_t a[] = {1}, b[] = {256};
  // Whole units are compared. On a little-endian machine the bytes are 01 00 and 00 01, which
  // memcmp would order the other way round.
  EXPECT_EQ(memwcmp(a, b, 1), -1);
  EXPECT_EQ(memwcmp(b, a, 1), 1);
  EXPECT_EQ(memwcmp(a, a, 1), 0);
  char sw[3];
  memxchg("abc", sw, 3);
  EXPECT_EQ(std::string(sw, 2), "ba");
  EXPECT_EQ(xchgw(0x1234), 0x3412);
  // 1 * 5 / 2 is 2.5, which the first call rounds to 3 and the second cuts to 2. A zero divisor
  // gives 0.
  EXPECT_EQ(fmuldiv_near(1, 5, 2), 3);
  EXPECT_EQ(fmuldiv(1, 5, 2), 2);
  EXPECT_EQ(fmuldiv(1, 5, 0), 0);
}

struct SplitCase {
  const char* path;
  const char *drive, *dir, *name, *ext;
  uint32_t flags;
};

// The low four bits of the flags tell which parts are present: 1 extension, 2 name, 4 directory, 8
// drive. So 0x0F means all four, and 0x0E is a path without an extension. A star in the name adds
// 0x10 and one in the directory adds 0x0400.
const SplitCase kSplits[] = {
    {"C:\\DIR\\FILE.TXT", "C:", "\\DIR\\", "FILE", ".TXT", 0x0F},
    {"\\\\srv\\share\\a.b", "\\\\srv\\share", "\\", "a", ".b", 0x0F},
    {"1:\\x", "1:", "\\", "x", "", 0x080E},
    {"a\\..", "", "a\\..\\", "", "", 0x04},
    {"*.txt", "", "", "*", ".txt", 0x13},
    {"a:b\\c", "a:", "b\\", "c", "", 0x0E},
    {"x\\n:a.e:x", "", "x\\", "n:a", ".e:x", 0x0307},
    {"d*\\f", "", "d*\\", "f", "", 0x0406},
    {"a|b", "", "", "a|b", "", 0x82},
    // The second byte of 0x815C is no separator.
    {"\x95\x5C.txt", "", "", "\x95\x5C", ".txt", 0x03},
};

TEST(PathParts, SplitTable) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.path);
    char d[255], f[255], n[255], e[255];
    EXPECT_EQ(fnsplit(c.path, d, f, n, e), c.flags);
    EXPECT_STREQ(d, c.drive);
    EXPECT_STREQ(f, c.dir);
    EXPECT_STREQ(n, c.name);
    EXPECT_STREQ(e, c.ext);
  }
  // Each output may be null when the caller wants the flags alone; they come out the same.
  EXPECT_EQ(fnsplit("C:\\a.b", nullptr, nullptr, nullptr, nullptr), 0x0Fu);
}

TEST(PathParts, LongPartsAreCutWithoutSplittingCharacters) {
  std::string longName(253, 'n');
  longName += "\x82\xA0";  // bytes 254 and 255
  char n[255];
  fnsplit(longName.c_str(), nullptr, nullptr, n, nullptr);
  // 255 bytes hold 254 and the terminator. After 253 letters there is room for just the lead byte
  // of the last character, so it is dropped whole.
  EXPECT_EQ(std::strlen(n), 253u);
  std::string longDir = std::string(300, 'd') + "\\x";
  // A directory too long for its buffer sets the same bit as a star in the directory.
  EXPECT_EQ(fnsplit(longDir.c_str(), nullptr, nullptr, nullptr, nullptr) & 0x0400, 0x0400u);
}

TEST(PathParts, MergeLimit) {
  char out[300];
  std::string dir(250, 'd');
  EXPECT_EQ(fnmerge(out, "C:", dir.c_str(), "name", ".ex"), 1);  // 2 + 250 + 4 + 3 = 259
  EXPECT_EQ(fnmerge(out, "C:", dir.c_str(), "name", ".ext"), 1);  // 260
  // The length is exactly the sum of the parts, so the merge adds no separator. The limit of 260
  // leaves out the terminator, and going past it empties the output.
  EXPECT_EQ(std::strlen(out), 260u);
  EXPECT_EQ(fnmerge(out, "C:", dir.c_str(), "name1", ".ext"), 0);  // 261
  EXPECT_STREQ(out, "");
}

TEST(SmallUtilities, ClampsBlanksAndRoots) {
  // With the lower bound above the upper one the two functions differ: lchk ends on its last
  // argument and ichk on its second.
  EXPECT_EQ(lchk(5, 10, 3), 3);
  EXPECT_EQ(ichk(5, 10, 3), 10);
  EXPECT_EQ(imin(-1, 2), -1);
  EXPECT_EQ(lmax(-1, 2), 2);
  EXPECT_EQ(smin(0xFFFFFFFFu, 1), 1u);
  // The root is two backslashes, srv, a backslash and share: 2 + 3 + 1 + 5 = 11. The backslash
  // after the share is not counted.
  EXPECT_EQ(GetUncRootNameCnt("\\\\srv\\share\\x"), 11);
  EXPECT_EQ(GetUncRootNameCnt("\\\\srv\\share"), 11);
  EXPECT_EQ(GetUncRootNameCnt("\\\\srv"), 0);
  EXPECT_EQ(GetUncRootNameCnt("C:\\"), 0);
  char root[32];
  EXPECT_EQ(GetUncRootName("\\\\a\\b\\c", root), 5);
  EXPECT_STREQ(root, "\\\\a\\b");
  char text[] = "  \x82\xA0 x  ";
  EXPECT_STREQ(fdeblank(text), "\x82\xA0 x");
  // The double-byte space 0x8140 is not skipped as a space, and below, the second byte of 0x8220
  // is not taken for one.
  EXPECT_STREQ(fskipspace(" \x81\x40"), "\x81\x40");
  EXPECT_STREQ(fnextspace("\x82\x20" "a b"), " b");
  char drive[3];
  set_driveletter(3, drive);
  EXPECT_STREQ(drive, "D:");
  char a[] = "abc", b[] = "xyz";
  fmemexchange(a, b, 3);
  EXPECT_STREQ(a, "xyz");
  EXPECT_STREQ(b, "abc");
  uint16_t words[] = {3, 1, 2};
  sort2(words, 3);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[2], 3);
  char line[16] = "Name";
  // Adds a tab and one byte holding the width, then returns the new end: 4 + 2 = 6. The buffer
  // needs room for both.
  char* end = LwAddWidth(line, 12);
  EXPECT_EQ(end - line, 6);
  EXPECT_EQ(line[4], '\t');
  EXPECT_EQ(line[5], 12);
}

}  // namespace
