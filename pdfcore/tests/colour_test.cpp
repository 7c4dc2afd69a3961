// Colour values, colour spaces read from resources, colours from operands and PDF
// functions, in documents made for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorprofile.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfcolouroperators.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"

namespace colour_test {

using namespace QXPDFNS;
using pdfcore_test::assemble;

using pdfcore_test::record;

// A document whose object 2 is the resource dictionary of the main context; the other
// objects follow from 3.
struct Doc {
  // Lays out a whole PDF in memory: object 1 is a catalog with an empty page tree, object 2 the
  // resources, and more[i] becomes object i + 3. The main context then gets object 2 as its page
  // resources, so names can be looked up without any page.
  explicit Doc(const std::string& resources, const std::vector<std::string>& more = {}) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>", resources};
    bodies.insert(bodies.end(), more.begin(), more.end());
    bytes = assemble(bodies);
    in.str(bytes);
    pdf->begin(in, true, static_cast<int>(bytes.size()));
    context = pdf->getImpl()->getMainContext();
    QXPtr<QXPDFObjectDictionary> res(context->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(2, 0))).get());
    context->setPageResources(res);
    // Drops what opening the file reported, so that a test sees the warnings of its own calls
    // alone.
    warnings.clear();
  }
  QXPDFObjectPtr object(uint32_t number) {
    return context->resolve(new QXPDFObjectIndirect(QXPDFObjectIdPair(number, 0)));
  }
  // The value of a resource entry in the category.
  QXPDFObjectPtr resource(QXPDFNameEnum category, const char* name) {
    // A missing category and a missing name both end as null; a value that is there comes back
    // resolved, so callers get the object itself and not a reference.
    QXPtr<QXPDFObjectDictionary> d = context->findResource(QXPDFName(category));
    QXPDFObjectPtr v = d ? d->get(QXName(UnicodeString::fromUTF8(name))) : nullptr;
    return v ? context->resolve(v) : v;
  }
  QXPDFColorSpace space(const char* name) {
    QXPDFColorSpace s;
    // The returned family name is dropped here, so a failed read shows only in warnings and in
    // what s holds afterwards. Tests that need the result call readColorSpace themselves.
    context->readColorSpace(new QXPDFObjectName(std::string(name)), s);
    return s;
  }
  // Operands parsed from text onto a parser of the context, then the colour.
  QXPtr<QXPDFColor> color(const QXPDFColorSpace& s, const std::string& operands, const char* keyword,
                          uint32_t* packed = nullptr) {
    operandText = operands;
    QXPDFLexer lexer(operandText);
    QXPDFParser parser(context, &lexer);
    while (QXPDFObjectPtr o = parser.parseObject()) parser.pushObject(o);
    left = 0;
    // A null keyword becomes an empty name, the form used to ask for a packed value through the
    // packed pointer.
    QXPtr<QXPDFColor> c = parser.getColor(s, keyword ? QXPDFName(std::string(keyword)) : QXPDFName(), 0, packed);
    // Counts the objects still on the parser after the call, so that a test can check that the
    // operands were consumed.
    left = parser.getObjectCount();
    return c;
  }
  bool warned(int32_t code) const { return std::count(warnings.begin(), warnings.end(), code) > 0; }

  // Must stay declared ahead of pdf: the initialiser of pdf takes its address, and members are
  // destroyed in reverse order, so the vector outlives this pointer to the document.
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  std::string bytes, operandText;
  std::istringstream in;
  QXPDFPageImpl* context = nullptr;
  int left = 0;
};

// The references 3 0 R, 4 0 R and 5 0 R point into kObjects, so the two must be passed to Doc
// together. Mag and DN share function object 4 on purpose, and Loop and Loop2 form a cycle through
// the base of an Indexed space.
const char* kResources =
    "<< /ColorSpace << /CG [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] /RGB /DeviceRGB"
    " /Sep [/Separation /Spot /DeviceCMYK 3 0 R] /Idx [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
    " /Odd [/NChannel /a /b] /L1 [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-50 50 -60 60] >>]"
    " /Mag [/Separation /Magenta /DeviceCMYK 4 0 R] /DN [/DeviceN [/Cyan /Black] /DeviceCMYK 4 0 R]"
    " /P [/Pattern /DeviceGray] /ICC [/ICCBased 5 0 R] /Loop /Loop2 /Loop2 [/Indexed /Loop 1 <00>] >>"
    " /Pattern << /P1 << /PatternType 1 >> >> >>";
// Entry i is object i + 3, so a new entry belongs at the end or the references in kResources
// shift. The program of object 4 turns inputs c k into c 0 0 k: after pushing two zeros the stack
// is c k 0 0, and 3 -1 roll brings k to the top.
const std::vector<std::string> kObjects = {
    // 3: a Separation tint to (0, 0, 0, tint).
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
    // 4: a calculator tint.
    "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 19 >>\nstream\n{ 0 0 3 -1 roll }\nendstream",
    // 5: an ICC stream without data the colour management accepts.
    "<< /N 3 /Alternate /DeviceCMYK /Length 4 >>\nstream\nnone\nendstream",
};

