// The page tree and the pages: lookups by number and by object, the walks' limits, and
// every page's boxes and rotation against an outside reader's.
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

namespace pages_test {

using namespace QXPDFNS;
using pdfcore_test::assemble;

using pdfcore_test::record;

struct Doc {
  explicit Doc(const std::string& text) : bytes(text), in(bytes) {
    try {
      result = pdf->begin(in, true, static_cast<int>(bytes.size()));
    } catch (const QXPDFError& e) {
      thrown = e.code;
    }
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }
  // The object number of page n's dictionary (0 when there is no such page).
  uint32_t objectOf(int n) {
    QXPtr<QXPDFPage> page = pdf->getPage(n);
    return page ? page->getDictionary()->getObjectId().getObjectNum() : 0;
  }
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::string bytes;
  std::istringstream in;
  int32_t result = -1, thrown = 0;
};

const std::string kPage = "<< /Type /Page /MediaBox [0 0 10 10] >>";

// Catalog 1, root 2 holding pages 3.. directly.
std::string flat(int pages, const std::string& count = "") {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(i + 3) + " 0 R ";
    bodies.push_back(kPage);
  }
  bodies[1] = "<< /Type /Pages /Count " + (count.empty() ? std::to_string(pages) : count) + " /Kids [" + kids + "] >>";
  return assemble(bodies);
}

TEST(QXPDFPageTree, FlatTree) {
  Doc d(flat(10));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.pdf->getPageCount(), 10);
  for (int n : {1, 10}) EXPECT_EQ(d.objectOf(n), static_cast<uint32_t>(n + 2)) << n;
  for (int n : {0, -1, 11}) EXPECT_FALSE(d.pdf->getPage(n)) << n;
  EXPECT_EQ(d.pdf->getPage(4)->getPageNumber(), 4);
  // The walk from the first page to past the last.
  int walked = 0;
  for (QXPtr<QXPDFPage> p = d.pdf->getNextPage(nullptr); p; p = d.pdf->getNextPage(p.get())) {
    EXPECT_EQ(p->getPageNumber(), ++walked);
  }
  EXPECT_EQ(walked, 10);
  EXPECT_TRUE(d.warnings.empty());
}

// The whole tree is read at opening, each page numbered as the walk meets it.
TEST(QXPDFPageTree, ThreeLevelsReadWhole) {
  // Root 2 with inner nodes 3, 4, 5 of four pages each (objects 6..17).
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Count 12 /Kids [3 0 R 4 0 R 5 0 R] >>"};
  for (int k = 0; k < 3; ++k) {
    std::string kids;
    for (int i = 0; i < 4; ++i) kids += std::to_string(6 + 4 * k + i) + " 0 R ";
    bodies.push_back("<< /Type /Pages /Parent 2 0 R /Count 4 /Kids [" + kids + "] >>");
  }
  for (int i = 0; i < 12; ++i) bodies.push_back(kPage);
  Doc d(assemble(bodies));
  ASSERT_EQ(d.result, 0);
  QXPDFImpl* impl = d.pdf->getImpl();
  EXPECT_EQ(impl->getLoadedNodeCount(), 4);
  EXPECT_EQ(d.objectOf(7), 12u);
  EXPECT_EQ(d.pdf->getPageNumber(10), 5);     // page 5's dictionary
  EXPECT_EQ(d.pdf->getPageNumber(1), 0);      // the catalog
  EXPECT_EQ(impl->getLoadedNodeCount(), 4);
  EXPECT_EQ(d.pdf->getPageNumber(17), 12);
  EXPECT_EQ(d.objectOf(12), 17u);
  EXPECT_EQ(d.objectOf(1), 6u);
}

