// Helpers of the engine's tests: documents opened from files or bytes, the committed
// oracle dumps, and a canonical form of PDF values that both sides are compared in.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "object_walk.h"
#include "pagescan/pdf_api.h"

namespace pstest {

inline std::string dataPath(const std::string& rel) { return std::string(FORMPEN_TEST_DATA) + "/" + rel; }

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A document over bytes held by the test.
struct OpenDoc {
  std::unique_ptr<std::istringstream> in;
  PdfDocTD* doc = nullptr;
  int32_t rc = -1;
  int32_t encrypted = 0;
  explicit OpenDoc(const std::string& bytes) : in(std::make_unique<std::istringstream>(bytes)) {
    PdfOpenOptTD options{};
    rc = Pdf_FileOpen(in.get(), &doc, &options, &encrypted);
  }
  ~OpenDoc() {
    if (doc) Pdf_FileClose(doc);
  }
  PdfDocTD* operator->() const { return doc; }
};

inline std::unique_ptr<OpenDoc> openFile(const std::string& path) {
  return std::make_unique<OpenDoc>(readFile(path));
}

struct ManifestEntry {
  std::string dir, name, password;
  std::string path(const char* ext) const { return dir + "/" + name + ext; }
};

inline std::vector<ManifestEntry> readManifest(const std::string& dir) {
  std::vector<ManifestEntry> out;
  std::istringstream in(readFile(dir + "/manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    ManifestEntry m{dir, line.substr(0, sp), line.substr(sp + 1)};
    if (m.password == "-") m.password.clear();
    out.push_back(m);
  }
  return out;
}

struct QpdfObject {
  int num = 0, gen = 0;
  std::string kind, text, data;
};

// NAME.objects: "obj N G KIND", the length and bytes of qpdf's text, then of its data.
inline std::vector<QpdfObject> readObjects(const std::string& path) {
  const std::string s = readFile(path);
  std::vector<QpdfObject> out;
  size_t pos = 0;
  auto line = [&]() {
    const size_t e = s.find('\n', pos);
    std::string l = s.substr(pos, e - pos);
    pos = e == std::string::npos ? s.size() : e + 1;
    return l;
  };
  while (pos < s.size()) {
    QpdfObject o;
    char kind[16] = {};
    if (std::sscanf(line().c_str(), "obj %d %d %15s", &o.num, &o.gen, kind) != 3) break;
    o.kind = kind;
    size_t n = std::strtoul(line().c_str(), nullptr, 10);
    o.text = s.substr(pos, n);
    pos += n + 1;
    n = std::strtoul(line().c_str(), nullptr, 10);
    o.data = s.substr(pos, n);
    pos += n + 1;
    out.push_back(o);
  }
  return out;
}

// NAME.xref: "N/G: uncompressed; offset = O" or "N/G: compressed; stream = S, index = I".
struct XrefLine {
  int num, gen, kind;
  long a, b;
  bool operator==(const XrefLine& o) const {
    return num == o.num && gen == o.gen && kind == o.kind && a == o.a && b == o.b;
  }
};

inline std::vector<XrefLine> readXref(const std::string& path) {
  std::vector<XrefLine> out;
  std::istringstream in(readFile(path));
  std::string l;
  while (std::getline(in, l)) {
    XrefLine x{};
    if (std::sscanf(l.c_str(), "%d/%d: uncompressed; offset = %ld", &x.num, &x.gen, &x.a) == 3) {
      x.kind = 1;
    } else if (std::sscanf(l.c_str(), "%d/%d: compressed; stream = %ld, index = %ld", &x.num, &x.gen, &x.a, &x.b) == 4) {
      x.kind = 2;
    } else {
      continue;
    }
    out.push_back(x);
  }
  std::sort(out.begin(), out.end(), [](const XrefLine& p, const XrefLine& q) { return p.num < q.num; });
  return out;
}

// The in-use entries of an open document's table, in the same form.
inline std::vector<XrefLine> tableOf(PdfDocTD* doc) {
  std::vector<XrefLine> out;
  for (const auto& [gen, map] : doc->xrefTable)
    for (const auto& [num, e] : map) {
      if (!e.inUse) continue;
      if (e.kind == 2) out.push_back({num, gen, 2, e.offset, e.indexInStream});
      else out.push_back({num, gen, 1, e.offset, 0});
    }
  std::sort(out.begin(), out.end(), [](const XrefLine& p, const XrefLine& q) { return p.num < q.num; });
  return out;
}

// ---- canonical values ----------------------------------------------------------
// Tokens as the engine's reader gives them (strings "\x01" + bytes) become one text in
// which dictionaries are sorted by key, numbers written by value and references joined.
class Canon {
public:
  explicit Canon(std::vector<std::string> tokens) : t_(std::move(tokens)) {}
  std::string all() {
    std::string out;
    while (i_ < t_.size()) out += value() + " ";
    return out;
  }

private:
  static bool isNumber(const std::string& s) { return Pdf_IsNumberToken(s); }
  static std::string number(const std::string& s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5g", std::strtod(s.c_str(), nullptr));
    return buf;
  }
  std::string value() {
    if (i_ >= t_.size()) return "";
    const std::string tok = t_[i_++];
    if (tok == "<<") {
      std::map<std::string, std::string> entries;
      while (i_ < t_.size() && t_[i_] != ">>") {
        const std::string key = t_[i_++];
        std::string v = value();
        if (key == "Length") v = "L";  // qpdf shows a repaired length
        entries[key] = v;
      }
      ++i_;
      std::string out = "<<";
      for (const auto& [k, v] : entries) out += " " + k + " " + v;
      return out + " >>";
    }
    if (tok == "[") {
      std::string out = "[";
      while (i_ < t_.size() && t_[i_] != "]") out += " " + value();
      ++i_;
      return out + " ]";
    }
    if (isNumber(tok)) {
      if (i_ + 1 < t_.size() && isNumber(t_[i_]) && t_[i_ + 1] == "R") {
        const std::string r = tok + " " + t_[i_] + " R";
        i_ += 2;
        return r;
      }
      return number(tok);
    }
    if (!tok.empty() && tok[0] == '\x01') {
      static const char* hex = "0123456789abcdef";
      std::string out = "s:";
      for (size_t k = 1; k < tok.size(); ++k) {
        out += hex[static_cast<unsigned char>(tok[k]) >> 4];
        out += hex[static_cast<unsigned char>(tok[k]) & 15];
      }
      return out;
    }
    return tok;
  }
  std::vector<std::string> t_;
  size_t i_ = 0;
};

// qpdf's text of an object in the same tokens (its strings are plain: decoded here).
inline std::vector<std::string> tokensOfText(std::string text) {
  const std::string prefix = "Object is stream.  Dictionary:\n";
  if (text.compare(0, prefix.size(), prefix) == 0) text = text.substr(prefix.size());
  std::istringstream in(text + "\n");
  std::vector<std::string> out;
  std::string t;
  for (;;) {
    const int rc = Pdf_ReadToken(&in, t);
    if (t.empty()) break;
    if (t == "(" || t == "<") {
      std::string body;
      int32_t n = 0;
      Pdf_ReadUntilStringMax(&in, t[0], t[0] == '(' ? ')' : '>', body, n);
      out.push_back("\x01" + (t == "(" ? Pdf_UnescapeLiteral(body) : Pdf_HexToBytes(body)));
    } else {
      out.push_back(t);
    }
    if (rc) break;
  }
  return out;
}

}  // namespace pstest
