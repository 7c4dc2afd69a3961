#include "sheet2csv/biff_strings.h"

#include "sheet2csv/biff_stream.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace sheet2csv {
namespace {

// Code page 932 as the merge loader reads it: ICU's "cp932" with its fallbacks, so
// look-alikes (U+301C, U+2212, U+2014 ...) land on the loader's characters.
struct Tables {
  uint16_t toMb[65536];
  uint16_t toWc[65536];  // index: a byte, or lead * 256 + trail
};

const Tables& tables() {
  static const Tables* t = [] {
    auto* out = new Tables;
    std::memset(out, 0, sizeof *out);
    UErrorCode e = U_ZERO_ERROR;
    UConverter* c = ucnv_open("cp932", &e);
    if (U_FAILURE(e)) return static_cast<const Tables*>(out);
    ucnv_setFallback(c, true);
    // Every unit in one conversion: what has no code is skipped, and the offsets tell
    // which unit each byte came from.
    {
      std::vector<UChar> units;
      units.reserve(0x10000);
      for (uint32_t u = 0x80; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF) units.push_back(static_cast<UChar>(u));  // no lone surrogates
      std::vector<char> bytes(units.size() * 4);
      std::vector<int32_t> offsets(bytes.size());
      e = U_ZERO_ERROR;
      ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &e);
      char* target = bytes.data();
      const UChar* source = units.data();
      e = U_ZERO_ERROR;
      ucnv_fromUnicode(c, &target, bytes.data() + bytes.size(), &source, units.data() + units.size(),
                       offsets.data(), true, &e);
      const size_t n = U_SUCCESS(e) ? static_cast<size_t>(target - bytes.data()) : 0;
      for (size_t i = 0; i < n;) {
        size_t k = i + 1;
        while (k < n && offsets[k] == offsets[i]) ++k;
        if (k - i <= 2 && offsets[i] >= 0) {
          uint16_t code = k - i == 1 ? static_cast<uint8_t>(bytes[i])
                                     : static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << 8 |
                                                             static_cast<uint8_t>(bytes[i + 1]));
          // no look-alike among the control and ASCII bytes
          if (code >= 0x80) out->toMb[units[static_cast<size_t>(offsets[i])]] = code;
        }
        i = k;
      }
    }
    for (uint32_t u = 1; u < 0x80; ++u) out->toMb[u] = static_cast<uint16_t>(u);
    // Every code in one conversion the other way.
    {
      std::vector<char> bytes;
      std::vector<uint16_t> codes;  // the code starting at each source byte
      bytes.reserve(0x20000);
      codes.reserve(0x20000);
      for (uint32_t code = 0x80; code < 0x10000; ++code) {
        if (code < 0x100) {
          if (isSjisLead(static_cast<uint8_t>(code))) continue;
          bytes.push_back(static_cast<char>(code));
          codes.push_back(static_cast<uint16_t>(code));
        } else {
          if (!isSjisLead(static_cast<uint8_t>(code >> 8)) || !isSjisTrail(static_cast<uint8_t>(code))) continue;
          bytes.push_back(static_cast<char>(code >> 8));
          bytes.push_back(static_cast<char>(code));
          codes.push_back(static_cast<uint16_t>(code));
          codes.push_back(0);
        }
      }
      std::vector<UChar> units(bytes.size() * 2);
      std::vector<int32_t> offsets(units.size());
      e = U_ZERO_ERROR;
      ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &e);
      ucnv_reset(c);
      UChar* target = units.data();
      const char* source = bytes.data();
      e = U_ZERO_ERROR;
      ucnv_toUnicode(c, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), offsets.data(),
                     true, &e);
      const size_t n = U_SUCCESS(e) ? static_cast<size_t>(target - units.data()) : 0;
      for (size_t i = 0; i < n;) {
        size_t k = i + 1;
        while (k < n && offsets[k] == offsets[i]) ++k;
        // one unit for one code (a code giving two units is left out)
        if (k - i == 1 && offsets[i] >= 0 && codes[static_cast<size_t>(offsets[i])])
          out->toWc[codes[static_cast<size_t>(offsets[i])]] = units[i];
        i = k;
      }
    }
    for (uint32_t code = 1; code < 0x80; ++code) out->toWc[code] = static_cast<uint16_t>(code);
    // Latin-1 letters and signs the code page lacks, onto what reads the same: the
    // look-alikes of Windows' best-fit table for code page 932, but the yen sign,
    // which goes to the full-width yen rather than to the backslash byte, and the
    // no-break space, which the table leaves out, onto a space.
    static const uint16_t kLatin1[0x60] = {
        0x0020, 0x0021, 0x8191, 0x8192, 0,      0x818F, 0x007C, 0x8198,  // A0-A7
        0x814E, 0x0063, 0x0061, 0x81E1, 0x81CA, 0x002D, 0x0052, 0x8150,  // A8-AF
        0x818B, 0x817D, 0x0032, 0x0033, 0x814C, 0x83CA, 0x81F7, 0x8145,  // B0-B7
        0x8143, 0x0031, 0x006F, 0x81E2, 0,      0,      0,      0x003F,  // B8-BF
        0x0041, 0x0041, 0x0041, 0x0041, 0x0041, 0x0041, 0x0041, 0x0043,  // C0-C7
        0x0045, 0x0045, 0x0045, 0x0045, 0x0049, 0x0049, 0x0049, 0x0049,  // C8-CF
        0x0044, 0x004E, 0x004F, 0x004F, 0x004F, 0x004F, 0x004F, 0x817E,  // D0-D7
        0x004F, 0x0055, 0x0055, 0x0055, 0x0055, 0x0059, 0x0054, 0x0073,  // D8-DF
        0x0061, 0x0061, 0x0061, 0x0061, 0x0061, 0x0061, 0x0061, 0x0063,  // E0-E7
        0x0065, 0x0065, 0x0065, 0x0065, 0x0069, 0x0069, 0x0069, 0x0069,  // E8-EF
        0x0064, 0x006E, 0x006F, 0x006F, 0x006F, 0x006F, 0x006F, 0x8180,  // F0-F7
        0x006F, 0x0075, 0x0075, 0x0075, 0x0075, 0x0079, 0x0074, 0x0079,  // F8-FF
    };
    for (uint32_t u = 0xA0; u < 0x100; ++u)
      if (!out->toMb[u] && kLatin1[u - 0xA0]) out->toMb[u] = kLatin1[u - 0xA0];
    ucnv_close(c);
    return static_cast<const Tables*>(out);
  }();
  return *t;
}

