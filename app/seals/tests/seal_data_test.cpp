// The seal description: defaults per type and locale, copies, the XML form's
// missing values and line breaks, and the legacy record's old and new tags.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "corelib/qxxml.h"
#include "../../formulas/textformat/tests/textformat_test_util.h"
#include "fpbase/environment.h"
#include "seals/seal_data.h"
#include "foundation/cux_archive.h"

namespace seal_data_test {

using namespace QXCommonNS;

namespace {

// The defaults a seal starts with follow ICU's process-wide default locale, so this guard swaps
// that locale for one block and puts it back at the end. The member initializer runs before the
// constructor's body, which is why previous still holds the old locale when setDefault replaces
// it.
struct LocaleScope {
  icu::Locale previous = icu::Locale::getDefault();
  explicit LocaleScope(const char* name) {
    // ICU calls return at once when they are handed an error code that already reports a failure,
    // so the code has to start as U_ZERO_ERROR.
    UErrorCode e = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), e);
  }
  ~LocaleScope() {
    UErrorCode e = U_ZERO_ERROR;
    icu::Locale::setDefault(previous, e);
  }
};

// Converts from whatever unit the value was stored in, so the expectations in millimetres hold for
// values kept in points or centimetres too.
double Mm(const CUXValue& v) { return v.GetValue().getRealValue(QXUnitMm); }

QXPtr<QXDocument> Parse(const char* xml) {
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8(xml));
  return d;
}

// SaveToXml writes into an element that is already open, so the caller supplies the object element
// around it. LoadFromXml is later given that same element as the document's root.
std::string Xml(const CSealData& data) {
  std::ostringstream out;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  s->startTag(QXName(), QXName("object"));
  data.SaveToXml(s.get());
  s->endTag(QXName(), QXName("object"));
  s->endDocument();
  return out.str();
}

}  // namespace

TEST(SealData, DefaultsByTypeAndLocale) {
  {
    LocaleScope ja("ja_JP");
    // The seal has to be built while the scope is alive, because the constructor is what looks at
    // the locale: the same type gives line type 1 here and 2 in the en_US block.
    CSealData date(CSealData::kDateSeal);
    EXPECT_NEAR(Mm(date.m_LineWidth), 0.1, 1e-9);
    EXPECT_NEAR(Mm(date.m_Size.width), 20, 1e-9);
    // Colours keep red in the low byte, so 255 is pure red, and the image seal's 0x33FF below is
    // red 255 with green 51.
    EXPECT_EQ(date.m_crColor, 255);
    ASSERT_EQ(date.GetLineCount(), 3u);
    EXPECT_EQ(date.m_LineTypes[1], 1);
    EXPECT_EQ(date.m_LineTexts[0], icu::UnicodeString::fromUTF8("所属"));
    EXPECT_EQ(date.m_LineFontNames[2], icu::UnicodeString::fromUTF8("ＭＳ Ｐ明朝"));
    EXPECT_EQ(date.m_LineFontSizes[0], icu::UnicodeString(u"10.5"));
    EXPECT_EQ(date.m_fImageScale, 1.0f);
    CSealData approval(CSealData::kApprovalSeal);
    // Direction 1 writes the text downwards and 0 writes it across; only the Japanese defaults of
    // the approval seal are vertical here.
    EXPECT_EQ(approval.m_nTextDir, 1);
    EXPECT_EQ(approval.m_LineFontSizes[0], icu::UnicodeString(u"16"));
    EXPECT_TRUE(approval.m_LineTexts[1].isEmpty());
  }
  {
    LocaleScope en("en_US");
    CSealData date(CSealData::kDateSeal);
    EXPECT_EQ(date.m_LineTypes[1], 2);
    CSealData approval(CSealData::kApprovalSeal);
    EXPECT_TRUE(approval.m_bBold && approval.m_bItalic);
    EXPECT_EQ(approval.m_nTextDir, 0);
  }
  CSealData image(CSealData::kImageSeal);
  EXPECT_EQ(image.m_crColor, 0x33FF);
  EXPECT_EQ(image.m_nOpacity, 50);
  CSealData none(7);
  EXPECT_EQ(none.m_nSealType, 7);
  EXPECT_EQ(none.m_crColor, 0);
  EXPECT_EQ(none.GetLineCount(), 3u);
}

