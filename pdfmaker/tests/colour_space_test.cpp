// Loaded colour spaces: checks with their codes, de-duplication, what the document holds, sc/SC on
// loaded spaces, default spaces, and sample fills rendered by poppler.
#include <gtest/gtest.h>

#include <functional>

#include "colour_support.h"
#include "fptest/regex.h"
#include "pdf_context.h"

namespace colour_space_test {

using namespace colour_test;

namespace {

// Y is 1 because a white point with any other Y is refused with 3340. The gamma goes in unchecked,
// so a caller can ask for the refused value 0. The black point stays at zero from the braces.
PL_ColorSpaceTD CalGray(float gamma) {
  PL_ColorSpaceTD cs{};
  cs.family = PL_CS_CAL_GRAY;
  cs.grayWhitePoint[0] = 0.9505f;
  cs.grayWhitePoint[1] = 1;
  cs.grayWhitePoint[2] = 1.089f;
  cs.grayGamma = gamma;
  return cs;
}

PL_ColorSpaceTD CalRGB() {
  PL_ColorSpaceTD cs{};
  cs.family = PL_CS_CAL_RGB;
  const float wp[3] = {0.9505f, 1, 1.089f};
  const float m[9] = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f, 0.1192f, 0.1805f, 0.0722f, 0.9505f};
  std::copy(wp, wp + 3, cs.rgbWhitePoint);
  std::copy(m, m + 9, cs.rgbMatrix);
  for (float& g : cs.rgbGamma) g = 2.2f;
  return cs;
}

// The range is filled in even when defaults is true. WrittenOnceWithDefaultsLeftOut relies on
// that: with the flag set, the file shows -128 to 127 and not the -100 to 100 stored here.
PL_ColorSpaceTD Lab(bool defaults) {
  PL_ColorSpaceTD cs{};
  cs.family = PL_CS_LAB;
  cs.labUseDefaults = defaults ? 1 : 0;
  cs.labWhitePoint[0] = 0.9642f;
  cs.labWhitePoint[1] = 1;
  cs.labWhitePoint[2] = 0.8249f;
  cs.labRange[0] = -100;
  cs.labRange[1] = 100;
  cs.labRange[2] = -100;
  cs.labRange[3] = 100;
  return cs;
}

// make receives the document because a tint function has to be created in the same document that
// loads the space. Cases without a function ignore the argument.
struct LoadCase {
  const char* name;
  std::function<PL_ColorSpaceTD(C_Pdf*)> make;
  // The value pl_LoadColorSpace must return. Several cases share a code, and the number in
  // brackets at the end of the message then tells them apart.
  int code;
  const char16_t* message;
};

// Most entries start from a description that loads and spoil one field, so the code that comes
// back belongs to that one rule. Keep this when adding a case: with two faults in one description,
// the result would depend on the order of the checks.
const LoadCase kRefused[] = {
    {"white point Y not 1",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs = CalGray(1);
       // 0.9 is positive, so a check for the sign alone would let it through. Y has to be exactly
       // 1.
       cs.grayWhitePoint[1] = 0.9f;
       return cs;
     },
     3340, u"Invalid White Point Value Error (1)"},
    {"white point Z zero",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs = CalRGB();
       cs.rgbWhitePoint[2] = 0;
       return cs;
     },
     3340, u"Invalid White Point Value Error (2)"},
    {"negative black point",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs = Lab(false);
       cs.labBlackPoint[1] = -0.1f;
       return cs;
     },
     3341, u"Invalid Black Point Value Error (3)"},
    {"gamma zero",
     [](C_Pdf*) { return CalGray(0); }, 3342, u"Invalid Gamma Value Error (1)"},
    {"one RGB gamma negative",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs = CalRGB();
       // The middle gamma is the bad one, so a check that looks at the first value alone would
       // miss it.
       cs.rgbGamma[1] = -1;
       return cs;
     },
     3342, u"Invalid Gamma Value Error (2)"},
    {"Lab range reversed",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs = Lab(false);
       // The first pair stays at -100 to 100 and the second runs from 50 down to -50, so both
       // pairs have to be compared.
       cs.labRange[2] = 50;
       cs.labRange[3] = -50;
       return cs;
     },
     3343, u"Invalid Range Value Error"},
    {"pattern over pattern",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_PATTERN;
       cs.baseFamily = PL_CS_PATTERN;
       return cs;
     },
     3349, u"The Color Space is not allowed here (3)"},
    {"pattern over a number never loaded",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_PATTERN;
       // This document has loaded no space, so 7 refers to nothing. Selecting an unloaded number
       // gives the same 3344.
       cs.baseNumber = 7;
       return cs;
     },
     3344, u"Empty Color Space Error"},
    {"unknown family",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs{};
       cs.family = -50;
       return cs;
     },
     3353, u"Unsupported Color Space Error"},
    {"separation without a name",
     [](C_Pdf* p) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_SEPARATION;
       cs.alternateFamily = PL_CS_DEVICE_GRAY;
       // The function has one output, which fits DeviceGray, so the missing colorant is the one
       // thing left to complain about.
       cs.tintFunction = Exponential(p, {1}, {0});
       return cs;
     },
     3324, u"Empty Pointer Error (13)"},
    {"separation without a function",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_SEPARATION;
       cs.colorant = u"Spot";
       cs.alternateFamily = PL_CS_DEVICE_CMYK;
       return cs;
     },
     3354, u"Empty Function Error"},
    {"separation function of 2 outputs over RGB",
     [](C_Pdf* p) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_SEPARATION;
       cs.colorant = u"Spot";
       cs.alternateFamily = PL_CS_DEVICE_RGB;
       // The size of the second list sets the number of outputs. Two outputs cannot fill the three
       // components of DeviceRGB.
       cs.tintFunction = Exponential(p, {1, 1}, {0, 0});
       return cs;
     },
     3366, u"Invalid Spot Value"},
    {"ICC profile handle never loaded",
     [](C_Pdf*) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_ICC_BASED;
       cs.profile = 3;
       return cs;
     },
     3357, u""},
};

