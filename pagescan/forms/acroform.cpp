// Interactive forms: the AcroForm field tree read at document begin into field
// entries with their widgets, the fields of a page in reading order, their texts in
// the working code set, and the page pass's hooks for annotations and fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>

#include "content.h"
#include "fonts.h"
#include "forms.h"

namespace {

using AfRefSet = std::set<std::pair<int32_t, int32_t>>;

// Values a field passes on to the fields and widgets below it.
struct AfInherited {
  PdfValueTD FT, Ff, V, DV, DA, Q, Opt, MaxLen;
  std::string fullName;
};

struct AfNode {
  PdfRefTD ref;
  std::shared_ptr<AfInherited> inherited;
  int32_t depth = 0;
};

// Deepest field tree read and longest full name kept (bytes of the working code set).
constexpr int32_t kAfMaxDepth = 1000;
constexpr size_t kAfMaxFullName = 65536;
constexpr size_t kAfMaxFieldString = 127;

const PdfValueTD* afOwnOr(const PdfValueTD& d, const char* key, const PdfValueTD& inherited) {
  const PdfValueTD* p = d.find(key);
  if (p) return p;
  return inherited.kind == PdfValueTD::kNull ? nullptr : &inherited;
}

struct AfReader {
  PdfDocTD* doc;
  PdfFormsTD& forms;

  bool resolve(const PdfValueTD* p, PdfValueTD& out) const {
    return p && Pdf_ResolveValue(doc, *p, out) == 0 && out.kind != PdfValueTD::kNull;
  }
  std::string bytes(const PdfValueTD* p) const {
    PdfValueTD v;
    std::string out;
    if (resolve(p, v)) {
      if (v.kind == PdfValueTD::kArray) {
        // Several selections of a list box: one line each.
        for (size_t i = 0; i < v.items.size(); ++i)
          if (v.items[i].kind == PdfValueTD::kString) out += (out.empty() ? "" : "\n") + v.items[i].text;
      } else {
        Pdf_ValueBytes(v, out);
      }
    }
    return out;
  }
  bool colour(const PdfValueTD& d, const char* key, PdfColorTD& c) const {
    PdfValueTD v;
    return resolve(d.find(key), v) && Pdf_ColourFromArray(v, c) == 0;
  }

  void actions(const PdfValueTD& d, std::vector<PdfActionDescTD>& out) {
    if (const PdfValueTD* a = d.find("A")) {
      PdfActionDescTD t;
      t.trigger = 1;
      out.push_back(t);
      Pdf_DescribeAction(doc, *a, out);
    }
    PdfValueTD aa;
    if (!resolve(d.find("AA"), aa) || aa.kind != PdfValueTD::kDict) return;
    static const struct {
      const char* key;
      int32_t trigger;
    } triggers[] = {{"D", 2}, {"E", 3}, {"X", 4}, {"Fo", 5}, {"Bl", 6}, {"F", 7}};
    for (const auto& t : triggers) {
      const PdfValueTD* v = aa.find(t.key);
      if (!v) continue;
      PdfActionDescTD rec;
      rec.trigger = t.trigger;
      out.push_back(rec);
      Pdf_DescribeAction(doc, *v, out);
    }
  }

  // The format script of /AA /F.
  void format(const PdfValueTD& d, PdfFieldFormatTD& f) {
    PdfValueTD aa, fa, js;
    if (!resolve(d.find("AA"), aa) || aa.kind != PdfValueTD::kDict) return;
    if (!resolve(aa.find("F"), fa) || fa.kind != PdfValueTD::kDict) return;
    const PdfValueTD* j = fa.find("JS");
    if (!j) return;
    std::string script;
    if (j->kind == PdfValueTD::kString) {
      script = j->text;
    } else if (j->kind == PdfValueTD::kRef) {
      PdfValueTD jv;
      if (Pdf_ReadObjectTree(doc, j->ref, jv) == 0) {
        if (jv.kind == PdfValueTD::kString) {
          script = jv.text;
        } else if (jv.isStream) {
          PdfBufferTD data{};
          if (Pdf_ReadStreamObject(doc, j->ref.objectNumber, j->ref.generation, &data) == 0 && data.length > 0)
            script.assign(reinterpret_cast<const char*>(data.data), static_cast<size_t>(data.length));
          Pdf_FreeBuffer(&data);
        }
      }
    }
    Pdf_ParseFormatScript(script, f);
  }

