// Annotations of a page: the /Annots dictionaries read into subtype records, their
// appearance streams interpreted into display items, text decoration by strike-out
// and underline marks, reading order and release.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "content.h"
#include "fonts.h"
#include "forms.h"
#include "image.h"

namespace {

// Compared with the size of the whole forms.annots list rather than with the count from one page;
// Pdf_ReadPageAnnots stops at the limit and still returns 0.
constexpr size_t kAnMaxAnnots = 100000;
// Counts the calls to Pdf_GetContent in Pdf_ReadAppearanceStream, skipped items included, so the
// loop ends even if no end item comes.
constexpr size_t kAnMaxItems = 1 << 20;

struct AnSubtypeName {
  const char* name;
  int32_t code;
};
// Movie and RichMedia share code 4 and so take the same case in Pdf_ReadAnnotation. StrikeOut to
// Squiggly must stay consecutive and in this order, since the markup value is looked up by the
// distance from StrikeOut.
const AnSubtypeName kAnSubtypes[] = {
    {"Popup", 1},      {"Sound", 2},      {"3D", 3},         {"Movie", 4},         {"RichMedia", 4},
    {"Text", 5},       {"FreeText", 6},   {"Stamp", 7},      {"FileAttachment", 8}, {"Line", 9},
    {"Square", 10},    {"Circle", 11},    {"StrikeOut", 12}, {"Highlight", 13},    {"Underline", 14},
    {"Squiggly", 15},  {"Link", 16},      {"Polygon", 17},   {"PolyLine", 18},     {"Caret", 19},
    {"Screen", 20},    {"PrinterMark", 21}, {"TrapNet", 22}, {"Watermark", 23},    {"Ink", 24},
    {"Trapping", 25},  {"Widget", 26},
};

// The code is the position in the table plus one, so "Circle" gives 3. "None" gives 0 and an
// unknown name -1, which lets the caller tell a deliberate blank from a name to pass over.
int32_t anLineEnding(const std::string& n) {
  static const char* names[] = {"Butt", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow",
                                "ROpenArrow", "RClosedArrow", "Slash"};
  for (int i = 0; i < 9; ++i)
    if (n == names[i]) return i + 1;
  return n == "None" ? 0 : -1;
}

// Fills up to two slots from a single name or an array. "None" uses up a slot without writing it,
// while an unknown name uses none: [None OpenArrow] leaves slots[0] as it was and sets slots[1] to
// 5.
void anLineEndings(const PdfValueTD& v, int32_t slots[2]) {
  std::vector<const PdfValueTD*> names;
  if (v.kind == PdfValueTD::kName) names.push_back(&v);
  else
    for (const auto& e : v.items) names.push_back(&e);
  int slot = 0;
  for (const PdfValueTD* n : names) {
    if (slot >= 2) break;
    if (n->kind != PdfValueTD::kName) continue;
    const int32_t code = anLineEnding(n->text);
    if (code < 0) continue;
    if (code > 0) slots[slot] = code;
    ++slot;
  }
}

void anQuads(const PdfValueTD& v, std::vector<PdfQuadTD>& out) {
  const std::vector<float> n = Pdf_ValueNumbers(v);
  // Eight numbers make one quad and an incomplete tail is dropped: 20 numbers give two quads and
  // the last four are ignored.
  for (size_t i = 0; i + 8 <= n.size(); i += 8) {
    PdfQuadTD q;
    std::copy(n.begin() + static_cast<long>(i), n.begin() + static_cast<long>(i) + 8, q.p);
    out.push_back(q);
  }
}

// x y pairs of an array, nested arrays (ink paths) joined.
void anPoints(const PdfValueTD& v, std::vector<float>& out, std::vector<int32_t>* starts) {
  if (v.kind != PdfValueTD::kArray) return;
  bool nested = false;
  for (const auto& e : v.items)
    if (e.kind == PdfValueTD::kArray) {
      nested = true;
      // The start is an index in points, not in floats. After a first path of three pairs, out
      // holds six floats and the second path starts at 3.
      if (starts) starts->push_back(static_cast<int32_t>(out.size() / 2));
      const std::vector<float> n = Pdf_ValueNumbers(e);
      // Clearing the lowest bit drops an unpaired last number, so five numbers add four. This
      // keeps out even in length, which the halving for the path starts relies on.
      out.insert(out.end(), n.begin(), n.begin() + static_cast<long>(n.size() & ~size_t(1)));
    }
  // Once an inner array has been found, loose numbers beside it are not read; a flat array is
  // taken as one run of pairs and adds no start.
  if (!nested) {
    const std::vector<float> n = Pdf_ValueNumbers(v);
    out.insert(out.end(), n.begin(), n.begin() + static_cast<long>(n.size() & ~size_t(1)));
  }
}

// Typed access to the entries of one dictionary. It also serves for dictionaries nested in an
// annotation, where ref still names the annotation itself.
struct AnReader {
  PdfDocTD* doc;
  PdfRefTD ref;
  // Held by reference, so the dictionary must outlive the reader and must not be overwritten while
  // the reader is in use.
  const PdfValueTD& d;

