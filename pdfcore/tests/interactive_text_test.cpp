// Style text (/DS) and rich text (/RC): the declarations parsed, problems collected, and
// hostile XML refused without network or expansion.
#include <gtest/gtest.h>

#include <cmath>

#include "fptest/cpu_time.h"
#include "interactive_support.h"
#include "corelib/qxxml.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdfrichtext.h"

namespace interactive_text_test {

using namespace QXPDFNS;
using interactive_test::utf8;

// One declaration string and the full state expected after it. A false ok doesn't mean nothing was
// parsed: "font-size 12pt; font-weight: 600" reports the missing colon and still sets the weight
// to 600. Several problems are joined by newlines in message.
struct StyleCase {
  const char* text;
  bool ok;
  const char* message;
  int weight;
  int style;
  float size;  // NaN: unset
  const char* families;  // joined with |
  const char* align;
  uint32_t color;  // 0xFF000000: unset
};

TEST(QXPDFTextStyle, ParsesDeclarations) {
  const float unset = std::nanf("");
  // The rows show that attribute names are case-sensitive while keyword values are not:
  // "FONT-SIZE" is refused as unknown, but "ITALIC" sets the style to 1 and "Center" is stored as
  // "center".
  const StyleCase cases[] = {
      {"", true, "", 400, 0, unset, "", "", 0xFF000000u},
      {"color:#ff0000; font-weight:bold", true, "", 700, 0, unset, "", "", 0xFF0000u},
      {"FONT-SIZE: 12pt; font-style: ITALIC", false, "Unknown attribute name FONT-SIZE", 400, 1, unset, "", "", 0xFF000000u},
      {"text-align: justify", false, "Invalid value text-align: justify", 400, 0, unset, "", "", 0xFF000000u},
      {"text-align: Center", true, "", 400, 0, unset, "", "center", 0xFF000000u},
      {"font-size 12pt; font-weight: 600", false, "Missing colon follows font-size", 600, 0, unset, "", "", 0xFF000000u},
      {"font-size: 12pt 14pt; color: #00ff00", false, "Missing semicolon follows value of font-size", 400, 0, 12, "", "", 0x00FF00u},
      {"font-weight: bolder; text-align: left; font-style: oblique", false,
       "Invalid value font-weight: bolder\nInvalid value font-style: oblique", 400, 0, unset, "", "left", 0xFF000000u},
      {"font: Helvetica,sans-serif 12.0pt; text-align:left", true, "", 400, 0, 12, "Helvetica|sans-serif", "left", 0xFF000000u},
      {"font: italic bold 10pt Arial", true, "", 700, 1, 10, "Arial", "", 0xFF000000u},
      {"font: 12pt Arial", true, "", 12, 0, unset, "Arial", "", 0xFF000000u},
      {"font-family: A, B; font-size: 9", true, "", 400, 0, 9, "A|B", "", 0xFF000000u},
      {"12: x; font-weight: 300", false, "Invalid token 12", 300, 0, unset, "", "", 0xFF000000u},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.text);
    QXPDFTextStyle s;
    UnicodeString message;
    EXPECT_EQ(s.parseStyle(c.text, message), c.ok);
    EXPECT_EQ(utf8(message), c.message);
    EXPECT_EQ(s.fontWeight, c.weight);
    EXPECT_EQ(s.fontStyle, c.style);
    // NaN never equals itself, so an unset size has to be tested with isnan rather than compared.
    if (std::isnan(c.size)) EXPECT_TRUE(std::isnan(s.fontSize));
    else EXPECT_FLOAT_EQ(s.fontSize, c.size);
    std::string families;
    for (const auto& f : s.fontFamilies) families += (families.empty() ? "" : "|") + utf8(f);
    EXPECT_EQ(families, c.families);
    EXPECT_EQ(utf8(s.textAlign), c.align);
    // An unset colour is compared whole, including its top byte; a parsed one by its RGB part
    // only, so "#ff0000" has to give 0xFF0000.
    if (c.color == 0xFF000000u) EXPECT_EQ(s.color, QXCommonNS::QXColor(0xFF000000u));
    else EXPECT_EQ(s.color.getRGB(), c.color);
  }
}

