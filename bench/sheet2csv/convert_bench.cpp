// convert2csv on a BIFF8 workbook of 50,000 rows of 10 columns (texts, CJK
// texts, integers, decimals, dates), made by LibreOffice from a flat ODS file,
// against python3-xlrd reading it and writing its CSV (both as whole processes, ours
// this program again with --convert BOOK KIND, the two alternating), with LibreOffice's own CSV export beside. Then
// the same with two such sheets: time and peak memory against one sheet. Last,
// 10,000 of those rows through convert2csv as a workbook against the same rows as
// CSV (LibreOffice's export of that workbook) through the text path.
//
//   bench_sheet2csv [rows] [rounds] [folder]
// With a folder the workbooks are made there once and kept for the next run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sheet2csv/convert.h"
#include "../common/bench_run.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = 0;
  double peakMb = 0;
  bool ok = false;
};

// A child process's time and peak resident memory.
template <typename Body>
Run inChild(Body body) {
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakMb = use.ru_maxrss / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

Run command(const std::string& line) {
  return inChild([&] { return execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr)) ? 127 : 0; });
}

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void writeFods(const std::string& path, int rows, int sheets) {
  static const char* const kFamily[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村"};
  static const char* const kCity[] = {"東京都千代田区", "大阪府大阪市", "愛知県名古屋市", "福岡県福岡市"};
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
         "<office:automatic-styles>"
         "<number:date-style style:name=\"N1\"><number:year number:style=\"long\"/><number:text>/</number:text>"
         "<number:month number:style=\"long\"/><number:text>/</number:text><number:day number:style=\"long\"/>"
         "</number:date-style>"
         "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"2\" "
         "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
         "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
         "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
         "</office:automatic-styles><office:body><office:spreadsheet>\n";
  auto text = [&](const std::string& t) {
    out << "<table:table-cell office:value-type=\"string\"><text:p>" << t << "</text:p></table:table-cell>";
  };
  auto number = [&](double v, const char* style) {
    out << "<table:table-cell office:value-type=\"float\" office:value=\"" << v << "\""
        << (style ? std::string(" table:style-name=\"") + style + "\"" : std::string()) << "/>";
  };
  for (int s = 0; s < sheets; ++s) {
    out << "<table:table table:name=\"Sheet" << s + 1 << "\">\n";
    for (int r = 0; r < rows; ++r) {
      out << "<table:table-row>";
      number(r + 1, nullptr);
      text("Customer " + std::to_string(r));
      text(std::string(kFamily[r % 8]) + kFamily[(r / 8) % 8]);
      number((r * 37) % 1000, nullptr);
      number(((r * 7919) % 100000) / 100.0, "ce2");
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2000 + r % 25, 1 + r % 12, 1 + r % 28);
      out << "<table:table-cell office:value-type=\"date\" office:date-value=\"" << date
          << "\" table:style-name=\"ce1\"/>";
      text(std::string(kCity[r % 4]) + std::to_string(r % 100) + "-" + std::to_string(r % 7));
      text("note, with a comma " + std::to_string(r % 13));
      number(r * 0.125, nullptr);
      number(-r, nullptr);
      out << "</table:table-row>\n";
    }
    out << "</table:table>\n";
  }
  out << "</office:spreadsheet></office:body></office:document>\n";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--convert") {
    char csv[sheet2csv::kPathBuffer];
    if (convert2csv(csv, argv[2], std::atoi(argv[3]), 1, -1, 0, 0) != 0) return 1;
    std::remove(csv);
    return 0;
  }
  const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool keep = argc > 3;
  const std::string dir = keep ? std::string(argv[3]) : fpbench::MakeTempFolder("sheet2csv-bench");
  if (dir.empty()) return 1;
  if (keep) fs::create_directories(dir);
  const std::string soffice = "soffice -env:UserInstallation=file://" + dir + "/lo-profile --headless";

  // The workbooks, made by LibreOffice: one and two sheets of the rows, and one of
  // 10,000 rows (sheets 0) with its CSV.
  const int small = 10000;
  for (int sheets : {1, 2, 0}) {
    if (keep && fs::exists(dir + "/book" + std::to_string(sheets) + ".xls")) continue;
    const std::string fods = dir + "/book" + std::to_string(sheets) + ".fods";
    writeFods(fods, sheets ? rows : small, sheets ? sheets : 1);
    Run made = command(soffice + " --convert-to 'xls:MS Excel 97' --outdir " + quote(dir) + " " + quote(fods) +
                       " >/dev/null 2>&1");
    if (!made.ok || !fs::exists(dir + "/book" + std::to_string(sheets) + ".xls")) {
      std::fprintf(stderr, "LibreOffice could not make the workbook\n");
      if (!keep) fs::remove_all(dir);
      return 1;
    }
  }
  const std::string one = dir + "/book1.xls", two = dir + "/book2.xls", tenk = dir + "/book0.xls";
  const std::string tenkCsv = dir + "/book0.txt";
  if (!fs::exists(tenkCsv)) {
    Run exported = command(soffice + " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
                           quote(dir + "/csv0") + " " + quote(tenk) + " >/dev/null 2>&1");
    std::error_code ec;
    fs::rename(dir + "/csv0/book0.csv", tenkCsv, ec);
    if (!exported.ok || ec) {
      std::fprintf(stderr, "LibreOffice could not export the CSV\n");
      if (!keep) fs::remove_all(dir);
      return 1;
    }
  }

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  auto ours = [&](const std::string& book, int kind = 1) {
    return command(quote(self) + " --convert " + quote(book) + " " + std::to_string(kind));
  };
  const std::string script =
      "import csv,sys,xlrd\n"
      "b=xlrd.open_workbook(sys.argv[1])\n"
      "w=csv.writer(open(sys.argv[2],'w',encoding='cp932',errors='replace',newline=''))\n"
      "for s in b.sheets():\n"
      "  for r in range(s.nrows): w.writerow(s.row_values(r))\n";
  const std::string py = dir + "/xlrd_csv.py";
  std::ofstream(py) << script;
  auto xlrd = [&](const std::string& book) {
    return command("/usr/bin/python3 " + quote(py) + " " + quote(book) + " " + quote(dir + "/xlrd.csv"));
  };

  std::vector<double> oursOne, peerOne, oursTwo;
  double peakOne = 0, peakTwo = 0, peakPeer = 0;
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    // The side that goes first alternates.
    Run a, b, c;
    if (i % 2 == 0) {
      a = ours(one), b = xlrd(one);
    } else {
      b = xlrd(one), a = ours(one);
    }
    c = ours(two);
    ok = ok && a.ok && b.ok && c.ok;
    oursOne.push_back(a.seconds);
    peerOne.push_back(b.seconds);
    oursTwo.push_back(c.seconds);
    peakOne = std::max(peakOne, a.peakMb);
    peakTwo = std::max(peakTwo, c.peakMb);
    peakPeer = std::max(peakPeer, b.peakMb);
  }
  std::vector<double> oursTenk, textTenk;
  for (int i = 0; i < std::max(rounds, 9); ++i) {
    Run a, b;
    if (i % 2 == 0) {
      a = ours(tenk), b = ours(tenkCsv, 0);
    } else {
      b = ours(tenkCsv, 0), a = ours(tenk);
    }
    ok = ok && a.ok && b.ok;
    oursTenk.push_back(a.seconds);
    textTenk.push_back(b.seconds);
  }
  Run lo = command(soffice + " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
                   quote(dir + "/lo") + " " + quote(one) + " >/dev/null 2>&1");

  const double o1 = median(oursOne), p1 = median(peerOne), o2 = median(oursTwo);
  std::printf("workbook: %d rows x 10 columns, %.1f MB (two sheets: %.1f MB), medians of %d runs\n", rows,
              fs::file_size(one) / 1e6, fs::file_size(two) / 1e6, rounds);
  std::printf("convert2csv  %.3f s, peak %.0f MB\n", o1, peakOne);
  std::printf("xlrd to csv  %.3f s, peak %.0f MB\n", p1, peakPeer);
  std::printf("LibreOffice  %.3f s (its CSV export, one run%s)\n", lo.seconds, lo.ok ? "" : ", failed");
  std::printf("ratio ours / xlrd %.2f (goal at most 1): %s\n", p1 > 0 ? o1 / p1 : 0.0,
              p1 > 0 && o1 / p1 <= 1 ? "met" : "missed");
  std::printf("like for like: yes, whole process against whole process (both started through sh -c)\n");
  std::printf("two sheets   %.3f s, peak %.0f MB: %.2f times one sheet's time (goal at most 2.1), "
              "peak %.2f times\n",
              o2, peakTwo, o1 > 0 ? o2 / o1 : 0.0, peakOne > 0 ? peakTwo / peakOne : 0.0);
  const double w = median(oursTenk), t = median(textTenk);
  std::printf("%d rows: workbook %.0f ms, the same rows as CSV through the text path %.0f ms: "
              "ratio %.2f (goal at most 3.0)\n",
              small, w * 1000, t * 1000, t > 0 ? w / t : 0.0);
  if (!keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
