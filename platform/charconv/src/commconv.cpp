#include "charconv/commconv.h"
#include "charset_detection.h"
#include "code_set_alias.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace charconv {

// How a code set's units are laid out, where that matters between chunks. Outside the
// unnamed namespace: a record's setup, a type of the header, points at two.
enum class Family { Plain, Utf8, Utf16, Utf32, Iso2022 };

struct CodeSet {
  const char* name;
  const char* icu;  // the little-endian form for UTF-16 and UCS-4
  const char* icuBigEndian;
  Family family;
};

namespace {

// Windows-31J and Shift_JIS name one table, as the data files of the
// platform these names came from use them.
const CodeSet kCodeSets[] = {
    {"WINDOWS31J", "windows-31j", nullptr, Family::Plain},
    {"Shift_JIS", "windows-31j", nullptr, Family::Plain},
    {"EUC-JP", "EUC-JP", nullptr, Family::Plain},
    {"EUC-JP-FIX", "EUC-JP", nullptr, Family::Plain},
    {"ISO-2022-JP", "ISO_2022,locale=ja,version=4", nullptr, Family::Iso2022},
    {"Big5", "Big5", nullptr, Family::Plain},
    {"GBK", "GBK", nullptr, Family::Plain},
    {"KS_C_5601-1987", "windows-949", nullptr, Family::Plain},
    {"ISO_8859-1", "ISO-8859-1", nullptr, Family::Plain},
    {"UTF-8", "UTF-8", nullptr, Family::Utf8},
    {"UTF-16", "UTF-16LE", "UTF-16BE", Family::Utf16},
    {"ISO-10646-UCS-2", "UTF-16LE", "UTF-16BE", Family::Utf16},
    {"ISO-10646-UCS-4", "UTF-32LE", "UTF-32BE", Family::Utf32},
};

const CodeSet* findCodeSet(const char* name) {
  if (!name) return nullptr;
  for (const CodeSet& c : kCodeSets)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// ICU's own name of the converter a name opens; empty when ICU knows none.
std::string icuConverterName(const char* name, UConverterType* type = nullptr) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &e);
  if (U_FAILURE(e) || !c) return std::string();
  std::string out = ucnv_getName(c, &e);
  if (type) *type = ucnv_getType(c);
  ucnv_close(c);
  return U_SUCCESS(e) ? out : std::string();
}

// A table entry or a converter of ICU's for a name the table does not spell that way. Entries
// made for ICU's converters live as long as the process, one per converter.
const CodeSet* findCodeSetByAlias(const char* name) {
  if (!name || !*name) return nullptr;
  UConverterType type = UCNV_UNSUPPORTED_CONVERTER;
  const std::string wanted = icuConverterName(name, &type);
  if (wanted.empty()) return nullptr;
  static std::mutex lock;
  static std::map<std::string, const CodeSet*> found;
  static std::deque<std::string> names;
  static std::deque<CodeSet> made;
  std::lock_guard<std::mutex> guard(lock);
  auto it = found.find(wanted);
  if (it != found.end()) return it->second;
  const CodeSet* result = nullptr;
  for (const CodeSet& c : kCodeSets)
    if (icuConverterName(c.name) == wanted || icuConverterName(c.icu) == wanted) {
      result = &c;
      break;
    }
  // Each chunk is converted by a fresh converter, so only converters without shift states serve.
  if (!result && (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS || type == UCNV_LATIN_1 ||
                  type == UCNV_US_ASCII)) {
    names.push_back(wanted);
    made.push_back(CodeSet{names.back().c_str(), names.back().c_str(), nullptr, Family::Plain});
    result = &made.back();
  }
  found.emplace(wanted, result);
  return result;
}

// The state word: the byte order of a Unicode source (1 little, 2 big), or
// the last ISO-2022 designation seen (an index into kDesignations plus 1).
// 3 and 4: the order the option gives while a mark may still come.
constexpr uint32_t kLittle = 1, kBig = 2, kLittleUnmarked = 3, kBigUnmarked = 4;

const char* const kDesignations[] = {"\x1B(B", "\x1B(J", "\x1B$@", "\x1B$B", "\x1B(I", "\x1B$(D"};

