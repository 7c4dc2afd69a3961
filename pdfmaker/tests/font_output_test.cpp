// Widths of the fonts written at document close: simple font widths, CID width groups and
// CIDSets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_output.h"
#include "font_table.h"
#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"

namespace {

CodeEntryMap Codes(const std::vector<std::pair<uint16_t, int32_t>>& widths, int32_t origin = 0) {
  CodeEntryMap m;
  for (const auto& [code, w] : widths) m[code] = CodeEntry{code, code, w, origin};
  return m;
}

TEST(FontWidths, SimpleFontWidthsRunFromFirstToLastChar) {
  struct Case {
    std::vector<std::pair<uint16_t, int32_t>> codes;
    int first, last;
    std::vector<int32_t> widths;
  };
  const Case kCases[] = {
      {{{32, 250}, {33, 300}, {40, 500}}, 32, 40, {250, 300, 0, 0, 0, 0, 0, 0, 500}},
      {{{65, 600}}, 65, 65, {600}},
      {{{254, 7}, {255, 8}, {300, 9}}, 254, 255, {7, 8}},
  };
  for (const Case& c : kCases) {
    std::vector<int32_t> widths;
    uint8_t first = 0, last = 0;
    pdfw_buildWidths(Codes(c.codes), widths, &first, &last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(widths.size(), static_cast<size_t>(last - first + 1));
  }
  // A first code beyond one byte: 0 to 254 are empty and the code takes 255.
  std::vector<int32_t> widths;
  uint8_t first = 9, last = 0;
  pdfw_buildWidths(Codes({{300, 9}}), widths, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 255);
  ASSERT_EQ(widths.size(), 256u);
  EXPECT_EQ(widths[255], 9);
  EXPECT_EQ(widths[0], 0);
}

std::string Groups(const std::vector<CIDWidthEntry>& g) {
  std::string s;
  for (const CIDWidthEntry& e : g) {
    s += std::to_string(e.first);
    if (e.last) s += " " + std::to_string(e.last);
    s += e.last ? " " : " [";
    for (size_t i = 0; i < e.widths.size(); ++i) {
      if (i) s += ' ';
      s += std::to_string(e.widths[i]);
      if (!e.origins.empty()) s += "/" + std::to_string(e.origins[i]);
    }
    s += e.last ? "; " : "]; ";
  }
  return s;
}

TEST(FontWidths, CIDWidthsGroupIntoRangesAndLists) {
  std::vector<std::pair<uint16_t, int32_t>> big;
  for (uint16_t c = 1; c <= 100; ++c) big.push_back({c, 1000});
  big.push_back({200, 500});
  struct Case {
    std::vector<std::pair<uint16_t, int32_t>> codes;
    const char* groups;
  };
  const Case kCases[] = {
      {{{1, 500}, {2, 600}, {3, 600}, {4, 600}}, "1 [500 600]; 3 4 600; "},
      {big, "1 100 1000; 200 [500]; "},
      {{{5, 1}, {6, 2}, {7, 3}, {9, 3}, {10, 3}}, "5 [1 2 3]; 9 10 3; "},
      {{{3, 250}, {4, 250}, {5, 300}}, "3 4 250; 5 [300]; "},
  };
  for (const Case& c : kCases) {
    std::vector<CIDWidthEntry> g;
    pdfw_groupCIDWidths(Codes(c.codes), g, false);
    EXPECT_EQ(Groups(g), c.groups);
  }
  std::vector<CIDWidthEntry> v;
  pdfw_groupCIDWidths(Codes({{7, 1000}, {8, 1000}}, 880), v, true);
  EXPECT_EQ(Groups(v), "7 8 1000/880; ");
}

TEST(FontWidths, CIDSetHasOneBitPerCode) {
  EXPECT_EQ(pdfw_buildCIDSet({}), "");
  EXPECT_EQ(pdfw_buildCIDSet({{0, 0}, {9, 0}}), std::string("\x80\x40", 2));
  EXPECT_EQ(pdfw_buildCIDSet({{7, 0}, {8, 0}, {23, 0}}), std::string("\x01\x80\x01", 3));
}

}  // namespace
