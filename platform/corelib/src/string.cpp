// Code-page conversion of QXCStr through ICU converters.
#include "corelib/qxstring.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/ucnv.h>

namespace QXCommonNS {

const UnicodeString QXEmptyString::EMPTY_VALUE;

namespace {
UnicodeString makeBogus() {
  UnicodeString s;
  s.setToBogus();
  return s;
}

const char* effectiveCodePage(const char* codePage) {
  return (codePage && *codePage) ? codePage : QXCStr::getDefaultCodePage();
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(const char* codePage) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(effectiveCodePage(codePage), &status);
  if (U_FAILURE(status)) {
    if (c) ucnv_close(c);
    return ConverterPtr();
  }
  return ConverterPtr(c);
}

// A converter for the code page, opened once a thread and reset for each use: opening
// one is most of converting a short string. Null for an unknown code page.
UConverter* keptConverter(const char* codePage) {
  thread_local std::map<std::string, ConverterPtr, std::less<>> kept;
  const std::string_view name = effectiveCodePage(codePage);
  auto it = kept.find(name);
  if (it == kept.end()) {
    if (kept.size() >= 64) kept.clear();
    it = kept.emplace(std::string(name), openConverter(codePage)).first;
  }
  if (it->second) ucnv_reset(it->second.get());
  return it->second.get();
}
}  // namespace

const UnicodeString QXBogusString::BOGUS_VALUE = makeBogus();

const char* QXCStr::getDefaultCodePage() { return "UTF-8"; }

bool QXCStr::isKnownCodePage(const char* codePage) { return static_cast<bool>(openConverter(codePage)); }

std::string QXCStr::toBytes(const UnicodeString& text, const char* codePage) {
  std::string out;
  if (text.isBogus() || text.isEmpty()) return out;
  // UTF-8 as the converter writes it (a lone surrogate as U+FFFD), without one.
  const char* cp = effectiveCodePage(codePage);
  if (std::strcmp(cp, "UTF-8") == 0 || std::strcmp(cp, "utf-8") == 0) return text.toUTF8String(out);
  UConverter* const conv = keptConverter(codePage);
  if (!conv) return out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t need = ucnv_fromUChars(conv, nullptr, 0, text.getBuffer(), text.length(), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
  out.resize(static_cast<size_t>(need));
  status = U_ZERO_ERROR;
  ucnv_reset(conv);
  int32_t got = ucnv_fromUChars(conv, out.data(), need + 1, text.getBuffer(), text.length(), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    out.clear();
    return out;
  }
  out.resize(static_cast<size_t>(got));
  return out;
}

UnicodeString QXCStr::fromBytes(const char* bytes, size_t length, const char* codePage) {
  UnicodeString out;
  if (!bytes || length == 0) return out;
  if (length > static_cast<size_t>(INT32_MAX / 2)) return out;
  UConverter* const conv = keptConverter(codePage);
  if (!conv) return out;
  UErrorCode status = U_ZERO_ERROR;
  int32_t need = ucnv_toUChars(conv, nullptr, 0, bytes, static_cast<int32_t>(length), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
  if (need <= 0) return out;
  ucnv_reset(conv);
  status = U_ZERO_ERROR;
  UChar* buf = out.getBuffer(need + 1);
  if (!buf) return out;
  int32_t got = ucnv_toUChars(conv, buf, need + 1, bytes, static_cast<int32_t>(length), &status);
  out.releaseBuffer(U_SUCCESS(status) ? got : 0);
  return out;
}

QXCStr::QXCStr(const char* bytes, const char* codePage)
    : UnicodeString(fromBytes(bytes, bytes ? std::strlen(bytes) : 0, codePage)) {}

QXCStr::QXCStr(const char* bytes, size_t length, const char* codePage)
    : UnicodeString(fromBytes(bytes, length, codePage)) {}

QXCStr::QXCStr(const std::string& bytes, const char* codePage)
    : UnicodeString(fromBytes(bytes.data(), bytes.size(), codePage)) {}

bool QXCStr::setBytes(const char* bytes, size_t length, const char* codePage) {
  if (!isKnownCodePage(codePage)) {
    UnicodeString::remove();
    return false;
  }
  UnicodeString::operator=(fromBytes(bytes, length, codePage));
  return true;
}

const std::string& QXCStr::getStdString(const char* codePage) const {
  const char* cp = effectiveCodePage(codePage);
  const UnicodeString& self = *this;
  if (cacheValid_ && cacheCodePage_ == cp && cacheText_ == self && cacheText_.isBogus() == self.isBogus())
    return cacheBytes_;
  cacheBytes_ = toBytes(self, cp);
  cacheCodePage_ = cp;
  cacheText_ = self;
  cacheValid_ = true;
  return cacheBytes_;
}

}  // namespace QXCommonNS
