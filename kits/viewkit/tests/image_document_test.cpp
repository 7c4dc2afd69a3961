// Raster pictures of the viewer kit: formats by their bytes, sizes at the
// file's resolution, drawing into a clipped rectangle, a part as JPEG and the
// picture as PDF, judged by qpdf, pdfimages, pdfinfo and pdftoppm.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "viewkit/image_document.h"
#include "fptest/run_command.h"

namespace fs = std::filesystem;
using Viewkit::ImageDocumentExt;

namespace {

std::string Data(const char* name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }
icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// A file that can't be opened reads as an empty string, the same as an empty file, so a caller
// that needs the file to exist has to check that separately.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using ToolRun = fptest::CommandOutput;
// The tools' error output is merged into the text, so a failed check can print the tool's own
// message. In a pipeline the redirection binds to the last command only.
ToolRun Tool(const std::string& command) { return fptest::RunCommand(command + " 2>&1"); }
bool Have(const char* tool) { return fptest::HaveCommand(tool); }

class TempFolder {
public:
  TempFolder() {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/viewkit_test_XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~TempFolder() {
    // Setting VIEWKIT_KEEP to anything, even an empty value, keeps the folder so its output can be
    // looked at after a run.
    if (!getenv("VIEWKIT_KEEP")) fs::remove_all(m_path);
  }
  std::string file(const char* name) const { return m_path + "/" + name; }
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
};

// A white 60 x 40 surface with a context on it.
struct Target {
  // Member initialisers run before the constructor body, so the surface already exists when the
  // body paints it white and builds the drawing context on it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
  HDC dc;
  Target() {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc = gdi::createContextForSurface(surface, 96);
  }
  ~Target() {
    // The context draws on the surface, so it goes first.
    DeleteDC(dc);
    cairo_surface_destroy(surface);
  }
  // Gives the colour as 0xRRGGBB: an ARGB32 pixel is one native-endian 32-bit word with alpha in
  // the top byte, which the mask drops. Rows are stride bytes apart, pixels 4. The coordinates
  // aren't checked and must lie within 60 x 40.
  uint32_t at(int x, int y) {
    // Cairo asks for a flush before its pixel memory is read directly, otherwise pending drawing
    // may be missing.
    cairo_surface_flush(surface);
    const unsigned char* d = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(surface) + 4 * x) & 0xFFFFFF;
  }
};

}  // namespace

TEST(ImageDocument, OpensEachFormatByItsBytes) {
  struct Case {
    const char* file;
    // Expected size in pixels, then in twips, which is pixels * 1440 / dpi: 40 pixels at 144 dpi
    // give 400, 64 pixels at 96 dpi give 960.
    LONG px, py, tx, ty;
    int type;
  };
  const Case cases[] = {
      {"halves.png", 40, 20, 400, 200, ImageDocumentExt::kTypePng},    // 144 dpi
      {"gradient.jpg", 64, 32, 960, 480, ImageDocumentExt::kTypeJpeg},  // 96 dpi
      {"palette.gif", 16, 8, 240, 120, ImageDocumentExt::kTypeGif},     // no resolution: 96 dpi
      {"true.bmp", 16, 8, 240, 120, ImageDocumentExt::kTypeBmp},
      {"alpha.png", 20, 10, 300, 150, ImageDocumentExt::kTypePng},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageDocumentExt doc;
    ASSERT_TRUE(doc.openDocument(U(Data(c.file))));
    EXPECT_EQ(doc.getType(), c.type);
    EXPECT_EQ(doc.getPixelSize().cx, c.px);
    EXPECT_EQ(doc.getPixelSize().cy, c.py);
    EXPECT_EQ(doc.getSize().cx, c.tx);
    EXPECT_EQ(doc.getSize().cy, c.ty);
  }
}

TEST(ImageDocument, RefusesDamagedAndForeignFiles) {
  TempFolder tmp;
  // Opening and closing the stream leaves a file of zero bytes.
  std::ofstream(tmp.file("empty.png")).close();
  const std::string files[] = {Data("truncated.png"), Data("text.txt"), tmp.file("empty.png"),
                               tmp.file("missing.png"),
                               std::string(FORMPEN_SOURCE_DIR) +
                                   "/kits/viewkit/fuzz/corpus/image_document/huge_header.png"};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ImageDocumentExt doc;
    EXPECT_FALSE(doc.openDocument(U(f)));
    EXPECT_FALSE(doc.getErrorMessage().isEmpty());
    EXPECT_FALSE(doc.isOpen());
    EXPECT_EQ(doc.getSize().cx, 0);
    // With nothing open, makePdf has to fail without creating its target; the check after the loop
    // covers all the attempts at once.
    EXPECT_FALSE(doc.makePdf(U(tmp.file("out.pdf"))));
  }
  EXPECT_FALSE(fs::exists(tmp.file("out.pdf")));
  // A failed open closes what was open before.
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("halves.png"))));
  EXPECT_FALSE(doc.openDocument(U(Data("text.txt"))));
  EXPECT_FALSE(doc.isOpen());
}

