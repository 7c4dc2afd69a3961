// File-type detection: the detector module, the detection table and the engine codes.
#include "miscfuncs/autodet.h"

#include <dlfcn.h>
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"

#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cp932.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

constexpr size_t kDetRecordBytes = 317;
constexpr size_t kDetFormatAt = 4, kDetSub1At = 38, kDetSub2At = 42, kDetIdAt = 50, kDetNameAt = 60;
constexpr size_t kDetNameBytes = 257;

using DetectFn = int32_t (*)(uint8_t* record);

struct AutoDetState {
  void* module = nullptr;
  DetectFn detect = nullptr;
  std::vector<uint8_t> table;  // records and the end record
  bool loaded = false;
};
AutoDetState g_det;
std::string g_detectorPath;

int32_t detInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::string detFrameworkFolder() { return fpbase::ModuleFolder(reinterpret_cast<const void*>(&detFrameworkFolder)); }

std::optional<std::vector<uint8_t>> detReadFile(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t block[16384];
  for (int n; (n = dos_read(h, block, sizeof block)) > 0;) data.insert(data.end(), block, block + n);
  dos_close(h);
  return data;
}

bool isEndRecord(const uint8_t* r) { return std::strcmp(reinterpret_cast<const char*>(r + kDetNameAt), "END_OF_DBDSTBL") == 0; }

}  // namespace

void setDetectorPath(const std::string& path) { g_detectorPath = path; }

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

void LwEndAutoDet(void) {
  if (g_det.module) dlclose(g_det.module);
  g_det = {};
}

int32_t LwInitAutoDet(void) {
  LwEndAutoDet();
  std::string folder = detFrameworkFolder();
  if (folder.empty()) return 0;
  std::string module, reason;
  g_det.module = g_detectorPath.empty() ? fpbase::openModule(folder, "Typesniff.so", module, reason)
                                        : fpbase::openLibrary(g_detectorPath, reason);
  if (!g_det.module) return 0;
  g_det.detect = reinterpret_cast<DetectFn>(dlsym(g_det.module, "tsAutoDet"));
  char setting[260];
  int32_t n = Ci_GetLocalString("DBSECTION\\DBDSTBL", "DBDSPATH", nullptr, setting, sizeof setting);
  std::string path;
  if (n > 0 && setting[0]) {
    path = setting;
  } else {
    auto f = utf8ToCp932(folder);
    if (!f) return LwEndAutoDet(), 0;
    path = *f + "DBDSTBL.INF";
  }
  auto data = detReadFile(path);
  if (!data) return LwEndAutoDet(), 0;
  size_t records = data->size() / kDetRecordBytes;
  data->resize(records * kDetRecordBytes);  // a partial record is left out
  data->resize((records + 1) * kDetRecordBytes, 0);
  std::memcpy(data->data() + records * kDetRecordBytes + kDetNameAt, "END_OF_DBDSTBL", 15);
  g_det.table = std::move(*data);
  g_det.loaded = true;
  return 1;
}

int32_t LwFileAutoDet(const char* path, uint8_t* record) {
  if (!record) return 2;
  std::memset(record, 0, LW_AUTODET_RECORD_SIZE);
  const int32_t three = 3;
  std::memcpy(record + 252, &three, 4);
  if (!path) return 11;
  std::string copy = path;  // the detector's view of the path, only during the call
  const char* p = copy.c_str();
  std::memcpy(record, &p, sizeof p);
  auto finish = [&](int32_t result) {
    std::memset(record, 0, sizeof p);
    return result;
  };
  if (!g_det.module || !g_det.detect) return finish(1);
  if (isReservedDeviceName(path)) return finish(12);
  if (copy.size() >= 2 && copy[1] == ':' && isRemovableDrive((static_cast<unsigned char>(copy[0]) | 0x20) - 'a')) {
    DOS_DFREE free;
    if (dos_getdfree(path, &free) != 0) return finish(12);
  }
  int32_t verdict = g_det.detect(record);
  int32_t macBinary = detInt(record + 64);
  finish(0);
  if (verdict == 0) return 11;
  if (verdict == -1) return macBinary == 1 ? 0 : 11;
  return 0;
}

uint16_t LwAdDOCtoFileID(const uint8_t* record, char* fileId, char* kindName) {
  if (fileId) std::memset(fileId, 0, 10);
  if (kindName) kindName[0] = 0;
  if (!g_det.loaded || !record || !fileId) return 0x8002;
  if (detInt(record + 64) == 1) {
    std::memcpy(fileId + 5, "MBIN", 5);
    return 1;
  }
  const int32_t format = detInt(record + 12), sub1 = detInt(record + 48), sub2 = detInt(record + 52);
  for (const uint8_t* r = g_det.table.data(); !isEndRecord(r); r += kDetRecordBytes) {
    int32_t s1 = detInt(r + kDetSub1At), s2 = detInt(r + kDetSub2At);
    if (detInt(r + kDetFormatAt) != format || (s1 != -1 && s1 != sub1) || (s2 != -1 && s2 != sub2)) continue;
    std::memcpy(fileId, r + kDetIdAt, 10);
    fileId[4] = fileId[9] = 0;  // each code ends inside its five bytes
    if (kindName) {
      std::memcpy(kindName, r + kDetNameAt, kDetNameBytes);
      kindName[kDetNameBytes - 1] = 0;
    }
    break;
  }
  if (detInt(record + 84) == 1) return 0x0202;
  return fileId[5] ? 1 : 0x8002;
}

const char* LwFileIDtoEngineCode(const char* fileId) {
  static char result[5];
  std::memset(result, 0, sizeof result);
  if (!fileId) return result;
  char kind[5] = {}, sub[5] = {};
  std::strncpy(kind, fileId, 4);
  std::strncpy(sub, fileId + 5, 4);
  for (int n = 0; n <= 9999; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "%04d", n);
    uint8_t value[13];
    if (Ci_GetLocalBin("DBSECTION\\DBWPTBL", name, nullptr, value, sizeof value) != 13) break;
    char vkind[6] = {}, vsub[6] = {};
    std::memcpy(vkind, value, 5);
    std::memcpy(vsub, value + 5, 5);
    if (std::strcmp(vkind, kind) == 0 && std::strcmp(vsub, sub) == 0) {
      std::memcpy(result, value + 10, 3);
      result[3] = 0;
      break;
    }
  }
  return result;
}

}  // extern "C"
