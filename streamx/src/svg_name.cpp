#include "streamx/streamx.h"
#include "streamx/svgname.h"
#include "svg_table.h"

namespace QelCommon {

using QXCommonNS::QXName;
using QXCommonNS::QXValue;

SVGName::SVGName() : m_name(SVG_EMPTY) {}
SVGName::SVGName(SVGNameEnum name) : m_name(name) {}

bool SVGName::isEmpty() const { return m_name == SVG_EMPTY; }
SVGName::operator SVGNameEnum() const { return m_name; }
SVGName::operator QXName() const { return toQLName(m_name); }

SVGName::SVGName(const QXName& name)
    : m_name(static_cast<SVGNameEnum>(svg_table::lookup(name.toString()))) {}

SVGName::SVGName(const QXValue& value)
    : m_name(static_cast<SVGNameEnum>(svg_table::lookup(value.getStringValue()))) {}

QXName SVGName::toQLName(SVGNameEnum name) {
  const icu::UnicodeString& text = svg_table::text(name);
  return text.isEmpty() ? QXName() : QXName(text);
}

void SVGName::cleanup() { svg_table::clearLookup(); }

int getLibVersion() { return 402; }

void cleanup() { SVGName::cleanup(); }

}  // namespace QelCommon
