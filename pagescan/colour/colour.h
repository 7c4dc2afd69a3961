// Colour spaces and their conversion to RGB, and the document's tables of functions
// and colour spaces read once per object.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "functions.h"
#include "value_tree.h"

// Colour-space kinds, by family name.
enum : int32_t {
  PDF_CS_GRAY = 1, PDF_CS_RGB = 2, PDF_CS_CMYK = 3, PDF_CS_CALGRAY = 4, PDF_CS_CALRGB = 5, PDF_CS_LAB = 6,
  PDF_CS_ICC = 7, PDF_CS_INDEXED = 8, PDF_CS_SEPARATION = 9, PDF_CS_DEVICEN = 10, PDF_CS_PATTERN = 11,
  PDF_CS_NCHANNEL = 12,
};

struct PdfIccTransformTD;

struct PdfColourSpaceTD {
  int32_t kind = PDF_CS_GRAY;
  std::string family;
  int32_t components = 1;
  PdfRefTD ref = {0, 0};  // 0 0 for a space written in place
  int32_t identifier = 0; // the object number, or a number above every object's; 0 device spaces
  // CalGray, CalRGB, Lab
  float whitePoint[3] = {0, 1, 0};
  float blackPoint[3] = {0, 0, 0};
  float gamma[3] = {1, 1, 1};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float range[8] = {-100, 100, -100, 100, 0, 1, 0, 1};  // Lab: a and b; ICCBased: per component
  // ICCBased: the profile, its transform to sRGB once made
  std::vector<uint8_t> profile;
  mutable std::shared_ptr<PdfIccTransformTD> icc;
  mutable bool iccTried = false;
  // the base of Indexed and Pattern, the alternate of ICCBased, Separation and DeviceN
  std::shared_ptr<const PdfColourSpaceTD> base;
  // Indexed
  int32_t hival = 0;
  std::vector<uint8_t> lookup;  // (hival + 1) x base components bytes
  // Separation, DeviceN: colourant names and the tint transform
  std::vector<std::string> colourants;
  std::shared_ptr<const PdfFunctionTD> tint;
  PdfRefTD tintRef = {0, 0};    // 0 0 for a transform written in place
  bool none = false;            // Separation /None: paints nothing
};

struct PdfUserProfilesTD;
struct PdfStoredSpaceTD;

struct PdfColourTablesTD {
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const PdfFunctionTD>> functions;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const PdfFunctionTD>> directFunctions;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const PdfColourSpaceTD>> spaces;
  // Every colour space read (not the device ones), by identifier.
  std::map<int32_t, std::shared_ptr<const PdfColourSpaceTD>> byIdentifier;
  int32_t nextDirect = 0;  // the next number given to something written in place
  // The public records handed out by Pdf_GetColorSpace, by identifier.
  std::map<int32_t, std::shared_ptr<PdfStoredSpaceTD>> stored;
  std::shared_ptr<PdfUserProfilesTD> userProfiles;  // the caller's profiles, when set
};

// The document's tables, made on first use.
PdfColourTablesTD& Pdf_ColourTables(PdfDocTD* doc);

// A number above every object's for something written in place (a colour space, a
// shading), unique in the document.
int32_t Pdf_NextDirectIdentifier(PdfDocTD* doc);
// The colour space read under an identifier, or null.
std::shared_ptr<const PdfColourSpaceTD> Pdf_FindColourSpace(PdfDocTD* doc, int32_t identifier);

// The kind of a family name (exact), or 0.
int32_t Pdf_ColourSpaceKind(const std::string& family);
// The shared record of a device space (1, 2, 3) or of the Pattern space without base.
std::shared_ptr<const PdfColourSpaceTD> Pdf_DeviceColourSpace(int32_t kind);
// Reads a colour-space value (a name, an array, or a reference): an object is read
// once. 0, kPdfFunctionUnsupported for a value that is no colour space, or 1002.
int Pdf_ReadColourSpace(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfColourSpaceTD>& out);

void Pdf_CmykToRgb(float c, float m, float y, float k, float rgb[3]);
// CIE XYZ to sRGB, with or without the transfer curve; clamped to 0..1.
void Pdf_XyzToSrgb(float x, float y, float z, float rgb[3], bool curve);
// A colour's values in the space to RGB: 0, or 1 when nothing converts (a failed tint
// transform, /None, too few values); rgb is then left.
int Pdf_ColourToRgb(const PdfColourSpaceTD& space, const float* values, int32_t count, float rgb[3]);
// The initial colour values of a space (black, tint 1, index 0); their count.
int32_t Pdf_InitialColour(const PdfColourSpaceTD& space, float values[32]);
// Device colour values (1 gray, 3 RGB, 4 CMYK) through the caller's profiles to the
// output RGB: true when converted.
bool Pdf_ConvertUserColour(PdfDocTD* doc, const float* values, int32_t count, float rgb[3]);
// Samples of an ICCBased space (8 bits a component, `count` samples) converted to RGB
// bytes through its profile: 0, or 1 when no transform can be made.
int Pdf_ConvertIccSamples(const PdfColourSpaceTD& space, const uint8_t* in, size_t count, uint8_t* rgbOut);
