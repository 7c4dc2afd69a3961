// The sixteen blend modes of transparent groups, on components in [0, 1].
#pragma once
#include <cstdint>

namespace QelGdiCtl::blend {

enum class Mode {
  Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn,
  HardLight, SoftLight, Difference, Exclusion, Hue, Saturation, Color, Luminosity
};

// The mode of a PDF name value (the name table's numbers); false for a name outside the sixteen.
bool modeOfName(int name, Mode& mode);
bool isSeparable(Mode mode);
// How a group canvas starts before the group is drawn on it.
enum class Start { Backdrop, White, Black };
Start canvasStart(Mode mode);

// One separable component.
float separable(Mode mode, float cb, float cs);
// An RGB triple, every mode; the result clamped to [0, 1].
void blendRgb(Mode mode, const float cb[3], const float cs[3], float out[3]);
// The same on the complemented CMYK components of two RGB pixels (0x00RRGGBB),
// as groups in a CMYK space blend; non-separable modes blend in RGB.
uint32_t blendCmyk(Mode mode, uint32_t backdrop, uint32_t source, float alpha);
// (1 - alpha) x backdrop + alpha x B(backdrop, source) on RGB pixels (0x00RRGGBB).
uint32_t compositeRgb(Mode mode, uint32_t backdrop, uint32_t source, float alpha);

}  // namespace QelGdiCtl::blend
