// Automatic text boxes on a PDF paper through the installed analysers: the
// layout analyser over a ruled table with known rules (12 cells of
// 120/100/180 x 30 pt at x 72..472, y 120..240), plain and encrypted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/command_dialogs.h"
#include "commands/layout_analysis.h"
#include "doc_command_harness.h"
#include "pdfoutput/pw_image_analyzer.h"
#include "pdfoutput/pw_layoutscan.h"
#include "fptest/regex.h"

namespace paper_layoutscan_test {

namespace {

std::string GridsPdf() { return std::string(FORMPEN_SOURCE_DIR) + "/layoutscan/tests/data/layout_grids.pdf"; }

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The table's cells in twips, row by row.
std::vector<RECT> GridCells() {
  const int xs[] = {72, 192, 292, 472};
  std::vector<RECT> cells;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col)
      cells.push_back(RECT{xs[col] * 20, (120 + 30 * row) * 20, xs[col + 1] * 20, (150 + 30 * row) * 20});
  return cells;
}

// Within a point and a half of the rules (the rules are 1 pt wide).
bool Near(const RECT& a, const RECT& b) {
  return std::abs(a.left - b.left) <= 30 && std::abs(a.top - b.top) <= 30 && std::abs(a.right - b.right) <= 30 &&
         std::abs(a.bottom - b.bottom) <= 30;
}

std::string Show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The frames of the text boxes on the pages of project.xml.
std::vector<std::string> TextBoxesIn(const std::string& xml) {
  std::vector<std::string> out;
  const size_t pages = xml.find("<pw:pages>");
  if (pages == std::string::npos) return out;
  static const fptest::Regex box(R"re(<pw:object type="text-box"[^>]* x1="(-?\d+)" y1="(-?\d+)" x2="(-?\d+)" y2="(-?\d+)")re");
  for (const fptest::Match& b : box.all(std::string_view(xml).substr(pages)))
    out.push_back(b[1].str() + "," + b[2].str() + "," + b[3].str() + "," + b[4].str());
  return out;
}

class PaperLayoutscan : public ::testing::Test {
protected:
  void SetUp() override { InstallPaperSegmentAnalyzers(); }
  void TearDown() override { SetSegmentAnalyzerFactory(nullptr); }

  void OpenPaper(const std::string& path) {
    f.doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(path), false);
    ASSERT_EQ(f.doc.GetPageCount(), 9);
    f.doc.m_currentPage = 1;
    // What opening a document sets for a PDF paper.
    f.doc.m_internalFileType = 4;
  }
  std::vector<RECT> TextFrames() {
    std::vector<RECT> out;
    for (CPWObject* o : f.doc.GetPage(1))
      if (o->GetType() == PWOBJ_TEXT) {
        RECT r{};
        o->GetRect(r, 1);
        out.push_back(r);
      }
    return out;
  }

  cmdtest::DocFixture f;
  doctest::TempDir dir;
};

TEST_F(PaperLayoutscan, AClickInACellGivesATextBoxFittedToThatCell) {
  OpenPaper(GridsPdf());
  const std::string before = cmdtest::Snapshot(f.doc);
  const std::vector<RECT> cells = GridCells();
  // The middle cell of the second row.
  const RECT cell = cells[4];
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}),
            1);
  const std::vector<RECT> made = TextFrames();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(Near(made[0], cell)) << Show(made[0]) << " for " << Show(cell);
  const std::string after = cmdtest::Snapshot(f.doc);
  EXPECT_TRUE(TextBoxesIn(before).empty());
  EXPECT_EQ(TextBoxesIn(after), std::vector<std::string>{Show(made[0])});
  // Outside the table: no frame, nothing added.
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{11000, 15000}), 0);
  EXPECT_EQ(TextFrames().size(), 1u);
}

