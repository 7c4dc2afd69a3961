// Shading dictionaries (types 1 to 7) read once per object into the document's shading
// list, the shading of sh and of shading patterns, and gradients for the caller.
#include <algorithm>
#include <cstring>

#include "content.h"

namespace {

// Copies as many numbers as there are, up to count. Places without a number keep their defaults,
// as does all of out when the value cannot be resolved: four numbers for six Coords leave the last
// two as they were.
void shNumbers(PdfDocTD* doc, const PdfValueTD& v, float* out, size_t count) {
  PdfValueTD array;
  if (Pdf_ResolveValue(doc, v, array) != 0) return;
  const std::vector<float> n = Pdf_ValueNumbers(array);
  for (size_t i = 0; i < count && i < n.size(); ++i) out[i] = n[i];
}

// Function: one in place, a reference, or an array of them (each evaluated in turn).
void shFunctions(PdfDocTD* doc, const PdfValueTD& v, PdfShadingRecTD& rec) {
  // Resolved only to see whether it is an array. A single function is passed on as v itself, so
  // that its object number is not lost.
  PdfValueTD value;
  if (Pdf_ResolveValue(doc, v, value) != 0) return;
  auto one = [&](const PdfValueTD& f) {
    std::shared_ptr<const PdfFunctionTD> fn;
    // At most 32 functions are kept. One that cannot be read is left out, so the list can be
    // shorter than the array in the file.
    if (rec.functions.size() < 32 && Pdf_ReadFunction(doc, f, fn) == 0 && fn) {
      rec.functions.push_back(fn);
      // The second number is the position counted from 1, as the function is already in the list.
      // Two functions written in place in shading 70001 get {70001, 1} and {70001, 2}; a reference
      // keeps its own object number. This needs rec.identifier to be set beforehand.
      rec.functionIds.push_back({f.kind == PdfValueTD::kRef ? f.ref.objectNumber : rec.identifier,
                                 static_cast<int32_t>(rec.functions.size())});
      if (f.kind != PdfValueTD::kRef)
        Pdf_KeepDirectFunction(doc, rec.identifier, static_cast<int32_t>(rec.functions.size()), fn);
    }
  };
  if (value.kind == PdfValueTD::kArray) {
    for (const PdfValueTD& f : value.items) one(f);
  } else {
    one(v);
  }
}

}  // namespace

