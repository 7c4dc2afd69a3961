// The PDF canvas through the real writer: content operators read back with
// qpdf, pages rendered with poppler and compared with the GDI canvas.
#include "pageobjects/pw_pdf_canvas.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_document.h"
#include "pdfwriter/page_bounds.h"
#include "foundation/resource_strings.h"
#include "fptest/regex.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_text_object.h"
#include "pdfmaker/pl_api.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "one_row_png.h"

#ifdef TEXTPANE_HAVE_PDF
#include "textpane/eb_formatter.h"
#endif

namespace pdf_canvas_test {

namespace {

using Draw = std::function<void(CPWCanvas&)>;

// One output page of A4 per drawing, each drawn on its own PDF canvas.
bool WritePages(const std::string& path, const std::vector<Draw>& pages, CPWPdfCreator** keep = nullptr) {
  static CPWAllPageBounds* bounds = nullptr;
  static CPWPdfSettings* settings = nullptr;
  delete bounds;
  delete settings;
  bounds = new CPWAllPageBounds;
  settings = new CPWPdfSettings;
  for (size_t i = 0; i < pages.size(); ++i)
    bounds->AddPageBounds(0, PWFloatRect{0, 0, 595, 842}, PWFloatRect{0, 0, 595, 842}, {}, {}, {});
  auto* creator = new CPWPdfCreator(bounds, settings);
  bool ok = creator->Initialize() && creator->SetupDocument() &&
            creator->OpenPdf(icu::UnicodeString::fromUTF8(path));
  for (size_t i = 0; ok && i < pages.size(); ++i) {
    const int page = static_cast<int>(i + 1);
    ok = creator->AddPage(page);
    pl_PushState(creator->m_pPdf);
    creator->SetPageTransform(page, 0);
    {
      CPWPdfCanvas canvas(*creator);
      pages[i](canvas);
    }
    pl_PopState(creator->m_pPdf);
    ok = ok && !creator->HasError();
  }
  if (ok) ok = creator->ClosePdf();
  ok = creator->Finish() && ok;
  if (keep)
    *keep = creator;
  else
    delete creator;
  return ok;
}

// The content streams of the pages, uncompressed, in page order.
std::vector<std::string> PageContents(const std::string& pdf) {
  const std::string qdf = doctest::RunTool("qpdf --qdf --object-streams=disable '" + pdf + "' -").output;
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    at = qdf.find("%% Contents for page ", at);
    if (at == std::string::npos) break;
    const size_t s = qdf.find("stream\n", at);
    const size_t e = qdf.find("endstream", s);
    out.push_back(qdf.substr(s + 7, e - s - 7));
    at = e;
  }
  return out;
}

// The operators of a content stream with their operands.
struct Op {
  std::vector<double> args;
  std::string name;
};
std::vector<Op> Ops(const std::string& content) {
  std::vector<Op> ops;
  std::istringstream in(content);
  std::string token;
  Op cur;
  while (in >> token) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end && *end == 0 && !token.empty()) {
      cur.args.push_back(v);
    } else if (token[0] == '/' || token[0] == '[' || token[0] == ']') {
      cur.args.clear();  // names and arrays: only the operator matters here
    } else {
      cur.name = token;
      ops.push_back(cur);
      cur = Op{};
    }
  }
  return ops;
}

class PdfCanvasTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!doctest::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  }
  doctest::FakeApp app;
  doctest::TempDir dir;
};