TEST(QXPDFColor, ValuesAndConversions) {
  struct Fix {
    float x;
    int out;
  };
  // The scale is 255 × 256 = 65280, so 0.5 gives 32640. Inputs outside 0 to 1 end at the nearer
  // limit: -0.5 gives 0 and 7 gives 65280.
  for (const Fix& f : {Fix{0, 0}, Fix{-0.5f, 0}, Fix{1, 65280}, Fix{7, 65280}, Fix{0.5f, 32640}})
    EXPECT_EQ(QXPDFColor::roundFixpoint(f.x), f.out) << f.x;

  // The negative gamma is replaced by 1, which makes the curve linear, so 0.25 comes out as the
  // plain gray 0.25 in each channel.
  QXPDFColorCIEBased gray(0.25f, {}, {}, -2.0f);
  EXPECT_EQ(gray.getCIE().gamma[0], 1.0f);
  EXPECT_EQ(gray.getRGB(), QXColor(0.25f, 0.25f, 0.25f).getRGB());
  EXPECT_TRUE(gray.isCIEBasedColorProfile());
  EXPECT_FALSE(gray.isICCBasedColorProfileStream());

  // All three values lie outside their limits: L is cut from 150 to 100, and a and b from 300 and
  // -300 to 100 and -100, the ends of the default range. The RGB value must come from the cut
  // values.
  QXPDFColorCIEBased lab(QXPDFColorCIEBased::CIEPointEx{150, 300, -300}, {}, {}, QXPDFColorCIEBased::CIELabRange{});
  EXPECT_EQ(lab.getCIE().values[0], 100.0f);
  EXPECT_EQ(lab.getCIE().values[1], 100.0f);
  EXPECT_EQ(lab.getCIE().values[2], -100.0f);
  EXPECT_EQ(lab.getRGB(), QXPDFColorCIEBased::lab2rgb({100, 100, -100}));
  // White may miss 255 by one level in a channel through rounding in the matrix, whereas black
  // must be exactly 0.
  const uint32_t white = QXPDFColorCIEBased::lab2rgb({100, 0, 0});
  for (int shift : {0, 8, 16}) EXPECT_GE(static_cast<int>((white >> shift) & 0xFF), 254);
  EXPECT_EQ(QXPDFColorCIEBased::lab2rgb({0, 0, 0}), 0u);
  // The linear branch at 0.00304 exactly: 12.92 × 0.00304 of 255 rounds to 10.
  QXColor::CIEPoint edge;
  // Dividing by the factor that y has in the green channel brings linear green to 0.00304, the
  // place where the curve changes from its linear part to the power part.
  edge.y = 0.00304f / 1.875991f;
  EXPECT_LE(QXColor::getG(QXPDFColorCIEBased::xyz2rgb(edge)), 11);

  QXPDFColor cmyk(0, 0, 0, 1);
  // The colorant with tint 0 is not kept, which leaves two of the three; getColorant gives the
  // first one.
  QXPDFColorDeviceN three({{QXName(UnicodeString(u"a")), 1}, {QXName(UnicodeString(u"b")), 0.5f}, {QXName(UnicodeString(u"c")), 0}}, &cmyk);
  EXPECT_TRUE(three.isSpot());
  EXPECT_EQ(three.getColorant(), UnicodeString(u"a"));
  EXPECT_EQ(three.getColors().size(), 2u);
  // No colorant: a library error, not a standard exception.
  EXPECT_THROW(QXPDFColorDeviceN({}, &cmyk), QXPDFError);
  QXPDFColor unset;
  EXPECT_FALSE(unset.isRGBColorValue());
  EXPECT_TRUE(QXPDFColor(0x123456u).isRGBColorValue());
}

