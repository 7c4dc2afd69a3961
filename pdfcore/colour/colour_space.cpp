// Colour-space values, the shared device parameters and the reader of colour spaces
// from names and arrays.
#include <cmath>

#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QXPDFNS {
namespace {

// Colour spaces naming one another (through resources) are read no deeper than this.
constexpr int kMaxSpaceDepth = 16;

// One pointer for the whole process, null until setPatternReader is called. QXPDFParser::getColor
// tests it before use.
QXPDFPatternReader patternReader = nullptr;

// A position for reports; a null object gives 0, so callers need no test of their own.
int32_t spacePos(const QXPDFObjectImpl* o) { return o ? static_cast<int32_t>(o->getPosition()) : 0; }

// Null for a missing object as well as for one of another type, which lets the readers below cover
// both with one test.
const QXPDFObjectArray* spaceArray(const QXPDFObjectPtr& o) {
  return o && o->isArray() ? static_cast<const QXPDFObjectArray*>(o.get()) : nullptr;
}
const QXPDFObjectDictionary* spaceDict(const QXPDFObjectPtr& o) {
  return o && o->isDictionary() ? static_cast<const QXPDFObjectDictionary*>(o.get()) : nullptr;
}


// Reads one colour space for a page, calling read again for the spaces nested inside it and
// passing the depth along. A family name is returned on success and an empty name on failure; the
// readers of single families return bool, which readArray turns into one or the other.
class SpaceReader {
public:
  explicit SpaceReader(QXPDFPageImpl& c) : c_(c), r_(c.getReporter()) {}

  QXName read(const QXPDFObjectPtr& object, QXPDFColorSpace& out, int depth);
  bool readCIEPoint(const QXPDFObjectDictionary* dict, float point[3], QXPDFNameEnum key);

private:
  // Without a reporter the code is simply handed back. Reading goes on or stops by the readers'
  // own tests, not by what these four return.
  int32_t warn(int32_t code, int32_t pos) { return r_ ? r_->reportError(code, pos) : code; }
  int32_t warnIndex(int32_t code, int32_t pos, int64_t i) { return r_ ? r_->reportError(code, pos, i, int64_t(0)) : code; }
  int32_t warnName(int32_t code, int32_t pos, QXPDFName n) { return r_ ? r_->reportError(code, pos, n) : code; }
  int32_t notImplemented(const char* what) { return r_ ? r_->reportNotImplemented(what) : 2999; }
  QXName readArray(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth);
  bool readCIE(const QXPDFObjectArray* a, QXPDFColorSpace& out, QXPDFNameEnum family);
  bool readDeviceN(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth);
  bool readICC(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth, uint32_t objectNumber);
  bool readIndexed(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth);
  bool readSeparation(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth);
  void giveColorants(QXPDFFunction* tint, const QXPDFColorSpace& alternate, const std::vector<QXName>& names);
  QXPtr<QXPDFBuffer> decodedOf(QXPDFObjectStream* stream, uint32_t number);

