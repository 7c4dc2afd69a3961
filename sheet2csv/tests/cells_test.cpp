// Cell records and the items they give; the reader's frame: refusals, empty sheets,
// the pending record, shared and deferred formulas.
#include "support.h"

#include <sheet2csv/biff_stream.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

// A BIFF8 cell XF with the given number format.
std::string xf8(uint16_t format, uint16_t font = 0, uint8_t rotation = 0) {
  return Record(0x00E0, Bytes().u16(font).u16(format).u16(0).u8(0x20).u8(rotation).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0));
}
std::string font8(const std::string& name, uint16_t colour = 0x7FFF, uint8_t family = 0, uint8_t charset = 0) {
  return Record(0x0031, Bytes().u16(200).u16(0).u16(colour).u16(400).u16(0).u8(0).u8(family).u8(charset).u8(0)
                            .u8(static_cast<unsigned>(name.size())).u8(0).raw(name));
}
// XF 0: General; XF 1: the built-in date yyyy/m/d; XF 2: time h:mm; XF 3: [h]:mm:ss.
std::string standardGlobals(bool date1904) {
  return font8("Arial") + xf8(0) + xf8(14) + xf8(20) + xf8(46) + Record(0x0022, Bytes().u16(date1904 ? 1 : 0));
}
std::string rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t v) {
  return Record(0x027E, Bytes().u16(row).u16(col).u16(xf).u32(v));
}
std::string number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  return Record(0x0203, Bytes().u16(row).u16(col).u16(xf).f64(v));
}
// A FORMULA with a numeric cached result and the given tokens.
std::string formula(uint16_t row, uint16_t col, uint16_t xf, double result, const std::string& tokens,
                    uint16_t flags = 0) {
  return Record(0x0006, Bytes().u16(row).u16(col).u16(xf).f64(result).u16(flags).u32(0)
                            .u16(static_cast<unsigned>(tokens.size())).raw(tokens));
}
std::string formulaResult(uint16_t row, uint16_t col, const std::string& result8, const std::string& tokens) {
  return Record(0x0006, Bytes().u16(row).u16(col).u16(0).raw(result8).u16(0).u32(0)
                            .u16(static_cast<unsigned>(tokens.size())).raw(tokens));
}

BookDump read(const std::string& globals, const std::vector<std::string>& sheets) {
  Scratch s;
  return ReadAll(s.write("book.xls", Workbook8(globals, sheets)));
}


TEST(Cells, RkForms) {
  struct Case {
    uint32_t rk;
    uint16_t kind;
    double value;
  };
  const Case cases[] = {
      {2, kInteger, 0}, {0x3FF00000, kNumber, 1.0}, {0x3FF00001, kNumber, 0.01},
      {0x193, kNumber, 1.0}, {0xFFFFFFFE, kInteger, -1}, {0x7FFFFFFE, kInteger, 536870911},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rk);
    BookDump d = read(standardGlobals(false), {rk(0, 0, 0, c.rk)});
    ASSERT_EQ(d.sheets.at(0).items.size(), 1u);
    EXPECT_EQ(d.sheets[0].items[0].kind, c.kind);
    const CellValue& v = d.sheets[0].values[0];
    EXPECT_EQ(c.kind == kInteger ? v.integer : v.number, c.value);
  }
}

TEST(Cells, DatesOfA1904WorkbookMoveInEveryForm) {
  // 1000 days (1906-09-28 in the 1904 system), with a date format and without.
  const double day = 1000;
  std::string dateTokens = Bytes().u8(0x1F).f64(day).b;
  std::string sheet = rk(0, 0, 1, 0x408F4200) +            // double form: 1000.25
                      rk(1, 0, 1, (1000u << 2) | 2) +       // integer form
                      number(2, 0, 1, day) +                // NUMBER
                      Record(0x00BD, Bytes().u16(3).u16(0).u16(1).u32((1000u << 2) | 2).u16(1).u32(0x408F4200).u16(1)) +
                      formula(4, 0, 1, day, dateTokens) +   // a formula's cached result
                      number(5, 0, 2, 0.5) +                // time only: the integer part is 0
                      number(6, 0, 0, day) +                // not a date format
                      rk(7, 0, 0, (1000u << 2) | 2) +
                      number(8, 0, 3, 1.521) +              // a duration is no date
                      number(9, 0, 2, 1.5);                 // nor is a time of day past 24 hours
  for (bool mode : {false, true}) {
    SCOPED_TRACE(mode);
    BookDump d = read(standardGlobals(mode), {sheet});
    ASSERT_EQ(d.open, 0);
    EXPECT_EQ(d.date1904, mode);
    const auto& v = d.sheets.at(0).values;
    ASSERT_EQ(v.size(), 11u);
    double shift = mode ? 1462 : 0;
    EXPECT_EQ(v[0].number, 1000.25 + shift);
    EXPECT_EQ(v[1].integer, 1000 + shift);
    EXPECT_EQ(v[2].number, 1000 + shift);
    EXPECT_EQ(v[3].integer, 1000 + shift);
    EXPECT_EQ(v[4].number, 1000.25 + shift);
    double cached;
    std::memcpy(&cached, v[5].result, 8);
    EXPECT_EQ(cached, 1000 + shift);
    EXPECT_EQ(v[6].number, 0.5);
    EXPECT_EQ(v[7].number, 1000);
    EXPECT_EQ(v[8].integer, 1000);
    EXPECT_EQ(v[9].number, 1.521);
    EXPECT_EQ(v[10].number, 1.5);
  }
}

