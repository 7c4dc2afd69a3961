#include "format_strings.h"

// The resource chain of the UI support library where it is part of the build;
// the program's own table otherwise (builds of a few folders only).
#if __has_include("uicommon/qxm_resource.h")
#include "uicommon/qxm_resource.h"
#define TEXTFORMAT_LOAD_STRING(id) QXMFCCommon::qxm_LoadString(id)
#else
#include "foundation/resource_strings.h"
#define TEXTFORMAT_LOAD_STRING(id) FormpenLoadString(id)
#endif

namespace textformat {

icu::UnicodeString LoadFormatString(unsigned int id) { return TEXTFORMAT_LOAD_STRING(id); }

std::vector<icu::UnicodeString> LoadFormatList(unsigned int firstId) {
  std::vector<icu::UnicodeString> list;
  for (unsigned int id = firstId;; ++id) {
    icu::UnicodeString text = LoadFormatString(id);
    if (text.isEmpty() || text.charAt(0) == u' ') break;
    list.push_back(text);
  }
  return list;
}

}  // namespace textformat
