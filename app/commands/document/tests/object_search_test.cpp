// The object search over the harness's three pages: where it starts, which
// way it goes, where it wraps and when it gives up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commands/object_search.h"
#include "doc_command_harness.h"
#include "pageobjects/pw_text_object.h"

namespace cmdtest {
namespace {

struct SearchFixture : DocFixture {
  std::map<std::string, CPWObject*> named;
  std::vector<icu::UnicodeString> messages;

  SearchFixture() {
    app.context.showMessage = [this](const icu::UnicodeString& t) { messages.push_back(t); };
    Text(1, "T1", PWOBJ_TEXT, u"alpha");
    named["R1"] = Put(1, PWOBJ_RECT, RECT{100, 3000, 900, 3600});
    Text(1, "T2", PWOBJ_TEXT, u"Beta gamma");
    Text(2, "F1", PWOBJ_FIELDBOX, u"ALPHA two");
    Text(3, "T3", PWOBJ_TEXT, u"omega");
    Text(3, "T4", PWOBJ_TEXT, u"alpha three");
  }
  void Text(int32_t page, const std::string& name, int32_t type, const char16_t* text) {
    const LONG y = 600 + 1500 * static_cast<LONG>(doc.GetPage(page).size());
    CPWObject* o = Put(page, type, RECT{1000, y, 4000, y + 900});
    dynamic_cast<CPWTextObject*>(o)->SetText(icu::UnicodeString(text), false);
    named[name] = o;
  }
  std::string SelectedNames() {
    std::string out;
    for (const auto& [name, o] : named)
      if (o->IsSelected()) out += (out.empty() ? "" : ",") + name;
    return out;
  }
};

TEST(SearchObjects, StartsFromTheSelectionAndWrapsRoundThePages) {
  struct Case {
    int32_t page;
    const char* selected;  // "" for none
    const char16_t* text;
    bool backward, matchCase;
    const char* found;  // "" for none (the message)
    int32_t foundPage;
  };
  const Case cases[] = {
      {1, "", u"alpha", false, false, "T1", 1},
      {1, "T1", u"alpha", false, false, "F1", 2},        // case does not count
      {1, "T1", u"alpha", false, true, "T4", 3},         // it does
      {3, "T4", u"beta", false, false, "T2", 1},         // the last box of the last page: on from page 1
      {3, "T4", u"alpha", false, true, "T1", 1},
      {3, "", u"beta", false, false, "", 0},             // nothing selected: only the current page
      {1, "T2", u"alpha", true, false, "T1", 1},         // backward on the same page
      {1, "T1", u"omega", true, false, "T3", 3},         // backward from page 1 to the last page
      {2, "F1", u"gamma", true, false, "T2", 1},
      {1, "T1", u"alpha", true, true, "T4", 3},
      {1, "T2", u"gamma", false, false, "", 0},          // round to itself: not found again
      {1, "R1", u"gamma", false, false, "T2", 1},        // a rectangle is a start, never a match
      {1, "", u"  al\r\npha \n", false, false, "T1", 1},  // line breaks and outer spaces go
      {1, "", u"two", false, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " from '" << c.selected << "' for "
                                    << icu::UnicodeString(c.text).length() << " chars, found " << c.found);
    SearchFixture f;
    f.doc.m_currentPage = c.page;
    if (*c.selected) f.Select({f.named[c.selected]});
    CPWSearchState state;
    CPWObject* match = SearchObjects(f.doc, state, icu::UnicodeString(c.text), c.backward, c.matchCase);
    EXPECT_EQ(f.window.Count("SaveEditBoxWnd"), 1u);
    EXPECT_EQ(state.flags, CPWSearchState::kObjectSearch | (c.backward ? CPWSearchState::kBackward : 0) |
                               (c.matchCase ? CPWSearchState::kMatchCase : 0));
    if (!*c.found) {
      EXPECT_EQ(match, nullptr);
      ASSERT_EQ(f.messages.size(), 1u);
      EXPECT_EQ(f.messages[0], icu::UnicodeString(u"検索文字列が見つかりませんでした。"));
      EXPECT_EQ(f.doc.m_currentPage, c.page);
      EXPECT_EQ(f.window.Count("EnsureVisible"), 0u);
      EXPECT_EQ(f.SelectedNames(), c.selected);  // the selection stays
      continue;
    }
    EXPECT_EQ(match, f.named[c.found]);
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.SelectedNames(), c.found);
    EXPECT_EQ(f.doc.m_currentPage, c.foundPage);
    EXPECT_EQ(f.window.shownPage, c.foundPage);
    RECT r{};
    match->GetRect(r, 1);
    EXPECT_EQ(f.window.shownRect.top, r.top);
    EXPECT_EQ(f.window.shownRect.right, r.right);
  }
}

TEST(SearchObjects, AgainGoesOnWithTheLastTextAndCase) {
  SearchFixture f;
  CPWSearchState state;
  EXPECT_FALSE(SearchObjectsAgain(f.doc, state, false));  // no object search yet: the page text's turn
  f.doc.m_currentPage = 2;
  ASSERT_EQ(SearchObjects(f.doc, state, u"ALPHA", false, true), f.named["F1"]);
  EXPECT_EQ(state.text, icu::UnicodeString(u"ALPHA"));
  ASSERT_TRUE(SearchObjectsAgain(f.doc, state, false));
  EXPECT_EQ(f.messages.size(), 1u);  // F1 is the only one in capitals: round to itself
  EXPECT_EQ(f.SelectedNames(), "F1");
  f.messages.clear();
  state.flags &= ~CPWSearchState::kMatchCase;
  ASSERT_TRUE(SearchObjectsAgain(f.doc, state, false));
  EXPECT_EQ(f.SelectedNames(), "T4");
  ASSERT_TRUE(SearchObjectsAgain(f.doc, state, true));
  EXPECT_EQ(f.SelectedNames(), "F1");
  EXPECT_EQ(state.flags & CPWSearchState::kBackward, CPWSearchState::kBackward);
  // An empty text finds nothing and says nothing.
  EXPECT_EQ(SearchObjects(f.doc, state, u" \r\n ", false, false), nullptr);
  EXPECT_TRUE(f.messages.empty());
}

TEST(SearchObjects, CentredPositionIsInTheVisiblePart) {
  DocFixture f;
  f.window.visible = RECT{1000, 2000, 13240, 17840};
  const POINT p = GetCenteredPosition(1000, 500);
  EXPECT_EQ(p.x, 1000 + (12240 - 1000) / 2);
  EXPECT_EQ(p.y, 2000 + (15840 - 500) / 2);
}

}  // namespace
}  // namespace cmdtest
