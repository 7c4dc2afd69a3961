/*
 * Copies, searches and converts the array, dictionary and stream objects of a PDF. Arrays give
 * their elements as points, rectangles, matrices and colors, and report by a bool whether the
 * elements fitted. Dictionary reads by key go through one find(), which also tries the escaped
 * forms of a key. A stream is decoded at most once: decode() pairs filters_ with the parameters
 * from its dictionary, runs them over data_ in place and remembers the outcome in decoded_ and
 * failed_.
 */
#include <algorithm>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {
namespace {

// Sets out in either case: an element that is absent or not a number gives 0 and false, so callers
// never read an unset float.
bool numberAt(const QXPDFObjectArray& a, int i, float& out) {
  QXPDFObjectPtr e = a.getAt(i);
  if (!e || !e->isNumber()) {
    out = 0;
    return false;
  }
  out = e->getNumber();
  return true;
}

}  // namespace

QXPDFObjectPtr QXPDFObjectArray::getAt(int index) const {
  if (index < 0 || index >= size()) return QXPDFObjectPtr();
  return elements_[index];
}

QXPDFObjectPtr QXPDFObjectArray::clone() const {
  auto* copy = new QXPDFObjectArray();
  copy->elements_.reserve(elements_.size());
  for (const auto& e : elements_) copy->elements_.push_back(e ? e->clone() : QXPDFObjectPtr());
  return copy;
}

// Both reads are made before the results are joined; a direct && would skip the second and leave
// point[1] unset. With [10 /X] and index 0 the point is 10, 0 and the result false.
bool QXPDFObjectArray::getPoint(int index, float point[2]) const {
  const bool a = numberAt(*this, index, point[0]);
  const bool b = numberAt(*this, index + 1, point[1]);
  return a && b;
}

bool QXPDFObjectArray::getRadial(int index, QXPDFRadial& c) const {
  const bool a = numberAt(*this, index, c.x);
  const bool b = numberAt(*this, index + 1, c.y);
  const bool r = numberAt(*this, index + 2, c.radius);
  return a && b && r;
}

// The corners are stored as written, without sorting: [100 100 0 0] gives left 100 and right 0.
bool QXPDFObjectArray::getRect(QXPDFRect& rect) const {
  bool ok = numberAt(*this, 0, rect.left);
  ok = numberAt(*this, 1, rect.bottom) && ok;
  ok = numberAt(*this, 2, rect.right) && ok;
  ok = numberAt(*this, 3, rect.top) && ok;
  return ok;
}

// Unlike the getters above, an element that is no number keeps the value init() gave that part
// instead of becoming 0.
bool QXPDFObjectArray::getMatrix(QXCommonNS::QXTransMatrix& m) const {
  m.init();
  float* parts[6] = {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f};
  bool ok = true;
  for (int i = 0; i < 6; ++i) {
    QXPDFObjectPtr e = getAt(i);
    if (e && e->isNumber()) *parts[i] = e->getNumber();
    else ok = false;
  }
  return ok;
}

// The number of elements picks the color space: none is transparent, 1 gray, 3 RGB, 4 CMYK. Other
// sizes return false and leave color as it was.
bool QXPDFObjectArray::getColor(QXCommonNS::QXColor& color) const {
  auto n = [this](int i) { return elements_[i] ? elements_[i]->getNumber() : 0.0f; };
  switch (size()) {
    case 0: color = QXCommonNS::QXColor::getTransparent(); return true;
    case 1: color = QXCommonNS::QXColor(n(0)); return true;
    case 3: color = QXCommonNS::QXColor(n(0), n(1), n(2)); return true;
    case 4: color = QXCommonNS::QXColor(n(0), n(1), n(2), n(3)); return true;
    default: return false;
  }
}

// Stops at the first element that is no number, with the ones before it already in out: [1 2 /X 4]
// gives 1, 2 and false.
bool QXPDFObjectArray::getNumbers(std::vector<float>& out) const {
  out.clear();
  for (const auto& e : elements_) {
    if (!e || !e->isNumber()) return false;
    out.push_back(e->getNumber());
  }
  return true;
}

