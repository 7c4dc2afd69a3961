// A registry store file's bytes (the XML store the registry functions read): every key
// walked from each root, its subkeys and values enumerated and queried with a short
// buffer and a fitting one, then one value written and read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/registry.h"

namespace {

std::string g_store;

void walk(HKEY key, int depth) {
  if (depth > 16) return;
  DWORD subKeys = 0, values = 0, maxName = 0, maxValueName = 0, maxData = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxName, nullptr, &values, &maxValueName, &maxData,
                   nullptr, nullptr);
  for (DWORD i = 0; i < values && i < 256; ++i) {
    char16_t name[256];
    DWORD cch = 256, type = 0;
    BYTE small[4];
    DWORD cb = sizeof small;
    RegEnumValueW(key, i, name, &cch, nullptr, &type, small, &cb);
    cch = 256;
    cb = 0;
    if (RegEnumValueW(key, i, name, &cch, nullptr, &type, nullptr, &cb) != 0 || cb > (1u << 20)) continue;
    std::vector<BYTE> data(cb + 2);
    DWORD size = cb;
    RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
  }
  for (DWORD i = 0; i < subKeys && i < 256; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != 0) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != 0) continue;
    walk(sub, depth + 1);
    RegCloseKey(sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  if (g_store.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/registry-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return 0;
    close(fd);
    g_store = pattern;
    setenv("FORMPEN_REGISTRY", g_store.c_str(), 1);
    std::atexit([] { unlink(g_store.c_str()); });
  }
  FILE* f = std::fopen(g_store.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);  // an empty input may come with a null pointer
  std::fclose(f);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) walk(root, 0);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0) {
    const char16_t text[] = u"value & <text>";
    RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    BYTE back[64];
    DWORD cb = sizeof back;
    RegQueryValueExW(key, u"Name", nullptr, nullptr, back, &cb);
    RegCloseKey(key);
  }
  return 0;
}
