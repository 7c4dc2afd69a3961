// The places external DTDs and entities may be read from, and the cache of DTDs read.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "external_access.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlxmlparser.h"

namespace QelCommon {

namespace {

// Decides whether an external DTD or entity may be read, and remembers DTDs already read. allow
// files a place either as a network prefix or as a canonical folder, and isAllowed compares an
// address with the matching list; while both lists are empty, nothing is allowed. The lists and
// the DTD cache are process-wide statics made on first use, the lists behind one mutex and the
// cache behind another.
struct Places {
  std::mutex mutex;
  std::vector<std::filesystem::path> folders;  // canonical
  std::vector<UnicodeString> prefixes;         // http and https addresses
};

Places& places() {
  static Places p;
  return p;
}

bool startsWithIgnoreCase(const UnicodeString& s, const UnicodeString& p) {
  return s.length() >= p.length() && UnicodeString(s, 0, p.length()).caseCompare(p, 0) == 0;
}

bool isNetwork(const UnicodeString& s) {
  return startsWithIgnoreCase(s, UnicodeString(u"http://")) || startsWithIgnoreCase(s, UnicodeString(u"https://"));
}

// A path with its links followed and its dot segments gone; empty when it cannot be worked out.
std::filesystem::path canonical(const UnicodeString& localPath) {
  std::string p;
  localPath.toUTF8String(p);
  if (p.empty()) return {};
  std::error_code ec;
  // The path need not exist: the part that does is resolved and the rest only normalised. Errors
  // come back in ec instead of being thrown.
  std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::path(p), ec);
  return ec || !c.is_absolute() ? std::filesystem::path() : c;
}

// Compares whole path components, so /data/dtd holds /data/dtd/a.dtd but not /data/dtd2/a.dtd. A
// folder also counts as inside itself.
bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty() && std::next(d) == folder.end()) break;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

struct DtdCache {
  std::mutex mutex;
  std::map<UnicodeString, std::shared_ptr<const DtdEntities>> entries;
};

DtdCache& dtdCache() {
  static DtdCache c;
  return c;
}

}  // namespace

void QLXmlExternalAccess::allow(const UnicodeString& place) {
  Places& p = places();
  if (isNetwork(place)) {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.prefixes.push_back(place);
    return;
  }
  const QLUri uri(place, QLUri::URISTR_AUTO);
  std::filesystem::path folder = canonical(uri.isFile() ? uri.getLocalPath() : place);
  // A folder that cannot be resolved is dropped without an error, and nothing new is allowed.
  if (folder.empty()) return;
  std::lock_guard<std::mutex> lock(p.mutex);
  p.folders.push_back(folder);
}

void QLXmlExternalAccess::clear() {
  Places& p = places();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.folders.clear();
  p.prefixes.clear();
}

bool QLXmlExternalAccess::isAllowed(const QLUri& uri) {
  const UnicodeString& text = uri.toString();
  Places& p = places();
  if (isNetwork(text)) {
    // Dot segments and escapes could climb out of an allowed prefix.
    if (text.indexOf(u"/..") >= 0 || text.indexOf(u"/.") >= 0 || text.indexOf(u'%') >= 0 || text.indexOf(u'\\') >= 0) {
      return false;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    for (const UnicodeString& prefix : p.prefixes) {
      if (startsWithIgnoreCase(text, prefix)) return true;
    }
    return false;
  }
  // What is neither a network address nor a file is refused.
  if (!uri.isFile()) return false;
  // Resolved in the same way as the stored folders, so the two can be compared component by
  // component.
  const std::filesystem::path file = canonical(uri.getLocalPath());
  if (file.empty()) return false;
  std::lock_guard<std::mutex> lock(p.mutex);
  for (const std::filesystem::path& folder : p.folders) {
    if (inside(file, folder)) return true;
  }
  return false;
}

void QLXmlExternalAccess::clearDtdCache() {
  DtdCache& c = dtdCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.entries.clear();
}

// The shared pointer keeps the entities alive for the caller even if clearDtdCache runs meanwhile;
// null means the DTD is not cached.
std::shared_ptr<const DtdEntities> findCachedDtd(const UnicodeString& uri) {
  DtdCache& c = dtdCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.entries.find(uri);
  return it == c.entries.end() ? nullptr : it->second;
}

void cacheDtd(const UnicodeString& uri, std::shared_ptr<const DtdEntities> entities) {
  DtdCache& c = dtdCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.entries.emplace(uri, std::move(entities));  // a DTD read twice at once: the first stays
}

}  // namespace QelCommon
