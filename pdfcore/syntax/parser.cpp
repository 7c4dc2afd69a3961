#include "pdfcore/qxpdfparser.h"

#include <algorithm>
#include <type_traits>

namespace QXPDFNS {
namespace {

const char* closerText(int32_t closer) {
  switch (closer) {
    case QXPDFTokenDictClose: return ">>";
    case QXPDFTokenParenClose: return ")";
    case QXPDFTokenGreater: return ">";
    case QXPDFTokenBracketClose: return "]";
    case QXPDFTokenBraceClose: return "}";
    default: return nullptr;
  }
}

UnicodeString text(const char* s) { return UnicodeString(s, -1, UnicodeString::kInvariant); }

// Counts the containers being read, so that deep nesting cannot exhaust the stack, and
// keeps the words of a container ("R", "stream") from taking what lies outside it.
class DepthGuard {
public:
  DepthGuard(int32_t& depth, size_t& floor, size_t mark) : depth_(depth), floor_(floor), saved_(floor) {
    ++depth_;
    floor_ = mark;
  }
  ~DepthGuard() {
    --depth_;
    floor_ = saved_;
  }

private:
  int32_t& depth_;
  size_t& floor_;
  size_t saved_;
};

}  // namespace

QXPDFParser::QXPDFParser(QXPDFReadContext* context, QXPDFLexer* lexer, int32_t capacity,
                         int32_t inputSlots)
    : context_(context), lexer_(lexer) {
  stack_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0);
  for (int32_t i = 0; i < inputSlots; ++i) slots_.push_back(new QXPDFObjectReal());
}

QXPDFParser::~QXPDFParser() {
  // A program may have put a dictionary into itself (currentdict ... def): the entries
  // of the dictionaries it opened go, so that no cycle of counted references outlives it.
  for (const QXPtr<QXPDFObjectDictionary>& dict : opened_)
    while (dict->size() > 0) dict->remove(dict->getKeyAt(0));
}

int32_t QXPDFParser::warn(int32_t code, int32_t position) {
  QXPDFReporter* r = reporter();
  return r ? r->reportError(code, position) : code;
}

int32_t QXPDFParser::pushObject(const QXPDFObjectPtr& object) {
  settleNumbers();
  stack_.push_back(object);
  return static_cast<int32_t>(stack_.size());
}

QXPDFObjectPtr QXPDFParser::popOwn() {
  if (stack_.size() <= floor_) return QXPDFObjectPtr();
  return popObject();
}

QXPDFObjectPtr QXPDFParser::getObject(int32_t index) {
  settleNumbers();
  const int32_t n = getObjectCount();
  if (index < 0) index += n;
  if (index < 0 || index >= n) return QXPDFObjectPtr();
  return stack_[index];
}

void QXPDFParser::truncateObjects(int32_t index) {
  settleNumbers();
  const int32_t n = getObjectCount();
  if (index < 0) index += n;
  if (index < 0) index = 0;
  if (index < n) stack_.resize(static_cast<size_t>(index));
}

QXPtr<QXPDFObjectDictionary> QXPDFParser::popDictionary() {
  if (dicts_.empty()) return nullptr;
  QXPtr<QXPDFObjectDictionary> top = dicts_.back();
  dicts_.pop_back();
  return top;
}

QXPDFObjectPtr QXPDFParser::parseObject(int32_t& position, int32_t closer) {
  return parseNext(position, closer, nullptr);
}

template <class Number, class Value>
QXPDFObjectPtr QXPDFParser::number(Value value, int32_t pos) {
  Spares& spares = std::is_same_v<Number, QXPDFObjectInteger> ? spareIntegers_ : spareReals_;
  if (spares.count == 0) return new Number(value, static_cast<uint32_t>(pos));
  QXPDFObjectPtr object = std::move(spares.objects[--spares.count]);
  auto* n = static_cast<Number*>(object.get());
  n->value = value;
  n->setPosition(static_cast<uint32_t>(pos));
  n->setObjectId(QXPDFObjectIdPair());
  return object;
}

