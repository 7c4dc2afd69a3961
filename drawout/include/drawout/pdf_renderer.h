// The PDF page player: reads one page of an embedded PDF graphic once into a
// list of render operators and plays that list on any render device.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drawout/graphic_renderer.h"

struct HRGN__;
using HRGN = HRGN__*;

namespace QXPDFNS {
class QXPDFGraphicState;
class QXPDFObjectImpl;
class QXPDF;
class QXPDFPage;
class QXPDFContent;
class QXPDFForm;
class QXPDFError;
class QXPDFExplicitDestination;
class QXPDFDestination;
}  // namespace QXPDFNS

namespace QelRender_PDF {

using QelRender::Formatter;
using QelRender::QLGraphicImage;
using QelRender::QXLength;
using QelRender::QXName;
using QelRender::QXSizeT;
using QelRender::RenderDevice;
using QelRender::UnicodeString;
using QXCommonNS::QXColor;
using QXCommonNS::QXPtr;
using QXCommonNS::QXRCObject;
using QXCommonNS::QXTransMatrix;

class PdfRenderer;
class PdfPattern;
class PdfSoftMask;
class PdfDrawnImages;
class PdfGlyphHolder;
class PdfInteractObj;
// The interactive objects of a page (drawout/pdf_interact_obj.h), and one slot of them for each
// page of a document (the lists not owned), as hosts keep them.
using PdfInteractObjList = std::vector<QXPtr<PdfInteractObj>>;
using PdfInteractObjPages = std::vector<PdfInteractObjList*>;

// A rectangle of the player's lists in user space: x1 <= x2, y1 <= y2 once normalised.
struct PdfBox {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool isEmpty() const { return !(x2 - x1 > 0) || !(y2 - y1 > 0); }
  bool isZero() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
  PdfBox normalised() const;
  // Larger x1, y1 and smaller x2, y2; all zeros when nothing is left.
  PdfBox intersect(const PdfBox& o) const;
  PdfBox unite(const PdfBox& o) const;
  PdfBox enlarged(float by) const { return {x1 - by, y1 - by, x2 + by, y2 + by}; }
  // The bounding box of the four corners mapped by m.
  PdfBox transformed(const QXTransMatrix& m) const;
  QelRender::QXRectT toRect() const { return QelRender::QXRectT(x1, y1, x2, y2); }
  bool operator==(const PdfBox& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// The document of an embedded PDF file, shared by the players of its pages: the
// object library's document, how often each page's contents were loaded, the
// error listener in force and the slot of the pages cache.
class DRAWOUT_API QxPdfLib : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QxPdfLib, QXRCObject, 0x2C7E91D3u)
public:
  using ErrorListener = bool (*)(const QXPDFNS::QXPDFError& error, void* user);

  // Opens the bytes with the password (the user's or the owner's; empty for none); a document
  // that cannot be read, or is protected and the password does not open, gives a library
  // without pages. The bytes are read in place and kept (shared, not copied).
  explicit QxPdfLib(std::shared_ptr<const std::vector<uint8_t>> bytes,
                    const UnicodeString& password = UnicodeString());
  ~QxPdfLib() override;
  // The graphic's document: kept on the graphic as its render object, opened on first use.
  static QxPdfLib* forGraphic(QLGraphicImage* graphic);

