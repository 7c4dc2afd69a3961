/*
 * Converts whole texts in two steps, source bytes to UTF-16 units and units to target bytes.
 * findConvSet turns a name into a ConvSet, whose kind selects the branch in toUnits and fromUnits.
 * Charconv_Open fixes the target and the replacement character, Charconv_Prepare sets the source
 * and may be called again to change it, and Charconv_Convert fails until a source is set. The
 * converter owns its ICU handles until Charconv_Close. ICU keeps conversion state in them, so one
 * converter must not serve two threads at once.
 */
#include "charconv/charconv.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace charconv {

// Indexed by CID, an entry is a Unicode code point, or 0 where the CID has no character. The
// counts below bound the index.
extern const uint32_t kJapan1[], kGB1[], kCNS1[], kKorea1[];
extern const size_t kJapan1Count, kGB1Count, kCNS1Count, kKorea1Count;

// How the bytes of a code set become characters. Outside the unnamed namespace: the
// converter, a type of the header, holds two.
enum class Kind { kIcu, kUtf16, kJis, kCid };

// Holds only pointers to constant data, so it can be copied freely and owns nothing.
struct ConvSet {
  Kind kind = Kind::kIcu;
  const char* icu = nullptr;        // kIcu, kJis: ICU's converter
  bool bigEndian = false;           // kUtf16: the default order
  const uint32_t* cids = nullptr;   // kCid
  size_t cidCount = 0;
};