void QXPDFParser::settleNumbersNow() {
  const int32_t n = numberCount_;
  numberCount_ = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Number& k = numbers_[i];
    stack_.push_back(k.isInteger ? number<QXPDFObjectInteger>(k.integer, k.position)
                                 : number<QXPDFObjectReal>(k.value, k.position));
  }
}

QXPDFObjectPtr QXPDFParser::parseNext(int32_t& position, int32_t closer, QXPDFNameEnum* keyword, bool* isNumber) {
  if (!lexer_) return QXPDFObjectPtr();
  for (;;) {
    const int32_t kind = lexer_->nextToken(0);
    const int32_t pos = lexer_->getTokenPosition();
    position = pos;
    if (isNumber) {
      // An operand number waits without an object; anything but an operator or a comment
      // may reach the stack, so the waiting numbers become objects below it.
      if (kind == QXPDFTokenInteger || kind == QXPDFTokenReal) {
        pushNumber(kind, pos);
        *isNumber = true;
        return QXPDFObjectPtr();
      }
      if (kind != QXPDFTokenKeyword && kind != QXPDFTokenPercent) settleNumbers();
    }
    switch (kind) {
      case QXPDFTokenInteger: return number<QXPDFObjectInteger>(lexer_->getIntegerValue(), pos);
      case QXPDFTokenReal: return number<QXPDFObjectReal>(lexer_->getRealValue(), pos);
      case QXPDFTokenParenOpen: return parseLiteralString(pos);
      case QXPDFTokenLess: return parseHexString(pos);
      case QXPDFTokenSlash: return parseName(pos, false);
      case QXPDFTokenDoubleSlash:
        if (mode_ == PROGRAM_MODE) return parseName(pos, true);
        lexer_->unread();
        return new QXPDFObjectName(std::string(), pos);
      case QXPDFTokenBracketOpen: return parseArray(pos);
      case QXPDFTokenDictOpen: return parseDictionary(pos);
      case QXPDFTokenBraceOpen: return runProcedure(lexer_->getPosition());
      case QXPDFTokenPercent:
        lexer_->skipLine();
        continue;
      case QXPDFTokenKeyword: {
        const QXPDFName atom = QXPDFName::ofBytes(lexer_->tokenView());
        if (keyword && atom != QXPDFN_empty && atom != QXPDFN_true && atom != QXPDFN_false && atom != QXPDFN_null) {
          // An operator: its atom alone, no object.
          *keyword = atom;
          return QXPDFObjectPtr();
        }
        if (mode_ == CONTENT_MODE && (atom == QXPDFN_R || atom == QXPDFN_obj || atom == QXPDFN_stream))
          return new QXPDFObjectKeyword(atom, pos);
        switch (static_cast<QXPDFNameEnum>(atom)) {
          case QXPDFN_true: return new QXPDFObjectBool(true, pos);
          case QXPDFN_false: return new QXPDFObjectBool(false, pos);
          case QXPDFN_null: return new QXPDFObjectNull(pos);
          case QXPDFN_R: return parseReference(pos);
          case QXPDFN_obj:
            if (insideObject_) return recoverObjectHeader(closer);
            return parseObjectDefinition(pos);
          case QXPDFN_stream: return parseStream(pos);
          case QXPDFN_empty: return new QXPDFObjectKeyword(lexer_->tokenText(), pos);
          default: return new QXPDFObjectKeyword(atom, pos);
        }
      }
      case QXPDFTokenParenClose:
      case QXPDFTokenGreater:
      case QXPDFTokenBracketClose:
      case QXPDFTokenBraceClose:
      case QXPDFTokenDictClose:
        if (kind == closer) return QXPDFObjectPtr();
        if (QXPDFReporter* r = reporter()) r->reportError(1048, pos, lexer_->tokenText());
        continue;
      default:
        return QXPDFObjectPtr();
    }
  }
}

