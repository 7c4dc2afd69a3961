// Object elements and the base archive record.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "pageobjects/pw_rect_object.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"

namespace object_forms_test {

using namespace QXCommonNS;
using doctest::FakeApp;

namespace {

// Holds the document together with the raw element pointer taken from it.
struct ParsedElement {
  QXPtr<QXDocument> doc;
  QXElement* element = nullptr;
};

// Unlike a full object element this one has no type of its own, so each test names the type or
// leaves it out on purpose.
ParsedElement Parse(const std::string& attributes) {
  ParsedElement p;
  p.doc = QXPtr<QXDocument>(new QXDocument());
  p.doc->loadXml(icu::UnicodeString::fromUTF8("<object " + attributes + "/>"));
  p.element = p.doc->getDocumentElement();
  return p;
}

// Puts each object in its own tag under one root, in the order given, so the first object is the
// root's first child when the text is read back.
std::string WriteObjects(const std::vector<CPWObject*>& objects) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->setPrefix(QXName("pw"), QXName("urn:formpen-test"));
  s->startTag(QXName(), QXName("pw"), QXName("root"));
  for (CPWObject* o : objects) {
    s->startTag(QXName(), QXName("pw"), QXName("object"));
    EXPECT_TRUE(o->SaveToXml(s.get()));
    s->endTag(QXName(), QXName("object"));
  }
  s->endTag(QXName(), QXName("root"));
  s->endDocument();
  return out.str();
}

// Closes the archive before the stream is read, and returns unsigned bytes so that values such as
// 0xFF compare equal to the tables.
std::vector<uint8_t> Store(CPWObject& o) {
  std::ostringstream out;
  {
    CUXArchive ar(out);
    o.Serialize(ar);
    ar.Close();
  }
  std::string s = out.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

TEST(ObjectForms, TypeNamesBothWays) {
  for (int32_t t = 1; t <= 16; ++t) {
    // Each type from 1 to 16 needs a name, because a null pointer must not be joined to a string.
    // 0 and 17, just outside, give null below.
    auto p = Parse(std::string("type=\"") + CPWObject::GetTypeName(t) + "\"");
    EXPECT_EQ(CPWObject::GetTypeFromName(p.element), t) << t;
  }
  struct Case {
    const char* name;
    int32_t type;
  };
  // The older names give a basic type, as with round-rect, or a number from 22 to 24. Names must
  // match exactly: another case, a missing or extra letter or a trailing blank gives 0.
  const Case kOlder[] = {{"round-rect", 2}, {"cross", 22},     {"triangle", 23}, {"triangle2", 23},
                         {"triangle3", 23}, {"triangle4", 23}, {"diamond", 23},  {"dcircle", 24},
                         {"Rectangle", 0},  {"", 0},           {"bogus", 0},     {"rectangl", 0},
                         {"rectangles", 0}, {"text-box ", 0}};
  for (const Case& c : kOlder) {
    auto p = Parse(std::string("type=\"") + c.name + "\"");
    EXPECT_EQ(CPWObject::GetTypeFromName(p.element), c.type) << c.name;
  }
  // The temporary holding the document lives until the whole statement ends, so the element is
  // still valid during the call.
  EXPECT_EQ(CPWObject::GetTypeFromName(Parse("").element), 0);
  EXPECT_EQ(CPWObject::GetTypeName(0), nullptr);
  EXPECT_EQ(CPWObject::GetTypeName(17), nullptr);
}

TEST(ObjectForms, OlderCheckNamesReadAsCheckMarks) {
  FakeApp app;
  CPWRectObject o(false, 1, RECT{0, 0, 10, 10});
  for (const char* name : {"diamond", "triangle3", "dcircle", "cross"}) {
    auto p = Parse(std::string("type=\"") + name + "\"");
    ASSERT_TRUE(o.LoadFromXml(1, p.element, nullptr));
    // GetTypeFromName keeps 22, 23 and 24 apart, but a loaded object ends up with the one check
    // type for all of them.
    EXPECT_EQ(o.GetType(), PWOBJ_CHECK) << name;
  }
  auto p = Parse("type=\"round-rect\"");
  o.LoadFromXml(1, p.element, nullptr);
  // The object was a check mark after the loop, so the rectangle type really comes from this load.
  EXPECT_EQ(o.GetType(), PWOBJ_RECT);
}

TEST(ObjectForms, AttributeReadingRules) {
  FakeApp app;
  struct Case {
    const char* attributes;
    int32_t lineWidth;
    bool output;
    bool draw;
    int32_t layer;
  };
  // A line-width of 1 or none gives 2. A width of 5 falls back to 1 unless a custom width comes
  // with it, and then 5 stays. A missing or empty output means false, while a missing or empty
  // draw means true. For both, other text counts as true unless it is exactly "false", so "falsey"
  // and "fals" are true.
  const Case kCases[] = {
      {"type=\"rectangle\"", 2, false, true, 1},
      {"type=\"rectangle\" line-width=\"1\"", 2, false, true, 1},
      {"type=\"rectangle\" line-width=\"5\"", 1, false, true, 1},
      {"type=\"rectangle\" line-width=\"5\" custom-line-width=\"3pt\"", 5, false, true, 1},
      {"type=\"rectangle\" line-width=\"3\" custom-line-width=\"0.25pt\" output=\"yes\"", 3, true, true, 1},
      {"type=\"rectangle\" output=\"false\" draw=\"false\" layerno=\"4\"", 2, false, false, 4},
      {"type=\"rectangle\" output=\"\" draw=\"\" layerno=\"\"", 2, false, true, 1},
      {"type=\"rectangle\" output=\"falsey\" draw=\"fals\"", 2, true, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attributes);
    // A new object for each row keeps the values of one row from passing as defaults in the next.
    CPWRectObject o(false, 1, RECT{0, 0, 10, 10});
    auto p = Parse(c.attributes);
    ASSERT_TRUE(o.LoadFromXml(1, p.element, nullptr));
    EXPECT_EQ(o.GetLineWidth(), c.lineWidth);
    EXPECT_EQ(o.IsOutput(), c.output);
    EXPECT_EQ(o.IsDraw(), c.draw);
    EXPECT_EQ(o.GetLayerNo(), c.layer);
  }
}

TEST(ObjectForms, ColoursAndSwitches) {
  FakeApp app;
  CPWRectObject o(false, 1, RECT{0, 0, 10, 10});
  o.SetLineColor(0x123456);
  o.SetFillColor(0x00FFFF);
  o.SetLock(true);
  std::string xml = WriteObjects({&o});
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8(xml));
  // The cast relies on the root's first child being an element, so there must be no white space
  // text between the tags written.
  auto* e = static_cast<QXElement*>(d->getDocumentElement()->getFirstChild());
  CPWRectObject back(false, 0, RECT{0, 0, 0, 0});
  ASSERT_TRUE(back.LoadFromXml(1, e, nullptr));
  EXPECT_EQ(back.GetLineColor(), 0x123456);
  EXPECT_EQ(back.GetFillColor(), 0x00FFFF);
  EXPECT_TRUE(back.IsLocked());

  // The object still has both colours from the load above, so -1 shows that "none" and an empty
  // text clear a colour instead of keeping it.
  auto none = Parse("type=\"rectangle\" line-color=\"none\" fill-color=\"\"");
  back.LoadFromXml(1, none.element, nullptr);
  EXPECT_EQ(back.GetLineColor(), -1);
  EXPECT_EQ(back.GetFillColor(), -1);
}

TEST(ObjectForms, SpecialKindAndEmptyType) {
  FakeApp app;
  CPWRectObject plain(false, 1, RECT{0, 0, 10, 10});
  CPWRectObject highlight(false, 2, RECT{0, 0, 10, 10});
  highlight.SetSpcKind(1);
  CPWObject line(false, 3, PWOBJ_LINE, 0);
  line.SetSpcKind(2);
  std::string xml = WriteObjects({&plain, &highlight, &line});
  // The attribute is written even without a special kind, with an empty value, which here comes
  // from the plain rectangle.
  EXPECT_NE(xml.find("type-spc=\"\""), std::string::npos);
  EXPECT_NE(xml.find("type-spc=\"spc-highlight\""), std::string::npos);
  EXPECT_NE(xml.find("type-spc=\"spc-underline\""), std::string::npos);

  // Type 0 has no name, so SaveToXml returns false and writes no type attribute. The tags are
  // written by hand because WriteObjects expects each save to succeed.
  CPWObject untyped(false, 4, 0, 0);
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->startTag(QXName(), QXName("object"));
  EXPECT_FALSE(untyped.SaveToXml(s.get()));
  s->endTag(QXName(), QXName("object"));
  s->endDocument();
  EXPECT_EQ(out.str().find("type="), std::string::npos);
}

TEST(ObjectForms, OutputPassesXmllintAndReadsBack) {
  FakeApp app;
  CPWRectObject a(true, 7, RECT{-100, 20, 3000, 4000});
  a.SetDiagonalLineType(3);
  // These characters have a meaning in XML and must come out escaped for the file to be well
  // formed and to read back equal.
  a.SetOutputPageArea(icu::UnicodeString::fromUTF8("1-3,<5>&\"x\""));
  // Text outside ASCII checks that the encoding survives the way through the file.
  a.SetCreator(icu::UnicodeString::fromUTF8("山田 太郎"));
  CPWEllipseObject b(false, 8, RECT{0, 0, 500, 500});
  CPWTapeObject c(false, 9, RECT{1, 2, 3, 4});
  std::string xml = WriteObjects({&a, &b, &c});
  doctest::TempDir dir;
  std::string path = dir.file("objects.xml");
  // Binary mode writes the serializer's bytes unchanged, without newline translation on platforms
  // that do it.
  std::ofstream(path, std::ios::binary) << xml;
  if (doctest::HaveTool("xmllint")) {
    auto r = doctest::RunTool("xmllint --noout '" + path + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  QXPtr<QXDocument> d(new QXDocument());
  d->load(icu::UnicodeString::fromUTF8(path));
  // Object a was passed first, so it is the first child and the one compared below.
  auto* e = static_cast<QXElement*>(d->getDocumentElement()->getFirstChild());
  CPWRectObject back(false, 0, RECT{0, 0, 0, 0});
  ASSERT_TRUE(back.LoadFromXml(1, e, nullptr));
  RECT r;
  back.GetRect(r, 0);
  EXPECT_EQ(r.left, -100);
  EXPECT_EQ(r.bottom, 4000);
  EXPECT_EQ(back.GetId(), 7);
  // The selection is part of the element: the object was created unselected and is selected after
  // loading.
  EXPECT_TRUE(back.IsSelected());
  EXPECT_EQ(back.GetDiagonalLineType(), 3);
  EXPECT_EQ(back.GetOutputPageArea(), a.GetOutputPageArea());
  EXPECT_EQ(back.GetCreator(), a.GetCreator());
  EXPECT_EQ(back.GetLineWidth(), a.GetLineWidth());
  EXPECT_TRUE(back.GetCustomLineWidth().GetValue() == a.GetCustomLineWidth().GetValue());
}

TEST(ObjectForms, CreationTimeKeepsAll64Bits) {
  FakeApp app;
  // 2147483647 is the last value that fits a signed 32-bit number. Cut to 32 bits, 2147483648
  // would come back as -2147483648.
  const int64_t kTimes[] = {0, 2147483647LL, 2147483648LL, 4102444800LL, -5};
  for (int64_t t : kTimes) {
    CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
    o.SetCreateTime(t);
    std::string xml = WriteObjects({&o});
    QXPtr<QXDocument> d(new QXDocument());
    d->loadXml(icu::UnicodeString::fromUTF8(xml));
    CPWRectObject back(false, 0, RECT{0, 0, 0, 0});
    back.LoadFromXml(1, static_cast<QXElement*>(d->getDocumentElement()->getFirstChild()), nullptr);
    EXPECT_EQ(back.GetCreateTime(), t);
  }
  // Texts: a decimal of the whole 64-bit range between blanks, however it is spelt; any other
  // text as the common library's parser reads it (32 bits, sign-extended).
  const std::string zeros(40, '0');
  // The value column counts only where decimal is true. Forty leading zeros do not make a number
  // too long, but one above INT64_MAX is no longer a decimal here. The ideographic space and "42"
  // are separate literals because a hex escape would otherwise swallow the digits after it.
  const struct {
    std::string text;
    bool decimal;
    int64_t value;
  } kTexts[] = {
      {" 42\t", true, 42},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"\n" + zeros + "7 ", true, 7},
      {"9223372036854775808", false, 0},
      {"12abc", false, 0},
      {"\xEF\xBC\x94\xEF\xBC\x92", false, 0},  // full-width digits
      {"\xE3\x80\x80" "42", false, 0},              // after an ideographic space
      {zeros + "x", false, 0},
  };
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.text);
    CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
    auto p = Parse("type=\"rectangle\" create-time=\"" + c.text + "\"");
    o.LoadFromXml(1, p.element, nullptr);
    // For other texts the expected value is computed with the library's own parser, so the test
    // requires agreement with it and fixes no number.
    const int64_t expected =
        c.decimal ? c.value : static_cast<int64_t>(pwxml::ToInt(QXValue(icu::UnicodeString::fromUTF8(c.text))));
    EXPECT_EQ(o.GetCreateTime(), expected);
  }
  // A file without a creation time takes the opening file's time.
  app.doc->m_openFileTime = 1234567;
  CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
  auto p = Parse("type=\"rectangle\"");
  // The document is passed in here, where the loads above pass null, and its opening time fills
  // the gap.
  o.LoadFromXml(1, p.element, app.doc.get());
  EXPECT_EQ(o.GetCreateTime(), 1234567);
}

