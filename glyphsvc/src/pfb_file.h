// The two forms of a Type 1 outline file: PFB (binary segments) and PFA
// (text, the encrypted part in hexadecimal).
#pragma once
#include "type1_font.h"

namespace QXFontService_NS {

class FS_Type1PFB : public FS_Type1Printer {
public:
  FS_Type1PFB(FS_Type1* metricFont, const QXUri& uri, FS_FontFolder* folder)
      : FS_Type1Printer(metricFont, uri, folder) {}

  QX_DECLARE_TYPE_INFO(FS_Type1PFB, FS_Type1Printer, 0x5D163695u)
  FS_FontFileType getFontFileType() override { return FS_FILE_PFB; }

  // The names, style, box and encoding from the first (clear-text) segment.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool writeType1Font(const char* codes, int count, QXMemStream& out, int& length1, int& length2,
                      int& length3, const NameMap* selectorNames) override;
};

class FS_Type1PFA : public FS_Type1Printer {
public:
  FS_Type1PFA(FS_Type1* metricFont, const QXUri& uri, FS_FontFolder* folder)
      : FS_Type1Printer(metricFont, uri, folder) {}

  QX_DECLARE_TYPE_INFO(FS_Type1PFA, FS_Type1Printer, 0xB5FC60DEu)
  FS_FontFileType getFontFileType() override { return FS_FILE_PFA; }

  // The clear text up to the currentfile eexec line, read as a PFB's.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool writeType1Font(const char* codes, int count, QXMemStream& out, int& length1, int& length2,
                      int& length3, const NameMap* selectorNames) override;
};

}  // namespace QXFontService_NS
