// Damaged and hostile sources end with a result code or are repaired; none
// hangs or crashes.
#include "test_support.h"

using namespace prtest;
using PDF_TOOL::CPDFToolPage;

TEST(Damaged, EachEndsWithItsCodeOrOpens) {
  std::istringstream in(readFile(dataPath("damaged/expect.txt")));
  std::string name;
  int code, pages;
  int cases = 0;
  while (in >> name >> code >> pages) {
    SCOPED_TRACE(name);
    ++cases;
    OpenTool t(dataPath("damaged/" + name + ".pdf"));
    EXPECT_EQ(t.rc, code);
    if (t.rc != 0) continue;
    EXPECT_EQ(t->getPageCount(), pages);
    for (int p = 1; p <= t->getPageCount(); ++p) {
      const int rc = t->setPageNo(p);
      EXPECT_TRUE(rc == 0 || rc == 1000 || rc == 6000) << rc;
      float x1, y1, x2, y2;
      t->getPageBox(CPDFToolPage::CropBox, x1, y1, x2, y2);
    }
    // Every object the cross-reference data lists can be asked for.
    for (const auto& [key, e] : t.source().fileInfo.xrefMap) {
      std::string text;
      copyObject(t.source(), key.first, key.second, text);
    }
  }
  EXPECT_GE(cases, 10);
}

TEST(Damaged, OffsetAtAnotherObjectIsRepairedByScan) {
  OpenTool t(dataPath("damaged/wrong_offset.pdf"));
  ASSERT_EQ(t.rc, 0);
  float w, h;
  EXPECT_EQ(t->getPageSize(1, w, h, CPDFToolPage::MediaBox), 0);
  EXPECT_FLOAT_EQ(w, 300);
  EXPECT_FLOAT_EQ(h, 200);
  std::string page, font;
  ASSERT_TRUE(copyObject(t.source(), 3, 0, page));
  ASSERT_TRUE(copyObject(t.source(), 5, 0, font));
  EXPECT_NE(page.find("/Type /Page"), std::string::npos);
  EXPECT_NE(font.find("/Courier"), std::string::npos);
  EXPECT_EQ(page.find("/Courier"), std::string::npos);
}

// An object whose offset is wrong is found by the scan however many leading zeros its number
// and generation are written with, as its header is read where the offset is right.
TEST(Damaged, ScanFindsNumbersWrittenWithLeadingZeros) {
  for (const char* header : {"3 0 obj", "000000000003 0 obj", "3 00000000000000 obj", "0000000000000000000003 0 obj"}) {
    SCOPED_TRACE(header);
    std::string pdf = buildPdf(onePage("/MediaBox [0 0 300 200]"), "/Root 1 0 R");
    const size_t at = pdf.find("\n3 0 obj");
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at + 1, 7, "%moved\n" + std::string(header));
    MemTool t(pdf);
    ASSERT_EQ(t.rc, 0);
    float w = 0, h = 0;
    EXPECT_EQ(t.tool.getPageSize(1, w, h, CPDFToolPage::MediaBox), 0);
    EXPECT_FLOAT_EQ(w, 300);
    EXPECT_FLOAT_EQ(h, 200);
  }
}

TEST(Damaged, LengthCycleFailsOnlyThatCopy) {
  OpenTool t(dataPath("damaged/length_cycle.pdf"));
  ASSERT_EQ(t.rc, 0);
  EXPECT_EQ(t->setPageNo(1), 0);
  std::string text;
  EXPECT_FALSE(copyObject(t.source(), 4, 0, text));
  EXPECT_TRUE(copyObject(t.source(), 5, 0, text));
}

TEST(Damaged, ShortLengthIsCompletedUpToEndstream) {
  OpenTool t(dataPath("damaged/short_length.pdf"));
  ASSERT_EQ(t.rc, 0);
  std::string text;
  ASSERT_TRUE(copyObject(t.source(), 4, 0, text));
  EXPECT_NE(text.find("(Short length) Tj ET\n0 0 1 rg 72 72 100 50 re f<"[0] == '(' ? "(Short length) Tj ET" : ""),
            std::string::npos);
  Canon c(text);
  c.value();
  EXPECT_EQ(c.length, static_cast<int64_t>(std::string("BT /F1 24 Tf 72 100 Td (Short length) Tj ET\n0 0 1 rg 72 72 100 50 re f\n").size()));
}

TEST(Damaged, CyclesInThePageTreeEnd) {
  OpenTool t(dataPath("damaged/parent_cycle.pdf"));
  ASSERT_EQ(t.rc, 0);
  EXPECT_EQ(t->getPageCount(), 2);  // /Kids back to the root are not walked twice
  // The first page inherits nothing; its /Parent chain comes back on itself.
  EXPECT_EQ(t->setPageNo(1), 0);
  EXPECT_EQ(t->setPageNo(2), 0);
}

TEST(Damaged, UnusableStreamsGive1000) {
  std::istringstream empty("");
  CPDFToolPage a(empty, "");
  EXPECT_EQ(a.init(), 1000);
  CPDFToolPage b("/nonexistent/file.pdf", "");
  EXPECT_EQ(b.init(), 1000);
}
