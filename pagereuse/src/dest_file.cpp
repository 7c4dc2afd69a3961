#include "dest_file.h"

#include "token_reader.h"

namespace PDF_TOOL {

CSourFile* CDestFile::source(int32_t index) const {
  auto it = sources.find(index);
  return it == sources.end() ? nullptr : it->second;
}

bool CDestFile::lookup(int32_t num, int32_t gen, NewValue& out) const {
  auto it = old2new.find(OldKey{0, sourceIndex, num, gen});
  if (it != old2new.end()) {
    out = it->second;
    return true;
  }
  if (!known || sourceIndex != 0) return false;
  auto k = known->find({num, gen});
  if (k == known->end()) return false;
  out = NewValue{k->second.first, k->second.second, 0};
  return true;
}

void CDestFile::map(const ObjId& old, int32_t newNum, int32_t newGen, int32_t third) {
  // Numberings map ids in order: the end is the place of the next one.
  old2new.emplace_hint(old2new.end(), OldKey{0, sourceIndex, old.num, old.gen},
                       NewValue{newNum, newGen, third});
}

void CDestFile::recordOffset(int32_t num, int32_t gen, int32_t roles) {
  XrefEntry e;
  e.position = objectEnd - baseOffset;
  e.kind = XrefEntry::makeKind(1, 'n');
  e.aux = roles;
  fileInfo.xrefMap.emplace(std::make_pair(num, gen), e);
}

void CDestFile::beginDictionaryObject(int32_t num, int32_t gen, int32_t roles) {
  recordOffset(num, gen, roles);
  appendInt(num);
  append(" ");
  appendInt(gen);
  append(" obj\n<<");
}

void CDestFile::appendInt(int64_t v) { outputText += intToText(v); }

}  // namespace PDF_TOOL
