// Colour profiles: profile handles and transforms of the two colour-management back-ends
// (the device back-end, which converts to an output device profile, and the built-in one,
// which converts to sRGB), the per-document device profiles and the profile holder.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>

#include "corelib/qxcolor.h"
#include "pdfcore/qxpdfbuffer.h"

namespace QXPDFNS {

// Colour-space kinds of a profile's data side.
enum QXPDFColorSpaceKind : int32_t {
  QXPDFColorSpaceKindOther = 0,
  QXPDFColorSpaceKindRGB = 1,
  QXPDFColorSpaceKindXYZ = 2,
  QXPDFColorSpaceKindLab = 3,
  QXPDFColorSpaceKindCMYK = 4,
  QXPDFColorSpaceKindGray = 5,
};

class QXPDFColorProfileHandle {
public:
  virtual ~QXPDFColorProfileHandle() = default;
  // Opens a whole ICC profile held in the buffer (closing what was open); the handle does
  // not depend on the buffer afterwards.
  virtual bool open(const QXPDFBuffer* data) = 0;
  virtual void close() = 0;
  virtual int32_t getColorSpaceKind() const = 0;
  virtual int32_t getComponentCount() const = 0;
  // The back-end's profile (null when closed).
  void* getProfile() const { return profile_; }

protected:
  void* profile_ = nullptr;
};

// The device back-end's handle; its colour type follows the profile header.
class QXPDFColorProfileHandleICM : public QXPDFColorProfileHandle {
public:
  enum ColorType : int32_t {
    COLOR_GRAY = 1, COLOR_RGB = 2, COLOR_XYZ = 3, COLOR_Lab = 5, COLOR_CMYK = 7, COLOR_NAMED = 12,
  };
  QXPDFColorProfileHandleICM() = default;
  ~QXPDFColorProfileHandleICM() override { close(); }
  bool open(const QXPDFBuffer* data) override;
  void close() override;
  int32_t getColorSpaceKind() const override;
  int32_t getComponentCount() const override;
  int32_t getColorType() const { return colorType_; }

private:
  int32_t colorType_ = COLOR_NAMED;
};

class QXPDFColorProfileHandleLCMS : public QXPDFColorProfileHandle {
public:
  QXPDFColorProfileHandleLCMS() = default;
  ~QXPDFColorProfileHandleLCMS() override { close(); }
  bool open(const QXPDFBuffer* data) override;
  // Opens the built-in sRGB profile.
  bool openSRGB();
  void close() override;
  int32_t getColorSpaceKind() const override;
  int32_t getComponentCount() const override;
};

// A transform from an input profile to an output profile over 16-bit channels.
class QXPDFColorProfileIF {
public:
  virtual ~QXPDFColorProfileIF();
  virtual bool createTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) = 0;
  virtual bool open(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) = 0;
  virtual void close();
  virtual QXPDFColorProfileHandle* getInputHandle() const { return input_.get(); }
  virtual QXPDFColorProfileHandle* getOutputHandle() const { return output_.get(); }
  // count colours of 16-bit channels; the layouts are the back-end's (below).
  virtual bool translateColors(const uint16_t* in, uint16_t* out, int32_t count);
  virtual bool translateColor(const uint16_t* in, uint16_t* out) { return translateColors(in, out, 1); }
  // One colour as packed RGB (0xFF000000 when it cannot be converted).
  virtual uint32_t convertColor(const QXCommonNS::QXColor& color) = 0;
  bool hasTransform() const { return transform_ != nullptr; }
  uint32_t getInputColorId() const { return inputId_; }
  uint32_t getOutputColorId() const { return outputId_; }
  int32_t getInputKind() const { return inputKind_; }
  int32_t getInputChannels() const { return inputChannels_; }

protected:
  std::unique_ptr<QXPDFColorProfileHandle> input_;
  std::unique_ptr<QXPDFColorProfileHandle> output_;
  void* transform_ = nullptr;
  uint32_t inputId_ = 0;
  uint32_t outputId_ = 0;
  int32_t inputKind_ = 0;
  int32_t inputChannels_ = 0;
  int32_t outputChannels_ = 0;
};

// The device back-end: colours are 8-byte records of four 16-bit words (the input's
// channels first); the output is always RGB (the fourth word unused).
class QXPDFColorProfileICM : public QXPDFColorProfileIF {
public:
  ~QXPDFColorProfileICM() override { close(); }
  bool createTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) override;
  bool open(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) override;
  uint32_t convertColor(const QXCommonNS::QXColor& color) override;
};