QXPDFObjectPtr QXPDFObjectDictionary::clone() const {
  auto* copy = new QXPDFObjectDictionary();
  for (const auto& [k, v] : entries_) copy->entries_.emplace(k, v ? v->clone() : QXPDFObjectPtr());
  return copy;
}

std::map<QXName, QXPDFObjectPtr>::const_iterator QXPDFObjectDictionary::find(const QXName& key) const {
  // Names are equal by their numbers: a small dictionary is searched without reading texts,
  // which the map's order compares.
  constexpr size_t kScanned = 16;
  if (entries_.size() <= kScanned) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == key) return it;
  } else if (auto it = entries_.find(key); it != entries_.end()) {
    return it;
  }
  // A known name is never looked for escaped. An escaped key begins with '#' and the keys are
  // in the order of their texts: the first key at or past "#" tells whether there is one.
  if (entries_.empty() || !QXPDFName(key).isEmpty()) return entries_.end();
  static const QXName kHash("#");
  const auto first = entries_.lower_bound(kHash);
  if (first == entries_.end()) return entries_.end();
  const UnicodeString& text = first->first.toString();
  // The key found may merely sort after "#": with only Font and Type stored it is Font, and the
  // costlier search by escaped forms is skipped.
  if (text.isEmpty() || text.charAt(0) != u'#') return entries_.end();
  // A key written with escapes is stored in the escaped form of its bytes: it is found by the
  // bytes of every name whose text the key is, whichever way those bytes were read as text.
  for (const QXName& stored : QXPDFObjectName::escapedKeysOfText(key.toString())) {
    if (auto it = entries_.find(stored); it != entries_.end()) return it;
  }
  return entries_.end();
}

// Null can mean an absent key or an entry stored with a null pointer; contains() tells the two
// apart.
QXPDFObjectPtr QXPDFObjectDictionary::get(const QXName& key) const {
  auto it = find(key);
  return it == entries_.end() ? QXPDFObjectPtr() : it->second;
}

bool QXPDFObjectDictionary::contains(const QXName& key) const { return find(key) != entries_.end(); }

// Does not replace: for a key already stored the old value stays and the result is false, so the
// first of two duplicates wins.
bool QXPDFObjectDictionary::put(const QXName& key, const QXPDFObjectPtr& value) {
  return entries_.emplace(key, value).second;
}

bool QXPDFObjectDictionary::remove(const QXName& key) { return entries_.erase(key) > 0; }

// The index follows the map's order of key texts, not the order of adding, and shifts when entries
// are added or removed. Each call walks from the beginning, so a loop over all indexes takes
// quadratic time.
QXName QXPDFObjectDictionary::getKeyAt(int index) const {
  if (index < 0 || index >= size()) return QXName();
  auto it = entries_.begin();
  std::advance(it, index);
  return it->first;
}

QXPDFObjectPtr QXPDFObjectDictionary::getValueAt(int index) const {
  if (index < 0 || index >= size()) return QXPDFObjectPtr();
  auto it = entries_.begin();
  std::advance(it, index);
  return it->second;
}

QXPDFObjectStream::QXPDFObjectStream(const QXPtr<QXPDFObjectDictionary>& dict,
                                     const unsigned char* bytes, int length, uint32_t pos)
    : QXPDFObjectImpl(pos), dict_(dict), data_(new QXPDFBuffer()) {
  data_->copyBuffer(bytes, length);
}

QXPDFObjectStream::QXPDFObjectStream(const QXPtr<QXPDFObjectDictionary>& dict,
                                     const QXPtr<QXPDFBuffer>& data, uint32_t pos)
    : QXPDFObjectImpl(pos), dict_(dict), data_(data ? data : QXPtr<QXPDFBuffer>(new QXPDFBuffer())) {}

QXPDFObjectPtr QXPDFObjectStream::clone() const {
  auto* copy = new QXPDFObjectStream();
  if (dict_) copy->dict_ = dict_->clone();
  // The flags go along with the data, so a copy of a decoded stream does not run its filters over
  // decoded bytes again.
  copy->decoded_ = decoded_;
  copy->failed_ = failed_;
  copy->data_ = data_;
  copy->rawCopy_ = rawCopy_;
  copy->filters_ = filters_;
  if (index_) copy->index_ = std::make_unique<QXPDFObjectStreamIndex>(*index_);
  return copy;
}