TEST(ObjectForms, RectangleCoordinatesClampAndDefault) {
  FakeApp app;
  CPWRectObject o(false, 1, RECT{5, 5, 9, 9});
  // -30000 is raised to the limit of -20000, and a value exactly on the limit stays. The empty x2
  // becomes 0 and does not keep the object's earlier 9.
  auto p = Parse("type=\"rectangle\" x1=\"-30000\" y1=\"-20000\" x2=\"\" y2=\"-5\"");
  ASSERT_TRUE(o.LoadFromXml(1, p.element, nullptr));
  RECT r;
  o.GetRect(r, 0);
  EXPECT_EQ(r.left, -20000);
  EXPECT_EQ(r.top, -20000);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, -5);  // stored as read, not normalised
}

TEST(ObjectForms, Version6Attributes) {
  FakeApp app;
  CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
  // Version 6 takes its values from other attributes, so output="false" and line-width="3" have no
  // effect here. An opacity of 0.25 becomes a transparency of 100 - 25 = 75, and bs-style 4
  // becomes line style 2.
  auto p = Parse("type=\"rectangle\" output=\"false\" line-width=\"3\" bs-style=\"4\" fill-opacity2=\"0.25\"");
  ASSERT_TRUE(o.LoadFromXml(6, p.element, nullptr));
  EXPECT_TRUE(o.IsOutput());  // no "flags": counts as 4
  EXPECT_EQ(o.GetLineWidth(), 5);
  // Without bs-width the custom width is 0. The second element below sets it to 30 twips.
  EXPECT_EQ(o.GetCustomLineWidth().GetValue().getRealValue(QXUnitTwip), 0.0);
  EXPECT_EQ(o.GetLineStyle(), 2);
  EXPECT_EQ(o.GetFillTransparency(), 75);
  EXPECT_EQ(o.GetLineColor(), -1);
  auto q = Parse("type=\"rectangle\" flags=\"65536\" bs-width=\"30\" output-pagetype=\"7\"");
  o.LoadFromXml(6, q.element, nullptr);
  EXPECT_TRUE(o.IsOutput());
  // The page type 7 is not accepted and gives 0.
  EXPECT_EQ(o.GetOutputPageType(), 0);
  EXPECT_NEAR(o.GetCustomLineWidth().GetValue().getRealValue(QXUnitTwip), 30.0, 1e-4);
  // Flags of 2 turn output off on an object that had it on, whereas 65536 above and the assumed 4
  // leave it on.
  auto f = Parse("type=\"rectangle\" flags=\"2\"");
  o.LoadFromXml(6, f.element, nullptr);
  EXPECT_FALSE(o.IsOutput());
}

