// Appearance streams of FreeText and Ink annotations as poppler and MuPDF draw them.
#include "annot_support.h"

#include "annot_state.h"

#include <cstring>

namespace {

PL_FontTD Font(float size) {
  PL_FontTD td;
  std::memset(&td, 0, sizeof td);
  const char16_t* face = u"DejaVu Sans";
  for (int i = 0; face[i]; ++i) td.face[i] = face[i];
  td.weight = 400;
  td.size = size;
  td.color = PL_ColorTD{-100, {0, 0, 1, 0}};
  return td;
}

struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  // Dark pixel at (x, y), y from the top.
  bool dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]) < 128;
  }
  // Leftmost and rightmost dark columns within rows y0..y1 (-1 when none).
  std::pair<int, int> span(int y0, int y1, int x0 = 0, int x1 = 1 << 30) const {
    int lo = -1, hi = -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        if (dark(x, y)) {
          if (lo < 0 || x < lo) lo = x;
          if (x > hi) hi = x;
        }
    return {lo, hi};
  }
};

Gray ReadPgm(const std::string& path) {
  Gray g;
  std::string data = ReadFile(path);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  g.pixels = data.substr(static_cast<size_t>(in.tellg()));
  return g;
}

// The page drawn at 72 dpi by each renderer, as gray pixels.
std::vector<std::pair<std::string, Gray>> Render(const TempDir& dir, const std::string& pdf) {
  std::string path = SaveTemp(dir, pdf);
  std::vector<std::pair<std::string, Gray>> out;
  ToolResult p = RunTool({"pdftoppm", "-gray", "-r", "72", path, dir.path("p")});
  EXPECT_EQ(p.exitCode, 0) << p.output;
  out.emplace_back("pdftoppm", ReadPgm(dir.path("p-1.pgm")));
  ToolResult m = RunTool({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o",
                          dir.path("m.pgm"), path, "1"});
  EXPECT_EQ(m.exitCode, 0) << m.output;
  out.emplace_back("mutool", ReadPgm(dir.path("m.pgm")));
  return out;
}

TEST(Appearances, FreeTextAlignmentBorderAndInk) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    pl_CreatePage(p);
    pl_SetPagePaper(p, 300, 200);
    // Left aligned, no border drawn (width 1).
    PL_CommDataTD left = Comm(20, 150, 200, 190);
    left.flags = 2;
    left.contents = u"Left text";
    ASSERT_EQ(pl_Annot_Bgn(p, 13, 0), 0);
    ASSERT_EQ(pl_Annot_SetCommData(p, &left), 0);
    PL_AtFTextTD ft{Font(20), 0};
    ASSERT_EQ(pl_Annot_SetFText(p, &ft, nullptr), 0);
    // Right aligned inside a border of width 4.
    PL_CommDataTD right = Comm(20, 90, 200, 140);
    right.flags = 2;
    right.borderWidth = 4;
    right.contents = u"Right";
    ASSERT_EQ(pl_Annot_Bgn(p, 13, 0), 0);
    ASSERT_EQ(pl_Annot_SetCommData(p, &right), 0);
    PL_AtFTextTD rt{Font(20), 2};
    ASSERT_EQ(pl_Annot_SetFText(p, &rt, nullptr), 0);
    // An ink cross in its own rectangle.
    PL_CommDataTD ink = Comm(220, 20, 280, 80);
    ink.flags = 1;
    ink.color = {-100, {0, 0, 0, 0}};
    ASSERT_EQ(pl_Annot_Bgn(p, 11, 0), 0);
    ASSERT_EQ(pl_Annot_SetCommData(p, &ink), 0);
    const PL_PointTD a[] = {{220, 20}, {280, 80}}, b[] = {{220, 80}, {280, 20}};
    const PL_InkStrokeTD strokes[] = {{2, a}, {2, b}};
    PL_AtInkTD in{2, strokes};
    ASSERT_EQ(pl_Annot_SetInk(p, &in, nullptr), 0);
    pl_Annot_End(p);
    ASSERT_EQ(pl_ClosePage(p, false, false), 0);
  });
  ExpectSound(pdf);
  EXPECT_NE(Norm(pdf).find("/DA (/DejaVuSans 20 Tf 0 0 1 rg )"), std::string::npos);
  TempDir dir;
  for (const auto& [tool, g] : Render(dir, pdf)) {
    SCOPED_TRACE(tool);
    ASSERT_EQ(g.width, 300);
    // Left: text starts 3 points into the box (y from the top: 200 - 190 = 10 to 50).
    auto l = g.span(12, 48);
    EXPECT_GE(l.first, 23);
    EXPECT_LE(l.first, 26);
    EXPECT_LT(l.second, 150);
    // Right: the border, inset by half its width, lies along the box's edges; the text ends at
    // the inner edge.
    EXPECT_TRUE(g.dark(21, 85) && g.dark(198, 85));
    EXPECT_FALSE(g.dark(17, 85));
    auto r = g.span(70, 100, 30, 194);
    EXPECT_GE(r.second, 185);
    EXPECT_GT(r.first, 100);
    // Ink: both diagonals of its box (rows 120 to 180 from the top), nothing between them.
    auto near = [&g = g](int x, int y) { return g.span(y, y, x - 2, x + 3).first >= 0; };
    for (int y : {130, 150, 170}) {
      SCOPED_TRACE(y);
      EXPECT_TRUE(near(220 + (y - 120), y) && near(280 - (y - 120), y));
    }
    EXPECT_EQ(g.span(130, 130, 235, 265).first, -1);
  }
}

}  // namespace

