// The tool bar buttons' pictures: every button of the six bars has one of
// its own, drawn at each size, with ink inside its square.
#include <QToolBar>
#include <QWidgetAction>

#include <map>
#include <set>

#include "window/command_icons.h"
#include "window/main_frame.h"
#include "window_test_util.h"
#include "xtp/command_bars.h"

using namespace wintest;

TEST(CommandIcons, EveryToolBarButtonHasAPictureOfItsOwn) {
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  std::map<QByteArray, uint32_t> seen;
  int buttons = 0;
  for (QToolBar* bar : frame.GetCommandBars().GetToolBars()) {
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    for (QAction* a : bar->actions()) {
      if (a->isSeparator() || qobject_cast<QWidgetAction*>(a)) continue;
      const uint32_t id = xtp::CommandBars::ActionId(a);
      SCOPED_TRACE(id);
      ++buttons;
      EXPECT_FALSE(a->icon().isNull());
      for (int size : {16, 24, 32}) {
        const QImage image = pwwindow::PaintCommandIcon(id, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        int inked = 0;
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) inked += qAlpha(image.pixel(x, y)) > 0;
        // Something drawn, and not a filled square.
        EXPECT_GT(inked, size * size / 20);
        EXPECT_LT(inked, size * size);
      }
      const QImage key = pwwindow::PaintCommandIcon(id, 16);
      const QByteArray bytes(reinterpret_cast<const char*>(key.constBits()), key.sizeInBytes());
      auto [it, fresh] = seen.emplace(bytes, id);
      EXPECT_TRUE(fresh) << "same picture as " << it->second;
    }
  }
  EXPECT_GE(buttons, 45);
  // Commands without a picture have none; document windows have theirs.
  EXPECT_TRUE(pwwindow::PaintCommandIcon(57665, 16).isNull());
  EXPECT_FALSE(pwwindow::CommandIcon(pwwindow::kIconProjectPdf).isNull());
  EXPECT_NE(pwwindow::PaintCommandIcon(pwwindow::kIconProjectPdf, 16),
            pwwindow::PaintCommandIcon(pwwindow::kIconDocument, 16));
}

