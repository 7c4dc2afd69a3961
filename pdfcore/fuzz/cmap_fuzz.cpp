// CMap programs from outside bytes: parsed as an encoding and as a ToUnicode CMap
// (with a reporter), then every lookup run over the program's own bytes; the parent
// named by usecmap is taken from the predefined CMaps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfcore/qxpdfcidunicode.h"
#include "pdfcore/qxpdfcmap.h"
#include "pdfcore/qxpdfparser.h"

using namespace QXPDFNS;

namespace {

class Context : public QXPDFReadContext {
public:
  QXPDFReporter* getReporter() override { return &reporter; }
  QXPDFReporter reporter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool toUnicode : {false, true}) {
    Context context;
    QXPDFLexer lexer(text);
    QXPDFParser parser(&context, &lexer);
    QXPtr<QXPDFObjectCMap> object = parser.parseCMapProgram(0, toUnicode);
    if (!object) continue;
    QXPtr<QXPDFCMap> cmap(object->cmap);
    if (!cmap) continue;
    if (cmap->useCMapName != QXPDFName()) cmap->useCMap = QXPDFCMap::getPredefined(cmap->useCMapName).get();
    const std::string codes = text.substr(0, 4096);
    for (int32_t pos = 0; pos < static_cast<int32_t>(codes.size());) {
      const int32_t before = pos;
      cmap->lookupCIDForVersion(codes, pos, 104);
      if (pos <= before) return __builtin_trap(), 0;
    }
    for (int32_t pos = 0; pos < static_cast<int32_t>(codes.size());) {
      const int32_t before = pos;
      cmap->lookupUnicode(codes, pos, toUnicode);
      if (pos <= before) return __builtin_trap(), 0;
    }
  }
  for (size_t i = 0; i + 1 < size && i < 512; i += 2)
    QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(data[i] << 8 | data[i + 1]), QXPDFName(QXPDFN_Japan1));
  return 0;
}
