// Object numbers, indirect objects, the information dictionary, cross-reference data and trailer.
#include <zlib.h>

#include <cstdio>

#include "corelib/qxcrypto.h"
#include "corelib/qxuuid.h"
#include "encoders.h"
#include "pdf_context.h"

namespace {

const char kProducer[] = "Corvane Pdfmaker 2.6.0 (Windows)";

}  // namespace

// An object's number is its index in xref, so the entry exists as soon as the number is given out,
// long before writeObjectHeader fills in its offset. Entries must never be removed or reordered.
int32_t C_Pdf::newObjectNumber() {
  xref.emplace_back();
  return static_cast<int32_t>(xref.size() - 1);
}

// Keys that arrive in sequence live in the vector keyNumbers, indexed by key; negative keys and
// keys ahead of the run wait in keyMap. For the order 0, 2, 1: key 0 enters the vector, key 2 goes
// to the map, then key 1 extends the vector and the loop moves key 2 in behind it. A key keeps its
// number through that move.
int32_t C_Pdf::objectNumberFor(int32_t key) {
  if (key >= 0 && static_cast<size_t>(key) < keyNumbers.size()) return keyNumbers[static_cast<size_t>(key)];
  if (key < 0 || static_cast<size_t>(key) > keyNumbers.size()) {
    auto [it, added] = keyMap.try_emplace(key, 0);
    if (added) it->second = newObjectNumber();
    return it->second;
  }
  // The next key in turn: its number reserved ahead or a new one; keys reserved further ahead
  // join the run as it reaches them.
  int32_t n;
  if (auto it = keyMap.find(key); it != keyMap.end()) {
    n = it->second;
    keyMap.erase(it);
  } else {
    n = newObjectNumber();
  }
  keyNumbers.push_back(n);
  for (auto next = keyMap.find(static_cast<int32_t>(keyNumbers.size())); next != keyMap.end();
       next = keyMap.find(static_cast<int32_t>(keyNumbers.size()))) {
    keyNumbers.push_back(next->second);
    keyMap.erase(next);
  }
  return n;
}

// Objects can nest: the caller's record and flags are kept in save, and the new object gets a
// buffer of its own on top of pending or a place in an object stream. Each call must be matched by
// endObject or abandonObject with the same save.
void C_Pdf::beginObject(int kind, int32_t number, ObjectSave& save) {
  save.record = current;
  save.flags = stateFlags;
  current = ObjectRecord{};
  current.number = number;
  // Kind 1500 gives group 5 when object streams are on. Kinds up to 1000, or object streams off,
  // give 0, a plain object. Groups 2 to 8 are collected in object streams; group 1 is written as
  // an object itself and is treated by writeObjectHeader as the container.
  current.group = (objectStreams && kind > 1000) ? (kind - 1000) / 100 : 0;
  // The object's own bytes go to its buffer, not to a capture, compressor or encryption buffer
  // that was collecting when it began; those are back when it ends.
  stateFlags &= ~(kFlagCapture | kFlagDeflate | kFlagEncryptCapture | kFlagObjectStream);
  if (current.group >= 2 && current.group <= 8) {
    objStreams.start(current.group, number);
    stateFlags |= kFlagObjectStream;
  } else {
    pending.push_back(PendingObject{number, std::string()});
  }
}

// A member of an object stream has nothing to flush here, since its bytes already lie with its
// group. The outer record and flags come back even when flushing fails, so the caller's state is
// whole again.
int32_t C_Pdf::endObject(const ObjectSave& save) {
  int32_t e = 0;
  if (!(stateFlags & kFlagObjectStream)) e = flushPendingObject();
  current = save.record;
  stateFlags = save.flags;
  return e;
}

// Undoes beginObject after an error. Open deflate input is thrown away so that it cannot run into
// the next stream, and buffers above the remembered depth are cut off, including those of nested
// objects.
void C_Pdf::abandonObject(const ObjectSave& save, size_t pendingDepth, bool routed) {
  if (deflateOpen) {
    deflateInput.clear();
    deflateOpen = false;
    deflateAscii = false;
  }
  // Must come before current is restored, because group and number of the abandoned object are
  // read from it.
  if (routed) objStreams.drop(current.group, current.number);
  if (pending.size() > pendingDepth) pending.resize(pendingDepth);
  current = save.record;
  stateFlags = save.flags;
}