TEST(QXPDFColorSpace, ReadsEachFamily) {
  Doc d(kResources, kObjects);
  QXPDFColorSpace rgb1 = d.space("DeviceRGB"), rgb2 = d.space("RGB");
  EXPECT_EQ(rgb1.family, QXPDFN_DeviceRGB);
  // Comparing the pointers shows that the resource name RGB leads to the same parameter object as
  // the device name, not to an equal copy.
  EXPECT_EQ(rgb2.param.get(), rgb1.param.get());
  EXPECT_EQ(rgb2.getColorComponentCount(), 3);
  QXPDFColorSpace bare = d.space("Pattern");
  EXPECT_EQ(bare.family, QXPDFN_Pattern);
  EXPECT_FALSE(bare.param);
  QXPDFColorSpace p = d.space("P");
  ASSERT_TRUE(p.getParamAs<QXPDFColorSpaceParamPattern>());
  EXPECT_EQ(p.getBaseColorSpace()->family, QXPDFN_DeviceGray);
  QXPDFColorSpace icc = d.space("ICC");
  // The stream names DeviceCMYK as its alternate, but that has four components and /N is 3. The
  // alternate in use is therefore DeviceRGB, which fits /N.
  EXPECT_EQ(icc.getAlternateColorSpace()->family, QXPDFN_DeviceRGB);
  EXPECT_EQ(icc.getColorComponentCount(), 3);
  QXPDFColorSpace idx = d.space("Idx");
  auto* ip = idx.getParamAs<QXPDFColorSpaceParamIndex>();
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->hival, 1);
  // hival is the highest index, so there are hival + 1 = 2 entries of three bytes each, 6 in all.
  EXPECT_EQ(ip->lookup->size(), 6);
  QXPDFColorSpace mag = d.space("Mag");
  auto* tint = QXPtr<QXPDFFunctionImpl>(mag.getParamAs<QXPDFColorSpaceParamSeparation>()->tintTransform.get()).get();
  ASSERT_TRUE(tint);
  // The flags follow the order cyan, magenta, yellow, black; the space names Magenta, so the
  // second one is set.
  EXPECT_EQ(tint->getProcessColorants(), (std::vector<bool>{false, true, false, false}));
  // Reading DN changes the flags seen through mag's pointer, because both spaces get the same
  // function object for object 4. The marks of the space read last stand: Cyan and Black, the
  // first and fourth flag.
  d.space("DN");
  EXPECT_EQ(tint->getProcessColorants(), (std::vector<bool>{true, false, false, true}));
  d.warnings.clear();
  QXPDFColorSpace odd;
  // An unknown family still returns its name although no parameters were read, so a non-empty
  // result alone does not mean that the space can be used.
  EXPECT_FALSE(d.context->readColorSpace(d.resource(QXPDFN_ColorSpace, "Odd"), odd).isEmpty());
  EXPECT_FALSE(odd.param);
  EXPECT_TRUE(d.warned(2999));
  // Spaces naming each other end at the depth bound.
  d.warnings.clear();
  QXPDFColorSpace loop = d.space("Loop");
  (void)loop;
  EXPECT_TRUE(d.warned(1046));
}

