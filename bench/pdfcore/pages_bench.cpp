// A generated 2,000-page file: the page count and every page's five boxes and rotation
// through QXPDF, printed as text, against "pdfinfo -box -f 1 -l 2000" on the same file. Both sides run as
// whole processes (ours: this program again, with --pages FILE), alternately; prints the
// medians and the time ratio ours / pdfinfo.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfpage.h"
#include "../common/bench_run.h"
#include "pdf_file.h"
#include "../common/generated_pdf.h"

using namespace QXPDFNS;

namespace {

constexpr int kPages = 2000;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_pages_bench"); }

char* Put(char* at, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(at, text, n);
  return at + n;
}

// A number right-aligned in width characters: an int as "%Nd", a float as "%N.2f".
template <class T>
char* Padded(char* at, T value, int width) {
  char digits[48];
  char* end;
  if constexpr (std::is_floating_point_v<T>)
    end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 2).ptr;
  else
    end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int n = static_cast<int>(end - digits);
  for (int k = n; k < width; ++k) *at++ = ' ';
  std::memcpy(at, digits, static_cast<size_t>(n));
  return at + n;
}

int Pages(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  double sum = 0;
  try {
    if (file.begin() != 0) return 1;
    const int count = pdf->getPageCount();
    for (int p = 1; p <= count; ++p) {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) return 1;
      // Each box printed as pdfinfo -box prints it ("%4d", "%-9s", "%8.2f"), the numbers
      // through std::to_chars into one line.
      QXPDFRect r;
      auto print = [&](const char* name) {
        char line[128];
        char* at = line;
        at = Put(at, "Page ");
        at = Padded(at, p, 4);
        *at++ = ' ';
        at = Put(at, name);
        for (size_t n = std::strlen(name); n < 9; ++n) *at++ = ' ';
        for (float v : {r.left, r.bottom, r.right, r.top}) {
          *at++ = ' ';
          at = Padded(at, v, 8);
        }
        *at++ = '\n';
        std::fwrite(line, 1, static_cast<size_t>(at - line), stdout);
      };
      if (!page->getMediaBox(r)) return 1;
      sum += r.right;
      print("MediaBox:");
      page->getCropBox(r);
      print("CropBox:");
      page->getBleedBox(r);
      print("BleedBox:");
      page->getTrimBox(r);
      print("TrimBox:");
      page->getArtBox(r);
      print("ArtBox:");
      sum += page->getRotate();
      char line[48];
      char* at = Put(line, "Page ");
      at = Padded(at, p, 4);
      at = Put(at, " rot:  ");
      at = std::to_chars(at, line + sizeof line, page->getRotate()).ptr;
      *at++ = '\n';
      std::fwrite(line, 1, static_cast<size_t>(at - line), stdout);
    }
    std::printf("%d pages, %.0f\n", count, sum);
    return count == kPages ? 0 : 1;
  } catch (const QXPDFError&) {
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--pages") == 0) return Pages(argv[2]);
  const std::string file = Folder() + "/pages.pdf";
  std::ofstream(file, std::ios::binary) << fpbench::GeneratedPdf(kPages);
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--pages", file}, k, fpbench::kNoStdout); },
      [&](bool& k) {
        return fpbench::Seconds({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(kPages), file}, k,
                                fpbench::kNoStdout);
      });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages, their boxes and rotation:";
    fpbench::Report(what.c_str(), "pdfinfo -box", rounds, fpbench::Footing::kProcesses, 1.0);
  } else {
    std::fprintf(stderr, "the library or pdfinfo failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  return ok ? 0 : 1;
}
