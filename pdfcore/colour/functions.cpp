// PDF functions: reading through the document's cache, and evaluation on a parser's stack.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "corelib/qxutil.h"
#include "fpbase/checked.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {
namespace {

// Widths at or below this count as zero, in interpolate before it divides and in walkSamplePoints
// before it maps points back through Encode.
constexpr float kFunctionEpsilon = 1.1920929e-7f;
// Functions inside functions are read no deeper than this.
constexpr int kMaxReadDepth = 32;

// Counts the stitching evaluations now nested on this thread; QXPDFFunctionStitching::evaluate
// raises it around the child's call and stops at MAX_EVALUATION_DEPTH.
thread_local int evaluationDepth = 0;

// A value that is not an array gives null, just like a missing one. The result is a bare pointer
// that owns nothing, so the array has to be kept alive elsewhere, as by the dictionary it came
// from.
const QXPDFObjectArray* functionArray(const QXPDFObjectPtr& o) {
  return o && o->isArray() ? static_cast<const QXPDFObjectArray*>(o.get()) : nullptr;
}

// NaN fails both comparisons and comes back unchanged, which clipInputs and clipOutputs allow for.
float clipTo(float x, float lo, float hi) {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// Reads an array of numbers of the given length (-1: any even length); false after a
// warning.
bool readFunctionNumbers(QXPDFPageImpl* c, QXPDFReporter* r, const QXPDFObjectArray* a, int32_t pos, int need,
                 std::vector<float>& out) {
  // A negative need skips this test altogether; readCommon checks for an even length itself before
  // it calls.
  if (need >= 0 && a->size() != need) {
    if (r) r->reportError(1092, pos, int64_t(need), int64_t(0));
    return false;
  }
  // A failure part way leaves the numbers read so far in out, so a false result must lead the
  // caller to give up the function.
  out.clear();
  for (int i = 0; i < a->size(); ++i) {
    QXPDFObjectPtr e = c ? c->getArrayElement(a, i) : a->getAt(i);
    if (!e || !e->isNumber()) {
      if (r) r->reportError(1088, pos, int64_t(i), int64_t(0));
      return false;
    }
    out.push_back(e->getNumber());
  }
  return true;
}

}  // namespace

// Maps x from x0..x1 to y0..y1, so 0.25 in 0..1 gives 12.5 in 10..20. It does not clamp: an x
// outside its interval is extrapolated, and callers clip first where that matters. An interval
// without width gives y0 instead of a division by zero.
float interpolate(float x, float x0, float x1, float y0, float y1) {
  if (std::fabs(x1 - x0) <= kFunctionEpsilon) return y0;
  return static_cast<float>(y0 + (static_cast<double>(x) - x0) * (static_cast<double>(y1) - y0) /
                                     (static_cast<double>(x1) - x0));
}

// Reading.

bool QXPDFFunctionImpl::readCommon(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict, bool rangeRequired) {
  QXPDFReporter* r = c ? c->getReporter() : nullptr;
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  position_ = dict->getPosition();
  const QXPDFObjectArray* domain = functionArray(c->getDictionaryValue(dict, QXPDFN_Domain));
  if (!domain) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Domain));
    return false;
  }
  if (domain->size() % 2) {
    if (r) r->reportError(1089, pos);
    return false;
  }
  if (!readFunctionNumbers(c, r, domain, pos, -1, domain_)) return false;
  // A domain of one point takes that input alone; a reversed one is refused.
  for (size_t i = 1; i < domain_.size(); i += 2) {
    // Written as a negated comparison so that a NaN bound is refused too.
    if (!(domain_[i] >= domain_[i - 1])) {
      if (r) r->reportError(1088, pos, int64_t(i), int64_t(0));
      return false;
    }
  }
  // Each input takes a pair of bounds, so a Domain of four numbers means two inputs. Range gives
  // n_ in the same way.
  m_ = static_cast<int32_t>(domain_.size() / 2);
  const QXPDFObjectArray* range = functionArray(c->getDictionaryValue(dict, QXPDFN_Range));
  if (range) {
    if (range->size() % 2) {
      if (r) r->reportError(1089, pos);
      return false;
    }
    if (!readFunctionNumbers(c, r, range, pos, -1, range_)) return false;
    n_ = static_cast<int32_t>(range_.size() / 2);
  } else if (rangeRequired) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Range));
    return false;
  }
  makeScratch();
  return true;
}

// Makes one number object for each input and output, so that repeated evaluations need not
// allocate. The same objects go onto the parser's stack each time, and the next evaluation of this
// function overwrites them.
void QXPDFFunctionImpl::makeScratch() {
  inputs_.clear();
  for (int32_t i = 0; i < m_; ++i) inputs_.push_back(new QXPDFObjectReal());
  outputs_.clear();
  for (int32_t j = 0; j < n_; ++j) outputs_.push_back(new QXPDFObjectReal());
}

