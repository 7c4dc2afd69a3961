// The field table: row and column counts with their ratios, splitting, cell
// names, hit codes, selection and boundary drags, the element and archive
// forms and what the readers refuse.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_table_object.h"
#include "foundation/cux_archive.h"

namespace table_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;

namespace {

RECT Rect(const CPWObject& o) {
  RECT r;
  o.GetRect(r, 0);
  return r;
}

void ExpectRatios(const std::vector<float>& got, std::vector<float> want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "ratio " << i;
}

// Every invariant of the grid.
void ExpectConsistent(const CPWTableObject& t) {
  ASSERT_EQ(t.GetRows().size(), static_cast<size_t>(t.GetRowCount()));
  ASSERT_EQ(t.GetRowHeightRatios().size(), static_cast<size_t>(t.GetRowCount()));
  ASSERT_EQ(t.GetColumnWidthRatios().size(), static_cast<size_t>(t.GetColumnCount()));
  ASSERT_EQ(t.GetMemberObjects()->size(), static_cast<size_t>(t.GetRowCount() * t.GetColumnCount()));
  for (int i = 0; i < t.GetRowCount(); ++i) {
    ASSERT_EQ(t.GetRows()[i].size(), static_cast<size_t>(t.GetColumnCount()));
    for (int j = 0; j < t.GetColumnCount(); ++j) {
      EXPECT_EQ(t.GetCell(i, j)->GetId(), i + 1);
      EXPECT_EQ(t.GetCell(i, j)->GetColumn(), j);
      EXPECT_EQ(t.GetCell(i, j)->GetParentTable(), &t);
    }
  }
}

std::string WriteXml(CPWTableObject& t) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
  s->startTag(QXName(), QXName("pw"), QXName("object"));
  EXPECT_TRUE(t.SaveToXml(s.get()));
  s->endTag(QXName(), QXName("object"));
  s->endDocument();
  return out.str();
}

bool ReadXml(CPWTableObject& t, const std::string& xml, CPWObjectDocument* doc) {
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8(xml));
  return t.LoadFromXml(1, d->getDocumentElement(), doc);
}

std::string Cells(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<object type=\"cell\"/>";
  return s;
}

// A view whose page context draws on an image surface at the view's mapping.
struct SurfaceView : ViewMapping {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  int taken = 0;
  SurfaceView() {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  ~SurfaceView() override { cairo_surface_destroy(surface); }
  HDC GetPageDC() override {
    HDC dc = gdi::createContextForSurface(surface, 96);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, 96, 96, nullptr);
    ++taken;
    return dc;
  }
  void ReleasePageDC(HDC dc) override { DeleteDC(dc); }
  uint32_t at(int x, int y) {
    cairo_surface_flush(surface);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  }
};

}  // namespace

