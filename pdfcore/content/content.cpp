// The content interpreter: sources, the category-filter loop, the operator reader and
// the builders of every keyword.
#include <algorithm>
#include <cmath>

#include "pdfcore/qxpdfcolouroperators.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfshading.h"
#include "content_util.h"

namespace QXPDFNS {

using QXCommonNS::QXTransMatrix;
using OperatorPtr = QXPDFContentImpl::OperatorPtr;

namespace interpreter {

using content_util::familyOf;

// Turns page, form, pattern and plain-buffer content into a sequence of operators, handed out one
// per call and filtered by a category mask. A factory method builds the content, its lexer and its
// parser; next() then loops over readOperator(), which takes words from the parser and passes
// keywords to build() and the builders it calls. Operators act on the shared graphic and text
// state as they are read, and the mask decides mainly which of them reach the caller. Operands
// wait on the parser's stack until a keyword pops them. The context supplies resources, fonts and
// the reporter, so it has to outlive the content or be let go through detachContext().
constexpr uint32_t kPathBits = QXPDFOperator::PathConstruction | QXPDFOperator::PathPainting |
                               QXPDFOperator::ClippingPaths;

// Stands for "read and dealt with, nothing to deliver": readOperator() skips operators of category
// 0 and reads on. Null is different, since buildTJ() uses it to say that its array is finished.
const OperatorPtr& nop() { return sharedOperator(QXPDFN_empty); }

// Used as the left factor of a multiply, so that the shift is measured in the units of the matrix
// on the right.
QXTransMatrix translation(float tx, float ty) { return QXTransMatrix(1, 0, 0, 1, tx, ty); }

bool isRegular(int c) { return QXPDFLexer::charClass(c) == 2; }

}  // namespace interpreter

using namespace interpreter;

// ---------------------------------------------------------------- the content object

QXPDFContent::QXPDFContent(QXPDFContentImpl* impl) : impl_(impl) {}
QXPDFContent::~QXPDFContent() = default;

QXPtr<QXPDFOperator> QXPDFContent::nextOperator(uint32_t mask) const { return impl_->next(mask); }
QXPDFGraphicState QXPDFContent::getGraphicState() const { return QXPDFGraphicState(&impl_->state); }
QXPDFTextState QXPDFContent::getTextState() const { return QXPDFTextState(&impl_->text); }
// The reference is to the live vector. After a painting operator the path is still complete, but
// the following nextOperator() call empties it, so a caller that needs it longer has to copy it
// first.
const std::vector<QXPtr<QXPDFOperator>>& QXPDFContent::getPath() const { return impl_->path; }
QXPtr<QXPDFBuffer> QXPDFContent::getResultStream() const { return impl_->getResultStream(); }

// With no context there is no parser either, so nextOperator() gives null from the first call.
QXPtr<QXPDFContent> QXPDFContentFactory::empty() { return new QXPDFContent(new QXPDFContentImpl(nullptr, 0)); }

// Opens only the first content stream; the later elements of an array are fetched by
// nextContentPart() as reading reaches them. On each early return the content is valid but has no
// parser, so it delivers no operators.
QXPtr<QXPDFContent> QXPDFContentFactory::forPage(QXPDFPageImpl* context, uint32_t flags, uint32_t* pageFlags) {
  auto* impl = new QXPDFContentImpl(context, flags);
  QXPtr<QXPDFContent> content(new QXPDFContent(impl));
  if (!context) return content;
  if (pageFlags) {
    // The pointer is kept, because the destructor clears these bits again. The flags word must
    // therefore live at least as long as the content.
    impl->pageFlags = pageFlags;
    *pageFlags |= flags;
  }
  const QXPtr<QXPDFObjectDictionary>& page = context->getPageDictionary();
  QXPDFObjectPtr contents = page ? context->getDictionaryValue(page, QXPDFN_Contents) : nullptr;
  if (!contents || contents->isNull()) return content;
  QXPDFObjectPtr first;
  if (contents->isStream()) {
    impl->streamCount = 1;
    first = contents;
  } else if (contents->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(contents.get());
    if (a->size() == 0) return content;
    impl->streamCount = a->size();
    first = context->getArrayElement(a, 0);
    if (!first || !first->isStream()) {
      context->reportError(1047, first ? static_cast<int32_t>(first->getPosition()) : 0);
      // No parser is made, so no operators come from this page, yet contents is kept:
      // getResultStream() can still join whatever streams the array does hold.
      impl->streamCount = 0;
      impl->contents = contents;
      return content;
    }
  } else {
    // Neither a stream nor an array: the page has no content to read.
    if (QXPDFReporter* r = context->getReporter())
      r->reportError(1067, static_cast<int32_t>(page->getPosition()), QXPDFName(QXPDFN_Contents));
    return content;
  }
  impl->contents = contents;
  auto* s = static_cast<QXPDFObjectStream*>(first.get());
  QXPDFBuffer* data = s->getDecodedStream(context);
  // A stream without decoded data becomes an empty buffer instead of ending the page, so that
  // reading can go on to the next array element.
  impl->buffer = data ? QXPtr<QXPDFBuffer>(data) : QXPtr<QXPDFBuffer>(new QXPDFBuffer());
  // Offsets from the parser count within one stream. This prefix travels with them in warn() so
  // that a report can tell which stream is meant, and nextContentPart() changes it with every new
  // stream.
  impl->positionPrefix = s->getPosition();
  impl->lexer.reset(new QXPDFLexer(impl));
  // The parser holds a bare pointer to the lexer, so the lexer is made first and, in the
  // destructor and detachContext(), released last.
  impl->parser.reset(new QXPDFParser(context, impl->lexer.get()));
  impl->parser->setMode(QXPDFParser::CONTENT_MODE);
  return content;
}

// A content over one buffer of bytes under pushed resources.
QXPtr<QXPDFContent> QXPDFContentFactory::overBuffer(QXPDFPageImpl* context, const QXPtr<QXPDFBuffer>& data,
                               const QXPtr<QXPDFObjectDictionary>& resources, bool push,
                               QXPDFContentImpl*& implOut) {
  auto* impl = new QXPDFContentImpl(context, 0);
  // A borrowed pointer for the calling factory, which uses it to adjust the state; the content
  // made on the next line is the owner. It is set before the early returns, so callers can use it
  // whatever the data are.
  implOut = impl;
  QXPtr<QXPDFContent> content(new QXPDFContent(impl));
  if (!context) return content;
  if (push) {
    // Done before the test for empty data, and recorded in pushedResources, so that one push is
    // matched by one pop even when there is nothing to read.
    context->pushResources(resources);
    impl->pushedResources = true;
  }
  if (!data || data->size() == 0) return content;
  impl->buffer = data;
  impl->streamCount = 1;
  impl->lexer.reset(new QXPDFLexer(impl));
  impl->parser.reset(new QXPDFParser(context, impl->lexer.get()));
  impl->parser->setMode(QXPDFParser::CONTENT_MODE);
  return content;
}

// The form's bytes are read under the form's own resources. With a parent, the graphic state is
// copied as it stands at this moment, so later changes in the parent do not reach the form, nor
// the form's changes the parent.
QXPtr<QXPDFContent> QXPDFContentFactory::forForm(QXPDFPageImpl* context, QXPDFFormImpl* form,
                                                 const QXPDFContent* parent) {
  QXPDFContentImpl* impl = nullptr;
  if (!form) return overBuffer(nullptr, nullptr, nullptr, false, impl);
  QXPtr<QXPDFContent> content = overBuffer(context, form->stream, form->resources, true, impl);
  if (parent && parent->getImpl()) {
    impl->state = parent->getImpl()->state;
    // The form matrix goes on the left, so it applies before the parent's matrix. With a form
    // matrix that shifts by 10 in x and a parent that scales by 2, the form's origin lands at x =
    // 20.
    impl->state.ctm = QXTransMatrix::multiply(form->matrix, impl->state.ctm);
    // Alpha, blend mode and soft mask restart at their initial values while the rest of the state
    // is inherited. Under a parent alpha of 0.5, the form's operators begin with 1.
    impl->state.alphaConstant = {1.0f, 1.0f};
    impl->state.alphaSource = false;
    impl->state.blendMode.assign(1, QXPDFName(QXPDFN_Normal));
    impl->state.softMask = nullptr;
  }
  impl->positionPrefix = 0;
  return content;
}

QXPtr<QXPDFContent> QXPDFContentFactory::forPattern(QXPDFPageImpl* context, QXPDFPatternImpl* pattern) {
  QXPDFContentImpl* impl = nullptr;
  if (!pattern) return overBuffer(nullptr, nullptr, nullptr, false, impl);
  return overBuffer(context, pattern->content, pattern->resources, true, impl);
}

// Runs loose bytes under the page's own resources. They are pushed even though they belong to the
// page, so that lookups start from them and not from whatever was pushed last.
QXPtr<QXPDFContent> QXPDFContentFactory::forBuffer(QXPDFPageImpl* context, const QXPtr<QXPDFBuffer>& buffer,
                                                   bool initialColors) {
  QXPDFContentImpl* impl = nullptr;
  QXPtr<QXPDFContent> content =
      overBuffer(context, buffer, context ? context->getPageResources() : nullptr, context != nullptr, impl);
  if (initialColors) impl->state.setInitialColors();
  return content;
}

// ---------------------------------------------------------------- the interpreter

namespace interpreter {

// Matches the plain function signature that setPatternReader() takes, and hands the pattern on as
// its base class. This keeps the colour code free of any direct call to the pattern reader.
QXPtr<QXRCObject> readPatternObject(QXPDFPageImpl* context, const QXPDFObjectPtr& object) {
  return QXPtr<QXRCObject>(QXPDFPattern::read(context, object).get());
}

}  // namespace interpreter

// The registration sits in the initializer of a function-local static, so it runs once, when the
// first content is constructed, and not again for later ones. The cast to void only keeps the
// unused variable from raising a warning.
QXPDFContentImpl::QXPDFContentImpl(QXPDFPageImpl* c, uint32_t f) : context(c), flags(f) {
  // Pattern colours get their pattern from the pattern reader here.
  static const bool registered = (setPatternReader(&interpreter::readPatternObject), true);
  (void)registered;
}

// The order matters. Held images are decoded while the context and the pushed resources are still
// there, then the resources are popped, and the parser goes before the lexer it points to. After
// detachContext() the context is null, so nothing is popped twice.
QXPDFContentImpl::~QXPDFContentImpl() {
  settleHeldImages();
  if (pageFlags) *pageFlags &= ~flags;
  if (pushedResources && context) context->popResources();
  parser.reset();
  lexer.reset();
}

// Images are decoded when their data are first asked for, through the context: those that
// someone still holds are decoded before the context may go; the others go undecoded.
void QXPDFContentImpl::settleHeldImages() {
  if (!context) return;
  // The cache itself accounts for one reference, so a count above 1 means that a caller, or
  // current, also has the image. An image drawn once and dropped has a count of 1 and costs no
  // decoding here.
  for (auto& entry : imageCache)
    if (entry.second && entry.second->getRefCount() > 1) entry.second->impl_->settle();
  imageCache.clear();
}

// Cuts the content loose from a context that is about to go. Reading stops for good, since next()
// gives null without a parser, but the graphic state, the text state and the collected path stay
// readable. The context is cleared last because the steps before it still use it.
void QXPDFContentImpl::detachContext() {
  settleHeldImages();
  if (pushedResources && context) context->popResources();
  // Cleared so that the destructor does not pop a second time.
  pushedResources = false;
  parser.reset();
  lexer.reset();
  contents = nullptr;
  pendingArray = nullptr;
  ended = true;
  context = nullptr;
}

QXPDFReporter* QXPDFContentImpl::reporter() const { return context ? context->getReporter() : nullptr; }

// For problems at a place in the content: the offset is relative to the current stream, and
// positionPrefix goes with it. Without a reporter the code is simply returned and reading goes on.
int32_t QXPDFContentImpl::warn(int32_t code, int32_t offset, QXPDFName a, QXPDFName b) {
  QXPDFReporter* r = reporter();
  if (!r) return code;
  return r->reportError(code, static_cast<int32_t>(positionPrefix), offset, a, b);
}

// For problems in an object, such as a resource dictionary, whose position stands on its own; the
// stream prefix is left out here.
int32_t QXPDFContentImpl::warnAt(int32_t code, int32_t position, QXPDFName a) {
  QXPDFReporter* r = reporter();
  return r ? r->reportError(code, position, a) : code;
}

int32_t QXPDFContentImpl::warnAt(int32_t code, int32_t position, const QXName& a) {
  QXPDFReporter* r = reporter();
  return r ? r->reportError(code, position, a) : code;
}

// A metrics_ hook, when set, takes precedence and is asked even when no font is selected.
// Otherwise one member object is reused for whichever font is current, so the returned pointer
// describes that font only until the next call. The result is null without a font, and callers
// then treat the text as horizontal.
const QXPDFGlyphMetrics* QXPDFContentImpl::currentMetrics() const {
  if (metrics_) return metrics_(state.textState.font.get());
  if (!state.textState.font) return nullptr;
  fontMetrics_.font = state.textState.font.get();
  return &fontMetrics_;
}

bool QXPDFContentImpl::FontMetrics::isVertical() const { return font->isVertical(); }

// Bridges two index types: the font advances an int, the interface a size_t. The index is both
// input and output, so the moved position has to be copied back or the caller would measure the
// same glyph again.
float QXPDFContentImpl::FontMetrics::getGlyphWidth(const std::string& string, size_t& index) const {
  int position = static_cast<int>(index);
  const float w = font->getGlyphWidth(string, position);
  index = static_cast<size_t>(position);
  return w;
}

float QXPDFContentImpl::FontMetrics::getGlyphWidthV(const std::string& string, size_t& index, float& vx,
                                                    float& vy) const {
  int position = static_cast<int>(index);
  const float w = font->getGlyphWidthV(string, position, vx, vy);
  index = static_cast<size_t>(position);
  return w;
}

// Supplies the bytes one stream at a time. The first call gives the buffer the factory prepared,
// and later ones step through the contents array: for three streams, calls one to three return
// true and the fourth returns false. A part may be empty and still return true, which keeps the
// streams after it reachable.
bool QXPDFContentImpl::nextContentPart(const unsigned char*& data, int32_t& length) {
  if (!partGiven) {
    partGiven = true;
  } else {
    // Gives up this object's hold on the previous part, so data pointers from the last call must
    // not be used after this one.
    buffer = nullptr;
    positionPrefix = 0;
    ++streamIndex;
    // A single stream, a form or a plain buffer ends here on the second call, as its contents are
    // not an array.
    if (streamIndex >= streamCount || !contents || !contents->isArray()) return false;
    QXPDFObjectPtr e = context->getArrayElement(static_cast<const QXPDFObjectArray*>(contents.get()), streamIndex);
    if (!e || !e->isStream()) {
      context->reportError(1047, e ? static_cast<int32_t>(e->getPosition()) : 0);
      // Shortens the count to the elements already read, so that further calls also stop at the
      // bound above and the same element is not reported again.
      streamCount = streamIndex;
      return false;
    }
    auto* s = static_cast<QXPDFObjectStream*>(e.get());
    QXPDFBuffer* b = s->getDecodedStream(context);
    buffer = b ? QXPtr<QXPDFBuffer>(b) : QXPtr<QXPDFBuffer>(new QXPDFBuffer());
    positionPrefix = s->getPosition();
  }
  data = buffer ? buffer->getBuffer() : nullptr;
  length = buffer ? buffer->size() : 0;
  return true;
}

// Gives the whole decoded content as one buffer, independent of how far next() has read. It
// returns null when there is no context or no contents object, as with forms and plain buffers.
// Unlike nextContentPart(), it passes over an element that is not a stream and goes on to the
// next.
QXPtr<QXPDFBuffer> QXPDFContentImpl::getResultStream() {
  if (!contents || !context) return nullptr;
  if (contents->isStream()) {
    QXPDFBuffer* b = static_cast<QXPDFObjectStream*>(contents.get())->getDecodedStream(context);
    return b ? QXPtr<QXPDFBuffer>(b) : QXPtr<QXPDFBuffer>(new QXPDFBuffer());
  }
  if (!contents->isArray()) return nullptr;
  const auto* a = static_cast<const QXPDFObjectArray*>(contents.get());
  std::vector<std::pair<QXPtr<QXPDFBuffer>, bool>> parts;
  int64_t total = 0;
  for (int i = 0; i < a->size(); ++i) {
    QXPDFObjectPtr e = context->getArrayElement(a, i);
    // What is not a stream adds nothing.
    if (!e || !e->isStream()) continue;
    QXPDFBuffer* b = static_cast<QXPDFObjectStream*>(e.get())->getDecodedStream(context);
    if (!b || b->size() == 0) continue;
    // A part ending inside a word gets a line break after it, so that its last word does not run
    // into the first of the next part. Joined directly, a part ending in "1" and one starting with
    // "2 w" would read as "12 w".
    const bool separate = isRegular(b->getBuffer()[b->size() - 1]);
    // The sum has to agree exactly with what the copy loop below writes. Parts of "0 g" and "0 G"
    // followed by a space give 3 + 2 and 4 bytes, so 9 in all.
    total += b->size() + (separate ? 2 : 0);
    parts.emplace_back(QXPtr<QXPDFBuffer>(b), separate);
  }
  // The sum is kept in 64 bits so that it cannot wrap before this test; the buffer size is an int.
  if (total > INT32_MAX) return nullptr;
  QXPtr<QXPDFBuffer> out(new QXPDFBuffer(static_cast<int>(total)));
  unsigned char* p = out->getBuffer();
  for (const auto& [b, separate] : parts) {
    std::copy(b->getBuffer(), b->getBuffer() + b->size(), p);
    p += b->size();
    if (separate) {
      *p++ = 13;
      *p++ = 10;
    }
  }
  return out;
}

bool QXPDFContentImpl::saveGraphicState() {
  // Beyond the limit, saves are counted but not copied, which bounds the memory that deeply nested
  // q operators can take. The state then in force simply carries on.
  if (stack.size() >= MAX_SAVED_STATES) {
    ++uncopiedSaves;
    return true;
  }
  stack.push_back(state);
  return true;
}

bool QXPDFContentImpl::restoreGraphicState() {
  // Uncopied saves are the innermost ones, so they are matched first. With two saves past the
  // limit, the first two Q operators only count down and the third restores a state from the
  // stack.
  if (uncopiedSaves > 0) {
    --uncopiedSaves;
    return true;
  }
  // False means a Q without its q; the state is left as it was and build() reports it.
  if (stack.empty()) return false;
  state = std::move(stack.back());
  stack.pop_back();
  return true;
}

// Looks in the current state first, then through the saved ones from the innermost outwards. The
// pointer leads into the live state or the stack, so the next operator that runs can invalidate
// it; buildXObject() copies the vector at once.
const std::vector<QXPtr<QXPDFFunction>>* QXPDFContentImpl::getTransferFunctions() const {
  if (!state.transferFunctions.empty()) return &state.transferFunctions;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (!it->transferFunctions.empty()) return &it->transferFunctions;
  return nullptr;
}

// First finishes the effects of the operator delivered last, then reads until one matches the
// mask. Because of that delay, a caller looking at the state between calls sees the path still
// filled after painting and the text matrix at the start of the shown string.
OperatorPtr QXPDFContentImpl::next(uint32_t mask) {
  if (!parser) return nullptr;
  uint32_t internal = mask;
  // A caller asking for any path category gets the path collected in full: asking only for
  // clipping still makes the builders produce the construction and painting operators, which the
  // mask test at the end then holds back.
  if (mask & kPathBits) internal |= QXPDFOperator::PathConstruction | QXPDFOperator::PathPainting;
  for (;;) {
    if (current) {
      if (current->isPathPaintingOperator()) {
        // The path's references go before current is recycled. An operator that the caller still
        // holds is not reused, only released here.
        for (OperatorPtr& op : path) recycle(op);
        path.clear();
      } else if (current->isTextShowingOperator()) {
        const auto* show = static_cast<const QXPDFOperatorShowText*>(current.get());
        const auto& ts = state.textState;
        // Widths are in thousandths of the font size. A total width of 1500 at size 12 with
        // horizontal scaling 0.5 gives 1500 * 12 / 1000 * 0.5 = 9. No other operator has run since
        // the string was shown, so the size and scaling are still the ones it was shown with.
        const float advance = show->getTotalWidth() * ts.fontSize / 1000.0f * ts.horizontalScaling;
        const QXPDFGlyphMetrics* m = currentMetrics();
        const QXTransMatrix t = m && m->isVertical() ? translation(0, -advance) : translation(advance, 0);
        // The shift is the left factor, so it is in text space and the text matrix scales and
        // rotates it. Only textMatrix moves; the line matrix keeps the start of the line for Td,
        // T* and the quote operators.
        text.textMatrix = QXTransMatrix::multiply(t, text.textMatrix);
      }
      recycle(current);
    }
    OperatorPtr op = readOperator(internal);
    if (!op) return nullptr;
    // Set before the mask test, so operators that are read but not delivered also go through the
    // block above on the next round. A painting operator nobody asked for still empties the path.
    current = op;
    if (op->isPathConstructionOperator()) path.push_back(op);
    if (op->checkOperatorCategory(mask)) return op;
  }
}

void QXPDFContentImpl::recycle(OperatorPtr& op) {
  // A count of 1 means this reference is the last one. If a caller kept the operator, overwriting
  // it later would change operands under the caller's hands, so it is only let go.
  if (op && op->getRefCount() == 1) {
    const unsigned id = op->getTypeID();
    // The order of this table has to follow the values of SpareKind: reuse() takes from the pile
    // by that number and casts without checking the class.
    const unsigned ids[SpareKinds] = {
        QXPDFOperatorMove::getStaticTypeID(),    QXPDFOperatorLine::getStaticTypeID(),
        QXPDFOperatorBezier1::getStaticTypeID(), QXPDFOperatorBezier2::getStaticTypeID(),
        QXPDFOperatorBezier3::getStaticTypeID(), QXPDFOperatorRectangle::getStaticTypeID(),
        QXPDFOperatorConcatenateMatrix::getStaticTypeID()};
    int kind = 0;
    while (kind < SpareKinds && ids[kind] != id) ++kind;
    // Full piles let the operator go, which limits how many a long path can leave behind.
    if (kind < SpareKinds && spares_[kind].size() < MAX_SPARES) {
      spares_[kind].push_back(std::move(op));
      return;
    }
  }
  op = nullptr;
}

// A spare of the class given its new operands, else a new operator.
template <class Op, class... Args>
OperatorPtr QXPDFContentImpl::reuse(SpareKind kind, Args... args) {
  // The cast below relies on recycle() having sorted each pile by exact type. The operands are
  // assigned over the old ones, so every field of the operator has to be covered by its
  // constructor and assignment, or values from its former use would remain.
  std::vector<OperatorPtr>& spares = spares_[kind];
  if (spares.empty()) return new Op(args...);
  OperatorPtr op = std::move(spares.back());
  spares.pop_back();
  static_cast<Op&>(*op) = Op(args...);
  return op;
}

// Reads until an operator of a category other than 0 turns up, or the content ends. It does not
// compare with the mask itself; the builders do that and answer with nop() for what was not asked.
OperatorPtr QXPDFContentImpl::readOperator(uint32_t mask) {
  for (;;) {
    // A TJ array is delivered a string at a time before anything else is read.
    while (pendingArray) {
      OperatorPtr op = buildTJ(mask, pendingOffset);
      if (op && op->getOperatorCategory() != 0) return op;
      // Null means the array is used up and ordinary reading resumes. A nop() with the array still
      // pending goes round again for the next string.
      if (!op) break;
    }
    if (ended) return nullptr;
    int32_t offset = 0;
    QXPDFNameEnum word = QXPDFN_empty;
    const QXPDFParser::Read read = parser->readOperand(offset, word);
    if (read == QXPDFParser::Read::Operand) continue;
    if (read == QXPDFParser::Read::End) {
      // Remembered so that calls after the end return null without reading, and without the
      // end-of-content reports being repeated.
      ended = true;
      // What is left on the stack stays there as objects.
      parser->settleNumbers();
      endOfContent();
      return nullptr;
    }
    QXPDFNameEnum kw = word;
    // Single-letter R and r are run as RG and rg, so "1 0 0 r" sets the same fill colour as "1 0 0
    // rg". Only strict checking mentions it.
    if (kw == QXPDFN_R || kw == QXPDFN_r) {
      const QXPDFNameEnum as = kw == QXPDFN_R ? QXPDFN_RG : QXPDFN_rg;
      if (context && context->isStrictChecking()) {
        if (QXPDFReporter* r = reporter()) r->reportError(2130, offset, QXPDFName(kw), QXPDFName(as));
      }
      kw = as;
    }
    bool handled = false;
    OperatorPtr op = build(kw, mask, offset, handled);
    if (!handled) {
      // A word this reader does not run stays on the stack as an operand.
      parser->pushObject(QXPDFObjectPtr(new QXPDFObjectKeyword(QXPDFName(word), static_cast<uint32_t>(offset))));
      continue;
    }
    if (op && op->getOperatorCategory() != 0) return op;
  }
}

// Reports what was opened and not closed: an inline image, a compatibility section or marked
// content, and then operands that no operator took. This happens only under strict checking, and
// it changes no state.
void QXPDFContentImpl::endOfContent() {
  if (!context || !context->isStrictChecking()) return;
  QXPDFReporter* r = reporter();
  if (!r) return;
  if (inlineMark >= 0) r->reportError(1105, lexer ? lexer->getPosition() : 0, QXPDFName(QXPDFN_EI));
  if (compatibilityDepth > 0) r->reportError(1105, lexer ? lexer->getPosition() : 0, QXPDFName(QXPDFN_EX));
  if (markedDepth > 0) r->reportError(1105, lexer ? lexer->getPosition() : 0, QXPDFName(QXPDFN_EMC));
  if (parser->getObjectCount() > 0) r->reportError(1099, 0, int64_t(parser->getObjectCount()), int64_t(0));
}

namespace interpreter {

// Operands taken off the stack, in content order.
// The numbers among them go back to the parser for the next ones read.
struct Operands {
  // The highest operand count in use, that of cm, Tm, c and d1. The constructor does not check n,
  // so a larger one would write past v.
  static constexpr int kMost = 6;
  QXPDFParser& parser;
  const int count;
  QXPDFObjectPtr v[kMost];
  Operands(QXPDFParser& p, int n) : parser(p), count(n) {
    // The stack gives the last operand first, so the array is filled from its end: for "10 20 m"
    // the 20 goes to v[1] and then the 10 to v[0].
    for (int i = n - 1; i >= 0; --i) v[i] = p.popObject();
  }
  ~Operands() {
    // Values have to be read before the Operands object goes out of scope, as its number objects
    // may be handed out again for later operands.
    for (int i = 0; i < count; ++i) parser.recycle(v[i]);
  }
  // A copy would give the same operands back to the parser a second time.
  Operands(const Operands&) = delete;
  Operands& operator=(const Operands&) = delete;
  // To be asked before f(), which dereferences its entry without a test.
  bool numbers() const {
    for (int i = 0; i < count; ++i)
      if (!v[i] || !v[i]->isNumber()) return false;
    return true;
  }
  float f(int i) const { return v[i]->getNumber(); }
  const QXPDFObjectPtr& operator[](int i) const { return v[i]; }
};

// The n number operands on top, lowest first, into out; false when the top n are not all
// numbers (what was popped is gone, as for any operator with bad operands). Numbers the
// parser kept without objects are read as they are.
bool popNumbers(QXPDFParser& p, int n, float* out) {
  // The quick way, taken only when the parser holds at least n numbers that have no objects yet.
  // Otherwise the operands are popped as objects and checked one by one. On failure, out is left
  // untouched.
  if (p.getNumberCount() >= n) {
    const QXPDFParser::Number* k = p.topNumbers(n);
    for (int i = 0; i < n; ++i) out[i] = k[i].value;
    p.dropNumbers(n);
    return true;
  }
  Operands o(p, n);
  if (!o.numbers()) return false;
  for (int i = 0; i < n; ++i) out[i] = o.f(i);
  return true;
}

// The integer operand on top; false when it is no integer (and popped).
bool popInteger(QXPDFParser& p, int32_t& out) {
  // A number kept as a real does not qualify and falls through to the object path, where it is
  // popped and refused. So "1.5 J" is reported as a bad operand and the line cap stays as it was.
  if (p.getNumberCount() >= 1 && p.topNumbers(1)->isInteger) {
    out = p.topNumbers(1)->integer;
    p.dropNumbers(1);
    return true;
  }
  Operands o(p, 1);
  if (!o[0] || !o[0]->isInteger()) return false;
  out = o[0]->getInteger();
  return true;
}

}  // namespace interpreter

// Runs one keyword. Most operators without operands are settled here, those with operands go to a
// builder, and the remaining ones fall to buildOperand(), the one place that clears handled. State
// changes come before the mask is looked at, so a caller asking for few categories still finds the
// right state.
OperatorPtr QXPDFContentImpl::build(QXPDFNameEnum kw, uint32_t mask, int32_t offset, bool& handled) {
  handled = true;
  // Operators without operands need no object of their own, so the shared one for the keyword is
  // delivered.
  auto shared = [&](uint32_t cat) -> OperatorPtr { return (mask & cat) ? sharedOperator(kw) : nop(); };
  switch (kw) {
    case QXPDFN_q:
      saveGraphicState();
      return shared(QXPDFOperator::SpecialGraphicsState);
    case QXPDFN_Q:
      if (!restoreGraphicState()) {
        warn(1100, offset, QXPDFName(QXPDFN_Q));
        return nop();
      }
      return shared(QXPDFOperator::SpecialGraphicsState);
    case QXPDFN_h:
      return shared(QXPDFOperator::PathConstruction);
    case QXPDFN_S: case QXPDFN_s: case QXPDFN_f: case QXPDFN_F: case QXPDFN_f_2A: case QXPDFN_B:
    case QXPDFN_B_2A: case QXPDFN_b: case QXPDFN_b_2A: case QXPDFN_n:
      return shared(QXPDFOperator::PathPainting);
    case QXPDFN_W: case QXPDFN_W_2A:
      return shared(QXPDFOperator::ClippingPaths);
    case QXPDFN_BT:
      // Text objects do not nest: a second BT is reported and skipped, so the matrices of the open
      // one are kept.
      if (inText) {
        warn(1101, offset, QXPDFName(QXPDFN_BT));
        return nop();
      }
      inText = true;
      pendingArray = nullptr;
      pendingIndex = 0;
      // Every text object starts with fresh matrices. Font, size and spacing live in the graphic
      // state and carry over from one text object to the next.
      text = QXPDFTextStateImpl();
      return shared(QXPDFOperator::TextObjects);
    case QXPDFN_ET:
      pendingArray = nullptr;
      if (!inText) {
        warn(1102, offset, QXPDFName(QXPDFN_ET), QXPDFName(QXPDFN_BT));
        return nop();
      }
      inText = false;
      return shared(QXPDFOperator::TextObjects);
    case QXPDFN_T_2A:
      if (!inText) {
        warn(1102, offset, QXPDFName(QXPDFN_T_2A), QXPDFName(QXPDFN_BT));
        return nop();
      }
      nextLine();
      return shared(QXPDFOperator::TextPositioning);
    case QXPDFN_BX:
      ++compatibilityDepth;
      return shared(QXPDFOperator::Compatibility);
    case QXPDFN_EX:
      // The depth stays at zero or above: an EX without a BX is reported and not counted, so it
      // cannot cancel a later BX.
      if (compatibilityDepth <= 0) {
        warn(1102, offset, QXPDFName(QXPDFN_EX), QXPDFName(QXPDFN_BX));
        return nop();
      }
      --compatibilityDepth;
      return shared(QXPDFOperator::Compatibility);
    case QXPDFN_EMC:
      if (markedDepth <= 0) {
        if (QXPDFReporter* r = reporter())
          r->reportError(1102, static_cast<int32_t>(positionPrefix), offset, QXPDFName(QXPDFN_EMC),
                         UnicodeString(u"BMC or BDC"));
        return nop();
      }
      --markedDepth;
      return shared(QXPDFOperator::MarkedContent);
    case QXPDFN_BI:
      // The mark doubles as a flag: -1 means that no inline image is open, and any other value is
      // the stack height at BI. Zero is a valid mark, which is why the tests here compare with 0
      // and do not treat the value as a boolean.
      if (inlineMark >= 0) {
        warn(1101, offset, QXPDFName(QXPDFN_BI));
        return nop();
      }
      inlineMark = parser->getObjectCount();
      return shared(QXPDFOperator::InlineImages);
    case QXPDFN_EI:
      if (inlineMark < 0) {
        warn(1102, offset, QXPDFName(QXPDFN_EI), QXPDFName(QXPDFN_BI));
        return nop();
      }
      inlineMark = -1;
      return shared(QXPDFOperator::InlineImages);
    case QXPDFN_ID:
      return buildInlineImageData(mask, offset);
    case QXPDFN_Tj: case QXPDFN__27: case QXPDFN__22:
      return buildText(kw, mask, offset);
    case QXPDFN_TJ:
      // Comes before the array is popped. Without a reporter this call throws, and the operand is
      // then still on the stack.
      requireFont(kw, offset);
      {
        QXPDFObjectPtr a = parser->popObject();
        if (!a || !a->isArray()) {
          warn(1098, offset, QXPDFName(QXPDFN_TJ));
          return nop();
        }
        // The array outlives this call: readOperator() returns to it before reading any new word.
        // The offset is kept with it, so that a bad element found later is still reported at its
        // TJ.
        pendingArray = static_cast<QXPDFObjectArray*>(a.get());
        pendingIndex = 0;
        pendingOffset = offset;
      }
      // Delivers the first string now. An array holding only numbers gives null, which
      // readOperator() takes as nothing to deliver.
      return buildTJ(mask, offset);
    case QXPDFN_CS: case QXPDFN_cs: case QXPDFN_SC: case QXPDFN_SCN: case QXPDFN_sc: case QXPDFN_scn:
    case QXPDFN_G: case QXPDFN_g: case QXPDFN_RG: case QXPDFN_rg: case QXPDFN_K: case QXPDFN_k:
      return buildColor(kw, mask, offset);
    case QXPDFN_MP: case QXPDFN_DP: case QXPDFN_BMC: case QXPDFN_BDC:
      return buildMarked(kw, mask, offset);
    default:
      break;
  }
  return buildOperand(kw, mask, offset, handled);
}

// Runs the keywords whose operands are checked and popped right here. Operands leave the stack
// even if the operator turns out bad or was not asked for, so they cannot be mistaken for those of
// the next one. The state is set before the mask is tested.
OperatorPtr QXPDFContentImpl::buildOperand(QXPDFNameEnum kw, uint32_t mask, int32_t offset, bool& handled) {
  QXPDFParser& p = *parser;
  auto bad = [&]() -> OperatorPtr {
    warn(1098, offset, QXPDFName(kw));
    return nop();
  };
  auto asked = [&](uint32_t cat) { return (mask & cat) != 0; };
  auto& ts = state.textState;
  switch (kw) {
    case QXPDFN_w: case QXPDFN_M: case QXPDFN_i: case QXPDFN_Tc: case QXPDFN_Tw: case QXPDFN_Tz:
    case QXPDFN_TL: case QXPDFN_Ts: {
      float v;
      if (!popNumbers(p, 1, &v)) return bad();
      switch (kw) {
        case QXPDFN_w:
          state.lineWidth = v;
          return asked(0x1) ? OperatorPtr(new QXPDFOperatorLineWidth(v)) : nop();
        case QXPDFN_M:
          state.miterLimit = v;
          return asked(0x1) ? OperatorPtr(new QXPDFOperatorMiterLimit(v)) : nop();
        case QXPDFN_i:
          state.flatness = v;
          return asked(0x1) ? OperatorPtr(new QXPDFOperatorFlatness(v)) : nop();
        case QXPDFN_Tc:
          ts.charSpacing = v;
          return asked(0x40) ? OperatorPtr(new QXPDFOperatorCharacterSpacing(v)) : nop();
        case QXPDFN_Tw:
          ts.wordSpacing = v;
          return asked(0x40) ? OperatorPtr(new QXPDFOperatorWordSpacing(v)) : nop();
        case QXPDFN_Tz:
          // The operand is a percentage and the state holds a factor, so "50 Tz" stores 0.5. The
          // operator delivered carries the factor as well, not the 50.
          ts.horizontalScaling = v / 100.0f;
          return asked(0x40) ? OperatorPtr(new QXPDFOperatorHorizontalScaling(ts.horizontalScaling)) : nop();
        case QXPDFN_TL:
          ts.leading = v;
          return asked(0x40) ? OperatorPtr(new QXPDFOperatorTextLeading(v)) : nop();
        default:
          ts.rise = v;
          return asked(0x40) ? OperatorPtr(new QXPDFOperatorTextRise(v)) : nop();
      }
    }
    case QXPDFN_J: case QXPDFN_j: case QXPDFN_Tr: {
      int32_t v;
      if (!popInteger(p, v)) return bad();
      if (kw == QXPDFN_J) {
        state.lineCap = v;
        return asked(0x1) ? OperatorPtr(new QXPDFOperatorLineCap(v)) : nop();
      }
      if (kw == QXPDFN_j) {
        state.lineJoin = v;
        return asked(0x1) ? OperatorPtr(new QXPDFOperatorLineJoin(v)) : nop();
      }
      ts.renderMode = v;
      return asked(0x40) ? OperatorPtr(new QXPDFOperatorTextRendering(v)) : nop();
    }
    case QXPDFN_d: {
      Operands o(p, 2);
      if (!o[0] || !o[0]->isArray() || !o[1] || !o[1]->isNumber()) return bad();
      // Collected apart from the state, so that an entry that is no number leaves the earlier dash
      // pattern whole.
      std::vector<float> dashes;
      const auto* a = static_cast<const QXPDFObjectArray*>(o[0].get());
      for (int i = 0; i < a->size(); ++i) {
        QXPDFObjectPtr e = a->getAt(i);
        if (!e || !e->isNumber()) return bad();
        dashes.push_back(e->getNumber());
      }
      state.dashPattern.getDashArray() = dashes;
      state.dashPattern.phase = o.f(1);
      return asked(0x1) ? OperatorPtr(new QXPDFOperatorDashPattern(state.dashPattern)) : nop();
    }
    case QXPDFN_ri: case QXPDFN_gs: case QXPDFN_sh: case QXPDFN_Do: {
      Operands o(p, 1);
      if (!o[0] || !o[0]->isName()) return bad();
      const QXName name = o[0]->getQXName();
      if (kw == QXPDFN_ri) {
        state.renderingIntent = name;
        return asked(0x1) ? OperatorPtr(new QXPDFOperatorRenderingIntent(name)) : nop();
      }
      if (kw == QXPDFN_gs) return buildExtGState(name, mask);
      if (kw == QXPDFN_sh) return buildShading(name, mask);
      return buildXObject(name, mask);
    }
    case QXPDFN_cm: case QXPDFN_Tm: case QXPDFN_c: case QXPDFN_d1: {
      float f[6];
      if (!popNumbers(p, 6, f)) return bad();
      if (kw == QXPDFN_cm) {
        // The new matrix is the left factor, so it acts in the coordinates in force so far. With a
        // scale of 2 current, "1 0 0 1 10 0 cm" moves the origin by 20 in the outer space, not by
        // 10.
        state.ctm = QXTransMatrix::multiply(QXTransMatrix(f[0], f[1], f[2], f[3], f[4], f[5]), state.ctm);
        return asked(0x2) ? reuse<QXPDFOperatorConcatenateMatrix>(SpareMatrix, f[0], f[1], f[2], f[3], f[4], f[5])
                          : nop();
      }
      if (kw == QXPDFN_Tm) {
        if (!requireText(kw, offset)) return nop();
        // Tm replaces both matrices and does not add to them, so a following Td or T* counts from
        // this new line start.
        text.textMatrix = text.textLineMatrix = QXTransMatrix(f[0], f[1], f[2], f[3], f[4], f[5]);
        return asked(0x80) ? OperatorPtr(new QXPDFOperatorTextMatrix(f[0], f[1], f[2], f[3], f[4], f[5]))
                           : nop();
      }
      if (kw == QXPDFN_c)
        return asked(0x4) ? reuse<QXPDFOperatorBezier1>(SpareBezier1, f[0], f[1], f[2], f[3], f[4], f[5]) : nop();
      return asked(0x200) ? OperatorPtr(new QXPDFOperatorSetWidthBBox(QXPointT<float>(f[0], f[1]),
                                                                       QXPDFRect(f[2], f[3], f[4], f[5])))
                          : nop();
    }
    case QXPDFN_m: case QXPDFN_l: case QXPDFN_Td: case QXPDFN_TD: case QXPDFN_d0: {
      float f[2];
      if (!popNumbers(p, 2, f)) return bad();
      const float x = f[0], y = f[1];
      if (kw == QXPDFN_m) return asked(0x4) ? reuse<QXPDFOperatorMove>(SpareMove, x, y) : nop();
      if (kw == QXPDFN_l) return asked(0x4) ? reuse<QXPDFOperatorLine>(SpareLine, x, y) : nop();
      if (kw == QXPDFN_d0) return asked(0x200) ? OperatorPtr(new QXPDFOperatorSetWidth(QXPointT<float>(x, y))) : nop();
      if (!requireText(kw, offset)) return nop();
      // Counts from the start of the current line, not from where the last string ended. With a
      // line start at y = 700 and no scaling, two "0 -14 Td" lead to 686 and then 672, however
      // much text was shown between them.
      text.textLineMatrix = QXTransMatrix::multiply(translation(x, y), text.textLineMatrix);
      text.textMatrix = text.textLineMatrix;
      if (kw == QXPDFN_TD) {
        // The leading takes the opposite sign of the move: "0 -14 TD" sets it to 14, so a T*
        // afterwards goes down by the same 14.
        ts.leading = -y;
        return asked(0x80) ? OperatorPtr(new QXPDFOperatorMoveNextLine2(x, y)) : nop();
      }
      return asked(0x80) ? OperatorPtr(new QXPDFOperatorMoveNextLine1(x, y)) : nop();
    }
    case QXPDFN_v: case QXPDFN_y: case QXPDFN_re: {
      float f[4];
      if (!popNumbers(p, 4, f)) return bad();
      // The test follows the pop on purpose, since the four numbers have to leave the stack either
      // way. These operators touch no state here; next() adds them to the path.
      if (!asked(0x4)) return nop();
      if (kw == QXPDFN_v) return reuse<QXPDFOperatorBezier2>(SpareBezier2, f[0], f[1], f[2], f[3]);
      if (kw == QXPDFN_y) return reuse<QXPDFOperatorBezier3>(SpareBezier3, f[0], f[1], f[2], f[3]);
      return reuse<QXPDFOperatorRectangle>(SpareRectangle, f[0], f[1], f[2], f[3]);
    }
    case QXPDFN_Tf: {
      Operands o(p, 2);
      if (!o[0] || !o[0]->isName() || !o[1] || !o[1]->isNumber()) return bad();
      return buildFont(o[0]->getQXName(), o.f(1), mask);
    }
    default:
      // Nothing has been popped at this point, so the operands stay in place and readOperator()
      // puts the unknown word on top of them.
      handled = false;
      return nullptr;
  }
}

void QXPDFContentImpl::nextLine() {
  // Shared by T* and both quote operators. The leading is positive for lines running downwards,
  // hence the minus sign.
  text.textLineMatrix = QXTransMatrix::multiply(translation(0, -state.textState.leading), text.textLineMatrix);
  text.textMatrix = text.textLineMatrix;
}

bool QXPDFContentImpl::requireText(QXPDFNameEnum kw, int32_t offset) {
  if (inText) return true;
  warn(1102, offset, QXPDFName(kw), QXPDFName(QXPDFN_BT));
  return false;
}

// With a reporter the problem is noted and the operator still runs, so code after this call must
// cope with a null font. Without one there is nobody to tell, and the error is thrown.
void QXPDFContentImpl::requireFont(QXPDFNameEnum kw, int32_t offset) {
  if (state.textState.font) return;
  if (QXPDFReporter* r = reporter()) r->reportError(235, static_cast<int32_t>(positionPrefix), offset, QXPDFName(kw));
  else throw QXPDFError(235, static_cast<int32_t>(positionPrefix));
}

OperatorPtr QXPDFContentImpl::buildText(QXPDFNameEnum kw, uint32_t mask, int32_t offset) {
  requireFont(kw, offset);
  // The double-quote operator takes word spacing, character spacing and the string; Tj and the
  // single quote take the string alone. The string is last in each case, hence the index n - 1.
  const int n = kw == QXPDFN__22 ? 3 : 1;
  Operands o(*parser, n);
  const QXPDFObjectPtr& s = o[n - 1];
  if (!s || !s->isString() || (n == 3 && (!o[0] || !o[0]->isNumber() || !o[1] || !o[1]->isNumber()))) {
    warn(1098, offset, QXPDFName(kw));
    return nop();
  }
  if (!requireText(kw, offset)) return nop();
  // Comes before the glyphs are placed, as the string belongs on the new line.
  if (kw != QXPDFN_Tj) nextLine();
  if (n == 3) {
    // These spacings stay in force for later text as well. After 2 0.5 (ab) with the double quote,
    // word spacing is 2 and character spacing 0.5 until something sets them again.
    state.textState.wordSpacing = o.f(0);
    state.textState.charSpacing = o.f(1);
  }
  if (!(mask & QXPDFOperator::TextShowing)) return nop();
  const auto* str = static_cast<const QXPDFObjectString*>(s.get());
  QXPtr<QXPDFOperatorShowText> op;
  if (kw == QXPDFN_Tj) op = new QXPDFOperatorShowText(str);
  else if (kw == QXPDFN__27) op = new QXPDFOperatorShowTextNextLine1(str);
  else op = new QXPDFOperatorShowTextNextLine2(o.f(0), o.f(1), str);
  // Gets this interpreter, so the line move and the spacings above have to be in the state already
  // when it runs.
  op->makeGlyphPosition(this, nullptr);
  return OperatorPtr(op.get());
}

// Delivers the next string of the pending TJ array, having first applied the numbers in front of
// it. For [(A) 120 (B)], the first call gives A, and the second takes the 120 and gives B. By then
// next() has already moved the matrix past A, so the adjustment starts from the end of A.
OperatorPtr QXPDFContentImpl::buildTJ(uint32_t mask, int32_t offset) {
  if (!pendingArray) return nullptr;
  const QXPDFObjectArray* a = pendingArray.get();
  float sum = 0;
  QXPDFObjectPtr string;
  while (pendingIndex < a->size()) {
    QXPDFObjectPtr e = a->getAt(pendingIndex++);
    if (e && e->isNumber()) {
      sum += e->getNumber();
    } else if (e && e->isString()) {
      string = e;
      break;
    } else {
      warn(1098, offset, QXPDFName(QXPDFN_TJ));
      // One element that is neither number nor string drops the rest of the array, along with the
      // numbers summed since the last string.
      pendingArray = nullptr;
      return nop();
    }
  }
  if (sum != 0) {
    const auto& ts = state.textState;
    // The numbers are thousandths of the font size and are subtracted: 120 at size 10 with scaling
    // 1 gives -1.2, which draws the next string closer in horizontal text.
    const float d = -sum / 1000.0f * ts.fontSize * ts.horizontalScaling;
    const QXPDFGlyphMetrics* m = currentMetrics();
    const QXTransMatrix t = m && m->isVertical() ? translation(0, d) : translation(d, 0);
    text.textMatrix = QXTransMatrix::multiply(t, text.textMatrix);
  }
  if (!string) {
    // Numbers after the last string have moved the matrix by now, so they still count for whatever
    // text follows.
    pendingArray = nullptr;
    return nullptr;
  }
  if (!requireText(QXPDFN_TJ, offset)) {
    pendingArray = nullptr;
    return nop();
  }
  if (!(mask & QXPDFOperator::TextShowing)) return nop();
  QXPtr<QXPDFOperatorShowText2> op(new QXPDFOperatorShowText2(static_cast<const QXPDFObjectString*>(string.get())));
  // Dropped as soon as its last element is taken, which saves a further empty call. The string has
  // its own reference, and the array pointer a must not be used from here on.
  if (pendingIndex >= a->size()) pendingArray = nullptr;
  op->makeGlyphPosition(this, nullptr);
  return OperatorPtr(op.get());
}

OperatorPtr QXPDFContentImpl::buildExtGState(const QXName& name, uint32_t mask) {
  QXPtr<QXPDFObjectDictionary> res = context ? context->findResource(QXPDFN_ExtGState) : nullptr;
  if (!res) {
    warnAt(1067, 0, QXPDFName(QXPDFN_ExtGState));
    return nop();
  }
  QXPDFObjectPtr v = context->resolve(res->get(name));
  if (!v || !v->isDictionary()) {
    warnAt(1067, static_cast<int32_t>(res->getPosition()), name);
    return nop();
  }
  // Applied whatever the mask says, since later operators depend on these parameters; only the
  // delivery of the gs operator is optional.
  state.updateGraphicState(context, static_cast<const QXPDFObjectDictionary*>(v.get()));
  return (mask & QXPDFOperator::GeneralGraphicsState) ? OperatorPtr(new QXPDFOperatorGraphicState(name)) : nop();
}

OperatorPtr QXPDFContentImpl::buildFont(const QXName& name, float size, uint32_t mask) {
  // A font the resources do not hold (resources lost with the end of a cut file, say): the
  // text that follows is shown in Helvetica, as for a font that does not read.
  auto standIn = [&]() {
    if (!context) return nop();
    // Read once per content and then kept, so that many missing fonts do not each cost a reading.
    if (!standInFont) standInFont = context->readStandInFont();
    QXPtr<QXPDFFont> font = standInFont;
    if (!font) return nop();
    // The state keeps the name the content asked for, not that of the font really used.
    state.textState.fontName = name;
    state.textState.fontSize = size;
    state.textState.font = font;
    return (mask & QXPDFOperator::TextState) ? OperatorPtr(new QXPDFOperatorTextFont(name, size, font.get())) : nop();
  };
  QXPtr<QXPDFObjectDictionary> res = context ? context->findResource(QXPDFN_Font) : nullptr;
  if (!res) {
    warnAt(1067, 0, QXPDFName(QXPDFN_Font));
    return standIn();
  }
  QXPDFObjectPtr v = context->resolve(res->get(name));
  if (!v || !v->isDictionary()) {
    warnAt(1067, static_cast<int32_t>(res->getPosition()), name);
    return standIn();
  }
  QXPtr<QXPDFFont> font = context->readFont(v);
  if (!font) return nop();
  auto& ts = state.textState;
  ts.fontName = name;
  ts.fontSize = size;
  ts.font = font;
  return (mask & QXPDFOperator::TextState) ? OperatorPtr(new QXPDFOperatorTextFont(name, size, font.get())) : nop();
}

OperatorPtr QXPDFContentImpl::buildShading(const QXName& name, uint32_t mask) {
  // Tested before the resources are looked up, because sh alters no state. A caller that did not
  // ask is spared the shading being read and also any report about it.
  if (!(mask & QXPDFOperator::ShadingPatterns)) return nop();
  QXPtr<QXPDFObjectDictionary> res = context ? context->findResource(QXPDFN_Shading) : nullptr;
  if (!res) {
    warnAt(1067, 0, QXPDFName(QXPDFN_Shading));
    return nop();
  }
  QXPDFObjectPtr v = context->resolve(res->get(name));
  if (!v || !v->isDictionaryOrStream()) {
    warnAt(1067, static_cast<int32_t>(res->getPosition()), name);
    return nop();
  }
  QXPtr<QXPDFShading> shading = QXPDFShading::read(context, v);
  if (!shading) return nop();
  return new QXPDFOperatorShadingPattern(shading.get());
}

OperatorPtr QXPDFContentImpl::buildXObject(const QXName& name, uint32_t mask) {
  // Do changes nothing in the state here, so when none of these bits is asked for, resources are
  // not searched. The single kinds are tested again below, once the subtype is known.
  if (!(mask & 0xE000u)) return nop();
  QXPtr<QXPDFObjectDictionary> res = context ? context->findResource(QXPDFN_XObject) : nullptr;
  if (!res) {
    warnAt(1067, 0, QXPDFName(QXPDFN_XObject));
    return nop();
  }
  QXPDFObjectPtr v = context->resolve(res->get(name));
  if (!v || !v->isStream()) {
    warnAt(1067, static_cast<int32_t>(res->getPosition()), name);
    return nop();
  }
  auto* stream = static_cast<QXPDFObjectStream*>(v.get());
  QXPtr<QXPDFObjectDictionary> d = stream->getDictionary();
  QXPDFObjectPtr subtype = d ? context->getDictionaryValue(d, QXPDFN_Subtype) : nullptr;
  const int32_t at = d ? static_cast<int32_t>(d->getPosition()) : 0;
  if (!subtype || !subtype->isName()) {
    warnAt(1067, at, QXPDFName(QXPDFN_Subtype));
    return nop();
  }
  switch (static_cast<QXPDFNameEnum>(subtype->getPDFName())) {
    case QXPDFN_Form: {
      if (!(mask & QXPDFOperator::XObjectForm)) return nop();
      QXPtr<QXPDFOperatorXObjectForm> op(new QXPDFOperatorXObjectForm);
      if (!op->getForm()->getImpl()->readFormDictionary(context, stream)) return nop();
      return OperatorPtr(op.get());
    }
    case QXPDFN_Image: {
      if (!(mask & QXPDFOperator::XObjectImage)) return nop();
      // The stream's position serves as the key. An image drawn again gives back the same operator
      // object, so it keeps its id and its decoded data are shared.
      auto it = imageCache.find(stream->getPosition());
      if (it != imageCache.end()) return OperatorPtr(it->second.get());
      QXPtr<QXPDFOperatorXObjectImage> op(new QXPDFOperatorXObjectImage);
      op->id_ = ++imageCount;
      op->stream_ = stream;
      // Copied into the operator, because the functions found belong to a state that the next Q or
      // gs may replace, while the image is decoded later.
      if (const auto* transfer = getTransferFunctions()) op->transfer_ = *transfer;
      const QXPDFColor* fill = state.color.nonstroke.get();
      // Points at the operator's own copy, so it has to follow the assignment above. A missing
      // fill colour counts as 0.
      op->impl_->setPaintState(fill ? fill->getRGB() : 0, op->transfer_.empty() ? nullptr : &op->transfer_);
      // Only sets the image up; its data are decoded when first asked for, through the context.
      // The cache entry made next is what lets settleHeldImages() find the image before the
      // context goes.
      op->impl_->readImageXObjectDeferred(stream, context);
      imageCache[stream->getPosition()] = op;
      return OperatorPtr(op.get());
    }
    case QXPDFN_PS:
      if (!(mask & QXPDFOperator::XObjectPS)) return nop();
      // Reported as not implemented, yet the operator is still delivered, so that the caller
      // learns of its place in the content.
      if (QXPDFReporter* r = reporter()) r->reportNotImplemented("Do PS");
      return new QXPDFOperatorXObjectPS;
    default:
      if (QXPDFReporter* r = reporter()) r->reportError(1068, at, QXPDFName(QXPDFN_Subtype), subtype->getQXName());
      return nop();
  }
}

OperatorPtr QXPDFContentImpl::buildMarked(QXPDFNameEnum kw, uint32_t mask, int32_t offset) {
  const bool withProperty = kw == QXPDFN_DP || kw == QXPDFN_BDC;
  // Counted before the operands are checked and whatever the mask is, so that the EMC belonging to
  // a faulty BMC or BDC still finds its partner and is not reported too.
  if (kw == QXPDFN_BMC || kw == QXPDFN_BDC) ++markedDepth;
  Operands o(*parser, withProperty ? 2 : 1);
  if (!o[0] || !o[0]->isName() ||
      (withProperty && (!o[1] || !(o[1]->isDictionary() || o[1]->isName())))) {
    warn(1098, offset, QXPDFName(kw));
    return nop();
  }
  if (!(mask & QXPDFOperator::MarkedContent)) return nop();
  const QXName tag = o[0]->getQXName();
  if (!withProperty) {
    if (kw == QXPDFN_MP) return new QXPDFOperatorMarkedContent(tag);
    return new QXPDFOperatorBeginMarkedContent(tag);
  }
  QXPDFObjectPtr property = o[1];
  // The property is either a dictionary written in place or a name to look up under Properties.
  // Both ways end in an object tested to be a dictionary, which the cast below relies on.
  if (property->isName()) {
    QXPtr<QXPDFObjectDictionary> res = context ? context->findResource(QXPDFN_Properties) : nullptr;
    if (!res) {
      warnAt(1067, 0, QXPDFName(QXPDFN_Properties));
      return nop();
    }
    QXPDFObjectPtr v = context->resolve(res->get(property->getQXName()));
    if (!v || !v->isDictionary()) {
      warnAt(1067, static_cast<int32_t>(res->getPosition()), property->getQXName());
      return nop();
    }
    property = v;
  }
  auto* dict = static_cast<QXPDFObjectDictionary*>(property.get());
  if (kw == QXPDFN_DP) return new QXPDFOperatorMarkedContentProperty(tag, dict);
  return new QXPDFOperatorBeginMarkedContentProperty(tag, dict);
}

OperatorPtr QXPDFContentImpl::buildColor(QXPDFNameEnum kw, uint32_t mask, int32_t /*offset*/) {
  const bool stroke = kw == QXPDFN_CS || kw == QXPDFN_SC || kw == QXPDFN_SCN || kw == QXPDFN_G ||
                      kw == QXPDFN_RG || kw == QXPDFN_K;
  // References into the state, so the helpers below update the stroke or the fill side in place.
  // Upper-case keywords select stroke, lower-case ones fill.
  QXPDFColorSpace& space = stroke ? state.colorSpace.stroke : state.colorSpace.nonstroke;
  QXPtr<QXPDFColor>& color = stroke ? state.color.stroke : state.color.nonstroke;
  const bool asked = (mask & QXPDFOperator::Color) != 0;
  const int32_t at = static_cast<int32_t>(positionPrefix);
  switch (kw) {
    case QXPDFN_CS: case QXPDFN_cs: {
      // Called before the asked test, because later colour operators need the right space even
      // when the caller takes no colour operators.
      if (!QXPDFColourOperators::setColorSpace(*parser, context, QXPDFName(kw), at, space)) return nop();
      if (!asked) return nop();
      if (kw == QXPDFN_CS) return new QXPDFOperatorSetColorSpaceStroke(space.getFamily());
      return new QXPDFOperatorSetColorSpaceNonstroke(space.getFamily());
    }
    case QXPDFN_G: case QXPDFN_g: case QXPDFN_RG: case QXPDFN_rg: case QXPDFN_K: case QXPDFN_k: {
      const QXPDFNameEnum family = (kw == QXPDFN_G || kw == QXPDFN_g)     ? QXPDFN_DeviceGray
                                   : (kw == QXPDFN_RG || kw == QXPDFN_rg) ? QXPDFN_DeviceRGB
                                                                          : QXPDFN_DeviceCMYK;
      QXPtr<QXPDFColor> c = QXPDFColourOperators::setDeviceColor(*parser, QXPDFName(kw), at, family, space, color);
      // A null colour means the helper could not make one from the operands, and there is nothing
      // to deliver.
      if (!c || !asked) return nop();
      switch (kw) {
        case QXPDFN_G: return new QXPDFOperatorSetDeviceGrayStroke(c.get());
        case QXPDFN_g: return new QXPDFOperatorSetDeviceGrayNonstroke(c.get());
        case QXPDFN_RG: return new QXPDFOperatorSetDeviceRGBStroke(c.get());
        case QXPDFN_rg: return new QXPDFOperatorSetDeviceRGBNonstroke(c.get());
        case QXPDFN_K: return new QXPDFOperatorSetDeviceCMYKStroke(c.get());
        default: return new QXPDFOperatorSetDeviceCMYKNonstroke(c.get());
      }
    }
    default: {
      // The four general operators share this path, and how the operands are read depends on the
      // space already set. SC and SCN differ here only in the class of the operator delivered, as
      // do sc and scn.
      QXPtr<QXPDFColor> c = QXPDFColourOperators::setColor(*parser, QXPDFName(kw), at, space, color);
      if (!c || !asked) return nop();
      const QXPDFName family = space.getFamily();
      switch (kw) {
        case QXPDFN_SC: return new QXPDFOperatorSetColorStroke(family, c.get());
        case QXPDFN_SCN: return new QXPDFOperatorSetColorStroke2(family, c.get());
        case QXPDFN_sc: return new QXPDFOperatorSetColorNonstroke(family, c.get());
        default: return new QXPDFOperatorSetColorNonstroke2(family, c.get());
      }
    }
  }
}

}  // namespace QXPDFNS
