// Pages of existing PDF files placed on the pages being written, each as a form XObject that
// the page re-use tool fills with the page's content and renumbered objects.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "doors.h"
#include "import_state.h"
#include "pdfmaker/pl_api.h"

namespace {

// setError turns the codes from here to kErrImportPattern into message ids by their distance from
// this one, so the run has to stay unbroken and in step with the messages. kErrImportLzw, for
// example, gives 65 + 4 = 69.
constexpr int32_t kErrImportFile = 3332;
constexpr int32_t kErrImportPage = 3333;
constexpr int32_t kErrImportRestricted = 3334;
constexpr int32_t kErrImportVersion = 3335;
constexpr int32_t kErrImportLzw = 3336;
constexpr int32_t kErrImportResource = 3337;
constexpr int32_t kErrImportContents = 3338;
constexpr int32_t kErrImportPattern = 3339;
// Lies outside that run, so setError would set no message for it; checkImport returns it directly.
constexpr int32_t kErrImportCannotOpen = 3368;

// The tool's box kind for a box mode, and the box option it is given.
int boxKindOfMode(PL_ImpPdf_BoxModeE m) { return m == PL_IMPPDF_BOX_DEFAULT ? 5 : m - 1; }
// The default and the art box share option 0, while the other modes move down by one.
int boxOptionOfMode(PL_ImpPdf_BoxModeE m) {
  return m == PL_IMPPDF_BOX_DEFAULT || m == PL_IMPPDF_BOX_ART ? 0 : m - 1;
}

// The six numbers are in PDF order: x' = a*x + c*y + e and y' = b*x + d*y + f. The defaults make
// the identity.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// p * m * n: m applied first.
Matrix times(const Matrix& m, const Matrix& n) {
  // The order matters. Scaling by 2 and then moving by 10 gives e = 10, but moving by 10 and then
  // scaling by 2 gives e = 10 * 2 + 0 = 20.
  return Matrix{m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,
                m.c * n.a + m.d * n.c,        m.c * n.b + m.d * n.d,
                m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f};
}

// Common way in for the calls that take a handle: work runs inside pdfw_door and gets both objects
// as references, so it needs no null check for either. With sticky set, a handle that has failed
// once answers with that same error and work is not run.
PL_ERROR importDoor(C_Pdf* pdf, C_ImpPdf* imp, bool sticky,
                    const std::function<PL_ERROR(C_Pdf&, C_ImpPdf&)>& work) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!imp) return p.fail(kErrEmptyPointer, 52);
    // Not stored a second time: the error is already in the handle, and only its message is set
    // again.
    if (sticky && imp->recordedError) return imp->setError(p, imp->recordedError, false);
    return work(p, *imp);
  });
}

// Opens the page tool over the handle's stream (steps of opening a source).
int32_t openTool(C_Pdf& p, C_ImpPdf& h) {
  // Failures in here are stored in the handle, so later sticky calls on it return the same code.
  if (!h.sourceStream) return h.setError(p, kErrImportFile, true);
  if (p.asciiFilter)
    h.tool = std::make_unique<PDF_TOOL::CPDFToolPage_Encode>(*h.sourceStream, std::string());
  else
    h.tool = std::make_unique<PDF_TOOL::CPDFToolPage>(*h.sourceStream, std::string());
  PDF_TOOL::CPDFToolPage& t = *h.tool;
  if (t.init() != 0) return h.setError(p, kErrImportFile, true);
  h.version = t.getVersion();
  PDF_TOOL::PASSWORD_TYPE type;
  if (t.getSecurity(type, h.permissions) != 0) return h.setError(p, kErrImportFile, true);
  // First try without a password. The state it gives decides later whether pages may be imported,
  // and pl_ImpPdf_GetSecurity replaces it when the caller has a password.
  h.passwordState = t.SetSourcePassword();
  std::string key;
  int32_t v = 0, revision = 0;
  // The tool encrypts what it copies, so it must have the output key before the first page is
  // copied. An unencrypted document skips this.
  if (p.outputEncryption(&key, &v, &revision)) {
    t.objStreamFlag = p.objectStreams;
    if (t.setEncryptKey(reinterpret_cast<const unsigned char*>(key.data()),
                        static_cast<int32_t>(key.size()), v) != 0)
      return h.setError(p, kErrImportFile, true);
  }
  h.pageCount = t.getPageCount();
  // No pages is an error except in states 3 and 5, where the handle stays usable and
  // pl_ImpPdf_GetSecurity can count again once a password is given.
  if (h.pageCount == 0 && h.passwordState != 3 && h.passwordState != 5)
    return h.setError(p, kErrImportFile, true);
  h.setFileKey();
  // These options are handed to the tool once, at opening. Changing annotsEnable or formsEnable
  // afterwards affects only handles opened later.
  ImportState& st = p.imports();
  t.setAnnotsEnable(static_cast<PDF_TOOL_AnnotsEnableE>(st.annotsEnable));
  t.setAnnotsCustomSubtype(st.customSubtypes);
  t.setAcroFormsEnable(static_cast<PDF_TOOL_AcroFormsEnableE>(st.formsEnable));
  h.spare = 0;
  return 0;
}

