// The page pass against an outside reader: every page's path and clip items equal the
// paths of `mutool draw -F trace` (committed beside the fixtures) once mapped to the
// top-left page space; the item loop's order and end marks; hostile content.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"
#include "test_support.h"
#include "trace_reader.h"

namespace {

using pstest::TracePath;
using pstest::TracePoint;
using pstest::readTrace;

const char* spaceName(int32_t kind) {
  return kind == 1 ? "DeviceGray" : kind == 2 ? "DeviceRGB" : kind == 3 ? "DeviceCMYK" : "?";
}

// An item as the outside reader would list it: B and b give a fill, then a stroke.
void expectedOf(const PdfItemTD& item, std::vector<TracePath>& out) {
  const PdfGraphicTD& g = item.body.path;
  const int code = g.paintOp;
  if (code == 8 || code == 19) return;
  const bool close = code == 10 || code == 16 || code == 18;
  TracePath base;
  TracePoint current{0, 0};
  for (int32_t i = 0; i < g.segmentCount; ++i) {
    const PdfPathSegmentTD& s = g.segments[i];
    switch (s.kind) {
      case 1:
        // The outside reader folds a line to the current point into nothing.
        if (std::fabs(s.x1 - current.x) < 1e-4f && std::fabs(s.y1 - current.y) < 1e-4f && !base.ops.empty()) break;
        base.ops += 'l', base.points.push_back({s.x1, s.y1}), current = {s.x1, s.y1};
        break;
      case 6: base.ops += 'm', base.points.push_back({s.x1, s.y1}), current = {s.x1, s.y1}; break;
      case 2:
        base.ops += 'R';
        base.points.push_back({std::min(s.x1, s.x2), std::min(s.y1, s.y2)});
        base.points.push_back({std::max(s.x1, s.x2), std::max(s.y1, s.y2)});
        break;
      case 3:
        base.ops += 'c';
        base.points.insert(base.points.end(), {{s.x1, s.y1}, {s.x2, s.y2}, {s.x3, s.y3}});
        current = {s.x3, s.y3};
        break;
      case 4:
        base.ops += 'c';
        base.points.insert(base.points.end(), {current, {s.x1, s.y1}, {s.x2, s.y2}});
        current = {s.x2, s.y2};
        break;
      case 5:
        base.ops += 'c';
        base.points.insert(base.points.end(), {{s.x1, s.y1}, {s.x2, s.y2}, {s.x2, s.y2}});
        current = {s.x2, s.y2};
        break;
      case 7: base.ops += 'h'; break;
    }
  }
  if (close && (base.ops.empty() || base.ops.back() != 'h') && base.ops.back() != 'R') base.ops += 'h';
  auto colour = [](const PdfColorTD& c) {
    std::vector<float> v;
    for (int i = 0; i < c.words[1] && i < 4; ++i) {
      float f;
      std::memcpy(&f, &c.words[2 + i], sizeof f);
      v.push_back(f);
    }
    return v;
  };
  if (code == 11 || code == 12) {
    TracePath p = base;
    p.kind = "clip";
    p.winding = code == 11 ? "nonzero" : "eofill";
    out.push_back(p);
    return;
  }
  if (code >= 13) {
    TracePath p = base;
    p.kind = "fill";
    p.winding = (code == 14 || code == 17 || code == 18) ? "eofill" : "nonzero";
    p.space = spaceName(g.state.fill.space);
    p.colour = colour(g.state.fill);
    out.push_back(p);
  }
  if (code == 9 || code == 10 || code >= 15) {
    TracePath p = base;
    p.kind = "stroke";
    p.lineWidth = std::fabs(g.state.lineWidth);
    p.dash.assign(g.state.dashLengths, g.state.dashLengths + g.state.dashCount);
    p.dashPhase = g.state.dashPhase;
    p.space = spaceName(g.state.stroke.space);
    p.colour = colour(g.state.stroke);
    out.push_back(p);
  }
}

struct PageItems {
  int32_t begin = -1;
  std::vector<PdfItemTD> items;
  int32_t endKind = 0;
};

PageItems readPage(PdfDocTD* doc, int32_t number, int32_t flags = 0x100) {
  PageItems r;
  r.begin = Pdf_PageBegin(doc, &number, flags);
  PdfItemTD item{};
  int32_t index = 0;
  for (int guard = 0; guard < 1000000; ++guard) {
    if (Pdf_GetContent(doc, &item, &index) != 0) break;
    if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) {
      r.endKind = item.kind;
      break;
    }
    r.items.push_back(item);
  }
  return r;
}

