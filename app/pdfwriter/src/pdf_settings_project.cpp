// The settings in project files: the "pdf-settings" and "output-info"
// elements of the project XML and the sub-record lists of the legacy archive.
//
// Output passwords are part of the project only when the project package is
// enciphered; otherwise they are written empty. Projects that hold them in
// clear still read.
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "pdfwriter/pdf_settings.h"
#include "foundation/cux_archive.h"

namespace {

using QXCommonNS::QXNode;
using QXCommonNS::QXParser;
using QXCommonNS::QXValue;

// --- XML --------------------------------------------------------------------

class XmlOut {
public:
  // Passwords are written only into an enciphered project.
  explicit XmlOut(QXXmlSerializer& w, bool enciphered = false) : w_(w), enciphered_(enciphered) {}
  // Attributes belong to the start tag written last, so these calls must come before any child
  // element is started. The typed writers below all end here. Returning the object lets calls
  // chain, as CPWPdfSettings::SaveToXml does.
  XmlOut& text(const char* name, const icu::UnicodeString& value) {
    w_.attribute(QXName(), QXName(name), value);
    return *this;
  }
  // Writes just what text() writes, as yesNoKept() writes what yesNo() does. The extra names exist
  // because one key list drives both XmlOut and XmlIn, and for XmlIn they decide what a missing
  // attribute does to the field.
  XmlOut& textOrEmpty(const char* name, const icu::UnicodeString& value) { return text(name, value); }
  // A withheld password still gets its attribute, with an empty value, so the element has the same
  // set of attributes in both kinds of project.
  XmlOut& password(const char* name, const icu::UnicodeString& value) {
    return text(name, enciphered_ ? value : icu::UnicodeString());
  }
  XmlOut& yesNo(const char* name, int32_t value) { return text(name, BoolToText(value)); }
  XmlOut& yesNoKept(const char* name, int32_t value) { return yesNo(name, value); }
  XmlOut& number(const char* name, int32_t value) { return text(name, IntToText(value)); }

private:
  QXXmlSerializer& w_;
  bool enciphered_;
};

// Missing and empty attributes read alike.
class XmlIn {
public:
  explicit XmlIn(const QXElement& e) : e_(e) {}
  // True means that text now holds at least one character. The null and empty tests come before
  // the string is asked for, and on either of them text stays as the caller passed it.
  bool has(const char* name, icu::UnicodeString& text) const {
    QXValue v = e_.getAttribute(QXName(name));
    if (v.isNull() || v.isEmpty()) return false;
    text = v.getStringValue();
    return !text.isEmpty();
  }
  // Missing: unchanged.
  void text(const char* name, icu::UnicodeString& field) const {
    icu::UnicodeString t;
    if (has(name, t)) field = t;
  }
  // Missing: empty.
  void textOrEmpty(const char* name, icu::UnicodeString& field) const {
    icu::UnicodeString t;
    field = has(name, t) ? t : icu::UnicodeString();
  }
  // Clearing the field matters here: a password already in memory must not survive the loading of
  // a project in which it was withheld.
  void password(const char* name, icu::UnicodeString& field) const { textOrEmpty(name, field); }
  // Missing: unchanged; otherwise the common parser's integer.
  void number(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    if (has(name, t)) field = QXParser::parse(t).getIntegerValue();
  }
  // Missing: 0; "false" 0; any other text 1.
  void yesNo(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    // The whole && expression is the condition of the ?:. The comparison is exact, so "true" gives
    // 1, but so do "0" and "False"; a missing attribute gives 0.
    field = has(name, t) && t != u"false" ? 1 : 0;
  }
  // Missing: unchanged; "false" 0; any other text 1.
  void yesNoKept(const char* name, int32_t& field) const {
    icu::UnicodeString t;
    // Unlike yesNo(), this leaves a default that the caller set before loading, which is why the
    // output-info flags are read through it.
    if (has(name, t)) field = t != u"false" ? 1 : 0;
  }

private:
  const QXElement& e_;
};

// The first element at or after node among its siblings.
const QXElement* NextElement(const QXNode* node) {
  // Text between elements, such as line breaks, is stepped over. A null node, as an element
  // without children gives, ends the loop at once with a null result.
  for (; node; node = node->getNextSibling())
    if (node->isElementNode()) return static_cast<const QXElement*>(node);
  return nullptr;
}

// Begins a part's element with the caller's prefix; end() closes it.
class PartElement {
public:
  // The name is kept because the end tag has to repeat it. The order of use is constructor,
  // attributes(), the attributes themselves, end(). No destructor closes the element, so leaving
  // out end() would nest whatever is written next inside it.
  PartElement(QXXmlSerializer& w, const QXName& prefix, const char* name) : w_(w), name_(name) {
    w_.startTag(QXName(), prefix, name_);
  }
  XmlOut attributes(bool enciphered = false) { return XmlOut(w_, enciphered); }
  void end() { w_.endTag(QXName(), name_); }

private:
  QXXmlSerializer& w_;
  QXName name_;
};

// --- Legacy archive ---------------------------------------------------------

// Writes sub-records in the order given, then the end marker. Passwords are written
// only into an enciphered project.
class LegacyOut {
public:
  explicit LegacyOut(CUXArchive& ar, bool enciphered = false) : ar_(ar), enciphered_(enciphered) {}
  // ReadLegacyList stops at this marker and nowhere else. Without it the reader would take the
  // data of the next list for sub-records of this one.
  void end() { ar_.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker)); }
  void number(int16_t id, int32_t value) { ar_.WriteShort(id).WriteInt(value); }
  void text(int16_t id, const icu::UnicodeString& value) { ar_.WriteShort(id).WriteString(value); }
  // The sub-record is written even when the password is withheld, and its empty value replaces the
  // password held in memory when the list is read back.
  void password(int16_t id, const icu::UnicodeString& value) {
    text(id, enciphered_ ? value : icu::UnicodeString());
  }

