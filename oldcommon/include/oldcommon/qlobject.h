// Foundations of the older common library: type identifiers, reference counting, locks,
// formatted messages, the shared empty and bogus strings and the string with a narrow copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <unicode/unistr.h>

namespace QelCommon {

using icu::UnicodeString;

class QLObjectBase {
 public:
  static constexpr uint32_t kTypeID = 0xA4EBD8C4u;
  QLObjectBase() = default;
  QLObjectBase(const QLObjectBase&) {}
  QLObjectBase& operator=(const QLObjectBase&) { return *this; }
  virtual ~QLObjectBase();
  virtual uint32_t getTypeID() const = 0;
  virtual bool isA(uint32_t id) const { return id == kTypeID; }
  virtual const char* getTypeName() const = 0;
  static uint32_t getStaticTypeID() { return kTypeID; }
};

// A re-entrant lock: the owning thread may take it again; each take needs one release.
class QLLock {
 public:
  QLLock() = default;
  QLLock(const QLLock&) = delete;
  QLLock& operator=(const QLLock&) = delete;

 private:
  friend class QLMutex;
  std::recursive_mutex m_mutex;
};

// Scoped guard; the default constructor takes the library lock.
class QLMutex {
 public:
  QLMutex();
  explicit QLMutex(QLLock& lock) : m_lock(&lock) { this->lock(); }
  explicit QLMutex(QLLock* lock) : m_lock(lock) { this->lock(); }
  QLMutex(const QLMutex&) = delete;
  QLMutex& operator=(const QLMutex&) = delete;
  ~QLMutex() { unlock(); }

  static int32_t interlockedIncrement(int32_t& value);
  static int32_t interlockedDecrement(int32_t& value);

 private:
  void lock() {
    if (m_lock) m_lock->m_mutex.lock();
  }
  void unlock() {
    if (m_lock) m_lock->m_mutex.unlock();
  }
  QLLock* m_lock;
};

class QLRCObject : public QLObjectBase {
 public:
  static constexpr uint32_t kTypeID = 0x90AF0240u;
  ~QLRCObject() override;
  bool isA(uint32_t id) const override { return id == kTypeID || QLObjectBase::isA(id); }
  static uint32_t getStaticTypeID() { return kTypeID; }

  int32_t addRef() const { return m_refCount.fetch_add(1) + 1; }
  // Deletes the object when the count falls below 1.
  int32_t release() const;
  int32_t removeRef() const { return m_refCount.fetch_sub(1) - 1; }
  int32_t getRefCount() const { return m_refCount.load(); }

  static QLLock s_lock;

 protected:
  QLRCObject() = default;
  QLRCObject(const QLRCObject&) : QLObjectBase() {}
  QLRCObject& operator=(const QLRCObject&) { return *this; }

 private:
  mutable std::atomic<int32_t> m_refCount{0};
};

template <class T>
class QLPtr {
 public:
  QLPtr() = default;
  QLPtr(T* p) : m_p(p) {  // NOLINT: made from a pointer implicitly, as callers expect
    if (m_p) m_p->addRef();
  }
  QLPtr(const QLPtr& other) : QLPtr(other.m_p) {}
  ~QLPtr() {
    if (m_p) m_p->release();
  }
  QLPtr& operator=(const QLPtr& other) { return *this = other.m_p; }
  QLPtr& operator=(T* p) {
    if (p == m_p) return *this;
    if (p) p->addRef();
    T* old = m_p;
    m_p = p;
    if (old) old->release();
    return *this;
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  operator T*() const { return m_p; }

 private:
  T* m_p = nullptr;
};

// A text formatted once with ICU's MessageFormat ({0} to {3}); a rejected pattern leaves it empty.
class QLMessage {
 public:
  QLMessage(const UnicodeString& pattern, const UnicodeString& text0 = UnicodeString(),
            const UnicodeString& text1 = UnicodeString(), const UnicodeString& text2 = UnicodeString(),
            const UnicodeString& text3 = UnicodeString());
  const UnicodeString& toString() const { return m_text; }
  operator const UnicodeString&() const { return m_text; }

 private:
  UnicodeString m_text;
};

class QLEmptyString : public UnicodeString {
 public:
  QLEmptyString() = default;
  static const QLEmptyString EMPTY_VALUE;
};

class QLBogusString : public UnicodeString {
 public:
  QLBogusString() { setToBogus(); }
  static const QLBogusString BOGUS_VALUE;
};

// A Unicode string with a cached narrow copy. The default code page is UTF-8.
class QLCStr : public UnicodeString {
 public:
  QLCStr() = default;
  explicit QLCStr(const char* narrow);
  explicit QLCStr(const UnicodeString& text) : UnicodeString(text) {}
  QLCStr(const QLCStr& other);
  QLCStr& operator=(const QLCStr& other);
  ~QLCStr();

  using UnicodeString::operator=;

  // The narrow text in the default code page, converted again only when the text changed.
  const std::string& narrow();
  // Converts into the named code page (null: the default); an unknown code page gives the empty text.
  std::string convertNarrow(const char* codePage);

 private:
  std::string m_narrow;
  char* m_codePage = nullptr;
  UnicodeString m_snapshot;
};

}  // namespace QelCommon
