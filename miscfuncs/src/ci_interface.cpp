// The conversion interface: mask checks, module holding, mounts and MIDF streams.
#include "miscfuncs/ci.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "code_lists.h"
#include "engine_state.h"
#include "miscfuncs/convtable.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "win32/global_memory.h"

namespace miscfuncs {
namespace {

// Forwards conversion calls to numbered entries of an engine's module, once a bit in the engine's
// record says that the entry exists. callEntry either needs the module to be held already or loads
// it for that one call, and an unavailable entry becomes the wrapper's default answer. Calls that
// need a mount are refused until Ci_Mount has succeeded; count, owning process and path live in
// the engine record. Opening a MIDF stream also installs a conversion list for the callbacks, and
// closing it takes the list away.
enum class Load { held, loaded };
template <class>
using AsArg = intptr_t;

// Counts the mounts that hold a removable drive open through xdi_open; a mount that then fails in
// the engine gives its count back.
int g_rawOpens = 0;
// These own the units that the side-list pointers refer to, so they may change only while the
// matching pointer is null.
std::vector<uint16_t> g_readList, g_writeList;
// Set even when the list turned out empty, so a further open does not ask the engine for it again.
bool g_readActive = false, g_writeActive = false;

uint32_t maskOf(const LwEngineRecord& r, size_t at) {
  uint32_t v;
  std::memcpy(&v, r.info + at, 4);
  return v;
}

// The entry's answer, or none when the function is not available.
template <class... A>
std::optional<intptr_t> callEntry(int32_t engine, size_t maskAt, uint32_t bit, int ordinal, Load load, bool mounted,
                                  A... args) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  // Cleared before the call, so that LwExtErrorCode does not pick up an error left by earlier
  // work.
  setexterror(0);
  if (!r || !(maskOf(*r, maskAt) & bit)) return std::nullopt;
  if (mounted && r->mountCount <= 0) return std::nullopt;
  if (load == Load::held && !r->module) return std::nullopt;
  // Loading is the last check, so no refusal above can leave a load without its matching free.
  if (load == Load::loaded && !LwLoadEngineLibrary(engine)) return std::nullopt;
  std::optional<intptr_t> result;
  // A missing ordinal leaves the result empty, but the free below still runs.
  if (void* p = LwEngineProcAddress(engine, ordinal)) {
    using Fn = intptr_t (*)(AsArg<A>...);
    result = reinterpret_cast<Fn>(p)(static_cast<intptr_t>(args)...);
  }
  if (load == Load::loaded) LwFreeEngineLibrary(engine);
  return result;
}

template <class T>
intptr_t arg(T v) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<intptr_t>(v);
  else return static_cast<intptr_t>(v);
}

// Only an answer that the entry gave is translated; the default passes through as it is.
int32_t mapped(std::optional<intptr_t> r, int32_t def) { return r ? LwExtErrorCode(static_cast<int32_t>(*r)) : def; }
int32_t plain(std::optional<intptr_t> r, int32_t def) { return r ? static_cast<int32_t>(*r) : def; }

bool onRemovableDrive(const char* path) { return path && path[0] && path[1] == ':' && GetDriveType2(path) == 2; }

// Widened from an unsigned 16-bit value, so 0x8000 stays positive and the tests for 0x8000 to
// 0x8FFF work.
int32_t holderKind(const LwEngineRecord& r) {
  uint16_t v;
  std::memcpy(&v, r.info + LW_CEINFO_HOLDERKIND, 2);
  return v;
}

// A list from a movable block: records of three units up to the zero record, bounded by
// the block's size; always ended by a zero record.
std::vector<uint16_t> listFromBlock(void* memory) {
  HGLOBAL block = static_cast<HGLOBAL>(memory);
  std::vector<uint16_t> out;
  if (!block) return out;
  size_t units = GlobalSize(block) / 2;
  if (auto* p = static_cast<const uint16_t*>(GlobalLock(block))) {
    for (size_t i = 0; i + 2 < units && (p[i] || p[i + 1] || p[i + 2]); i += 3) out.insert(out.end(), {p[i], p[i + 1], p[i + 2]});
    GlobalUnlock(block);
  }
  // The block is freed even if it could not be locked, so the caller must not use it again.
  GlobalFree(block);
  // An empty result gets no terminator; midfOpen turns it into a null list.
  if (!out.empty()) out.insert(out.end(), {0, 0, 0});
  return out;
}

