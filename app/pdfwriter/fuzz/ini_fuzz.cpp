// Reads bytes as a profile file the way the settings files are read: decoded
// (UTF-8, UTF-16 with its mark, CP932), looked up without regard to case, a
// value set and read back, the text written out and read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win32/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fpwin32::ProfileText text(fpwin32::DecodeProfileBytes(data, size));
  for (const char16_t* key : {u"PdfVersion", u"EmbedFont", u"1stPNo", u"Title"}) {
    for (const char16_t* section : {u"General", u"Open", u"Info"}) {
      if (auto v = text.Get(section, key)) {
        if (v->find(u'\n') != std::u16string::npos || v->find(u'\r') != std::u16string::npos) std::abort();
      }
    }
  }
  // A value once set is what the next read gives, before and after writing.
  text.Set(u"General", u"PdfVersion", u"1.6");
  text.Set(u"Fuzz", u"Key", u"a\nb");
  auto v = text.Get(u"general", u"PDFVERSION");
  if (!v || *v != u"1.6") std::abort();
  std::string bytes = text.ToUtf8();
  fpwin32::ProfileText again(
      fpwin32::DecodeProfileBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  auto w = again.Get(u"GENERAL", u"pdfversion");
  if (!w || *w != u"1.6") std::abort();
  auto k = again.Get(u"fuzz", u"key");
  if (!k || *k != u"a b") std::abort();
  // Writing what was read changes nothing more.
  if (again.Set(u"General", u"PdfVersion", u"1.6")) std::abort();
  return 0;
}
