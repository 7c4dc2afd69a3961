// The I/O dispatch: the table of mounted drive letters and the routing of every
// DOS-style call to its back-end.
#include <array>
#include <cstring>

#include "backend.h"
#include "virtual_disk.h"
#include "volaccess.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {

int nativeRmdir(const char* path);
int nativeGetfattr(const char* path);
int nativeGetdfree(const char* path, DOS_DFREE* record);

namespace {

// The letter table. A kind of 0 marks a letter without a mount, and used must equal the number of
// nonzero kinds, since reaching 0 makes releaseSlot discard the table.
struct SlotTable {
  bool exists = false;
  std::array<int, 26> kind{};
  int used = 0;
};

SlotTable g_slots;
// Bit i of each mask stands for the letter 'A' + i, so bit 2 is C.
uint32_t g_realDrives = 0;
uint32_t g_removableDrives = 0;

// The range check comes before the array access, so -1 from a path without a letter is accepted
// and reported as native.
int kindOf(int index) {
  if (!g_slots.exists || index < 0 || index > 25) return kKindNative;
  return g_slots.kind[static_cast<size_t>(index)];
}

// Leaving at once for a letter that is already free keeps a repeated release from lowering the
// count twice. The last release returns the table to its initial state.
void releaseSlot(int index) {
  if (!g_slots.exists || index < 0 || index > 25 || g_slots.kind[static_cast<size_t>(index)] == 0) return;
  g_slots.kind[static_cast<size_t>(index)] = 0;
  if (--g_slots.used == 0) g_slots = SlotTable();
}

// A kKindAspi drive has no Backend and falls to null, so file calls on it fail while the xd_ calls
// still reach it.
Backend* backendOf(int kind) {
  switch (kind) {
    case kKindNative:
      return &nativeBackend();
    case kKindStorage:
      return &storageBackend();
    case kKindImage:
      return &imageBackend();
    case kKindVirtual:
      return &archiveBackend();
    default:
      return nullptr;
  }
}

bool isUnc(const char* path) { return path && path[0] == '\\' && path[1] == '\\'; }
// Linux paths rooted at "/" (or a single "\") are native.
bool isRooted(const char* path) { return path && (path[0] == '/' || (path[0] == '\\' && path[1] != '\\')); }

// The back-end of a path, or null when the path reaches none.
Backend* route(const char* path) {
  if (!path) return nullptr;
  // UNC and rooted paths are settled before a drive letter is looked for.
  if (isUnc(path) || isRooted(path)) return &nativeBackend();
  int index = driveIndex(path);
  // The external drive is tested before the slot table, as it is not entered there. An index below
  // 0 reaches no back-end, and one above 25 goes to the native one.
  if (index >= 0 && index == externalDrive()) return &externalBackend();
  if (index < 0) return nullptr;
  if (index > 25) return &nativeBackend();
  return backendOf(kindOf(index));
}

// Asks the special back-ends in turn and leaves an unclaimed handle to the native one. The result
// is never null, which is why the handle calls below use it without a test.
Backend* routeHandle(int handle) {
  if (imageBackend().ownsHandle(handle)) return &imageBackend();
  if (archiveBackend().ownsHandle(handle)) return &archiveBackend();
  if (storageBackend().ownsHandle(handle)) return &storageBackend();
  if (externalBackend().ownsHandle(handle)) return &externalBackend();
  return &nativeBackend();
}

// Depends on the drive that findfirst stored in the record, so a record must come from
// dos_findfirst before it is used here.
Backend* routeFind(const DOS_FIND* find) {
  if (find->drive == externalDrive()) return &externalBackend();
  return backendOf(kindOf(find->drive));
}

// A free letter for a mount of the kind, or a negative result.
int mount(int kind, char* drive, int (*start)(int, const void*, const void*), const void* a, const void* b) {
  if (!g_slots.exists) {
    g_slots = SlotTable();
    g_slots.exists = true;
  }
  int index = -1;
  // Takes the lowest letter that is neither real nor mounted: if A and C are real and B is
  // mounted, the result is D.
  for (int i = 0; i < 26; ++i) {
    if (g_realDrives & (1u << i)) continue;
    if (g_slots.kind[static_cast<size_t>(i)] != 0) continue;
    index = i;
    break;
  }
  if (index < 0) {
    // No letter was free; a table with no mounts in it is put back to its initial state.
    if (g_slots.used == 0) g_slots = SlotTable();
    return -1;
  }
  // The letter is claimed before start runs. During start, paths on it already route to the new
  // kind, and a nested mount would pick another letter.
  g_slots.kind[static_cast<size_t>(index)] = kind;
  ++g_slots.used;
  int rc = start(index, a, b);
  // The start functions report failure as positive codes, which are negated here: 21 from
  // imageStart reaches the caller as -21. The claimed letter is given back first.
  if (rc != 0) {
    releaseSlot(index);
    return -rc;
  }
  // The buffer is optional, but if given it needs room for three characters: the letter, a colon
  // and the terminator.
  if (drive) {
    drive[0] = static_cast<char>('A' + index);
    drive[1] = ':';
    drive[2] = 0;
  }
  return 0;
}

}  // namespace