std::optional<std::vector<uint16_t>> userTableList(int32_t engine) {
  char subkey[LW_ENGINE_PATH_SIZE] = {};
  if (!LwGetEngSubkey(engine, subkey)) return std::nullopt;
  std::string section = std::string("ENGOPTION\\") + subkey;
  char setting[300] = {};
  Ci_GetProfileString(section.c_str(), "ConvTable", "", setting, sizeof setting);
  // The first character is a switch and the rest the file name: "1a.tbl" selects a.tbl, while
  // "0a.tbl" falls back to the engine's own table.
  if (setting[0] != '1') return std::nullopt;
  char file[260];
  if (!LwMakeConvFileName(file, setting + 1) || !file[0]) return std::nullopt;
  int h = dos_open(file, 0);
  if (h < 0) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t block[8192];
  for (int n; (n = dos_read(h, block, sizeof block)) > 0;) data.insert(data.end(), block, block + n);
  dos_close(h);
  std::vector<uint16_t> out;
  for (const auto& r : readTblRecords(data.data(), data.size())) out.insert(out.end(), {r.plane, r.key, r.code});
  // Added even when the file held no records, so an empty user table still replaces the engine's
  // list.
  out.insert(out.end(), {0, 0, 0});
  return out;
}

void dropReadList() {
  // The pointer is withdrawn before the vector is cleared, so it does not outlive the units it
  // refers to.
  setReadSideList(nullptr);
  g_readList.clear();
  g_readActive = false;
}
void dropWriteList() {
  setWriteSideList(nullptr);
  g_writeList.clear();
  g_writeActive = false;
}

int32_t midfOpen(int32_t engine, const char* name, int32_t option, bool reading) {
  if (reading && !g_readActive) {
    auto user = userTableList(engine);
    // A user table takes precedence for reading; without one, the engine is asked for its mode 0
    // table. Writing has no such choice.
    g_readList = user ? std::move(*user) : listFromBlock(Ci_ConvertTable(engine, 0));
    g_readActive = true;
    setReadSideList(g_readList.empty() ? nullptr : g_readList.data());
  }
  if (!reading && !g_writeActive) {
    g_writeList = listFromBlock(Ci_ConvertTable(engine, 1));
    g_writeActive = true;
    setWriteSideList(g_writeList.empty() ? nullptr : g_writeList.data());
  }
  // The list is in place before entry 120 runs, so conversions made during the open can already
  // use it. Both directions share the entry and differ in the mode string.
  int32_t rc = plain(callEntry(engine, LW_CEINFO_MIDFMASK, 0x01, 120, Load::loaded, false, arg(name),
                               arg(reading ? "r" : "w"), arg(option)),
                     1);
  // An open that fails or has no entry drops the list, so the next open builds a new one.
  if (rc != 0) reading ? dropReadList() : dropWriteList();
  return rc;
}

}  // namespace

// Gives up all of an engine's mounts at once without calling its entries. The drive test and
// xdi_close read mountedPath, so the path is cleared last.
void releaseEngineMounts(LwEngineRecord& r) {
  if (r.mountCount > 0 && r.mountedPath[0] && onRemovableDrive(r.mountedPath) && g_rawOpens > 0) {
    xdi_close(r.mountedPath);
    g_rawOpens = 0;
  }
  r.mountCount = 0;
  r.mountProcess = 0;
  r.mountedPath[0] = 0;
}

