#include "cff_subset.h"

#include <algorithm>
#include <map>

namespace QXFontService_NS {

namespace {

void putBE(std::string& s, uint32_t v, int size) {
  for (int k = size - 1; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::string int5(uint32_t v) {
  std::string s(1, static_cast<char>(29));
  putBE(s, v, 4);
  return s;
}

void patch(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * (3 - k))) & 0xFF);
}

int offSizeFor(uint64_t lastOffset) {
  if (lastOffset <= 0xFF) return 1;
  if (lastOffset <= 0xFFFF) return 2;
  if (lastOffset <= 0xFFFFFF) return 3;
  return 4;
}

std::string makeIndex(const std::vector<std::string>& items) {
  std::string out;
  putBE(out, static_cast<uint32_t>(items.size()), 2);
  if (items.empty()) return out;
  uint64_t total = 1;
  for (const auto& s : items) total += s.size();
  const int size = offSizeFor(total);
  out += static_cast<char>(size);
  uint32_t o = 1;
  putBE(out, o, size);
  for (const auto& s : items) putBE(out, o += static_cast<uint32_t>(s.size()), size);
  for (const auto& s : items) out += s;
  return out;
}

// Rewrites a DICT: operators listed in `replace` get their last operand as a
// 5-byte placeholder (position noted in `slots` by operator); others stay as they are.
bool rewriteDict(const std::string& src, const std::vector<int>& replace, std::string& out,
                 std::map<int, size_t>& slots, std::map<int, std::vector<QXValue>>& operandsOf) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src.data());
  const unsigned char* end = p + src.size();
  std::vector<QXValue> ops;
  std::vector<size_t> opStart;  // output positions of the operands
  while (p < end) {
    unsigned char b = *p;
    if (b >= 28 && b != 31 && b != 255) {
      const unsigned char* from = p;
      QXValue v;
      if (!FS_CFFDict::readOperand(v, p, end)) return false;
      opStart.push_back(out.size());
      ops.push_back(v);
      out.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
      continue;
    }
    const unsigned char* from = p++;
    int op = b;
    if (b == 12) {
      if (p >= end) return false;
      op = 0x0C00 | *p++;
    }
    if (std::find(replace.begin(), replace.end(), op) != replace.end() && !ops.empty()) {
      out.resize(opStart.back());
      slots[op] = out.size() + 1;
      out += int5(0);
    }
    operandsOf[op] = ops;
    out.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
    ops.clear();
    opStart.clear();
  }
  return true;
}

}  // namespace

