// The edit box window. So far its save forms: the rich text of a formatter
// (text, runs of equal attributes, the default attribute and the default CJK
// face) in an element of an XML document and in an archive.
#pragma once
#include "corelib/qxxml.h"
#include "mfc/mfc_archive.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using QXCommonNS::QXXmlSerializer;

class EditBoxWnd {
public:
  // Into the element the caller has started: its two default attributes,
  // one empty "attribute" element in ns per run, then the text.
  static void SaveToXml(QXXmlSerializer& out, const QXName& ns, const EbFormatter& formatter);
  // Adds what the element holds to the formatter (callers hand in an empty one).
  static void LoadFromXml(const QXElement& element, EbFormatter& formatter);
  // Writes when the archive stores, reads when it loads; the archive's
  // exceptions reach the caller.
  static void SerializeText(CArchive& ar, EbFormatter& formatter);

protected:
  // The first element among node and its following siblings.
  static QXPtr<QXElement> GetNextElement(QXNode* node);
};

}  // namespace QxEditbox