TEST(SealData, CopyTakesEverything) {
  CSealData a(CSealData::kApprovalSeal);
  a.m_nWork = 9;
  a.m_strFileName = icu::UnicodeString(u"/tmp/seal.png");
  // AddLine appends one entry to each of the parallel line lists: type, text, date, font name,
  // font size. After the three default lines this one has index 3.
  a.AddLine(3, u"x", u"2026/1/2", u"f", u"12");
  // The target starts as another type with three lines of its own, so a copy that appended instead
  // of replacing would end with seven lines, not four.
  CSealData b(CSealData::kDateSeal);
  b.Copy(a);
  EXPECT_EQ(b.m_nWork, 9u);
  EXPECT_EQ(b.m_nSealType, CSealData::kApprovalSeal);
  EXPECT_EQ(b.m_strFileName, a.m_strFileName);
  ASSERT_EQ(b.GetLineCount(), 4u);
  EXPECT_EQ(b.m_LineDates[3], icu::UnicodeString(u"2026/1/2"));
  CSealData c(b);
  EXPECT_EQ(c.GetLineCount(), 4u);
}

TEST(SealData, XmlMissingValuesAndLineBreaks) {
  // No seal attributes, no lines: the date seal's defaults, no colour, no lines.
  auto d = Parse("<object/>");
  // A new seal already has three lines and a colour. The load has to drop the lines and set the
  // colour to -1 when the element has neither, while the size keeps its default of 20 mm.
  CSealData s;
  s.LoadFromXml(d->getDocumentElement());
  EXPECT_EQ(s.m_nSealType, CSealData::kDateSeal);
  EXPECT_EQ(s.m_crColor, -1);
  EXPECT_FALSE(s.m_bBold);
  EXPECT_EQ(s.GetLineCount(), 0u);
  EXPECT_NEAR(Mm(s.m_Size.width), 20, 1e-9);

  struct Case {
    const char* bold;
    bool on;
  };
  // The flag is not limited to "1": another word such as "yes" also switches it on, while "false"
  // and an empty value leave it off.
  for (const Case& c : {Case{"1", true}, Case{"yes", true}, Case{"false", false}, Case{"", false}}) {
    auto e = Parse((std::string("<object text-bold=\"") + c.bold + "\" shape-color=\"none\"/>").c_str());
    CSealData t;
    t.LoadFromXml(e->getDocumentElement());
    EXPECT_EQ(t.m_bBold, c.on) << c.bold;
    EXPECT_EQ(t.m_crColor, -1);
  }

  CSealData w;
  w.m_crColor = -1;
  // A bare line feed comes back with a carriage return before it, so three characters become four,
  // while a pair that is already complete stays as it is.
  w.m_LineTexts[0] = icu::UnicodeString(u"a\nb");
  w.m_LineTexts[1] = icu::UnicodeString(u"c\r\nd");
  // A width in points shows that the unit is saved with the number. Converted to millimetres it
  // would come back as about 0.88 and fail the unit check.
  w.m_LineWidth = CUXValue(QXValue(2.5, QXUnitPt));
  const std::string xml = Xml(w);
  EXPECT_NE(xml.find("shape-color=\"none\""), std::string::npos) << xml;
  auto back = Parse(xml.c_str());
  CSealData r;
  r.LoadFromXml(back->getDocumentElement());
  ASSERT_EQ(r.GetLineCount(), 3u);
  EXPECT_EQ(r.m_LineTexts[0], icu::UnicodeString(u"a\r\nb"));
  EXPECT_EQ(r.m_LineTexts[1], icu::UnicodeString(u"c\r\nd"));  // not a second carriage return
  EXPECT_EQ(r.m_LineWidth.GetValue().getUnitType(), QXUnitPt);
  EXPECT_NEAR(r.m_LineWidth.GetValue().getRealValue(QXUnitPt), 2.5, 1e-9);
  EXPECT_EQ(r.m_crColor, -1);
  EXPECT_EQ(r.m_LineTypes[1], w.m_LineTypes[1]);
}

