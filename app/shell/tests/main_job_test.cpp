// The read-me's main job, run as the read-me gives it, without a display:
// outside tools judge the PDF, and the expected texts come from the CSV
// through Python's csv module.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "document/app_context.h"
#include "document/open_document.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "protected_project.h"
#include "sample_project.h"
#include "shell_test_util.h"
#include "fptest/run_command.h"

namespace main_job_test {

using namespace shelltest;

namespace {

struct Ran {
  int status;
  std::string out;
};
Ran Shell(const std::string& command) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  return {r.status, std::move(r.text)};
}

// The main job's command line of the read-me.
std::string ReadmeCommand() {
  std::istringstream readme(ReadFile(std::string(FORMPEN_SOURCE_DIR) + "/README.md"));
  for (std::string line; std::getline(readme, line);)
    if (line.rfind("    build/app/formpen ", 0) == 0) return line.substr(4);
  return std::string();
}

std::vector<std::vector<std::string>> ExpectedTexts() {
  Ran r = Shell("python3 '" FORMPEN_SOURCE_DIR "/tools/examples/expected_texts.py' '" FORMPEN_SOURCE_DIR
                "/examples/order_form.csv'");
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> values;
    std::istringstream cells(line);
    for (std::string v; std::getline(cells, v, '\t');) values.push_back(v);
    records.push_back(values);
  }
  return records;
}

TEST(MainJob, TheReadmeCommandWritesOnePagePerRecord) {
  std::string command = ReadmeCommand();
  ASSERT_EQ(command, "build/app/formpen -d examples/order_form.fpjx -f examples/order_form.csv -o out.pdf");
  TestHome home;
  const std::string out = home.root + "/out.pdf";
  command.replace(0, std::string("build/app/formpen").size(), "'" FORMPEN_EXE "'");
  command.replace(command.size() - std::string("out.pdf").size(), std::string::npos, "'" + out + "'");
  Ran job = Shell("cd '" FORMPEN_SOURCE_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY " + command + " 2>&1");
  ASSERT_EQ(job.status, 0) << job.out;
  EXPECT_EQ(job.out, "");

  EXPECT_EQ(Shell("qpdf --check '" + out + "' >/dev/null 2>&1").status, 0);
  const auto records = ExpectedTexts();
  ASSERT_EQ(records.size(), 5u);
  // The paper has one page; every record gets its own copy of it.
  const std::string info = Shell("pdfinfo '" + out + "'").out;
  EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string page = std::to_string(i + 1);
    const std::string text = Shell("pdftotext -layout -f " + page + " -l " + page + " '" + out + "' -").out;
    SCOPED_TRACE("page " + page + ":\n" + text);
    EXPECT_NE(text.find("ORDER FORM"), std::string::npos);
    for (const std::string& value : records[i]) EXPECT_NE(text.find(value), std::string::npos) << value;
    // No other record's customer shows on this page.
    for (size_t j = 0; j < records.size(); ++j) {
      if (j != i) {
        EXPECT_EQ(text.find(records[j][0]), std::string::npos) << records[j][0];
      }
    }
  }
}

// The main job's streams (a page's contents under 1 KB each) are deflated as small as zlib's level
// 9 makes them, within 1 %: qpdf's copy of the PDF with its streams as they are against its copy
// with every Flate stream deflated again at level 9 (the same objects around them).
TEST(MainJob, ItsStreamsAreAsSmallAsZlibLevelNine) {
  TestHome home;
  const std::string dir = home.root + "/";
  Ran data = Shell("python3 - '" + dir + "data.csv' <<'PY'\n"
                   "import csv, sys\n"
                   "with open(sys.argv[1], 'w', newline='', encoding='cp932') as f:\n"
                   "    w = csv.writer(f)\n"
                   "    for i in range(300):\n"
                   "        w.writerow([f'Customer {i + 1}', 45292 + i % 365, i % 9 + 1, 100 + i])\n"
                   "PY\n");
  ASSERT_EQ(data.status, 0) << data.out;
  Ran job = Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" FORMPEN_EXE "' -d '" FORMPEN_SOURCE_DIR
                  "/examples/order_form.fpjx' -f '" + dir + "data.csv' -o '" + dir + "out.pdf' 2>&1");
  ASSERT_EQ(job.status, 0) << job.out;
  Ran copy = Shell("qpdf '" + dir + "out.pdf' '" + dir + "same.pdf' 2>&1 && qpdf --recompress-flate "
                   "--compression-level=9 '" + dir + "out.pdf' '" + dir + "nine.pdf' 2>&1");
  ASSERT_EQ(copy.status, 0) << copy.out;
  const double same = static_cast<double>(std::filesystem::file_size(dir + "same.pdf"));
  const double nine = static_cast<double>(std::filesystem::file_size(dir + "nine.pdf"));
  EXPECT_LE(same, nine * 1.01) << same << " bytes against " << nine << " at level 9";
}

