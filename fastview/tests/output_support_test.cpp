// The writer's small routines: cross-reference stream rows (checked by qpdf
// reading a file whose cross-reference stream they encode), hint table bit
// widths and packing, and the hint stream dictionary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "output_support.h"
#include "fptest/run_command.h"

namespace output_support_test {

using namespace PDF_Linearizer;

namespace {

// Packs one entry and returns the packed row, or an empty vector when the packer refuses. A row is
// one type byte, width value bytes and one index byte, hence 2 + width. avail is the room the
// packer is told about and may be smaller than the real 16 bytes, so the refusal cases run without
// a real overrun. The 0xEE filling makes a byte the packer skipped show up in the comparison.
std::vector<uint8_t> Row(const XrefStreamEntry& e, int width, uint32_t shift, bool& ok, int64_t avail = 16) {
  std::vector<uint8_t> buf(16, 0xEE);
  ok = PackXrefStreamEntry(buf.data(), avail, e, width, shift);
  buf.resize(ok ? 2 + width : 0);
  return buf;
}

TEST(FastviewOutputSupport, XrefStreamRows) {
  struct Case {
    XrefStreamEntry e;
    int width;
    uint32_t shift;
    int64_t avail;
    bool ok;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{1, 1000, 0}, 2, 300, 16, true, {0x01, 0x05, 0x14, 0x00}},
      {{2, 12, 3}, 1, 300, 16, true, {0x02, 0x0C, 0x03}},  // no shift outside type 1
      {{0, 0, 0}, 3, 300, 16, true, {0x00, 0x00, 0x00, 0x00, 0x00}},
      {{1, 65536, 0}, 2, 0, 16, true, {0x01, 0x00, 0x00, 0x00}},  // low 16 bits kept
      {{1, 0x01020304, 7}, 4, 0, 16, true, {0x01, 0x01, 0x02, 0x03, 0x04, 0x07}},
      {{3, 1, 0}, 2, 0, 16, false, {}},
      {{1, 1, 0}, 4, 0, 4, false, {}},  // the value does not fit in the room left
      {{1, 1, 0}, 2, 0, 3, false, {}},  // no room for the index byte
      {{1, 1, 0}, 2, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    std::vector<uint8_t> got = Row(c.e, c.width, c.shift, ok, c.avail);
    EXPECT_EQ(ok, c.ok) << int(c.e.type) << " " << c.e.value;
    // A refused row has no defined bytes, so the contents are compared for accepted rows alone.
    if (c.ok) { EXPECT_EQ(got, c.bytes) << int(c.e.type) << " " << c.e.value; }
  }
  EXPECT_FALSE(PackXrefStreamEntry(nullptr, 16, XrefStreamEntry{1, 1, 0}, 2, 0));
  int64_t n = -1;
  uint8_t b[2];
  // A start position of -1 must make the call fail and must come back unchanged, so the position
  // can still be checked after a failed write.
  EXPECT_FALSE(PutBigEndian(b, 2, n, 1, 3));
  EXPECT_EQ(n, -1);
}

// Value widths are whole bytes from 1 to 4, and zero still takes one byte. Bit widths are rounded
// up to 0, 8, 16 or 32: zero takes no bits at all, and 65536, which would fit in 24 bits, gets 32.
TEST(FastviewOutputSupport, Widths) {
  EXPECT_EQ(XrefValueWidth(0), 1);
  EXPECT_EQ(XrefValueWidth(255), 1);
  EXPECT_EQ(XrefValueWidth(256), 2);
  EXPECT_EQ(XrefValueWidth(65535), 2);
  EXPECT_EQ(XrefValueWidth(65536), 3);
  EXPECT_EQ(XrefValueWidth(0xFFFFFFFFu), 4);
  const std::pair<uint32_t, int> bits[] = {{0, 0}, {1, 8}, {255, 8}, {256, 16}, {65535, 16}, {65536, 32},
                                           {0xFFFFFFFFu, 32}};
  for (auto [v, w] : bits) EXPECT_EQ(BitWidth(v), w) << v;
  // Trying the full byte range pins both ends of the accepted run: 6 and 14 must be refused while
  // 7 and 13 are accepted.
  for (int c = 0; c < 256; ++c) {
    bool ws = c == 0 || (c >= 7 && c <= 13) || c == 32;
    EXPECT_EQ(IsWhiteSpace(static_cast<uint8_t>(c)), ws) << c;
  }
}

TEST(FastviewOutputSupport, PackBits) {
  uint8_t buf[16] = {};
  size_t byte = 0;
  int bit = 0;
  uint32_t a[] = {0x12, 0x345, 0xFFFF};
  // byte and bit form a cursor that the call moves on, so successive calls append to the same
  // buffer. Three values of 16 bits are 48 bits, which leaves the cursor at byte 6, bit 0.
  PackBits(16, 3, a, buf, byte, bit);
  EXPECT_EQ(byte, 6u);
  EXPECT_EQ(bit, 0);
  const uint8_t want[] = {0x00, 0x12, 0x03, 0x45, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(buf, want, 6));
  EXPECT_EQ(a[0] | a[1] | a[2], 0u);  // written values are cleared

  // Odd widths continue inside a byte and keep the bits already there;
  // values too wide are cut to their low bits.
  uint8_t odd[4] = {0x80, 0, 0, 0};
  byte = 0;
  // Bit positions count from the most significant bit, so starting at 1 leaves the 0x80 already in
  // the byte alone. Two values of 3 bits then move the cursor to bit 7.
  bit = 1;
  uint32_t v[] = {0x5, 0x1F};  // 101, then 11111 cut to 111
  PackBits(3, 2, v, odd, byte, bit);
  EXPECT_EQ(byte, 0u);
  EXPECT_EQ(bit, 7);
  EXPECT_EQ(odd[0], 0xDE);  // 1 101 111 0

  // Widths of 0 and 33 lie outside what can be packed. Such a call must do nothing: the cursor
  // stays at byte 2, bit 3, and the value is not cleared either, unlike after a successful call.
  byte = 2;
  bit = 3;
  uint32_t w[] = {7};
  PackBits(0, 1, w, odd, byte, bit);
  PackBits(33, 1, w, odd, byte, bit);
  EXPECT_EQ(byte, 2u);
  EXPECT_EQ(bit, 3);
  EXPECT_EQ(w[0], 7u);
}

TEST(FastviewOutputSupport, HintStreamHeader) {
  HintTablePositions p;
  p.S = 112;
  EXPECT_EQ(BuildHintStreamHeader(9, 1234, 500, p, 104), "9 0 obj\r\n<</Length 1234/Filter/FlateDecode/S 112>>\r\nstream\r\n");

  // Each table only with its feature; /O only inside the data; /L from 1.4, /R from 1.5.
  HintTablePositions q{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  // None of the feature flags is set yet, so the other positions stay out although they hold
  // values. /O 30 is written because 30 lies below the data size of 200.
  EXPECT_EQ(BuildHintStreamHeader(3, 1, 200, q, 104), "3 0 obj\r\n<</Length 1/Filter/FlateDecode/S 10/O 30>>\r\nstream\r\n");
  q.hasThumbnails = q.hasThreads = q.hasNames = q.hasAcroForm = q.hasInfo = q.hasStructTree = q.hasPageLabels =
      q.hasKind8 = true;
  // The data size is now 30, so position 30 is just past the end and /O disappears. The limit is
  // exclusive.
  EXPECT_EQ(BuildHintStreamHeader(3, 1, 30, q, 104),
            "3 0 obj\r\n<</Length 1/Filter/FlateDecode/S 10/T 20/A 40/E 50/V 60/I 70/C 80/L 90>>\r\nstream\r\n");
  EXPECT_EQ(BuildHintStreamHeader(3, 1, 200, q, 103),
            "3 0 obj\r\n<</Length 1/Filter/FlateDecode/S 10/T 20/O 30/A 40/E 50/V 60/I 70/C 80>>\r\nstream\r\n");
  EXPECT_EQ(BuildHintStreamHeader(3, 1, 200, q, 105),
            "3 0 obj\r\n<</Length 1/Filter/FlateDecode/S 10/T 20/O 30/A 40/E 50/V 60/I 70/C 80/L 90/R 100>>\r\nstream\r\n");
}

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: with a signed char, a byte such as 0xE2 would be negative and index
  // before the digit table.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The header stores the least value of a measure and the bit width of the largest difference from
// it. In the first case 9 - 3 = 6 needs 8 bits (0008), and 70000 - 500 = 69500 needs 32 (0020).
// Four shared references need 8 bits and identifiers up to 300 need 16 (0010).
TEST(FastviewOutputSupport, PageOffsetHeader) {
  struct Case {
    PageOffsetMeasures m;
    std::string hex;
    int sharedId;
  } cases[] = {
      // 3..9 objects a page, lengths 500..70000, at most 4 shared references, identifiers up to 300.
      {{3, 9, 0x1234, 500, 70000, 4, 300},
       "00000003" "00001234" "0008" "000001F4" "0020" "00000000" "0000" "00000000" "0020" "0008" "0010" "0008" "0001",
       16},
      // Every page alike and nothing shared: zero widths, denominator 1.
      {{2, 2, 16, 100, 100, 0, 0},
       "00000002" "00000010" "0000" "00000064" "0000" "00000000" "0000" "00000000" "0000" "0000" "0000" "0000" "0001",
       0},
  };
  for (const Case& c : cases) {
    // The call also hands back the widths it wrote. Entries packed after the header have to use
    // the same ones, or a reader would split the bits in the wrong places.
    PageOffsetWidths w;
    std::string h = BuildPageOffsetHeader(c.m, w);
    ASSERT_EQ(h.size(), 36u);
    EXPECT_EQ(Hex(h), c.hex);
    EXPECT_EQ(w.sharedId, c.sharedId);
    EXPECT_EQ(w.contentLength, w.length);
  }
}

TEST(FastviewOutputSupport, GenericHintTables) {
  const OffsetMap offsets{{7, 1000}, {8, 1100}, {9, 1250}};
  const OffsetMap lengths{{7, 100}, {8, 150}, {9, 40}};
  // The fields are first object, its offset, object count and total length. The length is 1250 +
  // 40 - 1000 = 290 = 0x122, which is also the sum of the three lengths because these objects lie
  // without gaps.
  EXPECT_EQ(Hex(BuildGenericHintTable(7, 3, offsets, lengths)), "00000007" "000003E8" "00000003" "00000122");
  EXPECT_EQ(Hex(BuildExtendedGenericHintTable(7, 3, offsets, lengths)),
            "00000007" "000003E8" "00000003" "00000122" "00000000" "0000");
  EXPECT_EQ(Hex(BuildGenericHintTable(9, 1, offsets, lengths)), "00000009" "000004E2" "00000001" "00000028");
  // Nothing for an empty group, a first or last object without offset or length.
  EXPECT_TRUE(BuildGenericHintTable(7, 0, offsets, lengths).empty());
  // Object 6 is in neither map, so the range fails at its first object; the next call covers 8 to
  // 10 and fails at its last.
  EXPECT_TRUE(BuildGenericHintTable(6, 2, offsets, lengths).empty());
  EXPECT_TRUE(BuildGenericHintTable(8, 3, offsets, lengths).empty());
  EXPECT_TRUE(BuildExtendedGenericHintTable(7, 3, offsets, OffsetMap{{7, 100}}).empty());
  // The last object of this range would be 0xFFFFFFFF + 1, which wraps to 0 in 32 bits. The result
  // must be empty rather than a table for a wrapped range.
  EXPECT_TRUE(BuildGenericHintTable(0xFFFFFFFFu, 2, offsets, lengths).empty());
}

TEST(FastviewOutputSupport, FrameTexts) {
  LinearizationValues v{5, 12345, 900, 321, 8, 4000, 3, 11000, 0};
  EXPECT_EQ(BuildLinearizationDictionary(v),
            "5 0 obj\r\n<</Linearized 1/L 12345/H [ 900 321]/O 8/E 4000/N 3/T 11000>>\r\nendobj\r\n");
  // With the value at 0 the dictionary above has no /P entry; a nonzero value appends it after /T.
  v.P = 2;
  EXPECT_EQ(BuildLinearizationDictionary(v),
            "5 0 obj\r\n<</Linearized 1/L 12345/H [ 900 321]/O 8/E 4000/N 3/T 11000/P 2>>\r\nendobj\r\n");
  v = LinearizationValues{0xFFFFFFFFu, 0xFFFFFFFFu};  // the widest values need no fixed buffer
  EXPECT_NE(BuildLinearizationDictionary(v).find("4294967295 0 obj\r\n<</Linearized 1/L 4294967295/H"),
            std::string::npos);

  // An entry of a classic cross-reference table has a fixed size of 20 bytes, since readers find
  // entries by multiplication. The largest 32-bit offset has exactly the ten digits available.
  for (uint32_t off : {0u, 17u, 4294967295u}) {
    std::string e = FormatXrefTableEntry(off);
    EXPECT_EQ(e.size(), 20u);
    EXPECT_EQ(std::stoul(e.substr(0, 10)), off);
    EXPECT_EQ(e.substr(10), " 00000 n\r\n");
  }

  EXPECT_TRUE(IsHexText(""));
  EXPECT_TRUE(IsHexText("09afAF"));
  EXPECT_FALSE(IsHexText("0g"));
  // A byte above 0x7F is negative where char is signed, so this catches a check that passes it on
  // unconverted.
  EXPECT_FALSE(IsHexText("\xB0"));
  // The explicit length keeps the leading zero byte, which would otherwise end the string, and
  // drops the z. The four bytes left are 00, 1F, AB and the space, 20.
  std::string id("\x00\x1F\xAB z", 4);
  HexEncode(id);
  EXPECT_EQ(id, "001FAB20");
  std::string empty;
  HexEncode(empty);
  EXPECT_EQ(empty, "");
}

// The comment is copied only if keep is set, version 1.2 is raised to 1.3, and a version with a
// suffix is refused.
TEST(FastviewOutputSupport, HeaderAndReservation) {
  const std::string bin = "\r%\xE2\xE3\xCF\xD3\r\n";
  struct Case {
    std::string version, comment;
    bool keep, ok;
    std::string text;
  } cases[] = {
      {"%PDF-1.4", "%c\n", false, true, "%PDF-1.4" + bin},
      {"%PDF-1.4", "%c\n", true, true, "%PDF-1.4" + bin + "%c\n"},
      {"%PDF-1.2", "", false, true, "%PDF-1.3" + bin},
      {"%PDF-1.7-EXTENDED", "", false, false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(BuildHeader(c.version, c.comment, c.keep, out), c.ok) << c.version;
    if (c.ok) { EXPECT_EQ(out, c.text); }
  }

  // Short headers keep the usual place; a comment over 264 bytes moves the
  // section back instead of being overwritten by it.
  std::string shortHeader;
  ASSERT_TRUE(BuildHeader("%PDF-1.4", "", false, shortHeader));
  uint32_t base = FirstPageXrefOffset(shortHeader);
  EXPECT_GE(base, shortHeader.size() + 120);
  std::string longHeader;
  ASSERT_TRUE(BuildHeader("%PDF-1.4", "%" + std::string(300, 'c') + "\n", true, longHeader));
  uint32_t moved = FirstPageXrefOffset(longHeader);
  // The short header is 16 bytes and the long one 16 + 302 = 318, so the section has to move by
  // exactly 302.
  EXPECT_EQ(moved - base, longHeader.size() - shortHeader.size());
  LinearizationValues widest{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Even with the largest value in each field, the dictionary must end before the section that
  // follows it, with two bytes to spare.
  EXPECT_LE(longHeader.size() + BuildLinearizationDictionary(widest).size() + 2, moved);
  EXPECT_EQ(FirstPageReservation(400, 10, 500), 400u + 200 + 20 + 500);
}

// A random source that fails on demand, to reach the error path of the identifier renewal.
struct FailingRandom : fpbase::Random {
  bool fill(void*, size_t) override { return false; }
};

TEST(FastviewOutputSupport, SecondFileId) {
  fpbase::SeededRandom a(7), b(7);
  // The two strings start out different, so equal results show that the old text has no influence
  // on the new identifier.
  std::string x = "OLD", y;
  ASSERT_TRUE(RenewSecondFileId(x, a));
  ASSERT_TRUE(RenewSecondFileId(y, b));
  EXPECT_EQ(x, y);  // a fixed source gives a fixed identifier
  EXPECT_EQ(x.size(), 32u);
  EXPECT_TRUE(IsHexText(x));
  std::string z = x;
  // The source has moved on since the first draw, so the second identifier differs although the
  // seed is the same.
  ASSERT_TRUE(RenewSecondFileId(z, a));
  EXPECT_NE(z, x);
  FailingRandom bad;
  std::string kept = "KEEP";
  EXPECT_FALSE(RenewSecondFileId(kept, bad));
  // On failure the old identifier must survive intact rather than be left empty or half written.
  EXPECT_EQ(kept, "KEEP");
}

std::string RunTool(const std::string& command, int* status) {
  // Standard error is merged into the text because the checks below search it for warnings. status
  // is written without a test, so it must not be null.
  fptest::CommandOutput r = fptest::RunCommand(command + " 2>&1");
  *status = r.status;
  return r.text;
}

TEST(FastviewOutputSupport, SameFileBySpellingOrLink) {
  std::string t = (std::filesystem::temp_directory_path() / "fastview-same-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside the string itself, so t names the real folder afterwards.
  ASSERT_TRUE(mkdtemp(t.data()));
  // Removes the folder on leaving the test, also when a failed ASSERT returns early. It is created
  // after mkdtemp has succeeded, so it does not act on the bare template.
  struct Cleanup {
    std::string d;
    ~Cleanup() { std::filesystem::remove_all(d); }
  } cleanup{t};
  std::string src = t + "/a.pdf";
  std::ofstream(src) << "x";
  // Same content as a.pdf but a separate file: equal bytes must not count as the same file.
  std::ofstream(t + "/b.pdf") << "x";
  std::filesystem::create_directory(t + "/sub");
  std::filesystem::create_symlink(src, t + "/link.pdf");
  // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
  // is not enough to recognise it.
  std::filesystem::create_hard_link(src, t + "/hard.pdf");
  EXPECT_TRUE(NamesSameFile(src, src));
  EXPECT_TRUE(NamesSameFile(src, t + "/sub/../a.pdf"));
  EXPECT_TRUE(NamesSameFile(src, t + "/./a.pdf"));
  EXPECT_TRUE(NamesSameFile(src, t + "/link.pdf"));
  EXPECT_TRUE(NamesSameFile(src, t + "/hard.pdf"));
  EXPECT_FALSE(NamesSameFile(src, t + "/b.pdf"));
  // A name that does not exist yet, as for a new output file, is no match and no error.
  EXPECT_FALSE(NamesSameFile(src, t + "/new.pdf"));
}

// A file whose cross-reference stream is packed here, body offsets shifted
// by a block placed in front of the body as the hint stream would be; qpdf
// must find every object, with value widths 2 and 3 around 65536.
TEST(FastviewOutputSupport, XrefStreamReadByQpdf) {
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf missing";
  std::string t = (std::filesystem::temp_directory_path() / "fastview-out-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(t.data()));
  struct Cleanup {
    std::string d;
    ~Cleanup() { std::filesystem::remove_all(d); }
  } cleanup{t};

  // The cross-reference stream lands at pad + 178, that is at 278, 65178 and 66178. The first two
  // fit in two bytes and the third needs three.
  for (size_t pad : {size_t{100}, size_t{65000}, size_t{66000}}) {
    std::string head = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::string shiftBlock = "%" + std::string(pad, 'x') + "\n";
    const std::string objs[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>",
    };
    std::string body;
    std::vector<XrefStreamEntry> entries{{0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
      // The offset is taken as if the block in front of the body were absent; packing adds the
      // shift. Entry i describes object i, with entry 0 as the free one.
      entries.push_back({1, static_cast<uint32_t>(head.size() + body.size()), 0});
      body += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const uint32_t shift = static_cast<uint32_t>(shiftBlock.size());
    uint32_t xrefOffset = static_cast<uint32_t>(head.size() + shift + body.size());
    // xrefOffset is the real position, so the shift is taken off here; packing would otherwise add
    // it twice.
    entries.push_back({1, xrefOffset - shift, 0});
    uint64_t largest = 0;
    // The width must be chosen from the shifted values. Measuring the stored ones could pick two
    // bytes for an offset that passes 65535 once shifted, and its high byte would be lost.
    for (const auto& e : entries) largest = std::max<uint64_t>(largest, e.value + (e.type == 1 ? shift : 0));
    int n = XrefValueWidth(largest);
    EXPECT_EQ(n, largest > 65535 ? 3 : 2);
    std::string rows;
    for (const auto& e : entries) {
      uint8_t buf[8];
      ASSERT_TRUE(PackXrefStreamEntry(buf, sizeof buf, e, n, shift));
      // The row length has to agree with /W [1 n 1] below, or a reader would lose its place from
      // the second row on.
      rows.append(reinterpret_cast<char*>(buf), 2 + n);
    }
    std::string file = head + shiftBlock + body + "4 0 obj\n<</Type/XRef/Size 5/Root 1 0 R/W[1 " +
                       std::to_string(n) + " 1]/Length " + std::to_string(rows.size()) + ">>stream\n" + rows +
                       "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    std::string path = t + "/x" + std::to_string(pad) + ".pdf";
    std::ofstream(path, std::ios::binary) << file;
    int rc = -1;
    std::string out = RunTool("qpdf --check '" + path + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    out = RunTool("qpdf --show-xref '" + path + "'", &rc);
    // Starts at 1 because object 0 is free and has no offset. The last entry is the
    // cross-reference stream itself.
    for (size_t i = 1; i < entries.size(); ++i)
      EXPECT_NE(out.find(std::to_string(i) + "/0: uncompressed; offset = " +
                         std::to_string(entries[i].value + shift)),
                std::string::npos)
          << out;
  }
}

}  // namespace

}  // namespace output_support_test
