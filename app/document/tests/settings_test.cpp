// PWSettings.xml, the default objects, the print and header/footer settings
// and DefaultSettings.ini.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "corelib/qxxml.h"
#include "doc_test_util.h"
#include "document/default_objects.h"
#include "document/print_settings.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_rect_object.h"
#include "foundation/cux_archive.h"

namespace settings_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::TempDir;

namespace {

// Checks that settings objects survive being written and read back, and that partial, damaged or
// older input falls back to known values. Most tests build an object, feed it XML, archive bytes
// or an ini file, and compare public fields; round trips load the saved form into a second object.
// Strings pass through a UTF-8 helper so that Japanese text compares as Unicode. Tests create a
// FakeApp first, and its context supplies the XML prefix, the settings folder and the current
// document that the code under test reads. Where objects are written as fragments, that prefix has
// to match the one bound on the serializer.
icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// Tests rewrite the same path, so old content is truncated. Binary mode keeps CRLF and CP932 bytes
// exactly as given, and the temporary stream closes at the end of the statement, so a reader on
// the next line sees the whole file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The "o" prefix is bound to whatever namespace is passed in, so a foreign URI gives a file that
// looks the same but whose elements belong to another namespace. The body must use the "o:" prefix
// itself.
std::string Settings(const std::string& ns, const std::string& body, const std::string& version = "1.0") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<o:root xmlns:o=\"" + ns + "\" version=\"" + version + "\">" +
         body + "</o:root>";
}

// The root is a plain pointer into the tree held by doc, so a Parsed has to stay in scope for as
// long as its root is used.
struct Parsed {
  QXPtr<QXDocument> doc;
  QXElement* root = nullptr;
};

Parsed ParseXml(const std::string& xml) {
  Parsed p;
  p.doc = QXPtr<QXDocument>(new QXDocument());
  p.doc->loadXml(U(xml));
  p.root = p.doc->getDocumentElement();
  return p;
}

}  // namespace

TEST(PWSettings, ConstructorDefaults) {
  FakeApp app;
  CPWSettings s;
  EXPECT_EQ(s.m_optionFlags, 110);
  EXPECT_EQ(s.m_textBoxColor, 255);
  // 12609585 is 0xC06831. Colours here keep red in the low byte, so 255 on the line above is pure
  // red.
  EXPECT_EQ(s.m_fieldBoxColor, 12609585);
  EXPECT_EQ(s.m_saveType, 0);
  EXPECT_EQ(s.GetRGBProfile(), U("sRGB Color Space Profile.icm"));
  EXPECT_EQ(s.GetCMYKProfile(), U("JapanColor2001Coated.icc"));
  EXPECT_TRUE(s.GetGrayProfile().isEmpty());
  EXPECT_EQ(s.m_pPrintSettings->m_printFlags, 2);
  // The default objects are not built by the constructor; GetDefaultObjects() supplies them when a
  // test first asks for them.
  EXPECT_EQ(s.m_pDefaultObjects, nullptr);
  EXPECT_EQ(s.m_userName, GetLoginUserName());
  TempDir dir;
  s.LoadFromXml(U(dir.file("PWSettings.xml")));  // no file: nothing changes
  EXPECT_EQ(s.m_optionFlags, 110);
}

