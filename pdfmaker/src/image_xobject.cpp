// Image handles: reading through the graphic service, frames, profiles, masks and the image
// XObjects written at an image's first placing.
#include <cmath>

#include "colour_data.h"
#include "image_state.h"

using namespace QXGraphicService_NS;

namespace {

// images() hands this to the unique_ptr as its deleter, so the delete is compiled here, where
// ImageState is a complete type.
void deleteImageState(ImageState* s) { delete s; }

UnicodeString wide(const std::string& utf8) { return UnicodeString::fromUTF8(utf8); }

// "message (detail)" with the file name on a line of its own.
int32_t failImage(C_Pdf& p, int32_t code, int message, int detail, const std::string& name) {
  return p.fail(code, message, detail, 10, wide(name));
}

// Turns the service's colour type into C_Image::colourClass: 0 becomes 2 (bilevel), 1 stays 1
// (grey), and everything else counts as 0 (colour).
int32_t colourClassOf(int colorType) { return colorType == 0 ? 2 : colorType == 1 ? 1 : 0; }

// Gives a single bit for the callers to OR into procSet. CMYK, CalRGB and Lab share the bit of
// RGB.
uint8_t procSetOfKind(int32_t kind) {
  switch (kind) {
    case kImgGray:
    case kImgCalGray: return 0x04;
    case kImgIndexed: return 0x10;
    default: return 0x08;
  }
}

// With one component zero the length is the other's absolute value, taken without squaring and its
// rounding: (0, -2) gives 2, (3, 4) gives 5 through the root.
float vectorLength(float x, float y) {
  if (x == 0 || y == 0) return std::fabs(x) + std::fabs(y);
  return std::sqrt(x * x + y * y);
}

// A transparent colour read in one colour kind, for data delivered as RGB.
uint32_t convertKeyColor(uint32_t v, int32_t from, const std::string& palette) {
  switch (from) {
    // 65793 is 0x010101, so the multiplication copies the grey byte into all three channels: 0x80
    // becomes 0x808080.
    case kImgGray: return (v & 0xFF) * 65793u;
    case kImgCMYK: {
      // The colour is packed with cyan in the top byte and black in the lowest. Full black alone,
      // 0x000000FF, makes every product zero and so gives RGB 0.
      uint32_t c = (v >> 24) & 0xFF, m = (v >> 16) & 0xFF, y = (v >> 8) & 0xFF, k = v & 0xFF;
      uint32_t r = ((255 - c) * (255 - k)) >> 8, g = ((255 - m) * (255 - k)) >> 8,
               b = ((255 - y) * (255 - k)) >> 8;
      return (r << 16) | (g << 8) | b;
    }
    case kImgIndexed: {
      // The palette holds RGB triples, so index 2 reads bytes 6 to 8. An index past the end comes
      // back unchanged instead of reading outside the string.
      size_t i = static_cast<size_t>(v) * 3;
      if (i + 2 >= palette.size()) return v;
      return (uint32_t(uint8_t(palette[i])) << 16) | (uint32_t(uint8_t(palette[i + 1])) << 8) |
             uint8_t(palette[i + 2]);
    }
    default: return v;
  }
}

}  // namespace

// Spaces not listed count as RGB. The result decides how many components takeDeliveredData expects
// per pixel and which colour space writeImageXObject names, so a new service space needs its own
// case unless it has three RGB components.
int32_t pdfw_imageColorKind(int32_t s) {
  switch (s) {
    case 0:
    case 1: return kImgGray;
    case 2: return kImgCalGray;
    case 5:
    case 11: return kImgCMYK;
    case 7: return kImgLab;
    case 8: return kImgIndexed;
    default: return kImgRGB;
  }
}

// The copy borrows the streams, so it must not outlive their owner. outWidth and outHeight are not
// taken over either; they belong to a single placement. A field added to C_Image has to be added
// here too, or the copies made by putImageByHandle lose it.
void C_Image::copyFrom(const C_Image& o) {
  sourceName = o.sourceName, maskSourceName = o.maskSourceName;
  stream = o.stream, maskStream = o.maskStream;
  colourKind = o.colourKind, serviceSpace = o.serviceSpace;
  ref = o.ref, sequence = o.sequence, quality = o.quality, maskValue = o.maskValue;
  zeroIsWhite = o.zeroIsWhite, initialZeroIsWhite = o.initialZeroIsWhite;
  format = o.format, sourceCompression = o.sourceCompression, filters = o.filters;
  bits = o.bits, predictor = o.predictor;
  std::copy(o.white, o.white + 3, white), std::copy(o.black, o.black + 3, black);
  hasWhite = o.hasWhite, hasBlack = o.hasBlack;
  std::copy(o.range, o.range + 4, range), hasRange = o.hasRange;
  data = o.data, paletteEntries = o.paletteEntries, palette = o.palette;
  loadStatus = o.loadStatus, needsWriting = o.needsWriting, kind = o.kind;
  std::copy(o.key, o.key + 8, key), keyBytes = o.keyBytes;
  softMaskRef = o.softMaskRef, stencilRef = o.stencilRef, maskRef = o.maskRef;
  softMaskWritten = o.softMaskWritten, stencilWritten = o.stencilWritten,
  maskWritten = o.maskWritten;
  keySet = o.keySet, keyLow = o.keyLow, keyHigh = o.keyHigh;
  maskHandle = o.maskHandle, colorize = o.colorize, profile = o.profile;
  tableHandle = o.tableHandle, serial = o.serial;
  columns = o.columns, rows = o.rows, srcColumns = o.srcColumns, srcRows = o.srcRows;
  colourClass = o.colourClass;
  imageKey = o.imageKey, maskKey = o.maskKey, downsampled = o.downsampled;
  imageFrames = o.imageFrames, maskFrames = o.maskFrames, prepared = o.prepared;
  imageFrame = o.imageFrame, maskFrame = o.maskFrame, reprocess = o.reprocess;
}

// Creates the state on first use. Code that should not bring it into being, such as the clean-up
// methods, tests imageState itself.
ImageState& C_Pdf::images() {
  if (!imageState)
    imageState = std::unique_ptr<ImageState, void (*)(ImageState*)>(new ImageState,
                                                                     &deleteImageState);
  return *imageState;
}

// Only adds bits, so restrictions already set survive. A low version byte of 3 sets 0x20 and 0x10,
// 4 sets 0x10 alone, and 5 or more changes nothing.
void C_Pdf::applyPassThroughDefaults() {
  const int32_t v = version & 0xFF;
  if (v < 4) imageOpts.noPassBits |= 0x20;
  if (v <= 4) imageOpts.noPassBits |= 0x10;
}

// ---- Reading -----------------------------------------------------------------------------------

int32_t C_Pdf::openImageSource(C_Image& h, std::istream& in, bool maskSide) {
  const std::string& name = maskSide ? h.maskSourceName : h.sourceName;
  auto g = std::make_unique<GS_Graphic>(in, 72.0f);
  if (!g->Loaded()) return failImage(*this, kErrImageLoading, 58, 2, name);
  if (!g->isRaster() || !g->image) return failImage(*this, kErrImageType, 53, 2, name);
  GS_RasterImage* r = g->image;
  const unsigned frames = r->GetNumberOfDirectories();
  // The handle keeps a bare pointer to the stream, which must therefore stay open as long as the
  // handle is used: masks are read from it again after the image has been written.
  if (maskSide) {
    h.maskFrames = frames;
    h.maskStream = &in;
  } else {
    h.imageFrames = frames;
    h.stream = &in;
  }
  if (r->Gtype() == GS_UNKNOWN_TYPE) return failImage(*this, kErrImageType, 53, 3, name);
  // Set on every call, whichever side is read. With an image and a mask the last one opened
  // decides, which is why callers open the mask first.
  h.format = r->Gtype();
  h.sourceCompression = r->Ctype();
  r->setNoPassThroughOpt(imageOpts.noPassBits & 0x3F);
  // The mask of an image with a mask is read for its frames; the handle keeps the image.
  if (!(maskSide && h.kind == kMaskImage)) h.graphic = std::move(g);
  return 0;
}

