// Colour values: a common-library colour (packed RGB plus the components it was made
// from) that the graphic state, the operators and the renderers hand around, with what
// CIE-based, ICC-based, separation, DeviceN and pattern colours need beyond it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxvalue.h"
#include "pdfcore/qxpdfbuffer.h"

namespace QXPDFNS {

using QXCommonNS::QXColor;
using QXCommonNS::QXName;

class QXPDFPattern;

// Profile kinds written into a colour's profile type (one UTF-16 unit of the value).
enum QXPDFColorProfileType : int32_t {
  QXPDFProfileCalGray = 2190,
  QXPDFProfileCalRGB = 2191,
  QXPDFProfileICCBased = 2192,
  QXPDFProfileLab = 2194,
};

class QXPDFColor : public QXColor, public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFColor, QXRCObject, 0x885F144Cu)
public:
  QXPDFColor() = default;
  explicit QXPDFColor(unsigned int rgb) : QXColor(rgb) {}
  explicit QXPDFColor(QXColor::RGBCOLOR rgb) : QXColor(rgb) {}
  QXPDFColor(int r, int g, int b) : QXColor(r, g, b) {}
  explicit QXPDFColor(const QXCommonNS::QXValue& value) : QXColor(value) {}
  explicit QXPDFColor(const QXName& name) : QXColor(name) {}
  explicit QXPDFColor(float gray) : QXColor(gray) {}
  QXPDFColor(float c, float m, float y, float k) : QXColor(c, m, y, k) {}
  // CMYK with the display RGB of a device profile.
  QXPDFColor(float c, float m, float y, float k, unsigned int rgb) : QXColor(c, m, y, k, rgb) {}
  QXPDFColor(const QXColor& alternate, float tint) : QXColor(alternate, tint) {}
  QXPDFColor(const QXColor& alternate, float c, float m, float y, float k) : QXColor(alternate, c, m, y, k) {}
  QXPDFColor(const QXColor& alternate, const UnicodeString& colorant, float tint)
      : QXColor(alternate, colorant, tint) {}
  QXPDFColor(const QXColor& alternate, const UnicodeString& colorant, float c, float m, float y, float k)
      : QXColor(alternate, colorant, c, m, y, k) {}
  QXPDFColor(const QXColor& alternate, const UnicodeString& colorant, float tint, float c, float m, float y,
             float k)
      : QXColor(alternate, colorant, tint, c, m, y, k) {}
  QXPDFColor(const UnicodeString& colorant, float tint) : QXColor(colorant, tint) {}
  QXPDFColor(const UnicodeString& colorant, float tint, float c, float m, float y, float k)
      : QXColor(colorant, tint, c, m, y, k) {}
  ~QXPDFColor() override = default;

  // An RGB colour of components 0..1.
  static QXPDFColor* makeRGB(float r, float g, float b);

  bool isRGBColorValue() const { return (getRGB() & 0xFF000000u) == 0; }
  bool isCIEBasedColorProfile() const;
  bool isICCBasedColorProfileStream() const;
  virtual bool isPatternColor() const { return false; }
  // 0..1 as 8.8 fixed point (value × 255 in the high byte): 0 at or below 0, 65280 from 1.
  static int roundFixpoint(float x);

protected:
  void setProfileKind(int32_t kind);
  void setColorPart(const QXColor& c) { static_cast<QXColor&>(*this) = c; }
};

class QXPDFColorCIEBased : public QXPDFColor {
  QX_DECLARE_TYPE_INFO(QXPDFColorCIEBased, QXPDFColor, 0x0917FDAEu)
public:
  struct CIEPointEx {
    float x = 0, y = 0, z = 0;
  };
  struct CIEGamma {
    float r = 1, g = 1, b = 1;
  };
  struct CIEMatrix {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  };
  struct CIELabRange {
    float amin = -100, amax = 100, bmin = -100, bmax = 100;
  };
  // Values (3), white point (3), black point (3), gamma (3), matrix (9), Lab range (4).
  struct CIERecord {
    float values[3] = {0, 0, 0};
    float white[3] = {0, 0, 0};
    float black[3] = {0, 0, 0};
    float gamma[3] = {1, 1, 1};
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float range[4] = {-100, 100, -100, 100};
  };

