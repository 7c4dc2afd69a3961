// Small conversions between PDF bytes and text.
#pragma once
#include <cstdint>
#include <string>

#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

UnicodeString decodeUTF16BE(const std::string& bytes);
bool isSevenBit(const unsigned char* bytes, int32_t length);
// Strict: every multi-byte sequence complete and well formed (no overlongs,
// surrogates or values above U+10FFFF).
bool isUTF8(const unsigned char* bytes, int32_t length);

enum { ESCAPE_OCTAL = 1, ESCAPE_PARENTHESES = 2 };
std::string escapeStringLiteral(const std::string& bytes, int32_t flags);
// Seconds east of Greenwich of the local standard time.
int32_t getLocalTimeOffset();

}  // namespace QXPDFNS
