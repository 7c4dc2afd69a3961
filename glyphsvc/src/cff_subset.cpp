#include "cff_subset.h"

#include <algorithm>
#include <map>
#include <set>

#include "type2_charstring.h"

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

// Fills a 4-byte operand written earlier; false where the slot is not inside the data (a font
// whose tables disagree about their sizes).
bool patch(std::string& s, size_t at, uint32_t v) {
  if (at > s.size() || s.size() - at < 4) return false;
  for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * (3 - k))) & 0xFF);
  return true;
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


// --- subroutine subsetting ---------------------------------------------------
// The subroutines the kept glyphs call are kept and renumbered; the call
// operands in the kept charstrings and subroutines are rewritten. Charstrings
// this cannot follow (a subroutine number computed by arithmetic, a call whose
// number comes from another charstring, one body calling different
// subroutines for different font DICTs) keep every subroutine instead.

using BodyKey = std::pair<int, uint32_t>;  // (-2, kept glyph), (-1, global), (FD, local)

struct CallSite {
  size_t end;
  int list;  // -1 global, else the FD of the local list
  uint32_t index;
};

struct SubrPlan {
  const std::vector<std::string>* global = nullptr;
  std::map<int, std::vector<std::string>> local;  // loaded lists, by FD
  std::map<BodyKey, std::map<size_t, CallSite>> sites;
  std::set<uint32_t> usedGlobal;
  std::map<int, std::set<uint32_t>> usedLocal;
};

class SubrWalker {
public:
  SubrWalker(SubrPlan& plan, int fd) : plan_(plan), fd_(fd) {}

  bool run(const std::string& cs, BodyKey key, int depth) {
    const size_t n = cs.size();
    work_ += n;
    if (work_ > kType2MaxWork || depth > kType2MaxSubrDepth) return false;
    auto at = [&](size_t i) { return static_cast<uint8_t>(cs[i]); };
    for (size_t i = 0; i < n && !ended_;) {
      const size_t start = i;
      const uint8_t b = at(i++);
      int32_t value = 0;
      bool number = true, literal = true;
      if (b >= 32 && b <= 246) {
        value = b - 139;
      } else if (b >= 247 && b <= 254) {
        if (i >= n) return false;
        value = b <= 250 ? (b - 247) * 256 + at(i) + 108 : -(b - 251) * 256 - at(i) - 108;
        ++i;
      } else if (b == 28) {
        if (n - i < 2) return false;
        value = static_cast<int16_t>((at(i) << 8) | at(i + 1));
        i += 2;
      } else if (b == 255) {
        if (n - i < 4) return false;
        i += 4;
        literal = false;
      } else {
        number = false;
      }
      if (number) {
        if (stack_.size() >= static_cast<size_t>(kType2MaxOperands)) return false;
        stack_.push_back({literal, value, key, start, i});
        continue;
      }
      switch (b) {
        case 1: case 3: case 18: case 23:  // stems
          stems_ += static_cast<int>(stack_.size() / 2);
          stack_.clear();
          break;
        case 19: case 20: {  // hintmask, cntrmask
          stems_ += static_cast<int>(stack_.size() / 2);
          stack_.clear();
          const size_t mask = static_cast<size_t>(stems_ + 7) / 8;
          if (stems_ > kType2MaxStems || n - i < mask) return false;
          i += mask;
          break;
        }
        case 10: case 29: {  // callsubr, callgsubr
          if (stack_.empty()) return false;
          const Operand op = stack_.back();
          stack_.pop_back();
          if (!op.literal || op.body != key) return false;
          const int list = b == 10 ? fd_ : -1;
          const std::vector<std::string>* subrs = plan_.global;
          if (b == 10) {
            auto it = plan_.local.find(fd_);
            if (it == plan_.local.end()) return false;
            subrs = &it->second;
          }
          const int64_t index = int64_t(op.value) + type2SubrBias(subrs->size());
          if (index < 0 || index >= static_cast<int64_t>(subrs->size())) return false;
          const CallSite site{op.end, list, static_cast<uint32_t>(index)};
          auto [it, fresh] = plan_.sites[key].emplace(op.start, site);
          if (!fresh && (it->second.list != list || it->second.index != site.index)) return false;
          if (b == 10)
            plan_.usedLocal[fd_].insert(site.index);
          else
            plan_.usedGlobal.insert(site.index);
          if (!run((*subrs)[site.index], BodyKey(list, site.index), depth + 1)) return false;
          break;
        }
        case 11:  // return
          return true;
        case 14:  // endchar
          ended_ = true;
          return true;
        case 12: {
          if (i >= n) return false;
          const uint8_t x = at(i++);
          // Only the flex operators and dotsection; arithmetic could compute
          // a subroutine number.
          if (x != 0 && (x < 34 || x > 37)) return false;
          stack_.clear();
          break;
        }
        default:
          stack_.clear();
          break;
      }
    }
    return true;
  }

private:
  struct Operand {
    bool literal;
    int32_t value;
    BodyKey body;
    size_t start, end;
  };
  SubrPlan& plan_;
  int fd_;
  std::vector<Operand> stack_;
  int stems_ = 0;
  size_t work_ = 0;
  bool ended_ = false;
};

