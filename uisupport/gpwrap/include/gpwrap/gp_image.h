// Images read through the graphic service, drawn by the graphics wrapper and
// written by the service's encoders, chosen by exact MIME type.
#pragma once
#include <istream>
#include <ostream>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "gpwrap/gp_types.h"

namespace QxGdiPlus {

namespace detail {
struct GpImage;
}

using HINSTANCE = void*;

class GPWRAP_API QLGpImage {
public:
  QLGpImage() = default;
  explicit QLGpImage(std::istream& in);
  QLGpImage(const QLGpImage&) = delete;
  QLGpImage& operator=(const QLGpImage&) = delete;
  virtual ~QLGpImage();

  // Reads the whole stream; an image already held is replaced (kept when the read fails).
  void load(std::istream& in);
  bool isImageAvailable() const { return m_image != nullptr; }
  unsigned getWidth() const;
  unsigned getHeight() const;
  int getPaletteSize() const;
  void getPalette(QLGpColorPalette* palette, int size) const;
  void setPalette(const QLGpColorPalette* palette);

  bool save(const icu::UnicodeString& fileName, const icu::UnicodeString& mimeType,
            const QLGpEncoderParameters* parameters) const;
  bool save(std::ostream& out, const icu::UnicodeString& mimeType, const QLGpEncoderParameters* parameters) const;
  bool saveJPEG(const icu::UnicodeString& fileName, int quality) const;
  bool saveJPEG(std::ostream& out, int quality) const;

  static bool isDestinationType(const icu::UnicodeString& mimeType);

  detail::GpImage* handle() const { return m_image; }

protected:
  void setImage(detail::GpImage* image);

private:
  detail::GpImage* m_image = nullptr;
};

class GPWRAP_API QLGpBitmap : public QLGpImage {
public:
  explicit QLGpBitmap(std::istream& in);
  QLGpBitmap(HBITMAP bitmap, HPALETTE palette);
  // A bitmap of the module's compiled-in resources (see addBitmapResource).
  QLGpBitmap(HINSTANCE module, const char16_t* resourceName);

  void setResolution(int dpi);
};

// Registers the encoded bytes of a bitmap resource of a module (the bytes
// stay the caller's and must outlive every use).
GPWRAP_API void addBitmapResource(HINSTANCE module, const char16_t* name, const unsigned char* data, size_t size);

}  // namespace QxGdiPlus
