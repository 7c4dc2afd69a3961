// Prints what the repair tests compare with qpdf's reading of a file: "file NAME", the
// pages, each page's MediaBox and each object's kind and decoded length
// (tools/pdfcore/compare_qpdf.py runs it beside qpdf over a folder of PDFs).
//   pdfcore_dump [--warnings] FILE...     (--warnings: each warning's code and message on stderr)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../../pdfcore/tests/object_dump.h"

namespace {

bool printWarning(const QXPDFNS::QXPDFError& e, void*) {
  std::string text;
  e.getMessage().toUTF8String(text);
  std::cerr << e.code << " " << text << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace QXPDFNS;
  int failed = 0;
  const bool warnings = argc > 1 && std::string(argv[1]) == "--warnings";
  for (int i = warnings ? 2 : 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    std::istringstream stream(data);
    std::cout << "file " << std::filesystem::path(argv[i]).filename().string() << "\n";
    QXPtr<QXPDF> pdf(warnings ? new QXPDF(printWarning, nullptr) : new QXPDF);
    try {
      if (!in || pdf->begin(stream, true, static_cast<int>(data.size())) != 0) {
        std::cout << "pages refused\n";
        ++failed;
        continue;
      }
      std::cout << pdfcore_dump::dump(*pdf);
    } catch (const QXPDFError& e) {
      if (warnings) printWarning(e, nullptr);
      std::cout << "pages refused\n";
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
