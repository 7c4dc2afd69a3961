// CID to Unicode through the built-in tables.
#include "pdfcore/qxpdfcidunicode.h"

namespace QXPDFNS {

namespace {
#include "cid_unicode_tables.inc"

// Turns a CID of a known Adobe character collection into Unicode text through built-in range
// tables. getCollection reduces registry and ordering to a collection name, or an empty one if
// unknown; cidToUnicode gets that collection's rows from getTable and searches them by halving, so
// they must be sorted by CID and not overlap. rowsOf takes the row count from the array's type, so
// it follows the data.
template <size_t N>
const CIDUnicodeRange* rowsOf(const CIDUnicodeRange (&table)[N], int32_t& rows) {
  rows = static_cast<int32_t>(N);
  return table;
}
}  // namespace

QXPDFName QXPDFCIDUnicode::getCollection(QXPDFName registry, QXPDFName ordering) {
  if (registry != QXPDFName(QXPDFN_Adobe)) return QXPDFName();
  switch (static_cast<QXPDFNameEnum>(ordering)) {
    case QXPDFN_CNS1:
    case QXPDFN_GB1:
    case QXPDFN_Japan1:
    case QXPDFN_Japan2:
    case QXPDFN_Korea1: return ordering;
    default: return QXPDFName();
  }
}

const CIDUnicodeRange* QXPDFCIDUnicode::getTable(QXPDFName collection, int32_t& rows) {
  switch (static_cast<QXPDFNameEnum>(collection)) {
    case QXPDFN_CNS1: return rowsOf(kCIDUnicodeCNS1, rows);
    case QXPDFN_GB1: return rowsOf(kCIDUnicodeGB1, rows);
    case QXPDFN_Japan1: return rowsOf(kCIDUnicodeJapan1, rows);
    case QXPDFN_Japan2: return rowsOf(kCIDUnicodeJapan2, rows);
    case QXPDFN_Korea1: return rowsOf(kCIDUnicodeKorea1, rows);
    // Zero rows keep the search loop in cidToUnicode from touching the null table.
    default: rows = 0; return nullptr;
  }
}

UnicodeString QXPDFCIDUnicode::cidToUnicode(uint16_t cid, QXPDFName collection) {
  int32_t rows = 0;
  const CIDUnicodeRange* table = getTable(collection, rows);
  int32_t lo = 0, hi = rows;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const CIDUnicodeRange& r = table[mid];
    if (cid < r.firstCID) {
      hi = mid;
    } else if (cid > r.lastCID) {
      lo = mid + 1;
    } else {
      const uint16_t k = static_cast<uint16_t>(cid - r.firstCID);
      UnicodeString text;
      // A unit alone counts upward: first CID 100 with unit 0x4E00 turns CID 103 into 0x4E03.
      if (r.unit && !r.second) {
        text.append(static_cast<UChar>(r.unit + k));
      } else if (r.unit) {
        // With two units the first stays fixed and only the second moves with the CID.
        text.append(static_cast<UChar>(r.unit));
        text.append(static_cast<UChar>(r.second + k));
      } else {
        // With unit 0, second is an index into the pool, where the text runs to a zero. The offset
        // is added to its last unit, so a pool text "AB" at offset 2 becomes "AD".
        constexpr size_t kPool = sizeof kCIDUnicodePool / sizeof kCIDUnicodePool[0];
        for (size_t i = r.second; i < kPool && kCIDUnicodePool[i]; ++i)
          text.append(static_cast<UChar>(kCIDUnicodePool[i]));
        if (k && !text.isEmpty())
          text.setCharAt(text.length() - 1, static_cast<UChar>(text.charAt(text.length() - 1) + k));
      }
      return text;
    }
  }
  return UnicodeString(static_cast<UChar>(0xFFFF));
}

}  // namespace QXPDFNS
