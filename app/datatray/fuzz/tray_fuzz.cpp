// The tray readers on the tray's own classes over arbitrary bytes: the
// package (zip directory, XML, nodes, entries) and the older archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "datatray/tool_data_tray.h"
#include "datatray/tray_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tray_fuzzXXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd < 0) return 0;
  bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (written) {
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(path);
    {
      CToolDataTrayFolder root(u"$", 0);
      CPWDataTrayCounters counters;
      ReadDataTrayPackage(root, name, counters, true);
    }
    {
      CToolDataTrayFolder root(u"$", 0);
      CPWDataTrayCounters counters;
      ReadOldDataTrayArchive(root, name, counters);
    }
  }
  ::unlink(path.c_str());
  return 0;
}