bool QXPDFFunctionSampled::readEntries(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  QXPDFReporter* r = c->getReporter();
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  const QXPDFObjectArray* size = functionArray(c->getDictionaryValue(dict, QXPDFN_Size));
  if (!size) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Size));
    return false;
  }
  if (size->size() != m_) {
    if (r) r->reportError(1092, pos, int64_t(m_), int64_t(0));
    return false;
  }
  for (int i = 0; i < size->size(); ++i) {
    QXPDFObjectPtr e = c->getArrayElement(size, i);
    if (!e || !e->isInteger()) {
      if (r) r->reportError(1088, pos, int64_t(i), int64_t(0));
      return false;
    }
    // Sizes of zero or less are refused here because evaluate takes size_[i] - 1 as the index of
    // the last sample.
    if (e->getInteger() <= 0) {
      if (r) r->reportError(1093, pos, int64_t(i), int64_t(e->getInteger()));
      return false;
    }
    size_.push_back(e->getInteger());
  }
  QXPDFObjectPtr bps = c->getDictionaryValue(dict, QXPDFN_BitsPerSample);
  if (!bps || !bps->isInteger()) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_BitsPerSample));
    return false;
  }
  // These widths are the ones fetch can read; a new one needs a case in both places.
  switch (bps->getInteger()) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32: break;
    default:
      if (r) r->reportError(1079, pos, QXPDFName(QXPDFN_BitsPerSample), bps->getInteger());
      return false;
  }
  bitsPerSample_ = bps->getInteger();
  QXPDFObjectPtr order = c->getDictionaryValue(dict, QXPDFN_Order);
  // Order may be missing. A 3 is reported but the read goes on, while values other than 1 and 3
  // refuse the function.
  if (order && order->isInteger()) {
    if (order->getInteger() == 3) {
      if (r) r->reportError(2104, pos, QXPDFName(QXPDFN_Order), 3);
    } else if (order->getInteger() != 1) {
      if (r) r->reportError(1079, pos, QXPDFName(QXPDFN_Order), order->getInteger());
      return false;
    }
    order_ = order->getInteger();
  }
  // Encode and Decode may be missing. Their vectors then stay empty, which evaluate takes as 0 to
  // Size - 1 for Encode and as Range for Decode.
  if (const QXPDFObjectArray* e = functionArray(c->getDictionaryValue(dict, QXPDFN_Encode))) {
    if (!readFunctionNumbers(c, r, e, pos, 2 * m_, encode_)) return false;
  }
  if (const QXPDFObjectArray* d = functionArray(c->getDictionaryValue(dict, QXPDFN_Decode))) {
    if (!readFunctionNumbers(c, r, d, pos, 2 * n_, decode_)) return false;
  }
  return true;
}

bool QXPDFFunctionExponential::readEntries(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  QXPDFReporter* r = c->getReporter();
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  QXPDFObjectPtr n = c->getDictionaryValue(dict, QXPDFN_N);
  if (!n || !n->isNumber()) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_N));
    return false;
  }
  N_ = n->getNumber();
  for (int k = 0; k < 2; ++k) {
    const QXPDFObjectArray* a = functionArray(c->getDictionaryValue(dict, k == 0 ? QXPDFN_C0 : QXPDFN_C1));
    if (!a) continue;
    // Without a Range, the first of C0 and C1 that is present settles the number of outputs, and
    // the other must match it. A C0 of three numbers followed by a C1 of four is refused.
    if (n_ == 0) n_ = a->size();
    if (!readFunctionNumbers(c, r, a, pos, n_, k == 0 ? c0_ : c1_)) return false;
  }
  if (n_ == 0) n_ = 1;
  // readCommon made the scratch objects while n_ might still have been 0, so they are made again
  // once the count is known.
  if (static_cast<int32_t>(outputs_.size()) != n_) makeScratch();
  return true;
}