private:
  CUXArchive& ar_;
  bool enciphered_;
};

// Reads the value of one sub-record into the field listed under its number.
class LegacyIn {
public:
  // One object serves one sub-record. A full key list is run over it, and the call whose number
  // matches reads the value. For number 3 of the security list, calls 1 and 2 do nothing, call 3
  // reads m_bCopyPM, and calls 4 to 12 do nothing.
  LegacyIn(CUXArchive& ar, uint16_t id) : ar_(ar), id_(id) {}
  void number(int16_t id, int32_t& field) {
    if (take(id)) ar_.ReadInt(field);
  }
  void text(int16_t id, icu::UnicodeString& field) {
    if (take(id)) ar_.ReadString(field);
  }
  void password(int16_t id, icu::UnicodeString& field) { text(id, field); }
  // False after the key list has run means that the number is unknown and its value still unread,
  // so ReadLegacyList has to skip it.
  bool taken() const { return taken_; }

private:
  bool take(int16_t id) {
    // Keys are passed signed while the archive delivers the number unsigned, so both are compared
    // as uint16_t. The taken_ test stops a number listed twice from reading a second value that
    // belongs to the next sub-record.
    if (taken_ || static_cast<uint16_t>(id) != id_) return false;
    taken_ = true;
    return true;
  }
  CUXArchive& ar_;
  uint16_t id_;
  bool taken_ = false;
};

// Reads a list: every number the handler does not take skips its value.
template <typename Handler>
void ReadLegacyList(CUXArchive& ar, Handler handle) {
  // The handler must read exactly one value when it returns true and nothing when it returns
  // false; otherwise the next short is taken from the middle of a value. Sub-records may come in
  // any order, and a repeated number overwrites the earlier value.
  for (;;) {
    uint16_t id;
    ar.ReadShort(id);
    if (id == CUXArchive::kEndMarker) return;
    if (!handle(id)) ar.SkipValue();
  }
}

