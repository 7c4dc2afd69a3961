// How an entry point runs its worker: a handle that is not alive answers 3324 untouched, and
// running out of memory becomes 3317 with its message.
#pragma once
#include <new>

#include "pdf_context.h"

template <class F>
PL_ERROR pdfw_door(C_Pdf* pdf, F&& work) {
  if (!pdfw_isLiveHandle(pdf)) return kErrEmptyPointer;
  try {
    PL_ERROR r = work(*pdf);
    if (r == kErrMemory) pdf->noteMemoryError(r);
    return r;
  } catch (...) {
    // Nothing is thrown across the interface; what the standard library throws here is an
    // allocation that could not be made.
    pdf->noteMemoryError(kErrMemory);
    return kErrMemory;
  }
}

template <class F>
void pdfw_voidDoor(C_Pdf* pdf, F&& work) {
  pdfw_door(pdf, [&](C_Pdf& p) {
    work(p);
    return PL_ERROR{0};
  });
}
