// Temporary files: exclusive creation, names, removal and raw inflating.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fpbase/environment.h"
#include "fptest/regex.h"
#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qltempfile.h"

namespace temp_file_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Runs QLTempFile against real files and checks the outcome through the file system as well as
// through the holder's own answers. SetUp makes an empty folder named after the running test and
// the process ID, and base is its path with a closing slash, because the tests join file names
// straight onto it. TearDown puts the process-wide random source back and deletes the folder with
// whatever a test left there. The tests go from creating files, through planted links and the
// holder's ownership of its file, to failures and raw inflating.
class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("oldcommon_tmp_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    base = dir.string() + "/";
  }
  void TearDown() override {
    // A test may have pointed the shared environment at a SeededRandom on its own stack. That
    // object is gone by now, so without this line later tests would draw from a dangling pointer.
    fpbase::defaultEnvironment().random = saved;
    fs::remove_all(dir);
  }
  static std::string narrow(const UnicodeString& s) {
    std::string out;
    return s.toUTF8String(out);
  }

  fs::path dir;
  std::string base;
  // Read while the fixture is constructed, before a test body can swap the source.
  fpbase::Random* saved = fpbase::defaultEnvironment().random;
};

TEST_F(TempFiles, MakesEmptyPrivateFiles) {
  const std::string a = narrow(QLTempFile::getTempFile(base.c_str(), "tmp", ".dat"));
  const std::string b = narrow(QLTempFile::getTempFile(UnicodeString::fromUTF8(base), u"tmp", u".dat"));
  EXPECT_NE(a, b);
  char pid[16];
  // At least three hex digits: process 10 gives "00a" and process 4660 gives "1234".
  std::snprintf(pid, sizeof pid, "%03x", static_cast<unsigned>(getpid()));
  for (const std::string& name : {a, b}) {
    EXPECT_TRUE(fptest::FullMatch(name, base + "tmp" + pid + "_[0-9a-f]{4,8}\\.dat")) << name;
    struct stat st;
    // lstat does not follow links, so the checks below describe the name itself and not something
    // it points to.
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  EXPECT_TRUE(narrow(QLTempFile::getTempDirectory()).back() == '/');
}

// Links planted under the names the generator will try are left alone: the file is made under
// the next free name, nothing is written through a link and no link is removed.
TEST_F(TempFiles, PlantedLinksAreNeitherFollowedNorRemoved) {
  // The same seed is used twice. The first run shows which name the generator picks; replaying the
  // sequence makes the second call try that name first, where a link now stands.
  fpbase::SeededRandom seeded(7);
  fpbase::defaultEnvironment().random = &seeded;
  const std::string first = narrow(QLTempFile::getTempFile(base.c_str(), "x", ""));
  fs::remove(first);
  const std::string target = base + "target";
  std::ofstream(target) << "keep";
  // A new object is needed because the first one has already moved on in its sequence.
  fpbase::SeededRandom replay(7);
  fpbase::defaultEnvironment().random = &replay;
  fs::create_symlink(target, first);
  const std::string made = narrow(QLTempFile::getTempFile(base.c_str(), "x", ""));
  EXPECT_NE(made, first);
  EXPECT_TRUE(fs::is_symlink(first));
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_TRUE(fs::is_regular_file(made));
}

TEST_F(TempFiles, HoldersRemoveTheirFiles) {
  std::string name;
  {
    QLTempFile holder(base.c_str(), "h", ".tmp");
    EXPECT_TRUE(holder.isTempFile());
    name = narrow(holder.getFileName());
    EXPECT_TRUE(fs::exists(name));
    holder.remove();
    holder.remove();  // finds no file: fine
    EXPECT_FALSE(fs::exists(name));
    // remove() deletes the file but the holder keeps the name, so its destructor meets a missing
    // file once more when the block ends.
    EXPECT_TRUE(holder.isTempFile());
  }
  std::string kept;
  {
    QLTempFile holder(UnicodeString::fromUTF8(base), u"k", u"");
    // Releasing hands the name to the caller and ends the holder's claim, so the file outlives the
    // block.
    kept = narrow(holder.releaseFileName());
    EXPECT_FALSE(holder.isTempFile());
  }
  EXPECT_TRUE(fs::exists(kept));
  {
    QLTempFile holder;
    EXPECT_FALSE(holder.isTempFile());
    // The one-argument form adopts an existing name, here the file released above; the
    // three-argument form below makes a new file.
    holder.setFileName(kept.c_str());  // held, not made
    EXPECT_EQ(narrow(holder.getFileName()), kept);
    const UnicodeString next = holder.setFileName(UnicodeString::fromUTF8(base), u"n", u"");
    EXPECT_FALSE(fs::exists(kept));  // the old name was removed first
    EXPECT_TRUE(fs::exists(narrow(next)));
  }
  // A file that does not exist counts as removed.
  EXPECT_TRUE(QLTempFile::removeTempFile((base + "never-made").c_str()));
}

TEST_F(TempFiles, FailuresAreErrors) {
  try {
    QLTempFile::getTempFile((base + "no/such/").c_str(), "t", "");
    FAIL() << "made a file in a missing folder";
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 4110);
    EXPECT_EQ(e.getSource(), u"QelCommon::QLTempFile");
    EXPECT_TRUE(e.getMessage().startsWith(u"Cannot create temporary file: "));
    EXPECT_GE(e.getMessage().indexOf(u" (cannot create)\n"), 0);
  }
  // A folder under the held name cannot be unlinked, whoever runs the test.
  const std::string name = base + "held-folder";
  fs::create_directories(name + "/inside");
  {
    // Held by pointer so that reset() can run the destructor at a chosen moment, while the folder
    // still blocks removal.
    auto holder = std::make_unique<QLTempFile>();
    holder->setFileName(name.c_str());
    try {
      holder->remove();
      FAIL() << "removed a folder";
    } catch (const QLError& e) {
      EXPECT_EQ(e.getErrorCode(), 4109);
      EXPECT_TRUE(e.getMessage().startsWith(UnicodeString::fromUTF8("Cannot remove temporary file: " + name)));
    }
    // A failed removal leaves the name held, so the destructor tries it again.
    EXPECT_TRUE(holder->isTempFile());
    holder.reset();  // logs instead of throwing
  }
  EXPECT_TRUE(fs::exists(name));
}