  // The keys field and widget dictionaries share.
  void attrs(const PdfValueTD& d, PdfWidgetTD& w, const AfInherited* inh, bool appearances, std::string* stateNames) {
    PdfValueTD v;
    if (resolve(d.find("Rect"), v)) Pdf_RectFromValue(v, w.Rect, 4);
    if (resolve(d.find("F"), v)) w.F = v.toInt(0);
    if (resolve(d.find("CA"), v) && v.isNumber()) w.CA = v.toFloat();
    const PdfValueTD* ff = inh ? afOwnOr(d, "Ff", inh->Ff) : d.find("Ff");
    if (resolve(ff, v)) w.Ff = v.toInt(0);
    if (resolve(d.find("BS"), v) && v.kind == PdfValueTD::kDict) {
      PdfBorderTD b;
      b.width = w.borderWidth;
      Pdf_BorderFromStyle(v, b);
      w.borderStyle = b.style;
      w.borderWidth = b.width;
    }
    const PdfValueTD* da = inh ? afOwnOr(d, "DA", inh->DA) : d.find("DA");
    if (resolve(da, v) && v.kind == PdfValueTD::kString) {
      w.daPresent = 1;
      Pdf_ParseDefaultAppearance(v.text, w.DA);
    }
    w.T = bytes(d.find("T"));
    w.TU = bytes(d.find("TU"));
    w.NM = bytes(d.find("NM"));
    if (resolve(d.find("MK"), v) && v.kind == PdfValueTD::kDict) {
      colour(v, "BC", w.BC);
      colour(v, "BG", w.BG);
      if (const PdfValueTD* r = v.find("R")) w.R = r->toInt(0);
    }
    actions(d, w.actions);
    if (appearances && resolve(d.find("AP"), v) && v.kind == PdfValueTD::kDict) {
      std::vector<APInfoTD>* lists[3] = {&w.normal, &w.rollover, &w.down};
      Pdf_ReadAppearanceDict(doc, v, lists, forms.documentAppearances, stateNames);
    }
  }

  template <class Kid>
  void kidPlace(const PdfValueTD& d, const PdfRefTD& widget, Kid& k) {
    k.widget = widget;
    k.ref = widget;
    if (const PdfValueTD* p = d.find("P"); p && p->kind == PdfValueTD::kRef) {
      k.onPage = 1;
      k.ref = p->ref;
    }
  }

  void stateKid(const PdfValueTD& d, const PdfRefTD& ref, PdfStateKidTD& k, bool checkBox, const std::string& value) {
    kidPlace(d, ref, k);
    PdfValueTD v;
    if (!value.empty()) k.stateNames = "/" + value;
    attrs(d, k.attrs, nullptr, true, nullptr);
    for (const APInfoTD& ap : k.attrs.normal)
      if (!ap.stateName.empty() && ap.stateName != "Off") k.stateNames += "/" + ap.stateName;
    if (resolve(d.find("AS"), v) && v.kind == PdfValueTD::kName) {
      k.appearanceState = v.text;
      k.on = v.text != "Off";
    }
    if (checkBox && resolve(d.find("MK"), v) && v.kind == PdfValueTD::kDict) {
      PdfValueTD ca;
      if (resolve(v.find("CA"), ca) && ca.kind == PdfValueTD::kString && !ca.text.empty()) {
        static const char* styles[][2] = {{"4", "check"}, {"8", "cross"},  {"l", "circle"},
                                          {"u", "diamond"}, {"n", "square"}, {"H", "star"}};
        for (const auto& s : styles)
          if (ca.text == s[0]) k.style = s[1];
      }
    }
  }

