// The object list pane's logic over the headless report.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "glyphsvc/font_info.h"
#include "commands/object_list.h"
#include "document/output_objects_pdf.h"
#include "doc_command_harness.h"
#include "fpbase/environment.h"
#include "pdfoutput/document_pdf_output.h"

namespace object_list_test {

using cmdtest::DocFixture;
using icu::UnicodeString;

std::string Utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Records of the report (not group headings), as object ids.
std::vector<int32_t> RowIds(const CPWObjectListView& list) {
  // The cast to the record type is unchecked, so heading rows have to be skipped first. The ids
  // come out in display order, and the tests compare that order as well as the contents.
  std::vector<int32_t> ids;
  for (const xtp::CXTPReportRow& row : list.GetReportCtrl().GetRows())
    if (!row.IsGroupRow()) ids.push_back(static_cast<const CPWObjectListRecord*>(row.record)->GetObjectId());
  return ids;
}

// Gives an index into all rows, headings included, which is what ClickItem and SetSelectedRows
// take. With one page listed, the first object is therefore at row 1, not 0. An id that is
// filtered out or unknown gives -1.
int RowOfId(const CPWObjectListView& list, int32_t id) {
  const auto& rows = list.GetReportCtrl().GetRows();
  for (size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].IsGroupRow() && static_cast<const CPWObjectListRecord*>(rows[i].record)->GetObjectId() == id)
      return static_cast<int>(i);
  return -1;
}

// Adds the pane to the document harness and registers it among the application's panes, so it can
// be reached as a document observer as well as called directly.
struct ListFixture : DocFixture {
  CPWObjectListView list;
  ListFixture() {
    list.OnCreate();
    app.context.panes.push_back(&list);
  }
  // The pane list belongs to the base class and outlives the member `list`, so the pointer has to
  // be taken out here or it would dangle. The cast gives std::erase a value of the observer type
  // to compare with.
  ~ListFixture() { std::erase(app.context.panes, static_cast<DocumentObserver*>(&list)); }
};

TEST(ObjectList, RowsPerPageGroupAndHints) {
  ListFixture f;
  CPWObject* a = f.Put(1, PWOBJ_TEXT, {0, 0, 1000, 500});
  CPWObject* b = f.Put(2, PWOBJ_RECT, {0, 0, 1000, 500});
  CPWObject* c = f.Put(2, PWOBJ_ELLIPSE, {0, 0, 1000, 500});
  // Hint 1 fills the list from the document. The rows become: heading of page 1, a, heading of
  // page 2, b, c.
  f.list.OnDocumentUpdate(1, &f.doc);
  // Two page groups, three records, in page order.
  ASSERT_EQ(f.list.GetReportCtrl().GetRows().size(), 5u);
  EXPECT_TRUE(f.list.GetReportCtrl().GetRows()[0].IsGroupRow());
  EXPECT_EQ(RowIds(f.list), (std::vector<int32_t>{a->GetId(), b->GetId(), c->GetId()}));
  // Row 0 is the heading of page 1, so row 1 holds a's record.
  const CPWObjectListRecord* r = static_cast<const CPWObjectListRecord*>(f.list.GetReportCtrl().GetRows()[1].record);
  EXPECT_EQ(r->GetItem(7)->GetCaption(), a->GetDefaultName());
  EXPECT_EQ(r->GetItem(6)->GetCaption(), a->GetTypeDisplayName());
  EXPECT_TRUE(f.list.m_bKeywordEnabled);
  std::vector<int32_t> ids;
  // The return value is the number of ids: b and c are the two listed on page 2.
  EXPECT_EQ(f.list.GetListedObjectIds(2, ids), 2);

  // Without a current page hints 1-3 and 6 keep the rows; 4 clears them.
  f.Put(3, PWOBJ_LINE, {0, 0, 1000, 0});
  // Page 0 stands for no current page. The line just put on page 3 would make a fourth record, so
  // a count still at 3 shows that the rows were not rebuilt.
  f.doc.m_currentPage = 0;
  for (int hint : {1, 2, 3, 6}) {
    f.list.OnDocumentUpdate(hint, &f.doc);
    EXPECT_EQ(RowIds(f.list).size(), 3u) << hint;
  }
  f.list.OnDocumentUpdate(4, &f.doc);
  EXPECT_TRUE(f.list.GetReportCtrl().GetRows().empty());
}

