#include "twain/qt_twain_host.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fptest/sane_test_backend.h"
#include "gdi/gdi_types.h"

using namespace fptwain;

namespace {

// Answers the next modal dialog of the kind once it shows.
template <class Dialog, class F>
void answerDialog(F answer) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<Dialog*>(w); d && d->isVisible()) {
        timer->stop();
        timer->deleteLater();
        answer(*d);
        return;
      }
  });
  timer->start(10);
}

TEST(QtTwainHost, ScansAPageThroughItsDialogs) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "fp qt twain-XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data()) ? tmpl : std::string();
  std::ofstream(dir + "/dll.conf") << "test\n";
  setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
  fptest::KeepSaneTestBackendLoaded();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "twain_window_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  void* library = nullptr;
  DSMENTRYPROC entry = LoadSourceManager(&library);
  if (!entry) GTEST_SKIP() << "libsane missing";
  QtTwainHost host;
  SetTwainHost(&host);
  std::vector<TW_WINMSG> messages;
  host.onMessage = [&](const TW_WINMSG& m) { messages.push_back(m); };
  TW_IDENTITY appId{};
  ASSERT_EQ(entry(&appId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_SUCCESS);

  answerDialog<CTwainSelectDlg>([](CTwainSelectDlg& d) {
    EXPECT_EQ(d.list()->count(), 2);
    d.list()->setCurrentRow(1);
    d.accept();
  });
  TW_IDENTITY source{};
  ASSERT_EQ(entry(&appId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source), TWRC_SUCCESS);
  EXPECT_STREQ(source.ProductName, "test:1");
  ASSERT_EQ(entry(&appId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);

  answerDialog<CTwainSourceDlg>([](CTwainSourceDlg& d) {
    EXPECT_GE(d.sourceBox()->count(), 2);
    d.modeBox()->setCurrentIndex(1);  // grey
    d.resolutionBox()->setValue(60);
    d.accept();
  });
  TW_USERINTERFACE ui{1, 1, nullptr};
  ASSERT_EQ(entry(&appId, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  QElapsedTimer clock;
  clock.start();
  while (messages.empty() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(messages.size(), 1u);
  TW_EVENT ev{&messages[0], 0};
  ASSERT_EQ(entry(&appId, &source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev), TWRC_DSEVENT);
  EXPECT_EQ(ev.TWMessage, MSG_XFERREADY);
  TW_HANDLE dib = nullptr;
  ASSERT_EQ(entry(&appId, &source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
  const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biWidth, 188);  // 80 mm at 60 dpi, as scanimage gives it
  GlobalFree(dib);
  TW_PENDINGXFERS pending{};
  entry(&appId, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);

  // Closing the source's dialog asks the program to close the source.
  entry(&appId, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  messages.clear();
  answerDialog<CTwainSourceDlg>([](CTwainSourceDlg& d) { d.reject(); });
  ASSERT_EQ(entry(&appId, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  clock.restart();
  while (messages.empty() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(messages.size(), 1u);
  TW_EVENT close{&messages[0], 0};
  entry(&appId, &source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &close);
  EXPECT_EQ(close.TWMessage, MSG_CLOSEDSREQ);
  entry(&appId, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  entry(&appId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
  entry(&appId, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
  SetTwainHost(nullptr);
  FreeSourceManager(library);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

namespace {

// With no scanner the selection says so and offers nothing to choose; with
// some, a click on one lets it be chosen.
TEST(QtTwainHost, TheSelectionSaysWhenThereIsNoScanner) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "twain_window_tests";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);
  {
    CTwainSelectDlg none({}, -1);
    none.show();
    EXPECT_TRUE(none.note()->isVisible());
    EXPECT_FALSE(none.note()->text().isEmpty());
    EXPECT_FALSE(none.selectButton()->isEnabled());
    if (const char* shots = std::getenv("FORMPEN_SCREENSHOTS")) none.grab().save(QString(shots) + "/no_scanner.png");
  }
  CTwainSelectDlg two({"test:0", "test:1"}, -1);
  two.show();
  EXPECT_FALSE(two.note()->isVisible());
  EXPECT_FALSE(two.selectButton()->isEnabled());
  QListWidget* list = two.list();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  EXPECT_TRUE(two.selectButton()->isEnabled());
  QTest::mouseClick(two.selectButton(), Qt::LeftButton);
  EXPECT_EQ(two.result(), QDialog::Accepted);
  EXPECT_EQ(two.selectedIndex(), 1);
}

}  // namespace
