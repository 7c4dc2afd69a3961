// The content interpreter: reads a content stream (or a page's sequence of them) and
// hands its operators out one at a time while it keeps the graphic state, the text state
// and the current path.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfoperator.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

class QXPDFPageImpl;
class QXPDFContentImpl;
class QXPDFPatternImpl;
class QXPDFFontType3;
class QXPDFAnnotation;

class QXPDFContent : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFContent, QXRCObject, 0x5C034BFAu)
public:
  ~QXPDFContent() override;
  QXPDFContent(const QXPDFContent&) = delete;
  QXPDFContent& operator=(const QXPDFContent&) = delete;

  // The next operator whose category shares a bit with the mask; null at the end.
  QXPtr<QXPDFOperator> nextOperator(uint32_t mask) const;
  // Views that follow the interpreter's state; valid while this object lives.
  QXPDFGraphicState getGraphicState() const;
  QXPDFTextState getTextState() const;
  // The path-construction operators since the last painting operator.
  const std::vector<QXPtr<QXPDFOperator>>& getPath() const;
  // The page's content bytes (the streams of a /Contents array joined); null for every
  // other source.
  QXPtr<QXPDFBuffer> getResultStream() const;

  QXPDFContentImpl* getImpl() const { return impl_.get(); }

private:
  friend class QXPDFContentFactory;
  explicit QXPDFContent(QXPDFContentImpl* impl);
  std::unique_ptr<QXPDFContentImpl> impl_;
};

// Where contents come from: the page facade, the reading context and the readers that
// play forms, patterns and buffers create them here.
class QXPDFContentFactory {
public:
  // The page's /Contents. The flags are OR-ed into *pageFlags while the content lives.
  static QXPtr<QXPDFContent> forPage(QXPDFPageImpl* context, uint32_t flags, uint32_t* pageFlags = nullptr);
  // A form's content, starting from the parent's state (with the form matrix) when given.
  static QXPtr<QXPDFContent> forForm(QXPDFPageImpl* context, QXPDFFormImpl* form,
                                     const QXPDFContent* parent = nullptr);
  static QXPtr<QXPDFContent> forPattern(QXPDFPageImpl* context, QXPDFPatternImpl* pattern);
  // Bytes of content under the page's resources; with initialColors the colours start
  // as "no RGB value".
  static QXPtr<QXPDFContent> forBuffer(QXPDFPageImpl* context, const QXPtr<QXPDFBuffer>& buffer,
                                       bool initialColors);
  // A Type 3 glyph procedure under the font's resources.
  static QXPtr<QXPDFContent> forType3Glyph(QXPDFPageImpl* context, QXPDFFontType3* font, const std::string& glyph);
  // The first appearance stream of the kind (N, R or D) of an annotation.
  static QXPtr<QXPDFContent> forAnnotation(QXPDFPageImpl* context, QXPDFAnnotation* annotation, QXPDFName kind);
  // The content of operators built outside any content.
  static QXPtr<QXPDFContent> empty();

private:
  static QXPtr<QXPDFContent> overBuffer(QXPDFPageImpl* context, const QXPtr<QXPDFBuffer>& data,
                                        const QXPtr<QXPDFObjectDictionary>& resources, bool push,
                                        QXPDFContentImpl*& implOut);
};

class QXPDFContentImpl : public QXPDFContentSource {
public:
  using OperatorPtr = QXPtr<QXPDFOperator>;

  QXPDFContentImpl(QXPDFPageImpl* context, uint32_t flags);
  ~QXPDFContentImpl() override;

  // The category-filter loop and the dispatcher below it.
  OperatorPtr next(uint32_t mask);
  OperatorPtr readOperator(uint32_t mask);
  // Ends the reading for good and lets go of the context: what was pushed on its
  // resource stack is popped, and no later call reaches it. The states stay readable, so
  // the content may outlive its context (a played /DA kept by an annotation).
  void detachContext();
  // Decodes the images built here that someone else still holds, and lets go of the rest.
  void settleHeldImages();
  bool nextContentPart(const unsigned char*& data, int32_t& length) override;
  QXPtr<QXPDFBuffer> getResultStream();

  bool saveGraphicState();
  bool restoreGraphicState();
  // The transfer list in force: the current one, else the innermost saved one not empty.
  const std::vector<QXPtr<QXPDFFunction>>* getTransferFunctions() const;

  // Fonts: how the layout reaches the metrics of the font in force (by default the font
  // itself; tests put fixed metrics in).
  using GlyphMetricsProvider = std::function<const QXPDFGlyphMetrics*(QXPDFFont* font)>;
  void setGlyphMetricsProvider(GlyphMetricsProvider p) { metrics_ = std::move(p); }
  const QXPDFGlyphMetrics* currentMetrics() const;

