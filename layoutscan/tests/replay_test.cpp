// The page made by tools/fixtures/layoutscan/make_layout_page.py, replayed as engine
// items: what the model makes of them is held against what pdfminer found on the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fake_engine.h"
#include "font.h"
#include "glyphsvc/font_info.h"
#include "graphic.h"
#include "image.h"
#include "fptest/json_lite.h"
#include "page.h"
#include "rules.h"
#include "tables.h"
#include "text.h"

using namespace LAYOUTSCAN;
using jsonlite::Value;

namespace {

// A file that cannot be opened gives an empty string and no error, so callers have to check the
// contents. Binary mode keeps the bytes exact, which the image comparison depends on.
std::string readReplayFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parsed on the first call and kept until the program ends, so the tests may hold references into
// it.
const Value& fixture() {
  static const Value v = jsonlite::Reader(readReplayFile(std::string(FORMPEN_TEST_DATA) + "/layout_page.json")).read();
  return v;
}

// Each entry holds seven numbers: an integer first, then six floats, handed to fake::seg in that
// order. Clips and paths share this form.
std::vector<PdfPathSegmentTD> segments(const Value& list) {
  std::vector<PdfPathSegmentTD> out;
  for (const Value& s : list.array)
    out.push_back(fake::seg(s[0].i(), s[1].f(), s[2].f(), s[3].f(), s[4].f(), s[5].f(), s[6].f()));
  return out;
}

class Replay : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite; the text test creates service fonts and relies
  // on it.
  static void SetUpTestSuite() { QXFontService_NS::FontServiceOpen(nullptr); }
};

}  // namespace

TEST_F(Replay, TextRunsSitWhereThePdfShowsThem) {
  const Value& texts = fixture()["texts"];
  // Without this count an empty list would skip the loop and pass without testing anything.
  ASSERT_EQ(texts.size(), 6u);
  fake::FakeItems items;
  for (const Value& t : texts.array) {
    SCOPED_TRACE(t["font"].ascii());
    fake::TextSpec s{t["text"].string};
    s.font = t["font"].string;
    s.size = t["size"].f();
    s.x = t["x"].f();
    s.y = t["y"].f();
    s.width = t["width"].f();
    s.charSpacing = t["charSpacing"].f();
    s.wordSpacing = t["wordSpacing"].f();
    PdfItemTD item = items.text(s);
    int32_t offset = 0;
    const float nobox[4] = {};
    CPDFText text(0, item, offset, item.body.text.text.length, nobox);
    // The run was built with an all-zero box, so the edges compared below are those worked out
    // here from its properties.
    text.prop.recomputeBox();
    const Value& m = t["miner"];
    // pdfminer's last glyph ends before the last character spacing.
    EXPECT_NEAR(text.prop.box.x1, m["x0"].f(), 0.01);
    EXPECT_NEAR(text.prop.box.x2 - text.prop.charSpacing, m["x1"].f(), 0.01);
    EXPECT_NEAR(text.prop.box.y2, m["base"].f(), 0.01);
    // y grows downwards: a run of size 10 on base 200 has its box from 190 to 200.
    EXPECT_NEAR(text.prop.box.y1, m["base"].f() - s.size, 0.01);

    // The width measured through the font service from the installed face (the
    // standard fonts through their metric-compatible stand-ins) against pdfminer's
    // extent, which comes from the widths written in the PDF.
    CPDFFont font(0, 0, s.font, "", nullptr);
    // An entry with a family names its installed face directly; one without must be found among
    // the standard fonts.
    const std::string family = t["family"].ascii();
    if (!family.empty()) {
      font.setEntryName(t["family"].string);
    } else {
      ASSERT_TRUE(font.lookupStandard());
    }
    ASSERT_TRUE(font.createServiceFont()) << font.lastError;
    // Saved before measureText, which may change the run's spacing; both comparisons below need
    // the earlier value.
    const float spacing = text.prop.charSpacing;
    ASSERT_TRUE(font.measureText(text, nullptr));
    // The tolerance grows with the run: a stated width of 200 allows 0.4 + 0.05 = 0.45.
    EXPECT_NEAR(text.prop.width0 - spacing, m["x1"].f() - m["x0"].f(), 0.002 * s.width + 0.05);
    EXPECT_NEAR(text.prop.charSpacing, spacing, 0.01);  // the stated width needs next to no other spacing

    // Cut at its spaces, each word starts at or after the previous one and inside the run.
    if (text.spaceCount() > 0) {
      CPDFPage page;
      // The split works on a copy. The pieces cut off go into page.runMap while the copy itself
      // keeps the last one, which is why it is appended after the map's entries.
      CPDFText words(text);
      EXPECT_FALSE(words.splitAtSpaces(&page));  // the run stays horizontal
      std::vector<const CPDFText*> pieces;
      for (const auto& [k, v] : page.runMap) pieces.push_back(v);
      pieces.push_back(&words);
      std::u16string joined;
      float previous = -1;
      for (const CPDFText* piece : pieces) {
        // The text is bytes, two per UTF-16 unit with the low one first: 0x41 0x00 gives 'A'. The
        // casts to uint8_t stop bytes above 0x7f from being sign-extended into the other half.
        for (size_t i = 0; i + 1 < piece->text.size(); i += 2)
          joined.push_back(static_cast<char16_t>(static_cast<uint8_t>(piece->text[i]) |
                                                 static_cast<uint8_t>(piece->text[i + 1]) << 8));
        EXPECT_GT(piece->prop.x, previous);
        EXPECT_GE(piece->prop.x, m["x0"].f() - 0.01);
        // pdfminer's extent stops at the last glyph, so a piece may run past it by one character
        // spacing and one word spacing.
        EXPECT_LE(piece->prop.x + piece->prop.width, m["x1"].f() + s.charSpacing + s.wordSpacing + 0.01);
        previous = piece->prop.x;
      }
      // The spaces count too: splitting must leave them in the pieces, not drop them.
      EXPECT_EQ(joined, s.text);
    }
  }
}