TEST_F(PaperLayoutscan, ARectangleOverTheTableGivesOneBoxPerCell) {
  OpenPaper(GridsPdf());
  const RECT range{60 * 20, 110 * 20, 480 * 20, 250 * 20};
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, range), 12);
  std::vector<RECT> made = TextFrames();
  ASSERT_EQ(made.size(), 12u);
  for (const RECT& cell : GridCells()) {
    int matches = 0;
    for (const RECT& r : made) matches += Near(r, cell);
    EXPECT_EQ(matches, 1) << Show(cell);
  }
  EXPECT_EQ(f.doc.m_undoList.size(), 1u);
  // A rectangle over no rules gives nothing.
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, RECT{60 * 20, 500 * 20, 400 * 20, 700 * 20}), 0);
}

TEST_F(PaperLayoutscan, AnEncryptedPaperIsAnalysedWithItsPassword) {
  const std::string locked = (dir.path / "locked grids.pdf").string();
  const std::string cmd = "qpdf --encrypt user owner 256 -- " + Quoted(GridsPdf()) + " " + Quoted(locked);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int asked = 0;
  f.app.context.askPassword = [&](const icu::UnicodeString&, icu::UnicodeString& password) {
    ++asked;
    password = u"user";
    return true;
  };
  OpenPaper(locked);
  EXPECT_EQ(asked, 1);
  const RECT cell = GridCells()[0];
  ASSERT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{cell.left + 200, cell.top + 200}), 1);
  ASSERT_EQ(TextFrames().size(), 1u);
  EXPECT_TRUE(Near(TextFrames()[0], cell)) << Show(TextFrames()[0]);
}

// A page shown turned by 90 degrees: clicks and ranges in the turned page's
// twips reach the analyser on the page as it lies, and its frames come back
// turned, as the raster analyser over the turned rendering finds them too.
TEST_F(PaperLayoutscan, APageTurnedBy90DegreesIsConvertedBothWays) {
  OpenPaper(GridsPdf());
  f.doc.m_pageToRotMap[1] = 90;
  f.doc.m_pPdfDocument->setPageRotation(1, 90);
  const LONG height = f.doc.m_pPdfDocument->getPageSize(1).cy;
  ASSERT_EQ(f.doc.m_pPdfDocument->getRotationPageSize(1).cx, height);
  // Turned clockwise: x' = height - y, y' = x.
  auto turned = [&](const RECT& r) { return RECT{height - r.bottom, r.left, height - r.top, r.right}; };
  const RECT cell = turned(GridCells()[5]);
  // Near the cell's lower right corner as it lies, clear of its text.
  const POINT click{height - (GridCells()[5].bottom - 100), GridCells()[5].right - 200};
  CPWLayoutscan layout;
  ASSERT_EQ(layout.Open(icu::UnicodeString::fromUTF8(GridsPdf()), u""), 1);
  RECT frame{};
  ASSERT_EQ(layout.GetRectOfPage(1, click, frame), 1);
  EXPECT_TRUE(Near(frame, cell)) << Show(frame) << " for " << Show(cell);
  CPWImageAnalyzer raster;
  RECT rendered{};
  ASSERT_EQ(raster.GetRectOfPage(1, click, rendered), 1);
  EXPECT_TRUE(Near(rendered, cell)) << Show(rendered) << " for " << Show(cell);
  // The range of the turned table: its 12 cells, turned.
  const RECT range = turned(RECT{60 * 20, 110 * 20, 480 * 20, 250 * 20});
  std::vector<RECT> frames;
  ASSERT_EQ(layout.GetRectOfPageByRect(1, range, frames), 12);
  for (const RECT& c : GridCells()) {
    int matches = 0;
    for (const RECT& r : frames) matches += Near(r, turned(c));
    EXPECT_EQ(matches, 1) << Show(turned(c));
  }
}