bool QXPDFFunctionStitching::readEntries(QXPDFPageImpl* c, const QXPDFObjectDictionary* dict) {
  QXPDFReporter* r = c->getReporter();
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  const QXPDFObjectArray* fns = functionArray(c->getDictionaryValue(dict, QXPDFN_Functions));
  if (!fns) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Functions));
    return false;
  }
  for (int i = 0; i < fns->size(); ++i) {
    QXPDFObjectPtr e = c->getArrayElement(fns, i);
    if (!e || !e->isDictionaryOrStream()) {
      if (r) r->reportError(1088, pos, int64_t(i), int64_t(0));
      return false;
    }
    QXPtr<QXPDFFunction> f = c->readFunction(e);
    // A sub-function that cannot be read, or that is still being read further up in a cycle, comes
    // back null and is left out.
    if (f) functions_.push_back(f);
  }
  if (functions_.empty()) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Functions));
    return false;
  }
  // k counts the functions that were kept, not those listed. If one of three is left out, k is 2
  // and Bounds must hold one number, so a Bounds written for three, with two numbers, refuses the
  // whole function.
  const int k = static_cast<int>(functions_.size());
  const QXPDFObjectArray* bounds = functionArray(c->getDictionaryValue(dict, QXPDFN_Bounds));
  if (!bounds) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Bounds));
    return false;
  }
  if (!readFunctionNumbers(c, r, bounds, pos, k - 1, bounds_)) return false;
  const QXPDFObjectArray* encode = functionArray(c->getDictionaryValue(dict, QXPDFN_Encode));
  if (!encode) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Encode));
    return false;
  }
  if (!readFunctionNumbers(c, r, encode, pos, 2 * k, encode_)) return false;
  // Carries the encoded input to the chosen sub-function during evaluate.
  scratch_ = new QXPDFObjectReal();
  return true;
}

// Objects with a number are keyed by it, others by their address with the top bit set, which keeps
// the two kinds of key apart. An address identifies an object only while that object lives.
uint64_t QXPDFColourCaches::keyOf(const QXPDFObjectImpl* object) {
  if (object->getObjectId().getObjectNum() != 0) return object->getObjectId().getObjectNum();
  return reinterpret_cast<uintptr_t>(object) | (uint64_t(1) << 63);
}

// The document is found through the context's reporter. Null means there is no context, or that
// its reporter is not a document; readFunction then falls back on a cache of its own.
QXPDFColourCaches* QXPDFColourCaches::of(QXPDFPageImpl* context) {
  if (!context) return nullptr;
  auto* document = dynamic_cast<QXPDFImpl*>(context->getReporter());
  return document ? &document->getColourCaches() : nullptr;
}

// Returns the cached function, or builds one by its FunctionType: the common entries first, then
// the type's own, then the stream data. Sub-functions come back through here from
// QXPDFFunctionStitching::readEntries, so the cache, the lock and the depth count below all have
// to work for nested calls.
QXPtr<QXPDFFunction> QXPDFPageImpl::readFunction(const QXPDFObjectPtr& object) {
  if (!object) return nullptr;
  // A context of no document still needs the placeholders that end cycles: a cache
  // for this read alone.
  std::unique_ptr<QXPDFColourCaches> own;
  QXPDFColourCaches* caches = QXPDFColourCaches::of(this);
  // Shared by the nested reads of one thread: the outermost call makes the cache and the inner
  // ones find it here, placeholders included.
  thread_local QXPDFColourCaches* lone = nullptr;
  if (!caches) {
    if (!lone) {
      own = std::make_unique<QXPDFColourCaches>();
      lone = own.get();
    }
    caches = lone;
  }
  // Only the outermost call has own set, so inner calls leave lone in place. Locals are destroyed
  // in reverse order: the guard lets go of the lock first, then lone is cleared, and last the
  // cache that holds the lock is freed. Keep these declarations in this order.
  struct Release {
    std::unique_ptr<QXPDFColourCaches>& own;
    ~Release() {
      if (own) lone = nullptr;
    }
  } release{own};

  // Held during the whole read, sub-functions included, so the same thread takes this lock again
  // on nested calls and it has to be recursive.
  QXCommonNS::QXMutex guard(caches->functionLock);
  const uint64_t key = QXPDFColourCaches::keyOf(object.get());
  auto found = caches->functions.find(key);
  // A null found here is either a placeholder for a read in progress or an earlier failure, so a
  // bad function is not parsed and reported again.
  if (found != caches->functions.end()) return found->second.function;

  const QXPDFObjectDictionary* dict = nullptr;
  if (object->isDictionary()) dict = static_cast<const QXPDFObjectDictionary*>(object.get());
  else if (object->isStream()) dict = static_cast<QXPDFObjectStream*>(object.get())->getDictionary().get();
  if (!dict) return nullptr;
  QXPDFReporter* r = getReporter();
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  QXPDFObjectPtr type = getDictionaryValue(dict, QXPDFN_FunctionType);
  if (!type || !type->isInteger()) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_FunctionType));
    return nullptr;
  }
  // Leaves before an entry is made, so a function met too deep here can still be read later from a
  // shallower place.
  if (caches->readDepth >= kMaxReadDepth) return nullptr;
  // Entered before the sub-functions are read, so that a function naming itself (or a
  // cycle through several) meets the placeholder and ends.
  caches->functions[key] = QXPDFColourCaches::FunctionEntry{object, nullptr};
  ++caches->readDepth;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{caches->readDepth};

  QXPtr<QXPDFFunctionImpl> fn;
  bool ok = false;
  switch (type->getInteger()) {
    case 0: {
      // Range is required for samples: it gives the number of outputs and stands in for a missing
      // Decode.
      auto* f = new QXPDFFunctionSampled();
      fn = f;
      ok = f->readCommon(this, dict, true) && f->readEntries(this, dict);
      break;
    }
    case 2: {
      auto* f = new QXPDFFunctionExponential();
      fn = f;
      ok = f->readCommon(this, dict, false) && f->readEntries(this, dict);
      break;
    }
    case 3: {
      auto* f = new QXPDFFunctionStitching();
      fn = f;
      ok = f->readCommon(this, dict, false) && f->readEntries(this, dict);
      break;
    }
    case 4: {
      // Has no entries of its own to read. The program is parsed on each evaluation, and Range
      // tells clipOutputs how many results to expect.
      auto* f = new QXPDFFunctionPostScript();
      fn = f;
      ok = f->readCommon(this, dict, true);
      break;
    }
    default:
      if (r) r->reportError(1079, pos, QXPDFName(QXPDFN_FunctionType), type->getInteger());
      break;
  }
  if (!ok) fn = nullptr;
  if (fn && object->isStream()) {
    QXPDFBuffer* data = static_cast<QXPDFObjectStream*>(object.get())->getDecodedStream(this);
    fn->setData(QXPtr<QXPDFBuffer>(data));
  }
  // Samples the data cannot hold are not made up: the function is refused (the shading then
  // paints nothing).
  if (fn && type->getInteger() == 0) {
    // A sampled function given as a plain dictionary has no data, so it holds 0 bytes. As an
    // example, a Size of 4 with three outputs of 8 bits needs 12 bytes.
    const int64_t held = fn->getData() ? fn->getData()->size() : 0;
    const int64_t needed = static_cast<const QXPDFFunctionSampled*>(fn.get())->bytesNeeded();
    if (needed > held) {
      if (r) r->reportError(1097, pos, needed, held);
      fn = nullptr;
    }
  }
  QXPtr<QXPDFFunction> result(fn.get());
  // Replaces the placeholder, with null after a failure, so that later reads get the same answer.
  caches->functions[key].function = result;
  return result;
}