// Opacities that are no number leave the default; others stay within 0..100 %.
TEST(ObjectForms, Version6OpacityOutOfRange) {
  FakeApp app;
  struct Case { const char* value; int32_t transparency; };
  // A transparency of -1 marks rows where the default must survive. Numbers out of range are
  // clamped first: -5 counts as 0 and gives 100 % transparency, 2 counts as 1 and gives 0 %.
  const Case kCases[] = {{"nan", -1}, {"0.\xc2\x9e" "3", -1}, {"1e999", -1}, {"-5", 100}, {"2", 0}, {"0.5", 50}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
    // The default is read from the object before loading, so the test holds whatever that default
    // is.
    const int32_t before = o.GetFillTransparency();
    auto p = Parse(std::string("type=\"rectangle\" fill-opacity2=\"") + c.value + "\"");
    o.LoadFromXml(6, p.element, nullptr);
    EXPECT_EQ(o.GetFillTransparency(), c.transparency < 0 ? before : c.transparency);
  }
}

// A line width at the top of the range counts as out of range, as larger ones do.
TEST(ObjectForms, LineWidthAtTheRangeEnd) {
  FakeApp app;
  CPWRectObject o(false, 1, RECT{0, 0, 1, 1});
  auto p = Parse("type=\"rectangle\" line-width=\"2147483647\"");
  ASSERT_TRUE(o.LoadFromXml(1, p.element, nullptr));
  // No custom width is given, so the fallback is the same 1 as for a line-width of 5 alone.
  EXPECT_EQ(o.GetLineWidth(), 1);
}

