// Appearance characteristics and icon fit of an /MK dictionary: the entries of the right
// kind copied, everything else left at the initial values, nothing reported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "test_support.h"

namespace appearance_test {

using namespace QXPDFNS;
using QXCommonNS::QXColor;

using pdfcore_test::record;

// Each /MK is object 4 of its own file, read through the document's context.
struct Mk {
  explicit Mk(const std::string& mk, const std::string& extra = "")
      : bytes(pdfcore_test::assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", mk,
                                      extra.empty() ? "null" : extra})),
        in(bytes) {
    EXPECT_EQ(pdf->begin(in, true, static_cast<int>(bytes.size())), 0);
    QXPDFPageImpl* context = pdf->getImpl()->getMainContext();
    QXPDFObjectPtr dict = context->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(4, 0)));
    read = context->readAppearanceCharacteristics(
        dict && dict->isDictionary() ? static_cast<QXPDFObjectDictionary*>(dict.get()) : nullptr);
  }
  std::string bytes;
  std::istringstream in;
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  QXPtr<QXPDFAppearanceCharacteristics> read;
};

TEST(QXPDFAppearanceCharacteristics, Colours) {
  const QXColor initial(0xFF000000u);
  const struct {
    const char* bc;
    QXColor want;
  } cases[] = {
      {"[]", QXColor::getTransparent()},
      {"[0.5]", QXColor(0.5f)},
      {"[1 0]", initial},
      {"[1 0 0]", QXColor(1.0f, 0.0f, 0.0f)},
      {"[0 0 0 1]", QXColor(0.0f, 0.0f, 0.0f, 1.0f)},
      {"[0 0 0 0 0]", initial},
      {"[(x) 1 5 0 R]", QXColor(0.0f, 1.0f, 0.25f)},  // a string counts 0, a reference its number
      {"(red)", initial},
  };
  for (const auto& c : cases) {
    Mk mk(std::string("<< /BC ") + c.bc + " /BG [0.25] >>", "0.25");
    ASSERT_TRUE(mk.read) << c.bc;
    EXPECT_TRUE(mk.read->getBorderColor() == c.want) << c.bc;
    EXPECT_TRUE(mk.read->getBackgroundColor() == QXColor(0.25f)) << c.bc;
    EXPECT_TRUE(mk.warnings.empty()) << c.bc;
  }
  EXPECT_TRUE(QXColor(0.5f).isGray());
  EXPECT_TRUE(QXColor(0.0f, 0.0f, 0.0f, 1.0f).isCMYK());
}

TEST(QXPDFAppearanceCharacteristics, Entries) {
  Mk full("<< /R 45 /CA (OK) /RC <FEFF30A2> /AC 7 /TP 9 /I 5 0 R /RI << /Length 0 >> /IF << /SW /B /S /P /A [0.25] /FB true >> >>",
          "<< /Length 5 >>\nstream\nicon!\nendstream");
  const QXPDFAppearanceCharacteristics& a = *full.read;
  EXPECT_EQ(a.getDegree(), 45);
  EXPECT_EQ(a.getCaption().getConnectedString(), UnicodeString(u"OK"));
  EXPECT_EQ(a.getRolloverCaption().getConnectedString(), UnicodeString(u"\u30A2"));
  EXPECT_TRUE(a.getAlternateCaption().getConnectedString().isEmpty());
  EXPECT_EQ(static_cast<int32_t>(a.getTextPosition()), 9);
  ASSERT_TRUE(a.getIcon());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.getIcon()->getBuffer()), a.getIcon()->size()), "icon!");
  EXPECT_FALSE(a.getRolloverIcon());  // a dictionary, not a stream
  EXPECT_FALSE(a.getAlternateIcon());
  const QXPDFIconFit& fit = a.getIconFit();
  EXPECT_EQ(fit.getScaledInside(), QXPDFN_B);
  EXPECT_EQ(fit.getScalingType(), QXPDFN_P);
  EXPECT_FLOAT_EQ(fit.getLeftOverSpace().x, 0.25f);
  EXPECT_FLOAT_EQ(fit.getLeftOverSpace().y, 0.0f);
  EXPECT_TRUE(fit.getFullyFit());
  EXPECT_TRUE(full.read->getBorderColor() == QXColor(0xFF000000u));

  // Nothing set: the initial values; /R as a real and /TP as a name are of the wrong kind.
  Mk empty("<< /R 90.0 /TP /Icon /IF << >> /CA /OK >>");
  const QXPDFAppearanceCharacteristics& e = *empty.read;
  EXPECT_EQ(e.getDegree(), 0);
  EXPECT_EQ(static_cast<int32_t>(e.getTextPosition()), 0);
  EXPECT_TRUE(e.getIconFit().getScaledInside().isEmpty());
  EXPECT_TRUE(e.getIconFit().getScalingType().isEmpty());
  EXPECT_EQ(e.getIconFit().getLeftOverSpace().x, 0.0f);
  EXPECT_FALSE(e.getIconFit().getFullyFit());
  EXPECT_TRUE(e.getCaption().getConnectedString().isEmpty());
  EXPECT_TRUE(empty.warnings.empty());

  // No dictionary at all still gives an object; an icon fit copies its values.
  Mk none("null");
  ASSERT_TRUE(none.read);
  EXPECT_EQ(none.read->getDegree(), 0);
  QXPDFIconFit copy = a.getIconFit();
  EXPECT_FLOAT_EQ(copy.getLeftOverSpace().x, 0.25f);
  copy = e.getIconFit();
  EXPECT_FALSE(copy.getFullyFit());
  EXPECT_TRUE(a.getIconFit().getFullyFit());
  EXPECT_TRUE(a.isA(QXPDFAppearanceCharacteristics::getStaticTypeID()));
  EXPECT_EQ(a.getTypeName(), UnicodeString(u"QXPDFAppearanceCharacteristics"));
}

}  // namespace appearance_test
