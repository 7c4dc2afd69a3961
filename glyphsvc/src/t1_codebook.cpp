#include "t1_codebook.h"

#include "t1_keywords.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;

uint16_t Type1CMap::findCode(int key) {
  QXMutex guard(lock);
  auto it = codeByKey.find(key);
  return it == codeByKey.end() ? 0 : it->second;
}

uint16_t Type1CMap::findGlyphCode(uint16_t glyph) {
  QXMutex guard(lock);
  auto it = codeByGlyph.find(glyph);
  return it == codeByGlyph.end() ? 0 : it->second;
}

uint16_t Type1CMap::addCode(int key, uint16_t code) {
  QXMutex guard(lock);
  codeByKey.emplace(key, code);
  return code;
}

uint16_t Type1CMap::addGlyphCode(uint16_t glyph, uint16_t code) {
  QXMutex guard(lock);
  codeByGlyph.emplace(glyph, code);
  return code;
}

void Type1CMap::addPairLocked(uint8_t selector, uint8_t code, const std::string& glyphName) {
  auto& names = namesBySelector[selector];
  if (!names) names = std::make_unique<NameMap>();
  names->emplace(code, glyphName);
  auto& pairs = pairsBySelector[selector];
  if (!pairs) pairs = std::make_unique<PairArray>();
  pairs->emplace_back(code, glyphName);
}

void Type1CMap::addPair(uint8_t selector, uint8_t code, const std::string& glyphName) {
  QXMutex guard(lock);
  addPairLocked(selector, code, glyphName);
}

void Type1CMap::addPairForCode(uint16_t code, const std::string& glyphName) {
  addPair(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), glyphName);
}

uint16_t Type1CMap::takeNextCodeLocked(const std::string& glyphName) {
  if (nextCode % 256 == 0) nextCode += 1;
  uint16_t code = static_cast<uint16_t>(nextCode);
  addPairLocked(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), glyphName);
  return code;
}

uint16_t Type1CMap::assignNextCode(int key, const std::string& glyphName) {
  QXMutex guard(lock);
  uint16_t code = takeNextCodeLocked(glyphName);
  codeByKey.emplace(key, code);
  return code;
}

uint16_t Type1CMap::assignNextGlyphCode(uint16_t glyph, const std::string& glyphName) {
  QXMutex guard(lock);
  uint16_t code = takeNextCodeLocked(glyphName);
  codeByGlyph.emplace(glyph, code);
  return code;
}

void Type1CMap::advanceNextCode() {
  QXMutex guard(lock);
  nextCode += 1;
  while (nextCode < 256 && FS_StandardEncodingUses(nextCode)) nextCode += 1;
}

void Type1CMap::advanceNextCode(const std::function<bool(int)>& taken) {
  QXMutex guard(lock);
  nextCode += 1;
  while (nextCode <= 0xFFFF && taken(nextCode)) nextCode += 1;
}

const Type1CMap::PairArray* Type1CMap::getPairArray(uint8_t selector) {
  QXMutex guard(lock);
  auto it = pairsBySelector.find(selector);
  return it == pairsBySelector.end() ? nullptr : it->second.get();
}

const Type1CMap::NameMap* Type1CMap::getNameMap(uint8_t selector) {
  QXMutex guard(lock);
  auto it = namesBySelector.find(selector);
  return it == namesBySelector.end() ? nullptr : it->second.get();
}

bool Type1CMap::getPair(uint8_t selector, int index, uint8_t& code, std::string& name) {
  QXMutex guard(lock);
  auto it = pairsBySelector.find(selector);
  if (it == pairsBySelector.end() || index < 0 || static_cast<size_t>(index) >= it->second->size())
    return false;
  code = (*it->second)[index].first;
  name = (*it->second)[index].second;
  return true;
}

bool Type1CMap::getGlyphName(uint8_t selector, uint8_t code, std::string& name) {
  QXMutex guard(lock);
  auto it = namesBySelector.find(selector);
  if (it != namesBySelector.end()) {
    auto n = it->second->find(code);
    if (n != it->second->end()) {
      name = n->second;
      return true;
    }
  }
  if (selector != 0) return false;
  name = FS_StandardEncodingName(code);
  return true;
}

}  // namespace QXFontService_NS