// Every case gets a one-page document of its own, so neither spaces nor errors carry over from one
// case to the next.
TEST(ColourSpaces, RefusedDescriptions) {
  for (const LoadCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    WriteToString(1, [&](C_Pdf* p, int) {
      PL_ColorSpaceTD cs = c.make(p);
      // Cleared after make has run, so that the message read below comes from pl_LoadColorSpace
      // and not from building the description.
      pl_ClearErrorMessage(p);
      int32_t n = 0;
      EXPECT_EQ(pl_LoadColorSpace(p, &cs, &n), c.code);
      // An entry with an empty message has its code compared and nothing more.
      if (*c.message) {
        EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)), icu::UnicodeString(c.message));
      }
      // A refused space must leave no entry in the resources of the page, or the page would name a
      // space that does not exist.
      EXPECT_TRUE(p->currentTarget->resources.colorSpaces.empty());
    });
  }
  // A document that was set up but not opened is enough for these two checks: a null description,
  // and selecting number 1 before any load.
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  int32_t n = 0;
  EXPECT_EQ(pl_LoadColorSpace(pdf, nullptr, &n), 3324);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)), icu::UnicodeString(u"Empty Pointer Error (18)"));
  EXPECT_EQ(pl_SetColorSpace(pdf, 1, PL_OP_cs), 3344);
  pl_Finish(&pdf);
}