TEST(QXPDFColorSpace, ReaderWarnings) {
  struct Case {
    const char* space;
    bool ok;
    std::vector<int32_t> codes;
  };
  // The cases separate faults that are repaired from those that refuse the space. A bad point or
  // gamma, or an extra array element, gives a warning and a usable space; a missing white point,
  // lookup table or tint function gives none. An empty array is refused without a warning.
  const Case kCases[] = {
      {"[/CalRGB << >>]", false, {1067}},
      {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", true, {}},
      {"[/CalGray << /WhitePoint [0 2 1] >>]", true, {1079}},
      {"[/CalGray << /WhitePoint [1 1 1] /BlackPoint [-1 0 -3] >>]", true, {1079}},
      {"[/CalGray << /WhitePoint [1 1 1] /Gamma -1 >>]", true, {1079}},
      {"[/ICCBased << /N 2 /Length 0 >> ]", false, {1088}},
      {"[/Indexed /DeviceRGB 255]", false, {1090}},
      {"[/Indexed /DeviceRGB 1 <000000FFFFFF> /Extra]", true, {1091}},
      {"[/Separation /Spot /DeviceCMYK]", false, {1090, 1088}},
      {"[/DeviceN [/a 1] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]", false, {1088}},
      {"[/DeviceRGB]", true, {}},
      {"[]", false, {}},
      {"[1]", false, {1088}},
      {"7", false, {1046}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.space);
    // A document for each case keeps warnings and cached objects of one case out of the next.
    Doc d(std::string("<< /ColorSpace << /S ") + c.space + " >> >>");
    QXPDFColorSpace s;
    const QXName family = d.context->readColorSpace(d.resource(QXPDFN_ColorSpace, "S"), s);
    EXPECT_EQ(!family.isEmpty(), c.ok);
    // The whole list is compared, so an additional warning or another order fails as well as a
    // missing one.
    EXPECT_EQ(d.warnings, c.codes);
  }
  // The point values after repair.
  Doc d("<< >>", {"<< /WhitePoint [0 2 1] /BlackPoint [-1 0 -3] >>"});
  float w[3], b[3];
  QXPtr<QXPDFObjectDictionary> dict(d.object(3).get());
  // A repaired point still counts as read: the call returns true, and the array holds the
  // replacement, 1 1 1 for the white point and 0 0 0 for the black point.
  EXPECT_TRUE(d.context->readCIEPoint(dict.get(), w, QXPDFN_WhitePoint));
  EXPECT_TRUE(d.context->readCIEPoint(dict.get(), b, QXPDFN_BlackPoint));
  EXPECT_EQ(std::vector<float>(w, w + 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{0, 0, 0}));
}

TEST(QXPDFColorSpace, ColoursFromOperands) {
  Doc d(kResources, kObjects);
  QXPDFColorSpace cg = d.space("CG");
  // The operand 1.5 is reduced to 1 with warning 1109. As 1 raised to the gamma of 2.2 is still 1,
  // the result is full white.
  QXPtr<QXPDFColor> c = d.color(cg, "1.5", "sc");
  ASSERT_TRUE(c);
  EXPECT_TRUE(d.warned(1109));
  EXPECT_EQ(c->getRGB(), 0xFFFFFFu);
  EXPECT_FALSE(d.color(cg, "1.5", nullptr));

  QXPDFColorSpace rgb{QXPDFName(QXPDFN_DeviceRGB)};
  // Components may come as one array or as separate operands, and both forms must give the same
  // colour. An array with too few entries is refused, not filled up.
  QXPtr<QXPDFColor> a = d.color(rgb, "[0.2 0.4 0.6]", "rg"), b = d.color(rgb, "0.2 0.4 0.6", "rg");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getRGB(), b->getRGB());
  d.warnings.clear();
  EXPECT_FALSE(d.color(rgb, "[0.2 0.4]", "rg"));
  EXPECT_TRUE(d.warned(1098));
  // A component past the reals' range refuses the operator (the colour stays as it was), in
  // every form; the largest real is still clamped.
  const std::string huge = "1" + std::string(39, '0');
  for (const std::string& operands : {huge + " 0 0", "[0 " + huge + " 0]", "0 0 -" + huge}) {
    SCOPED_TRACE(operands);
    d.warnings.clear();
    EXPECT_FALSE(d.color(rgb, operands.c_str(), "rg"));
    // Exactly one warning is allowed: the operand is refused before any clamping could add 1109.
    EXPECT_EQ(d.warnings, std::vector<int32_t>{1098});
  }
  d.warnings.clear();
  EXPECT_FALSE(d.color(d.space("Sep"), huge.c_str(), "scn"));
  EXPECT_TRUE(d.warned(1098));
  d.warnings.clear();
  // The digits spell the largest finite float. It can still be represented, so it is clamped to 1
  // with warning 1109 and gives pure red.
  QXPtr<QXPDFColor> largest = d.color(rgb, "340282346638528859811704183484516925440 0 0", "rg");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->getRGB(), 0xFF0000u);
  EXPECT_TRUE(d.warned(1109));

  // Tint 1 runs through function object 3: C0 + 1 × (C1 - C0) is 0 0 0 1, so the colour is CMYK
  // with full black. The count of 0 shows that the operand was taken off the parser.
  QXPtr<QXPDFColor> sep = d.color(d.space("Sep"), "1", "scn");
  ASSERT_TRUE(sep);
  EXPECT_TRUE(sep->isCMYK());
  EXPECT_EQ(sep->getBlack(), 1.0f);
  EXPECT_EQ(d.left, 0);

  d.warnings.clear();
  // The table has entries 0 and 1, so index 3 refuses the colour instead of being reduced to the
  // last entry.
  EXPECT_FALSE(d.color(d.space("Idx"), "3", "sc"));
  EXPECT_TRUE(d.warned(2999));

  // The operands of the underlying colour come before the pattern name: 0.5 belongs to the
  // DeviceGray base and /P1 selects the pattern. The bare Pattern space has no base, so there the
  // name stands alone and no underlying colour exists.
  QXPtr<QXPDFColor> pat = d.color(d.space("P"), "0.5 /P1", "scn");
  ASSERT_TRUE(pat);
  EXPECT_TRUE(pat->isPatternColor());
  EXPECT_EQ(static_cast<QXPDFColorPattern*>(pat.get())->getUnderlying()->getGray(), 0.5f);
  QXPtr<QXPDFColor> bare = d.color(d.space("Pattern"), "/P1", "scn");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(static_cast<QXPDFColorPattern*>(bare.get())->getUnderlying());

  // The stream holds no usable profile, so the components are taken as DeviceRGB, the alternate.
  // The colour nevertheless keeps its ICC-based kind.
  QXPtr<QXPDFColor> icc = d.color(d.space("ICC"), "0.1 0.2 0.3", "sc");
  ASSERT_TRUE(icc);
  EXPECT_TRUE(icc->isICCBasedColorProfileStream());
  EXPECT_EQ(icc->getRGB(), QXColor(0.1f, 0.2f, 0.3f).getRGB());

  // The space limits a to -50..50 and b to -60..60, so 70 becomes 50 and -70 becomes -60.
  QXPtr<QXPDFColor> lab = d.color(d.space("L1"), "50 70 -70", "sc");
  ASSERT_TRUE(lab);
  EXPECT_EQ(static_cast<QXPDFColorCIEBased*>(lab.get())->getCIE().values[1], 50.0f);
  EXPECT_EQ(static_cast<QXPDFColorCIEBased*>(lab.get())->getCIE().values[2], -60.0f);

  uint32_t packed = 0;
  // Packed components round differently by family: 0.999 × 255 is 254.745, which DeviceRGB cuts to
  // 254, while DeviceGray gives what round255 gives.
  d.color(rgb, "0.999 0 0", nullptr, &packed);
  EXPECT_EQ(QXColor::getR(packed), 254);
  QXPDFColorSpace grayspace{QXPDFName(QXPDFN_DeviceGray)};
  d.color(grayspace, "0.999", nullptr, &packed);
  EXPECT_EQ(QXColor::getR(packed), QXColor::round255(0.999f));
  // For this CalGray space the packed form gives opaque black for 0.5, not the gray itself.
  d.color(cg, "0.5", nullptr, &packed);
  EXPECT_EQ(packed, 0xFF000000u);

  // The colour operators on a state.
  QXPDFColorSpace stateSpace = rgb;
  QXPtr<QXPDFColor> stateColor;
  d.warnings.clear();
  d.operandText = "";
  QXPDFLexer none(d.operandText);
  QXPDFParser parser(d.context, &none);
  // With no operand on the parser the operator is refused, and neither the current space nor the
  // current colour may change.
  EXPECT_FALSE(QXPDFColourOperators::setDeviceColor(parser, QXPDFName(std::string("G")), 0, QXPDFN_DeviceGray,
                                                    stateSpace, stateColor));
  EXPECT_TRUE(d.warned(1098));
  EXPECT_EQ(stateSpace.family, QXPDFN_DeviceRGB);
  EXPECT_FALSE(stateColor);
  parser.pushObject(new QXPDFObjectName(std::string("Odd")));
  // True does not mean that the space changed. Odd was found but has no parameters, so warning
  // 1111 is given and DeviceRGB stays in the state.
  EXPECT_TRUE(QXPDFColourOperators::setColorSpace(parser, d.context, QXPDFName(std::string("cs")), 0, stateSpace));
  EXPECT_TRUE(d.warned(1111));
  EXPECT_EQ(stateSpace.family, QXPDFN_DeviceRGB);
}

