// Extended graphics states: one resource per distinct state and page, selected with gs, judged by
// qpdf and by the pixels poppler renders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fptest/regex.h"
#include "pdf_context.h"
#include "test_support.h"

namespace ext_gstate_test {

namespace {

PL_GraStateTD Fill(float alpha) {
  PL_GraStateTD g{};
  g.mask = 0x4;
  g.fillAlpha = alpha;
  return g;
}

PL_GraStateTD Stroke(float alpha) {
  PL_GraStateTD g{};
  g.mask = 0x2;
  g.strokeAlpha = alpha;
  return g;
}

std::string Save(const TempDir& dir, const std::string& bytes) {
  std::string path = dir.path("g.pdf");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

void ExpectValid(const std::string& path) {
  ToolResult r = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

struct GsCase {
  const char* name;
  std::function<void(C_Pdf*)> draw;
  const char* content;
  int objects;
};

const GsCase kCases[] = {
    {"same fill alpha twice",
     [](C_Pdf* p) {
       pl_SetGraphState(p, Fill(0.5f));
       pl_SetGraphState(p, Fill(0.5f));
     },
     "/GS1 gs", 1},
    {"fill then stroke",
     [](C_Pdf* p) {
       pl_SetGraphState(p, Fill(0.5f));
       pl_SetGraphState(p, Stroke(0.5f));
     },
     "/GS1 gs /GS2 gs", 2},
    {"within the rounding step",
     [](C_Pdf* p) {
       pl_SetGraphState(p, Fill(0.5f));
       pl_SetGraphState(p, Fill(0.500001f));
     },
     "/GS1 gs", 1},
    {"back to an earlier state",
     [](C_Pdf* p) {
       pl_SetGraphState(p, Fill(0.5f));
       pl_SetGraphState(p, Fill(0.25f));
       pl_SetGraphState(p, Fill(0.5f));
     },
     "/GS1 gs /GS2 gs /GS1 gs", 2},
    {"selected again after a pop",
     [](C_Pdf* p) {
       pl_PushState(p);
       pl_SetGraphState(p, Fill(0.5f));
       pl_PopState(p);
       pl_SetGraphState(p, Fill(0.5f));
     },
     "q /GS1 gs Q /GS1 gs", 1},
    {"empty mask", [](C_Pdf* p) { pl_SetGraphState(p, PL_GraStateTD{}); }, "", 0},
    {"bits above the known ones only",
     [](C_Pdf* p) {
       PL_GraStateTD g{};
       g.mask = 0x1000;
       pl_SetGraphState(p, g);
     },
     "", 0},
};

TEST(ExtGState, OneResourcePerDistinctState) {
  for (const GsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string file = WriteToString(1, [&](C_Pdf* p, int) { c.draw(p); });
    std::string content = NthStreamData(file, 0);
    std::string squeezed = fptest::Replace(content, "\\s+", " ");
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    EXPECT_EQ(squeezed, c.content);
    EXPECT_EQ(Count(file, "/Type /ExtGState"), c.objects);
    TempDir dir;
    ExpectValid(Save(dir, file));
  }
}

TEST(ExtGState, DictionaryText) {
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    PL_GraStateTD g{};
    g.mask = 0x6;
    g.strokeAlpha = 0.3f;
    g.fillAlpha = 0.7f;
    pl_SetGraphState(p, g);
  });
  EXPECT_NE(file.find("<</Type /ExtGState\n/CA 0.3\n/ca 0.7\n>>"), std::string::npos) << file;
  EXPECT_NE(file.find("/ExtGState << /GS1 "), std::string::npos) << file;
}

TEST(ExtGState, EveryEntryInBitOrder) {
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    PL_GraStateTD g{0xFFF, 1, 0.25f, 0.75f, 1, 0, 1, 0, 1, PL_INTENT_PERCEPTUAL, 2, 0.5f, 1};
    pl_SetGraphState(p, g);
  });
  EXPECT_NE(file.find("<</Type /ExtGState\n/BM /Multiply\n/CA 0.25\n/ca 0.75\n/AIS true\n"
                      "/TK false\n/OP true\n/op false\n/OPM 1\n/RI /Perceptual\n/FL 2\n"
                      "/SM 0.5\n/SA true\n>>"),
            std::string::npos)
      << file;
  TempDir dir;
  ExpectValid(Save(dir, file));
}

