// The PDF output device: pages painted by the area painter written as PDF
// through the PDF writer's flat interface, one front (PDFCreator) per file.
#pragma once
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "drawout/device_state.h"
#include "drawout/render_device.h"
#include "layengine/pdf_settings.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"

namespace QelRender {

class DRAWOUT_API RenderPDF : public RenderDevice {
public:
  // The front over one document of the writer. Without a writer handle every
  // drawing and option call returns at once, so a volume that is not written
  // is driven like the others.
  class DRAWOUT_API PDFCreator : public QXCommonNS::QXRCObject {
    QX_DECLARE_TYPE_INFO(PDFCreator, QXRCObject, 0x1F20EAD0u)

  public:
    explicit PDFCreator(Formatter* formatter);
    ~PDFCreator() override;
    PDFCreator(const PDFCreator&) = delete;
    PDFCreator& operator=(const PDFCreator&) = delete;

    // Life cycle.
    void initial(bool create);
    void open(const UnicodeString& path, QXLength width, QXLength height, bool option1, bool option2);
    void open(const char* path, QXLength width, QXLength height, bool option1, bool option2);
    void open(std::ostream& out, QXLength width, QXLength height, bool option1, bool option2);
    void createPages();
    void openPages();
    void closePages(bool closeFile);
    void initPage(QXLength paperWidth, QXLength paperHeight, QXLength offLeft, QXLength offTop, QXLength offRight,
                  QXLength offBottom, QXLength bleedLeft, QXLength bleedTop, QXLength bleedRight,
                  QXLength bleedBottom, const QXValue& mediaWidth, const QXValue& mediaHeight);
    void closePage(bool discard);
    void finish(bool objectStreams);
    void abort();
    bool isEnable() const { return m_pdf != nullptr; }
    C_Pdf* getHandle() const { return m_pdf; }
    bool isEnableTransparency() const { return true; }
    QXLength getPaperWidth() const { return QXLength(m_paperWidth); }
    QXLength getPaperHeight() const { return QXLength(m_paperHeight); }
    QXRectT getCropBox() const;
    int getPageCount() const { return m_pageCount; }

    // Document options.
    void setPdfVersion(int32_t version, bool);
    int32_t getPdfVersionCode() const { return m_versionCode; }
    void setEncrypt(const UnicodeString& user, const UnicodeString& owner, int32_t permissions, int32_t level);
    void putEncrypt(const UnicodeString& user, const UnicodeString& owner, int32_t permissions, int32_t level);
    const PL_EncryptOptionTD& getEncryptOption() const { return m_encrypt; }
    // A family to embed, in a chain.
    struct EmbedFont {
      UnicodeString family;
      int weight = 400;
      int flag = 0;
      std::unique_ptr<EmbedFont> next;
      void append(const UnicodeString& name);
    };
    void putEmbedOption(bool flag, int32_t kind, const UnicodeString& encoding, const EmbedFont* fonts, int32_t);
    void readFonts();
    // An ICC profile from a location (a text, or a compound value's first item); 0 when the
    // location names nothing.
    uint32_t loadColorProfile(const QXCommonNS::QXValue& location);
    void putCompressOpt(int32_t kind, bool compressText, int32_t quality);
    void putCompressOpt2(const PL_CompressOption2TD& option);
    void putDownSamplingOpt(const PL_ImgDownSampleTD& option);
    void putMissingGlyphOpt(bool on);
    void putGifPassThrough(bool on);
    void putImport3DAnnotation(bool keep, bool activate);
    void putImageColorProfileOpt(bool on);
    void setCompressObjectStream(bool on);
    void putPageOrder(bool reversed);
    void putViewDirection(const QXWritingMode& mode);
    void setPageMode(PL_PageModeE mode);
    void setPageLayout(PL_PageLayoutE layout);
    void setWindowMode(int32_t mode) { m_viewPrefs.flags = mode; }
    const PL_ViewPrefTD& getViewPreferences() const { return m_viewPrefs; }
    void setOpenAction(const char* name);
    void setDocInfo(const PL_InfoTD* info);
    void setDocumentLang(const char* lang);
    void setBaseUri(const UnicodeString& uri);
    void putPageLabelOpt(int32_t pageIndex, PL_PageLabelE style, const UnicodeString& prefix, int32_t first);
    void setTransparencyColorSpace(const UnicodeString& name);

