// Colour spaces: a family name and the shared parameters the family needs, and the
// conversion of image samples to RGB through them.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "corelib/qxlock.h"
#include "corelib/qxname.h"
#include "pdfcore/qxpdfbuffer.h"
#include "pdfcore/qxpdffunction.h"
#include "pdfcore/qxpdfimagecomponent.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

using QXCommonNS::QXName;

class QXPDFColorSpaceParam;
class QXPDFPageImpl;

class QXPDFColorSpace {
public:
  QXPDFColorSpace() = default;
  // A device space (DeviceGray, DeviceRGB, DeviceCMYK) or just a family.
  explicit QXPDFColorSpace(QXPDFName family) { setDeviceColorSpace(family); }

  // The family; the shared parameters of DeviceCMYK, DeviceGray and DeviceRGB, none for
  // any other name.
  void setDeviceColorSpace(QXPDFName name);
  QXPDFName getFamily() const { return QXPDFName(static_cast<QXPDFNameEnum>(family)); }
  bool isEmpty() const { return family == 0; }
  QXPDFColorSpaceParam* getParam() const { return param.get(); }
  template <class T>
  T* getParamAs() const {
    return QXPtr<T>(param.get()).get();
  }
  // One of the eleven families.
  static bool isSupportedFamily(int32_t family);
  // A device family with its parameters, or a space of another family with parameters
  // (a bare Pattern too): something colours can be made in.
  bool isUsable() const;

  // 1 for no space; 0 for a family without parameters.
  int getColorComponentCount() const;
  const QXPDFColorSpace* getBaseColorSpace() const;
  const QXPDFColorSpace* getAlternateColorSpace() const;

  // Samples as 8-bit RGB triples, or a BMP file of them (DeviceRGB only); null when the
  // family has no conversion.
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFBuffer* samples, const QXPDFImageComponent& component,
                                QXPDFPageImpl* context) const;
  QXPtr<QXPDFBuffer> convertBMP(const QXPDFBuffer* samples, const QXPDFImageComponent& component,
                                QXPDFPageImpl* context) const;

  int32_t family = 0;
  QXPtr<QXPDFColorSpaceParam> param;
};

class QXPDFColorSpaceParam : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParam, QXRCObject, 0x56CE261Cu)
public:
  QXPDFColorSpaceParam() = default;
  ~QXPDFColorSpaceParam() override = default;
  virtual int getColorComponentCount() const { return 0; }
  virtual QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& /*space*/, const QXPDFBuffer* /*samples*/,
                                        const QXPDFImageComponent& /*component*/, QXPDFPageImpl* /*context*/) {
    return nullptr;
  }
  virtual QXPtr<QXPDFBuffer> convertBMP(const QXPDFColorSpace& /*space*/, const QXPDFBuffer* /*samples*/,
                                        const QXPDFImageComponent& /*component*/, QXPDFPageImpl* /*context*/) {
    return nullptr;
  }
  virtual const QXPDFColorSpace* getBaseColorSpace() const { return nullptr; }
  virtual const QXPDFColorSpace* getAlternateColorSpace() const { return nullptr; }

  // The shared parameters of the three device families (null for any other).
  static QXPDFColorSpaceParam* getDeviceParam(int32_t family);

protected:
  // Samples of n components through the colour machinery of content streams.
  QXPtr<QXPDFBuffer> convertRGBbase(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                    const QXPDFImageComponent& component, QXPDFPageImpl* context, int n);
};

class QXPDFColorSpaceParamCalGray : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamCalGray, QXPDFColorSpaceParam, 0xFB967CBDu)
public:
  int getColorComponentCount() const override { return 1; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  float whitePoint[3] = {0, 0, 0};
  float blackPoint[3] = {0, 0, 0};
  float gamma = 1;
};

class QXPDFColorSpaceParamCalRGB : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamCalRGB, QXPDFColorSpaceParam, 0x330EF7B2u)
public:
  int getColorComponentCount() const override { return 3; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  float whitePoint[3] = {0, 0, 0};
  float blackPoint[3] = {0, 0, 0};
  float gamma[3] = {1, 1, 1};
  // Row by row: X is the first row applied to A, B, C.
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class QXPDFColorSpaceParamLab : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamLab, QXPDFColorSpaceParam, 0xC378E0C9u)
public:
  int getColorComponentCount() const override { return 3; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  float whitePoint[3] = {0, 0, 0};
  float blackPoint[3] = {0, 0, 0};
  // amin, amax, bmin, bmax.
  float range[4] = {-100, 100, -100, 100};
};

