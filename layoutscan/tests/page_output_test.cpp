// Whole pages through Layoutscan_AnalyzePage over the linked engine: the text work file
// read back holds a section record per band of the generated pages with the band's
// column count, and the pages' text in the order pdftotext reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "analyser.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "cell.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "page.h"
#include "record_reader.h"
#include "fptest/run_command.h"

namespace page_output_test {

using namespace LAYOUTSCAN;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text without blanks and line ends (ASCII pages).
std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out.push_back(c);
  return out;
}

std::string pdftotext(const std::string& pdf, int page) {
  const std::string cmd = "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quoted(pdf) + " -";
  return fptest::RunCommand(cmd).text;
}

// The text of a region of the page as pdftotext reads it.
std::string cropText(const std::string& pdf, int page, const RectTD& r) {
  const auto num = [](float v) { return std::to_string(static_cast<int>(v)); };
  const std::string cmd = "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " -x " +
                          num(r.x1 - 2) + " -y " + num(r.y1 - 2) + " -W " + num(r.x2 - r.x1 + 5) + " -H " +
                          num(r.y2 - r.y1 + 5) + " " + quoted(pdf) + " -";
  return fptest::RunCommand(cmd).text;
}

TEST(PageOutput, SectionsAndTextOfTheGeneratedPages) {
  setEngineCalls(nullptr);
  struct Case {
    const char* file;
    int pages;
    std::vector<int32_t> columns;  // of every section record, in order
    int32_t left;                  // the left margin of the body (twips)
  };
  for (const Case& c : {Case{"layout_columns.pdf", 3, {1, 2, 1, 3, 1}, 1440},
                        Case{"layout_fodt_columns.pdf", 2, {1, 2, 1, 1}, 1134}}) {
    SCOPED_TRACE(c.file);
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/" + c.file;
    CLayoutscan* h = nullptr;
    std::istream* in = nullptr;
    int need = -1;
    ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    ASSERT_GE(Layoutscan_GetPageCount(h), c.pages);
    const std::string path = Layoutscan_GetContents(h);
    size_t before = 0;
    std::vector<int32_t> columns;
    for (int p = 1; p <= c.pages; ++p) {
      SCOPED_TRACE(p);
      ASSERT_EQ(Layoutscan_AnalyzePage(h, p), 0);
      // The page's areas (text and tables), section by section and column by column, as
      // pdftotext reads each of them.
      const CPDFPage& page = h->page();
      std::string theirs;
      for (const auto& [sn, s] : page.sectionMap)
        for (const auto& [cn, col] : s->columns)
          for (int32_t a : col.areas) {
            const CPDFArea& area = *page.areaMap.at(a);
            if (!(area.flags & 0x40)) theirs += cropText(pdf, p, area.rect);
          }
      const std::string bytes = readAll(path);
      bool ok = false;
      const std::vector<records::Record> recs = records::readAll(bytes.substr(before), &ok);
      before = bytes.size();
      EXPECT_TRUE(ok);
      std::string ours;
      for (const records::Record& r : recs) {
        if (r.code == 1) {
          columns.push_back(r.i32(56));
          EXPECT_NEAR(r.i32(16), c.left, 20);
        }
        if (r.code == 6) ours += r.ascii();
      }
      EXPECT_EQ(squeezed(ours), squeezed(theirs));
      EXPECT_FALSE(theirs.empty());
    }
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(Layoutscan_Finish(h), 0);
    Layoutscan_ClosePdfFileFname(h, in);
  }
}

// The same page twice gives its records twice (the work files are appended to).
TEST(PageOutput, SamePageTwiceGivesItsRecordsTwice) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
  const std::string path = Layoutscan_GetContents(h);
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 2), 0);
  const std::string once = readAll(path);
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 2), 0);
  const std::string twice = readAll(path);
  ASSERT_GT(once.size(), 364u);
  // The second time it continues a page of the same set-up: a page break (11, 0) stands
  // for the section record, the rest is the same.
  const std::vector<records::Record> first = records::readAll(once);
  ASSERT_EQ(first.at(0).code, 1);
  const std::string pageBreak("\x0b\0\0\0\0\0\0\0", 8);
  EXPECT_EQ(twice.substr(once.size()), pageBreak + once.substr(364));
  Layoutscan_ClosePdfFileFname(h, in);
}

