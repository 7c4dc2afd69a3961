// The formatter kit's graphic loader: graphics from files, base64 data and
// streams, the placeholder for graphics that cannot be drawn, and the cache of
// printer-mark images by URI.
#pragma once
#include <istream>
#include <map>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxvalue.h"
#include "layengine/ql_graphic_image.h"

namespace QelGraphic {

// Loading parameters; the loader reads none of them yet.
struct QELParameters {
  icu::UnicodeString text;
  QXCommonNS::QXLength pageWidth, pageHeight, fontSize, halfFontSize, unitPx;
  QXCommonNS::QXColor background, foreground;
};

class QLGraphicLoader {
public:
  // Largest graphic file read into memory.
  static constexpr size_t kMaxBytes = size_t(256) << 20;

  QLGraphicLoader();
  ~QLGraphicLoader();

  // Throw QXError when the bytes are no graphic the loader knows.
  QXPtr<QLGraphicImage> loadLocalFile(const icu::UnicodeString& path, const QELParameters* params);
  QXPtr<QLGraphicImage> loadFromFile(const icu::UnicodeString& uri, const QELParameters* params);
  QXPtr<QLGraphicImage> loadFromBase64(const icu::UnicodeString& data, const QELParameters* params);
  QXPtr<QLGraphicImage> loadFromTempStream(std::istream& in, const QELParameters* params);
  // An image file in a stream (the bitmaps of metafiles come this way).
  QXPtr<QLGraphicImage> loadLocalFile(std::istream& in, const QELParameters* params) {
    return loadFromTempStream(in, params);
  }
  QXPtr<QLGraphicImage> loadFromMemory(std::vector<uint8_t> bytes, const icu::UnicodeString& name,
                                       const QELParameters* params);

  // A small grey PNG, the same graphic on every call.
  QLGraphicImage* getBrokenImage();

  // The Ghostscript program that distils EPS graphics: a path, or a name looked up on PATH
  // ("gs"). Trusted configuration of the installation, never a value of a document.
  const icu::UnicodeString& getGhostscript() const { return m_ghostscript; }
  void setGhostscript(const icu::UnicodeString& program) { m_ghostscript = program; }

  QLGraphicImage* getPrinterMarksImage(const icu::UnicodeString& uri) const;
  void setPrinterMarksImage(const icu::UnicodeString& uri, QLGraphicImage* image);

private:
  QXPtr<QLGraphicImage> m_broken;
  icu::UnicodeString m_ghostscript = u"gs";
  std::map<icu::UnicodeString, QXPtr<QLGraphicImage>> m_marks;
};

}  // namespace QelGraphic
