// Helpers of the security library's tests: hex, fixture records, outside tools.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "pdfsecurity/handler.h"

namespace pdfsec_test {

std::string unhex(const std::string& hex);
std::string hex(const std::string& bytes);

// A fixture's NAME.txt: "Key value" lines, "-" for an absent value.
struct Fixture {
  std::string name;
  std::map<std::string, std::string> values;
  const std::string& operator[](const std::string& key) const;
  std::string bytes(const std::string& key) const { return unhex((*this)[key]); }
  int number(const std::string& key) const { return std::stoi((*this)[key]); }
  // The handler state as a reader fills it from the dictionary and trailer.
  pcrypt::HandlerState state() const;
};
Fixture loadFixture(const std::string& name);

struct ToolResult {
  int exitCode = -1;
  std::string out;
};
// Runs a program found on PATH with the arguments as given (no shell).
ToolResult runTool(const std::vector<std::string>& argv);
bool haveTool(const std::string& name);
// The key of "Encryption key = ..." in qpdf's --show-encryption-key output.
std::string shownKey(const std::string& qpdfOutput);

// The keys and password entries of a state whose R, V, key length, method, metadata flag and
// file id are set, made in an encrypting writer's order of calls; P becomes the permissions.
void encryptAsWriter(pcrypt::HandlerState& s, const std::string& user, const std::string& owner, int32_t P,
                     fpbase::Random* random = nullptr);

std::string tempPath(const std::string& stem);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace pdfsec_test
