// Simulated bold and oblique for faces without a bold or italic of their own, and the lines drawn
// with text: the operators written, and where a renderer puts them.
#include <fstream>

#include "text_test_support.h"

namespace text_decoration_test {

namespace {

using namespace text_test;

class TextDecoration : public TextTest {};

// A grey image of the first page at 72 dpi, one pixel per point; rows from the top.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int at(double x, double yFromBottom) const {
    const int col = static_cast<int>(x), row = height - 1 - static_cast<int>(yFromBottom);
    if (col < 0 || col >= width || row < 0 || row >= height) return 255;
    return pixels[static_cast<size_t>(row) * width + col];
  }
  // Dark pixels in a box (points from the bottom left).
  int ink(double x1, double y1, double x2, double y2) const {
    int n = 0;
    for (double y = y1; y < y2; y += 1)
      for (double x = x1; x < x2; x += 1) n += at(x, y) < 128;
    return n;
  }
};

Raster Render(const std::string& file) {
  Raster r;
  TempDir dir;
  const std::string pdf = Save(dir, file, "d.pdf");
  const ToolResult t = RunTool({"pdftoppm", "-r", "72", "-gray", "-singlefile", pdf,
                                dir.path("page")});
  EXPECT_EQ(t.exitCode, 0) << t.output;
  std::ifstream in(dir.path("page.pgm"), std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  r.pixels.resize(static_cast<size_t>(r.width) * r.height);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  EXPECT_EQ(magic, "P5");
  return r;
}

void SetFont(C_Pdf* p, const char16_t* face, float size, int32_t style = 0,
             int32_t weight = 400) {
  PL_FontTD td = FontTD(face, style, size, weight);
  td.underline.type = td.strike.type = td.overline.type = 1;
  ASSERT_EQ(pl_SetFont(p, &td), 0);
}

TEST_F(TextDecoration, BoldIsStrokedWithAWidthByTheWeight) {
  struct Case {
    int32_t weight;
    const char* width;  // nothing: not simulated
    float ratio;
  } cases[] = {{700, "0.2", 0.01f}, {600, "0.15", 0.01f}, {900, "0.3", 0.01f},
               {500, nullptr, 0.01f}, {700, "0.4", 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    Drawn d = DrawPage([&](C_Pdf* p) {
      ASSERT_EQ(pl_SetBoldRatio(p, c.ratio), 0);
      // The face has no bold of its own.
      SetFont(p, u"IPAexGothic", 10, 0, c.weight);
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"日本");
    });
    EXPECT_EQ(d.error, 0);
    if (c.width)
      EXPECT_NE(d.content.find(std::string("2 Tr ") + c.width + " w <65E5672C> Tj 0 Tr 1 w"),
                std::string::npos)
          << d.content;
    else
      EXPECT_EQ(d.content.find("Tr"), std::string::npos) << d.content;
  }
  // A rendering mode of the caller's stands, and a face with a bold of its own is not stroked.
  Drawn stroked = DrawPage([](C_Pdf* p) {
    SetFont(p, u"IPAexGothic", 10, 0, 700);
    pl_SetTextParas(p, PL_OP_Tr, 1);
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"日本");
  });
  EXPECT_EQ(Count(stroked.content, " Tr"), 1u) << stroked.content;
  EXPECT_NE(stroked.content.find("1 Tr"), std::string::npos);
  Drawn real = DrawPage([](C_Pdf* p) {
    SetFont(p, u"DejaVu Sans", 10, 0, 700);
    pl_TextTo(p, 72, 700);
    pl_ShowTextU(p, u"bold");
  });
  EXPECT_EQ(real.content.find("Tr"), std::string::npos) << real.content;
}