TEST(Cells, MulRkGivesOneItemPerValue) {
  std::string mulrk = Record(0x00BD, Bytes().u16(5).u16(2).u16(0).u32(0x3FF00000).u16(1).u32(6).u16(2).u32(0x193).u16(4));
  BookDump d = read(standardGlobals(false), {mulrk + number(6, 0, 0, 9)});
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 4u);
  const uint16_t xfs[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.values[i].row, 5);
    EXPECT_EQ(s.values[i].column, 2 + i);
    EXPECT_EQ(s.values[i].xf, xfs[i]);
  }
  EXPECT_EQ(s.items[1].kind, kInteger);
  EXPECT_EQ(s.values[2].number, 1.0);
  EXPECT_EQ(s.values[3].number, 9);
}

TEST(Cells, LabelOfLengthZeroGivesNoItemStringOfLengthZeroDoes) {
  std::string sheet = Record(0x0204, Bytes().u16(0).u16(0).u16(0).str8("")) +
                      formulaResult(1, 0, std::string("\0\0\0\0\0\0\xff\xff", 8), Bytes().u8(0x17).u8(0).u8(0).b) +
                      Record(0x0207, Bytes().str8("")) + Record(0x0204, Bytes().u16(2).u16(0).u16(0).str8("t"));
  BookDump d = read(standardGlobals(false), {sheet});
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 3u);
  EXPECT_EQ(s.items[0].kind, kFormula);
  EXPECT_EQ(s.items[1].kind, kStringResult);
  EXPECT_EQ(s.values[1].length, 0);
  EXPECT_EQ(s.items[1].tables.xf, nullptr);
  EXPECT_EQ(s.items[2].kind, kLabel);
  // A text result moves the cell onto a copy of its format with a Japanese font.
  uint16_t xf = s.values[0].xf;
  ASSERT_LT(xf, d.xfs.size());
  EXPECT_GE(xf, 3);
  EXPECT_EQ(d.fonts.at(d.xfs[xf].font).charset, 128);
}

TEST(Cells, SharedFormulaDefinedLaterIsDeliveredAtItsRecordOrAtTheEof) {
  // tExp to the range's first cell; the SHRFMLA holds tRefN one row up.
  std::string exp = Bytes().u8(0x01).u16(9).u16(0).b;
  std::string refUp = Bytes().u8(0x2C).u16(0xFFFF).u16(0xC000).b;
  std::string shr = Record(0x04BC, Bytes().u16(9).u16(10).u8(0).u8(0).u16(0).u16(5).raw(refUp));
  std::string sheet = formula(9, 0, 0, 1, exp, 8) + number(9, 1, 0, 2) + shr + formula(10, 0, 0, 3, exp, 8) +
                      number(11, 1, 0, 4) + formula(12, 0, 0, 5, exp, 8);  // no range holds row 12
  BookDump d = read(standardGlobals(false), {sheet});
  ASSERT_EQ(d.open, 0);
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 5u);
  std::vector<std::pair<uint16_t, uint16_t>> order;
  for (const CellValue& v : s.values) order.push_back({v.row, v.column});
  EXPECT_EQ(order, (std::vector<std::pair<uint16_t, uint16_t>>{{9, 1}, {9, 0}, {10, 0}, {11, 1}, {12, 0}}));
  // Row 10's shared tokens: a tRef to row 9, relative flags kept.
  const CellValue& r10 = s.values[2];
  EXPECT_EQ(r10.options & 8, 0);
  EXPECT_EQ(Hex(std::string(r10.tokens.begin(), r10.tokens.end())), "24090000c0");
  EXPECT_EQ(Hex(std::string(s.values[1].tokens.begin(), s.values[1].tokens.end())), "24080000c0");
  // Row 12 had no range: its own tokens at the EOF.
  EXPECT_EQ(s.values[4].tokens[0], 0x01);
  EXPECT_EQ(s.last, kEndOfCells);
}