// Numbers run from 1 in load order, and an equal description gets the number it had before. Here
// both CalRGB loads give 1, DeviceRGB 2, CalGray 3, the two Lab spaces 4 and 5, and the last
// CalGray 6. A load added in between shifts the /CS names searched for below.
TEST(ColourSpaces, WrittenOnceWithDefaultsLeftOut) {
  int32_t rgbTwice[2] = {0, 0};
  std::string pdf = WriteToString(
      1,
      [&](C_Pdf* p, int) {
        PL_ColorSpaceTD a = CalRGB(), b = CalRGB();
        ASSERT_EQ(pl_LoadColorSpace(p, &a, &rgbTwice[0]), 0);
        ASSERT_EQ(pl_LoadColorSpace(p, &b, &rgbTwice[1]), 0);
        pl_SetColorSpace(p, rgbTwice[0], PL_OP_cs);
        PL_ColorSpaceTD device{};
        device.family = PL_CS_DEVICE_RGB;
        int32_t d = 0, g = 0, lab = 0, lab2 = 0, unused = 0;
        ASSERT_EQ(pl_LoadColorSpace(p, &device, &d), 0);
        pl_SetColorSpace(p, d, PL_OP_CS);
        PL_ColorSpaceTD gray = CalGray(1);
        ASSERT_EQ(pl_LoadColorSpace(p, &gray, &g), 0);
        pl_SetColorSpace(p, g, PL_OP_CS);
        // These two differ in the labUseDefaults flag alone, and that is enough to keep them apart
        // as two numbers.
        PL_ColorSpaceTD l1 = Lab(true), l2 = Lab(false);
        ASSERT_EQ(pl_LoadColorSpace(p, &l1, &lab), 0);
        ASSERT_EQ(pl_LoadColorSpace(p, &l2, &lab2), 0);
        pl_SetColorSpace(p, lab, PL_OP_cs);
        pl_SetColorSpace(p, lab2, PL_OP_cs);
        // Loading hands out a number, but a space reaches the file through being selected, and
        // this one is not.
        PL_ColorSpaceTD never = CalGray(2.2f);
        ASSERT_EQ(pl_LoadColorSpace(p, &never, &unused), 0);
        EXPECT_EQ(unused, 6);
      },
      Small());
  EXPECT_EQ(rgbTwice[0], rgbTwice[1]);
  EXPECT_EQ(Count(pdf, "[ /CalRGB"), 1);
  EXPECT_NE(pdf.find("/CS1 cs"), std::string::npos);
  EXPECT_NE(pdf.find("/CS2 CS"), std::string::npos);
  EXPECT_NE(pdf.find("/CS2 [ /DeviceRGB ]"), std::string::npos);
  EXPECT_EQ(Count(pdf, "/CalGray"), 1);  // the one never selected is not written
  // CalGray with black point 0 and gamma 1: the white point only.
  EXPECT_NE(pdf.find("<<\n/WhitePoint [ 0.9505 1 1.089]\n>>"), std::string::npos);
  // Written for Lab(true). The Lab(false) range of -100 to 100 equals the PDF default, so its
  // dictionary ends right after the white point.
  EXPECT_NE(pdf.find("/WhitePoint [ 0.9642 1 0.8249]\n/Range [ -128 127 -128 127]\n>>"), std::string::npos);
  EXPECT_NE(pdf.find("/WhitePoint [ 0.9642 1 0.8249]\n>>"), std::string::npos);  // range -100 100
  EXPECT_NE(pdf.find("/Gamma [ 2.2 2.2 2.2]"), std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0) << QpdfCheck(pdf).output;
}

// The number of values written by sc follows the selected space, and a space change makes the next
// device colour operator appear again.
TEST(ColourSpaces, ComponentsOfLoadedSpaces) {
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    // No loaded space is selected yet, so sc has no component count to go by and is refused.
    EXPECT_EQ(pl_SetColor(p, PL_OP_sc, 0.5f, 0, 0, 0), 3344);
    PL_ColorSpaceTD sep{};
    sep.family = PL_CS_SEPARATION;
    sep.colorant = u"Gold Ink";
    sep.alternateFamily = PL_CS_DEVICE_CMYK;
    // Four outputs, one for each component of the DeviceCMYK alternate.
    sep.tintFunction = Exponential(p, {0, 0, 0, 0}, {0, 0.2f, 1, 0});
    int32_t s = 0;
    ASSERT_EQ(pl_LoadColorSpace(p, &sep, &s), 0);
    pl_SetColorSpace(p, s, PL_OP_cs);
    // Four numbers go in, but a Separation has one component: 0.25 is written, and 0.5 and 0.75
    // are dropped.
    EXPECT_EQ(pl_SetColor(p, PL_OP_sc, 0.25f, 0.5f, 0.75f, 0), 0);
    pl_SetColor(p, PL_OP_g, 0, 0, 0, 0);  // no longer DeviceGray, so written again
  });
  // One unbroken search text, so it also proves that nothing is written between the three
  // operators.
  EXPECT_NE(pdf.find("/CS1 cs 0.25 sc 0 g"), std::string::npos);
  EXPECT_NE(pdf.find("[ /Separation /Gold#20Ink /DeviceCMYK"), std::string::npos);
}

