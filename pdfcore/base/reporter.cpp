/*
 * Decides whether an error is thrown, passed to the document's listener or dropped. Each
 * reportError overload first asks unheard(), then turns its arguments into text, builds a
 * QXPDFError and hands it to report(). Codes 1 to 1023 are thrown, and other nonzero codes go to
 * the listener, which can halt the work by returning true. The listener and its user data form one
 * pair, read and replaced under a shared lock.
 */
#include "pdfcore/qxpdfreporter.h"

#include "corelib/qxlock.h"
#include "corelib/qxstring.h"
#include "corelib/qxutil.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {
namespace {
// Guards the listeners of every document; taken only to read or replace them.
QXCommonNS::QXLock& listenerLock() {
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock();
  return *lock;
}
}  // namespace

QXPDFReporter::QXPDFReporter(QXPDFErrorListener listener, void* userData)
    : listener_(listener), userData_(userData) {}

void QXPDFReporter::setErrorListener(QXPDFErrorListener listener, void* userData) {
  // Both fields change under one lock, so report() cannot pair a new listener with the old user
  // data.
  QXCommonNS::QXMutex guard(listenerLock());
  listener_ = listener;
  userData_ = userData;
}

// Returning at all means the caller may go on, and the value is the code itself. Code 0 means no
// error and is ignored.
int32_t QXPDFReporter::report(const QXPDFError& error) {
  const int32_t c = error.code;
  if (c == 0) return 0;
  if (c >= 1 && c <= 1023) throw error;
  if (isWarningsOff()) return c;
  // The listener is called without the lock: a listener that works on another
  // document must not wait for this one's reporter, nor hold up every document.
  QXPDFErrorListener listener;
  void* userData;
  {
    // Once this scope ends the copied pair is used without the lock, so a listener just replaced
    // can still be called one last time. Its user data has to outlive reports already under way.
    QXCommonNS::QXMutex guard(listenerLock());
    listener = listener_;
    userData = userData_;
  }
  // Having no listener counts as permission to continue. A true answer becomes error 1, which
  // unwinds the caller like any thrown error.
  const bool stop = listener ? listener(error, userData) : false;
  if (stop) throw QXPDFError(1, 0);
  return c;
}

// Tells the overloads when formatting a message would be wasted work. Codes up to 1023 must answer
// false, otherwise reportError would return quietly instead of throwing. The answer is only a
// hint: report() reads the listener again for itself.
bool QXPDFReporter::unheard(int32_t code) const {
  if (code <= 1023) return false;
  if (isWarningsOff()) return true;
  QXCommonNS::QXMutex guard(listenerLock());
  return listener_ == nullptr;
}

UnicodeString QXPDFReporter::decimal(int64_t value) {
  return QXCommonNS::QXUtil::formatNumber(value, u"1", UnicodeString(), 0);
}

int32_t QXPDFReporter::reportError(int32_t code, int32_t pos) {
  // The early return gives the same code that report() would, so callers see no difference. The
  // other overloads follow this pattern and differ only in how they turn arguments into text;
  // their order fixes which placeholder each one fills.
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, int64_t i1, int64_t i2) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, decimal(i1), decimal(i2)));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, int64_t i1, QXPDFName n1) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, decimal(i1), n1.toQXString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, int64_t i1, QXPDFName n1, QXPDFName n2) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, decimal(i1), n1.toQXString(), n2.toQXString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, int64_t i1, QXPDFName n1,
                                   const UnicodeString& s) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, decimal(i1), n1.toQXString(), s));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, const QXCommonNS::QXName& name) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, name.toString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1, int32_t i) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString(), QXCommonNS::QXUtil::toString(i)));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1, float f) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString(), QXCommonNS::QXUtil::toString(static_cast<double>(f))));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1, QXPDFName n2) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString(), n2.toQXString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1, const QXCommonNS::QXName& q) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString(), q.toString()));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, QXPDFName n1, const UnicodeString& s) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, n1.toQXString(), s));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, const UnicodeString& s1,
                                   const UnicodeString& s2) {
  if (unheard(code)) return code;
  return report(QXPDFError(code, pos, s1, s2));
}
int32_t QXPDFReporter::reportError(int32_t code, int32_t pos, const std::string& bytes) {
  if (unheard(code)) return code;
  const std::string escaped = escapeStringLiteral(bytes, ESCAPE_OCTAL);
  return report(QXPDFError(code, pos, QXCommonNS::QXCStr::fromBytes(escaped.data(), escaped.size(),
                                                                    getDefaultCodePage())));
}

// A null text is reported as an empty one. The code is returned whenever reportError comes back
// without throwing.
int32_t QXPDFReporter::reportNotImplemented(const char* what) {
  reportError(QXPDFErrorNotImplemented, 0, std::string(what ? what : ""));
  return QXPDFErrorNotImplemented;
}

// Lets a caller downgrade certain fatal errors so that work can continue. Any code outside 213 to
// 223 is reported unchanged, so another one below 1024 is still thrown.
void QXPDFReporter::reportAsWarning(const QXPDFError& error) {
  static const int32_t kTwins[] = {1131, 1063, 1040, 1041, 1062, 1044, 1066, 1067, 1068, 1088, 1083};
  if (error.code >= 213 && error.code <= 223) {
    QXPDFError warning = error;
    // The table is indexed by distance from 213, so 217 takes entry 4 and becomes 1062. Its eleven
    // entries must match the range tested above. Only the code changes: the message keeps the
    // wording of the original error.
    warning.code = kTwins[error.code - 213];
    report(warning);
    return;
  }
  report(error);
}

}  // namespace QXPDFNS
