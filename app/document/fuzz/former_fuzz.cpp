// The binary projects of earlier generations: the prologue, the paper and
// every page block read and converted. Every failure must arrive as the
// reader's own error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/former_projects.h"
#include "foundation/cux_error.h"

namespace {

struct Scratch {
  std::string path, paper;
  Scratch() {
    char a[] = "/tmp/fpformer-fuzz-XXXXXX.wbf";
    char b[] = "/tmp/fpformer-fuzz-XXXXXX.pdf";
    int fa = mkstemps(a, 4), fb = mkstemps(b, 4);
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    path = a, paper = b;
  }
  ~Scratch() {
    std::remove(path.c_str());
    std::remove(paper.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size > (4u << 20)) return 0;
  FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (FILE* p = std::fopen(scratch.paper.c_str(), "wb")) std::fclose(p);
  CPenwickDoc doc;
  CPWImportOfFormer reader;
  if (!reader.Open(icu::UnicodeString::fromUTF8(scratch.path), icu::UnicodeString::fromUTF8(scratch.paper))) return 0;
  try {
    if (!reader.ImportPages(doc)) std::abort();
  } catch (const CPWIOFFileException&) {
  } catch (const CUXError& e) {
    if (e.GetCode() != 22003) std::abort();
  }
  return 0;
}
