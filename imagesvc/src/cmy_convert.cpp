// Colour converter: ICC transforms through Little CMS, with formulas as the fallback.
#include "imagesvc/cs_cmy_convert.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "colour_formulas.h"

namespace CSConvertNS {

namespace {

cmsColorSpaceSignature slotSpace(CSProfileSlotE slot) {
  switch (slot) {
    case CS_IN_RGB: case CS_OUT_RGB: return cmsSigRgbData;
    case CS_IN_GRAY: return cmsSigGrayData;
    default: return cmsSigCmykData;
  }
}

cmsUInt32Number inputType(CSPixelFormatE f) {
  switch (f) {
    case CS_SRC_RGB8: return TYPE_RGB_8;
    case CS_SRC_RGB16: return TYPE_RGB_16;
    case CS_SRC_CMYK8: return TYPE_CMYK_8;
    case CS_SRC_CMYK16: return TYPE_CMYK_16;
    case CS_SRC_GRAY8: return TYPE_GRAY_8;
    default: return TYPE_GRAY_16;
  }
}

CSProfileSlotE inputSlot(CSPixelFormatE f) {
  switch (f) {
    case CS_SRC_RGB8: case CS_SRC_RGB16: return CS_IN_RGB;
    case CS_SRC_CMYK8: case CS_SRC_CMYK16: return CS_IN_CMYK;
    default: return CS_IN_GRAY;
  }
}

int bytesPerPixel(CSPixelFormatE f) {
  switch (f) {
    case CS_SRC_RGB8: return 3;
    case CS_SRC_RGB16: return 6;
    case CS_SRC_CMYK8: return 4;
    case CS_SRC_CMYK16: return 8;
    case CS_SRC_GRAY8: return 1;
    default: return 2;
  }
}

}  // namespace

// ---- CSLittleCms ----

CSLittleCms::CSLittleCms() = default;

CSLittleCms::~CSLittleCms() {
  for (auto& row : m_transforms)
    for (void*& t : row)
      if (t) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t));
  for (int s = 0; s < CS_SLOT_COUNT; ++s)
    if (m_profiles[s] && (m_owned & (1u << s))) cmsCloseProfile(static_cast<cmsHPROFILE>(m_profiles[s]));
}

void CSLittleCms::replace(CSProfileSlotE slot, void* handle, bool owned) {
  if (m_profiles[slot] && (m_owned & (1u << slot))) cmsCloseProfile(static_cast<cmsHPROFILE>(m_profiles[slot]));
  m_profiles[slot] = handle;
  if (owned) m_owned |= 1u << slot;
  else m_owned &= ~(1u << slot);
  // Transforms made from the old profile would outlive it; they are made again on demand.
  for (auto& row : m_transforms)
    for (void*& t : row)
      if (t) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t));
        t = nullptr;
      }
}

bool CSLittleCms::openProfile(CSProfileSlotE slot, const char* path) {
  if (slot < 0 || slot >= CS_SLOT_COUNT || !path) return false;
  cmsHPROFILE h = cmsOpenProfileFromFile(path, "r");
  if (!h) return false;
  if (cmsGetColorSpace(h) != slotSpace(slot)) {
    cmsCloseProfile(h);
    return false;
  }
  replace(slot, h, true);
  return true;
}

bool CSLittleCms::openProfileMem(CSProfileSlotE slot, const void* bytes, size_t size) {
  if (slot < 0 || slot >= CS_SLOT_COUNT || !bytes || size == 0 ||
      size > std::numeric_limits<cmsUInt32Number>::max())
    return false;
  // Little CMS keeps its own copy of the bytes.
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
  if (!h) return false;
  if (cmsGetColorSpace(h) != slotSpace(slot)) {
    cmsCloseProfile(h);
    return false;
  }
  replace(slot, h, true);
  return true;
}

bool CSLittleCms::installProfile(void* profile, bool input) {
  if (!profile) return false;
  CSProfileSlotE slot;
  switch (cmsGetColorSpace(static_cast<cmsHPROFILE>(profile))) {
    case cmsSigCmykData: slot = input ? CS_IN_CMYK : CS_OUT_CMYK; break;
    case cmsSigGrayData: slot = CS_IN_GRAY; break;
    case cmsSigRgbData: slot = input ? CS_IN_RGB : CS_OUT_RGB; break;
    default: return false;
  }
  replace(slot, profile, false);
  return true;
}

bool CSLittleCms::transform(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
                            unsigned char* dst, size_t count) {
  if (source < CS_SRC_RGB8 || source > CS_SRC_GRAY16 || !src || !dst) return false;
  const bool toCmyk = target == CS_DST_CMYK8;
  if (!toCmyk && target != CS_DST_RGB8) return false;
  CSProfileSlotE outSlot = toCmyk ? CS_OUT_CMYK : CS_OUT_RGB;
  if (!m_profiles[outSlot]) return false;
  CSProfileSlotE inSlot = inputSlot(source);
  if (!m_profiles[inSlot]) return false;
  void*& t = m_transforms[source][toCmyk ? 1 : 0];
  if (!t) {
    // The precalculated 4-D grid of a CMYK source strays by several levels in dark,
    // saturated colours; those transforms evaluate the profiles for every colour.
    const bool cmykSource = source == CS_SRC_CMYK8 || source == CS_SRC_CMYK16;
    t = cmsCreateTransform(static_cast<cmsHPROFILE>(m_profiles[inSlot]), inputType(source),
                           static_cast<cmsHPROFILE>(m_profiles[outSlot]), toCmyk ? TYPE_CMYK_8 : TYPE_RGB_8,
                           INTENT_PERCEPTUAL, cmykSource ? cmsFLAGS_NOOPTIMIZE : 0);
    if (!t) return false;
  }
  // Runs are converted in pieces that fit Little CMS's 32-bit pixel count.
  const size_t inBytes = static_cast<size_t>(bytesPerPixel(source));
  const size_t outBytes = toCmyk ? 4 : 3;
  const size_t step = std::numeric_limits<cmsUInt32Number>::max() / 8;
  for (size_t done = 0; done < count;) {
    size_t n = std::min(step, count - done);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(t), src + done * inBytes, dst + done * outBytes,
                   static_cast<cmsUInt32Number>(n));
    done += n;
  }
  return true;
}

