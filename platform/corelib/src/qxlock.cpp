#include "corelib/qxlock.h"

namespace QXCommonNS {

QXLock& QXLock::getGlobalLock() {
  static QXLock* lock = new QXLock;  // deliberately never freed
  return *lock;
}

}  // namespace QXCommonNS
