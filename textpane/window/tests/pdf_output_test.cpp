// Rich text into PDF: the writer's output checked by qpdf, the characters'
// origins from mutool against the engine's positions, fonts by pdffonts and
// the text by pdftotext.
#ifdef TEXTPANE_HAVE_PDF
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "fptest/linked_face.h"
#include "fptest/regex.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "test_fonts.h"
#include "textpane/eb_pdf.h"
#include "fptest/run_command.h"

namespace pdf_output_test {

using namespace QxEditbox;
using namespace textpane_test;

namespace {

class Tmp {
public:
  Tmp() {
    char tmpl[] = "/tmp/textpane-pdf-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~Tmp() {
    if (!getenv("TEXTPANE_KEEP_TMP")) std::filesystem::remove_all(dir_);
  }
  std::string path(const char* n) const { return dir_ + "/" + n; }

private:
  std::string dir_;
};

std::string Shell(const std::string& cmd, int* rc = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(cmd + " 2>&1");
  if (rc) *rc = r.status;
  return r.text;
}

EbAttr Face(int size, const char16_t* face = u"IPAexGothic") {
  EbAttr a;
  a.setFaceName(face);
  a.setFontSize(size);
  return a;
}

// Page A4 in top-left coordinates; the formatter drawn at (left, top) twips
// at its size times scale.
std::string WritePdf(EbFormatter& f, float left, float top, float scale, PL_ERROR* result) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return {};
  PL_EmbedOptionTD embed{};
  embed.embedMode = 1;
  pl_PutEmbOpt(pdf, &embed);
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_TOPLEFT, 595, 842);
  pl_CreatePages(pdf);
  pl_CreatePage(pdf);
  const QXSizeT<int32_t> s = f.getSize();
  *result = drawPDF(f, pdf, QXRectT<float>(left, top, left + s.width * scale, top + s.height * scale));
  pl_ClosePage(pdf, false, false);
  pl_ClosePages(pdf);
  pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  return out.str();
}

struct Char {
  int32_t c;
  double x, y;  // origin in points, y down from the page top
};

