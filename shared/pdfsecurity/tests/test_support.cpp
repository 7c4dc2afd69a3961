#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pdfsec_test {

std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

const std::string& Fixture::operator[](const std::string& key) const {
  static const std::string none;
  auto it = values.find(key);
  return it == values.end() ? none : it->second;
}

pcrypt::HandlerState Fixture::state() const {
  pcrypt::HandlerState s;
  s.R = number("R");
  s.V = number("V");
  s.keyLength = number("Length");
  s.P = number("P");
  s.encryptMetadata = (*this)["EncryptMetadata"] != "0";
  s.O = bytes("O");
  s.U = bytes("U");
  s.OE = bytes("OE");
  s.UE = bytes("UE");
  s.Perms = bytes("Perms");
  s.fileId = bytes("ID");
  const std::string& cfm = (*this)["CFM"];
  s.cryptMethod = cfm == "AESV2" ? pcrypt::kCryptAES128
                  : cfm == "AESV3" ? pcrypt::kCryptAES256
                                   : pcrypt::kCryptRC4;
  return s;
}

Fixture loadFixture(const std::string& name) {
  Fixture f;
  f.name = name;
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/" + name + ".txt");
  if (!in) throw std::runtime_error("no fixture " + name);
  std::string key, value;
  while (in >> key >> value) f.values[key] = value == "-" ? std::string() : value;
  return f;
}

ToolResult runTool(const std::vector<std::string>& argv) {
  ToolResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool haveTool(const std::string& name) {
  return runTool({"sh", "-c", "command -v " + name}).exitCode == 0;
}

std::string shownKey(const std::string& out) {
  const std::string label = "Encryption key = ";
  size_t at = out.find(label);
  if (at == std::string::npos) return {};
  at += label.size();
  size_t end = out.find_first_not_of("0123456789abcdef", at);
  return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string tempPath(const std::string& stem) {
  const char* dir = std::getenv("TMPDIR");
  std::string base = std::string(dir ? dir : "/tmp") + "/pdfsec_" + stem + "_" +
                     std::to_string(getpid()) + ".pdf";
  return base;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void encryptAsWriter(pcrypt::HandlerState& s, const std::string& user, const std::string& owner, int32_t P,
                     fpbase::Random* random) {
  pcrypt::EncryptPasswords pw;
  pw.userPassword = user;
  pw.ownerPassword = owner;
  pw.P = P;
  pw.R = s.R;
  pw.keyLength = s.keyLength;
  pw.encryptMetadata = s.encryptMetadata;
  if (s.R >= 5) {
    EXPECT_TRUE(pcrypt::makeFileKey(s, pw.userPassword, random));
    s.P = pw.P;
    EXPECT_TRUE(pcrypt::makeUserEntries(pw.userPassword, s, random));
    EXPECT_TRUE(pcrypt::makeOwnerEntries(pw, s, random));
    EXPECT_TRUE(pcrypt::makePerms(pw, s, random));
  } else {
    EXPECT_TRUE(pcrypt::makeOwnerEntries(pw, s, random));
    s.P = pw.P;
    EXPECT_TRUE(pcrypt::makeFileKey(s, pw.userPassword, random));
    EXPECT_TRUE(pcrypt::makeUserEntries(pw.userPassword, s, random));
  }
}

}  // namespace pdfsec_test
