// ICU's character set detection lives in its i18n library, which nothing else on a page's road
// calls: the library is opened at the first detection.
#pragma once

#include <unicode/ucsdet.h>

#include "fpbase/lazy_library.h"

namespace charconv_detail {
fpbase::LazyLibrary& icuI18nLibrary();
}

#define CHARCONV_UCSDET(name) FPBASE_LAZY(charconv_detail::icuI18nLibrary, name)