class QXPDFColorSpaceParamDeviceRGB : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamDeviceRGB, QXPDFColorSpaceParam, 0xB658685Cu)
public:
  int getColorComponentCount() const override { return 3; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  QXPtr<QXPDFBuffer> convertBMP(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
};

class QXPDFColorSpaceParamDeviceCMYK : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamDeviceCMYK, QXPDFColorSpaceParam, 0xF4DCA73Bu)
public:
  // Pixels a device-profile call converts at most.
  static constexpr int32_t PROFILE_CHUNK = 0x140000;
  int getColorComponentCount() const override { return 4; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
};

class QXPDFColorSpaceParamDeviceGray : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamDeviceGray, QXPDFColorSpaceParam, 0x09D307AAu)
public:
  int getColorComponentCount() const override { return 1; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
};

class QXPDFColorSpaceParamSeparation : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamSeparation, QXPDFColorSpaceParam, 0x3FEDA9C9u)
public:
  int getColorComponentCount() const override { return 1; }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  const QXPDFColorSpace* getAlternateColorSpace() const override { return &alternate; }
  QXName colorant;
  QXPDFColorSpace alternate;
  QXPtr<QXPDFFunction> tintTransform;
};

class QXPDFColorSpaceParamIndex : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamIndex, QXPDFColorSpaceParam, 0xE78E7505u)
public:
  int getColorComponentCount() const override { return 1; }
  const QXPDFColorSpace* getBaseColorSpace() const override { return &base; }
  const QXPDFColorSpace* getAlternateColorSpace() const override { return &base; }
  // The lookup as RGB triples, converted once through the base space (null when it cannot
  // be); the transfer functions are those in force at the first call.
  QXPtr<QXPDFBuffer> getRGBLookup(QXPDFPageImpl* context, const QXPDFTransferList* transfer);
  QXPDFColorSpace base;
  int32_t hival = 0;
  QXPtr<QXPDFBuffer> lookup;
  QXPtr<QXPDFBuffer> rgbLookup;
  QXCommonNS::QXLock lock;

private:
  bool rgbTried_ = false;
};

class QXPDFColorSpaceParamPattern : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamPattern, QXPDFColorSpaceParam, 0x9A7DAAB3u)
public:
  const QXPDFColorSpace* getBaseColorSpace() const override { return &underlying; }
  const QXPDFColorSpace* getAlternateColorSpace() const override { return &underlying; }
  QXPDFColorSpace underlying;
};

class QXPDFColorSpaceParamICCBased : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamICCBased, QXPDFColorSpaceParam, 0xDD7E9B71u)
public:
  int getColorComponentCount() const override {
    return alternate.family == 0 ? 1 : alternate.getColorComponentCount();
  }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  const QXPDFColorSpace* getAlternateColorSpace() const override { return &alternate; }
  int32_t N = 0;
  QXPDFColorSpace alternate;
  std::vector<std::pair<float, float>> ranges;
  QXPtr<QXPDFBuffer> profile;
};

class QXPDFColorSpaceParamDeviceN : public QXPDFColorSpaceParam {
  QX_DECLARE_TYPE_INFO(QXPDFColorSpaceParamDeviceN, QXPDFColorSpaceParam, 0x37F3E63Au)
public:
  int getColorComponentCount() const override { return static_cast<int>(colorants.size()); }
  QXPtr<QXPDFBuffer> convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                const QXPDFImageComponent& component, QXPDFPageImpl* context) override;
  const QXPDFColorSpace* getAlternateColorSpace() const override { return &alternate; }
  std::vector<QXName> colorants;
  QXPDFColorSpace alternate;
  QXPtr<QXPDFFunction> tintTransform;
};

// The pattern a /Pattern resource entry makes, read by the content model (set once it is
// built; until then pattern colours carry no pattern).
using QXPDFPatternReader = QXPtr<QXRCObject> (*)(QXPDFPageImpl* context, const QXPDFObjectPtr& object);
void setPatternReader(QXPDFPatternReader reader);
QXPDFPatternReader getPatternReader();

}  // namespace QXPDFNS