// Evaluation.

int32_t QXPDFFunctionImpl::warn(QXPDFParser& parser, int32_t code) {
  QXPDFReadContext* c = parser.getContext();
  QXPDFReporter* r = c ? c->getReporter() : nullptr;
  return r ? r->reportError(code, static_cast<int32_t>(position_)) : code;
}

bool QXPDFFunctionImpl::evaluate(QXPDFParser&, bool) { return false; }

// Clips the top m_ stack values to Domain in place. With five values on the stack and two inputs,
// those at 3 and 4 are handled and the rest stay untouched. A changed value is swapped for a
// scratch object, never written into the caller's own object.
bool QXPDFFunctionImpl::clipInputs(QXPDFParser& parser) {
  const int32_t count = parser.getObjectCount();
  if (count < m_) {
    warn(parser, 1191);
    return false;
  }
  for (int32_t i = 0; i < m_; ++i) {
    const int32_t at = count - m_ + i;
    QXPDFObjectPtr e = parser.getObject(at);
    const float x = e ? e->getNumber() : 0.0f;
    const float c = clipTo(x, domain_[2 * i], domain_[2 * i + 1]);
    // NaN never equals itself, so the second test is what keeps a NaN input from counting as
    // clipped.
    if (!(c == x) && !(std::isnan(c) && std::isnan(x))) {
      inputs_[i]->value = c;
      parser.setObject(at, QXPDFObjectPtr(inputs_[i].get()));
    } else if (!e || !e->isNumber()) {
      // A missing or non-numeric operand becomes a real number even when clipping changed nothing,
      // because QXPDFFunctionSampled::evaluate reads these slots without a null test.
      inputs_[i]->value = c;
      parser.setObject(at, QXPDFObjectPtr(inputs_[i].get()));
    }
  }
  return true;
}

bool QXPDFFunctionImpl::clipOutputs(QXPDFParser& parser) {
  // No Range means no limits, and no check on the number of results either.
  if (range_.empty()) return true;
  const int32_t count = parser.getObjectCount();
  if (count < n_) {
    warn(parser, 1191);
    return false;
  }
  for (int32_t j = 0; j < n_; ++j) {
    const int32_t at = count - n_ + j;
    QXPDFObjectPtr e = parser.getObject(at);
    const float y = e ? e->getNumber() : 0.0f;
    const float c = clipTo(y, range_[2 * j], range_[2 * j + 1]);
    if (!(c == y) && !(std::isnan(c) && std::isnan(y))) {
      // A real is changed in place, while another type is replaced, since the limit may be a
      // fraction: an integer 1 against 0..0.5 becomes a real 0.5.
      if (e && e->getObjectType() == QXPDFObjectTypeReal) static_cast<QXPDFObjectReal*>(e.get())->value = c;
      else parser.setObject(at, new QXPDFObjectReal(c));
    }
  }
  return true;
}

