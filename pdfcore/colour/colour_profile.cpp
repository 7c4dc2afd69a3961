// Colour profiles over Little CMS 2. Both back-ends open profiles from memory and make
// perceptual transforms over 16-bit channels; the device back-end lays each colour out as
// an 8-byte record of four words, the built-in one packs the channels.
#include <lcms2.h>

#include <vector>

#include "pdfcore/qxpdfcolorprofile.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {
namespace {

// Maps the library's signatures to the kinds used by the transforms. Anything not listed becomes
// Other, for which convertColor of the built-in back-end has no case.
int32_t profileKindOf(cmsColorSpaceSignature s) {
  switch (s) {
    case cmsSigCmykData: return QXPDFColorSpaceKindCMYK;
    case cmsSigGrayData: return QXPDFColorSpaceKindGray;
    case cmsSigLabData: return QXPDFColorSpaceKindLab;
    case cmsSigRgbData: return QXPDFColorSpaceKindRGB;
    case cmsSigXYZData: return QXPDFColorSpaceKindXYZ;
    default: return QXPDFColorSpaceKindOther;
  }
}

// The size is tested before the cast to unsigned, which would turn a negative one into a huge
// length. The library copies the block when it opens it for reading, so the buffer may be released
// once this returns.
cmsHPROFILE openFromMemory(const QXPDFBuffer* data) {
  if (!data || !data->getBuffer() || data->size() <= 0) return nullptr;
  return cmsOpenProfileFromMem(data->getBuffer(), static_cast<cmsUInt32Number>(data->size()));
}

// 8.8 fixed point of a 0..1 value: the integer part of v × 255 in the high byte.
uint16_t profileWord(float v) {
  // 0.5 gives 127.5, cut to 127 and stored as 0x7F00; 1 gives 0xFF00, not 0xFFFF. Clamping first
  // keeps an input such as 1.2 from wrapping round in the mask.
  const float c = QXCommonNS::QXColor::zeroone(v);
  return static_cast<uint16_t>((static_cast<int>(c * 255.0f) & 0xFF) << 8);
}
// For channels already on a 0..255 scale: 128 becomes 0x8000.
uint16_t profileWord255(int v) { return static_cast<uint16_t>((v & 0xFF) << 8); }

// The way back from words to bytes: the low byte is dropped, so 0x80FF gives 128. Three words are
// read, and the array passed in must hold them.
uint32_t profileRGB(const uint16_t* out) {
  return QXCommonNS::QXColor::getRGB(out[0] >> 8, out[1] >> 8, out[2] >> 8);
}

}  // namespace

// Handles.

bool QXPDFColorProfileHandleICM::open(const QXPDFBuffer* data) {
  // Closes the profile of an earlier open, which would leak if profile_ were simply overwritten.
  close();
  profile_ = openFromMemory(data);
  if (!profile_) return false;
  // The signature is turned into a COLOR_ value once and kept. The kind and the component count
  // are derived from it, and createTransform passes it on as the input or output id.
  switch (cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_))) {
    case cmsSigCmykData: colorType_ = COLOR_CMYK; break;
    case cmsSigGrayData: colorType_ = COLOR_GRAY; break;
    case cmsSigLabData: colorType_ = COLOR_Lab; break;
    case cmsSigRgbData: colorType_ = COLOR_RGB; break;
    case cmsSigXYZData: colorType_ = COLOR_XYZ; break;
    default: colorType_ = COLOR_NAMED; break;
  }
  return true;
}

// A second call does nothing, since the pointer is cleared. colorType_ is left alone, so a closed
// handle still answers with the kind and count of the last profile it opened.
void QXPDFColorProfileHandleICM::close() {
  if (profile_) cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
  profile_ = nullptr;
}

int32_t QXPDFColorProfileHandleICM::getColorSpaceKind() const {
  switch (colorType_) {
    case COLOR_GRAY: return QXPDFColorSpaceKindGray;
    case COLOR_RGB: return QXPDFColorSpaceKindRGB;
    case COLOR_XYZ: return QXPDFColorSpaceKindXYZ;
    case COLOR_Lab: return QXPDFColorSpaceKindLab;
    case COLOR_CMYK: return QXPDFColorSpaceKindCMYK;
    default: return QXPDFColorSpaceKindOther;
  }
}

// Everything but grey and CMYK counts as three, COLOR_NAMED included. createTransform doesn't rely
// on this and asks the library for the channels.
int32_t QXPDFColorProfileHandleICM::getComponentCount() const {
  if (colorType_ == COLOR_GRAY) return 1;
  if (colorType_ == COLOR_CMYK) return 4;
  return 3;
}