uint32_t g_unmapped = 0;

struct SstEntry {
  uint16_t runCount = 0;
  std::string text;
  std::vector<uint8_t> runs;
};

struct Sst {
  uint32_t slotCount = 0;
  std::vector<std::unique_ptr<SstEntry>> slots;  // grows with the strings actually read
};

Sst& sst() {
  static Sst* s = new Sst;
  return *s;
}

}  // namespace

uint16_t wc_to_mb_code(uint16_t unit) { return unit ? tables().toMb[unit] : 0; }
uint16_t mb_code_to_wc(uint16_t code) { return code ? tables().toWc[code] : 0; }

uint32_t biff_unmapped_count() { return g_unmapped; }
void biff_reset_unmapped() { g_unmapped = 0; }

void biff_string_to_mb(char* dest, size_t capacity, uint8_t option, uint16_t count, const uint8_t* src,
                       size_t available) {
  if (!dest || !capacity) return;
  size_t skip = (option & 8 ? 2 : 0) + (option & 4 ? 4 : 0);
  size_t width = option & 1 ? 2 : 1;
  size_t out = 0;
  if (src && available >= skip) {
    src += skip;
    available -= skip;
    size_t present = available / width;
    if (count > present) count = static_cast<uint16_t>(present);
    for (uint16_t i = 0; i < count && out + 3 <= capacity; ++i) {
      uint16_t unit = width == 2 ? static_cast<uint16_t>(src[2 * i] | src[2 * i + 1] << 8) : src[i];
      uint16_t code = wc_to_mb_code(unit);
      if (code >= 0x100) {
        dest[out++] = static_cast<char>(code >> 8);
        dest[out++] = static_cast<char>(code & 0xFF);
      } else if (code) {
        dest[out++] = static_cast<char>(code);
      } else {
        // No code and no look-alike: the geta mark, never a sign of the text's own.
        ++g_unmapped;
        dest[out++] = static_cast<char>(0x81);
        dest[out++] = static_cast<char>(0xAC);
      }
    }
  }
  dest[out] = 0;
}

