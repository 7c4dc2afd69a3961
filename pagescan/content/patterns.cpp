// Pattern resources: each pattern object read once into the document's pattern list,
// a tiling pattern's cell interpreted on the page when the caller selects it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "content.h"

namespace {

// Deepest chain of tiling patterns whose resources name further patterns.
constexpr int kPtMaxPatternDepth = 16;

// Text that is not a number gives 0, as atof does.
float ptNumber(const std::string& t) { return static_cast<float>(std::atof(t.c_str())); }

int ptReadPattern(PdfDocTD* doc, const PdfRefTD& ref) {
  PdfGStateTablesTD& tables = Pdf_GStateTables(doc);
  // A pattern already listed, or one nested too deeply, is success and not an error, so the
  // resources that name it go on being read.
  if (tables.patternDepth >= kPtMaxPatternDepth || Pdf_FindPattern(doc, ref.objectNumber)) return 0;
  // Listed before its resources are read: a pattern whose resources name it ends here.
  auto rec = std::make_shared<PdfPatternRecTD>();
  // ref stays the number the resources use, which is what Pdf_FindPattern compares, even when the
  // body turns out to lie in another object.
  rec->ref = ref;
  rec->owner = ref.objectNumber;
  rec->scope.owner = ref.objectNumber + 65536;
  PdfExtGStateTD& gs = rec->extGState;
  gs.intent = 2;
  gs.blackGeneration2 = gs.undercolour2 = {-1, -1};
  // The record stays listed when a later step fails, so the same object is not read a second time.
  tables.patterns.push_back(rec);

  std::istream* s = doc->stream;
  // The caller may be in the middle of another object, as when a cell's resources name a pattern,
  // so the stream position and current object are kept to be put back.
  const int64_t back = Pdf_TellStream(s);
  const PdfRefTD saved = doc->currentObject;
  PdfRefTD at = ref;
  if (int rc = Pdf_SeekObject(doc, at.objectNumber, at.generation)) return rc;
  // A body that is itself a reference: that object is the pattern.
  {
    const int64_t start = Pdf_TellStream(s);
    // If no reference is there, inner stays {0, 0} and the stream goes back to the start of the
    // body. Only one such step is followed, and an object that names itself is read as it is.
    PdfRefTD inner = {0, 0};
    Pdf_ReadReference(s, inner);
    if (inner.objectNumber > 0 && inner.objectNumber != at.objectNumber) {
      Pdf_EndObjectRead(doc, 0);
      at = inner;
      if (int rc = Pdf_SeekObject(doc, at.objectNumber, at.generation)) {
        Pdf_SeekStream(s, back, 0);
        doc->currentObject = saved;
        return rc;
      }
    } else {
      Pdf_SeekStream(s, start, 0);
    }
  }
  // A branch that returns 0 has consumed the value itself; keys of no interest answer
  // kPdfSkipValue.
  const int rc = Pdf_ScanDictionary(doc, [&](const std::string& key) -> int {
    std::string t;
    if (key == "PatternType" || key == "PaintType" || key == "TilingType" || key == "XStep" || key == "YStep") {
      // Unexpected values still land on a known number: any PatternType but "1" becomes 2, and any
      // TilingType but "1" or "2" becomes 3.
      if (int r = Pdf_ReadToken(doc->stream, t)) return r;
      if (key == "PatternType") rec->patternType = t == "1" ? 1 : 2;
      else if (key == "PaintType") rec->paintType = t == "1" ? 1 : 2;
      else if (key == "TilingType") rec->tilingType = t == "1" ? 1 : t == "2" ? 2 : 3;
      else if (key == "XStep") rec->xStep = ptNumber(t);
      else rec->yStep = ptNumber(t);
      return 0;
    }
    if (key == "BBox") return Pdf_ReadNumberArray(doc, rec->bbox, 4);
    if (key == "Matrix") {
      float m[6];
      // NaN marks the places not filled. Only when the sixth number has arrived is the matrix
      // taken over, so an array of four numbers leaves the record's default matrix whole.
      std::fill(m, m + 6, std::nanf(""));
      Pdf_ReadNumberArray(doc, m, 6);
      if (!std::isnan(m[5])) std::copy(m, m + 6, rec->matrix);
      return 0;
    }
    if (key == "ExtGState" || key == "Shading") {
      PdfValueTD v;
      if (int r = Pdf_ReadValueTree(doc, v)) return r;
      if (key == "Shading") {
        // Reading the shading can move the stream and change the current object, so both are
        // restored before the scan goes on. This at is a stream position and hides the outer at,
        // the object reference that the ExtGState branch uses.
        const int64_t at = Pdf_TellStream(doc->stream);
        const PdfRefTD in = doc->currentObject;
        int32_t id = 0;
        // A shading that cannot be read leaves 0, and the pattern itself is kept.
        rec->shading = Pdf_ReadShading(doc, v, id) == 0 ? id : 0;
        Pdf_SeekStream(doc->stream, at, 0);
        doc->currentObject = in;
        rec->shadingValue = std::move(v);
      } else if (Pdf_ReadExtGState(doc, v, at, rec->extGState) == 0) {
        rec->flags |= 1;
      }
      return 0;
    }
    if (key == "Resources") {
      // Patterns the cell's resources name are read in turn, to a bounded depth.
      ++tables.patternDepth;
      const int r = Pdf_ReadResources(doc, rec->xobjects, &rec->scope);
      // Lowered before r is returned, so a failed read does not use up a level of depth.
      --tables.patternDepth;
      return r;
    }
    return kPdfSkipValue;
  });
  Pdf_EndObjectRead(doc, back);
  doc->currentObject = saved;
  if (rc) return rc;
  if (rec->patternType == 1) {
    // The cell is read through at, the object that really holds the stream. The record takes its
    // own copy, so the buffer is freed whatever the outcome.
    PdfBufferTD data{};
    // A cell that does not decode is empty.
    if (Pdf_ReadStreamObject(doc, at.objectNumber, at.generation, &data) == 0 && data.length > 0)
      rec->content.assign(data.data, data.data + data.length);
    Pdf_FreeBuffer(&data);
  }
  return 0;
}

}  // namespace

