// The creator's message table and its fatal-error throw.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"

namespace SVGCreatorNS {

enum SVGMessageCode : uint16_t {
  MSG_FONT_NAME = 16404,
  MSG_ENCODE_BUFFER = 16405,
  MSG_POP_EMPTY = 16406,
  MSG_POP_KIND = 16407,
  MSG_NULL_TREE = 16408,
  MSG_OUTPUT_PATH = 16410,
  MSG_COPY_URI = 16411,
  MSG_COPY_URI_ABSOLUTE = 16412,
  MSG_COPY_URI_MISSING = 16413,
  MSG_OUTPUT_CREATE = 16414,
  MSG_IMAGE_LOAD = 16417,
  MSG_IMAGE_READ = 16418,
  MSG_COPY_CREATE = 16419,
  MSG_NOT_RASTER = 16420,
  MSG_NOT_SUPPORTED = 16421,
  MSG_NO_ALTERNATIVE = 16423,
  MSG_SIZE_EXCEEDED = 16424,
  MSG_HEIGHT_EXCEEDED = 16425,
  MSG_PAGES_EXCEEDED = 16426,
  MSG_TINY_CLIP = 16428,
  MSG_TINY_GRADIENT = 16429,
  MSG_TINY_MASK = 16430,
  MSG_TINY_PATTERN = 16431,
};

// The message of a code, with the inserted text in parentheses where the code has one.
icu::UnicodeString messageText(int code, const icu::UnicodeString& inserted = icu::UnicodeString());
// Throws a QXError with the code and its message.
[[noreturn]] void throwCreatorError(int code, const icu::UnicodeString& inserted = icu::UnicodeString());
// A non-fatal error of an error code carrying the text of a message code.
QXCommonNS::QXError makePushedError(int errorCode, int messageCode,
                                    const icu::UnicodeString& inserted = icu::UnicodeString());

}  // namespace SVGCreatorNS
