// Every entry of a 50 MB zip archive read through the zip reader against `unzip -p`, and a
// 50 MB gzip file read through the gzip stream against `zcat`; each side runs as a whole
// process (ours is this program again with a switch), the sides alternate, and the medians and
// the ratio ours / peer are reported.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_run.h"
#include "oldcommon/qlgzipstream.h"
#include "oldcommon/qlzipfile.h"

namespace {

uint64_t drain(std::istream& in) {
  static char block[1 << 16];
  uint64_t total = 0;
  while (in.read(block, sizeof block) || in.gcount() > 0) total += static_cast<uint64_t>(in.gcount());
  return total;
}

int readZip(const char* path) {
  QelCommon::QLZipFile zip(path);
  uint64_t total = 0;
  for (uint32_t i = 0; i < zip.getFileEntryCount(); ++i) {
    std::istream* in = zip.getFileEntry(i)->getUncompressedStream(false);
    if (!in) return 1;
    total += drain(*in);
    if (in->bad()) return 1;
  }
  return total > 0 ? 0 : 1;
}

int readGzip(const char* path) {
  QelCommon::QLGzipStream in(path);
  return drain(in) > 0 && !in.bad() ? 0 : 1;
}

// Text-like bytes that compress about as documents do.
void makeFile(const std::string& path, size_t size, uint32_t seed) {
  static const char* const words[] = {"order ", "form ", "price ", "quantity ", "2024 ", "total ", "\n", "customer ",
                                      "address ", "<field name=\"x\"/> "};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    s += words[rng() % 10];
    if (rng() % 7 == 0) s += std::to_string(rng());
  }
  s.resize(size);
  std::ofstream(path, std::ios::binary) << s;
}

void compare(const char* what, const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds(ours, good, fpbench::kNoStdout); },
      [&](bool& good) { return fpbench::Seconds(peer, good, fpbench::kNoStdout); });
  fpbench::Report(ok ? what : (std::string(what) + " (a run failed)").c_str(), peer[0].c_str(), rounds,
                  fpbench::Footing::kProcesses, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--zip") == 0) return readZip(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--gzip") == 0) return readGzip(argv[2]);
  const std::string dir = fpbench::TempFolder("oldcommon_archives");
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    names.push_back("part" + std::to_string(i) + ".txt");
    makeFile(dir + "/" + names.back(), 1 << 20, static_cast<uint32_t>(i));
  }
  std::vector<std::string> zipArgs = {"zip", "-q", "-9", dir + "/archive.zip"};
  for (const std::string& n : names) zipArgs.push_back(dir + "/" + n);
  bool ok = fpbench::Run(zipArgs) == 0;
  makeFile(dir + "/big.txt", 50u << 20, 99);
  ok = ok && fpbench::Run({"gzip", "-9", "-k", dir + "/big.txt"}) == 0;
  if (!ok) {
    std::fprintf(stderr, "could not make the inputs (zip, gzip)\n");
    fpbench::RemoveTempFolder(dir);
    return 1;
  }
  compare("zip, every entry", {fpbench::Self(), "--zip", dir + "/archive.zip"}, {"unzip", "-p", dir + "/archive.zip"});
  compare("gzip, 50 MB", {fpbench::Self(), "--gzip", dir + "/big.txt.gz"}, {"zcat", dir + "/big.txt.gz"});
  fpbench::RemoveTempFolder(dir);
  return 0;
}
