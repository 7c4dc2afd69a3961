// File-level information of a source or an output: cross-reference data,
// trailer values, encryption, identifier and document information.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "encrypt.h"
#include "object_model.h"

namespace PDF_TOOL {

struct XrefEntry {
  int64_t position = 0;  // stored: stream position; in an object stream: its number
  int32_t aux = 0;       // cross-reference stream: generation or index
  int32_t kind = 0;      // second byte: type (0 free, 1 stored, 2 in an object stream);
                         // third byte: the table's letter
  int32_t type() const { return (kind >> 8) & 0xff; }
  char letter() const { return static_cast<char>((kind >> 16) & 0xff); }
  static int32_t makeKind(int32_t type, char letter) {
    return (type & 0xff) << 8 | (static_cast<unsigned char>(letter) << 16);
  }
};

struct XrefKeyLess {
  bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const {
    return a < b;
  }
};
using XrefMap = std::map<std::pair<int32_t, int32_t>, XrefEntry>;

class CFileInfo : public CObj {
public:
  class CFileID : public CFileBlock {
  public:
    bool parse(CSourFile&) override { return true; }
    bool write(CDestFile&, CSourFile&) override { return true; }
    bool writeId(CDestFile& dest);
    // The identifiers are kept whole, whatever their length.
    std::string firstId;
    std::string secondId;
    int32_t idLength = 0;
  };

  class CInfo : public CObj {
  public:
    CInfo();
    bool parse(CSourFile& source) override;
    bool write(CDestFile& dest, CSourFile& source) override;
    bool readInfoValue(CSourFile& source, const std::string& key, int depth = 0);

    std::string title, author, subject, keywords, creator, producer, trapped, creationDate,
        modDate;

  private:
    ObjId stringOwner_;
    bool stringOwnerSet_ = false;
  };

  // Reads the cross-reference data, the trailer, /Info and /Encrypt.
  bool parse(CSourFile& source) override;
  // Rebuilds the cross-reference data from the objects found in the file.
  void repairByScan(CSourFile& source);
  // Writes /Info, /Encrypt and the file tail. false when a part failed.
  bool write(CDestFile& dest, CSourFile& source) override;
  void buildFreeList();
  bool writeTail(CDestFile& dest);

  XrefMap xrefMap;
  std::set<int64_t> objectStarts;
  std::set<int64_t> objectPositions;  // built once by CObjExtent
  bool objectPositionsBuilt = false;
  CEncrypt encryption;
  int32_t size = 0;
  bool sizeSet = false;
  bool prevUnreadable = false;  // a trailer's /Prev is no number: older sections cannot be found
  int32_t rootNo = 0;
  int32_t rootGen = 0;
  CFileID fileId;
  CInfo info;
  // The sections read, by position, so that a /Prev chain that returns ends.
  std::set<int64_t> sectionsRead;
  bool infoSet = false;
  bool encryptSet = false;
};

}  // namespace PDF_TOOL
