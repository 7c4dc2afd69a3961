// The mapped file's stream against a file stream on the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>

#include "fpbase/mapped_file.h"

namespace {

std::string tempPath(const char* what) {
  return ::testing::TempDir() + "mapped_file_" + what + "_" + std::to_string(::getpid());
}

// What a stream answers: the bytes read, the count, the position and its state, step by step.
std::string trace(std::istream& in, uint64_t seed, size_t size) {
  std::mt19937_64 random(seed);
  std::string out;
  char block[5000];
  for (int step = 0; step < 2000; ++step) {
    std::string got;
    switch (random() % 6) {
      case 0:
        in.seekg(static_cast<std::streamoff>(random() % (size + 100)), std::ios::beg);
        break;
      case 1:
        in.seekg(static_cast<std::streamoff>(random() % 200) - 100, std::ios::cur);
        break;
      case 2:
        in.seekg(-static_cast<std::streamoff>(random() % (size + 50)) + 20, std::ios::end);
        break;
      case 3:
        in.read(block, static_cast<std::streamsize>(random() % sizeof block));
        got.assign(block, static_cast<size_t>(in.gcount()));
        break;
      case 4:
        got = std::to_string(in.get());
        break;
      case 5:
        in.clear();
        break;
    }
    out += got + ' ' + std::to_string(in.gcount()) + ':' + std::to_string(static_cast<long long>(in.tellg())) + ':' +
           std::to_string(in.rdstate()) + '\n';
  }
  return out;
}

// Every read, seek (past the end too) and position answers as the file's stream does,
// for a file of some size and an empty one.
TEST(MappedFile, ReadsAsTheFileDoes) {
  for (size_t size : {size_t(0), size_t(1), size_t(70000)}) {
    SCOPED_TRACE(size);
    const std::string path = tempPath("bytes");
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    std::ofstream(path, std::ios::binary) << bytes;
    std::shared_ptr<const fpbase::MappedFile> file = fpbase::MappedFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), size);
    EXPECT_EQ(std::string(file->data(), file->size()), bytes);
    fpbase::MappedStream mapped(file);
    std::ifstream plain(path, std::ios::binary);
    EXPECT_EQ(trace(mapped, size + 1, size), trace(plain, size + 1, size));
    ::unlink(path.c_str());
    // The mapping outlives the name.
    EXPECT_EQ(std::string(file->data(), file->size()), bytes);
  }
}

// Only a regular file that can be opened is mapped.
TEST(MappedFile, NoMappingOfWhatIsNoRegularFile) {
  const std::string dir = tempPath("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = tempPath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(fpbase::MappedFile::open(dir));
  EXPECT_FALSE(fpbase::MappedFile::open(dir + "/missing"));
  EXPECT_FALSE(fpbase::MappedFile::open(""));
  // A FIFO is refused without waiting for a writer.
  EXPECT_FALSE(fpbase::MappedFile::open(fifo));
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
