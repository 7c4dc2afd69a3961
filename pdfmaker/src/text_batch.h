// Tests and helpers shared by the text batch and the string writers.
#pragma once
#include <cstdint>

#include "pdf_context.h"

// The pending run may join the batch whose last run is `last`, with TJ number n between them.
bool pdfw_canJoinTextBatch(const C_Pdf::TextRun& last, const C_Pdf::TextRun& pending, int32_t n,
                           const C_Pdf::TextSettings& snapshot, const C_Pdf::TextSettings& live,
                           int32_t places);
// Its two halves: what the pending run and the last run decide (their line, their usage and
// the TJ number), and what the batch's settings and the live ones do (parameters, font,
// direction, matrix, no queued matrices).
bool pdfw_joinsLastRun(const C_Pdf::TextRun& last, const C_Pdf::TextRun& pending, int32_t n,
                       const C_Pdf::TextSettings& snapshot, int32_t places);
bool pdfw_sameBatchSettings(const C_Pdf::TextSettings& snapshot, const C_Pdf::TextSettings& live,
                            int32_t places);
// The text parameters (Tc, Tw, TL, Tz, Ts, Tr) of settings as the wanted values of a text state.
void pdfw_copyTextParameters(ResourceRecord::TextTracking& t, const C_Pdf::TextSettings& s);
// The piece lies in one run and Tw is within the rounding step of 0.
bool pdfw_isOneRunWithoutWordSpacing(const C_Pdf::BatchRange& r, float tw, int32_t places);
// The same, or in one run with codes that hold no space.
bool pdfw_fitsOneTjString(const C_Pdf::BatchRange& r, float tw, const UnicodeString& codes,
                          int32_t places);
// v rounded, halves away from zero; values within the rounding step below 0 give 0. *rest is
// v minus the result.
int32_t pdfw_roundWithRemainder(float v, int32_t places, float* rest);
