// The data tray and seal commands over recording tray and designer windows.
#include <cairo.h>

#include "commands/command_ids.h"
#include "commands/data_tray_insert.h"
#include "format_test_util.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_seal_object.h"
#include "pageobjects/pw_text_object.h"
#include "seals/seal_data.h"

namespace data_tray_commands_test {

namespace {

// Runs the data tray and seal commands against hooks and scripted dialogs that stand in for the
// real windows. The fixture replaces the tray's run hook with one that appends a TrayCall, and the
// tests compare these records with the page, the undo steps and the document's state. Quick
// insertion is tested with entries and a coordinate conversion supplied by the test, and the seal
// designer with a scripted answer that writes a picture.
struct TrayCall {
  int32_t state, kind;
  std::string title;
  int32_t objectType, members;
  bool temporary;
};

// The smallest entry that can be inserted: it has a text and ignores the use order it is given.
class TextEntry : public CPWTrayEntry {
public:
  explicit TextEntry(icu::UnicodeString t) : m_text(std::move(t)) {}
  int32_t GetKind() const override { return kText; }
  icu::UnicodeString GetText() const override { return m_text; }
  int32_t GetUseOrder() const override { return 0; }
  void SetUseOrder(int32_t) override {}
  icu::UnicodeString m_text;
};

class TrayCommands : public fmttest::FormatFixture {
protected:
  void SetUp() override {
    FormatFixture::SetUp();
    // The hook set is shared by the process and the new hook captures this fixture, so TearDown
    // must restore the saved set before the fixture is destroyed.
    saved = GetDataTrayHooks();
    CPWDataTrayHooks h;
    h.runDataTray = [this](CPenwickDoc&, int32_t state, const icu::UnicodeString& title, int32_t kind,
                           CPWObject* object, bool temporary) {
      const auto* members = object ? object->GetMemberObjects() : nullptr;
      calls.push_back({state, kind, fmttest::Utf8(title), object ? object->GetType() : 0,
                       members ? static_cast<int32_t>(members->size()) : 0, temporary});
      // The marks are read inside the hook because the command restores them before it returns.
      // Both flags start as true, so a false value shows that the hook ran and saw the mark off.
      if (object) selectedDuringRun = object->IsSelected();
      if (object) lockedDuringRun = object->IsLocked();
    };
    SetDataTrayHooks(h);
  }
  void TearDown() override {
    SetDataTrayHooks(saved);
    FormatFixture::TearDown();
  }
  // Returns the path it was given, so a call can stand directly where a file name is needed.
  std::string Png(const std::string& path, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
  }
  CPWDataTrayHooks saved;
  std::vector<TrayCall> calls;
  bool selectedDuringRun = true;
  bool lockedDuringRun = true;
};

TEST_F(TrayCommands, RegisteringTakesOneObjectOrATemporaryGroupAndRefusesMixedFields) {
  CPWObject* a = Add(PWOBJ_RECT, {0, 0, 1000, 1000});
  CPWObject* b = Add(PWOBJ_RECT, {2000, 0, 3000, 1000});
  CPWObject* field = Add(PWOBJ_FIELDBOX, {0, 2000, 1000, 2500});
  // A field box beside a rectangle is never registered.
  EXPECT_FALSE(Update(cmdid::kRegisterDataTray).m_bEnabled);
  // With the field box out of the selection two rectangles remain, which makes the command build a
  // group.
  field->SetSelectedFlag(false);
  ASSERT_TRUE(Update(cmdid::kRegisterDataTray).m_bEnabled);
  ASSERT_TRUE(Run(cmdid::kRegisterDataTray));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].state, 1);
  EXPECT_EQ(calls[0].kind, CPWTrayEntry::kObjects);
  EXPECT_EQ(calls[0].objectType, PWOBJ_GROUP);
  EXPECT_EQ(calls[0].members, 2);
  EXPECT_TRUE(calls[0].temporary);
  // The page keeps its objects, nothing was recorded.
  EXPECT_EQ(doc().GetPage(1).size(), 3u);
  EXPECT_EQ(Steps(), 0u);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());

  // One object alone: its own kind, its mark and its lock off while the tray
  // runs, both back afterwards.
  a->SetSelectedFlag(false);
  b->SetSelectedFlag(false);
  // The image is added selected and is the only object still marked, so it is handed to the tray
  // itself and not in a group.
  Add(PWOBJ_IMAGE, {0, 3000, 1000, 4000})->SetLock(true);
  ASSERT_TRUE(Run(cmdid::kRegisterDataTray));
  EXPECT_FALSE(lockedDuringRun);
  EXPECT_TRUE(doc().GetPage(1).back()->IsLocked());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].kind, CPWTrayEntry::kImage);
  EXPECT_FALSE(calls[1].temporary);
  EXPECT_FALSE(selectedDuringRun);
  EXPECT_TRUE(doc().GetPage(1).back()->IsSelected());
  // Nothing selected: nothing to register.
  doc().GetPage(1).back()->SetSelectedFlag(false);
  EXPECT_FALSE(Update(cmdid::kRegisterDataTray).m_bEnabled);
}

