// Helpers of the pagereuse tests: fixtures, a canonical form of PDF values for
// comparing with what outside tools print, and copies of source objects.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dest_file.h"
#include "pagereuse/pdftool_page.h"
#include "source_file.h"

namespace prtest {

// The data root comes from the FORMPEN_TEST_DATA macro, which must be defined when this is
// compiled. Nothing checks that the path exists.
inline std::string dataPath(const std::string& name) { return std::string(FORMPEN_TEST_DATA) + "/" + name; }

// An unreadable path gives an empty string, not an error, so a caller that needs the file must
// check what it got. Binary mode keeps byte counts and offsets exact.
inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// A PDF value in a form in which equal values are equal texts: dictionaries
// sorted, null entries and /Length left out, strings and names as bytes,
// numbers by value.
class Canon {
public:
  // Only a view is kept, so the text must outlive the Canon. Repeated calls of value() walk
  // through consecutive values.
  explicit Canon(std::string_view t) : t_(t) {}
  std::string value();
  int64_t length = -1;  // /Length of the top dictionary, when direct

private:
  void skip();
  std::string token();
  std::string_view t_;
  size_t i_ = 0;
  int depth_ = 0;
};

inline void Canon::skip() {
  while (i_ < t_.size()) {
    const char c = t_[i_];
    if (c == '%') {
      while (i_ < t_.size() && t_[i_] != '\n' && t_[i_] != '\r') ++i_;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0) {
      ++i_;
    } else {
      break;
    }
  }
}

inline std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string o;
  for (unsigned char c : s) o += d[c >> 4], o += d[c & 15];
  return o;
}

// Reads up to white space or a delimiter. Standing on a delimiter it returns an empty string and
// does not move, and value() relies on that to notice stray characters.
inline std::string Canon::token() {
  skip();
  size_t s = i_;
  while (i_ < t_.size() && !std::strchr(" \n\r\t\f()<>[]{}/%", t_[i_]) && t_[i_] != 0) ++i_;
  return std::string(t_.substr(s, i_ - s));
}