  // Follows a reference and reports a missing, unresolvable or null entry as false. A missing key
  // leaves out untouched, so a reused value may still hold the previous entry and the result has
  // to be tested before out is read.
  bool get(const char* key, PdfValueTD& out) const {
    const PdfValueTD* p = d.find(key);
    return p && Pdf_ResolveValue(doc, *p, out) == 0 && out.kind != PdfValueTD::kNull;
  }
  std::string text(const char* key) const {
    PdfValueTD v;
    std::string out;
    if (get(key, v)) Pdf_ConvertedText(doc, v, out);
    return out;
  }
  std::string bytes(const char* key) const {
    PdfValueTD v;
    std::string out;
    if (get(key, v)) Pdf_ValueBytes(v, out);
    return out;
  }
  // A value of another kind gives an empty string, just as a missing key does.
  std::string name(const char* key) const {
    PdfValueTD v;
    if (get(key, v) && v.kind == PdfValueTD::kName) return v.text;
    return {};
  }
  bool colour(const char* key, PdfColorTD& c) const {
    PdfValueTD v;
    return get(key, v) && Pdf_ColourFromArray(v, c) == 0;
  }
  // Without the entry, out keeps the values it had, so the record's defaults stand.
  void rect(const char* key, float* out) const {
    PdfValueTD v;
    if (get(key, v)) Pdf_RectFromValue(v, out, 4);
  }

  // Reads the entries shared by the subtypes that have a record. A non-zero result passes through
  // Pdf_ReadAnnotation and ends the reading of the page's remaining annotations.
  int common(PdfAnnotCommonTD& c, PdfFormsTD& forms) {
    PdfValueTD v;
    if (get("F", v)) c.flags = v.toInt(0);
    if (get("Rotate", v)) c.rotation = v.toInt(0);
    if (get("CA", v) && v.isNumber()) c.opacity = v.toFloat();
    if (get("DA", v) && v.kind == PdfValueTD::kString) Pdf_ParseTextStyle(doc, v.text, c.textStyle);
    if (get("Border", v)) Pdf_BorderFromArray(v, c.border);
    // Read after /Border into the same structure, so what the style dictionary sets replaces what
    // the array gave.
    if (get("BS", v)) Pdf_BorderFromStyle(v, c.border);
    rect("Rect", c.rect);
    if (colour("C", c.colour)) c.colourGiven = 1;
    c.modDate = bytes("M");
    c.title = text("T");
    c.appearanceState = name("AS");
    c.contents = text("Contents");
    c.subject = text("Subj");
    c.richContents = text("RC");
    c.name = bytes("NM");
    c.defaultStyle = text("DS");
    c.creationDate = bytes("CreationDate");
    // Looked up without resolving, because the reference itself is kept in the record; a popup
    // written directly in the dictionary is not read.
    if (const PdfValueTD* p = d.find("Popup"); p && p->kind == PdfValueTD::kRef) {
      c.popup.ref = p->ref;
      PdfValueTD pd;
      if (Pdf_ReadObjectTree(doc, p->ref, pd) == 0 && pd.kind == PdfValueTD::kDict) {
        const PdfValueTD* t = pd.find("Type");
        const PdfValueTD* st = pd.find("Subtype");
        // A reference to something that names itself as another type is an error for the whole
        // annotation, whereas a missing /Type or /Subtype is accepted.
        if ((t && !t->isName("Annot")) || (st && !st->isName("Popup"))) return kPdfBadValue;
        if (const PdfValueTD* r = pd.find("Rect")) Pdf_RectFromValue(*r, c.popup.rect, 4);
        if (const PdfValueTD* f = pd.find("F")) c.popup.flags = f->toInt(0);
        const PdfValueTD* o = pd.find("Open");
        c.popup.open = !(o && o->kind == PdfValueTD::kBool && o->number == 0);
      }
    }
    if (const PdfValueTD* ap = d.find("AP")) {
      PdfValueTD apd;
      if (Pdf_ResolveValue(doc, *ap, apd) == 0 && apd.kind == PdfValueTD::kDict) {
        // The order must match the keys N, R and D in Pdf_ReadAppearanceDict, which pairs them by
        // index.
        std::vector<APInfoTD>* lists[3] = {&c.normal, &c.rollover, &c.down};
        // With /AS only the appearance of that state is interpreted.
        std::string state = c.appearanceState;
        if (int rc = Pdf_ReadAppearanceDict(doc, apd, lists, forms.pageAppearances, state.empty() ? nullptr : &state))
          return rc;
      }
    }
    return 0;
  }

  // /A and /Dest of a link through the outline reader's action and destination.
  void linkAction(PdfAnnotCommonTD& c) {
    // An annotation written directly in /Annots has the reference 0 0, so there is no object to
    // seek to and its action stays as constructed.
    if (ref.objectNumber < 1) return;
    std::istream* s0 = doc->stream;
    // This scan reads from the document's stream, so the position and the current object are kept
    // and put back for whoever was reading before.
    const int64_t back = Pdf_TellStream(s0);
    const PdfRefTD saved = doc->currentObject;
    if (Pdf_SeekObject(doc, ref.objectNumber, ref.generation)) return;
    Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
      if (key == "A") {
        Pdf_ReadAction(doc, c.action, 0);
        return 0;
      }
      if (key == "Dest") {
        // The type is set only if no action has given one yet, so a destination read after /A
        // leaves that action's type alone.
        if (c.action.type == 0) c.action.type = 1;
        Pdf_ReadDestinationValue(doc, c.action.dest);
        return 0;
      }
      return kPdfSkipValue;
    });
    Pdf_EndObjectRead(doc, back);
    doc->currentObject = saved;
  }
};

