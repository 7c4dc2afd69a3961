// The batch program merges data files as people have them into the sample
// form: what each page shows is judged by pdftotext against what Python's
// csv module reads from the same file (the .expected files beside the data,
// made by tools/fixtures/mergedata/make_batch_merge_files.py).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../../pageobjects/tests/object_test_util.h"

namespace batch_merge_test {

namespace fs = std::filesystem;

namespace {

const std::string kSource = FORMPEN_SOURCE_DIR;
const std::string kData = kSource + "/app/formulas/mergedata/tests/data/batch";

using doctest::RunTool;
using Ran = doctest::ToolResult;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// White space runs as one space, none at the ends.
std::string Squeeze(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out += c;
    }
  }
  return out;
}

// A folder of its own for each run's output and the program's homes.
class RunFolder {
  doctest::TempDir tmp_;

public:
  RunFolder() : root(tmp_.path.string()) {
    for (const char* sub : {"config", "data", "state", "run"}) fs::create_directories(root + "/" + sub);
    fs::permissions(root + "/run", fs::perms::owner_all);
  }
  // The program's run over a data file, with the caller's locale variables
  // given as env arguments ("-u LANG", "LC_ALL=C", ...).
  // `shell` goes before the command and `redirect` after it, unquoted.
  Ran Merge(const std::string& data, const std::string& out, const std::string& locale = "LANG=ja_JP.UTF-8 LC_ALL=",
            const std::string& shell = "", const std::string& redirect = "") {
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u FORMPEN_PASSWORD " + locale +
                            " XDG_CONFIG_HOME=" + Quote(root + "/config") + " XDG_DATA_HOME=" + Quote(root + "/data") +
                            " XDG_STATE_HOME=" + Quote(root + "/state") + " XDG_RUNTIME_DIR=" + Quote(root + "/run") +
                            " FORMPEN_REGISTRY=" + Quote(root + "/registry.xml") + " ";
    return RunTool("cd " + Quote(kSource) + " && " + shell + env + Quote(FORMPEN_EXE) +
                   " -d examples/order_form.fpjx -f " + Quote(data) + " -o " + Quote(out) + redirect);
  }
  const std::string root;
};

int PageCount(const std::string& pdf) {
  const std::string info = RunTool("pdfinfo " + Quote(pdf)).output;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  return Squeeze(RunTool("pdftotext -f " + p + " -l " + p + " " + Quote(pdf) + " -").output);
}

// Every page's text from one pdftotext run: it ends each page with a form feed.
std::vector<std::string> PageTexts(const std::string& pdf) {
  const std::string all = RunTool("pdftotext " + Quote(pdf) + " -").output;
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t ff; (ff = all.find('\f', from)) != std::string::npos; from = ff + 1)
    pages.push_back(Squeeze(all.substr(from, ff - from)));
  return pages;
}

std::vector<std::vector<std::string>> ReadExpected(const std::string& path) {
  std::vector<std::vector<std::string>> records;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> values;
    std::istringstream cells(line);
    for (std::string v; std::getline(cells, v, '\t');) values.push_back(Squeeze(v));
    values.resize(5);
    records.push_back(values);
  }
  return records;
}

}  // namespace

TEST(BatchMerge, EveryLineOfAMergeFileIsOneRecordInAnyEncoding) {
  // A .tsv goes through the converter, the rest are read directly.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(kData))
    if (e.path().extension() != ".expected") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 16u);
  RunFolder dir;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string stem = fs::path(name).stem().string();
    const auto records = ReadExpected(kData + "/" + stem + ".expected");
    const std::string out = dir.root + "/" + stem + ".pdf";
    const Ran job = dir.Merge(kData + "/" + name, out);
    ASSERT_EQ(job.exitCode, 0) << job.output;
    EXPECT_EQ(job.output, "");
    ASSERT_EQ(PageCount(out), static_cast<int>(records.size()));
    const std::vector<std::string> pages = PageTexts(out);
    ASSERT_EQ(pages.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string& text = pages[i];
      SCOPED_TRACE("page " + std::to_string(i + 1) + ": " + text);
      for (const std::string& v : records[i]) {
        if (!v.empty()) {
          EXPECT_NE(text.find(v), std::string::npos) << v;
        }
      }
      // No customer of another record shows here: nothing shifted.
      for (size_t j = 0; j < records.size(); ++j) {
        if (j != i && !records[j][0].empty() && records[j][0] != records[i][0]) {
          EXPECT_EQ(text.find(records[j][0]), std::string::npos) << records[j][0];
        }
      }
      EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
    }
  }
}

