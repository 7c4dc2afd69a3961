// CSS declarations of attributes, the font-family aliases and XFA rich text
// written and read back, with hostile documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "corelib/qxvalue.h"
#include "test_fonts.h"
#include "textpane/eb_formatter.h"

using namespace QxEditbox;
using namespace textpane_test;

namespace {

// The documents built here bind the xfa prefix to this name, and the saved text is expected to do
// the same. Loading depends on the binding; the version at the end may differ.
const std::string kXfaNs = "http://www.xfa.org/schema/xfa-data/1.0/";

EbAttr Face(const char16_t* face, int size, int weight = 400, bool italic = false,
            QXColor color = QXColor(0x000000u)) {
  EbAttr a;
  a.setFaceName(face);
  a.setFontSize(size);
  a.setFontWeight(weight);
  a.setFontItalic(italic);
  a.m_textColor = color;
  return a;
}

std::string Css(const EbAttr& a, const EbAttr* base) {
  // The string starts with other content to show that getStyleCSS replaces what it is given and
  // does not append to it.
  UnicodeString out(u"left over");
  EbFormatter::getStyleCSS(a, base, out);
  return utf8(out);
}

// The attribute fields that the CSS form carries.
std::string Visible(const EbAttr& a) {
  // The background colour is not among them: runs that differ only in it are written with the same
  // style.
  return utf8(a.getFaceName()) + "/" + std::to_string(a.m_fontSize) + "/" + std::to_string(a.m_fontWeight) +
         "/" + std::to_string(a.m_fontItalic) + "/" + utf8(a.m_textColor.toString()) + "/" +
         utf8(a.m_underlineColor.toString()) + "/" + utf8(a.m_strikeoutColor.toString());
}

// The list runs parallel to the text, one entry for each unit and not for each run. That is why
// the round trip test drops one entry along with one line feed.
std::vector<std::string> VisibleAttrs(const EbFormatter& f) {
  std::vector<std::string> out;
  for (const EbAttr& a : f.getAttribute()) out.push_back(Visible(a));
  return out;
}

std::string Body(const std::string& attrs, const std::string& content) {
  // The XML declaration is 21 characters long. Tests that need a DOCTYPE cut it off with
  // substr(21), because a declaration may stand only at the very start and the DOCTYPE must come
  // before the root element.
  return "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:xfa=\"" + kXfaNs + "\" " +
         attrs + ">" + content + "</body>";
}

int Xmllint(const std::string& xml) {
  // The process id in the name keeps test programs that run at the same time from writing to the
  // same file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("textpane-xfa-" + std::to_string(::getpid()) + ".xml");
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before xmllint opens it.
  std::ofstream(file, std::ios::binary) << xml;
  // Zero means well-formed. A missing xmllint also gives a non-zero status, so the tests that use
  // this need it installed.
  const int rc = std::system(("xmllint --noout '" + file.string() + "' 2>&1").c_str());
  std::filesystem::remove(file);
  return rc;
}

// Strings as CSS values (a bare u"" literal would make a boolean value).
QXCommonNS::QXValue Css(const char16_t* text) { return QXCommonNS::QXValue(UnicodeString(text)); }

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count as well: "aa" is
  // found twice in "aaa".
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A family that begins with an alias is replaced as a whole, whatever follows: the rest of
// "KozMinPr6N-Regular" plays no part. A family that matches none comes back unchanged, such as
// "Times".
TEST(RichTextCss, AliasTablePrefixMatch) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Helvetica", u"Arial"},
      {u"Helvetica Neue", u"Arial"},
      {u"MSGothic", u"ＭＳ ゴシック"},
      {u"MS-Mincho", u"ＭＳ 明朝"},
      {u"MSPGothic", u"ＭＳ Ｐゴシック"},
      {u"MS-PMincho", u"ＭＳ Ｐ明朝"},
      {u"KozMinPr6N-Regular", u"ＭＳ 明朝"},
      {u"KozGoPro-Medium", u"ＭＳ ゴシック"},
      {u"Kozuka Gothic Pro", u"ＭＳ ゴシック"},
      {u"Kozuka Mincho Std", u"ＭＳ 明朝"},
      {u"helvetica", u"helvetica"},  // the match is case-sensitive
      {u"Times", u"Times"},
      {u"", u""},
  };
  for (const auto& [family, face] : cases) {
    SCOPED_TRACE(utf8(family));
    EXPECT_EQ(EbFormatter::getAliasFontName(family), UnicodeString(face));
  }
  // The full-width names are U+FF2D U+FF33, an ASCII space, the rest.
  EXPECT_EQ(EbFormatter::getAliasFontName(u"MSMincho"), UnicodeString(u"\uFF2D\uFF33 \u660E\u671D"));
}

