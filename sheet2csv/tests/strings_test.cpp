// BIFF8 strings in code page 932, and the shared string table across CONTINUE records.
#include "support.h"

#include <sheet2csv/biff_strings.h>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

std::string decode(uint8_t option, const std::string& body, uint16_t count) {
  char out[256];
  biff_string_to_mb(out, sizeof out, option, count, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  return out;
}

TEST(BiffString, BothWidthsAndSubstitutes) {
  biff_reset_unmapped();
  EXPECT_EQ(decode(0, "abc", 3), "abc");
  EXPECT_EQ(decode(1, std::string("a\0b\0c\0", 6), 3), "abc");
  EXPECT_EQ(biff_unmapped_count(), 0u);
  struct Case {
    std::u16string unit;
    const char* sjis;
  };
  const Case cases[] = {
      {u"\u65e5", "\x93\xfa"},   // a kanji
      {u"\u301c", "\x81\x60"},   // wave dash onto its look-alike
      {u"\u2212", "\x81\x7c"},   // minus sign
      {u"\u2014", "\x81\x5c"},   // em dash
      {u"\uff76", "\xb6"},       // half-width katakana
      {u"\u0101", "\x81\xac"},   // no code: GETA MARK
      // Latin-1 signs the code page lacks: their look-alikes, never "="
      {u"\u00a2", "\x81\x91"},   // cent: full-width cent
      {u"\u00a3", "\x81\x92"},   // pound
      {u"\u00ac", "\x81\xca"},   // not sign
      {u"\u00a5", "\x81\x8f"},   // yen: full-width yen, not the backslash byte
      {u"\u00e9", "e"},          // letters lose their accents
      {u"\u00a0", " "},          // no-break space
      {u"\u00bd", "\x81\xac"},   // no look-alike: GETA MARK
      {std::u16string(1, u'\0'), "\x81\xac"},
      {u"\xd83d", "\x81\xac"},   // half a surrogate pair
  };
  for (const Case& c : cases) {
    std::string body(reinterpret_cast<const char*>(c.unit.data()), 2);
    EXPECT_EQ(Hex(decode(1, body, 1)), Hex(c.sjis)) << Hex(body);
  }
  EXPECT_EQ(decode(0, std::string("\xa2" "5 \xa3" "5 \xac" "x \xa5" "100", 13), 13),
            "\x81\x91" "5 \x81\x92" "5 \x81\xca" "x \x81\x8f" "100");
  EXPECT_EQ(biff_unmapped_count(), 4u);  // each geta mark is counted
  // Characters the source does not hold are not read.
  EXPECT_EQ(decode(1, std::string("a\0b", 3), 5), "a");
}

TEST(BiffString, EncodesGeneralCompressedAndKanjiWide) {
  uint8_t out[64];
  bool wide = true;
  EXPECT_EQ(mb_to_biff_string(out, sizeof out, 7, "General", &wide), 7u);
  EXPECT_FALSE(wide);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 7), "General");
  const char* text = "\x93\xfa\x96\x7b" "a";  // 日本a
  EXPECT_EQ(mb_to_biff_string(out, sizeof out, 5, text, &wide), 6u);
  EXPECT_TRUE(wide);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(out), 6)), "e5652c676100");
}

// A workbook whose SST is given as records, with one LABELSST per string index.
BookDump readSst(const std::string& sstRecords, uint32_t cells) {
  std::string body;
  for (uint32_t i = 0; i < cells; ++i) body += Record(0x00FD, Bytes().u16(i).u16(0).u16(0).u32(i));
  Scratch s;
  return ReadAll(s.write("sst.xls", Workbook8(sstRecords, {body})));
}

std::vector<std::string> texts(const BookDump& d) {
  std::vector<std::string> t;
  if (d.sheets.empty()) return t;
  for (const CellValue& v : d.sheets[0].values) t.push_back(Utf8(v.text));
  return t;
}

std::string sst(uint32_t count, const std::string& strings) {
  return Record(0x00FC, Bytes().u32(count).u32(count).raw(strings));
}

TEST(SharedStrings, WidthChangesInAContinue) {
  // "abc" 8-bit in the SST, then "日本" as UTF-16 in the CONTINUE.
  std::string first = Bytes().u16(5).u8(0).raw("abc").b;
  std::string cont = Bytes().u8(1).u16(0x65e5).u16(0x672c).b + Bytes().str8("next").b;
  BookDump d = readSst(sst(2, first) + Record(0x003C, cont), 2);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(texts(d), (std::vector<std::string>{"abc日本", "next"}));
}

