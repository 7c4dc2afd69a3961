// The text flow over the linked engine's text items of the generated fixture page
// (standard, DejaVu and IPAex texts), held against the lines pdftotext -bbox-layout
// reads from the same file: each line of ours holds the texts of the pdftotext lines
// that lie in it, in order, and every word pdftotext reads lies in a line of ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyser.h"
#include "engine_calls.h"
#include "layoutscan/layoutscan_api.h"
#include "line.h"
#include "textfuncs.h"
#include "fptest/run_command.h"

namespace {

// One line as pdftotext reports it: its box from the xMin, yMin, xMax and yMax attributes, with
// its words joined as UTF-16 so they compare directly with the runs' texts.
struct PeerLine {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::u16string text;        // the words without spaces
};

// Wraps the path for the shell. A quote inside closes the string, adds an escaped quote and opens
// it again, so a'b becomes 'a'\''b'.
std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A missing attribute reads as 0. The + 2 steps over the equals sign and opening quote, and strtof
// stops by itself at the closing quote.
float attr(const std::string& tag, const char* name) {
  const size_t at = tag.find(std::string(name) + "=\"");
  return at == std::string::npos ? 0.0f : std::strtof(tag.c_str() + at + std::strlen(name) + 2, nullptr);
}

std::vector<PeerLine> peerLines(const std::string& pdf) {
  const std::string cmd = "pdftotext -f 1 -l 1 -bbox-layout " + shellQuoted(pdf) + " -";
  const std::string html = fptest::RunCommand(cmd).text;
  std::vector<PeerLine> lines;
  for (size_t at = html.find("<line "); at != std::string::npos; at = html.find("<line ", at + 1)) {
    const size_t end = html.find("</line>", at);
    PeerLine l;
    const std::string tag = html.substr(at, html.find('>', at) - at);
    l.x0 = attr(tag, "xMin");
    l.y0 = attr(tag, "yMin");
    l.x1 = attr(tag, "xMax");
    l.y1 = attr(tag, "yMax");
    // The w < end bound stops the search at this line's closing tag; without it the words of all
    // later lines would be added too.
    for (size_t w = html.find("<word ", at); w != std::string::npos && w < end; w = html.find("<word ", w + 1)) {
      const size_t from = html.find('>', w) + 1, to = html.find("</word>", from);
      const std::string utf8 = html.substr(from, to - from);
      for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int len = 1;
        // The lead byte gives the length and the top bits, and each following byte adds six. E6 BC
        // A2 starts as 6, becomes 0x1BC, then 0x6F22.
        if (c >= 0xF0) { cp = c & 0x07; len = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
        // The size check keeps a sequence cut off at the end of the word from reading past the
        // string.
        for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(len);
        // Code points above the 16-bit range need a surrogate pair: 0x20000 less 0x10000 gives
        // 0xD840, 0xDC00.
        if (cp >= 0x10000) {
          cp -= 0x10000;
          l.text.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
          l.text.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
          l.text.push_back(static_cast<char16_t>(cp));
        }
      }
    }
    lines.push_back(l);
  }
  return lines;
}

// Our runs can carry joining spaces and ideographic spaces (0x3000), while the peer text is built
// from words alone, so both blanks must go before comparing.
std::u16string withoutBlanks(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s)
    if (c != u' ' && c != 0x3000) out.push_back(c);
  return out;
}

TEST(TextFlowEngine, LinesAgreeWithPdftotext) {
  LAYOUTSCAN::setEngineCalls(nullptr);
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_page.pdf";
  const std::vector<PeerLine> peer = peerLines(pdf);
  // With no peer lines the coverage loop at the end would pass without checking anything.
  ASSERT_GE(peer.size(), 4u);
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  ASSERT_GE(Layoutscan_GetPageCount(h), 1);
  PointList pts{{1, 1}};
  RectArray out;
  ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(h, 1, &pts, &out), 0);
  LAYOUTSCAN::CPDFPage& page = h->page();
  ASSERT_FALSE(page.runMap.empty());
  // Marking comes before ordering because orderRuns drops runs by the flags set here. A direction
  // balance of 0 counts as horizontal.
  page.markOverprintedRuns();
  page.orderRuns(page.directionBalance >= 0, false);
  ASSERT_TRUE(page.buildLines());
  ASSERT_TRUE(page.buildParagraphs(false));
  EXPECT_FALSE(page.paragraphMap.empty());

  std::vector<char> covered(peer.size(), 0);
  for (auto& [n, obj] : page.lineMap) {
    const auto& line = *static_cast<LAYOUTSCAN::CPDFLine*>(obj);
    std::u16string ours;
    for (int32_t r : line.textIndices) ours += LAYOUTSCAN::toUnits(page.runMap.at(r)->text);
    ours = withoutBlanks(ours);
    if (ours.empty()) continue;
    const RectTD r = LAYOUTSCAN::MakeRunRect(line);
    std::vector<size_t> inside;
    for (size_t i = 0; i < peer.size(); ++i) {
      // A peer line belongs here if its centre lies in our box, widened by 2 on each side, so the
      // two boxes need not agree in height or width.
      const float cy = (peer[i].y0 + peer[i].y1) / 2, cx = (peer[i].x0 + peer[i].x1) / 2;
      if (cy > r.y1 - 2 && cy < r.y2 + 2 && cx > r.x1 - 2 && cx < r.x2 + 2) inside.push_back(i);
    }
    // One line of ours may hold several peer lines, so they are joined from left to right,
    // whatever order pdftotext wrote them in.
    std::sort(inside.begin(), inside.end(), [&](size_t a, size_t b) { return peer[a].x0 < peer[b].x0; });
    std::u16string theirs;
    for (size_t i : inside) {
      theirs += peer[i].text;
      covered[i] = 1;
    }
    EXPECT_EQ(ours, theirs) << "line " << n;
  }
  // Catches text that no line of ours took in, which the loop above cannot notice because it
  // starts from our lines.
  for (size_t i = 0; i < peer.size(); ++i) EXPECT_TRUE(covered[i]) << "pdftotext line " << i;
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

}  // namespace
