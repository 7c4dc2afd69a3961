// Short streams (an imported page's own contents: a few dozen bytes) deflated without a general
// compressor's set-up, which costs microseconds whatever the length: one block of the fixed codes
// with the parse that is cheapest for them, or the bytes stored where that is shorter, in a zlib
// wrapper.
#pragma once
#include <cstddef>

// The longest input pdfw_shortZlibCompress takes.
constexpr size_t kPdfwShortDeflateMax = 48;

// The most pdfw_shortZlibCompress writes for n input bytes (stored, with the wrapper).
constexpr size_t pdfw_shortZlibBound(size_t n) { return n + 11; }

// Writes the zlib stream of in[0, n) to out, which has room for pdfw_shortZlibBound(n) bytes, and
// returns its length; 0 (nothing written) for an input longer than kPdfwShortDeflateMax or one of
// few distinct bytes for its length (fewer than a third), where codes made for the input (a full
// compressor's) write less than the fixed ones.
size_t pdfw_shortZlibCompress(const unsigned char* in, size_t n, unsigned char* out);
