#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <functional>

#include "corelib/qxstring.h"
#include "corelib/qxxml.h"
#include "mergedata/pw_data_source.h"
#include "foundation/cux_archive.h"

namespace data_source_test {

using namespace QXCommonNS;
namespace fs = std::filesystem;

namespace {

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }
std::string S(const icu::UnicodeString& s) {
  std::string o;
  s.toUTF8String(o);
  return o;
}

using Rows = std::vector<std::vector<std::string>>;

Rows RowsOf(const CPWDataSource& ds, int sheet = 0) {
  Rows out;
  for (const auto& r : ds.GetSheet(sheet)->m_rows) {
    out.emplace_back();
    for (const auto& c : *r) out.back().push_back(S(c));
  }
  return out;
}

class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("mergedata-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// Collects what the data source would show in a message box.
struct Messages {
  std::vector<std::string> texts;
  Messages() {
    CPWDataSource::SetMessagePresenter([this](const icu::UnicodeString& t) { texts.push_back(S(t)); });
  }
  ~Messages() { CPWDataSource::SetMessagePresenter(nullptr); }
};

}  // namespace

TEST(DataSourceParse, TableOfCases) {
  struct Case {
    const char* text;
    Rows rows;
  };
  static const std::string kZeroByte("ab\0cd,e\n", 8);
  const Case kCases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,,b\r\n", {{"a", "", "b"}}},
      {"a,b,\r\n", {{"a", "b"}}},
      // CR LF, LF and CR each end one line; a blank line is an empty row,
      // blank lines at the end are none.
      {"a\n\nb\n", {{"a"}, {}, {"b"}}},
      {"a\r\n\r\nb\r\n", {{"a"}, {}, {"b"}}},
      {"a\rb\r\rc", {{"a"}, {"b"}, {}, {"c"}}},
      {"a\n\rb", {{"a"}, {}, {"b"}}},
      {"a\r\n\r\n\n\r", {{"a"}}},
      // An empty last field written as "" is a cell: the line is a record.
      {"\"\"\r\nb\r\n", {{""}, {"b"}}},
      {"a,\"\"\n", {{"a", ""}}},
      {",,,\n", {{"", "", ""}}},
      {"\"x\"\"y\"\r\n", {{"x\"y"}}},
      {"a\tb,c\r\n", {{"a", "b", "c"}}},
      {"\"a,b\",c\n", {{"a,b", "c"}}},
      {"\"\",x\n", {{"", "x"}}},
      // The last cell of data without a final line end is kept.
      {"a,b\r\nc", {{"a", "b"}, {"c"}}},
      {"a,b", {{"a", "b"}}},
      // An unbalanced quote keeps the rest of the data as one cell.
      {"a,\"b,c\r\nd", {{"a", "b,c\r\nd"}}},
      // A quote inside an unquoted field is kept with every byte before it.
      {"ab\"c\"d,e\n", {{"ab\"c\"d", "e"}}},

  };
  for (const Case& c : kCases) {
    CPWDataSource ds;
    ASSERT_TRUE(ds.LoadText(c.text)) << c.text;
    ASSERT_EQ(ds.GetSheetCount(), 1);
    EXPECT_EQ(S(ds.GetSheet(0)->m_name), "Sheet1");
    EXPECT_EQ(RowsOf(ds), c.rows) << c.text;
  }
  // A zero byte shows, rather than cutting the cell short.
  CPWDataSource zero;
  ASSERT_TRUE(zero.LoadText(kZeroByte));
  EXPECT_EQ(RowsOf(zero), (Rows{{"ab\uFFFDcd", "e"}}));
}