TEST(QXPDFTextStyle, ASecondParseKeepsWhatTheFirstSet) {
  QXPDFTextStyle s;
  UnicodeString message;
  ASSERT_TRUE(s.parseStyle("font-family: A; font-weight: bold", message));
  ASSERT_TRUE(s.parseStyle("font-family: B", message));
  // The second family is added to the first, and the weight that the second string doesn't mention
  // stays 700. Only text is replaced. Parsing into a used object therefore merges styles; a clean
  // result needs a new one.
  EXPECT_EQ(s.fontFamilies.size(), 2u);
  EXPECT_EQ(s.fontWeight, 700);
  EXPECT_EQ(utf8(s.text), "font-family: B");
}

TEST(QXPDFRichText, ParsesWellFormedXmlOnly) {
  QXPDFRichText rich;
  UnicodeString message;
  EXPECT_TRUE(rich.parse("<body xmlns=\"http://www.w3.org/1999/xhtml\"><p>Hello</p></body>", message));
  // Has to be checked before the broken document is parsed below, which writes to the same
  // message.
  EXPECT_TRUE(message.isEmpty());
  ASSERT_TRUE(rich.getDocument().getDocumentElement());
  // The word sits in the p element, so the root's getText() must take in the text of its children.
  EXPECT_EQ(utf8(rich.getDocument().getDocumentElement()->getText()), "Hello");
  QXPDFRichText broken;
  EXPECT_FALSE(broken.parse("<p>open", message));
  EXPECT_FALSE(message.isEmpty());
}

TEST(QXPDFRichText, HostileDocumentsFetchAndExpandNothing) {
  const double start = fptest::CpuSeconds();
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity holds ten references to the one before. With a at 10 characters, b makes 100, and
  // l, the twelfth, would expand to 10^12.
  for (int i = 1; i < 12; ++i) {
    std::string prev(1, static_cast<char>('a' + i - 1)), next(1, static_cast<char>('a' + i));
    bomb += "<!ENTITY " + next + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&" + prev + ";";
    bomb += "\">";
  }
  bomb += "]><p>&l;</p>";
  // The array points into bomb's buffer, so bomb must not change until the loop is done.
  const char* hostile[] = {
      "<!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><p>&x;</p>",
      "<!DOCTYPE p SYSTEM \"http://127.0.0.1:9/never.dtd\"><p/>",
      bomb.c_str(),
  };
  for (const char* text : hostile) {
    QXPDFRichText rich;
    UnicodeString message;
    const bool ok = rich.parse(text, message);
    // Refusing the document and accepting it without the entity's content both pass; the test
    // limits what may come out, not which way the parser goes.
    if (ok && rich.getDocument().getDocumentElement()) {
      const std::string body = utf8(rich.getDocument().getDocumentElement()->getText());
      // "root:" would appear if the local file named by the first document had been read into the
      // text.
      EXPECT_EQ(body.find("root:"), std::string::npos);
      EXPECT_LT(body.size(), 100000u);
    }
  }
  // Catches expansion whose result is thrown away, which the size check above can't see.
  EXPECT_LT(fptest::CpuSeconds() - start, 10.0);
}

TEST(QXPDFDefaultAppearance, DsWarnsOnlyUnderStrictChecking) {
  for (bool strict : {false, true}) {
    // The /DS value is one that the style parser rejects as an invalid alignment. The annotation
    // must still load in both runs; only the strict one records 1122.
    interactive_test::Doc d("", "/Annots [4 0 R]",
                            {"<< /Subtype /FreeText /Rect [0 0 1 1] /DA (/Helv 12 Tf 1 0 0 rg) /Q 2 /DS (text-align: justify) >>"},
                            strict);
    auto free = QXPtr<QXPDFAnnotationFreeText>(d.pageContext()->readAnnotationAt(0).get());
    ASSERT_TRUE(free);
    EXPECT_EQ(free->getQuadding(), 2);
    EXPECT_EQ(free->getDefaultAppearanceRecord().appearance, "/Helv 12 Tf 1 0 0 rg");
    EXPECT_EQ(d.count(1122), strict ? 1 : 0);
    EXPECT_EQ(d.count(1067), 0);  // the font resource /DA names is missing: not reported
    // The state /DA sets, played by the content interpreter.
    QXPDFGraphicState state = free->getDefaultAppearance();
    ASSERT_TRUE(state.getColor().nonstroke);
    // The "1 0 0 rg" in /DA sets the nonstroking colour to full red, hence 0xFF0000.
    EXPECT_EQ(state.getColor().nonstroke->getRGB(), 0xFF0000u);
  }
}

}  // namespace interactive_text_test