uint32_t lastDesignation(const uint8_t* p, size_t n, uint32_t state) {
  for (size_t i = 0; i + 2 < n; ++i) {
    if (p[i] != 0x1B) continue;
    for (size_t d = 0; d < std::size(kDesignations); ++d) {
      size_t len = std::strlen(kDesignations[d]);
      if (i + len <= n && std::memcmp(p + i, kDesignations[d], len) == 0) {
        state = static_cast<uint32_t>(d + 1);
        break;
      }
    }
  }
  return state;
}

struct Counter {
  uint32_t count = 0;
  std::string substitute;  // the target's bytes for a character it lacks
};

void countingToU(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                 UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* c = static_cast<Counter*>(const_cast<void*>(context));
  ++c->count;
  *err = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

void countingFromU(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                   UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* c = static_cast<Counter*>(const_cast<void*>(context));
  ++c->count;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, c->substitute.data(), static_cast<int32_t>(c->substitute.size()), 0, err);
}

UConverter* openConverter(const char* icu) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open(icu, &e);
  if (U_FAILURE(e)) return nullptr;
  return c;
}

struct Library {
  std::mutex lock;
  int users = 0;
  UCharsetDetector* detector = nullptr;
};

Library& library() {
  static Library l;
  return l;
}

}  // namespace

struct CommconvRecord::Setup {
  const CodeSet* target = nullptr;
  const CodeSet* source = nullptr;
  // ICU's tables of the IBM-943 family swap the controls 0x1A, 0x1C and 0x7F; the older
  // converter face reads them as the code page does, each byte its own character.
  bool asciiControls = false;
};

namespace charconv_detail {
fpbase::LazyLibrary& icuI18nLibrary() {
  static fpbase::LazyLibrary library(CHARCONV_ICU_I18N_FILE);
  return library;
}
}  // namespace charconv_detail

int32_t Commconv_Initialize() {
  // The converter data must be there: one table of each kind opens.
  UConverter* c = openConverter("windows-31j");
  if (!c) return 0;
  ucnv_close(c);
  return 1;
}

int32_t Commconv_Start() {
  Library& l = library();
  std::lock_guard<std::mutex> guard(l.lock);
  if (!l.detector) {
    UErrorCode e = U_ZERO_ERROR;
    l.detector = CHARCONV_UCSDET(ucsdet_open)(&e);
    if (U_FAILURE(e)) l.detector = nullptr;
  }
  if (!l.detector) return 0;
  ++l.users;
  return 1;
}

void Commconv_Terminate() {
  Library& l = library();
  std::lock_guard<std::mutex> guard(l.lock);
  if (l.users > 0) --l.users;
  if (l.users == 0 && l.detector) {
    CHARCONV_UCSDET(ucsdet_close)(l.detector);
    l.detector = nullptr;
  }
}

namespace {

bool validIn(const char* icu, std::string_view bytes, bool complete) {
  UConverter* c = openConverter(icu);
  if (!c) return false;
  UErrorCode e = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  std::vector<UChar> out(4096);
  const char* s = bytes.data();
  const char* end = s + bytes.size();
  // The output only counts: a full buffer is emptied and the conversion goes on.
  while (U_SUCCESS(e)) {
    UChar* t = out.data();
    ucnv_toUnicode(c, &t, out.data() + out.size(), &s, end, nullptr, complete, &e);
    if (e != U_BUFFER_OVERFLOW_ERROR) break;
    e = U_ZERO_ERROR;
  }
  ucnv_close(c);
  return U_SUCCESS(e);
}

bool validUtf8(const std::string& b, bool complete) {
  size_t i = 0, n = b.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || (len == 2 && c < 0xC2) || (len == 4 && c > 0xF4)) return false;
    if (i + len > n) return !complete;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The sample's bytes that a text has none of: NUL and the C0 controls other
// than tab, line ends, form feed, escape and the old end-of-file mark.
bool looksBinary(const std::string& b) {
  size_t controls = 0;
  for (unsigned char c : b) {
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B && c != 0x1A) ++controls;
  }
  return controls * 1000 > b.size();
}