// Makes a handle ready for another source. Clearing prepared means that prepareImageFrame has to
// run again before putImage or putImageMask accepts the handle. maskHandle is the caller's choice
// and decides which stream, name and frame count are filled.
int32_t C_Pdf::openImage(std::istream& in, C_Image& h) {
  h.prepared = false;
  h.graphic.reset();
  if (!h.maskHandle) h.kind = kMaskNone;
  return openImageSource(h, in, h.maskHandle);
}

// kind has to be kMaskImage before the mask is opened, since openImageSource uses it to discard
// the mask's graphic. The image comes second, so that its format and graphic are what the handle
// ends up with.
int32_t C_Pdf::openImageWithMask(std::istream& in, std::istream& mask, C_Image& h) {
  h.prepared = false;
  h.graphic.reset();
  h.kind = kMaskImage;
  if (int32_t e = openImageSource(h, mask, true)) return e;
  return openImageSource(h, in, false);
}

// Tests a source with a graphic of its own and touches no handle. It returns the bare code and
// does not go through fail().
int32_t C_Pdf::checkImage(std::istream& in, uint32_t frame) {
  GS_Graphic g(in, 72.0f);
  if (!g.Loaded()) return kErrImageLoading;
  if (!g.isRaster() || !g.image || g.image->Gtype() == GS_UNKNOWN_TYPE) return kErrImageType;
  GS_RasterImage* r = g.image;
  if (!pdfw_selectFrame(r, frame)) return kErrImageType;
  // Soft masks came with PDF 1.4, so at 1.3 and below an image with an alpha channel is refused
  // while transProcMode is 0.
  if ((version & 0xFF) <= 3 && imageOpts.transProcMode == 0 && r->hasTransparency() &&
      r->getTransType() == GS_TRANS_ALPHA)
    return kErrImageType;
  return 0;
}

int32_t C_Pdf::checkImageMask(std::istream& in, uint32_t frame) {
  GS_Graphic g(in, 72.0f);
  if (!g.Loaded()) return kErrImageLoading;
  if (!g.isRaster() || !g.image || g.image->Gtype() == GS_UNKNOWN_TYPE) return kErrImageType;
  GS_RasterImage* r = g.image;
  if (!pdfw_selectFrame(r, frame)) return kErrImageType;
  // The same condition that loadMaskData sets for a stencil: one bit per component in space 0, 1
  // or 8. The two should change together, or a mask accepted here fails when it is placed.
  const int s = r->ClSpace();
  if (r->BitsPerComponent() != 1 || !(s == 0 || s == 1 || s == 8)) return kErrImageType;
  return 0;
}

int32_t C_Pdf::getImageSize(std::istream& in, uint32_t frame, const std::string& name,
                            float* width, float* height) {
  *width = *height = 0;
  GS_Graphic g(in, 72.0f);
  if (!g.Loaded()) return failImage(*this, kErrImageLoading, 58, 1, name);
  if (!g.isRaster() || !g.image) return failImage(*this, kErrImageType, 53, 1, name);
  // Frame 0 is taken as the graphic opens it; only later frames are selected. On failure both
  // sizes remain the zeros set at the start.
  if (frame > 0 && !pdfw_selectFrame(g.image, frame))
    return failImage(*this, kErrImageFrame, 55, 0, name);
  *width = static_cast<float>(g.image->Columns());
  *height = static_cast<float>(g.image->Rows());
  return 0;
}

// Binds the handle to a frame of the image, i, and of the mask, m, and reads what placing depends
// on: size, polarity, colour kind, identity keys and profile. A graphic must be open. It has to
// run again whenever another source or frame is wanted, as the keys would otherwise still name the
// old one.
int32_t C_Pdf::prepareImageFrame(C_Image& h, uint32_t i, uint32_t m) {
  GS_RasterImage* r = h.raster();
  const bool maskKind = h.kind == kMaskHandle;
  const std::string& name = maskKind ? h.maskSourceName : h.sourceName;
  bool valid;
  // A stencil handle is judged by m alone and a plain image by i alone; an image with a mask needs
  // both in range.
  if (maskKind) valid = m < h.maskFrames;
  else
    valid = i < h.imageFrames && (h.kind != kMaskImage || (h.imageFrames != 0 && m < h.maskFrames));
  if (!r) valid = false;
  if (!valid) return failImage(*this, kErrImageFrame, 55, 0, name);
  if (!pdfw_selectFrame(r, maskKind ? m : i)) return failImage(*this, kErrImageFrame, 55, 0, name);
  // Each preparation takes a new number, so the resource name I<sequence> does not clash with that
  // of a frame placed before.
  h.sequence = ++xobjectSequence;
  h.prepared = true;
  h.imageFrame = i, h.maskFrame = m;
  h.columns = h.srcColumns = r->Columns();
  h.rows = h.srcRows = r->Rows();
  h.colourClass = colourClassOf(r->gl_GetColorType());
  // The initial value is kept because a conversion can flip the polarity; writeStencilMaskXObject
  // compares the two.
  h.zeroIsWhite = h.initialZeroIsWhite = r->ZeroIsWhite();
  h.predictor = r->Predictor();
  h.serviceSpace = r->ClSpace();
  h.colourKind = pdfw_imageColorKind(h.serviceSpace);
  // Name "logo.tif" and frame 2 give the prefix "logo.tif2". Resetting the whole key first keeps
  // an earlier frame's values out of it.
  auto keyPrefix = [&](ImageIdentityKey& k, const std::string& n, uint32_t frame) {
    k = ImageIdentityKey{};
    if (!n.empty()) k.key = n + std::to_string(frame);
  };
  // For an image with a mask, format and size in maskKey are those of the image, because that is
  // the graphic the handle holds; only the stream and the prefix are the mask's.
  if ((h.kind == kMaskImage || maskKind) && h.maskStream) {
    keyPrefix(h.maskKey, h.maskSourceName, m);
    if (int32_t e = buildImageKey(h.maskKey, *h.maskStream, m, h.format, h.columns, h.rows,
                                  h.tableHandle, h.serial))
      return e;
  }
  if (!maskKind && h.stream) {
    keyPrefix(h.imageKey, h.sourceName, i);
    if (int32_t e = buildImageKey(h.imageKey, *h.stream, i, h.format, h.columns, h.rows,
                                  h.tableHandle, h.serial))
      return e;
  }
  return resolveImageColorProfile(h);
}

// ---- Colour profiles ---------------------------------------------------------------------------

