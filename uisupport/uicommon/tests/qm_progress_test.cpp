#include <gtest/gtest.h>

#include <sstream>

#include "uicommon/qm_progress.h"

TEST(QMProgressCmd, AFullStopPerStepAndTheStatusOnItsOwnLine) {
  std::ostringstream out;
  QXMFCCommon::QMProgressCmd cmd(&out);
  QXMFCCommon::QMProgressBase& base = cmd;
  EXPECT_EQ(base.OffsetPos(1), 0);
  EXPECT_EQ(base.OffsetPos(25), 0);
  base.SetStatus(u"出力中");
  base.OffsetPos(0);
  EXPECT_EQ(out.str(), "..\n出力中\n.");
  EXPECT_EQ(base.CheckCancelButton(), 0);
}