TEST_F(TrayCommands, ShowingAndPickingEndTheToolFirst) {
  const struct {
    uint32_t id;
    int32_t state;
    const char* title;
  } cases[] = {{cmdid::kShowDataTray, 0, ""}, {cmdid::kImageFromDataTray, 2, "画像選択"}, {cmdid::kSealFromDataTray, 3, "印影選択"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    calls.clear();
    // A nonzero insert mode stands for a tool in use; each command must set it back to 0.
    doc().m_insertMode = 10;
    ASSERT_TRUE(Update(c.id).m_bEnabled);
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(doc().m_insertMode, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].state, c.state);
    EXPECT_EQ(calls[0].title, c.title);
  }
  // Page 0 stands for no current page, and the commands checked here are disabled then.
  doc().m_currentPage = 0;
  EXPECT_FALSE(Update(cmdid::kShowDataTray).m_bEnabled);
  EXPECT_FALSE(Update(cmdid::kImageFromDataTray).m_bEnabled);
}

TEST_F(TrayCommands, QuickInsertPutsTheEntryAtTheMenuPointOrDropsIt) {
  TextEntry good(u"hello"), empty(u"");
  std::vector<int32_t> dropped;
  POINT asked{0, 0};
  // Entry 0 has a text and every other number gives the empty entry, so one menu position succeeds
  // and the rest fail. These hooks point to locals, and TearDown removes them along with the
  // fixture's own.
  GetDataTrayHooks().contextEntry = [&](int32_t n) -> CPWTrayEntry* { return n == 0 ? &good : &empty; };
  GetDataTrayHooks().dropContextEntry = [&](int32_t n) { dropped.push_back(n); };
  GetDataTrayHooks().screenToPage = [&](POINT screen, POINT& page) {
    asked = screen;
    page = POINT{1500, 2500};
    return true;
  };
  // The menu point is in screen coordinates: (40, 50) goes through the conversion hook and comes
  // out as (1500, 2500), where the box must start. The x of -1 afterwards shows that the point was
  // used up.
  doc().m_contextPoint = POINT{40, 50};
  ASSERT_TRUE(Run(cmdid::kQuickInsertFirst));
  EXPECT_EQ(asked.x, 40);
  EXPECT_EQ(doc().m_contextPoint.x, -1);
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  auto* box = dynamic_cast<CPWTextObject*>(doc().GetPage(1)[0]);
  ASSERT_TRUE(box);
  EXPECT_EQ(fmttest::Utf8(box->GetFormatter().getText()), "hello");
  RECT r{};
  box->GetRect(r, 1);
  EXPECT_EQ(r.left, 1500);
  EXPECT_TRUE(dropped.empty());
  // An entry that cannot be inserted leaves the menu's list.
  ASSERT_TRUE(Run(cmdid::kQuickInsertFirst + 3));
  EXPECT_EQ(dropped, std::vector<int32_t>{3});
  EXPECT_EQ(doc().GetPage(1).size(), 1u);
}

TEST_F(TrayCommands, ADesignedSealIsPlacedAtItsScaledSizeInOneStep) {
  std::string written;
  float scale = 2.0f;
  // The designer writes its picture where it is told and says the scale.
  auto design = [&] {
    CPWScriptedDialogs::Answer a;
    a.design = [&](CPWSealDesignRequest& request) {
      EXPECT_EQ(request.captionId, 23156u);
      EXPECT_EQ(request.initial, nullptr);
      written = fmttest::Utf8(request.imagePath);
      Png(written, 40, 20);
      request.result = std::make_shared<CSealData>(CSealData::kDateSeal);
      request.result->m_fImageScale = scale;
    };
    return a;
  };
  Answer(design());
  // Switched on beforehand so that the check after the run can see the command turn it off.
  doc().m_bContinuous = true;
  ASSERT_TRUE(Run(cmdid::kDesignSeal));
  EXPECT_FALSE(doc().m_bContinuous);
  // The requested path ends in .img although PNG data is written to it.
  EXPECT_EQ(written.substr(written.size() - 4), ".img");
  ASSERT_EQ(doc().GetPage(1).size(), 1u);
  auto* seal = dynamic_cast<CPWSealObject*>(doc().GetPage(1)[0]);
  ASSERT_TRUE(seal);
  // The size is taken from the image list, so the expected frame follows the stored picture times
  // the scale of 2.
  const SIZE picture = doc().m_imageList.GetImageHolder(seal->GetImageId())->GetImageSize();
  RECT r{};
  seal->GetRect(r, 1);
  EXPECT_EQ(r.right - r.left, static_cast<LONG>(picture.cx * 2.0));
  EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(picture.cy * 2.0));
  EXPECT_FLOAT_EQ(seal->GetSealData().m_fImageScale, 2.0f);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_TRUE(doc().IsModified());

  // Cancelled: nothing placed; the split button does the same.
  Answer(CPWScriptedDialogs::Cancel());
  // Cancelling must leave both the page and the undo steps at the one already there.
  ASSERT_TRUE(Run(21009));
  EXPECT_EQ(doc().GetPage(1).size(), 1u);
  EXPECT_EQ(Steps(), 1u);
}

}  // namespace

}  // namespace data_tray_commands_test
