// Functions, shadings and patterns: checks and de-duplication, what is written, scenes rendered by
// poppler and MuPDF at sample pixels, and the routing after a tiling pattern that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "colour_data.h"
#include "colour_support.h"
#include "pdf_context.h"

namespace shading_test {

using namespace colour_test;

namespace {

int32_t Sampled2x2(C_Pdf* p) {
  PL_FunctionTD* f = nullptr;
  EXPECT_EQ(pl_InitFunction(p, PL_FUN_SAMPLED, 2, 3, &f), 0);
  const float domain[4] = {0, 1, 0, 1};
  std::copy(domain, domain + 4, f->domain);
  for (int i = 0; i < 3; ++i) {
    f->range[2 * i] = 0;
    f->range[2 * i + 1] = 1;
  }
  f->size[0] = f->size[1] = 2;
  f->bitsPerSample = 8;
  // (0,0) red, (1,0) green, (0,1) blue, (1,1) white; the first input varies fastest.
  static const uint8_t kSamples[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  f->data = kSamples;
  f->dataLength = 12;
  int32_t n = 0;
  EXPECT_EQ(pl_CreateFunction(p, f, &n), 0);
  pl_FreeFunction(p, &f);
  return n;
}

int32_t Calculator(C_Pdf* p, const char* program) {
  PL_FunctionTD* f = nullptr;
  EXPECT_EQ(pl_InitFunction(p, PL_FUN_CALCULATOR, 2, 3, &f), 0);
  const float domain[4] = {0, 1, 0, 1};
  std::copy(domain, domain + 4, f->domain);
  for (int i = 0; i < 3; ++i) f->range[2 * i + 1] = 1;
  f->data = reinterpret_cast<const uint8_t*>(program);
  f->dataLength = static_cast<int32_t>(std::strlen(program));
  int32_t n = 0;
  EXPECT_EQ(pl_CreateFunction(p, f, &n), 0);
  pl_FreeFunction(p, &f);
  return n;
}

int32_t Stitching(C_Pdf* p, std::vector<int32_t> parts, std::vector<float> bounds) {
  PL_FunctionTD* f = nullptr;
  int32_t k = static_cast<int32_t>(parts.size());
  EXPECT_EQ(pl_InitFunction(p, PL_FUN_STITCHING, k, 3, &f), 0);
  f->domain[1] = 1;
  for (int32_t i = 0; i < k; ++i) {
    f->functions[i] = parts[i];
    f->encode[2 * i] = 0;
    f->encode[2 * i + 1] = 1;
  }
  for (size_t i = 0; i < bounds.size(); ++i) f->bounds[i] = bounds[i];
  int32_t n = 0;
  EXPECT_EQ(pl_CreateFunction(p, f, &n), 0);
  pl_FreeFunction(p, &f);
  return n;
}

PL_ShadingTD Axial(int32_t function, float x0, float x1) {
  PL_ShadingTD s{};
  s.type = 2;
  s.deviceFamily = PL_CS_DEVICE_RGB;
  s.coordsCount = 4;
  s.coords[0] = x0;
  s.coords[2] = x1;
  s.extendStart = s.extendEnd = 1;
  s.functionCount = 1;
  static thread_local int32_t fn;
  fn = function;
  s.functions = &fn;
  return s;
}

PL_ShadingTD FunctionBased(const int32_t* function) {
  PL_ShadingTD s{};
  s.type = 1;
  s.deviceFamily = PL_CS_DEVICE_RGB;
  s.domainCount = 4;
  s.domain[1] = 1;
  s.domain[3] = 1;
  s.matrixGiven = 1;
  const float m[6] = {100, 0, 0, 100, 0, 0};
  std::copy(m, m + 6, s.matrix);
  s.functionCount = 1;
  s.functions = function;
  return s;
}

// One tensor patch over [10 90] x [10 90] in a 4 x 4 grid of points, red on the left edge and blue
// on the right, with 16-bit coordinates and 8-bit colours.
std::string MeshBytes() {
  std::string d;
  auto coord = [&](float v) {
    uint16_t c = static_cast<uint16_t>(std::lround(v / 100.0f * 65535.0f));
    d.push_back(static_cast<char>(c >> 8));
    d.push_back(static_cast<char>(c & 0xFF));
  };
  d.push_back(0);  // flag: a new patch
  static const int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                                    {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  for (const auto& ij : kOrder) {
    coord(10 + ij[0] * 80.0f / 3);
    coord(10 + ij[1] * 80.0f / 3);
  }
  // Colours of p00, p03, p33, p30.
  for (const char* c : {"\xff\x00\x00", "\xff\x00\x00", "\x00\x00\xff", "\x00\x00\xff"}) d.append(c, 3);
  return d;
}

struct Probe {
  int x, y;  // pixel, rows from the top
  std::array<int, 3> rgb;
  int tolerance;
};

struct Scene {
  const char* name;
  std::function<void(C_Pdf*)> draw;
  std::vector<Probe> probes;
};

const Scene kScenes[] = {
    {"axial red to blue",
     [](C_Pdf* p) {
       PL_ShadingTD s = Axial(Exponential(p, {1, 0, 0}, {0, 0, 1}), 0, 100);
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{2, 50, {250, 0, 5}, 12}, {50, 50, {128, 0, 128}, 12}, {97, 50, {5, 0, 250}, 12}}},
    {"radial white to black",
     [](C_Pdf* p) {
       PL_ShadingTD s{};
       s.type = 3;
       s.deviceFamily = PL_CS_DEVICE_GRAY;
       s.coordsCount = 6;
       const float c[6] = {50, 50, 0, 50, 50, 50};
       std::copy(c, c + 6, s.coords);
       int32_t f = Exponential(p, {1}, {0});
       s.functionCount = 1;
       s.functions = &f;
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{50, 50, {255, 255, 255}, 8}, {80, 50, {100, 100, 100}, 14}, {1, 1, {255, 255, 255}, 0}}},
    {"function-based over a sampled function",
     [](C_Pdf* p) {
       int32_t f = Sampled2x2(p);
       PL_ShadingTD s = FunctionBased(&f);
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{1, 98, {250, 5, 5}, 16}, {98, 98, {5, 250, 5}, 16}, {1, 1, {5, 5, 250}, 16},
      {98, 1, {255, 255, 255}, 16}}},
    {"function-based over a calculator function",
     [](C_Pdf* p) {
       int32_t f = Calculator(p, "{ pop dup 1 exch sub 0 exch }");
       PL_ShadingTD s = FunctionBased(&f);
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{10, 50, {27, 0, 228}, 10}, {90, 50, {230, 0, 25}, 10}}},
    {"axial over a stitching function",
     [](C_Pdf* p) {
       int32_t a = Exponential(p, {1, 0, 0}, {0, 1, 0});
       int32_t b = Exponential(p, {0, 1, 0}, {0, 0, 1});
       PL_ShadingTD s = Axial(Stitching(p, {a, b}, {0.5f}), 0, 100);
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{2, 50, {245, 10, 0}, 14}, {50, 50, {0, 255, 0}, 14}, {97, 50, {0, 10, 245}, 14}}},
    {"tensor mesh",
     [](C_Pdf* p) {
       static const std::string mesh = MeshBytes();
       static const float decode[10] = {0, 100, 0, 100, 0, 1, 0, 1, 0, 1};
       PL_ShadingTD s{};
       s.type = 7;
       s.deviceFamily = PL_CS_DEVICE_RGB;
       s.bitsPerCoordinate = 16;
       s.bitsPerComponent = 8;
       s.bitsPerFlag = 8;
       s.decodeCount = 10;
       s.decode = decode;
       s.data = reinterpret_cast<const uint8_t*>(mesh.data());
       s.dataLength = static_cast<int32_t>(mesh.size());
       int32_t n = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &n), 0);
       ASSERT_EQ(pl_Shading(p, n), 0);
     },
     {{12, 50, {245, 0, 10}, 16}, {87, 50, {10, 0, 245}, 16}, {50, 50, {128, 0, 128}, 20},
      {5, 5, {255, 255, 255}, 0}}},
    {"shading pattern fill",
     [](C_Pdf* p) {
       PL_ShadingTD s = Axial(Exponential(p, {0, 1, 0}, {0, 0, 1}), 0, 100);
       int32_t sh = 0, pat = 0;
       ASSERT_EQ(pl_CreateShading(p, &s, &sh), 0);
       PL_Pattern2TD pt{};
       pt.shading = sh;
       ASSERT_EQ(pl_CreatePattern2(p, &pt, &pat), 0);
       ASSERT_EQ(pl_SetPattern(p, pat, PL_OP_scn, nullptr), 0);
       pl_Rect(p, 0, 40, 100, 20);
       pl_Paint(p, PL_OP_f, 0);
     },
     {{2, 50, {0, 250, 5}, 12}, {97, 50, {0, 5, 250}, 12}, {50, 20, {255, 255, 255}, 0}}},
    {"coloured tiling pattern",
     [](C_Pdf* p) {
       PL_Pattern1TD t{};
       t.paintType = 1;
       t.tilingType = 1;
       t.bbox[2] = t.bbox[3] = 10;
       t.xStep = t.yStep = 10;
       ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
       pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
       pl_Rect(p, 0, 0, 5, 5);
       pl_Paint(p, PL_OP_f, 0);
       int32_t n = 0;
       ASSERT_EQ(pl_EndPattern1(p, &t, &n), 0);
       ASSERT_EQ(pl_SetPattern(p, n, PL_OP_scn, nullptr), 0);
       pl_Rect(p, 0, 0, 100, 100);
       pl_Paint(p, PL_OP_f, 0);
     },
     {{2, 97, {255, 0, 0}, 8}, {42, 57, {255, 0, 0}, 8}, {7, 92, {255, 255, 255}, 8},
      {47, 52, {255, 255, 255}, 8}}},
    {"uncoloured tiling pattern",
     [](C_Pdf* p) {
       PL_Pattern1TD t{};
       t.paintType = 2;
       t.tilingType = 2;
       t.bbox[2] = t.bbox[3] = 20;
       t.xStep = t.yStep = 20;
       ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
       pl_Rect(p, 10, 10, 10, 10);
       pl_Paint(p, PL_OP_f, 0);
       int32_t n = 0;
       ASSERT_EQ(pl_EndPattern1(p, &t, &n), 0);
       PL_ColorTD green{PL_CS_DEVICE_RGB, {0, 0.5f, 0, 0}};
       ASSERT_EQ(pl_SetPattern(p, n, PL_OP_scn, &green), 0);
       pl_Rect(p, 0, 0, 100, 100);
       pl_Paint(p, PL_OP_f, 0);
     },
     {{15, 85, {0, 128, 0}, 8}, {5, 95, {255, 255, 255}, 8}, {55, 45, {0, 128, 0}, 8}}},
    {"tiling pattern inside a tiling pattern",
     [](C_Pdf* p) {
       PL_Pattern1TD outer{};
       outer.paintType = 1;
       outer.tilingType = 1;
       outer.bbox[2] = outer.bbox[3] = 40;
       outer.xStep = outer.yStep = 40;
       ASSERT_EQ(pl_BgnPattern1(p, &outer), 0);
       PL_Pattern1TD inner = outer;
       inner.cell = nullptr;
       inner.bbox[2] = inner.bbox[3] = 10;
       inner.xStep = inner.yStep = 10;
       ASSERT_EQ(pl_BgnPattern1(p, &inner), 0);
       pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0);
       pl_Rect(p, 0, 0, 5, 5);
       pl_Paint(p, PL_OP_f, 0);
       int32_t in = 0, out = 0;
       ASSERT_EQ(pl_EndPattern1(p, &inner, &in), 0);
       ASSERT_EQ(pl_SetPattern(p, in, PL_OP_scn, nullptr), 0);
       pl_Rect(p, 0, 0, 20, 20);
       pl_Paint(p, PL_OP_f, 0);
       ASSERT_EQ(pl_EndPattern1(p, &outer, &out), 0);
       ASSERT_EQ(pl_SetPattern(p, out, PL_OP_scn, nullptr), 0);
       pl_Rect(p, 0, 0, 100, 100);
       pl_Paint(p, PL_OP_f, 0);
     },
     {{2, 97, {0, 0, 255}, 30}, {7, 92, {255, 255, 255}, 30}, {12, 97, {0, 0, 255}, 30},
      {25, 95, {255, 255, 255}, 8}, {42, 97, {0, 0, 255}, 30}}},
    // What follows a form in a cell stays in the cell.
    {"form inside a tiling pattern",
     [](C_Pdf* p) {
       PL_Pattern1TD t{};
       t.paintType = 1;
       t.tilingType = 1;
       t.bbox[2] = t.bbox[3] = 20;
       t.xStep = t.yStep = 20;
       ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
       PL_RectangleTD box{0, 0, 10, 20};
       int32_t form = 0;
       ASSERT_EQ(pl_BgnForm(p, &box, &form), 0);
       pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
       pl_Rect(p, 0, 0, 10, 20);
       pl_Paint(p, PL_OP_f, 0);
       ASSERT_EQ(pl_EndForm(p, form), 0);
       ASSERT_EQ(pl_PutForm(p, form, 0, 0, 10, 20), 0);
       pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0);
       pl_Rect(p, 10, 0, 10, 20);
       pl_Paint(p, PL_OP_f, 0);
       int32_t n = 0;
       ASSERT_EQ(pl_EndPattern1(p, &t, &n), 0);
       ASSERT_EQ(pl_SetPattern(p, n, PL_OP_scn, nullptr), 0);
       pl_Rect(p, 0, 0, 100, 100);
       pl_Paint(p, PL_OP_f, 0);
     },
     {{5, 50, {255, 0, 0}, 8}, {15, 50, {0, 0, 255}, 8}, {45, 10, {255, 0, 0}, 8}, {55, 90, {0, 0, 255}, 8}}},
};