// Sizes are twips written as points with one decimal, 210 / 20 = 10.5, and line-height repeats the
// font size. Weight 400 is written as "normal", any other weight here as its number.
TEST(RichTextCss, StyleWithoutBaseEndsWithFontStretch) {
  EXPECT_EQ(Css(Face(u"IPAexGothic", 240), nullptr),
            "font-family:IPAexGothic;font-size:12.0pt;line-height:12.0pt;font-weight:normal;"
            "font-style:normal;color:#000000;font-stretch:normal");
  EXPECT_EQ(Css(Face(u"IPAexGothic", 210, 401, true, QXColor(0x00FF00u)), nullptr),
            "font-family:IPAexGothic;font-size:10.5pt;line-height:10.5pt;font-weight:401;"
            "font-style:italic;color:#00ff00;font-stretch:normal");
}

// Against a base, size (with line-height) and colour appear only where they differ, and
// font-stretch is dropped. Family, weight and style are written even when equal, as the second
// case shows. Underline and strikeout become two separate declarations without their colours.
TEST(RichTextCss, StyleAgainstBaseLeavesOutEqualSizeAndColour) {
  const EbAttr base = Face(u"IPAexGothic", 200);
  EbAttr a = Face(u"IPAexMincho", 200, 700, true);
  a.m_underlineColor = QXColor(0xFF0000u);
  a.m_strikeoutColor = QXColor(0x0000FFu);
  EXPECT_EQ(Css(a, &base),
            "font-family:IPAexMincho;font-weight:700;font-style:italic;"
            "text-decoration:underline;text-decoration:line-through");
  EXPECT_EQ(Css(Face(u"IPAexGothic", 300, 400, false, QXColor(0x123456u)), &base),
            "font-family:IPAexGothic;font-size:15.0pt;line-height:15.0pt;font-weight:normal;"
            "font-style:normal;color:#123456");
}

TEST(RichTextCss, ReadsDeclarations) {
  struct Case {
    const char16_t* css;
    int size, weight;
    bool italic;
    // What loadFromCSS returns; 0 in the rows that have no text-align. When a property is
    // repeated, the last value counts, so center followed by left gives ALIGN_START.
    int32_t align;
  };
  // Starting from 200 twips, weight 500, italic.
  const Case cases[] = {
      {u"font-size:10.5pt", 210, 500, true, 0},
      {u"font-size:12", 240, 500, true, 0},
      {u"font-size:0pt;font-size:-3pt", 200, 500, true, 0},
      {u"font-size:1e30pt", 200, 500, true, 0},  // beyond any size: kept
      {u"font-size:auto", 200, 500, true, 0},
      {u"font-weight:300", 200, 300, true, 0},
      {u"font-weight:bold", 200, 700, true, 0},
      {u"font-weight:bolder", 200, 700, true, 0},
      {u"font-weight:normal", 200, 400, true, 0},
      {u"font-weight:", 200, 400, true, 0},
      {u"font-style:normal", 200, 500, false, 0},
      {u"font-style:oblique", 200, 500, true, 0},
      {u"text-align:center", 200, 500, true, ALIGN_CENTER},
      {u"text-align:right", 200, 500, true, ALIGN_END},
      {u"text-align:bottom", 200, 500, true, ALIGN_END},
      {u"text-align:justify", 200, 500, true, ALIGN_JUSTIFY},
      {u"text-align:both", 200, 500, true, ALIGN_BOTH},
      {u"text-align:center;text-align:left", 200, 500, true, ALIGN_START},
      {u" font-weight : 600 ; ; garbage ; x-unknown:1;", 200, 600, true, 0},
      {u"", 200, 500, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.css));
    // Each case gets a fresh attribute whose weight and italic are not the usual ones, so a
    // declaration that should leave them alone is seen to do so. A size without a unit counts as
    // points, 12 * 20 = 240; zero, negative, huge or non-numeric sizes keep the 200.
    EbAttr a = Face(u"IPAexGothic", 200, 500, true);
    EXPECT_EQ(a.loadFromCSS(QXCommonNS::QXValue(UnicodeString(c.css))), c.align);
    EXPECT_EQ(a.m_fontSize, c.size);
    EXPECT_EQ(a.m_fontWeight, c.weight);
    EXPECT_EQ(a.getFontItalic(), c.italic);
  }
}