// The record frees its action's buffers when the last holder lets it go.
template <class T>
T* anMake(PdfAnnotEntryTD& e, int slot) {
  // The deleter goes with the shared record, so copies of the entry share one record and the
  // action buffers are freed once.
  std::shared_ptr<T> rec(new T(), [](T* p) {
    Pdf_FreeActionBuffers(p->common.action);
    delete p;
  });
  T* p = rec.get();
  e.record = rec;
  // This pointer and e.common do not own anything: they point into the record and hold as long as
  // e.record does, also when the entry is copied as the list grows. Slot and type belong together,
  // since readers cast the slot back to T.
  e.head.subtypes[slot] = p;
  e.common = &p->common;
  return p;
}

float anTop(const PdfAnnotEntryTD& e) { return e.common ? e.common->rect[3] : 0; }
float anLeft(const PdfAnnotEntryTD& e) { return e.common ? e.common->rect[0] : 0; }

// A box as the page reader keeps it (y up), for the top-left mapping of the items.
PdfPageInfoTD anBoxInfo(const float box[4]) {
  // Opposite corners may come in either order: {100, 50, 0, 0} becomes {0, 0, 100, 50}. All six
  // boxes get the same values, so it does not matter which of them the content code consults, and
  // a square counts as portrait.
  PdfPageInfoTD info{};
  const float x1 = std::min(box[0], box[2]), x2 = std::max(box[0], box[2]);
  const float y1 = std::min(box[1], box[3]), y2 = std::max(box[1], box[3]);
  for (float* b : {info.visibleBox, info.mediaBox, info.cropBox, info.bleedBox, info.trimBox, info.artBox}) {
    b[0] = x1;
    b[1] = y1;
    b[2] = x2;
    b[3] = y2;
  }
  info.portrait = (y2 - y1) >= (x2 - x1);
  return info;
}

}  // namespace

// The item list is owned through a raw pointer that is set by both constructors, which is why
// copying and destruction use it without a null check.
APInfoTD::APInfoTD() : items(new std::vector<PdfItemTD>()) {}
// Gives the copy a list of its own. Pdf_ReadAppearanceDict stores its local record by copying, and
// a shared pointer would be deleted twice.
APInfoTD::APInfoTD(const APInfoTD& o)
    : state(o.state), items(new std::vector<PdfItemTD>(*o.items)), stateName(o.stateName) {
  std::copy(o.BBox, o.BBox + 4, BBox);
  std::copy(o.Matrix, o.Matrix + 6, Matrix);
}
// Copies into the list already owned instead of replacing the pointer, so nothing has to be freed.
APInfoTD& APInfoTD::operator=(const APInfoTD& o) {
  if (this == &o) return *this;
  state = o.state;
  std::copy(o.BBox, o.BBox + 4, BBox);
  std::copy(o.Matrix, o.Matrix + 6, Matrix);
  *items = *o.items;
  stateName = o.stateName;
  return *this;
}
APInfoTD::~APInfoTD() { delete items; }

// Creates the forms data on first use. Code that must not create it, such as Pdf_FreeAnnots, tests
// doc->forms directly.
PdfFormsTD& Pdf_Forms(PdfDocTD* doc) {
  if (!doc->forms) doc->forms = std::make_shared<PdfFormsTD>();
  return *doc->forms;
}

// The comparison is exact, case included. An unknown name gives 0, and Pdf_ReadAnnotation then
// keeps an entry without a record.
int32_t Pdf_AnnotSubtypeKind(const std::string& name) {
  for (const auto& s : kAnSubtypes)
    if (name == s.name) return s.code;
  return 0;
}

