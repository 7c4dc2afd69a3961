#include "layengine/ql_text.h"

namespace QelText {

bool QLText::isIndependentScript(const QXCommonNS::QXScript& script) {
  switch (script.getUScriptCode()) {
    case USCRIPT_INVALID_CODE:
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN: return false;
    default: return !script.isCJK();
  }
}

}  // namespace QelText
