#include "corelib/qxuri.h"

#include <dlfcn.h>
#include "fpbase/module_folder.h"
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corelib/qxutil.h"

#include <zlib.h>

namespace QXCommonNS {

namespace {

using U16 = std::u16string;

U16 toU16(const UnicodeString& s) { return U16(s.getBuffer(), static_cast<size_t>(s.length())); }
UnicodeString fromU16(const U16& s) { return UnicodeString(s.data(), static_cast<int32_t>(s.size())); }

std::string toUtf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool isAsciiAlpha(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isHex(char16_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char16_t c) {
  if (isAsciiDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Index of the colon that ends the scheme, or -1. A scheme has at least two
// characters, so a drive letter is never one.
int schemeEnd(const U16& s) {
  if (s.empty() || !isAsciiAlpha(s[0])) return -1;
  for (size_t i = 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == ':') return i >= 2 ? static_cast<int>(i) : -1;
    if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return -1;
  }
  return -1;
}

bool equalsIgnoreCase(const U16& s, size_t pos, const char* ascii) {
  for (size_t k = 0; ascii[k]; ++k) {
    if (pos + k >= s.size()) return false;
    char16_t c = s[pos + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(ascii[k])) return false;
  }
  return true;
}

U16 trim(const U16& s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Characters that may stand in URI text as they are; non-ASCII text from
// U+00A0 on is kept (IRI style).
bool isUriChar(char16_t c) {
  if (c >= 0xA0) return true;
  if (c >= 0x80 || c <= 0x20) return false;
  if (isAsciiAlpha(c) || isAsciiDigit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
    case '@': case '/': case '?': case '#': case '[': case ']':
      return true;
    default:
      return false;
  }
}

// Characters of a file path that need no escape in a URI path.
bool isPathChar(char16_t c) {
  if (!isUriChar(c)) return false;
  return c != '?' && c != '#' && c != '[' && c != ']';
}

void appendEscaped(U16& out, char16_t c, char16_t next, bool lowSurrogateFollows) {
  static const char kHex[] = "0123456789ABCDEF";
  char16_t units[2] = {c, next};
  UnicodeString one(units, lowSurrogateFollows ? 2 : 1);
  std::string bytes = toUtf8(one);
  for (unsigned char b : bytes) {
    out += u'%';
    out += static_cast<char16_t>(kHex[b >> 4]);
    out += static_cast<char16_t>(kHex[b & 15]);
  }
}

// Escapes what is not allowed; keepEscapes leaves valid %XX sequences alone.
U16 escape(const U16& s, bool (*allowed)(char16_t), bool keepEscapes) {
  U16 out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == '%' && keepEscapes && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      out += c;
      continue;
    }
    if (c != '%' && allowed(c)) {
      out += c;
      continue;
    }
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                s[i + 1] <= 0xDFFF;
    appendEscaped(out, c, pair ? s[i + 1] : 0, pair);
    if (pair) ++i;
  }
  return out;
}

U16 pathToUri(const U16& path) {
  if (!path.empty() && path[0] == '/') {
    // Collapse a leading run of slashes: a path never names a host here.
    size_t k = 0;
    while (k < path.size() && path[k] == '/') ++k;
    return u"file:///" + escape(path.substr(k), isPathChar, false);
  }
  U16 rel = escape(path, isPathChar, false);
  size_t colon = rel.find(u':');
  size_t slash = rel.find(u'/');
  if (colon != U16::npos && (slash == U16::npos || colon < slash)) rel = u"./" + rel;
  return rel;
}

U16 normalise(const U16& text, int type) {
  U16 s = trim(text);
  if (s.empty()) return s;
  if (type == QXUri::AUTO_STRING) type = schemeEnd(s) >= 0 ? QXUri::URI_STRING : QXUri::FILE_PATH;
  if (type != QXUri::FILE_PATH) {
    if (s[0] == '/' && (s.size() == 1 || s[1] != '/')) return pathToUri(s);
    if (schemeEnd(s) >= 0) return s;
    return escape(s, isUriChar, true);
  }
  return pathToUri(s);
}

struct Parts {
  U16 scheme;  // without ':'
  bool hasAuthority = false;
  U16 authority;
  U16 path;
  bool hasQuery = false;
  U16 query;
  bool hasFragment = false;
  U16 fragment;
};

Parts parse(const U16& s) {
  Parts p;
  size_t pos = 0;
  int se = schemeEnd(s);
  if (se >= 0) {
    p.scheme = s.substr(0, static_cast<size_t>(se));
    pos = static_cast<size_t>(se) + 1;
  }
  size_t hash = s.find(u'#', pos);
  U16 rest = s.substr(pos, hash == U16::npos ? U16::npos : hash - pos);
  if (hash != U16::npos) {
    p.hasFragment = true;
    p.fragment = s.substr(hash + 1);
  }
  size_t q = rest.find(u'?');
  if (q != U16::npos) {
    p.hasQuery = true;
    p.query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    p.hasAuthority = true;
    size_t end = rest.find(u'/', 2);
    p.authority = rest.substr(2, end == U16::npos ? U16::npos : end - 2);
    p.path = end == U16::npos ? U16() : rest.substr(end);
  } else {
    p.path = rest;
  }
  return p;
}

U16 compose(const Parts& p) {
  U16 s;
  if (!p.scheme.empty()) s += p.scheme + u":";
  if (p.hasAuthority) s += u"//" + p.authority;
  s += p.path;
  if (p.hasQuery) s += u"?" + p.query;
  if (p.hasFragment) s += u"#" + p.fragment;
  return s;
}

// RFC 3986, 5.2.4.
U16 removeDotSegments(U16 in) {
  U16 out;
  while (!in.empty()) {
    if (in.compare(0, 3, u"../") == 0) {
      in.erase(0, 3);
    } else if (in.compare(0, 2, u"./") == 0) {
      in.erase(0, 2);
    } else if (in.compare(0, 3, u"/./") == 0) {
      in.erase(0, 2);
    } else if (in == u"/.") {
      in = u"/";
    } else if (in.compare(0, 4, u"/../") == 0 || in == u"/..") {
      in = in.size() == 3 ? U16(u"/") : in.substr(3);
      size_t cut = out.rfind(u'/');
      out.resize(cut == U16::npos ? 0 : cut);
    } else if (in == u"." || in == u"..") {
      in.clear();
    } else {
      size_t start = in[0] == '/' ? 1 : 0;
      size_t next = in.find(u'/', start);
      out += in.substr(0, next);
      in = next == U16::npos ? U16() : in.substr(next);
    }
  }
  return out;
}

U16 merge(const Parts& base, const U16& refPath) {
  if (base.hasAuthority && base.path.empty()) return u"/" + refPath;
  size_t slash = base.path.rfind(u'/');
  if (slash == U16::npos) return refPath;
  return base.path.substr(0, slash + 1) + refPath;
}

U16 resolve(const U16& baseText, const U16& ref) {
  if (ref.empty()) return ref;
  if (schemeEnd(ref) >= 0 || baseText.empty()) return ref;
  Parts b = parse(baseText);
  Parts r = parse(ref);
  Parts t;
  t.scheme = b.scheme;
  if (r.hasAuthority) {
    t.hasAuthority = true;
    t.authority = r.authority;
    t.path = removeDotSegments(r.path);
    t.hasQuery = r.hasQuery;
    t.query = r.query;
  } else {
    t.hasAuthority = b.hasAuthority;
    t.authority = b.authority;
    if (r.path.empty()) {
      t.path = b.path;
      t.hasQuery = r.hasQuery || b.hasQuery;
      t.query = r.hasQuery ? r.query : b.query;
    } else {
      t.path = removeDotSegments(r.path[0] == '/' ? r.path : merge(b, r.path));
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    }
  }
  t.hasFragment = r.hasFragment;
  t.fragment = r.fragment;
  return compose(t);
}

// Percent escapes to bytes, then UTF-8 to text. "%00" stays as it is so
// that a decoded path never carries a NUL.
UnicodeString unescapeU16(const U16& s) {
  if (s.find(u'%') == U16::npos) return fromU16(s);
  std::string bytes = toUtf8(fromU16(s));
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() &&
        isHex(static_cast<unsigned char>(bytes[i + 1])) &&
        isHex(static_cast<unsigned char>(bytes[i + 2]))) {
      int v = hexValue(static_cast<unsigned char>(bytes[i + 1])) * 16 +
              hexValue(static_cast<unsigned char>(bytes[i + 2]));
      if (v != 0) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += bytes[i];
  }
  return UnicodeString::fromUTF8(out);
}

// The local path of a file URI or a reference, as UTF-16.
U16 localPathOf(const U16& s, bool& ok) {
  ok = false;
  if (s.empty()) return U16();
  Parts p = parse(s);
  if (!p.scheme.empty()) {
    if (!equalsIgnoreCase(p.scheme, 0, "file") || p.scheme.size() != 4) return U16();
    bool localHost = p.authority.empty() ||
                     (p.authority.size() == 9 && equalsIgnoreCase(p.authority, 0, "localhost"));
    if (p.hasAuthority && !localHost) return U16();
  } else if (p.hasAuthority) {
    return U16();
  }
  ok = true;
  return toU16(unescapeU16(p.path));
}

bool statPath(const UnicodeString& path, struct stat& st) {
  if (path.isEmpty()) return false;
  return ::stat(toUtf8(path).c_str(), &st) == 0;
}

// "Glyphsvc.dll", "libglyphsvc.so.1" and "/x/libglyphsvc.so" all give "glyphsvc".
std::string moduleStem(std::string name) {
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t so = name.find(".so");
  if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.')) {
    name.resize(so);
  } else {
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name = name.substr(3);
  return name;
}

struct ModuleSearch {
  std::string stem;
  std::string found;
};

int findModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  if (moduleStem(info->dlpi_name) == search->stem) {
    search->found = info->dlpi_name;
    return 1;
  }
  return 0;
}

std::string folderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Decodes the data part of a data: URI; false when it is malformed.
bool decodeDataUri(const U16& s, std::string& bytes, UnicodeString& mediaType) {
  size_t colon = static_cast<size_t>(schemeEnd(s));
  size_t comma = s.find(u',', colon + 1);
  if (comma == U16::npos) return false;
  U16 header = s.substr(colon + 1, comma - colon - 1);
  bool base64 = false;
  size_t semi = header.rfind(u';');
  if (semi != U16::npos && equalsIgnoreCase(header, semi + 1, "base64") &&
      header.size() - semi - 1 == 6) {
    base64 = true;
    header.resize(semi);
  }
  mediaType = fromU16(trim(header));
  if (mediaType.isEmpty()) mediaType = UnicodeString(u"text/plain;charset=US-ASCII");
  // Percent escapes are decoded to raw bytes, also before base64 decoding.
  std::string raw = toUtf8(fromU16(s.substr(comma + 1)));
  std::string data;
  data.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() &&
        isHex(static_cast<unsigned char>(raw[i + 1])) &&
        isHex(static_cast<unsigned char>(raw[i + 2]))) {
      data += static_cast<char>(hexValue(static_cast<unsigned char>(raw[i + 1])) * 16 +
                                hexValue(static_cast<unsigned char>(raw[i + 2])));
      i += 2;
    } else {
      data += raw[i];
    }
  }
  if (!base64) {
    bytes = std::move(data);
    return true;
  }
  std::ostringstream out(std::ios::binary);
  if (!QXUtil::decodeBase64(data.data(), data.size(), out)) return false;
  bytes = out.str();
  return true;
}

