// The disk-access module Volaccess: loaded by absolute path from the framework's own
// folder (never through the search path, and the current folder stays as it is), its
// entries bound by name and forwarded.
#include <dlfcn.h>
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"

#include <cstring>
#include <string>

#include "backend.h"
#include "miscfuncs/callbacks.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/testing.h"
#include "volaccess.h"

namespace miscfuncs {
namespace {

using OpenFn = int (*)(const char*);
using InitFn = int (*)(XD_DISK*, const char*);
using TermFn = void (*)(XD_DISK*);
using IoFn = int (*)(XD_DISK*, int, void*, int);
using WriteFn = int (*)(XD_DISK*, int, const void*, int);
using FormatFn = int (*)(XD_DISK*);
using CacheInitFn = int (*)(const char*, int);
using CacheTermFn = int (*)(const char*);
using EnableFn = int (*)(int, int);
using SetErrorFn = void (*)(int (*)(int));
using SetAspiFn = void (*)(LwCallback, int);
using AspiInfoFn = int (*)(int, void*);
using AspiReadFn = int (*)(int, int, void*, int);
using DriveInfoFn = int (*)(const char*, void*);
using DriveFn = int (*)(const char*);
using DiskFn = int (*)(XD_DISK*);
using DiskInfoFn = int (*)(XD_DISK*, void*);
using ReadIdFn = int (*)(XD_DISK*, int, int, void*);
using TrackFn = int (*)(XD_DISK*, int, int, void*, int);
using TrackWriteFn = int (*)(XD_DISK*, int, int, const void*, int);
using VoidFn = int (*)(void);
using TermAllFn = void (*)(void);

// Holds the loaded module and one pointer per entry. A null pointer stands for an entry the module
// lacks as well as for no module at all, so the forwarders test the pointer alone; assigning a
// fresh Module() turns them all off at once.
struct Module {
  void* handle = nullptr;
  std::string path;
  // Successful LwInitBIOSMng calls not yet matched by LwEndBIOSMng.
  int uses = 0;
  OpenFn xdiOpen = nullptr;
  OpenFn xdiClose = nullptr;
  InitFn init = nullptr;
  TermFn term = nullptr;
  IoFn read = nullptr;
  IoFn readC = nullptr;
  WriteFn write = nullptr;
  FormatFn format = nullptr;
  CacheInitFn cacheInit = nullptr;
  CacheTermFn cacheTerm = nullptr;
  EnableFn enable = nullptr;
  SetErrorFn setError = nullptr;
  SetAspiFn setAspi = nullptr;
  AspiInfoFn aspiInfo = nullptr;
  AspiReadFn aspiRead = nullptr;
  DriveInfoFn driveInfo = nullptr;
  ReadIdFn readId = nullptr;
  DiskFn recalibrate = nullptr;
  DiskInfoFn physicalData = nullptr;
  DriveFn cacheStat = nullptr;
  TrackFn readTrack = nullptr;
  TrackWriteFn writeTrack = nullptr;
  DriveFn checkFujiSpec = nullptr;
  DriveInfoFn qxInfo = nullptr;
  VoidFn aspiInit = nullptr;
  TermAllFn aspiTerm = nullptr;
};

Module g_module;
// Read only when the module is being loaded, so a change made while it is in use waits until the
// last use has ended.
std::string g_pathOverride;
// First two characters of the drive last opened with success, empty when there is none.
std::string g_openedDrive;

// The address of this very function tells ModuleFolder which binary is meant, so the folder is
// that of the binary holding this code, not that of the calling program.
std::string frameworkFolder() { return fpbase::ModuleFolder(reinterpret_cast<const void*>(&frameworkFolder)); }

// A name the module does not export leaves a null pointer and is not treated as a load failure;
// the matching forwarder then gives its fixed result.
template <class T>
void bind(T& fn, const char* name) {
  fn = reinterpret_cast<T>(dlsym(g_module.handle, name));
}

// Setting bit 0x20 lowers an ASCII letter, so 'B' (0x42) and 'b' (0x62) both give drive 1. Null
// and empty names are refused before the first character is read.
bool isRemovable(const char* drive) {
  if (!drive || !*drive) return false;
  return isRemovableDrive((static_cast<unsigned char>(drive[0]) | 0x20) - 'a');
}

// Compares the drive letter alone, without regard to case: "a:" matches a recorded "A:". An empty
// record matches nothing.
bool sameDrive(const char* a, const std::string& b) {
  return a && !b.empty() && (static_cast<unsigned char>(a[0]) | 0x20) == (static_cast<unsigned char>(b[0]) | 0x20);
}

}  // namespace

void setVolaccessPath(const std::string& path) { g_pathOverride = path; }

int libXdInit(XD_DISK* disk, const char* drive) { return g_module.init ? g_module.init(disk, drive) : 1; }
void libXdTerm(XD_DISK* disk) {
  if (g_module.term) g_module.term(disk);
}
int libXdRead(XD_DISK* disk, int sector, void* buffer, int count) {
  return g_module.read ? g_module.read(disk, sector, buffer, count) : -1;
}
int libXdReadC(XD_DISK* disk, int sector, void* buffer, int count) {
  return g_module.readC ? g_module.readC(disk, sector, buffer, count) : -1;
}
int libXdWrite(XD_DISK* disk, int sector, const void* buffer, int count) {
  return g_module.write ? g_module.write(disk, sector, buffer, count) : -1;
}
int libXdFormat(XD_DISK* disk) { return g_module.format ? g_module.format(disk) : -1; }
int libAspiInfo(int device, AspiCapacity* out) { return g_module.aspiInfo ? g_module.aspiInfo(device, out) : -1; }
int libAspiRead(int device, int block, void* buffer, int count) {
  return g_module.aspiRead ? g_module.aspiRead(device, block, buffer, count) : -1;
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

// The first call loads the module and binds its entries; later ones only add a use and hand the
// callbacks over again. Returns 1, or 0 when the module cannot be loaded, in which case neither
// the count nor the entries change.
int LwInitBIOSMng(void) {
  if (!g_module.handle) {
    std::string path = g_pathOverride, reason;
    // Only an absolute path is loaded: a bare name would search the library path.
    void* h = path.empty() ? fpbase::openModule(frameworkFolder(), "Volaccess.so", path, reason)
                           : fpbase::openLibrary(path, reason);
    if (!h) return 0;
    g_module = Module();
    // Must precede the bind calls, which look names up through g_module.handle.
    g_module.handle = h;
    g_module.path = path;
    bind(g_module.xdiOpen, "xdi_open");
    bind(g_module.xdiClose, "xdi_close");
    bind(g_module.init, "xd_init");
    bind(g_module.term, "xd_term");
    bind(g_module.read, "xd_read");
    bind(g_module.readC, "xd_readC");
    bind(g_module.write, "xd_write");
    bind(g_module.format, "xd_format");
    bind(g_module.cacheInit, "xd_cache_init");
    bind(g_module.cacheTerm, "xd_cache_term");
    bind(g_module.enable, "xd_device_enable");
    bind(g_module.setAspi, "xd_SetSelectAspiProc");
    bind(g_module.setError, "xd_SetNewSetExtErrorProc");
    bind(g_module.aspiInfo, "xd_aspi_info");
    bind(g_module.aspiRead, "xd_aspi_read");
    bind(g_module.driveInfo, "xdi_info");
    bind(g_module.readId, "xd_readID");
    bind(g_module.recalibrate, "xd_recalib");
    bind(g_module.physicalData, "xd_getPD");
    bind(g_module.cacheStat, "xd_cache_stat");
    bind(g_module.readTrack, "xd_ReadTrack");
    bind(g_module.writeTrack, "xd_WriteTrack");
    bind(g_module.checkFujiSpec, "xdnt_chkFUJISPEC");
    bind(g_module.qxInfo, "xdnt_getQXinfo");
    bind(g_module.aspiInit, "xd_aspi_init");
    bind(g_module.aspiTerm, "xd_aspi_term");
  }
  // Counted on every success, so two inits need two calls of LwEndBIOSMng before the module goes.
  ++g_module.uses;
  LwCallbackTable table;
  LwGetCallbacks(&table);
  // Done on each init, not just on loading, so a slot 11 that the host has filled in the meantime
  // still reaches the module. An empty slot makes no call and so does not withdraw a procedure
  // handed over before.
  if (g_module.setAspi && table.slot[11]) g_module.setAspi(table.slot[11], g_module.uses);
  if (g_module.setError) g_module.setError(&setexterror);
  return 1;
}

// Returns 0 with nothing loaded, the uses left while others remain, and dlclose's result for the
// last one. After three inits the calls give 2, 1 and then that result.
int LwEndBIOSMng(void) {
  if (!g_module.handle) return 0;
  if (--g_module.uses > 0) return g_module.uses;
  int rc = dlclose(g_module.handle);
  // Without this reset the entry pointers would still lead into the closed module. It happens
  // whatever dlclose answered, so the next init loads afresh.
  g_module = Module();
  g_openedDrive.clear();
  return rc;
}

// The text belongs to g_module and lasts only until the final LwEndBIOSMng.
const char* LwBIOSModuleName(void) { return g_module.handle ? g_module.path.c_str() : nullptr; }

// A drive that is not removable counts as opened: 0, without asking the module. 31 means the
// module or its entry is missing; other results are the entry's own.
int xdi_open(const char* drive) {
  if (!isRemovable(drive)) return 0;
  if (!g_module.handle || !g_module.xdiOpen) return 31;
  int rc = g_module.xdiOpen(drive);
  // Recorded on success only. Opening a second drive replaces the first, and xdi_close accepts
  // just the recorded one.
  if (rc == 0) g_openedDrive = std::string(drive, 2);
  return rc;
}

// Mirrors xdi_open, with 31 also for a drive other than the recorded one: after opening A: and
// then B:, closing A: gives 31.
int xdi_close(const char* drive) {
  if (!isRemovable(drive)) return 0;
  if (!g_module.handle || !g_module.xdiClose || !sameDrive(drive, g_openedDrive)) return 31;
  int rc = g_module.xdiClose(drive);
  // A failed close keeps the record, so the close can be tried again.
  if (rc == 0) g_openedDrive.clear();
  return rc;
}

int xd_cache_init(const char* drive, int on) { return g_module.cacheInit ? g_module.cacheInit(drive, on) : -1; }
int xd_cache_term(const char* drive) { return g_module.cacheTerm ? g_module.cacheTerm(drive) : -1; }
int xd_device_enable(int a, int b) { return g_module.enable ? g_module.enable(a, b) : -1; }
// Passed through unchanged; -1 without the module or the entry (an absent drive).
int xdi_info(const char* drive, void* info) { return g_module.driveInfo ? g_module.driveInfo(drive, info) : -1; }
int xd_readID(XD_DISK* disk, int track, int side, void* id) {
  return g_module.readId ? g_module.readId(disk, track, side, id) : -1;
}
int xd_recalib(XD_DISK* disk) { return g_module.recalibrate ? g_module.recalibrate(disk) : -1; }
int xd_getPD(XD_DISK* disk, void* data) { return g_module.physicalData ? g_module.physicalData(disk, data) : -1; }
int xd_cache_stat(const char* drive) { return g_module.cacheStat ? g_module.cacheStat(drive) : -1; }
int xd_ReadTrack(XD_DISK* disk, int track, int side, void* buffer, int count) {
  return g_module.readTrack ? g_module.readTrack(disk, track, side, buffer, count) : -1;
}
int xd_WriteTrack(XD_DISK* disk, int track, int side, const void* buffer, int count) {
  return g_module.writeTrack ? g_module.writeTrack(disk, track, side, buffer, count) : -1;
}
int xdnt_chkFUJISPEC(const char* drive) { return g_module.checkFujiSpec ? g_module.checkFujiSpec(drive) : -1; }
int xdnt_getQXinfo(const char* drive, void* info) { return g_module.qxInfo ? g_module.qxInfo(drive, info) : -1; }
int xd_aspi_init(void) { return g_module.aspiInit ? g_module.aspiInit() : -1; }
int xd_aspi_read(int device, int block, void* buffer, int count) { return libAspiRead(device, block, buffer, count); }
// Calls the entry itself because the buffer is untyped here, while libAspiInfo takes an
// AspiCapacity.
int xd_aspi_info(int device, void* info) {
  return g_module.aspiInfo ? g_module.aspiInfo(device, info) : -1;
}
void xd_aspi_term(void) {
  if (g_module.aspiTerm) g_module.aspiTerm();
}

int xd_diskdll_init(void) { return LwInitBIOSMng(); }
// Drops the result, so callers cannot tell a remaining use from an unloaded module.
void xd_diskdll_term(void) { LwEndBIOSMng(); }

}  // extern "C"
