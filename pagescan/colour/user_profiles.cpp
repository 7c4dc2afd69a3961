// The caller's colour profiles: device gray, RGB and CMYK operands to the output RGB.
#include <lcms2.h>

#include <istream>

#include "colour.h"
#include "pagescan/pdf_api.h"

// Converts gray, RGB and CMYK operands to RGB through the caller's own profiles, kept per
// document. The four setters share one routine, which checks and stores a profile and then
// rebuilds the transforms that depend on it. Profiles may come in any order: a conversion works
// only once both its input and the output are set, and reports false until then.
struct PdfUserProfilesTD {
  // gray, RGB and CMYK inputs, then the output
  cmsHPROFILE profiles[4] = {};
  cmsHTRANSFORM transforms[3] = {};
  ~PdfUserProfilesTD() {
    for (cmsHTRANSFORM t : transforms)
      if (t) cmsDeleteTransform(t);
    for (cmsHPROFILE p : profiles)
      if (p) cmsCloseProfile(p);
  }
};

namespace {

// Both tables are indexed by slot: 0 to 2 are the inputs and 3 is the output, RGB like slot 1.
constexpr cmsColorSpaceSignature kUpSpaces[4] = {cmsSigGrayData, cmsSigRgbData, cmsSigCmykData, cmsSigRgbData};
constexpr cmsUInt32Number kUpChannels[4] = {1, 3, 4, 3};

int upSetProfile(PdfDocTD* doc, std::istream* in, int slot) {
  if (!doc) return PDF_ERR_ARGUMENT;
  if (!in) return 0;
  try {
    // A stream already read to its end keeps its fail state, which would make the size measurement
    // below fail.
    in->clear();
    in->seekg(0, std::ios::end);
    const std::streamoff size = in->tellg();
    if (size < 0) return PDF_ERR_NOT_FOUND;
    // An empty stream counts as success and leaves the slot's present profile in place.
    if (size == 0) return 0;
    if (size > (64 << 20)) return PDF_ERR_PROFILE;
    std::vector<char> bytes(static_cast<size_t>(size));
    in->seekg(0, std::ios::beg);
    in->read(bytes.data(), size);
    if (in->gcount() != size) return PDF_ERR_NOT_FOUND;
    // The library copies the block, so the local buffer may go when this call returns.
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(size));
    if (!p) return PDF_ERR_PROFILE;
    // Checked before the tables are touched, so a rejected profile leaves the earlier one working.
    if (cmsGetColorSpace(p) != kUpSpaces[slot]) {
      cmsCloseProfile(p);
      return PDF_ERR_PROFILE;
    }
    PdfColourTablesTD& tables = Pdf_ColourTables(doc);
    if (!tables.userProfiles) tables.userProfiles = std::make_shared<PdfUserProfilesTD>();
    PdfUserProfilesTD& u = *tables.userProfiles;
    if (u.profiles[slot]) cmsCloseProfile(u.profiles[slot]);
    u.profiles[slot] = p;
    // Every input with a profile gets its transform once the output has one.
    for (int i = 0; i < 3; ++i) {
      // A new input rebuilds only its own transform, while a new output (slot 3) rebuilds all
      // three.
      if (i != slot && slot != 3) continue;
      if (u.transforms[i]) cmsDeleteTransform(u.transforms[i]);
      u.transforms[i] = nullptr;
      if (u.profiles[i] && u.profiles[3])
        u.transforms[i] = cmsCreateTransform(u.profiles[i], CHANNELS_SH(kUpChannels[i]) | BYTES_SH(2), u.profiles[3],
                                             TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

}  // namespace

bool Pdf_ConvertUserColour(PdfDocTD* doc, const float* values, int32_t count, float rgb[3]) {
  if (!doc->colourTables || !doc->colourTables->userProfiles) return false;
  // The operand count alone picks the slot: 4 operands use slot 2, and 2 operands have none.
  const int slot = count == 1 ? 0 : count == 3 ? 1 : count == 4 ? 2 : -1;
  if (slot < 0) return false;
  cmsHTRANSFORM t = doc->colourTables->userProfiles->transforms[slot];
  if (!t) return false;
  cmsUInt16Number in[4] = {}, out[3] = {};
  for (int32_t i = 0; i < count; ++i) {
    const float v = values[i] < 0 ? 0 : (values[i] > 1 ? 1 : values[i]);
    // The clamp keeps the product within 16 bits; 0.5 gives 32767.5, cut to 32767.
    in[i] = static_cast<cmsUInt16Number>(v * 65535.0f);
  }
  cmsDoTransform(t, in, out, 1);
  for (int i = 0; i < 3; ++i) rgb[i] = out[i] / 65535.0f;
  return true;
}

bool Pdf_UserTransformFor(PdfDocTD* doc, int32_t components) {
  if (!doc->colourTables || !doc->colourTables->userProfiles) return false;
  const int slot = components == 1 ? 0 : components == 3 ? 1 : components == 4 ? 2 : -1;
  return slot >= 0 && doc->colourTables->userProfiles->transforms[slot] != nullptr;
}

extern "C" {

PDF_API int32_t Pdf_SetUserInputColorSpaceGray(PdfDocTD* doc, std::istream* profile) { return upSetProfile(doc, profile, 0); }
PDF_API int32_t Pdf_SetUserInputColorSpaceRGB(PdfDocTD* doc, std::istream* profile) { return upSetProfile(doc, profile, 1); }
PDF_API int32_t Pdf_SetUserInputColorSpaceCMYK(PdfDocTD* doc, std::istream* profile) { return upSetProfile(doc, profile, 2); }
PDF_API int32_t Pdf_SetUserOutputColorSpaceRGB(PdfDocTD* doc, std::istream* profile) { return upSetProfile(doc, profile, 3); }

}  // extern "C"
