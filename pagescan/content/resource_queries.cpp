// The caller's queries for colour spaces and functions by identifier: the engine's
// records in the public layout, made once per record and kept until the file ends.
#include <algorithm>
#include <cstring>

#include "content.h"

// A colour space in the public layout with the arrays its pointers name.
struct PdfStoredSpaceTD {
  // Its pointers lead into the two vectors below or into the engine's colour space. The vectors
  // must not change size once the pointers are set, and a copy of this struct would still point
  // into the original.
  PdfColorSpaceTD record;
  std::vector<uint8_t> palette;          // Indexed: blue, green, red, 0 per entry
  std::vector<PdfColorantTD> colorants;  // DeviceN, NChannel
};

namespace {

// Cuts the name to fit and always ends it with a zero: a capacity of 32 keeps at most 31 bytes.
// The capacity must be at least 1.
void rqCopyName(char* to, size_t capacity, const std::string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// Makes a view and not a copy: the bytes stay with their owner, and the const_cast only suits the
// public layout. Empty data gives a null pointer, and the length is held to INT32_MAX.
PdfBufferTD rqBuffer(const uint8_t* data, size_t size) {
  PdfBufferTD b{};
  b.length = b.capacity = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  b.data = size ? const_cast<unsigned char*>(data) : nullptr;
  return b;
}

// Clamps first, then rounds to nearest: 0.5 gives 128 and 1.2 gives 255.
uint8_t rqByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The public record of an engine colour space.
std::shared_ptr<PdfStoredSpaceTD> rqStore(const PdfColourSpaceTD& cs) {
  auto stored = std::make_shared<PdfStoredSpaceTD>();
  PdfColorSpaceTD& r = stored->record;
  r.kind = cs.kind;
  rqCopyName(r.family, sizeof r.family, cs.family);
  r.objNum = cs.identifier;
  r.objGen = cs.ref.generation;
  r.components = cs.components;
  // A space without a base reports 0 for both the kind and the object.
  const int32_t baseKind = cs.base ? cs.base->kind : 0;
  const int32_t baseObject = cs.base ? cs.base->identifier : 0;
  switch (cs.kind) {
    case PDF_CS_CALGRAY:
      std::copy(cs.whitePoint, cs.whitePoint + 3, r.calGray.whitePoint);
      std::copy(cs.blackPoint, cs.blackPoint + 3, r.calGray.blackPoint);
      // A grey space has a single gamma, kept in the first of the three places that CalRGB fills.
      r.calGray.gamma = cs.gamma[0];
      break;
    case PDF_CS_CALRGB:
      std::copy(cs.whitePoint, cs.whitePoint + 3, r.calRgb.whitePoint);
      std::copy(cs.blackPoint, cs.blackPoint + 3, r.calRgb.blackPoint);
      std::copy(cs.gamma, cs.gamma + 3, r.calRgb.gamma);
      std::copy(cs.matrix, cs.matrix + 9, r.calRgb.matrix);
      break;
    case PDF_CS_LAB:
      std::copy(cs.whitePoint, cs.whitePoint + 3, r.lab.whitePoint);
      std::copy(cs.blackPoint, cs.blackPoint + 3, r.lab.blackPoint);
      std::copy(cs.range, cs.range + 4, r.lab.range);
      break;
    case PDF_CS_ICC:
      r.icc.components = cs.components;
      r.icc.alternateKind = baseKind;  // the alternate in use: /Alternate, else the device space of /N
      std::copy(cs.range, cs.range + 8, r.icc.range);
      // The profile bytes stay in cs, which must therefore live as long as the stored record.
      r.icc.profile = rqBuffer(cs.profile.data(), cs.profile.size());
      break;
    case PDF_CS_INDEXED: {
      r.indexed.baseKind = baseKind;
      r.indexed.baseObject = baseObject;
      r.indexed.hival = cs.hival;
      // The lookup as the palette the page shows.
      stored->palette.assign(static_cast<size_t>(cs.hival + 1) * 4, 0);
      for (int32_t i = 0; i <= cs.hival; ++i) {
        const float index = static_cast<float>(i);
        float rgb[3] = {0, 0, 0};
        // The conversion goes through the Indexed space itself, so the index is looked up and its
        // base colour converted in one call.
        Pdf_ColourToRgb(cs, &index, 1, rgb);
        uint8_t* e = &stored->palette[static_cast<size_t>(i) * 4];
        // Blue comes first: a pure red entry is stored as 0, 0, 255, 0, and entry 1 starts at byte
        // 4.
        e[0] = rqByte(rgb[2]), e[1] = rqByte(rgb[1]), e[2] = rqByte(rgb[0]);
      }
      // Taken once the palette has its final size, because the view holds the vector's address.
      r.indexed.lookup = rqBuffer(stored->palette.data(), stored->palette.size());
      break;
    }
    case PDF_CS_SEPARATION:
      if (!cs.colourants.empty()) rqCopyName(r.separation.colorant, sizeof r.separation.colorant, cs.colourants[0]);
      r.separation.alternateKind = baseKind;
      r.separation.alternateObject = baseObject;
      r.separation.tintTransform[0] = cs.tintRef.objectNumber;
      r.separation.tintTransform[1] = cs.tintRef.generation;
      break;
    case PDF_CS_DEVICEN: case PDF_CS_NCHANNEL:
      // Sized in one go before it is filled, so the address handed out below stays good.
      stored->colorants.resize(cs.colourants.size());
      for (size_t i = 0; i < cs.colourants.size(); ++i) {
        PdfColorantTD& c = stored->colorants[i];
        rqCopyName(c.name, sizeof c.name, cs.colourants[i]);
        // One tint transform serves all the colorants together, so each entry repeats the same
        // alternate space and function reference.
        c.alternateKind = baseKind;
        c.alternateObject = baseObject;
        c.tintTransform[0] = cs.tintRef.objectNumber;
        c.tintTransform[1] = cs.tintRef.generation;
      }
      r.deviceN.componentCount = static_cast<int32_t>(stored->colorants.size());
      r.deviceN.components = stored->colorants.empty() ? nullptr : stored->colorants.data();
      break;
    case PDF_CS_PATTERN:
      r.pattern.baseKind = baseKind;
      r.pattern.baseObject = baseObject;
      break;
    // The remaining kinds, such as the device families, need no more than the common fields set
    // above.
    default:
      break;
  }
  return stored;
}

// The colour space a pattern paints in: a shading pattern's shading's; none for a tiling one.
void rqPatternBase(PdfDocTD* doc, const PdfPatternRecTD& p, PdfPatternSpaceTD& base) {
  // base is left untouched for a tiling pattern, and also when the shading is not found.
  if (p.patternType != 2) return;
  if (const PdfShadingRecTD* s = Pdf_FindShading(doc, p.shading)) {
    base.baseKind = s->colorSpaceKind;
    base.baseObject = s->colorSpaceId;
  }
}

}  // namespace

// Copies a colour space's family part by kind; the device families have none.
void Pdf_CopyColorSpaceParams(int32_t kind, const PdfColorSpaceTD& source, PdfColorSpaceTD& target) {
  // Only the part that belongs to kind is written; the caller's other fields keep their values.
  switch (kind) {
    case PDF_CS_CALGRAY: target.calGray = source.calGray; break;
    case PDF_CS_CALRGB: target.calRgb = source.calRgb; break;
    case PDF_CS_LAB: target.lab = source.lab; break;
    case PDF_CS_ICC: target.icc = source.icc; break;
    // The copy is shallow: the lookup here, like the profile of an ICC space and the colorants of
    // DeviceN, still points to arrays held for the document.
    case PDF_CS_INDEXED: target.indexed = source.indexed; break;
    case PDF_CS_SEPARATION: target.separation = source.separation; break;
    case PDF_CS_DEVICEN: case PDF_CS_NCHANNEL: target.deviceN = source.deviceN; break;
    case PDF_CS_PATTERN: target.pattern = source.pattern; break;
    default: break;
  }
}

extern "C" {

// Looks the number up in turn among colour spaces, the spaces of shadings, patterns and functions,
// and stops at the first match. Finding nothing also returns 0, so a caller must look at kind,
// which then stays 0.
PDF_API int32_t Pdf_GetColorSpace(PdfDocTD* doc, int32_t id, int32_t* kind, PdfColorSpaceTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  if (kind) *kind = 0;
  if (id <= 0 || !out) return 0;
  try {
    PdfColourTablesTD& tables = Pdf_ColourTables(doc);
    // A space met only through a shading is not found under that number here, so the shadings' own
    // colour space numbers are searched next.
    std::shared_ptr<const PdfColourSpaceTD> cs = Pdf_FindColourSpace(doc, id);
    const PdfShadingRecTD* shading = nullptr;
    if (!cs)
      for (const auto& s : Pdf_GStateTables(doc).shadings)
        if (s->colorSpaceId == id && s->space) {
          shading = s.get();
          cs = s->space;
          break;
        }
    if (cs) {
      // The slot is created empty. If making the record runs out of memory it stays empty, and the
      // next call tries again.
      auto& stored = tables.stored[id];
      if (!stored) stored = rqStore(*cs);
      PdfColorSpaceTD& r = stored->record;
      // The space may carry another number of its own or none; the answer shows the number the
      // caller asked for.
      if (shading) r.objNum = id;
      // A Pattern space without a base takes the colour space of the pattern with its number.
      if (r.kind == PDF_CS_PATTERN && r.pattern.baseKind == 0)
        if (const PdfPatternRecTD* p = Pdf_FindPattern(doc, id)) rqPatternBase(doc, *p, r.pattern);
      // The common fields are copied one by one and the family part by kind, so the rest of out is
      // not cleared.
      out->kind = r.kind;
      std::memcpy(out->family, r.family, sizeof out->family);
      out->objNum = r.objNum;
      out->objGen = r.objGen;
      out->components = r.components;
      Pdf_CopyColorSpaceParams(r.kind, r, *out);
      if (kind) *kind = r.kind;
      return 0;
    }
    if (const PdfPatternRecTD* p = Pdf_FindPattern(doc, id)) {
      // With only a pattern under this number, just the base fields and kind are set. For a tiling
      // pattern out is not changed at all.
      rqPatternBase(doc, *p, out->pattern);
      if (kind) *kind = PDF_CS_PATTERN;
      return 0;
    }
    // A function's number: RGB through that function.
    for (const auto& f : tables.functions)
      if (f.first.first == id && f.second) {
        // The function's number goes into baseObject, from where the caller can ask for the
        // function itself.
        out->pattern.baseKind = PDF_CS_RGB;
        out->pattern.baseObject = id;
        out->pattern.scales[0] = out->pattern.scales[1] = 1.0f;
        if (kind) *kind = PDF_CS_PATTERN;
        return 0;
      }
  } catch (const std::bad_alloc&) {
  }
  // Running out of memory ends here too and looks like a number not found, with kind still 0.
  return 0;
}

// Gives a function in the public layout, chosen by number and generation. The arrays are borrowed
// from the engine's function, so they are for reading only and last as long as the document keeps
// it. An unknown function or a null type or out gives 1.
PDF_API int32_t Pdf_GetFunction(PdfDocTD* doc, int32_t number, int32_t generation, int32_t* type,
                                PdfFunctionBlockTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  if (!type || !out) return 1;
  const std::shared_ptr<const PdfFunctionTD> f = Pdf_FindKeyedFunction(doc, number, generation);
  if (!f) return 1;
  *type = f->type;
  // An entry the function does not have, such as an optional Range, reaches the caller as a null
  // pointer and not as a pointer to nothing.
  auto array = [](const auto& v) { return v.empty() ? nullptr : v.data(); };
  switch (f->type) {
    case 0: {
      PdfSampledFunctionTD& s = out->sampled;
      s.type = 0;
      s.inputs = f->inputs, s.outputs = f->outputs;
      s.domain = array(f->domain), s.range = array(f->range), s.size = array(f->size);
      s.bitsPerSample = f->bitsPerSample;
      s.order = f->order;
      s.encode = array(f->encode), s.decode = array(f->decode);
      s.samples = rqBuffer(f->samples.data(), f->samples.size());
      break;
    }
    case 2: {
      PdfExponentialFunctionTD& e = out->exponential;
      e.type = 2;
      e.exponent = f->exponent;
      e.outputs = f->outputs;
      // This type has one input, so its two domain limits are copied by value; the other arrays
      // remain pointers.
      e.domain[0] = f->domain[0], e.domain[1] = f->domain[1];
      e.range = array(f->range), e.c0 = array(f->c0), e.c1 = array(f->c1);
      break;
    }
    case 3: {
      PdfStitchingFunctionTD& s = out->stitching;
      s.type = 3;
      s.outputs = f->outputs;
      s.functionCount = static_cast<int32_t>(f->parts.size());
      s.domain[0] = f->domain[0], s.domain[1] = f->domain[1];
      // The parts are given by their keys, functionCount of them, and not nested in the block.
      s.range = array(f->range), s.functions = array(f->partKeys);
      s.bounds = array(f->bounds), s.encode = array(f->encode);
      break;
    }
    case 4: {
      PdfCalculatorFunctionTD& c = out->calculator;
      c.type = 4;
      c.inputs = f->inputs, c.outputs = f->outputs;
      c.domain = array(f->domain), c.range = array(f->range);
      // The program is handed over as its text, byte for byte; the view relies on programText
      // staying as it is.
      c.program = rqBuffer(reinterpret_cast<const uint8_t*>(f->programText.data()), f->programText.size());
      break;
    }
    // For another type only type is set, and out is not touched.
    default:
      break;
  }
  return 0;
}

}  // extern "C"
