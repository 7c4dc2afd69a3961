// The CFF table reader on small hand-built tables and on damaged ones.
#include <gtest/gtest.h>

#include <corelib/qxmemstream.h>

#include "cff_table.h"
#include "cff_test_util.h"

#include "cff_codes.h"

namespace cff_table_test {

namespace {

using namespace QXFontService_NS;
using namespace cff_test;
using QXCommonNS::QXStrStream;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

QXValue item(const QXValue& v, int i) {
  return v.getNamedItem(QXCommonNS::QXName(static_cast<QXCommonNS::QXNameEnum>(i)));
}

TEST(CFFDict, Operands) {
  struct Case { std::string in; double value; bool real; size_t used; };
  const Case kCases[] = {
      {bytes({28, 0xFF, 0x38}), -200, false, 3},    {bytes({29, 0xFF, 0xFF, 0xFF, 0x38}), -200, false, 5},
      {bytes({247, 0x00}), 108, false, 2},          {bytes({254, 0xFF}), -1131, false, 2},
      {bytes({139}), 0, false, 1},                  {bytes({30, 0xE2, 0xA2, 0x5F}), -2.25, true, 4},
      {bytes({30, 0x1C, 0x3F}), 0.001, true, 3},    {bytes({30, 0x0A, 0x5F, 139}), 0.5, true, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    QXValue v;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.in.data());
    const unsigned char* start = p;
    ASSERT_TRUE(FS_CFFDict::readOperand(v, p, start + c.in.size()));
    EXPECT_EQ(size_t(p - start), c.used);
    EXPECT_EQ(v.isReal(), c.real);
    EXPECT_DOUBLE_EQ(v.getRealValue(), c.value);
  }
  // Operands cut short by the end of the DICT.
  for (const std::string& cut : {bytes({28, 1}), bytes({29, 1, 2, 3}), bytes({247}), bytes({30, 0x12, 0x34})}) {
    QXValue v;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cut.data());
    EXPECT_FALSE(FS_CFFDict::readOperand(v, p, p + cut.size()));
  }
}

// A small CFF table: the Top DICT's offsets are 5-byte operands filled in once
// the layout is known; a structure left empty gets offset 0 (or the given one).
struct Builder {
  bool cid = false;
  std::string topExtra;
  std::vector<std::string> strings;
  std::string charset, encoding, fdselect;
  int charsetOffset = -1;  // >= 0: written as is
  std::vector<std::string> glyphs;

