// The grouping of every corpus file against page reachability computed from
// qpdf's object graph, and the grouping's own rules on small files.
#include <algorithm>

#include "grouping.h"
#include "test_support.h"

using namespace fvtest;

namespace {

struct Grouped {
  Grouped(const std::string& path, bool compress, const std::string& password = "", int firstPage = 0)
      : src(path) {
    src.passwordText = password;
    code = src.ReadDocument(true);
    if (code != kReadNotLinearized && code != kReadLinearized) return;
    g.compressObjects = compress;
    g.firstPageNumberBase = compress ? 3 : 2;
    g.SelectFirstPage(&src.pageList, &src.pageMap, firstPage);
    g.SetOutlineList(&src.outlineObjects, src.catalog.useOutlines);
    ran = g.Run(src, src.fileInfo, src.fileInfo.rootNum, src.fileInfo.rootGen, 0);
  }
  // Position of an object in the write order, -1 when it has none.
  long Pos(uint32_t num, uint32_t gen) const {
    for (size_t i = 0; i < g.writeOrder.size(); ++i) {
      if (g.writeOrder[i].num == num && g.writeOrder[i].gen == gen) return static_cast<long>(i);
    }
    return -1;
  }
  long PagePos(size_t page) const { return Pos(src.pageList[page].num, src.pageList[page].gen); }
  // The page group an entry of the main section belongs to, -1 outside them.
  long GroupOf(long pos) const {
    if (pos < static_cast<long>(g.firstSectionEnd) || pos >= static_cast<long>(g.pagesEnd)) return -1;
    long best = -1, page = -1;
    for (size_t i = 0; i < src.pageList.size(); ++i) {
      long p = PagePos(i);
      if (p >= static_cast<long>(g.firstSectionEnd) && p <= pos && p > best) {
        best = p;
        page = static_cast<long>(i);
      }
    }
    return page;
  }
  CSourFile src;
  CPDFGrouping g;
  int32_t code = -1;
  bool ran = false;
};

struct Reach {
  uint32_t num, gen;
  bool doc;
  std::vector<int> pages;
};

std::vector<Reach> ReadReach(const std::string& path) {
  std::vector<Reach> out;
  for (const std::string& l : Lines(ReadFile(path))) {
    std::istringstream in(l);
    Reach r;
    int doc;
    std::string pages;
    if (!(in >> r.num >> r.gen >> doc >> pages)) continue;
    r.doc = doc != 0;
    if (pages != "-") {
      std::istringstream ps(pages);
      std::string p;
      while (std::getline(ps, p, ',')) r.pages.push_back(std::stoi(p));
    }
    out.push_back(r);
  }
  return out;
}

struct ManifestLine {
  std::string name, password;
  int code;
};

std::vector<ManifestLine> Opened() {
  std::vector<ManifestLine> out;
  for (const std::string& l : Lines(ReadFile(DataPath("corpus/manifest.txt")))) {
    std::istringstream in(l);
    ManifestLine m;
    int pages;
    if (!(in >> m.name >> m.code >> pages >> m.password)) continue;
    if (m.password == "-") m.password.clear();
    if (m.code == kReadNotLinearized || m.code == kReadLinearized) out.push_back(m);
  }
  return out;
}

bool PoolKindIsFont(uint32_t kind) { return (kind & ~static_cast<uint32_t>(kKindShared)) == kKindFont; }

std::string Corpus(const std::string& name) { return DataPath("corpus/" + name + ".pdf"); }

}  // namespace

