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

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

// A store larger than this is not read.
constexpr std::uintmax_t kMaxStoreBytes = 16u << 20;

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

// Case-folded path -> key.
using Store = std::map<std::u16string, Key>;

std::u16string fold(const std::u16string& s) {
  std::u16string out(s);
  for (char16_t& c : out) c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  return out;
}

std::u16string fromUtf8(const char* text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text ? text : "");
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
}

std::u16string attribute(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::u16string out = fromUtf8(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

std::u16string content(xmlNode* node) {
  xmlChar* v = xmlNodeGetContent(node);
  std::u16string out = fromUtf8(reinterpret_cast<const char*>(v));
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

bool readValue(xmlNode* node, Value& v) {
  v.name = attribute(node, "name");
  std::u16string type = attribute(node, "type");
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
    std::u16string folded = fold(child);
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

std::filesystem::path storePath() {
  if (const char* p = std::getenv("FORMPEN_REGISTRY"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::filesystem::path(x) / "Formpen" / "registry.xml";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".config" / "Formpen" / "registry.xml";
  return {};
}

// Reads the store; false when the file exists but cannot be read.
bool loadStore(Store& store) {
  store.clear();
  store[std::u16string()];
  std::filesystem::path path = storePath();
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return true;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxStoreBytes) return false;
  // No network, no external entities or DTDs, entities left unexpanded.
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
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
      std::u16string folded = fold(value.name);
      bool replaced = false;
      for (Value& old : key.values) {
        if (fold(old.name) == folded) {
          old = value;
          replaced = true;
        }
      }
      if (!replaced) key.values.push_back(std::move(value));
    }
  }
  return true;
}

const char16_t* rootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return u"HKEY_USERS";
  return nullptr;
}

}  // namespace

// An opened key: its path and a copy of its key record.
struct HKEY__ {
  std::u16string path;
  Key key;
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

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::u16string path;
  if (isPredefined(hKey)) {
    path = rootName(hKey);
  } else if (hKey) {
    path = hKey->path;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  std::vector<std::u16string> parts = splitPath(path + u"\\" + (subKey ? subKey : u""));
  std::u16string joined;
  for (const std::u16string& p : parts) joined += (joined.empty() ? u"" : u"\\") + p;
  Store store;
  if (!loadStore(store)) return ERROR_BADDB;
  auto it = store.find(fold(joined));
  if (it == store.end()) {
    // A root always opens, written or not.
    if (parts.size() != 1) return ERROR_FILE_NOT_FOUND;
    *result = new HKEY__{joined, Key{joined, {}, {}}};
    return ERROR_SUCCESS;
  }
  *result = new HKEY__{joined, it->second};
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (!isPredefined(hKey)) delete hKey;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* cbData) {
  if (!hKey || isPredefined(hKey)) return ERROR_INVALID_HANDLE;
  std::u16string folded = fold(valueName ? valueName : u"");
  for (const Value& v : hKey->key.values)
    if (fold(v.name) == folded) return giveData(v, type, data, cbData);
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
