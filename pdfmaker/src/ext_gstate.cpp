// Extended graphics states: one ExtGState resource per distinct state and content, selected by gs.
#include <charconv>

#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// Indexed directly by blendMode, 0 for Normal up to 15 for Luminosity, so the order is the
// numbering. pdfw_graphStateFromTD clears bit 0x1 for a number outside that range, which lets
// writeExtGStateDict index without a test of its own.
const char* const kBlendModes[] = {"Normal",     "Multiply",   "Screen",    "Overlay",
                                   "Darken",     "Lighten",    "ColorDodge", "ColorBurn",
                                   "HardLight",  "SoftLight",  "Difference", "Exclusion",
                                   "Hue",        "Saturation", "Color",      "Luminosity"};

// Intents count from 1 while the array counts from 0: intent 1 is RelativeColorimetric at index 0,
// intent 4 is Perceptual at index 3.
const char* const kIntents[] = {"RelativeColorimetric", "AbsoluteColorimetric", "Saturation",
                                "Perceptual"};

// Twelve bits, 0x1 to 0x800, one for each entry that can come from the caller's structure; higher
// bits in its mask are dropped.
constexpr uint32_t kKnownBits = 0xFFF;
// The low five bits: BM, CA, ca, AIS and TK. They belong to the transparency model of PDF 1.4, so
// pl_SetGraphState removes them for lower versions.
constexpr uint32_t kTransparencyBits = 0x1F;

}  // namespace

// Copies every field, even those whose bit is off; from here on the mask alone decides which of
// them count. The decimal places travel with the record because both comparing and writing need
// them.
ExtGStateRecord pdfw_graphStateFromTD(const PL_GraStateTD& in, int32_t places) {
  ExtGStateRecord r;
  r.places = places;
  r.mask = static_cast<uint32_t>(in.mask) & kKnownBits;
  r.blendMode = in.blendMode;
  r.strokeAlpha = in.strokeAlpha;
  r.fillAlpha = in.fillAlpha;
  r.alphaIsShape = in.alphaIsShape != 0;
  r.textKnockout = in.textKnockout != 0;
  r.strokeOverprint = in.strokeOverprint != 0;
  r.fillOverprint = in.fillOverprint != 0;
  r.overprintMode = in.overprintMode;
  r.renderingIntent = in.renderingIntent;
  r.flatness = in.flatness;
  r.smoothness = in.smoothness;
  r.strokeAdjust = in.strokeAdjust != 0;
  // A blend mode or intent without a name cannot be written: the entry is left out.
  if (r.blendMode < 0 || r.blendMode > 15) r.mask &= ~0x1u;
  if (r.renderingIntent < 1 || r.renderingIntent > 4) r.mask &= ~0x100u;
  return r;
}

// The masks must match first, so one test of a bit answers for both records. Fields whose bit is
// off are ignored: two states with mask 0x2 and equal stroke alpha are the same even if their fill
// alphas differ. Reals are compared at the record's decimal places.
bool ExtGStateRecord::sameAs(const ExtGStateRecord& o) const {
  if (mask != o.mask) return false;
  auto on = [&](uint32_t bit) { return (mask & bit) != 0; };
  if (on(0x1) && blendMode != o.blendMode) return false;
  if (on(0x2) && !pdfw_nearlyEqual(strokeAlpha, o.strokeAlpha, places)) return false;
  if (on(0x4) && !pdfw_nearlyEqual(fillAlpha, o.fillAlpha, places)) return false;
  if (on(0x8) && alphaIsShape != o.alphaIsShape) return false;
  if (on(0x10) && textKnockout != o.textKnockout) return false;
  if (on(0x20) && strokeOverprint != o.strokeOverprint) return false;
  if (on(0x40) && fillOverprint != o.fillOverprint) return false;
  if (on(0x80) && overprintMode != o.overprintMode) return false;
  if (on(0x100) && renderingIntent != o.renderingIntent) return false;
  if (on(0x200) && !pdfw_nearlyEqual(flatness, o.flatness, places)) return false;
  if (on(0x400) && !pdfw_nearlyEqual(smoothness, o.smoothness, places)) return false;
  if (on(0x800) && strokeAdjust != o.strokeAdjust) return false;
  // Group and transfer function are compared by object number, not by content. The equal backdrop
  // sizes checked here are what allow the loop below to index both vectors with one counter.
  if (on(kSoftMaskBit) &&
      (softMaskKind != o.softMaskKind || softMaskGroup.number != o.softMaskGroup.number ||
       softMaskTransfer.number != o.softMaskTransfer.number ||
       softMaskBackdrop.size() != o.softMaskBackdrop.size()))
    return false;
  for (size_t i = 0; on(kSoftMaskBit) && i < softMaskBackdrop.size(); ++i)
    if (!pdfw_nearlyEqual(softMaskBackdrop[i], o.softMaskBackdrop[i], places)) return false;
  return true;
}