TEST(FastviewGrouping, CorpusInvariants) {
  for (const ManifestLine& m : Opened()) {
    std::set<RefKey> streams;
    for (const OracleObject& o : ReadOracleObjects(DataPath("corpus/" + m.name + ".objects")))
      if (o.kind != "value") streams.insert(RefKey{o.num, o.gen});
    const auto reach = ReadReach(DataPath("corpus/" + m.name + ".reach"));
    for (bool compress : {false, true}) {
      SCOPED_TRACE(m.name + (compress ? " with object streams" : ""));
      Grouped gr(Corpus(m.name), compress, m.password);
      ASSERT_TRUE(gr.ran);
      const CPDFGrouping& g = gr.g;
      // Every entry is numbered once; the numbers are 1..N but for the few the writer adds.
      ASSERT_EQ(g.writeOrder.size(), g.renumbering.size());
      std::set<uint32_t> numbers;
      for (const ObjectId& id : g.writeOrder) {
        auto it = g.renumbering.find(id.key());
        ASSERT_NE(it, g.renumbering.end());
        EXPECT_GE(it->second.number, 1u);
        EXPECT_TRUE(numbers.insert(it->second.number).second) << it->second.number;
      }
      EXPECT_LE(*numbers.rbegin() - numbers.size(), compress ? 3u : 1u);
      EXPECT_EQ(g.writeOrder.front().key(), g.catalogRef.key());
      // Every page is laid out, the first one in the first-page section.
      for (size_t i = 0; i < gr.src.pageList.size(); ++i) {
        long p = gr.PagePos(i);
        ASSERT_GE(p, 0) << "page " << i;
        EXPECT_EQ(p < static_cast<long>(g.firstSectionEnd), i == 0) << "page " << i;
      }
      for (const Reach& r : reach) {
        SCOPED_TRACE("object " + std::to_string(r.num));
        // Every object the catalog reaches has its place in the order.
        long pos = gr.Pos(r.num, r.gen);
        ASSERT_GE(pos, 0);
        if (r.doc || r.pages.empty()) continue;
        const bool onFirst = std::find(r.pages.begin(), r.pages.end(), 0) != r.pages.end();
        if (onFirst) {
          EXPECT_LT(pos, static_cast<long>(g.firstSectionEnd));
        } else if (r.pages.size() == 1) {
          EXPECT_EQ(gr.GroupOf(pos), r.pages[0]);
        } else {
          EXPECT_GE(pos, static_cast<long>(g.pagesEnd));
          EXPECT_LT(pos, static_cast<long>(g.sharedEnd));
        }
      }
      // Object streams: at most 100 objects each, never a page, a stream, the
      // catalog or another object stream inside.
      long inStream = -1;
      for (const ObjectId& id : g.writeOrder) {
        const bool plain = (id.kind & (kKindPage | kKindObjStm | kKindOpenAction | kKindViewerPrefs)) ||
                           id.key() == g.catalogRef.key() || streams.count(id.key()) ||
                           gr.src.IsPage(id.key());
        if (id.kind & kKindObjStm) {
          EXPECT_TRUE(compress);
          inStream = 0;
        } else if (plain) {
          EXPECT_TRUE(!streams.count(id.key()) || !compress || g.IsStreamObject(id.key()));
          inStream = -1;
        } else if (inStream >= 0) {
          EXPECT_LE(++inStream, 100);
        }
      }
    }
  }
}

TEST(FastviewGrouping, ObjectStreamsHoldAHundredObjectsAtMost) {
  Grouped gr(Corpus("many_objects"), true);
  ASSERT_TRUE(gr.ran);
  // Page two's 250 fonts take three object streams in its group.
  int streams = 0, fonts = 0;
  for (long i = gr.PagePos(1); i < static_cast<long>(gr.g.pagesEnd); ++i) {
    if (gr.g.writeOrder[i].kind & kKindObjStm) ++streams;
    if (PoolKindIsFont(gr.g.writeOrder[i].kind)) ++fonts;
  }
  EXPECT_EQ(streams, 3);
  EXPECT_EQ(fonts, 250);
}

namespace {

// Three pages: the first uses fonts 7 and 8, the second 7 and 9, the third 9.
std::string ThreePages() {
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /A 7 0 R /B 8 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /A 7 0 R /C 9 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /C 9 0 R >> >> >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
  };
  std::string out = "%PDF-1.5\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objs.size(); ++i) {
    at.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : at) {
    char b[32];
    std::snprintf(b, sizeof b, "%010zu 00000 n \n", o);
    out += b;
  }
  return out + "trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

struct MemGrouped {
  MemGrouped(const std::string& bytes, bool compress, int firstPage = 0) : m(bytes) {
    m.Open();
    g.compressObjects = compress;
    g.firstPageNumberBase = compress ? 3 : 2;
    g.SelectFirstPage(&m.src->pageList, &m.src->pageMap, firstPage);
    g.SetOutlineList(&m.src->outlineObjects, false);
    ran = g.Run(*m.src, m.src->fileInfo, m.src->fileInfo.rootNum, m.src->fileInfo.rootGen, 0);
  }
  MemSource m;
  CPDFGrouping g;
  bool ran = false;
};

}  // namespace