// The characters of page 1 as mutool's structured text gives them.
std::vector<Char> StextChars(const std::string& pdf) {
  std::vector<Char> out;
  const std::string xml = Shell("mutool draw -q -F stext -o - '" + pdf + "' 1");
  const fptest::Regex re(R"re(<char [^>]*?x="([-0-9.e]+)" y="([-0-9.e]+)"[^>]*?c="([^"]*)")re");
  for (const fptest::Match& it : re.all(xml)) {
    const std::string c = it[3].str();
    // Spaces that mutool puts into gaps between glyphs.
    if (c == " ") continue;
    UnicodeString u = UnicodeString::fromUTF8(c);
    if (c.rfind("&#x", 0) == 0) u = UnicodeString(UChar32(std::stoul(c.substr(3), nullptr, 16)));
    out.push_back({u.char32At(0), std::stod(it[1].str()), std::stod(it[2].str())});
  }
  return out;
}

// The ink's bounding box of a page region (points, from the page's top
// left) as pdftoppm renders it at 144 dpi: x0, y0, x1, y1; empty when blank.
std::vector<double> InkBox(const std::string& file, double x, double y, double w, double h) {
  const std::string png = file + ".png";
  Shell("pdftoppm -r 144 -png -singlefile '" + file + "' '" + file + "'");
  const std::string geo = Shell("convert '" + png + "' -crop " + std::to_string(int(w * 2)) + "x" +
                                std::to_string(int(h * 2)) + "+" + std::to_string(int(x * 2)) + "+" +
                                std::to_string(int(y * 2)) + " +repage -trim -format '%w %h %X %Y' info:");
  int iw = 0, ih = 0, ix = 0, iy = 0;
  if (std::sscanf(geo.c_str(), "%d %d %d %d", &iw, &ih, &ix, &iy) != 4 || iw <= 1) return {};
  return {x + ix / 2.0, y + iy / 2.0, x + (ix + iw) / 2.0, y + (iy + ih) / 2.0};
}

// The engine's origin of every shown character, in page points.
std::vector<Char> EngineChars(EbFormatter& f, double left, double top) {
  std::vector<Char> out;
  const int32_t n = f.getLineCount();
  for (int32_t i = 0; i < n; ++i) {
    const EbLine line = f.getLines()[size_t(i)];
    const std::vector<int32_t> pos = f.getGlyphPositions(line);
    const int32_t B = f.getBaseline(i);
    int32_t p = line.m_start;
    for (size_t k = 0; k < pos.size() && int32_t(k) < line.m_charCount; ++k, p = f.getCharLimit(p)) {
      const UChar32 c = f.getChar(p);
      if (c == u'\n' || c == u' ') continue;
      const int32_t a = line.m_widths[k];
      const int32_t P = pos[k] + (f.getGridWidth(a) - a) / 2;
      out.push_back({c, left + P / 20.0, top + B / 20.0});
    }
  }
  return out;
}

TEST(EbPdf, HorizontalTextSitsAtTheEnginesPositions) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(4000, 3000));
  f.setMargin(QXRectT<int32_t>(100, 200, 100, 0));
  EbAttr small = Face(210), big = Face(420);
  big.m_textColor = QXColor(0xFF0000u);
  big.setOpacity(0.5f);
  small.m_underlineColor = QXColor(0x0000FFu);
  small.m_backgroundColor = QXColor(0x00FF00u);
  f.appendText(u"あいA", small);
  f.appendText(u"漢字", big);
  f.appendText(u"\n\U00020B9Fかな", small);
  f.setTextAlign(ALIGN_CENTER);

  Tmp tmp;
  PL_ERROR rc = -1;
  const std::string bytes = WritePdf(f, 1440, 2880, 1, &rc);
  EXPECT_EQ(rc, 0);
  const std::string file = tmp.path("h.pdf");
  std::ofstream(file, std::ios::binary) << bytes;
  int check = -1;
  const std::string qc = Shell("qpdf --check '" + file + "'", &check);
  EXPECT_EQ(check, 0) << qc;

  const std::vector<Char> want = EngineChars(f, 72, 144);
  const std::vector<Char> got = StextChars(file);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].c, want[i].c) << i;
    EXPECT_NEAR(got[i].x, want[i].x, 0.5) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 0.5) << i;
  }
  // The supplementary character comes back as text.
  const std::string text = Shell("pdftotext -q '" + file + "' -");
  EXPECT_NE(text.find("\xF0\xA0\xAE\x9F"), std::string::npos) << text;
  const std::string fonts = Shell("pdffonts '" + file + "'");
  EXPECT_NE(fonts.find("IPAexGothic"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
  // Shown by the glyph id the face's cmap gives (fontTools).
  const std::string trace = Shell("mutool trace '" + file + "' 1");
  fptest::Match gm;
  ASSERT_TRUE(fptest::Search(trace, "unicode=\"\xF0\xA0\xAE\x9F\" glyph=\"([0-9]+)\"", &gm)) << trace;
  const std::string gid = Shell(std::string(TEXTPANE_PYTHON) +
                                " -c \"from fontTools.ttLib import TTFont;"
                                "t=TTFont('/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf');"
                                "print(t.getGlyphID(t.getBestCmap()[0x20B9F]))\"");
  EXPECT_EQ(gm[1].str() + "\n", gid);

  // Content: the 10.5-point underline is 0.5 points wide; the opacity is an
  // ExtGState /ca; the green background is nowhere.
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
  EXPECT_NE(qdf.find("0.5 w"), std::string::npos);
  EXPECT_NE(qdf.find("/ca 0.5"), std::string::npos) << qdf.substr(0, 3000);
  EXPECT_EQ(qdf.find("0 1 0 rg"), std::string::npos);
}

TEST(EbPdf, VerticalTextAndDoubledRectangle) {
  for (QXWritingMode::Mode mode : {QXWritingMode::TB_RL, QXWritingMode::LR_TB}) {
    EbFormatter f;
    f.setWritingMode(QXWritingMode(mode));
    f.setSize(QXSizeT<int32_t>(3000, 3000));
    f.appendText(u"縦書き", Face(210));
    f.appendText(u"文字", Face(420));
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("v.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(f, 1440, 1440, 1, &rc);
    EXPECT_EQ(rc, 0);
    int check = -1;
    Shell("qpdf --check '" + file + "'", &check);
    EXPECT_EQ(check, 0);
    const std::vector<Char> got = StextChars(file);
    ASSERT_EQ(got.size(), 5u) << int(mode);
    if (mode == QXWritingMode::TB_RL) {
      // 10.5 and 21 points share one column axis: the ink of both sizes is
      // centred alike (the glyphs differ; a column off its axis is 5 points out).
      const std::vector<int32_t> cells = f.getGlyphPositions(f.getLines()[0]);
      const double split = 72 + cells[3] / 20.0;
      const std::vector<double> small = InkBox(file, 150, 72, 100, split - 72);
      const std::vector<double> big = InkBox(file, 150, split, 100, 60);
      ASSERT_EQ(small.size(), 4u);
      ASSERT_EQ(big.size(), 4u);
      EXPECT_NEAR((small[0] + small[2]) / 2, (big[0] + big[2]) / 2, 1.5);
      EXPECT_GT(big[2] - big[0], 1.6 * (small[2] - small[0]));
      // One column: inline positions follow the engine's downwards.
      const EbLine line = f.getLines()[0];
      const std::vector<int32_t> pos = f.getGlyphPositions(line);
      for (size_t k = 1; k < got.size(); ++k) EXPECT_GT(got[k].y, got[k - 1].y);
      EXPECT_NEAR(got[1].y - got[0].y, (pos[1] - pos[0]) / 20.0, 0.5);
      const std::string fonts = Shell("pdffonts '" + file + "'");
      EXPECT_NE(fonts.find("Identity-V"), std::string::npos) << fonts;
    } else {
      // Twice as wide a rectangle doubles the inline distances.
      PL_ERROR rc2 = -1;
      const std::string f2 = tmp.path("w.pdf");
      std::ofstream(f2, std::ios::binary) << WritePdf(f, 1440, 1440, 2, &rc2);
      const std::vector<Char> wide = StextChars(f2);
      ASSERT_EQ(wide.size(), got.size());
      EXPECT_NEAR(wide[4].x - wide[0].x, 2 * (got[4].x - got[0].x), 0.5);
    }
  }
}

TEST(EbPdf, NothingToDrawWritesNothing) {
  EbFormatter empty;
  empty.setSize(QXSizeT<int32_t>(2000, 2000));
  EbFormatter zero;
  zero.appendText(u"abc", Face(200));
  zero.setSize(QXSizeT<int32_t>(0, 2000));
  for (EbFormatter* f : {&empty, &zero}) {
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("e.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(*f, 0, 0, 1, &rc);
    EXPECT_EQ(rc, 0);
    const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
    EXPECT_EQ(qdf.find(" Tf"), std::string::npos);
    EXPECT_EQ(qdf.find(" cm"), std::string::npos);
  }
}

TEST(EbPdf, PitchCentresCharactersInTheirCells) {
  // A pitch of 240 twips: a 180-wide character stands 30 twips into its cell.
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(2400, 2000));
  f.appendText(u"ああ", Face(180));
  f.setTextPitch(240);
  Tmp tmp;
  PL_ERROR rc = -1;
  const std::string file = tmp.path("p.pdf");
  std::ofstream(file, std::ios::binary) << WritePdf(f, 0, 0, 1, &rc);
  const std::vector<Char> got = StextChars(file);
  ASSERT_EQ(got.size(), 2u);
  const int32_t cell0 = f.getGlyphPositions(f.getLines()[0])[0];
  EXPECT_NEAR(got[0].x, (cell0 + 30) / 20.0, 0.05);
  EXPECT_NEAR(got[1].x - got[0].x, 12.0, 0.05);
  // Upright glyphs: the ink stands on the baseline, not hanging below it.
  const double base = f.getBaseline(0) / 20.0;
  const std::vector<double> ink = InkBox(file, 0, 0, 100, 40);
  ASSERT_EQ(ink.size(), 4u);
  EXPECT_LT(ink[3], base + 1.5);
  EXPECT_LT(ink[1], base - 6);
}

// The page content as qpdf writes it uncompressed.
std::string Content(const std::string& file) {
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
  const size_t at = qdf.find("%% Contents for page 1");
  if (at == std::string::npos) return qdf;
  const size_t st = qdf.find("stream\n", at), end = qdf.find("endstream", at);
  return st == std::string::npos || end == std::string::npos ? qdf : qdf.substr(st + 7, end - st - 7);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(EbPdf, UnderlineWidthAndDepth) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(4000, 2000));
  EbAttr a = Face(210);
  a.m_underlineColor = QXColor(0x0000FFu);
  f.appendText(u"下線", a);
  Tmp tmp;
  PL_ERROR rc = -1;
  const std::string file = tmp.path("u.pdf");
  std::ofstream(file, std::ios::binary) << WritePdf(f, 0, 0, 1, &rc);
  EXPECT_EQ(rc, 0);
  const std::string content = Content(file);
  EXPECT_NE(content.find("0.5 w"), std::string::npos) << content;
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(content, R"re(([-0-9.]+) ([-0-9.]+) m ([-0-9.]+) ([-0-9.]+) l S)re", &m))
      << content;
  // y is negated in the writer's top-left space: 26 twips below the baseline.
  const double want = -(f.getBaseline(0) + 26) / 20.0;
  EXPECT_NEAR(std::stod(m[2].str()), want, 1e-3) << content;
  EXPECT_NEAR(std::stod(m[4].str()), want, 1e-3) << content;
  EXPECT_NEAR(std::stod(m[3].str()) - std::stod(m[1].str()), 2 * 210 / 20.0, 1e-3) << content;
}