// A page the file turns by 90 degrees (a form of two by two cells, drawn
// upright at x 72..272..472 and 162..222..282 pt from the top): the analyser
// reads it as the file turns it, so a click in the page as shown reaches it
// unchanged; only a turn the document adds on top is undone.
TEST_F(PaperLayoutscan, APageTheFileTurnsIsAskedAsShown) {
  const std::string paper = FORMPEN_SOURCE_DIR "/app/window/tests/data/turned_form.pdf";
  // As a paper is first opened: the document's turns are the file's own.
  f.doc.m_pageToRotMap.clear();
  f.doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(paper), false);
  ASSERT_EQ(f.doc.GetPageCount(), 1);
  ASSERT_EQ(f.doc.m_pageToRotMap[1], 90);
  ASSERT_EQ(f.doc.m_pageToOrgRotMap[1], 90);
  const SIZE upright = f.doc.m_pPdfDocument->getPageSize(1);
  // The upright page's rectangle as shown turned clockwise.
  auto turned = [&](const RECT& r, int rotation) {
    const LONG w = upright.cx, h = upright.cy;
    switch (rotation) {
      case 90: return RECT{h - r.bottom, r.left, h - r.top, r.right};
      case 180: return RECT{w - r.right, h - r.bottom, w - r.left, h - r.top};
      case 270: return RECT{r.top, w - r.right, r.bottom, w - r.left};
      default: return r;
    }
  };
  const RECT cells[] = {{72 * 20, 162 * 20, 272 * 20, 222 * 20}, {272 * 20, 222 * 20, 472 * 20, 282 * 20}};
  CPWLayoutscan layout;
  ASSERT_EQ(layout.Open(icu::UnicodeString::fromUTF8(paper), u""), 1);
  // The file's turn, then the document's turns on top of it.
  for (int shown : {90, 180, 270, 0}) {
    SCOPED_TRACE(testing::Message() << "shown at " << shown);
    f.doc.m_pageToRotMap[1] = shown;
    f.doc.m_pPdfDocument->setPageRotation(1, shown);
    for (const RECT& drawn : cells) {
      const RECT cell = turned(drawn, shown);
      const POINT click{cell.left + (cell.right - cell.left) / 3, cell.top + (cell.bottom - cell.top) * 2 / 3};
      RECT frame{};
      ASSERT_EQ(layout.GetRectOfPage(1, click, frame), 1) << Show(cell);
      EXPECT_TRUE(Near(frame, cell)) << Show(frame) << " for " << Show(cell);
    }
  }
}

TEST(PaperLayoutscanAnalyser, PasswordsAndClosedHandles) {
  doctest::TempDir dir;
  const std::string locked = (dir.path / "locked.pdf").string();
  ASSERT_EQ(std::system(("qpdf --encrypt user owner 128 --use-aes=y -- " + Quoted(GridsPdf()) + " " + Quoted(locked)).c_str()), 0);
  const icu::UnicodeString path = icu::UnicodeString::fromUTF8(locked);
  CPWLayoutscan a;
  RECT frame{};
  std::vector<RECT> frames{RECT{1, 2, 3, 4}};
  // Closed: no frame, the list as it was.
  EXPECT_EQ(a.GetRectOfPage(1, POINT{2000, 2700}, frame), 0);
  EXPECT_EQ(a.GetRectOfPageByRect(1, RECT{0, 0, 10000, 10000}, frames), 1);
  // A wrong password never counts as opened.
  EXPECT_EQ(a.Open(path, u"wrong"), 0);
  EXPECT_EQ(a.IsOpen(), 0);
  EXPECT_EQ(a.Open(path, u""), 0);
  EXPECT_EQ(a.Open(path, u"user"), 1);
  EXPECT_NE(a.IsOpen(), 0);
  // Page numbers beyond the paper answer nothing.
  EXPECT_EQ(a.GetRectOfPage(10, POINT{2000, 2700}, frame), 0);
  EXPECT_EQ(a.GetRectOfPageByRect(0, RECT{0, 0, 10000, 10000}, frames), 1);
  EXPECT_EQ(a.GetRectOfPage(1, POINT{2000, 2700}, frame), 1);
  EXPECT_TRUE(Near(frame, GridCells()[0])) << Show(frame);
  a.Close();
  EXPECT_EQ(a.IsOpen(), 0);
  EXPECT_EQ(a.Open(icu::UnicodeString::fromUTF8((dir.path / "missing.pdf").string()), u""), 0);
}

