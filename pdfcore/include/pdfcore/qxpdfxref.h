// The cross-reference data of a document: classic tables, cross-reference streams,
// hybrid files, the /Prev chain and the trailers, and the table rebuilt by scanning
// when the file is damaged.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corelib/qxlock.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

struct XrefEntry {
  uint32_t objectNumber = 0;
  int32_t offset = 0;       // 0 free, -1 in an object stream
  int32_t generation = 0;   // for an object in an object stream: that stream's number
  int32_t streamIndex = -1;
};

using QXPDFXrefTable = std::map<uint32_t, XrefEntry>;

class QXPDFXrefReader {
public:
  // Reads through the lexer; the context gives the reporter and the filters. Offsets
  // count from the lexer's base (the "%PDF-" header).
  QXPDFXrefReader(QXPDFLexer& lexer, QXPDFReadContext& context);

  // Reads the section at the offset and merges its trailer; answers its /Prev (0: none).
  int32_t readXrefSection(int32_t offset);
  // Reads every section from startxref along /Prev; a section met again ends the chain
  // with a warning.
  void readChain(int32_t startxref);
  // readXrefSection, but a damaged section (or trailer, or entry) makes the table rebuilt
  // by scanning, over the entries of the newer sections read before it; answers 0 then.
  int32_t readSectionRepairing(int32_t offset);
  void readXrefEntries(int32_t first, int32_t count);
  // Fills the table from the object headers of the whole input; answers the highest
  // object number, or -1 without a "trailer" keyword (the lexer is then left there).
  int32_t scanObjects(QXPDFXrefTable& table, QXPDFLexer& lexer);
  // The same, also listing the headers of the objects that say /Type /XRef.
  int32_t scanObjects(QXPDFXrefTable& table, QXPDFLexer& lexer, std::vector<int32_t>* xrefStreams);
  // Puts the object's last definition in the file, found by scanning (once), in place of
  // its entry; false when there is none other, or the object was relocated before.
  bool relocateByScanning(uint32_t objectNumber);
  // Rebuilds the table by scanning over what the sound sections gave (objects in object
  // streams taken from the cross-reference streams found); the trailer is the file's last
  // readable one, a cross-reference stream's, or, where the file's trailer cannot be read,
  // one naming the first catalog found. False when no catalog can be named.
  bool repairByScanning();
  bool reconstructXref();
  // Null when the number is not in the table.
  const XrefEntry* findXrefEntry(uint32_t objectNumber);
  // Puts a table found by scanning in place of the document's.
  void installTable(QXPDFXrefTable& table, int32_t highest);

  // Lazy sections (a linearized file read from its first-page section): while on, a number
  // missing from the table makes findXrefEntry read the next section of the chain first.
  void setNextSection(int32_t offset, bool lazy) {
    nextSection_ = offset;
    lazy_ = lazy;
  }
  int32_t getNextSection() const { return nextSection_; }
  // Reads what is left of the chain from the next section on; lazy reading ends.
  void readRemainingSections();
  // Sections read so far, and the highest object number of the last one.
  int32_t getSectionCount() const { return sectionCount_; }
  uint32_t getSectionHighest() const { return highest_; }
  // The table's own entry, no section read for it.
  const XrefEntry* findLoadedEntry(uint32_t objectNumber);

