// Conversion tables joined from two pivot lists, the ".TBL" reader and the per-engine
// cached tables.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "code_lists.h"
#include "cp932.h"
#include "miscfuncs/convtable.h"
#include "miscfuncs/ci.h"
#include "win32/global_memory.h"
#include "miscfuncs/dos.h"
#include "miscfuncs/jcode.h"
#include "miscfuncs/messages.h"
#include "miscfuncs/testing.h"
#include "miscfuncs/utils.h"

#include "fpbase/module_folder.h"
#include <unistd.h>

namespace miscfuncs {
namespace {

constexpr size_t kConvPathMax = 260;

struct TableStore : LwConvTable {
  std::vector<uint16_t> src;
  std::vector<std::array<char, 3>> dst;  // always one spare entry at the end
  void publish() {
    count = static_cast<int32_t>(src.size());
    sourceCodes = src.data();
    targets = reinterpret_cast<const char(*)[3]>(dst.data());
  }
};

TableStore* newTableStore() {
  auto* t = new TableStore();
  t->count = 0;
  t->noTable = 0;
  t->fileName[0] = 0;
  t->dst.push_back({0, 0, 0});
  t->src.reserve(256);
  t->dst.reserve(257);
  t->publish();
  return t;
}

uint16_t storedCode(uint32_t sjis) { return sjis > 0xFF ? static_cast<uint16_t>(((sjis & 0xFF) << 8) | (sjis >> 8)) : sjis; }

// Plane 0 keys are Unicode values; the user-defined rows 0xF0-0xF9 are numbered from 1
// in plane 0xE0 (0xF0-0xF4) and 0xE1 (0xF5-0xF9).
std::vector<uint16_t> buildBuiltinList(int number) {
  std::vector<ConvRecord> recs;
  auto addRow = [&](unsigned lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      auto u = cp932ToUcs(b, 2);
      if (!u || *u == 0xFFFD) continue;
      uint16_t sjis = static_cast<uint16_t>(lead << 8 | trail);
      recs.push_back({0, static_cast<uint16_t>(*u), number == 2001 ? storedCode(sjis) : sjis});
    }
  };
  for (unsigned lead = 0x81; lead <= 0x84; ++lead) addRow(lead);
  addRow(0x87);
  if (number == 2000) {
    addRow(0xED);
    addRow(0xEE);
  }
  for (unsigned lead = 0xFA; lead <= 0xFC; ++lead) addRow(lead);
  for (unsigned lead = 0xF0; lead <= 0xF9; ++lead)
    for (unsigned trail = 0x40, n = 0; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      uint16_t plane = lead < 0xF5 ? 0xE0 : 0xE1;
      uint16_t key = static_cast<uint16_t>((lead - (lead < 0xF5 ? 0xF0 : 0xF5)) * 188 + ++n);
      uint16_t sjis = static_cast<uint16_t>(lead << 8 | trail);
      recs.push_back({plane, key, number == 2001 ? storedCode(sjis) : sjis});
    }
  std::stable_sort(recs.begin(), recs.end(),
                   [](const ConvRecord& a, const ConvRecord& b) { return a.plane != b.plane ? a.plane < b.plane : a.key < b.key; });
  std::vector<uint16_t> out;
  out.reserve(recs.size() * 3 + 3);
  for (const auto& r : recs) out.insert(out.end(), {r.plane, r.key, r.code});
  out.insert(out.end(), {0, 0, 0});
  return out;
}

std::function<std::vector<uint16_t>(int, int)> g_engineLists;
std::map<int, std::unique_ptr<TableStore>> g_decodeTables, g_encodeTables;

// Records of a zero-ended list, bounded by its size.
std::vector<ConvRecord> recordsOf(const std::vector<uint16_t>& list) {
  std::vector<ConvRecord> out;
  for (size_t i = 0; i + 2 < list.size(); i += 3) {
    if (!list[i] && !list[i + 1] && !list[i + 2]) break;
    out.push_back({list[i], list[i + 1], list[i + 2]});
  }
  return out;
}

bool convIsHex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
unsigned convHexValue(uint8_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Reads up to max hexadecimal digits; the digits themselves go to text.
uint32_t convReadHex(const uint8_t*& p, const uint8_t* end, int max, std::string* text = nullptr) {
  uint32_t v = 0;
  for (int n = 0; n < max && p < end && convIsHex(*p); ++n, ++p) {
    v = v * 16 + convHexValue(*p);
    if (text) *text += static_cast<char>(*p);
  }
  return v;
}

void convSkipBlanks(const uint8_t*& p, const uint8_t* end) {
  for (;;) {
    if (p < end && (*p == ' ' || *p == '\t')) ++p;
    else if (end - p >= 2 && p[0] == 0x81 && p[1] == 0x40) p += 2;
    else return;
  }
}

enum class Notation { sjis, jis, kuten };

std::string lastPart(const std::string& s, size_t from) { return from < s.size() ? s.substr(from) : std::string(); }

void convDirective(const uint8_t* p, const uint8_t* end, uint16_t& plane, Notation& notation) {
  std::string line;
  for (const uint8_t* q = p + 1; q < end; ++q) line += static_cast<char>(*q >= 'a' && *q <= 'z' ? *q - 0x20 : *q);
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, 4, "CODE") != 0) return;
  at = line.find_first_not_of(" \t", at + 4);
  if (at == std::string::npos || line[at] != '=') return;
  std::string rest = lastPart(line, at + 1);
  size_t comma = rest.find(',');
  std::string planePart = rest.substr(0, comma), kindPart = comma == std::string::npos ? "" : lastPart(rest, comma + 1);
  const uint8_t* hp = reinterpret_cast<const uint8_t*>(planePart.data());
  const uint8_t* he = hp + planePart.size();
  convSkipBlanks(hp, he);
  if (hp < he && convIsHex(*hp)) plane = static_cast<uint16_t>(convReadHex(hp, he, 2));
  size_t k = kindPart.find_first_not_of(" \t");
  if (k == std::string::npos) return;
  std::string kind = kindPart.substr(k, kindPart.find_first_of(" \t", k) - k);
  if (kind == "SJIS") notation = Notation::sjis;
  else if (kind == "JIS") notation = Notation::jis;
  else if (kind == "KUTEN") notation = Notation::kuten;
}

