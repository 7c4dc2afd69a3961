// The writer context: the text the copiers append to, the old-to-new map
// through which references are renumbered, and the output's security.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "file_info.h"
#include "object_model.h"
#include "page_tree.h"

namespace PDF_TOOL {

class CSourFile;

class Facade_stringstream {
public:
  virtual ~Facade_stringstream() = default;
  std::string outputText;
};

class CDestFile : public Facade_stringstream {
public:
  enum : int32_t { kKeepNumbers = 0x1 };
  using OldKey = std::array<int32_t, 4>;   // 0, source index, old number, old generation
  using NewValue = std::array<int32_t, 3>; // new number, new generation, third int

  explicit CDestFile(const std::string& = std::string()) {}

  bool keepNumbers() const { return (flags & kKeepNumbers) != 0; }
  CSourFile* currentSource() const { return source(sourceIndex); }
  CSourFile* source(int32_t index) const;
  void addSource(int32_t index, CSourFile* s) { sources[index] = s; }
  // Maps an old id of the current source; false when absent.
  bool lookup(int32_t num, int32_t gen, NewValue& out) const;
  void map(const ObjId& old, int32_t newNum, int32_t newGen, int32_t third = 0);
  void recordOffset(int32_t num, int32_t gen, int32_t roles);
  // Records the offset and writes "num gen obj\n<<", the start of a dictionary object.
  void beginDictionaryObject(int32_t num, int32_t gen, int32_t roles);
  bool outputEncrypted() const { return fileInfo.encryption.encrypted(); }
  void append(const std::string& s) { outputText += s; }
  void append(const char* s) { outputText += s; }
  void appendInt(int64_t v);
  // "num gen R ": an indirect reference followed by a space.
  void appendRef(int64_t num, int64_t gen) {
    appendInt(num);
    append(" ");
    appendInt(gen);
    append(" R ");
  }

  std::string outputVersion;
  int32_t flags = 0;
  int32_t sourceIndex = 0;
  int64_t baseOffset = 0;
  std::map<int32_t, CSourFile*> sources;
  std::map<OldKey, NewValue> old2new;
  // Objects of source 0 written before (old number and generation to new ones): looked up
  // when old2new has no entry, so that a numbering need not copy them in.
  const std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>* known = nullptr;
  int64_t objectEnd = 0;
  // Where the data of the last stream written starts in outputText, and its size.
  int64_t streamDataAt = -1;
  int64_t streamDataSize = 0;
  CFileInfo fileInfo;
  CPages pages{"/Pages"};
  CCatalog catalog;
  std::map<int32_t, std::unique_ptr<CObj>> ownedObjects;
  ObjId currentObject;
};

}  // namespace PDF_TOOL
