// The window tests' process: Qt's offscreen platform and folders of its own
// for settings, state and the instance lock, made before the QApplication.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "foundation/resource_strings.h"
#include "mfc/spin_button.h"
#include "mfc/win_app.h"
#include "uicommon/qxm_resource.h"
#include "view/penwick_view.h"
#include "window/main_frame.h"

namespace wintest {

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    char tmpl[] = "/tmp/window_testXXXXXX";
    root = ::mkdtemp(tmpl);
    for (const char* sub : {"config", "data", "state", "run"}) std::filesystem::create_directories(root + "/" + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    // FORMPEN_TEST_PLATFORM=xcb runs the windows on a display (under Xvfb,
    // for screenshots of the whole screen).
    const char* platform = std::getenv("FORMPEN_TEST_PLATFORM");
    std::string qpa = platform && *platform ? platform : "offscreen";
    // The offscreen platform's screen: 1920 x 1200 device pixels, room for
    // the frame's first size, or FORMPEN_TEST_SCREEN=WxH (with
    // QT_SCALE_FACTOR, a scaled one).
    int screenW = 1920, screenH = 1200;
    const char* screen = std::getenv("FORMPEN_TEST_SCREEN");
    if (screen && std::sscanf(screen, "%dx%d", &screenW, &screenH) != 2) screenW = 1920, screenH = 1200;
    if (qpa == "offscreen") {
      const std::string config = root + "/screen.json";
      if (FILE* f = std::fopen(config.c_str(), "w")) {
        std::fprintf(f, "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %d, "
                        "\"height\": %d, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                     screenW, screenH);
        std::fclose(f);
        qpa += ":configfile=" + config;
      }
    }
    ::setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("FORMPEN_REGISTRY", (root + "/registry.xml").c_str(), 1);
    // The program's texts, as the application sets them at start.
    static const QXMFCCommon::ResourceFunctions strings(FormpenHasString, FormpenLoadString);
    QXMFCCommon::qxm_SetResourceModule(&strings);
    static int argc = 1;
    static char name[] = "formpen_window_tests";
    static char* argv[] = {name, nullptr};
    // As the application's start does.
    mfcwin::UseJapaneseFormatsInQt();
    app = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  QApplication* app = nullptr;
};

// The process's environment, registered before the tests run.
inline QtEnvironment& Environment() {
  static QtEnvironment* env = [] {
    auto* e = new QtEnvironment;
    ::testing::AddGlobalTestEnvironment(e);
    return e;
  }();
  return *env;
}
inline QtEnvironment& registeredEnvironment = Environment();

// A main window made, shown at 1280 x 1000 and active, as a person finds it.
inline std::unique_ptr<CMainFrame> ShownMainFrame() {
  auto frame = std::make_unique<CMainFrame>();
  EXPECT_TRUE(frame->Create());
  frame->resize(1280, 1000);
  frame->show();
  frame->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  return frame;
}

// The action of the id anywhere in the menu, its submenus included.
// Answers the next message box that comes up while it lives (OK), keeping
// its text and icon.
struct ModalBoxWatch {
  ModalBoxWatch() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        icon = box->icon();
        box->accept();
      }
    });
    timer.start(10);
  }
  QTimer timer;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline QAction* FindCommand(QMenu* menu, uint32_t id) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      if (QAction* found = FindCommand(a->menu(), id)) return found;
    if (a->property("formpenCommandId").toUInt() == id) return a;
  }
  return nullptr;
}

// A click on an item of an open menu, as a hand gives it: a command runs, a
// sub-menu opens. False when the item is not shown, is disabled or its
// sub-menu stays shut.
inline bool ClickMenuItem(QMenu* menu, QAction* item) {
  if (!menu || !item || !menu->isVisible() || !item->isVisible() || !item->isEnabled()) return false;
  const QPoint at = menu->actionGeometry(item).center();
  QTest::mouseMove(menu, at);
  QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  return !item->menu() || item->menu()->isVisible();
}

// The menu of the title opened by a click on the menu bar; null when the
// bar does not show it.
inline QMenu* OpenMenuBarMenu(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->isVisible() && a->menu() && a->text() == title) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
      QApplication::processEvents();
      return a->menu()->isVisible() ? a->menu() : nullptr;
    }
  return nullptr;
}