uint32_t bitOfDetectorName(const char* name) {
  static const struct {
    const char* name;
    uint32_t bit;
  } kNames[] = {{"Shift_JIS", detect::kWindows31J}, {"EUC-JP", detect::kEucJp},   {"ISO-2022-JP", detect::kIso2022Jp},
                {"Big5", detect::kBig5},             {"GB18030", detect::kGbk},    {"EUC-KR", detect::kKsc5601},
                {"ISO-8859-1", detect::kLatin1},     {"windows-1252", detect::kLatin1}, {"UTF-8", detect::kUtf8}};
  for (const auto& n : kNames)
    if (std::strcmp(n.name, name) == 0) return n.bit;
  return 0;
}

const char* icuOfBit(uint32_t bit) {
  switch (bit) {
    case detect::kWindows31J: return "windows-31j";
    case detect::kEucJp: return "EUC-JP";
    case detect::kBig5: return "Big5";
    case detect::kGbk: return "GBK";
    case detect::kKsc5601: return "windows-949";
    case detect::kLatin1: return "ISO-8859-1";
    default: return nullptr;
  }
}

}  // namespace

// The Latin letters, digits, commas and line ends of a data file put a zero
// byte on one side of their units; a character such as U+4E00 puts one on the
// other side now and then, so the side with more zeros tells the order. No
// text holds U+0000 (UTF-32 and binary data do), and a data file of more than
// one cell has a separator or line end among its units.
uint32_t DetectUnmarkedUtf16(std::string_view b, bool complete) {
  if (b.size() < 2 || b.size() % 2) return 0;
  auto separator = [](char c) { return c == ',' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  size_t zeroEven = 0, zeroOdd = 0, separatorsLe = 0, separatorsBe = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const bool lo = b[i] == 0, hi = b[i + 1] == 0;
    if (lo && hi) return 0;
    zeroEven += lo;
    zeroOdd += hi;
    separatorsLe += hi && separator(b[i]);
    separatorsBe += lo && separator(b[i + 1]);
  }
  const size_t units = b.size() / 2;
  if (zeroOdd * 100 >= units && zeroEven < zeroOdd && separatorsLe && validIn("UTF-16LE", b, complete))
    return detect::kUtf16;
  if (zeroEven * 100 >= units && zeroOdd < zeroEven && separatorsBe && validIn("UTF-16BE", b, complete))
    return detect::kUtf16 | detect::kBigEndian;
  return 0;
}

uint32_t Commconv_Detect(const char* path) {
  if (!path) return detect::kUnknown;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return detect::kUnknown;
  // The first 4 MiB decide; a text does not change its character set later.
  constexpr size_t kSample = size_t(4) << 20;
  std::string b(kSample, '\0');
  size_t n = std::fread(b.data(), 1, b.size(), f);
  const bool error = std::ferror(f) != 0;
  const bool complete = std::fgetc(f) == EOF;
  std::fclose(f);
  if (error) return detect::kUnknown;
  b.resize(n);
  if (b.empty()) return detect::kUtf8;

  auto starts = [&](const char* mark, size_t len) { return b.size() >= len && std::memcmp(b.data(), mark, len) == 0; };
  if (starts("\xFF\xFE\0\0", 4)) return detect::kUcs4 | detect::kByteOrderMark;
  if (starts("\0\0\xFE\xFF", 4)) return detect::kUcs4 | detect::kBigEndian | detect::kByteOrderMark;
  if (starts("\xFF\xFE", 2)) return detect::kUtf16 | detect::kByteOrderMark;
  if (starts("\xFE\xFF", 2)) return detect::kUtf16 | detect::kBigEndian | detect::kByteOrderMark;
  if (starts("\xEF\xBB\xBF", 3))
    return validUtf8(b, complete) ? detect::kUtf8 | detect::kByteOrderMark : detect::kUnknown;
  if (uint32_t w = DetectUnmarkedUtf16(b, complete)) return w;
  if (looksBinary(b)) return detect::kUnknown;

  bool ascii = true;
  for (unsigned char c : b)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    for (const char* d : kDesignations)
      if (b.find(d) != std::string::npos && std::strcmp(d, "\x1B(B") != 0) return detect::kIso2022Jp;
    return detect::kUtf8;
  }
  if (validUtf8(b, complete)) return detect::kUtf8;

  // The detector's guesses in order of confidence, each checked against the
  // bytes: the first that reads them all wins.
  Library& l = library();
  std::lock_guard<std::mutex> guard(l.lock);
  if (l.detector) {
    UErrorCode e = U_ZERO_ERROR;
    CHARCONV_UCSDET(ucsdet_setText)(l.detector, b.data(), static_cast<int32_t>(b.size()), &e);
    int32_t found = 0;
    const UCharsetMatch** matches = U_SUCCESS(e) ? CHARCONV_UCSDET(ucsdet_detectAll)(l.detector, &found, &e) : nullptr;
    for (int32_t i = 0; U_SUCCESS(e) && matches && i < found; ++i) {
      UErrorCode ne = U_ZERO_ERROR;
      const char* name = CHARCONV_UCSDET(ucsdet_getName)(matches[i], &ne);
      if (U_FAILURE(ne) || !name) continue;
      uint32_t bit = bitOfDetectorName(name);
      const char* icu = icuOfBit(bit);
      if (icu && validIn(icu, b, complete)) return bit;
    }
  }
  for (uint32_t bit : {detect::kWindows31J, detect::kEucJp})
    if (validIn(icuOfBit(bit), b, complete)) return bit;
  return detect::kUnknown;
}

