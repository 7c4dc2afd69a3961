// Workbook tables, settings, number format analysis, formula tokens, names and
// external references.
#include "support.h"

#include <sheet2csv/formula.h>

namespace tables_test {

namespace {

using namespace sheet2csv;
using namespace s2ctest;

std::string font8(const std::string& name, uint16_t colour = 0x7FFF, uint8_t family = 0, uint8_t charset = 0) {
  return Record(0x0031, Bytes().u16(200).u16(0).u16(colour).u16(400).u16(0).u8(0).u8(family).u8(charset).u8(0)
                            .u8(static_cast<unsigned>(name.size())).u8(0).raw(name));
}
std::string xf8(uint16_t format, uint16_t font = 0, uint8_t rotation = 0, uint16_t type = 0) {
  return Record(0x00E0, Bytes().u16(font).u16(format).u16(type).u8(0x20).u8(rotation).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0));
}
std::string format8(uint16_t index, const std::string& text) { return Record(0x041E, Bytes().u16(index).str8(text)); }
std::string format16(uint16_t index, const std::u16string& text) { return Record(0x041E, Bytes().u16(index).str16(text)); }
std::string number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  return Record(0x0203, Bytes().u16(row).u16(col).u16(xf).f64(v));
}
std::string formula(uint16_t row, uint16_t col, const std::string& tokens) {
  return Record(0x0006, Bytes().u16(row).u16(col).u16(0).f64(0).u16(0).u32(0)
                            .u16(static_cast<unsigned>(tokens.size())).raw(tokens));
}

BookDump read(const std::string& globals, const std::vector<std::string>& sheets, bool biff5 = false,
              const std::string& after = "") {
  Scratch s;
  return ReadAll(s.write("book.xls", Workbook8(globals, sheets, biff5, after)));
}

std::string formatOf(const BookDump& d, uint16_t xf) { return Utf8(d.formats.at(d.xfs.at(xf).format).text); }

TEST(Tables, FontsFormatsAndExtendedFormats) {
  std::string globals = font8("F0") + font8("F1", 10) + font8("F2") + font8("F3") + font8("F5", 8, 0x10) +
                        format8(5, "$#,##0") + format8(164, "0.000") +
                        xf8(5) + xf8(27) + xf8(164) + xf8(0, 0, 90) + xf8(0, 0, 255) + xf8(0, 0, 30) +
                        format16(165, u"yyyy\"\u5e74\"m\"\u6708\"d\"\u65e5\"") + xf8(165, 2) + xf8(31, 1, 0, 4) +
                        format8(57, "yyyy/mm/dd") + xf8(57) + format8(50, "0.0") + xf8(50);
  BookDump d = read(globals, {number(0, 0, 0, 1)});
  ASSERT_EQ(d.open, 0);
  // Five FONT records: entry 4 is a copy of entry 0, entry 5 the fifth record.
  ASSERT_GE(d.fonts.size(), 6u);
  EXPECT_EQ(d.fonts[4].name, "F0");
  EXPECT_EQ(d.fonts[5].name, "F5");
  EXPECT_EQ(d.fonts[0].colourGiven, 0);
  EXPECT_EQ(d.fonts[1].colour, 2);
  EXPECT_EQ(d.fonts[1].colourGiven, 1);
  EXPECT_TRUE(d.book.hasFont0);
  EXPECT_EQ(d.book.font0.name, "F0");
  // The built-in list's yen text wins over the workbook's own for the currency index 5;
  // for any other index the workbook's text wins (57: not the era format). 27 falls
  // back to position 0.
  EXPECT_EQ(d.formats.at(d.xfs.at(0).format).text, "\"\\\"#,##0;\"\\\"\\-#,##0");  // 0x5C: the yen sign
  EXPECT_EQ(d.xfs[1].format, 0);
  EXPECT_EQ(formatOf(d, 2), "0.000");
  EXPECT_EQ(d.xfs[3].orientation, 2);
  EXPECT_EQ(d.xfs[4].orientation, 1);
  EXPECT_EQ(d.xfs[5].orientation, 0);
  // A Japanese date format gives its cell format a Japanese copy of its font.
  const FontEntry& jp = d.fonts.at(d.xfs[6].font);
  EXPECT_EQ(jp.charset, 128);
  EXPECT_EQ(Utf8(jp.name), "ＭＳ ゴシック");
  EXPECT_EQ(jp.position, d.xfs[6].font);
  // A style entry keeps its font.
  EXPECT_EQ(d.xfs[7].font, 1);
  EXPECT_EQ(formatOf(d, 8), "yyyy/mm/dd");
  EXPECT_EQ(formatOf(d, 9), "0.0");
  EXPECT_EQ(d.formats.size(), 48u + 5u);  // the built-in list, then the workbook's
}

