// The Layoutscan_ calls over a scripted engine: life cycle, passwords, page checks,
// the work folder, and the rectangle queries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyser.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "layoutscan/layoutscan_api.h"

namespace {

namespace fs = std::filesystem;
using fake::seg;

struct Opened {
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  int needPassword = -1;
  int rc = -1;
  explicit Opened(int options = 1) { rc = Layoutscan_OpenPdfFile(&h, &stream, &needPassword, 0, nullptr, options, nullptr); }
  ~Opened() { Layoutscan_ClosePdfFile(h); }
};

TEST(Api, OpenBeginsAndCloseRemovesTheWorkFolder) {
  fake::FakeEngine engine;
  engine.doc.pages.resize(3);
  std::string folder;
  {
    Opened o;
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(o.needPassword, 0);
    EXPECT_EQ(engine.calls["FileBegin"], 1);
    EXPECT_EQ(Layoutscan_GetPageCount(o.h), 3);
    folder = o.h->folder();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* p : {Layoutscan_GetContents(o.h), Layoutscan_GetShapeContents(o.h), Layoutscan_GetDrawContents(o.h)}) {
      EXPECT_EQ(fs::path(p).parent_path(), fs::path(folder).parent_path());
      EXPECT_TRUE(fs::exists(p)) << p;
    }
    // An image the analyser wrote beside them goes with them.
    std::ofstream(o.h->page().imagePrefix + "1.png") << "x";
    Opened other;
    EXPECT_NE(other.h->folder(), folder);
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(engine.open, 0);
  EXPECT_EQ(engine.calls["FileEnd"], 2);
}

TEST(Api, FinishDeletesEmptyWorkFiles) {
  fake::FakeEngine engine;
  Opened o;
  const std::string text = Layoutscan_GetContents(o.h);
  EXPECT_EQ(Layoutscan_Finish(o.h), 0);
  EXPECT_STREQ(Layoutscan_GetContents(o.h), "");
  EXPECT_STREQ(Layoutscan_GetShapeContents(o.h), "");
  EXPECT_STREQ(Layoutscan_GetDrawContents(o.h), "");
  EXPECT_FALSE(fs::exists(text));
}

TEST(Api, PasswordRoad) {
  fake::FakeEngine engine;
  engine.doc.password = "secret";
  engine.doc.pages.resize(2);
  Opened o;
  ASSERT_EQ(o.rc, 0);
  EXPECT_EQ(o.needPassword, 1);
  EXPECT_EQ(engine.calls["FileBegin"], 0);
  // Unbegun: no page count, no page calls, and no mode but 1 with a password begins it.
  EXPECT_EQ(Layoutscan_GetPageCount(o.h), -1);
  PointList pts{{10, 10}};
  RectArray out;
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &pts, &out), LAYOUTSCAN_NEED_PASSWORD);
  // Another mode or an empty password does nothing and answers 0; the document stays unbegun.
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 2, "secret"), 0);
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 1, ""), 0);
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 1, nullptr), 0);
  EXPECT_EQ(engine.calls["FileBegin"], 0);
  EXPECT_EQ(Layoutscan_GetPageCount(o.h), -1);
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 1, "wrong"), 5002);
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 1, "secret"), 0);
  EXPECT_EQ(Layoutscan_GetPageCount(o.h), 2);
  EXPECT_EQ(Layoutscan_GetPassword(o.h, 2, ""), 0);  // begun: nothing more to do
  EXPECT_EQ(Layoutscan_IsOwnerPassword(o.h, "secret"), 1);
  EXPECT_EQ(Layoutscan_IsOwnerPassword(o.h, "nope"), 0);
  EXPECT_EQ(out.size(), 0);
}

TEST(Api, WithheldRights) {
  struct Case {
    int openResult;
    uint8_t copyProtected;
  } cases[] = {{0, 0}, {3100 + 0x10, 1}, {3100 + 0x4, 0}, {3100 + 0x14, 1}};
  for (const Case& c : cases) {
    fake::FakeEngine engine;
    engine.doc.openResult = c.openResult;
    Opened o;
    EXPECT_EQ(o.rc, 0) << c.openResult;
    EXPECT_EQ(Layoutscan_IsCopyProtected(o.h), c.copyProtected) << c.openResult;
  }
}

