// Output to files: one per page, the single-page name, documents held until
// their references resolve, gzip files, and the checks of initRootSvg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/failed_write.h"
#include "fptest/run_command.h"
#include "scene.h"
#include "svgout/svg_creator.h"
#include "temp_folder.h"

namespace files_test {

namespace fs = std::filesystem;
using namespace SVGCreatorNS;
using fptest::RunCommand;

using svgscene::TempFolder;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

UnicodeString u(const std::string& s) { return UnicodeString::fromUTF8(s); }

// One file per page: each page of the scene in a root document of its own.
struct PerPage {
  SVGConfig config;
  SVGPageUri pages;
  SVGCreator creator{&config, &pages};
  jsonlite::Value scene = svgscene::LoadScene(FORMPEN_TEST_DATA "/scenes/links_pages.json");

  explicit PerPage(const std::string& out, bool gzip = false) {
    config.setStreamOut(false);
    config.setGzipCompression(gzip);
    pages.setInitialUrl(u(out));
  }
  void page(size_t index) {
    creator.initRootSvg(pages.getInitialUri().toString());
    creator.setCanvasSize(QXLength(240.0f), QXLength(180.0f));
    svgscene::ReplayPage(scene, index, creator);
    creator.finishRootSvg();
  }
};

TEST(Files, PagesHeldUntilTheirLinksResolve) {
  TempFolder dir;
  PerPage run(dir.file("out.svg"));
  // Page 1 links to a view of page 2, which has not started: it waits.
  run.page(0);
  EXPECT_FALSE(fs::exists(dir.file("out1.svg")));
  // Page 2's links all resolve at once: written at its end, resolved first.
  run.page(1);
  ASSERT_TRUE(fs::exists(dir.file("out2.svg")));
  const std::string second = readFile(dir.file("out2.svg"));
  EXPECT_NE(second.find("id=\"p2\""), std::string::npos) << second;
  EXPECT_NE(second.find("xlink:href=\"out1.svg\""), std::string::npos) << second;
  EXPECT_EQ(second.find("QX-SVG-page"), std::string::npos) << second;
  run.creator.finish();
  const std::string first = readFile(dir.file("out1.svg"));
  EXPECT_NE(first.find("xlink:href=\"out2.svg\""), std::string::npos) << first;
  EXPECT_EQ(first.find("QX-SVG-page"), std::string::npos) << first;
  EXPECT_FALSE(fs::exists(dir.file("out.svg")));
  if (RunCommand("/usr/bin/python3 -c 'import lxml' 2>&1").status != 0) GTEST_SKIP() << "python3-lxml missing";
  const fptest::CommandOutput check = RunCommand("/usr/bin/python3 " + fptest::ShellQuote(FORMPEN_TEST_DATA "/../tools/check_links.py") + " " +
                                                 dir.file("out1.svg") + " " +
                                                 dir.file("out2.svg") + " 2>&1");
  EXPECT_TRUE(check.ok()) << check.text;
}

TEST(Files, OnePageTakesTheCallersName) {
  for (bool numbered : {false, true}) {
    SCOPED_TRACE(numbered);
    TempFolder dir;
    PerPage run(dir.file("out.svg"));
    run.config.setSinglePageNumber(numbered);
    run.pages.setFormat(u"001");
    run.page(1);
    run.creator.finish();
    EXPECT_EQ(fs::exists(dir.file("out.svg")), !numbered);
    EXPECT_EQ(fs::exists(dir.file("out002.svg")), numbered);
  }
}

// A run of one page ends under the caller's name and never replaces a file of the page's
// numbered name on the way, whether the page was written at its end or held for its links; a run
// of two pages does write the numbered files.
TEST(Files, OnePageLeavesAnOlderNumberedFileAlone) {
  for (size_t page : {0, 1}) {  // page 1 waits for page 2's view; page 2 resolves at once
    SCOPED_TRACE(page);
    TempFolder dir;
    std::ofstream(dir.file("out1.svg")) << "older";
    std::ofstream(dir.file("out2.svg")) << "older";
    PerPage run(dir.file("out.svg"));
    run.page(page);
    run.creator.finish();
    EXPECT_EQ(readFile(dir.file("out1.svg")), "older");
    EXPECT_EQ(readFile(dir.file("out2.svg")), "older");
    EXPECT_NE(readFile(dir.file("out.svg")).find("<svg"), std::string::npos);
  }
  TempFolder dir;
  std::ofstream(dir.file("out1.svg")) << "older";
  PerPage run(dir.file("out.svg"));
  run.page(1);
  run.page(0);
  run.creator.finish();
  EXPECT_NE(readFile(dir.file("out1.svg")).find("<svg"), std::string::npos);
  EXPECT_NE(readFile(dir.file("out2.svg")).find("<svg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("out.svg")));
}

TEST(Files, GzipFilesHoldThePlainSerialisation) {
  if (!fptest::HaveCommand("zcat")) GTEST_SKIP() << "gzip missing";
  TempFolder plain, zipped;
  PerPage a(plain.file("out.svg")), b(zipped.file("out.svg"), true);
  for (PerPage* run : {&a, &b}) {
    run->page(0);
    run->page(1);
    run->creator.finish();
  }
  for (const char* name : {"out1.svg", "out2.svg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(RunCommand("gzip -t " + zipped.file(name) + " 2>&1").ok());
    EXPECT_TRUE(RunCommand("zcat " + zipped.file(name)).text == readFile(plain.file(name)));
  }
}

TEST(Files, StreamOutputWaitsForFinish) {
  for (bool gzip : {false, true}) {
    SVGConfig config;
    config.setGzipCompression(gzip);
    SVGPageUri pages;
    SVGCreator creator(&config, &pages);
    std::ostringstream out;
    creator.initRootSvg(&out);
    creator.startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(10.0f), QXLength(10.0f)));
    creator.endPage();
    creator.finishRootSvg();
    EXPECT_TRUE(out.str().empty());
    creator.finish();
    EXPECT_FALSE(out.str().empty());
    EXPECT_EQ(out.str().substr(0, 2) == "\x1f\x8b", gzip);
  }
}

struct Recorder : SVGCErrHandler {
  std::vector<int> codes;
  void onError(const QXError& e) override { codes.push_back(e.getErrorCode()); }
};

TEST(Files, OutputThatCannotBeCreatedIsReported) {
  TempFolder dir;
  PerPage run(dir.file("missing/out.svg"));
  Recorder recorder;
  run.creator.setErrorHandler(&recorder);
  run.page(1);
  run.creator.finish();  // into a folder that is not there
  ASSERT_EQ(recorder.codes.size(), 1u);
  EXPECT_EQ(recorder.codes[0], 16414);
  // Without a handler of its own the caller sees the error.
  PerPage bare(dir.file("missing/out.svg"));
  bare.page(1);
  EXPECT_THROW(bare.creator.finish(), QXError);
}

// Page files written under a size limit or cut by an ending signal: the creator's error, the
// older files as they were (also the caller's name a single page would take), no temporary left.
TEST(Files, AFailedWriteKeepsTheOlderFiles) {
  TempFolder dir;
  for (const char* name : {"out.svg", "out1.svg", "out2.svg"}) std::ofstream(dir.file(name)) << "older " << name;
  for (size_t pages : {1, 2}) {
    SCOPED_TRACE(pages);
    for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal}) {
      fptest::ExpectFailedWriteKeepsFolder(dir.path(), cut, 200, [&] {
        PerPage run(dir.file("out.svg"));
        try {
          for (size_t i = 0; i < pages; ++i) run.page(i);
          run.creator.finish();
        } catch (const QXError& e) {
          // The serialiser's own output error, or the creator's when the file is put in place.
          return e.getErrorCode() == 4103 || e.getErrorCode() == 16414;
        }
        return false;
      });
    }
  }
}

