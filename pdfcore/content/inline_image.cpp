// Inline images: the BI ... ID dictionary, the end of the data and its decoding.
#include <algorithm>
#include <cstring>

#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdfpageimpl.h"

namespace QXPDFNS {

using OperatorPtr = QXPDFContentImpl::OperatorPtr;

namespace inline_image {

// Cuts an inline image out of a content stream and turns it into an operator object.
// buildInlineImageData drives the work: it looks for a declared length among the operands pushed
// since inlineMark, has readInlineEntries fill the image from them, and asks findInlineImageEnd
// where the data stop. That search uses readsAsContent, which lexes the bytes after a candidate EI
// and wants one of the keywords listed here. The operands must be read before the parser drops
// them, and the lexer must be moved to the EI once it is found, or the image bytes would be lexed
// as content.
bool isOperatorKeyword(QXPDFName atom) {
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_w: case QXPDFN_J: case QXPDFN_j: case QXPDFN_M: case QXPDFN_d: case QXPDFN_ri: case QXPDFN_i:
    case QXPDFN_gs: case QXPDFN_q: case QXPDFN_Q: case QXPDFN_cm: case QXPDFN_m: case QXPDFN_l: case QXPDFN_c:
    case QXPDFN_v: case QXPDFN_y: case QXPDFN_h: case QXPDFN_re: case QXPDFN_S: case QXPDFN_s: case QXPDFN_f:
    case QXPDFN_F: case QXPDFN_f_2A: case QXPDFN_B: case QXPDFN_B_2A: case QXPDFN_b: case QXPDFN_b_2A:
    case QXPDFN_n: case QXPDFN_W: case QXPDFN_W_2A: case QXPDFN_BT: case QXPDFN_ET: case QXPDFN_Tc:
    case QXPDFN_Tw: case QXPDFN_Tz: case QXPDFN_TL: case QXPDFN_Tf: case QXPDFN_Tr: case QXPDFN_Ts:
    case QXPDFN_Td: case QXPDFN_TD: case QXPDFN_Tm: case QXPDFN_T_2A: case QXPDFN_Tj: case QXPDFN_TJ:
    case QXPDFN__27: case QXPDFN__22: case QXPDFN_d0: case QXPDFN_d1: case QXPDFN_CS: case QXPDFN_cs:
    case QXPDFN_SC: case QXPDFN_SCN: case QXPDFN_sc: case QXPDFN_scn: case QXPDFN_G: case QXPDFN_g:
    case QXPDFN_RG: case QXPDFN_rg: case QXPDFN_K: case QXPDFN_k: case QXPDFN_sh: case QXPDFN_BI:
    case QXPDFN_Do: case QXPDFN_MP: case QXPDFN_DP: case QXPDFN_BMC: case QXPDFN_BDC: case QXPDFN_EMC:
    case QXPDFN_BX: case QXPDFN_EX:
      return true;
    // ID and EI are not in the list, so a candidate followed directly by either of them is not
    // accepted as the end of the data.
    default:
      return false;
  }
}

// Whether the bytes from here on read as content: the end of the data, or up to a few
// operand tokens followed by an operator keyword.
bool readsAsContent(const unsigned char* data, int32_t length) {
  // A lexer of its own over the remaining bytes, so probing a candidate does not move the position
  // of the content stream's lexer.
  QXPDFLexer lexer(data, length);
  // The limit keeps the probe short for each candidate. "1 0 0 1 50 50 cm" takes seven tokens and
  // passes; with eight operand tokens in front, the keyword is no longer reached and the answer is
  // false.
  for (int tokens = 0; tokens < 8; ++tokens) {
    const int32_t kind = lexer.nextToken(0);
    switch (kind) {
      case QXPDFTokenEnd:
        return true;
      case QXPDFTokenKeyword: {
        const QXPDFName atom(lexer.tokenText());
        // These three arrive as keywords but are operands, so they must not be looked up as
        // operators. They still use up one of the eight tokens.
        if (atom == QXPDFN_true || atom == QXPDFN_false || atom == QXPDFN_null) continue;
        return isOperatorKeyword(atom);
      }
      case QXPDFTokenInteger: case QXPDFTokenReal: case QXPDFTokenBracketOpen: case QXPDFTokenBracketClose:
      case QXPDFTokenDictOpen: case QXPDFTokenDictClose:
        continue;
      // nextToken has taken just the opening character. The body has to be consumed here and in
      // the two string cases below, or its bytes would be counted as tokens of their own.
      case QXPDFTokenSlash:
        lexer.readName();
        continue;
      case QXPDFTokenParenOpen:
        // A string that does not lex properly is taken as a sign that the bytes are still image
        // data.
        if (lexer.readLiteralString() == QXPDFTokenMalformed) return false;
        continue;
      case QXPDFTokenLess:
        if (lexer.readHexString() == QXPDFTokenMalformed) return false;
        continue;
      case QXPDFTokenPercent:
        lexer.skipLine();
        continue;
      default:
        return false;
    }
  }
  return false;
}

// Class 0 is white space; isEndAt below uses class 2 for the characters that would continue a
// word, so that "EIx" is no end marker.
bool isWhite(unsigned char c) { return QXPDFLexer::charClass(c) == 0; }

}  // namespace inline_image