bool QXPDFColorProfileHandleLCMS::open(const QXPDFBuffer* data) {
  close();
  profile_ = openFromMemory(data);
  return profile_ != nullptr;
}

// The library generates this profile, so no data is needed. It serves as the output when
// QXPDFColorProfileLCMS::open is given none.
bool QXPDFColorProfileHandleLCMS::openSRGB() {
  close();
  profile_ = cmsCreate_sRGBProfile();
  return profile_ != nullptr;
}

void QXPDFColorProfileHandleLCMS::close() {
  if (profile_) cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
  profile_ = nullptr;
}

// The profile is asked on each call and nothing is remembered, so a closed handle gives 0, unlike
// the ICM handle.
int32_t QXPDFColorProfileHandleLCMS::getColorSpaceKind() const {
  return profile_ ? profileKindOf(cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_))) : 0;
}

int32_t QXPDFColorProfileHandleLCMS::getComponentCount() const {
  return profile_ ? static_cast<int32_t>(cmsChannelsOf(cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_)))) : 0;
}

// Transforms.

QXPDFColorProfileIF::~QXPDFColorProfileIF() { QXPDFColorProfileIF::close(); }

// The destructor names this version explicitly, as the derived part is already gone by then. With
// transform_ cleared, translateColors refuses and a second close has nothing left to free.
void QXPDFColorProfileIF::close() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
  input_.reset();
  output_.reset();
}

bool QXPDFColorProfileIF::translateColors(const uint16_t* in, uint16_t* out, int32_t count) {
  // A count of 0 or less is refused before the cast to unsigned. Both buffers must hold count
  // colours in the layout that createTransform declared, since the library gets no lengths to
  // check against.
  if (!transform_ || !in || !out || count <= 0) return false;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, out, static_cast<cmsUInt32Number>(count));
  return true;
}

bool QXPDFColorProfileICM::createTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
  // Handles of another type come out of the cast as null and are refused. The two handles remain
  // the caller's; this function keeps neither.
  auto* in = dynamic_cast<QXPDFColorProfileHandleICM*>(input);
  auto* out = dynamic_cast<QXPDFColorProfileHandleICM*>(output);
  if (!in || !out || !in->getProfile() || !out->getProfile()) return false;
  inputId_ = static_cast<uint32_t>(in->getColorType());
  outputId_ = static_cast<uint32_t>(out->getColorType());
  inputKind_ = in->getColorSpaceKind();
  const cmsColorSpaceSignature inSpace = cmsGetColorSpace(static_cast<cmsHPROFILE>(in->getProfile()));
  const int channels = static_cast<int>(cmsChannelsOf(inSpace));
  inputChannels_ = channels;
  outputChannels_ = 3;
  // Four words a colour: the channels first, the rest unused.
  const int extra = channels < 4 ? 4 - channels : 0;
  // Grey has 1 channel and 3 extra words, RGB 3 and 1, CMYK 4 and 0, so each makes a record of
  // four words. Beyond four channels there is no padding and the record grows with the profile:
  // six channels take six words.
  const cmsUInt32Number inFormat = CHANNELS_SH(channels) | BYTES_SH(2) | EXTRA_SH(extra);
  // The fourth output word is padding, so out needs four words a colour although three carry the
  // result.
  const cmsUInt32Number outFormat = CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
  transform_ = cmsCreateTransform(static_cast<cmsHPROFILE>(in->getProfile()), inFormat,
                                  static_cast<cmsHPROFILE>(out->getProfile()), outFormat, INTENT_PERCEPTUAL, 0);
  return transform_ != nullptr;
}

// An output is required here; there is no default as in the LCMS version. A failure at either step
// ends in close, so no half-opened input stays behind.
bool QXPDFColorProfileICM::open(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) {
  close();
  if (!data || !output) return false;
  input_ = std::make_unique<QXPDFColorProfileHandleICM>();
  if (!input_->open(data) || !createTransform(input_.get(), output)) {
    close();
    return false;
  }
  return true;
}

uint32_t QXPDFColorProfileICM::convertColor(const QXCommonNS::QXColor& color) {
  // The colour's CMYK components, whatever the input profile is.
  const uint16_t in[4] = {profileWord(color.getCyan()), profileWord(color.getMagenta()), profileWord(color.getYellow()),
                          profileWord(color.getBlack())};
  uint16_t out[4] = {0, 0, 0, 0};
  if (!translateColor(in, out)) return 0xFF000000u;
  return profileRGB(out);
}

