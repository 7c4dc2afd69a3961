#include "win32/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "fpbase/atomic_file.h"
#include "fpbase/cache_file.h"
#include "win32/shell_folders.h"

#include "win32_text.h"

using fpwin32::text::FromUtf8;
using fpwin32::text::Fold;

// Outside the unnamed namespace: an opened key (HKEY__, a type of the header) holds one.
namespace registry_store {

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::u16string name;  // the last part of the path, as written
  std::vector<Value> values;
  std::vector<std::u16string> subKeys;
};

}  // namespace registry_store

namespace {

using registry_store::Key;
using registry_store::Value;

// A store larger than this is not read.
constexpr std::uintmax_t kMaxStoreBytes = 16u << 20;

// Case-folded path -> key.
using Store = std::map<std::u16string, Key>;

std::u16string attribute(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::u16string out = FromUtf8(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

std::u16string content(xmlNode* node) {
  xmlChar* v = xmlNodeGetContent(node);
  std::u16string out = FromUtf8(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

bool isElement(xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

void appendText(std::vector<BYTE>& data, const std::u16string& text) {
  size_t at = data.size();
  data.resize(at + (text.size() + 1) * sizeof(char16_t));
  std::memcpy(data.data() + at, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

bool parseDword(const std::u16string& text, DWORD& out) {
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += static_cast<char>(c);
  }
  if (s.empty()) return false;
  int base = 10;
  size_t start = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, start = 2;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str() + start, &end, base);
  if (errno || *end || v > 0xFFFFFFFFull || s[start] == '-' || s[start] == '+') return false;
  out = static_cast<DWORD>(v);
  return true;
}

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseHex(const std::u16string& text, std::vector<BYTE>& out) {
  int high = -1;
  for (char16_t c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    int d = hexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<BYTE>(high * 16 + d));
      high = -1;
    }
  }
  return high < 0;
}

struct TypeName {
  DWORD type;
  const char16_t* name;
};
const TypeName kTypeNames[] = {{REG_SZ, u"REG_SZ"},
                               {REG_EXPAND_SZ, u"REG_EXPAND_SZ"},
                               {REG_MULTI_SZ, u"REG_MULTI_SZ"},
                               {REG_DWORD, u"REG_DWORD"},
                               {REG_BINARY, u"REG_BINARY"}};

bool readValue(xmlNode* node, Value& v) {
  v.name = attribute(node, "name");
  std::u16string type = attribute(node, "type");
  if (attribute(node, "encoding") == u"hex") {
    for (const TypeName& t : kTypeNames) {
      if (type == t.name) {
        v.type = t.type;
        return parseHex(content(node), v.data) && (t.type != REG_DWORD || v.data.size() == 4);
      }
    }
    return false;
  }
  if (type == u"REG_BINARY") {
    v.type = REG_BINARY;
    return parseHex(content(node), v.data);
  }
  if (type == u"REG_SZ" || type == u"REG_EXPAND_SZ") {
    v.type = type == u"REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
    appendText(v.data, content(node));
  } else if (type == u"REG_MULTI_SZ") {
    v.type = REG_MULTI_SZ;
    for (xmlNode* s = node->children; s; s = s->next)
      if (isElement(s, "string")) appendText(v.data, content(s));
    v.data.push_back(0), v.data.push_back(0);
  } else if (type == u"REG_DWORD") {
    DWORD d = 0;
    if (!parseDword(content(node), d)) return false;
    v.type = REG_DWORD;
    v.data.resize(sizeof d);
    std::memcpy(v.data.data(), &d, sizeof d);
  } else {
    return false;
  }
  return true;
}

// Splits "A\B\C" into its non-empty parts.
std::vector<std::u16string> splitPath(const std::u16string& path) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Makes the key of a path and every key above it; answers the key.
Key& makeKey(Store& store, const std::vector<std::u16string>& parts) {
  std::u16string path;
  Key* key = &store[std::u16string()];
  for (const std::u16string& part : parts) {
    std::u16string child = path.empty() ? part : path + u"\\" + part;
    std::u16string folded = Fold(child);
    auto it = store.find(folded);
    if (it == store.end()) {
      key->subKeys.push_back(part);
      it = store.emplace(folded, Key{part, {}, {}}).first;
    }
    key = &it->second;
    path = child;
  }
  return *key;
}

// The top of the store's folders for the rule of the user's own folders: the
// program's folder in XDG_CONFIG_HOME; empty for a store named by FORMPEN_REGISTRY,
// which is used where it is named (through the walk of the writes).
std::string storeTop() {
  if (const char* p = std::getenv("FORMPEN_REGISTRY"); p && *p) return std::string();
  std::string config = fpwin32::GetXdgFolder("XDG_CONFIG_HOME", "/.config");
  return config.empty() ? config : config + "/Formpen";
}

std::filesystem::path storePath() {
  if (const char* p = std::getenv("FORMPEN_REGISTRY"); p && *p) {
    std::error_code ec;
    std::filesystem::path named = std::filesystem::absolute(p, ec);
    return ec ? std::filesystem::path() : named;
  }
  std::string top = storeTop();
  if (top.empty()) return {};
  return std::filesystem::path(top) / "registry.xml";
}

// The store's folder opened by that rule (made when create is set); -1 when refused:
// the store is then that of a first start and not written.
int openStoreFolder(const std::filesystem::path& path, bool create) {
  const std::string folder = path.parent_path().string(), top = storeTop();
  if (!top.empty()) return fpbase::OpenOwnFolder(folder, top, create);
  if (create) fpbase::MakeFolders(folder, 0777);
  return fpbase::OpenFolder(folder);
}

// Reads the store; false when the file exists but cannot be read.
bool loadStore(Store& store) {
  store.clear();
  store[std::u16string()];
  std::filesystem::path path = storePath();
  if (path.empty()) return true;
  // Only the user's own file in the user's own folders: another user's is not read.
  const std::string top = storeTop();
  const int fd = top.empty() ? fpbase::OpenForReading(path.string()) : fpbase::OpenOwnFile(path.string(), top);
  if (fd < 0) return top.empty() ? errno == ENOENT : true;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxStoreBytes) {
    ::close(fd);
    return false;
  }
  // No network, no external entities or DTDs, entities left unexpanded.
  xmlDoc* doc = xmlReadFd(fd, path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ::close(fd);
  if (!doc) return false;
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> guard(doc, xmlFreeDoc);
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || !isElement(root, "registry")) return false;
  for (xmlNode* k = root->children; k; k = k->next) {
    if (!isElement(k, "key")) continue;
    std::vector<std::u16string> parts = splitPath(attribute(k, "path"));
    if (parts.empty()) continue;
    Key& key = makeKey(store, parts);
    for (xmlNode* v = k->children; v; v = v->next) {
      if (!isElement(v, "value")) continue;
      Value value;
      if (!readValue(v, value)) continue;
      std::u16string folded = Fold(value.name);
      bool replaced = false;
      for (Value& old : key.values) {
        if (Fold(old.name) == folded) {
          old = value;
          replaced = true;
        }
      }
      if (!replaced) key.values.push_back(std::move(value));
    }
  }
  return true;
}

// The store written out: one element per key that has values or no keys
// below it, so that empty keys stay.
void writeKeys(const Store& store, const std::u16string& path, const Key& key, std::string& out);

std::string escapeXml(const std::u16string& text) {
  std::string utf8;
  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(utf8);
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default: out += c;
    }
  }
  return out;
}

// Whether the text survives as XML character data: no other control
// characters, no unpaired surrogates, no U+FFFE/U+FFFF.
bool xmlSafe(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The strings of REG_SZ or REG_MULTI_SZ data, when the data is exactly what
// the store's text form gives back.
bool splitStrings(const Value& v, std::vector<std::u16string>& strings) {
  if (v.data.size() % 2) return false;
  std::u16string all(v.data.size() / 2, u'\0');
  std::memcpy(all.data(), v.data.data(), v.data.size());
  if (v.type == REG_MULTI_SZ) {
    if (all.size() < 2 || all[all.size() - 1] || all[all.size() - 2]) return false;
    all.pop_back();
  } else if (all.empty() || all.back()) {
    return false;
  }
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(u'\0', start);
    strings.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (v.type != REG_MULTI_SZ && strings.size() != 1) return false;
  for (const std::u16string& s : strings)
    if (!xmlSafe(s)) return false;
  return true;
}

void writeValue(const Value& v, std::string& out) {
  const char16_t* type = nullptr;
  for (const TypeName& t : kTypeNames)
    if (t.type == v.type) type = t.name;
  if (!type) return;
  out += "    <value name=\"" + escapeXml(v.name) + "\" type=\"" + escapeXml(type) + "\"";
  std::vector<std::u16string> strings;
  static const char kHex[] = "0123456789abcdef";
  auto hex = [&] {
    for (BYTE b : v.data) out += kHex[b >> 4], out += kHex[b & 15];
  };
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    out += ">" + std::to_string(d);
  } else if (v.type == REG_BINARY) {
    out += ">";
    hex();
  } else if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && splitStrings(v, strings)) {
    out += ">" + escapeXml(strings[0]);
  } else if (v.type == REG_MULTI_SZ && splitStrings(v, strings)) {
    out += ">";
    for (const std::u16string& s : strings) out += "<string>" + escapeXml(s) + "</string>";
  } else {
    out += " encoding=\"hex\">";
    hex();
  }
  out += "</value>\n";
}

