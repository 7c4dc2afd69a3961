// Temporary folders and small file helpers of the Uicommon tests.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unicode/unistr.h>
#include "fptest/run_command.h"

namespace uicommon_test {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uicommon-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

inline icu::UnicodeString u(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Standard output of a command, and its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  if (status) *status = r.status;
  return r.text;
}

}  // namespace uicommon_test
