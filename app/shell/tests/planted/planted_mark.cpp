// A module another user leaves where a program might look for its own: loaded, it leaves its
// mark in the file FORMPEN_PLANTED_MARK names.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark() {
  if (const char* path = std::getenv("FORMPEN_PLANTED_MARK"))
    if (FILE* f = std::fopen(path, "w")) {
      std::fputs("planted module ran\n", f);
      std::fclose(f);
    }
}

}  // namespace