// A part in the legacy archive: stored as its list in the order of `keys`, or read from
// its list, every sub-record that keys does not name skipped.
template <class Part, class Keys>
void SerializePart(CUXArchive& ar, Part& part, bool enciphered, Keys keys) {
  if (ar.IsStoring()) {
    LegacyOut out(ar, enciphered);
    keys(out, part);
    out.end();
    return;
  }
  // keys runs once for each sub-record found, so it must do nothing but call io. A field whose
  // number does not occur in the list keeps its value.
  ReadLegacyList(ar, [&](uint16_t id) {
    LegacyIn in(ar, id);
    keys(in, part);
    return in.taken();
  });
}

// Each part's attributes and sub-records, in the order they are written, for the writer and
// the reader alike.
template <class Io, class Part>
void XmlKeys(Io& io, Part& d, const CPDFSettingDataGeneral*) {
  // Part is deduced const for saving and non-const for loading, so one list serves both ways. The
  // unnamed pointer merely picks the overload. These names are the file format: renaming one,
  // "linearlize" included, would make saved projects read that flag as 0.
  io.text("version", d.m_strPdfVersion);
  io.yesNo("linearlize", d.m_bLinearize);
  io.yesNo("text-compress", d.m_bTlComp);
  io.yesNo("object-compress", d.m_bOlComp);
  io.yesNo("embed-font", d.m_bEmbedFont);
}

// The numbers identify values in archives already written, so they must keep their meaning.
// m_bEmbedFont has no number here, and a legacy read leaves it as it was. Flags travel as plain
// integers, without the 0 or 1 that yesNo() enforces.
template <class Io, class Part>
void LegacyKeys(Io& io, Part& d, const CPDFSettingDataGeneral*) {
  io.text(1, d.m_strPdfVersion);
  io.number(2, d.m_bLinearize);
  io.number(3, d.m_bTlComp);
  io.number(4, d.m_bOlComp);
}

// The "13" flags and the plain permissions are separate values. SetEncryption uses one set or the
// other depending on the PDF version, so both are kept. A project that withheld its passwords
// still carries the set-password flags, so a 1 there does not promise a non-empty password.
template <class Io, class Part>
void XmlKeys(Io& io, Part& d, const CPDFSettingDataSecurity*) {
  io.password("user-password", d.m_strUserPassword);
  io.password("owner-password", d.m_strOwnerPassword);
  io.yesNo("copy-permission", d.m_bCopyPM);
  io.yesNo("access-permission", d.m_bAccessPM);
  io.text("edit-permission", d.m_strEditPM);
  io.text("print-permission", d.m_strPrintPM);
  io.yesNo("print-permission13", d.m_bPrintPM13);
  io.yesNo("edit-permission13", d.m_bEditPM13);
  io.yesNo("copy-permission13", d.m_bCopyPM13);
  io.yesNo("annot-form-permission13", d.m_bComPM13);
  io.yesNo("set-user-password", d.m_bSetUserPassword);
  io.yesNo("set-owner-password", d.m_bSetOwnerPassword);
}

// The edit and print permissions are stored as text, not as codes; the text is looked up in
// g_editPermTable and g_printPermTable only when the encryption options are built.
template <class Io, class Part>
void LegacyKeys(Io& io, Part& d, const CPDFSettingDataSecurity*) {
  io.password(1, d.m_strUserPassword);
  io.password(2, d.m_strOwnerPassword);
  io.number(3, d.m_bCopyPM);
  io.number(4, d.m_bAccessPM);
  io.text(5, d.m_strEditPM);
  io.text(6, d.m_strPrintPM);
  io.number(7, d.m_bPrintPM13);
  io.number(8, d.m_bEditPM13);
  io.number(9, d.m_bCopyPM13);
  io.number(10, d.m_bComPM13);
  io.number(11, d.m_bSetUserPassword);
  io.number(12, d.m_bSetOwnerPassword);
}

