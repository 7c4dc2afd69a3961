// The records that cross to the layout analyser: their defaults, and copies that share
// the engine's blocks instead of owning new ones.
#include <cstring>

#include "content.h"
#include "pagescan/pdf_items.h"
#include "test_support.h"

TEST(Records, DefaultsTheAnalyserReliesOn) {
  const PdfTextRunTD run;
  EXPECT_EQ(run.state.fontIndex, -1);
  for (int i = 0; i < 6; ++i) {
    const float identity = i == 0 || i == 3 ? 1.0f : 0.0f;
    EXPECT_EQ(run.state.matrix[i], identity);
    EXPECT_EQ(run.state.textMatrix[i], identity);
  }
  EXPECT_EQ(run.state.scales[0], 1.0f);
  EXPECT_EQ(run.state.scales[1], 1.0f);
  EXPECT_EQ(run.text.data, nullptr);
  EXPECT_EQ(run.text.length, 0);
  EXPECT_EQ(run.work.data, nullptr);
  EXPECT_EQ(run.advances, nullptr);

  const PdfFontRecordTD font;
  EXPECT_EQ(font.flags, -1);
  EXPECT_EQ(font.dw2[0], 880);
  EXPECT_EQ(font.dw2[1], -1000);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(font.fontMatrix, identity, sizeof identity), 0);
  for (const PdfFontCodeTD& c : font.codes) {
    EXPECT_EQ(c.glyphName[0], 0);
    EXPECT_EQ(c.code, -1);
    EXPECT_EQ(c.reserved, 0);
  }

  const PdfImageTD image;
  EXPECT_EQ(std::memcmp(image.matrix, identity, sizeof identity), 0);
  EXPECT_EQ(image.name[0], 0);
  EXPECT_EQ(image.data.data, nullptr);

  // The graphics state: identity CTM, gray spaces, full opacity, no font.
  const PdfGStateTD state;
  EXPECT_EQ(std::memcmp(state.ctm, identity, sizeof identity), 0);
  EXPECT_EQ(state.fillSpace, "DeviceGray");
  EXPECT_EQ(state.strokeSpace, "DeviceGray");
  EXPECT_EQ(state.fontIndex, -1);
  EXPECT_EQ(state.hScale, 100.0f);
  EXPECT_EQ(state.miterLimit, 10.0f);
  EXPECT_EQ(state.fillAlpha, 1.0f);

  // A destination is XYZ until the action says otherwise; a hidden flag set.
  const PdfActionTD action;
  EXPECT_EQ(action.type, 0);
  EXPECT_EQ(action.dest.kind, 1);
  EXPECT_EQ(action.hide, 1);
}

TEST(Records, CopiesShareTheEnginesBlocks) {
  unsigned char bytes[4] = {'a', 0, 'b', 0};
  PdfPathSegmentTD points[2];
  PdfItemTD item;
  item.kind = PDF_ITEM_TEXT;
  item.body.text.text = PdfBufferTD{4, 4, 0, bytes};
  item.body.text.state.vertical = 1;
  std::strcpy(item.body.text.state.languageName, "Japanese");
  item.body.path.segments = points;
  item.body.path.segmentCount = 2;
  const PdfItemTD copy = item;
  EXPECT_EQ(copy.body.text.text.data, bytes);
  EXPECT_EQ(copy.body.text.text.length, 4);
  EXPECT_EQ(copy.body.path.segments, points);
  EXPECT_EQ(copy.body.text.state.vertical, 1);
  EXPECT_STREQ(copy.body.text.state.languageName, "Japanese");

  // An action's copy shares its byte buffers; its following actions are copied.
  PdfActionTD a;
  unsigned char uri[3] = {'x', 'y', 'z'};
  a.target = PdfBufferTD{3, 3, 0, uri};
  a.next.emplace_back();
  a.next.back().type = 6;
  const PdfActionTD b = a;
  EXPECT_EQ(b.target.data, uri);
  ASSERT_EQ(b.next.size(), 1u);
  EXPECT_EQ(b.next[0].type, 6);
}