TEST(ExtGState, UnnamedBlendModeIsLeftOut) {
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    PL_GraStateTD g{};
    g.mask = 0x5;
    g.blendMode = 16;
    g.fillAlpha = 0.5f;
    pl_SetGraphState(p, g);
  });
  EXPECT_EQ(file.find("/BM"), std::string::npos);
  EXPECT_NE(file.find("/ca 0.5"), std::string::npos);
}

TEST(ExtGState, PdfOneThreeKeepsOnlyOverprint) {
  auto v13 = [](C_Pdf* p) { pl_SetPdfVersion(p, 3); };
  std::string only = WriteToString(1, [](C_Pdf* p, int) { pl_SetGraphState(p, Fill(0.5f)); },
                                   DocOptions(), v13);
  EXPECT_EQ(only.find("ExtGState"), std::string::npos);
  EXPECT_EQ(NthStreamData(only, 0).find("gs"), std::string::npos);
  std::string mixed = WriteToString(1, [](C_Pdf* p, int) {
    PL_GraStateTD g = Fill(0.5f);
    g.mask |= 0x20;
    g.strokeOverprint = 1;
    pl_SetGraphState(p, g);
  }, DocOptions(), v13);
  EXPECT_NE(mixed.find("<</Type /ExtGState\n/OP true\n>>"), std::string::npos) << mixed;
}

TEST(ExtGState, EachPageHasItsOwnObjects) {
  std::string file = WriteToString(2, [](C_Pdf* p, int) { pl_SetGraphState(p, Fill(0.5f)); });
  EXPECT_EQ(Count(file, "/Type /ExtGState"), 2);
  TempDir dir;
  std::string path = Save(dir, file);
  ExpectValid(path);
  ToolResult json = RunTool({"qpdf", "--json=2", "--json-key=qpdf", path});
  EXPECT_EQ(Count(json.output, "\"/Type\": \"/ExtGState\""), 2) << json.output;
}

TEST(ExtGState, NullHandle) {
  EXPECT_EQ(pl_SetGraphState(nullptr, Fill(0.5f)), kErrEmptyPointer);
}

// The pixel at (x, y) of page 1 rendered at 72 dpi.
std::array<int, 3> Pixel(const std::string& pdf, int x, int y) {
  TempDir dir;
  std::string path = dir.path("r.pdf");
  std::ofstream(path, std::ios::binary) << pdf;
  RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, dir.path("r")});
  std::ifstream in(dir.path("r.ppm"), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = (static_cast<size_t>(y) * w + x) * 3;
  if (magic != "P6" || at + 2 >= data.size()) return {-1, -1, -1};
  auto u = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(data[i])); };
  return {u(at), u(at + 1), u(at + 2)};
}

TEST(ExtGState, RenderedOpacityAndBlendMode) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  DocOptions o;
  o.width = 100;
  o.height = 100;
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    // Half-transparent red over white on the left; opaque blue multiplied by yellow on the right.
    pl_SetColor(p, PL_OP_rg, 1, 0, 0, 0);
    pl_SetGraphState(p, Fill(0.5f));
    pl_Rect(p, 0, 0, 50, 100);
    pl_Paint(p, PL_OP_f, 0);
    pl_SetGraphState(p, Fill(1));
    pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0);
    pl_Rect(p, 50, 0, 50, 100);
    pl_Paint(p, PL_OP_f, 0);
    PL_GraStateTD m{};
    m.mask = 0x1;
    m.blendMode = 1;  // Multiply
    pl_SetGraphState(p, m);
    pl_SetColor(p, PL_OP_rg, 1, 1, 0, 0);
    pl_Rect(p, 50, 0, 50, 50);
    pl_Paint(p, PL_OP_f, 0);
  }, o);
  std::array<int, 3> half = Pixel(file, 25, 50);
  EXPECT_EQ(half[0], 255);
  EXPECT_NEAR(half[1], 128, 3);
  EXPECT_NEAR(half[2], 128, 3);
  std::array<int, 3> blue = Pixel(file, 75, 25);  // above the multiplied part (top-down rows)
  EXPECT_EQ(blue, (std::array<int, 3>{0, 0, 255}));
  std::array<int, 3> product = Pixel(file, 75, 75);
  EXPECT_EQ(product, (std::array<int, 3>{0, 0, 0}));
}

