// Object base, reference counting and the counted pointer of the common library.
//
// Every counted class carries a fixed 32-bit type id, an isA test that walks
// its base classes, and its class name. A typed QXPtr<T> keeps an object only
// when isA(T::getStaticTypeID()) holds, so a pointer of the wrong kind comes
// out null instead of pointing at an object of another class.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;

// Declares the identity members of a class derived (directly) from Base.
// Leaves the class in public access.
#define QX_DECLARE_TYPE_INFO(Class, Base, Id)                                          \
public:                                                                                \
  static unsigned int getStaticTypeID() { return (Id); }                              \
  unsigned int getTypeID() const override { return (Id); }                            \
  bool isA(unsigned int id) const override { return id == (Id) || Base::isA(id); }    \
  ::icu::UnicodeString getTypeName() const override {                                 \
    return ::icu::UnicodeString(#Class, -1, ::icu::UnicodeString::kInvariant);         \
  }

class QXObjectBase {
public:
  virtual ~QXObjectBase() = default;
  static unsigned int getStaticTypeID() { return 0x3C0B5E71u; }
  virtual unsigned int getTypeID() const { return getStaticTypeID(); }
  virtual bool isA(unsigned int id) const { return id == getStaticTypeID(); }
  virtual UnicodeString getTypeName() const { return UnicodeString(u"QXObjectBase"); }
};

// Reference-counted base. A new object has count 0; the first QXPtr takes the
// first reference and release() deletes the object when the count returns to 0.
// Counts change atomically, so pointers to one object may live on several threads.
class QXRCObject : public QXObjectBase {
public:
  static unsigned int getStaticTypeID() { return 0x9D24A6C3u; }
  unsigned int getTypeID() const override { return getStaticTypeID(); }
  bool isA(unsigned int id) const override {
    return id == getStaticTypeID() || QXObjectBase::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"QXRCObject"); }

  void addRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t getRefCount() const { return count_.load(std::memory_order_relaxed); }

protected:
  QXRCObject() = default;
  // A copy is a new object: it starts without references.
  QXRCObject(const QXRCObject&) : QXObjectBase() {}
  QXRCObject& operator=(const QXRCObject&) { return *this; }
  ~QXRCObject() override = default;

private:
  mutable std::atomic<int32_t> count_{0};
};

// Counted pointer. Conversion from a pointer of another class checks isA.
template <class T>
class QXPtr {
  using Root = std::conditional_t<std::is_const_v<T>, const QXRCObject, QXRCObject>;

  template <class U>
  static T* accept(U* p) {
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<std::remove_cv_t<T>, std::remove_cv_t<U>>) {
      return p;
    } else {
      if (!p->isA(T::getStaticTypeID())) return nullptr;
      return static_cast<T*>(static_cast<Root*>(p));
    }
  }

public:
  using element_type = T;

  QXPtr() noexcept = default;
  QXPtr(std::nullptr_t) noexcept {}
  QXPtr(T* p) : p_(p) {
    if (p_) p_->addRef();
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  QXPtr(U* p) : p_(accept(p)) {
    if (p_) p_->addRef();
  }
  QXPtr(const QXPtr& o) : p_(o.p_) {
    if (p_) p_->addRef();
  }
  QXPtr(QXPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U>
  QXPtr(const QXPtr<U>& o) : QXPtr(o.get()) {}
  ~QXPtr() {
    if (p_) p_->release();
  }

  QXPtr& operator=(const QXPtr& o) {
    reset(o.p_);
    return *this;
  }
  QXPtr& operator=(QXPtr&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  QXPtr& operator=(T* p) {
    reset(p);
    return *this;
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  QXPtr& operator=(U* p) {
    reset(accept(p));
    return *this;
  }
  template <class U>
  QXPtr& operator=(const QXPtr<U>& o) {
    reset(accept(o.get()));
    return *this;
  }
  QXPtr& operator=(std::nullptr_t) {
    reset(nullptr);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  bool isNull() const { return p_ == nullptr; }

  // Takes over a reference the caller already owns (no addRef).
  void attach(T* p) {
    T* old = p_;
    p_ = p;
    if (old) old->release();
  }
  // Gives up the reference without releasing it.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

private:
  void reset(T* p) {
    if (p == p_) return;
    if (p) p->addRef();
    T* old = p_;
    p_ = p;
    if (old) old->release();
  }

  T* p_ = nullptr;
};

}  // namespace QXCommonNS
