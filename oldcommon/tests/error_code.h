// The code of the library error a call throws, 0 when it throws none.
#pragma once
#include <functional>

#include "oldcommon/qlerror.h"

namespace oldcommon_test {

inline int errorCode(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const QelCommon::QLError& e) {
    return e.getErrorCode();
  }
  return 0;
}

}  // namespace oldcommon_test