// A form over the page's 100 x 100 points: white on its left half (on a group when asked).
int32_t MaskForm(C_Pdf* p, bool group, float alpha = 1) {
  PL_RectangleTD box{0, 0, 100, 100};
  int32_t form = 0;
  pl_BgnForm(p, &box, &form);
  if (group) {
    PL_GroupTD g{2, 1, 0};
    pl_SetFormGroup(p, form, &g);
  }
  if (alpha < 1) pl_SetGraphState(p, Fill(alpha));
  pl_SetColor(p, PL_OP_rg, 1, 1, 1, 0);
  pl_Rect(p, 0, 0, 50, 100);
  pl_Paint(p, PL_OP_f, 0);
  pl_EndForm(p, form);
  return form;
}

// 1 - x: a mask that is white where the group is black.
int32_t Inverse(C_Pdf* p, int outputs = 1) {
  PL_FunctionTD* f = nullptr;
  pl_InitFunction(p, PL_FUN_EXPONENTIAL, 1, outputs, &f);
  f->domain[0] = 0, f->domain[1] = 1;
  f->flags = 0x18;
  for (int i = 0; i < outputs; ++i) f->c0[i] = 1, f->c1[i] = 0;
  f->exponent = 1;
  int32_t n = 0;
  pl_CreateFunction(p, f, &n);
  pl_FreeFunction(p, &f);
  return n;
}

// Blue over the whole page through the mask, placed over the page.
void MaskedFill(C_Pdf* p, const PL_SoftMaskTD* mask) {
  pl_PushState(p);
  pl_SetCm(p, 100, 0, 0, 100, 0, 0);
  pl_SetSoftMask(p, mask);
  pl_SetColor(p, PL_OP_rg, 0, 0, 1, 0);
  pl_Rect(p, 0, 0, 1, 1);
  pl_Paint(p, PL_OP_f, 0);
  pl_PopState(p);
}

std::string Squeezed(const std::string& s) { return fptest::Replace(s, "\\s+", " "); }

