#include "format_strings.h"

#include "uicommon/qxm_resource.h"

namespace textformat {

icu::UnicodeString LoadFormatString(unsigned int id) { return QXMFCCommon::qxm_LoadString(id); }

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