// The note beside the column leaves as a frame of its own: its node, its block of the
// shape work file holding the note's text as pdftotext reads it there, and its object
// in the text work file's object list.
TEST(PageOutput, TheNoteLeavesAsAFrameOfItsOwn) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
  const jsonlite::Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_columns.json")).read();
  const jsonlite::Value& note = truth["pages"][2]["note"];
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
  h->nextObjectId = 40;
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 3), 0);
  std::vector<int32_t> frames;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(h); n; n = n->next) {
    int32_t v[2];
    std::memcpy(v, n->fields, sizeof v);
    if (v[1] == 0x100) frames.push_back(v[0]);
  }
  ASSERT_EQ(frames, (std::vector<int32_t>{40}));
  EXPECT_EQ(h->page().shapeIds.count(40), 1u);

  const std::string shapes = readAll(h->shapePath());
  std::string text;
  bool found = false;
  for (size_t at = 0; at + 8 <= shapes.size();) {
    records::Record head;
    head.payload = shapes.substr(at, 8);
    const int32_t id = head.i32(0), n = head.i32(4);
    ASSERT_LE(at + 8 + static_cast<size_t>(n), shapes.size());
    if (id == 40) {
      found = true;
      bool ok = false;
      for (const records::Record& r : records::readAll(shapes.substr(at + 8, static_cast<size_t>(n)), &ok))
        if (r.code == 6) text += r.ascii() + " ";
      EXPECT_TRUE(ok);
    }
    at += 8 + static_cast<size_t>(n);
  }
  ASSERT_TRUE(found);
  const RectTD box{note[0].f(), note[1].f(), note[2].f(), note[3].f()};
  EXPECT_EQ(squeezed(text), squeezed(cropText(pdf, 3, box)));
  EXPECT_FALSE(squeezed(text).empty());

  bool listed = false;
  for (const records::Record& r : records::readAll(readAll(Layoutscan_GetContents(h))))
    if (r.code == 7) {
      EXPECT_EQ(r.i32(0), 40);
      EXPECT_EQ(r.i32(4), -1);
      listed = true;
    }
  EXPECT_TRUE(listed);
  Layoutscan_ClosePdfFileFname(h, in);
}

// Hostile pages end with an answer in bounded time; a work file that can take no more
// gives 1003, never success.
TEST(PageOutput, HostilePages) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_hostile.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 6);
  const std::string path = Layoutscan_GetContents(h);
  for (int p = 1; p <= 6; ++p) {
    SCOPED_TRACE(p);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Layoutscan_AnalyzePage(h, p), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 30.0);
    EXPECT_FALSE(h->page().sectionMap.empty());
  }
  bool ok = false;
  const std::vector<records::Record> recs = records::readAll(readAll(path), &ok);
  EXPECT_TRUE(ok);
  // The page turned upside down keeps its text.
  std::string text;
  for (const records::Record& r : recs)
    if (r.code == 6) text += r.ascii();
  EXPECT_NE(squeezed(text).find("turnedby180"), std::string::npos);
  // The work files are closed: the next page cannot be stored.
  EXPECT_EQ(Layoutscan_Finish(h), 0);
  EXPECT_EQ(Layoutscan_AnalyzePage(h, 4), 1003);
  Layoutscan_ClosePdfFileFname(h, in);
}

