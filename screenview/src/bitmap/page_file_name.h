// Per-page output file names: the page number, formatted, before the extension.
#pragma once
#include <unicode/unistr.h>

#include "corelib/qxutil.h"

namespace QelGdiCtl {

// The path itself unless pages are numbered, a number format is given or the
// path names a folder ('/' last, or empty); then stem + number + extension,
// where a dot before the last '/' is no extension.
inline icu::UnicodeString pageFileName(const icu::UnicodeString& path, const icu::UnicodeString& format,
                                       bool numberEvery, int page) {
  const int32_t slash = path.lastIndexOf(u'/');
  const bool folder = path.isEmpty() || slash == path.length() - 1;
  if (!numberEvery && format.isEmpty() && !folder) return path;
  const int32_t dot = path.lastIndexOf(u'.');
  icu::UnicodeString stem = path, ext;
  if (dot >= 0 && dot > slash) {
    stem = icu::UnicodeString(path, 0, dot);
    ext = icu::UnicodeString(path, dot);
  }
  return stem + QXCommonNS::QXUtil::formatNumber(page, format, icu::UnicodeString(), 0) + ext;
}

}  // namespace QelGdiCtl
