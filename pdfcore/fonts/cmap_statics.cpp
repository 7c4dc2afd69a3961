// The document facade's CMap members that need no document.
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcmap.h"

namespace QXPDFNS {

// Looks up codes in a CMap, or reads them without one. With a null cmap a code is two bytes, high
// byte first, so 12 34 gives 0x1234, and a lone last byte stands for itself. A position outside
// the string then gives 0 and stays put. PDFVersionAny selects the chain lookup.
uint16_t QXPDF::getCID(const QXPDFCMap* cmap, const std::string& codes, int32_t& position,
                       PDFVersion version) {
  if (!cmap) {
    if (position < 0 || static_cast<size_t>(position) >= codes.size()) return 0;
    const uint8_t first = static_cast<uint8_t>(codes[position]);
    if (static_cast<size_t>(position) + 1 == codes.size()) {
      ++position;
      return first;
    }
    const uint8_t second = static_cast<uint8_t>(codes[position + 1]);
    position += 2;
    return static_cast<uint16_t>(first << 8 | second);
  }
  if (version == PDFVersionAny) return cmap->lookupCIDChain(codes, position);
  return cmap->lookupCIDForVersion(codes, position, version);
}

QXPDFName QXPDF::getCharacterCollection(const QXPDFCMap* cmap, PDFVersion version) {
  return cmap ? cmap->getCollection(version) : QXPDFName();
}

const QXPDFCMap* QXPDF::getPredefinedCMap(QXPDFName name) {
  return QXPDFCMap::getPredefined(name).get();
}

}  // namespace QXPDFNS
