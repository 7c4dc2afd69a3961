// Widths of the fonts written at document close: simple font widths, CID width groups and
// CIDSets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "font_output.h"
#include "font_table.h"
#include "pdf_context.h"
#include "string_sink.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"

namespace font_output_test {

namespace {

// Builds the map both width builders take as input. Each code doubles as the entry's second field,
// and one origin is shared by all entries. A code listed twice keeps its later width, since the
// assignment replaces the entry.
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
    // In the first case codes 32 to 40 give nine slots, and 34 to 39, which have no entry, come
    // out as 0. In the third case 300 lies beyond one byte and is dropped, because 255 already has
    // the width 8.
    pdfw_buildWidths(Codes(c.codes), widths, &first, &last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(widths.size(), static_cast<size_t>(last - first + 1));
  }
  // A first code beyond one byte: 0 to 254 are empty and the code takes 255.
  std::vector<int32_t> widths;
  // Both start values differ from the expected 0 and 255, so the checks hold only if the call
  // writes them.
  uint8_t first = 9, last = 0;
  pdfw_buildWidths(Codes({{300, 9}}), widths, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 255);
  ASSERT_EQ(widths.size(), 256u);
  EXPECT_EQ(widths[255], 9);
  EXPECT_EQ(widths[0], 0);
}

// Renders the groups as text, so that a case can be compared as one string. A last of 0 marks a
// list, "3 [250 300]; ", and any other value a range with its shared width, "3 4 600; ". Origins
// follow a slash and are read with the index of the widths, so when present there must be as many
// of them.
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
  // A list ends where a run of equal widths begins, but the list keeps the first width of that run
  // if it had already started: code 2 stays in "1 [500 600]" while 3 and 4 form the range. With no
  // list open, as in the last case, the run starts at its first code. A gap in the codes, such as
  // the missing 8, also starts a new group.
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
  // Bits count from the high end of each byte: code 0 is 0x80 in the first byte, code 9 is 0x40 in
  // the second.
  EXPECT_EQ(pdfw_buildCIDSet({{0, 0}, {9, 0}}), std::string("\x80\x40", 2));
  // The set ends with the byte of its highest code: 23 / 8 = 2, so three bytes. Codes 7 and 8 fall
  // on either side of a byte boundary.
  EXPECT_EQ(pdfw_buildCIDSet({{7, 0}, {8, 0}, {23, 0}}), std::string("\x01\x80\x01", 3));
}

// What the writer calls put into an open object; objects written on the way go to *file.
std::string Capture(const std::function<int32_t(C_Pdf&)>& body, std::string* file = nullptr) {
  C_Pdf pdf;
  StringSink sink;
  pdf.outputStream = &sink;
  // Entries 0 and 1 are taken, 1 being the open object below, so the first object a writer call
  // adds gets number 2. The descriptor test relies on this numbering.
  pdf.xref.resize(2);
  pdf.pending.push_back(PendingObject{1, std::string()});
  EXPECT_EQ(body(pdf), 0);
  if (file) *file = sink.bytes;
  // The last pending object is object 1 again only if the call has closed every object it opened
  // on the way.
  return pdf.pending.back().body;
}

TEST(FontDictionaries, EncodingEntries) {
  EXPECT_EQ(Capture([](C_Pdf& p) { return p.writeEncodingEntry("WinAnsiEncoding", "", ""); }),
            "/Encoding /WinAnsiEncoding\n");
  EXPECT_EQ(Capture([](C_Pdf& p) { return p.writeEncodingEntry("", "", ""); }), "");
  // With differences the entry becomes a dictionary, and the array text is copied in as given.
  EXPECT_EQ(Capture([](C_Pdf& p) {
              return p.writeEncodingEntry("Encoding", "WinAnsiEncoding", "[65 /A 66 /B 70 /F]");
            }),
            "/Encoding <<\n/Type /Encoding\n/BaseEncoding /WinAnsiEncoding\n"
            "/Differences [65 /A 66 /B 70 /F]\n>>\n");
}