int32_t C_Pdf::resolveImageColorProfile(C_Image& h) {
  GS_RasterImage* r = h.raster();
  // Cleared first, so that a profile from an earlier source cannot stay with the handle.
  h.profile = 0;
  if (!r) return 0;
  CPBlockTD block;
  r->gl_GetColorProfileData(block);
  if (block.data && block.size >= 1) {
    // The block belongs to the service, so the bytes are copied out before it is released.
    std::string bytes(reinterpret_cast<const char*>(block.data), static_cast<size_t>(block.size));
    r->gl_ReleaseColorProfileData(block);
    int32_t handle = 0;
    // A profile that cannot be loaded is not an error: the handle keeps 0 and is treated as an
    // image without one.
    if (loadColorProfile(bytes, &handle, nullptr, false) == 0) h.profile = handle;
  } else {
    r->gl_ReleaseColorProfileData(block);
  }
  return 0;
}

namespace {

// A profile is usable only if its colour space has the same components as the image data. Indexed
// and calibrated kinds fit none, so they keep the space written from their own values.
bool profileFits(void* profile, int32_t kind) {
  const uint32_t s = pdfw_profileColorSpace(profile);
  switch (kind) {
    case kImgGray: return s == cmsSigGrayData;
    case kImgRGB: return s == cmsSigRgbData;
    case kImgCMYK: return s == cmsSigCmykData;
    case kImgLab: return s == cmsSigLabData;
    default: return false;
  }
}

}  // namespace

// Actions 0 and 1 use the embedded profile, 1 falls back to the default when there is none, and 3
// always takes the default; any other action chooses nothing. A result of 0 with no error means
// that the image is written without a profile.
int32_t C_Pdf::chooseImageColorProfile(C_Image& h, int32_t* chosen) {
  *chosen = 0;
  const int32_t action = imageOpts.profileAction;
  const bool report = imageOpts.invalidAction != 0;
  if ((action == 0 || action == 1) && h.profile) {
    // Profile handles count from 1, so handle 1 is profiles[0]. An embedded profile that fails or
    // does not fit is passed over quietly, and action 1 does not turn to the default in that case.
    if (checkColorProfile(h.profile, report) == 0 &&
        profileFits(colour().profiles[static_cast<size_t>(h.profile - 1)].profile.get(),
                    h.colourKind))
      *chosen = h.profile;
    return 0;
  }
  if (action == 3 || (action == 1 && !h.profile)) {
    const int32_t d = imageOpts.defaultProfile;
    // Trouble with the default profile becomes an error only when invalidAction asks for a report;
    // otherwise the image goes on without a profile.
    if (!d) return report ? fail(kErrEmptyProfile, 34, 2) : 0;
    if (int32_t e = checkColorProfile(d, report)) return report ? e : 0;
    if (profileFits(colour().profiles[static_cast<size_t>(d - 1)].profile.get(), h.colourKind)) {
      *chosen = d;
      return 0;
    }
    return report ? fail(kErrInvalidProfile, 31) : 0;
  }
  return 0;
}

int32_t C_Pdf::writeImageColorProfile(C_Image& h, std::ostream& out) {
  GS_RasterImage* r = h.raster();
  if (!r) return 0;
  CPBlockTD block;
  r->gl_GetColorProfileData(block);
  if (block.data && block.size > 0) out.write(reinterpret_cast<const char*>(block.data), block.size);
  // Released before the stream is tested, so a write error does not leave the block behind. An
  // image without a profile writes nothing and succeeds.
  r->gl_ReleaseColorProfileData(block);
  if (!out) return fail(kErrStreamWrite, 13);
  return 0;
}

// Only grey data can be colorized, since its one component becomes the tint of a Separation space.
// The chosen handle is part of an image's identity in written: the same picture in two inks
// becomes two XObjects. It must be set before placing, as the XObject is written then.
int32_t C_Pdf::colorizeImage(C_Image& h, int32_t colour) {
  const int32_t space = h.raster() ? h.raster()->ClSpace() : h.serviceSpace;
  if (pdfw_imageColorKind(space) != kImgGray) return fail(kErrColorize, 73, 1);
  if (int32_t e = findColorSpace(colour)) return e;
  // The parameter hides the method of the same name, hence this->. Colour space handles count from
  // 1.
  if (this->colour().spaces[static_cast<size_t>(colour - 1)].family != kCsSeparation)
    return fail(kErrColorize, 73, 2);
  addColorSpaceResource(colour);
  h.colorize = colour;
  return 0;
}

// ---- Loading -----------------------------------------------------------------------------------

namespace {

// Gives the filter code for the service's compression number; 0 stands for no filter, and callers
// then treat the data as raw and check its length.
int filterOfCompression(int c) {
  switch (c) {
    case 1: return 6;
    case 2: return 1;
    case 3: return 2;
    case 6: return 4;
    case 7: return 5;
    case 8: return 8;
    default: return 0;
  }
}

}  // namespace

// JPEG data is passed through only when it is whole: a frame header before the scan, and an end
// marker after it.
static bool wholeJpeg(const std::vector<unsigned char>& d) {
  const size_t n = d.size();
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  size_t i = 2;
  bool frame = false;
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return false;
    const unsigned char m = d[i + 1];
    // A marker may be preceded by any number of 0xFF fill bytes; step over one and look again.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone, with no length field after them.
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: with 00 11, which is 17, the next
    // marker lies 19 bytes on. Less than 2 is impossible, and a segment past the end means
    // truncated data.
    const size_t len = (size_t(d[i + 2]) << 8) | d[i + 3];
    if (len < 2 || i + 2 + len > n) return false;
    // The range C0 to CF holds the frame headers, except for C4 (Huffman tables), C8 (reserved)
    // and CC (arithmetic conditioning).
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) frame = true;
    if (m == 0xDA) {
      if (!frame) return false;
      // Searched from the back, so bytes trailing the end marker do no harm. The lower bound keeps
      // the search inside the scan data, where a match in the headers cannot count.
      for (size_t k = n - 1; k > i + 2 + len; --k)
        if (d[k] == 0xD9 && d[k - 1] == 0xFF) return true;
      return false;
    }
    i += 2 + len;
  }
  return false;
}

// The service's load step, with a conversion when it asks for one.
static int32_t loadThroughService(C_Pdf& p, C_Image& h, int passDetail, int convDetail) {
  GS_RasterImage* r = h.raster();
  const std::string& name = h.kind == kMaskHandle ? h.maskSourceName : h.sourceName;
  int rc = r->gl_LoadPassThroughData();
  // 0 means that the source data can be used as it is, 101 that it needs converting; anything else
  // is a failure.
  if (rc != 0 && rc != 101) return failImage(p, kErrImagePassThrough, 57, passDetail, name);
  const bool brokenJpeg = rc == 0 && r->grafData().compression == GS_COMP_JPEG &&
                          !wholeJpeg(r->grafData().imageData);
  const bool greyFlateTiff = rc == 0 && h.format == GS_TIFF_TYPE &&
                             r->grafData().compression == GS_COMP_FLATE &&
                             (r->ClSpace() == GS_CS_GRAY || r->ClSpace() == GS_CS_BILEVEL) &&
                             r->Predictor() == GS_PRED_NONE;
  if (rc == 101 || greyFlateTiff || brokenJpeg) {
    // Besides the service's own request, an incomplete JPEG and a Flate-compressed grey or bilevel
    // TIFF without a predictor are converted as well, although the service was ready to pass them
    // through.
    if (r->gl_ConvertImage() != 0) {
      p.setErrorMessageWithName(56, greyFlateTiff ? 2 : convDetail,
                                UnicodeString::fromUTF8(r->errMessage()), 10, wide(name));
      // This path does not go through fail(), so the code is stored by hand next to the message.
      p.errorCode = kErrImageConversion;
      return kErrImageConversion;
    }
    // Recorded as converted whatever the reason, so loadStatus is 0 only for data that was passed
    // through.
    rc = 101;
  }
  h.loadStatus = rc;
  return 0;
}