  // Held by reference, so the page must outlive the reader; QXPDFPageImpl makes one on the stack
  // for each call.
  QXPDFPageImpl& c_;
  QXPDFReporter* r_;
};

QXName SpaceReader::read(const QXPDFObjectPtr& object, QXPDFColorSpace& out, int depth) {
  // The outermost call has depth 0, so 16 is still read and 17 is refused. A resource name that
  // leads back to itself ends here with a warning; a null object ends without one.
  if (depth > kMaxSpaceDepth || !object) {
    if (depth > kMaxSpaceDepth) warn(1046, spacePos(object.get()));
    return QXName();
  }
  if (object->isName()) {
    const QXPDFName name = object->getPDFName();
    // Filled in first to turn the name into a family number. If the family is supported, out is
    // already complete: device names get their shared parameters, others such as Pattern have null
    // ones.
    out.setDeviceColorSpace(name);
    if (QXPDFColorSpace::isSupportedFamily(static_cast<int32_t>(static_cast<QXPDFNameEnum>(name)))) {
      return object->getQXName();
    }
    // Not a family name, so it must be a resource name. The guess made above is wiped so that a
    // failed lookup doesn't leave its family number in out.
    out = QXPDFColorSpace();
    QXPtr<QXPDFObjectDictionary> spaces = c_.findResource(QXPDFName(QXPDFN_ColorSpace));
    if (!spaces) {
      // The position of the resource dictionary is not known here: the page's is used.
      warnName(1067, 0, QXPDFName(QXPDFN_ColorSpace));
      return QXName();
    }
    QXPDFObjectPtr value = spaces->get(object->getQXName());
    if (value) value = c_.resolve(value);
    if (!value || value->isNull()) {
      if (r_) r_->reportError(1067, spacePos(spaces.get()), object->getQXName());
      return QXName();
    }
    // The resource may be a name again or an array; either way it is read one level deeper, and
    // the name returned is that of the family found, not of the resource.
    return read(value, out, depth + 1);
  }
  if (object->isArray()) return readArray(static_cast<const QXPDFObjectArray*>(object.get()), out, depth);
  warn(1046, spacePos(object.get()));
  return QXName();
}

// Sets the family first and lets the reader of that family add the parameters. When such a reader
// fails, out keeps the family with null parameters, so callers must go by the returned name.
QXName SpaceReader::readArray(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth) {
  if (a->size() == 0) return QXName();
  QXPDFObjectPtr first = c_.getArrayElement(a, 0);
  if (!first || !first->isName()) {
    warnIndex(1088, spacePos(a), 0);
    return QXName();
  }
  const QXName result = first->getQXName();
  const QXPDFNameEnum family = first->getPDFName();
  out.family = static_cast<int32_t>(family);
  out.param = nullptr;
  bool ok = true;
  switch (family) {
    case QXPDFN_CalGray:
    case QXPDFN_CalRGB:
    case QXPDFN_Lab: ok = readCIE(a, out, family); break;
    case QXPDFN_DeviceN: ok = readDeviceN(a, out, depth); break;
    // The object number passed on is that of the array, not of the profile stream; decodedOf uses
    // it as the cache key.
    case QXPDFN_ICCBased: ok = readICC(a, out, depth, a->getObjectId().getObjectNum()); break;
    case QXPDFN_Indexed: ok = readIndexed(a, out, depth); break;
    case QXPDFN_Pattern: {
      // An array holding just the name Pattern is complete: there is no underlying space, and the
      // parameters stay null.
      if (a->size() < 2) return result;
      if (a->size() > 2) warnIndex(1091, spacePos(a), 2);
      QXPtr<QXPDFColorSpaceParamPattern> p(new QXPDFColorSpaceParamPattern());
      QXPDFObjectPtr under = c_.getArrayElement(a, 1);
      read(under, p->underlying, depth + 1);
      out.param = p.get();
      break;
    }
    case QXPDFN_Separation: ok = readSeparation(a, out, depth); break;
    default:
      // A one-element array such as [/DeviceRGB] means the same as the bare name and is read as
      // one, so it gets its parameters and may also name a resource.
      if (a->size() == 1) return read(first, out, depth + 1);
      {
        std::string name;
        result.toString().toUTF8String(name);
        notImplemented(name.c_str());
      }
      // The name is returned although the family was not read, so setColorSpace gets far enough to
      // test the family and warn if it is not supported.
      out.family = static_cast<int32_t>(family);
      out.param = nullptr;
      return result;
  }
  return ok ? result : QXName();
}

// The white point is required and the black point optional, so the same defect has two outcomes:
// for white, false with point untouched; for black, zeros and true. Values are collected in p and
// copied at the end, so point is not left half filled.
bool SpaceReader::readCIEPoint(const QXPDFObjectDictionary* dict, float point[3], QXPDFNameEnum key) {
  const bool white = key == QXPDFN_WhitePoint;
  const int32_t pos = spacePos(dict);
  const auto zero = [&] { point[0] = point[1] = point[2] = 0; };
  QXPDFObjectPtr v = c_.getDictionaryValue(dict, key);
  const QXPDFObjectArray* a = spaceArray(v);
  if (!a) {
    if (white) {
      warnName(1067, pos, QXPDFName(key));
      return false;
    }
    zero();
    // A black point that is absent or null is normal and passes without a warning; one of another
    // type is reported.
    if (v && !v->isNull()) warnName(1067, pos, QXPDFName(key));
    return true;
  }
  if (a->size() < 3) {
    warnIndex(1090, pos, 3);
    if (white) return false;
    zero();
    return true;
  }
  if (a->size() > 3) warnIndex(1091, pos, 3);
  float p[3];
  for (int i = 0; i < 3; ++i) {
    QXPDFObjectPtr e = c_.getArrayElement(a, i);
    if (!e || !e->isNumber()) {
      warnName(1067, pos, QXPDFName(key));
      if (white) return false;
      zero();
      return true;
    }
    p[i] = e->getNumber();
  }
  bool changed = false;
  float before = 0;
  if (white) {
    // The first and third values must be above 0 and the second exactly 1; what doesn't comply is
    // set to 1. The negated comparison catches NaN too. For 0.95 0.9 1.09 the second becomes 1 and
    // 0.9 is reported.
    if (!(p[0] > 0)) before = p[0], p[0] = 1, changed = true;
    if (p[1] != 1) before = p[1], p[1] = 1, changed = true;
    if (!(p[2] > 0)) before = p[2], p[2] = 1, changed = true;
  } else {
    for (float& c : p)
      if (c < 0) before = c, c = 0, changed = true;
  }
  for (int i = 0; i < 3; ++i) point[i] = p[i];
  // One report for the whole point; with several corrections, before holds the last value
  // replaced.
  if (changed && r_) r_->reportError(1079, pos, QXPDFName(key), before);
  return true;
}

bool SpaceReader::readCIE(const QXPDFObjectArray* a, QXPDFColorSpace& out, QXPDFNameEnum family) {
  QXPDFObjectPtr d = c_.getArrayElement(a, 1);
  const QXPDFObjectDictionary* dict = spaceDict(d);
  if (!dict) {
    warnIndex(1088, spacePos(a), 1);
    return false;
  }
  float white[3], black[3];
  // Only the white point can fail. The result for the black point is ignored because that call
  // returns true in every case and has filled black by then.
  if (!readCIEPoint(dict, white, QXPDFN_WhitePoint)) return false;
  readCIEPoint(dict, black, QXPDFN_BlackPoint);
  const auto copy3 = [](float* to, const float* from) {
    for (int i = 0; i < 3; ++i) to[i] = from[i];
  };
  if (family == QXPDFN_CalGray) {
    QXPtr<QXPDFColorSpaceParamCalGray> p(new QXPDFColorSpaceParamCalGray());
    copy3(p->whitePoint, white);
    copy3(p->blackPoint, black);
    QXPDFObjectPtr g = c_.getDictionaryValue(dict, QXPDFN_Gamma);
    if (g && g->isNumber()) {
      // A gamma of 0 or less is reported, and the parameter keeps the value it was constructed
      // with.
      if (g->getNumber() <= 0) {
        if (r_) r_->reportError(1079, spacePos(dict), QXPDFName(QXPDFN_Gamma), g->getNumber());
      } else {
        p->gamma = g->getNumber();
      }
    }
    out.param = p.get();
  } else if (family == QXPDFN_CalRGB) {
    QXPtr<QXPDFColorSpaceParamCalRGB> p(new QXPDFColorSpaceParamCalRGB());
    copy3(p->whitePoint, white);
    copy3(p->blackPoint, black);
    if (const QXPDFObjectArray* g = spaceArray(c_.getDictionaryValue(dict, QXPDFN_Gamma))) {
      // Up to three gammas; missing or non-numeric entries keep their defaults. A value of 0 or
      // less becomes 1 here, without the report that CalGray gives.
      for (int i = 0; i < 3 && i < g->size(); ++i) {
        QXPDFObjectPtr e = c_.getArrayElement(g, i);
        if (e && e->isNumber()) p->gamma[i] = e->getNumber() <= 0 ? 1.0f : e->getNumber();
      }
    }
    if (const QXPDFObjectArray* m = spaceArray(c_.getDictionaryValue(dict, QXPDFN_Matrix))) {
      for (int k = 0; k < 9 && k < m->size(); ++k) {
        QXPDFObjectPtr e = c_.getArrayElement(m, k);
        // The file lists the matrix column by column and it is stored row by row, so the indices
        // are swapped: k = 1 goes to 3, k = 3 to 1, and k = 4 stays at 4.
        if (e && e->isNumber()) p->matrix[(k % 3) * 3 + k / 3] = e->getNumber();
      }
    }
    out.param = p.get();
  } else {
    QXPtr<QXPDFColorSpaceParamLab> p(new QXPDFColorSpaceParamLab());
    copy3(p->whitePoint, white);
    copy3(p->blackPoint, black);
    if (const QXPDFObjectArray* r = spaceArray(c_.getDictionaryValue(dict, QXPDFN_Range))) {
      // The limits are the low and high of a, then of b, which componentColour uses for clamping.
      // A short array or a non-number leaves the default in that place.
      for (int i = 0; i < 4 && i < r->size(); ++i) {
        QXPDFObjectPtr e = c_.getArrayElement(r, i);
        if (e && e->isNumber()) p->range[i] = e->getNumber();
      }
    }
    out.param = p.get();
  }
  return true;
}

// Tells a type 4 tint function which of the four process inks are among the colorants. Other
// function types and alternates other than DeviceCMYK are left alone. The names are compared
// exactly: Magenta with a spot colour gives false, true, false, false.
void SpaceReader::giveColorants(QXPDFFunction* tint, const QXPDFColorSpace& alternate,
                                const std::vector<QXName>& names) {
  auto* f = QXPtr<QXPDFFunctionImpl>(tint).get();
  if (!f || alternate.family != QXPDFN_DeviceCMYK || f->getFunctionType() != 4) return;
  std::vector<bool> flags(4, false);
  static const char16_t* kNames[4] = {u"Cyan", u"Magenta", u"Yellow", u"Black"};
  for (const QXName& n : names)
    for (int i = 0; i < 4; ++i)
      if (n.toString() == UnicodeString(kNames[i])) flags[static_cast<size_t>(i)] = true;
  f->setProcessColorants(flags);
}

bool SpaceReader::readSeparation(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth) {
  const int32_t pos = spacePos(a);
  // Only a warning: the tests on the single elements decide. With three elements this reports, and
  // the missing function below then fails the read.
  if (a->size() < 4) warnIndex(1090, pos, 4);
  if (a->size() > 4) warnIndex(1091, pos, 4);
  QXPtr<QXPDFColorSpaceParamSeparation> p(new QXPDFColorSpaceParamSeparation());
  QXPDFObjectPtr name = c_.getArrayElement(a, 1);
  if (!name || !name->isName()) {
    warnIndex(1088, pos, 1);
    return false;
  }
  p->colorant = name->getQXName();
  QXPDFObjectPtr alt = a->size() > 2 ? c_.getArrayElement(a, 2) : QXPDFObjectPtr();
  if (!alt) {
    warnIndex(1088, pos, 2);
    return false;
  }
  // An alternate that cannot be read is reported but does not fail the space, so a later user can
  // meet a Separation whose alternate is incomplete.
  if (read(alt, p->alternate, depth + 1).isEmpty()) notImplemented("cannot get colorspace in Separation");
  QXPDFObjectPtr fn = a->size() > 3 ? c_.getArrayElement(a, 3) : QXPDFObjectPtr();
  if (!fn || !fn->isDictionaryOrStream()) {
    warnIndex(1088, pos, 3);
    return false;
  }
  // May come back without a function; getColor tests for a null tint before evaluating.
  p->tintTransform = c_.readFunction(fn);
  giveColorants(p->tintTransform.get(), p->alternate, {p->colorant});
  out.param = p.get();
  return true;
}

bool SpaceReader::readDeviceN(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth) {
  const int32_t pos = spacePos(a);
  if (a->size() < 4) warnIndex(1090, pos, 4);
  if (a->size() > 5) warnIndex(1091, pos, 4);
  QXPtr<QXPDFColorSpaceParamDeviceN> p(new QXPDFColorSpaceParamDeviceN());
  const QXPDFObjectArray* names = spaceArray(c_.getArrayElement(a, 1));
  if (!names) {
    warnIndex(1088, pos, 1);
    return false;
  }
  // The order of the names is kept, and their number is the count of operands that getColor
  // expects. One element that is not a name fails the whole space.
  for (int i = 0; i < names->size(); ++i) {
    QXPDFObjectPtr n = c_.getArrayElement(names, i);
    if (!n || !n->isName()) {
      warnIndex(1088, pos, 1);
      return false;
    }
    p->colorants.push_back(n->getQXName());
  }
  QXPDFObjectPtr alt = a->size() > 2 ? c_.getArrayElement(a, 2) : QXPDFObjectPtr();
  if (!alt) {
    warnIndex(1088, pos, 2);
    return false;
  }
  if (read(alt, p->alternate, depth + 1).isEmpty()) notImplemented("cannot get colorspace in DeviceN");
  QXPDFObjectPtr fn = a->size() > 3 ? c_.getArrayElement(a, 3) : QXPDFObjectPtr();
  if (!fn || !fn->isDictionaryOrStream()) {
    warnIndex(1088, pos, 3);
    return false;
  }
  p->tintTransform = c_.readFunction(fn);
  giveColorants(p->tintTransform.get(), p->alternate, p->colorants);
  out.param = p.get();
  return true;
}

// Decodes a stream once for each object number and shares the buffer afterwards. Number 0
// identifies no object, so such data is decoded afresh each time, as it is without caches.
QXPtr<QXPDFBuffer> SpaceReader::decodedOf(QXPDFObjectStream* stream, uint32_t number) {
  QXPDFColourCaches* caches = QXPDFColourCaches::of(&c_);
  if (!caches || number == 0) return QXPtr<QXPDFBuffer>(stream->getDecodedStream(&c_));
  // Held across the decoding as well as the lookup, so two threads that want the same stream don't
  // both decode it. The price is that others wait meanwhile, even for another stream.
  QXCommonNS::QXMutex guard(caches->decodedLock);
  auto it = caches->decoded.find(number);
  if (it != caches->decoded.end()) return it->second;
  QXPtr<QXPDFBuffer> data(stream->getDecodedStream(&c_));
  // Stored whatever the outcome, so a null result is remembered too and is not tried again.
  caches->decoded[number] = data;
  return data;
}

bool SpaceReader::readICC(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth, uint32_t objectNumber) {
  const int32_t pos = spacePos(a);
  if (a->size() < 2) warnIndex(1090, pos, 2);
  if (a->size() > 2) warnIndex(1091, pos, 2);
  QXPDFObjectPtr s = a->size() > 1 ? c_.getArrayElement(a, 1) : QXPDFObjectPtr();
  if (!s || !s->isStream()) {
    warnIndex(1088, pos, 1);
    return false;
  }
  auto* stream = static_cast<QXPDFObjectStream*>(s.get());
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  const int32_t dpos = spacePos(dict.get());
  QXPtr<QXPDFColorSpaceParamICCBased> p(new QXPDFColorSpaceParamICCBased());
  QXPDFObjectPtr n = c_.getDictionaryValue(dict.get(), QXPDFN_N);
  if (!n || !n->isInteger()) {
    warnName(1067, dpos, QXPDFName(QXPDFN_N));
    return false;
  }
  QXPDFNameEnum device;
  // N fixes the device space used for the alternate. 1, 3 and 4 are the counts that have one;
  // another number fails the space.
  switch (n->getInteger()) {
    case 1: device = QXPDFN_DeviceGray; break;
    case 3: device = QXPDFN_DeviceRGB; break;
    case 4: device = QXPDFN_DeviceCMYK; break;
    default:
      if (r_) r_->reportError(1068, dpos, QXPDFName(QXPDFN_N), n->getInteger());
      return false;
  }
  p->N = n->getInteger();
  QXPDFObjectPtr alt = c_.getDictionaryValue(dict.get(), QXPDFN_Alternate);
  bool keep = false;
  if (alt && !alt->isNull()) {
    QXPDFColorSpace read1;
    // The file's own alternate is kept only if it is Lab. One of another family is read, with any
    // warnings that causes, and then dropped for the device space matching N.
    if (!read(alt, read1, depth + 1).isEmpty() && read1.family == QXPDFN_Lab) {
      p->alternate = read1;
      keep = true;
    }
  }
  if (!keep) p->alternate.setDeviceColorSpace(QXPDFName(device));
  if (const QXPDFObjectArray* range = spaceArray(c_.getDictionaryValue(dict.get(), QXPDFN_Range))) {
    // Ranges come in pairs, at most N of them; an odd value at the end is ignored. With N = 3 and
    // 0 1 0 1 two pairs are read, and the loop below adds 0 to 1 for the third.
    for (int i = 0; i + 1 < range->size() && static_cast<int>(p->ranges.size()) < p->N; i += 2) {
      QXPDFObjectPtr lo = c_.getArrayElement(range, i);
      QXPDFObjectPtr hi = c_.getArrayElement(range, i + 1);
      if (!lo || !lo->isNumber() || !hi || !hi->isNumber()) {
        warnName(1067, dpos, QXPDFName(QXPDFN_Range));
        // Pairs read before the bad one are kept; the rest are filled with the default.
        break;
      }
      p->ranges.emplace_back(lo->getNumber(), hi->getNumber());
    }
  }
  while (static_cast<int>(p->ranges.size()) < p->N) p->ranges.emplace_back(0.0f, 1.0f);
  p->profile = decodedOf(stream, objectNumber);
  out.param = p.get();
  return true;
}

bool SpaceReader::readIndexed(const QXPDFObjectArray* a, QXPDFColorSpace& out, int depth) {
  const int32_t pos = spacePos(a);
  // Unlike the other readers, this one stops at once when elements are missing. After that nothing
  // is fatal: an unreadable base, a non-integer limit or a lookup of another type just leaves that
  // field as it was constructed.
  if (a->size() < 4) {
    warnIndex(1090, pos, 4);
    return false;
  }
  if (a->size() > 4) warnIndex(1091, pos, 4);
  QXPtr<QXPDFColorSpaceParamIndex> p(new QXPDFColorSpaceParamIndex());
  read(c_.getArrayElement(a, 1), p->base, depth + 1);
  QXPDFObjectPtr hival = c_.getArrayElement(a, 2);
  if (hival && hival->isInteger()) p->hival = hival->getInteger();
  QXPDFObjectPtr lookup = c_.getArrayElement(a, 3);
  // The table may be written as a string, whose bytes are copied into a buffer, or as a stream,
  // which is shared through the cache under its own object number.
  if (lookup && lookup->isString()) {
    p->lookup = new QXPDFBuffer(lookup->getString());
  } else if (lookup && lookup->isStream()) {
    p->lookup = decodedOf(static_cast<QXPDFObjectStream*>(lookup.get()), lookup->getObjectId().getObjectNum());
  }
  out.param = p.get();
  return true;
}

}  // namespace

