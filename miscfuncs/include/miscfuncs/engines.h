// The engine manager: per process, a table of the installed converter engines (from the
// registry's ENGINES key or from the allow-listed engine files of the install folder),
// their information blocks, module handles with use counts, mount state, and lookups by
// number, code, capability and sub-code.
//
// An engine is a shared module loaded by absolute path. Its entry point N is the C
// symbol "ci_entry_N", taking every argument as an intptr_t (pointers and integers
// alike) and giving an intptr_t.
#pragma once
#include <cstdint>

#include "gdi/gdi_font.h"

extern "C" {

enum { LW_CEINFO_SIZE = 756, LW_ENGINE_PATH_SIZE = 260 };

// Information block offsets and capability flags.
enum {
  LW_CEINFO_VERSION = 0, LW_CEINFO_CODE = 6, LW_CEINFO_SORTKEY = 12, LW_CEINFO_HOLDERKIND = 16,
  LW_CEINFO_NAME = 24, LW_CEINFO_CAPS = 336, LW_CEINFO_HOLDERSIZE = 340, LW_CEINFO_NAMEMAX = 344,
  LW_CEINFO_WORKSIZE = 348, LW_CEINFO_FILEMASK = 352, LW_CEINFO_MIDFMASK = 356, LW_CEINFO_STREAMMASK = 360,
  LW_CEINFO_DIRMASK = 364, LW_CEINFO_MSGMASK = 368, LW_CEINFO_OPTION = 372, LW_CEINFO_MENUMASK = 376
};
enum {
  LW_ENG_READABLE = 0x01, LW_ENG_WRITABLE = 0x02, LW_ENG_HOLDER = 0x04, LW_ENG_DIRECTORY = 0x08,
  LW_ENG_NOTABLE = 0x20, LW_ENG_NATIVE = 0x1000
};

// One engine. The framework's working fields are kept here, not in the block.
struct LwEngineRecord {
  uint8_t info[LW_CEINFO_SIZE];          // as the engine or the registry gives it
  char modulePath[LW_ENGINE_PATH_SIZE];  // absolute
  char subkey[LW_ENGINE_PATH_SIZE];      // the registry subkey under ENGINES (registry scan)
  uint16_t subCode;                      // SUBCODE
  int32_t menuKind;                      // MENU: 1, 2 or 3, else 0
  const char* listTitle;                 // "\r " and the list title, or null
  int32_t mountCount;
  int32_t mountProcess;                  // 0 when not mounted
  char mountedPath[LW_ENGINE_PATH_SIZE]; // the mounted removable path, or empty
  void* module;                          // loaded module, or null
  int32_t loadCount;
};

struct LwEngineTable;

// Mode 1: the registry (machine-wide ENGINES key under the application's key); any
// other mode: the engine files named in "ENGINES.LST" of the install folder. Null when
// 20 tables exist or no engine qualifies.
LwEngineTable* LwInitEngineMng(int32_t mode);
// A further table from one or two engine files of the install folder (base names that
// the allow-list holds); lookups keep finding the process's first table.
LwEngineTable* LwInitEngineMng2(const char* first, const char* second);
// Ends the process's first table; the number of tables left.
int32_t LwEndEngineMng(void);

void* LwLoadEngineLibrary(int32_t engine);
void LwFreeEngineLibrary(int32_t engine);
void* LwEngineProcAddress(int32_t engine, int32_t ordinal);
LwEngineRecord* LwGetEngineInfo(int32_t engine);
// A zero-filled buffer of the engine's holder-data size (free with free()); null for an
// invalid engine.
void* LwAllocWPPath(int32_t engine);
// Copies the registry subkey into a 260-byte buffer; 1, or 0 for an invalid engine.
int32_t LwGetEngSubkey(int32_t engine, char* buffer);

int32_t LwGetEngineNo(const char* code);
int32_t LwGetEngineNo2(const char* code, uint32_t mask, int32_t subCode);
// The engine of a disk-image header (codes at offsets 16 and 20).
int32_t LwGetImageEngineNo(const uint8_t* header);

int32_t LwIsValidEngine(int32_t engine);
int32_t LwIsValidDrive(int32_t drive, int32_t flag);
int32_t LwIsReadableEngine(int32_t engine);
int32_t LwIsWriteableEngine(int32_t engine);
int32_t LwIsHolderEngine(int32_t engine);
int32_t LwIsDirectoryEngine(int32_t engine);
int32_t LwIsNoTableEngine(int32_t engine);
int32_t LwIsDosEngine(int32_t engine);
int32_t LwIsMIDFEngine(int32_t engine);

// Combo boxes of engine names, through the dialog host (testing.h).
void LwSetWPNameToComboBox(HWND comboBox, uint32_t mask);
int32_t LwGetEngineComboID(const char* code, uint32_t mask);
const char* LwSelectEngineComboBox(int32_t position, uint32_t mask);
void LwSetComboBoxHeight(HWND comboBox, int32_t items);

}  // extern "C"
