// Property-set streams: reading and editing.
#include "propset.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace miscfuncs::propset {

const Fmtid kSummary = {{0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
const Fmtid kDocSummary = {{0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
const Fmtid kUserDefined = {{0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

namespace {

constexpr uint32_t kVector = 0x1000;
constexpr size_t kHeader = 28, kListEntry = 20;

struct Bytes {
  const std::vector<uint8_t>& v;
  bool has(size_t at, size_t n) const { return at <= v.size() && n <= v.size() - at; }
  std::optional<uint32_t> u32(size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
  }
};

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// The offset of the section with that format identifier.
std::optional<size_t> sectionOf(const Bytes& b, const Fmtid& fmt) {
  if (!b.has(0, kHeader)) return std::nullopt;
  uint32_t count = *b.u32(24);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = kHeader + size_t(i) * kListEntry;
    if (!b.has(at, kListEntry)) return std::nullopt;
    if (std::memcmp(&b.v[at], fmt.bytes, 16) == 0) return *b.u32(at + 16);
  }
  return std::nullopt;
}

struct Found {
  bool bad = false, present = false;
  size_t value = 0;  // absolute offset of the value
};

Found findEntry(const Bytes& b, size_t section, uint32_t id, bool acceptZero) {
  Found f;
  auto count = b.u32(section + 4);
  if (!b.has(section, 8) || !count) return f.bad = true, f;
  for (uint32_t i = 0; i < *count; ++i) {
    size_t at = section + 8 + size_t(i) * 8;
    auto pid = b.u32(at), off = b.u32(at + 4);
    if (!pid || !off) return f.bad = true, f;
    if (*pid == 0 && !acceptZero) continue;
    if (*pid == id) {
      f.present = true;
      f.value = section + *off;
      return f;
    }
  }
  return f;
}

// The dictionary's entries (without their count), bounded by the data.
std::optional<std::vector<uint8_t>> dictionaryAt(const Bytes& b, size_t at) {
  auto n = b.u32(at);
  if (!n) return std::nullopt;
  size_t p = at + 4;
  for (uint32_t i = 0; i < *n; ++i) {
    auto len = b.u32(p + 4);
    if (!len || !b.has(p + 8, *len)) return std::nullopt;
    p += 8 + *len;
  }
  return std::vector<uint8_t>(b.v.begin() + static_cast<ptrdiff_t>(at + 4), b.v.begin() + static_cast<ptrdiff_t>(p));
}

int32_t readValue(const Bytes& b, size_t at, uint32_t id, bool docSummary, std::vector<uint8_t>* out) {
  if (docSummary && id == 0) {
    auto d = dictionaryAt(b, at);
    if (!d) return -1;
    if (!out) return static_cast<int32_t>(std::min<size_t>(d->size(), INT32_MAX));
    *out = std::move(*d);
    return 0;
  }
  auto type = b.u32(at);
  if (!type) return -1;
  size_t p = at + 4;
  uint32_t t = *type;
  if (t & kVector) {
    if (!b.has(p, 4)) return -1;
    p += 4;  // the element count; the first element is what is read
    t &= ~kVector;
  }
  size_t size;
  switch (t) {
    case 2:
    case 3: size = 4; break;
    case 64: size = 8; break;
    case 30:
    case 65:
    case 71: {
      auto len = b.u32(p);
      if (!len) return -1;
      size = *len;
      p += 4;
      break;
    }
    default: return -1;
  }
  if (!out) return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  if (!b.has(p, size)) return -1;
  const uint8_t* v = b.v.data() + p;
  switch (t) {
    case 30: {
      size_t n = strnlen(reinterpret_cast<const char*>(v), size);
      out->assign(v, v + n);
      out->push_back(0);
      return 0;
    }
    case 3:
    case 64: out->assign(v, v + size); return 0;
    case 2:
    case 65:
      if (!docSummary) return -1;
      out->assign(v, v + size);
      return 0;
    default: return -1;
  }
}

// Types of the summary-information identifiers: 0 refused.
uint32_t summaryType(uint32_t id) {
  if ((id >= 2 && id <= 9) || id == 18) return 30;
  if (id >= 10 && id <= 13) return 64;
  if (id >= 14 && id <= 16) return 3;
  if (id == 17) return 71;
  return 0;
}

std::vector<uint8_t> makeValue(uint32_t type, const void* value, size_t padTo) {
  std::vector<uint8_t> v(4, 0);
  put32(v, 0, type);
  if (type == 30) {
    const char* text = static_cast<const char*>(value);
    size_t n = std::strlen(text) + 1;
    v.resize(8 + n, 0);
    put32(v, 4, static_cast<uint32_t>(n));
    std::memcpy(&v[8], text, n);
  } else {
    size_t n = type == 64 ? 8 : 4;
    v.resize(4 + n, 0);
    std::memcpy(&v[4], value, n);
  }
  if (padTo) v.resize((v.size() + padTo - 1) / padTo * padTo, 0);
  return v;
}

std::vector<uint8_t> header(uint32_t sections) {
  std::vector<uint8_t> h(kHeader, 0);
  h[0] = 0xFE;
  h[1] = 0xFF;
  put32(h, 4, 2);
  put32(h, 24, sections);
  return h;
}

}  // namespace

int32_t read(const std::vector<uint8_t>& stream, const Fmtid& fmt, uint32_t id, bool docSummary,
             std::vector<uint8_t>* out) {
  Bytes b{stream};
  auto section = sectionOf(b, fmt);
  if (!section) return -1;
  Found f = findEntry(b, *section, id, docSummary);
  if (f.bad) return -1;
  if (!f.present) return 0;
  return readValue(b, f.value, id, docSummary, out);
}

int32_t readLinkBase(const std::vector<uint8_t>& stream, const Fmtid& fmt, std::vector<uint8_t>* out) {
  Bytes b{stream};
  auto section = sectionOf(b, fmt);
  if (!section) return -1;
  Found f = findEntry(b, *section, 0, true);
  if (f.bad || !f.present) return -1;
  auto dict = dictionaryAt(b, f.value);
  if (!dict) return -1;
  static const char kName[14] = "_PID_LINKBASE";
  for (size_t p = 0; dict->size() - p > 8;) {
    uint32_t pid = get32(*dict, p), len = get32(*dict, p + 4);
    if (len >= 14 && std::memcmp(&(*dict)[p + 8], kName, 14) == 0) return read(stream, fmt, pid, true, out);
    p += 8 + len;
  }
  return -1;
}

std::optional<std::vector<uint8_t>> setSummary(const std::vector<uint8_t>& stream, uint32_t id, const void* value) {
  uint32_t type = summaryType(id);
  if (type == 0 || type == 71 || !value) return std::nullopt;
  std::vector<uint8_t> val = makeValue(type, value, 32);
  if (stream.empty()) {
    std::vector<uint8_t> s = header(1);
    s.insert(s.end(), kSummary.bytes, kSummary.bytes + 16);
    s.resize(s.size() + 4 + 16, 0);
    put32(s, 44, 48);
    put32(s, 48, static_cast<uint32_t>(8 + 8 + val.size()));
    put32(s, 52, 1);
    put32(s, 56, id);
    put32(s, 60, 16);
    s.insert(s.end(), val.begin(), val.end());
    return s;
  }
  Bytes b{stream};
  constexpr size_t kSection = 48;  // the only section, where this layout puts it
  auto size = b.u32(kSection), count = b.u32(kSection + 4);
  if (!b.has(0, kHeader + kListEntry) || !size || !count) return std::nullopt;
  if (get32(stream, 24) != 1 || get32(stream, kHeader + 16) != kSection ||
      std::memcmp(&stream[kHeader], kSummary.bytes, 16) != 0)
    return std::nullopt;  // another layout: not edited
  size_t table = kSection + 8, tableEnd = table + size_t(*count) * 8;
  if (!b.has(table, size_t(*count) * 8)) return std::nullopt;
  std::vector<uint8_t> s = stream;
  for (uint32_t i = 0; i < *count; ++i)  // values lie behind the table
    if (get32(s, table + size_t(i) * 8 + 4) < 8 + size_t(*count) * 8) return std::nullopt;
  bool first = true;
  for (uint32_t i = 0; i < *count; ++i) {
    size_t at = table + size_t(i) * 8;
    if (get32(s, at) != id) continue;
    size_t v = kSection + get32(s, at + 4);
    auto old = b.u32(v);
    if (!old) return std::nullopt;
    if (first && (*old == 3 || *old == 64) && *old == type) {  // in place
      size_t n = type == 64 ? 8 : 4;
      if (!b.has(v + 4, n)) return std::nullopt;
      std::memcpy(&s[v + 4], value, n);
      return s;
    }
    first = false;
    put32(s, at, 0xFFFFFFFF);  // the old value stays, unreferenced
  }
  // Added: the values move 8 bytes on to make room for the new entry.
  s.insert(s.begin() + static_cast<ptrdiff_t>(tableEnd), 8, 0);
  for (uint32_t i = 0; i < *count; ++i) put32(s, table + size_t(i) * 8 + 4, get32(s, table + size_t(i) * 8 + 4) + 8);
  put32(s, tableEnd, id);
  put32(s, tableEnd + 4, static_cast<uint32_t>(s.size() - kSection));
  s.insert(s.end(), val.begin(), val.end());
  put32(s, kSection, static_cast<uint32_t>(*size + val.size() + 8));
  put32(s, kSection + 4, *count + 1);
  return s;
}

std::optional<std::vector<uint8_t>> setDocSummary(const std::vector<uint8_t>& stream, int32_t kind, uint32_t id,
                                                  const void* value, int32_t length) {
  uint32_t type = 0;
  if (kind == 1 && (id == 2 || id == 14 || id == 15)) type = 30;
  else if (kind == 2 && id == 0) type = 0xFFFF;  // the dictionary: the caller's bytes
  else if (kind == 2 && id == 1) type = 2;
  else if (kind == 2 && id == 2) type = 65;
  else type = summaryType(id);
  if (type == 0 || type == 71 || !value || stream.size() > kDocSummaryImage) return std::nullopt;
  if ((type == 65 || type == 0xFFFF) && (length < 0 || static_cast<size_t>(length) > kDocSummaryImage)) return std::nullopt;
  const Fmtid& fmt = kind == 1 ? kDocSummary : kUserDefined;
  std::vector<uint8_t> s = stream.size() < kHeader ? header(0) : stream;
  Bytes b{s};
  uint32_t sections = get32(s, 24);
  if (!b.has(kHeader, size_t(sections) * kListEntry)) return std::nullopt;
  // The sections' extents, checked.
  auto sectionEnd = [&](size_t off) -> std::optional<size_t> {
    auto sz = b.u32(off);
    if (!sz || !b.has(off, *sz)) return std::nullopt;
    return off + *sz;
  };
  // The sections must lie after the list and apart from each other; what lies past the
  // last is padding of an earlier image.
  size_t contentEnd = kHeader + size_t(sections) * kListEntry;
  std::vector<std::pair<size_t, size_t>> extents;
  for (uint32_t i = 0; i < sections; ++i) {
    size_t off = get32(s, kHeader + size_t(i) * kListEntry + 16);
    auto e = sectionEnd(off);
    if (!e || off < kHeader + size_t(sections) * kListEntry || *e < off + 8) return std::nullopt;
    extents.push_back({off, *e});
    contentEnd = std::max(contentEnd, *e);
  }
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i)
    if (extents[i].first < extents[i - 1].second) return std::nullopt;
  s.resize(contentEnd);
  size_t listAt = kHeader, index = sections;
  for (uint32_t i = 0; i < sections && index == sections; ++i)  // the first, as readers take it
    if (std::memcmp(&s[kHeader + size_t(i) * kListEntry], fmt.bytes, 16) == 0) index = i;
  auto moveSectionsAfter = [&](size_t from, size_t by) {
    for (uint32_t i = 0; i < get32(s, 24); ++i) {
      size_t at = listAt + size_t(i) * kListEntry + 16;
      if (get32(s, at) >= from) put32(s, at, static_cast<uint32_t>(get32(s, at) + by));
    }
  };
  if (index == sections) {  // a new section: the others move 20 bytes on for its list entry
    size_t end = 48;
    for (uint32_t i = 0; i < sections; ++i) {
      auto e = sectionEnd(get32(s, kHeader + size_t(i) * kListEntry + 16));
      if (!e) return std::nullopt;
      end = std::max(end, *e + kListEntry);
    }
    size_t listEnd = kHeader + size_t(sections) * kListEntry;
    moveSectionsAfter(0, kListEntry);
    std::vector<uint8_t> entry(kListEntry, 0);
    std::memcpy(entry.data(), fmt.bytes, 16);
    put32(entry, 16, static_cast<uint32_t>(end));
    s.insert(s.begin() + static_cast<ptrdiff_t>(listEnd), entry.begin(), entry.end());
    if (s.size() < end + 8) s.resize(end + 8, 0);
    put32(s, end, 8);
    put32(s, end + 4, 0);
    put32(s, 24, sections + 1);
  }
  Bytes c{s};
  size_t section = get32(s, kHeader + size_t(index) * kListEntry + 16);
  auto secEnd = sectionEnd(section);
  auto count = c.u32(section + 4);
  if (!secEnd || !count || !c.has(section + 8, size_t(*count) * 8)) return std::nullopt;
  size_t table = section + 8, tableEnd = table + size_t(*count) * 8;
  if (tableEnd > *secEnd) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {  // values lie behind the table, inside the section
    size_t off = get32(s, table + size_t(i) * 8 + 4);
    if (off < 8 + size_t(*count) * 8 || section + off >= *secEnd) return std::nullopt;
  }
  std::optional<size_t> entryAt;
  for (uint32_t i = 0; i < *count; ++i)
    if (get32(s, table + size_t(i) * 8) == id) {
      entryAt = table + size_t(i) * 8;
      break;
    }
  // The new value and the room it takes.
  std::vector<uint8_t> val;
  size_t payload = 0;
  if (type == 0xFFFF) {
    val.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + length);
  } else if (type == 30 || type == 65) {
    payload = type == 30 ? std::strlen(static_cast<const char*>(value)) + 1 : static_cast<size_t>(length);
    if (payload > kDocSummaryImage) return std::nullopt;
    val.assign(8 + payload, 0);
    put32(val, 0, type);
    put32(val, 4, static_cast<uint32_t>(payload));
    std::memcpy(&val[8], value, payload);
  } else {
    size_t n = type == 64 ? 8 : 4;
    val.assign(4 + n, 0);
    put32(val, 0, type);
    std::memcpy(&val[4], value, n);
  }
  auto grow = [&](size_t at, size_t by) {  // inserts at `at` inside this section
    s.insert(s.begin() + static_cast<ptrdiff_t>(at), by, 0);
    moveSectionsAfter(section + 1, by);
    put32(s, section, get32(s, section) + static_cast<uint32_t>(by));
  };
  if (entryAt) {
    size_t v = section + get32(s, *entryAt + 4);
    auto stored = c.u32(v);
    if (!stored) return std::nullopt;
    uint32_t st = id == 0 && type == 0xFFFF ? 0xFFFF : *stored;
    if (st != 0xFFFF && st != 1 && st != 2 && st != 3 && st != 30 && st != 64 && st != 65) return std::nullopt;
    size_t room = 0;
    if (st == 0xFFFF) {
      auto d = dictionaryAt(c, v);
      if (!d) return std::nullopt;
      room = d->size() + 4;
    } else if (st == 30 || st == 65) {
      auto len = c.u32(v + 4);
      if (!len) return std::nullopt;
      room = 8 + *len;
    } else {
      room = st == 64 ? 12 : st == 1 ? 4 : 8;  // the stored value's own size
    }
    if (val.size() <= room && c.has(v, val.size())) {
      std::copy(val.begin(), val.end(), s.begin() + static_cast<ptrdiff_t>(v));
    } else {  // appended at the section's end; the old bytes stay, unreferenced
      size_t end = section + get32(s, section);
      put32(s, *entryAt + 4, static_cast<uint32_t>(end - section));
      grow(end, val.size());
      std::copy(val.begin(), val.end(), s.begin() + static_cast<ptrdiff_t>(end));
    }
  } else {
    // A new entry after the table, the values behind it 8 bytes on, the value at the end.
    for (uint32_t i = 0; i < *count; ++i) put32(s, table + size_t(i) * 8 + 4, get32(s, table + size_t(i) * 8 + 4) + 8);
    grow(tableEnd, 8);
    put32(s, tableEnd, id);
    size_t end = section + get32(s, section);
    put32(s, tableEnd + 4, static_cast<uint32_t>(end - section));
    grow(end, val.size());
    std::copy(val.begin(), val.end(), s.begin() + static_cast<ptrdiff_t>(end));
    put32(s, section + 4, *count + 1);
  }
  if (s.size() > kDocSummaryImage) return std::nullopt;
  s.resize(kDocSummaryImage, 0);
  return s;
}

}  // namespace miscfuncs::propset
