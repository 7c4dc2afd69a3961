// Colours: an RGB word to show, with an optional print description (CMYK, gray, a separation
// with tint and alternate, or an ICC profile with four values).
#pragma once

#include <cstdint>

#include <unicode/unistr.h>

#include "oldcommon/qlname.h"

namespace QelCommon {

class QLValue;

class QLColor {
 public:
  QLColor() { clearUnion(); }
  QLColor(const QLColor& other) = default;
  QLColor& operator=(const QLColor& other) = default;
  explicit QLColor(unsigned int word) : m_rgb(word) { clearUnion(); }
  QLColor(int r, int g, int b);
  // A colour keyword in any case; the invalid colour for any other name.
  explicit QLColor(const QLName& keyword);
  explicit QLColor(const QLValue& value);
  explicit QLColor(float gray);
  QLColor(const QLColor& alternate, float gray);
  QLColor(float c, float m, float y, float k);
  QLColor(const QLColor& alternate, float c, float m, float y, float k);
  QLColor(const UnicodeString& name, float tint);
  QLColor(const UnicodeString& name, float tint, float c, float m, float y, float k);
  QLColor(const QLColor& alternate, const UnicodeString& name, float tint);
  QLColor(const QLColor& alternate, const UnicodeString& name, float tint, float c, float m, float y, float k);
  QLColor(const QLColor& alternate, const UnicodeString& profile, float v0, float v1, float v2, float v3);

  static QLColor getInvalidColor() { return QLColor(0xFF000000u); }
  static QLColor getTransparent() { return QLColor(0xFFFFFFFFu); }
  static QLColor fromBGR(unsigned int bgr) { return QLColor(reverseRGB(bgr)); }
  static unsigned int reverseRGB(unsigned int w) { return ((w & 0xFF) << 16) | (w & 0xFF00) | ((w >> 16) & 0xFF); }
  static int getR(unsigned int w) { return int((w >> 16) & 0xFF); }
  static int getG(unsigned int w) { return int((w >> 8) & 0xFF); }
  static int getB(unsigned int w) { return int(w & 0xFF); }
  static unsigned int cmyk2rgb(float c, float m, float y, float k);
  static QLColor rgb2cmyk(unsigned int word);

  int getR() const { return getR(m_rgb); }
  int getG() const { return getG(m_rgb); }
  int getB() const { return getB(m_rgb); }
  unsigned int getRGB() const { return m_rgb; }
  operator unsigned int() const { return m_rgb; }
  unsigned int getBGR() const { return reverseRGB(m_rgb); }
  bool isTransparent() const { return m_rgb == 0xFFFFFFFFu; }
  bool isInvalid() const;
  QLName getProfileType() const { return m_type; }
  bool isICCColorProfile() const;
  bool isCMYK() const;
  bool isGrayscale() const;
  bool isSeparation() const;

  QLName getICCColorProfileName() const { return QLName(m_name); }
  float getICCValue(int i) const { return i >= 0 && i < 6 ? m_slot[i].f : 0.0f; }
  bool hasCMYKRGB() const { return m_slot[4].b[0]; }
  float getC() const { return m_slot[0].f; }
  float getM() const { return m_slot[1].f; }
  float getY() const { return m_slot[2].f; }
  float getK() const { return m_slot[3].f; }
  bool hasGrayscaleRGB() const { return m_slot[1].b[0]; }
  float getGrayscale() const { return m_slot[0].f; }
  UnicodeString getSeparationColorName() const { return m_name; }
  bool hasSeparationRGB() const { return m_slot[5].b[0]; }
  bool hasSeparationTint() const { return m_slot[5].b[1]; }
  bool hasSeparationCMYK() const { return m_slot[5].b[2]; }
  float getSeparationTint() const { return m_slot[0].f; }
  float getSeparationC() const { return m_slot[1].f; }
  float getSeparationM() const { return m_slot[2].f; }
  float getSeparationY() const { return m_slot[3].f; }
  float getSeparationK() const { return m_slot[4].f; }
  void adjustSeparationFlags(bool rgb, bool tint, bool cmyk) {
    m_slot[5].b[0] = rgb;
    m_slot[5].b[1] = tint;
    m_slot[5].b[2] = cmyk;
  }
  unsigned int getSeparationRGB() const;
  bool isRegistrationName() const;
  bool isRegistration() const { return isSeparation() && isRegistrationName(); }
  QLColor getDark() const;
  QLColor getLight() const;

  QLName getColorName() const;
  // The XSL form ("#RRGGBB", "rgb-icc(...)") or, with svg set, keywords and the " icc-color(...)" form.
  UnicodeString toString(bool svg) const;

  bool operator==(const QLColor& o) const;
  bool operator!=(const QLColor& o) const { return !(*this == o); }

 private:
  union Slot {
    float f;
    uint32_t u;
    bool b[4];
  };
  void clearUnion() {
    for (Slot& s : m_slot) s.u = 0;
  }
  void setSeparation(const UnicodeString& name, float tint);
  static float zeroone(float x) { return x > 1 ? 1.0f : (x >= 0 ? x : 0.0f); }

  uint32_t m_rgb = 0;
  QLName m_type;
  UnicodeString m_name;
  Slot m_slot[6];
};

}  // namespace QelCommon