TEST(RichTextCss, FamilyColourAndDecorations) {
  EbAttr a = Face(u"IPAexGothic", 200);
  a.loadFromCSS(Css(u"font-family:'Helvetica Neue', Arial;color:#ff0000"));
  EXPECT_EQ(a.getFaceName(), u"Arial");
  EXPECT_EQ(a.m_textColor, QXColor(0xFF0000u));
  EXPECT_TRUE(a.m_underlineColor.isTransparent());

  // Decorations take the text colour as it stands after every declaration.
  a.loadFromCSS(Css(u"text-decoration:underline;color:#0000ff"));
  EXPECT_EQ(a.m_underlineColor, QXColor(0x0000FFu));
  EXPECT_TRUE(a.m_strikeoutColor.isTransparent());
  a.loadFromCSS(Css(u"text-decoration:line-through;color:#00ff00"));
  EXPECT_EQ(a.m_strikeoutColor, QXColor(0x00FF00u));
  EXPECT_EQ(a.m_underlineColor, QXColor(0x0000FFu));  // nothing clears a decoration
  a.loadFromCSS(Css(u"text-decoration:none"));
  EXPECT_EQ(a.m_underlineColor, QXColor(0x0000FFu));

  // Written and read back, the CSS gives the same visible attribute.
  EbAttr b = Face(u"ＭＳ 明朝", 315, 700, true, QXColor(0x336699u));
  // CSS carries just the fact of an underline, and reading gives it the text colour. With any
  // other underline colour the comparison below could not hold.
  b.m_underlineColor = b.m_textColor;
  const EbAttr base = Face(u"IPAexGothic", 200);
  UnicodeString css;
  EbFormatter::getStyleCSS(b, &base, css);
  EbAttr c = base;
  c.m_textColor = b.m_textColor;  // equal colours are left out against a base
  c.loadFromCSS(QXCommonNS::QXValue(css));
  // The size is taken out of the comparison because it does not survive exactly: 315 twips are
  // 15.75 points, written as 15.8 and read as 316.
  c.m_fontSize = b.m_fontSize;
  EXPECT_EQ(Visible(c), Visible(b));
  EbFormatter::getStyleCSS(b, nullptr, css);
  EbAttr d;
  d.loadFromCSS(QXCommonNS::QXValue(css));
  EXPECT_EQ(d.m_fontSize, 316);  // 15.75 points are written with one decimal
  EXPECT_EQ(d.getFaceName(), u"ＭＳ 明朝");
}

// A formatter with three runs, two line feeds inside and one at the end.
void Sample(EbFormatter& f) {
  f.setDefaultCJK(u"IPAexGothic");
  // The characters after the A are XML markup and have to be escaped on saving.
  f.appendText(u"A<&>", Face(u"IPAexGothic", 200, 700));
  // One run with two line feeds in a row, which makes an empty line, and a character outside the
  // BMP, which takes two units in the text.
  f.appendText(u"b\n\n日本\U00020B9F", Face(u"IPAexGothic", 210));
  EbAttr red = Face(u"IPAexGothic", 420, 400, true, QXColor(0xFF0000u));
  red.m_underlineColor = red.m_textColor;
  f.appendText(u"赤\n", red);
  f.setTextAlign(ALIGN_END);
  f.setLineAlign(ALIGN_CENTER);
  f.setMargin(QXRectT<int32_t>{10, 20, 30, 40});
}

