// Helpers of the linearizer tests: fixtures, the oracle files the generator
// wrote beside them, and a canonical form of PDF values for comparing our
// reading of an object with another reader's printout of it.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "source_file.h"

namespace fvtest {

using namespace PDF_Linearizer;

inline std::string DataPath(const std::string& rel) { return std::string(FORMPEN_TEST_DATA) + "/" + rel; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// A source over bytes held in memory.
struct MemSource {
  explicit MemSource(const std::string& bytes, const std::string& password = "")
      : in(bytes), src(std::make_unique<CSourFile>(in)) {
    src->passwordText = password;
  }
  int32_t Open() { return code = src->ReadDocument(true); }
  std::istringstream in;
  std::unique_ptr<CSourFile> src;
  int32_t code = -1;
};

// ---- Canonical values ----------------------------------------------------------

inline std::string Hex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

inline std::string NormalName(const std::string& n) {
  std::string out;
  for (size_t i = 0; i < n.size(); ++i) {
    if (n[i] == '#' && i + 2 < n.size() && HexValue(n[i + 1]) >= 0 && HexValue(n[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(n[i + 1]) * 16 + HexValue(n[i + 2])));
      i += 2;
    } else {
      out.push_back(n[i]);
    }
  }
  return out;
}

// Reads one value at the stream position; strings through the string block
// (decrypted with number/generation when the stream is the source's own).
// The text is ordered (dictionary keys sorted) so that two printouts compare.
class Canon {
public:
  Canon(CSourFile& src, std::istream& in, uint32_t num, uint32_t gen) : src_(src), in_(in), num_(num), gen_(gen) {}

  std::string Value() {
    ObjRef r;
    if (TryReference(in_, r)) return "R" + std::to_string(r.num) + "." + std::to_string(r.gen);
    return FromToken(Token());
  }
  std::string lastToken;

private:
  // Comments are white space to other readers; the token reader keeps them.
  void SkipComment(const std::string& t) {
    if (t.empty() || t[0] != '%') return;
    int c;
    while ((c = in_.get()) != EOF && c != '\n' && c != '\r') {
    }
  }
  std::string Token() {
    std::string t;
    for (;;) {
      ReadToken(in_, t);
      if (t.empty() || t[0] != '%') return t;
      SkipComment(t);
    }
  }
  std::string FromToken(const std::string& t) {
    if (t == "<<") {
      std::map<std::string, std::string> d;
      std::string k;
      for (;;) {
        k = Token();
        if (k == ">>") break;
        d[NormalName(k)] = Value();
      }
      std::string s = "<<";
      for (auto& [key, v] : d) s += key + " " + v + " ";
      return s + ">>";
    }
    if (t == "[") {
      std::string s = "[";
      for (;;) {
        ObjRef r;
        if (TryReference(in_, r)) {
          s += "R" + std::to_string(r.num) + "." + std::to_string(r.gen) + " ";
          continue;
        }
        std::string x = Token();
        if (x == "]") break;
        s += FromToken(x) + " ";
      }
      return s + "]";
    }
    if (t == "(" || t == "<") {
      CStringType s(ObjRef{num_, gen_, 0});
      s.source = &src_;
      s.isHex = t == "<";
      s.ReadBody(in_);
      return "S" + Hex(s.decodedBytes);
    }
    if (!t.empty() && t[0] == '/') return NormalName(t);
    if (t == "true" || t == "false" || t == "null") return t;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end && *end == 0 && !t.empty()) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "N%.6g", d);
      return buf;
    }
    return "?" + t;
  }

  CSourFile& src_;
  std::istream& in_;
  uint32_t num_, gen_;
};

// The canonical text of a printout (qpdf's) of a value.
inline std::string CanonOfText(std::string text) {
  const std::string prefix = "Object is stream.  Dictionary:\n";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  std::istringstream in(text + "\n");
  CSourFile dummy(in);
  Canon c(dummy, dummy, 0, 0);
  return c.Value();
}

// One object as another reader printed it: its value text and, for a
// stream, the decoded data ("stream") or the data still encoded ("raw").
struct OracleObject {
  uint32_t num = 0, gen = 0;
  std::string kind, text, data;
};