TEST(DataSourceParse, FormFeedStartsASheet) {
  CPWDataSource ds;
  ASSERT_TRUE(ds.LoadText("a,b\r\n\x0c\r\nSheet2\r\nc\r\n"));
  ASSERT_EQ(ds.GetSheetCount(), 2);
  EXPECT_EQ(S(ds.GetSheet(1)->m_name), "Sheet2");
  EXPECT_EQ(RowsOf(ds, 0), (Rows{{"a", "b"}}));
  EXPECT_EQ(RowsOf(ds, 1), (Rows{{"c"}}));
  // Converter output names its own sheets.
  CPWDataSource conv;
  ASSERT_TRUE(conv.ParseText("First\r\nx,y\r\n\x0cSecond\r\nz\r\n"));
  ASSERT_EQ(conv.GetSheetCount(), 2);
  EXPECT_EQ(S(conv.GetSheet(0)->m_name), "First");
  EXPECT_EQ(RowsOf(conv, 1), (Rows{{"z"}}));
  // A separator in the first title line has no row to go to.
  CPWDataSource bad;
  EXPECT_THROW(bad.ParseText("T,x\r\n"), std::invalid_argument);
}

TEST(DataSourceParse, Cp932LeadAndTrailBytes) {
  // 0x81 0x2C: the comma is no trail byte, so it still separates. 0x95 0x5C
  // (a kanji whose trail byte is a backslash) and 0x83 0x41 decode as pairs.
  CPWDataSource ds;
  ASSERT_TRUE(ds.LoadText("\x81,b\r\n\x95\x5c,\x83\x41\x83\x43\r\n\"\x82\xa0\"\"\",z\r\n"));
  Rows rows = RowsOf(ds);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][1], "b");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"表", "アイ"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"あ\"", "z"}));
  // Invalid bytes never stop the parse.
  CPWDataSource junk;
  EXPECT_TRUE(junk.LoadText("\x80,\xa0,\xfd\xfe\xff,\x81"));
  EXPECT_EQ(RowsOf(junk)[0].size(), 4u);
}

TEST(DataSourceParse, EncodingByMarkOrBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* named;  // a code page the caller names, or ""
    Rows rows;
    bool valid;
  };
  const std::string yamadaSjis = "\x8e\x52\x93\x63,1\r\n";
  const Case kCases[] = {
      {"UTF-8", "山田,1\r\n", "", {{"山田", "1"}}, true},
      {"UTF-8 with a mark", "\xEF\xBB\xBF山田,1\r\n", "", {{"山田", "1"}}, true},
      {"UTF-16LE", std::string("\xFF\xFE\x71\x5C\x30\x75,\0" "1\0\r\0\n\0", 14), "", {{"山田", "1"}}, true},
      {"UTF-16BE", std::string("\xFE\xFF\x5C\x71\x75\x30\0,\0" "1\0\r\0\n", 14), "", {{"山田", "1"}}, true},
      // Without a mark the zero bytes tell UTF-16, also past 一 (U+4E00, a zero low byte).
      {"UTF-16LE unmarked", std::string("\x71\x5C\x00\x4E,\0" "1\0\r\0\n\0", 12), "", {{"山一", "1"}}, true},
      {"UTF-16BE unmarked", std::string("\x5C\x71\x4E\x00\0,\0" "1\0\r\0\n", 12), "", {{"山一", "1"}}, true},
      {"cp932", yamadaSjis, "", {{"山田", "1"}}, true},
      {"a lone mark", "\xEF\xBB\xBF", "", {}, true},
      // Neither UTF-8 nor cp932: replacement characters, flagged.
      {"junk", "a\xFD,b\r\n", "", {{"a\uFFFD", "b"}}, false},
      // A named code page is taken without looking: UTF-8 bytes in cp932.
      {"named", "\xE3\x81\x82\r\n", "cp932", {{"縺\uFFFD"}}, false},
      {"named UTF-8", "山\r\n", "UTF-8", {{"山"}}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CPWDataSource::TextEncoding e = CPWDataSource::DecideEncoding(c.bytes, c.named);
    EXPECT_EQ(e.valid, c.valid);
    CPWDataSource ds;
    ASSERT_TRUE(ds.LoadText(c.bytes, c.named));
    EXPECT_EQ(RowsOf(ds), c.rows);
  }
  // A mark is no part of a file's first cell; invalid bytes are reported.
  TempDir dir;
  Messages messages;
  CPWDataSource ds;
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("bom.csv", "\xEF\xBB\xBF" "a,b\r\n")), true));
  EXPECT_EQ(RowsOf(ds), (Rows{{"a", "b"}}));
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("u16.txt", std::string("a\0,\0b\0\r\0\n\0", 10))), true));
  EXPECT_EQ(RowsOf(ds), (Rows{{"a", "b"}}));
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("junk.csv", "a\xFD\r\n")), true));
  EXPECT_EQ(RowsOf(ds), (Rows{{"a\uFFFD"}}));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("junk.csv"), std::string::npos);
}

