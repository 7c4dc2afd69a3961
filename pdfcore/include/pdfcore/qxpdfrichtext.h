// Formatted text of annotations and fields: the rich text of /RC (an XML fragment) and the
// style text of /DS (CSS-like declarations), and the default-appearance record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "pdfcore/qxpdftextstring.h"

namespace QXCommonNS {
class QXDocument;
}

namespace QXPDFNS {

class QXPDFRichText {
public:
  QXPDFRichText();
  virtual ~QXPDFRichText();
  // Loads the bytes as XML (no network, no external entities, no DTD); false with the
  // parser's message when they are not well formed.
  bool parse(const std::string& bytes, UnicodeString& message);
  const QXCommonNS::QXDocument& getDocument() const { return *document_; }

private:
  QXPtr<QXCommonNS::QXDocument> document_;
};

class QXPDFTextStyle {
public:
  QXPDFTextStyle();
  // Problems are collected one per line in message; true when there was none. Fields the
  // text names are overwritten, families appended.
  bool parseStyle(const std::string& bytes, UnicodeString& message);

  QXPDFTextString text;
  // Lengths in points; NaN while unset.
  QXCommonNS::QXName textAlign;
  float verticalAlign;
  float fontSize;
  int32_t fontStyle = 0;
  int32_t fontWeight = 400;
  std::vector<UnicodeString> fontFamilies;
  QXCommonNS::QXColor color;
  QXCommonNS::QXName textDecoration;
  QXCommonNS::QXName fontStretch;
  float lineHeight;
};

class QXPDFContent;

// /DA, /Q and /DS of a free-text annotation or a widget, with the interpreter that played
// /DA (its graphic state is the one the operators set). The interpreter has ended and no
// longer refers to the context that read it.
class QXPDFDefaultAppearance {
public:
  QXPDFDefaultAppearance();
  ~QXPDFDefaultAppearance();
  QXPDFDefaultAppearance(const QXPDFDefaultAppearance&) = delete;
  QXPDFDefaultAppearance& operator=(const QXPDFDefaultAppearance&) = delete;
  std::string appearance;
  QXPtr<QXPDFContent> content;
  int32_t quadding = 0;
  QXPDFTextStyle style;
};

}  // namespace QXPDFNS
