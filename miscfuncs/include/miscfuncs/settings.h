// The application's registration, its settings under its own registry key (profile:
// the current user, local: the machine), registry values by explicit path and the
// comma-separated value lists of settings and option texts. Texts are Shift_JIS.
#pragma once
#include <cstdint>

extern "C" {

// Registers the calling process; 0 when it is registered already or a name does not
// fit 260 bytes. Instance 0 with two empty names registers nothing and gives 1.
int32_t LwRegisterApp(void* instance, const char* appName, const char* appSubkey);
int32_t LwUnRegisterApp(void);
// The application window (receives reports, owns dialogs); 1, or 0 when not registered.
int32_t LwRegisterAppWnd(void* window);
// The registered window; the active window (the window host's) when the process is
// not registered.
void* LwGetAppWnd(void);
void* LwGetAppInst(void);
// 2 for a removable drive (a letter the host marks removable), 3 for anything else.
int32_t GetDriveType2(const char* root);
// Keeps the application key at "SOFTWARE\Corvane\<name>\<subkey>" (before its first use).
void LwDefRegisterApp(void);
// The application key (computed once, on first use); empty without a registration.
const char* LwGetAppKey(void);

int32_t Ci_GetProfileInt(const char* section, const char* name, int32_t def);
int32_t Ci_GetLocalInt(const char* section, const char* name, int32_t def);
int32_t Ci_WriteProfileInt(const char* section, const char* name, int32_t value);
int32_t Ci_WriteLocalInt(const char* section, const char* name, int32_t value);
int32_t Ci_GetProfileString(const char* section, const char* name, const char* def, char* out, int32_t size);
int32_t Ci_GetLocalString(const char* section, const char* name, const char* def, char* out, int32_t size);
int32_t Ci_WriteProfileString(const char* section, const char* name, const char* text);
int32_t Ci_WriteLocalString(const char* section, const char* name, const char* text);
int32_t Ci_GetProfileBin(const char* section, const char* name, const void* def, void* out, int32_t size);
int32_t Ci_GetLocalBin(const char* section, const char* name, const void* def, void* out, int32_t size);
int32_t Ci_WriteProfileBin(const char* section, const char* name, const void* data, int32_t size);
int32_t Ci_WriteLocalBin(const char* section, const char* name, const void* data, int32_t size);

// Deletes a section key of the current user (root 0) or the machine (any other); 1 when
// it was deleted, 0 when it was missing, has keys below it or the store failed.
int32_t Ci_DelRegKey(int32_t root, const char* section);

// Roots: 0 classes, 1 current user, 2 local machine, 3 users. Type codes: 0 binary,
// 1 dword, 2 dword little-endian, 3 dword big-endian, 4 expandable text, 5 link,
// 6 multi-text, 7 none, 8 resource list, 9 text.
int32_t Ci_GetRegValue(int32_t root, const char* keyPath, const char* name, void* buffer, int32_t size,
                       int32_t* type);
int32_t Ci_SetRegValue(int32_t root, const char* keyPath, const char* name, const void* data, int32_t size,
                       int32_t type);

// Value lists. Flags: 0x20 a text field runs to the end, 0x4000 [bracketed], 0x8000
// "quoted"; printing: 0x01 blank, 0x02 comma, 0x04 dot before the field.
int32_t fscanprofint(char* text, char** rest);
int32_t fscanprofintdef(char* text, char** rest, int32_t def);
int32_t fscanprofintposdef(char* text, char** rest, int32_t def);
char* fscanprofstring(char* text, char** rest, uint32_t flags);
char* Ci_PrintProfileInt(char* out, int32_t value, uint32_t flags);
char* Ci_PrintProfileString(char* out, const char* text, uint32_t flags);

}  // extern "C"
