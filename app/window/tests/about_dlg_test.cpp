// The version box: version, colours, the picture's margin at any size, and
// a notice for every outside library the program links.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "window/about_dlg.h"
#include "window/window_shell.h"
#include "window_test_util.h"
#include "fptest/run_command.h"

using namespace wintest;

TEST(CAboutDlg, VersionColoursAndThePicturesMargin) {
  CAboutDlg dlg;
  dlg.show();
  EXPECT_EQ(utf8(dlg.m_strVersion), "5.2.3");
  EXPECT_NE(dlg.GetVersionLabel()->text().indexOf("5.2.3"), -1);
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(245, 244, 235));
  EXPECT_TRUE(dlg.GetNoticesEdit()->isReadOnly());
  EXPECT_EQ(dlg.GetNoticesEdit()->palette().color(QPalette::Base), QColor(Qt::white));
  Screenshot(dlg, "about_box");
  for (QSize size : {QSize(520, 440), QSize(700, 600)}) {
    dlg.resize(size);
    QTest::qWait(0);
    const QRect ok = dlg.GetOkButton()->geometry();
    const QRect picture = dlg.GetPicture()->geometry();
    EXPECT_EQ(picture.topLeft(), QPoint(10, 5));
    EXPECT_EQ(picture.width(), ok.right() + 1 - 10);
    EXPECT_EQ(picture.height(), ok.top() - 10);
    // Behind the version and copyright lines the picture is plain paper:
    // the name and its band keep above them.
    const QImage shown = dlg.GetPicture()->pixmap().toImage();
    ASSERT_EQ(shown.size(), picture.size());
    const QRect lines = dlg.GetVersionLabel()->geometry().united(dlg.findChild<QLabel*>("1199")->geometry());
    int ink = 0;
    for (int y = lines.top(); y <= lines.bottom(); ++y)
      for (int x = lines.left(); x <= lines.right(); ++x)
        ink += shown.pixelColor(x - picture.left(), y - picture.top()) != QColor(245, 244, 235);
    EXPECT_EQ(ink, 0) << size.width() << " x " << size.height();
  }
  // Paragraphs apart by an empty line; the trademark note closes the text.
  const std::string notices = utf8(dlg.m_strNotices);
  EXPECT_NE(notices.find("\r\n\r\n"), std::string::npos);
  const std::string trademarks = "各社の商標または登録商標です。";
  ASSERT_GT(notices.size(), trademarks.size());
  EXPECT_EQ(notices.substr(notices.size() - trademarks.size()), trademarks);
}

namespace {

std::string Output(const std::string& command) { return fptest::RunCommand(command).text; }

// The libraries a file names as needed.
std::vector<std::string> Needed(const std::string& file) {
  std::vector<std::string> names;
  const std::string listing = Output("readelf -d '" + file + "'");
  for (size_t at = listing.find("Shared library: ["); at != std::string::npos;
       at = listing.find("Shared library: [", at + 1)) {
    const size_t start = at + 17;
    names.push_back(listing.substr(start, listing.find(']', start) - start));
  }
  return names;
}

}  // namespace

TEST(CAboutDlg, ANoticeForEveryOutsideLibraryTheProgramLinks) {
  // What formpen, its window module and their own libraries (those of this build) ask for.
  std::vector<std::string> needed;
  const std::string files[] = {FORMPEN_EXE, std::string(FORMPEN_KIT_DIR "/") + kWindowModuleFileName};
  for (const std::string& file : files) {
    for (const std::string& n : Needed(file)) needed.push_back(n);
    std::istringstream lines(Output("ldd '" + file + "'"));
    for (std::string line; std::getline(lines, line);) {
      const size_t arrow = line.find("=> ");
      if (arrow == std::string::npos) continue;
      const std::string path = line.substr(arrow + 3, line.find(" (", arrow) - arrow - 3);
      if (path.rfind(FORMPEN_BUILD_DIR "/", 0) == 0)
        for (const std::string& n : Needed(path)) needed.push_back(n);
    }
  }
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libQt6Widgets.so.6"), needed.end());
  // The compiler's own run-time libraries, the sanitizers' among them.
  const std::string toolchain[] = {"libc.", "libm.", "libstdc++.", "libgcc_s.", "ld-linux", "libasan.", "libubsan."};
  std::set<std::string> outside;
  for (const std::string& soname : needed) {
    bool skip = false;
    for (const std::string& t : toolchain) skip = skip || soname.rfind(t, 0) == 0;
    // The program's own libraries: libNAME.so without a version.
    skip = skip || (soname.size() > 3 && soname.compare(soname.size() - 3, 3, ".so") == 0);
    if (!skip) outside.insert(soname);
  }
  EXPECT_GE(outside.size(), 15u);
  const icu::UnicodeString all = CAboutDlg::BuildNotices();
  for (const std::string& soname : outside) {
    SCOPED_TRACE(soname);
    const icu::UnicodeString notice = CAboutDlg::NoticeOfLibrary(soname);
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_NE(all.indexOf(notice), -1);
  }
}