    // Coordinates.
    float getCoordsLength(QXLength length) const { return getLogLength(length); }
    QXCommonNS::QXRectT<float> getDeviceRect(const QXRectT& rect) const;
    void setCoordsUnit(QXLength unit);
    QXLength getCoordsUnit() const { return m_state.getCoordsUnit(); }
    void setYCoordinate(bool y);
    const DeviceState& getState() const { return m_state; }

    // Paths.
    void moveTo(QXLength x, QXLength y);
    void lineTo(QXLength x, QXLength y);
    void bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3);
    void bezierTo(QXLength x2, QXLength y2, QXLength x3, QXLength y3);
    void rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2);
    void rectangle(const QXRectT& r) { rectangle(r.left, r.top, r.right, r.bottom); }
    void closePath();
    void clearPath();
    void endPath() { clearPath(); }
    bool isPathOpen() const { return m_pathOpen; }
    void fillPath();
    void strokePath(bool close);
    void fillAndStrokePath();
    void clipPath();
    void setClipRect(const QXRectT& rect, bool grow);

    // Graphic state.
    void setLineCap(RenderDevice::LINECAP cap);
    void setLineJoin(RenderDevice::LINEJOIN join);
    void setMiterLimit(float limit);
    void setOpacity(float fill, float stroke, float image);
    void setFillOpacity(float fill);
    void setStrokeOpacity(float stroke);
    void setGraphicState(const PL_GraStateTD& state);
    bool checkGraphicState(const PL_GraStateTD&) const { return true; }
    void saveState() { m_state.save(); }
    void restoreState() { m_state.restore(); }
    void saveDevice();
    void restoreDevice();

    // Matrix.
    void translate(QXLength dx, QXLength dy);
    void rotate(const QXValue& angle);
    void scale(float sx, float sy);
    void transform(float a, float b, float c, float d, QXLength e, QXLength f);
    void rotateWorld(int degrees, const QXRectT& rect);

