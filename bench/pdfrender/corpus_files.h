// The PDF files the page player's benchmarks read: the player's fixtures and the object
// library's unencrypted corpus, below the source root.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace fpbench {

inline std::vector<std::string> PdfCorpusFiles(const std::string& sourceRoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const char* sub : {"drawout/tests/data/pdfplayer", "pdfcore/tests/data/content", "pdfcore/tests/data/images",
                          "pdfcore/tests/data/functions"}) {
    const fs::path d = fs::path(sourceRoot) / sub;
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  }
  return files;
}

}  // namespace fpbench