  bool isOpen() const;
  // What opening answered: 0, 2049 (a password is needed), 2050 (the password is wrong), or
  // another of the object library's codes when the file could not be read.
  int getOpenStatus() const { return m_openStatus; }
  QXPDFNS::QXPDF* getDocument() const;
  QXPtr<QXPDFNS::QXPDFPage> getPage(int number);
  void beginLoadContents(int page) { ++m_loadCounts[page]; }
  // 0 while the page is loaded for the first time in this document.
  int getLoadContentsCount(int page) const;
  void setErrorListener(ErrorListener listener, void* user);
  QXPtr<QXRCObject> getPagesCache() const { return m_pagesCache; }
  void setPagesCache(QXRCObject* cache) { m_pagesCache = cache; }
  // The document's fonts, outline glyphs, Type 3 glyphs and device fonts (made on first use).
  PdfGlyphHolder* getGlyphHolder();
  // What marks this program's own forms in /PieceInfo: /Application << /Private << /Key (value) >> >>.
  const UnicodeString& getApplication() const { return m_application; }
  const UnicodeString& getApplicationKey() const { return m_applicationKey; }
  const UnicodeString& getApplicationValue() const { return m_applicationValue; }
  void setApplicationKey(const UnicodeString& application, const UnicodeString& key, const UnicodeString& value) {
    m_application = application, m_applicationKey = key, m_applicationValue = value;
  }

private:
  static bool relay(const QXPDFNS::QXPDFError& error, void* self);

  std::shared_ptr<const std::vector<uint8_t>> m_bytes;
  std::unique_ptr<std::istream> m_stream;
  QXPtr<QXPDFNS::QXPDF> m_document;
  int m_openStatus = 0;
  std::map<int, int> m_loadCounts;
  ErrorListener m_listener = nullptr;
  void* m_user = nullptr;
  QXPtr<QXRCObject> m_pagesCache;
  QXPtr<QXRCObject> m_glyphHolder;
  std::mutex m_glyphHolderLock;
  UnicodeString m_application = u"Formpen";
  UnicodeString m_applicationKey = u"Key";
  UnicodeString m_applicationValue = u"Formpen";
};

// The players drawn last for one document: the ten newest keep their decoded
// images, the newest its device objects too.
class DRAWOUT_API PageManager : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PageManager, QXRCObject, 0x8DCB4BFAu)
public:
  static constexpr size_t kKeptPlayers = 10;
  void pushRenderer(PdfRenderer* player);
  size_t size() const;
  bool contains(const PdfRenderer* player) const;

private:
  mutable std::mutex m_lock;
  std::deque<QXPtr<PdfRenderer>> m_queue;
};

// One step of a list: drawing, state, or the bracket of a form or marked content.
class DRAWOUT_API PdfRenderOperator : public QXRCObject {
  QX_DECLARE_TYPE_INFO(PdfRenderOperator, QXRCObject, 0x9309FEFAu)
public:
  struct Context {
    QXTransMatrix base;
    QXTransMatrix content;
    QXColor colour;  // the substitute colour; transparent when unset
    float alpha = 1.0f;
  };
  virtual void prepare(PdfRenderer*, QxPdfLib*) { m_prepared = true; }
  virtual void render(RenderDevice*, const Context&) {}
  virtual void renderClip(RenderDevice*, const Context&) {}
  virtual void finish(RenderDevice*, const PdfRenderOperator* /*next*/) {}
  virtual bool hasBlending() const { return false; }
  // Whether it, or something in it, blends by a mode other than Normal.
  virtual bool hasBlendMode() const { return false; }
  // One line describing the operator, for logs and tests.
  virtual std::string describe() const = 0;
  bool isPrepared() const { return m_prepared; }

private:
  bool m_prepared = false;
};

// The common base of the operators that carry drawing data: paths, images and text runs.
class DRAWOUT_API PdfDataOperator : public PdfRenderOperator {
  QX_DECLARE_TYPE_INFO(PdfDataOperator, PdfRenderOperator, 0xDBADB423u)
};

using PdfOperatorList = std::vector<QXPtr<PdfRenderOperator>>;

class DRAWOUT_API PdfRenderer : public QelRender::GraphicRenderer {
public:
  static constexpr unsigned int kTypeID = 0x48E43E06u;
  // Bounds of what a hostile file can make the loader do.
  static constexpr int kMaxFormDepth = 64;
  static constexpr int kMaxSaveDepth = 4096;

  PdfRenderer(QLGraphicImage* graphic, Formatter* formatter);
  ~PdfRenderer() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override { return id == kTypeID || GraphicRenderer::isA(id); }
  UnicodeString getTypeName() const override { return UnicodeString(u"PdfRenderer"); }

