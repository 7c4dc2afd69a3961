// The printer device: the GDI device over a printer context, with its own
// copy of the printer settings (DEVMODE), the print job, and a per-page
// choice of orientation, paper, bin and duplex from the page areas, scaled
// and placed on the sheet.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "gdi/gdi_print.h"
#include "screenview/render_win.h"
#include "win32/global_memory.h"
#include "win32/winspool.h"

namespace QelGdiCtl {

class SCREENVIEW_API RenderPRN : public RenderWIN {
public:
  enum PAGESCALING { PAGESCALING_NONE = 0, PAGESCALING_FIT = 1, PAGESCALING_SHRINK = 2 };

  // The device mode is copied; the caller keeps its own and the context.
  RenderPRN(Formatter* formatter, HDC printerDC, const DEVMODEW* devMode);
  // One owner for the settings block: not copied.
  RenderPRN(const RenderPRN&) = delete;
  RenderPRN& operator=(const RenderPRN&) = delete;
  ~RenderPRN() override;

  void setAutoPaperSelect(bool autoPaper, bool fit, float scale);
  void setAutoPaperSelect(bool autoPaper, PAGESCALING mode, float scale);
  // Names other than left, center, right (top, center, bottom) leave the member as it is.
  void setPaperAlign(const QXCommonNS::QXName& horizontal, const QXCommonNS::QXName& vertical);
  virtual QXCommonNS::QXName getPaperHAlign() const { return m_paperHAlign; }
  virtual QXCommonNS::QXName getPaperVAlign() const { return m_paperVAlign; }
  bool isPostScript() const { return m_psPassThrough; }
  // The printer context takes the PostScript data escape.
  bool isPostScriptPrinter() const { return m_postScriptPrinter; }
  bool isPostScriptPrinterDevice() const override { return m_postScriptPrinter; }
  bool isAdjustPosition() const override { return !m_psPassThrough; }
  void adjustPosition(QXPointT& point) const override;
  bool isPrinterDevice() const override { return true; }
  const DEVMODEW* getDevMode() const { return m_devMode; }

  void startDocument(const DOCINFOW* info);
  using RenderWIN::startPage;
  using RenderWIN::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  void endDocument();
  void abortDocument();
  // Links and destinations of an area as pdfmarks (pass-through jobs only):
  // internal links are kept for the end of the job, destinations written once.
  void setAreaInfo(const Area* area) override;
  void linkInternal(const QXValue& destination, const QXRectT& rect, QXCommonNS::QXName) override;
  // A link of the graphic being drawn to a URI, a file or another PDF.
  void linkExternal(const UnicodeString& uri, QXCommonNS::QXName kind, const QXRectT& rect,
                    QXCommonNS::QXName newWindow) override;
  // Folders besides the document's own whose files may be attached to annotations.
  void setAttachmentFolders(const std::vector<std::string>& folders) { m_attachmentFolders = folders; }
  // A PDF date of now with the standard time zone's offset: D:YYYYMMDDHHmmSS+HH'mm'.
  static std::string pdfDate();
  // A logical rectangle in points of the physical sheet: left, top, right,
  // bottom with top the greater y.
  RECT psTranslateRect(const RECT& logical) const;
  // The page's points (y downwards) to the sheet's default space after the
  // landscape prologue, as PostScript's [a b c d e f]: measured through the
  // context, so the world transform and the page's scale and place are in it.
  std::array<double, 6> getPSMatrix() const;
  // The matrix product: a, then b.
  static std::array<double, 6> multiply(const std::array<double, 6>& a, const std::array<double, 6>& b);
  // A point of the page in points of the sheet's default space.
  std::pair<double, double> psPoint(const QXPointT& p) const;
  // Under pass-through: border sides, border clips (square or rounded
  // corners) and registration lines as PostScript; the rest as on any device.
  void drawBorder(const BorderPoints& points, const BorderInfo& info) override;
  void clipBorderPath(const QXRectT& outer, const QXRectT& inner, const QelEngine::QLBorder* border, float t) override;
  void endClipBorderPath() override;
  void drawRegistrationLine(const QXPointT& p1, const QXPointT& p2, QXLength width, const QXColor* color) override;
  // The dash line of a border style for a thickness and phase in points (empty for other styles).
  static std::string dashLine(const UnicodeString& style, double thickness, double phase);
  // The two control points of the elliptical arc from p0 to p1 round c.
  static void getArcControlPoints(const QXPointF& c, double rx, double ry, const QXPointF& p0, const QXPointF& p1,
                                  QXPointF& first, QXPointF& second);
  // Under pass-through an EPS goes to the printer as its own PostScript,
  // placed on the rectangle (and repeated over the clip); anything else, or
  // an EPS that cannot be placed, is drawn as on any device.
  void drawGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                   const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family, QXLength size,
                   int weight, QXName style, QelCommon::QLLang lang) override;
  // EPS data without its preview: from %%BeginPreview to the end of the
  // %%EndPreview line and the blanks after it (to the end without one).
  static std::string epsWithoutPreview(std::string_view data);
  void drawTestBorder(const QXRectT&, const QXColor*) override {}
  void invertRect(const QXRectT&) override {}

