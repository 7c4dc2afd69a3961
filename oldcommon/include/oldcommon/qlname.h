// Interned names: a name is one number; the text lives once in the shared name table.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include <unicode/unistr.h>

#include "oldcommon/qlobject.h"

namespace QelCommon {

class QLValue;

// 0 the empty name, 1 to 1579 the built-in names, 1580 and above names added at run time.
using QLNameEnum = int32_t;

constexpr QLNameEnum kQLNameBuiltinCount = 1579;

class QLName {
 public:
  QLName() = default;
  QLName(QLNameEnum number) : m_name(number) {}  // NOLINT: names and numbers mix freely
  QLName(const UnicodeString& text);             // NOLINT
  QLName(const char16_t* text) : QLName(UnicodeString(text)) {}  // NOLINT
  // A name value's name; any other value names its string form.
  explicit QLName(const QLValue& value);

  bool isEmpty() const { return m_name == 0; }
  bool isBuiltin() const { return m_name >= 0 && m_name <= kQLNameBuiltinCount; }
  const UnicodeString& toString() const;
  operator const UnicodeString&() const { return toString(); }
  operator QLNameEnum() const { return m_name; }
  bool operator==(const QLName& o) const { return m_name == o.m_name; }
  bool operator!=(const QLName& o) const { return m_name != o.m_name; }
  bool operator==(QLNameEnum n) const { return m_name == n; }
  bool operator!=(QLNameEnum n) const { return m_name != n; }

  // The first name "prefix" + number (from the table's last number on) that is no name yet.
  static QLName generateID(const UnicodeString& prefix);

 private:
  QLNameEnum m_name = 0;
};

class QLNameTable : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0x31FB5B85u;
  QLNameTable();
  ~QLNameTable() override;
  QLNameTable(const QLNameTable&) = delete;
  QLNameTable& operator=(const QLNameTable&) = delete;

  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNameTable"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  static QLNameEnum getSharedNameEnum(const UnicodeString& text);
  // The reference stays valid while the shared table lives, however many names are added.
  static const UnicodeString& getSharedNameString(QLNameEnum number);
  static QLNameTable* getSharedNameTable();
  static QLNameTable* addRefSharedNameTable();
  static void releaseSharedNameTable();
  static QLNameEnum getBuiltinNameEnum(const UnicodeString& text);
  static const UnicodeString& getBuiltinNameString(QLNameEnum number);
  static void cleanup();

  QLNameEnum getNameEnum(const UnicodeString& text);
  const UnicodeString& getNameString(QLNameEnum number) const;
  QLNameEnum lookupName(const UnicodeString& text) const;
  QLNameEnum getNameLast() const;

 private:
  static void setupSharedNameTable();
  QLNameEnum getNonBuiltinNameEnumMutexed(const UnicodeString& text);

  std::map<UnicodeString, QLNameEnum> m_addedMap;
  // A deque keeps every string in place as it grows.
  std::deque<UnicodeString> m_addedStrings;
  QLNameEnum m_last = kQLNameBuiltinCount;
};

// A non-owning view of an array of name numbers.
class QLNameList {
 public:
  QLNameList() = default;
  QLNameList(const QLNameEnum* items, int32_t count) : m_items(items), m_count(items ? count : 0) {}
  explicit QLNameList(const QLNameEnum* zeroTerminated);

  int32_t getCount() const { return m_count; }
  QLName getItem(int32_t index) const;
  int32_t indexOf(const QLName& name) const;
  bool hasItem(const QLName& name) const { return indexOf(name) != -1; }

 private:
  const QLNameEnum* m_items = nullptr;
  int32_t m_count = 0;
};

// A name list over an array of its own; copies copy the array.
class QLNameListInstance {
 public:
  explicit QLNameListInstance(int32_t count);
  QLNameListInstance(const QLNameListInstance& other);
  QLNameListInstance& operator=(const QLNameListInstance& other);
  ~QLNameListInstance();

  void setItem(const QLName& name, int32_t index);
  bool hasItem(const QLName& name) const { return m_list.hasItem(name); }
  const QLNameList& getList() const { return m_list; }

 private:
  QLNameEnum* m_buffer = nullptr;
  int32_t m_size = 0;
  QLNameList m_list;
};

}  // namespace QelCommon
