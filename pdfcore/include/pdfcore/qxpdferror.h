// Errors and warnings of the PDF object library, and their messages.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

// 0 no error; 1 to 1023 errors (thrown); from 1024 warnings (to the listener).
enum QXPDFErrorCode : int32_t {
  QXPDFErrorNone = 0,
  QXPDFErrorInterrupt = 1,
  QXPDFErrorPasswordRequired = 2049,
  QXPDFErrorPasswordIncorrect = 2050,
  QXPDFErrorNotImplemented = 2999,
};

class QXPDFError {
public:
  QXPDFError(int32_t code, intptr_t position, const UnicodeString& a1 = UnicodeString(),
             const UnicodeString& a2 = UnicodeString(), const UnicodeString& a3 = UnicodeString(),
             const UnicodeString& a4 = UnicodeString());

  int32_t getCode() const { return code; }
  const UnicodeString& getMessage() const { return message; }
  int32_t getPosition() const { return static_cast<int32_t>(position); }

  int32_t code;
  UnicodeString message;
  intptr_t position;
};

// The message of a code: its template filled with the position and up to three texts.
UnicodeString formatErrorMessage(int32_t position, int32_t code, const UnicodeString& a1,
                                 const UnicodeString& a2, const UnicodeString& a3);

}  // namespace QXPDFNS
