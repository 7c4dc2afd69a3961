// Font and screen queries measured through the platform's GDI (faces from the font
// service, the screen context), and the decimal fields of dialogs.
#pragma once
#include <cstdint>

#include "gdi/gdi_font.h"

extern "C" {

// Metrics of the face (Shift_JIS name) at its default size on the screen; 0, or -1.
int GetFontInfomation(TEXTMETRICW* metrics, const char* face);
// Extent of a text in a font of that face and cell height and width on the screen;
// non-zero on success.
int LwGetTextExtentPointSJIS(const char* face, int height, int width, const char* text, SIZE* size);
int LwGetTextExtentPointUCS(const char* face, int height, int width, const uint16_t* text, SIZE* size);
// 1 width and 2 height in millimetres, 3 width and 4 height in pixels, 5 and 6 pixels
// per logical inch across and down; anything else the driver version.
int LwGetDeviceCaps(int item);

// A tenths or hundredths value shown in a dialog's control with one or two decimals,
// and read back; text that is no such number is reported and reads as 0.
void LwSetDlgItemIntPer10(HWND dialog, int control, int value);
int LwGetDlgItemIntPer10(HWND dialog, int control);
void LwSetDlgItemIntPer100(HWND dialog, int control, int value);
int LwGetDlgItemIntPer100(HWND dialog, int control);

// Empties an owner-drawn list box and adds `count` items whose data are 0, 1, 2 ...,
// with redrawing off meanwhile.
void LwAddNameList(HWND listBox, int count);
// Shortens a path in place for the control: directories after the drive (and its "\")
// give way to "...\" one by one until the text fits the control's client width in its
// font (never longer than the path given). The path.
char* LwMakeFileSpec(HWND control, char* path);
// When an application window exists: waiting mouse and key input is discarded and one
// waiting paint is dispatched (the window host's updateScreen).
void LwUpdateScreen(void);

// FileCopy under the name the engines call.
int LwFileCopy(const char* source, const char* destination);

}  // extern "C"