TEST(QXPDFPageTree, DamagedKids) {
  struct Case {
    const char* name;
    std::vector<std::string> bodies;
    int count;
    std::vector<uint32_t> objects;  // of pages 1.. that are found; 0: not found
    int warning;
  };
  const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
  const Case cases[] = {
      {"null kid", {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R null 4 0 R] >>", kPage, kPage}, 2, {3, 4}, 1044},
      {"missing kid", {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R 9 0 R 4 0 R] >>", kPage, kPage}, 2, {3, 4}, 1044},
      {"Pagex", {cat, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "<< /Type /Pagex >>"}, 1, {3}, 1068},
      {"no Type", {cat, "<< /Count 1 /Kids [3 0 R] >>", "<< >>"}, 1, {3}, 1068},
      {"Count below the leaves", {cat, "<< /Type /Pages /Count 1 /Kids [3 0 R 4 0 R] >>", kPage, kPage}, 1, {3, 0}, 0},
      {"Count above the leaves", {cat, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>", kPage, kPage}, 2, {3, 4, 0}, 0},
      // An inner node's /Count is not trusted either way: its pages are counted.
      {"inner Count above its leaves",
       {cat, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Count 10 /Kids [5 0 R] >>", kPage,
        kPage},
       2, {5, 4, 0}, 0},
      {"inner Count below its leaves",
       {cat, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Count 1 /Kids [5 0 R 6 0 R] >>", kPage,
        kPage, kPage},
       3, {5, 6, 4}, 0},
      {"missing kids among pages", {cat, "<< /Type /Pages /Count 4 /Kids [9 0 R 3 0 R 8 0 R 4 0 R] >>", kPage, kPage},
       2, {3, 4, 0}, 1044},
      // /Pages naming a page: a document of that page.
      {"Pages is a page", {"<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", kPage},
       1, {3, 0}, 1068},
      // A /Count that counts nothing over kids that hold pages: the leaves are counted.
      {"no Count", {cat, "<< /Type /Pages /Kids [3 0 R] >>", kPage}, 1, {3}, 1067},
      {"Count negative", {cat, "<< /Type /Pages /Count -5 /Kids [3 0 R] >>", kPage}, 1, {3}, 1067},
      {"Count 0", {cat, "<< /Type /Pages /Count 0 /Kids [3 0 R 4 0 R] >>", kPage, kPage}, 2, {3, 4}, 1067},
      {"Count 0, no kids", {cat, "<< /Type /Pages /Count 0 /Kids [] >>"}, 0, {0}, 0},
      // Typed /Pages without /Kids: a page that says the wrong type.
      {"Pages without Kids", {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>", kPage, "<< /Type /Pages >>"}, 2, {3, 4}, 1068},
      {"Kids not an array", {cat, "<< /Type /Pages /Count 1 /Kids 3 0 R >>", kPage}, 0, {0}, 1067},
      // The root's kid leads back to the root, and a node lists itself: the cycle is passed over,
      // the pages before and after it kept.
      {"cycle", {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Count 1 /Kids [2 0 R] >>", kPage},
       1, {4, 0}, 1044},
      {"cycle between pages",
       {cat, "<< /Type /Pages /Count 3 /Kids [4 0 R 3 0 R 5 0 R] >>",
        "<< /Type /Pages /Count 3 /Kids [2 0 R 6 0 R 3 0 R] >>", kPage, kPage, kPage},
       3, {4, 6, 5}, 1044},
      // A node standing under several parents, or twice under one, is read under each.
      {"shared node", {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R 3 0 R] >>", "<< /Type /Pages /Count 1 /Kids [4 0 R] >>", kPage},
       2, {4, 4, 0}, 0},
      {"shared node three times, a page after",
       {cat, "<< /Type /Pages /Count 7 /Kids [3 0 R 3 0 R 3 0 R 6 0 R] >>",
        "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] >>", kPage, kPage, kPage},
       7, {4, 5, 4, 5, 4, 5, 6, 0}, 0},
      {"shared node under two parents",
       {cat, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Count 1 /Kids [5 0 R] >>",
        "<< /Type /Pages /Count 2 /Kids [3 0 R 6 0 R] >>", kPage, kPage},
       3, {5, 5, 6, 0}, 0},
      // A shared node leading back to its own ancestor: the cycle is passed over where it closes.
      {"cycle through a shared node",
       {cat, "<< /Type /Pages /Count 2 /Kids [3 0 R 3 0 R] >>", "<< /Type /Pages /Count 1 /Kids [4 0 R 3 0 R] >>", kPage},
       2, {4, 4, 0}, 1044},
      {"self", {cat, "<< /Type /Pages /Count 1 /Kids [2 0 R] >>"}, 0, {0}, 1044},
  };
  for (const Case& c : cases) {
    Doc d(assemble(c.bodies));
    ASSERT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.pdf->getPageCount(), c.count) << c.name;
    for (size_t i = 0; i < c.objects.size(); ++i) EXPECT_EQ(d.objectOf(static_cast<int>(i) + 1), c.objects[i]) << c.name << " " << i;
    EXPECT_EQ(d.pdf->getPageNumber(999), 0) << c.name;
    if (c.warning) { EXPECT_TRUE(d.warned(c.warning)) << c.name; }
    if (!c.warning) { EXPECT_TRUE(d.warnings.empty()) << c.name; }
  }
}

TEST(QXPDFPageTree, RootErrors) {
  EXPECT_EQ(Doc(assemble({"<< /Type /Catalog >>"})).thrown, 219);
  EXPECT_EQ(Doc(assemble({"<< /Type /Catalog /Pages 5 >>"})).thrown, 218);
  EXPECT_EQ(Doc(assemble({"<< /Type /Catalog /Pages 2 0 R >>", "[1 2]"})).thrown, 218);
  // The tree lost (no /Pages, none that is a dictionary): the page objects of the file stand
  // in its order.
  for (const char* catalog :
       {"<< /Type /Catalog >>", "<< /Type /Catalog /Pages 5 >>", "<< /Type /Catalog /Pages 2 0 R >>"}) {
    SCOPED_TRACE(catalog);
    Doc lost(assemble({catalog, "(lost)", kPage, "<< /Type /Page /MediaBox [0 0 20 20] >>"}));
    ASSERT_EQ(lost.thrown, 0);
    EXPECT_TRUE(lost.warned(2501));
    ASSERT_EQ(lost.pdf->getPageCount(), 2);
    EXPECT_EQ(lost.objectOf(1), 3u);
    EXPECT_EQ(lost.objectOf(2), 4u);
  }
  // Queries before begin.
  QXPtr<QXPDF> pdf(new QXPDF);
  QXPDFRect r;
  for (auto call : std::vector<std::function<void()>>{[&] { pdf->getPageCount(); }, [&] { pdf->getPage(1); },
                                                       [&] { pdf->getPageNumber(1); }, [&] { pdf->getMediaBox(1, r); },
                                                       [&] { pdf->getRotate(1); }}) {
    int32_t code = 0;
    try {
      call();
    } catch (const QXPDFError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 7);
  }
}

TEST(QXPDFPageTree, HostileTrees) {
  // A /Count of 2^31-1 over one page.
  {
    Doc d(flat(1, "2147483647"));
    EXPECT_EQ(d.pdf->getPageCount(), 1);
    EXPECT_EQ(d.objectOf(1), 3u);
    EXPECT_FALSE(d.pdf->getPage(2147483647));
    EXPECT_FALSE(d.pdf->getPage(1000000));
  }
  // 10^5 nodes deep, each with one kid: cut below the depth bound, no overflow.
  {
    const int depth = 100000;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < depth; ++i) {
      bodies.push_back("<< /Type /Pages /Count 1 /Kids [" + std::to_string(i + 3) + " 0 R] >>");
    }
    bodies.push_back(kPage);
    Doc d(assemble(bodies));
    ASSERT_EQ(d.result, 0);
    EXPECT_FALSE(d.pdf->getPage(1));
    EXPECT_EQ(d.pdf->getPageNumber(depth + 2), 0);
    EXPECT_TRUE(d.warned(1044));
    EXPECT_LE(d.pdf->getImpl()->getLoadedNodeCount(), QXPDFImpl::MAX_PAGE_TREE_DEPTH + 1);
  }
  // A chain of nodes with a page beside each: the page as deep as the bound is kept, one
  // level deeper it is not.
  for (const int nodes : {QXPDFImpl::MAX_PAGE_TREE_DEPTH, QXPDFImpl::MAX_PAGE_TREE_DEPTH + 1}) {
    SCOPED_TRACE(nodes);
    // Catalog 1, nodes 2..nodes+1, the page beside node k is object nodes+1+k.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int k = 1; k <= nodes; ++k) {
      std::string kids = std::to_string(nodes + 1 + k) + " 0 R";
      if (k < nodes) kids += " " + std::to_string(k + 2) + " 0 R";
      bodies.push_back("<< /Type /Pages /Count " + std::to_string(nodes - k + 1) + " /Kids [" + kids + "] >>");
    }
    for (int k = 1; k <= nodes; ++k) bodies.push_back(kPage);
    Doc d(assemble(bodies));
    ASSERT_EQ(d.result, 0);
    const int kept = std::min(nodes, QXPDFImpl::MAX_PAGE_TREE_DEPTH);
    EXPECT_EQ(d.pdf->getPageCount(), kept);
    EXPECT_EQ(d.objectOf(kept), static_cast<uint32_t>(nodes + 1 + kept));
    EXPECT_EQ(d.warned(1044), nodes > kept);
  }
  // Nodes that each stand twice in the one above: 2^40 pages, of which no more are read than
  // the file has objects (as the readers bound them).
  {
    const int levels = 40;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < levels; ++i) {
      const std::string next = std::to_string(i + 3) + " 0 R";
      bodies.push_back("<< /Type /Pages /Count 2147483647 /Kids [" + next + " " + next + "] >>");
    }
    bodies.push_back(kPage);
    Doc d(assemble(bodies));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.warned(1044));
    EXPECT_EQ(d.pdf->getPageCount(), d.pdf->getObjectCount());
    EXPECT_EQ(d.objectOf(d.pdf->getPageCount()), static_cast<uint32_t>(levels + 2));
    EXPECT_EQ(d.objectOf(d.pdf->getPageCount() + 1), 0u);
    EXPECT_LE(d.pdf->getImpl()->getLoadedNodeCount(), 4 * d.pdf->getObjectCount());
  }
  // Nodes that each stand twice in the one above and hold no page (kids that are missing, or
  // none), then a page: each node read once (2^40 walks before the bound of shared kids, a
  // warning at each missing kid), the page after them kept.
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing);
    const int levels = 40;
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Count 2147483647 /Kids [3 0 R 3 0 R " +
                                           std::to_string(levels + 3) + " 0 R] >>"};
    for (int i = 0; i < levels; ++i) {
      const std::string next = std::to_string(i + 4) + " 0 R";
      bodies.push_back("<< /Type /Pages /Kids [" + std::string(missing ? "999 0 R " : "") + next + " " + next + "] >>");
    }
    bodies.back() = "<< /Type /Pages /Kids [] >>";
    bodies.push_back(kPage);
    Doc d(assemble(bodies));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pdf->getPageCount(), 1);
    EXPECT_EQ(d.objectOf(1), static_cast<uint32_t>(levels + 3));
    EXPECT_LE(d.pdf->getImpl()->getLoadedNodeCount(), levels + 1);
    EXPECT_EQ(std::count(d.warnings.begin(), d.warnings.end(), 1044), missing ? levels - 1 : 0);
  }
  // Nodes shared at every level, each with a page of its own beside the two copies of the next
  // (393,215 and 629,183 pages read before, and as many nodes): the pages of the unshared
  // spine first, then the shared ones up to the count of objects, with few nodes read.
  for (const char* name : {"pages__dag-18", "pages__dag-24"}) {
    SCOPED_TRACE(name);
    Doc d(pdfcore_test::slurp(pdfcore_test::corpusPdf(name)));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.warned(1044));
    const int objects = d.pdf->getObjectCount(), pages = d.pdf->getPageCount();
    EXPECT_EQ(pages, objects);
    EXPECT_LE(d.pdf->getImpl()->getLoadedNodeCount(), 4 * objects);
    EXPECT_NE(d.objectOf(1), 0u);
    EXPECT_NE(d.objectOf(pages), 0u);
    EXPECT_EQ(d.objectOf(pages + 1), 0u);
  }
}

