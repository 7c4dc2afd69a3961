// Linearized files: the linearization dictionary after the header, the primary hint
// stream, and the first page and the pages after it reached before the rest of the
// cross-reference chain is read.
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"

namespace QXPDFNS {
namespace {

// Bytes of the page offset hint table's header: the least number of objects in a page at
// 0, the bit width of the per-page object-count differences at 8, the entries from 36.
constexpr int64_t kHintHeader = 36;

// "N G obj << ... /Linearized ... >> endobj" at the lexer's position, token by token.
// The object's first byte goes to the start (the comments before it are skipped).
bool looksLinearized(QXPDFLexer& lexer, int32_t& objectStart) {
  auto next = [&lexer]() {
    for (;;) {
      const int32_t k = lexer.nextToken();
      if (k != QXPDFTokenPercent) return k;
      lexer.skipLine();
    }
  };
  if (next() != QXPDFTokenInteger) return false;
  objectStart = lexer.getTokenPosition();
  if (next() != QXPDFTokenInteger) return false;
  if (next() != QXPDFTokenKeyword || lexer.tokenText() != "obj") return false;
  if (next() != QXPDFTokenDictOpen) return false;
  bool seen = false;
  // A dictionary of this kind has a dozen entries; a long run of tokens is something else.
  for (int i = 0; i < 4096; ++i) {
    const int32_t k = next();
    if (k == QXPDFTokenDictClose) {
      return seen && next() == QXPDFTokenKeyword && lexer.tokenText() == "endobj";
    }
    if (k == QXPDFTokenEnd || k == QXPDFTokenMalformed || k == QXPDFTokenNameTooLong) return false;
    if (k == QXPDFTokenSlash) {
      if (lexer.readName() == QXPDFTokenKeyword && lexer.tokenText() == "Linearized") seen = true;
    } else if (k == QXPDFTokenParenOpen) {
      lexer.readLiteralString();
    } else if (k == QXPDFTokenLess) {
      lexer.readHexString();
    }
  }
  return false;
}

}  // namespace

int32_t QXPDFImpl::checkLinearized(int32_t length, int32_t headerOffset) {
  linearization_.reset();
  if (length < 0) return 0;
  QXPDFLexer& lexer = context_->getLexer();
  const int32_t start = lexer.getPosition();
  int32_t objectStart = start;
  const bool seen = looksLinearized(lexer, objectStart);
  lexer.seek(seen ? objectStart : start);
  if (!seen) return 0;
  QXPtr<QXPDFObjectObj> body;
  try {
    body = context_->parseIndirectObject(-1);
  } catch (const QXPDFError& e) {
    if (e.code == 1) throw;
    lexer.seek(start);
    return 0;
  }
  const QXPDFObjectDictionary* d =
      body && body->getInner() && body->getInner()->isDictionary()
          ? static_cast<const QXPDFObjectDictionary*>(body->getInner().get())
          : nullptr;
  if (!d) {
    lexer.seek(start);
    return 0;
  }
  // Entries as they stand: references are not resolved this early.
  auto integer = [d](QXPDFNameEnum key, int32_t& out) {
    QXPDFObjectPtr v = d->get(key);
    if (!v || !v->isInteger()) return false;
    out = v->getInteger();
    return true;
  };
  const int32_t pos = static_cast<int32_t>(d->getPosition());
  auto info = std::make_unique<LinearizationInfo>();
  if (!integer(QXPDFN_Linearized, info->version)) {
    lexer.seek(start);
    return 0;
  }
  info->dictionaryObject = static_cast<int32_t>(body->getId().getObjectNum());
  bool usable = true;
  if (!integer(QXPDFN_L, info->fileLength)) {
    reportError(1067, pos, QXPDFName(QXPDFN_L));
    usable = false;
  } else if (length > 0 && info->fileLength != length && info->fileLength != length - headerOffset) {
    usable = false;
  }
  QXPDFObjectPtr h = d->get(QXPDFN_H);
  const auto* hints = h && h->isArray() ? static_cast<const QXPDFObjectArray*>(h.get()) : nullptr;
  if (!hints || (hints->size() != 2 && hints->size() != 4)) {
    reportError(1067, pos, QXPDFName(QXPDFN_H));
    usable = false;
  } else {
    int32_t* fields[] = {&info->hintOffset, &info->hintLength, &info->overflowOffset, &info->overflowLength};
    for (int i = 0; i < hints->size(); ++i) {
      QXPDFObjectPtr e = hints->getAt(i);
      if (!e || !e->isInteger()) {
        reportError(1088, static_cast<int32_t>(hints->getPosition()), int64_t(i), int64_t(0));
        usable = false;
        break;
      }
      *fields[i] = e->getInteger();
    }
  }
  const std::pair<QXPDFNameEnum, int32_t LinearizationInfo::*> required[] = {
      {QXPDFN_O, &LinearizationInfo::firstPageObject},
      {QXPDFN_E, &LinearizationInfo::firstPageEnd},
      {QXPDFN_T, &LinearizationInfo::mainTableOffset},
      {QXPDFN_N, &LinearizationInfo::pageCount}};
  for (const auto& [key, field] : required) {
    if (!integer(key, (*info).*field)) {
      reportError(1067, pos, QXPDFName(key));
      usable = false;
    }
  }
  if (d->contains(QXPDFName::toQXName(QXPDFN_P))) {
    int32_t p = 0;
    if (!integer(QXPDFN_P, p)) {
      reportError(1067, pos, QXPDFName(QXPDFN_P));
      usable = false;
    } else if (p != 0) {
      reportError(1124, pos, QXPDFName(QXPDFN_P), p);
      usable = false;
    }
    info->firstPageNumber = usable ? p + 1 : 1;
  }
  if (!usable) {
    lexer.seek(start);
    return 0;
  }
  lexer.skipWhiteSpace();
  const int32_t section = lexer.getPosition();
  linearization_ = std::move(info);
  return section;
}

bool QXPDFImpl::readHintStream() {
  LinearizationInfo* info = linearization_.get();
  if (!info) return false;
  bool ok = false;
  const XrefEntry* entry =
      info->hintStreamObject > 0 ? xref_->findLoadedEntry(static_cast<uint32_t>(info->hintStreamObject)) : nullptr;
  if (entry && entry->offset > 0) {
    try {
      QXPDFLexerMark mark(context_->getLexer(), entry->offset);
      QXPtr<QXPDFObjectObj> body = context_->parseIndirectObject(info->hintStreamObject);
      QXPDFObjectPtr inner = body ? body->getInner() : nullptr;
      if (inner && inner->isStream()) {
        // Decoded from a copy: the stream read through the context keeps its bytes.
        const auto* original = static_cast<QXPDFObjectStream*>(inner.get());
        QXPtr<QXPDFBuffer> bytes = original->getData() ? original->getData()->clone() : nullptr;
        QXPtr<QXPDFObjectStream> stream(new QXPDFObjectStream(original->getDictionary(), bytes, original->getPosition()));
        stream->getFilters() = original->getFilters();
        int32_t status = 0;
        QXPDFBuffer* data = stream->decode(context_.get(), nullptr, status);
        if (data && status == 0) {
          info->hintData = data;
          ok = true;
        }
      }
    } catch (const QXPDFError& e) {
      if (e.code == 1) throw;
    }
  }
  if (!ok) linearization_.reset();
  return ok;
}

void QXPDFImpl::readRemainingXref() {
  setStateFlag(LINEARIZED_ACCESS, false);
  xref_->readRemainingSections();
  if (linearization_) linearization_->hintData = nullptr;
}

bool QXPDFImpl::isFastAccess() const {
  return linearization_ && hasState(LINEARIZED_ACCESS) && pageTreeDeferred_ && xref_ && !xref_->isRebuilt();
}

void QXPDFImpl::completeDocument() {
  if (!pageTreeDeferred_) return;
  pageTreeDeferred_ = false;
  readRemainingXref();
  buildPageTreeRoot();
  resolveCatalogExtras();
}

bool QXPDFImpl::readHintBits(const uint8_t* data, int64_t length, int width, int64_t index, uint32_t& out) {
  out = 0;
  if (!data || width < 0 || width > 32 || index < 1) return false;
  const int64_t first = (index - 1) * width;
  if (first + width > length * 8) return false;
  for (int64_t bit = first; bit < first + width; ++bit) {
    out = (out << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
  }
  return true;
}

QXPtr<QXPDFPage> QXPDFImpl::fastAccessPage(int32_t number, uint32_t objectNumber) {
  const XrefEntry* entry = xref_->findXrefEntry(objectNumber);
  if (!entry) {
    reportError(1132, static_cast<int32_t>(objectNumber));
    return nullptr;
  }
  QXPDFObjectPtr page =
      context_->resolveIndirect(QXPDFObjectPtr(new QXPDFObjectIndirect(QXPDFObjectIdPair(objectNumber, 0))));
  if (!page || !page->isDictionary()) {
    reportError(1132, static_cast<int32_t>(objectNumber));
    return nullptr;
  }
  PageRef ref;
  ref.dictionary = QXPtr<QXPDFObjectDictionary>(page);
  ref.number = number;
  return QXPtr<QXPDFPage>(new QXPDFPage(this, ref, true));
}

QXPtr<QXPDFPage> QXPDFImpl::getNextPage(const QXPDFPage* current) {
  if (!isFastAccess()) {
    const int64_t next = current ? static_cast<int64_t>(current->getPageNumber()) + 1 : 1;
    return next > INT32_MAX ? nullptr : getPage(static_cast<int32_t>(next));
  }
  const LinearizationInfo& info = *linearization_;
  if (!current) return fastAccessPage(info.firstPageNumber, static_cast<uint32_t>(info.firstPageObject));
  const int32_t c = current->getPageNumber();
  if (c == info.firstPageNumber) return info.pageCount < 2 ? nullptr : fastAccessPage(2, 1);
  if (c < 1 || c >= info.pageCount) return nullptr;
  // The pages after the first follow one another: each one's objects begin with its page.
  const QXPDFBuffer* hints = info.hintData.get();
  const auto* data = hints ? hints->getBuffer() : nullptr;
  const int64_t size = hints ? hints->size() : 0;
  if (!data || size < kHintHeader) return nullptr;
  const uint32_t least = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
  const int width = (data[8] << 8) | data[9];
  uint32_t delta = 0;
  if (!readHintBits(data + kHintHeader, size - kHintHeader, width, c, delta)) return nullptr;
  QXPtr<QXPDFObjectDictionary> dict = current->getDictionary();
  const uint64_t object = uint64_t(dict ? dict->getObjectId().getObjectNum() : 0) + least + delta;
  if (!dict || object == 0 || object > UINT32_MAX) return nullptr;
  return fastAccessPage(c + 1, static_cast<uint32_t>(object));
}

}  // namespace QXPDFNS