// A missing layout or page number keeps the earlier value, while a missing flag becomes 0. The
// page number is not checked here, since the page count is unknown; OpenPdf checks it.
template <class Io, class Part>
void XmlKeys(Io& io, Part& d, const CPDFSettingDataOpen*) {
  io.number("page-layout", d.m_nPageLayout);
  io.text("binding", d.m_strDir);
  io.text("magnification", d.m_strMag);
  io.text("page-mode", d.m_strPMode);
  io.number("open-page", d.m_n1stPNo);
  io.yesNo("fullscreen-mode", d.m_bFullScr);
  io.yesNo("show-title", d.m_bDispTitle);
  io.yesNo("hide-toolbars", d.m_bHideTBar);
  io.yesNo("hide-menubars", d.m_bHideMBar);
  io.yesNo("hide-controls", d.m_bHideWCtl);
  io.yesNo("fit-window", d.m_bFitWnd);
  io.yesNo("center-window", d.m_bCenterWnd);
}

// Numbers need to be unique only within one list, since each part writes its own end marker. That
// is why 1 means the page layout here and the title in the information list.
template <class Io, class Part>
void LegacyKeys(Io& io, Part& d, const CPDFSettingDataOpen*) {
  io.number(1, d.m_nPageLayout);
  io.text(2, d.m_strDir);
  io.text(3, d.m_strMag);
  io.text(4, d.m_strPMode);
  io.number(5, d.m_n1stPNo);
  io.number(6, d.m_bFullScr);
  io.number(7, d.m_bDispTitle);
  io.number(8, d.m_bHideTBar);
  io.number(9, d.m_bHideMBar);
  io.number(10, d.m_bHideWCtl);
  io.number(11, d.m_bFitWnd);
  io.number(12, d.m_bCenterWnd);
}

// textOrEmpty clears a field whose attribute is missing, so a title from earlier settings is not
// carried into this project. The legacy list differs: there a field without a sub-record keeps its
// value.
template <class Io, class Part>
void XmlKeys(Io& io, Part& d, const CPDFSettingDataInfo*) {
  io.textOrEmpty("title", d.m_strTitle);
  io.textOrEmpty("subtitle", d.m_strSubTitle);
  io.textOrEmpty("author", d.m_strAuthor);
  io.textOrEmpty("keyword", d.m_strKeyWord);
}

template <class Io, class Part>
void LegacyKeys(Io& io, Part& d, const CPDFSettingDataInfo*) {
  io.text(1, d.m_strTitle);
  io.text(2, d.m_strSubTitle);
  io.text(3, d.m_strAuthor);
  io.text(4, d.m_strKeyWord);
}

template <class Io, class Info>
void XmlKeys(Io& io, Info& info, const PWOutputInfo*) {
  io.number("page-mode", info.m_nPageMode);
  io.number("cur-page", info.m_nCurPage);
  io.number("min-page", info.m_nMinPage);
  io.number("max-page", info.m_nMaxPage);
  io.yesNoKept("paper-flag", info.m_bPaperFlag);
  io.yesNoKept("viewer-flag", info.m_bViewerFlag);
}

// part is passed twice to XmlKeys: as the source of the values and, by its address, as the choice
// of key list. The attributes have to be written between the start tag and end().
template <class Part>
void SavePartXml(const Part& part, QXXmlSerializer& writer, const QXName& prefix, const char* name,
                 bool enciphered) {
  PartElement e(writer, prefix, name);
  XmlOut out = e.attributes(enciphered);
  XmlKeys(out, part, &part);
  e.end();
}

template <class Part>
void LoadPartXml(Part& part, const QXElement& element) {
  XmlIn in(element);
  XmlKeys(in, part, &part);
}

template <class Part>
void SerializePartLegacy(CUXArchive& ar, Part& part, bool enciphered) {
  // LegacyKeys is a set of template overloads and cannot be passed by name. The generic lambda
  // defers the choice until SerializePart calls it, with LegacyOut when storing and LegacyIn when
  // reading.
  SerializePart(ar, part, enciphered, [](auto& io, Part& p) { LegacyKeys(io, p, &p); });
}

}  // namespace