  // State read by the views and the operators.
  QXPDFPageImpl* context = nullptr;
  uint32_t flags = 0;
  uint32_t* pageFlags = nullptr;
  QXPDFObjectPtr contents;
  int32_t streamCount = 0;
  QXPtr<QXPDFBuffer> buffer;
  uint32_t positionPrefix = 0;
  int32_t streamIndex = 0;
  std::unique_ptr<QXPDFLexer> lexer;
  std::unique_ptr<QXPDFParser> parser;
  QXPDFGraphicStateImpl state;
  std::vector<QXPDFGraphicStateImpl> stack;
  // The document's Helvetica that stands in for fonts the resources lack, asked once.
  QXPtr<QXPDFFont> standInFont;
  // Saved states are copied up to this depth; deeper q are counted (and their Q undo
  // nothing), so a content of a million q takes bounded memory.
  static constexpr size_t MAX_SAVED_STATES = 4096;
  int64_t uncopiedSaves = 0;
  std::vector<OperatorPtr> path;
  OperatorPtr current;
  QXPDFTextStateImpl text;
  bool inText = false;
  QXPtr<QXPDFObjectArray> pendingArray;
  int32_t pendingIndex = 0;
  int32_t pendingOffset = 0;
  int64_t compatibilityDepth = 0;
  int64_t markedDepth = 0;
  int32_t inlineMark = -1;
  bool pushedResources = false;
  std::map<uint32_t, QXPtr<QXPDFOperatorXObjectImage>> imageCache;
  bool ended = false;
  bool partGiven = false;
  // What the content reads through (the page of its context), kept alive with it.
  QXPtr<QXRCObject> owner;
  int imageCount = 0;

private:
  // Operators of numbers that nobody holds any more, kept for the next ones of their class.
  enum SpareKind { SpareMove, SpareLine, SpareBezier1, SpareBezier2, SpareBezier3, SpareRectangle, SpareMatrix,
                   SpareKinds };
  static constexpr size_t MAX_SPARES = 64;
  std::vector<OperatorPtr> spares_[SpareKinds];
  // Lets go of the operator, keeping it as a spare when it was the last holder.
  void recycle(OperatorPtr& op);
  template <class Op, class... Args>
  OperatorPtr reuse(SpareKind kind, Args... args);

  // handled is false for a keyword that names no operator (it becomes an operand).
  OperatorPtr build(QXPDFNameEnum keyword, uint32_t mask, int32_t offset, bool& handled);
  OperatorPtr buildOperand(QXPDFNameEnum keyword, uint32_t mask, int32_t offset, bool& handled);
  OperatorPtr buildText(QXPDFNameEnum keyword, uint32_t mask, int32_t offset);
  OperatorPtr buildTJ(uint32_t mask, int32_t offset);
  OperatorPtr buildColor(QXPDFNameEnum keyword, uint32_t mask, int32_t offset);
  OperatorPtr buildExtGState(const QXName& name, uint32_t mask);
  OperatorPtr buildFont(const QXName& name, float size, uint32_t mask);
  OperatorPtr buildShading(const QXName& name, uint32_t mask);
  OperatorPtr buildXObject(const QXName& name, uint32_t mask);
  OperatorPtr buildMarked(QXPDFNameEnum keyword, uint32_t mask, int32_t offset);
  OperatorPtr buildInlineImageData(uint32_t mask, int32_t offset);
  void readInlineEntries(QXPDFOperatorInlineImageData& image, std::vector<QXPDFName>& filters,
                         std::vector<QXPDFObjectPtr>& decodeParms);
  // The end of inline-image data from the start: the offset of its "EI", or -1; dataEnd
  // is where the data stop (before "EI", or after the declared length). An "EI" is looked
  // for from `from` on (ASCII85 data end at their end marker, and an "EI" inside is data).
  int32_t findInlineImageEnd(int32_t start, int64_t declaredLength, int32_t& dataEnd, int32_t from = -1);
  QXPDFObjectPtr expandAbbreviations(const QXPDFObjectPtr& object);
  // Text showing: the font and text-object checks, then the operator when asked for.
  bool requireText(QXPDFNameEnum keyword, int32_t offset);
  void requireFont(QXPDFNameEnum keyword, int32_t offset);
  void nextLine();
  void endOfContent();
  int32_t warn(int32_t code, int32_t offset, QXPDFName a, QXPDFName b = QXPDFName());
  int32_t warnAt(int32_t code, int32_t position, QXPDFName a);
  int32_t warnAt(int32_t code, int32_t position, const QXName& a);
  QXPDFReporter* reporter() const;

  GlyphMetricsProvider metrics_;
  // The font in force seen through the metrics interface.
  struct FontMetrics : QXPDFGlyphMetrics {
    QXPDFFont* font = nullptr;
    bool isVertical() const override;
    float getGlyphWidth(const std::string& string, size_t& index) const override;
    float getGlyphWidthV(const std::string& string, size_t& index, float& vx, float& vy) const override;
  };
  mutable FontMetrics fontMetrics_;
};

// The operators without operands, one instance each for the whole process.
const QXPtr<QXPDFOperator>& sharedOperator(QXPDFNameEnum keyword);

}  // namespace QXPDFNS
