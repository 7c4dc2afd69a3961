// The page-view kit's document: the paper a project works on, a PDF or a
// picture opened as a one-page PDF. No window is needed: the document answers
// page counts, sizes, boxes and rotations, and draws its pages onto cairo
// contexts, image surfaces and GDI bitmaps.
//
// Nothing of the renderer behind it shows through this header.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>
#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class C_Pdf;

namespace Viewkit {

// A PDF page box in points, in PDF user space (y upwards), corners as the
// file gives them after normalising: left = x1, top = y1, right = x2,
// bottom = y2 with x1 <= x2 and y1 <= y2 (the order pdfinfo prints).
struct FloatRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Box types of getPageBox.
enum PageBoxType : int32_t {
  kMediaBox = 0,
  kCropBox = 1,
  kBleedBox = 2,
  kTrimBox = 3,
  kArtBox = 4,
};

// The mapping of a page's twips (x right, y down from the unrotated page's
// top-left corner) to device pixels, as the page view sets it up: the page
// of pageWidth x pageHeight twips turned clockwise by rotation, scaled by
// zoom * dpi / 1440 and placed with its turned top-left corner at origin.
struct PageMapping {
  double zoom = 1.0;
  double dpiX = 96.0;
  double dpiY = 96.0;
  POINT origin{0, 0};
  int32_t rotation = 0;
  LONG pageWidth = 0;
  LONG pageHeight = 0;
};

class PDFCtrlDocument {
public:
  // Error codes of openDocument (m_errorCode).
  static constexpr int32_t kErrorNone = 0;
  static constexpr int32_t kErrorOpenFile = 805377;         // the file cannot be read
  static constexpr int32_t kErrorDamaged = 805380;          // a PDF that cannot be parsed
  static constexpr int32_t kErrorUnsupported = 805382;      // neither a PDF nor a picture
  static constexpr int32_t kErrorPictureUnsupported = 805387;  // a picture that cannot be converted
  static constexpr int32_t kErrorNoPages = 805390;          // a PDF without a usable page
  static constexpr int32_t kErrorPassword = 843906;         // password missing or wrong

  // A document with no window and no paper.
  PDFCtrlDocument();
  ~PDFCtrlDocument();
  PDFCtrlDocument(const PDFCtrlDocument&) = delete;
  PDFCtrlDocument& operator=(const PDFCtrlDocument&) = delete;

  // Colour profiles (full paths, or empty for none), taken before opening.
  void setRGBColorProfile(const icu::UnicodeString& path);
  void setCMYKColorProfile(const icu::UnicodeString& path);
  void setGrayscaleColorProfile(const icu::UnicodeString& path);
  icu::UnicodeString getRGBColorProfile() const;
  icu::UnicodeString getCMYKColorProfile() const;
  icu::UnicodeString getGrayscaleColorProfile() const;

  // Opens a PDF (recognised from its bytes) or a picture as a one-page paper.
  // flags, appName, appKey and options are the caller's identification and
  // display options; they are kept, not interpreted. False on failure, with
  // m_errorCode and getErrorMessage telling why; the document is then closed.
  bool openDocument(const icu::UnicodeString& path, const icu::UnicodeString& password, uint32_t flags,
                    const icu::UnicodeString& appName, const icu::UnicodeString& appKey,
                    const icu::UnicodeString& options);
  // The renderer's text for the last failure (empty when none).
  icu::UnicodeString getErrorMessage() const;
  void closeDocument();

  bool isOpen() const;
  // Moves on whenever what drawPage draws may change (opening, closing, a
  // page turned); no two documents share a value.
  uint64_t paperStamp() const;
  // The paper was opened from a picture.
  bool isImage() const;
  // The document's permission bits as a PDF's security handler counts them
  // (4 print, 8 modify, 16 copy, 32 annotate, ...); every bit set for an
  // unprotected document or a picture, 0 when nothing is open.
  uint32_t getPermissionFlags() const;
  int32_t getPageCount() const;

  // Rotation of a page (1-based) in degrees 0, 90, 180 or 270: the file's
  // own until setPageRotation changes it. 0 for a page that does not exist.
  int32_t getPageRotation(int32_t page) const;
  // Any multiple of 90 (negative too) is taken modulo 360; other values and
  // pages that do not exist are ignored.
  void setPageRotation(int32_t page, int32_t degrees);
  // The rotation the file itself gives the page.
  int32_t getOriginalPageRotation(int32_t page) const;

  // The visible page (the crop box within the media box) in twips, unturned
  // and as turned by the page's current rotation. {0, 0} for no page.
  SIZE getPageSize(int32_t page) const;
  SIZE getRotationPageSize(int32_t page) const;
  // A page box (PageBoxType); an empty rectangle for a page or type that
  // does not exist. Missing boxes take their defaults (crop: media; bleed,
  // trim, art: crop), and all are clipped to the media box.
  FloatRect getPageBox(int32_t page, int32_t type) const;

  // The internal path the document stands for (set by the caller after
  // opening; the opened path until then).
  void setDocumentPath(const icu::UnicodeString& path);
  icu::UnicodeString getDocumentPath() const;

  // The page mapping of a page at a zoom and device resolution.
  PageMapping getPageMapping(int32_t page, double zoom, double dpiX, double dpiY, POINT origin = {0, 0}) const;

  // Draws a page onto a cairo context whose user space is device pixels:
  // the turned page's top-left corner at origin, at zoom * dpi / 72 pixels
  // per point, with rotation (-1: the page's current rotation). The page is
  // painted white first when background is set. With annotations off the
  // page's annotations are left out (as printing without them). False for no
  // such page.
  bool drawPage(int32_t page, cairo_t* cr, POINT origin, double zoom, double dpi, bool background = true,
                int32_t rotation = -1, bool annotations = true) const;
  // A new ARGB32 image surface holding the page at zoom * dpi / 72 pixels per
  // point (dimensions rounded up), white behind it; null for no such page or
  // a size beyond 30000 pixels a side. The caller destroys it.
  cairo_surface_t* renderPage(int32_t page, double zoom, double dpi, int32_t rotation = -1) const;
  // The same as a GDI bitmap (a 32-bit section); null on failure. The
  // caller deletes it with DeleteObject.
  HBITMAP renderPageBitmap(int32_t page, double zoom, double dpi, int32_t rotation = -1) const;

  // Copies the paper's outline into a PDF being written through the writer's
  // outline calls: titles, levels, open state and actions. outputPages lists
  // the paper page of each output page in order (empty: the output's pages
  // are the paper's); a destination goes to the first output page that shows
  // its paper page, and an item whose page is not in the output keeps its
  // place without one. True when there is no outline; false when the writer
  // refuses an item.
  bool outputBookmarks(C_Pdf* pdf, const std::vector<int32_t>& outputPages = {}) const;

  // The code of the last failed openDocument; kErrorNone after a success.
  int32_t m_errorCode = kErrorNone;

  // The renderer's own state (private to this library and the folders that
  // extend the kit).
  struct Impl;
  Impl* impl() const { return m_impl.get(); }

  // Expires when the document is destroyed: windows that show a document
  // they do not own check it before each use.
  std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
  std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Viewkit