  const QXPDFXrefTable& getTable() const { return table_; }
  int32_t getObjectCount() const { return objectCount_; }
  int32_t getStartXref() const { return startxref_; }
  void setStartXref(int32_t offset) { startxref_ = offset; }
  QXPtr<QXPDFObjectDictionary> getTrailer() const { return trailer_; }
  QXPtr<QXPDFObjectDictionary> getRootTrailer() const { return rootTrailer_; }
  QXPtr<QXPDFObjectDictionary> getInfoTrailer() const { return infoTrailer_; }
  QXPtr<QXPDFObjectDictionary> getEncryptTrailer() const { return encryptTrailer_; }
  const std::string& getId(int i) const { return id_[i & 1]; }
  // A catalog (or the pages) found by scanning the objects, for a root that did not read;
  // false when there is none.
  bool adoptScannedRoot();
  // A flat page tree of the page objects found by scanning, in the file's order, for a
  // catalog whose tree is lost; null when the file holds none.
  QXPtr<QXPDFObjectDictionary> scannedPageTree();
  bool isRebuilt() const { return rebuilt_; }
  bool isRebuildFailed() const { return rebuildFailed_; }
  bool isReadingSection() const { return readingSection_; }
  QXCommonNS::QXLock& getTableLock() { return tableLock_; }

private:
  QXPDFReporter* reporter() { return context_.getReporter(); }
  int32_t report(int32_t code, int32_t position) {
    return reporter() ? reporter()->reportError(code, position) : code;
  }
  int32_t readSection(int32_t offset);
  bool readXrefStream(const QXPtr<QXPDFObjectObj>& body, bool hidden);
  int32_t readTrailer(int32_t position);
  int32_t mergeTrailer(const QXPtr<QXPDFObjectDictionary>& trailer);
  QXPtr<QXPDFObjectObj> parseSectionObject(QXPDFObjectPtr& first, int32_t& position);
  bool insert(const XrefEntry& e) {
    const bool added = table_.emplace(e.objectNumber, e).second;
    if (added && trackEntries_) sectionEntries_.push_back(e.objectNumber);
    return added;
  }
  bool looseEntry(int32_t at, XrefEntry& entry, int32_t& next);
  // The object headers of the whole input, lexically (the first definition of a number
  // kept, or the last); answers the offset of the last "trailer", -1 without one.
  int32_t scanHeaders(QXPDFXrefTable& table, QXPDFLexer& lexer, std::vector<int32_t>* xrefStreams, bool lastWins,
                      int32_t& highest);
  // The root found among the scanned objects (the last definitions) made the root trailer;
  // nothing changes when none is found.
  void adoptScannedCatalog(const QXPDFXrefTable& scanned);
  // The catalogs and pages among the scanned objects, in the file's order, and the numbers of
  // the dictionaries with /Kids.
  struct ScannedCatalog {
    XrefEntry entry;
    QXPtr<QXPDFObjectDictionary> dictionary;
  };
  void findScannedRoots(const QXPDFXrefTable& scanned, std::vector<ScannedCatalog>& catalogs,
                        std::vector<XrefEntry>& pages, std::set<uint32_t>& nodes);
  static QXPtr<QXPDFObjectDictionary> pageTreeOf(const std::vector<XrefEntry>& pages);

  QXPDFLexer& lexer_;
  QXPDFReadContext& context_;
  QXPDFParser parser_;
  QXPDFXrefTable table_;
  QXCommonNS::QXLock tableLock_;
  int32_t objectCount_ = 0;
  int32_t startxref_ = 0;
  QXPtr<QXPDFObjectDictionary> trailer_, rootTrailer_, infoTrailer_, encryptTrailer_;
  std::string id_[2];
  bool rebuilt_ = false;
  bool rebuildFailed_ = false;
  bool readingSection_ = false;
  bool eolReported_ = false;
  uint32_t highest_ = 0;
  int32_t sectionCount_ = 0;
  int32_t nextSection_ = 0;
  bool lazy_ = false;
  std::set<int32_t> lazyRead_;  // sections read lazily (a /Prev back to one ends the chain)
  int32_t lastObjectPosition_ = 0;
  bool trackEntries_ = false;
  bool brokenPrev_ = false;
  std::vector<uint32_t> sectionEntries_;  // added by the section being read
  std::unique_ptr<QXPDFXrefTable> lastDefinitions_;  // for relocateByScanning
  std::set<uint32_t> relocated_;
};

}  // namespace QXPDFNS
