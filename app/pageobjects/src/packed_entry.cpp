#include "pageobjects/packed_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include "../../foundation/src/utf8_text.h"
#include "corelib/qxerror.h"

void WritePackedEntryFile(QXCommonNS::QXTempFile& file, const CPWPackedEntry& packed, const char16_t* suffix) {
  try {
    file.setFileName(nullptr, icu::UnicodeString(u"wbk"), icu::UnicodeString(suffix));
  } catch (const QXCommonNS::QXError&) {
    return;
  }
  const int fd = ::open(fpcore::Utf8(file.getFileName()).c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && packed.package && packed.package->Extract(packed, fd);
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    // Tried again when next asked for.
    file.remove();
    file.releaseFileName();
  }
}