// The masks as written, read back by qpdf, and as poppler draws them: a luminosity mask over a
// red backdrop through an inverting transfer, and an alpha mask of a half-transparent fill.
TEST(ExtGStateSoftMask, WrittenReadBackAndDrawn) {
  for (const char* tool : {"qpdf", "pdftoppm"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  DocOptions o;
  o.width = 100;
  o.height = 100;
  std::string luminosity = WriteToString(1, [](C_Pdf* p, int) {
    PL_SoftMaskTD m{1, MaskForm(p, true), 3, {1, 0, 0, 0}, Inverse(p)};
    MaskedFill(p, &m);
  }, o);
  TempDir dir;
  const std::string path = dir.path("l.pdf");
  std::ofstream(path, std::ios::binary) << luminosity;
  ExpectValid(path);
  ToolResult json = RunTool({"qpdf", "--json=2", "--json-key=qpdf", path});
  const std::string j = Squeezed(json.output);
  EXPECT_TRUE(fptest::Search(j, R"re("/SMask": \{ "/BC": \[ 1, 0, 0 \], "/G": "\d+ 0 R", "/S": "/Luminosity", )re"
                                R"re("/TR": "\d+ 0 R", "/Type": "/Mask" \})re"))
      << j;
  EXPECT_NE(j.find(R"("/Group": { "/CS": "/DeviceRGB", "/I": true, "/S": "/Transparency", "/Type": "/Group" })"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find(R"("/C0": [ 1 ], "/C1": [ 0 ], "/Domain": [ 0, 1 ], "/FunctionType": 2)"), std::string::npos)
      << j;
  // White under the group (1 - 1: hidden); red around it: 1 - 0.3 of the blue.
  EXPECT_EQ(Pixel(luminosity, 25, 50), (std::array<int, 3>{255, 255, 255}));
  std::array<int, 3> outside = Pixel(luminosity, 75, 50);
  EXPECT_NEAR(outside[0], 77, 4);
  EXPECT_NEAR(outside[1], 77, 4);
  EXPECT_EQ(outside[2], 255);

  std::string alpha = WriteToString(1, [](C_Pdf* p, int) {
    PL_SoftMaskTD m{0, MaskForm(p, true, 0.5f), 0, {}, 0};
    MaskedFill(p, &m);
  }, o);
  EXPECT_NE(Squeezed(alpha).find("/SMask <</Type /Mask /S /Alpha /G "), std::string::npos) << alpha;
  EXPECT_EQ(alpha.find("/BC"), std::string::npos);
  std::array<int, 3> half = Pixel(alpha, 25, 50);
  EXPECT_NEAR(half[0], 128, 3);
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(Pixel(alpha, 75, 50), (std::array<int, 3>{255, 255, 255}));
}

TEST(ExtGStateSoftMask, RefusedMasksAndOtherVersions) {
  struct Case {
    const char* name;
    std::function<PL_ERROR(C_Pdf*)> call;
    PL_ERROR code;
  };
  const Case cases[] = {
      {"a form without a group",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, MaskForm(p, false), 0, {}, 0};
         return pl_SetSoftMask(p, &m);
       },
       3359},
      {"no such form",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, 7, 0, {}, 0};
         return pl_SetSoftMask(p, &m);
       },
       3359},
      {"a form still open",
       [](C_Pdf* p) {
         PL_RectangleTD box{0, 0, 10, 10};
         int32_t form = 0;
         pl_BgnForm(p, &box, &form);
         PL_GroupTD g{1, 0, 0};
         pl_SetFormGroup(p, form, &g);
         PL_SoftMaskTD m{1, form, 0, {}, 0};
         const PL_ERROR e = pl_SetSoftMask(p, &m);
         pl_EndForm(p, form);
         return e;
       },
       3359},
      {"a group for an ended form",
       [](C_Pdf* p) {
         PL_GroupTD g{1, 0, 0};
         return pl_SetFormGroup(p, MaskForm(p, false), &g);
       },
       3359},
      {"an unknown kind",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{2, MaskForm(p, true), 0, {}, 0};
         return pl_SetSoftMask(p, &m);
       },
       kErrRange},
      {"two backdrop numbers",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, MaskForm(p, true), 2, {1, 0}, 0};
         return pl_SetSoftMask(p, &m);
       },
       kErrRange},
      {"a backdrop that is no number",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, MaskForm(p, true), 1, {NAN}, 0};
         return pl_SetSoftMask(p, &m);
       },
       kErrRange},
      {"a transfer of three outputs",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, MaskForm(p, true), 0, {}, Inverse(p, 3)};
         return pl_SetSoftMask(p, &m);
       },
       3351},
      {"no such transfer",
       [](C_Pdf* p) {
         PL_SoftMaskTD m{1, MaskForm(p, true), 0, {}, 9};
         return pl_SetSoftMask(p, &m);
       },
       3354},
      {"no group record", [](C_Pdf* p) { return pl_SetFormGroup(p, 1, nullptr); }, kErrEmptyPointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PL_ERROR code = -1;
    std::string file = WriteToString(1, [&](C_Pdf* p, int) { code = c.call(p); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(file.find("/SMask"), std::string::npos);
  }

  // /None ends a mask; equal masks share one state.
  std::string none = WriteToString(1, [](C_Pdf* p, int) {
    const int32_t form = MaskForm(p, true);
    PL_SoftMaskTD m{0, form, 0, {}, 0};
    pl_SetSoftMask(p, &m);
    pl_SetSoftMask(p, nullptr);
    pl_SetSoftMask(p, &m);
  });
  EXPECT_EQ(Squeezed(NthStreamData(none, 1)), " /GS1 gs /GS2 gs /GS1 gs");
  EXPECT_NE(none.find("/SMask /None"), std::string::npos);
  EXPECT_EQ(Count(none, "/Type /ExtGState"), 2);

  // PDF 1.3 writes neither the group nor the mask.
  PL_ERROR code = -1;
  std::string v13 = WriteToString(1, [&](C_Pdf* p, int) {
    PL_SoftMaskTD m{1, MaskForm(p, true), 0, {}, 0};
    code = pl_SetSoftMask(p, &m);
  }, DocOptions(), [](C_Pdf* p) { pl_SetPdfVersion(p, 3); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(v13.find("/SMask"), std::string::npos);
  EXPECT_EQ(v13.find("/Group"), std::string::npos);
}

}  // namespace

namespace {

TEST(ExtGState, InsideObjectStreams) {
  std::string file = WriteToString(2, [](C_Pdf* p, int) {
    pl_SetGraphState(p, Fill(0.5f));
    pl_Rect(p, 0, 0, 10, 10);
    pl_Paint(p, PL_OP_f, 0);
  }, DocOptions(), [](C_Pdf* p) {
    pl_SetPdfVersion(p, 5);
    pl_SetObjOpt(p, true);
  });
  TempDir dir;
  std::string path = Save(dir, file);
  ExpectValid(path);
  ToolResult json = RunTool({"qpdf", "--json=2", "--json-key=qpdf", path});
  EXPECT_EQ(Count(json.output, "\"/Type\": \"/ExtGState\""), 2) << json.output;
}

}  // namespace

}  // namespace ext_gstate_test
