// The settings in project files: the "pdf-settings" and "output-info"
// elements of the project XML and the sub-record lists of the legacy archive.
//
// Output passwords are part of the project only when the project package is
// enciphered; otherwise they are written empty. Projects that hold them in
// clear still read.
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "pdfoutput/pdf_settings.h"
#include "foundation/cux_archive.h"

namespace {

using QXCommonNS::QXNode;
using QXCommonNS::QXParser;
using QXCommonNS::QXValue;

// --- XML --------------------------------------------------------------------

class XmlOut {
public:
  // Adds attributes to the start tag the serializer has open, so it must be used after that tag
  // begins and before any child element or end tag. Each call returns the object itself, which
  // lets a part chain its attributes, and they are written in the order of the calls.
  explicit XmlOut(QXXmlSerializer& w) : w_(w) {}
  XmlOut& text(const char* name, const icu::UnicodeString& value) {
    w_.attribute(QXName(), QXName(name), value);
    return *this;
  }
  XmlOut& yesNo(const char* name, int32_t value) { return text(name, BoolToText(value)); }
  XmlOut& number(const char* name, int32_t value) { return text(name, IntToText(value)); }

private:
  QXXmlSerializer& w_;
};

// Missing and empty attributes read alike.
class XmlIn {
public:
  // Holds a reference to the element, which must outlive the reader.
  explicit XmlIn(const QXElement& e) : e_(e) {}
  // Answers true just for a text that is not empty, which is why an attribute saved as empty later
  // counts as missing. Every other reader of this class goes through here and differs only in what
  // it does on false.
  bool has(const char* name, icu::UnicodeString& text) const {
    QXValue v = e_.getAttribute(QXName(name));
    if (v.isNull() || v.isEmpty()) return false;
    text = v.getStringValue();
    return !text.isEmpty();
  }
  // Missing: unchanged.
  void text(const char* name, icu::UnicodeString& field) const {
    // Read into a local first, so that a missing or empty attribute cannot wipe the field.
    icu::UnicodeString t;
    if (has(name, t)) field = t;
  }
  // Missing: empty.
  void textOrEmpty(const char* name, icu::UnicodeString& field) const {
    icu::UnicodeString t;
    field = has(name, t) ? t : icu::UnicodeString();
  }
  // Missing: unchanged; otherwise the common parser's integer.
  void number(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    if (has(name, t)) field = QXParser::parse(t).getIntegerValue();
  }
  // Missing: 0; "false" 0; any other text 1.
  void yesNo(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    // The comparison is exact: "False" and "0" both read as 1.
    field = has(name, t) && t != u"false" ? 1 : 0;
  }
  // Missing: unchanged; "false" 0; any other text 1.
  void yesNoKept(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    // With the field at 1 a missing attribute leaves 1, where yesNo would set 0.
    if (has(name, t)) field = t != u"false" ? 1 : 0;
  }

private:
  const QXElement& e_;
};

// The first element at or after node among its siblings.
const QXElement* NextElement(const QXNode* node) {
  // Text, comments and other nodes between the elements are stepped over. The node passed in may
  // itself be the answer, so a caller walking on must pass the next sibling, or it gets the same
  // element again. A null node gives null.
  for (; node; node = node->getNextSibling())
    if (node->isElementNode()) return static_cast<const QXElement*>(node);
  return nullptr;
}

// Begins a part's element with the caller's prefix; end() closes it.
class PartElement {
public:
  // The name is kept as a member so that the end tag matches the start tag. There is no destructor
  // to close the element: each user has to call end() after its attributes, or what follows is
  // nested inside the part.
  PartElement(QXXmlSerializer& w, const QXName& prefix, const char* name) : w_(w), name_(name) {
    w_.startTag(QXName(), prefix, name_);
  }
  XmlOut attributes() { return XmlOut(w_); }
  void end() { w_.endTag(QXName(), name_); }

private:
  QXXmlSerializer& w_;
  QXName name_;
};

// --- Legacy archive ---------------------------------------------------------

// Writes sub-records in the order given, then the end marker.
class LegacyOut {
public:
  explicit LegacyOut(CUXArchive& ar) : ar_(ar) {}
  // Without the marker a reader would take whatever follows in the archive for further
  // sub-records. It is written as a signed short and read back as an unsigned one, which is the
  // same 16 bits.
  void end() { ar_.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker)); }
  // A sub-record is a 16-bit number followed by its value. The number must never equal the end
  // marker.
  void number(int16_t id, int32_t value) { ar_.WriteShort(id).WriteInt(value); }
  void text(int16_t id, const icu::UnicodeString& value) { ar_.WriteShort(id).WriteString(value); }

