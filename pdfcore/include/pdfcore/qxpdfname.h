// Predefined PDF names as small integers (atoms).
#pragma once
#include <string>
#include <string_view>

#include "corelib/qxname.h"
#include "pdfcore/qxpdfdefs.h"
#include "pdfcore/qxpdfname_enum.h"

namespace QXPDFNS {

// One predefined name, or 0 for the empty name and for every name outside the table.
class QXPDFName {
public:
  QXPDFName() = default;
  QXPDFName(QXPDFNameEnum value) : value_(value) {}
  explicit QXPDFName(const QXCommonNS::QXName& name);
  // The bytes of a name as read (escapes decoded, no solidus).
  explicit QXPDFName(const std::string& bytes);
  static QXPDFName ofBytes(std::string_view bytes);

  operator QXPDFNameEnum() const { return value_; }
  bool isEmpty() const { return value_ == QXPDFN_empty; }
  bool operator==(const QXPDFName& o) const { return value_ == o.value_; }
  bool operator!=(const QXPDFName& o) const { return value_ != o.value_; }
  bool operator==(QXPDFNameEnum v) const { return value_ == v; }
  bool operator!=(QXPDFNameEnum v) const { return value_ != v; }

  // The table text; the empty text for 0 and for values outside the table.
  const char* toString() const { return toString(value_); }
  static const char* toString(QXPDFNameEnum value);
  UnicodeString toQXString() const;
  QXCommonNS::QXName toQXName() const { return toQXName(value_); }
  static QXCommonNS::QXName toQXName(QXPDFNameEnum value);

  // Empties the lookup from text; later conversions from text give 0.
  static void cleanup();

  static constexpr int32_t COUNT = QXPDFN_last + 1;

private:
  QXPDFNameEnum value_ = QXPDFN_empty;
};

}  // namespace QXPDFNS
