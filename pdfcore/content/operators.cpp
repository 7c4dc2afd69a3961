// Operator objects: their owned references, glyph layout and the shared instances.
#include <map>
#include <mutex>

#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfshading.h"

namespace QXPDFNS {

// Holds the working parts of the operator objects that a content stream is turned into. The font,
// colour and shading operators keep what they were built with, the image operators pass questions
// on to an implementation object that masks can share, and the text operator turns its string into
// glyph records using the current text state. Operators that carry no operands exist once for the
// whole process, in a table that sharedOperator looks up by keyword.
QXPDFOperatorTextFont::QXPDFOperatorTextFont(const QXName& name, float size, QXPDFFont* font)
    : name_(name), size_(size), font_(font) {}
QXPDFOperatorTextFont::~QXPDFOperatorTextFont() = default;

QXPDFOperatorSetColorStroke::QXPDFOperatorSetColorStroke(QXPDFName family, QXPDFColor* color)
    : family_(family), color_(color) {}
QXPDFOperatorSetColorStroke::~QXPDFOperatorSetColorStroke() = default;

QXPDFOperatorShadingPattern::QXPDFOperatorShadingPattern(QXPDFShading* shading) : shading_(shading) {}
QXPDFOperatorShadingPattern::~QXPDFOperatorShadingPattern() = default;
// The cast relies on the constructor, which takes nothing but a QXPDFShading. Other code that sets
// shading_ must keep to that type.
QXPDFShading* QXPDFOperatorShadingPattern::getShading() const {
  return static_cast<QXPDFShading*>(shading_.get());
}

// The raw object is what is stored; the wrapper is made on request, and an operator without a
// property gives null.
QXPtr<QXPDFObject> QXPDFOperatorMarkedContentProperty::getProperty() {
  return property_ ? QXPDFObject::create(QXPDFObjectPtr(property_.get())) : nullptr;
}

// The implementation exists from the start, so readInlineEntries can fill it at once and the
// methods below need no null check.
QXPDFOperatorInlineImageData::QXPDFOperatorInlineImageData() : impl_(new QXPDFOperatorXObjectImageImpl) {}
QXPDFOperatorInlineImageData::~QXPDFOperatorInlineImageData() = default;
// No settle call is needed on this path: buildInlineImageData runs makeResultStream before it
// hands the operator out.
QXPDFBuffer* QXPDFOperatorInlineImageData::getStream() const { return impl_->getResultStream(); }
int QXPDFOperatorInlineImageData::getResultStreamType() const { return impl_->getResultStreamType(); }
QXPDFBuffer* QXPDFOperatorInlineImageData::getJpegStream() const { return impl_->getJpegStream(); }
bool QXPDFOperatorInlineImageData::isStencilMask() const { return impl_->isStencilMask(); }

QXPDFOperatorXObjectImage::QXPDFOperatorXObjectImage() : impl_(new QXPDFOperatorXObjectImageImpl) {}
// Wraps an implementation that already exists. The mask getters use it, so a mask operator shares
// its data with the image it belongs to instead of copying them.
QXPDFOperatorXObjectImage::QXPDFOperatorXObjectImage(std::shared_ptr<QXPDFOperatorXObjectImageImpl> impl)
    : impl_(std::move(impl)) {}
QXPtr<QXPDFOperatorXObjectImage> QXPDFOperatorXObjectImage::getExplicitMask() {
  // The wrapper is made at the first call and kept, so later calls give the same object. An image
  // without such a mask gives null each time.
  if (!explicitMask_ && impl_->explicitMask) explicitMask_ = new QXPDFOperatorXObjectImage(impl_->explicitMask);
  return explicitMask_;
}
QXPtr<QXPDFOperatorXObjectImage> QXPDFOperatorXObjectImage::getSoftMask() {
  if (!softMask_ && impl_->softMask) softMask_ = new QXPDFOperatorXObjectImage(impl_->softMask);
  return softMask_;
}
QXPDFOperatorXObjectImage::~QXPDFOperatorXObjectImage() = default;
QXPDFObjectIdPair QXPDFOperatorXObjectImage::getImageObjectId() {
  return QXPDFObjectIdPair(impl_->objectNumber, impl_->generation);
}
int QXPDFOperatorXObjectImage::getWidth() const { return impl_->getWidth(); }
int QXPDFOperatorXObjectImage::getHeight() const { return impl_->getHeight(); }
int QXPDFOperatorXObjectImage::getBitsPerComponent() const { return impl_->getBitsPerComponent(); }
QXPDFColorSpace QXPDFOperatorXObjectImage::getColorSpace() {
  // The colour space is read after settle has run, and so are the stream type and the JPEG stream.
  // Width, height, bit depth and filters are answered without it.
  impl_->settle();
  return impl_->getColorSpace();
}
const std::vector<QXPDFName>* QXPDFOperatorXObjectImage::getFilters() const { return impl_->getFilters(); }
QXPDFBuffer* QXPDFOperatorXObjectImage::getStream() const { return impl_->getResultStream(); }
int QXPDFOperatorXObjectImage::getResultStreamType() const {
  impl_->settle();
  return impl_->getResultStreamType();
}
QXPDFBuffer* QXPDFOperatorXObjectImage::getJpegStream() const {
  impl_->settle();
  return impl_->getJpegStream();
}
bool QXPDFOperatorXObjectImage::isStencilMask() const {
  // An image not marked as a mask gets its answer without settling, which spares that work for
  // ordinary images.
  if (impl_->imageMask) impl_->settle();
  return impl_->isStencilMask();
}
// Asks the implementation and not softMask_, which stays empty until getSoftMask is first called.
bool QXPDFOperatorXObjectImage::hasSoftMask() const { return impl_->softMask != nullptr; }
bool QXPDFOperatorXObjectImage::hasExplicitMask() const { return impl_->explicitMask != nullptr; }

QXPDFOperatorXObjectForm::QXPDFOperatorXObjectForm() : form_(new QXPDFForm) {}
QXPDFOperatorXObjectForm::~QXPDFOperatorXObjectForm() = default;
const QXPDFRect& QXPDFOperatorXObjectForm::getBBox() const { return form_->getBBox(); }
const QXTransMatrix& QXPDFOperatorXObjectForm::getMatrix() const { return form_->getMatrix(); }

// The bytes are copied, so the operator does not depend on the parser's string object; a null
// string shows nothing.
QXPDFOperatorShowText::QXPDFOperatorShowText(const QXPDFObjectString* string)
    : string_(string ? string->value : std::string()) {}

// Cuts the string into codes and gives each a record with its width and the spacing after it, both
// in thousandths of the font size; the result is their sum. At size 10 a character spacing of 2 is
// recorded as 2 * 1000 / 10 = 200, so a glyph 500 wide advances by 700. In a vertical font the
// same spacing is recorded as -200.
float QXPDFOperatorShowText::layoutGlyphs(const std::string& string, const QXPDFGlyphMetrics* metrics,
                                          float charSpacing, float wordSpacing, float fontSize,
                                          std::vector<GlyphPosition>& out) {
  out.clear();
  const bool vertical = metrics && metrics->isVertical();
  // Spacings are in text space; the records count thousandths of it per unit of size.
  // With a size of 0 nothing is shown, so nothing advances either.
  const float toGlyph = fontSize != 0 ? 1000.0f / fontSize : 0.0f;
  float total = 0;
  size_t index = 0;
  while (index < string.size()) {
    GlyphPosition g;
    const size_t start = index;
    // Without metrics each byte is a code of its own, and its width stays as the new record has
    // it.
    if (!metrics) {
      ++index;
    } else if (vertical) {
      // The font moves index past the code it has read, so codes may be of different lengths.
      g.width = metrics->getGlyphWidthV(string, index, g.vx, g.vy);
    } else {
      g.width = metrics->getGlyphWidth(string, index);
    }
    // A font must consume; one that does not is stepped past the byte.
    if (index <= start) index = start + 1;
    // A code cut off by the end of the string is shortened to the bytes that exist. If a font
    // takes two bytes and one is left, codeLength becomes 1.
    if (index > string.size()) index = string.size();
    g.codeLength = static_cast<int32_t>(index - start);
    // The records are still made at size 0, so the code count stays right while the total is 0.
    if (fontSize == 0) g.width = 0;
    total += g.width;
    float spacing = charSpacing;
    // Word spacing goes with the single-byte code 32. A longer code that contains this byte does
    // not get it.
    if (g.codeLength == 1 && static_cast<unsigned char>(string[start]) == 32) spacing += wordSpacing;
    spacing *= toGlyph;
    if (vertical) spacing = -spacing;
    g.spacing = spacing;
    total += spacing;
    out.push_back(g);
  }
  return total;
}

// Reads the spacings and size from the content's current state, so it has to be called while that
// state is the one of this text. The content is needed even if a font is passed. A second call
// replaces the stored glyphs and total.
float QXPDFOperatorShowText::makeGlyphPosition(QXPDFContentImpl* content, const QXPDFGlyphMetrics* font) {
  const QXPDFGlyphMetrics* metrics = font ? font : content->currentMetrics();
  const auto& ts = content->state.textState;
  total_ = layoutGlyphs(string_, metrics, ts.charSpacing, ts.wordSpacing, ts.fontSize, glyphs_);
  return total_;
}

// The reverse of expandAbbreviations, with the same eleven pairs, so a change to one table belongs
// in the other too. A name without a short form gives an empty QXName.
QXName QXPDFOperatorInlineImageData::getAbbreviation(QXPDFName name) {
  switch (static_cast<QXPDFNameEnum>(name)) {
    case QXPDFN_ASCII85Decode: return QXPDFName::toQXName(QXPDFN_A85);
    case QXPDFN_ASCIIHexDecode: return QXPDFName::toQXName(QXPDFN_AHx);
    case QXPDFN_CCITTFaxDecode: return QXPDFName::toQXName(QXPDFN_CCF);
    case QXPDFN_DCTDecode: return QXPDFName::toQXName(QXPDFN_DCT);
    case QXPDFN_FlateDecode: return QXPDFName::toQXName(QXPDFN_Fl);
    case QXPDFN_LZWDecode: return QXPDFName::toQXName(QXPDFN_LZW);
    case QXPDFN_RunLengthDecode: return QXPDFName::toQXName(QXPDFN_RL);
    case QXPDFN_DeviceCMYK: return QXPDFName::toQXName(QXPDFN_CMYK);
    case QXPDFN_DeviceGray: return QXPDFName::toQXName(QXPDFN_G);
    case QXPDFN_DeviceRGB: return QXPDFName::toQXName(QXPDFN_RGB);
    case QXPDFN_Indexed: return QXPDFName::toQXName(QXPDFN_I);
    default: return QXName();
  }
}

namespace operators {

// One instance serves all content streams, so an operator with operands of its own has no place
// here.
struct SharedOperators {
  // The operators in a list, found by a keyword's place in it (0: none, the Nop).
  std::vector<QXPtr<QXPDFOperator>> list;
  // Zero-filled, which makes keywords without an entry point at the Nop. A slot is one byte wide,
  // so the list may not grow beyond 256 entries.
  uint8_t slot[QXPDFName::COUNT] = {};
  QXPtr<QXPDFOperator> nop{new QXPDFOperatorNop};
  SharedOperators() {
    // Must go in first, as place 0 is what the untouched slots mean.
    list.push_back(nop);
    auto add = [&](QXPDFOperator* op) {
      // The size before the push is the place the operator is about to get: the first one added
      // gets 1.
      slot[static_cast<QXPDFNameEnum>(op->getOperator())] = static_cast<uint8_t>(list.size());
      list.push_back(op);
    };
    add(new QXPDFOperatorSaveState);
    add(new QXPDFOperatorRestoreState);
    add(new QXPDFOperatorCloseSubpath);
    add(new QXPDFOperatorStrokePath);
    add(new QXPDFOperatorCloseStrokePath);
    add(new QXPDFOperatorFillPath);
    add(new QXPDFOperatorFillPathEvenOdd);
    add(new QXPDFOperatorFillStrokePath);
    add(new QXPDFOperatorFillStrokePathEvenOdd);
    add(new QXPDFOperatorCloseFillStrokePath);
    add(new QXPDFOperatorCloseFillStrokePathEvenOdd);
    add(new QXPDFOperatorEndPath);
    add(new QXPDFOperatorModifyClippingPath);
    add(new QXPDFOperatorModifyClippingPathEvenOdd);
    add(new QXPDFOperatorBeginText);
    add(new QXPDFOperatorEndText);
    add(new QXPDFOperatorMoveNextLine0);
    add(new QXPDFOperatorBeginCompatibilitySection);
    add(new QXPDFOperatorEndCompatibilitySection);
    add(new QXPDFOperatorEndMarkedContent);
    add(new QXPDFOperatorBeginInlineImage);
    add(new QXPDFOperatorEndInlineImage);
    // Both spellings fill the path with one shared object. This has to follow the add calls, which
    // set the slot for f.
    slot[QXPDFN_F] = slot[QXPDFN_f];
  }
};

const SharedOperators& shared() {
  // Set up once, also if several threads arrive together, and never deleted, so references into
  // the list hold until the process ends.
  static const SharedOperators* s = new SharedOperators;
  return *s;
}

}  // namespace operators

using namespace operators;

const QXPtr<QXPDFOperator>& sharedOperator(QXPDFNameEnum keyword) {
  const SharedOperators& s = shared();
  // The range is tested before slot is indexed. A keyword out of range gives the Nop, so callers
  // do not have to expect a null operator.
  return keyword >= 0 && keyword < QXPDFName::COUNT ? s.list[s.slot[keyword]] : s.nop;
}

}  // namespace QXPDFNS