private:
  CUXArchive& ar_;
};

// Reads a list: every number the handler does not take skips its value.
template <typename Handler>
void ReadLegacyList(CUXArchive& ar, Handler handle) {
  // Sub-records may come in any order. One that is absent leaves its field unchanged, and if one
  // is repeated the last value stands. The loop ends at the marker alone, leaving the archive just
  // behind it, where the next list starts.
  for (;;) {
    uint16_t id;
    ar.ReadShort(id);
    if (id == CUXArchive::kEndMarker) return;
    // The handler must read the whole value before it answers true, and nothing before it answers
    // false. Otherwise the next number would be read from the middle of a value.
    if (!handle(id)) ar.SkipValue();
  }
}

}  // namespace

// --- General ----------------------------------------------------------------

void CPDFSettingDataGeneral::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool) const {
  PartElement e(writer, prefix, "general");
  // The attribute names are the file format, "linearlize" included: the spelling has to stay the
  // same here and in LoadFromXml, or the flag would read as missing and become 0.
  e.attributes()
      .text("version", m_strPdfVersion)
      .yesNo("linearlize", m_bLinearize)
      .yesNo("text-compress", m_bTlComp)
      .yesNo("object-compress", m_bOlComp)
      .yesNo("embed-font", m_bEmbedFont);
  e.end();
}

void CPDFSettingDataGeneral::LoadFromXml(const QXElement& element) {
  // A missing version keeps the value already held, while a missing flag becomes 0, so an element
  // without attributes switches all four flags off.
  XmlIn in(element);
  in.text("version", m_strPdfVersion);
  in.yesNo("linearlize", m_bLinearize);
  in.yesNo("text-compress", m_bTlComp);
  in.yesNo("object-compress", m_bOlComp);
  in.yesNo("embed-font", m_bEmbedFont);
}

// One method serves both directions, and the numbers in the two halves must agree in meaning and
// type. The font flag has no sub-record, so loading a legacy archive leaves m_bEmbedFont as it
// was.
void CPDFSettingDataGeneral::SerializeLegacy(CUXArchive& ar, bool) {
  if (ar.IsStoring()) {
    LegacyOut out(ar);
    out.text(1, m_strPdfVersion);
    out.number(2, m_bLinearize);
    out.number(3, m_bTlComp);
    out.number(4, m_bOlComp);
    out.end();
    return;
  }
  ReadLegacyList(ar, [&](uint16_t id) {
    switch (id) {
      case 1: ar.ReadString(m_strPdfVersion); return true;
      case 2: ar.ReadInt(m_bLinearize); return true;
      case 3: ar.ReadInt(m_bTlComp); return true;
      case 4: ar.ReadInt(m_bOlComp); return true;
      default: return false;
    }
  });
}

// --- Security ---------------------------------------------------------------

void CPDFSettingDataSecurity::SaveToXml(QXXmlSerializer& writer, const QXName& prefix,
                                        bool enciphered) const {
  // The password attributes are written in either case, but empty when the package is not
  // enciphered. The two "set-" flags are written as they are regardless, so a loaded project can
  // have a flag at 1 beside an empty password.
  PartElement e(writer, prefix, "security");
  e.attributes()
      .text("user-password", enciphered ? m_strUserPassword : icu::UnicodeString())
      .text("owner-password", enciphered ? m_strOwnerPassword : icu::UnicodeString())
      .yesNo("copy-permission", m_bCopyPM)
      .yesNo("access-permission", m_bAccessPM)
      .text("edit-permission", m_strEditPM)
      .text("print-permission", m_strPrintPM)
      .yesNo("print-permission13", m_bPrintPM13)
      .yesNo("edit-permission13", m_bEditPM13)
      .yesNo("copy-permission13", m_bCopyPM13)
      .yesNo("annot-form-permission13", m_bComPM13)
      .yesNo("set-user-password", m_bSetUserPassword)
      .yesNo("set-owner-password", m_bSetOwnerPassword);
  e.end();
}