TEST(RichTextXfa, RoundTripLosesOnlyTheTrailingLineFeed) {
  // Saves the sample and loads it into a second formatter, then compares text, attributes and
  // settings. The line feed that closes the text does not come back, so it is removed from the
  // expected values.
  EbFormatter f;
  Sample(f);
  const UnicodeString xml = f.saveToXFAXml();
  const std::string bytes = utf8(xml);
  EXPECT_EQ(Xmllint(bytes), 0) << bytes;
  EXPECT_NE(bytes.find("xmlns:xfa=\"" + kXfaNs + "\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("xfa:APIVersion=\"Acrobat:7.0.8\""), std::string::npos);
  EXPECT_NE(bytes.find("xfa:spec=\"2.0.2\""), std::string::npos);
  EXPECT_NE(bytes.find("margin=\"10,20,30,40\""), std::string::npos);
  // Alignments are written as the numbers of the enum: 2 for the ALIGN_END and 1 for the
  // ALIGN_CENTER that Sample sets.
  EXPECT_NE(bytes.find("text-align=\"2\""), std::string::npos);
  EXPECT_NE(bytes.find("line-align=\"1\""), std::string::npos);
  EXPECT_EQ(Count(bytes, "<p>"), 4u) << bytes;  // "A<&>", "b"+br, br+"日本𠮟", "赤"+br

  EbFormatter g;
  g.setDefaultCJK(u"IPAexGothic");
  ASSERT_TRUE(g.loadFromXFAXml(xml));
  UnicodeString want = f.getText();
  want.truncate(want.length() - 1);
  EXPECT_EQ(g.getText(), want);
  std::vector<std::string> wantAttrs = VisibleAttrs(f);
  wantAttrs.pop_back();
  // A br takes its span's attribute: the line feed closing "b" is written
  // with the style of that line feed itself.
  EXPECT_EQ(VisibleAttrs(g), wantAttrs);
  EXPECT_EQ(g.getMargin().left, 10);
  EXPECT_EQ(g.getMargin().bottom, 40);
  EXPECT_EQ(g.getTextAlign(), ALIGN_END);
  EXPECT_EQ(g.getLineAlign(), ALIGN_CENTER);
  // The two line feeds that remain make at least three lines, so the loaded text can also be laid
  // out.
  EXPECT_GT(g.getLineCount(), 2);
}

TEST(RichTextXfa, ReadsAtTheCursorWithoutClearing) {
  EbFormatter src;
  src.appendText(u"mid", Face(u"IPAexGothic", 200));
  EbFormatter g;
  g.appendText(u"[]", Face(u"IPAexGothic", 200));
  // The cursor stands between the brackets, and loading inserts there and keeps the text on both
  // sides.
  g.setCursorPosition(1, 0);
  ASSERT_TRUE(g.loadFromXFAXml(src.saveToXFAXml()));
  EXPECT_EQ(g.getText(), u"[mid]");
}

TEST(RichTextXfa, EmptyTextWritesBareBody) {
  EbFormatter f;
  f.setTextAlign(ALIGN_CENTER);
  const std::string bytes = utf8(f.saveToXFAXml());
  EXPECT_EQ(Xmllint(bytes), 0) << bytes;
  // Without text there is no p and no style to write, yet the alignment is stored as an attribute
  // of body and so survives the round trip.
  EXPECT_EQ(bytes.find("style="), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("<p"), std::string::npos) << bytes;
  EbFormatter g;
  ASSERT_TRUE(g.loadFromXFAXml(UnicodeString::fromUTF8(bytes)));
  EXPECT_EQ(g.getLength(), 0);
  EXPECT_EQ(g.getTextAlign(), ALIGN_CENTER);
}

