// OpenFileForReading's answer and the descriptor's name of what it opened.
#include "fpbase/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Gives each test a fresh folder, removed with all it holds afterwards.
class OpenForReadingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/read_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// The descriptor's name opens the file that was opened, whatever its name
// has come to name since.
TEST_F(OpenForReadingTest, TheDescriptorsNameReachesTheFileOpened) {
  std::ofstream(dir_ + "/file") << "first";
  const fpbase::OpenedFile f = fpbase::OpenFileForReading(dir_ + "/file");
  ASSERT_GE(f.fd, 0);
  std::ofstream(dir_ + "/other") << "second";
  // The rename puts the second file under the first one's name. The first has no name left and
  // lives on through f.fd, which must stay open until the read below is done.
  std::filesystem::rename(dir_ + "/other", dir_ + "/file");
  const std::string name = fpbase::DescriptorPath(f.fd);
  ASSERT_FALSE(name.empty());
  std::ifstream again(name, std::ios::binary);
  std::string text;
  again >> text;
  EXPECT_EQ(text, "first");
  ::close(f.fd);
  EXPECT_EQ(fpbase::DescriptorPath(-1), "");
}

TEST_F(OpenForReadingTest, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user (nobody)";
  const std::string shared = dir_ + "/shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::ofstream(dir_ + "/secret") << "secret";
  // The test runs as root, so owner 0 stands for the user's own link, which is followed; the link
  // of 65534 gives fd -1, EACCES and its own path.
  for (uid_t owner : {65534u, 0u}) {
    SCOPED_TRACE(owner);
    const std::string link = shared + "/to" + std::to_string(owner);
    std::filesystem::create_symlink(dir_ + "/secret", link);
    // lchown changes the link itself; chown would follow it and change the owner of the secret
    // file instead.
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    const fpbase::OpenedFile f = fpbase::OpenFileForReading(link);
    if (owner == 0) {
      EXPECT_GE(f.fd, 0);
      ::close(f.fd);
      continue;
    }
    EXPECT_EQ(f.fd, -1);
    EXPECT_EQ(f.error, EACCES);
    EXPECT_EQ(f.refusedLink, link);
  }
}

}  // namespace