// --- General ----------------------------------------------------------------

void CPDFSettingDataGeneral::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  // This part has no password among its keys, so enciphered changes nothing here; it is passed on
  // because the parts share one signature.
  SavePartXml(*this, writer, prefix, "general", enciphered);
}

void CPDFSettingDataGeneral::LoadFromXml(const QXElement& element) { LoadPartXml(*this, element); }

void CPDFSettingDataGeneral::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  SerializePartLegacy(ar, *this, enciphered);
}

// --- Security ---------------------------------------------------------------

void CPDFSettingDataSecurity::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  SavePartXml(*this, writer, prefix, "security", enciphered);
}

void CPDFSettingDataSecurity::LoadFromXml(const QXElement& element) { LoadPartXml(*this, element); }

void CPDFSettingDataSecurity::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  SerializePartLegacy(ar, *this, enciphered);
}

// --- Open -------------------------------------------------------------------

void CPDFSettingDataOpen::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  SavePartXml(*this, writer, prefix, "open", enciphered);
}

void CPDFSettingDataOpen::LoadFromXml(const QXElement& element) { LoadPartXml(*this, element); }

void CPDFSettingDataOpen::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  SerializePartLegacy(ar, *this, enciphered);
}

// --- Information ------------------------------------------------------------

void CPDFSettingDataInfo::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  SavePartXml(*this, writer, prefix, "information", enciphered);
}

void CPDFSettingDataInfo::LoadFromXml(const QXElement& element) { LoadPartXml(*this, element); }

void CPDFSettingDataInfo::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  SerializePartLegacy(ar, *this, enciphered);
}

// --- The whole settings -----------------------------------------------------

void CPWPdfSettings::SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered) const {
  // The caller must have started the settings element and must end it afterwards. These attributes
  // go first, because once m_general starts its own element the outer start tag can take no more.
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
  // Unlike the other flags, a missing use_layer counts as 1. If it is present, "true" gives 1 and
  // any other text 0.
  m_bUseLayer = !in.has("use_layer", layer) || layer == u"true" ? 1 : 0;
  // Parts are matched by local name, so their prefix and order do not matter and unknown elements
  // are passed over. A part without an element keeps its values; a repeated element is loaded over
  // the earlier one.
  for (const QXElement* child = NextElement(element.getFirstChild()); child;
       child = NextElement(child->getNextSibling())) {
    const icu::UnicodeString& name = child->getLocalName().toString();
    if (name == u"general") m_general.LoadFromXml(*child);
    else if (name == u"security") m_security.LoadFromXml(*child);
    else if (name == u"open") m_open.LoadFromXml(*child);
    else if (name == u"information") m_info.LoadFromXml(*child);
  }
}

void CPWPdfSettings::SerializeLegacy(CUXArchive& ar, bool enciphered) {
  // The lists carry no part name, so their position alone tells them apart. Storing and reading
  // must go through the parts in this same order, with the list of the settings themselves last.
  m_general.SerializeLegacy(ar, enciphered);
  m_security.SerializeLegacy(ar, enciphered);
  m_open.SerializeLegacy(ar, enciphered);
  m_info.SerializeLegacy(ar, enciphered);
  if (ar.IsStoring()) {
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
    // Returning false makes ReadLegacyList skip the value, for number 4 as for unknown numbers, so
    // m_bDefault keeps what it had. m_bUseLayer has no number in this list and is likewise
    // untouched.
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
  // No element is started here: the attributes land on the one the caller has just started.
  XmlOut out(writer);
  XmlKeys(out, info, &info);
}

// A missing attribute leaves its field alone, for the numbers and both flags, so info should hold
// its defaults before the call.
void LoadOutputInfoFromXml(const QXElement& element, PWOutputInfo& info) { LoadPartXml(info, element); }