QXPDFParser::Read QXPDFParser::readOperand(int32_t& position, QXPDFNameEnum& keyword) {
  keyword = QXPDFN_empty;
  const bool content = mode_ == CONTENT_MODE;
  if (content && lexer_ && (lexer_->isMemory() || lexer_->isContent())) {
    // Numbers and operators, most of a content, straight from the token; anything else is
    // read again from its start the general way.
    const int32_t kind = lexer_->nextToken(0);
    const int32_t pos = lexer_->getTokenPosition();
    switch (kind) {
      case QXPDFTokenInteger:
      case QXPDFTokenReal:
        position = pos;
        pushNumber(kind, pos);
        return Read::Operand;
      case QXPDFTokenKeyword: {
        const QXPDFName atom = QXPDFName::ofBytes(lexer_->tokenView());
        if (atom != QXPDFN_empty && atom != QXPDFN_true && atom != QXPDFN_false && atom != QXPDFN_null) {
          position = pos;
          keyword = atom;
          return Read::Keyword;
        }
        break;
      }
      case QXPDFTokenEnd:
        position = pos;
        settleNumbers();
        return Read::End;
      default:
        break;
    }
    lexer_->seek(pos);
  }
  bool isNumber = false;
  QXPDFObjectPtr object = parseNext(position, -1, content ? &keyword : nullptr, content ? &isNumber : nullptr);
  if (object) {
    pushObject(std::move(object));
    return Read::Operand;
  }
  if (isNumber) return Read::Operand;
  return keyword == QXPDFN_empty ? Read::End : Read::Keyword;
}

void QXPDFParser::recycle(QXPDFObjectPtr& object) {
  if (!object || object->getRefCount() != 1) return;
  const unsigned type = object->getTypeID();
  Spares* spares = type == QXPDFObjectInteger::getStaticTypeID() ? &spareIntegers_
                   : type == QXPDFObjectReal::getStaticTypeID()  ? &spareReals_
                                                                  : nullptr;
  if (spares && spares->count < kSpares) spares->objects[spares->count++] = std::move(object);
  object = nullptr;
}

QXPtr<QXPDFObjectObj> QXPDFParser::parseIndirectObject(bool bodyOnly) {
  const bool saved = bodyOnly_;
  bodyOnly_ = bodyOnly;
  struct Restore {
    bool& flag;
    bool saved;
    ~Restore() { flag = saved; }
  } restore{bodyOnly_, saved};
  const int32_t mark = getObjectCount();
  for (int i = 0; i < 3; ++i) {
    QXPDFObjectPtr o = parseObject();
    if (!o) break;
    if (o->getObjectType() == QXPDFObjectTypeObj) {
      truncateObjects(mark);
      return QXPtr<QXPDFObjectObj>(o);
    }
    pushObject(o);
  }
  truncateObjects(mark);
  return nullptr;
}

QXPDFObjectPtr QXPDFParser::skipTooDeep(int32_t pos) {
  if (QXPDFReporter* r = reporter()) r->reportError(1048, pos, lexer_->tokenText());
  // Reads past the container without building it.
  int64_t open = 1;
  while (open > 0) {
    switch (lexer_->nextToken(0)) {
      case QXPDFTokenBracketOpen:
      case QXPDFTokenDictOpen:
      case QXPDFTokenBraceOpen: ++open; break;
      case QXPDFTokenBracketClose:
      case QXPDFTokenDictClose:
      case QXPDFTokenBraceClose: --open; break;
      case QXPDFTokenParenOpen: lexer_->readLiteralString(false); break;
      case QXPDFTokenLess: lexer_->readHexString(); break;
      case QXPDFTokenSlash: lexer_->readName(); break;
      case QXPDFTokenPercent: lexer_->skipLine(); break;
      case QXPDFTokenEnd: open = 0; break;
      default: break;
    }
  }
  return QXPDFObjectNull::getShared();
}

QXPDFObjectPtr QXPDFParser::parseArray(int32_t pos) {
  if (depth_ >= MAX_DEPTH) return skipTooDeep(pos);
  const size_t mark = stack_.size();
  DepthGuard guard(depth_, floor_, mark);
  int32_t p;
  while (QXPDFObjectPtr o = parseObject(p, QXPDFTokenBracketClose)) stack_.push_back(std::move(o));
  if (lexer_->getTokenType() == QXPDFTokenEnd) {
    if (QXPDFReporter* r = reporter()) r->reportError(1061, lexer_->getPosition(), text("]"), UnicodeString());
    return QXPDFObjectPtr();
  }
  auto* array = new QXPDFObjectArray(pos);
  QXPDFObjectPtr result(array);
  array->reserve(stack_.size() - mark);
  for (size_t i = mark; i < stack_.size(); ++i) array->append(stack_[i]);
  stack_.resize(mark);
  return result;
}