// The built-in back-end: colours are packed 16-bit channels, as many as each side has.
class QXPDFColorProfileLCMS : public QXPDFColorProfileIF {
public:
  ~QXPDFColorProfileLCMS() override { close(); }
  bool createTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) override;
  bool open(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) override;
  uint32_t convertColor(const QXCommonNS::QXColor& color) override;
};

class QXPDFColorProfile : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFColorProfile, QXRCObject, 0xB815CAA9u)
public:
  QXPDFColorProfile() = default;
  ~QXPDFColorProfile() override;
  // A transform of the profile data to the output handle (device back-end) or, without
  // one, to sRGB (built-in back-end).
  bool createTransform(const QXPDFBuffer* data, QXPDFColorProfileHandle* output);
  bool init(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) { return createTransform(data, output); }
  // A device-back-end transform between two handles of another owner.
  bool createDeviceTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output);
  bool translateColor(const uint16_t* in, uint16_t* out);
  bool translateColors(const uint16_t* in, uint16_t* out, int32_t count);
  uint32_t convertColor(const QXCommonNS::QXColor& color);
  void close();
  QXPDFColorProfileIF* getTransform() const { return transform_.get(); }
  // The input side's kind and channel count (0 without a transform).
  int32_t getInputKind() const;
  int32_t getInputChannels() const;
  // Whether colours are 8-byte records (device back-end) or packed channels.
  bool usesRecords() const { return records_; }

private:
  std::unique_ptr<QXPDFColorProfileIF> transform_;
  bool records_ = false;
};

// The input profile of one device family and its transform to the output profile.
class QXPDFDeviceColorProfile {
public:
  enum State { NOT_BUILT = 0, BUILT = 1, FAILED = 2 };
  QXPDFDeviceColorProfile();
  virtual ~QXPDFDeviceColorProfile();
  QXPDFDeviceColorProfile(const QXPDFDeviceColorProfile&) = delete;
  QXPDFDeviceColorProfile& operator=(const QXPDFDeviceColorProfile&) = delete;

  // A null stream removes the profile (true); otherwise whether a profile was loaded.
  bool setProfile(std::istream* stream);
  bool prepare(QXPDFColorProfileHandle* output);
  uint32_t convertColor(const QXCommonNS::QXColor& color);
  // count pixels of 8-byte records into 8-byte RGB records.
  bool translateColors(const uint16_t* in, uint16_t* out, int32_t count);
  bool transform(const uint16_t* in, uint16_t* out, int32_t count) { return translateColors(in, out, count); }
  int32_t getState() const { return state_; }
  void resetState() { state_ = NOT_BUILT; }
  QXPDFColorProfileHandle* getInput() const { return input_.get(); }
  // How many times translateColors ran (one call per chunk).
  int64_t getTranslateCalls() const { return calls_; }

private:
  int32_t state_ = NOT_BUILT;
  QXPtr<QXPDFColorProfile> holder_;
  std::unique_ptr<QXPDFColorProfileHandle> input_;
  int64_t calls_ = 0;
};

// The document's device profiles: the output RGB profile and the three input profiles.
class QXPDFExtColorProfile {
public:
  QXPDFExtColorProfile() = default;
  virtual ~QXPDFExtColorProfile() = default;
  QXPDFExtColorProfile(const QXPDFExtColorProfile&) = delete;
  QXPDFExtColorProfile& operator=(const QXPDFExtColorProfile&) = delete;

  void setOutputProfile(std::istream* stream);
  bool setInputRGBProfile(std::istream* stream) { return rgb_.setProfile(stream); }
  bool setInputGrayProfile(std::istream* stream) { return gray_.setProfile(stream); }
  bool setInputCMYKProfile(std::istream* stream) { return cmyk_.setProfile(stream); }

  QXPDFColorProfileHandle* getOutputHandle() const { return noOutput_ ? nullptr : output_.get(); }
  // The prepared device profile of DeviceCMYK, DeviceGray or DeviceRGB, or null.
  QXPDFDeviceColorProfile* getDeviceColorProfile(int32_t family);

private:
  bool noOutput_ = true;
  std::unique_ptr<QXPDFColorProfileHandle> output_;
  QXPDFDeviceColorProfile rgb_;
  QXPDFDeviceColorProfile gray_;
  QXPDFDeviceColorProfile cmyk_;
};

// A device-back-end handle read from the whole stream; null when none can be opened.
QXPDFColorProfileHandle* loadColorProfileHandle(std::istream* stream);

}  // namespace QXPDFNS
