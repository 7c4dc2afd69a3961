// Helpers of the Type 1 tests: fixtures, a scratch folder, outside tools,
// and metric fonts read from files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <corelib/qxerror.h>
#include <corelib/qxmemstream.h>
#include <corelib/qxobject.h>
#include <corelib/qxuri.h>

#include "afm_file.h"
#include "pfm_file.h"
#include "fptest/run_command.h"

namespace type1_test {

using namespace QXFontService_NS;
namespace fs = std::filesystem;

inline std::string data(const std::string& name) {
  return std::string(FORMPEN_TEST_DATA) + "/type1/" + name;
}

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

inline bool runCommand(const std::string& cmd, std::string& out) {
  fptest::CommandOutput r = fptest::RunCommand(cmd);
  out = std::move(r.text);
  return r.ok();
}

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder removed with its content at the end of the scope.
class TempDir {
public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "type1XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  // Copies a file in under a new name.
  std::string add(const std::string& from, const std::string& name) const {
    fs::copy_file(from, path(name), fs::copy_options::overwrite_existing);
    return path(name);
  }

private:
  std::string path_;
};

inline QXCommonNS::QXUri fileUri(const std::string& path) {
  return QXCommonNS::QXUri(UnicodeString::fromUTF8(path), QXCommonNS::QXUri::FILE_PATH);
}

// A metric font read from its file; null when readFont fails (error says why).
template <class Font>
QXCommonNS::QXPtr<Font> readMetricFont(const std::string& path, QXCommonNS::QXError& error,
                                       bool load = true) {
  QXCommonNS::QXPtr<Font> font(new Font(fileUri(path), nullptr));
  std::ifstream in(path, std::ios::binary);
  if (!font->readFont(error, &in)) return QXCommonNS::QXPtr<Font>();
  if (load && !font->loadFont(error, 0, nullptr)) return QXCommonNS::QXPtr<Font>();
  return font;
}

}  // namespace type1_test
