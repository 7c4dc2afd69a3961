// Enhanced metafiles. A metafile context records the GDI calls made on it as
// EMF records (little-endian, in the reference context's device units); the
// player draws EMF and Windows metafile (WMF) bytes onto any context through
// the same GDI calls. Every record of outside bytes is checked before the
// first one is played, so a file with lying sizes or counts draws nothing and
// is refused with a reason.
//
// Recorded: the mapping (mode, window and viewport origins and extents, world
// transform), SaveDC / RestoreDC, pens, brushes and fonts (created on their
// first selection, deleted with the object), text colour, background colour
// and mode, text alignment, fill mode, ROP2, stretch mode, MoveToEx / LineTo / PolylineTo /
// PolyBezierTo, Rectangle, Ellipse, Polyline, Polygon, PolyBezier, paths
// (BeginPath ... EndPath, CloseFigure, AbortPath, FillPath, StrokePath,
// StrokeAndFillPath, SelectClipPath), IntersectClipRect and text
// (TextOutW, ExtTextOutW: always with the advances), PatBlt (a BITBLT without a
// bitmap), StretchDIBits (also with JPEG or PNG bits, which only a metafile
// takes) and BitBlt / StretchBlt copies (SRCCOPY, as the source pixels'
// StretchDIBits). Nothing else draws into a metafile context.
//
// The player draws block transfers with their bitmaps (BITBLT, MASKBLT: the
// foreground operation where the mask is set, the background one elsewhere)
// and pictures, smoothed when the context stretches in HALFTONE.
//
// Comments (GdiComment) are recorded as they are given. A comment whose data
// starts with "EMF+" holds records of that second format: GDI records written
// while the context's comment fallback is open stand in for them (readers of
// the comments pass them over, GDI players draw them); any other GDI record
// written after such a comment is preceded by the comment that tells those
// readers to play GDI again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_types.h"

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

