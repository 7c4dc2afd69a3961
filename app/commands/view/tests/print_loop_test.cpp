// The view's print loop over a printer context: which sheets reach the PDF
// (pdfinfo, pdftotext), in which order, and what the steps are told.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_text.h"
#include "pageview/print_loop.h"
#include "win32/winspool.h"
#include "fptest/run_command.h"

namespace fs = std::filesystem;

namespace {

std::string printToolOutput(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

// Offers one queue of its own, so the tests that use it do not depend on the printers set up on
// the machine.
struct LoopQueue : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d;
    d.name = u"Loop Queue";
    return {d};
  }
};

// Each sheet says its number, an inch in from the corner (twips).
struct SheetWriter {
  // Records each step in the order the loop calls it; the tests compare this log.
  std::vector<std::string> calls;
  // 0 matches no sheet, since sheets count from 1, so by default nothing stops.
  int32_t stopAt = 0;
  CPWPrintLoopSteps steps() {
    CPWPrintLoopSteps s;
    s.beginPrinting = [this](HDC) { calls.push_back("begin"); };
    s.endPrinting = [this](HDC) { calls.push_back("end"); };
    s.enableMainWindow = [this](bool on) { calls.push_back(on ? "enable" : "disable"); };
    s.prepareDC = [this](HDC dc, int32_t sheet) {
      calls.push_back("prepare " + std::to_string(sheet));
      // Maps 1440 logical units to one inch of dots, so logical units are twips. It has to happen
      // here because the loop measures the page rectangle right after prepareDC.
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExtEx(dc, 1440, 1440, nullptr);
      SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
      return sheet != stopAt;
    };
    s.print = [this](HDC dc, int32_t sheet, const RECT& page) {
      calls.push_back("print " + std::to_string(sheet));
      // The tolerance of 2 allows for rounding between dots and twips.
      EXPECT_NEAR(page.right, 11906, 2);  // A4 in twips
      EXPECT_NEAR(page.bottom, 16838, 2);
      // A negative height asks for the character height: 240 twips are 12 points.
      HFONT font = CreateFontW(-240, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
      HGDIOBJ old = SelectObject(dc, font);
      // Writes a single digit, so it works for sheets 1 to 9 only.
      const std::u16string text = u"Sheet " + std::u16string(1, char16_t(u'0' + sheet));
      TextOutW(dc, 1440, 1440, text.c_str(), static_cast<int>(text.size()));
      SelectObject(dc, old);
      DeleteObject(font);
    };
    return s;
  }
};

struct PrintLoopTest : ::testing::Test {
  void SetUp() override {
    fpwin32::SetPrinterSource(&queue);
    std::string pattern = (fs::temp_directory_path() / "print loop XXXXXX").string();
    // mkdtemp replaces the X characters in the pattern's own buffer. The spaces in the folder name
    // also test that output paths with spaces work.
    dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    // The source points at a member of this fixture, so it must be withdrawn before the fixture is
    // destroyed.
    fpwin32::SetPrinterSource(nullptr);
    fs::remove_all(dir);
  }
  // The sheets' texts, page by page, of a PDF.
  std::vector<std::string> sheets(const std::string& pdf) {
    std::vector<std::string> out;
    const std::string info = printToolOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    // Output without a page count, as for a missing file, gives 0 pages and so an empty list,
    // which then fails the comparison instead of throwing.
    const int pages = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    for (int i = 1; i <= pages; ++i) {
      std::string t = printToolOutput("pdftotext -f " + std::to_string(i) + " -l " + std::to_string(i) + " '" + pdf +
                                      "' - 2>/dev/null");
      while (!t.empty() && (t.back() == '\n' || t.back() == '\f')) t.pop_back();
      out.push_back(t);
    }
    return out;
  }
  LoopQueue queue;
  std::string dir;
};

// Runs each case through a real PDF and compares the text found on its pages, so both the choice
// and the order of the sheets are checked. In the third case 0 is clamped to 1, 0xFFFF means 5,
// and the listed sheet 9 is never reached.
TEST_F(PrintLoopTest, TheListPicksTheSheetsOfTheRange) {
  struct Case {
    CPWPrintRange range;
    std::vector<int32_t> list;
    int32_t stopAt;
    CPWPrintResult result;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{1, 5, 1, 5}, {2, 4}, 0, CPWPrintResult::kPrinted, {"Sheet 2", "Sheet 4"}},
      {{1, 5, 5, 1}, {2, 4}, 0, CPWPrintResult::kPrinted, {"Sheet 4", "Sheet 2"}},   // walked backwards
      {{1, 5, 0, 0xFFFF}, {4, 5, 9}, 0, CPWPrintResult::kPrinted, {"Sheet 4", "Sheet 5"}},  // clamped, to the end
      {{1, 3, 1, 3}, {}, 0, CPWPrintResult::kPrinted, {"Sheet 1", "Sheet 2", "Sheet 3"}},    // no list: all
      {{1, 5, 1, 5}, {2, 4}, 3, CPWPrintResult::kPrinted, {"Sheet 2", "Sheet 4"}},   // a skipped sheet's stop is not heard
      {{1, 5, 1, 5}, {2, 4}, 4, CPWPrintResult::kStopped, {"Sheet 2"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    HDC dc = CreateDCW(nullptr, u"Loop Queue", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // Each case writes its own file, so no case can read the pages of the one before.
    const std::string out = dir + "/sheets " + std::to_string(n++) + ".pdf";
    SheetWriter writer;
    writer.stopAt = c.stopAt;
    EXPECT_EQ(RunPrintLoop(dc, u"帳票", c.range, c.list, writer.steps(), icu::UnicodeString::fromUTF8(out)), c.result);
    DeleteDC(dc);
    EXPECT_EQ(sheets(out), c.printed);
    // Guards the indexing from both ends of the log below. The outer four calls must frame the job
    // whether it ran to its end or was stopped.
    ASSERT_GE(writer.calls.size(), 4u);
    EXPECT_EQ(writer.calls.front(), "begin");
    EXPECT_EQ(writer.calls[1], "disable");
    EXPECT_EQ(writer.calls[writer.calls.size() - 2], "enable");
    EXPECT_EQ(writer.calls.back(), "end");
  }
}

TEST_F(PrintLoopTest, ADocumentThatDoesNotStartStillEndsPrinting) {
  // Forty digits are cut to 31; a short name stays as it is.
  EXPECT_EQ(PrintJobName(u"0123456789012345678901234567890123456789"),
            icu::UnicodeString(u"0123456789012345678901234567890"));
  EXPECT_EQ(PrintJobName(u"短い"), icu::UnicodeString(u"短い"));
  HDC dc = CreateDCW(nullptr, u"Loop Queue", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  SheetWriter writer;
  // A folder is never replaced by the output.
  EXPECT_EQ(RunPrintLoop(dc, u"x", CPWPrintRange{1, 2, 1, 2}, {}, writer.steps(), icu::UnicodeString::fromUTF8(dir)),
            CPWPrintResult::kNotStarted);
  // The whole log is compared: no sheet was prepared or printed, yet the window is enabled again
  // and printing is ended.
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"begin", "disable", "enable", "end"}));
  DeleteDC(dc);
  // A null context returns before the first step; there is no context to pass to the steps.
  EXPECT_EQ(RunPrintLoop(nullptr, u"x", CPWPrintRange{}, {}, writer.steps()), CPWPrintResult::kNotStarted);
}

// Prints through a queue of the running print system and looks for the file it delivers. Where
// that queue or its folder is absent the test is skipped.
TEST(PrintLoopQueue, PagesTwoAndFourOfOneToFiveReachThePdfQueue) {
  const char kFolder[] = "/var/spool/cups-pdf/formpen";
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  HDC dc = CreateDCW(nullptr, u"FormpenPDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // The process number in the job name tells this run's file from others in the folder. The name
  // stays below the 31 characters at which PrintJobName would cut it.
  const std::string stem = "printloop" + std::to_string(::getpid());
  SheetWriter writer;
  ASSERT_EQ(RunPrintLoop(dc, icu::UnicodeString::fromUTF8(stem), CPWPrintRange{1, 5, 1, 5}, {2, 4}, writer.steps()),
            CPWPrintResult::kPrinted);
  DeleteDC(dc);
  std::string printed;
  // The queue works on its own after DeleteDC, so the folder is polled: 150 tries of 200 ms, about
  // 30 seconds.
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(kFolder))
      if (e.path().filename().string().find(stem) != std::string::npos) printed = e.path();
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kFolder;
  std::string info;
  // The file can appear before it is complete, so pdfinfo is repeated for up to 5 seconds until it
  // reports a page count.
  for (int i = 0; i < 25 && info.find("Pages:") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the backend finishes the file
    info = printToolOutput("pdfinfo '" + printed + "' 2>&1");
  }
  // The spaces follow pdfinfo's column layout, and the line end keeps a count such as 20 from
  // matching.
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  fs::remove(printed);
}

}  // namespace