// Standard input, a process substitution or a named pipe: read once, whatever
// the kind its name gives; an endless device is refused at the size limit.
TEST(BatchMerge, APipeGivesItsRecordsOnce) {
  RunFolder dir;
  const std::string csv = kData + "/utf8_crlf.csv", tsv = kData + "/utf8_tab.tsv";
  const auto records = ReadExpected(kData + "/utf8_crlf.expected");
  struct Case {
    const char* what;
    std::string data, shell, redirect;
  };
  const std::string fifoCsv = dir.root + "/pipe.csv", fifoTsv = dir.root + "/pipe.tsv";
  ASSERT_EQ(::mkfifo(fifoCsv.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoTsv.c_str(), 0600), 0);
  const Case kCases[] = {
      {"standard input", "/dev/stdin", "", " < " + Quote(csv)},
      {"a named pipe read directly", fifoCsv, "(cat " + Quote(csv) + " > " + Quote(fifoCsv) + " &) && ", ""},
      {"a named pipe through the converter", fifoTsv, "(cat " + Quote(tsv) + " > " + Quote(fifoTsv) + " &) && ", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.root + "/out.pdf";
    fs::remove(out);
    const Ran job = dir.Merge(c.data, out, "LANG=ja_JP.UTF-8 LC_ALL=", c.shell, c.redirect);
    ASSERT_EQ(job.exitCode, 0) << job.output;
    EXPECT_EQ(job.output, "");
    ASSERT_EQ(PageCount(out), static_cast<int>(records.size()));
    EXPECT_NE(PageText(out, 2).find(records[1][0]), std::string::npos) << PageText(out, 2);
  }
  const Ran endless = dir.Merge("/dev/zero", dir.root + "/zero.pdf");
  EXPECT_EQ(endless.exitCode, 101);
  EXPECT_NE(endless.output.find("大きすぎる"), std::string::npos) << endless.output;
  EXPECT_FALSE(fs::exists(dir.root + "/zero.pdf"));
}

TEST(BatchMerge, TheCallersLocaleChangesOnlyTheSeparators) {
  RunFolder dir;
  const std::string data = kSource + "/examples/order_form.csv";
  auto textUnder = [&](const std::string& locale) {
    const std::string out = dir.root + "/out.pdf";
    fs::remove(out);
    const Ran job = dir.Merge(data, out, locale);
    EXPECT_EQ(job.exitCode, 0) << locale << ": " << job.output;
    return Squeeze(RunTool("pdftotext " + Quote(out) + " -").output);
  };
  const std::string japanese = textUnder("LANG=ja_JP.UTF-8 LC_ALL=");
  ASSERT_NE(japanese.find("3,600"), std::string::npos) << japanese;
  ASSERT_NE(japanese.find("2024年1月5日"), std::string::npos) << japanese;
  for (const char* locale : {"LANG=C LC_ALL=", "LC_ALL=nonexistent", "-u LANG -u LC_ALL -u LC_NUMERIC -u LC_MESSAGES",
                             "LANG=C.UTF-8 LC_ALL=", "LANG=POSIX LC_ALL="})
    EXPECT_EQ(textUnder(locale), japanese) << locale;
  // Under a German locale the numbers take its separators, in the field
  // boxes and in the formula's total alike, and nothing else changes; where
  // the machine lacks that locale, the program's own stands.
  std::string german = japanese;
  for (size_t i = 1; i + 1 < german.size(); ++i)
    if (german[i] == ',' && isdigit(static_cast<unsigned char>(german[i - 1])) &&
        isdigit(static_cast<unsigned char>(german[i + 1])))
      german[i] = '.';
  const std::string shown = textUnder("LANG=de_DE.UTF-8 LC_ALL=");
  EXPECT_TRUE(shown == german || shown == japanese) << shown;
}

TEST(BatchMerge, BadAndEmptyDataFiles) {
  RunFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
    int pages;
    const char* message;  // a part of what stderr shows; empty: nothing
    const char* shows;    // a part of the page's text
  };
  // No record (an empty file, a mark alone) gives the form once, empty.
  const Case kCases[] = {
      // Valid neither as UTF-8 nor as cp932: merged, with U+FFFD and a note.
      {"junk.csv", "Aoki\xFD\xFE,45296,3,120\r\n", 1, "junk.csv", "Aoki\xEF\xBF\xBD\xEF\xBF\xBD Order date 2024年1月5日"},
      {"empty.csv", "", 1, "", "Customer Order date Quantity Unit price Total 0"},
      {"bom.csv", "\xEF\xBB\xBF", 1, "", "Customer Order date Quantity Unit price Total 0"},
      {"bom16.csv", "\xFF\xFE", 1, "", "Customer Order date Quantity Unit price Total 0"},
      {"odd16.csv", std::string("\xFF\xFE" "A\0,\0" "4\0" "5\0" "\x0D", 11), 1, "UTF-16LE", "A Order date 45\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string data = dir.root + "/" + c.name;
    std::ofstream(data, std::ios::binary) << c.bytes;
    const std::string out = dir.root + "/out.pdf";
    fs::remove(out);
    const Ran job = dir.Merge(data, out);
    EXPECT_EQ(job.exitCode, 0) << job.output;
    if (*c.message) {
      EXPECT_NE(job.output.find(c.message), std::string::npos) << job.output;
    } else {
      EXPECT_EQ(job.output, "");
    }
    EXPECT_EQ(PageCount(out), c.pages);
    EXPECT_NE(PageText(out, 1).find(c.shows), std::string::npos) << PageText(out, 1);
  }
}

}  // namespace batch_merge_test