namespace {

// Only the forms the annotations use are written, each once, however many pages with
// annotations follow the one that used it.
TEST(Appearances, OnlyUsedFormsWrittenOnce) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    const PL_PointTD line[] = {{10, 10}, {50, 50}};
    const PL_InkStrokeTD stroke{2, line};
    for (int page = 0; page < 3; ++page) {
      pl_CreatePage(p);
      PL_CommDataTD c = Comm(10, 10, 50, 50);
      ASSERT_EQ(pl_Annot_Bgn(p, 11, 0), 0);
      ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
      PL_AtInkTD ink{1, &stroke};
      ASSERT_EQ(pl_Annot_SetInk(p, &ink, nullptr), 0);
      ASSERT_EQ(pl_Annot_SetInk(p, &ink, nullptr), 0);  // a second form; only it is used
      ASSERT_EQ(pl_ClosePage(p, false, false), 0);
    }
  });
  ExpectSound(pdf);
  EXPECT_EQ(ObjectsWith(pdf, "/Subtype /Form").size(), 3u);
}

}  // namespace

namespace {

// A FreeText annotation added to a deferred page at document close, in an encrypted document:
// its appearance, its font and its strings come out whole.
TEST(Appearances, LateFreeTextInAnEncryptedDocument) {
  std::string pdf = BuildDoc(
      5,
      [](C_Pdf* p) {
        pl_CreatePage(p);
        pl_ClosePage(p, true, false);
        ASSERT_EQ(pl_Annot_Bgn(p, 13, 1), 0);
        PL_CommDataTD c = Comm(20, 700, 300, 740);
        c.contents = u"Late \u65e5\u672c";
        ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
        PL_AtFTextTD ft{Font(14), 1};
        ASSERT_EQ(pl_Annot_SetFText(p, &ft, nullptr), 0);
        pl_Annot_End(p);
        ASSERT_EQ(pl_Annot_Bgn(p, 0, 1), 0);
        ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
        ASSERT_EQ(pl_Annot_SetLinkOther(p, u"https://example.org/late", 3, 0), 0);
        pl_Annot_End(p);
      },
      nullptr,
      [](C_Pdf* p) {
        PL_EncryptOptionTD o{};
        std::strcpy(o.masterPassword, "owner");
        o.algorithm = 4;
        o.useAES = true;
        ASSERT_EQ(pl_PutEncryptOpt(p, &o), 0);
      });
  ExpectSound(pdf);
  TempDir dir;
  ToolResult r = RunPython(dir, R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
for a in r.pages[0]['/Annots'].get_object():
    a = a.get_object()
    print(a['/Subtype'], a.get('/Contents'), a['/A']['/URI'] if '/A' in a else a['/DA'])
)",
                           SaveTemp(dir, pdf));
  EXPECT_EQ(r.output,
            "/FreeText Late \u65e5\u672c /DejaVuSans 14 Tf 0 0 1 rg \n"
            "/Link Late \u65e5\u672c https://example.org/late\n")
      << r.output;
  // Centred text is drawn inside the box (rows 102 to 142 from the top).
  for (const auto& [tool, g] : Render(dir, pdf)) {
    SCOPED_TRACE(tool);
    auto span = g.span(104, 140, 0, 595);
    EXPECT_GT(span.first, 60);
    EXPECT_LT(span.second, 260);
  }
}

}  // namespace

namespace {

// Items of a FreeText line: CJK characters, CR, LF and spaces alone, other runs as words.
TEST(Appearances, FreeTextItems) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"ab cd\nef", {u"ab", u" ", u"cd", u"\n", u"ef"}},
      {u"\u65e5\u672c\u8a9e", {u"\u65e5", u"\u672c", u"\u8a9e"}},
      {u"ab\u65e5\u672c", {u"ab\u65e5\u672c"}},  // a word keeps the CJK characters it runs into
      {u"\r\n", {u"\r", u"\n"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> got;
    for (const UnicodeString& s : pdfw_splitWords(UnicodeString(c.text)))
      got.emplace_back(s.getBuffer(), static_cast<size_t>(s.length()));
    EXPECT_EQ(got, c.items) << Utf8(c.text);
  }
}

}  // namespace
