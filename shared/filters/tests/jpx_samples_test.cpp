#include <gtest/gtest.h>

#include "block_util.h"
#include "filter_internal.h"

namespace jpx_samples_test {

namespace {
Bytes Convert(const Bytes& in, int32_t colors, int32_t& kind) {
  Block out;
  EXPECT_EQ(filters::ConvertJpxSamples(in.data(), in.size(), colors, kind, &out), 0);
  return out.bytes();
}
}  // namespace

TEST(JpxSamples, ColourKindsBecomeRgb) {
  int32_t kind = FT_CS_CMYK;
  // C=255 gives no red; K=255 gives black; white stays white.
  EXPECT_EQ(Convert(Bytes{255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0}, 3, kind),
            (Bytes{0, 255, 255, 0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(kind, FT_CS_RGB);
  kind = FT_CS_CMYK;
  EXPECT_EQ(Convert(Bytes{1, 2, 3, 4}, 4, kind), (Bytes{1, 2, 3, 4}));  // four colours wanted
  EXPECT_EQ(kind, FT_CS_CMYK);
  kind = FT_CS_YCBCR;
  // Each value is truncated, so neutral grey loses a little green; red clips at 255
  // while green is taken from the unclipped red.
  EXPECT_EQ(Convert(Bytes{128, 128, 128, 200, 128, 255}, 3, kind), (Bytes{128, 127, 128, 255, 140, 200}));
  EXPECT_EQ(kind, FT_CS_RGB);
  kind = FT_CS_YCCK;
  EXPECT_EQ(Convert(Bytes{128, 128, 128, 0}, 4, kind), (Bytes{128, 127, 128}));
  kind = FT_CS_GRAY;
  EXPECT_EQ(Convert(Bytes{9, 8}, 1, kind), (Bytes{9, 8}));
  EXPECT_EQ(kind, FT_CS_GRAY);
}

}  // namespace jpx_samples_test
