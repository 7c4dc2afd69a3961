// The PDF page player's page classification: the resolution a page of images needs, whether
// it is a compressed scan, and its images one by one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawout/pdf_renderer.h"
#include "fptest/assemble_pdf.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfvalues.h"

namespace pdf_classify_test {

using namespace QelRender;
using QelRender_PDF::PdfRenderer;
using QXCommonNS::QXPtr;

struct Loaded {
  QXPtr<Formatter> formatter = new Formatter();
  QXPtr<QLGraphicImage> graphic;
  QXPtr<PdfRenderer> player;
  explicit Loaded(const std::string& bytes) {
    graphic = new QLGraphicImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), "t.pdf", QelGraphic::GRAPHIC_PDF);
    player = new PdfRenderer(graphic.get(), formatter.get());
    player->loaddata();
  }
};

// The player's document reads the graphic's bytes in place and keeps them: it still reads the
// file once the graphic is gone.
TEST(PdfDocumentBytes, TheDocumentOutlivesItsGraphic) {
  const std::string pdf = fptest::AssemblePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R >>",
      "<< /Length 14 >>\nstream\n0 0 5 5 re f\n\nendstream",
  });
  QXPtr<QLGraphicImage> graphic =
      new QLGraphicImage(std::vector<uint8_t>(pdf.begin(), pdf.end()), "t.pdf", QelGraphic::GRAPHIC_PDF);
  QXPtr<QelRender_PDF::QxPdfLib> lib = QelRender_PDF::QxPdfLib::forGraphic(graphic.get());
  ASSERT_TRUE(lib && lib->isOpen());
  EXPECT_EQ(lib->getDocument()->getPageCount(), 1);
  graphic = nullptr;
  QXPtr<QXPDFNS::QXPDFPage> first = lib->getPage(1);
  ASSERT_TRUE(first);
  QXPDFNS::QXPDFRect box;
  ASSERT_TRUE(first->getMediaBox(box));
  EXPECT_EQ(box, QXPDFNS::QXPDFRect(0, 0, 300, 144));
  // The content stream, read from the bytes only now.
  QXPtr<QXPDFNS::QXPDFObject> page = first->getQXPDFObject();
  QXPtr<QXPDFNS::QXPDFObject> contents =
      first->lookupDictionary(page.get(), QXPDFNS::QXPDFName(QXPDFNS::QXPDFN_Contents));
  ASSERT_TRUE(contents && contents->isStream());
  EXPECT_NE(contents->serialize().find("0 0 5 5 re f"), std::string::npos);
}

// The object library hands out an image with a mask or a colour key as PNG (the kind the
// resolution counts), one without as BMP.
enum class Held { Png, Bmp, Stencil };

std::string imageStream(int width, int height, Held held) {
  const bool mask = held == Held::Stencil;
  const std::string data(size_t((mask ? (width + 7) / 8 : width) * height), mask ? '\x55' : '\x80');
  const std::string kind = mask ? "/ImageMask true"
                                : std::string("/ColorSpace /DeviceGray /BitsPerComponent 8") +
                                      (held == Held::Png ? " /Mask [255 255]" : "");
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " " + kind + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A letter page whose resources name /Im (2550 x 4 grey, PNG), /Small (100 x 2 grey, PNG),
// /Mask (a 64 x 4 stencil), /Fm (a form), /Bmp (2550 x 4 grey, BMP) and /F1 (Helvetica).
std::string page(const std::string& content) {
  const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 14 >>\nstream\n0 0 5 5 re f\n\nendstream";
  return fptest::AssemblePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R /Small 6 0 R "
      "/Mask 7 0 R /Fm 8 0 R /Bmp 10 0 R >> /Font << /F1 9 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      imageStream(2550, 4, Held::Png),
      imageStream(100, 2, Held::Png),
      imageStream(64, 4, Held::Stencil),
      form,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      imageStream(2550, 4, Held::Bmp),
  });
}

const std::string kScan = "q 612 0 0 792 0 0 cm /Im Do Q\n";
const std::string kInvisible = "BT 3 Tr /F1 12 Tf 72 700 Td (hidden words) Tj ET\n";
const std::string kMask = "q 0 0 1 rg 200 0 0 100 100 300 cm /Mask Do Q\n";

