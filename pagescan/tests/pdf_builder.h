// A small PDF writer for tests: numbered objects, a classic cross-reference table.
#pragma once
#include <cstdio>
#include <map>
#include <string>

namespace pstest {

struct PdfBuilder {
  std::map<int, std::string> objects;

  // A stream object: the dictionary's entries (without << >>) and the data.
  void stream(int number, const std::string& entries, const std::string& data) {
    objects[number] = "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream";
  }

  std::string bytes(const std::string& trailer = "/Root 1 0 R") const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, size_t> offsets;
    int last = 0;
    for (const auto& [n, body] : objects) {
      offsets[n] = out.size();
      out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
      last = n;
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(last + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n <= last; ++n) {
      auto it = offsets.find(n);
      if (it == offsets.end()) std::snprintf(line, sizeof line, "0000000000 65535 f \n");
      else std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(last + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
};

}  // namespace pstest
