// The pages of tools/fixtures/layoutscan/make_layout_grids.py replayed through the
// scripted engine and the Layoutscan_ calls: a click in each cell gives that cell's box,
// a drag over the page the innermost boxes, a click elsewhere nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "fake_engine.h"
#include "fake_pdf_engine.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"

namespace {

using jsonlite::Value;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file is parsed at the first call and kept until the program ends, so the tests can hold
// references into it.
const Value& grids() {
  static const Value v = jsonlite::Reader(readFile(std::string(FORMPEN_TEST_DATA) + "/layout_grids.json")).read();
  return v;
}

// Segments in the JSON may leave out trailing coordinates; those read as 0.
float at(const Value& list, size_t i) { return i < list.size() ? list[i].f() : 0.0f; }

// Turns one page of the JSON into engine items. An item whose kind is not "text" is taken as a
// path.
std::vector<PdfItemTD> itemsOf(const Value& page, fake::FakeItems& items) {
  std::vector<PdfItemTD> out;
  for (const Value& it : page["items"].array) {
    if (it["kind"].ascii() == "text") {
      fake::TextSpec t;
      const std::string s = it["text"].ascii();
      t.text.assign(s.begin(), s.end());
      t.x = it["x"].f();
      t.y = it["y"].f();
      t.size = it["size"].f();
      // Each character counts as half the size, so 4 characters at size 10 are 20 wide. The text
      // is copied byte by byte, which fits ASCII labels.
      t.width = t.size * 0.5f * static_cast<float>(s.size());
      t.rotation = it["rotation"].i();
      out.push_back(items.text(t));
      continue;
    }
    std::vector<PdfPathSegmentTD> segs;
    for (const Value& s : it["segments"].array)
      segs.push_back(fake::seg(s[0].i(), at(s, 1), at(s, 2), at(s, 3), at(s, 4), at(s, 5), at(s, 6)));
    out.push_back(items.path(std::move(segs), it["op"].i(), it["lineWidth"].f(), it["dash"].i()));
  }
  return out;
}

// One open document over all the fixture pages. The stream holds nothing but a PDF header, since
// the pages come from the fake engine. The engine, the items and the stream are members and the
// handle is closed in the destructor's body, so they still exist while it closes.
struct Session {
  fake::FakeEngine engine;
  fake::FakeItems items;
  CLayoutscan* h = nullptr;
  std::istringstream stream{"%PDF-1.4"};
  Session() {
    for (const Value& p : grids()["pages"].array) engine.doc.pages.push_back(itemsOf(p, items));
    int need = 0;
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(Layoutscan_OpenPdfFile(&h, &stream, &need, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(Layoutscan_GetPageCount(h), static_cast<int>(grids()["pages"].size()));
  }
  ~Session() { Layoutscan_ClosePdfFile(h); }
};

// Each of the four edges may be off by 0.5, so a box with one wrong edge does not pass.
bool near(const RectTD& r, const Value& b) {
  return std::fabs(r.x1 - b[0].f()) <= 0.5f && std::fabs(r.y1 - b[1].f()) <= 0.5f &&
         std::fabs(r.x2 - b[2].f()) <= 0.5f && std::fabs(r.y2 - b[3].f()) <= 0.5f;
}

std::string show(const RectArray& a) {
  std::ostringstream s;
  for (const RectTD& r : a) s << "(" << r.x1 << " " << r.y1 << " " << r.x2 << " " << r.y2 << ") ";
  return s.str();
}

TEST(GridReplay, AClickGivesItsCellsBox) {
  Session s;
  int n = 0;
  for (const Value& page : grids()["pages"].array) {
    // Raised before use, because the calls number pages from 1.
    ++n;
    // The page must begin once for all its queries together: the first click reads it and the
    // later ones use what is held. Comparing with the count before leaves out the reads of earlier
    // pages.
    const int before = s.engine.calls["PageBegin"];
    for (const Value& q : page["queries"].array) {
      PointList pts{{q["point"][0].f(), q["point"][1].f()}};
      RectArray out;
      ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(s.h, n, &pts, &out), 0);
      ASSERT_EQ(out.size(), 1) << page["name"].ascii() << " at " << pts[0].x << "," << pts[0].y << ": " << show(out);
      EXPECT_TRUE(near(out[0], q["box"])) << page["name"].ascii() << " at " << pts[0].x << "," << pts[0].y
                                          << ": " << show(out);
    }
    EXPECT_EQ(s.engine.calls["PageBegin"], before + 1) << page["name"].ascii();  // read once
  }
}

TEST(GridReplay, ADragOverThePageGivesTheInnermostBoxes) {
  Session s;
  int n = 0;
  for (const Value& page : grids()["pages"].array) {
    ++n;
    const Value& drag = page["drag"];
    // The same drag is made from both ends; the order of the corners must not change the answer.
    for (bool swapped : {false, true}) {
      float a[2] = {drag["from"][0].f(), drag["from"][1].f()}, b[2] = {drag["to"][0].f(), drag["to"][1].f()};
      RectArray out;
      // Starts at -1, so a call that left the count unset would fail even where no box is
      // expected.
      int count = -1;
      ASSERT_EQ(Layoutscan_GetIndicateRectOfPageByRect(s.h, n, swapped ? b : a, swapped ? a : b, &count, &out), 0);
      EXPECT_EQ(count, out.size());
      // With the numbers equal, finding each wanted box below is enough, and the order of the
      // boxes is left open.
      ASSERT_EQ(out.size(), static_cast<int>(drag["boxes"].size())) << page["name"].ascii() << ": " << show(out);
      for (const Value& want : drag["boxes"].array)
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const RectTD& r) { return near(r, want); }))
            << page["name"].ascii() << ": " << show(out);
    }
  }
}

}  // namespace
