#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <sstream>

#include "imagesvc/cs_cmy_convert.h"
#include "test_image.h"
#include "tool_helpers.h"

using namespace CSConvertNS;
using namespace imagesvc_test;

namespace {

const char* kSrgb = "/usr/share/color/icc/sRGB.icc";                        // icc-profiles-free
const char* kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";    // ghostscript
const char* kGray = "/usr/share/color/icc/ghostscript/default_gray.icc";

bool haveProfiles() {
  return std::ifstream(kSrgb).good() && std::ifstream(kCmyk).good() && std::ifstream(kGray).good();
}

// transicc's answers for the given input values (terse output, one line per colour).
std::vector<std::vector<double>> transicc(const char* in, const char* out,
                                          const std::vector<std::vector<double>>& colours) {
  std::string input;
  for (const auto& c : colours) {
    for (double v : c) input += std::to_string(v) + " ";
    input += "\n";
  }
  std::string inPath = TempPath("transicc.txt");
  WriteFile(inPath, input.data(), input.size());
  ToolResult r = RunTool(std::string("transicc -t0 -n -i'") + in + "' -o'" + out + "' < '" + inPath + "' 2>/dev/null");
  std::remove(inPath.c_str());
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::vector<double>> res;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream ls(line);
    std::vector<double> v;
    double d;
    while (ls >> d) v.push_back(d);
    if (!v.empty()) res.push_back(v);
  }
  return res;
}

const std::vector<std::vector<unsigned char>> kRgbSamples = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0},
    {128, 64, 32}, {12, 200, 180}, {250, 240, 10}, {90, 90, 90}};
const std::vector<std::vector<unsigned char>> kCmykSamples = {
    {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255},
    {40, 80, 120, 20}, {200, 10, 60, 100}, {128, 128, 128, 128}};

}  // namespace

