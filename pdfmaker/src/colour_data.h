// The document's tables of colour spaces, colour profiles, functions, shadings and patterns.
#pragma once
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pdf_context.h"
#include "pdfmaker/pl_colour.h"

// Family codes.
// No value is infinite or not a number.
inline bool finite(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

enum : int32_t {
  kCsRGB = -100,
  kCsGray = -99,
  kCsCMYK = -98,
  kCsPattern = -97,
  kCsSeparation = -96,
  kCsCalGray = -95,
  kCsCalRGB = -94,
  kCsLab = -93,
  kCsICC = -92,
};

// Error codes of the colour area.
enum : int32_t {
  kErrWhitePoint = 3340,
  kErrBlackPoint = 3341,
  kErrGamma = 3342,
  kErrEmptyColor = 3345,
  kErrProfileVersion = 3346,
  kErrProfileClass = 3347,
  kErrProfileSpace = 3348,
  kErrSpaceNotAllowed = 3349,
  kErrFunctionParams = 3351,
  kErrLoadProfile = 3352,
  kErrUnsupportedSpace = 3353,
  kErrEmptyFunction = 3354,
  kErrEmptyShading = 3355,
  kErrEmptyPattern = 3356,
  kErrEmptyProfile = 3357,
  kErrShadingParams = 3365,
  kErrSpotValue = 3366,
};

// PDF name of a family code; null outside the nine families.
const char* pdfw_familyName(int32_t family);

struct ColorSpaceRecord {
  int32_t family = 0;
  int32_t requested = 0, kind = 0;
  // Pattern
  int32_t baseFamily = 0, baseNumber = 0;
  // Separation
  std::string colorant;  // UTF-8
  int32_t alternateFamily = 0, alternateNumber = 0, function = 0;
  // CalGray, CalRGB and Lab: lists left empty when they hold the default
  std::vector<float> whitePoint, blackPoint, gamma, matrix, range;
  // ICCBased
  int32_t profile = 0;
  int32_t channels = 0;
  std::vector<float> iccRange;
  ObjRef ref;
  bool used = false;
  bool sameAs(const ColorSpaceRecord& o) const;
};

struct ProfileCloser {
  void operator()(void* h) const {
    if (h) cmsCloseProfile(h);
  }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

// Opens a profile from bytes after checking that its header and tag table lie inside them; null for
// bytes that are short, inconsistent or unreadable.
ProfileHandle pdfw_openProfileFromBytes(const uint8_t* data, size_t size);
uint32_t pdfw_profileColorSpace(void* profile);
int32_t pdfw_profileChannelCount(void* profile);
uint32_t pdfw_profileDeviceClass(void* profile);
int32_t pdfw_profileVersionClass(void* profile);
std::vector<float> pdfw_profileDefaultRange(uint32_t colorSpace, int32_t versionClass);

struct ProfileEntry {
  ProfileHandle profile;
  std::string bytes;
  ObjRef ref;
  bool written = false;
};

struct FunctionRecord {
  int32_t type = 0, m = 0, n = 0;
  std::vector<float> domain, range;
  std::vector<int32_t> size;
  int32_t bitsPerSample = 0, order = 1;
  std::vector<float> encode, decode, c0, c1;
  float exponent = 0;
  std::vector<int32_t> functions;
  std::vector<float> bounds;
  std::string data;
  ObjRef ref;
  bool used = false;
};

struct ShadingRecord {
  int32_t type = 0, deviceFamily = 0, colorSpace = 0;
  std::vector<float> background;
  BoxValue bbox;
  bool antiAlias = false;
  std::vector<float> domain;
  MatrixRecord matrix;
  std::vector<float> coords;
  bool extendStart = false, extendEnd = false;
  int32_t bitsPerFlag = 0, verticesPerRow = 0, bitsPerCoordinate = 0, bitsPerComponent = 0;
  std::vector<float> decode;
  std::vector<int32_t> functions;
  std::string data;
  ObjRef ref;
  int32_t used = 0;  // 1 painted, 2 in a shading pattern
};

struct PatternEntry {
  int32_t shading = 0;  // 0 for tiling patterns
  MatrixRecord matrix;
  ObjRef ref;  // shading patterns only
  bool used = false;
};

// The cell of a tiling pattern between pl_BgnPattern1 and pl_EndPattern1.
struct PatternCell {
  ContentTarget target;
  std::string bytes;
  uint32_t savedFlags = 0;
  int32_t savedColumn = 0;
  size_t captureDepth = 0;
  bool dropped = false;  // given up when its page or document ended
};

struct C_Pdf::ColourTables {
  std::vector<ColorSpaceRecord> spaces;
  std::vector<ProfileEntry> profiles;
  std::vector<FunctionRecord> functions;
  std::vector<ShadingRecord> shadings;
  std::vector<PatternEntry> patterns;
  std::map<int32_t, ResourceRecord::TilingUse> tilings;  // of the whole document
  std::vector<PatternCell*> openCells;                   // innermost last
};

// Writers of the document close, in this order after the colour spaces.
int32_t pdfw_writeFunctions(C_Pdf& p);
int32_t pdfw_writeShadings(C_Pdf& p);
int32_t pdfw_writeShadingPatterns(C_Pdf& p);
