// Colours: a packed 0x00RRGGBB value, with the gray, CMYK or spot components
// the colour was made from.
#pragma once
#include <cstdint>
#include <memory>

#include <unicode/unistr.h>

#include "corelib/qxname.h"

namespace QXCommonNS {

using icu::UnicodeString;
class QXValue;

class QXColor {
public:
  // A packed RGB value as a distinct type (all bits set: not set).
  enum RGBCOLOR : uint32_t {};
  enum ColorType : int32_t {
    TYPE_TRANSPARENT = 0, TYPE_RGB = 1, TYPE_GRAY = 2, TYPE_CMYK = 3, TYPE_SPOT = 4, TYPE_ICC = 5,
  };
  struct CIEPoint {
    float x = 0, y = 0, z = 0;
  };
  static constexpr uint32_t TRANSPARENT_RGB = 0xFFFFFFFFu;

  // The unset (transparent) colour.
  QXColor() = default;
  // Packed 0x00RRGGBB; all bits set (-1) is the unset colour.
  QXColor(unsigned int rgb);
  QXColor(int rgb) : QXColor(static_cast<unsigned int>(rgb)) {}
  QXColor(RGBCOLOR rgb) : QXColor(static_cast<unsigned int>(rgb)) {}
  // Components 0 to 255.
  QXColor(int r, int g, int b);
  // Components 0 to 1.
  QXColor(float r, float g, float b);
  QXColor(double r, double g, double b)
      : QXColor(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)) {}
  // Gray 0 (black) to 1 (white).
  QXColor(float gray);
  QXColor(double gray) : QXColor(static_cast<float>(gray)) {}
  // CMYK 0 to 1.
  QXColor(float c, float m, float y, float k);
  // CMYK with its display RGB given.
  QXColor(float c, float m, float y, float k, unsigned int rgb);
  // A colour value (colour, colour name, "#rrggbb" or "rgb(...)" text).
  explicit QXColor(const QXValue& value);
  // A colour keyword ("red", "none", "transparent" ...); unknown: unset.
  QXColor(const QXName& name);
  // Spot colours: colorant name, tint 0..1, and an alternate colour or CMYK
  // equivalent at full tint. The RGB is the alternate mixed with white by tint.
  QXColor(const QXColor& alternate, float tint);
  QXColor(const QXColor& alternate, float c, float m, float y, float k);
  QXColor(const QXColor& alternate, const UnicodeString& colorant, float tint);
  QXColor(const QXColor& alternate, const UnicodeString& colorant, float c, float m, float y, float k);
  QXColor(const QXColor& alternate, const UnicodeString& colorant, float tint, float c, float m,
          float y, float k);
  QXColor(const UnicodeString& colorant, float tint);
  QXColor(const UnicodeString& colorant, float tint, float c, float m, float y, float k);

  static QXColor getTransparent() { return QXColor(); }
  // From a COLORREF 0x00BBGGRR (-1 stays unset).
  static QXColor fromBGR(uint32_t bgr);
  // A colour keyword or "#rgb"/"#rrggbb"/"rgb(r,g,b)" text; false when unknown.
  static bool fromString(const UnicodeString& text, QXColor& out);

  bool isTransparent() const { return rgb_ == TRANSPARENT_RGB; }
  ColorType getColorType() const { return type_; }
  bool isRGB() const { return type_ == TYPE_RGB; }
  bool isGray() const { return type_ == TYPE_GRAY; }
  bool isCMYK() const { return type_ == TYPE_CMYK; }
  bool isSpot() const { return type_ == TYPE_SPOT; }
  // A colour of an ICC profile registered under a name, with its packed RGB value as the
  // fallback where the profile cannot be had.
  static QXColor fromProfile(const UnicodeString& profileName, unsigned int rgb);
  bool isICC() const { return type_ == TYPE_ICC; }
  const UnicodeString& getProfileName() const { return names_ ? names_->profileName : noName(); }

  // Packed 0x00RRGGBB (all bits set when unset).
  uint32_t getRGB() const { return rgb_; }
  // COLORREF 0x00BBGGRR (all bits set when unset).
  uint32_t toBGR() const;
  int getRed() const { return getR(rgb_); }
  int getGreen() const { return getG(rgb_); }
  int getBlue() const { return getB(rgb_); }
  float getGray() const;
  float getCyan() const { return cmyk_[0]; }
  float getMagenta() const { return cmyk_[1]; }
  float getYellow() const { return cmyk_[2]; }
  float getBlack() const { return cmyk_[3]; }
  float getTint() const { return tint_; }
  const UnicodeString& getColorant() const { return names_ ? names_->colorant : noName(); }

  // The profile type text (set by colour-space code, read back unchanged).
  const UnicodeString& getProfileType() const { return names_ ? names_->profileType : noName(); }
  void setProfileType(const UnicodeString& type);

  // CSS form: "#rrggbb", or "transparent" when unset; with useName, a colour
  // keyword when one has exactly this value.
  UnicodeString toString(bool useName = false) const;

  // Halfway to white, halfway to black (unset stays unset).
  QXColor getLight() const;
  QXColor getDark() const;

  bool operator==(const QXColor& other) const;
  bool operator!=(const QXColor& other) const { return !(*this == other); }

  static int getR(uint32_t rgb) { return (rgb >> 16) & 0xFF; }
  static int getG(uint32_t rgb) { return (rgb >> 8) & 0xFF; }
  static int getB(uint32_t rgb) { return rgb & 0xFF; }
  static uint32_t getRGB(int r, int g, int b);
  static uint32_t cmyk2rgb(float c, float m, float y, float k);
  static void rgb2cmyk(uint32_t rgb, float& c, float& m, float& y, float& k);
  static float rgb2gray(uint32_t rgb);
  // Clamp to 0..1 (NaN gives 0).
  static float zeroone(float v);
  // 0..1 to 0..255, rounded, clamped.
  static int round255(float v);

private:
  uint32_t rgb_ = TRANSPARENT_RGB;
  ColorType type_ = TYPE_TRANSPARENT;
  float gray_ = 0;
  float cmyk_[4] = {0, 0, 0, 0};
  float tint_ = 1;
  // The names few colours have live apart and are shared by copies, so that a
  // plain colour stays small (text attributes hold four of them per record).
  struct Names {
    UnicodeString colorant;
    UnicodeString profileType;
    UnicodeString profileName;
  };
  static const UnicodeString& noName();
  // Sets one of the names, copying the shared ones first.
  void setName(UnicodeString Names::*which, const UnicodeString& text);

  std::shared_ptr<const Names> names_;
};

}  // namespace QXCommonNS