TEST(Icc, RgbToCmykMatchesTransicc) {
  if (!haveProfiles() || !HaveTool("transicc")) GTEST_SKIP() << "profiles or transicc missing (scripts/setup)";
  CSCMYConvert conv(QXGraphicService_NS::CMY_PROC_ICC);
  ASSERT_TRUE(conv.setInRGBProfile(kSrgb));
  ASSERT_TRUE(conv.setOutCMYKProfile(kCmyk));
  std::vector<unsigned char> src;
  std::vector<std::vector<double>> colours;
  for (const auto& s : kRgbSamples) {
    src.insert(src.end(), s.begin(), s.end());
    colours.push_back({double(s[0]), double(s[1]), double(s[2])});
  }
  std::vector<unsigned char> dst(kRgbSamples.size() * 4);
  ASSERT_TRUE(conv.convert(CS_SRC_RGB8, src.data(), CS_DST_CMYK8, dst.data(), kRgbSamples.size()));
  auto want = transicc(kSrgb, kCmyk, colours);
  ASSERT_EQ(want.size(), kRgbSamples.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(dst[i * 4 + c], want[i][c] * 2.55, 1.0) << "sample " << i << " channel " << c;
}

TEST(Icc, CmykAndGreyToRgbMatchTransicc) {
  if (!haveProfiles() || !HaveTool("transicc")) GTEST_SKIP() << "profiles or transicc missing (scripts/setup)";
  CSCMYConvert conv(QXGraphicService_NS::CMY_PROC_ICC);
  ASSERT_TRUE(conv.setInCMYKProfile(kCmyk));
  ASSERT_TRUE(conv.setInGRAYProfile(kGray));
  ASSERT_TRUE(conv.setOutRGBProfile(kSrgb));
  EXPECT_EQ(conv.outputKind(), 0);
  std::vector<unsigned char> src;
  std::vector<std::vector<double>> colours;
  for (const auto& s : kCmykSamples) {
    src.insert(src.end(), s.begin(), s.end());
    colours.push_back({s[0] / 2.55, s[1] / 2.55, s[2] / 2.55, s[3] / 2.55});
  }
  std::vector<unsigned char> dst(kCmykSamples.size() * 3);
  ASSERT_TRUE(conv.convert(CS_SRC_CMYK8, src.data(), CS_DST_RGB8, dst.data(), kCmykSamples.size()));
  auto want = transicc(kCmyk, kSrgb, colours);
  ASSERT_EQ(want.size(), kCmykSamples.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dst[i * 3 + c], want[i][c], 1.0) << "sample " << i << " channel " << c;

  const std::vector<unsigned char> greys = {0, 64, 128, 200, 255};
  std::vector<std::vector<double>> gin;
  for (unsigned char g : greys) gin.push_back({double(g)});
  std::vector<unsigned char> gout(greys.size() * 3);
  ASSERT_TRUE(conv.convert(CS_SRC_GRAY8, greys.data(), CS_DST_RGB8, gout.data(), greys.size()));
  auto gwant = transicc(kGray, kSrgb, gin);
  ASSERT_EQ(gwant.size(), greys.size());
  for (size_t i = 0; i < greys.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(gout[i * 3 + c], gwant[i][c], 1.0) << "grey " << i;
}

TEST(Icc, ImageConversionUsesTheImagesConverter) {
  if (!haveProfiles() || !HaveTool("transicc")) GTEST_SKIP() << "profiles or transicc missing (scripts/setup)";
  TestImage img;
  img.creatCMYConvert(QXGraphicService_NS::CMY_PROC_ICC);
  ASSERT_TRUE(img.setInRGBProfile(kSrgb));
  ASSERT_TRUE(img.setOutCMYKProfile(kCmyk));
  EXPECT_STREQ(img.getInRGBProfile(), kSrgb);
  // A second image made afterwards does not switch the first one's colour management off.
  TestImage other;
  EXPECT_FALSE(other.getCMYConvert()->isColorManaged());
  EXPECT_TRUE(img.getCMYConvert()->isColorManaged());
  img.set(1, 1, GS_CS_RGB, 8, {255, 0, 0});
  ASSERT_EQ(img.ConvertColorSpace(GS_CS_RGB, GS_CS_CMYK), 0);
  auto want = transicc(kSrgb, kCmyk, {{255, 0, 0}});
  ASSERT_EQ(want.size(), 1u);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(img.getImageData()[c], want[0][c] * 2.55, 1.0);
}

TEST(Icc, ProfilesAreCheckedAgainstTheirSlot) {
  if (!haveProfiles()) GTEST_SKIP() << "profiles missing (scripts/setup)";
  CSCMYConvert conv(QXGraphicService_NS::CMY_PROC_ICC);
  EXPECT_FALSE(conv.setInCMYKProfile(kSrgb));
  EXPECT_STREQ(conv.getInCMYKProfile(), kSrgb);  // the record holds the path
  EXPECT_EQ(conv.littleCms()->profile(CS_IN_CMYK), nullptr);
  EXPECT_FALSE(conv.setInRGBProfile(""));
  EXPECT_FALSE(conv.setInRGBProfile("/nonexistent.icc"));

  // Profiles from streams.
  std::ifstream cmyk(kCmyk, std::ios::binary);
  ASSERT_TRUE(conv.setOutCMYKProfileS(&cmyk));
  EXPECT_EQ(conv.getOutCMYKProfileS(), &cmyk);
  EXPECT_EQ(conv.getOutCMYKProfile(), nullptr);
  std::istringstream junk("not a profile");
  EXPECT_FALSE(conv.setInRGBProfileS(&junk));
  EXPECT_FALSE(conv.setInRGBProfileS(nullptr));

  // Without ICC mode nothing is taken.
  CSCMYConvert plain(QXGraphicService_NS::CMY_PROC_FORMULA);
  EXPECT_FALSE(plain.setInRGBProfile(kSrgb));
  EXPECT_EQ(plain.getInRGBProfile(), nullptr);
  std::ifstream rgb(kSrgb, std::ios::binary);
  EXPECT_FALSE(plain.setInRGBProfileS(&rgb));
}

TEST(Icc, OpenedProfilesInstallBySpace) {
  if (!haveProfiles()) GTEST_SKIP() << "profiles missing (scripts/setup)";
  TestImage img;
  cmsHPROFILE rgb = cmsOpenProfileFromFile(kSrgb, "r");
  ASSERT_NE(rgb, nullptr);
  EXPECT_FALSE(img.setColorProfile(rgb, true));  // colour management is off
  img.creatCMYConvert(QXGraphicService_NS::CMY_PROC_ICC);
  EXPECT_TRUE(img.setColorProfile(rgb, true));
  EXPECT_EQ(img.getCMYConvert()->littleCms()->profile(CS_IN_RGB), rgb);
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  EXPECT_FALSE(img.setColorProfile(lab, false));
  img.creatCMYConvert(QXGraphicService_NS::CMY_PROC_FORMULA);  // drops the converter
  cmsCloseProfile(lab);
  cmsCloseProfile(rgb);  // installed profiles stay the caller's
}

TEST(Icc, FormulaWithoutAnOutputProfile) {
  CSCMYConvert conv(QXGraphicService_NS::CMY_PROC_ICC);
  const unsigned char red[3] = {255, 0, 0};
  unsigned char out[4] = {1, 1, 1, 1};
  ASSERT_TRUE(conv.convert(CS_SRC_RGB8, red, CS_DST_CMYK8, out, 1));
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{0, 255, 255, 0}));
  const unsigned char cmyk16[8] = {0, 0, 0, 0xFF, 0, 0xFF, 0, 0};  // C 0, M and Y 0xFF00, K 0: red
  unsigned char rgb[3];
  ASSERT_TRUE(CSCMYConvert::convertByFormula(CS_SRC_CMYK16, cmyk16, CS_DST_RGB8, rgb, 1));
  EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 3), (std::vector<unsigned char>{255, 0, 0}));
  const unsigned char grey[2] = {0x00, 0x80};
  ASSERT_TRUE(CSCMYConvert::convertByFormula(CS_SRC_GRAY16, grey, CS_DST_RGB8, rgb, 1));
  EXPECT_EQ(rgb[0], 0x80);
}
