// Buffered byte files, temporary record stores and windowed readers.
#include "support.h"

#include <sheet2csv/stores.h>
#include <sys/stat.h>

#include <miscfuncs/pathutil.h>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

// Closing an output that got no bytes returns 26 and removes the file, so no empty file is left
// under the name.
TEST(ByteFile, EmptyOutputIsReportedAndRemoved) {
  Scratch s;
  std::string path = s.path("out.csv");
  ByteFile* f = bf_open(path.c_str(), 'w');
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(bf_close(f), 26);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The data is exactly one buffer long, the boundary where the buffer is full yet nothing follows
// to push it out.
TEST(ByteFile, FullBlockThenReadBack) {
  Scratch s;
  std::string path = s.path("block.bin");
  ByteFile* f = bf_open(path.c_str(), 'w');
  ASSERT_NE(f, nullptr);
  std::string data(kByteFileBuffer, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(bf_write(f, data.data(), data.size()), 0);
  EXPECT_EQ(bf_close(f), 0);
  EXPECT_EQ(std::filesystem::file_size(path), kByteFileBuffer);
  f = bf_open(path.c_str(), 'r');
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, kByteFileBuffer);
  // Peeking must not consume: the word read next still starts at byte 0 and, low byte first, is 0
  // + (7 << 8) = 1792.
  EXPECT_EQ(bf_peek_byte(f), 0);
  EXPECT_EQ(bf_get_word(f), 7 << 8);
  std::string back(kByteFileBuffer, '\0');
  // The word has used two bytes, so a request for the full length comes back two short, as a count
  // and not as an error.
  EXPECT_EQ(bf_read(f, back.data() + 2, back.size()), kByteFileBuffer - 2);
  EXPECT_EQ(bf_get_byte(f), -1);
  EXPECT_EQ(std::memcmp(back.data() + 2, data.data() + 2, kByteFileBuffer - 2), 0);
  EXPECT_EQ(bf_close(f), 0);
  EXPECT_EQ(bf_open(s.path("missing").c_str(), 'r'), nullptr);
  EXPECT_EQ(bf_last_open_error(), 21);
}

// The names are unsorted, as the folder gives them; two lists are equal only if names and order
// both match.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(RecordStore, SmallDataStaysInMemorySpillsGoToAPrivateFile) {
  char folder[512];
  GetTemporaryPath(folder);
  std::string tmp = folder;
  struct stat st;
  ASSERT_EQ(stat(tmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto before = filesIn(tmp);

  RecordStore* small = store_create("/T", 512);
  ASSERT_NE(small, nullptr);
  std::string bytes(1300, '\0');
  // 251 does not divide the 512-byte block: bytes 0, 512 and 1024 are 0, 10 and 20, so swapped or
  // repeated blocks would fail the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  ASSERT_EQ(store_write(small, bytes.data(), 300), 0);
  EXPECT_EQ(store_rewind(small), 0);
  EXPECT_FALSE(small->fileCreated);
  std::string back(300, '\0');
  ASSERT_EQ(store_read(small, back.data(), 300), 0);
  EXPECT_EQ(back, bytes.substr(0, 300));
  EXPECT_EQ(store_get_byte(small), -1);
  EXPECT_EQ(filesIn(tmp), before);

  RecordStore* big = store_create("/T", 512);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(store_write(big, bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(big->fileCreated);
  EXPECT_EQ(big->filePosition, 1024u);  // two spills, 276 bytes still in the buffer
  EXPECT_EQ(big->fileName.rfind(tmp, 0), 0u);
  // Rewinding turns the store from writing to reading; the 276 bytes not yet spilled must come
  // back after the two blocks in the file.
  EXPECT_EQ(store_rewind(big), 0);
  back.assign(1300, '\0');
  ASSERT_EQ(store_read(big, back.data(), back.size()), 0);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(store_read(big, back.data(), 1), -1);
  std::string name = big->fileName;
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(store_reset(big), 0);
  EXPECT_FALSE(std::filesystem::exists(name));
  // Used again after the reset.
  ASSERT_EQ(store_write(big, bytes.data(), 600), 0);
  EXPECT_EQ(store_rewind(big), 0);
  EXPECT_EQ(store_get_word(big), 0x0100);
  // The 600 bytes overran the 512-byte buffer, so there is a file again; its name has to be saved
  // before store_free ends the store.
  name = big->fileName;
  EXPECT_EQ(store_free(big), 0);
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(store_free(small), 0);
  EXPECT_EQ(filesIn(tmp), before);
}

TEST(RecordStore, EachStoreTakesTheNextExtension) {
  RecordStore* a = store_create("/T", 16);
  RecordStore* b = store_create("/T", 16);
  ASSERT_TRUE(a && b);
  std::string data(40, 'd');
  ASSERT_EQ(store_write(a, data.data(), data.size()), 0);
  ASSERT_EQ(store_write(b, data.data(), data.size()), 0);
  // Reads the extension as a base-36 number, so that a step such as 00Z to 010 (35 to 36) still
  // counts as one.
  auto number = [](const std::string& name) { return std::stoi(name.substr(name.rfind('.') + 1), nullptr, 36); };
  ASSERT_EQ(a->fileName[a->fileName.size() - 4], '.');
  EXPECT_EQ(number(b->fileName), number(a->fileName) + 1);
  EXPECT_NE(a->fileName, b->fileName);
  store_free(a);
  store_free(b);
}

TEST(WindowReader, ReadsItsRangeOnly) {
  Scratch s;
  std::string data(3000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i & 0xFF);
  // Readers take no file argument but share the input opened here, so it is opened before the
  // first reader and closed after the last.
  ASSERT_EQ(input_open(s.write("in.bin", data).c_str()), 0);
  EXPECT_EQ(input_size(), 3000u);
  WindowReader* r = reader_create(1000, 1500, 100);
  ASSERT_NE(r, nullptr);
  size_t n = 0;
  int b;
  while ((b = reader_get_byte(r)) >= 0) {
    EXPECT_EQ(b, static_cast<int>((1000 + n) & 0xFF));
    ++n;
  }
  EXPECT_EQ(n, 500u);
  EXPECT_EQ(reader_get_byte(r), -1);
  reader_free(r);
  // Ten bytes are left and sixteen are asked for: reader_read fails as a whole, where bf_read
  // returns a short count.
  r = reader_create(2990, 3000, 1000);
  char buf[16];
  EXPECT_EQ(reader_read(r, buf, 16), -1);  // the end comes first
  reader_free(r);
  input_close();
}

}  // namespace