TEST(FastviewGroupingRules, SharedAndFirstPageObjects) {
  MemGrouped gr(ThreePages(), false);
  ASSERT_TRUE(gr.ran);
  const CPDFGrouping& g = gr.g;
  // Used by the first and the second page: first-page section.
  EXPECT_TRUE(g.documentNodes.count(RefKey{7, 0}));
  // Used by the second and third: shared, and in both pages' sets.
  EXPECT_TRUE(g.sharedNodes.count(RefKey{9, 0}));
  EXPECT_TRUE(g.perPageSets[2].count(RefKey{9, 0}));
  EXPECT_TRUE(g.perPageSets[3].count(RefKey{9, 0}));
  // The contents used by the first two pages likewise.
  EXPECT_TRUE(g.documentNodes.count(RefKey{6, 0}));
  // Without object streams: the main section numbered 1, 2, 3 ... in order,
  // the catalog after the number the writer keeps for itself.
  const size_t fp = g.firstSectionEnd;
  for (size_t i = fp; i < g.writeOrder.size(); ++i)
    EXPECT_EQ(g.renumbering.at(g.writeOrder[i].key()).number, i - fp + 1);
  EXPECT_EQ(g.renumbering.at(RefKey{1, 0}).number, static_cast<uint32_t>(g.mainSectionCount) + 2);
}

TEST(FastviewGroupingRules, RequestedFirstPage) {
  MemGrouped gr(ThreePages(), false, 3);
  ASSERT_TRUE(gr.ran);
  const CPDFGrouping& g = gr.g;
  EXPECT_EQ(g.firstPageIndex, 2u);
  EXPECT_EQ(g.firstPageRef.num, 5u);
  long pos = -1;
  for (size_t i = 0; i < g.writeOrder.size(); ++i)
    if (g.writeOrder[i].num == 5) pos = static_cast<long>(i);
  EXPECT_GE(pos, 0);
  EXPECT_LT(pos, static_cast<long>(g.firstSectionEnd));
  // The font of the second and third page is needed by the first one shown.
  EXPECT_TRUE(g.documentNodes.count(RefKey{9, 0}) || g.sharedNodes.count(RefKey{9, 0}));
}

TEST(FastviewGroupingRules, ObjectStreamNumbersAndOnePage) {
  MemGrouped three(ThreePages(), true);
  ASSERT_TRUE(three.ran);
  const CPDFGrouping& g = three.g;
  EXPECT_EQ(g.renumbering.at(RefKey{1, 0}).number, static_cast<uint32_t>(g.mainSectionCount) + 3);
  EXPECT_EQ(g.renumbering.at(g.writeOrder[g.firstSectionEnd].key()).number, 1u);
  // A one-page document starts its main section with an object stream.
  Grouped one(Corpus("newer_info"), true);
  ASSERT_TRUE(one.ran);
  ASSERT_LT(one.g.firstSectionEnd, one.g.writeOrder.size());
  EXPECT_TRUE(one.g.writeOrder[one.g.firstSectionEnd].kind & kKindObjStm);
}

TEST(FastviewGroupingRules, AnnotationsThumbnailsAndOpenAction) {
  Grouped gr(Corpus("outlines_prefs"), false);
  ASSERT_TRUE(gr.ran);
  const CPDFGrouping& g = gr.g;
  // The link on page 2 pointing at page 3 leaves page 3 in its own group.
  EXPECT_EQ(gr.GroupOf(gr.PagePos(2)), 2);
  EXPECT_EQ(gr.GroupOf(gr.Pos(10, 0)), 1);
  auto page2 = g.pageNodes.at(RefKey{7, 0});
  bool annot = false;
  for (const GroupNode* c : page2->children) annot |= c->objNum == 10 && c->kind == kKindAnnot;
  EXPECT_TRUE(annot);
  // The open action names a page directly: no node of its own.
  EXPECT_EQ(g.openActionKind, static_cast<uint32_t>(kKindPage));
  EXPECT_FALSE(g.hasOpenActionNode);
  EXPECT_TRUE(g.hasViewerPrefsNode);
  EXPECT_TRUE(g.outlinesFirst);
  EXPECT_TRUE(g.hasPageLabels);
  EXPECT_TRUE(g.hasStructTree);
  // Thumbnails are laid out with the document objects, after the shared ones.
  EXPECT_TRUE(g.hasThumbnails);
  EXPECT_GE(gr.Pos(6, 0), static_cast<long>(g.sharedEnd));
  EXPECT_GE(gr.Pos(33, 0), static_cast<long>(g.sharedEnd));
  // The outline objects come with the first page when the page mode shows them.
  Grouped first(Corpus("outlines_prefs"), false);
  for (long p : {first.Pos(20, 0), first.Pos(21, 0)}) EXPECT_GE(p, 0);
}

TEST(FastviewGroupingRules, CatalogInAnObjectStream) {
  Grouped gr(Corpus("hand_tree_objstm"), true);
  ASSERT_TRUE(gr.ran);
  const XrefEntry* root = gr.src.FindXref(gr.src.fileInfo.rootNum, gr.src.fileInfo.rootGen);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type(), 2);
  EXPECT_TRUE(gr.g.objectStreamCache.count(gr.src.fileInfo.rootNum));
  EXPECT_EQ(gr.g.currentPage, 4u);
}