TEST(TableObject, RowCountsAndTheirRatios) {
  FakeApp app;
  // Three rows on a table without rows: thirds, the frame unchanged.
  CPWTableObject t(1, RECT{0, 0, 3000, 900}, 0, 0, 2);
  t.SetRowCount(3);
  ExpectRatios(t.GetRowHeightRatios(), {1 / 3.f, 1 / 3.f, 1 / 3.f});
  EXPECT_EQ(Rect(t).bottom, 900);
  ExpectConsistent(t);
  EXPECT_EQ(Rect(*t.GetCell(2, 1)).top, 600);

  struct Case {
    const char* name;
    std::vector<int> heights;  // of a frame 1000 twips high
    int count, split;
    LONG bottom;
    std::vector<float> ratios;
  };
  const Case cases[] = {
      {"one row added to halves", {500, 500}, 3, -1, 1500, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
      {"last of a quarter, a quarter and a half removed", {250, 250, 500}, 2, -1, 500, {0.5f, 0.5f}},
      {"row 0 of halves split", {500, 500}, 3, 0, 1000, {0.25f, 0.25f, 0.5f}},
      {"row 1 of halves split", {500, 500}, 3, 1, 1000, {0.5f, 0.25f, 0.25f}},
      {"the same count again", {250, 750}, 2, -1, 1000, {0.25f, 0.75f}},
      {"no rows asked for", {250, 750}, 0, -1, 1000, {0.25f, 0.75f}},
      {"a split with more than one row added", {500, 500}, 4, 0, 2000, {0.25f, 0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPWTableObject u(1, RECT{100, 0, 1100, 0}, 0, 0, 2);
    u.SetRowHeights(c.heights);
    ASSERT_EQ(Rect(u).bottom, 1000);
    u.SetRowCount(c.count, c.split);
    EXPECT_EQ(Rect(u).bottom, c.bottom);
    ExpectRatios(u.GetRowHeightRatios(), c.ratios);
    ExpectConsistent(u);
  }

  // After a split the new cells are the last row and every cell keeps its row number.
  CPWTableObject s(1, RECT{0, 0, 1000, 1000}, 0, 2, 1);
  CPWTableCellObject* before = s.GetCell(1, 0);
  s.SetRowCount(3, 0);
  EXPECT_EQ(s.GetCell(1, 0), before);
  EXPECT_EQ(Rect(*before).top, 250);  // the lower half of the split row
  EXPECT_EQ(Rect(*s.GetCell(2, 0)).top, 500);

  // Columns follow the same rules on the right edge.
  CPWTableObject c(1, RECT{0, 0, 1000, 500}, 0, 1, 2);
  c.SetColumnCount(3);
  EXPECT_EQ(Rect(c).right, 1500);
  ExpectRatios(c.GetColumnWidthRatios(), {1 / 3.f, 1 / 3.f, 1 / 3.f});
  EXPECT_EQ(c.GetCell(0, 2)->GetColumn(), 2);
  ExpectConsistent(c);
}

TEST(TableObject, SizesThatAddUpToNothingKeepTheRatios) {
  FakeApp app;
  CPWTableObject t(1, RECT{0, 0, 1000, 1000}, 0, 2, 2);
  t.SetColumnWidths({0, 0});
  EXPECT_EQ(Rect(t).right, 1000);
  ExpectRatios(t.GetColumnWidthRatios(), {0.5f, 0.5f});
}

TEST(TableObject, CellNamesAndIds) {
  FakeApp app;
  struct Case {
    int column;
    const char16_t* letters;
  };
  for (const Case& c : {Case{0, u"a"}, Case{25, u"z"}, Case{26, u"aa"}, Case{27, u"ab"}, Case{701, u"zz"}})
    EXPECT_TRUE(CPWTableCellObject::ColumnLetters(c.column) == icu::UnicodeString(c.letters)) << c.column;
  CPWTableObject t(1, RECT{0, 0, 27000, 3000}, 0, 3, 27);
  EXPECT_TRUE(t.GetCell(0, 0)->GetDefaultName() == icu::UnicodeString(u"a1"));
  EXPECT_TRUE(t.GetCell(2, 26)->GetDefaultName() == icu::UnicodeString(u"aa3"));
  EXPECT_TRUE(t.GetCell(1, 2)->GetDefaultName() == icu::UnicodeString(u"c2"));
  EXPECT_TRUE(t.GetDefaultName() == icu::UnicodeString(u"E1"));
}

TEST(TableObject, HitCodes) {
  FakeApp app;  // 15 twips a pixel
  // Device (100, 100) to (300, 200); boundaries at x 200 and y 150.
  CPWTableObject t(1, RECT{1500, 1500, 4500, 3000}, 0, 2, 2);
  struct Case {
    const char* name;
    POINT p;
    int code, row, column;
  };
  const Case cases[] = {
      {"just above, in the outline band", {150, 98}, 10, -1, 0},
      {"just left", {98, 170}, 11, 1, -1},
      {"inside a cell", {130, 120}, 12, 0, 0},
      {"inside the last cell", {250, 170}, 12, 1, 1},
      {"on the column boundary", {201, 120}, 13, -1, 0},
      {"on the row boundary", {130, 151}, 14, 0, -1},
      {"far away", {10, 10}, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.HitTest(c.p), c.code);
    if (c.row >= 0) {
      EXPECT_EQ(t.GetHitRow(), c.row);
    }
    if (c.column >= 0) {
      EXPECT_EQ(t.GetHitColumn(), c.column);
    }
  }
  t.SetLock(true);
  EXPECT_EQ(t.HitTest(POINT{130, 120}), 15);
  EXPECT_EQ(t.HitTest(POINT{150, 98}), 15);

  // A row thinner than 7 pixels at the top edge is hit as a cell, not as the frame.
  CPWTableObject thin(2, RECT{1500, 1500, 4500, 3000}, 0, 2, 1);
  thin.SetRowHeights({90, 1410});  // 6 pixels, then the rest
  EXPECT_EQ(thin.HitTest(POINT{130, 101}), 12);
  CPWTableObject thick(3, RECT{1500, 1500, 4500, 3000}, 0, 2, 1);
  EXPECT_EQ(thick.HitTest(POINT{130, 101}), 8);

  // Without a document nothing is hit.
  FakeApp none(false);
  EXPECT_EQ(t.HitTest(POINT{130, 120}), -1);
}

TEST(TableObject, SelectionModesAndProperties) {
  FakeApp app;
  CPWTableObject t(1, RECT{1500, 1500, 4500, 3000}, 0, 2, 2);
  EXPECT_FALSE(t.IsPropertySupported(300, false));
  EXPECT_TRUE(t.IsPropertySupported(500, true));
  ASSERT_EQ(t.HitTest(POINT{98, 170}), 11);  // the second row
  t.SetSelect(true, false);
  EXPECT_TRUE(t.IsCellSelectMode());
  EXPECT_EQ(t.GetSelectedCells(nullptr), 2);
  EXPECT_EQ(t.GetSelectedRow(), 1);
  EXPECT_EQ(t.GetSelectedColumn(), -1);
  // In cell selection the table answers for its first cell.
  EXPECT_TRUE(t.IsPropertySupported(300, false));
  EXPECT_FALSE(t.IsPropertySupported(500, true));
  // A hit on the body selects the table as a whole.
  ASSERT_EQ(t.HitTest(POINT{150, 100}), 8);
  t.SetSelect(true, false);
  EXPECT_FALSE(t.IsCellSelectMode());
  EXPECT_EQ(t.GetSelectedCells(nullptr), 0);
  std::vector<CPWObject*> cells{t.GetCell(0, 1), t.GetCell(1, 1)};
  t.SelectCells(cells);
  EXPECT_EQ(t.GetSelectedColumn(), 1);
  t.SetSelect(false, false);
  EXPECT_FALSE(t.GetCell(0, 1)->IsSelected());
  EXPECT_FALSE(t.IsCellSelectMode());
}

TEST(TableObject, BoundaryDragMakesOneUndoRecordSelectionDragNone) {
  FakeApp app;
  SurfaceView view;
  app.context.activeView = &view;
  CPWTableObject t(1, RECT{1500, 1500, 4500, 3000}, 6, 2, 3);  // columns of 1000 twips
  const int undo = app.doc->undoSteps;

  // Selecting a block of cells by dragging changes flags only.
  ASSERT_EQ(t.HitTest(POINT{130, 120}), 12);
  t.SetSelect(true, false);
  POINT to{4000, 2800};
  t.DragTo(&to);
  EXPECT_EQ(t.GetSelectedCells(nullptr), 6);
  t.FinishDrag(to);
  EXPECT_EQ(app.doc->undoSteps, undo);
  ExpectRatios(t.GetColumnWidthRatios(), {1 / 3.f, 1 / 3.f, 1 / 3.f});
  EXPECT_FALSE(app.doc->modified);

  // The boundary between columns 0 and 1 (device x 166).
  ASSERT_EQ(t.HitTest(POINT{167, 120}), 13);
  EXPECT_EQ(t.GetHitColumn(), 0);
  POINT inside{3000, 2000};
  t.DragTo(&inside);
  EXPECT_EQ(t.GetDragPoint().x, 3000);
  int marked = 0;  // the dotted XOR line on the view
  for (int y = 110; y < 120; ++y) marked += view.at(200, y) != 0xFFFFFFu;
  EXPECT_GE(marked, 4);
  // Past the right edge of the next column the line stays where it was.
  POINT beyond{4000, 2000};
  t.FinishDrag(beyond);
  EXPECT_EQ(app.doc->undoSteps, undo + 1);
  EXPECT_TRUE(app.doc->modified);
  ExpectRatios(t.GetColumnWidthRatios(), {0.5f, 1 / 6.f, 1 / 3.f});
  EXPECT_EQ(Rect(*t.GetCell(1, 1)).left, 3000);
  // The record holds the table as it was, with the table's id.
  ASSERT_EQ(app.doc->changedBefore.size(), 1u);
  auto* old = dynamic_cast<CPWTableObject*>(app.doc->changedBefore[0].get());
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetId(), 1);
  EXPECT_EQ(old->GetSequenceNumber(), 6);
  ExpectRatios(old->GetColumnWidthRatios(), {1 / 3.f, 1 / 3.f, 1 / 3.f});
  // The line was taken away again: no XOR trace is left.
  for (int y = 110; y < 120; ++y) EXPECT_EQ(view.at(200, y), 0xFFFFFFu);
}

TEST(TableObject, ElementRoundTripPassesXmllint) {
  FakeApp app;
  app.context.xmlPrefix = icu::UnicodeString(u"pw");
  CPWTableObject t(7, RECT{100, 200, 2100, 1200}, 4, 2, 3);
  t.SetColumnWidths({500, 500, 1000});
  t.SetRepeatData(false);
  t.GetCell(1, 2)->SetValue(icu::UnicodeString(u"値"));
  const std::string xml = WriteXml(t);
  EXPECT_NE(xml.find("height-ratios=\"0.500000 0.500000 \""), std::string::npos) << xml.substr(0, 600);
  EXPECT_NE(xml.find("width-ratios=\"0.250000 0.250000 0.500000 \""), std::string::npos);
  doctest::TempDir dir;
  const std::string path = dir.file("table.xml");
  std::ofstream(path, std::ios::binary) << xml;
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  CPWTableObject back;
  ASSERT_TRUE(ReadXml(back, xml, app.doc.get()));
  ExpectConsistent(back);
  EXPECT_EQ(back.GetRowCount(), 2);
  EXPECT_EQ(back.GetColumnCount(), 3);
  EXPECT_EQ(back.GetSequenceNumber(), 4);
  EXPECT_FALSE(back.IsRepeatData());
  ExpectRatios(back.GetColumnWidthRatios(), {0.25f, 0.25f, 0.5f});
  EXPECT_EQ(Rect(*back.GetCell(1, 2)).left, Rect(*t.GetCell(1, 2)).left);
  EXPECT_TRUE(back.GetCell(1, 2)->GetText() == icu::UnicodeString(u"値"));
  EXPECT_EQ(back.GetCell(0, 1)->GetId(), 1);
  EXPECT_EQ(back.GetCell(1, 1)->GetId(), 2);
}

TEST(TableObject, ElementReaderCases) {
  FakeApp app;
  // Two rows of half height with a trailing space; cells read their row number as id.
  CPWTableObject t;
  ASSERT_TRUE(ReadXml(t,
                      "<object type=\"field-table\" height-ratios=\"0.500000 0.500000 \" width-ratios=\"1\">"
                      "<row><object type=\"cell\" id=\"9\"/></row><other/><row><object type=\"cell\"/></row></object>",
                      app.doc.get()));
  EXPECT_EQ(t.GetRowCount(), 2);
  EXPECT_EQ(t.GetCell(0, 0)->GetId(), 1);
  EXPECT_EQ(t.GetCell(1, 0)->GetId(), 3);  // every child element is counted
  // A missing "width-ratios" gives no columns; "repeat-data" absent is false.
  CPWTableObject n;
  ASSERT_TRUE(ReadXml(n, "<object type=\"field-table\" height-ratios=\"1 \"><row/></object>", app.doc.get()));
  EXPECT_EQ(n.GetRowCount(), 1);
  EXPECT_EQ(n.GetColumnCount(), 0);
  EXPECT_FALSE(n.IsRepeatData());
  ExpectConsistent(n);
}

TEST(TableObject, ElementReaderRefusesGridsThatDoNotAddUp) {
  FakeApp app;
  std::string big = "<object type=\"field-table\" height-ratios=\"";
  for (int i = 0; i < 200; ++i) big += "0.005 ";
  big += "\" width-ratios=\"";
  for (int i = 0; i < 200; ++i) big += "0.005 ";
  big += "\"/>";
  struct Case {
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"more ratios than rows",
       "<object height-ratios=\"0.3 0.3 0.4\" width-ratios=\"1\"><row>" + Cells(1) + "</row><row>" + Cells(1) +
           "</row></object>"},
      {"more rows than ratios", "<object height-ratios=\"1\" width-ratios=\"1\"><row>" + Cells(1) + "</row><row>" +
                                    Cells(1) + "</row></object>"},
      {"a row with more cells than ratios",
       "<object height-ratios=\"1\" width-ratios=\"0.5 0.5\"><row>" + Cells(3) + "</row></object>"},
      {"a row with fewer cells", "<object height-ratios=\"1\" width-ratios=\"0.5 0.5\"><row>" + Cells(1) + "</row></object>"},
      {"a ratio that is not a number", "<object height-ratios=\"nan\" width-ratios=\"1\"><row>" + Cells(1) + "</row></object>"},
      {"an oversized grid", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPWTableObject t(1, RECT{0, 0, 900, 900}, 0, 3, 3);
    EXPECT_FALSE(ReadXml(t, c.xml, app.doc.get()));
    EXPECT_EQ(t.GetRowCount(), 3);
    EXPECT_EQ(t.GetColumnCount(), 3);
    ExpectConsistent(t);
  }
}

TEST(TableObject, ArchiveRoundTripAndRefusedRecords) {
  FakeApp app;
  CPWTableObject t(3, RECT{0, 0, 2000, 1000}, 5, 2, 2);
  t.SetRowHeights({300, 700});
  std::stringstream buf;
  {
    CUXArchive ar(static_cast<std::ostream&>(buf));
    t.Serialize(ar);
    ar.Close();
  }
  const std::string bytes = buf.str();
  CPWTableObject back;
  {
    CUXArchive ar(bytes.data(), bytes.size());
    back.Serialize(ar);
  }
  ExpectConsistent(back);
  EXPECT_EQ(back.GetSequenceNumber(), 5);
  ExpectRatios(back.GetRowHeightRatios(), {0.3f, 0.7f});
  EXPECT_EQ(Rect(*back.GetCell(1, 1)).top, 300);  // laid out at the end of the record

  // The record cut short, and counts changed after the lists they describe.
  CPWTableObject cut(1, RECT{0, 0, 900, 900}, 0, 3, 3);
  {
    CUXArchive ar(bytes.data(), bytes.size() - 3);
    EXPECT_THROW(cut.Serialize(ar), CUXArchiveException);
  }
  ExpectConsistent(cut);
  EXPECT_EQ(cut.GetRowCount(), 3);

  // A row count of 30000 before a list of two floats: the reads run out of data.
  std::stringstream forged;
  {
    CUXArchive ar(static_cast<std::ostream&>(forged));
    CPWRectObject(false, 1, RECT{0, 0, 10, 10}, PWOBJ_TABLE).Serialize(ar);
    ar.WriteShort(2).WriteShort(30000);
    ar.WriteShort(6).WriteFloat(0.5f).WriteFloat(0.5f);
    ar.WriteShort(-1);
    ar.Close();
  }
  const std::string f = forged.str();
  CPWTableObject victim(1, RECT{0, 0, 900, 900}, 0, 3, 3);
  {
    CUXArchive ar(f.data(), f.size());
    EXPECT_THROW(victim.Serialize(ar), CUXArchiveException);
  }
  ExpectConsistent(victim);
  EXPECT_EQ(victim.GetRowCount(), 3);
}

// Frames and row sizes near the coordinate range: boundaries stay in range and in order.
TEST(TableObject, ArchiveFramesAtTheCoordinateRange) {
  FakeApp app;
  const RECT kFrames[] = {
      {-2147483000, -2147483000, 2147483000, 2147483000},
      {2147480000, 2147480000, 2147483647, 2147483647},
      {-2147483647, 0, 0, 2147483647},
  };
  for (const RECT& frame : kFrames) {
    for (bool forgedRatios : {false, true}) {
      SCOPED_TRACE(testing::Message() << frame.left << (forgedRatios ? " forged" : ""));
      CPWTableObject t(3, frame, 0, 3, 1);
      t.SetRowHeights({1, 2, 4});
      std::stringstream buf;
      {
        CUXArchive ar(static_cast<std::ostream&>(buf));
        t.Serialize(ar);
        ar.Close();
      }
      std::string bytes = buf.str();
      if (forgedRatios) {
        // Row ratios of 0.9 each: the boundaries add up past the frame and the range.
        for (float from : t.GetRowHeightRatios()) {
          const float to = 0.9f;
          const std::string f(reinterpret_cast<const char*>(&from), 4);
          const size_t at = bytes.find(f);
          ASSERT_NE(at, std::string::npos);
          bytes.replace(at, 4, reinterpret_cast<const char*>(&to), 4);
        }
      }
      CPWTableObject back;
      CUXArchive ar(bytes.data(), bytes.size());
      back.Serialize(ar);
      ASSERT_EQ(back.GetRowCount(), 3);
      for (int i = 0; i < 3; ++i) {
        const RECT a = Rect(*back.GetCell(i, 0));
        EXPECT_LE(a.top, a.bottom) << "row " << i;
        EXPECT_LE(a.left, a.right) << "row " << i;
        if (i > 0) {
          EXPECT_LE(Rect(*back.GetCell(i - 1, 0)).bottom, a.top) << "row " << i;
        }
      }
      EXPECT_GE(back.ColumnBoundary(0), frame.left);
    }
  }
}

TEST(TableObject, FillFromMergeRows) {
  FakeApp app;
  CPWTableObject t(1, RECT{0, 0, 2000, 1000}, 1, 2, 2);
  t.FillCellsFromData({{u"a", u"b"}, {u"c"}}, 1, 5, true, false);
  EXPECT_TRUE(t.GetCell(0, 1)->GetText() == icu::UnicodeString(u"b"));
  EXPECT_TRUE(t.GetCell(1, 1)->GetText().isEmpty());  // the record has no second value
  EXPECT_EQ(t.GetCell(1, 0)->GetMergeRecord(), 6);
  EXPECT_EQ(t.GetCell(1, 1)->GetMergeField(), 1);
  t.ClearCellTexts();
  EXPECT_TRUE(t.GetCell(0, 0)->GetText().isEmpty());
}

TEST(TableObject, SelectedCellIsTintedOnScreen) {
  FakeApp app;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 10, 10, 2, 2);  // dark content stays dark
  cairo_fill(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, 96, 96, nullptr);
  CPWTableObject t(1, RECT{0, 0, 600, 600}, 0, 1, 2);  // cells of 20 x 40 pixels
  t.GetCell(0, 0)->DrawTracker(dc);
  cairo_surface_flush(s);
  auto at = [&](int x, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(at(5, 30), 0xB6CAEAu);  // white AND light blue
  EXPECT_EQ(at(10, 10), 0u);
  EXPECT_EQ(at(25, 30), 0xFFFFFFu);  // the other cell
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

TEST(TableObject, CopiesAndStyleCopies) {
  FakeApp app;
  CPWTableObject source(4, RECT{0, 0, 2000, 1000}, 3, 2, 3);
  source.SetColumnWidths({200, 300, 1500});
  source.GetCell(1, 2)->SetValue(icu::UnicodeString(u"x"));
  source.SetRepeatData(false);
  std::unique_ptr<CPWObject> copy(app.doc->NewPWObject(source, 9));
  auto* t = dynamic_cast<CPWTableObject*>(copy.get());
  ASSERT_NE(t, nullptr);
  ExpectConsistent(*t);
  EXPECT_EQ(t->GetId(), 9);
  ExpectRatios(t->GetColumnWidthRatios(), {0.1f, 0.15f, 0.75f});
  EXPECT_TRUE(t->GetCell(1, 2)->GetText() == icu::UnicodeString(u"x"));
  EXPECT_NE(t->GetCell(1, 2), source.GetCell(1, 2));

  // The style copy takes the counts and ratios, not the frame or the texts.
  CPWTableObject styled(5, RECT{0, 0, 900, 900}, 0, 3, 3);
  styled.CopyStyle(source);
  EXPECT_EQ(styled.GetRowCount(), 2);
  EXPECT_EQ(styled.GetColumnCount(), 3);
  EXPECT_FALSE(styled.IsRepeatData());
  ExpectRatios(styled.GetColumnWidthRatios(), {0.1f, 0.15f, 0.75f});
  EXPECT_TRUE(styled.GetCell(1, 2)->GetText().isEmpty());
  ExpectConsistent(styled);
}

}  // namespace table_object_test
