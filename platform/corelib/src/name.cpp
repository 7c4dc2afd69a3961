// The shared name table: built-in names with fixed numbers, added names kept
// for the life of the process.
#include "corelib/qxname.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corelib/qxstring.h"
#include "corelib/qxvalue.h"

namespace QXCommonNS {

namespace {

struct UStrHash {
  size_t operator()(const UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
};

struct BuiltinEntry {
  int32_t number;
  const char* text;
};

const BuiltinEntry kBuiltins[] = {
#define QXNAME(ident, text, number) {number, text},
#include "corelib/qxnames.inc"
#undef QXNAME
};

struct Builtins {
  std::unordered_map<UnicodeString, int32_t, UStrHash> byText;
  std::unordered_map<int32_t, UnicodeString> byNumber;
  Builtins() {
    for (const BuiltinEntry& e : kBuiltins) {
      UnicodeString s = UnicodeString::fromUTF8(e.text);
      byText.emplace(s, e.number);
      byNumber.emplace(e.number, s);
    }
  }
};

const Builtins& builtins() {
  static const Builtins b;
  return b;
}

struct Utf8Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct AddedNames {
  std::shared_mutex lock;
  std::unordered_map<UnicodeString, int32_t, UStrHash> byText;
  // The numbers of UTF-8 spellings asked for before (a number never changes its text), so
  // that names from parsers and string literals skip the conversion; bounded.
  std::unordered_map<std::string, int32_t, Utf8Hash, std::equal_to<>> byUtf8;
  // A deque keeps references to its elements valid while it grows.
  std::deque<UnicodeString> strings;
  // The texts by number for readers without the lock: blocks of slots made as
  // names are added, each slot set once (under the lock) and never changed.
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kBlocks = (static_cast<size_t>(QXNameTable::MAX_ADDED_NAMES) + kBlock - 1) / kBlock;
  std::atomic<std::atomic<const UnicodeString*>*> blocks[kBlocks] = {};
  std::atomic<int32_t> refs{0};