// Values.

void QXPDFColorSpace::setDeviceColorSpace(QXPDFName name) {
  family = static_cast<int32_t>(static_cast<QXPDFNameEnum>(name));
  // Null for names that are not device families, which also clears parameters left from an earlier
  // space.
  param = QXPDFColorSpaceParam::getDeviceParam(family);
}

bool QXPDFColorSpace::isSupportedFamily(int32_t f) {
  switch (f) {
    case QXPDFN_CalGray: case QXPDFN_CalRGB: case QXPDFN_DeviceCMYK: case QXPDFN_DeviceGray:
    case QXPDFN_DeviceN: case QXPDFN_DeviceRGB: case QXPDFN_ICCBased: case QXPDFN_Indexed:
    case QXPDFN_Lab: case QXPDFN_Pattern: case QXPDFN_Separation:
      return true;
    default:
      return false;
  }
}

// Pattern is the exception because it is complete without an underlying space. Other families need
// their parameters, so a bare ICCBased name, for example, is supported but not usable.
bool QXPDFColorSpace::isUsable() const {
  if (!isSupportedFamily(family)) return false;
  return param != nullptr || family == QXPDFN_Pattern;
}

int QXPDFColorSpace::getColorComponentCount() const {
  // A space that has not been set counts as one component; a set one without parameters gives 0.
  if (family == 0) return 1;
  return param ? param->getColorComponentCount() : 0;
}