ObjectScope::ObjectScope(C_Pdf& pdf, int kind, int32_t number) : pdf_(pdf) {
  // The depth is taken before beginObject pushes, so cutting back to it removes this object's own
  // buffer too.
  pendingDepth_ = pdf.pending.size();
  pdf.beginObject(kind, number, save_);
  routed_ = (pdf.stateFlags & kFlagObjectStream) != 0;
}

ObjectScope::~ObjectScope() {
  if (open_) pdf_.abandonObject(save_, pendingDepth_, routed_);
}

int32_t ObjectScope::end() {
  if (!open_) return 0;
  // Cleared before endObject runs: if that fails, the destructor must not abandon an object whose
  // record and flags have already been restored. A second call to end returns 0.
  open_ = false;
  return pdf_.endObject(save_);
}

// Three outcomes: 0 when the header was written, a positive error code, or -1 when this object is
// not to be written. flushPendingObject drops the body on -1, while writeXrefStream turns it into
// an error.
int32_t C_Pdf::writeObjectHeader(int32_t n) {
  if (!xref.empty() && xref.size() > kMaxObjects) return fail(kErrTooManyObjects, 76);
  if (n <= 0 || static_cast<size_t>(n) >= xref.size()) return -1;
  // The header goes into a buffer, yet the offset recorded is the output's present position.
  // Nothing else may therefore reach the output between this call and the writing of that buffer.
  int64_t p = outputStream ? outputStream->position() : 0;
  CrossRefEntry& entry = xref[static_cast<size_t>(n)];
  if (current.group == 1) {
    entry.type = 1;
    entry.first = p;
    // Members of an object stream have no offset; their entry names the container and their index
    // in it. For container 12 with members 7 and 9, entry 7 becomes (12, 0) and entry 9 becomes
    // (12, 1), both of type 2.
    for (size_t i = 0; i < objStreamMembers.size(); ++i) {
      int32_t m = objStreamMembers[i];
      if (m <= 0 || static_cast<size_t>(m) >= xref.size()) continue;
      xref[static_cast<size_t>(m)] = CrossRefEntry{n, static_cast<int32_t>(i), 2};
    }
  } else {
    if (entry.first != 0) return -1;  // written already: a second body is dropped
    entry.type = 1;
    entry.first = p;
    entry.second = current.generation;
  }
  current.column = 0;
  if (int32_t e = putInt(n)) return e;
  if (int32_t e = putInt(0)) return e;
  return putToken("obj", 'r');
}

int32_t C_Pdf::flushPendingObject() {
  if (pending.empty()) return 0;
  std::string body;
  // The body is moved out first because the header is written through the same top buffer and has
  // to precede it.
  body.swap(pending.back().body);
  int32_t number = pending.back().number;
  int32_t r = writeObjectHeader(number);
  int32_t e = 0;
  if (r > 0) {
    e = r;
  } else if (r == 0) {
    // The header went into the emptied buffer; header, body and the end go out in turn.
    std::string header;
    header.swap(pending.back().body);
    pending.pop_back();
    // The keyword endobj must begin a line, so a line break is added unless the body is empty or
    // already ends in one.
    const bool lineEnd = body.empty() || body.back() == '\n' || body.back() == '\r';
    if (int32_t e2 = writeOutput(header.data(), header.size())) return e2;
    if (int32_t e2 = writeOutput(body.data(), body.size())) return e2;
    return lineEnd ? writeOutput("endobj\n", 7) : writeOutput("\nendobj\n", 8);
  }
  pending.pop_back();
  return e;
}

// Takes the clock of this document's environment, then the default one, and without either the
// system time with offset 0, that is UTC.
std::string C_Pdf::currentDateText() const {
  fpbase::Clock* clock = env.clock ? env.clock : fpbase::defaultEnvironment().clock;
  std::time_t t = clock ? clock->now() : std::time(nullptr);
  int offset = clock ? clock->utcOffsetMinutes(t) : 0;
  std::string s;
  pdfw_formatDate(pdfw_localDate(static_cast<int64_t>(t), offset), s, false);
  return s;
}