TEST(Api, EngineFailureAtOpenIsReported) {
  fake::FakeEngine engine;
  engine.doc.openResult = 1001;
  Opened o;
  EXPECT_EQ(o.rc, 1001);
  ASSERT_NE(o.h, nullptr);  // kept for the close
  EXPECT_EQ(Layoutscan_GetPageCount(o.h), -1);
}

TEST(Api, FnameOpenOfAMissingFileLeavesNothingBehind) {
  fake::FakeEngine engine;
  engine.doc.openResult = 1002;
  CLayoutscan* h = nullptr;
  std::istream* s = nullptr;
  int need = 0;
  EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &s, "/nonexistent/x y.pdf", &need, 0, nullptr, 1, nullptr), 1002);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(engine.open, 0);
}

TEST(Api, NullHandlesAndBadPages) {
  EXPECT_EQ(Layoutscan_ClosePdfFile(nullptr), 0);
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(nullptr, nullptr), 13);
  EXPECT_EQ(Layoutscan_GetPassword(nullptr, 1, "x"), LAYOUTSCAN_NO_HANDLE);
  EXPECT_EQ(Layoutscan_GetPageCount(nullptr), -1);
  PointList pts{{1, 1}};
  RectArray out;
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(nullptr, 1, &pts, &out), LAYOUTSCAN_NO_HANDLE);
  float a[2] = {0, 0}, b[2] = {1, 1};
  int count = -7;
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPageByRect(nullptr, 1, a, b, &count, &out), LAYOUTSCAN_NO_HANDLE);
  EXPECT_EQ(Layoutscan_Finish(nullptr), LAYOUTSCAN_NO_HANDLE);
  EXPECT_EQ(Layoutscan_GetContents(nullptr), nullptr);

  fake::FakeEngine engine;
  engine.doc.pages.resize(2);
  Opened o;
  // Before the count every page is out of range.
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &pts, &out), 2000);
  ASSERT_EQ(Layoutscan_GetPageCount(o.h), 2);
  for (int page : {0, -1, 3}) {
    EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, page, &pts, &out), 2000) << page;
    EXPECT_EQ(Layoutscan_GetIndicateRectOfPageByRect(o.h, page, a, b, &count, &out), 2000) << page;
  }
  EXPECT_EQ(engine.pageCalls(), 0);
  EXPECT_EQ(out.size(), 0);
  EXPECT_EQ(count, -7);
}

// A 3 x 3 grid of 100 x 50 boxes from (100, 200), drawn as rectangles, with text after.
std::vector<PdfItemTD> gridPage(fake::FakeItems& items) {
  std::vector<PdfItemTD> page;
  fake::TextSpec heading;
  heading.text = u"Table";
  heading.x = 100;
  heading.y = 150;
  page.push_back(items.text(heading));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const float x = 100 + 100.0f * c, y = 200 + 50.0f * r;
      page.push_back(items.path({seg(2, x, y, x + 100, y + 50)}, 9));
    }
  for (int i = 0; i < 3; ++i) {
    fake::TextSpec t;
    t.text = u"cell";
    t.x = 110 + 100.0f * i;
    t.y = 230;
    page.push_back(items.text(t));
  }
  return page;
}