QXPDFObjectPtr QXPDFParser::parseDictionary(int32_t pos) {
  if (depth_ >= MAX_DEPTH) return skipTooDeep(pos);
  const size_t mark = stack_.size();
  DepthGuard guard(depth_, floor_, mark);
  int32_t p;
  while (QXPDFObjectPtr o = parseObject(p, QXPDFTokenDictClose)) stack_.push_back(std::move(o));
  if (lexer_->getTokenType() == QXPDFTokenEnd) {
    if (QXPDFReporter* r = reporter()) r->reportError(1061, lexer_->getPosition(), text(">>"), UnicodeString());
    return QXPDFObjectPtr();
  }
  auto* dict = new QXPDFObjectDictionary(pos);
  QXPDFObjectPtr result(dict);
  QXPDFReporter* r = reporter();
  size_t i = mark;
  while (i < stack_.size()) {
    const QXPDFObjectPtr& key = stack_[i];
    if (!key->isName()) {
      if (!(mode_ == PROGRAM_MODE && key->getKeyword() == QXPDFN_def) && r) {
        r->reportError(1069, static_cast<int32_t>(key->getPosition()));
      }
      ++i;
      continue;
    }
    const QXName& keyName = static_cast<const QXPDFObjectName*>(key.get())->name;
    QXPDFObjectPtr value;
    if (i + 1 >= stack_.size()) {
      if (r) r->reportError(1071, static_cast<int32_t>(key->getPosition()), keyName);
      value = QXPDFObjectNull::getShared();
      i += 1;
    } else {
      value = stack_[i + 1];
      i += 2;
    }
    if (!dict->put(keyName, value) && r && r->isStrictChecking()) {
      r->reportError(1070, static_cast<int32_t>(key->getPosition()), keyName);
    }
  }
  stack_.resize(mark);
  return result;
}

QXPDFObjectPtr QXPDFParser::parseLiteralString(int32_t pos) {
  if (lexer_->readLiteralString(false) != QXPDFTokenParenClose) {
    if (QXPDFReporter* r = reporter()) r->reportError(1061, lexer_->getPosition(), text(")"), UnicodeString());
  }
  QXPDFObjectPtr s(new QXPDFObjectString(lexer_->tokenText(), pos));
  if (context_ && currentObjectId()) context_->decryptObject(s, currentObjectId(), false);
  return s;
}

QXPDFObjectPtr QXPDFParser::parseHexString(int32_t pos) {
  if (lexer_->readHexString() != QXPDFTokenGreater) {
    if (QXPDFReporter* r = reporter()) r->reportError(1061, lexer_->getPosition(), text(">"), UnicodeString());
  }
  QXPDFObjectPtr s(new QXPDFObjectHexString(lexer_->tokenText(), pos));
  if (context_ && currentObjectId()) context_->decryptObject(s, currentObjectId(), true);
  return s;
}

QXPDFObjectPtr QXPDFParser::parseName(int32_t pos, bool) {
  const int32_t k = lexer_->readName();
  if (k == QXPDFTokenMalformed || k == QXPDFTokenNameTooLong) {
    if (QXPDFReporter* r = reporter()) r->reportError(k == QXPDFTokenMalformed ? 1050 : 1051, pos, lexer_->tokenText());
  }
  return new QXPDFObjectName(lexer_->tokenText(), pos);
}

