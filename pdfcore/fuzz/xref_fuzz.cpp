// The cross-reference reader over outside bytes: the chain from the last startxref (or
// the rebuild), then every object of the table parsed and its stream decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfxref.h"

using namespace QXPDFNS;

namespace {

class Context : public QXPDFReadContext {
public:
  explicit Context(const std::string& bytes) : lexer_(bytes), parser_(nullptr, &lexer_) {}
  QXPDFReporter* getReporter() override { return &reporter; }
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& o) override {
    if (!o || o->getObjectType() != QXPDFObjectTypeIndirect || !reader || depth_ > 2) return o;
    const XrefEntry* e = reader->findXrefEntry(static_cast<QXPDFObjectIndirect*>(o.get())->getRef().getObjectNum());
    if (!e || e->offset <= 0) return QXPDFObjectNull::getShared();
    ++depth_;
    QXPDFObjectPtr result = QXPDFObjectNull::getShared();
    if (lexer_.seek(e->offset)) {
      QXPtr<QXPDFObjectObj> body = parser_.parseIndirectObject();
      if (body && body->getInner()) result = body->getInner();
    }
    --depth_;
    return result;
  }
  QXPDFReporter reporter;
  QXPDFXrefReader* reader = nullptr;

private:
  QXPDFLexer lexer_;
  QXPDFParser parser_;
  int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  Context context(bytes);
  QXPDFLexer lexer(bytes);
  QXPDFXrefReader reader(lexer, context);
  context.reader = &reader;
  const size_t sx = bytes.rfind("startxref");
  const int32_t startxref = sx == std::string::npos ? -1 : std::atoi(bytes.c_str() + sx + 9);
  try {
    reader.readChain(startxref);
  } catch (const QXPDFError&) {
    return 0;
  }
  QXPDFParser parser(&context, &lexer);
  int n = 0;
  for (const auto& [num, e] : reader.getTable()) {
    if (e.offset <= 0 || ++n > 2000) continue;
    try {
      if (!lexer.seek(e.offset)) continue;
      QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
      if (body && body->getInner() && body->getInner()->isStream()) {
        static_cast<QXPDFObjectStream*>(body->getInner().get())->getDecodedStream(&context);
      }
    } catch (const QXPDFError&) {
    }
  }
  return 0;
}
