// Colour values and the CIE conversions behind the display colour of Lab colours.
#include <cmath>

#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdferror.h"

namespace QXPDFNS {
namespace {

// Stores the kind as a string of one character, the form that the two profile tests below take
// apart again.
UnicodeString colourProfileText(int32_t kind) {
  UnicodeString s;
  s.append(static_cast<char16_t>(kind));
  return s;
}

float clampColour(float v, float lo, float hi) {
  // Every comparison with NaN is false, so without this test NaN would be returned unchanged.
  if (std::isnan(v)) return lo;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

QXPDFColor* QXPDFColor::makeRGB(float r, float g, float b) {
  auto* c = new QXPDFColor();
  c->setColorPart(QXColor(r, g, b));
  return c;
}

void QXPDFColor::setProfileKind(int32_t kind) { setProfileType(colourProfileText(kind)); }

bool QXPDFColor::isCIEBasedColorProfile() const {
  const UnicodeString& t = getProfileType();
  if (t.length() != 1) return false;
  const char16_t k = t.charAt(0);
  return k == QXPDFProfileCalGray || k == QXPDFProfileCalRGB || k == QXPDFProfileLab;
}

bool QXPDFColor::isICCBasedColorProfileStream() const {
  const UnicodeString& t = getProfileType();
  return t.length() == 1 && t.charAt(0) == QXPDFProfileICCBased;
}

// Scales 0..1 to 0..0xFF00, an 8-bit level with 8 fraction bits: 0.5 * 255 * 256 = 32640, or
// 0x7F80. The cast truncates. The negated test sends NaN to 0 along with zero and negatives.
int QXPDFColor::roundFixpoint(float x) {
  if (!(x > 0)) return 0;
  if (x >= 1) return 0xFF00;
  return static_cast<int>(x * 255.0f * 256.0f);
}

QXPDFColorCIEBased::QXPDFColorCIEBased(float gray, const CIEPointEx& white, const CIEPointEx& black, float gamma) {
  const float g = QXColor::zeroone(gray);
  cie_.values[0] = cie_.values[1] = cie_.values[2] = g;
  cie_.white[0] = white.x, cie_.white[1] = white.y, cie_.white[2] = white.z;
  cie_.black[0] = black.x, cie_.black[1] = black.y, cie_.black[2] = black.z;
  // A gamma of zero, below zero or NaN falls back to 1, which leaves values linear.
  const float gm = gamma > 0 ? gamma : 1.0f;
  cie_.gamma[0] = cie_.gamma[1] = cie_.gamma[2] = gm;
  // The display colour is the clamped gray itself; white, black and gamma are only stored.
  setColorPart(QXColor(g, g, g));
  setProfileKind(QXPDFProfileCalGray);
}

QXPDFColorCIEBased::QXPDFColorCIEBased(const CIEPointEx& values, const CIEPointEx& white, const CIEPointEx& black,
                                       const CIEGamma& gamma, const CIEMatrix& matrix) {
  cie_.values[0] = QXColor::zeroone(values.x);
  cie_.values[1] = QXColor::zeroone(values.y);
  cie_.values[2] = QXColor::zeroone(values.z);
  cie_.white[0] = white.x, cie_.white[1] = white.y, cie_.white[2] = white.z;
  cie_.black[0] = black.x, cie_.black[1] = black.y, cie_.black[2] = black.z;
  cie_.gamma[0] = gamma.r > 0 ? gamma.r : 1.0f;
  cie_.gamma[1] = gamma.g > 0 ? gamma.g : 1.0f;
  cie_.gamma[2] = gamma.b > 0 ? gamma.b : 1.0f;
  for (int i = 0; i < 9; ++i) cie_.matrix[i] = matrix.m[i];
  // As with CalGray, the clamped components serve directly as the display colour, and the matrix
  // and gamma are not applied to it.
  setColorPart(QXColor(cie_.values[0], cie_.values[1], cie_.values[2]));
  setProfileKind(QXPDFProfileCalRGB);
}

QXPDFColorCIEBased::QXPDFColorCIEBased(const CIEPointEx& lab, const CIEPointEx& white, const CIEPointEx& black,
                                       const CIELabRange& range) {
  cie_.white[0] = white.x, cie_.white[1] = white.y, cie_.white[2] = white.z;
  cie_.black[0] = black.x, cie_.black[1] = black.y, cie_.black[2] = black.z;
  cie_.range[0] = range.amin, cie_.range[1] = range.amax, cie_.range[2] = range.bmin, cie_.range[3] = range.bmax;
  // Clamping comes before both storing and converting, so the stored values and the display colour
  // describe the same point. With a range of -100 to 100, an a value of 130 becomes 100 in both.
  CIEPointEx v;
  v.x = clampColour(lab.x, 0, 100);
  v.y = clampColour(lab.y, range.amin, range.amax);
  v.z = clampColour(lab.z, range.bmin, range.bmax);
  cie_.values[0] = v.x, cie_.values[1] = v.y, cie_.values[2] = v.z;
  setColorPart(QXColor(static_cast<unsigned int>(lab2rgb(v))));
  setProfileKind(QXPDFProfileLab);
}

// Undoes the CIE Lab encoding against a fixed D65 white, not the white point passed to the
// constructor. Lab (100, 0, 0) gives fy = 116 / 116 = 1 and the same for fx and fz, so XYZ is that
// white itself: 0.95047, 1, 1.0883.
unsigned int QXPDFColorCIEBased::lab2rgb(const CIEPointEx& lab) {
  const float fy = (lab.x + 16.0f) / 116.0f;
  const float fx = lab.y / 500.0f + fy;
  const float fz = fy - lab.z / 200.0f;
  const auto f = [](float t) -> float {
    // The cube and the straight line meet at this threshold, 6/29, where both give about 0.00886,
    // so dark colours show no jump.
    if (t >= 0.20689656f) return t * t * t;
    return (t - 0.13793103f) * 0.12841855f;
  };
  QXColor::CIEPoint xyz;
  xyz.x = f(fx) * 0.95047f;
  xyz.y = f(fy);
  xyz.z = f(fz) * 1.0883f;
  return xyz2rgb(xyz);
}

// Goes from XYZ to linear sRGB by matrix, then applies the sRGB transfer curve. For D65 white the
// first row gives about 3.0800 - 1.5372 - 0.5426 = 1.0003, slightly over 1, which is why each
// channel is clamped at the end.
unsigned int QXPDFColorCIEBased::xyz2rgb(const QXColor::CIEPoint& p) {
  float v[3];
  v[0] = 3.240479f * p.x - 1.53715f * p.y - 0.498535f * p.z;
  v[1] = -0.969256f * p.x + 1.875991f * p.y + 0.041556f * p.z;
  v[2] = 0.055648f * p.x - 0.204043f * p.y + 1.057311f * p.z;
  for (float& c : v) {
    // Colours outside the sRGB gamut can give negative channels. They take the linear branch,
    // since pow with a negative base and this exponent would yield NaN, and the clamp then makes
    // them 0.
    if (c > 0.00304f) {
      const float power = static_cast<float>(std::pow(static_cast<double>(c), 0.41666666));
      c = 1.055f * power - 0.055f;
    } else {
      c = 12.92f * c;
    }
    c = QXColor::zeroone(c);
  }
  return QXColor(v[0], v[1], v[2]).getRGB();
}

// Builds the spot colour for one colorant, shared by Separation and DeviceN. A CMYK alternate has
// its four components passed on explicitly; any other goes to the shorter constructor.
QXColor QXPDFColorSeparation::spotOf(const QXName& colorant, float tint, const QXColor& alternate) {
  const UnicodeString name = colorant.toString();
  if (alternate.isCMYK()) {
    return QXColor(alternate, name, tint, alternate.getCyan(), alternate.getMagenta(), alternate.getYellow(),
                   alternate.getBlack());
  }
  return QXColor(alternate, name, tint);
}

QXPDFColorSeparation::QXPDFColorSeparation(const QXName& colorant, float tint, const QXPDFColor* alternate) {
  // Must come before the call below, which dereferences the alternate.
  if (!alternate) throw QXPDFError(217, 0, UnicodeString(u"Separation alternate colour"));
  setColorPart(spotOf(colorant, tint, *alternate));
}

QXPDFColorDeviceN::QXPDFColorDeviceN(const std::vector<std::pair<QXName, float>>& colorants,
                                     const QXPDFColor* alternate) {
  // Refused as a library error rather than a standard exception the facades do not catch.
  if (colorants.empty()) throw QXPDFError(217, 0, UnicodeString(u"DeviceN colorants"));
  if (!alternate) throw QXPDFError(217, 0, UnicodeString(u"DeviceN alternate colour"));
  // The first colorant becomes this object's own colour and the rest are appended to colors_, so
  // three colorants add two entries there. Code that needs all of them has to read both places.
  setColorPart(QXPDFColorSeparation::spotOf(colorants[0].first, colorants[0].second, *alternate));
  for (size_t i = 1; i < colorants.size(); ++i)
    colors_.push_back(QXPDFColorSeparation::spotOf(colorants[i].first, colorants[i].second, *alternate));
}

QXPDFColorICCBased::QXPDFColorICCBased(QXPDFBuffer* profile, int n,
                                       const std::vector<std::pair<float, float>>& ranges,
                                       const QXPDFColor* alternate)
    : profile_(profile), n_(n), ranges_(ranges) {
  // The alternate is optional. Without one the colour part stays as the base class left it, but
  // the profile is still marked ICC based.
  if (alternate) setColorPart(*alternate);
  setProfileKind(QXPDFProfileICCBased);
}

QXPDFColorPattern::QXPDFColorPattern(QXRCObject* pattern, const QXPDFColor* underlying, int)
    : pattern_(pattern), underlying_(underlying) {
  // The underlying colour is kept as a pointer and also used as the colour part; with none, only
  // the pattern is set. The unnamed int has no effect.
  if (underlying) setColorPart(*underlying);
}

}  // namespace QXPDFNS