bool QXPDFParser::popObjectId(QXPDFObjectIdPair& id) {
  QXPDFObjectPtr top = popOwn();
  if (!top || !top->isInteger()) {
    if (top) pushObject(top);
    warn(1052, lexer_->getTokenPosition());
    id = QXPDFObjectIdPair(0, 0);
    return false;
  }
  const uint32_t generation = static_cast<uint32_t>(top->getInteger());
  QXPDFObjectPtr next = popOwn();
  if (next && next->isInteger()) {
    id = QXPDFObjectIdPair(static_cast<uint32_t>(next->getInteger()), generation);
    return true;
  }
  if (next) pushObject(next);
  warn(1053, lexer_->getTokenPosition());
  id = QXPDFObjectIdPair(generation, 0);
  return false;
}

QXPDFObjectPtr QXPDFParser::parseReference(int32_t pos) {
  QXPDFObjectIdPair id;
  popObjectId(id);
  return new QXPDFObjectIndirect(id, pos);
}

QXPDFObjectPtr QXPDFParser::recoverObjectHeader(int32_t closer) {
  int32_t back = -1;
  if (stack_.size() > floor_ && stack_.back() && stack_.back()->isInteger()) {
    back = static_cast<int32_t>(stack_.back()->getPosition());
    stack_.pop_back();
    if (stack_.size() > floor_ && stack_.back() && stack_.back()->isInteger()) {
      back = static_cast<int32_t>(stack_.back()->getPosition());
      stack_.pop_back();
    }
  }
  if (back >= 0) lexer_->seek(back);
  if (const char* t = closerText(closer)) {
    if (QXPDFReporter* r = reporter()) {
      r->reportError(1061, back >= 0 ? back : lexer_->getTokenPosition(), text(t), UnicodeString());
    }
  }
  return QXPDFObjectPtr();
}

QXPDFObjectPtr QXPDFParser::parseObjectDefinition(int32_t pos) {
  const bool savedInside = insideObject_;
  insideObject_ = true;
  QXPDFObjectIdPair id;
  const bool complete = popObjectId(id);
  ids_.push_back(id);
  struct Restore {
    QXPDFParser& p;
    bool inside;
    ~Restore() {
      p.ids_.pop_back();
      p.insideObject_ = inside;
    }
  } restore{*this, savedInside};

  const size_t mark = stack_.size();
  DepthGuard guard(depth_, floor_, mark);
  int32_t p = 0;
  QXPDFObjectPtr body = parseObject(p);
  if (!body) {
    warn(strict() ? 1059 : 2083, lexer_->getTokenPosition());
    return QXPDFObjectPtr();
  }
  if (bodyOnly_ && !isKeywordObject(body, QXPDFN_endobj)) {
    // What follows the body is not read: a stream's data are neither copied nor searched.
    bool stream;
    {
      QXPDFLexerMark peek(*lexer_);
      stream = lexer_->nextToken(QXPDFLexer::SKIP_COMMENTS) == QXPDFTokenKeyword && lexer_->tokenText() == "stream";
    }
    return QXPDFObjectPtr(new QXPDFObjectObj(id, stream ? QXPDFObjectPtr() : body, pos));
  }
  QXPDFObjectPtr last;
  if (isKeywordObject(body, QXPDFN_endobj)) {
    if (strict()) warn(1058, 0);
    last = body;
    body = QXPDFObjectNull::getShared();
    pushObject(body);
  } else {
    pushObject(body);
    last = parseObject(p);
    // "stream" took the dictionary: what it read (a stream, or null when the data had no
    // end) is the body.
    if (body->isDictionary() && last && stack_.size() == mark) {
      pushObject(last);
      last = parseObject(p);
    }
    // A body that is a reference: its two numbers wait on the stack for "R".
    if (body->isInteger() && last && last->isInteger()) {
      const int32_t second = p;
      pushObject(last);
      last = parseObject(p);
      if (last && last->getObjectType() == QXPDFObjectTypeIndirect && stack_.size() == mark) {
        pushObject(last);
        last = parseObject(p);
      } else {
        // No reference: the second number is what follows the body.
        if (stack_.size() > mark + 1) stack_.resize(mark + 1);
        if (stack_.size() < mark + 1) pushObject(body);
        lexer_->seek(second);
        last = parseObject(p);
      }
    }
  }
  if (!isKeywordObject(last, QXPDFN_endobj)) {
    warn(strict() ? 1059 : 2083, last ? p : lexer_->getTokenPosition());
    if (last) lexer_->seek(p);
  }
  // What was read after the body may have taken it ("5 R" as a body).
  body = stack_.size() > mark ? popObject() : QXPDFObjectPtr();
  if (stack_.size() != mark) {
    if (strict()) warn(1057, lexer_->getTokenPosition());
    stack_.resize(std::min(stack_.size(), mark));
  }
  QXPtr<QXPDFObjectObj> obj(new QXPDFObjectObj(id, body, pos));
  if (complete && context_ && !context_->isReadingXrefSection() && context_->mayCacheObject(id)) {
    obj = context_->cacheObject(obj);
  }
  return QXPDFObjectPtr(obj.get());
}