TEST(ObjectForms, BaseAndRectangleRecordsAsGoldenBytes) {
  FakeApp app;
  CPWRectObject o(false, 12, RECT{1, 2, 300, 400});
  // The whole record is compared, so a field that is added, moved or stored in another size fails
  // the test. Such a change would also alter the stored form of objects.
  const std::vector<uint8_t> kExpected = {
      0x02, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00,  // type 2
      0x02, 0x03, 0x00, 0x01, 0x00,                    // not selected
      0x02, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,  // line colour
      0x02, 0x05, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00,  // width 1
      0x02, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,  // style
      0x02, 0x07, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF,  // no fill
      0x02, 0x08, 0x00, 0x04, 0x0C, 0x00, 0x00, 0x00,  // id 12
      0x02, 0x09, 0x00, 0x01, 0x00,                    // all pages
      0x02, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,  // page type
      0x02, 0x0B, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,  // page area ""
      0x02, 0x0C, 0x00, 0x01, 0x01,                    // output
      0x02, 0x0D, 0x00, 0x01, 0x00,                    // lock
      0x02, 0x0E, 0x00, 0x01, 0x00,                    // group member
      0x02, 0x0F, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,  // transparency
      0x02, 0xFF, 0xFF,                                // end of the base record
      0x02, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00,
      0x04, 0x2C, 0x01, 0x00, 0x00, 0x04, 0x90, 0x01, 0x00, 0x00,  // the frame
      0x02, 0xFF, 0xFF,
  };
  EXPECT_EQ(Store(o), kExpected);

  CPWTapeObject tape(false, 12, RECT{1, 2, 300, 400});
  // The tape's record is the rectangle's with type 3 in place of 2, at index 4, and one more end
  // mark for a record of its own that holds no fields.
  std::vector<uint8_t> withEmpty = kExpected;
  withEmpty[4] = 0x03;
  withEmpty.insert(withEmpty.end(), {0x02, 0xFF, 0xFF});
  EXPECT_EQ(Store(tape), withEmpty);
}

