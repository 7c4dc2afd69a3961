// Helpers the library's tests share: a reading context that records its warnings, and the
// files of the corpora the outside readers' dumps were made from.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pdfcore/qxpdfreadcontext.h"

namespace pdfcore_test {

// Its reporter lists the code of every warning (and of nothing thrown).
class RecordingContext : public QXPDFNS::QXPDFReadContext {
public:
  QXPDFNS::QXPDFReporter* getReporter() override { return &reporter; }
  QXPDFNS::QXPDFReporter reporter{record, &codes};
  std::vector<int32_t> codes;

private:
  static bool record(const QXPDFNS::QXPDFError& e, void* list) {
    static_cast<std::vector<int32_t>*>(list)->push_back(e.code);
    return false;
  }
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PDF a dump named CORPUS__NAME was made from.
inline std::filesystem::path corpusPdf(const std::string& stem) {
  static const std::map<std::string, std::string> kFolders = {
      {"pagescan", "pagescan/tests/data/corpus"},   {"pagereuse", "pagereuse/tests/data/corpus"},
      {"fastview", "fastview/tests/data/corpus"},   {"syntax", "pdfcore/tests/data/syntax"},
      {"pagescandct", "pagescan/tests/data/dct"},   {"variants", "pdfcore/tests/data/variants"}};
  const size_t sep = stem.find("__");
  return std::filesystem::path(FORMPEN_SOURCE_DIR) / kFolders.at(stem.substr(0, sep)) /
         (stem.substr(sep + 2) + ".pdf");
}

// Where "%PDF-" starts within the first 4096 bytes (0 when it does not).
inline int32_t headerOffset(const std::string& bytes) {
  const size_t at = bytes.substr(0, 4096).find("%PDF-");
  return at == std::string::npos ? 0 : static_cast<int32_t>(at);
}

// A file with a classic table over the bodies (objects 1, 2 ...), /Root 1 0 R.
inline std::string assemble(const std::vector<std::string>& bodies, const std::string& trailer = "", bool lineFeedOnly = false) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n";
  out += lineFeedOnly ? "0000000000 65535 f\n" : "0000000000 65535 f \n";
  for (size_t o : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, lineFeedOnly ? "%010zu 00000 n\n" : "%010zu 00000 n \n", o);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace pdfcore_test
