#include <gtest/gtest.h>

#include "uicommon/qxm_resource.h"

namespace resource_strings_test {

using namespace QXMFCCommon;

namespace {

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

const ResourceStringEntry kProgram[] = {{21901, "ファイルオープンに失敗しました。\n"}, {100, "program"}, {7, ""}};
const ResourceStringEntry kLibraryA[] = {{100, "library A"}, {200, "only in A"}, {300, "A"}};
const ResourceStringEntry kLibraryB[] = {{300, "B"}, {400, "only in B"}};

// Puts the current module back when a test ends.
struct ChainGuard {
  const ResourceModule* saved = qxm_SetResourceModule(nullptr);
  ~ChainGuard() { qxm_SetResourceModule(saved); }
};

bool hasFive(unsigned int id) { return id == 5; }
UnicodeString loadFive(unsigned int) { return UnicodeString::fromUTF8("五"); }

}  // namespace

TEST(ResourceStrings, ChainOrderCurrentModuleThenLibrariesInJoinOrder) {
  ChainGuard guard;
  static const ResourceStringTable program(kProgram), a(kLibraryA), b(kLibraryB);
  qxm_SetResourceModule(&program);
  qxm_JoinResourceChain(&a);
  qxm_JoinResourceChain(&b);
  qxm_JoinResourceChain(&a);  // joined once only
  EXPECT_EQ(utf8(qxm_LoadString(21901)), "ファイルオープンに失敗しました。\n");
  EXPECT_EQ(utf8(qxm_LoadString(100)), "program");  // the current module wins
  EXPECT_EQ(utf8(qxm_LoadString(200)), "only in A");
  EXPECT_EQ(utf8(qxm_LoadString(300)), "A");  // the first library that joined
  EXPECT_EQ(utf8(qxm_LoadString(400)), "only in B");
  // An empty text is found, and stops the search.
  EXPECT_TRUE(qxm_LoadString(7).isEmpty());
  EXPECT_TRUE(qxm_LoadString(999999).isEmpty());

  qxm_LeaveResourceChain(&a);
  EXPECT_EQ(utf8(qxm_LoadString(300)), "B");
  EXPECT_TRUE(qxm_LoadString(200).isEmpty());
  qxm_LeaveResourceChain(&b);
  qxm_SetResourceModule(nullptr);
  EXPECT_TRUE(qxm_LoadString(21901).isEmpty());
}

TEST(ResourceStrings, FunctionModuleAndUnsortedTable) {
  ChainGuard guard;
  static const ResourceFunctions program(hasFive, loadFive);
  EXPECT_EQ(qxm_SetResourceModule(&program), nullptr);
  EXPECT_EQ(utf8(qxm_LoadString(5)), "五");
  EXPECT_TRUE(qxm_LoadString(6).isEmpty());

  const ResourceStringEntry unsorted[] = {{9, "nine"}, {1, "one"}, {5, "five"}, {3, "three"}};
  ResourceStringTable t(unsorted);
  UnicodeString text;
  for (const auto& e : unsorted) {
    ASSERT_TRUE(t.findString(e.id, text));
    EXPECT_EQ(utf8(text), e.text);
  }
  EXPECT_FALSE(t.findString(4, text));
  EXPECT_FALSE(t.findString(10, text));
}

}  // namespace resource_strings_test
