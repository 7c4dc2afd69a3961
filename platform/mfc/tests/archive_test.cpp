// The byte archive: string and integer bytes as MFC writes them, lengths in
// each of their widths, and the exception at the end of the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/mfc_archive.h"

namespace {

// The bytes are complete without a flush or close, since each << appends to out at once.
std::vector<uint8_t> Store(const icu::UnicodeString& s) {
  std::vector<uint8_t> out;
  CArchive ar(out);
  ar << s;
  return out;
}

// Answers the cause of the exception, or -1 when the load succeeds; -1 is none of the causes,
// which run from 0 to 7.
int CauseOfLoad(const std::vector<uint8_t>& bytes) {
  CArchive ar(bytes.data(), bytes.size());
  icu::UnicodeString s;
  try {
    ar >> s;
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

TEST(CArchive, StringAndIntegerBytes) {
  std::vector<uint8_t> out;
  CArchive ar(out);
  EXPECT_TRUE(ar.IsStoring());
  ar << icu::UnicodeString(u"A\u3042") << int32_t(-2) << icu::UnicodeString();
  // Marker, length 2 and two units low byte first make 8 bytes; -2 follows as FE FF FF FF, and the
  // empty string is the marker with length 0.
  const std::vector<uint8_t> want = {0xFF, 0xFE, 0xFF, 0x02, 'A',  0x00, 0x42, 0x30, 0xFE,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00};
  EXPECT_EQ(out, want);

  CArchive in(out.data(), out.size());
  EXPECT_TRUE(in.IsLoading());
  icu::UnicodeString a, b;
  int32_t n = 0;
  in >> a >> n >> b;
  EXPECT_TRUE(a == icu::UnicodeString(u"A\u3042"));
  EXPECT_EQ(n, -2);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(in.GetRemaining(), 0u);
}

// The lengths sit on both sides of each change of width: 254 is the last in one byte and 0xFFFD
// the last in 16 bits. 70000 is 0x11170, hence 70 11 01 00.
TEST(CArchive, LengthWidths) {
  struct Case {
    int32_t length;
    std::vector<uint8_t> prefix;
  } cases[] = {
      {254, {0xFF, 0xFE, 0xFF, 0xFE}},
      {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    icu::UnicodeString s;
    // The units run from 0x3041 to 0x3090 and repeat, so a shifted or swapped byte shows up in the
    // comparison.
    for (int32_t i = 0; i < c.length; ++i) s.append(char16_t(0x3041 + i % 80));
    const std::vector<uint8_t> bytes = Store(s);
    // An assertion that stops the test, because the prefix comparison below reads as many bytes as
    // the prefix has.
    ASSERT_EQ(bytes.size(), c.prefix.size() + size_t(c.length) * 2) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    CArchive in(bytes.data(), bytes.size());
    icu::UnicodeString back;
    in >> back;
    EXPECT_TRUE(back == s) << c.length;
  }
}

TEST(CArchive, SingleByteStringsInTheJapaneseCodePage) {
  // Length 4, then "A", "あ" in Shift_JIS and "B".
  const std::vector<uint8_t> bytes = {0x04, 'A', 0x82, 0xA0, 'B'};
  CArchive in(bytes.data(), bytes.size());
  icu::UnicodeString s;
  in >> s;
  EXPECT_TRUE(s == icu::UnicodeString(u"A\u3042B"));
}

TEST(CArchive, BadDataThrows) {
  const int eof = CArchiveException::endOfFile;
  EXPECT_EQ(CauseOfLoad({}), eof);
  // The first FF calls for a 16-bit word, of which only one byte is there.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE}), eof);
  // The marker is whole, but the length byte after it is missing.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE, 0xFF}), eof);
  // Two units announced, one there.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE, 0xFF, 0x02, 'A', 0x00}), eof);
  // Lengths far beyond the data are refused before anything is allocated.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}), eof);
  // After the marker, the 16-bit and 32-bit all-ones values lead to the 64-bit length, whose upper
  // half has only 2 of its 4 bytes.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0x7F}),
            eof);
  // A second Unicode marker is no string form.
  EXPECT_EQ(CauseOfLoad({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00}), CArchiveException::genericException);

  const std::vector<uint8_t> three = {1, 2, 3};
  CArchive in(three.data(), three.size());
  int32_t n = 0;
  EXPECT_THROW(in >> n, CArchiveException);
  // The failed read of 4 bytes used up the 3 that were there.
  EXPECT_EQ(in.GetRemaining(), 0u);
  std::vector<uint8_t> out;
  CArchive st(out);
  // Reading from a storing archive throws too, before any data is looked at.
  EXPECT_THROW(st >> n, CArchiveException);
}

}  // namespace
