// Character rules of URI texts: schemes, the URI character set, escaping and unescaping.
#pragma once

#include <unicode/unistr.h>

namespace QelCommon::uri_text {

using icu::UnicodeString;

bool hasScheme(const UnicodeString& s);
bool inUriSet(char16_t c);
bool isValidUriText(const UnicodeString& s);
bool startsWithDrive(const UnicodeString& s);
bool startsWithIgnoreCase(const UnicodeString& s, const char16_t* prefix);
UnicodeString escape(const UnicodeString& s);
UnicodeString unescape(const UnicodeString& s);

}  // namespace QelCommon::uri_text
