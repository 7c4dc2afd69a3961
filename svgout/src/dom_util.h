// Small helpers of the element writers: attributes by SVG name, number texts.
#pragma once
#include <string>

#include <unicode/unistr.h>

#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "streamx/svgname.h"

namespace SVGCreatorNS {

using icu::UnicodeString;
using QelCommon::SVGNameEnum;

inline QXCommonNS::QXName svgName(SVGNameEnum n) { return QelCommon::SVGName::toQLName(n); }
// The XLink reference attribute, by its qualified name.
inline const QXCommonNS::QXName& hrefName() {
  static const QXCommonNS::QXName name("xlink:href");
  return name;
}

inline void setAttr(QXCommonNS::QXElement* e, SVGNameEnum n, const UnicodeString& text) {
  e->setAttribute(svgName(n), QXCommonNS::QXValue(text));
}
inline void setAttr(QXCommonNS::QXElement* e, const QXCommonNS::QXName& n, const UnicodeString& text) {
  e->setAttribute(n, QXCommonNS::QXValue(text));
}
inline UnicodeString attrText(const QXCommonNS::QXElement* e, SVGNameEnum n) {
  return e->getAttribute(svgName(n)).getStringValue();
}
inline bool hasAttr(const QXCommonNS::QXElement* e, SVGNameEnum n) { return e->hasAttribute(svgName(n)); }
inline bool isNamed(const QXCommonNS::QXNode* node, SVGNameEnum n) {
  return node && node->isElementNode() && node->getLocalName() == svgName(n);
}

// The shortest text that reads back to the same float, in plain decimal form
// for ordinary magnitudes.
UnicodeString svgNumber(float v);
// A length in points as a plain number.
inline UnicodeString svgLength(const QXCommonNS::QXLength& l) {
  return svgNumber(static_cast<float>(l.getRealValue(QXCommonNS::QXUnitPt)));
}
// Points with at most three decimals, no trailing zeros, no leading zero;
// values within 0.001 mm of zero, and NaN, give "0".
std::string formatPathNumber(double points);
void appendPathNumber(std::string& out, double points);

inline UnicodeString fromAscii(const std::string& s) {
  return UnicodeString(s.data(), static_cast<int32_t>(s.size()), UnicodeString::kInvariant);
}

}  // namespace SVGCreatorNS
