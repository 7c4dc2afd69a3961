// The CSV bytes of built workbooks, the intermediate file's records and the entry's
// result codes and temporary files.
#include "support.h"

#include <sheet2csv/convert.h>
#include <sheet2csv/interfile.h>

#include <miscfuncs/callbacks.h>
#include <miscfuncs/pathutil.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace csv_writer_test {

namespace {

using namespace sheet2csv;
using namespace s2ctest;


std::string tempFolder() {
  char folder[600];
  GetTemporaryPath(folder);
  return folder;
}


std::string font() {
  return Record(0x0031, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).raw("Arial"));
}
std::string xf(uint16_t format) {
  return Record(0x00E0, Bytes().u16(0).u16(format).u16(0).u8(0x20).u8(0).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0));
}
std::string globals() { return font() + xf(0) + xf(14); }
std::string label(uint16_t row, uint16_t col, const std::string& text) {
  return Record(0x0204, Bytes().u16(row).u16(col).u16(0).str8(text));
}
std::string number(uint16_t row, uint16_t col, double v, uint16_t x = 0) {
  return Record(0x0203, Bytes().u16(row).u16(col).u16(x).f64(v));
}
std::string rowRecord(uint16_t row) {
  return Record(0x0208, Bytes().u16(row).u16(0).u16(3).u16(255).u16(0).u16(0).u32(0x100));
}

// The CSV of a workbook, or the result code as text.
std::string csvOf(const std::vector<std::string>& sheets) {
  Scratch s;
  std::string book = s.write("book.xls", Workbook8(globals(), sheets));
  char csv[kPathBuffer];
  int code = convert2csv(csv, book.c_str(), 1, 1, -1, 0, 0);
  if (code) return "code " + std::to_string(code);
  std::string bytes = Slurp(csv);
  std::remove(csv);
  return bytes;
}

TEST(CsvWriter, SheetsRowsAndColumns) {
  // Two sheets: the first with row records, a and 1 in row 0, b in row 2.
  EXPECT_EQ(csvOf({rowRecord(0) + rowRecord(2) + label(0, 0, "a") + number(0, 2, 1) + label(2, 1, "b"), ""}),
            "Sheet1\r\na,,1\r\n\r\n,b\r\n\f\r\nSheet2\r\n");
  // A first cell at row 3, column 2; no row records, so no line end after it.
  EXPECT_EQ(csvOf({label(3, 2, "x")}), "Sheet1\r\n\r\n\r\n\r\n,,x");
  // A page break before row 3: rows end in LF, a CR LF line before row 3.
  std::string breaks = Record(0x001B, Bytes().u16(1).u16(3).u16(0).u16(255));
  EXPECT_EQ(csvOf({breaks + label(0, 0, "r0") + label(1, 0, "r1") + label(2, 0, "r2") + label(3, 0, "r3")}),
            "Sheet1\nr0\nr1\nr2\n\r\nr3");
}

TEST(CsvWriter, FieldsThatWouldSplitAreQuoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},         {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\ronly", "\"cr\ronly\""}, {"tab\there", "\"tab\there\""},
      {"form\ffeed", "\"form\ffeed\""},
  };
  for (const auto& [text, field] : cases)
    EXPECT_EQ(csvOf({label(0, 0, text) + label(0, 1, "z")}), "Sheet1\r\n" + field + ",z") << text;
  // A Shift_JIS trail byte that is a quote's neighbour stays one character: 表 is 0x95 0x5C.
  std::string hyou = Sjis("表\"");
  EXPECT_EQ(csvOf({Record(0x0204, Bytes().u16(0).u16(0).u16(0).str16(u"表\""))}), "Sheet1\r\n\"" + Sjis("表") + "\"\"\"");
  (void)hyou;
}