TEST(EbPdf, TextsFollowTheGuiFaceOfTheirTime) {
  // A face no font has stands for the GUI face: what one text learnt of its font (the measuring
  // font, the family named in the PDF, the character set) holds for the next only while the GUI
  // face stays.
  struct Case {
    const char16_t* gui;
    const char* family;
    bool cjk;
  };
  const Case kCases[] = {{u"DejaVu Sans", "DejaVuSans", false},
                         {u"IPAexGothic", "IPAexGothic", true},
                         {u"DejaVu Sans", "DejaVuSans", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.family);
    gdi::setGuiFont(c.gui, 0);
    const EbAttr a = Face(200, u"NoSuchFaceAnywhere");
    EXPECT_EQ(a.isCJKCharSet(), c.cjk);
    EbFormatter f;
    f.setSize(QXSizeT<int32_t>(4000, 2000));
    f.appendText(u"ab", a);
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("o.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(f, 0, 0, 1, &rc);
    EXPECT_EQ(rc, 0);
    const std::string fonts = Shell("pdffonts '" + file + "'");
    EXPECT_NE(fonts.find(c.family), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(c.cjk ? "DejaVuSans" : "IPAexGothic"), std::string::npos) << fonts;
  }
  gdi::setGuiFont(u"IPAexGothic", 0);
}

TEST(EbPdf, OpacityIsSetAgainOnlyWithTheColour) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(4000, 2000));
  EbAttr a = Face(200), b = Face(200), c = Face(200);
  b.setOpacity(0.5f);
  c.setOpacity(0.25f);
  c.m_textColor = QXColor(0xFF0000u);
  f.appendText(u"a", a);
  f.appendText(u"b", b);
  f.appendText(u"c", c);
  Tmp tmp;
  PL_ERROR rc = -1;
  const std::string file = tmp.path("o.pdf");
  std::ofstream(file, std::ios::binary) << WritePdf(f, 0, 0, 1, &rc);
  const std::string content = Content(file);
  EXPECT_EQ(Count(content, " gs"), 2u) << content;
  EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
  EXPECT_NE(qdf.find("/ca 0.25"), std::string::npos) << qdf.substr(0, 2000);
  EXPECT_EQ(qdf.find("/ca 0.5"), std::string::npos);
}