// Runs the stream through the page interpreter and copies the resulting items into out. The
// interpreter works on the document's current page, so that page is swapped out first and restored
// on the way out. An object that is not a stream is no error and gives no items.
int Pdf_ReadAppearanceStream(PdfDocTD* doc, const PdfRefTD& stream, APInfoTD& out,
                             std::vector<std::shared_ptr<PdfPageContentTD>>& owner) {
  PdfValueTD dict;
  if (int rc = Pdf_ReadObjectTree(doc, stream, dict)) return rc;
  if (dict.kind != PdfValueTD::kDict || !dict.isStream) return 0;
  // The box and matrix are read before the data, so they are kept even when the stream cannot be
  // decoded.
  if (const PdfValueTD* b = dict.find("BBox")) {
    PdfValueTD bv;
    if (Pdf_ResolveValue(doc, *b, bv) == 0) Pdf_RectFromValue(bv, out.BBox, 4);
  }
  if (const PdfValueTD* m = dict.find("Matrix")) {
    PdfValueTD mv;
    if (Pdf_ResolveValue(doc, *m, mv) == 0) Pdf_RectFromValue(mv, out.Matrix, 6);
  }
  PdfBufferTD data{};
  // An undecodable stream leaves the appearance without items.
  if (Pdf_ReadStreamObject(doc, stream.objectNumber, stream.generation, &data) != 0 || data.length <= 0) {
    Pdf_FreeBuffer(&data);
    return 0;
  }
  // The page's lists, graphics state and coordinates are set aside for the appearance.
  std::shared_ptr<PdfPageContentTD> saved = doc->pageContent;
  const PdfPageInfoTD savedInfo = doc->pageInfo;
  std::vector<PdfRefTD> savedRefs;
  // The swap leaves contentRefs empty for the appearance; swapping again at the end restores the
  // page's list and discards what was gathered meanwhile.
  savedRefs.swap(doc->contentRefs);
  const int32_t savedNext = doc->nextContent;
  const int32_t savedDepth = doc->formDepth;
  auto ap = std::make_shared<PdfPageContentTD>();
  ap->reset();
  if (saved) {
    ap->formExclusion = saved->formExclusion;
    // Clears bits 0x10, 0x20 and 0x40 and keeps the rest, so 0x53 becomes 0x03. Pdf_ReadAnnotation
    // tests two of these bits.
    ap->pageFlags = saved->pageFlags & ~0x70;
    ap->transformMode = false;
  }
  // The offset sets the owner number apart from plain object numbers below 0x40000000: stream
  // object 12 becomes 0x4000000C.
  ap->resourceOwner = stream.objectNumber + 0x40000000;
  int rc = 0;
  // Pdf_InterpretContent and Pdf_GetContent are given no page, only the document, so these fields
  // have to be switched before either is called.
  doc->pageContent = ap;
  doc->pageInfo = anBoxInfo(out.BBox);
  doc->formDepth = 0;
  doc->nextContent = 0;
  bool ownResources = false;
  {
    std::istream* s0 = doc->stream;
    const int64_t back = Pdf_TellStream(s0);
    const PdfRefTD savedObject = doc->currentObject;
    // The stream's dictionary is scanned a second time here, now for the resources alone, which go
    // into the first level of the new content object.
    if (Pdf_SeekObject(doc, stream.objectNumber, stream.generation) == 0) {
      Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
        if (key != "Resources") return kPdfSkipValue;
        ownResources = true;
        Pdf_ReadResources(doc, ap->xobjects.front(), &ap->resources.front());
        return 0;
      });
      Pdf_EndObjectRead(doc, back);
    }
    doc->currentObject = savedObject;
  }
  // An appearance without /Resources borrows the first level of the page's. They are copied, so
  // changes made by the appearance's content do not replace the page's own entries.
  if (!ownResources && saved && !saved->xobjects.empty()) {
    ap->xobjects.front() = saved->xobjects.front();
    ap->resources.front() = saved->resources.front();
  }
  // Interpretation starts from the form matrix rather than from identity, so the item coordinates
  // already include it.
  std::copy(out.Matrix, out.Matrix + 6, ap->state().ctm);
  PdfFormsTD& forms = Pdf_Forms(doc);
  ++forms.appearanceDepth;
  // Whatever is thrown in this block becomes an error code, so the depth count and the page state
  // below are restored all the same.
  try {
    // A failure does not stop the collection: the items produced up to then are still copied and
    // rc is returned after the page is restored.
    rc = Pdf_InterpretContent(doc, &data);
    // Must come before the items are fetched, so that text still being gathered is among them.
    Pdf_FinishTextRuns(doc);
    int32_t index = 0;
    for (size_t n = 0; n < kAnMaxItems; ++n) {
      PdfItemTD item;
      if (Pdf_GetContent(doc, &item, &index) != 0) break;
      // The end kinds are tested before the range check, so they stop the loop whatever their
      // values are.
      if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
      if (item.kind < 1 || item.kind > 253) continue;
      // Reduces the rotation to less than 1800 either way, so 2700 becomes 900 and 1800 becomes 0.
      item.pageInfo.rotation %= 1800;
      // Puts in the box as the appearance gives it, not the ordered corners that anBoxInfo made
      // from it.
      std::copy(out.BBox, out.BBox + 4, item.pageInfo.visibleBox);
      out.items->push_back(item);
    }
  } catch (...) {
    rc = PDF_ERR_MEMORY;
  }
  --forms.appearanceDepth;
  Pdf_FreeBuffer(&data);
  // Keeps the content object alive after this function, even when rc is an error; for annotations
  // the owner is forms.pageAppearances, which Pdf_FreeAnnots clears.
  owner.push_back(ap);
  doc->pageContent = saved;
  doc->pageInfo = savedInfo;
  doc->contentRefs.swap(savedRefs);
  doc->nextContent = savedNext;
  doc->formDepth = savedDepth;
  return rc;
}