static int32_t takeDeliveredData(C_Pdf& p, C_Image& h) {
  GS_RasterImage* r = h.raster();
  const GS_GrafData& d = r->grafData();
  // Loading can change size, polarity and colour space, so the values from prepareImageFrame are
  // replaced by those of the delivered data. srcColumns and srcRows keep the source's size.
  h.columns = r->Columns();
  h.rows = r->Rows();
  h.zeroIsWhite = r->ZeroIsWhite();
  h.colourClass = colourClassOf(r->gl_GetColorType());
  h.serviceSpace = d.colorSpace;
  h.colourKind = pdfw_imageColorKind(d.colorSpace);
  if (p.currentTarget) p.currentTarget->resources.procSet |= procSetOfKind(h.colourKind);
  h.filters.clear();
  if (int f = filterOfCompression(d.compression)) h.filters.push_back(f);
  h.bits = d.bitsPerComponent;
  // The delivered data must hold every row.
  const uint64_t rowBytes = (uint64_t(h.columns) * h.bits *
                                 uint64_t(h.colourKind == kImgCMYK  ? 4
                                          : h.colourKind == kImgRGB || h.colourKind == kImgCalRGB ||
                                                  h.colourKind == kImgLab
                                              ? 3
                                              : 1) +
                             7) / 8;
  // Only raw data has a length that can be predicted. Ten pixels a row need 2 bytes at one grey
  // bit and 30 at eight-bit RGB; a shorter buffer would make the image object claim rows it does
  // not have.
  if (h.filters.empty() && (h.columns <= 0 || h.rows <= 0 || h.bits == 0 ||
                            d.imageData.size() < rowBytes * uint64_t(h.rows)))
    return failImage(p, kErrImagePassThrough, 57, 2, h.sourceName);
  return 0;
}

// Loads an image that has no separate mask file: colour data first, then the calibration values
// and palette, then the transparency, which settles h.kind. Alpha and mask planes are not read
// here. They only get an object number, and writeDeferredMask writes them from a fresh graphic
// later.
int32_t C_Pdf::loadImageData(C_Image& h) {
  GS_RasterImage* r = h.raster();
  // Kept before takeDeliveredData overwrites it, because a transparent colour is stated in the
  // kind the source was opened with.
  const int32_t openedKind = h.colourKind;
  setImageConversion(h);
  r->setAlphaOpt(false);
  r->setMaskOpt(false);
  if (int32_t e = loadThroughService(*this, h, 1, 1)) return e;
  if (int32_t e = takeDeliveredData(*this, h)) return e;
  const GS_GrafData& d = r->grafData();
  if (h.colourKind == kImgCalGray || h.colourKind == kImgCalRGB || h.colourKind == kImgLab) {
    // Calibrated and Lab spaces require a white point in PDF, so its absence is an error; the
    // black point is optional and left out when missing.
    const float* w = r->getWhitePoint();
    if (!w) return failImage(*this, kErrImageWhitePoint, 59, 1, h.sourceName);
    std::copy(w, w + 3, h.white);
    h.hasWhite = true;
    if (const float* b = r->getBlackPoint()) {
      std::copy(b, b + 3, h.black);
      h.hasBlack = true;
    }
    if (h.colourKind == kImgLab)
      if (const float* rg = r->getRangeValue()) {
        // The cast cuts the fraction off towards zero, as the range is written with integers.
        for (int i = 0; i < 4; ++i) h.range[i] = static_cast<int32_t>(rg[i]);
        h.hasRange = true;
      }
  }
  h.paletteEntries = static_cast<int32_t>(d.paletteEntryCount);
  h.palette.assign(d.colorMap.begin(), d.colorMap.end());
  if (h.kind != kMaskHandle && h.kind != kMaskImage) h.kind = kMaskNone;
  if (r->hasTransparency() || h.keySet) {
    const int tt = r->getTransType();
    const bool pdf14 = (version & 0xFF) >= 4;
    // A key set on the handle takes precedence over whatever transparency the image itself
    // carries.
    if (h.keySet || tt == GS_TRANS_COLOR) {
      h.kind = kMaskColorKey;
      uint32_t low = h.keySet ? h.keyLow : r->getTransColor().low;
      uint32_t high = h.keySet ? h.keyHigh : r->getTransColor().high;
      // The data was converted to RGB, so the key has to follow: grey 0x80 becomes 0x808080. The
      // palette must already be filled, as an indexed key is looked up in it.
      if (h.colourKind == kImgRGB && openedKind != kImgRGB) {
        low = convertKeyColor(low, openedKind, h.palette);
        high = convertKeyColor(high, openedKind, h.palette);
      }
      h.keyBytes = 0;
      if (h.colourKind == kImgRGB || h.colourKind == kImgCMYK) {
        const int n = h.colourKind == kImgRGB ? 3 : 4;
        for (int c = n - 1; c >= 0; --c) {
          // The /Mask array wants a minimum and a maximum for each component. Low 0x102030 and
          // high 0x112131 are stored as 10 11 20 21 30 31, which makes six key bytes.
          h.key[h.keyBytes++] = static_cast<uint8_t>(low >> (8 * c));
          h.key[h.keyBytes++] = static_cast<uint8_t>(high >> (8 * c));
        }
      } else {
        h.key[0] = static_cast<uint8_t>(low), h.key[1] = static_cast<uint8_t>(high);
        h.keyBytes = 2;
      }
    } else if (pdf14) {
      const bool stencil = tt == GS_TRANS_MASK;
      h.kind = stencil ? kMaskStencilKey : kMaskSoft;
      ObjRef found;
      // An image already written from the same source, at the same width and colour, may have a
      // mask object to share.
      for (const WrittenImageEntry& e : images().written)
        if (e.kind == h.kind && e.width == h.outWidth && e.imageKey == h.imageKey &&
            e.colorize == h.colorize) {
          found = stencil ? e.stencilRef : e.softMaskRef;
          break;
        }
      ObjRef& ref = stencil ? h.stencilRef : h.softMaskRef;
      bool& written = stencil ? h.stencilWritten : h.softMaskWritten;
      if (found.number) {
        ref = found;
        written = true;
      } else {
        // Only the number is reserved. The image can refer to it at once, while the mask object
        // follows from writeDeferredMask or as a placeholder.
        ref = ObjRef{newObjectNumber(), 0};
        written = false;
      }
    }
    // The first image with transparency settles the page's mode; later ones find it set and leave
    // it. Grey, Lab and indexed images do not change it.
    if (h.kind != kMaskNone && page.transparencyMode == 0) {
      if (h.colourKind == kImgCMYK) page.transparencyMode = 3;
      else if (h.colourKind == kImgRGB) page.transparencyMode = 2;
    }
  }
  h.data.assign(d.imageData.begin(), d.imageData.end());
  // One-bit colour-key data as one byte per pixel; grey samples as 0 and 255.
  if (!imageOpts.noBitConv && h.kind == kMaskColorKey && h.bits == 1 && h.filters.empty()) {
    const size_t rowIn = (static_cast<size_t>(h.columns) + 7) / 8;
    const bool grey = h.colourKind != kImgIndexed;
    std::string out(static_cast<size_t>(h.columns) * static_cast<size_t>(h.rows), '\0');
    for (int32_t y = 0; y < h.rows; ++y)
      for (int32_t x = 0; x < h.columns; ++x) {
        // Bits run from the highest down: pixel 10 is in byte 1 at bit 5. Rows start on byte
        // boundaries, hence rowIn.
        const uint8_t byte = static_cast<uint8_t>(h.data[static_cast<size_t>(y) * rowIn + x / 8]);
        const bool set = (byte >> (7 - x % 8)) & 1;
        // Indexed samples stay 0 or 1, because they are palette indices and must not be stretched.
        out[static_cast<size_t>(y) * h.columns + x] = static_cast<char>(set ? (grey ? 255 : 1) : 0);
      }
    h.data.swap(out);
    h.bits = 8;
    // The key has to be stretched like the samples: a key of 1 to 1 becomes 255 to 255, or it
    // would match no pixel.
    if (grey)
      for (int i = 0; i < h.keyBytes; ++i) h.key[i] = h.key[i] ? 255 : 0;
  }
  return 0;
}

