/*
 * Checks that host callbacks replace the built-in answers and that codes convert through a
 * read-side list. Both the callback table and the list are shared by the whole process, so each
 * test puts them back to empty.
 */
#include "miscfuncs/callbacks.h"
#include "../src/code_lists.h"
#include "test_support.h"

namespace {

int32_t g_seen[2];
int32_t StopAtHalf(int32_t position, int32_t total) {
  g_seen[0] = position;
  g_seen[1] = total;
  // Goes on below the half: 1 of 10 gives 1, 6 of 10 gives 0.
  return position * 2 < total ? 1 : 0;
}

TEST(Callbacks, AbortCheckAnswersOneUnlessTheHostTakesOver) {
  EXPECT_EQ(Ci_CheckAbortPanel(5, 10), 1);
  LwCallbackTable table = {};
  table.slot[8] = reinterpret_cast<LwCallback>(&StopAtHalf);
  LwSetCallbacks(&table);
  EXPECT_EQ(Ci_CheckAbortPanel(1, 10), 1);
  EXPECT_EQ(Ci_CheckAbortPanel(6, 10), 0);
  EXPECT_EQ(g_seen[0], 6);
  EXPECT_EQ(g_seen[1], 10);
  LwCallbackTable back;
  LwGetCallbacks(&back);
  EXPECT_EQ(back.slot[8], table.slot[8]);
  // Null leaves the table as it was, so the next check still answers 0; only an empty table
  // removes the callback.
  LwSetCallbacks(nullptr);  // does nothing
  EXPECT_EQ(Ci_CheckAbortPanel(6, 10), 0);
  LwCallbackTable empty = {};
  LwSetCallbacks(&empty);
  EXPECT_EQ(Ci_CheckAbortPanel(6, 10), 1);
}

TEST(Callbacks, CodeConversionThroughTheReadSideList) {
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010041), 0x222E);  // no list: the geta mark in JIS
  // Key 1:0x41 -> 0x82A0 (stored swapped), key 1:0x42 -> 0x4100 (a single byte high).
  const uint16_t list[] = {1, 0x41, 0xA082, 1, 0x42, 0x0041, 1, 0x43, 0x4085, 0, 0, 0};
  miscfuncs::setReadSideList(list);
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010041), 0x2422);
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010042), 0x41);
  // 0x4085 is 0x8540 swapped, which is row 0x29, cell 0x21 in JIS.
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00010043), 0x2921);
  EXPECT_EQ(Cb_CodeconvQXtoWP(0x00020041), 0x222E);
  miscfuncs::setReadSideList(nullptr);
}

}  // namespace
