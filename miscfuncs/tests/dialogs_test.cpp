#include <map>
#include <tuple>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/display.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "test_support.h"

namespace dialogs_test {

TEST(DialogPlace, CentredAndKeptOnTheScreen) {
  const int screen[4] = {0, 0, 1024, 768};
  const int parent[4] = {100, 100, 500, 400};
  const int edge[4] = {900, 600, 1100, 800};
  struct Case {
    int w, h;
    const int* parent;
    int left, top;
  };
  const Case cases[] = {
      {200, 100, parent, 200, 200},  // centred on the parent
      {200, 100, nullptr, 412, 334}, // on the screen
      {300, 300, edge, 724, 468},    // moved back from the right and bottom edges
      {200, 1000, parent, 200, 0},   // taller than the screen: at the top
      {2000, 100, nullptr, 0, 334},
  };
  for (const auto& c : cases) {
    auto p = miscfuncs::placeDialog(c.w, c.h, c.parent, screen);
    EXPECT_EQ(p.left, c.left) << c.w << "x" << c.h;
    EXPECT_EQ(p.top, c.top) << c.w << "x" << c.h;
  }
}

std::vector<uint32_t> g_seen;
intptr_t Original(void*, uint32_t message, uintptr_t, intptr_t) { return g_seen.push_back(message), 100; }
intptr_t Replacement(void* w, uint32_t message, uintptr_t wp, intptr_t lp) {
  g_seen.push_back(message + 1000);
  return message == 7 ? 1 : LwGetSubDefaultProc(w)(w, message, wp, lp) + 1;
}

TEST(SubClass, MessagesPassThroughTheNewProcedureUntilTheWindowGoes) {
  std::map<void*, void*> procedures;
  void* window = reinterpret_cast<void*>(0x10);
  procedures[window] = reinterpret_cast<void*>(&Original);
  miscfuncs::setWindowHost({nullptr, nullptr, [&](void* w, void* p) -> void* {
                              auto it = procedures.find(w);
                              if (it == procedures.end()) return nullptr;
                              void* old = it->second;
                              it->second = p;
                              return old;
                            }});
  g_seen.clear();
  ASSERT_EQ(LwMakeSubClass(window, &Replacement, 0), 1);
  EXPECT_EQ(LwMakeSubClass(window, &Replacement, 0), 0);  // once
  EXPECT_EQ(LwMakeSubClass(reinterpret_cast<void*>(0x20), &Replacement, 0), 0);
  auto proc = reinterpret_cast<LwWindowProc>(procedures[window]);
  EXPECT_EQ(proc, &CbSubClassWndProc);
  EXPECT_EQ(proc(window, 5, 0, 0), 101);
  EXPECT_EQ(proc(window, 7, 0, 0), 1);
  EXPECT_EQ(proc(window, 0x82, 0, 0), 101);
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{1005, 5, 1007, 1000 + 0x82, 0x82}));
  EXPECT_EQ(procedures[window], reinterpret_cast<void*>(&Original));  // ended by itself
  EXPECT_EQ(LwGetSubDefaultProc(window), nullptr);
  ASSERT_EQ(LwMakeSubClass(window, &Replacement, 0), 1);
  LwEndSubClass(window);
  EXPECT_EQ(procedures[window], reinterpret_cast<void*>(&Original));
  miscfuncs::setWindowHost({});
  EXPECT_EQ(LwMakeSubClass(window, &Replacement, 0), 0);
}

TEST(DriveTypes, RemovableLettersOnly) {
  miscfuncs::setRealDrives(0, 0x4);  // C: removable (a CD-ROM or floppy)
  const std::pair<const char*, int32_t> cases[] = {
      {"C:\\", 2}, {"c:", 2}, {"D:\\", 3}, {"\\\\server\\share", 3}, {"/home", 3}, {"", 3}};
  for (const auto& [root, want] : cases) EXPECT_EQ(GetDriveType2(root), want) << root;
  EXPECT_EQ(GetDriveType2(nullptr), 3);
  miscfuncs::setRealDrives(0, 0);
}

}  // namespace dialogs_test