TEST(Tables, RomanFontsGetMinchoAndPatternsColoursAndLinesAreMapped) {
  // A cell XF with a solid fill (pattern 1), pattern colour 10, background 64, and
  // a thin bottom line of colour 12.
  std::string xf = Record(0x00E0, Bytes().u16(0).u16(31).u16(0).u8(0x20).u8(0).u8(0).u8(0)
                                      .u16(0x1000).u16(0).u32(12u << 7 | 1u << 26).u16(10 | 64 << 7));
  BookDump d = read(font8("Times", 0x7FFF, 0x10) + xf, {number(0, 0, 0, 1)});
  ASSERT_EQ(d.open, 0);
  const XfEntry& x = d.xfs.at(0);
  EXPECT_EQ(Utf8(d.fonts.at(x.font).name), "ＭＳ 明朝");
  EXPECT_EQ(x.pattern, 1);
  EXPECT_EQ(x.patternColour, 2);
  EXPECT_EQ(x.patternBackground, 0);
  EXPECT_EQ(x.flags & 0x0C, 0x04);
  EXPECT_EQ(x.bottomStyle, 8);
  EXPECT_EQ(x.bottomColour, 4);
  EXPECT_EQ(x.flags & 0xF0, 0xF0);  // line colours 0 are not automatic (64)
}

TEST(FormatAnalysis, Bits) {
  struct Case {
    const char* text;
    bool biff8;
    uint16_t bits;
  };
  const Case cases[] = {
      {"yyyy/m/d", true, 2},  {"h:mm:ss", true, 2},  {"[h]:mm:ss", true, 2},
      {"ggge\"\x94\x4e\"m\"\x8c\x8e\"d\"\x93\xfa\"", true, 3},
      {"[DBNum1]General", true, 1},
      {"#,##0.00", true, 0},  {"0.00E+00", true, 0}, {"@", true, 0}, {"General", true, 0},
      {"d\\-mmm\\-yy", true, 2}, {"d-mmm", true, 2},
      {"0 a", true, 0}, {"0a", true, 0}, {"0;0;0;0;yyyy", true, 0}, {"0;0;0;yyyy", true, 2},
      {"[$-411]yyyy", true, 2}, {"[$-411]yyyy", false, 0}, {"[Red][<=10]0;yyyy", true, 2},
      {"[Color17]yyyy", true, 0}, {"aaaa", false, 3}, {"y", true, 0}, {"#\\ ?/10 mm", true, 0},
      {"# ?/10", true, 0}, {"#?/10mm", true, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(analyse_format(c.text, c.biff8), c.bits) << c.text << " " << c.biff8;
}

TEST(Settings, SheetSettingsRecords) {
  std::string header = Bytes().u16(200).u8(1).b;
  for (int i = 0; i < 200; ++i) header += std::string("\xe5\x65", 2);  // 旅 x 200
  std::string sheet = Record(0x0055, Bytes().u16(8)) + Record(0x0099, Bytes().u16(2340)) +
                      Record(0x00A1, Bytes().u16(9).u16(100).u16(1).u16(1).u16(1).u16(0).u16(600).u16(600).f64(0.5).f64(0.5).u16(1)) +
                      Record(0x00E5, Bytes().u16(3).u16(0).u16(1).u16(0).u16(1).u16(2).u16(2).u16(0).u16(3).u16(4).u16(5).u16(0).u16(0)) +
                      Record(0x00E5, Bytes().u16(2).u16(9).u16(9).u16(1).u16(2).u16(7).u16(8).u16(0).u16(0)) +
                      Record(0x0014, header) + Record(0x001B, Bytes().u16(2).u16(10).u16(0).u16(255).u16(20).u16(0).u16(255)) +
                      Record(0x0026, Bytes().f64(1.5)) + number(0, 0, 0, 1);
  std::string reverse = Record(0x0099, Bytes().u16(2340)) + Record(0x0055, Bytes().u16(8)) +
                        Record(0x00A1, Bytes().u16(5).raw(std::string(32, '\0')));
  std::string writeAccess = Bytes().u16(40).u8(0).raw(std::string(40, 'w')).b;
  BookDump d = read(font8("A") + xf8(0) + Record(0x005C, writeAccess), {sheet, reverse});
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.sheets.size(), 2u);
  const SheetInfo& a = d.sheets[0].info;
  EXPECT_EQ(a.defaultColumnWidth, 2340);
  EXPECT_EQ(a.paperSize, 2);
  EXPECT_EQ(a.mergedCount, 5);
  ASSERT_EQ(a.merged.size(), 5u);
  EXPECT_EQ(a.merged[3].firstRow, 9);
  EXPECT_EQ(a.merged[4].lastRow, 8);
  EXPECT_EQ(a.headerLength, 144);  // 400 bytes, kept in 8 bits
  EXPECT_EQ(a.header.size(), 400u);
  EXPECT_EQ(a.horizontalBreaks, (std::vector<uint16_t>{10, 20}));
  EXPECT_EQ(a.leftMargin, 1.5);
  EXPECT_EQ(a.rightMargin, 0.787402);
  EXPECT_EQ(a.topMargin, 0.984252);
  const SheetInfo& b = d.sheets[1].info;
  EXPECT_EQ(b.defaultColumnWidth, 2048);
  EXPECT_EQ(b.paperSize, 2);
  EXPECT_EQ(std::string(d.book.userName32), std::string(32, 'w'));
  EXPECT_EQ(std::string(d.book.userName20), std::string(20, 'w'));
  EXPECT_STREQ(d.book.formatName, "EXCEL8");
  EXPECT_STREQ(d.book.converterName, "EXCEL CONV Ver2.0");
}

TEST(Settings, Biff5Dimensions) {
  std::string sheet = Record(0x0200, Bytes().u16(0).u16(10).u16(0).u16(3).u16(0)) + number(0, 0, 0, 1);
  BookDump d = read(Record(0x0031, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).raw("A")) +
                        Record(0x00E0, Bytes().u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0)),
                    {sheet}, true);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(d.sheets.at(0).info.firstRow, 0u);
  EXPECT_EQ(d.sheets.at(0).info.lastRowPlus1, 10u);
  EXPECT_STREQ(d.book.formatName, "EXCEL5");
}