TEST(ImageDocument, DrawsIntoTheRectangleInsideTheClip) {
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("halves.png"))));
  Target t;
  // The clip ends at x = 30, inside the target rectangle that runs from 10 to 50, so the pixel at
  // x = 35 tells clipping apart from placement.
  IntersectClipRect(t.dc, 0, 0, 30, 40);
  ASSERT_TRUE(doc.draw(t.dc, RECT{10, 10, 50, 30}, false));
  EXPECT_EQ(t.at(15, 12), 0xFF0000u);  // top half red
  EXPECT_EQ(t.at(15, 27), 0x0000FFu);  // bottom half blue
  EXPECT_EQ(t.at(5, 12), 0xFFFFFFu);   // left of the rectangle
  EXPECT_EQ(t.at(35, 12), 0xFFFFFFu);  // clipped away
  EXPECT_EQ(t.at(15, 35), 0xFFFFFFu);  // below
}

TEST(ImageDocument, WritesAPartAsJpeg) {
  TempFolder tmp;
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("halves.png"))));
  // The bottom half (twips) at 100 %: 40 x 10 blue pixels.
  ASSERT_TRUE(doc.makeJpeg(200, U("100%"), RECT{0, 100, 400, 200}, U(tmp.file("part.bmp"))));
  ImageDocumentExt part;
  ASSERT_TRUE(part.openDocument(U(tmp.file("part.bmp"))));
  // FF D8 opens every JPEG, so the .bmp ending of the target name had no say in the format
  // written.
  EXPECT_EQ(ReadAll(tmp.file("part.bmp")).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(part.getPixelSize().cx, 40);
  EXPECT_EQ(part.getPixelSize().cy, 10);
  // The 200 is stored as the file's resolution and doesn't scale the pixels, which stay 40 x 10.
  EXPECT_NEAR(part.getDpiX(), 200, 0.5);
  Target t;
  part.draw(t.dc, RECT{0, 0, 40, 10}, false);
  const uint32_t c = t.at(20, 5);
  // JPEG is lossy, so the blue is tested by bounds and not by an exact value.
  EXPECT_LT((c >> 16) & 0xFF, 40u);
  EXPECT_GT(c & 0xFF, 200u);
  // A part outside the picture, or a bad size text, writes nothing.
  EXPECT_FALSE(doc.makeJpeg(200, U("100%"), RECT{500, 0, 900, 100}, U(tmp.file("none.jpg"))));
  // This rectangle lies inside the picture, so only the size text can cause the refusal.
  EXPECT_FALSE(doc.makeJpeg(200, U("many"), RECT{0, 0, 100, 100}, U(tmp.file("none.jpg"))));
  EXPECT_FALSE(fs::exists(tmp.file("none.jpg")));
}

TEST(ImageDocument, JpegBecomesAPdfWithItsBytesUnchanged) {
  if (!Have("qpdf") || !Have("pdfimages")) GTEST_SKIP() << "qpdf or pdfimages missing";
  TempFolder tmp;
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("gradient.jpg"))));
  doc.setPdfOption(1, true);
  ASSERT_TRUE(doc.makePdf(U(tmp.file("photo.pdf"))));
  ToolRun check = Tool("qpdf --check " + tmp.file("photo.pdf"));
  EXPECT_EQ(check.status, 0) << check.text;
  ToolRun list = Tool("pdfimages -list " + tmp.file("photo.pdf"));
  ASSERT_EQ(list.status, 0);
  std::istringstream rows(list.text);
  std::string line;
  int images = 0;
  for (int n = 0; std::getline(rows, line); ++n) {
    // The first two lines of the listing are the column titles and a rule.
    if (n < 2 || line.empty()) continue;
    ++images;
    std::istringstream f(line);
    std::string page, num, type, w, h, color, comp, bpc, enc;
    f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc;
    EXPECT_EQ(type, "image");
    EXPECT_EQ(w, "64");
    EXPECT_EQ(h, "32");
    EXPECT_EQ(enc, "jpeg");
  }
  EXPECT_EQ(images, 1);
  // With -j, pdfimages writes JPEG streams out as they are stored, numbered from x-000.jpg, so the
  // comparison below is byte for byte.
  ASSERT_EQ(Tool("pdfimages -j " + tmp.file("photo.pdf") + " " + tmp.file("x")).status, 0);
  EXPECT_EQ(ReadAll(tmp.file("x-000.jpg")), ReadAll(Data("gradient.jpg")));
  ToolRun info = Tool("pdfinfo " + tmp.file("photo.pdf"));
  // 960 x 480 twips at 20 to the point. The leading space keeps a longer number such as 148 from
  // matching.
  EXPECT_NE(info.text.find(" 48 x 24 pts"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("PDF version:     1.4"), std::string::npos) << info.text;
}

