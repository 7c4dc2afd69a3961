// The index of the installed fonts as read from the user's cache folder: the file's
// header, then its payload; whatever parses must serialize back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "font_index.h"
#include "fpbase/cache_file.h"

using QXFontService_NS::FS_FontIndex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FS_FontIndex index("");
  if (index.parse(bytes) && index.serialize() != bytes) std::abort();
  // The same bytes as a whole file, with a header that fits them.
  FS_FontIndex again("");
  if (again.parse(bytes.size() > 28 ? bytes.substr(28) : std::string()))
    (void)again.serialize();
  return 0;
}