void setRealDrives(uint32_t mask, uint32_t removable) {
  g_removableDrives = removable & 0x3FFFFFF;
  // Removable drives count as real as well, so mount never hands out their letters. The mask keeps
  // 26 bits, one per letter.
  g_realDrives = (mask | removable) & 0x3FFFFFF;
}

bool isRemovableDrive(int index) { return index >= 0 && index < 26 && (g_removableDrives >> index & 1); }

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int iodisp_stg_start(const char* path, char* drive) {
  // The lambda captures nothing, because mount takes a plain function pointer; the path travels as
  // an untyped argument and gets its type back in the call. The other start functions work the
  // same way.
  return mount(kKindStorage, drive,
               [](int index, const void* p, const void*) { return storageStart(index, static_cast<const char*>(p)); },
               path, nullptr);
}

int iodisp_stg_create(const char* path, const uint8_t* clsid, char* drive) {
  return mount(kKindStorage, drive,
               [](int index, const void* p, const void* c) {
                 return storageCreate(index, static_cast<const char*>(p), static_cast<const uint8_t*>(c));
               },
               path, clsid);
}

int iodisp_emu_start(const char* path, char* drive) {
  return mount(kKindImage, drive,
               [](int index, const void* p, const void*) { return imageStart(index, static_cast<const char*>(p)); },
               path, nullptr);
}

int iodisp_vir_start(const char* path, char* drive) {
  return mount(kKindVirtual, drive,
               [](int index, const void* p, const void*) { return virtualStart(index, static_cast<const char*>(p)); },
               path, nullptr);
}

int iodisp_vir_create(const char* path, const uint8_t* binInfo, char* drive) {
  return mount(kKindVirtual, drive,
               [](int index, const void* p, const void* r) {
                 return virtualCreate(index, static_cast<const char*>(p), static_cast<const uint8_t*>(r));
               },
               path, binInfo);
}

int iodisp_aspi_start(int device, char* drive) {
  // The address of the parameter is enough, as mount calls start before it returns and keeps no
  // pointer.
  return mount(kKindAspi, drive,
               [](int index, const void* d, const void*) { return aspiStart(index, *static_cast<const int*>(d)); },
               &device, nullptr);
}

int iodisp_set_protect(const char* path) {
  int index = driveIndex(path);
  // Only image drives can be protected this way; the rest return 1, the same as a failure in
  // imageSetProtect.
  return kindOf(index) == kKindImage ? imageSetProtect(index) : 1;
}

int iodisp_check_protected(const char* path) {
  int index = driveIndex(path);
  return kindOf(index) == kKindImage ? imageCheckProtected(index) : 0;
}

int iodisp_check_renew(const char* path) {
  int index = driveIndex(path);
  return kindOf(index) == kKindImage ? imageCheckRenew(index) : 0;
}

