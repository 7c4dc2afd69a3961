// Helpers of the face reader tests: an owner over a file on disk that records
// the errors it is given, collection offsets, and running outside tools.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corelib/qxstring.h"
#include "sfnt_face.h"
#include "fptest/run_command.h"

namespace glyphsvc_test {

using namespace QXFontService_NS;

inline std::string fixture(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/sfnt/" + name; }

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

class FileOwner : public FS_SfntOwner {
public:
  explicit FileOwner(std::string path, int fileType = kSfntFileTrueType) : path_(std::move(path)), type_(fileType) {}

  int getSfntFileType() const override { return type_; }
  void makeSfntError(QXCommonNS::QXError& error, int code, const UnicodeString& detail) const override {
    error = QXCommonNS::QXError(static_cast<uint16_t>(code), detail);
    lastCode = code;
    lastDetail = utf8(detail);
  }
  std::istream* openSfntFile() const override {
    ++opens;
    if (openDelay.count()) std::this_thread::sleep_for(openDelay);
    auto s = std::make_unique<std::ifstream>(path_, std::ios::binary);
    return *s ? s.release() : nullptr;
  }
  UnicodeString getSfntFileName() const override { return UnicodeString::fromUTF8(path_); }
  bool getSfntUseZeroGlyph() const override { return useZero; }

  mutable int lastCode = 0;
  mutable std::string lastDetail;
  mutable std::atomic<int> opens{0};
  std::chrono::milliseconds openDelay{0};
  bool useZero = false;

private:
  std::string path_;
  int type_;
};

// The offsets of the faces of a file: one at 0, or those of a collection.
inline std::vector<uint32_t> faceOffsets(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[12];
  if (!f.read(reinterpret_cast<char*>(h), 12)) return {};
  if (std::string(reinterpret_cast<char*>(h), 4) != "ttcf") return {0};
  const uint32_t n = (uint32_t(h[8]) << 24) | (uint32_t(h[9]) << 16) | (uint32_t(h[10]) << 8) | h[11];
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n && i < 256; ++i) {
    unsigned char o[4];
    if (!f.read(reinterpret_cast<char*>(o), 4)) break;
    out.push_back((uint32_t(o[0]) << 24) | (uint32_t(o[1]) << 16) | (uint32_t(o[2]) << 8) | o[3]);
  }
  return out;
}

// A face read from a file (first stage, and the tables when loadTables).
struct LoadedFace {
  std::unique_ptr<FileOwner> owner;
  std::unique_ptr<FS_SfntFace> face;
  QXCommonNS::QXError error;
  bool read = false;
  bool loaded = false;
};

inline LoadedFace loadFace(const std::string& path, int fileType = kSfntFileTrueType, uint32_t offset = 0,
                           bool loadTables = true) {
  LoadedFace lf;
  lf.owner = std::make_unique<FileOwner>(path, fileType);
  lf.face = std::make_unique<FS_SfntFace>();
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  lf.read = lf.face->readFace(lf.error, in, lf.owner.get());
  if (lf.read && loadTables) lf.loaded = lf.face->readTables(lf.error, &in);
  return lf;
}

// Runs a command line; its standard output, or nullopt-like empty with ok false.
inline bool runCommand(const std::string& cmd, std::string& out) {
  fptest::CommandOutput r = fptest::RunCommand(cmd);
  out = std::move(r.text);
  return r.ok();
}

inline bool onPath(const std::string& tool) {
  std::string out;
  return runCommand("command -v " + tool + " >/dev/null 2>&1", out);
}

}  // namespace glyphsvc_test