// Takes back the tool's numbering of a copy on every way out before it was kept (an error or
// an exception): the objects not written get new numbers with a later page.
class CopyScope {
public:
  // The tool must outlive the scope, so the scope is declared after the tool reference and before
  // setStartObjNo begins the numbering.
  explicit CopyScope(PDF_TOOL::CPDFToolPage& tool) : tool_(tool) {}
  ~CopyScope() {
    if (!kept_) tool_.takeBackCopy();
  }
  // Two scopes over one tool could take the same copy back twice.
  CopyScope(const CopyScope&) = delete;
  CopyScope& operator=(const CopyScope&) = delete;
  // The copy was written: its numbering becomes the document's.
  void keep(std::shared_ptr<PDF_TOOL::ObjectNumbering>& numbering) {
    // Set before publishing, because from here on the numbers stand for objects already in the
    // output and must not be handed out again.
    kept_ = true;
    tool_.publishNumbering(numbering);
  }

private:
  PDF_TOOL::CPDFToolPage& tool_;
  bool kept_ = false;
};

}  // namespace

// States 2, 7 and 8 are enough by themselves, while state 4 also needs bit 0x10 of the
// permissions: 0x14 passes, 0x0F does not. The remaining states are refused.
bool pdfw_importAllowed(int32_t state, int32_t permissions) {
  return state == 2 || state == 7 || state == 8 || (state == 4 && (permissions & 0x10) != 0);
}

// The unique_ptr in C_Pdf holds this function as its deleter, so ImportState has to be a complete
// type only where delete stands.
void deleteImportState(ImportState* s) { delete s; }

// Creates the state on first use. Code that runs for documents without imports, such as
// writeImportedAnnots, tests importState itself so as not to create it.
ImportState& C_Pdf::imports() {
  if (!importState)
    importState = std::unique_ptr<ImportState, void (*)(ImportState*)>(new ImportState,
                                                                       &deleteImportState);
  return *importState;
}

// The first entry for a name wins, so a page placed twice on one target is listed once in its
// resources. Without a current target nothing is recorded.
void C_Pdf::addXObjectResource(const std::string& name, const ObjRef& ref) {
  if (!currentTarget) return;
  auto& list = currentTarget->resources.xobjects;
  for (const auto& [n, r] : list)
    if (n == name) return;
  list.emplace_back(name, ref);
}

int32_t C_Pdf::writeImportedAnnots(int32_t pageIndex) {
  // A page whose array is written later keeps it for the caller's own annotations.
  if (!importState || page.separateAnnots) return 0;
  auto it = importState->pageAnnots.find(pageIndex);
  if (it == importState->pageAnnots.end()) return 0;
  // The text leaves the map before anything is written, so a second call for the same page writes
  // nothing.
  std::string refs;
  refs.swap(it->second);
  importState->pageAnnots.erase(it);
  if (int32_t e = putRaw("/Annots [")) return e;
  if (int32_t e = emit(refs)) return e;
  return putRaw("]\n");
}

// The other way out for a page's imported annotations: they join the caller's list instead of
// being written here. The entry is erased afterwards, so writeImportedAnnots has nothing left to
// write for this page.
void C_Pdf::takeImportedAnnots(int32_t pageIndex, std::vector<ObjRef>* into) {
  if (!importState) return;
  auto it = importState->pageAnnots.find(pageIndex);
  if (it == importState->pageAnnots.end()) return;
  // The text holds "n g R" triples.
  std::istringstream in(it->second);
  int32_t number = 0, generation = 0;
  std::string r;
  // "12 0 R 15 0 R" gives {12, 0} and {15, 0}. Reading ends at the first place where a number is
  // expected and none is found.
  while (in >> number >> generation >> r)
    if (r == "R") into->push_back(ObjRef{number, generation});
  importState->pageAnnots.erase(it);
}

// Returns the code it was given, so callers can write "return setError(...)". With store false
// only the message changes and the handle stays usable; with store true importDoor repeats the
// code on later sticky calls.
int32_t C_ImpPdf::setError(C_Pdf& pdf, int32_t code, bool store) {
  if (code >= kErrImportFile && code <= kErrImportPattern) {
    pdf.setErrorMessage(65 + (code - kErrImportFile), 0, sourceName.isEmpty() ? 0 : 10, sourceName);
  }
  if (store) {
    recordedError = code;
    pdf.errorCode = code;
  }
  return code;
}

// Fills the six boxes in the tool's order, the one boxKindOfMode indexes, so the default mode
// reads boxes[5]. The error is only returned; the caller decides whether to store it.
int32_t C_ImpPdf::readPageBoxes() {
  for (int k = 0; k < 6; ++k) {
    Box& b = boxes[k];
    b.places = 5;
    if (tool->getPageBox(static_cast<PDF_TOOL::CPDFToolPage::EBox>(k), b.x1, b.y1, b.x2, b.y2) != 0)
      return kErrImportPage;
  }
  return 0;
}

const C_ImpPdf::Box& C_ImpPdf::boxOfMode(PL_ImpPdf_BoxModeE mode) const {
  return boxes[boxKindOfMode(mode)];
}