// Of the read-me's job, only the output the user keeps is synced (it and its folder), and a job
// that changes no setting writes no settings: what it makes and throws away (its settings read
// back for the comparison, the project's unpacked paper, the pages' temporary PDF) is never
// synced, and nothing but the output is renamed into place. A second run, so that the font
// service's kept answers (a file the user keeps too) are written already.
TEST(MainJob, SyncsOnlyTheOutput) {
  if (Shell("command -v strace >/dev/null").status != 0) GTEST_SKIP() << "no strace";
  TestHome home;
  home.Set("XDG_CACHE_HOME", home.root + "/cache");
  const std::string out = home.root + "/out", temp = home.root + "/tmp";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(temp);
  home.Set("TMPDIR", temp);
  const std::string job = "env -u DISPLAY -u WAYLAND_DISPLAY '" FORMPEN_EXE
                          "' -d examples/order_form.fpjx -f examples/order_form.csv -o '" + out + "/out.pdf'";
  const std::string cd = "cd '" FORMPEN_SOURCE_DIR "' && ";
  Ran first = Shell(cd + job + " 2>&1");
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string trace = home.root + "/trace";
  // The leak checker of a sanitizer build cannot run under a tracer.
  Ran traced = Shell(cd + "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -y -o '" +
                     trace + "' -e trace=fsync,fdatasync,syncfs,sync_file_range,"
                     "rename,renameat,renameat2 " + job + " 2>&1");
  ASSERT_EQ(traced.status, 0) << traced.out;
  std::istringstream lines(ReadFile(trace));
  int outputSyncs = 0, outputRenames = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("+++") != std::string::npos) continue;
    SCOPED_TRACE(line);
    const bool sync = line.find("sync") != std::string::npos;
    if (sync) {
      // Only the output folder's descriptors: the output's temporary and the folder itself.
      EXPECT_TRUE(line.find("<" + out + "/") != std::string::npos || line.find("<" + out + ">") != std::string::npos);
      ++outputSyncs;
    } else if (line.find("<" + out + ">") != std::string::npos) {
      EXPECT_NE(line.find(", \"out.pdf\")"), std::string::npos);
      ++outputRenames;
    } else {
      // A temporary put in place in the run folder, which no settings file passes through.
      EXPECT_NE(line.find("<" + temp + "/"), std::string::npos);
      EXPECT_EQ(line.find("settings"), std::string::npos);
    }
  }
  EXPECT_EQ(outputSyncs, 2) << ReadFile(trace);
  EXPECT_EQ(outputRenames, 1) << ReadFile(trace);
  EXPECT_FALSE(std::filesystem::exists(home.SettingsFolder() + "PWSettings.xml"));
}

