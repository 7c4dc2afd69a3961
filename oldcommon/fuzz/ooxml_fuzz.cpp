// Reads outside bytes as a zip archive through the Office Open XML package layer: every entry's
// content type, the relationships of the package and of every entry, the main part and the kind.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlzipfile.h"

using namespace QelCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* in = new std::istringstream(std::string(reinterpret_cast<const char*>(data), size));
  QLZipFile zip(in, true);
  try {
    for (uint32_t i = 0; i < zip.getFileEntryCount(); ++i) {
      QLZipFileEntry* e = zip.getFileEntry(i);
      zip.getContentType(e);
      zip.getRelationshipTargetFromId(UnicodeString(u"rId1"), e);
      zip.getRelationshipTargetMode(UnicodeString(u"x"), e);
    }
    zip.getRelationshipTargetFromType(UnicodeString(u"urn:t"), nullptr);
    zip.detectOOXDocument();
  } catch (const QLError&) {
    // Malformed XML in a part is the parser's error, passed on.
  }
  return 0;
}