using namespace inline_image;

// Maps short names to full ones by the value alone, whatever key it stands under; names not in the
// table and other kinds of object come back as they are. Arrays are changed in place, nested ones
// too: [/AHx /Fl] held by the parser becomes [/ASCIIHexDecode /FlateDecode].
QXPDFObjectPtr QXPDFContentImpl::expandAbbreviations(const QXPDFObjectPtr& object) {
  if (!object) return object;
  if (object->isName()) {
    QXPDFNameEnum full = QXPDFN_empty;
    switch (static_cast<QXPDFNameEnum>(object->getPDFName())) {
      case QXPDFN_A85: full = QXPDFN_ASCII85Decode; break;
      case QXPDFN_AHx: full = QXPDFN_ASCIIHexDecode; break;
      case QXPDFN_CCF: full = QXPDFN_CCITTFaxDecode; break;
      case QXPDFN_CMYK: full = QXPDFN_DeviceCMYK; break;
      case QXPDFN_DCT: full = QXPDFN_DCTDecode; break;
      case QXPDFN_Fl: full = QXPDFN_FlateDecode; break;
      case QXPDFN_G: full = QXPDFN_DeviceGray; break;
      case QXPDFN_I: full = QXPDFN_Indexed; break;
      case QXPDFN_LZW: full = QXPDFN_LZWDecode; break;
      case QXPDFN_RGB: full = QXPDFN_DeviceRGB; break;
      case QXPDFN_RL: full = QXPDFN_RunLengthDecode; break;
      default: return object;
    }
    // The new name keeps the position of the one it replaces, so that later reports still point at
    // the place in the source.
    return new QXPDFObjectName(QXPDFName(full), object->getPosition());
  }
  if (object->isArray()) {
    auto* a = static_cast<QXPDFObjectArray*>(object.get());
    for (int i = 0; i < a->size(); ++i) a->setAt(i, expandAbbreviations(a->getAt(i)));
  }
  return object;
}