TEST(Files, InitRootSvgChecksItsFolders) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string output;
    const char* processing;
    const char* copyPath;
    int code;  // 0: no error
    const char* inserted;
  };
  const Case cases[] = {
      {"output folder missing", dir.file("no/out.svg"), "embed-all", "", 16410, "/no/"},
      {"copy path empty", dir.file("out.svg"), "copy", "", 16411, ""},
      {"copy folder missing", dir.file("out.svg"), "embed-all", "img/", 16413, "img/"},
      {"all there", dir.file("out.svg"), "copy-all", "./", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SVGConfig config;
    config.setStreamOut(false);
    config.setLocalOut(true);
    config.setImageProcessingType(QXName(k.processing));
    config.setImageCopyPath(u(k.copyPath));
    SVGPageUri pages;
    pages.setInitialUrl(u(k.output));
    SVGCreator creator(&config, &pages);
    try {
      creator.initRootSvg(u(k.output));
      EXPECT_EQ(k.code, 0);
    } catch (const QXError& e) {
      EXPECT_EQ(e.getErrorCode(), k.code);
      std::string message;
      e.getRawMessage().toUTF8String(message);
      EXPECT_NE(message.find(k.inserted), std::string::npos) << message;
    }
  }
  // The stream form asks for an absolute copy location when copying with local output.
  SVGConfig config;
  config.setLocalOut(true);
  config.setImageProcessingType(QXName("copy"));
  SVGPageUri pages;
  SVGCreator creator(&config, &pages);
  std::ostringstream out;
  try {
    creator.initRootSvg(&out);
    ADD_FAILURE() << "no error";
  } catch (const QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 16412);
  }
}

}  // namespace files_test