// A stream that fails after n bytes: the page's writer reports it, at every cut.
TEST(PageOutput, AFailingStreamIsNeverSuccess) {
  setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 4);
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 1), 0);
  CPDFPage& page = h->page();
  std::ostringstream whole;
  // The attribute blocks match the ones the page was written with the first time.
  ASSERT_TRUE(page.writeDocument(whole));
  const size_t size = whole.str().size();
  ASSERT_GT(size, 2000u);
  for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{372}, size / 2, size - 1}) {
    records::FailingBuffer buffer(cut);
    std::ostream out(&buffer);
    EXPECT_FALSE(page.writeDocument(out)) << cut;
  }
  EXPECT_EQ(Layoutscan_AnalyzePage(h, 0), 2000);
  EXPECT_EQ(Layoutscan_AnalyzePage(h, 5), 2000);
  EXPECT_EQ(Layoutscan_AnalyzePage(nullptr, 1), 5001);
  Layoutscan_ClosePdfFileFname(h, in);
}

// A table inside another leaves as a frame of the shape work file, written once; when
// the objects cannot be marked the page gives 1003, its engine page ended and none of
// its text records written.
TEST(PageOutput, NestedTablesLeaveAsFramesAndTheirFailureEndsThePage) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  std::vector<PdfItemTD> items1;
  for (int i = 0; i < 5; ++i) {
    fake::TextSpec t;
    t.text = u"a line of body text";
    t.x = 72;
    t.y = 500 + 14.0f * static_cast<float>(i);
    t.width = 100;
    items1.push_back(items.text(t));
    const float box[4] = {0, 0, 595, 842};
    std::memcpy(items1.back().pageInfo.visibleBox, box, sizeof box);
  }
  engine.doc.pages = {items1, items1};
  std::istringstream in("%PDF-1.4");
  CLayoutscan* h = nullptr;
  int need = 0;
  ASSERT_EQ(Layoutscan_OpenPdfFile(&h, &in, &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 2);
  const std::string text = Layoutscan_GetContents(h), shapes = Layoutscan_GetShapeContents(h);
  CPDFPage& page = h->page();
  // A table of one cell at the box.
  auto table = [&](RectTD r) {
    auto* c = new CPDFCell(page.cellCounter++);
    c->box = CellBoxTD{r.y1, r.y2, r.x1, r.x2};
    c->flags |= 0x200;
    EXPECT_TRUE(page.registerCell(LineOrderEntry{r.y1, r.x1, 0, c->number}, c));
    auto* t = new CPDFTable;
    t->flags |= 0x800;
    t->rect = r;
    t->addEntry(c->number);
    page.objectMap[page.objectCounter++] = t;
    return t;
  };
  auto rows = [](const std::string& bytes) {
    int n = 0;
    for (const records::Record& r : records::readAll(bytes)) n += r.code == 2;
    return n;
  };

  ASSERT_EQ(h->takePageItems(1), 0);
  h->analysePageModel();
  CPDFTable* outer = table({72, 72, 500, 300});
  CPDFTable* inner = table({100, 100, 200, 200});
  // A paragraph object without lines inside it too: nothing to show, no frame.
  auto* empty = new CPDFPara(0);
  empty->rect = RectTD{110, 220, 150, 250};
  page.objectMap[page.objectCounter++] = empty;
  const int32_t id = h->nextObjectId;
  ASSERT_EQ(h->writePage(), 0);
  EXPECT_TRUE(inner->flags & 0x1000);
  EXPECT_TRUE(empty->flags & 0x1000);
  EXPECT_EQ(h->nextObjectId, id + 1);
  EXPECT_FALSE(outer->flags & 0x2000);
  EXPECT_TRUE(page.shapeIds.count(id));
  // The frame: the object number, the length, the one-cell row.
  const std::string frame = readAll(shapes);
  ASSERT_GE(frame.size(), 8u);
  int32_t head[2];
  std::memcpy(head, frame.data(), 8);
  EXPECT_EQ(head[0], id);
  EXPECT_EQ(static_cast<size_t>(head[1]), frame.size() - 8);
  EXPECT_EQ(rows(frame.substr(8)), 1);
  // The body holds the outer table only.
  EXPECT_EQ(rows(readAll(text)), 1);
  EXPECT_EQ(engine.calls["PageEnd"], 1);

  const auto textSize = std::filesystem::file_size(text), shapeSize = std::filesystem::file_size(shapes);
  ASSERT_EQ(h->takePageItems(2), 0);
  h->analysePageModel();
  table({100, 100, 200, 200});
  page.objectMap[7] = nullptr;
  EXPECT_EQ(h->writePage(), 1003);
  EXPECT_EQ(engine.calls["PageEnd"], 2);
  EXPECT_FALSE(engine.pageOpen);
  EXPECT_EQ(std::filesystem::file_size(text), textSize);
  EXPECT_EQ(std::filesystem::file_size(shapes), shapeSize);
  // The engine's page was ended: the next page begins.
  EXPECT_EQ(Layoutscan_AnalyzePage(h, 1), 0);
  EXPECT_GT(std::filesystem::file_size(text), textSize);
  Layoutscan_ClosePdfFile(h);
}

