#include "streamx/qllang.h"

#include <gtest/gtest.h>

using QelCommon::QLLang;
using QXCommonNS::QXLang;
using QXCommonNS::QXScript;

namespace {

const QXScript kLatin(USCRIPT_LATIN);
const QXScript kJapanese(USCRIPT_JAPANESE);
const QXScript kTraditional(USCRIPT_TRADITIONAL_HAN);

TEST(QLLang, HangingEndAndLastByLanguage) {
  struct Case {
    const char* tag;  // empty: the null language
    QXScript script;
    int32_t c;
    bool end;
    bool last;
  };
  const Case kCases[] = {
      {"ja", kLatin, 0x3002, true, true},
      {"ja", kLatin, 0x3001, true, true},
      {"ja", kLatin, 0xFF0C, true, true},
      {"ja", kLatin, 0x002E, false, true},
      {"ja", kLatin, 0x0029, false, true},
      {"ja", kLatin, 0xFE51, false, false},
      {"zh-CN", kLatin, 0xFF0E, true, true},
      {"zh-CN", kLatin, 0xFE50, false, false},
      {"zh-TW", kLatin, 0x3002, false, false},
      {"zh-TW", kLatin, 0xFE51, true, true},
      {"zh-TW", kLatin, 0xFF64, true, true},
      {"zh-TW", kLatin, 0x002C, false, true},
      {"ko", kLatin, 0x3002, false, false},
      {"ko", kLatin, 0x002E, false, true},
      {"en", kJapanese, 0x3002, false, false},
      {"en", kJapanese, 0x002E, true, true},
      {"", kLatin, 0x002C, true, true},
      {"", kLatin, 0x3001, false, false},
      {"", kLatin, 0x0022, true, true},
      {"", kLatin, 0x0027, true, true},
      {"", kLatin, 0x002D, true, true},
      {"", kLatin, 0x00AD, true, true},
      {"", kLatin, 0x2010, true, true},
      {"", kLatin, 0x0029, true, true},
      {"", kLatin, 0x201D, true, true},
      {"", kLatin, 0x0041, false, false},
      {"", kLatin, 0x0028, false, false},
      {"", kJapanese, 0x3002, true, true},
      {"", kJapanese, 0x002E, false, true},
      {"", kTraditional, 0xFE52, true, true},
      {"", QXScript(), 0x002E, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.tag << "' " << c.script.getUScriptCode() << " U+"
                                    << std::hex << c.c);
    const QLLang lang = *c.tag ? QLLang(c.tag) : QLLang();
    EXPECT_EQ(lang.isHangingEndChar(c.c, c.script), c.end);
    EXPECT_EQ(lang.isHangingLastChar(c.c, c.script), c.last);
  }
}

TEST(QLLang, HangingStartIgnoresLanguageAndScript) {
  for (const QLLang& lang : {QLLang(), QLLang("ja"), QLLang("zh-TW"), QLLang("en-US")}) {
    for (const QXScript& s : {kLatin, kJapanese, QXScript()}) {
      EXPECT_TRUE(lang.isHangingStartChar(0x0022, s));
      EXPECT_TRUE(lang.isHangingStartChar(0x0027, s));
      EXPECT_TRUE(lang.isHangingStartChar(0x0028, s));
      EXPECT_TRUE(lang.isHangingStartChar(0x300C, s));
      EXPECT_TRUE(lang.isHangingStartChar(0x2022, s));
      EXPECT_FALSE(lang.isHangingStartChar(0x0029, s));
      EXPECT_FALSE(lang.isHangingStartChar(0x3002, s));
      EXPECT_FALSE(lang.isHangingStartChar(0x0041, s));
    }
  }
}

TEST(QLLang, EveryConstructorWrapsTheSameLanguage) {
  const int32_t c = 0x3002;
  const QLLang langs[] = {
      QLLang(QXLang("ja-JP")),
      QLLang(icu::UnicodeString(u"ja-JP")),
      QLLang("ja-JP"),
      QLLang(icu::UnicodeString(u"ja"), icu::UnicodeString(u"JP")),
      QLLang(icu::Locale("ja", "JP")),
      QLLang(QXCommonNS::QXName("ja-JP")),
      QLLang(QXCommonNS::QXName("ja-JP").getNameEnum()),
  };
  for (const QLLang& l : langs) {
    EXPECT_TRUE(l.isHangingEndChar(c, kLatin));
    EXPECT_FALSE(l.isHangingEndChar(0x002E, kLatin));
  }
  // Copies and assignment keep the language.
  QLLang copy(langs[0]);
  QLLang assigned;
  EXPECT_FALSE(assigned.isHangingEndChar(c, kLatin));
  assigned = copy;
  EXPECT_TRUE(assigned.isHangingEndChar(c, kLatin));
  // An empty common-library language is the null language.
  EXPECT_TRUE(QLLang(QXLang()).isHangingEndChar(0x002E, kLatin));
}

}  // namespace
