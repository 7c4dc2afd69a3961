#include "fpbase/cache_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const char kMagic[8] = {'T', 'E', 'S', 'T', 'C', 'A', 'C', 'H'};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

uid_t ownerOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// A folder of its own, set as the cache home for the test's time.
class CacheFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cachefileXXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::chmod(dir_.c_str(), 0755);  // another user may look inside, as in a shared place
    const char* old = std::getenv("XDG_CACHE_HOME");
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    ::setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string folder() const { return dir_ + "/Formpen"; }
  static bool read(const std::string& path, std::string& payload) {
    return fpbase::ReadCacheFile(path, kMagic, 1, payload, 1u << 20);
  }
  static bool write(const std::string& path, const std::string& payload) {
    return fpbase::WriteCacheFile(path, kMagic, 1, payload);
  }
  std::string dir_, saved_;
  bool hadOld_ = false;
};

// The cache folder and the folders below it are made for the user alone; a folder of
// the user's that others may read is made so; a link as the cache folder is not
// followed, even the user's own.
TEST_F(CacheFileTest, FoldersAreTheUsersAlone) {
  const std::string file = fpbase::CacheFilePath("sub/answers");
  ASSERT_EQ(file, folder() + "/sub/answers");
  ASSERT_TRUE(write(file, "kept"));
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(folder() + "/sub"), 0700u);
  std::string payload;
  ASSERT_TRUE(read(file, payload));
  EXPECT_EQ(payload, "kept");

  for (const std::string& d : {folder(), folder() + "/sub"}) {
    SCOPED_TRACE(d);
    ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
    ASSERT_TRUE(read(file, payload));
    EXPECT_EQ(modeOf(d), 0700u);
    ASSERT_EQ(::chmod(d.c_str(), 0775), 0);
    ASSERT_TRUE(write(file, "again"));
    EXPECT_EQ(modeOf(d), 0700u);
  }

  // Outside the cache folder the user's folder is taken as it is, never changed, and
  // refused when others may write it (a shared folder such as /tmp).
  const std::string outside = dir_ + "/outside";
  fs::create_directory(outside);
  for (mode_t mode : {0755, 0777, 01777}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(outside.c_str(), mode), 0);
    EXPECT_EQ(write(outside + "/answers", "outside"), mode == 0755);
    EXPECT_EQ(read(outside + "/answers", payload), mode == 0755);
    EXPECT_EQ(modeOf(outside), mode);
  }

  const std::string elsewhere = dir_ + "/elsewhere";
  fs::rename(folder(), elsewhere);
  fs::create_directory_symlink(elsewhere, folder());
  EXPECT_FALSE(read(file, payload));
  EXPECT_TRUE(payload.empty());
  EXPECT_FALSE(write(file, "through the link"));
  EXPECT_EQ(slurp(elsewhere + "/sub/answers").substr(28), "again");
}

// Another user's cache folder, a folder of theirs below the user's, or their file in
// the user's folder: nothing of theirs is read or written, and nothing of theirs changes.
TEST_F(CacheFileTest, AnotherUsersFolderOrFileIsNeitherReadNorWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's files (nobody) need root";
  const uid_t nobody = 65534;
  const std::string good = fpbase::CacheFileHeader(kMagic, 1, "theirs") + "theirs";
  auto theirs = [&](const std::string& path, bool folder) {
    if (folder) {
      fs::create_directories(path);
      ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    } else {
      std::ofstream(path, std::ios::binary) << good;
      ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
  };
  // Their cache folder, with their file.
  theirs(folder(), true);
  theirs(folder() + "/answers", false);
  std::string payload;
  EXPECT_FALSE(read(folder() + "/answers", payload));
  EXPECT_FALSE(write(folder() + "/answers", "mine"));
  EXPECT_FALSE(write(folder() + "/new", "mine"));
  EXPECT_EQ(slurp(folder() + "/answers"), good);
  EXPECT_EQ(modeOf(folder()), 0755u);
  EXPECT_EQ(ownerOf(folder()), nobody);
  EXPECT_FALSE(fs::exists(folder() + "/new"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);

  // The user's cache folder: their file in it is not read (and replaced when written),
  // their sub-folder neither read nor written.
  fs::remove_all(folder());
  ASSERT_TRUE(write(folder() + "/mine", "mine"));
  theirs(folder() + "/answers", false);
  EXPECT_FALSE(read(folder() + "/answers", payload));
  theirs(folder() + "/sub", true);
  theirs(folder() + "/sub/answers", false);
  EXPECT_FALSE(read(folder() + "/sub/answers", payload));
  EXPECT_FALSE(write(folder() + "/sub/answers", "mine"));
  EXPECT_EQ(slurp(folder() + "/sub/answers"), good);
  EXPECT_EQ(modeOf(folder() + "/sub"), 0755u);
  ASSERT_TRUE(write(folder() + "/answers", "mine"));
  ASSERT_TRUE(read(folder() + "/answers", payload));
  EXPECT_EQ(payload, "mine");
  EXPECT_EQ(ownerOf(folder() + "/answers"), ::geteuid());

  // A file outside the cache folder: its own folder is held to the rule.
  const std::string other = dir_ + "/other";
  theirs(other, true);
  theirs(other + "/answers", false);
  EXPECT_FALSE(read(other + "/answers", payload));
  EXPECT_FALSE(write(other + "/answers", "mine"));
  EXPECT_EQ(slurp(other + "/answers"), good);
}


// A cache home in a shared folder, through another user's link to a folder of the
// user's (at the cache home or above it): nothing is made, read or written there. The
// user's own link there is followed.
TEST_F(CacheFileTest, NoFolderIsMadeOrReadThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's links (nobody) need root";
  const uid_t nobody = 65534;
  const std::string shared = dir_ + "/shared", mine = dir_ + "/mine";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_directory(mine);
  fs::create_directory_symlink(mine, shared + "/theirs");
  ASSERT_EQ(::lchown((shared + "/theirs").c_str(), nobody, nobody), 0);
  fs::create_directory_symlink(mine, shared + "/own");

  // The user's cache, kept in mine, and reached through the user's own link.
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", (shared + "/own").c_str(), 1), 0);
  ASSERT_TRUE(write(fpbase::CacheFilePath("answers"), "mine"));
  std::string payload;
  ASSERT_TRUE(read(fpbase::CacheFilePath("answers"), payload));
  EXPECT_EQ(payload, "mine");
  const std::string kept = slurp(mine + "/Formpen/answers");

  for (const std::string& home : {shared + "/theirs", shared + "/theirs/below"}) {
    SCOPED_TRACE(home);
    fs::remove_all(mine + "/below");
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", home.c_str(), 1), 0);
    const std::string file = fpbase::CacheFilePath("answers");
    EXPECT_FALSE(read(file, payload));
    EXPECT_FALSE(write(file, "through their link"));
    EXPECT_FALSE(write(fpbase::CacheFilePath("sub/new"), "through their link"));
    EXPECT_FALSE(fs::exists(mine + "/below"));
    EXPECT_FALSE(fs::exists(mine + "/Formpen/sub"));
    EXPECT_EQ(slurp(mine + "/Formpen/answers"), kept);
  }
}

}  // namespace
