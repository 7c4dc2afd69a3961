// Loads outside bytes as a document (at once, or pulled by a walk when the first byte says so),
// then saves it in UTF-8 or Shift_JIS and reads the saved text again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "oldcommon/qldocument.h"
#include "oldcommon/qlerror.h"

using namespace QelCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  QLPtr<QLDocument> doc(new QLDocument);
  doc->setPullMode(mode & 1);
  try {
    doc->load(in);
    if (mode & 1) {
      QLTreeIterator it(doc.get(), nullptr, false, QLTreeIterator::PRE_ORDER);
      while (QLNode* n = it.nextNode()) n->getInnerText();
    }
  } catch (const QLError&) {
  }
  try {
    std::ostringstream out;
    doc->abort();
    doc->save(out, nullptr, (mode & 2) ? UnicodeString(u"Shift_JIS") : UnicodeString(u"UTF-8"));
    // What was saved reads again.
    QLPtr<QLDocument> again(new QLDocument);
    std::istringstream saved(out.str());
    if (doc->getDocumentElement()) again->load(saved);
  } catch (const QLError& e) {
    // Saving a tree that loaded, in part or whole, must give text the parser reads.
    if (e.getErrorCode() >= 6145) __builtin_trap();
  }
  return 0;
}