// Ruled grids drawn inside the middle cells of a ruled grid, two deep: the two inner
// tables leave as frames holding their rows, the outer one stays in the body.
TEST(PageOutput, TablesDrawnInTablesLeaveAsFrames) {
  fake::FakeEngine engine;
  fake::FakeItems items;
  std::vector<PdfItemTD> items1;
  auto grid = [&](float x0, float y0, float w, float h, int depth, auto& self) -> void {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const float x = x0 + w * static_cast<float>(c), y = y0 + h * static_cast<float>(r);
        items1.push_back(items.path({fake::seg(2, x, y, x + w, y + h)}, 9));
        fake::TextSpec t;
        t.text = u"cell";
        t.x = x + 2;
        t.y = y + 9;
        t.width = 16;
        items1.push_back(items.text(t));
        if (depth > 0 && r == 1 && c == 1) self(x + 4, y + 12, (w - 8) / 3, (h - 16) / 3, depth - 1, self);
      }
  };
  grid(40, 40, 170, 240, 2, grid);
  const float box[4] = {0, 0, 595, 842};
  for (PdfItemTD& item : items1) std::memcpy(item.pageInfo.visibleBox, box, sizeof box);
  engine.doc.pages = {items1};
  std::istringstream in("%PDF-1.4");
  CLayoutscan* h = nullptr;
  int need = 0;
  ASSERT_EQ(Layoutscan_OpenPdfFile(&h, &in, &need, 0, nullptr, 0, nullptr), 0);
  ASSERT_EQ(Layoutscan_GetPageCount(h), 1);
  ASSERT_EQ(Layoutscan_AnalyzePage(h, 1), 0);
  int framed = 0, outer = 0;
  for (const auto& [n, o] : h->page().objectMap) {
    framed += (o->flags & 0x3000) == 0x3000;
    outer += !(o->flags & 0x3000) && o->rect.x2 - o->rect.x1 > 500;
  }
  EXPECT_EQ(framed, 2);
  EXPECT_EQ(outer, 1);
  const std::string frames = readAll(Layoutscan_GetShapeContents(h));
  int withRows = 0;
  for (size_t at = 0; at + 8 <= frames.size();) {
    int32_t head[2];
    std::memcpy(head, frames.data() + at, 8);
    bool ok = false;
    int rows = 0;
    for (const records::Record& r : records::readAll(frames.substr(at + 8, static_cast<size_t>(head[1])), &ok))
      rows += r.code == 2;
    EXPECT_TRUE(ok);
    withRows += rows == 3;
    at += 8 + static_cast<size_t>(head[1]);
  }
  EXPECT_EQ(withRows, 2);
  int bodyRows = 0;
  for (const records::Record& r : records::readAll(readAll(Layoutscan_GetContents(h)))) bodyRows += r.code == 2;
  EXPECT_EQ(bodyRows, 3);
  Layoutscan_ClosePdfFile(h);
}

}  // namespace page_output_test
