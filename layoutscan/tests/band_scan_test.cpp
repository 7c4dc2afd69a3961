// The header and footer pre-scan over a scripted engine: band limits, evening out
// across pages, and the comparison of band texts with counting page numbers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analyser.h"
#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "layoutscan/layoutscan_api.h"
#include "textfuncs.h"

namespace {

using namespace LAYOUTSCAN;
using fake::seg;

struct Document {
  fake::FakeItems items;
  std::vector<std::vector<PdfItemTD>> pages;
  PdfItemTD boxed(PdfItemTD item) {
    const float box[4] = {0, 0, 595, 842};
    std::copy(box, box + 4, item.pageInfo.visibleBox);
    return item;
  }
  void text(size_t page, const std::u16string& t, float x, float y, float size = 10) {
    fake::TextSpec s{t};
    s.x = x;
    s.y = y;
    s.size = size;
    s.width = size * 0.5f * static_cast<float>(t.size());
    pages.at(page).push_back(boxed(items.text(s)));
  }
  void rule(size_t page, float y, float x0 = 60, float x1 = 535) {
    pages.at(page).push_back(boxed(items.path({seg(6, x0, y), seg(1, x1, y)}, 9, 0.5f)));
  }
};

// A page body of a few lines, a running header with a rule 2 points under its end,
// and a footer "- n -".
Document report(int pages, int headerPages, bool countingFooter) {
  Document d;
  d.pages.resize(static_cast<size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    const size_t i = static_cast<size_t>(p);
    if (p < headerPages) {
      d.text(i, u"Annual report 2026", 72, 40);
      d.rule(i, 52);
    }
    for (int l = 0; l < 5; ++l) d.text(i, u"Body text of the page, a line of it.", 72, 120 + 14.0f * l, 11);
    if (countingFooter) {
      const std::string n = std::to_string(p + 1);
      d.text(i, u"- " + std::u16string(n.begin(), n.end()) + u" -", 290, 810, 9);
    } else {
      static const char16_t* words[] = {u"alpha", u"bravo", u"cedar", u"delta", u"eagle",
                                        u"flint", u"grove", u"haste", u"inlet", u"joust"};
      d.text(i, words[p % 10], 290, 810, 9);
    }
  }
  return d;
}

struct Scanned {
  fake::FakeEngine engine;
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  int need = -1;
  Scanned(Document& d, int options) {
    engine.doc.pages = d.pages;
    EXPECT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, options, nullptr), 0);
  }
  ~Scanned() { Layoutscan_ClosePdfFile(h); }
};

TEST(BandScan, RunningHeaderRuleAndCountingFooter) {
  Document d = report(10, 10, true);
  Scanned s(d, 1 | 0x40);
  ASSERT_NE(s.h, nullptr);
  const BandScanTD& b = s.h->bands;
  ASSERT_EQ(b.pageBands.size(), 10u);
  for (const auto& [page, band] : b.pageBands) {
    SCOPED_TRACE(page);
    // The header line ends at 40 + 10; the rule 2 below moves the limit to it + 5.
    EXPECT_NEAR(band.headerBottom, 57, 1);
    // The footer's baseline 32 above the bottom, plus twice its size.
    EXPECT_NEAR(band.footerTop, 842 - 32 - 18, 1);
    EXPECT_NEAR(band.bodyTop, 30, 0.01);  // the header line's top
  }
  ASSERT_EQ(b.footerTextPages.size(), 1u);
  EXPECT_EQ(b.footerTextPages.begin()->second.size(), 10u);
  ASSERT_EQ(b.headerTextPages.size(), 1u);
  EXPECT_EQ(b.firstPageNumber, 1);
  // Each page was read once, and no page is left held.
  EXPECT_EQ(s.engine.calls["PageBegin"], 10);
  EXPECT_EQ(s.engine.calls["PageEnd"], 10);
  EXPECT_EQ(s.h->heldPage(), -1);
}

