// The conversion interface: each Ci_ call forwards to the engine's numbered entry when
// the engine announced it (its mask bit) and its module is loaded, adding the mount
// bookkeeping, the MIDF streams' conversion lists, free-space texts and the mapping of
// extended errors. Arguments whose meaning is the engine's are passed as intptr_t.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

typedef intptr_t LwArg;

// Extended error 9 -> 1000, 15 -> 1001, 19-31 -> 1002-1014, 34 -> 1015, others -> 1;
// applied to a non-zero result when an extended error is set, which is then cleared.
int32_t LwExtErrorCode(int32_t result);

// File functions.
int32_t Ci_Mount(int32_t engine, const char* path);
int32_t Ci_Remove(int32_t engine);
// Free and total size texts (32 bytes each).
int32_t Ci_MakeDf(int32_t engine, char* freeText, char* totalText);
int32_t Ci_Exist(int32_t engine, void* holder);
int32_t Ci_Delete(int32_t engine, void* holder);
int32_t Ci_GetText(int32_t engine, LwArg a, LwArg b);
int32_t Ci_Erase(int32_t engine, LwArg a);
int32_t Ci_Copy(int32_t engine, LwArg a, LwArg b);
int32_t Ci_WriteDir(int32_t engine, const char* path);
int32_t Ci_CopyWPtoWIN(int32_t engine, LwArg a, LwArg b, LwArg c);
int32_t Ci_CopyWINtoWP(int32_t engine, LwArg a, LwArg b, LwArg c);
int32_t Ci_MakeDir(int32_t engine, LwArg a);
int32_t Ci_Rename(int32_t engine, LwArg a);
int32_t Ci_ChgProperty(int32_t engine, LwArg a);

// MIDF streams and enumerations.
int32_t Ci_MIDFROpen(int32_t engine, const char* name, int32_t option, LwArg unused);
int32_t Ci_MIDFRClose(int32_t engine);
int32_t Ci_MIDFGetCw(int32_t engine);
int32_t Ci_MIDFPutCw(int32_t engine, LwArg controlWord);
int32_t Ci_MIDFWOpen(int32_t engine, const char* name, int32_t option, LwArg unused);
int32_t Ci_MIDFWClose(int32_t engine);
int32_t Ci_EnumFont(int32_t engine, LwArg a, LwArg b);
int32_t Ci_EnumStyle(int32_t engine, LwArg a, LwArg b);
void Ci_EnumTerm(int32_t engine, LwArg a);

// Record streams.
int32_t Ci_Ropen(int32_t engine, LwArg a);
int32_t Ci_Rclose(int32_t engine);
int32_t Ci_GetCw(int32_t engine);
int32_t Ci_Wopen(int32_t engine);
int32_t Ci_Wclose(int32_t engine);
int32_t Ci_PutCw(int32_t engine, LwArg a);
int32_t Ci_DAOConvert(int32_t engine, LwArg a, LwArg b);

// Directories and names.
int32_t Ci_SearchDir(int32_t engine, const char* holderPath, void* holder, LwArg* searchHandle);
void Ci_NoSearchDir(int32_t engine, LwArg searchHandle);
void Ci_GetTree(int32_t engine, LwArg a, LwArg b, LwArg c);
void Ci_GetPath(int32_t engine, LwArg a, LwArg b, LwArg c);
int32_t Ci_DirAttr(int32_t engine, LwArg a, LwArg b);
int32_t Ci_GetSelHolder(int32_t engine, LwArg a, LwArg b);
int32_t Ci_GetCurrentPath(int32_t engine, LwArg a);
int32_t Ci_CheckDirectory(int32_t engine, const char* path);
int32_t Ci_Files(int32_t engine, LwArg a, LwArg b, LwArg c);
void Ci_NoFiles(int32_t engine, LwArg a);
void Ci_MakeLn(int32_t engine, LwArg a, LwArg b, LwArg c);
void Ci_GetFn(int32_t engine, LwArg a, LwArg b, LwArg c);
int32_t Ci_FileAttr(int32_t engine, LwArg a, LwArg b);
int32_t Ci_Compare(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d);
void Ci_GetName(int32_t engine, LwArg a, LwArg b);
void Ci_MakeFn(int32_t engine, void* holder, char* fileName);
int32_t Ci_WMakeFn(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d, LwArg e);
void Ci_ChgWINtoWP(int32_t engine, LwArg a, LwArg b);
void Ci_ChgWPtoWIN(int32_t engine, LwArg a, LwArg b);
int32_t Ci_FileType(int32_t engine, LwArg a, LwArg b, LwArg c, LwArg d);
void Ci_GetFileID(int32_t engine, LwArg a, LwArg b, LwArg c);
void Ci_SetFileID(int32_t engine, LwArg a, LwArg b, LwArg c);
void Ci_GetListTitle(int32_t engine, char* buffer);
// A movable memory block (platform/win32 GlobalAlloc) holding a conversion list: mode 0
// the read side, 1 the write side; null without one. The caller frees it.
void* Ci_ConvertTable(int32_t engine, int32_t mode);
void Ci_EngineMode(int32_t engine, int32_t mode);

// Messages, options, menus.
void Ci_MakeErrMsg(int32_t engine, int32_t code, char* buffer);
int32_t Ci_ReplaceFontTable(int32_t engine, LwArg a);
void Ci_MakeMenuPath(int32_t engine, LwArg a, LwArg b);
void Ci_GetMenuPath(int32_t engine, LwArg a, LwArg b);

}  // extern "C"

namespace miscfuncs {
// "%d.%d GB" / MB / KB with two-digit hundredths of the next unit.
void formatDiskSize(uint64_t bytes, char* out, size_t size);
}  // namespace miscfuncs