std::string encodeInt(int32_t v) {
  std::string s;
  if (v >= -107 && v <= 107) {
    s += static_cast<char>(v + 139);
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    s += static_cast<char>((v >> 8) + 247);
    s += static_cast<char>(v & 0xFF);
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    s += static_cast<char>((v >> 8) + 251);
    s += static_cast<char>(v & 0xFF);
  } else {
    s += static_cast<char>(28);
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  }
  return s;
}

// Every element of an INDEX, read with one read of its data.
bool readIndexItems(const FS_CFFTable& table, const FS_CFFIndexInfo& index, std::vector<std::string>& out) {
  std::string data;
  if (!table.readAt(index.dataStart, index.dataLength, data)) return false;
  out.clear();
  out.reserve(index.count());
  for (unsigned i = 0; i < index.count(); ++i) {
    const uint32_t a = index.offset(static_cast<int>(i)) - 1, b = index.offset(static_cast<int>(i) + 1) - 1;
    if (b < a || b > data.size()) return false;
    out.emplace_back(data, a, b - a);
  }
  return true;
}

// The renumbered bodies: old index -> new index per list, the new lists.
struct SubrOutput {
  std::vector<std::string> global;
  std::map<int, std::vector<std::string>> local;
  std::map<uint32_t, uint32_t> globalNumber;
  std::map<int, std::map<uint32_t, uint32_t>> localNumber;

  std::string rewrite(const SubrPlan& plan, BodyKey key, const std::string& body) const {
    auto it = plan.sites.find(key);
    if (it == plan.sites.end()) return body;
    std::string out;
    size_t pos = 0;
    for (const auto& [start, site] : it->second) {
      out.append(body, pos, start - pos);
      const std::map<uint32_t, uint32_t>& numbers = site.list < 0 ? globalNumber : localNumber.at(site.list);
      const size_t count = site.list < 0 ? global.size() : local.at(site.list).size();
      out += encodeInt(static_cast<int32_t>(numbers.at(site.index)) - type2SubrBias(count));
      pos = site.end;
    }
    out.append(body, pos, std::string::npos);
    return out;
  }
};

void buildSubrOutput(const SubrPlan& plan, SubrOutput& out) {
  uint32_t k = 0;
  for (uint32_t g : plan.usedGlobal) out.globalNumber[g] = k++;
  for (const auto& [fd, used] : plan.usedLocal) {
    k = 0;
    for (uint32_t i : used) out.localNumber[fd][i] = k++;
  }
  for (const auto& [fd, list] : plan.local) {
    out.local[fd];
    out.localNumber[fd];
  }
  // Sizes first (the biases depend on them), then the bodies.
  out.global.resize(plan.usedGlobal.size());
  for (const auto& [fd, used] : plan.usedLocal) out.local[fd].resize(used.size());
  for (uint32_t g : plan.usedGlobal)
    out.global[out.globalNumber[g]] = out.rewrite(plan, BodyKey(-1, g), (*plan.global)[g]);
  for (const auto& [fd, used] : plan.usedLocal)
    for (uint32_t i : used)
      out.local[fd][out.localNumber[fd][i]] = out.rewrite(plan, BodyKey(fd, i), plan.local.at(fd)[i]);
}