    // Colours and strokes.
    void setFillColor(const QXColor& color);
    void setFillColor(int32_t pattern);
    void setFillColor(const UnicodeString& pattern);
    void setStrokeLine(const QXColor& color, QXLength width, const QXLength* dashes, int count, QXLength offset);
    void setStrokeLine(const UnicodeString& pattern, QXLength width, const QXLength* dashes, int count,
                       QXLength offset);
    void setFillMode(RenderDevice::FILLMODE mode) { m_state.setFillMode(mode); }
    const QXColor& getFillColor() const { return m_state.getFillColor(); }
    void setRGBConversion(int32_t c) { m_rgbConversion = c; }
    int32_t getRGBConversion() const { return m_rgbConversion; }
    void setCMYKConversion(bool on) { m_cmykConversion = on; }
    // The writer's colour for a colour, with the conversions of the settings.
    PL_ColorTD getPDFColor(const QXColor& color) const;
    // A sampled function from one colour to another, shared by equal pairs;
    // gives the colour type (or space) the function's outputs are in.
    int32_t createShadingFunction(const QXColor& from, const QXColor& to, int32_t& colorType, int32_t& colorSpace);
    // Gradients painted into a rectangle or registered as a named pattern.
    void fillLinearShading(const QXRectT& rect, const QXPointT& from, const QXPointT& to, const QXColor& c0,
                           const QXColor& c1, bool extendStart, bool extendEnd);
    void fillRadialShading(const QXRectT& rect, const QXPointT& c0, QXLength r0, const QXPointT& c1, QXLength r1,
                           const QXColor& col0, const QXColor& col1, bool extendStart, bool extendEnd);
    void setLinearShadingPattern(const UnicodeString& name, const QXPointT& from, const QXPointT& to,
                                 const QXColor& c0, const QXColor& c1, const QXTransMatrix& m, bool extendStart,
                                 bool extendEnd);
    void setRadialShadingPattern(const UnicodeString& name, const QXPointT& c0, QXLength r0, const QXPointT& c1,
                                 QXLength r1, const QXColor& col0, const QXColor& col1, const QXTransMatrix& m,
                                 bool extendStart, bool extendEnd);
    // A tiling pattern: the drawing between the two calls is its cell.
    void beginPattern(PL_Pattern1TD& record, const QXRectT& placement, const QXRectT& cell, QXLength xStep,
                      QXLength yStep, const QXTransMatrix& m);
    int32_t endPattern(PL_Pattern1TD& record, const UnicodeString& name);
    bool isBeginPattern() const { return m_patternDepth != 0; }
    // Graphics: a raster image (on rejection the alternative or the broken
    // image, with a warning), a page of an embedded PDF (the file kept open
    // for its further pages).
    void putImage(QLGraphicImage* image, QLGraphicImage* alternative, const QXPointT& at, QXLength width,
                  QXLength height, const UnicodeString& text);
    bool checkImage(QLGraphicImage* image);
    void putPdfPage(QLGraphicImage* pdf, const QXPointT& at, QXLength width, QXLength height);
    bool isImportablePdf(QLGraphicImage* pdf);
    int getImportOpenCount() const { return m_importOpens; }
    // Destinations, links, bookmarks and actions; targets are values with
    // named items ("page", "view", "left", "top", "width", "height", "zoom",
    // "nameddest", "named", "uri").
    void setOpenAction(const QXValue& target);
    void setDestination(const QXRectT& rect, const UnicodeString& name, const QXValue& view);
    void setInternalLink(int page, const QXCommonNS::QXRectT<float>& rect, const QXValue& target, bool flag);
    void setExternalLink(int page, const QXCommonNS::QXRectT<float>& rect, const QXName& kind,
                         const UnicodeString& text, const QXValue& target, const QXName& showDestination, bool flag);
    void setExternalLink(const QXRectT& rect, const QXName& kind, const UnicodeString& text, const QXValue& target,
                         const QXName& showDestination, bool flag);
    void setInternalBookmark(int level, const UnicodeString& title, bool italic, bool bold, const QXColor& color,
                             bool open, const QXValue& target);
    void setExternalBookmark(const QXName& kind, int level, const UnicodeString& title, bool italic, bool bold,
                             const QXColor& color, bool open, const QXValue& target, const UnicodeString& file,
                             const QXName& showDestination);
    uint32_t createNamedAction(const UnicodeString& name);
    uint32_t createJavaScriptAction(const UnicodeString& script);
    void putOpenActionByHandle(uint32_t action);
    int getOutlineDepth() const { return m_outlineDepth; }
    // One annotation of the formatter on the current page.
    void setAnnotation(QXRectT rect, const QelEngine::QLAnnotation* annotation, const UnicodeString& baseUri,
                       Formatter* formatter);
    int32_t parseAnnotationFlags(const UnicodeString& text) const;
    // The writer's destination for a target value (lengths in points).
    static PL_DestTD makePageDest(const QXValue& target);
    // Form XObjects, one inside another; the box is in points, as it is. endForm closes the
    // innermost and gives its handle (0 where the writer refused it).
    void beginForm(const QXRectT& box);
    int32_t endForm();
    void putForm(int32_t form, const QXRectT& box);
    int32_t getFormHandle() const { return m_forms.empty() ? 0 : m_forms.back(); }
    // The open form as the transparency group of a soft mask whose backdrop is given (its
    // colour's space is the group's).
    void setMaskGroup(const QXColor& backdrop, bool isolated, bool knockout);
    // The open form written as a transparency group with these /I and /K, without a space of its own.
    void setFormGroup(bool isolated, bool knockout);
    // A form painted through the soft mask of the form `mask` (luminosity or alpha), with the
    // backdrop the group was made for and a transfer of the object library (null for none).
    void putMaskedForm(int32_t form, int32_t mask, const QXRectT& box, bool luminosity, const QXColor& backdrop,
                       QXPDFFunction* transfer);
    // Text.
    void setTextFont(QLFont* font, QXLength size);
    void setTextDirection(int32_t direction);
    void setTextCharacterExtra(QXLength extra);
    void setTextWordExtra(QXLength extra);
    // Bits 0 and 1: 1 fill, 2 stroke, 3 both, 0 neither; bit 2 adds to the clip.
    void setTextMode(unsigned mode);
    void textTo(QXLength x, QXLength y);
    void showText(const UnicodeString& text);
    void showText(QXLength x, QXLength y, const UnicodeString& text) { textTo(x, y), showText(text); }
    void showTextGI(const UnicodeString& text, const PL_GStrTD& glyphs, const PL_StrMapTD& map);
    void showTextGI(QXLength x, QXLength y, const UnicodeString& text, const PL_GStrTD& glyphs,
                    const PL_StrMapTD& map) {
      textTo(x, y), showTextGI(text, glyphs, map);
    }
    QXLength getStringWidth(const UnicodeString& text);
    void setObliqueSkew(float degrees);
    void setBoldRatio(float percent);
    const PL_FontTD& getFontRecord() const { return m_font; }
    // A pattern registered under a name (its handle and the matrix it was made under).
    void registerPattern(const UnicodeString& name, int32_t handle);
    bool isPatternRegistered(const UnicodeString& name) const;