// Default RGB needs a device-independent space with three components that is not Lab. The refusals
// come first, and the accepted CalRGB is the one that ends up in the file.
TEST(ColourSpaces, DefaultSpaces) {
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    PL_ColorSpaceTD cmyk{};
    cmyk.family = PL_CS_DEVICE_CMYK;
    int32_t c = 0, rgb = 0, lab = 0;
    ASSERT_EQ(pl_LoadColorSpace(p, &cmyk, &c), 0);
    EXPECT_EQ(pl_SetDefaultColorSpace(p, PL_DEFAULT_RGB, c), 3349);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)),
              icu::UnicodeString(u"The Color Space is not allowed here (2)"));
    PL_ColorSpaceTD l = Lab(true);
    ASSERT_EQ(pl_LoadColorSpace(p, &l, &lab), 0);
    // Lab has three components, so the count alone would let it pass. PDF rules it out as a
    // default space.
    EXPECT_EQ(pl_SetDefaultColorSpace(p, PL_DEFAULT_RGB, lab), 3349);
    EXPECT_EQ(pl_SetDefaultColorSpace(p, PL_DEFAULT_RGB, 9), 3344);
    PL_ColorSpaceTD cal = CalRGB();
    ASSERT_EQ(pl_LoadColorSpace(p, &cal, &rgb), 0);
    EXPECT_EQ(pl_SetDefaultColorSpace(p, PL_DEFAULT_RGB, rgb), 0);
    // Painting with the plain device operator gives the page a use of DeviceRGB, which /DefaultRGB
    // then stands in for.
    pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
    pl_Rect(p, 0, 0, 10, 10);
    pl_Paint(p, PL_OP_f, 0);
  });
  EXPECT_TRUE(fptest::Search(pdf, "/DefaultRGB \\d+ 0 R")) << pdf;
  EXPECT_EQ(pdf.find("/DefaultCMYK"), std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

// Selecting a pattern space must also bring its base into the file, although the base itself is
// never selected.
TEST(ColourSpaces, PatternBaseMarkedWhenSelected) {
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    PL_ColorSpaceTD cal = CalRGB();
    int32_t base = 0, pat = 0, device = 0, pat2 = 0;
    ASSERT_EQ(pl_LoadColorSpace(p, &cal, &base), 0);
    PL_ColorSpaceTD ps{};
    ps.family = PL_CS_PATTERN;
    ps.baseNumber = base;
    ASSERT_EQ(pl_LoadColorSpace(p, &ps, &pat), 0);
    // A pattern space reports the components of its base, here the three of CalRGB.
    EXPECT_EQ(p->colorSpaceComponents(pat), 3);
    pl_SetColorSpace(p, pat, PL_OP_cs);
    PL_ColorSpaceTD gray{};
    gray.family = PL_CS_DEVICE_GRAY;
    ASSERT_EQ(pl_LoadColorSpace(p, &gray, &device), 0);
    // The same record is used again with a new base, so the second load has to be told apart by
    // baseNumber.
    ps.baseNumber = device;
    ASSERT_EQ(pl_LoadColorSpace(p, &ps, &pat2), 0);
    pl_SetColorSpace(p, pat2, PL_OP_CS);
  });
  // The CalRGB base appears as a reference to its own object, while the DeviceGray base further
  // down is named directly in the array.
  EXPECT_TRUE(fptest::Search(pdf, "\\[ /Pattern \\d+ 0 R \\]")) << pdf;
  EXPECT_NE(pdf.find("[ /CalRGB"), std::string::npos);
  EXPECT_NE(pdf.find("[ /Pattern /DeviceGray ]"), std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

// The four values go straight to pl_SetColor, and a space with fewer components is padded with
// zeros.
struct FillCase {
  const char* name;
  std::function<int32_t(C_Pdf*)> space;  // the loaded space
  float c[4];
  std::array<int, 3> rgb;
  // Allowed distance per channel on the 0 to 255 scale. With {255, 0, 0} and 40, red may fall to
  // 215 and green and blue may rise to 40.
  int tolerance;
};

const FillCase kFills[] = {
    {"CalRGB red", [](C_Pdf* p) {
       PL_ColorSpaceTD cs = CalRGB();
       // The makers do not check return codes. A load that sets no number leaves 0 here, and the
       // test stops on that before it draws.
       int32_t n = 0;
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {1, 0, 0, 0}, {255, 0, 0}, 40},
    {"CalGray half", [](C_Pdf* p) {
       PL_ColorSpaceTD cs = CalGray(1);
       cs.grayWhitePoint[0] = 0.9642f;
       cs.grayWhitePoint[2] = 0.8249f;
       int32_t n = 0;
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {0.5f, 0, 0, 0}, {190, 188, 200}, 20},  // linear 0.5, shown gamma-encoded by poppler
    {"Lab mid grey", [](C_Pdf* p) {
       // Lightness 50 is a luminance of ((50 + 16) / 116) cubed, about 0.184. Encoded for sRGB
       // that is about 0.466, or 119 of 255.
       PL_ColorSpaceTD cs = Lab(true);
       int32_t n = 0;
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {50, 0, 0, 0}, {119, 119, 119}, 12},
    {"ICC sRGB", [](C_Pdf* p) {
       // The profile and the rendered output are both sRGB, so values pass nearly unchanged: 0.2,
       // 0.4 and 0.6 of 255 are 51, 102 and 153.
       int32_t h = pl_LoadColorProfile(p, "/usr/share/color/icc/sRGB.icc");
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_ICC_BASED;
       cs.profile = h;
       int32_t n = 0;
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {0.2f, 0.4f, 0.6f, 0}, {51, 102, 153}, 6},
    {"Separation over RGB, full tint", [](C_Pdf* p) {
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_SEPARATION;
       cs.colorant = u"Blue";
       cs.alternateFamily = PL_CS_DEVICE_RGB;
       cs.tintFunction = Exponential(p, {1, 1, 1}, {0, 0, 1});
       int32_t n = 0;
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {1, 0, 0, 0}, {0, 0, 255}, 2},
    {"Separation over a loaded ICC space, half tint", [](C_Pdf* p) {
       int32_t h = pl_LoadColorProfile(p, "/usr/share/color/icc/sRGB.icc");
       PL_ColorSpaceTD icc{};
       icc.family = PL_CS_ICC_BASED;
       icc.profile = h;
       int32_t alt = 0, n = 0;
       pl_LoadColorSpace(p, &icc, &alt);
       PL_ColorSpaceTD cs{};
       cs.family = PL_CS_SEPARATION;
       cs.colorant = u"Red";
       // The alternate is given by number instead of by family, so the ICC space has to be loaded
       // first.
       cs.alternateNumber = alt;
       // Halfway from white to red is 1, 0.5, 0.5, which comes out as 255, 128, 128.
       cs.tintFunction = Exponential(p, {1, 1, 1}, {1, 0, 0});
       pl_LoadColorSpace(p, &cs, &n);
       return n;
     }, {0.5f, 0, 0, 0}, {255, 128, 128}, 6},
};

// PDF 1.5 with object streams, compression and the ASCII filter.
void Packed(C_Pdf* p) {
  // The version comes first: at PDF 1.4 a request for object streams is not taken up.
  pl_SetPdfVersion(p, 5);
  pl_SetObjOpt(p, true);
  PL_CompressOptionTD c{};
  c.compressText = 1;
  pl_PutCompressOpt(p, &c);
  pl_PutASCIIFilter(p, true);
}

// Each fill is drawn plain and packed and must give the same colour, so packing may not damage
// functions, profiles or colour space arrays.
TEST(ColourSpaces, SampleFillsRender) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  for (const FillCase& c : kFills)
  for (bool packed : {false, true}) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(packed ? "packed" : "plain");
    std::string pdf = WriteToString(
        1,
        [&](C_Pdf* p, int) {
          int32_t n = c.space(p);
          // A failed ASSERT leaves this lambda and not the test, so the checks after WriteToString
          // still run on whatever was written.
          ASSERT_GT(n, 0);
          ASSERT_EQ(pl_SetColorSpace(p, n, PL_OP_cs), 0);
          ASSERT_EQ(pl_SetColor(p, PL_OP_sc, c.c[0], c.c[1], c.c[2], c.c[3]), 0);
          // The square covers 20 to 80 both ways on a 100 by 100 page. At 72 dpi a unit is a
          // pixel, so (50, 50) lies inside it and (5, 5) on bare paper.
          pl_Rect(p, 20, 20, 60, 60);
          pl_Paint(p, PL_OP_f, 0);
        },
        Small(), packed ? Packed : nullptr);
    ToolResult check = QpdfCheck(pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    Raster r = RenderPage(pdf, "pdftoppm");
    EXPECT_TRUE(Near(r.at(50, 50), c.rgb, c.tolerance)) << PixelText(r.at(50, 50));
    EXPECT_TRUE(Near(r.at(5, 5), {255, 255, 255}, 0)) << PixelText(r.at(5, 5));
  }
}

}  // namespace

}  // namespace colour_space_test
