// The root of the analyser's page model, its tolerance tests, its exception, the
// work-file record header and the grow buffers of the engine binding.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "layoutscan/rect_array.h"
#include "orderings.h"

namespace LAYOUTSCAN {

inline constexpr float kNear = 3.6f;

struct LAYOUTSCAN_Error {
  int32_t code = 0;
  std::string file;
  int32_t line = 0;
};

class CPDFObj {
public:
  CPDFObj() = default;
  CPDFObj(const CPDFObj&) = default;
  CPDFObj& operator=(const CPDFObj&) = default;
  virtual ~CPDFObj() = default;
  virtual bool prepare(CPDFObj*) { return true; }
  virtual bool build(CPDFObj*) { return true; }
  virtual int32_t reserved() { return 0; }

  // *a < *b + 3.6, in extended precision.
  static bool LessOrNear(const float* a, const float* b) {
    return static_cast<double>(*a) < static_cast<double>(*b) + static_cast<double>(kNear);
  }
  // *b < *a + 3.6.
  static bool GreaterOrNear(const float* a, const float* b) {
    return static_cast<double>(*b) < static_cast<double>(*a) + static_cast<double>(kNear);
  }
  static bool NearlyEqual(float a, float b) { return std::fabs(static_cast<float>(a - b)) < kNear; }
  static bool clearlyDifferent(float a, float b) { return !NearlyEqual(a, b); }
  // The larger (smaller); b when they are equal.
  static float MaxFloat(float a, float b) { return a > b ? a : b; }
  static float MinFloat(float a, float b) { return a < b ? a : b; }
  // inner lies within (x1, y1, x2, y2), each edge sticking out by less than 3.6.
  static bool RectContainsNear(const RectTD* inner, float x1, float y1, float x2, float y2);

  // The rectangle (corners in either order) lies within this object's box, each
  // edge sticking out by less than 3.6.
  bool containsRect(float x0, float y0, float x1, float y1) const;
  // The rectangle lies wholly on one side of the box with more than 3 between them.
  bool isApartFrom(float x0, float y0, float x1, float y1) const;

  uint32_t flags = 0;
  int32_t spare = 0;
  int32_t objKind = 0;   // 1 text, 11 image, 21 graphic, 5 and 6 areas
  int32_t count1 = 0;
  int32_t count2 = 0;
  int32_t count3 = 0;
  int32_t count4 = 0;
  RectTD rect;
};

// Grows a to take in b; a coordinate below 0.01 counts as unset.
void UniteRect(RectTD& a, const RectTD& b);
void NormalizeRect(RectTD& a);

// Record header of the work files: code and value, 4 little-endian bytes each.
bool WriteCodeValue(std::ostream& out, int32_t code, int32_t value);

inline constexpr int32_t kOutOfMemory = 5000;

struct GrowBuffer {
  int32_t length = 0;
  int32_t capacity = 0;
  int32_t used = 0;
  unsigned char* data = nullptr;
};

// 0, or 5000 with everything left as it was.
int32_t AllocZeroed(void** out, int32_t size);
void FreeAndNull(void** p);
int32_t BufferReserve(GrowBuffer* b, int32_t n);
void BufferRelease(GrowBuffer* b);
int32_t BufferAppend(GrowBuffer* b, const void* src, int32_t n);

}  // namespace LAYOUTSCAN