TEST(CsvWriter, ValuesAsText) {
  std::string rkInt = Record(0x027E, Bytes().u16(0).u16(0).u16(0).u32((static_cast<uint32_t>(-5) << 2) | 2));
  std::string boolTrue = Record(0x0205, Bytes().u16(0).u16(1).u16(0).u8(1).u8(0));
  std::string divZero = Record(0x0205, Bytes().u16(0).u16(2).u16(0).u8(7).u8(1));
  EXPECT_EQ(csvOf({rkInt + boolTrue + divZero + number(0, 3, 0.25) + number(0, 4, 45000, 1)}),
            "Sheet1\r\n-5,1,7,0.25,2023/3/15");
  // Infinities and NaN, plain and under a number format, show #NUM!'s error code.
  const double odd[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double v : odd) EXPECT_EQ(csvOf({number(0, 0, v) + number(0, 1, v, 1)}), "Sheet1\r\n36,36") << v;
}

// ---- the intermediate file ------------------------------------------------------------

struct RawRecord {
  uint16_t number, length;
  uint32_t offset;
  std::string data;
};
std::vector<RawRecord> recordsOf(const std::string& bytes) {
  std::vector<RawRecord> out;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    RawRecord r;
    r.number = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    r.length = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + 2]) | static_cast<uint8_t>(bytes[at + 3]) << 8);
    r.offset = static_cast<uint32_t>(at);
    r.data = bytes.substr(at + 4, r.length);
    out.push_back(r);
    at += 4u + r.length;
  }
  return out;
}

TEST(Intermediate, LongLabelsSplitAndCellsSortedAndOffsetsExact) {
  Scratch s;
  const std::string path = s.path("inter.bin");
  ASSERT_EQ(if_open_write(path.c_str()), 0);
  SheetInfo sheet;
  sheet.entry.name = "Data";
  ASSERT_EQ(if_put(2, &sheet, nullptr), 0);
  auto put = [&](uint16_t kind, uint16_t row, uint16_t col, const std::string& text) {
    CellValue v;
    v.row = row;
    v.column = col;
    v.text = text;
    v.length = static_cast<uint16_t>(text.size());
    CellItem item;
    item.kind = kind;
    item.value = &v;
    return if_put(4, &sheet, &item);
  };
  const std::string longText(9000, 'L');
  ASSERT_EQ(put(kLabel, 2, 0, "c"), 0);
  ASSERT_EQ(put(kLabel, 0, 5, longText), 0);  // out of order, with its CONTINUE
  ASSERT_EQ(put(kLabel, 1, 1, "b"), 0);
  ASSERT_EQ(if_put(1, &sheet, nullptr), 0);
  BookInfo book;
  ASSERT_EQ(if_close_write(&book), 0);

  std::vector<RawRecord> recs = recordsOf(Slurp(path));
  auto bound = std::find_if(recs.begin(), recs.end(), [](const RawRecord& r) { return r.number == 133; });
  ASSERT_NE(bound, recs.end());
  uint32_t offset = static_cast<uint8_t>(bound->data[0]) | static_cast<uint8_t>(bound->data[1]) << 8 |
                    static_cast<uint8_t>(bound->data[2]) << 16;
  auto bof = std::find_if(recs.begin(), recs.end(), [&](const RawRecord& r) { return r.offset == offset; });
  ASSERT_NE(bof, recs.end());
  EXPECT_EQ(bof->number, 265);
  EXPECT_EQ(bof->data, std::string("\x00\x01\x10\x00\x00\x00\x00\x00", 8));
  // Cells after SETUP: the long label first with one CONTINUE, then b, then c.
  auto setup = std::find_if(recs.begin(), recs.end(), [](const RawRecord& r) { return r.number == 161; });
  ASSERT_NE(setup, recs.end());
  std::vector<std::pair<uint16_t, uint16_t>> cells;
  for (auto it = setup + 1; it != recs.end(); ++it) cells.push_back({it->number, it->length});
  const std::vector<std::pair<uint16_t, uint16_t>> want = {{4, 8224}, {60, 784}, {4, 9}, {4, 9}, {10, 0}};
  EXPECT_EQ(cells, want);

  // Read back: the label whole and joined, in row order.
  BookInfo b2;
  SheetInfo s2;
  CellItem item;
  ASSERT_EQ(if_open_read(path.c_str(), &b2, &s2, &item), 0);
  ASSERT_EQ(if_next_sheet(&s2), 0);
  EXPECT_EQ(s2.entry.name, "Data");
  ASSERT_EQ(if_next_cell(&item), 0);
  EXPECT_EQ(item.kind, kLabel);
  EXPECT_EQ(item.value->length, 9000);
  EXPECT_EQ(item.value->text, longText);
  EXPECT_EQ(item.joined, 1);
  ASSERT_EQ(if_next_cell(&item), 0);
  EXPECT_EQ(item.value->text, "b");
  ASSERT_EQ(if_next_cell(&item), 0);
  EXPECT_EQ(item.value->text, "c");
  EXPECT_EQ(if_next_cell(&item), kEndOfCells);
  EXPECT_EQ(if_next_sheet(&s2), kNoSheetLeft);
  EXPECT_EQ(if_map_private(0x889F), 0x81AC);
  EXPECT_EQ(if_close_read(), 0);
}

