/*
 * Tests how records of a data source reach field boxes and tables, how merged output pages are
 * counted, and how the data viewer is kept in step. Fake boxes and tables keep what the merge
 * sets, and a recording viewer logs its calls as strings, so their order can be checked too. The
 * fixture installs that viewer, a formula counter and a PDF sink as shared hooks, and gives the
 * document three pages. A test puts fakes into the page arrays and loads its data, then applies
 * the current row or walks the records with an iterator that each merge call moves on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "document/merge_data.h"
#include "corelib/qxxml.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "foundation/cux_error.h"

namespace merge_data_test {

namespace fs = std::filesystem;

namespace {

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }
std::string S(const icu::UnicodeString& s) {
  std::string o;
  s.toUTF8String(o);
  return o;
}

// Field boxes and tables as the merge walk sees them.
class FakeBox : public CPWObject, public CPWMergeField {
public:
  FakeBox(int32_t order, bool repeat = false) : CPWObject(false, 0, PWOBJ_FIELDBOX, 0), order(order), repeat(repeat) {}
  int32_t GetSequenceNumber() const override { return order; }
  bool IsRepeatData() const override { return repeat; }
  bool IsFieldTable() const override { return false; }
  void SetEditText(const icu::UnicodeString& t) override { text = S(t); }
  void ClearImage() override { image.clear(); }
  bool IsImageFileDisplay() const override { return showsImage; }
  void AddImage(const icu::UnicodeString& p) override { image = S(p); }
  void SetDataCell(int32_t s, int32_t r, int32_t c) override { cell = {s, r, c}; }
  void Invalidate() override { ++invalidated; }
  int32_t order;
  bool repeat;
  bool showsImage = false;
  // Differs from an empty string, so a box the merge emptied can be told from one it never
  // reached.
  std::string text = "unset";
  std::string image;
  // Sheet, row and column, each counted from 0.
  std::vector<int32_t> cell;
  int invalidated = 0;
};

class FakeTable : public CPWObject, public CPWMergeField {
public:
  FakeTable(int32_t order, int32_t rows) : CPWObject(false, 0, PWOBJ_TABLE, 0), order(order), rowCount(rows) {}
  int32_t GetSequenceNumber() const override { return order; }
  bool IsFieldTable() const override { return true; }
  int32_t GetTableRowCount() const override { return rowCount; }
  void SetTableRows(int32_t s, int32_t r, const std::vector<CPWDsRow*>& rs, bool apply) override {
    sheet = s;
    row = r;
    // Without apply the position is still recorded but the cells keep their values, as when a
    // record is only read past.
    if (!apply) return;
    cells.clear();
    // Keeps the first cell of each row, which is enough to tell the rows apart; an empty row gives
    // an empty string.
    for (auto* x : rs) cells.push_back(x->empty() ? "" : S(x->front()));
  }
  int32_t order, rowCount, sheet = -1, row = -1;
  std::vector<std::string> cells;
};

struct RecordingViewer : CPWDataSourceViewer {
  std::vector<std::string> calls;
  int pages = 0;
  bool byProgram = false;
  const CPWDataSource* source = nullptr;
  bool pending = false;
  int32_t GetPageCount() const override { return pages; }
  void SetDataSource(CPWDataSource* s, bool p) override {
    source = s;
    pending = p;
    // One page per sheet; a null source leaves the viewer with no pages.
    pages = s ? s->GetSheetCount() : 0;
    calls.push_back(std::string("fill ") + (p ? "pending" : "clear"));
  }
  const CPWDataSource* GetDataSource() const override { return source; }
  bool IsPending() const override { return pending; }
  bool HasPage(int32_t i) const override { return i < pages; }
  void ActivatePageByProgram(int32_t i) override {
    // Stays set until ClearPageChangedByProgram, so that SetCurrentSheet can tell this page change
    // from one the user made.
    byProgram = true;
    calls.push_back("activate " + std::to_string(i));
  }
  void EnableApply(bool e) override { calls.push_back(e ? "apply on" : "apply off"); }
  void Show(bool s) override { calls.push_back(s ? "show" : "hide"); }
  bool IsPageChangedByProgram() const override { return byProgram; }
  void ClearPageChangedByProgram() override { byProgram = false; }
};

class TempDir {
public:
  TempDir() {
    std::random_device rd;
    // Two random numbers in the name keep test runs that share the temporary directory apart.
    path_ = fs::temp_directory_path() / ("mergedoc-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The name may contain folders, as in "d/img/a.png", and these must exist before the stream
    // opens the file.
    fs::create_directories((path_ / name).parent_path());
    std::string p = (path_ / name).string();
    // Binary mode keeps the CR LF bytes as written, and the temporary stream closes here, so the
    // caller can load the file at once.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

struct MergeFixture : ::testing::Test {
  CPenwickDoc doc;
  RecordingViewer viewer;
  TempDir dir;
  int recalcs = 0;
  std::vector<std::pair<int32_t, size_t>> outputs;  // merge page, records
  void SetUp() override {
    CPWMergeHooks h;
    h.viewer = &viewer;
    h.recalcFormulas = [this](CPenwickDoc&) { ++recalcs; };
    h.outputPDF = [this](CPenwickDoc&, const icu::UnicodeString&, int32_t page,
                         const std::vector<CPWDataSourceIterator>& starts, uint32_t) {
      // Writes no PDF; it keeps the merge page and the number of record starts handed over.
      outputs.push_back({page, starts.size()});
      return true;
    };
    SetMergeHooks(h);
    for (int i = 0; i < 3; ++i) doc.AddPage();
  }
  // The hooks point to the fixture's viewer and capture this, so they must be gone before the
  // fixture is destroyed.
  void TearDown() override { SetMergeHooks(CPWMergeHooks()); }
  template <class T>
  T* Put(int page, T* obj) {
    // Pages count from 1. The array holds the raw pointer, so a test that empties a page deletes
    // its objects first.
    doc.GetPage(page).push_back(obj);
    return obj;
  }
  void Load(const std::string& csv) { ASSERT_TRUE(SetDataSourcePath(doc, U(dir.Write("data.csv", csv)))); }
};

}  // namespace

TEST_F(MergeFixture, BoxesInMergeOrderThenTableRows) {
  auto* b2 = Put(1, new FakeBox(2));
  auto* b1 = Put(1, new FakeBox(1));
  auto* b3 = Put(2, new FakeBox(3));
  auto* t = Put(2, new FakeTable(4, 3));
  // The boxes share row 0, whose two values serve orders 1 and 2. The table, fourth in order,
  // starts on the next row.
  Load("a,b\r\nc\r\nr1\r\nr2\r\nr3\r\nr4\r\n");
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"fill pending"}));
  ApplyDataSourceRow(doc, true);
  // A record is one row: the third box finds no cell in it and stays empty.
  EXPECT_EQ(b1->text, "a");
  EXPECT_EQ(b2->text, "b");
  EXPECT_EQ(b3->text, "");
  EXPECT_EQ(b2->cell, (std::vector<int32_t>{0, 0, 1}));
  // The cell is set to column 2 even though the row ends at column 1.
  EXPECT_EQ(b3->cell, (std::vector<int32_t>{0, 0, 2}));
  // Three table rows take data rows 1 to 3, and r3 and r4 are left for later records.
  EXPECT_EQ(t->cells, (std::vector<std::string>{"c", "r1", "r2"}));
  EXPECT_EQ(t->row, 1);
  EXPECT_EQ(b1->invalidated, 1);
  EXPECT_TRUE(doc.m_bRecalculate);

  // Clearing empties every box.
  ASSERT_TRUE(SetDataSourcePath(doc, icu::UnicodeString()));
  EXPECT_EQ(b1->text, "");
  EXPECT_EQ(b3->text, "");
  EXPECT_TRUE(t->cells.empty());
  EXPECT_EQ(doc.m_dataSource.GetSheetCount(), 0);
}

TEST_F(MergeFixture, RepeatingBoxTakesTheMergePage) {
  auto* rep = Put(2, new FakeBox(1, true));
  auto* p1 = Put(1, new FakeBox(2));
  auto* p3 = Put(3, new FakeBox(3));
  Load("x,y\r\nz\r\n");
  // 0 means that no merge page is chosen yet. The merge call writes the page back, and the same
  // variable goes into the next call.
  int32_t mergePage = 0;
  auto it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
  EXPECT_TRUE(ApplyMergeRecord(doc, mergePage, it, true, false));
  EXPECT_EQ(mergePage, 2);
  EXPECT_EQ(rep->text, "x");
  // The row still holds y, but the boxes on pages 1 and 3 come after the repeating box in merge
  // order, and they end up empty.
  EXPECT_EQ(p1->text, "");
  EXPECT_EQ(p3->text, "");
  // The next record, the next row, reads only the repeating objects of that page.
  EXPECT_TRUE(ApplyMergeRecord(doc, mergePage, it, true, false));
  EXPECT_EQ(rep->text, "z");
}

TEST_F(MergeFixture, AllPagesMergeGivesEmptyRowsAValue) {
  auto* a = Put(1, new FakeBox(1));
  auto* b = Put(2, new FakeBox(2));
  Load("a\r\n\r\nb,c\r\n");
  auto records = [&] {
    std::vector<std::string> got;
    // The page and iterator are new on each call of the lambda, so both settings read the sheet
    // from its start.
    int32_t mergePage = 0;
    auto it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
    // The guard ends the loop even if the iterator stops moving, so a fault shows as a failed
    // comparison rather than a hang.
    for (int guard = 0; guard < 5 && !it.IsEnd(); ++guard) {
      ApplyMergeRecord(doc, mergePage, it, true, false);
      got.push_back(a->text + "|" + b->text);
    }
    return got;
  };
  doc.m_bAllPagesRepeat = true;
  // With all pages repeating, the blank line is a record of its own and empties both boxes.
  // Without it, the blank line is skipped and two records remain.
  EXPECT_EQ(records(), (std::vector<std::string>{"a|", "|", "b|c"}));
  doc.m_bAllPagesRepeat = false;
  EXPECT_EQ(records(), (std::vector<std::string>{"a|", "b|c"}));
}

// Every line is one record: a short line gives empty values, a long line's
// extra fields are dropped, and no record's values reach another's boxes.
TEST_F(MergeFixture, ShortAndLongLinesShiftNothing) {
  auto* a = Put(1, new FakeBox(1, true));
  auto* b = Put(1, new FakeBox(2, true));
  // The line of commas alone is a record with empty values, unlike a blank line, which is skipped
  // when only one page repeats.
  Load("a1,b1,note\r\na2\r\n,,,\r\na4,b4\r\n");
  std::vector<std::string> got;
  int32_t mergePage = 0;
  auto it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
  for (int guard = 0; guard < 9 && !it.IsEnd(); ++guard) {
    ApplyMergeRecord(doc, mergePage, it, true, false);
    got.push_back(a->text + "|" + b->text);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a1|b1", "a2|", "|", "a4|b4"}));
  ASSERT_NO_THROW(OutputMergedPDF(doc, icu::UnicodeString(), U("out.pdf"), 0));
  // The first record uses the document's 3 pages, and each of the other three adds one repeating
  // page.
  EXPECT_EQ(doc.m_outputPageCount, 3 + 3);
}

TEST_F(MergeFixture, OutputSheetCounts) {
  Put(2, new FakeBox(1, true));
  Put(1, new FakeBox(2));
  ASSERT_NO_THROW(OutputMergedPDF(doc, U(dir.Write("five.csv", "1\r\n2\r\n3\r\n4\r\n5\r\n")), U("out.pdf"), 0));
  // Five records: 3 pages for the first and one more for each of the other four.
  EXPECT_EQ(doc.m_outputPageCount, 7);
  ASSERT_EQ(outputs.size(), 1u);
  // The sink gets merge page 2 and 4 starts, because the first record is not among them.
  EXPECT_EQ(outputs[0], (std::pair<int32_t, size_t>{2, 4}));
  // All pages repeat for every record: one box reads one cell a record.
  for (CPWObject* o : doc.GetPage(1)) delete o;
  doc.GetPage(1).clear();
  doc.m_bAllPagesRepeat = true;
  OutputMergedPDF(doc, icu::UnicodeString(), U("out.pdf"), 0);
  // Each of the five records now takes all 3 pages. The merge page is 0, since no single page
  // repeats.
  EXPECT_EQ(doc.m_outputPageCount, 15);
  EXPECT_EQ(outputs.back(), (std::pair<int32_t, size_t>{0, 4}));
  // A data file that cannot be read is application error 22001 with its path.
  try {
    OutputMergedPDF(doc, U("/nonexistent/x.csv"), U("out.pdf"), 0);
    ADD_FAILURE();
  } catch (const CUXError& e) {
    EXPECT_EQ(e.GetCode(), 22001);
    EXPECT_EQ(S(e.GetText()), "/nonexistent/x.csv");
  }
  // Rows beyond the sheet never keep the output from ending.
  doc.m_dataSource.GetSheet(0)->m_rowEnd = 100;
  doc.m_bAllPagesRepeat = false;
  OutputMergedPDF(doc, icu::UnicodeString(), U("out.pdf"), 0);
  EXPECT_EQ(doc.m_outputPageCount, 3 + 4);
}

// The count walks the records without merging them: every start it keeps is
// where reading the records one by one with the merge (apply off) gets to.
TEST_F(MergeFixture, OutputCountWalksTheRecordsAsTheMergeReadsThem) {
  struct Layout {
    const char* what;
    bool allPages;
    std::function<void()> put;
    const char* csv;
    int32_t rowEnd;  // 0: the sheet's own
  };
  const Layout layouts[] = {
      {"two repeating boxes", false, [&] { Put(2, new FakeBox(1, true)), Put(2, new FakeBox(2, true)); },
       "a,b\r\n\r\nc\r\nd,e,f\r\n\r\n\r\ng\r\n", 0},
      {"a box and a table repeat", false, [&] { Put(1, new FakeBox(2, true)), Put(1, new FakeTable(1, 2)); },
       "t1\r\nt2\r\nbox\r\n\r\nt3\r\n,x\r\nbox2\r\nt4\r\n", 0},
      {"fixed boxes before the repeating page", false,
       [&] { Put(1, new FakeBox(1)), Put(3, new FakeBox(2, true)), Put(3, new FakeBox(3)); },
       "1,2\r\n3\r\n4,5\r\n\r\n6\r\n", 0},
      {"all pages, empty rows are records", true, [&] { Put(1, new FakeBox(1)), Put(2, new FakeBox(2)); },
       "a\r\n\r\nb,c\r\n\r\n\r\nd\r\n", 0},
      {"all pages with a table", true, [&] { Put(1, new FakeBox(1)), Put(3, new FakeTable(2, 2)); },
       "a\r\nt1\r\n\r\nb\r\n\r\nt2\r\nt3\r\n", 0},
      {"rows named beyond the sheet", false, [&] { Put(2, new FakeBox(1, true)); }, "1\r\n2\r\n3\r\n", 50},
      {"a table of no rows reads nothing", false, [&] { Put(2, new FakeTable(1, 0)); }, "1\r\n2\r\n", 0},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    // The previous layout's objects are deleted before the new ones go in, or they would join the
    // merge order.
    for (CPWObjectArray* page : doc.m_pages) {
      for (CPWObject* o : *page) delete o;
      page->clear();
    }
    l.put();
    doc.m_bAllPagesRepeat = l.allPages;
    Load(l.csv);
    // Set after Load, which builds the sheet with its own row range.
    if (l.rowEnd) doc.m_dataSource.GetSheet(0)->m_rowEnd = l.rowEnd;

    std::vector<std::pair<int32_t, int32_t>> merged;
    int32_t mergePage = 0;
    auto it = CPWDataSourceIterator::ForCurrentSheet(&doc.m_dataSource);
    // The first record is read apart from the loop: it fills the document's own pages, so its
    // start is not among those counted.
    ASSERT_TRUE(ApplyMergeRecord(doc, mergePage, it, false, false));
    const int32_t firstPage = mergePage;
    for (int guard = 0; guard < 20 && !it.IsEnd(); ++guard) {
      // Reading from a copy shows whether a value is left without moving the real iterator.
      CPWDataSourceIterator probe = it;
      icu::UnicodeString value;
      if (!probe.GetNextValue(value, true)) break;
      // The position before the merge call is where this record starts, which is what the count
      // must keep.
      const auto before = std::make_pair(it.m_rowIndex, it.m_cellIndex);
      ApplyMergeRecord(doc, mergePage, it, false, false);
      // A record that reads nothing, as with a table of no rows, leaves the iterator in place. It
      // is no record, and going on would only repeat it.
      if (before == std::make_pair(it.m_rowIndex, it.m_cellIndex)) break;
      merged.push_back(before);
    }

    std::vector<CPWDataSourceIterator> starts;
    int32_t countedPage = -1;
    const int32_t pages = CountOutputPages(doc, starts, countedPage);
    std::vector<std::pair<int32_t, int32_t>> counted;
    for (const CPWDataSourceIterator& s : starts) counted.push_back({s.m_rowIndex, s.m_cellIndex});
    EXPECT_EQ(countedPage, firstPage);
    EXPECT_EQ(counted, merged);
    // Three further records, for example, make 6 pages when one page repeats and 12 when all three
    // do.
    EXPECT_EQ(pages, 3 + static_cast<int32_t>(merged.size()) * (l.allPages ? 3 : 1));
  }
}

TEST_F(MergeFixture, RecalculateRereadsAndResetsAShorterRange) {
  auto* b = Put(1, new FakeBox(1));
  const std::string path = dir.Write("data.csv", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  ASSERT_TRUE(SetDataSourcePath(doc, U(path)));
  // Rows count from 1 here, so the range 2 to 4 covers the values 2, 3 and 4.
  doc.m_dataSource.GetSheet(0)->m_rowStart = 2;
  doc.m_dataSource.GetSheet(0)->m_rowEnd = 4;
  dir.Write("data.csv", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
  OnRecalculate(doc);
  // The new file has six rows, so the chosen range still fits and is kept; the box takes row 2,
  // "b".
  EXPECT_EQ(doc.m_dataSource.GetRowStart(-1), 2);
  EXPECT_EQ(b->text, "b");
  dir.Write("data.csv", "p\r\nq\r\n");
  OnRecalculate(doc);
  // With two rows left, the end at 4 no longer fits. The range goes back to the whole sheet, 1 to
  // 2, and the box takes "p".
  EXPECT_EQ(doc.m_dataSource.GetRowStart(-1), 1);
  EXPECT_EQ(doc.m_dataSource.GetRowEnd(-1), 2);
  EXPECT_EQ(b->text, "p");
  EXPECT_EQ(recalcs, 2);
}

// Sheets replaced by a re-read go to the viewer again (a load still waiting
// for its OK keeps waiting), and showing the viewer for a document whose data
// it does not hold fills it with that document's.
TEST_F(MergeFixture, TheViewerIsFilledAgainForNewSheetsAndForAnotherDocument) {
  Put(1, new FakeBox(1));
  const std::string path = dir.Write("data.csv", "1\r\n2\r\n");
  ASSERT_TRUE(SetDataSourcePath(doc, U(path)));
  ASSERT_TRUE(viewer.pending);
  viewer.calls.clear();
  OnRecalculate(doc);
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"fill pending"}));
  // Plays the user's OK, after which a re-read must fill the viewer without asking again.
  viewer.pending = false;
  viewer.calls.clear();
  OnRecalculate(doc);
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"fill clear"}));
  // Nothing re-read, nothing refilled.
  fs::remove(path);
  viewer.calls.clear();
  OnRecalculate(doc);
  EXPECT_TRUE(viewer.calls.empty());

  CPenwickDoc other;
  // Both documents use the one viewer from the hooks, so this load takes it away from the
  // fixture's document.
  ASSERT_TRUE(SetDataSourceText(other, "x\r\ny\r\n"));
  ASSERT_EQ(viewer.source, &other.m_dataSource);
  viewer.calls.clear();
  ShowDataSourceViewer(doc, false);
  EXPECT_EQ(viewer.source, &doc.m_dataSource);
  // The fill comes before the page is activated, because the pages come from the new source's
  // sheets.
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"fill clear", "activate 0", "apply off", "show"}));
  // Shown again for the same document: kept as it is.
  viewer.calls.clear();
  ShowDataSourceViewer(doc, false);
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"activate 0", "apply off", "show"}));
}

TEST_F(MergeFixture, RestoreSheetChoiceAndViewer) {
  auto* b = Put(1, new FakeBox(1));
  // The form feed line starts a second sheet. S2 does not count as data there: the first value of
  // that sheet is z.
  Load("a\r\n\x0c\r\nS2\r\nz\r\n");
  // Copied before the next load replaces the sheets, as an undo step would need.
  CPWDataSource saved(doc.m_dataSource);
  ASSERT_TRUE(SetDataSourceText(doc, "m\r\n"));
  // Data given as text has no file, so this marker takes the place of the path.
  EXPECT_EQ(S(doc.m_dataSourcePath), "<DATA>");
  RestoreDataSource(doc, saved);
  EXPECT_EQ(doc.m_dataSource.GetSheetCount(), 2);
  SetCurrentSheet(doc, 2);
  EXPECT_EQ(b->text, "z");
  viewer.calls.clear();
  ShowDataSourceViewer(doc, true);
  // Sheets count from 1 in the document and pages from 0 in the viewer, so sheet 2 is page 1.
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"activate 1", "apply on", "show"}));
  // The page change the program made does not re-apply the sheet.
  SetCurrentSheet(doc, 1);
  EXPECT_EQ(doc.m_dataSource.GetCurrentSheet(), 2);
  EXPECT_FALSE(viewer.byProgram);
  // Restoring without a path empties the source.
  doc.m_dataSourcePath.remove();
  RestoreDataSource(doc, saved);
  EXPECT_EQ(doc.m_dataSource.GetSheetCount(), 0);
  EXPECT_EQ(b->text, "");
}

TEST_F(MergeFixture, ImageValuesStayInsideTheDataFolder) {
  const std::string data = dir.Write("d/data.csv", "");
  dir.Write("d/img/a.png", "x");
  dir.Write("outside.png", "x");
  const std::vector<std::string> none;
  // The temporary directory may itself lie behind a symbolic link, so the expected path is brought
  // to canonical form before it is compared.
  const std::string inside = fs::weakly_canonical(dir.path() / "d/img/a.png").string();
  EXPECT_EQ(ResolveMergeImagePath(U(data), U("img/a.png"), none), inside);
  // Dots are allowed as long as the resolved path ends up in the data file's folder.
  EXPECT_EQ(ResolveMergeImagePath(U(data), U("img/../img/a.png"), none), inside);
  EXPECT_EQ(ResolveMergeImagePath(U(data), U("../outside.png"), none), "");
  // An absolute path is refused even when it points into the folder, as long as no allowed folder
  // is given.
  EXPECT_EQ(ResolveMergeImagePath(U(data), U(inside), none), "");
  EXPECT_EQ(ResolveMergeImagePath(U(data), U("/etc/passwd"), none), "");
  // Data given as text has no folder, so even a relative path leads nowhere.
  EXPECT_EQ(ResolveMergeImagePath(U("<DATA>"), U("img/a.png"), none), "");
  const std::vector<std::string> allow{(dir.path() / "d/img").string()};
  // An allowed folder works on its own: the absolute path is accepted although the data has no
  // file.
  EXPECT_EQ(ResolveMergeImagePath(U("<DATA>"), U(inside), allow), inside);
  EXPECT_EQ(ResolveMergeImagePath(U(data), U("/etc/passwd"), allow), "");
  // A data file at the root would open every folder.
  EXPECT_EQ(ResolveMergeImagePath(U("/x.csv"), U(inside.substr(1)), none), "");

  auto* b = Put(1, new FakeBox(1));
  b->showsImage = true;
  ASSERT_TRUE(SetDataSourcePath(doc, U(dir.Write("d/data.csv", "img/a.png\r\n../outside.png\r\n"))));
  ApplyDataSourceRow(doc, false);
  EXPECT_EQ(b->image, inside);
  // Moves the start of the range to the second line, so the next apply takes the value that leaves
  // the folder.
  doc.m_dataSource.GetSheet(0)->m_rowStart = 2;
  ApplyDataSourceRow(doc, false);
  EXPECT_EQ(b->text, "../outside.png");
  // Outside the data file's folder the box gets the value as it is and
  // decides itself (the project's folder, or the user's consent).
  EXPECT_EQ(b->image, "../outside.png");
}

// Only the file the data was read from in this run lends its folder: not a
// path the project names alone, nor a file gone since.
TEST_F(MergeFixture, OnlyTheLoadedDataFileLendsItsFolder) {
  const std::string data = dir.Write("d/data.csv", "img/a.png\r\n");
  // Both folders hold the image, so a missing file cannot be the reason why a path stays
  // unresolved below.
  const std::string other = dir.Write("e/data.csv", "img/a.png\r\n");
  dir.Write("d/img/a.png", "x");
  dir.Write("e/img/a.png", "x");
  auto* b = Put(1, new FakeBox(1));
  b->showsImage = true;
  // No data has been loaded yet, so no file lends its folder.
  EXPECT_TRUE(TrustedDataFile(doc).isEmpty());
  ASSERT_TRUE(SetDataSourcePath(doc, U(data)));
  EXPECT_EQ(TrustedDataFile(doc), U(data));
  ApplyDataSourceRow(doc, false);
  EXPECT_EQ(b->image, fs::weakly_canonical(dir.path() / "d/img/a.png").string());

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another path", [&] { doc.m_dataSourcePath = U(other); }},
      {"the same sheets in a project", [&] {
         // These sheets hold the same value as the CSV file. They differ only in where they were
         // read from, and that alone must end the lending.
         CPWDataSource fromProject;
         QXCommonNS::QXPtr<QXCommonNS::QXDocument> xml(new QXCommonNS::QXDocument());
         xml->loadXml(u"<data-source current-sheet-number='1'><sheet title='Sheet1'><row><col>img/a.png</col></row>"
                      u"</sheet></data-source>");
         fromProject.LoadFromXml(xml->getDocumentElement());
         doc.m_dataSource = fromProject;
       }},
      {"the file removed", [&] { fs::remove(data); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading again gives each case a fresh start, and writing the file first brings it back after
    // a case that removed it.
    ASSERT_TRUE(SetDataSourcePath(doc, U(dir.Write("d/data.csv", "img/a.png\r\n"))));
    ASSERT_FALSE(TrustedDataFile(doc).isEmpty());
    c.change();
    EXPECT_TRUE(TrustedDataFile(doc).isEmpty());
    ApplyDataSourceRow(doc, false);
    // With no folder lent, the box gets the value as it stands in the data, not a resolved path.
    EXPECT_EQ(b->image, "img/a.png");
  }
}

}  // namespace merge_data_test