  std::string build() const {
    std::string layout[2];
    int32_t offs[4] = {0, 0, 0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      std::string top;
      if (cid) top += bytes({248, 27, 248, 28, 139, 12, 30});  // ROS 391 392 0
      top += topExtra;
      top += int5(charsetOffset >= 0 ? charsetOffset : offs[0]) + bytes({15});
      top += int5(offs[1]) + bytes({16});
      top += int5(offs[2]) + bytes({17});
      if (!fdselect.empty()) top += int5(offs[3]) + bytes({12, 37});
      std::string t = bytes({1, 0, 4, 4}) + cffIndex({"Test"}) + cffIndex({top}) + cffIndex(strings) + cffIndex({});
      const std::string* parts[4] = {&charset, &encoding, &t /*charstrings*/, &fdselect};
      std::string charStrings = cffIndex(glyphs);
      for (int k = 0; k < 4; ++k) {
        const std::string& body = k == 2 ? charStrings : *parts[k];
        if (body.empty() && k != 2) continue;
        offs[k] = int32_t(t.size());
        t += body;
      }
      layout[pass] = t;
    }
    return layout[1];
  }
};

bool readTable(const std::string& table, FS_CFFData& data) {
  QXStrStream in(table, false);
  return data.read(in, 0, table.size());
}

TEST(CFFData, CIDKeyedFormat2Charset) {
  Builder b;
  b.cid = true;
  b.strings = {"Adobe", "Identity"};
  // ItalicAngle -12.5 (a real), FontBBox with reals.
  b.topExtra = bytes({30, 0xE1, 0x2A, 0x5F, 12, 2}) + bytes({30, 0x1A, 0x5F, 139, 139, 30, 0x2A, 0x5F, 5});
  b.charset = bytes({2, 0, 1, 0x23, 0x28});  // format 2: first 1, nLeft 9000
  b.glyphs.assign(9002, bytes({14}));
  FS_CFFData data;
  ASSERT_TRUE(readTable(b.build(), data));
  EXPECT_TRUE(data.isCIDKeyed);
  EXPECT_STREQ(data.getString(data.registrySID), "Adobe");
  EXPECT_STREQ(data.getString(data.orderingSID), "Identity");
  EXPECT_EQ(data.getString(400), nullptr);
  EXPECT_EQ(data.getGlyphIDFromCID(1), 1);
  EXPECT_EQ(data.getGlyphIDFromCID(9001), 9001);
  EXPECT_EQ(data.getGlyphIDFromCID(9002), 0xFFFF);
  EXPECT_EQ(data.getGlyphIDFromCID(0), 0xFFFF);
  EXPECT_EQ(data.getStringID(100), 100);
  EXPECT_EQ(data.getStringID(0), 0);
  QXValue angle = FS_GetKeywordItem(data.topDict, FS_T1K_ItalicAngle);
  EXPECT_TRUE(angle.isInteger());
  EXPECT_EQ(angle.getIntegerValue(), -13);
  QXValue bbox = FS_GetKeywordItem(data.topDict, FS_T1K_FontBBox);
  EXPECT_TRUE(item(bbox, 1).isReal());
  EXPECT_DOUBLE_EQ(item(bbox, 1).getRealValue(), 1.5);
  EXPECT_EQ(item(bbox, 2).getIntegerValue(), 0);
  EXPECT_DOUBLE_EQ(item(bbox, 4).getRealValue(), 2.5);
  EXPECT_FALSE(FS_HasKeywordItem(data.topDict, FS_T1K_UniqueID));
}

TEST(CFFData, PredefinedCharsetsAndEncodingRanges) {
  for (int predefined : {0, 1, 2}) {
    Builder b;
    b.charsetOffset = predefined;
    b.glyphs.assign(3, bytes({14}));
    b.encoding = bytes({1, 2, 0, 255, 65, 1});  // ranges {0, 255} and {65, 1}
    FS_CFFData data;
    ASSERT_TRUE(readTable(b.build(), data));
    EXPECT_EQ(data.getStringID(1), 0);
    EXPECT_EQ(data.getGlyphIDFromCID(1), 0xFFFF);
    EXPECT_TRUE(data.strings.empty());
    ASSERT_EQ(data.encodingCodes.size(), 258u);
    EXPECT_EQ(data.encodingCodes[255], 255);
    EXPECT_EQ(data.encodingCodes[257], 66);
  }
}

TEST(CFFData, Format0And1Charsets) {
  Builder b;
  b.strings = {"alpha"};
  b.charset = bytes({0, 0, 34, 1, 135});  // glyph 1 "A", glyph 2 "alpha"
  b.glyphs.assign(3, bytes({14}));
  FS_CFFData data;
  ASSERT_TRUE(readTable(b.build(), data));
  EXPECT_STREQ(data.getString(data.getStringID(1)), "A");
  EXPECT_STREQ(data.getString(data.getStringID(2)), "alpha");
  EXPECT_EQ(data.getGlyphIDFromCID(391), 2);

  // One glyph only: a format 1 charset is not read at all.
  Builder one;
  one.charset = bytes({1});
  one.glyphs = {bytes({14})};
  FS_CFFData d1;
  ASSERT_TRUE(readTable(one.build(), d1));
  EXPECT_TRUE(d1.glyphToID.getRanges().empty());
}

TEST(CFFData, FDSelectFormats) {
  Builder b;
  b.cid = true;
  b.strings = {"Adobe", "Identity"};
  b.charset = bytes({2, 0, 1, 0, 3});
  b.glyphs.assign(5, bytes({14}));
  b.fdselect = bytes({0, 0, 1, 1, 2, 0});  // format 0: one index per glyph
  std::string table = b.build();
  FS_CFFData data;
  ASSERT_TRUE(readTable(table, data));
  QXStrStream in(table, false);
  FS_CFFTable t;
  ASSERT_TRUE(FS_CFFTable::locate(in, 0, table.size(), t));
  FS_CFFFDSelect select;
  ASSERT_TRUE(FS_ReadCFFFDSelect(t, data, select));
  const int kFD0[] = {0, 1, 1, 2, 0};
  for (int g = 0; g < 5; ++g) EXPECT_EQ(select.lookup(uint16_t(g)), kFD0[g]) << g;
  EXPECT_EQ(select.lookup(5), 255);

  b.fdselect = bytes({3, 0, 2, 0, 0, 1, 0, 2, 0, 0, 5});  // format 3: [0,2) -> 1, [2,5) -> 0
  table = b.build();
  FS_CFFData d3;
  ASSERT_TRUE(readTable(table, d3));
  QXStrStream in3(table, false);
  ASSERT_TRUE(FS_CFFTable::locate(in3, 0, table.size(), t));
  ASSERT_TRUE(FS_ReadCFFFDSelect(t, d3, select));
  const int kFD3[] = {1, 1, 0, 0, 0};
  for (int g = 0; g < 5; ++g) EXPECT_EQ(select.lookup(uint16_t(g)), kFD3[g]) << g;

  b.fdselect = bytes({4, 0, 0});
  table = b.build();
  FS_CFFData d4;
  ASSERT_TRUE(readTable(table, d4));
  QXStrStream in4(table, false);
  ASSERT_TRUE(FS_CFFTable::locate(in4, 0, table.size(), t));
  EXPECT_FALSE(FS_ReadCFFFDSelect(t, d4, select));
}

TEST(CFFData, PrivateDict) {
  // BlueValues -20 20 480 20, BlueScale 0.039625, ForceBold 1, Subrs 23, nominalWidthX 500.
  std::string priv = bytes({119, 159, 248, 116, 159, 6, 30, 0xA0, 0x39, 0x62, 0x5F, 12, 9, 140, 12, 14,
                            160, 19, 248, 136, 21});
  std::string table = priv + cffIndex({bytes({11}), bytes({11})});
  QXStrStream in(table, false);
  FS_CFFTable t;
  ASSERT_TRUE(FS_CFFTable::locate(in, 0, table.size(), t));
  QXValue dict;
  ASSERT_TRUE(FS_ReadCFFPrivateDict(t, 0, uint32_t(priv.size()), dict));
  QXValue blues = FS_GetKeywordItem(dict, FS_T1K_BlueValues);
  EXPECT_EQ(item(blues, 1).getIntegerValue(), -20);
  EXPECT_EQ(item(blues, 2).getIntegerValue(), 0);
  EXPECT_EQ(item(blues, 3).getIntegerValue(), 480);
  EXPECT_EQ(item(blues, 4).getIntegerValue(), 500);
  EXPECT_DOUBLE_EQ(FS_GetKeywordItem(dict, FS_T1K_BlueScale).getRealValue(), 0.039625);
  EXPECT_TRUE(FS_GetKeywordItem(dict, FS_T1K_ForceBold).isTrue());
  EXPECT_EQ(FS_GetKeywordItem(dict, FS_T1K_nominalWidthX).getIntegerValue(), 500);
  EXPECT_EQ(FS_GetKeywordItem(dict, FS_T1K_Subrs).getIntegerValue(), int(priv.size()));
  std::vector<std::string> subrs;
  ASSERT_TRUE(FS_ReadCFFLocalSubrs(t, 0, dict, subrs));
  EXPECT_EQ(subrs.size(), 2u);
  EXPECT_FALSE(FS_ReadCFFPrivateDict(t, 0, 0, dict));
  EXPECT_FALSE(FS_ReadCFFPrivateDict(t, 10, uint32_t(table.size()), dict));
}

// Counts and offsets are checked against the table: a damaged table fails
// without reading past it, whatever its length.
TEST(CFFData, DamagedTablesFail) {
  Builder b;
  b.strings = {"alpha", "beta"};
  b.charset = bytes({0, 0, 34, 1, 135});
  b.glyphs.assign(3, bytes({139, 14}));
  const std::string good = b.build();
  FS_CFFData ok;
  ASSERT_TRUE(readTable(good, ok));

  // Every truncation of what the reader reads (charstrings are read later).
  const size_t read = size_t(ok.topInt(FS_T1K_CharStrings)) + 2;
  for (size_t n = 0; n < read; ++n) {
    FS_CFFData d;
    EXPECT_FALSE(readTable(good.substr(0, n), d)) << n;
  }
  // An INDEX whose last offset runs past the table; offsets that fall back.
  std::string bigString = good;
  size_t at = good.find("alphabeta");
  ASSERT_NE(at, std::string::npos);
  bigString[at - 1] = char(0xF0);  // last offset of the String INDEX (offSize 1)
  FS_CFFData d1;
  EXPECT_FALSE(readTable(bigString, d1));
  std::string falling = good;
  falling[at - 2] = char(0x0B);  // middle offset beyond the last
  FS_CFFData d2;
  EXPECT_FALSE(readTable(falling, d2));
  // The same table inside a longer stream, bounded by its length.
  std::string padded = good + std::string(100, '\0');
  QXStrStream in(padded, false);
  FS_CFFData d3;
  EXPECT_FALSE(d3.read(in, 0, read - 1));
  FS_CFFData d4;
  EXPECT_TRUE(d4.read(in, 0, good.size()));
}

TEST(CFFIndex, CopyAndElements) {
  std::string index = cffIndex({"ab", "", "cde"});
  std::string src = index + "tail";
  QXStrStream in(src, false);
  QXMemStream out;
  FS_CFFIndex header;
  ASSERT_TRUE(header.copy(out, in));
  std::string copied;
  out.appendToString(copied);
  EXPECT_EQ(copied, index);
  EXPECT_EQ(header.count(), 3);

  QXStrStream in2(src, false);
  FS_CFFTable t;
  ASSERT_TRUE(FS_CFFTable::locate(in2, 0, src.size(), t));
  FS_CFFIndexInfo info;
  ASSERT_TRUE(FS_ReadCFFIndex(t, 0, info));
  std::string e;
  ASSERT_TRUE(FS_ReadCFFIndexElement(t, info, 2, e));
  EXPECT_EQ(e, "cde");
  ASSERT_TRUE(FS_ReadCFFIndexElement(t, info, 1, e));
  EXPECT_EQ(e, "");
  EXPECT_FALSE(FS_ReadCFFIndexElement(t, info, 3, e));
  EXPECT_EQ(info.end(), index.size());

  // A copy whose data would run past the source.
  std::string shortSrc = index.substr(0, index.size() - 1);
  QXStrStream in3(shortSrc, false);
  QXMemStream out3;
  EXPECT_FALSE(header.copy(out3, in3));
  // offSize 5 is no INDEX.
  std::string bad = bytes({0, 1, 5, 0, 0, 0, 0, 1});
  QXStrStream in4(bad, false);
  ASSERT_TRUE(FS_CFFTable::locate(in4, 0, bad.size(), t));
  EXPECT_FALSE(FS_ReadCFFIndex(t, 0, info));
}

}  // namespace

