// The tool bar buttons' pictures: every button of the six bars has one of
// its own, drawn at each size, with ink inside its square.
#include <QToolBar>
#include <QWidgetAction>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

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


// The property pane's pictures: 21 line icons of 37 x 13, each its own, the
// widths inking more as they grow, dots and dashes less than a solid line;
// one picture per alignment and reference point. FORMPEN_ICON_DIR=folder
// writes them, enlarged, to be looked at.
TEST(CommandIcons, PropertyPanePictures) {
  auto ink = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
  };
  std::set<QByteArray> lines;
  std::vector<int> inked;
  for (int i = 0; i < pwwindow::kLineIconCount; ++i) {
    SCOPED_TRACE(i);
    const QImage image = pwwindow::PaintLineIcon(i);
    ASSERT_EQ(image.size(), QSize(pwwindow::kLineIconWidth, pwwindow::kLineIconHeight));
    // The ground stays transparent (white is the mask colour).
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    inked.push_back(ink(image));
    if (const char* dir = std::getenv("FORMPEN_ICON_DIR")) image.scaled(image.size() * 8).save(QString("%1/line%2.png").arg(dir).arg(i));
    EXPECT_GT(inked.back(), 8);
    lines.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(lines.size(), static_cast<size_t>(pwwindow::kLineIconCount));
  for (int i = 1; i < 5; ++i) EXPECT_GT(inked[i], inked[i - 1]) << i;
  EXPECT_LT(inked[7], inked[6]);
  EXPECT_LT(inked[8], inked[6]);
  EXPECT_GT(inked[10], inked[6]);  // two lines ink more than one
  EXPECT_TRUE(pwwindow::PaintLineIcon(pwwindow::kLineIconCount).isNull());
  EXPECT_TRUE(pwwindow::PaintLineIcon(-1).isNull());

  std::set<QByteArray> commands;
  for (uint32_t id : {32976u, 32977u, 32978u, 32979u, 32980u, 32981u, 32982u, 32983u, 32984u, 32985u, 33128u, 33131u,
                      33132u, 33133u, 33134u, 33135u, 33136u, 33137u, 33138u}) {
    const QImage image = pwwindow::PaintCommandIcon(id, 16);
    ASSERT_FALSE(image.isNull()) << id;
    if (const char* dir = std::getenv("FORMPEN_ICON_DIR")) image.scaled(image.size() * 4).save(QString("%1/cmd%2.png").arg(dir).arg(id));
    commands.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    EXPECT_FALSE(pwwindow::PropertyValueIcon(static_cast<int32_t>(id)).isNull());
  }
  EXPECT_EQ(commands.size(), 19u);
  EXPECT_TRUE(pwwindow::PropertyValueIcon(-1).isNull());
}
