// The life cycle over the linked engine, on copies of a fixture that qpdf encrypts:
// the need-password flag, wrong and right passwords, withheld copy rights, and the
// library's exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine_calls.h"
#include "layoutscan/layoutscan_api.h"

namespace {

namespace fs = std::filesystem;

// Wraps a string in single quotes for the shell. A quote inside it closes the run, adds an escaped
// quote and reopens: a'b becomes 'a'\''b'. The paths here need it, as the temporary folder's name
// has spaces in it.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A folder that lives as long as the object. mkdtemp writes the final name over the X's in pattern
// itself; on failure path stays empty, which the test asserts against before using it. The removal
// takes an error_code so that the destructor does not throw.
struct TempDir {
  std::string path;
  TempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/lyscn test XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(Encrypted, PasswordsAndRightsThroughTheEngine) {
  LAYOUTSCAN::setEngineCalls(nullptr);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string source = std::string(FORMPEN_TEST_DATA) + "/layout_grids.pdf";
  struct Case {
    const char* name;
    const char* user;
    std::string args;
    int needPassword;
    int copyProtected;
  } cases[] = {
      {"r2", "user", "40 --extract=n", 1, 1},
      {"r3", "user", "128 --use-aes=n --print=none", 1, 0},
      {"r4", "user", "128 --use-aes=y --extract=n", 1, 1},
      {"r6", "user", "256 --print=none", 1, 0},
      {"r6 owner only", "", "256 --extract=n", 0, 1},
  };
  // qpdf's page count of the source, for every encrypted copy.
  int pages = -1;
  {
    FILE* p = popen(("qpdf --show-npages " + quoted(source)).c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(std::fscanf(p, "%d", &pages), 1);
    pclose(p);
  }
  ASSERT_GT(pages, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.path + "/" + c.name + ".pdf";
    // An empty user password has to reach qpdf as ''. Left out, the shell would drop the argument
    // and "owner" would move into the user password's place.
    const std::string cmd = "qpdf --allow-weak-crypto --encrypt " + std::string(c.user[0] ? c.user : "''") + " owner " + c.args +
                            " -- " + quoted(source) + " " + quoted(out);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, out.c_str(), &need, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(need, c.needPassword);
    EXPECT_EQ(Layoutscan_IsCopyProtected(h), c.copyProtected);
    // The order matters: the page count of -1 shows that neither the wrong password nor the right
    // one in mode 2 has unlocked the document, before mode 1 does.
    if (need) {
      EXPECT_NE(Layoutscan_GetPassword(h, 1, "wrong"), 0);
      EXPECT_EQ(Layoutscan_GetPassword(h, 2, c.user), 0);  // another mode does nothing
      EXPECT_EQ(Layoutscan_GetPageCount(h), -1);
      EXPECT_EQ(Layoutscan_GetPassword(h, 1, c.user), 0);
    }
    EXPECT_EQ(Layoutscan_GetPageCount(h), pages);
    EXPECT_EQ(Layoutscan_IsOwnerPassword(h, "owner"), 1);
    // The folder is taken from the contents path while the handle is still open, because closing
    // the document is what must remove it.
    const std::string folder = fs::path(Layoutscan_GetContents(h)).parent_path();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST(Encrypted, OnlyLayoutscanCallsAndRectArrayAreExported) {
  // Names are demangled with -C so that members of RectArray can be told by a plain prefix.
  const std::string cmd = "nm -D --defined-only -C " + quoted(LAYOUTSCAN_LIBRARY);
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[2048];
  int calls = 0;
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    // An nm line is address, type and name, so the name starts after the second space. It keeps
    // the newline from fgets, which the prefix tests do not reach.
    const size_t sp = s.find(' ', s.find(' ') + 1);
    const std::string name = s.substr(sp + 1);
    const bool ours = name.rfind("Layoutscan_", 0) == 0 || name.rfind("RectArray::", 0) == 0;
    EXPECT_TRUE(ours) << name;
    calls += name.rfind("Layoutscan_", 0) == 0;
  }
  EXPECT_EQ(pclose(p), 0);
  // Exact on purpose: adding or removing a Layoutscan_ export means changing this number too.
  EXPECT_EQ(calls, 24);
}

}  // namespace