TEST_F(Replay, RulesMatchTheDrawnLines) {
  const Value& fx = fixture();
  AnalyserTables tables;
  CPDFPage page;
  page.owner = &tables;
  page.setPageNumber(1);
  fake::FakeItems items;
  // Clips are entered before any path is built, because paths refer to them by id, and under the
  // same page number as the page has.
  for (const Value& c : fx["clips"].array) tables.addClip(1, items.clip(segments(c["segments"]), c["id"].i()));
  std::vector<std::unique_ptr<CPDFGraphic>> graphics;
  for (const Value& p : fx["paths"].array) {
    const float fill[3] = {p["fill"][0].f(), p["fill"][1].f(), p["fill"][2].f()};
    std::vector<int32_t> clips;
    // A negative id marks a path without a clip.
    if (p["clip"].i() >= 0) clips.push_back(p["clip"].i());
    PdfItemTD item = items.path(segments(p["segments"]), p["op"].i(), p["lineWidth"].f(), p["dash"].i(), fill, clips);
    graphics.push_back(std::make_unique<CPDFGraphic>(item.body.path, &page));
    graphics.back()->computeBounds();
  }

  // What the drawing coordinates make, one for one.
  std::vector<std::pair<const RuleRecordTD*, bool>> got;
  // These are pointers to the page's own records, so the rule containers must stay unchanged until
  // the last loop is done.
  for (const RuleRecordTD& r : page.horizontalRules) got.push_back({&r, true});
  for (const RuleRecordTD& r : page.verticalRules) got.push_back({&r, false});
  const Value& rules = fx["rules"];
  // The search below only finds expected rules, so a surplus one is caught here. Equal totals and
  // equal horizontal counts make the vertical counts equal as well.
  ASSERT_EQ(got.size(), rules.size());
  size_t h = 0;
  for (const Value& r : rules.array) h += r["dir"].ascii() == "h";
  EXPECT_EQ(page.horizontalRules.size(), h);
  for (const Value& r : rules.array) {
    const bool horizontal = r["dir"].ascii() == "h";
    const auto& map = horizontal ? page.horizontalRules : page.verticalRules;
    const auto it = std::find_if(map.begin(), map.end(), [&](const RuleRecordTD& g) {
      return std::fabs(g.key - r["key"].f()) < 0.1f && std::fabs(g.from - r["from"].f()) < 0.1f &&
             std::fabs(g.to - r["to"].f()) < 0.1f;
    });
    ASSERT_NE(it, map.end()) << r["dir"].ascii() << " rule at " << r["key"].number;
    EXPECT_FLOAT_EQ(it->thickness, r["thickness"].f());
    EXPECT_EQ(it->style, r["style"].i()) << r["key"].number;
  }

  // Each rule lies on something pdfminer found: a line, the edge of a frame, a thin
  // filled bar, or a row of dots; a clipped rule lies inside its line.
  const Value& miner = fx["miner"];
  // Turns a box x0, y0, x1, y1 into its extent along the rule (lo to hi) and across it (c0 to c1).
  // For 72, 100, 300, 101 a horizontal rule gets 72 to 300 and 100 to 101; a vertical one gets
  // them swapped.
  auto along = [](const Value& b, bool horizontal, float& lo, float& hi, float& c0, float& c1) {
    lo = horizontal ? b[0].f() : b[1].f();
    hi = horizontal ? b[2].f() : b[3].f();
    c0 = horizontal ? b[1].f() : b[0].f();
    c1 = horizontal ? b[3].f() : b[2].f();
  };
  for (const auto& [r, horizontal] : got) {
    bool found = false;
    float lo, hi, c0, c1;
    for (const Value& l : miner["lines"].array) {
      along(l, horizontal, lo, hi, c0, c1);
      found |= std::fabs(c0 - r->key) < 0.1f && c1 - c0 < 0.1f && r->from >= lo - 0.1f && r->to <= hi + 0.1f;
    }
    // Starts inverted, so that with no dots found the span matches no rule.
    float dotLo = 1e9f, dotHi = -1e9f;
    for (const Value& b : miner["rects"].array) {
      along(b, horizontal, lo, hi, c0, c1);
      const bool edge = std::fabs(c0 - r->key) < 0.1f || std::fabs(c1 - r->key) < 0.1f;
      // A bar is at most 2 thick and its rule runs along the middle: 100 to 101.5 needs a key near
      // 100.75.
      const bool bar = c1 - c0 <= 2 && std::fabs((c0 + c1) / 2 - r->key) < 0.1f;
      // A piece that is also at most 2 long is a dot. It only widens the span: dots at 10 to 11,
      // 14 to 15 and 18 to 19 give 10 to 19.
      if (bar && hi - lo <= 2) {
        dotLo = std::min(dotLo, lo);
        dotHi = std::max(dotHi, hi);
      } else if ((edge || bar) && std::fabs(r->from - lo) < 0.1f && std::fabs(r->to - hi) < 0.1f) {
        found = true;
      }
    }
    found |= r->style == 2 && std::fabs(r->from - dotLo) < 0.1f && std::fabs(r->to - dotHi) < 0.1f;
    EXPECT_TRUE(found) << (horizontal ? "h" : "v") << " rule at " << r->key << " from " << r->from << " to " << r->to;
  }
  // Graphics keep the order of the fixture's paths, so a path added before the sixth would shift
  // this index.
  EXPECT_EQ(graphics[5]->segmentCount(), 300);  // the dots keep their path
}