TEST(ObjectList, TypeFilterCommands) {
  ListFixture f;
  CPWObject* text = f.Put(1, PWOBJ_TEXT, {0, 0, 1000, 500});
  f.Put(1, PWOBJ_RECT, {0, 0, 1000, 500});
  CPWObject* poly = f.Put(1, PWOBJ_POLYLINE, {0, 0, 1000, 500}, {{0, 0}, {500, 500}, {1000, 0}});
  // The entry for all types works as a toggle: with every type shown it turns them all off, and
  // from a partial choice, as further down, it turns them all on.
  f.list.OnDocumentUpdate(1, &f.doc);
  // すべてを表示 off empties the list and unchecks every type.
  f.list.OnCommand(cmdid::kObjectListAllTypes);
  EXPECT_TRUE(RowIds(f.list).empty());
  CCmdUI ui(cmdid::kObjectListTextBoxes);
  f.list.OnUpdateCommand(ui);
  EXPECT_EQ(ui.m_nCheck, 0);
  // An unchecked type stays enabled, so it can be chosen again from the empty list.
  EXPECT_TRUE(ui.m_bEnabled);
  // Single types add up: this brings back the text alone, and the poly-line entry then joins it
  // instead of replacing it.
  f.list.OnCommand(cmdid::kObjectListTextBoxes);
  EXPECT_EQ(RowIds(f.list), (std::vector<int32_t>{text->GetId()}));
  // cmdid::kObjectListPolylines is the poly-line entry (type 14).
  f.list.OnCommand(cmdid::kObjectListPolylines);
  EXPECT_EQ(RowIds(f.list), (std::vector<int32_t>{text->GetId(), poly->GetId()}));
  // The split button's own part is the entry for all types.
  f.list.OnCommand(267);
  EXPECT_EQ(RowIds(f.list).size(), 3u);
  struct Map {
    uint32_t command;
    int index;
  };
  // The index is looked up, not worked out from the command's distance to the first entry:
  // kObjectListAllTypes + 14 gives 0, while the poly-line command gives 14. 0 means that the
  // command names no single type.
  for (const Map& m : {Map{cmdid::kObjectListTextBoxes, 1}, {cmdid::kObjectListPolylines, 14}, {cmdid::kObjectListFreeCurves, 6}, {cmdid::kObjectListInk, 15}, {cmdid::kObjectListImages, 7}, {cmdid::kObjectListConnectors, 16}, {cmdid::kObjectListAllTypes + 14, 0},
                       {cmdid::kObjectListAllTypes + 16, 0}, {cmdid::kObjectListTypesLast, 0}})
    EXPECT_EQ(CPWObjectListView::TypeIndexOfCommand(m.command), m.index) << m.command;
}

// Local midnight of a day in Tokyo, as seconds since the epoch.
int64_t Tokyo(int y, int m, int d, int hh = 0, int mm = 0) {
  // timegm reads the fields as UTC whatever the machine's time zone is, and taking off nine hours
  // then gives the instant of that Tokyo time. Tokyo(2010, 5, 1) is 15:00 UTC on 30 April.
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = hh;
  t.tm_min = mm;
  return static_cast<int64_t>(timegm(&t)) - 9 * 3600;
}

