// Two 8-bit channels of a pixel at once: those of bits 0-7 and 16-23 of a word (blue and red;
// shifted down by 8, green and alpha).
#pragma once
#include <cstdint>

namespace gdi {

// Each channel times a / 255: the product t = x * a + bias, rounded by (t + (t >> 8)) >> 8.
inline uint32_t mulChannelPair(uint32_t v, uint32_t a, uint32_t bias) {
  const uint32_t t = (v & 0xff00ffu) * a + (bias | bias << 16);
  return ((t + ((t >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
}

// Each channel's sum, held at 255.
inline uint32_t addChannelPair(uint32_t a, uint32_t b) {
  uint32_t t = a + b;
  t |= 0x1000100u - ((t >> 8) & 0xff00ffu);
  return t & 0xff00ffu;
}

}  // namespace gdi