// The local subroutines of font DICT j (none when its Private DICT has no Subrs).
bool loadLocalSubrs(const FS_CFFTable& table, const FS_CFFIndexInfo& fdArray, unsigned j,
                    std::vector<std::string>& out) {
  out.clear();
  std::string fd;
  if (!FS_ReadCFFIndexElement(table, fdArray, j, fd)) return false;
  int64_t size = -1, offset = -1;
  if (!FS_CFFDict::walk(fd, [&](int op, const std::vector<QXValue>& ops) {
        if (op == 18 && ops.size() >= 2) {
          size = ops[ops.size() - 2].getIntegerValue();
          offset = ops.back().getIntegerValue();
        }
      }))
    return false;
  if (size < 0 || offset < 0) return true;
  std::string priv;
  if (!table.readAt(static_cast<uint64_t>(offset), static_cast<size_t>(size), priv)) return false;
  int64_t rel = 0;
  if (!FS_CFFDict::walk(priv, [&](int op, const std::vector<QXValue>& ops) {
        if (op == 19 && !ops.empty()) rel = ops.back().getIntegerValue();
      }))
    return false;
  if (rel <= 0) return rel == 0;
  FS_CFFIndexInfo index;
  if (!FS_ReadCFFIndex(table, static_cast<uint64_t>(offset + rel), index)) return false;
  return readIndexItems(table, index, out);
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
  std::vector<std::string> bodies;
  std::vector<uint8_t> bodyFD;
  auto addCharString = [&](uint16_t g) {
    std::string cs;
    if (g < charStrings.count()) {
      if (!FS_ReadCFFIndexElement(table, charStrings, g, cs)) return false;
    } else {
      cs = std::string(1, static_cast<char>(14));  // no such glyph: an empty one
    }
    bodies.push_back(std::move(cs));
    bodyFD.push_back(select.lookup(g, 0));
    return true;
  };
  if (!addCharString(0)) return false;
  for (size_t k = 0; k < kept.size(); ++k) {
    const uint16_t s = glyphOf[kept[k]];
    const uint8_t fd = select.lookup(s, 0);
    if (fd != fdRanges.back().second) fdRanges.push_back({static_cast<uint16_t>(k + 1), fd});
    if (!addCharString(s)) return false;
  }

  // The subroutines the kept glyphs call.
  std::vector<std::string> globalSubrs;
  SubrPlan plan;
  SubrOutput subrOut;
  bool pruned = readIndexItems(table, gsubrs, globalSubrs);
  plan.global = &globalSubrs;
  for (size_t k = 0; pruned && k < bodies.size(); ++k) {
    const int fd = bodyFD[k];
    if (!plan.local.count(fd)) {
      if (static_cast<unsigned>(fd) >= fdArray.count() ||
          !loadLocalSubrs(table, fdArray, static_cast<unsigned>(fd), plan.local[fd])) {
        pruned = false;
        break;
      }
    }
    SubrWalker walker(plan, fd);
    pruned = walker.run(bodies[k], BodyKey(-2, static_cast<uint32_t>(k)), 0);
  }
  if (pruned) buildSubrOutput(plan, subrOut);
  std::string charData;
  std::vector<uint32_t> csLengths;
  for (size_t k = 0; k < bodies.size(); ++k) {
    const std::string cs = pruned ? subrOut.rewrite(plan, BodyKey(-2, static_cast<uint32_t>(k)), bodies[k]) : bodies[k];
    charData += cs;
    csLengths.push_back(static_cast<uint32_t>(cs.size()));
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
      if (pruned) {
        auto used = subrOut.local.find(static_cast<int>(j));
        subrBytes = makeIndex(used == subrOut.local.end() ? std::vector<std::string>() : used->second);
      } else if (!table.readAt(static_cast<uint64_t>(offset) + rel,
                               static_cast<size_t>(subrs.end() - (offset + rel)), subrBytes)) {
        return false;
      }
      if (!patch(privOut, pslots[19], static_cast<uint32_t>(privOut.size()))) return false;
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
  head += pruned ? makeIndex(subrOut.global) : gsubrBytes;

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
    if (privateSlot[j] && !patch(body, fdData + privateSlot[j], static_cast<uint32_t>(body.size()))) return false;
    body += privates[j];
    fdData += fontDicts[j].size();
  }
  const std::pair<int, uint32_t> fills[] = {{15, charsetPos}, {17, csPos}, {0x0C24, fdPos}, {0x0C25, fdselectPos}};
  for (const auto& f : fills) {
    auto it = topSlots.find(f.first);
    if (it != topSlots.end() && !patch(body, topDictPos + it->second, f.second)) return false;
  }
  if (!topSlots.count(0x0C25) || !topSlots.count(17) || !topSlots.count(0x0C24)) return false;
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(out);
}

}  // namespace QXFontService_NS
