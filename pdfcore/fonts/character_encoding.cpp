// Simple fonts' encodings: /Encoding names and dictionaries with /Differences.
#include <algorithm>

#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdfobjectimpl.h"
#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {

// Maps the one-byte codes of a simple font to glyph names, Unicode and glyph procedures. read
// fills the object from an /Encoding value: a name sets just the base encoding, a dictionary can
// add runs of /Differences, sorted so that getDifferenceName can search by halving. toUnicode asks
// the differences first and the base encoding after. When read is given charProcs, it also gathers
// decoded streams by glyph name for getGlyphProcedure. Copying goes through the assignment
// operator, which duplicates the runs and the map but not the buffers the map points to.
QXPDFCharacterEncoding::QXPDFCharacterEncoding(const QXPDFCharacterEncoding& other) { *this = other; }

QXPDFCharacterEncoding& QXPDFCharacterEncoding::operator=(const QXPDFCharacterEncoding& other) {
  if (this == &other) return *this;
  base_ = other.base_;
  baseAtom_ = other.baseAtom_;
  differences_.reset(other.differences_ ? new std::vector<DifferenceRun>(*other.differences_) : nullptr);
  procedures_.reset(other.procedures_ ? new std::map<std::string, QXPtr<QXPDFBuffer>>(*other.procedures_) : nullptr);
  return *this;
}

// A run covers the codes from first up to first plus its name count: first 65 with three names
// covers 65 to 67, and code 66 gives names[1]. The pointer leads into the stored string, so it
// lasts only as long as differences_ is unchanged.
const char* QXPDFCharacterEncoding::getDifferenceName(uint8_t code) const {
  if (!differences_) return nullptr;
  const std::vector<DifferenceRun>& runs = *differences_;
  size_t lo = 0, hi = runs.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const DifferenceRun& r = runs[mid];
    if (code < r.first) {
      hi = mid;
    } else if (static_cast<size_t>(code) < r.first + r.names.size()) {
      return r.names[code - r.first].c_str();
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

wchar_t QXPDFCharacterEncoding::toUnicode(uint8_t code) const {
  if (const char* name = getDifferenceName(code)) return charname2unicode(name);
  if (base_.isEmpty()) return 0xFFFF;
  return encodingToUnicode(code, baseAtom_);
}

QXPtr<QXPDFBuffer> QXPDFCharacterEncoding::getGlyphProcedure(const std::string& name) const {
  if (!procedures_) return nullptr;
  auto it = procedures_->find(name);
  return it == procedures_->end() ? nullptr : it->second;
}

// Problems in the value are reported, if there is a reporter, and the result is still true. A null
// value leaves the encoding as it was.
bool QXPDFCharacterEncoding::read(QXPDFReadContext& context, const QXPDFObjectImpl* value,
                                  const QXPDFObjectDictionary* charProcs) {
  QXPDFReporter* reporter = context.getReporter();
  if (!value) return true;
  if (!value->isDictionary()) {
    setBaseEncoding(value->getQXName());
    return true;
  }
  const auto* dict = static_cast<const QXPDFObjectDictionary*>(value);
  const int32_t pos = static_cast<int32_t>(dict->getPosition());
  QXPDFObjectPtr type = context.getDictionaryValue(dict, QXPDFN_Type);
  if (!type || type->getPDFName() != QXPDFName(QXPDFN_Encoding)) {
    if (reporter) reporter->reportError(1068, pos, QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_Encoding));
  }
  QXPDFObjectPtr base = context.getDictionaryValue(dict, QXPDFN_BaseEncoding);
  if (base && base->isName()) setBaseEncoding(base->getQXName());

  QXPDFObjectPtr diffs = context.getDictionaryValue(dict, QXPDFN_Differences);
  if (!diffs || !diffs->isArray()) return true;
  const auto* array = static_cast<const QXPDFObjectArray*>(diffs.get());
  differences_.reset(new std::vector<DifferenceRun>());
  std::vector<std::string> newNames;
  if (charProcs) procedures_.reset(new std::map<std::string, QXPtr<QXPDFBuffer>>());
  int i = 0;
  // The array is a code followed by names for it and the codes after it: [65 /A /B 97 /a] gives a
  // run at 65 with two names and a run at 97 with one.
  while (i < array->size()) {
    QXPDFObjectPtr first = context.getArrayElement(array, i);
    if (!first || !first->isInteger()) {
      if (reporter) reporter->reportError(1088, static_cast<int32_t>(array->getPosition()), int64_t(i), int64_t(0));
      // Without a code the names that follow have no place, so reading ends here; the runs before
      // it are kept.
      break;
    }
    DifferenceRun run;
    const int32_t code = first->getInteger();
    ++i;
    for (; i < array->size(); ++i) {
      QXPDFObjectPtr name = context.getArrayElement(array, i);
      if (!name || !name->isName()) break;
      std::string glyph = name->getString();
      // emplace succeeds only for a name not seen before, so a glyph listed twice has its stream
      // decoded once.
      if (procedures_ && procedures_->emplace(glyph, nullptr).second) newNames.push_back(glyph);
      run.names.push_back(std::move(glyph));
    }
    // Tested after the names were consumed, so that continue lands on the next code and not on a
    // name.
    if (code < 0 || code > 255) {
      if (reporter) reporter->reportError(1113, static_cast<int32_t>(first->getPosition()), int64_t(code), int64_t(0));
      continue;
    }
    run.first = static_cast<uint8_t>(code);
    differences_->push_back(std::move(run));
  }
  std::sort(differences_->begin(), differences_->end(),
            [](const DifferenceRun& a, const DifferenceRun& b) { return a.first < b.first; });
  for (const std::string& glyph : newNames) {
    QXPDFObjectPtr proc = charProcs->get(QXCommonNS::QXName(UnicodeString::fromUTF8(glyph)));
    proc = context.resolve(proc);
    // A glyph without a usable stream keeps the null entry made for it above.
    if (!proc || !proc->isStream()) continue;
    auto* stream = static_cast<QXPDFObjectStream*>(proc.get());
    if (QXPDFBuffer* data = stream->getDecodedStream(&context)) (*procedures_)[glyph] = data;
  }
  return true;
}

}  // namespace QXPDFNS