    // Turns a writer result into warnings (code 0 with messages) or a thrown
    // render error; gives the code back.
    PL_ERROR onCreatorError(PL_ERROR code, const UnicodeString& detail = UnicodeString(), bool warningOnly = false);

  private:
    float getLogLength(QXLength length) const;
    // False, with one warning for the document, when a number cannot be written.
    bool usable(std::initializer_list<float> values);
    bool m_unusableReported = false;
    int32_t createShading(int type, const float* coords, int count, const QXColor& c0, const QXColor& c1, bool e0,
                          bool e1, const QXRectT* box);
    // A shading pattern of the shading sh under the pattern matrix m, registered under name.
    void registerShadingPattern(const UnicodeString& name, int32_t sh, const QXTransMatrix& m);
    int m_patternDepth = 0;
    bool openImport(QLGraphicImage* pdf, bool check);
    void finishImport();
    C_ImpPdf* m_import = nullptr;
    std::unique_ptr<std::stringstream> m_importBuffer;
    uint32_t m_importSource = 0;
    int m_importOpens = 0;
    PL_FontTD m_font{};
    // The open forms' handles, innermost last.
    std::vector<int32_t> m_forms;
    void concatMatrix(const QXTransMatrix& m);
    // The backdrop of a mask group in a device space the writer names: the colour and 1 (gray),
    // 2 (RGB) or 3 (CMYK).
    PL_ColorTD maskBackdrop(const QXColor& backdrop, int32_t& space) const;
    // A sampled function of the transfer (0 when it cannot be written).
    int32_t createTransferFunction(QXPDFFunction* transfer);
    PL_ColorTD getPDFColorRGB(const QXColor& color) const;
    bool loadColorSpace(const QXColor& color, int32_t& handle);
    bool loadICCColorSpace(const QXColor& color, int32_t& handle);
    bool setColorSpace(const QXColor& color, bool fill);
    void sendLineWidth(QXLength width);
    void sendDash(const QXLength* dashes, int count, QXLength offset, bool normalise);

