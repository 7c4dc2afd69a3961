// Image samples of every colour space as 8-bit RGB.
#include <lcms2.h>

#include <memory>

#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfcolourcaches.h"
#include "pdfcore/qxpdfimagesamples.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {
namespace {

using Iterator = std::unique_ptr<QXPDFImageIterator::ImageIterator0>;

// The channels after the transfer functions (red 0, green 1, blue 2).
struct Transfer {
  // Both members are references, so the component and the parser must outlive this object.
  const QXPDFImageComponent& c;
  QXPDFParser& parser;
  int apply(int value, int channel) const {
    if (c.noTransfer) return value;
    // The function works on 0 to 1, so the byte is divided by 255 first and scaled back
    // afterwards.
    return QXColor::round255(c.applyTransferFunction(parser, static_cast<float>(value) / 255.0f, channel));
  }
  uint32_t applyRGB(uint32_t rgb) const {
    if (c.noTransfer) return rgb;
    const int b = apply(QXColor::getB(rgb), 2);
    const int g = apply(QXColor::getG(rgb), 1);
    const int r = apply(QXColor::getR(rgb), 0);
    return QXColor::getRGB(r, g, b);
  }
};

int decoded255(const QXPDFImageComponent& c, uint32_t s, int i) { return QXColor::round255(c.getDecodedValue(s, i)); }

QXPtr<QXPDFBuffer> rgbBuffer(int64_t units) {
  // At 2^29 units the size is 1,610,612,736 bytes, which still fits an int. An empty image also
  // gives null, which the converters pass on as their own failure.
  if (units <= 0 || units > (int64_t(1) << 29)) return nullptr;
  return new QXPDFBuffer(static_cast<int>(units * 3));
}

void put(QXPDFBuffer& out, int64_t unit, uint32_t rgb) {
  // There is no bounds check, so the unit must be below the count given to rgbBuffer.
  unsigned char* p = out.getBuffer() + unit * 3;
  p[0] = static_cast<unsigned char>(QXColor::getR(rgb));
  p[1] = static_cast<unsigned char>(QXColor::getG(rgb));
  p[2] = static_cast<unsigned char>(QXColor::getB(rgb));
}

// The RGB-like conversion of DeviceRGB and CalRGB: decoded (or widened) triples.
QXPtr<QXPDFBuffer> convertTriples(const QXPDFBuffer* samples, const QXPDFImageComponent& c, QXPDFPageImpl* page,
                                  bool widen) {
  Iterator it(makeImageIterator(samples, c, 3));
  if (!it) return nullptr;
  QXPtr<QXPDFBuffer> out = rgbBuffer(it->total / 3);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 8, 1);
  Transfer t{c, parser};
  // The condition asks for a full triple, so leftover samples at the end are not read and the
  // writes stay within total / 3 units.
  for (int64_t u = 0; it->count + 3 <= it->total; ++u) {
    int v[3];
    for (int i = 0; i < 3; ++i) {
      const uint32_t s = it->next() ^ it->xorMask;
      // Widening uses integers only and suits samples with an identity decode. Otherwise each
      // channel is decoded with its own range.
      v[i] = widen ? static_cast<int>(c.scaleTo8Bits(s)) : decoded255(c, s, i);
    }
    put(*out, u, t.applyRGB(QXColor::getRGB(v[0], v[1], v[2])));
  }
  return out;
}

}  // namespace

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamDeviceRGB::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                             const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  // Such samples are already RGB bytes, so the caller gets the source buffer itself and not a
  // copy. Writing to the result would change the samples.
  if (c.bitsPerComponent == 8 && c.identityDecode && c.noTransfer && !c.invert)
    return QXPtr<QXPDFBuffer>(const_cast<QXPDFBuffer*>(samples));
  return convertTriples(samples, c, page, c.identityDecode && c.noTransfer);
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamCalRGB::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                          const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  // Widening is off, so even identity ranges go through getDecodedValue.
  return convertTriples(samples, c, page, false);
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamCalGray::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                           const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  Iterator it(makeImageIterator(samples, c, 1));
  if (!it) return nullptr;
  QXPtr<QXPDFBuffer> out = rgbBuffer(it->total);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 8, 1);
  Transfer t{c, parser};
  for (int64_t u = 0; it->count < it->total; ++u) {
    const int g = decoded255(c, it->next() ^ it->xorMask, 0);
    // One grey value fills all three channels, but each passes through its own transfer function,
    // so the result need not stay grey.
    put(*out, u, QXColor::getRGB(t.apply(g, 0), t.apply(g, 1), t.apply(g, 2)));
  }
  return out;
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamLab::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                       const QXPDFImageComponent& component, QXPDFPageImpl* page) {
  // Works on a copy because the default ranges below must not end up in the caller's component.
  // The copy points to the local list, which lives until the function returns.
  QXPDFImageComponent c = component;
  // Lightness runs from 0 to 100 and the other two follow the colour space's range. With -100 to
  // 100 at 8 bits, sample 51 decodes to -100 + 51 * 200 / 255 = -60.
  QXPDFDecodeList ranges{{0.0f, 100.0f}, {range[0], range[1]}, {range[2], range[3]}};
  if (!c.hasDecodePairs()) c.setDecodeRanges(&ranges);
  Iterator it(makeImageIterator(samples, c, 3));
  if (!it) return nullptr;
  QXPtr<QXPDFBuffer> out = rgbBuffer(it->total / 3);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 8, 1);
  Transfer t{c, parser};
  for (int64_t u = 0; it->count + 3 <= it->total; ++u) {
    QXPDFColorCIEBased::CIEPointEx lab;
    // Three separate statements fix the order in which the samples are read. Calls inside one
    // argument list could run in any order and swap the channels.
    lab.x = c.getDecodedValue(it->next() ^ it->xorMask, 0);
    lab.y = c.getDecodedValue(it->next() ^ it->xorMask, 1);
    lab.z = c.getDecodedValue(it->next() ^ it->xorMask, 2);
    put(*out, u, t.applyRGB(QXPDFColorCIEBased::lab2rgb(lab)));
  }
  return out;
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamDeviceCMYK::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                              const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  Iterator it(makeImageIterator(samples, c, 4));
  if (!it) return nullptr;
  const int64_t pixels = it->total / 4;
  QXPtr<QXPDFBuffer> out = rgbBuffer(pixels);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 8, 1);
  Transfer t{c, parser};
  QXPDFDeviceColorProfile* profile = nullptr;
  // A page may have no caches, and the caches may have no CMYK profile; both cases fall through to
  // the plain formula at the end.
  if (QXPDFColourCaches* caches = QXPDFColourCaches::of(page))
    profile = caches->deviceProfiles.getDeviceColorProfile(QXPDFN_DeviceCMYK);
  if (profile) {
    // Pixels are translated in blocks, which bounds the size of the two work buffers and saves a
    // profile call per pixel. The iterator runs on across blocks, so sample order and row
    // alignment are kept.
    const int64_t chunk = std::min<int64_t>(pixels, PROFILE_CHUNK);
    // The output also has four words per pixel, although only the first three are used. The
    // reading step below must match this stride.
    std::vector<uint16_t> in(static_cast<size_t>(chunk) * 4), rgb(static_cast<size_t>(chunk) * 4);
    for (int64_t done = 0; done < pixels;) {
      const int64_t n = std::min<int64_t>(chunk, pixels - done);
      for (int64_t p = 0; p < n; ++p)
        for (int i = 0; i < 4; ++i)
          in[static_cast<size_t>(p * 4 + i)] =
              static_cast<uint16_t>(QXPDFColor::roundFixpoint(c.getDecodedValue(it->next() ^ it->xorMask, i)));
      profile->translateColors(in.data(), rgb.data(), static_cast<int32_t>(n));
      for (int64_t p = 0; p < n; ++p) {
        const uint16_t* w = &rgb[static_cast<size_t>(p * 4)];
        // The profile delivers 16-bit channels, and the high byte is kept: 0x80FF becomes 0x80.
        // The offset done places the block within the whole image.
        put(*out, done + p, QXColor::getRGB(t.apply(w[0] >> 8, 0), t.apply(w[1] >> 8, 1), t.apply(w[2] >> 8, 2)));
      }
      done += n;
    }
    return out;
  }
  for (int64_t u = 0; u < pixels; ++u) {
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = c.getDecodedValue(it->next() ^ it->xorMask, i);
    put(*out, u, t.applyRGB(QXColor::cmyk2rgb(v[0], v[1], v[2], v[3])));
  }
  return out;
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParam::convertRGBbase(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                                        const QXPDFImageComponent& c, QXPDFPageImpl* page, int n) {
  // Shared by the spaces whose colour comes from the parser. Zero components would divide by zero
  // below and give a loop that never advances.
  if (n <= 0) return nullptr;
  Iterator it(makeImageIterator(samples, c, n));
  if (!it) return nullptr;
  std::unique_ptr<QXPDFImageUnitCacheBase> cache(makeImageUnitCache(c.bitsPerComponent, n));
  QXPtr<QXPDFBuffer> out = rgbBuffer(it->total / n);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 16, n);
  Transfer t{c, parser};
  for (int64_t u = 0; it->count + n <= it->total; ++u) {
    // The key consists of samples after inversion but before decoding, so a hit skips decoding,
    // colour evaluation and transfer.
    for (int i = 0; i < n; ++i) cache->setComponent(i, it->next() ^ it->xorMask);
    uint32_t rgb = cache->lookup();
    if (rgb == 0xFF000000u) {
      for (int i = 0; i < n; ++i) {
        QXPtr<QXPDFObjectReal> slot = parser.getInputSlot(i);
        // Operands are pushed in component order, so the last component ends on top of the stack.
        // The input slots are reused for each new tuple.
        slot->value = c.getDecodedValue(cache->getComponent(i), i);
        parser.pushObject(QXPDFObjectPtr(slot.get()));
      }
      // The marker stays in place when getColor sets no colour. Such a tuple is not cached and is
      // evaluated again the next time it occurs.
      uint32_t packed = 0xFF000000u;
      parser.getColor(space, QXPDFName(), 0, &packed);
      if (packed != 0xFF000000u) {
        // Transfer is applied before the insert, so cached colours are final and must not be
        // transferred again.
        rgb = t.applyRGB(packed);
        cache->insert(rgb);
      }
      // Operands left on the stack would otherwise become input to the next tuple.
      if (parser.getObjectCount() > 0) parser.truncateObjects(0);
    }
    // A tuple without a colour is written as 0, which is black, so that the marker does not reach
    // the output.
    put(*out, u, rgb == 0xFF000000u ? 0u : rgb);
  }
  return out;
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamDeviceGray::convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                                              const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  return convertRGBbase(space, samples, c, page, 1);
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamSeparation::convertRGB(const QXPDFColorSpace& space,
                                                              const QXPDFBuffer* samples,
                                                              const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  return convertRGBbase(space, samples, c, page, 1);
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamDeviceN::convertRGB(const QXPDFColorSpace& space, const QXPDFBuffer* samples,
                                                           const QXPDFImageComponent& c, QXPDFPageImpl* page) {
  // The number of samples per pixel is the number of colorants; with none, the shared conversion
  // returns null.
  return convertRGBbase(space, samples, c, page, static_cast<int>(colorants.size()));
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamICCBased::convertRGB(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                            const QXPDFImageComponent& component,
                                                            QXPDFPageImpl* page) {
  // As for Lab, a copy takes the profile's ranges when the image brings no decode pairs, and the
  // caller's component stays as it was.
  QXPDFImageComponent c = component;
  QXPDFDecodeList decode(ranges.begin(), ranges.end());
  if (!c.hasDecodePairs()) c.setDecodeRanges(&decode);
  // This local hides the member of the same name, which is the source stream and is written as
  // this->profile below.
  QXPtr<QXPDFColorProfile> profile;
  if (QXPDFColourCaches* caches = QXPDFColourCaches::of(page)) {
    if (this->profile) {
      // The lock covers the search, the build and the insert, so two threads cannot both build the
      // same profile.
      QXCommonNS::QXMutex guard(caches->profileLock);
      auto found = caches->profiles.find(this->profile);
      if (found != caches->profiles.end()) {
        profile = found->second;
      } else {
        QXPtr<QXPDFColorProfile> made(new QXPDFColorProfile());
        if (!made->init(this->profile.get(), caches->deviceProfiles.getOutputHandle())) made = nullptr;
        // A failed build is stored as null. Later images with the same profile then go straight to
        // the alternate space and do not retry.
        caches->profiles.emplace(this->profile, made);
        profile = made;
      }
    }
  } else if (this->profile) {
    // Without caches the profile is built for this call alone, and no output handle is passed.
    profile = new QXPDFColorProfile();
    if (!profile->init(this->profile.get(), nullptr)) profile = nullptr;
  }
  if (!profile) {
    // A profile that could not be used leaves the alternate space, and without one the conversion
    // fails. The alternate receives c, so ranges filled in above apply there too.
    if (alternate.family == 0) return nullptr;
    return alternate.convertRGB(samples, c, page);
  }
  const int kind = profile->getInputKind();
  const int n = profile->getInputChannels();
  // The work arrays below hold 16 entries, so the channel count must be limited before they are
  // filled.
  if (n <= 0 || n > 15) return nullptr;
  Iterator it(makeImageIterator(samples, c, n));
  if (!it) return nullptr;
  std::unique_ptr<QXPDFImageUnitCacheBase> cache(makeImageUnitCache(c.bitsPerComponent, n));
  QXPtr<QXPDFBuffer> out = rgbBuffer(it->total / n);
  if (!out) return nullptr;
  QXPDFParser parser(page, nullptr, 8, 1);
  Transfer t{c, parser};
  uint16_t in[16], rgb[16];
  for (int64_t u = 0; it->count + n <= it->total; ++u) {
    for (int i = 0; i < n; ++i) cache->setComponent(i, it->next() ^ it->xorMask);
    uint32_t colour = cache->lookup();
    if (colour == 0xFF000000u) {
      float b[16];
      for (int i = 0; i < n; ++i) {
        const uint32_t s = cache->getComponent(i);
        // Both branches give values from 0 to 255, the first without any floating-point decoding.
        b[i] = c.identityDecode ? static_cast<float>(c.scaleTo8Bits(s))
                                : static_cast<float>(QXColor::round255(c.getDecodedValue(s, i)));
      }
      // Clears the words beyond the channels in use, so nothing from an earlier pixel remains.
      for (uint16_t& w : in) w = 0;
      // XYZ and Lab input have their own 16-bit encodings, which the lcms helpers produce. Other
      // kinds use the plain scaling below.
      if (kind == QXPDFColorSpaceKindXYZ) {
        cmsCIEXYZ xyz{b[0], b[1], b[2]};
        cmsFloat2XYZEncoded(in, &xyz);
      } else if (kind == QXPDFColorSpaceKindLab) {
        cmsCIELab lab{b[0], b[1], b[2]};
        cmsFloat2LabEncoded(in, &lab);
      } else {
        // Puts the byte in the high half of the word and leaves the low half zero: 255 becomes
        // 65280, or 0xFF00.
        for (int i = 0; i < n; ++i) in[i] = static_cast<uint16_t>(static_cast<int>(b[i]) * 256);
      }
      for (uint16_t& w : rgb) w = 0;
      profile->translateColor(in, rgb);
      colour = t.applyRGB(QXColor::getRGB(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8));
      // The stored colour already includes the transfer functions, as in convertRGBbase.
      cache->insert(colour);
    }
    put(*out, u, colour);
  }
  return out;
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamDeviceRGB::convertBMP(const QXPDFColorSpace&, const QXPDFBuffer* samples,
                                                             const QXPDFImageComponent& c, QXPDFPageImpl*) {
  // Samples that need decoding, inversion or transfer take the RGB path instead.
  if (!c.identityDecode || c.invert || !c.noTransfer) return nullptr;
  ImageOutputRequest request;
  request.source = samples;
  request.component = c;
  // Source and decoded name the same buffer because samples that get this far need no conversion.
  request.decoded = samples;
  return makeBMP(request);
}

QXPtr<QXPDFBuffer> QXPDFColorSpaceParamIndex::getRGBLookup(QXPDFPageImpl* context, const QXPDFTransferList* transfer) {
  // The lock makes the first caller build the table while others wait for the result.
  QXCommonNS::QXMutex guard(lock);
  if (rgbTried_) return rgbLookup;
  // Set before the work starts, so a failure is remembered too and later calls return null at
  // once. The table is built with the first call's page and transfer functions; later arguments
  // have no effect on it.
  rgbTried_ = true;
  if (!lookup || lookup->size() <= 0) return nullptr;
  QXPDFImageComponent c;
  c.setTransferFunctions(transfer);
  // The palette is converted like a small image in the base space, so each entry becomes one RGB
  // triple at three times its index.
  rgbLookup = base.convertRGB(lookup.get(), c, context);
  return rgbLookup;
}

}  // namespace QXPDFNS
