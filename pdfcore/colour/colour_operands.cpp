// Colours from the operands on a parser's stack, for the colour operators (with
// warnings), the image sample converter and the shading code (silently, packed).
#include <cmath>
#include <vector>

#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfcolouroperators.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {
namespace {

// Spaces inside one another (ICC alternates, tint alternates, pattern underlying spaces)
// are followed no deeper than this.
constexpr int kMaxColourDepth = 16;

// Room for four components, as many as CMYK needs; a family with fewer leaves the rest at 0.
struct OperandComponents {
  float v[4] = {0, 0, 0, 0};
};

// NaN fails both comparisons and would come out as it went in, so it is sent to lo first. Between
// -100 and 100, an operand of 120 gives 100.
float clampOperand(float v, float lo, float hi) {
  if (std::isnan(v)) return lo;
  return v < lo ? lo : v > hi ? hi : v;
}

// Cuts the fraction off: 0.5 becomes 127.5 and then 127. The negated test sends NaN to 0 as well,
// and both ends are settled before the cast because casting a float outside int's range is
// undefined.
int truncate255(float v) {
  const float t = v * 255.0f;
  if (!(t > 0)) return 0;
  if (t >= 255) return 255;
  return static_cast<int>(t);
}

// A colour operand: a number within the reals' range (one past it, as a 40-digit one, refuses
// the operator and leaves the colour as it was).
bool isComponent(const QXPDFObjectPtr& o) { return o && o->isNumber() && std::isfinite(o->getNumber()); }

// The operands of a family of n plain numbers: one array operand or n numbers.
bool popColourNumbers(QXPDFParser& parser, int n, OperandComponents& out) {
  // The operand written last comes off first. When a test below fails, what was popped so far is
  // gone from the stack; nothing is pushed back.
  QXPDFObjectPtr top = parser.popObject();
  if (!top) return false;
  if (top->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(top.get());
    // A longer array is accepted and its elements past the first n are not looked at.
    if (a->size() < n) return false;
    for (int i = 0; i < n; ++i) {
      QXPDFObjectPtr e = a->getAt(i);
      if (QXPDFReadContext* c = parser.getContext()) e = c->resolve(e);
      if (!isComponent(e)) return false;
      out.v[i] = e->getNumber();
    }
    return true;
  }
  if (!isComponent(top)) return false;
  // The top number is the last component, so v is filled from the back: for 0.1 0.2 0.3, v[2] gets
  // 0.3, then v[1] 0.2 and v[0] 0.1. The value is read before the object goes to recycle.
  out.v[n - 1] = top->getNumber();
  parser.recycle(top);
  for (int i = n - 2; i >= 0; --i) {
    QXPDFObjectPtr o = parser.popObject();
    if (!isComponent(o)) return false;
    out.v[i] = o->getNumber();
    parser.recycle(o);
  }
  return true;
}

// The number of components of a family of plain numbers (device, CalGray, CalRGB, Lab).
int componentCount(int32_t family) {
  // The final 3 covers whatever is not named here, so this must be asked only about the
  // plain-number families; getColor and fromNumbers both sort out the others beforehand.
  return family == QXPDFN_DeviceCMYK ? 4 : (family == QXPDFN_DeviceGray || family == QXPDFN_CalGray) ? 1 : 3;
}

// The n components straight from the numbers the parser keeps without objects, taken off
// when they are all finite; false (nothing taken) otherwise.
bool takeComponents(QXPDFParser& parser, int n, OperandComponents& out) {
  if (parser.getNumberCount() < n) return false;
  const QXPDFParser::Number* k = parser.topNumbers(n);
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(k[i].value)) return false;
  // Copied before the drop, since k points at numbers the parser itself holds.
  for (int i = 0; i < n; ++i) out.v[i] = k[i].value;
  parser.dropNumbers(n);
  return true;
}

