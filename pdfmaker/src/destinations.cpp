// Destinations of pages and the document's open action.
#include <algorithm>

#include "annot_state.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

int32_t C_Pdf::pageObjectFor(int32_t n) {
  if (n < 1 || n > pagesBegun) return 0;
  return objectNumberFor(n - 1);
}

void C_Pdf::setDestination(PF_DestTD& out, const PL_DestTD& in, bool remote) {
  out = PF_DestTD{};
  out.places = decimalPlaces;
  out.fitType = in.fitType;
  out.value1 = in.value1;
  out.value2 = in.value2;
  out.value3 = in.value3;
  out.value4 = in.value4;
  out.remote = remote;
  int32_t page = in.page;
  if (remote) {
    if (page <= 0) page = 1;
  } else {
    if (page == 0) page = pageOpen ? pageCount + 1 : 1;
    if (page < 0) page = 1;
    // A page not begun yet has its number reserved; a page that never comes is written as a
    // null object at close, so the reference never dangles.
    // Before the output is open no number can be reserved.
    out.pageObject = page <= pagesBegun ? pageObjectFor(page)
                     : outputStream     ? objectNumberFor(page - 1)
                                        : 0;
  }
  out.page = page;
  // Top-left coordinates: y measured down from the top of the page size in force.
  if (stateFlags & kFlagTopLeft) {
    const float h = pageHeight();
    auto flip = [h](float* y) { *y = h - *y; };
    switch (out.fitType) {
      case 1:
        if (out.value2 != kDestNull) flip(&out.value2);
        break;
      case 3:
      case 7: flip(&out.value1); break;
      case 5:
        flip(&out.value2);
        flip(&out.value4);
        break;
      default: break;
    }
  }
}

int32_t C_Pdf::writeDestArray(const PF_DestTD& d) {
  if (int32_t e = putToken("[")) return e;
  if (d.remote) {
    if (int32_t e = putInt(d.page - 1)) return e;
  } else {
    int32_t number = d.pageObject ? d.pageObject : pageObjectFor(d.page);
    int32_t e = number ? putRef(number, d.pageObject ? d.pageGeneration : 0) : putToken("null");
    if (e) return e;
  }
  auto realOrNull = [this](float v, bool null) { return null ? putToken("null") : putReal(v); };
  switch (d.fitType) {
    case 1:
      if (int32_t e = putName("XYZ")) return e;
      if (int32_t e = realOrNull(d.value1, d.value1 == kDestNull)) return e;
      if (int32_t e = realOrNull(d.value2, d.value2 == kDestNull)) return e;
      if (int32_t e = realOrNull(d.value3, d.value3 == kDestNull ||
                                               pdfw_nearlyEqual(d.value3, 0, d.places)))
        return e;
      break;
    case 3:
    case 4:
    case 7:
    case 8: {
      static const char* const kNames[] = {"", "", "", "FitH", "FitV", "", "", "FitBH", "FitBV"};
      if (int32_t e = putName(kNames[d.fitType])) return e;
      if (int32_t e = putReal(d.value1)) return e;
      break;
    }
    case 5:
      if (int32_t e = putName("FitR")) return e;
      for (float v : {d.value1, d.value2, d.value3, d.value4})
        if (int32_t e = putReal(v)) return e;
      break;
    case 6:
      if (int32_t e = putName("FitB")) return e;
      break;
    default:
      if (int32_t e = putName("Fit")) return e;
      break;
  }
  return putToken("]", 'r');
}

int32_t pdfw_writeUnreachedPages(C_Pdf& p) {
  auto writeNull = [&p](int32_t number) {
    ObjectScope obj(p, 11, number);
    if (int32_t e = p.putToken("null", 'r')) return e;
    return obj.end();
  };
  // Written pages are left out; a page whose close failed is not.
  for (size_t index = static_cast<size_t>(std::max(p.pageCount, 0)); index < p.keyNumbers.size(); ++index)
    if (int32_t e = writeNull(p.keyNumbers[index])) return e;
  for (const auto& [index, number] : p.keyMap) {
    if (index < p.pageCount) continue;
    if (int32_t e = writeNull(number)) return e;
  }
  return 0;
}

extern "C" {

void pl_PutOpenAction(C_Pdf* pdf, const PL_DestTD* dest) {
  if (!dest) return;
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    p.setDestination(p.openActionDest, *dest, false);
    // Page 0 with no page open: the last page written (none yet: no open action).
    if (dest->page == 0 && !p.pageOpen) {
      p.openActionDest.page = p.pageCount;
      p.openActionDest.pageObject = p.pageObjectFor(p.pageCount);
    }
  });
}

void pl_PutOpenActionByName(C_Pdf* pdf, const char* name) {
  if (!name) return;
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.openActionName = UnicodeString::fromUTF8(name); });
}

}  // extern "C"