const QXPDFColorSpace* QXPDFColorSpace::getBaseColorSpace() const {
  return param ? param->getBaseColorSpace() : nullptr;
}

const QXPDFColorSpace* QXPDFColorSpace::getAlternateColorSpace() const {
  return param ? param->getAlternateColorSpace() : nullptr;
}

QXPtr<QXPDFBuffer> QXPDFColorSpace::convertRGB(const QXPDFBuffer* samples, const QXPDFImageComponent& component,
                                               QXPDFPageImpl* context) const {
  // The conversion is done by the parameter object of the family, so a space without one, or a
  // call without samples, gives null.
  if (!param || !samples) return nullptr;
  return param->convertRGB(*this, samples, component, context);
}

QXPtr<QXPDFBuffer> QXPDFColorSpace::convertBMP(const QXPDFBuffer* samples, const QXPDFImageComponent& component,
                                               QXPDFPageImpl* context) const {
  if (!param || !samples) return nullptr;
  return param->convertBMP(*this, samples, component, context);
}

QXPDFColorSpaceParam* QXPDFColorSpaceParam::getDeviceParam(int32_t family) {
  // Made once for the process and never changed.
  static QXPDFColorSpaceParam* const gray = [] {
    auto* p = new QXPDFColorSpaceParamDeviceGray();
    // This reference is never given back, so the count can't fall to zero when the last colour
    // space using the object goes away. The same holds for the two below. C++ runs each
    // initialiser once, even if threads arrive together.
    p->addRef();
    return p;
  }();
  static QXPDFColorSpaceParam* const rgb = [] {
    auto* p = new QXPDFColorSpaceParamDeviceRGB();
    p->addRef();
    return p;
  }();
  static QXPDFColorSpaceParam* const cmyk = [] {
    auto* p = new QXPDFColorSpaceParamDeviceCMYK();
    p->addRef();
    return p;
  }();
  switch (family) {
    case QXPDFN_DeviceGray: return gray;
    case QXPDFN_DeviceRGB: return rgb;
    case QXPDFN_DeviceCMYK: return cmyk;
    default: return nullptr;
  }
}

void setPatternReader(QXPDFPatternReader reader) { patternReader = reader; }
QXPDFPatternReader getPatternReader() { return patternReader; }

// The reader.

QXName QXPDFPageImpl::readColorSpace(const QXPDFObjectPtr& object, QXPDFColorSpace& out) {
  // A new reader for each call, starting at depth 0, so separate reads don't add to one another's
  // depth.
  SpaceReader reader(*this);
  return reader.read(object, out, 0);
}

bool QXPDFPageImpl::readCIEPoint(const QXPDFObjectDictionary* dict, float point[3], QXPDFNameEnum key) {
  SpaceReader reader(*this);
  return reader.readCIEPoint(dict, point, key);
}

}  // namespace QXPDFNS
