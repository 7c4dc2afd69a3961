// SANE's thread helper switches every reader thread to asynchronous cancellation, and
// the backends cancel their reader at the end of each pass, often while it is still
// returning. A thread cancelled inside the allocator or the dynamic loader dies holding
// their lock, and the next call that needs the lock hangs the whole test program. Here
// the readers keep deferred cancellation: they stop at their next read, write or wait,
// which hold no such lock. The test programs export this definition, so the backends,
// loaded later, bind to it rather than to the C library's.
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_setcanceltype(int type, int* oldtype) {
  using Fn = int (*)(int, int*);
  static const Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  if (type != PTHREAD_CANCEL_DEFERRED && type != PTHREAD_CANCEL_ASYNCHRONOUS) return EINVAL;
  return next ? next(PTHREAD_CANCEL_DEFERRED, oldtype) : 0;
}

namespace fptest {

void KeepSaneReadersCancelDeferred() {}

}  // namespace fptest
