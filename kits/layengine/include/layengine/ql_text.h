// Text services of the formatter kit that the renderers consult.
#pragma once
#include "corelib/qxlang.h"

namespace QelText {

class QLText {
public:
  // Scripts set as whole runs (shaped, kerned, joined) rather than character
  // by character: every script but the CJK ones and the shared classes
  // (common, inherited, unknown), which take their neighbours' setting.
  static bool isIndependentScript(const QXCommonNS::QXScript& script);
};

}  // namespace QelText
