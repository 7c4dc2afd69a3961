// Dates, text strings, buffers, encodings and the small value types.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdfvalues.h"

namespace values_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;
// FORMPEN_TEST_DATA comes from the build. The three comparison tests read dates.txt,
// textstrings.txt and encodings.txt from this directory. A missing file gives an empty loop there,
// so each of them ends by checking how many rows it compared.
const fs::path kOracle = fs::path(FORMPEN_TEST_DATA) / "oracle";

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Takes two digits at a time, so "4142" gives "AB" and an odd last digit is dropped. The bound is
// written i + 1 < size because size - 1 would wrap on an empty string. A pair that does not start
// with a hex digit makes std::stoi throw.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// The machine's zone decides mktime and localtime; the cases assume one without
// daylight-saving time, as the Parts' examples do.
class UtcZone : public ::testing::Test {
protected:
  void SetUp() override {
    // The value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. had_ keeps an unset TZ apart from an empty one, so TearDown can put back either
    // state.
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

using QXPDFDateTest = UtcZone;

TEST_F(QXPDFDateTest, ParsesAndWritesDates) {
  // ok is the expected result of parse and tz the expected offset in minutes. INT_MAX stands for a
  // text without a zone and INT_MIN for "Z", so neither can be confused with a real offset such as
  // 540 or -330.
  struct Case { const char* text; bool ok; int32_t tz; const char* pdf; const char* xmp; };
  // Missing parts take defaults: "D:2014" is midnight on 1 January. In "D:191000101120000" the
  // year is the five digits 19100, read as 1900 + 100 = 2000, followed by 01 01 12 00 00. The
  // three rows marked false still expect a usable date: a lone seconds digit 1 becomes 01, +0900
  // without its apostrophes still gives 540, and a stray X leaves the time without a zone.
  const Case kCases[] = {
      {"D:20140709085113+09'00'", true, 540, "D:20140709085113+09'00'", "2014-07-09T08:51:13+09:00"},
      {"D:2014", true, INT_MAX, "D:20140101000000", "2014-01-01T00:00:00"},
      {"2014", true, INT_MAX, "D:20140101000000", "2014-01-01T00:00:00"},
      {"D:20140709085113Z", true, INT_MIN, "D:20140709085113Z", "2014-07-09T08:51:13Z"},
      {"D:20140709085113-05'30'", true, -330, "D:20140709085113-05'30'", "2014-07-09T08:51:13-05:30"},
      {"D:191000101120000", true, INT_MAX, "D:20000101120000", "2000-01-01T12:00:00"},
      {"D:2014070908511", false, INT_MAX, "D:20140709085101", "2014-07-09T08:51:01"},
      {"D:20140709085113+0900", false, 540, "D:20140709085113+09'00'", "2014-07-09T08:51:13+09:00"},
      {"D:20140709085113X", false, INT_MAX, "D:20140709085113", "2014-07-09T08:51:13"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    QXPDFDate d;
    EXPECT_EQ(QXPDFDate::parse(c.text, d), c.ok);
    EXPECT_EQ(d.tzOffset, c.tz);
    EXPECT_EQ(utf8(d.toString()), c.pdf);
    EXPECT_EQ(utf8(d.toMetadataString()), c.xmp);
    // Holds for the rows where parse returned false too, so validity depends on what was read and
    // not on the return value.
    EXPECT_TRUE(d.isValidDate());
  }
  QXPDFDate d;
  // Here nothing can be read. The date stays invalid, getLocalTime refuses it, and toString falls
  // back to the first day of 1900.
  EXPECT_FALSE(QXPDFDate::parse("Dx2014", d));
  EXPECT_FALSE(d.isValidDate());
  struct tm out;
  EXPECT_FALSE(d.getLocalTime(out));
  EXPECT_EQ(utf8(d.toString()), "D:19000101000000");
  ASSERT_TRUE(QXPDFDate::parse("D:20140709085113+09'00'", d));
  EXPECT_EQ(d.time, 1404863473);  // 2014-07-08 23:51:13 UTC
  // time holds the UTC instant, while the display string keeps the clock time as written in the
  // date's own zone, 08:51:13 and not 23:51:13.
  EXPECT_EQ(utf8(d.toDispString()), "2014/07/09 08:51:13");
}

// pdfinfo -isodates read the same date strings from generated files.
TEST_F(QXPDFDateTest, AgreesWithPdfinfo) {
  std::ifstream in(kOracle / "dates.txt");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    const std::string text = line.substr(0, tab), theirs = line.substr(tab + 1);
    SCOPED_TRACE(text);
    QXPDFDate d;
    // The return value is ignored; only the fields that were read are compared, through the
    // metadata string and tzOffset.
    QXPDFDate::parse(text, d);
    const std::string ours = utf8(d.toMetadataString());
    // The first 19 characters are the date and time, as in 2014-07-09T08:51:13; what follows is
    // the zone. Each line of the file needs at least that many characters after the tab, or
    // substr(19) throws.
    EXPECT_EQ(ours.substr(0, 19), theirs.substr(0, 19));
    // pdfinfo writes a date without zone as UTC, and whole hours without minutes.
    const std::string zone = theirs.substr(19);
    int32_t minutes = 0;
    if (zone != "Z") {
      // The zone is "+09" or "-05:30". The first gives 9 * 60 = 540. The second has more than
      // three characters, so its minutes are read from position 4: 5 * 60 + 30 = 330, negated on
      // the next line.
      minutes = std::atoi(zone.substr(1, 2).c_str()) * 60 + (zone.size() > 3 ? std::atoi(zone.substr(4, 2).c_str()) : 0);
      if (zone[0] == '-') minutes = -minutes;
    }
    // Both markers, no zone and "Z", count as 0 here because the other side shows each of them as
    // plain "Z".
    const int32_t ourMinutes = d.tzOffset == INT_MAX || d.tzOffset == INT_MIN ? 0 : d.tzOffset;
    EXPECT_EQ(ourMinutes, minutes);
    ++n;
  }
  EXPECT_GE(n, 8);
}

TEST(QXPDFTextString, DecodesAndWritesTextStrings) {
  struct Case { const char* hex; bool ok; int entries; const char* text; const char* pdf; };
  // 001B opens and closes a language escape, so 001B 6A61 001B is "ja". Text whose characters fit
  // in a byte is written back as single bytes, but a language keeps it in UTF-16 with its FEFF
  // mark. An odd last byte is dropped and reported as false with "A" kept; an escape that is never
  // closed leaves no entries.
  const Case kCases[] = {
      {"FEFF00410042", true, 1, "AB", "4142"},
      {"FFFE41004200", true, 1, "AB", "4142"},
      {"FEFF001B6A61001B0041", true, 1, "A", "FEFF001B6A61001B0041"},
      {"FEFF001B656E5553001B0048001B6A61001B3042", true, 2, "H\xE3\x81\x82", "FEFF001B656E5553001B0048001B6A61001B3042"},
      {"FEFF004100", false, 1, "A", "41"},
      {"436166E9", true, 1, "Caf\xC3\xA9", "436166E9"},
      {"80", true, 1, "\xC2\x80", "80"},
      {"AD", true, 1, "", "00"},
      {"FEFF001B6A", false, 0, "", ""},
      {"", true, 0, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hex);
    QXPDFTextString t;
    EXPECT_EQ(t.setData(unhex(c.hex)), c.ok);
    EXPECT_EQ(t.size(), c.entries);
    // The AD row yields one U+0000 character, which a C string in the table cannot hold because it
    // would end there. The expected one-byte string is built here instead.
    const std::string want = std::string(c.hex) == "AD" ? std::string(1, '\0') : std::string(c.text);
    EXPECT_EQ(utf8(t.getConnectedString()), want);
    EXPECT_EQ(unhex(c.pdf), t.toPDFString());
    // Writing may change the byte form, as when FEFF00410042 becomes 4142, so the round trip
    // compares the text and not the bytes.
    QXPDFTextString back;
    back.setData(t.toPDFString());
    EXPECT_EQ(back.getConnectedString(), t.getConnectedString());
  }
  QXPDFTextString two;
  // Two runs: 656E5553 is "enUS", expected back as "en-US", and 6A61 is "ja". An index past the
  // last run gives a null pointer.
  two.setData(unhex("FEFF001B656E5553001B0048001B6A61001B3042"));
  EXPECT_EQ(utf8(two.get(0)->lang.toString()), "en-US");
  EXPECT_EQ(utf8(two.get(1)->lang.toString()), "ja");
  EXPECT_EQ(two.get(2), nullptr);
  // U+2022 does not fit in one byte, so the string goes out as UTF-16 with its mark. The default
  // language adds no escape.
  QXPDFTextString bullet(UnicodeString(u"\u2022"), QXCommonNS::QXLang());
  EXPECT_EQ(bullet.toPDFString(), unhex("FEFF2022"));
  // Clearing the copy must leave the source with its two runs, so a copy may not share its list
  // with the original.
  QXPDFTextString copy = two;
  copy.clear();
  EXPECT_EQ(two.size(), 2);
}

// pikepdf's text of the same bytes; it keeps language escapes as characters and reads
// single bytes through PDFDocEncoding, where this library keeps the byte's value.
TEST(QXPDFTextString, AgreesWithPikepdf) {
  std::ifstream in(kOracle / "textstrings.txt");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    const std::string bytes = unhex(line.substr(0, tab));
    std::string theirs = unhex(line.substr(tab + 1));
    SCOPED_TRACE(line);
    QXPDFTextString t;
    t.setData(bytes);
    const std::string ours = utf8(t.getConnectedString());
    // Drop ESC ... ESC runs from pikepdf's text.
    std::string plain;
    // On an ESC, i jumps to the closing ESC and the loop's ++i steps past it, so ESC "ja" ESC "A"
    // leaves "A". Without a closing ESC the rest of the text is dropped. Working byte by byte is
    // enough, as 0x1B never occurs inside a multi-byte UTF-8 sequence.
    for (size_t i = 0; i < theirs.size(); ++i) {
      if (theirs[i] == '\x1B') {
        size_t j = theirs.find('\x1B', i + 1);
        i = j == std::string::npos ? theirs.size() : j;
        continue;
      }
      plain += theirs[i];
    }
    const bool single = bytes.size() < 2 || !((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
    bool high = false;
    // The loop variable is unsigned char because plain char may be signed, and 0x80 would then
    // compare as negative and miss the range. Rows skipped for this reason do not add to n.
    for (unsigned char c : bytes) high = high || (c >= 0x7F && c <= 0xA0) || c == 0xAD;
    if (single && high) continue;  // byte values kept (0x80 U+0080, 0xAD U+0000)
    EXPECT_EQ(ours, plain);
    ++n;
  }
  EXPECT_GE(n, 8);
}

TEST(QXPDFBuffer, OrderAndStorage) {
  auto buf = [](const std::string& b) { return QXPtr<QXPDFBuffer>(new QXPDFBuffer(b)); };
  // When one buffer is a prefix of the other the result is the difference in length, 3 - 5 = -2.
  // Otherwise the first differing byte decides and gives only -1 or 1: FF against 02 is 1, not
  // 253, and bytes count as unsigned.
  EXPECT_EQ(buf("abc")->compare(buf("abcde")), -2);
  EXPECT_EQ(buf("\x01\x02")->compare(buf("\x01\x03")), -1);
  EXPECT_EQ(buf("\x01\xFF")->compare(buf("\x01\x02")), 1);
  EXPECT_EQ(buf("")->compare(buf("")), 0);
  // These are two separate buffers, so the order has to come from their contents; ordering by
  // address could make one less than the other.
  EXPECT_FALSE(buf("") < buf(""));
  EXPECT_TRUE(buf("\x01\x02") < buf("\x01\xFF"));

  QXPtr<QXPDFBuffer> a = buf("hello");
  QXPtr<QXPDFBuffer> b(new QXPDFBuffer());
  // The storage moves and is not copied: a is left with size 0 and a null pointer, and b still
  // reads "hello" after a is released.
  b->takeover(a);
  EXPECT_EQ(a->size(), 0);
  EXPECT_EQ(a->getBuffer(), nullptr);
  a = nullptr;
  EXPECT_EQ(b->toString(), "hello");
  // Shrinking changes the size but keeps the five bytes of storage, which is why the later request
  // for 1000 comes back as 5 and not 3.
  b->setSize(3);
  std::ostringstream out;
  b->outputStream(out);
  EXPECT_EQ(out.str(), "hel");
  // The size never passes the storage, nor goes below 0.
  b->setSize(1000);
  EXPECT_EQ(b->size(), 5);
  b->setSize(-4);
  EXPECT_EQ(b->size(), 0);
  QXPtr<QXPDFBuffer> negative(new QXPDFBuffer(-7));
  EXPECT_EQ(negative->size(), 0);
  EXPECT_EQ(negative->getBuffer(), nullptr);
  EXPECT_EQ(negative->clone()->size(), 0);
  QXPtr<QXPDFBuffer> c(new QXPDFBuffer());
  // A negative length copies nothing and returns null, leaving the buffer empty.
  EXPECT_EQ(c->copyBuffer(reinterpret_cast<const unsigned char*>("xy"), -2), nullptr);
  EXPECT_EQ(c->size(), 0);
  EXPECT_EQ(buf("abc")->clone()->toString(), "abc");

  QXPDFDocumentInfo info;
  EXPECT_TRUE(info.title.empty());
  EXPECT_FALSE(info.creationDate.isValidDate());
  EXPECT_TRUE(info.trapped.isEmpty());
}

TEST(QXPDFValues, ValueTypes) {
  // Pairs sort by object number first and by generation only on a tie, so (4, 9) comes before (5,
  // 0). Number 0 alone makes a pair empty, whatever its generation.
  EXPECT_TRUE(QXPDFObjectIdPair(5, 0) < QXPDFObjectIdPair(5, 1));
  EXPECT_TRUE(QXPDFObjectIdPair(4, 9) < QXPDFObjectIdPair(5, 0));
  EXPECT_TRUE(QXPDFObjectIdPair(0, 7).isEmpty());
  EXPECT_EQ(QXPDFRect(1, 2, 3, 4), QXPDFRect(1, 2, 3, 4));
  // NaN is unequal to itself, so a rectangle holding one differs even from its own copy. Comparing
  // the raw bytes would break this.
  QXPDFRect nan(std::nanf(""), 0, 0, 0);
  QXPDFRect copy = nan;
  EXPECT_NE(nan, copy);
  QXPDFBorderStyle border;
  EXPECT_EQ(border.getWidth(), 1);
  EXPECT_EQ(border.getStyle(), QXPDFN_S);
  EXPECT_EQ(border.getEffect(), QXPDFN_S);
  EXPECT_EQ(border.getDashPattern().getDashArray(), std::vector<float>{3});
  EXPECT_EQ(border.getCloudyIntensity(), 0);
  QXPDFLineEnding ends;
  EXPECT_EQ(ends.start, QXPDFN_None);
  EXPECT_EQ(ends.end, QXPDFN_None);
  QXPDFDashPattern dash(2);
  QXPDFDashPattern other = dash;
  // The source keeps its single element, so the copied pattern has an array of its own.
  other.getDashArray().push_back(5);
  EXPECT_EQ(dash.getDashArray().size(), 1u);
}

TEST(QXPDFEncoding, FixedCases) {
  EXPECT_EQ(encodingToUnicode(0x95, QXPDFN_WinAnsiEncoding), 0x2022);
  EXPECT_EQ(encodingToUnicode(0x81, QXPDFN_WinAnsiEncoding), 0x2022);
  EXPECT_EQ(encodingToUnicode(0xAD, QXPDFN_WinAnsiEncoding), 0x002D);
  // 0xFFFF means that there is no Unicode value. The code still has a glyph name,
  // nonbreakingspace, so the two lookups can disagree; 0xAD likewise maps to a plain hyphen while
  // its name is softhyphen.
  EXPECT_EQ(encodingToUnicode(0xA0, QXPDFN_WinAnsiEncoding), 0xFFFF);
  EXPECT_EQ(encodingGlyphName(0xA0, QXPDFN_WinAnsiEncoding), QXPDFN_nonbreakingspace);
  EXPECT_EQ(encodingGlyphName(0xCA, QXPDFN_MacRomanEncoding), QXPDFN_nonbreakingspace);
  EXPECT_EQ(encodingGlyphName(0xAD, QXPDFN_WinAnsiEncoding), QXPDFN_softhyphen);
  EXPECT_EQ(encodingToUnicode(0x41, QXPDFN_SymbolEncoding), 0x0391);
  EXPECT_EQ(encodingToUnicode(0x41, QXPDFN_MacExpertEncoding), 0x0391);
  EXPECT_EQ(encodingToUnicode(0xD2, QXPDFN_SymbolEncoding), 0xF6DA);
  EXPECT_EQ(encodingToUnicode(0x60, QXPDFN_SymbolEncoding), 0xF8E5);
  EXPECT_EQ(encodingToUnicode(0xFE, QXPDFN_SymbolEncoding), 0xF8FE);
  EXPECT_EQ(encodingToUnicode(0x21, QXPDFN_ZapfDingbatsEncoding), 0x2701);
  // The codes 0x80 to 0x8D run in step with the private-use values: both ends of the range lie 13
  // apart, F8D7 to F8E4.
  EXPECT_EQ(encodingToUnicode(0x80, QXPDFN_ZapfDingbatsEncoding), 0xF8D7);
  EXPECT_EQ(encodingToUnicode(0x8D, QXPDFN_ZapfDingbatsEncoding), 0xF8E4);
  EXPECT_EQ(encodingToUnicode(0x05, QXPDFN_PDFDocEncoding), 0x0005);
  EXPECT_EQ(encodingToUnicode(0x7F, QXPDFN_PDFDocEncoding), 0xFFFF);
  EXPECT_EQ(encodingToUnicode(0x41, QXPDFN_Identity_2DH), 0xFFFF);
  // The second argument picks the table: the bullet is 0x80 under 3 and 0x95 under 2, the latter
  // matching the WinAnsi lookup above. A character the table lacks gives 0, not 0xFFFF.
  EXPECT_EQ(unicodeToEncodingCode(0x2022, 3), 0x80);
  EXPECT_EQ(unicodeToEncodingCode(0x2022, 2), 0x95);
  EXPECT_EQ(unicodeToEncodingCode(0x4E00, 2), 0);
  EXPECT_EQ(QXPDFCharacterEncoding::charname2unicode("Euro"), 0x20AC);
  EXPECT_EQ(QXPDFCharacterEncoding::charname2unicode("nosuchglyphname"), 0xFFFF);
  EXPECT_EQ(glyphNameToEncodingCode("A", QXPDFN_StandardEncoding), 0x41);
  EXPECT_EQ(glyphNameToEncodingCode("Alpha", QXPDFN_SymbolEncoding), 0x41);
  EXPECT_EQ(glyphNameToEncodingCode("a1", QXPDFN_ZapfDingbatsEncoding), 0x21);
  EXPECT_EQ(glyphNameToEncodingCode("A", QXPDFN_Identity_2DH), 0);
}

// pdfminer's Latin table and the Adobe Glyph List, less the codes the library answers
// by its own rules.
TEST(QXPDFEncoding, LatinTablesAgreeWithPdfminerAndTheGlyphList) {
  std::ifstream in(kOracle / "encodings.txt");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string enc, glyph, uni;
    int code;
    // A row holds the encoding name, the code in decimal, the glyph name and the Unicode value in
    // hex, separated by blanks.
    fields >> enc >> code >> glyph >> uni;
    SCOPED_TRACE(line);
    const QXPDFName encoding(enc);
    // Several of the codes left out here are pinned in FixedCases instead: 129, 160 and 173 are
    // 0x81, 0xA0 and 0xAD, and 202 below is 0xCA.
    if (encoding == QXPDFN_WinAnsiEncoding && (code == 127 || code == 129 || code == 141 || code == 143 ||
                                               code == 144 || code == 157 || code == 160 || code == 173)) continue;
    if (encoding == QXPDFN_MacRomanEncoding && code == 202) continue;
    if (encoding == QXPDFN_PDFDocEncoding && (code < 24 || code == 127 || code == 159 || code == 173)) continue;
    EXPECT_EQ(encodingGlyphName(static_cast<unsigned char>(code), encoding), QXPDFName(glyph));
    EXPECT_EQ(encodingToUnicode(static_cast<unsigned char>(code), encoding), std::stoi(uni, nullptr, 16));
    ++n;
  }
  EXPECT_GE(n, 800);
}

}  // namespace values_test