  // The printer's settings, its name filled in and the page range, copies
  // and collation updated; the block is the caller's. Without the dialog the
  // named printer's (the default printer's for "@STDPRN"); with it, what the
  // print dialog chose (the window side's, see fpwin32::SetPrintDialogHandler;
  // none or a cancel: printing is cancelled).
  static HGLOBAL getPrinterDevice(UnicodeString& printerName, QXCommonNS::QXPtr<Formatter> formatter, long* fromPage,
                                  long* toPage, long* copies, bool* collate, bool noDialog,
                                  const DEVMODEW* devMode = nullptr);
  // The default printer's name from the print dialog's return-default mode (empty when none).
  static UnicodeString getDefaultPrinter();

  // The paper code for a page of width x length points among the driver's
  // codes: an exact one (within 1 mm), minus one that fits turned, the
  // nearest larger within 20 mm each way (either way round), else 256.
  static int matchPaperSize(const std::vector<int16_t>& papers, double width, double length);
  // A paper code's sheet in points (0 x 0 for codes without one).
  static void paperSize(int code, float& width, float& height);

  // PostScript sent to the printer as it is: bytes, a text, a text and a
  // line feed, a string (literal, or UTF-16 hexadecimal with a byte-order
  // mark when any unit is above 127), a file name as a literal string.
  void psEscapeRaw(const char* data, size_t count);
  void psEscape(const char* text);
  void psEscapeLF(const char* text);
  void psEscapeString(const UnicodeString& text, bool lineFeed);
  void psEscapeFileSpec(const UnicodeString& path);
  void psPrePdfmark();
  void psPostPdfmark();
  // The escape sizes a run of bytes is sent in: over 65535, pieces of 32768
  // until at most 65535 remain.
  static std::vector<size_t> escapePieces(size_t count);
  // The PDF writer driver's output record (2304 bytes): the output file at 0
  // and the creator text at 1024, each ended by a zero; false, and no record,
  // when either does not fit its 255 bytes.
  static bool pdfWriterRecord(const UnicodeString& outputFile, const UnicodeString& creator, std::vector<char>& record);
  // The creator text of the document information.
  static UnicodeString creatorText();

