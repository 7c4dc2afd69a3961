// Where the readers of a document report problems: errors are thrown, warnings go to
// the application's listener, which may ask to stop.
#pragma once
#include <cstdint>
#include <string>

#include "corelib/qxname.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

typedef bool (*QXPDFErrorListener)(const QXPDFError& warning, void* userData);

class QXPDFReporter {
public:
  // State bits of a document that the readers consult.
  static constexpr uint32_t STRICT_CHECKING = 0x2000;
  static constexpr uint32_t WARNINGS_OFF = 0x4000;

  QXPDFReporter(QXPDFErrorListener listener = nullptr, void* userData = nullptr);
  virtual ~QXPDFReporter() = default;

  void setErrorListener(QXPDFErrorListener listener, void* userData);

  uint32_t getStateFlags() const { return flags_; }
  void setStateFlag(uint32_t bits, bool on) { flags_ = on ? (flags_ | bits) : (flags_ & ~bits); }
  bool isStrictChecking() const { return (flags_ & STRICT_CHECKING) != 0; }
  bool isWarningsOff() const { return (flags_ & WARNINGS_OFF) != 0; }

  // 0: nothing; 1..1023: thrown; otherwise the listener (unless warnings are off).
  int32_t report(const QXPDFError& error);

  int32_t reportError(int32_t code, int32_t position);
  int32_t reportError(int32_t code, int32_t position, int64_t i1, int64_t i2);
  int32_t reportError(int32_t code, int32_t position, int64_t i1, QXPDFName n1);
  int32_t reportError(int32_t code, int32_t position, int64_t i1, QXPDFName n1, QXPDFName n2);
  int32_t reportError(int32_t code, int32_t position, int64_t i1, QXPDFName n1,
                      const UnicodeString& s);
  int32_t reportError(int32_t code, int32_t position, const QXCommonNS::QXName& name);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1, int32_t i);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1, float f);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1, QXPDFName n2);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1, const QXCommonNS::QXName& q);
  int32_t reportError(int32_t code, int32_t position, QXPDFName n1, const UnicodeString& s);
  int32_t reportError(int32_t code, int32_t position, const UnicodeString& s1,
                      const UnicodeString& s2);
  // The bytes are quoted as a literal string with octal escapes.
  int32_t reportError(int32_t code, int32_t position, const std::string& bytes);

  int32_t reportNotImplemented(const char* what);
  // Errors 213 to 223 become their warning twins; any other error is thrown again.
  void reportAsWarning(const QXPDFError& error);

  // Decimal text of an integer, as messages write numbers.
  static UnicodeString decimal(int64_t value);

private:
  // Whether a report of the code would reach no one (a warning, with no listener or warnings
  // off): its message is then not made.
  bool unheard(int32_t code) const;
  QXPDFErrorListener listener_;
  void* userData_;
  uint32_t flags_ = 0;
};

}  // namespace QXPDFNS