std::unique_ptr<pstest::OpenDoc> openContent(const std::string& name) {
  auto d = pstest::openFile(pstest::dataPath("content/" + name));
  EXPECT_EQ(d->rc, 0);
  EXPECT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
  return d;
}

void comparePage(PdfDocTD* doc, int32_t number, const std::vector<TracePath>& want, bool withClips,
                 const std::string& what) {
  PageItems page = readPage(doc, number);
  std::vector<TracePath> got;
  for (const auto& item : page.items) expectedOf(item, got);
  std::vector<TracePath> wanted;
  for (const auto& p : want)
    if (withClips || p.kind != "clip") wanted.push_back(p);
  if (!withClips) std::erase_if(got, [](const TracePath& p) { return p.kind == "clip"; });
  auto listOf = [](const std::vector<TracePath>& v) {
    std::string out;
    for (const auto& p : v) out += p.kind + ":" + p.ops + " ";
    return out;
  };
  ASSERT_EQ(got.size(), wanted.size()) << what << "\n ours: " << listOf(got) << "\n theirs: " << listOf(wanted);
  for (size_t i = 0; i < got.size(); ++i) {
    const TracePath &g = got[i], &w = wanted[i];
    const std::string at = what + " path " + std::to_string(i);
    EXPECT_EQ(g.kind, w.kind) << at;
    EXPECT_EQ(g.ops, w.ops) << at;
    ASSERT_EQ(g.points.size(), w.points.size()) << at;
    for (size_t k = 0; k < g.points.size(); ++k) {
      EXPECT_NEAR(g.points[k].x, w.points[k].x, 0.01) << at << " point " << k;
      EXPECT_NEAR(g.points[k].y, w.points[k].y, 0.01) << at << " point " << k;
    }
    if (g.kind != "clip") {
      EXPECT_EQ(g.space, w.space) << at;
      ASSERT_EQ(g.colour.size(), w.colour.size()) << at;
      for (size_t k = 0; k < g.colour.size(); ++k) EXPECT_NEAR(g.colour[k], w.colour[k], 0.001) << at;
    }
    EXPECT_EQ(g.winding, w.winding) << at;
    if (g.kind == "stroke") {
      EXPECT_NEAR(g.lineWidth, w.lineWidth, 0.01) << at;
      EXPECT_EQ(g.dash, w.dash) << at;
      EXPECT_NEAR(g.dashPhase, w.dashPhase, 0.01) << at;
    }
  }
}

TEST(PagePass, PathsEqualTheOutsideReader) {
  struct Case {
    const char* name;
    std::vector<int32_t> pages;
    bool clips;
  } cases[] = {{"drawing", {1}, true}, {"rotated", {1, 2, 3}, true}, {"forms", {1, 2}, false},
               // Drawings of outside writers (tools/fixtures/pagescan/make_drawings.py).
               {"reportlab", {1, 2}, false}, {"cairo", {1}, true}, {"ghostscript", {1}, true},
               // LibreOffice sets clips that nothing is drawn under, which the outside
               // reader does not list.
               {"libreoffice", {1}, false}};
  for (const auto& c : cases) {
    auto d = openContent(std::string(c.name) + ".pdf");
    const auto trace = readTrace(pstest::readFile(pstest::dataPath(std::string("content/") + c.name + ".trace")));
    for (int32_t p : c.pages) {
      ASSERT_LT(static_cast<size_t>(p - 1), trace.size());
      comparePage(d->doc, p, trace[static_cast<size_t>(p - 1)], c.clips, std::string(c.name) + " page " + std::to_string(p));
      EXPECT_EQ(Pdf_PageEnd(d->doc), 0);
    }
  }
}