TEST(EbPdf, ReversedModesAreTurnedInsideTheRectangle) {
  for (QXWritingMode::Mode mode : {QXWritingMode::RL_BT, QXWritingMode::BT_LR}) {
    EbFormatter f;
    f.setWritingMode(QXWritingMode(mode));
    f.setSize(QXSizeT<int32_t>(3000, 3000));
    f.appendText(u"逆さ", Face(240));
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("r.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(f, 1440, 1440, 1, &rc);
    EXPECT_EQ(rc, 0);
    int check = -1;
    Shell("qpdf --check '" + file + "'", &check);
    EXPECT_EQ(check, 0);
    const std::vector<Char> got = StextChars(file);
    ASSERT_EQ(got.size(), 2u) << int(mode);
    // Far corner first: the text runs back from the rectangle's bottom
    // right, and its ink stays inside the rectangle.
    const std::vector<double> ink = InkBox(file, 0, 0, 595, 842);
    ASSERT_EQ(ink.size(), 4u);
    EXPECT_GT(ink[0], 72 - 0.5);
    EXPECT_GT(ink[1], 72 - 0.5);
    EXPECT_LT(ink[2], 72 + 150 + 0.5);
    EXPECT_LT(ink[3], 72 + 150 + 0.5);
    if (mode == QXWritingMode::RL_BT) {
      EXPECT_LT(got[1].x, got[0].x);
      EXPECT_NEAR(got[0].x, 72 + 150 - f.getGlyphPositions(f.getLines()[0])[0] / 20.0, 0.5);
      EXPECT_NEAR(got[0].y, 72 + 150 - f.getBaseline(0) / 20.0, 0.5);
    } else {
      EXPECT_LT(got[1].y, got[0].y);
    }
  }
}

// A face the font service does not know gives way to the GUI face; the
// supplementary character's glyph id comes from that same face.
TEST(EbPdf, SupplementaryGlyphOfASubstitutedFace) {
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(4000, 2000));
  f.appendText(u"\U00020B9F", Face(240, u"NoSuchFaceAnywhere"));
  Tmp tmp;
  PL_ERROR rc = -1;
  const std::string file = tmp.path("s.pdf");
  std::ofstream(file, std::ios::binary) << WritePdf(f, 0, 0, 1, &rc);
  ASSERT_EQ(rc, 0);
  const std::string fonts = Shell("pdffonts '" + file + "'");
  EXPECT_NE(fonts.find("IPAexGothic"), std::string::npos) << fonts;
  const std::string trace = Shell("mutool trace '" + file + "' 1");
  fptest::Match gm;
  ASSERT_TRUE(fptest::Search(trace, "glyph=\"([0-9]+)\"", &gm)) << trace;
  const std::string gid = Shell(std::string(TEXTPANE_PYTHON) +
                                " -c \"from fontTools.ttLib import TTFont;"
                                "t=TTFont('/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf');"
                                "print(t.getGlyphID(t.getBestCmap()[0x20B9F]))\"");
  EXPECT_EQ(gm[1].str() + "\n", gid);
}

// Where a point of the area (inline i, block b, twips) lands on the page
// (twips) for the area drawn one to one at (left, top).
struct AreaMap {
  QXWritingMode mode;
  double left, top, width, height;
  void toPage(double i, double b, double& x, double& y) const {
    const bool vertical = mode.isVertical();
    const bool turned = mode == QXWritingMode(QXWritingMode::RL_BT) || mode == QXWritingMode(QXWritingMode::BT_LR);
    double ax = vertical ? width - b : i, ay = vertical ? i : b;
    if (turned) ax = width - ax, ay = height - ay;
    x = left + ax;
    y = top + ay;
  }
};

// Bounds of the pixels darker than mid grey inside a rectangle of pixels:
// x0, y0, x1, y1 (exclusive); empty when there are none.
std::vector<int> DarkBox(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int l = 1 << 20, t = 1 << 20, r = -1, b = -1;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      const int grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      if (grey >= 128) continue;
      l = std::min(l, x), r = std::max(r, x + 1), t = std::min(t, y), b = std::max(b, y + 1);
    }
  if (r < 0) return {};
  return {l, t, r, b};
}

EbFormatter LinesSample(QXWritingMode mode) {
  EbFormatter f;
  f.setWritingMode(mode);
  f.setSize(QXSizeT<int32_t>(3600, 3600));
  f.setMargin(QXRectT<int32_t>(100, 100, 100, 100));
  EbAttr a = Face(240), b = Face(320);
  b.m_underlineColor = QXColor(0x000000u);
  f.appendText(u"一行目はAbcと漢字", a);
  f.appendText(u"\n下線", b);
  f.appendText(u"つきの行、\n三行目(です)", a);
  return f;
}