// With reuseOutputs the pushed object belongs to the function and changes at its next evaluation,
// so the caller must read it before then. Without it each result is a fresh object.
void QXPDFFunctionImpl::pushOutput(QXPDFParser& parser, int32_t j, float value, bool reuseOutputs) {
  if (reuseOutputs && j < static_cast<int32_t>(outputs_.size())) {
    outputs_[j]->value = value;
    parser.pushObject(QXPDFObjectPtr(outputs_[j].get()));
  } else {
    parser.pushObject(new QXPDFObjectReal(value));
  }
}

int64_t QXPDFFunctionSampled::bytesNeeded() const {
  // Saturating at 2^62: far past any stream. A product is checked before it is kept, so
  // that no /Size wraps round to a small need.
  static constexpr uint64_t kCap = uint64_t(1) << 62;
  auto times = [](uint64_t a, int64_t b) {
    uint64_t out;
    if (b < 0 || !fpbase::checkedMul(a, static_cast<uint64_t>(b), out)) return kCap;
    return std::min(kCap, out);
  };
  uint64_t samples = static_cast<uint64_t>(std::max<int32_t>(n_, 0));
  for (int32_t s : size_) samples = times(samples, s);
  const uint64_t bits = times(samples, bitsPerSample_);
  // Rounds up to whole bytes: three samples of 4 bits are 12 bits and need 2 bytes. Adding 7
  // cannot overflow, as bits is at most 2^62.
  return static_cast<int64_t>((bits + 7) / 8);
}

uint32_t QXPDFFunctionSampled::fetch(uint64_t index) const {
  // Samples past the data read as 0.
  if (!data_ || !data_->getBuffer()) return 0;
  // Counts whole samples only, in one unbroken run of bits: 5 bytes at 12 bits hold three samples,
  // and the 4 bits left over are ignored.
  const uint64_t capacity = static_cast<uint64_t>(data_->size()) * 8 / static_cast<uint64_t>(bitsPerSample_);
  if (index >= capacity) return 0;
  const auto* d = data_->getBuffer();
  const size_t n = static_cast<size_t>(data_->size());
  const size_t i = static_cast<size_t>(index);
  switch (bitsPerSample_) {
    case 1: return QXCommonNS::QXUtil::fetchBit1(d, n, i);
    case 2: return QXCommonNS::QXUtil::fetchBit2(d, n, i);
    case 4: return QXCommonNS::QXUtil::fetchBit4(d, n, i);
    case 8: return QXCommonNS::QXUtil::fetchBit8(d, n, i);
    case 12: return QXCommonNS::QXUtil::fetchBit12(d, n, i);
    case 16: return QXCommonNS::QXUtil::fetchBit16(d, n, i);
    case 24: return QXCommonNS::QXUtil::fetchBit24(d, n, i);
    default: return QXCommonNS::QXUtil::fetchBit32(d, n, i);
  }
}