TEST(PagePass, ItemLoop) {
  auto d = openContent("drawing.pdf");
  PageItems page = readPage(d->doc, 1);
  ASSERT_EQ(page.begin, 0);
  EXPECT_EQ(page.endKind, PDF_ITEM_LAST_END);  // the only page is the last
  ASSERT_FALSE(page.items.empty());
  // Item numbers rise; the last path carries the rotation plus 1800.
  for (size_t i = 1; i < page.items.size(); ++i) EXPECT_GT(page.items[i].itemNumber, page.items[i - 1].itemNumber);
  EXPECT_EQ(page.items.back().pageInfo.rotation, 1800);
  // The clipped path names its clip by item number; the clip comes as kind 8 with W's rule.
  const PdfItemTD* clip = nullptr;
  for (const auto& it : page.items)
    if (it.kind == PDF_ITEM_CLIP) clip = &it;
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->fillRule, 1);
  bool named = false;
  for (const auto& it : page.items)
    if (it.kind == PDF_ITEM_PATH && it.body.path.clipCount == 1 && it.body.path.clipRefs[0] == clip->body.path.itemNumber)
      named = true;
  EXPECT_TRUE(named);
  EXPECT_EQ(Pdf_PageEnd(d->doc), 0);
  EXPECT_EQ(Pdf_PageEnd(d->doc), 0);  // a second end releases nothing

  // Display-list mode: drawing order with the matrix and form marks.
  auto in = std::make_unique<std::istringstream>(pstest::readFile(pstest::dataPath("content/forms.pdf")));
  PdfDocTD* doc = nullptr;
  PdfOpenOptTD options{};
  options.flags = 0x10000000u;
  int32_t encrypted = 0;
  ASSERT_EQ(Pdf_FileOpen(in.get(), &doc, &options, &encrypted), 0);
  ASSERT_EQ(Pdf_FileBegin(doc, nullptr), 0);
  PageItems list = readPage(doc, 1);
  std::vector<int32_t> kinds;
  for (const auto& it : list.items) kinds.push_back(it.kind);
  // q cm Do(form: f S) Q Do(form: f S) path
  const std::vector<int32_t> want = {23, 21, 31, 6, 6, 32, 22, 31, 6, 6, 32, 6};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(list.endKind, PDF_ITEM_PAGE_END);
  EXPECT_FLOAT_EQ(list.items[1].body.matrix[4], 100);
  Pdf_PageEnd(doc);
  Pdf_FileClose(doc);

  // Out of range, and a null handle.
  int32_t far = 99;
  EXPECT_EQ(Pdf_PageBegin(d->doc, &far, 0), 6000);
  EXPECT_EQ(Pdf_PageBegin(nullptr, &far, 0), 5001);
}