  // Called with the lock held, after the text went into strings.
  void publish(size_t index) {
    std::atomic<const UnicodeString*>* block = blocks[index / kBlock].load(std::memory_order_relaxed);
    if (!block) {
      block = new std::atomic<const UnicodeString*>[kBlock]();  // never freed, like the table
      blocks[index / kBlock].store(block, std::memory_order_release);
    }
    block[index % kBlock].store(&strings[index], std::memory_order_release);
  }
  const UnicodeString* find(size_t index) const {
    if (index >= static_cast<size_t>(QXNameTable::MAX_ADDED_NAMES)) return nullptr;
    const std::atomic<const UnicodeString*>* block = blocks[index / kBlock].load(std::memory_order_acquire);
    return block ? block[index % kBlock].load(std::memory_order_acquire) : nullptr;
  }
};

AddedNames& added() {
  static AddedNames* a = new AddedNames();  // never destroyed: names outlive statics
  return *a;
}

}  // namespace

bool QXNameTable::isBuiltin(int32_t number) {
  if (number == 0) return true;
  return builtins().byNumber.count(number) != 0;
}

QXNameEnum QXNameTable::getBuiltinNameEnum(const UnicodeString& text) {
  if (text.isBogus() || text.isEmpty()) return QXN_empty;
  const Builtins& b = builtins();
  auto it = b.byText.find(text);
  return it == b.byText.end() ? QXN_empty : static_cast<QXNameEnum>(it->second);
}

QXNameEnum QXNameTable::lookupName(const UnicodeString& text) {
  if (text.isBogus() || text.isEmpty()) return QXN_empty;
  QXNameEnum n = getBuiltinNameEnum(text);
  if (n != QXN_empty) return n;
  AddedNames& a = added();
  std::shared_lock<std::shared_mutex> g(a.lock);
  auto it = a.byText.find(text);
  return it == a.byText.end() ? QXN_empty : static_cast<QXNameEnum>(it->second);
}

QXNameEnum QXNameTable::getSharedNameEnum(const UnicodeString& text) {
  if (text.isBogus() || text.isEmpty()) return QXN_empty;
  QXNameEnum n = getBuiltinNameEnum(text);
  if (n != QXN_empty) return n;
  AddedNames& a = added();
  {
    std::shared_lock<std::shared_mutex> g(a.lock);
    auto it = a.byText.find(text);
    if (it != a.byText.end()) return static_cast<QXNameEnum>(it->second);
  }
  std::unique_lock<std::shared_mutex> g(a.lock);
  auto it = a.byText.find(text);
  if (it != a.byText.end()) return static_cast<QXNameEnum>(it->second);
  if (a.strings.size() >= static_cast<size_t>(MAX_ADDED_NAMES)) return QXN_empty;
  int32_t number = FIRST_ADDED_NAME + static_cast<int32_t>(a.strings.size());
  a.strings.push_back(text);
  a.publish(a.strings.size() - 1);
  a.byText.emplace(text, number);
  return static_cast<QXNameEnum>(number);
}

const UnicodeString& QXNameTable::getSharedNameString(int32_t number) {
  if (number <= 0) return QXEmptyString::EMPTY_VALUE;
  if (number < FIRST_ADDED_NAME) {
    const Builtins& b = builtins();
    auto it = b.byNumber.find(number);
    return it == b.byNumber.end() ? QXEmptyString::EMPTY_VALUE : it->second;
  }
  // No lock: a number's text, once there, never changes.
  const UnicodeString* text = added().find(static_cast<size_t>(number - FIRST_ADDED_NAME));
  return text ? *text : QXEmptyString::EMPTY_VALUE;
}

QXNameTable* QXNameTable::getSharedNameTable() {
  static QXNameTable table;
  return &table;
}

QXNameTable* QXNameTable::addRefSharedNameTable() {
  added().refs.fetch_add(1);
  return getSharedNameTable();
}

void QXNameTable::releaseSharedNameTable() {
  // Added names are kept even when the count drops to 0, so that names held
  // elsewhere never change their text.
  AddedNames& a = added();
  int32_t cur = a.refs.load();
  while (cur > 0 && !a.refs.compare_exchange_weak(cur, cur - 1)) {
  }
}

int32_t QXNameTable::getSharedNameTableRefCount() { return added().refs.load(); }

QXName::QXName(const UnicodeString& text) : number_(QXNameTable::getSharedNameEnum(text)) {}

namespace {
constexpr size_t kMostUtf8Spellings = 1 << 16;

QXNameEnum nameOfUtf8(const char* text) {
  if (!text || !*text) return QXN_empty;
  const std::string_view key(text);
  AddedNames& a = added();
  {
    std::shared_lock<std::shared_mutex> g(a.lock);
    auto it = a.byUtf8.find(key);
    if (it != a.byUtf8.end()) return static_cast<QXNameEnum>(it->second);
  }
  const QXNameEnum n = QXNameTable::getSharedNameEnum(UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<int32_t>(key.size()))));
  if (n != QXN_empty) {
    std::unique_lock<std::shared_mutex> g(a.lock);
    if (a.byUtf8.size() < kMostUtf8Spellings) a.byUtf8.emplace(std::string(key), n);
  }
  return n;
}

// Parsers hand the same spellings again and again from the same places (a parser's
// dictionary, string literals): a per-thread table by address answers those without the
// lock and the hash. An entry holds its own copy of the text and is used only while the text
// at that address is still the same, since a number never changes its text.
QXNameEnum nameOfUtf8Cached(const char* text) {
  if (!text || !*text) return QXN_empty;
  struct Entry {
    const char* at = nullptr;
    QXNameEnum number = QXN_empty;
    char text[52];
  };
  static thread_local Entry table[512];
  // Literals lie packed next to each other: the whole address picks the entry.
  const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)) * 0x9E3779B97F4A7C15ull;
  Entry& e = table[mixed >> 55];
  if (e.at == text && std::strcmp(e.text, text) == 0) return e.number;
  const QXNameEnum n = nameOfUtf8(text);
  const size_t length = std::strlen(text);
  if (n != QXN_empty && length < sizeof e.text) {
    std::memcpy(e.text, text, length + 1);
    e.at = text;
    e.number = n;
  }
  return n;
}
}  // namespace

QXName::QXName(const char* text) : number_(nameOfUtf8Cached(text)) {}

QXName::QXName(const QXValue& value) : number_(value.toQXName().number_) {}

bool QXName::isBuiltin() const { return QXNameTable::isBuiltin(number_); }

const UnicodeString& QXName::toString() const { return QXNameTable::getSharedNameString(number_); }

bool QXName::operator<(const QXName& other) const {
  if (number_ == other.number_) return false;
  const UnicodeString& a = toString();
  const UnicodeString& b = other.toString();
  int8_t c = a.compare(b);
  if (c != 0) return c < 0;
  // Distinct numbers with the same text (numbers that name nothing).
  return number_ < other.number_;
}

}  // namespace QXCommonNS