TEST(Cells, SharedAndDeferredFormulasKeepTheirTokensWhileTheStoresGrow) {
  // Shared formulas for rows 0-149 (tokens: tInt row); then each row's cell, read back
  // from the store, followed by a new shared formula appended to it. Both stores spill
  // past their 2084-byte buffers.
  std::string exp = Bytes().u8(0x01).u16(0).u16(0).b;
  auto shared = [](uint16_t first, uint16_t last, uint16_t tag) {
    return Record(0x04BC, Bytes().u16(first).u16(last).u8(0).u8(0).u16(0).u16(3).u8(0x1E).u16(tag));
  };
  std::string sheet;
  for (uint16_t r = 0; r < 150; ++r) sheet += shared(r, r, r);
  for (uint16_t r = 0; r < 150; ++r) sheet += formula(r, 0, 0, 0, exp, 8) + shared(200 + r, 200 + r, 200 + r);
  for (uint16_t r = 0; r < 150; ++r) sheet += formula(200 + r, 0, 0, 0, exp, 8);
  // Deferred cells: one delivered, then another deferred while an earlier one waits.
  for (uint16_t r = 0; r < 100; ++r) sheet += formula(400 + r, 0, 0, 0, exp, 8);
  sheet += shared(400, 400, 400) + formula(500, 0, 0, 0, exp, 8) + shared(401, 500, 401);
  BookDump d = read(standardGlobals(false), {sheet});
  ASSERT_EQ(d.open, 0);
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 401u);
  for (size_t i = 0; i < s.values.size(); ++i) {
    const CellValue& v = s.values[i];
    SCOPED_TRACE(std::to_string(i) + " row " + std::to_string(v.row));
    if (v.row > 401) {
      // One waiting cell is delivered per SHRFMLA; the others come at the EOF with their own tokens.
      EXPECT_EQ(v.tokens.size(), 5u);
      continue;
    }
    ASSERT_EQ(v.tokens.size(), 3u);
    EXPECT_EQ(v.tokens[1] | v.tokens[2] << 8, v.row);
  }
  EXPECT_EQ(s.values[300].row, 400);
  EXPECT_EQ(s.values[301].row, 401);
  EXPECT_EQ(s.values[400].row, 500);
  EXPECT_EQ(d.close, 0);
}

TEST(Cells, DeferredFormulaThatFailsIsSkippedButFailsTheClose) {
  std::string bad = Bytes().u8(0x1F).u32(0).b;  // a number token cut short
  std::string sheet = formula(0, 0, 0, 1, bad, 8) + formula(1, 0, 0, 2, Bytes().u8(0x1E).u16(4).b, 8) + number(2, 0, 0, 3);
  BookDump d = read(standardGlobals(false), {sheet, number(0, 0, 0, 9)});
  ASSERT_EQ(d.sheets.size(), 2u);
  const auto& s = d.sheets[0];
  ASSERT_EQ(s.items.size(), 2u);  // the number, then the good deferred formula
  EXPECT_EQ(s.values[1].row, 1);
  EXPECT_EQ(s.last, kEndOfCells);
  EXPECT_EQ(s.end, 0);
  EXPECT_EQ(d.sheets[1].items.size(), 1u);
  EXPECT_EQ(d.close, -10);
}