TEST(QXPDFPage, AttributesAsStored) {
  Doc d(pdfcore_test::slurp(pdfcore_test::corpusPdf("pages__inherit")));
  ASSERT_EQ(d.result, 0);
  struct Row {
    int page, rotate;
    float unit;
    QXPDFRect crop;
  };
  const Row rows[] = {{1, 90, 1.0f, {0, 0, 600, 800}},
                      {2, 450, 2.0f, {50, 50, 550, 750}},
                      {3, -90, 2.0f, {0, 0, 320, 420}},  // larger than its media box, kept
                      {4, 180, 2.0f, {10, 10, 200, 200}},
                      {5, 0, 1.0f, {0, 0, 200, 100}}};
  for (const Row& r : rows) {
    QXPtr<QXPDFPage> page = d.pdf->getPage(r.page);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getRotate(), r.rotate) << r.page;
    EXPECT_EQ(d.pdf->getRotate(r.page), r.rotate) << r.page;
    EXPECT_FLOAT_EQ(page->getUserUnit(), r.unit) << r.page;
    QXPDFRect crop, bleed;
    EXPECT_TRUE(page->getCropBox(crop));
    EXPECT_EQ(crop, r.crop) << r.page;
    // The root's own /BleedBox is not inherited.
    EXPECT_TRUE(page->getBleedBox(bleed));
    if (r.page != 5) { EXPECT_EQ(bleed, r.crop) << r.page; }
  }
  EXPECT_TRUE(d.warnings.empty());
}

