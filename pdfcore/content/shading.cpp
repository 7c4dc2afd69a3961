// Shadings of types 1 to 7 and patterns.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "corelib/qxutil.h"
#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfshading.h"
#include "content_util.h"

namespace QXPDFNS {
namespace shading_reader {

using content_util::positionOf;

using QXCommonNS::QXUtil;


// Turns shading and pattern dictionaries into the objects that painting uses. The two read methods
// look in the document's caches under a lock and hand a miss to readUncached, which checks the
// type, reads the common entries and then a colour ramp or packed mesh records. Colours from
// either path end in colourOf, which takes the numbers on a parser's stack into the shading's
// colour space, so that space must be read before any colour. A shading pattern gets its shading
// through the cached path, so several patterns can share one.
void warn(QXPDFPageImpl* c, int32_t code, int32_t at, QXPDFNameEnum key) {
  if (QXPDFReporter* r = c->getReporter()) r->reportError(code, at, QXPDFName(key));
}

// The colour the values on the parser's stack make in the space (taken off the stack).
QXPDFShadingColor colourOf(QXPDFParser& parser, const QXPDFColorSpace& space) {
  // The raw numbers are noted first, because jumps and refine compare components and not finished
  // colours. The whole stack is used and then emptied, so it must hold nothing but this colour's
  // values. An empty place counts as 0.
  QXPDFShadingColor out;
  for (int32_t i = 0; i < parser.getObjectCount(); ++i) {
    QXPDFObjectPtr o = parser.getObject(i);
    out.components.push_back(o ? o->getNumber() : 0.0f);
  }
  out.color = parser.getColor(space, QXPDFName(), 0, nullptr);
  parser.truncateObjects(0);
  return out;
}

// Fails for a colour space that is missing or of the wrong kind. The other entries are optional: a
// bad box is reported and left out, and reading goes on.
bool readCommon(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFShadingImpl& s) {
  const int32_t at = positionOf(d);
  QXPDFObjectPtr cs = c->getDictionaryValue(d, QXPDFN_ColorSpace);
  if (!cs || !(cs->isName() || cs->isArray())) {
    warn(c, 1067, at, QXPDFN_ColorSpace);
    return false;
  }
  // Has to come before the background, whose values are turned into a colour in this space.
  c->readColorSpace(cs, s.colorSpace);
  QXPDFObjectPtr bg = c->getDictionaryValue(d, QXPDFN_Background);
  if (bg && bg->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(bg.get());
    // This parser has no input; it serves purely as the operand stack that getColor works from.
    QXPDFParser parser(c, nullptr);
    for (int i = 0; i < a->size(); ++i) {
      QXPDFObjectPtr e = c->getArrayElement(a, i);
      if (e) parser.pushObject(e);
    }
    s.background = colourOf(parser, s.colorSpace);
    // If the values make no colour in the space, the shading counts as having no background.
    s.hasBackground = s.background.color != nullptr;
  }
  QXPDFObjectPtr box = c->getDictionaryValue(d, QXPDFN_BBox);
  if (box && box->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(box.get());
    if (a->size() >= 4 && a->getRect(s.bbox)) s.hasBBox = true;
    else warn(c, 1067, at, QXPDFN_BBox);
  }
  if (QXPDFObjectPtr aa = c->getDictionaryValue(d, QXPDFN_AntiAlias)) s.antiAlias = aa->isTrue();
  return true;
}

// Fills n floats from an array, of which further elements are ignored. It reports nothing itself,
// so callers give the warning. On failure out may be partly written and must not be used.
bool readNumbers(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFNameEnum key, int n, float* out) {
  QXPDFObjectPtr v = c->getDictionaryValue(d, key);
  if (!v || !v->isArray()) return false;
  const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
  for (int i = 0; i < n; ++i) {
    QXPDFObjectPtr e = c->getArrayElement(a, i);
    if (!e || !e->isNumber()) return false;
    out[i] = e->getNumber();
  }
  return true;
}

// Stops added between the sample points where the ramp curves, at most, for one shading.
constexpr size_t kMaxRefinedStops = 1024;

// Whether the colours differ by more than a step of eight bits in some component.
bool jumps(const QXPDFShadingColor& a, const QXPDFShadingColor& b) {
  // One step is 1/255, about 0.0039: 0.500 and 0.503 count as equal, 0.500 and 0.505 do not.
  // Colours with different numbers of components count as a jump.
  if (a.components.size() != b.components.size()) return true;
  for (size_t i = 0; i < a.components.size(); ++i)
    if (std::fabs(a.components[i] - b.components[i]) > 1.0f / 255) return true;
  return false;
}

// The colour function sampled at the domain's ends and where its functions bend.
void buildBoundaryColors(QXPDFPageImpl* c, QXPDFShadingColorBlendImpl& s) {
  // Equal ends have to be dealt with here, as the positions further down are divided by t1 - t0.
  if (s.t0 == s.t1) {
    // One parameter value: its colour from end to end.
    auto stops = std::make_unique<std::vector<QXPDFShadingBoundaryColor>>(2);
    for (size_t i = 0; i < 2; ++i) {
      (*stops)[i].position = float(i);
      (*stops)[i].color = s.colourAt(c, s.t0);
    }
    if ((*stops)[0].color.color) s.boundaryColors = std::move(stops);
    return;
  }
  // The set keeps the points in rising order and drops duplicates, which the comparison of
  // neighbours below depends on.
  std::set<float> points{s.t0, s.t1};
  for (const auto& f : s.functions) {
    if (QXPtr<QXPDFFunctionImpl> impl = QXPtr<QXPDFFunctionImpl>(f.get())) impl->collectSamplePoints(points);
  }
  // The samples run upwards also for a reversed domain, so the bounds are sorted here; the
  // reversal follows at the end.
  const float low = std::min(s.t0, s.t1), high = std::max(s.t0, s.t1);
  struct Sample {
    float t;
    QXPDFShadingColor colour;
  };
  std::vector<Sample> samples;
  for (float t : points) {
    QXPDFShadingColor colour = s.colourAt(c, t);
    // A point without a colour is left out, and the ramp runs between its neighbours.
    if (!colour.color) continue;
    // A function that jumps at t (a stitching bound) keeps the jump: the colour just before t
    // as a sample of its own.
    if (t > low && t < high) {
      // The nearest float below t. For a bound at 0.5 this gives samples at about 0.49999997 and
      // 0.5, so the old and the new colour stand next to each other and the edge stays sharp. The
      // ends of the domain are left out, since a jump there has no other side.
      const float before = std::nextafter(t, -std::numeric_limits<float>::infinity());
      QXPDFShadingColor left = s.colourAt(c, before);
      if (left.color && jumps(left, colour)) samples.push_back({before, std::move(left)});
    }
    samples.push_back({t, std::move(colour)});
  }
  // Between two samples inside the domain, the midpoint's colour off the straight ramp
  // between them by more than a step splits the span (a curve the points do not follow).
  const float finest = (high - low) / 4096;
  // One allowance for all spans together, so a function with many curved pieces cannot make the
  // list grow without limit.
  size_t budget = kMaxRefinedStops;
  std::vector<Sample> refined;
  // Adds stops strictly between a and b and leaves both ends to the caller. The left half goes
  // first, then the midpoint, then the right half, which keeps refined in rising order.
  std::function<void(const Sample&, const Sample&, int)> refine = [&](const Sample& a, const Sample& b, int depth) {
    // A span no wider than 1/4096 of the domain is not split, which also leaves the close pair at
    // a jump alone. The remaining tests turn away spans that reach outside the domain.
    if (depth == 0 || budget == 0 || !(b.t - a.t > finest) || a.t < low || b.t > high) return;
    const float mid = a.t + (b.t - a.t) / 2;
    Sample m{mid, s.colourAt(c, mid)};
    if (!m.colour.color || m.colour.components.size() != a.colour.components.size() ||
        m.colour.components.size() != b.colour.components.size()) {
      return;
    }
    bool off = false;
    // With end values 0 and 1 a straight ramp has 0.5 in the middle. A midpoint of 0.25 is off by
    // far more than 1/255 and splits the span; one of 0.501 ends the recursion.
    for (size_t i = 0; i < m.colour.components.size() && !off; ++i)
      off = std::fabs(m.colour.components[i] - (a.colour.components[i] + b.colour.components[i]) / 2) > 1.0f / 255;
    if (!off) return;
    --budget;
    refine(a, m, depth - 1);
    refined.push_back(m);
    refine(m, b, depth - 1);
  };
  for (size_t i = 0; i < samples.size(); ++i) {
    // A depth of 8 allows at most 255 extra stops between two samples.
    if (i > 0) refine(samples[i - 1], samples[i], 8);
    refined.push_back(samples[i]);
  }
  // The stops in the ramp's order: a reversed domain runs them from t1 down.
  if (s.t1 < s.t0) std::reverse(refined.begin(), refined.end());
  auto stops = std::make_unique<std::vector<QXPDFShadingBoundaryColor>>();
  for (Sample& x : refined) {
    QXPDFShadingBoundaryColor stop;
    // Also right for a reversed domain: with t0 = 1 and t1 = 0 a sample at 0.75 lands at (0.75 -
    // 1) / (0 - 1) = 0.25. The list was turned round just before, so that positions rise.
    stop.position = (x.t - s.t0) / (s.t1 - s.t0);
    stop.color = std::move(x.colour);
    stops->push_back(std::move(stop));
  }
  // If no point gave a colour, boundaryColors stays unset and readBlend still succeeds. Users of
  // the ramp have to allow for that.
  if (!stops->empty()) s.boundaryColors = std::move(stops);
}

// Reads what axial and radial shadings have in common. domainFirst settles which entry is read
// first and so which problem is reported; once one fails the other is not looked at.
bool readBlend(QXPDFPageImpl* c, const QXPDFObjectDictionary* d, QXPDFShadingColorBlendImpl& s, bool domainFirst) {
  const int32_t at = positionOf(d);
  auto functions = [&]() {
    QXPDFObjectPtr f = c->getDictionaryValue(d, QXPDFN_Function);
    if (f && f->isDictionaryOrStream()) {
      // A function that cannot be read is left out without failing the shading. With none at all
      // colourAt has no colour to give, and no ramp is built.
      if (QXPtr<QXPDFFunction> fn = c->readFunction(f)) s.functions.push_back(fn);
    } else if (f && f->isArray()) {
      const auto* a = static_cast<const QXPDFObjectArray*>(f.get());
      for (int i = 0; i < a->size(); ++i) {
        QXPDFObjectPtr e = c->getArrayElement(a, i);
        if (e && e->isDictionaryOrStream()) {
          if (QXPtr<QXPDFFunction> fn = c->readFunction(e)) s.functions.push_back(fn);
        }
        else if (QXPDFReporter* r = c->getReporter()) r->reportError(1088, positionOf(a), int64_t(i), int64_t(0));
      }
    } else {
      warn(c, 1067, at, QXPDFN_Function);
      return false;
    }
    return true;
  };
  auto domain = [&]() {
    QXPDFObjectPtr v = c->getDictionaryValue(d, QXPDFN_Domain);
    // An absent domain is no error; t0 and t1 keep the values they already have.
    if (!v || !v->isArray()) return true;
    float t[2];
    if (!readNumbers(c, d, QXPDFN_Domain, 2, t)) {
      warn(c, 1067, at, QXPDFN_Domain);
      return false;
    }
    // A range of one value paints that value's colour throughout.
    if (!std::isfinite(t[0]) || !std::isfinite(t[1])) {
      // An infinite or NaN end would upset the ordered set of sample points and the division that
      // gives the positions.
      warn(c, 1067, at, QXPDFN_Domain);
      return false;
    }
    s.t0 = t[0];
    s.t1 = t[1];
    return true;
  };
  if (domainFirst ? !(domain() && functions()) : !(functions() && domain())) return false;
  QXPDFObjectPtr e = c->getDictionaryValue(d, QXPDFN_Extend);
  if (e && e->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(e.get());
    QXPDFObjectPtr e0 = c->getArrayElement(a, 0), e1 = c->getArrayElement(a, 1);
    // A missing element, or one that is not true, means no extension at that end.
    s.extendStart = e0 && e0->isTrue();
    s.extendEnd = e1 && e1->isTrue();
  }
  // Comes last, as sampling needs the functions, the domain and the colour space.
  buildBoundaryColors(c, s);
  return true;
}

// Mesh shadings: packed records read with a bit reader that never passes the data's end.
struct MeshReader {
  QXPDFPageImpl* c;
  QXPDFShadingMeshImpl& s;
  QXUtil::BitIterator bits;
  int colorValues;
  float maxCoord, maxComp;
  QXPDFParser& parser;
  // One number object for each component, used again for every vertex. The stack still refers to
  // them, so color empties it before it writes new values.
  std::vector<QXPtr<QXPDFObjectReal>> slots;