TEST(Cells, FormulaWithATokenTheReaderDoesNotKnowBecomesItsCachedResult) {
  // Excel 97's natural-language tokens (0x18 0x0A and its kind), alone, after other
  // tokens, in a shared formula and in an array formula.
  std::string elf = Bytes().u8(0x18).u8(0x0A).u16(0).u16(0).b;
  std::string mixed = Bytes().u8(0x1E).u16(2).raw(elf).u8(0x03).b;
  std::string shrfmla = Record(0x04BC, Bytes().u16(3).u16(4).u8(0).u8(0).u16(0).u16(static_cast<unsigned>(elf.size())).raw(elf));
  std::string array = Record(0x0221, Bytes().u16(5).u16(5).u8(1).u8(1).u16(0).u32(0).u16(static_cast<unsigned>(elf.size())).raw(elf));
  std::string sheet = formula(0, 0, 0, 1.5, elf) + formula(1, 0, 1, 45000, mixed) +
                      formulaResult(2, 0, std::string("\0\0\0\0\0\0\xff\xff", 8), elf) + Record(0x0207, Bytes().str8("t")) +
                      formula(3, 0, 0, 7, Bytes().u8(0x01).u16(3).u16(0).b, 8) + shrfmla +
                      formula(4, 0, 0, 8, Bytes().u8(0x01).u16(3).u16(0).b, 8) +
                      formula(5, 1, 0, 9, elf) + array + number(6, 0, 0, 10);
  BookDump d = read(standardGlobals(false), {sheet});
  ASSERT_EQ(d.open, 0);
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 8u);
  const uint16_t kinds[] = {kNumber, kNumber, kBlank, kStringResult, kNumber, kNumber, kNumber, kNumber};
  const double values[] = {1.5, 45000, 0, 0, 7, 8, 9, 10};
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.items[i].kind, kinds[i]);
    if (kinds[i] == kNumber) { EXPECT_EQ(s.values[i].number, values[i]); }
  }
  EXPECT_EQ(s.values[1].xf, 1);
  EXPECT_EQ(s.last, kEndOfCells);
  EXPECT_EQ(d.close, 0);
}

TEST(Cells, DataTableFormulaBecomesAValueCell) {
  std::string tbl = Bytes().u8(0x02).u16(0).u16(0).b;
  std::string sheet = formulaResult(0, 0, std::string("\x01\0\x01\0\0\0\xff\xff", 8), tbl) +
                      formulaResult(1, 0, std::string("\0\0\0\0\0\0\xff\xff", 8), tbl) + Record(0x0207, Bytes().str8("s")) +
                      formula(2, 0, 0, 2.5, tbl);
  BookDump d = read(standardGlobals(false), {sheet});
  const auto& s = d.sheets.at(0);
  ASSERT_EQ(s.items.size(), 4u);
  EXPECT_EQ(s.items[0].kind, kBoolErr);
  EXPECT_EQ(s.values[0].boolValue, 1);
  EXPECT_EQ(s.values[0].isError, 0);
  EXPECT_EQ(s.items[1].kind, kBlank);
  EXPECT_EQ(s.items[2].kind, kStringResult);
  EXPECT_EQ(s.items[3].kind, kNumber);
  EXPECT_EQ(s.values[3].number, 2.5);
}

