// The readers of outside bytes on the open path: the edit information in a
// PDF's head, a link file's first line and the header and footer title
// repair of project.xml. The first byte picks the reader; the rest is the
// input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/open_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  switch (data[0] % 3) {
    case 0: {
      // The file size is taken from the input too, so lengths near the end
      // and past it are both reached.
      EditInfoLocation where;
      const uint64_t fileSize = n + (data[0] / 3) * 97;
      if (FindEditInfo(bytes, n, fileSize, where) &&
          (where.length == 0 || where.offset > fileSize || where.length > fileSize - where.offset))
        std::abort();
      break;
    }
    case 1: {
      icu::UnicodeString target;
      ParseLinkFile(bytes, n, target);
      break;
    }
    default: {
      std::string xml(bytes, n);
      const bool changed = BlankHeaderFooterTitle(xml);
      if (xml.size() != n || (!changed && xml != std::string(bytes, n))) std::abort();
      break;
    }
  }
  return 0;
}