// Returns 0 with the number in id, or an error code with id 0. A referenced shading already listed
// is answered at once; one written in place is read anew with each call, which Pdf_LookupShading
// avoids by changing its entry.
int Pdf_ReadShading(PdfDocTD* doc, const PdfValueTD& value, int32_t& id) {
  id = 0;
  PdfGStateTablesTD& tables = Pdf_GStateTables(doc);
  if (value.kind == PdfValueTD::kRef)
    for (const auto& s : tables.shadings)
      if (s->identifier == value.ref.objectNumber && s->generation == value.ref.generation) {
        id = s->identifier;
        return 0;
      }
  PdfValueTD dict;
  PdfRefTD where = {0, 0};
  if (int rc = Pdf_ResolveValue(doc, value, dict, &where)) return rc;
  if (dict.kind != PdfValueTD::kDict) return 1;
  const PdfValueTD* typeValue = dict.find("ShadingType");
  const int32_t type = typeValue ? typeValue->toInt(0) : 0;
  // Refused before a record is made, so a bad dictionary uses up no number and adds nothing to the
  // list.
  if (type < 1 || type > 7) return 1;
  if (tables.shadings.size() >= (1u << 16)) return 1;
  auto rec = std::make_shared<PdfShadingRecTD>();
  rec->type = type;
  if (value.kind == PdfValueTD::kRef) {
    rec->identifier = value.ref.objectNumber;
    rec->generation = value.ref.generation;
  } else {
    // Written in place: a number above every object's.
    rec->identifier = Pdf_NextDirectIdentifier(doc);
  }
  // A function-based shading has a domain of two ranges, and this is the upper end of the second
  // when Domain is absent.
  if (type == 1) rec->domain[3] = 1;
  for (const PdfValueEntryTD& e : dict.entries) {
    const std::string& k = e.first;
    const PdfValueTD& v = e.second;
    if (k == "ColorSpace") {
      std::shared_ptr<const PdfColourSpaceTD> cs;
      if (Pdf_ReadColourSpace(doc, v, cs) == 0 && cs) {
        rec->space = cs;
        // If the space cannot be read the kind keeps its default, but a number is still chosen
        // below.
        rec->colorSpaceKind = cs->kind;
      }
      // The space's own number comes first, then the number of the reference, and last the
      // shading's. Pdf_GetColorSpace finds the space of a shading by this value.
      rec->colorSpaceId = cs && cs->identifier > 0 ? cs->identifier
                          : v.kind == PdfValueTD::kRef ? v.ref.objectNumber : rec->identifier;
    } else if (k == "Background") {
      PdfValueTD bg;
      if (Pdf_ResolveValue(doc, v, bg) == 0) rec->background = Pdf_ValueNumbers(bg);
      // The flags tell that the key was present, whether or not its value could be read: 1 for
      // Background, 2 for AntiAlias, 4 for BBox.
      rec->flags |= 1;
    } else if (k == "BBox") {
      shNumbers(doc, v, rec->bbox, 4);
      rec->flags |= 4;
    } else if (k == "AntiAlias") {
      rec->antiAlias = v.kind == PdfValueTD::kBool && v.number != 0;
      rec->flags |= 2;
    } else if (k == "Function") {
      shFunctions(doc, v, *rec);
    } else if (k == "Domain") {
      // Type 1 takes two ranges, the other types a single one.
      shNumbers(doc, v, rec->domain, type == 1 ? 4 : 2);
    } else if (k == "Matrix" && type == 1) {
      shNumbers(doc, v, rec->matrix, 6);
    } else if (k == "Coords") {
      // Type 3 has two circles of x, y and radius; an axis needs only two points.
      shNumbers(doc, v, rec->coords, type == 3 ? 6 : 4);
    } else if (k == "Extend") {
      PdfValueTD ext;
      if (Pdf_ResolveValue(doc, v, ext) == 0)
        for (size_t i = 0; i < 2 && i < ext.items.size(); ++i)
          rec->extend[i] = ext.items[i].kind == PdfValueTD::kBool && ext.items[i].number != 0;
    } else if (k == "BitsPerCoordinate") {
      rec->bitsPerCoordinate = v.toInt(0);
    } else if (k == "BitsPerComponent") {
      rec->bitsPerComponent = v.toInt(0);
    } else if (k == "BitsPerFlag") {
      rec->bitsPerFlag = v.toInt(0);
    } else if (k == "VerticesPerRow") {
      rec->verticesPerRow = v.toInt(0);
    } else if (k == "Decode") {
      PdfValueTD d;
      if (Pdf_ResolveValue(doc, v, d) == 0) rec->decode = Pdf_ValueNumbers(d);
      // Bounds what a damaged or hostile file can make the record hold.
      if (rec->decode.size() > 64) rec->decode.resize(64);
    }
  }
  // The background in RGB, in the shading's space.
  if (!rec->background.empty() && rec->space) {
    // Waits until all entries are read, because Background may stand before ColorSpace in the
    // dictionary.
    float rgb[3] = {0, 0, 0};
    if (Pdf_ColourToRgb(*rec->space, rec->background.data(), static_cast<int32_t>(rec->background.size()), rgb) == 0)
      std::copy(rgb, rgb + 3, rec->backgroundRgb);
  }
  // Read before the record is moved into the list, after which rec is empty.
  id = rec->identifier;
  tables.shadings.push_back(std::move(rec));
  return 0;
}

// Compares the number only, not the generation, so the first record listed wins. The pointer
// belongs to the list, and null means no such shading.
const PdfShadingRecTD* Pdf_FindShading(PdfDocTD* doc, int32_t id) {
  if (!doc->gstateTables) return nullptr;
  for (const auto& s : doc->gstateTables->shadings)
    if (s->identifier == id) return s.get();
  return nullptr;
}

int32_t Pdf_LookupShading(PdfDocTD* doc, PdfPageContentTD& page, const std::string& name) {
  // The innermost resources are searched first, so a form's or pattern's own name hides the same
  // name further out. The first scope with the name decides, even if its shading cannot be read
  // and the answer is 0.
  for (auto it = page.resources.rbegin(); it != page.resources.rend(); ++it) {
    auto found = it->shadings.find(name);
    if (found == it->shadings.end()) continue;
    // This is called while content is being interpreted, so the stream position and current object
    // are put back after the read.
    const int64_t back = Pdf_TellStream(doc->stream);
    const PdfRefTD saved = doc->currentObject;
    int32_t id = 0;
    if (Pdf_ReadShading(doc, found->second, id) != 0) id = 0;
    Pdf_SeekStream(doc->stream, back, 0);
    doc->currentObject = saved;
    // A shading written in place is read once a scope.
    if (found->second.kind != PdfValueTD::kRef && id > 0) {
      found->second = PdfValueTD{};
      found->second.kind = PdfValueTD::kRef;
      // Now a reference, the entry leads Pdf_ReadShading to the listed record, and no second
      // number is given out.
      found->second.ref = {id, 0};
    }
    return id;
  }
  return 0;
}

