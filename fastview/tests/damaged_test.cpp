// Damaged and hostile sources end with their open code or a linearizer
// error, and the grouping of those that open ends too.
#include "grouping.h"
#include "test_support.h"

using namespace fvtest;

namespace {

// Opens and groups; the code, or -1 for a thrown linearizer error.
int OpenAndGroup(const std::string& bytes, bool& grouped) {
  grouped = false;
  try {
    MemSource m(bytes, "not the password");
    int code = m.Open();
    if (code != kReadNotLinearized && code != kReadLinearized) return code;
    for (bool compress : {false, true}) {
      CPDFGrouping g;
      g.compressObjects = compress;
      g.SelectFirstPage(&m.src->pageList, &m.src->pageMap, 0);
      g.SetOutlineList(&m.src->outlineObjects, m.src->catalog.useOutlines);
      grouped = g.Run(*m.src, m.src->fileInfo, m.src->fileInfo.rootNum, m.src->fileInfo.rootGen, 0);
    }
    return code;
  } catch (PDFLinearizeErr) {
    return -1;
  }
}

}  // namespace

TEST(FastviewDamaged, EachEndsWithItsCode) {
  int checked = 0;
  for (const std::string& l : Lines(ReadFile(DataPath("damaged/expect.txt")))) {
    std::istringstream in(l);
    std::string name, code;
    if (!(in >> name >> code) || code.rfind("lpd:", 0) == 0) continue;
    SCOPED_TRACE(name);
    bool grouped = false;
    EXPECT_EQ(OpenAndGroup(ReadFile(DataPath("damaged/" + name + ".pdf")), grouped), std::stoi(code));
    if (std::stoi(code) == kReadNotLinearized) {
      EXPECT_TRUE(grouped);
    }
    ++checked;
  }
  EXPECT_GE(checked, 18);
}

TEST(FastviewDamaged, CyclesAreWalkedOnce) {
  // /Kids back to the root: refused, after walking each node once.
  MemSource kids(ReadFile(DataPath("damaged/parent_cycle.pdf")));
  EXPECT_EQ(kids.Open(), kReadNotPdf);
  // Outline items whose /Next and /Prev point at each other: each item once.
  MemSource outline(ReadFile(DataPath("damaged/outline_cycle.pdf")));
  ASSERT_EQ(outline.Open(), kReadNotLinearized);
  EXPECT_EQ(outline.src->walkedItems.size(), 3u);
  // A /Prev back to its own section ends the chain there; two sections naming each other are both read.
  MemSource prev(ReadFile(DataPath("damaged/prev_self.pdf")));
  EXPECT_EQ(prev.Open(), kReadNotPdf);
  EXPECT_EQ(prev.src->fileInfo.visitedSections.size(), 1u);
  MemSource pair(ReadFile(DataPath("damaged/prev_cycle.pdf")));
  EXPECT_EQ(pair.Open(), kReadNotLinearized);
  EXPECT_EQ(pair.src->fileInfo.visitedSections.size(), 2u);
}

TEST(FastviewDamaged, CutAndChangedCorpusFiles) {
  // Every corpus file cut short, and with bytes changed, ends.
  for (const char* name : {"hand_tree", "hand_tree_objstm", "outlines_prefs_aes256", "xref_generations",
                           "hand_tree_linear", "cairo_pages_objstm"}) {
    const std::string bytes = ReadFile(DataPath(std::string("corpus/") + name + ".pdf"));
    for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 40}) {
      bool grouped;
      OpenAndGroup(bytes.substr(0, cut), grouped);
    }
    for (size_t at = 7; at < bytes.size(); at += bytes.size() / 23 + 1) {
      std::string changed = bytes;
      changed[at] = changed[at] == '0' ? ']' : '0';
      bool grouped;
      OpenAndGroup(changed, grouped);
    }
  }
  SUCCEED();
}

// An entry whose offset finds another object's header: the objects found in
// the file stand in for the table, and every entry leads to its own object.
TEST(FastviewGroupingRules, HeaderNamingAnotherObjectIsRecovered) {
  std::string file = ReadFile(DataPath("corpus/newer_info.pdf"));
  const size_t font = file.find("5 0 obj");
  const size_t contents = file.find("4 0 obj");
  char want[32], put[32];
  std::snprintf(want, sizeof want, "%010zu 00000 n", contents);
  std::snprintf(put, sizeof put, "%010zu 00000 n", font);
  const size_t at = file.find(want);
  ASSERT_NE(at, std::string::npos);
  file.replace(at, std::strlen(want), put);
  MemSource m(file);
  ASSERT_EQ(m.Open(), kReadNotLinearized);
  const XrefEntry* e = m.src->fileInfo.FindXref(4, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->offset, contents);
  CPDFGrouping g;
  g.SelectFirstPage(&m.src->pageList, &m.src->pageMap, 0);
  g.SetOutlineList(&m.src->outlineObjects, false);
  g.Run(*m.src, m.src->fileInfo, m.src->fileInfo.rootNum, m.src->fileInfo.rootGen, 0);
}