// Each of the three keys may hold a stream or a dictionary of states, directly or by reference.
// Null lists are allowed: the streams are still read, but their records are not stored. The first
// failing stream ends the reading.
int Pdf_ReadAppearanceDict(PdfDocTD* doc, const PdfValueTD& ap, std::vector<APInfoTD>* lists[3],
                           std::vector<std::shared_ptr<PdfPageContentTD>>& owner, std::string* stateNames) {
  static const char* keys[3] = {"N", "R", "D"};
  for (int k = 0; k < 3; ++k) {
    const PdfValueTD* e = ap.find(keys[k]);
    if (!e) continue;
    if (e->kind == PdfValueTD::kRef) {
      // A stream, or a dictionary of states given by reference.
      PdfValueTD probe;
      // The reference does not say what it leads to, so the object is read first to tell a plain
      // dictionary from a stream.
      if (int rc = Pdf_ReadObjectTree(doc, e->ref, probe)) return rc;
      if (probe.kind == PdfValueTD::kDict && !probe.isStream) {
        // Puts the states back under their key as a direct dictionary, so the recursive call goes
        // to the state loop below and cannot come back here. Only lists[k] is passed on.
        PdfValueTD wrapped;
        wrapped.kind = PdfValueTD::kDict;
        wrapped.entries.emplace_back(keys[k], std::move(probe));
        std::vector<APInfoTD>* one[3] = {nullptr, nullptr, nullptr};
        one[k] = lists[k];
        if (int rc = Pdf_ReadAppearanceDict(doc, wrapped, one, owner, stateNames)) return rc;
        continue;
      }
      APInfoTD info;
      if (int rc = Pdf_ReadAppearanceStream(doc, e->ref, info, owner)) return rc;
      if (lists[k]) lists[k]->push_back(info);
      continue;
    }
    if (e->kind != PdfValueTD::kDict) continue;
    // Appearance states: /Off and the on states.
    for (const auto& st : e->entries) {
      if (st.second.kind != PdfValueTD::kRef) continue;
      APInfoTD info;
      info.stateName = st.first;
      // A state called "Off" gets 1, any other 0, so "Yes" is kept with state 0 and its own name.
      info.state = st.first == "Off" ? 1 : 0;
      if (int rc = Pdf_ReadAppearanceStream(doc, st.second.ref, info, owner)) return rc;
      if (lists[k]) lists[k]->push_back(info);
    }
  }
  (void)stateNames;
  return 0;
}