TEST(MainJob, FailuresLeaveNoOutput) {
  TestHome home;
  const std::string dir = home.root + "/";
  WriteFile(dir + "empty.fpjx", "");
  const std::string project = ReadFile(std::string(FORMPEN_SOURCE_DIR) + "/examples/order_form.fpjx");
  WriteFile(dir + "cut.fpjx", project.substr(0, project.size() / 2));
  std::string damaged = project;
  for (size_t i = 64; i < damaged.size(); i += 97) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  WriteFile(dir + "damaged.fpjx", damaged);
  WriteFile(dir + "out.pdf", "old output");
  const std::string exe = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 '" FORMPEN_EXE "' ";
  // Quoted up to the file name: the checkout may live under a folder with a space.
  const std::string examples = "'" FORMPEN_SOURCE_DIR "/examples/'";
  struct Case {
    std::string args;
    int status;
    std::string message;  // a part of the error text
  };
  const Case cases[] = {
      {"-d " + dir + "none.fpjx -o " + dir + "out.pdf", 106, dir + "none.fpjx"},
      {"-d " + dir + "empty.fpjx -o " + dir + "out.pdf", 105, "0バイトのファイルです。: " + dir + "empty.fpjx"},
      {"-d " + examples + "order_form_paper.pdf -o " + dir + "out.pdf", 107, "Formpen ファイルではありません。: "},
      {"-d " + dir + "cut.fpjx -o " + dir + "out.pdf", -2, dir + "cut.fpjx"},
      {"-d " + dir + "damaged.fpjx -o " + dir + "out.pdf", -2, dir + "damaged.fpjx"},
      {"-d " + examples + "order_form.fpjx -f " + dir + "none.csv -o " + dir + "out.pdf", 101,
       "ファイルオープンエラーです。: " + dir + "none.csv"},
      {"-d " + examples + "order_form.fpjx -p NoSuchQueue", 109, "プリンタ名が不正です。: NoSuchQueue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Ran r = Shell(exe + c.args + " 2>&1 >/dev/null");
    if (c.status == -2) {
      // Damaged packages: a reading error with the path, never a crash or a hang.
      EXPECT_TRUE(r.status == 103 || r.status == 110) << r.status;
    } else {
      EXPECT_EQ(r.status, c.status);
    }
    EXPECT_EQ(r.out.rfind("エラー:", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir + "out.pdf"), "old output");
  }
}

TEST(MainJob, ProtectedProjects) {
  TestHome home;
  const std::string project = home.root + "/locked.fpjx", out = home.root + "/out.pdf";
  SaveProtectedCopy(project, u"s3cret");
  ASSERT_TRUE(std::filesystem::exists(project));
  {
    std::ifstream file(project, std::ios::binary);
    ASSERT_EQ(GetFileKind(file), 100) << "an enciphered project must be classified as one";
  }
  const std::string job = " '" FORMPEN_EXE "' -d '" + project + "' -f '" FORMPEN_SOURCE_DIR
                          "/examples/order_form.csv' -o '" + out + "'";
  const std::string refused = "このファイルは保護されています。正しいパスワードを指定してください。: " + project;
  struct Case {
    std::string prefix, switches;
    int status;
  };
  const Case cases[] = {
      {"", "", 102},
      {"", " -k wrong", 102},
      {"", " -k s3cret", 0},
      {"FORMPEN_PASSWORD=s3cret", "", 0},
      {"FORMPEN_PASSWORD=s3cret", " -k wrong", 102},
      {"printf 's3cret\\n' |", " -q", 0},
      {"printf 'nope\\n' |", " -q", 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + c.switches);
    std::filesystem::remove(out);
    const bool piped = c.prefix.find('|') != std::string::npos;
    const std::string command = (piped ? c.prefix + " env -u DISPLAY" : "env -u DISPLAY " + c.prefix) + job +
                                c.switches + (piped ? "" : " </dev/null") + " 2>&1";
    Ran r = Shell(command);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.status == 0) {
      EXPECT_NE(Shell("pdfinfo '" + out + "'").out.find("Pages:           5\n"), std::string::npos);
    } else {
      EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
    // The password never reaches the output or the messages.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  }
}

// A text or field box of the sample's kind in ＭＳ Ｐ明朝: a text box holds its text, a field box
// shows the CSV's column of that number.
std::string Box(bool field, bool vertical, long x1, long y1, long x2, long y2, const std::string& textOrColumn) {
  const std::string style =
      "'ＭＳ Ｐ明朝',220,400,false,'#000000','transparent','transparent','transparent','1.0'";
  const std::string units = std::to_string(U(textOrColumn).length());
  static int id = 200;
  return std::string("<pw:object ") +
         (field ? "sequence-number=\"" + textOrColumn + "\" repeat-data=\"true\" image-form=\"false\" image-id=\"0\" "
                : std::string()) +
         "type=\"" + (field ? "field-box" : "text-box") +
         "\" type-spc=\"\" select=\"false\" line-color=\"none\" line-width=\"1\" line-style=\"0\" "
         "fill-color=\"none\" fill-opacity=\"0\" id=\"" + std::to_string(++id) + "\" output-allpages=\"false\" output-pagetype=\"0\" "
         "output-pagearea=\"\" output=\"true\" lock=\"false\" belong-to-group=\"false\" group-id=\"0\" "
         "pos-rect-arrange=\"7\" draw=\"true\" custom-line-width=\"0.25pt\" creator=\"\" create-time=\"1798638965\" "
         "layerno=\"0\" x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" +
         std::to_string(x2) + "\" y2=\"" + std::to_string(y2) +
         "\" diagonal-line-type=\"0\" format=\"\" formula=\"\" solution=\"\" vertical-text=\"" +
         (vertical ? "true" : "false") +
         "\" horizontal-align=\"0\" vertical-align=\"1\" horizontal-margin=\"1mm\" vertical-margin=\"1mm\" "
         "horizontal-pitch=\"1\" vertical-pitch=\"1\" reversal-text=\"false\" auto-font-size=\"false\">"
         "<pw:text default-style=\"" + style + "\" default-cjk-style=\"ＭＳ Ｐ明朝\">" +
         (field ? std::string() : "<attribute count=\"" + units + "\" style=\"" + style + "\" xmlns=\"pw\"/>" +
                                      textOrColumn) +
         "</pw:text></pw:object>";
}

// Vertical text in the batch PDF, whichever direction showed its characters first (one page or
// two, text and field boxes, one box or several): every code of a vertical font stands from
// its face's vertical origin as fontTools reads the face (😀 comes from a face without vertical
// metrics, 𠮷 and 丄 from linked faces), and pdftoppm draws each character in its own cell, so
// the column has no empty cell.
TEST(MainJob, VerticalCodesStandFromTheirFacesOriginWhicheverDirectionCameFirst) {
  if (Shell("/usr/bin/python3 -c 'import fontTools' && qpdf --version && pdftoppm -v 2>&1").status != 0)
    GTEST_SKIP() << "fontTools, qpdf or pdftoppm is not installed";
  const std::string across = "絵文字😀", down = "あ𠮷い😀う丄え";
  // Below the sample's own boxes: the horizontal boxes, then two vertical columns.
  const auto flat = [&](bool field, long y, const std::string& v) { return Box(field, false, 1440, y, 7200, y + 500, v); };
  const auto column = [&](bool field, long x, const std::string& v) { return Box(field, true, x, 10000, x + 560, 16000, v); };
  struct Case {
    const char* what;
    std::string objects;
    std::string csv;                       // columns 5 and 6 of each record
    std::vector<std::pair<int, long>> shown;  // page and left edge of each column that holds text
  };
  const Case cases[] = {
      {"horizontal, then vertical", flat(false, 9000, across) + column(false, 1440, down), "", {{1, 1440}}},
      {"vertical, then horizontal", column(false, 1440, down) + flat(false, 9000, across), "", {{1, 1440}}},
      {"vertical alone", column(false, 1440, down), "", {{1, 1440}}},
      {"field boxes on one page", flat(true, 9000, "5") + column(true, 1440, "6"), across + "," + down + "\n",
       {{1, 1440}}},
      {"horizontal on the first page, vertical on the second", flat(true, 9000, "5") + column(true, 1440, "6"),
       across + ",\n," + down + "\n", {{2, 1440}}},
      {"vertical on the first page, horizontal on the second", flat(true, 9000, "5") + column(true, 1440, "6"),
       "," + down + "\n" + across + ",\n", {{1, 1440}}},
      {"several boxes of each kind",
       flat(false, 8600, across) + flat(true, 9200, "5") + column(true, 1440, "6") + column(false, 2400, down),
       across + "," + down + "\n", {{1, 1440}, {1, 2400}}},
  };
  TestHome home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string project = home.root + "/v.fpjx", data = home.root + "/v.csv", out = home.root + "/v.pdf";
    RewriteSampleProject(project, {{"<pw:page rotation=\"0\">", "<pw:page rotation=\"0\">" + c.objects}});
    std::string args = "-d '" + project + "' -o '" + out + "'";
    if (!c.csv.empty()) {
      std::string records;
      std::istringstream lines(c.csv);
      for (std::string line; std::getline(lines, line);) records += "a,1,2,3," + line + "\n";
      WriteFile(data, records);
      args += " -f '" + data + "'";
    }
    std::filesystem::remove(out);
    Ran job = Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" FORMPEN_EXE "' " + args + " 2>&1");
    ASSERT_EQ(job.status, 0) << job.out;

    Ran metrics = Shell("/usr/bin/python3 '" FORMPEN_SOURCE_DIR "/tools/examples/vertical_metrics.py' '" + out + "'");
    ASSERT_EQ(metrics.status, 0) << metrics.out;
    EXPECT_NE(metrics.out.find("DejaVuSans "), std::string::npos) << metrics.out;
    std::istringstream fonts(metrics.out);
    for (std::string line; std::getline(fonts, line);) {
      SCOPED_TRACE(line);
      std::istringstream values(line);
      std::string face;
      int origin = 0;
      values >> face >> origin;
      ASSERT_GT(origin, 0);
      for (int vy; values >> vy;) EXPECT_EQ(vy, origin);
    }

    for (const auto& [page, left] : c.shown) {
      SCOPED_TRACE("page " + std::to_string(page) + ", column at " + std::to_string(left));
      const std::vector<int> rows = DarkPixelsByRow(out, page, left, 10000, left + 560, 16000);
      std::vector<size_t> inked;
      for (size_t y = 0; y < rows.size(); ++y)
        if (rows[y] > 0) inked.push_back(y);
      ASSERT_FALSE(inked.empty());
      // 11 points at 144 dpi: 22 pixels a cell. Seven characters fill seven cells; an empty
      // cell shows as a blank band of most of one.
      EXPECT_GT(inked.back() - inked.front(), 6u * 22u - 11u);
      size_t widest = 0;
      for (size_t i = 1; i < inked.size(); ++i) widest = std::max(widest, inked[i] - inked[i - 1] - 1);
      EXPECT_LT(widest, 11u);
    }
  }
}

}  // namespace

}  // namespace main_job_test
