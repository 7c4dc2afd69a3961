// The program's own string table: the Japanese texts of its messages, menus and
// code tables, compiled in and found by resource identifier.
#pragma once
#include <unicode/unistr.h>

#include <string>

// The text of a resource identifier, or an empty text when the table has none.
icu::UnicodeString FormpenLoadString(unsigned int id);
// Whether the table holds the identifier (an empty text is a text too).
bool FormpenHasString(unsigned int id);
// Why a file or folder could not be used (an errno), in the program's words.
icu::UnicodeString FormpenErrorReason(int error);
// The same for a failed write, naming the link when a link was refused.
icu::UnicodeString FormpenWriteFailureReason(int error, const std::string& refusedLink);
