// Workbooks written by other programs, read by the reader and compared with xlrd.
#include "support.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

std::string dataPath(const std::string& name) { return PrivateDataCopy(name); }

bool haveXlrd() {
  return RunTool("/usr/bin/python3 -c 'import xlrd; print(1)' 2>/dev/null").out == "1\n";
}

std::string num(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  std::string b;
  for (int i = 0; i < 8; ++i) b += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return Hex(b);
}

std::string fmtOf(const BookDump& d, uint16_t xf) {
  if (xf >= d.xfs.size()) return "? ?";
  uint16_t pos = d.xfs[xf].format;
  if (pos >= d.formats.size()) return "? ?";
  const FormatEntry& f = d.formats[pos];
  return std::to_string(f.index) + " " + (f.index >= 164 ? Hex(Utf8(f.text)) : std::string("-"));
}

// The reader's items in xlrd's terms: one line per cell, per merged range, per sheet.
std::vector<std::string> ourLines(const BookDump& d) {
  std::vector<std::string> lines;
  lines.push_back("D " + std::to_string(d.date1904 ? 1 : 0));
  for (size_t i = 0; i < d.sheets.size(); ++i) {
    const SheetDump& s = d.sheets[i];
    std::string si = std::to_string(i);
    lines.push_back("S " + si + " " + Hex(Utf8(s.info.entry.name)));
    for (const MergedRange& m : s.info.merged)
      lines.push_back("M " + si + " " + std::to_string(m.firstRow) + " " + std::to_string(m.lastRow) + " " +
                      std::to_string(m.firstColumn) + " " + std::to_string(m.lastColumn));
    for (size_t k = 0; k < s.items.size(); ++k) {
      const CellValue& v = s.values[k];
      std::string at = "C " + si + " " + std::to_string(v.row) + " " + std::to_string(v.column) + " ";
      std::string value;
      switch (s.items[k].kind) {
        case kBlank: value = "K"; break;
        case kNumber: value = "N " + num(v.number); break;
        case kInteger: value = "N " + num(v.integer); break;
        case kLabel:
        case kRichLabel: value = "T " + Hex(Utf8(v.text)); break;
        case kBoolErr: value = (v.isError ? "E " : "B ") + std::to_string(v.boolValue); break;
        case kFormula: {
          if (!(v.result[6] == 0xFF && v.result[7] == 0xFF)) {
            double dv;
            std::memcpy(&dv, v.result, 8);
            value = "N " + num(dv);
          } else if (v.result[0] == 0) {
            // The text comes in the STRING item that follows.
            if (k + 1 < s.items.size() && s.items[k + 1].kind == kStringResult)
              value = "T " + Hex(Utf8(s.values[k + 1].text));
            else
              value = "T ?";
          } else if (v.result[0] == 1) {
            value = "B " + std::to_string(v.result[2]);
          } else if (v.result[0] == 2) {
            value = "E " + std::to_string(v.result[2]);
          } else {
            value = "T ";
          }
          break;
        }
        case kBlankRun:
          for (size_t c = 0; c < v.xfList.size(); ++c)
            lines.push_back("C " + si + " " + std::to_string(v.row) + " " + std::to_string(v.column + c) + " K " +
                            fmtOf(d, v.xfList[c]));
          continue;
        default: continue;  // string results, array formulas
      }
      lines.push_back(at + value + " " + fmtOf(d, v.xf));
    }
  }
  return lines;
}

std::vector<std::string> xlrdLines(const std::string& path) {
  std::string script = std::string(FORMPEN_SOURCE_DIR) + "/sheet2csv/tests/xlrd_dump.py";
  ToolResult r = RunTool("/usr/bin/python3 " + Quote(script) + " " + Quote(path));
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Corpus : public ::testing::TestWithParam<const char*> {};

TEST_P(Corpus, ItemsEqualXlrd) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd missing";
  std::string path = dataPath(GetParam());
  BookDump d = ReadAll(path);
  ASSERT_EQ(d.open, 0);
  EXPECT_EQ(d.close, 0);
  std::vector<std::string> ours = ourLines(d), theirs = xlrdLines(path);
  // Merged ranges come in any order; cells in row order in both.
  std::multiset<std::string> a(ours.begin(), ours.end()), b(theirs.begin(), theirs.end());
  std::vector<std::string> onlyOurs, onlyTheirs;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyOurs));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyTheirs));
  auto head = [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 12; ++i) s += "  " + v[i] + "\n";
    return s;
  };
  EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
      << onlyOurs.size() << " lines only ours:\n" << head(onlyOurs) << onlyTheirs.size() << " lines only xlrd's:\n"
      << head(onlyTheirs);
  EXPECT_GT(ours.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, Corpus,
                         ::testing::Values("xlwt_1900.xls", "xlwt_1904.xls", "lo_1900.xls", "lo_1904.xls",
                                           "sheetjs_biff8.xls", "sheetjs_biff8_1904.xls", "sheetjs_biff5.xls",
                                           "gnumeric_dsf.xls", "gnumeric_formulas.xls", "excel_times.xls"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(CorpusRefusals, OlderVersionsAndPasswords) {
  struct Case {
    const char* file;
    int16_t code;
  };
  const Case cases[] = {
      {"sheetjs_biff4.xls", -3}, {"sheetjs_biff3.xls", -3}, {"sheetjs_biff2.xls", -3}, {"lo_password.xls", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    BookDump d = ReadAll(dataPath(c.file));
    EXPECT_EQ(d.open, c.code);
    EXPECT_EQ(d.close, c.code);
    EXPECT_TRUE(d.sheets.empty());
  }
}

TEST(CorpusStreams, BothStreamsTheWorkbookIsTaken) {
  // Gnumeric's "dual stream" file holds a BIFF5 "Book" beside the BIFF8 "Workbook".
  BookInfo book;
  BookModel* m = wb_open(dataPath("gnumeric_dsf.xls").c_str(), &book);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(wb_version(m), 0x0100);
  EXPECT_STREQ(book.formatName, "EXCEL8");
  wb_close(m);
}

TEST(CorpusRefusals, XlrdAgreesThePasswordFileIsEncrypted) {
  if (!haveXlrd()) GTEST_SKIP() << "python3-xlrd missing";
  ToolResult r = RunTool("/usr/bin/python3 -c \"import sys, xlrd\ntry: xlrd.open_workbook(sys.argv[1])\nexcept "
                         "xlrd.XLRDError as e: print(e)\" " + Quote(dataPath("lo_password.xls")));
  EXPECT_EQ(r.out, "Workbook is encrypted\n");
}

}  // namespace