TEST(SealData, LegacyRecordOldAndNewTags) {
  // Tags 3, 4 and 5 in tenths of a millimetre, an unknown tag 17 passed over.
  std::ostringstream out;
  {
    // An archive built on an output stream writes and one built on bytes with a length reads;
    // Serialize follows whichever it is given. The record is a run of 16-bit tags, each followed
    // by its value, up to the closing tag 0xFFFF.
    CUXArchive ar(out);
    // 25 tenths of a millimetre are the 2.5 mm expected below, and the 200 under tags 4 and 5 are
    // 20 mm.
    ar.WriteShort(3).WriteInt(25);
    ar.WriteShort(4).WriteInt(200);
    // The reader has to consume the value of a tag it does not know, or that value would be taken
    // for the next tag and the height after it would be lost.
    ar.WriteShort(17).WriteInt(5);
    ar.WriteShort(5).WriteInt(200);
    ar.WriteShort(20).WriteInt(0);
    ar.WriteShort(static_cast<int16_t>(0xFFFF));
    ar.Close();
  }
  const std::string old = out.str();
  CSealData s;
  CUXArchive in(old.data(), old.size());
  s.Serialize(in);
  EXPECT_NEAR(Mm(s.m_LineWidth), 2.5, 1e-9);
  EXPECT_NEAR(Mm(s.m_Size.width), 20, 1e-9);
  EXPECT_NEAR(Mm(s.m_Size.height), 20, 1e-9);
  EXPECT_EQ(s.GetLineCount(), 0u);

  CSealData a(CSealData::kApprovalSeal);
  a.m_fImageScale = 0.75f;
  a.m_bItalic = true;
  std::ostringstream o2;
  {
    CUXArchive ar(o2);
    a.Serialize(ar);
    ar.Close();
  }
  const std::string bytes = o2.str();
  // Starting from an image seal makes the result come from the record: its own colour would be
  // 0x33FF, not the 255 expected here.
  CSealData b(CSealData::kImageSeal);
  CUXArchive in2(bytes.data(), bytes.size());
  b.Serialize(in2);
  EXPECT_EQ(b.m_nSealType, CSealData::kApprovalSeal);
  EXPECT_EQ(b.m_fImageScale, 0.75f);
  EXPECT_TRUE(b.m_bItalic);
  EXPECT_EQ(b.m_crColor, 255);
  EXPECT_NEAR(Mm(b.m_LineWidth), 0.2, 1e-6);
  ASSERT_EQ(b.GetLineCount(), 3u);
  EXPECT_EQ(b.m_LineTexts[0], a.m_LineTexts[0]);
  // Cut short: the archive's exception, the fields read so far kept.
  CSealData c(CSealData::kImageSeal);
  CUXArchive cut(bytes.data(), bytes.size() / 2);
  EXPECT_THROW(c.Serialize(cut), CUXArchiveException);
  // The type lies in the first half of the record, so it has already changed from image to
  // approval when the exception arrives. A caller that catches it holds a partly overwritten seal.
  EXPECT_EQ(c.m_nSealType, CSealData::kApprovalSeal);
}

