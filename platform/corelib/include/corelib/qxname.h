// Interned names: a name is one number; its text lives once in a process-wide table.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;
class QXValue;

// Name numbers. 0 is the empty name; the built-in names (qxnames.inc) have
// fixed numbers; any other number is a name added at run time or no name.
enum QXNameEnum : int32_t {
  QXN_empty = 0,
#define QXNAME(ident, text, number) QXN_##ident = number,
#include "corelib/qxnames.inc"
#undef QXNAME
};

// An interned name. Equal texts give equal names; comparison is by number.
// operator< orders by text (UTF-16 code units), so maps keyed by names iterate
// in the same order in every run.
class QXName {
public:
  QXName() = default;
  QXName(QXNameEnum number) : number_(number) {}
  QXName(const UnicodeString& text);
  // UTF-8 text.
  QXName(const char* text);
  // A name value's name; for any other value the name of its text form.
  explicit QXName(const QXValue& value);

  bool isEmpty() const { return number_ == 0; }
  bool isBuiltin() const;
  QXNameEnum getNameEnum() const { return number_; }
  operator QXNameEnum() const { return number_; }
  // The text; empty for the empty name or a number that names nothing.
  const UnicodeString& toString() const;

  bool operator==(const QXName& other) const { return number_ == other.number_; }
  bool operator!=(const QXName& other) const { return number_ != other.number_; }
  bool operator==(QXNameEnum other) const { return number_ == other; }
  bool operator!=(QXNameEnum other) const { return number_ != other; }
  bool operator<(const QXName& other) const;

private:
  QXNameEnum number_ = QXN_empty;
};

// The process-wide name table. Thread-safe. Added names are kept for the life
// of the process, so a number never changes its text.
class QXNameTable {
public:
  static constexpr int32_t FIRST_ADDED_NAME = 4096;
  // Most names the table holds; further new texts give the empty name.
  static constexpr int32_t MAX_ADDED_NAMES = 1 << 22;

  // The number of a text, adding it when new (0 for the empty text).
  static QXNameEnum getSharedNameEnum(const UnicodeString& text);
  // The number of a text without adding it (0 when it is no name).
  static QXNameEnum lookupName(const UnicodeString& text);
  // The text of a number (the empty text when it names nothing). The
  // reference stays valid for the life of the process.
  static const UnicodeString& getSharedNameString(int32_t number);
  static QXNameEnum getBuiltinNameEnum(const UnicodeString& text);
  static bool isBuiltin(int32_t number);

  // Documents hold one reference each while they live.
  static QXNameTable* getSharedNameTable();
  static QXNameTable* addRefSharedNameTable();
  static void releaseSharedNameTable();
  static int32_t getSharedNameTableRefCount();

private:
  QXNameTable() = default;
};

}  // namespace QXCommonNS
