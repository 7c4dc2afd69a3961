// AtomicFile: nothing replaces the final path before commit, also across close and reopen.
#include "fpbase/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
