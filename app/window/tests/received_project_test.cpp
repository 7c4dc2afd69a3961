// A project received from someone else, in the window: saved as under new
// names it carries on only the data it came with and no picture from outside
// its folder, the status bar says the data file it names was not read, and a
// FIFO it names holds no save.
#include <QFileDialog>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../shell/tests/hostile_project.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "foundation/resource_strings.h"
#include "uicommon/qm_status_bar.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/save_as_dlg.h"
#include "window_test_util.h"

using namespace wintest;
namespace fs = std::filesystem;

TEST(ReceivedProject, SavedAsItCarriesOnlyItsOwnData) {
  const std::string folder = Environment().root + "/received";
  fs::create_directories(folder + "/in");
  fs::create_directories(folder + "/secret");
  const std::string marker = folder + "/secret/marker.csv";
  std::ofstream(marker) << "MARKER\r\n";
  const std::string picture = folder + "/secret/picture.png";
  fs::copy_file(FORMPEN_SOURCE_DIR "/app/pageobjects/tests/data/golden/images_96.png", picture,
                fs::copy_options::overwrite_existing);
  const std::string fifo = folder + "/secret/fifo.csv";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string dataPath, value;
  };
  const Case cases[] = {{marker, "picture.png"}, {"/x.csv", picture.substr(1)}, {"/x.csv", picture}, {fifo, "own"}};
  const std::string project = folder + "/in/p.fpjx";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataPath + " " + c.value);
    shelltest::MakeHostileProject(project, c.dataPath, c.value);
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
    ASSERT_TRUE(doc);
    frame.m_messageBox = [](const QString&, bool) { return true; };
    for (const char* name : {"first.fpjx", "second.fpjx"}) {
      SCOPED_TRACE(name);
      // Each in a folder of its own: the chooser would take a file already there.
      const std::string out = folder + "/out-" + name;
      fs::remove_all(out);
      fs::create_directories(out);
      frame.GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
        d.chooser()->setDirectory(QString::fromStdString(out));
        d.SetFileName(name);
        d.accept();
        return d.result();
      };
      // Should a read wait for a writer, one comes after thirty seconds.
      std::atomic<bool> done{false};
      std::thread unblock([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done)
          if (const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
      });
      const auto start = std::chrono::steady_clock::now();
      frame.OnCommand(57604);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      done = true;
      unblock.join();
      EXPECT_LT(seconds, 15.0);
      ASSERT_FALSE(doc->IsModified());
      CPWPackageReader saved;
      ASSERT_TRUE(saved.Open(out + "/" + name));
      std::string xml;
      ASSERT_TRUE(saved.ExtractToString(ProjectEntryName("project.xml"), xml));
      EXPECT_NE(xml.find(">" + c.value + "<"), std::string::npos);
      EXPECT_EQ(xml.find("MARKER"), std::string::npos);
      for (const std::string& entry : saved.GetEntryNames()) EXPECT_EQ(entry.find("image_"), std::string::npos) << entry;
      EXPECT_EQ(utf8(frame.GetStatusBar()->GetPaneText(0)), utf8(FormpenLoadString(21943)));
    }
  }
}
