/*
 * Provides the library's common base: reference counting, the library lock, message formatting and
 * a string that caches a narrow copy of itself. That string remembers the text it last converted
 * and the code page it used. Reading the narrow copy compares both with the present state and
 * converts again if they no longer fit.
 */
#include <unicode/msgfmt.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

namespace {
// The library lock; made before any caller can run, as a function-local static it also
// exists for callers running during other libraries' start-up.
QLLock& libraryLock() {
  static QLLock* lock = new QLLock;  // kept to process exit: guards may be made during unload
  return *lock;
}
}  // namespace

QLObjectBase::~QLObjectBase() = default;
QLRCObject::~QLRCObject() = default;

QLLock QLRCObject::s_lock;
const QLEmptyString QLEmptyString::EMPTY_VALUE;
const QLBogusString QLBogusString::BOGUS_VALUE;

int32_t QLRCObject::release() const {
  // The new count is kept in a local because the object, and m_refCount with it, may be gone
  // before the return. The atomic subtraction lets only one thread see the count reach 0.
  const int32_t n = m_refCount.fetch_sub(1) - 1;
  if (n < 1) delete this;
  return n;
}

QLMutex::QLMutex() : m_lock(&libraryLock()) { lock(); }

int32_t QLMutex::interlockedIncrement(int32_t& value) {
  return std::atomic_ref<int32_t>(value).fetch_add(1) + 1;
}

int32_t QLMutex::interlockedDecrement(int32_t& value) {
  return std::atomic_ref<int32_t>(value).fetch_sub(1) - 1;
}

QLMessage::QLMessage(const UnicodeString& pattern, const UnicodeString& text0, const UnicodeString& text1,
                     const UnicodeString& text2, const UnicodeString& text3) {
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format(pattern, icu::Locale::getDefault(), status);
  // After a bad pattern or a failed format, m_text keeps its initial value.
  if (U_FAILURE(status)) return;
  const icu::Formattable args[] = {text0, text1, text2, text3};
  icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
  UnicodeString result;
  format.format(args, 4, result, pos, status);
  if (U_SUCCESS(status)) m_text = result;
}

QLCStr::QLCStr(const char* narrow) {
  if (narrow) {
    UnicodeString::operator=(UnicodeString::fromUTF8(narrow));
    // The given bytes are kept as they are, so narrow returns them unchanged until the text
    // changes or another conversion runs.
    m_narrow = narrow;
  }
  m_snapshot = *this;
}

QLCStr::QLCStr(const QLCStr& other)
    : UnicodeString(other), m_narrow(other.m_narrow), m_snapshot(other.m_snapshot) {
  if (other.m_codePage) m_codePage = strdup(other.m_codePage);
}

QLCStr& QLCStr::operator=(const QLCStr& other) {
  // Self-assignment would otherwise free m_codePage and then duplicate the freed string.
  if (this == &other) return *this;
  UnicodeString::operator=(other);
  m_narrow = other.m_narrow;
  m_snapshot = other.m_snapshot;
  std::free(m_codePage);
  m_codePage = other.m_codePage ? strdup(other.m_codePage) : nullptr;
  return *this;
}

QLCStr::~QLCStr() { std::free(m_codePage); }

const std::string& QLCStr::narrow() {
  // A set m_codePage means the cached bytes are in that encoding, so they are redone as UTF-8 even
  // if the text is the same.
  if (m_codePage || m_snapshot != *this) convertNarrow(nullptr);
  return m_narrow;
}

std::string QLCStr::convertNarrow(const char* codePage) {
  std::string out;
  if (!codePage) {
    toUTF8String(out);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(codePage, &status), ucnv_close);
    if (U_SUCCESS(status)) {
      const int32_t need = extract(nullptr, 0, conv.get(), status);
      // The sizing call reports a buffer overflow by design, so status must be cleared or the
      // second extract would do nothing. The extra byte is room for the terminator.
      status = U_ZERO_ERROR;
      out.resize(static_cast<size_t>(need) + 1);
      const int32_t got = extract(out.data(), need + 1, conv.get(), status);
      out.resize(U_SUCCESS(status) ? static_cast<size_t>(got) : 0);
    }
  }
  m_narrow = out;
  std::free(m_codePage);
  m_codePage = codePage ? strdup(codePage) : nullptr;
  m_snapshot = *this;
  return m_narrow;
}

}  // namespace QelCommon