  // Loads the page (again: the list is rebuilt, the caches stay), then its interactive objects
  // (once), entered in the page's slot of pageObjects when it has one. Throws render error
  // 16413 when the page's contents cannot be read at all.
  void loaddata(PdfInteractObjPages* pageObjects = nullptr);
  void render(RenderDevice* target, const QXSizeT& size, QelCommon::QLLang lang) override;
  // For a caller that draws the page once (a page into a file): set before loaddata, a page
  // without annotations is read at its first render, each run of paths drawn as it is read and
  // then let go, so the page's operators are never all held; the player cannot draw the page
  // again. What reading the content threw is then kept for takeLoadError (the message loaddata
  // would have thrown), the page drawn as far as it was read.
  void setDrawnOnce(bool once) { m_drawnOnce = once; }
  bool takeLoadError(UnicodeString& message);
  bool hasBlending() override { return m_hasBlending; }

  // Page geometry.
  int getPageRotation() const { return m_pageRotation; }
  int getPageOrgRotation() const { return m_pageOrgRotation; }
  int setPageRotation(int angle);
  QXLength getPageWidth() const { return m_pageWidth; }
  QXLength getPageHeight() const { return m_pageHeight; }
  // Left, top (the larger y), right, bottom of the page box.
  QelRender::QXRectT getCropBox() const;
  const PdfBox& getPageBox() const { return m_pageBox; }
  QXTransMatrix getInitialMatrix() const;
  QXTransMatrix getInitialRenderMatrix() const { return getInitialMatrix(); }
  QelRender::QXRectT transTargetArea(const QelRender::QXRectT& r) const;
  const std::string& getTransparencyCS() const { return m_transparencyCS; }
  // The space groups are composited in: the page group's or an enclosing form group's; empty
  // (the device's own, as readers blend) where neither names one, though the page's
  // transparency space is then DeviceCMYK.
  std::string getBlendingCS() const { return m_transparencyCSNamed ? m_transparencyCS : std::string(); }
  // The matrices to what is loaded now, as the text runs keep them; exchanged for none while
  // content of another space (a Type 3 glyph, a pattern cell) is loaded.
  const std::shared_ptr<const QelRender::TextBaselineSteps>& getBaselineSteps() {
    settleBaselineSteps();
    return m_baselineSteps;
  }
  // A text run's baseline as the file wrote it.
  static double baselineAsWritten(float y);
  std::shared_ptr<const QelRender::TextBaselineSteps> exchangeBaselineSteps(
      std::shared_ptr<const QelRender::TextBaselineSteps> steps) {
    settleBaselineSteps();
    std::swap(steps, m_baselineSteps);
    return steps;
  }
  // The matrices as they were: the steps kept, none waiting.
  void restoreBaselineSteps(std::shared_ptr<const QelRender::TextBaselineSteps> steps) {
    m_baselineSteps = std::move(steps);
    m_stepsWaiting.clear();
  }
  // A matrix of the content: its step waits until a text asks for the steps; one that turns or
  // skews the page ends them.
  void addBaselineStep(const QXTransMatrix& m);
  // What a Type 3 glyph's procedure says of its colours while it loads: d0 (a glyph in
  // colours of its own) and whether it sets any colour.
  struct GlyphColours {
    bool d0 = false, setsColour = false;
  };
  GlyphColours* exchangeGlyphColours(GlyphColours* glyph) {
    std::swap(glyph, m_glyphColours);
    return glyph;
  }
  // " : page N" while a page loads, else empty.
  UnicodeString makeErrorPageNo() const;
  std::mutex& getRenderingLock() { return m_renderingLock; }