int32_t Commconv_SetTarget(CommconvRecord* record, CommconvTargetSide*, const char* codeSet) {
  if (!record) return 1;
  const CodeSet* c = findCodeSet(codeSet);
  if (!c) return 2;
  if (!record->setup) record->setup = new CommconvRecord::Setup;
  record->setup->target = c;
  record->setup->source = nullptr;
  return 0;
}

int32_t Commconv_SetSource(CommconvRecord* record, CommconvSide*, const char* codeSet) {
  if (!record || !record->setup) return 1;
  const CodeSet* c = findCodeSet(codeSet);
  if (!c) return 2;
  record->setup->source = c;
  return 0;
}

int32_t SetSourceByAnyName(CommconvRecord* record, CommconvSide*, const char* codeSet) {
  if (!record || !record->setup) return 1;
  const CodeSet* c = findCodeSet(codeSet);
  if (!c) c = findCodeSetByAlias(codeSet);
  if (!c) return 2;
  record->setup->source = c;
  record->setup->asciiControls = true;
  return 0;
}

int32_t Commconv_Release(CommconvRecord* record) {
  if (!record) return 1;
  delete record->setup;
  record->setup = nullptr;
  return 0;
}

int32_t Commconv_Convert(CommconvRecord* r) {
  if (!r || !r->setup || !r->setup->target || !r->setup->source) return 1;
  if (r->inputCount && !r->input) return 1;
  const CodeSet& src = *r->setup->source;
  const CodeSet& dst = *r->setup->target;
  r->consumed = r->produced = r->substituted = 0;

  const uint8_t* in = r->input;
  size_t count = r->inputCount;
  size_t skipped = 0;
  uint32_t state = r->state;
  // A Unicode source: its byte-order mark (looked for from the first chunk
  // on until enough bytes came) or its option says the byte order; the state
  // keeps it for the chunks after.
  std::string out;
  if (r->target.startFlag && dst.family == Family::Utf16) out = "\xFF\xFE";
  if (src.family == Family::Utf16 || src.family == Family::Utf32 || src.family == Family::Utf8) {
    if (r->source.startFlag) state = r->source.option == 1 ? kBigUnmarked : kLittleUnmarked;
    if (state == 0) state = r->source.option == 1 ? kBig : kLittle;
    if (state == kBigUnmarked || state == kLittleUnmarked) {
      static const std::string kMarks[][2] = {{"\xEF\xBB\xBF", ""},
                                              {std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2)},
                                              {std::string("\xFF\xFE\0\0", 4), std::string("\0\0\xFE\xFF", 4)}};
      const auto& marks = kMarks[src.family == Family::Utf8 ? 0 : src.family == Family::Utf16 ? 1 : 2];
      const std::string have(reinterpret_cast<const char*>(in), count);
      bool decided = true;
      for (int order = 0; order < 2; ++order) {
        const std::string& m = marks[order];
        if (m.empty()) continue;
        if (have.size() < m.size() && m.compare(0, have.size(), have) == 0) decided = false;
        if (have.size() >= m.size() && have.compare(0, m.size(), m) == 0) {
          state = order ? kBig : kLittle;
          skipped = m.size();
        }
      }
      if (!decided && skipped == 0) {
        // Too few bytes yet to tell a mark: they wait for the next chunk.
        if (out.size() > r->outputCapacity || (!out.empty() && !r->output)) return 5;
        std::memcpy(r->output, out.data(), out.size());
        r->produced = static_cast<uint32_t>(out.size());
        r->state = state;
        return 12;
      }
      if (state == kBigUnmarked) state = kBig;
      if (state == kLittleUnmarked) state = kLittle;
    }
  }
  in += skipped;
  count -= skipped;

  // Bytes before the input that restore an ISO-2022 designation of an
  // earlier chunk.
  std::string bytes;
  if (src.family == Family::Iso2022 && state >= 1 && state <= std::size(kDesignations)) bytes = kDesignations[state - 1];
  const size_t prefix = bytes.size();
  bytes.append(reinterpret_cast<const char*>(in), count);

  const char* srcName = src.icuBigEndian && state == kBig ? src.icuBigEndian : src.icu;
  UConverter* from = openConverter(srcName);
  UConverter* to = openConverter(dst.icu);
  if (!from || !to) {
    if (from) ucnv_close(from);
    if (to) ucnv_close(to);
    return 3;
  }
  Counter badSource, lacking;
  {
    char sub[8];
    int8_t len = sizeof sub;
    UErrorCode e = U_ZERO_ERROR;
    if (std::strcmp(dst.icu, "windows-31j") == 0) {
      lacking.substitute = "\x81\xAC";  // the geta mark
    } else {
      ucnv_getSubstChars(to, sub, &len, &e);
      lacking.substitute.assign(sub, U_SUCCESS(e) ? static_cast<size_t>(len) : 0);
    }
  }
  UErrorCode e = U_ZERO_ERROR;
  ucnv_setToUCallBack(from, countingToU, &badSource, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(to, countingFromU, &lacking, nullptr, nullptr, &e);

  std::vector<UChar> units(bytes.size() + 8);
  UChar* u = units.data();
  const char* s = bytes.data();
  ucnv_toUnicode(from, &u, units.data() + units.size(), &s, bytes.data() + bytes.size(), nullptr, false, &e);
  const int32_t pending = U_SUCCESS(e) ? ucnv_toUCountPending(from, &e) : 0;
  const size_t unitCount = static_cast<size_t>(u - units.data());
  if (r->setup->asciiControls && U_SUCCESS(e) && std::strncmp(ucnv_getName(from, &e), "ibm-94", 6) == 0) {
    // No double-byte character maps to a control, so each of these came from its own byte.
    for (size_t i = 0; i < unitCount; ++i) {
      if (units[i] == 0x1C) units[i] = 0x1A;
      else if (units[i] == 0x7F) units[i] = 0x1C;
      else if (units[i] == 0x1A) units[i] = 0x7F;
    }
  }

  if (U_SUCCESS(e) && unitCount) {
    std::vector<char> buffer(unitCount * 4 + 16);
    char* t = buffer.data();
    const UChar* us = units.data();
    ucnv_fromUnicode(to, &t, buffer.data() + buffer.size(), &us, units.data() + unitCount, nullptr, true, &e);
    out.append(buffer.data(), static_cast<size_t>(t - buffer.data()));
  }
  ucnv_close(from);
  ucnv_close(to);
  if (U_FAILURE(e) || pending < 0 || static_cast<size_t>(pending) > count) return 4;
  if (out.size() > r->outputCapacity || (!out.empty() && !r->output)) return 5;
  std::memcpy(r->output, out.data(), out.size());
  r->produced = static_cast<uint32_t>(out.size());
  const size_t used = count - static_cast<size_t>(pending);
  r->consumed = static_cast<uint32_t>(skipped + used);
  if (src.family == Family::Iso2022)
    state = lastDesignation(reinterpret_cast<const uint8_t*>(bytes.data()) + prefix, used, state);
  r->state = state;
  r->substituted = badSource.count + lacking.count;
  return pending > 0 ? 12 : 0;
}

}  // namespace charconv