TEST(ObjectForms, ArchiveReadsBackAndStopsAtTheEndTag) {
  FakeApp app;
  // Set before either object is created, and found again below as the creation time of the loaded
  // one.
  app.doc->m_openFileTime = 99;
  CPWEllipseObject o(true, 5, RECT{10, 20, 30, 40});
  o.SetFillTransparency(40);
  o.SetOutputPageArea(icu::UnicodeString(u"2-4"));
  std::vector<uint8_t> bytes = Store(o);
  CPWEllipseObject back(false, 0, RECT{0, 0, 0, 0});
  CUXArchive ar(bytes.data(), bytes.size());
  back.Serialize(ar);
  EXPECT_EQ(back.GetId(), 5);
  EXPECT_TRUE(back.IsSelected());
  EXPECT_EQ(back.GetFillTransparency(), 40);
  EXPECT_EQ(back.GetOutputPageArea(), icu::UnicodeString(u"2-4"));
  EXPECT_EQ(back.GetRotation(), -1);
  EXPECT_EQ(back.GetCreateTime(), 99);
  RECT r;
  back.GetRect(r, 0);
  EXPECT_EQ(r.right, 30);

  // A base record that ends right after tag 1 keeps every other default.
  const uint8_t kShort[] = {0x02, 0x01, 0x00, 0x04, 0x04, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF};
  CPWObject base(false, 3, 0, 0);
  CUXArchive ar2(kShort, sizeof kShort);
  base.Serialize(ar2);
  EXPECT_EQ(base.GetType(), 4);
  // The short record has no id, so the 3 given to the constructor stays.
  EXPECT_EQ(base.GetId(), 3);
  EXPECT_EQ(base.GetLineWidth(), 1);
  EXPECT_EQ(base.GetFillColor(), -1);
  EXPECT_TRUE(base.IsOutput());
  EXPECT_EQ(base.GetRotation(), -1);

  // Unknown tags are skipped; an image never keeps a line colour.
  const uint8_t kImage[] = {0x02, 0x01, 0x00, 0x04, 0x07, 0x00, 0x00, 0x00, 0x02, 0x63, 0x00, 0x04, 9, 9, 9, 9,
                            0x02, 0x04, 0x00, 0x04, 0x10, 0x00, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01, 0x01,
                            0x02, 0xFF, 0xFF};
  // Created without a type: it becomes an image only through the data, and the colour stored after
  // the type is then dropped.
  CPWObject image(false, 3, 0, 0);
  CUXArchive ar3(kImage, sizeof kImage);
  image.Serialize(ar3);
  EXPECT_EQ(image.GetLineColor(), -1);
  EXPECT_TRUE(image.IsOutputAllPages());
  // Output on all pages and page type 1 go together after loading.
  EXPECT_EQ(image.GetOutputPageType(), 1);

  // Data that ends inside a record is the archive's error.
  CUXArchive ar4(kShort, 6);
  EXPECT_THROW(base.Serialize(ar4), CUXArchiveException);
}

}  // namespace object_forms_test