void QXPDFParser::addFilter(std::vector<QXPDFName>& filters, const QXPDFObjectImpl* nameObject) {
  if (!nameObject) return;
  QXPDFName atom = nameObject->getPDFName();
  bool alias = true;
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_AHx: atom = QXPDFN_ASCIIHexDecode; break;
    case QXPDFN_A85: atom = QXPDFN_ASCII85Decode; break;
    case QXPDFN_LZW: atom = QXPDFN_LZWDecode; break;
    case QXPDFN_Fl: atom = QXPDFN_FlateDecode; break;
    case QXPDFN_RL: atom = QXPDFN_RunLengthDecode; break;
    case QXPDFN_CCF: atom = QXPDFN_CCITTFaxDecode; break;
    case QXPDFN_DCT: atom = QXPDFN_DCTDecode; break;
    default: alias = false;
  }
  QXPDFReporter* r = reporter();
  const QXName written = static_cast<const QXPDFObjectKeyword*>(nameObject)->name;
  switch (static_cast<QXPDFNameEnum>(atom)) {
    case QXPDFN_ASCIIHexDecode: case QXPDFN_ASCII85Decode: case QXPDFN_LZWDecode:
    case QXPDFN_FlateDecode: case QXPDFN_RunLengthDecode: case QXPDFN_CCITTFaxDecode:
    case QXPDFN_JBIG2Decode: case QXPDFN_DCTDecode: case QXPDFN_JPXDecode: case QXPDFN_Crypt:
      filters.push_back(atom);
      if (alias && r) r->reportError(2119, static_cast<int32_t>(nameObject->getPosition()), written);
      return;
    default:
      if (r) r->reportError(1094, static_cast<int32_t>(nameObject->getPosition()), written);
  }
}

