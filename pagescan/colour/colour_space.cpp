// Colour-space values and the conversions of colour values to RGB.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

#include "colour.h"

// Turns colour-space values of a document into shared PdfColourSpaceTD records and converts
// colours in those spaces to RGB. Reading enters at Pdf_ReadColourSpace and recurses between
// csRead, which consults and fills the document's tables, and csReadArray, which fills one record
// by family. Conversion enters at Pdf_ColourToRgb and recurses in csToRgb through base or
// alternate spaces until a kind that yields RGB itself is reached. An ICCBased space makes its
// lcms2 transform on first use and keeps it in the record. Without a transform, single colours
// fall back to the alternate, while Pdf_ConvertIccSamples reports failure.
struct PdfIccTransformTD {
  cmsHPROFILE input = nullptr;
  cmsHPROFILE output = nullptr;
  cmsHTRANSFORM transform = nullptr;
  int32_t channels = 0;
  // Also runs for a half-made record when csIcc gives up early, so each handle is tested before it
  // is released.
  ~PdfIccTransformTD() {
    if (transform) cmsDeleteTransform(transform);
    if (input) cmsCloseProfile(input);
    if (output) cmsCloseProfile(output);
  }
};

namespace {

// Bounds the nesting followed by csRead and by csToRgb. The outermost call is depth 0, so depth 8
// is still accepted and 9 is refused.
constexpr int kCsMaxDepth = 8;
// Once byIdentifier holds this many spaces (65536), further ones are still read but are no longer
// registered there.
constexpr size_t kCsMaxRegistered = 1 << 16;

float csUnit(float v) { return std::isfinite(v) ? (v < 0 ? 0.0f : (v > 1 ? 1.0f : v)) : 0.0f; }

// Overwrites the defaults in `to` only when the value resolves to an array with at least `count`
// numbers. A missing, unreadable or short array leaves them untouched, and extra numbers are
// ignored.
void csCopyNumbers(PdfDocTD* doc, const PdfValueTD* v, float* to, size_t count) {
  if (!v) return;
  PdfValueTD r;
  if (Pdf_ResolveValue(doc, *v, r) || r.kind != PdfValueTD::kArray) return;
  const std::vector<float> n = Pdf_ValueNumbers(r);
  if (n.size() < count) return;
  std::copy(n.begin(), n.begin() + static_cast<std::ptrdiff_t>(count), to);
}

// The default of 1 is final for the gray kinds and Indexed. csReadArray replaces it for ICCBased,
// Separation, DeviceN and Pattern once their contents are known.
int32_t csComponentsOf(int32_t kind) {
  switch (kind) {
    case PDF_CS_RGB: case PDF_CS_CALRGB: case PDF_CS_LAB: return 3;
    case PDF_CS_CMYK: return 4;
    default: return 1;
  }
}

// Declared ahead because csReadArray reads base and alternate spaces through csRead, which in turn
// calls csReadArray.
int csRead(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfColourSpaceTD>& out, int depth);

// Fills `cs` from an array whose first item is the family name. On an error the record may be
// partly filled, and csRead then drops it. Nested spaces are read one level deeper.
int csReadArray(PdfDocTD* doc, const PdfValueTD& a, PdfColourSpaceTD& cs, int depth) {
  if (a.items.empty() || a.items[0].kind != PdfValueTD::kName) return kPdfFunctionUnsupported;
  cs.family = a.items[0].text;
  cs.kind = Pdf_ColourSpaceKind(cs.family);
  if (cs.kind == 0) return kPdfFunctionUnsupported;
  cs.components = csComponentsOf(cs.kind);
  // Gives null past the end of the array, so each family can test for its operands before using
  // them.
  auto item = [&](size_t i) -> const PdfValueTD* { return i < a.items.size() ? &a.items[i] : nullptr; };
  switch (cs.kind) {
    case PDF_CS_GRAY: case PDF_CS_RGB: case PDF_CS_CMYK:
      return 0;
    case PDF_CS_CALGRAY: case PDF_CS_CALRGB: case PDF_CS_LAB: {
      PdfValueTD d;
      if (!item(1) || Pdf_ResolveValue(doc, *item(1), d) || d.kind != PdfValueTD::kDict) return kPdfFunctionUnsupported;
      csCopyNumbers(doc, d.find("WhitePoint"), cs.whitePoint, 3);
      csCopyNumbers(doc, d.find("BlackPoint"), cs.blackPoint, 3);
      if (cs.kind == PDF_CS_CALGRAY) {
        if (const PdfValueTD* g = d.find("Gamma"); g && g->isNumber()) cs.gamma[0] = g->toFloat(1);
      } else if (cs.kind == PDF_CS_CALRGB) {
        csCopyNumbers(doc, d.find("Gamma"), cs.gamma, 3);
        csCopyNumbers(doc, d.find("Matrix"), cs.matrix, 9);
      } else {
        csCopyNumbers(doc, d.find("Range"), cs.range, 4);
      }
      return 0;
    }
    case PDF_CS_ICC: {
      // The profile must be given by reference, since its stream is read below by object number.
      if (!item(1) || item(1)->kind != PdfValueTD::kRef) return kPdfFunctionUnsupported;
      PdfValueTD d;
      PdfRefTD at{};
      if (int rc = Pdf_ResolveValue(doc, *item(1), d, &at)) return rc;
      if (d.kind != PdfValueTD::kDict) return kPdfFunctionUnsupported;
      const PdfValueTD* n = d.find("N");
      const int32_t count = n ? n->toInt(0) : 0;
      // Only these counts have a device space to fall back on: 1 gray, 3 RGB, 4 CMYK.
      if (count != 1 && count != 3 && count != 4) return kPdfFunctionUnsupported;
      cs.components = count;
      // The record starts with ranges meant for Lab, so they are reset to 0..1 for each component
      // before the Range entry is applied.
      for (int i = 0; i < 8; ++i) cs.range[i] = (i & 1) ? 1.0f : 0.0f;
      csCopyNumbers(doc, d.find("Range"), cs.range, static_cast<size_t>(2 * count));
      if (const PdfValueTD* alt = d.find("Alternate")) {
        std::shared_ptr<const PdfColourSpaceTD> base;
        // The alternate receives the very same values in csToRgb, so it is taken only when its
        // component count equals N. An unreadable or unequal one is ignored, and a device space
        // takes its place.
        if (csRead(doc, *alt, base, depth + 1) == 0 && base->components == count) cs.base = base;
      }
      if (!cs.base)
        cs.base = Pdf_DeviceColourSpace(count == 1 ? PDF_CS_GRAY : count == 3 ? PDF_CS_RGB : PDF_CS_CMYK);
      if (d.isStream) {
        // A failed or empty read is no error here: the profile stays empty, csIcc then returns
        // null and colours go through the base space.
        PdfBufferTD data{};
        if (Pdf_ReadStreamObject(doc, at.objectNumber, at.generation, &data) == 0 && data.length > 0)
          cs.profile.assign(data.data, data.data + data.length);
        Pdf_FreeBuffer(&data);
      }
      return 0;
    }
    case PDF_CS_INDEXED: {
      if (!item(1) || !item(2) || !item(3)) return kPdfFunctionUnsupported;
      std::shared_ptr<const PdfColourSpaceTD> base;
      if (int rc = csRead(doc, *item(1), base, depth + 1)) return rc;
      // Table entries must be colours in a space with components of its own, so another Indexed
      // space or a Pattern is refused as base.
      if (base->kind == PDF_CS_INDEXED || base->kind == PDF_CS_PATTERN) return kPdfFunctionUnsupported;
      cs.base = base;
      const int32_t hival = item(2)->toInt(-1);
      if (hival < 0) return kPdfFunctionUnsupported;
      // The highest index is capped, so a value of 300 is stored as 255 and the table has at most
      // 256 entries.
      cs.hival = std::min(hival, 255);
      PdfValueTD l;
      PdfRefTD at{};
      if (int rc = Pdf_ResolveValue(doc, *item(3), l, &at)) return rc;
      // The exact table size in bytes. A highest index of 15 over an RGB base needs 16 x 3 = 48.
      const size_t need = static_cast<size_t>(cs.hival + 1) * static_cast<size_t>(base->components);
      if (l.kind == PdfValueTD::kString) {
        cs.lookup.assign(l.text.begin(), l.text.end());
      } else if (l.kind == PdfValueTD::kDict && l.isStream) {
        PdfBufferTD data{};
        if (Pdf_ReadStreamObject(doc, at.objectNumber, at.generation, &data) == 0 && data.length > 0)
          cs.lookup.assign(data.data, data.data + std::min<size_t>(static_cast<size_t>(data.length), need));
        Pdf_FreeBuffer(&data);
      } else {
        return kPdfFunctionUnsupported;
      }
      // Also cuts a long string to size. csToRgb indexes the table without a bounds check and
      // relies on this length.
      cs.lookup.resize(need, 0);  // a short table reads as zeros
      return 0;
    }
    case PDF_CS_SEPARATION: case PDF_CS_DEVICEN: case PDF_CS_NCHANNEL: {
      if (!item(1) || !item(2) || !item(3)) return kPdfFunctionUnsupported;
      PdfValueTD names;
      if (int rc = Pdf_ResolveValue(doc, *item(1), names)) return rc;
      if (cs.kind == PDF_CS_SEPARATION) {
        if (names.kind != PdfValueTD::kName) return kPdfFunctionUnsupported;
        cs.colourants.push_back(names.text);
        // Marks a space that paints nothing, for which csToRgb returns 1 without evaluating the
        // tint transform.
        cs.none = names.text == "None";
      } else {
        if (names.kind != PdfValueTD::kArray || names.items.empty() || names.items.size() > 32)
          return kPdfFunctionUnsupported;
        // A space with several colourants counts as /None only when all of them have that name;
        // one other name is enough to clear the flag.
        bool allNone = true;
        for (const auto& n : names.items) {
          cs.colourants.push_back(n.text);
          allNone = allNone && n.text == "None";
        }
        cs.none = allNone;
        // An NChannel space is a DeviceN space with that subtype in its attributes.
        if (const PdfValueTD* attrs = item(4)) {
          PdfValueTD d;
          // Attributes that cannot be resolved or are no dictionary leave the kind as the family
          // name gave it.
          if (Pdf_ResolveValue(doc, *attrs, d) == 0 && d.kind == PdfValueTD::kDict)
            if (const PdfValueTD* st = d.find("Subtype"); st && st->isName("NChannel")) cs.kind = PDF_CS_NCHANNEL;
        }
      }
      cs.components = static_cast<int32_t>(cs.colourants.size());
      std::shared_ptr<const PdfColourSpaceTD> alt;
      if (int rc = csRead(doc, *item(2), alt, depth + 1)) return rc;
      // The tint transform must lead to a space that needs no further tint, table or pattern, so
      // these kinds are refused as alternate.
      if (alt->kind == PDF_CS_INDEXED || alt->kind == PDF_CS_PATTERN || alt->kind == PDF_CS_SEPARATION ||
          alt->kind == PDF_CS_DEVICEN || alt->kind == PDF_CS_NCHANNEL)
        return kPdfFunctionUnsupported;
      cs.base = alt;
      if (item(3)->kind == PdfValueTD::kRef) cs.tintRef = item(3)->ref;
      if (int rc = Pdf_ReadFunction(doc, *item(3), cs.tint)) {
        // A tint transform given as an array of functions, one an output.
        return rc;
      }
      // csToRgb hands one value per colourant to the function, so the two counts have to agree.
      if (cs.tint->inputs != cs.components) return kPdfFunctionUnsupported;
      return 0;
    }
    case PDF_CS_PATTERN:
      if (item(1)) {
        std::shared_ptr<const PdfColourSpaceTD> base;
        // An unreadable base does not fail the read. The space is then a Pattern without base,
        // with 0 components.
        if (csRead(doc, *item(1), base, depth + 1) == 0 && base->kind != PDF_CS_PATTERN) {
          cs.base = base;
          // Values given with such a pattern are colours of the base space, so its count is taken
          // over.
          cs.components = base->components;
        }
      }
      if (!cs.base) cs.components = 0;
      return 0;
    default:
      return kPdfFunctionUnsupported;
  }
}

// Resolves a reference through the table of spaces and parses the object only the first time.
// `out` is set only on success.
int csRead(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfColourSpaceTD>& out, int depth) {
  if (depth > kCsMaxDepth) return kPdfFunctionUnsupported;
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  std::pair<int32_t, int32_t> key{0, 0};
  PdfValueTD v;
  if (value.kind == PdfValueTD::kRef) {
    key = {value.ref.objectNumber, value.ref.generation};
    auto hit = tables.spaces.find(key);
    if (hit != tables.spaces.end()) {
      // A null entry means the object is being read further up the call chain or was refused
      // before. Both give the same error without parsing again.
      if (!hit->second) return kPdfFunctionUnsupported;
      out = hit->second;
      return 0;
    }
    // For example, if object 5 is an Indexed space with 5 0 R as base, the nested call finds this
    // null and the outer read fails instead of recursing. The entry stays null unless the end of
    // this method is reached.
    tables.spaces[key] = nullptr;  // a space that names itself stops here
    if (int rc = Pdf_ResolveValue(doc, value, v)) return rc;
  } else {
    v = value;
  }
  if (v.kind == PdfValueTD::kName) {
    const int32_t kind = Pdf_ColourSpaceKind(v.text);
    // Families that need parameters, such as Lab or ICCBased, are refused when given as a bare
    // name.
    if (kind != PDF_CS_GRAY && kind != PDF_CS_RGB && kind != PDF_CS_CMYK && kind != PDF_CS_PATTERN)
      return kPdfFunctionUnsupported;
    out = Pdf_DeviceColourSpace(kind);
  } else if (v.kind == PdfValueTD::kArray) {
    auto cs = std::make_shared<PdfColourSpaceTD>();
    if (int rc = csReadArray(doc, v, *cs, depth)) return rc;
    // The key is still 0 0 for a space written in place, as the field expects.
    cs->ref = {key.first, key.second};
    // Spaces written in place take a number of their own; a document with very many
    // of them (inline images) keeps the first.
    cs->identifier = key.first > 0 ? key.first : 0;
    if (key.first <= 0 && tables.byIdentifier.size() < kCsMaxRegistered) cs->identifier = Pdf_NextDirectIdentifier(doc);
    // emplace keeps the first record under a number, so an existing identifier goes on naming the
    // same space.
    if (cs->identifier > 0 && tables.byIdentifier.size() < kCsMaxRegistered)
      tables.byIdentifier.emplace(cs->identifier, cs);
    out = std::move(cs);
  } else {
    return kPdfFunctionUnsupported;
  }
  // Replaces the null set above. Device spaces reached by reference are stored here too, though
  // they keep identifier 0.
  if (key.first > 0) tables.spaces[key] = out;
  return 0;
}

// A transform from the space's profile to 16-bit sRGB, made once.
PdfIccTransformTD* csIcc(const PdfColourSpaceTD& cs) {
  if (cs.iccTried) return cs.icc.get();
  // Set before the first early return, so a missing or unusable profile is examined once and later
  // calls get null at once.
  cs.iccTried = true;
  if (cs.profile.empty()) return nullptr;
  auto t = std::make_shared<PdfIccTransformTD>();
  t->input = cmsOpenProfileFromMem(cs.profile.data(), static_cast<cmsUInt32Number>(cs.profile.size()));
  if (!t->input) return nullptr;
  const cmsColorSpaceSignature sig = cmsGetColorSpace(t->input);
  const int32_t channels = sig == cmsSigGrayData ? 1 : sig == cmsSigRgbData ? 3 : sig == cmsSigCmykData ? 4 : 0;
  // The profile's own channel count must match N. Otherwise the transform would read a different
  // number of values than the callers supply.
  if (channels == 0 || channels != cs.components) return nullptr;
  t->channels = channels;
  t->output = cmsCreate_sRGBProfile();
  if (!t->output) return nullptr;
  // Input is 16-bit with the channels interleaved. csToRgb and Pdf_ConvertIccSamples both scale
  // their values to 0..65535 for it.
  t->transform = cmsCreateTransform(t->input, CHANNELS_SH(static_cast<cmsUInt32Number>(channels)) | BYTES_SH(2),
                                    t->output, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
  if (!t->transform) return nullptr;
  // Stored only when complete; on the earlier returns the local pointer releases whatever was
  // opened.
  cs.icc = std::move(t);
  return cs.icc.get();
}

// Returns one of four records built on the first call and shared by all documents. A kind other
// than RGB, CMYK or Pattern gets the gray one.
const std::shared_ptr<const PdfColourSpaceTD>& csDevice(int32_t kind) {
  static const auto make = [](int32_t k) {
    auto cs = std::make_shared<PdfColourSpaceTD>();
    cs->kind = k;
    cs->family = k == PDF_CS_GRAY ? "DeviceGray" : k == PDF_CS_RGB ? "DeviceRGB" : k == PDF_CS_CMYK ? "DeviceCMYK" : "Pattern";
    cs->components = k == PDF_CS_PATTERN ? 0 : csComponentsOf(k);
    return std::shared_ptr<const PdfColourSpaceTD>(std::move(cs));
  };
  static const std::shared_ptr<const PdfColourSpaceTD> kSpaces[4] = {make(PDF_CS_GRAY), make(PDF_CS_RGB),
                                                                      make(PDF_CS_CMYK), make(PDF_CS_PATTERN)};
  return kSpaces[kind == PDF_CS_RGB ? 1 : kind == PDF_CS_CMYK ? 2 : kind == PDF_CS_PATTERN ? 3 : 0];
}

// Returns 1 without a colour when the values cannot be converted. Device and CIE-based kinds end
// here, the others pass new or unchanged values to the base space one level deeper.
int csToRgb(const PdfColourSpaceTD& cs, const float* v, int32_t n, float rgb[3], int depth) {
  if (depth > kCsMaxDepth) return 1;
  // The branches below index v up to the component count without further tests. Surplus values are
  // ignored.
  if (n < cs.components) return 1;
  switch (cs.kind) {
    case PDF_CS_GRAY:
      rgb[0] = rgb[1] = rgb[2] = csUnit(v[0]);
      return 0;
    case PDF_CS_RGB:
      for (int i = 0; i < 3; ++i) rgb[i] = csUnit(v[i]);
      return 0;
    case PDF_CS_CMYK:
      Pdf_CmykToRgb(v[0], v[1], v[2], v[3], rgb);
      return 0;
    case PDF_CS_CALGRAY: {
      const float a = std::pow(csUnit(v[0]), cs.gamma[0]);
      Pdf_XyzToSrgb(cs.whitePoint[0] * a, cs.whitePoint[1] * a, cs.whitePoint[2] * a, rgb, true);
      return 0;
    }
    case PDF_CS_CALRGB: {
      float p[3];
      for (int i = 0; i < 3; ++i) p[i] = std::pow(csUnit(v[i]), cs.gamma[i]);
      const float* m = cs.matrix;
      // The matrix holds the XYZ of each component in turn: with p = 1, 0, 0 the result is m[0],
      // m[1], m[2].
      Pdf_XyzToSrgb(m[0] * p[0] + m[3] * p[1] + m[6] * p[2], m[1] * p[0] + m[4] * p[1] + m[7] * p[2],
                    m[2] * p[0] + m[5] * p[1] + m[8] * p[2], rgb, true);
      return 0;
    }
    case PDF_CS_LAB: {
      const float l = std::min(std::max(v[0], 0.0f), 100.0f);
      // The limits are ordered first, so a range written high to low still clamps correctly.
      const float a = std::min(std::max(v[1], std::min(cs.range[0], cs.range[1])), std::max(cs.range[0], cs.range[1]));
      const float b = std::min(std::max(v[2], std::min(cs.range[2], cs.range[3])), std::max(cs.range[2], cs.range[3]));
      // Inverts the CIE L*a*b* encoding by cubing. L = 100 with a = b = 0 gives r = 1 and thus the
      // XYZ 0.95047, 1, 1.0883 of the D65 white that Pdf_XyzToSrgb works with.
      const float r = (l + 16) / 116;
      const float x = r + a * 0.002f, z = r - b * 0.005f;
      Pdf_XyzToSrgb(x * x * x * 0.95047f, r * r * r, z * z * z * 1.0883f, rgb, true);
      return 0;
    }
    case PDF_CS_ICC: {
      if (PdfIccTransformTD* t = csIcc(cs)) {
        cmsUInt16Number in[4] = {}, out[3] = {};
        for (int32_t i = 0; i < t->channels; ++i) {
          const float lo = cs.range[2 * i], hi = cs.range[2 * i + 1];
          // Maps the component's range to 0..1 and avoids dividing by an empty range. With a range
          // of 0..100 the value 25 becomes 0.25 and is sent as 16384.
          const float u = hi > lo ? (v[i] - lo) / (hi - lo) : v[i];
          in[i] = static_cast<cmsUInt16Number>(std::lround(csUnit(u) * 65535.0f));
        }
        cmsDoTransform(t->transform, in, out, 1);
        for (int i = 0; i < 3; ++i) rgb[i] = out[i] / 65535.0f;
        return 0;
      }
      return cs.base ? csToRgb(*cs.base, v, n, rgb, depth + 1) : 1;
    }
    case PDF_CS_INDEXED: {
      if (!cs.base) return 1;
      // The index is rounded to the nearest entry, so 2.6 picks entry 3. It is then held within
      // 0..hival.
      int32_t i = static_cast<int32_t>(std::lround(std::isfinite(v[0]) ? v[0] : 0.0f));
      i = std::min(std::max(i, 0), cs.hival);
      const int32_t k = cs.base->components;
      float b[4] = {};
      for (int32_t c = 0; c < k && c < 4; ++c)
        b[c] = cs.lookup[static_cast<size_t>(i * k + c)] / 255.0f;
      if (cs.base->kind == PDF_CS_LAB) {
        // Lab bytes span L 0..100 and a, b over their ranges.
        b[0] *= 100;
        // With a range of -100..100, byte 128 gives -100 + 128 / 255 x 200, about 0.39.
        b[1] = cs.base->range[0] + b[1] * (cs.base->range[1] - cs.base->range[0]);
        b[2] = cs.base->range[2] + b[2] * (cs.base->range[3] - cs.base->range[2]);
      }
      return csToRgb(*cs.base, b, k, rgb, depth + 1);
    }
    case PDF_CS_SEPARATION: case PDF_CS_DEVICEN: case PDF_CS_NCHANNEL: {
      if (cs.none || !cs.tint || !cs.base) return 1;
      float in[32], out[kPdfFunctionMaxOutputs];
      const int32_t m = std::min<int32_t>(cs.components, 32);
      for (int32_t i = 0; i < m; ++i) in[i] = csUnit(v[i]);
      int32_t count = 0;
      // A calculator program can leave fewer results than the function declares, so the count is
      // checked against what the alternate needs.
      if (Pdf_EvaluateFunction(*cs.tint, in, m, out, count) || count < cs.base->components) return 1;
      return csToRgb(*cs.base, out, count, rgb, depth + 1);
    }
    case PDF_CS_PATTERN:
      return cs.base ? csToRgb(*cs.base, v, n, rgb, depth + 1) : 1;
    default:
      return 1;
  }
}

}  // namespace

PdfColourTablesTD& Pdf_ColourTables(PdfDocTD* doc) {
  if (!doc->colourTables) doc->colourTables = std::make_shared<PdfColourTablesTD>();
  return *doc->colourTables;
}

int32_t Pdf_NextDirectIdentifier(PdfDocTD* doc) {
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  // Lifts the counter above the highest object number when it is not there yet. With 120 as
  // highest object the numbers start at 121, then 122.
  if (tables.nextDirect <= Pdf_MaxObjectNumber(doc)) tables.nextDirect = Pdf_MaxObjectNumber(doc) + 1;
  return tables.nextDirect++;
}

std::shared_ptr<const PdfColourSpaceTD> Pdf_FindColourSpace(PdfDocTD* doc, int32_t identifier) {
  PdfColourTablesTD& tables = Pdf_ColourTables(doc);
  auto hit = tables.byIdentifier.find(identifier);
  return hit == tables.byIdentifier.end() ? nullptr : hit->second;
}

int32_t Pdf_ColourSpaceKind(const std::string& family) {
  // The order must follow the PDF_CS_ constants, since the kind is the position plus one: "Lab" is
  // at position 5 and gives 6.
  static const char* const kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "Lab",
                                       "ICCBased", "Indexed", "Separation", "DeviceN", "Pattern", "NChannel"};
  for (int32_t i = 0; i < 12; ++i)
    if (family == kNames[i]) return i + 1;
  return 0;
}