TEST_F(Replay, TheImageIsWrittenAsPlaced) {
  const Value& im = fixture()["image"];
  const std::string bytes = readReplayFile(std::string(FORMPEN_TEST_DATA) + "/" + im["file"].ascii());
  // Also stops the test when the file could not be read.
  ASSERT_GT(bytes.size(), 100u);
  // The process id keeps simultaneous runs apart, and the space in the name puts the writer
  // through a path containing one.
  const auto dir = std::filesystem::temp_directory_path() / ("layoutscan replay " + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  fake::FakeItems items;
  PdfItemTD item = items.image(bytes, im["kind"].i(), im["x"].f(), im["y"].f(), im["w"].f(), im["h"].f(),
                               im["sx"].f(), im["sy"].f());
  {
    // The constructor already writes the file, under a name starting with this prefix. The
    // enclosing block ends the image's life before the directory is removed.
    CPDFImage img(item.body.image, (dir / "_img").string(), 1);
    ASSERT_TRUE(img.written);
    EXPECT_EQ(readReplayFile(img.fileName), bytes);
    EXPECT_EQ(std::filesystem::path(img.fileName).extension(), ".jpeg");
    const Value& m = fixture()["miner"]["images"][0];
    EXPECT_NEAR(img.property.left, m[0].f(), 0.01);
    EXPECT_NEAR(img.property.top, m[1].f(), 0.01);
    // The right edge is the width times its scale from the left: 200 at 0.5 ends 100 further on.
    EXPECT_NEAR(img.property.left + im["w"].f() * im["sx"].f(), m[2].f(), 0.01);
  }
  std::filesystem::remove_all(dir);
}