void formatDiskSize(uint64_t bytes, char* out, size_t size) {
  constexpr uint64_t kK = 1024, kM = kK * 1024, kG = kM * 1024;
  // The comparison is strict, so exactly 1048576 bytes prints as "1024.00 KB".
  uint64_t unit = bytes > kG ? kG : bytes > kM ? kM : kK;
  const char* name = unit == kG ? "GB" : unit == kM ? "MB" : "KB";
  uint64_t whole = bytes / unit, rest = bytes % unit;
  // The rest is cut to 1024ths of the unit and then to hundredths, rounding down. For 1572864
  // bytes the rest is 524288, or 512 of 1024, which gives 50 and "1.50 MB". The highest value,
  // 1023, gives 99, so two digits are enough.
  uint64_t hundredths = rest / (unit / 1024) * 100 / 1024;
  std::snprintf(out, size, "%llu.%02llu %s", static_cast<unsigned long long>(whole),
                static_cast<unsigned long long>(hundredths), name);
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

// Uses up the extended error, which is cleared in every case. A result of 0 stays 0, and without
// an extended error a nonzero result passes unchanged. Otherwise a listed error becomes 1000 plus
// its position, so 19 at index 2 gives 1002, and an unlisted one gives 1.
int32_t LwExtErrorCode(int32_t result) {
  int e = getexterror();
  if (result != 0 && e != 0) {
    static const int kFrom[] = {9, 15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34};
    result = 1;
    for (size_t i = 0; i < sizeof kFrom / sizeof kFrom[0]; ++i)
      if (kFrom[i] == e) result = 1000 + static_cast<int32_t>(i);
  }
  setexterror(0);
  return result;
}

// Take the same removable path mounted twice from a counter of zero. The first call opens the
// drive, raises g_rawOpens to 1 and runs entry 101; the second matches the stored path, raises the
// counter to 2 and returns 0 without calling the engine. While mounts remain, a process other than
// the one in mountProcess is refused.
int32_t Ci_Mount(int32_t engine, const char* path) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  setexterror(0);
  if (!r) return 1;
  int32_t me = static_cast<int32_t>(getpid());
  bool refused = r->mountCount > 0 && r->mountProcess != me;
  // A path left over from a finished mount must not take part in the comparison below.
  if (r->mountCount <= 0) r->mountedPath[0] = 0;
  bool counted = false;
  int kind = holderKind(*r);
  bool removable = !refused && !(kind >= 0x8000 && kind <= 0x8FFF) && onRemovableDrive(path);
  if (removable) {
    if (r->mountedPath[0]) {
      if (std::strcmp(r->mountedPath, path) != 0) refused = true;
      else ++g_rawOpens, counted = true;
    } else {
      if (xdi_open(path) != 0) return LwExtErrorCode(34);
      // The test leaves room for the terminator that strcpy writes; a longer path closes the drive
      // just opened.
      if (std::strlen(path) >= sizeof r->mountedPath) return xdi_close(path), LwExtErrorCode(34);
      std::strcpy(r->mountedPath, path);
      ++g_rawOpens, counted = true;
    }
  }
  if (refused) {
    // With the extended error cleared, LwExtErrorCode hands back 34 itself and not the mapped
    // value 1015.
    setexterror(0);
    return LwExtErrorCode(34);
  }
  if (counted && g_rawOpens > 1) {
    ++r->mountCount;
    r->mountProcess = me;
    return 0;
  }
  // An engine whose module is not held yet fails here with 1, and a raw open made above is then
  // undone.
  int32_t rc = plain(callEntry(engine, LW_CEINFO_FILEMASK, 0x01, 101, Load::held, false, arg(path)), 1);
  if (rc == 0) {
    // Other drives record their path too, which Ci_MakeDf needs. A path too long for the field is
    // not recorded, but the mount still counts.
    if (path && std::strlen(path) < sizeof r->mountedPath) std::strcpy(r->mountedPath, path);
    ++r->mountCount;
    r->mountProcess = me;
  } else if (removable && counted) {
    if (--g_rawOpens <= 0) {
      g_rawOpens = 0;
      xdi_close(r->mountedPath);
      r->mountedPath[0] = 0;
    }
  }
  return LwExtErrorCode(rc);
}

int32_t Ci_Remove(int32_t engine) {
  LwEngineRecord* r = LwGetEngineInfo(engine);
  setexterror(0);
  if (!r || r->mountCount <= 0) return 1;
  bool removable = r->mountedPath[0] && onRemovableDrive(r->mountedPath) &&
                   !(holderKind(*r) >= 0x8000 && holderKind(*r) <= 0x8FFF);
  // While more than one raw open is counted, only the counts go down and entry 102 is not called.
  if (removable && g_rawOpens > 1) {
    --g_rawOpens;
    --r->mountCount;
    return 0;
  }
  // Runs while mountCount is still positive, because callEntry refuses a mounted call otherwise.
  // Without the entry the counts stay as they are; with it they drop whatever it answered.
  auto rc = callEntry(engine, LW_CEINFO_FILEMASK, 0x02, 102, Load::held, true);
  if (!rc) return 1;
  if (removable && --g_rawOpens <= 0) {
    g_rawOpens = 0;
    // Needs mountedPath, which is cleared only further down.
    xdi_close(r->mountedPath);
  }
  if (--r->mountCount <= 0) {
    r->mountCount = 0;
    r->mountProcess = 0;
    r->mountedPath[0] = 0;
  }
  return LwExtErrorCode(static_cast<int32_t>(*rc));
}

