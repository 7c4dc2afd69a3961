// Running outside tools and reading their output in tests.
#pragma once
#include <string>
#include <vector>

namespace imagesvc_test {

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Runs a command line (arguments already quoted) and collects its standard output.
ToolResult RunTool(const std::string& commandLine);
bool HaveTool(const char* name);
std::string TempPath(const std::string& name);
bool WriteFile(const std::string& path, const void* data, size_t size);
std::vector<unsigned char> ReadFile(const std::string& path);

}  // namespace imagesvc_test
