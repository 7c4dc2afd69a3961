// Pages turned in a project of many pages, with automatic recalculation on: each turn's
// recalculation request is handled, and neither it nor the tool bars' update asks anything of
// the objects of the other pages once what holds of the whole document is known. A box with a
// formula (or with a result left from one) makes the turn recalculate every box as before.
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_text_object.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

// A text box that counts what the document's walks ask of it: the formula side's type (the
// recalculation and its variables) and the property support (the tool bars' field objects).
class CountedBox : public CPWTextObject {
public:
  CountedBox(int32_t id, int* asked) : CPWTextObject(false, id, RECT{100, 100, 400, 300}), m_asked(asked) {}
  int32_t GetObjectType() const override {
    ++*m_asked;
    return CPWTextObject::GetObjectType();
  }
  bool IsPropertySupported(int id, bool toolMode) const override {
    ++*m_asked;
    return CPWTextObject::IsPropertySupported(id, toolMode);
  }

private:
  int* m_asked;
};

constexpr int32_t kPages = 12;

}  // namespace

TEST(PageTurn, AnotherPageAsksNothingOfTheOtherPagesObjects) {
  const std::string folder = Environment().root + "/page_turn";
  std::filesystem::create_directories(folder);
  const std::string project = folder + "/pages.fpjx";
  const fptest::CommandOutput made =
      fptest::RunCommand("python3 '" FORMPEN_SOURCE_DIR "/bench/text_boxes/make_project.py' '" + project + "' " +
                         std::to_string(kPages * 20) + " --per-page 20 --paper-pages " + std::to_string(kPages) + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.text;

  CPWSettings settings;
  settings.m_optionFlags |= 0x4;
  AppContext& context = GetAppContext();
  CPWSettings* previous = context.settings;
  context.settings = &settings;
  // As the window program runs: the document's requests reach the main window.
  context.hasMainWindow = true;
  {
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetPageCount(), kPages);
    CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
    // Three counted boxes on every page, each page's own count.
    int asked[kPages + 1] = {};
    CountedBox* boxes[kPages + 1] = {};
    for (int32_t p = 1; p <= kPages; ++p)
      for (int k = 0; k < 3; ++k) {
        auto* box = new CountedBox(doc->m_nextObjectId++, &asked[p]);
        doc->GetPage(p).push_back(box);
        boxes[p] = box;
      }
    QTest::qWait(0);
    // What holds of every page found once, on the first turn.
    ASSERT_TRUE(view->GotoPageNumber(2));
    QTest::qWait(0);
    ASSERT_TRUE(view->GotoPageNumber(1));
    QTest::qWait(0);

    auto turn = [&](int32_t to) {
      std::fill(std::begin(asked), std::end(asked), 0);
      const int before = frame.GetRecalculationCount();
      if (to == view->GetCurrentPageNumber() + 1) {
        // At the page's foot Page Down goes on to the next page.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTest::keyClick(view, Qt::Key_PageDown);
      } else {
        ASSERT_TRUE(view->GotoPageNumber(to));
      }
      ASSERT_EQ(view->GetCurrentPageNumber(), to);
      // The request the turn posted, and the tool bars' pass after it.
      QTest::qWait(0);
      frame.UpdateToolBars();
      EXPECT_EQ(frame.GetRecalculationCount(), before + 1) << to;
    };
    for (int32_t to : {2, 3, 9, kPages, 5}) {
      SCOPED_TRACE(to);
      turn(to);
      for (int32_t p = 1; p <= kPages; ++p) {
        if (p != to) {
          EXPECT_EQ(asked[p], 0) << "page " << p;
        }
      }
    }

    // A result text left from a formula: the turn's recalculation clears it, as it did.
    boxes[7]->SetResultText(u"42");
    turn(6);
    EXPECT_TRUE(boxes[7]->GetResultText().isEmpty());
    // A formula on page 11: worked out at the turn, every box asked again.
    boxes[11]->SetFormula(u"1+1");
    turn(8);
    EXPECT_EQ(utf8(boxes[11]->GetResultText()), "2");
    EXPECT_GT(asked[3], 0);
  }
  context.hasMainWindow = false;
  context.settings = previous;
}