// The caller owns both lists. Each is cleared when its key turns up, so a repeated key replaces
// the earlier value instead of adding to it.
void QXPDFContentImpl::readInlineEntries(QXPDFOperatorInlineImageData& op, std::vector<QXPDFName>& filters,
                                         std::vector<QXPDFObjectPtr>& decodeParms) {
  QXPDFReporter* r = reporter();
  QXPDFOperatorXObjectImageImpl& image = *op.impl_;
  const int32_t count = parser->getObjectCount();
  for (int32_t i = inlineMark; i < count; i += 2) {
    QXPDFObjectPtr key = parser->getObject(i);
    // Keys and values are told apart by their place alone. Once something other than a name stands
    // in a key's place the pairing is lost, so reading stops; the entries read so far stay in
    // effect.
    if (!key || !key->isName()) {
      if (r) r->reportError(1103, key ? static_cast<int32_t>(key->getPosition()) : 0, int64_t(i), int64_t(0));
      break;
    }
    // An odd number of operands leaves the last key without a value. With three after the mark,
    // the second round finds i + 1 equal to count.
    if (i + 1 >= count) {
      if (r) r->reportError(1104, static_cast<int32_t>(key->getPosition()));
      break;
    }
    QXPDFObjectPtr value = expandAbbreviations(parser->getObject(i + 1));
    if (!value) continue;
    const QXPDFName written = key->getPDFName();
    switch (static_cast<QXPDFNameEnum>(written)) {
      case QXPDFN_BPC: case QXPDFN_BitsPerComponent: image.readBitsPerComponent(value.get(), context, written); break;
      case QXPDFN_W: case QXPDFN_Width: image.readWidth(value.get()); break;
      case QXPDFN_H: case QXPDFN_Height: image.readHeight(value.get()); break;
      case QXPDFN_I: case QXPDFN_Interpolate: image.readInterpolate(value.get()); break;
      case QXPDFN_IM: case QXPDFN_ImageMask: image.readImageMask(value.get()); break;
      case QXPDFN_Intent: image.readIntent(value.get()); break;
      case QXPDFN_D: case QXPDFN_Decode: image.readDecode(value.get(), context, written); break;
      case QXPDFN_CS: case QXPDFN_ColorSpace: {
        const QXPDFName n = value->isName() ? value->getPDFName() : QXPDFName();
        // Abbreviations are already expanded, so /G has become DeviceGray by now. A name that is
        // none of these four is kept as the name of a colour space resource.
        if (value->isName() && n != QXPDFN_DeviceGray && n != QXPDFN_DeviceRGB && n != QXPDFN_DeviceCMYK &&
            n != QXPDFN_Indexed)
          op.colorSpaceResource_ = value->getQXName();
        image.readColorSpace(value, context);
        break;
      }
      case QXPDFN_F: case QXPDFN_Filter:
        filters.clear();
        if (value->isName()) {
          parser->addFilter(filters, value.get());
        } else if (value->isArray()) {
          const auto* a = static_cast<const QXPDFObjectArray*>(value.get());
          for (int k = 0; k < a->size(); ++k) {
            QXPDFObjectPtr e = a->getAt(k);
            if (e && e->isName()) parser->addFilter(filters, e.get());
            else if (r) r->reportError(1042, e ? static_cast<int32_t>(e->getPosition()) : 0);
          }
        }
        image.setFilters(&filters);
        break;
      case QXPDFN_DP: case QXPDFN_DecodeParms:
        decodeParms.clear();
        if (value->isDictionary()) {
          decodeParms.push_back(value);
        } else if (value->isArray()) {
          const auto* a = static_cast<const QXPDFObjectArray*>(value.get());
          for (int k = 0; k < a->size(); ++k) {
            QXPDFObjectPtr e = a->getAt(k);
            if (!e || !e->isDictionary()) {
              if (r) r->reportError(1088, static_cast<int32_t>(a->getPosition()), int64_t(k), int64_t(0));
              break;
            }
            decodeParms.push_back(e);
          }
        }
        image.setDecodeParms(&decodeParms);
        break;
      // Other keys are passed over without a report. /L and /Length land here as well, since
      // buildInlineImageData reads them itself.
      default:
        break;
    }
  }
}

// The data ends at an "EI" that white space or a delimiter (or the end) follows and
// after which the bytes read as content; a declared length is tried first. Failing
// those, the last such "EI" is taken, so the image data are never read as operators.
int32_t QXPDFContentImpl::findInlineImageEnd(int32_t start, int64_t declaredLength, int32_t& dataEnd, int32_t from) {
  // The result is the offset of the "E", or -1, while dataEnd is the offset just past the data.
  // They differ when a declared length is followed by white space; when the end is found by
  // scanning they are equal, and white space before the EI stays in the data.
  if (!buffer) return -1;
  const unsigned char* data = buffer->getBuffer();
  const int32_t size = buffer->size();
  from = std::max(from, start);
  auto isEndAt = [&](int32_t i) {
    // The bounds are tested first, so neither byte is read beyond the buffer. Candidates before
    // from are refused also when the declared length leads to them.
    if (i < from || i + 2 > size || data[i] != 'E' || data[i + 1] != 'I') return false;
    return i + 2 == size || QXPDFLexer::charClass(data[i + 2]) != 2;
  };
  // Compared in 64 bits before the cast, so a huge length cannot wrap round. A negative value
  // means that none was declared.
  if (declaredLength >= 0 && declaredLength <= size - start) {
    // With start 100 and a length of 50 the look begins at 150. If a line feed stands there and
    // "EI" at 151, dataEnd becomes 150 and 151 is returned. A length that does not lead to a
    // fitting EI is dropped and the scan below decides.
    int32_t i = start + static_cast<int32_t>(declaredLength);
    while (i < size && isWhite(data[i])) ++i;
    if (isEndAt(i) && readsAsContent(data + i + 2, size - i - 2)) {
      dataEnd = start + static_cast<int32_t>(declaredLength);
      return i;
    }
  }
  int32_t last = -1;
  for (int32_t i = from; i + 2 <= size; ++i) {
    const void* hit = std::memchr(data + i, 'E', static_cast<size_t>(size - i));
    if (!hit) break;
    // The jump may land on the last byte of the buffer; isEndAt refuses it there, as two bytes are
    // needed.
    i = static_cast<int32_t>(static_cast<const unsigned char*>(hit) - data);
    if (!isEndAt(i)) continue;
    if (readsAsContent(data + i + 2, size - i - 2)) {
      dataEnd = i;
      return i;
    }
    // Overwritten by each later candidate, so the last one is left if none is followed by content.
    last = i;
  }
  dataEnd = last;
  return last;
}