// The same formatter through the PDF writer (rendered by pdftoppm) and
// through the device context over cairo, both at 150 dpi: each line's ink
// lies within one pixel.
TEST(EbPdf, LineInkMatchesTheDrawing) {
  const double left = 720, top = 720;
  for (QXWritingMode::Mode m : {QXWritingMode::LR_TB, QXWritingMode::TB_RL, QXWritingMode::RL_BT, QXWritingMode::BT_LR}) {
    const QXWritingMode mode(m);
    SCOPED_TRACE(int(m));
    EbFormatter f = LinesSample(mode);
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("l.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(f, float(left), float(top), 1, &rc);
    ASSERT_EQ(rc, 0);
    const int px = int((left + 3600 + 720) * 150 / 1440);
    int prc = -1;
    const std::string out = Shell("pdftoppm -r 150 -png -singlefile -x 0 -y 0 -W " + std::to_string(px) + " -H " +
                                      std::to_string(px) + " '" + file + "' '" + tmp.path("p") + "'",
                                  &prc);
    ASSERT_EQ(prc, 0) << out;
    cairo_surface_t* pdfImage = cairo_image_surface_create_from_png(tmp.path("p.png").c_str());
    ASSERT_EQ(cairo_surface_status(pdfImage), CAIRO_STATUS_SUCCESS);

    cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(drawn);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    HDC dc = gdi::createContextForSurface(drawn, 150);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, 150, 150, nullptr);
    EbFormatter g = LinesSample(mode);
    g.draw(dc, QXRectT<float>(float(left), float(top), float(left + 3600), float(top + 3600)), nullptr, false);
    DeleteDC(dc);

    const AreaMap map{mode, left, top, 3600, 3600};
    const int32_t n = f.getLineCount();
    ASSERT_EQ(n, 3);
    double lineTop = f.getBefore();
    for (int32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const EbLine line = f.getLines()[size_t(i)];
      double x0, y0, x1, y1;
      map.toPage(0, lineTop, x0, y0);
      map.toPage(3600, lineTop + line.m_advance, x1, y1);
      lineTop += line.m_advance;
      auto pix = [](double twips) { return int(std::lround(twips * 150 / 1440)); };
      const int bx0 = pix(std::min(x0, x1)), by0 = pix(std::min(y0, y1));
      const int bx1 = pix(std::max(x0, x1)), by1 = pix(std::max(y0, y1));
      const std::vector<int> a = DarkBox(pdfImage, bx0, by0, bx1, by1), b = DarkBox(drawn, bx0, by0, bx1, by1);
      ASSERT_EQ(a.size(), 4u);
      ASSERT_EQ(b.size(), 4u);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[size_t(k)], b[size_t(k)], 1) << "edge " << k;
    }
    cairo_surface_destroy(drawn);
    cairo_surface_destroy(pdfImage);
  }
}

