/*
 * Turns indirect references into the objects they name. A reference is looked up in the cache,
 * then in the cross-reference table, whose entry leads either to a body parsed at its file offset
 * or to a member of an object stream, and the container of that member is itself found by the same
 * resolving loop. When a body cannot be read where the table says, the table is repaired by
 * scanning and the same reference is tried again. Object numbers being resolved are kept in one
 * set shared by nested calls, which is how a cycle is noticed at any depth.
 */
#include "pdfcore/qxpdfpageimpl.h"

#include <vector>

namespace QXPDFNS {
namespace {

// Takes numbers out of the in-progress set however the resolution ends.
class Resolving {
public:
  explicit Resolving(std::set<uint32_t>& set) : set_(set) {}
  ~Resolving() {
    for (uint32_t n : mine_) set_.erase(n);
  }
  // Numbers already in the set belong to an outer resolution and are not recorded as this one's,
  // so the destructor leaves them in place.
  void enter(uint32_t n) {
    if (set_.insert(n).second) mine_.push_back(n);
  }
  // Called before a reference is retried after a repair. With the number still in the set, the
  // retry would be reported as a cycle.
  void leave(uint32_t n) {
    set_.erase(n);
    for (auto it = mine_.begin(); it != mine_.end(); ++it) {
      if (*it == n) {
        mine_.erase(it);
        break;
      }
    }
  }

private:
  std::set<uint32_t>& set_;
  std::vector<uint32_t> mine_;
};

// Stands for a reference that names nothing usable. A null pointer from the resolving methods
// means instead that an object could not be read.
QXPDFObjectPtr sharedNull() { return QXPDFObjectNull::getShared(); }

}  // namespace

// Members are initialised in the order of their declaration, so `lexer_` has to be declared before
// `parser_`, which takes its pointer.
QXPDFPageImpl::QXPDFPageImpl(std::istream* input, QXPDFReporter* reporter, int32_t baseOffset)
    : input_(input), reporter_(reporter), lexer_(new QXPDFLexer(input)), parser_(new QXPDFParser(this, lexer_.get())) {
  if (baseOffset > 0) lexer_->setBaseOffset(baseOffset);
}

QXPDFPageImpl::~QXPDFPageImpl() = default;

int32_t QXPDFPageImpl::warn(int32_t code, int32_t position, int64_t a, int64_t b) {
  return reporter_ ? reporter_->reportError(code, position, a, b) : code;
}

// A body may be cached if the table has no entry for its number, or if the entry is not at offset
// 0 and its generation agrees: with 7 listed at generation 2, a body "7 0 obj" is refused.
bool QXPDFPageImpl::mayCacheObject(const QXPDFObjectIdPair& id) {
  if (!xref_) return false;
  const XrefEntry* e = xref_->findXrefEntry(id.getObjectNum());
  return !e || (e->offset != 0 && static_cast<uint32_t>(e->generation) == id.getGenerationNum());
}

// The first body cached under a number stays. A later one is dropped in favour of it, so use the
// returned object and not the argument.
QXPtr<QXPDFObjectObj> QXPDFPageImpl::cacheObject(const QXPtr<QXPDFObjectObj>& body) {
  auto [it, added] = cache_.emplace(body->getId().getObjectNum(), body);
  return added ? body : it->second;
}

// A negative `expected` accepts any object number. Otherwise a different number at this place
// gives null, as does anything that does not start with two integers and "obj".
QXPtr<QXPDFObjectObj> QXPDFPageImpl::parseIndirectObject(int64_t expected) {
  const int32_t depth = parser_->getObjectCount();
  if (lexer_->nextToken(0) != QXPDFTokenInteger) return nullptr;
  const int32_t numberPos = lexer_->getTokenPosition();
  const int32_t number = lexer_->getIntegerValue();
  if (expected >= 0 && static_cast<uint32_t>(number) != static_cast<uint32_t>(expected)) return nullptr;
  if (lexer_->nextToken(0) != QXPDFTokenInteger) return nullptr;
  const int32_t genPos = lexer_->getTokenPosition();
  const int32_t generation = lexer_->getIntegerValue();
  const int32_t keywordPos = lexer_->getPosition();
  if (lexer_->nextToken(0) != QXPDFTokenKeyword || lexer_->tokenText() != "obj") return nullptr;
  // The keyword was read just to check it. The lexer goes back so that the parser meets "obj"
  // itself, with the two integers already on its stack as if it had read them.
  lexer_->seek(keywordPos);
  parser_->pushObject(new QXPDFObjectInteger(number, static_cast<uint32_t>(numberPos)));
  parser_->pushObject(new QXPDFObjectInteger(generation, static_cast<uint32_t>(genPos)));
  QXPDFObjectPtr body = parser_->parseObject();
  parser_->truncateObjects(depth);
  if (!body || body->getObjectType() != QXPDFObjectTypeObj) return nullptr;
  return QXPtr<QXPDFObjectObj>(body);
}

// `unreadable` is set on failure and otherwise left untouched, so it must come in as false. A body
// that is there but holds nothing counts as read and gives the shared null.
QXPDFObjectPtr QXPDFPageImpl::readAt(const XrefEntry& entry, const QXPDFObjectIdPair& ref, bool& unreadable) {
  QXPtr<QXPDFObjectObj> body;
  {
    QXPDFLexerMark mark(*lexer_, entry.offset);
    // This read can start while the parser is in the middle of another object, so its flag is
    // saved, cleared and put back on both the normal and the throwing path.
    const bool inside = parser_->isInsideObject();
    parser_->setInsideObject(false);
    try {
      body = parseIndirectObject(ref.getObjectNum());
    } catch (...) {
      parser_->setInsideObject(inside);
      throw;
    }
    parser_->setInsideObject(inside);
  }
  if (body) {
    // An object stream's index is built when a member is first asked for.
    QXPDFObjectPtr inner = body->getInner();
    return inner ? inner : sharedNull();
  }
  unreadable = true;
  return QXPDFObjectPtr();
}

// Loops until the value is no longer a reference: if 5 0 R holds 6 0 R, which holds an integer,
// the integer is returned. Anything that is not a reference comes back as it is.
QXPDFObjectPtr QXPDFPageImpl::resolveIndirect(const QXPDFObjectPtr& object) {
  QXPDFObjectPtr current = object;
  Resolving resolving(resolving_);
  while (current && current->getObjectType() == QXPDFObjectTypeIndirect) {
    const QXPDFObjectIdPair ref = static_cast<QXPDFObjectIndirect*>(current.get())->getRef();
    const uint32_t n = ref.getObjectNum();
    const int32_t pos = static_cast<int32_t>(current->getPosition());
    if (resolving_.count(n)) {
      // A reference back to an object being resolved: 1 0 R naming 2 0 R naming 1 0 R,
      // or a stream whose /Length names its own object.
      warn(1131, pos, n, ref.getGenerationNum());
      return sharedNull();
    }
    auto hit = cache_.find(n);
    if (hit != cache_.end()) {
      // Cached objects are entered too. Two of them naming each other would otherwise keep the
      // loop going for ever.
      resolving.enter(n);
      current = hit->second->getInner();
      if (!current) return sharedNull();
      continue;
    }
    if (!xref_) return sharedNull();
    const XrefEntry* found = xref_->findXrefEntry(n);
    if (!found) {
      if (begun_ && n != 0 && reporter_) reporter_->reportError(1060, pos, int64_t(n), int64_t(ref.getGenerationNum()));
      return sharedNull();
    }
    // A copy, because reading the body can resolve further references, and a repair made there can
    // change the table.
    const XrefEntry entry = *found;
    // Offsets 0 and -2 give the null object, -1 marks a member of an object stream, and other
    // values are taken as a file position.
    if (entry.offset == 0 || entry.offset == -2) return sharedNull();
    resolving.enter(n);
    if (entry.offset == -1) {
      current = objectStreamMember(entry, n);
      continue;
    }
    bool unreadable = false;
    QXPDFObjectPtr value = readAt(entry, ref, unreadable);
    if (!unreadable) {
      current = value;
      continue;
    }
    if (!xref_->isRebuilt() && !xref_->isRebuildFailed()) {
      warn(1038, entry.offset, n, ref.getGenerationNum());
      QXPtr<QXPDFObjectDictionary> trailer = xref_->getTrailer();
      if (trailer && trailer->contains(QXPDFName::toQXName(QXPDFN_Prev))) {
        // An updated file: the object's last definition in the file takes the entry's place
        // (a table rebuilt from the first ones would undo the updates).
        if (xref_->relocateByScanning(n)) {
          resolving.leave(n);
          continue;
        }
        return QXPDFObjectPtr();
      }
      QXPDFXrefTable table;
      int32_t highest;
      {
        QXPDFLexerMark mark(*lexer_);
        highest = xref_->scanObjects(table, *lexer_);
      }
      // A negative result leaves the table as it is and falls through to the search for this one
      // object.
      if (highest >= 0) {
        xref_->installTable(table, highest);
        resolving.leave(n);
        continue;  // the same reference again, through the new table
      }
    }
    // No "trailer" to rebuild from (a cross-reference stream's file): the object's own
    // definition, found by scanning.
    if (xref_->isRebuildFailed() && xref_->relocateByScanning(n)) {
      resolving.leave(n);
      continue;
    }
    warn(1131, pos, n, ref.getGenerationNum());
    return QXPDFObjectPtr();
  }
  return current;
}

// For a member, the entry's `generation` holds the container's object number. An entry for 12 with
// generation 40 and index 3 resolves 40 0 R and expects 12 in its fourth pair.
QXPDFObjectPtr QXPDFPageImpl::objectStreamMember(const XrefEntry& entry, uint32_t number) {
  QXPDFObjectPtr container =
      resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(static_cast<uint32_t>(entry.generation), 0)));
  if (!container || !container->isStream()) {
    if (reporter_) reporter_->reportError(1047, container ? static_cast<int32_t>(container->getPosition()) : 0);
    return sharedNull();
  }
  auto* stream = static_cast<QXPDFObjectStream*>(container.get());
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  const int32_t dictPos = dict ? static_cast<int32_t>(dict->getPosition()) : 0;
  if (!stream->hasObjectStreamIndex()) {
    QXPDFObjectPtr type = dict ? dict->get(QXPDFN_Type) : nullptr;
    // The cross-reference names it an object stream: it is read as one whatever its /Type
    // says, so long as its /N and /First give an index.
    if ((!type || type->getPDFName() != QXPDFN_ObjStm) && reporter_)
      reporter_->reportError(1068, dictPos, QXPDFName(QXPDFN_Type), QXPDFName(QXPDFN_ObjStm));
    if (!buildObjectStreamIndex(stream)) return sharedNull();
  }
  const QXPDFObjectStreamIndex* index = stream->getObjectStreamIndex();
  const bool inRange = entry.streamIndex >= 0 && entry.streamIndex < index->n &&
                       static_cast<size_t>(entry.streamIndex) < index->entries.size();
  const QXPDFObjectStreamIndex::Entry* found = inRange ? &index->entries[static_cast<size_t>(entry.streamIndex)] : nullptr;
  if (!found || found->objectNumber != number) {
    // The index misses its member (past /N, or the stream lists other numbers there,
    // itself among them): the member is the one the stream lists under the number.
    const QXPDFObjectStreamIndex::Entry* byNumber = nullptr;
    for (const auto& e : index->entries) {
      if (e.objectNumber == number) {
        byNumber = &e;
        break;
      }
    }
    if (byNumber || !found) warn(1085, dictPos, entry.streamIndex, index->n);
    // A match by number wins over the position. If no pair lists the number but the index is in
    // range, the member at that position is used and cached under the number asked for.
    if (byNumber) found = byNumber;
    if (!found) return sharedNull();
  }
  QXPDFObjectPtr member = found->object;
  if (!member) return sharedNull();
  cache_.emplace(number, QXPtr<QXPDFObjectObj>(new QXPDFObjectObj(QXPDFObjectIdPair(number, 0), member)));
  return member;
}