std::string tokensOf(const BookDump& d, size_t item = 0) {
  const auto& v = d.sheets.at(0).values.at(item).tokens;
  return Hex(std::string(v.begin(), v.end()));
}

TEST(Formulas, Biff5ReferencePlusOne) {
  std::string tokens = Bytes().u8(0x44).u16(0xC000).u8(0).u8(0x1E).u16(1).u8(0x03).b;
  BookDump d = read(Record(0x0031, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).raw("A")) +
                        Record(0x00E0, Bytes().u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0)),
                    {formula(0, 1, tokens)}, true);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(tokensOf(d), "44000000c01e010003");
  EXPECT_EQ(d.sheets[0].values[0].tokenLength, 9);
}

TEST(Formulas, IfDistancesCountTheDecodedString) {
  // IF(A1, "日本", 1): tRef, tAttr if, tStr (UTF-16), tAttr skip, tInt, tAttr skip, tFuncVar.
  Bytes t;
  t.u8(0x24).u16(0).u16(0xC000);
  t.u8(0x19).u8(0x02).u16(4 + 6 + 4);   // to the tInt after the first skip (tStr 7 bytes + skip 4)
  t.u8(0x17).u8(2).u8(1).u16(0x65e5).u16(0x672c);
  t.u8(0x19).u8(0x08).u16(3 + 4 + 4 - 1);  // over tInt, the last skip and tFuncVar, minus one
  t.u8(0x1E).u16(1);
  t.u8(0x19).u8(0x08).u16(3);
  t.u8(0x42).u8(3).u16(1);
  t.b[7] = 11;  // from after the if to the tInt: tStr 7 + skip 4
  BookDump d = read(font8("A") + xf8(0), {formula(0, 1, t.b)});
  ASSERT_EQ(d.open, 0) << d.open;
  ASSERT_EQ(d.sheets.at(0).items.size(), 1u);
  const auto& out = d.sheets[0].values[0].tokens;
  // The string becomes ptg, length byte 4, four Shift_JIS bytes: 6 bytes instead of 7.
  EXPECT_EQ(Hex(std::string(out.begin() + 9, out.begin() + 15)), "170493fa967b");
  EXPECT_EQ(out[7] | out[8] << 8, 10);   // if: tStr 6 + skip 4
  EXPECT_EQ(out[17] | out[18] << 8, 10);  // skip: tInt 3, skip 4, tFuncVar 4, minus one
  EXPECT_EQ(out[24] | out[25] << 8, 3);
}

