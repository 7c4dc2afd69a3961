// The corpus through the exported calls alone, as a document converter uses them: every
// page analysed, the work files read back. The text a page shows (pdftotext) is all
// there once, spread over the text work file, the frames of the shape work file and the
// pictures (as emf2svg-conv reads them); the text work file's paragraphs follow the
// page's reading order; the cells written hold the generator's cell texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "record_reader.h"

namespace acceptance_test {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// A text record's UTF-16LE as UTF-8.
std::string utf8(const std::string& payload) {
  std::string out;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(payload[i]) | (static_cast<unsigned char>(payload[i + 1]) << 8));
  };
  for (size_t i = 0; i + 1 < payload.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < payload.size()) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    putUtf8(out, u);
  }
  return out;
}

std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out.push_back(c);
  return out;
}

// The characters of a UTF-8 text, each as its bytes, counted.
std::multiset<std::string> characters(const std::string& s) {
  std::multiset<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    out.insert(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string difference(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::vector<std::string> d;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
  std::string s;
  for (const std::string& c : d) s += c;
  return s;
}

// What one page left in the work files.
struct PageOutput {
  std::vector<std::string> paragraphs;  // of the text work file, outside tables
  std::vector<std::string> cells;
  std::string frames;    // text of the shape work file's frames
  std::string pictures;  // text drawn in the page's pictures
};

// Paragraph and cell texts of text work file records; false when a row is not closed.
bool readText(const std::vector<records::Record>& recs, PageOutput& out) {
  std::string para;
  for (size_t i = 0; i < recs.size();) {
    const records::Record& r = recs[i];
    if (r.code == 2) {
      bool ok = false;
      size_t at = i;
      std::vector<records::RowRecords> rows;
      // One row at a time, so that paragraphs between tables are read too.
      while (at < recs.size() && recs[at].code == 2) {
        auto one = records::readRows(recs, &ok, at);
        if (!ok || one.empty()) return false;
        size_t used = 1 + one[0].definitions.size();
        for (const auto& c : one[0].contents) used += c.size() + 1;
        at += used + 1;
        for (size_t c = 0; c < one[0].contents.size(); ++c) {
          std::string t;
          for (const records::Record& k : one[0].contents[c])
            if (k.code == 6) t += utf8(k.payload);
          if (!squeezed(t).empty()) out.cells.push_back(squeezed(t));
        }
      }
      i = at;
      continue;
    }
    if (r.code == 6) para += utf8(r.payload);
    if (r.code == 10 && !squeezed(para).empty()) {
      out.paragraphs.push_back(squeezed(para));
      para.clear();
    }
    ++i;
  }
  if (!squeezed(para).empty()) out.paragraphs.push_back(squeezed(para));
  return true;
}

// The frames of shape work file bytes: object number, length, records.
bool readFrames(const std::string& bytes, std::string& text) {
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    records::Record head;
    head.payload = bytes.substr(at, 8);
    const int32_t n = head.i32(4);
    at += 8;
    if (n < 0 || bytes.size() - at < static_cast<size_t>(n)) return false;
    bool ok = false;
    for (const records::Record& r : records::readAll(bytes.substr(at, static_cast<size_t>(n)), &ok))
      if (r.code == 6) text += utf8(r.payload);
    if (!ok) return false;
    at += static_cast<size_t>(n);
  }
  return at == bytes.size();
}

// The texts emf2svg-conv finds in a picture.
std::string pictureText(const fs::path& emf) {
  const std::string svg = emf.string() + ".svg";
  fptest::RunCommand("emf2svg-conv -i " + quoted(emf.string()) + " -o " + quoted(svg) + " 2>&1");
  const std::string s = readAll(svg);
  fs::remove(svg);
  std::string text;
  for (size_t at = s.find("<![CDATA["); at != std::string::npos; at = s.find("<![CDATA[", at)) {
    at += 9;
    text += s.substr(at, s.find("]]>", at) - at);
  }
  return text;
}

std::set<fs::path> pictures(const fs::path& folder) {
  std::set<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".emf") out.insert(e.path());
  return out;
}

