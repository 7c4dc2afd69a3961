// Type 1 keywords, StandardEncoding, the code book, encryption and the Type 1
// charstring encoder and decoder.
#include <gtest/gtest.h>

#include <sstream>

#include "cff_test_util.h"
#include "t1_charstring.h"
#include "t1_codebook.h"
#include "t1_keywords.h"

namespace t1_charstring_test {

namespace {

using namespace QXFontService_NS;

// Valid numbers run from 1 to 109. Both 0 and the count itself give an empty string, not a null
// pointer, so callers can compare the result directly.
TEST(Type1Keywords, NumbersAndNames) {
  struct Case { int number; const char* name; };
  const Case kCases[] = {{1, "endchar"}, {2, "hsbw"}, {50, "hintmask"}, {57, "callgsubr"}, {58, "version"},
                         {83, "ROS"}, {91, "FontName"}, {92, "BlueValues"}, {109, "nominalWidthX"}};
  for (const Case& c : kCases) EXPECT_STREQ(FS_Type1KeywordName(c.number), c.name);
  EXPECT_EQ(FS_T1K_count, 110);
  EXPECT_STREQ(FS_Type1KeywordName(0), "");
  EXPECT_STREQ(FS_Type1KeywordName(110), "");
  QXValue t = FS_KeywordToken(FS_T1K_rrcurveto);
  EXPECT_EQ(FS_TokenKeyword(t), FS_T1K_rrcurveto);
  // A plain integer token is not taken for a keyword, whatever its value; 0 stands for "no
  // keyword".
  EXPECT_EQ(FS_TokenKeyword(QXValue(int32_t(11))), 0);
}

TEST(StandardEncoding, Table) {
  EXPECT_STREQ(FS_StandardEncodingName(32), "space");
  // Codes 39 and 96 differ from ASCII here: they are the curly quotes, not the apostrophe and the
  // grave accent.
  EXPECT_STREQ(FS_StandardEncodingName(39), "quoteright");
  EXPECT_STREQ(FS_StandardEncodingName(96), "quoteleft");
  EXPECT_STREQ(FS_StandardEncodingName(161), "exclamdown");
  EXPECT_STREQ(FS_StandardEncodingName(251), "germandbls");
  EXPECT_STREQ(FS_StandardEncodingName(127), ".notdef");
  // Codes 32 to 126 have the string ids 1 to 95 in order, so 126 gives 126 - 31 = 95. The last
  // used code, 251, has id 149, which agrees with the count of used codes below.
  EXPECT_EQ(FS_StandardEncodingSID(126), 95);
  EXPECT_EQ(FS_StandardEncodingSID(251), 149);
  int used = 0;
  for (int c = 0; c < 256; ++c) used += FS_StandardEncodingUses(c);
  EXPECT_EQ(used, 149);
  EXPECT_EQ(FS_StandardEncodingCode("A"), 65);
  // 0 means the glyph name has no code in StandardEncoding.
  EXPECT_EQ(FS_StandardEncodingCode("Aacute"), 0);
  EXPECT_STREQ(FS_CFFStandardString(390), "Semibold");
  EXPECT_EQ(FS_CFFStandardString(0), nullptr);
  EXPECT_EQ(FS_CFFStandardString(391), nullptr);
  EXPECT_EQ(FS_EncodingSchemeFromName("WinAnsiEncoding"), FS_ENC_WINANSI);
  EXPECT_EQ(FS_EncodingSchemeFromName("FontSpecific"), FS_ENC_FONTSPECIFIC);
  // Names are matched by exact case, and an unknown or empty one falls back to the standard
  // scheme.
  EXPECT_EQ(FS_EncodingSchemeFromName("winansiencoding"), FS_ENC_STANDARD);
  EXPECT_EQ(FS_EncodingSchemeFromName(""), FS_ENC_STANDARD);
}

TEST(Type1CMap, LookupsAndAllocation) {
  Type1CMap map;
  std::string name;
  EXPECT_TRUE(map.getGlyphName(0, 65, name));
  EXPECT_EQ(name, "A");
  EXPECT_TRUE(map.getGlyphName(0, 127, name));
  EXPECT_EQ(name, ".notdef");
  EXPECT_FALSE(map.getGlyphName(1, 65, name));
  map.addPair(1, 65, "alpha");
  EXPECT_TRUE(map.getGlyphName(1, 65, name));
  EXPECT_EQ(name, "alpha");

  // addCode returns the code it was given, even for a glyph that already has one, but findCode
  // keeps answering with the first. 0 means none was added.
  EXPECT_EQ(map.addCode(7, 300), 300);
  EXPECT_EQ(map.addCode(7, 400), 400);
  EXPECT_EQ(map.findCode(7), 300);
  EXPECT_EQ(map.findCode(8), 0);

  // A second pair at the same code keeps the first name but is listed too.
  map.addPair(1, 65, "beta");
  EXPECT_TRUE(map.getGlyphName(1, 65, name));
  EXPECT_EQ(name, "alpha");
  ASSERT_NE(map.getPairArray(1), nullptr);
  EXPECT_EQ(map.getPairArray(1)->size(), 2u);
  uint8_t code;
  // The second argument is a position in the list of pairs, not a code, so 1 is the second pair
  // and 2 is past the end.
  EXPECT_TRUE(map.getPair(1, 1, code, name));
  EXPECT_EQ(name, "beta");
  EXPECT_FALSE(map.getPair(1, 2, code, name));
  EXPECT_EQ(map.getPairArray(2), nullptr);
}

TEST(Type1CMap, NeverHandsOutAMultipleOf256) {
  Type1CMap map;
  // 127 first, then past the codes StandardEncoding uses.
  map.advanceNextCode();
  EXPECT_EQ(map.assignNextCode(1, "x"), 128);
  // Stops at 255, just before the value to be skipped. The limit of 200 rounds keeps a counter
  // that does not move from hanging the test.
  for (int i = 0; i < 200 && map.getNextCode() < 255; ++i) map.advanceNextCode();
  EXPECT_EQ(map.assignNextGlyphCode(5, "y"), 255);
  map.advanceNextCode();
  // The step from 255 passes over 256, whose low byte is 0. 257 is 1 * 256 + 1, which is why the
  // name is then found under page 1, code 1.
  EXPECT_EQ(map.assignNextCode(2, "z"), 257);
  EXPECT_EQ(map.findGlyphCode(5), 255);
  std::string name;
  EXPECT_TRUE(map.getGlyphName(1, 1, name));
  EXPECT_EQ(name, "z");
}

std::string memBytes(QXMemStream& m) {
  std::string s;
  m.appendToString(s);
  return s;
}

TEST(Type1Crypt, KnownBytesAndRoundTrip) {
  QXMemStream a, b;
  a.write("\0", 1);
  b.write("\0", 1);
  // Encrypting a zero byte yields the high byte of the starting key: 55665 >> 8 is 217 for eexec
  // and 4330 >> 8 is 16 for charstrings.
  FS_EncryptEexec(a);
  FS_EncryptCharString(b);
  EXPECT_EQ(uint8_t(memBytes(a)[0]), 217);
  EXPECT_EQ(uint8_t(memBytes(b)[0]), 16);

  std::string text = "dup /Private 8 dict dup begin\n/lenIV 4 def\n";
  QXMemStream m;
  m.write(text.data(), std::streamsize(text.size()));
  FS_EncryptEexec(m);
  EXPECT_NE(memBytes(m), text);
  FS_DecryptEexec(m);
  EXPECT_EQ(memBytes(m), text);
  FS_EncryptCharString(m);
  FS_DecryptCharString(m);
  EXPECT_EQ(memBytes(m), text);
}

// The values sit on both sides of each change of length. One byte holds the value plus 139; two
// bytes reach 1131 as (0xfa - 247) * 256 + 255 + 108; from 1132 on, 0xff and four big-endian bytes
// are used.
TEST(Type1CharString, EncodesNumbersAndOperators) {
  struct Case { int value; std::vector<int> bytes; };
  const Case kCases[] = {
      {0, {0x8b}}, {-107, {0x20}}, {107, {0xf6}}, {108, {0xf7, 0x00}}, {1131, {0xfa, 0xff}},
      {-108, {0xfb, 0x00}}, {-1131, {0xfe, 0xff}}, {1132, {0xff, 0x00, 0x00, 0x04, 0x6c}},
      {-1132, {0xff, 0xff, 0xff, 0xfb, 0x94}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    std::ostringstream out;
    FS_EncodeType1CharString({QXValue(int32_t(c.value))}, out);
    std::string plain = out.str();
    // The encoder's output is already encrypted. Once decrypted it must equal the expected bytes
    // exactly, so the encoder puts no lead bytes in front, although the decoder skips four.
    FS_Type1Decrypt(plain, kCharStringKey);
    std::string want;
    for (int b : c.bytes) want += char(b);
    EXPECT_EQ(plain, want);
  }
  std::ostringstream out;
  FS_EncodeType1CharString({FS_KeywordToken(FS_T1K_hsbw), FS_KeywordToken(FS_T1K_callothersubr),
                            FS_KeywordToken(FS_T1K_hflex), QXValue(2.6), FS_KeywordToken(FS_T1K_endchar)},
                           out);
  // The real 2.6 comes out as 0x8e, which is 142 - 139 = 3, so it is rounded and not cut off.
  std::string plain = out.str();
  FS_Type1Decrypt(plain, kCharStringKey);
  // hflex has no Type 1 form and writes nothing; a real writes its integer value.
  EXPECT_EQ(plain, std::string("\x0d\x0c\x10\x8e\x0e"));
}

TEST(Type1CharString, DecodesAndFindsSeac) {
  // 4 bytes to skip, then: 10 20 hsbw, 0 0 65 97 ... seac, 12 5 and byte 2.
  std::string plain = std::string("abcd") + "\x95\x9f\x0d" + "\x8b\x8b\x8b\xcc\xed\x0c\x06" + "\x0c\x05" + "\x02";
  FS_Type1Encrypt(plain, kCharStringKey);
  QXMemStream m;
  m.write(plain.data(), std::streamsize(plain.size()));
  FS_TokenList tokens;
  // The result is the position of seac in the token list: three tokens for hsbw and its numbers,
  // then five numbers, put it at 8. Unknown codes stay in the list as "?" tokens, so nothing after
  // them moves.
  EXPECT_EQ(FS_DecodeType1CharString(m, tokens), 8);
  ASSERT_EQ(tokens.size(), 11u);
  EXPECT_EQ(tokens[0].getIntegerValue(), 10);
  EXPECT_EQ(tokens[2].getStringValue(), "hsbw");
  EXPECT_EQ(tokens[6].getIntegerValue(), 65);
  EXPECT_EQ(tokens[8].getStringValue(), "seac");
  EXPECT_EQ(tokens[9].getStringValue(), "?12-5");
  EXPECT_EQ(tokens[10].getStringValue(), "?2");

  // A number cut short at the end is dropped.
  std::string cut = std::string("abcd") + "\x8b\xff\x00";
  FS_Type1Encrypt(cut, kCharStringKey);
  QXMemStream c;
  c.write(cut.data(), std::streamsize(cut.size()));
  FS_TokenList t2;
  // Without a seac the result is -1. The 0 from 0x8b is kept, while 0xff lacks the four bytes it
  // calls for and adds no token.
  EXPECT_EQ(FS_DecodeType1CharString(c, t2), -1);
  EXPECT_EQ(t2.size(), 1u);
}

}  // namespace

}  // namespace t1_charstring_test
