/*
 * Finds where the objects of a PDF lie and which trailers describe the document. readChain starts
 * at the startxref offset and follows /Prev from the newest section to older ones; readSection
 * takes each as a classic table or a cross-reference stream, and mergeTrailer keeps the first
 * trailer that has each key needed. Where a section is damaged, the file is scanned for object
 * headers, which fill the gaps in table_. In lazy mode findXrefEntry reads older sections only
 * when a number is missing. The sections share one lexer and parser, so positions and the parser's
 * stack must be left in order between steps.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "pdfcore/qxpdfxref.h"

namespace QXPDFNS {
namespace {

// Tests from up to, but not including, to; an empty range passes. The caller makes sure that the
// bytes are there.
bool digits(const unsigned char* b, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (b[i] < '0' || b[i] > '9') return false;
  }
  return true;
}

// Expects digits only. Ten of them can reach 9999999999, so the sum is made in 64 bits and cut to
// 2147483647.
int32_t number(const unsigned char* b, int from, int to) {
  int64_t v = 0;
  for (int i = from; i < to; ++i) v = v * 10 + (b[i] - '0');
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The object count after the highest object number found: the highest number possible
// counts as itself, there being no number after it.
int32_t countAbove(int32_t highest) {
  return highest == std::numeric_limits<int32_t>::max() ? highest : highest + 1;
}

// Marks a section as being read for as long as the call runs, whatever way it ends.
class SectionFlag {
public:
  // Saving the old value lets a nested read end without clearing the flag of the outer one.
  explicit SectionFlag(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~SectionFlag() { flag_ = saved_; }

private:
  bool& flag_;
  bool saved_;
};

}  // namespace

// The parser reads through the same lexer, so a seek on lexer_ also decides where parser_ goes on.
QXPDFXrefReader::QXPDFXrefReader(QXPDFLexer& lexer, QXPDFReadContext& context)
    : lexer_(lexer), context_(context), parser_(&context, &lexer) {}

// Reads one section and returns its /Prev, or 0 when the chain ends. While the flag is set,
// findXrefEntry starts no further section and QXPDFImpl decrypts nothing.
int32_t QXPDFXrefReader::readXrefSection(int32_t offset) {
  SectionFlag flag(readingSection_);
  ++sectionCount_;
  highest_ = 0;
  eolReported_ = false;
  return readSection(offset);
}

void QXPDFXrefReader::readChain(int32_t startxref) {
  std::set<int32_t> seen;
  int32_t offset = startxref;
  for (;;) {
    // Entered before the section is read, so that a /Prev pointing at its own section is caught
    // too.
    seen.insert(offset);
    const int32_t prev = readSectionRepairing(offset);
    if (prev <= 0 || rebuilt_) return;
    if (seen.count(prev)) {
      // A /Prev back to a section already read would loop for ever; the older sections
      // it hides are found by scanning.
      report(1034, prev);
      repairByScanning();
      return;
    }
    offset = prev;
  }
}

// Records which numbers the section adds, so that they can be taken out again if it fails halfway.
// A repair returns 0, which ends readChain, since the scan has covered the older sections as well.
int32_t QXPDFXrefReader::readSectionRepairing(int32_t offset) {
  sectionEntries_.clear();
  trackEntries_ = true;
  try {
    brokenPrev_ = false;
    const int32_t prev = readXrefSection(offset);
    trackEntries_ = false;
    // The entries of this section stay; the scan only adds numbers the table lacks.
    if (brokenPrev_ && !rebuilt_) repairByScanning();
    return prev;
  } catch (const QXPDFError& e) {
    trackEntries_ = false;
    // A stop asked by the listener ends the open; so does a table already rebuilt, unless the
    // scan's objects give the catalog the cut or missing trailer could not.
    if (e.code == 1 || e.code >= 1024) throw;
    if (rebuilt_) {
      if (!rootTrailer_ && adoptScannedRoot()) return 0;
      throw;
    }
    // What the damaged section gave is not trusted; the newer sections' entries stay.
    for (uint32_t n : sectionEntries_) table_.erase(n);
    // The bare throw passes on the section's own error when even the scan gives no catalog.
    if (!repairByScanning()) throw;
    return 0;
  }
}

// Rebuilds in steps: object headers from a scan, the last trailer, then the cross-reference
// streams for objects inside object streams, and last a catalog looked for among the objects. The
// result says whether a trailer with /Root is known at the end.
bool QXPDFXrefReader::repairByScanning() {
  QXPDFXrefTable fresh;
  std::vector<int32_t> xrefStreams;
  QXPDFLexerMark mark(lexer_);
  // fresh is filled even when no trailer is found; the negative result tells only of the trailer.
  // If there is one, the lexer now stands on that keyword, which the parse below relies on.
  const bool trailerFound = scanObjects(fresh, lexer_, &xrefStreams) >= 0;
  if (!trailerFound) report(2501, 0);
  // scanObjects marks a missing trailer as a failure, but the verdict is due only at the end,
  // after the other sources have been tried.
  rebuildFailed_ = false;
  // Must be set before readTrailer runs: a rebuilt table asks for no /Size, reads no /XRefStm and
  // follows no /Prev.
  rebuilt_ = true;
  {
    QXCommonNS::QXMutex guard(tableLock_);
    // emplace leaves numbers already present alone, so the entries of sound newer sections win
    // over the scan.
    for (const auto& [n, e] : fresh) table_.emplace(n, e);
  }
  if (trailerFound && !rootTrailer_) {
    // The last trailer of the file, as far as it can be read.
    try {
      int32_t position;
      QXPDFObjectPtr keyword = parser_.parseObject(position);
      parser_.truncateObjects(0);
      if (isKeywordObject(keyword, QXPDFN_trailer)) readTrailer(position);
    } catch (const QXPDFError& e) {
      parser_.truncateObjects(0);
      // Code 1 is a stop asked by the listener and goes through; any other error only means that
      // this trailer is of no use.
      if (e.code == 1) throw;
    }
  }
  // The cross-reference streams found, newest first: the objects they place in object
  // streams (which no scan sees), and the first one's dictionary as the trailer when the
  // file has none.
  for (auto it = xrefStreams.rbegin(); it != xrefStreams.rend(); ++it) {
    try {
      lexer_.seek(*it);
      QXPtr<QXPDFObjectObj> body = parser_.parseIndirectObject();
      parser_.truncateObjects(0);
      QXPDFObjectPtr inner = body ? body->getInner() : nullptr;
      if (!inner || !inner->isStream()) continue;
      QXPDFXrefTable entries;
      {
        QXCommonNS::QXMutex guard(tableLock_);
        // The good table is set aside and the stream fills an empty one. That way its entries can
        // be sorted through before any of them joins the table.
        table_.swap(entries);
      }
      bool read = false;
      try {
        read = readXrefStream(body, true);
      } catch (const QXPDFError&) {
        QXCommonNS::QXMutex guard(tableLock_);
        // The saved table comes back before the error leaves, or the entries found so far would be
        // lost with this stream.
        table_.swap(entries);
        throw;
      }
      {
        QXCommonNS::QXMutex guard(tableLock_);
        // After this swap table_ is the good one again and entries holds what the stream gave.
        table_.swap(entries);
        for (const auto& [n, e] : entries) {
          // Offset -1 marks an object inside an object stream. Ordinary offsets from the stream
          // are passed over, as the scan found those objects where they really stand.
          if (e.offset == -1) table_.emplace(n, e);
        }
      }
      if (read && !rootTrailer_) mergeTrailer(QXPtr<QXPDFObjectStream>(inner)->getDictionary());
    } catch (const QXPDFError& e) {
      parser_.truncateObjects(0);
      if (e.code == 1) throw;
    }
  }
  {
    QXCommonNS::QXMutex guard(tableLock_);
    if (!table_.empty()) {
      // The table is ordered by number, so its last key is the highest. The count is only raised:
      // with highest object 41 and a count of 30 it becomes 42, while a count of 50 stays.
      const uint32_t highest = table_.rbegin()->first;
      const int32_t count = countAbove(highest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(highest));
      if (count > objectCount_) objectCount_ = count;
    }
  }
  if (!rootTrailer_) adoptScannedRoot();
  if (!rootTrailer_) rebuildFailed_ = true;
  return rootTrailer_ != nullptr;
}

// Parses every scanned object once and sorts out catalogs, pages and nodes with /Kids. A broken
// object is skipped, so one bad object does not spoil the search.
void QXPDFXrefReader::findScannedRoots(const QXPDFXrefTable& scanned, std::vector<ScannedCatalog>& catalogs,
                                       std::vector<XrefEntry>& pages, std::set<uint32_t>& nodes) {
  std::vector<XrefEntry> found;
  for (const auto& [n, e] : scanned) found.push_back(e);
  // The table is ordered by object number, but the callers need file order: it gives the page
  // order and decides which catalog is the last.
  std::sort(found.begin(), found.end(), [](const XrefEntry& a, const XrefEntry& b) { return a.offset < b.offset; });
  for (const XrefEntry& e : found) {
    try {
      // The dictionaries alone: a stream is none of these, and its data are not read.
      QXPDFLexerMark mark(lexer_, e.offset);
      QXPtr<QXPDFObjectObj> body = parser_.parseIndirectObject(true);
      // Clears what the parser left on its stack, so that the next object starts from an empty
      // one.
      parser_.truncateObjects(0);
      QXPDFObjectPtr inner = body ? body->getInner() : nullptr;
      if (!inner || !inner->isDictionary()) continue;
      QXPtr<QXPDFObjectDictionary> dict(inner);
      // Tested before /Type, so a node counts even if its type is missing or wrong.
      if (dict->get(QXPDFN_Kids)) nodes.insert(e.objectNumber);
      QXPDFObjectPtr type = dict->get(QXPDFN_Type);
      if (type && type->getPDFName() == QXPDFN_Catalog) catalogs.push_back({e, dict});
      else if (type && type->getPDFName() == QXPDFN_Page) pages.push_back(e);
    } catch (const QXPDFError& err) {
      parser_.truncateObjects(0);
      if (err.code == 1) throw;
    }
  }
}

// Builds a flat tree, one /Pages node with a reference to each page in the order given; three
// pages give /Count 3. Without pages the result is null, not an empty tree.
QXPtr<QXPDFObjectDictionary> QXPDFXrefReader::pageTreeOf(const std::vector<XrefEntry>& pages) {
  if (pages.empty()) return nullptr;
  QXPtr<QXPDFObjectArray> kids(new QXPDFObjectArray(0));
  for (const XrefEntry& e : pages)
    kids->append(new QXPDFObjectIndirect(QXPDFObjectIdPair(e.objectNumber, static_cast<uint32_t>(e.generation))));
  QXPtr<QXPDFObjectDictionary> tree(new QXPDFObjectDictionary(0));
  tree->put(QXPDFName::toQXName(QXPDFN_Type), new QXPDFObjectName(QXPDFName(QXPDFN_Pages)));
  tree->put(QXPDFName::toQXName(QXPDFN_Kids), kids.get());
  tree->put(QXPDFName::toQXName(QXPDFN_Count), new QXPDFObjectInteger(static_cast<int32_t>(pages.size())));
  return tree;
}

// Scans anew and takes the last definition of each number, so a page replaced later in the file
// appears in its newer form. Neither table_ nor the trailers are changed.
QXPtr<QXPDFObjectDictionary> QXPDFXrefReader::scannedPageTree() {
  QXPDFXrefTable scanned;
  {
    QXPDFLexerMark mark(lexer_);
    int32_t highest = -1;
    scanHeaders(scanned, lexer_, nullptr, true, highest);
  }
  std::vector<ScannedCatalog> catalogs;
  std::vector<XrefEntry> pages;
  std::set<uint32_t> nodes;
  QXPDFLexerMark mark(lexer_);
  findScannedRoots(scanned, catalogs, pages, nodes);
  return pageTreeOf(pages);
}

void QXPDFXrefReader::adoptScannedCatalog(const QXPDFXrefTable& scanned) {
  // No trailer gives the catalog: the last object of the file that is a catalog with a page
  // tree stands for its /Root; without one, a page tree of the pages found, in the file's
  // order; without those, the last catalog all the same.
  std::vector<ScannedCatalog> catalogs;
  std::vector<XrefEntry> pages;
  std::set<uint32_t> nodes;  // dictionaries with /Kids: page tree nodes
  findScannedRoots(scanned, catalogs, pages, nodes);
  // A reference in /Pages counts only if the scan saw its target with /Kids; a /Pages dictionary
  // written directly into the catalog is accepted as it is.
  auto hasTree = [&](const ScannedCatalog& c) {
    QXPDFObjectPtr tree = c.dictionary->get(QXPDFN_Pages);
    if (tree && tree->getObjectType() == QXPDFObjectTypeIndirect) {
      return nodes.count(static_cast<QXPDFObjectIndirect*>(tree.get())->getRef().getObjectNum()) != 0;
    }
    return tree && tree->isDictionary();
  };
  auto reference = [](const XrefEntry& e) {
    return new QXPDFObjectIndirect(QXPDFObjectIdPair(e.objectNumber, static_cast<uint32_t>(e.generation)));
  };
  QXPtr<QXPDFObjectDictionary> trailer(new QXPDFObjectDictionary(0));
  const QXName root = QXPDFName::toQXName(QXPDFN_Root);
  // Searches from the end of the file. If the last catalog lacks a page tree but an earlier one
  // has it, the earlier one is chosen.
  auto chosen = std::find_if(catalogs.rbegin(), catalogs.rend(), hasTree);
  if (chosen == catalogs.rend() && !pages.empty()) {
    QXPtr<QXPDFObjectDictionary> tree = pageTreeOf(pages);
    QXPtr<QXPDFObjectDictionary> catalog(new QXPDFObjectDictionary(0));
    catalog->put(QXPDFName::toQXName(QXPDFN_Type), new QXPDFObjectName(QXPDFName(QXPDFN_Catalog)));
    catalog->put(QXPDFName::toQXName(QXPDFN_Pages), tree.get());
    trailer->put(root, catalog.get());
  } else if (!catalogs.empty()) {
    const ScannedCatalog& c = chosen == catalogs.rend() ? catalogs.back() : *chosen;
    // The table may place the catalog's number elsewhere than the object found (a first
    // definition, a broken object): the dictionary itself, then.
    bool placed;
    {
      QXCommonNS::QXMutex guard(tableLock_);
      auto it = table_.find(c.entry.objectNumber);
      placed = it != table_.end() && it->second.offset == c.entry.offset;
    }
    if (placed) trailer->put(root, reference(c.entry));
    else trailer->put(root, c.dictionary.get());
  } else {
    // Nothing usable was found: rootTrailer_ stays as it was, and adoptScannedRoot sees from this
    // that the search failed.
    return;
  }
  // mergeTrailer sets rootTrailer_ only when it is null, so the old one has to go first for the
  // new one to be taken.
  rootTrailer_ = nullptr;
  mergeTrailer(trailer);
}

// True only if the scan brought a new trailer with /Root; otherwise the earlier one, possibly
// null, is put back.
bool QXPDFXrefReader::adoptScannedRoot() {
  QXPDFXrefTable scanned;
  {
    QXPDFLexerMark mark(lexer_);
    int32_t highest = -1;
    // The last definition of a number wins here, unlike in scanObjects, because an updated catalog
    // stands later in the file than the one it replaces.
    scanHeaders(scanned, lexer_, nullptr, true, highest);
  }
  const QXPtr<QXPDFObjectDictionary> before = rootTrailer_;
  adoptScannedCatalog(scanned);
  if (rootTrailer_ != before && rootTrailer_) return true;
  rootTrailer_ = before;
  return false;
}

// Returns the indirect object at the current position, or null if there is none. first and
// position are set either way, so the caller can still tell the xref keyword from rubbish.
QXPtr<QXPDFObjectObj> QXPDFXrefReader::parseSectionObject(QXPDFObjectPtr& first, int32_t& position) {
  const int32_t mark = parser_.getObjectCount();
  first = parser_.parseObject(position);
  QXPtr<QXPDFObjectObj> body;
  if (first && first->isInteger()) {
    parser_.pushObject(first);
    for (;;) {
      int32_t p;
      QXPDFObjectPtr next = parser_.parseObject(p);
      if (next && next->getObjectType() == QXPDFObjectTypeObj) {
        body = QXPtr<QXPDFObjectObj>(next);
        break;
      }
      // At most two integers are put on the parser's stack. For "12 0 obj" these are 12 and 0, and
      // the next parse turns them into the object; a third integer means that no header stands
      // here.
      if (!next || !next->isInteger() || parser_.getObjectCount() - mark >= 2) break;
      parser_.pushObject(next);
    }
  }
  parser_.truncateObjects(mark);
  return body;
}

// First settles where the section starts, then reads its body. A cross-reference stream returns
// from the first loop; a classic table leaves it with the lexer just after xref, and a rebuilt one
// with the lexer before the trailer.
int32_t QXPDFXrefReader::readSection(int32_t offset) {
  bool searched = false;
  for (;;) {
    // Bytes left plus the current position make the file's length, so an offset at or past the end
    // is refused before the seek.
    if (offset < 0 || offset >= lexer_.bytesLeft() + lexer_.getPosition() || !lexer_.seek(offset)) {
      // reconstructXref refuses once table_ has entries, so this way out exists only until a first
      // section has been read.
      if (!rebuilt_ && reconstructXref()) {
        report(1034, lastObjectPosition_);
        break;
      }
      if (!rebuilt_) {
        report(207, offset);
        return 0;
      }
      break;
    }
    if (rebuilt_) break;
    QXPDFObjectPtr first;
    int32_t position = offset;
    QXPtr<QXPDFObjectObj> body = parseSectionObject(first, position);
    lastObjectPosition_ = position;
    if (isKeywordObject(first, QXPDFN_xref)) break;
    if (body) {
      // The dictionary of a cross-reference stream is its trailer as well, so it is merged at
      // once.
      if (!readXrefStream(body, false)) return 0;
      return mergeTrailer(QXPtr<QXPDFObjectStream>(body->getInner())->getDictionary());
    }
    // The search happens once; without the flag, an "xref" found that still does not parse could
    // be tried again and again.
    if (!searched) {
      searched = true;
      // startxref a little off: look for "xref" around the offset.
      const int32_t from = offset > 256 ? offset - 256 : 0;
      lexer_.seek(from);
      unsigned char window[QXPDFLexer::WINDOW_SIZE];
      const int32_t n = lexer_.readBytes(QXPDFLexer::WINDOW_SIZE, window);
      int32_t found = -1;
      for (int32_t i = 0; i + 4 <= n && found < 0; ++i) {
        if (std::memcmp(window + i, "xref", 4) != 0) continue;
        // A neighbour of class 2 rules the match out; the edges of the window count as a boundary.
        const bool before = i == 0 || QXPDFLexer::charClass(window[i - 1]) != 2;
        const bool after = i + 4 >= n || QXPDFLexer::charClass(window[i + 4]) != 2;
        if (before && after) found = from + i;
      }
      if (found >= 0) {
        if (reporter()) reporter()->reportError(1036, position, int64_t(found), int64_t(0));
        // The corrected offset goes through the same checks again from the top of the loop.
        offset = found;
        continue;
      }
    }
    if (reconstructXref()) {
      report(1035, position);
      break;
    }
    report(208, position);
    return 0;
  }
  // The classic table body (or, rebuilt, everything up to "trailer").
  for (;;) {
    int32_t position;
    QXPDFObjectPtr o = parser_.parseObject(position);
    parser_.truncateObjects(0);
    if (!o) {
      report(211, lexer_.getTokenPosition());
      return 0;
    }
    if (isKeywordObject(o, QXPDFN_trailer)) return readTrailer(position);
    // After a rebuild the entries come from the scan, so everything before the trailer is passed
    // over.
    if (rebuilt_) continue;
    if (!o->isInteger()) {
      report(215, position);
      return 0;
    }
    if (o->getInteger() < 0) {
      if (reporter()) reporter()->reportError(217, position, int64_t(o->getInteger()), int64_t(0));
      return 0;
    }
    // A subsection starts with its first object number and its count: "10 3" announces the entries
    // of objects 10, 11 and 12.
    const int32_t firstNumber = o->getInteger();
    QXPDFObjectPtr count = parser_.parseObject(position);
    if (!count || !count->isInteger()) {
      report(215, position);
      return 0;
    }
    if (count->getInteger() < 0) {
      if (reporter()) reporter()->reportError(217, position, int64_t(count->getInteger()), int64_t(0));
      return 0;
    }
    // The entries are read as raw bytes, not as tokens, so the lexer has to stand at the start of
    // the next line.
    lexer_.skipLine();
    readXrefEntries(firstNumber, count->getInteger());
    if (count->getInteger() > 0) {
      // Added as unsigned because two large signed values could overflow. "10 3" gives 12; a count
      // of 0 is skipped, since it has no last object.
      const uint32_t last = static_cast<uint32_t>(firstNumber) + static_cast<uint32_t>(count->getInteger()) - 1;
      if (last > highest_) highest_ = last;
    }
  }
}

// Entries are taken as records of 20 bytes, with repairs for other line ends and widths. When one
// cannot be read, the lexer goes back to its start and the method returns, so that readSection
// meets those bytes as the next header or the trailer.
void QXPDFXrefReader::readXrefEntries(int32_t first, int32_t count) {
  uint32_t objectNumber = static_cast<uint32_t>(first);
  bool lineFeedReported = false;
  while (count > 0) {
    unsigned char e[20];
    const int32_t at = lexer_.getPosition();
    const int32_t got = lexer_.readBytes(20, e);
    if (got < 20) {
      if (reporter()) reporter()->reportError(1038, at, std::string(reinterpret_cast<char*>(e), got));
      lexer_.seek(at);
      return;
    }
    // The record starts one byte late, at the rest of a line end. One byte is skipped and the same
    // object is tried again; the count does not go down.
    if (e[0] == '\n') {
      if (!eolReported_ && !lineFeedReported && reporter()) {
        reporter()->reportError(1038, at, std::string(reinterpret_cast<char*>(e), 20));
      }
      lineFeedReported = true;
      eolReported_ = true;
      lexer_.seek(at + 1);
      continue;
    }
    XrefEntry entry;
    entry.objectNumber = objectNumber;
    // The fixed layout is ten digits, a space, five digits, a space, then n or f at index 17.
    if (!digits(e, 0, 10) || e[10] != ' ' || !digits(e, 11, 16) || e[16] != ' ' || (e[17] != 'n' && e[17] != 'f')) {
      if (reporter()) reporter()->reportError(1038, at, std::string(reinterpret_cast<char*>(e), 20));
      // An entry of other widths ("63 0 n", spaces added or missing) is still read as the
      // line it is.
      int32_t next = 0;
      if (!looseEntry(at, entry, next)) {
        lexer_.seek(at);
        return;
      }
      // Object 0 heads the list of free objects, so its values are set here whatever the line
      // says.
      if (objectNumber == 0) {
        entry.offset = 0;
        entry.generation = 65535;
      }
      insert(entry);
      lexer_.seek(next);
      ++objectNumber;
      --count;
      continue;
    }
    // In a free entry the first number is no file position but the next free object, so it is
    // dropped.
    entry.offset = e[17] == 'f' ? 0 : number(e, 0, 10);
    entry.generation = number(e, 11, 16);
    if (objectNumber == 0) {
      entry.offset = 0;
      entry.generation = 65535;
    }
    insert(entry);
    int32_t next = 0;
    XrefEntry loose;
    // Neither of the last two bytes ends the line, so the line is longer than 20 bytes. Only its
    // end is wanted from looseEntry; the entry from the fixed columns is already in the table.
    if (e[19] != '\r' && e[19] != '\n' && e[18] != '\r' && e[18] != '\n' && looseEntry(at, loose, next)) {
      // Spaces before the line end: the entry ends with its line.
      lexer_.seek(next);
      if (!eolReported_ && reporter()) {
        reporter()->reportError(1037, at, std::string(reinterpret_cast<char*>(e), 18));
      }
      eolReported_ = true;
    } else if (e[19] != '\r' && e[19] != '\n') {
      // The entry has 19 bytes, and the twentieth belongs to the next one: an entry at 100 is
      // followed by one at 119.
      lexer_.seek(at + 19);
      if (!eolReported_ && reporter()) {
        reporter()->reportError(1037, at, std::string(reinterpret_cast<char*>(e), 18));
      }
      eolReported_ = true;
    }
    ++objectNumber;
    --count;
  }
}

// Reads one entry of free width from at most 64 bytes. It moves the lexer and does not put it
// back, so the callers seek afterwards; on failure entry and next are unchanged.
bool QXPDFXrefReader::looseEntry(int32_t at, XrefEntry& entry, int32_t& next) {
  unsigned char b[64];
  lexer_.seek(at);
  const int32_t got = lexer_.readBytes(sizeof b, b);
  int32_t i = 0;
  auto spaces = [&] {
    const int32_t from = i;
    while (i < got && (b[i] == ' ' || b[i] == '\t')) ++i;
    return i > from;
  };
  // Accepts one to ten digits and fails if an eleventh follows, so the value always fits in 64
  // bits.
  auto value = [&](int64_t& v) {
    const int32_t from = i;
    v = 0;
    while (i < got && b[i] >= '0' && b[i] <= '9' && i - from < 10) v = v * 10 + (b[i++] - '0');
    return i > from && !(i < got && b[i] >= '0' && b[i] <= '9');
  };
  int64_t offset = 0, generation = 0;
  spaces();
  if (!value(offset) || !spaces() || !value(generation) || !spaces() || i >= got || (b[i] != 'n' && b[i] != 'f')) {
    return false;
  }
  const bool free = b[i++] == 'f';
  spaces();
  // After n or f only blanks may follow up to the line end; other text means that this is no
  // entry.
  if (i < got && b[i] != '\r' && b[i] != '\n') return false;
  // Takes CR, LF or CR LF as one line end, so that next points at the following line.
  if (i < got && b[i] == '\r') ++i;
  if (i < got && b[i] == '\n') ++i;
  // An offset above 2147483647 cannot be kept and becomes 0, as for a free entry. The generation
  // is cut to 65535.
  entry.offset = free || offset > INT32_MAX ? 0 : static_cast<int32_t>(offset);
  entry.generation = static_cast<int32_t>(generation > 65535 ? 65535 : generation);
  next = at + i;
  return true;
}

// Checks the dictionary and the amount of data before reading any entry. A bad entry still ends
// the read halfway with false; those before it have been inserted by then.
bool QXPDFXrefReader::readXrefStream(const QXPtr<QXPDFObjectObj>& body, bool hidden) {
  QXPDFObjectPtr inner = body->getInner();
  if (!inner || !inner->isStream()) {
    report(208, static_cast<int32_t>(body->getPosition()));
    return false;
  }
  auto* stream = static_cast<QXPDFObjectStream*>(inner.get());
  QXPtr<QXPDFObjectDictionary> dict = stream->getDictionary();
  const int32_t pos = static_cast<int32_t>(stream->getPosition());
  QXPDFReporter* r = reporter();
  QXPDFObjectPtr type = dict->get(QXPDFN_Type);
  if (!type) {
    if (r) r->reportError(1067, pos, QXPDFName(QXPDFN_Type));
  } else if (type->getPDFName() != QXPDFN_XRef) {
    if (r) r->reportError(221, pos, QXPDFName(QXPDFN_Type), type->getQXName());
    return false;
  }
  auto invalid = [&](QXPDFNameEnum key) {
    if (r) r->reportError(220, pos, QXPDFName(key));
    return false;
  };
  // /W gives the bytes of the three fields of an entry: with [1 2 1] each entry takes four bytes,
  // one for the type, two and one for the values.
  QXPtr<QXPDFObjectArray> w(dict->get(QXPDFN_W));
  if (!w || w->size() != 3) return invalid(QXPDFN_W);
  int32_t widths[3];
  for (int i = 0; i < 3; ++i) {
    QXPDFObjectPtr e = w->getAt(i);
    if (!e || !e->isInteger() || e->getInteger() < 0 || e->getInteger() > 8) return invalid(QXPDFN_W);
    widths[i] = e->getInteger();
  }
  QXPDFObjectPtr size = dict->get(QXPDFN_Size);
  if (!size || !size->isInteger()) return invalid(QXPDFN_Size);
  // Sections come newest first, so the first /Size seen is the current one and older sections do
  // not change it.
  if (objectCount_ == 0) objectCount_ = size->getInteger();
  std::vector<std::pair<int64_t, int64_t>> pairs;
  QXPDFObjectPtr index = dict->get(QXPDFN_Index);
  if (index) {
    if (!index->isArray()) return invalid(QXPDFN_Index);
    const auto* a = static_cast<const QXPDFObjectArray*>(index.get());
    if (a->size() % 2) return invalid(QXPDFN_Index);
    // /Index lists pairs of first number and count: [0 3 20 2] covers objects 0 to 2, then 20 and
    // 21. Without it, one run from 0 to /Size applies.
    for (int i = 0; i < a->size(); i += 2) {
      QXPDFObjectPtr f = a->getAt(i), c = a->getAt(i + 1);
      if (!f || !c || !f->isInteger() || !c->isInteger() || f->getInteger() < 0 || c->getInteger() < 1) {
        return invalid(QXPDFN_Index);
      }
      pairs.emplace_back(f->getInteger(), c->getInteger());
    }
  } else {
    pairs.emplace_back(0, size->getInteger());
  }
  const QXPDFBuffer* data = stream->getDecodedStream(&context_);
  const int64_t entryWidth = widths[0] + widths[1] + widths[2];
  int64_t total = 0;
  for (const auto& p : pairs) total += p.second;
  // Makes sure that all announced entries are in the data, since field reads without a check of
  // its own. With four bytes an entry, 40 bytes hold 10 entries, and a total of 11 is refused.
  if (!data || (entryWidth > 0 && total > data->size() / entryWidth) || (entryWidth == 0 && total > 0)) {
    report(224, pos);
    return false;
  }
  const unsigned char* b = data->getBuffer();
  int64_t at = 0;
  // Reads big-endian and moves on: bytes 01 2C give 300. A width of 0 gives 0, and beyond four
  // bytes only the low 32 bits remain. As each call advances at, the three fields must be read in
  // order.
  auto field = [&](int32_t width) {
    uint32_t v = 0;
    for (int32_t k = 0; k < width; ++k) v = (v << 8) | b[at++];
    return v;
  };
  for (const auto& [first, count] : pairs) {
    for (int64_t i = 0; i < count; ++i) {
      // A type field of width 0 means type 1, an ordinary object at an offset.
      const uint32_t type = widths[0] == 0 ? 1 : field(widths[0]);
      const uint32_t f1 = field(widths[1]);
      const uint32_t f2 = field(widths[2]);
      XrefEntry e;
      e.objectNumber = static_cast<uint32_t>(first + i);
      if (type > 2 || widths[1] == 0) {
        if (r) r->reportError(225, pos, int64_t(type), int64_t(0));
        return false;
      }
      if (type == 0) {
        e.generation = e.objectNumber == 0 ? 65535 : static_cast<int32_t>(f2);
      } else if (type == 1) {
        e.offset = static_cast<int32_t>(f1);
        e.generation = static_cast<int32_t>(f2);
      } else {
        // Type 2 reuses the fields: offset -1 marks an object inside an object stream, generation
        // holds that stream's number and streamIndex the place in it. repairByScanning tests for
        // this -1.
        e.offset = -1;
        e.generation = static_cast<int32_t>(f1);
        e.streamIndex = static_cast<int32_t>(f2);
        // A value above 2147483647 turns negative in the conversion and is refused as an index.
        if (e.streamIndex < 0) {
          if (r) r->reportError(225, pos, int64_t(type), int64_t(0));
          return false;
        }
      }
      insert(e);
    }
    const uint32_t last = static_cast<uint32_t>(first + count - 1);
    if (last > highest_) highest_ = last;
  }
  (void)hidden;
  return true;
}

// Expects the lexer just after the trailer keyword; position is that of the keyword and serves the
// error report. Returns what mergeTrailer finds in /Prev, or 0 if the dictionary is unusable.
int32_t QXPDFXrefReader::readTrailer(int32_t position) {
  int32_t p;
  QXPtr<QXPDFObjectDictionary> trailer(parser_.parseObject(p));
  parser_.truncateObjects(0);
  if (!trailer) {
    report(218, position);
    return 0;
  }
  // A rebuilt table takes its count from the objects found, so /Size is not required there.
  if (!rebuilt_) {
    QXPDFObjectPtr size = trailer->get(QXPDFN_Size);
    if (!size || !size->isInteger()) {
      if (reporter()) reporter()->reportError(220, static_cast<int32_t>(trailer->getPosition()), QXPDFName(QXPDFN_Size));
      return 0;
    }
    if (objectCount_ == 0) objectCount_ = size->getInteger();
  }
  if (context_.isStrictChecking()) {
    // Only a look ahead at startxref and its number, made under strict checking; a deviation is
    // reported and the trailer is used all the same.
    QXPDFLexerMark mark(lexer_);
    int32_t kp;
    QXPDFObjectPtr keyword = parser_.parseObject(kp);
    if (!isKeywordObject(keyword, QXPDFN_startxref)) {
      report(1031, kp);
    } else {
      QXPDFObjectPtr value = parser_.parseObject(kp);
      if (!value || !value->isInteger()) report(1032, kp);
    }
    parser_.truncateObjects(0);
  }
  QXPDFObjectPtr hybrid = trailer->get(QXPDFN_XRefStm);
  // A hybrid file has a classic table plus a stream for objects a classic table cannot place. The
  // stream is read between this table and the older sections, and its result is not used, so the
  // trailer still counts without it.
  if (hybrid && hybrid->isInteger() && !rebuilt_) {
    QXPDFLexerMark mark(lexer_, hybrid->getInteger());
    QXPDFObjectPtr first;
    int32_t hp;
    QXPtr<QXPDFObjectObj> body = parseSectionObject(first, hp);
    if (body) readXrefStream(body, true);
  }
  return mergeTrailer(trailer);
}

// Relies on being called from the newest trailer to the oldest: each value already set stays.
// Returns the offset of the next older section, or 0.
int32_t QXPDFXrefReader::mergeTrailer(const QXPtr<QXPDFObjectDictionary>& t) {
  if (!t) return 0;
  // Once either half is known the /ID is settled. A lone string, or an array of one, fills only
  // the first half, the one QXPDFImpl hands to the password tests.
  if (id_[0].empty() && id_[1].empty()) {
    QXPDFObjectPtr id = t->get(QXPDFN_ID);
    if (id) {
      const auto* a = id->isArray() ? static_cast<const QXPDFObjectArray*>(id.get()) : nullptr;
      if (a && a->size() >= 2 && a->getAt(0)->isString() && a->getAt(1)->isString()) {
        id_[0] = a->getAt(0)->getString();
        id_[1] = a->getAt(1)->getString();
      } else {
        if (reporter()) reporter()->reportError(1067, static_cast<int32_t>(t->getPosition()), QXPDFName(QXPDFN_ID));
        if (a && a->size() == 1 && a->getAt(0)->isString()) id_[0] = a->getAt(0)->getString();
        else if (id->isString()) id_[0] = id->getString();
      }
    }
  }
  // The four pointers may end up on different trailers, for example /Root from the newest and
  // /Info from an older one.
  if (!trailer_) trailer_ = t;
  if (!rootTrailer_ && t->contains(QXPDFName::toQXName(QXPDFN_Root))) rootTrailer_ = t;
  if (!infoTrailer_ && t->contains(QXPDFName::toQXName(QXPDFN_Info))) infoTrailer_ = t;
  if (!encryptTrailer_ && t->contains(QXPDFName::toQXName(QXPDFN_Encrypt))) encryptTrailer_ = t;
  if (rebuilt_) return 0;
  QXPDFObjectPtr prev = t->get(QXPDFN_Prev);
  if (!prev) return 0;
  if (!prev->isInteger()) {
    // The section itself is sound; the older ones are found by scanning.
    if (reporter()) reporter()->reportError(1067, static_cast<int32_t>(t->getPosition()), QXPDFName(QXPDFN_Prev));
    // The returned 0 looks like the end of the chain; this flag tells readSectionRepairing that
    // older sections exist and must be found by scanning.
    brokenPrev_ = true;
    return 0;
  }
  return prev->getInteger();
}

int32_t QXPDFXrefReader::scanObjects(QXPDFXrefTable& table, QXPDFLexer& lexer) {
  return scanObjects(table, lexer, nullptr);
}

// Returns -1 without a trailer keyword, otherwise the highest object number, or 0 if no object was
// found. The table is filled in both cases, with the first definition of each number. On success
// the lexer is left at the last trailer.
int32_t QXPDFXrefReader::scanObjects(QXPDFXrefTable& table, QXPDFLexer& lexer, std::vector<int32_t>* xrefStreams) {
  int32_t highest = -1;
  const int32_t trailer = scanHeaders(table, lexer, xrefStreams, false, highest);
  if (trailer < 0) {
    rebuildFailed_ = true;
    return -1;
  }
  lexer.seek(trailer);
  report(2501, 0);
  rebuilt_ = true;
  return highest < 0 ? 0 : highest;
}

// For an entry that does not lead to its object: puts the last definition found in the file in its
// place. True means that the table has changed and another try makes sense.
bool QXPDFXrefReader::relocateByScanning(uint32_t objectNumber) {
  QXCommonNS::QXMutex guard(tableLock_);
  // Each number is tried once, so an object that stays unreadable cannot make its caller go round
  // for ever.
  if (!relocated_.insert(objectNumber).second) return false;
  // The whole file is scanned on the first call only; later numbers are looked up in the kept
  // result.
  if (!lastDefinitions_) {
    lastDefinitions_ = std::make_unique<QXPDFXrefTable>();
    QXPDFLexerMark mark(lexer_);
    int32_t highest = -1;
    scanHeaders(*lastDefinitions_, lexer_, nullptr, true, highest);
  }
  auto found = lastDefinitions_->find(objectNumber);
  if (found == lastDefinitions_->end()) return false;
  auto entry = table_.find(objectNumber);
  // The table already points at the last definition, so another read would give the same result.
  if (entry != table_.end() && entry->second.offset == found->second.offset) return false;
  table_[objectNumber] = found->second;
  return true;
}

// Goes through the whole file by tokens, remembering the last two integers and where they stood,
// and takes them as a header when obj follows. The result is the position of the last trailer
// keyword, or -1.
int32_t QXPDFXrefReader::scanHeaders(QXPDFXrefTable& table, QXPDFLexer& lexer, std::vector<int32_t>* xrefStreams,
                                     bool lastWins, int32_t& highest) {
  lexer.seek(0);
  int32_t trailer = -1;
  highest = -1;
  int64_t ints[2] = {0, 0};
  int32_t firstPos = 0, held = 0, pos1 = 0;
  // The headers of objects whose dictionary says /Type /XRef, when asked for.
  int32_t lastObject = -1;
  bool slash = false, typeKey = false;
  for (;;) {
    const int32_t k = lexer.nextToken(QXPDFLexer::SKIP_COMMENTS);
    if (k == QXPDFTokenEnd) break;
    if (xrefStreams) {
      // Follows /Type /XRef across tokens: the name Type sets typeKey, a slash leaves it set, and
      // XRef then credits the last header seen. Any other token in between clears both flags.
      if (k == QXPDFTokenSlash) {
        slash = true;
        held = 0;
        continue;
      }
      if (slash && k == QXPDFTokenKeyword) {
        const std::string& name = lexer.tokenText();
        if (typeKey && name == "XRef" && lastObject >= 0) xrefStreams->push_back(lastObject);
        typeKey = name == "Type";
        slash = false;
        held = 0;
        continue;
      }
      slash = typeKey = false;
    }
    if (k == QXPDFTokenInteger) {
      // A third integer pushes out the oldest. In "7 12 0 obj" the pair becomes 12 and 0, so the
      // object is number 12 and its offset is that of the 12.
      if (held == 2) {
        ints[0] = ints[1];
        firstPos = pos1;
        held = 1;
      }
      if (held == 0) firstPos = lexer.getTokenPosition();
      else pos1 = lexer.getTokenPosition();
      ints[held++] = lexer.getIntegerValue();
      continue;
    }
    if (k == QXPDFTokenKeyword && lexer.tokenText() == "obj" && held == 2 && ints[0] >= 0) {
      XrefEntry e;
      e.objectNumber = static_cast<uint32_t>(ints[0]);
      e.offset = firstPos;
      e.generation = static_cast<int32_t>(ints[1]);
      // With lastWins a later definition replaces an earlier one; otherwise the first in the file
      // stays.
      if (lastWins) table[e.objectNumber] = e;
      else table.emplace(e.objectNumber, e);
      lastObject = firstPos;
      if (static_cast<int32_t>(ints[0]) > highest) highest = static_cast<int32_t>(ints[0]);
    } else if (k == QXPDFTokenKeyword && lexer.tokenText() == "trailer") {
      trailer = lexer.getTokenPosition();
    }
    // Any token other than an integer breaks the pair, so numbers from before it cannot join a
    // later obj.
    held = 0;
  }
  return trailer;
}

// Replaces the whole table by a scan, and so only while it is empty; with entries from newer
// sections in place, repairByScanning adds to them instead. After success the lexer stands at the
// trailer for readSection to go on.
bool QXPDFXrefReader::reconstructXref() {
  QXCommonNS::QXMutex guard(tableLock_);
  if (!table_.empty()) return false;
  QXPDFXrefTable fresh;
  const int32_t highest = scanObjects(fresh, lexer_);
  if (highest < 0) return false;
  table_.swap(fresh);
  objectCount_ = countAbove(highest);
  startxref_ = 0;
  return true;
}

// The tables are swapped, so the caller gets the old entries back in its own.
void QXPDFXrefReader::installTable(QXPDFXrefTable& table, int32_t highest) {
  QXCommonNS::QXMutex guard(tableLock_);
  table_.swap(table);
  objectCount_ = countAbove(highest);
}

// Looks only at what is loaded and never reads another section, unlike findXrefEntry. The pointer
// leads into the table and ends with its entry.
const XrefEntry* QXPDFXrefReader::findLoadedEntry(uint32_t objectNumber) {
  QXCommonNS::QXMutex guard(tableLock_);
  auto it = table_.find(objectNumber);
  return it == table_.end() ? nullptr : &it->second;
}

// Looks the number up, reads the next older section if it is missing, and tries again until it is
// found or the chain ends. A number in no section therefore loads the whole chain.
const XrefEntry* QXPDFXrefReader::findXrefEntry(uint32_t objectNumber) {
  QXCommonNS::QXMutex guard(tableLock_);
  for (;;) {
    auto it = table_.find(objectNumber);
    if (it != table_.end()) return &it->second;
    // Sections are not read from inside a section (a stream /Length resolved, say).
    if (!lazy_ || readingSection_ || rebuilt_ || nextSection_ <= 0) return nullptr;
    const int32_t offset = nextSection_;
    // The section was read before, so the chain runs in a circle and is cut here.
    if (!lazyRead_.insert(offset).second) {
      report(1034, offset);
      nextSection_ = 0;
      return nullptr;
    }
    // Cleared before the read, so that nothing points at this section any more if the read fails.
    nextSection_ = 0;
    try {
      QXPDFLexerMark mark(lexer_);
      nextSection_ = readXrefSection(offset);
    } catch (const QXPDFError& e) {
      // A broken section ends the chain; the objects it would have given stay missing.
      if (e.code == 1) throw;
      nextSection_ = 0;
    }
  }
}

// Ends lazy reading and takes the rest of the chain through readChain, which repairs damage where
// findXrefEntry gives up. A next section already read lazily is not followed again.
void QXPDFXrefReader::readRemainingSections() {
  lazy_ = false;
  const int32_t next = nextSection_;
  nextSection_ = 0;
  if (next > 0 && !rebuilt_ && !lazyRead_.count(next)) readChain(next);
}

}  // namespace QXPDFNS