// Reads gzip data from a source stream (several members in a row too).
class GzipStreamBuf : public std::streambuf {
public:
  GzipStreamBuf(std::istream& source, std::unique_ptr<std::istream> owned)
      : source_(source), owned_(std::move(owned)) {
    zs_.zalloc = Z_NULL;
    zs_.zfree = Z_NULL;
    zs_.opaque = Z_NULL;
    ok_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipStreamBuf() override {
    if (ok_) inflateEnd(&zs_);
  }

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (ok_ && !done_) {
      if (zs_.avail_in == 0) {
        source_.read(in_, sizeof in_);
        std::streamsize n = source_.gcount();
        if (n <= 0) {
          done_ = true;  // truncated data: what was decoded stays
          break;
        }
        zs_.next_in = reinterpret_cast<Bytef*>(in_);
        zs_.avail_in = static_cast<uInt>(n);
      }
      zs_.next_out = reinterpret_cast<Bytef*>(out_);
      zs_.avail_out = sizeof out_;
      int r = inflate(&zs_, Z_NO_FLUSH);
      size_t got = sizeof out_ - zs_.avail_out;
      if (r == Z_STREAM_END) {
        // Another member may follow.
        if (zs_.avail_in == 0 && source_.peek() == std::char_traits<char>::eof()) done_ = true;
        else inflateReset(&zs_);
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        done_ = true;
      }
      if (got > 0) {
        setg(out_, out_, out_ + got);
        return traits_type::to_int_type(*gptr());
      }
    }
    return traits_type::eof();
  }

private:
  std::istream& source_;
  std::unique_ptr<std::istream> owned_;
  z_stream zs_{};
  bool ok_ = false;
  bool done_ = false;
  char in_[16384];
  char out_[16384];
};

