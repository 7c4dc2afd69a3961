// The TWAIN source manager's entry point and the records of the triplets the
// program sends, with the published values of the standard's constants.
#pragma once
#include <cstdint>

#include "win32/global_memory.h"
#include "win32/win32_types.h"

using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_MEMREF = void*;
using TW_HANDLE = HGLOBAL;
using TW_STR32 = char[34];

// A fixed-point number, Whole + Frac / 65536: 150.5 is Whole 150 and Frac 32768. Frac is unsigned,
// so -0.5 is Whole -1 and Frac 32768.
struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;
};

struct TW_VERSION {
  TW_UINT16 MajorNum;
  TW_UINT16 MinorNum;
  TW_UINT16 Language;
  TW_UINT16 Country;
  TW_STR32 Info;
};

// Names a program or a source. The source manager numbers its devices from 1 in Id, and calls to
// the open source must carry that Id in dest. MSG_OPENDS matches Id and ProductName together, the
// name alone when Id is 0, and takes the first device when both are empty.
struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor;
  TW_UINT16 ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
};
using pTW_IDENTITY = TW_IDENTITY*;

// Only ShowUI steers the source manager here: nonzero posts the source's dialog, zero applies the
// current settings and posts the scan itself.
struct TW_USERINTERFACE {
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_HANDLE hParent;
};

// A window message of the program's event loop: the kind and two parameters.
struct TW_WINMSG {
  TW_UINT32 message;
  uintptr_t wParam;
  intptr_t lParam;
};

// pEvent is filled by the caller, TWMessage by the source manager, which sets it to MSG_NULL
// before it looks at the event.
struct TW_EVENT {
  TW_MEMREF pEvent;  // a TW_WINMSG
  TW_UINT16 TWMessage;
};

// Cleared before it is filled, so unused entries of BitsPerSample are 0: a 24-bit page gives 3
// samples of 8, 8 and 8 bits. ImageLength counts the rows really read, which can be fewer than the
// device announced.
struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth;
  TW_INT32 ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};

struct TW_CAPABILITY {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  // Allocated by the source manager on a successful get and not kept by it, so freeing it falls to
  // the caller.
  TW_HANDLE hContainer;
};

struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  // Always 32 bits wide, whatever ItemType says: the transfer count -1 is stored as 0xFFFFFFFF,
  // and its low 16 bits read as TWTY_INT16 give -1 again.
  TW_UINT32 Item;
};

struct TW_PENDINGXFERS {
  // 0 ends the batch; 0xffff means that more pages follow, in a number not known.
  TW_UINT16 Count;
  TW_UINT32 EOJ;
};

struct TW_STATUS {
  // Reading the status clears it, so a second query answers TWCC_SUCCESS.
  TW_UINT16 ConditionCode;
  TW_UINT16 Reserved;
};

// Data groups.
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
// Data argument types.
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
// Calls with this type leave the stored condition code as it is, so events handled after a failure
// do not wipe its reason.
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
// Messages.
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
// Posted for a failed first page as well; the failure comes out when the image info or the
// transfer is asked for.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
// Return codes.
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
// Also returned for a message of an earlier session, with TWMessage left at MSG_NULL.
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// What a completed native transfer returns, so a test for TWRC_SUCCESS alone would miss it.
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
// Condition codes.
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
// Also the answer to calls that arrive while a device lookup is still running.
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
// Capabilities, containers, item types, pixel types.
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
inline constexpr TW_UINT16 TWON_ONEVALUE = 5;
inline constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;
inline constexpr TW_UINT16 TWTY_INT16 = 0x0001;
inline constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
inline constexpr TW_UINT16 TWSX_NATIVE = 0;
inline constexpr TW_INT16 TWPT_BW = 0;
inline constexpr TW_INT16 TWPT_GRAY = 1;
inline constexpr TW_INT16 TWPT_RGB = 2;
inline constexpr TW_UINT16 TWCP_NONE = 0;
inline constexpr TW_UINT16 TWLG_JAPANESE = 68;
inline constexpr TW_UINT16 TWCY_JAPAN = 81;

using DSMENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data);
