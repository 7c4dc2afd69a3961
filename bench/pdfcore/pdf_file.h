// A file opened through QXPDF the way the benchmarks read it: one stream over the whole file.
#pragma once
#include <fstream>

#include "pdfcore/qxpdf.h"

namespace fpbench {

struct PdfFile {
  std::ifstream in;
  QXPDFNS::QXPtr<QXPDFNS::QXPDF> pdf{new QXPDFNS::QXPDF};

  explicit PdfFile(const char* path) : in(path, std::ios::binary) {}

  // QXPDF::begin's result over the file (0 when it opened); throws as begin does.
  int begin() {
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0);
    return pdf->begin(in, true, static_cast<int>(length));
  }
};

}  // namespace fpbench