TEST(ImageDocument, PngBecomesAPdfPageTheRightWayUp) {
  if (!Have("qpdf") || !Have("pdfimages") || !Have("pdftoppm")) GTEST_SKIP() << "poppler tools or qpdf missing";
  TempFolder tmp;
  for (const char* f : {"halves.png", "palette.gif", "true.bmp", "alpha.png"}) {
    SCOPED_TRACE(f);
    ImageDocumentExt doc;
    ASSERT_TRUE(doc.openDocument(U(Data(f))));
    ASSERT_TRUE(doc.makePdf(U(tmp.file("p.pdf"))));
    ToolRun check = Tool("qpdf --check " + tmp.file("p.pdf"));
    EXPECT_EQ(check.status, 0) << check.text;
    // Only rows of type "image" count, so a soft mask listed for transparency is left out. The
    // exact comparison below also fails if a second image appears.
    ToolRun list = Tool("pdfimages -list " + tmp.file("p.pdf") + " | awk 'NR>2 && $3==\"image\" {print $4\"x\"$5}'");
    std::ostringstream want;
    want << doc.getPixelSize().cx << "x" << doc.getPixelSize().cy << "\n";
    EXPECT_EQ(list.text, want.str());
  }
  // The red half is at the top of the rendered page.
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("halves.png"))));
  ASSERT_TRUE(doc.makePdf(U(tmp.file("h.pdf"))));
  // The page is 400 x 200 twips, or 20 x 10 points, so 144 dpi renders it at the picture's own 40
  // x 20 pixels. With -singlefile the name gets no page number: h.png.
  ASSERT_EQ(Tool("pdftoppm -png -r 144 -singlefile " + tmp.file("h.pdf") + " " + tmp.file("h")).status, 0);
  ImageDocumentExt page;
  ASSERT_TRUE(page.openDocument(U(tmp.file("h.png"))));
  EXPECT_EQ(page.getPixelSize().cx, 40);
  Target t;
  page.draw(t.dc, RECT{0, 0, 40, 20}, false);
  EXPECT_EQ(t.at(20, 2), 0xFF0000u);
  EXPECT_EQ(t.at(20, 17), 0x0000FFu);
}

TEST(ImageDocument, FailedPdfLeavesTheOldFile) {
  TempFolder tmp;
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("halves.png"))));
  EXPECT_FALSE(doc.makePdf(U(tmp.file("no/such/folder/out.pdf"))));
  EXPECT_FALSE(doc.getErrorMessage().isEmpty());
  ImageDocumentExt closed;
  // The temporary stream closes at the end of this statement, so "old" is on disk before makePdf
  // runs.
  std::ofstream(tmp.file("keep.pdf")) << "old";
  EXPECT_FALSE(closed.makePdf(U(tmp.file("keep.pdf"))));
  EXPECT_EQ(ReadAll(tmp.file("keep.pdf")), "old");
}
// A JPEG's colours come out as stored (YCbCr taken to RGB once).
TEST(ImageDocument, JpegColoursAsStored) {
  ImageDocumentExt doc;
  ASSERT_TRUE(doc.openDocument(U(Data("gradient.jpg"))));
  Target t;
  doc.draw(t.dc, RECT{0, 0, 64, 32}, false);
  const uint32_t top = t.at(2, 2);  // yellow, (239, 239, 5) as ImageMagick reads it
  // The bounds leave room for decoder differences yet catch a second conversion: taking (239, 239,
  // 5) as YCbCr again would give a red of about 239 + 1.402 * (5 - 128) = 67.
  EXPECT_GT((top >> 16) & 0xFF, 220u);
  EXPECT_GT((top >> 8) & 0xFF, 220u);
  EXPECT_LT(top & 0xFF, 30u);
}
