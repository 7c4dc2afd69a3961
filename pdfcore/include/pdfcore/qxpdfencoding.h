// The seven predefined simple encodings: glyph names and Unicode values by code.
#pragma once
#include <string>

#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

// 0xFFFF when the code has no value or the encoding is none of the seven.
unsigned short encodingToUnicode(unsigned char code, QXPDFName encoding);
QXPDFName encodingGlyphName(unsigned char code, QXPDFName encoding);
// index: 0 Standard, 1 MacRoman, 2 WinAnsi, 3 PDFDoc; 0 when there is no code.
unsigned char unicodeToEncodingCode(unsigned short unicode, int index);
unsigned char glyphNameToEncodingCode(const std::string& glyphName, QXPDFName encoding);

class QXPDFCharacterEncoding {
public:
  // 0xFFFF when the glyph is in none of the seven encodings.
  static wchar_t charname2unicode(const std::string& glyphName);
};

}  // namespace QXPDFNS