  // Compared with the size of a whole record before its first field is read.
  size_t left() const { return bits.getBitLength() - bits.getFetchPos(); }
  // Maps a packed number from 0..max to the range of Decode pair j: 0 is x, 1 is y and the colour
  // values start at 2. With 8 bits and a range of -100 to 100, 51 becomes -100 + 51 * 200 / 255 =
  // -60. A pair that is not there counts as 0 to 1.
  float value(uint32_t v, float max, size_t j) const {
    const float x = static_cast<float>(v);
    float lo = 0, hi = 1;
    if (j < s.decode.size()) {
      lo = s.decode[j].first;
      hi = s.decode[j].second;
    }
    if (std::fabs(max) <= 1.1920929e-7f) return x;
    return lo + (x - 0) * (hi - lo) / max;
  }
  QXPointT<float> point() {
    QXPointT<float> p;
    // x and y are fetched in separate statements, because the order of the fetches is the order in
    // the data.
    p.x = value(bits.fetch(s.bitsPerCoordinate), maxCoord, 0);
    p.y = value(bits.fetch(s.bitsPerCoordinate), maxCoord, 1);
    return p;
  }
  QXPDFShadingColor color() {
    parser.truncateObjects(0);
    for (int i = 0; i < colorValues; ++i) {
      slots[static_cast<size_t>(i)]->value =
          value(bits.fetch(s.bitsPerComponent), maxComp, 2 + static_cast<size_t>(i));
      parser.pushObject(slots[static_cast<size_t>(i)]);
    }
    // With a function the record holds a single parameter, which the function replaces on the
    // stack with the colour's components. If it fails, the raw values are kept without a finished
    // colour, and the stack is emptied for the next vertex.
    if (s.function && !s.function->evaluate(parser, true)) {
      QXPDFShadingColor none;
      for (int i = 0; i < colorValues; ++i) none.components.push_back(slots[static_cast<size_t>(i)]->value);
      parser.truncateObjects(0);
      return none;
    }
    return colourOf(parser, s.colorSpace);
  }
  // Two coordinates for each point: 12 points of 16 bits take 384 bits.
  size_t pointBits(int n) const { return static_cast<size_t>(n) * 2 * s.bitsPerCoordinate; }
  size_t colorBits(int n) const { return static_cast<size_t>(n) * colorValues * s.bitsPerComponent; }
};

// Fails for a faulty dictionary, not for short data: a stream that ends early or is empty gives
// the records read so far and still succeeds.
bool readMesh(QXPDFPageImpl* c, const QXPDFObjectStream* stream, const QXPDFObjectDictionary* d,
              QXPDFShadingMeshImpl& s, int type) {
  const int32_t at = positionOf(d);
  // The upper limit of 32 is what fetch can return in a uint32_t. The lower one is 1 for
  // coordinates and components but 0 for flags, where it means that the records hold none.
  auto integer = [&](QXPDFNameEnum key, int32_t& out, int32_t lo) {
    QXPDFObjectPtr v = c->getDictionaryValue(d, key);
    // Widths outside what a packed value can hold are refused as invalid.
    if (!v || !v->isInteger() || v->getInteger() < lo || v->getInteger() > 32) {
      warn(c, 1067, at, key);
      return false;
    }
    out = v->getInteger();
    return true;
  };
  if (!integer(QXPDFN_BitsPerCoordinate, s.bitsPerCoordinate, 1) ||
      !integer(QXPDFN_BitsPerComponent, s.bitsPerComponent, 1))
    return false;
  if (type == 5) {
    QXPDFObjectPtr v = c->getDictionaryValue(d, QXPDFN_VerticesPerRow);
    if (!v || !v->isInteger()) {
      warn(c, 1067, at, QXPDFN_VerticesPerRow);
      return false;
    }
    // A lattice has no edge flags, so the same field holds the length of a row. This is why
    // flagBits below must be 0 for type 5.
    s.bitsPerFlagOrVerticesPerRow = v->getInteger();
  } else if (!integer(QXPDFN_BitsPerFlag, s.bitsPerFlagOrVerticesPerRow, 0)) {
    return false;
  }
  QXPDFObjectPtr dec = c->getDictionaryValue(d, QXPDFN_Decode);
  if (!dec || !dec->isArray()) {
    warn(c, 1067, at, QXPDFN_Decode);
    return false;
  }
  const auto* da = static_cast<const QXPDFObjectArray*>(dec.get());
  if (da->size() % 2 != 0) {
    if (QXPDFReporter* r = c->getReporter()) r->reportError(1089, at);
    return false;
  }
  // Kept in the order of the file, as MeshReader::value finds the pairs by index.
  for (int i = 0; i + 1 < da->size(); i += 2) {
    QXPDFObjectPtr lo = c->getArrayElement(da, i), hi = c->getArrayElement(da, i + 1);
    if (!lo || !lo->isNumber() || !hi || !hi->isNumber()) {
      if (QXPDFReporter* r = c->getReporter()) r->reportError(1041, at);
      return false;
    }
    s.decode.emplace_back(lo->getNumber(), hi->getNumber());
  }
  QXPDFObjectPtr f = c->getDictionaryValue(d, QXPDFN_Function);
  if (f && f->isDictionaryOrStream()) s.function = c->readFunction(f);
  QXPDFBuffer* data = const_cast<QXPDFObjectStream*>(stream)->getDecodedStream(c);
  // A function needs one parameter for each vertex; otherwise there is one value for each
  // component of the space.
  int colorValues = s.function ? 1 : s.colorSpace.getColorComponentCount();
  // A negative count would turn into a huge size in colorBits.
  if (colorValues < 0) colorValues = 0;
  const uint8_t* bytes = data ? data->getBuffer() : nullptr;
  // Without data the length is 0 bits, so there is nothing to fetch.
  const size_t bitLength = data ? static_cast<size_t>(data->size()) * 8 : 0;
  // 32 is a case of its own because shifting a 32-bit value by 32 is undefined. For 8 bits the
  // result is 255.
  auto maxOf = [](int bits) { return static_cast<float>(bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u); };
  QXPDFParser parser(c, nullptr);
  std::vector<QXPtr<QXPDFObjectReal>> slots;
  for (int i = 0; i < colorValues; ++i) slots.push_back(new QXPDFObjectReal(0.0f));
  MeshReader m{c, s, QXUtil::BitIterator(bytes, bitLength), colorValues, maxOf(s.bitsPerCoordinate),
               maxOf(s.bitsPerComponent), parser, slots};
  const size_t flagBits = type == 5 ? 0 : static_cast<size_t>(s.bitsPerFlagOrVerticesPerRow);
  while (!m.bits.endFetch()) {
    // A record cut short by the end of the data is not read.
    if (type == 4 || type == 5) {
      // With 8 flag bits, 16-bit coordinates and three 8-bit components a vertex needs 8 + 32 + 24
      // = 64 bits.
      if (m.left() < flagBits + m.pointBits(1) + m.colorBits(1)) break;
      if (type == 4) {
        // The cast relies on readUncached having made the object that fits this type; the same
        // holds for the casts below.
        auto& impl = static_cast<QXPDFShadingFreeFormImpl&>(s);
        QXPDFShadingFreeFormImpl::Mesh mesh;
        // With a width of 0 nothing is fetched and each vertex gets flag 0.
        mesh.flag = s.bitsPerFlagOrVerticesPerRow ? m.bits.fetch(s.bitsPerFlagOrVerticesPerRow) : 0;
        const QXPointT<float> p = m.point();
        mesh.x = p.x;
        mesh.y = p.y;
        mesh.color = m.color();
        impl.meshes.push_back(mesh);
      } else {
        auto& impl = static_cast<QXPDFShadingLatticeFormImpl&>(s);
        QXPDFShadingLatticeFormImpl::Mesh mesh;
        const QXPointT<float> p = m.point();
        mesh.x = p.x;
        mesh.y = p.y;
        mesh.color = m.color();
        impl.meshes.push_back(mesh);
      }
    } else {
      // Checked in two steps, as the flag has to be read before the size of the rest is known.
      if (m.left() < flagBits) break;
      QXPDFShadingCoonsImpl::Patch patch;
      patch.flag = flagBits ? m.bits.fetch(static_cast<int>(flagBits)) : 0;
      // A flag other than 0 joins the patch to the one before, which already supplies four points
      // and two colours. A type 6 patch thus has 12 points and 4 colours with flag 0, and 8 points
      // and 2 colours otherwise; type 7 has 16 or 12 points.
      const int points = (type == 6 ? 12 : 16) - (patch.flag ? 4 : 0);
      const int colors = patch.flag ? 2 : 4;
      if (m.left() < m.pointBits(points) + m.colorBits(colors)) break;
      for (int i = 0; i < points; ++i) patch.points.push_back(m.point());
      for (int i = 0; i < colors; ++i) patch.colors.push_back(m.color());
      // Also used for type 7, so the tensor-product implementation has to stay derived from the
      // Coons one.
      static_cast<QXPDFShadingCoonsImpl&>(s).patches.push_back(std::move(patch));
    }
    m.bits.advanceFetch();
  }
  return true;
}

}  // namespace shading_reader

using namespace shading_reader;

// The functions all get the same t, and their results pile up on one stack to form the components:
// a single function may give all of them, or several give one each. On failure the colour comes
// back without its color member, which is what callers test.
QXPDFShadingColor QXPDFShadingColorBlendImpl::colourAt(QXPDFPageImpl* context, float t) const {
  QXPDFParser parser(context, nullptr);
  if (functions.empty()) return QXPDFShadingColor();
  for (const auto& f : functions) {
    parser.pushObject(new QXPDFObjectReal(t));
    if (!f->evaluate(parser, false)) return QXPDFShadingColor();
  }
  return colourOf(parser, colorSpace);
}

QXPDFShading::~QXPDFShading() = default;

QXPtr<QXPDFShading> QXPDFShading::read(QXPDFPageImpl* c, const QXPDFObjectPtr& object) {
  if (!c || !object || !object->isDictionaryOrStream()) return nullptr;
  // One shading per object and document, a failed read included.
  QXPDFColourCaches* caches = QXPDFColourCaches::of(c);
  // Without caches the shading is read anew at each call, and there is no flag to set.
  if (!caches) return readUncached(c, object, nullptr);
  QXCommonNS::QXMutex guard(caches->shadingLock);
  const uint64_t key = QXPDFColourCaches::keyOf(object.get());
  auto it = caches->shadings.find(key);
  // The stored value may be null, left by an earlier failure; it is returned without reading or
  // reporting again.
  if (it != caches->shadings.end()) return QXPtr<QXPDFShading>(it->second.value.get());
  bool cache = true;
  // The lock is still held here, so two threads cannot read the same shading twice.
  QXPtr<QXPDFShading> s = readUncached(c, object, &cache);
  if (cache) caches->shadings[key] = {object, QXPtr<QXRCObject>(s.get())};
  return s;
}

// Returning null leaves *cache as it was, so the failure is remembered; refuse clears it, so the
// object is tried and reported again next time. cache itself may be null.
QXPtr<QXPDFShading> QXPDFShading::readUncached(QXPDFPageImpl* c, const QXPDFObjectPtr& object, bool* cache) {
  const bool isStream = object->isStream();
  QXPtr<QXPDFObjectDictionary> d = isStream ? static_cast<QXPDFObjectStream*>(object.get())->getDictionary()
                                             : QXPtr<QXPDFObjectDictionary>(static_cast<QXPDFObjectDictionary*>(object.get()));
  if (!d) return nullptr;
  const int32_t at = positionOf(d.get());
  QXPDFObjectPtr t = c->getDictionaryValue(d, QXPDFN_ShadingType);
  // These refusals leave nothing in the cache.
  auto refuse = [&]() -> QXPtr<QXPDFShading> {
    if (cache) *cache = false;
    return nullptr;
  };
  if (!t || !t->isInteger()) {
    warn(c, 1067, at, QXPDFN_ShadingType);
    return refuse();
  }
  const int32_t type = t->getInteger();
  if (type < 1 || type > 7) {
    if (QXPDFReporter* r = c->getReporter()) r->reportError(1079, at, QXPDFName(QXPDFN_ShadingType), type);
    return refuse();
  }
  // Types 1 to 3 need no stream. One that is given as a stream is reported and still read, but not
  // kept in the cache.
  if (type <= 3 && isStream) {
    if (cache) *cache = false;
    c->reportError(218, at);
  }
  // Mesh types take their vertices or patches from the stream's data, so a plain dictionary is
  // refused.
  if (type >= 4 && !isStream) {
    c->reportError(1047, at);
    return refuse();
  }
  QXPtr<QXPDFShading> shading;
  // Outside values were refused above, so the default case stands for type 7. The casts further
  // down depend on this choice.
  switch (type) {
    case 1: shading = new QXPDFShadingFunctionBased; break;
    case 2: shading = new QXPDFShadingAxial; break;
    case 3: shading = new QXPDFShadingRadial; break;
    case 4: shading = new QXPDFShadingFreeForm; break;
    case 5: shading = new QXPDFShadingLatticeForm; break;
    case 6: shading = new QXPDFShadingCoons; break;
    default: shading = new QXPDFShadingTensorProduct; break;
  }
  QXPDFShadingImpl& s = *shading->getImpl();
  if (!readCommon(c, d, s)) return nullptr;
  bool ok = true;
  if (type == 1) {
    if (QXPDFReporter* r = c->getReporter()) r->reportNotImplemented("Type1 shading");
  } else if (type == 2) {
    auto& a = static_cast<QXPDFShadingAxialImpl&>(s);
    float v[4];
    if (!readNumbers(c, d, QXPDFN_Coords, 4, v)) {
      warn(c, 1067, at, QXPDFN_Coords);
      return nullptr;
    }
    // The array holds x and y of the start, then of the end.
    a.start = QXPointT<float>(v[0], v[1]);
    a.end = QXPointT<float>(v[2], v[3]);
    ok = readBlend(c, d, a, false);
  } else if (type == 3) {
    auto& rad = static_cast<QXPDFShadingRadialImpl&>(s);
    float v[6];
    if (!readNumbers(c, d, QXPDFN_Coords, 6, v)) {
      warn(c, 1067, at, QXPDFN_Coords);
      return nullptr;
    }
    // Each circle takes three numbers, x, y and radius, with the start circle first.
    rad.start.x = v[0];
    rad.start.y = v[1];
    rad.start.radius = v[2];
    rad.end.x = v[3];
    rad.end.y = v[4];
    rad.end.radius = v[5];
    ok = readBlend(c, d, rad, true);
  } else {
    ok = readMesh(c, static_cast<QXPDFObjectStream*>(object.get()), d, static_cast<QXPDFShadingMeshImpl&>(s), type);
  }
  if (!ok) return nullptr;
  if (isStream) {
    if (QXPDFBuffer* b = static_cast<QXPDFObjectStream*>(object.get())->getDecodedStream(c)) s.data = b;
  }
  return shading;
}

QXPtr<QXPDFPattern> QXPDFPattern::read(QXPDFPageImpl* c, const QXPDFObjectPtr& object) {
  if (!c || !object || !object->isDictionaryOrStream()) return nullptr;
  // Works like QXPDFShading::read, except that each result is stored, since readUncached has no
  // way to refuse the cache here.
  QXPDFColourCaches* caches = QXPDFColourCaches::of(c);
  if (!caches) return readUncached(c, object);
  QXCommonNS::QXMutex guard(caches->patternLock);
  const uint64_t key = QXPDFColourCaches::keyOf(object.get());
  auto it = caches->patterns.find(key);
  if (it != caches->patterns.end()) return QXPtr<QXPDFPattern>(it->second.value.get());
  // Entered before the pattern's shading and ExtGState are read, so a path back ends here.
  caches->patterns[key] = {object, nullptr};
  // An inner read of the same object finds the null entry and returns null instead of going round
  // for ever. That inner call takes patternLock before it looks, so the lock has to let the same
  // thread in again.
  QXPtr<QXPDFPattern> p = readUncached(c, object);
  // Replaces the placeholder with the real result. A null from a failed read stays in place and is
  // not tried again.
  caches->patterns[key] = {object, QXPtr<QXRCObject>(p.get())};
  return p;
}

QXPtr<QXPDFPattern> QXPDFPattern::readUncached(QXPDFPageImpl* c, const QXPDFObjectPtr& object) {
  const bool isStream = object->isStream();
  QXPtr<QXPDFObjectDictionary> d = isStream ? static_cast<QXPDFObjectStream*>(object.get())->getDictionary()
                                             : QXPtr<QXPDFObjectDictionary>(static_cast<QXPDFObjectDictionary*>(object.get()));
  if (!d) return nullptr;
  const int32_t at = positionOf(d.get());
  QXPDFReporter* r = c->getReporter();
  QXPDFObjectPtr t = c->getDictionaryValue(d, QXPDFN_PatternType);
  if (!t || !t->isInteger()) {
    warn(c, 1067, at, QXPDFN_PatternType);
    return nullptr;
  }
  // A missing matrix is accepted and leaves m as it was, while an array that cannot be read as a
  // matrix fails the whole pattern.
  auto readMatrix = [&](QXTransMatrix& m) {
    QXPDFObjectPtr v = c->getDictionaryValue(d, QXPDFN_Matrix);
    if (!v || !v->isArray()) return true;
    const auto* a = static_cast<const QXPDFObjectArray*>(v.get());
    if (a->size() < 6 || !a->getMatrix(m)) {
      warn(c, 1067, at, QXPDFN_Matrix);
      return false;
    }
    return true;
  };
  QXPtr<QXPDFPattern> pattern;
  if (t->getInteger() == 1) {
    QXPtr<QXPDFPatternTiling> tiling(new QXPDFPatternTiling);
    QXPDFPatternTilingImpl& p = *tiling->impl();
    auto integer = [&](QXPDFNameEnum key, int32_t& out, int32_t lo, int32_t hi) {
      QXPDFObjectPtr v = c->getDictionaryValue(d, key);
      if (!v || !v->isInteger()) {
        warn(c, 1067, at, key);
        return false;
      }
      // Stored before the range is tested, so that the report can name the value. The caller gives
      // the pattern up on failure, so a bad value goes no further.
      out = v->getInteger();
      if (out < lo || out > hi) {
        if (r) r->reportError(1068, at, QXPDFName(key), QXName(QXPDFReporter::decimal(out)));
        return false;
      }
      return true;
    };
    auto number = [&](QXPDFNameEnum key, float& out) {
      QXPDFObjectPtr v = c->getDictionaryValue(d, key);
      if (!v || !v->isNumber()) {
        warn(c, 1067, at, key);
        return false;
      }
      out = v->getNumber();
      return true;
    };
    if (!integer(QXPDFN_PaintType, p.paintType, 1, 2) || !integer(QXPDFN_TilingType, p.tilingType, 1, 3))
      return nullptr;
    float box[4];
    if (!readNumbers(c, d, QXPDFN_BBox, 4, box)) {
      warn(c, 1067, at, QXPDFN_BBox);
      return nullptr;
    }
    p.bbox = QXPDFRect(box[0], box[1], box[2], box[3]);
    if (!number(QXPDFN_XStep, p.xStep) || !number(QXPDFN_YStep, p.yStep)) return nullptr;
    QXPDFObjectPtr res = c->getDictionaryValue(d, QXPDFN_Resources);
    // Required for a tiling: a pattern without a resource dictionary is refused, not given an
    // empty one.
    if (!res || !res->isDictionary()) {
      warn(c, 1067, at, QXPDFN_Resources);
      return nullptr;
    }
    p.resources = static_cast<QXPDFObjectDictionary*>(res.get());
    if (!readMatrix(p.matrix)) return nullptr;
    pattern = tiling.get();
  } else if (t->getInteger() == 2) {
    QXPtr<QXPDFPatternShading> shading(new QXPDFPatternShading);
    QXPDFPatternShadingImpl& p = *shading->impl();
    QXPDFObjectPtr sh = c->getDictionaryValue(d, QXPDFN_Shading);
    if (!sh || !sh->isDictionaryOrStream()) {
      warn(c, 1067, at, QXPDFN_Shading);
      return nullptr;
    }
    // The result is not tested, so a pattern can come back with a null shading, and users of it
    // have to check.
    p.shading = QXPDFShading::read(c, sh);
    if (!readMatrix(p.matrix)) return nullptr;
    QXPDFObjectPtr gs = c->getDictionaryValue(d, QXPDFN_ExtGState);
    // Optional, and applied to the pattern's own graphic state. This and the shading above are the
    // reads that can lead back to the pattern itself.
    if (gs && gs->isDictionary()) p.graphicState.updateGraphicState(c, static_cast<QXPDFObjectDictionary*>(gs.get()));
    pattern = shading.get();
  } else {
    if (r) r->reportError(1079, at, QXPDFName(QXPDFN_PatternType), t->getInteger());
    return nullptr;
  }
  // Common to both kinds, so it waits until either branch has set pattern.
  QXPDFPatternImpl& impl = *pattern->getImpl();
  impl.position = object->getPosition();
  impl.id = object->getCacheKey();
  if (isStream) {
    // Decoded content exists for a pattern given as a stream; for a plain dictionary content stays
    // as it was created.
    if (QXPDFBuffer* b = static_cast<QXPDFObjectStream*>(object.get())->getDecodedStream(c)) impl.content = b;
  }
  return pattern;
}

}  // namespace QXPDFNS
