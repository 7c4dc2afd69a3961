// The scene corpus judged by outside tools: xmllint with the SVG 1.1 DTD,
// rsvg-convert against cairo drawing the same calls, gzip and zcat, and the
// link checker.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "scene.h"
#include "temp_folder.h"

namespace scene_test {

namespace fs = std::filesystem;
using fptest::RunCommand;

// What the creator writes that the SVG 1.1 DTD does not take: the text
// writer's writing-mode value "lr_tb" (the DTD spells it "lr-tb").
const char* const kListedDeviations[] = {
    "Value \"lr_tb\" for attribute writing-mode of text is not among the enumerated set",
};
// Tiny has neither attribute, but the root's font defaults carry font-stretch in every profile
// and text written without its own direction says lr_tb in every profile.
const char* const kListedTinyDeviations[] = {
    "No declaration for attribute font-stretch of element svg",
    "No declaration for attribute writing-mode of element text",
};

using svgscene::TempFolder;

std::vector<fs::path> scenes() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(FORMPEN_TEST_DATA "/scenes"))
    if (e.path().extension() == ".json") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool quiet(const std::string& tool) { return fptest::HaveCommand(tool); }

// Every scene written in one profile, validated against that profile's DTD.
void expectValidAgainst(int svgType, const std::string& dtd) {
  if (!quiet("xmllint") || !fs::exists(dtd)) GTEST_SKIP() << "xmllint or w3c-sgml-lib missing";
  TempFolder dir;
  ASSERT_GE(scenes().size(), 8u);
  for (const fs::path& p : scenes()) {
    SCOPED_TRACE(p.filename().string());
    const std::string svg = dir.file(p.stem().string() + ".svg");
    writeFile(svg, svgscene::WriteSvg(svgscene::LoadScene(p.string()), false, svgType));
    EXPECT_TRUE(RunCommand("xmllint --noout " + svg + " 2>&1").ok());
    const fptest::CommandOutput valid = RunCommand("xmllint --noout --dtdvalid " + fptest::ShellQuote(dtd) + " " + svg + " 2>&1");
    if (valid.ok()) continue;
    // Every complaint must be a listed one.
    std::istringstream lines(valid.text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("validity error") == std::string::npos) continue;
      bool listed = false;
      for (const char* d : kListedDeviations) listed = listed || line.find(d) != std::string::npos;
      if (svgType == 2)
        for (const char* d : kListedTinyDeviations) listed = listed || line.find(d) != std::string::npos;
      EXPECT_TRUE(listed) << line;
    }
  }
}

TEST(Scenes, EveryDocumentIsValidSvg11) { expectValidAgainst(0, SVG11_DTD); }

TEST(Scenes, BasicAndTinyDocumentsAreValidInTheirProfiles) {
  const std::string folder = fs::path(SVG11_DTD).parent_path().string();
  {
    SCOPED_TRACE("basic");
    expectValidAgainst(1, folder + "/svg11-basic.dtd");
  }
  {
    SCOPED_TRACE("tiny");
    expectValidAgainst(2, folder + "/svg11-tiny.dtd");
  }
}

TEST(Scenes, RsvgAgreesWithCairo) {
  if (!quiet("rsvg-convert") || !quiet("compare")) GTEST_SKIP() << "librsvg2-bin or imagemagick missing";
  TempFolder dir;
  int compared = 0;
  for (const fs::path& p : scenes()) {
    SCOPED_TRACE(p.filename().string());
    const jsonlite::Value scene = svgscene::LoadScene(p.string());
    if (scene.object.count("pixels") && !scene["pixels"].boolean) continue;
    const std::string svg = dir.file("s.svg"), ours = dir.file("cairo.png"), theirs = dir.file("rsvg.png");
    writeFile(svg, svgscene::WriteSvg(scene));
    ASSERT_TRUE(svgscene::DrawPng(scene, ours));
    ASSERT_TRUE(RunCommand("rsvg-convert --dpi-x 96 --dpi-y 96 -b white -o " + theirs + " " + svg + " 2>&1").ok());
    // Text: librsvg (through its text layout) and cairo's own text place glyph edges a fraction of a
    // pixel apart, so both pictures are blurred by one pixel first; a wrong weight, size or anchor
    // still stays below 30 dB, the right text is above 34.
    double threshold = 35.0;
    if (scene.object.count("textBlur")) {
      const std::string sigma = std::to_string(scene["textBlur"].number);
      for (const std::string& png : {ours, theirs})
        ASSERT_TRUE(RunCommand("convert " + png + " -blur 0x" + sigma + " " + png + " 2>&1").ok());
      threshold = 32.0;
    }
    const fptest::CommandOutput psnr = RunCommand("compare -metric PSNR " + ours + " " + theirs + " null: 2>&1");
    const double db = psnr.text.rfind("inf", 0) == 0 ? 1e9 : std::atof(psnr.text.c_str());
    EXPECT_GE(db, threshold) << psnr.text;
    ++compared;
  }
  EXPECT_GE(compared, 7);
}

TEST(Scenes, GzipOutputIsThePlainSerialisation) {
  if (!quiet("zcat")) GTEST_SKIP() << "gzip missing";
  TempFolder dir;
  for (const fs::path& p : scenes()) {
    SCOPED_TRACE(p.filename().string());
    const jsonlite::Value scene = svgscene::LoadScene(p.string());
    const std::string gz = dir.file("s.svgz");
    writeFile(gz, svgscene::WriteSvg(scene, true));
    EXPECT_TRUE(RunCommand("gzip -t " + gz + " 2>&1").ok());
    EXPECT_TRUE(RunCommand("zcat " + gz).text == svgscene::WriteSvg(scene));
  }
}

TEST(Scenes, LocalReferencesNameExistingElements) {
  if (RunCommand("/usr/bin/python3 -c 'import lxml' 2>&1").status != 0) GTEST_SKIP() << "python3-lxml missing";
  TempFolder dir;
  std::string files;
  for (const fs::path& p : scenes()) {
    const std::string svg = dir.file(p.stem().string() + ".svg");
    writeFile(svg, svgscene::WriteSvg(svgscene::LoadScene(p.string())));
    files += " " + svg;
  }
  const fptest::CommandOutput check =
      RunCommand("/usr/bin/python3 " + fptest::ShellQuote(FORMPEN_TEST_DATA "/../tools/check_links.py") + files + " 2>&1");
  EXPECT_TRUE(check.ok()) << check.text;
  EXPECT_EQ(check.text.find("checked 0 "), std::string::npos) << check.text;
}

TEST(Scenes, SvgsceneWritesBothFiles) {
  TempFolder dir;
  const std::string scene = FORMPEN_TEST_DATA "/scenes/shapes.json";
  EXPECT_TRUE(RunCommand(fptest::ShellQuote(SVGSCENE_PROGRAM) + " " + fptest::ShellQuote(scene) + " " + dir.file("a.svg") + " " +
                         dir.file("a.png") + " 2>&1").ok());
  EXPECT_GT(fs::file_size(dir.file("a.svg")), 100u);
  EXPECT_GT(fs::file_size(dir.file("a.png")), 100u);
  EXPECT_EQ(RunCommand(fptest::ShellQuote(SVGSCENE_PROGRAM) + " /nonexistent.json x y 2>&1").status, 1);
}

}  // namespace scene_test