// Resets the handle's source rectangle to the box of the current mode, replacing one given through
// pl_ImpPdf_DoEx. The boxes must have been read for the current page first.
int32_t C_ImpPdf::computePageSize(C_Pdf& pdf) {
  const Box& b = boxOfMode(boxMode);
  x = b.x1;
  y = b.y1;
  width = b.x2 - b.x1;
  height = b.y2 - b.y1;
  const float step = pdfw_roundingStep(pdf.decimalPlaces);
  // placePage divides by the width and height, so a box no larger than one rounding step in either
  // direction is refused.
  if (std::fabs(width) <= step || std::fabs(height) <= step) return kErrImportPage;
  return 0;
}

// Writes what the tool gathered for the current copy, under the numbers the tool chose. The caller
// must have reserved those numbers in the document beforehand. On an error it stops at once, and
// the caller's CopyScope then takes the numbering back.
int32_t C_ImpPdf::writeCopiedObjects(C_Pdf& pdf) {
  auto& objects = tool->copiedObjects;
  for (auto it = objects.begin(); it != objects.end(); tool->next(it)) {
    // Copied objects keep the strings and streams the tool encrypted for them, so they never
    // go into an object stream.
    const int kind = pdf.objectStreams && tool->check(it) ? 1904 : 27;
    ObjectScope obj(pdf, kind, it->first.first);
    // An object that could not be copied is written as null, so that references to it stay
    // valid.
    int32_t e = pdf.emit(it->second.empty() ? std::string("null") : it->second);
    if (!e) e = pdf.putNewLine();
    if (!e) e = obj.end();
    if (e) return e;
  }
  return 0;
}

namespace {

// Writes one destination under the number that copied objects already refer to. With a placement,
// its coordinates are carried from the source page to the output page; without one, the object is
// written as null so the references still resolve.
int32_t writeDestination(C_Pdf& pdf, const PDF_TOOL::DestTD& d,
                         const ImportState::Placement* at) {
  PF_DestTD out;
  out.places = pdf.decimalPlaces;
  out.fitType = d.destKind;
  float v[4] = {d.destParams[0], d.destParams[1], d.destParams[2], d.destParams[3]};
  if (at) {
    out.pageObject = at->page.number;
    out.pageGeneration = at->page.generation;
    const float* m = at->m;
    // An unset coordinate stays unset and counts as 0 for the other.
    auto point = [&](float& x, float& y, bool keepX, bool keepY) {
      // With m = {0.5, 0, 0, 0.5, 100, 50} the point (200, 400) becomes (200 * 0.5 + 100, 400 *
      // 0.5 + 50) = (200, 250). If x is unset, y still becomes 250 and x stays unset.
      const float px = x == kDestNull ? 0 : x, py = y == kDestNull ? 0 : y;
      const float nx = px * m[0] + py * m[2] + m[4], ny = px * m[1] + py * m[3] + m[5];
      if (keepX && x != kDestNull) x = nx;
      if (keepY && y != kDestNull) y = ny;
    };
    float none = 0;
    // The kind tells what the values mean: 3 and 7 hold a lone y in the first slot, 4 and 8 a lone
    // x, and 5 holds two corners. "none" fills the missing half of a pair and is not written back.
    // Other kinds keep their values unchanged.
    switch (d.destKind) {
      case 1: point(v[0], v[1], true, true); break;
      case 3: case 7: point(none, v[0], false, true); break;
      case 4: case 8: point(v[0], none, true, false); break;
      case 5: point(v[0], v[1], true, true); point(v[2], v[3], true, true); break;
      default: break;
    }
  } else {
    out.page = 0;
  }
  out.value1 = v[0], out.value2 = v[1], out.value3 = v[2], out.value4 = v[3];
  // Opened before the two cases part, because the number is in use either way and needs an object.
  ObjectScope obj(pdf, 25, d.destObjNo);
  if (!at) {
    // A destination into a page that is never placed leads nowhere.
    if (int32_t e = pdf.putToken("null")) return e;
    return obj.end();
  }
  if (int32_t e = pdf.writeDestArray(out)) return e;
  return obj.end();
}

}  // namespace

// Closes the destinations whose target page has not been placed by writing them as null. It has to
// run after the last placing: the waiting list is emptied here, so a page placed later would find
// none of them.
int32_t C_Pdf::writePendingImportedDestinations() {
  if (!importState) return 0;
  std::map<SourcePage, std::vector<PDF_TOOL::DestTD>> waiting;
  waiting.swap(importState->dests);
  for (const auto& [page, list] : waiting)
    for (const PDF_TOOL::DestTD& d : list)
      if (d.destObjNo > 0)
        if (int32_t e = writeDestination(*this, d, nullptr)) return e;
  return 0;
}

// Three outcomes: a target already placed is written with its matrix; a page not placed yet is
// kept in dests until placePage reaches it; a destination without a valid page number is written
// as null at once.
int32_t C_ImpPdf::writeDestinations(C_Pdf& pdf, const std::vector<PDF_TOOL::DestTD>& dests) {
  ImportState& st = pdf.imports();
  for (const PDF_TOOL::DestTD& d : dests) {
    // Without an object number there is nothing in the output that could refer to it.
    if (d.destObjNo <= 0) continue;
    const SourcePage target{sourceKey, d.destPage};
    auto at = st.placements.find(target);
    if (d.destPage > 0 && at == st.placements.end()) {
      st.dests[target].push_back(d);
      continue;
    }
    if (int32_t e = writeDestination(pdf, d, at == st.placements.end() ? nullptr : &at->second))
      return e;
  }
  return 0;
}

