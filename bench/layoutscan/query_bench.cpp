// Opens a generated 100-page PDF (a heading, lines of text and a ruled 4 x 6 table on
// each page) through the Layoutscan_ calls and asks for the cell at one point of each
// page, the page's first query, which reads the page from the engine; against
// "pdftotext -bbox-layout" on the same file. Then analyses every page whole
// (Layoutscan_AnalyzePage, the work files written) against "pdftotext -layout". Both
// sides run as whole processes (ours: this program again, with --query FILE or
// --analyze FILE), alternately; prints the medians and the time ratios ours /
// pdftotext, then removes its folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "layoutscan/layoutscan_api.h"
#include "../common/bench_run.h"


namespace {

constexpr int kPages = 100;
constexpr float kCellX = 100, kCellY = 400, kCellW = 90, kCellH = 20;

const std::string& Folder() { return fpbench::TempFolder("layoutscan_bench"); }

std::string PageContent(int page) {
  std::string s = "BT /F1 16 Tf 72 780 Td (Report page " + std::to_string(page) + ") Tj ET\n";
  for (int l = 0; l < 20; ++l)
    s += "BT /F1 10 Tf 72 " + std::to_string(740 - 14 * l) +
         " Td (Body text line " + std::to_string(l) + " of the page, with a few words in it.) Tj ET\n";
  // The table: 5 horizontal and 5 vertical rules, PDF y upwards from the page bottom.
  const float top = 842 - kCellY, cols = 4, rows = 6;
  s += "0.5 w\n";
  for (int r = 0; r <= rows; ++r) {
    const float y = top - kCellH * static_cast<float>(r);
    s += std::to_string(kCellX) + " " + std::to_string(y) + " m " + std::to_string(kCellX + kCellW * cols) + " " +
         std::to_string(y) + " l S\n";
  }
  for (int c = 0; c <= cols; ++c) {
    const float x = kCellX + kCellW * static_cast<float>(c);
    s += std::to_string(x) + " " + std::to_string(top) + " m " + std::to_string(x) + " " +
         std::to_string(top - kCellH * rows) + " l S\n";
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      s += "BT /F1 9 Tf " + std::to_string(kCellX + 4 + kCellW * static_cast<float>(c)) + " " +
           std::to_string(top - kCellH * static_cast<float>(r + 1) + 6) + " Td (cell " + std::to_string(r) + "," +
           std::to_string(c) + ") Tj ET\n";
  return s;
}

std::string MakeFile() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  int next = 4;
  for (int p = 1; p <= kPages; ++p) {
    const int page = next++, content = next++;
    const std::string text = PageContent(p);
    o[page] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content) +
              " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    o[content] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    kids += std::to_string(page) + " 0 R ";
  }
  o[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 595 842] >>";
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<size_t> at(static_cast<size_t>(next), 0);
  for (const auto& [n, body] : o) {
    at[static_cast<size_t>(n)] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(next) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < next; ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at[static_cast<size_t>(n)]);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(next) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return out;
}

// Every page's first query must find the cell it points into.
int Query(const char* path) {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = 0;
  if (Layoutscan_OpenPdfFileFname(&h, &in, path, &need, 0, nullptr, 1, nullptr) != 0) return 1;
  const int pages = Layoutscan_GetPageCount(h);
  int found = 0;
  const PointList pts{{kCellX + kCellW * 1.5f, kCellY + kCellH * 2.5f}};
  for (int p = 1; p <= pages; ++p) {
    RectArray out;
    if (Layoutscan_GetIndicateRectOfPage(h, p, &pts, &out) == 0 && out.size() == 1 &&
        std::abs(out[0].x1 - (kCellX + kCellW)) < 1 && std::abs(out[0].y1 - (kCellY + 2 * kCellH)) < 1)
      ++found;
  }
  Layoutscan_ClosePdfFileFname(h, in);
  std::printf("%d of %d pages\n", found, pages);
  return found == kPages ? 0 : 1;
}

// Every page analysed, and the text work file holds records.
int Analyze(const char* path) {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = 0;
  if (Layoutscan_OpenPdfFileFname(&h, &in, path, &need, 0, nullptr, 0, nullptr) != 0) return 1;
  const int pages = Layoutscan_GetPageCount(h);
  int done = 0;
  for (int p = 1; p <= pages; ++p) done += Layoutscan_AnalyzePage(h, p) == 0;
  Layoutscan_Finish(h);
  const std::string text = Layoutscan_GetContents(h);
  const bool written = !text.empty() && std::filesystem::file_size(text) > 0;
  Layoutscan_ClosePdfFileFname(h, in);
  std::printf("%d of %d pages analysed\n", done, pages);
  return done == kPages && written ? 0 : 1;
}

double Seconds(const std::vector<std::string>& args, bool& ok) {
  return fpbench::Seconds(args, ok, fpbench::kNoStdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--query") == 0) return Query(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--analyze") == 0) return Analyze(argv[2]);
  const std::string file = Folder() + "/report.pdf", text = Folder() + "/report.html";
  std::ofstream(file, std::ios::binary) << MakeFile();
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  bool ok = true;
  fpbench::Rounds q;
  ok = q.Run(kRounds, [&](bool& k) { return Seconds({self, "--query", file}, k); },
             [&](bool& k) { return Seconds({"pdftotext", "-bbox-layout", file, text}, k); });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages: first point query of each page";
    fpbench::Report(what.c_str(), "pdftotext -bbox-layout", q, fpbench::Footing::kProcesses, 0,
                    "the peer writes every word's box to a file; ours analyses each page and answers one point");
  } else {
    std::fprintf(stderr, "the query missed a cell, or pdftotext failed\n");
  }
  const std::string layout = Folder() + "/report.txt";
  fpbench::Rounds a;
  ok = ok && a.Run(kRounds, [&](bool& k) { return Seconds({self, "--analyze", file}, k); },
                   [&](bool& k) { return Seconds({"pdftotext", "-layout", file, layout}, k); });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages: every page analysed";
    fpbench::Report(what.c_str(), "pdftotext -layout", a, fpbench::Footing::kProcesses, 0,
                    "the peer lays the text out in columns; ours finds the cells and lines of each page");
  } else {
    std::fprintf(stderr, "a page analysis failed, or pdftotext failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