TEST(PWSettings, WrittenAtExitPassesXmllintAndReadsBackEqual) {
  FakeApp app;
  TempDir dir;
  std::string profiles = dir.file("icc") + "/";
  std::filesystem::create_directory(profiles);
  // The content is not a real profile: what counts on reading is that a file of that name exists
  // in the profile folder.
  WriteFile(profiles + "mine.icc", "x");
  WriteFile(profiles + "gray.icc", "x");

  CPWSettings s;
  s.m_profileFolder = U(profiles);
  s.m_optionFlags = 0x4000 | 0x10 | 2;
  // -1 stands for no colour and has to survive the trip as such, not come back as the default 255.
  s.m_textBoxColor = -1;
  s.m_fieldBoxColor = 0x123456;
  s.m_saveType = 1;
  s.m_unitType = 0;
  s.m_locale = U("ja_JP");
  s.m_rgbProfile = U("mine.icc");
  // No file of this name is created, so the name is dropped on reading while the other two are
  // kept.
  s.m_cmykProfile = U("gone.icc");
  s.m_grayProfile = U("gray.icc");
  // Mixes non-ASCII text with <, & and >, which must be escaped for the file to stay well formed.
  s.m_newFileOutputPath = U("/home/u/出力 <a&b>.pdf");
  s.m_pPrintSettings->m_printFlags = 13;
  // Two different units and a negative length, so a swapped axis, a lost sign or a forced unit
  // would show up in the comparison.
  s.m_pPrintSettings->m_adjustSize = CUXSize(CUXValue(1.5f, QXUnitMm), CUXValue(-2.0f, QXUnitIn));
  s.GetDefaultObjects()->Get(PWOBJ_ELLIPSE)->SetFillColor(0x00FF00);
  std::string path = dir.file("PWSettings.xml");
  // The writer's "o" is its own: whatever prefix was current comes back, so later
  // writers in the process never start from it.
  app.context.xmlPrefix = U("pw");
  s.SaveToXml(U(path));
  EXPECT_EQ(app.context.GetXmlPrefix(), U("pw"));
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }

  CPWSettings back;
  // The folder must be set before loading, because profile names are checked against it while the
  // file is read.
  back.m_profileFolder = U(profiles);
  back.LoadFromXml(U(path));
  EXPECT_EQ(back.m_optionFlags, s.m_optionFlags);
  EXPECT_EQ(back.m_textBoxColor, -1);
  EXPECT_EQ(back.m_fieldBoxColor, 0x123456);
  EXPECT_EQ(back.m_saveType, 1);
  EXPECT_EQ(back.m_unitType, 0);
  EXPECT_EQ(back.m_locale, s.m_locale);
  EXPECT_EQ(back.m_rgbProfile, U("mine.icc"));
  EXPECT_TRUE(back.m_cmykProfile.isEmpty());  // no such file in the profile folder
  EXPECT_EQ(back.m_grayProfile, U("gray.icc"));
  EXPECT_EQ(back.m_newFileOutputPath, s.m_newFileOutputPath);
  EXPECT_EQ(back.m_pPrintSettings->m_printFlags, 13);
  EXPECT_TRUE(back.m_pPrintSettings->m_adjustSize.width.GetValue() == s.m_pPrintSettings->m_adjustSize.width.GetValue());
  EXPECT_TRUE(back.m_pPrintSettings->m_adjustSize.height.GetValue() == s.m_pPrintSettings->m_adjustSize.height.GetValue());
  EXPECT_EQ(back.GetDefaultObjects()->Get(PWOBJ_ELLIPSE)->GetFillColor(), 0x00FF00);
  // The rectangle was never changed, so it still has no fill; the green went to the ellipse alone.
  EXPECT_EQ(back.GetDefaultObjects()->Get(PWOBJ_RECT)->GetFillColor(), -1);

  // The file holds the 16 defaults under the "o" prefix, and inside the
  // default table the cells of its 3 x 3 grid.
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t count = 0;
  // The trailing space in the pattern keeps longer element names that begin with "object" out of
  // the count. Stepping one past each match lets the search move on.
  for (size_t at = 0; (at = text.find("<o:object ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 16u + 9u);
}

TEST(PWSettings, EdgeCasesOfReading) {
  FakeApp app;
  TempDir dir;
  std::string path = dir.file("PWSettings.xml");
  const std::string ns = kPWSettingsNamespace;
  // Each case starts from a fresh CPWSettings, so an expected 110, 255 or 0 may simply be the
  // constructor's value left alone. Once the option element is read, the attributes differ: a
  // missing or empty flag keeps 110, but a missing text-box-color becomes -1 instead of keeping
  // 255. A wrong namespace, a truncated file or non-XML bytes leave all three fields at their
  // defaults.
  struct Case {
    const char* name;
    std::string file;
    int32_t flags, textBox, saveType;
  };
  const Case kCases[] = {
      {"no text-box-color, no flag", Settings(ns, "<o:option-settings save-type=\"1\"/>"), 110, -1, 1},
      {"another uri", Settings("urn:other", "<o:option-settings flag=\"3\" save-type=\"1\"/>"), 110, 255, 0},
      {"cut off", Settings(ns, "<o:option-settings flag=\"3\" save-type=\"1\"/>").substr(0, 120), 110, 255, 0},
      {"version 2.0", Settings(ns, "<o:option-settings flag=\"3\" text-box-color=\"#00ff00\"/>", "2.0"), 3, 0x00FF00, 0},
      {"empty values", Settings(ns, "<o:option-settings flag=\"\" text-box-color=\"none\" save-type=\"\"/>"), 110, -1, 0},
      {"not xml", "\x01\x02garbage", 110, 255, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.file);
    CPWSettings s;
    s.LoadFromXml(U(path));
    EXPECT_EQ(s.m_optionFlags, c.flags);
    EXPECT_EQ(s.m_textBoxColor, c.textBox);
    EXPECT_EQ(s.m_saveType, c.saveType);
  }
  // The default objects are read even before the option settings.
  WriteFile(path, Settings(ns,
                           "<o:default-objects><o:object type=\"rectangle\" line-color=\"#0000ff\"/></o:default-objects>"
                           "<o:option-settings flag=\"5\"/>"));
  CPWSettings s;
  s.LoadFromXml(U(path));
  EXPECT_EQ(s.m_optionFlags, 5);
  // XML colours are written #rrggbb but stored with red lowest, so #0000ff becomes 0xFF0000.
  EXPECT_EQ(s.GetDefaultObjects()->Get(PWOBJ_RECT)->GetLineColor(), 0xFF0000);
}

TEST(DefaultObjects, XmlReadingRules) {
  FakeApp app;
  CPWDefaultObjects set;
  // The pointer is kept to show that loading an element without children does not replace the
  // existing objects.
  CPWObject* rect = set.Get(PWOBJ_RECT);
  auto empty = ParseXml("<default-objects/>");
  set.LoadFromXml(empty.root, 1);
  EXPECT_EQ(set.Get(PWOBJ_RECT), rect);

  auto two = ParseXml(
      "<d><object type=\"text-box\" fill-color=\"#010203\"/><object type=\"text-box\" fill-color=\"#040506\"/>"
      "<object type=\"diamond\" fill-color=\"#070809\"/><object fill-color=\"#0a0b0c\"/><other type=\"ellipse\"/></d>");
  set.LoadFromXml(two.root, 1);
  // When a type appears twice the later entry wins: #040506 is stored as 0x060504, not the first
  // entry's 0x030201.
  EXPECT_EQ(set.Get(PWOBJ_TEXT)->GetFillColor(), 0x060504);
  EXPECT_EQ(set.Get(PWOBJ_CHECK)->GetFillColor(), 0);  // the check mark's own default, black
  // An unknown type, an object without a type and an element of another name are all skipped, so
  // the ellipse keeps its own default.
  EXPECT_EQ(set.Get(PWOBJ_ELLIPSE)->GetFillColor(), -1);

  // Copying keeps the objects in place.
  CPWDefaultObjects other;
  other.Get(PWOBJ_RECT)->SetLineColor(0x777);
  CPWObject* before = set.Get(PWOBJ_RECT);
  // Assignment copies the values into the objects already there, so pointers taken earlier stay
  // valid and see the new line colour.
  set = other;
  EXPECT_EQ(set.Get(PWOBJ_RECT), before);
  EXPECT_EQ(before->GetLineColor(), 0x777);
}

TEST(DefaultObjects, SpecialDefaultsFollowTheirKind) {
  FakeApp app;
  CPWDefaultSpcObjects spc;
  auto xml = ParseXml(
      "<d><object type=\"line\" type-spc=\"spc-highlight\" fill-color=\"#ff0000\"/>"
      "<object type=\"rectangle\" fill-color=\"#00ff00\"/>"
      "<object type=\"line\" type-spc=\"spc-bogus\"/></d>");
  spc.LoadFromXml(xml.root, 1);
  CPWObject* h = spc.Get(1);
  // The slot is picked by type-spc and its kind fixes the object type: the file says "line", yet
  // the highlight stays a rectangle. The other attributes are still taken, so #ff0000 arrives as
  // 0x0000FF.
  EXPECT_EQ(h->GetType(), PWOBJ_RECT);
  EXPECT_STREQ(h->GetRuntimeClassName(), "CPWRectObject");
  EXPECT_EQ(h->GetFillColor(), 0x0000FF);
  EXPECT_EQ(h->GetSpcKind(), 1);
  // The entry without type-spc and the one with an unknown name change nothing here; this slot
  // keeps its line colour.
  EXPECT_EQ(spc.Get(2)->GetLineColor(), 255);

  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  // SaveToXml receives just the serializer and takes the element prefix from the app context. It
  // must equal the prefix bound on the next line for the objects to come out as pw:object.
  app.context.xmlPrefix = U("pw");
  s->setPrefix(QXName("pw"), QXName("urn:x"));
  s->startTag(QXName(), QXName("pw"), QXName("default-spc-objects"));
  spc.SaveToXml(s.get());
  s->endTag(QXName(), QXName("default-spc-objects"));
  s->endDocument();
  EXPECT_NE(out.str().find("spc-strikeout"), std::string::npos);
  EXPECT_NE(out.str().find("<pw:object "), std::string::npos);
}

TEST(DefaultObjects, LegacyArchiveCounts) {
  FakeApp app;
  CPWDefaultObjects source;
  source.Get(PWOBJ_TAPE)->SetFillColor(0x4444);
  std::ostringstream out;
  {
    // The same Serialize works in both directions: an archive over a stream writes, one over a
    // byte buffer reads. Closing it inside the block completes the output before the bytes are
    // taken.
    CUXArchive ar(out);
    source.Serialize(ar);
    ar.Close();
  }
  std::string bytes = out.str();
  CPWDefaultObjects all;
  CUXArchive in(bytes.data(), bytes.size());
  all.Serialize(in);
  EXPECT_EQ(all.Get(PWOBJ_TAPE)->GetFillColor(), 0x4444);

  for (int32_t count : {0, 1}) {
    std::ostringstream small;
    {
      CUXArchive ar(small);
      ar.WriteInt(count);
      ar.Close();
    }
    // The count takes the first 5 bytes, so cutting them off and putting a smaller count in front
    // gives an archive that still holds all the objects but announces 0 or 1.
    std::string b = small.str() + bytes.substr(5);  // objects after the count are not read
    CPWDefaultObjects set;
    CUXArchive ar(b.data(), b.size());
    set.Serialize(ar);
    // The tape object lies beyond the announced count, so it keeps no fill instead of taking the
    // stored 0x4444.
    EXPECT_EQ(set.Get(PWOBJ_TAPE)->GetFillColor(), -1) << count;
  }
}

TEST(PrintSettings, XmlFormsAndVersion6) {
  FakeApp app;
  CPWPrintSettings p;
  EXPECT_EQ(p.m_printFlags, 2);
  // The second argument of LoadFromXml is the file version. In version 6 the flags are translated:
  // 0 with prn-scalemode 1 gives 3, and 3 without a scale mode gives 0. Version 1 takes
  // option-flag as it stands, so 8 stays 8 even with prn-scalemode present.
  auto v6 = ParseXml("<print-settings option-flag=\"0\" prn-scalemode=\"1\"/>");
  p.LoadFromXml(v6.root, 6);
  EXPECT_EQ(p.m_printFlags, 3);
  EXPECT_TRUE(p.m_adjustSize.width.GetValue().isNull());  // absent: an empty value, not 0 in
  auto v6b = ParseXml("<print-settings option-flag=\"3\"/>");
  // The same object is loaded again, so the 3 from the previous load must be replaced, not
  // combined with the new value.
  p.LoadFromXml(v6b.root, 6);
  EXPECT_EQ(p.m_printFlags, 0);
  auto v1 = ParseXml("<print-settings option-flag=\"8\" adjustsize-x=\"2.5mm\" prn-scalemode=\"1\"/>");
  p.LoadFromXml(v1.root, 1);
  EXPECT_EQ(p.m_printFlags, 8);
  EXPECT_NEAR(p.m_adjustSize.width.GetValue().getRealValue(QXUnitMm), 2.5, 1e-5);

  std::ostringstream out;
  {
    CUXArchive ar(out);
    p.Serialize(ar);
    ar.Close();
  }
  std::string b = out.str();
  CPWPrintSettings q;
  CUXArchive ar(b.data(), b.size());
  q.Serialize(ar);
  EXPECT_EQ(q.m_printFlags, 8);
  EXPECT_TRUE(q.m_adjustSize.width.GetValue() == p.m_adjustSize.width.GetValue());
}

TEST(HeaderFooter, PlaceholdersExpandInOrder) {
  FakeApp app;
  CPenwickDoc& doc = *app.doc;
  for (int i = 0; i < 9; ++i) doc.AddPage();
  doc.SetPathName(U("/x/報告.fpjx"));
  doc.SetModifiedFlag(true);
  doc.m_currentPage = 2;
  CPWHeaderFooterSettings hf;
  // The title itself holds a placeholder. &t has to be expanded before &f, or the file name would
  // never replace the &f that the title brings in.
  hf.m_title = U("&f");
  EXPECT_EQ(hf.ExpandText(U("[&t]")), U("[報告.fpjx ]"));
  EXPECT_EQ(hf.ExpandText(U("&p / &P")), U("2 / 9"));
  // While output page numbers are set they take precedence over the current page and the
  // document's page count, turning 2 / 9 into 3 / 7.
  doc.m_outputPageNo = 3;
  doc.m_outputPageCount = 7;
  EXPECT_EQ(hf.ExpandText(U("&p / &P")), U("3 / 7"));
  EXPECT_EQ(hf.ExpandText(U("&w")), U("tester"));
  doc.m_hfTime = 0;
  // One of the 19 characters is the space between the placeholders, which leaves 18 for the date
  // and the time together.
  EXPECT_EQ(hf.ExpandText(U("&d &m")).length(), 19);
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(GetHeaderFooterPlaceholder(i).isEmpty());
  EXPECT_EQ(GetHeaderFooterPlaceholder(6), U("&P"));
  // Valid indexes run from 0 to 6; one past the end yields an empty string.
  EXPECT_TRUE(GetHeaderFooterPlaceholder(7).isEmpty());

  struct Split {
    const char* text;
    std::vector<std::string> parts;
  };
  // N bars give N + 1 parts, so a trailing bar adds an empty part and an empty text still gives
  // one empty part, not none.
  const Split kSplits[] = {{"a|b|c", {"a", "b", "c"}}, {"abc", {"abc"}}, {"a|", {"a", ""}}, {"", {""}}};
  for (const Split& c : kSplits) {
    std::vector<icu::UnicodeString> parts;
    SplitByBar(U(c.text), parts);
    // A hard assertion, because the loop below indexes both lists by the same position.
    ASSERT_EQ(parts.size(), c.parts.size()) << c.text;
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], U(c.parts[i]));
  }
}