// Copies the page and writes its form, then the objects it uses, then its destinations. The tool
// numbers its objects first, and those numbers are reserved in the document before any other is
// drawn. full maps source page coordinates to the output page and is used for annotations and
// destinations.
int32_t C_ImpPdf::writeImportedPage(C_Pdf& pdf, const ImportedPageForm& form, const float full[6]) {
  // Makes an earlier quietAt out of date, so copyAnnotationsAgain does not skip its work on the
  // strength of an older count.
  ++numberings;
  PDF_TOOL::CPDFToolPage& t = *tool;
  ImportState& st = pdf.imports();
  PDF_TOOL::PgCmTD cm{full[0], full[1], full[2], full[3], full[4], full[5]};
  t.setPageCm(cm);
  // The page comes first: the annotations are copied with their /P when the numbers are given.
  t.setCurPageObj(pdf.page.ref.number, pdf.page.ref.generation);
  // A page whose objects do not all copy soundly is an error, never a damaged page.
  CopyScope copy(t);
  if (t.setStartObjNo(pdf.objectCount()) != 0) return setError(pdf, kErrImportResource, true);
  // The numbers the tool gave its objects and destinations are taken now.
  const std::vector<PDF_TOOL::DestTD> dests = t.getDestVector();
  // The tool numbered these itself, starting from objectCount, and the document's counter has to
  // catch up. With 5 copied objects and 2 destinations, 7 numbers are drawn; otherwise the form
  // field or names object drawn below could get one of them.
  const size_t reserve = t.copiedObjects.size() + dests.size();
  for (size_t i = 0; i < reserve; ++i) pdf.newObjectNumber();

  std::string* resources = nullptr;
  if (t.getPageRes(&resources, form.ref.number) != 0 || !resources)
    return setError(pdf, kErrImportResource, true);
  // The group found with the resources goes before the page's own.
  std::string group = t.resourceGroup.empty() ? t.pageGroup : t.resourceGroup;
  std::string* annots = nullptr;
  if (t.getPageAnnots(&annots) != 0) return setError(pdf, kErrImportResource, true);
  // Appended, not assigned, since several imported pages can be placed on one output page. The key
  // is the index under which writeImportedAnnots looks the text up.
  if (annots && !annots->empty()) st.pageAnnots[pdf.pageCount + 1] += *annots;
  // One object number serves the whole document; 0 means it has not been drawn yet. The names
  // object below works the same way.
  if (st.acroFormObject == 0) st.acroFormObject = pdf.newObjectNumber();
  std::string* fields = nullptr;
  t.getAcroFormFields(&fields, st.acroFormObject);
  if (fields && !fields->empty()) {
    st.hasFields = true;
    st.fieldsText = *fields;
  }
  std::string* names = nullptr;
  if (st.namesObject == 0) st.namesObject = pdf.newObjectNumber();
  if (t.getNames(&names, st.namesObject) != 0) return setError(pdf, kErrImportResource, true);
  if (names && !names->empty()) st.namesText = *names;
  std::string* content = nullptr;
  // Content already compressed as this document would compress it goes as it is.
  const std::vector<int> filters = pdf.documentFilters();
  // Has to be set before getPageContents, which produces the data accordingly. Two filters, or a
  // single one other than 6, turn it off.
  t.keepFlateContents = filters.size() == 1 && filters[0] == 6;
  const int rc = t.getPageContents(&content);
  // This one failure has its own error code; other failures, and a missing content string, are
  // reported as bad contents.
  if (rc == 2002) return setError(pdf, kErrImportLzw, true);
  if (rc != 0 || !content) return setError(pdf, kErrImportContents, true);

  {
    // The number was drawn in placePage, where the page content already refers to it. After the
    // first failing step the remaining ones are skipped, including the end of the object.
    ObjectScope obj(pdf, 25, form.ref.number);
    int32_t e = pdf.putRaw("<</Type /XObject\r\n/Subtype /Form\r\n/BBox");
    BoxValue bbox{5, x, y, x + width, y + height};
    if (!e) e = pdf.putRect(bbox);
    if (!e && !group.empty()) {
      e = pdf.putRaw("/Group");
      if (!e) e = pdf.emit(group);
    }
    // Moves the corner of the source rectangle to the origin: a box starting at (20, 30) gets 1 0
    // 0 1 -20 -30. That is why placePage's r2 holds no X or Y.
    if (!e && (x != 0 || y != 0)) e = pdf.putMatrixEntry(1, 0, 0, 1, -x, -y);
    if (!e) e = pdf.putRaw("\n/Resources ");
    if (!e) e = pdf.emit(*resources);
    if (!e) e = pdf.putNewLine();
    if (!e && !t.contentsFilter.empty()) e = pdf.putRaw(t.contentsFilter.c_str());
    // Data still encoded goes with its own filters.
    if (!e)
      e = pdf.writeStreamData(*content, t.contentsFilter.empty() ? filters : std::vector<int>());
    if (!e) e = obj.end();
    if (e) return e;
  }
  if (int32_t e = writeCopiedObjects(pdf)) return e;
  // Only now are the copied objects in the output. Any earlier return leaves the numbering to be
  // taken back; a failure in the destinations below no longer does.
  copy.keep(st.objectMaps[sourceKey]);
  return writeDestinations(pdf, dests);
}