  const PdfOperatorList& getOperators() const { return m_operators; }
  // The page's text: the runs drawn on screen and not marked as hidden or repeated, joined.
  UnicodeString getText() const;
  // count code units of it from start, with a line feed where consecutive runs change lines.
  UnicodeString getPositionText(int start, int count) const;
  // Marks hidden and overprinted text, and turns columns of single full-width characters
  // drawn one by one to vertical writing.
  void optimizeVerticalText(PdfOperatorList& ops);
  // The page's text runs choose their device fonts (installed faces by the PDF fonts' names),
  // then the page's text is marked as above, the first time something needs them: the page's
  // text and selections, text drawn with a device font, a device that draws characters. A page
  // drawn only from embedded programs and Type 3 glyphs opens no installed font.
  void settleTextFonts() const;
  // The loader's text runs waiting for that, in the order they were loaded: a place taken by
  // a run being built, the run held there once built (or the place given up when building it
  // failed), and the waiting runs of some fonts choosing theirs now, in that order.
  size_t reserveTextFontSlot(PdfRenderOperator* text);
  void keepTextFontSlot(size_t slot, PdfRenderOperator* text);
  void dropTextFontSlot(size_t slot);
  void chooseTextFontsOf(const std::vector<int>& fontIds);

  // Text selection and hit tests, in text positions (UTF-16 units of the page text) and the
  // graphic space of the initial matrix. Regions are the caller's to delete.
  void setTextRange(int start, int count);
  void clearTextRange();
  QelRender::QXRectT getTextRect(int start, int count, bool acrossLines) const;
  HRGN getTextRegion(int start, int count, bool horizontal, bool vertical, int unit) const;
  int getTextPosition(const QelRender::QXPointT& point) const;
  UnicodeString getRectText(QelRender::QXRectT rect) const;
  HRGN getRectTextRegion(QelRender::QXRectT rect, bool horizontal, bool vertical, int unit) const;
  void addSelection(int start, int count, bool makeCurrent);
  void addSelection(int start, int count, QXColor first, QXColor second);
  void addSelection(QelRender::QXRectT rect, QXColor first, QXColor second);
  void clearSelection();
  const std::vector<std::pair<int, int>>& getSelections() const { return m_selections; }
  // Called by the text of the page when it uses Type 3 glyphs of the document.
  void noteType3Glyphs(QXRCObject* holder) {
    if (!m_glyphHolder) m_glyphHolder = holder;
  }
  // Draws the inverted selections (after the content).
  void reverseText(RenderDevice* device) const;
  // The operators, one line each.
  std::string describeOperators() const;

  // Plays a list.
  static void renderContents(RenderDevice* device, const PdfOperatorList& ops, QXTransMatrix base,
                             QXTransMatrix content, QXColor colour, float alpha, int kind);
  // Where playing a list stands, for a list played in pieces: the matrices and visibility the
  // operators so far left, and whether the device asked to stop.
  struct Playing {
    QXTransMatrix base, content;
    QXColor colour;
    float alpha = 1.0f;
    std::vector<QXTransMatrix> contentStack, baseStack;
    std::vector<bool> visibleStack;
    bool visible = true;
    bool stopped = false;
    // What the device is, asked once.
    bool asked = false, display = false, printer = false;
  };
  // Plays ops on from where state stands; next is the operator that will follow them (null: none).
  static void playOperators(RenderDevice* device, const PdfOperatorList& ops, Playing& state,
                            const PdfRenderOperator* next);
  void renderContents(RenderDevice* device, const PdfOperatorList& ops, const QXTransMatrix& m) const;

  // Caches by the object library's identifiers.
  QLGraphicImage* getRenderImage(int key) const;
  void setRenderImage(int key, QLGraphicImage* image);
  QLGraphicImage* getRenderInlineImage(int key) const;
  void setRenderInlineImage(int key, QLGraphicImage* image);
  QLGraphicImage* getStencilImage(int key, const QXColor& colour) const;
  void setStencilImage(int key, const QXColor& colour, QLGraphicImage* image);
  QLGraphicImage* getInlineStencilImage(int key, const QXColor& colour) const;
  void setInlineStencilImage(int key, const QXColor& colour, QLGraphicImage* image);
  PdfPattern* getRenderPattern(int key) const;
  void setRenderPattern(int key, PdfPattern* pattern);
  // The player's object for the pattern of a pattern colour, built on first use; null for none.
  PdfPattern* findPattern(const QXCommonNS::QXRCObject* colour, int depth);
  // Hands back the decoded images of the page's image operators.
  void abandonImage(bool all);
  // Where the page's large images are kept while they are drawn (created on first use).
  const std::shared_ptr<PdfDrawnImages>& drawnImages();