// Record types (the recorder writes some of them; the players read them all).
inline constexpr DWORD EMR_HEADER = 1;
inline constexpr DWORD EMR_POLYBEZIER = 2;
inline constexpr DWORD EMR_POLYGON = 3;
inline constexpr DWORD EMR_POLYLINE = 4;
inline constexpr DWORD EMR_POLYBEZIERTO = 5;
inline constexpr DWORD EMR_POLYLINETO = 6;
inline constexpr DWORD EMR_POLYPOLYLINE = 7;
inline constexpr DWORD EMR_POLYPOLYGON = 8;
inline constexpr DWORD EMR_SETWINDOWEXTEX = 9;
inline constexpr DWORD EMR_SETWINDOWORGEX = 10;
inline constexpr DWORD EMR_SETVIEWPORTEXTEX = 11;
inline constexpr DWORD EMR_SETVIEWPORTORGEX = 12;
inline constexpr DWORD EMR_SETBRUSHORGEX = 13;
inline constexpr DWORD EMR_EOF = 14;
inline constexpr DWORD EMR_SETPIXELV = 15;
inline constexpr DWORD EMR_SETMAPPERFLAGS = 16;
inline constexpr DWORD EMR_SETMAPMODE = 17;
inline constexpr DWORD EMR_SETBKMODE = 18;
inline constexpr DWORD EMR_SETPOLYFILLMODE = 19;
inline constexpr DWORD EMR_SETROP2 = 20;
inline constexpr DWORD EMR_SETSTRETCHBLTMODE = 21;
inline constexpr DWORD EMR_SETTEXTALIGN = 22;
inline constexpr DWORD EMR_SETCOLORADJUSTMENT = 23;
inline constexpr DWORD EMR_SETTEXTCOLOR = 24;
inline constexpr DWORD EMR_SETBKCOLOR = 25;
inline constexpr DWORD EMR_OFFSETCLIPRGN = 26;
inline constexpr DWORD EMR_MOVETOEX = 27;
inline constexpr DWORD EMR_SETMETARGN = 28;
inline constexpr DWORD EMR_EXCLUDECLIPRECT = 29;
inline constexpr DWORD EMR_INTERSECTCLIPRECT = 30;
inline constexpr DWORD EMR_SCALEVIEWPORTEXTEX = 31;
inline constexpr DWORD EMR_SCALEWINDOWEXTEX = 32;
inline constexpr DWORD EMR_SAVEDC = 33;
inline constexpr DWORD EMR_RESTOREDC = 34;
inline constexpr DWORD EMR_SETWORLDTRANSFORM = 35;
inline constexpr DWORD EMR_MODIFYWORLDTRANSFORM = 36;
inline constexpr DWORD EMR_SELECTOBJECT = 37;
inline constexpr DWORD EMR_CREATEPEN = 38;
inline constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
inline constexpr DWORD EMR_DELETEOBJECT = 40;
inline constexpr DWORD EMR_ANGLEARC = 41;
inline constexpr DWORD EMR_ELLIPSE = 42;
inline constexpr DWORD EMR_RECTANGLE = 43;
inline constexpr DWORD EMR_ROUNDRECT = 44;
inline constexpr DWORD EMR_ARC = 45;
inline constexpr DWORD EMR_CHORD = 46;
inline constexpr DWORD EMR_PIE = 47;
inline constexpr DWORD EMR_SELECTPALETTE = 48;
inline constexpr DWORD EMR_CREATEPALETTE = 49;
inline constexpr DWORD EMR_SETPALETTEENTRIES = 50;
inline constexpr DWORD EMR_RESIZEPALETTE = 51;
inline constexpr DWORD EMR_REALIZEPALETTE = 52;
inline constexpr DWORD EMR_EXTFLOODFILL = 53;
inline constexpr DWORD EMR_LINETO = 54;
inline constexpr DWORD EMR_ARCTO = 55;
inline constexpr DWORD EMR_POLYDRAW = 56;
inline constexpr DWORD EMR_SETARCDIRECTION = 57;
inline constexpr DWORD EMR_SETMITERLIMIT = 58;
inline constexpr DWORD EMR_BEGINPATH = 59;
inline constexpr DWORD EMR_ENDPATH = 60;
inline constexpr DWORD EMR_CLOSEFIGURE = 61;
inline constexpr DWORD EMR_FILLPATH = 62;
inline constexpr DWORD EMR_STROKEANDFILLPATH = 63;
inline constexpr DWORD EMR_STROKEPATH = 64;
inline constexpr DWORD EMR_FLATTENPATH = 65;
inline constexpr DWORD EMR_WIDENPATH = 66;
inline constexpr DWORD EMR_SELECTCLIPPATH = 67;
inline constexpr DWORD EMR_ABORTPATH = 68;
inline constexpr DWORD EMR_GDICOMMENT = 70;
inline constexpr DWORD EMR_FILLRGN = 71;
inline constexpr DWORD EMR_FRAMERGN = 72;
inline constexpr DWORD EMR_INVERTRGN = 73;
inline constexpr DWORD EMR_PAINTRGN = 74;
inline constexpr DWORD EMR_EXTSELECTCLIPRGN = 75;
inline constexpr DWORD EMR_BITBLT = 76;
inline constexpr DWORD EMR_STRETCHBLT = 77;
inline constexpr DWORD EMR_MASKBLT = 78;
inline constexpr DWORD EMR_PLGBLT = 79;
inline constexpr DWORD EMR_SETDIBITSTODEVICE = 80;
inline constexpr DWORD EMR_STRETCHDIBITS = 81;
inline constexpr DWORD EMR_EXTCREATEFONTINDIRECTW = 82;
inline constexpr DWORD EMR_EXTTEXTOUTA = 83;
inline constexpr DWORD EMR_EXTTEXTOUTW = 84;
inline constexpr DWORD EMR_POLYBEZIER16 = 85;
inline constexpr DWORD EMR_POLYGON16 = 86;
inline constexpr DWORD EMR_POLYLINE16 = 87;
inline constexpr DWORD EMR_POLYBEZIERTO16 = 88;
inline constexpr DWORD EMR_POLYLINETO16 = 89;
inline constexpr DWORD EMR_POLYPOLYLINE16 = 90;
inline constexpr DWORD EMR_POLYPOLYGON16 = 91;
inline constexpr DWORD EMR_POLYDRAW16 = 92;
inline constexpr DWORD EMR_CREATEMONOBRUSH = 93;
inline constexpr DWORD EMR_CREATEDIBPATTERNBRUSHPT = 94;
inline constexpr DWORD EMR_EXTCREATEPEN = 95;
inline constexpr DWORD EMR_ALPHABLEND = 114;

inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"

// Windows metafile record functions the players read, and the placeable header's key.
inline constexpr WORD META_EOF = 0x0000;
inline constexpr WORD META_SAVEDC = 0x001E;
inline constexpr WORD META_CREATEPALETTE = 0x00F7;
inline constexpr WORD META_SETMAPMODE = 0x0103;
inline constexpr WORD META_SETROP2 = 0x0104;
inline constexpr WORD META_SETPOLYFILLMODE = 0x0106;
inline constexpr WORD META_RESTOREDC = 0x0127;
inline constexpr WORD META_SELECTOBJECT = 0x012D;
inline constexpr WORD META_SETTEXTALIGN = 0x012E;
inline constexpr WORD META_DIBCREATEPATTERNBRUSH = 0x0142;
inline constexpr WORD META_DELETEOBJECT = 0x01F0;
inline constexpr WORD META_CREATEPATTERNBRUSH = 0x01F9;
inline constexpr WORD META_SETBKCOLOR = 0x0201;
inline constexpr WORD META_SETTEXTCOLOR = 0x0209;
inline constexpr WORD META_SETWINDOWORG = 0x020B;
inline constexpr WORD META_SETWINDOWEXT = 0x020C;
inline constexpr WORD META_SETVIEWPORTORG = 0x020D;
inline constexpr WORD META_SETVIEWPORTEXT = 0x020E;
inline constexpr WORD META_OFFSETWINDOWORG = 0x020F;
inline constexpr WORD META_OFFSETVIEWPORTORG = 0x0211;
inline constexpr WORD META_LINETO = 0x0213;
inline constexpr WORD META_MOVETO = 0x0214;
inline constexpr WORD META_OFFSETCLIPRGN = 0x0220;
inline constexpr WORD META_FILLREGION = 0x0228;
inline constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
inline constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
inline constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
inline constexpr WORD META_POLYGON = 0x0324;
inline constexpr WORD META_POLYLINE = 0x0325;
inline constexpr WORD META_SCALEWINDOWEXT = 0x0410;
inline constexpr WORD META_SCALEVIEWPORTEXT = 0x0412;
inline constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
inline constexpr WORD META_ELLIPSE = 0x0418;
inline constexpr WORD META_RECTANGLE = 0x041B;
inline constexpr WORD META_TEXTOUT = 0x0521;
inline constexpr WORD META_POLYPOLYGON = 0x0538;
inline constexpr WORD META_ROUNDRECT = 0x061C;
inline constexpr WORD META_PATBLT = 0x061D;
inline constexpr WORD META_CREATEREGION = 0x06FF;
inline constexpr WORD META_ARC = 0x0817;
inline constexpr WORD META_PIE = 0x081A;
inline constexpr WORD META_CHORD = 0x0830;
inline constexpr WORD META_BITBLT = 0x0922;
inline constexpr WORD META_DIBBITBLT = 0x0940;
inline constexpr WORD META_EXTTEXTOUT = 0x0A32;
inline constexpr WORD META_STRETCHBLT = 0x0B23;
inline constexpr WORD META_DIBSTRETCHBLT = 0x0B41;
inline constexpr WORD META_SETDIBTODEV = 0x0D33;
inline constexpr WORD META_STRETCHDIB = 0x0F43;
inline constexpr DWORD META_PLACEABLE_KEY = 0x9AC6CDD7;

// The header record as read (the parts callers use).
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECT rclBounds;  // device units of the reference, inclusive
  RECT rclFrame;   // hundredths of a millimetre, inclusive
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZE szlDevice;       // reference size in pixels
  SIZE szlMillimeters;  // reference size in millimetres
};

