// The managers of two optional outside modules, loaded by absolute path on first use and
// kept while used: the dialog module (engines' option, property, make-folder and list-box
// dialogs) and the filter module (document objects through conversion filters).
#pragma once
#include <cstdint>

extern "C" {

typedef intptr_t LwArg;

int32_t LwInitDLGMng(void);
void LwEndDLGMng(void);
int32_t LwInitFLTMng(void);
void LwEndFLTMng(void);

int32_t LwFltEnumObject(LwArg a1, LwArg a2, LwArg a3, LwArg a4, LwArg a5, LwArg a6, LwArg a7, LwArg a8, LwArg a9,
                        LwArg a10, LwArg a11);
intptr_t LwFltGetNextDocName(void);
void LwFltFreeData(void);
intptr_t LwFltGetErrorMsg(LwArg a);

// The dialog module's four dialogs (0 or nothing without it); the option dialog only for
// engine numbers of 0 or more.
void LwEngineOption(LwArg engine, LwArg b);
intptr_t Cb_PropertyDialog(LwArg a, LwArg b);
intptr_t Cb_MakeDirDialog(LwArg a, LwArg b, LwArg c);
intptr_t Cb_CreateListBoxDialog(LwArg a);

}  // extern "C"
