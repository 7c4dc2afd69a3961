// Common declarations of the PDF object library (namespace QXPDFNS).
#pragma once
#include <cstdint>

#include "corelib/qxobject.h"

namespace QXPDFNS {

using icu::UnicodeString;
using QXCommonNS::QXPtr;
using QXCommonNS::QXRCObject;

// The 8-bit code page of texts that carry no encoding of their own (names that are
// no UTF-8, keyword bytes, date strings, messages quoting bytes). A process setting,
// "cp932" unless changed; set it before documents are read.
const char* getDefaultCodePage();
void setDefaultCodePage(const char* codePage);

}  // namespace QXPDFNS