TEST(Intermediate, RefusesAForeignBofAndPutsOutsideASheet) {
  Scratch s;
  std::string bad = s.write("bad.bin", Record(265, Bytes().u16(0x0600).u16(5).u32(0)) + Record(10, ""));
  BookInfo b;
  SheetInfo sh;
  CellItem it;
  EXPECT_EQ(if_open_read(bad.c_str(), &b, &sh, &it), 21);
  EXPECT_EQ(if_last_error(), 12);
  if_close_read();
  const std::string path = s.path("w.bin");
  ASSERT_EQ(if_open_write(path.c_str()), 0);
  EXPECT_EQ(if_put(1, &sh, nullptr), kInsideSheet);
  BookInfo book;
  EXPECT_EQ(if_close_write(&book), 0);  // the globals alone
  std::vector<RawRecord> recs = recordsOf(Slurp(path));
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.front().number, 265);
  EXPECT_EQ(recs.back().number, 10);
  EXPECT_EQ(std::count_if(recs.begin(), recs.end(), [](const RawRecord& r) { return r.number == 147; }), 1);
}

// ---- the entry ----------------------------------------------------------------------

// Answers "stop" from its n-th question on.
int g_questions = 0, g_stopAt = 0;
int32_t stop(int32_t, int32_t) { return ++g_questions >= g_stopAt ? 0 : 1; }

// The intermediate file lives in the private temporary folder while the workbook
// is converted, never in the current folder.
std::set<std::string> g_seenInTemp, g_seenHere;
int32_t look(int32_t, int32_t) {
  for (const std::string& n : TempFolderFiles()) g_seenInTemp.insert(n);
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') g_seenHere.insert(e->d_name);
    closedir(d);
  }
  return 1;
}

TEST(Convert, IntermediateFileStaysInThePrivateFolder) {
  Scratch s;
  std::string book = s.write("book.xls", Workbook8(globals(), {label(0, 0, "a") + number(0, 1, 2)}));
  Scratch here;
  char saved_cwd[4096];
  ASSERT_TRUE(getcwd(saved_cwd, sizeof saved_cwd));
  ASSERT_EQ(chdir(here.path("").c_str()), 0);
  LwCallbackTable saved, table{};
  LwGetCallbacks(&saved);
  table.slot[8] = reinterpret_cast<LwCallback>(&look);
  LwSetCallbacks(&table);
  g_seenInTemp.clear();
  g_seenHere.clear();
  char csv[kPathBuffer];
  int code = convert2csv(csv, book.c_str(), 1, 1, -1, 0, 0);
  LwSetCallbacks(&saved);
  ASSERT_EQ(chdir(saved_cwd), 0);
  ASSERT_EQ(code, 0);
  std::remove(csv);
  EXPECT_TRUE(g_seenHere.empty()) << *g_seenHere.begin();
  bool intermediate = false;
  for (const std::string& n : g_seenInTemp) intermediate |= n.rfind("Sheet2csv_tmp", 0) == 0;
  EXPECT_TRUE(intermediate);
}

