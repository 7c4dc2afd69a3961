#include <gtest/gtest.h>

#include "corelib/qxchar.h"
#include "corelib/qxlang.h"

namespace lang_test {

using namespace QXCommonNS;

namespace {
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
}

TEST(QXLang, TagsAndEquality) {
  EXPECT_EQ(QXLang(U("ja-JP")).toString(), U("ja-JP"));
  EXPECT_EQ(QXLang("ja_jp").toString(), U("ja-JP"));
  EXPECT_EQ(QXLang(U("en")).getLanguage(), U("en"));
  EXPECT_EQ(QXLang(U("ja"), U("JP")), QXLang(U("ja-JP")));
  EXPECT_NE(QXLang(U("ja")), QXLang(U("ja-JP")));
  EXPECT_TRUE(QXLang().isNull());
  EXPECT_TRUE(QXLang(U("")).isNull());
  EXPECT_EQ(QXLang(QXName(U("zh-TW"))).getCountry(), U("TW"));
  EXPECT_EQ(QXLang(icu::Locale::getJapan()).toString(), U("ja-JP"));
  EXPECT_TRUE(QXLang(U("ja")).toScript().isJA());
  EXPECT_TRUE(QXLang(U("zh-TW")).toScript().isTC());
  EXPECT_TRUE(QXLang(U("zh-CN")).toScript().isSC());
  EXPECT_EQ(QXLang(U("en")).toScript().getUScriptCode(), USCRIPT_LATIN);
  (void)QXLang::getDefaultLocale();
}

TEST(QXScript, Classes) {
  EXPECT_TRUE(QXScript::getScript(0x3042).isCJK());  // hiragana
  EXPECT_TRUE(QXScript::getScript(0x6F22).isCJK());  // kanji
  EXPECT_TRUE(QXScript::getScript(0xAC00).isCJKJustify());
  EXPECT_FALSE(QXScript::getScript('A').isCJK());
  EXPECT_EQ(QXScript::getScript('A').toString(), U("Latn"));
  EXPECT_TRUE(QXScript(USCRIPT_YI).isCJKJustify(true));
  EXPECT_FALSE(QXScript(USCRIPT_YI).isCJKJustify(false));
  EXPECT_TRUE(QXScript().isNull());
}

TEST(QXWritingMode, NamesAndDirection) {
  const struct {
    const char* name;
    bool vertical;
  } kModes[] = {{"lr-tb", false}, {"rl-tb", false}, {"tb-rl", true}, {"bt-rl", true},
                {"lr-bt", false}, {"rl-bt", false}, {"tb-lr", true}, {"bt-lr", true}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kModes[i].name);
    QXWritingMode m(QXName(U(kModes[i].name)));
    EXPECT_EQ(m.getIndex(), i);
    EXPECT_EQ(m.isVertical(), kModes[i].vertical);
    EXPECT_EQ(m.getName().toString(), U(kModes[i].name));
  }
  EXPECT_EQ(QXWritingMode().getName().toString(), U("lr-tb"));
  EXPECT_EQ(QXWritingMode(U("bogus")).getIndex(), 0);
  EXPECT_EQ(QXWritingMode(QXName(QXNameEnum(1459))).getIndex(), QXWritingMode::TB_RL);
  EXPECT_EQ(QXWritingMode(QXName(QXNameEnum(1456))).getIndex(), QXWritingMode::BT_LR);
}

TEST(QXChar, Classes) {
  EXPECT_EQ(QXChar::getEastAsianWidth(0x3042), U_EA_WIDE);
  EXPECT_EQ(QXChar::getEastAsianWidth(0xFF71), U_EA_HALFWIDTH);
  EXPECT_EQ(QXChar::getEastAsianWidth(0xFF21), U_EA_FULLWIDTH);
  EXPECT_EQ(QXChar::getEastAsianWidth('A'), U_EA_NARROW);
  EXPECT_TRUE(QXChar::isHexDigit('f'));
  EXPECT_FALSE(QXChar::isHexDigit('g'));
  EXPECT_EQ(QXChar::hex2dig('F'), 15);
  EXPECT_EQ(QXChar::hex2dig('7'), 7);
  EXPECT_EQ(QXChar::hex2dig('x'), -1);
  EXPECT_TRUE(QXChar::isAsciiDigit('0'));
  EXPECT_FALSE(QXChar::isAsciiDigit(0xFF10));
  // Kept horizontal (rotated) in vertical text: Latin, digits, halfwidth forms.
  for (UChar32 c : {UChar32('A'), UChar32('7'), UChar32(0x0410), UChar32(0xFF71), UChar32('(')})
    EXPECT_TRUE(QXChar::isNoVerticalChar(c)) << c;
  // Upright or with vertical glyphs: kana, kanji, fullwidth forms, CJK punctuation.
  for (UChar32 c : {UChar32(0x3042), UChar32(0x6F22), UChar32(0xFF21), UChar32(0x3001), UChar32(0x3008),
                    UChar32(0xFF08), UChar32(0x20B9F)})
    EXPECT_FALSE(QXChar::isNoVerticalChar(c)) << c;
  EXPECT_EQ(QXChar::UTF16toUChar32(0xD842, 0xDF9F), 0x20B9F);
  EXPECT_EQ(QXChar::UTF16toUChar32(0x3042, 0), 0x3042);
  EXPECT_TRUE(QXChar::isOpenParenEtc(0x300C));
  EXPECT_TRUE(QXChar::isCloseParenEtc(')'));
  EXPECT_TRUE(QXChar::isBullet(0x2022));
}

TEST(QXUnicodeRange, ParseAndTest) {
  QXUnicodeRange r;
  ASSERT_TRUE(r.parseUnicodeRange(U("U+0000-00FF, U+3000-30FF,U+4E??, u+20AC")));
  EXPECT_TRUE(r.inRange(0x41));
  EXPECT_TRUE(r.inRange(0x3042));
  EXPECT_TRUE(r.inRange(0x4E00));
  EXPECT_TRUE(r.inRange(0x4EFF));
  EXPECT_FALSE(r.inRange(0x4F00));
  EXPECT_TRUE(r.inRange(0x20AC));
  EXPECT_FALSE(r.inRange(0x20AD));
  for (const char* bad : {"", "0000-00FF", "U+", "U+00FF-0000", "U+1?2", "U+0000 U+0001", "U+110000",
                          "U+0000,", "U+0000-"}) {
    SCOPED_TRACE(bad);
    QXUnicodeRange b;
    EXPECT_FALSE(b.parseUnicodeRange(U(bad)));
    EXPECT_TRUE(b.isEmpty());
  }
}

}  // namespace lang_test