  // A terminal field and its widgets (the field itself when it has no kids).
  int field(PdfFieldEntryTD& e, const PdfValueTD& d, const AfInherited& inh,
            const std::vector<std::pair<PdfRefTD, PdfValueTD>>& widgets) {
    PdfValueTD ft, ffv;
    resolve(afOwnOr(d, "FT", inh.FT), ft);
    const bool hasFT = ft.kind == PdfValueTD::kName;
    int32_t ff = 0;
    if (resolve(afOwnOr(d, "Ff", inh.Ff), ffv)) ff = ffv.toInt(0);
    e.head.kind = Pdf_FieldKindOf(ft, ff, hasFT);
    const bool hasKids = d.find("Kids") != nullptr;
    const std::string value = bytes(afOwnOr(d, "V", inh.V));
    auto fill = [&](PdfWidgetTD& w) {
      attrs(d, w, &inh, false, nullptr);
      w.fullName = inh.fullName;
      e.attrs = &w;
    };
    switch (e.head.kind) {
      case PDF_FIELD_PUSHBUTTON: {
        auto r = std::make_shared<PdfPushButtonTD>();
        r->hasKids = hasKids;
        fill(r->attrs);
        for (const auto& [ref, wd] : widgets) {
          r->kids.emplace_back();
          PdfPushButtonKidTD& k = r->kids.back();
          kidPlace(wd, ref, k);
          attrs(wd, k.attrs, nullptr, true, nullptr);
          PdfValueTD mk;
          if (resolve(wd.find("MK"), mk) && mk.kind == PdfValueTD::kDict) {
            k.caption = bytes(mk.find("CA"));
            k.downCaption = bytes(mk.find("AC"));
            k.rolloverCaption = bytes(mk.find("RC"));
            if (const PdfValueTD* tp = mk.find("TP")) k.TP = tp->toInt(0);
          }
        }
        e.head.kinds[PDF_FSLOT_PUSHBUTTON] = r.get();
        e.record = r;
        break;
      }
      case PDF_FIELD_CHECKBOX:
      case PDF_FIELD_RADIO: {
        const bool check = e.head.kind == PDF_FIELD_CHECKBOX;
        std::shared_ptr<void> keep;
        std::vector<PdfStateKidTD>* kids;
        if (check) {
          auto r = std::make_shared<PdfCheckBoxTD>();
          r->hasKids = hasKids;
          r->V = value;
          fill(r->attrs);
          kids = &r->kids;
          e.head.kinds[PDF_FSLOT_CHECKBOX] = r.get();
          keep = r;
        } else {
          auto r = std::make_shared<PdfRadioTD>();
          r->hasKids = hasKids;
          r->V = value;
          fill(r->attrs);
          kids = &r->kids;
          e.head.kinds[PDF_FSLOT_RADIO] = r.get();
          keep = r;
        }
        for (const auto& [ref, wd] : widgets) {
          kids->emplace_back();
          stateKid(wd, ref, kids->back(), check, check ? value : std::string());
        }
        e.record = keep;
        break;
      }
      case PDF_FIELD_CHOICE: {
        auto r = std::make_shared<PdfChoiceTD>();
        r->hasKids = hasKids;
        r->V = bytes(afOwnOr(d, "V", inh.V));
        r->DV = bytes(afOwnOr(d, "DV", inh.DV));
        fill(r->attrs);
        if (const PdfValueTD* opt = afOwnOr(d, "Opt", inh.Opt)) Pdf_ReadChoiceOptions(doc, *opt, r->options);
        PdfValueTD iv;
        if (resolve(d.find("I"), iv) && iv.kind == PdfValueTD::kArray && !iv.items.empty())
          r->I = iv.items[0].toInt(-1);
        format(d, r->format);
        for (const auto& [ref, wd] : widgets) {
          r->kids.emplace_back();
          kidPlace(wd, ref, r->kids.back());
          attrs(wd, r->kids.back().attrs, nullptr, true, nullptr);
        }
        e.head.kinds[PDF_FSLOT_CHOICE] = r.get();
        e.record = r;
        break;
      }
      case PDF_FIELD_TEXT: {
        auto r = std::make_shared<PdfTextFieldTD>();
        r->hasKids = hasKids;
        r->V = value;
        r->DV = bytes(afOwnOr(d, "DV", inh.DV));
        PdfValueTD ml;
        if (resolve(afOwnOr(d, "MaxLen", inh.MaxLen), ml)) r->MaxLen = ml.toInt(0);
        fill(r->attrs);
        format(d, r->format);
        PdfValueTD qv;
        const int32_t fieldQ = resolve(afOwnOr(d, "Q", inh.Q), qv) ? qv.toInt(0) : 0;
        for (const auto& [ref, wd] : widgets) {
          r->kids.emplace_back();
          PdfTextKidTD& k = r->kids.back();
          kidPlace(wd, ref, k);
          attrs(wd, k.attrs, nullptr, true, nullptr);
          int32_t q = fieldQ;
          if (const PdfValueTD* kq = wd.find("Q")) q = kq->toInt(q);
          if (q >= 0 && q <= 2) k.Q = q;
        }
        e.head.kinds[PDF_FSLOT_TEXT] = r.get();
        e.record = r;
        break;
      }
      case PDF_FIELD_SIGNATURE: {
        auto r = std::make_shared<PdfSignatureTD>();
        fill(r->attrs);
        r->ref = e.head.objectNumber ? PdfRefTD{e.head.objectNumber, e.head.generation} : PdfRefTD{0, 0};
        const PdfValueTD& wd = widgets.empty() ? d : widgets.front().second;
        if (!widgets.empty()) r->ref = widgets.front().first;
        if (const PdfValueTD* p = wd.find("P"); p && p->kind == PdfValueTD::kRef) {
          r->onPage = 1;
          r->ref = p->ref;
        }
        if (!widgets.empty()) {
          PdfValueTD rv;
          if (resolve(wd.find("Rect"), rv)) Pdf_RectFromValue(rv, r->attrs.Rect, 4);
        }
        PdfValueTD sig;
        if (resolve(d.find("V"), sig) && sig.kind == PdfValueTD::kDict) {
          const PdfValueTD* t = sig.find("Type");
          if (t && !t->isName("Sig")) return kPdfBadValue;
          r->hasValue = 1;
          r->Name = bytes(sig.find("Name"));
          r->Location = bytes(sig.find("Location"));
          r->ContactInfo = bytes(sig.find("ContactInfo"));
          r->Reason = bytes(sig.find("Reason"));
          r->M = bytes(sig.find("M"));
          PdfValueTD n;
          if (resolve(sig.find("Filter"), n) && n.kind == PdfValueTD::kName) r->Filter = n.text;
          if (resolve(sig.find("SubFilter"), n) && n.kind == PdfValueTD::kName) r->SubFilter = n.text;
          if (resolve(sig.find("ByteRange"), n) && n.kind == PdfValueTD::kArray) {
            for (size_t i = 0; i < n.items.size() && r->ByteRange.size() <= 1024; ++i) {
              char buf[32];
              std::snprintf(buf, sizeof buf, "%s%.0f", i ? " " : "", n.items[i].number);
              r->ByteRange += buf;
            }
            if (r->ByteRange.size() > 1024) return 1;
          }
          r->Contents = bytes(sig.find("Contents"));
        }
        e.head.kinds[PDF_FSLOT_SIGNATURE] = r.get();
        e.record = r;
        break;
      }
      default:
        break;
    }
    return 0;
  }
};

// The resources of /DR: its fonts join the font table.
int afReadFormResources(PdfDocTD* doc, PdfFormsTD& forms) {
  return Pdf_ResolveAndCall(doc, [&](PdfDocTD* d) {
    return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
      if (key != "Font") return kPdfSkipValue;
      const int32_t before = static_cast<int32_t>(Pdf_Fonts(d).fonts.size());
      const int rc = Pdf_ReadFontResources(d, forms.drFonts, 0);
      forms.drFirst = before;
      forms.drEnd = static_cast<int32_t>(Pdf_Fonts(d).fonts.size());
      return rc;
    });
  });
}

