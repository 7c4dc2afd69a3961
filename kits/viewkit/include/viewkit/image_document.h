// Pictures of the viewer kit: rasters and metafiles (EMF, WMF), opened by the
// format their bytes show, drawn into a rectangle of a device context, a part
// written as a JPEG file, the whole written as a one-page PDF (a metafile as
// vectors and text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Viewkit {

class ImageDocument {
public:
  // Kinds getType reports: the raster formats by their bytes, any other
  // raster the kit decodes as kTypeOtherRaster.
  static constexpr int kTypeNone = 0;
  static constexpr int kTypeBmp = 1;
  static constexpr int kTypePng = 2;
  static constexpr int kTypeGif = 3;
  static constexpr int kTypeTiff = 4;
  static constexpr int kTypeJpeg = 5;
  static constexpr int kTypeWmf = 6;
  static constexpr int kTypeEmf = 7;
  static constexpr int kTypeOtherRaster = 8;

  // Largest file the document reads into memory.
  static constexpr size_t kMaxFileBytes = size_t(256) << 20;

  ImageDocument();
  ImageDocument(const ImageDocument&) = delete;
  ImageDocument& operator=(const ImageDocument&) = delete;
  virtual ~ImageDocument();

  // Opens a picture file (UTF-8 file-system path in the string's narrow
  // form); the format comes from the bytes, not the name. A picture already
  // open is closed first. False with a message when the file is not a
  // picture the kit reads.
  bool openDocument(const icu::UnicodeString& path);
  bool openMemory(const unsigned char* data, size_t size);
  void closeDocument();
  bool isOpen() const { return m_surface != nullptr; }
  icu::UnicodeString getErrorMessage() const { return m_error; }
  int getType() const { return isOpen() ? m_type : kTypeNone; }
  bool isMetafile() const { return m_type == kTypeWmf || m_type == kTypeEmf; }

  // The picture's size in page units (twips) at its own resolution (96 dots
  // per inch when the file gives none; an EMF's frame; a placeable WMF's box
  // at its units per inch, another WMF's extent as pixels at 96 dots per
  // inch); (0, 0) when nothing is open. A metafile's pixels (surface, JPEG)
  // are its drawing at 96 dots per inch.
  SIZE getSize() const;
  SIZE getPixelSize() const { return m_pixels; }
  // Resolution of the picture (dots per inch), horizontal and vertical.
  double getDpiX() const { return m_dpiX; }
  double getDpiY() const { return m_dpiY; }

  // Smooth sampling when the picture is scaled (any flag on); off at first.
  void setSmoothing(bool zoomOut, bool zoomIn, bool print);
  // Fills the logical rectangle of the context with the whole picture, inside
  // the context's clip (a metafile played, not its pixels). The flag is not used.
  bool draw(HDC dc, const RECT& rect, bool flag);

  // Writes the source part (units of getSize) as a JPEG file at the
  // resolution, sized by the text: "N%" of the part's pixels, or "Npx" for
  // its longer side. Transparent pixels become white. False with a message
  // when nothing is open, the part lies outside the picture or writing fails.
  bool makeJpeg(int dpi, const icu::UnicodeString& size, const RECT& source, const icu::UnicodeString& path);
  // The same part as a bitmap file (24 bits a pixel, transparent pixels white).
  bool makeBmp(int dpi, const icu::UnicodeString& size, const RECT& source, const icu::UnicodeString& path);

  // Version of makePdf: 0 PDF 1.3, 1 to 4 PDF 1.4 to 1.7; with passThrough
  // the picture's stored data (JPEG bytes, for one) is embedded unchanged.
  void setPdfOption(int version, bool passThrough);
  // One page the size of the picture (getSize) showing it. False with a
  // message when nothing is open or the file cannot be written; an existing
  // file is then left as it was.
  bool makePdf(const icu::UnicodeString& path);

  // A metafile's bytes as read (empty for rasters).
  const std::string& metafileBytes() const { return isMetafile() ? m_bytes : m_none; }

  // The decoded pixels (ARGB32, premultiplied); null when nothing is open.
  cairo_surface_t* surface() const { return m_surface; }

private:
  bool fail(const char* text);
  bool openMetafile(std::string bytes);
  bool writePart(int dpi, const icu::UnicodeString& size, const RECT& source, const icu::UnicodeString& path,
                 bool jpeg);
  bool metafilePdf(const std::string& path);
  // The pixels over white as a PNG file's bytes.
  bool pixelsAsPng(std::iostream& out) const;

  std::string m_bytes;
  cairo_surface_t* m_surface = nullptr;
  SIZE m_pixels{0, 0};
  SIZE m_twips{0, 0};  // a metafile's size
  int m_type = kTypeNone;
  std::string m_none;
  double m_dpiX = 96, m_dpiY = 96;
  bool m_smooth = false;
  int m_pdfVersion = 1;
  bool m_passThrough = true;
  icu::UnicodeString m_error;
};

// The form the program's image stores and PDF output use.
class ImageDocumentExt : public ImageDocument {
public:
  ImageDocumentExt() = default;
};

}  // namespace Viewkit
