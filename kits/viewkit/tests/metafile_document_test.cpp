// Metafiles in the viewer kit: an EMF and a WMF opened as types 7 and 6,
// sized by their frames, drawn as vectors and written as a PDF page that
// poppler renders.
#include <gtest/gtest.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "viewkit/image_document.h"
#include "fptest/run_command.h"

namespace metafile_document_test {

namespace fs = std::filesystem;

namespace {

struct MetaTemp {
  MetaTemp() {
    char pattern[] = "/tmp/viewkit meta.XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~MetaTemp() { fs::remove_all(path); }
  std::string file(const char* name) const { return path + "/" + name; }
  std::string path;
};

std::string metaRun(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

std::u16string ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A 20 x 10 mm metafile: a blue filled rectangle over its left half.
bool writeEmf(const std::string& path) {
  const RECT frame{0, 0, 2000, 1000};
  HDC dc = CreateEnhMetaFileW(nullptr, ascii16(path).c_str(), &frame, nullptr);
  if (!dc) return false;
  SetMapMode(dc, MM_HIMETRIC);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(blue));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 0, 0, 1000, -1000);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(reinterpret_cast<HGDIOBJ>(blue));
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  DeleteEnhMetaFile(emf);
  return emf != nullptr;
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
         0xFFFFFF;
}

}  // namespace

TEST(MetafileDocument, EmfOpensDrawsAndBecomesAVectorPdfPage) {
  MetaTemp tmp;
  const std::string path = tmp.file("half blue.emf");
  ASSERT_TRUE(writeEmf(path));
  Viewkit::ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(icu::UnicodeString::fromUTF8(path))) << std::string(doc.getErrorMessage().length(), 'x');
  EXPECT_EQ(doc.getType(), Viewkit::ImageDocument::kTypeEmf);
  // 20 mm = 1134 twips, 10 mm = 567.
  EXPECT_EQ(doc.getSize().cx, 1134);
  EXPECT_EQ(doc.getSize().cy, 567);
  EXPECT_EQ(doc.getPixelSize().cx, 76);
  // Drawn into 40 x 20 pixels: the left half blue.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
  HDC dc = gdi::createContextForSurface(s, 96);
  ASSERT_TRUE(doc.draw(dc, RECT{0, 0, 40, 20}, false));
  EXPECT_EQ(pixel(s, 5, 10), 0x0000FFu);
  EXPECT_EQ(pixel(s, 30, 10), 0u);  // untouched (transparent black)
  DeleteDC(dc);
  cairo_surface_destroy(s);

  // Its pixels as a bitmap file, read back by ImageMagick.
  const std::string bmp = tmp.file("page.bmp");
  ASSERT_TRUE(doc.makeBmp(96, u"100%", RECT{0, 0, 1134, 567}, icu::UnicodeString::fromUTF8(bmp)));
  if (!metaRun("command -v identify").empty()) {
    EXPECT_EQ(metaRun("identify -format '%m %w %h' '" + bmp + "'"), "BMP3 76 38");
    EXPECT_EQ(metaRun("convert '" + bmp + "' -format '%[pixel:p{10,20}] %[pixel:p{60,20}]' info:"),
              "srgb(0,0,255) srgb(255,255,255)");
  }

  const std::string pdf = tmp.file("page.pdf");
  ASSERT_TRUE(doc.makePdf(icu::UnicodeString::fromUTF8(pdf)));
  if (metaRun("command -v pdftoppm").empty()) GTEST_SKIP() << "no poppler-utils";
  EXPECT_NE(metaRun("pdfinfo '" + pdf + "'").find("56.7 x 28.35 pts"), std::string::npos)
      << metaRun("pdfinfo '" + pdf + "'");
  EXPECT_EQ(metaRun("pdfimages -list '" + pdf + "' | tail -n +3 | wc -l"), "0\n");  // vectors, no picture
  metaRun("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + tmp.file("page") + "'");
  cairo_surface_t* page = cairo_image_surface_create_from_png(tmp.file("page.png").c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(pixel(page, 10, 14), 0x0000FFu);
  EXPECT_EQ(pixel(page, 45, 14), 0xFFFFFFu);
  cairo_surface_destroy(page);
}

TEST(MetafileDocument, PlaceableWmfTakesItsUnitsPerInchAndDamagedOnesAreRefused) {
  // A placeable WMF of 1440 x 720 units at 1440 an inch: 1 x 0.5 inch.
  std::vector<uint8_t> w;
  auto word = [&w](int v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(unsigned(v) >> 8)); };
  for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 1440, 720, 1440, 0, 0, 0}) word(v);
  for (int v : {1, 9, 0x0300, 0, 0, 1, 0, 0, 0}) word(v);
  for (int v : {7, 0, 0x02FC, 0, 0xFF00, 0, 0}) word(v);  // green brush
  for (int v : {4, 0, 0x012D, 0}) word(v);
  for (int v : {7, 0, 0x041B, 720, 720, 0, 0}) word(v);  // rectangle over the left half
  for (int v : {3, 0, 0}) word(v);
  Viewkit::ImageDocumentExt doc;
  ASSERT_TRUE(doc.openMemory(w.data(), w.size()));
  EXPECT_EQ(doc.getType(), Viewkit::ImageDocument::kTypeWmf);
  EXPECT_EQ(doc.getSize().cx, 1440);
  EXPECT_EQ(doc.getSize().cy, 720);
  // A record whose size runs past the file: not a picture.
  std::vector<uint8_t> cut = w;
  cut[22 + 18] = 0xFF, cut[22 + 19] = 0x7F;
  EXPECT_FALSE(doc.openMemory(cut.data(), cut.size()));
  EXPECT_FALSE(doc.isOpen());
}

}  // namespace metafile_document_test