TEST(PdfClassify, RasterizeResolution) {
  struct Case {
    const char* what;
    std::string content;
    int dpi;
  } cases[] = {
      {"nothing", "", 0},
      {"2550 pixels over 612 points", kScan, 300},
      {"and 100 pixels over 72 points", kScan + "q 72 0 0 10 0 0 cm /Small Do Q\n", 300},
      {"100 pixels over 36 points (placed at no less than 72)", "q 36 0 0 10 0 0 cm /Small Do Q\n", 100},
      {"100 pixels over 24 points turned", "q 0 240 -10 0 0 0 cm /Small Do Q\n", 30},
      {"with a painting", "0 0 1 rg 0 0 10 10 re f\n" + kScan, 0},
      {"with text", kScan + "BT /F1 12 Tf 72 700 Td (seen) Tj ET\n", 0},
      {"with a form", kScan + "/Fm Do\n", 0},
      {"the scan held as BMP", "q 612 0 0 792 0 0 cm /Bmp Do Q\n", 0},
      {"the BMP beside the PNG", kScan + "q 72 0 0 10 0 0 cm /Bmp Do Q\n", 2550},
      {"two tiles side by side", "q 306 0 0 792 0 0 cm /Im Do Q q 306 0 0 792 306 0 cm /Im Do Q\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(page(c.content));
    EXPECT_EQ(l.player->getRasterizeDPI(), c.dpi) << l.player->describeOperators();
  }
  // The same scan held as JPEG: no resolution.
  std::ifstream in(std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/scan_dct.pdf", std::ios::binary);
  Loaded jpeg(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  int index = 0;
  QLGraphicImage* image = jpeg.player->enumGraphic(index);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getType(), QelGraphic::GRAPHIC_JPEG);
  EXPECT_EQ(jpeg.player->getRasterizeDPI(), 0);
  // The PNG's kind, for the cases above.
  Loaded png(page(kScan));
  index = 0;
  image = png.player->enumGraphic(index);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->getType(), QelGraphic::GRAPHIC_PNG);
}

TEST(PdfClassify, CompressedScans) {
  struct Case {
    const char* what;
    std::string content;
    bool compressed;
  } cases[] = {
      {"nothing", "", true},
      {"white background, image, invisible text", "1 g 0 0 612 792 re f\n" + kScan + kInvisible, true},
      {"grey background first", "0.5 g 0 0 612 792 re f\n" + kScan + kInvisible, false},
      {"CMYK white, image", "0 0 0 0 k 0 0 612 792 re f\n" + kScan, true},
      {"visible text first", "BT /F1 12 Tf 72 700 Td (seen) Tj ET\n" + kScan, false},
      {"image and masks", kScan + kMask + kInvisible + kMask, true},
      {"a line, then a mask", kScan + "0 0 m 100 100 l S\n" + kMask, false},
      {"a mask, then a line", kScan + kMask + "0 0 m 100 100 l S\n", true},
      {"a form after the image", kScan + "/Fm Do\n", false},
      {"a second image, then a mask", kScan + "q 72 0 0 10 0 0 cm /Small Do Q\n" + kMask, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(page(c.content));
    EXPECT_EQ(l.player->isCompressedPDF(), c.compressed) << l.player->describeOperators();
  }
}

TEST(PdfClassify, ImagesOneByOne) {
  Loaded l(page(kScan + "0 0 1 rg 0 0 10 10 re f\n" + kMask + "q 72 0 0 10 0 0 cm /Small Do Q\n"));
  std::vector<int> widths;
  int index = 0;
  while (QLGraphicImage* image = l.player->enumGraphic(index)) widths.push_back(image->getPixelWidth());
  EXPECT_EQ(widths, (std::vector<int>{2550, 64, 100}));
  EXPECT_EQ(index, int(l.player->getOperators().size()));
  EXPECT_EQ(l.player->enumGraphic(index), nullptr);
  index = -1;
  EXPECT_EQ(l.player->enumGraphic(index), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace pdf_classify_test
