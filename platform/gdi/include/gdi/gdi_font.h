// Fonts and text measurement. Faces come from the font service, so a text
// measures the same here, on screen and in PDF. A face name with "@" in front
// is the vertical variant: upright characters advance by their vertical
// metrics, the others (Latin, digits...) lie sideways and advance by their
// horizontal width.
#pragma once
#include "gdi/gdi_dc.h"

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
  LONG lfHeight;  // < 0: em height; > 0: cell height; 0: the GUI font's height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// The strings follow the record in the caller's buffer; the otmp members hold
// their byte offsets from the start of the record.
struct OUTLINETEXTMETRICW {
  UINT otmSize;
  TEXTMETRICW otmTextMetrics;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  char* otmpFamilyName;
  char* otmpFaceName;
  char* otmpStyleName;
  char* otmpFullName;
};

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE HANGUL_CHARSET = 129;
inline constexpr BYTE JOHAB_CHARSET = 130;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;

inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;  // glyphs drawn aliased
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr DWORD GGI_MARK_NONEXISTING_GLYPHS = 1;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// An unknown face gives the GUI font's face in its place; null only when no
// font can be made at all.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
// Fonts are GDI objects: these forward to the HGDIOBJ forms.
HGDIOBJ SelectObject(HDC hdc, HFONT font);
BOOL DeleteObject(HFONT font);
// The LOGFONTW of a font; bytes copied, 0 for anything but a font.
int GetObjectW(HGDIOBJ font, int size, void* out);
int GetObjectW(HFONT font, int size, void* out);
// DEFAULT_GUI_FONT (a stock font, never deleted); null for other indexes.
HGDIOBJ GetStockObject(int index);

// Measure with the font selected in the context (the GUI font when none).
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
// The extent of the text, and with partial the extent up to the end of each
// unit (a surrogate pair's on both its units). With fit, the units whose
// extent stays within maxExtent (all of them when maxExtent is negative).
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* partial, SIZE* size);
// Bytes needed when out is null or size too small for the record; 0 on failure.
UINT GetOutlineTextMetricsW(HDC hdc, UINT size, OUTLINETEXTMETRICW* out);
// Glyph ids of count UTF-16 units; a missing glyph is 0, or 0xFFFF with
// GGI_MARK_NONEXISTING_GLYPHS. GDI_ERROR on failure.
DWORD GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* glyphs, DWORD flags);

namespace QXFontService_NS {
class FS_FontInfo;
}

namespace gdi {
// The face text output draws a character with where the face of the context's font
// lacks it: the installed face the system's font linking offers for it. False where
// the font's face has the character, or no installed face does (the face's missing
// glyph is drawn).
bool linkedFaceOf(HDC hdc, int c, QXFontService_NS::FS_FontInfo& out);
// The stock GUI font: face and pixel height (default "IPAexGothic", 12 px,
// Shift-JIS character set). Takes effect for fonts made afterwards.
void setGuiFont(const char16_t* face, int pixelHeight);
// Changes whenever a face name may resolve to another font (fonts added, the GUI face set):
// what was learnt from fonts made before holds while it stays the same.
struct FontChoiceStamp {
  uint64_t fontSet = 0;
  uint64_t gui = 0;
  bool operator==(const FontChoiceStamp&) const = default;
};
FontChoiceStamp fontChoiceStamp();
}  // namespace gdi
