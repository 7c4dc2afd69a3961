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
