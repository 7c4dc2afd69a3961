// Linearized files: recognised after the header, the first page and the pages after it
// reached through the hint table before the rest of the cross-reference chain is read, the
// document completed by a walk of the page tree; unusable linearization data read as an
// ordinary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "test_support.h"

namespace linear_test {

using namespace QXPDFNS;

const std::filesystem::path kSource(FORMPEN_SOURCE_DIR);
const std::filesystem::path kData = kSource / "pdfcore/tests/data/linear";
const std::filesystem::path kOracle = kSource / "pdfcore/tests/data/oracle/linear";

using pdfcore_test::record;

struct Doc {
  Doc(const std::string& text, bool fast, int length = -2) : bytes(text), in(bytes) {
    pdf->setFeature(QXPDF::FeatureLinearizedAccess, fast);
    result = pdf->begin(in, true, length == -2 ? static_cast<int>(bytes.size()) : length);
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }
  int sections() const { return pdf->getImpl()->getXref()->getSectionCount(); }
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::string bytes;
  std::istringstream in;
  int32_t result = -1;
};

std::string fixture(const std::string& name) {
  if (name.rfind("fastview__", 0) == 0) return pdfcore_test::slurp(pdfcore_test::corpusPdf(name));
  return pdfcore_test::slurp(kData / (name + ".pdf"));
}

// What a page shows: its object, rotation brought to 0..270 and its media box corners sorted,
// as the outside reader prints them.
std::string shown(const QXPDFPage* page) {
  QXPDFRect box;
  if (!page->getMediaBox(box)) return "<no box>";
  int rotate = page->getRotate() % 360;
  if (rotate < 0) rotate += 360;
  char text[160];
  std::snprintf(text, sizeof text, "page %d %u rot %d box %.2f %.2f %.2f %.2f", page->getPageNumber(),
                page->getDictionary()->getObjectId().getObjectNum(), rotate, std::min(box.left, box.right),
                std::min(box.bottom, box.top), std::max(box.left, box.right), std::max(box.bottom, box.top));
  return text;
}

const char* const kFiles[] = {"lin_gs",
                              "lin_inherit_objstm",
                              "lin_one",
                              "fastview__gs_pages_linear",
                              "fastview__hand_tree_linear",
                              "fastview__outlines_prefs_linear",
                              "fastview__gs_pages_rc4_128_linear",
                              "fastview__hand_tree_rc4_128_linear",
                              "fastview__outlines_prefs_rc4_128_linear"};

TEST(QXPDFLinearized, FastWalkAgainstOracle) {
  for (const char* name : kFiles) {
    std::ifstream oracle(kOracle / (std::string(name) + ".txt"));
    std::string line;
    std::getline(oracle, line);
    ASSERT_EQ(line, "check ok") << name;
    std::getline(oracle, line);
    const int count = std::stoi(line.substr(6));
    std::vector<std::string> pages;
    while (std::getline(oracle, line)) pages.push_back(line);

    Doc d(fixture(name), true);
    ASSERT_EQ(d.result, 0) << name;
    EXPECT_TRUE(d.pdf->isLinearizedPDF()) << name;
    // The page count and the first page come from the first-page section alone.
    EXPECT_EQ(d.sections(), 1) << name;
    EXPECT_EQ(d.pdf->getPageCount(), count) << name;
    QXPtr<QXPDFPage> page = d.pdf->getNextPage(nullptr);
    ASSERT_TRUE(page) << name;
    EXPECT_EQ(shown(page), pages[0]) << name;
    EXPECT_EQ(d.sections(), 1) << name;
    EXPECT_TRUE(d.pdf->getFeature(QXPDF::FeatureLinearizedAccess)) << name;
    // The rest in order through the hint table; after the last, nothing.
    for (int i = 1; i < count; ++i) {
      page = d.pdf->getNextPage(page);
      ASSERT_TRUE(page) << name << " " << i;
      EXPECT_EQ(shown(page), pages[i]) << name;
    }
    EXPECT_FALSE(d.pdf->getNextPage(page)) << name;
    EXPECT_TRUE(d.pdf->getFeature(QXPDF::FeatureLinearizedAccess)) << name;
    EXPECT_FALSE(d.warned(1132)) << name;
    // The hint stream is not the first-page section's last object in these files.
    EXPECT_TRUE(d.warned(2149)) << name;

    // Without fast access the same pages through the page tree, the whole chain read.
    Doc plain(fixture(name), false);
    ASSERT_EQ(plain.result, 0);
    EXPECT_TRUE(plain.pdf->isLinearizedPDF());
    EXPECT_EQ(plain.sections(), 2) << name;
    EXPECT_EQ(plain.pdf->getPageCount(), count);
    QXPtr<QXPDFPage> p;
    for (int i = 0; i < count; ++i) {
      p = plain.pdf->getNextPage(p);
      ASSERT_TRUE(p);
      EXPECT_EQ(shown(p), pages[i]) << name;
    }
  }
}

TEST(QXPDFLinearized, PageByNumberCompletesTheDocument) {
  Doc d(fixture("fastview__hand_tree_linear"), true);
  ASSERT_EQ(d.result, 0);
  ASSERT_TRUE(d.pdf->getNextPage(nullptr));
  EXPECT_FALSE(d.pdf->getImpl()->getPageTreeRoot());
  QXPtr<QXPDFPage> third = d.pdf->getPage(3);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->getPageNumber(), 3);
  EXPECT_TRUE(d.pdf->getImpl()->getPageTreeRoot());
  EXPECT_EQ(d.sections(), 2);
  EXPECT_FALSE(d.pdf->getFeature(QXPDF::FeatureLinearizedAccess));
  EXPECT_TRUE(d.pdf->isLinearizedPDF());
  // Now the walk goes by numbers through the tree.
  QXPtr<QXPDFPage> fourth = d.pdf->getNextPage(third);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->getPageNumber(), 4);
  EXPECT_FALSE(d.pdf->getNextPage(fourth));
  EXPECT_EQ(d.pdf->getPageNumber(1), 2);  // page 2 is object 1

  // getPageNumber completes the document too, and so do the document's box queries.
  Doc e(fixture("lin_gs"), true);
  EXPECT_EQ(e.pdf->getPageNumber(11), 1);
  EXPECT_EQ(e.sections(), 2);
  Doc f(fixture("lin_gs"), true);
  EXPECT_EQ(f.pdf->getRotate(2), 90);
  EXPECT_FALSE(f.pdf->getFeature(QXPDF::FeatureLinearizedAccess));
}

