// Tables that ReportLab's Table flowable draws (tools/fixtures/layoutscan/
// make_layout_tables.py), read through the linked engine and put through the table steps
// of the page analysis: the ruled-table pass, and the stacked-rule search on pages where
// it finds no table; runs then go into the smallest cell holding them. Table, row and
// cell counts and cell boxes equal the generator's, each cell's runs read as the words
// pdftotext finds in it, and the written rows carry the generator's column boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyser.h"
#include "cell.h"
#include "fptest/json_lite.h"
#include "layout_objects.h"
#include "layoutscan/layoutscan_api.h"
#include "page_steps.h"
#include "record_reader.h"
#include "table_rows.h"
#include "textfuncs.h"

namespace {

using namespace LAYOUTSCAN;
using jsonlite::Value;

struct FixtureWord {
  float x0, y0, x1, y1;
  std::string text;
};

std::vector<FixtureWord> fixtureWords(const std::string& pdf, int page) {
  std::string q = "'";
  for (char c : pdf) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  q += "'";
  const std::string n = std::to_string(page);
  FILE* p = popen(("pdftotext -f " + n + " -l " + n + " -bbox-layout " + q + " -").c_str(), "r");
  std::string html;
  char buf[4096];
  size_t got;
  while (p && (got = std::fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, got);
  if (p) pclose(p);
  std::vector<FixtureWord> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    auto attr = [&](const char* name) {
      const size_t k = html.find(std::string(name) + "=\"", at);
      return std::strtof(html.c_str() + k + std::string(name).size() + 2, nullptr);
    };
    const size_t from = html.find('>', at) + 1;
    words.push_back({attr("xMin"), attr("yMin"), attr("xMax"), attr("yMax"), html.substr(from, html.find("</word>", from) - from)});
  }
  return words;
}

bool boxNear(const RectTD& a, const Value& b, float d) {
  return std::fabs(a.x1 - b[0].f()) < d && std::fabs(a.y1 - b[1].f()) < d && std::fabs(a.x2 - b[2].f()) < d &&
         std::fabs(a.y2 - b[3].f()) < d;
}

// The table steps of the page analysis as far as they are built: the ruled pass and,
// when it leaves no table, the stacked-rule search on the emptied page.
void runTableSteps(CPDFPage& page) {
  ASSERT_TRUE(page.prepareRuledTables());
  if (page.objectMap.empty()) {
    for (PositionedTD& p : page.cellPositions) delete p.object;
    for (auto& [n, r] : page.rowMap) delete r;
    page.cellPositions.clear();
    page.cellNumbers.clear();
    page.rowMap.clear();
    page.objectCounter = 0;
    page.findRuledTextTables();
  }
}

TEST(TableFixtures, ReportLabTablesAndTheirRecords) {
  setEngineCalls(nullptr);
  const std::string base = std::string(FORMPEN_TEST_DATA) + "/layout_tables";
  std::ifstream jf(base + ".json", std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(jf)), {});
  const Value truth = jsonlite::Reader(json).read();
  const std::string pdf = base + ".pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  const auto& pages = truth["pages"].array;
  ASSERT_EQ(Layoutscan_GetPageCount(h), static_cast<int>(pages.size()));
  for (size_t pn = 0; pn < pages.size(); ++pn) {
    SCOPED_TRACE("page " + std::to_string(pn + 1));
    ASSERT_EQ(steps::readEnginePage(*h, static_cast<int>(pn) + 1), 0);
    CPDFPage& page = h->page();
    runTableSteps(page);
    std::vector<CPDFTable*> tables;
    for (auto& [n, o] : page.objectMap)
      if (auto* t = dynamic_cast<CPDFTable*>(o)) tables.push_back(t);
    const auto& want = pages[pn]["tables"].array;
    ASSERT_EQ(tables.size(), want.size());

    std::multimap<float, CPDFCell*> bySize;
    for (PositionedTD& p : page.cellPositions) {
      auto* c = static_cast<CPDFCell*>(p.object);
      if (c->flags & 0x200) bySize.emplace((c->cellRight() - c->cellLeft()) * (c->cellBottom() - c->cellTop()), c);
    }
    for (auto& [n, run] : page.runMap)
      if (run && !(run->flags & 0x200)) page.attachRunToCell(run, n, bySize);
    const std::vector<FixtureWord> words = fixtureWords(pdf, static_cast<int>(pn) + 1);

    for (const Value& w : want) {
      const auto& cols = w["cols"].array;
      const auto& rows = w["rows"].array;
      const RectTD expected{cols.front().f(), rows.front().f(), cols.back().f(), rows.back().f()};
      // Between stacked rules the cells come from made rules: vertical ones at the
      // gutters' middles over the text's box grown by 5, separators 3 below each row's
      // baseline; so the outer rows end within 10 of the drawn rules.
      const bool stacked = w["kind"].ascii() == "stacked";
      const float slack = stacked ? 10 : 2;
      CPDFTable* t = nullptr;
      for (CPDFTable* c : tables)
        if (std::fabs(c->rect.x1 - expected.x1) < 2 && std::fabs(c->rect.y1 - expected.y1) < slack &&
            std::fabs(c->rect.x2 - expected.x2) < 2 && std::fabs(c->rect.y2 - expected.y2) < slack)
          t = c;
      std::string seen;
      for (CPDFTable* c : tables)
        seen += " (" + std::to_string(c->rect.x1) + "," + std::to_string(c->rect.y1) + "," + std::to_string(c->rect.x2) +
                "," + std::to_string(c->rect.y2) + ")";
      ASSERT_NE(t, nullptr) << expected.x1 << "," << expected.y1 << " among" << seen;
      SCOPED_TRACE("table at " + std::to_string(expected.x1) + "," + std::to_string(expected.y1));
      EXPECT_EQ(t->rowCount, static_cast<int32_t>(rows.size() - 1));
      EXPECT_EQ(t->columnCount, static_cast<int32_t>(cols.size() - 1));
      std::vector<CPDFCell*> cells;
      for (int32_t r : t->entries)
        for (int32_t n : static_cast<CPDFRow*>(page.rowMap.at(r))->cells) cells.push_back(page.cellByNumber(n));
      ASSERT_EQ(cells.size(), w["cells"].array.size());
      for (const Value& wc : w["cells"].array) {
        const Value& b = wc["box"];
        const CPDFCell* found = nullptr;
        for (const CPDFCell* c : cells) {
          if (!c) continue;
          const RectTD box{c->cellLeft(), c->cellTop(), c->cellRight(), c->cellBottom()};
          if (!stacked && boxNear(box, b, 2)) found = c;
          // Stacked: the drawn column edges, and the drawn row edges between rows.
          if (stacked && std::fabs(box.x1 - b[0].f()) < 2 && std::fabs(box.x2 - b[2].f()) < 2 &&
              std::fabs(box.y1 - b[1].f()) < (b[1].f() == expected.y1 ? slack : 2.f) &&
              std::fabs(box.y2 - b[3].f()) < (b[3].f() == expected.y2 ? slack : 2.f))
            found = c;
        }
        std::string ourBoxes;
        for (const CPDFCell* c : cells)
          if (c)
            ourBoxes += " (" + std::to_string(c->cellLeft()) + "," + std::to_string(c->cellTop()) + "," +
                        std::to_string(c->cellRight()) + "," + std::to_string(c->cellBottom()) + ")";
        ASSERT_NE(found, nullptr) << wc["text"].ascii() << " among" << ourBoxes;
        std::string theirs, ours;
        for (const FixtureWord& fw : words) {
          const float cx = (fw.x0 + fw.x1) / 2, cy = (fw.y0 + fw.y1) / 2;
          if (cx > b[0].f() && cx < b[2].f() && cy > b[1].f() && cy < b[3].f()) theirs += fw.text;
        }
        // A cell holding another table keeps none of its words.
        if (wc["text"].ascii().empty()) theirs.clear();
        for (int32_t r : found->runs)
          for (char16_t u : toUnits(page.runMap.at(r)->text))
            if (u != u' ') ours.push_back(static_cast<char>(u));
        EXPECT_EQ(ours, theirs) << wc["text"].ascii();
        EXPECT_EQ(theirs, wc["text"].ascii());
      }

      // The rows read back: a header, definitions and contents per row and the row end;
      // every column boundary one of the generator's (x 20, within 20 twips), the last
      // the table's right edge, and an unmerged row with all of them.
      page.sectionLeftMargin = 0;
      std::ostringstream out;
      ASSERT_TRUE(t->writeTable(out, &page, false));
      bool ok = false;
      const std::vector<records::Record> recs = records::readAll(out.str(), &ok);
      ASSERT_TRUE(ok);
      const std::vector<records::RowRecords> written = records::readRows(recs, &ok);
      ASSERT_TRUE(ok);
      ASSERT_EQ(written.size(), rows.size() - 1);
      const bool merged = w["cells"].array.size() != (rows.size() - 1) * (cols.size() - 1);
      for (const records::RowRecords& row : written) {
        EXPECT_EQ(row.left(), static_cast<int32_t>(expected.x1 * 20));
        const std::vector<int32_t> edges = row.rightEdges();
        ASSERT_FALSE(edges.empty());
        EXPECT_NEAR(edges.back(), expected.x2 * 20, 20);
        for (int32_t e : edges) {
          bool known = false;
          for (const Value& x : cols) known = known || std::fabs(e - x.f() * 20) <= 20;
          EXPECT_TRUE(known) << e;
        }
        if (!merged) {
          ASSERT_EQ(edges.size(), cols.size() - 1);
          for (size_t k = 0; k < edges.size(); ++k) EXPECT_NEAR(edges[k], cols[k + 1].f() * 20, 20);
        }
      }
      if (merged) {
        // The row under the cell merged downwards has an empty column where that cell is.
        ASSERT_EQ(written[1].rightEdges().size(), cols.size() - 1);
        EXPECT_EQ(written[1].definitions[0].i16(0) & 0x80, 0x80);
        EXPECT_EQ(written[0].rightEdges().size(), cols.size() - 2);
      }
    }
  }
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

// The word processor's tables of make_fodt_tables.py (a 4 x 3 grid, merged cells, shaded
// cells; boxes from pdfminer's reading of the borders): three tables of 12, 9 and 8
// cells, each label's cell at pdfminer's box holding the label, the rows written whole.
TEST(TableFixtures, LibreOfficeTables) {
  setEngineCalls(nullptr);
  const std::string base = std::string(FORMPEN_TEST_DATA) + "/layout_fodt_tables";
  std::ifstream jf(base + ".json", std::ios::binary);
  const Value truth = jsonlite::Reader(std::string((std::istreambuf_iterator<char>(jf)), {})).read();
  const std::string pdf = base + ".pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  ASSERT_EQ(truth["pages"].array.size(), 1u);
  ASSERT_EQ(steps::readEnginePage(*h, 1), 0);
  CPDFPage& page = h->page();
  runTableSteps(page);
  std::vector<size_t> sizes;
  std::multimap<float, CPDFCell*> bySize;
  std::vector<CPDFTable*> tables;
  for (auto& [n, o] : page.objectMap)
    if (auto* t = dynamic_cast<CPDFTable*>(o)) {
      tables.push_back(t);
      size_t k = 0;
      for (int32_t r : t->entries)
        for (int32_t c : static_cast<CPDFRow*>(page.rowMap.at(r))->cells) {
          CPDFCell* cell = page.cellByNumber(c);
          ASSERT_NE(cell, nullptr);
          bySize.emplace((cell->cellRight() - cell->cellLeft()) * (cell->cellBottom() - cell->cellTop()), cell);
          ++k;
        }
      sizes.push_back(k);
    }
  EXPECT_EQ(sizes, (std::vector<size_t>{12, 9, 8}));
  for (auto& [n, run] : page.runMap)
    if (run && !(run->flags & 0x200)) page.attachRunToCell(run, n, bySize);
  for (const Value& c : truth["pages"][0]["cells"].array) {
    const std::string label = c["label"].ascii();
    const CPDFCell* found = nullptr;
    for (auto& [size, cell] : bySize)
      if (boxNear(RectTD{cell->cellLeft(), cell->cellTop(), cell->cellRight(), cell->cellBottom()}, c["box"], 1.5f))
        found = cell;
    ASSERT_NE(found, nullptr) << label;
    std::string ours;
    for (int32_t r : found->runs)
      for (char16_t u : toUnits(page.runMap.at(r)->text))
        if (u != u' ') ours.push_back(static_cast<char>(u));
    EXPECT_EQ(ours, label);
  }
  for (CPDFTable* t : tables) {
    std::ostringstream out;
    ASSERT_TRUE(t->writeTable(out, &page, true));
    bool ok = false;
    const auto rows = records::readRows(records::readAll(out.str()), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(static_cast<int32_t>(rows.size()), t->rowCount);
    for (const auto& row : rows) EXPECT_EQ(row.left(), 0);
  }
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

}  // namespace