TEST(SharedStrings, RunsAndPhoneticBytesCutByTheRecordEnd) {
  // A rich string with two runs, the second cut off; a phonetic block running over.
  Bytes rich;
  rich.u16(2).u8(0x08).u16(2).raw("ab").u16(0).u16(5).u16(1);  // the second run's font is in the CONTINUE
  Bytes cont1;
  cont1.u16(7).u16(2).u8(0x04).u32(10).raw("cd").raw(std::string(4, 'p'));
  Bytes cont2;
  cont2.raw(std::string(6, 'p')).str8("ef");
  BookDump d = readSst(sst(3, rich.b) + Record(0x003C, cont1) + Record(0x003C, cont2), 3);
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.sheets[0].values.size(), 3u);
  EXPECT_EQ(d.sheets[0].items[0].kind, kRichLabel);
  ASSERT_EQ(d.sheets[0].values[0].runs.size(), 2u);
  EXPECT_EQ(d.sheets[0].values[0].runs[0].font, 5);
  EXPECT_EQ(d.sheets[0].values[0].runs[1].offset, 1);
  EXPECT_EQ(d.sheets[0].values[0].runs[1].font, 7);
  EXPECT_EQ(texts(d), (std::vector<std::string>{"ab", "cd", "ef"}));
}

TEST(SharedStrings, StringEndingAtTheRecordEndAndATableWithoutContinue) {
  BookDump d = readSst(sst(2, Bytes().str8("one").b) + Record(0x003C, Bytes().str8("two").b), 2);
  EXPECT_EQ(texts(d), (std::vector<std::string>{"one", "two"}));
  // The record after the table is handled as usual: here a CODEPAGE.
  d = readSst(sst(1, Bytes().str8("solo").b) + Record(0x0042, Bytes().u16(1200)), 1);
  EXPECT_EQ(texts(d), (std::vector<std::string>{"solo"}));
  EXPECT_EQ(d.book.codePage, 1200);
}

TEST(SharedStrings, LongTextAcrossManyContinues) {
  std::u16string text;
  for (int i = 0; i < 9000; ++i) text += static_cast<char16_t>(0x3042 + i % 80);
  Bytes all;
  all.str16(text);
  // The header and the first characters in the SST, the rest in CONTINUEs of 2000 bytes.
  std::string chars = all.b.substr(3);
  std::string records = sst(1, all.b.substr(0, 3) + chars.substr(0, 2000));
  for (size_t at = 2000; at < chars.size(); at += 2000)
    records += Record(0x003C, "\x01" + chars.substr(at, 2000));
  BookDump d = readSst(records, 1);
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.sheets[0].values.size(), 1u);
  EXPECT_EQ(d.sheets[0].values[0].text.size(), 18000u);
}

TEST(SharedStrings, MalformedTablesFailWith12) {
  struct Case {
    const char* what;
    std::string records;
    int16_t open;
  };
  const Case cases[] = {
      {"more strings than announced", sst(1, Bytes().str8("a").str8("b").b), 12},
      {"header split across records", sst(2, Bytes().str8("a").b + "\x02") + Record(0x003C, std::string("\x00\x00", 2)), 12},
      {"continue without the option byte", sst(1, Bytes().u16(4).u8(0).raw("ab").b) + Record(0x003C, ""), 12},
      {"2^32-1 announced, slots bounded by the stream", sst(0xFFFFFFFFu, Bytes().str8("z").b), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookDump d = readSst(c.records, 1);
    EXPECT_EQ(d.open, c.open);
    EXPECT_EQ(d.close, c.open);
  }
}

TEST(SharedStrings, CopiesAreCutOnCharacterBoundaries) {
  Scratch s;
  std::string path = s.write("cut.xls", Workbook8(sst(1, Bytes().str16(u"\u65e5\u672ca").b), {""}));
  BookInfo book;
  BookModel* m = wb_open(path.c_str(), &book);
  ASSERT_NE(m, nullptr);
  char buf[8];
  EXPECT_EQ(sst_text(0, nullptr, 0), 5u);
  EXPECT_EQ(sst_text(0, buf, 3), 2u);  // the cut would split the second kanji
  EXPECT_EQ(Hex(buf), "93fa");
  EXPECT_EQ(sst_text(0, buf, 5), 5u);
  EXPECT_EQ(sst_text(7, buf, 5), 0u);
  EXPECT_EQ(buf[0], 0);
  wb_close(m);
}

TEST(SharedStrings, IndexOutOfRangeGivesEmptyText) {
  BookDump d = readSst(sst(1, Bytes().str8("x").b), 3);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(texts(d), (std::vector<std::string>{"x", "", ""}));
  EXPECT_EQ(d.sheets[0].items[2].kind, kLabel);
  EXPECT_EQ(d.sheets[0].values[2].length, 0);
}

}  // namespace