bool FS_CopyCFFTable(const FS_CFFTable& table, QXMemStream& out) {
  std::string bytes;
  if (!table.readAt(0, static_cast<size_t>(table.length), bytes)) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FS_WriteCFFSubset(const FS_CFFTable& table, const FS_CFFData& data, const std::vector<uint16_t>& cids,
                       QXMemStream& out) {
  // Source structures.
  FS_CFFIndexInfo names, tops, strings, gsubrs, charStrings;
  if (!FS_ReadCFFIndex(table, 4, names) || !FS_ReadCFFIndex(table, names.end(), tops) || tops.count() == 0)
    return false;
  std::string topDict;
  if (!FS_ReadCFFIndexElement(table, tops, 0, topDict)) return false;
  if (!FS_ReadCFFIndex(table, tops.end(), strings) || !FS_ReadCFFIndex(table, strings.end(), gsubrs)) return false;
  const int32_t csOffset = data.topInt(FS_T1K_CharStrings);
  const int32_t fdArrayOffset = data.topInt(FS_T1K_FDArray);
  if (csOffset <= 0 || fdArrayOffset <= 0) return false;
  if (!FS_ReadCFFIndex(table, static_cast<uint64_t>(csOffset), charStrings)) return false;
  FS_CFFFDSelect select;
  if (!FS_ReadCFFFDSelect(table, data, select)) return false;
  FS_CFFIndexInfo fdArray;
  if (!FS_ReadCFFIndex(table, static_cast<uint64_t>(fdArrayOffset), fdArray)) return false;

  // Kept CIDs and their source glyphs.
  std::map<uint16_t, uint16_t> glyphOf;
  for (uint16_t cid : cids) {
    if (cid == 0 || cid == 0xFFFF) continue;
    uint16_t g = data.getGlyphIDFromCID(cid);
    if (g == 0xFFFF) g = cid;
    glyphOf.emplace(cid, g);
  }
  std::vector<uint16_t> kept;
  for (const auto& e : glyphOf) kept.push_back(e.first);
  const uint32_t n = static_cast<uint32_t>(kept.size()) + 1;

  // charset: format 2 when a run is longer than format 1 can hold.
  std::vector<std::pair<uint16_t, uint32_t>> runs;  // first, length
  for (uint16_t cid : kept) {
    if (!runs.empty() && uint32_t(runs.back().first) + runs.back().second == cid)
      ++runs.back().second;
    else
      runs.push_back({cid, 1});
  }
  bool format2 = false;
  for (const auto& r : runs) format2 = format2 || r.second > 256;
  std::string charset(1, static_cast<char>(format2 ? 2 : 1));
  if (kept.empty()) charset[0] = 0;
  for (auto r : runs) {
    while (r.second > 0) {
      uint32_t len = format2 ? r.second : std::min<uint32_t>(r.second, 256);
      putBE(charset, r.first, 2);
      putBE(charset, len - 1, format2 ? 2 : 1);
      r.first = static_cast<uint16_t>(r.first + len);
      r.second -= len;
    }
  }

  // FDSelect format 3 over the new glyph numbers.
  std::vector<std::pair<uint16_t, uint8_t>> fdRanges = {{0, select.lookup(0, 0)}};
  std::string charData;
  std::vector<uint32_t> csLengths;
  auto addCharString = [&](uint16_t g) {
    std::string cs;
    if (g < charStrings.count()) {
      if (!FS_ReadCFFIndexElement(table, charStrings, g, cs)) return false;
    } else {
      cs = std::string(1, static_cast<char>(14));  // no such glyph: an empty one
    }
    charData += cs;
    csLengths.push_back(static_cast<uint32_t>(cs.size()));
    return true;
  };
  if (!addCharString(0)) return false;
  for (size_t k = 0; k < kept.size(); ++k) {
    const uint16_t s = glyphOf[kept[k]];
    const uint8_t fd = select.lookup(s, 0);
    if (fd != fdRanges.back().second) fdRanges.push_back({static_cast<uint16_t>(k + 1), fd});
    if (!addCharString(s)) return false;
  }
  std::string fdselect(1, static_cast<char>(3));
  putBE(fdselect, static_cast<uint32_t>(fdRanges.size()), 2);
  for (const auto& r : fdRanges) {
    putBE(fdselect, r.first, 2);
    fdselect += static_cast<char>(r.second);
  }
  putBE(fdselect, n, 2);

  // CharStrings INDEX.
  std::string csIndex;
  putBE(csIndex, n, 2);
  const int csOff = offSizeFor(uint64_t(charData.size()) + 1);
  csIndex += static_cast<char>(csOff);
  uint32_t o = 1;
  putBE(csIndex, o, csOff);
  for (uint32_t len : csLengths) putBE(csIndex, o += len, csOff);
  csIndex += charData;

  // Font DICTs with placeholders for their Private offsets, and their Private
  // DICTs with the local subroutines right after each.
  std::vector<std::string> fontDicts;
  std::vector<size_t> privateSlot;
  std::vector<std::string> privates;
  for (unsigned j = 0; j < fdArray.count(); ++j) {
    std::string src, dict;
    if (!FS_ReadCFFIndexElement(table, fdArray, j, src)) return false;
    std::map<int, size_t> slots;
    std::map<int, std::vector<QXValue>> ops;
    if (!rewriteDict(src, {}, dict, slots, ops)) return false;
    auto priv = ops.find(18);
    if (priv == ops.end() || priv->second.size() < 2) {
      fontDicts.push_back(src);
      privateSlot.push_back(0);
      privates.emplace_back();
      continue;
    }
    const int32_t size = priv->second[priv->second.size() - 2].getIntegerValue();
    const int32_t offset = priv->second.back().getIntegerValue();
    if (size < 0 || offset < 0) return false;
    std::string privSrc, privOut;
    if (!table.readAt(static_cast<uint64_t>(offset), static_cast<size_t>(size), privSrc)) return false;
    std::map<int, size_t> pslots;
    std::map<int, std::vector<QXValue>> pops;
    if (!rewriteDict(privSrc, {19}, privOut, pslots, pops)) return false;
    if (pslots.count(19)) {
      const int32_t rel = pops[19].empty() ? 0 : pops[19].back().getIntegerValue();
      FS_CFFIndexInfo subrs;
      if (rel <= 0 || !FS_ReadCFFIndex(table, static_cast<uint64_t>(offset) + static_cast<uint64_t>(rel), subrs))
        return false;
      std::string subrBytes;
      if (!table.readAt(static_cast<uint64_t>(offset) + rel, static_cast<size_t>(subrs.end() - (offset + rel)),
                        subrBytes))
        return false;
      patch(privOut, pslots[19], static_cast<uint32_t>(privOut.size()));
      privates.push_back(privOut);
      privates.back() += subrBytes;
    } else {
      privates.push_back(privOut);
    }
    // The Font DICT again, its Private entry as two 5-byte operands.
    std::string fd;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src.data());
    const unsigned char* end = p + src.size();
    size_t operandsFrom = 0;
    while (p < end) {
      unsigned char b = *p;
      if (b >= 28 && b != 31 && b != 255) {
        const unsigned char* from = p;
        QXValue v;
        if (!FS_CFFDict::readOperand(v, p, end)) return false;
        fd.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
        continue;
      }
      const unsigned char* from = p++;
      int op = b;
      if (b == 12 && p < end) op = 0x0C00 | *p++;
      if (op == 18) {
        fd.resize(operandsFrom);
        fd += int5(static_cast<uint32_t>(privOut.size()));
        privateSlot.push_back(fd.size() + 1);
        fd += int5(0);
      }
      fd.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
      operandsFrom = fd.size();
    }
    fontDicts.push_back(fd);
  }
  const std::string fdIndex = makeIndex(fontDicts);

  // Top DICT with placeholders for charset, CharStrings, FDArray and FDSelect.
  std::string top;
  std::map<int, size_t> topSlots;
  std::map<int, std::vector<QXValue>> topOps;
  if (!rewriteDict(topDict, {15, 17, 0x0C24, 0x0C25}, top, topSlots, topOps)) return false;
  // A source without its own charset entry (the predefined one) gets one.
  if (!topSlots.count(15)) {
    topSlots[15] = top.size() + 1;
    top += int5(0) + std::string(1, static_cast<char>(15));
  }
  std::string head;
  head += std::string("\x01\x00\x04\x03", 4);
  std::string nameBytes, stringBytes, gsubrBytes;
  if (!table.readAt(4, static_cast<size_t>(names.end() - 4), nameBytes) ||
      !table.readAt(tops.end(), static_cast<size_t>(strings.end() - tops.end()), stringBytes) ||
      !table.readAt(strings.end(), static_cast<size_t>(gsubrs.end() - strings.end()), gsubrBytes))
    return false;
  head += nameBytes;
  head += makeIndex({top});
  const size_t topDictPos = head.size() - top.size();
  head += stringBytes;
  head += gsubrBytes;

  // Layout: charset, FDSelect, then CharStrings and FDArray in source order,
  // then the Private DICTs.
  std::string body = head;
  const uint32_t charsetPos = static_cast<uint32_t>(body.size());
  body += charset;
  const uint32_t fdselectPos = static_cast<uint32_t>(body.size());
  body += fdselect;
  uint32_t csPos, fdPos;
  if (csOffset < fdArrayOffset) {
    csPos = static_cast<uint32_t>(body.size());
    body += csIndex;
    fdPos = static_cast<uint32_t>(body.size());
    body += fdIndex;
  } else {
    fdPos = static_cast<uint32_t>(body.size());
    body += fdIndex;
    csPos = static_cast<uint32_t>(body.size());
    body += csIndex;
  }
  // Where each Font DICT's data starts inside the FDArray INDEX.
  const int fdOffSize = fontDicts.empty() ? 0 : static_cast<uint8_t>(fdIndex[2]);
  size_t fdData = fdPos + 3 + (fontDicts.size() + 1) * fdOffSize;
  if (fontDicts.empty()) fdData = fdPos + 2;
  for (size_t j = 0; j < fontDicts.size(); ++j) {
    if (privateSlot[j]) patch(body, fdData + privateSlot[j], static_cast<uint32_t>(body.size()));
    body += privates[j];
    fdData += fontDicts[j].size();
  }
  const std::pair<int, uint32_t> fills[] = {{15, charsetPos}, {17, csPos}, {0x0C24, fdPos}, {0x0C25, fdselectPos}};
  for (const auto& f : fills) {
    auto it = topSlots.find(f.first);
    if (it != topSlots.end()) patch(body, topDictPos + it->second, f.second);
  }
  if (!topSlots.count(0x0C25) || !topSlots.count(17) || !topSlots.count(0x0C24)) return false;
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

}  // namespace QXFontService_NS
