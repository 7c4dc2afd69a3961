// Opening over outside bytes: the cross-reference chain from the last startxref (or the
// rebuild), then every object of the table resolved through the reading context and its
// stream decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfpageimpl.h"

using namespace QXPDFNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  std::istringstream in(bytes);
  QXPDFReporter reporter;
  QXPDFPageImpl context(&in, &reporter);
  QXPDFXrefReader xref(context.getLexer(), context);
  context.setXref(&xref);
  const size_t sx = bytes.rfind("startxref");
  const int32_t startxref = sx == std::string::npos ? -1 : std::atoi(bytes.c_str() + sx + 9);
  try {
    xref.readChain(startxref);
  } catch (const QXPDFError&) {
    return 0;
  }
  context.setBegun(true);
  std::vector<uint32_t> numbers;
  for (const auto& [num, e] : xref.getTable()) numbers.push_back(num);
  int n = 0;
  for (uint32_t num : numbers) {
    if (++n > 2000) break;
    try {
      QXPDFObjectPtr o = context.resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
      if (o && o->isStream()) static_cast<QXPDFObjectStream*>(o.get())->getDecodedStream(&context);
    } catch (const QXPDFError&) {
    }
  }
  return 0;
}