TEST(RichTextXfa, RunsDifferingOnlyInBackgroundStayTwo) {
  EbFormatter f;
  EbAttr a = Face(u"IPAexGothic", 200);
  EbAttr b = a;
  b.m_backgroundColor = QXColor(0xFFFF00u);
  f.appendText(u"ab", a);
  f.appendText(u"cd", b);
  const std::string bytes = utf8(f.saveToXFAXml());
  // The runs are split by comparing whole attributes, not the CSS made from them, so equal styles
  // do not merge the two.
  EXPECT_EQ(Count(bytes, "<p>"), 2u) << bytes;
  const size_t first = bytes.find("<span style=\"");
  const size_t second = bytes.find("<span style=\"", first + 1);
  ASSERT_NE(second, std::string::npos) << bytes;
  const auto styleAt = [&](size_t at) {
    // Steps over <span style=", which is 13 characters long, to the first character of the value.
    const size_t open = at + 13;
    return bytes.substr(open, bytes.find('"', open) - open);
  };
  EXPECT_EQ(styleAt(first), styleAt(second));
  EXPECT_NE(bytes.find(">ab</span>"), std::string::npos);
  EXPECT_NE(bytes.find(">cd</span>"), std::string::npos);
}

TEST(RichTextXfa, ParagraphAlignmentRule) {
  const std::string centred = "<p style=\"text-align:center\"><span>a</span></p>";
  struct Case {
    std::string attrs, content;
    ALIGN want;
  };
  const Case cases[] = {
      // All p elements centred, the body silent: centred.
      {"", centred + centred, ALIGN_CENTER},
      // They disagree: the alignment stays as it was (ALIGN_JUSTIFY here).
      {"", centred + "<p style=\"text-align:right\"><span>b</span></p>", ALIGN_JUSTIFY},
      // The body's own attribute wins over the p elements.
      {"text-align=\"2\"", centred, ALIGN_END},
      // No p at all: ALIGN_START.
      {"", "", ALIGN_START},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EbFormatter g;
    // None of the documents asks for ALIGN_JUSTIFY, so finding it afterwards means that loading
    // left the alignment alone.
    g.setTextAlign(ALIGN_JUSTIFY);
    ASSERT_TRUE(g.loadFromXFAXml(UnicodeString::fromUTF8(Body(c.attrs, c.content))));
    EXPECT_EQ(g.getTextAlign(), c.want);
  }
}

TEST(RichTextXfa, ForeignOrMissingNamespaceIsRefused) {
  const char* docs[] = {
      "<body xmlns:xfa=\"http://example.com/xfa-data/1.0/\" text-align=\"1\"><p><span>x</span></p></body>",
      "<body text-align=\"1\"><p><span>x</span></p></body>",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    EbFormatter g;
    g.setTextAlign(ALIGN_CENTER);
    EXPECT_FALSE(g.loadFromXFAXml(UnicodeString::fromUTF8(doc)));
    // The document is well-formed XML, so loading gets far enough to reset the alignment before it
    // refuses: neither the earlier ALIGN_CENTER nor the document's own value remains. A document
    // that the parser rejects, as below, changes nothing.
    EXPECT_EQ(g.getTextAlign(), ALIGN_START);
    EXPECT_EQ(g.getLength(), 0);
  }
  // An empty prefix binding is no XML: refused by the parser, nothing changes.
  EbFormatter e;
  e.setTextAlign(ALIGN_CENTER);
  EXPECT_FALSE(e.loadFromXFAXml(u"<body xmlns:xfa=\"\" text-align=\"2\"><p><span>x</span></p></body>"));
  EXPECT_EQ(e.getTextAlign(), ALIGN_CENTER);
  EXPECT_EQ(e.getLength(), 0);
  // Any version of the data namespace is accepted.
  EbFormatter g;
  EXPECT_TRUE(g.loadFromXFAXml(
      u"<body xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/2.8/\"><p><span>x</span></p></body>"));
  EXPECT_EQ(g.getText(), u"x");
}