void afNeighbours(const PdfValueTD& kids, std::vector<PdfRefTD>& out) {
  for (const auto& k : kids.items)
    if (k.kind == PdfValueTD::kRef && k.ref.objectNumber > 0) out.push_back(k.ref);
}

// Field entry index and kid lists by kind.
template <class Fn>
void afForKids(PdfFieldEntryTD& f, Fn fn) {
  switch (f.head.kind) {
    case PDF_FIELD_PUSHBUTTON: fn(static_cast<PdfPushButtonTD*>(f.head.kinds[PDF_FSLOT_PUSHBUTTON])->kids); break;
    case PDF_FIELD_CHECKBOX: fn(static_cast<PdfCheckBoxTD*>(f.head.kinds[PDF_FSLOT_CHECKBOX])->kids); break;
    case PDF_FIELD_RADIO: fn(static_cast<PdfRadioTD*>(f.head.kinds[PDF_FSLOT_RADIO])->kids); break;
    case PDF_FIELD_CHOICE: fn(static_cast<PdfChoiceTD*>(f.head.kinds[PDF_FSLOT_CHOICE])->kids); break;
    case PDF_FIELD_TEXT: fn(static_cast<PdfTextFieldTD*>(f.head.kinds[PDF_FSLOT_TEXT])->kids); break;
    default: break;
  }
}

// Whether a kid lies on the page: /P names it, or (without /P) the page lists it.
template <class Kid>
bool afKidOnPage(const PdfFormsTD& forms, const Kid& k, const PdfRefTD& page, const std::set<std::pair<int32_t, int32_t>>& annots) {
  if (k.onPage) return Pdf_RefEquals(k.ref, page);
  (void)forms;
  return annots.count({k.ref.objectNumber, k.ref.generation}) != 0;
}

float afSortTop(const PdfFieldEntryTD& f, float& left) {
  left = 0;
  const float* r = nullptr;
  afForKids(const_cast<PdfFieldEntryTD&>(f), [&](auto& kids) {
    if (!kids.empty()) r = kids.front().attrs.Rect;
  });
  if (f.head.kind == PDF_FIELD_SIGNATURE) r = static_cast<PdfSignatureTD*>(f.head.kinds[PDF_FSLOT_SIGNATURE])->attrs.Rect;
  if (!r) return 0;
  left = std::min(r[0], r[2]);
  return std::max(r[1], r[3]);
}

// The page's annotation references, also those the annotation pass did not keep.
std::set<std::pair<int32_t, int32_t>> afPageAnnotRefs(PdfDocTD* doc, const PdfRefTD& page) {
  std::set<std::pair<int32_t, int32_t>> out;
  PdfValueTD pd, list;
  if (Pdf_ReadObjectTree(doc, page, pd) != 0) return out;
  const PdfValueTD* a = pd.find("Annots");
  if (!a || Pdf_ResolveValue(doc, *a, list) != 0) return out;
  for (const auto& e : list.items)
    if (e.kind == PdfValueTD::kRef) out.insert({e.ref.objectNumber, e.ref.generation});
  return out;
}

}  // namespace

int32_t Pdf_FieldKindOf(const PdfValueTD& ft, int32_t ff, bool hasFT) {
  if (!hasFT || ft.kind != PdfValueTD::kName) return PDF_FIELD_NONE;
  if (ft.text == "Btn") {
    if (ff & 0x10000) return PDF_FIELD_PUSHBUTTON;
    if (ff & 0x8000) return PDF_FIELD_RADIO;
    return PDF_FIELD_CHECKBOX;
  }
  if (ft.text == "Ch") return PDF_FIELD_CHOICE;
  if (ft.text == "Tx") return PDF_FIELD_TEXT;
  if (ft.text == "Sig") return PDF_FIELD_SIGNATURE;
  return PDF_FIELD_NONE;
}

