/*
 * Maps texts to name numbers and back. Numbers 1 to kQLNameBuiltinCount belong to a fixed table
 * that is sorted once and then searched without a lock; higher numbers are handed out in order of
 * first request, under one lock that all name tables share. Text lookups try the fixed table first
 * and fall through to the added names. The shared table is created on first use, and once it has
 * been destroyed the next text request makes a new one.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "oldcommon/qlname.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

const char16_t* const kBuiltinNames[kQLNameBuiltinCount + 1] = {
#include "builtin_names.inc"
};

struct Builtins {
  std::array<UnicodeString, kQLNameBuiltinCount + 1> strings;
  // Numbers ordered by their strings (UTF-16 code-unit order): the lookup structure.
  std::vector<QLNameEnum> sorted;
  std::atomic<bool> active{true};

  Builtins() {
    for (int32_t n = 0; n <= kQLNameBuiltinCount; ++n) strings[n].setTo(true, kBuiltinNames[n], -1);
    sorted.resize(kQLNameBuiltinCount + 1);
    for (int32_t n = 0; n <= kQLNameBuiltinCount; ++n) sorted[n] = n;
    // Sorting numbers instead of strings keeps strings[n] addressable by number while find can
    // still search by text.
    std::sort(sorted.begin(), sorted.end(), [this](QLNameEnum a, QLNameEnum b) { return strings[a] < strings[b]; });
  }

  QLNameEnum find(const UnicodeString& text) const {
    if (!active.load(std::memory_order_acquire)) return -1;
    auto it = std::lower_bound(sorted.begin(), sorted.end(), text,
                               [this](QLNameEnum n, const UnicodeString& t) { return strings[n] < t; });
    if (it != sorted.end() && strings[*it] == text) return *it;
    // Not found is -1 because 0 is also an index into strings; the callers that go on to add a
    // name test for n > 0.
    return -1;
  }
};

Builtins& builtins() {
  static Builtins* b = new Builtins;  // read by name constructors until process exit
  return *b;
}

const UnicodeString& emptyString() {
  static const UnicodeString* empty = new UnicodeString;
  return *empty;
}

QLLock& tableLock() {
  static QLLock* lock = new QLLock;
  return *lock;
}

std::atomic<QLNameTable*> s_sharedNameTable{nullptr};

bool isEmptyText(const UnicodeString& text) { return text.isBogus() || text.isEmpty(); }

}  // namespace

// Built at load, before any caller: the first name operation never pays for it on a hot path.
[[maybe_unused]] static const Builtins& s_builtinsAtLoad = builtins();

QLName::QLName(const UnicodeString& text) : m_name(QLNameTable::getSharedNameEnum(text)) {}

const UnicodeString& QLName::toString() const { return QLNameTable::getSharedNameString(m_name); }

QLName QLName::generateID(const UnicodeString& prefix) {
  const UnicodeString p = prefix.isEmpty() ? UnicodeString(u"N") : prefix;
  // The lock is held from the search to the addition, so no other thread takes the name between.
  QLMutex guard(tableLock());
  QLNameTable* table = QLNameTable::getSharedNameTable();
  // Starts just above the last number given out: with an empty prefix and a last number of 300 it
  // tries N301, then N302. The calls in this loop take tableLock again on the same thread, so this
  // relies on QLLock being re-entrant.
  for (int64_t k = static_cast<int64_t>(table->getNameLast()) + 1;; ++k) {
    UnicodeString candidate(p);
    candidate.append(QLUtil::toString(static_cast<int32_t>(k)));
    if (table->lookupName(candidate) == 0) return QLName(QLNameTable::getSharedNameEnum(candidate));
  }
}

QLNameTable::QLNameTable() = default;

QLNameTable::~QLNameTable() {
  QLNameTable* self = this;
  // Clears the shared pointer only if it still points to this table, so destroying a separate
  // table leaves the shared one in place. Without this, the last release would leave a dangling
  // pointer.
  s_sharedNameTable.compare_exchange_strong(self, nullptr);
}

QLNameEnum QLNameTable::getBuiltinNameEnum(const UnicodeString& text) {
  if (isEmptyText(text)) return 0;
  const QLNameEnum n = builtins().find(text);
  return n < 0 ? 0 : n;
}

const UnicodeString& QLNameTable::getBuiltinNameString(QLNameEnum number) {
  if (number < 1 || number > kQLNameBuiltinCount) return emptyString();
  return builtins().strings[number];
}

void QLNameTable::setupSharedNameTable() {
  // The check and the store are two steps, so the caller must hold tableLock, or two threads could
  // each create a table.
  if (!s_sharedNameTable.load()) s_sharedNameTable.store(new QLNameTable);
}

QLNameTable* QLNameTable::getSharedNameTable() {
  // Once the table exists no lock is needed here; otherwise setupSharedNameTable checks again
  // under the lock, as another thread may have created it meanwhile.
  QLNameTable* t = s_sharedNameTable.load();
  if (t) return t;
  QLMutex guard(tableLock());
  setupSharedNameTable();
  return s_sharedNameTable.load();
}

QLNameTable* QLNameTable::addRefSharedNameTable() {
  QLMutex guard(tableLock());
  setupSharedNameTable();
  QLNameTable* t = s_sharedNameTable.load();
  t->addRef();
  return t;
}

void QLNameTable::releaseSharedNameTable() {
  QLMutex guard(tableLock());
  QLNameTable* t = s_sharedNameTable.load();
  if (t) t->release();
}

QLNameEnum QLNameTable::getSharedNameEnum(const UnicodeString& text) {
  if (isEmptyText(text)) return 0;
  const QLNameEnum n = builtins().find(text);
  if (n > 0) return n;
  QLMutex guard(tableLock());
  setupSharedNameTable();
  return s_sharedNameTable.load()->getNonBuiltinNameEnumMutexed(text);
}

const UnicodeString& QLNameTable::getSharedNameString(QLNameEnum number) {
  if (number < 1) return emptyString();
  if (number <= kQLNameBuiltinCount) return builtins().strings[number];
  QLMutex guard(tableLock());
  QLNameTable* t = s_sharedNameTable.load();
  if (!t || number > t->m_last) return emptyString();
  return t->m_addedStrings[static_cast<size_t>(number - kQLNameBuiltinCount - 1)];
}

void QLNameTable::cleanup() {
  QLMutex library;
  // From here on find reports nothing, while strings stay readable by built-in number because that
  // path does not look at active.
  builtins().active.store(false, std::memory_order_release);
  QLMutex guard(tableLock());
  delete s_sharedNameTable.load();
  s_sharedNameTable.store(nullptr);
}

QLNameEnum QLNameTable::getNameEnum(const UnicodeString& text) {
  if (isEmptyText(text)) return 0;
  const QLNameEnum n = builtins().find(text);
  if (n > 0) return n;
  QLMutex guard(tableLock());
  return getNonBuiltinNameEnumMutexed(text);
}

QLNameEnum QLNameTable::getNonBuiltinNameEnumMutexed(const UnicodeString& text) {
  auto it = m_addedMap.find(text);
  if (it != m_addedMap.end()) return it->second;
  // The string getters compute the index as number - kQLNameBuiltinCount - 1, so each string
  // pushed must go with exactly one step of m_last; number kQLNameBuiltinCount + 1 is index 0. The
  // caller must hold tableLock.
  m_addedStrings.push_back(text);
  m_addedMap.emplace(text, m_last + 1);
  return ++m_last;
}

const UnicodeString& QLNameTable::getNameString(QLNameEnum number) const {
  QLMutex guard(tableLock());
  if (number < 1 || number > m_last) return emptyString();
  if (number > kQLNameBuiltinCount) return m_addedStrings[static_cast<size_t>(number - kQLNameBuiltinCount - 1)];
  return builtins().strings[number];
}

// Unlike getNameEnum, this does not add the text. The result 0 means unknown, which generateID
// uses as its test for a free name.
QLNameEnum QLNameTable::lookupName(const UnicodeString& text) const {
  const QLNameEnum n = builtins().find(text);
  if (n >= 0) return n;
  QLMutex guard(tableLock());
  auto it = m_addedMap.find(text);
  return it == m_addedMap.end() ? 0 : it->second;
}

QLNameEnum QLNameTable::getNameLast() const {
  QLMutex guard(tableLock());
  return m_last;
}

}  // namespace QelCommon