// Sets any missing dates first, so that the dates hashed are the ones writeInfoDict later writes.
// A missing modification date copies the creation date instead of asking the clock again, which
// keeps the two equal. The identifier is the MD5 of a UUID followed by dates and information
// texts.
void C_Pdf::computeFileIdentifier() {
  if (info.creationDate.empty()) info.creationDate = currentDateText();
  if (info.modDate.empty()) info.modDate = info.creationDate;
  fpbase::UuidSource* uuids = env.uuids ? env.uuids : fpbase::defaultEnvironment().uuids;
  UnicodeString text = uuids ? QXCommonNS::QXUUID(*uuids).toString() : QXCommonNS::QXUUID().toString();
  auto add = [&text](const UnicodeString& part) {
    // The length is tested before appending, and a part is never cut: at 2047 units the next part
    // still goes in whole, and later ones are skipped.
    if (text.length() < 2048) text.append(part);
  };
  add(UnicodeString::fromUTF8(info.creationDate));
  add(UnicodeString::fromUTF8(info.modDate));
  add(info.author);
  add(info.creator);
  add(info.keywords);
  add(info.subject);
  add(info.title);
  std::string bytes;
  bytes.reserve(2 * static_cast<size_t>(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t u = text.charAt(i);
    // Low byte first, then high byte, so the hash input does not depend on the machine's byte
    // order.
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  QXCommonNS::MD5_CTX md5;
  md5.Update(bytes.data(), bytes.size());
  unsigned char digest[16];
  md5.Final(digest);
  // The explicit length keeps zero bytes that the digest may contain.
  fileId.assign(reinterpret_cast<const char*>(digest), 16);
}

int32_t C_Pdf::writeInfoDict(const DocInfo& d) {
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putTextEntry(d.author, "Author", 'r')) return e;
  if (int32_t e = putName("CreationDate")) return e;
  if (int32_t e = putString(d.creationDate)) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putName("ModDate")) return e;
  if (int32_t e = putString(d.modDate)) return e;
  if (int32_t e = putNewLine()) return e;
  if (int32_t e = putTextEntry(d.creator, "Creator", 'r')) return e;
  UnicodeString producer = d.producer.isEmpty() ? UnicodeString::fromUTF8(kProducer) : d.producer;
  if (int32_t e = putTextEntry(producer, "Producer", 'r')) return e;
  if (int32_t e = putTextEntry(d.keywords, "Keywords", 'r')) return e;
  if (int32_t e = putTextEntry(d.title, "Title", 'r')) return e;
  if (int32_t e = putTextEntry(d.subject, "Subject", 'r')) return e;
  if (int32_t e = putName("Trapped")) return e;
  if (int32_t e = putName(d.trapped)) return e;
  if (int32_t e = putNewLine()) return e;
  return putToken(">>", 'r');
}

