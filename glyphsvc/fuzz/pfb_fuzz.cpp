// Fuzz entry: a Type 1 outline file, PFB when it starts with 0x80, else PFA:
// the clear-text reader, then the whole and a subset font program; the
// input as a decrypted private part goes through the subset writer too.
#include <cstddef>
#include <cstdint>
#include <string>

#include <corelib/qxmemstream.h>

#include "pfb_file.h"

using namespace QXFontService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const bool pfb = size > 0 && data[0] == 0x80;
  const QXUri uri(UnicodeString(u"/nonexistent/fuzz.pfb"), QXUri::FILE_PATH);
  FS_Type1PFB font(nullptr, uri, nullptr);
  QXError error;
  {
    QXCommonNS::QXStrStream in(bytes, size, false);
    if (pfb)
      font.readFont(error, &in);
    else
      FS_Type1PFA(nullptr, uri, nullptr).readFont(error, &in);
  }
  const char codes[] = {'A', 'a', static_cast<char>(0xC1), ' '};
  for (const char* c : {static_cast<const char*>(nullptr), codes}) {
    QXCommonNS::QXStrStream in(bytes, size, false);
    QXMemStream out;
    int l1 = 0, l2 = 0, l3 = 0;
    if (pfb)
      font.writeFromPFB(in, c, c ? 4 : 0, out, l1, l2, l3, nullptr);
    else
      font.writeFromPFA(in, c, c ? 4 : 0, out, l1, l2, l3, nullptr);
  }
  QXMemStream priv, out;
  priv.write(bytes, static_cast<std::streamsize>(size));
  font.writeSubsetProgram(priv, out, codes, 4, nullptr);
  return 0;
}