// Loads an image whose masking comes from a separate source. Any transparency of its own is
// ignored, and h.kind stays kMaskImage.
int32_t C_Pdf::loadImageDataWithMask(C_Image& h) {
  GS_RasterImage* r = h.raster();
  setImageConversion(h);
  r->setAlphaOpt(false);
  r->setMaskOpt(false);
  if (int32_t e = loadThroughService(*this, h, 1, 1)) return e;
  if (int32_t e = takeDeliveredData(*this, h)) return e;
  const GS_GrafData& d = r->grafData();
  h.paletteEntries = static_cast<int32_t>(d.paletteEntryCount);
  h.palette.assign(d.colorMap.begin(), d.colorMap.end());
  h.data.assign(d.imageData.begin(), d.imageData.end());
  // A stencil already written under this mask key can serve here too, so several images can refer
  // to one mask object. The empty imageKey marks entries that are masks alone.
  for (const WrittenImageEntry& e : images().written)
    if (e.kind == kMaskHandle && e.imageKey == ImageIdentityKey{} && e.maskKey == h.maskKey &&
        e.colorize == 0) {
      h.maskRef = e.ref;
      h.maskWritten = true;
      return 0;
    }
  // Reserves the number that the image's /Mask refers to; writeDeferredMaskImage fills it.
  h.maskRef = ObjRef{newObjectNumber(), 0};
  h.maskWritten = false;
  return 0;
}

// Fills the handle with one-component mask data: plane 2 is the alpha channel, plane 3 the
// service's mask plane, and any other value the image's own one-bit samples. The result is always
// grey, so the handle's earlier colour values are lost; callers with an image to keep use a
// temporary one.
int32_t C_Pdf::loadMaskData(C_Image& h, int plane) {
  GS_RasterImage* r = h.raster();
  const std::string& name = h.kind == kMaskHandle ? h.maskSourceName : h.sourceName;
  setImageConversion(h);
  r->setAlphaOpt(plane == 2);
  r->setMaskOpt(plane != 2);
  if (int32_t e = loadThroughService(*this, h, 3, 4)) return e;
  const GS_GrafData& d = r->grafData();
  h.columns = r->Columns();
  h.rows = r->Rows();
  h.filters.clear();
  h.serviceSpace = 1;
  h.colourKind = kImgGray;
  if (currentTarget) currentTarget->resources.procSet |= 0x04;
  const size_t pixels = static_cast<size_t>(h.columns) * static_cast<size_t>(h.rows);
  if (plane == 2) {
    // Alpha is one byte per pixel. Too little data is refused, and anything beyond columns times
    // rows is cut off.
    if (d.alphaData.size() < pixels) return failImage(*this, kErrImageConversion, 56, 4, name);
    h.data.assign(d.alphaData.begin(), d.alphaData.begin() + static_cast<std::ptrdiff_t>(pixels));
    h.bits = 8;
    h.colourClass = 1;
    h.zeroIsWhite = false;
  } else if (plane == 3) {
    const uint32_t n = r->gl_getMaskDataSize();
    const unsigned char* m = r->gl_getMaskData();
    // Rows are padded to whole bytes: 10 by 4 pixels need 2 times 4, or 8 bytes.
    const size_t need = (static_cast<size_t>(h.columns) + 7) / 8 * static_cast<size_t>(h.rows);
    if (!m || n < need) return failImage(*this, kErrImageConversion, 56, 4, name);
    h.data.assign(reinterpret_cast<const char*>(m), need);
    h.bits = 1;
    h.colourClass = 2;
    h.zeroIsWhite = false;
  } else {
    // Unlike the other planes, a stencil can keep the compression of its source, so its filter is
    // recorded.
    if (int f = filterOfCompression(d.compression)) h.filters.push_back(f);
    h.bits = d.bitsPerComponent;
    h.colourClass = colourClassOf(r->gl_GetColorType());
    h.zeroIsWhite = r->ZeroIsWhite();
    // A stencil mask has one bit per pixel.
    if (h.bits != 1 || !(d.colorSpace == 0 || d.colorSpace == 1 || d.colorSpace == 8))
      return failImage(*this, kErrImageType, 53, 3, name);
    const size_t need = (static_cast<size_t>(h.columns) + 7) / 8 * static_cast<size_t>(h.rows);
    // As for images, the length can be checked only when the data is raw.
    if (h.filters.empty() && d.imageData.size() < need)
      return failImage(*this, kErrImagePassThrough, 57, 3, name);
    h.data.assign(d.imageData.begin(), d.imageData.end());
  }
  return 0;
}

// ---- Writing -----------------------------------------------------------------------------------

int32_t C_Pdf::writeImageObject(C_Image& h, int kind, int32_t (C_Pdf::*writer)(C_Image&)) {
  // Written outside any form or pattern being defined; their content goes on after it.
  const uint32_t saved = stateFlags;
  stateFlags &= ~(kFlagCapture | kFlagForm | kFlagPattern);
  int32_t e;
  {
    // The inner block ends the object scope before stateFlags is restored, so the whole object is
    // written with the flags cleared.
    ObjectScope obj(*this, kind, h.ref.number);
    e = (this->*writer)(h);
    if (!e) e = obj.end();
  }
  stateFlags = saved;
  // The samples are dropped once written, whether or not that worked. Placing the handle at
  // another size loads them again.
  h.filters.clear();
  h.data.clear();
  h.data.shrink_to_fit();
  return e;
}

