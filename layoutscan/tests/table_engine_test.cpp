// Ruled tables over the linked engine's items of the generated grid pages: one table per
// grid with the generator's rows, columns and cell boxes, and each cell's runs reading
// as the words pdftotext -bbox-layout finds inside the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analyser.h"
#include "cell.h"
#include "engine_calls.h"
#include "fptest/json_lite.h"
#include "layout_objects.h"
#include "layoutscan/layoutscan_api.h"
#include "page_steps.h"
#include "table_rows.h"
#include "textfuncs.h"

namespace {

using namespace LAYOUTSCAN;
using jsonlite::Value;

// A file that cannot be opened reads as an empty string, not as an error.
std::string gridFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The box is in pdftotext's page coordinates, y growing downwards, so it compares directly with
// the generator's cell boxes.
struct PeerWord {
  float x0, y0, x1, y1;
  std::string text;
};

// Runs pdftotext on the one page and scans its markup for word tags. If the tool cannot be started
// or prints nothing, the list is empty, and the test then fails where it expects words in each
// cell.
std::vector<PeerWord> peerWords(const std::string& pdf, int page) {
  std::string q = "'";
  // Quotes the path for the shell: a quote inside it closes the string, adds an escaped quote and
  // opens it again, so a'b becomes 'a'\''b'.
  for (char c : pdf) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  q += "'";
  const std::string n = std::to_string(page);
  FILE* p = popen(("pdftotext -f " + n + " -l " + n + " -bbox-layout " + q + " -").c_str(), "r");
  std::string html;
  char buf[4096];
  size_t got;
  while (p && (got = std::fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, got);
  if (p) pclose(p);
  std::vector<PeerWord> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    auto attr = [&](const char* name) {
      const size_t k = html.find(std::string(name) + "=\"", at);
      // Skips the name, the equals sign and the opening quote (4 + 2 characters for xMin); strtof
      // stops at the closing quote.
      return std::strtof(html.c_str() + k + std::string(name).size() + 2, nullptr);
    };
    const size_t from = html.find('>', at) + 1;
    // The text is taken as it stands in the markup, entities undecoded, so the comparison relies
    // on labels without characters such as & or <.
    words.push_back({attr("xMin"), attr("yMin"), attr("xMax"), attr("yMax"), html.substr(from, html.find("</word>", from) - from)});
  }
  return words;
}

TEST(TableEngine, GridPagesGiveTheirTables) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_grids.pdf";
  const std::string json = gridFile(std::string(FORMPEN_TEST_DATA) + "/layout_grids.json");
  const Value truth = jsonlite::Reader(json).read();
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  ASSERT_GE(Layoutscan_GetPageCount(h), 5);
  // The upright grids: a full grid, one of broken, dashed and doubled rules, one of
  // dotted rules, and shaded cells.
  for (int number : {1, 2, 3, 5}) {
    SCOPED_TRACE(number);
    // The engine counts pages from 1 and the JSON array from 0: page 5 has its cells in pages[4].
    const Value& cells = truth["pages"][static_cast<size_t>(number - 1)]["cells"];
    ASSERT_EQ(steps::readEnginePage(*h, number), 0);
    CPDFPage& page = h->page();
    ASSERT_GT(page.textCounter, 0);
    ASSERT_TRUE(page.prepareRuledTables());
    std::vector<CPDFTable*> tables;
    for (auto& [n, o] : page.objectMap)
      if (auto* t = dynamic_cast<CPDFTable*>(o)) tables.push_back(t);
    ASSERT_EQ(tables.size(), 1u);
    // Distinct cell tops and lefts, rounded to whole units, give the expected row and column
    // counts; 12 cells sharing 4 tops and 3 lefts mean 4 rows of 3 columns.
    std::set<int> tops, lefts;
    for (const Value& c : cells.array) {
      tops.insert(static_cast<int>(std::lround(c[1].f())));
      lefts.insert(static_cast<int>(std::lround(c[0].f())));
    }
    const CPDFTable& t = *tables[0];
    EXPECT_EQ(t.rowCount, static_cast<int32_t>(tops.size()));
    EXPECT_EQ(t.columnCount, static_cast<int32_t>(lefts.size()));
    // Takes the first listed cell as the table's top left corner and the last as its bottom right,
    // so the JSON's cell order matters here.
    EXPECT_NEAR(t.rect.x1, cells[0][0].f(), 1.5);
    EXPECT_NEAR(t.rect.y1, cells[0][1].f(), 1.5);
    EXPECT_NEAR(t.rect.x2, cells[cells.array.size() - 1][2].f(), 1.5);
    EXPECT_NEAR(t.rect.y2, cells[cells.array.size() - 1][3].f(), 1.5);

    // The table's cells: the generator's boxes, and the runs placed in them.
    std::multimap<float, CPDFCell*> bySize;
    std::vector<CPDFCell*> tableCells;
    for (int32_t r : t.entries) {
      // The entries are looked up as row numbers, which holds for a table made of rows; at()
      // throws on a number without a row.
      auto* row = static_cast<CPDFRow*>(page.rowMap.at(r));
      for (int32_t n : row->cells) {
        CPDFCell* c = page.cellByNumber(n);
        ASSERT_NE(c, nullptr);
        tableCells.push_back(c);
        // Keyed by area so that iteration meets smaller cells first; a multimap, because cells of
        // a grid often share one size.
        bySize.emplace((c->cellRight() - c->cellLeft()) * (c->cellBottom() - c->cellTop()), c);
      }
    }
    ASSERT_EQ(tableCells.size(), cells.array.size());
    // Runs only after the cell check above, when bySize holds all the table's cells. Runs already
    // flagged 0x200 are passed over.
    for (auto& [n, run] : page.runMap)
      if (run && !(run->flags & 0x200)) page.attachRunToCell(run, n, bySize);
    const std::vector<PeerWord> words = peerWords(pdf, number);
    for (const Value& box : cells.array) {
      const CPDFCell* found = nullptr;
      for (const CPDFCell* c : tableCells)
        if (std::fabs(c->cellLeft() - box[0].f()) < 1.5f && std::fabs(c->cellTop() - box[1].f()) < 1.5f &&
            std::fabs(c->cellRight() - box[2].f()) < 1.5f && std::fabs(c->cellBottom() - box[3].f()) < 1.5f)
          found = c;
      ASSERT_NE(found, nullptr) << box[0].f() << "," << box[1].f();
      std::string theirs, ours;
      for (const PeerWord& w : words) {
        // A word belongs to the cell holding its centre, so one from x 70 to 90 counts for a cell
        // starting at 72 although its box sticks out.
        const float cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
        if (cx > box[0].f() && cx < box[2].f() && cy > box[1].f() && cy < box[3].f()) theirs += w.text;
      }
      // Spaces are dropped because pdftotext's words carry none; the runs must still be in reading
      // order for the joined strings to agree.
      for (int32_t r : found->runs)
        for (char16_t u : toUnits(page.runMap.at(r)->text))
          if (u != u' ') ours.push_back(static_cast<char>(u));
      EXPECT_EQ(ours, theirs) << box[0].f() << "," << box[1].f();
      // Without this, two empty strings would pass as equal.
      EXPECT_FALSE(theirs.empty());
    }
  }
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

}  // namespace
