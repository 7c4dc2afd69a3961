#include <gtest/gtest.h>

#include "oldcommon/qlerror.h"

TEST(QLError, Placeholder) { EXPECT_EQ(QelCommon::QLError().getErrorCode(), 0); }