TEST(PagePass, Forms) {
  auto d = openContent("forms.pdf");
  // /Matrix [2 0 0 2 0 0]: the form's 20 x 10 rectangle draws 40 x 20, twice.
  PageItems one = readPage(d->doc, 1);
  ASSERT_EQ(one.begin, 0);
  ASSERT_EQ(one.items.size(), 5u);
  const PdfPathSegmentTD& r = one.items[0].body.path.segments[0];
  EXPECT_NEAR(std::fabs(r.x2 - r.x1), 40, 0.01);
  EXPECT_NEAR(std::fabs(r.y2 - r.y1), 20, 0.01);
  EXPECT_EQ(d->doc->pageContent->forms.size(), 1u);  // listed once, interpreted twice
  // The marks made inside forms, by drawing order: the form's two paths twice, not the
  // page's own path.
  auto formMarks = [&](const PageItems& page) {
    const PdfPageContentTD& content = *d->doc->pageContent;
    size_t inForms = 0;
    for (const auto& item : page.items) inForms += content.formOrder.count(item.body.path.itemNumber);
    return inForms;
  };
  EXPECT_EQ(formMarks(one), 4u);
  EXPECT_EQ(d->doc->pageContent->formOrder.count(one.items[4].body.path.itemNumber), 0u);
  Pdf_PageEnd(d->doc);
  // A form inside a form: all three paths.
  PageItems two = readPage(d->doc, 2);
  ASSERT_EQ(two.items.size(), 3u);
  EXPECT_EQ(formMarks(two), 3u);
  Pdf_PageEnd(d->doc);
  // A Q the form did not push ends only the form: the page's paths after it stay.
  PageItems three = readPage(d->doc, 3);
  EXPECT_EQ(three.begin, 0);
  ASSERT_EQ(three.items.size(), 2u);
  EXPECT_NEAR(three.items[0].body.path.segments[0].x1, 40, 0.01);
  Pdf_PageEnd(d->doc);
}

TEST(PagePass, FormExclusionByPieceInfo) {
  auto d = openContent("pieceinfo.pdf");
  auto ends = [&]() {
    std::vector<int> out;
    for (const auto& it : readPage(d->doc, 1).items) out.push_back(static_cast<int>(it.body.path.segments[1].x1));
    Pdf_PageEnd(d->doc);
    return out;
  };
  const std::vector<int> all = {10, 20, 30, 40};
  EXPECT_EQ(ends(), all);  // nothing set
  ASSERT_EQ(Pdf_SetFormXObjectExclusion(d->doc, u"Formpen", u"Kind", u"Stamp"), 0);
  EXPECT_EQ(ends(), (std::vector<int>{20, 40}));  // direct and indirect UTF-16 marks left out
  Pdf_SetFormXObjectExclusion(d->doc, u"Formpen", u"Kind", u"Other");
  EXPECT_EQ(ends(), (std::vector<int>{10, 30, 40}));
  Pdf_SetFormXObjectExclusion(d->doc, u"Formpen", u"", u"Stamp");
  EXPECT_EQ(ends(), all);  // an empty key excludes nothing
  EXPECT_EQ(Pdf_SetFormXObjectExclusion(nullptr, u"a", u"b", u"c"), 5001);
}

TEST(PagePass, ContentsOfThreeLongStreams) {
  auto d = openContent("streams.pdf");
  PageItems page = readPage(d->doc, 1);
  EXPECT_EQ(page.begin, 0);
  const auto counts = pstest::readFile(pstest::dataPath("content/streams.count"));
  EXPECT_EQ(std::to_string(page.items.size()), counts.substr(0, counts.find('\n')));
  Pdf_PageEnd(d->doc);
}

TEST(PagePass, HostileContent) {
  auto d = openContent("hostile.pdf");
  struct Case {
    int32_t page;
    int32_t rc;
    size_t paths;
  } cases[] = {
      {1, 0, 2},     // a form invoking itself draws once
      {2, 0, 2},     // two forms invoking each other: each once
      {3, 7000, 0},  // Q first
      {4, 7000, 0},  // 10^6 q: the nesting cap
      {5, 0, 2},     // 40,000-byte tokens passed over
      {6, 6000, 0},  // a form /Matrix of four numbers
      {7, 0, 2},     // a /Length past the end: read as the outside reader reads it
  };
  for (const auto& c : cases) {
    PageItems page = readPage(d->doc, c.page);
    EXPECT_EQ(page.begin, c.rc) << "page " << c.page;
    EXPECT_EQ(page.items.size(), c.paths) << "page " << c.page;
    EXPECT_LE(d->doc->pageContent->stack.size(), static_cast<size_t>(kPdfMaxStateDepth));
    EXPECT_EQ(Pdf_PageEnd(d->doc), 0);
  }
}

}  // namespace