TEST(QXPDFColorSpace, DeviceCMYKThroughProfiles) {
  const std::string dir = "/usr/share/color/icc/";
  std::ifstream cmyk(dir + "ghostscript/default_cmyk.icc", std::ios::binary);
  std::ifstream srgb(dir + "sRGB.icc", std::ios::binary);
  if (!cmyk || !srgb) GTEST_SKIP() << "no profiles";
  Doc d(kResources, kObjects);
  QXPDFImpl* impl = d.pdf->getImpl();
  // Slot 2 takes the CMYK profile and slot 0 the output profile. A transform needs both, so the
  // CMYK lookup gives null until slot 0 is filled as well.
  impl->setDeviceProfile(2, &cmyk);
  EXPECT_FALSE(impl->getDeviceColorProfile(QXPDFN_DeviceCMYK));  // no output profile yet
  impl->setDeviceProfile(0, &srgb);
  QXPDFDeviceColorProfile* p = impl->getDeviceColorProfile(QXPDFN_DeviceCMYK);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getState(), QXPDFDeviceColorProfile::BUILT);
  QXPDFColorSpace k{QXPDFName(QXPDFN_DeviceCMYK)};
  QXPtr<QXPDFColor> c = d.color(k, "0 0 1 0", "k");
  ASSERT_TRUE(c);
  // The plain conversion formula would give cmyk2rgb's value; a different one shows that the
  // colour went through the profiles. The colour still counts as CMYK.
  EXPECT_NE(c->getRGB(), QXColor::cmyk2rgb(0, 0, 1, 0));
  EXPECT_TRUE(c->isCMYK());
  // A stream holding no profile: state 2, and null until a profile is set again.
  std::istringstream junk("not a profile");
  impl->setDeviceProfile(2, &junk);
  EXPECT_FALSE(impl->getDeviceColorProfile(QXPDFN_DeviceCMYK));
  EXPECT_FALSE(impl->getDeviceColorProfile(QXPDFN_DeviceCMYK));
  impl->setDeviceProfile(2, nullptr);
  EXPECT_FALSE(impl->getDeviceColorProfile(QXPDFN_DeviceCMYK));
}

// Functions.

struct FnDoc : Doc {
  explicit FnDoc(const std::vector<std::string>& objects) : Doc("<< >>", objects) {}
  QXPtr<QXPDFFunction> fn(uint32_t number) { return context->readFunction(object(number)); }
  // The parser has no lexer and serves only as an operand stack: inputs are pushed in order, and
  // evaluate leaves the outputs in their place. An empty result means that evaluate refused, so
  // index the result only where success is expected.
  std::vector<float> eval(QXPDFFunction* f, std::vector<float> in) {
    QXPDFParser parser(context, nullptr);
    for (float x : in) parser.pushObject(new QXPDFObjectReal(x));
    std::vector<float> out;
    if (!f->evaluate(parser, true)) return out;
    for (int i = 0; i < parser.getObjectCount(); ++i) out.push_back(parser.getObject(i)->getNumber());
    return out;
  }
};

// The length is taken from data.size(), so binary samples may hold zero bytes. Callers must then
// build the string with an explicit count, since a plain literal would end at the first zero byte.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A stitching function's sample points are its pieces' points taken through /Encode into its
// own domain (those Encode leaves out dropped). A function that lists the next level eight
// times over ten levels is walked once per function, its points bounded.
TEST(QXPDFFunction, StitchingSamplePointsThroughEncode) {
  // The sampled piece offers the points 0, 0.25, 0.5, 0.75 and 1. Its Encode pair 0 0.5 maps the
  // left half onto itself, so 0.75 and 1 drop out. The right piece's ends 0 and 1 land on 0.5 and
  // 1, which gives 0, 0.25, 0.5 and 1 together.
  std::vector<std::string> objects = {
      "<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R 5 0 R] /Bounds [0.5] /Encode [0 0.5 0 1] >>",
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8", std::string("\x00\x80\xff", 3)),
      "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
  };
  const int first = 6, levels = 10;
  // Levels 0 to 9 become objects 6 to 15, each naming the following object eight times; object 16
  // is the exponential function at the bottom. Walking every path would take 8 to the power 10,
  // over a billion visits.
  for (int level = 0; level < levels; ++level) {
    std::string kids;
    for (int i = 0; i < 8; ++i) kids += std::to_string(first + level + 1) + " 0 R ";
    objects.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + kids +
                      "] /Bounds [0.125 0.25 0.375 0.5 0.625 0.75 0.875] /Encode [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] >>");
  }
  objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>");
  FnDoc d(objects);
  std::set<float> points;
  ASSERT_TRUE(QXPtr<QXPDFFunctionImpl>(d.fn(3).get())->collectSamplePoints(points));
  EXPECT_EQ(points, (std::set<float>{0, 0.25f, 0.5f, 1}));
  points.clear();
  ASSERT_TRUE(QXPtr<QXPDFFunctionImpl>(d.fn(first).get())->collectSamplePoints(points));
  // The lower limit shows that the cap leaves a fine set of points and does not simply give up on
  // deep nesting.
  EXPECT_GT(points.size(), 512u);
  EXPECT_LE(points.size(), 4096u);
  for (float p : points) EXPECT_TRUE(p >= 0 && p <= 1) << p;
}

