/*
 * Shows progress as text on m_out, or on standard output when that is null, flushing each status
 * line and dot at once.
 */
#include "uicommon/qm_progress.h"

#include <iostream>
#include <string>

namespace QXMFCCommon {

void QMProgressCmd::SetStatus(const icu::UnicodeString& text) {
  std::ostream& out = m_out ? *m_out : std::cout;
  std::string bytes;
  text.toUTF8String(bytes);
  out << '\n' << bytes << '\n' << std::flush;
}

int QMProgressCmd::OffsetPos(int) {
  std::ostream& out = m_out ? *m_out : std::cout;
  out << '.' << std::flush;
  return 0;
}

}  // namespace QXMFCCommon