TEST_F(PdfCanvasTest, EveryObjectClassOnItsOwnPage) {
  CPWRectObject rect(false, 1, RECT{1000, 1000, 5000, 3000});
  rect.SetLineStyle(1);  // dotted, 15 twips, round caps
  CPWEllipseObject ellipse(false, 2, RECT{1000, 1000, 5000, 3000});
  ellipse.SetFillColor(0x00FF00);
  CPWTapeObject tape(false, 3, RECT{1000, 1000, 5000, 1400});
  CPWLineObject line(false, 4, 500, 500, 6000, 4000);
  CPWCurveObject curve(false, 5, PWOBJ_CURVE, {{500, 500}, {3000, 4000}, {6000, 500}});
  CPWPolyLineObject poly(false, 6, {{500, 500}, {4000, 800}, {3000, 3000}});
  CPWConnectorObject connector(false, 7, {{500, 500}, {2000, 500}, {2000, 3000}});
  CPWCheckObject check(8, RECT{1000, 1000, 2000, 2000});
  std::vector<CPWObject*> objects = {&rect, &ellipse, &tape, &line, &curve, &poly, &connector, &check};
  std::vector<Draw> pages;
  for (CPWObject* o : objects) pages.push_back([o](CPWCanvas& c) { o->Draw(c); });
  const std::string pdf = dir.file("classes.pdf");
  ASSERT_TRUE(WritePages(pdf, pages));
  const auto check_ = doctest::RunTool("qpdf --check '" + pdf + "'");
  EXPECT_EQ(check_.exitCode, 0) << check_.output;
  const std::vector<std::string> contents = PageContents(pdf);
  ASSERT_EQ(contents.size(), objects.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    // Every page paints something, and its saved states balance.
    const std::vector<Op> ops = Ops(contents[i]);
    int depth = 0, paints = 0;
    for (const Op& op : ops) {
      depth += op.name == "q" ? 1 : op.name == "Q" ? -1 : 0;
      EXPECT_GE(depth, 0);
      paints += op.name == "S" || op.name == "s" || op.name == "f" || op.name == "B" || op.name == "b";
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GT(paints, 0) << contents[i];
  }
  // The dotted 15-twip rectangle with round caps.
  EXPECT_NE(contents[0].find("0.75 w"), std::string::npos) << contents[0];
  EXPECT_TRUE(fptest::Search(contents[0], "\\[\\s*0\\s+1\\.5\\s*\\]\\s*0\\s+d")) << contents[0];
  EXPECT_NE(contents[0].find("1 J"), std::string::npos) << contents[0];
}

TEST_F(PdfCanvasTest, PaintingOperatorsOpacityAndClosedPaths) {
  const POINT tri[3] = {{1000, 1000}, {3000, 1000}, {2000, 2500}};
  auto shape = [&](int32_t fill, int32_t line, float opacity, bool closed) {
    return [=](CPWCanvas& c) {
      c.SaveState();
      c.SetBrush(fill);
      c.SetPen(0, 30, line, 0x200);
      c.BeginPath();
      if (closed)
        c.Polygon(tri, 3);
      else
        c.Polyline(tri, 3);
      c.EndPath();
      c.FillStrokePath(opacity, nullptr);
      c.RestoreState();
    };
  };
  const std::vector<Draw> pages = {
      shape(-1, -1, 1.0f, true),       // nothing: n
      shape(0xFF, -1, 0.5f, false),    // translucent fill
      shape(0xFF, -1, 1.0f, false),    // opaque fill
      shape(-1, 0, 1.0f, true),        // closed outline: s
      shape(-1, 0, 1.0f, false),       // open outline: S
      shape(0xFF, 0, 1.0f, true),      // closed, filled and outlined: b
      shape(0xFF, 0, 1.0f, false),     // open, filled and outlined: B
  };
  const std::string pdf = dir.file("ops.pdf");
  ASSERT_TRUE(WritePages(pdf, pages));
  EXPECT_EQ(doctest::RunTool("qpdf --check '" + pdf + "'").exitCode, 0);
  const std::vector<std::string> c = PageContents(pdf);
  ASSERT_EQ(c.size(), pages.size());
  auto last = [](const std::string& s) {
    const std::vector<Op> ops = Ops(s);
    std::string painted;
    for (const Op& op : ops)
      if (op.name == "n" || op.name == "f" || op.name == "s" || op.name == "S" || op.name == "b" ||
          op.name == "B")
        painted += op.name;
    return painted;
  };
  EXPECT_EQ(last(c[0]), "n");
  EXPECT_EQ(last(c[1]), "f");
  EXPECT_EQ(last(c[3]), "s");
  EXPECT_EQ(last(c[4]), "S");
  // The writer spells b as a closed fill followed by the closed outline.
  EXPECT_TRUE(last(c[5]) == "b" || last(c[5]) == "fS") << c[5];
  if (last(c[5]) == "fS") {
    EXPECT_TRUE(fptest::Search(c[5], "h\\s+f[\\s\\S]*h\\s+S")) << c[5];
  }
  EXPECT_EQ(last(c[6]), "B");
  // The translucent fill sits in its own saved state with an alpha of 0.5; the
  // opaque one selects no graphics state.
  EXPECT_TRUE(fptest::Search(c[1], "q\\s+/[A-Za-z0-9]+ gs[^Q]*f\\s+Q")) << c[1];
  EXPECT_EQ(c[2].find(" gs"), std::string::npos) << c[2];
  const std::string qdf = doctest::RunTool("qpdf --qdf --object-streams=disable '" + pdf + "' -").output;
  EXPECT_TRUE(fptest::Search(qdf, "/ca 0\\.5\\b")) << "no /ca 0.5";
}

TEST_F(PdfCanvasTest, EllipseQuarterArcs) {
  const std::string pdf = dir.file("ellipse.pdf");
  ASSERT_TRUE(WritePages(pdf, {[](CPWCanvas& c) {
                c.SaveState();
                c.SetBrush(-1);
                c.SetPen(0, 15, 0, 0x2000);
                c.Ellipse(RECT{0, 0, 2000, 1000});
                c.FillStrokePath(1.0f, nullptr);
                c.RestoreState();
              }}));
  const std::vector<std::string> c = PageContents(pdf);
  ASSERT_EQ(c.size(), 1u);
  // The page system: the writer's cm, then points with y turned.
  const std::vector<Op> ops = Ops(c[0]);
  double ty = 0;
  std::vector<std::pair<double, double>> pts;
  bool inPath = false;
  for (const Op& op : ops) {
    if (op.name == "cm" && op.args.size() == 6) ty += op.args[5];
    if (op.name == "m") {
      inPath = true;
      pts.push_back({op.args[0], op.args[1]});
    } else if (inPath && op.name == "c") {
      for (int i = 0; i < 6; i += 2) pts.push_back({op.args[i], op.args[i + 1]});
    } else if (inPath) {
      break;
    }
  }
  ASSERT_EQ(pts.size(), 13u) << c[0];
  // In the writer's top-left coordinates (y down from the top of the page).
  auto at = [&](size_t i) { return std::make_pair(pts[i].first, 842.0 - (ty + pts[i].second)); };
  const std::pair<double, double> expected[] = {{0, 25}, {50, 0}, {100, 25}, {50, 50}, {0, 25}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(at(static_cast<size_t>(3 * k)).first, expected[k].first, 1e-3);
    EXPECT_NEAR(at(static_cast<size_t>(3 * k)).second, expected[k].second, 1e-3);
  }
  // Control offset trunc(0.5523 * 1000) twips = 27.6 pt from the middle.
  EXPECT_NEAR(at(1).second, 25 - 13.8, 1e-3);
  EXPECT_NEAR(at(2).first, 50 - 27.6, 1e-3);
  EXPECT_EQ(c[0].find(" h\n"), std::string::npos);
}

TEST_F(PdfCanvasTest, ClipAndStateBracketsKeepTheClosedFlag) {
  CPWPdfCreator* creator = nullptr;
  const POINT square[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  bool closedInside = false, closedAfter = true;
  ASSERT_TRUE(WritePages(dir.file("clip.pdf"),
                         {[&](CPWCanvas& canvas) {
                           auto& c = static_cast<CPWPdfCanvas&>(canvas);
                           c.SaveState();
                           c.ResetClipRegion();
                           c.AddClipPolygon(square, 4);
                           c.SelectClipRegion();
                           closedInside = c.IsClosedPath();
                           c.RestoreState();
                           closedAfter = c.IsClosedPath();
                         }},
                         &creator));
  EXPECT_TRUE(closedInside);
  EXPECT_FALSE(closedAfter);
  EXPECT_FALSE(creator->HasError());
  delete creator;
  const std::vector<std::string> c = PageContents(dir.file("clip.pdf"));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(fptest::Search(c[0], "0 0 m[^W]*l\\s+W\\s+n")) << c[0];
}

TEST(PdfCanvas, TextErrorDetail) {
  EXPECT_EQ(CPWPdfCanvas::TextErrorDetail(u"short"), u"\n\"short\"");
  EXPECT_EQ(CPWPdfCanvas::TextErrorDetail(u"0123456789abcdefghijKLM"), u"\n\"0123456789abcdefghij...\"");
  EXPECT_EQ(CPWPdfCanvas::TextErrorDetail(u"0123456789abcdefghij"), u"\n\"0123456789abcdefghij\"");
}

// A white A4 page at 96 dpi drawn on by the GDI canvas, as the view does, kept as a PNG.
bool DrawOnScreenPage(const Draw& draw, const std::string& png) {
  const int w = 794, h = 1123;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, 96, 96, nullptr);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    draw(canvas);
  }
  DeleteDC(dc);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// The same scene drawn by the GDI canvas at 96 dpi and by the PDF canvas,
// rendered by poppler at 96 dpi.
TEST_F(PdfCanvasTest, RendersLikeTheGdiCanvas) {
  if (!doctest::HaveTool("pdftoppm") || !doctest::HaveTool("compare")) GTEST_SKIP() << "poppler or ImageMagick missing";
  CPWRectObject rect(false, 1, RECT{1440, 1440, 5760, 4320});
  rect.SetFillColor(0x0000FF);
  rect.SetLineWidth(3);
  CPWEllipseObject ellipse(false, 2, RECT{6000, 1440, 10000, 4320});
  ellipse.SetFillColor(0x00C000);
  CPWPolyLineObject poly(false, 3, {{1440, 6000}, {5000, 6500}, {3000, 9000}});
  poly.SetClosed(1);
  poly.SetFillColor(0xFF0000);
  CPWLineObject line(false, 4, 6000, 6000, 10000, 9000);
  line.SetLineWidth(5);
  CPWCheckObject check(5, RECT{1440, 10000, 4000, 12500});
  std::vector<CPWObject*> scene = {&rect, &ellipse, &poly, &line, &check};

  const std::string pdf = dir.file("scene.pdf");
  ASSERT_TRUE(WritePages(pdf, {[&](CPWCanvas& c) {
                for (CPWObject* o : scene) o->Draw(c);
              }}));
  ASSERT_EQ(doctest::RunTool("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + dir.file("pdf") + "'").exitCode, 0);

  ASSERT_TRUE(DrawOnScreenPage(
      [&](CPWCanvas& c) {
        for (CPWObject* o : scene) o->Draw(c);
      },
      dir.file("gdi.png")));

  const auto r = doctest::RunTool("compare -metric AE -fuzz 25% '" + dir.file("gdi.png") + "' '" +
                                  dir.file("pdf.png") + "' null: 2>&1");
  const long differing = std::atol(r.output.c_str());
  // Edges of the anti-aliased rendering differ; the shapes themselves agree.
  EXPECT_LT(differing, 3500) << r.output;
  // And the scene is really there: against a blank page most pixels differ.
  const auto blank = doctest::RunTool("convert -size 794x1123 xc:white '" + dir.file("blank.png") + "'");
  ASSERT_EQ(blank.exitCode, 0);
  const auto r2 = doctest::RunTool("compare -metric AE -fuzz 25% '" + dir.file("blank.png") + "' '" +
                                   dir.file("pdf.png") + "' null: 2>&1");
  EXPECT_GT(std::atol(r2.output.c_str()), 20000) << r2.output;
}

}  // namespace

#ifdef TEXTPANE_HAVE_PDF

namespace {

// Text goes through the text engine's PDF drawing and lands upright inside
// its rectangle of the page system.
// Record after record, a box of fixed text is written from the layout kept
// since an earlier page, a field box's value as it is: the pages are those
// written with nothing kept.
TEST_F(PdfCanvasTest, BoxesLaidOutOnEarlierPagesAreWrittenAsLaidOutAfresh) {
  CPWTextObject fixed(false, 1, RECT{1500, 1500, 6000, 3000});
  fixed.SetText(u"御請求書\n株式会社フォームペン 御中", false);
  CPWFieldBoxObject field(2, RECT{1500, 4000, 6000, 5000}, false, 1);
  const std::vector<const char16_t*> values = {u"山田太郎", u"佐藤花子", u"山田太郎", u"山田太郎", u"12,345"};
  auto write = [&](const std::string& name, bool fresh) {
    std::vector<Draw> pages;
    for (const char16_t* v : values)
      pages.push_back([&, v](CPWCanvas& c) {
        if (fresh) gdi::dropKeptDrawings();
        field.SetResultText(v);
        fixed.Draw(c);
        field.Draw(c);
      });
    const std::string pdf = dir.file(name);
    EXPECT_TRUE(WritePages(pdf, pages));
    return PageContents(pdf);
  };
  gdi::dropKeptDrawings();
  const std::vector<std::string> kept = write("kept.pdf", false);
  EXPECT_GT(gdi::keptTotals().answers, 0u);
  const std::vector<std::string> fresh = write("fresh.pdf", true);
  ASSERT_EQ(kept.size(), values.size());
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(kept[0], kept[2]);
  EXPECT_NE(kept[0], kept[1]);
  gdi::dropKeptDrawings();
}

TEST_F(PdfCanvasTest, TextInsideItsRectangle) {
  if (!doctest::HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  QxEditbox::EbFormatter f;
  f.setSize(QXCommonNS::QXSizeT<int32_t>(4000, 1000));
  QxEditbox::EbAttr attr;
  attr.setFaceName(u"IPAexGothic");
  attr.setFontSize(240);
  f.appendText(u"Formpen canvas", attr);
  const RECT box{2000, 3000, 6000, 4000};
  const std::string pdf = dir.file("text.pdf");
  CPWPdfCreator* creator = nullptr;
  ASSERT_TRUE(WritePages(pdf, {[&](CPWCanvas& c) {
                c.SaveState();
                c.DrawText(f, box);
                c.RestoreState();
              }},
              &creator));
  EXPECT_FALSE(creator->HasError());
  delete creator;
  EXPECT_EQ(doctest::RunTool("qpdf --check '" + pdf + "'").exitCode, 0);
  const std::string html = doctest::RunTool("pdftotext -bbox '" + pdf + "' -").output;
  const fptest::Regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<std::string> words;
  for (const fptest::Match& it : word.all(html)) {
    const fptest::Match& m = it;
    words.push_back(m[5].str());
    SCOPED_TRACE(m[5].str());
    // In points from the top of the page: inside (100, 150)-(300, 200).
    EXPECT_GE(std::stod(m[1].str()), 99);
    EXPECT_LE(std::stod(m[3].str()), 301);
    EXPECT_GE(std::stod(m[2].str()), 149);
    EXPECT_LE(std::stod(m[4].str()), 201);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"Formpen", "canvas"})) << html;
}

// A text the writer refuses to place (a rectangle of no width gives a matrix
// that cannot be undone) is recorded with the writer's message and the text's
// beginning.
TEST_F(PdfCanvasTest, FailedTextRecordsItsBeginning) {
  QxEditbox::EbFormatter f;
  f.setSize(QXCommonNS::QXSizeT<int32_t>(8000, 1000));
  QxEditbox::EbAttr attr;
  attr.setFaceName(u"IPAexGothic");
  attr.setFontSize(240);
  f.appendText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", attr);
  CPWPdfCreator* creator = nullptr;
  EXPECT_FALSE(WritePages(dir.file("missing.pdf"), {[&](CPWCanvas& c) {
                            c.SaveState();
                            c.DrawText(f, RECT{1000, 1000, 1000, 2000});
                            c.RestoreState();
                          }},
                          &creator));
  ASSERT_TRUE(creator->HasError());
  std::string text;
  creator->GetError().toUTF8String(text);
  delete creator;
  EXPECT_NE(text.find("\n\"ABCDEFGHIJKLMNOPQRST...\""), std::string::npos) << text;
  EXPECT_GT(text.find('\n'), 0u) << text;  // the writer's message comes first
}

}  // namespace
#endif

namespace {

std::string Fixture(const char* path) { return std::string(FORMPEN_SOURCE_DIR) + "/" + path; }

// Temporary files of the run go to the test's own folder.
struct TmpHere {
  std::string previous;
  bool had;
  explicit TmpHere(const std::string& dir) {
    const char* p = std::getenv("TMPDIR");
    had = p != nullptr;
    if (p) previous = p;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpHere() {
    if (had)
      setenv("TMPDIR", previous.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
};

size_t CountFiles(const std::string& dir, const std::string& extension) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == extension;
  return n;
}

TEST_F(PdfCanvasTest, PicturesWholeTrimmedAndConverted) {
  if (!doctest::HaveTool("pdfimages") || !doctest::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler tools missing";
  const std::string work = dir.file("tmp");
  std::filesystem::create_directories(work);
  TmpHere tmp(work);
  // Picture files of several formats, each loaded into a holder.
  const char* files[] = {"app/pageobjects/tests/data/quadrants.png", "kits/viewkit/tests/data/gradient.jpg",
                         "kits/viewkit/tests/data/palette.gif", "kits/viewkit/tests/data/true.bmp"};
  std::vector<std::unique_ptr<CPWImageHolder>> holders;
  for (const char* f : files) {
    holders.push_back(std::make_unique<CPWImageHolder>());
    ASSERT_EQ(holders.back()->LoadFromFile(icu::UnicodeString::fromUTF8(Fixture(f))), 1) << f;
  }
  const size_t bmpBefore = CountFiles(work, ".bmp");
  const RECT dest{1440, 1440, 1440 + 40 * 60, 1440 + 20 * 60};
  // The right half of the quadrants (green over yellow), in the picture's own units.
  const SIZE size = holders[0]->GetImageSize();
  const RECT right{size.cx / 2, 0, size.cx, size.cy};
  std::vector<Draw> pages;
  for (auto& h : holders) pages.push_back([&h, dest](CPWCanvas& c) {
      c.SaveState();
      c.DrawImage(*h, dest, nullptr);
      c.RestoreState();
    });
  pages.push_back([&](CPWCanvas& c) {
    c.SaveState();
    c.DrawImage(*holders[0], RECT{1440, 1440, 1440 + 1200, 1440 + 1200}, &right);
    c.RestoreState();
  });
  pages.push_back([&](CPWCanvas& c) {
    c.SaveState();
    c.DrawImageFile(*holders[1], dest);
    c.RestoreState();
  });
  const std::string pdf = dir.file("pictures.pdf");
  CPWPdfCreator* creator = nullptr;
  const bool written = WritePages(pdf, pages, &creator);
  std::string error;
  creator->GetError().toUTF8String(error);
  delete creator;
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(doctest::RunTool("qpdf --check '" + pdf + "'").exitCode, 0);
  // The trimmed part went through a temporary ".bmp" that is gone again.
  EXPECT_EQ(CountFiles(work, ".bmp"), bmpBefore);

  // Every picture at its own pixel size; the part at its share of them.
  const std::string list = doctest::RunTool("pdfimages -list '" + pdf + "'").output;
  std::vector<std::pair<int, std::string>> sizes;
  std::istringstream in(list);
  std::string lineText;
  while (std::getline(in, lineText)) {
    std::istringstream row(lineText);
    int page = 0, num = 0, w = 0, h = 0;
    std::string type;
    if (row >> page >> num >> type >> w >> h) sizes.push_back({page, std::to_string(w) + "x" + std::to_string(h)});
  }
  const std::vector<std::pair<int, std::string>> want = {{1, "40x20"}, {2, "64x32"}, {3, "16x8"},
                                                         {4, "16x8"},  {5, "20x20"}, {6, "64x32"}};
  EXPECT_EQ(sizes, want) << list;

  // The part shows green above yellow, nothing of the left half.
  ASSERT_EQ(doctest::RunTool("pdftoppm -r 72 -f 5 -l 5 -png -singlefile '" + pdf + "' '" + dir.file("part") + "'").exitCode, 0);
  const std::string pixels = doctest::RunTool("convert '" + dir.file("part.png") +
                                              "' -crop 1x1+102+87 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: && echo && "
                                              "convert '" + dir.file("part.png") +
                                              "' -crop 1x1+102+117 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:").output;
  EXPECT_EQ(pixels, "0,255,0\n255,255,0") << pixels;
}

// A picture larger than the image service decodes, or damaged, as a project
// brings it (opened when first asked for): the PDF output stops at it and the
// screen draws nothing there, both with the same text, which the window is
// given once however often the picture is drawn.
std::string U8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

TEST_F(PdfCanvasTest, PicturesThatDoNotOpenAreRefusedAlikeOnEveryCanvas) {
  const std::string work = dir.file("tmp");
  std::filesystem::create_directories(work);
  TmpHere tmp(work);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"50000 x 50000", pngtest::OneRowPng(50000, 50000), "画像が大きすぎます。"},
      {"wider than a surface", pngtest::OneRowPng(40000, 2), "画像が大きすぎます。"},
      {"rows missing", pngtest::OneRowPng(300, 300), "画像データを読み取れません。"},
      {"not a picture", std::string("\x89PNG\r\n\x1a\nnothing more"), "対応していない画像形式です。"},
  };
  std::vector<icu::UnicodeString> told;
  app.context.showMessageLater = [&told](const icu::UnicodeString& text) { told.push_back(text); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    told.clear();
    CPWImageHolder holder;
    {
      std::ofstream out(U8(holder.NewFile()), std::ios::binary);
      out << c.bytes;
    }
    holder.OpenImageLater();
    const icu::UnicodeString want = FormpenLoadString(22008) + u"\n" + icu::UnicodeString::fromUTF8(c.reason);
    const RECT dest{1440, 1440, 4320, 4320};
    for (bool seal : {false, true}) {
      CPWPdfCreator* creator = nullptr;
      EXPECT_FALSE(WritePages(dir.file("refused.pdf"), {[&](CPWCanvas& canvas) {
                                if (seal)
                                  canvas.DrawImageFile(holder, dest);
                                else
                                  canvas.DrawImage(holder, dest, nullptr);
                              }},
                              &creator));
      EXPECT_EQ(U8(creator->GetError()), U8(want + u"\n"));
      delete creator;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    HDC dc = gdi::createContextForSurface(s, 96);
    for (int repaint = 0; repaint < 3; ++repaint) {
      CPWGdiCanvas canvas(dc, nullptr);
      canvas.DrawImage(holder, RECT{0, 0, 64, 64}, nullptr);
    }
    DeleteDC(dc);
    cairo_surface_flush(s);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    EXPECT_EQ(pixels[32 * cairo_image_surface_get_stride(s) / 4 + 32] & 0xFFFFFF, 0xFFFFFFu);
    cairo_surface_destroy(s);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(U8(told[0]), U8(want));
  }
}

// A part of a picture with clear pixels, drawn over a red fill: in the PDF
// the fill shows through them as it does on the screen, and the opaque half
// covers it.
TEST_F(PdfCanvasTest, TrimmedClearPixelsShowWhatLiesUnder) {
  if (!doctest::HaveTool("pdftoppm") || !doctest::HaveTool("compare")) GTEST_SKIP() << "poppler or ImageMagick missing";
  CPWImageHolder holder;
  ASSERT_EQ(holder.LoadFromFile(icu::UnicodeString::fromUTF8(Fixture("app/pageobjects/tests/data/half_clear.png"))), 1);
  const SIZE size = holder.GetImageSize();
  // The middle half: blue on the left, clear on the right.
  const RECT middle{size.cx / 4, 0, size.cx * 3 / 4, size.cy};
  CPWRectObject under(false, 1, RECT{1200, 1200, 4080, 4080});
  under.SetFillColor(0x0000FF);
  const Draw scene = [&](CPWCanvas& c) {
    under.Draw(c);
    c.SaveState();
    c.DrawImage(holder, RECT{1440, 1440, 3840, 3840}, &middle);
    c.RestoreState();
  };
  const std::string pdf = dir.file("clear.pdf");
  ASSERT_TRUE(WritePages(pdf, {scene}));
  ASSERT_EQ(doctest::RunTool("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + dir.file("pdf") + "'").exitCode, 0);
  ASSERT_TRUE(DrawOnScreenPage(scene, dir.file("gdi.png")));
  auto pixel = [&](const std::string& png, int x, int y) {
    return doctest::RunTool("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                            " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:")
        .output;
  };
  // The picture spans 96 to 256 pixels; its blue half ends at 176.
  for (const char* png : {"gdi.png", "pdf.png"}) {
    SCOPED_TRACE(png);
    EXPECT_EQ(pixel(dir.file(png), 130, 170), "0,0,255");
    EXPECT_EQ(pixel(dir.file(png), 220, 170), "255,0,0");
    EXPECT_EQ(pixel(dir.file(png), 266, 170), "255,0,0");  // the fill beside the picture
  }
  const auto r = doctest::RunTool("compare -metric AE -fuzz 25% '" + dir.file("gdi.png") + "' '" +
                                  dir.file("pdf.png") + "' null: 2>&1");
  EXPECT_LT(std::atol(r.output.c_str()), 800) << r.output;
}

}  // namespace

}  // namespace pdf_canvas_test