uint32_t convWrittenCode(uint32_t written, const std::string& digits, Notation notation) {
  if (notation == Notation::sjis) return written;
  uint32_t jis = written;
  if (notation == Notation::kuten) {
    if (digits.find_first_not_of("0123456789") != std::string::npos) return written;
    unsigned decimal = static_cast<unsigned>(std::stoul(digits));
    jis = ((decimal / 100 + 0x20) << 8) | (decimal % 100 + 0x20);
  }
  unsigned row = jis >> 8, cell = jis & 0xFF;
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return written;
  uint16_t sjis = jistosjis(jis);
  return sjis ? sjis : written;
}

std::string programFolder() { return hostProgramFolder(); }


std::string convFrameworkFolder() { return fpbase::ModuleFolder(reinterpret_cast<const void*>(&convFrameworkFolder)); }

// Shift_JIS framework path of a native folder (separators as backslashes).
std::optional<std::string> frameworkFolderPath(const std::string& native) {
  auto s = utf8ToCp932(native);
  if (!s) return std::nullopt;
  std::replace(s->begin(), s->end(), '/', '\\');
  return s;
}

bool hasFolder(const std::string& name) {
  for (size_t i = 0; i < name.size(); i += charLen(name.c_str() + i))
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return true;
  return false;
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
  int h = dos_open(path.c_str(), 0);
  if (h < 0) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t block[10240];
  for (;;) {
    int n = dos_read(h, block, sizeof block);
    if (n <= 0) break;
    data.insert(data.end(), block, block + n);
    if (std::memchr(block, 0x1A, static_cast<size_t>(n))) break;
  }
  dos_close(h);
  return data;
}

