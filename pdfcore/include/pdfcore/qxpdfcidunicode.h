// Built-in CID-to-Unicode tables of the five published character collections, for
// CID fonts that come without a ToUnicode CMap.
#pragma once
#include <cstdint>

#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

struct CIDUnicodeRange {
  uint16_t firstCID;
  uint16_t lastCID;
  uint16_t unit;    // first UTF-16 unit of firstCID's text; 0: the text is in the pool
  uint16_t second;  // 0, the second unit, or (unit 0) the text's index in the pool
};

class QXPDFCIDUnicode {
public:
  // The collection of a /CIDSystemInfo: its Ordering (CNS1, GB1, Japan1, Japan2, Korea1)
  // when the Registry is Adobe, else the empty name.
  static QXPDFName getCollection(QXPDFName registry, QXPDFName ordering);
  // The text of the CID in the collection's table, or U+FFFF alone.
  static UnicodeString cidToUnicode(uint16_t cid, QXPDFName collection);
  // The rows of a collection's table (for checks); null and 0 for other collections.
  static const CIDUnicodeRange* getTable(QXPDFName collection, int32_t& rows);
};

}  // namespace QXPDFNS