// The items of the texts clicked in turn from an open menu; false when one
// was not there to click.
inline bool ChooseInMenu(QMenu* menu, const std::vector<QString>& path) {
  for (const QString& text : path) {
    QAction* item = nullptr;
    for (QAction* a : menu ? menu->actions() : QList<QAction*>())
      if (a->text() == text) item = a;
    if (!ClickMenuItem(menu, item)) return false;
    menu = item->menu();
  }
  return true;
}

// The action of the id on the tool bar.
inline QAction* FindToolBarCommand(QToolBar* bar, uint32_t id) {
  for (QAction* a : bar->actions())
    if (a->property("formpenCommandId").toUInt() == id) return a;
  return nullptr;
}

// With FORMPEN_SCREENSHOTS set, a window as shown is kept there as NAME.png
// for a person to look at.
// On a display, the whole screen is kept too, as NAME.screen.png.
inline void Screenshot(QWidget& window, const char* name) {
  if (const char* folder = std::getenv("FORMPEN_SCREENSHOTS")) {
    QApplication::processEvents();
    const QString stem = QString::fromUtf8(folder) + "/" + name;
    window.grab().save(stem + ".png");
    if (QGuiApplication::platformName() == "xcb") {
      QApplication::sync();
      const std::string command = "import -window root '" + (stem + ".screen.png").toStdString() + "'";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screen picture: %s\n", command.c_str());
    }
  }
}

// Events until the view has painted what it queued (a large paint goes on
// over turns of the event loop) and shown the last turn's.
inline void PaintsDone(CPenwickView& view) {
  for (int i = 0; i < 10000; ++i) {
    // Updates asked for are painted: a paint may queue the rest of itself.
    QApplication::processEvents();
    if (!view.HasPaintQueued()) break;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  QApplication::processEvents();
}

// The pixels of the page view that differ between the window as last
// painted (read back from the top-level window) and the view's picture of now
// (both in device pixels), once the view has painted what it queued.
inline int StalePixels(QWidget& window, CPenwickView& view) {
  PaintsDone(view);
  QWidget* vp = view.viewport();
  const QPoint at = vp->mapTo(&window, QPoint(0, 0));
  const QImage shown = window.screen()->grabWindow(window.winId(), at.x(), at.y(), vp->width(), vp->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  cairo_surface_t* now = view.RenderView();
  cairo_surface_flush(now);
  // Device pixels wholly inside the viewport: at a ratio such as 1.5 its last
  // column and row may be shared with the widget beside it.
  const double ratio = vp->devicePixelRatioF();
  const int w = std::min({shown.width(), cairo_image_surface_get_width(now), int(vp->width() * ratio)});
  const int h = std::min({shown.height(), cairo_image_surface_get_height(now), int(vp->height() * ratio)});
  int stale = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(now) + y * cairo_image_surface_get_stride(now));
    for (int x = 0; x < w; ++x) stale += (shown.pixel(x, y) & 0xFFFFFF) != (row[x] & 0xFFFFFF);
  }
  return stale;
}

// What does not fit in a laid-out window: each visible label and button
// narrower than its text needs (a wrapped label: lower than its lines), and
// each spinner smaller than its least size.
inline std::vector<std::string> Cramped(QWidget& window) {
  std::vector<std::string> out;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    QString text;
    int needed = w->sizeHint().width();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap()) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
      // A push button's own margins may go; its text may not.
      if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w))
        needed = w->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
    }
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && !label->text().isEmpty() &&
                                                 label->height() < label->heightForWidth(label->width()))
      out.push_back(label->text().toStdString() + " " + std::to_string(label->height()) + " high < " +
                    std::to_string(label->heightForWidth(label->width())));
    if (!text.isEmpty() && w->width() < needed)
      out.push_back(text.toStdString() + " " + std::to_string(w->width()) + " < " + std::to_string(needed));
    // Spinners, with their arrows (and a spin box's field), are never squeezed.
    const bool spinner = qobject_cast<QAbstractSpinBox*>(w) || dynamic_cast<CSpinButtonCtrl*>(w);
    if (spinner && (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
      out.push_back(w->metaObject()->className() + std::string(" ") + std::to_string(w->width()) + " x " +
                    std::to_string(w->height()) + " < " + std::to_string(w->minimumSizeHint().width()) + " x " +
                    std::to_string(w->minimumSizeHint().height()));
  }
  return out;
}

}  // namespace wintest
