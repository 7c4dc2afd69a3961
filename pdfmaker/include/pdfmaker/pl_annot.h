// Annotations, links, actions, outlines and named destinations of the written document.
#ifndef PDFMAKER_PL_ANNOT_H
#define PDFMAKER_PL_ANNOT_H

#include "pdfmaker/pl_colour.h"
#include "pdfmaker/pl_encrypt.h"
#include "pdfmaker/pl_text.h"
#include "pdfmaker/pl_types.h"

#ifndef PL_API
#if defined(PDFMAKER_BUILDING)
#define PL_API __attribute__((visibility("default")))
#else
#define PL_API
#endif
#endif

class C_Pdf;

extern "C" {

// Annotation kinds.
typedef int32_t PL_AnnotTypeE;
enum {
  PL_ANNOT_LINK = 0, PL_ANNOT_TEXT, PL_ANNOT_SOUND, PL_ANNOT_MOVIE, PL_ANNOT_STAMP, PL_ANNOT_LINE,
  PL_ANNOT_SQUARE, PL_ANNOT_CIRCLE, PL_ANNOT_STRIKEOUT, PL_ANNOT_HIGHLIGHT, PL_ANNOT_UNDERLINE,
  PL_ANNOT_INK, PL_ANNOT_FILEATTACHMENT, PL_ANNOT_FREETEXT, PL_ANNOT_POPUP, PL_ANNOT_SQUIGGLY,
  PL_ANNOT_POLYLINE, PL_ANNOT_POLYGON, PL_ANNOT_CARET, PL_ANNOT_SCREEN
};
// 0 no /NewWindow, 1 /NewWindow false, 2 /NewWindow true.
typedef int32_t PL_NewWindowE;
// 2 launches a file, anything else opens a URI.
typedef int32_t PL_LinkTypeE;
// Outline items into other files: 2 launch, 3 URI, anything else a remote go-to.
typedef int32_t PL_FileActionTypeE;

typedef struct PL_CommDataTD {
  uint32_t flags;  // bit 0 the colour is given, bit 1 the border
  float x1, y1, x2, y2;
  PL_ColorTD color;  // components 1 to 3: red, green, blue
  int32_t borderStyle;  // 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline
  float borderWidth;
  PL_LinePatternTD dash;
  const char16_t* contents;
  int32_t flagsF;     // the /F value
  int32_t highlight;  // 0 invert, 1 N, 2 O, 3 P
} PL_CommDataTD;

typedef struct PL_AtPopUpTD {
  float x1, y1, x2, y2;
  bool open;
} PL_AtPopUpTD;

// Markup of a markup annotation; every pointer may be null.
typedef struct PL_MarkupDataTD {
  uint32_t flags;              // bit 0: the opacity is given
  const PL_AtPopUpTD* popup;   // a pop-up annotation of its own
  float opacity;               // /CA
  const char16_t* subject;     // /Subj
  const char16_t* title;       // /T
} PL_MarkupDataTD;

typedef struct PL_PopUpContentTD {
  const char16_t* title;
} PL_PopUpContentTD;

typedef struct PL_AtTextTD {
  const char* icon;
} PL_AtTextTD;
typedef struct PL_AtRStampTD {
  const char* name;
} PL_AtRStampTD;

typedef struct PL_AtLineTD {
  float x1, y1, x2, y2;
  PL_ColorTD interior;  // model 0: none
  int32_t startEnding, endEnding;
  int32_t borderStyle;
  float borderWidth;
  PL_LinePatternTD dash;
} PL_AtLineTD;

typedef struct PL_AtSquareTD {
  PL_ColorTD interior;
  float left, bottom, right, top;  // rectangle differences
  int32_t effectStyle;             // 0 none, 1 cloudy
  float effectIntensity;
} PL_AtSquareTD;
typedef PL_AtSquareTD PL_AtCircleTD;

typedef struct PL_AtPolylineTD {
  int32_t count;
  const PL_PointTD* vertices;
  int32_t startEnding, endEnding;
  int32_t borderStyle;
  float borderWidth;
  PL_LinePatternTD dash;
  PL_ColorTD interior;  // taken as RGB
} PL_AtPolylineTD;

typedef struct PL_AtPolygonTD {
  int32_t count;
  const PL_PointTD* vertices;
  int32_t borderStyle;
  float borderWidth;
  PL_LinePatternTD dash;
  PL_ColorTD interior;  // taken as RGB
  int32_t effectStyle;
  float effectIntensity;
} PL_AtPolygonTD;

typedef struct PL_AtCaretTD {
  float left, bottom, right, top;
  int32_t symbol;  // 0 none, 1 paragraph
} PL_AtCaretTD;

typedef struct PL_InkStrokeTD {
  int32_t count;
  const PL_PointTD* points;
} PL_InkStrokeTD;
typedef struct PL_AtInkTD {
  int32_t count;
  const PL_InkStrokeTD* strokes;
} PL_AtInkTD;

// Quadrilaterals, eight floats each: x1 y1 x2 y2 x3 y3 x4 y4.
typedef struct PL_AtHighLTD {
  int32_t count;
  const float* quads;
} PL_AtHighLTD;
typedef PL_AtHighLTD PL_AtStrikeTD;
typedef PL_AtHighLTD PL_AtUnderLTD;
typedef PL_AtHighLTD PL_AtSquigglyTD;

// year, month, day, hour, minute, second, zone sign (0 Z, 1 +, 2 -), zone hours, zone minutes
typedef struct PL_DateTD {
  int32_t v[9];
} PL_DateTD;

// The file is read from the path given and embedded, whatever it is: callers pass only paths
// they chose themselves, never one taken from a document they are converting.
typedef struct PL_AtFAttcTD {
  const char* path;       // system code page
  const char16_t* pathW;  // takes precedence when not empty
  const char* icon;
  PL_DateTD created, modified;
} PL_AtFAttcTD;

// A sound file is only named in the document, never read.
typedef struct PL_AtSoundTD {
  int32_t source;  // 0: the samples below, else the sound file
  const char* path;
  const char16_t* pathW;
  int32_t compression;  // 0 none, 1 Flate, 2 AHx, 3 A85, 4 LZW, 5 RL, 6 CCITT, 7 DCT
  float rate;
  int32_t channels, bits;
  int32_t encoding;  // 0 Raw, 1 Signed, 2 muLaw, 3 ALaw
  int32_t reserved;
  const uint8_t* samples;
  int32_t sampleCount;
  const char* icon;
} PL_AtSoundTD;

typedef struct PL_AtMovieTD {
  const char* path;
  const char16_t* pathW;
  float aspectWidth, aspectHeight;
  int32_t rotation;
  bool poster, showControls;
  int32_t mode;  // 0 Once, 1 Open, 2 Repeat, 3 Palindrome
  bool synchronous;
  float start, duration, rate, volume;
  float scale1, scale2;
  float reserved1, reserved2;
  bool activation, activationDict;
} PL_AtMovieTD;

typedef struct PL_AtFTextTD {
  PL_FontTD font;
  int32_t alignment;  // 0 left, 1 centred, 2 right
} PL_AtFTextTD;

typedef struct PL_AtLinkDestTD {
  const char16_t* name;
  PL_DestTD dest;
} PL_AtLinkDestTD;
typedef struct PL_AtLinkDestActionTD {
  const char16_t* name;
  uint32_t handle;
} PL_AtLinkDestActionTD;

PL_API PL_ERROR pl_Annot_Bgn(C_Pdf* pdf, PL_AnnotTypeE kind, int32_t page);
PL_API void pl_Annot_End(C_Pdf* pdf);
PL_API PL_ERROR pl_Annot_SetCommData(C_Pdf* pdf, const PL_CommDataTD* data);
PL_API PL_ERROR pl_Annot_SetText(C_Pdf* pdf, const PL_AtTextTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetStamp(C_Pdf* pdf, const PL_AtRStampTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetLine(C_Pdf* pdf, const PL_AtLineTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetSquare(C_Pdf* pdf, const PL_AtSquareTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetCirle(C_Pdf* pdf, const PL_AtCircleTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetPolyLine(C_Pdf* pdf, const PL_AtPolylineTD* r,
                                     const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetPolygon(C_Pdf* pdf, const PL_AtPolygonTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetCaret(C_Pdf* pdf, const PL_AtCaretTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetInk(C_Pdf* pdf, const PL_AtInkTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetHighlight(C_Pdf* pdf, const PL_AtHighLTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetStrike(C_Pdf* pdf, const PL_AtStrikeTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetUnderline(C_Pdf* pdf, const PL_AtUnderLTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetSquiggly(C_Pdf* pdf, const PL_AtSquigglyTD* r,
                                     const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetAttFile(C_Pdf* pdf, const PL_AtFAttcTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetSound(C_Pdf* pdf, const PL_AtSoundTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetFText(C_Pdf* pdf, const PL_AtFTextTD* r, const PL_MarkupDataTD* m);
PL_API PL_ERROR pl_Annot_SetMovie(C_Pdf* pdf, const PL_AtMovieTD* r);
PL_API PL_ERROR pl_Annot_SetPopUp(C_Pdf* pdf, const PL_AtPopUpTD* r, const PL_PopUpContentTD* c);

// Private annotation subtypes that imported pages keep (with the sign bit of
// pl_SetAnnotsEnableOpt), for import handles opened afterwards; a null-terminated list, each
// name with or without its slash.
PL_API PL_ERROR pl_Annot_SetCustomSubtype(C_Pdf* pdf, const char* const* names);

PL_API PL_ERROR pl_Annot_SetLinkSrc(C_Pdf* pdf, const char16_t* name);
PL_API PL_ERROR pl_Annot_SetLinkDest(C_Pdf* pdf, const PL_AtLinkDestTD* r);
PL_API PL_ERROR pl_Annot_SetLinkDestByActHandle(C_Pdf* pdf, const PL_AtLinkDestActionTD& r);
PL_API PL_ERROR pl_Annot_SetLinkByActHandle(C_Pdf* pdf, const uint32_t& handle);
PL_API PL_ERROR pl_Annot_SetLocalLink(C_Pdf* pdf, const char* name, const PL_DestTD* dest);
PL_API PL_ERROR pl_Annot_SetRemoteLink(C_Pdf* pdf, const char16_t* file, const char* name,
                                       const PL_DestTD* dest, PL_NewWindowE newWindow);
PL_API PL_ERROR pl_Annot_SetLinkOther(C_Pdf* pdf, const char16_t* target, PL_LinkTypeE type,
                                      PL_NewWindowE newWindow);

// Actions: each creation gives a handle (from 1); nothing is written until a handle is used.
typedef struct PL_ActionUriTD {
  const char16_t* uri;
  bool isMap;
} PL_ActionUriTD;
typedef struct PL_ActionGotoTD {
  const char16_t* name;
  PL_DestTD dest;
} PL_ActionGotoTD;
typedef struct PL_ActionGotoRTD {
  const char16_t* file;
  const char16_t* name;
  PL_DestTD dest;
  bool newWindow;
} PL_ActionGotoRTD;
typedef struct PL_ActionNamedTD {
  const char16_t* name;
} PL_ActionNamedTD;
typedef struct PL_ActionJspTD {
  const char16_t* script;
} PL_ActionJspTD;
typedef struct PL_ActionImpDataTD {
  const char16_t* file;
} PL_ActionImpDataTD;
typedef struct tag_PL_ActionSoundTD {
  const char16_t* sound;
  float volume;
  bool synchronous, repeat, mix;
} tag_PL_ActionSoundTD;
typedef struct tag_PL_ActionMovieTD {
  const char16_t* title;
  uint32_t operation;
} tag_PL_ActionMovieTD;
typedef struct PL_ActionLaunchTD {
  const char16_t* file;
  bool flag;
} PL_ActionLaunchTD;
typedef struct PL_ActionSHFieldTD {
  const char16_t* field;
  bool hide;
} PL_ActionSHFieldTD;
typedef struct PL_ActionSubmitFormTD {
  const char16_t* url;
  const char16_t* const* fields;
  int32_t fieldCount;
  uint32_t flags;
} PL_ActionSubmitFormTD;
typedef struct PL_ActionResetFormTD {
  const char16_t* const* fields;
  int32_t fieldCount;
  uint32_t flags;
} PL_ActionResetFormTD;
typedef struct PL_ActionThreadTD {
  const char16_t* file;
  uint32_t thread, bead;
} PL_ActionThreadTD;

PL_API PL_ERROR pl_Action_CreateUri(C_Pdf* pdf, const PL_ActionUriTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateGoto(C_Pdf* pdf, const PL_ActionGotoTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateGotoR(C_Pdf* pdf, const PL_ActionGotoRTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateNamed(C_Pdf* pdf, const PL_ActionNamedTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateJavaScript(C_Pdf* pdf, const PL_ActionJspTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateImpData(C_Pdf* pdf, const PL_ActionImpDataTD& r,
                                        uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateSound(C_Pdf* pdf, const tag_PL_ActionSoundTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateMovie(C_Pdf* pdf, const tag_PL_ActionMovieTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateLaunch(C_Pdf* pdf, const PL_ActionLaunchTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateSHField(C_Pdf* pdf, const PL_ActionSHFieldTD& r, uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateSubmitForm(C_Pdf* pdf, const PL_ActionSubmitFormTD& r,
                                           uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateResetForm(C_Pdf* pdf, const PL_ActionResetFormTD& r,
                                          uint32_t& handle);
PL_API PL_ERROR pl_Action_CreateThread(C_Pdf* pdf, const PL_ActionThreadTD& r, uint32_t& handle);
// Appends a copy of child's tree below the first node of parent in root's tree (else below root).
PL_API PL_ERROR pl_Action_AddAction(C_Pdf* pdf, uint32_t root, uint32_t parent, uint32_t child);
PL_API PL_ERROR pl_PutOpenActionByHandle(C_Pdf* pdf, uint32_t handle);

// Outlines, queued and built at close.
typedef struct PL_OLTitleTD {
  const char16_t* title;
  PL_ColorTD color;
  int32_t style;  // the /F value
} PL_OLTitleTD;

PL_API PL_ERROR pl_AddOutlineLevel(C_Pdf* pdf, const PL_DestTD* dest, const char16_t* title,
                                   bool open);
PL_API PL_ERROR pl_AddOutline(C_Pdf* pdf, const PL_DestTD* dest, const char16_t* title, bool open);
PL_API PL_ERROR pl_CloseOutlineLevel(C_Pdf* pdf);
PL_API PL_ERROR pl_AddOutlineLevel_Local(C_Pdf* pdf, const PL_OLTitleTD& title, const char* name,
                                         const PL_DestTD* dest, bool open);
PL_API PL_ERROR pl_AddOutline_Local(C_Pdf* pdf, const PL_OLTitleTD& title, const char* name,
                                    const PL_DestTD* dest, bool open);
PL_API PL_ERROR pl_AddOutlineLevel_Remote(C_Pdf* pdf, const PL_OLTitleTD& title,
                                          PL_FileActionTypeE type, const char16_t* file,
                                          const char* name, const PL_DestTD* dest, bool open,
                                          PL_NewWindowE newWindow);
PL_API PL_ERROR pl_AddOutline_Remote(C_Pdf* pdf, const PL_OLTitleTD& title,
                                     PL_FileActionTypeE type, const char16_t* file,
                                     const char* name, const PL_DestTD* dest, bool open,
                                     PL_NewWindowE newWindow);

// A named destination (UTF-8 name); 3328 for a name given before.
PL_API PL_ERROR pl_SetNames(C_Pdf* pdf, const char* name, const PL_DestTD* dest);

typedef struct PL_BeadTD {
  int32_t page;
  float x1, y1, x2, y2;
} PL_BeadTD;
// No thread can be added, so every bead is refused with 3600.
PL_API PL_ERROR pl_SetNextBead(C_Pdf* pdf, uint32_t thread, const PL_BeadTD& bead);

}  // extern "C"

#endif
