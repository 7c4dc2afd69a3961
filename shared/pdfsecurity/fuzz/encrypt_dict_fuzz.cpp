// Fuzz entry over the encryption dictionary and password path. The input is
// text lines "Key value" as in the test fixtures (R, V, Length, P, CFM,
// EncryptMetadata, and hexadecimal O, U, OE, UE, Perms, ID, Password, Data):
// every value reaches the handler as a reader would pass it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdfsecurity/pdfsecurity.h"

namespace {

std::string unhexLoose(std::string_view h) {
  std::string out;
  int hi = -1;
  for (char c : h) {
    int v = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

int32_t number(std::string_view s) {
  int64_t v = 0;
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') neg = true, ++i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 0xFFFFFFFFll) break;
  }
  return static_cast<int32_t>(neg ? -v : v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pcrypt::HandlerState s;
  std::string password, payload;
  int32_t number_ = 1;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    std::string_view key = line.substr(0, sp), value = line.substr(sp + 1);
    if (key == "R") s.R = number(value);
    else if (key == "V") s.V = number(value);
    else if (key == "Length") s.keyLength = number(value);
    else if (key == "P") s.P = number(value);
    else if (key == "EncryptMetadata") s.encryptMetadata = value != "0";
    else if (key == "CFM")
      s.cryptMethod = value == "AESV2" ? pcrypt::kCryptAES128
                      : value == "AESV3" ? pcrypt::kCryptAES256
                                         : pcrypt::kCryptRC4;
    else if (key == "O") s.O = unhexLoose(value);
    else if (key == "U") s.U = unhexLoose(value);
    else if (key == "OE") s.OE = unhexLoose(value);
    else if (key == "UE") s.UE = unhexLoose(value);
    else if (key == "Perms") s.Perms = unhexLoose(value);
    else if (key == "ID") s.fileId = unhexLoose(value);
    else if (key == "User" || key == "Password") password = unhexLoose(value);
    else if (key == "StreamRaw" || key == "Data") payload = unhexLoose(value);
    else if (key == "StreamObj") number_ = number(value);
  }

  pcrypt::HandlerState c = s;
  PassWordTypeOU kind = pcrypt::classifyPassword(c, password);
  bool noUser = false, needed = false;
  pcrypt::HandlerState o = s;
  pcrypt::openWithPassword(o, password, noUser, needed);
  pcrypt::HandlerState u = s;
  pcrypt::isUserPassword(u, password);
  if (kind != PWOU_WRONG || !c.fileKey.empty()) {
    std::string bytes = payload;
    pcrypt::decryptForObject(c, number_, 0, bytes);
    size_t len = payload.size();
    std::string raw = payload;
    pcrypt::decryptObjectData(c, number_, 0, reinterpret_cast<uint8_t*>(raw.data()), len);
    if (len > payload.size()) __builtin_trap();
  }
  return 0;
}
