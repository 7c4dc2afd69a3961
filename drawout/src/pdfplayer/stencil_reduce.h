// Large stencil masks drawn from a copy at the size the device shows them (private to drawout).
#pragma once
#include <cstdint>
#include <vector>

namespace QelRender_PDF {

// A stencil PNG as the object library writes it (one bit a pixel, two palette entries, the
// transparency chunk telling which paint) averaged down to its sides divided by `reduction`,
// rounded up: a PNG of 8-bit indices into 256 entries of the colour (0xRRGGBB), entry i
// i/255 opaque, each pixel the share of its block's pixels that paint. The rows are read one
// at a time, so the whole stencil is never held. Empty when the bytes are no such PNG or
// `reduction` is below 2.
std::vector<uint8_t> reducedStencilPng(const std::vector<uint8_t>& png, int reduction, uint32_t rgb);

}  // namespace QelRender_PDF
