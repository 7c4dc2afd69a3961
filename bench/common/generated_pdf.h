// A generated PDF for the benchmarks that open documents: a page tree of nodes of 100
// pages (the page count a multiple of 100), each page with a small content stream and a
// Helvetica font, under a classic cross-reference table.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "../../base/testsupport/include/fptest/assemble_pdf.h"

namespace fpbench {

// makeContent, when given, makes page n's content stream (from 1); else one line of text.
inline std::string GeneratedPdf(int pages, std::string (*makeContent)(int) = nullptr) {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  int next = 3;
  const int nodes = pages / 100;
  std::vector<int> nodeNums;
  for (int n = 0; n < nodes; ++n) nodeNums.push_back(next++);
  for (int n : nodeNums) kids += std::to_string(n) + " 0 R ";
  o[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 595 842] >>";
  for (int n = 0; n < nodes; ++n) {
    std::string pk;
    for (int p = 0; p < 100; ++p) {
      const int page = next++, content = next++;
      const std::string text = makeContent ? makeContent(n * 100 + p + 1)
                                       : "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(n * 100 + p + 1) + ") Tj ET";
      o[page] = "<< /Type /Page /Parent " + std::to_string(nodeNums[n]) + " 0 R /Contents " +
                std::to_string(content) + " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                "/BaseFont /Helvetica >> >> >> >>";
      o[content] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
      pk += std::to_string(page) + " 0 R ";
    }
    o[nodeNums[n]] = "<< /Type /Pages /Parent 2 0 R /Kids [" + pk + "] /Count 100 >>";
  }
  std::vector<std::string> objects;  // o holds every number from 1 up
  for (auto& [n, body] : o) objects.push_back(std::move(body));
  return fptest::AssemblePdf(objects, "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n");
}

}  // namespace fpbench
