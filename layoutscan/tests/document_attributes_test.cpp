// The document attribute record against pdfinfo -isodates: information texts (the
// author cut to its field), dates, paper size and the orientation flags of the first
// page analysed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "analyser.h"
#include "layoutscan/layoutscan_api.h"

namespace document_attributes_test {

using namespace LAYOUTSCAN;

// Maps each label to its value. If the command gives no output the map is empty, and info.at() in
// the test then throws, which fails it.
std::map<std::string, std::string> pdfinfo(const std::string& pdf) {
  FILE* p = popen(("pdfinfo -isodates '" + pdf + "'").c_str(), "r");
  std::map<std::string, std::string> out;
  char line[4096];
  while (p && std::fgets(line, sizeof line, p)) {
    std::string s(line);
    // Splits at the first colon only, so the colons within a time stay in the value.
    const size_t colon = s.find(':');
    if (colon == std::string::npos) continue;
    size_t v = s.find_first_not_of(' ', colon + 1);
    std::string value = v == std::string::npos ? "" : s.substr(v);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    out[s.substr(0, colon)] = value;
  }
  if (p) pclose(p);
  return out;
}

// Copied bytewise because the record is a plain byte buffer, which need not be aligned for a
// 32-bit read.
int32_t word(const unsigned char* r, size_t at) {
  int32_t v;
  std::memcpy(&v, r + at, 4);
  return v;
}

// An ASCII text of a UTF-16 field.
std::string text(const unsigned char* r, size_t at, size_t width) {
  // The width is in bytes, two to a character with the low byte first: 0x41 0x00 gives "A".
  // Reading ends at a zero unit or at the field's end.
  std::string s;
  for (size_t i = 0; i + 1 < width; i += 2) {
    const unsigned u = r[at + i] | (r[at + i + 1] << 8);
    if (u == 0) break;
    s.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  }
  return s;
}

// Closes handle and stream at the end of the test; the record pointer from Layoutscan_GetDattr is
// used only while this lives.
struct Doc {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  explicit Doc(const std::string& pdf) {
    setEngineCalls(nullptr);
    int need = -1;
    EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    EXPECT_GE(Layoutscan_GetPageCount(h), 1);
  }
  ~Doc() { Layoutscan_ClosePdfFileFname(h, in); }
};

TEST(DocumentAttributes, InformationAndPaperAsPdfinfoReadsThem) {
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_info.pdf";
  const auto info = pdfinfo(pdf);
  Doc d(pdf);
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 1), 0);
  const unsigned char* r = Layoutscan_GetDattr(d.h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(text(r, 244, 514), info.at("Title"));
  EXPECT_EQ(text(r, 758, 514), info.at("Subject"));
  EXPECT_EQ(text(r, 1484, 1034), info.at("Keywords"));
  // Makes sure the author is longer than its field, as otherwise the next check would not show the
  // cut.
  ASSERT_EQ(info.at("Author").size(), 200u);
  // 212 bytes hold 106 units: 105 characters and the closing zero.
  EXPECT_EQ(text(r, 1272, 212), info.at("Author").substr(0, 105));
  // Each date is six 32-bit words from year to second, so the first runs from 148 to 171 and the
  // second starts at 172.
  for (auto [key, at] : {std::pair<const char*, size_t>{"CreationDate", 148}, {"ModDate", 172}}) {
    int y, mo, da, ho, mi, se;
    ASSERT_EQ(std::sscanf(info.at(key).c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &da, &ho, &mi, &se), 6);
    const int want[6] = {y, mo, da, ho, mi, se};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(word(r, at + 4 * k), want[k]) << key << k;
  }
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &w, &h), 2);
  // The record counts in twentieths of a point: a side of 842 points is 16840. The tolerance of 20
  // is one point.
  EXPECT_NEAR(word(r, 16), w * 20, 20);
  EXPECT_NEAR(word(r, 20), h * 20, 20);
  EXPECT_EQ(word(r, 0) & 0xC0, 0x40);  // landscape, horizontal
  EXPECT_EQ(word(r, 72), 1);
  EXPECT_EQ(text(r, 2518, 130), "PDF->midf2[ver2.0]");
  EXPECT_EQ(word(r, 2780), 1);  // black only
  // No font of the two defaults: they come after the document's fonts.
  EXPECT_EQ(word(r, 2792), static_cast<int32_t>(d.h->fontMap.size()));
  EXPECT_EQ(word(r, 2796), static_cast<int32_t>(d.h->fontMap.size()) + 1);
  EXPECT_EQ(r[2800], '!');
  EXPECT_EQ(r[3314], '$');
}

TEST(DocumentAttributes, APortraitVerticalFirstPage) {
  Doc d(std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf");
  // Page 4 comes first on purpose, since the flags follow the first page analysed and not page 1.
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 4), 0);
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 1), 0);  // later pages change no flag
  const unsigned char* r = Layoutscan_GetDattr(d.h);
  EXPECT_EQ(word(r, 0) & 0xC0, 0xC0);
  EXPECT_GT(word(r, 16), word(r, 20));  // width and height exchanged
  EXPECT_EQ(Layoutscan_GetDattr(nullptr), nullptr);
}

}  // namespace document_attributes_test