// Runs the date filter at a fixed noon on 15 July 2010, Tokyo time. Locale and clock are
// process-wide, so both are saved first and put back at the end, after the inner block has
// destroyed the pane that uses them.
TEST(ObjectList, DateFilterWithInjectedClock) {
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("ja", "JP"), status);
  fpbase::FixedClock clock(Tokyo(2010, 7, 15, 12), 540);
  fpbase::Clock* saved = fpbase::defaultEnvironment().clock;
  fpbase::defaultEnvironment().clock = &clock;
  {
    ListFixture f;
    // The moments sit on the edges of days: index 0 is one minute before 1 May, 1 and 2 are its
    // first and last minutes, and 5 is later than the clock's noon but still today.
    const int64_t times[] = {Tokyo(2010, 4, 30, 23, 59), Tokyo(2010, 5, 1, 0, 0), Tokyo(2010, 5, 1, 23, 59),
                             Tokyo(2010, 6, 1, 12),     Tokyo(2010, 6, 2),       Tokyo(2010, 7, 15, 23)};
    std::vector<int32_t> id;
    for (int64_t t : times) {
      CPWObject* o = f.Put(1, PWOBJ_RECT, {0, 0, 100, 100});
      o->SetCreateTime(t);
      id.push_back(o->GetId());
    }
    struct Case {
      int mode;
      const char16_t* start;
      const char16_t* end;
      std::vector<int> expected;  // indexes into times
    };
    // Mode 0 is a range, 1 is up to the start date and 2 is from the start date on. In the first
    // case the range is 1 May to 15 July, so index 0 falls out by a minute, while index 5 stays in
    // because the whole of today counts.
    const Case cases[] = {
        // An empty start is today: 1 May to today, both included.
        {0, u"", u"2010/5/1", {1, 2, 3, 4, 5}},
        // The two ends either way round.
        {0, u"2010/6/1", u"2010/5/1", {1, 2, 3}},
        {0, u"2010/5/1", u"2010/6/1", {1, 2, 3}},
        // 以前 keeps the whole day of the start.
        {1, u"2010/5/1", u"", {0, 1, 2}},
        {2, u"2010/6/1", u"", {3, 4, 5}},
        // A text that does not parse is today.
        {2, u"いつか", u"", {5}},
    };
    // Switches the date filter on. The same command near the end of the test switches it off
    // again, which empties the caption.
    f.list.OnCommand(cmdid::kObjectListDates);
    for (const Case& c : cases) {
      f.list.m_startDate = UnicodeString(c.start);
      f.list.m_endDate = UnicodeString(c.end);
      f.list.OnDateModeChanged(c.mode);
      // The dates are written straight into the members, so an update follows before the rows are
      // compared.
      f.list.OnDocumentUpdate(6, &f.doc);
      std::vector<int32_t> expected;
      for (int i : c.expected) expected.push_back(id[static_cast<size_t>(i)]);
      EXPECT_EQ(RowIds(f.list), expected) << c.mode;
    }
    // The dates the rows show are local.
    const auto* r = static_cast<const CPWObjectListRecord*>(f.list.GetReportCtrl().GetRows()[1].record);
    // Still the state of the last case, where row 1 is the object of index 5. Its time is 14:00
    // UTC and is shown nine hours later.
    EXPECT_EQ(r->GetItem(9)->GetCaption(), UnicodeString(u"2010/07/15 23:00:00"));
    // The caption repeats the text as typed, although the filter itself took the unreadable date
    // as today.
    EXPECT_EQ(f.list.GetDateFilterCaption(), UnicodeString(u"いつか 以降"));
    f.list.OnDateModeChanged(0);
    f.list.m_startDate = u"2010/5/1";
    f.list.m_endDate = u"2010/6/1";
    EXPECT_EQ(f.list.GetDateFilterCaption(), UnicodeString(u"2010/5/1 ～ 2010/6/1"));
    // The end date is used by the range mode alone, so its box is enabled in mode 0 and disabled
    // in mode 1.
    EXPECT_TRUE(f.list.m_bEndEnabled);
    f.list.OnDateModeChanged(1);
    EXPECT_FALSE(f.list.m_bEndEnabled);
    // A moment without a calendar date.
    EXPECT_EQ(CPWObjectListItemDateTime(-5).GetCaption(), UnicodeString(u"なし"));
    f.list.OnCommand(cmdid::kObjectListDates);
    EXPECT_EQ(f.list.GetDateFilterCaption(), UnicodeString());
  }
  // The fixed clock is a local of this test, so the environment must not keep pointing at it.
  fpbase::defaultEnvironment().clock = saved;
  icu::Locale::setDefault(previous, status);
}

