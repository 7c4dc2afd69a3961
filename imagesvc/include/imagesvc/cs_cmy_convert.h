// Colour converter of an image: pixel runs from grey, RGB or CMYK to RGB or CMYK,
// through ICC profiles (Little CMS) when the converter was made in ICC mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "imagesvc/gs_api.h"
#include "imagesvc/gs_types.h"

namespace CSConvertNS {

using QXGraphicService_NS::CMY_ProcModeE;

// Pixel formats of a run (source) and its targets.
enum CSPixelFormatE : int32_t {
  CS_SRC_RGB8 = 0,
  CS_SRC_RGB16 = 1,
  CS_SRC_CMYK8 = 2,
  CS_SRC_CMYK16 = 3,
  CS_SRC_GRAY8 = 4,
  CS_SRC_GRAY16 = 5,
};
enum CSTargetE : int32_t {
  CS_DST_RGB8 = 0,
  CS_DST_CMYK8 = 2,
};

// Profile slots, in the order of the converter's records.
enum CSProfileSlotE : int32_t {
  CS_IN_RGB = 0,
  CS_IN_GRAY = 1,
  CS_IN_CMYK = 2,
  CS_OUT_RGB = 3,
  CS_OUT_CMYK = 4,
  CS_SLOT_COUNT = 5,
};

// Holder of ICC profiles and the transforms made from them. Handles are Little
// CMS handles (cmsHPROFILE, cmsHTRANSFORM).
class GS_API CSLittleCms {
public:
  CSLittleCms();
  virtual ~CSLittleCms();
  CSLittleCms(const CSLittleCms&) = delete;
  CSLittleCms& operator=(const CSLittleCms&) = delete;

  // Accepts the profile only when its colour space matches the slot; the slot
  // keeps its previous profile otherwise.
  bool openProfile(CSProfileSlotE slot, const char* path);
  bool openProfileMem(CSProfileSlotE slot, const void* bytes, size_t size);
  // Installs an opened profile that stays the caller's; false on a colour space
  // that no slot takes.
  bool installProfile(void* profile, bool input);
  void* profile(CSProfileSlotE slot) const { return m_profiles[slot]; }

  bool transform(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
                 unsigned char* dst, size_t count);

private:
  void replace(CSProfileSlotE slot, void* handle, bool owned);

  void* m_profiles[CS_SLOT_COUNT] = {};
  uint32_t m_owned = 0;  // bit (1 << slot): opened here, closed here
  void* m_transforms[6][2] = {};
};

class GS_API CSCMYConvert {
public:
  explicit CSCMYConvert(CMY_ProcModeE mode);
  virtual ~CSCMYConvert();
  CSCMYConvert(const CSCMYConvert&) = delete;
  CSCMYConvert& operator=(const CSCMYConvert&) = delete;

  // ICC colour management is on for this converter only (mode 0).
  bool isColorManaged() const { return m_mode == QXGraphicService_NS::CMY_PROC_ICC; }
  CMY_ProcModeE mode() const { return m_mode; }
  CSLittleCms* littleCms() const { return m_cms.get(); }

  bool setInRGBProfile(const char* path) { return setProfilePath(CS_IN_RGB, path); }
  bool setInGRAYProfile(const char* path) { return setProfilePath(CS_IN_GRAY, path); }
  bool setInCMYKProfile(const char* path) { return setProfilePath(CS_IN_CMYK, path); }
  bool setOutRGBProfile(const char* path) { return setProfilePath(CS_OUT_RGB, path); }
  bool setOutCMYKProfile(const char* path) { return setProfilePath(CS_OUT_CMYK, path); }
  bool setInRGBProfileS(std::istream* s) { return setProfileStream(CS_IN_RGB, s); }
  bool setInGRAYProfileS(std::istream* s) { return setProfileStream(CS_IN_GRAY, s); }
  bool setInCMYKProfileS(std::istream* s) { return setProfileStream(CS_IN_CMYK, s); }
  bool setOutRGBProfileS(std::istream* s) { return setProfileStream(CS_OUT_RGB, s); }
  bool setOutCMYKProfileS(std::istream* s) { return setProfileStream(CS_OUT_CMYK, s); }

  const char* getInRGBProfile() const { return profilePath(CS_IN_RGB); }
  const char* getInGRAYProfile() const { return profilePath(CS_IN_GRAY); }
  const char* getInCMYKProfile() const { return profilePath(CS_IN_CMYK); }
  const char* getOutRGBProfile() const { return profilePath(CS_OUT_RGB); }
  const char* getOutCMYKProfile() const { return profilePath(CS_OUT_CMYK); }
  std::istream* getInRGBProfileS() const { return profileStream(CS_IN_RGB); }
  std::istream* getInGRAYProfileS() const { return profileStream(CS_IN_GRAY); }
  std::istream* getInCMYKProfileS() const { return profileStream(CS_IN_CMYK); }
  std::istream* getOutRGBProfileS() const { return profileStream(CS_OUT_RGB); }
  std::istream* getOutCMYKProfileS() const { return profileStream(CS_OUT_CMYK); }

  // 1 when the output is CMYK (the default), 0 after an output RGB profile.
  int outputKind() const { return m_outputCMYK; }

  // Converts `count` pixels of `source` format into `target`; through the ICC
  // transform when colour managed, else (or when that fails) by the formulas.
  bool convert(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
               unsigned char* dst, size_t count);
  // The formula conversion alone.
  static bool convertByFormula(CSPixelFormatE source, const unsigned char* src, CSTargetE target,
                               unsigned char* dst, size_t count);

private:
  struct ProfileRecord {
    bool fromStream = false;
    std::string path;
    std::vector<unsigned char> bytes;
    std::istream* stream = nullptr;
  };
  bool setProfilePath(CSProfileSlotE slot, const char* path);
  bool setProfileStream(CSProfileSlotE slot, std::istream* stream);
  const char* profilePath(CSProfileSlotE slot) const;
  std::istream* profileStream(CSProfileSlotE slot) const;

  CMY_ProcModeE m_mode;
  std::unique_ptr<ProfileRecord> m_records[CS_SLOT_COUNT];
  std::unique_ptr<CSLittleCms> m_cms;
  int m_outputCMYK = 1;
};

}  // namespace CSConvertNS
