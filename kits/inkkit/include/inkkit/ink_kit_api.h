// The ink kit's entry points as the program calls them, and the tablet
// packet its window side hands to GetPacket. The kit is a plugin without any
// window toolkit inside: its input comes through these calls only.
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"

// The plugin's file name, looked up in the program's own library folder.
inline constexpr const char kInkKitFileName[] = "InkDrawTool.so";

// GetPacket's first argument: what the packet (its second argument, a
// pointer to an InkTabletPacket) says.
enum InkPacketKind : uint32_t {
  kInkPacketDevice = 0,   // a tablet is attached (the packet may be null)
  kInkPacketPress = 1,    // the pen touches
  kInkPacketMove = 2,     // the pen moves, touching
  kInkPacketRelease = 3,  // the pen lifts
};

struct InkTabletPacket {
  float x;         // client pixels
  float y;
  float pressure;  // 0 to 1
};

// Mouse flags of GetMouseData: the left button held.
inline constexpr uint32_t kInkMouseLeftButton = 0x0001;

extern "C" {
using InkTabletOpenFn = uint8_t (*)(HWND window, RECT* area);
using InkTabletCloseFn = void (*)();
using InkTabletOverlapFn = void (*)(int32_t on);
using InkGetPacketFn = void (*)(uintptr_t wParam, intptr_t lParam, int32_t reserved);
using InkGetMouseDataFn = void (*)(uint32_t flags, int32_t x, int32_t y, int32_t reserved);
using InkDrawInkFn = void (*)(HDC dc, RECT* area);
using InkClearAllStrokeFn = void (*)(int32_t redraw);
using InkSaveInkDataFn = int32_t (*)(uint8_t* buffer, int32_t size);
using InkLoadInkDataFn = int32_t (*)(const uint8_t* buffer, int32_t size);
using InkSaveToImageFn = int32_t (*)(int32_t dpi, uint8_t* buffer, int32_t size, RECT* bounds, int32_t reserved);
using InkGetStrokeCountFn = int32_t (*)();
using InkVoidFn = void (*)();
using InkGetFlagFn = uint8_t (*)();
using InkSetFlagFn = void (*)(int32_t flag);
using InkSetScaleFn = void (*)(float scale);
using InkGetIntFn = int32_t (*)();
using InkSetIntFn = void (*)(int32_t value);
using InkSetColorFn = void (*)(uint32_t colorref);
using InkSetMemHdcFn = void (*)(HDC dc);
}
