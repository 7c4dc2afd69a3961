// The code book of one font: 16-bit Type 1 codes (selector byte, code byte)
// for the characters and glyphs that callers show, with the (code, glyph name)
// pairs of each selector.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <corelib/qxlock.h>

namespace QXFontService_NS {

class Type1CMap {
public:
  using PairArray = std::vector<std::pair<uint8_t, std::string>>;
  using NameMap = std::map<uint8_t, std::string>;

  Type1CMap() = default;
  Type1CMap(const Type1CMap&) = delete;
  Type1CMap& operator=(const Type1CMap&) = delete;
  virtual ~Type1CMap() = default;

  uint16_t findCode(int key);
  uint16_t findGlyphCode(uint16_t glyph);
  // Existing entries stay; both answer the code given.
  uint16_t addCode(int key, uint16_t code);
  uint16_t addGlyphCode(uint16_t glyph, uint16_t code);
  void addPair(uint8_t selector, uint8_t code, const std::string& glyphName);
  void addPairForCode(uint16_t code, const std::string& glyphName);
  // Hands out nextCode (never a multiple of 256) for the key or glyph.
  uint16_t assignNextCode(int key, const std::string& glyphName);
  uint16_t assignNextGlyphCode(uint16_t glyph, const std::string& glyphName);
  // Moves nextCode on by one, past the codes StandardEncoding uses below 256.
  // The caller holds getLock() around this and the assignment that follows.
  void advanceNextCode();
  // The same with the caller's rule of which codes are taken.
  void advanceNextCode(const std::function<bool(int)>& taken);

  // Valid as long as this object; null when the selector has no pair.
  const PairArray* getPairArray(uint8_t selector);
  const NameMap* getNameMap(uint8_t selector);
  bool getPair(uint8_t selector, int index, uint8_t& code, std::string& name);
  // Selector 0 falls back on StandardEncoding's names.
  bool getGlyphName(uint8_t selector, uint8_t code, std::string& name);

  int getNextCode() const { return nextCode; }
  QXCommonNS::QXLock& getLock() { return lock; }

private:
  void addPairLocked(uint8_t selector, uint8_t code, const std::string& glyphName);
  uint16_t takeNextCodeLocked(const std::string& glyphName);

  QXCommonNS::QXLock lock;
  int nextCode = 127;
  std::map<int, uint16_t> codeByKey;
  std::map<uint16_t, uint16_t> codeByGlyph;
  std::map<uint8_t, std::unique_ptr<NameMap>> namesBySelector;
  std::map<uint8_t, std::unique_ptr<PairArray>> pairsBySelector;
};

}  // namespace QXFontService_NS