QXPDFObjectPtr QXPDFParser::parseStream(int32_t pos) {
  lexer_->skipLine();
  const int32_t dataStart = lexer_->getPosition();
  QXPDFObjectPtr top = popOwn();
  QXPDFReporter* r = reporter();
  if (!top || !top->isDictionary()) {
    if (top) pushObject(top);
    if (r) r->reportError(223, lexer_->getTokenPosition());
    return QXPDFObjectPtr();
  }
  QXPtr<QXPDFObjectDictionary> dict(top);
  const int32_t dictPos = static_cast<int32_t>(dict->getPosition());
  auto value = [&](QXPDFNameEnum key) {
    return context_ ? context_->getDictionaryValue(dict, key) : dict->get(key);
  };
  QXPDFObjectPtr length = value(QXPDFN_Length);
  if (length && length->isInteger() && length->getInteger() < 0) {
    if (r) r->reportError(221, dictPos, QXPDFName(QXPDFN_Length), QXPDFReporter::decimal(length->getInteger()));
    length = nullptr;
  }
  // The data is read only as far as the input goes, whatever /Length says.
  auto readData = [&](int64_t count) {
    const int64_t left = lexer_->bytesLeft();
    if (count > left) count = left;
    if (count < 0) count = 0;
    QXPtr<QXPDFBuffer> buffer(new QXPDFBuffer(static_cast<int>(count)));
    const int32_t got = lexer_->readBytes(static_cast<int32_t>(count), buffer->getBuffer());
    buffer->setSize(got);
    return buffer;
  };
  QXPtr<QXPDFObjectStream> stream;
  bool missingEnd = false;
  if (length && length->isInteger()) {
    const int32_t declared = length->getInteger();
    stream = new QXPDFObjectStream(dict, readData(declared), pos);
    bool right;
    {
      QXPDFLexerMark mark(*lexer_);
      right = lexer_->nextToken(0) == QXPDFTokenKeyword && lexer_->tokenText() == "endstream";
    }
    if (!right) {
      lexer_->seek(dataStart);
      const int32_t found = lexer_->search("endstream", QXPDFLexer::SEARCH_WORD_END | QXPDFLexer::SEARCH_BEFORE_EOL);
      if (found <= 0 || found < dataStart) {
        // No end mark anywhere after the data (a file cut short): the data as far as they were
        // read, /Length's worth or up to the end of the file.
        lexer_->seek(dataStart + stream->getData()->size());
        warn(1084, lexer_->getPosition());
        missingEnd = true;
      } else {
        const int32_t actual = found - dataStart;
        lexer_->seek(dataStart);
        stream = new QXPDFObjectStream(dict, readData(actual), pos);
        if (r) r->reportError(strict() ? 1097 : 2121, dictPos, int64_t(declared), int64_t(actual));
      }
    }
  } else {
    if (dict->contains(QXPDFName::toQXName(QXPDFN_Filter)) && r) {
      r->reportError(220, dictPos, QXPDFName(QXPDFN_Length));
    }
    if (strict()) warn(1067, dictPos);
    int32_t end;
    for (;;) {
      const int32_t k = lexer_->nextToken(QXPDFLexer::SKIP_COMMENTS);
      if (k == QXPDFTokenEnd) {
        warn(1084, lexer_->getTokenPosition());
        end = lexer_->getPosition();
        missingEnd = true;
        break;
      }
      if (k == QXPDFTokenKeyword && lexer_->tokenText() == "endstream") {
        end = lexer_->getTokenPosition();
        break;
      }
    }
    lexer_->seek(dataStart);
    stream = new QXPDFObjectStream(dict, readData(end - dataStart), pos);
  }

  QXPDFObjectPtr filter = value(QXPDFN_Filter);
  if (filter && filter->isName()) {
    addFilter(stream->getFilters(), filter);
  } else if (filter && filter->isArray()) {
    const auto* a = static_cast<const QXPDFObjectArray*>(filter.get());
    for (int i = 0; i < a->size(); ++i) {
      QXPDFObjectPtr e = context_ ? context_->getArrayElement(a, i) : a->getAt(i);
      if (e && e->isName()) addFilter(stream->getFilters(), e);
      else if (r) r->reportError(1042, e ? static_cast<int32_t>(e->getPosition()) : dictPos);
    }
  } else if (filter && !filter->isNull() && r) {
    r->reportError(1067, dictPos, QXPDFName(QXPDFN_Filter));
  }
  if (dict->contains(QXPDFName::toQXName(QXPDFN_F)) && r) r->reportNotImplemented("stream dict /F");
  if (context_) {
    QXPDFObjectPtr type = value(QXPDFN_Type);
    const bool clearMetadata = type && type->getPDFName() == QXPDFN_Metadata && !context_->encryptsMetadata();
    // Cross-reference streams are never encrypted, also when read as an object.
    const bool xrefStream = type && type->getPDFName() == QXPDFN_XRef;
    if (!clearMetadata && !xrefStream) {
      try {
        context_->decryptObject(stream, currentObjectId(), false);
      } catch (QXPDFError& e) {
        e.code = 1133;
        if (r) r->report(e);
      }
    }
  }
  if (missingEnd) return QXPDFObjectPtr(stream.get());
  int32_t p;
  QXPDFObjectPtr next = parseObject(p);
  if (!next) warn(1084, lexer_->getTokenPosition());
  else if (!isKeywordObject(next, QXPDFN_endstream) && r) r->reportError(1048, lexer_->getTokenPosition(), lexer_->tokenText());
  return QXPDFObjectPtr(stream.get());
}

}  // namespace QXPDFNS