    Formatter* m_formatter;
    C_Pdf* m_pdf = nullptr;
    int m_pageCount = 0;
    float m_paperWidth = 0, m_paperHeight = 0;
    DeviceState m_state;
    bool m_pathOpen = false;
    int m_outlineDepth = 0;
    std::map<std::string, int32_t> m_shadingFunctions;
    std::map<UnicodeString, int32_t> m_patterns;
    std::map<UnicodeString, QXTransMatrix> m_patternMatrices;
    PL_EncryptOptionTD m_encrypt{};
    int32_t m_versionCode = 4;
    int32_t m_rgbConversion = 0;
    bool m_cmykConversion = false;
    std::ostream* m_callerStream = nullptr;
    std::unique_ptr<std::stringstream> m_buffer;
    bool m_openOptions[2] = {false, false};
    PL_ViewPrefTD m_viewPrefs{};
    float m_cropBox[4] = {0, 0, 0, 0};
  };

  // An outline entry collected from the areas: 0 a group head, 1 the place
  // of its area, 2 an internal destination, 3 an external one.
  class DRAWOUT_API Pdfmark : public QXCommonNS::QXRCObject {
    QX_DECLARE_TYPE_INFO(Pdfmark, QXRCObject, 124989348u)

  public:
    UnicodeString title;
    bool open = true;
    int kind = 0;
    float top = 0;
    int page = 0;
    QXValue destination;
    bool italic = false, bold = false;
    QXColor color;
    QXName newWindow;
    QXCommonNS::QXPtr<Pdfmark> firstChild;
    QXCommonNS::QXPtr<Pdfmark> nextSibling;
    ~Pdfmark() override;
    void appendSibling(Pdfmark* mark);
    void appendChild(Pdfmark* mark);
    Pdfmark* lastChild() const;
  };

  // A link into the document, written at finish when every page is known.
  class DRAWOUT_API internalLink : public QXCommonNS::QXRCObject {
    QX_DECLARE_TYPE_INFO(internalLink, QXRCObject, 1900510008u)

  public:
    int page = 0;
    QXCommonNS::QXRectT<float> rect;
    QXValue destination;
    QXName newWindow;
    bool areaLink = false;
  };

  // The pages of one output file, for links and bookmarks written at finish.
  class DRAWOUT_API PDFVolume : public QXCommonNS::QXRCObject {
    QX_DECLARE_TYPE_INFO(PDFVolume, QXRCObject, 1421914726u)

  public:
    int firstPage = 0;
    std::vector<std::pair<float, float>> pageSizes;
    QXCommonNS::QXPtr<Pdfmark> marks;
    std::vector<QXCommonNS::QXPtr<internalLink>> links;
    UnicodeString fileName;
    UnicodeString openAction;
    int getLastPage() const { return firstPage + static_cast<int>(pageSizes.size()) - 1; }
  };

  explicit RenderPDF(Formatter* formatter);
  RenderPDF(const RenderPDF& other);
  RenderPDF& operator=(const RenderPDF& other);
  ~RenderPDF() override;

  // Output.
  void open(const UnicodeString& path, QXLength width = QXLength(0.0f), QXLength height = QXLength(0.0f));
  void open(const char* path, QXLength width = QXLength(0.0f), QXLength height = QXLength(0.0f));
  void open(std::ostream& out, QXLength width = QXLength(0.0f), QXLength height = QXLength(0.0f));
  void setOutputScale(const QXValue& width, const QXValue& height);
  // Before open: the document in volume files from the base path, written
  // from volume first to last (1-based; last 0: to the end).
  void separateVolume(bool separate, int firstOutput, int lastOutput, bool finishEach);
  bool isSeparateVolume() const { return m_separateVolumes; }
  // The file name (without folder) of the volume the page belongs to.
  UnicodeString getVolumeName(const Area* page) const;
  UnicodeString getFirstVolume(bool noDefault) const;
  void finish();
  // Frees every writer handle; the files being written are not kept.
  void abort();
  int getTotalVolumeCount() const { return m_totalVolumeCount; }
  int getOutputVolumeCount() const { return m_outputVolumeCount; }
  PDFCreator* getCreator() const { return m_creators.empty() ? nullptr : m_creators.back().get(); }
  QXRectT getCropBox() const;

  // Device operations.
  bool isCharacterDevice() const override { return false; }
  bool isEnableTransparency() const override;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  void drawEvaluation(const Area* page, bool over) override;
  void saveDevice(bool) override;
  void restoreDevice(bool) override;
  void offsetWorldOrg(QXLength dx, QXLength dy) override;
  bool rotateWorld(int degrees, const QXRectT& rect) override;
  void setClipRect(const QXRectT& rect, bool grow) override;
  QXLength getAdjustLength() override;
  void drawFillRect(const QXRectT& rect, QXColor color) override;
  void drawPolyline(const QXPointT* points, int count, QXLength width, QXColor color) override;
  void drawPolygon(const QXPointT* points, int count, QXColor color) override;
  void startGraphic(const Area* area) override;
  void endGraphic() override;
  void drawTestBorder(const QXRectT& rect, const QXColor* color) override;
  void clearPath() override;
  void closePath() override;
  void moveTo(QXLength x, QXLength y) override;
  void lineTo(QXLength x, QXLength y) override;
  void bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y) override;
  void bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) override;
  void setOpacity(float fill, float stroke) override;
  void setFillMode(FILLMODE mode) override;
  void setFillColor(const UnicodeString& pattern) override;
  void setFillColor(const QXColor& color) override;
  void setStrokeLine(const UnicodeString& pattern, QXLength width, const QXLength* dashes, int count,
                     QXLength offset) override;
  void setStrokeLine(QXColor color, QXLength width, const QXLength* dashes, int count, QXLength offset) override;
  void setLineCap(LINECAP cap) override;
  void setLineJoin(LINEJOIN join) override;
  void setMiterLimit(float limit) override;
  void strokePath(bool close) override;
  void fillPath() override;
  void fillAndStrokePath() override;
  void clipPath() override;
  void translate(QXLength dx, QXLength dy) override;
  void rotate(const QXValue& angle) override;
  void scale(float s) override;
  void scaleX(float s) override;
  void scaleY(float s) override;
  void transform(float a, float b, float c, float d, QXLength e, QXLength f) override;
  void rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) override;
  bool isPatternRegistered(const UnicodeString& name) const override;
  bool beginPattern(const UnicodeString& name, const QXRectT& bbox, const QXRectT& cell, QXLength xStep,
                    QXLength yStep, const QXTransMatrix& m) override;
  void endPattern() override;
  void fillLinearShading(const QXRectT& rect, const QXPointT& from, const QXPointT& to, QXColor c0, QXColor c1,
                         bool e0, bool e1, float, float, QXColor) override;
  bool setLinearShadingPattern(const UnicodeString& name, const QXPointT& from, const QXPointT& to, QXColor c0,
                               QXColor c1, const QXTransMatrix& m, bool e0, bool e1, QXColor) override;
  void fillRadialShading(const QXRectT& rect, const QXPointT& c0, QXLength r0, const QXPointT& c1, QXLength r1,
                         QXColor col0, QXColor col1, bool e0, bool e1, float, float, QXColor) override;
  bool setRadialShadingPattern(const UnicodeString& name, const QXPointT& c0, QXLength r0, const QXPointT& c1,
                               QXLength r1, QXColor col0, QXColor col1, const QXTransMatrix& m, bool e0, bool e1,
                               QXColor) override;
  RenderDevice* beginForm(const QXRectT& box, const QXPDFName& blend, float opacity) override;
  RenderDevice* beginTransparencyGroup(const QXRectT& box, const QXPDFName& blend, float opacity, bool isolated,
                                       bool knockout) override;
  bool keepsKnockoutGroups() const override { return isEnableTransparency(); }
  RenderDevice* beginSoftMask(const QXPDFName& kind, const QXColor& backdrop, bool isolated, bool knockout) override;
  bool endForm(const QXPDFName&, QXPDFFunction*) override;
  void* getCreatorHandle() override;
  void drawTextArea(const Area* area) override;
  void setAreaInfo(const Area* area) override;
  void setIdInfo(const Area* area, bool subtree) override;
  void linkInternal(const QXValue& destination, const QXRectT& rect, QXName newWindow) override;
  void linkExternal(const UnicodeString& uri, QXName kind, const QXRectT& rect, QXName newWindow) override;
  void drawGraphic(QLGraphicImage* graphic, const QXPointT& origin, QXLength width, QXLength height,
                   const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family, QXLength size,
                   int weight, QXName style, QelCommon::QLLang lang) override;
  using RenderDevice::drawGraphic;
  // The factor by which a player's coordinates are multiplied and the front's unit divided
  // while it plays, for a box whose largest coordinate is m front units (below 1 for large ones).
  static float playerScale(float m);
  void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text, QXWritingMode mode,
                unsigned textMode) override;
  bool isTransparentText() const override { return true; }
  void transparentText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text,
                       QXWritingMode mode) override;
  using RenderDevice::showText;
  using RenderDevice::beginPattern;
  using RenderDevice::moveTo;
  using RenderDevice::lineTo;
  using RenderDevice::bezierTo;
  using RenderDevice::rectangle;
  using RenderDevice::transform;

