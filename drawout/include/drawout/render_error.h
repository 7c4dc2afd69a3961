// Render errors: the message of each code, and the three ways to raise one.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "drawout/drawout_api.h"
#include "layengine/formatter.h"

namespace QelRender {

// Numbers the render errors and declares the functions that turn a number, with up to two texts
// and a detail number, into a message or a raised error. The raising functions differ in what
// happens to the caller: two never come back, while the pushing one returns and leaves the caller
// to carry on. Each value is written out, with gaps between runs, so adding a code does not shift
// the others. Codes are passed as plain int32_t, so the compiler does not check that a number is
// listed here.
enum QLErrorCodeRENDER : int32_t {
  RENDER_PRINT_CANCELED = 16385,
  RENDER_PRINTER_NOT_FOUND = 16386,
  RENDER_STARTPAGE_FAILED = 16387,
  RENDER_ENDPAGE_FAILED = 16388,
  RENDER_PDF_OUTPUT = 16390,
  RENDER_PDF_FONT_EMBEDDING = 16391,
  RENDER_PDF_ENCRYPTION = 16392,
  RENDER_TEXT_OPEN = 16393,
  RENDER_TEXT_WRITE = 16394,
  RENDER_TEXT_ENCODE = 16395,
  RENDER_LINEARIZER_RENAME = 16398,
  RENDER_LINEARIZER_OPEN = 16399,
  RENDER_LINEARIZER = 16400,
  RENDER_RASTERIZATION = 16401,
  RENDER_PDF_VERSION = 16403,
  RENDER_POSTSCRIPT = 16404,
  RENDER_ENCODING = 16407,
  RENDER_XPS = 16408,
  RENDER_FLASH = 16410,
  RENDER_MODCA = 16412,
  RENDER_QXPDF = 16413,
  RENDER_ATTACHMENT_NAME = 16897,
  RENDER_ATTACHMENT_MISSING = 16898,
  RENDER_IMAGE_EMBED = 16900,
  RENDER_NO_ICC = 16901,
  RENDER_QXPDF_ERROR = 16902,
  RENDER_QXPDF_WARNING = 16903,
  RENDER_BLEND_MODE = 16904,
  RENDER_SHADING_TYPE = 16905,
  RENDER_SOFT_MASK = 16906,
  RENDER_NO_TRANSPARENCY = 16907,
  RENDER_PDF_WARNING = 16908,
  RENDER_PDF_IMPORT = 16909,
  RENDER_BLEND_NOT_ALLOWED = 16915,
  RENDER_PRINTER_BIN = 17281,
  RENDER_PRINTER_DUPLEX = 17282,
  RENDER_FLASH_INFO = 17283,
  RENDER_QXPDF_INFO = 17284,
  RENDER_FIELD_TOO_LONG = 17285,
  RENDER_FIELD_INVALID = 17286,
  RENDER_FIELD_FORMAT = 17287,
  RENDER_POSTSCRIPT_INFO = 17288,
};

// Neither s nor t has a default here: with defaults, a call giving only the code would match both
// overloads and be ambiguous.
DRAWOUT_API icu::UnicodeString makeErrorMessage(int32_t code, const icu::UnicodeString& s,
                                                const icu::UnicodeString& t, int32_t detail = 0);
// An integer as third argument selects this overload: (RENDER_XPS, name, 5) means code 16408, one
// text, detail 5. To give a detail without a text, pass an empty string first.
DRAWOUT_API icu::UnicodeString makeErrorMessage(int32_t code, const icu::UnicodeString& s = icu::UnicodeString(),
                                                int32_t detail = 0);
// Throws the error.
[[noreturn]] DRAWOUT_API void throwError(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t,
                                         int32_t detail = 0);
// Being [[noreturn]], it can end a function that has a result without a return statement after it.
[[noreturn]] DRAWOUT_API void throwError(int32_t code, const icu::UnicodeString& s = icu::UnicodeString(),
                                         int32_t detail = 0);
// Raises the error through the common library's fatal-error operation.
[[noreturn]] DRAWOUT_API void issueError(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t,
                                         int32_t detail = 0);
// The definition must not return on any path, even if the operation it calls did; returning from a
// [[noreturn]] function is undefined behaviour.
[[noreturn]] DRAWOUT_API void issueError(int32_t code, const icu::UnicodeString& s = icu::UnicodeString(),
                                         int32_t detail = 0);
// Hands the error to the formatter's list and returns.
DRAWOUT_API void pushError(QelEngine::Formatter* formatter, int32_t code, const icu::UnicodeString& s,
                           const icu::UnicodeString& t, int32_t detail = 0);
// Not [[noreturn]]: execution goes on after the call, so the caller itself must skip or replace
// the failed step.
DRAWOUT_API void pushError(QelEngine::Formatter* formatter, int32_t code,
                           const icu::UnicodeString& s = icu::UnicodeString(), int32_t detail = 0);

}  // namespace QelRender