// Null: the user stopped. An empty list goes on with no pairs.
std::optional<std::vector<ConvRecord>> readTblFile(const std::string& name, TableStore& table) {
  std::string base = name;
  size_t cut = 0;
  for (size_t i = 0; i < base.size(); i += charLen(base.c_str() + i))
    if (base[i] == '\\' || base[i] == '/' || base[i] == ':') cut = i + 1;
  std::string file = base.substr(cut);
  size_t dot = file.rfind('.');
  std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  std::string path = base.substr(0, cut) + stem + ".TBL";
  if (!hasFolder(name)) {
    auto folder = frameworkFolderPath(convFrameworkFolder());
    if (folder) path = *folder + path;
  }
  auto data = readWholeFile(path);
  if (!data) {
    std::string message = frameworkString(50);
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, name);
    if (LwMessageBox(message.c_str(), 0x34, nullptr) == 6) return std::vector<ConvRecord>();
    return std::nullopt;
  }
  LwSetStatusMessage(frameworkString(54).c_str(), 1);
  auto records = readTblRecords(data->data(), data->size());
  LwRestoreStatusMessage();
  size_t n = 0;  // whole characters that fit
  while (n < stem.size() && n + charLen(stem.c_str() + n) < sizeof table.fileName) n += charLen(stem.c_str() + n);
  std::memcpy(table.fileName, stem.data(), n);
  table.fileName[n] = 0;
  return records;
}

std::optional<std::vector<ConvRecord>> moduleList(const void* module, int number) {
  if (module != LwFrameworkModule()) return std::nullopt;  // only our own lists exist
  return recordsOf(builtinConvList(number));
}

std::optional<std::vector<ConvRecord>> engineList(int engine, int mode) {
  if (engine < 0) return std::nullopt;
  std::vector<uint16_t> list;
  if (g_engineLists) {
    list = g_engineLists(engine, mode);
  } else if (HGLOBAL block = static_cast<HGLOBAL>(Ci_ConvertTable(engine, mode))) {
    // The engine's own list, bounded by its block.
    if (auto* p = static_cast<const uint16_t*>(GlobalLock(block))) list.assign(p, p + GlobalSize(block) / 2);
    GlobalUnlock(block);
    GlobalFree(block);
  }
  if (list.empty()) return std::nullopt;
  return recordsOf(list);
}

void joinLists(const std::vector<ConvRecord>& source, const std::vector<ConvRecord>& target, TableStore& table) {
  size_t s = 0, t = 0;
  while (s < source.size() && t < target.size() && source[s].code && target[t].code) {
    const auto &a = source[s], &b = target[t];
    if (a.plane != b.plane ? a.plane < b.plane : a.key < b.key) ++s;
    else if (a.plane != b.plane || a.key != b.key) ++t;
    else {
      table.src.push_back(a.code);
      table.dst.back() = {static_cast<char>(b.code & 0xFF), static_cast<char>(b.code >> 8), 0};
      table.dst.push_back({0, 0, 0});
      ++s;
    }
  }
}

LwConvTable* makeTable(const char* tableName, const void* sourceModule, const void* targetModule, int sourceEngine,
                       int targetEngine) {
  try {
    std::unique_ptr<TableStore> table(newTableStore());
    bool named = tableName && *tableName;
    auto source = sourceModule ? moduleList(sourceModule, 2000) : engineList(sourceEngine, 1);
    std::optional<std::vector<ConvRecord>> target;
    if (!named) target = targetModule ? moduleList(targetModule, 2001) : engineList(targetEngine, 0);
    if (!source || (!target && !named)) {
      table->noTable = !source && !target && !named;
      table->publish();
      return table.release();
    }
    if (named) {
      target = readTblFile(tableName, *table);
      if (!target) return nullptr;
    }
    joinLists(*source, *target, *table);
    table->publish();
    return table.release();
  } catch (const std::bad_alloc&) {
    LwErrorMsg(2, -1, nullptr);
    return nullptr;
  }
}

LwConvTable* cachedTable(std::map<int, std::unique_ptr<TableStore>>& cache, int engine, bool decode) {
  if (engine < 0) return nullptr;
  auto it = cache.find(engine);
  if (it != cache.end()) return it->second.get();
  LwConvTable* made = decode ? makeTable(nullptr, nullptr, LwFrameworkModule(), engine, -1)
                             : makeTable(nullptr, LwFrameworkModule(), nullptr, -1, engine);
  if (!made) return nullptr;
  auto* store = static_cast<TableStore*>(made);
  cache[engine].reset(store);
  return store;
}

const char* pairTarget(const LwConvTable* table, uint16_t code) {
  if (!table) return nullptr;
  for (int32_t i = 0; i < table->count; ++i)
    if (table->sourceCodes[i] == code) return table->targets[i];
  return nullptr;
}

}  // namespace