// Reads /N pairs of object number and offset, then parses each member at /First plus its offset.
// With /N 2, /First 10 and pairs "11 0 12 5", object 11 is read at 10 and object 12 at 15.
bool QXPDFPageImpl::buildObjectStreamIndex(QXPDFObjectStream* stream) {
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  const int32_t pos = static_cast<int32_t>(stream->getPosition());
  QXPDFObjectPtr n = getDictionaryValue(dict, QXPDFN_N);
  QXPDFObjectPtr first = getDictionaryValue(dict, QXPDFN_First);
  if (!n || !n->isInteger()) {
    if (reporter_) reporter_->reportError(1067, pos, QXPDFName(QXPDFN_N));
    return false;
  }
  if (!first || !first->isInteger()) {
    if (reporter_) reporter_->reportError(1067, pos, QXPDFName(QXPDFN_First));
    return false;
  }
  const QXPDFBuffer* data = stream->getDecodedStream(this);
  QXPDFLexer lexer(data ? data->getBuffer() : nullptr, data ? data->size() : 0);
  QXPDFParser parser(nullptr, &lexer);
  auto index = std::make_unique<QXPDFObjectStreamIndex>();
  index->n = n->getInteger();
  index->first = first->getInteger();
  // The pairs are read as they come: a /N larger than the data ends at the data's end.
  for (int64_t k = 0; k < index->n; ++k) {
    QXPDFObjectPtr number = parser.parseObject();
    QXPDFObjectPtr offset = parser.parseObject();
    if (!number || !offset || !number->isInteger() || !offset->isInteger()) {
      if (reporter_) reporter_->reportError(1086, pos);
      return false;
    }
    QXPDFObjectStreamIndex::Entry e;
    e.objectNumber = static_cast<uint32_t>(number->getInteger());
    e.offset = static_cast<uint32_t>(offset->getInteger());
    index->entries.push_back(e);
  }
  const int64_t length = data ? data->size() : 0;
  for (auto& e : index->entries) {
    // The offset is taken as signed and added in 64 bits, so a sum cannot wrap: /First 10 with
    // offset -20 gives -10 and is refused.
    const int64_t at = static_cast<int64_t>(index->first) + static_cast<int32_t>(e.offset);
    if (at < 0 || at >= length) {
      if (reporter_) reporter_->reportError(1086, pos);
      return false;
    }
    lexer.seek(static_cast<int32_t>(at));
    e.object = parser.parseObject();
    // Empties the parser's stack so that nothing left from one member reaches the next.
    parser.truncateObjects(0);
    if (e.object) e.object->setObjectId(QXPDFObjectIdPair(e.objectNumber, 0));
  }
  // Set once every pair has passed. One bad offset therefore drops the whole index, and the next
  // request for a member tries to build it again.
  stream->setObjectStreamIndex(std::move(index));
  return true;
}

}  // namespace QXPDFNS