std::shared_ptr<const PdfColourSpaceTD> Pdf_DeviceColourSpace(int32_t kind) { return csDevice(kind); }

int Pdf_ReadColourSpace(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfColourSpaceTD>& out) {
  try {
    return csRead(doc, value, out, 0);
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

void Pdf_CmykToRgb(float c, float m, float y, float k, float rgb[3]) {
  // Black is mixed into each ink before inverting: c = 0.5 with k = 0.5 gives 0.5 x 0.5 + 0.5 =
  // 0.75, so red is 0.25.
  c = csUnit(c), m = csUnit(m), y = csUnit(y), k = csUnit(k);
  rgb[0] = 1 - std::min(1.0f, c * (1 - k) + k);
  rgb[1] = 1 - std::min(1.0f, m * (1 - k) + k);
  rgb[2] = 1 - std::min(1.0f, y * (1 - k) + k);
}

void Pdf_XyzToSrgb(float x, float y, float z, float rgb[3], bool curve) {
  float v[3] = {3.240479f * x - 1.53715f * y - 0.498535f * z, -0.969256f * x + 1.875991f * y + 0.041556f * z,
                0.055648f * x - 0.204043f * y + 1.057311f * z};
  for (int i = 0; i < 3; ++i) {
    // Negative results from colours outside sRGB take the linear branch, which keeps them away
    // from pow. The clamp then brings them to 0.
    if (curve) v[i] = v[i] > 0.00304f ? 1.055f * std::pow(v[i], 0.41666666f) - 0.055f : 12.92f * v[i];
    rgb[i] = csUnit(v[i]);
  }
}

int Pdf_ColourToRgb(const PdfColourSpaceTD& space, const float* values, int32_t count, float rgb[3]) {
  return csToRgb(space, values, count, rgb, 0);
}

int32_t Pdf_InitialColour(const PdfColourSpaceTD& space, float values[32]) {
  const int32_t n = std::min<int32_t>(space.components, 32);
  // Clears the whole array whatever the component count, so the caller must provide 32 floats.
  std::fill(values, values + 32, 0.0f);
  switch (space.kind) {
    case PDF_CS_CMYK: values[3] = 1; break;
    case PDF_CS_SEPARATION: case PDF_CS_DEVICEN: case PDF_CS_NCHANNEL: std::fill(values, values + n, 1.0f); break;
    // Zero is used for a and b unless the range starts above it: a range of 10..50 starts at 10.
    case PDF_CS_LAB: values[1] = std::max(space.range[0], 0.0f), values[2] = std::max(space.range[2], 0.0f); break;
    case PDF_CS_ICC:
      for (int32_t i = 0; i < n; ++i) values[i] = std::max(space.range[2 * i], 0.0f);
      // Four components are treated as CMYK, where black is full K and no other ink.
      if (n == 4) values[3] = 1;
      break;
    default: break;
  }
  return n;
}

int Pdf_ConvertIccSamples(const PdfColourSpaceTD& space, const uint8_t* in, size_t count, uint8_t* rgbOut) {
  PdfIccTransformTD* t = csIcc(space);
  if (!t) return 1;
  // Work goes in batches of 256 samples, so the buffers stay small whatever the count.
  std::vector<cmsUInt16Number> src(static_cast<size_t>(t->channels) * 256), dst(3 * 256);
  for (size_t done = 0; done < count;) {
    const size_t n = std::min<size_t>(256, count - done);
    for (size_t i = 0; i < n * static_cast<size_t>(t->channels); ++i)
      src[i] = static_cast<cmsUInt16Number>(in[done * static_cast<size_t>(t->channels) + i] * 257);
    cmsDoTransform(t->transform, src.data(), dst.data(), static_cast<cmsUInt32Number>(n));
    // Multiplying by 257 above spreads a byte over 16 bits (255 becomes 65535), and the high byte
    // of the result brings it back.
    for (size_t i = 0; i < 3 * n; ++i) rgbOut[done * 3 + i] = static_cast<uint8_t>(dst[i] >> 8);
    done += n;
  }
  return 0;
}