// Plain output, and PDF 1.5 with object streams, compression and the ASCII filter.
void Packed(C_Pdf* p) {
  pl_SetPdfVersion(p, 5);
  pl_SetObjOpt(p, true);
  PL_CompressOptionTD c{};
  c.compressText = 1;
  pl_PutCompressOpt(p, &c);
  pl_PutASCIIFilter(p, true);
}

TEST(Shadings, ScenesRenderAsExpected) {
  for (const Scene& sc : kScenes)
  for (bool packed : {false, true}) {
    SCOPED_TRACE(sc.name);
    SCOPED_TRACE(packed ? "packed" : "plain");
    std::string pdf = WriteToString(1, [&](C_Pdf* p, int) { sc.draw(p); }, Small(),
                                    packed ? Packed : nullptr);
    ToolResult check = QpdfCheck(pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    for (const char* tool : {"pdftoppm", "mutool"}) {
      if (!HaveTool(tool)) continue;
      SCOPED_TRACE(tool);
      Raster r = RenderPage(pdf, tool);
      ASSERT_EQ(r.width, 100);
      for (const Probe& pr : sc.probes)
        EXPECT_TRUE(Near(r.at(pr.x, pr.y), pr.rgb, pr.tolerance))
            << pr.x << "," << pr.y << ": " << PixelText(r.at(pr.x, pr.y));
    }
  }
}

TEST(Functions, CheckedAndShared) {
  WriteToString(1, [](C_Pdf* p, int) {
    int32_t a = Exponential(p, {0}, {1});
    EXPECT_EQ(Exponential(p, {0}, {1}), a);
    EXPECT_NE(Exponential(p, {0}, {0.5f}), a);
    PL_FunctionTD* f = nullptr;
    ASSERT_EQ(pl_InitFunction(p, PL_FUN_SAMPLED, 1, 1, &f), 0);
    f->domain[1] = 1;
    f->range[1] = 1;
    f->size[0] = 2;
    f->bitsPerSample = 3;
    const uint8_t two[2] = {0, 255};
    f->data = two;
    f->dataLength = 2;
    int32_t n = 0;
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3351);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)),
              icu::UnicodeString(u"Invalid Function Parameters Error (2)"));
    f->bitsPerSample = 8;
    f->size[0] = 0;
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3351);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)),
              icu::UnicodeString(u"Invalid Function Parameters Error (1)"));
    f->size[0] = 4;  // four samples called for, two given
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3351);
    f->size[0] = 2;
    f->flags = 0x01;
    f->order = 2;
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3351);
    f->order = 3;
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 0);
    pl_FreeFunction(p, &f);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(pl_InitFunction(p, PL_FUN_CALCULATOR, 1, 1, &f), 0);
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3351);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)),
              icu::UnicodeString(u"Invalid Function Parameters Error (4)"));
    pl_FreeFunction(p, &f);
    EXPECT_EQ(pl_InitFunction(p, static_cast<PL_FunTypeE>(1), 1, 1, &f), 3351);
    EXPECT_EQ(pl_CreateFunction(p, nullptr, &n), 3324);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)), icu::UnicodeString(u"Empty Pointer Error (36)"));
    ASSERT_EQ(pl_InitFunction(p, PL_FUN_STITCHING, 2, 1, &f), 0);
    f->domain[1] = 1;
    f->functions[0] = a;
    f->functions[1] = 99;  // never created
    f->bounds[0] = 0.5f;
    EXPECT_EQ(pl_CreateFunction(p, f, &n), 3354);
    pl_FreeFunction(p, &f);
  });
}

