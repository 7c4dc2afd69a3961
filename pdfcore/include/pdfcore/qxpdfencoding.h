// The seven predefined simple encodings: glyph names and Unicode values by code.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxname.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

class QXPDFObjectImpl;
class QXPDFObjectDictionary;
class QXPDFReadContext;

// 0xFFFF when the code has no value or the encoding is none of the seven.
unsigned short encodingToUnicode(unsigned char code, QXPDFName encoding);
QXPDFName encodingGlyphName(unsigned char code, QXPDFName encoding);
// index: 0 Standard, 1 MacRoman, 2 WinAnsi, 3 PDFDoc; 0 when there is no code.
unsigned char unicodeToEncodingCode(unsigned short unicode, int index);
unsigned char glyphNameToEncodingCode(const std::string& glyphName, QXPDFName encoding);

// A simple font's encoding: a base encoding name and /Differences runs; for Type 3
// fonts also the decoded glyph procedures of the names the runs use.
class QXPDFCharacterEncoding {
public:
  struct DifferenceRun {
    uint8_t first = 0;
    std::vector<std::string> names;
  };

  QXPDFCharacterEncoding() = default;
  QXPDFCharacterEncoding(const QXPDFCharacterEncoding& other);
  QXPDFCharacterEncoding& operator=(const QXPDFCharacterEncoding& other);

  // 0xFFFF when the glyph is in none of the seven encodings.
  static wchar_t charname2unicode(const std::string& glyphName);

  QXCommonNS::QXName getBaseEncoding() const { return base_; }
  // The base encoding as an atom (empty for names outside the table).
  QXPDFName getBaseEncodingAtom() const { return baseAtom_; }
  void setBaseEncoding(const QXCommonNS::QXName& name) {
    base_ = name;
    baseAtom_ = QXPDFName(name);
  }
  // The glyph name /Differences gives the code, or null.
  const char* getDifferenceName(uint8_t code) const;
  // The code's Unicode value: its /Differences name's, else the base encoding's; 0xFFFF
  // when unmapped.
  wchar_t toUnicode(uint8_t code) const;
  const std::vector<DifferenceRun>* getDifferences() const { return differences_.get(); }
  // Type 3 fonts: the decoded procedure of a glyph (null when /CharProcs has no stream).
  QXPtr<QXPDFBuffer> getGlyphProcedure(const std::string& name) const;
  bool hasGlyphProcedures() const { return procedures_ != nullptr; }

  // Fills the encoding from an /Encoding value (a name or an encoding dictionary);
  // charProcs is a Type 3 font's /CharProcs, else null. Always true.
  bool read(QXPDFReadContext& context, const QXPDFObjectImpl* value, const QXPDFObjectDictionary* charProcs);

private:
  QXCommonNS::QXName base_;
  QXPDFName baseAtom_;
  std::unique_ptr<std::vector<DifferenceRun>> differences_;
  std::unique_ptr<std::map<std::string, QXPtr<QXPDFBuffer>>> procedures_;
};

}  // namespace QXPDFNS
