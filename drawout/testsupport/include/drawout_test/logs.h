// Checks on the recording device's logs that the player and painter tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace drawout_test {

// How often part stands in the log.
inline int count(const std::string& log, const std::string& part) {
  int n = 0;
  for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
  return n;
}

// How many lines of the log are calls of name: the line's first word, past the nesting indent, so
// that drawn text which spells the name is not counted.
inline int calls(const std::string& log, const std::string& name) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, name.size(), name) == 0 &&
        (line.size() == at + name.size() || line[at + name.size()] == ' '))
      ++n;
  }
  return n;
}

// DRAWOUT_UPDATE_GOLDEN=1 rewrites the golden logs instead of comparing with them.
inline bool updatingGolden() {
  const char* update = std::getenv("DRAWOUT_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

// Every save is restored and no value is NaN or infinite.
inline void expectSound(const std::string& log) {
  EXPECT_EQ(calls(log, "saveDevice"), calls(log, "restoreDevice")) << log;
  EXPECT_EQ(log.find("nan"), std::string::npos) << log;
  EXPECT_EQ(log.find("inf"), std::string::npos) << log;
}

// The log equals the golden file at path, or rewrites it when updating.
inline void expectGoldenFile(const std::string& path, const std::string& name, const std::string& log) {
  if (updatingGolden()) {
    std::ofstream(path, std::ios::binary) << log;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden log " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(log, want.str()) << name;
}

}  // namespace drawout_test