TEST(Functions, OnlyUsedOnesAreWrittenWithTheirEntries) {
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    Exponential(p, {0.25f}, {0.75f});  // used by nothing
    PL_FunctionTD* f = nullptr;
    ASSERT_EQ(pl_InitFunction(p, PL_FUN_SAMPLED, 1, 3, &f), 0);
    f->domain[1] = 1;
    for (int i = 0; i < 3; ++i) f->range[2 * i + 1] = 1;
    f->size[0] = 2;
    f->bitsPerSample = 8;
    f->flags = 0x01;
    f->order = 3;
    static const uint8_t s[6] = {255, 0, 0, 0, 0, 255};
    f->data = s;
    f->dataLength = 6;
    int32_t fn = 0, sh = 0;
    ASSERT_EQ(pl_CreateFunction(p, f, &fn), 0);
    pl_FreeFunction(p, &f);
    PL_ShadingTD a = Axial(fn, 0, 100);
    ASSERT_EQ(pl_CreateShading(p, &a, &sh), 0);
    pl_Shading(p, sh);
  });
  EXPECT_EQ(pdf.find("0.75"), std::string::npos);
  EXPECT_NE(pdf.find("<</FunctionType 0\n/Domain [ 0 1]\n/Range [ 0 1 0 1 0 1]\n/Size [ 2]\n"
                     "/BitsPerSample 8\n/Order 3\n"),
            std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

TEST(Shadings, CheckedSharedAndWritten) {
  std::string pdf = WriteToString(2, [](C_Pdf* p, int page) {
    int32_t f = Exponential(p, {1}, {0});
    PL_ShadingTD r{};
    r.type = 3;
    r.deviceFamily = PL_CS_DEVICE_GRAY;
    r.coordsCount = 6;
    r.coords[2] = -1;
    r.coords[5] = 10;
    r.functionCount = 1;
    r.functions = &f;
    int32_t n = 0;
    EXPECT_EQ(pl_CreateShading(p, &r, &n), 3365);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)),
              icu::UnicodeString(u"Invalid Shading Parameters Error"));
    r.coords[2] = 0;
    r.coordsCount = 5;
    EXPECT_EQ(pl_CreateShading(p, &r, &n), 3365);  // a radius missing
    r.coordsCount = 6;
    int32_t radial = 0, again = 0;
    ASSERT_EQ(pl_CreateShading(p, &r, &radial), 0);
    ASSERT_EQ(pl_CreateShading(p, &r, &again), 0);
    EXPECT_EQ(radial, again);
    if (page == 1) {
      EXPECT_EQ(p->currentTarget->resources.shadings.size(), 1u);
    }
    for (int32_t type : {4, 5, 6, 8}) {
      PL_ShadingTD mesh{};
      mesh.type = type;
      mesh.deviceFamily = PL_CS_DEVICE_GRAY;
      EXPECT_EQ(pl_CreateShading(p, &mesh, &n), 3365) << type;
    }
    int32_t missing = 42;
    r.functions = &missing;
    EXPECT_EQ(pl_CreateShading(p, &r, &n), 3354);
    EXPECT_EQ(pl_Shading(p, 0), 3355);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)), icu::UnicodeString(u"Empty Shading Error"));
    if (page == 0) {
      // A function-based shading without matrix, background of zeros and no box.
      int32_t g = Calculator(p, "{ pop pop 0 0 0 }");
      PL_ShadingTD fb = FunctionBased(&g);
      fb.matrixGiven = 0;
      ASSERT_EQ(pl_CreateShading(p, &fb, &n), 0);
      pl_Shading(p, n);
      pl_Shading(p, radial);
    }
  });
  EXPECT_NE(pdf.find("/Matrix [ 1 0 0 1 0 0 ]"), std::string::npos);
  EXPECT_EQ(pdf.find("/Background"), std::string::npos);
  EXPECT_EQ(pdf.find("/BBox"), std::string::npos);
  EXPECT_EQ(Count(pdf, "/ShadingType 3"), 1);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