namespace {

int afReadForm(PdfDocTD* doc, const PdfRefTD& formRef);
int afReadPageForms(PdfDocTD* doc, int32_t flags);

}  // namespace

// A string or stream that did not decrypt while the form was read gives 1000; the fields
// read stay.
int Pdf_ReadAcroForm(PdfDocTD* doc, const PdfRefTD& formRef) {
  const int32_t failures = doc->decryptFailures;
  const int rc = afReadForm(doc, formRef);
  return rc == 0 && doc->decryptFailures != failures ? kPdfBadValue : rc;
}

namespace {

int afReadForm(PdfDocTD* doc, const PdfRefTD& formRef) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  PdfValueTD form;
  if (int rc = Pdf_ReadObjectTree(doc, formRef, form)) return rc;
  if (form.kind != PdfValueTD::kDict) return kPdfBadValue;
  // The catalog stands for a direct form dictionary.
  if (formRef.objectNumber == doc->rootRef.objectNumber && form.find("AcroForm")) {
    PdfValueTD inner = *form.find("AcroForm");
    form = std::move(inner);
  }
  AfReader r{doc, forms};
  if (const PdfValueTD* da = form.find("DA")) {
    PdfValueTD v;
    if (r.resolve(da, v) && v.kind == PdfValueTD::kString) {
      forms.formDAPresent = 1;
      Pdf_ParseDefaultAppearance(v.text, forms.formDA);
    }
  }
  if (const PdfValueTD* sf = form.find("SigFlags")) forms.sigFlags = sf->toInt(0);
  if (const PdfValueTD* na = form.find("NeedAppearances")) forms.needAppearances = na->kind == PdfValueTD::kBool && na->number;
  // /DR through the token readers of the font table.
  if (form.find("DR")) {
    std::istream* s0 = doc->stream;
    const int64_t back = Pdf_TellStream(s0);
    const PdfRefTD saved = doc->currentObject;
    if (Pdf_SeekObject(doc, formRef.objectNumber, formRef.generation) == 0) {
      const bool inCatalog = formRef.objectNumber == doc->rootRef.objectNumber;
      auto scanForm = [&](PdfDocTD* d) {
        return Pdf_ScanDictionary(d, [&](const std::string& key) -> int {
          if (key != "DR") return kPdfSkipValue;
          afReadFormResources(d, forms);
          return 0;
        });
      };
      if (inCatalog) {
        Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
          if (key != "AcroForm") return kPdfSkipValue;
          Pdf_ResolveAndCall(doc, scanForm);
          return 0;
        });
      } else {
        scanForm(doc);
      }
      Pdf_EndObjectRead(doc, back);
    }
    doc->currentObject = saved;
  }
  // The field tree, breadth first; every object once.
  PdfValueTD fields;
  if (const PdfValueTD* f = form.find("Fields")) {
    if (int rc = Pdf_ResolveValue(doc, *f, fields)) return rc;
  }
  if (fields.kind != PdfValueTD::kArray) return 0;
  std::deque<AfNode> work;
  auto root = std::make_shared<AfInherited>();
  for (const auto& e : fields.items)
    if (e.kind == PdfValueTD::kRef && e.ref.objectNumber > 0) work.push_back({e.ref, root});
  AfRefSet visited;
  while (!work.empty() && forms.fields.size() < kPdfMaxFields) {
    AfNode node = work.front();
    work.pop_front();
    if (node.depth > kAfMaxDepth) continue;
    if (!visited.insert({node.ref.objectNumber, node.ref.generation}).second) continue;
    PdfValueTD d;
    if (int rc = Pdf_ReadObjectTree(doc, node.ref, d)) return rc;
    if (d.kind == PdfValueTD::kArray) {
      // An array object standing for fields.
      std::vector<PdfRefTD> refs;
      afNeighbours(d, refs);
      for (const auto& ref : refs) work.push_back({ref, node.inherited, node.depth + 1});
      continue;
    }
    if (d.kind != PdfValueTD::kDict) continue;
    auto inh = std::make_shared<AfInherited>(*node.inherited);
    for (auto [key, slot] : {std::pair<const char*, PdfValueTD*>{"FT", &inh->FT}, {"Ff", &inh->Ff}, {"V", &inh->V},
                             {"DV", &inh->DV}, {"DA", &inh->DA}, {"Q", &inh->Q}, {"Opt", &inh->Opt},
                             {"MaxLen", &inh->MaxLen}})
      if (const PdfValueTD* p = d.find(key)) *slot = *p;
    const std::string partial = r.bytes(d.find("T"));
    if (!partial.empty()) {
      std::string shown = partial, dot = ".";
      Pdf_ConvertTextString(doc, shown, "");
      Pdf_ConvertTextString(doc, dot, "");
      inh->fullName = node.inherited->fullName.empty() ? shown : node.inherited->fullName + dot + shown;
      if (inh->fullName.size() > kAfMaxFullName)
        Pdf_CutText(inh->fullName, kAfMaxFullName, doc->codeSetName.empty() || doc->codeSetName.find("16") != std::string::npos,
                    doc->options.byteOrder > 0);
    }
    // Kids with a name are fields; the others are this field's widgets.
    std::vector<std::pair<PdfRefTD, PdfValueTD>> widgets;
    std::vector<PdfRefTD> childFields;
    PdfValueTD kids;
    if (const PdfValueTD* k = d.find("Kids")) Pdf_ResolveValue(doc, *k, kids);
    for (const auto& kid : kids.items) {
      if (kid.kind != PdfValueTD::kRef || kid.ref.objectNumber < 1) continue;
      if (visited.count({kid.ref.objectNumber, kid.ref.generation})) continue;
      PdfValueTD kd;
      if (Pdf_ReadObjectTree(doc, kid.ref, kd) != 0 || kd.kind != PdfValueTD::kDict) continue;
      if (kd.find("T") || (kd.find("Kids") && !kd.find("Subtype"))) {
        childFields.push_back(kid.ref);
      } else {
        // A widget is read once, for the first field that lists it.
        visited.insert({kid.ref.objectNumber, kid.ref.generation});
        widgets.emplace_back(kid.ref, std::move(kd));
      }
    }
    forms.fields.emplace_back();
    PdfFieldEntryTD& e = forms.fields.back();
    e.head.kind = PDF_FIELD_NONE;
    e.head.objectNumber = node.ref.objectNumber;
    e.head.generation = node.ref.generation;
    const bool terminal = childFields.empty();
    if (terminal) {
      if (widgets.empty()) widgets.emplace_back(node.ref, d);
      if (int rc = r.field(e, d, *inh, widgets)) return rc;
    }
    for (const auto& ref : childFields) work.push_back({ref, inh, node.depth + 1});
  }
  return 0;
}

}  // namespace