namespace {

TEST(CFFCodes, GlyphAndCharacterCodes) {
  Builder b;
  b.strings = {"alpha.alt"};
  b.charset = bytes({0, 0, 34, 1, 135, 0, 1});  // glyph 1 "A", glyph 2 "alpha.alt", glyph 3 "space"
  b.glyphs.assign(4, bytes({14}));
  FS_CFFData data;
  ASSERT_TRUE(readTable(b.build(), data));
  EXPECT_EQ(FS_CFFEncodingScheme(data), FS_ENC_STANDARD);
  Type1CMap book;
  EXPECT_EQ(FS_CFFType1GlyphIDCode(book, data, 1), 65);
  EXPECT_EQ(FS_CFFType1GlyphIDCode(book, data, 2), 128);
  EXPECT_EQ(FS_CFFType1GlyphIDCode(book, data, 2), 128);
  EXPECT_EQ(FS_CFFType1GlyphIDCode(book, data, 0), 0);  // .notdef has no name
  EXPECT_EQ(FS_CFFType1GlyphIDCode(book, data, 0xFFFF), 0);
  std::string name;
  EXPECT_TRUE(book.getGlyphName(0, 128, name));
  EXPECT_EQ(name, "alpha.alt");

  // Characters: a StandardEncoding name at its own code keeps the code; any
  // other character gets the next free code.
  Type1CMap chars;
  EXPECT_EQ(FS_CFFType1CharCode(chars, data, FS_ENC_STANDARD, 32, 3), 32);
  EXPECT_EQ(FS_CFFType1CharCode(chars, data, FS_ENC_STANDARD, 0x391, 1), 128);  // "A" not at its code
  EXPECT_EQ(FS_CFFType1CharCode(chars, data, FS_ENC_STANDARD, 0x3B1, 2), 129);
  EXPECT_EQ(FS_CFFType1CharCode(chars, data, FS_ENC_STANDARD, 0x3B1, 2), 129);
  EXPECT_EQ(FS_CFFType1CharCode(chars, data, FS_ENC_STANDARD, 0x4E00, 0xFFFF), 0);
}

}  // namespace

}  // namespace cff_table_test