// Writes the image dictionary and its data. h must hold loaded data and settled mask references,
// as loadImageData or loadImageDataWithMask leaves them; referenced masks need not exist yet.
int32_t C_Pdf::writeImageXObject(C_Image& h) {
  int32_t e = putRaw("<</Type /XObject\n/Subtype /Image\n");
  if (!e) e = putFormat("/Width %i\n/Height %i\n", h.columns, h.rows);
  if (e) return e;
  int32_t profile = 0;
  if (int32_t e2 = chooseImageColorProfile(h, &profile)) return e2;
  // A colorized grey image puts its ink where the image is dark.
  const bool inverted = h.colourKind == kImgGray && h.colorize ? !h.zeroIsWhite : h.zeroIsWhite;
  // /Decode with its bounds swapped inverts the samples while they are read, so the data stays
  // untouched. It needs one pair for each component.
  if (inverted) {
    if (h.colourKind == kImgGray) e = putRaw("/Decode [1 0]\n");
    else if (h.colourKind == kImgRGB) e = putRaw("/Decode [1 0 1 0 1 0]\n");
    else if (h.colourKind == kImgCMYK) e = putRaw("/Decode [1 0 1 0 1 0 1 0]\n");
    if (e) return e;
  }
  // Read before compressImageData gets the handle. JPEG 2000 data carries its own colour space, so
  // /ColorSpace is left out for it.
  const bool jpxPassed = !h.filters.empty() && h.filters.front() == 8;
  bool chosen = false;
  if (int32_t e2 = compressImageData(h, &chosen)) return e2;
  if (int32_t e2 = writeImageFilterEntries(h, !chosen)) return e2;
  if (int32_t e2 = putFormat("/BitsPerComponent %i\n", h.bits)) return e2;
  if (!jpxPassed) {
    e = putName("ColorSpace");
    if (e) return e;
    switch (h.colourKind) {
      case kImgGray:
      case kImgRGB:
      case kImgCMYK:
        // The ink wins over a profile, since the samples are now tints and no longer grey levels.
        if (h.colourKind == kImgGray && h.colorize) {
          if (int32_t e2 = findColorSpace(h.colorize)) return e2;
          e = putRef(colour().spaces[static_cast<size_t>(h.colorize - 1)].ref);
        } else if (profile) {
          ColorSpaceRecord r;
          r.family = kCsICC;
          r.profile = profile;
          int32_t number = 0;
          if (int32_t e2 = registerColorSpace(r, &number)) return e2;
          e = putRef(colour().spaces[static_cast<size_t>(number - 1)].ref);
        } else {
          // Works because the kinds of grey, RGB and CMYK are 0, 1 and 2; the table must keep the
          // order of the enum.
          static const char* kNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
          e = putName(kNames[h.colourKind]);
        }
        break;
      case kImgIndexed: {
        const ObjRef pal{newObjectNumber(), 0};
        // The dictionary wants the highest index, not the count: 256 entries give 255.
        e = putFormat("[/Indexed /DeviceRGB %i", h.paletteEntries - 1);
        if (!e) e = putRef(pal);
        if (!e) e = putToken("]", 'r');
        if (e) return e;
        // Anything after the last entry is cut off, three bytes to an entry.
        std::string bytes = h.palette.substr(0, static_cast<size_t>(h.paletteEntries) * 3);
        // The palette object is opened while the image dictionary is unfinished. Its scope has to
        // end with this case, before the mask entries of the image follow.
        ObjectScope obj(*this, 21, pal.number);
        e = putToken("<<");
        std::vector<int> f{6};
        if (asciiFilter) f.push_back(7);
        if (!e) e = writeStreamData(bytes, f);
        if (!e) e = obj.end();
        break;
      }
      default: {
        // Indexed by the kind as well: the empty strings fill places 0 to 2, so CalGray is found
        // at 3.
        static const char* kFamilies[] = {"", "", "", "CalGray", "CalRGB", "Lab"};
        e = putToken("[");
        if (!e) e = putName(kFamilies[h.colourKind]);
        if (!e) e = putToken("<<");
        if (!e) e = putName("WhitePoint");
        if (!e) e = putToken("[");
        for (int i = 0; i < 3 && !e; ++i) e = putReal(h.white[i]);
        if (!e) e = putToken("]");
        if (!e && h.hasBlack) {
          e = putName("BlackPoint");
          if (!e) e = putToken("[");
          for (int i = 0; i < 3 && !e; ++i) e = putReal(h.black[i]);
          if (!e) e = putToken("]");
        }
        if (!e && h.colourKind == kImgLab && h.hasRange) {
          e = putName("Range");
          if (!e) e = putToken("[");
          for (int i = 0; i < 4 && !e; ++i) e = putInt(h.range[i]);
          if (!e) e = putToken("]");
        }
        if (!e) e = putToken(">>");
        if (!e) e = putToken("]", 'r');
        break;
      }
    }
    if (e) return e;
  }
  switch (h.kind) {
    case kMaskSoft:
      e = putName("SMask");
      if (!e) e = putRef(h.softMaskRef);
      break;
    case kMaskStencilKey:
      e = putName("Mask");
      if (!e) e = putRef(h.stencilRef);
      break;
    case kMaskColorKey: {
      // The number of values follows from the colour kind and must agree with what loadImageData
      // stored: six for RGB, eight for CMYK and two otherwise.
      const uint8_t* k = h.key;
      if (h.colourKind == kImgRGB)
        e = putFormat("/Mask[%i %i %i %i %i %i]\n", k[0], k[1], k[2], k[3], k[4], k[5]);
      else if (h.colourKind == kImgCMYK)
        e = putFormat("/Mask [%i %i %i %i %i %i %i %i]\n", k[0], k[1], k[2], k[3], k[4], k[5], k[6],
                      k[7]);
      else
        e = putFormat("/Mask[%i %i]\n", k[0], k[1]);
      break;
    }
    case kMaskImage:
      e = putName("Mask");
      if (!e) e = putRef(h.maskRef);
      break;
    default: break;
  }
  if (e) return e;
  return writeStreamData(h.data, {});
}

// Writes one-bit data as a stencil, which PDF allows neither a colour space nor more than one bit.
// It serves painted masks as well as the masks of images.
int32_t C_Pdf::writeStencilMaskXObject(C_Image& h) {
  int32_t e = putRaw("<</Type /XObject\n/Subtype /Image\n");
  if (!e) e = putFormat("/Width %i\n/Height %i\n", h.columns, h.rows);
  if (!e) e = putRaw("/ImageMask true\n");
  if (!e) e = putFormat("/BitsPerComponent %i\n", 1);
  if (e) return e;
  int32_t value = h.maskValue;
  // Values 0 and 1 refer to the samples as they were in the source, so they swap when loading
  // flipped the polarity: value 0 with a flip acts as 1 and gets the /Decode. Values 2 and 3 look
  // at the current polarity and need no correction.
  if (h.zeroIsWhite != h.initialZeroIsWhite && (value == 0 || value == 1)) value = 1 - value;
  if (value == 1 || (value == 2 && h.zeroIsWhite) || (value == 3 && !h.zeroIsWhite))
    if (int32_t e2 = putRaw("/Decode [1 0]\n")) return e2;
  bool chosen = false;
  if (int32_t e2 = compressImageData(h, &chosen)) return e2;
  if (int32_t e2 = writeImageFilterEntries(h, !chosen)) return e2;
  return writeStreamData(h.data, {});
}

// A soft mask is a grey image whose samples are opacities. Data from loadMaskData's alpha plane
// has zeroIsWhite false, so it goes without /Decode and 255 stays opaque.
int32_t C_Pdf::writeSoftMaskXObject(C_Image& h) {
  int32_t e = putRaw("<</Type /XObject\n/Subtype /Image\n");
  if (!e) e = putFormat("/Width %i\n/Height %i\n", h.columns, h.rows);
  if (!e && h.zeroIsWhite) e = putRaw("/Decode [1 0]\n");
  if (e) return e;
  bool chosen = false;
  if (int32_t e2 = compressImageData(h, &chosen)) return e2;
  if (int32_t e2 = writeImageFilterEntries(h, false)) return e2;
  e = putName("ColorSpace");
  if (!e) e = putName("DeviceGray");
  if (!e) e = putFormat("/BitsPerComponent %i\n", h.bits);
  if (e) return e;
  return writeStreamData(h.data, {});
}

