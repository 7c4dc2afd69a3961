// Scripts and languages: the fixed tables, ISO 639-2 codes from iso-codes and Windows locale
// identifiers from Python's table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "unicode_print.h"
#include "oldcommon/qllang.h"
#include "oldcommon/qlscript.h"

namespace script_lang_test {

using namespace QelCommon;

// Checks QLScript and QLLang against tables in the code and two text files in the test data
// folder. The script tests build values from text, from a QLName or from a number, then ask for
// their names, classify characters and texts, and try the composition rules. The language tests
// cover spelling, equality, ordering and numeric identifiers. The file-driven tests skip blank
// lines and those starting with "#", and count what they compared, so that a missing file cannot
// pass for agreement.
std::ifstream oracle(const char* name) { return std::ifstream(std::string(FORMPEN_TEST_DATA) + "/" + name); }

TEST(QLScript, FromTextAndName) {
  // Matching is by exact case: "Jpan" gives -8 but "JPAN" gives 105. For Chinese the region
  // decides, so "zh-TW" gives 74, while "zh-Hant" gives the same 73 as plain "zh".
  const struct {
    const char16_t* text;
    QLUScriptCode code;
  } byText[] = {
      {u"", -2},      {u"auto", -2},  {u"none", -3},    {u"Hans", 73},  {u"Hant", 74},   {u"Jpan", -8},
      {u"Math", -11}, {u"zh-TW", 74}, {u"zh-HK", 74},   {u"zh-SG", 73}, {u"zh", 73},     {u"zh-Hant", 73},
      {u"ja-JP", -8}, {u"ko", -4},    {u"Latn", 25},    {u"Cyrl", 8},   {u"JPAN", 105},   {u"xx-nothing", -1},
      {u"Hang", 18},  {u"jpn", -8},
  };
  for (const auto& c : byText) EXPECT_EQ(QLScript(UnicodeString(c.text)), c.code) << UnicodeString(c.text);
  // Names go through a different constructor, which also knows three-letter regions such as
  // "zho-TWN" and folds "Latg" into the 25 of "Latn".
  const struct {
    const char16_t* name;
    QLUScriptCode code;
  } byName[] = {{u"jpn", -8}, {u"Hang", 18}, {u"kor", -4}, {u"Latg", 25}, {u"zho-TWN", 74}, {u"zh-CHN", 73},
                {u"Qaai", 1}, {u"Zyyy", 0},  {u"auto", -2}, {u"Grek", 14}, {u"Hrkt", 54}};
  for (const auto& c : byName) EXPECT_EQ(QLScript(QLName(c.name)), c.code) << UnicodeString(c.name);
  // An empty name gives -1 while empty text gives -2, so the two constructors cannot be swapped
  // freely.
  EXPECT_EQ(QLScript(QLName()), -1);
}

TEST(QLScript, NamesOfValues) {
  EXPECT_TRUE(QLScript(-2).getScriptCode().isEmpty());
  EXPECT_TRUE(QLScript(-3).getScriptCode().isEmpty());
  EXPECT_TRUE(QLScript(-1).getScriptCode().isEmpty());
  // "auto" is read as -2, which has no code of its own, so the text that built the value is not
  // given back.
  EXPECT_TRUE(QLScript(UnicodeString(u"auto")).toString().isEmpty());
  EXPECT_EQ(QLScript(54).toString(), u"Hrkt");
  // -4 prints as "Hang", yet reading "Hang" gives 18, so printing and reading this value is not a
  // round trip.
  EXPECT_EQ(QLScript(-4).toString(), u"Hang");
  EXPECT_EQ(QLScript(25).toString(), u"Latn");
  EXPECT_EQ(QLScript(25).getScriptName(), u"Latin");
  EXPECT_EQ(QLScript(-8).getScriptName(), u"Jpan");
  EXPECT_EQ(QLScript(3).toString(), u"Armn");
}

TEST(QLScript, OfCharactersAndTexts) {
  EXPECT_EQ(QLScript::getScript(0xB8), 25);
  EXPECT_EQ(QLScript::getScript(0xB7), 0);  // ICU's answer
  EXPECT_EQ(QLScript::getScript(0xB6), 0);
  EXPECT_EQ(QLScript::getScript(0x05D0), 19);
  EXPECT_EQ(QLScript::getScript(0x0665), 2);  // ICU's answer: the range rule leaves the digits out
  EXPECT_EQ(QLScript::getScript(0x0627), 2);
  EXPECT_EQ(QLScript::getScript(0x30FC), 54);
  EXPECT_EQ(QLScript::getScript(0x2211), -11);
  EXPECT_EQ(QLScript::getScript(0x1D400), -11);
  // One past the last Unicode code point, 0x10FFFF.
  EXPECT_EQ(QLScript::getScript(0x110000), -1);
  // Digits and spaces are of script 0 and are passed over, so the "a" decides. A text with nothing
  // else in it, or an empty one, stays 0.
  EXPECT_EQ(QLScript::getScriptFromText(u"12 abc"), 25);
  EXPECT_EQ(QLScript::getScriptFromText(u""), 0);
  EXPECT_EQ(QLScript::getScriptFromText(u"1 2"), 0);
  // The combining accent has script 1, which is not 0, so the search ends there and never gets to
  // the Latin "a".
  EXPECT_EQ(QLScript::getScriptFromText(u"1\u0301a"), 1);
  // This character takes two UTF-16 units and has to be read as one code point; its halves alone
  // have no such script.
  EXPECT_EQ(QLScript::getScriptFromText(u" \U00020000"), 17);
  UnicodeString lone(u" ");
  lone.append(char16_t(0xD800)).append(u"あ");
  EXPECT_EQ(QLScript::getScriptFromText(lone), 103);  // ICU: a lone surrogate is of unknown script
}

TEST(QLScript, CompositionRules) {
  const QLScript korean(-4), japanese(-8), latin(25), traditional(74);
  // The end and last rules differ: for Korean a comma passes as a last character but not as an end
  // character.
  EXPECT_FALSE(korean.isHangingEndChar(','));
  EXPECT_TRUE(korean.isHangingLastChar(','));
  EXPECT_TRUE(japanese.isHangingEndChar(0x3002));
  EXPECT_FALSE(japanese.isHangingEndChar(','));
  // The hanging sets belong to the script: the traditional Chinese value takes U+FF64 but refuses
  // U+3002, which the Japanese one accepts.
  EXPECT_TRUE(traditional.isHangingEndChar(0xFF64));
  EXPECT_FALSE(traditional.isHangingEndChar(0x3002));
  EXPECT_TRUE(latin.isHangingEndChar(0xAD));
  EXPECT_TRUE(latin.isHangingEndChar(')'));
  EXPECT_TRUE(latin.isHangingEndChar(']'));
  EXPECT_TRUE(latin.isHangingStartChar(0x2022));
  EXPECT_TRUE(latin.isHangingStartChar('('));
  // Characters of ambiguous width follow the script, so alpha is full width for Japanese and not
  // for Latin, whereas hiragana below is full width even for Latin.
  EXPECT_TRUE(japanese.isZenkakuScript(0x03B1));  // Ambiguous Greek alpha
  EXPECT_FALSE(latin.isZenkakuScript(0x03B1));
  EXPECT_TRUE(japanese.isZenkakuScript(0x2460));
  EXPECT_FALSE(japanese.isZenkakuScript(0xE9));  // Neutral here
  EXPECT_TRUE(latin.isZenkakuScript(0x3042));
  EXPECT_EQ(QLScript(0).getA(), u'A');
  EXPECT_EQ(QLScript(73).getA(), 0x4E9C);
  EXPECT_EQ(japanese.getA(), 0x3042);
  EXPECT_TRUE(japanese.isCJK());
  EXPECT_FALSE(korean.isCJKJustify());
  EXPECT_TRUE(QLScript(54).isKanaScript());
  EXPECT_TRUE(QLScript(-2).isCJKorAuto());
  EXPECT_TRUE(QLScript(38).isIndependentScript());
  EXPECT_FALSE(QLScript(38).isGlyphOrientationPossible());
  // U+06F5 is a digit from the Arabic block; being in the block is not enough to count as Arabic
  // here.
  EXPECT_FALSE(QLScript::isArabicScript(0x06F5));
}

TEST(QLLang, TagsAndCodes) {
  EXPECT_TRUE(QLLang().isNullLang());
  EXPECT_TRUE(QLLang().toString().isEmpty());
  EXPECT_TRUE(QLLang(UnicodeString(u"none")).isNullLang());
  EXPECT_TRUE(QLLang(UnicodeString()).isNullLang());
  EXPECT_TRUE(QLLang(QLName(u"none")).isNullLang());
  // Bibliographic codes are turned into terminological ones, "fre" into "fra", and a country after
  // the code is kept.
  EXPECT_EQ(QLLang(UnicodeString(u"fre")).getLanguage(), u"fra");
  EXPECT_EQ(QLLang(UnicodeString(u"fre-FR")).toString(), u"fra-FR");
  // The result is lower-cased, but the change to "fra" does not happen for upper-case input.
  EXPECT_EQ(QLLang(UnicodeString(u"FRE")).getLanguage(), u"fre");
  EXPECT_EQ(QLLang(UnicodeString(u"jav")).getLanguage(), u"jaw");
  // "none" as the country means no country and leaves the language in place.
  const QLLang enNone(UnicodeString(u"en"), UnicodeString(u"none"));
  EXPECT_EQ(enNone.getLanguage(), u"en");
  EXPECT_TRUE(enNone.getCountry().isEmpty());
  const QLLang fraFR(UnicodeString(u"fre"), UnicodeString(u"FR"));
  EXPECT_EQ(fraFR.toString(), u"fra-FR");
  const QLLang ja(UnicodeString(u"ja-JP"));
  // Only the language is widened to three letters here; the three-letter country has a getter of
  // its own.
  EXPECT_EQ(ja.toISO3String(), u"jpn-JP");
  EXPECT_EQ(ja.toString(), u"ja-JP");
  EXPECT_EQ(ja.getISO3Country(), u"JPN");
  EXPECT_EQ(ja.getLCID(), 0x411u);
  EXPECT_EQ(ja.getLanguageName(), QLName(u"jpn"));
  EXPECT_TRUE(QLLang().getLanguageName().isEmpty());
  EXPECT_EQ(QLLang("ger").getLanguage(), u"deu");
  EXPECT_EQ(QLLang(QLName(u"ger")).getLanguage(), u"deu");
  EXPECT_EQ(ja.toScript(), -8);
  EXPECT_EQ(QLLang(UnicodeString(u"zh-TW")).toScript(), 74);
  // Equality sees "fr" and "fre" as one language though they are spelled differently, but a
  // country on one side only makes them differ.
  EXPECT_TRUE(QLLang(UnicodeString(u"fr")) == QLLang(UnicodeString(u"fre")));
  EXPECT_TRUE(QLLang(UnicodeString(u"fr")) != QLLang(UnicodeString(u"fr-FR")));
}

TEST(QLLang, Ordering) {
  auto lang = [](const char16_t* l, const char16_t* c) { return QLLang(UnicodeString(l), UnicodeString(c)); };
  EXPECT_TRUE(lang(u"en", u"") < lang(u"en", u"US"));
  EXPECT_FALSE(lang(u"en", u"US") < lang(u"en", u""));
  // The language is compared first and the country only breaks ties, so de-ZZ comes before en-AA.
  EXPECT_TRUE(lang(u"de", u"ZZ") < lang(u"en", u"AA"));
  EXPECT_FALSE(lang(u"en", u"AA") < lang(u"de", u"ZZ"));
  // A value must not be less than itself, or ordered containers such as std::set would misbehave
  // with it as a key.
  EXPECT_FALSE(lang(u"en", u"US") < lang(u"en", u"US"));
}

TEST(QLLang, BibliographicCodesFromIsoCodes) {
  std::ifstream in = oracle("iso639_2.txt");
  std::string line;
  int pairs = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string b, t;
    f >> b >> t;
    EXPECT_EQ(QLLang(b.c_str()).getLanguage(), UnicodeString::fromUTF8(t)) << b;
    ++pairs;
  }
  EXPECT_EQ(pairs, 20);
}

