// The index of the installed fonts as read from the user's cache folder: the whole
// file (header checks, then the payload) and the payload alone; whatever parses
// must serialize back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "font_index.h"
#include "fpbase/cache_file.h"

using QXFontService_NS::FS_FontIndex;

namespace {

void parsePayload(const std::string& payload) {
  FS_FontIndex index("");
  if (index.parse(payload) && index.serialize() != payload) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string payload;
  if (fpbase::ParseCacheFile(bytes, FS_FontIndex::kMagic, FS_FontIndex::kVersion, payload)) parsePayload(payload);
  parsePayload(bytes);
  return 0;
}