TEST(FontDictionaries, WidthArraysAndSystemInfo) {
  const std::vector<CIDWidthEntry> w = {{10, 20, {500}, {}}, {3, 0, {250, 300}, {}}};
  EXPECT_EQ(Capture([&](C_Pdf& p) { return p.writeCIDWidthArray(w, false); }),
            "[10 20 500\n3 [ 250 300 ]]\n");
  // Vertical entries carry three numbers per width: the negated width, half the width and the
  // origin. A width of 500 with origin 860 becomes -500 250 860.
  const std::vector<CIDWidthEntry> w2 = {{7, 8, {1000}, {880}}, {12, 0, {1000, 500}, {880, 860}}};
  EXPECT_EQ(Capture([&](C_Pdf& p) { return p.writeCIDWidthArray(w2, true); }),
            "[7 8 -1000 500 880\n12 [ -1000 500 880 -1000 250 860 ]]\n");
  EXPECT_EQ(Capture([](C_Pdf& p) { return p.writeCIDSystemInfo({"Adobe", "Japan1", 6}); }),
            "<< /Ordering (Japan1)\n/Registry (Adobe)\n/Supplement 6\n>>\n");
}

TEST(FontDictionaries, DescriptorWithItsStreams) {
  FontDescriptorValues d;
  d.type = "FontDescriptor";
  d.ascent = 800, d.capHeight = 800, d.descent = -200, d.flags = 4;
  d.fontBBox[0] = -10, d.fontBBox[1] = -200, d.fontBBox[2] = 1000, d.fontBBox[3] = 900;
  // The leading @ is left out of the written name, while the subset prefix stays.
  d.fontName = "@ABCDEF+Face";
  DescriptorParts parts;
  parts.fontFile2.data = "program";
  parts.fontFile2.length1 = 7;
  parts.cidSet = std::string("\x80\x40", 2);
  parts.charSet = {{65, "A"}, {66, "B"}};
  std::string file;
  // The font program becomes object 2, its length object 3 and the CIDSet object 4, which is why
  // the descriptor refers to 2 and 4. Of the charSet pairs only the glyph names are written.
  const std::string body = Capture([&](C_Pdf& p) { return p.writeFontDescriptor(d, parts); }, &file);
  EXPECT_EQ(body,
            "<< /Type /FontDescriptor\n/Ascent 800\n/CapHeight 800\n/Descent -200\n/Flags 4\n"
            "/FontBBox [ -10 -200 1000 900 ]\n/FontName /ABCDEF+Face\n/ItalicAngle 0\n"
            "/StemV 0\n/FontFile2 2 0 R\n/CharSet (/A/B)\n/CIDSet 4 0 R\n>>\n");
  // The streams are objects of their own, written before the descriptor.
  EXPECT_NE(file.find("2 0 obj\n<< /Length1 7\n/Length 3 0 R\n>>\nstream\nprogram\nendstream"),
            std::string::npos)
      << file;
  // The explicit length is 7 bytes for the stream line, 2 of data and 10 for the line break and
  // endstream.
  EXPECT_NE(file.find(std::string("stream\n\x80\x40\nendstream", 19)), std::string::npos);
}

TEST(FontDictionaries, DescendantTakesItsDescriptorAndDW2) {
  struct Case {
    int32_t dw2[2];
    const char* entry;  // what follows /DW
  };
  const Case kCases[] = {
      {{0, -1000}, "/DW2 [ 880 -1000 ]\n"}, {{0, 0}, ""}, {{-4, -1000}, "/DW2 [ -4 -1000 ]\n"}};
  // A first value of 0 is replaced by 880 when the second is set, and -4 is kept as it stands.
  // With both at 0 no /DW2 is written.
  for (const Case& c : kCases) {
    FontRecord r;
    r.descendant.type = "Font";
    r.descendant.subtype = "CIDFontType2";
    r.descendant.baseFont = "@Face";
    r.descendant.defaultWidth = 1000;
    r.descendant.cidSystemInfo = {"Adobe", "Identity", 0};
    r.output.descendant.ref = ObjRef{9, 0};  // written with an earlier font
    r.output.dw2[0] = c.dw2[0];
    r.output.dw2[1] = c.dw2[1];
    std::string file;
    const std::string body = Capture([&](C_Pdf& p) { return p.writeDescendantFont(r); }, &file);
    EXPECT_EQ(body, std::string("<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /Face\n"
                                "/FontDescriptor 9 0 R\n/DW 1000\n") +
                        c.entry +
                        "/CIDSystemInfo << /Ordering (Identity)\n/Registry (Adobe)\n"
                        "/Supplement 0\n>>\n>>\n");
    EXPECT_EQ(file, "");  // no descriptor written again
  }
}

}  // namespace

}  // namespace font_output_test
