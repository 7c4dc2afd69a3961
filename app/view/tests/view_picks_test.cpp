// Page text in the page view (hit, selection, the marks made over it) and the
// pick tools (dropper, object reference, merge order clicks), scripted with
// the mouse in the main frame under Qt's offscreen platform.
#include <QTest>

#include "commands/command_ids.h"
#include "document/penwick_doc.h"
#include "pagectl/page_text.h"
#include "pageobjects/pw_object.h"
#include "view_edit_fixture.h"

using viewtest::EditFixture;

namespace {

struct TextFixture : EditFixture {
  TextFixture() {
    while (!doc->GetPage(1).empty()) doc->DeletePageObject(1, 0, true, true);
    chars = Viewkit::GetPageText(*doc->m_pPdfDocument, 1);
    for (const Viewkit::PageTextChar& c : chars) text.push_back(c.ch);
  }
  // The box of a word of the paper (twips) and the client points in its
  // first and last characters.
  RECT Word(const std::u32string& word, QPoint* first = nullptr, QPoint* last = nullptr) {
    const size_t at = text.find(word);
    EXPECT_NE(at, std::u32string::npos);
    if (at == std::u32string::npos) return RECT{0, 0, 0, 0};
    RECT box = chars[at].box;
    for (size_t i = at; i < at + word.size(); ++i) {
      const RECT& b = chars[i].box;
      box = RECT{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                 std::max(box.bottom, b.bottom)};
    }
    auto middle = [&](size_t i) {
      const RECT d = view->LogicalToClient(chars[i].box);
      return QPoint((d.left + d.right) / 2, (d.top + d.bottom) / 2);
    };
    if (first) *first = middle(at);
    if (last) *last = middle(at + word.size() - 1);
    return box;
  }
  std::vector<Viewkit::PageTextChar> chars;
  std::u32string text;
};

}  // namespace

TEST(PageViewText, MarksOverSelectedPageText) {
  TextFixture f;
  QPoint a, b;
  const RECT customer = f.Word(U"Customer", &a, &b);
  // The tape's cursor over text and beside it.
  f.doc->SetInsertMode(12);
  EXPECT_TRUE(f.view->HitTestPageText(f.view->ClientToLogical(POINT{a.x(), a.y()})));
  EXPECT_FALSE(f.view->HitTestPageText(f.view->ClientToLogical(POINT{a.x(), a.y() - 40})));

  // Highlight by dragging over one word: one mark, one step, the tool stays.
  f.frame->OnCommand(cmdid::kHighlight);
  ASSERT_EQ(f.doc->m_insertMode, 48);
  const size_t undos = f.doc->m_undoList.size();
  f.Drag(a, b);
  ASSERT_EQ(f.Count(), 1u);
  CPWObject* mark = f.Last();
  EXPECT_EQ(mark->GetType(), PWOBJ_RECT);
  EXPECT_EQ(mark->GetSpcKind(), 1);
  const RECT r = f.Rect(mark);
  EXPECT_EQ(r.left, customer.left);
  EXPECT_EQ(r.top, customer.top);
  EXPECT_EQ(r.right, customer.right);
  EXPECT_EQ(r.bottom, customer.bottom);
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 1);
  EXPECT_EQ(f.doc->m_insertMode, 48);
  std::vector<RECT> left;
  EXPECT_FALSE(f.view->GetTextSelection(left));  // the selection is used up

  // Over two lines: two marks in one group, one step that undo takes away.
  QPoint order, quantity;
  f.Word(U"Order", &order, nullptr);
  f.Word(U"Quantity", nullptr, &quantity);
  f.Drag(order, quantity);
  ASSERT_EQ(f.Count(), 2u);
  CPWObject* group = f.Last();
  ASSERT_EQ(group->GetType(), PWOBJ_GROUP);
  ASSERT_TRUE(group->GetMemberObjects());
  EXPECT_EQ(group->GetMemberObjects()->size(), 2u);
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 2);
  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(f.Count(), 1u);

  // Text selected first: the underline command makes the line at once, at
  // the bottom of the word, and does not change the tool.
  f.frame->OnCommand(cmdid::kSelectMode);
  const RECT total = f.Word(U"Total");
  f.view->SelectText(POINT{total.left + 20, total.top + 20}, POINT{total.right - 20, total.bottom - 20});
  f.frame->OnCommand(cmdid::kUnderline);
  EXPECT_EQ(f.doc->m_insertMode, 0);
  ASSERT_EQ(f.Count(), 2u);
  RECT line{0, 0, 0, 0};
  f.Last()->GetRect(line, 0);
  EXPECT_EQ(f.Last()->GetType(), PWOBJ_LINE);
  EXPECT_EQ(line.top, total.bottom - 1);
  EXPECT_EQ(line.bottom, total.bottom - 1);
  EXPECT_EQ(line.left, total.left);
  EXPECT_EQ(line.right, total.right);
  // Without a selection the command only chooses the tool.
  f.frame->OnCommand(cmdid::kUnderline);
  EXPECT_EQ(f.doc->m_insertMode, 50);
  EXPECT_EQ(f.Count(), 2u);
}

TEST(PageViewPicks, DropperReferenceAndMergeOrder) {
  TextFixture f;
  // The dropper gives the colour under it to the fill of the selection.
  CPWObject* red = f.Put(PWOBJ_RECT, 300, 500, 400, 600);
  red->SetFillColor(0x0000FF);
  CPWObject* box = f.Put(PWOBJ_RECT, 100, 500, 200, 600);
  f.doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
  f.doc->DeselectAllExcept(-1);
  box->SetSelect(true, true);
  f.view->dropperTarget = 1;
  f.doc->SetInsertMode(34);
  const size_t undos = f.doc->m_undoList.size();
  f.Click(f.At(350, 550));
  EXPECT_EQ(box->GetFillColor(), 0x0000FF);
  EXPECT_EQ(red->GetFillColor(), 0x0000FF);
  EXPECT_EQ(f.doc->m_undoList.size(), undos + 1);
  EXPECT_EQ(f.doc->m_insertMode, 0);

  // The object reference names the text box clicked and goes on.
  CPWObject* text = f.Put(PWOBJ_TEXT, 100, 650, 200, 700);
  CPWObject* named = nullptr;
  f.view->onObjectReference = [&](CPWObject* o) { named = o; };
  f.doc->SetInsertMode(36);
  f.Click(f.At(150, 675));
  EXPECT_EQ(named, text);
  EXPECT_TRUE(text->IsSelected());
  EXPECT_EQ(f.doc->m_insertMode, 36);
  named = nullptr;
  f.Click(f.At(350, 550));  // a rectangle names nothing
  EXPECT_EQ(named, nullptr);

  // Merge order by clicks: the field boxes in the order clicked; after the
  // last number the tool ends.
  CPWObject* first = f.Put(PWOBJ_FIELDBOX, 500, 300, 600, 350);
  CPWObject* second = f.Put(PWOBJ_FIELDBOX, 500, 400, 600, 450);
  ASSERT_EQ(f.doc->CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE), 2);
  f.doc->SetInsertMode(0);
  f.doc->m_nextSequenceNo = 1;
  f.doc->SetInsertMode(38);
  f.Click(f.At(550, 425));
  EXPECT_EQ(second->GetSequenceNumber(), 1);
  EXPECT_EQ(f.doc->m_insertMode, 38);
  f.Click(f.At(550, 325));
  EXPECT_EQ(first->GetSequenceNumber(), 2);
  EXPECT_NE(f.doc->m_insertMode, 38);
  EXPECT_NE(f.doc->m_insertMode, 39);
}
