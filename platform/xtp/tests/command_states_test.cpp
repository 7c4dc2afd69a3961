/*
 * Checks the defaults of a command that was not set, and that a check mark counts as a button's
 * only once the command has a button.
 */
#include "xtp/command_states.h"

#include <gtest/gtest.h>

TEST(CommandStates, UnknownCommandHasDefaultState) {
  xtp::CommandStateRegistry r;
  EXPECT_TRUE(r.IsEnabled(32771));
  EXPECT_FALSE(r.IsChecked(32771));
  EXPECT_FALSE(r.HasButton(32771));
  // The reads above must not have added an entry.
  EXPECT_EQ(r.GetCount(), 0u);
}

TEST(CommandStates, ButtonCheckNeedsAButton) {
  xtp::CommandStateRegistry r;
  r.SetChecked(100, true);
  EXPECT_TRUE(r.IsChecked(100));
  EXPECT_FALSE(r.IsButtonChecked(100));
  r.SetHasButton(100, true);
  EXPECT_TRUE(r.IsButtonChecked(100));
  r.SetEnabled(100, false);
  EXPECT_FALSE(r.IsEnabled(100));
  EXPECT_TRUE(r.IsChecked(100));  // one field changes at a time
  r.Clear();
  EXPECT_FALSE(r.IsButtonChecked(100));
}