namespace {

struct NameRow {
  const char* name;
  const char* icu;
};

// Windows-31J and Shift_JIS name one table here, as on the platform these names came
// from, so that bytes made by one convert back with the other. The CMap names (in the
// converter's capitals or as the CMap files spell them) go to the code set whose bytes
// they read.
const NameRow kIcuNames[] = {
    {"WINDOWS31J", "windows-31j"},  {"Shift_JIS", "windows-31j"},   {"83PV-RKSJ-H", "windows-31j"},
    {"90MS-RKSJ-H", "windows-31j"}, {"90MS-RKSJ-V", "windows-31j"}, {"90MSP-RKSJ-H", "windows-31j"},
    {"90MSP-RKSJ-V", "windows-31j"}, {"90PV-RKSJ-H", "windows-31j"}, {"ADD-RKSJ-H", "windows-31j"},
    {"ADD-RKSJ-V", "windows-31j"},  {"EXT-RKSJ-H", "windows-31j"},  {"EXT-RKSJ-V", "windows-31j"},
    {"ISO-8859-1", "ISO-8859-1"},   {"WinAnsiEncoding", "windows-1252"},
    {"EUC-JP", "EUC-JP"},           {"ISO-2022-JP", "ISO-2022-JP"}, {"UTF-8", "UTF-8"},
    {"UTF-32BE", "UTF-32BE"},       {"UTF-32LE", "UTF-32LE"},
    {"EUC-H", "EUC-JP"},            {"EUC-V", "EUC-JP"},
    {"GB-EUC-H", "GB2312"},         {"GB-EUC-V", "GB2312"},         {"GBpc-EUC-H", "GB2312"},
    {"GBpc-EUC-V", "GB2312"},       {"GBK-EUC-H", "GBK"},           {"GBK-EUC-V", "GBK"},
    {"GBKp-EUC-H", "GBK"},          {"GBKp-EUC-V", "GBK"},
    {"B5pc-H", "windows-950"},      {"B5pc-V", "windows-950"},      {"ETen-B5-H", "windows-950"},
    {"ETen-B5-V", "windows-950"},   {"ETenms-B5-H", "windows-950"}, {"ETenms-B5-V", "windows-950"},
    {"CNS-EUC-H", "EUC-TW"},        {"CNS-EUC-V", "EUC-TW"},
    {"KSC-EUC-H", "EUC-KR"},        {"KSC-EUC-V", "EUC-KR"},        {"KSCpc-EUC-H", "EUC-KR"},
    {"KSCms-UHC-H", "windows-949"}, {"KSCms-UHC-V", "windows-949"}, {"KSCms-UHC-HW-H", "windows-949"},
    {"KSCms-UHC-HW-V", "windows-949"},
    // Windows code pages by their "cp" names, as metafile character sets name them.
    {"cp874", "windows-874"},       {"cp932", "windows-31j"},       {"cp936", "windows-936"},
    {"cp949", "windows-949"},       {"cp950", "windows-950"},       {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},     {"cp1252", "windows-1252"},     {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},     {"cp1255", "windows-1255"},     {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},     {"cp1258", "windows-1258"},
};

// These differ from "UTF-16" only in being big-endian by default. The UCS2 names take surrogate
// pairs just as the UTF16 ones do.
const char* const kUcs2Names[] = {
    "ISO-10646-UCS-2", "UNIJIS-UCS2-H", "UNIJIS-UCS2-V", "UNIJIS-UCS2-HW-H", "UNIJIS-UCS2-HW-V",
    "UNIJIS-UTF16-H",  "UNIJIS-UTF16-V", "UNIGB-UCS2-H", "UNIGB-UCS2-V",     "UNICNS-UCS2-H",
    "UNICNS-UCS2-V",   "UNIKS-UCS2-H",  "UNIKS-UCS2-V",
};

// After an unknown name cs holds the defaults, kIcu with a null icu, which ICU would take as a
// request for its default converter. Callers must look at the result first.
bool findConvSet(const char* name, ConvSet& cs) {
  if (!name || !*name) return false;
  cs = ConvSet();
  // "UTF-16", "H" and "V" must match in case; the other names match in any case.
  if (std::strcmp(name, "UTF-16") == 0) {
    cs.kind = Kind::kUtf16;
    return true;
  }
  for (const char* n : kUcs2Names)
    if (strcasecmp(name, n) == 0) {
      cs.kind = Kind::kUtf16;
      cs.bigEndian = true;
      return true;
    }
  for (const NameRow& r : kIcuNames)
    if (strcasecmp(name, r.name) == 0) {
      cs.icu = r.icu;
      return true;
    }
  // The JIS X 0208 rows of the "H" and "V" CMaps: EUC-JP without the high bits.
  if (std::strcmp(name, "H") == 0 || std::strcmp(name, "V") == 0) {
    cs.kind = Kind::kJis;
    cs.icu = "EUC-JP";
    return true;
  }
  struct Collection { const char* names[3]; const uint32_t* table; size_t count; };
  const Collection kCollections[] = {
      {{"ADOBE-JAPAN-1", "ADOBE-JAPAN1", nullptr}, kJapan1, kJapan1Count},
      {{"ADOBE-GB-1", "ADOBE-GB1", nullptr}, kGB1, kGB1Count},
      {{"ADOBE-CNS-1", "ADOBE-CNS1", nullptr}, kCNS1, kCNS1Count},
      {{"ADOBE-KOREA-1", "ADOBE-KOREA1", "ADOBE-KS-1"}, kKorea1, kKorea1Count},
  };
  // Unused name slots are null and must not reach strcasecmp.
  for (const Collection& c : kCollections)
    for (const char* n : c.names)
      if (n && strcasecmp(name, n) == 0) {
        cs.kind = Kind::kCid;
        cs.cids = c.table;
        cs.cidCount = c.count;
        return true;
      }
  return false;
}

// Returns a converter the caller must close, or null. The callbacks are set for both directions,
// as the same function opens sources and targets. In strict mode ICU stops with an error at the
// first bad sequence instead of substituting, which is its default.
UConverter* openIcu(const char* icu, char16_t replacement) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open(icu, &e);
  if (U_FAILURE(e)) return nullptr;
  if (replacement) {
    // Bad source bytes become U+FFFD here, and toUnits then turns that into the replacement.
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &e);
    const UChar sub = replacement;
    // ICU encodes the replacement in the code set itself. A code set that cannot hold it fails to
    // open, as a source too.
    ucnv_setSubstString(c, &sub, 1, &e);
  } else {
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  }
  // ICU calls do nothing once the code holds a failure, so one check covers all the settings
  // above.
  if (U_FAILURE(e)) {
    ucnv_close(c);
    return nullptr;
  }
  return c;
}

void appendUnit(std::string& out, char16_t u, bool bigEndian) {
  const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
  if (bigEndian) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

}  // namespace