int Pdf_FindFontByName(PdfDocTD* doc, const std::string& name, int32_t& index) {
  index = -1;
  if (name.empty()) return PDF_ERR_PAGE;
  PdfFormsTD& forms = Pdf_Forms(doc);
  auto dr = forms.drFonts.find(name);
  if (dr != forms.drFonts.end()) {
    index = dr->second;
    return 0;
  }
  PdfFontListTD& list = Pdf_Fonts(doc);
  for (size_t i = 0; i < list.fonts.size(); ++i) {
    const PdfFontEntryTD& f = *list.fonts[i];
    if ((!f.resourceName.empty() && f.resourceName == name) || (!f.baseFont.empty() && f.baseFont == name)) {
      index = static_cast<int32_t>(i);
      return 0;
    }
  }
  // The letters of the name in order within a standard font's name: Helv, HeBo.
  const size_t n = std::min<size_t>(list.fonts.size(), kPdfStandardFontCount);
  for (size_t i = 0; i < n; ++i) {
    const std::string& b = list.fonts[i]->baseFont;
    size_t at = 0;
    for (char c : name) {
      at = b.find(c, at);
      if (at == std::string::npos) break;
      ++at;
    }
    if (at != std::string::npos) {
      index = static_cast<int32_t>(i);
      return 0;
    }
  }
  return PDF_ERR_PAGE;
}

int Pdf_ConvertFieldText(PdfDocTD* doc, std::string& text, int32_t fontIndex) {
  if (int rc = Pdf_ConvertFieldTextBuffer(doc, text, fontIndex)) return rc;
  // Field strings hold at most 127 bytes, cut on a whole character.
  const bool utf16 = doc->codeSetName.empty() || doc->codeSetName.find("16") != std::string::npos;
  Pdf_CutText(text, kAfMaxFieldString, utf16, doc->options.byteOrder > 0);
  return 0;
}

int Pdf_ConvertFieldTextBuffer(PdfDocTD* doc, std::string& text, int32_t fontIndex) {
  if (text.empty()) return 0;
  const unsigned char b0 = static_cast<unsigned char>(text[0]);
  const unsigned char b1 = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  const bool utf16 = (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE);
  PdfFontEntryTD* f = Pdf_FontAt(doc, fontIndex);
  // Bytes in a composite font's own encoding go through its converter.
  if (!utf16 && f && f->kind == 1) {
    PdfTextRunRecTD run;
    run.codes = text;
    run.state.fontIndex = fontIndex;
    std::strncpy(run.state.encodingName, f->encodingName.c_str(), sizeof run.state.encodingName - 1);
    std::strncpy(run.state.languageName, doc->languageName.c_str(), sizeof run.state.languageName - 1);
    if (Pdf_ConvertRunText(doc, run) == 1 && !run.text.empty()) {
      text = run.text;
      return 0;
    }
  }
  return Pdf_ConvertFieldString(doc, text, "", f ? f->textMethod : 0);
}