// The colour of a family of plain numbers from its components, as getColor makes it.
QXPtr<QXPDFColor> componentColour(QXPDFParser& parser, const QXPDFColorSpace& space, OperandComponents& c,
                                  QXPDFName keyword, int32_t contentPosition, uint32_t* packed) {
  // An empty keyword selects the silent form. It changes the result as well as the reporting,
  // because outOfRange then answers false and no colour is made.
  const bool silent = keyword.isEmpty();
  QXPDFReporter* r = silent || !parser.getContext() ? nullptr : parser.getContext()->getReporter();
  const int64_t at = parser.getLexer() ? parser.getLexer()->getTokenPosition() : 0;
  const auto outOfRange = [&]() -> bool {
    // Silent: no colour; operator form: warned, and the clamped colour is used.
    if (silent) return false;
    if (r) r->reportError(1109, contentPosition, at, keyword, space.getFamily());
    return true;
  };
  const int32_t family = space.family;
  const bool device = family == QXPDFN_DeviceGray || family == QXPDFN_DeviceRGB || family == QXPDFN_DeviceCMYK;
  const int n = componentCount(family);
  // Null when the caches or the CMYK device profile are not available; both places that use it
  // then fall back to a conversion without a profile.
  const auto cmykProfile = [&]() -> QXPDFDeviceColorProfile* {
    if (QXPDFColourCaches* caches = QXPDFColourCaches::of(dynamic_cast<QXPDFPageImpl*>(parser.getContext())))
      return caches->deviceProfiles.getDeviceColorProfile(QXPDFN_DeviceCMYK);
    return nullptr;
  };
  // Packed device colours leave early, with no range test or warning in this function and no
  // colour object. The result is in *packed, and the null returned here does not mean failure.
  if (packed && device) {
    if (family == QXPDFN_DeviceGray) {
      const int v = QXColor::round255(c.v[0]);
      *packed = QXColor::getRGB(v, v, v);
    } else if (family == QXPDFN_DeviceRGB) {
      *packed = QXColor::getRGB(truncate255(c.v[0]), truncate255(c.v[1]), truncate255(c.v[2]));
    } else {
      QXPDFDeviceColorProfile* profile = cmykProfile();
      *packed = profile ? profile->convertColor(QXColor(c.v[0], c.v[1], c.v[2], c.v[3]))
                        : QXColor::cmyk2rgb(c.v[0], c.v[1], c.v[2], c.v[3]);
    }
    return nullptr;
  }
  bool bad = false;
  if (family == QXPDFN_Lab) {
    // These limits hold for a and b when the space has no parameters. The four entries are the low
    // and high of a, then the low and high of b; L runs from 0 to 100 in either case.
    float range[4] = {-100, 100, -100, 100};
    if (auto* lab = space.getParamAs<QXPDFColorSpaceParamLab>())
      for (int i = 0; i < 4; ++i) range[i] = lab->range[i];
    const float lo[3] = {0, range[0], range[2]}, hi[3] = {100, range[1], range[3]};
    for (int i = 0; i < 3; ++i) {
      // With limits of -100 and 100 an a of 120 becomes 100 and sets bad, while a value within the
      // limits comes back unchanged and compares equal.
      const float k = clampOperand(c.v[i], lo[i], hi[i]);
      if (k != c.v[i]) bad = true;
      c.v[i] = k;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const float k = QXColor::zeroone(c.v[i]);
      if (k != c.v[i]) bad = true;
      c.v[i] = k;
    }
  }
  // Tested once, after all components are clamped, so an operator with three bad operands gives
  // one warning. The silent form leaves here without writing *packed.
  if (bad && !outOfRange()) return nullptr;
  QXPtr<QXPDFColor> color;
  switch (family) {
    case QXPDFN_DeviceGray: color = new QXPDFColor(c.v[0]); break;
    case QXPDFN_DeviceRGB: color = QXPDFColor::makeRGB(c.v[0], c.v[1], c.v[2]); break;
    case QXPDFN_DeviceCMYK: {
      QXPDFDeviceColorProfile* profile = cmykProfile();
      if (profile) {
        // The RGB is worked out now, with the profile at hand, and stored beside the four
        // components.
        const uint32_t rgb = profile->convertColor(QXColor(c.v[0], c.v[1], c.v[2], c.v[3]));
        color = new QXPDFColor(c.v[0], c.v[1], c.v[2], c.v[3], rgb);
      } else {
        color = new QXPDFColor(c.v[0], c.v[1], c.v[2], c.v[3]);
      }
      break;
    }
    case QXPDFN_CalGray: {
      QXPDFColorCIEBased::CIEPointEx white, black;
      // Without parameters the colour is made with gamma 1 and with the points as CIEPointEx
      // constructs them.
      float gamma = 1;
      if (auto* p = space.getParamAs<QXPDFColorSpaceParamCalGray>()) {
        white = {p->whitePoint[0], p->whitePoint[1], p->whitePoint[2]};
        black = {p->blackPoint[0], p->blackPoint[1], p->blackPoint[2]};
        gamma = p->gamma;
      }
      color = new QXPDFColorCIEBased(c.v[0], white, black, gamma);
      break;
    }
    case QXPDFN_CalRGB: {
      QXPDFColorCIEBased::CIEPointEx white, black;
      QXPDFColorCIEBased::CIEGamma gamma;
      QXPDFColorCIEBased::CIEMatrix matrix;
      if (auto* p = space.getParamAs<QXPDFColorSpaceParamCalRGB>()) {
        white = {p->whitePoint[0], p->whitePoint[1], p->whitePoint[2]};
        black = {p->blackPoint[0], p->blackPoint[1], p->blackPoint[2]};
        gamma = {p->gamma[0], p->gamma[1], p->gamma[2]};
        for (int i = 0; i < 9; ++i) matrix.m[i] = p->matrix[i];
      }
      color = new QXPDFColorCIEBased(QXPDFColorCIEBased::CIEPointEx{c.v[0], c.v[1], c.v[2]}, white, black, gamma,
                                     matrix);
      break;
    }
    // Lab: the callers let six plain-number families through and the other five have cases above.
    default: {
      QXPDFColorCIEBased::CIEPointEx white, black;
      QXPDFColorCIEBased::CIELabRange range;
      if (auto* p = space.getParamAs<QXPDFColorSpaceParamLab>()) {
        white = {p->whitePoint[0], p->whitePoint[1], p->whitePoint[2]};
        black = {p->blackPoint[0], p->blackPoint[1], p->blackPoint[2]};
        range = {p->range[0], p->range[1], p->range[2], p->range[3]};
      }
      color = new QXPDFColorCIEBased(QXPDFColorCIEBased::CIEPointEx{c.v[0], c.v[1], c.v[2]}, white, black, range);
      break;
    }
  }
  if (packed) {
    // CalGray gives no packed value.
    if (family != QXPDFN_CalGray) *packed = color->getRGB();
    return nullptr;
  }
  return color;
}

