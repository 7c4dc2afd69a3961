// The tagged archive of earlier versions read into a document from memory.
// Every failure must arrive as the archive's or the reader's own error.
#include <cstdint>
#include <cstdlib>

#include "document/penwick_doc.h"
#include "foundation/cux_archive.h"
#include "foundation/cux_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  CPenwickDoc doc;
  try {
    CUXArchive ar(data, size, u"fuzz.wbk");
    doc.Serialize(ar);
  } catch (const CUXError& e) {
    if (e.GetCode() != 22003 && e.GetCode() != 22004) std::abort();
  }
  return 0;
}
