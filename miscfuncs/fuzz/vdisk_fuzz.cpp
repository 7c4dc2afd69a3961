// Binds a virtual disk file held in memory to a drive and reads it all: an archive's
// folders listed and members read, a sector store's sectors read in every geometry
// its descriptor allows.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "miscfuncs/dos.h"

namespace {

// The input's file, in a folder of its own made once under $TMPDIR and removed at exit (each
// input's file is removed after it).
const std::string& scratchFile() {
  struct Folder {
    std::string path;
    bool made = false;
    Folder() {
      const char* tmp = getenv("TMPDIR");
      std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/vdfuzzXXXXXX";
      made = mkdtemp(t.data()) != nullptr;
      path = made ? t : "/tmp";
    }
    ~Folder() {
      if (made) rmdir(path.c_str());
    }
  };
  static const Folder folder;
  static const std::string path = folder.path + "/input.vd";
  return path;
}

void walk(const std::string& folder, int depth) {
  if (depth > 6) return;
  DOS_FIND f;
  int n = 0;
  std::string found[64];
  int folders[64];
  for (int rc = dos_findfirst((folder + "*.*").c_str(), 0x37, &f); rc == 0 && n < 64; rc = dos_findnext(&f), ++n) {
    found[n] = f.name;
    folders[n] = f.attrib & 0x10;
  }
  dos_findclose(&f);
  for (int i = 0; i < n; ++i) {
    if (folders[i]) {
      walk(folder + found[i] + "\\", depth + 1);
      continue;
    }
    int h = dos_open((folder + found[i]).c_str(), 0);
    if (h < 0) continue;
    char buf[4096];
    for (int k = 0; k < 32 && dos_read(h, buf, sizeof buf) > 0; ++k) {
    }
    dos_seek(h, 7, 0);
    dos_seek(h, -3, 1);
    dos_getfdate(h);
    dos_close(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  char drive[3];
  if (iodisp_vir_start(path.c_str(), drive) == 0) {
    walk(std::string(drive) + "\\", 0);
    for (uint16_t mode : {0x30, 0x70, 0x90}) {
      XD_DISK d{};
      d.mode = mode;
      if (xd_init(&d, drive) != 0) continue;
      for (uint16_t code = 0; code < 4; ++code) {
        d.sectorsPerTrack = 16;
        d.heads = 2;
        d.sizeCode = code;
        static char buf[4 * 1024];
        for (int s = 0; s < 80; s += 3) xd_read(&d, s, buf, sizeof buf);
      }
    }
    iodisp_end(drive);
  }
  unlink(path.c_str());
  return 0;
}
