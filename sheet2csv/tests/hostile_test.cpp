// Hostile workbooks: every failure is one of the reader's codes, never a crash, a hang
// or an allocation sized by an unchecked count.
#include "support.h"

#include <set>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

std::string seed(const char* name) {
  std::ifstream in(std::string(FORMPEN_SOURCE_DIR) + "/sheet2csv/fuzz/corpus/workbook/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::set<int16_t> kCodes = {0, 2, 12, -3, -4, -5, -9, -10};

TEST(Hostile, CutAtEveryByte) {
  Scratch s;
  for (const char* name : {"bare8.xls", "bare5.xls"}) {
    std::string whole = seed(name);
    ASSERT_GT(whole.size(), 200u) << name;
    BookDump full = ReadAll(s.write("w.xls", whole));
    ASSERT_EQ(full.close, 0) << name;
    ASSERT_FALSE(full.sheets.empty());
    for (size_t n = 0; n < whole.size(); ++n) {
      BookDump d = ReadAll(s.write("cut.xls", whole.substr(0, n)));
      EXPECT_TRUE(kCodes.count(d.close)) << name << " cut at " << n << ": " << d.close;
      // What is delivered before the cut is what the whole file gives.
      for (size_t i = 0; i < d.sheets.size() && i < full.sheets.size(); ++i)
        EXPECT_LE(d.sheets[i].items.size(), full.sheets[i].items.size()) << n;
    }
  }
}

TEST(Hostile, MalformedStructures) {
  Scratch s;
  std::string font = Record(0x0031, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(1).u8(0).raw("A"));
  std::string xf = Record(0x00E0, Bytes().u16(77).u16(999).u16(0).raw(std::string(14, '\0')));  // font and format out of range
  std::string number = Record(0x0203, Bytes().u16(0).u16(0).u16(60000).f64(1));          // XF out of range
  std::string g = font + xf + Record(0x0022, Bytes().u16(1));
  std::string bofs;
  for (int i = 0; i < 100000; ++i) bofs += Bof8(0x10);
  struct Case {
    const char* what;
    std::string bytes;
    int16_t close;
  };
  std::string okSheet = Workbook8(g, {number});
  std::string pastEnd = okSheet;
  // The first BOUNDSHEET's offset moved past the end, or back to the globals' BOF.
  size_t bound = pastEnd.find(std::string("\x85\x00", 2));
  ASSERT_NE(bound, std::string::npos);
  std::string intoGlobals = pastEnd;
  pastEnd.replace(bound + 4, 4, Bytes().u32(0x7FFFFFF0).b);
  intoGlobals.replace(bound + 4, 4, Bytes().u32(0).b);
  const Case cases[] = {
      {"indices out of range", okSheet, 0},
      {"a sheet offset past the end", pastEnd, 12},
      {"a sheet offset into the globals", intoGlobals, 0},
      // A read failure ends the sheet directory: no sheet is left.
      {"a record over the limit", Workbook8(g + Bytes().u16(0x1234).u16(5000).raw(std::string(5000, 'x')).b, {number}), -5},
      {"a record over the limit in a sheet", Workbook8(g, {Bytes().u16(0x1234).u16(5000).raw(std::string(5000, 'x')).b}), 12},
      {"BOFs nested 100000 deep", Workbook8(g, {bofs + number}), 12},
      {"a MULRK shorter than one value", Workbook8(g, {Record(0x00BD, Bytes().u16(0).u16(0).u16(0).u16(0))}), 12},
      {"a MULBLANK shorter than one cell", Workbook8(g, {Record(0x00BE, Bytes().u16(0).u16(0))}), 12},
      {"counts over the record", Workbook8(g + Record(0x0092, Bytes().u16(60000).u32(0)),
                                           {Record(0x00E5, Bytes().u16(60000).u16(0).u16(0).u16(0).u16(0)) +
                                            Record(0x001B, Bytes().u16(60000)) + number}), 0},
      {"a label longer than its record", Workbook8(g, {Record(0x0204, Bytes().u16(0).u16(0).u16(0).u16(9000).u8(1).raw("ab"))}), 0},
      {"a sheet setting in the globals", Workbook8(g + Record(0x0026, Bytes().f64(1)), {number}), -9},
      {"a cached value without its XCT", Workbook8(g, {number}, false, Record(0x005A, Bytes().u8(0).u8(0).u16(0))), 12},
      {"a string table inside a sheet", Workbook8(g, {Record(0x00FC, Bytes().u32(0xFFFFFFFF).u32(0xFFFFFFFF)) + number}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookDump d = ReadAll(s.write("h.xls", c.bytes));
    EXPECT_EQ(d.close, c.close);
  }
  BookDump d = ReadAll(s.write("h.xls", okSheet));
  EXPECT_EQ(d.xfs.at(0).font, 77);
  EXPECT_EQ(d.xfs.at(0).format, 0);
  EXPECT_EQ(d.sheets.at(0).values.at(0).number, 1);  // no format: no date shift
}

}  // namespace