TEST(DataSourceParse, CommonCasesMatchPythonCsv) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  const std::string text =
      "id,name,note\r\n1,\"Smith, J\",\"said \"\"hi\"\"\"\r\n2,Tanaka,\r\n3,,x\r\n"
      "4,\"multi\r\nline\",y\r\n5,last,z";
  const std::string csvPath = dir.Write("in.csv", text);
  const std::string outPath = (dir.path() / "out.txt").string();
  // Each row as its cells joined by 0x1F, the empty last cell dropped as the
  // data source drops it.
  std::string cmd = "python3 -c \"import csv,sys\nw=open(sys.argv[2],'w',newline='')\n"
                    "for r in csv.reader(open(sys.argv[1],newline='')):\n"
                    "  r=r[:-1] if r and r[-1]=='' else r\n  w.write(chr(31).join(r)+chr(30))\" " +
                    csvPath + " " + outPath;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(outPath, std::ios::binary);
  std::string oracle((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CPWDataSource ds;
  ASSERT_TRUE(ds.LoadFile(U(csvPath), true));
  std::string mine;
  for (const auto& row : RowsOf(ds)) {
    for (size_t i = 0; i < row.size(); ++i) mine += (i ? "\x1f" : "") + row[i];
    mine += "\x1e";
  }
  EXPECT_EQ(mine, oracle);
}

TEST(DataSourceFile, LoadsCsvAndTextAndRefusesOthers) {
  TempDir dir;
  Messages msgs;
  // Without a converter, whatever an earlier test of the process installed.
  CPWDataSource::SetConverter(nullptr);
  CPWDataSource ds;
  ds.SetCurrentSheet(3);
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("a.CSV", "x,y\r\n")), false));
  EXPECT_EQ(ds.GetCurrentSheet(), 1);  // past the new sheet count
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("b.txt", "\x82\xa0\t\x82\xa2")), true));
  EXPECT_EQ(RowsOf(ds), (Rows{{"あ", "い"}}));
  // Spreadsheets and other kinds go to the converter, which is not there:
  // the source stays as it was.
  for (const char* name : {"c.xls", "d.xlsx", "e.dat"}) {
    EXPECT_FALSE(ds.LoadFile(U(dir.Write(name, "p,q\r\n")), true)) << name;
    EXPECT_EQ(RowsOf(ds), (Rows{{"あ", "い"}}));
  }
  EXPECT_FALSE(ds.LoadFile(U((dir.path() / "missing.csv").string()), true));
  EXPECT_EQ(RowsOf(ds), (Rows{{"あ", "い"}}));
  EXPECT_TRUE(msgs.texts.empty());
}