void CPDFSettingDataSecurity::LoadFromXml(const QXElement& element) {
  XmlIn in(element);
  // Passwords are replaced even when the attribute is missing or empty, so one held from earlier
  // settings does not survive the load. The permission texts below keep their old value instead.
  in.textOrEmpty("user-password", m_strUserPassword);
  in.textOrEmpty("owner-password", m_strOwnerPassword);
  in.yesNo("copy-permission", m_bCopyPM);
  in.yesNo("access-permission", m_bAccessPM);
  in.text("edit-permission", m_strEditPM);
  in.text("print-permission", m_strPrintPM);
  in.yesNo("print-permission13", m_bPrintPM13);
  in.yesNo("edit-permission13", m_bEditPM13);
  in.yesNo("copy-permission13", m_bCopyPM13);
  in.yesNo("annot-form-permission13", m_bComPM13);
  in.yesNo("set-user-password", m_bSetUserPassword);
  in.yesNo("set-owner-password", m_bSetOwnerPassword);
}

// The enciphered flag matters for storing only. Loading takes the passwords as the archive has
// them.
void CPDFSettingDataSecurity::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  if (ar.IsStoring()) {
    LegacyOut out(ar);
    out.text(1, enciphered ? m_strUserPassword : icu::UnicodeString());
    out.text(2, enciphered ? m_strOwnerPassword : icu::UnicodeString());
    out.number(3, m_bCopyPM);
    out.number(4, m_bAccessPM);
    out.text(5, m_strEditPM);
    out.text(6, m_strPrintPM);
    out.number(7, m_bPrintPM13);
    out.number(8, m_bEditPM13);
    out.number(9, m_bCopyPM13);
    out.number(10, m_bComPM13);
    out.number(11, m_bSetUserPassword);
    out.number(12, m_bSetOwnerPassword);
    out.end();
    return;
  }
  ReadLegacyList(ar, [&](uint16_t id) {
    switch (id) {
      case 1: ar.ReadString(m_strUserPassword); return true;
      case 2: ar.ReadString(m_strOwnerPassword); return true;
      case 3: ar.ReadInt(m_bCopyPM); return true;
      case 4: ar.ReadInt(m_bAccessPM); return true;
      case 5: ar.ReadString(m_strEditPM); return true;
      case 6: ar.ReadString(m_strPrintPM); return true;
      case 7: ar.ReadInt(m_bPrintPM13); return true;
      case 8: ar.ReadInt(m_bEditPM13); return true;
      case 9: ar.ReadInt(m_bCopyPM13); return true;
      case 10: ar.ReadInt(m_bComPM13); return true;
      case 11: ar.ReadInt(m_bSetUserPassword); return true;
      case 12: ar.ReadInt(m_bSetOwnerPassword); return true;
      default: return false;
    }
  });
}

// --- Open -------------------------------------------------------------------

void CPDFSettingDataOpen::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool) const {
  // None of these values depends on encipherment, so the last parameter is unnamed; it is there to
  // give the parts one common signature.
  PartElement e(writer, prefix, "open");
  e.attributes()
      .number("page-layout", m_nPageLayout)
      .text("binding", m_strDir)
      .text("magnification", m_strMag)
      .text("page-mode", m_strPMode)
      .number("open-page", m_n1stPNo)
      .yesNo("fullscreen-mode", m_bFullScr)
      .yesNo("show-title", m_bDispTitle)
      .yesNo("hide-toolbars", m_bHideTBar)
      .yesNo("hide-menubars", m_bHideMBar)
      .yesNo("hide-controls", m_bHideWCtl)
      .yesNo("fit-window", m_bFitWnd)
      .yesNo("center-window", m_bCenterWnd);
  e.end();
}

void CPDFSettingDataOpen::LoadFromXml(const QXElement& element) {
  XmlIn in(element);
  // The two numbers and the three texts stay unchanged when missing, while the seven flags fall to
  // 0. Defaults set beforehand therefore survive for the first group only.
  in.number("page-layout", m_nPageLayout);
  in.text("binding", m_strDir);
  in.text("magnification", m_strMag);
  in.text("page-mode", m_strPMode);
  in.number("open-page", m_n1stPNo);
  in.yesNo("fullscreen-mode", m_bFullScr);
  in.yesNo("show-title", m_bDispTitle);
  in.yesNo("hide-toolbars", m_bHideTBar);
  in.yesNo("hide-menubars", m_bHideMBar);
  in.yesNo("hide-controls", m_bHideWCtl);
  in.yesNo("fit-window", m_bFitWnd);
  in.yesNo("center-window", m_bCenterWnd);
}