// The generator's cell texts by page (1-based), where the generator knows them.
std::map<int, std::set<std::string>> cellTruth(const std::string& file) {
  std::map<int, std::set<std::string>> out;
  const std::string json = std::string(FORMPEN_TEST_DATA) + "/" + fs::path(file).replace_extension(".json").string();
  if (file == "layout_tables.pdf") {
    const jsonlite::Value v = jsonlite::Reader(readAll(json)).read();
    for (size_t p = 0; p < v["pages"].size(); ++p)
      for (const jsonlite::Value& t : v["pages"][p]["tables"].array)
        for (const jsonlite::Value& c : t["cells"].array) out[static_cast<int>(p) + 1].insert(c["text"].ascii());
  } else if (file == "layout_fodt_tables.pdf") {
    const jsonlite::Value v = jsonlite::Reader(readAll(json)).read();
    for (const jsonlite::Value& c : v["pages"][0]["cells"].array) out[1].insert(c["label"].ascii());
  }
  return out;
}

TEST(Acceptance, EveryPageKeepsItsTextOnceAndInOrder) {
  if (!fptest::HaveCommand("pdftotext") || !fptest::HaveCommand("emf2svg-conv")) GTEST_SKIP() << "poppler-utils, emf2svg";
  struct Case {
    const char* file;
    int tablePages;            // pages that must keep a table of the generator's cells
    std::set<int> ownOrder;    // pages that pdftotext reads in another order
  };
  // pdftotext reads the paragraphs of equal height in the columns of the first two pages
  // of layout_columns.pdf across the columns (PageOutput.SectionsAndTextOfTheGeneratedPages
  // reads those column by column); of two words in nested boxes 5 points apart it reads
  // the lower first; and the table in a table, whose text leaves as paragraphs, it reads
  // by columns.
  for (const Case& c : {Case{"layout_text.pdf", 0, {}}, Case{"layout_tables.pdf", 2, {4}}, Case{"layout_grids.pdf", 0, {4}},
                        Case{"layout_fodt_tables.pdf", 1, {}}, Case{"layout_page.pdf", 0, {}},
                        Case{"layout_columns.pdf", 0, {1, 2}}, Case{"layout_fodt_columns.pdf", 0, {}},
                        Case{"layout_figure.pdf", 0, {}}, Case{"layout_turned.pdf", 0, {}}, Case{"layout_info.pdf", 0, {}}}) {
    SCOPED_TRACE(c.file);
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/" + c.file;
    const auto truth = cellTruth(c.file);
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    const std::string textPath = Layoutscan_GetContents(h), shapePath = Layoutscan_GetShapeContents(h),
                      drawPath = Layoutscan_GetDrawContents(h);
    const fs::path folder = fs::path(textPath).parent_path();
    size_t textAt = 0, shapeAt = 0;
    std::set<fs::path> seen = pictures(folder);
    int tablePages = 0;
    const int pages = Layoutscan_GetPageCount(h);
    for (int p = 1; p <= pages; ++p) {
      SCOPED_TRACE(p);
      ASSERT_EQ(Layoutscan_AnalyzePage(h, p), 0);
      PageOutput out;
      const std::string text = readAll(textPath), shape = readAll(shapePath);
      bool ok = false;
      const std::vector<records::Record> recs = records::readAll(text.substr(textAt), &ok);
      EXPECT_TRUE(ok);
      EXPECT_TRUE(readText(recs, out));
      EXPECT_TRUE(readFrames(shape.substr(shapeAt), out.frames));
      textAt = text.size();
      shapeAt = shape.size();
      const std::set<fs::path> now = pictures(folder);
      for (const fs::path& e : now)
        if (!seen.count(e)) out.pictures += pictureText(e);
      seen = now;

      const std::string n = std::to_string(p);
      const std::string theirs = squeezed(fptest::RunCommand("pdftotext -f " + n + " -l " + n + " " + quoted(pdf) + " -").text);
      std::string ours;
      for (const std::string& s : out.paragraphs) ours += s;
      for (const std::string& s : out.cells) ours += s;
      ours += squeezed(out.frames) + squeezed(out.pictures);
      const auto a = characters(theirs), b = characters(ours);
      EXPECT_EQ(difference(a, b), "") << "lost";
      EXPECT_EQ(difference(b, a), "") << "doubled or made up";

      // The paragraphs come in the order the page reads.
      size_t from = 0;
      for (const std::string& para : c.ownOrder.count(p) ? std::vector<std::string>{} : out.paragraphs) {
        const size_t at = theirs.find(para, from);
        EXPECT_NE(at, std::string::npos) << para;
        if (at != std::string::npos) from = at + para.size();
      }
      // Every cell written holds one of the generator's cells, each once.
      if (auto t = truth.find(p); t != truth.end()) {
        std::set<std::string> met;
        for (const std::string& cell : out.cells) {
          EXPECT_EQ(t->second.count(cell), 1u) << cell;
          EXPECT_TRUE(met.insert(cell).second) << cell;
        }
        if (met.size() >= 9) ++tablePages;
      }
    }
    EXPECT_EQ(tablePages, c.tablePages);
    // Finishing leaves the work files that hold something; the empty ones are gone and
    // their paths empty. Closing takes the rest with the folder.
    EXPECT_EQ(Layoutscan_Finish(h), 0);
    const std::pair<std::string, std::string> files[] = {{textPath, Layoutscan_GetContents(h)},
                                                         {shapePath, Layoutscan_GetShapeContents(h)},
                                                         {drawPath, Layoutscan_GetDrawContents(h)}};
    for (const auto& [was, is] : files) {
      if (is.empty()) {
        EXPECT_FALSE(fs::exists(was)) << was;
      } else {
        EXPECT_EQ(is, was);
        EXPECT_GT(fs::file_size(is), 0u) << is;
      }
    }
    EXPECT_NE(std::string(Layoutscan_GetContents(h)), "");
    Layoutscan_ClosePdfFileFname(h, in);
    EXPECT_FALSE(fs::exists(folder));
  }
}