  // Per-thread registrations.
  void setRenderingListner(void* listener);
  void* getRenderingListner() const;
  void setInteractObjectDrawMode(int mode);
  int getInteractObjectDrawMode() const;

  // Interactive objects (pdf_interactive.cpp). A viewer calls the hit test and the last-hit
  // queries under the rendering lock. What a link hit at a point of the page as shown leads
  // to: NONE, or the kind of the link's action.
  enum ACTION { ACTION_NONE = 0, ACTION_GOTO = 1, ACTION_GOTOR = 2, ACTION_LAUNCH = 3, ACTION_URI = 4 };
  void loadInteractObjData(PdfInteractObjPages* pageObjects);
  // Null before loading.
  const PdfInteractObjList* getInteractObjects() const { return m_interactObjects; }
  bool isInAnnotation() const { return m_inAnnotation; }
  ACTION hitTestAnchor(const QelRender::QXPointT& point, QelRender::QXRectT& rect);
  UnicodeString getLastHitExternalUri() const;
  UnicodeString getlastHitExternalBookmark() const;
  UnicodeString getLastHitInternalBookmark() const;
  QXPtr<QXPDFNS::QXPDFDestination> getLastHitInternalTarget() const;
  // An explicit destination of this page as a rectangle of the page as shown.
  QelRender::QXRectT getTargetRect(QXPtr<QXPDFNS::QXPDFExplicitDestination> destination) const;

  // What devices ask before they choose how to draw the page (pdf_classify.cpp).
  int getRasterizeDPI() override;
  bool isCompressedPDF() override;
  // The image of the next image operator at or after index (which moves past it); null at the end.
  QLGraphicImage* enumGraphic(int& index) const;

  // The loader's entry points (also used by forms, soft masks and pattern cells).
  float loadContents(QXPDFNS::QXPDFContent* content, PdfOperatorList& ops, const PdfBox& clip, int depth = 0);
  float loadForm(QXPDFNS::QXPDFForm* form, PdfOperatorList& ops, QXPDFNS::QXPDFContent* parent, const PdfBox& clip,
                 int depth);

  // Optional content of a group, membership dictionary or visibility expression while the
  // page loads; forms marked as this program's own.
  void evalOptionalContent(const QXCommonNS::QXPtr<QXPDFNS::QXPDFObjectImpl>& object, bool& screen, bool& print,
                           int depth = 0) const;
  void evalOptionalContentVEArray(const QXCommonNS::QXPtr<QXPDFNS::QXPDFObjectImpl>& object, bool& screen,
                                  bool& print, int depth = 0) const;
  bool checkFormPieceInfo(QXPDFNS::QXPDFForm* form) const;
  // The soft mask of the state with its group loaded; null without one.
  QXPtr<PdfSoftMask> makeSoftMask(QXPDFNS::QXPDFGraphicState& gs, int depth);

