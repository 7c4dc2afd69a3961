// The document's project reader. The first byte picks the input's form: even
// bytes a project.xml, packed with a paper and one picture and ink entry into
// a package, odd bytes a whole package file. Every failure must arrive as the
// reader's own error; nothing else may leave it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "foundation/cux_error.h"

namespace {

struct Scratch {
  std::string path;
  Scratch() {
    char tmpl[] = "/tmp/fpproject-fuzz-XXXXXX.fpjx";
    int fd = mkstemps(tmpl, 5);
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~Scratch() { std::remove(path.c_str()); }
};

const char kPicture[] = "GIF89a\1\0\1\0\200\0\0\0\0\0\377\377\377!\371\4\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;";

bool Pack(const std::string& path, const uint8_t* data, size_t size) {
  CPWPackageWriter w;
  return w.Open(path) && w.AddBytes(ProjectEntryName("Files/image_1"), kPicture, sizeof kPicture - 1) &&
         w.AddBytes(ProjectEntryName("Files/inktooldata_1"), "ink", 3) &&
         w.AddBytes(ProjectEntryName("project.xml"), data, size) &&
         w.AddBytes(ProjectEntryName("Files/internalfile"), "%PDF-1.4\n", 9) && w.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size == 0 || size > (4u << 20)) return 0;
  const bool whole = data[0] & 1;
  ++data, --size;
  if (whole) {
    FILE* f = std::fopen(scratch.path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else if (!Pack(scratch.path, data, size)) {
    return 0;
  }
  CPenwickDoc doc;
  try {
    doc.LoadFromXml(icu::UnicodeString::fromUTF8(scratch.path), 4);
  } catch (const CUXError& e) {
    const int32_t code = e.GetCode();
    // 21915: a package that unpacks beyond the limit.
    if (code != 22003 && code != 22010 && code != 21915) std::abort();
  }
  return 0;
}
