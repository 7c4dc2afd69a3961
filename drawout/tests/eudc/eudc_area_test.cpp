// End-user-defined characters in text areas: each is written as a run of its own (the writer
// puts them in pieces of their own as well), drawn in the EUDC font, and the text after it starts
// where its width ends, with the area's word spacing. The font service reads its EUDC settings once per process, so this executable sets
// them up (a registry and a fonts folder of its own, with the writer's test EUDC font) first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../mutool_chars.h"
#include "drawout/render_pdf.h"
#include "fptest/eudc_font_setup.h"
#include "glyphsvc/font_info.h"

namespace {

using namespace QelRender;
using QelEngine::LRect;

// pdfmaker's EUDC test font: U+E000 1000 units wide, U+E001 700 units.
const std::string kEudcFile = std::string(FORMPEN_SOURCE_DIR) + "/pdfmaker/tests/data/fonts/eudc/eudc.tte";

fptest::EudcFontEnvironment* const kEnvironment =
    fptest::AddEudcFontEnvironment(kEudcFile, [] { return QXFontService_NS::FontServiceOpen(nullptr); });

// One page with one DejaVu Sans text area at (50, 100), size 20, in a room `extra` points wider
// than its text.
std::string writeArea(const icu::UnicodeString& text, float extra, const std::string& name) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
  page->setRects(LRect(0, 0, 400, 200), LRect(0, 0, 400, 200), LRect(0, 0, 400, 200));
  page->setPageNumbers(1, 1);
  f->getAreaTree()->setAreaRoot(std::move(root));
  QXCommonNS::QXPtr<QLFont> font = f->getFontManager()->selectFont(
      u"DejaVu Sans", 0, QXCommonNS::QXScript(), QXCommonNS::QXLang(), 400, QXName("normal"));
  Area* t = page->appendChild(std::make_unique<Area>(QXName("text")));
  t->setTrait(QXName("font-size"), QXValue(QXLength(20.0f)));
  t->setFont(font.get());
  t->setText(text);
  const float natural = font->getTextWidth1(QXLength(20.0f), text, 0, text.length()).getPoints();
  t->setRects(LRect(50, 80, 50 + natural + extra, 100), LRect(50, 80, 50 + natural + extra, 100),
              LRect(50, 80, 50 + natural + extra, 100));
  t->setAlignmentPoint(QelEngine::LPoint(50, 100));
  t->setIPDim(QXLength(natural + extra));
  t->setTextWidth(QXLength(natural));
  const std::string path = kEnvironment->dir() + "/" + name;
  RenderPDF device(f.get());
  device.open(path.c_str());
  device.startPage(page);
  device.drawTextArea(t);
  device.endPage(page);
  device.finish();
  return path;
}

TEST(EudcTextArea, EachCharacterIsARunInTheEudcFont) {
  // DejaVu Sans widths at 20 pt: "A" 13.682, "B" 13.721, the space 6.357 (1401, 1405 and 651 of
  // 2048); the EUDC characters 20 and 14.
  struct Case {
    const char* name;
    const char16_t* text;
    float extra;  // room beyond the text, spread over the two spaces when there are any
    std::vector<const char*> fonts;
    std::vector<double> advances;
  };
  const char* sans = "DejaVuSans";
  const char* eudc = "FormpenTestEUDC";
  const Case cases[] = {
      {"plain.pdf", u"A\uE000B\uE001C", 0, {sans, eudc, sans, eudc, sans}, {13.682, 20, 13.721, 14}},
      {"spaced.pdf", u"A \uE000 B", 10, {sans, eudc, sans}, {13.682 + 6.357 + 5, 20 + 6.357 + 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeArea(c.text, c.extra, c.name);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check " + fptest::ShellQuote(path)).ok());
    const std::vector<drawout_tests::DrawnChar> chars = drawout_tests::drawnChars(path, 1);
    ASSERT_EQ(chars.size(), c.fonts.size());
    double x = 50;
    for (size_t i = 0; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(chars[i].font, c.fonts[i]);
      EXPECT_NEAR(chars[i].x, x, 0.05);
      if (i < c.advances.size()) x += c.advances[i];
    }
    EXPECT_EQ(chars[1].c, "&#xe000;");
    // The text reads back with its end-user-defined characters.
    const std::string text = fptest::RunCommand("pdftotext -raw " + fptest::ShellQuote(path) + " -").text;
    EXPECT_NE(text.find("\uE000"), std::string::npos) << text;
  }
}

}  // namespace
