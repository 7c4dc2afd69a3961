// The text flow over the linked engine's items of generated pages of known text (one
// column with a hyphenated line end, a list, an overprinted and an underlined word; two
// columns with a column rule; vertical Japanese): lines at the generator's baselines and
// extents, line grouping against pdfminer's LTTextLine (page 1) and pdftotext's lines
// (page 3; pdfminer reads no text of its vertical CID font), each paragraph's text against what pdftotext reads inside its box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analyser.h"
#include "engine_calls.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "page_steps.h"
#include "textfuncs.h"

namespace {

using namespace LAYOUTSCAN;
using jsonlite::Value;

std::string fixtureText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quotedArg(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string commandOutput(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

std::u16string utf16Of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int len = 1;
    if (c >= 0xF0) { cp = c & 0x07; len = 4; }
    else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
    else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
    for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<size_t>(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Without blanks; a hyphen ending a line after a letter joins the word it breaks.
std::u16string normalised(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'-' && i > 0 && std::isalpha(static_cast<unsigned char>(s[i - 1] < 0x80 ? s[i - 1] : 0)) &&
        (i + 1 == s.size() || s[i + 1] == u'\n')) continue;
    if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0x3000) continue;
    out.push_back(c);
  }
  return out;
}

std::u16string lineTextOf(const CPDFLine& l) { return normalised(l.lineText); }

struct Analysed {
  std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_text.pdf";
  std::string json = fixtureText(std::string(FORMPEN_TEST_DATA) + "/layout_text.json");
  Value truth = jsonlite::Reader(json).read();
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  Analysed() {
    setEngineCalls(nullptr);
    int need = -1;
    EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(Layoutscan_GetPageCount(h), 3);
  }
  ~Analysed() { Layoutscan_ClosePdfFileFname(h, in); }

  // The page's items in and the text steps in the driver's order.
  CPDFPage& analyse(int number) {
    EXPECT_EQ(steps::readEnginePage(*h, number), 0);
    CPDFPage& page = h->page();
    page.findCentreSeparators();
    page.markOverprintedRuns();
    page.orderRuns(page.directionBalance >= 0, false);
    for (auto& [n, run] : page.runMap)
      if (run && !(run->flags & 0x200)) page.markRuleDecoration(*run);
    EXPECT_TRUE(page.buildLines());
    EXPECT_TRUE(page.buildParagraphs(false));
    return page;
  }

