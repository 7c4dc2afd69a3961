// Copies of picture and ink data files, shared by the stores and the copy
// buffer, and their files written out from the package they were read from.
#pragma once
#include <iosfwd>
#include <string>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"

struct CPWPackedEntry;

namespace storefiles {

// Copies the whole rest of the stream into the file (created or emptied);
// false on any read or write failure.
bool CopyStreamToFile(std::istream& in, const std::string& path);
bool CopyFile(const std::string& from, const std::string& to);

}  // namespace storefiles