// ---- CSCMYConvert ----

CSCMYConvert::CSCMYConvert(CMY_ProcModeE mode) : m_mode(mode) {
  if (mode == QXGraphicService_NS::CMY_PROC_ICC) m_cms.reset(new CSLittleCms);
}

CSCMYConvert::~CSCMYConvert() = default;

bool CSCMYConvert::setProfilePath(CSProfileSlotE slot, const char* path) {
  if (!isColorManaged() || !path || !*path) return false;
  auto rec = std::make_unique<ProfileRecord>();
  rec->path = path;
  m_records[slot] = std::move(rec);
  if (slot == CS_OUT_RGB) m_outputCMYK = 0;
  if (slot == CS_OUT_CMYK) m_outputCMYK = 1;
  return m_cms ? m_cms->openProfile(slot, path) : false;
}

bool CSCMYConvert::setProfileStream(CSProfileSlotE slot, std::istream* stream) {
  if (!isColorManaged() || !stream || !m_cms) return false;
  stream->clear();
  if (!stream->good()) return false;
  stream->seekg(0, std::ios::end);
  std::streamoff size = stream->tellg();
  stream->seekg(0, std::ios::beg);
  // An ICC profile larger than this is not a profile we take.
  constexpr std::streamoff kMaxProfile = 64 << 20;
  if (size <= 0 || size > kMaxProfile) {
    stream->clear();
    return false;
  }
  auto rec = std::make_unique<ProfileRecord>();
  rec->fromStream = true;
  rec->stream = stream;
  rec->bytes.resize(static_cast<size_t>(size));
  stream->read(reinterpret_cast<char*>(rec->bytes.data()), size);
  size_t got = static_cast<size_t>(stream->gcount());
  stream->clear();
  rec->bytes.resize(got);
  m_records[slot] = std::move(rec);
  if (slot == CS_OUT_RGB) m_outputCMYK = 0;
  if (slot == CS_OUT_CMYK) m_outputCMYK = 1;
  const auto& bytes = m_records[slot]->bytes;
  return m_cms->openProfileMem(slot, bytes.data(), bytes.size());
}

const char* CSCMYConvert::profilePath(CSProfileSlotE slot) const {
  const auto& r = m_records[slot];
  return r && !r->fromStream ? r->path.c_str() : nullptr;
}

std::istream* CSCMYConvert::profileStream(CSProfileSlotE slot) const {
  const auto& r = m_records[slot];
  return r && r->fromStream ? r->stream : nullptr;
}

bool CSCMYConvert::convert(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
                           unsigned char* dst, size_t count) {
  if (isColorManaged() && m_cms && m_cms->transform(source, src, target, dst, count)) return true;
  return convertByFormula(source, src, target, dst, count);
}

bool CSCMYConvert::convertByFormula(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
                                    unsigned char* dst, size_t count) {
  if (!src || !dst) return false;
  const bool toCmyk = target == CS_DST_CMYK8;
  if (!toCmyk && target != CS_DST_RGB8) return false;
  if (source == CS_SRC_RGB8 && !toCmyk) {
    std::memcpy(dst, src, count * 3);
    return true;
  }
  if (source == CS_SRC_CMYK8 && toCmyk) {
    std::memcpy(dst, src, count * 4);
    return true;
  }
  const int in = bytesPerPixel(source);
  const int out = toCmyk ? 4 : 3;
  // 16-bit samples keep their high byte (little-endian samples).
  const bool wide = source == CS_SRC_RGB16 || source == CS_SRC_CMYK16 || source == CS_SRC_GRAY16;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = src + i * in;
    unsigned char* o = dst + i * out;
    auto s = [&](int c) { return wide ? p[c * 2 + 1] : p[c]; };
    switch (source) {
      case CS_SRC_RGB8: case CS_SRC_RGB16:
        if (toCmyk) QXGraphicService_NS::RgbToCmykUcr(s(0), s(1), s(2), o);
        else o[0] = s(0), o[1] = s(1), o[2] = s(2);
        break;
      case CS_SRC_CMYK8: case CS_SRC_CMYK16:
        if (toCmyk) {
          for (int c = 0; c < 4; ++c) o[c] = s(c);
        } else {
          for (int c = 0; c < 3; ++c) o[c] = QXGraphicService_NS::CmykToRgbChannel(s(c), s(3));
        }
        break;
      default: {
        unsigned char g = s(0);
        if (toCmyk) QXGraphicService_NS::RgbToCmykUcr(g, g, g, o);
        else o[0] = o[1] = o[2] = g;
        break;
      }
    }
  }
  return true;
}

}  // namespace CSConvertNS