void Pdf_CollectPageFields(PdfDocTD* doc, const PdfRefTD& page) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  const auto annots = afPageAnnotRefs(doc, page);
  for (size_t j = 0; j < forms.fields.size(); ++j) {
    PdfFieldEntryTD& f = forms.fields[j];
    const int32_t index = static_cast<int32_t>(j);
    if (f.head.kind == PDF_FIELD_SIGNATURE) {
      auto* s = static_cast<PdfSignatureTD*>(f.head.kinds[PDF_FSLOT_SIGNATURE]);
      const bool here = s->onPage ? Pdf_RefEquals(s->ref, page) : annots.count({s->ref.objectNumber, s->ref.generation}) != 0;
      if (here) forms.pageFields.push_back(index);
      continue;
    }
    // One entry a field and page, however many of its widgets lie there.
    bool listed = false;
    afForKids(f, [&](auto& kids) {
      for (const auto& k : kids)
        if (!listed && afKidOnPage(forms, k, page, annots)) listed = true;
    });
    if (listed) forms.pageFields.push_back(index);
  }
}

void Pdf_SortPageFields(PdfDocTD* doc, std::vector<int32_t>& list, int32_t a, int32_t b) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  if (a >= b) return;
  std::stable_sort(list.begin() + a, list.begin() + b + 1, [&](int32_t x, int32_t y) {
    float lx = 0, ly = 0;
    const float tx = afSortTop(forms.fields[static_cast<size_t>(x)], lx);
    const float ty = afSortTop(forms.fields[static_cast<size_t>(y)], ly);
    if (tx != ty) return tx > ty;
    return lx < ly;
  });
}

int Pdf_ConvertFieldTexts(PdfDocTD* doc) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  for (int32_t index : forms.pageFields) {
    PdfFieldEntryTD& f = forms.fields[static_cast<size_t>(index)];
    if (f.converted || !f.attrs) continue;
    int32_t font = -1;
    if (f.attrs->daPresent) {
      if (int rc = Pdf_FindFontByName(doc, f.attrs->DA.fontName, font)) return rc;
      f.attrs->DA.fontIndex = font;
    } else if (forms.formDAPresent) {
      if (int rc = Pdf_FindFontByName(doc, forms.formDA.fontName, font)) return rc;
    } else if (forms.drEnd > forms.drFirst) {
      font = forms.drFirst;
    }
    // Names and captions are strings (cut); values, options and descriptions whole.
    auto conv = [&](std::string& s, int32_t withFont) { return Pdf_ConvertFieldText(doc, s, withFont); };
    auto convWhole = [&](std::string& s, int32_t withFont) { return Pdf_ConvertFieldTextBuffer(doc, s, withFont); };
    auto convAttrs = [&](PdfWidgetTD& w, int32_t withFont) -> int {
      for (std::string* s : {&w.T, &w.TU})
        if (int rc = conv(*s, withFont)) return rc;
      for (auto& a : w.actions)
        if (int rc = convWhole(a.text, withFont)) return rc;
      return 0;
    };
    if (int rc = convAttrs(*f.attrs, font)) return rc;
    switch (f.head.kind) {
      case PDF_FIELD_CHECKBOX: {
        auto* r = static_cast<PdfCheckBoxTD*>(f.head.kinds[PDF_FSLOT_CHECKBOX]);
        if (int rc = convWhole(r->V, font)) return rc;
        break;
      }
      case PDF_FIELD_RADIO: {
        auto* r = static_cast<PdfRadioTD*>(f.head.kinds[PDF_FSLOT_RADIO]);
        if (int rc = convWhole(r->V, font)) return rc;
        break;
      }
      case PDF_FIELD_CHOICE: {
        auto* r = static_cast<PdfChoiceTD*>(f.head.kinds[PDF_FSLOT_CHOICE]);
        for (std::string* s : {&r->V, &r->DV})
          if (int rc = convWhole(*s, font)) return rc;
        for (auto& o : r->options)
          if (int rc = convWhole(o.text, font)) return rc;
        break;
      }
      case PDF_FIELD_TEXT: {
        auto* r = static_cast<PdfTextFieldTD*>(f.head.kinds[PDF_FSLOT_TEXT]);
        for (std::string* s : {&r->V, &r->DV})
          if (int rc = convWhole(*s, font)) return rc;
        break;
      }
      case PDF_FIELD_SIGNATURE: {
        // The signature bytes stay as stored.
        auto* r = static_cast<PdfSignatureTD*>(f.head.kinds[PDF_FSLOT_SIGNATURE]);
        for (std::string* s : {&r->Name, &r->Location, &r->ContactInfo})
          if (int rc = conv(*s, font)) return rc;
        if (int rc = convWhole(r->Reason, font)) return rc;
        break;
      }
      default:
        break;
    }
    int rc = 0;
    afForKids(f, [&](auto& kids) {
      int32_t current = font;
      for (auto& k : kids) {
        if (rc) return;
        if (k.attrs.daPresent) {
          int32_t kf = -1;
          if ((rc = Pdf_FindFontByName(doc, k.attrs.DA.fontName, kf)) != 0) return;
          k.attrs.DA.fontIndex = kf;
          current = kf;
        }
        rc = convAttrs(k.attrs, current);
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, PdfPushButtonKidTD>) {
          for (std::string* s : {&k.caption, &k.downCaption, &k.rolloverCaption})
            if (!rc) rc = conv(*s, current);
        }
      }
    });
    if (rc) return rc;
    // Marked only once every text of the field is converted.
    f.converted = true;
  }
  return 0;
}