int32_t Ci_MakeDf(int32_t engine, char* freeText, char* totalText) {
  if (freeText) freeText[0] = 0;
  if (totalText) totalText[0] = 0;
  LwEngineRecord* r = LwGetEngineInfo(engine);
  setexterror(0);
  if (!r) return 1;
  uint32_t caps = maskOf(*r, LW_CEINFO_CAPS);
  // For a native drive and an engine with LW_ENG_NATIVE the sizes come from statvfs, without the
  // engine; if that fails, entry 103 is asked. Each buffer that is passed needs 32 bytes.
  if (r->mountCount > 0 && r->mountedPath[0] && iodisp_get_drive_type(r->mountedPath) == kKindNative &&
      (caps & LW_ENG_NATIVE)) {
    auto native = nativePath(r->mountedPath);
    struct statvfs fs;
    if (native && statvfs(native->c_str(), &fs) == 0) {
      // f_bavail counts blocks of f_frsize bytes that ordinary users may fill; widening it first
      // keeps the product in 64 bits.
      if (freeText) formatDiskSize(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, freeText, 32);
      if (totalText) formatDiskSize(static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize, totalText, 32);
      return 0;
    }
  }
  return mapped(callEntry(engine, LW_CEINFO_FILEMASK, 0x04, 103, Load::held, true, arg(freeText), arg(totalText)), 1);
}

