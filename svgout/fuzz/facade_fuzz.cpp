// Bytes become calls of the SVG creator's facade, in any order and with any
// numbers (NaN, infinities, huge values), unbalanced pushes and pops, ends
// before starts and empty texts, in every profile; fonts (embedded or not,
// unopenable), glyphs, and images good, cut or of random bytes, with types
// that may disagree with their bytes. Every run ends either in a QXError or in a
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
#include "layengine/ql_graphic_image.h"
#include "svgout/svg_creator.h"

using namespace SVGCreatorNS;

namespace {

// Two small images of the tests' fixtures (a grey PNG of 40 x 20, a GIF).
const uint8_t kGreyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x28,
    0x00, 0x00, 0x00, 0x14, 0x08, 0x00, 0x00, 0x00, 0x00, 0xda, 0x2d, 0x20, 0x67, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d,
    0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61, 0x05, 0x00, 0x00, 0x00, 0x02, 0x62, 0x4b, 0x47, 0x44, 0x00, 0xff, 0x87,
    0x8f, 0xcc, 0xbf, 0x00, 0x00, 0x00, 0x07, 0x74, 0x49, 0x4d, 0x45, 0x07, 0xea, 0x0c, 0x13, 0x11, 0x29, 0x11, 0xcf, 0x45,
    0xf1, 0x6a, 0x00, 0x00, 0x00, 0x22, 0x49, 0x44, 0x41, 0x54, 0x28, 0xcf, 0x63, 0xfc, 0xcf, 0x40, 0x1c, 0x60, 0xf9, 0x44,
    0xac, 0xc2, 0xcf, 0xc3, 0xc9, 0xc4, 0x61, 0xe5, 0x99, 0x11, 0x19, 0x3c, 0x8c, 0xbc, 0x44, 0x2a, 0x24, 0x1a, 0x00, 0x00,
    0x03, 0x9d, 0x11, 0x6e, 0x82, 0x15, 0x61, 0x78, 0x00, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65,
    0x3a, 0x63, 0x72, 0x65, 0x61, 0x74, 0x65, 0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x39, 0x54, 0x31,
    0x37, 0x3a, 0x34, 0x31, 0x3a, 0x31, 0x37, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0x83, 0x09, 0x05, 0xda, 0x00, 0x00, 0x00,
    0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x6d, 0x6f, 0x64, 0x69, 0x66, 0x79, 0x00, 0x32, 0x30, 0x32,
    0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x39, 0x54, 0x31, 0x37, 0x3a, 0x34, 0x31, 0x3a, 0x31, 0x37, 0x2b, 0x30, 0x30, 0x3a,
    0x30, 0x30, 0xf2, 0x54, 0xbd, 0x66, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
const uint8_t kFlagGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x28, 0x00, 0x14, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x21,
    0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x14, 0x00, 0x00, 0x02, 0x2f, 0x84,
    0x8f, 0xa9, 0xcb, 0xed, 0x0f, 0xa3, 0x9c, 0xb4, 0xda, 0x8b, 0x83, 0xde, 0xbc, 0xfb, 0xeb, 0x85, 0x22, 0x28, 0x96, 0x1b,
    0x69, 0x96, 0x68, 0x1a, 0xae, 0x6c, 0xe7, 0xbe, 0xa7, 0x25, 0xb7, 0x74, 0x0d, 0xdf, 0xf8, 0x5c, 0xed, 0x1c, 0x06, 0x0c,
    0x0a, 0x87, 0xc4, 0x22, 0xa3, 0x00, 0x00, 0x3b,
};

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

QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> image(Bytes& in) {
  const uint8_t k = in.byte();
  std::vector<uint8_t> bytes;
  if (k % 3 == 0) bytes.assign(kGreyPng, kGreyPng + sizeof kGreyPng);
  if (k % 3 == 1) bytes.assign(kFlagGif, kFlagGif + sizeof kFlagGif);
  // Cut, or bytes of the input itself.
  if (k & 4) bytes.resize(bytes.size() / 2);
  if (k & 8)
    for (int i = in.byte(); i > 0 && in.more(); --i) bytes.push_back(in.byte());
  static const int32_t kTypes[] = {0, 2, 3, 5, 9, 1, 4, 12};
  const UnicodeString name = k & 16 ? UnicodeString(u"/nowhere/img").append(static_cast<UChar>(u'0' + k % 4)) : UnicodeString();
  return QXCommonNS::QXPtr<QelGraphic::QLGraphicImage>(new QelGraphic::QLGraphicImage(bytes, name, kTypes[(k >> 5) & 7]));
}

void setFont(Bytes& in, SVGCreator& c) {
  static const char16_t* const kFamilies[] = {u"DejaVu Sans", u"IPAGothic", u"No Such Family", u""};
  const uint8_t k = in.byte();
  SVGFont f;
  static const float kSizes[] = {-6, -1, -9, 12, 0};
  f.setFontAttribute(kFamilies[k % 4], QXLength(kSizes[in.byte() % 5]), (in.byte() % 10) * 100,
                     static_cast<SVGFont::FSTYLE>(in.byte() % 4), in.text(), k & 4);
  f.setEmbedAttribute(k & 8, k & 16);
  f.setFontStretch(static_cast<SVGFont::FONTSTRECH>(-static_cast<int>(in.byte() % 13)));
  c.setFont(&f);
}

void run(Bytes& in, SVGCreator& c, std::vector<UnicodeString>& ids) {
  for (int steps = 0; in.more() && steps < 4000; ++steps) {
    const int op = in.byte() % 52;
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
      case 44: setFont(in, c); break;
      case 45: {
        const UnicodeString t = in.text();
        c.setGlyph(in.byte(), t.getBuffer(), t.length() - in.byte() % 2);
        break;
      }
      case 46: {
        QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> img = image(in);
        c.drawImage(img, img->getType(), in.len(), in.len(), in.len(), in.len());
        break;
      }
      case 47: {
        std::vector<QXLength> xs(in.byte() % 4), ys(in.byte() % 4);
        for (QXLength& l : xs) l = in.len();
        for (QXLength& l : ys) l = in.len();
        c.drawText(in.text(), xs, ys, {}, static_cast<PAINTMODE>(in.byte() % 4), nullptr, false, in.byte() % 2);
        break;
      }
      case 48: c.setWritingMode(QXName(in.byte() % 2 ? QXCommonNS::QXN_tb_rl : QXCommonNS::QXN_lr_tb)); break;
      case 49: c.setTextAnchor(static_cast<TEXTANCHOR>(in.byte() % 5)); break;
      case 50: c.setTextDecoration(static_cast<TEXTDECORATION>(in.byte() % 6)); break;
      case 51: c.setWordSpacing(in.len()); break;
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
  static const SVGConfig::SVGTYPE kTypes[] = {SVGConfig::SVG_FULL, SVGConfig::SVG_BASIC, SVGConfig::SVG_TINY,
                                              SVGConfig::SVG_MOBILE};
  config.setSVGType(kTypes[(mode >> 2) & 3]);
  config.setDmX(mode & 16, UnicodeString());
  config.setEmbedAllFonts(mode & 32);
  static const char* const kConversions[] = {"auto", "jpg-all", "png", "jpg"};
  config.setImageConversion(QXName(kConversions[(mode >> 6) & 3]));
  config.setImageDownsamplingDPI(mode & 64 ? 72 : 0);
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
