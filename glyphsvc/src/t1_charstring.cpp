#include "t1_charstring.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace QXFontService_NS {

namespace {

constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

void cryptStream(QXMemStream& data, uint16_t key, bool decrypt) {
  // Read the whole content, transform it, then write it back over itself.
  std::string bytes;
  data.clear();
  data.appendToString(bytes);
  if (decrypt)
    FS_Type1Decrypt(bytes, key);
  else
    FS_Type1Encrypt(bytes, key);
  data.seekp(0);
  data.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  data.seekg(0, std::ios::end);
}

void putNumber(std::string& s, int32_t v) {
  if (v >= -107 && v <= 107) {
    s += static_cast<char>(v + 139);
  } else if (v >= 108 && v <= 1131) {
    s += static_cast<char>(247 + (v - 108) / 256);
    s += static_cast<char>((v - 108) % 256);
  } else if (v >= -1131 && v <= -108) {
    s += static_cast<char>(251 + (-v - 108) / 256);
    s += static_cast<char>((-v - 108) % 256);
  } else {
    uint32_t u = static_cast<uint32_t>(v);
    s += static_cast<char>(255);
    s += static_cast<char>(u >> 24);
    s += static_cast<char>(u >> 16);
    s += static_cast<char>(u >> 8);
    s += static_cast<char>(u);
  }
}

// Command bytes of the Type 1 keywords the encoder knows (0: none; 0x0C00 | b: escape).
int commandCode(int32_t k) {
  switch (k) {
    case FS_T1K_endchar: return 14;
    case FS_T1K_hsbw: return 13;
    case FS_T1K_seac: return 0x0C00 | 6;
    case FS_T1K_sbw: return 0x0C00 | 7;
    case FS_T1K_closepath: return 9;
    case FS_T1K_hlineto: return 6;
    case FS_T1K_hmoveto: return 22;
    case FS_T1K_hvcurveto: return 31;
    case FS_T1K_rlineto: return 5;
    case FS_T1K_rmoveto: return 21;
    case FS_T1K_rrcurveto: return 8;
    case FS_T1K_vhcurveto: return 30;
    case FS_T1K_vlineto: return 7;
    case FS_T1K_vmoveto: return 4;
    case FS_T1K_dotsection: return 0x0C00 | 0;
    case FS_T1K_hstem: return 1;
    case FS_T1K_hstem3: return 0x0C00 | 2;
    case FS_T1K_vstem: return 3;
    case FS_T1K_vstem3: return 0x0C00 | 1;
    case FS_T1K_div: return 0x0C00 | 12;
    case FS_T1K_callothersubr: return 0x0C00 | 16;
    case FS_T1K_callsubr: return 10;
    case FS_T1K_pop: return 0x0C00 | 17;
    case FS_T1K_return: return 11;
    case FS_T1K_setcurrentpoint: return 0x0C00 | 33;
    default: return -1;
  }
}

const char* oneByteName(int b) {
  switch (b) {
    case 1: return "hstem";
    case 3: return "vstem";
    case 4: return "vmoveto";
    case 5: return "rlineto";
    case 6: return "hlineto";
    case 7: return "vlineto";
    case 8: return "rrcurveto";
    case 9: return "closepath";
    case 10: return "callsubr";
    case 11: return "return";
    case 13: return "hsbw";
    case 14: return "endchar";
    case 21: return "rmoveto";
    case 22: return "hmoveto";
    case 30: return "vhcurveto";
    case 31: return "hvcurveto";
    default: return nullptr;
  }
}

const char* escapeName(int n) {
  switch (n) {
    case 0: return "dotsection";
    case 1: return "vstem3";
    case 2: return "hstem3";
    case 6: return "seac";
    case 7: return "sbw";
    case 12: return "div";
    case 16: return "callothersubr";
    case 17: return "pop";
    case 33: return "setcurrentpoint";
    default: return nullptr;
  }
}

}  // namespace

void FS_Type1Decrypt(std::string& bytes, uint16_t key) {
  uint16_t r = key;
  for (char& ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    ch = static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((uint32_t(c) + r) * uint32_t(kC1) + kC2);
  }
}

void FS_Type1Encrypt(std::string& bytes, uint16_t key) {
  uint16_t r = key;
  for (char& ch : bytes) {
    uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ (r >> 8));
    ch = static_cast<char>(c);
    r = static_cast<uint16_t>((uint32_t(c) + r) * uint32_t(kC1) + kC2);
  }
}

void FS_DecryptEexec(QXMemStream& data) { cryptStream(data, kEexecKey, true); }
void FS_EncryptEexec(QXMemStream& data) { cryptStream(data, kEexecKey, false); }
void FS_DecryptCharString(QXMemStream& data) { cryptStream(data, kCharStringKey, true); }
void FS_EncryptCharString(QXMemStream& data) { cryptStream(data, kCharStringKey, false); }

void FS_EncodeType1CharString(const FS_TokenList& tokens, std::ostream& out) {
  std::string s;
  s.reserve(8192);
  for (const QXValue& t : tokens) {
    if (t.isName()) {
      int code = commandCode(FS_TokenKeyword(t));
      if (code < 0) continue;
      if (code & 0x0C00) {
        s += static_cast<char>(12);
        s += static_cast<char>(code & 0xFF);
      } else {
        s += static_cast<char>(code);
      }
    } else {
      putNumber(s, t.getIntegerValue());
    }
  }
  FS_Type1Encrypt(s, kCharStringKey);
  out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

int FS_DecodeType1CharString(QXMemStream& charstring, FS_TokenList& out, int lenIV) {
  std::string b;
  charstring.clear();
  charstring.appendToString(b);
  if (lenIV >= 0) FS_Type1Decrypt(b, kCharStringKey);
  const size_t skip = lenIV > 0 ? static_cast<size_t>(lenIV) : 0;
  int seacAt = -1;
  const size_t n = b.size();
  auto at = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  // Reading stops at the end; a number or escape cut short there is dropped.
  for (size_t i = skip; i < n;) {
    uint8_t v = at(i++);
    if (v >= 32 && v <= 246) {
      out.emplace_back(static_cast<int32_t>(v) - 139);
    } else if (v >= 247 && v <= 250) {
      if (i >= n) break;
      out.emplace_back((v - 247) * 256 + at(i++) + 108);
    } else if (v >= 251 && v <= 254) {
      if (i >= n) break;
      out.emplace_back(-(v - 251) * 256 - at(i++) - 108);
    } else if (v == 255) {
      if (n - i < 4) break;
      uint32_t u = (uint32_t(at(i)) << 24) | (uint32_t(at(i + 1)) << 16) | (uint32_t(at(i + 2)) << 8) | at(i + 3);
      i += 4;
      out.emplace_back(static_cast<int32_t>(u));
    } else if (v == 12) {
      if (i >= n) break;
      int x = at(i++);
      const char* name = escapeName(x);
      char buf[16];
      if (!name) {
        std::snprintf(buf, sizeof buf, "?12-%d", x);
        name = buf;
      }
      if (x == 6) seacAt = static_cast<int>(out.size());
      out.emplace_back(name);
    } else {
      const char* name = oneByteName(v);
      char buf[8];
      if (!name) {
        std::snprintf(buf, sizeof buf, "?%d", v);
        name = buf;
      }
      out.emplace_back(name);
    }
  }
  return seacAt;
}

}  // namespace QXFontService_NS