// The cross-reference data comes last because it needs infoRef, encryptRef and the offsets of the
// objects written before it.
int32_t C_Pdf::writeDocumentEnd() {
  infoRef = ObjRef{newObjectNumber(), 0};
  {
    ObjectScope obj(*this, objectStreams ? 1500 : 0, infoRef.number);
    if (int32_t e = writeInfoDict(info)) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (encrypting()) {
    encryptRef = ObjRef{newObjectNumber(), 0};
    // Kind 0 keeps the encryption dictionary out of object streams: a reader needs it before it
    // can decrypt one.
    ObjectScope obj(*this, 0, encryptRef.number);
    if (int32_t e = writeEncryptDict()) return e;
    if (int32_t e = obj.end()) return e;
  }
  return objectStreams ? finishWithXrefStream() : finishWithXrefTable();
}

int32_t C_Pdf::finishWithXrefTable() {
  // Taken before anything is written: this is where the keyword xref begins, the offset that
  // startxref reports.
  int64_t x = outputStream ? outputStream->position() : 0;
  std::string s = "xref\n";
  char line[48];
  std::snprintf(line, sizeof line, "0 %zu\n", xref.size());
  s += line;
  s.reserve(s.size() + 20 * xref.size());
  for (const CrossRefEntry& e : xref) {
    // The format requires exactly 20 bytes an entry: ten digits, space, five digits, space,
    // letter, space and line feed. Offset 1234 gives 0000001234 00000 n. The space before the line
    // feed must stay, since readers find entries by multiplying.
    std::snprintf(line, sizeof line, "%010lld %05d %s \n", static_cast<long long>(e.first),
                  static_cast<int>(e.second), e.type == 0 ? "f" : "n");
    s += line;
  }
  if (int32_t e = putRaw(s.data(), s.size())) return e;
  if (int32_t e = putRaw("trailer\n<<\n")) return e;
  if (int32_t e = putName("Info")) return e;
  if (int32_t e = putRef(infoRef)) return e;
  if (int32_t e = putRaw("/ID [")) return e;
  if (int32_t e = putHexString(fileId)) return e;
  if (int32_t e = putHexString(fileId)) return e;
  if (int32_t e = putRaw("]\n")) return e;
  if (encrypting()) {
    if (int32_t e = putName("Encrypt")) return e;
    if (int32_t e = putRef(encryptRef)) return e;
  }
  if (int32_t e = putFormat("/Size %i", static_cast<int>(xref.size()))) return e;
  if (int32_t e = putName("Root")) return e;
  if (int32_t e = putRef(catalogRef)) return e;
  if (int32_t e = putToken(">>", 'r')) return e;
  return putFormat("startxref\n%lld\n%%%%EOF\r\n", static_cast<long long>(x));
}

int32_t C_Pdf::finishWithXrefStream() {
  // Flushed first, since the containers take object numbers and offsets that the stream below must
  // list.
  if (int32_t e = flushObjectStreams(true)) return e;
  int64_t x = outputStream ? outputStream->position() : 0;
  // Reserved before the entries are packed, so the cross-reference stream counts itself in Size
  // and has its own entry.
  int32_t s = newObjectNumber();
  ObjectSave save;
  size_t depth = pending.size();
  beginObject(0, s, save);
  int32_t e = writeXrefStream(s, x);
  if (e) {
    abandonObject(save, depth, false);
    return e;
  }
  std::string out;
  // The buffer already holds header and body, as writeXrefStream wrote the header itself. Ending
  // through endObject would request a second header, which writeObjectHeader refuses once an
  // offset is recorded, and the object would be lost.
  out.swap(pending.back().body);
  out += "endobj\n";
  pending.pop_back();
  current = save.record;
  stateFlags = save.flags;
  if (int32_t e2 = writeOutput(out.data(), out.size())) return e2;
  return putFormat("startxref\n%lld\n%%%%EOF\r\n", static_cast<long long>(x));
}

int32_t C_Pdf::writeXrefStream(int32_t s, int64_t) {
  // Written before the entries are packed, because it records this stream's own offset in xref.
  if (int32_t e = writeObjectHeader(s)) return e > 0 ? e : kErrFileWrite;
  int n = static_cast<int>(xref.size());
  if (int32_t e = putFormat("<</Type /XRef ")) return e;
  if (int32_t e = putFormat("/Size %i ", n)) return e;
  if (int32_t e = putFormat("/Index[0 %i] ", n)) return e;
  if (int32_t e = putName("Info")) return e;
  if (int32_t e = putRef(infoRef)) return e;
  if (int32_t e = putRaw("/ID[")) return e;
  if (int32_t e = putHexString(fileId)) return e;
  if (int32_t e = putHexString(fileId)) return e;
  if (int32_t e = putRaw("]\n")) return e;
  if (int32_t e = putName("Root")) return e;
  if (int32_t e = putRef(catalogRef)) return e;
  if (encrypting()) {
    if (int32_t e = putName("Encrypt")) return e;
    if (int32_t e = putRef(encryptRef)) return e;
  }
  // Entries: type (1 byte), first field (w bytes, most significant first), second field (1 byte).
  int w = 1;
  // Finds the fewest bytes that hold the largest first field. A largest value of 70000 needs three
  // bytes, so w is 3 and each entry takes 1 + 3 + 1 = 5 bytes.
  for (const CrossRefEntry& en : xref) {
    uint64_t v = static_cast<uint64_t>(en.first);
    int need = 1;
    while (need < 8 && (v >> (8 * need)) != 0) ++need;
    w = std::max(w, need);
  }
  std::string packed;
  packed.reserve(xref.size() * static_cast<size_t>(w + 2));
  for (const CrossRefEntry& en : xref) {
    packed.push_back(static_cast<char>(en.type));
    uint64_t v = static_cast<uint64_t>(en.first);
    for (int k = w - 1; k >= 0; --k) packed.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    packed.push_back(static_cast<char>(en.second & 0xFF));
  }
  if (int32_t e = putFormat("/W[%i %i %i]", 1, w, 1)) return e;
  std::string data = packed;
  if (compressText) {
    // compressBound gives the largest size the result can have; compress2 then puts the real size
    // in len, and the buffer is cut to it before Length is written.
    uLongf len = compressBound(static_cast<uLong>(packed.size()));
    data.resize(len);
    if (compress2(reinterpret_cast<Bytef*>(data.data()), &len,
                  reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()),
                  9) != Z_OK)
      return fail(kErrFlate, 3, 2);
    data.resize(len);
    if (int32_t e = putName("Filter")) return e;
    if (int32_t e = putName("FlateDecode")) return e;
  }
  if (int32_t e = putFormat(" /Length %i\n>>\n", static_cast<int>(data.size()))) return e;
  if (int32_t e = putToken("stream", 'r')) return e;
  pending.back().body += data;
  return putRaw("\nendstream\n");
}
