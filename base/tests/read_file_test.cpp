// OpenForReading: a regular file reached by the link rule of the writers, and no
// wait on a FIFO or a device.
#include "fpbase/read_file.h"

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

class OpenForReadingTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/read_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(OpenForReadingTest, OnlyARegularFileIsOpenedAndNothingWaits) {
  std::ofstream(dir_ + "/file") << "bytes";
  std::filesystem::create_directory(dir_ + "/folder");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_ + "/file", dir_ + "/link");
  std::filesystem::create_symlink(dir_ + "/fifo", dir_ + "/tofifo");
  struct Case {
    std::string path;
    int error;  // 0: opened
  };
  const Case cases[] = {{dir_ + "/file", 0},          {dir_ + "/link", 0},        {dir_ + "/missing", ENOENT},
                        {dir_ + "/folder", EISDIR},   {dir_ + "/fifo", ENODEV},   {dir_ + "/tofifo", ENODEV},
                        {"/dev/null", ENODEV},        {dir_ + "/file/x", ENOTDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    const fpbase::OpenedFile f = fpbase::OpenForReading(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(f.error, c.error);
    EXPECT_TRUE(f.refusedLink.empty());
    if (c.error) {
      EXPECT_EQ(f.fd, -1);
      continue;
    }
    ASSERT_GE(f.fd, 0);
    EXPECT_EQ(f.path, dir_ + "/file");
    // Reads block again as usual, and the descriptor is not inherited.
    EXPECT_EQ(::fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(f.fd, F_GETFD) & FD_CLOEXEC, 0);
    char buf[8] = {};
    EXPECT_EQ(::read(f.fd, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "bytes");
    ::close(f.fd);
  }
}

// The descriptor's name opens the file that was opened, whatever its name
// has come to name since.
TEST_F(OpenForReadingTest, TheDescriptorsNameReachesTheFileOpened) {
  std::ofstream(dir_ + "/file") << "first";
  const fpbase::OpenedFile f = fpbase::OpenForReading(dir_ + "/file");
  ASSERT_GE(f.fd, 0);
  std::ofstream(dir_ + "/other") << "second";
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
  for (uid_t owner : {65534u, 0u}) {
    SCOPED_TRACE(owner);
    const std::string link = shared + "/to" + std::to_string(owner);
    std::filesystem::create_symlink(dir_ + "/secret", link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    const fpbase::OpenedFile f = fpbase::OpenForReading(link);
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
