/*
 * Test support that runs shell commands through fptest::RunCommand and moves whole files between
 * disk and memory; the check for a tool is itself such a command, judged by its exit status.
 */
#include "tool_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include "fptest/run_command.h"

namespace imagesvc_test {

ToolResult RunTool(const std::string& commandLine) {
  fptest::CommandOutput ran = fptest::RunCommand(commandLine);
  ToolResult r;
  r.out = std::move(ran.text);
  r.exitCode = ran.status;
  return r;
}

bool HaveTool(const char* name) {
  return RunTool(std::string("command -v ") + name + " >/dev/null 2>&1").exitCode == 0;
}

std::string TempPath(const std::string& name) {
  // The process id keeps test processes that run side by side apart; within one process the same
  // name gives the same path again.
  return ::testing::TempDir() + "imagesvc_" + std::to_string(getpid()) + "_" + name;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // A failed open leaves the stream in a failed state, so the write does nothing and false comes
  // back.
  return static_cast<bool>(f);
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string ReadData(const std::string& name) {
  std::ifstream f(std::string(FORMPEN_TEST_DATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace imagesvc_test
