// PDF dates: the instant, the clock reading as written, and the zone offset given.
#pragma once
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

class QXPDFDate {
public:
  static constexpr int32_t NO_OFFSET = INT_MAX;
  static constexpr int32_t UTC_OFFSET = INT_MIN;

  QXPDFDate() { clear(); }
  // t in seconds; tz in minutes east of UTC, or NO_OFFSET / UTC_OFFSET.
  QXPDFDate(int64_t t, int32_t tz);
  void clear();

  bool isValidDate() const { return time != -1; }
  bool getLocalTime(struct tm& out) const;
  UnicodeString toString() const;
  UnicodeString toDispString() const;
  UnicodeString toMetadataString() const;

  // Reads the bytes of a date string into out; true when the whole text was well formed.
  static bool parse(const std::string& bytes, QXPDFDate& out);

  int64_t time;
  struct tm clock;
  int32_t tzOffset;
};

}  // namespace QXPDFNS