namespace {

// The settings as the project writes them, inside an element of their own.
std::string SavedXml(const CPWHeaderFooterSettings& hf) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:x"));
  s->startTag(QXName(), QXName("pw"), QXName("hf-settings"));
  hf.SaveToXml(s.get());
  s->endTag(QXName(), QXName("hf-settings"));
  s->endDocument();
  return out.str();
}

}  // namespace

TEST(HeaderFooter, XmlKeepsBandsWithoutAnElement) {
  FakeApp app;
  app.context.xmlPrefix = U("pw");
  CPWHeaderFooterSettings hf;
  // Index 0 is the header and 1 the footer in all the per-band arrays.
  hf.m_text[0] = U("left|centre|right");
  hf.m_color[0] = -1;
  hf.m_output[1] = 0;
  hf.m_posY[1] = CUXValue(4.5f, QXUnitMm);
  auto p = ParseXml(SavedXml(hf));
  CPWHeaderFooterSettings back;
  back.LoadFromXml(p.root);
  EXPECT_EQ(back.m_text[0], hf.m_text[0]);
  EXPECT_EQ(back.m_color[0], -1);
  EXPECT_EQ(back.m_output[1], 0);
  EXPECT_NEAR(back.m_posY[1].GetValue().getRealValue(QXUnitMm), 4.5, 1e-5);
  EXPECT_EQ(back.m_fontName[0], hf.m_fontName[0]);

  auto footerOnly = ParseXml("<hf-settings title=\"T\"><header-footer type=\"1\" sub-char=\"f\"/>"
                             "<header-footer type=\"2\" sub-char=\"x\"/><header-footer sub-char=\"y\"/></hf-settings>");
  // Loads over an object that already holds values. The header has no element and keeps its text.
  // The footer has one, so its missing attributes are reset: output goes from 0 back to 1 and the
  // colour becomes -1. A type of 2 or no type at all matches neither band.
  back.LoadFromXml(footerOnly.root);
  EXPECT_EQ(back.m_title, U("T"));
  EXPECT_EQ(back.m_text[0], hf.m_text[0]);
  EXPECT_EQ(back.m_text[1], U("f"));
  EXPECT_EQ(back.m_output[1], 1);
  EXPECT_EQ(back.m_color[1], -1);
}