// Turns each input into a position in the sample grid, gathers one index from the positions
// rounded down and one from their upper neighbours, then blends those two samples by the mean of
// the fractions. With one input this is plain linear interpolation.
bool QXPDFFunctionSampled::evaluate(QXPDFParser& parser, bool reuseOutputs) {
  if (!clipInputs(parser)) return false;
  const int32_t count = parser.getObjectCount();
  // Indices in 64 bits, saturating: a /Size product past the data reads samples of 0.
  constexpr uint64_t kCap = uint64_t(1) << 62;
  // The first input varies fastest. With a Size of 4 by 3, positions 2 and 1 give index 2 + 1 * 4
  // = 6.
  uint64_t low = 0, high = 0, stride = 1;
  double fraction = 0;
  for (int32_t i = 0; i < m_; ++i) {
    const float x = parser.getObject(count - m_ + i)->getNumber();
    const float s1 = static_cast<float>(size_[i] - 1);
    const float e0 = encode_.empty() ? 0.0f : encode_[2 * i];
    const float e1 = encode_.empty() ? s1 : encode_[2 * i + 1];
    float e = interpolate(x, domain_[2 * i], domain_[2 * i + 1], e0, e1);
    // The negated test also sends NaN to 0. The clamp has to come before the cast below, since
    // converting a negative or NaN value to an unsigned integer is undefined.
    if (!(e > 0)) e = 0;
    if (e > s1) e = s1;
    const double f = std::floor(static_cast<double>(e));
    const uint64_t lo = static_cast<uint64_t>(f);
    // The upper neighbour stops at the last sample. With five samples over 0..1, x = 0.3 gives e =
    // 1.2, so samples 1 and 2 with fraction 0.2; x = 1 gives sample 4 for both.
    const uint64_t hi = std::min<uint64_t>(lo + 1, static_cast<uint64_t>(size_[i] - 1));
    fraction += e - f;
    low = std::min(kCap, low + std::min(kCap, lo * stride));
    high = std::min(kCap, high + std::min(kCap, hi * stride));
    stride = std::min(kCap, stride * static_cast<uint64_t>(size_[i]));
  }
  // The inputs leave the stack only now, as the loop read them by position from the old count.
  parser.truncateObjects(count - m_);
  const double t = m_ > 0 ? fraction / m_ : 0;
  // Shifting a 32-bit value by 32 is undefined, so the widest samples take their maximum as a
  // constant.
  const double maxSample = static_cast<double>(static_cast<uint32_t>(
      bitsPerSample_ >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << bitsPerSample_) - 1)));
  for (int32_t k = 0; k < n_; ++k) {
    const uint64_t n = static_cast<uint64_t>(n_);
    double s;
    // Without inputs the function is constant, and the first n_ samples are its outputs.
    if (m_ == 0) {
      s = fetch(static_cast<uint64_t>(k));
    } else {
      const double sl = fetch(std::min(kCap, low * n + static_cast<uint64_t>(k)));
      const double sh = fetch(std::min(kCap, high * n + static_cast<uint64_t>(k)));
      s = sl + t * (sh - sl);
    }
    const float d0 = decode_.empty() ? range_[2 * k] : decode_[2 * k];
    const float d1 = decode_.empty() ? range_[2 * k + 1] : decode_[2 * k + 1];
    pushOutput(parser, k, interpolate(static_cast<float>(s), 0.0f, static_cast<float>(maxSample), d0, d1),
               reuseOutputs);
  }
  return clipOutputs(parser);
}

// Each output is C0 + x^N * (C1 - C0), so x = 0.5 with N = 2 between 0 and 1 gives 0.25.
bool QXPDFFunctionExponential::evaluate(QXPDFParser& parser, bool reuseOutputs) {
  if (!clipInputs(parser)) return false;
  QXPDFObjectPtr top = parser.popObject();
  const float x = top ? top->getNumber() : 0.0f;
  const float f = N_ == 1.0f ? x : static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(N_)));
  for (int32_t j = 0; j < n_; ++j) {
    // Missing arrays mean 0 for C0 and 1 for C1. When both are missing, readEntries leaves one
    // output unless Range set more.
    const float c0 = c0_.empty() ? 0.0f : c0_[j];
    const float c1 = c1_.empty() ? 1.0f : c1_[j];
    pushOutput(parser, j, c0 + f * (c1 - c0), reuseOutputs);
  }
  return clipOutputs(parser);
}

bool QXPDFFunctionStitching::evaluate(QXPDFParser& parser, bool reuseOutputs) {
  if (!clipInputs(parser)) return false;
  // Refuses before the input is popped or the counter is raised, so there is nothing to undo.
  if (evaluationDepth >= MAX_EVALUATION_DEPTH) return false;
  QXPDFObjectPtr top = parser.popObject();
  const float x = top ? top->getNumber() : 0.0f;
  const size_t k = functions_.size();
  // The first bound above x picks the sub-function, so an x equal to a bound belongs to the
  // interval after it: with a single bound of 0.5, x = 0.5 picks function 1.
  size_t i = 0;
  while (i < bounds_.size() && !(bounds_[i] > x)) ++i;
  if (i >= k) i = k - 1;
  const float lo = i == 0 ? domain_[0] : bounds_[i - 1];
  const float hi = i == k - 1 ? domain_[1] : bounds_[i];
  // Maps x from its interval into the child's input range. With Domain 0..1, a bound of 0.5 and an
  // Encode pair of 1 0 for the second function, x = 0.75 becomes 0.5.
  scratch_->value = interpolate(x, lo, hi, encode_[2 * i], encode_[2 * i + 1]);
  parser.pushObject(QXPDFObjectPtr(scratch_.get()));
  ++evaluationDepth;
  const bool ok = functions_[i]->evaluate(parser, reuseOutputs);
  --evaluationDepth;
  return ok;
}