TEST(Reader, RefusalsAndEmptySheets) {
  Scratch s;
  struct Case {
    const char* what;
    std::string bytes;
    int16_t open;
  };
  std::string filepass = Record(0x002F, Bytes().u16(1).u16(1).u16(1));
  const Case cases[] = {
      {"BIFF4", Record(0x0409, Bytes().u16(0).u16(0x100).u16(0)) + Eof(), -3},
      {"BIFF3", Record(0x0209, Bytes().u16(0).u16(0x10)) + Eof(), -3},
      {"BIFF2", Record(0x0009, Bytes().u16(2).u16(0x10)) + Eof(), -3},
      {"text", "name,amount\r\nsato,1\r\n", -3},
      {"password", Bof8() + filepass + Eof(), -4},
      {"password behind write protection", Bof8() + Record(0x0086, "") + filepass + Eof(), -4},
      {"no sheet", Bof8() + Record(0x0042, Bytes().u16(932)) + Eof(), -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookDump d = ReadAll(s.write("r.xls", c.bytes));
    EXPECT_EQ(d.open, c.open);
    EXPECT_EQ(d.close, c.open);
    EXPECT_TRUE(d.sheets.empty());
  }
  EXPECT_STREQ(Utf8(wb_message(-4)).c_str(), "ファイルが読み取りパスワードで暗号化されていて読み取り不可能です");
  // An empty sheet, then one whose first cell comes before any ROW.
  BookDump d = ReadAll(s.write("e.xls", Workbook8(standardGlobals(false), {"", number(0, 0, 0, 1)})));
  ASSERT_EQ(d.sheets.size(), 2u);
  EXPECT_EQ(d.sheets[0].begin, kEndOfCells);
  EXPECT_EQ(d.sheets[0].last, kEndOfCells);
  EXPECT_EQ(d.sheets[0].end, 0);
  EXPECT_TRUE(d.sheets[0].items.empty());
  EXPECT_EQ(d.sheets[1].begin, 0);
  ASSERT_EQ(d.sheets[1].items.size(), 1u);
  EXPECT_EQ(d.close, 0);
}

TEST(Reader, ChartSheetsGiveNoItemsUnlessHidden) {
  Scratch s;
  std::string sheet = number(0, 0, 0, 1);
  std::string bytes = Workbook8(standardGlobals(false), {sheet, sheet});
  // Mark the first sheet a visible chart (0x0200), the second a hidden chart (0x0201).
  size_t at = bytes.find(Record(0x0085, "").substr(0, 2));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = 0x00, bytes[at + 9] = 0x02;
  size_t next = bytes.find(std::string("\x85\x00", 2), at + 4);
  bytes[next + 8] = 0x01, bytes[next + 9] = 0x02;
  BookDump d = ReadAll(s.write("c.xls", bytes));
  ASSERT_EQ(d.sheets.size(), 2u);
  EXPECT_TRUE(d.sheets[0].items.empty());
  EXPECT_EQ(d.sheets[0].info.entry.options, 0);  // a visible chart ends as a plain sheet
  EXPECT_EQ(d.sheets[0].info.defaultColumnWidth, 0x0800);
  EXPECT_EQ(d.sheets[1].items.size(), 1u);
}

TEST(Reader, HeaderHoldsTheFileDateAndTheConverter) {
  Scratch s;
  std::string path = s.write("dated.xls", Workbook8(standardGlobals(false), {""}));
  struct tm when = {};
  when.tm_year = 2021 - 1900, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6, when.tm_sec = 8;
  when.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  BookDump d = ReadAll(path);
  EXPECT_STREQ(d.book.fileDate, "20210304");
  EXPECT_STREQ(d.book.fileTime, "050608");
  EXPECT_EQ(std::strlen(d.book.convertDate), 8u);
  EXPECT_STREQ(d.book.applicationName, "EXCEL 97");
}

TEST(Reader, SecondWorkbookStartsClean) {
  Scratch s;
  BookDump a = ReadAll(s.write("a.xls", Workbook8(standardGlobals(true), {number(0, 0, 1, 5)})));
  BookDump b = ReadAll(s.write("b.xls", Workbook8(font8("Arial") + xf8(14), {number(0, 0, 0, 5)})));
  EXPECT_TRUE(a.date1904);
  EXPECT_FALSE(b.date1904);
  EXPECT_EQ(b.sheets.at(0).values.at(0).number, 5);
  EXPECT_EQ(b.xfs.size(), 1u);
}

}  // namespace

#include <miscfuncs/callbacks.h>

namespace {

int g_abortCalls = 0;
int32_t g_answer = 1;
int32_t countingAbort(int32_t, int32_t) {
  ++g_abortCalls;
  return g_answer;
}

struct AbortHook {
  AbortHook() {
    LwCallbackTable t{};
    t.slot[8] = reinterpret_cast<LwCallback>(&countingAbort);
    LwSetCallbacks(&t);
  }
  ~AbortHook() {
    LwCallbackTable t{};
    LwSetCallbacks(&t);
  }
};

TEST(Reader, AbortIsAskedOutsideTheCellLoopOnly) {
  Scratch s;
  std::string cells;
  for (int i = 0; i < 50; ++i) cells += number(static_cast<uint16_t>(i), 0, 0, i);
  std::string path = s.write("abort.xls", Workbook8(standardGlobals(false), {cells}));
  AbortHook hook;
  g_answer = 0;
  g_abortCalls = 0;
  BookDump stopped = ReadAll(path);
  EXPECT_EQ(stopped.open, 3);
  EXPECT_EQ(stopped.close, 3);
  EXPECT_EQ(g_abortCalls, 1);
  g_answer = 1;
  BookInfo book;
  BookModel* m = wb_open(path.c_str(), &book);
  ASSERT_NE(m, nullptr);
  SheetInfo sheet;
  EXPECT_EQ(wb_begin_sheet(m, &book, &sheet), 0);
  int before = g_abortCalls;
  CellItem item;
  int n = 0;
  while (wb_next_item(m, &item) == 0) ++n;
  EXPECT_EQ(n, 50);
  EXPECT_EQ(g_abortCalls, before);
  EXPECT_EQ(wb_end_sheet(m, &book, &sheet), 0);
  EXPECT_EQ(wb_close(m), 0);
}

}  // namespace
