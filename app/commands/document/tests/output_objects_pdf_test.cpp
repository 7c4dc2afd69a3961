// Which page objects reach an output page, in which order, the marked output
// of search results, and the stop on a creator error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../document/tests/doc_test_util.h"
#include "document/output_objects_pdf.h"
#include "pdfwriter/page_bounds.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"

namespace output_objects_pdf_test {

namespace {

// Draws pages of a three-page document through OutputObjectsToPdf and compares the names of the
// drawn objects, in order, with the expected list. Objects write to the list behind g_log, which
// the fixture sets in SetUp and clears in TearDown; with a null g_log they log nothing. The hooks
// are global too: SetUp supplies a recording canvas and TearDown puts the defaults back.
std::vector<std::string>* g_log = nullptr;

// An object that notes its name (and its fill colour) when drawn.
class NotingObject : public CPWObject {
public:
  NotingObject(int32_t id, const char* name) : CPWObject(false, id, PWOBJ_RECT, 0), m_name(name) {}
  // A star marks a fill colour other than -1 at the moment of drawing, so a fill removed for the
  // time of the call is visible in the log. The name is logged before onDraw runs, so an object
  // that raises an error there still appears.
  void Draw(CPWCanvas&) override {
    if (g_log) g_log->push_back(m_name + (GetFillColor() == -1 ? "" : "*"));
    if (onDraw) onDraw();
  }
  std::string m_name;
  std::function<void()> onDraw;
};

class OutputObjects : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &log;
    for (int i = 0; i < 3; ++i) app.doc->AddPage();
    CPWOutputObjectsHooks hooks;
    hooks.makeCanvas = [](CPWPdfCreator&) { return std::make_unique<doctest::RecordingCanvas>(); };
    SetOutputObjectsHooks(hooks);
  }
  void TearDown() override {
    g_log = nullptr;
    SetOutputObjectsHooks(CPWOutputObjectsHooks());
  }
  // Type 0 keeps the object to its own page, 1 puts it on every page and 2 on the pages listed in
  // area.
  NotingObject* Add(int32_t page, const char* name, int32_t type = 0, const char* area = "") {
    auto* o = new NotingObject(next++, name);
    o->SetOutputPageType(type);
    o->SetOutputPageArea(icu::UnicodeString::fromUTF8(area));
    app.doc->GetPage(page).push_back(o);
    return o;
  }
  std::vector<std::string> DrawPage(int32_t page, int32_t option = 0) {
    log.clear();
    EXPECT_TRUE(app.doc->OutputObjectsToPdf(creator, page, option));
    return log;
  }

  doctest::FakeApp app;
  std::vector<std::string> log;
  CPWAllPageBounds bounds;
  CPWPdfSettings settings;
  // The creator receives pointers to bounds and settings, so both must be declared before it.
  CPWPdfCreator creator{&bounds, &settings};
  int32_t next = 1;
};

using Names = std::vector<std::string>;

TEST_F(OutputObjects, SharedObjectsComeFirstAndPageListsChooseTheirPages) {
  Add(1, "all", 1);
  Add(1, "own1");
  Add(2, "list13", 2, "1,3");
  Add(2, "own2");
  Add(3, "own3");
  Add(3, "off")->SetOutput(false);
  Add(1, "allOff", 1)->SetOutput(false);
  Add(3, "list2", 2, "2");
  // Shared objects from other pages come before the page's own list, so "list13" from page 2
  // precedes "all", which lies on page 1 itself.
  EXPECT_EQ(DrawPage(1), (Names{"list13", "all", "own1"}));
  EXPECT_EQ(DrawPage(2), (Names{"all", "list2", "own2"}));
  EXPECT_EQ(DrawPage(3), (Names{"all", "list13", "own3"}));
}

// Only "hit" loses its fill, as it has a transparency of 50; "solid" keeps its star.
TEST_F(OutputObjects, MarkedOutputDrawsOnlySearchResultsWithoutTheirFill) {
  NotingObject* hit = Add(1, "hit");
  hit->SetFillColor(0x00FF00);
  hit->SetFillTransparency(50);
  Add(1, "miss");
  NotingObject* solid = Add(1, "solid");
  solid->SetFillColor(0x0000FF);
  std::vector<int32_t> markers;
  CPWOutputObjectsHooks& hooks = GetOutputObjectsHooks();
  hooks.isListed = [&](int32_t page, int32_t id) { return page == 1 && (id == hit->GetId() || id == solid->GetId()); };
  hooks.drawMarker = [&](CPWCanvas&, CPWObject& o) { markers.push_back(o.GetId()); };
  EXPECT_EQ(DrawPage(1, 1), (Names{"hit", "solid*"}));
  EXPECT_EQ(markers, (std::vector<int32_t>{hit->GetId(), solid->GetId()}));
  // The fill comes back after drawing.
  EXPECT_EQ(hit->GetFillColor(), 0x00FF00);
  // Without marking every object is drawn with its fill.
  EXPECT_EQ(DrawPage(1, 0), (Names{"hit*", "miss", "solid*"}));
}

// DrawPage expects success, so the call is made directly. The first object finishes, the second is
// never drawn.
TEST_F(OutputObjects, ACreatorErrorStopsAtTheNextObject) {
  Add(1, "first")->onDraw = [this] { creator.SetupError(3308); };
  Add(1, "second");
  log.clear();
  EXPECT_FALSE(app.doc->OutputObjectsToPdf(creator, 1, 0));
  EXPECT_EQ(log, (Names{"first"}));
}

}  // namespace

}  // namespace output_objects_pdf_test