bool QXPDFFunctionPostScript::evaluate(QXPDFParser& parser, bool) {
  if (!clipInputs(parser)) return false;
  if (!data_ || !data_->getBuffer() || data_->size() <= 0) {
    warn(parser, 1194);
    return false;
  }
  QXPDFLexer lexer(data_->getBuffer(), data_->size());
  if (lexer.nextToken(0) != QXPDFTokenBraceOpen) {
    QXPDFReadContext* c = parser.getContext();
    if (QXPDFReporter* r = c ? c->getReporter() : nullptr) {
      r->reportError(1194, 0, UnicodeString::fromUTF8(lexer.tokenText()), UnicodeString());
    }
    return false;
  }
  // The brace was only peeked at, so the lexer goes back for the parser to read the program from
  // its start.
  lexer.seek(0);
  QXPDFLexer* saved = parser.getLexer();
  parser.setLexer(&lexer);
  // The lexer is a local that the parser merely borrows. Restore is declared after it and so is
  // destroyed first, which gives the parser its old lexer back before this one is gone.
  struct Restore {
    QXPDFParser& p;
    QXPDFLexer* l;
    ~Restore() { p.setLexer(l); }
  } restore{parser, saved};
  // The inputs already lie on this parser's stack as the program's operands, and clipOutputs takes
  // the top n_ values left there as the results.
  parser.parseObject();
  return clipOutputs(parser);
}

namespace {

// More sample points than this for one function are more than a ramp across a page shows.
constexpr size_t kMaxSamplePoints = 2048;

// Every step-th of the points (the last one kept), so that at most `most` remain.
void thinPoints(std::vector<float>& points, size_t most) {
  if (points.size() <= most || most < 2) return;
  // Rounded up so that the limit holds with the last point added: ten points with most = 4 give
  // step 4, which keeps indices 0, 4, 8 and then 9. The test above also rules out a division by
  // zero when most is 1.
  const size_t step = (points.size() + most - 2) / (most - 1);
  std::vector<float> kept;
  for (size_t i = 0; i < points.size(); i += step) kept.push_back(points[i]);
  if (kept.back() != points.back()) kept.push_back(points.back());
  points.swap(kept);
}

}  // namespace

// Gives the inputs at which a caller should evaluate the function to draw it piecewise, here just
// the ends of Domain. False means the function does not have exactly one input, and nothing is
// added.
bool QXPDFFunctionImpl::collectSamplePoints(std::set<float>& points) const {
  if (domain_.size() != 2) return false;
  points.insert(domain_[0]);
  points.insert(domain_[1]);
  return true;
}

bool QXPDFFunctionSampled::collectSamplePoints(std::set<float>& points) const {
  if (domain_.size() != 2) return false;
  points.insert(domain_[0]);
  points.insert(domain_[1]);
  const int64_t s = size_.empty() ? 0 : size_[0];
  // Past the bound, every step-th sample's point: each piece between two of them is drawn
  // from the function's exact colours at its ends.
  const int64_t most = static_cast<int64_t>(kMaxSamplePoints);
  // Rounded up, so 5000 samples give step 3 and stay below the bound.
  const int64_t step = s > most ? (s + most - 1) / most : 1;
  for (int64_t i = step; i <= s; i += step)
    points.insert(domain_[0] + static_cast<float>(i) * (domain_[1] - domain_[0]) / static_cast<float>(s + 1));
  return true;
}

bool QXPDFFunctionExponential::collectSamplePoints(std::set<float>& points) const {
  if (domain_.size() != 2) return false;
  points.insert(domain_[0]);
  points.insert(domain_[1]);
  constexpr float kTolerance = 0.0028346457f;
  // A nearly straight or nearly constant curve needs no points between its ends, and exponents of
  // zero or less get the ends only as well.
  if (std::fabs(N_ - 1.0f) <= kTolerance || std::fabs(N_) <= kTolerance || N_ <= 0) return true;
  const float lo = std::min(domain_[0], domain_[1]);
  const float hi = std::max(domain_[0], domain_[1]);
  float step = 0.5f;
  // Points crowd towards 1, where the curve is steepest. N = 2 gives 0.5, 0.75, 0.875 and 0.9375;
  // N = 4 walks in even steps of 0.25 until it reaches the end of Domain.
  if (N_ > 1) {
    float t = 0;
    const float minStep = std::max(1.0f / N_, 0.0625f);
    for (int it = 0; it < 4; ++it) {
      if (step > minStep) {
        t += minStep;
      } else {
        t += step;
        step /= 2;
      }
      if (t >= hi) break;
      if (lo < t) points.insert(t);
    }
  } else {
    // Below 1 the curve bends most near 0, so the walk runs down from 1: N = 0.5 gives 0.5, 0.25,
    // 0.125 and 0.0625.
    float t = 1;
    const float minStep = std::max(N_, 0.0625f);
    for (int it = 0; it < 4; ++it) {
      if (step > minStep) {
        t -= minStep;
      } else {
        t -= step;
        step /= 2;
      }
      if (t <= lo) break;
      if (t < hi) points.insert(t);
    }
  }
  return true;
}