// A text far longer than its box, in every writing mode: the page renders as
// that of the lines that reach into the box alone (pdftoppm, compare), the
// text past them is not written (pdftotext) and layout stops just past the box.
TEST(EbPdf, TextPastTheBoxIsNeitherLaidOutNorWritten) {
  for (QXWritingMode::Mode m : {QXWritingMode::LR_TB, QXWritingMode::TB_RL, QXWritingMode::RL_BT, QXWritingMode::BT_LR}) {
    SCOPED_TRACE(int(m));
    const QXWritingMode mode(m);
    auto make = [&](const UnicodeString& text) {
      EbFormatter f;
      f.setWritingMode(mode);
      f.setSize(QXSizeT<int32_t>(2400, 2400));
      f.setMargin(QXRectT<int32_t>(100, 100, 100, 100));
      f.setVerticalAlign(ALIGN_CENTER);
      f.appendText(text, Face(300));
      return f;
    };
    UnicodeString text;
    for (int i = 0; i < 2000; ++i) text += UnicodeString::fromUTF8("長い行の折り返し W" + std::to_string(i) + " ");
    EbFormatter whole = make(text);
    Tmp tmp;
    PL_ERROR rc = -1;
    std::ofstream(tmp.path("whole.pdf"), std::ios::binary) << WritePdf(whole, 1440, 1440, 1, &rc);
    ASSERT_EQ(rc, 0);
    const size_t laidOut = whole.getLines().size();
    EXPECT_LT(laidOut, 12u);
    int check = -1;
    const std::string qc = Shell("qpdf --check '" + tmp.path("whole.pdf") + "'", &check);
    EXPECT_EQ(check, 0) << qc;

    EbFormatter lines = make(text);
    for (size_t i = 0; i < laidOut; ++i) lines.nextLine();
    const int32_t end = lines.getLines().back().nextLineStart();
    EbFormatter shorter = make(UnicodeString(text, 0, end));
    std::ofstream(tmp.path("cut.pdf"), std::ios::binary) << WritePdf(shorter, 1440, 1440, 1, &rc);
    ASSERT_EQ(rc, 0);
    for (const char* n : {"whole", "cut"})
      Shell("pdftoppm -r 72 -png -singlefile '" + tmp.path(n) + ".pdf' '" + tmp.path(n) + "'");
    const std::string ae =
        Shell("compare -metric AE '" + tmp.path("whole.png") + "' '" + tmp.path("cut.png") + "' null:");
    EXPECT_EQ(ae, "0");

    const std::string words = Shell("pdftotext -q '" + tmp.path("whole.pdf") + "' -");
    if (!mode.isVertical()) { EXPECT_NE(words.find("W0 "), std::string::npos) << words; }
    EXPECT_EQ(words.find("W100 "), std::string::npos);
    EXPECT_LT(words.size(), 1000u);
  }
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

std::vector<Word> BboxWords(const std::string& file) {
  std::vector<Word> out;
  const std::string html = Shell("pdftotext -q -bbox-layout '" + file + "' -");
  const fptest::Regex re(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (const fptest::Match& it : re.all(html))
    out.push_back({it[5].str(), std::stod(it[1].str()), std::stod(it[2].str()), std::stod(it[3].str()),
                   std::stod(it[4].str())});
  return out;
}

// pdftotext's word boxes in the horizontal modes: each word's inline ends lie
// within half a point of the engine's first glyph origin and last glyph end,
// and its box holds the engine's baseline.
TEST(EbPdf, WordBoxesFollowTheEngine) {
  for (QXWritingMode::Mode m : {QXWritingMode::LR_TB, QXWritingMode::RL_BT}) {
    const QXWritingMode mode(m);
    SCOPED_TRACE(int(m));
    EbFormatter f;
    f.setWritingMode(mode);
    f.setSize(QXSizeT<int32_t>(4000, 3000));
    f.setMargin(QXRectT<int32_t>(200, 100, 0, 0));
    f.appendText(u"Alpha Beta\nGamma delta", Face(240, u"DejaVu Sans"));
    f.appendText(u" Zeta", Face(360, u"DejaVu Sans"));
    Tmp tmp;
    PL_ERROR rc = -1;
    const std::string file = tmp.path("w.pdf");
    std::ofstream(file, std::ios::binary) << WritePdf(f, 1440, 1440, 1, &rc);
    ASSERT_EQ(rc, 0);
    const std::vector<Word> words = BboxWords(file);

    // The engine's words: runs between spaces and line ends.
    const AreaMap map{mode, 1440, 1440, 4000, 3000};
    std::vector<Word> want;
    const int32_t n = f.getLineCount();
    for (int32_t i = 0; i < n; ++i) {
      const EbLine line = f.getLines()[size_t(i)];
      const std::vector<int32_t> pos = f.getGlyphPositions(line);
      const int32_t B = f.getBaseline(i);
      int32_t p = line.m_start;
      bool open = false;
      for (size_t k = 0; k < pos.size() && int32_t(k) < line.m_charCount; ++k, p = f.getCharLimit(p)) {
        const UChar32 c = f.getChar(p);
        if (c == u' ' || c == u'\n') {
          open = false;
          continue;
        }
        double x0, y0, x1, y1;
        map.toPage(pos[k], B, x0, y0);
        map.toPage(pos[k] + line.m_widths[k], B, x1, y1);
        if (!open) want.push_back({"", 1e9, y0 / 20, -1e9, y0 / 20});
        open = true;
        Word& w = want.back();
        w.text += char(c);
        w.xMin = std::min({w.xMin, x0 / 20, x1 / 20});
        w.xMax = std::max({w.xMax, x0 / 20, x1 / 20});
      }
    }
    ASSERT_EQ(words.size(), want.size());
    for (const Word& w : want) {
      SCOPED_TRACE(w.text);
      auto it = std::find_if(words.begin(), words.end(), [&](const Word& g) { return g.text == w.text; });
      ASSERT_NE(it, words.end());
      EXPECT_NEAR(it->xMin, w.xMin, 0.5);
      EXPECT_NEAR(it->xMax, w.xMax, 0.5);
      EXPECT_LT(it->yMin, w.yMin);
      EXPECT_GT(it->yMax, w.yMin);
    }
  }
}


// The formatter written at 36 points from the page's top left into the file, without error, and
// checked by qpdf.
void WriteCheckedPdf(EbFormatter& f, const std::string& file) {
  PL_ERROR rc = -1;
  std::ofstream(file, std::ios::binary) << WritePdf(f, 720, 720, 1, &rc);
  ASSERT_EQ(rc, 0);
  int check = -1;
  const std::string qc = Shell("qpdf --check '" + file + "'", &check);
  EXPECT_EQ(check, 0) << qc;
}

// The text of page 1 in the content's order (pdftotext -raw), without line ends.
std::string ContentOrderText(const std::string& file) {
  std::string got = Shell("pdftotext -q -raw '" + file + "' -");
  got.erase(std::remove_if(got.begin(), got.end(), [](char c) { return c == '\n' || c == '\f'; }), got.end());
  return got;
}

// Characters the face lacks are drawn from the faces the system links for them, embedded
// as subsets, and every character comes back as itself: those from linked faces, and two
// that no installed face has (the face's missing glyph, one code for both). In vertical
// writing too (read in the content's order: pdftotext -raw, a character a line).
TEST(EbPdf, CharactersTheFaceLacksComeFromLinkedFaces) {
  const UnicodeString text(u"絵文字\U0001F600と\U00020BB7野家\u2E80\U0001E800\U0001E801x");
  std::string want;
  text.toUTF8String(want);
  for (const QXWritingMode::Mode mode : {QXWritingMode::LR_TB, QXWritingMode::TB_RL}) {
    for (const char16_t* face : {u"IPAGothic", u"IPAexMincho"}) {
      std::string family;
      UnicodeString(face).toUTF8String(family);
      SCOPED_TRACE(family + (mode == QXWritingMode::TB_RL ? ", vertical" : ""));
      EbFormatter f;
      f.setWritingMode(QXWritingMode(mode));
      f.setSize(QXSizeT<int32_t>(8000, 8000));
      f.appendText(text, Face(240, face));
      Tmp tmp;
      const std::string file = tmp.path("l.pdf");
      ASSERT_NO_FATAL_FAILURE(WriteCheckedPdf(f, file));
      EXPECT_EQ(ContentOrderText(file), want);
      const std::string fonts = Shell("pdffonts '" + file + "'");
      for (unsigned c : {0x1F600u, 0x20BB7u, 0x2E80u}) {
        SCOPED_TRACE(c);
        const std::string linked = fptest::LinkedFace(family, c, "postscriptname");
        ASSERT_FALSE(linked.empty());
        // "ABCDEF+Name ... emb sub uni": a subset, embedded, with its ToUnicode map.
        EXPECT_TRUE(fptest::Search(fonts, "[A-Z]{6}\\+" + linked + " .* yes +yes +yes ")) << fonts;
      }
    }
  }
}

// The ink of a region (points from the page's top left) of a page pdftoppm drew at 144 dpi:
// its box and its centre of mass, in points; none when the region is blank.
struct Ink {
  bool any = false;
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, cx = 0, cy = 0;
};

Ink InkIn(const std::string& png, double x, double y, double w, double h) {
  Ink ink;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return ink;
  }
  const int W = cairo_image_surface_get_width(s), H = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  double mass = 0;
  for (int py = std::max(0, int(y * 2)); py < std::min(H, int((y + h) * 2)); ++py)
    for (int px = std::max(0, int(x * 2)); px < std::min(W, int((x + w) * 2)); ++px) {
      uint32_t v;
      std::memcpy(&v, data + size_t(py) * size_t(stride) + size_t(px) * 4, 4);
      const double dark = 255 - ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) / 3.0;
      if (dark < 64) continue;
      ink.any = true;
      ink.x0 = std::min(ink.x0, px / 2.0), ink.x1 = std::max(ink.x1, (px + 1) / 2.0);
      ink.y0 = std::min(ink.y0, py / 2.0), ink.y1 = std::max(ink.y1, (py + 1) / 2.0);
      mass += dark, ink.cx += dark * (px + 0.5) / 2, ink.cy += dark * (py + 0.5) / 2;
    }
  if (mass > 0) ink.cx /= mass, ink.cy /= mass;
  cairo_surface_destroy(s);
  return ink;
}