void writeKeys(const Store& store, const std::u16string& path, const Key& key, std::string& out) {
  if (!path.empty() && (!key.values.empty() || key.subKeys.empty())) {
    out += "  <key path=\"" + escapeXml(path) + "\">\n";
    for (const Value& v : key.values) writeValue(v, out);
    out += "  </key>\n";
  }
  for (const std::u16string& sub : key.subKeys) {
    std::u16string child = path.empty() ? sub : path + u"\\" + sub;
    auto it = store.find(Fold(child));
    if (it != store.end()) writeKeys(store, child, it->second, out);
  }
}

bool saveStore(const Store& store) {
  std::filesystem::path path = storePath();
  if (path.empty()) return false;
  const int folder = openStoreFolder(path, true);
  if (folder < 0) return false;
  ::close(folder);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<registry>\n";
  auto root = store.find(std::u16string());
  if (root != store.end()) writeKeys(store, std::u16string(), root->second, out);
  out += "</registry>\n";
  fpbase::AtomicFile file(path.string());
  return file.open() && file.write(out) && file.commit();
}

// Holds the store's write lock while it lives.
class StoreLock {
public:
  StoreLock() {
    std::filesystem::path path = storePath();
    if (path.empty()) return;
    // The folder made and opened through the walk of the writes (nothing made through
    // another user's link in a shared XDG_CONFIG_HOME), and only the user's own lock
    // file waited on: another's could be held for ever.
    const int at = openStoreFolder(path, true);
    if (at < 0) return;
    fd_ = ::openat(at, (path.filename().string() + ".lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    ::close(at);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                     ::flock(fd_, LOCK_EX) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

const char16_t* rootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return u"HKEY_USERS";
  return nullptr;
}

}  // namespace

// An opened key: its path, a copy of its key record and the access asked for.
struct HKEY__ {
  std::u16string path;
  Key key;
  REGSAM access = KEY_READ;
};

namespace {

bool isPredefined(HKEY k) { return rootName(k) != nullptr; }

LSTATUS giveData(const Value& v, DWORD* type, BYTE* data, DWORD* cbData) {
  if (type) *type = v.type;
  DWORD size = static_cast<DWORD>(v.data.size());
  if (!cbData) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (data) {
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v.data.data(), size);
  }
  *cbData = size;
  return ERROR_SUCCESS;
}

// The parts of the path of a subkey of an open or a predefined key; false without a key.
bool subKeyParts(HKEY hKey, LPCWSTR subKey, std::vector<std::u16string>& parts) {
  std::u16string path;
  if (isPredefined(hKey)) {
    path = rootName(hKey);
  } else if (hKey) {
    path = hKey->path;
  } else {
    return false;
  }
  parts = splitPath(path + u"\\" + (subKey ? subKey : u""));
  return true;
}

// The first count parts joined by backslashes.
std::u16string joinPath(const std::vector<std::u16string>& parts, size_t count) {
  std::u16string joined;
  for (size_t i = 0; i < count; ++i) joined += (joined.empty() ? u"" : u"\\") + parts[i];
  return joined;
}

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string> parts;
  if (!subKeyParts(hKey, subKey, parts)) return ERROR_INVALID_HANDLE;
  const std::u16string joined = joinPath(parts, parts.size());
  Store store;
  if (!loadStore(store)) return ERROR_BADDB;
  auto it = store.find(Fold(joined));
  if (it == store.end()) {
    // A root always opens, written or not.
    if (parts.size() != 1) return ERROR_FILE_NOT_FOUND;
    *result = new HKEY__{joined, Key{joined, {}, {}}, desired};
    return ERROR_SUCCESS;
  }
  *result = new HKEY__{joined, it->second, desired};
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, void*,
                        PHKEY result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::u16string> parts;
  if (!subKeyParts(hKey, subKey, parts)) return ERROR_INVALID_HANDLE;
  const std::u16string joined = joinPath(parts, parts.size());
  StoreLock lock;
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  Store store;
  if (!loadStore(store)) return ERROR_BADDB;
  auto it = store.find(Fold(joined));
  bool created = it == store.end();
  if (created) {
    Key& key = makeKey(store, parts);
    if (!saveStore(store)) return ERROR_ACCESS_DENIED;
    *result = new HKEY__{joined, key, desired};
  } else {
    *result = new HKEY__{joined, it->second, desired};
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD cbData) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  if (!(hKey->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && cbData != 4) return ERROR_INVALID_PARAMETER;
  bool known = false;
  for (const TypeName& t : kTypeNames) known = known || t.type == type;
  if (!known) return ERROR_INVALID_PARAMETER;
  Value value{valueName ? valueName : u"", type, std::vector<BYTE>(data, data + cbData)};
  StoreLock lock;
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  Store store;
  if (!loadStore(store)) return ERROR_BADDB;
  // The key as the store has it now: it may have been written meanwhile.
  Key& key = makeKey(store, splitPath(hKey->path));
  std::u16string folded = Fold(value.name);
  auto same = [&](const Value& v) { return Fold(v.name) == folded; };
  auto it = std::find_if(key.values.begin(), key.values.end(), same);
  // A value set as it is already changes nothing: the store is not written.
  const bool unchanged =
      it != key.values.end() && it->name == value.name && it->type == value.type && it->data == value.data;
  if (it != key.values.end()) {
    *it = value;
  } else {
    key.values.push_back(value);
  }
  if (!unchanged && !saveStore(store)) return ERROR_ACCESS_DENIED;
  hKey->key.values = key.values;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR subKey) {
  std::vector<std::u16string> parts;
  if (!subKeyParts(hKey, subKey, parts)) return ERROR_INVALID_HANDLE;
  if (parts.size() < 2) return ERROR_ACCESS_DENIED;  // a root stays
  const std::u16string joined = joinPath(parts, parts.size()), parent = joinPath(parts, parts.size() - 1);
  StoreLock lock;
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  Store store;
  if (!loadStore(store)) return ERROR_BADDB;
  auto it = store.find(Fold(joined));
  if (it == store.end()) return ERROR_FILE_NOT_FOUND;
  if (!it->second.subKeys.empty()) return ERROR_ACCESS_DENIED;  // keys below it stay
  store.erase(it);
  auto up = store.find(Fold(parent));
  if (up != store.end()) {
    auto& subs = up->second.subKeys;
    const std::u16string last = Fold(parts.back());
    subs.erase(std::remove_if(subs.begin(), subs.end(), [&](const std::u16string& n) { return Fold(n) == last; }),
               subs.end());
  }
  return saveStore(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!isPredefined(hKey)) delete hKey;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* cbData) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  std::u16string folded = Fold(valueName ? valueName : u"");
  for (const Value& v : hKey->key.values)
    if (Fold(v.name) == folded) return giveData(v, type, data, cbData);
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* cchName, DWORD*, DWORD* type,
                      BYTE* data, DWORD* cbData) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  if (index >= hKey->key.values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = hKey->key.values[index];
  if (*cchName < v.name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, v.name.c_str(), (v.name.size() + 1) * sizeof(char16_t));
  *cchName = static_cast<DWORD>(v.name.size());
  return giveData(v, type, data, cbData);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* cchName, DWORD*, LPWSTR className,
                      DWORD* cchClass, FILETIME* lastWriteTime) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  const auto& subs = hKey->key.subKeys;
  if (index >= subs.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& s = subs[index];
  if (*cchName < s.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(name, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  *cchName = static_cast<DWORD>(s.size());
  if (className && cchClass && *cchClass) className[0] = 0;
  if (cchClass) *cchClass = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR className, DWORD* cchClass, DWORD*, DWORD* subKeys,
                         DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                         DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                         FILETIME* lastWriteTime) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  const Key& k = hKey->key;
  if (className && cchClass && *cchClass) className[0] = 0;
  if (cchClass) *cchClass = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(k.subKeys.size());
  if (maxSubKeyLen) {
    size_t m = 0;
    for (const auto& s : k.subKeys) m = std::max(m, s.size());
    *maxSubKeyLen = static_cast<DWORD>(m);
  }
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = static_cast<DWORD>(k.values.size());
  size_t maxName = 0, maxData = 0;
  for (const Value& v : k.values) {
    maxName = std::max(maxName, v.name.size());
    maxData = std::max(maxData, v.data.size());
  }
  if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(maxName);
  if (maxValueLen) *maxValueLen = static_cast<DWORD>(maxData);
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

}  // extern "C"