class GzipIStream : public std::istream {
public:
  GzipIStream(std::istream& source, std::unique_ptr<std::istream> owned)
      : std::istream(nullptr), buf_(source, std::move(owned)) {
    rdbuf(&buf_);
  }

private:
  GzipStreamBuf buf_;
};

// Plain data: a stream over the source's own buffer (and owning the source
// when it was opened here).
class PassIStream : public std::istream {
public:
  PassIStream(std::istream& source, std::unique_ptr<std::istream> owned)
      : std::istream(source.rdbuf()), owned_(std::move(owned)) {}

private:
  std::unique_ptr<std::istream> owned_;
};

std::istream* wrapGzip(std::istream& in, std::unique_ptr<std::istream> owned) {
  if (!in.fail()) {
    in.clear();
    in.seekg(0);
  }
  char magic[2] = {0, 0};
  in.read(magic, 2);
  bool gzip = in.gcount() == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
              static_cast<unsigned char>(magic[1]) == 0x8B;
  in.clear();
  in.seekg(0);
  if (gzip) return new GzipIStream(in, std::move(owned));
  return new PassIStream(in, std::move(owned));
}

}  // namespace

std::istream* QXUri::getGzipStream(std::istream& in) { return wrapGzip(in, nullptr); }

std::istream* QXUri::getGzipStream() const {
  std::unique_ptr<std::istream> file(getIStream());
  if (!file) return nullptr;
  std::istream& ref = *file;
  return wrapGzip(ref, std::move(file));
}

