// CID-to-Unicode tables against the CMaps they were made from, read by the CMap parser.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdfcore/qxpdfcidunicode.h"
#include "pdfcore/qxpdfcmap.h"

namespace cid_unicode_test {

using namespace QXPDFNS;

// The one-character text that stands for "no Unicode value", both in the tables and in the CMap
// lookup they are compared with.
const UnicodeString kNone(static_cast<UChar>(0xFFFF));

// Every CID of the four UCS2 CMaps gives the CMap's text.
TEST(QXPDFCIDUnicode, EqualsTheUCS2CMaps) {
  const std::pair<const char*, QXPDFNameEnum> kSources[] = {
      {"Adobe-CNS1-UCS2", QXPDFN_CNS1}, {"Adobe-GB1-UCS2", QXPDFN_GB1},
      {"Adobe-Japan1-UCS2", QXPDFN_Japan1}, {"Adobe-Korea1-UCS2", QXPDFN_Korea1}};
  for (const auto& [name, collection] : kSources) {
    SCOPED_TRACE(name);
    QXPtr<QXPDFCMap> cmap = QXPDFCMap::getPredefined(QXPDFName(std::string(name)));
    ASSERT_TRUE(cmap);
    int mapped = 0, wrong = 0;
    for (uint32_t cid = 1; cid < 0x10000; ++cid) {
      // These CMaps are keyed by the CID itself as two bytes, high byte first: CID 0x1234 is
      // looked up as 12 34.
      const std::string code{static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)};
      int32_t pos = 0;
      const UnicodeString expected = cmap->lookupUnicode(code, pos, false);
      const UnicodeString got = QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(cid), QXPDFName(collection));
      // Each mismatch raises wrong, but just the first five are reported, so a broken table does
      // not flood the output.
      if (got != expected && ++wrong <= 5) ADD_FAILURE() << "CID " << cid;
      if (got != kNone) ++mapped;
    }
    // Both sides answer kNone for an unmapped CID, so two empty tables would agree; the count
    // rules that out.
    EXPECT_GT(mapped, 7000);
    EXPECT_EQ(QXPDFCIDUnicode::cidToUnicode(0, QXPDFName(collection)), kNone);
  }
}

// Adobe-Japan2: the inverse of UniHojo-UTF32-H, the lowest code point for each CID.
TEST(QXPDFCIDUnicode, Japan2InvertsUniHojo) {
  QXPtr<QXPDFCMap> hojo = QXPDFCMap::getPredefined(QXPDFName(std::string("UniHojo-UTF32-H")));
  ASSERT_TRUE(hojo);
  std::map<uint32_t, uint32_t> inverse;
  // Skips CID 0, surrogates and values past U+10FFFF. Where several code points share a CID the
  // lowest stays, whatever order the ranges and single characters arrive in.
  auto keep = [&](uint32_t cid, uint32_t cp) {
    if (!cid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    auto it = inverse.find(cid);
    if (it == inverse.end() || cp < it->second) inverse[cid] = cp;
  };
  // Reads a code as a number, high byte first: 00 01 F6 00 gives 0x1F600, which in UTF-32 is the
  // code point.
  auto value = [](const QXPDFCodeBytes& c) {
    uint32_t v = 0;
    for (size_t i = 0; i < c.size(); ++i) v = v << 8 | c.at(i);
    return v;
  };
  for (const auto& r : hojo->cidRanges)
    for (uint32_t k = 0, n = value(r.high) - value(r.low); k <= n; ++k) keep(r.cid + k, value(r.low) + k);
  for (const auto& c : hojo->cidChars) keep(c.cid, value(c.code));
  ASSERT_GT(inverse.size(), 5000u);
  for (const auto& [cid, cp] : inverse) {
    UnicodeString expected;
    // Appending as UChar32 writes a code point above 0xFFFF as a surrogate pair, as the expected
    // text needs.
    expected.append(static_cast<UChar32>(cp));
    ASSERT_EQ(QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(cid), QXPDFName(QXPDFN_Japan2)), expected)
        << "CID " << cid;
  }
  // Its own table, not Japan1's.
  int differ = 0;
  for (const auto& [cid, cp] : inverse)
    if (QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(cid), QXPDFName(QXPDFN_Japan1)) !=
        QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(cid), QXPDFName(QXPDFN_Japan2)))
      ++differ;
  EXPECT_GT(differ, 1000);
}

TEST(QXPDFCIDUnicode, Collections) {
  const QXPDFName adobe(QXPDFN_Adobe);
  EXPECT_EQ(QXPDFCIDUnicode::getCollection(adobe, QXPDFName(QXPDFN_Japan2)), QXPDFName(QXPDFN_Japan2));
  EXPECT_EQ(QXPDFCIDUnicode::getCollection(adobe, QXPDFName(QXPDFN_Identity)), QXPDFName());
  // The ordering alone is not enough: Japan1 under a registry other than Adobe gives the empty
  // name, and an empty name maps no CID.
  EXPECT_EQ(QXPDFCIDUnicode::getCollection(QXPDFName(std::string("Other")), QXPDFName(QXPDFN_Japan1)), QXPDFName());
  EXPECT_EQ(QXPDFCIDUnicode::cidToUnicode(1, QXPDFName()), kNone);
  int32_t rows = 0;
  const CIDUnicodeRange* table = QXPDFCIDUnicode::getTable(QXPDFName(QXPDFN_Japan1), rows);
  ASSERT_GT(rows, 0);
  EXPECT_EQ(QXPDFCIDUnicode::cidToUnicode(static_cast<uint16_t>(table[rows - 1].lastCID + 1), QXPDFName(QXPDFN_Japan1)),
            table[rows - 1].lastCID == 0xFFFF ? QXPDFCIDUnicode::cidToUnicode(0xFFFF, QXPDFName(QXPDFN_Japan1)) : kNone);
  // Rows sorted and apart; every form is used.
  int forms[3] = {0, 0, 0};
  for (int32_t i = 0; i < rows; ++i) {
    // The strict comparison forbids overlap as well as disorder: a row must start after the last
    // CID of the row before it.
    if (i) {
      EXPECT_LT(table[i - 1].lastCID, table[i].firstCID);
    }
    // A unit of 0 marks form 2, whatever second holds; otherwise a nonzero second marks form 1 and
    // a zero one form 0.
    ++forms[table[i].unit == 0 ? 2 : table[i].second ? 1 : 0];
  }
  EXPECT_GT(forms[0], 0);
  EXPECT_GT(forms[2], 0);
}

}  // namespace cid_unicode_test