inline std::vector<OracleObject> ReadOracleObjects(const std::string& path) {
  std::vector<OracleObject> out;
  std::string all = ReadFile(path);
  size_t p = 0;
  auto line = [&]() {
    size_t e = all.find('\n', p);
    std::string l = all.substr(p, e - p);
    p = e + 1;
    return l;
  };
  while (p < all.size()) {
    std::string h = line();
    if (h.empty()) continue;
    OracleObject o;
    char kind[16] = {};
    if (std::sscanf(h.c_str(), "obj %u %u %15s", &o.num, &o.gen, kind) != 3) break;
    o.kind = kind;
    size_t n = std::stoul(line());
    o.text = all.substr(p, n);
    p += n + 1;
    n = std::stoul(line());
    o.data = all.substr(p, n);
    p += n + 1;
    out.push_back(o);
  }
  return out;
}

// Our reading of one object: its canonical value and, for a stream, the
// decrypted data, decoded when the filter chain is one we decode.
struct OurObject {
  bool ok = false;
  std::string value;
  bool stream = false;
  std::string data;
  bool decoded = false;
};

inline OurObject ReadOurObject(CSourFile& src, uint32_t num, uint32_t gen) {
  OurObject o;
  const XrefEntry* e = src.FindXref(num, gen);
  if (!e) return o;
  const bool isEncrypt = num == src.fileInfo.encryptNum && gen == src.fileInfo.encryptGen;
  if (e->type() == 2) {
    CObj block(ObjRef{num, gen, 0}, kBlockIndirect);
    block.source = &src;
    auto mem = WrapObjectFromStream(block, *e);
    if (!mem || !block.ReadObjectHeader(*mem)) return o;
    Canon c(src, *mem, num, gen);
    o.value = c.Value();
    o.ok = true;
    return o;
  }
  src.clear();
  CObj block(ObjRef{num, gen, 0}, 0);
  block.source = &src;
  if (!SeekTo(src, e->offset) || !block.ReadObjectHeader(src)) return o;
  int64_t start = Tell(src);
  Canon c(src, src, isEncrypt ? 0 : num, gen);
  o.value = c.Value();
  o.ok = true;
  std::string t;
  ReadToken(src, t);
  if (t != "stream") return o;
  o.stream = true;
  // The dictionary once more, for /Length, /Filter and /DecodeParms.
  SeekTo(src, start);
  CStreamType blk(ObjRef{num, gen, 0});
  blk.source = &src;
  bool plainParms = true;
  // Two passes, so that /DecodeParms finds its filters wherever it stands.
  for (int pass = 0; pass < 2; ++pass) {
    SeekTo(src, start);
    OpenContainer(src);
    int depth = 1;
    for (;;) {
      ReadToken(src, t);
      if (t == "stream") break;
      if (t == "<<") ++depth;
      else if (t == ">>") --depth;
      else if (depth != 1) continue;
      else if (pass == 0 && t == "/Length") {
        int64_t p = Tell(src);
        blk.ReadLength(src, blk.length, blk.lengthRefNum, blk.lengthRefGen);
        SeekTo(src, p);
      } else if (pass == 0 && t == "/Filter") {
        if (!blk.ReadFilter(src)) blk.chain[99] = FilterRecord{{FT_UNKNOWN}};
      } else if (pass == 1 && (t == "/DecodeParms" || t == "/DP")) {
        int64_t p = Tell(src);
        std::string v;
        ReadToken(src, v);
        SeekTo(src, p);
        if (v == "<<" && !blk.chain.empty()) blk.ReadDecodeParms(src);
        else plainParms = v == "null";
      }
    }
  }
  blk.ReadStreamData(src);
  o.data = blk.data;
  if (plainParms) {
    std::string d = blk.data;
    int32_t len = static_cast<int32_t>(d.size());
    if (blk.Decode(d, len) == 0) {
      o.data = d;
      o.decoded = true;
    }
  }
  return o;
}

}  // namespace fvtest