TEST(Convert, ResultCodesLeaveNothingBehind) {
  Scratch s;
  const std::set<std::string> before = TempFolderFiles();
  char csv[kPathBuffer];
  // A workbook that cannot be opened: 2, the folder in the buffer.
  EXPECT_EQ(convert2csv(csv, s.path("missing.xls").c_str(), 1, 1, -1, 0, 0), 2);
  EXPECT_EQ(std::string(csv), tempFolder());
  // Kind 0 takes the text road, whatever the file holds: a workbook is binary data, 1.
  std::string book = s.write("book.xls", Workbook8(globals(), {label(0, 0, "a")}));
  EXPECT_EQ(convert2csv(csv, book.c_str(), 0, 1, -1, 0, 0), 1);
  // Encrypted: 2 with the reader's reason.
  EXPECT_EQ(convert2csv(csv, PrivateDataCopy("lo_password.xls").c_str(), 1, 1, -1, 0, 0), 2);
  EXPECT_EQ(convert2csv_reader_code(), -4);
  EXPECT_EQ(Utf8(convert2csv_message()), "ファイルが読み取りパスワードで暗号化されていて読み取り不可能です");
  // Damaged: a truncated workbook fails.
  std::string whole = Workbook8(globals(), {label(0, 0, "a") + number(0, 1, 2)});
  std::string cut = s.write("cut.xls", whole.substr(0, whole.size() - 12));
  EXPECT_NE(convert2csv(csv, cut.c_str(), 1, 1, -1, 0, 0), 0);
  // The user stops it at any question: 3 once the items flow (2 while the
  // reader still opens the workbook), never a CSV.
  LwCallbackTable saved, table{};
  LwGetCallbacks(&saved);
  table.slot[8] = reinterpret_cast<LwCallback>(&stop);
  LwSetCallbacks(&table);
  std::set<int> results;
  for (g_stopAt = 1; g_stopAt < 12; ++g_stopAt) {
    g_questions = 0;
    int code = convert2csv(csv, book.c_str(), 1, 1, -1, 0, 0);
    EXPECT_TRUE(code == 2 || code == 3) << g_stopAt << ": " << code;
    results.insert(code);
  }
  LwSetCallbacks(&saved);
  EXPECT_EQ(results.count(3), 1u);
  // An overlong source path is refused.
  std::string longPath = "/" + std::string(300, 'x') + ".xls";
  EXPECT_EQ(convert2csv(csv, longPath.c_str(), 1, 1, -1, 0, 0), 2);
  EXPECT_EQ(TempFolderFiles(), before);
}

TEST(Convert, CsvNamesTakeTheFirstFreeNumber) {
  Scratch s;
  std::string book = s.write("book.xls", Workbook8(globals(), {label(0, 0, "a")}));
  const std::string folder = tempFolder();
  char a[kPathBuffer], b[kPathBuffer], c[kPathBuffer];
  ASSERT_EQ(convert2csv(a, book.c_str(), 1, 1, -1, 0, 0), 0);
  ASSERT_EQ(convert2csv(b, book.c_str(), 1, 1, -1, 0, 0), 0);
  EXPECT_EQ(std::string(a), folder + "Sheet2csv1.csv");
  EXPECT_EQ(std::string(b), folder + "Sheet2csv2.csv");
  std::remove(a);  // a gap is used again
  ASSERT_EQ(convert2csv(c, book.c_str(), 1, 1, -1, 0, 0), 0);
  EXPECT_EQ(std::string(c), folder + "Sheet2csv1.csv");
  std::remove(b);
  std::remove(c);
}

}  // namespace

}  // namespace csv_writer_test