// Used when the page's form already exists. Its content is not written again, but annotations
// belong to the output page and depend on the placing's matrix, so they are copied anew for it.
int32_t C_ImpPdf::copyAnnotationsAgain(C_Pdf& pdf, const float full[6]) {
  // If the last copy of this page yielded nothing and the handle has numbered nothing since,
  // another copy would yield nothing too. Placing a page without annotations many times thus does
  // the search once; a copy of another page in between raises numberings and ends the shortcut.
  if (quietPage == pageNumber && quietAt == numberings) return 0;
  ++numberings;
  // Page numbers start at 1, so 0 matches none of them until this copy proves quiet.
  quietPage = 0;
  PDF_TOOL::CPDFToolPage& t = *tool;
  ImportState& st = pdf.imports();
  PDF_TOOL::PgCmTD cm{full[0], full[1], full[2], full[3], full[4], full[5]};
  t.setPageCm(cm);
  t.setCurPageObj(pdf.page.ref.number, pdf.page.ref.generation);
  auto known = st.objectMaps.find(sourceKey);
  // With the kept map, objects already in the output are referred to by their old numbers instead
  // of being copied again.
  if (known != st.objectMaps.end()) t.takeNumbering(known->second);
  // What is left from an earlier copy would otherwise be counted in reserve and written a second
  // time.
  t.copiedObjects.clear();
  CopyScope copy(t);
  if (t.setStartObjNo(pdf.objectCount()) != 0) return setError(pdf, kErrImportResource, true);
  const std::vector<PDF_TOOL::DestTD> dests = t.getDestVector();
  const size_t reserve = t.copiedObjects.size() + dests.size();
  for (size_t i = 0; i < reserve; ++i) pdf.newObjectNumber();
  std::string* annots = nullptr;
  if (t.getPageAnnots(&annots) != 0) return setError(pdf, kErrImportResource, true);
  if (annots && !annots->empty()) st.pageAnnots[pdf.pageCount + 1] += *annots;
  // Decided before writing but recorded only after it succeeds, so a failed attempt is not taken
  // for a quiet one.
  const bool quiet = reserve == 0 && (!annots || annots->empty());
  if (int32_t e = writeCopiedObjects(pdf)) return e;
  if (quiet) {
    quietPage = pageNumber;
    quietAt = numberings;
  }
  // The tool's pairs hold the map it was given (an old id keeps its first new number) and what
  // it numbered since: the map grows with the source's objects, never with the placings.
  copy.keep(st.objectMaps[sourceKey]);
  return writeDestinations(pdf, dests);
}

