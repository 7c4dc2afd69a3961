// Small helpers the PDF page player's sources share (private to drawout).
#pragma once

namespace QelRender_PDF {

// Coordinates closer than 0.001 mm count as equal.
inline constexpr float kEpsilon = 0.001f * 72 / 25.4f;

}  // namespace QelRender_PDF