// The colour operators' common case: a space of plain numbers whose components are numbers
// the parser keeps without objects. False when getColor has to read them.
bool fromNumbers(QXPDFParser& parser, const QXPDFColorSpace& space, QXPDFName keyword, int32_t contentPosition,
                 QXPtr<QXPDFColor>& made) {
  // A device space without its shared parameters goes to getColor too, which then gives no colour
  // and takes no operand.
  switch (space.family) {
    case QXPDFN_DeviceGray: case QXPDFN_DeviceRGB: case QXPDFN_DeviceCMYK:
      if (!space.getParam()) return false;
      break;
    case QXPDFN_CalGray: case QXPDFN_CalRGB: case QXPDFN_Lab:
      break;
    default:
      return false;
  }
  OperandComponents c;
  // False means that nothing was taken, so getColor still finds the operands in place. Past this
  // line the answer is true even if made is null: the operands are gone, and a second read would
  // take whatever lies beneath them.
  if (!takeComponents(parser, componentCount(space.family), c)) return false;
  made = componentColour(parser, space, c, keyword, contentPosition, nullptr);
  return true;
}

}  // namespace

// Plain-number families read their operands directly; ICCBased, Separation, DeviceN and Pattern
// spaces call this again for the space inside them. With packed set the return value is null on
// every path and *packed holds the result; without it, null means that no colour could be made.
QXPtr<QXPDFColor> QXPDFParser::getColor(const QXPDFColorSpace& space, QXPDFName keyword, int32_t contentPosition,
                                        uint32_t* packed) {
  // Set before any test, so a failure leaves opaque black in *packed. Nested calls set it again
  // before they write their own result.
  if (packed) *packed = 0xFF000000u;
  // The depth is kept in the parser, so nested calls count together: the sixteenth call sees 15
  // and goes on, the next sees 16 and gives no colour. This ends the recursion for spaces that
  // contain themselves.
  if (colorDepth_ >= kMaxColourDepth) return nullptr;
  ++colorDepth_;
  // The destructor gives the level back on each way out, including the many early returns; a
  // missed decrement would use up the depth for later colours.
  struct Leave {
    int32_t& d;
    ~Leave() { --d; }
  } leave{colorDepth_};

  const bool silent = keyword.isEmpty();
  QXPDFReporter* r = silent ? nullptr : reporter();
  const int64_t at = lexer_ ? lexer_->getTokenPosition() : 0;
  const auto fail = [&]() -> QXPtr<QXPDFColor> {
    if (r) r->reportError(1098, contentPosition, at, keyword);
    return nullptr;
  };
  auto* page = dynamic_cast<QXPDFPageImpl*>(context_);

  const int32_t family = space.family;
  const bool device = family == QXPDFN_DeviceGray || family == QXPDFN_DeviceRGB || family == QXPDFN_DeviceCMYK;
  if (device && !space.getParam()) return nullptr;
  switch (family) {
    case QXPDFN_DeviceGray:
    case QXPDFN_DeviceRGB:
    case QXPDFN_DeviceCMYK:
    case QXPDFN_CalGray:
    case QXPDFN_CalRGB:
    case QXPDFN_Lab: {
      OperandComponents c;
      if (!popColourNumbers(*this, componentCount(family), c)) return fail();
      return componentColour(*this, space, c, keyword, contentPosition, packed);
    }
    case QXPDFN_ICCBased: {
      auto* p = space.getParamAs<QXPDFColorSpaceParamICCBased>();
      if (!p) return nullptr;
      // The alternate space reads the operands, so its component count decides how many are taken.
      // With packed set the nested call has already written the value, which is why null follows.
      QXPtr<QXPDFColor> alternate = getColor(p->alternate, keyword, contentPosition, packed);
      if (packed || !alternate) return nullptr;
      return new QXPDFColorICCBased(p->profile.get(), p->N, p->ranges, alternate.get());
    }
    case QXPDFN_Separation:
    case QXPDFN_DeviceN: {
      const QXPDFColorSpace* alternate = space.getAlternateColorSpace();
      QXPDFFunction* tint = nullptr;
      int n = 1;
      if (auto* s = space.getParamAs<QXPDFColorSpaceParamSeparation>()) {
        tint = s->tintTransform.get();
      } else if (auto* d = space.getParamAs<QXPDFColorSpaceParamDeviceN>()) {
        tint = d->tintTransform.get();
        n = static_cast<int>(d->colorants.size());
      } else {
        return nullptr;
      }
      // The inputs are checked in place and not popped, because the tint function is evaluated on
      // this same stack. Index -1 is the top: with n = 2 the objects at -1 and -2 are tested.
      if (getObjectCount() < n) return fail();
      for (int i = 0; i < n; ++i) {
        if (!isComponent(getObject(-1 - i))) return fail();
      }
      // The height of the stack beneath the inputs. With 5 objects and n = 2 it is 3; if the
      // evaluation fails, anything left above the third object is cut off, so that later operators
      // don't read it as operands.
      const int32_t mark = getObjectCount() - n;
      if (!tint || !tint->evaluate(*this, false)) {
        if (getObjectCount() > mark) truncateObjects(mark);
        return nullptr;
      }
      // The tint results now lie on the stack and are read as the operands of the alternate space.
      return getColor(*alternate, keyword, contentPosition, packed);
    }
    case QXPDFN_Pattern: {
      // The name is written last and comes off first. The components for an underlying space lie
      // beneath it and are read only once the pattern has been found.
      QXPDFObjectPtr name = popObject();
      if (!name || !name->isName()) return fail();
      QXPtr<QXPDFObjectDictionary> patterns = page ? page->findResource(QXPDFName(QXPDFN_Pattern)) : nullptr;
      if (!patterns) {
        if (r) r->reportError(1067, 0, QXPDFName(QXPDFN_Pattern));
        return nullptr;
      }
      QXPDFObjectPtr value = patterns->get(name->getQXName());
      if (value && context_) value = context_->resolve(value);
      if (!value || !value->isDictionaryOrStream()) return fail();
      QXPtr<QXPDFColor> underlying;
      const QXPDFColorSpace* under = space.getBaseColorSpace();
      // Family 0 is a space that has not been filled in; it counts as no underlying space, and no
      // components are read for it.
      if (under && under->family != 0) {
        // Asked for as an object, not packed. A packed request for a pattern thus ends below with
        // *packed still opaque black, though its operands have been consumed.
        underlying = getColor(*under, keyword, contentPosition, nullptr);
        if (!underlying) return nullptr;
      }
      if (packed) return nullptr;
      QXPtr<QXRCObject> pattern;
      // With no reader installed the pattern stays null and the colour is made all the same. page
      // cannot be null here, since the patterns came from it.
      if (QXPDFPatternReader read = getPatternReader()) pattern = read(page, value);
      return new QXPDFColorPattern(pattern.get(), underlying.get());
    }
    case QXPDFN_Indexed: {
      QXPDFObjectPtr index = popObject();
      if (!isComponent(index)) return fail();
      if (r) r->reportNotImplemented("getColor(Indexed color)");
      return nullptr;
    }
    default:
      return nullptr;
  }
}