bool QXPDFFunctionStitching::collectSamplePoints(std::set<float>& points) const {
  if (domain_.size() != 2) return false;
  SamplePointWalk walk;
  const std::vector<float>& own = walkSamplePoints(walk);
  points.insert(own.begin(), own.end());
  return true;
}

const std::vector<float>& QXPDFFunctionStitching::walkSamplePoints(SamplePointWalk& walk) const {
  // Entered before the children are visited, so a cycle ends here. It also means a child shared by
  // many parents is walked once; otherwise thirty levels that each name the next one twice would
  // take about 2^30 visits.
  auto [entry, fresh] = walk.try_emplace(this);
  // Met before on this walk (or a cycle back to itself): its points as far as they are known.
  if (!fresh || domain_.size() != 2) return entry->second;
  std::set<float> points{domain_[0], domain_[1]};
  points.insert(bounds_.begin(), bounds_.end());
  const size_t k = functions_.size();
  // Shares the bound among the children, with at least two points each: four children get 512
  // apiece.
  const size_t quota = std::max<size_t>(2, kMaxSamplePoints / std::max<size_t>(k, 1));
  for (size_t i = 0; i < k && 2 * i + 1 < encode_.size() && i <= bounds_.size(); ++i) {
    const auto* child = QXPtr<QXPDFFunctionImpl>(functions_[i].get()).get();
    if (!child) continue;
    std::vector<float> inner;
    if (const auto* stitching = dynamic_cast<const QXPDFFunctionStitching*>(child)) {
      inner = stitching->walkSamplePoints(walk);
    } else {
      auto [known, first] = walk.try_emplace(child);
      if (first) {
        std::set<float> own;
        child->collectSamplePoints(own);
        known->second.assign(own.begin(), own.end());
      }
      inner = known->second;
    }
    // The child's points are in its own input space, Encode's range: back through Encode into
    // this function's interval.
    const float lo = i == 0 ? domain_[0] : bounds_[i - 1];
    const float hi = i + 1 == k ? domain_[1] : bounds_[i];
    const float e0 = encode_[2 * i], e1 = encode_[2 * i + 1];
    // If Encode has no width the child sees a single input throughout the interval, so its points
    // have no place to map to.
    if (!(std::fabs(e1 - e0) > kFunctionEpsilon) || !(hi > lo)) continue;
    std::vector<float> mapped;
    for (float p : inner) {
      // The inverse of the mapping in evaluate: with Encode 0..1 over the interval 0.5..1, the
      // child's point 0.5 comes back as 0.75.
      const float x = interpolate(p, e0, e1, lo, hi);
      // The interval's ends are already in the set, and child points beyond Encode's range are
      // never reached from here.
      if (x > lo && x < hi) mapped.push_back(x);
    }
    // A reversed Encode turns the order round, and thinPoints picks by position, so it needs
    // sorted input.
    std::sort(mapped.begin(), mapped.end());
    thinPoints(mapped, quota);
    points.insert(mapped.begin(), mapped.end());
  }
  // The map's iterator stays valid through the children's inserts.
  entry->second.assign(points.begin(), points.end());
  return entry->second;
}

// Evaluates on a parser of its own and returns only the value on top of the stack, which is the
// last output if there are several. A null function, a failed evaluation or an empty stack gives
// 0.
float applyFunction(const QXPDFFunction* function, int count, const double* inputs) {
  if (!function) return 0.0f;
  QXPDFParser parser(nullptr, nullptr);
  for (int i = 0; i < count; ++i) parser.pushObject(new QXPDFObjectReal(static_cast<float>(inputs[i])));
  // evaluate is not const because it writes to the function's scratch objects, hence the cast.
  if (!const_cast<QXPDFFunction*>(function)->evaluate(parser, false)) return 0.0f;
  QXPDFObjectPtr top = parser.popObject();
  return top ? top->getNumber() : 0.0f;
}

// The variable arguments must arrive as double: a float is promoted by the language, but an int
// passed here would be undefined behaviour. A negative count reads none.
float QXPDF::applyFunction(const QXPDFFunction* function, int count, ...) {
  std::vector<double> inputs(count > 0 ? static_cast<size_t>(count) : 0);
  va_list args;
  va_start(args, count);
  for (double& d : inputs) d = va_arg(args, double);
  va_end(args);
  return QXPDFNS::applyFunction(function, static_cast<int>(inputs.size()), inputs.data());
}

}  // namespace QXPDFNS