bool QXPDFColorProfileLCMS::createTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = nullptr;
  if (!input || !output || !input->getProfile() || !output->getProfile()) return false;
  const cmsColorSpaceSignature inSpace = cmsGetColorSpace(static_cast<cmsHPROFILE>(input->getProfile()));
  const cmsColorSpaceSignature outSpace = cmsGetColorSpace(static_cast<cmsHPROFILE>(output->getProfile()));
  inputId_ = static_cast<uint32_t>(inSpace);
  outputId_ = static_cast<uint32_t>(outSpace);
  inputKind_ = profileKindOf(inSpace);
  inputChannels_ = static_cast<int32_t>(cmsChannelsOf(inSpace));
  outputChannels_ = static_cast<int32_t>(cmsChannelsOf(outSpace));
  // The library's format word put together by hand: the channel count from bit 3 up and the 2
  // bytes a channel in the low bits, with no extra words. Four channels give (4 << 3) + 2 = 34.
  const cmsUInt32Number inFormat = (static_cast<cmsUInt32Number>(inputChannels_) << 3) + 2;
  const cmsUInt32Number outFormat = (static_cast<cmsUInt32Number>(outputChannels_) << 3) + 2;
  // The flag stops the library from replacing the full pipeline with a precomputed approximation,
  // which costs time per colour and keeps precision.
  transform_ = cmsCreateTransform(static_cast<cmsHPROFILE>(input->getProfile()), inFormat,
                                  static_cast<cmsHPROFILE>(output->getProfile()), outFormat, INTENT_PERCEPTUAL,
                                  cmsFLAGS_NOOPTIMIZE);
  return transform_ != nullptr;
}

bool QXPDFColorProfileLCMS::open(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) {
  close();
  if (!data) return false;
  input_ = std::make_unique<QXPDFColorProfileHandleLCMS>();
  if (!input_->open(data)) {
    close();
    return false;
  }
  // With no output given, an sRGB one is made and owned here. output is then taken from output_,
  // because srgb is empty after the move.
  if (!output) {
    auto srgb = std::make_unique<QXPDFColorProfileHandleLCMS>();
    if (!srgb->openSRGB()) {
      close();
      return false;
    }
    output_ = std::move(srgb);
    output = output_.get();
  }
  if (!createTransform(input_.get(), output)) {
    close();
    return false;
  }
  return true;
}

uint32_t QXPDFColorProfileLCMS::convertColor(const QXCommonNS::QXColor& color) {
  uint16_t in[4] = {0, 0, 0, 0};
  // The input profile's kind decides which components of the colour are used; words that a kind
  // does not fill stay 0. Lab, XYZ and other inputs give opaque black.
  switch (inputKind_) {
    case QXPDFColorSpaceKindCMYK:
      in[0] = profileWord(color.getCyan());
      in[1] = profileWord(color.getMagenta());
      in[2] = profileWord(color.getYellow());
      in[3] = profileWord(color.getBlack());
      break;
    case QXPDFColorSpaceKindGray: in[0] = profileWord(color.getGray()); break;
    case QXPDFColorSpaceKindRGB:
      in[0] = profileWord255(color.getRed());
      in[1] = profileWord255(color.getGreen());
      in[2] = profileWord255(color.getBlue());
      break;
    default: return 0xFF000000u;
  }
  // profileRGB reads three words even if a grey output profile writes just one, so three is the
  // least. An output with more channels, such as CMYK with four, needs that many.
  std::vector<uint16_t> out(static_cast<size_t>(outputChannels_ > 3 ? outputChannels_ : 3), 0);
  if (!translateColor(in, out.data())) return 0xFF000000u;
  return profileRGB(out.data());
}

// The holder.

QXPDFColorProfile::~QXPDFColorProfile() { close(); }

void QXPDFColorProfile::close() {
  if (transform_) transform_->close();
  transform_.reset();
}

bool QXPDFColorProfile::createTransform(const QXPDFBuffer* data, QXPDFColorProfileHandle* output) {
  close();
  // The presence of an output picks the back-end and with it the buffer layout: records_ true
  // stands for padded records, false for packed channels. Buffers passed to translateColors have
  // to match.
  if (output) {
    transform_ = std::make_unique<QXPDFColorProfileICM>();
    records_ = true;
  } else {
    transform_ = std::make_unique<QXPDFColorProfileLCMS>();
    records_ = false;
  }
  // If this fails, the transform object stays but has been closed, so translateColors on it
  // returns false.
  return transform_->open(data, output);
}

// Works from two handles that are already open, where createTransform starts from profile data.
// Both stay owned by the caller.
bool QXPDFColorProfile::createDeviceTransform(QXPDFColorProfileHandle* input, QXPDFColorProfileHandle* output) {
  close();
  transform_ = std::make_unique<QXPDFColorProfileICM>();
  records_ = true;
  return transform_->createTransform(input, output);
}

bool QXPDFColorProfile::translateColor(const uint16_t* in, uint16_t* out) {
  return transform_ && transform_->translateColor(in, out);
}

