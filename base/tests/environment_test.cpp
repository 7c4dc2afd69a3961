/*
 * Checks random UUIDs, seeded random bytes, replacing a file as a whole, and scope guards. The
 * file tests work in a folder made in SetUp and removed in TearDown, so counting its entries shows
 * whether a temporary file was left behind. An AtomicFile is opened, written, then committed;
 * without the commit the target keeps its old bytes.
 */
#include "fpbase/atomic_file.h"
#include "fpbase/environment.h"
#include "fpbase/scope_guard.h"
#include "fptest/regex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

TEST(Uuid, VersionFourTextForm) {
  fpbase::RandomUuidSource src;
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string s = fpbase::uuidToString(src.next());
    // The fixed 4 is the version digit; [89ab] is the variant, a digit whose top two bits are 10.
    EXPECT_TRUE(fptest::FullMatch(s, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Random, SeededSourceRepeats) {
  fpbase::SeededRandom a(42), b(42);
  // 37 is no multiple of 4 or 8, so a last word used only in part is compared too.
  uint8_t x[37], y[37];
  a.fill(x, sizeof x);
  b.fill(y, sizeof y);
  EXPECT_EQ(0, memcmp(x, y, sizeof x));
}

class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fpbase_atomic_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFile) {
  fs::path target = dir_ / "out.pdf";
  { std::ofstream(target) << "good"; }
  {
    fpbase::AtomicFile f(target.string());
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("half"));
    EXPECT_TRUE(fs::exists(f.tempPath()));
  }  // not committed
  EXPECT_EQ(slurp(target), "good");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, CommitReplaces) {
  fs::path target = dir_ / "out.pdf";
  { std::ofstream(target) << "old"; }
  fpbase::AtomicFile f(target.string());
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("new content"));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(slurp(target), "new content");
  // f is still alive here, so commit itself, not the destructor, must have left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST(ScopeGuard, RunsUnlessDismissed) {
  int n = 0;
  { auto g = fpbase::onScopeExit([&] { ++n; }); }
  {
    auto g = fpbase::onScopeExit([&] { ++n; });
    g.dismiss();
  }
  EXPECT_EQ(n, 1);
}
