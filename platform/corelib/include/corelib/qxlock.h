// A recursive lock and the scoped guard that holds it.
#pragma once
#include <mutex>

namespace QXCommonNS {

// A lock that the thread holding it may take again; it is free once every
// lock() has been matched by an unlock().
class QXLock {
public:
  QXLock() = default;
  QXLock(const QXLock&) = delete;
  QXLock& operator=(const QXLock&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }

  // The common library's process-wide lock. It is never destroyed, so it can
  // be taken from static destructors as well.
  static QXLock& getGlobalLock();

private:
  std::recursive_mutex mutex_;
};

// Holds a lock from construction to destruction. Made without an argument it
// holds the process-wide lock; made with a null pointer it holds nothing.
class QXMutex {
public:
  QXMutex() : lock_(&QXLock::getGlobalLock()) { lock_->lock(); }
  explicit QXMutex(QXLock& lock) : lock_(&lock) { lock_->lock(); }
  explicit QXMutex(QXLock* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  QXMutex(const QXMutex&) = delete;
  QXMutex& operator=(const QXMutex&) = delete;
  ~QXMutex() {
    if (lock_) lock_->unlock();
  }

private:
  QXLock* lock_;
};

}  // namespace QXCommonNS
