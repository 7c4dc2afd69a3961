// The read-me's sample page painted by the page painter through the screen
// canvas, over the paper, against the same page of the batch job's PDF as
// poppler's pdftocairo renders it: equal but for anti-aliasing and the
// screen's whole-pixel positions.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "document/output_objects_pdf.h"
#include "document/app_context.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "shell/batch_documents.h"
#include "shell/penwick_app.h"
#include "shell_test_util.h"

namespace page_painter_sample_test {

using namespace shelltest;

namespace {

constexpr int kDpi = 96;

int Sh(const std::string& command) { return std::system(command.c_str()); }

bool Have(const char* tool) { return Sh(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

// The page as the printer side of a view paints it: the paper, then the
// objects through the screen canvas in its printing state (no field frames,
// merge-order badges or handles, as the output has none).
bool PaintPage(CPenwickDoc& doc, int32_t page, const std::string& png) {
  if (!doc.m_pPdfDocument) return false;
  const SIZE size = doc.m_pPdfDocument->getPageSize(page);  // twips
  const int w = (size.cx * kDpi + 1439) / 1440, h = (size.cy * kDpi + 1439) / 1440;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  // White under the page's last, partly covered pixel row and column too.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const bool paper = doc.m_pPdfDocument->drawPage(page, cr, POINT{0, 0}, 1.0, kDpi);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, kDpi);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, kDpi, kDpi, nullptr);
  bool drawn;
  {
    CPWGdiCanvas canvas(dc, nullptr);
    canvas.m_bPrinting = true;
    PWPagePaint paint;
    paint.flags = PWPagePaint::kOutput;
    drawn = DrawPageObjects(doc, page, canvas, paint);
  }
  DeleteDC(dc);
  const bool ok = paper && drawn && cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// The batch documents of the program, painting the first output page as the
// output draws it, in the same state (record 1 merged, formulas worked out).
class PaintingBatch : public CPWBatchDocuments {
public:
  explicit PaintingBatch(std::string png) : m_png(std::move(png)) {}
  void OpenProject(const icu::UnicodeString& path, const icu::UnicodeString& password,
                   const PasswordPrompt& prompt) override {
    m_inner.OpenProject(path, password, prompt);
  }
  bool HasActiveDocument() const override { return m_inner.HasActiveDocument(); }
  void ExecuteBatchJob(const icu::UnicodeString& data, const icu::UnicodeString& output) override {
    // The program has put its PDF canvas in place by now.
    CPWOutputObjectsHooks& hooks = GetOutputObjectsHooks();
    auto inner = hooks.makeCanvas;
    hooks.makeCanvas = [this, inner](CPWPdfCreator& creator) {
      CPenwickDoc* doc = GetAppContext().activeDoc;
      if (!painted && doc && doc->m_outputPageNo == 1) {
        painted = true;
        paintedOk = PaintPage(*doc, 1, m_png);
      }
      return inner(creator);
    };
    m_inner.ExecuteBatchJob(data, output);
    hooks.makeCanvas = inner;
  }
  void CloseAll() override { m_inner.CloseAll(); }
  bool painted = false, paintedOk = false;

private:
  CPWDocumentBatch m_inner;
  std::string m_png;
};

// The dark pixels of a PNG image.
struct Ink {
  explicit Ink(const std::string& png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      const int stride = cairo_image_surface_get_stride(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      dark.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
          const uint32_t p = row[x];
          const int luma = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
          dark[static_cast<size_t>(y) * w + x] = luma < 128;
        }
      }
    }
    cairo_surface_destroy(s);
  }
  bool ok() const { return w > 0; }
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && dark[static_cast<size_t>(y) * w + x]; }
  // The dark pixels here with no dark pixel of the other image within one
  // pixel.
  int Unmatched(const Ink& other) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!at(x, y)) continue;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = other.at(x + dx, y + dy);
        n += !near;
      }
    return n;
  }
  int w = 0, h = 0;
  std::vector<bool> dark;
};

TEST(PagePainterSample, TheSamplePageMatchesThePdfOutput) {
  if (!Have("pdftocairo")) GTEST_SKIP() << "pdftocairo missing";
  TestHome home;
  const std::string painted = home.root + "/painted.png", out = home.root + "/out.pdf";
  PaintingBatch documents(painted);
  std::ostringstream sout, serr;
  std::istringstream in;
  {
    CPenwickApp app;
    app.SetStreams({&sout, &serr, &in, false});
    app.SetBatchDocuments(&documents);
    ASSERT_EQ(app.Run({"-d", FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", "-f",
                       FORMPEN_SOURCE_DIR "/examples/order_form.csv", "-o", out}),
              0)
        << serr.str();
  }
  ASSERT_TRUE(documents.painted);
  ASSERT_TRUE(documents.paintedOk);

  const std::string rendered = home.root + "/pdf", paper = home.root + "/paper";
  const std::string render = "pdftocairo -png -r " + std::to_string(kDpi) + " -f 1 -l 1 -singlefile '";
  ASSERT_EQ(Sh(render + out + "' '" + rendered + "'"), 0);
  ASSERT_EQ(Sh(render + FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf' '" + paper + "'"), 0);
  Ink pdf(rendered + ".png"), screen(painted), bare(paper + ".png");
  ASSERT_TRUE(pdf.ok() && screen.ok() && bare.ok());
  ASSERT_EQ(pdf.w, screen.w);
  ASSERT_EQ(pdf.h, screen.h);
  // The screen context puts lines and glyphs on whole pixels where the PDF
  // renderer places them exactly: ink may move by a pixel. What is left are
  // a few edge pixels either side of the darkness cut (2 and 3 here); the
  // smallest object, the quantity's one digit, has 14 dark pixels.
  EXPECT_LE(pdf.Unmatched(screen), 6);
  EXPECT_LE(screen.Unmatched(pdf), 6);
  // The objects are what the paper alone lacks (654 pixels).
  EXPECT_GT(pdf.Unmatched(bare), 300);
}

}  // namespace

}  // namespace page_painter_sample_test
