// Reads outside bytes as an XML document to its end: the first byte picks next or nextToken,
// the error callback or throwing, and the feature switches.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "oldcommon/qlxmlparser.h"

using namespace QelCommon;

namespace {
void ignore(const QLError&, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  QLPtr<QLXmlParser> p = createXmlParserImpl();
  if (mode & 2) p->setCallbackError(&ignore, nullptr);
  for (int f = 0; f < 6; ++f) p->setFeature(static_cast<QLXmlParser::Feature>(f), (mode >> (2 + f % 6)) & 1);
  try {
    p->setInput(in, UnicodeString(), UnicodeString());
    // A callback lets parsing go on after each error; every call reads at least one character or
    // ends, so the bound only guards against a fault.
    for (size_t i = 0; i < 4 * size + 16; ++i) {
      int e = (mode & 1) ? p->nextToken() : p->next();
      if (e == QLXmlParser::START_TAG)
        for (int a = 0; a < p->getAttributeCount(); ++a) p->getAttributeValue(a);
      else if (e != QLXmlParser::END_TAG)
        p->getText();
      if (e == QLXmlParser::END_DOCUMENT) break;
    }
  } catch (const QLError&) {
  }
  return 0;
}