QXUri::QXUri(const UnicodeString& text, int type) : uri_(fromU16(normalise(toU16(text), type))) { keepParts(); }

namespace {

// A base "file:///.../" without escapes, query, fragment or dot segments, and a
// name of plain ASCII path characters that is no dot segment: the join is the
// two texts end to end, as resolving would give.
bool isPlainFolderUri(const UnicodeString& uri) {
  const int32_t n = uri.length();
  if (n < 8 || uri.charAt(n - 1) != u'/' || !uri.startsWith(UnicodeString(u"file:///"))) return false;
  const char16_t* s = uri.getBuffer();
  for (int32_t i = 7; i < n; ++i) {
    const char16_t c = s[i];
    if (c == '%' || c == '?' || c == '#') return false;
    if (c == '/' && i + 1 < n && s[i + 1] == '.') {
      const bool dot = i + 2 < n && s[i + 2] == '/';
      const bool dots = i + 3 < n && s[i + 2] == '.' && s[i + 3] == '/';
      if (dot || dots) return false;
    }
  }
  return true;
}

// Text that needs no escape and adds no segment.
bool isPlainText(const UnicodeString& text) {
  const char16_t* s = text.getBuffer();
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = s[i];
    if (c >= 0x80 || c == '%' || c == '/' || !isPathChar(c)) return false;
  }
  return true;
}

