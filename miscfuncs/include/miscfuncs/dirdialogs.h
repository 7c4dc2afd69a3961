// Folder selection in a destination engine's medium (dialog 104) and the prompts when the
// destination is full (dialog 102).
#pragma once
#include <cstdint>

#include "miscfuncs/convinfo.h"

extern "C" {

// The engine searches the location's folders (count and list kept in the record); 0 and
// the message of code 2 on failure.
int32_t LwSearchDir(LwLocation* location);
// Releases the location's folder list and searches again; non-zero on success.
int32_t LwFirstSearchDir(LwLocation* location);
// 1 when the user confirmed a folder (the location then names it); mode's low 16 bits
// non-zero: for a copy target.
int32_t LwSelectDir(LwLocation* location, int32_t mode);

// The holder's path in a static control: the path alone for engines without holders
// or folders; a DOS-like folder engine's file name for its holder data, shortened to the
// control; else the path followed by the engine's file name.
void LwSetDirText(void* control, const LwLocation* location);
// The holder's path in a control.
void LwSetDriveText(void* control, const LwLocation* location);

// The destination is full: a new medium or folder is asked for. 1 when the conversion
// goes on (Cb_GetNextPath: the new destination's holder data in the buffer), 0 when not.
int32_t Cb_GetNextPath(void* buffer, int32_t numbering);
int32_t Cb_DoChgDisk(int32_t engine, int32_t reason);

typedef int32_t (*LwNextPathCallback)(void* buffer, int32_t numbering);

}  // extern "C"