TEST_F(TempFiles, InflatesRawDeflate) {
  // A window size of -15 makes zlib write raw deflate data with no header or checksum. Python also
  // records how many bytes it can decode from the first half, as a yardstick for the cut stream.
  const fptest::CommandOutput made = fptest::RunCommand(
      "cd '" + dir.string() + "' && /usr/bin/python3 -c \"import zlib\n"
      "d=bytes(range(256))*300; c=zlib.compressobj(9, zlib.DEFLATED, -15); z=c.compress(d)+c.flush()\n"
      "open('whole','wb').write(z); open('half','wb').write(z[:len(z)//2])\n"
      "open('half.len','w').write(str(len(zlib.decompressobj(-15).decompress(z[:len(z)//2]))))\"");
  ASSERT_TRUE(made.ok());
  auto slurp = [&](const std::string& n) {
    std::ifstream in(dir / n, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string expected;
  for (int i = 0; i < 300; ++i)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  const std::string whole = slurp("whole"), half = slurp("half");
  std::ostringstream out;
  EXPECT_TRUE(QLTempFile::inflate(out, reinterpret_cast<const unsigned char*>(whole.data()),
                                  static_cast<uint32_t>(whole.size())));
  EXPECT_EQ(out.str(), expected);
  std::ostringstream cut;
  EXPECT_FALSE(QLTempFile::inflate(cut, reinterpret_cast<const unsigned char*>(half.data()),
                                   static_cast<uint32_t>(half.size())));
  // The beginning stays, to the 4096-byte block zlib filled last.
  const size_t decodable = std::stoul(slurp("half.len"));
  // The margin is added on the left because both sides are unsigned: decodable - 4096 would wrap
  // to a huge number if decodable were smaller.
  EXPECT_GE(cut.str().size() + 4096, decodable);
  EXPECT_EQ(cut.str(), expected.substr(0, cut.str().size()));
  // No input at all is an unfinished stream, so the result is false.
  std::ostringstream none;
  EXPECT_FALSE(QLTempFile::inflate(none, nullptr, 0));

  QLTempFile holder(base.c_str(), "z", ".bin");
  // The temporary stream closes at the end of the statement. The old text would show up in the
  // comparison below if inflate appended to the file.
  std::ofstream(narrow(holder.getFileName())) << "old content that is longer than nothing";
  EXPECT_TRUE(holder.inflate(reinterpret_cast<const unsigned char*>(whole.data()), static_cast<uint32_t>(whole.size())));
  EXPECT_EQ(slurp(fs::path(narrow(holder.getFileName())).filename().string()), expected);
}

}  // namespace temp_file_test
