// The read window over a file's buffer against the file's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fpbase/read_window.h"

namespace {

// A file is read through a window of its own: every read, step back and seek gives the
// bytes the file holds there, across the window's edges and at the end.
TEST(ReadWindow, ReadsWhatTheFileHolds) {
  const std::string path = ::testing::TempDir() + "read_window_" + std::to_string(::getpid());
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  std::ofstream(path, std::ios::binary) << bytes;
  std::ifstream file(path, std::ios::binary);
  fpbase::ReadWindow window(file.rdbuf(), 4096);
  std::istream in(&window);
  std::mt19937 random(7);
  size_t at = 0;
  char block[9000];
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    switch (random() % 5) {
      case 0: {  // seek anywhere, from the start, here or the end
        const size_t to = random() % (bytes.size() + 1);
        const int how = static_cast<int>(random() % 3);
        if (how == 0) in.seekg(static_cast<std::streamoff>(to), std::ios::beg);
        if (how == 1) in.seekg(static_cast<std::streamoff>(to) - static_cast<std::streamoff>(at), std::ios::cur);
        if (how == 2) in.seekg(static_cast<std::streamoff>(to) - static_cast<std::streamoff>(bytes.size()), std::ios::end);
        at = to;
        break;
      }
      case 1: {  // a step back
        if (at == 0) break;
        ASSERT_TRUE(in.unget());
        --at;
        break;
      }
      case 2: case 3: {  // short and long reads
        const size_t n = random() % 2 ? random() % 40 : random() % sizeof block;
        in.read(block, static_cast<std::streamsize>(n));
        const size_t got = static_cast<size_t>(in.gcount());
        ASSERT_EQ(got, std::min(n, bytes.size() - at));
        ASSERT_EQ(std::string(block, got), bytes.substr(at, got));
        at += got;
        in.clear();
        break;
      }
      default: {
        const int c = in.get();
        if (at == bytes.size()) {
          EXPECT_EQ(c, EOF);
          in.clear();
        } else {
          ASSERT_EQ(c, static_cast<unsigned char>(bytes[at++]));
        }
      }
    }
    ASSERT_EQ(static_cast<size_t>(in.tellg()), at);
  }
  std::remove(path.c_str());
}

// A window read up to its end goes on into the next bytes, and a seek to the end and back reads
// the kept window's bytes again: over a file (read at its offsets) and over a buffer in memory.
TEST(ReadWindow, ReadsOnAcrossItsEdgeAndBackFromTheEnd) {
  const std::string path = ::testing::TempDir() + "read_window_edge_" + std::to_string(::getpid());
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 256);
  std::ofstream(path, std::ios::binary) << bytes;
  std::ifstream file(path, std::ios::binary);
  std::stringbuf memory(bytes, std::ios::in);
  for (std::streambuf* source : {static_cast<std::streambuf*>(file.rdbuf()), static_cast<std::streambuf*>(&memory)}) {
    fpbase::ReadWindow window(source, 4096);
    std::istream in(&window);
    char block[4096];
    ASSERT_TRUE(in.read(block, sizeof block));
    EXPECT_EQ(std::string(block, sizeof block), bytes.substr(0, 4096));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[4096]));
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<size_t>(in.tellg()), bytes.size());
    EXPECT_EQ(in.get(), EOF);
    in.clear();
    in.seekg(4095);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[4095]));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[4096]));
    in.seekg(100);
    ASSERT_TRUE(in.unget());
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[99]));
    ASSERT_TRUE(in.read(block, sizeof block));
    EXPECT_EQ(std::string(block, sizeof block), bytes.substr(100, sizeof block));
  }
  std::remove(path.c_str());
}

}  // namespace