  // CalGray, CalRGB and Lab colours.
  QXPDFColorCIEBased(float gray, const CIEPointEx& white, const CIEPointEx& black, float gamma);
  QXPDFColorCIEBased(const CIEPointEx& values, const CIEPointEx& white, const CIEPointEx& black,
                     const CIEGamma& gamma, const CIEMatrix& matrix);
  QXPDFColorCIEBased(const CIEPointEx& lab, const CIEPointEx& white, const CIEPointEx& black,
                     const CIELabRange& range);
  ~QXPDFColorCIEBased() override = default;

  const CIERecord& getCIE() const { return cie_; }
  static unsigned int lab2rgb(const CIEPointEx& lab);
  static unsigned int xyz2rgb(const QXColor::CIEPoint& xyz);

private:
  CIERecord cie_;
};

class QXPDFColorSeparation : public QXPDFColor {
  QX_DECLARE_TYPE_INFO(QXPDFColorSeparation, QXPDFColor, 0x28B1514Eu)
public:
  // The alternate colour must be given.
  QXPDFColorSeparation(const QXName& colorant, float tint, const QXPDFColor* alternate);
  ~QXPDFColorSeparation() override = default;
  static QXColor spotOf(const QXName& colorant, float tint, const QXColor& alternate);
};

class QXPDFColorICCBased : public QXPDFColor {
  QX_DECLARE_TYPE_INFO(QXPDFColorICCBased, QXPDFColor, 0x11B0AD5Cu)
public:
  QXPDFColorICCBased(QXPDFBuffer* profile, int n, const std::vector<std::pair<float, float>>& ranges,
                     const QXPDFColor* alternate);
  ~QXPDFColorICCBased() override = default;
  QXPDFBuffer* getProfileData() const { return profile_.get(); }
  int getComponentCount() const { return n_; }
  const std::vector<std::pair<float, float>>& getRanges() const { return ranges_; }

private:
  QXPtr<QXPDFBuffer> profile_;
  int n_ = 0;
  std::vector<std::pair<float, float>> ranges_;
};

class QXPDFColorDeviceN : public QXPDFColor {
  QX_DECLARE_TYPE_INFO(QXPDFColorDeviceN, QXPDFColor, 0xE0BEFF6Cu)
public:
  // Throws QXPDFError 217 when there is no colorant.
  QXPDFColorDeviceN(const std::vector<std::pair<QXName, float>>& colorants, const QXPDFColor* alternate);
  ~QXPDFColorDeviceN() override = default;
  // The colours of the second and following colorants.
  const std::vector<QXColor>& getColors() const { return colors_; }

private:
  std::vector<QXColor> colors_;
};

class QXPDFColorPattern : public QXPDFColor {
  QX_DECLARE_TYPE_INFO(QXPDFColorPattern, QXPDFColor, 0xD3D6DA40u)
public:
  // The pattern class comes with the content model; both templates are instantiated
  // where it is complete.
  template <class P = QXPDFPattern>
  QXPDFColorPattern(P* pattern, const QXPDFColor* underlying)
      : QXPDFColorPattern(static_cast<QXRCObject*>(pattern), underlying, 0) {}
  QXPDFColorPattern(std::nullptr_t, const QXPDFColor* underlying)
      : QXPDFColorPattern(static_cast<QXRCObject*>(nullptr), underlying, 0) {}
  ~QXPDFColorPattern() override = default;
  template <class P = QXPDFPattern>
  P* getPattern() const {
    return static_cast<P*>(pattern_.get());
  }
  const QXPDFColor* getUnderlying() const { return underlying_.get(); }
  bool isPatternColor() const override { return true; }

private:
  QXPDFColorPattern(QXRCObject* pattern, const QXPDFColor* underlying, int);
  QXPtr<QXRCObject> pattern_;
  QXPtr<const QXPDFColor> underlying_;
};

}  // namespace QXPDFNS