// These macros expect a variable named engine in scope, and ##__VA_ARGS__ drops the comma when an
// entry takes no arguments. In the wrappers below, mapped passes the answer through LwExtErrorCode
// and plain returns it raw; the number that follows is the answer for an unavailable entry.
#define CI_FILE(bit, ord, load, mounted, ...) callEntry(engine, LW_CEINFO_FILEMASK, bit, ord, Load::load, mounted, ##__VA_ARGS__)
#define CI_MIDF(bit, ord, ...) callEntry(engine, LW_CEINFO_MIDFMASK, bit, ord, Load::loaded, false, ##__VA_ARGS__)
#define CI_STREAM(bit, ord, load, mounted, ...) \
  callEntry(engine, LW_CEINFO_STREAMMASK, bit, ord, Load::load, mounted, ##__VA_ARGS__)
#define CI_DIR(bit, ord, load, mounted, ...) callEntry(engine, LW_CEINFO_DIRMASK, bit, ord, Load::load, mounted, ##__VA_ARGS__)

int32_t Ci_Exist(int32_t engine, void* holder) { return plain(CI_FILE(0x08, 104, held, true, arg(holder)), 0); }
int32_t Ci_Delete(int32_t engine, void* holder) { return mapped(CI_FILE(0x10, 105, held, true, arg(holder)), 1); }
int32_t Ci_GetText(int32_t engine, LwArg a, LwArg b) { return mapped(CI_FILE(0x20, 106, held, true, a, b), 1); }
// Works with neither a mount nor a held module, unlike Ci_Delete.
int32_t Ci_Erase(int32_t engine, LwArg a) { return mapped(CI_FILE(0x100, 107, loaded, false, a), 1); }
int32_t Ci_Copy(int32_t engine, LwArg a, LwArg b) { return mapped(CI_FILE(0x200, 108, held, false, a, b), 1); }
int32_t Ci_WriteDir(int32_t engine, const char* path) { return mapped(CI_FILE(0x400, 109, held, false, arg(path)), 1); }
int32_t Ci_CopyWPtoWIN(int32_t engine, LwArg a, LwArg b, LwArg c) {
  return mapped(CI_FILE(0x800, 110, held, false, a, b, c), 1);
}
int32_t Ci_CopyWINtoWP(int32_t engine, LwArg a, LwArg b, LwArg c) {
  return mapped(CI_FILE(0x1000, 111, held, false, a, b, c), 1);
}
int32_t Ci_MakeDir(int32_t engine, LwArg a) { return plain(CI_FILE(0x01, 180, held, false, a), 1); }
int32_t Ci_Rename(int32_t engine, LwArg a) { return plain(CI_FILE(0x02, 181, held, true, a), 1); }
int32_t Ci_ChgProperty(int32_t engine, LwArg a) { return plain(CI_FILE(0x04, 182, held, true, a), 1); }

int32_t Ci_MIDFROpen(int32_t engine, const char* name, int32_t option, LwArg) { return midfOpen(engine, name, option, true); }
int32_t Ci_MIDFWOpen(int32_t engine, const char* name, int32_t option, LwArg) { return midfOpen(engine, name, option, false); }
// Entry 121 closes either direction, so the two close functions differ in the list they drop. The
// list goes after the call, so conversions during the close still find it, and it goes even when
// the close fails.
int32_t Ci_MIDFRClose(int32_t engine) {
  int32_t rc = plain(CI_MIDF(0x02, 121), 1);
  dropReadList();
  return rc;
}
int32_t Ci_MIDFWClose(int32_t engine) {
  int32_t rc = plain(CI_MIDF(0x02, 121), 1);
  dropWriteList();
  return rc;
}
int32_t Ci_MIDFGetCw(int32_t engine) { return plain(CI_MIDF(0x04, 122), -1); }
int32_t Ci_MIDFPutCw(int32_t engine, LwArg cw) { return plain(CI_MIDF(0x08, 123, cw), 1); }
int32_t Ci_EnumFont(int32_t engine, LwArg a, LwArg b) { return plain(CI_MIDF(0x10, 124, a, b), 1); }
int32_t Ci_EnumStyle(int32_t engine, LwArg a, LwArg b) { return plain(CI_MIDF(0x20, 125, a, b), 1); }
void Ci_EnumTerm(int32_t engine, LwArg a) { CI_MIDF(0x40, 126, a); }

// Ci_Ropen to Ci_PutCw need a live mount and a module that the caller keeps held, whereas the MIDF
// calls load the module each time.
int32_t Ci_Ropen(int32_t engine, LwArg a) { return mapped(CI_STREAM(0x01, 130, held, true, a), 1); }
int32_t Ci_Rclose(int32_t engine) { return mapped(CI_STREAM(0x02, 131, held, true), 1); }
int32_t Ci_GetCw(int32_t engine) { return mapped(CI_STREAM(0x04, 132, held, true), -1); }
int32_t Ci_Wopen(int32_t engine) { return mapped(CI_STREAM(0x08, 133, held, true), 1); }
int32_t Ci_Wclose(int32_t engine) { return mapped(CI_STREAM(0x10, 134, held, true), 1); }
int32_t Ci_PutCw(int32_t engine, LwArg a) { return mapped(CI_STREAM(0x20, 135, held, true, a), 1); }
int32_t Ci_DAOConvert(int32_t engine, LwArg a, LwArg b) { return plain(CI_STREAM(0x1000, 136, loaded, false, a, b), 1); }

int32_t Ci_SearchDir(int32_t engine, const char* holderPath, void* holder, LwArg* searchHandle) {
  return plain(CI_DIR(0x01, 140, held, true, arg(holderPath), arg(holder), arg(searchHandle)), -1);
}
void Ci_NoSearchDir(int32_t engine, LwArg h) { CI_DIR(0x02, 141, loaded, false, h); }
void Ci_GetTree(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x04, 142, loaded, false, a, b, c); }
void Ci_GetPath(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x08, 143, loaded, false, a, b, c); }
// Narrowed to 16 unsigned bits, so an answer of -1 reaches the caller as 65535.
int32_t Ci_DirAttr(int32_t engine, LwArg a, LwArg b) {
  auto r = CI_DIR(0x10, 144, loaded, false, a, b);
  return r ? static_cast<uint16_t>(*r) : 1;
}
int32_t Ci_GetSelHolder(int32_t engine, LwArg a, LwArg b) { return plain(CI_DIR(0x20, 145, loaded, false, a, b), 0); }
int32_t Ci_GetCurrentPath(int32_t engine, LwArg a) { return mapped(CI_DIR(0x40, 146, held, true, a), 1); }
int32_t Ci_CheckDirectory(int32_t engine, const char* path) { return plain(CI_DIR(0x80, 147, held, false, arg(path)), 1); }
int32_t Ci_Files(int32_t engine, LwArg a, LwArg b, LwArg c) { return plain(CI_DIR(0x1000, 148, held, true, a, b, c), -1); }
void Ci_NoFiles(int32_t engine, LwArg a) { CI_DIR(0x2000, 149, loaded, false, a); }
void Ci_MakeLn(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x4000, 150, loaded, false, a, b, c); }
void Ci_GetFn(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x8000, 151, loaded, false, a, b, c); }
int32_t Ci_FileAttr(int32_t engine, LwArg a, LwArg b) { return plain(CI_DIR(0x10000, 152, held, false, a, b), 1); }
int32_t Ci_Compare(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d) {
  return plain(CI_DIR(0x20000, 153, loaded, false, a, b, c, d), 0);
}
void Ci_GetName(int32_t engine, LwArg a, LwArg b) { CI_DIR(0x40000, 154, loaded, false, a, b); }
// With the entry unavailable, fileName stays untouched and nothing tells the caller, so it should
// be initialised beforehand.
void Ci_MakeFn(int32_t engine, void* holder, char* fileName) {
  CI_DIR(0x80000, 155, loaded, false, arg(holder), arg(fileName));
}
int32_t Ci_WMakeFn(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d, LwArg e) {
  return mapped(CI_DIR(0x100000, 156, loaded, false, a, b, c, d, e), 1);
}
void Ci_ChgWINtoWP(int32_t engine, LwArg a, LwArg b) { CI_DIR(0x200000, 157, loaded, false, a, b); }
void Ci_ChgWPtoWIN(int32_t engine, LwArg a, LwArg b) { CI_DIR(0x400000, 158, loaded, false, a, b); }
int32_t Ci_FileType(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d) {
  return mapped(CI_DIR(0x800000, 159, loaded, false, a, b, c, d), 1);
}
void Ci_GetFileID(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x4000000, 165, loaded, false, a, b, c); }
void Ci_SetFileID(int32_t engine, LwArg a, LwArg b, LwArg c) { CI_DIR(0x8000000, 166, loaded, false, a, b, c); }
void Ci_GetListTitle(int32_t engine, char* buffer) { CI_DIR(0x10000000, 160, loaded, false, arg(buffer)); }
// The answer is a movable block for the caller to free; midfOpen hands it to listFromBlock, which
// does so. Mode 0 asks for the read side and mode 1 for the write side.
void* Ci_ConvertTable(int32_t engine, int32_t mode) {
  auto r = CI_DIR(0x20000000, 161, loaded, false, arg(mode));
  return r ? reinterpret_cast<void*>(*r) : nullptr;
}
// The engine number serves twice, to find the module and as the entry's first argument. Nothing
// happens unless the module is already held.
void Ci_EngineMode(int32_t engine, int32_t mode) { CI_DIR(0x40000000, 162, held, false, arg(engine), arg(mode)); }

// As with Ci_MakeFn, the buffer keeps its old content when the engine has no such entry.
void Ci_MakeErrMsg(int32_t engine, int32_t code, char* buffer) {
  callEntry(engine, LW_CEINFO_MSGMASK, 0x01, 170, Load::loaded, false, arg(code), arg(buffer));
}
// The permission bit is taken from the option word, not from one of the mask words.
int32_t Ci_ReplaceFontTable(int32_t engine, LwArg a) {
  return plain(callEntry(engine, LW_CEINFO_OPTION, 0x10, 183, Load::loaded, false, a), 1);
}
void Ci_MakeMenuPath(int32_t engine, LwArg a, LwArg b) {
  callEntry(engine, LW_CEINFO_MENUMASK, 0x01, 190, Load::loaded, false, a, b);
}
void Ci_GetMenuPath(int32_t engine, LwArg a, LwArg b) {
  callEntry(engine, LW_CEINFO_MENUMASK, 0x02, 191, Load::loaded, false, a, b);
}

}  // extern "C"