void CPDFSettingDataOpen::SerializeLegacy(CUXArchive& ar, bool) {
  if (ar.IsStoring()) {
    // The numbers follow the order of the XML attributes, not that of the INI keys: the opening
    // page is 5 here but second in the INI section.
    LegacyOut out(ar);
    out.number(1, m_nPageLayout);
    out.text(2, m_strDir);
    out.text(3, m_strMag);
    out.text(4, m_strPMode);
    out.number(5, m_n1stPNo);
    out.number(6, m_bFullScr);
    out.number(7, m_bDispTitle);
    out.number(8, m_bHideTBar);
    out.number(9, m_bHideMBar);
    out.number(10, m_bHideWCtl);
    out.number(11, m_bFitWnd);
    out.number(12, m_bCenterWnd);
    out.end();
    return;
  }
  // Flags are read as plain integers and stored as found, unlike the XML reader, which yields just
  // 0 or 1.
  ReadLegacyList(ar, [&](uint16_t id) {
    switch (id) {
      case 1: ar.ReadInt(m_nPageLayout); return true;
      case 2: ar.ReadString(m_strDir); return true;
      case 3: ar.ReadString(m_strMag); return true;
      case 4: ar.ReadString(m_strPMode); return true;
      case 5: ar.ReadInt(m_n1stPNo); return true;
      case 6: ar.ReadInt(m_bFullScr); return true;
      case 7: ar.ReadInt(m_bDispTitle); return true;
      case 8: ar.ReadInt(m_bHideTBar); return true;
      case 9: ar.ReadInt(m_bHideMBar); return true;
      case 10: ar.ReadInt(m_bHideWCtl); return true;
      case 11: ar.ReadInt(m_bFitWnd); return true;
      case 12: ar.ReadInt(m_bCenterWnd); return true;
      default: return false;
    }
  });
}

// --- Information ------------------------------------------------------------

void CPDFSettingDataInfo::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool) const {
  PartElement e(writer, prefix, "information");
  e.attributes()
      .text("title", m_strTitle)
      .text("subtitle", m_strSubTitle)
      .text("author", m_strAuthor)
      .text("keyword", m_strKeyWord);
  e.end();
}

void CPDFSettingDataInfo::LoadFromXml(const QXElement& element) {
  XmlIn in(element);
  // An empty title is saved as an empty attribute, which reads like a missing one. Clearing the
  // field here is what lets an emptied title replace an older one; the plain text reader would
  // keep the old title.
  in.textOrEmpty("title", m_strTitle);
  in.textOrEmpty("subtitle", m_strSubTitle);
  in.textOrEmpty("author", m_strAuthor);
  in.textOrEmpty("keyword", m_strKeyWord);
}

void CPDFSettingDataInfo::SerializeLegacy(CUXArchive& ar, bool) {
  if (ar.IsStoring()) {
    LegacyOut out(ar);
    out.text(1, m_strTitle);
    out.text(2, m_strSubTitle);
    out.text(3, m_strAuthor);
    out.text(4, m_strKeyWord);
    out.end();
    return;
  }
  // A text missing from the list keeps its old value, where the XML reader would clear it.
  ReadLegacyList(ar, [&](uint16_t id) {
    switch (id) {
      case 1: ar.ReadString(m_strTitle); return true;
      case 2: ar.ReadString(m_strSubTitle); return true;
      case 3: ar.ReadString(m_strAuthor); return true;
      case 4: ar.ReadString(m_strKeyWord); return true;
      default: return false;
    }
  });
}

// --- The whole settings -----------------------------------------------------

void CPWPdfSettings::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  // These attributes go on the element the caller has begun. They have to come before the parts,
  // because each part starts a child element and the parent's start tag can take no attributes
  // after that.
  XmlOut(writer)
      .number("type", m_nType)
      .text("title", m_strTitle)
      .text("path", m_strPath)
      .yesNo("default", m_bDefault)
      .yesNo("modified", m_bModified)
      .yesNo("use_layer", m_bUseLayer);
  m_general.SaveToXml(writer, prefix, enciphered);
  m_security.SaveToXml(writer, prefix, enciphered);
  m_open.SaveToXml(writer, prefix, enciphered);
  m_info.SaveToXml(writer, prefix, enciphered);
}

