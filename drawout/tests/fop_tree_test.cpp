// FOP's area trees of small FO documents (drawout/tests/data/fop, from
// tools/fixtures/drawout_fop) read into areas, painted onto the PDF device and
// judged by qpdf, pdftotext, pdffonts and by the pixels of FOP's own PDF of the
// same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fop_area_tree.h"
#include "fptest/regex.h"
#include "fptest/run_command.h"
#include "mutool_chars.h"

namespace fop_tree_test {

using namespace QelRender;
namespace fs = std::filesystem;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/fop/";
const char* const kFixtures[] = {"text", "boxes", "flow"};

std::string tempPath(const std::string& name) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("fop_tree_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return (dir / name).string();
}

std::string run(const std::string& command) { return fptest::RunCommand(command).text; }
std::string q(const std::string& s) { return fptest::ShellQuote(s); }

std::string render(Formatter* f, const std::string& path) {
  RenderPDF device(f);
  device.open(path.c_str());
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&device, page);
  device.finish();
  return path;
}

// The text without its blanks: where a reader breaks words (a superscript after a word, say) is
// its own guess.
std::string unblanked(const std::string& text) {
  std::stringstream in(text);
  std::string out;
  for (std::string w; in >> w;) out += w;
  return out;
}

// "#1f3a93" and "#1f3992": colour components written with fewer digits differ by one or two.
bool nearColour(const std::string& a, const std::string& b) {
  if (a.size() != 7 || b.size() != 7) return a == b;
  for (int i = 1; i < 7; i += 2)
    if (std::abs(std::stoi(a.substr(i, 2), nullptr, 16) - std::stoi(b.substr(i, 2), nullptr, 16)) > 2) return false;
  return true;
}

TEST(FopAreaTree, FixturePagesThroughThePdfDevice) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFopAreaTreeFile(kData + name + ".at.xml");
    EXPECT_TRUE(f->getErrors().empty());
    const std::string ours = render(f.get(), tempPath(std::string(name) + ".pdf"));
    const std::string fop = kData + name + ".fop.pdf";
    ASSERT_TRUE(fptest::RunCommand("qpdf --check " + q(ours)).ok()) << run("qpdf --check " + q(ours) + " 2>&1");
    EXPECT_EQ(run("pdfinfo " + q(ours) + " | grep -E 'Pages|Page size'"),
              run("pdfinfo " + q(fop) + " | grep -E 'Pages|Page size'"));
    const std::vector<std::string> texts = drawout_test::fopPageTexts(f.get());
    ASSERT_FALSE(texts.empty());
    for (size_t p = 1; p <= texts.size(); ++p) {
      SCOPED_TRACE(p);
      const std::string pageArgs = " -f " + std::to_string(p) + " -l " + std::to_string(p) + " ";
      // The area texts are the page's text, in order.
      EXPECT_EQ(unblanked(run("pdftotext -raw" + pageArgs + q(ours) + " -")), unblanked(texts[p - 1]));
      // Every character where FOP put it (within a tenth of a point; inside a word the device's
      // rounded advances and FOP's truncated ones part by hundredths), in its size and colour.
      const std::vector<drawout_tests::DrawnChar> mine = drawout_tests::drawnChars(ours, static_cast<int>(p)),
                                                theirs = drawout_tests::drawnChars(fop, static_cast<int>(p));
      ASSERT_EQ(mine.size(), theirs.size());
      ASSERT_FALSE(mine.empty());
      int wrong = 0;
      for (size_t i = 0; i < mine.size() && wrong < 5; ++i) {
        const drawout_tests::DrawnChar &m = mine[i], &t = theirs[i];
        const bool same = m.c == t.c && nearColour(m.color, t.color) && std::fabs(m.size - t.size) < 0.01 &&
                          std::fabs(m.x - t.x) < 0.1 && std::fabs(m.y - t.y) < 0.05;
        if (!same) ++wrong;
        EXPECT_TRUE(same) << i << ": " << m.c << " " << m.color << " " << m.size << " at " << m.x << "," << m.y
                          << " against " << t.c << " " << t.color << " " << t.size << " at " << t.x << "," << t.y;
      }
    }
  }
  // The faces are embedded as subsets.
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFopAreaTreeFile(kData + "text.at.xml");
  const std::string fonts = run("pdffonts " + q(render(f.get(), tempPath("fonts.pdf"))));
  for (const char* face : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif", "DejaVuSerif-Italic", "IPAGothic"})
    EXPECT_TRUE(fptest::Search(fonts, std::string("[A-Z]{6}\\+") + face + "\\s.*yes\\s+yes")) << face << "\n" << fonts;
}

// Ours and FOP's PDF of the same tree, rasterised at 96 dpi: under 1% of the pixels differ by
// more than 5%.
TEST(FopAreaTree, PixelsAgreeWithFopsOwnPdf) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFopAreaTreeFile(kData + name + ".at.xml");
    const std::string ours = render(f.get(), tempPath(std::string(name) + "_px.pdf"));
    const std::string a = tempPath(std::string(name) + "_ours"), b = tempPath(std::string(name) + "_fop");
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png " + q(ours) + " " + q(a)).ok());
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png " + q(kData + name + ".fop.pdf") + " " + q(b)).ok());
    for (int p = 1; f->getPage(p); ++p) {
      SCOPED_TRACE(p);
      const std::string suffix = "-" + std::to_string(p) + ".png";
      const std::string size = run("identify -format '%w %h' " + q(a + suffix));
      std::istringstream wh(size);
      double w = 0, h = 0;
      wh >> w >> h;
      ASSERT_GT(w * h, 0) << size;
      const std::string ae =
          run("compare -metric AE -fuzz 5% " + q(a + suffix) + " " + q(b + suffix) + " null: 2>&1");
      const double differing = std::atof(ae.c_str());
      EXPECT_LT(differing, 0.01 * w * h) << ae << " of " << w * h;
    }
  }
}