TEST(ObjectList, CheckClicksAreOneUndoStepEach) {
  ListFixture f;
  CPWObject* a = f.Put(1, PWOBJ_RECT, {0, 0, 1000, 500});
  f.Put(1, PWOBJ_RECT, {0, 0, 1000, 500});
  f.list.OnDocumentUpdate(1, &f.doc);
  // Steps are counted from here, so whatever setting up the objects left in the undo list does not
  // matter.
  const size_t undo = f.doc.m_undoList.size();
  xtp::CXTPReportControl& report = f.list.GetReportCtrl();
  const int row = RowOfId(f.list, a->GetId());
  // 表示 off: the object is hidden, 出力 read-only, one step.
  report.ClickItem(row, 1);
  EXPECT_FALSE(a->IsDraw());
  // Column 1 is 表示, 2 is 出力 and 3 is the lock. An object that is not shown cannot have its output
  // flag changed, but the flag keeps its value.
  EXPECT_FALSE(report.GetRows()[size_t(row)].record->GetItem(2)->IsEditable());
  EXPECT_EQ(f.doc.m_undoList.size(), undo + 1);
  // A click on the read-only 出力 changes nothing and adds no step.
  report.ClickItem(row, 2);
  EXPECT_TRUE(a->IsOutput());
  EXPECT_EQ(f.doc.m_undoList.size(), undo + 1);
  // The rows stayed (the pane's own change does not rebuild them).
  EXPECT_EQ(report.GetRows()[size_t(row)].record->GetItem(1)->IsChecked(), false);
  report.ClickItem(row, 3);
  EXPECT_TRUE(a->IsLocked());
  EXPECT_EQ(f.doc.m_undoList.size(), undo + 2);
  // Undo goes newest first: this one takes back the lock, the next one the hiding.
  ASSERT_TRUE(f.doc.OnEditUndo());
  ASSERT_TRUE(f.doc.OnEditUndo());
  a = f.doc.FindObjectById(a->GetId());
  EXPECT_TRUE(a->IsDraw());
  EXPECT_FALSE(a->IsLocked());
  // 表示 on again makes 出力 editable.
  f.list.OnDocumentUpdate(6, &f.doc);
  // The first click hides the object and the second shows it again. The row is looked up anew for
  // each click, so the test does not depend on it staying in place.
  report.ClickItem(RowOfId(f.list, a->GetId()), 1);
  report.ClickItem(RowOfId(f.list, a->GetId()), 1);
  EXPECT_TRUE(report.GetRows()[size_t(RowOfId(f.list, a->GetId()))].record->GetItem(2)->IsEditable());

  // The right click's menu on the lock column: every selected row, one step.
  f.list.OnDocumentUpdate(6, &f.doc);
  // Both objects are on page 1, so its heading is row 0 and the records are rows 1 and 2.
  report.SetSelectedRows({1, 2});
  const size_t before = f.doc.m_undoList.size();
  f.list.OnCheckSelected(3, cmdid::kObjectListCheckSelected);
  for (CPWObject* o : f.doc.GetPage(1)) EXPECT_TRUE(o->IsLocked());
  EXPECT_EQ(f.doc.m_undoList.size(), before + 1);
  // Every selected object is locked already, so nothing changes and no undo step may be added.
  f.list.OnCheckSelected(3, cmdid::kObjectListCheckSelected);
  EXPECT_EQ(f.doc.m_undoList.size(), before + 1);
}

