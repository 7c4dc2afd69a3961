// Which queues take only PostScript, read from their driver descriptions the
// way the print server reads them.
#include "win32/winspool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace queue_language_test {

TEST(QueueLanguage, FilterLinesDecide) {
  struct Case {
    const char* ppd;
    bool onlyPostScript;
  };
  const Case cases[] = {
      // A PostScript printer: no filters at all, or only the maintenance commands.
      {"*PPD-Adobe: \"4.3\"\n*LanguageLevel: \"2\"\n", true},
      {"*PPD-Adobe: \"4.3\"\r\n*cupsFilter2: \"application/vnd.cups-command application/postscript 100 commandtops\"\r\n",
       true},
      {"*cupsFilter: \"application/vnd.cups-postscript 100 foomatic-rip\"\n", true},
      {"*cupsFilter2: \"application/postscript application/vnd.cups-postscript 0 -\"\n", true},
      // A driver that starts from PDF or from pictures of the pages.
      {"*cupsFilter: \"application/vnd.cups-pdf 0 -\"\n", false},
      {"*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n", false},
      {"*cupsFilter: \"application/vnd.cups-raster 0 rastertoepson\"\n", false},
      {"*cupsFilter2: \"APPLICATION/VND.CUPS-POSTSCRIPT application/postscript 0 -\"\n"
       "*cupsFilter2: \"image/pwg-raster image/pwg-raster 0 -\"\n",
       false},
      // The second kind of line wins over the first.
      {"*cupsFilter: \"application/vnd.cups-raster 0 rastertoepson\"\n"
       "*cupsFilter2: \"application/vnd.cups-postscript application/postscript 0 -\"\n",
       true},
      {"*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n"
       "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(fpwin32::DriverTakesOnlyPostScript(c.ppd), c.onlyPostScript) << c.ppd;
}

// A description is read whole up to 16 MiB; one longer, or none, reads as
// nothing (its queue then takes PDF), however long it runs.
TEST(QueueLanguage, DescriptionsAreReadWholeUpToABound) {
  const std::string dir = ::testing::TempDir() + "queue_language_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string head = "*PPD-Adobe: \"4.3\"\n*LanguageLevel: \"2\"\n";
  struct Case {
    const char* name;
    uintmax_t size;  // grown past the head with zeros (a sparse file)
    bool read;
  };
  const uintmax_t bound = uintmax_t(16) << 20;
  const Case cases[] = {
      {"small", 0, true},
      {"at the bound", bound, true},
      {"one past it", bound + 1, false},
      {"300 MB", uintmax_t(300) << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".ppd";
    std::ofstream(path, std::ios::binary) << head;
    if (c.size > 0) std::filesystem::resize_file(path, c.size);
    std::string text = "left over";
    EXPECT_EQ(fpwin32::ReadDriverDescription(path, text), c.read);
    EXPECT_EQ(text.size(), c.read ? std::max<uintmax_t>(c.size, head.size()) : 0u);
    if (c.read) {
      EXPECT_TRUE(fpwin32::DriverTakesOnlyPostScript(text));
    }
  }
  std::string text;
  EXPECT_FALSE(fpwin32::ReadDriverDescription(dir + "/missing.ppd", text));
  std::filesystem::remove_all(dir);
}

// The descriptions the print system ships, where it is installed.
TEST(QueueLanguage, InstalledDescriptions) {
  struct Case {
    const char* path;
    bool onlyPostScript;
  };
  const Case cases[] = {
      {"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", true},
      {"/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd", false},
      {"/usr/share/ppd/cupsfilters/pxlcolor.ppd", false},
  };
  int read = 0;
  for (const Case& c : cases) {
    std::ifstream in(c.path, std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fpwin32::DriverTakesOnlyPostScript(text), c.onlyPostScript) << c.path;
    ++read;
  }
  if (read == 0) GTEST_SKIP() << "no driver descriptions installed";
}

}  // namespace queue_language_test
