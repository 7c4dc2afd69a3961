// A batch print through the print system's PDF queue (cups-pdf, started by
// tools/cups/start-cups-pdf.sh): every page of the job's PDF is printed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "shell/penwick_app.h"
#include "shell_test_util.h"

namespace print_queue_test {

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

const char kQueue[] = "FormpenPDF";
const char kQueueFolder[] = "/var/spool/cups-pdf/formpen";

class CopyingDocuments : public CPWBatchDocuments {
public:
  void OpenProject(const icu::UnicodeString&, const icu::UnicodeString&, const PasswordPrompt&) override {
    open = true;
  }
  bool HasActiveDocument() const override { return open; }
  void ExecuteBatchJob(const icu::UnicodeString&, const icu::UnicodeString& output) override {
    fs::copy_file(std::string(FORMPEN_SOURCE_DIR) + "/app/shell/tests/data/three_pages.pdf", utf8(output),
                  fs::copy_options::overwrite_existing);
  }
  void CloseAll() override { open = false; }
  bool open = false;
};

TEST(PrintQueue, TheJobsPagesArePrinted) {
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kQueueFolder))
    GTEST_SKIP() << "no cups-pdf queue " << kQueue << " (tools/cups/start-cups-pdf.sh starts one)";
  TestHome home;
  home.Unset("XDG_RUNTIME_DIR");
  home.Set("TMPDIR", home.root);
  // The lock below TMPDIR has its twin in the cache folder: one of its own.
  home.Set("XDG_CACHE_HOME", home.root + "/cache");
  const std::string stem = "printjob" + std::to_string(::getpid());
  const std::string project = home.root + "/" + stem + ".fpjx";
  WriteFile(project, "project");

  CopyingDocuments docs;
  std::unique_ptr<CPWPrintSpooler> spooler = CreateSystemPrintSpooler();
  std::ostringstream out, err;
  CPenwickApp app;
  app.SetStreams({&out, &err, nullptr, false});
  app.SetBatchDocuments(&docs);
  app.SetPrintSpooler(spooler.get());
  ASSERT_EQ(app.Run({"-d", project, "-p", kQueue}), 0) << err.str();

  std::string printed;
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(kQueueFolder))
      if (e.path().filename().string().find(stem) != std::string::npos) printed = e.path();
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kQueueFolder;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the backend finishes the file
  const std::string info = home.root + "/info.txt";
  ASSERT_EQ(std::system(("pdfinfo '" + printed + "' > '" + info + "'").c_str()), 0);
  EXPECT_NE(ReadFile(info).find("Pages:           3\n"), std::string::npos) << ReadFile(info);
  fs::remove(printed);

  // A queue that does not exist is the printer error, and nothing is printed.
  CPenwickApp second;
  std::ostringstream err2;
  second.SetStreams({&out, &err2, nullptr, false});
  second.SetBatchDocuments(&docs);
  second.SetPrintSpooler(spooler.get());
  EXPECT_EQ(second.Run({"-d", project, "-p", "NoSuchQueue"}), 109);
  EXPECT_EQ(err2.str(), "エラー:プリンタ名が不正です。: NoSuchQueue\n");
}

std::string WaitForPrinted(const std::string& stem) {
  for (int i = 0; i < 300; ++i) {
    for (const auto& e : fs::directory_iterator(kQueueFolder))
      if (e.path().filename().string().find(stem) != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the backend finishes the file
        return e.path();
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::string();
}

// The sample project printed by the program: one page per record.
TEST(PrintQueue, TheSampleProjectPrintsAPagePerRecord) {
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kQueueFolder))
    GTEST_SKIP() << "no cups-pdf queue " << kQueue << " (tools/cups/start-cups-pdf.sh starts one)";
  TestHome home;
  const std::string stem = "sample" + std::to_string(::getpid());
  const std::string project = home.root + "/" + stem + ".fpjx";
  fs::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", project);
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" FORMPEN_EXE "' -d '" + project +
                              "' -f '" FORMPEN_SOURCE_DIR "/examples/order_form.csv' -p FormpenPDF 2>'" +
                              home.root + "/err'";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(home.root + "/err");
  const std::string printed = WaitForPrinted(stem);
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kQueueFolder;
  // The backend may still be writing: the file counts once pdfinfo reads it whole.
  const std::string info = home.root + "/info.txt";
  bool read = false;
  for (int i = 0; i < 60 && !read; ++i) {
    read = std::system(("pdfinfo '" + printed + "' > '" + info + "' 2>/dev/null").c_str()) == 0;
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(read) << printed;
  EXPECT_NE(ReadFile(info).find("Pages:           5\n"), std::string::npos) << ReadFile(info);
  fs::remove(printed);
}

}  // namespace

}  // namespace print_queue_test
