// The anti-aliasing graphics library's flat interface, over cairo: graphics
// made from a device context draw on the context's own surface, inside its
// clip, so they interleave with GDI calls in the order made. Callers bind the
// functions by name through LoadLibraryW(u"gdiplus.dll") and GetProcAddress;
// the declarations here serve the library's own tests.
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"
#include "win32/module.h"

// Both are used here by pointer only, so a declaration is enough and their headers stay out.
class IStream;
struct HENHMETAFILE__;

namespace gdiplus {

using GpStatus = int;
// Callers compare these numbers, so they are fixed. The list goes from 16 to 18 with no name for
// 17.
inline constexpr GpStatus Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4,
                          InsufficientBuffer = 5, NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9,
                          FileNotFound = 10, ValueOverflow = 11, AccessDenied = 12, UnknownImageFormat = 13,
                          FontFamilyNotFound = 14, FontStyleNotFound = 15, NotTrueTypeFont = 16,
                          GdiplusNotInitialized = 18;

using REAL = float;
using ARGB = uint32_t;
using PixelFormat = int;
using GraphicsState = uint32_t;
using LANGID = uint16_t;

// The second lowest byte of a format is its bits for each pixel: 0x01 is 1 here, 0x18 is 24 and
// 0x20 is 32 in the ones below. The lowest byte numbers the format, and the bits above are flags
// such as indexed or alpha.
inline constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// The colours are stored already multiplied by alpha: white at alpha 0x80 is 0x80808080 here and
// 0x80FFFFFF in the plain ARGB format.
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct GpPointF {
  REAL X, Y;
};
struct GpPoint {
  int X, Y;
};
// Holds a size, not a far corner as RECT does: X 2 with Width 8 ends at 10.
struct GpRectF {
  REAL X, Y, Width, Height;
};
// Sixteen bytes with no padding (4 + 2 + 2 + 8). The first three fields are numbers in machine
// order, the last eight are plain bytes.
struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
using CLSID = GUID;
// The texts and signatures are held by pointer, so a copied entry still depends on the memory the
// first one pointed into. Clsid is what the save calls take as their encoder.
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const char16_t* CodecName;
  const char16_t* DllName;
  const char16_t* FormatDescription;
  const char16_t* FilenameExtension;
  const char16_t* MimeType;
  uint32_t Flags, Version, SigCount, SigSize;
  const uint8_t* SigPattern;
  const uint8_t* SigMask;
};
// NumberOfValues counts values, not bytes, so a single 32-bit number has 1 here and 4 as its Type.
// Value points at the caller's memory, which must last as long as the parameter is in use.
struct EncoderParameter {
  GUID Guid;
  uint32_t NumberOfValues;
  uint32_t Type;  // 4: 32-bit values
  void* Value;
};
// Parameter is the first of Count entries that lie one after another, so a list of two needs more
// memory than sizeof gives. With 64-bit pointers that is 8 + 2 x 32 = 72 bytes against 40.
struct EncoderParameters {
  uint32_t Count;
  EncoderParameter Parameter[1];
};
// The last row is what gets added, because the fifth input is always 1: an identity matrix with
// m[4][0] = 0.5 turns red 0.2 into 0.7.
struct ColorMatrix {
  REAL m[5][5];  // row vectors: out = (r, g, b, a, 1) x m
};
// Entries runs on for Count colours, so a palette of 256 takes 8 + 256 x 4 = 1032 bytes. Allocate
// by that size, not by sizeof.
struct ColorPalette {
  uint32_t Flags;
  uint32_t Count;
  ARGB Entries[1];
};
struct GdiplusStartupInput {
  uint32_t GdiplusVersion;
  void* DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};
// The token that the first hook writes is the one the second takes back.
struct GdiplusStartupOutput {
  GpStatus (*NotificationHook)(uintptr_t* token);
  void (*NotificationUnhook)(uintptr_t token);
};
struct LOGFONTA {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
      lfPitchAndFamily;
  // The 32 are bytes, with the closing zero among them. That leaves 31 for the name, or ten
  // characters of three bytes each.
  char lfFaceName[32];  // UTF-8
};

