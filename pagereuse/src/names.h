// Destinations of a source: one destination (a page and a view, or a name),
// the catalog's name dictionary and the lookup of a named destination in its
// /Dests tree; the per-page list of destinations that copied links refer to.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "object_model.h"

namespace PDF_TOOL {

// "null" for a number of /XYZ.
constexpr float kNullNumber = 3.4028235e38f;

class CDest : public CObj {
public:
  CDest() { flags = kLoadByNumber; }
  explicit CDest(const ObjId& id) {
    flags = kLoadByNumber;
    setId(id);
  }
  // Reads a destination at the current position: an array (its "[" may
  // already be consumed by the load), or a string naming one.
  bool parse(CSourFile& source) override;
  // Fetches the destination by number (nesting bounded).
  void load(CSourFile& source) override;

  std::string name;   // a named destination (empty otherwise)
  int32_t kind = 2;   // 1 XYZ, 2 Fit, 3 FitH, 4 FitV, 5 FitR, 6 FitB, 7 FitBH, 8 FitBV
  float p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  int32_t page = 0;   // 1-based index in pageList, 0 when null or not a page

  // Where parse starts: 1 when the array's "[" is already read; inDictionary
  // when the "<<" of a << /D [...] >> value is.
  int startDepth = 0;
  bool inDictionary = false;
};

// The catalog's /Names dictionary: where the /Dests tree starts. Reading it
// gathers what it refers to (/Dests, /IDS and /URLS excepted).
class CNames : public CObj {
public:
  CNames() { flags = kLoadByNumber; }
  bool parse(CSourFile& source) override;
  ObjId destsRoot;
};

// The destination record of a lookup: page, two zero words, kind, p1 to p4.
struct DestResultTD {
  int32_t page = 0;
  int32_t reserved[2] = {0, 0};
  int32_t kind = 2;
  float p[4] = {0, 0, 0, 0};
};

// The lookup of one name in the /Dests tree (its root is this object's id).
class CDests : public CObj {
public:
  CDests() { flags = kLoadByNumber; }
  bool parse(CSourFile& source) override;

  std::string name;
  ObjId target;
  DestResultTD result;
  bool found = false;
  bool directResult = false;  // the value was read in place

  // Limits against hostile trees.
  static constexpr size_t kMaxNodes = 100000;
  static constexpr int kMaxLevels = 64;

private:
  // One node; kids are appended to the work list. false: stop reading it.
  bool readNode(CSourFile& reader, std::vector<std::pair<ObjId, int>>& work, int level);
};

// Looks name up in the source's /Dests tree; false only for an empty name.
// The stream keeps its position. Not found: page 0, kind 2, zeros.
bool findNamedDest(CSourFile& source, const std::string& name, DestResultTD& out);

// Skips stream data up to "endstream"; the end of the data ends it too
// (unlike findToken, nothing is thrown).
void skipStreamData(std::istream& s);

// Byte-wise order of names, the shorter first on a common prefix.
int compareNames(const std::string& a, const std::string& b);

// One destination of the page's links and GoTo actions.
struct DestRecord {
  ObjId owner;          // the annotation or action object that holds it
  int32_t index = 0;    // 0, or the dictionary's place inside an array object
  std::string name;
  int32_t kind = 2;
  float p[4] = {0, 0, 0, 0};
  int32_t page = 0;
  // Set by the numbering of the copy: the destination object written for it.
  int32_t destObjNo = 0;
  int32_t destGenNo = 0;
};

// destList: ordered by (owner number, owner generation, index); one record
// per owner dictionary, the first one found kept.
using DestKey = std::tuple<int32_t, int32_t, int32_t>;
using DestList = std::map<DestKey, DestRecord>;
inline DestKey destKeyOf(const ObjId& owner, int32_t index) {
  return DestKey{owner.num, owner.gen, index};
}
// Adds a record for dest under (owner, index) unless one is there.
void recordDest(DestList& list, const ObjId& owner, int32_t index, const CDest& dest);

// The writer's destination map: (index, source index, owner number, owner
// generation) -> (new number, new generation) of the destination object.
using DestMapKey = std::array<int32_t, 4>;
using DestMap = std::map<DestMapKey, std::array<int32_t, 2>>;
inline DestMapKey destMapKeyOf(const DestRecord& r, int32_t sourceIndex) {
  return DestMapKey{r.index, sourceIndex, r.owner.num, r.owner.gen};
}

}  // namespace PDF_TOOL