TEST(Formulas, ConstantArrayAndUnconvertibleTokens) {
  Bytes arr;
  arr.u8(0x60).raw(std::string(7, '\0'));
  std::string extra = Bytes().u8(1).u16(1).u8(1).f64(1.5).u8(2).u16(1).u8(0).raw("a").u8(1).f64(2.5).u8(2).u16(1).u8(0).raw("b").b;
  std::string rec = Record(0x0006, Bytes().u16(0).u16(0).u16(0).f64(0).u16(0).u32(0).u16(8).raw(arr.b).raw(extra));
  BookDump d = read(font8("A") + xf8(0), {rec});
  ASSERT_EQ(d.open, 0);
  const CellValue& v = d.sheets.at(0).values.at(0);
  EXPECT_EQ(v.tokenLength, 8);
  EXPECT_EQ(Hex(std::string(v.tokens.begin() + 8, v.tokens.begin() + 12)), "02000200");
  EXPECT_EQ(Hex(std::string(v.tokens.begin() + 21, v.tokens.begin() + 24)), "020161");
  EXPECT_EQ(v.extraLength, 4 + 9 + 3 + 9 + 3);
  struct Case {
    const char* what;
    std::string tokens;
  };
  const Case bad[] = {
      {"a token past the formula", Bytes().u8(0x1F).u32(0).b},
      {"a jump backwards", Bytes().u8(0x1E).u16(1).u8(0x19).u8(0x08).u16(0xFFF0).b},
      {"a jump past the end", Bytes().u8(0x19).u8(0x02).u16(500).b},
      {"a jump into a token", Bytes().u8(0x19).u8(0x08).u16(0).u8(0x1E).u16(1).b},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    BookDump e = read(font8("A") + xf8(0), {formula(0, 0, c.tokens) + number(1, 0, 0, 1)});
    EXPECT_EQ(e.open, 0);
    EXPECT_EQ(e.sheets.at(0).last, -10);
    EXPECT_EQ(e.close, -10);
  }
  // A token length past the record.
  std::string cut = Record(0x0006, Bytes().u16(0).u16(0).u16(0).f64(0).u16(0).u32(0).u16(900).u8(0x1E).u16(1));
  EXPECT_EQ(read(font8("A") + xf8(0), {cut}).close, -10);
}

TEST(Names, DefinedNamesAndInternalReferences) {
  // SUPBOOK for this workbook's two sheets, EXTERNSHEET 0 -> sheet 1, a NAME over it.
  std::string supbook = Record(0x01AE, Bytes().u16(2).u16(0x0401));
  std::string externsheet = Record(0x0017, Bytes().u16(1).u16(0).u16(1).u16(1));
  std::string tokens = Bytes().u8(0x3A).u16(0).u16(4).u16(0xC002).b;
  std::string name = Record(0x0018, Bytes().u16(0).u8(0).u8(2).u16(static_cast<unsigned>(tokens.size())).u16(0).u16(0)
                                        .u8(0).u8(0).u8(0).u8(0).u8(0).raw("Nm").raw(tokens));
  BookDump d = read(font8("A") + xf8(0), {number(0, 0, 0, 1), number(0, 0, 0, 2)}, false, supbook + externsheet + name);
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.book.names.size(), 1u);
  const DefinedName& n = d.book.names[0];
  EXPECT_EQ(n.name, "Nm");
  // 19 bytes: the reference is the complement of entry 1, sheet 1 - 0, then row and column.
  EXPECT_EQ(Hex(std::string(n.formula.begin(), n.formula.end())), "3afeff00000000000000000100010004" "0002c0");
  // Both sheets of this workbook are handed over.
  ASSERT_EQ(d.book.externals.size(), 2u);
  EXPECT_EQ(d.book.externals[0].text, "\x03Sheet1");
  EXPECT_EQ(d.book.externals[1].text, "\x03Sheet2");
  // A name whose formula cannot be converted fails the open.
  std::string badName = Record(0x0018, Bytes().u16(0).u8(0).u8(1).u16(2).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0)
                                           .raw("B").u8(0x18).u8(0));
  EXPECT_EQ(read(font8("A") + xf8(0) + badName, {number(0, 0, 0, 1)}).open, -10);
}