namespace dialogs_test {

// Owner-drawn name lists: emptied, then items whose data are 0, 1, 2 ... while redrawing
// is off.
TEST(Controls, NameListItemsCarryTheirIndex) {
  std::vector<std::string> log;
  int items = 0;
  miscfuncs::setWindowHost({[&](void*, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    switch (m) {
      case 0x000B: log.push_back("redraw " + std::to_string(wp)); return 0;
      case 0x0184: log.push_back("reset"); items = 0; return 0;
      case 0x0180: return items++;
      case 0x019A: log.push_back("data " + std::to_string(wp) + "=" + std::to_string(lp)); return 0;
    }
    return 0;
  }});
  LwAddNameList(reinterpret_cast<void*>(1), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"redraw 0", "reset", "data 0=0", "data 1=1", "data 2=2", "redraw 1"}));
  miscfuncs::setWindowHost({});
}

// Width of a text in the stock dialog font, as the control measures it.
int StockWidth(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// A path too wide for its control loses its directories after the drive one by one;
// never grows past what it was; a control without a client area keeps it.
TEST(Controls, FileSpecShortenedToTheControl) {
  int width = 0;
  miscfuncs::setWindowHost({nullptr, nullptr, nullptr, [&](void*, int rect[4]) {
                              if (width < 0) return false;
                              rect[0] = rect[1] = 0;
                              rect[2] = width;
                              rect[3] = 20;
                              return true;
                            }});
  const std::string path = "C:\\ALPHA\\BETA\\GAMMA\\FILE.TXT";
  struct Case {
    int width;
    const char* path;
    const char* shown;
  } cases[] = {
      {StockWidth(path), path.c_str(), path.c_str()},
      {StockWidth("C:\\...\\GAMMA\\FILE.TXT"), path.c_str(), "C:\\...\\GAMMA\\FILE.TXT"},
      {StockWidth("C:\\...\\GAMMA\\FILE.TXT") - 1, path.c_str(), "C:\\...\\FILE.TXT"},
      {1, path.c_str(), "C:\\...\\FILE.TXT"},
      {1, "\\\\SRV\\SHARE\\LONGFOLDER\\A.B", "\\\\SRV\\SHARE\\...\\A.B"},
      // "...\" in place of "A\" would be longer: two directories go at once.
      {1, "C:\\A\\BB\\F", "C:\\...\\F"},
      {-1, path.c_str(), path.c_str()},
  };
  for (const Case& c : cases) {
    width = c.width;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.path);
    EXPECT_EQ(LwMakeFileSpec(reinterpret_cast<void*>(1), buffer), buffer);
    EXPECT_STREQ(buffer, c.shown) << c.width;
  }
  miscfuncs::setWindowHost({});
}

// The screen refresh reaches the window layer only when an application window exists;
// without a registration the application window is the active one.
TEST(Controls, UpdateScreenAndTheActiveWindow) {
  LwUnRegisterApp();
  int updates = 0;
  void* active = reinterpret_cast<void*>(0x77);
  miscfuncs::WindowHost host;
  host.active = [&] { return active; };
  host.updateScreen = [&] { ++updates; };
  miscfuncs::setWindowHost(host);
  EXPECT_EQ(LwGetAppWnd(), active);
  LwUpdateScreen();
  EXPECT_EQ(updates, 1);
  active = nullptr;
  LwUpdateScreen();
  EXPECT_EQ(updates, 1);
  ASSERT_EQ(LwRegisterApp(reinterpret_cast<void*>(1), "App", "1.0"), 1);
  active = reinterpret_cast<void*>(0x77);
  EXPECT_EQ(LwGetAppWnd(), nullptr);  // registered without a window
  LwRegisterAppWnd(reinterpret_cast<void*>(0x99));
  EXPECT_EQ(LwGetAppWnd(), reinterpret_cast<void*>(0x99));
  LwUpdateScreen();
  EXPECT_EQ(updates, 2);
  LwUnRegisterApp();
  miscfuncs::setWindowHost({});
}