private:
  void openVolume(const UnicodeString& path, std::ostream* out, QXLength width, QXLength height, const Area* first);
  QelEngine::PDFSettings* getPDFSettings() const;
  int getVolumeNumber(int page) const;
  UnicodeString makeVolumeFileName(int index, bool withFolder) const;
  // The path of a volume file a page names, or empty when the name is not a
  // bare file name.
  UnicodeString namedVolumePath(const UnicodeString& name) const;
  UnicodeString getExternalUri(const Area* area, UnicodeString text, QXName& kind) const;
  void collectOutlineItem(const Area* area, const QXCommonNS::QXRectT<float>& rect);
  int findPDFMarkGroup(const UnicodeString& group) const;
  void outPDFMark(size_t volume, int level, const Pdfmark* first);
  void putPostScriptMarkGroup(size_t volume);
  void putBookmarkTree(size_t volume, int level, QXValue entry);
  void writeDeferredLinks(size_t volume);
  void writeOpenAction(size_t volume);
  // A destination rewritten for the volume its page is in; false when it names no place.
  bool placeDestination(const QXValue& destination, size_t volume, QXValue& placed, int& targetVolume) const;
  bool objectStreams() const;
  PDFCreator& creator() const;

  int32_t m_pdfVersion = 1;
  std::vector<QXCommonNS::QXPtr<PDFCreator>> m_creators;
  std::vector<QXCommonNS::QXPtr<PDFVolume>> m_volumes;
  int m_totalVolumeCount = 0;
  int m_outputVolumeCount = 0;
  bool m_pageLabelStarted = false;
  int m_pageLabelOffset = 0;
  UnicodeString m_pageLabelPrefix;
  int m_pageLabelStyle = 1;
  QXValue m_outputScaleX, m_outputScaleY;
  std::vector<const Area*> m_graphicAreas;
  std::vector<UnicodeString> m_patternNames;
  std::vector<PL_Pattern1TD> m_patternRecords;
  bool m_pdfImportErrorReported = false;
  bool m_launchRelativeLinks = false;
  bool m_separateVolumes = false;
  bool m_finishEachVolume = false;
  int m_firstOutputVolume = 1;
  int m_lastOutputVolume = 0;
  QXValue m_volumeInfo;
  UnicodeString m_volumeBasePath;
  std::map<UnicodeString, int> m_destinationPages;
  std::vector<QXCommonNS::QXPtr<Pdfmark>> m_markGroups;
  std::map<UnicodeString, int> m_markGroupIndex;
  // The open groups, innermost last. `drawnInline`: drawn in the open form's own content under
  // its blend mode (q gs ... Q), not as a form of its own. While the group's soft mask is drawn,
  // maskContent is the form of the group's own content. `plainGroup`: a non-isolated,
  // non-knockout group under Normal at full opacity, written as a plain form unless masked.
  struct OpenForm {
    QXRectT box;
    int32_t blendMode;
    float opacity;
    bool drawnInline;
    int32_t maskContent = 0;
    bool maskLuminosity = false;
    QXColor maskBackdrop;
    bool plainGroup = false;
  };
  std::vector<OpenForm> m_openForms;
  // A group of one object (formGroup false) or of a form's content.
  RenderDevice* openGroup(const QXRectT& box, int32_t mode, float opacity, bool formGroup);
  // Stands in while no page is open, so every call has a front to go to.
  mutable QXCommonNS::QXPtr<PDFCreator> m_idle;
};

}  // namespace QelRender
