// Constant text tables shared by the program's dialogs, panes and writers.
#pragma once
#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

// The font sizes of the size lists, in order, ended by an empty text.
extern const char* const g_szFontSizes[];
// The letters that are pattern symbols of date formats.
extern const char16_t g_szDatePatternChars[];
// The stem of the PDF settings below the settings folder, and the extension
// of exported PDF settings.
extern const char16_t g_szPdfSettingsName[];
extern const char16_t g_szPdfSettingsExt[];
// A paper size that is not set.
extern const SIZE g_sizeUnset;