size_t mb_to_biff_string(uint8_t* dest, size_t capacity, size_t sourceBytes, const char* source, bool* utf16) {
  bool wide = false;
  size_t out = 0, in = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(source);
  while (in < sourceBytes && out + 4 <= capacity) {
    uint16_t code;
    if (isSjisLead(s[in]) && in + 1 < sourceBytes && isSjisTrail(s[in + 1])) {
      code = static_cast<uint16_t>(s[in] << 8 | s[in + 1]);
      in += 2;
    } else {
      code = s[in++];
    }
    uint16_t unit = mb_code_to_wc(code);
    if (!unit) continue;
    dest[out++] = static_cast<uint8_t>(unit & 0xFF);
    dest[out++] = static_cast<uint8_t>(unit >> 8);
    if (unit > 0xFF) wide = true;
  }
  if (out + 2 <= capacity) {
    dest[out] = 0;
    dest[out + 1] = 0;
  }
  if (utf16) *utf16 = wide;
  if (wide) return out;
  size_t chars = out / 2;
  for (size_t i = 0; i < chars; ++i) dest[i] = dest[2 * i];
  if (chars < capacity) dest[chars] = 0;
  return chars;
}

// ---- shared string table ----

void sst_reset() {
  sst_free();
}

void sst_free() {
  Sst& t = sst();
  t.slotCount = 0;
  t.slots.clear();
  t.slots.shrink_to_fit();
}

uint32_t sst_slot_count() { return sst().slotCount; }

namespace {

struct Loader {
  Sst& t;
  uint32_t index = 0;
  // What the last string still needs from the next CONTINUE.
  uint32_t pendingChars = 0;
  uint32_t pendingRuns = 0;  // bytes
  uint32_t pendingPhonetic = 0;
  uint16_t pendingRunCount = 0;
  std::string partial;
  SstEntry* entry = nullptr;  // the string whose runs are still coming

  bool anyPending() const { return pendingChars || pendingRuns || pendingPhonetic; }

  // Converts count characters at data offset p of the current record and appends them.
  void appendChars(std::string& text, uint8_t option, uint32_t count, size_t p) {
    if (!count) return;
    size_t cap = 2 * static_cast<size_t>(count) + 1;
    std::string buf(cap, '\0');
    size_t len = biff_record_length();
    biff_string_to_mb(buf.data(), cap, option & 1, static_cast<uint16_t>(count), biff_field(p), len > p ? len - p : 0);
    text.append(buf.c_str());
  }

  int store(uint16_t runCount, std::string&& text) {
    if (index >= t.slotCount) return 12;
    auto e = std::make_unique<SstEntry>();
    e->runCount = runCount;
    e->text = std::move(text);
    e->runs.assign(4u * runCount, 0);
    entry = e.get();
    if (t.slots.size() <= index) t.slots.resize(index + 1);
    t.slots[index] = std::move(e);
    return 0;
  }

  void copyRuns(size_t p, uint32_t n) {
    if (!entry || !n) return;
    size_t at = entry->runs.size() - pendingRuns;
    std::memcpy(entry->runs.data() + at, biff_field(p), n);
  }

  // Strings starting at data offset p of the current record; 0 or a failure code.
  int parse(size_t p) {
    size_t len = biff_record_length();
    while (p < len) {
      if (index >= t.slotCount) return 12;
      // A header is read from one record: one split across records is malformed.
      if (p + 3 > len) return 12;
      uint16_t n = biff_get_word(p);
      uint8_t opt = biff_get_byte(p + 2);
      size_t header = 3 + (opt & 8 ? 2 : 0) + (opt & 4 ? 4 : 0);
      if (p + header > len) return 12;
      uint16_t r = opt & 8 ? biff_get_word(p + 3) : 0;
      uint32_t e = opt & 4 ? biff_get_long(p + 3 + (opt & 8 ? 2 : 0)) : 0;
      p += header;
      size_t width = opt & 1 ? 2 : 1;
      size_t c = n * width;
      if (c <= len - p) {
        std::string text;
        appendChars(text, opt, n, p);
        p += c;
        if (int code = store(r, std::move(text))) return code;
        uint32_t runBytes = 4u * r;
        if (runBytes <= len - p) {
          pendingRuns = runBytes;
          copyRuns(p, runBytes);
          pendingRuns = 0;
          p += runBytes;
        } else {
          uint32_t have = static_cast<uint32_t>(len - p);
          pendingRuns = runBytes;
          copyRuns(p, have);
          pendingRuns = runBytes - have;
          pendingPhonetic = e;
          return 0;
        }
        if (e <= len - p) {
          p += e;
          entry = nullptr;
          ++index;
        } else {
          pendingPhonetic = e - static_cast<uint32_t>(len - p);
          return 0;
        }
      } else {
        size_t a = (len - p) / width;
        partial.clear();
        appendChars(partial, opt, static_cast<uint32_t>(a), p);
        pendingChars = n - static_cast<uint32_t>(a);
        pendingRunCount = r;
        pendingRuns = 4u * r;
        pendingPhonetic = e;
        entry = nullptr;
        return 0;
      }
    }
    return 0;
  }

