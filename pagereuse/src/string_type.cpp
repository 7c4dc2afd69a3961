// String values: reading literal and hexadecimal strings, decrypting them for
// their object, and writing them back (encrypted for the output's object).
#include <cmath>
#include <cstdio>

#include "dest_file.h"
#include "object_model.h"
#include "pdfsecurity/object_crypt.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {
int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void CStringType::clear() {
  value.clear();
  len = 0;
  isHex = false;
}

void CStringType::readHex(std::istream& s) {
  int c;
  int high = -1;
  while ((c = s.get()) != EOF && c != '>') {
    if (c == '\r' || c == '\n') continue;
    int v = hexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      value.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) value.push_back(static_cast<char>(high << 4));
  if (c == EOF) s.clear(s.rdstate() & ~std::ios::failbit);
}

void CStringType::readLiteral(std::istream& s) {
  int depth = 1;
  int c;
  while ((c = s.get()) != EOF) {
    if (c == '(') {
      ++depth;
      value.push_back('(');
    } else if (c == ')') {
      if (--depth == 0) return;
      value.push_back(')');
    } else if (c == '\\') {
      c = s.get();
      if (c == EOF) break;
      switch (c) {
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case '\r':
          if (s.peek() == '\n') s.get();
          break;
        case '\n': break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int i = 0; i < 2; ++i) {
              int d = s.peek();
              if (d < '0' || d > '7') break;
              s.get();
              v = v * 8 + (d - '0');
            }
            value.push_back(static_cast<char>(v & 0xff));
          } else {
            value.push_back(static_cast<char>(c));
          }
      }
    } else {
      value.push_back(static_cast<char>(c));
    }
  }
  // The end of the data ends the string.
  s.clear(s.rdstate() & ~std::ios::failbit);
}

bool CStringType::parseStream(std::istream& s) {
  if (isHex) readHex(s);
  else readLiteral(s);
  len = static_cast<int32_t>(value.size());
  return !s.bad();
}

bool CStringType::parse(CSourFile& source) {
  if (!parseStream(source)) return false;
  CSourFile& m = source.main();
  // Objects taken from an object stream were decrypted with their stream.
  if (!source.inObjectStream && !inSourceEncrypt && m.securityActive() && len > 0 &&
      !m.fileInfo.encryption.stringsClear) {
    if (pcrypt::decryptStringForObject(m.fileInfo.encryption, objNo, genNo, value) != 0)
      return false;
    len = static_cast<int32_t>(value.size());
  }
  return true;
}

bool CStringType::writeText(CDestFile& dest) {
  if (dest.outputEncrypted() && len > 0 && dest.currentObject.num > 0 && !inOutputEncrypt) {
    std::string v = value.substr(0, static_cast<size_t>(len));
    if (pcrypt::encryptForObject(dest.fileInfo.encryption, dest.currentObject.num,
                                 dest.currentObject.gen, v) != 0)
      return false;
    value = v;
    len = static_cast<int32_t>(value.size());
  }
  if (isHex) writeHex(dest.outputText);
  else writeLiteral(dest.outputText);
  return true;
}

bool CStringType::write(CDestFile& dest, CSourFile&) { return writeText(dest); }

void CStringType::writeHex(std::string& out) const {
  static const char kDigits[] = "0123456789abcdef";
  const size_t n = std::min(value.size(), static_cast<size_t>(len > 0 ? len : 0));
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && i % 80 == 0) out.push_back('\n');
    const unsigned char b = static_cast<unsigned char>(value[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
}

void CStringType::writeLiteral(std::string& out) const {
  const size_t n = std::min(value.size(), static_cast<size_t>(len > 0 ? len : 0));
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && i % 100 == 0) out += "\\\n";
    const char c = value[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\\': out += "\\\\"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      default: out.push_back(c);
    }
  }
  out.push_back(')');
}

void CStringType::formatNumber(std::string& out, float x) {
  std::string t;
  if (x >= -0.00001f && x <= 0.00001f) {
    t = "0";
  } else {
    char buf[100];
    std::snprintf(buf, sizeof buf, "%1.*f", 5, static_cast<double>(x));
    t = buf;
    if (t.find('.') != std::string::npos) {
      while (t.size() > 1 && t.back() == '0') t.pop_back();
      if (!t.empty() && t.back() == '.') t.pop_back();
    }
    if (t == "-0"sv) t = "0";
  }
  out += t;
  out += ' ';
}

void CStringType::scaleFontSizes(const float m[6]) {
  float scale = 1;
  for (float v : {m[0], m[3], m[1], m[2]}) {
    if (v != 0) {
      scale = std::fabs(v);
      break;
    }
  }
  if (scale == 1 || value.find("Tf") == std::string::npos) return;
  auto blank = [](char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  };
  std::string out;
  size_t copied = 0;
  size_t pos = 0;
  while ((pos = value.find("Tf", pos)) != std::string::npos) {
    size_t end = pos;
    while (end > copied && blank(value[end - 1])) --end;
    size_t start = end;
    while (start > copied && !blank(value[start - 1])) --start;
    if (start < end) {
      const std::string num = value.substr(start, end - start);
      char* stop = nullptr;
      const double v = std::strtod(num.c_str(), &stop);
      if (stop && *stop == 0) {
        out.append(value, copied, start - copied);
        std::string t;
        formatNumber(t, static_cast<float>(v * scale));
        t.pop_back();  // the space: the text after the number follows as it was
        out += t;
        copied = end;
      }
    }
    pos += 2;
  }
  out.append(value, copied, std::string::npos);
  value = out;
  len = static_cast<int32_t>(value.size());
}

}  // namespace PDF_TOOL