// Adds one entry to forms.annots for each call, even when the subtype is unknown or not read
// further, then fills in its record. The cases read the subtype's own entries and common() reads
// the shared ones.
int Pdf_ReadAnnotation(PdfDocTD* doc, const PdfRefTD& ref, const PdfValueTD& dict) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  PdfPageContentTD& page = Pdf_PageContent(doc);
  PdfAnnotEntryTD e;
  const PdfValueTD* st = dict.find("Subtype");
  e.head.kind = st && st->kind == PdfValueTD::kName ? Pdf_AnnotSubtypeKind(st->text) : 0;
  forms.annots.push_back(e);
  // The reference holds only while nothing is added to the list. The entry must also stay last,
  // because Pdf_ReadFileSpecName finds its target as the last annotation.
  PdfAnnotEntryTD& a = forms.annots.back();
  // With 0x40 set and 0x10 clear, links alone are read in full; other subtypes keep just their
  // kind, with no object number and no record.
  if ((page.pageFlags & 0x10) == 0 && (page.pageFlags & 0x40) && a.head.kind != PDF_ANNOT_LINK) return 0;
  a.head.objectNumber = ref.objectNumber;
  a.head.generation = ref.generation;
  AnReader r{doc, ref, dict};
  PdfValueTD v;
  switch (a.head.kind) {
    // These kinds keep their object number but get no record, so common stays null; Pdf_SortAnnots
    // places them last and Pdf_DecorateTextRuns passes over them.
    case PDF_ANNOT_NONE:
    case PDF_ANNOT_POPUP:
    case PDF_ANNOT_TRAPNET:
    case PDF_ANNOT_WIDGET:
      return 0;
    case PDF_ANNOT_TEXT: {
      auto* t = anMake<PdfAnnotTextTD>(a, PDF_SLOT_TEXT);
      t->open = r.get("Open", v) && v.kind == PdfValueTD::kBool && v.number != 0;
      if (r.get("Name", v) && v.kind == PdfValueTD::kName) t->icon = v.text;
      break;
    }
    case PDF_ANNOT_SOUND: {
      auto* t = anMake<PdfAnnotSoundTD>(a, PDF_SLOT_SOUND);
      t->icon = r.name("Name");
      break;
    }
    case PDF_ANNOT_FREETEXT: {
      auto* t = anMake<PdfAnnotFreeTextTD>(a, PDF_SLOT_FREETEXT);
      if (r.get("LE", v)) anLineEndings(v, t->lineEndings);
      r.rect("RD", t->rectDiff);
      if (r.get("CL", v)) t->callout = Pdf_ValueNumbers(v);
      t->intent = r.name("IT");
      break;
    }
    case PDF_ANNOT_STAMP:
      anMake<PdfAnnotStampTD>(a, PDF_SLOT_STAMP)->icon = r.name("Name");
      break;
    case PDF_ANNOT_FILE: {
      auto* t = anMake<PdfAnnotFileTD>(a, PDF_SLOT_FILE);
      t->icon = r.name("Name");
      if (const PdfValueTD* fs = dict.find("FS")) {
        if (fs->kind == PdfValueTD::kRef) t->fileSpec = fs->ref;
        // Gets the unresolved value, since the function needs the reference to list the file. Its
        // result is dropped, so an attachment whose data cannot be read is still kept as an
        // annotation.
        Pdf_ReadFileSpecName(doc, *fs);
      }
      break;
    }
    case PDF_ANNOT_LINE: {
      auto* t = anMake<PdfAnnotLineTD>(a, PDF_SLOT_LINE);
      if (r.colour("IC", t->interior)) t->interiorGiven = 1;
      if (r.get("L", v)) Pdf_RectFromValue(v, t->line, 4);
      if (r.get("LE", v)) anLineEndings(v, t->lineEndings);
      break;
    }
    case PDF_ANNOT_SQUARE:
    case PDF_ANNOT_CIRCLE: {
      auto* t = anMake<PdfAnnotShapeTD>(a, PDF_SLOT_SHAPE);
      t->shape = a.head.kind == PDF_ANNOT_SQUARE ? 1 : 2;
      if (r.colour("IC", t->interior)) t->interiorGiven = 1;
      r.rect("RD", t->rectDiff);
      break;
    }
    case PDF_ANNOT_STRIKEOUT:
    case PDF_ANNOT_HIGHLIGHT:
    case PDF_ANNOT_UNDERLINE:
    case PDF_ANNOT_SQUIGGLY: {
      auto* t = anMake<PdfAnnotMarkupTD>(a, PDF_SLOT_MARKUP);
      static const int32_t markup[4] = {1, 2, 3, 4};
      // Indexed by the distance from StrikeOut: Underline is two further on, so markup[2] gives 3.
      t->markup = markup[a.head.kind - PDF_ANNOT_STRIKEOUT];
      if (r.get("QuadPoints", v)) anQuads(v, t->quads);
      break;
    }
    case PDF_ANNOT_MOVIE:
      anMake<PdfAnnotMovieTD>(a, PDF_SLOT_MOVIE);
      break;
    case PDF_ANNOT_LINK: {
      auto* t = anMake<PdfAnnotLinkTD>(a, PDF_SLOT_LINK);
      const std::string h = r.name("H");
      if (h == "I") t->highlight = "Invert";
      else if (h == "N") t->highlight = "None";
      else if (h == "O") t->highlight = "Outline";
      else if (h == "P") t->highlight = "Push";
      t->invisibleRect = r.name("InvisibleRect") == "N";
      if (r.get("QuadPoints", v)) {
        std::vector<PdfQuadTD> q;
        anQuads(v, q);
        // A link keeps one quad, the first, even if /QuadPoints lists several.
        if (!q.empty()) t->quad = q.front();
      }
      r.linkAction(t->common);
      break;
    }
    case PDF_ANNOT_INK: {
      auto* t = anMake<PdfAnnotInkTD>(a, PDF_SLOT_INK);
      if (r.get("InkList", v)) anPoints(v, t->points, &t->pathStarts);
      break;
    }
    case PDF_ANNOT_TRAPPING:
      anMake<PdfAnnotTrappingTD>(a, PDF_SLOT_TRAPPING);
      break;
    case PDF_ANNOT_WATERMARK: {
      auto* t = anMake<PdfAnnotWatermarkTD>(a, PDF_SLOT_WATERMARK);
      if (r.get("FixedPrint", v) && v.kind == PdfValueTD::kDict) {
        if (const PdfValueTD* m = v.find("Matrix")) Pdf_RectFromValue(*m, t->matrix, 6);
        if (const PdfValueTD* h = v.find("H")) t->h = h->toFloat();
        if (const PdfValueTD* vv = v.find("V")) t->v = vv->toFloat();
      }
      break;
    }
    case PDF_ANNOT_3D:
      anMake<PdfAnnot3DTD>(a, PDF_SLOT_3D);
      break;
    case PDF_ANNOT_PRINTERMARK:
      anMake<PdfAnnotPrinterMarkTD>(a, PDF_SLOT_PRINTERMARK)->markName = r.name("MN");
      break;
    case PDF_ANNOT_SCREEN: {
      auto* t = anMake<PdfAnnotScreenTD>(a, PDF_SLOT_SCREEN);
      if (r.get("MK", v) && v.kind == PdfValueTD::kDict) {
        // mk refers to v, so the entries go into x; the icon fit reader below refers to x in turn
        // and needs y.
        AnReader mk{doc, ref, v};
        PdfValueTD x;
        if (mk.get("R", x)) t->chars.rotation = x.toInt(0);
        mk.colour("BC", t->chars.borderColour);
        mk.colour("BG", t->chars.backColour);
        t->chars.caption = mk.text("CA");
        t->chars.rolloverCaption = mk.text("RC");
        t->chars.downCaption = mk.text("AC");
        // The fallback of -1 makes a value without a number fail the lower bound, so the default
        // position stays; 9 is refused in the same way.
        if (mk.get("TP", x) && x.toInt(-1) >= 0 && x.toInt(-1) <= 7) t->chars.textPosition = x.toInt(0);
        const struct {
          const char* key;
          PdfImageTD& image;
          std::vector<uint8_t>& bytes;
        } icons[] = {{"RI", t->chars.rolloverIcon, t->chars.rolloverIconBytes},
                     {"IX", t->chars.downIcon, t->chars.downIconBytes},
                     {"I", t->chars.normalIcon, t->chars.normalIconBytes}};
        // Icons are read only when given by reference, each into the image and byte buffer paired
        // with its key.
        for (const auto& icon : icons)
          if (const PdfValueTD* ir = v.find(icon.key); ir && ir->kind == PdfValueTD::kRef)
            Pdf_ReadIconImage(doc, ir->ref, icon.image, icon.bytes);
        if (mk.get("IF", x) && x.kind == PdfValueTD::kDict) {
          AnReader fit{doc, ref, x};
          const std::string sw = fit.name("SW");
          // Decided by the first letter: B gives 1, S gives 2, N gives 3 and any other 0. A
          // missing name leaves the default.
          if (!sw.empty()) t->chars.iconFit.scaleWhen = sw[0] == 'B' ? 1 : sw[0] == 'S' ? 2 : sw[0] == 'N' ? 3 : 0;
          const std::string s = fit.name("S");
          if (s == "A") t->chars.iconFit.scaleType = 1;
          else if (s == "P") t->chars.iconFit.scaleType = 0;
          PdfValueTD y;
          if (fit.get("A", y)) Pdf_RectFromValue(y, t->chars.iconFit.position, 2);
          t->chars.iconFit.fitBounds = !(fit.get("FB", y) && y.kind == PdfValueTD::kBool && y.number == 0);
        }
      }
      break;
    }
    case PDF_ANNOT_CARET: {
      auto* t = anMake<PdfAnnotCaretTD>(a, PDF_SLOT_CARET);
      r.rect("RD", t->rectDiff);
      t->symbol = r.name("Sy");
      break;
    }
    case PDF_ANNOT_POLYGON:
    case PDF_ANNOT_POLYLINE: {
      auto* t = anMake<PdfAnnotPolyTD>(a, PDF_SLOT_POLY);
      t->poly = a.head.kind == PDF_ANNOT_POLYGON ? 1 : 2;
      if (r.get("BE", v) && v.kind == PdfValueTD::kDict)
        if (const PdfValueTD* s = v.find("S"); s && s->isName("C")) t->cloudy = 1;
      if (r.colour("IC", t->interior)) t->interiorGiven = 1;
      if (r.get("Vertices", v)) anPoints(v, t->vertices, nullptr);
      if (r.get("LE", v)) anLineEndings(v, t->lineEndings);
      const std::string it = r.name("IT");
      t->intent = it == "PolygonCloud" ? 1 : it == "PolyLineDimension" ? 2 : it == "PolygonDimension" ? 3 : 0;
      break;
    }
    default:
      return 0;
  }
  // Each case that ends in break has called anMake, so a.common is not null here; the others have
  // already returned.
  return r.common(*a.common, forms);
}