// The settings hold 32-bit lengths: each is written in the shortest text that
// reads back to it, and the long form older saves wrote reads as the same.
TEST(HeaderFooter, LengthsAreWrittenInTheirShortestForm) {
  FakeApp app;
  app.context.xmlPrefix = U("pw");
  // longForm is the 32-bit number widened to a double and printed with all its digits; written is
  // the shortest text that still rounds to the same float. For 0.3f these are 0.30000001192092896
  // and 0.3, while 4.5 is exact in binary and has one form.
  struct Case {
    float number;
    int32_t unit;
    const char* longForm;
    const char* written;
  };
  const Case kCases[] = {
      {0.3f, QXUnitIn, "0.30000001192092896in", "0.3in"},
      {0.1f, QXUnitIn, "0.10000000149011612in", "0.1in"},
      {12.7f, QXUnitMm, "12.699999809265137mm", "12.7mm"},
      {4.5f, QXUnitMm, "4.5mm", "4.5mm"},
      {1e-7f, QXUnitIn, "1.0000000116860974e-07in", "1e-07in"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    CPWHeaderFooterSettings hf;
    hf.m_posY[1] = CUXValue(c.number, c.unit);
    const std::string xml = SavedXml(hf);
    EXPECT_NE(xml.find(std::string("adjustsize-y=\"") + c.written + "\""), std::string::npos) << xml;

    std::string old = xml;
    const std::string shortAttr = std::string("adjustsize-y=\"") + c.written + "\"";
    // Swaps just this attribute, so the two documents differ in nothing but the spelling of the
    // length.
    old.replace(old.find(shortAttr), shortAttr.size(), std::string("adjustsize-y=\"") + c.longForm + "\"");
    auto parsedOld = ParseXml(old);
    auto parsedNew = ParseXml(xml);
    CPWHeaderFooterSettings fromOld, fromNew;
    fromOld.LoadFromXml(parsedOld.root);
    fromNew.LoadFromXml(parsedNew.root);
    // Exact equality is intended: both spellings must round to the same 32-bit value, not merely a
    // close one.
    EXPECT_EQ(fromOld.m_posY[1].GetValue().getRealValue(c.unit), fromNew.m_posY[1].GetValue().getRealValue(c.unit));
    EXPECT_EQ(static_cast<float>(fromNew.m_posY[1].GetValue().getRealValue(c.unit)), c.number);
    // Saving what was read from the long form gives the short form again, with the rest of the XML
    // unchanged.
    EXPECT_EQ(SavedXml(fromOld), xml);
  }
}

TEST(HeaderFooter, DefaultSettingsIniPresets) {
  FakeApp app;
  TempDir dir;
  app.context.settingsFolder = dir.path.string() + "/";
  // With this unit type a bare number in the ini file is taken as inches, which is why PosXL=12.5
  // is later expected as 12.5 in.
  app.settings->m_unitType = 1;
  {
    // The constructor looks for the ini file and remembers the outcome. Without one the built-in
    // presets apply, and a later LoadDefaults() does not look again.
    CPWHeaderFooterSettings none;
    EXPECT_FALSE(none.HasIniFile());
    EXPECT_EQ(none.m_fontSize[0], U("9"));
    EXPECT_EQ(none.m_fontName[0], U("ＭＳ Ｐ明朝"));
    EXPECT_EQ(none.m_color[0], 0);
    EXPECT_EQ(none.m_output[1], 1);
    EXPECT_NEAR(none.m_posXL[0].GetValue().getRealValue(QXUnitIn), 0.0, 1e-9);
    // A file made afterwards is not seen by this object.
    WriteFile(dir.file("DefaultSettings.ini"), "[Header]\nFontSize=12\n");
    none.LoadDefaults();
    EXPECT_EQ(none.m_fontSize[0], U("9"));
  }
  std::string longTitle(300, 'x');
  // Section names are matched without regard to case, as [headerfooter] and [HEADER] show. Keys
  // that are left out, such as the footer's Output, keep their built-in values.
  WriteFile(dir.file("DefaultSettings.ini"),
            "[headerfooter]\ntitlename=" + longTitle + "\n[HEADER]\nFontColor=300,0,0\nPosXL=12.5\nOutput=0\n"
            "FontName=\n[Footer]\nFontColor=255,0\nFontSize=11\nPosY=abc\n");
  CPWHeaderFooterSettings hf;
  EXPECT_TRUE(hf.HasIniFile());
  // Titles are cut to 255 characters; 300 were given.
  EXPECT_EQ(hf.m_title.length(), 255);
  // Components are reduced to one byte: 300 - 256 = 44, which lands in the low, red byte.
  EXPECT_EQ(hf.m_color[0], 44);
  // With two components given the missing third counts as 0, leaving pure red. This differs from a
  // single number, which fills all three.
  EXPECT_EQ(hf.m_color[1], 255);
  EXPECT_EQ(hf.m_output[0], 0);
  EXPECT_EQ(hf.m_output[1], 1);
  EXPECT_EQ(hf.m_fontName[0], U("ＭＳ Ｐ明朝"));  // an empty value is no value
  EXPECT_EQ(hf.m_fontSize[1], U("11"));
  EXPECT_NEAR(hf.m_posXL[0].GetValue().getRealValue(QXUnitIn), 12.5, 1e-5);
  EXPECT_EQ(hf.m_posXL[0].GetValue().getUnitType(), QXUnitIn);
  // Text that is not a number reads as a length of 0.
  EXPECT_NEAR(hf.m_posY[1].GetValue().getRealValue(QXUnitIn), 0.0, 1e-9);
  EXPECT_TRUE(hf.m_text[0].isEmpty());

  // A CP932 file; a single colour stands for all three.
  WriteFile(dir.file("DefaultSettings.ini"), "[Header]\r\nFontName=\x96\xbe\x92\xa9\r\nFontColor=255\r\n");
  CPWHeaderFooterSettings sjis;
  // The bytes are not valid UTF-8 and are decoded as CP932. The CR before each line feed must not
  // end up in the value.
  EXPECT_EQ(sjis.m_fontName[0], U("明朝"));
  EXPECT_EQ(sjis.m_color[0], 0xFFFFFF);
  EXPECT_EQ(sjis.GetIniString("Header", "Missing"), icu::UnicodeString());
}

}  // namespace settings_test