// A metafile context over the reference context (the screen's when null): it
// measures text and answers GetDeviceCaps as the reference does. The frame is
// in hundredths of a millimetre; without one the bounds of what is drawn
// give it. A named file is written when the metafile is closed. Null when
// the frame is empty.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR description);
// Ends the recording, deletes the context and answers the metafile; null (and
// no file) when the named file cannot be written.
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
// A metafile from a file or bytes; null when they are not a sound EMF.
HENHMETAFILE GetEnhMetaFileW(LPCWSTR fileName);
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// With data null the size; else copies up to size bytes, answers the count.
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data);
// A copy of the metafile, owned by the caller; with a file name the bytes are
// also written there (replacing the file only once complete). Null, and no
// file, when the file cannot be written.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR fileName);
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header);
// Plays the metafile with its frame stretched over the logical rectangle.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
// Records a comment of size bytes into a metafile context; FALSE on other contexts.
BOOL GdiComment(HDC hdc, UINT size, const BYTE* data);

// One record as EnumEnhMetaFile hands it out (type and size in bytes first).
struct ENHMETARECORD {
  DWORD iType;
  DWORD nSize;
  DWORD dParm[1];
};
// The objects a metafile made while it is being played, by their record index.
struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};
using LPARAM = intptr_t;
// Called for each record in turn, the header and the end record included. The
// context is the playing one: its logical units are the metafile's and its
// device units the target's. Answering 0 stops the playing.
using ENHMFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM data);
// Plays the metafile's frame over the logical rectangle as PlayEnhMetaFile does,
// handing every record to the procedure in place of playing it. FALSE for a
// metafile the player refuses or when the procedure stopped the playing.
BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPARAM data, const RECT* rect);
// Plays one record. On the context EnumEnhMetaFile handed out, with its table,
// it draws as the playing would; on another context (a memory context, say) it
// draws in that context's own logical units, with the same objects. The record
// is checked as any record of outside bytes: FALSE, nothing drawn, when its
// fields run past its size.
BOOL PlayEnhMetaFileRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, UINT objects);

namespace gdi {

// Opens and closes the span of GDI records that stand in for the comments before them.
void beginCommentFallback(HDC hdc);
void endCommentFallback(HDC hdc);
// What the writer of a metafile context's comments keeps with the recording (null until set);
// null for a context that records nothing.
std::shared_ptr<void>* metafileCommentData(HDC hdc);

// A metafile context over a reference device of the given size in pixels and
// millimetres in place of a context's (its device units are those pixels);
// otherwise as CreateEnhMetaFileW. Null for an empty frame or size.
HDC createMetafileContext(LPCWSTR fileName, const RECT* frame, LPCWSTR description, SIZE pixels, SIZE millimetres);

// The metafile's own bytes (valid while it lives), for writing it out without a copy.
const BYTE* metafileBytes(HENHMETAFILE emf, size_t* size);

enum class MetafileKind { kNone, kEmf, kWmf, kPlaceableWmf };

struct MetafileInfo {
  MetafileKind kind = MetafileKind::kNone;
  // EMF: the frame in hundredths of a millimetre. WMF: the picture's extent
  // in its logical units (placeable header's box, else the window the records
  // set), with unitsPerInch from the placeable header (0: not known).
  RECT frame{0, 0, 0, 0};
  int unitsPerInch = 0;
  uint32_t records = 0;
};

// Largest metafile read or played, and the most objects and saved states.
inline constexpr size_t kMaxMetafileBytes = size_t(256) << 20;
inline constexpr uint32_t kMaxMetafileObjects = 65535;
inline constexpr int kMaxMetafileSavedStates = 1024;

// Checks EMF or WMF bytes (every record's size and counts); false with the
// reason when they are not a sound metafile.
bool inspectMetafile(const void* data, size_t size, MetafileInfo* info, std::string* error);
// Draws the metafile into the logical rectangle of the context, inside its
// clip: an EMF's frame, a WMF's extent stretched over it. Nothing is drawn
// and false is answered, with the reason, for bytes inspectMetafile refuses.
bool playMetafile(HDC hdc, const void* data, size_t size, const RECT& dest, std::string* error);
// The same drawn as on a page of points the picture's size (twips: its frame)
// stretched over dest, as the metafile is when it is made a PDF: a pen or a
// line never thinner than one device pixel is never thinner than a point of
// the picture, whatever the context's resolution. For printers, whose output
// is to match the PDF output.
bool playMetafileAsPoints(HDC hdc, const void* data, size_t size, SIZE twips, const RECT& dest, std::string* error);

}  // namespace gdi