// Work files that can take no more (a full disk): every page either is written whole or
// gives 1003, and once one fails so does the next; the pages before it read back whole.
TEST(Acceptance, AFullDiskIsNeverSuccess) {
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
  // The largest work file after each page, with room to spare.
  std::vector<uintmax_t> sizes;
  {
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
    for (int p = 1; p <= 4; ++p) {
      ASSERT_EQ(Layoutscan_AnalyzePage(h, p), 0);
      uintmax_t most = 0;
      for (const char* f : {Layoutscan_GetContents(h), Layoutscan_GetShapeContents(h), Layoutscan_GetDrawContents(h)})
        most = std::max(most, fs::file_size(f));
      sizes.push_back(most);
    }
    Layoutscan_ClosePdfFileFname(h, in);
  }
  ASSERT_LT(sizes[0], sizes[1]);
  for (rlim_t limit : {rlim_t{100}, rlim_t{sizes[0] / 2}, rlim_t{sizes[0] + 10}, rlim_t{(sizes[1] + sizes[2]) / 2}}) {
    SCOPED_TRACE(limit);
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
    const std::string path = Layoutscan_GetContents(h);
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      int failed = 0;
      bool good = true;
      for (int p = 1; p <= 4; ++p) {
        const int32_t rc = Layoutscan_AnalyzePage(h, p);
        if (failed) {
          good = good && rc == 1003;
        } else if (rc == 0) {
          bool whole = false;
          records::readAll(readAll(path), &whole);
          good = good && whole;
        } else {
          good = good && rc == 1003;
          failed = p;
        }
      }
      _exit(good && failed ? failed : 100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The first page that does not fit is the first that fails.
    const int expected = static_cast<int>(std::find_if(sizes.begin(), sizes.end(), [&](uintmax_t n) { return n > limit; }) - sizes.begin()) + 1;
    EXPECT_EQ(WEXITSTATUS(status), expected);
    Layoutscan_ClosePdfFileFname(h, in);
  }
}

// Three pages under a root /Count of 33,554,432, opened with the header and footer pre-scan:
// three pages, each analysed, and none past them (the pre-scan went over every counted page).
TEST(Acceptance, PageCountIsThePagesOfTheTree) {
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/flat-3-count-33554432.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0x40, nullptr), 0);
  EXPECT_EQ(Layoutscan_GetPageCount(h), 3);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(Layoutscan_AnalyzePage(h, p), 0) << p;
  EXPECT_NE(Layoutscan_AnalyzePage(h, 4), 0);
  Layoutscan_ClosePdfFileFname(h, in);
}

}  // namespace acceptance_test
