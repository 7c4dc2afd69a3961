// Helpers of the framework's tests: outside tools and private scratch folders.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "fptest/run_command.h"

namespace mftest {

// The exit code stays -1 until a command has run, so an unfilled result does not pass for success.
struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Runs a shell command line; its standard output is captured.
inline ToolResult RunTool(const std::string& command) {
  fptest::CommandOutput ran = fptest::RunCommand(command);
  ToolResult r;
  r.out = std::move(ran.text);
  r.exitCode = ran.status;
  return r;
}

// Inside single quotes the shell leaves everything but a quote alone. Each quote closes the text,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string OraclePath(const char* name) { return std::string(FORMPEN_SOURCE_DIR) + "/miscfuncs/tests/oracles/" + name; }
inline std::string DataPath(const char* name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

// A newline at the end of the text adds no empty line: "a\nb\n" gives two entries.
inline std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the data can be read back by the
  // very next call. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << data;
}

// A private scratch folder, removed with everything in it.
class ScratchDir {
public:
  ScratchDir() {
    std::string t = (std::filesystem::temp_directory_path() / "miscfuncs-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place. If it fails, path_ stays
    // empty and the destructor removes nothing.
    if (mkdtemp(t.data())) path_ = t;
  }
  ~ScratchDir() {
    // With an error code remove_all reports failures there, so the destructor does not throw
    // because of them.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

}  // namespace mftest