// The types from here on are opaque: callers hold pointers and go through the functions below. An
// object from a create call is freed by the delete or dispose call for its type, not with delete
// or free.
struct GpGraphics;
struct GpMatrix;
struct GpPath;
struct GpPen;
// The solid and gradient names are aliases of this one type, so the compiler does not stop a
// gradient from being passed to GdipSetSolidFillColor. GdipDeleteBrush takes either.
struct GpBrush;
struct GpFontFamily;
struct GpFont;
struct GpStringFormat;
// Bitmaps and metafiles are aliases of this type, so GdipDisposeImage frees both, and a call meant
// for bitmaps also compiles with a metafile.
struct GpImage;
struct GpImageAttributes;
struct GpRegion;
using GpSolidFill = GpBrush;
using GpLineGradient = GpBrush;
using GpBitmap = GpImage;
using GpMetafile = GpImage;

// The exports by name, for the module loader; null for a name not exported.
FARPROC exportByName(const char* name);
// Makes LoadLibraryW(u"gdiplus.dll") find this library (done once at load time
// of any program that links it; callable again without harm).
void registerModule();

}  // namespace gdiplus

extern "C" {
using namespace gdiplus;
// The token written here is the one to hand to GdiplusShutdown.
GpStatus GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(uintptr_t token);

// Like the other calls that make an object, it returns a status and writes the object through the
// last pointer. Delete the graphics before the context it draws on.
GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
// Give the context back with GdipReleaseDC on the same graphics.
GpStatus GdipGetDC(GpGraphics* graphics, HDC* hdc);
GpStatus GdipReleaseDC(GpGraphics* graphics, HDC hdc);
GpStatus GdipFlush(GpGraphics* graphics, int intention);
GpStatus GdipSetRenderingOrigin(GpGraphics* graphics, int x, int y);
GpStatus GdipSetCompositingQuality(GpGraphics* graphics, int quality);
GpStatus GdipGetPageUnit(GpGraphics* graphics, int* unit);
GpStatus GdipGetPageScale(GpGraphics* graphics, REAL* scale);
GpStatus GdipSetPageUnit(GpGraphics* graphics, int unit);
// The page scale applies after the world transform: with a world shift of 10 and a page scale of 2
// in pixels, x = 5 lands at (5 + 10) x 2 = 30.
GpStatus GdipSetPageScale(GpGraphics* graphics, REAL scale);
GpStatus GdipGetDpiX(GpGraphics* graphics, REAL* dpi);
GpStatus GdipGetDpiY(GpGraphics* graphics, REAL* dpi);
GpStatus GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus GdipResetWorldTransform(GpGraphics* graphics);
// The order says on which side the new matrix goes, 0 before the current one and 1 after it. With
// a current scale of 2, a shift of 10 takes x = 5 to 30 with order 0 and to 20 with order 1.
GpStatus GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, int order);
GpStatus GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, int order);
GpStatus GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, int order);
GpStatus GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, int mode);
GpStatus GdipSetPixelOffsetMode(GpGraphics* graphics, int mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, int hint);
// The length counts 16-bit units, so a character outside the basic plane counts as two; -1 means
// the text ends at its zero.
GpStatus GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                        const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush);
GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
GpStatus GdipSetClipGraphics(GpGraphics* graphics, GpGraphics* source, int mode);
// The mode says how the new area combines with the present clip: 0 replaces it and 1 intersects. A
// clip from 0 to 10 with a rectangle from 5 to 20 leaves 5 to 10 under mode 1.
GpStatus GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, int mode);
GpStatus GdipSetClipPath(GpGraphics* graphics, GpPath* path, int mode);
GpStatus GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, int mode);
GpStatus GdipSetClipHrgn(GpGraphics* graphics, HRGN rgn, int mode);
GpStatus GdipResetClip(GpGraphics* graphics);
// Fills a region the caller already has, so call GdipCreateRegion first.
GpStatus GdipGetClip(GpGraphics* graphics, GpRegion* region);
// The number written here is what GdipRestoreGraphics needs. Restore nested saves newest first,
// since going back to an older one drops those made after it.
GpStatus GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state);
GpStatus GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state);
GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, int x, int y, int width, int height);
// Stretches the source rectangle (sx, sy, sw, sh) over the destination (dx, dy, dw, dh): sw 10
// onto dw 20 doubles the width.
GpStatus GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx,
                               REAL sy, REAL sw, REAL sh, int srcUnit, const GpImageAttributes* attributes,
                               void* abort, void* abortData);
GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                int sw, int sh, int srcUnit, const GpImageAttributes* attributes, void* abort,
                                void* abortData);
GpStatus GdipIsVisibleRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, BOOL* result);
GpStatus GdipIsVisibleRectI(GpGraphics* graphics, int x, int y, int width, int height, BOOL* result);
GpStatus GdipSetInterpolationMode(GpGraphics* graphics, int mode);

GpStatus GdipCreateMatrix(GpMatrix** matrix);
// A point goes to x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy. With 2, 0, 0, 3, 10, 20 the
// point (1, 1) goes to (12, 23).
GpStatus GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix);
GpStatus GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
// Writes six numbers in the order GdipCreateMatrix2 takes them, so out needs room for six.
GpStatus GdipGetMatrixElements(const GpMatrix* matrix, REAL* out);
GpStatus GdipDeleteMatrix(GpMatrix* matrix);

GpStatus GdipDeleteFontFamily(GpFontFamily* family);
GpStatus GdipCreateFontFromLogfontA(HDC hdc, const LOGFONTA* logfont, GpFont** font);
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, int style, int unit, GpFont** font);
GpStatus GdipDeleteFont(GpFont* font);
// The one call here that hands out a family; the caller frees it with GdipDeleteFontFamily, apart
// from the font.
GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family);
GpStatus GdipGetFontStyle(GpFont* font, int* style);
GpStatus GdipGetFontSize(GpFont* font, REAL* size);
GpStatus GdipGetFontUnit(GpFont* font, int* unit);

GpStatus GdipDeleteBrush(GpBrush* brush);
// Alpha is the top byte and the colours are not multiplied by it: 0x80FF0000 is full red at about
// half opacity.
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
GpStatus GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, int wrapMode,
                             GpLineGradient** brush);
GpStatus GdipCreateLineBrushI(const GpPoint* p1, const GpPoint* p2, ARGB c1, ARGB c2, int wrapMode,
                              GpLineGradient** brush);

GpStatus GdipCreatePen1(ARGB color, REAL width, int unit, GpPen** pen);
GpStatus GdipCreatePen2(GpBrush* brush, REAL width, int unit, GpPen** pen);
GpStatus GdipDeletePen(GpPen* pen);
GpStatus GdipSetPenWidth(GpPen* pen, REAL width);
GpStatus GdipGetPenWidth(GpPen* pen, REAL* width);
// The digits belong to the name that callers look up, so they have to stay.
GpStatus GdipSetPenLineCap197819(GpPen* pen, int startCap, int endCap, int dashCap);
GpStatus GdipGetPenStartCap(GpPen* pen, int* cap);
GpStatus GdipGetPenEndCap(GpPen* pen, int* cap);
GpStatus GdipGetPenDashCap197819(GpPen* pen, int* cap);
GpStatus GdipSetPenLineJoin(GpPen* pen, int join);
GpStatus GdipSetPenMiterLimit(GpPen* pen, REAL limit);
GpStatus GdipGetPenMiterLimit(GpPen* pen, REAL* limit);
GpStatus GdipSetPenColor(GpPen* pen, ARGB color);
GpStatus GdipSetPenDashStyle(GpPen* pen, int style);
GpStatus GdipSetPenDashOffset(GpPen* pen, REAL offset);
// Lengths are in pen widths, dash and gap by turns: 3, 1 on a pen of width 2 draws 6 and skips 2.
GpStatus GdipSetPenDashArray(GpPen* pen, const REAL* dashes, int count);

