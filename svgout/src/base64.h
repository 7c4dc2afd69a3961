// Base64 text of image bytes for data URIs: 76 characters and a line feed per
// full line of 57 bytes, the last shorter line without one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>

namespace SVGCreatorNS {

// The buffer to reserve for n bytes, the terminating zero included.
int64_t base64EncodedSize(int64_t n);
// The whole stream (from its start) into out, zero-terminated and bounded by
// size; 0, or -18 when the bytes cannot be held.
int base64EncodeStream(std::istream& in, char* out, size_t size);

}  // namespace SVGCreatorNS