TEST(Patterns, SharedSelectedAndWritten) {
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    PL_ShadingTD s = Axial(Exponential(p, {1, 0, 0}, {0, 0, 1}), 0, 100);
    int32_t sh = 0, a = 0, b = 0, c = 0;
    ASSERT_EQ(pl_CreateShading(p, &s, &sh), 0);
    PL_Pattern2TD pt{};
    pt.shading = sh;
    ASSERT_EQ(pl_CreatePattern2(p, &pt, &a), 0);
    ASSERT_EQ(pl_CreatePattern2(p, &pt, &b), 0);
    EXPECT_EQ(a, b);
    pt.matrixGiven = 1;
    const float m[6] = {2, 0, 0, 2, 0, 0};
    std::copy(m, m + 6, pt.matrix);
    ASSERT_EQ(pl_CreatePattern2(p, &pt, &c), 0);  // never selected: not written
    EXPECT_NE(c, a);
    pt.shading = 9;
    EXPECT_EQ(pl_CreatePattern2(p, &pt, &c), 3355);
    EXPECT_EQ(pl_SetPattern(p, 0, PL_OP_scn, nullptr), 3356);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)), icu::UnicodeString(u"Empty Pattern Error"));
    ASSERT_EQ(pl_SetPattern(p, a, PL_OP_SCN, nullptr), 0);
    ASSERT_EQ(pl_SetPattern(p, a, PL_OP_SCN, nullptr), 0);  // nothing new
    for (int k = 0; k < 2; ++k) {  // two equal tiling patterns are two patterns
      PL_Pattern1TD t{};
      t.paintType = 2;
      t.tilingType = 1;
      t.bbox[2] = t.bbox[3] = 4;
      t.xStep = t.yStep = 4;
      ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
      pl_Rect(p, 0, 0, 2, 2);
      pl_Paint(p, PL_OP_f, 0);
      int32_t n = 0;
      ASSERT_EQ(pl_EndPattern1(p, &t, &n), 0);
      EXPECT_EQ(t.cell, nullptr);
      EXPECT_EQ(pl_SetPattern(p, n, PL_OP_scn, nullptr), 3345);
      EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(p)), icu::UnicodeString(u"Empty Color Error"));
    }
  });
  EXPECT_EQ(Count(pdf, "/PatternType 2"), 1);
  EXPECT_EQ(Count(pdf, "/PatternType 1"), 2);
  EXPECT_EQ(Count(pdf, "/ShadingType 2"), 1);
  EXPECT_NE(pdf.find("/PAT1 SCN"), std::string::npos);
  EXPECT_EQ(Count(pdf, "/PAT1 SCN"), 1);
  EXPECT_NE(pdf.find("/PatternType 1\n/PaintType 2\n/TilingType 1\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Matrix [ 1 0 0 1 0 0 ]"), std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

// A cell starts from the initial graphics state, and a cell that cannot be finished leaves the
// page content where it was.
TEST(Patterns, CellStateAndRoutingAfterFailure) {
  std::string pdf = WriteToString(
      1,
      [](C_Pdf* p, int) {
        pl_SetLineWidth(p, 5);
        float dash[2] = {3, 2};
        PL_LinePatternTD d{2, dash, 0};
        pl_SetLineType(p, &d);
        PL_Pattern1TD t{};
        t.paintType = 1;
        t.tilingType = 1;
        t.bbox[2] = t.bbox[3] = 10;
        t.xStep = t.yStep = 10;
        ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
        pl_SetLineWidth(p, 5);  // the cell's own state: written again
        pl_SetLineType(p, &d);
        pl_GraphicTo(p, 0, 0);
        pl_LineTo(p, 10, 10);
        pl_Paint(p, PL_OP_S, 0);
        int32_t n = 0;
        ASSERT_EQ(pl_EndPattern1(p, &t, &n), 0);
        // A cell refused at its end: the page goes on as before.
        PL_Pattern1TD bad = t;
        bad.paintType = 7;
        ASSERT_EQ(pl_BgnPattern1(p, &bad), 0);
        pl_Rect(p, 1, 1, 2, 2);
        pl_Paint(p, PL_OP_f, 0);
        EXPECT_EQ(pl_EndPattern1(p, &bad, &n), 3343);
        EXPECT_EQ(bad.cell, nullptr);
        EXPECT_EQ(p->stateFlags & (kFlagCapture | kFlagPattern), 0u);
        EXPECT_TRUE(p->captureStack.empty());
        EXPECT_EQ(p->currentTarget, p->pageTarget.get());
        pl_ClearErrCode(p);
        pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0);
        pl_Rect(p, 20, 20, 60, 60);
        pl_Paint(p, PL_OP_f, 0);
      },
      Small());
  std::string cell = pdf.substr(pdf.find("/PatternType 1"));
  cell = cell.substr(cell.find("stream\n"), 60);
  EXPECT_NE(cell.find("5 w [ 3 2 ] 0 d"), std::string::npos) << cell;
  EXPECT_EQ(Count(pdf, "/PatternType 1"), 1);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
  if (HaveTool("pdftoppm")) {
    Raster r = RenderPage(pdf, "pdftoppm");
    EXPECT_TRUE(Near(r.at(50, 50), {0, 0, 255}, 2)) << PixelText(r.at(50, 50));
  }
}

