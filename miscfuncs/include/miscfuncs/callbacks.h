// The callback table a host installs to take over framework services, the abort
// check and the character-code callback the spreadsheet converter calls.
#pragma once
#include <cstdint>

extern "C" {

typedef void (*LwCallback)(void);

// Slots: 0 Cb_CodeConv, 1 Cb_CodeconvWPtoWIN, 2 Cb_CodeconvWINtoWP, 3 Cb_GetReadOption,
// 4 Cb_GetWriteOption, 5 Cb_GetWFname, 6 Cb_DoChgDisk, 7 Cb_GetNextPath,
// 8 Ci_CheckAbortPanel, 9 Cb_GetFileNameZtoH, 10 Cb_GetRegData, 11 Cb_SelectAspi.
// Each holds a pointer to a function with that service's own arguments.
struct LwCallbackTable {
  LwCallback slot[12];
};

typedef int32_t (*LwAbortCallback)(int32_t position, int32_t total);
typedef const char* (*LwCodeConvCallback)(uint16_t code);

void LwSetCallbacks(const LwCallbackTable* table);
void LwGetCallbacks(LwCallbackTable* table);

// 1 to go on, 0 to stop: the installed slot 8 answers; without it the progress panel
// (panel.h), which answers 1 while there is none.
int32_t Ci_CheckAbortPanel(int32_t position, int32_t total);

// One character from the internal code to the word processor's: through the
// read-side conversion list (none: the geta mark 0x81AC), then to JIS.
uint16_t Cb_CodeconvQXtoWP(uint32_t key);
// The same through the framework's list 2001; 0x222E (the geta mark) when it lacks the key.
uint16_t Cb_CodeconvQXtoWIN(uint32_t key);
// The pivot (plane << 16 | key) of the first write-side record with this code; 0 without.
uint32_t Cb_CodeconvWPtoQX(uint16_t code);
// Slot 0's answer; null when no host installed one.
const char* Cb_CodeConv(uint16_t code);
// The engine's cached decoding and encoding tables (LwUIDecode, LwUIEncode).
const char* Cb_CodeconvWPtoWIN(int32_t engine, uint16_t code);
const char* Cb_CodeconvWINtoWP(int32_t engine, uint16_t code);

// The report buffer the application reads when it receives a report (512 bytes).
struct LwReportInfo {
  char* text;
};
LwReportInfo* LwInitReportInfo(void);
LwReportInfo* LwGetReportInfo(void);
void LwFreeReportInfo(void);

// Sends a report (command 29999, lParam code + 1000) to the application window while a
// conversion runs with reports on; the window's answer, or 0. Codes: 200 source name,
// 201 destination name, 300 disk full, 301 resumed or stopped.
intptr_t LwReportMessage(int32_t code, const char* text);
void LwReportRFname(void);
void LwReportWFname(int32_t overwritten);

// Engine callbacks; each first gives way to its slot of the callback table.
int32_t Cb_GetWFname(void* holder, int32_t mode, int32_t flags);
void Cb_DispWFname(void* holder, int32_t keepCounter, intptr_t unused);
void LwSetSeparateFile(const char* text, int32_t number);
int32_t Cb_GetReadOption(int32_t engine, void* buffer, int32_t size);
int32_t Cb_GetWriteOption(int32_t engine, void* buffer, int32_t size);
int32_t Cb_GetRegData(int32_t engine, const char* name, void* buffer, int32_t size);
int32_t Cb_GetFileNameZtoH(void);
int32_t Cb_WriteFileNameZtoH(int32_t value);
int32_t Cb_SetMacfileMode(int32_t reading, int32_t mode);
int32_t Cb_GetMacfileMode(int32_t reading);
int32_t Cb_GetFileVersion(int32_t engine);
void SetPropNext(void* value);
void* GetPropNext(void);
intptr_t Cb_MakeReplaceFontTable(intptr_t argument);
int32_t Cb_SelectAspi(intptr_t a, intptr_t b, intptr_t c, intptr_t d);

// Unpacks a compressed document (a compound file whose "JSCompDocument" stream holds an
// archive behind a 38-byte header) through the archiver module into a private folder;
// the output path (260 bytes) names the unpacked file. 0 done, 1 archiver missing, busy
// or refusing (also a member name with "..", a folder of its own or none), 12 no storage
// or no stream, 22 no temporary archive, 23 a short write.
int32_t Cb_FileReform_QG(const char* document, char* output);

// The slots' function types.
typedef int32_t (*LwGetWFnameCallback)(void* holder, int32_t mode, int32_t flags);
typedef int32_t (*LwOptionCallback)(int32_t engine, void* buffer, int32_t size);
typedef int32_t (*LwRegDataCallback)(int32_t engine, const char* name, void* buffer, int32_t size);
typedef int32_t (*LwZtoHCallback)(void);
typedef int32_t (*LwChgDiskCallback)(int32_t engine, int32_t reason);
typedef int32_t (*LwSelectAspiCallback)(intptr_t, intptr_t, intptr_t, intptr_t);

}  // extern "C"
