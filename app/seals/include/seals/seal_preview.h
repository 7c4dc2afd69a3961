// The previews of the seal designer, the data tray and the page selection,
// apart from their windows: what they paint into a device context (an image
// or a PDF page scaled to the window; a seal over its ruler and guide frame)
// and the seal's work image, the same drawing written as an EMF file. The
// window side owns one of these, hands it its client size in pixels and a
// context for each paint.
#pragma once
#include <functional>
#include <memory>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

namespace Viewkit {
class GCViewerApi;
}
class CSealData;
class CSealDataHolder;

class CImagePreviewWnd {
public:
  CImagePreviewWnd();
  virtual ~CImagePreviewWnd();
  CImagePreviewWnd(const CImagePreviewWnd&) = delete;
  CImagePreviewWnd& operator=(const CImagePreviewWnd&) = delete;

  // Closes an open document, then opens the file; false when the viewer
  // cannot. The page count follows the document.
  virtual bool OpenDocument(const icu::UnicodeString& path);
  // Page 0 of the open document as an EMF file; false without a document or
  // when it cannot be written that way.
  virtual bool SaveAsEmf(const icu::UnicodeString& path);
  // Empties the trimming rectangle and closes the document; with the flag
  // asks the window for a repaint with the background erased.
  void CloseDocument(bool repaint);
  bool HasDocument() const;
  // "BMP", "PNG", "GIF", "TIFF", "JPEG", "WMF", "EMF", "PDF" or "Unknown".
  icu::UnicodeString GetDocumentTypeName() const;
  static icu::UnicodeString DocumentTypeName(int type);
  // A PDF page's size in the viewer's units; an image's in hundredths of a
  // millimetre (its twips converted, truncated).
  SIZE GetPageSize() const;
  // The page's size fitted into the client area less 10 pixels a side, in
  // logical units of the context (twips for a PDF, hundredths of a
  // millimetre for an image); the context's mapping mode is kept.
  SIZE GetFitSize(HDC dc) const;

  // Paints the window: m_pDC when an owner set it, else the given context.
  virtual void OnPaint(HDC dc);
  // The background: the button-shadow colour.
  virtual void OnEraseBackground(HDC dc);
  static void FillRectWithBrush(HBRUSH brush, HDC dc, const RECT& rect);

  Viewkit::GCViewerApi& Viewer() const { return *m_pViewer; }

  // The window's client rectangle in pixels (set by the window, 100 x 100 by default).
  RECT m_rcClient{0, 0, 100, 100};
  // Asks the window for a repaint (the flag: erase the background first); none headless.
  std::function<void(bool)> m_invalidate;

  std::unique_ptr<Viewkit::GCViewerApi> m_pViewer;
  HDC m_pDC = nullptr;
  int m_nOldMapMode = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  float m_fZoom = 0;
  int m_nPage = 1;
  int m_nPageCount = 0;
  POINT m_ptOrigin{5, 5};
  RECT m_rcTrim{0, 0, 0, 0};

protected:
  // The image or PDF page on the context (mapping set and restored here).
  void PaintDocument(HDC dc);
};

class CSealPreviewWnd : public CImagePreviewWnd {
public:
  explicit CSealPreviewWnd(CSealDataHolder* holder = nullptr) : m_pHolder(holder) {}

  // The seal as an EMF file whose frame is the seal plus 1.5 mm a side;
  // false while the viewer has an image open, or when the file cannot be made.
  bool SaveAsEmf(const icu::UnicodeString& path) override;
  void OnPaint(HDC dc) override;
  // White.
  void OnEraseBackground(HDC dc) override;

  // The ruler along the top and left edges of the logical client rectangle.
  void DrawRuler(HDC dc, const RECT& logical) const;
  // The guide rectangle in grey, when the holder shows the guide.
  void DrawGuideFrame(HDC dc) const;

  // The seal rectangle (150, -150) to (W + 150, -(H + 150)) and the guide
  // rectangle 0.5 mm outside it, in hundredths of a millimetre.
  RECT SealRect() const;
  RECT GuideRect() const;

  CSealDataHolder* m_pHolder;

private:
  bool m_metafile = false;  // m_pDC is a metafile context of SaveAsEmf
};

// Writes the seal of a record as its EMF work image at the path.
bool WriteSealImageFile(CSealData& record, const icu::UnicodeString& path);