TEST(QXPDFLinearized, UnusableDataReadAsOrdinaryFile) {
  const std::string gs = fixture("lin_gs");
  struct Case {
    const char* name;
    std::string bytes;
    int length;
    bool linearized;
    int32_t warning;
  } cases[] = {
      {"real version", fixture("lin_real"), -2, false, 0},
      {"wrong /L", fixture("lin_length"), -2, false, 0},
      {"length unknown", gs, -1, false, 0},
      {"/P 1", fixture("lin_p1"), -2, false, 1124},
      {"bytes before the header", fixture("lin_prefix"), -2, true, 0},
      {"the length", gs, -2, true, 0},
  };
  for (const Case& c : cases) {
    Doc d(c.bytes, true, c.length);
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.pdf->isLinearizedPDF(), c.linearized) << c.name;
    EXPECT_EQ(d.sections(), c.linearized ? 1 : 2) << c.name;
    if (c.warning) { EXPECT_TRUE(d.warned(c.warning)) << c.name; }
    EXPECT_FALSE(d.warned(1067)) << c.name;
    EXPECT_EQ(d.pdf->getPageCount(), 3) << c.name;
    QXPtr<QXPDFPage> last = d.pdf->getPage(3);
    ASSERT_TRUE(last) << c.name;
    EXPECT_EQ(last->getRotate(), 270) << c.name;
  }
}

TEST(QXPDFLinearized, OnePageFile) {
  Doc d(fixture("lin_one"), true);
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFPage> first = d.pdf->getNextPage(nullptr);
  ASSERT_TRUE(first);
  EXPECT_FALSE(d.pdf->getNextPage(first));
  EXPECT_EQ(d.sections(), 1);
}

// Hint tables that claim more than they hold, or fields too wide: no page past the data.
TEST(QXPDFLinearized, HostileHintTables) {
  for (const char* name : {"lin_shorthint", "lin_widehint"}) {
    Doc d(fixture(name), true);
    ASSERT_EQ(d.result, 0) << name;
    EXPECT_TRUE(d.pdf->isLinearizedPDF()) << name;
    QXPtr<QXPDFPage> first = d.pdf->getNextPage(nullptr);
    ASSERT_TRUE(first) << name;
    // Page 2 is object 1 whatever the table says; page 3 needs page 2's field, which is not there.
    QXPtr<QXPDFPage> second = d.pdf->getNextPage(first);
    ASSERT_TRUE(second) << name;
    EXPECT_EQ(second->getDictionary()->getObjectId().getObjectNum(), 1u) << name;
    EXPECT_FALSE(d.pdf->getNextPage(second)) << name;
    // The page tree still has every page.
    EXPECT_TRUE(d.pdf->getPage(3)) << name;
  }
  uint8_t bits[] = {0xA5, 0x0F};
  uint32_t v = 0;
  EXPECT_TRUE(QXPDFImpl::readHintBits(bits, 2, 4, 1, v));
  EXPECT_EQ(v, 0xAu);
  EXPECT_TRUE(QXPDFImpl::readHintBits(bits, 2, 3, 3, v));  // bits 6..8: 0 1 0
  EXPECT_EQ(v, 2u);
  EXPECT_TRUE(QXPDFImpl::readHintBits(bits, 2, 16, 1, v));
  EXPECT_EQ(v, 0xA50Fu);
  EXPECT_FALSE(QXPDFImpl::readHintBits(bits, 2, 16, 2, v));
  EXPECT_FALSE(QXPDFImpl::readHintBits(bits, 2, 3, 6, v));  // bits 15..17
  EXPECT_FALSE(QXPDFImpl::readHintBits(bits, 2, 33, 1, v));
  EXPECT_FALSE(QXPDFImpl::readHintBits(bits, 2, 4, 0, v));
  EXPECT_TRUE(QXPDFImpl::readHintBits(bits, 2, 0, 1000000, v));
  EXPECT_EQ(v, 0u);
}

}  // namespace linear_test