// ---- Placing -----------------------------------------------------------------------------------

int32_t C_Pdf::paintImageXObject(const C_Image& h, const float m[6]) {
  const std::string name = "I" + std::to_string(h.sequence);
  // The resource name and the name painted below must be the same, so h.sequence has to be final
  // by now.
  addXObjectResource(name, h.ref);
  // An image XObject fills the unit square, and the matrix stretches it to its place. Save and
  // restore confine that matrix to this one image.
  if (int32_t e = saveGraphicsState()) return e;
  int32_t e = writeConcatMatrix(MatrixRecord{decimalPlaces, m[0], m[1], m[2], m[3], m[4], m[5]});
  if (!e) {
    const char* text;
    e = beginOperator(PL_OP_Do, &text);
    if (!e) e = putName(name);
    if (!e) e = writeOperatorToken(text);
  }
  if (!e) e = restoreGraphicsState();
  if (!e) e = putSeparator();
  return e;
}

namespace {

// Takes the two scale entries of m through the current matrix: with m[0] = 100 and ctm a = 0, b =
// 2 the width is 200. The result feeds planDownsampling only; the painting uses m itself.
void placedSize(C_Pdf& p, const float m[6], float* w, float* h) {
  MatrixRecord ctm;
  if (const GraphicsState* gs = p.currentState()) ctm = gs->ctm;
  *w = vectorLength(m[0] * ctm.a, m[0] * ctm.b);
  *h = vectorLength(m[3] * ctm.c, m[3] * ctm.d);
}

// PDF has no way to write infinity or NaN as a number, so such a matrix is turned away before
// anything is written.
bool finiteMatrix(const float m[6]) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

}  // namespace

// Places an image and writes its XObject the first time it is needed at this size. Later placings
// with the same source, width and colour find the entry in written and only paint. A mask of the
// image can still be outstanding on return; then the handle is in owing.
int32_t C_Pdf::putImage(C_Image& h, const float m[6]) {
  if (!currentTarget || !currentState()) return fail(kErrEmptyPointer, 52, 24);
  if (!finiteMatrix(m)) return fail(kErrRange, 24);
  if (!h.raster() || !h.prepared) return failImage(*this, kErrImageLoading, 58, 2, h.sourceName);
  float w = 0, ht = 0;
  placedSize(*this, m, &w, &ht);
  // Must come before the search, because outWidth is part of what identifies a written image.
  if (int32_t e = planDownsampling(h, w, ht, false)) return e;
  ImageState& st = images();
  const WrittenImageEntry* match = nullptr;
  for (const WrittenImageEntry& e : st.written) {
    if (e.kind == kMaskHandle || !(e.imageKey == h.imageKey) || e.colorize != h.colorize ||
        e.width != h.outWidth)
      continue;
    // A handle with a separate mask accepts only entries with one, and the mask keys must agree;
    // the same picture without its mask, or with another, is a different object.
    if (h.kind == kMaskImage && e.kind != kMaskImage) continue;
    if (e.kind == kMaskImage && !(e.maskKey == h.maskKey)) continue;
    match = &e;
    break;
  }
  if (match && match->ref.number == h.ref.number) {
    // Placed again: what the handle still owes stays owed.
    h.sequence = match->sequence;
    h.needsWriting = false;
  } else if (match) {
    h.ref = match->ref;
    h.sequence = match->sequence;
    h.needsWriting = false;
    if (match->kind == kMaskImage) {
      // The mask belongs to the handle that wrote the image. Marking it done here keeps this
      // handle from writing the same object a second time.
      h.maskWritten = true;
    } else {
      h.kind = match->kind;
      // Counts as written even if another handle still owes it, for the same reason.
      h.stencilWritten = match->stencilWritten || match->kind == kMaskStencilKey;
      h.softMaskWritten = match->softMaskWritten || match->kind == kMaskSoft;
      h.stencilRef = match->stencilRef;
      h.softMaskRef = match->softMaskRef;
    }
  } else {
    h.needsWriting = true;
    h.ref = ObjRef{newObjectNumber(), 0};
    // A handle written before (at another size) names its new XObject afresh.
    for (const WrittenImageEntry& e : st.written)
      if (e.sequence == h.sequence) {
        // Without a new number, one resource name would stand for two objects of different size.
        h.sequence = ++xobjectSequence;
        break;
      }
    // Has to run before the entry is filled, since loading settles the kind and the mask
    // references.
    int32_t e = h.kind == kMaskImage ? loadImageDataWithMask(h) : loadImageData(h);
    if (e) return e;
    WrittenImageEntry entry;
    entry.imageKey = h.imageKey;
    entry.maskKey = h.maskKey;
    entry.ref = h.ref;
    entry.sequence = h.sequence;
    entry.kind = h.kind;
    entry.width = h.outWidth;
    entry.colorize = h.colorize;
    entry.softMaskRef = h.softMaskRef;
    entry.stencilRef = h.stencilRef;
    entry.softMaskWritten = h.softMaskWritten;
    entry.stencilWritten = h.stencilWritten;
    if (int32_t e2 = writeImageObject(h, 22, &C_Pdf::writeImageXObject)) return e2;
    // Added only after the object was written, so a failed image is never matched later.
    st.written.push_back(entry);
    if ((h.kind == kMaskSoft && !h.softMaskWritten) ||
        (h.kind == kMaskStencilKey && !h.stencilWritten) ||
        (h.kind == kMaskImage && !h.maskWritten))
      st.owing.insert(&h);
  }
  // Reached by new and matched images alike.
  h.reprocess = false;
  // A matched image has not gone through loading, so the current target gets its bit here.
  if (currentTarget) currentTarget->resources.procSet |= procSetOfKind(h.colourKind);
  return paintImageXObject(h, m);
}

// Places a stencil mask painted in the current colour. It works like putImage but searches by
// maskKey, and by maskValue too, because that value decides the /Decode entry inside the object. A
// stencil owes nothing afterwards.
int32_t C_Pdf::putImageMask(C_Image& h, const float m[6]) {
  if (!currentTarget || !currentState()) return fail(kErrEmptyPointer, 52, 24);
  if (!finiteMatrix(m)) return fail(kErrRange, 24);
  if (!h.raster() || !h.prepared)
    return failImage(*this, kErrImageLoading, 58, 2, h.maskSourceName);
  float w = 0, ht = 0;
  placedSize(*this, m, &w, &ht);
  if (int32_t e = planDownsampling(h, w, ht, false)) return e;
  ImageState& st = images();
  const WrittenImageEntry* match = nullptr;
  for (const WrittenImageEntry& e : st.written)
    if (e.kind == kMaskHandle && e.width == h.outWidth && e.maskKey == h.maskKey &&
        e.colorize == h.colorize && e.imageKey == ImageIdentityKey{} && e.maskValue == h.maskValue) {
      match = &e;
      break;
    }
  if (match) {
    h.ref = match->ref;
    h.sequence = match->sequence;
  } else {
    // Loaded before a number is reserved, so a mask that fails to load leaves no unused object.
    if (int32_t e = loadMaskData(h, 1)) return e;
    h.ref = ObjRef{newObjectNumber(), 0};
    for (const WrittenImageEntry& e : st.written)
      if (e.sequence == h.sequence) {
        h.sequence = ++xobjectSequence;
        break;
      }
    if (int32_t e = writeImageObject(h, 24, &C_Pdf::writeStencilMaskXObject)) return e;
    WrittenImageEntry entry;
    // imageKey stays at its default, which is how the searches recognise a mask that stands alone.
    entry.maskKey = h.maskKey;
    entry.ref = h.ref;
    entry.sequence = h.sequence;
    entry.kind = kMaskHandle;
    entry.width = h.outWidth;
    entry.colorize = h.colorize;
    entry.maskValue = h.maskValue;
    st.written.push_back(entry);
  }
  if (currentTarget) currentTarget->resources.procSet |= 0x04;
  return paintImageXObject(h, m);
}