  // What tests read.
  const std::vector<std::pair<float, float>>& getPageSizes() const { return m_pageSizes; }
  int getResetCount() const { return m_resetCount; }
  unsigned getPageCount() const { return m_pageCount; }
  const std::vector<int16_t>& getBins() const { return m_bins; }

protected:
  bool isPrinting() const override { return true; }
  // A link to the URI over a rectangle in device units (pass-through jobs only).
  void putPostScriptWebLink(const UnicodeString& uri, const RECT& device) override;
  // A rectangle in device units in points of the physical sheet, as psTranslateRect.
  RECT psDeviceRect(const RECT& device) const;

private:
  void readBins();
  void startJob();
  void putDocumentMarks(const Area* page);
  void putDestination(const QXValue& destination);
  // The /D entry of a remote go-to action (pages counted from 0).
  void putDestinationDictionary(const QXValue& destination);
  // The /Action of an external link for its (resolved) kind; false for other kinds.
  bool putExternalAction(const UnicodeString& kind, const UnicodeString& uri, const QXValue& value,
                         const QXCommonNS::QXName& newWindow);
  // The URI or path an external link writes; may make the action URI or launch.
  UnicodeString getExternalUri(const Area* area, UnicodeString text, QXCommonNS::QXName& kind) const;
  void putNewWindow(const QXCommonNS::QXName& newWindow);
  // The destination's page as the job's page (and its top in that page's points).
  QXValue localDestination(const QXValue& destination) const;
  // A bookmark entry: kind 0 no destination, 1 page and position (a top, or
  // the complement of a left edge when negative), 2 a destination value,
  // 3 an external action.
  struct Pdfmark {
    UnicodeString title;
    bool expanded = true, italic = false, bold = false;
    QXColor color;
    int kind = 0;
    float position = 0;
    unsigned page = 0;
    QXValue destination;
    QXCommonNS::QXName newWindow;
    std::vector<std::unique_ptr<Pdfmark>> children;
  };
  void addOutlineItem(const Area* area, const RECT& rect);
  void putAnnotation(const Area* area);
  // The attachment's local path when it may be embedded, else empty (an error pushed).
  std::string attachmentPath(const Area* area, const UnicodeString& reference);
  void putPostScriptMarks(const std::vector<std::unique_ptr<Pdfmark>>& entries);
  void putBookmarkTree(const QXValue& entry);
  void putBookmarkTitle(const UnicodeString& title);
  // A bookmark's destination value with the page of the job and a top.
  QXValue bookmarkDestination(const QXValue& destination) const;
  void putDocumentView(const Area* root);
  struct InternalLink {
    unsigned sourcePage;
    RECT rect;
    QXValue destination;
    bool highlight;
  };
  void putPageLabel(const Area* page);
  void putPSColor(const QXColor& color);
  void putPrologue();
  // The turn of landscape sheets on printers that turn them (one line, or nothing).
  void putLandscapeRotation();
  bool drawGraphicEps(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                      const QXRectT* clip, bool repeatX, bool repeatY);
  std::vector<bool> m_borderClips;  // each open clip: written as PostScript or not

  HGLOBAL m_devModeHandle = nullptr;
  DEVMODEW* m_devMode = nullptr;
  DOCINFOW m_docInfo{};
  std::u16string m_docName, m_docDatatype, m_docOutput;
  bool m_acrobatDriver = false;
  int m_startDocResult = 0;
  bool m_psPassThrough = false;
  int m_firstPageNumber = 0;
  unsigned m_pageCount = 0;
  bool m_autoPaperSelect = true;
  QXCommonNS::QXName m_paperHAlign{"center"}, m_paperVAlign{"center"};
  PAGESCALING m_pageScaling = PAGESCALING_NONE;
  float m_printScale = 1.0f;
  int m_landscapeAngle = 90;
  bool m_binsRead = false;
  std::vector<int16_t> m_bins;
  std::vector<UnicodeString> m_binNames;
  int16_t m_docDefaultSource = DMBIN_AUTO;
  int16_t m_docDuplex = DMDUP_SIMPLEX;
  int m_resetCount = 0;
  bool m_postScriptPrinter = false;
  bool m_pdfMarkStarted = false;
  std::vector<std::pair<float, float>> m_pageSizes;
  std::map<UnicodeString, unsigned> m_destinations;
  std::vector<InternalLink> m_internalLinks;
  std::vector<std::unique_ptr<Pdfmark>> m_pdfMarkRoot;    // the top-level entries
  std::vector<std::unique_ptr<Pdfmark>> m_pdfMarkGroups;  // group headings, in order
  std::map<UnicodeString, size_t> m_pdfMarkGroupIndex;
  const Area* m_rootArea = nullptr;
  std::vector<std::string> m_attachmentFolders;
  unsigned m_annotationCount = 0;
};

}  // namespace QelGdiCtl