  // The CONTINUE in the main cursor's slot; 0 or a failure code.
  int continueWith() {
    size_t len = biff_record_length();
    size_t p = 0;
    bool was = anyPending();
    if (pendingChars) {
      // The continued characters begin with their own option byte.
      if (len < 1) return 12;
      uint8_t opt = biff_get_byte(0);
      size_t width = opt & 1 ? 2 : 1;
      size_t fits = (len - 1) / width;
      if (pendingChars <= fits) {
        appendChars(partial, opt, pendingChars, 1);
        p = 1 + pendingChars * width;
        pendingChars = 0;
        if (int code = store(pendingRunCount, std::move(partial))) return code;
        partial.clear();
      } else {
        appendChars(partial, opt, static_cast<uint32_t>(fits), 1);
        pendingChars -= static_cast<uint32_t>(fits);
        return 0;
      }
    }
    if (pendingRuns) {
      if (pendingRuns <= len - p) {
        copyRuns(p, pendingRuns);
        p += pendingRuns;
        pendingRuns = 0;
      } else {
        uint32_t have = static_cast<uint32_t>(len - p);
        copyRuns(p, have);
        pendingRuns -= have;
        return 0;
      }
    }
    if (pendingPhonetic) {
      if (pendingPhonetic <= len - p) {
        p += pendingPhonetic;
        pendingPhonetic = 0;
      } else {
        pendingPhonetic -= static_cast<uint32_t>(len - p);
        return 0;
      }
    }
    if (was) {
      entry = nullptr;
      ++index;
    }
    return parse(p);
  }
};

}  // namespace

int sst_load() {
  Sst& t = sst();
  sst_free();
  // Each string takes at least 3 bytes: more slots than the stream can hold are not made.
  uint64_t left = static_cast<uint64_t>(biff_stream_size()) + biff_record_length();
  uint32_t announced = biff_get_long(4);
  t.slotCount = static_cast<uint32_t>(std::min<uint64_t>(announced, left / 3));
  Loader l{t, 0, 0, 0, 0, 0, {}, nullptr};
  int code;
  try {
    code = l.parse(8);
    while (code == 0) {
      if (!biff_peek_begin()) {
        code = -9;
        break;
      }
      int r = biff_next_record();
      if (r != 0) {
        biff_peek_end();
        // The stream ends right after the table: the caller meets the end next.
        if (r == -1 && !l.anyPending()) return 0;
        code = 12;
        break;
      }
      bool more = biff_record_type() == 0x003C;
      biff_peek_end();
      if (!more) return 0;
      if (biff_next_record() != 0) {
        code = 12;
        break;
      }
      code = l.continueWith();
    }
  } catch (const std::bad_alloc&) {
    code = 2;
  }
  sst_free();
  return code;
}

size_t sst_text(uint32_t index, char* dest, size_t capacity) {
  Sst& t = sst();
  const SstEntry* e = index < t.slots.size() ? t.slots[index].get() : nullptr;
  if (!e) {
    if (dest && capacity) *dest = 0;
    return 0;
  }
  size_t n = e->text.size();
  if (!dest) return n;
  if (capacity < n) {
    n = capacity;
    // A cut inside a two-byte character drops the whole character.
    size_t i = 0;
    while (i < n) {
      size_t w = isSjisLead(static_cast<uint8_t>(e->text[i])) && i + 1 < e->text.size() ? 2 : 1;
      if (i + w > n) break;
      i += w;
    }
    n = i;
  }
  std::memcpy(dest, e->text.data(), n);
  dest[n] = 0;
  return n;
}

uint16_t sst_run_count(uint32_t index) {
  Sst& t = sst();
  const SstEntry* e = index < t.slots.size() ? t.slots[index].get() : nullptr;
  return e ? e->runCount : 0;
}

const uint8_t* sst_runs(uint32_t index) {
  Sst& t = sst();
  const SstEntry* e = index < t.slots.size() ? t.slots[index].get() : nullptr;
  return e ? e->runs.data() : nullptr;
}

}  // namespace sheet2csv