TEST(BandScan, RareHeadersAndChangingFootersGiveNoLimits) {
  {
    Document d = report(10, 3, true);
    Scanned s(d, 1 | 0x40);
    ASSERT_EQ(s.h->bands.pageBands.size(), 10u);
    for (const auto& [page, band] : s.h->bands.pageBands) {
      EXPECT_EQ(band.headerBottom, -1) << page;
      EXPECT_NEAR(band.footerTop, 792, 1) << page;
    }
  }
  {
    Document d = report(10, 0, false);
    Scanned s(d, 1 | 0x40);
    EXPECT_TRUE(s.h->bands.footerTextPages.empty());
    for (const auto& [page, band] : s.h->bands.pageBands) EXPECT_EQ(band.footerTop, -1) << page;
  }
  // Without option 0x40, or with 0x10, no pre-scan.
  for (int options : {1, 1 | 0x40 | 0x10}) {
    Document d = report(4, 4, true);
    Scanned s(d, options);
    EXPECT_TRUE(s.h->bands.pageBands.empty());
    EXPECT_EQ(s.engine.calls["PageBegin"], 0);
  }
}

TEST(BandScan, BandImagesWriteTheirFilesOncePerPage) {
  Document d = report(3, 3, true);
  auto image = [&](size_t page, int object, float y) {
    PdfItemTD im = d.items.image("\xFF\xD8logo\xFF\xD9", 2, 500, y, 40, 20, 1, 1);
    im.body.image.decoder[0] = object;
    d.pages.at(page).push_back(d.boxed(im));
  };
  for (size_t p = 0; p < 3; ++p) image(p, 8, 45);  // a logo beside the header line
  image(0, 8, 45);                                 // drawn again on page 1
  image(1, 9, 400);                                // in the body: no band image
  Scanned s(d, 1 | 0x40);
  const BandScanTD& b = s.h->bands;
  ASSERT_EQ(b.headerImages.size(), 3u);
  ASSERT_EQ(b.headerImages.at(1).size(), 2u);
  const CPDFImage& first = *b.headerImages.at(1)[0];
  const CPDFImage& again = *b.headerImages.at(1)[1];
  EXPECT_TRUE(first.written);
  EXPECT_FALSE(again.written);
  EXPECT_EQ(again.fileName, first.fileName);
  EXPECT_EQ(again.imageNumber, 0);
  EXPECT_FLOAT_EQ(again.record.y, 45);
  std::ifstream in(first.fileName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xFF\xD8logo\xFF\xD9");
  // One file per page, the counter running on over the pages.
  EXPECT_NE(b.headerImages.at(2)[0]->fileName, first.fileName);
  EXPECT_EQ(s.h->page().imageCounter, 3);
  EXPECT_TRUE(b.footerImages.empty());
}

TEST(BandScan, BandTextComparison) {
  Document none;
  none.pages.resize(3);
  Scanned s(none, 1);
  struct Case {
    std::u16string a, b;
    int result;
  } cases[] = {
      {u"Chapter 12", u"Chapter 13", 2}, {u"Chapter 12", u"Chapter 14", 2}, {u"Chapter 13", u"Chapter 12", 0},
      {u"Chapter 12", u"Chapter 12", 1}, {u"Page 9", u"Page 10", 2},        {u"alpha", u"bravo", 0},
      {u"", u"x", 1},                    {u"short", u"much longer text", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " / " + std::string(c.b.begin(), c.b.end()));
    BandTextEntry a, b;
    a.joined = toBytes(c.a);
    b.joined = toBytes(c.b);
    s.h->bands.headerTextPages.clear();
    s.h->bands.firstPageNumber = -1;
    EXPECT_EQ(s.h->compareBandTexts(a, b, 1, true, false), c.result);
    if (c.result) {
      ASSERT_EQ(s.h->bands.headerTextPages.size(), c.result == 1 ? 1u : 1u);
      EXPECT_EQ(s.h->bands.headerTextPages.begin()->second, (std::vector<int32_t>{1, 2}));
    }
  }
}

}  // namespace