// Paints the handle's source rectangle into the box px, py, pw, ph. The form is painted by name
// first and written afterwards if this is the page's first placing; later placings reuse the form
// and copy only annotations. The order matters: the placement must be known before the page's own
// destinations are written.
int32_t C_ImpPdf::placePage(C_Pdf& pdf, float px, float py, float pw, float ph) {
  if (!pdf.currentTarget || !pdf.currentState()) return pdf.fail(kErrEmptyPointer, 52);
  ImportState& st = pdf.imports();
  const SourcePage key{sourceKey, pageNumber};
  bool placedBefore = true;
  auto found = st.pages.find(key);
  if (found == st.pages.end()) {
    placedBefore = false;
    ImportedPageForm f;
    // The number is reserved now because the resources and the painting operator need it before
    // the form object exists.
    f.ref = ObjRef{pdf.newObjectNumber(), 0};
    f.sequence = ++pdf.xobjectSequence;
    found = st.pages.emplace(key, f).first;
  }
  const ImportedPageForm form = found->second;
  const std::string name = "I" + std::to_string(form.sequence);
  pdf.addXObjectResource(name, form.ref);

  // The source rectangle, turned with the page.
  double X = x, Y = y, W = width, H = height;
  // Brings any multiple of 90, negative ones included, to 0 to 3 quarter turns: -90 becomes 270
  // and q = 3, while 450 becomes 90 and q = 1.
  const int q = (((rotation % 360) + 360) % 360) / 90;
  // After a quarter turn the width and height change places: a 600 by 800 page takes up 800 by
  // 600.
  if (q % 2 == 1) {
    std::swap(W, H);
    std::swap(X, Y);
  }
  // r2 turns the form, whose own matrix has already moved its corner to the origin. r1 does the
  // same for raw page coordinates and so includes the shift by X and Y.
  Matrix r2, r1;
  switch (q) {
    // For a 600 by 800 page, H is 600 here: (0, 0) goes to (0, 600) and (600, 0) goes to (0, 0), a
    // clockwise turn that stays within the 800 by 600 area.
    case 1: r2 = {0, -1, 1, 0, 0, H}; r1 = {0, -1, 1, 0, -X, H + Y}; break;
    case 2: r2 = {-1, 0, 0, -1, W, H}; r1 = {-1, 0, 0, -1, W + X, H + Y}; break;
    case 3: r2 = {0, 1, -1, 0, W, 0}; r1 = {0, 1, -1, 0, W + X, -Y}; break;
    default: r2 = {1, 0, 0, 1, 0, 0}; r1 = {1, 0, 0, 1, -X, -Y}; break;
  }
  // Stretches the turned rectangle to the wanted size, each direction by itself: 800 by 600 into
  // 400 by 300 gives 0.5 and 0.5, and other proportions distort the page. W and H must not be 0.
  const Matrix s{pw / W, 0, 0, ph / H, px, py};
  const Matrix m = times(r2, s);

  if (int32_t e = pdf.saveGraphicsState()) return e;
  MatrixRecord rec{pdf.decimalPlaces, static_cast<float>(m.a), static_cast<float>(m.b),
                   static_cast<float>(m.c), static_cast<float>(m.d), static_cast<float>(m.e),
                   static_cast<float>(m.f)};
  int32_t e = pdf.writeConcatMatrix(rec);
  // The form starts from the PDF defaults, not from the state it is painted in.
  if (!e) e = pdf.writeDashPattern(DashPattern{});
  const float zero[4] = {0, 0, 0, 0};
  if (!e) e = pdf.setColor(PL_OP_g, zero);
  if (!e) e = pdf.setColor(PL_OP_G, zero);
  if (!e) e = pdf.writeLineCap(0);
  if (!e) e = pdf.writeLineJoin(0);
  if (!e) e = pdf.writeLineWidth(1);
  // The text state too; what the stream holds after "Q" is what it held before "q", so the
  // record of it is put back then.
  ResourceRecord::TextTracking* tracking = e ? nullptr : pdf.textTracking();
  // Copied before the calls below, which change the record along with the stream.
  const ResourceRecord::TextTracking savedText =
      tracking ? *tracking : ResourceRecord::TextTracking{};
  if (!e) e = pdf.writeRenderingMode(0);
  if (!e) e = pdf.writeCharSpacing(0);
  if (!e) e = pdf.writeWordSpacing(0);
  if (!e) e = pdf.writeTextRise(0);
  if (!e) e = pdf.writeLeading(0);
  if (!e) e = pdf.writeHorizontalScaling(100);
  if (!e) {
    const char* text;
    // In PDF the operands come first, so the operator's token is only fetched here and written
    // after the name.
    e = pdf.beginOperator(PL_OP_Do, &text);
    if (!e) e = pdf.putName(name);
    if (!e) e = pdf.writeOperatorToken(text);
  }
  if (!e) e = pdf.restoreGraphicsState();
  if (!e && tracking && pdf.currentTarget) {
    // Only the text state parameters: the text object, its matrix and position are not
    // part of what "q" saves.
    ResourceRecord::TextTracking& now = pdf.currentTarget->resources.text;
    now.known = savedText.known;
    now.Tc = savedText.Tc, now.Tw = savedText.Tw, now.Tz = savedText.Tz;
    now.TL = savedText.TL, now.Ts = savedText.Ts, now.Tr = savedText.Tr;
    now.wantTc = savedText.wantTc, now.wantTw = savedText.wantTw, now.wantTz = savedText.wantTz;
    now.wantTL = savedText.wantTL, now.wantTs = savedText.wantTs, now.wantTr = savedText.wantTr;
  }
  if (!e) e = pdf.putSeparator();
  if (e) return e;

  // Where the page's own coordinates land on the output page, for its annotations.
  Matrix full = times(times(r1, s), Matrix{});
  // Read after the state was restored, so this is the matrix in force around the placing, without
  // the one written for the form.
  if (const GraphicsState* gs = pdf.currentState()) {
    const MatrixRecord& c = gs->ctm;
    full = times(full, Matrix{c.a, c.b, c.c, c.d, c.e, c.f});
  }
  const float fm[6] = {static_cast<float>(full.a), static_cast<float>(full.b),
                       static_cast<float>(full.c), static_cast<float>(full.d),
                       static_cast<float>(full.e), static_cast<float>(full.f)};
  // The first placing of the page is where destinations into it lead; those waiting for it
  // are written now.
  const SourcePage here{sourceKey, pageNumber};
  // Later placings leave the entry alone, so links keep leading to the first one. It is stored
  // before writeDestinations runs, which would otherwise put the waiting destinations back on the
  // list.
  if (!st.placements.count(here)) {
    ImportState::Placement pl;
    pl.page = pdf.page.ref;
    std::copy(fm, fm + 6, pl.m);
    st.placements.emplace(here, pl);
    auto waiting = st.dests.find(here);
    if (waiting != st.dests.end()) {
      std::vector<PDF_TOOL::DestTD> list;
      // Taken out of the map first, because writeDestinations may add to that same map while it
      // goes through the list.
      list.swap(waiting->second);
      st.dests.erase(waiting);
      if (int32_t e2 = writeDestinations(pdf, list)) return e2;
    }
  }
  if (placedBefore) return copyAnnotationsAgain(pdf, fm);
  // Written outside any form or pattern being defined.
  const uint32_t savedFlags = pdf.stateFlags;
  // The flags are put back whether or not writing succeeds, so the caller's form or pattern goes
  // on as before.
  pdf.stateFlags &= ~(kFlagCapture | kFlagForm | kFlagPattern);
  e = writeImportedPage(pdf, form, fm);
  pdf.stateFlags = savedFlags;
  if (e) {
    // The form was not written: a later placing tries again.
    st.pages.erase(key);
  }
  return e;
}

// ---- Entry points ----------------------------------------------------------------------------