TEST(RichTextXfa, StructureAndHostileInput) {
  struct Case {
    std::string doc;
    bool ok;
    // The whole text after loading, which is empty for a refused document. A br that closes the
    // document leaves no line feed, so the first case ends in "tail".
    const char16_t* text;
  };
  const Case cases[] = {
      // Text directly in a p follows the text of its child elements; comments,
      // processing instructions and nested elements inside a span are passed over.
      {Body("", "<p>tail<span>a<!-- c --><?pi x?>b<i>no</i></span><br/></p>"), true, u"abtail"},
      {Body("", "<!-- c --><div><span>skipped</span></div><?pi?><p><span>x</span></p>"), true, u"x"},
      // A root other than body: the settings come from its first child element.
      {"<html xmlns:xfa=\"" + kXfaNs + "\"><head/><body><p><span>h</span></p></body></html>", true, u"h"},
      {"<html xmlns:xfa=\"" + kXfaNs + "\"/>", false, u""},
      // External entities contribute nothing and are never fetched.
      {"<?xml version=\"1.0\"?><!DOCTYPE body [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           Body("", "<p><span>a&x;b</span></p>").substr(21),
       true, u"ab"},
      {"<body xmlns:xfa=\"" + kXfaNs + "\"><p><span>unclosed</p></body>", false, u""},
      {"not xml at all", false, u""},
      {"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    EbFormatter g;
    EXPECT_EQ(g.loadFromXFAXml(UnicodeString::fromUTF8(c.doc)), c.ok);
    EXPECT_EQ(g.getText(), UnicodeString(c.text));
  }
}

// Entities nested nine deep (10^9 copies) are refused by the parser, quickly.
TEST(RichTextXfa, NestedEntitiesAreRefused) {
  std::string dtd = "<!DOCTYPE body [<!ENTITY a0 \"lol\">";
  // a0 is three letters, and each entity after it names the one below ten times: a1 holds 10
  // copies, a2 100, and a9 would expand to 3 * 10^9 characters.
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&a" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  EbFormatter g;
  // The reference to a9 in the span is what would set off the expansion; the DOCTYPE replaces the
  // declaration cut off the body.
  EXPECT_FALSE(g.loadFromXFAXml(UnicodeString::fromUTF8(dtd + Body("", "<p><span>&a9;</span></p>").substr(21))));
  EXPECT_EQ(g.getLength(), 0);
}

// Characters XML cannot hold (controls, U+FFFE, a lone surrogate) are left
// out, so the output stays well-formed and reads back.
TEST(RichTextXfa, CharactersXmlCannotHoldAreLeftOut) {
  EbFormatter f;
  UnicodeString t(u"a\u0001b\uFFFEc");
  // The lone surrogate is appended by itself; the d that follows is no low surrogate, so it stays
  // unpaired.
  t.append(char16_t(0xD800));
  t.append(u"d\u000Be\tf");
  // insertText keeps control characters, so they do reach the saving code. Of these, XML 1.0
  // allows the tab, which must come back, but not U+0001 or U+000B.
  f.insertText(t, Face(u"IPAexGothic", 200));
  const UnicodeString xml = f.saveToXFAXml();
  EXPECT_EQ(Xmllint(utf8(xml)), 0) << utf8(xml);
  EbFormatter g;
  ASSERT_TRUE(g.loadFromXFAXml(xml));
  EXPECT_EQ(g.getText(), u"abcde\tf");
}

TEST(RichTextXfa, SettingsAreStoredAsWritten) {
  EbFormatter g;
  // Non-zero on each side, so that a side the document leaves empty is seen to be set to 0 and not
  // kept.
  g.setMargin(QXRectT<int32_t>{5, 5, 5, 5});
  // The margin reads left, top, right, bottom. In "1,,3" the top is empty and the bottom absent,
  // and both become 0. A count that is no number is read as 0, and an empty line-align as
  // ALIGN_START.
  ASSERT_TRUE(g.loadFromXFAXml(UnicodeString::fromUTF8(
      Body("inline-charcount=\"7\" blockline-count=\"x\" margin=\"1,,3\" line-align=\"\"", ""))));
  EXPECT_EQ(g.getInlineCharCount(), 7);
  // setInlineCharCount would derive a pitch from the count; loading only stores the 7.
  EXPECT_EQ(g.getTextPitch(), 0);  // no pitch recomputation
  EXPECT_EQ(g.getBlockLineCount(), 0);
  EXPECT_EQ(g.getMargin().left, 1);
  EXPECT_EQ(g.getMargin().top, 0);
  EXPECT_EQ(g.getMargin().right, 3);
  EXPECT_EQ(g.getMargin().bottom, 0);
  EXPECT_EQ(g.getLineAlign(), ALIGN_START);
  // A missing margin is read as all zero.
  ASSERT_TRUE(g.loadFromXFAXml(UnicodeString::fromUTF8(Body("", ""))));
  EXPECT_EQ(g.getMargin().right, 0);
}

}  // namespace
