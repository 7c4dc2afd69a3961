// ASCIIHex and ASCII85 encoding; both append at the output's position.
#include <string>

#include "filter_internal.h"
#include "filters/memblock.h"

namespace filters {
namespace {

int writeText(FtCMemBlockTD* out, const std::string& s) {
  if (s.size() > static_cast<size_t>(INT32_MAX)) return FT_ERR_MEMORY;
  return MemWriteData(out, s.data(), static_cast<int32_t>(s.size())) ? FT_ERR_MEMORY : FT_OK;
}

}  // namespace

int EncodeAsciiHex(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  try {
    s.resize(n * 2);
  } catch (const std::bad_alloc&) {
    return FT_ERR_MEMORY;
  }
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = kDigits[in[i] >> 4];
    s[2 * i + 1] = kDigits[in[i] & 15];
  }
  return writeText(out, s);
}

int EncodeAscii85(const uint8_t* in, size_t n, Ft_BufType bufType, FtCMemBlockTD* out) {
  std::string s;
  try {
    s.reserve(n / 4 * 5 + n / 52 + 8);
    size_t line = 0;
    auto group = [&](uint32_t v, size_t chars) {
      char d[5];
      for (int i = 4; i >= 0; --i) {
        d[i] = static_cast<char>('!' + v % 85);
        v /= 85;
      }
      s.append(d, chars);
      line += chars;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      uint32_t v = static_cast<uint32_t>(in[i]) << 24 | static_cast<uint32_t>(in[i + 1]) << 16 |
                   static_cast<uint32_t>(in[i + 2]) << 8 | in[i + 3];
      if (v == 0) {
        s.push_back('z');
        ++line;
      } else {
        group(v, 5);
      }
      if (line > 64) {
        s.push_back('\n');
        line = 0;
      }
    }
    if (i < n) {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) v = v << 8 | (i + k < n ? in[i + k] : 0u);
      group(v, n - i + 1);
    }
    if (bufType == FT_BUF_LAST) s += "~>";
    if (s.empty() || s.back() != '\n') s.push_back('\n');
  } catch (const std::bad_alloc&) {
    return FT_ERR_MEMORY;
  }
  return writeText(out, s);
}

}  // namespace filters