TEST(QXPDFFunction, TypesAndCases) {
  // Objects are numbered from 3 in list order, and the calls below use these numbers, so new
  // entries belong at the end. Object 13 shows how several inputs are blended: at 0.25 and 0.75
  // the mean weight 0.5 is applied between the first corner, 0, and the last, 1, which gives 0.5.
  // Weighting all four corners would give about 0.486, well outside the tolerance.
  FnDoc d({
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xff", 2)),
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 3",
             std::string("\x00\xff", 2)),
      "<< /FunctionType 2 /Domain [-1 1] /N 0.5 /Range [0 1] >>",
      "<< /FunctionType 2 /Domain [0 1] /N 1 >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R 9 0 R] /Bounds [0.5] /Encode [0 1 0 1] /Range [0 0.1] >>",
      "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.25] /N 1 >>",
      "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [1] /N 1 >>",
      "<< /FunctionType 1 /Domain [0 1] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [10 0 R] /Bounds [] /Encode [0 1] >>",
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", std::string("\x00\x40\x80\xff", 4)),
      stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
             std::string("\x00\x40\x80\xff", 4)),
      stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "1 add"),
      stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [100000 100000 100000] /BitsPerSample 32",
             std::string("\x00\x40\x80\xff", 4)),
      "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.3] /C1 [1 2 3] /N 1 >>",
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 4", std::string(4, '\x80')),
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 4", std::string(5, '\x80')),
      stream("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536 65536] /BitsPerSample 8",
             std::string("\x00\x40\x80\xff", 4)),
      stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [2147483647 2147483647 4] /BitsPerSample 8",
             std::string("\x00\x40\x80\xff", 4)),
  });
  EXPECT_NEAR(d.eval(d.fn(3).get(), {0.5f})[0], 0.5f, 1e-6);
  d.warnings.clear();
  EXPECT_NEAR(d.eval(d.fn(4).get(), {0.5f})[0], 0.5f, 1e-6);
  EXPECT_TRUE(d.warned(2104));
  // The square root of -1 is not a number, and clamping to the function's Range does not remove
  // it.
  EXPECT_TRUE(std::isnan(d.eval(d.fn(5).get(), {-1})[0]));
  // Without C0 and C1 the defaults 0 and 1 apply, so with N 1 the function returns its input.
  QXPtr<QXPDFFunction> e = d.fn(6);
  EXPECT_EQ(d.eval(e.get(), {0.3f}), (std::vector<float>{0.3f}));
  QXPtr<QXPDFFunction> st = d.fn(7);
  ASSERT_TRUE(st);
  // An input equal to a bound belongs to the piece on its right: 0.5 is encoded to 0 there and
  // gives C0, 0.5. The stitching function's own Range would have cut that to 0.1.
  EXPECT_EQ(d.eval(st.get(), {0.5f}), (std::vector<float>{0.5f}));  // right piece, no own Range
  // In the left piece 0.25 is encoded to 0.5, and 0.5 × 0.25 is 0.125.
  EXPECT_NEAR(d.eval(st.get(), {0.25f})[0], 0.125f, 1e-6);
  d.warnings.clear();
  EXPECT_FALSE(d.fn(10));
  EXPECT_TRUE(d.warned(1079));
  d.warnings.clear();
  EXPECT_FALSE(d.fn(10));
  EXPECT_TRUE(d.warnings.empty());  // the cached null
  EXPECT_FALSE(d.fn(11));           // its only piece is that null: refused
  std::set<float> points;
  ASSERT_TRUE(QXPtr<QXPDFFunctionImpl>(d.fn(12).get())->collectSamplePoints(points));
  // Four samples give points in steps of a fifth, not at the samples' own positions of 0, 1/3, 2/3
  // and 1.
  EXPECT_EQ(points, (std::set<float>{0, 0.2f, 0.4f, 0.6f, 0.8f, 1}));
  // Two inputs: along the cell's diagonal, weight (0.25 + 0.75) / 2.
  EXPECT_NEAR(d.eval(d.fn(13).get(), {0.25f, 0.75f})[0], 0.5f, 1e-6);
  d.warnings.clear();
  // The program has no braces. The function object is still made, but evaluating it leaves no
  // output.
  EXPECT_TRUE(d.eval(d.fn(14).get(), {0.5f}).empty());
  EXPECT_TRUE(d.warned(1194));
  // A /Size product far past the data is refused at once, as are samples short by a byte.
  d.warnings.clear();
  EXPECT_FALSE(d.fn(15));
  EXPECT_TRUE(d.warned(1097));
  // Three samples of three outputs at 4 bits are 36 bits, which need 5 bytes. Object 17 has 4 and
  // is refused; object 18 has 5 and is read.
  EXPECT_FALSE(d.fn(17));
  EXPECT_TRUE(d.fn(18));
  // Products that pass 2^64 (the samples, then their bits) are refused too, not wrapped.
  EXPECT_FALSE(d.fn(19));
  // Here the sample count, 2^64 - 2^34 + 4, still fits in 64 bits, and only the factor of 8 bits
  // per sample passes the limit. Object 19 reaches 2^64 with its sample count alone, which would
  // wrap to 0.
  EXPECT_FALSE(d.fn(20));
  const double in[1] = {0.5};
  EXPECT_NEAR(applyFunction(d.fn(3).get(), 1, in), 0.5f, 1e-6);
  EXPECT_EQ(QXPDF::applyFunction(d.fn(3).get(), 0), 0.0f);
  EXPECT_NEAR(QXPDF::applyFunction(d.fn(3).get(), 1, 0.25), 0.25f, 1e-6);
  // The last of three outputs; too few inputs give 0 and no report.
  EXPECT_NEAR(QXPDF::applyFunction(d.fn(16).get(), 1, 0.0), 0.3f, 1e-6);
  d.warnings.clear();
  EXPECT_EQ(QXPDF::applyFunction(d.fn(16).get(), 0), 0.0f);
  EXPECT_TRUE(d.warnings.empty());
}

