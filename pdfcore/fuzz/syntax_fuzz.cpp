// Lexer and parser over outside bytes: the first byte picks PDF, content or program
// mode; every object is read until the data ends, and every stream decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfparser.h"

using namespace QXPDFNS;

namespace {

class Reporter : public QXPDFReporter {};

class Context : public QXPDFReadContext {
public:
  QXPDFReporter* getReporter() override { return &reporter; }
  Reporter reporter;
};

// Content in two parts, split in the middle.
class TwoParts : public QXPDFContentSource {
public:
  TwoParts(const uint8_t* d, size_t n) : data(d), size(n) {}
  bool nextContentPart(const unsigned char*& out, int32_t& length) override {
    if (part >= 2) return false;
    const size_t half = size / 2;
    out = part == 0 ? data : data + half;
    length = static_cast<int32_t>(part == 0 ? half : size - half);
    ++part;
    return true;
  }
  const uint8_t* data;
  size_t size;
  int part = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int mode = data[0] % 3;
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  ++data;
  --size;
  Context context;
  TwoParts parts(data, size);
  QXPDFLexer memory(data, static_cast<int32_t>(size));
  QXPDFLexer content(&parts);
  QXPDFLexer& lexer = mode == 1 ? content : memory;
  QXPDFParser parser(&context, &lexer);
  if (mode == 2) parser.setMode(QXPDFParser::PROGRAM_MODE);
  try {
    for (int i = 0; i < 100000; ++i) {
      const int32_t before = lexer.getPosition();
      QXPDFObjectPtr o = parser.parseObject();
      if (!o && lexer.getTokenType() == QXPDFTokenEnd) break;
      if (o && o->getObjectType() == QXPDFObjectTypeObj) {
        QXPDFObjectPtr inner = static_cast<QXPDFObjectObj*>(o.get())->getInner();
        if (inner && inner->isStream()) static_cast<QXPDFObjectStream*>(inner.get())->getDecodedStream(&context);
      }
      if (o) parser.pushObject(o);
      if (parser.getObjectCount() > 64) parser.truncateObjects(0);
      if (lexer.getPosition() == before && !o) break;
    }
  } catch (const QXPDFError&) {
  }
  return 0;
}