// A name that is one such segment, no dot segment and no scheme.
bool isPlainName(const UnicodeString& name) {
  if (name.isEmpty() || name == UnicodeString(u".") || name == UnicodeString(u"..")) return false;
  return name.indexOf(u':') < 0 && isPlainText(name);
}

}  // namespace

QXUri::QXUri(const QXUri& base, const UnicodeString& text, int type) {
  if (isPlainName(text) && isPlainFolderUri(base.uri_)) {
    uri_ = base.uri_ + text;
    localPath_ = base.localPath_ + text;
    fileName_ = text;
    return;
  }
  U16 ref = normalise(toU16(text), type);
  uri_ = fromU16(resolve(toU16(base.uri_), ref));
  keepParts();
}

void QXUri::keepParts() {
  localPath_.remove();
  fileName_.remove();
  if (uri_.isEmpty()) return;
  const U16 s = toU16(uri_);
  bool ok = false;
  const U16 local = localPathOf(s, ok);
  localPath_ = fromU16(local);
  if (isDataScheme()) return;
  const U16 path = isFile() ? local : parse(s).path;
  const size_t slash = path.rfind(u'/');
  fileName_ = fromU16(slash == U16::npos ? path : path.substr(slash + 1));
}

bool QXUri::isAbsolute() const { return schemeEnd(toU16(uri_)) >= 0; }

UnicodeString QXUri::getScheme() const {
  U16 s = toU16(uri_);
  int e = schemeEnd(s);
  return e < 0 ? UnicodeString() : fromU16(s.substr(0, static_cast<size_t>(e)));
}

bool QXUri::isFile() const {
  if (uri_.isEmpty()) return false;
  U16 s = toU16(uri_);
  int e = schemeEnd(s);
  return e < 0 || (e == 4 && equalsIgnoreCase(s, 0, "file"));
}

bool QXUri::isDataScheme() const {
  U16 s = toU16(uri_);
  return schemeEnd(s) == 4 && equalsIgnoreCase(s, 0, "data");
}

int32_t QXDataUri::getDataPos() const {
  if (!isDataScheme()) return -1;
  const int32_t comma = toString().indexOf(u',');
  return comma < 0 ? -1 : comma + 1;
}

UnicodeString QXUri::getLocalPath() const { return localPath_; }

UnicodeString QXUri::getFileName() const { return fileName_; }

UnicodeString QXUri::getExtension() const {
  U16 name = toU16(getFileName());
  size_t dot = name.rfind(u'.');
  return dot == U16::npos ? UnicodeString() : fromU16(name.substr(dot));
}

UnicodeString QXUri::setExtension(const UnicodeString& extension) {
  if (uri_.isEmpty() || isDataScheme()) return UnicodeString();
  if (isPlainText(extension) && uri_.startsWith(UnicodeString(u"file:///")) &&
      uri_.indexOf(u'%') < 0 && uri_.indexOf(u'?') < 0 && uri_.indexOf(u'#') < 0) {
    // Without escapes the local path and file name end as the text does.
    const int32_t slash = uri_.lastIndexOf(u'/');
    if (slash + 1 >= uri_.length()) return UnicodeString();
    const int32_t dot = uri_.lastIndexOf(u'.');
    UnicodeString old;
    if (dot > slash) {
      const int32_t cut = uri_.length() - dot;
      old = UnicodeString(uri_, dot);
      uri_.truncate(dot);
      localPath_.truncate(localPath_.length() - cut);
      fileName_.truncate(fileName_.length() - cut);
    }
    uri_ += extension;
    localPath_ += extension;
    fileName_ += extension;
    return old;
  }
  Parts p = parse(toU16(uri_));
  size_t slash = p.path.rfind(u'/');
  size_t segment = slash == U16::npos ? 0 : slash + 1;
  if (segment >= p.path.size()) return UnicodeString();
  size_t dot = p.path.rfind(u'.');
  UnicodeString old;
  if (dot != U16::npos && dot >= segment) {
    old = unescapeU16(p.path.substr(dot));
    p.path.resize(dot);
  }
  p.path += escape(toU16(extension), isPathChar, false);
  uri_ = fromU16(compose(p));
  keepParts();
  return old;
}