// Reads one value at i_ and leaves i_ behind it, calling itself for what arrays and dictionaries
// hold. Broken input gives a marker text such as "<end>" or "<broken array>" instead of an
// exception, so it simply compares unequal to a sound value.
inline std::string Canon::value() {
  skip();
  if (i_ >= t_.size()) return "<end>";
  const char c = t_[i_];
  // This has to be tested before the single '<' below, or a dictionary would be read as a
  // hexadecimal string.
  if (t_.substr(i_, 2) == "<<") {
    i_ += 2;
    ++depth_;
    std::map<std::string, std::string> entries;
    while (true) {
      skip();
      if (i_ >= t_.size()) return "<broken dict>";
      if (t_.substr(i_, 2) == ">>") {
        i_ += 2;
        break;
      }
      // The key goes through value() too, so #xx escapes in it are resolved before it is compared:
      // /Len#67th counts as /Length.
      const std::string key = value();
      const size_t before = i_;
      std::string v = value();
      // depth_ counts open dictionaries, not arrays, so 1 means the outermost one. A /Length in a
      // nested dictionary stays an ordinary entry.
      if (key == "n:/Length" && depth_ == 1) {
        std::string num(t_.substr(before, i_ - before));
        length = std::atoll(num.c_str());
        continue;
      }
      // The map sorts by key, and of a repeated key the last value that is not null stays. << /B 1
      // /A (x) >> becomes {n:/A=s:78,n:/B=1,}.
      if (v != "null") entries[key] = v;
    }
    --depth_;
    std::string o = "{";
    for (auto& [k, v] : entries) o += k + "=" + v + ",";
    return o + "}";
  }
  if (c == '[') {
    ++i_;
    std::string o = "[";
    while (true) {
      skip();
      if (i_ >= t_.size()) return "<broken array>";
      if (t_[i_] == ']') {
        ++i_;
        break;
      }
      // Unlike in a dictionary, order and nulls count here: [1 null] becomes [1,null,].
      o += value() + ",";
    }
    return o + "]";
  }
  if (c == '(') {
    PDF_TOOL::CStringType s(false);
    std::istringstream in(std::string(t_.substr(i_ + 1)));
    s.readLiteral(in);
    // tellg() gives -1 on a stream in a failed state, so the state is cleared before asking how
    // far the string reached. If there is still no position, the rest of the text counts as read.
    // The 1 is the opening parenthesis.
    in.clear();
    i_ += 1 + static_cast<size_t>(in.tellg() < 0 ? t_.size() - i_ - 1 : static_cast<size_t>(in.tellg()));
    return "s:" + hexOf(s.value);
  }
  if (c == '<') {
    PDF_TOOL::CStringType s(true);
    std::istringstream in(std::string(t_.substr(i_ + 1)));
    s.readHex(in);
    in.clear();
    i_ += 1 + static_cast<size_t>(in.tellg() < 0 ? t_.size() - i_ - 1 : static_cast<size_t>(in.tellg()));
    return "s:" + hexOf(s.value);
  }
  if (c == '/') {
    ++i_;
    std::string raw = token(), name;
    for (size_t k = 0; k < raw.size(); ++k) {
      // A '#' without two hexadecimal digits after it is kept as it stands. In "A#42" the escape
      // starts at 1 and 1 + 2 < 4, so the name is AB.
      if (raw[k] == '#' && k + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[k + 1])) &&
          std::isxdigit(static_cast<unsigned char>(raw[k + 2]))) {
        name += static_cast<char>(std::stoi(raw.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        name += raw[k];
      }
    }
    return "n:/" + name;
  }
  std::string tok = token();
  // A stray delimiter such as ')' is stepped over and given as "?)". Without the step the loops
  // for arrays and dictionaries would stay on it forever.
  if (tok.empty()) {
    ++i_;
    return std::string("?") + c;
  }
  const bool numeric = tok.find_first_not_of("+-.0123456789") == std::string::npos;
  if (!numeric) return tok;
  // A reference: two integers and R.
  const size_t save = i_;
  // Looks two tokens ahead: "12 0 R" gives r:12:0. For "12 0 5" the position goes back to just
  // after 12, so that 0 and 5 are still read as values of their own.
  if (tok.find('.') == std::string::npos) {
    std::string g = token();
    if (!g.empty() && g.find_first_not_of("0123456789") == std::string::npos) {
      std::string r = token();
      if (r == "R") return "r:" + std::to_string(std::atoll(tok.c_str())) + ":" + g;
    }
  }
  i_ = save;
  const double d = std::atof(tok.c_str());
  char buf[64];
  // 1, +1 and 1.0 all print as 1, and .25 prints as 0.2500. Fractions that differ only beyond the
  // fourth decimal can come out equal.
  if (std::fabs(d - std::round(d)) < 1e-9) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(d)));
  else std::snprintf(buf, sizeof buf, "%.4f", d);
  return buf;
}

// Copies object (num, gen) of source with every object of the file mapped
// to itself; false when the copy failed.
inline bool copyObject(PDF_TOOL::CSourFile& s, int num, int gen, std::string& out) {
  PDF_TOOL::CDestFile dest;
  dest.addSource(0, &s);
  // Types 1 and 2 are objects at a file offset and objects inside an object stream. Free entries
  // get no mapping.
  for (const auto& [key, e] : s.fileInfo.xrefMap)
    if (e.type() == 1 || e.type() == 2) dest.map(PDF_TOOL::ObjId{key.first, key.second, 0}, key.first, key.second);
  PDF_TOOL::CObj obj(num, gen, 0);
  const bool ok = obj.fetchAndCopy(dest, s);
  // The text is handed over even when the copy failed, so callers must go by the return value.
  out = dest.outputText;
  return ok;
}

// One record of a NAME.objects file.
struct QpdfObject {
  int num = 0, gen = 0;
  std::string kind;  // value, stream or raw
  std::string text, data;
};

