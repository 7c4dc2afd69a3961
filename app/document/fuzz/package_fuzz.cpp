// The package reader and the decipherer. The first byte picks which: even
// bytes the zip reader (directory checks and extraction of every entry),
// odd bytes the decipherer with a fixed password.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "document/project_cipher.h"
#include "document/project_package.h"

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/fppackage-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~Scratch() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size == 0) return 0;
  const bool decipher = data[0] & 1;
  ++data, --size;
  if (decipher) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CPWStringSink out;
    int32_t r = DecryptProjectFile(u"pw", out, in);
    // The checked form writes nothing that it then refuses.
    if (r != 1 && !out.m_bytes.empty() && size >= 4 && std::memcmp(data, kProjectMarkerAes, 4) == 0) std::abort();
    return 0;
  }
  if (FILE* f = std::fopen(scratch.path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CPWPackageLimits limits;
  limits.maxEntries = 256;
  limits.maxEntrySize = 16 << 20;
  limits.maxTotalSize = 32 << 20;
  CPWPackageReader reader;
  if (!reader.Open(scratch.path, limits)) return 0;
  for (const std::string& name : reader.GetEntryNames()) {
    if (!IsSafeEntryName(name)) std::abort();
    std::string bytes;
    reader.ExtractToString(name, bytes);
    if (bytes.size() > limits.maxEntrySize) std::abort();
  }
  return 0;
}