// An application dialog over the headless host: its procedure sees the init message with
// the parameter and the commands of the buttons pressed, not Help, which goes to the
// owner; it takes the application window's title; the result is what it ended with.
std::vector<std::pair<uint32_t, intptr_t>> g_procedureSeen;
intptr_t AppProcedure(void* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  g_procedureSeen.emplace_back(message, message == 0x0111 ? static_cast<intptr_t>(wParam) : lParam);
  if (message == 0x0111 && (wParam == 1 || wParam == 2)) miscfuncs::endDialog(dialog, static_cast<intptr_t>(wParam) * 10);
  return 0x10001;
}

TEST(AppDialogs, RunThroughTheCommonProcedure) {
  LwUnRegisterApp();
  ASSERT_EQ(LwRegisterApp(reinterpret_cast<void*>(1), "App", "1.0"), 1);
  void* app = reinterpret_cast<void*>(0x55);
  LwRegisterAppWnd(app);
  std::vector<std::tuple<void*, uint32_t, intptr_t>> sent;
  miscfuncs::setWindowHost({[&](void* w, uint32_t m, uintptr_t, intptr_t lp) -> intptr_t {
                              sent.emplace_back(w, m, lp);
                              return 0;
                            },
                            [](void*) { return std::string("Editor - [report.doc]"); }});
  int templateSeen = 0;
  std::string titleSeen;
  miscfuncs::setDialogHost([&](miscfuncs::FrameworkDialog& d) {
    templateSeen = d.templateId;
    titleSeen = d.title;
    d.press(1000);
    EXPECT_EQ(CbCommonDlgProc(&d, 869, 0, 0), 1);
    d.press(5);
    d.press(1);
  });
  g_procedureSeen.clear();
  EXPECT_EQ(LwDialogBoxParam(nullptr, &AppProcedure, nullptr, 204, 0x1234, 77), 10);
  EXPECT_EQ(templateSeen, 204);
  EXPECT_EQ(titleSeen, "Editor");
  EXPECT_EQ(g_procedureSeen, (std::vector<std::pair<uint32_t, intptr_t>>{
                                 {0x0110, 0x1234}, {0x0111, 5}, {0x0111, 1}, {0x0082, 0}}));
  using Sent = std::tuple<void*, uint32_t, intptr_t>;
  EXPECT_EQ(sent, (std::vector<Sent>{{app, 869, 0x28000 + 77}, {app, 869, 0x28000 + 77}}));
  // Without a host the dialog is answered with Escape; without a procedure it cannot
  // be made (-1, the message shown).
  miscfuncs::setDialogHost({});
  EXPECT_EQ(LwDialogBoxParam(nullptr, &AppProcedure, nullptr, 204, 0, 0), 20);
  int boxes = 0;
  miscfuncs::setMessageBoxAnswer([&](const std::string&, int) { return ++boxes, 1; });
  EXPECT_EQ(LwDialogBoxParam(nullptr, nullptr, nullptr, 204, 0, 0), -1);
  EXPECT_EQ(boxes, 1);
  miscfuncs::setMessageBoxAnswer({});
  // A modeless dialog: its window is the dialog the window layer drives.
  g_procedureSeen.clear();
  void* modeless = LwCreateDialogParam(nullptr, &AppProcedure, nullptr, 205, 9);
  ASSERT_NE(modeless, nullptr);
  auto* d = static_cast<miscfuncs::FrameworkDialog*>(modeless);
  EXPECT_EQ(d->templateId, 205);
  d->press(1);
  EXPECT_TRUE(d->ended());
  EXPECT_EQ(d->result(), 10);
  EXPECT_TRUE(miscfuncs::destroyDialog(modeless));
  EXPECT_FALSE(miscfuncs::destroyDialog(modeless));
  EXPECT_EQ(CbCommonDlgProc(modeless, 5, 0, 0), 0);  // no longer a dialog
  EXPECT_EQ(g_procedureSeen, (std::vector<std::pair<uint32_t, intptr_t>>{{0x0110, 9}, {0x0111, 1}, {0x0082, 0}}));
  miscfuncs::setWindowHost({});
  LwUnRegisterApp();
}

}  // namespace dialogs_test
