/*
 * Turns paths, URIs and CSS-like url(...) text into one stored URI string, and opens streams on
 * what that string names. Construction goes through unwrap, decide and a normalise step; with a
 * base, resolve joins the reference to the base's folder. The stored m_uri is what the later calls
 * work from: getLocalPath converts it back to a path, and getStream tries the resolver, then a
 * local file, a jar entry and finally HTTP. Streams are handed out as raw pointers that the caller
 * must release. The resolver pointer is shared by the whole process.
 */
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include <unicode/locid.h>

#include "http_stream.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlgzipstream.h"
#include "oldcommon/qlmemstream.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlzipfile.h"
#include "uri_text.h"

namespace QelCommon {

using namespace uri_text;

namespace {

// Not owned: replacing the resolver deletes nothing, and the caller of setUriReferenceResolver
// gets the previous pointer back.
std::atomic<QLUriReferenceResolver*> s_resolver{nullptr};

// ByScheme puts off the choice until the wrapping has been removed; decide then settles it.
enum class Kind { Uri, Path, ByScheme };

struct Unwrapped {
  UnicodeString text;
  Kind kind;
};

// Removes the wrapping of the property and auto types and says how to read the rest. A file path
// is taken literally, quotes included. For url("a b.png"), 14 characters long, the 9 from index 4
// are kept, and dropping the quotes leaves a b.png.
Unwrapped unwrap(const UnicodeString& s, QLUri::URISTRTYPE type) {
  if (type == QLUri::URISTR_FILEPATH) return {s, Kind::Path};
  Unwrapped u{s, Kind::Uri};
  if (type == QLUri::URISTR_AUTO) u.kind = Kind::ByScheme;
  else if (startsWithDrive(s) || s.indexOf(u'\\') >= 0) u.kind = Kind::Path;
  if (type != QLUri::URISTR_PROPERTY && type != QLUri::URISTR_AUTO) return u;
  if (u.text.endsWith(u")") && u.text.startsWith(u"url(")) {
    u.text = UnicodeString(u.text, 4, u.text.length() - 5);
    u.text.trim();
    u.kind = Kind::Uri;
  }
  const int32_t n = u.text.length();
  // A lone quote character is both first and last, so it becomes empty text rather than a negative
  // length.
  if (n > 0 && (u.text[0] == u'"' || u.text[0] == u'\'') && u.text[n - 1] == u.text[0])
    u.text = n >= 2 ? UnicodeString(u.text, 1, n - 2) : UnicodeString();
  return u;
}

Kind decide(const UnicodeString& s, Kind kind) {
  if (kind == Kind::ByScheme) return hasScheme(s) ? Kind::Uri : Kind::Path;
  return kind;
}

// Text that is already valid is kept, because escaping it again would turn "%20" into "%2520".
UnicodeString normaliseUri(const UnicodeString& s) { return hasScheme(s) || isValidUriText(s) ? s : escape(s); }

// A path as a URI: drive and UNC paths become file URIs, and so do POSIX paths ("/dir/x" to
// "file:///dir/x").
UnicodeString normalisePath(UnicodeString s, bool full) {
  s.findAndReplace(u"\\", u"/");
  if (startsWithDrive(s)) return UnicodeString(u"file:///") + escape(s);
  if (s.startsWith(u"//")) return UnicodeString(u"file:") + escape(s);
  if (!full) return s;
  if (s.startsWith(u"/")) return UnicodeString(u"file://") + escape(s);
  if (startsWithIgnoreCase(s, u"file:")) return s;
  return escape(s);
}

UnicodeString resolve(const UnicodeString& text, Kind kind, UnicodeString b);

}  // namespace

QLUri::QLUri(const UnicodeString& text, URISTRTYPE type) {
  Unwrapped u = unwrap(text, type);
  u.text.trim();
  // Blank text leaves m_uri empty, and getLocalPath returns an empty path for it.
  if (u.text.isEmpty()) return;
  const Kind kind = decide(u.text, u.kind);
  m_uri = kind == Kind::Uri ? normaliseUri(u.text) : normalisePath(u.text, true);
}

QLUri::QLUri(const QLUri& base, const UnicodeString& text, URISTRTYPE type) {
  const Unwrapped u = unwrap(text, type);
  m_uri = resolve(u.text, u.kind, base.m_uri);
}

namespace {

UnicodeString resolve(const UnicodeString& text, Kind kind, UnicodeString b) {
  UnicodeString s(text);
  s.trim();
  if (s.isEmpty()) return s;
  if (startsWithIgnoreCase(s, u"jar:")) return UnicodeString(u"jar:") + resolve(UnicodeString(s, 4), kind, b);
  kind = decide(s, kind);
  s = kind == Kind::Uri ? normaliseUri(s) : normalisePath(s, false);
  if (startsWithIgnoreCase(s, u"file:")) {
    const UnicodeString after(s, 5);
    if (after.isEmpty() || after[0] != u'/') {
      // Without a slash, "file:x.png" is a relative reference and goes on as "x.png".
      s = after;
    } else {
      // file:/C:/x and file://C:/x are file:///C:/x; file:/dir/x is the POSIX file:///dir/x.
      if (startsWithDrive(UnicodeString(after, 1))) return UnicodeString(u"file:///") + UnicodeString(after, 1);
      if (after.startsWith(u"//") && startsWithDrive(UnicodeString(after, 2)))
        return UnicodeString(u"file:///") + UnicodeString(after, 2);
      if (!after.startsWith(u"//")) return UnicodeString(u"file://") + after;
      return s;
    }
  }
  if (hasScheme(s)) return s;
  if (b.isEmpty() || b == u"./" || b.indexOf(u'/') < 0) return s;

  // Counts the folders to climb above the base's own folder. The leading dots are removed from s
  // as they are counted.
  int32_t levels = 0;
  if (s.startsWith(u".") || s.startsWith(u"/")) {
    if (s == u".") {
      s.remove();
    } else if (s == u"..") {
      s.remove();
      levels = 1;
    } else {
      for (;;) {
        if (s.startsWith(u"./")) {
          s.remove(0, 2);
        } else if (s.startsWith(u"../")) {
          s.remove(0, 3);
          ++levels;
        } else {
          break;
        }
      }
      if (s.startsWith(u"/") && !s.startsWith(u"//")) {
        s.remove(0, 1);
        // A rooted reference climbs until the root check stops it; 9999 only has to exceed the
        // depth of the base.
        levels = 9999;
      }
    }
  }

  // No slash before this index may be cut, which protects the host, drive or archive name in the
  // base.
  int32_t root = 0;
  if (hasScheme(b)) {
    if (kind != Kind::Uri) s = escape(s);
    const int32_t colon = b.indexOf(u':');
    UnicodeString scheme(b, 0, colon);
    scheme.toLower(icu::Locale::getRoot());
    b.replace(0, colon, scheme);
    if (b.startsWith(u"http://") || b.startsWith(u"https://")) {
      // Slashes inside a query are not folders, so the query goes before the cutting starts.
      const int32_t query = b.indexOf(u'?');
      if (query >= 0) b.truncate(query);
      root = b.indexOf(u"://") + 3;
    } else if (b.startsWith(u"jar:")) {
      // For a jar base the root is the slash after the last "!", so climbing stays inside the
      // innermost archive.
      const int32_t bang = b.lastIndexOf(u"!/");
      root = bang >= 0 ? bang + 1 : 0;
    } else {
      if (b.startsWith(u"file://localhost/")) b.replace(0, 17, u"file:///");
      if (UnicodeString(b, colon + 1, 2) == u"//") {
        root = b.startsWith(u"file:///") && startsWithDrive(UnicodeString(b, 8)) ? 10 : colon + 3;
      }
    }
  }
  // Dots at the end of the base are folded into levels. "d/a/.." becomes "d/a/" with one more
  // level, so the reference lands in "d".
  for (bool changed = true; changed;) {
    changed = true;
    if (b.endsWith(u"/.")) {
      b.truncate(b.length() - 1);
    } else if (b.endsWith(u"/..")) {
      b.truncate(b.length() - 2);
      ++levels;
    } else if (b.endsWith(u"/./")) {
      b.truncate(b.length() - 2);
    } else if (b.endsWith(u"/../")) {
      b.truncate(b.length() - 3);
      ++levels;
    } else {
      changed = false;
    }
  }
  // The loop runs levels + 1 times, since the first cut removes the base's file name or its
  // closing slash.
  for (int32_t i = 0; i <= levels; ++i) {
    const int32_t slash = b.lastIndexOf(u'/');
    if (slash < 0 || slash < root) break;
    b.truncate(slash);
  }
  return b.append(u'/').append(s);
}

}  // namespace

bool QLUri::isAbsolute() const { return hasScheme(m_uri); }

UnicodeString QLUri::getScheme() const {
  return hasScheme(m_uri) ? UnicodeString(m_uri, 0, m_uri.indexOf(u':')) : UnicodeString();
}

// Text without a scheme is a plain path and counts as a file.
bool QLUri::isFile() const { return startsWithIgnoreCase(m_uri, u"file:") || !hasScheme(m_uri); }

UnicodeString QLUri::getLocalPath() const {
  if (m_uri.isEmpty()) return UnicodeString();
  if (startsWithIgnoreCase(m_uri, u"file:")) {
    int32_t n = 0;
    while (5 + n < m_uri.length() && m_uri[5 + n] == u'/') ++n;
    const UnicodeString rest(m_uri, 5 + n);
    if (startsWithDrive(rest)) {
      UnicodeString path = unescape(rest);
      path.findAndReplace(u"/", u"\\");
      return path;
    }
    if (n <= 1) return unescape(UnicodeString(m_uri, 5));
    if (n >= 3) return unescape(UnicodeString(m_uri, 5 + n - 1));  // file:///dir/x is /dir/x
    UnicodeString path(u"\\\\");
    path.append(unescape(rest));
    path.findAndReplace(u"/", u"\\");
    return path;
  }
  if (!hasScheme(m_uri)) return unescape(m_uri);
  return m_uri;
}

UnicodeString QLUri::unescape(const UnicodeString& text) { return uri_text::unescape(text); }

// Cuts the fragment off this URI and returns it with its "#": "a.svg#p" keeps "a.svg" and returns
// "#p".
UnicodeString QLUri::removeFragment() {
  const int32_t hash = m_uri.indexOf(u'#');
  if (hash < 0) return UnicodeString();
  UnicodeString fragment(m_uri, hash);
  m_uri.truncate(hash);
  return fragment;
}

QLUriReferenceResolver* QLUri::setUriReferenceResolver(QLUriReferenceResolver* resolver) {
  return s_resolver.exchange(resolver);
}

QLUriReferenceResolver* QLUri::getUriReferenceResolver() { return s_resolver.load(); }

std::istream* QLUri::getStreamFromResolver() const {
  QLUriReferenceResolver* r = s_resolver.load();
  return r ? r->resolveStream(m_uri) : nullptr;
}

namespace {

std::unique_ptr<std::istream> openFile(const UnicodeString& path) {
  UnicodeString p(path);
  auto in = std::make_unique<QLIFileStream>(p.getTerminatedBuffer(), std::ios_base::in | std::ios_base::binary);
  if (!in->is_open()) return nullptr;
  return in;
}

// Splits at the first "!/": the part before and the part after.
std::pair<UnicodeString, UnicodeString> splitBang(const UnicodeString& s) {
  const int32_t bang = s.indexOf(u"!/");
  if (bang < 0) return {s, UnicodeString()};
  return {UnicodeString(s, 0, bang), UnicodeString(s, bang + 2)};
}

// getStream goes on reading the returned stream after its QLZipFile has left scope, so the stream
// must not depend on zip.
std::unique_ptr<std::istream> entryOf(QLZipFile& zip, const UnicodeString& name) {
  QLZipFileEntry* entry = zip.getFileEntry(name);
  if (!entry) return nullptr;
  return std::unique_ptr<std::istream>(entry->getUncompressedStream(true));
}

}  // namespace

std::istream* QLUri::getStream(UnicodeString* contentType, UnicodeString* errorMessage) const {
  try {
    if (std::istream* resolved = getStreamFromResolver()) return resolved;
    if (isFile()) return openFile(getLocalPath()).release();
    if (startsWithIgnoreCase(m_uri, u"jar:")) {
      auto [archive, path] = splitBang(UnicodeString(m_uri, 4));
      const QLUri archiveUri(archive, URISTR_AUTO);
      std::unique_ptr<std::istream> stream(archiveUri.getStream(contentType, errorMessage));
      if (!stream) return nullptr;
      // A jar URI without an entry yields the archive itself.
      if (path.isEmpty()) return stream.release();
      UnicodeString rest = path;
      if (archiveUri.isFile()) {
        if (!QLZipFile::isZipFile(stream.get())) return nullptr;
        auto [first, remainder] = splitBang(path);
        QLZipFile zip(stream.release(), true);
        stream = entryOf(zip, first);
        rest = remainder;
      }
      while (stream && !rest.isEmpty()) {
        // A nested or downloaded archive is read through a memory stream. It lives on the stack
        // and is only lent to zip.
        QLMemStream memory(stream.release(), 8192, true);
        if (!QLZipFile::isZipFile(&memory)) return nullptr;
        auto [name, remainder] = splitBang(rest);
        QLZipFile zip(&memory, false);
        stream = entryOf(zip, name);
        rest = remainder;
      }
      if (!stream) return nullptr;
      // The recursive call may have stored the type of the archive, which does not describe the
      // entry.
      if (contentType) contentType->remove();
      return stream.release();
    }
    auto http = std::make_unique<QLHttpStream>(m_uri);
    if (errorMessage) *errorMessage = http->getErrorMessage();
    if (!http->is_open()) return nullptr;
    if (contentType) *contentType = http->getContentType();
    return http.release();
  } catch (...) {
    if (errorMessage) *errorMessage = u"Unknown exception";
    return nullptr;
  }
}

// Gives null for anything but a local file. Hand the stream back to releaseOStream, which closes
// and deletes it.
std::ostream* QLUri::createOStream(const UnicodeString& uri) {
  const QLUri target(uri, URISTR_AUTO);
  if (!target.isFile()) return nullptr;
  UnicodeString path = target.getLocalPath();
  if (path.isEmpty()) return nullptr;
  auto out = std::make_unique<QELFileStream>(path.getTerminatedBuffer(), std::ios_base::out | std::ios_base::binary);
  return out->is_open() ? out.release() : nullptr;
}

void QLUri::releaseOStream(std::ostream* out) {
  if (!out) return;
  if (auto* file = dynamic_cast<QELFileStream*>(out)) file->close();
  delete out;
}

bool QLUri::isGzip() const {
  try {
    std::unique_ptr<std::istream> in(getStream(nullptr, nullptr));
    if (!in || in->peek() == std::char_traits<char>::eof()) return false;
    unsigned char magic[2];
    in->read(reinterpret_cast<char*>(magic), 2);
    return in->gcount() == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  } catch (...) {
    return false;
  }
}

// Reads from the start and leaves the position after the two magic bytes; getGzipStream rewinds
// again for itself.
bool QLUri::isGzip(std::istream& in) {
  try {
    if (!in.fail()) in.seekg(0);
    if (in.peek() == std::char_traits<char>::eof()) return false;
    unsigned char magic[2];
    in.read(reinterpret_cast<char*>(magic), 2);
    return in.gcount() == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  } catch (...) {
    return false;
  }
}

std::istream* QLUri::getGzipStream() const {
  auto gz = std::make_unique<QLGzipStream>(getLocalPath());
  return gz->is_open() ? gz.release() : nullptr;
}

std::istream* QLUri::getGzipStream(std::istream& in) {
  if (!in.fail()) in.seekg(0);
  return new QLGzipStream(in);
}

}  // namespace QelCommon
