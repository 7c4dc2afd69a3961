// The layout statics reached through the facade, on a font opened from a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/qxuri.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_record.h"

namespace font_info_layout_test {

using namespace QXFontService_NS;
using QXCommonNS::QXUri;

namespace {

// Packs the four characters big-endian, the first in the top byte, so 'l','a','t','n' gives
// 0x6C61746E. The casts to uint8_t keep a negative char from spreading its sign over the higher
// bytes.
constexpr unsigned tag(char a, char b, char c, char d) {
  return (unsigned(uint8_t(a)) << 24) | (unsigned(uint8_t(b)) << 16) | (unsigned(uint8_t(c)) << 8) |
         unsigned(uint8_t(d));
}

QXUri fixture(const char* name) {
  return QXUri(UnicodeString::fromUTF8(std::string(FORMPEN_TEST_DATA) + "/otl/" + name), QXUri::FILE_PATH);
}

TEST(FontInfoLayout, HandleFromTheFacadeAnswersTheStatics) {
  FS_FontInfo f;
  ASSERT_TRUE(f.createFont(fixture("layout_select.ttf")));
  FS_GSUBGPOSInfo* eng = f.getGSUBGPOSInfo(tag('l', 'a', 't', 'n'), tag('E', 'N', 'G', ' '));
  ASSERT_NE(eng, nullptr);
  EXPECT_TRUE(FS_FontInfo::hasGSUBInfo(eng));
  EXPECT_TRUE(FS_FontInfo::hasGPOSInfo(eng));
  EXPECT_TRUE(FS_FontInfo::hasGSUBFeature(eng, tag('t', 'e', 's', 't')));
  EXPECT_FALSE(FS_FontInfo::hasGSUBFeature(eng, tag('l', 'i', 'g', 'a')));
  EXPECT_NE(FS_FontInfo::getGSUBFeatureTag(eng, 0), 0u);
  // An index past the last feature answers 0 instead of failing, so 0 marks the end for a caller
  // counting upwards.
  EXPECT_EQ(FS_FontInfo::getGSUBFeatureTag(eng, 1000), 0u);
  std::vector<GlyphIDPosition> none;
  EXPECT_EQ(FS_FontInfo::processGPOS3(eng, 1000, none), -1);
  FS_FontInfo::deleteGSUBGPOSInfo(eng);

  // With no layout for the script the handle is still not null: callers have to ask hasGSUBInfo
  // and hasGPOSInfo, and must delete this handle too.
  FS_GSUBGPOSInfo* cyrl = f.getGSUBGPOSInfo(tag('c', 'y', 'r', 'l'), tag('E', 'N', 'G', ' '));
  ASSERT_NE(cyrl, nullptr);
  EXPECT_FALSE(FS_FontInfo::hasGSUBInfo(cyrl));
  EXPECT_FALSE(FS_FontInfo::hasGPOSInfo(cyrl));
  FS_FontInfo::deleteGSUBGPOSInfo(cyrl);

  // A null handle is valid input: the queries answer false and the delete does nothing.
  EXPECT_FALSE(FS_FontInfo::hasGSUBInfo(nullptr));
  EXPECT_FALSE(FS_FontInfo::hasMorxInfo(nullptr));
  FS_FontInfo::deleteGSUBGPOSInfo(nullptr);
}

}  // namespace

}  // namespace font_info_layout_test