TEST(ObjectList, SelectingRowsSelectsOnThePageOfTheLastRow) {
  ListFixture f;
  CPWObject* p2 = f.Put(2, PWOBJ_RECT, {0, 0, 1000, 500});
  CPWObject* p3a = f.Put(3, PWOBJ_RECT, {0, 0, 1000, 500});
  CPWObject* p3b = f.Put(3, PWOBJ_RECT, {0, 0, 1000, 500});
  f.list.OnDocumentUpdate(1, &f.doc);
  xtp::CXTPReportControl& report = f.list.GetReportCtrl();
  // The rows are: heading of page 2, p2, heading of page 3, p3a, p3b. The selection spans two
  // pages and its last row is on page 3.
  report.SetSelectedRows({RowOfId(f.list, p2->GetId()), RowOfId(f.list, p3a->GetId())});
  // Only while the report has the focus.
  f.list.OnReportNotify(xtp::CXTPReportControl::kNotifySelChanged, -1, -1);
  EXPECT_FALSE(p3a->IsSelected());
  report.SetFocus(true);
  f.list.OnReportNotify(xtp::CXTPReportControl::kNotifySelChanged, -1, -1);
  // Objects are selected on one page only, that of the last selected row. p2's row is selected in
  // the report, yet the object itself is not.
  EXPECT_FALSE(p2->IsSelected());
  EXPECT_TRUE(p3a->IsSelected());
  EXPECT_FALSE(p3b->IsSelected());
  EXPECT_EQ(f.window.shownPage, 3);
  EXPECT_EQ(f.doc.m_pEditingObject, p3a);
  EXPECT_EQ(f.window.Count("EnsureObjectVisible"), 1u);
  // The rows stay selected as they were.
  EXPECT_EQ(report.GetSelectedRows().size(), 2u);

  // Delete is enabled only while the selected rows are on one page.
  CCmdUI del(cmdid::kDelete);
  // The two selected rows are still on pages 2 and 3. The same CCmdUI is used again below, so the
  // handler has to set the state both ways, not just disable.
  f.list.OnUpdateCommand(del);
  EXPECT_FALSE(del.m_bEnabled);
  report.SetSelectedRows({RowOfId(f.list, p3a->GetId()), RowOfId(f.list, p3b->GetId())});
  f.list.OnUpdateCommand(del);
  EXPECT_TRUE(del.m_bEnabled);
}

TEST(ObjectList, KeywordFiltersAndListedPagesOutput) {
  ListFixture f;
  f.Put(1, PWOBJ_TEXT, {0, 0, 1000, 500});
  CPWObject* rect = f.Put(3, PWOBJ_RECT, {0, 0, 1000, 500});
  f.list.OnDocumentUpdate(1, &f.doc);
  // The keyword matches the name column; a new keyword joins the box's list once.
  f.list.m_keyword = rect->GetDefaultName();
  f.list.OnCommand(cmdid::kObjectListKeyword);
  f.list.OnCommand(cmdid::kObjectListKeyword);
  EXPECT_EQ(RowIds(f.list), (std::vector<int32_t>{rect->GetId()}));
  EXPECT_EQ(f.list.m_keywordList.size(), 1u);

  std::vector<std::pair<uint32_t, std::vector<int32_t>>> sent;
  // The page list is copied at the moment of sending, because the pane has emptied it again by the
  // time the command returns.
  GetObjectListOutputHooks().sendCommand = [&](CPenwickDoc& doc, uint32_t command) {
    sent.push_back({command, doc.m_outputPageList});
  };
  f.list.OnCommand(278);
  f.list.OnCommand(279);
  // The hook refers to the local `sent`, so the defaults go back before the test ends.
  GetObjectListOutputHooks() = CPWObjectListOutputHooks();
  ASSERT_EQ(sent.size(), 2u);
  // Page 1 holds only the text that the keyword filters out, so page 3 is the whole list.
  EXPECT_EQ(sent[0], (std::pair<uint32_t, std::vector<int32_t>>{cmdid::kPdfOutput, {3}}));
  EXPECT_EQ(sent[1].first, 57607u);
  EXPECT_TRUE(f.doc.m_outputPageList.empty());
  // The keyword survives the rebuild of the outputs.
  EXPECT_EQ(RowIds(f.list), (std::vector<int32_t>{rect->GetId()}));
}