// Takes data_ as it stands and does not decode, so a filtered stream must go through decode()
// first.
UnicodeString QXPDFObjectStream::getQXString() const {
  QXPDFTextString text;
  if (data_) text.setData(data_->getBuffer(), data_->size());
  return text.getConnectedString();
}

// Entry i of the result belongs to filters_[i]. A single dictionary therefore serves the first
// filter, and a null in an array holds the place of a filter without parameters. The list may be
// shorter than filters_; the callers treat the rest as having none.
std::vector<QXPDFObjectPtr> QXPDFObjectStream::collectDecodeParms(QXPDFReadContext* context) {
  std::vector<QXPDFObjectPtr> params;
  if (!dict_) return params;
  QXPDFObjectPtr p = context->getDictionaryValue(dict_, QXPDFN_DecodeParms);
  if (!p) p = context->getDictionaryValue(dict_, QXPDFN_DP);
  if (!p || p->isNull()) return params;
  if (p->isDictionary()) {
    params.push_back(p);
  } else if (p->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(p.get());
    for (int i = 0; i < a->size(); ++i) {
      QXPDFObjectPtr e = a->getAt(i);
      if (!e || !(e->isNull() || e->isDictionary())) {
        if (QXPDFReporter* r = context->getReporter()) r->reportError(1088, a->getPosition(), int64_t(i), int64_t(0));
        // Ends the list here, since leaving out just this element would shift the later parameters
        // onto the wrong filters.
        break;
      }
      params.push_back(e);
    }
  } else if (QXPDFReporter* r = context->getReporter()) {
    r->reportError(1067, dict_->getPosition(), QXPDFName(QXPDFN_DecodeParms));
  }
  return params;
}

// The buffer comes back even when a filter fails, so callers must look at status. It is written
// only by the call in which the failure happens; set it beforehand, as a later call returns the
// same buffer and leaves it untouched.
QXPDFBuffer* QXPDFObjectStream::decode(QXPDFReadContext* context, QXPDFImageInfo* info,
                                       int32_t& status) {
  static QXPDFReadContext lone;
  if (!context) context = &lone;
  if (!data_) data_ = new QXPDFBuffer();
  if (decoded_) {
    if (info && data_->size() > 0) {
      const auto params = collectDecodeParms(context);
      for (size_t i = 0; i < filters_.size(); ++i) {
        context->classifyFilter(filters_[i], i < params.size() ? params[i].get() : nullptr, info);
      }
    }
    return data_.get();
  }
  // Set before any filter runs: they change data_ in place, so a second try after a failure would
  // start from partly decoded bytes.
  decoded_ = true;
  if (dict_) {
    QXPDFObjectPtr subtype = context->getDictionaryValue(dict_, QXPDFN_Subtype);
    if (subtype && subtype->getPDFName() == QXPDFN_Image) {
      // An image keeps its undecoded bytes in rawCopy_, and the filters work on a clone.
      rawCopy_ = data_;
      data_ = rawCopy_->clone();
    }
  }
  const auto params = collectDecodeParms(context);
  // Filters without parameters that stream into one another are decoded as one chain, so that
  // no stage's output but the last one's is ever held whole.
  const bool bare =
      std::all_of(params.begin(), params.end(), [](const QXPDFObjectPtr& p) { return !p || p->isNull(); });
  // No parameters at all, or only nulls, count as bare; a single real dictionary sends the whole
  // stream through the loop below, one filter at a time.
  if (filters_.size() > 1 && data_->size() > 0 && bare &&
      std::all_of(filters_.begin(), filters_.end(), QXPDFStreamFilters::streams)) {
    if (!context->applyFilterChain(filters_, *data_, info, getPosition())) {
      status = 1096;
      failed_ = true;
    }
    return data_.get();
  }
  for (size_t i = 0; i < filters_.size(); ++i) {
    QXPDFObjectImpl* p = i < params.size() ? params[i].get() : nullptr;
    if (p && p->isNull()) p = nullptr;
    if (!context->applyFilter(filters_[i], *data_, p, info, getPosition())) {
      status = 1096;
      failed_ = true;
      // The next filter expects this one's finished output, so the rest are not run.
      break;
    }
  }
  return data_.get();
}

}  // namespace QXPDFNS
