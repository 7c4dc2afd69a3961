// Diagnostics of the font configuration file: each problem is one numbered
// QXError with a fixed English message, thrown at once.
#pragma once
#include <unicode/unistr.h>

#include "corelib/qxerror.h"

namespace QXFontService_NS {

enum FS_ConfigDiagnostic : int {
  FS_CONFIG_MODULE_ERROR = 1024,
  FS_CONFIG_NOT_SPECIFIED = 1025,
  FS_CONFIG_FILE_NOT_FOUND = 1026,
  FS_CONFIG_NO_FONT_FOLDER = 1027,
  FS_CONFIG_UNEXPECTED_START = 1028,
  FS_CONFIG_UNEXPECTED_END = 1029,
  FS_CONFIG_INVALID_VALUE = 1030,
  FS_CONFIG_EMPTY_VALUE = 1031,
  FS_CONFIG_NOT_A_FILE = 1032,
  FS_CONFIG_RELATIVE_PATH = 1033,
  FS_CONFIG_ALREADY_REGISTERED = 1034,
  FS_CONFIG_BAD_EXTENSION = 1035,
  FS_CONFIG_NOT_BASE_NAME = 1036,
  FS_CONFIG_NOT_AN_INTEGER = 1037,
};

// The error of a code with its placeholders filled; a code outside the table
// gives 1024 with the code in its message.
QXCommonNS::QXError makeConfigDiagnostic(int code, const icu::UnicodeString& a0 = icu::UnicodeString(),
                                         const icu::UnicodeString& a1 = icu::UnicodeString(),
                                         const icu::UnicodeString& a2 = icu::UnicodeString(),
                                         const icu::UnicodeString& a3 = icu::UnicodeString());

[[noreturn]] void throwConfigDiagnostic(int code, const icu::UnicodeString& a0 = icu::UnicodeString(),
                                        const icu::UnicodeString& a1 = icu::UnicodeString(),
                                        const icu::UnicodeString& a2 = icu::UnicodeString(),
                                        const icu::UnicodeString& a3 = icu::UnicodeString());

}  // namespace QXFontService_NS