void CPWPdfSettings::LoadFromXml(const QXElement& element) {
  XmlIn in(element);
  in.number("type", m_nType);
  in.text("title", m_strTitle);
  in.text("path", m_strPath);
  in.yesNo("default", m_bDefault);
  in.yesNo("modified", m_bModified);
  icu::UnicodeString layer;
  // Missing or empty counts as 1, and so does "true"; any other text gives 0. This is the reverse
  // of yesNo, where a missing attribute gives 0. The call to has must come first, as it fills the
  // text being compared.
  m_bUseLayer = !in.has("use_layer", layer) || layer == u"true" ? 1 : 0;
  // The parts may come in any order, and unknown elements are ignored. A part whose element is
  // absent is not touched at all, so its flags keep their values instead of falling to 0.
  for (const QXElement* child = NextElement(element.getFirstChild()); child;
       child = NextElement(child->getNextSibling())) {
    // Only the local name is compared, so the prefix given when saving does not matter here.
    const icu::UnicodeString& name = child->getLocalName().toString();
    if (name == u"general") m_general.LoadFromXml(*child);
    else if (name == u"security") m_security.LoadFromXml(*child);
    else if (name == u"open") m_open.LoadFromXml(*child);
    else if (name == u"information") m_info.LoadFromXml(*child);
  }
}

void CPWPdfSettings::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  // The archive holds five lists back to back, with nothing to name them: a list is known by its
  // position alone. The four parts must be stored and loaded in this same order, and ahead of the
  // settings' own list, the opposite of the XML, where the settings' own values come first.
  m_general.SerializeLegacy(ar, enciphered);
  m_security.SerializeLegacy(ar, enciphered);
  m_open.SerializeLegacy(ar, enciphered);
  m_info.SerializeLegacy(ar, enciphered);
  if (ar.IsStoring()) {
    // The layer flag has no sub-record, so a legacy load leaves m_bUseLayer unchanged.
    LegacyOut out(ar);
    out.number(1, m_nType);
    out.text(2, m_strTitle);
    out.text(3, m_strPath);
    out.number(4, m_bDefault);
    out.number(5, m_bModified);
    out.end();
    return;
  }
  // Sub-record 4 is passed over: a project never makes settings the defaults.
  ReadLegacyList(ar, [&](uint16_t id) {
    // Number 4 falls to the default branch, whose false makes ReadLegacyList skip the value and
    // stay in step with the archive.
    switch (id) {
      case 1: ar.ReadInt(m_nType); return true;
      case 2: ar.ReadString(m_strTitle); return true;
      case 3: ar.ReadString(m_strPath); return true;
      case 5: ar.ReadInt(m_bModified); return true;
      default: return false;
    }
  });
}

void SaveOutputInfoToXml(const PWOutputInfo& info, QXXmlSerializer& writer) {
  // Writes attributes alone: the caller begins and ends the element around this call.
  XmlOut(writer)
      .number("page-mode", info.m_nPageMode)
      .number("cur-page", info.m_nCurPage)
      .number("min-page", info.m_nMinPage)
      .number("max-page", info.m_nMaxPage)
      .yesNo("paper-flag", info.m_bPaperFlag)
      .yesNo("viewer-flag", info.m_bViewerFlag);
}

void LoadOutputInfoFromXml(const QXElement& element, PWOutputInfo& info) {
  // Nothing is reset here. Every missing attribute leaves its field as it was, so the caller
  // should fill info with its defaults before loading.
  XmlIn in(element);
  in.number("page-mode", info.m_nPageMode);
  in.number("cur-page", info.m_nCurPage);
  in.number("min-page", info.m_nMinPage);
  in.number("max-page", info.m_nMaxPage);
  // The flags use the keeping variant to follow the same rule as the numbers: a paper flag of 1
  // stays 1 when the attribute is missing and becomes 0 just for "false".
  in.yesNoKept("paper-flag", info.m_bPaperFlag);
  in.yesNoKept("viewer-flag", info.m_bViewerFlag);
}