// Joins the outputs of all the functions into one colour: three functions with one output each
// serve an RGB space just as one function with three does. It fails if a function fails, or if
// there are no outputs or no space.
int Pdf_ShadingColourAt(const PdfShadingRecTD& s, float t, float rgb[3]) {
  float outputs[kPdfFunctionMaxOutputs * 4];
  int32_t total = 0;
  for (const auto& f : s.functions) {
    float part[kPdfFunctionMaxOutputs];
    int32_t n = 0;
    if (Pdf_EvaluateFunction(*f, &t, 1, part, n) != 0) return 1;
    for (int32_t i = 0; i < n && total < kPdfFunctionMaxOutputs * 4; ++i) outputs[total++] = part[i];
  }
  if (total == 0 || !s.space) return 1;
  return Pdf_ColourToRgb(*s.space, outputs, total, rgb);
}

extern "C" {

// Samples the gradient of an axial or radial shading into out, which must hold steps entries.
PDF_API int32_t Pdf_GetShadingColor(PdfDocTD* doc, int32_t id, int32_t steps, PdfColorTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  const PdfShadingRecTD* s = Pdf_FindShading(doc, id);
  // Two steps are the least, since the spacing divides by steps - 1.
  if (!s || !out || steps < 2 || (s->type != 2 && s->type != 3)) return 1;
  const float t0 = s->domain[0], t1 = s->domain[1];
  for (int32_t i = 0; i < steps; ++i) {
    // Both ends are included: five steps over 0 to 1 give 0, 0.25, 0.5, 0.75 and 1.
    const float t = t0 + static_cast<float>(i) * (t1 - t0) / static_cast<float>(steps - 1);
    // Starts from the caller's colour. An entry whose colour cannot be worked out is not written,
    // and the call still returns 0.
    float rgb[3] = {out[i].red, out[i].green, out[i].blue};
    if (Pdf_ShadingColourAt(*s, t, rgb) == 0) {
      out[i].red = rgb[0];
      out[i].green = rgb[1];
      out[i].blue = rgb[2];
      out[i].space = s->colorSpaceKind;
    }
  }
  return 0;
}

PDF_API int32_t Pdf_GetShading(PdfDocTD* doc, int32_t id, int32_t* type, PdfShadingTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  const PdfShadingRecTD* s = Pdf_FindShading(doc, id);
  if (!s || !out) return 1;
  // Filled in apart and copied at the end, so out is replaced as a whole.
  PdfShadingTD r;
  r.shadingType = s->type;
  r.flags = s->flags;
  r.colorSpaceKind = s->colorSpaceKind;
  r.colorSpaceId = s->colorSpaceId;
  r.background.red = s->backgroundRgb[0];
  r.background.green = s->backgroundRgb[1];
  r.background.blue = s->backgroundRgb[2];
  r.background.space = s->colorSpaceKind;
  // The two words carry the colour space number and how many components the file's background has;
  // 0 components means there is none to use.
  r.background.words[0] = s->colorSpaceId;
  r.background.words[1] = static_cast<int32_t>(s->background.size());
  std::copy(s->bbox, s->bbox + 4, r.bbox);
  r.antiAlias = s->antiAlias;
  std::copy(s->domain, s->domain + 4, r.domain);
  std::copy(s->matrix, s->matrix + 6, r.matrix);
  std::copy(s->coords, s->coords + 6, r.coords);
  r.extend[0] = s->extend[0];
  r.extend[1] = s->extend[1];
  r.functionCount = static_cast<int32_t>(s->functions.size());
  r.bitsPerCoordinate = s->bitsPerCoordinate;
  r.bitsPerComponent = s->bitsPerComponent;
  r.bitsPerFlag = s->bitsPerFlag;
  r.verticesPerRow = s->verticesPerRow;
  r.decodeCount = static_cast<int32_t>(s->decode.size());
  // Borrowed from the listed record, so the caller must not free it; null goes with a count of 0.
  r.decode = s->decode.empty() ? nullptr : s->decode.data();
  *out = r;
  if (type) *type = s->type;
  return 0;
}

}  // extern "C"