UnicodeString QXUri::getBaseString() const {
  if (isFile()) {
    U16 path = toU16(getLocalPath());
    size_t slash = path.rfind(u'/');
    return slash == U16::npos ? UnicodeString(u"./") : fromU16(path.substr(0, slash + 1));
  }
  U16 s = toU16(uri_);
  size_t slash = s.rfind(u'/');
  return slash == U16::npos ? UnicodeString() : fromU16(s.substr(0, slash + 1));
}

QXUri& QXUri::toDirectory() {
  if (uri_.isEmpty() || uri_.charAt(uri_.length() - 1) != u'/') {
    uri_ += u'/';
    keepParts();
  }
  return *this;
}

UnicodeString QXUri::toDirectory(UnicodeString& folder, char16_t separator) {
  if (folder.isEmpty() || folder.charAt(folder.length() - 1) != separator) folder += separator;
  return folder;
}

bool QXUri::isFileExists() const {
  if (!isFile()) return false;
  return isFileExists(getLocalPath());
}

bool QXUri::isFileExists(const UnicodeString& localPath) {
  struct stat st;
  return statPath(localPath, st);
}

UnicodeString QXUri::unescape(const UnicodeString& text) { return unescapeU16(toU16(text)); }

std::istream* QXUri::getIStream(ContentInfo* info, UnicodeString* error, bool) const {
  auto fail = [error](const UnicodeString& why) -> std::istream* {
    if (error) *error = why;
    return nullptr;
  };
  if (uri_.isEmpty()) return fail(UnicodeString(u"URI is empty"));
  if (isDataScheme()) {
    std::string bytes;
    UnicodeString type;
    if (!decodeDataUri(toU16(uri_), bytes, type)) return fail(UnicodeString(u"Malformed data URI"));
    if (info) {
      info->contentLength = static_cast<int64_t>(bytes.size());
      info->contentType = type;
    }
    return new std::istringstream(std::move(bytes), std::ios::in | std::ios::binary);
  }
  if (!isFile()) {
    return fail(UnicodeString(u"Unsupported URI scheme (no network access): ") + getScheme());
  }
  UnicodeString path = getLocalPath();
  if (path.isEmpty()) return fail(UnicodeString(u"Not a local file: ") + uri_);
  struct stat st;
  if (!statPath(path, st)) return fail(UnicodeString::fromUTF8(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return fail(UnicodeString(u"Not a regular file: ") + path);
  auto in = std::make_unique<std::ifstream>(toUtf8(path), std::ios::in | std::ios::binary);
  if (!in->is_open()) return fail(UnicodeString::fromUTF8(std::strerror(errno)));
  if (info) {
    info->contentLength = static_cast<int64_t>(st.st_size);
    info->contentType = UnicodeString();
  }
  return in.release();
}

std::ostream* QXUri::getOStream(bool truncate) const {
  if (!isFile()) return nullptr;
  UnicodeString path = getLocalPath();
  if (path.isEmpty()) return nullptr;
  std::ios::openmode mode = std::ios::out | std::ios::binary | (truncate ? std::ios::trunc : std::ios::app);
  auto out = std::make_unique<std::ofstream>(toUtf8(path), mode);
  if (!out->is_open()) return nullptr;
  return out.release();
}

QXUri QXUri::getModuleUri(const char* moduleName, const UnicodeString& fileName) {
  QXUri file(fileName, AUTO_STRING);
  if (file.isAbsolute() && !fileName.isEmpty()) return file;
  std::string folder;
  if (moduleName && *moduleName) {
    ModuleSearch search{moduleStem(moduleName), std::string()};
    dl_iterate_phdr(findModule, &search);
    if (!search.found.empty()) folder = folderOf(search.found);
  }
  // Not mapped: linked into the program, its files are where the program's libraries lie.
  if (folder.empty()) {
    folder = fpbase::ProgramLibraryFolder();
    if (folder.size() > 1) folder.pop_back();
  }
  QXUri dir(UnicodeString::fromUTF8(folder), FILE_PATH);
  dir.toDirectory();
  if (fileName.isEmpty()) return dir;
  return QXUri(dir, fileName, AUTO_STRING);
}

}  // namespace QXCommonNS