// A record is a line "obj NUM GEN KIND", then twice a line with a byte count followed by that many
// bytes and a newline. The counts let the data hold newlines itself. A header that does not parse
// ends the list, and the records before it are kept.
inline std::vector<QpdfObject> readObjects(const std::string& path) {
  const std::string all = readFile(path);
  std::vector<QpdfObject> out;
  size_t i = 0;
  auto line = [&]() {
    size_t e = all.find('\n', i);
    std::string l = all.substr(i, e - i);
    i = e + 1;
    return l;
  };
  while (i < all.size()) {
    QpdfObject o;
    char kind[16] = {};
    if (std::sscanf(line().c_str(), "obj %d %d %15s", &o.num, &o.gen, kind) != 3) break;
    o.kind = kind;
    size_t n = std::stoul(line());
    o.text = all.substr(i, n);
    i += n + 1;
    n = std::stoul(line());
    o.data = all.substr(i, n);
    i += n + 1;
    // With this heading removed, the text of a stream starts at its dictionary and can be read as
    // a value.
    const std::string prefix = "Object is stream.  Dictionary:\n";
    if (o.text.compare(0, prefix.size(), prefix) == 0) o.text = o.text.substr(prefix.size());
    out.push_back(std::move(o));
  }
  return out;
}

struct ManifestEntry {
  std::string name, password;
  std::string dir;  // under the test data
  // The entry's file with the given ending (".pdf", ".objects", ".boxes").
  std::string path(const std::string& ending) const { return dataPath(dir + "/" + name + ending); }
};

// The files made here (corpus) and those made by other producers (producers).
inline std::vector<ManifestEntry> readManifest() {
  std::vector<ManifestEntry> out;
  for (const char* dir : {"corpus", "producers"}) {
    std::istringstream in(readFile(dataPath(std::string(dir) + "/manifest.txt")));
    ManifestEntry e;
    e.dir = dir;
    while (in >> e.name >> e.password) {
      // Fields are separated by white space and so cannot be empty; "-" stands for no password.
      if (e.password == "-") e.password.clear();
      out.push_back(e);
    }
  }
  return out;
}

// A tool open on a file it keeps the stream of.
struct OpenTool {
  // Declared before the tool that reads from it, so it is destroyed after it.
  std::ifstream file;
  std::unique_ptr<PDF_TOOL::CPDFToolPage> tool;
  int rc = -1;
  explicit OpenTool(const std::string& path, const std::string& password = "")
      : file(path, std::ios::binary) {
    tool = std::make_unique<PDF_TOOL::CPDFToolPage>(file, password);
    // The result is only stored. Each test has to check rc before it uses the tool.
    rc = tool->init();
  }
  PDF_TOOL::CPDFToolPage* operator->() { return tool.get(); }
  PDF_TOOL::CSourFile& source() { return tool->getSourceFile(); }
};

}  // namespace prtest

namespace prtest {

// A PDF with a classic cross-reference table from object bodies.
inline std::string buildPdf(const std::map<int, std::string>& objects, const std::string& trailer,
                            const std::string& junk = "") {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::map<int, size_t> offsets;
  for (const auto& [n, body] : objects) {
    // Offsets count from the %PDF header. The junk is put in front at the very end, so with junk
    // they no longer count from the first byte of the file.
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The highest number plus one, so objects must not be empty. Numbers missing in between become
  // free entries below.
  const int size = objects.rbegin()->first + 1;
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char line[32];
  for (int n = 1; n < size; ++n) {
    auto it = offsets.find(n);
    // Each entry is exactly 20 bytes, with the space before the newline, since readers may seek to
    // an entry by its number.
    std::snprintf(line, sizeof line, "%010zu 00000 %c \n", it == offsets.end() ? 0 : it->second,
                  it == offsets.end() ? 'f' : 'n');
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return junk + out;
}

// A tool over bytes in memory.
struct MemTool {
  // The order of the members matters: the tool is built on the stream, and rc calls init() on the
  // finished tool.
  std::istringstream in;
  PDF_TOOL::CPDFToolPage tool;
  int rc;
  explicit MemTool(const std::string& bytes, const std::string& password = "")
      : in(bytes), tool(in, password), rc(tool.init()) {}
  PDF_TOOL::CSourFile& source() { return tool.getSourceFile(); }
};

// The media box stands on the page tree node, so the page inherits it unless pageExtra brings its
// own. Use it with the trailer entry "/Root 1 0 R".
inline std::map<int, std::string> onePage(const std::string& pageExtra = "") {
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageExtra + " >>"},
      {4, "<< /Length 8 >>\nstream\nBT ET q Q\nendstream"},
  };
}

}  // namespace prtest