TEST(SealData, EqualityIgnoresDatesAndWorkWord) {
  const CSealData base(CSealData::kDateSeal);
  struct Case {
    const char* what;
    std::function<void(CSealData&)> change;
    bool equal;
  };
  // The comparison is exact, without tolerance or unit conversion: 2.0 cm differs from 20 mm, and
  // 1.0f plus 1e-7f rounds to the next float, about 1.00000012, which counts as different.
  const Case cases[] = {
      {"line dates", [](CSealData& s) { s.m_LineDates[1] = u"2001/1/1"; }, true},
      {"work word", [](CSealData& s) { s.m_nWork = 5; }, true},
      {"image scale by 1e-7", [](CSealData& s) { s.m_fImageScale += 1e-7f; }, false},
      {"width in another unit", [](CSealData& s) { s.m_Size.width = CUXValue(QXValue(2.0, QXUnitCm)); }, false},
      {"file name case", [](CSealData& s) { s.m_strFileName = u"A"; }, false},
      {"line text", [](CSealData& s) { s.m_LineTexts[2] = u"x"; }, false},
      {"line type", [](CSealData& s) { s.m_LineTypes[0] = 3; }, false},
      {"font size", [](CSealData& s) { s.m_LineFontSizes[0] = u"11"; }, false},
      {"colour", [](CSealData& s) { s.m_crColor = -1; }, false},
      {"bold", [](CSealData& s) { s.m_bBold = true; }, false},
      {"fewer lines in the other", [](CSealData& s) { s.m_LineTypes.pop_back(); s.m_LineTexts.pop_back();
                                                      s.m_LineDates.pop_back(); s.m_LineFontNames.pop_back();
                                                      s.m_LineFontSizes.pop_back(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSealData other(base);
    c.change(other);
    // The unchanged seal is on the left, so in the last case it has three lines against two, and
    // the counts have to be compared before the lines are walked.
    EXPECT_EQ(base.IsEqual(other), c.equal);
  }
  EXPECT_TRUE(base.IsEqual(CSealData(base)));
}

// The display formats as at start-up (program strings, Japanese locale) and a
// process clock at 00:30 on 5 March 2026 in Japan, still 4 March in UTC.
class SealDates : public tftest::JapaneseFormats {
protected:
  void SetUp() override {
    JapaneseFormats::SetUp();
    previous_ = fpbase::defaultEnvironment().clock;
    // The environment keeps a plain pointer to a member of this fixture, so TearDown has to put
    // the former clock back before the fixture is destroyed.
    fpbase::defaultEnvironment().clock = &march5_;
  }
  void TearDown() override {
    fpbase::defaultEnvironment().clock = previous_;
    JapaneseFormats::TearDown();
  }
  // 540 is the zone's offset in minutes: 15:30 UTC plus nine hours is 00:30 the next day, so a
  // date taken in UTC would show the 4th.
  fpbase::FixedClock march5_{1772638200, 540};
  fpbase::Clock* previous_ = nullptr;
};

TEST_F(SealDates, DateLinesTakeTodayInTheirFormat) {
  CSealData s(CSealData::kDateSeal);
  const struct {
    int type;
    const char* text;
  } kCases[] = {{1, "2026/3/5"}, {2, "26.03.05"}, {3, "2026年3月5日"}, {4, "R8.03.05"}};
  // The type passed in picks the format, not the line's stored type. The call also changes the
  // seal: it stores the formatted date in m_LineDates. In type 4, R8 is the eighth year of Reiwa,
  // 2026.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(s.GetLineText(1, c.type), icu::UnicodeString::fromUTF8(c.text));
    EXPECT_EQ(s.m_LineDates[1], icu::UnicodeString::fromUTF8(c.text));
  }
  // A text line gives its text unchanged and keeps the stored date.
  EXPECT_EQ(s.GetLineText(0, 0), icu::UnicodeString::fromUTF8("所属"));
  s.SetLineText(u"新しい", 0, 0);
  EXPECT_EQ(s.m_LineTexts[0], icu::UnicodeString(u"新しい"));
  // An unknown type yields an empty string, whereas a line index past the end throws. Index 3 is
  // the first one beyond the three lines and is refused for text and date types alike.
  EXPECT_EQ(s.GetLineText(1, 5), icu::UnicodeString());
  EXPECT_EQ(s.GetLineText(1, -1), icu::UnicodeString());
  EXPECT_THROW(s.GetLineText(3, 0), std::invalid_argument);
  EXPECT_THROW(s.GetLineText(3, 2), std::invalid_argument);
  EXPECT_THROW(s.SetLineText(u"x", 9, 0), std::invalid_argument);
  EXPECT_EQ(s.m_LineTexts[0], icu::UnicodeString(u"新しい"));
}

}  // namespace seal_data_test