// Only regular files are read unless the caller takes streams (the command
// line's own -f): a FIFO without a writer, a device or a folder is refused at
// once with the data error, and the source stays as it was.
TEST(DataSourceFile, FifosDevicesAndFoldersAreRefusedAtOnce) {
  TempDir dir;
  Messages msgs;
  CPWDataSource::SetConverter(nullptr);
  CPWDataSource ds;
  ASSERT_TRUE(ds.LoadText("keep\r\n"));
  const std::string fifo = (dir.path() / "fifo.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.csv");
  fs::create_symlink(fifo, dir.path() / "to-fifo.csv");
  for (const std::string& path : {fifo, (dir.path() / "to-fifo.csv").string(), std::string("/dev/null"),
                                  (dir.path() / "folder.csv").string()}) {
    SCOPED_TRACE(path);
    msgs.texts.clear();
    // Should the read wait for a writer, one comes after thirty seconds.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (done) return;
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ds.LoadFile(U(path), true));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    unblock.join();
    EXPECT_LT(seconds, 15.0);
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_EQ(msgs.texts[0].rfind("データファイルを読み込めません", 0), 0u) << msgs.texts[0];
    EXPECT_NE(msgs.texts[0].find(path), std::string::npos);
    EXPECT_EQ(RowsOf(ds), (Rows{{"keep"}}));
  }
  // The command line's data may be a pipe: read once to its end.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "p,q\r\n"; });
  EXPECT_TRUE(ds.LoadFile(U(fifo), true, {}, CPWDataSource::kRegularFileOrStream));
  writer.join();
  EXPECT_EQ(RowsOf(ds), (Rows{{"p", "q"}}));
  EXPECT_FALSE(ds.IsLoadedFrom(U(fifo)));  // a pipe's data came from no file
}

// A data file is not read through a link another user (nobody) left in a
// folder others may write, for any caller; the user's own link there reads.
TEST(DataSourceFile, ALinkOfAnotherUserInASharedFolderIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  TempDir dir;
  Messages msgs;
  CPWDataSource::SetConverter(nullptr);
  const std::string secret = (dir.path() / "secret.csv").string(), shared = (dir.path() / "shared").string();
  std::ofstream(secret, std::ios::binary) << "secret,row\r\n";
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  for (const auto& [name, owner] : {std::pair<const char*, uid_t>{"/theirs.csv", 65534}, {"/mine.csv", 0}}) {
    fs::create_symlink(secret, shared + name);
    ASSERT_EQ(::lchown((shared + name).c_str(), owner, owner), 0);
  }
  for (CPWDataSource::LoadFrom from : {CPWDataSource::kRegularFile, CPWDataSource::kRegularFileOrStream}) {
    CPWDataSource ds;
    ASSERT_TRUE(ds.LoadText("keep\r\n"));
    msgs.texts.clear();
    EXPECT_FALSE(ds.LoadFile(U(shared + "/theirs.csv"), true, {}, from));
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_EQ(msgs.texts[0].rfind("データファイルを読み込めません", 0), 0u) << msgs.texts[0];
    EXPECT_NE(msgs.texts[0].find(shared + "/theirs.csv"), std::string::npos);
    EXPECT_EQ(RowsOf(ds), (Rows{{"keep"}}));
    EXPECT_TRUE(ds.LoadFile(U(shared + "/mine.csv"), true, {}, from));
    EXPECT_EQ(RowsOf(ds), (Rows{{"secret", "row"}}));
  }
}

