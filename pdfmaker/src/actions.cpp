// Action dictionaries written through the write model, one model per run of entries.
#include "actions.h"

#include "corelib/qxstring.h"
#include "write_model.h"

namespace {

std::string utf8(const UnicodeString& s) { return QXCommonNS::QXCStr::toBytes(s, "UTF-8"); }

// Keeps the first failure of a run of models; every model is still written.
void first(int32_t& e, int32_t next) {
  if (!e) e = next;
}

struct EntryWriter {
  C_Pdf& pdf;

  int32_t operator()(const PF_ActionGotoTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("GoTo");
    addTarget(m, a.destName, a.dest);
    return m.write();
  }
  int32_t operator()(const PF_ActionGotoRTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("GoToR");
    m.addName("F");
    m.addString(utf8(a.file));
    addTarget(m, a.destName, a.dest);
    m.addName("NewWindow");
    m.addBoolean(a.newWindow);
    return m.write();
  }
  // D: the named destination when given, else the explicit one.
  static void addTarget(WriteEntries& m, const UnicodeString& name, const PF_DestTD& dest) {
    if (name.isEmpty()) {
      m.addName("D");
      m.addDestination(dest);
    } else {
      m.addText("D", name);
    }
  }
  int32_t operator()(const PF_ActionUriTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("URI");
    m.addName("URI");
    m.addString(utf8(a.uri));
    m.addName("IsMap");
    m.addBoolean(a.isMap);
    return m.write();
  }
  int32_t operator()(const PF_ActionNamedTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("Named");
    m.addName("N");
    m.addName(utf8(a.name));
    return m.write();
  }
  int32_t operator()(const PF_ActionJspTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("JavaScript");
    m.addText("JS", a.script);
    return m.write();
  }
  int32_t operator()(const PF_ActionImpDataTD& a) const {
    return fileAction("ImportData", a.file);
  }
  int32_t operator()(const PF_ActionLaunchTD& a) const {
    return fileAction("Launch", a.file);
  }
  int32_t operator()(const PF_ActionSoundTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("Sound");
    m.addName("Volume");
    m.addReal(a.volume);
    m.addName("Sound");
    m.addString(utf8(a.sound));
    m.addName("Synchronous");
    m.addBoolean(a.synchronous);
    m.addName("Repeat");
    m.addBoolean(a.repeat);
    m.addName("Mix");
    m.addBoolean(a.mix);
    return m.write();
  }
  int32_t operator()(const PF_ActionMovieTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("Movie");
    m.addName("T");
    m.addString(utf8(a.title));
    m.addName("Operation");
    m.addInteger(a.operation);
    return m.write();
  }
  int32_t operator()(const PF_ActionSHFieldTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("Hide");
    m.addName("T");
    m.addString(utf8(a.field));
    m.addName("H");
    m.addBoolean(a.hide);
    return m.write();
  }
  int32_t operator()(const PF_ActionSubmitFormTD& a) const {
    WriteEntries head(pdf);
    head.addName("S");
    head.addName("SubmitForm");
    head.addName("F");
    int32_t e = head.write();
    WriteDictionary spec(pdf);
    spec.addName("FS");
    spec.addName("URL");
    spec.addName("F");
    spec.addString(utf8(a.url));
    first(e, spec.write());
    WriteEntries flags(pdf);
    flags.addName("Flags");
    flags.addInteger(a.flags);
    flags.addName("Fields");
    first(e, flags.write());
    first(e, fieldArray(a.fields));
    return e;
  }
  int32_t operator()(const PF_ActionResetFormTD& a) const {
    WriteEntries head(pdf);
    head.addName("S");
    head.addName("ResetForm");
    head.addName("Flags");
    head.addInteger(a.flags);
    head.addName("Fields");
    int32_t e = head.write();
    first(e, fieldArray(a.fields));
    return e;
  }
  int32_t operator()(const PF_ActionThreadTD& a) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName("Thread");
    m.addName("F");
    m.addString(utf8(a.file));
    m.addName("D");
    m.addInteger(a.thread);
    m.addName("B");
    m.addInteger(a.bead);
    return m.write();
  }

  int32_t fileAction(const char* kind, const UnicodeString& file) const {
    WriteEntries m(pdf);
    m.addName("S");
    m.addName(kind);
    m.addName("F");
    m.addString(utf8(file));
    return m.write();
  }
  int32_t fieldArray(const std::vector<UnicodeString>& fields) const {
    WriteArray m(pdf);
    for (const UnicodeString& f : fields) m.addString(utf8(f));
    return m.write();
  }
};

}  // namespace

int32_t pdfw_writeActionEntries(C_Pdf& pdf, const PF_ActionRecord& action) {
  return std::visit(EntryWriter{pdf}, action);
}

int32_t pdfw_putNextEntry(C_Pdf& pdf, const std::vector<ObjRef>& next) {
  WriteEntries m(pdf);
  m.addNext(next);
  return m.write();
}

int32_t pdfw_writeActionObject(C_Pdf& pdf, int32_t number, const PF_ActionRecord& action,
                               const std::vector<ObjRef>& next) {
  ObjectScope obj(pdf, 6, number);
  int32_t e = pdf.putFormat("%s", "<<");
  first(e, pdfw_writeActionEntries(pdf, action));
  first(e, pdfw_putNextEntry(pdf, next));
  first(e, pdf.putFormat("%s", ">>\r"));
  if (e) return e;
  return obj.end();
}