TEST(QXPDFPage, MissingAndInvalidBoxes) {
  const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
  {
    Doc d(assemble({cat, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "<< /Type /Page >>"}));
    QXPtr<QXPDFPage> page = d.pdf->getPage(1);
    ASSERT_TRUE(page);
    QXPDFRect r;
    EXPECT_FALSE(page->getMediaBox(r));
    EXPECT_TRUE(d.warned(1066));
    d.warnings.clear();
    EXPECT_FALSE(page->getCropBox(r));
    EXPECT_TRUE(d.warned(1066));
    EXPECT_FALSE(d.pdf->getArtBox(1, r));
    EXPECT_FALSE(d.pdf->getMediaBox(2, r));
    EXPECT_EQ(page->getRotate(), 0);
    EXPECT_FLOAT_EQ(page->getUserUnit(), 1.0f);
    EXPECT_FALSE(page->getResources());
  }
  {
    // A /CropBox that is no rectangle: warned, the media box given; resources inherited.
    Doc d(assemble({cat,
                    "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 5 6] /Resources << /ProcSet [/PDF] >> >>",
                    "<< /Type /Page /CropBox [1 2 3] /TrimBox (x) /Rotate /R >>"}));
    QXPtr<QXPDFPage> page = d.pdf->getPage(1);
    ASSERT_TRUE(page);
    QXPDFRect r;
    EXPECT_TRUE(page->getCropBox(r));
    EXPECT_EQ(r, QXPDFRect(0, 0, 5, 6));
    EXPECT_TRUE(d.warned(1078));
    EXPECT_TRUE(d.pdf->getTrimBox(1, r));
    EXPECT_EQ(r, QXPDFRect(0, 0, 5, 6));
    EXPECT_EQ(page->getRotate(), 0);
    EXPECT_TRUE(d.warned(1073));
    ASSERT_TRUE(page->getResources());
    EXPECT_TRUE(page->getResources()->get(QXPDFN_ProcSet));
  }
}

