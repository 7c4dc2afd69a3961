// Side and side-specific property name rules on plain strings and indexes.
#pragma once
#include <unicode/unistr.h>

namespace QelCommon::side_rules {

constexpr int kNoSide = -1;
constexpr int kBefore = 0, kAfter = 1, kStart = 2, kEnd = 3;
constexpr int kTop = 4, kBottom = 5, kLeft = 6, kRight = 7;

// "before" ... "right" for 0 to 7, the empty string otherwise.
const icu::UnicodeString& sideText(int side);
int sideFromText(const icu::UnicodeString& text);

inline bool isRelative(int side) { return side >= kBefore && side <= kEnd; }
inline bool isAbsolute(int side) { return side >= kTop && side <= kRight; }

// Writing modes are indexes 0 to 7; any other index is no mode.
int toAbsolute(int side, int mode);
int toRelative(int side, int mode);
inline bool isVerticalMode(int mode) { return mode >= 0 && mode <= 7 && (mode & 2) != 0; }

int opposite(int side);
int rotate(int side, int degrees);

// Property name for a side and a base ("border-width", "margin", ...); empty when not allowed.
icu::UnicodeString concatName(int side, const icu::UnicodeString& base);
int sideFromName(const icu::UnicodeString& name);
icu::UnicodeString baseFromName(const icu::UnicodeString& name);
icu::UnicodeString toRelativeName(const icu::UnicodeString& name, int mode);
icu::UnicodeString toAbsoluteName(const icu::UnicodeString& name, int mode);

}  // namespace QelCommon::side_rules