bool QXPDFColorProfile::translateColors(const uint16_t* in, uint16_t* out, int32_t count) {
  return transform_ && transform_->translateColors(in, out, count);
}

uint32_t QXPDFColorProfile::convertColor(const QXCommonNS::QXColor& color) {
  return transform_ ? transform_->convertColor(color) : 0xFF000000u;
}

int32_t QXPDFColorProfile::getInputKind() const { return transform_ ? transform_->getInputKind() : 0; }
int32_t QXPDFColorProfile::getInputChannels() const { return transform_ ? transform_->getInputChannels() : 0; }

// Device profiles.

QXPDFColorProfileHandle* loadColorProfileHandle(std::istream* stream) {
  if (!stream) return nullptr;
  // A stream read to its end may carry failbit, and the seek would fail until that is cleared.
  stream->clear();
  stream->seekg(0, std::ios::end);
  const std::streamoff size = stream->tellg();
  // tellg gives -1 when it fails, which is caught together with an empty stream. The limit of 1
  // GiB keeps the size within int for the buffer.
  if (size <= 0 || size > (std::streamoff(1) << 30)) return nullptr;
  QXPtr<QXPDFBuffer> data(new QXPDFBuffer(static_cast<int>(size)));
  stream->seekg(0, std::ios::beg);
  stream->read(reinterpret_cast<char*>(data->getBuffer()), static_cast<std::streamsize>(size));
  // A short read is refused, since the rest of the buffer would not come from the stream.
  if (stream->gcount() != size) return nullptr;
  auto handle = std::make_unique<QXPDFColorProfileHandleICM>();
  if (!handle->open(data.get())) return nullptr;
  // Ownership passes to the caller; setProfile and setOutputProfile hand the pointer straight to a
  // smart pointer.
  return handle.release();
}

QXPDFDeviceColorProfile::QXPDFDeviceColorProfile() : holder_(new QXPDFColorProfile()) {}
QXPDFDeviceColorProfile::~QXPDFDeviceColorProfile() { holder_->close(); }

bool QXPDFDeviceColorProfile::setProfile(std::istream* stream) {
  // Going back to NOT_BUILT lets getDeviceColorProfile prepare again with the new input, even
  // after an earlier FAILED.
  state_ = NOT_BUILT;
  holder_->close();
  input_.reset();
  // No stream means no input profile and counts as success; prepare will then end in FAILED for
  // want of an input.
  if (!stream) return true;
  input_.reset(loadColorProfileHandle(stream));
  return input_ != nullptr;
}

bool QXPDFDeviceColorProfile::prepare(QXPDFColorProfileHandle* output) {
  state_ = NOT_BUILT;
  holder_->close();
  if (input_ && output && holder_->createDeviceTransform(input_.get(), output)) {
    state_ = BUILT;
    return true;
  }
  // Remembered so that getDeviceColorProfile answers null at once and does not repeat a failing
  // build for each colour.
  state_ = FAILED;
  return false;
}

uint32_t QXPDFDeviceColorProfile::convertColor(const QXCommonNS::QXColor& color) { return holder_->convertColor(color); }

bool QXPDFDeviceColorProfile::translateColors(const uint16_t* in, uint16_t* out, int32_t count) {
  // Counted before the outcome is known, so refused calls are included.
  ++calls_;
  return holder_->translateColors(in, out, count);
}

void QXPDFExtColorProfile::setOutputProfile(std::istream* stream) {
  output_.reset(loadColorProfileHandle(stream));
  rgb_.resetState();
  gray_.resetState();
  cmyk_.resetState();
  // A null stream and an unreadable profile end alike: there is no output, and
  // getDeviceColorProfile answers null for each family.
  noOutput_ = output_ == nullptr;
}

// Builds lazily: the first request for a family runs prepare, later ones return the built profile
// or null according to its state. The pointer refers to a member of this object, so the caller
// must not delete it or keep it longer than the object.
QXPDFDeviceColorProfile* QXPDFExtColorProfile::getDeviceColorProfile(int32_t family) {
  if (noOutput_ || !output_) return nullptr;
  QXPDFDeviceColorProfile* device;
  switch (family) {
    case QXPDFN_DeviceCMYK: device = &cmyk_; break;
    case QXPDFN_DeviceGray: device = &gray_; break;
    case QXPDFN_DeviceRGB: device = &rgb_; break;
    default: return nullptr;
  }
  if (device->getState() == QXPDFDeviceColorProfile::BUILT) return device;
  if (device->getState() == QXPDFDeviceColorProfile::FAILED) return nullptr;
  return device->prepare(output_.get()) ? device : nullptr;
}

}  // namespace QXPDFNS