GpStatus GdipCreateStringFormat(int flags, LANGID language, GpStringFormat** format);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, int flags);
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, int align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, int align);

GpStatus GdipCreatePath(int fillMode, GpPath** path);
// The two arrays run in parallel and both hold count entries. One Bezier curve is four points with
// the types 0, 3, 3, 3.
GpStatus GdipCreatePath2(const GpPointF* points, const BYTE* types, int count, int fillMode, GpPath** path);
GpStatus GdipCreatePath2I(const GpPoint* points, const BYTE* types, int count, int fillMode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
// Adds to what the path already holds. No call here empties a path, so an unrelated shape needs a
// new one.
GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipAddPathRectangleI(GpPath* path, int x, int y, int width, int height);
GpStatus GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                           REAL emSize, const GpRectF* layout, const GpStringFormat* format);
GpStatus GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);

GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image);
GpStatus GdipLoadImageFromFile(const char16_t* file, GpImage** image);
GpStatus GdipLoadImageFromStreamICM(IStream* stream, GpImage** image);
GpStatus GdipLoadImageFromFileICM(const char16_t* file, GpImage** image);
GpStatus GdipSaveImageToFile(GpImage* image, const char16_t* file, const CLSID* encoder,
                             const EncoderParameters* parameters);
GpStatus GdipSaveImageToStream(GpImage* image, IStream* stream, const CLSID* encoder,
                               const EncoderParameters* parameters);
// Takes no file or encoder because it continues the save that GdipSaveImageToFile or
// GdipSaveImageToStream began on the same image.
GpStatus GdipSaveAdd(GpImage* image, const EncoderParameters* parameters);
GpStatus GdipSaveAddImage(GpImage* image, GpImage* page, const EncoderParameters* parameters);
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipGetImageWidth(GpImage* image, uint32_t* width);
GpStatus GdipGetImageHeight(GpImage* image, uint32_t* height);
GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
// The thumbnail is an image of its own and needs its own GdipDisposeImage.
GpStatus GdipGetImageThumbnail(GpImage* image, uint32_t width, uint32_t height, GpImage** thumbnail, void* abort,
                               void* abortData);
// The size is in bytes; ask GdipGetImagePaletteSize for it first.
GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, int size);
GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette);
GpStatus GdipGetImagePaletteSize(GpImage* image, int* size);
// Gives the bytes to allocate before GdipGetEncoderParameterList is called with the same encoder.
GpStatus GdipGetEncoderParameterListSize(GpImage* image, const CLSID* encoder, uint32_t* size);
GpStatus GdipGetEncoderParameterList(GpImage* image, const CLSID* encoder, uint32_t size, EncoderParameters* out);
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbitmap, HPALETTE palette, GpBitmap** bitmap);
GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL dpiX, REAL dpiY);
// The new bitmap handle belongs to the caller, who frees it with DeleteObject. The background
// shows where the image is transparent.
GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbitmap, ARGB background);
GpStatus GdipCloneBitmapAreaI(int x, int y, int width, int height, PixelFormat format, GpBitmap* source,
                              GpBitmap** clone);
// With deleteEmf 0 the handle stays the caller's, to be deleted after the image; otherwise the
// image takes it over and the caller must not delete it.
GpStatus GdipCreateMetafileFromEmf(HENHMETAFILE__* emf, BOOL deleteEmf, GpMetafile** metafile);
// Call this first, then pass both numbers on to GdipGetImageEncoders.
GpStatus GdipGetImageEncodersSize(uint32_t* count, uint32_t* size);
GpStatus GdipGetImageEncoders(uint32_t count, uint32_t size, ImageCodecInfo* encoders);
GpStatus GdipCreateImageAttributes(GpImageAttributes** attributes);
GpStatus GdipDisposeImageAttributes(GpImageAttributes* attributes);
GpStatus GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, int adjustType, BOOL enable,
                                           const ColorMatrix* matrix, const ColorMatrix* grayMatrix, int flags);
GpStatus GdipCreateRegion(GpRegion** region);
GpStatus GdipDeleteRegion(GpRegion* region);
}