TEST(Api, PointQueriesGiveTheCellAndASecondQueryReadsNothing) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  engine.doc.pages = {gridPage(items), {}};
  Opened o;
  ASSERT_EQ(Layoutscan_GetPageCount(o.h), 2);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      PointList pts{{150.0f + 100 * c, 225.0f + 50 * r}};
      RectArray out;
      ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &pts, &out), 0);
      ASSERT_EQ(out.size(), 1) << r << c;
      EXPECT_FLOAT_EQ(out[0].x1, 100.0f + 100 * c);
      EXPECT_FLOAT_EQ(out[0].y1, 200.0f + 50 * r);
      EXPECT_FLOAT_EQ(out[0].x2, 200.0f + 100 * c);
      EXPECT_FLOAT_EQ(out[0].y2, 250.0f + 50 * r);
    }
  EXPECT_EQ(engine.calls["PageBegin"], 1);
  EXPECT_EQ(engine.calls["PageEnd"], 1);
  int calls = 0;
  for (const auto& [name, n] : engine.calls) calls += n;
  PointList again{{150, 225}};
  RectArray out;
  ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &again, &out), 0);
  int after = 0;
  for (const auto& [name, n] : engine.calls) after += n;
  EXPECT_EQ(after, calls);
  // Outside every box, and on a page without rules.
  for (int page : {1, 2}) {
    PointList pts{{50, 50}};
    RectArray out;
    ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, page, &pts, &out), 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].x1, -1);
    EXPECT_EQ(out[0].y2, -1);
  }
}

TEST(Api, DragGivesTheBoxesInsideInEitherCornerOrder) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  engine.doc.pages = {gridPage(items)};
  Opened o;
  ASSERT_EQ(Layoutscan_GetPageCount(o.h), 1);
  struct Case {
    float from[2], to[2];
    int expected;
  } cases[] = {
      {{90, 190}, {410, 360}, 9},   // all
      {{410, 360}, {90, 190}, 9},   // corners swapped
      {{90, 190}, {300, 250}, 2},   // the first two of the top row
      {{100, 200}, {200, 250}, 1},  // bounds inclusive
      {{90, 360}, {410, 190}, 0},   // the other diagonal
      {{101, 201}, {410, 360}, 4},   // the boxes below and right of a cut
  };
  for (const Case& c : cases) {
    RectArray out;
    int count = -1;
    ASSERT_EQ(Layoutscan_GetIndicateRectOfPageByRect(o.h, 1, c.from, c.to, &count, &out), 0);
    EXPECT_EQ(out.size(), c.expected) << c.from[0] << "," << c.from[1];
    EXPECT_EQ(count, out.size());
  }
  EXPECT_EQ(engine.calls["PageBegin"], 1);
}

TEST(Api, EngineErrorMidPageEndsThePageAndHoldsNone) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  engine.doc.pages = {gridPage(items)};
  engine.doc.failContentAt = 4;
  Opened o;
  ASSERT_EQ(Layoutscan_GetPageCount(o.h), 1);
  PointList pts{{150, 225}};
  RectArray out;
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &pts, &out), 6000);
  EXPECT_FALSE(engine.pageOpen);
  EXPECT_EQ(o.h->heldPage(), -1);
  EXPECT_TRUE(o.h->page().boxList.empty());
  // The next query reads the page again.
  engine.doc.failContentAt = -1;
  out.clear();
  EXPECT_EQ(Layoutscan_GetIndicateRectOfPage(o.h, 1, &pts, &out), 0);
  ASSERT_EQ(out.size(), 1);
  EXPECT_FLOAT_EQ(out[0].x2, 200);
  EXPECT_EQ(engine.calls["PageBegin"], 2);
}

TEST(FontDatabase, LinesLoseOnlyTheirLineEnds) {
  const std::string longName(80, 'N'), longSub(90, 'S');
  std::istringstream in("Mincho=1,2,3,4,Serif\r\nGothic=5,6,7,8,Sans\nshort=1,2\nnoequals 1,2,3,4,5\n" + longName +
                        "=9,9,9,9," + longSub + "\nLast=1,1,1,1,Tail");
  const auto db = LAYOUTSCAN::readFontDatabase(in);
  ASSERT_EQ(db.size(), 3u);
  EXPECT_EQ(db[0].name, "Mincho");
  EXPECT_EQ(db[0].values[0], 1);
  EXPECT_EQ(db[0].values[2], 3);
  EXPECT_EQ(db[0].substitute, "Serif");
  EXPECT_EQ(db[1].substitute, "Sans");
  EXPECT_EQ(db[1].index, 1);
  EXPECT_EQ(db[2].name, std::string(63, 'N'));
  EXPECT_EQ(db[2].substitute, std::string(63, 'S'));
  EXPECT_EQ(db[2].word, 0x8000);
}

}  // namespace