// Does not create the tables. The pointer belongs to the list and stays good when the list grows,
// since the list holds shared pointers.
PdfPatternRecTD* Pdf_FindPattern(PdfDocTD* doc, int32_t objectNumber) {
  if (!doc->gstateTables) return nullptr;
  for (const auto& p : doc->gstateTables->patterns)
    if (p->ref.objectNumber == objectNumber) return p.get();
  return nullptr;
}

int Pdf_ReadPattern(PdfDocTD* doc, const PdfRefTD& ref) { return ptReadPattern(doc, ref); }

extern "C" {

// Selects a pattern's items for the caller. The first call for an id interprets the cell and notes
// the range of items it made; later calls only look that range up. An id with no pattern gives
// 1002.
PDF_API int32_t Pdf_PatternBegin(PdfDocTD* doc, int32_t id) {
  if (!doc) return PDF_ERR_ARGUMENT;
  try {
    PdfPageContentTD& page = Pdf_PageContent(doc);
    auto done = page.patternRanges.find(id);
    if (done != page.patternRanges.end()) {
      page.patternSelected = true;
      page.patternFirstItem = done->second.first;
      page.patternEndItem = done->second.second;
      return 0;
    }
    PdfPatternRecTD* rec = Pdf_FindPattern(doc, id);
    if (!rec) return 1002;
    // One fresh state: the pattern's matrix under the page's own.
    PdfGStateTD start;
    // The base is the bottom state of the stack, not the one in force, so a cm under a later q
    // does not shift the pattern.
    const PdfGStateTD& base = page.stack.empty() ? start : page.stack.front();
    Pdf_MatrixMultiply(start.ctm, rec->matrix, base.ctm);
    std::vector<PdfGStateTD> outer;
    // The page's states are set aside, so the cell runs on a stack holding only its own start
    // state.
    outer.swap(page.stack);
    const int32_t outerIndex = page.current;
    page.stack.push_back(std::move(start));
    page.current = 0;
    page.xobjects.push_back(rec->xobjects);
    page.resources.push_back(rec->scope);
    const int32_t outerOwner = page.resourceOwner;
    page.resourceOwner = rec->scope.owner;
    const int32_t outerDepth = doc->formDepth;
    doc->formDepth = id;  // no page content streams are loaded meanwhile
    page.patternSelected = true;
    page.patternFirstItem = page.orderNumber;
    const size_t firstRun = page.textRuns.size();
    PdfBufferTD cell{};
    int rc = 0;
    if (!rec->content.empty()) {
      // The buffer only borrows the record's bytes and must not be freed.
      cell.data = rec->content.data();
      cell.length = static_cast<int32_t>(rec->content.size());
      cell.capacity = cell.length;
      rc = Pdf_InterpretContent(doc, &cell);
    }
    // The page is put back before rc is examined, so an error code from the cell leaves the outer
    // state in place too.
    doc->formDepth = outerDepth;
    page.resourceOwner = outerOwner;
    page.xobjects.pop_back();
    page.resources.pop_back();
    page.stack.swap(outer);
    page.current = outerIndex;
    // A token the cell left pending must not be read as part of the page's content.
    page.hasPending = false;
    if (rc && rc != 7000) return rc;
    page.patternEndItem = page.orderNumber;
    // Noted only after success or 7000; after another code the next call interprets the cell
    // again. A pattern without content gets an empty range, first equal to end.
    page.patternRanges[id] = {page.patternFirstItem, page.patternEndItem};
    // Only the text runs this cell added are converted, and those already done are passed over.
    for (size_t i = firstRun; i < page.textRuns.size(); ++i)
      if (!page.textRuns[i].converted) Pdf_ConvertRunText(doc, page.textRuns[i]);
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

// Clears the selection only. The items and the range stay, so selecting the pattern again costs a
// lookup.
PDF_API int32_t Pdf_PatternEnd(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  page.patternSelected = false;
  page.patternFirstItem = page.patternEndItem = 0;
  return 0;
}

}  // extern "C"