const std::vector<uint16_t>& builtinConvList(int number) {
  static const std::vector<uint16_t> source = buildBuiltinList(2000), target = buildBuiltinList(2001);
  return number == 2000 ? source : target;
}

std::vector<ConvRecord> readTblRecords(const uint8_t* data, size_t size) {
  std::vector<ConvRecord> records;
  records.reserve(2048);
  const uint8_t* end = data ? static_cast<const uint8_t*>(std::memchr(data, 0x1A, size)) : nullptr;
  if (!end) end = data + (data ? size : 0);
  uint16_t plane = 0;
  Notation notation = Notation::jis;
  for (const uint8_t* p = data; p < end;) {
    const uint8_t* eol = p;
    while (eol < end && *eol != '\r' && *eol != '\n' && *eol != '\f') ++eol;
    if (convIsHex(*p)) {
      const uint8_t* q = p;
      uint16_t key = static_cast<uint16_t>(convReadHex(q, eol, 4));
      convSkipBlanks(q, eol);
      std::string digits;
      uint32_t written = convReadHex(q, eol, 5, &digits);
      uint32_t code = written ? convWrittenCode(written, digits, notation) : 0;
      if (code && code <= 0xFFFF) records.push_back({plane, key, storedCode(code)});
    } else if (*p == '%') {
      convDirective(p, eol, plane, notation);
    }
    p = eol < end ? eol + 1 : eol;
  }
  std::stable_sort(records.begin(), records.end(), [](const ConvRecord& a, const ConvRecord& b) {
    return a.plane != b.plane ? a.plane < b.plane : a.key < b.key;
  });
  return records;
}

void dropEngineConvTables(int engine) {
  g_decodeTables.erase(engine);
  g_encodeTables.erase(engine);
}

void setEngineConvLists(std::function<std::vector<uint16_t>(int engine, int mode)> lists) {
  g_engineLists = std::move(lists);
  g_decodeTables.clear();
  g_encodeTables.clear();
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

const void* LwFrameworkModule(void) {
  static const char marker = 0;
  return &marker;
}

LwConvTable* LwMakeConvTable(const char* tableName, const void* sourceModule, const void* targetModule,
                             int32_t sourceEngine, int32_t targetEngine) {
  return makeTable(tableName, sourceModule, targetModule, sourceEngine, targetEngine);
}

void LwDelConvTable(LwConvTable* table) { delete static_cast<TableStore*>(table); }

const char* LwCodeConv(LwConvTable* table, uint16_t code) {
  if (!table) return code >= 0x1000 ? "\x81\xAC" : "#";
  if (const char* hit = pairTarget(table, code)) return hit;
  auto* store = static_cast<TableStore*>(table);
  store->dst.back() = code >= 0x1000 ? std::array<char, 3>{'\x81', '\xAC', 0} : std::array<char, 3>{'#', 0, 0};
  return store->dst.back().data();
}

char* LwMakeConvFileName(char* out, const char* name) {
  if (!out) return out;
  out[0] = 0;
  if (!name) return out;
  std::string n = name;
  size_t cut = 0;
  for (size_t i = 0; i < n.size(); i += charLen(n.c_str() + i))
    if (n[i] == '\\' || n[i] == '/' || n[i] == ':') cut = i + 1;
  std::string file = n.substr(cut);
  if (file.empty() || file[0] == '.') return out;
  if (file.find('.') == std::string::npos) n += ".TBL";
  auto folder = frameworkFolderPath(programFolder());
  if (!folder) return out;
  std::string full = *folder + "CNVTBL\\" + n;
  if (full.size() >= kConvPathMax) return out;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return out;
}

LwConvTable* LwMakeUIDecodeTable(int32_t engine) { return cachedTable(g_decodeTables, engine, true); }
LwConvTable* LwMakeUIEncodeTable(int32_t engine) { return cachedTable(g_encodeTables, engine, false); }

const char* LwUIDecode(int32_t engine, uint16_t code) { return pairTarget(LwMakeUIDecodeTable(engine), code); }
const char* LwUIEncode(int32_t engine, uint16_t code) { return pairTarget(LwMakeUIEncodeTable(engine), code); }

}  // extern "C"
