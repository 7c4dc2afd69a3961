// Columns and sections over the linked engine: the generated pages of
// make_layout_columns.py (ReportLab frames, and a LibreOffice export of a section of two
// columns) give the generator's bands, and their sections' columns lie at the
// generator's frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyser.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "page_steps.h"

namespace columns_engine_test {

using namespace LAYOUTSCAN;
using jsonlite::Value;

// A path that cannot be opened gives an empty string here, with no failure of its own.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds the open handle and its stream for one test and closes both when it goes out of scope.
// References from read() and h->page() must not be used after that.
struct Doc {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  explicit Doc(const std::string& name) {
    setEngineCalls(nullptr);
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/" + name;
    int need = -1;
    // EXPECT and not ASSERT: a failing ASSERT returns from the function, which GoogleTest does not
    // allow in a constructor.
    EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    EXPECT_GE(Layoutscan_GetPageCount(h), 1);
  }
  ~Doc() { Layoutscan_ClosePdfFileFname(h, in); }
  // Only loads the page; the analysis is a separate call, so that bandsOf can stop after the text
  // model while the tests run the whole of analysePageModel.
  CPDFPage& read(int number) {
    EXPECT_EQ(steps::readEnginePage(*h, number), 0);
    return h->page();
  }
};

// The column count of each band, from the top of the page down: {1, 2, 1} is a full-width band,
// one of two columns and a full-width one again. It reads the page itself, so a test that wants
// the complete analysis reads the page once more afterwards.
std::vector<int32_t> bandsOf(Doc& d, int number) {
  d.read(number);
  d.h->analyseTextModel();
  std::vector<int32_t> bands;
  SectionCandidates candidates;
  EXPECT_TRUE(d.h->measureColumnBands(d.h->page(), bands, candidates));
  return bands;
}

// Each band of the truth is a section of its column count whose columns lie at the
// truth's frames along the lines (within 2 points), in order down the page.
void expectSections(const CPDFPage& page, const Value& truth) {
  const Value& bands = truth["bands"];
  // Guards the indexing below, since bands[k++] runs in step with the map. A failing ASSERT leaves
  // only this function; the calling test goes on.
  ASSERT_EQ(page.sectionMap.size(), bands.array.size());
  size_t k = 0;
  float previousBottom = 0;
  // The map's order must be the order down the page, as sections are matched to bands by position
  // and not by their keys.
  for (const auto& [n, s] : page.sectionMap) {
    SCOPED_TRACE(k);
    const Value& band = bands[k++];
    const Value& frames = band["frames"];
    ASSERT_EQ(s->columnCount, static_cast<int32_t>(band["columns"].f()));
    ASSERT_EQ(s->columns.size(), frames.array.size());
    size_t c = 0;
    for (const auto& [cn, column] : s->columns) {
      // A frame is a pair of left and right edge; heights are not compared with the truth, only
      // with the section above.
      EXPECT_NEAR(column.box.x1, frames[c][0].f(), 2.0);
      EXPECT_NEAR(column.box.x2, frames[c][1].f(), 2.0);
      EXPECT_GE(column.box.y1, previousBottom);
      ++c;
    }
    // Updated once the section is done, so columns side by side are never compared with each
    // other. The lowest column counts, with 1 point of overlap allowed: columns ending at 300 and
    // 340 let the next section start at 339.
    for (const auto& [cn, column] : s->columns) previousBottom = std::max(previousBottom, column.box.y2 - 1);
  }
}

TEST(ColumnsEngine, HeadingTwoColumnsAndATable) {
  const Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_columns.json")).read();
  Doc d("layout_columns.pdf");
  EXPECT_EQ(bandsOf(d, 1), (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(bandsOf(d, 2), (std::vector<int32_t>{3}));
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    CPDFPage& page = d.read(number);
    d.h->analysePageModel();
    // Pages are numbered from 1 but the array of the truth starts at 0, so page 2 is entry 1.
    expectSections(page, truth["pages"][static_cast<size_t>(number - 1)]);
    // 0x40 is the flag that the note beside the column carries in the test of page 3; no area of
    // these pages may have it.
    for (auto& [n, a] : page.areaMap) EXPECT_FALSE(a->flags & 0x40) << n;
  }
}

TEST(ColumnsEngine, LibreOfficeSectionOfTwoColumns) {
  const Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_fodt_columns.json")).read();
  Doc d("layout_fodt_columns.pdf");
  EXPECT_EQ(bandsOf(d, 1), (std::vector<int32_t>{1, 2, 1}));
  CPDFPage& page = d.read(1);
  d.h->analysePageModel();
  expectSections(page, truth["pages"][0]);
}

TEST(ColumnsEngine, ANoteBesideTheColumnLeavesTheFlow) {
  const Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_columns.json")).read();
  const Value& note = truth["pages"][2]["note"];
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.read(3);
  d.h->analysePageModel();
  // Found by its horizontal extent alone, within 1 point of the note's left and right edges; if
  // several areas fit, the last one is taken.
  const CPDFArea* noteArea = nullptr;
  for (auto& [n, a] : page.areaMap)
    if (a->rect.x1 >= note[0].f() - 1 && a->rect.x2 <= note[2].f() + 1) noteArea = a;
  ASSERT_NE(noteArea, nullptr);
  EXPECT_TRUE(noteArea->flags & 0x40);
  expectSections(page, truth["pages"][2]);
  // Its frame is enlisted with the note's paragraphs, and written with the page's shapes.
  ASSERT_EQ(page.outputItems.size(), 1u);
  EXPECT_EQ(page.outputItems[0].kind, 5);
  EXPECT_EQ(page.outputItems[0].list, noteArea->paragraphIndices);
  EXPECT_TRUE(d.h->emitOutputOrder());
  // Must follow emitOutputOrder: file_size throws when the file does not exist.
  EXPECT_GT(std::filesystem::file_size(d.h->shapePath()), 8u);
}

TEST(ColumnsEngine, VerticalAreasReadRightToLeft) {
  const Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_columns.json")).read();
  const Value& blocks = truth["pages"][3]["blocks"];
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.read(4);
  d.h->analysePageModel();
  ASSERT_LT(page.directionBalance, 0);
  // Every area lies in a block of the generator, and the position order runs from the
  // right; the section's column takes them in that order.
  ASSERT_GE(page.areaPositions.size(), blocks.array.size());
  // Collects the area numbers in position order, to be compared at the end with the list the
  // section's column holds.
  std::vector<int32_t> order;
  // Larger than any coordinate on the page, so the first area passes.
  float previous = 1e9f;
  std::set<size_t> seen;
  for (const PositionedTD& p : page.areaPositions) {
    const auto* a = static_cast<const CPDFArea*>(p.object);
    // Strict, so areas may not even touch across the page: after one spanning 400 to 450 the next
    // must end left of 400.
    EXPECT_LT(a->rect.x2, previous);
    previous = a->rect.x1;
    bool inBlock = false;
    for (size_t b = 0; b < blocks.array.size(); ++b)
      if (a->rect.x1 >= blocks[b][0].f() - 4 && a->rect.x2 <= blocks[b][1].f() + 4) {
        inBlock = true;
        // A block may be split into several areas, hence the set: it counts blocks reached, and
        // the check after the loop shows that none was left without an area.
        seen.insert(b);
      }
    EXPECT_TRUE(inBlock) << a->rect.x1;
    order.push_back(a->number);
  }
  EXPECT_EQ(seen.size(), blocks.array.size());
  ASSERT_EQ(page.sectionMap.size(), 1u);
  EXPECT_EQ(page.sectionMap.begin()->second->columns.at(0).areas, order);
}

// What the analysis made of a page, as text: areas, shape groups, sections.
std::string summary(const CPDFPage& page) {
  // Numbers go out with the stream's default six significant digits, so smaller differences do not
  // count as a change.
  std::ostringstream o;
  for (const PositionedTD& p : page.areaPositions) {
    const auto* a = static_cast<const CPDFArea*>(p.object);
    o << "A" << a->number << ' ' << a->flags << ' ' << a->columnCount << ' ' << a->rect.x1 << ' ' << a->rect.y1 << ' '
      << a->rect.x2 << ' ' << a->rect.y2 << ';';
  }
  for (const auto& [n, g] : page.shapeGroups) o << "G" << n << ' ' << g.box.x1 << ' ' << g.box.y1 << ' ' << g.items.size() << ';';
  for (const auto& [n, s] : page.sectionMap) {
    o << "S" << n << ' ' << s->columnCount;
    for (const auto& [c, col] : s->columns) {
      o << " [";
      for (int32_t a : col.areas) o << a << ',';
      o << ']';
    }
    o << ';';
  }
  for (const auto& [n, p] : page.paragraphMap) o << "P" << n << ' ' << p->spacingA << ' ' << p->spacingB << ';';
  o << page.marginLeft << ' ' << page.marginTop << ' ' << page.marginRight << ' ' << page.marginBottom;
  return o.str();
}

// The second reading on the same handle shows that nothing left over from the first analysis
// changes the result; the second handle, taken through the same pages, shows that it does not
// depend on the handle.
TEST(ColumnsEngine, SamePageSameResult) {
  Doc a("layout_columns.pdf"), b("layout_columns.pdf");
  for (int number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    a.read(number);
    a.h->analysePageModel();
    const std::string first = summary(a.h->page());
    a.read(number);
    a.h->analysePageModel();
    EXPECT_EQ(summary(a.h->page()), first);
    b.read(number);
    b.h->analysePageModel();
    EXPECT_EQ(summary(b.h->page()), first);
    // Only sections write a capital S, so this rules out that the summaries agree merely because
    // no section was found.
    EXPECT_NE(first.find('S'), std::string::npos);
  }
}

TEST(ColumnsEngine, RebuildKeepsImagesAndGraphicsInOrder) {
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.read(3);
  d.h->analysePageModel();
  ASSERT_FALSE(page.lineMap.empty());
  // First-pass items (numbered 900 on) among images and graphics.
  page.outputItems.clear();
  // The size is taken before each item is added, so kinds 3, 11, 1, 21 become 900, 901, 902, 903.
  // The high numbers tell these items from those the rebuild adds itself.
  for (int32_t kind : {3, 11, 1, 21, 4, 5, 11, 6, 2})
    page.outputItems.emplace_back(kind, 900 + static_cast<int32_t>(page.outputItems.size()));
  page.runMap.begin()->second->flags |= 0x600;  // put into a frame's group
  // The second-pass bit is clear before the call, so the check after it shows that the rebuild
  // does not leave it set.
  d.h->options = 0;
  d.h->rebuildPage(page);
  EXPECT_EQ(d.h->options & kOptSecondPass, 0u);
  std::vector<std::pair<int32_t, int32_t>> kept;
  for (const KeyedListTD& k : page.outputItems) {
    if (k.number >= 900) kept.emplace_back(k.kind, k.number);
    if (k.number >= 900) { EXPECT_TRUE(k.kind == 11 || k.kind == 21) << k.kind; }
  }
  // Kinds 11 and 21 survive in their old order, with numbers unchanged; the six items of other
  // kinds are gone.
  EXPECT_EQ(kept, (std::vector<std::pair<int32_t, int32_t>>{{11, 901}, {21, 903}, {11, 906}}));
  EXPECT_EQ(page.runMap.begin()->second->flags & 0x600, 0u);
  // The text is built again: lines, paragraphs, areas and one section of one column.
  EXPECT_FALSE(page.lineMap.empty());
  EXPECT_FALSE(page.areaMap.empty());
  ASSERT_EQ(page.sectionMap.size(), 1u);
  EXPECT_EQ(page.sectionMap.begin()->second->columnCount, 1);
}

}  // namespace columns_engine_test
