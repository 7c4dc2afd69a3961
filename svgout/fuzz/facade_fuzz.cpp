// Bytes become calls of the SVG creator's facade, in any order and with any
// numbers (NaN, infinities, huge values), unbalanced pushes and pops, ends
// before starts and empty texts. Every run ends either in a QXError or in a
// well-formed document.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "svgout/svg_creator.h"

using namespace SVGCreatorNS;

namespace {

class Bytes {
public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool more() const { return p_ < n_; }
  uint8_t byte() { return p_ < n_ ? d_[p_++] : 0; }
  float number() {
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1e38f, -1e38f, 0.0f, 1e-4f, 32768.5f};
    const uint8_t k = byte();
    if (k < 8) return kSpecial[k];
    return (k - 8) * 3.0f - 200.0f;
  }
  QXLength len() { return QXLength(number()); }
  QXLengthPoint point() { return QXLengthPoint(len(), len()); }
  UnicodeString text() {
    static const char16_t* const kTexts[] = {u"", u"a", u"<&\"'>", u"#QX-SVG-page-1", u"#v1", u"v1", u"none", u"\u65e5\u672c"};
    return kTexts[byte() % 8];
  }

private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

void run(Bytes& in, SVGCreator& c, std::vector<UnicodeString>& ids) {
  for (int steps = 0; in.more() && steps < 4000; ++steps) {
    const int op = in.byte() % 44;
    switch (op) {
      case 0: c.pushState(); break;
      case 1: c.popState(); break;
      case 2: c.setTransMatrix(SVGMatrix(in.number(), in.number(), in.number(), in.number(), in.number(), in.number())); break;
      case 3: c.setFillColor(QXColor(in.byte(), in.byte(), in.byte())); break;
      case 4: c.setStrokeColor(QXColor(in.byte(), in.byte(), in.byte())); break;
      case 5: c.setStrokeWidth(in.len()); break;
      case 6: {
        QXLength d[3] = {in.len(), in.len(), in.len()};
        c.setDashLine(d, in.byte() % 4, in.len());
        break;
      }
      case 7: c.setOpacity(in.number(), static_cast<OPACITYDEST>(in.byte() % 4)); break;
      case 8: c.setFillRule(static_cast<FILLRULE>(in.byte() % 3)); break;
      case 9: c.drawRect(in.len(), in.len(), in.len(), in.len(), in.len(), in.len(), static_cast<PAINTMODE>(in.byte() % 4)); break;
      case 10: c.drawCircle(in.len(), in.len(), in.len(), static_cast<PAINTMODE>(in.byte() % 4)); break;
      case 11: c.drawEllipse(in.len(), in.len(), in.len(), in.len(), static_cast<PAINTMODE>(in.byte() % 4)); break;
      case 12: c.drawLine(in.len(), in.len(), in.len(), in.len(), static_cast<PAINTMODE>(in.byte() % 4)); break;
      case 13: {
        std::vector<float> p(in.byte() % 7);
        for (float& f : p) f = in.number();
        c.drawPolyline(p.data(), static_cast<int>(p.size()), static_cast<PAINTMODE>(in.byte() % 4));
        break;
      }
      case 14: {
        std::vector<float> p(in.byte() % 7);
        for (float& f : p) f = in.number();
        c.drawPolygon(p.empty() ? nullptr : p.data(), static_cast<int>(p.size()) - (in.byte() % 2), static_cast<PAINTMODE>(in.byte() % 4));
        break;
      }
      case 15: c.startPathData(); break;
      case 16: c.setPathMoveTo(in.point()); break;
      case 17: c.setPathLineTo(in.point()); break;
      case 18: c.setPathCubicBezierCurveTo(in.point(), in.point(), in.point()); break;
      case 19: c.setPathQuadraticBezierCurveTo(in.point(), in.point()); break;
      case 20: c.setPathClosepath(); break;
      case 21: c.endPathData(static_cast<PAINTMODE>(in.byte() % 4)); break;
      case 22: c.startClipDef(UNITS_USER_SPACE); break;
      case 23: c.endClipDef(); break;
      case 24: c.doClip(); break;
      case 25: ids.push_back(c.startLinearGradient(in.len(), in.len(), in.len(), in.len(), SVGMatrix(in.number(), 0, 0, 1, 0, 0), static_cast<UNITSTYPE>(in.byte() % 2), static_cast<GRADSPERADMOD>(in.byte() % 3))); break;
      case 26: ids.push_back(c.startRadialGradient(in.len(), in.len(), in.len(), in.len(), in.len(), SVGMatrix(), UNITS_USER_SPACE, SPREAD_PAD)); break;
      case 27: c.setStopColor(QXColor(in.byte(), in.byte(), in.byte()), in.number(), in.number()); break;
      case 28: c.endGradiant(); break;
      case 29: ids.push_back(c.startPattern(QXLengthRect(in.len(), in.len(), in.len(), in.len()), QXLengthRect(in.len(), in.len(), in.len(), in.len()), SVGMatrix(), UNITS_USER_SPACE, UNITS_USER_SPACE)); break;
      case 30: c.endPattern(); break;
      case 31: ids.push_back(c.startMask(in.len(), in.len(), in.len(), in.len(), UNITS_USER_SPACE, UNITS_USER_SPACE)); break;
      case 32: c.endMask(); break;
      case 33: c.startLink(in.text(), QXName(in.byte() % 2 ? "new" : "replace")); break;
      case 34: c.endLink(); break;
      case 35: {
        QXValue internal;
        internal.setNamedItem(QXName(QXCommonNS::QXN_page), QXValue(static_cast<int32_t>(in.byte() % 4)));
        QXValue link;
        link.setNamedItem(QXName(QXCommonNS::QXN_internal_destination), internal);
        c.startLink(link);
        break;
      }
      case 36: c.setInternalView(in.text(), in.number(), in.number(), in.number(), in.number()); break;
      case 37: c.drawText(in.text(), in.len(), in.len(), static_cast<PAINTMODE>(in.byte() % 4), nullptr, false, in.byte() % 2); break;
      case 38: if (!ids.empty()) c.setFillColorId(ids[in.byte() % ids.size()]); break;
      case 39: if (!ids.empty()) c.setMaskReference(ids[in.byte() % ids.size()]); break;
      case 40: c.startPage(in.byte() % 4, QXLengthRect(in.len(), in.len(), in.len(), in.len())); break;
      case 41: c.endPage(); break;
      case 42: c.setCanvasSize(in.len(), in.len(), static_cast<QXCommonNS::QXUnitType>(in.byte() % 31)); break;
      case 43: c.finishRootSvg(); break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  SVGConfig config;
  const uint8_t mode = in.byte();
  config.setMultiplePage(mode & 2);
  config.setGzipCompression(false);
  SVGPageUri pages;
  SVGCreator creator(&config, &pages);
  std::ostringstream out;
  std::vector<UnicodeString> ids;
  try {
    // Some runs start drawing before any root document is open.
    if (mode & 1) creator.initRootSvg(&out);
    run(in, creator, ids);
    creator.finishRootSvg();
    creator.finish();
  } catch (const QXCommonNS::QXError&) {
    return 0;
  }
  const std::string& bytes = out.str();
  if (bytes.empty()) return 0;
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> check(new QXCommonNS::QXDocument());
  try {
    check->loadXml(UnicodeString::fromUTF8(bytes));
  } catch (const QXCommonNS::QXError&) {
    std::abort();  // the creator wrote a document that is not well-formed
  }
  return 0;
}