// A page or document closed while a cell is open: the cell is given up and the file stays whole.
TEST(Patterns, CellLeftOpenIsGivenUp) {
  PL_Pattern1TD t{};
  t.paintType = 1;
  t.tilingType = 1;
  t.bbox[2] = t.bbox[3] = 10;
  t.xStep = t.yStep = 10;
  C_Pdf* kept = nullptr;
  std::string pdf = WriteToString(
      2,
      [&](C_Pdf* p, int page) {
        kept = p;
        if (page == 0) {
          ASSERT_EQ(pl_BgnPattern1(p, &t), 0);
          pl_Rect(p, 0, 0, 5, 5);
          pl_Paint(p, PL_OP_f, 0);
        } else {
          int32_t n = 0;
          EXPECT_EQ(pl_EndPattern1(p, &t, &n), 3324);  // its page has ended
          EXPECT_EQ(t.cell, nullptr);
          pl_Rect(p, 20, 20, 60, 60);
          pl_Paint(p, PL_OP_f, 0);
          ASSERT_EQ(pl_BgnPattern1(p, &t), 0);  // left open at the end of the document
        }
      },
      Small());
  ToolResult check = QpdfCheck(pdf);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(Count(pdf, "/PatternType"), 0);
  ASSERT_NE(t.cell, nullptr);
  delete static_cast<PatternCell*>(t.cell);
}

}  // namespace

}  // namespace shading_test
