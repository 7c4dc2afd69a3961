// File helpers of the tray's nodes.
#pragma once
#include <string>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

namespace traymodel {

std::string Narrow(const icu::UnicodeString& s);
// The whole file copied over target (target replaced whole or not at all).
bool CopyWholeFile(const icu::UnicodeString& from, const icu::UnicodeString& to);
bool FileExists(const icu::UnicodeString& path);
// A bitmap file of at most 32 pixels a side of the picture (or of its source
// part, in the picture's units).
bool MakePreviewBitmap(const icu::UnicodeString& image, const RECT* source, const icu::UnicodeString& target);

}  // namespace traymodel
