// The reader of a source PDF. It reads through the caller's stream, keeps only
// the structure, and positions itself (or a temporary reader over an object
// taken from an object stream) at any object by number.
#pragma once
#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_info.h"
#include "pdfsecurity/object_crypt.h"
#include "object_id.h"
#include "page_tree.h"

namespace PDF_TOOL {

class CSourFile;

// An annotation dictionary written directly in a page's /Annots array (the
// page's own or an array object): found by its holder and place, copied as an
// object of its own.
struct DirectAnnot {
  ObjId owner;              // the page or the array object that holds it
  int32_t index = 0;        // its place among the array's dictionaries
  int64_t position = 0;     // its "<<" in the reader the holder is located with
  int32_t roles = 0;        // as an annotation object's: Annotation and the kept bits
  bool kept = false;
  int32_t newNum = 0, newGen = 0;
};

// A reader positioned after the header of one object: the source itself, or
// a temporary reader over the object's text from an object stream.
class ObjectCursor {
public:
  ObjectCursor() = default;
  ObjectCursor(ObjectCursor&&) = default;
  ObjectCursor& operator=(ObjectCursor&&) = default;
  ~ObjectCursor();
  CSourFile& reader() { return *reader_; }
  bool valid() const { return reader_ != nullptr; }
  bool temporary() const { return temp_ != nullptr; }

private:
  friend class CSourFile;
  CSourFile* reader_ = nullptr;
  std::unique_ptr<std::istringstream> text_;
  std::unique_ptr<CSourFile> temp_;
};

class CSourFile : public std::istream {
public:
  // Limits against hostile sources.
  static constexpr int kMaxNesting = 48;          // references followed within one read
  static constexpr int kMaxTreeDepth = 256;       // page tree levels
  static constexpr int64_t kMaxXrefSections = 100000;
  static constexpr int kObjStmCacheEntries = 4;

  explicit CSourFile(std::istream& in);
  // A temporary reader over text, owned by main.
  CSourFile(std::istream& in, CSourFile& main);
  ~CSourFile() override;

  // 0, 1000 (unusable file) or 1001 (stream failed after the cross-reference data).
  int readStructure();

  XrefEntry findXrefEntry(int32_t num, int32_t gen) const;
  // The reader that owns the tables (itself unless temporary).
  CSourFile& main() { return *main_; }
  bool isPage(const ObjId& id) const;
  int32_t pageIndex(const ObjId& id) const;  // 1-based, 0 when not a page
  int64_t fileSize();
  bool securityActive() const;

  // Positions a cursor after the header "N G obj" of the object. The header's
  // numbers must be the wanted ones; a stored object found elsewhere in the
  // file by a scan repairs a wrong offset.
  bool locateObject(ObjectCursor& cursor, const ObjId& id);
  // The text "N G obj\n...\nendobj\r\n" of an object inside an object stream.
  bool extractFromObjectStream(std::string& out, int32_t objStmNo, int32_t index,
                               const ObjId& id);
  // Values given directly or by reference.
  bool readIndirectInt(int32_t& value);
  bool readIndirectNumbers(std::vector<float>& values);
  bool readIndirectRefs(std::vector<ObjId>& refs);
  // Stream data after "stream" (see CStreamType::parse).
  bool readStreamData(CStreamType& stream);

  // Counts nested reads through references; false once too deep.
  bool enter();
  void leave();
  // Reads the object id names through read(reader) and comes back to where this file
  // stood; false when it is not found, the reads nest too deep or read fails.
  template <class Read>
  bool readReferenced(const ObjId& id, Read read);

  CCatalog catalog;
  CFileInfo fileInfo;
  GatheredIds visitedRefs;
  std::string versionText;
  std::vector<ObjId> pageList;
  int64_t headerOffset = 0;
  IdSet xrefStreams;
  LinkMap refLinks;
  IdMap<PageRecord> pageRecords;
  InheritedValues inherited;
  IdSet contentsSet;
  std::vector<ObjId> contentsList;
  IdSet resourcesSet;
  IdSet annotArrays;
  bool inObjectStream = false;
  float pageMatrix[6] = {1, 0, 0, 1, 0, 0};
  int32_t pageRotate = 0;
  LinkMap parentLinks;
  DestList destList;
  // The annotations written in the selected page's /Annots, and where a direct
  // /Annots array of the page itself opens (0: the page has none).
  std::vector<DirectAnnot> directAnnots;
  ObjId directArrayOwner;
  int64_t directArrayAt = 0;
  int32_t currentPage = 0;
  int32_t annotsEnable = 0;
  std::vector<std::string> customSubtypes;
  int32_t formsEnable = 0;

private:
  friend class CFileInfo;
  struct ObjStm {
    int32_t number = 0;
    int32_t first = 0;
    int32_t n = 0;
    std::string data;
    std::vector<std::pair<int32_t, int64_t>> offsets;  // (object number, offset)
  };
  bool readHeader();
  const ObjStm* loadObjectStream(int32_t objStmNo);
  bool findByScan(const ObjId& id, int64_t& pos);
  bool positionAtStored(const ObjId& id, int64_t pos);

  CSourFile* main_;
  std::unique_ptr<std::streambuf> buffer_;
  mutable IdMap<int32_t> pageIndex_;
  mutable size_t pageIndexFor_ = 0;  // the page list length the index was built for
  int depth_ = 0;
  int64_t fileSize_ = -1;
  std::list<ObjStm> objStmCache_;
  std::set<int32_t> objStmsLoading_;  // a stream whose reading needs itself is not there
  bool scanned_ = false;
  std::map<std::pair<int32_t, int32_t>, int64_t> scannedObjects_;
};

// Keeps the positions and states of a reader and its main reader and puts them
// back when it goes.
class PositionKeeper {
public:
  explicit PositionKeeper(CSourFile& s);
  ~PositionKeeper();

private:
  CSourFile& s_;
  int64_t pos_;
  std::ios::iostate state_;
  int64_t mainPos_;
  std::ios::iostate mainState_;
};

template <class Read>
bool CSourFile::readReferenced(const ObjId& id, Read read) {
  if (!enter()) return false;
  bool ok;
  {
    PositionKeeper keep(*this);
    ObjectCursor cursor;
    ok = locateObject(cursor, id) && read(cursor.reader());
  }
  leave();
  return ok;
}

}  // namespace PDF_TOOL