  // The object library's messages while a page loads.
  static bool listener(const QXPDFNS::QXPDFError& error, void* user);
  void warningBlendMode(const std::string& mode);
  void warningShadingType(int type);
  Formatter* formatter() const { return getFormatter(); }
  QxPdfLib* getLib() const { return m_lib; }
  QXPDFNS::QXPDFPage* getLoadingPage() const { return m_loadingPage.get(); }

private:
  int m_pageRotation = 0;
  int m_pageOrgRotation = 0;
  float m_pageWidth = 0;
  float m_pageHeight = 0;
  PdfBox m_pageBox;
  PdfOperatorList m_operators;
  std::map<int, QXPtr<QLGraphicImage>> m_imageCache;
  std::map<int, std::map<uint32_t, QXPtr<QLGraphicImage>>> m_stencilCache;
  std::map<int, QXPtr<QLGraphicImage>> m_inlineImageCache;
  std::map<int, std::map<uint32_t, QXPtr<QLGraphicImage>>> m_inlineStencilCache;
  std::map<int, QXPtr<PdfPattern>> m_patternCache;
  std::shared_ptr<PdfDrawnImages> m_drawnImages;
  mutable std::mutex m_threadLock;
  std::map<std::thread::id, int> m_interactDrawModes;
  std::map<std::thread::id, void*> m_renderingListeners;
  std::mutex m_renderingLock;
  // The graphic's document (the graphic holds it; its pages cache holds players, so a player
  // holding it back would keep both alive for ever).
  QxPdfLib* m_lib = nullptr;
  QXPtr<QXPDFNS::QXPDFPage> m_loadingPage;
  std::vector<std::string> m_warnedBlendModes;
  std::vector<int> m_warnedShadingTypes;
  bool m_hasBlending = false;
  GlyphColours* m_glyphColours = nullptr;
  bool m_transparencyCSNamed = false;
  std::string m_transparencyCS;
  // The page content's matrices so far (see TextBaselineSteps); null where one turns or skews
  // the page, and outside the page's own content and its forms.
  std::shared_ptr<const QelRender::TextBaselineSteps> m_baselineSteps;
  // The d and f of the matrices since m_baselineSteps was made, added to it when asked (most
  // pages' matrices are never asked for: reading a number back as written costs).
  std::vector<std::pair<float, float>> m_stepsWaiting;
  void settleBaselineSteps();
  // The forms being loaded, outermost first (by where their streams lie).
  std::vector<uint32_t> m_formChain;
  // A page drawn once (setDrawnOnce): its content waits for render; while it is read, the
  // device the paths go to as they are read and where playing stands, and the page's operators
  // let go so far.
  bool m_drawnOnce = false;
  bool m_contentWaiting = false;
  // The page loaddata was asked for: the image's page number may have moved on by the render.
  int m_waitingPage = 0;
  RenderDevice* m_drawingDevice = nullptr;
  std::unique_ptr<Playing> m_drawing;
  size_t m_operatorsLetGo = 0;
  UnicodeString m_loadError;
  bool m_hasLoadError = false;
  void readPageContent();
  void renderWaitingContent(RenderDevice* device);
  // At a q of the page's own list outside any q: draws and lets go what the list holds when it
  // is long enough and all of it plain paths, clips, matrices and q/Q.
  void drawWhileLoading(PdfOperatorList& ops);
  // Text selections drawn inverted (the current one, 1-based, in white), and whether text
  // operators may carry coloured ones.
  std::vector<std::pair<int, int>> m_selections;
  int m_currentSelection = 0;
  bool m_hasColouredSelections = false;
  // The document's glyph holder once the page's text used Type 3 glyphs.
  QXPtr<QXRCObject> m_glyphHolder;
  // Text runs whose device fonts wait (see settleTextFonts): by the place they took, and
  // those places by the font's number; whether the page's list has settled, and whether it
  // holds text drawn with a device font.
  struct WaitingText {
    PdfRenderOperator* text = nullptr;
    QXPtr<PdfRenderOperator> held;
  };
  std::vector<WaitingText> m_textsWaiting;
  std::map<int, std::vector<size_t>> m_textsWaitingByFont;
  mutable std::mutex m_textFontsLock;
  std::atomic<bool> m_textFontsSettled{true};
  bool m_deviceTextOnPage = false;
  void chooseWaitingTextFonts(const std::vector<int>* fontIds);
  // The interactive objects (owned), the place of the last link hit (past the end: none) and
  // whether annotation appearances are being loaded.
  PdfInteractObjList* m_interactObjects = nullptr;
  size_t m_lastHit = SIZE_MAX;
  bool m_inAnnotation = false;

protected:
  // The appearances of the interactive objects the calling thread's draw mode admits, in the
  // order of their kinds, on a device already in page space.
  void renderInteractObjs(RenderDevice* device);
};

}  // namespace QelRender_PDF
