// The docking panes' default places, and the layout, command bars and
// placement kept from one run to the next.
#include <QDockWidget>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>

#include "document/app_context.h"
#include "shell/penwick_app.h"
#include "window/main_frame.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"
#include "xtp/docking_panes.h"

using namespace wintest;
using xtp::DockSide;

namespace {

// A settings folder of the test's own, as the application's context names it.
struct SettingsFolder {
  // mkdtemp fills in the X's of its argument in place, so the template has to be a writable array.
  // The path ends in a slash because the tests append file names to it directly, and the space in
  // "5 0" puts a path with a blank through everything that uses the folder.
  SettingsFolder() {
    char tmpl[] = "/tmp/window_panesXXXXXX";
    path = std::string(::mkdtemp(tmpl)) + "/5 0/";
    std::filesystem::create_directories(path);
    previous = GetAppContext().settingsFolder;
    GetAppContext().settingsFolder = path;
  }
  // With the trailing slash, the first parent_path() takes off only the slash and the second takes
  // off "5 0": "/tmp/window_panesAbC123/5 0/" becomes "/tmp/window_panesAbC123", the folder
  // mkdtemp made. The error_code keeps a failed removal from throwing out of the destructor.
  ~SettingsFolder() {
    GetAppContext().settingsFolder = previous;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path().parent_path(), ec);
  }
  std::string path, previous;
};

// A closed pane still has a side, so side and closed state are checked separately. Widths are
// checked for the two open panes only.
void ExpectDefaultPanes(CMainFrame& frame) {
  xtp::DockingPaneManager& panes = frame.GetPaneManager();
  EXPECT_EQ(panes.GetSide(kPaneThumbnails), DockSide::kLeft);
  EXPECT_FALSE(panes.IsClosed(kPaneThumbnails));
  EXPECT_EQ(panes.FindPane(kPaneThumbnails)->width(), 180);
  EXPECT_EQ(panes.GetSide(kPaneProperties), DockSide::kRight);
  EXPECT_FALSE(panes.IsClosed(kPaneProperties));
  EXPECT_EQ(panes.FindPane(kPaneProperties)->width(), 200);
  EXPECT_EQ(panes.GetSide(kPaneLayers), DockSide::kRight);
  EXPECT_TRUE(panes.IsClosed(kPaneLayers));
  EXPECT_EQ(panes.GetSide(kPaneObjectList), DockSide::kBottom);
  EXPECT_TRUE(panes.IsClosed(kPaneObjectList));
  // Titles and windows: the layer pane has none.
  EXPECT_EQ(panes.FindPane(kPaneThumbnails)->windowTitle(), "サムネイル");
  EXPECT_EQ(panes.FindPane(kPaneObjectList)->windowTitle(), "オブジェクト一覧");
  EXPECT_EQ(panes.FindPane(kPaneProperties)->widget()->objectName(), "21031");
  EXPECT_EQ(panes.FindPane(kPaneLayers)->widget(), nullptr);
}

}  // namespace

TEST(MainFramePanes, WithoutALayoutFileTheDefaultPlaces) {
  SettingsFolder folder;
  // No file comes first, since a file written in one round stays for the next. Then come XML cut
  // off in the middle, text that is no XML, and well-formed XML without a layout named "Current".
  // The cast lets the list deduce const char* beside the literals.
  for (const char* content : {static_cast<const char*>(nullptr), "<DockingPaneLayouts><Layout name=\"Current\">",
                              "not xml", "<DockingPaneLayouts><Layout name=\"Other\"/></DockingPaneLayouts>"}) {
    SCOPED_TRACE(content ? content : "(no file)");
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the frame is created.
    if (content) std::ofstream(folder.path + "curlayout.xml") << content;
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    QTest::qWait(0);
    ExpectDefaultPanes(frame);
  }
}

TEST(MainFramePanes, PaneToggles) {
  SettingsFolder folder;
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  xtp::CommandBars& bars = frame.GetCommandBars();
  QAction* list = bars.FindAction(33539);
  ASSERT_TRUE(list);
  // The check mark is read only after UpdateAll(), here and again after the trigger.
  bars.UpdateAll();
  EXPECT_FALSE(list->isChecked());
  list->trigger();
  EXPECT_FALSE(frame.GetPaneManager().IsClosed(kPaneObjectList));
  bars.UpdateAll();
  EXPECT_TRUE(list->isChecked());
  bars.FindAction(32843)->trigger();
  EXPECT_TRUE(frame.GetPaneManager().IsClosed(kPaneThumbnails));
}

TEST(MainFramePanes, LayoutBarsAndPlacementSurviveARestart) {
  SettingsFolder folder;
  CPenwickApp app;
  QRect placed;
  {
    CMainFrame frame(&app);
    ASSERT_TRUE(frame.Create());
    frame.setGeometry(40, 50, 900, 650);
    frame.show();
    QTest::qWait(0);
    // The thumbnails move to the right, the object list opens at the
    // bottom, the PDF view bar is hidden.
    frame.addDockWidget(Qt::RightDockWidgetArea, frame.GetPaneManager().FindPane(kPaneThumbnails));
    frame.GetCommandBars().FindAction(33539)->trigger();
    frame.GetCommandBars().FindAction(32840)->trigger();
    QTest::qWait(0);
    // Taken once events are handled, so the later comparison is with the size the window really
    // had, not with the 900x650 asked for.
    placed = frame.geometry();
    frame.close();
  }
  const std::string layout = folder.path + "curlayout.xml";
  ASSERT_TRUE(std::filesystem::exists(layout));
  // The quotes keep the folder's space from splitting the argument; xmllint returns 0 only if the
  // file parses.
  EXPECT_EQ(std::system(("xmllint --noout '" + layout + "'").c_str()), 0);

  CMainFrame frame(&app);
  ASSERT_TRUE(frame.Create());
  frame.RestorePlacement();
  frame.show();
  QTest::qWait(0);
  xtp::DockingPaneManager& panes = frame.GetPaneManager();
  // The default side is left, so right can come only from the kept layout.
  EXPECT_EQ(panes.GetSide(kPaneThumbnails), DockSide::kRight);
  EXPECT_FALSE(panes.IsClosed(kPaneObjectList));
  EXPECT_EQ(panes.GetSide(kPaneObjectList), DockSide::kBottom);
  EXPECT_FALSE(panes.IsClosed(kPaneProperties));
  EXPECT_TRUE(panes.IsClosed(kPaneLayers));
  EXPECT_TRUE(frame.GetCommandBars().GetToolBar(130)->isHidden());
  EXPECT_FALSE(frame.GetCommandBars().GetToolBar(129)->isHidden());
  EXPECT_TRUE(frame.GetCommandBars().GetToolBar(135)->isHidden());
  // Only the size is compared, not the position.
  EXPECT_EQ(frame.geometry().size(), placed.size());
}
