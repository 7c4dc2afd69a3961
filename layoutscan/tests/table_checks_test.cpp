// Tables the page's text does not bear out are dissolved before the text is built: many
// loose characters across a table, a table narrower than 35 and taller than 0.85 of the
// page, a cell narrower than 20 and taller than 0.75 of it.
#include <gtest/gtest.h>

#include "cell.h"
#include "fake_engine.h"
#include "page.h"

namespace table_checks_test {

using namespace LAYOUTSCAN;

struct TablePage {
  AnalyserTables owner;
  CPDFPage page;
  fake::FakeItems items;
  TablePage() {
    page.owner = &owner;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
  }
  // A table of one cell (a cell run, flag 0x800) at the box.
  void table(RectTD r) {
    auto* c = new CPDFCell(page.cellCounter++);
    c->box = CellBoxTD{r.y1, r.y2, r.x1, r.x2};
    c->flags |= 0x200;
    const LineOrderEntry key{r.y1, r.x1, 0, c->number};
    ASSERT_TRUE(page.registerCell(key, c));
    auto* t = new CPDFTable;
    t->flags |= 0x800;
    t->rect = r;
    t->addEntry(c->number);
    t->further[1] = 10;
    page.objectMap[page.objectCounter++] = t;
  }
  void text(const char16_t* s, float x, float y) {
    fake::TextSpec t;
    t.text = s;
    t.x = x;
    t.y = y;
    t.width = 6.0f * static_cast<float>(std::char_traits<char16_t>::length(s));
    PdfItemTD item = items.text(t);
    page.addTextItem(item);
  }
};

TEST(TableChecks, DoubtfulTablesAreDissolved) {
  struct Case {
    const char* what;
    RectTD table;
    int lines;          // loose lines of 40 characters across it
    bool kept;
  };
  const Case cases[] = {
      {"a table with a little loose text", {72, 100, 500, 300}, 2, true},
      {"over 300 loose characters across it", {72, 100, 500, 300}, 8, false},
      {"narrower than 35, taller than 0.85 of the page", {72, 20, 100, 800}, 0, false},
      {"narrower than 35 but short", {72, 20, 100, 300}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TablePage p;
    p.table(c.table);
    for (int i = 0; i < c.lines; ++i) p.text(u"abcdefghijabcdefghijabcdefghijabcdefghij", 80, 120 + 20.0f * i);
    p.page.dissolveDoubtfulTables();
    EXPECT_EQ(p.page.objectMap.size(), c.kept ? 1u : 0u);
  }
}

}  // namespace table_checks_test
