// The fixed aspect ratio after a resize, for pictures and seals: the two
// ratios agree when one ratio gives both sides of the frame to a twip each.
#include <gtest/gtest.h>

#include <string>

#include "fake_document.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_seal_object.h"

namespace ratio_lock_test {

namespace {

struct Case {
  SIZE base;
  RECT frame;
  bool fixed;
};

// A corner drag of a 6750 x 4500 picture rounds the width by half a twip;
// frames a twip or more off the ratio on both sides, or a side drag, do not
// keep it.
const Case kCases[] = {
    {{6750, 4500}, {0, 0, 6750, 4500}, true},    {{6750, 4500}, {0, 0, 6908, 4605}, true},
    {{6750, 4500}, {0, 0, 13501, 9000}, true},   {{6750, 4500}, {0, 0, 3375, 2250}, true},
    {{6750, 4500}, {0, 0, 6753, 4500}, false},   {{6750, 4500}, {0, 0, 6750, 4503}, false},
    {{2000, 1000}, {0, 0, 1000, 1000}, false},   {{2000, 1000}, {0, 0, 1000, 500}, true},
    {{300, 200}, {100, 100, 400, 301}, true},    {{300, 200}, {0, 0, 303, 199}, false},
};

}  // namespace

TEST(RatioLock, PicturesAndSealsAgreeToATwip) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.base.cx) + "x" + std::to_string(c.base.cy) + " in " +
                 std::to_string(c.frame.right - c.frame.left) + "x" + std::to_string(c.frame.bottom - c.frame.top));
    doctest::FakeApp app;
    const int32_t id = app.doc->m_imageList.AddImage(
        app.doc.get(), icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/app/pageobjects/tests/data/quadrants.png"),
        &c.base);
    ASSERT_GE(id, 0);
    CPWImageObject picture(1, c.frame);
    picture.SetImageId(id);
    EXPECT_EQ(picture.UpdateRatios(), c.fixed);
    EXPECT_EQ(picture.IsFixRatio(), c.fixed);
    // The seal relates its frame to the picture at its image scale.
    CPWSealObject seal(2, c.frame);
    seal.SetImageId(id);
    seal.GetSealData().m_fImageScale = 1.0f;
    EXPECT_EQ(seal.UpdateRatios(), c.fixed);
  }
}

}  // namespace ratio_lock_test
