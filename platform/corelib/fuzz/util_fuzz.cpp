// Fuzz entry: inflate (both forms) and base64 decoding of arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "corelib/qxutil.h"

using namespace QXCommonNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ostringstream out;
    QXUtil::inflate(out, data, size);
  }
  {
    std::ostringstream out;
    QXUtil::inflate2(out, data, size);
  }
  std::ostringstream out;
  if (QXUtil::decodeBase64(reinterpret_cast<const char*>(data), size, out)) {
    // Re-encoding the decoded bytes decodes to the same bytes.
    std::string bytes = out.str();
    std::string enc = QXUtil::encodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::ostringstream again;
    if (!QXUtil::decodeBase64(enc.data(), enc.size(), again) || again.str() != bytes) abort();
  }
  if (size >= 4) {
    QXUtil::BitIterator it(data, size * 8);
    while (!it.endFetch()) it.countRun(it.fetch(1), 1 + data[0]);
  }
  return 0;
}
