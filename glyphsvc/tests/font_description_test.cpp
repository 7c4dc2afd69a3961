/*
 * Checks the value types that describe a font: its name, weight and slant, its measures, and the
 * scripts it covers. Some tests fill Windows records and convert them through the constructors;
 * others set the bit fields of FS_NewTextMetricEx directly and ask its predicates. Script answers
 * come from two sources, the Unicode-subset bits and word 0 of the code-page bits, and the tables
 * fix which bit turns on which answer. Nothing here opens a font file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "font_entry.h"
#include "glyphsvc/font_description.h"
#include "glyphsvc/text_metric.h"

namespace font_description_test {

using namespace QXFontService_NS;

namespace {

// Zeroes the whole field and then copies at most capacity units. Text that fills the field leaves
// no terminator, as in the fixed-size name fields of Windows.
void copyName(char16_t* field, int capacity, const char16_t* text) {
  std::fill(field, field + capacity, u'\0');
  for (int i = 0; i < capacity && text[i]; ++i) field[i] = text[i];
}

// Windows marks the vertical-writing form of a face with a leading @. Exactly one is removed, so
// @@Twice keeps its second, and a lone @ becomes an empty name.
TEST(FS_LogFont, FromWindowsRecordDropsOneAt) {
  struct Case {
    const char16_t* face;
    const char16_t* want;
  };
  const Case cases[] = {
      {u"@MS Mincho", u"MS Mincho"},
      {u"@@Twice", u"@Twice"},
      {u"Plain", u"Plain"},
      {u"@", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    LOGFONTW lf;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    copyName(lf.lfFaceName, 32, c.face);
    FS_LogFont f(lf);
    EXPECT_EQ(f.getFaceName(), UnicodeString(c.want));
    EXPECT_EQ(f.getWeight(), 700);
    EXPECT_TRUE(f.isItalic());

    ENUMLOGFONTEXW elf;
    elf.elfLogFont = lf;
    // The full name is a separate field of 64 units and loses its @ independently of the face
    // name.
    copyName(elf.elfFullName, 64, c.face);
    FS_EnumLogFontEx e(elf);
    EXPECT_EQ(e.logFont.getFaceName(), UnicodeString(c.want));
    EXPECT_EQ(e.fullName, UnicodeString(c.want));
    // The Windows record says nothing of a file type or embedding right, so both come out as their
    // defaults.
    EXPECT_EQ(e.fileType, FS_FILE_NONE);
    EXPECT_EQ(e.embedStatus, FS_EMBED_ALLOWED);
  }

  // A face name that fills the whole field has no terminator.
  LOGFONTW lf;
  for (char16_t& ch : lf.lfFaceName) ch = u'x';
  // The conversion must stop at the 32 units of the field by itself; a search for a terminator
  // would run on into other memory.
  EXPECT_EQ(FS_LogFont(lf).getFaceName().length(), 32);
}

TEST(FS_LogFont, Defaults) {
  FS_LogFont f;
  EXPECT_EQ(f.getWeight(), 400);
  EXPECT_FALSE(f.isItalic());
  EXPECT_TRUE(f.getFaceName().isEmpty());
  FS_EnumLogFontEx e(FS_LogFont(700, true, u"A"));
  EXPECT_EQ(e.logFont.getWeight(), 700);
  // Built from a plain FS_LogFont, the full name stays empty and is not filled from the face name.
  EXPECT_TRUE(e.fullName.isEmpty());
}

// Names compare by character code, so capitals come before small letters: the face a sorts last,
// after B, although its weight of 100 is the lowest. Weight decides among equal names, and upright
// comes before italic at equal weight.
TEST(FS_LogFont, SortsByNameWeightThenItalic) {
  std::vector<FS_LogFont> fonts = {
      FS_LogFont(400, false, u"B"), FS_LogFont(700, false, u"A"), FS_LogFont(400, true, u"A"),
      FS_LogFont(400, false, u"A"), FS_LogFont(100, true, u"a"),
  };
  std::sort(fonts.begin(), fonts.end());
  const struct {
    const char16_t* name;
    int weight;
    bool italic;
  } want[] = {{u"A", 400, false}, {u"A", 400, true}, {u"A", 700, false}, {u"B", 400, false},
              {u"a", 100, true}};
  for (size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fonts[i].getFaceName(), UnicodeString(want[i].name));
    EXPECT_EQ(fonts[i].getWeight(), want[i].weight);
    EXPECT_EQ(fonts[i].isItalic(), want[i].italic);
  }
  // std::sort requires a strict order, in which no element is less than its equal.
  EXPECT_FALSE(FS_LogFont(400, false, u"A") < FS_LogFont(400, false, u"A"));
}

TEST(FS_NewTextMetricEx, DefaultRecord) {
  FS_NewTextMetricEx m;
  EXPECT_FALSE(m.isFixedPitch());
  EXPECT_FALSE(m.hasValue());
  EXPECT_FALSE(m.hasTypoInfo());
  EXPECT_FALSE(m.hasVertTypoInfo());
  EXPECT_FALSE(m.isItalic());
  // Without a font entry there is no range to limit the font, so every code tried is accepted, up
  // to the last one in Unicode.
  for (int code : {0, 0x41, 0x3042, 0x10FFFF}) EXPECT_TRUE(m.isInUnicodeRange(code));
  // Numbers outside 0 to 127 must be refused before they are used as an index: 128 / 32 is word 4,
  // while the 128 bits fill words 0 to 3.
  EXPECT_FALSE(m.checkUSB(static_cast<UnicodeSubsetBitFields>(128)));  // outside the 128 bits
  EXPECT_FALSE(m.checkUSB(static_cast<UnicodeSubsetBitFields>(-1)));
}

TEST(FS_NewTextMetricEx, FromWindowsRecord) {
  NEWTEXTMETRICEXW tm;
  tm.ntmTm.tmAscent = 800;
  tm.ntmTm.tmDescent = 200;
  tm.ntmTm.tmInternalLeading = 51;
  tm.ntmTm.tmExternalLeading = 30;
  tm.ntmTm.tmAveCharWidth = 450;
  tm.ntmTm.tmMaxCharWidth = 1200;
  tm.ntmTm.tmPitchAndFamily = 0x11;
  tm.ntmFontSig.fsUsb[1] = 0x00020000;  // bit 49
  // This is bit 17 of code-page word 0, which makes the font Japanese in its encoding as well.
  tm.ntmFontSig.fsCsb[0] = 0x00020000;
  tm.ntmFontSig.fsCsb[1] = 0x80000000;
  FS_NewTextMetricEx m(tm);
  EXPECT_EQ(m.getAscent(), 800);
  EXPECT_EQ(m.getDescent(), 200);
  // The internal leading is split evenly above and below: 51 gives 25.5 each. The odd number would
  // expose an integer division, which gives 25.
  EXPECT_FLOAT_EQ(m.getInternalLeadingA(), 25.5f);
  EXPECT_FLOAT_EQ(m.getInternalLeadingD(), 25.5f);
  // The record's external leading of 30 is not taken over.
  EXPECT_EQ(m.getExternalLeading(), 0);
  EXPECT_EQ(m.getAveCharWidth(), 450);
  EXPECT_EQ(m.getMaxCharWidth(), 1200);
  // The Windows record has no field for the cap height or the typographic ascender, so these stay
  // 0.
  EXPECT_EQ(m.getCapHeight(), 0);
  EXPECT_EQ(m.getTypoAscender(), 0);
  EXPECT_TRUE(m.isSerifLike());
  EXPECT_FALSE(m.isFixedPitch());
  EXPECT_TRUE(m.checkUSB(USB_HIRAGANA));
  EXPECT_EQ(m.codePageBits[1], 0x80000000u);
  EXPECT_TRUE(m.isJapaneseEncoding());
}

TEST(FS_NewTextMetricEx, StyleBits) {
  struct Case {
    uint32_t pitchAndFamily;
    bool fixed, serif, script;
  };
  // Bit 0 means variable pitch when set, the reverse of its Windows name TMPF_FIXED_PITCH. The
  // upper four bits are one family number, not separate flags: 1 is serif and 4 is script, while
  // 0x51 holds family 5 and is neither, although 5 contains the bits of both.
  const Case cases[] = {
      {0x00, true, false, false}, {0x01, false, false, false}, {0x10, true, true, false},
      {0x11, false, true, false}, {0x41, false, false, true},  {0x51, false, false, false},
  };
  for (const Case& c : cases) {
    FS_NewTextMetricEx m;
    m.pitchAndFamily = c.pitchAndFamily;
    EXPECT_EQ(m.isFixedPitch(), c.fixed) << c.pitchAndFamily;
    EXPECT_EQ(m.isSerifLike(), c.serif) << c.pitchAndFamily;
    EXPECT_EQ(m.isScriptLike(), c.script) << c.pitchAndFamily;
  }
}

// One Unicode-subset bit or code-page bit and the predicates it turns on.
struct ScriptCase {
  int usb;  // -1: none
  int cp;   // -1: none
  bool (FS_NewTextMetricEx::*predicate)() const;
  const char* name;
};
// Where a row gives both numbers, either bit is enough by itself. Some predicates have several
// rows because more than one subset bit turns them on, and the two Chinese ones are tested by code
// page alone.
const ScriptCase kScripts[] = {
    {0, 0, &FS_NewTextMetricEx::isLatin1, "Latin1"},
    {7, 3, &FS_NewTextMetricEx::isGreek, "Greek"},
    {9, 2, &FS_NewTextMetricEx::isCyrillic, "Cyrillic"},
    {11, 5, &FS_NewTextMetricEx::isHebrew, "Hebrew"},
    {13, 6, &FS_NewTextMetricEx::isArabic, "Arabic"},
    {15, -1, &FS_NewTextMetricEx::isDevanagari, "Devanagari"},
    {16, -1, &FS_NewTextMetricEx::isBengali, "Bengali"},
    {17, -1, &FS_NewTextMetricEx::isGurmukhi, "Gurmukhi"},
    {18, -1, &FS_NewTextMetricEx::isGujarati, "Gujarati"},
    {19, -1, &FS_NewTextMetricEx::isOriya, "Oriya"},
    {20, -1, &FS_NewTextMetricEx::isTamil, "Tamil"},
    {21, -1, &FS_NewTextMetricEx::isTelugu, "Telugu"},
    {22, -1, &FS_NewTextMetricEx::isKannada, "Kannada"},
    {23, -1, &FS_NewTextMetricEx::isMalayalam, "Malayalam"},
    {24, 16, &FS_NewTextMetricEx::isThai, "Thai"},
    {25, -1, &FS_NewTextMetricEx::isLao, "Lao"},
    {38, -1, &FS_NewTextMetricEx::isMathOperator, "MathOperator 38"},
    {89, -1, &FS_NewTextMetricEx::isMathOperator, "MathOperator 89"},
    {49, 17, &FS_NewTextMetricEx::isHiragana, "Hiragana"},
    {50, 17, &FS_NewTextMetricEx::isKatakana, "Katakana"},
    {49, 17, &FS_NewTextMetricEx::isJapanese, "Japanese 49"},
    {50, -1, &FS_NewTextMetricEx::isJapanese, "Japanese 50"},
    {65, -1, &FS_NewTextMetricEx::isJapanese, "Japanese 65"},
    {56, 19, &FS_NewTextMetricEx::isKorean, "Korean"},
    {-1, 18, &FS_NewTextMetricEx::isChineseSimp, "ChineseSimp"},
    {-1, 20, &FS_NewTextMetricEx::isChineseTrad, "ChineseTrad"},
    {70, -1, &FS_NewTextMetricEx::isTibetan, "Tibetan"},
    {73, -1, &FS_NewTextMetricEx::isSinhala, "Sinhala"},
    {80, -1, &FS_NewTextMetricEx::isKhmer, "Khmer"},
};

TEST(FS_NewTextMetricEx, ScriptPredicatesFollowTheirBits) {
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.name);
    FS_NewTextMetricEx none;
    // The empty record must answer false, or the true answers below would prove nothing about the
    // bit.
    EXPECT_FALSE((none.*c.predicate)());
    if (c.usb >= 0) {
      FS_NewTextMetricEx m;
      // Bit numbers run on through the 32-bit words: 49 is word 1, bit 17.
      m.unicodeSubsetBits[c.usb / 32] = 1u << (c.usb % 32);
      EXPECT_TRUE((m.*c.predicate)());
      EXPECT_TRUE(m.checkUSB(static_cast<UnicodeSubsetBitFields>(c.usb)));
    }
    if (c.cp >= 0) {
      FS_NewTextMetricEx m;
      m.setCodePageBits0(1u << c.cp);
      EXPECT_TRUE((m.*c.predicate)());
      // Code-page word 1 plays no part.
      FS_NewTextMetricEx w1;
      w1.codePageBits[1] = 1u << c.cp;
      EXPECT_FALSE((w1.*c.predicate)());
    }
  }
}

TEST(FS_NewTextMetricEx, EncodingPredicates) {
  struct Case {
    uint32_t usb1;  // Unicode-subset word 1 (bits 32 to 63)
    uint32_t cp0;
    bool japanese, japaneseEnc, korean, koreanEnc, simpEnc, tradEnc;
  };
  // Hangul's subset bit 56 lies in word 1, so its place within the word is 24.
  const uint32_t U56 = 1u << (56 - 32);
  const uint32_t C0 = 1u, C17 = 1u << 17, C18 = 1u << 18, C19 = 1u << 19, C20 = 1u << 20;
  // The encoding answers are stricter than the script answers. C17 with C0 is still Japanese but
  // no longer a Japanese encoding, and C18 with C20 counts as neither Chinese encoding. For Korean
  // the subset bit is enough while the code-page word is 0, but not once C0 is set.
  const Case cases[] = {
      {0, C17, true, true, false, false, false, false},
      {0, C17 | C0, true, false, false, false, false, false},
      {U56, C0, false, false, true, false, false, false},
      {U56, 0, false, false, true, true, false, false},
      {0, C19, false, false, true, true, false, false},
      {0, C18, false, false, false, false, true, false},
      {0, C18 | C20, false, false, false, false, false, false},
      {0, C20, false, false, false, false, false, true},
      {0, 0, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.usb1 << " " << c.cp0);
    FS_NewTextMetricEx m;
    m.unicodeSubsetBits[1] = c.usb1;
    m.codePageBits[0] = c.cp0;
    EXPECT_EQ(m.isJapanese(), c.japanese);
    EXPECT_EQ(m.isJapaneseEncoding(), c.japaneseEnc);
    EXPECT_EQ(m.isKorean(), c.korean);
    EXPECT_EQ(m.isKoreanEncoding(), c.koreanEnc);
    EXPECT_EQ(m.isChineseSimpEncoding(), c.simpEnc);
    EXPECT_EQ(m.isChineseTradEncoding(), c.tradEnc);
  }
}

TEST(FS_NewTextMetricEx, CodePageBitsAndCopy) {
  FS_NewTextMetricEx m;
  m.codePageBits[0] = 1;
  m.setCodePageBits0(0x00040000);
  // setCodePageBits0 adds to the bits already there instead of replacing them: 1 | 0x00040000 is
  // 0x00040001.
  EXPECT_EQ(m.getCodePageBits0(), 0x00040001u);
  m.ascent = 10;
  m.bbox[3] = 7;
  FS_NewTextMetricEx copy;
  // Assigns to a record that already exists, so this covers the assignment operator and not the
  // copy constructor; array elements such as bbox[3] must come across too.
  copy = m;
  EXPECT_TRUE(copy.hasValue());
  EXPECT_EQ(copy.getCodePageBits0(), 0x00040001u);
  EXPECT_EQ(copy.bbox[3], 7);
}

TEST(FS_NewTextMetricEx, UnicodeRangeOfTheFontEntry) {
  FS_FontEntry entry;
  FS_NewTextMetricEx m;
  // m only points at the entry, so the range added to it below takes effect without touching m
  // again, and the entry must outlive m.
  m.fontEntry = &entry;
  EXPECT_TRUE(m.isInUnicodeRange(0x4E00));  // an entry without a range allows all
  entry.unicodeRange = std::make_unique<QXCommonNS::QXUnicodeRange>();
  entry.unicodeRange->addRange(0x3000, 0x30FF);
  EXPECT_TRUE(m.isInUnicodeRange(0x3042));
  EXPECT_FALSE(m.isInUnicodeRange(0x4E00));
}

}  // namespace

}  // namespace font_description_test
