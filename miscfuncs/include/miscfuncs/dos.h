// DOS-style file calls and the I/O dispatch that routes them by drive letter: native
// files, and containers (compound files, ...) mounted on letters no real drive uses.
//
// Paths are Shift_JIS (code page 932) byte strings with backslashes. On Linux a
// letter is a drive only while a container is mounted on it; native paths are
// relative, or rooted with "/" or a single "\". Handles are int; -1 is never one.
#pragma once
#include <cstdint>

extern "C" {

#pragma pack(push, 1)

// The Windows find data of an entry (native searches; storage searches fill the name).
struct DOS_FINDDATA {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  uint32_t sizeHigh;
  uint32_t sizeLow;
  uint32_t reserved[2];
  char fileName[260];
  char alternateName[14];
  uint8_t pad[2];
};

// Filled by dos_findfirst and dos_findnext; owned by the caller.
struct DOS_FIND {
  uint8_t drive;       // 0 = A; later find calls route on it
  uint8_t state[20];   // back-end search state
  uint8_t attrib;      // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 folder, 0x20 archive
  uint16_t wr_time;    // DOS time of the last write, local time
  uint16_t wr_date;    // DOS date of the last write
  uint32_t size;       // low 32 bits
  char name[255];      // short name (native: 8.3), NUL-terminated
  int32_t handle;      // back-end search handle, -1 once ended
  int32_t filter;      // attribute filter
  DOS_FINDDATA data;   // 293
};

struct DOS_DFREE {
  uint16_t freeClusters;
  uint16_t totalClusters;
  uint16_t bytesPerSector;
  uint16_t sectorsPerCluster;
};

struct DOS_DATE {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};

struct DOS_TIME {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;  // the millisecond count cut to 8 bits
};

// The disk descriptor of the xd_ sector calls.
struct XD_DISK {
  uint16_t mode;             // device mode code of the disk-access module
  uint16_t reserved1;
  uint16_t sectorsPerTrack;  // ASPI: block length in 512-byte units
  uint16_t heads;
  uint16_t cylinders;        // ASPI: block count
  uint16_t sizeCode;         // bytes per sector = 128 << code
  uint16_t fillByte;         // low byte: what a never-written sector of a virtual disk reads as
  uint16_t driveIndex;
  char drive[272];           // the drive name, "X:"; the calls route on it
};

#pragma pack(pop)

static_assert(sizeof(DOS_FINDDATA) == 320, "find data layout");
static_assert(sizeof(XD_DISK) == 288, "disk descriptor layout");
static_assert(sizeof(DOS_FIND) == 613, "find record layout");

// Mounting.
int iodisp_stg_start(const char* path, char* drive);
int iodisp_stg_create(const char* path, const uint8_t* clsid, char* drive);
int iodisp_emu_start(const char* path, char* drive);
int iodisp_set_protect(const char* path);
int iodisp_check_protected(const char* path);
int iodisp_check_renew(const char* path);
int iodisp_ext_start(const char* path, char* drive);
// A virtual disk file (sector store or archive); create takes the 24-byte bin-info record.
int iodisp_vir_start(const char* path, char* drive);
int iodisp_vir_create(const char* path, const uint8_t* binInfo, char* drive);
// An ASPI device unit: sector reads only, through the disk-access module.
int iodisp_aspi_start(int device, char* drive);
int iodisp_end(const char* drive);
int iodisp_get_drive_type(const char* path);

// Files.
int dos_open(const char* path, int mode);
int dos_create(const char* path, int attributes);
int dos_close(int handle);
int dos_read(int handle, void* buffer, int count);
int dos_write(int handle, const void* buffer, int count);
int dos_seek(int handle, int offset, int origin);
uint32_t dos_getfdate(int handle);
int dos_setfdate(int handle, uint32_t date);
int dos_delete(const char* path);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);
int dos_rename(const char* oldPath, const char* newPath);
int dos_setfattr(const char* path, int attributes);
int dos_getfattr(const char* path);
int dos_findfirst(const char* pattern, int attributes, DOS_FIND* find);
int dos_findnext(DOS_FIND* find);
int dos_findclose(DOS_FIND* find);
int dos_getdfree(const char* path, DOS_DFREE* record);

// Sector access: the disk-access module for real drives, the back-end for mounted ones.
int xd_init(XD_DISK* disk, const char* drive);
void xd_term(XD_DISK* disk);
int xd_read(XD_DISK* disk, int sector, void* buffer, int count);
int xd_readC(XD_DISK* disk, int sector, void* buffer, int count);
int xd_write(XD_DISK* disk, int sector, const void* buffer, int count);
int xd_format(XD_DISK* disk);
int xd_diskdll_init(void);
void xd_diskdll_term(void);
int xd_device_enable(int a, int b);

// The disk-access module Volaccess, loaded by absolute path from the framework's
// folder; absent, its calls give their "not available" results.
int LwInitBIOSMng(void);
int LwEndBIOSMng(void);
const char* LwBIOSModuleName(void);
int xdi_open(const char* drive);
int xdi_close(const char* drive);
int xd_cache_init(const char* drive, int on);
int xd_cache_term(const char* drive);
// The module's further entries, their arguments passed through unchanged: drive
// information, sector IDs, recalibration, physical data, the cache state, whole tracks,
// the two drive-model queries and the ASPI manager. -1 without the module or the entry,
// as an absent drive answers (xd_aspi_term then does nothing).
int xdi_info(const char* drive, void* info);
int xd_readID(XD_DISK* disk, int track, int side, void* id);
int xd_recalib(XD_DISK* disk);
int xd_getPD(XD_DISK* disk, void* data);
int xd_cache_stat(const char* drive);
int xd_ReadTrack(XD_DISK* disk, int track, int side, void* buffer, int count);
int xd_WriteTrack(XD_DISK* disk, int track, int side, const void* buffer, int count);
int xdnt_chkFUJISPEC(const char* drive);
int xdnt_getQXinfo(const char* drive, void* info);
int xd_aspi_init(void);
void xd_aspi_term(void);
int xd_aspi_read(int device, int block, void* buffer, int count);
int xd_aspi_info(int device, void* info);

// Clock, drives and the error word.
int dos_getdate(DOS_DATE* date);
void dos_gettime(DOS_TIME* time);
char* dos_getdrive(char* buffer);
int dos_setdrive(const char* path);
int dos_getcurdir(const char* drive, char* buffer);
int dos_getdosver(void);
int dos_getdpb(void);
void dos_reset(void);
int dos_getc(void);
int dos_getce(void);
int setexterror(int code);
int getexterror(void);
void sh_remove_switch(void* window);

// DOS date and time words <-> FILETIMEs (100 ns units since 1601, UTC).
int Filetime2Dostime(const uint64_t* filetime, uint16_t* dosDate, uint16_t* dosTime);
int Dostime2Filetime(uint16_t dosDate, uint16_t dosTime, uint64_t* filetime);
int Filetime2LocalFiletime(const uint64_t* filetime, uint64_t* local);
int LocalFiletime2Filetime(const uint64_t* local, uint64_t* filetime);

}  // extern "C"