// The centre of mass within the ink's box, as fractions of its width and height from its middle.
std::pair<double, double> Lean(const Ink& ink) {
  return {(ink.cx - (ink.x0 + ink.x1) / 2) / (ink.x1 - ink.x0), (ink.cy - (ink.y0 + ink.y1) / 2) / (ink.y1 - ink.y0)};
}

// The vertical origin of a face in thousandths of its em, as fontTools reads its tables:
// VORG's default, else the hhea ascender.
int FaceVerticalOrigin(const std::string& postScriptName) {
  const std::string file = Shell("fc-list ':postscriptname=" + postScriptName + "' file | head -n 1 | sed 's/: *$//'");
  const std::string out = Shell(std::string(TEXTPANE_PYTHON) +
                                " -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
                                "p=sys.argv[1].strip()\nn=0\n"
                                "if p.endswith('.ttc'):\n"
                                " from fontTools.ttLib import TTCollection\n"
                                " n=[i for i,f in enumerate(TTCollection(p).fonts) if f['name'].getDebugName(6)==sys.argv[2]][0]\n"
                                "t=TTFont(p,fontNumber=n)\n"
                                "o=t['VORG'].defaultVertOriginY if 'VORG' in t else t['hhea'].ascent\n"
                                "print(round(o*1000/t['head'].unitsPerEm))\" '" +
                                file + "' '" + postScriptName + "'");
  return std::atoi(out.c_str());
}

struct VerticalMetrics {
  std::string face;        // the base font without its subset tag
  int dw2 = 0;             // DW2's vy (880 where the font gives none)
  std::vector<int> vys;    // W2's vy of every code
};