// The colour operators.

bool QXPDFColourOperators::setColorSpace(QXPDFParser& parser, QXPDFPageImpl* context, QXPDFName keyword,
                                         int32_t contentPosition, QXPDFColorSpace& space) {
  QXPDFReporter* r = context ? context->getReporter() : nullptr;
  const int64_t at = parser.getLexer() ? parser.getLexer()->getTokenPosition() : 0;
  QXPDFObjectPtr name = parser.popObject();
  // The operand has been popped whichever test fails. Without a context there is no reporter
  // either, so that case is silent.
  if (!name || !name->isName() || !context) {
    if (r) r->reportError(1098, contentPosition, at, keyword);
    return false;
  }
  // Read into a local, so that a space that cannot be read, or is not supported, leaves the
  // caller's as it was.
  QXPDFColorSpace fresh;
  const QXName family = context->readColorSpace(name, fresh);
  if (family.isEmpty()) return false;
  // An unsupported family warns and keeps the current space, yet the function returns true; false
  // stands for a missing name or context, or a read that gave no family.
  if (QXPDFColorSpace::isSupportedFamily(fresh.family)) {
    space = fresh;
  } else if (r) {
    r->reportError(1111, contentPosition, at, keyword, family.toString());
  }
  return true;
}

// Tries the numbers the parser keeps without objects, then getColor if those can't be used. color
// is replaced only on success; on failure it keeps its old value and null is returned.
QXPtr<QXPDFColor> QXPDFColourOperators::setColor(QXPDFParser& parser, QXPDFName keyword, int32_t contentPosition,
                                                 const QXPDFColorSpace& space, QXPtr<QXPDFColor>& color) {
  QXPtr<QXPDFColor> made;
  if (!fromNumbers(parser, space, keyword, contentPosition, made))
    made = parser.getColor(space, keyword, contentPosition, nullptr);
  if (made) color = made;
  return made;
}

// The operands are read against a local device space, and space and color are set together at the
// end. A failed operator, say one with two numbers for DeviceRGB, therefore leaves both alone and
// does not pair a new space with an old colour.
QXPtr<QXPDFColor> QXPDFColourOperators::setDeviceColor(QXPDFParser& parser, QXPDFName keyword,
                                                       int32_t contentPosition, QXPDFNameEnum family,
                                                       QXPDFColorSpace& space, QXPtr<QXPDFColor>& color) {
  QXPDFColorSpace device;
  device.setDeviceColorSpace(QXPDFName(family));
  QXPtr<QXPDFColor> made;
  if (!fromNumbers(parser, device, keyword, contentPosition, made))
    made = parser.getColor(device, keyword, contentPosition, nullptr);
  if (!made) return nullptr;
  space = device;
  color = made;
  return made;
}

}  // namespace QXPDFNS
