// A built-in CMap as read back from the user's cache folder: the whole file (header
// checks, then the payload) and the payload alone, whatever key it was kept under;
// whatever reads back is looked up over the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fpbase/cache_file.h"
#include "pdfcore/qxpdfcmap.h"

using namespace QXPDFNS;

namespace {

void readPayload(const std::string& payload, const std::string& codes) {
  QXPtr<QXPDFCMap> cmap(new QXPDFCMap());
  if (!QXPDFCMap::readKept(payload, nullptr, *cmap)) return;
  for (int32_t pos = 0; pos < static_cast<int32_t>(codes.size());) {
    const int32_t before = pos;
    cmap->lookupCIDChain(codes, pos);
    if (pos <= before) __builtin_trap();
  }
  for (bool singleByte : {false, true})
    for (int32_t pos = 0; pos < static_cast<int32_t>(codes.size());) {
      const int32_t before = pos;
      cmap->lookupUnicode(codes, pos, singleByte);
      if (pos <= before) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string codes = bytes.substr(0, 1024);
  std::string payload;
  if (fpbase::ParseCacheFile(bytes, QXPDFCMap::kKeptMagic, QXPDFCMap::kKeptVersion, payload))
    readPayload(payload, codes);
  readPayload(bytes, codes);
  return 0;
}