int Pdf_ReadFileSpecName(PdfDocTD* doc, const PdfValueTD& fs) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  // The target is not a parameter: it is the last annotation, whose record must already be in its
  // slot. A record that has a file name is left alone.
  if (forms.annots.empty() || forms.annots.back().head.kind != PDF_ANNOT_FILE) return 0;
  auto* file = static_cast<PdfAnnotFileTD*>(forms.annots.back().head.subtypes[PDF_SLOT_FILE]);
  if (!file || !file->fileName.empty()) return 0;
  PdfValueTD spec;
  if (int rc = Pdf_ResolveValue(doc, fs, spec)) return rc;
  std::string name;
  if (spec.kind == PdfValueTD::kString) {
    name = spec.text;
  } else if (spec.kind == PdfValueTD::kDict) {
    // The Unicode name first, as for the document's embedded files; an empty one is passed over.
    for (const char* key : {"UF", "F"}) {
      PdfValueTD f;
      const PdfValueTD* v = spec.find(key);
      if (v && Pdf_ResolveValue(doc, *v, f) == 0 && f.kind == PdfValueTD::kString && !f.text.empty()) {
        name = f.text;
        break;
      }
    }
  }
  if (name.empty()) return 0;
  // The conversion changes name in place, so the original bytes are kept for the embedded file
  // list.
  const std::string raw = name;
  if (int rc = Pdf_ConvertTextString(doc, name, "")) return rc;
  file->fileName += name;
  // The record carries the file's bytes (/EF /F, or /UF).
  if (spec.kind == PdfValueTD::kDict) {
    PdfValueTD ef;
    const PdfValueTD* e = spec.find("EF");
    if (e && Pdf_ResolveValue(doc, *e, ef) == 0 && ef.kind == PdfValueTD::kDict) {
      const PdfValueTD* f = ef.find("F");
      // /UF is tried when /F is missing or is not a reference.
      if (!f || f->kind != PdfValueTD::kRef) f = ef.find("UF");
      if (f && f->kind == PdfValueTD::kRef) {
        PdfBufferTD data{0, 0, 0, nullptr};
        const int rc = Pdf_ReadStreamObject(doc, f->ref.objectNumber, f->ref.generation, &data);
        if (rc == 0 && data.data && data.length > 0) file->fileData.assign(data.data, data.data + data.length);
        // Freed before rc is checked, so the failing path releases the buffer too.
        Pdf_FreeBuffer(&data);
        if (rc) return rc;
      }
    }
  }
  // A file dictionary given by reference is one of the document's embedded files, listed once
  // however often its page is read.
  if (fs.kind == PdfValueTD::kRef &&
      std::none_of(doc->embedFileRefs.begin(), doc->embedFileRefs.end(),
                   [&](const auto& e) { return Pdf_RefEquals(e.second, fs.ref); }))
    if (int rc = Pdf_AddEmbeddedFileName(doc, raw, fs.ref)) return rc;
  // A file specification that is a plain string has a name but no bytes, so it ends here with
  // PDF_ERR_NO_DATA although the name was stored.
  return file->fileData.empty() ? PDF_ERR_NO_DATA : 0;
}