// ---- Masks owed ----------------------------------------------------------------------------------

int32_t C_Pdf::writeDeferredMask(C_Image& h) {
  // At most one of these holds, since kind has a single value. With neither there is nothing to
  // write, so callers need not check first.
  const bool soft = h.kind == kMaskSoft && !h.softMaskWritten;
  const bool stencil = h.kind == kMaskStencilKey && !h.stencilWritten;
  if (!soft && !stencil) return 0;
  // Not an error: the mask stays owed and can still be settled by writeOwedImageMasks.
  if (!h.stream) return 0;
  C_Image t;
  t.sourceName = h.sourceName;
  t.stream = h.stream;
  t.format = h.format;
  // Takes the number reserved in loadImageData, the one the image already refers to.
  t.ref = soft ? h.softMaskRef : h.stencilRef;
  // The source is read a second time with a temporary handle, because loading the mask would
  // overwrite the size, colour kind and data of h.
  t.graphic = std::make_unique<GS_Graphic>(*h.stream, 72.0f);
  GS_RasterImage* r = t.raster();
  if (!t.graphic->Loaded() || !r || !pdfw_selectFrame(r, h.imageFrame))
    return failImage(*this, kErrImageLoading, 58, 2, h.sourceName);
  r->setNoPassThroughOpt(imageOpts.noPassBits & 0x3F);
  t.columns = r->Columns();
  t.rows = r->Rows();
  // Equal values and a maskValue of 0 mean that the stencil gets no /Decode.
  t.zeroIsWhite = t.initialZeroIsWhite = false;
  if (int32_t e = loadMaskData(t, soft ? 2 : 3)) return e;
  int32_t e = soft ? writeImageObject(t, 23, &C_Pdf::writeSoftMaskXObject)
                   : writeImageObject(t, 23, &C_Pdf::writeStencilMaskXObject);
  if (e) return e;
  (soft ? h.softMaskWritten : h.stencilWritten) = true;
  images().owing.erase(&h);
  // Entries are updated too, so a handle that matches this image later takes over the finished
  // state.
  for (WrittenImageEntry& w : images().written)
    if (w.ref.number == h.ref.number) (soft ? w.softMaskWritten : w.stencilWritten) = true;
  return 0;
}

int32_t C_Pdf::writeDeferredMaskImage(C_Image& h) {
  if (h.kind != kMaskImage || h.maskWritten || !h.maskStream || !h.maskRef.number) return 0;
  C_Image t;
  // Makes the load step report errors under the mask's name and not the image's.
  t.kind = kMaskHandle;
  t.maskSourceName = h.maskSourceName;
  t.maskStream = h.maskStream;
  t.ref = h.maskRef;
  t.graphic = std::make_unique<GS_Graphic>(*h.maskStream, 72.0f);
  GS_RasterImage* r = t.raster();
  if (!t.graphic->Loaded() || !r || !pdfw_selectFrame(r, h.maskFrame))
    return failImage(*this, kErrImageLoading, 58, 2, h.maskSourceName);
  r->setNoPassThroughOpt(imageOpts.noPassBits & 0x3F);
  t.format = r->Gtype();
  // Both start from the mask file's own polarity, so writeStencilMaskXObject notices if a
  // conversion flips it.
  t.zeroIsWhite = t.initialZeroIsWhite = r->ZeroIsWhite();
  t.predictor = r->Predictor();
  if (int32_t e = loadMaskData(t, 1)) return e;
  if (int32_t e = writeImageObject(t, 24, &C_Pdf::writeStencilMaskXObject)) return e;
  h.maskWritten = true;
  images().owing.erase(&h);
  // Recorded so that the next image with this mask key finds the object in loadImageDataWithMask.
  WrittenImageEntry entry;
  entry.maskKey = h.maskKey;
  entry.ref = h.maskRef;
  entry.sequence = 0;
  entry.kind = kMaskHandle;
  entry.width = -1;  // written for an image, never painted by itself
  images().written.push_back(entry);
  return 0;
}

// A mask that cannot be read any more: one pixel that hides nothing, so that the reference holds.
static int32_t writePlaceholderMask(C_Pdf& p, const ObjRef& ref, bool soft) {
  const uint32_t saved = p.stateFlags;
  p.stateFlags &= ~(kFlagCapture | kFlagForm | kFlagPattern);
  int32_t e;
  {
    ObjectScope obj(p, 23, ref.number);
    e = p.putRaw("<</Type /XObject\n/Subtype /Image\n/Width 1\n/Height 1\n");
    if (!e)
      e = p.putRaw(soft ? "/ColorSpace /DeviceGray\n/BitsPerComponent 8\n"
                        : "/ImageMask true\n/BitsPerComponent 1\n");
    // Full opacity for a soft mask; in a stencil used as /Mask a 0 sample lets the image show.
    if (!e) e = p.writeStreamData(std::string(1, soft ? '\xFF' : '\0'), {});
    if (!e) e = obj.end();
  }
  p.stateFlags = saved;
  return e;
}

// Settles a handle's outstanding mask with a placeholder, as a last resort when writeDeferredMask
// or writeDeferredMaskImage has not written the real one. The handle leaves owing first, even if
// writing fails. A reference number of 0 means that no mask was ever promised.
int32_t C_Pdf::writeOwedImageMasks(C_Image& h) {
  if (imageState) imageState->owing.erase(&h);
  int32_t e = 0;
  if (h.kind == kMaskSoft && !h.softMaskWritten && h.softMaskRef.number) {
    e = writePlaceholderMask(*this, h.softMaskRef, true);
    h.softMaskWritten = e == 0;
  } else if (h.kind == kMaskStencilKey && !h.stencilWritten && h.stencilRef.number) {
    e = writePlaceholderMask(*this, h.stencilRef, false);
    h.stencilWritten = e == 0;
  } else if (h.kind == kMaskImage && !h.maskWritten && h.maskRef.number) {
    e = writePlaceholderMask(*this, h.maskRef, false);
    h.maskWritten = e == 0;
  }
  if (!e)
    for (WrittenImageEntry& w : images().written)
      if (w.ref.number == h.ref.number) w.softMaskWritten = w.stencilWritten = true;
  return e;
}

int32_t C_Pdf::writeAllOwedImageMasks() {
  while (imageState && !imageState->owing.empty()) {
    // Takes the first element afresh each time, because writeOwedImageMasks erases it from the
    // set. That removal also makes the loop end.
    C_Image* h = *imageState->owing.begin();
    if (int32_t e = writeOwedImageMasks(*h)) return e;
  }
  return 0;
}

// The set holds bare pointers, so a handle that may still owe a mask must be taken out before it
// is destroyed. This only forgets the debt; to keep the image's reference valid, call
// writeOwedImageMasks first.
void C_Pdf::forgetImageHandle(C_Image* h) {
  if (imageState) imageState->owing.erase(h);
}