void Pdf_MovePageWidgetsFirst(PdfDocTD* doc, PdfFieldEntryTD& field) {
  auto it = doc->pageTable.find(doc->currentPage);
  if (it == doc->pageTable.end()) return;
  const PdfRefTD page = it->second;
  PdfFormsTD& forms = Pdf_Forms(doc);
  std::set<std::pair<int32_t, int32_t>> annots;
  for (const auto& a : forms.annots) annots.insert({a.head.objectNumber, a.head.generation});
  if (annots.empty()) annots = afPageAnnotRefs(doc, page);
  afForKids(field, [&](auto& kids) {
    // Stable: the page's widgets first in their order, then the others in theirs.
    std::stable_partition(kids.begin(), kids.end(), [&](const auto& k) { return afKidOnPage(forms, k, page, annots); });
  });
}

void Pdf_FreeFields(PdfDocTD* doc) {
  if (!doc->forms) return;
  doc->forms->fields.clear();
  doc->forms->pageFields.clear();
  doc->forms->documentAppearances.clear();
  doc->forms->drFonts.clear();
  doc->forms->drFirst = doc->forms->drEnd = 0;
  doc->forms->formDAPresent = 0;
  doc->forms->formDA = PdfDefaultAppearanceTD{};
}

int Pdf_ReadPageForms(PdfDocTD* doc, int32_t flags) {
  // Strings and streams that do not decrypt are read as stored; the page then gives 1000.
  const int32_t failures = doc->decryptFailures;
  const int rc = afReadPageForms(doc, flags);
  return rc == 0 && doc->decryptFailures != failures ? kPdfBadValue : rc;
}

namespace {

int afReadPageForms(PdfDocTD* doc, int32_t flags) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  forms.annots.clear();
  forms.pageFields.clear();
  forms.pageAppearances.clear();
  forms.page = doc->pageContent.get();
  auto it = doc->pageTable.find(doc->currentPage);
  if (it == doc->pageTable.end()) return 0;
  const PdfRefTD page = it->second;
  int rc = 0;
  if (flags & 0x50) {
    rc = Pdf_ReadPageAnnots(doc, page);
    Pdf_DecorateTextRuns(doc);
    if (forms.annots.size() > 1 && doc->options.flags < 0x10000000u)
      Pdf_SortAnnots(forms.annots, 0, static_cast<int32_t>(forms.annots.size()) - 1);
  }
  if (flags & 0x20) {
    Pdf_CollectPageFields(doc, page);
    if (forms.pageFields.size() > 1)
      Pdf_SortPageFields(doc, forms.pageFields, 0, static_cast<int32_t>(forms.pageFields.size()) - 1);
    if (int c = Pdf_ConvertFieldTexts(doc)) return c;
  }
  return rc;
}

}  // namespace

int32_t Pdf_FormItemCount(PdfDocTD* doc) {
  if (!doc->forms || doc->forms->appearanceDepth || doc->forms->page != doc->pageContent.get()) return 0;
  int32_t n = 0;
  for (const auto& a : doc->forms->annots)
    if (a.common) ++n;
  return n + static_cast<int32_t>(doc->forms->pageFields.size());
}

bool Pdf_FillFormItem(PdfDocTD* doc, int32_t i, PdfItemTD& item) {
  if (!doc->forms || doc->forms->appearanceDepth || i < 0) return false;
  if (doc->forms->page != doc->pageContent.get()) return false;
  PdfFormsTD& forms = *doc->forms;
  for (const auto& a : forms.annots) {
    if (!a.common) continue;
    if (i-- == 0) {
      item.kind = PDF_ITEM_ANNOT;
      item.body.annot = a.head;
      return true;
    }
  }
  if (static_cast<size_t>(i) >= forms.pageFields.size()) return false;
  PdfFieldEntryTD& f = forms.fields[static_cast<size_t>(forms.pageFields[static_cast<size_t>(i)])];
  Pdf_MovePageWidgetsFirst(doc, f);
  item.kind = PDF_ITEM_FIELD;
  item.body.field = f.head;
  return true;
}
