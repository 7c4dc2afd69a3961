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

// Loading parameters. An EPS graphic keeps the options of its EPS processor for its
// conversions; the rest is for graphics that are laid out from text.
struct QELParameters {
  icu::UnicodeString text;
  QXCommonNS::QXLength pageWidth, pageHeight, fontSize, halfFontSize, unitPx;
  QXCommonNS::QXColor background, foreground;
  QLEpsOptions eps;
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
  // The office program whose import reads CGM graphics ("soffice"), trusted as above.
  const icu::UnicodeString& getOfficeProgram() const { return m_office; }
  void setOfficeProgram(const icu::UnicodeString& program) { m_office = program; }
  // Longest one run of a converter program may take, in seconds; it is killed after that.
  int getConversionSeconds() const { return m_conversionSeconds; }
  void setConversionSeconds(int seconds) { m_conversionSeconds = seconds > 0 ? seconds : 1; }

  QLGraphicImage* getPrinterMarksImage(const icu::UnicodeString& uri) const;
  void setPrinterMarksImage(const icu::UnicodeString& uri, QLGraphicImage* image);

private:
  QXPtr<QLGraphicImage> m_broken;
  icu::UnicodeString m_ghostscript = u"gs";
  icu::UnicodeString m_office = u"soffice";
  int m_conversionSeconds = 120;
  std::map<icu::UnicodeString, QXPtr<QLGraphicImage>> m_marks;
};

}  // namespace QelGraphic
