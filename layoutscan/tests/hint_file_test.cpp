// The layout hint file reader, and the hint file named at open.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "analyser.h"
#include "fake_pdf_engine.h"
#include "hint_file.h"

namespace {

using namespace LAYOUTSCAN;

// Writes hint files word by word; each call returns the object so that calls chain. Words go out
// lowest byte first whatever the machine, so 1440 (0x5A0) gives A0 05 00 00. The cast to unsigned
// keeps the shifts of negative values well defined.
struct Bytes {
  std::string s;
  Bytes& i(int32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
    return *this;
  }
  Bytes& pad(size_t n) {
    s.append(n, '\0');
    return *this;
  }
};

// 264 zero bytes and two flag words, 272 bytes in all.
std::string header(int32_t h, int32_t f) {
  Bytes b;
  b.pad(264).i(h).i(f);
  return b.s;
}

// The records are read only after the header was accepted; otherwise the hints stay as
// constructed.
HintsTD read(const std::string& bytes) {
  std::istringstream in(bytes);
  HintsTD hints;
  if (readHintHeader(in, hints)) readHintRecords(in, hints);
  return hints;
}

TEST(HintFile, Records) {
  EXPECT_EQ(header(1, 0).size(), 272u);
  const HintsTD bare = read(header(1, 2));
  EXPECT_EQ(bare.headerFlag, 1);
  EXPECT_EQ(bare.footerFlag, 2);
  EXPECT_TRUE(bare.margins.empty() && bare.lines.empty() && bare.boxes.empty() && bare.regions.empty());

  Bytes b;
  b.s = header(0, 0);
  // A record is a type, a length in bytes and its words. Here 40 bytes are ten words: the page,
  // the count and two lines of four.
  b.i(2).i(40).i(3).i(2).i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8);  // page 3, two lines
  b.i(4).i(12).pad(12);                                              // skipped
  b.i(2).i(24).i(3).i(1).i(9).i(9).i(9).i(9);                        // page 3, one more
  b.i(9).i(12).pad(12);
  b.i(1).i(36).i(1).i(5).i(0).i(0).i(0).i(1440).i(1440).i(1800).i(1800);
  b.i(3).i(24).i(2).i(10).i(20).i(30).i(40).i(7);
  // This type gives 0 as its length although 64 bytes follow, so its size has to come from its own
  // count: four words, then one record of 48 bytes.
  b.i(5).i(0).i(1).i(1).i(2).i(1).pad(48);
  const HintsTD h = read(b.s);
  ASSERT_EQ(h.lines.count(3), 1u);
  // Both records for page 3 add to the same list, two lines and then one.
  ASSERT_EQ(h.lines.at(3).size(), 3u);
  EXPECT_EQ(h.lines.at(3)[1][3], 8);
  EXPECT_EQ(h.lines.at(3)[2][0], 9);
  ASSERT_EQ(h.margins.size(), 1u);
  EXPECT_EQ(h.margins[0][8], 1800);
  ASSERT_EQ(h.boxes.at(2).size(), 1u);
  EXPECT_EQ(h.boxes.at(2)[0][4], 7);
  ASSERT_EQ(h.regions.size(), 1u);
  EXPECT_EQ(h.regions[0].lastPage, 2);
  EXPECT_EQ(h.regions[0].records.size(), 1u);
}

TEST(HintFile, BadRecordsEndTheReadingAndKeepWhatCameBefore) {
  struct Case {
    const char* name;
    Bytes tail;
  } cases[] = {
      {"count beyond the length", Bytes().i(2).i(16).i(1).i(1000000)},
      {"negative count", Bytes().i(2).i(16).i(1).i(-1)},
      {"negative skip", Bytes().i(7).i(-20)},
      {"short line", Bytes().i(2).i(16).i(1).i(1).i(5)},
  };
  // Each bad tail stands between two good margin records. One margin in the result shows that the
  // first was kept and the second not read. In the last case the length of 16 has no room for a
  // page, a count and a full line, which take 24.
  for (Case& c : cases) {
    Bytes b;
    b.s = header(0, 0);
    b.i(1).i(36).i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8).i(9);
    b.s += c.tail.s;
    b.i(1).i(36).pad(36);  // never reached
    const HintsTD h = read(b.s);
    EXPECT_EQ(h.margins.size(), 1u) << c.name;
  }
  // A margin record cut short keeps its missing words 0.
  Bytes shortOne;
  shortOne.s = header(0, 0);
  shortOne.i(1).i(36).i(1).i(2);
  const HintsTD h = read(shortOne.s);
  ASSERT_EQ(h.margins.size(), 1u);
  EXPECT_EQ(h.margins[0][1], 2);
  EXPECT_EQ(h.margins[0][2], 0);
  // One byte short of a full header.
  EXPECT_FALSE(read(std::string(271, '\0')).headerFlag);
}

TEST(HintFile, NamedAtOpenSetsThePageFlags) {
  fake::FakeEngine engine;
  // mkstemp replaces the X's in place, so the array must be writable. It also creates the file,
  // which is closed here and written again by name below.
  char name[] = "/tmp/lyscn hint XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  Bytes b;
  b.s = header(1, 1);
  b.i(2).i(24).i(1).i(1).i(0).i(0).i(100).i(0);
  // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
  // before the document is opened.
  std::ofstream(name, std::ios::binary) << b.s;
  std::istringstream in("%PDF-1.4");
  CLayoutscan* h = nullptr;
  int need = 0;
  ASSERT_EQ(Layoutscan_OpenPdfFile(&h, &in, &need, 0, nullptr, 1, name), 0);
  EXPECT_EQ(h->page().hasHeader, 1);
  EXPECT_EQ(h->page().hasFooter, 1);
  EXPECT_EQ(h->hints().lines.at(1).size(), 1u);
  Layoutscan_ClosePdfFile(h);
  std::filesystem::remove(name);
}

}  // namespace
