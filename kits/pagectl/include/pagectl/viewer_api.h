// The viewer object of the previews: one document, a picture (raster or
// metafile) or a PDF, opened, measured, drawn into a context and a page
// written as EMF. It lives beside the page-view kit's paper because PDF pages
// come from it; pictures come from the viewer kit's image document.
#pragma once
#include <cstdint>
#include <memory>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

namespace Viewkit {

class ImageDocumentExt;
class PDFCtrlDocument;

class GCViewerApi {
public:
  // Document types (getType).
  static constexpr int kNone = 0;
  static constexpr int kBmp = 1;
  static constexpr int kPng = 2;
  static constexpr int kGif = 3;
  static constexpr int kTiff = 4;
  static constexpr int kJpeg = 5;
  static constexpr int kWmf = 6;
  static constexpr int kEmf = 7;
  static constexpr int kPdf = 100;

  GCViewerApi();
  ~GCViewerApi();
  GCViewerApi(const GCViewerApi&) = delete;
  GCViewerApi& operator=(const GCViewerApi&) = delete;

  // Closes what is open, then opens the file (UTF-8 path in the string's
  // narrow form); false when it is neither a picture the kit reads nor a PDF.
  bool openDocument(const icu::UnicodeString& path);
  void closeDocument();
  bool isOpen() const;
  // The type of the open document by its bytes; kNone when nothing is open.
  int getType() const { return m_type; }
  int getPageCount() const;
  // A picture's size in twips (page 0); a PDF page's visible size in twips
  // (pages from 1); {0, 0} for no such page.
  SIZE getPageSize(int page) const;
  // A PDF page drawn with its top-left corner at origin, a twip of the page
  // scale logical units of the context, white behind it.
  bool drawPage(HDC dc, int page, POINT origin, double scale) const;
  // The picture (or a PDF's first page) stretched over the logical rectangle.
  bool drawImage(HDC dc, const RECT& rect) const;
  // Writes an EMF document's page as an EMF file (its records unchanged);
  // false for other documents and when the file cannot be written.
  bool makeEmfPage(int page, const icu::UnicodeString& path) const;

private:
  std::unique_ptr<ImageDocumentExt> m_image;
  std::unique_ptr<PDFCtrlDocument> m_pdf;
  int m_type = kNone;
};

}  // namespace Viewkit
