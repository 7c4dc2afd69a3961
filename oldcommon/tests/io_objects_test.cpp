// I/O objects over files and streams, and the callback streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/qlcustomstream.h"
#include "oldcommon/qlmemstream.h"
#include "oldcommon/wyioobj.h"

namespace io_objects_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Exercises I/O objects on real files, on memory and string streams, and on a callback stream
// whose controller is scripted. The fixture gives a file test its own directory, made before the
// body runs and removed afterwards. The callback test goes through Recorder, which logs the sizes
// it is asked to write and hands out reads from a list of sizes. Results are therefore checked as
// byte counts and positions, and partly as byte values that reveal their offset.
class IoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep simultaneous runs apart. Clearing the path first matters
    // because a process id can come round again after a run that left its files behind.
    dir = fs::temp_directory_path() / ("oldcommon_io_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(IoFiles, FileObjects) {
  const std::string name = (dir / "日本\U0001F600.bin").string();
  std::string data(300, '\0');
  // Byte i holds i modulo 256, so a value read back tells where it came from.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  std::ofstream(name, std::ios::binary) << data;

  WYFileIOobj in(name.c_str(), "rb");
  ASSERT_TRUE(in.Open());
  EXPECT_TRUE(in.Open());
  EXPECT_TRUE(in.IsBinary());
  EXPECT_FALSE(in.IsWritable());
  EXPECT_EQ(in.getSize(), 300);
  in.SetMACBinary();
  // After SetMACBinary positions count from byte 128 of the file. Position 0 therefore reads the
  // value 128, and one byte before the end of 300 is 299 - 128 = 171.
  EXPECT_TRUE(in.Seek(0, 0));
  EXPECT_EQ(in.Tell(), 0);
  unsigned char byte = 0;
  EXPECT_EQ(in.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 128);
  EXPECT_TRUE(in.Seek(-1, 2));
  EXPECT_EQ(in.Tell(), 299 - 128);
  EXPECT_TRUE(in.Close());
  EXPECT_FALSE(in.IsOpened());

  {
    WYFileIOobj out(name.c_str(), "wb");
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.Write("0123456789", 10), 10);
  }
  EXPECT_EQ(fs::file_size(name), 10u);  // "w" replaces the file's bytes
  // The copy is taken from a closed object and opens the file by itself, so it sees the 10 bytes
  // written since.
  WYFileIOobj copy(in);
  EXPECT_TRUE(copy.Open());
  EXPECT_EQ(copy.getSize(), 10);
  char text[16] = {};
  EXPECT_EQ(copy.Read(text, 16), 10);
  EXPECT_EQ(copy.Read(text, 16), 0);

  WYFileIOobj folder(dir.string().c_str(), "rb");
  EXPECT_FALSE(folder.Open());
  EXPECT_FALSE(folder.IsOpened());
  WYFileIOobj missing((dir / "none").string().c_str(), "r");
  EXPECT_FALSE(missing.Open());
}

TEST(WYStreamIOobj, OverAMemoryStream) {
  QLMemStream memory;
  memory.append(std::string(3000, 'm'));
  WYStreamIOobj io(&memory);
  ASSERT_TRUE(io.Open());
  EXPECT_EQ(io.getSize(), 3000);
  EXPECT_EQ(io.Tell(), 0);
  EXPECT_TRUE(io.IsBinary());
  EXPECT_EQ(io.Write("x", 1), -1);
  std::vector<char> block(4000);
  // A short read returns what was there. Once the end has been hit, Tell gives -1 and Seek is
  // refused.
  EXPECT_EQ(io.Read(block.data(), 4000), 3000);
  EXPECT_EQ(io.Read(block.data(), 10), 0);
  EXPECT_EQ(io.Tell(), -1);
  EXPECT_FALSE(io.Seek(0, 0));

  std::istringstream text("0123456789");
  WYStreamIOobj small(&text);
  small.Open();
  // Origin 2 counts from the end: 10 - 3 = 7, where the digit '7' stands.
  EXPECT_TRUE(small.Seek(-3, 2));
  char c = 0;
  EXPECT_EQ(small.Read(&c, 1), 1);
  EXPECT_EQ(c, '7');
}

struct Recorder : QLCustomStreamController {
  int readBytes(char* dest, int max) override {
    if (reads.empty()) return -1;
    // One call uses up a whole entry even when max cuts it short, so scripted sizes must fit the
    // stream's requests for the totals to add up.
    const int n = std::min(max, reads.front());
    for (int i = 0; i < n; ++i) dest[i] = static_cast<char>('a' + (delivered++ % 26));
    reads.erase(reads.begin());
    return n;
  }
  int writeBytes(const char*, int count) override {
    writes.push_back(count);
    return count;
  }
  std::vector<int> reads, writes;
  int delivered = 0;
};

TEST(QLCustomStream, ThroughTheLibrary) {
  Recorder rec;
  {
    QLCustomStream out(&rec);
    ASSERT_TRUE(out.is_open());
    out << std::string(8202, 'x');
    EXPECT_EQ(rec.writes, std::vector<int>{8202});
    out << std::string(20, 'y') << std::flush;
    EXPECT_EQ(out.tellp(), 8222);
    // The flush leaves the 20 bytes buffered, although tellp already counts them. They reach the
    // controller when the inner scope destroys the stream.
    EXPECT_EQ(rec.writes.size(), 1u);
  }
  EXPECT_EQ(rec.writes, (std::vector<int>{8202, 20}));
  Recorder source;
  source.reads = {8192, 100};
  QLCustomStream in(&source);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.size(), 8292u);
}

}  // namespace io_objects_test