extern "C" {

// The caller gets a handle even when the file cannot be opened or read. It holds the error, which
// later sticky calls repeat, and it still has to be released with pl_ImpPdf_Finish. Only a missing
// path or a null imp leaves no handle.
PL_ERROR pl_ImpPdf_Initial(C_Pdf* pdf, const char* path, C_ImpPdf** imp) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!imp) return p.fail(kErrEmptyPointer, 52);
    *imp = nullptr;
    if (!path || !*path) return p.fail(kErrEmptyFileName, 51);
    auto h = std::make_unique<C_ImpPdf>();
    h->sourceName = UnicodeString::fromUTF8(path);
    h->ownedFile = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!h->ownedFile->is_open()) {
      h->recordedError = kErrFileOpen;
      *imp = h.release();
      return p.fail(kErrFileOpen, 11, 0, 10, UnicodeString::fromUTF8(path));
    }
    h->sourceStream = h->ownedFile.get();
    // Handed over before openTool runs, so a failure there still leaves the caller with a handle
    // to ask and release.
    C_ImpPdf& ref = *h;
    *imp = h.release();
    return openTool(p, ref);
  });
}

// The stream is not owned: the caller must keep it alive for as long as the handle is used. The
// name is optional, and messages leave it out when it is missing.
PL_ERROR pl_ImpPdf_Initial_Stream(C_Pdf* pdf, std::istream* in, C_ImpPdf** imp,
                                  const char16_t* name) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!imp || !in) return p.fail(kErrEmptyPointer, 52);
    auto h = std::make_unique<C_ImpPdf>();
    if (name) h->sourceName = UnicodeString(name);
    h->sourceStream = in;
    C_ImpPdf& ref = *h;
    *imp = h.release();
    return openTool(p, ref);
  });
}

// Reports the password state and permissions, after trying a password if one is given. A null or
// empty password only reports.
PL_ERROR pl_ImpPdf_GetSecurity(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_EncryptInfoTD& info,
                               const char* password) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    const bool given = password && *password;
    if (given && h.passwordState < 8) {
      try {
        // An exception here is turned into a stored error, so the handle is not used further with
        // a half-read source.
        h.passwordState = h.tool->SetSourcePassword(std::string(password));
      } catch (...) {
        // The source could not be read again with the password.
        return h.setError(p, kErrImportFile, true);
      }
    }
    // Filled in before the page count, so the caller has the new state even if counting fails.
    info.passwordState = h.passwordState;
    info.permissions = h.permissions;
    info.spare = h.spare;
    // In states 1, 5 and 6 the earlier page count stays. Otherwise the count and the file key are
    // worked out again, as they may have been taken before the source could be read.
    if (given && h.passwordState != 1 && h.passwordState != 5 && h.passwordState != 6) {
      h.pageCount = h.tool->getPageCount();
      if (h.pageCount == 0) return h.setError(p, kErrImportFile, true);
      h.setFileKey();
    }
    return 0;
  });
}

// Serves both entry points. With messages, an earlier stored error is returned first and a new one
// sets its message; without, the code comes from the present state alone. The result is not
// stored, so the caller can supply a password and check again.
static PL_ERROR checkImport(C_Pdf* pdf, C_ImpPdf* imp, bool messages) {
  return importDoor(pdf, imp, messages, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    int32_t code = 0;
    // Only the low bytes are compared: a source with 7 there cannot go into a document with 4.
    if ((h.version & 0xFF) > (p.version & 0xFF))
      code = kErrImportVersion;
    else if (pdfw_importAllowed(h.passwordState, h.permissions))
      code = (p.stateFlags & kFlagPattern) ? kErrImportPattern : 0;
    else if (h.passwordState == 1)
      return kErrImportCannotOpen;
    else if (h.passwordState == 5 || h.passwordState == 6)
      code = kErrImportRestricted;
    if (code && messages) return h.setError(p, code, false);
    return code;
  });
}

PL_ERROR pl_ImpPdf_Check(C_Pdf* pdf, C_ImpPdf* imp) { return checkImport(pdf, imp, true); }
PL_ERROR pl_ImpPdf_Confirm(C_Pdf* pdf, C_ImpPdf* imp) { return checkImport(pdf, imp, false); }

PL_ERROR pl_ImpPdf_GetPgCount(C_Pdf* pdf, C_ImpPdf* imp, int32_t* count) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (!count) return p.fail(kErrEmptyPointer, 52);
    *count = h.pageCount;
    return 0;
  });
}

PL_ERROR pl_ImpPdf_GetVer(C_Pdf* pdf, C_ImpPdf* imp, PL_Version* version) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (!version) return p.fail(kErrEmptyPointer, 52);
    *version = h.version;
    return 0;
  });
}

PL_ERROR pl_ImpPdf_SetBoxMode(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_BoxModeE mode) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (mode < PL_IMPPDF_BOX_DEFAULT || mode > PL_IMPPDF_BOX_ART) return p.fail(kErrRange, 24);
    h.boxMode = mode;
    h.tool->setBoxOption(static_cast<PDF_TOOL::CPDFToolPage::EBox>(boxOptionOfMode(mode)));
    // The mode may be set before a page is chosen; the size is then worked out by
    // pl_ImpPdf_SetPgNo.
    if (h.pageNumber > 0 && h.computePageSize(p) != 0)
      return h.setError(p, kErrImportPage, true);
    return 0;
  });
}

