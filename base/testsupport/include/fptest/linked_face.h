// fontconfig's own answer to which installed face shows a character for a face of a
// family: the first outline face, not a colour one, in fc-match's order for the family
// with the character asked for. A test's oracle for the faces text falls back to.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "fptest/run_command.h"

namespace fptest {

// The field ("family[0]", "postscriptname", "file" ...) of that face; empty when fc-match
// names none.
inline std::string LinkedFace(const std::string& family, unsigned codePoint, const std::string& field) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", codePoint);
  const CommandOutput out = RunCommand("fc-match -a -f '%{" + field + "}\\t%{color}\\t%{outline}\\n' " +
                                       ShellQuote(family + ":charset=" + hex));
  std::istringstream lines(out.text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    if (line.compare(a + 1, b - a - 1, "True") == 0 || line.compare(b + 1, std::string::npos, "True") != 0) continue;
    return line.substr(0, a);
  }
  return {};
}

}  // namespace fptest