// The drive keeps the letter of its path and takes no slot from the table. Unlike mount, a failure
// code is passed on without a change of sign.
int iodisp_ext_start(const char* path, char* drive) {
  int rc = externalStart(path);
  if (rc != 0) return rc;
  if (drive) {
    drive[0] = static_cast<char>('A' + driveIndex(path));
    drive[1] = ':';
    drive[2] = 0;
  }
  return 0;
}

int iodisp_end(const char* drive) {
  // A null name becomes -1, which kindOf reports as native, so just externalEnd is called.
  int index = drive ? driveIndex(drive) : -1;
  int kind = kindOf(index);
  if (index >= 0 && index <= 25 && kind != kKindNative) {
    // This kind is ended by its own function, since backendOf gives null for it. The letter is
    // released after the back-end has let go of it.
    if (kind == kKindAspi)
      aspiEnd(index);
    else if (Backend* b = backendOf(kind))
      b->end(index);
    releaseSlot(index);
  }
  // Runs for mounted letters too, so the return value comes from here and not from the back-end's
  // end.
  return externalEnd(index);
}

// Sector access routes on the descriptor's drive name.
static int diskKind(const char* drive, bool* library) {
  *library = false;
  // A UNC name is left to the library; callers look at the flag first, so the 0 returned with it
  // is not used as a kind.
  if (drive && drive[0] == '\\' && drive[1] == '\\') {
    *library = true;
    return 0;
  }
  int index = driveIndex(drive);
  // Without a drive letter the kind is -1 and the flag stays false, so the callers end in their
  // error result of 1.
  if (index < 0) return -1;
  int kind = kindOf(index);
  // A letter with no mount is also the library's business.
  if (kind == kKindNative) *library = true;
  return kind;
}

// Storage drives have no sector access and end at the 1.
static int mountedRead(int kind, XD_DISK* disk, int sector, void* buffer, int count) {
  if (kind == kKindImage) return imageXdRead(disk, sector, buffer, count);
  if (kind == kKindVirtual) return storeXdRead(disk, sector, buffer, count);
  if (kind == kKindAspi) return aspiXdRead(disk, sector, buffer, count);
  return 1;
}

// The name comes from the argument here, as the descriptor is not filled in yet. The later xd_
// calls route on the drive name inside the descriptor, so xd_init has to come first.
int xd_init(XD_DISK* disk, const char* drive) {
  if (!disk) return 1;
  bool library;
  int kind = diskKind(drive, &library);
  if (library) return libXdInit(disk, drive);
  if (kind == kKindImage) return imageXdInit(driveIndex(drive), disk);
  if (kind == kKindVirtual) return storeXdInit(driveIndex(drive), disk);
  if (kind == kKindAspi) return aspiXdInit(disk, driveIndex(drive));
  return 1;
}

void xd_term(XD_DISK* disk) {
  bool library;
  if (disk) diskKind(disk->drive, &library);
  // The flag is set only when disk is not null, so the order of this test keeps an unset value
  // from being read. Mounted drives need no closing step.
  if (disk && library) libXdTerm(disk);
}

int xd_read(XD_DISK* disk, int sector, void* buffer, int count) {
  bool library;
  if (!disk) return 1;
  int kind = diskKind(disk->drive, &library);
  if (library) return libXdRead(disk, sector, buffer, count);
  return mountedRead(kind, disk, sector, buffer, count);
}

// Differs from xd_read for library drives alone; a mounted drive is read the same way by both.
int xd_readC(XD_DISK* disk, int sector, void* buffer, int count) {
  bool library;
  if (!disk) return 1;
  int kind = diskKind(disk->drive, &library);
  if (library) return libXdReadC(disk, sector, buffer, count);
  return mountedRead(kind, disk, sector, buffer, count);
}