// The numbers of what mutool shows.
std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (end && *end == 0) out.push_back(v);
  }
  return out;
}

// The links of the text fixture (an external one over two lines, an internal one to the heading
// on page 1): ours have FOP's rectangles and URIs, and the internal one names a destination on
// page 1.
TEST(FopAreaTree, LinksAreFopsLinks) {
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFopAreaTreeFile(kData + "text.at.xml");
  const std::string ours = render(f.get(), tempPath("links.pdf")), fop = kData + "text.fop.pdf";
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    const std::string rects = "'pages/" + std::to_string(p) + "/Annots/*/Rect'";
    const std::vector<double> mine = numbersOf(run("mutool show " + q(ours) + " " + rects));
    const std::vector<double> theirs = numbersOf(run("mutool show " + q(fop) + " " + rects));
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_EQ(mine.size(), p == 1 ? 8u : 4u);
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_NEAR(mine[i], theirs[i], 0.1) << i;
  }
  const std::string uri = "'pages/1/Annots/*/A/URI'";
  EXPECT_EQ(run("mutool show " + q(ours) + " " + uri), run("mutool show " + q(fop) + " " + uri));
  EXPECT_NE(run("mutool show " + q(ours) + " " + uri).find("https://example.org/spaces"), std::string::npos);
  EXPECT_NE(run("mutool show " + q(ours) + " 'pages/2/Annots/*/A/D'").find("(top)"), std::string::npos);
  EXPECT_TRUE(fptest::Search(run("pdfinfo -dests " + q(ours)), R"(\n\s*1 \[ XYZ[^\n]*"top")"));
}

TEST(FopAreaTree, BadTreesAreRefusedOrDrawnSafely) {
  // Not an area tree; a rotated region; nesting past the reader's depth.
  std::string deep = "<areaTree><pageSequence><pageViewport bounds='0 0 100000 100000'><page>"
                     "<regionViewport rect='0 0 100000 100000'><regionBody><mainReference><span><flow>";
  for (int i = 0; i < 2000; ++i) deep += "<block>";
  for (int i = 0; i < 2000; ++i) deep += "</block>";
  deep += "</flow></span></mainReference></regionBody></regionViewport></page></pageViewport></pageSequence></areaTree>";
  const std::string refused[] = {
      "<document/>",
      "<areaTree><pageSequence><pageViewport/></pageSequence></areaTree>",
      "<areaTree><pageSequence><pageViewport bounds='0 0 100000 100000'><page><regionViewport>"
      "<regionBody ctm='[0.0 1.0 -1.0 0.0 0.0 0.0]'/></regionViewport></page></pageViewport></pageSequence></areaTree>",
      deep,
  };
  for (const std::string& xml : refused) {
    EXPECT_THROW(drawout_test::loadFopAreaTreeText(xml, kData), QXCommonNS::QXError) << xml.substr(0, 80);
  }
  // Lengths past any page, an image outside the tree's folder and one that is not there: the
  // images are the broken image with an error each, and the file is valid without "nan".
  const std::string hostile =
      "<areaTree><pageSequence><pageViewport bounds='0 0 200000 200000'><page>"
      "<regionViewport rect='0 0 200000 200000'><regionBody ctm='[1.0 0.0 0.0 1.0 1e300 -5000.0]'>"
      "<mainReference><span><flow><block ipd='1e30' bpd='nan' bap='0 0 0 0' bkg-color='#ff0000'"
      " border-before='(solid,#000000,-5)'><lineArea ipd='100000' bpd='12000' bpda='14000'>"
      "<text ipd='50000' bpd='12000' baseline='9000' font-name='DejaVu Sans' font-size='1e40' twsadjust='inf'>"
      "<word>Hi</word><space/><word>there</word></text>"
      "<viewport ipd='10000' bpd='10000' pos='0 0 10000 10000'><image url='../graphics/red_blue_8x4.png'/></viewport>"
      "<viewport ipd='10000' bpd='10000' pos='0 0 10000 10000'><image url='/etc/passwd'/></viewport>"
      "<viewport ipd='10000' bpd='10000' pos='0 0 10000 10000'><image url='missing.png'/></viewport>"
      "</lineArea></block></flow></span></mainReference></regionBody></regionViewport></page></pageViewport>"
      "</pageSequence></areaTree>";
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFopAreaTreeText(hostile, kData);
  EXPECT_EQ(f->getErrors().size(), 3u);
  const std::string path = render(f.get(), tempPath("hostile.pdf"));
  EXPECT_TRUE(fptest::RunCommand("qpdf --check " + q(path)).ok()) << run("qpdf --check " + q(path) + " 2>&1");
  const std::string content = run("qpdf --qdf --object-streams=disable " + q(path) + " -");
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(drawout_test::fopPageTexts(f.get()), std::vector<std::string>{"Hi there"});
}

}  // namespace fop_tree_test
