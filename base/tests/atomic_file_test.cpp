// AtomicFile: nothing replaces the final path before commit, also across close and reopen.
#include "fpbase/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AtomicFileReopen : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/atomic_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(AtomicFileReopen, CloseKeepsTheTemporaryAndReopenAppends) {
  const std::string target = dir_ + "/out.txt";
  std::ofstream(target) << "old";
  fpbase::AtomicFile f(target);
  EXPECT_FALSE(f.close());  // nothing open yet
  EXPECT_FALSE(f.reopen());
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("one "));
  ASSERT_TRUE(f.close());
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.write("lost"));
  EXPECT_EQ(Slurp(f.tempPath()), "one ");
  EXPECT_EQ(Slurp(target), "old");
  ASSERT_TRUE(f.reopen());
  ASSERT_TRUE(f.reopen());  // already open
  ASSERT_TRUE(f.write("two"));
  ASSERT_TRUE(f.close());
  // Commit from the closed state.
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(Slurp(target), "one two");
  EXPECT_FALSE(f.reopen());
}

TEST_F(AtomicFileReopen, AbandonAfterCloseRemovesTheTemporary) {
  const std::string target = dir_ + "/gone.txt";
  std::string temp;
  {
    fpbase::AtomicFile f(target);
    ASSERT_TRUE(f.open());
    temp = f.tempPath();
    ASSERT_TRUE(f.write("x"));
    ASSERT_TRUE(f.close());
    EXPECT_TRUE(std::filesystem::exists(temp));
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(AtomicFileReopen, ReopenFailsWhenTheTemporaryWentAway) {
  fpbase::AtomicFile f(dir_ + "/r.txt");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.close());
  std::filesystem::remove(f.tempPath());
  EXPECT_FALSE(f.reopen());
  EXPECT_FALSE(f.commit());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/r.txt"));
}

}  // namespace

namespace {

class AtomicFileTargets : public AtomicFileReopen {};

// Links are followed to the file replaced; what is no regular file is refused.
TEST_F(AtomicFileTargets, LinksLeadToTheFileReplacedAndSpecialFilesAreRefused) {
  std::filesystem::create_directory(dir_ + "/real");
  std::ofstream(dir_ + "/real/t.txt") << "old";
  std::filesystem::create_symlink("real/t.txt", dir_ + "/link");
  std::filesystem::create_symlink("real/new.txt", dir_ + "/dangling");
  for (const char* name : {"/link", "/dangling"}) {
    SCOPED_TRACE(name);
    fpbase::AtomicFile f(dir_ + name);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.tempPath().rfind(dir_ + "/real/.fp", 0), 0u) << f.tempPath();
    ASSERT_TRUE(f.write("new"));
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + name));
  }
  EXPECT_EQ(Slurp(dir_ + "/real/t.txt"), "new");
  EXPECT_EQ(Slurp(dir_ + "/real/new.txt"), "new");

  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir_ + "/to-fifo");
  std::filesystem::create_symlink("loop", dir_ + "/loop");
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"/fifo", ENODEV}, Case{"/to-fifo", ENODEV}, Case{"/real", EISDIR},
                        Case{"/loop", ELOOP}, Case{"/none/x", ENOENT}}) {
    SCOPED_TRACE(c.name);
    fpbase::AtomicFile f(dir_ + c.name);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.error(), c.error);
    EXPECT_EQ(fpbase::LastWriteFailure().error, c.error);
  }
  EXPECT_EQ(fpbase::ResolveOutputTarget(dir_ + "/to-fifo").kind, fpbase::OutputTarget::kSpecial);

  // A pipe reached through /proc ("pipe:[N]" is no path) is a pipe, not a
  // file to be made in /proc.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string viaProc = "/proc/self/fd/" + std::to_string(ends[1]);
  EXPECT_EQ(fpbase::ResolveOutputTarget(viaProc).kind, fpbase::OutputTarget::kSpecial);
  fpbase::AtomicFile f(viaProc);
  EXPECT_FALSE(f.open());
  EXPECT_EQ(f.error(), ENODEV);
  ::close(ends[0]);
  ::close(ends[1]);
}

// Links are followed as the kernel's protected-symlink rule follows them: one
// another user (nobody) left in a sticky world-writable folder not theirs is
// refused, names itself, and nothing is written anywhere.
TEST_F(AtomicFileTargets, LinksOfOtherUsersInSharedFoldersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  const uid_t nobody = 65534;
  const std::string shared = dir_ + "/shared", theirs = dir_ + "/theirs", plain = dir_ + "/plain";
  for (const std::string& d : {shared, theirs, plain}) std::filesystem::create_directory(d);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 01777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(plain.c_str(), 0777), 0);
  const std::string victim = dir_ + "/victim.txt";
  auto plant = [&](const std::string& link, const std::string& to, uid_t owner) {
    std::filesystem::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  struct Case {
    std::string path;     // written
    std::string refused;  // the link named, empty when it is followed
  };
  plant(shared + "/out", victim, nobody);
  plant(shared + "/dangling", dir_ + "/made.txt", nobody);
  plant(shared + "/mine", victim, 0);
  plant(theirs + "/out", victim, nobody);
  plant(plain + "/out", victim, nobody);
  plant(dir_ + "/chain", shared + "/out", 0);
  const Case cases[] = {
      {shared + "/out", shared + "/out"},         {shared + "/dangling", shared + "/dangling"},
      {dir_ + "/chain", shared + "/out"},         {shared + "/mine", ""},
      {theirs + "/out", ""},                      {plain + "/out", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::ofstream(victim) << "precious";
    fpbase::AtomicFile f(c.path);
    if (!c.refused.empty()) {
      EXPECT_EQ(fpbase::ResolveOutputTarget(c.path).kind, fpbase::OutputTarget::kForeignLink);
      EXPECT_EQ(fpbase::ResolveOutputTarget(c.path).path, c.refused);
      EXPECT_FALSE(f.open());
      EXPECT_EQ(f.error(), EACCES);
      EXPECT_EQ(f.refusedLink(), c.refused);
      EXPECT_EQ(fpbase::LastWriteFailure().refusedLink, c.refused);
      EXPECT_TRUE(f.tempPath().empty());
    } else {
      ASSERT_TRUE(f.open());
      ASSERT_TRUE(f.write("written"));
      ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(Slurp(victim), c.refused.empty() ? "written" : "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(c.path));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/made.txt"));
  // Nothing of a refused write is left in any folder.
  for (const std::string& d : {dir_, shared, theirs, plain})
    for (const auto& e : std::filesystem::directory_iterator(d))
      EXPECT_NE(e.path().filename().string().rfind(".fp", 0), 0u) << e.path();
}

// A name of 255 bytes leaves no room for a longer temporary name.
TEST_F(AtomicFileTargets, TheTemporaryNameFitsBesideTheLongestName) {
  const std::string target = dir_ + "/" + std::string(255, 'x');
  fpbase::AtomicFile f(target);
  ASSERT_TRUE(f.open());
  EXPECT_LE(f.tempPath().size() - dir_.size() - 1, 9u);
  ASSERT_TRUE(f.write("x"));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(Slurp(target), "x");
}

}  // namespace
