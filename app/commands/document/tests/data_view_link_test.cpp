// A click on a data cell selects the field that took its value.
#include "commands/data_view_link.h"
#include "document/doc_window.h"
#include "format_test_util.h"
#include "pageobjects/pw_field_object.h"

namespace {

// Checks SelectFieldOfDataCell with field boxes that carry a sheet, row and column. The fixture
// opens a paper of four pages, installs a window that records the pages it is asked to show, and
// puts the boxes straight into the page arrays. The tests then compare the returned field, the
// selection flags, the current page and the recorded pages.
class TurningWindow : public CPWDocWindow {
public:
  void EnsureVisible(int32_t page, const RECT&) override { pages.push_back(page); }
  std::vector<int32_t> pages;
};

class DataViewLink : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    OpenPaper({{595, 842}, {595, 842}, {595, 842}, {595, 842}});
    SetDocWindow(&window);
  }
  void TearDown() override {
    // The window is a member of the fixture, so the global pointer to it is cleared before it is
    // destroyed.
    SetDocWindow(nullptr);
    FormatFixture::TearDown();
  }
  CPWFieldBoxObject* Field(int32_t page, int32_t sheet, int32_t row, int32_t column) {
    auto* f = static_cast<CPWFieldBoxObject*>(doc().NewPWObject2(-1, PWOBJ_FIELDBOX, RECT{0, 0, 900, 300}, {}, 0, -1));
    f->SetRect(RECT{0, 0, 900, 300}, false);
    // Starts deselected, so a flag found later was set by the test or by the call.
    f->SetSelectedFlag(false);
    f->SetDataCell(sheet, row, column);
    doc().GetPage(page).push_back(f);
    return f;
  }
  TurningWindow window;
};

TEST_F(DataViewLink, AGridCellSelectsTheFieldItFedOnItsPage) {
  CPWFieldBoxObject* first = Field(1, 0, 1, 0);
  CPWFieldBoxObject* other = Field(2, 1, 2, 0);  // another sheet
  CPWFieldBoxObject* fourth = Field(4, 0, 2, 0);
  first->SetSelectedFlag(true);
  // Grid positions run one ahead of the stored cell: row 3, column 1 matches stored row 2, column
  // 0. The box on page 2 stores the same row and column, so only its sheet rules it out.
  EXPECT_EQ(SelectFieldOfDataCell(doc(), 0, 3, 1), fourth);
  EXPECT_EQ(doc().m_currentPage, 4);
  EXPECT_EQ(window.pages, std::vector<int32_t>{4});
  EXPECT_TRUE(fourth->IsSelected());
  EXPECT_FALSE(first->IsSelected() || other->IsSelected());
}

TEST_F(DataViewLink, ACellNoFieldTookOnlyClearsTheSelection) {
  CPWFieldBoxObject* first = Field(1, 0, 1, 0);
  first->SetSelectedFlag(true);
  EXPECT_EQ(SelectFieldOfDataCell(doc(), 0, 7, 3), nullptr);
  EXPECT_FALSE(first->IsSelected());
  EXPECT_EQ(doc().m_currentPage, 1);
  EXPECT_TRUE(window.pages.empty());
}

}  // namespace
