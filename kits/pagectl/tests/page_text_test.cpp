// The page text's character boxes against the word boxes pdftotext -bbox
// reports for the same pages.
#include "pagectl/page_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pagectl/pdfctrl_document.h"
#include "fptest/run_command.h"

using Viewkit::PageTextChar;
using Viewkit::PDFCtrlDocument;

namespace {

std::string pageTextRun(const std::string& command) { return fptest::RunCommand(command + " 2>/dev/null").text; }

struct OracleWord {
  double x1, y1, x2, y2;
  std::string text;
};

// Reads the first page's words, in the order the tool prints them, by scanning its output for word
// elements. A box that does not parse ends the scan with the words found so far.
std::vector<OracleWord> oracleWords(const std::string& path) {
  std::vector<OracleWord> words;
  const std::string xml = pageTextRun("pdftotext -bbox -f 1 -l 1 '" + path + "' -");
  size_t at = 0;
  while ((at = xml.find("<word xMin=\"", at)) != std::string::npos) {
    OracleWord w{};
    if (std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.x1, &w.y1, &w.x2,
                    &w.y2) != 4)
      break;
    const size_t open = xml.find('>', at) + 1, close = xml.find("</word>", open);
    w.text = xml.substr(open, close - open);
    words.push_back(w);
    // Going on from the closing tag keeps the next search from finding the same word again.
    at = close;
  }
  return words;
}

}  // namespace

TEST(PageText, CharacterBoxesMatchPdftotextWords) {
  for (const std::string& path : {std::string(FORMPEN_TEST_DATA) + "/plain.pdf",
                                 std::string(FORMPEN_SOURCE_DIR) + "/examples/order_form_paper.pdf"}) {
    SCOPED_TRACE(path);
    PDFCtrlDocument doc;
    ASSERT_TRUE(doc.openDocument(icu::UnicodeString::fromUTF8(path), icu::UnicodeString(), 0,
                                 icu::UnicodeString(u"Formpen"), icu::UnicodeString(u"formpen"), icu::UnicodeString()));
    const std::vector<PageTextChar> chars = Viewkit::GetPageText(doc, 1);
    const std::vector<OracleWord> words = oracleWords(path);
    ASSERT_FALSE(words.empty());
    std::u32string text;
    // One code point goes in for each entry of chars, so a position in text is also an index into
    // chars.
    for (const PageTextChar& c : chars) text.push_back(c.ch);
    // The search moves forward only: a word that occurs twice is matched to its next occurrence,
    // which needs both sides to list words in the same order.
    size_t from = 0;
    for (const OracleWord& w : words) {
      if (w.text.find('&') != std::string::npos) continue;  // an entity of the XML
      const std::u32string word(w.text.begin(), w.text.end());  // the papers' words are ASCII
      const size_t at = text.find(word, from);
      // Has to end the test here, since the position is used as an index next.
      ASSERT_NE(at, std::u32string::npos) << w.text;
      // Starts from the first character's box and grows to the union of the word's characters.
      RECT box = chars[at].box;
      for (size_t i = at; i < at + word.size(); ++i) {
        const RECT& b = chars[i].box;
        box = RECT{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                   std::max(box.bottom, b.bottom)};
      }
      // Twips against points, within half a point.
      EXPECT_NEAR(box.left, w.x1 * 20, 10) << w.text;
      // For example, a yMin of 72 points is 1440 twips, and 1430 to 1450 passes.
      EXPECT_NEAR(box.top, w.y1 * 20, 10) << w.text;
      EXPECT_NEAR(box.right, w.x2 * 20, 10) << w.text;
      EXPECT_NEAR(box.bottom, w.y2 * 20, 10) << w.text;
      from = at + word.size();
    }
  }
  // No page there: no text.
  PDFCtrlDocument doc;
  EXPECT_TRUE(Viewkit::GetPageText(doc, 1).empty());
}