// What the outside reader shows: corners sorted, the crop box clipped to the media box,
// the other boxes to the media box too, the rotation brought to a multiple of 90 in 0..270.
QXPDFRect sorted(const QXPDFRect& r) {
  return {std::min(r.left, r.right), std::min(r.bottom, r.top), std::max(r.left, r.right), std::max(r.bottom, r.top)};
}
QXPDFRect clipped(const QXPDFRect& r, const QXPDFRect& to) {
  QXPDFRect s = sorted(r);
  return {std::max(s.left, to.left), std::max(s.bottom, to.bottom), std::min(s.right, to.right), std::min(s.top, to.top)};
}
int shownRotation(int r) {
  r %= 360;
  if (r < 0) r += 360;
  return r % 90 == 0 ? r : 0;
}
std::string shown(const char* name, const QXPDFRect& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %.2f %.2f %.2f %.2f", name, r.left, r.bottom, r.right, r.top);
  return buf;
}

TEST(QXPDFPage, CorpusAgainstOracle) {
  const auto dir = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/oracle/pages";
  int files = 0, pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string stem = entry.path().stem().string();
    std::ifstream oracle(entry.path());
    std::string word;
    int count = 0;
    oracle >> word >> count;
    Doc d(pdfcore_test::slurp(pdfcore_test::corpusPdf(stem)));
    ASSERT_EQ(d.result, 0) << stem;
    EXPECT_EQ(d.pdf->getPageCount(), count) << stem;
    std::string line;
    std::getline(oracle, line);
    for (int p = 1; p <= count && std::getline(oracle, line); ++p) {
      QXPtr<QXPDFPage> page = d.pdf->getPage(p);
      ASSERT_TRUE(page) << stem << " " << p;
      QXPDFRect media, crop, bleed, trim, art, viaDocument;
      ASSERT_TRUE(page->getMediaBox(media) && page->getCropBox(crop) && page->getBleedBox(bleed) &&
                  page->getTrimBox(trim) && page->getArtBox(art))
          << stem << " " << p;
      EXPECT_TRUE(d.pdf->getArtBox(p, viaDocument));
      EXPECT_EQ(viaDocument, art);
      const QXPDFRect shownCrop = clipped(crop, sorted(media)), shownMedia = sorted(media);
      const std::string ours = std::to_string(p) + " rot " + std::to_string(shownRotation(page->getRotate())) + " " +
                               shown("MediaBox", sorted(media)) + " " + shown("CropBox", shownCrop) + " " +
                               shown("BleedBox", clipped(bleed, shownMedia)) + " " +
                               shown("TrimBox", clipped(trim, shownMedia)) + " " +
                               shown("ArtBox", clipped(art, shownMedia));
      EXPECT_EQ(ours, line) << stem;
      ++pages;
    }
    ++files;
  }
  EXPECT_GE(files, 50);
  EXPECT_GE(pages, 100);
}

}  // namespace pages_test