TEST(QXPDFFunction, StitchingNamingItselfEnds) {
  // Object 3 names itself directly and also through object 4, so both the short and the longer
  // cycle must end in a refusal.
  FnDoc d({
      "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R 4 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>",
      "<< /FunctionType 3 /Domain [0 1] /Functions [3 0 R] /Bounds [] /Encode [0 1] >>",
  });
  EXPECT_FALSE(d.fn(3));
  EXPECT_FALSE(d.fn(4));
}

}  // namespace colour_test

namespace colour_test {

// ICC-based samples through their profiles equal Little CMS's transicc within one level.
TEST(QXPDFColorProfile, ICCSamplesEqualTransicc) {
  const std::string table = pdfcore_test::slurp(std::string(PDFCORE_SOURCE_DIR) + "/tests/data/icc/transicc.txt");
  ASSERT_FALSE(table.empty());
  // One document serves every line of the table, so its profile cache fills across the loop and
  // can be counted at the end.
  Doc d("<< >>");
  std::istringstream lines(table);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    // A line holds the profile's path, the sample bytes as decimal numbers and the expected RGB
    // values, separated by tabs.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const std::string path = line.substr(0, t1);
    const std::string profileBytes = pdfcore_test::slurp(path);
    if (profileBytes.empty()) continue;  // the profile package is missing
    SCOPED_TRACE(line);
    std::istringstream in(line.substr(t1 + 1, t2 - t1 - 1)), out(line.substr(t2 + 1));
    std::string sample;
    // Reading into an int takes 128 as one number; reading into a char would take its digits one
    // by one.
    for (int v; in >> v;) sample += static_cast<char>(v);
    QXPtr<QXPDFColorSpaceParamICCBased> p(new QXPDFColorSpaceParamICCBased());
    // The image is a single pixel with one byte per component, so the number of bytes is also the
    // component count.
    p->N = static_cast<int32_t>(sample.size());
    p->profile = new QXPDFBuffer(profileBytes);
    for (int i = 0; i < p->N; ++i) p->ranges.emplace_back(0.0f, 1.0f);
    p->alternate.setDeviceColorSpace(QXPDFName(QXPDFN_DeviceRGB));
    QXPDFColorSpace space;
    space.family = QXPDFN_ICCBased;
    space.param = p.get();
    QXPDFImageComponent c;
    c.width = 1;
    c.height = 1;
    QXPtr<QXPDFBuffer> samples(new QXPDFBuffer(sample));
    QXPtr<QXPDFBuffer> rgb = space.convertRGB(samples.get(), c, d.context);
    ASSERT_TRUE(rgb);
    ASSERT_EQ(rgb->size(), 3);
    for (int i = 0; i < 3; ++i) {
      double want;
      out >> want;
      // Expected values may be fractional or lie outside a byte's range, so they are rounded and
      // limited before the comparison.
      want = std::min(255.0, std::max(0.0, std::round(want)));
      EXPECT_NEAR(rgb->getBuffer()[i], want, 1.0) << i;
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no profiles installed";
  // One cache entry per distinct profile.
  EXPECT_LE(QXPDFColourCaches::of(d.context)->profiles.size(), 5u);
}

TEST(QXPDFColorProfile, CMYKImagesInProfileChunks) {
  std::ifstream cmyk("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  std::ifstream srgb("/usr/share/color/icc/sRGB.icc", std::ios::binary);
  if (!cmyk || !srgb) GTEST_SKIP() << "no profiles";
  Doc d("<< >>");
  QXPDFImpl* impl = d.pdf->getImpl();
  impl->setDeviceProfile(2, &cmyk);
  impl->setDeviceProfile(0, &srgb);
  QXPDFColorSpace space{QXPDFName(QXPDFN_DeviceCMYK)};
  QXPDFImageComponent c;
  c.width = 2000;
  c.height = 1000;
  // 2000 × 1000 pixels at four bytes are 8000000 bytes of input, and at three bytes 6000000 of
  // output. The two translate calls expected below show that the image is converted in parts, not
  // at once or row by row.
  QXPtr<QXPDFBuffer> samples(new QXPDFBuffer(std::string(8000000, '\0')));
  QXPtr<QXPDFBuffer> rgb = space.convertRGB(samples.get(), c, d.context);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->size(), 6000000);
  EXPECT_EQ(impl->getDeviceColorProfile(QXPDFN_DeviceCMYK)->getTranslateCalls(), 2);
  // No ink is paper white through the profile.
  EXPECT_GE(rgb->getBuffer()[0], 250);
}

}  // namespace colour_test

namespace colour_test {

// Sampled, exponential and stitching functions against a model of their formulas.
TEST(QXPDFFunction, AgreesWithTheModel) {
  const std::string table = pdfcore_test::slurp(std::string(PDFCORE_SOURCE_DIR) + "/tests/data/functions/model.txt");
  ASSERT_FALSE(table.empty());
  std::istringstream lines(table);
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    size_t at = 0;
    // Empty fields are kept, because the second field is empty for functions without a stream; the
    // last field has no tab after it and is added separately.
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    ASSERT_EQ(f.size(), 4u);
    SCOPED_TRACE(line);
    // The fields are the dictionary entries, the samples in hexadecimal, the inputs and the
    // expected outputs. The > appended to the samples is the end mark of ASCIIHexDecode.
    const std::string body =
        f[1].empty() ? "<< " + f[0] + " >>"
                     : stream(f[0] + " /Filter /ASCIIHexDecode", f[1] + ">");
    FnDoc d({body});
    QXPtr<QXPDFFunction> fn = d.fn(3);
    ASSERT_TRUE(fn);
    std::vector<float> in, want;
    std::istringstream a(f[2]), b(f[3]);
    for (float x; a >> x;) in.push_back(x);
    for (float y; b >> y;) want.push_back(y);
    const std::vector<float> got = d.eval(fn.get(), in);
    ASSERT_EQ(got.size(), want.size());
    // The tolerance is absolute up to 1 and relative above it: an expected 50 allows 0.001.
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 2e-5 * std::max(1.0f, std::fabs(want[i]))) << i;
    ++cases;
  }
  // Guards against a shortened table, which would otherwise pass with few or no cases.
  EXPECT_GT(cases, 80);
}

}  // namespace colour_test