TEST_F(TextDecoration, ObliqueSlantsTheTextMatrix) {
  struct Case {
    const char* what;
    const char16_t* face;
    int32_t style;
    float skew;
    const char* matrix;
  } cases[] = {
      {"italic at the standard slant", u"IPAexGothic", PL_FONT_ITALIC, 0.25f,
       "1 0 0.32492 1 72 700 Tm"},
      {"oblique by the context's skew", u"IPAexGothic", PL_FONT_OBLIQUE, 0.25f,
       "1 0 0.25 1 72 700 Tm"},
      {"the other way", u"IPAexGothic", PL_FONT_OBLIQUE | PL_FONT_NEGATIVE_SKEW, 0.25f,
       "1 0 -0.25 1 72 700 Tm"},
      {"a face with an italic of its own", u"DejaVu Sans", PL_FONT_ITALIC, 0.25f,
       "72 700 Td"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawn d = DrawPage([&](C_Pdf* p) {
      ASSERT_EQ(pl_SetObliqueSkew(p, c.skew), 0);
      PL_FontTD td = FontTD(c.face, c.style, 10);
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      pl_TextTo(p, 72, 700);
      pl_ShowTextU(p, u"ab");
    });
    EXPECT_NE(d.content.find(c.matrix), std::string::npos) << d.content;
  }
}

TEST_F(TextDecoration, LinesStartWhereTheTextStarts) {
  struct Case {
    const char* what;
    int32_t style, type;
    std::function<void(C_Pdf*)> place;
    std::vector<std::vector<float>> strokes;  // the y of each line of each stroked path
    float x, scale;                           // where the lines start, the matrix's scale
  } cases[] = {
      {"underline", PL_FONT_UNDERLINE, 1, [](C_Pdf* p) { pl_TextTo(p, 50, 500); },
       {{498.75f}}, 50, 1},
      {"double underline", PL_FONT_UNDERLINE, 2, [](C_Pdf* p) { pl_TextTo(p, 50, 500); },
       {{499.25f, 498.25f}}, 50, 1},
      {"overline and strike-out", PL_FONT_OVERLINE | PL_FONT_STRIKEOUT, 1,
       [](C_Pdf* p) { pl_TextTo(p, 50, 500); }, {{508.75f}, {502.5f}}, 50, 1},
      {"through the text matrix", PL_FONT_UNDERLINE, 1,
       [](C_Pdf* p) {
         pl_SetTm(p, 2, 0, 0, 2, 10, 20);
         pl_TextTo(p, 5, 5);
       },
       {{27.5f}}, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float length = 0;
    Drawn d = DrawPage([&](C_Pdf* p) {
      PL_FontTD td = FontTD(u"DejaVu Sans", c.style, 10);
      td.underline.type = td.overline.type = td.strike.type = c.type;
      ASSERT_EQ(pl_SetFont(p, &td), 0);
      c.place(p);
      ASSERT_EQ(pl_GetStrWidthU(p, u"Hello", &length), 0);
      pl_ShowTextU(p, u"Hello");
    });
    EXPECT_EQ(d.error, 0);
    std::string expected;
    for (const std::vector<float>& stroke : c.strokes) {
      for (float y : stroke)
        expected += pdfw_formatNumber(c.x, 5) + " " + pdfw_formatNumber(y, 5) + " m " +
                    pdfw_formatNumber(c.x + length * c.scale, 5) + " " +
                    pdfw_formatNumber(y, 5) + " l ";
      expected += "S ";
    }
    EXPECT_NE(d.content.find(expected), std::string::npos) << expected << "\n" << d.content;
  }
}

TEST_F(TextDecoration, TheDashComesBackAndTheWidthStays) {
  Drawn d = DrawPage([](C_Pdf* p) {
    PL_FontTD td = FontTD(u"DejaVu Sans", PL_FONT_UNDERLINE, 10);
    td.underline.type = 3;  // dashed, 0.05 of the size wide
    ASSERT_EQ(pl_SetFont(p, &td), 0);
    pl_TextTo(p, 50, 500);
    pl_ShowTextU(p, u"Hello");
    pl_GraphicTo(p, 0, 0);
    pl_LineTo(p, 10, 10);
    pl_Paint(p, PL_OP_S, 0);
  });
  EXPECT_NE(d.content.find("[ 1.5 1.5 ] 0 d 0.5 w 50 498.75 m"), std::string::npos) << d.content;
  EXPECT_NE(d.content.find(" S [ ] 0 d BT"), std::string::npos) << d.content;
  EXPECT_NE(d.content.find("ET 0 0 m 10 10 l S"), std::string::npos) << d.content;
  EXPECT_EQ(Count(d.content, " w "), 1u) << d.content;
}

TEST_F(TextDecoration, RenderedWhereTheTextIs) {
  if (!HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is missing";
  // Text of size 40 at (50, 300) and the same text elsewhere without styles to compare with.
  const auto page = [](int32_t style, int32_t weight) {
    return WriteToString(1, [=](C_Pdf* p, int) {
      SetFont(p, u"IPAexGothic", 40, style, weight);
      pl_TextTo(p, 50, 300);
      pl_ShowTextU(p, u"ロロロ");
    });
  };
  const Raster plain = Render(page(0, 400));
  const Raster under = Render(page(PL_FONT_UNDERLINE, 400));
  const Raster strike = Render(page(PL_FONT_STRIKEOUT, 400));
  const Raster bold = Render(page(0, 700));
  const Raster slanted = Render(page(PL_FONT_ITALIC, 400));
  ASSERT_GT(plain.width, 0);
  // The underline: 5 below the baseline (0.125 of the size), 2 thick, as long as the text.
  EXPECT_EQ(plain.ink(52, 294, 168, 296), 0);
  EXPECT_GT(under.ink(52, 294, 168, 296), 2 * 110);
  EXPECT_EQ(under.ink(52, 288, 168, 292), 0);
  EXPECT_EQ(under.ink(175, 294, 200, 296), 0);
  // The strike-out: 10 above the baseline, across the middle of the glyphs; the box glyph ロ
  // leaves that row white inside.
  EXPECT_GT(strike.ink(52, 309, 168, 311), plain.ink(52, 309, 168, 311) + 60);
  // Bold strokes the outlines: more ink in the same place.
  EXPECT_GT(bold.ink(40, 290, 180, 340), plain.ink(40, 290, 180, 340) * 11 / 10);
  // Oblique moves the top of the glyphs to the right and keeps the baseline.
  const auto firstInkColumn = [](const Raster& r, double y) {
    for (int x = 40; x < 200; ++x)
      if (r.at(x, y) < 128) return x;
    return -1;
  };
  // The glyph spans the rows 301 to 326; its top row is slanted by about 0.325 * 25.
  ASSERT_GT(firstInkColumn(plain, 324), 0);
  EXPECT_GT(firstInkColumn(slanted, 324), firstInkColumn(plain, 324) + 5);
  EXPECT_NEAR(firstInkColumn(slanted, 302), firstInkColumn(plain, 302), 2);
}

}  // namespace

}  // namespace text_decoration_test
