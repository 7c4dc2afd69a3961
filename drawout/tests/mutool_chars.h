// The characters mutool finds on a PDF page (its structured text): each with its origin, its
// colour, font and size, and whether its line is set vertically. A helper of the renderer's tests.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fptest/run_command.h"

namespace drawout_tests {

struct DrawnChar {
  std::string c, color, font;
  double x = 0, y = 0, size = 0;
  bool vertical = false;  // in a line of writing mode 1
};

inline std::vector<DrawnChar> drawnChars(const std::string& pdf, int page, bool withBlanks = false) {
  const std::string xml =
      fptest::RunCommand("mutool draw -F stext -o - " + fptest::ShellQuote(pdf) + " " + std::to_string(page) +
                         " 2>/dev/null")
          .text;
  auto attr = [](const std::string& head, const char* n) {
    const size_t p = head.find(std::string(" ") + n + "=\"");
    if (p == std::string::npos) return std::string();
    const size_t start = p + std::strlen(n) + 3;
    return head.substr(start, head.find('"', start) - start);
  };
  std::vector<DrawnChar> out;
  double size = 0;
  bool vertical = false;
  std::string font;
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    const std::string head = xml.substr(at, close - at);
    if (head.rfind("<line ", 0) == 0) vertical = attr(head, "wmode") == "1";
    if (head.rfind("<font ", 0) == 0) {
      size = std::atof(attr(head, "size").c_str());
      font = attr(head, "name");
    }
    if (head.rfind("<char ", 0) != 0) continue;
    DrawnChar d;
    d.c = attr(head, "c");
    if (d.c == " " && !withBlanks) continue;
    d.color = attr(head, "color");
    d.x = std::atof(attr(head, "x").c_str());
    d.y = std::atof(attr(head, "y").c_str());
    d.size = size;
    d.font = font;
    d.vertical = vertical;
    out.push_back(d);
  }
  return out;
}

}  // namespace drawout_tests
