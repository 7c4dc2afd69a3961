// Feeds arbitrary bytes to the document loader, the pull parser and back
// through the serializer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxxml.h"

using namespace QXCommonNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  QXPtr<QXDocument> doc(new QXDocument);
  bool loaded = false;
  try {
    QXStrStream in(bytes, false);
    doc->load(in);
    loaded = true;
  } catch (const QXError&) {
  }
  if (loaded) {
    // What a loaded tree saves loads again to the same text, or is refused as any input
    // may be (the attributes of an entity's expansion counted, say).
    std::ostringstream out;
    doc->save(out);
    QXPtr<QXDocument> again(new QXDocument);
    QXStrStream in2(out.str(), true);
    bool reloaded = false;
    try {
      again->load(in2);
      reloaded = true;
    } catch (const QXError&) {
    }
    if (reloaded) {
      std::ostringstream out2;
      again->save(out2);
      if (out2.str() != out.str()) __builtin_trap();
    }
  }
  try {
    QXPtr<QXXmlParser> p = QXXmlUtil::createXmlParser();
    QXStrStream in(bytes, false);
    p->setInput(in);
    int guard = 0;
    while (p->next() != QXXmlParser::END_DOCUMENT && ++guard < 1000000) {
      for (int32_t i = 0; i < p->getAttributeCount(); ++i) (void)p->getAttributeValue(i);
    }
  } catch (const QXError&) {
  }
  return 0;
}