// The file the sheets were read from in this run, by any name of it; sheets
// from a text, a project or none came from no file.
TEST(DataSourceFile, TheFileTheSheetsWereReadFrom) {
  TempDir dir;
  CPWDataSource ds;
  const std::string csv = dir.Write("a.csv", "x\r\n");
  const std::string other = dir.Write("b.csv", "y\r\n");
  fs::create_symlink(csv, dir.path() / "link.csv");
  EXPECT_FALSE(ds.IsLoadedFrom(U(csv)));
  ASSERT_TRUE(ds.LoadFile(U(csv), true));
  for (const std::string& name : {csv, (dir.path() / "link.csv").string(), (dir.path() / "./a.csv").string()})
    EXPECT_TRUE(ds.IsLoadedFrom(U(name))) << name;
  EXPECT_FALSE(ds.IsLoadedFrom(U(other)));
  EXPECT_FALSE(ds.IsLoadedFrom(U("")));
  CPWDataSource copy(ds);
  EXPECT_TRUE(copy.IsLoadedFrom(U(csv)));
  // A failed load keeps sheets and file as they were.
  EXPECT_FALSE(ds.LoadFile(U(dir.path().string() + "/none.csv"), true));
  EXPECT_TRUE(ds.IsLoadedFrom(U(csv)));

  QXPtr<QXDocument> xml(new QXDocument());
  xml->loadXml(u"<data-source current-sheet-number='1'><sheet title='S'><row><col>v</col></row></sheet></data-source>");
  struct Case {
    const char* what;
    std::function<void(CPWDataSource&)> fill;
  };
  const Case cases[] = {
      {"text", [](CPWDataSource& d) { d.LoadText("t\r\n"); }},
      {"project", [&](CPWDataSource& d) { d.LoadFromXml(xml->getDocumentElement()); }},
      {"cleared", [](CPWDataSource& d) { d.RemoveAllSheets(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ds.LoadFile(U(csv), true));
    c.fill(ds);
    EXPECT_FALSE(ds.IsLoadedFrom(U(csv)));
  }
}

TEST(DataSourceFile, ConverterOutputIsReadAndRemoved) {
  TempDir dir;
  std::string made;
  CPWDataSource::SetConverter([&](const std::string&, const std::string& shown, int kind, std::string& out) {
    EXPECT_EQ(kind, fs::path(shown).extension() == ".xls" ? 1 : 0);
    // A long temporary folder: no fixed buffer holds the path.
    fs::path sub = dir.path();
    for (int i = 0; i < 4; ++i) sub /= std::string(100, 'd');
    fs::create_directories(sub);
    out = (sub / "Sheet2csv1.csv").string();
    std::ofstream(out, std::ios::binary) << "Book1\r\nv,w\r\n\x0c" "Book2\r\nz\r\n";
    made = out;
    return 0;
  });
  CPWDataSource ds;
  const bool loaded = ds.LoadFile(U(dir.Write("book.xls", "")), true);
  CPWDataSource::SetConverter(nullptr);
  EXPECT_TRUE(loaded);
  ASSERT_EQ(ds.GetSheetCount(), 2);
  EXPECT_EQ(S(ds.GetSheet(1)->m_name), "Book2");
  EXPECT_FALSE(fs::exists(made));
}

// The converter reads the very file the checks passed, whatever its name leads to by
// the time the converter opens it (another user's link swapped in meanwhile); its
// messages name the path given.
TEST(DataSourceFile, TheConverterReadsTheFileCheckedNotWhatItsNameLeadsToLater) {
  TempDir dir;
  const std::string secret = dir.Write("secret.txt", "secret\r\n");
  const std::string named = dir.Write("book.xls", "checked");
  std::string read, shownAs;
  CPWDataSource::SetConverter([&](const std::string& in, const std::string& shown, int, std::string& out) {
    fs::rename(named, (dir.path() / "moved.xls").string());
    fs::create_symlink(secret, named);
    std::ifstream f(in, std::ios::binary);
    read.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    shownAs = shown;
    out = dir.Write("out.csv", "Book1\r\nv\r\n");
    return 0;
  });
  CPWDataSource ds;
  const bool loaded = ds.LoadFile(U(named), true);
  CPWDataSource::SetConverter(nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(read, "checked");
  EXPECT_EQ(shownAs, named);
}

TEST(DataSourceFile, PathLengthAndSizeLimit) {
  Messages msgs;
  CPWDataSource ds;
  ds.LoadText("keep\r\n");
  // Paths as long as the system allows pass the length check (the file does not exist);
  // 4096 characters and more are refused.
  std::u16string name4095(4095, u'あ'), name4096(4096, u'あ');
  EXPECT_FALSE(ds.LoadFile(icu::UnicodeString(name4095.data(), 4095), true));
  EXPECT_TRUE(msgs.texts.empty());
  EXPECT_FALSE(ds.LoadFile(icu::UnicodeString(name4096.data(), 4096), true));
  ASSERT_EQ(msgs.texts.size(), 1u);
  EXPECT_EQ(msgs.texts[0].rfind("ファイルパスが長すぎます。", 0), 0u);
  EXPECT_EQ(RowsOf(ds), (Rows{{"keep"}}));

  TempDir dir;
  CPWDataSourceLimits saved = CPWDataSource::GetLimits();
  CPWDataSource::SetLimits({1000, saved.maxCells});
  EXPECT_FALSE(ds.LoadFile(U(dir.Write("big.csv", std::string(1001, 'x'))), true));
  EXPECT_EQ(msgs.texts.size(), 2u);
  EXPECT_TRUE(ds.LoadFile(U(dir.Write("ok.csv", std::string(900, 'x'))), true));
  CPWDataSource::SetLimits({saved.maxFileBytes, 10});
  EXPECT_FALSE(ds.LoadFile(U(dir.Write("cells.csv", std::string(20, ','))), true));
  EXPECT_EQ(ds.GetSheet(0)->m_rows[0]->at(0).length(), 900);
  CPWDataSource::SetLimits(saved);
}

TEST(DataSourceFile, HostileLargeInputsStayBounded) {
  TempDir dir;
  Messages msgs;
  CPWDataSource ds;
  // 10^5 rows of 10 cells load; a field larger than the limit is refused.
  std::string many;
  for (int r = 0; r < 100000; ++r) many += "1,2,3,4,5,6,7,8,9,10\r\n";
  ASSERT_TRUE(ds.LoadFile(U(dir.Write("many.csv", many)), true));
  EXPECT_EQ(ds.GetRowCount(), 100000);
  std::string path = (dir.path() / "huge.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << '"';
    out.seekp(200ll << 20);
    out << "x";
  }
  EXPECT_FALSE(ds.LoadFile(U(path), true));
  EXPECT_EQ(ds.GetRowCount(), 100000);
  EXPECT_FALSE(msgs.texts.empty());
}

TEST(DataSourceRows, StartEndAndCountConventions) {
  CPWDataSource ds;
  EXPECT_EQ(ds.GetRowStart(-1), 1);
  EXPECT_EQ(ds.GetRowEnd(-1), 1);
  EXPECT_EQ(ds.GetRowCount(), 1);
  ds.LoadText("1\n2\n3\n4\n5\n6\n7\n");
  EXPECT_EQ(ds.GetRowStart(1), 1);
  EXPECT_EQ(ds.GetRowEnd(1), 7);
  ds.GetSheet(0)->m_rowStart = 2;
  ds.GetSheet(0)->m_rowEnd = 5;
  EXPECT_EQ(ds.GetRowStart(-1), 2);
  EXPECT_EQ(ds.GetRowEnd(-1), 5);
  EXPECT_THROW(ds.GetRowStart(2), std::invalid_argument);
  EXPECT_THROW(ds.GetRowEnd(0), std::invalid_argument);
  CPWDataSource copy(ds);
  ds.GetSheet(0)->m_rows[0]->at(0) = U("changed");
  EXPECT_EQ(S(copy.GetSheet(0)->m_rows[0]->at(0)), "1");
  EXPECT_EQ(copy.GetRowEnd(1), 5);
}

TEST(DataSourceIterator, EachRecordIsARow) {
  CPWDataSource ds;
  ds.LoadText("a,b\r\n\r\nc\r\nd,e,f\r\n");
  // Records of two values: a short row gives empty ones, a long row's rest
  // is not read; an empty row is skipped, or with emptyRow a record itself.
  auto records = [&](bool emptyRow) {
    std::vector<std::string> got;
    auto it = CPWDataSourceIterator::ForCurrentSheet(&ds);
    for (int guard = 0; guard < 10 && !it.IsEnd(); ++guard) {
      it.BeginRecord();
      icu::UnicodeString v, w;
      it.GetNextValue(v, emptyRow);
      it.GetNextValue(w, emptyRow);
      got.push_back(S(v) + "|" + S(w));
    }
    return got;
  };
  EXPECT_EQ(records(false), (std::vector<std::string>{"a|b", "c|", "d|e"}));
  EXPECT_EQ(records(true), (std::vector<std::string>{"a|b", "|", "c|", "d|e"}));

  // TakeRows after a partly read row starts at the next row.
  icu::UnicodeString v;
  auto it = CPWDataSourceIterator::ForCurrentSheet(&ds);
  it.GetNextValue(v, false);
  EXPECT_FALSE(it.IsEnd());
  std::vector<CPWDsRow*> rows;
  it.TakeRows(2, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], ds.GetSheet(0)->m_rows[1].get());
  EXPECT_EQ(it.m_rowIndex, 3);
  it.TakeRows(5, rows);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(it.m_rowIndex, 8);
  EXPECT_TRUE(it.IsEnd());

  // The last row is read once its record has begun; its cells still come.
  CPWDataSourceIterator last(&ds, 0, 3, 3);
  EXPECT_FALSE(last.IsEnd());
  for (const char* cell : {"d", "e", "f", ""}) {
    ASSERT_TRUE(last.GetNextValue(v, false));
    EXPECT_EQ(S(v), cell);
    EXPECT_TRUE(last.IsEnd());
  }
  last.BeginRecord();
  EXPECT_FALSE(last.GetNextValue(v, true));
}

TEST(DataSourceIterator, RowNumbersOutsideTheSheetAreSafe) {
  CPWDataSource ds;
  ds.LoadText("a\r\nb\r\n");
  icu::UnicodeString v;
  struct Range {
    int32_t start, end;
    std::vector<std::string> values;
  };
  const Range kRanges[] = {{-5, 0, {"a", "b"}},         {2, 1, {}},          {1, 100, {"a", "b"}},
                           {50, 60, {}},                 {INT32_MIN, INT32_MAX, {"a", "b"}}};
  for (const Range& r : kRanges) {
    ds.GetSheet(0)->m_rowStart = r.start;
    ds.GetSheet(0)->m_rowEnd = r.end;
    auto it = CPWDataSourceIterator::ForCurrentSheet(&ds);
    std::vector<std::string> got;
    for (int guard = 0; guard < 10 && !it.IsEnd(); ++guard) {
      it.BeginRecord();
      if (it.GetNextValue(v, true)) got.push_back(S(v));
    }
    EXPECT_TRUE(it.IsEnd()) << r.start << " " << r.end;
    EXPECT_EQ(got, r.values) << r.start << " " << r.end;
    std::vector<CPWDsRow*> rows;
    auto take = CPWDataSourceIterator::ForCurrentSheet(&ds);
    take.TakeRows(INT32_MAX, rows);
    EXPECT_LE(rows.size(), 2u);
  }
  ds.SetCurrentSheet(9);
  auto none = CPWDataSourceIterator::ForCurrentSheet(&ds);
  EXPECT_FALSE(none.GetNextValue(v, true));
  EXPECT_TRUE(none.IsEnd());
}

TEST(DataSourcePersistence, XmlRoundTripAndUnknownElements) {
  CPWDataSource ds;
  ds.LoadText("a,<b>&\r\n\r\n\x82\xa0\r\n\x0c\r\nS2\r\nz\r\n");
  ds.GetSheet(1)->m_rowStart = 1;
  ds.GetSheet(1)->m_rowEnd = 1;
  ds.SetCurrentSheet(2);
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:test"));
  s->startTag(QXName(), QXName("pw"), QXName("data-source"));
  ds.SaveToXml(s.get(), U("pw"));
  s->endTag(QXName(), QXName("data-source"));
  s->endDocument();
  const std::string xml = out.str();

  TempDir dir;
  const std::string file = dir.Write("ds.xml", xml);
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0) << xml;
  }

  QXPtr<QXDocument> doc(new QXDocument());
  doc->loadXml(U(xml));
  CPWDataSource back;
  back.LoadFromXml(doc->getDocumentElement());
  ASSERT_EQ(back.GetSheetCount(), 2);
  EXPECT_EQ(back.GetCurrentSheet(), 2);
  EXPECT_EQ(RowsOf(back, 0), RowsOf(ds, 0));
  EXPECT_EQ(RowsOf(back, 1), (Rows{{"z"}}));
  EXPECT_EQ(S(back.GetSheet(1)->m_name), "S2");
  EXPECT_EQ(back.GetSheet(1)->m_rowEnd, 1);

  QXPtr<QXDocument> other(new QXDocument());
  other->loadXml(U("<data-source><x/><sheet title=\"T\" row-start-number=\"\"><row><col/><y/><col>v</col></row>"
                   "</sheet></data-source>"));
  CPWDataSource more;
  more.LoadFromXml(other->getDocumentElement());
  EXPECT_EQ(more.GetCurrentSheet(), 0);
  ASSERT_EQ(more.GetSheetCount(), 1);
  EXPECT_EQ(RowsOf(more), (Rows{{"", "v"}}));
  EXPECT_EQ(more.GetSheet(0)->m_rowStart, 0);
}

