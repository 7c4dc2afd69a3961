#include <map>
#include <vector>

#include "miscfuncs/dialogs.h"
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