int xd_write(XD_DISK* disk, int sector, const void* buffer, int count) {
  bool library;
  if (!disk) return 1;
  int kind = diskKind(disk->drive, &library);
  if (library) return libXdWrite(disk, sector, buffer, count);
  if (kind == kKindImage) return imageXdWrite(disk, sector, buffer, count);
  if (kind == kKindVirtual) return storeXdWrite(disk, sector, buffer, count);
  // An aspi drive takes no sector writes and answers 23, the code a protected image gives.
  return kind == kKindAspi ? 23 : 1;
}

int xd_format(XD_DISK* disk) {
  bool library;
  if (!disk) return 1;
  int kind = diskKind(disk->drive, &library);
  if (library) return libXdFormat(disk);
  // Formatting a virtual drive reports success without doing anything; other mounted kinds refuse.
  return kind == kKindVirtual ? 0 : 1;
}

int iodisp_get_drive_type(const char* path) {
  if (!path) return 0;
  return kindOf(driveIndex(path));
}

int dos_open(const char* path, int mode) {
  Backend* b = route(path);
  return b ? b->open(path, mode) : -1;
}

int dos_create(const char* path, int attributes) {
  Backend* b = route(path);
  return b ? b->create(path, attributes) : -1;
}

int dos_close(int handle) { return routeHandle(handle)->close(handle); }
int dos_read(int handle, void* buffer, int count) { return routeHandle(handle)->read(handle, buffer, count); }
int dos_write(int handle, const void* buffer, int count) { return routeHandle(handle)->write(handle, buffer, count); }
int dos_seek(int handle, int offset, int origin) { return routeHandle(handle)->seek(handle, offset, origin); }
uint32_t dos_getfdate(int handle) { return routeHandle(handle)->getfdate(handle); }
int dos_setfdate(int handle, uint32_t date) { return routeHandle(handle)->setfdate(handle, date); }

int dos_delete(const char* path) {
  Backend* b = route(path);
  return b ? b->remove(path) : -1;
}

int dos_mkdir(const char* path) {
  Backend* b = route(path);
  return b ? b->mkdir(path) : -1;
}

// Only the native side removes folders. A path that reaches no back-end compares unequal and gets
// -1 as well.
int dos_rmdir(const char* path) { return route(path) == &nativeBackend() ? nativeRmdir(path) : -1; }

int dos_rename(const char* oldPath, const char* newPath) {
  if (!oldPath || !*oldPath || !newPath || !*newPath) return -1;
  // The old path alone selects the back-end, which then receives both.
  Backend* b = route(oldPath);
  return b ? b->rename(oldPath, newPath) : -1;
}

int dos_setfattr(const char* path, int attributes) {
  if (!path || !*path) return -1;
  Backend* b = route(path);
  return b ? b->setfattr(path, attributes) : -1;
}

// Mounted drives have no attribute query. isProtected takes the resulting -1 to mean protected.
int dos_getfattr(const char* path) { return route(path) == &nativeBackend() ? nativeGetfattr(path) : -1; }

int dos_findfirst(const char* pattern, int attributes, DOS_FIND* find) {
  if (!find) return -1;
  // The record is cleared before the back-end fills it, so a failed search leaves no values from
  // an earlier one.
  std::memset(find, 0, sizeof *find);
  find->handle = -1;
  Backend* b = route(pattern);
  return b ? b->findfirst(pattern, attributes, find) : -1;
}

int dos_findnext(DOS_FIND* find) {
  if (!find) return -1;
  Backend* b = routeFind(find);
  return b ? b->findnext(find) : -1;
}

int dos_findclose(DOS_FIND* find) {
  if (!find) return -1;
  Backend* b = routeFind(find);
  return b ? b->findclose(find) : -1;
}

int dos_getdfree(const char* path, DOS_DFREE* record) {
  if (!path || !record) return -1;
  // An empty path goes straight to the native side, without passing through route.
  if (!*path) return nativeGetdfree("", record);
  Backend* b = route(path);
  if (!b) return -1;
  if (b == &nativeBackend()) return nativeGetdfree(path, record);
  // Back-ends take a one-based drive number, so C, with index 2, is passed as 3.
  return b->getdfree(driveIndex(path) + 1, record);
}

}  // extern "C"