// target is null for a UTF-16 target, and source is null for UTF-16 and CID sources, which need no
// ICU converter.
struct Converter {
  Params params;
  ConvSet targetSet;
  ConvSet sourceSet;
  bool sourceBigEndian = false;
  bool prepared = false;
  UConverter* target = nullptr;
  UConverter* source = nullptr;
};

namespace {

// Source bytes to UTF-16 units; false on bytes the source does not hold (strict).
bool toUnits(Converter* c, std::string_view src, std::u16string& units) {
  units.clear();
  const char16_t rep = c->params.replacement;
  switch (c->sourceSet.kind) {
    case Kind::kUtf16: {
      // An odd byte count leaves half a unit at the end. Strict conversion refuses the text;
      // otherwise the half becomes one replacement, so little-endian 41 00 42 gives A and the
      // replacement.
      if (src.size() % 2 && !rep) return false;
      for (size_t i = 0; i + 1 < src.size(); i += 2) {
        const unsigned a = static_cast<unsigned char>(src[i]), b = static_cast<unsigned char>(src[i + 1]);
        // Lone surrogates pass through here and are judged when the target bytes are made.
        units.push_back(static_cast<char16_t>(c->sourceBigEndian ? (a << 8 | b) : (b << 8 | a)));
      }
      if (src.size() % 2) units.push_back(rep);
      break;
    }
    case Kind::kCid: {
      if (src.size() % 2 && !rep) return false;
      for (size_t i = 0; i + 1 < src.size(); i += 2) {
        // CIDs are read high byte first, whatever byte order was asked for.
        const size_t cid = static_cast<unsigned char>(src[i]) << 8 | static_cast<unsigned char>(src[i + 1]);
        // A CID beyond the table is treated like one without a character.
        const uint32_t cp = cid < c->sourceSet.cidCount ? c->sourceSet.cids[cid] : 0;
        if (cp == 0) {
          if (!rep) return false;
          units.push_back(rep);
        } else if (cp > 0xFFFF) {
          // Code points above 0xFFFF become a surrogate pair: 0x20B9F less 0x10000 is 0x10B9F,
          // which gives 0xD842 and 0xDF9F.
          units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
          units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
          units.push_back(static_cast<char16_t>(cp));
        }
      }
      if (src.size() % 2) units.push_back(rep);
      break;
    }
    case Kind::kIcu:
    case Kind::kJis: {
      // Declared outside the branch because src becomes a view of it and must stay valid through
      // the ICU call.
      std::string jis;
      if (c->sourceSet.kind == Kind::kJis) {
        jis.assign(src);
        // Setting the high bit makes EUC-JP of the JIS rows: 24 22 becomes A4 A2. Spaces and
        // control bytes lie outside 0x21 to 0x7E and stay as they are.
        for (char& ch : jis)
          if (static_cast<unsigned char>(ch) >= 0x21 && static_cast<unsigned char>(ch) <= 0x7E) ch |= '\x80';
        src = jis;
      }
      ucnv_reset(c->source);
      // Two units per source byte and one for the terminator. A text that needed more would end in
      // ICU's overflow error and return false.
      units.resize(src.size() * 2 + 1);
      UErrorCode e = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(c->source, reinterpret_cast<UChar*>(units.data()),
                                      static_cast<int32_t>(units.size()), src.data(),
                                      static_cast<int32_t>(src.size()), &e);
      if (U_FAILURE(e)) return false;
      units.resize(static_cast<size_t>(n));
      break;
    }
  }
  // This also replaces a U+FFFD that the source text itself contained, since the two can no longer
  // be told apart.
  if (rep)
    for (char16_t& u : units)
      if (u == 0xFFFD) u = rep;
  return true;
}

// Handles only UTF-16 and ICU targets, which holds because Charconv_Open refuses the other kinds.
bool fromUnits(Converter* c, const std::u16string& units, std::string& out) {
  out.clear();
  if (c->targetSet.kind == Kind::kUtf16) {
    // A UCS-2 name stays big-endian as a target; byteOrder can turn "UTF-16" big-endian but cannot
    // turn these little-endian.
    const bool be = c->targetSet.bigEndian || c->params.byteOrder > 0;
    out.reserve(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      // A lone surrogate is no character.
      const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
      const bool paired = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if ((high && !paired) || low) {
        if (!c->params.replacement) return false;
        appendUnit(out, c->params.replacement, be);
        continue;
      }
      appendUnit(out, u, be);
      // Taking the low half together with the high one keeps the loop from meeting it as a lone
      // surrogate.
      if (paired) appendUnit(out, units[++i], be);
    }
    return true;
  }
  if (units.empty()) return true;
  ucnv_reset(c->target);
  UErrorCode e = U_ZERO_ERROR;
  const UChar* p = reinterpret_cast<const UChar*>(units.data());
  const int32_t n = static_cast<int32_t>(units.size());
  // A first pass without a destination only measures. Its overflow error is expected; other
  // failures, such as a character the strict target lacks, end the conversion.
  const int32_t need = ucnv_fromUChars(c->target, nullptr, 0, p, n, &e);
  if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
  // The extra bytes leave room for ICU's terminator, which the last resize cuts off again.
  out.resize(static_cast<size_t>(need) + 2);
  // The overflow code must be cleared, or the second call would return at once without converting.
  e = U_ZERO_ERROR;
  ucnv_reset(c->target);
  const int32_t got = ucnv_fromUChars(c->target, out.data(), static_cast<int32_t>(out.size()), p, n, &e);
  if (U_FAILURE(e)) return false;
  out.resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

Converter* Charconv_Open(const char* targetCodeSet) { return Charconv_Open(targetCodeSet, Params()); }

Converter* Charconv_Open(const char* targetCodeSet, const Params& params) {
  ConvSet cs;
  // CID collections and the "H" and "V" rows can only be sources, as fromUnits has no way to write
  // them.
  if (!findConvSet(targetCodeSet, cs) || cs.kind == Kind::kCid || cs.kind == Kind::kJis) return nullptr;
  UConverter* t = nullptr;
  // Opened before the Converter is allocated, so a failure leaves nothing to free.
  if (cs.kind == Kind::kIcu && !(t = openIcu(cs.icu, params.replacement))) return nullptr;
  auto* c = new Converter;
  c->params = params;
  c->targetSet = cs;
  c->target = t;
  return c;
}

bool Charconv_Prepare(Converter* c, const char* sourceCodeSet, int32_t byteOrder) {
  if (!c) return false;
  ConvSet cs;
  if (!findConvSet(sourceCodeSet, cs)) return false;
  UConverter* s = nullptr;
  // The new source is opened before the old one is closed, so after a failure the converter still
  // works with its earlier source.
  if ((cs.kind == Kind::kIcu || cs.kind == Kind::kJis) && !(s = openIcu(cs.icu, c->params.replacement)))
    return false;
  if (c->source) ucnv_close(c->source);
  c->source = s;
  c->sourceSet = cs;
  // Only kDefaultOrder takes the order that goes with the name. An explicit 0 reads even a UCS-2
  // name as little-endian.
  c->sourceBigEndian = byteOrder == kDefaultOrder ? cs.bigEndian : byteOrder > 0;
  c->prepared = true;
  return true;
}

bool Charconv_Convert(Converter* c, std::string_view source, std::string& out) {
  // Cleared before the source is read, so source must not be a view into out.
  out.clear();
  if (!c || !c->prepared) return false;
  if (source.empty()) return true;
  std::u16string units;
  if (!toUnits(c, source, units)) return false;
  return fromUnits(c, units, out);
}

bool Charconv_ConvertInto(Converter* c, std::string_view source, char* destination, size_t capacity,
                          size_t& written) {
  written = 0;
  std::string out;
  if (!Charconv_Convert(c, source, out)) return false;
  // The cut counts bytes and may split a character. Two kanji in UTF-16 take 4 bytes; with a
  // capacity of 3, written is 3 and the result is false.
  written = std::min(out.size(), capacity);
  // With nothing to copy the destination is not touched, so it may be null when the capacity is 0.
  if (written) std::memcpy(destination, out.data(), written);
  return written == out.size();
}

void Charconv_Close(Converter* c) {
  if (!c) return;
  if (c->source) ucnv_close(c->source);
  if (c->target) ucnv_close(c->target);
  delete c;
}

// Also true for CID collections and for "H" and "V", so a known name is not always one that
// Charconv_Open takes as a target.
bool Charconv_KnowsCodeSet(const char* name) {
  ConvSet cs;
  return findConvSet(name, cs);
}

}  // namespace charconv