TEST(PaperLayoutscanAnalyser, PointsToTwips) {
  struct Case {
    float x0, y0, x1, y1;
    RECT want;
  } cases[] = {
      {72, 72, 144, 108, {1444, 1444, 2880, 2160}},
      {144, 108, 72, 72, {1444, 1444, 2880, 2160}},  // corners put in order
      {0.04f, 0.06f, 10.07f, 10.01f, {4, 5, 201, 200}},  // truncated
  };
  for (const Case& c : cases) {
    const RECT r = CPWLayoutscan::FrameFromPoints(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Show(r), Show(c.want));
  }
}

}  // namespace

}  // namespace paper_layoutscan_test

namespace paper_layoutscan_test {

namespace {

// One line of 6 pt text, the least box made for text.
constexpr LONG kLeastTextTwips = 120;

// The sample's paper: five boxes of 320 x 22 pt at x 180, 40 pt apart.
std::vector<RECT> SampleBoxes() {
  std::vector<RECT> boxes;
  for (int k = 0; k < 5; ++k) {
    const int top = 842 - (700 - 40 * k) - 16;
    boxes.push_back(RECT{180 * 20, top * 20, 500 * 20, (top + 22) * 20});
  }
  return boxes;
}

class PaperForms : public PaperLayoutscan {
protected:
  void OpenOnePage(const std::string& path) {
    f.doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(path), false);
    ASSERT_EQ(f.doc.GetPageCount(), 1);
    f.doc.m_currentPage = 1;
    f.doc.m_internalFileType = 4;
    SetCommandDialogs(&dialogs);
  }
  void TearDown() override {
    SetCommandDialogs(nullptr);
    PaperLayoutscan::TearDown();
  }
  void ExpectNoThinBox() {
    for (const RECT& r : TextFrames()) {
      EXPECT_GE(r.right - r.left, kLeastTextTwips) << Show(r);
      EXPECT_GE(r.bottom - r.top, kLeastTextTwips) << Show(r);
    }
  }
  CPWScriptedDialogs dialogs;
};

}  // namespace

// A word processor's form: dotted and dashed rules under white value areas,
// no ruled frame. Whole page, a range and clicks make no box thinner than
// a line of text; finding nothing says so.
TEST_F(PaperForms, ADottedFormGivesNoThinBoxAndSaysWhenNothingIsFound) {
  OpenOnePage(FORMPEN_SOURCE_DIR "/app/commands/document/tests/data/dotted_form.pdf");
  // The whole page, then the value areas' rows (2 cm margin, 4 cm labels).
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, RECT{0, 0, 595 * 20, 842 * 20}), 0);
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, RECT{1700, 1700, 10300, 4300}), 0);
  EXPECT_EQ(dialogs.messages, (std::vector<uint32_t>{22357, 22357}));
  // Clicks down the value column, on the rules and between them.
  for (int y = 1900; y <= 4000; y += 300) {
    SCOPED_TRACE(y);
    MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{6000, y});
    ExpectNoThinBox();
  }
}

// The sample's paper: its five boxes, and no frame too small for text. The
// analyser also closes the 18 pt gaps between the second and third and the
// fourth and fifth box (it bridges vertical pieces less than 22 pt apart
// where a parallel rule spans them); those are not thin.
TEST_F(PaperForms, TheSamplesPaperGivesItsFiveBoxes) {
  OpenOnePage(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf");
  MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, RECT{0, 0, 595 * 20, 842 * 20});
  const std::vector<RECT> made = TextFrames();
  for (const RECT& box : SampleBoxes()) {
    int matches = 0;
    for (const RECT& r : made) matches += Near(r, box);
    EXPECT_EQ(matches, 1) << Show(box);
  }
  ExpectNoThinBox();
  EXPECT_LE(made.size(), 7u);
  // A click in a box gives that box; one on its rule, nothing thin.
  const RECT first = SampleBoxes()[0];
  EXPECT_EQ(MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{6000, first.top + 200}), -1);
  MakeObjectByLayoutscan(f.doc, PWOBJ_TEXT, POINT{6000, first.top});
  ExpectNoThinBox();
}

}  // namespace paper_layoutscan_test
