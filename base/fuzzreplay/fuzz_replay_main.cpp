// Feeds every file of the given folders or files to one fuzz entry of this program, so the seed
// corpus is replayed as a regression test in the normal build:  PROGRAM ENTRY CORPUS...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_replay.h"

namespace fs = std::filesystem;

static int runOne(const fpfuzz::ReplayEntry& entry, const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  entry.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  const fpfuzz::ReplayEntry* entry = nullptr;
  for (const fpfuzz::ReplayEntry* e = fpfuzz::kReplayEntries; argc > 1 && e->name; ++e)
    if (std::strcmp(e->name, argv[1]) == 0) entry = e;
  if (!entry) {
    std::fprintf(stderr, "usage: %s ENTRY [CORPUS...]; entries:", argv[0]);
    for (const fpfuzz::ReplayEntry* e = fpfuzz::kReplayEntries; e->name; ++e) std::fprintf(stderr, " %s", e->name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) count += runOne(*entry, f);
    } else if (fs::is_regular_file(p, ec)) {
      count += runOne(*entry, p);
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 2;
    }
  }
  // An empty input is always worth one run.
  entry->run(nullptr, 0);
  std::printf("replayed %d inputs\n", count + 1);
  return 0;
}