// The vertical metrics of every CIDFont of the file with a vertical origin (qpdf's plain form).
std::vector<VerticalMetrics> VerticalFonts(const std::string& file) {
  std::vector<VerticalMetrics> out;
  const std::string qdf = Shell("qpdf --qdf --object-streams=disable '" + file + "' -");
  size_t at = 0;
  for (size_t end; (end = qdf.find("endobj", at)) != std::string::npos; at = end + 6) {
    const std::string obj = qdf.substr(at, end - at);
    const size_t dw2 = obj.find("/DW2"), base = obj.find("/BaseFont /");
    if (dw2 == std::string::npos || base == std::string::npos) continue;
    VerticalMetrics m;
    m.face = obj.substr(base + 11, obj.find_first_of(" \n", base + 11) - base - 11);
    if (m.face.size() > 7 && m.face[6] == '+') m.face.erase(0, 7);
    std::istringstream(obj.substr(obj.find('[', dw2) + 1)) >> m.dw2;
    // W2: "c [w vx vy ...]" or "first last w vx vy".
    const size_t w2 = obj.find("/W2");
    if (w2 != std::string::npos) {
      std::string body = obj.substr(obj.find('[', w2) + 1);
      std::vector<std::string> tokens;
      int depth = 0;
      std::string token;
      for (char c : body) {
        if (c == '[' || c == ']' || std::isspace(static_cast<unsigned char>(c))) {
          if (!token.empty()) tokens.push_back(token), token.clear();
          if (c == '[') ++depth, tokens.push_back("[");
          if (c == ']') {
            if (depth == 0) break;
            --depth, tokens.push_back("]");
          }
        } else {
          token += c;
        }
      }
      for (size_t i = 0; i < tokens.size();) {
        if (i + 1 < tokens.size() && tokens[i + 1] == "[") {
          size_t k = i + 2, n = 0;
          for (; k < tokens.size() && tokens[k] != "]"; ++k, ++n)
            if (n % 3 == 2) m.vys.push_back(std::atoi(tokens[k].c_str()));
          i = k + 1;
        } else {
          if (i + 4 < tokens.size()) m.vys.push_back(std::atoi(tokens[i + 4].c_str()));
          i += 5;
        }
      }
    }
    out.push_back(m);
  }
  return out;
}

// Vertical writing as the screen shows it: each character stands in its cell, whether its face
// has it or a linked face does, in the BMP or past it; an emoji stands upright as on a
// horizontal line; the vertical fonts give each code the vertical origin of its face, and the
// text comes back in reading order.
TEST(EbPdf, VerticalCharactersOfEveryFaceStandInTheirCells) {
  struct Case {
    const char16_t* text;
    bool emoji;
  };
  const Case kCases[] = {{u"あ丄い", false},
                         {u"あ㐅い", false},
                         {u"あ\U00020BB7い\U00020BB7う", false},
                         {u"あ\U0001F600い", true},
                         {u"あうい", false}};
  for (const Case& c : kCases) {
    std::string text;
    UnicodeString(c.text).toUTF8String(text);
    SCOPED_TRACE(text);
    EbFormatter f;
    f.setWritingMode(QXWritingMode(QXWritingMode::TB_RL));
    f.setSize(QXSizeT<int32_t>(3000, 8000));
    f.appendText(c.text, Face(480, u"ＭＳ 明朝"));
    Tmp tmp;
    const std::string file = tmp.path("v.pdf");
    ASSERT_NO_FATAL_FAILURE(WriteCheckedPdf(f, file));
    EXPECT_EQ(ContentOrderText(file), text);

    Shell("pdftoppm -r 144 -png -singlefile '" + file + "' '" + file + "'");
    const EbLine line = f.getLines()[0];
    const std::vector<int32_t> pos = f.getGlyphPositions(line);
    ASSERT_EQ(int32_t(pos.size()), line.m_charCount);
    Ink emoji;
    for (size_t k = 0; k < pos.size(); ++k) {
      SCOPED_TRACE(k);
      const double top = 36 + pos[k] / 20.0, bottom = 36 + (pos[k] + line.m_widths[k]) / 20.0;
      const Ink ink = InkIn(file + ".png", 36, top, 150, bottom - top);
      ASSERT_TRUE(ink.any);
      // Clear of both ends of the cell: nothing of it in a neighbour's, nothing of one in it.
      EXPECT_GT(ink.y0, top + 0.4);
      EXPECT_LT(ink.y1, bottom - 0.4);
      if (k == 1) emoji = ink;
    }
    if (c.emoji) {
      // Upright: its ink leans as the same glyph's does on a horizontal line.
      EbFormatter h;
      h.setSize(QXSizeT<int32_t>(3000, 3000));
      h.appendText(u"\U0001F600", Face(480, u"ＭＳ 明朝"));
      const std::string flat = tmp.path("h.pdf");
      ASSERT_NO_FATAL_FAILURE(WriteCheckedPdf(h, flat));
      Shell("pdftoppm -r 144 -png -singlefile '" + flat + "' '" + flat + "'");
      const Ink upright = InkIn(flat + ".png", 36, 36, 150, 150);
      ASSERT_TRUE(upright.any);
      const auto [ux, uy] = Lean(upright);
      const auto [vx, vy] = Lean(emoji);
      ASSERT_GT(std::abs(uy), 0.02) << "the glyph leans too little to tell its way up";
      EXPECT_NEAR(vx, ux, 0.015);
      EXPECT_NEAR(vy, uy, 0.015);
      EXPECT_NEAR(emoji.x1 - emoji.x0, upright.x1 - upright.x0, 1.0);
      EXPECT_NEAR(emoji.y1 - emoji.y0, upright.y1 - upright.y0, 1.0);
    }
    // Every code of a vertical font stands from its face's vertical origin.
    const std::vector<VerticalMetrics> fonts = VerticalFonts(file);
    ASSERT_FALSE(fonts.empty());
    for (const VerticalMetrics& m : fonts) {
      SCOPED_TRACE(m.face);
      const int origin = FaceVerticalOrigin(m.face);
      ASSERT_GT(origin, 0);
      EXPECT_EQ(m.dw2, origin);
      for (int vy : m.vys) EXPECT_EQ(vy, origin);
    }
  }
}

}  // namespace

}  // namespace pdf_output_test
#endif