TEST(QLLang, WindowsLocaleIdentifiersFromPython) {
  std::ifstream in = oracle("windows_locale.txt");
  // A multimap keeps every identifier listed under one name, which lets the loop below recognise
  // repeated names and pass over them.
  std::multimap<std::string, uint32_t> python;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string hex, name;
    f >> hex >> name;
    python.emplace(name, static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  // Python's names that stand for several identifiers, or for one that depends on a script
  // subtag the name lacks (Latin or Cyrillic, simplified or traditional Chinese).
  const std::set<std::string> ambiguous = {"az_AZ", "bs_BA", "en_IN", "es_ES", "ha_NG", "iu_CA", "sr_BA",
                                           "sr_SP", "tg_TJ", "uz_UZ", "zh_CHS", "zh_CHT",
                                           // country or language codes of its own, not ISO's
                                           "en_CB", "en_JA", "es_UR", "tmz_DZ"};
  int agreed = 0;
  std::string differences;
  for (const auto& [name, lcid] : python) {
    const uint32_t ours = QLLang(name.c_str()).getLCID();
    // 0 means that QLLang has no identifier for the name. That is not counted as a difference, so
    // the minimum of agreed names below is what keeps the test from passing on zeros alone.
    if (ours == 0 || ambiguous.count(name) || python.count(name) > 1) continue;
    // Names are gathered rather than checked one by one, so a failure shows all of them in a
    // single message.
    if (ours != lcid) differences += name + " ";
    ++agreed;
  }
  EXPECT_EQ(differences, "");
  EXPECT_GT(agreed, 150);
  EXPECT_EQ(QLLang("ja-JP").getLCID(), 0x411u);
}

}  // namespace script_lang_test
