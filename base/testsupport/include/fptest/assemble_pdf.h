// A small PDF for tests and benchmarks: the objects given, numbered from 1 (the first is the
// catalog), with the cross-reference table and trailer worked out from where each object
// lands. Header-only, so that the benchmarks can use it without the test libraries.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fptest {

// `header` is the file's first lines: the version line and any comment after it. `trailer`
// goes into the trailer dictionary after /Root; `lineFeedOnly` ends the table's entries with
// a lone line feed in place of a space and a line feed (a table one byte short per entry).
inline std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& header,
                               const std::string& trailer, bool lineFeedOnly = false) {
  std::string pdf = header;
  std::vector<size_t> offsets;
  offsets.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n";
  pdf += lineFeedOnly ? "0000000000 65535 f\n" : "0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, lineFeedOnly ? "%010zu 00000 n\n" : "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& header = "%PDF-1.4\n") {
  return AssemblePdf(objects, header, "");
}

}  // namespace fptest