// Gives back the shared empty operator when there is no image to paint: without a mark, without an
// end, with inline images masked out, or after a failed filter.
OperatorPtr QXPDFContentImpl::buildInlineImageData(uint32_t mask, int32_t offset) {
  static const OperatorPtr& none = sharedOperator(QXPDFN_empty);
  if (inlineMark < 0) {
    warn(1102, offset, QXPDFName(QXPDFN_ID), QXPDFName(QXPDFN_BI));
    return none;
  }
  QXPtr<QXPDFOperatorInlineImageData> op(new QXPDFOperatorInlineImageData);
  std::vector<QXPDFName> filters;
  std::vector<QXPDFObjectPtr> decodeParms;
  // A declared length (/L or /Length) helps to find the end.
  int64_t declared = -1;
  // Has to run before truncateObjects, as it looks at the same operands. If both keys are present
  // the later valid one counts; a negative or non-integer value changes nothing.
  for (int32_t i = inlineMark; i + 1 < parser->getObjectCount(); i += 2) {
    QXPDFObjectPtr key = parser->getObject(i), value = parser->getObject(i + 1);
    if (key && key->isName() && (key->getPDFName() == QXPDFN_L || key->getPDFName() == QXPDFN_Length) && value &&
        value->isInteger() && value->getInteger() >= 0)
      declared = value->getInteger();
  }
  readInlineEntries(*op, filters, decodeParms);
  parser->truncateObjects(inlineMark);
  // Takes the one separator character after ID, so that start is the first byte of the data.
  lexer->getChar();
  const int32_t start = lexer->getPosition();
  // ASCII85 data run to their end marker "~>": an "EI" before it is data (hex data cannot
  // hold one).
  int32_t from = start;
  // The first filter alone matters, because it is the one whose encoding the raw bytes are in.
  // With "~>" at offsets 200 and 201 the search for EI begins at 202; without a marker it begins
  // at start.
  if (!filters.empty() && filters[0] == QXPDFN_ASCII85Decode && buffer) {
    const unsigned char* data = buffer->getBuffer();
    const int32_t size = buffer->size();
    for (int32_t i = start; i + 1 < size; ++i)
      if (data[i] == '~' && data[i + 1] == '>') {
        from = i + 2;
        break;
      }
  }
  int32_t dataEnd = -1;
  const int32_t end = findInlineImageEnd(start, declared, dataEnd, from);
  if (end < 0) {
    if (QXPDFReporter* r = reporter()) r->reportError(1105, lexer->getPosition(), QXPDFName(QXPDFN_EI));
    return none;
  }
  // Even if the caller does not want inline images the data must be skipped. The lexer is put on
  // the "E", so the EI is the next thing it reads.
  if (!(mask & QXPDFOperator::InlineImages)) {
    lexer->seek(end);
    return none;
  }
  QXPtr<QXPDFBuffer> raw(new QXPDFBuffer());
  raw->copyBuffer(buffer->getBuffer() + start, dataEnd - start);
  // Moved before the filters run, so that a filter that fails still leaves the lexer behind the
  // image data.
  lexer->seek(end);
  // The filters change their buffer in place. They work on a copy, since the encoded bytes are
  // needed again for raw_ and for makeResultStream.
  QXPtr<QXPDFBuffer> decoded = raw->clone();
  static QXPDFReadContext lone;
  QXPDFReadContext* runner = context ? static_cast<QXPDFReadContext*>(context) : &lone;
  for (size_t i = 0; i < filters.size(); ++i) {
    // Parameters belong to filters by index; a filter beyond the end of the list runs without any.
    QXPDFObjectImpl* params = i < decodeParms.size() ? decodeParms[i].get() : nullptr;
    if (!runner->applyFilter(filters[i], *decoded, params, nullptr, positionPrefix)) return none;
  }
  // Counted after the filters, so an image that fails to decode uses up no number.
  op->id_ = ++imageCount;
  op->raw_ = raw;
  op->decoded_ = decoded;
  if (const auto* transfer = getTransferFunctions()) op->transfer_ = *transfer;
  const QXPDFColor* fill = state.color.nonstroke.get();
  // The address passed is that of the operator's own copy of the transfer functions, which lives
  // as long as the operator and does not follow later changes of the graphics state. Without a
  // fill colour 0 is used.
  op->impl_->setPaintState(fill ? fill->getRGB() : 0, op->transfer_.empty() ? nullptr : &op->transfer_);
  op->impl_->makeResultStream(raw.get(), positionPrefix, decoded.get(), &filters, context);
  return OperatorPtr(op.get());
}

}  // namespace QXPDFNS