namespace colour_test {

// Separation and DeviceN fills of a Ghostscript-made page equal the colours poppler paints
// for them within 2/255.
TEST(QXPDFColorSpace, SwatchesEqualTheRenderer) {
  const std::string dir = std::string(PDFCORE_SOURCE_DIR) + "/tests/data/swatches/";
  const std::string bytes = pdfcore_test::slurp(dir + "swatches.pdf");
  const std::string table = pdfcore_test::slurp(dir + "swatches.txt");
  ASSERT_FALSE(bytes.empty());
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF());
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(bytes.size())), 0);
  QXPtr<QXPDFPage> page = pdf->getPage(1);
  ASSERT_TRUE(page);
  QXPDFPageImpl* context = pdf->getImpl()->getMainContext();
  // Space names are looked up in the main context's resources, so the page's dictionary has to be
  // set there before the first readColorSpace.
  context->setPageResources(page->getResources());
  std::istringstream lines(table);
  std::string line;
  int swatches = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // A line holds the space's resource name, the operands and the expected red, green and blue,
    // separated by tabs.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    QXPDFColorSpace space;
    ASSERT_FALSE(context->readColorSpace(new QXPDFObjectName(line.substr(0, t1)), space).isEmpty());
    const std::string operands = line.substr(t1 + 1, t2 - t1 - 1);
    QXPDFLexer lexer(operands);
    QXPDFParser parser(context, &lexer);
    while (QXPDFObjectPtr o = parser.parseObject()) parser.pushObject(o);
    QXPtr<QXPDFColor> colour = parser.getColor(space, QXPDFName(std::string("scn")), 0, nullptr);
    ASSERT_TRUE(colour);
    std::istringstream want(line.substr(t2 + 1));
    int r, g, b;
    want >> r >> g >> b;
    EXPECT_NEAR(colour->getRed(), r, 2);
    EXPECT_NEAR(colour->getGreen(), g, 2);
    EXPECT_NEAR(colour->getBlue(), b, 2);
    ++swatches;
  }
  // The exact count catches a table that is empty or cut short, for which the loop would check too
  // little.
  EXPECT_EQ(swatches, 13);
}

}  // namespace colour_test
