/*
 * Computes how a source colour mixes with a backdrop, on float components in [0, 1], with pixels
 * packed as integers at the edges. A PDF name number is first turned into a Mode; compositeRgb and
 * blendCmyk then take two pixels, blend them and weigh the result against the backdrop by alpha.
 * Separable modes work on one component at a time, while the other four move luminosity and
 * saturation between whole RGB triples. Nothing here keeps state between calls.
 */
#include "blend_modes.h"

#include <algorithm>
#include <cmath>

#include "corelib/qxcolor.h"
#include "pdfcore/qxpdfname_enum.h"

namespace QelGdiCtl::blend {

namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float lum(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Pulls the components towards the luminosity until they fit [0, 1], which keeps that luminosity
// where plain clamping would shift it: (1.2, 0.4, 0.4) has 0.64 and becomes about (1, 0.486,
// 0.486), still 0.64.
void clipColor(float c[3]) {
  const float l = lum(c);
  const float n = std::min({c[0], c[1], c[2]});
  const float x = std::max({c[0], c[1], c[2]});
  for (int i = 0; i < 3; ++i) {
    if (n < 0 && l - n != 0) c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1 && x - l != 0) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
  }
}

void setLum(const float c[3], float l, float out[3]) {
  // The weights in lum add up to 1, so adding d to each component moves the luminosity by d.
  const float d = l - lum(c);
  for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
  clipColor(out);
}

float sat(const float c[3]) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

void setSat(const float c[3], float s, float out[3]) {
  int mx = 0, mn = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[mx]) mx = i;
    if (c[i] < c[mn]) mn = i;
  }
  if (mx == mn) {  // all equal
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // The three indices sum to 3, which leaves the middle one. With c = (0.2, 0.6, 1.0) and s = 0.4,
  // mx is 2 and mn is 0, so md is 1 and the result is (0, 0.2, 0.4).
  const int md = 3 - mx - mn;
  out[md] = (c[md] - c[mn]) * s / (c[mx] - c[mn]);
  out[mx] = s;
  out[mn] = 0;
}

// Multiplies by 2cs up to one half and screens with 2cs - 1 above it; both give cb at 0.5, so
// there is no jump.
float hardLight(float cb, float cs) {
  if (cs <= 0.5f) return cb * 2 * cs;
  const float s = 2 * cs - 1;
  return cb + s - cb * s;
}

uint32_t pack(const float c[3]) {
  // Clamped before the shift, or a component beyond 1 would spill into the next channel.
  auto b = [](float v) { return static_cast<uint32_t>(std::lround(clamp01(v) * 255)); };
  return b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

void unpack(uint32_t rgb, float c[3]) {
  c[0] = ((rgb >> 16) & 0xFF) / 255.0f;
  c[1] = ((rgb >> 8) & 0xFF) / 255.0f;
  c[2] = (rgb & 0xFF) / 255.0f;
}

}  // namespace

bool modeOfName(int name, Mode& mode) {
  switch (name) {
    case QXPDFNS::QXPDFN_Normal: mode = Mode::Normal; return true;
    case QXPDFNS::QXPDFN_Multiply: mode = Mode::Multiply; return true;
    case QXPDFNS::QXPDFN_Screen: mode = Mode::Screen; return true;
    case QXPDFNS::QXPDFN_Overlay: mode = Mode::Overlay; return true;
    case QXPDFNS::QXPDFN_Darken: mode = Mode::Darken; return true;
    case QXPDFNS::QXPDFN_Lighten: mode = Mode::Lighten; return true;
    case QXPDFNS::QXPDFN_ColorDodge: mode = Mode::ColorDodge; return true;
    case QXPDFNS::QXPDFN_ColorBurn: mode = Mode::ColorBurn; return true;
    case QXPDFNS::QXPDFN_HardLight: mode = Mode::HardLight; return true;
    case QXPDFNS::QXPDFN_SoftLight: mode = Mode::SoftLight; return true;
    case QXPDFNS::QXPDFN_Difference: mode = Mode::Difference; return true;
    case QXPDFNS::QXPDFN_Exclusion: mode = Mode::Exclusion; return true;
    case QXPDFNS::QXPDFN_Hue: mode = Mode::Hue; return true;
    case QXPDFNS::QXPDFN_Saturation: mode = Mode::Saturation; return true;
    case QXPDFNS::QXPDFN_Color: mode = Mode::Color; return true;
    case QXPDFNS::QXPDFN_Luminosity: mode = Mode::Luminosity; return true;
    default: return false;
  }
}

