// Feeds bytes to the font configuration reader as the configuration file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corelib/qxerror.h"
#include "font_config.h"

namespace {

// One scratch file for the whole run, removed at exit.
const std::string& scratchPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/font_config_fuzz_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    std::string p = tmpl;
    static std::string removeAtExit;
    removeAtExit = p;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  QXFontService_NS::FS_FontConfiguration config;
  try {
    config.readConfiguration(QXCommonNS::QXUri(icu::UnicodeString::fromUTF8(path), QXCommonNS::QXUri::FILE_PATH));
  } catch (const QXCommonNS::QXError&) {
    // A diagnostic is the expected answer to most inputs.
  }
  return 0;
}