// Appends the page's annotations to the forms data. A page without /Annots, or with one that is
// not an array, is no error.
int Pdf_ReadPageAnnots(PdfDocTD* doc, const PdfRefTD& pageRef) {
  PdfValueTD pageDict;
  if (int rc = Pdf_ReadObjectTree(doc, pageRef, pageDict)) return rc;
  const PdfValueTD* annots = pageDict.find("Annots");
  if (!annots) return 0;
  PdfValueTD list;
  if (int rc = Pdf_ResolveValue(doc, *annots, list)) return rc;
  if (list.kind != PdfValueTD::kArray) return 0;
  std::set<std::pair<int32_t, int32_t>> seen;
  for (const auto& e : list.items) {
    if (Pdf_Forms(doc).annots.size() >= kAnMaxAnnots) break;
    PdfValueTD dict;
    // Stays 0 0 for an annotation written directly in the array, which linkAction takes as having
    // no object to read from.
    PdfRefTD ref = {0, 0};
    if (e.kind == PdfValueTD::kRef) {
      // An annotation listed twice is read once.
      if (!seen.insert({e.ref.objectNumber, e.ref.generation}).second) continue;
      // An object that cannot be read costs only that annotation, whereas an error from
      // Pdf_ReadAnnotation ends the page.
      if (Pdf_ReadObjectTree(doc, e.ref, dict)) continue;
      ref = e.ref;
    } else {
      dict = e;
    }
    if (dict.kind != PdfValueTD::kDict) continue;
    if (int rc = Pdf_ReadAnnotation(doc, ref, dict)) return rc;
  }
  return 0;
}

// Matches underline and strike-out annotations to the text runs of the current page by content and
// size, so both the runs and the annotations must have been read before.
void Pdf_DecorateTextRuns(PdfDocTD* doc) {
  PdfFormsTD& forms = Pdf_Forms(doc);
  PdfPageContentTD& page = Pdf_PageContent(doc);
  for (const auto& a : forms.annots) {
    if (a.head.kind != PDF_ANNOT_UNDERLINE && a.head.kind != PDF_ANNOT_STRIKEOUT) continue;
    const PdfAnnotCommonTD* c = a.common;
    if (!c || c->normal.empty() || c->contents.empty()) continue;
    // The marks are separate bits, so a run that is both underlined and struck out ends up with 3.
    const uint8_t mark = a.head.kind == PDF_ANNOT_UNDERLINE ? 1 : 2;
    // Looks at the first normal appearance alone, and there only at paths with at least two
    // segments of kind 6.
    for (const PdfItemTD& item : *c->normal.front().items) {
      if (item.kind != PDF_ITEM_PATH) continue;
      int32_t subpaths = 0;
      for (int32_t s = 0; s < item.body.path.segmentCount; ++s) subpaths += item.body.path.segments[s].kind == 6;
      if (subpaths < 2) continue;
      const float w = c->rect[2] - c->rect[0], h = c->rect[3] - c->rect[1];
      for (auto& run : page.textRuns) {
        if (run.text != c->contents) continue;
        const PdfTextStateTD& st = run.state;
        // The annotation's width may differ from the run's by a tenth: a run 200 wide accepts 180
        // to 220.
        if (std::fabs(w - st.width) > 0.1f * st.width) continue;
        // When the first matrix element is 0, as in text turned by a quarter, the vertical scale
        // is taken from element 2. With a scale of 1 and font size 12 the rectangle must be at
        // least 12 high.
        const float s = (st.textMatrix[0] == 0 ? st.textMatrix[2] : st.textMatrix[3]) * st.fontSize;
        if (h < s) continue;
        run.state.decoration |= mark;
        // If several paths match the same run, the colour of the last one stays.
        run.state.decorationColour = item.body.path.state.stroke;
      }
    }
  }
}

void Pdf_SortAnnots(std::vector<PdfAnnotEntryTD>& list, int32_t lo, int32_t hi) {
  // Top of the page first (y up); equal tops left to right. Records without a
  // rectangle keep their place after those with one.
  if (lo >= hi) return;
  // hi is inclusive, hence the + 1, and must be a valid index. For an empty list the caller's
  // range 0 to -1 has already returned above.
  std::stable_sort(list.begin() + lo, list.begin() + hi + 1, [](const PdfAnnotEntryTD& a, const PdfAnnotEntryTD& b) {
    const bool ka = a.common != nullptr, kb = b.common != nullptr;
    if (ka != kb) return ka;
    // Two entries without a record compare as equal, so the stable sort keeps them in the order
    // they were read.
    if (!ka) return false;
    if (anTop(a) != anTop(b)) return anTop(a) > anTop(b);
    return anLeft(a) < anLeft(b);
  });
}

void Pdf_FreeAnnots(PdfDocTD* doc) {
  if (!doc->forms) return;
  // The entries go before the content objects their appearances were built from. The forms object
  // itself stays for the next page.
  doc->forms->annots.clear();
  doc->forms->pageFields.clear();
  doc->forms->pageAppearances.clear();
  doc->forms->page = nullptr;
}