TEST(Names, ExternalWorkbookAndBiff5NameWithoutSheet) {
  // An encoded path "\x01" "C" "\x03" "dir" "\x03" "book.xls" with two sheets.
  std::string ref = std::string("\x01" "C" "\x03" "dir" "\x03" "book.xls");
  std::string supbook = Record(0x01AE, Bytes().u16(2).str8(ref).str8("S1").str8("S2"));
  BookDump d = read(font8("A") + xf8(0), {number(0, 0, 0, 1)}, false,
                    supbook + Record(0x0017, Bytes().u16(1).u16(0).u16(0).u16(0)) +
                        Record(0x0018, Bytes().u16(0).u8(0).u8(1).u16(7).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0)
                                           .raw("X").u8(0x3A).u16(0).u16(0).u16(0)));
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.book.externals.size(), 1u);  // the used sheet entry
  EXPECT_EQ(d.book.externals[0].text, std::string("\x01" "C" "\x03" "dir" "\x03" "[book.xls]S1"));
  // A path ending in a lone control byte 1 keeps it; the path was read over and over.
  const std::string cut = std::string("\x01" "book.xls" "\x01");
  BookDump c = read(font8("A") + xf8(0), {number(0, 0, 0, 1)}, false,
                    Record(0x01AE, Bytes().u16(1).str8(cut).str8("S1")) +
                        Record(0x0017, Bytes().u16(1).u16(0).u16(0).u16(0)) +
                        Record(0x0018, Bytes().u16(0).u8(0).u8(1).u16(7).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0)
                                           .raw("X").u8(0x3A).u16(0).u16(0).u16(0)));
  ASSERT_EQ(c.open, 0);
  ASSERT_EQ(c.book.externals.size(), 1u);
  EXPECT_EQ(c.book.externals[0].text, std::string("\x01" "[book.xls]" "\x01" "S1"));
  // BIFF5: an EXTERNNAME before any EXTERNSHEET has no place to go.
  std::string g5 = Record(0x0031, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).raw("A")) +
                   Record(0x0023, Bytes().u16(0).u32(0).u8(1).raw("n").u16(0));
  EXPECT_EQ(read(g5, {number(0, 0, 0, 1)}, true).open, 12);
}

TEST(Names, CachedValuesOfAnExternalSheet) {
  // An external workbook with one sheet, an XCT for it and two CRN records.
  std::string supbook = Record(0x01AE, Bytes().u16(1).str8("ext.xls").str8("S1"));
  std::string xct = Record(0x0059, Bytes().u16(2).u16(0));
  std::string crn1 = Record(0x005A, Bytes().u8(1).u8(0).u16(4).u8(1).f64(2.5).u8(2).u16(2).u8(0).raw("hi"));
  std::string crn2 = Record(0x005A, Bytes().u8(0).u8(0).u16(5).u8(4).u8(1).raw(std::string(7, '\0')));
  std::string refs = Record(0x0017, Bytes().u16(1).u16(0).u16(0).u16(0));
  std::string name = Record(0x0018, Bytes().u16(0).u8(0).u8(1).u16(7).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u8(0)
                                        .raw("X").u8(0x3A).u16(0).u16(4).u16(0));
  BookDump d = read(font8("A") + xf8(0), {number(0, 0, 0, 1)}, false, supbook + xct + crn1 + crn2 + refs + name);
  ASSERT_EQ(d.open, 0);
  ASSERT_EQ(d.book.externals.size(), 1u);
  const ExternalSheet& e = d.book.externals[0];
  EXPECT_EQ(e.text, "ext.xlsS1");
  EXPECT_EQ(e.subKind, 90);
  ASSERT_EQ(e.values.size(), 2u);
  EXPECT_EQ(e.values[0].row, 4);
  EXPECT_EQ(e.values[0].lastColumn, 1);
  // A number as 9 bytes, the text as type 2, a length byte and the bytes.
  EXPECT_EQ(Hex(std::string(e.values[0].values.begin(), e.values[0].values.end())),
            "010000000000000440" "02026869");
  EXPECT_EQ(e.values[1].values.size(), 9u);
  // Every sheet gets the list too, the entry's own position as its index.
  ASSERT_EQ(d.sheets.at(0).info.externals.size(), 2u);
  EXPECT_EQ(d.sheets[0].info.externals[0].values.size(), 2u);
}

}  // namespace

}  // namespace tables_test
