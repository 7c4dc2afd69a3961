// The engine manager: tables of engines per process, module loading, lookups.
#include "miscfuncs/engines.h"

#include "miscfuncs/autodet.h"

#include <dlfcn.h>
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"
#include <unicode/ucol.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "code_lists.h"
#include "engine_state.h"
#include "cp932.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "win32/registry.h"

namespace miscfuncs {
namespace {

constexpr size_t kMaxTables = 20;
constexpr size_t kScratchBytes = 4096;

struct Engine {
  LwEngineRecord rec{};
  std::string title;
};

struct Table {
  pid_t process = 0;
  int32_t listed = 0;
  int32_t largestWork = 0;
  std::vector<std::unique_ptr<Engine>> engines;
};

std::vector<std::unique_ptr<Table>> g_tables;
std::string g_engineFolder;
ComboHost g_combo;

int32_t infoInt(const uint8_t* info, size_t at) {
  int32_t v;
  std::memcpy(&v, info + at, 4);
  return v;
}

std::string infoText(const uint8_t* info, size_t at, size_t width) {
  const char* p = reinterpret_cast<const char*>(info + at);
  return std::string(p, strnlen(p, width));
}

std::string engineFolder() {
  std::string f = g_engineFolder;
  if (f.empty()) {
    f = fpbase::ModuleFolder(reinterpret_cast<const void*>(&engineFolder));
  }
  if (f.empty() || f[0] != '/') return {};
  if (f.back() != '/') f += '/';
  return f;
}

// Base names of the allow-list: no folders, no "..", nothing hidden.
std::vector<std::string> allowedEngines(const std::string& folder) {
  std::vector<std::string> names;
  std::ifstream in(folder + "ENGINES.LST");
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    if (line[0] == '#' || line[0] == '.' || line.find('/') != std::string::npos || line.find('\\') != std::string::npos)
      continue;
    names.push_back(line);
  }
  return names;
}

bool versionIsThree(const uint8_t* info) { return std::atoi(infoText(info, LW_CEINFO_VERSION, 6).c_str()) == 3; }

void copyPath(char (&out)[LW_ENGINE_PATH_SIZE], const std::string& s) {
  size_t n = std::min(s.size(), sizeof out - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

// "\r " and the title, cut to the maximum name length at a whole character.
void setTitle(Engine& e, const std::string& text) {
  int32_t max = infoInt(e.rec.info, LW_CEINFO_NAMEMAX);
  if (max <= 0) return;
  size_t n = 0;
  while (n < text.size() && text[n] && n + charLen(text.c_str() + n) <= static_cast<size_t>(max)) n += charLen(text.c_str() + n);
  e.title = "\r " + text.substr(0, n);
  e.rec.listTitle = e.title.c_str();
}

void addEngine(Table& t, std::unique_ptr<Engine> e) {
  t.largestWork = std::max(t.largestWork, infoInt(e->rec.info, LW_CEINFO_WORKSIZE));
  t.engines.push_back(std::move(e));
  t.engines.back()->rec.listTitle = t.engines.back()->title.empty() ? nullptr : t.engines.back()->title.c_str();
}

struct KeyHolder {
  HKEY key = nullptr;
  ~KeyHolder() {
    if (key) RegCloseKey(key);
  }
};

std::optional<std::vector<uint8_t>> regValue(HKEY key, const char16_t* name, DWORD* typeOut = nullptr) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<uint8_t> data(size);
  if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  data.resize(size);
  if (typeOut) *typeOut = type;
  return data;
}

std::string regText(const std::vector<uint8_t>& data) {
  std::u16string s(data.size() / 2, u'\0');
  std::memcpy(s.data(), data.data(), s.size() * 2);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return utf16ToCp932(s).value_or(std::string());
}

uint16_t regWord(const std::optional<std::vector<uint8_t>>& v) {
  if (!v || v->empty()) return 0;
  return static_cast<uint16_t>((*v)[0] | (v->size() > 1 ? (*v)[1] << 8 : 0));
}

void scanRegistry(Table& t) {
  std::string appKey = LwGetAppKey();
  if (appKey.empty()) return;
  auto path = cp932ToUtf16(appKey + "\\ENGINES");
  KeyHolder engines;
  if (!path || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path->c_str(), 0, KEY_READ, &engines.key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    char16_t name[260];
    DWORD len = 260;
    LSTATUS rc = RegEnumKeyExW(engines.key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    KeyHolder sub;
    if (RegOpenKeyExW(engines.key, name, 0, KEY_READ, &sub.key) != ERROR_SUCCESS) continue;
    auto e = std::make_unique<Engine>();
    copyPath(e->rec.subkey, utf16ToCp932(std::u16string(name, len)).value_or(std::string()));
    if (auto dll = regValue(sub.key, u"DLL NAME")) {
      // Module paths are native (UTF-8) and absolute; a bare name lies in the install folder.
      std::string module = regText(*dll);
      if (auto native = cp932ToUtf8(module)) module = *native;
      if (!module.empty() && module[0] != '/' && module.find('/') == std::string::npos) module = engineFolder() + module;
      if (!module.empty() && module[0] == '/') copyPath(e->rec.modulePath, module);
    }
    if (auto info = regValue(sub.key, u"CEINFO"))
      std::memcpy(e->rec.info, info->data(), std::min(info->size(), sizeof e->rec.info));
    auto title = regValue(sub.key, u"CETITLE");
    if (!title) continue;  // an engine without a list title is not listed
    setTitle(*e, regText(*title));
    e->rec.subCode = regWord(regValue(sub.key, u"SUBCODE"));
    uint16_t menu = regWord(regValue(sub.key, u"MENU"));
    e->rec.menuKind = menu >= 1 && menu <= 3 ? menu : 0;
    addEngine(t, std::move(e));
  }
}

using InfoEntry = intptr_t (*)(intptr_t, intptr_t);
using TitleEntry = intptr_t (*)(intptr_t);

void scanFile(Table& t, const std::string& folder, const std::string& base) {
  std::string path = folder + base;
  if (path.size() >= LW_ENGINE_PATH_SIZE || access(path.c_str(), R_OK) != 0) return;
  std::string file, reason;
  void* module = fpbase::openModule(folder, base.c_str(), file, reason);
  if (!module) return;
  auto e = std::make_unique<Engine>();
  copyPath(e->rec.modulePath, path);
  bool counts = false;
  if (auto info = reinterpret_cast<InfoEntry>(dlsym(module, "ci_entry_100"))) {
    std::vector<uint8_t> scratch(kScratchBytes, 0);
    info(reinterpret_cast<intptr_t>(e->rec.info), reinterpret_cast<intptr_t>(scratch.data()));
    uint32_t caps = static_cast<uint32_t>(infoInt(e->rec.info, LW_CEINFO_CAPS));
    counts = (caps & (LW_ENG_READABLE | LW_ENG_WRITABLE)) && versionIsThree(e->rec.info);
    int32_t max = infoInt(e->rec.info, LW_CEINFO_NAMEMAX);
    if (counts && max > 0) {
      auto title = reinterpret_cast<TitleEntry>(dlsym(module, "ci_entry_160"));
      if (!title || max > 0x10000) {
        counts = false;
      } else {
        std::vector<char> buffer(static_cast<size_t>(max) + 2, 0);
        title(reinterpret_cast<intptr_t>(buffer.data()));
        buffer.back() = 0;
        setTitle(*e, std::string(buffer.data()));
      }
    }
  }
  dlclose(module);
  if (counts) addEngine(t, std::move(e));
}

int collate(const std::string& a, const std::string& b) {
  static UCollator* coll = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("ja", &status);
    return U_SUCCESS(status) ? c : nullptr;
  }();
  auto wa = cp932ToUtf16(a).value_or(std::u16string()), wb = cp932ToUtf16(b).value_or(std::u16string());
  if (!coll) return wa.compare(wb);
  return ucol_strcoll(coll, reinterpret_cast<const UChar*>(wa.data()), static_cast<int32_t>(wa.size()),
                      reinterpret_cast<const UChar*>(wb.data()), static_cast<int32_t>(wb.size()));
}

LwEngineTable* finish(std::unique_ptr<Table> t) {
  if (t->engines.empty()) return nullptr;
  t->listed = static_cast<int32_t>(t->engines.size());
  std::stable_sort(t->engines.begin(), t->engines.end(), [](const auto& a, const auto& b) {
    int32_t ka = infoInt(a->rec.info, LW_CEINFO_SORTKEY), kb = infoInt(b->rec.info, LW_CEINFO_SORTKEY);
    if (ka != kb) return ka < kb;
    return collate(infoText(a->rec.info, LW_CEINFO_NAME, 312), infoText(b->rec.info, LW_CEINFO_NAME, 312)) < 0;
  });
  g_tables.push_back(std::move(t));
  return reinterpret_cast<LwEngineTable*>(g_tables.back().get());
}

Table* processTable() {
  pid_t me = getpid();
  for (auto& t : g_tables)
    if (t->process == me) return t.get();
  return nullptr;
}

Engine* engineAt(int32_t engine) {
  Table* t = processTable();
  if (!t || engine < 0 || engine >= t->listed || engine >= static_cast<int32_t>(t->engines.size())) return nullptr;
  return t->engines[static_cast<size_t>(engine)].get();
}

bool sameCode(const uint8_t* info, const char* code) {
  if (!code || !code[0]) return false;
  return std::strncmp(reinterpret_cast<const char*>(info + LW_CEINFO_CODE), code, 2) == 0;
}

uint32_t caps(int32_t engine) {
  Engine* e = engineAt(engine);
  return e ? static_cast<uint32_t>(infoInt(e->rec.info, LW_CEINFO_CAPS)) : 0;
}

// Engines whose capability flags hold every bit of the mask, in table order.
std::vector<int32_t> comboEngines(uint32_t mask) {
  std::vector<int32_t> out;
  Table* t = processTable();
  if (!t) return out;
  for (int32_t i = 0; i < t->listed; ++i)
    if ((caps(i) & mask) == mask) out.push_back(i);
  return out;
}

void unloadAll(Table& t) {
  for (auto& e : t.engines) {
    releaseEngineMounts(e->rec);
    if (e->rec.module) dlclose(e->rec.module);
    e->rec.module = nullptr;
    e->rec.loadCount = 0;
  }
}

}  // namespace

void setEngineFolder(const std::string& folder) { g_engineFolder = folder; }
void setComboHost(ComboHost host) { g_combo = std::move(host); }

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

LwEngineTable* LwInitEngineMng(int32_t mode) {
  if (Table* t = processTable()) return reinterpret_cast<LwEngineTable*>(t);
  if (g_tables.size() >= kMaxTables) return nullptr;
  auto t = std::make_unique<Table>();
  t->process = getpid();
  if (mode == 1) {
    scanRegistry(*t);
  } else {
    std::string folder = engineFolder();
    if (!folder.empty())
      for (const auto& name : allowedEngines(folder)) scanFile(*t, folder, name);
  }
  return finish(std::move(t));
}

LwEngineTable* LwInitEngineMng2(const char* first, const char* second) {
  if (g_tables.size() >= kMaxTables || !first || !first[0]) return nullptr;
  std::string folder = engineFolder();
  if (folder.empty()) return nullptr;
  auto allowed = allowedEngines(folder);
  auto listed = [&](const char* n) { return std::find(allowed.begin(), allowed.end(), n) != allowed.end(); };
  bool hasSecond = second && second[0];
  if (!listed(first) || access((folder + first).c_str(), R_OK) != 0) return nullptr;
  if (hasSecond && (!listed(second) || access((folder + second).c_str(), R_OK) != 0)) return nullptr;
  auto t = std::make_unique<Table>();
  t->process = getpid();
  scanFile(*t, folder, first);
  if (hasSecond) scanFile(*t, folder, second);
  return finish(std::move(t));
}

int32_t LwEndEngineMng(void) {
  pid_t me = getpid();
  for (auto it = g_tables.begin(); it != g_tables.end(); ++it) {
    if ((*it)->process != me) continue;
    for (size_t i = 0; i < (*it)->engines.size(); ++i) dropEngineConvTables(static_cast<int>(i));
    unloadAll(**it);
    g_tables.erase(it);
    break;
  }
  return static_cast<int32_t>(g_tables.size());
}

void* LwLoadEngineLibrary(int32_t engine) {
  Engine* e = engineAt(engine);
  if (!e) return nullptr;
  if (!e->rec.module) {
    if (e->rec.modulePath[0] != '/') return nullptr;
    std::string reason;
    e->rec.module = fpbase::openLibrary(e->rec.modulePath, reason);
    if (!e->rec.module) return nullptr;
    e->rec.loadCount = 0;
  }
  ++e->rec.loadCount;
  return e->rec.module;
}

void LwFreeEngineLibrary(int32_t engine) {
  Engine* e = engineAt(engine);
  if (!e || !e->rec.module) return;
  if (--e->rec.loadCount > 0) return;
  dlclose(e->rec.module);
  e->rec.module = nullptr;
  e->rec.loadCount = 0;
}

void* LwEngineProcAddress(int32_t engine, int32_t ordinal) {
  void* module = LwLoadEngineLibrary(engine);
  if (!module) return nullptr;
  std::string name = "ci_entry_" + std::to_string(ordinal);
  void* p = dlsym(module, name.c_str());
  LwFreeEngineLibrary(engine);
  return p;
}

LwEngineRecord* LwGetEngineInfo(int32_t engine) {
  Engine* e = engineAt(engine);
  return e ? &e->rec : nullptr;
}

void* LwAllocWPPath(int32_t engine) {
  Engine* e = engineAt(engine);
  if (!e) return nullptr;
  int32_t size = infoInt(e->rec.info, LW_CEINFO_HOLDERSIZE);
  return std::calloc(static_cast<size_t>(std::max(size, 1)), 1);
}

int32_t LwGetEngSubkey(int32_t engine, char* buffer) {
  Engine* e = engineAt(engine);
  if (!e || !buffer) return 0;
  std::memcpy(buffer, e->rec.subkey, sizeof e->rec.subkey);
  return 1;
}

int32_t LwGetEngineNo(const char* code) { return LwGetEngineNo2(code, 0, -1); }

int32_t LwGetEngineNo2(const char* code, uint32_t mask, int32_t subCode) {
  Table* t = processTable();
  if (!t || !code || !code[0]) return -1;
  for (int32_t i = 0; i < t->listed; ++i) {
    const auto& r = t->engines[static_cast<size_t>(i)]->rec;
    if (!sameCode(r.info, code)) continue;
    if (subCode >= 0 && r.subCode != subCode) continue;
    if (mask && !(static_cast<uint32_t>(infoInt(r.info, LW_CEINFO_CAPS)) & mask)) continue;
    return i;
  }
  return -1;
}

int32_t LwEngineCodetoEngineNo(const char* code, uint32_t mask1, uint32_t mask2) {
  Table* t = processTable();
  if (!t || !code || !code[0]) return -1;
  for (int32_t i = 0; i < t->listed; ++i) {
    const auto& r = t->engines[static_cast<size_t>(i)]->rec;
    uint32_t c = static_cast<uint32_t>(infoInt(r.info, LW_CEINFO_CAPS));
    if (infoText(r.info, LW_CEINFO_CODE, 6) == code && (c & mask1) && (c & mask2)) return i;
  }
  return -1;
}

int32_t LwFileIDtoEngineNo(const char* fileId, uint32_t mask1, uint32_t mask2) {
  return LwEngineCodetoEngineNo(LwFileIDtoEngineCode(fileId), mask1, mask2);
}

int32_t LwGetImageEngineNo(const uint8_t* header) {
  if (!header) return -1;
  char first[5] = {}, second[5] = {};
  std::memcpy(first, header + 16, 4);
  std::memcpy(second, header + 20, 4);
  if (std::strcmp(first, "FTFF") != 0) {
    int32_t n = LwGetEngineNo(first);
    if (n >= 0) return n;
  }
  return LwGetEngineNo(second);
}

int32_t LwIsValidEngine(int32_t engine) {
  Table* t = processTable();
  return t && engine >= 0 && engine < t->listed ? 1 : 0;
}
int32_t LwIsValidDrive(int32_t drive, int32_t flag) { return LwIsValidEngine(drive) && flag ? 1 : 0; }
int32_t LwIsReadableEngine(int32_t engine) { return (caps(engine) & LW_ENG_READABLE) ? 1 : 0; }
int32_t LwIsWriteableEngine(int32_t engine) { return (caps(engine) & LW_ENG_WRITABLE) ? 1 : 0; }
int32_t LwIsHolderEngine(int32_t engine) { return (caps(engine) & LW_ENG_HOLDER) ? 1 : 0; }
int32_t LwIsDirectoryEngine(int32_t engine) { return (caps(engine) & LW_ENG_DIRECTORY) ? 1 : 0; }
int32_t LwIsNoTableEngine(int32_t engine) { return (caps(engine) & LW_ENG_NOTABLE) ? 1 : 0; }
int32_t LwIsDosEngine(int32_t engine) {
  Engine* e = engineAt(engine);
  return e && (infoInt(e->rec.info, LW_CEINFO_HOLDERKIND) & 0xFF00) == 0x8000 ? 1 : 0;
}
int32_t LwIsMIDFEngine(int32_t engine) {
  Engine* e = engineAt(engine);
  return e && infoText(e->rec.info, LW_CEINFO_CODE, 6) == "M_" ? 1 : 0;
}

void LwSetWPNameToComboBox(HWND comboBox, uint32_t mask) {
  if (g_combo.add)
    for (int32_t i : comboEngines(mask)) g_combo.add(comboBox, infoText(engineAt(i)->rec.info, LW_CEINFO_NAME, 312));
  LwSetComboBoxHeight(comboBox, 10);
}

int32_t LwGetEngineComboID(const char* code, uint32_t mask) {
  auto list = comboEngines(mask);
  for (size_t i = 0; i < list.size(); ++i)
    if (sameCode(engineAt(list[i])->rec.info, code)) return static_cast<int32_t>(i);
  return -1;
}

const char* LwSelectEngineComboBox(int32_t position, uint32_t mask) {
  auto list = comboEngines(mask);
  if (position < 0 || static_cast<size_t>(position) >= list.size()) return nullptr;
  return reinterpret_cast<const char*>(engineAt(list[static_cast<size_t>(position)])->rec.info + LW_CEINFO_CODE);
}

void LwSetComboBoxHeight(HWND comboBox, int32_t items) {
  if (!g_combo.metrics || !g_combo.setHeight) return;
  int field = 0, item = 0, count = 0;
  g_combo.metrics(comboBox, field, item, count);
  g_combo.setHeight(comboBox, field + item * (std::min(count, static_cast<int>(items)) + 1));
}

}  // extern "C"