  // What pdftotext reads inside the box.
  std::u16string peerText(int number, const Value& box) {
    char geometry[160];
    std::snprintf(geometry, sizeof geometry, " -x %d -y %d -W %d -H %d ", static_cast<int>(box[0].f()),
                  static_cast<int>(box[1].f()), static_cast<int>(std::ceil(box[2].f() - box[0].f())) + 1,
                  static_cast<int>(std::ceil(box[3].f() - box[1].f())) + 1);
    const std::string n = std::to_string(number);
    return normalised(utf16Of(commandOutput("pdftotext -r 72 -f " + n + " -l " + n + geometry + quotedArg(pdf) + " -")));
  }
};

std::vector<const CPDFLine*> linesOf(CPDFPage& page) {
  std::vector<const CPDFLine*> v;
  for (auto& [n, obj] : page.lineMap) v.push_back(static_cast<const CPDFLine*>(obj));
  return v;
}

// The generator's lines: one of ours at each, at its baseline and extent.
void expectGeneratorLines(CPDFPage& page, const Value& lines) {
  const auto ours = linesOf(page);
  for (const Value& l : lines.array) {
    const std::u16string want = normalised(l["text"].string);
    const CPDFLine* found = nullptr;
    for (const CPDFLine* o : ours)
      if (std::fabs(o->base - l["base"].f()) < 1.5f && std::fabs(o->start - l["start"].f()) < 2) found = o;
    ASSERT_NE(found, nullptr) << std::string(want.begin(), want.end());
    EXPECT_EQ(lineTextOf(*found), want);
    EXPECT_NEAR(found->end, l["end"].f(), 2) << std::string(want.begin(), want.end());
    EXPECT_EQ(found->isVertical(), l.object.count("vertical") == 1);
  }
}

TEST(TextFixture, OneColumnPage) {
  Analysed a;
  CPDFPage& page = a.analyse(1);
  const Value& truth = a.truth["pages"][0];
  expectGeneratorLines(page, truth["lines"]);

  // pdfminer's LTTextLine: each is one line of ours (its doubled word read once).
  const auto ours = linesOf(page);
  for (const Value& m : truth["miner"].array) {
    std::u16string want = normalised(m["text"].string);
    if (const size_t at = want.find(u"boldbold"); at != std::u16string::npos) want.erase(at, 4);
    const float cy = (m["box"][1].f() + m["box"][3].f()) / 2;
    int matches = 0;
    for (const CPDFLine* o : ours) {
      const RectTD r = MakeRunRect(*o);
      if (cy > r.y1 && cy < r.y2 && m["box"][0].f() < r.x2 && m["box"][2].f() > r.x1) {
        ++matches;
        EXPECT_EQ(lineTextOf(*o), normalised(want)) << std::string(want.begin(), want.end());
      }
    }
    EXPECT_EQ(matches, 1) << std::string(want.begin(), want.end());
  }

  // The overprinted word is one run, bold; the underlined word carries bit 0x1.
  int shown = 0;
  for (auto& [n, run] : page.runMap) {
    const std::u16string t = normalised(toUnits(run->text));
    if (t == u"bold" && !(run->flags & 0x200)) {
      ++shown;
      EXPECT_EQ(run->prop.styleFlags & 1, 1);
    }
    if (t == u"underlined") { EXPECT_EQ(run->prop.decoration & 0x1, 0x1); }
    if (t == u"word.") { EXPECT_EQ(run->prop.decoration, 0); }
  }
  EXPECT_EQ(shown, 1);
}

// Each generator paragraph is one of ours whose text is what pdftotext reads in its box.
void expectParagraphs(Analysed& a, CPDFPage& page, int number) {
  const Value& paras = a.truth["pages"][static_cast<size_t>(number - 1)]["paragraphs"];
  for (const Value& p : paras.array) {
    const Value& box = p["box"];
    const std::u16string want = normalised(p["text"].string);
    EXPECT_EQ(a.peerText(number, box), want);
    const CPDFPara* found = nullptr;
    for (auto& [n, para] : page.paragraphMap) {
      const RectTD& r = para->rect;
      if (std::fabs(r.x1 - box[0].f()) < 3 && r.y1 < box[3].f() && r.y2 > box[1].f()) found = para;
    }
    ASSERT_NE(found, nullptr) << std::string(want.begin(), want.end());
    std::u16string ours;
    for (int32_t l : found->lineNumbers) ours += lineTextOf(*static_cast<const CPDFLine*>(page.lineMap.at(l)));
    EXPECT_EQ(ours, want);
    EXPECT_NEAR(found->rect.x1, box[0].f() + 1, 2);
    EXPECT_NEAR(found->rect.x2, box[2].f() - 1, 2);
  }
}

TEST(TextFixture, ParagraphsOfOneAndTwoColumns) {
  Analysed a;
  expectParagraphs(a, a.analyse(1), 1);
  CPDFPage& two = a.analyse(2);
  EXPECT_EQ(two.columnMode, 2);
  expectGeneratorLines(two, a.truth["pages"][1]["lines"]);
  expectParagraphs(a, two, 2);
}

TEST(TextFixture, VerticalJapanese) {
  Analysed a;
  CPDFPage& page = a.analyse(3);
  EXPECT_LT(page.directionBalance, 0);
  // pdftotext's lines of the page: each is one vertical line of ours, same text.
  const std::string html = commandOutput("pdftotext -f 3 -l 3 -bbox-layout " + quotedArg(a.pdf) + " -");
  const auto ours = linesOf(page);
  int peers = 0;
  for (size_t at = html.find("<line "); at != std::string::npos; at = html.find("<line ", at + 1), ++peers) {
    auto attr = [&](const char* name) {
      const size_t p = html.find(std::string(name) + "=\"", at);
      return std::strtof(html.c_str() + p + std::strlen(name) + 2, nullptr);
    };
    const float left = attr("xMin"), right = attr("xMax"), top = attr("yMin"), bottom = attr("yMax");
    const size_t w = html.find("<word ", at), from = html.find('>', w) + 1;
    const std::u16string want = normalised(utf16Of(html.substr(from, html.find("</word>", from) - from)));
    const CPDFLine* found = nullptr;
    for (const CPDFLine* o : ours)
      if (o->base > left - 8 && o->base < right + 8) found = o;
    ASSERT_NE(found, nullptr) << peers;
    EXPECT_TRUE(found->isVertical());
    EXPECT_EQ(lineTextOf(*found), want);
    // pdftotext's boxes leave out the vertical glyphs' displacement (a whole em here):
    // only its length is compared; the generator's lines hold the place.
    EXPECT_NEAR(found->end - found->start, bottom - top, 2);
  }
  EXPECT_EQ(peers, 3);
  EXPECT_EQ(ours.size(), 3u);
  expectGeneratorLines(page, a.truth["pages"][2]["lines"]);
}

}  // namespace