// Six pages: 1 "Page one", 2 "Page two", 3 "Three", 4 "Paper" (400 x 300,
// unturned), 5 "Page one", 6 "Page two".
struct SixPages : ListFixture {
  doctest::TempDir dir;
  int outputs = 0;
  std::vector<std::string> written;
  // Builds the six-page document and sends the pane's PDF output to files. Checks here are EXPECT,
  // since gtest's ASSERT macros cannot be used in a constructor.
  SixPages() {
    EXPECT_EQ(QXFontService_NS::FontServiceOpen(nullptr), 0);
    CUXError::SetStringLoader(&FormpenLoadString);
    const std::string data = FORMPEN_SOURCE_DIR "/kits/pagectl/tests/data/";
    const std::string six = dir.file("six.pdf");
    EXPECT_EQ(doctest::RunTool("qpdf --empty --pages '" + data + "boxes.pdf' 1-3 '" + data + "plain.pdf' '" + data +
                               "boxes.pdf' 1,2 -- '" + six + "'")
                  .exitCode,
              0);
    // The base fixture has already filled the document, so its contents go before the six pages
    // are opened.
    doc.DeleteContents();
    doc.m_openKind = doc.m_internalFileType = 4;
    doc.OpenInternalFile(true, UnicodeString::fromUTF8(six), false);
    doc.m_currentPage = 1;
    // The title ends in " *" on purpose: the report's heading is expected to show the name without
    // it.
    doc.SetTitle(u"注文書 *");
    InstallDocumentPdfOutput();
    // PDF output writes the next file; printing is counted.
    GetObjectListOutputHooks().sendCommand = [this](CPenwickDoc& d, uint32_t command) {
      if (command != cmdid::kPdfOutput) return;
      // Each output gets its own file, so written[0] is out1.pdf and a second output in the same
      // test does not overwrite the first.
      written.push_back(dir.file("out" + std::to_string(++outputs) + ".pdf"));
      // A failed output becomes a test failure with its code and text instead of an exception
      // running through the pane's command handler.
      try {
        OutputMergedPDF(d, UnicodeString(), UnicodeString::fromUTF8(written.back()), 0);
      } catch (const CUXError& e) {
        ADD_FAILURE() << "output failed: " << e.GetCode() << " " << Utf8(e.GetText());
      }
    };
  }
  // The hooks are global and the one set above captures `this`, so they must be reset before the
  // fixture goes, or a later test would call into a dead object.
  ~SixPages() {
    GetObjectListOutputHooks() = CPWObjectListOutputHooks();
    GetOutputObjectsHooks() = CPWOutputObjectsHooks();
  }
  std::string Text(const std::string& pdf) { return doctest::RunTool("pdftotext '" + pdf + "' -").output; }
  std::string Info(const std::string& pdf) { return doctest::RunTool("pdfinfo -box '" + pdf + "'").output; }
  // Reads the number after "Pages:" in pdfinfo's output; atoi skips the blanks in between. A
  // missing line gives -1, which no real count can equal.
  int Pages(const std::string& pdf) {
    const std::string info = Info(pdf);
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
};

TEST(ObjectListOutput, ListedPagesOnly) {
  SixPages f;
  f.Put(2, PWOBJ_RECT, {0, 0, 1000, 500});
  f.Put(5, PWOBJ_RECT, {0, 0, 1000, 500});
  f.list.OnDocumentUpdate(1, &f.doc);
  f.list.OnCommand(278);
  ASSERT_EQ(f.written.size(), 1u);
  // The count matters besides the texts: pages 1 and 6 carry the same words as pages 5 and 2, so
  // the texts alone would not show that they were left out.
  EXPECT_EQ(f.Pages(f.written[0]), 2);
  const std::string text = f.Text(f.written[0]);
  EXPECT_NE(text.find("Page two"), std::string::npos);
  EXPECT_NE(text.find("Page one"), std::string::npos);
  EXPECT_EQ(text.find("Three"), std::string::npos);
  EXPECT_EQ(text.find("Paper"), std::string::npos);
  EXPECT_TRUE(f.doc.m_outputPageList.empty());
}

TEST(ObjectListOutput, ReportIsA4LandscapeWithHeadingAndTotals) {
  SixPages f;
  f.Put(3, PWOBJ_RECT, {0, 0, 1000, 500});
  f.Put(5, PWOBJ_TEXT, {0, 0, 1000, 500});
  // More rows than a report page holds (92 after the heading row).
  for (int i = 0; i < 95; ++i) f.Put(6, PWOBJ_LINE, {0, 0, 1000, 0});
  f.list.OnDocumentUpdate(1, &f.doc);
  // The progress runs over two steps a listed page and five more.
  int range = 0, steps = 0, ends = 0;
  // Taken by reference, so only the progress hooks change and the fixture's sendCommand stays in
  // force. They are cleared right after the command because they capture locals and should count
  // the first report alone.
  CPWObjectListOutputHooks& hooks = GetObjectListOutputHooks();
  hooks.beginProgress = [&](int r) { range = r; };
  hooks.stepProgress = [&] { ++steps; };
  hooks.endProgress = [&] { ++ends; };
  f.list.OnCommand(cmdid::kObjectListReportPdf);
  hooks.beginProgress = nullptr;
  hooks.stepProgress = nullptr;
  hooks.endProgress = nullptr;
  // Pages 3, 5 and 6 have rows, so the range is 2 * 3 + 5 = 11. The steps may stop short of it but
  // not run past it.
  EXPECT_EQ(range, 2 * 3 + 5);
  EXPECT_GT(steps, 3);
  EXPECT_LE(steps, range);
  EXPECT_EQ(ends, 1);
  ASSERT_EQ(f.written.size(), 1u);
  const std::string info = f.Info(f.written[0]);
  // One report page for each listed page. The 95 rows of page 6 do not run on to a fourth; the
  // total below still counts them all and adds a note that some are not shown.
  EXPECT_EQ(f.Pages(f.written[0]), 3);
  // 841.89 x 595.28 points is A4 on its side.
  EXPECT_NE(info.find("MediaBox:            0.00     0.00   841.89   595.28"), std::string::npos) << info;
  const std::string text = f.Text(f.written[0]);
  if (getenv("SHOW_REPORT")) std::cerr << text;
  EXPECT_NE(text.find("オブジェクト一覧 [注文書]"), std::string::npos) << text.substr(0, 400);
  // The footer "&p / &P" (pdftotext may drop the narrow blanks).
  std::string packed = text;
  std::erase(packed, ' ');
  EXPECT_NE(packed.find("1/3"), std::string::npos);
  EXPECT_NE(packed.find("3/3"), std::string::npos);
  // Without search texts the heading is the page alone.
  EXPECT_NE(text.find("ページ：3\n"), std::string::npos);
  EXPECT_EQ(text.find("検索テキスト"), std::string::npos);
  EXPECT_EQ(text.find("日付検索"), std::string::npos);
  EXPECT_NE(text.find("合計：1 件"), std::string::npos);
  EXPECT_NE(text.find("合計：95 件 (表示できなかったレコードがあります。)"), std::string::npos);
  EXPECT_NE(text.find("オブジェクト種類"), std::string::npos);
  // The document itself is left as it was.
  EXPECT_FALSE(f.doc.m_outputPageList.size());
  EXPECT_EQ(f.doc.GetPageCount(), 6);

  // With a keyword the heading names it.
  f.list.m_keyword = f.doc.GetPage(5)[0]->GetDefaultName();
  // No keyword command is sent first: the report itself applies the keyword, which leaves page 5
  // as the only one listed and so a single report page.
  f.list.OnCommand(cmdid::kObjectListReportPdf);
  ASSERT_EQ(f.written.size(), 2u);
  const std::string searched = f.Text(f.written[1]);
  EXPECT_NE(searched.find("ページ：5"), std::string::npos);
  EXPECT_NE(searched.find("検索テキスト：" + Utf8(f.list.m_keyword)), std::string::npos);
  EXPECT_EQ(f.Pages(f.written[1]), 1);
}

TEST(ObjectListOutput, NameBadgeOfMarkedOutput) {
  SixPages f;
  CPWObject* listed = f.Put(4, PWOBJ_RECT, {2000, 2000, 4000, 3000});
  f.list.OnDocumentUpdate(1, &f.doc);
  CPWOutputObjectsHooks& marked = GetOutputObjectsHooks();
  const CPWOutputObjectsHooks saved = marked;
  // Lets the marked output ask the pane which objects are listed, so its filters decide what gets
  // a badge.
  marked.isListed = [&](int32_t page, int32_t id) {
    std::vector<int32_t> ids;
    f.list.GetListedObjectIds(page, ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  marked.drawMarker = [&](CPWCanvas& canvas, CPWObject& o) { DrawNameBadge(f.doc, canvas, o); };
  const std::string out = f.dir.file("marked.pdf");
  PWOutputInfo info;
  info.m_nPageMode = 1;
  info.m_nMaxPage = f.doc.GetPageCount();
  PWPdfOutputRequest request;
  request.m_pszPath = UnicodeString::fromUTF8(out);
  // The request holds only a pointer, so `info` has to live until OutputPDF returns.
  request.m_pOutputInfo = &info;
  request.m_bBatch = 1;
  request.m_nObjectOption = 1;
  const bool ok = f.doc.OutputPDF({}, request);
  // Put back before the ASSERT, which would leave the test at once on failure.
  marked.isListed = saved.isListed;
  marked.drawMarker = saved.drawMarker;
  ASSERT_TRUE(ok);
  const std::string ppm = f.dir.file("page4");
  // At 72 dpi one pixel is one point, so the coordinates below are points on the page. The
  // object's corner at 2000 units lies at 100 points, 20 units to the point.
  ASSERT_EQ(doctest::RunTool("pdftoppm -r 72 -f 4 -l 4 -singlefile -png '" + out + "' '" + ppm + "'").exitCode, 0);
  // The disc: 10 pt around the corner at (100, 100) pt; its name in the middle.
  auto pixel = [&](int x, int y) {
    return doctest::RunTool("convert '" + ppm + ".png' -format '%[hex:p{" + std::to_string(x) + "," +
                            std::to_string(y) + "}]' info:")
        .output;
  };
  // (93, 95) is 7 and 5 points from the centre, about 8.6 away and so inside the radius of 10. The
  // same holds for (95, 107).
  EXPECT_EQ(pixel(93, 95), "FFFF99");
  EXPECT_EQ(pixel(95, 107), "FFFF99");
  // Beyond the disc the paper (plain.pdf is yellow).
  const std::string paper = pixel(300, 250);
  // If the paper had the disc's colour, the two checks after this would prove nothing. Their
  // points lie 13 from the centre, just outside the disc.
  EXPECT_NE(paper, "FFFF99");
  EXPECT_EQ(pixel(87, 100), paper);
  EXPECT_EQ(pixel(100, 87), paper);
  // The name must be in the PDF as text that can be extracted, not just as a drawn shape.
  EXPECT_NE(doctest::RunTool("pdftotext -f 4 -l 4 '" + out + "' -").output.find(
                Utf8(listed->GetDefaultName())),
            std::string::npos);
}

}  // namespace object_list_test