// Searches the resources of the current target, so equal states used in two different contents get
// a record in each. The position is zero-based and stays valid because records are appended at the
// end.
int32_t C_Pdf::findOrAddExtGState(const ExtGStateRecord& r, int32_t* position) {
  std::vector<ExtGStateRecord>& list = currentTarget->resources.extGStates;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].sameAs(r)) {
      *position = static_cast<int32_t>(i);
      return 0;
    }
  }
  ExtGStateRecord added = r;
  // The object number is reserved now, while the body is written later by writeExtGStateObjects
  // under this same number.
  added.ref = ObjRef{newObjectNumber(), 0};
  list.push_back(added);
  *position = static_cast<int32_t>(list.size() - 1);
  return 0;
}

int32_t C_Pdf::writeExtGStateOperator(int32_t position) {
  GraphicsState* gs = currentState();
  // The state remembers position + 1, so a stored 0 matches no position. Position 0 is thus
  // remembered as 1 and named GS1. Selecting the state that is already in force writes nothing.
  if (!gs || gs->extGState == position + 1) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_gs, &text)) return e;
  currentState()->extGState = position + 1;
  // Written for every run of text: formatted without the printf machinery.
  char name[24] = {'G', 'S'};
  *std::to_chars(name + 2, name + sizeof name - 1, static_cast<int>(position + 1)).ptr = '\0';
  if (int32_t e = putName(name)) return e;
  return writeOperatorToken(text);
}

// Without a target or a graphics state there is nothing to select into, and the call succeeds
// without effect.
int32_t C_Pdf::setGraphState(const ExtGStateRecord& r) {
  if (!currentTarget || !currentState()) return 0;
  int32_t position = 0;
  if (int32_t e = findOrAddExtGState(r, &position)) return e;
  return writeExtGStateOperator(position);
}

int32_t C_Pdf::writeExtGStateDict(const ExtGStateRecord& r) {
  if (int32_t e = putRaw("<</Type /ExtGState\n")) return e;
  // The value comes as a callable, run after the bit test. So kBlendModes and kIntents are not
  // indexed when the number was out of range and its bit was cleared.
  auto entry = [&](uint32_t bit, const char* key, auto&& value) -> int32_t {
    if (!(r.mask & bit)) return 0;
    if (int32_t e = putName(key)) return e;
    if (int32_t e = value()) return e;
    return putNewLine();
  };
  auto real = [&](float v) { return [this, v, &r] { return putReal(v, r.places); }; };
  auto flag = [&](bool v) { return [this, v] { return putBool(v); }; };
  if (int32_t e = entry(0x1, "BM", [&] { return putName(kBlendModes[r.blendMode]); })) return e;
  if (int32_t e = entry(0x2, "CA", real(r.strokeAlpha))) return e;
  if (int32_t e = entry(0x4, "ca", real(r.fillAlpha))) return e;
  if (int32_t e = entry(0x8, "AIS", flag(r.alphaIsShape))) return e;
  if (int32_t e = entry(0x10, "TK", flag(r.textKnockout))) return e;
  if (int32_t e = entry(0x20, "OP", flag(r.strokeOverprint))) return e;
  if (int32_t e = entry(0x40, "op", flag(r.fillOverprint))) return e;
  if (int32_t e = entry(0x80, "OPM", [&] { return putInt(r.overprintMode); })) return e;
  if (int32_t e = entry(0x100, "RI", [&] { return putName(kIntents[r.renderingIntent - 1]); }))
    return e;
  if (int32_t e = entry(0x200, "FL", real(r.flatness))) return e;
  if (int32_t e = entry(0x400, "SM", real(r.smoothness))) return e;
  if (int32_t e = entry(0x800, "SA", flag(r.strokeAdjust))) return e;
  if (int32_t e = entry(kSoftMaskBit, "SMask", [&] { return writeSoftMaskDict(r); })) return e;
  return putToken(">>", 'r');
}

int32_t C_Pdf::writeExtGStateObjects(const ResourceRecord& res) {
  for (const ExtGStateRecord& r : res.extGStates) {
    // With object streams on, kind 1700 gives group (1700 - 1000) / 100 = 7, so the dictionary
    // goes into an object stream. On an early return the scope abandons the half-written object.
    ObjectScope obj(*this, 1700, r.ref.number);
    if (int32_t e = writeExtGStateDict(r)) return e;
    if (int32_t e = obj.end()) return e;
  }
  return 0;
}

extern "C" PL_ERROR pl_SetGraphState(C_Pdf* pdf, const PL_GraStateTD& state) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    ExtGStateRecord r = pdfw_graphStateFromTD(state, p.decimalPlaces);
    if ((p.version & 0xFF) < 4) r.mask &= ~kTransparencyBits;
    // When the version test or the caller leaves no bits, neither a resource nor an operator is
    // made.
    if (r.mask == 0) return 0;
    return p.setGraphState(r);
  });
}