TEST(DataSourcePersistence, ArchiveRoundTripAndSkippedTags) {
  CPWDataSource ds;
  ds.LoadText("a,b\r\n\r\nc\r\n\x0c\r\nS2\r\nd\r\n");
  ds.GetSheet(0)->m_rowStart = 2;
  ds.GetSheet(1)->m_rowEnd = 1;
  ds.SetCurrentSheet(2);
  std::ostringstream out;
  {
    CUXArchive ar(out);
    ds.Serialize(ar);
    ar.Close();
  }
  const std::string bytes = out.str();
  CPWDataSource back;
  {
    CUXArchive ar(bytes.data(), bytes.size());
    back.Serialize(ar);
  }
  EXPECT_EQ(RowsOf(back, 0), RowsOf(ds, 0));
  EXPECT_EQ(RowsOf(back, 1), RowsOf(ds, 1));
  EXPECT_EQ(back.GetCurrentSheet(), 2);
  EXPECT_EQ(back.GetSheet(0)->m_rowStart, 2);
  EXPECT_EQ(back.GetSheet(1)->m_rowEnd, 1);
  std::ostringstream again;
  {
    CUXArchive ar(again);
    back.Serialize(ar);
    ar.Close();
  }
  EXPECT_EQ(again.str(), bytes);

  // An unknown tag before the end is skipped with its value.
  std::ostringstream extra;
  {
    CUXArchive ar(extra);
    ar.WriteShort(7).WriteString(U("ignored")).WriteShort(2).WriteInt(5).WriteShort(-1);
    ar.Close();
  }
  CPWDataSource skipped;
  const std::string eb = extra.str();
  CUXArchive ar(eb.data(), eb.size());
  skipped.Serialize(ar);
  EXPECT_EQ(skipped.GetCurrentSheet(), 5);

  // A count larger than the data ends at the archive's end, without a huge
  // allocation.
  std::ostringstream lying;
  {
    CUXArchive w(lying);
    w.WriteShort(1).WriteInt(INT32_MAX).WriteString(U("s")).WriteInt(INT32_MAX);
    w.Close();
  }
  const std::string lb = lying.str();
  CPWDataSource bad;
  CUXArchive r(lb.data(), lb.size());
  EXPECT_THROW(bad.Serialize(r), CUXArchiveException);
}

}  // namespace data_source_test
