// A profile file's bytes: decoded (UTF-8, UTF-16 with its mark, CP932), its lines
// looked up by the sections and keys they name and by names they do not hold, a value
// changed and one added, the text written out and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "win32/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  const std::u16string text = fpwin32::DecodeProfileBytes(data, size);
  fpwin32::ProfileText profile(text);
  // Names taken from the text itself: the first "[...]" and the first "...=".
  std::u16string section, key;
  const size_t open = text.find(u'['), close = text.find(u']', open == std::u16string::npos ? 0 : open);
  if (open != std::u16string::npos && close != std::u16string::npos) section = text.substr(open + 1, close - open - 1);
  const size_t eq = text.find(u'=', close == std::u16string::npos ? 0 : close);
  if (eq != std::u16string::npos) {
    const size_t line = text.rfind(u'\n', eq);
    key = text.substr(line == std::u16string::npos ? 0 : line + 1, eq - (line == std::u16string::npos ? 0 : line + 1));
  }
  profile.Get(section, key);
  profile.Get(u"no such section", key);
  profile.Get(section, u"no such key");
  profile.Set(section, key, u"changed value");
  profile.Set(u"Added", u"Key", u"line\r\nbreak");
  const std::string written = profile.ToUtf8();
  fpwin32::ProfileText again(fpwin32::DecodeProfileBytes(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
  again.Get(section, key);
  again.Get(u"Added", u"Key");
  return 0;
}