// Chooses the page that later calls measure and place. A failure is stored, so one bad page number
// makes the later sticky calls on this handle fail too.
PL_ERROR pl_ImpPdf_SetPgNo(C_Pdf* pdf, C_ImpPdf* imp, int32_t page) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    PDF_TOOL::CPDFToolPage& t = *h.tool;
    ImportState& st = p.imports();
    auto known = st.objectMaps.find(h.sourceKey);
    // Given before the page is set, so that objects shared with pages already imported keep their
    // numbers.
    if (known != st.objectMaps.end()) t.takeNumbering(known->second);
    if (t.setPageNo(page) != 0) return h.setError(p, kErrImportPage, true);
    h.groupText = t.pageGroup;
    h.pageNumber = page;
    // The order counts: computePageSize reads the boxes that readPageBoxes fills.
    if (h.readPageBoxes() != 0 || h.computePageSize(p) != 0 || t.getPageRotate(h.rotation) != 0)
      return h.setError(p, kErrImportPage, true);
    return 0;
  });
}

PL_ERROR pl_ImpPdf_GetPgBox(C_Pdf* pdf, C_ImpPdf* imp, PL_ImpPdf_BoxModeE mode,
                            PL_RectangleTD& box) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (mode < PL_IMPPDF_BOX_DEFAULT || mode > PL_IMPPDF_BOX_ART) return p.fail(kErrRange, 24);
    // Not stored: asking for a box before choosing a page leaves the handle usable.
    if (h.pageNumber < 1) return h.setError(p, kErrImportPage, false);
    const C_ImpPdf::Box& b = h.boxOfMode(mode);
    box = PL_RectangleTD{b.x1, b.y1, b.x2, b.y2};
    h.x = b.x1;
    h.y = b.y1;
    return 0;
  });
}

PL_ERROR pl_ImpPdf_GetPgSize(C_Pdf* pdf, C_ImpPdf* imp, float* width, float* height) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (!width || !height) return p.fail(kErrEmptyPointer, 52);
    if (h.pageNumber < 1 || h.computePageSize(p) != 0) return h.setError(p, kErrImportPage, true);
    *width = h.width;
    *height = h.height;
    return 0;
  });
}

// Reports the rectangle as it stands in the handle, while pl_ImpPdf_GetPgSize works it out again
// from the box mode.
PL_ERROR pl_ImpPdf_GetPgSizeEx(C_Pdf* pdf, C_ImpPdf* imp, PL_PointTD& origin, float* width,
                               float* height) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (!width || !height) return p.fail(kErrEmptyPointer, 52);
    origin = PL_PointTD{h.x, h.y};
    *width = h.width;
    *height = h.height;
    return 0;
  });
}

PL_ERROR pl_ImpPdf_GetPgRotate(C_Pdf* pdf, C_ImpPdf* imp, int32_t* rotation) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& h) -> PL_ERROR {
    if (!rotation) return p.fail(kErrEmptyPointer, 52);
    *rotation = h.rotation;
    return 0;
  });
}

// Shared by the two placing calls. Without a source rectangle, the one already in the handle is
// used. Both y values go through flipY before placePage sees them.
static PL_ERROR doImport(C_Pdf* pdf, C_ImpPdf* imp, float x, float y, float w, float h,
                         const float* source) {
  return importDoor(pdf, imp, true, [&](C_Pdf& p, C_ImpPdf& hd) -> PL_ERROR {
    if (hd.pageNumber < 1) return hd.setError(p, kErrImportPage, true);
    // A NaN or infinite value would end up in the matrix numbers written to the page.
    for (float v : {x, y, w, h})
      if (!std::isfinite(v)) return p.fail(kErrRange, 24);
    if (source) {
      for (int i = 0; i < 4; ++i)
        if (!std::isfinite(source[i])) return p.fail(kErrRange, 24);
      float sy = source[1];
      p.flipY(&sy);
      hd.x = source[0];
      hd.y = sy;
      hd.width = source[2];
      hd.height = source[3];
    }
    p.flipY(&y);
    return hd.placePage(p, x, y, w, h);
  });
}

PL_ERROR pl_ImpPdf_Do(C_Pdf* pdf, C_ImpPdf* imp, float x, float y, float width, float height) {
  return doImport(pdf, imp, x, y, width, height, nullptr);
}

PL_ERROR pl_ImpPdf_DoEx(C_Pdf* pdf, C_ImpPdf* imp, float x, float y, float width, float height,
                        float x2, float y2, float width2, float height2) {
  const float source[4] = {x2, y2, width2, height2};
  return doImport(pdf, imp, x, y, width, height, source);
}

// Clears the caller's pointer, so a second call does nothing. Placed pages, waiting destinations
// and object maps belong to the document and outlive the handle.
void pl_ImpPdf_Finish(C_Pdf*, C_ImpPdf** imp) {
  if (!imp) return;
  delete *imp;
  *imp = nullptr;
}

// Takes effect for sources opened after this call, since openTool is where the tool receives it.
void pl_SetAnnotsEnableOpt(C_Pdf* pdf, int32_t annots) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.imports().annotsEnable = annots; });
}

void pl_SetAcroFormEnableOpt(C_Pdf* pdf, int32_t forms) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.imports().formsEnable = forms; });
}

}  // extern "C"
