/*
 * Holds constant data without logic; the font sizes are text, so 10.5 can stand beside whole
 * numbers like 10.
 */
#include "shell/text_tables.h"

const char* const g_szFontSizes[] = {"6",  "8",  "9",  "10", "10.5", "11", "12", "14", "16", "18",
                                     "20", "22", "24", "26", "28",   "36", "48", "72", ""};

const char16_t g_szDatePatternChars[] = u"GyMwWDdFEaHkKhmsSzZ";

const char16_t g_szPdfSettingsName[] = u"PDFSettings";
const char16_t g_szPdfSettingsExt[] = u".ini";

const SIZE g_sizeUnset = {0, 0};