bool isSeparable(Mode mode) {
  return mode != Mode::Hue && mode != Mode::Saturation && mode != Mode::Color && mode != Mode::Luminosity;
}

// Black leaves the backdrop alone in its five modes, as white does in Multiply, Darken and
// ColorBurn: separable returns cb there for cs = 0 or cs = 1. Normal, HardLight and Overlay have
// no such colour, so they start from the backdrop itself.
Start canvasStart(Mode mode) {
  switch (mode) {
    case Mode::Normal:
    case Mode::HardLight:
    case Mode::Overlay:
      return Start::Backdrop;
    case Mode::ColorDodge:
    case Mode::Difference:
    case Mode::Exclusion:
    case Mode::Lighten:
    case Mode::Screen:
      return Start::Black;
    default:
      return Start::White;
  }
}

float separable(Mode mode, float cb, float cs) {
  switch (mode) {
    case Mode::Normal: return cs;
    case Mode::Multiply: return cb * cs;
    case Mode::Screen: return cb + cs - cb * cs;
    // HardLight with the roles swapped, so the backdrop picks the branch: cb = 0.25 and cs = 0.8
    // give 0.4.
    case Mode::Overlay: return clamp01(hardLight(cs, cb));
    case Mode::Darken: return std::min(cb, cs);
    case Mode::Lighten: return std::max(cb, cs);
    case Mode::ColorDodge:
      if (cs == 0) return cb;
      return cs < 1 ? clamp01(cb / (1 - cs)) : 1;
    case Mode::ColorBurn:
      if (cs == 0) return 0;
      return clamp01(1 - (1 - cb) / cs);
    case Mode::HardLight: return clamp01(hardLight(cb, cs));
    case Mode::SoftLight: {
      if (cs <= 0.5f) return clamp01(cb - (1 - 2 * cs) * cb * (1 - cb));
      // Both curves give 0.5 at cb = 0.25, so they join there.
      const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      return clamp01(cb + (2 * cs - 1) * (d - cb));
    }
    case Mode::Difference: return std::fabs(cb - cs);
    case Mode::Exclusion: return clamp01(cb + cs - 2 * cb * cs);
    default: return cs;
  }
}

void blendRgb(Mode mode, const float cb[3], const float cs[3], float out[3]) {
  float t[3];
  switch (mode) {
    case Mode::Color: setLum(cs, lum(cb), out); break;
    case Mode::Hue:
      setSat(cs, sat(cb), t);
      setLum(t, lum(cb), out);
      break;
    case Mode::Luminosity: setLum(cb, lum(cs), out); break;
    case Mode::Saturation:
      // A grey backdrop has no hue to saturate; the copy also spares it the rounding of the long
      // way, which would lead to the same grey.
      if (sat(cb) == 0) {
        std::copy(cb, cb + 3, out);
      } else {
        setSat(cb, sat(cs), t);
        setLum(t, lum(cb), out);
      }
      break;
    default:
      for (int i = 0; i < 3; ++i) out[i] = separable(mode, cb[i], cs[i]);
      break;
  }
  for (int i = 0; i < 3; ++i) out[i] = clamp01(out[i]);
}

uint32_t compositeRgb(Mode mode, uint32_t backdrop, uint32_t source, float alpha) {
  float cb[3], cs[3], r[3];
  unpack(backdrop, cb);
  unpack(source, cs);
  blendRgb(mode, cb, cs, r);
  for (int i = 0; i < 3; ++i) r[i] = (1 - alpha) * cb[i] + alpha * r[i];
  return pack(r);
}

uint32_t blendCmyk(Mode mode, uint32_t backdrop, uint32_t source, float alpha) {
  if (!isSeparable(mode)) return compositeRgb(mode, backdrop, source, alpha);
  float b[4], s[4], r[4];
  QXCommonNS::QXColor::rgb2cmyk(backdrop, b[0], b[1], b[2], b[3]);
  QXCommonNS::QXColor::rgb2cmyk(source, s[0], s[1], s[2], s[3]);
  for (int i = 0; i < 4; ++i) {
    // Ink is complemented to light for the formula and the result turned back: Multiply of inks
    // 0.2 and 0.5 is 0.8 x 0.5 = 0.4, so ink 0.6 at alpha 1.
    const float cb = 1 - b[i], cs = 1 - s[i];
    const float v = 1 - clamp01(separable(mode, cb, cs));
    r[i] = (1 - alpha) * b[i] + alpha * v;
  }
  return QXCommonNS::QXColor::cmyk2rgb(r[0], r[1], r[2], r[3]);
}

}  // namespace QelGdiCtl::blend
